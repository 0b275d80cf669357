#pragma once

#include "common/text_numbers.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

// Words of the `vantrel-cli` command an output records, so that a reader can run it again.
namespace vantrel::command_words {

// A word of a shell command: quoted when it holds anything a shell would read.
inline std::string shell_word(const std::string& word)
{
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) ||
               std::string_view("_./:=,+-@%").find(ch) != std::string_view::npos;
    });
    if (plain)
        return word;
    std::string quoted = "'";
    for (const char ch : word)
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

// A number as an option's value, to ten significant digits.
inline std::string number_word(double v)
{
    return text::general(v, 10);
}

} // namespace vantrel::command_words
