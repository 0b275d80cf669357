// CTD text files and their merge into the data set by time.

#include "common/error.hpp"
#include "common/input_file.hpp"
#include "common/line_reader.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "dataset/ixo_data.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Only ASCII letters count. A number such as "1.2e+03" contains a letter, so while the header is
// still being read, such a line is skipped as if it were a title.
bool has_letter(std::string_view line)
{
    for (const char ch : line) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))
            return true;
    }
    return false;
}

} // namespace

void CTD_Data::read_file(const std::string& path, std::int32_t time_column, std::int32_t temp_column,
                         std::int32_t saln_column, std::int32_t pres_column)
{
    input_file file = open_input(path, "Unable to open file.");
    // The rows are cleared only after the open succeeds, so a file that cannot be opened keeps the
    // previous rows.
    rows.clear();
    line_reader in(file.stream, file.size);

    // Column numbers count from 1; a column a line lacks keeps the previous row's value.
    const auto take = [](const std::vector<std::string_view>& fields, std::int32_t column, double& into) {
        if (column >= 1 && static_cast<std::size_t>(column) <= fields.size())
            into = text::leading_double(fields[static_cast<std::size_t>(column - 1)]);
    };

    bool in_header = true;
    // `row` lives outside the loop so that a column missing from a line carries over its value. On
    // the first data line, a missing column keeps the default of `ctd_struct`.
    ctd_struct row;
    std::vector<std::string_view> fields;
    std::string_view line;
    while (in.next(line)) {
        // Titles and units come first; the first line without a letter is data.
        if (in_header && has_letter(line))
            continue;
        // Once one data line has been seen, later lines that contain letters are parsed as data
        // too.
        in_header = false;
        text::split_fields(line, fields);
        take(fields, time_column, row.time);
        take(fields, pres_column, row.pres);
        take(fields, saln_column, row.saln);
        take(fields, temp_column, row.temp);
        rows.push_back(row);
    }
    file_name = path;
}

void IXO_Data::merge_ctd(const ctd_timing& timing)
{
    const auto& ctd = ctd_file_data.rows;
    if (ctd.empty())
        throw error("CTD file holds no data.");
    const bool by_clock = timing.clock == ctd_clock::unix_seconds;
    if (by_clock && !clock_time)
        throw error(
            "The records have no clock time, so a CTD timed in seconds since 1970 cannot be matched to "
            "them.");

    // Both sides in one unit: the records' own (ms of the meter, or seconds of UTC).
    const double offset = by_clock ? timing.offset_seconds : timing.offset_seconds * 1000.0;
    const auto record_key = [&](std::size_t r) { return by_clock ? records[r].utc : records[r].time; };
    const auto row_key = [&](std::size_t i) { return ctd[i].time + offset; };

    // The CTD range is taken from the smallest and largest times, whatever order the rows are in.
    const auto [first_row, last_row] = std::minmax_element(
        ctd.begin(), ctd.end(), [](const ctd_struct& l, const ctd_struct& r) { return l.time < r.time; });
    const double ctd_from = first_row->time + offset;
    const double ctd_to = last_row->time + offset;
    std::size_t outside = 0;
    double records_from = INFINITY;
    double records_to = -INFINITY;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const double t = record_key(r);
        // The comparison is written negated so that a NaN time also counts as outside the range.
        if (!(t >= ctd_from && t <= ctd_to))
            ++outside;
        records_from = std::min(records_from, t);
        records_to = std::max(records_to, t);
    }
    // The merge is refused only when there is no overlap at all. CTD times 100 to 200 with records
    // 150 to 300 are merged; records 250 to 300 throw. With no records, this check is skipped.
    if (!records.empty() && !(records_to >= ctd_from && records_from <= ctd_to)) {
        const auto when = [&](double t) { return by_clock ? utc::text(t) : text::general(t, 10) + " ms"; };
        throw error("The CTD file's times (" + when(ctd_from) + " to " + when(ctd_to) +
                    ") do not overlap the records' (" + when(records_from) + " to " + when(records_to) +
                    "); nothing was merged.");
    }

    // The merged rows are only grown here, never shrunk.
    if (aux_merged.rows.size() < records.size())
        aux_merged.rows.resize(records.size());

    // One forward pass: each record's search starts at the previous match,
    // and the rows stop being looked at once they move away.
    std::size_t best = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const double t = record_key(r);
        double diff = t - row_key(best);
        // For example, with t = 10 and row times 4, 9 and 12, row 9 becomes the best match (diff
        // 1). Row 12 gives d = -2, which is no closer and lies further past t, so the scan stops.
        // The next record's search starts from row 9.
        for (std::size_t i = best + 1; i < ctd.size(); ++i) {
            const double d = t - row_key(i);
            if (std::fabs(d) < std::fabs(diff)) {
                best = i;
                diff = d;
            } else if (d < diff) {
                break;
            }
        }
        ctd_struct matched = ctd[best];
        // The matched row keeps its CTD values but takes the record's own time in place of the CTD
        // time.
        matched.time = records[r].time;
        aux_merged.rows[r] = matched;
        if (log->enabled())
            log->line("Merging line " + std::to_string(r) + " to CTD");
    }
    log->line("Merge complete.");
    // Records outside the CTD's time range are still matched to the nearest row; only their count
    // is kept here.
    ctd_records_outside = outside;
    ctd_merged = true;
    ++revision;
}

} // namespace vantrel
