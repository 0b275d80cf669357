/*
 * Declares the flowthrough command's options, which extend the correction options shared with
 * process. It also declares the two functions that register these options with CLI11 and then run
 * the command from the parsed values.
 */
#pragma once

#include "cli/process_command.hpp"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

// Options of `vantrel-cli flowthrough`.
struct flowthrough_options : correction_options {
    std::vector<std::string> inputs;
    std::string output;
    // Set only when --switch-log is given; otherwise filtered_every and filtered_for, with
    // filtered_offset or 0, make the schedule.
    std::optional<std::string> switch_log;
    std::optional<double> filtered_every;
    std::optional<double> filtered_for;
    std::optional<double> filtered_offset;
    double settle = 60.0;
    double bin_time = 60.0;
    std::string bin_stat = "mean";
    std::string format = "csv";
    std::vector<std::string> ctd;
    std::optional<std::string> filtered_output;
    std::optional<std::string> metadata;
    std::optional<std::string> start_time;
};

void add_flowthrough_command(CLI::App& app, flowthrough_options& options);
void run_flowthrough(const flowthrough_options& options);

} // namespace vantrel::cli
