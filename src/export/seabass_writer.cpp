/*
 * Builds the SeaBASS text form of an export and checks text against the archive's header and data
 * rules. seabass_header collects the metadata, the rows' UTC span and the field list into a
 * header, then runs seabass_problem on that header and throws if any rule fails.
 * write_seabass_data formats one comma-separated line per table row under it, in the same field
 * order, with a before c. seabass_problem splits the text into lines and calls three checks in
 * turn: read_header, then value_problem (which also yields the field names and the start and end
 * seconds), then data_problem for each line below /end_header. Each check stops at the first
 * broken rule and returns its words, or empty text when there is none.
 */
#include "export/seabass_writer.hpp"

#include "common/error.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "export/export_content.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <vector>

namespace vantrel {

namespace {

// Digit count handed to text::append_general for every finite data value.
constexpr int data_digits = 10;
// Used twice: as the /missing header value and in place of every non-finite data value, so the
// header names the number that marks the gaps.
constexpr const char* missing_text = "-9999";

// value_problem refuses a header that lacks any one of these, naming the first one missing;
// seabass_header writes all 24 of them.
constexpr std::array<std::string_view, 24> required_keywords = {
    "investigators",  "affiliations",   "contact",
    "experiment",     "cruise",         "station",
    "data_file_name", "documents",      "calibration_files",
    "data_type",      "data_status",    "start_date",
    "end_date",       "start_time",     "end_time",
    "north_latitude", "south_latitude", "east_longitude",
    "west_longitude", "water_depth",    "missing",
    "delimiter",      "fields",         "units"};

// The only /data_type values value_problem accepts; seabass_header itself writes only cast or
// flow_thru.
constexpr std::array<std::string_view, 10> data_types = {
    "cast", "flow_thru", "above_water", "sunphoto", "mooring", "drifter", "scan", "pigment", "bottle", "lab"};

// A header value: no white space (runs become `_`, none around a comma); NA when empty.
std::string header_value(std::string_view value)
{
    // An empty or all-blank value becomes NA below, because read_header refuses a keyword with
    // nothing after the equals sign.
    std::string out;
    bool gap = false;
    for (const char ch : value) {
        if (std::isspace(static_cast<unsigned char>(ch))) {
            gap = true;
            continue;
        }
        // An underscore replaces a run of white space only between two kept characters where
        // neither is a comma: "a  b" gives "a_b", "a , b" gives "a,b", and leading or trailing
        // space is dropped.
        if (gap && !out.empty() && out.back() != ',' && ch != ',')
            out += '_';
        gap = false;
        out += ch;
    }
    return out.empty() ? "NA" : out;
}

// Whole seconds of a UTC, as the date and time fields give it.
utc::civil_time second_of(double utc)
{
    // Rounding before the conversion keeps the date and the time in agreement: a UTC 0.6 s before
    // midnight gives the next day's date and 00:00:00, not the old date with 59.6 seconds.
    return utc::to_civil(std::round(utc));
}

std::string date_text(double utc)
{
    const utc::civil_time t = second_of(utc);
    char s[16];
    // The yyyymmdd form that date_of reads back when the header is checked.
    std::snprintf(s, sizeof s, "%04d%02d%02d", t.year, t.month, t.day);
    return s;
}

std::string time_text(double utc)
{
    const utc::civil_time t = second_of(utc);
    char s[16];
    // The hh:mm:ss form that time_of accepts; the seconds are already whole after second_of's
    // rounding.
    std::snprintf(s, sizeof s, "%02d:%02d:%02d", t.hour, t.minute, static_cast<int>(t.second));
    return s;
}

// The archive's field names of the table's spectra: agp and cgp for the
// corrected records (all but pure water), ap / cp and ag / cg for a flow-through.
spectra_names field_names(spectra_kind kind)
{
    // Only the corrected kind is renamed to the archive's agp and cgp; every other kind keeps the
    // names that names_of gives it.
    return kind == spectra_kind::corrected ? spectra_names{"agp", "cgp"} : names_of(kind);
}

const char* spectra_comment(spectra_kind kind)
{
    // Returns a header comment line (starting with !, so read_header skips it) that describes the
    // spectra in the table.
    switch (kind) {
    case spectra_kind::particulate:
        return "! ap and cp: particulate absorption and attenuation, the total water less the filtered water "
               "interpolated in time between filtered events\n";
    case spectra_kind::dissolved:
        return "! ag and cg: absorption and attenuation of the water through the filter, the median of each "
               "filtered event\n";
    case spectra_kind::corrected:
        break;
    }
    // Reached for spectra_kind::corrected, which breaks out of the switch, and for any value the
    // switch does not list.
    return "! agp and cgp: absorption and attenuation by all but pure water, which the meter's calibration "
           "removes\n";
}

std::string position(const std::string& value)
{
    // An empty coordinate gives NA[DEG], which value_problem accepts as a position that is not
    // given; any other text is kept as written and must parse as degrees there.
    return (value.empty() ? std::string("NA") : value) + "[DEG]";
}

// --- the check ---

std::vector<std::string_view> split(std::string_view text, char at)
{
    // Keeps empty pieces: "a,,b" gives three parts, "a," gives two, and "" gives one empty part.
    // value_problem relies on this to find empty field names and units.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(at, start);
        parts.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

bool digits_only(std::string_view s)
{
    // Empty text does not count as digits, so a missing part fails the date and time checks.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Seconds since 1970 of yyyymmdd; none when it is no date.
std::optional<double> date_of(std::string_view s)
{
    // Checks only the length, the digits and the month and day ranges, so a day 31 in a 30-day
    // month is not refused here.
    if (s.size() != 8 || !digits_only(s))
        return std::nullopt;
    const int y = std::stoi(std::string(s.substr(0, 4)));
    const int m = std::stoi(std::string(s.substr(4, 2)));
    const int d = std::stoi(std::string(s.substr(6, 2)));
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    return utc::from_civil(y, m, d, 0, 0, 0.0);
}

// Seconds of the day of hh:mm:ss; none when it is no time.
std::optional<double> time_of(std::string_view s)
{
    // The colons must be at positions 2 and 5 and each part must be two digits, so 7:05:00 with a
    // one-digit hour is refused.
    if (s.size() != 8 || s[2] != ':' || s[5] != ':' || !digits_only(s.substr(0, 2)) ||
        !digits_only(s.substr(3, 2)) || !digits_only(s.substr(6, 2)))
        return std::nullopt;
    const int h = std::stoi(std::string(s.substr(0, 2)));
    const int m = std::stoi(std::string(s.substr(3, 2)));
    const int sec = std::stoi(std::string(s.substr(6, 2)));
    // Allowing 60 seconds admits a leap second; no lower bounds are needed because digit-only
    // parts cannot be negative.
    if (h > 23 || m > 59 || sec > 60)
        return std::nullopt;
    return h * 3600.0 + m * 60.0 + sec;
}

std::optional<double> number_of(std::string_view s)
{
    std::string_view rest = s;
    // scan_double moves rest past what it reads. The text counts as a number only if nothing is
    // left over, the text is not empty, and it does not start with a blank, so " 1.5" is refused.
    const auto v = text::scan_double(rest);
    if (!v || !rest.empty() || s.empty() || text::is_blank(s.front()))
        return std::nullopt;
    return v;
}

std::string lower(std::string_view s)
{
    // Makes keywords and field names case-blind: they are lowercased before every comparison.
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return out;
}

// The header's keywords and values, or the rule its lines break.
struct header_reading {
    // Keywords are lowercased; values are kept as written.
    std::map<std::string, std::string> values;
    std::size_t end_line = 0; // the index of /end_header
    // Empty when the header keeps its rules; otherwise the first broken rule, in which case values
    // and end_line are incomplete.
    std::string problem;
};

header_reading read_header(const std::vector<std::string_view>& lines)
{
    header_reading h;
    // The first line must be exactly /begin_header; seabass_problem has already removed any CR
    // from the line ends.
    if (lines.empty() || lines[0] != "/begin_header") {
        h.problem = "the file must start with /begin_header";
        return h;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Messages count lines from 1, hence i + 1.
        const std::string at = "header line " + std::to_string(i + 1) + ": ";
        if (line == "/end_header") {
            h.end_line = i;
            return h;
        }
        // Comment lines are skipped before the other rules are applied, so they may contain
        // spaces.
        if (!line.empty() && line.front() == '!')
            continue;
        if (line.empty() || line.front() != '/') {
            h.problem = at + "a header line is /keyword=value or a comment starting with !";
            return h;
        }
        // White space anywhere in the line, the value included, breaks the rule; header_value is
        // what keeps generated values free of it.
        if (std::any_of(line.begin(), line.end(),
                        [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); })) {
            h.problem = at + "header values hold no white space (use _)";
            return h;
        }
        const std::size_t eq = line.find('=');
        // eq == 1 means an empty keyword ("/=x"); eq at the last character means an empty value
        // ("/key=").
        if (eq == std::string_view::npos || eq == 1 || eq + 1 == line.size()) {
            h.problem = at + "expected /keyword=value with both parts, got " + std::string(line);
            return h;
        }
        const std::string key = lower(line.substr(1, eq - 1));
        // The key is lowercased before the duplicate test, so /Cruise and /cruise count as the
        // same keyword given twice.
        if (!h.values.emplace(key, std::string(line.substr(eq + 1))).second) {
            h.problem = at + "/" + key + " is given twice";
            return h;
        }
    }
    // Reached only when the lines run out before an /end_header line.
    h.problem = "the header must end with /end_header";
    return h;
}

// The rules on the values of the header's keywords.
std::string value_problem(const std::map<std::string, std::string>& v, std::vector<std::string>& fields,
                          double& start, double& end)
{
    // fields receives the lowercased field names, and start and end receive seconds since 1970;
    // callers use these only when the returned text is empty. The rules are checked in a fixed
    // order and the first failure is returned.
    for (const std::string_view key : required_keywords)
        if (!v.contains(std::string(key)))
            return "the required keyword /" + std::string(key) + " is missing";
    for (const auto& [key, value] : v) {
        // Applies to every keyword, optional ones included: only the time and position keywords
        // may contain a bracket.
        const bool bracketed =
            key.ends_with("_time") || key.ends_with("_latitude") || key.ends_with("_longitude");
        if (!bracketed && value.find('[') != std::string::npos)
            return "/" + key + ": only time and position headers carry bracketed units";
    }
    // v.at cannot throw for the keys used below, because the required-keyword loop has already
    // found each of them.
    const auto date = [&](const char* key) { return date_of(v.at(key)); };
    const auto time = [&](const char* key) -> std::optional<double> {
        const std::string& s = v.at(key);
        // The [GMT] suffix is required and then stripped: "06:00:00[GMT]" is checked as
        // "06:00:00".
        if (!s.ends_with("[GMT]"))
            return std::nullopt;
        return time_of(std::string_view(s).substr(0, s.size() - 5));
    };
    for (const char* key : {"start_date", "end_date"})
        if (!date(key))
            return "/" + std::string(key) + " must be a date yyyymmdd";
    for (const char* key : {"start_time", "end_time"})
        if (!time(key))
            return "/" + std::string(key) + " must be a time hh:mm:ss[GMT]";
    // The two loops above have already made these optionals hold values; a start_time of
    // 06:00:00[GMT] adds 21600 s to the start date's midnight.
    start = *date("start_date") + *time("start_time");
    end = *date("end_date") + *time("end_time");
    if (start > end)
        return "/start_date and /start_time come after /end_date and /end_time";
    std::map<std::string, double> degrees;
    for (const char* key : {"north_latitude", "south_latitude", "east_longitude", "west_longitude"}) {
        const std::string& s = v.at(key);
        if (!s.ends_with("[DEG]"))
            return "/" + std::string(key) + " must be decimal degrees followed by [DEG], or NA[DEG]";
        const std::string_view number = std::string_view(s).substr(0, s.size() - 5);
        // NA[DEG] means the position is not given: it gets no range check and takes no part in the
        // north-south comparison.
        if (number == "NA")
            continue;
        const auto d = number_of(number);
        // Latitudes must lie within ±90 and longitudes within ±180.
        const double limit = std::string_view(key).ends_with("latitude") ? 90.0 : 180.0;
        if (!d || std::fabs(*d) > limit)
            return "/" + std::string(key) + " must be decimal degrees within +-" + text::general(limit);
        degrees[key] = *d;
    }
    // The comparison is made only when both latitudes are numbers; equal values pass.
    if (degrees.contains("north_latitude") && degrees.contains("south_latitude") &&
        degrees["north_latitude"] < degrees["south_latitude"])
        return "/north_latitude lies south of /south_latitude";
    if (!number_of(v.at("missing")))
        return "/missing must be a number";
    const std::string& delimiter = v.at("delimiter");
    if (delimiter != "comma" && delimiter != "space" && delimiter != "tab")
        return "/delimiter must be comma, space or tab";
    if (std::find(data_types.begin(), data_types.end(), v.at("data_type")) == data_types.end())
        return "/data_type " + v.at("data_type") + " is not one of the archive's data types";
    // Field names are lowercased; units are only counted and checked for emptiness.
    for (const std::string_view f : split(v.at("fields"), ','))
        fields.push_back(lower(f));
    // The count includes empty parts, so "m,1/m," names three units.
    const std::size_t units = split(v.at("units"), ',').size();
    if (units != fields.size())
        return "/fields names " + std::to_string(fields.size()) + " fields but /units gives " +
               std::to_string(units) + " units";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].empty())
            return "/fields holds an empty name";
        // The search covers only earlier names, so a repeated name is reported at its second
        // appearance.
        if (std::find(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(i), fields[i]) !=
            fields.begin() + static_cast<std::ptrdiff_t>(i))
            return "/fields names " + fields[i] + " twice";
    }
    for (const std::string_view u : split(v.at("units"), ','))
        if (u.empty())
            return "/units holds an empty unit";
    // A depth column or a /measurement_depth keyword must be present; seabass_header writes the
    // keyword only when it writes no depth field.
    const bool has_depth = std::find(fields.begin(), fields.end(), "depth") != fields.end();
    if (!has_depth && !v.contains("measurement_depth"))
        return "/measurement_depth is required when no field is depth";
    return {};
}

// A data line's values against the fields and the header's bounds.
std::string data_problem(std::string_view line, std::size_t line_no, const std::vector<std::string>& fields,
                         const std::string& delimiter, double start, double end)
{
    std::vector<std::string_view> values;
    // Comma lines are split strictly, keeping empty values, which then fail the number test; space
    // and tab lines go through text::split_fields.
    if (delimiter == "comma") {
        values = split(line, ',');
    } else {
        values = text::split_fields(line);
    }
    const std::string at = "data line " + std::to_string(line_no) + ": ";
    if (values.size() != fields.size())
        return at + "holds " + std::to_string(values.size()) + " values for " +
               std::to_string(fields.size()) + " fields";
    std::optional<double> date;
    std::optional<double> time;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The date and time fields are checked in their own forms; every other field must be a
        // number, and the /missing value -9999 passes as one.
        if (fields[i] == "date") {
            date = date_of(values[i]);
            if (!date)
                return at + "the date must be yyyymmdd";
        } else if (fields[i] == "time") {
            time = time_of(values[i]);
            if (!time)
                return at + "the time must be hh:mm:ss";
        } else if (!number_of(values[i])) {
            return at + "the value of " + fields[i] +
                   " is no number (missing values are the /missing number)";
        }
    }
    // Only when the line has both a date and a time field is its moment checked against the
    // header's start and end, with both ends included.
    if (date && time && (*date + *time < start || *date + *time > end))
        return at + "its date and time lie outside the header's start and end";
    return {};
}

} // namespace

std::string seabass_problem(std::string_view file_text)
{
    // Works on a header alone or on a whole file; with a header alone, no lines follow /end_header
    // and only the header rules apply.
    std::vector<std::string_view> lines = split(file_text, '\n');
    for (std::string_view& line : lines)
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
    // A final newline leaves an empty piece after split; it is dropped so it is not treated as a
    // line.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    const header_reading h = read_header(lines);
    if (!h.problem.empty())
        return h.problem;
    std::vector<std::string> fields;
    double start = 0.0;
    double end = 0.0;
    if (std::string problem = value_problem(h.values, fields, start, end); !problem.empty())
        return problem;
    // Data lines begin after /end_header, and blank lines are skipped; i + 1 is the line's number
    // in the file, counting from 1.
    for (std::size_t i = h.end_line + 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        if (std::string problem = data_problem(lines[i], i + 1, fields, h.values.at("delimiter"), start, end);
            !problem.empty())
            return problem;
    }
    return {};
}

std::string seabass_header(const export_content& content, const std::string& data_file_name)
{
    const export_table& t = content.table;
    // The table as a whole must carry clock time; the loop below also refuses any single row whose
    // UTC is NaN.
    if (!t.clock_time)
        throw error("SeaBASS dates every line in UTC and these records have no clock time: give the first "
                    "record's UTC with --start-time.");
    // The start and end come from the minimum and maximum UTC, so the rows need not be in time
    // order.
    double first = INFINITY;
    double last = -INFINITY;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        if (std::isnan(t.utc[r]))
            throw error("SeaBASS dates every line in UTC and line " + std::to_string(r + 1) +
                        " has no clock time.");
        first = std::min(first, t.utc[r]);
        last = std::max(last, t.utc[r]);
    }
    // Checked after the loop: with no rows, first stays infinite, and this throw comes before any
    // date is formed from it.
    if (t.rows() == 0)
        throw error("No records to export.");

    const product_metadata& m = content.metadata;
    std::string h = "/begin_header\n";
    const auto put = [&h](const char* key, const std::string& value) {
        h += '/';
        h += key;
        h += '=';
        h += value;
        h += '\n';
    };
    for (const char* key : {"investigators", "affiliations", "contact", "experiment", "cruise", "station"})
        put(key, header_value(m.value(key)));
    // Written as given, not passed through header_value, so a name containing white space makes
    // the final check below throw.
    put("data_file_name", data_file_name);
    put("documents", header_value(m.value("documents")));
    const std::string calibration = m.value("calibration_files");
    // A calibration_files value in the metadata takes precedence over the content's own list.
    put("calibration_files", header_value(calibration.empty() ? content.calibration_files : calibration));
    // Depth bins make a cast; any other binning, including none, is written as flow_thru.
    put("data_type", t.bins == bin_kind::depth ? "cast" : "flow_thru");
    put("data_status", header_value(m.value("data_status").empty() ? "preliminary" : m.value("data_status")));
    put("start_date", date_text(first));
    put("end_date", date_text(last));
    put("start_time", time_text(first) + "[GMT]");
    put("end_time", time_text(last) + "[GMT]");
    // One position is used for both bounds, so north and south latitude are equal and the
    // north-south check passes whenever a latitude is given.
    put("north_latitude", position(m.value("latitude")));
    put("south_latitude", position(m.value("latitude")));
    put("east_longitude", position(m.value("longitude")));
    put("west_longitude", position(m.value("longitude")));
    put("water_depth", header_value(m.value("water_depth")));
    // measurement_depth is written only when there is no depth column, which is the case in which
    // value_problem requires it.
    if (t.bins != bin_kind::depth)
        put("measurement_depth", header_value(m.value("measurement_depth")));
    // Comment lines start with ! so that read_header skips them and their spaces break no rule.
    h += "! Vantrel " VANTREL_VERSION " export of " + content.source + " (" + content.instrument + ")\n";
    h += spectra_comment(t.spectra);
    for (const provenance_line& p : content.provenance)
        h += "! " + p.label + ": " + p.value + '\n';
    h += "! command: " + content.command + '\n';
    put("missing", missing_text);
    put("delimiter", "comma");

    // The fields are built in the order write_seabass_data writes its values: date and time, depth
    // for depth bins, the a spectra, the c spectra, the _sd copies when binned, then bincount and
    // flag when those columns hold data.
    std::string fields = "date,time";
    std::string units = "yyyymmdd,hh:mm:ss";
    if (t.bins == bin_kind::depth) {
        fields += ",depth";
        units += ",m";
    }
    const spectra_names names = field_names(t.spectra);
    const auto spectra = [&](const char* suffix) {
        for (const auto& [name, wls] :
             {std::pair{names.a, &t.a_wavelengths}, std::pair{names.c, &t.c_wavelengths}})
            for (const double wl : *wls) {
                // Each name is the spectrum name followed by the wavelength in up to six
                // significant digits and the suffix, for example agp412_sd.
                fields += ',' + std::string(name) + text::general(wl, 6) + suffix;
                units += ",1/m";
            }
    };
    spectra("");
    if (t.bins != bin_kind::none)
        spectra("_sd");
    // Each name carries its leading comma; a column is listed only when it holds data.
    for (const auto& [name, column] : {std::pair{",bincount", &t.count}, std::pair{",flag", &t.flag}})
        if (!column->empty()) {
            fields += name;
            units += ",none";
        }
    put("fields", fields);
    put("units", units);
    h += "/end_header\n";

    // The finished header goes through the same checker as a file, so a metadata value that breaks
    // a rule stops the export here and no file is written.
    if (const std::string problem = seabass_problem(h); !problem.empty())
        throw error("The SeaBASS header breaks a rule of the archive: " + problem + ".");
    return h;
}

void write_seabass_data(std::ostream& out, const export_content& content, const work_sharing& sharing)
{
    const export_table& t = content.table;
    const std::size_t nc = t.c_wavelengths.size();
    const std::size_t na = t.a_wavelengths.size();
    // A non-finite value is written as the /missing text, keeping every line at the header's field
    // count.
    const auto number = [](std::string& line, double v) {
        line += ',';
        if (std::isfinite(v))
            text::append_general(line, v, data_digits);
        else
            line += missing_text;
    };
    // The table holds c before a; the archive's fields list a first.
    const auto spectra = [&](std::string& line, const double* values) {
        // With 3 c and 2 a wavelengths, values[3] and values[4] (the a spectrum) are written
        // first, then values[0] to values[2].
        for (std::size_t i = 0; i < na; ++i)
            number(line, values[nc + i]);
        for (std::size_t i = 0; i < nc; ++i)
            number(line, values[i]);
    };
    // Formats row r's line into text; the header's own documentation states that lines are
    // formatted on the threads sharing allows and written in row order.
    write_in_order(out, t.rows(), sharing, [&](std::string& text, std::size_t r) {
        text += date_text(t.utc[r]);
        text += ',';
        text += time_text(t.utc[r]);
        // A depth value is written only for depth bins, matching the ,depth field in the header.
        if (t.bins == bin_kind::depth)
            number(text, t.depth[r]);
        spectra(text, t.row(r));
        if (t.bins != bin_kind::none)
            spectra(text, t.sd_row(r));
        // count and flag must each hold one entry per row whenever they are not empty.
        for (const std::vector<std::int32_t>* column : {&t.count, &t.flag})
            if (!column->empty())
                text += ',' + std::to_string((*column)[r]);
        text += '\n';
    });
}

} // namespace vantrel
