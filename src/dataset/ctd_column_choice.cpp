/*
 * Loads up to a hundred lines of a CTD file as a preview and checks four typed column numbers
 * against the number of fields in that preview. `load_preview` must run before `accept` is useful:
 * with no preview, `field_count` is 0 and every column is rejected. `accept` writes `settings`
 * only when all four columns fall within 1 to the field count.
 */
#include "dataset/ctd_column_choice.hpp"

#include "common/error.hpp"
#include "common/input_file.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"

#include <algorithm>
#include <climits>
#include <fstream>
#include <utility>

namespace vantrel {

void ctd_column_choice::load_preview(const std::string& path)
{
    // Cleared first, so a file that fails to open leaves an empty preview rather than the previous
    // file's lines.
    preview_.clear();
    input_file file = open_input(path, "Unable to open file.");
    line_reader in(file.stream, file.size);
    std::string_view line;
    while (preview_.size() < preview_limit && in.next(line))
        preview_.emplace_back(line);
}

std::size_t ctd_column_choice::field_count() const
{
    if (preview_.empty())
        return 0;
    // For a full preview of 100 lines, this is the line at index 98.
    const std::string& line = preview_.size() >= 2 ? preview_[preview_.size() - 2] : preview_.back();
    return text::split_fields(line).size();
}

std::string ctd_column_choice::accept(const std::string& time_text, const std::string& pres_text,
                                      const std::string& temp_text, const std::string& saln_text,
                                      ctd_columns& settings) const
{
    const auto number = [](const std::string& t) {
        std::string_view rest = t;
        // Text with no leading integer gives 0, which `invalid` rejects. Clamping keeps a value
        // too large for 32 bits from wrapping round into a valid column number.
        const auto v = text::scan_decimal(rest).value_or(0);
        return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    };
    const ctd_columns chosen{number(time_text), number(pres_text), number(temp_text), number(saln_text)};
    const auto fields = static_cast<long long>(field_count());
    const auto invalid = [&](std::int32_t column) { return column < 1 || column > fields; };

    std::string last_invalid;
    const std::pair<std::int32_t, const char*> order[] = {{chosen.temp, "Temperature"},
                                                          {chosen.pres, "Pressure"},
                                                          {chosen.saln, "Salinity"},
                                                          {chosen.time, "Time"}};
    // The loop does not stop at the first bad column, so the last one in this order is named. If
    // both Temperature and Time are invalid, the message names Time.
    for (const auto& [column, name] : order) {
        if (invalid(column))
            last_invalid = name;
    }
    if (!last_invalid.empty())
        return "The " + last_invalid + " column has an invalid value.";
    settings = chosen;
    return {};
}

} // namespace vantrel
