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
}

void run_replay(const replay_options& o)
{
    refuse_overwriting_inputs(o.output, {&o.capture, &o.device});
    require_input_file(o.device);
    IXO_Data ds;
    ds.set_log(trace_log());
    std::unique_ptr<parent_reader> reader;
    about_file(o.capture, [&] { replay_capture(ds, reader, o.capture, o.device, trace_log()); });
    if (o.start_time)
        ds.set_start_time(*utc::parse(*o.start_time));
    about_output(o.output, [&] { ds.save_uncorrected(o.output); });
    // Every record the capture held is either here or counted as lost.
    std::cout << "records: " << ds.records.size() << '\n';
    std::cout << "lost: " << reader->lost_records << '\n';
}

} // namespace vantrel::cli
