/*
 * Gives the plot tests a plot_prompts that never opens a dialog. Each question is logged into a
 * public vector and answered by popping the front of a queue that the test filled beforehand.
 * Save-name questions and water-calibration questions draw from separate queues, so a test pushes
 * answers in the order it expects the frame to ask them. An empty queue answers nullopt, as a
 * cancelled dialog would.
 */
#pragma once

// Shared by the plot tests: prompts answered from a script, and the data
// sets of data_set_fixtures.hpp.

#include "data_set_fixtures.hpp"
#include "plots/plot_prompts.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::testing {

// Answers the frames' questions from queues and records what was asked.
class scripted_prompts : public plot_prompts {
public:
    struct save_question {
        std::string title;
        std::string filter;
        std::string proposed;
    };
    struct shown_message {
        std::string text;
        std::string caption;
    };

    // Answers for save_file_name, used front first; an entry holding nullopt answers that one
    // question as cancelled.
    std::deque<std::optional<std::string>> file_answers;
    std::deque<std::optional<std::string>> water_answers;
    std::vector<save_question> save_questions;
    std::vector<shown_message> messages;
    // Each preview that make_water_cal was given, in call order.
    std::vector<water_cal_preview> previews;

    std::optional<std::string> save_file_name(const std::string& title, const std::string& filter,
                                              const std::string& proposed) override
    {
        save_questions.push_back({title, filter, proposed});
        return next(file_answers);
    }
    void message(const std::string& text, const std::string& caption) override
    {
        messages.push_back({text, caption});
    }
    std::optional<std::string> make_water_cal(const water_cal_preview& preview) override
    {
        previews.push_back(preview);
        return next(water_answers);
    }

private:
    // Pops and returns the front answer. A test that scripts too few answers gets nullopt for the
    // extra questions rather than an error.
    static std::optional<std::string> next(std::deque<std::optional<std::string>>& answers)
    {
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace vantrel::testing
