/*
 * Reads a user's `key = value` metadata text into entries, in file order and with lower-case keys.
 * Each line is checked as it is read: the key must be an attribute name, must not be one the
 * program writes itself, and must not repeat. Latitude, longitude and the depths must be finite
 * numbers, with the positions also in range. Errors name the line, and read_metadata_file adds the
 * path in front. The resulting entries are then looked up by key or filtered to those without a
 * meaning of their own.
 */
#include "export/metadata_file.hpp"

#include "common/error.hpp"
#include "common/text_numbers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

namespace vantrel {

namespace {

// The keys with a meaning of their own; further() returns every given entry whose key is not among
// them.
constexpr std::array<std::string_view, 13> known_keys = {
    "investigators",     "affiliations", "contact",          "experiment",  "cruise",
    "station",           "latitude",     "longitude",        "water_depth", "documents",
    "calibration_files", "data_status",  "measurement_depth"};

// Attributes and keywords the program writes from the data: a file's own
// times, bounds and layout cannot be given.
constexpr std::array<std::string_view, 24> owned_keys = {"conventions",
                                                         "history",
                                                         "date_created",
                                                         "source",
                                                         "instrument",
                                                         "device_file",
                                                         "time_coverage_start",
                                                         "time_coverage_end",
                                                         "geospatial_lat_min",
                                                         "geospatial_lat_max",
                                                         "geospatial_lon_min",
                                                         "geospatial_lon_max",
                                                         "data_file_name",
                                                         "data_type",
                                                         "start_date",
                                                         "end_date",
                                                         "start_time",
                                                         "end_time",
                                                         "north_latitude",
                                                         "south_latitude",
                                                         "east_longitude",
                                                         "west_longitude",
                                                         "missing",
                                                         "delimiter"};

bool listed(std::string_view key, const auto& list)
{
    return std::find(list.begin(), list.end(), key) != list.end();
}

// Letters, digits and underscores, a letter first: a name NetCDF and the archive both take.
bool is_attribute_name(std::string_view key)
{
    // Characters are passed as unsigned char because the ctype functions take only values an
    // unsigned char can hold, or EOF.
    if (key.empty() || !std::isalpha(static_cast<unsigned char>(key.front())))
        return false;
    return std::all_of(key.begin(), key.end(),
                       [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; });
}

// Why a value cannot stand for its key; empty when it can.
std::string value_problem(std::string_view key, std::string_view value)
{
    // Only these four keys have their values checked; any other key takes any text.
    const bool numeric =
        key == "latitude" || key == "longitude" || key == "water_depth" || key == "measurement_depth";
    if (!numeric)
        return {};
    std::string_view rest = value;
    const auto number = text::scan_double(rest);
    // The whole value must be one finite number: any text left after the scanned number makes it
    // fail.
    if (!number || !rest.empty() || !std::isfinite(*number))
        return std::string(key) + " must be a number, got " + std::string(value);
    // A limit of 0 marks the depths, which are checked only for being numbers; latitude "95"
    // fails, while latitude "-45.5" and longitude "170" pass.
    const double limit = key == "latitude" ? 90.0 : key == "longitude" ? 180.0 : 0.0;
    if (limit > 0.0 && std::fabs(*number) > limit)
        return std::string(key) + " must lie between -" + text::general(limit) + " and " +
               text::general(limit) + " degrees, got " + std::string(value);
    return {};
}

} // namespace

std::string product_metadata::value(std::string_view key) const
{
    // Returns the first match; parse_metadata refuses duplicate keys, so there is at most one.
    for (const auto& [k, v] : entries)
        if (k == key)
            return v;
    return {};
}

std::vector<std::pair<std::string, std::string>> product_metadata::further() const
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : entries)
        if (!is_known_metadata_key(entry.first))
            out.push_back(entry);
    return out;
}

bool is_known_metadata_key(std::string_view key)
{
    return listed(key, known_keys);
}

product_metadata parse_metadata(std::string_view text)
{
    product_metadata m;
    std::vector<std::string> seen;
    std::size_t line_no = 0;
    std::string_view line;
    // line_no tracks the file line, so each failure can name it.
    while (text::next_content_line(text, line_no, line)) {
        const auto fail = [&](const std::string& what) {
            throw error("line " + std::to_string(line_no) + ": " + what);
        };
        // Splits at the first '=', so a value may itself contain '='.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            fail("expected key = value, got " + std::string(line));
        std::string key(text::trimmed(line.substr(0, eq)));
        // Lower-casing comes before every check, so keys that differ only in case count as
        // duplicates and match the owned keys.
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        const std::string_view value = text::trimmed(line.substr(eq + 1));
        if (!is_attribute_name(key))
            fail("a key is a letter followed by letters, digits or underscores, got " + key);
        // The vantrel_ prefix is kept for the program's own attributes, such as vantrel_bins.
        if (listed(key, owned_keys) || key.starts_with("vantrel_"))
            fail(key + " is written by the program from the data; it cannot be given");
        if (listed(key, seen))
            fail(key + " is given twice");
        // The key is recorded before the empty-value skip, so a key given once empty and once with
        // a value still fails as given twice.
        seen.push_back(key);
        if (value.empty())
            continue;
        if (const std::string problem = value_problem(key, value); !problem.empty())
            fail(problem);
        m.entries.emplace_back(std::move(key), std::string(value));
    }
    return m;
}

product_metadata read_metadata_file(const std::string& path)
{
    // Binary mode passes the bytes through unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw error(path + ": Unable to open file.");
    std::ostringstream content;
    content << in.rdbuf();
    try {
        return parse_metadata(content.str());
    } catch (const error& e) {
        // Only `error` is rethrown with the path in front; any other exception passes through as
        // it is.
        throw error(path + ": " + e.what());
    }
}

} // namespace vantrel
