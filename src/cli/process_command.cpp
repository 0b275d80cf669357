/*
 * Holds the CLI11 validators and option groups that the commands share, and runs the process
 * command. The validators reject bad numbers, times, source words and column lists at parse time.
 * run_process first checks that the output replaces no input, turns the format and bin options
 * into export_options and reads any metadata. It then loads the data file, CTD and blank into a
 * postprocess_session, collecting the correction choices each load leaves, and lays the explicit
 * options over them. Finally it checks that the sources exist, applies the corrections and
 * exports. about_file and about_output put the path in front of any error from file work.
 */
#include "cli/process_command.hpp"

#include "cli/file_checks.hpp"
#include "cli/trace_sink.hpp"
#include "common/error.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "dataset/ctd_column_choice.hpp"
#include "export/metadata_file.hpp"
#include "session/postprocess_session.hpp"
#ifdef VANTREL_HAVE_NETCDF
#include "backends/netcdf_file.hpp"
#endif

#include <cmath>
#include <iostream>
#include <map>

namespace vantrel::cli {

// scan_double must consume the whole value, so '12abc' fails as not a number. An empty return
// string means the value is accepted, as CLI11 validators expect.
std::string check_number(const std::string& value)
{
    std::string_view rest = value;
    const auto number = text::scan_double(rest);
    if (!number || !rest.empty())
        return "not a number: " + value;
    // nan or inf would fill every value of a file with them.
    if (!std::isfinite(*number))
        return "not a finite number: " + value;
    return {};
}

// CLI11 shows NUMBER as the option's type in the help.
CLI::Validator finite_number()
{
    return CLI::Validator(check_number, "NUMBER");
}

std::string check_start_time(const std::string& value)
{
    // This only tests that utc::parse accepts the text. Later code dereferences utc::parse of the
    // same string on the strength of this check.
    if (!utc::parse(value))
        return "expected a UTC time such as 2026-12-12T10:00:00Z or 2026-12-12T10:00:00.250Z, got " + value;
    return {};
}

void add_start_time_option(CLI::App& command, std::optional<std::string>& value)
{
    command
        .add_option("--start-time", value,
                    "UTC of the first record, for data without clock time of their own (later records follow "
                    "the meter's time stamps): YYYY-MM-DDTHH:MM:SS[.fff]Z")
        ->check(CLI::Validator(check_start_time, "UTC"));
}

void add_threads_option(CLI::App& command, std::size_t& threads)
{
    // A bound that catches a mistyped count before it asks the system for that many threads.
    constexpr std::size_t max_threads = 1024;
    command
        .add_option("--threads", threads,
                    "Threads that read, correct and write (default: the machine's cores)")
        ->check(CLI::Range(std::size_t{1}, max_threads))
        ->capture_default_str();
}

namespace {

// The words are captured by value, so the validator outlives the vector passed in. A listed source
// word passes as it stands, and any other value must be a finite number.
CLI::Validator source_check(std::vector<std::string> words)
{
    return CLI::Validator(
        [words](std::string& value) {
            for (const auto& w : words)
                if (value == w)
                    return std::string();
            return check_number(value).empty() ? std::string()
                                               : "expected a number or one of the sources, got " + value;
        },
        "NUMBER");
}

// Needs exactly four comma-separated whole numbers, each 1 or more: '1,2,3,5' passes, while
// '1,2,3' and '0,2,3,5' fail. Whether those columns fit a given file is left to
// checked_ctd_columns.
std::string check_columns(const std::string& value)
{
    const auto parts = CLI::detail::split(value, ',');
    if (parts.size() != 4)
        return "expected four column numbers TIME,PRES,TEMP,SALN, got " + value;
    for (const auto& p : parts) {
        std::string_view rest = p;
        const auto n = text::scan_decimal(rest);
        if (!n || !rest.empty() || *n < 1)
            return "column numbers count from 1, got " + value;
    }
    return {};
}

} // namespace

ctd_columns checked_ctd_columns(const std::string& path, const std::string& columns)
{
    // Both the default '1,2,3,5' and any value that passed check_columns have four parts, so
    // parts[0] to parts[3] exist.
    const auto parts = CLI::detail::split(columns, ',');
    ctd_column_choice choice;
    // accept judges the column numbers against this file's preview; a non-empty message from it
    // becomes the thrown error.
    choice.load_preview(path);
    ctd_columns chosen;
    const std::string problem = choice.accept(parts[0], parts[1], parts[2], parts[3], chosen);
    if (!problem.empty())
        throw error(problem);
    return chosen;
}

void add_correction_options(CLI::App& cmd, correction_options& o, const std::vector<std::string>& methods)
{
    // Left unset unless given, so choices_of can tell 'not given', which keeps the loaded source,
    // from an explicit constant or source.
    cmd.add_option("--temperature", o.temperature,
                   "Constant water temperature in degrees C, 'ctd' for the merged CTD data or 'onboard' for "
                   "the meter's own sensor (default: 'ctd' with --ctd, otherwise 21)")
        ->check(source_check({"ctd", "onboard"}));
    cmd.add_option("--salinity", o.salinity,
                   "Constant salinity in psu, or 'ctd' for the merged CTD data (default: 'ctd' with --ctd, "
                   "otherwise 17)")
        ->check(source_check({"ctd"}));
    cmd.add_flag("--temperature-correction", o.temperature_correction, "Apply the temperature correction");
    cmd.add_flag("--salinity-correction", o.salinity_correction, "Apply the salinity correction");
    // The allowed methods come from the caller: process adds 'fixed', flowthrough does not.
    cmd.add_option("--scattering", o.scattering, "Apply a scattering correction")
        ->check(CLI::IsMember(methods));
    cmd.add_option("--reference-wavelength", o.reference_wavelength,
                   "Scattering reference: the a channel nearest this wavelength (nm), and the c channel "
                   "nearest that a channel")
        ->check(finite_number())
        ->capture_default_str();
    // Only the form is checked here; whether the columns fit a particular file is checked later,
    // per file.
    cmd.add_option("--ctd-columns", o.ctd_columns, "Columns of the CTD file: TIME,PRES,TEMP,SALN")
        ->check(CLI::Validator(check_columns, "TIME,PRES,TEMP,SALN"))
        ->capture_default_str();
    cmd.add_option(
           "--ctd-offset", o.ctd_offset,
           "Seconds added to the CTD's times before merging: the difference of the two clocks, or the "
           "CTD's lag")
        ->check(finite_number())
        ->capture_default_str();
}

void add_process_command(CLI::App& app, process_options& o)
{
    CLI::App* cmd = app.add_subcommand("process", "Correct a data file and write a processed data file");
    cmd->add_option("INPUT", o.input, "Data file to process (meter format or processed)")->required();
    cmd->add_option("-o,--output", o.output, "Processed data file to write")->required();
    add_correction_options(*cmd, o, {"baseline", "proportional", "fixed"});
    cmd->add_option("--ctd", o.ctd, "CTD file to merge into the data by time");
    cmd->add_option("--ctd-time", o.ctd_time,
                    "The CTD time column: 'ms' of the meter's clock (as the records' time stamps) or 'unix' "
                    "seconds since 1970-01-01 UTC (matched to the records' clock time)")
        ->check(CLI::IsMember({"ms", "unix"}))
        ->capture_default_str();
    cmd->add_option("--water", o.water, "Water blank to subtract (.wcf or a meter-format data file)");
    add_start_time_option(*cmd, o.start_time);

    cmd->add_option("--format", o.format,
                    "File to write: 'processed' (the processed data file), 'csv', 'netcdf' (CF and ACDD) or "
                    "'seabass'")
        ->check(CLI::IsMember({"processed", "csv", "netcdf", "seabass"}))
        ->capture_default_str();
    // --bin-time excludes --bin-depth and --cast needs it, so time bins never have a cast part.
    CLI::Option* depth =
        cmd->add_option("--bin-depth", o.bin_depth,
                        "Bin by pressure: bins of this many dbar centred on its multiples (pressure from the "
                        "CTD, else the meter's pressure column)")
            ->check(CLI::PositiveNumber);
    cmd->add_option("--bin-time", o.bin_time, "Bin by time: bins of this many seconds from multiples of it")
        ->check(CLI::PositiveNumber)
        ->excludes(depth);
    cmd->add_option("--cast", o.cast,
                    "Records of depth bins: 'down' (up to the first record of maximum pressure), 'up' (after "
                    "it) or 'all'")
        ->check(CLI::IsMember({"down", "up", "all"}))
        ->capture_default_str()
        ->needs(depth);
    // Unlike flowthrough's option, this one has no default, so bin_stat stays empty unless typed
    // and export_options_of can refuse it without bins.
    cmd->add_option("--bin-stat", o.bin_stat,
                    "The value of a bin: 'mean' (default) or 'median' of its records")
        ->check(CLI::IsMember({"mean", "median"}));
    cmd->add_option("--metadata", o.metadata,
                    "File of 'key = value' lines (investigators, affiliations, contact, experiment, cruise, "
                    "station, latitude, longitude, water_depth, documents, ...) for SeaBASS and NetCDF");
    add_threads_option(*cmd, o.threads);
}

void tell_load_notes(const std::string& path, const IXO_Data& ds)
{
    for (const std::string& note : ds.load_notes)
        std::cerr << path << ": " << note << '\n';
}

namespace {

// What the options ask of the export; usage errors for bins or metadata the format cannot take.
export_options export_options_of(const process_options& o)
{
    // at() finds the key because --format is limited to these four names.
    static const std::map<std::string, export_format> formats = {{"processed", export_format::processed},
                                                                 {"csv", export_format::csv},
                                                                 {"netcdf", export_format::netcdf},
                                                                 {"seabass", export_format::seabass}};
    static const std::map<std::string, cast_part> casts = {
        {"down", cast_part::down}, {"up", cast_part::up}, {"all", cast_part::all}};
    export_options e;
    e.format = formats.at(o.format);
    // At most one of the two is set, since --bin-time excludes --bin-depth.
    const bool binned = o.bin_depth || o.bin_time;
    if (e.format == export_format::processed && (binned || o.metadata))
        throw usage_error(
            "--bin-depth, --bin-time and --metadata are for --format csv, netcdf or seabass: the "
            "processed file keeps one line per record");
    // Because bin_stat is optional, this sees whether it was typed at all.
    if (o.bin_stat && !binned)
        throw usage_error("--bin-stat needs --bin-depth or --bin-time");
    if (o.bin_depth) {
        e.bins.kind = bin_kind::depth;
        e.bins.size = *o.bin_depth;
        // --cast is limited to down, up and all, and its default 'down' applies when it was not
        // typed.
        e.bins.cast = casts.at(o.cast);
    } else if (o.bin_time) {
        e.bins.kind = bin_kind::time;
        e.bins.size = *o.bin_time;
    }
    // Any value but 'median', including none, gives mean.
    e.bins.statistic = o.bin_stat == "median" ? bin_statistic::median : bin_statistic::mean;
    if (o.metadata)
        e.metadata_file = *o.metadata;
    return e;
}

} // namespace

correction_choices load_inputs(postprocess_session& session, const process_options& o)
{
    // The trace hook and the thread count go into the session before the first load.
    session.make_log = trace_log;
    session.sharing.threads = o.threads;
    // Each load takes the current choices and returns them updated, so c gathers what the data
    // file, then the CTD, then the blank imply.
    correction_choices c = about_file(o.input, [&] { return session.load_data_file(o.input); });
    tell_load_notes(o.input, session.data());
    if (o.start_time)
        about_file(o.input, [&] { session.set_start_time(*utc::parse(*o.start_time)); });
    if (o.ctd) {
        // 'unix' means seconds since 1970; any other value, which can only be the default 'ms',
        // means the meter's milliseconds.
        const ctd_timing timing{o.ctd_time == "unix" ? ctd_clock::unix_seconds : ctd_clock::meter_ms,
                                o.ctd_offset};
        c = about_file(*o.ctd, [&] {
            return session.load_ctd(*o.ctd, checked_ctd_columns(*o.ctd, o.ctd_columns), c, timing);
        });
        // A coverage note is only reported; processing goes on.
        if (const std::string note = session.ctd_coverage_note(); !note.empty())
            std::cerr << *o.ctd << ": " << note << '\n';
    }
    if (o.water) {
        c = about_file(*o.water, [&] { return session.load_water(*o.water, c); });
        tell_load_notes(*o.water, session.data());
    }
    return c;
}

correction_choices choices_of(correction_choices c, const correction_options& o)
{
    // What loading the inputs left (the CTD as source, the blank on), then what was asked.
    c.temperature = o.temperature_correction;
    c.salinity = o.salinity_correction;
    // Comparing an empty optional with a string gives false, so an unset --temperature passes
    // through all three branches and keeps the loaded source.
    if (o.temperature == "onboard") {
        c.temp_source = temperature_source::onboard;
    } else if (o.temperature == "ctd") {
        c.temp_source = temperature_source::ctd;
    } else if (o.temperature) {
        c.temp_source = temperature_source::constant;
        // The validator allowed only a number or a source word, and the words were handled above,
        // so this reads a whole number: '18.5' gives 18.5.
        c.const_temp = text::leading_double(*o.temperature);
    }
    if (o.salinity == "ctd") {
        c.saln_source = salinity_source::ctd;
    } else if (o.salinity) {
        c.saln_source = salinity_source::constant;
        c.const_saln = text::leading_double(*o.salinity);
    }
    static const std::map<std::string, scattering_method> methods = {
        {"baseline", scattering_method::baseline},
        {"proportional", scattering_method::proportional},
        {"fixed", scattering_method::fixed}};
    // Scattering is on exactly when a method was named. at() finds every method
    // add_correction_options allows, as all three are keys here.
    c.scattering = o.scattering.has_value();
    c.method = o.scattering ? methods.at(*o.scattering) : scattering_method::none;
    c.reference_wavelength = o.reference_wavelength;
    return c;
}

void run_process(const process_options& o)
{
    // Null entries stand for options not given and are skipped. Since this check comes before
    // anything is read, an output that would replace an input writes nothing.
    refuse_overwriting_inputs(o.output, {&o.input, o.ctd ? &*o.ctd : nullptr, o.water ? &*o.water : nullptr,
                                         o.metadata ? &*o.metadata : nullptr});
    // Format and bin options are checked before any file is read, so their usage errors come
    // first.
    const export_options exporting = export_options_of(o);
    // A metadata file with a mistake fails before anything is read or written, naming its line.
    if (o.metadata) {
        require_input_file(*o.metadata);
        read_metadata_file(*o.metadata);
    }
    postprocess_session session;
#ifdef VANTREL_HAVE_NETCDF
    session.write_netcdf = write_netcdf_file;
#endif
    // Loading fills the session and returns the choices it implies; choices_of lays the options
    // over them, and only these final choices are checked and applied.
    const correction_choices wanted = choices_of(load_inputs(session, o), o);
    // Checked before the file is created, so that no header-only file is left behind.
    session.require_sources(wanted);
    session.apply(wanted);
    // An error raised while exporting comes out with the output path in front.
    about_output(o.output, [&] { session.export_product(o.output, exporting); });
}

} // namespace vantrel::cli
