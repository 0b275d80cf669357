/*
 * Runs the simulate command, which drives a meter_simulator built from a device file. Its records
 * go to exactly one place: a capture file, a folder of hourly data files, or, except on Windows, a
 * pseudo-terminal paced in real time. run_simulate checks the option combination and the serial
 * number and builds the simulator settings, with an optional flow-through plan. It writes the
 * valve log if asked, then dispatches. For streaming, stop_signals makes SIGINT and SIGTERM set
 * stop_requested and pseudo_terminal holds the raw-mode pair; the waiting and writing loops poll
 * that flag.
 */
#include "cli/simulate_command.hpp"

#include "acquisition/simulated_recording.hpp"
#include "cli/file_checks.hpp"
#include "cli/process_command.hpp"
#include "common/error.hpp"
#include "common/file_output.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "flowthrough/water_switches.hpp"
#include "instrument/devfile.hpp"
#include "instrument/meter_simulator.hpp"

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace vantrel::cli {

namespace {

// The file is committed only after every record and the closing bytes are written; an exception
// before that skips the commit.
void write_capture(meter_simulator& sim, std::size_t count, const std::string& path)
{
    file_output::whole_file file(path, "Unable to open file for saving.");
    std::ofstream& out = file.stream();
    std::size_t corrupted = 0;
    const auto put = [&](const std::vector<std::uint8_t>& bytes) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    for (std::size_t k = 0; k < count; ++k) {
        const simulated_record r = sim.next_record();
        corrupted += r.corrupted ? 1 : 0;
        put(r.bytes);
    }
    // Without what follows the last record, a reader would leave it unconverted.
    if (count > 0)
        put(sim.closing_bytes());
    file.commit();
    // Any model other than ixo is called eqa in this message.
    std::cout << "Wrote " << count << (sim.model() == devfile::meter_model::ixo ? " ixo" : " eqa")
              << " records (" << corrupted << " corrupted) to " << path << '\n';
}

#ifndef _WIN32

// Set only by the signal handler and cleared by stop_signals. volatile sig_atomic_t makes the
// handler's write and the loops' reads well defined.
volatile std::sig_atomic_t stop_requested = 0;

extern "C" void request_stop(int /*signal*/)
{
    stop_requested = 1;
}

// SIGINT and SIGTERM end the stream; no SA_RESTART, so that a write blocked
// on a full pseudo-terminal returns.
class stop_signals {
public:
    stop_signals()
    {
        // Cleared first so that a stop left from an earlier stream does not end this one at once.
        stop_requested = 0;
        struct sigaction action {};
        // sa_flags stays zero from value-initialisation, so SA_RESTART is not set. The empty mask
        // blocks no other signal while the handler runs.
        action.sa_handler = request_stop;
        sigemptyset(&action.sa_mask);
        // The previous handlers are saved here and put back by the destructor, so the signals
        // behave as before once streaming ends.
        sigaction(SIGINT, &action, &old_int_);
        sigaction(SIGTERM, &action, &old_term_);
    }
    ~stop_signals()
    {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
    }
    stop_signals(const stop_signals&) = delete;
    stop_signals& operator=(const stop_signals&) = delete;

private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

std::string system_message(const std::string& what)
{
    // Reads errno at once, so it must be called straight after the failing call, before anything
    // else can change errno.
    return what + ": " + std::strerror(errno);
}

// A pseudo-terminal whose slave side stands in for the meter's serial port.
// The simulator keeps the slave open itself: the line stays raw and the pair
// stays up whether or not a reader has it open.
class pseudo_terminal {
public:
    pseudo_terminal()
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling terminal.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0)
            throw error(system_message("Could not open a pseudo-terminal"));
        // grantpt and unlockpt must both succeed before the slave side can be opened.
        if (grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw error(system_message("Could not unlock the pseudo-terminal"));
        const char* name = ptsname(master_);
        if (name == nullptr)
            throw error(system_message("Could not name the pseudo-terminal"));
        slave_path_ = name;
        slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
        if (slave_ < 0)
            throw error(system_message("Could not open " + slave_path_));
        // Binary records: no echo, no line editing, no byte translated or
        // taken as flow control.
        termios line{};
        if (tcgetattr(slave_, &line) != 0)
            throw error(system_message("Could not read the settings of " + slave_path_));
        cfmakeraw(&line);
        if (tcsetattr(slave_, TCSANOW, &line) != 0)
            throw error(system_message("Could not set " + slave_path_ + " to raw mode"));
    }
    ~pseudo_terminal()
    {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    const std::string& slave_path() const { return slave_path_; }

    // False when a stop was requested before everything was written.
    bool write_all(const std::vector<std::uint8_t>& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A write may take only part of the buffer when the pseudo-terminal is full; done
            // grows by what went through until all bytes are written.
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n >= 0) {
                done += static_cast<std::size_t>(n);
            } else if (errno == EINTR) {
                if (stop_requested)
                    return false;
            } else {
                throw error(system_message("Could not write to " + slave_path_));
            }
        }
        return true;
    }

    // Bytes written but not yet read on the slave side.
    std::size_t unread() const
    {
        // FIONREAD on the slave counts the bytes still queued for the reader. A failing ioctl
        // counts as nothing unread, which lets the draining loop finish.
        int n = 0;
        if (::ioctl(slave_, FIONREAD, &n) != 0)
            return 0;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_path_;
};

// Sleeps until the deadline in short steps, so that a stop is seen at once.
bool wait_until(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono_literals;
    // With steps of at most 20 ms, a stop is noticed within about 20 ms. True means the deadline
    // came, false that a stop did.
    while (!stop_requested) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now, 20ms));
    }
    return false;
}

void stream_to_pty(meter_simulator& sim, std::size_t count)
{
    using clock = std::chrono::steady_clock;
    stop_signals signals;
    pseudo_terminal pty;
    // std::endl flushes, so the path is on standard output before the first record is written.
    std::cout << pty.slave_path() << std::endl;

    const auto start = clock::now();
    // Each record is due at start plus k intervals, so time spent writing does not add up. At 0.25
    // s per record, record 4 is due 1 s after start whatever the earlier writes took.
    const std::chrono::duration<double> interval(sim.record_interval());
    for (std::size_t k = 0; k < count; ++k) {
        if (!wait_until(start +
                        std::chrono::duration_cast<clock::duration>(interval * static_cast<double>(k))))
            return;
        if (!pty.write_all(sim.next_record().bytes))
            return;
    }
    // Zero records sends no closing bytes, and a stop during them ends without draining.
    if (count == 0 || !pty.write_all(sim.closing_bytes()))
        return;
    // Closing the pair now would drop what the reader has not taken yet;
    // give it a while to do so. Written bytes take a moment to show as
    // unread, so the line must stay empty for a while before it counts as read.
    const auto give_up = clock::now() + std::chrono::seconds(10);
    auto empty_since = clock::now();
    // Ends once the slave has shown no unread bytes for 250 ms, after 10 s in any case, or on a
    // stop; every reading above 0 restarts the 250 ms.
    while (clock::now() < give_up) {
        if (pty.unread() > 0)
            empty_since = clock::now();
        else if (clock::now() - empty_since >= std::chrono::milliseconds(250))
            return;
        if (!wait_until(clock::now() + std::chrono::milliseconds(20)))
            return;
    }
}

#endif

// Refuses negative numbers and trailing text: '7' passes, while '-3' and '7x' fail.
std::string check_whole(const std::string& value)
{
    std::string_view rest = value;
    const auto n = text::scan_decimal(rest);
    if (!n || !rest.empty() || *n < 0)
        return "expected a whole number, 0 or more, got " + value;
    return {};
}

// The range is open at 0 and closed at 1000, so 0 fails and 1000 passes. The negated test also
// refuses NaN, since every comparison with NaN is false.
std::string check_rate(const std::string& value)
{
    std::string_view rest = value;
    const auto rate = text::scan_double(rest);
    if (!rate || !rest.empty())
        return "not a number: " + value;
    if (!(*rate > 0.0 && *rate <= 1000.0))
        return "the rate must lie above 0 and at most 1000 per second, got " + value;
    return {};
}

} // namespace

void add_simulate_command(CLI::App& app, simulate_options& o)
{
    CLI::App* cmd = app.add_subcommand(
        "simulate",
        "Make the byte stream of the meter of a device file, as a capture or over a pseudo-terminal");
    cmd->add_option("--device", o.device, "Device file of the meter to simulate")->required();
    // Checked as text first: an unsigned option would take -3 as a huge count.
    cmd->add_option("--records", o.records, "Meter records to send (an eqa record carries ten spectra)")
        ->check(CLI::Validator(check_whole, "N"))
        ->capture_default_str();
    // finite_number runs first, so inf or nan gets its own message before the range check.
    cmd->add_option("--rate", o.rate, "Spectra per second (default: ixo 4, eqa 6)")
        ->check(finite_number())
        ->check(CLI::Validator(check_rate, "RATE"));
    cmd->add_option("--seed", o.seed, "Seed of the simulated spectra")
        ->check(CLI::Validator(check_whole, "S"))
        ->capture_default_str();
    // Only the form is checked here; whether the serial fits the meter is checked once the device
    // file is loaded.
    cmd->add_option("--serial", o.serial, "Serial number to send (default: the device file's)")
        ->check(CLI::Validator(check_whole, "N"));
    cmd->add_option("--corrupt", o.corrupt, "Share of records (0 to 1) sent with a failing checksum")
        ->check(finite_number())
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    add_start_time_option(*cmd, o.start_time);
    CLI::Option* flow = cmd->add_flag(
        "--flow-through", o.flow_through,
        "Play a flow-through system: the water switches between filtered and total on a schedule of clock "
        "time from --start-time, and the calibration drifts");
    // Every flow-through number needs --flow-through, must be finite and shows its default in the
    // help.
    const auto flow_number = [&](const char* name, double& into, const char* help) {
        return cmd->add_option(name, into, help)->check(finite_number())->capture_default_str()->needs(flow);
    };
    flow_number("--filtered-every", o.filtered_every, "Seconds of UTC from one filtered period to the next")
        ->check(CLI::PositiveNumber);
    flow_number("--filtered-for", o.filtered_for, "Seconds of filtered water at the start of every period")
        ->check(CLI::PositiveNumber);
    flow_number("--filtered-offset", o.filtered_offset,
                "Seconds from the start of a period to its filtered water");
    flow_number("--drift", o.drift, "Drift of the calibration: 1/m per day at 550 nm, added to a and c");
    cmd->add_option("--switch-log", o.switch_log, "Also write the valve's log: lines UNIX_SECONDS,STATE")
        ->needs(flow);
    // require_option(1) makes CLI11 demand exactly one of the three, and run_simulate checks the
    // same count again.
    CLI::App* out = cmd->add_option_group("output", "Exactly one of -o, --pty and --hourly");
    out->add_option("-o,--output", o.output, "Capture file to write");
    out->add_option(
        "--hourly", o.hourly,
        "Folder of data files with clock time, one per hour of UTC, decoded by the meter's reader");
    out->add_flag(
        "--pty", o.pty,
        "Stream in real time over a pseudo-terminal whose path is the first line printed; ends after "
        "the records are sent and read (or 10 s), or on SIGINT or SIGTERM");
    out->require_option(1);
}

namespace {

// The valve's log of a simulated flow-through: the state at the first record, then every switch.
void write_switch_log(const std::string& path, const flow_through_plan& plan, double seconds)
{
    // The schedule tells, for any UTC second, which water is seen and since when.
    const auto switches = flowthrough::water_switches::schedule(plan.every, plan.filtered_for, plan.offset);
    std::string log = "unix_seconds,state\n";
    const auto line = [&log](double t, flowthrough::water w) {
        log += text::general(t, 15) + (w == flowthrough::water::filtered ? ",filtered\n" : ",total\n");
    };
    auto state = switches.at(plan.start_utc);
    line(plan.start_utc, state.seen);
    for (;;) {
        // The next switch: the end of this stretch.
        const double next = state.seen == flowthrough::water::filtered
                                ? state.since + plan.filtered_for
                                : state.since + plan.every - plan.filtered_for;
        // Example: with every 3600 and filtered_for 600, a filtered stretch since t ends at t+600,
        // and the total stretch that follows ends at t+3600. Switches later than start_utc plus
        // seconds are left out, so the log covers only the time the records span.
        if (next > plan.start_utc + seconds)
            break;
        state = switches.at(next);
        line(next, state.seen);
    }
    // The whole log is built in memory and written in one call.
    file_output::write_file(path, log);
}

} // namespace

void run_simulate(const simulate_options& o)
{
    if (static_cast<int>(o.pty) + static_cast<int>(!o.output.empty()) + static_cast<int>(!o.hourly.empty()) !=
        1)
        throw usage_error("give exactly one of -o CAPTURE, --pty and --hourly FOLDER");
    if (o.corrupt > 0.0 && !o.hourly.empty())
        throw usage_error("--corrupt is for captures: the hourly files hold what the reader decodes");

    // --switch-log is compared with both the device file and -o, so the log cannot replace either
    // of them.
    if (!o.output.empty())
        refuse_overwriting_inputs(o.output, {&o.device});
    if (o.switch_log)
        refuse_overwriting_inputs(*o.switch_log, {&o.device, &o.output});
    devfile device;
    about_file(o.device, [&] { device.load(o.device); });
    // The serial is judged against the model, which only the loaded device file tells.
    if (o.serial && !meter_simulator::serial_fits(device.model, *o.serial))
        throw usage_error(
            "--serial " + std::to_string(*o.serial) + " does not fit a record of this meter (" +
            (device.model == devfile::meter_model::ixo ? "ixo: at most 16777215" : "eqa: at most 999999") +
            ")");

    simulator_settings settings;
    settings.rate = o.rate;
    settings.seed = o.seed;
    settings.serial_number = o.serial;
    settings.corrupt_fraction = o.corrupt;
    // Without a start time the simulated clock starts on 1 June 2026.
    const double start = o.start_time ? *utc::parse(*o.start_time) : utc::from_civil(2026, 6, 1, 0, 0, 0.0);
    if (o.flow_through)
        settings.flow_through =
            flow_through_plan{start, o.filtered_every, o.filtered_for, o.filtered_offset, o.drift};
    meter_simulator sim(device, settings);
    if (o.switch_log) {
        // --switch-log needs --flow-through, so settings.flow_through holds a plan here. The log
        // spans the records' time: 1000 records at 0.25 s give 250 s.
        const double seconds = static_cast<double>(o.records) * sim.record_interval();
        about_output(*o.switch_log,
                     [&] { write_switch_log(*o.switch_log, *settings.flow_through, seconds); });
    }

    if (!o.hourly.empty()) {
        // write_hourly_files returns the files written, and only their count is printed.
        const auto files = about_output(
            o.hourly, [&] { return write_hourly_files(sim, o.device, start, o.records, o.hourly); });
        std::cout << "Wrote " << o.records << " records in " << files.size() << " hourly files to "
                  << o.hourly << '\n';
        return;
    }
    // Exactly one of -o and --pty remains at this point, so no --pty means a capture.
    if (!o.pty) {
        about_output(o.output, [&] { write_capture(sim, o.records, o.output); });
        return;
    }
#ifdef _WIN32
    // This is reached only after the device file is loaded and any valve log is written.
    throw error(
        "--pty needs a pseudo-terminal, which Windows does not have; write a capture with -o instead.");
#else
    // Returns once the records are sent and read, after the 10 s wait, or on a stop; no summary is
    // printed.
    stream_to_pty(sim, o.records);
#endif
}

} // namespace vantrel::cli
