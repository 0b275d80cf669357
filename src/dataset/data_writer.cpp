// Writing data files: processed files, meter-format files, the continuous save.

#include "common/error.hpp"
#include "common/file_output.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "dataset/data_lines.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <numeric>
#include <ostream>
#include <sstream>

namespace vantrel {

namespace {

constexpr int data_digits = 10;  // every field of a data line
constexpr int header_digits = 6; // numbers in header lines and labels

bool is_wavelength_line(const std::string& line)
{
    return !line.empty() && (line[0] == 'a' || line[0] == 'c' || line[0] == 'A' || line[0] == 'C');
}

// Which value each column of a data line takes: c or a, and its index.
using column = data_line_format::column;

// Standard layout: all c values, then all a values, in wavelength order.
// Meter layout (nine-wavelength model): the meter's own column order.
std::vector<column> layout_of(const IXO_Data& ds, bool meter_layout)
{
    std::vector<column> cols;
    const std::size_t n = ds.a_wavelengths.size();
    if (!(meter_layout && ds.model == meter_model::eqa)) {
        for (std::size_t i = 0; i < ds.c_wavelengths.size(); ++i)
            cols.push_back({false, i});
        for (std::size_t i = 0; i < n; ++i)
            cols.push_back({true, i});
        return cols;
    }
    // The k-th a column of the meter holds the sorted value whose order entry is k.
    auto inverse = [](const std::deque<std::int32_t>& order) {
        std::vector<std::size_t> inv(order.size(), 0);
        for (std::size_t p = 0; p < order.size(); ++p) {
            const auto k = static_cast<std::size_t>(order[p]);
            if (order[p] < 0 || k >= order.size())
                throw error("The column order of this data set is damaged.");
            inv[k] = p;
        }
        return inv;
    };
    const auto a_inv = inverse(ds.a_column_order);
    const auto c_inv = inverse(ds.c_column_order);
    std::size_t ka = 0;
    std::size_t kc = 0;
    for (const bool is_a : ds.column_is_a) {
        if (is_a && ka < a_inv.size())
            cols.push_back({true, a_inv[ka++]});
        else if (!is_a && kc < c_inv.size())
            cols.push_back({false, c_inv[kc++]});
    }
    if (ka != a_inv.size() || kc != c_inv.size())
        throw error("The column order of this data set is damaged.");
    return cols;
}

constexpr double missing_value = std::numeric_limits<double>::quiet_NaN();

void append_value(std::string& line, double v)
{
    text::append_general(line, v, data_digits);
    line += '\t';
}

double value_at(const ixo_data& rec, const column& col)
{
    const auto& values = col.is_a ? rec.a : rec.c;
    return col.index < values.size() ? values[col.index] : std::numeric_limits<double>::quiet_NaN();
}

// A column title: its letter, the wavelength, a tab.
void label(std::string& title, const char* letter, const std::string& wl)
{
    title += letter;
    title += wl;
    title += '\t';
}

} // namespace

void IXO_Data::write_processed_header(std::ostream& out, bool aux) const
{
    log->line("Writing headers...");
    const auto g = [](double v) { return text::general(v, header_digits); };
    out << "Output of ixo/eqa data\n"
        << "File created by Vantrel version 2.0\n"
        << "This file was created from the following files:\n"
        << "IXO file: " << data_file << '\n'
        << "CTD file: " << (ctd_merged ? ctd_file_data.file_name : std::string("No CTD file used.")) << '\n'
        << "Water file: " << (water_loaded ? water_file : std::string("No Water file used.")) << '\n'
        << "\n\n"
        << "Factory Calibration temperature: " << g(factory_cal_temp) << '\n';
    if (apply_water)
        out << "Field Water Calibration temperature: " << g(water_cal_temp);
    out << '\n';

    switch (temp_source) {
    case temperature_source::constant:
        out << "Using constant temperature " << text::fixed(const_temp, 1) << " degrees.\n";
        break;
    case temperature_source::ctd:
        out << "Using CTD file for temperature.\n";
        break;
    case temperature_source::onboard:
        out << "Using onboard sensors for temperature.\n";
        break;
    default:
        throw error("Temperature source not recognized.");
    }
    switch (saln_source) {
    case salinity_source::constant:
        out << "Using constant salinity " << text::fixed(const_saln, 1) << " psu.\n";
        break;
    case salinity_source::ctd:
        out << "Using CTD file for salinity.\n";
        break;
    default:
        throw error("Salinity source not recognized.");
    }
    out << (apply_temp ? "Temperature correction applied.\n" : "\n");
    out << (apply_saln ? "Salinity correction applied.\n" : "\n");
    out << (apply_water ? "Water file subtraction applied.\n" : "\n");
    if (apply_scat) {
        out << (scat_method == scattering_method::baseline
                    ? "Scattering correction by baseline subtraction applied at "
                    : "Scattering correction by proportional subtraction applied at ")
            << text::fixed(scat_ref_a_wl, 1) << " nm";
    }
    out << "\n\n";
    out << a_wavelengths.size() << "\t\t ; number of wavelengths\n\n";

    std::string title;
    if (model == meter_model::ixo)
        title = "\nTime(ms)\t";
    for (const double wl : c_wavelengths)
        label(title, "c", g(wl));
    for (const double wl : a_wavelengths)
        label(title, "a", g(wl));
    if (aux)
        title += "temp\tsaln\tpres\t";
    if (clock_time)
        title += "utc\t";
    out << title << '\n';
}

void IXO_Data::write_meter_header(std::ostream& out) const
{
    out << "File created by Vantrel version 2.0\n";

    // The hyperspectral header ends in the bin-size and title lines, which are written anew.
    std::size_t kept = header_lines.size();
    if (model == meter_model::ixo)
        kept -= std::min<std::size_t>(2, kept);

    // The loader reads a fixed header, the wavelength block, and then a set
    // number of lines before the data: one plus the two written below for the
    // hyperspectral model, four for the nine-wavelength model. Headers taken
    // from a device file (or a loaded nine-wavelength file, which keeps no
    // block) lack some of them, so the missing ones are made up here.
    const std::size_t fixed_lines = model == meter_model::ixo ? 10 : 9;
    std::size_t block_end = std::min(fixed_lines, kept);
    while (block_end < kept && is_wavelength_line(header_lines[block_end]))
        ++block_end;
    const bool has_block = block_end > std::min(fixed_lines, kept);

    for (std::size_t i = 0; i < block_end; ++i)
        out << header_lines[i] << '\n';
    if (model == meter_model::eqa && !has_block) {
        // Regenerate the block in the meter's column order.
        const auto cols = layout_of(*this, true);
        for (const column& col : cols) {
            const auto& wls = col.is_a ? a_wavelengths : c_wavelengths;
            out << (col.is_a ? 'a' : 'c') << text::general(wls[col.index], header_digits) << '\n';
        }
    }
    std::size_t after_block = 0;
    for (std::size_t i = block_end; i < kept; ++i, ++after_block)
        out << header_lines[i] << '\n';
    const std::size_t wanted = model == meter_model::eqa ? 3 : (model == meter_model::ixo ? 1 : 0);
    for (; after_block < wanted; ++after_block)
        out << '\n';

    out << "1\t\t\t; acquisition bin size\n";
    if (model == meter_model::ixo) {
        std::string title = "Time(ms)\t";
        for (const double wl : c_wavelengths)
            label(title, "C", text::general(wl, header_digits));
        for (const double wl : a_wavelengths)
            label(title, "A", text::general(wl, header_digits));
        title += "Temp\tStatus\tPres\t";
        if (clock_time)
            title += "UTC\t";
        out << title << '\n';
    }
}

data_line_format::data_line_format(const IXO_Data& ds, bool aux, bool meter_layout, double time_origin)
    : columns_(layout_of(ds, meter_layout)), aux_(aux), meter_layout_(meter_layout),
      clock_time_(ds.clock_time), time_origin_(time_origin)
{
}

void data_line_format::append(std::string& line, const ixo_data& rec, double utc, const ctd_struct* merged,
                              const ctd_struct* onboard) const
{
    append_value(line, rec.time - time_origin_);
    for (const column& col : columns_)
        append_value(line, value_at(rec, col));
    if (aux_) {
        append_value(line, merged->temp);
        append_value(line, merged->saln);
        append_value(line, merged->pres);
    }
    if (meter_layout_) {
        // The meter's own temperature and pressure, as the meter's files
        // carry them after the values: temperature, status, pressure.
        append_value(line, onboard != nullptr ? onboard->temp : missing_value);
        line += "0\t";
        append_value(line, onboard != nullptr ? onboard->pres : missing_value);
    }
    if (clock_time_) {
        line += utc::text(utc);
        line += '\t';
    }
    line += '\n';
}

void IXO_Data::write_records(std::ostream& out, const std::vector<std::int32_t>& indices, bool corrected,
                             bool averaged, bool aux, bool meter_layout, double time_origin) const
{
    write_records(out, indices, corrected, averaged, aux, meter_layout, time_origin, sharing);
}

void IXO_Data::write_records(std::ostream& out, const std::vector<std::int32_t>& indices, bool corrected,
                             bool averaged, bool aux, bool meter_layout, double time_origin,
                             const work_sharing& shared) const
{
    std::vector<std::int32_t> all;
    if (indices.empty()) {
        all.resize(records.size());
        std::iota(all.begin(), all.end(), 0);
    }
    const std::vector<std::int32_t>& chosen = indices.empty() ? all : indices;

    const auto record_at = [&](std::int32_t index) -> ixo_data {
        if (corrected)
            return correct_one_line(index);
        if (index < 0 || static_cast<std::size_t>(index) >= records.size())
            throw error("Record index out of range.");
        return records[static_cast<std::size_t>(index)];
    };

    if (!averaged) {
        const data_line_format format(*this, aux, meter_layout, time_origin);
        // Records are corrected and formatted on the threads; the lines reach
        // the stream in order, in long pieces (a stream writes those straight
        // through, one system call each).
        const auto line_of = [&](std::string& text, std::size_t k) {
            const std::int32_t index = chosen[k];
            const ixo_data rec = record_at(index);
            const auto at = static_cast<std::size_t>(index);
            if (aux && at >= aux_merged.rows.size())
                throw error("Record index out of range.");
            format.append(text, rec, rec.utc, aux ? &aux_merged.rows[at] : nullptr,
                          at < aux_onboard.rows.size() ? &aux_onboard.rows[at] : nullptr);
        };
        const auto told = [&](std::size_t k) {
            if (log->enabled())
                log->line("Writing line " + std::to_string(chosen[k]));
        };
        write_in_order(out, chosen.size(), shared.threads, shared.write_records, line_of, told);
        return;
    }

    const std::vector<column> cols = layout_of(*this, meter_layout);
    if (chosen.empty())
        throw error("No records to average.");
    spectrum_mean sum(a_wavelengths.size());
    for (const std::int32_t index : chosen)
        sum.add(record_at(index));
    const ixo_data mean = sum.mean();
    std::string line = "0\t";
    for (const column& col : cols)
        append_value(line, value_at(mean, col));
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void IXO_Data::save_processed(const std::string& path, bool aux)
{
    if (!ctd_merged)
        aux = false;
    file_output::whole_file file(path);
    write_processed_header(file.stream(), aux);
    write_records(file.stream(), {}, true, false, aux, false);
    file.commit();
    if (log->enabled())
        log->line("Finished writing output to " + path);
}

void IXO_Data::save_records(const std::string& path, const std::vector<std::int32_t>& indices)
{
    file_output::whole_file file(path);
    write_meter_header(file.stream());
    write_records(file.stream(), indices, true, false, false, true);
    file.commit();
    if (log->enabled())
        log->line("Finished writing output to " + path);
}

void IXO_Data::save_uncorrected(const std::string& path)
{
    file_output::whole_file file(path);
    write_meter_header(file.stream());
    write_records(file.stream(), {}, false, false, false, true);
    file.commit();
    if (log->enabled())
        log->line("Finished writing output to " + path);
}

bool IXO_Data::begin_continuous_save(const std::string& path, std::size_t first_record)
{
    continuous_file.close();
    saved_record_count = std::min(first_record, records.size());
    continuous_time_origin = saved_record_count < records.size() ? records[saved_record_count].time : 0.0;
    try {
        continuous_file = append_file(path, append_file::mode::replace);
    } catch (const error&) {
        return false;
    }
    std::ostringstream header;
    write_meter_header(header);
    try {
        continuous_file.append(header.str());
        continuous_file.sync();
    } catch (const error&) {
        continuous_file.close();
        throw;
    }
    continuous_sync = sync_pacer{};
    return true;
}

void IXO_Data::continue_save(std::size_t end)
{
    end = std::min(end, records.size());
    if (!continuous_file.is_open() || end <= saved_record_count)
        return;
    // A file deleted under the program takes every append without complaint,
    // and the records would be gone when it closes.
    std::error_code ec;
    if (!std::filesystem::exists(continuous_file.path(), ec))
        file_output::write_failed(continuous_file.path());
    std::vector<std::int32_t> fresh(end - saved_record_count);
    std::iota(fresh.begin(), fresh.end(), static_cast<std::int32_t>(saved_record_count));
    std::ostringstream lines;
    // The acquisition's appends stay on its own thread.
    write_records(lines, fresh, false, false, false, true, continuous_time_origin, work_sharing{});
    // One append of whole lines: a full disk leaves the file at its last
    // whole line. Records that did not reach the file are not counted as
    // saved; they stay in memory.
    continuous_file.append(lines.str());
    saved_record_count = end;
    if (continuous_sync.due())
        continuous_file.sync();
}

void IXO_Data::drop_oldest(std::size_t count)
{
    count = std::min(count, records.size());
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(count));
    for (CTD_Data* table : {&aux_onboard, &aux_merged}) {
        auto& rows = table->rows;
        rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(count, rows.size())));
    }
    saved_record_count -= std::min(count, saved_record_count);
    records_dropped += count;
}

void IXO_Data::abandon_continuous_save() noexcept
{
    continuous_file.close_quietly();
}

void IXO_Data::end_continuous_save()
{
    continuous_file.finish();
}

} // namespace vantrel
