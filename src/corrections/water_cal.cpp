// Water calibration files (.wcf): making, writing and reading a blank.

#include "corrections/water_cal.hpp"

#include "common/error.hpp"
#include "common/file_output.hpp"
#include "common/line_reader.hpp"
#include "common/local_time.hpp"
#include "common/text_numbers.hpp"
#include "dataset/ixo_data.hpp"

#include <algorithm>
#include <sstream>

namespace vantrel {

namespace {

// Matches "<label><blanks><number>" the way a "Label: %i" / "%lf" scan does.
template <typename Scan>
auto scan_labelled(std::string_view line, std::string_view label, int line_no, Scan scan)
{
    if (line.substr(0, label.size()) != label)
        throw error("Unable to read line " + std::to_string(line_no) + " of the water file.");
    line.remove_prefix(label.size());
    const auto value = scan(line);
    if (!value)
        throw error("Unable to read line " + std::to_string(line_no) + " of the water file.");
    return *value;
}

} // namespace

// The label must open the line exactly, with no leading blanks; a wrong label and a missing or
// unreadable value both fail with the same message, naming `line_no`.
void IXO_Data::read_water_cal(line_reader& in)
{
    // Cleared before anything is checked, so a file rejected below leaves no water records, while
    // `water_mean`, `water_cal_temp` and `water_loaded` keep their earlier values.
    water_records.clear();
    in.next_or_empty(); // line 3: creation time
    const auto serial = scan_labelled(in.next_or_empty(), "Serial Number:", 4,
                                      [](std::string_view s) { return text::scan_integer(s); });
    // The scanned serial is cut to 32 bits before it is compared with the data set's serial
    // number.
    if (static_cast<std::int32_t>(serial) != serial_number)
        throw error("Water file not from the same device as data file");
    const double temperature = scan_labelled(in.next_or_empty(), "Water Calibration Temperature:", 5,
                                             [](std::string_view s) { return text::scan_double(s); });
    const auto count = scan_labelled(in.next_or_empty(), "Number of wavelengths:", 6,
                                     [](std::string_view s) { return text::scan_integer(s); });
    // A negative count is rejected before it is cast to an unsigned size. The count must equal the
    // number of a wavelengths, and the a and c wavelength lists must be the same length.
    if (count < 0 || static_cast<std::size_t>(count) != a_wavelengths.size() ||
        a_wavelengths.size() != c_wavelengths.size())
        throw error("Water has differing number of wavelengths than data file!");
    const auto n = static_cast<std::size_t>(count);

    in.next_or_empty(); // line 7: column titles
    const auto fields = text::split_fields(in.next_or_empty());
    // The data line holds a leading field, then n c values, then n a values. With n = 83 it needs
    // at least 167 fields; any extra fields are ignored.
    if (fields.size() < 1 + 2 * n)
        throw error("Water file holds too few values.");

    ixo_data blank;
    blank.time = 0.0;
    blank.c.resize(n);
    blank.a.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Field 0 is skipped: it is the "0" that `save_water_cal` writes. The c values come first,
        // in the same order as the title line that `save_water_cal` writes.
        blank.c[i] = text::leading_double(fields[1 + i]);
        blank.a[i] = text::leading_double(fields[1 + n + i]);
    }
    // The blank and its temperature change together, only once all is read.
    water_cal_temp = temperature;
    // The blank becomes the only water record, so `water_records` and `water_mean` hold the same
    // spectrum.
    water_records.push_back(blank);
    water_mean = std::move(blank);
    water_loaded = true;
    ++revision;
}

ixo_data make_water_cal(IXO_Data& ds, std::vector<std::int32_t>& indices, double box_temperature)
{
    // The caller's vector is sorted and de-duplicated in place, so each record is counted once.
    // For example, {5, 2, 5} becomes {2, 5}.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (indices.empty())
        throw error("No records selected for the water calibration.");

    // Only the water term may apply to a blank.
    ds.apply_temp = false;
    ds.apply_saln = false;
    ds.apply_scat = false;
    ds.temp_source = temperature_source::constant;
    ds.const_temp = box_temperature;

    // The mean covers only as many channels as the shorter of the a and c wavelength lists.
    spectrum_mean sum(std::min(ds.a_wavelengths.size(), ds.c_wavelengths.size()));
    for (const std::int32_t index : indices)
        sum.add(ds.correct_one_line(index));
    ixo_data mean = sum.mean();
    mean.time = 0.0;
    return mean;
}

void IXO_Data::save_water_cal(const std::string& path, const std::vector<std::int32_t>& indices,
                              double temperature, std::time_t created) const
{
    // Lines end in CR LF; the data line has no line end at all.
    std::ostringstream out;
    const auto g = [](double v) { return text::general(v, 6); };
    out << "File created by Vantrel version 2.0\r\n"
        << "Water Calibration File: 1.0\r\n"
        << "This file was created on " << creation_time_text(created) << "\r\n"
        << "Serial Number: " << serial_number << "\r\n"
        << "Water Calibration Temperature: " << g(temperature) << "\r\n"
        << "Number of wavelengths: " << a_wavelengths.size() << "\r\n"
        << "0\t";
    for (const double wl : c_wavelengths)
        out << 'c' << g(wl) << '\t';
    for (const double wl : a_wavelengths)
        out << 'a' << g(wl) << '\t';
    out << "\r\n";
    write_records(out, indices, true, true, false, false);

    // The whole text is built in memory first and is then handed to `write_file` in a single call.
    file_output::write_file(path, out.str());
    if (log->enabled())
        log->line("Finished writing output to " + path);
}

} // namespace vantrel
