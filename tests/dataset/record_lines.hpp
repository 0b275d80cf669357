#pragma once

// A data line as the writers make it, built independently of them.

#include "common/text_numbers.hpp"
#include "dataset/ixo_data.hpp"

#include <string>

namespace vantrel::testing {

// `first` (the time), then c and a to ten significant digits, every field followed by a tab.
inline std::string record_line(const std::string& first, const ixo_data& rec)
{
    std::string line = first + "\t";
    for (const double v : rec.c)
        line += text::general(v, 10) + "\t";
    for (const double v : rec.a)
        line += text::general(v, 10) + "\t";
    return line;
}

} // namespace vantrel::testing
