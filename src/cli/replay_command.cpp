/*
 * Converts a raw capture into a meter-format data file. run_replay checks that the output is
 * neither input and that the device and capture files exist, then hands the work to replay_to_file
 * and prints the record and lost counts. An error names the output when writing failed and the
 * capture otherwise.
 */
#include "cli/replay_command.hpp"

#include "acquisition/capture_replay.hpp"
#include "cli/file_checks.hpp"
#include "cli/process_command.hpp"
#include "cli/trace_sink.hpp"
#include "common/utc_time.hpp"

#include <iostream>

namespace vantrel::cli {

void add_replay_command(CLI::App& app, replay_options& o)
{
    CLI::App* cmd =
        app.add_subcommand("replay", "Convert a raw capture of the meter's stream into a data file");
    cmd->add_option("CAPTURE", o.capture, "Raw capture file (.bin)")->required();
    cmd->add_option("--device", o.device, "Device file of the meter that made the capture")->required();
    cmd->add_option("-o,--output", o.output, "Meter-format data file to write")->required();
    add_start_time_option(*cmd, o.start_time);
    add_threads_option(*cmd, o.threads);
}

void run_replay(const replay_options& o)
{
    refuse_overwriting_inputs(o.output, {&o.capture, &o.device});
    require_input_file(o.device);
    require_input_file(o.capture);
    std::optional<double> start;
    if (o.start_time)
        start = utc::parse(*o.start_time);
    replay_counts counts;
    // replay_output_failure is caught before error, so a writing failure is reported against the
    // output path. The capture's path goes only on other errors.
    try {
        counts = replay_to_file(o.capture, o.device, o.output, start, o.threads, trace_log);
    } catch (const replay_output_failure& e) {
        throw error(o.output + ": " + e.what());
    } catch (const error& e) {
        throw error(o.capture + ": " + e.what());
    }
    // Every record the capture held is either here or counted as lost.
    std::cout << "records: " << counts.records << '\n';
    std::cout << "lost: " << counts.lost << '\n';
}

} // namespace vantrel::cli
