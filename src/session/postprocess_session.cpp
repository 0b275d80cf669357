/*
 * Runs one post-processing job on an IXO_Data, which the session either owns or borrows through
 * slot_, a pointer to a unique_ptr that data() reads on every call, so a replacement made by the
 * owner is seen at once. Operations that alter the shown correction choices take them by value and
 * return the altered copy. CTD columns, CTD timing and the start time are stored together with a
 * pointer to the data set they were applied to. command_for emits them only while the slot still
 * holds that same set. export_product puts the corrected, optionally binned table together with
 * that command into an export_content for write_export.
 */
#include "session/postprocess_session.hpp"

#include "common/command_words.hpp"
#include "common/error.hpp"
#include "common/file_output.hpp"
#include "common/local_time.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "corrections/water_cal.hpp"
#include "export/export_content.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace vantrel {

// own_ is declared before slot_, so it already exists when slot_ takes its address.
postprocess_session::postprocess_session() : own_(std::make_unique<IXO_Data>()), slot_(&own_) {}

postprocess_session::postprocess_session(std::unique_ptr<IXO_Data>& data_set) : slot_(&data_set)
{
    // An empty borrowed slot gets a new set here, so data() never dereferences a null pointer.
    if (!*slot_)
        *slot_ = std::make_unique<IXO_Data>();
}

correction_choices postprocess_session::load_data_file(const std::string& path, correction_choices shown)
{
    std::unique_ptr<IXO_Data>& ds = *slot_;
    // Every set made here receives the session's log sink and thread sharing.
    const auto fresh = [this] {
        auto made = std::make_unique<IXO_Data>();
        if (make_log)
            made->set_log(make_log());
        made->sharing = sharing;
        return made;
    };
    // The old set is discarded before loading, so it is gone even when the load fails.
    ds = fresh();
    try {
        ds->load_file(path, false);
    } catch (...) {
        // A partly read set is swapped for an empty one before the error is rethrown.
        ds = fresh();
        throw;
    }
    // Nothing is corrected until the face hands its choices back.
    ds->temp_source = temperature_source::constant;
    ds->saln_source = salinity_source::constant;
    ds->apply_water = ds->apply_temp = ds->apply_saln = ds->apply_scat = false;
    shown.temp_source = temperature_source::constant;
    shown.saln_source = salinity_source::constant;
    shown.water = false;
    return shown;
}

void postprocess_session::read_ctd(const std::string& path, const ctd_columns& columns)
{
    data().ctd_file_data.read_file(path, columns.time, columns.temp, columns.saln, columns.pres);
    // The columns are stored only after read_file returns, so a throwing read keeps the previous
    // columns for command_for.
    ctd_columns_ = columns;
}

correction_choices postprocess_session::merge_ctd(correction_choices shown, const ctd_timing& timing)
{
    data().merge_ctd(timing);
    // Ties the CTD options to this exact set; if the set is replaced later, command_for leaves out
    // --ctd.
    ctd_for_ = &data();
    ctd_timing_ = timing;
    shown.temp_source = temperature_source::ctd;
    shown.saln_source = salinity_source::ctd;
    shown.temperature = true;
    shown.salinity = true;
    return shown;
}

correction_choices postprocess_session::load_ctd(const std::string& path, const ctd_columns& columns,
                                                 correction_choices shown, const ctd_timing& timing)
{
    read_ctd(path, columns);
    return merge_ctd(shown, timing);
}

std::string postprocess_session::ctd_coverage_note() const
{
    const IXO_Data& ds = data();
    // Empty when there was no merge or every record fell inside the CTD range. Otherwise it reads,
    // for example, "12 of 400 records lie outside ...".
    if (!ds.ctd_merged || ds.ctd_records_outside == 0)
        return {};
    return std::to_string(ds.ctd_records_outside) + " of " + std::to_string(ds.records.size()) +
           " records lie outside the CTD file's time range; they take its first or last row.";
}

std::string postprocess_session::start_time_text() const
{
    const IXO_Data& ds = data();
    if (ds.records.empty())
        return {};
    if (!ds.clock_time)
        return "First record: no clock time in this file";
    return "First record: " + utc::text(ds.records.front().utc) + " (UTC)";
}

void postprocess_session::set_start_time(double first_utc)
{
    // Throws before anything changes, so a set that has its own clock keeps its times.
    if (data().clock_time)
        throw error(
            "The data file carries clock time of its own; a start time is only for files without it.");
    data().set_start_time(first_utc);
    start_time_for_ = &data();
    start_time_ = first_utc;
}

correction_choices postprocess_session::load_water(const std::string& path, correction_choices shown)
{
    data().load_file(path, true);
    shown.water = true;
    return shown;
}

std::string postprocess_session::water_temperature_text() const
{
    char text[96];
    std::snprintf(text, sizeof text, "Water Calibration Temperature: %.1f", data().water_cal_temp);
    return text;
}

correction_choices postprocess_session::apply(const correction_choices& wanted)
{
    return data().apply_choices(wanted);
}

void postprocess_session::require_sources(const correction_choices& wanted) const
{
    const bool ctd_named =
        wanted.temp_source == temperature_source::ctd || wanted.saln_source == salinity_source::ctd;
    // Naming CTD for either temperature or salinity requires a merge.
    if (ctd_named && !data().ctd_merged)
        throw error("CTD data not merged");
    if (wanted.temp_source == temperature_source::onboard && !data().has_onboard_temperature())
        throw error(
            "The records carry no temperature of the meter's own sensor: give a constant temperature or "
            "the CTD's.");
}

std::string postprocess_session::default_processed_name(std::time_t now) const
{
    const std::string& name = data().data_file;
    const std::tm t = local_tm(now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "_corrected_%u%02u%02u%02u%02u%02u.dat",
                  static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_mon + 1),
                  static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_hour),
                  static_cast<unsigned>(t.tm_min + 1), static_cast<unsigned>(t.tm_sec + 1));
    // Drops the last four characters, so "cast.dat" becomes "cast" plus the stamp; a name shorter
    // than four characters is dropped entirely.
    return name.substr(0, name.size() >= 4 ? name.size() - 4 : 0) + stamp;
}

void postprocess_session::save_processed(const std::string& path)
{
    data().save_processed(path, true);
}

using command_words::number_word;
using command_words::shell_word;

std::string postprocess_session::command_for(const std::string& path, const export_options& options) const
{
    const IXO_Data& ds = data();
    std::string c = "vantrel-cli process " + shell_word(ds.data_file) + " -o " + shell_word(path);
    // Appends " name", then " value" only when the value is non-empty, so the same helper writes
    // bare flags too.
    const auto option = [&c](const char* name, const std::string& value) {
        c += ' ';
        c += name;
        if (!value.empty())
            c += ' ' + value;
    };
    // Only a start time set on the set currently in the slot is recorded.
    if (start_time_for_ == &ds)
        option("--start-time", utc::text(start_time_));
    if (ctd_for_ == &ds && ds.ctd_merged) {
        option("--ctd", shell_word(ds.ctd_file_data.file_name));
        // The columns are written in time, pressure, temperature, salinity order, which differs
        // from the argument order of read_file.
        option("--ctd-columns", std::to_string(ctd_columns_.time) + "," + std::to_string(ctd_columns_.pres) +
                                    "," + std::to_string(ctd_columns_.temp) + "," +
                                    std::to_string(ctd_columns_.saln));
        if (ctd_timing_.clock == ctd_clock::unix_seconds)
            option("--ctd-time", "unix");
        // A zero offset is left out of the command.
        if (ctd_timing_.offset_seconds != 0.0)
            option("--ctd-offset", number_word(ctd_timing_.offset_seconds));
    }
    if (ds.apply_water)
        option("--water", shell_word(ds.water_file));
    // Correction words are left out when the data set is marked as a processed file.
    if (!ds.processed_file)
        c += command_words::correction_words(ds.choices());
    option("--format", format_name(options.format));
    const binning& b = options.bins;
    // A depth bin of 1 over the down cast appends "--bin-depth 1 --cast down"; any cast other than
    // down or up becomes "all".
    if (b.kind == bin_kind::depth)
        option("--bin-depth", number_word(b.size) + " --cast " +
                                  (b.cast == cast_part::down ? "down"
                                   : b.cast == cast_part::up ? "up"
                                                             : "all"));
    if (b.kind == bin_kind::time)
        option("--bin-time", number_word(b.size));
    // The median flag is written only when binning is active.
    if (b.kind != bin_kind::none && b.statistic == bin_statistic::median)
        option("--bin-stat", "median");
    if (!options.metadata_file.empty())
        option("--metadata", shell_word(options.metadata_file));
    return c;
}

void postprocess_session::export_product(const std::string& path, const export_options& options)
{
    const IXO_Data& ds = data();
    // The processed format writes one line per record, so bins or metadata are rejected before
    // save_processed runs.
    if (options.format == export_format::processed) {
        if (options.bins.kind != bin_kind::none || !options.metadata_file.empty())
            throw error("The processed file keeps one line per record and no metadata: bins and metadata "
                        "are for csv, netcdf and seabass.");
        save_processed(path);
        return;
    }
    // The empty-record check and the NetCDF-writer check both run before any table or metadata
    // work.
    if (ds.records.empty())
        throw error("The data holds no records: there is nothing to export.");
    if (options.format == export_format::netcdf && !write_netcdf)
        throw error("This build of the program writes no NetCDF: the NetCDF library was missing when it was "
                    "built.");

    export_content content;
    if (!options.metadata_file.empty())
        content.metadata = read_metadata_file(options.metadata_file);
    content.table = corrected_table(ds);
    // Pressures are collected only for depth bins; time bins get an empty vector.
    if (options.bins.kind != bin_kind::none)
        content.table =
            bin_table(content.table,
                      options.bins.kind == bin_kind::depth ? record_pressures(ds) : std::vector<double>{},
                      options.bins);
    content.bins = options.bins;
    content.provenance = describe_processing(ds, options.bins);
    content.command = command_for(path, options);
    content.source = ds.data_file;
    content.instrument = instrument_of(ds);
    if (ds.model == meter_model::ixo || ds.model == meter_model::eqa)
        content.device_file.assign(ds.header_lines.begin(), ds.header_lines.end());
    if (ds.apply_water)
        content.calibration_files = std::filesystem::path(ds.water_file).filename().string();
    // An injected clock, when set, decides date_created; otherwise the current UTC is used.
    content.created = clock ? clock() : utc::now();

    write_export(path, options.format, content, write_netcdf, sharing);
}

flowthrough::result postprocess_session::flowthrough(const flowthrough::request& asked)
{
    // The metadata is read and discarded so that a faulty file fails before process runs.
    if (!asked.metadata_file.empty())
        read_metadata_file(asked.metadata_file);
    if (asked.format == export_format::netcdf && !write_netcdf)
        throw error("This build of the program writes no NetCDF: the NetCDF library was missing when it was "
                    "built.");
    flowthrough::result made = flowthrough::process(asked);
    flowthrough::write(asked, made, write_netcdf, clock ? clock() : utc::now());
    *slot_ = flowthrough::product_data_set(made, asked.output);
    if (make_log)
        data().set_log(make_log());
    return made;
}

void postprocess_session::save_water_cal(const std::string& path, std::vector<std::int32_t> indices,
                                         double temperature)
{
    // make_water_cal runs on the same set and indices before save_water_cal writes the file.
    make_water_cal(data(), indices, temperature);
    data().save_water_cal(path, indices, temperature);
}

} // namespace vantrel
