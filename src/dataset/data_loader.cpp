// Reading text data files (both meter models, processed files, water data).

#include "common/error.hpp"
#include "common/input_file.hpp"
#include "common/line_reader.hpp"
#include "common/parallel.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "dataset/ixo_data.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>

namespace vantrel {

namespace {

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

enum class file_kind { ixo, eqa, processed, processed_written, water, unknown };

file_kind kind_of(std::string_view line2)
{
    using text::starts_with_nocase;
    switch (model_named_by(line2, letter_case::any)) {
    case meter_model::ixo:
        return file_kind::ixo;
    case meter_model::eqa:
        return file_kind::eqa;
    default:
        break;
    }
    if (starts_with_nocase(line2, "Vantrel"))
        return file_kind::processed;
    if (starts_with_nocase(line2, "Water"))
        return file_kind::water;
    // The processed files this program writes carry this line on line 2.
    if (starts_with_nocase(line2, "File created by Vantrel"))
        return file_kind::processed_written;
    return file_kind::unknown;
}

// Sends a formatted line to the sink only when somebody listens.
template <typename Make> void note(diagnostic_sink& sink, Make make)
{
    if (sink.enabled())
        sink.line(make());
}

// Field `i` of a data line, or NaN when the line is shorter.
double field_or_missing(const std::vector<std::string_view>& fields, std::size_t i)
{
    return i < fields.size() ? text::leading_double(fields[i]) : missing;
}

// The temperature, salinity and pressure fields a data line holds, and which
// of them it holds.
struct aux_fields {
    double temp = 0.0;
    double saln = 0.0;
    double pres = 0.0;
    bool has_temp = false;
    bool has_saln = false;
    bool has_pres = false;
};

// From fields[first] on, but none at or past `end` (a column of another kind).
aux_fields aux_of(const std::vector<std::string_view>& fields, std::size_t first, bool with_saln,
                  std::size_t end = std::numeric_limits<std::size_t>::max())
{
    end = std::min(end, fields.size());
    aux_fields f;
    if ((f.has_temp = first < end))
        f.temp = text::leading_double(fields[first]);
    if ((f.has_saln = with_saln && first + 1 < end))
        f.saln = text::leading_double(fields[first + 1]);
    if ((f.has_pres = first + 2 < end))
        f.pres = text::leading_double(fields[first + 2]);
    return f;
}

// The same from the rest of a data line, after the spectra.
aux_fields next_aux(std::string_view& rest, bool with_saln)
{
    aux_fields f;
    double v = 0.0;
    if (!(f.has_temp = text::next_field_double(rest, v)))
        return f;
    f.temp = v;
    if (!text::next_field_double(rest, v))
        return f;
    if ((f.has_saln = with_saln))
        f.saln = v;
    if ((f.has_pres = text::next_field_double(rest, v)))
        f.pres = v;
    return f;
}

// The temperature, salinity and pressure that go with each record. A line
// that lacks them keeps the previous line's values; before any, the
// temperature and pressure are missing (NaN), never taken for 0.
struct aux_reader {
    ctd_struct last{0.0, missing, 0.0, missing};

    const ctd_struct& take(const aux_fields& f)
    {
        if (f.has_temp)
            last.temp = f.temp;
        if (f.has_saln)
            last.saln = f.saln;
        if (f.has_pres)
            last.pres = f.pres;
        return last;
    }
};

// The clock time after the meter's temperature, status and pressure, when
// the field holds one ("2026-12-12T10:00:00.250Z").
double utc_of(std::string_view field)
{
    return utc::parse(field).value_or(missing);
}

// "C412.3  A413.1 ..." gives the c and the a wavelength of one channel.
void read_wavelength_pair(std::string_view line, double& c_wl, double& a_wl, std::size_t line_number)
{
    std::string_view rest = line.substr(1);
    const auto first = text::scan_double(rest);
    std::size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    rest.remove_prefix(i);
    const char second_letter = rest.empty() ? '\0' : rest.front();
    std::optional<double> second;
    if (!rest.empty()) {
        rest.remove_prefix(1);
        second = text::scan_double(rest);
    }
    const char first_letter = line.front();
    const bool c_then_a =
        (first_letter == 'C' || first_letter == 'c') && (second_letter == 'A' || second_letter == 'a');
    const bool a_then_c =
        (first_letter == 'A' || first_letter == 'a') && (second_letter == 'C' || second_letter == 'c');
    if (!first || !second || (!c_then_a && !a_then_c))
        throw error("Unable to read the wavelengths on line " + std::to_string(line_number) +
                    " of the data file.");
    c_wl = c_then_a ? *first : *second;
    a_wl = c_then_a ? *second : *first;
}

// Indices 0..n-1 in the order that makes `values` ascend.
std::deque<std::int32_t> ascending_order(const std::vector<double>& values)
{
    std::vector<std::int32_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t l, std::int32_t r) {
        return values[static_cast<std::size_t>(l)] < values[static_cast<std::size_t>(r)];
    });
    return {order.begin(), order.end()};
}

// What the data lines of one piece of a file give, in the file's order. The
// pieces of a file are read at once on several threads; what crosses lines
// (the auxiliary values a line lacks, the count of lines passed over) is
// settled when the pieces join, in order.
struct alignas(64) parsed_piece {
    std::vector<ixo_data> records;
    std::vector<aux_fields> aux; // one per record
    std::size_t lines = 0;       // data lines read
    std::size_t short_lines = 0;
    std::string cut_last;  // what is said of a last line cut short
    bool data_end = false; // an empty line ended the data (processed files)
    std::exception_ptr failure;
    // Room a line parser reuses from line to line.
    std::vector<std::string_view> fields;
    std::vector<double> a_meter;
    std::vector<double> c_meter;

    // Whether a line of `values` of a record's `full` values is a record. A
    // line of fewer than half is not (a line of zeros, say): taking it would
    // make a record of `full` values out of a few bytes, and a file of them
    // would take hundreds of times its size in memory. A last line without a
    // line end and short of values was cut (a full disk, a pulled plug).
    bool admit(std::size_t values, std::size_t full, bool ended)
    {
        if (!ended && values < full) {
            cut_last = "The last line ends without a line end and holds " + std::to_string(values) + " of " +
                       std::to_string(full) + " values: it was cut short and is not taken as a record.";
            return false;
        }
        if (2 * values < full) {
            ++short_lines;
            return false;
        }
        return true;
    }

    void add(ixo_data&& rec, const aux_fields& fields_read)
    {
        records.push_back(std::move(rec));
        aux.push_back(fields_read);
    }
};

// The progress lines a trace shows while data lines are read: one per record
// (hyperspectral files) or one per line (nine-wavelength files).
enum class line_notes { none, per_record, per_line };

// What a meter-format load fills: the data set's records or its water records.
struct record_target {
    IXO_Data& ds;
    bool as_water;
    line_notes notes;
    std::size_t limit; // records wanted; the lines after them stay unread
    aux_reader aux;
    std::size_t short_lines = 0;
    std::string cut_last;
    std::size_t lines = 0;
    std::size_t records = 0;

    bool full() const { return records >= limit; }

    // Takes a piece's records; fails as the piece's first failing line did.
    void join(parsed_piece& piece)
    {
        if (notes == line_notes::per_line)
            for (std::size_t i = 0; i < piece.lines; ++i, ++lines)
                note(*ds.log, [&] { return "Reading line " + std::to_string(lines); });
        for (std::size_t r = 0; r < piece.records.size(); ++r) {
            if (full())
                return; // what follows the records wanted counts as unread
            add(std::move(piece.records[r]), aux.take(piece.aux[r]));
            if (notes == line_notes::per_record)
                note(*ds.log, [&] { return "Reading line " + std::to_string(records); });
            ++records;
        }
        short_lines += piece.short_lines;
        if (!piece.cut_last.empty())
            cut_last = piece.cut_last;
        if (piece.failure)
            std::rethrow_exception(piece.failure);
    }

    // Says what was passed over, once the data lines are read.
    void finish()
    {
        if (short_lines > 0)
            ds.load_notes.push_back(short_lines == 1
                                        ? std::string("1 line holds fewer than half of a record's values "
                                                      "and is not taken as a record.")
                                        : std::to_string(short_lines) +
                                              " lines hold fewer than half of a record's values and "
                                              "are not taken as records.");
        if (!cut_last.empty())
            ds.load_notes.push_back(cut_last);
    }

    void add(ixo_data&& rec, const ctd_struct& row)
    {
        if (as_water) {
            ds.water_records.push_back(std::move(rec));
            return;
        }
        ds.records.push_back(std::move(rec));
        ds.aux_onboard.rows.push_back(row);
        ds.aux_merged.rows.push_back(row);
    }
};

// Reads the data lines that remain, `parse(line, ended, piece)` making each
// line's record (false when the line ends the data). The lines are read in
// pieces on the data set's threads and joined in the file's order, so the
// records, notes and errors are those of reading them one by one.
template <class Parse>
void read_data_lines(IXO_Data& ds, line_reader& in, bool as_water, std::size_t limit, line_notes notes,
                     const Parse& parse)
{
    record_target target{ds, as_water, notes, limit, {}, 0, {}, 0, 0};
    const work_sharing& sharing = ds.sharing;
    // The first few records of a file are read on one thread, in small pieces.
    const bool head = limit != std::numeric_limits<std::size_t>::max();
    const std::size_t threads = head ? 1 : std::max<std::size_t>(sharing.threads, 1);
    const std::size_t grain = head ? std::size_t{1} << 14 : std::max<std::size_t>(sharing.load_bytes, 1);
    std::vector<parsed_piece> pieces(threads * parts_per_thread);
    std::string_view lines;
    while (in.next_lines(lines, pieces.size() * grain)) {
        const std::vector<std::string_view> cut =
            split_at_line_ends(lines, parts_for(lines.size(), grain, threads));
        run_parts(cut.size(), threads, [&](std::size_t k) {
            parsed_piece& piece = pieces[k];
            piece.records.clear();
            piece.aux.clear();
            piece.lines = piece.short_lines = 0;
            piece.cut_last.clear();
            piece.data_end = false;
            piece.failure = nullptr;
            line_cursor cursor(cut[k]);
            std::string_view line;
            try {
                while (cursor.next(line)) {
                    ++piece.lines;
                    if (!parse(line, cursor.last_line_ended(), piece)) {
                        piece.data_end = true;
                        return;
                    }
                }
            } catch (...) {
                piece.failure = std::current_exception();
            }
        });
        for (std::size_t k = 0; k < cut.size(); ++k) {
            target.join(pieces[k]);
            if (pieces[k].data_end || target.full()) {
                target.finish();
                return;
            }
        }
    }
    target.finish();
}

// A blank must have exactly the channels of the data it is subtracted from.
void check_water_channels(const IXO_Data& ds, std::size_t channels)
{
    if (channels != ds.a_wavelengths.size() || channels != ds.c_wavelengths.size())
        throw error("Water has differing number of wavelengths than data file!");
}

// A decimal serial number, or the hexadecimal form of the Ixo device file
// (0x5300007A is meter 122) that the files written during acquisition carry.
std::optional<std::int32_t> serial_of(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && text::is_blank(line[i]))
        ++i;
    const std::string_view rest = line.substr(i);
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        std::string_view hex = rest;
        if (const auto value = text::scan_integer(hex))
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value) - 0x53000000U);
    }
    std::string_view dec = rest;
    if (const auto value = text::scan_decimal(dec))
        return static_cast<std::int32_t>(*value);
    return std::nullopt;
}

// The meter-format header from line 3 to `last_line`: kept verbatim, with
// the serial number from line 3 and the calibration temperature from line 5.
void read_fixed_header(IXO_Data& ds, line_reader& in, int last_line, bool as_water)
{
    for (int line_no = 3; line_no <= last_line; ++line_no) {
        const std::string_view line = in.next_or_empty();
        if (as_water)
            continue;
        ds.header_lines.emplace_back(line);
        std::string_view rest = line;
        if (line_no == 3) {
            if (const auto serial = serial_of(rest))
                ds.serial_number = *serial;
        } else if (line_no == 5) {
            const auto fields = text::split_fields(line);
            ds.factory_cal_temp = fields.size() > 1 ? text::leading_double(fields[1]) : 0.0;
        }
    }
}

void read_ixo(IXO_Data& ds, line_reader& in, bool as_water, std::size_t limit)
{
    read_fixed_header(ds, in, 11, as_water);

    // Wavelength block: one "C... A..." line per channel.
    std::size_t channels = 0;
    std::size_t line_no = 11;
    for (;;) {
        const std::string_view line = in.next_or_empty();
        ++line_no;
        if (!as_water)
            ds.header_lines.emplace_back(line);
        if (line.empty() || (line[0] != 'a' && line[0] != 'c' && line[0] != 'A' && line[0] != 'C'))
            break;
        double c_wl = 0.0;
        double a_wl = 0.0;
        read_wavelength_pair(line, c_wl, a_wl, line_no);
        if (!as_water) {
            ds.a_wavelengths.push_back(a_wl);
            ds.c_wavelengths.push_back(c_wl);
        }
        ++channels;
    }
    if (as_water)
        check_water_channels(ds, channels);
    else
        ds.wavelength_count = static_cast<std::int32_t>(channels);

    // The bin-size line and the column title line.
    for (int i = 0; i < 2; ++i) {
        const std::string_view line = in.next_or_empty();
        if (!as_water)
            ds.header_lines.emplace_back(line);
    }

    read_data_lines(ds, in, as_water, limit, line_notes::per_record,
                    [channels](std::string_view line, bool ended, parsed_piece& piece) {
                        std::string_view rest = line;
                        double v = 0.0;
                        if (!text::next_field_double(rest, v))
                            return true;
                        ixo_data rec;
                        rec.time = v;
                        rec.c.resize(channels);
                        rec.a.resize(channels);
                        std::size_t values = 0;
                        const auto value_of = [&](double& x) {
                            const bool there = text::next_field_double(rest, v);
                            values += there ? 1 : 0;
                            x = there ? v : missing;
                        };
                        std::for_each(rec.c.begin(), rec.c.end(), value_of);
                        std::for_each(rec.a.begin(), rec.a.end(), value_of);
                        if (!piece.admit(values, 2 * channels, ended))
                            return true;
                        const aux_fields aux = next_aux(rest, false);
                        rec.utc = utc_of(text::next_field(rest));
                        piece.add(std::move(rec), aux);
                        return true;
                    });
}

void read_eqa(IXO_Data& ds, line_reader& in, bool as_water, std::size_t limit)
{
    read_fixed_header(ds, in, 10, as_water);

    // Wavelength block: one line per value column, in the meter's column order.
    std::vector<bool> layout;
    std::vector<double> a_raw;
    std::vector<double> c_raw;
    for (;;) {
        const std::string_view line = in.next_or_empty();
        if (line.empty() || (line[0] != 'a' && line[0] != 'c' && line[0] != 'A' && line[0] != 'C'))
            break;
        std::string_view rest = line.substr(1);
        const double wl = text::scan_double(rest).value_or(0.0);
        const bool is_a = line[0] == 'a' || line[0] == 'A';
        (is_a ? a_raw : c_raw).push_back(wl);
        layout.push_back(is_a);
    }
    if (a_raw.size() != 9 || c_raw.size() != 9)
        throw error("An EQA file must list nine a and nine c wavelengths.");

    // Sorting by wavelength; the order lists map back to the meter's columns.
    const auto a_order = ascending_order(a_raw);
    const auto c_order = ascending_order(c_raw);
    if (as_water) {
        check_water_channels(ds, 9);
    } else {
        ds.column_is_a.assign(layout.begin(), layout.end());
        ds.a_column_order = a_order;
        ds.c_column_order = c_order;
        for (const auto k : a_order)
            ds.a_wavelengths.push_back(a_raw[static_cast<std::size_t>(k)]);
        for (const auto k : c_order)
            ds.c_wavelengths.push_back(c_raw[static_cast<std::size_t>(k)]);
        ds.wavelength_count = 9;
    }
    for (int i = 0; i < 3; ++i)
        in.next_or_empty();

    read_data_lines(ds, in, as_water, limit, line_notes::per_line,
                    [&layout, &a_order, &c_order](std::string_view line, bool ended, parsed_piece& piece) {
                        std::vector<std::string_view>& fields = piece.fields;
                        text::split_fields(line, fields);
                        if (fields.empty() ||
                            !piece.admit(std::min(fields.size() - 1, layout.size()), layout.size(), ended))
                            return true;
                        piece.a_meter.resize(9);
                        piece.c_meter.resize(9);
                        ixo_data rec;
                        rec.time = text::leading_double(fields[0]);
                        std::size_t ka = 0;
                        std::size_t kc = 0;
                        for (std::size_t k = 0; k < layout.size(); ++k) {
                            const double v = field_or_missing(fields, 1 + k);
                            if (layout[k])
                                piece.a_meter[ka++] = v;
                            else
                                piece.c_meter[kc++] = v;
                        }
                        rec.a.resize(9);
                        rec.c.resize(9);
                        for (std::size_t i = 0; i < 9; ++i) {
                            rec.a[i] = piece.a_meter[static_cast<std::size_t>(a_order[i])];
                            rec.c[i] = piece.c_meter[static_cast<std::size_t>(c_order[i])];
                        }
                        const std::size_t after = 1 + layout.size();
                        rec.utc = after + 3 < fields.size() ? utc_of(fields[after + 3]) : missing;
                        piece.add(std::move(rec), aux_of(fields, after, false));
                        return true;
                    });
}

// Reads the wavelength labels "c412.3" / "a413.1" of a processed title line.
std::size_t read_title_labels(IXO_Data& ds, const std::vector<std::string_view>& fields, std::size_t first,
                              std::size_t n, bool as_water)
{
    // The count line alone must not size the data set: a damaged count would
    // make every record of a small file millions of values long.
    if (first > fields.size() || (fields.size() - first) / 2 < n)
        throw error("The title line does not name every wavelength of the file.");
    for (std::size_t k = 0; k < 2 * n; ++k) {
        const std::size_t i = first + k;
        std::string_view label = i < fields.size() ? fields[i] : std::string_view{};
        if (!label.empty())
            label.remove_prefix(1);
        const double wl = text::leading_double(label);
        if (as_water)
            continue;
        (k < n ? ds.c_wavelengths : ds.a_wavelengths).push_back(wl);
    }
    return first + 2 * n;
}

// Data lines of a processed file: time, N c values, N a values, then the
// auxiliary columns and the clock time (when `utc_column` is past the time);
// an empty line ends the data.
void read_processed_records(IXO_Data& ds, line_reader& in, std::size_t n, bool as_water, bool with_saln,
                            std::size_t limit, std::size_t utc_column = 0)
{
    read_data_lines(ds, in, as_water, limit, line_notes::none,
                    [n, with_saln, utc_column](std::string_view line, bool ended, parsed_piece& piece) {
                        std::vector<std::string_view>& fields = piece.fields;
                        text::split_fields(line, fields);
                        if (fields.empty())
                            return false;
                        if (!piece.admit(std::min(fields.size() - 1, 2 * n), 2 * n, ended))
                            return true;
                        ixo_data rec;
                        rec.time = text::leading_double(fields[0]);
                        rec.c.resize(n);
                        rec.a.resize(n);
                        for (std::size_t i = 0; i < n; ++i)
                            rec.c[i] = field_or_missing(fields, 1 + i);
                        for (std::size_t i = 0; i < n; ++i)
                            rec.a[i] = field_or_missing(fields, 1 + n + i);
                        if (utc_column > 0 && utc_column < fields.size())
                            rec.utc = utc_of(fields[utc_column]);
                        // The clock time is no temperature: the auxiliary columns end where it stands.
                        piece.add(std::move(rec), aux_of(fields, 1 + 2 * n, with_saln,
                                                         utc_column > 0 ? utc_column : fields.size()));
                        return true;
                    });
}

std::size_t read_count_line(IXO_Data& ds, std::string_view line, bool as_water)
{
    const auto count = text::scan_decimal(line).value_or(0);
    const auto n = static_cast<std::size_t>(std::max<long long>(0, count));
    if (!as_water)
        ds.wavelength_count = static_cast<std::int32_t>(n);
    return n;
}

// The loader's processed layout: line 18 the count, line 21 the title
// (two leading fields skipped), line 22 skipped, then the data.
void read_processed(IXO_Data& ds, line_reader& in, bool as_water, std::size_t limit)
{
    for (int i = 0; i < 15; ++i)
        in.next_or_empty();
    const std::size_t n = read_count_line(ds, in.next_or_empty(), as_water);
    std::string_view title;
    for (int i = 0; i < 3; ++i) {
        if (!in.next(title))
            throw error("can't figure out where I am");
    }
    read_title_labels(ds, text::split_fields(title), 2, n, as_water);
    in.next_or_empty();
    read_processed_records(ds, in, n, as_water, false, limit);
    note(*ds.log, [] { return std::string("Viva la breakpoint!"); });
}

// The processed files this program writes: lines 3 to 17 describe the
// sources, line 18 gives the count, the title line stands on line 21
// (hyperspectral, after "Time(ms)") or on line 20, and the data follow it.
void read_processed_written(IXO_Data& ds, line_reader& in, bool as_water, std::size_t limit)
{
    std::string ctd_path;
    for (int line_no = 3; line_no <= 17; ++line_no) {
        const std::string_view line = in.next_or_empty();
        if (as_water)
            continue;
        if (line_no == 5 && text::starts_with_nocase(line, "CTD file: "))
            ctd_path = std::string(line.substr(10));
        if (line_no == 9) {
            const auto colon = line.find(':');
            if (colon != std::string_view::npos)
                ds.factory_cal_temp = text::leading_double(line.substr(colon + 1));
        }
    }
    const std::size_t n = read_count_line(ds, in.next_or_empty(), as_water);
    in.next_or_empty(); // line 19, empty
    std::string_view title;
    if (!in.next(title))
        throw error("can't figure out where I am");
    if (title.empty() && !in.next(title))
        throw error("can't figure out where I am");
    const auto fields = text::split_fields(title);
    std::size_t first = 0;
    if (!fields.empty() && text::starts_with_nocase(fields[0], "Time"))
        first = 1;
    const std::size_t after = read_title_labels(ds, fields, first, n, as_water);
    const bool with_aux = after < fields.size() && text::starts_with_nocase(fields[after], "temp");
    // The clock time's title, when the file has one, follows the auxiliary titles.
    const std::size_t utc_title = after + (with_aux ? 3 : 0);
    const bool with_utc = utc_title < fields.size() && fields[utc_title] == "utc";
    read_processed_records(ds, in, n, as_water, with_aux, limit, with_utc ? utc_title - first + 1 : 0);
    if (with_aux && !as_water && ctd_path != "No CTD file used.") {
        // The auxiliary columns hold the CTD values the file was made with.
        ds.ctd_merged = true;
        ds.ctd_file_data.file_name = ctd_path;
    }
}

} // namespace

void IXO_Data::load_file(const std::string& path, bool as_water)
{
    load(path, as_water, std::numeric_limits<std::size_t>::max());
}

void IXO_Data::load_head(const std::string& path, std::size_t count)
{
    load(path, false, count);
}

void IXO_Data::load(const std::string& path, bool as_water, std::size_t limit)
{
    input_file file = open_input(path, "Unable to open file.");
    line_reader in(file.stream, file.size);

    if (as_water)
        water_records.clear();

    load_notes.clear();
    in.next_or_empty(); // line 1: free text
    const std::string line2(in.next_or_empty());
    if (!as_water) {
        header_lines.clear();
        header_lines.push_back(line2);
    }

    const file_kind kind = kind_of(line2);
    if (!as_water) {
        switch (kind) {
        case file_kind::ixo:
            model = meter_model::ixo;
            break;
        case file_kind::eqa:
            model = meter_model::eqa;
            break;
        case file_kind::processed:
        case file_kind::processed_written:
            model = meter_model::processed;
            break;
        case file_kind::water:
            model = meter_model::water_file;
            break;
        case file_kind::unknown:
            break;
        }
        if (kind != file_kind::unknown)
            processed_file = kind == file_kind::processed || kind == file_kind::processed_written;
    }

    switch (kind) {
    case file_kind::ixo:
        log->line("This is an IXO file.\n");
        break;
    case file_kind::eqa:
        log->line("This is an EQA file.\n");
        break;
    case file_kind::processed:
    case file_kind::processed_written:
        log->line("This is a Vantrel processed file.\n");
        break;
    case file_kind::water:
        log->line("This is a Vantrel Water file.\n");
        break;
    case file_kind::unknown:
        throw error("File does not appear to be an IXO or EQA file.");
    }

    if (kind == file_kind::water) {
        if (!as_water)
            throw error("You can not load water files as data.  This will be changed in the next release.\n");
        read_water_cal(in);
        water_file = path;
        note(*log, [&] { return "Finished loading " + path + "."; });
        return;
    }

    if (kind == file_kind::processed || kind == file_kind::processed_written) {
        // A processed file holds corrected values and no blank can be formed from it.
        if (as_water)
            throw error("A processed file can not be used as water data.");
        if (kind == file_kind::processed)
            read_processed(*this, in, false, limit);
        else
            read_processed_written(*this, in, false, limit);
    } else if (kind == file_kind::ixo) {
        read_ixo(*this, in, as_water, limit);
    } else {
        read_eqa(*this, in, as_water, limit);
    }
    file.stream.close();

    if (!as_water) {
        prepare_coefficients();
        clock_time = !records.empty() && std::isfinite(records.front().utc);
    }

    if (as_water) {
        if (water_records.empty())
            throw error("Water file holds no records.");
        water_mean = mean_spectrum(water_records);
        water_loaded = true;
        ++revision;
        water_file = path;
    } else {
        data_file = path;
    }
    note(*log, [&] { return "Finished loading " + path + "."; });

    if (!as_water)
        set_scat_ref(715.0);
}

} // namespace vantrel
