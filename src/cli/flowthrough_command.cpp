/*
 * Defines the flowthrough subcommand: its options fill a flowthrough_options, and run_flowthrough
 * turns them into a flowthrough::request for a postprocess_session, then prints the result's
 * report lines. The water state comes either from a switch log or from a fixed UTC schedule; the
 * schedule options exclude --switch-log, so both cannot be given. Every file check runs before the
 * session is created, so a bad argument fails before any processing or writing. These checks are
 * that outputs do not overwrite inputs, that inputs exist, that the metadata reads and that each
 * CTD's columns fit.
 */
#include "cli/flowthrough_command.hpp"

#include "cli/file_checks.hpp"
#include "common/utc_time.hpp"
#include "export/metadata_file.hpp"
#include "session/postprocess_session.hpp"
#ifdef VANTREL_HAVE_NETCDF
#include "backends/netcdf_file.hpp"
#endif

#include <iostream>
#include <map>

namespace vantrel::cli {

void add_flowthrough_command(CLI::App& app, flowthrough_options& o)
{
    CLI::App* cmd = app.add_subcommand(
        "flowthrough", "Particulate ap and cp of a flow-through system: total water less the filtered water "
                       "interpolated between filtered events, binned in time");
    cmd->add_option("INPUT", o.inputs, "Data files with clock time, in any order (hourly files, say)")
        ->required();
    cmd->add_option("-o,--output", o.output, "The ap and cp product to write")->required();
    CLI::Option* log = cmd->add_option(
        "--switch-log", o.switch_log,
        "Which water the meter saw: CSV lines UNIX_SECONDS,STATE (filtered, total, 1 or 0), each state "
        "holding until the next line");
    // Each schedule option must be a finite number and cannot be combined with --switch-log, which
    // CLI11 refuses at parse time. The lambda returns the option so a caller can chain a further
    // check.
    const auto seconds = [&](const char* name, std::optional<double>& into, const char* help) {
        return cmd->add_option(name, into, help)->check(finite_number())->excludes(log);
    };
    seconds("--filtered-every", o.filtered_every,
            "The schedule instead of a log: a filtered period every this many seconds of UTC")
        ->check(CLI::PositiveNumber);
    seconds("--filtered-for", o.filtered_for, "Seconds of filtered water at the start of every period")
        ->check(CLI::PositiveNumber);
    // No positivity check: the offset may be zero or negative, and request_of uses 0 when it is
    // absent.
    seconds("--filtered-offset", o.filtered_offset,
            "Seconds from the start of every period to the filtered water (default 0)");
    cmd->add_option("--settle", o.settle, "Seconds after every switch whose records are dropped")
        ->check(finite_number())
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cmd->add_option("--bin-time", o.bin_time, "Bins of this many seconds from multiples of it")
        ->check(finite_number())
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    cmd->add_option("--bin-stat", o.bin_stat, "The value of a bin: 'mean' or 'median' of its records")
        ->check(CLI::IsMember({"mean", "median"}))
        ->capture_default_str();
    cmd->add_option("--format", o.format, "File to write: 'csv', 'netcdf' (CF and ACDD) or 'seabass'")
        ->check(CLI::IsMember({"csv", "netcdf", "seabass"}))
        ->capture_default_str();
    // Only baseline and proportional scattering are offered here, while process also accepts
    // fixed.
    add_correction_options(*cmd, o, {"baseline", "proportional"});
    cmd->add_option("--ctd", o.ctd,
                    "CTD files (times in seconds since 1970 UTC), merged into the records by clock time");
    cmd->add_option("--filtered-output", o.filtered_output,
                    "Also write the filtered spectra (ag and cg), one row per filtered event");
    cmd->add_option("--metadata", o.metadata, "File of 'key = value' lines for SeaBASS and NetCDF");
    add_start_time_option(*cmd, o.start_time);
}

namespace {

flowthrough::request request_of(const flowthrough_options& o)
{
    static const std::map<std::string, export_format> formats = {
        {"csv", export_format::csv}, {"netcdf", export_format::netcdf}, {"seabass", export_format::seabass}};
    // A schedule needs both --filtered-every and --filtered-for, since each CLI11 check sees one
    // option alone. A lone one, or neither with no log, is refused here.
    if (!o.switch_log && !(o.filtered_every && o.filtered_for))
        throw usage_error("give --switch-log FILE, or --filtered-every SECONDS and --filtered-for SECONDS");
    if (o.start_time && o.inputs.size() > 1)
        throw usage_error("--start-time gives clock time to one input file alone");
    flowthrough::request r;
    r.inputs = o.inputs;
    r.output = o.output;
    // at() finds the key, because --format is limited to these same three names.
    r.format = formats.at(o.format);
    if (o.switch_log) {
        r.switch_log = *o.switch_log;
    } else {
        r.schedule = {*o.filtered_every, *o.filtered_for, o.filtered_offset.value_or(0.0)};
    }
    r.settle = o.settle;
    r.bins.size = o.bin_time;
    r.bins.statistic = o.bin_stat == "median" ? bin_statistic::median : bin_statistic::mean;
    // As loading a CTD does, the CTD becomes the source unless the options say otherwise.
    correction_choices loaded;
    if (!o.ctd.empty()) {
        loaded.temp_source = temperature_source::ctd;
        loaded.saln_source = salinity_source::ctd;
    }
    // choices_of lays the explicit options over these defaults, so --temperature 20 still wins
    // over a given CTD.
    r.corrections = choices_of(loaded, o);
    r.ctd_files = o.ctd;
    r.ctd_offset = o.ctd_offset;
    r.filtered_output = o.filtered_output.value_or("");
    r.metadata_file = o.metadata.value_or("");
    if (o.start_time)
        r.start_time = *utc::parse(*o.start_time);
    return r;
}

} // namespace

void run_flowthrough(const flowthrough_options& o)
{
    flowthrough::request r = request_of(o);
    // Data files and CTD files are both inputs that no output may replace.
    const std::vector<const std::vector<std::string>*> input_lists = {&o.inputs, &o.ctd};
    // The product and, when given, the filtered output are each checked; a null entry stands for
    // the absent filtered output and is skipped.
    for (const std::string* output : {&o.output, o.filtered_output ? &*o.filtered_output : nullptr}) {
        if (output == nullptr)
            continue;
        for (const auto* list : input_lists)
            for (const std::string& input : *list)
                refuse_overwriting_inputs(*output, {&input});
        refuse_overwriting_inputs(
            *output, {o.switch_log ? &*o.switch_log : nullptr, o.metadata ? &*o.metadata : nullptr});
    }
    // The two outputs must also differ from each other, or the second write would replace the
    // first.
    if (o.filtered_output)
        refuse_overwriting_inputs(o.output, {&*o.filtered_output});
    // Existence is checked only after all overwrite checks have passed.
    for (const auto* list : input_lists)
        for (const std::string& input : *list)
            require_input_file(input);
    if (o.switch_log)
        require_input_file(*o.switch_log);
    if (o.metadata) {
        require_input_file(*o.metadata);
        // Reading the metadata here makes a mistake in it fail before any data are loaded.
        read_metadata_file(*o.metadata);
    }
    // Every CTD file is checked against the columns, as the window's column dialog checks one.
    for (const std::string& ctd : o.ctd)
        r.ctd_columns = about_file(ctd, [&] { return checked_ctd_columns(ctd, o.ctd_columns); });

    postprocess_session session;
#ifdef VANTREL_HAVE_NETCDF
    // The session gets a NetCDF writer only in builds that have NetCDF.
    session.write_netcdf = write_netcdf_file;
#endif
    // The session carries out the whole request; its report goes to standard output line by line.
    const flowthrough::result made = session.flowthrough(r);
    for (const std::string& line : flowthrough::report_lines(made))
        std::cout << line << '\n';
}

} // namespace vantrel::cli
