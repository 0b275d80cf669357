#include "cli/acquire_command.hpp"

#include "acquisition/acquisition_control.hpp"
#include "backends/qt_serial.hpp"
#include "cli/file_checks.hpp"
#include "cli/process_command.hpp"
#include "cli/trace_sink.hpp"
#include "common/error.hpp"
#include "common/text_numbers.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace vantrel::cli {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int)
{
    stop_signal = 1;
}

// The meter's live state as the readers report it, for the status line.
class status_helper : public ACR_Helper {
public:
    explicit status_helper(std::shared_ptr<std::string> internal) : internal_temp(std::move(internal)) {}
    void show_internal_temp(const std::string& text) override { *internal_temp = text; }

private:
    std::shared_ptr<std::string> internal_temp;
};

void print(const std::string& message)
{
    std::cerr << message;
    if (message.empty() || message.back() != '\n')
        std::cerr << '\n';
    std::cerr.flush();
}

// The user of a terminal: the answers come from the options. Nobody can
// answer a question here, so what the window would ask becomes a statement
// of what the command does instead; every message means the run failed.
class terminal_ui : public acquisition_questions, public acquisition_observer {
public:
    explicit terminal_ui(const acquire_options& options) : o(options)
    {
        // A port given as a whole number is COM n; anything else is a name or path.
        std::string_view rest = o.port;
        const auto number = text::scan_integer(rest);
        if (number && rest.empty() && *number >= 0 && *number <= 32767)
            port_number = static_cast<std::int32_t>(*number);
        else
            port_name = o.port;
    }

    acquisition_panel panel() override
    {
        acquisition_panel p;
        p.device_path = o.device;
        p.port_number = port_number;
        p.port_name = port_name;
        return p;
    }

    bool ask(acquisition_event about, const std::string& text, const std::string& caption,
             bool ok_cancel) override
    {
        const bool wait_on = ok_cancel && o.keep_waiting;
        const char* const then = wait_on ? "waiting on (--keep-waiting)." : "stopping.";
        switch (about) {
        case acquisition_event::no_data:
            print(std::string("No data from the meter for 20 s: ") + then);
            break;
        case acquisition_event::unparsable:
            print(std::string(
                      "Bytes from the port but no readable record for 30 s (a wrong baud rate, a meter of "
                      "the other model, or a meter sending bad data): ") +
                  then);
            break;
        case acquisition_event::disconnected:
            print("No data from the meter for 10 s: it may have been disconnected; stopping.");
            break;
        default:
            print(caption.empty() ? text : caption + ": " + text);
            break;
        }
        if (wait_on)
            return true;
        failed = true;
        return false;
    }

    std::optional<std::string> choose_save_file(const std::string& /*preset*/) override
    {
        recording = true;
        return o.output;
    }

    fac_cal_answer ask_factory_cal_temp(double& value) override
    {
        if (!o.fac_cal_temp) {
            print(o.device + ": the device file gives no factory calibration temperature; give it with "
                             "--fac-cal-temp.");
            failed = true;
            return fac_cal_answer::cancelled;
        }
        value = *o.fac_cal_temp;
        return fac_cal_answer::accepted;
    }

    bool ask_continue_saving() override { return false; }

    void set_text(acquisition_text which, const std::string& text) override
    {
        if (which == acquisition_text::L_SizeOfFile)
            size_text = text;
    }
    std::unique_ptr<ACR_Helper> make_status_helper() override
    {
        return std::make_unique<status_helper>(internal_temp);
    }

    bool failed = false;
    // The stream matched the device file and the data file was opened.
    bool recording = false;
    std::string size_text;
    std::shared_ptr<std::string> internal_temp = std::make_shared<std::string>();

private:
    const acquire_options& o;
    std::int32_t port_number = 0;
    std::string port_name;
};

void print_status(const acquisition_control& ctl, const terminal_ui& ui)
{
    std::cout << "records: " << ctl.Reader->decoded_count << "  lost: " << ctl.Reader->lost_records
              << "  serial: " << ctl.Reader->serial_number;
    if (!ui.internal_temp->empty())
        std::cout << "  " << *ui.internal_temp;
    if (!ui.size_text.empty())
        std::cout << "  " << ui.size_text;
    std::cout << std::endl;
}

// The files a recording writes, made before the meter is waited for: a name
// that cannot be written is known at once, and an existing recording is
// never overwritten.
void create_output(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        throw error(path + ": exists already; acquire never overwrites a file. Give another name.");
    std::ofstream file(path, std::ios::binary);
    if (!file)
        throw error(path + ": cannot be created: " + std::strerror(errno) + ".");
}

// A file can be made in the folder of `path` (the folder exists and takes files).
void check_writable_folder(const std::string& path)
{
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    const std::filesystem::path probe = folder / (".vantrel-probe-" + std::to_string(std::rand()));
    std::ofstream file(probe, std::ios::binary);
    if (!file)
        throw error(path + ": cannot be created: " + std::strerror(errno) + ".");
    file.close();
    std::error_code ec;
    std::filesystem::remove(probe, ec);
}

void remove_if_empty(const std::string& path)
{
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) == 0)
        std::filesystem::remove(path, ec);
}

} // namespace

void add_acquire_command(CLI::App& app, acquire_options& o)
{
    CLI::App* cmd = app.add_subcommand("acquire", "Record a meter on a serial port into a data file");
    cmd->add_option("--device", o.device, "Device file of the meter")->required();
    cmd->add_option("--port", o.port, "Serial port: a number (COM n) or a name or path (/dev/ttyUSB0)")
        ->required();
    cmd->add_option("-o,--output", o.output, "Data file written as the records arrive (a new file)")
        ->required();
    cmd->add_option("--raw", o.raw, "Also write every byte received to this raw capture (a new file)");
    cmd->add_option("--duration", o.duration, "Stop after this many seconds")
        ->check(finite_number())
        ->check(CLI::PositiveNumber);
    cmd->add_flag("--keep-waiting", o.keep_waiting,
                  "Keep waiting when the meter sends nothing or nothing readable");
    cmd->add_option("--rotate", o.rotate,
                    "A new data file (and raw capture) every SECONDS of UTC, starting at its multiples: -o "
                    "cast.dat --rotate 3600 writes cast_20261212T100000Z.dat, cast_20261212T110000Z.dat, ...")
        ->check(finite_number())
        ->check(CLI::PositiveNumber);
    cmd->add_option("--fac-cal-temp", o.fac_cal_temp,
                    "Factory calibration temperature (C) for a device file that lacks one")
        ->check(finite_number());
}

int run_acquire(const acquire_options& o)
{
    require_input_file(o.device);
    const std::string* raw = o.raw.empty() ? nullptr : &o.raw;
    refuse_overwriting_inputs(o.output, {&o.device, raw});
    if (raw != nullptr)
        refuse_overwriting_inputs(o.raw, {&o.device});
    if (o.rotate) {
        // The files get their names as their hours begin; their folders must take them now.
        check_writable_folder(o.output);
        if (raw != nullptr)
            check_writable_folder(o.raw);
    } else {
        create_output(o.output);
        if (raw != nullptr) {
            try {
                create_output(o.raw);
            } catch (const error&) {
                remove_if_empty(o.output);
                throw;
            }
        }
    }

    // The serial port backend wants an application object, though no event loop runs.
    const qt_serial_runtime port_runtime;
    terminal_ui ui(o);
    reg settings(std::make_unique<memory_settings>());
    acquisition_control ctl(ui, ui, settings, qt_serial_factory());
    ctl.trace = trace_log();
    if (raw != nullptr)
        ctl.raw_capture_path = o.raw;
    ctl.rotate_seconds = o.rotate.value_or(0.0);
    // A record in its file leaves memory, and so do the bytes: a month takes what an hour does.
    ctl.keep_seconds = 0.0;

    stop_signal = 0;
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);

    ctl.start();
    using steady = std::chrono::steady_clock;
    const auto begun = steady::now();
    auto next_tick = begun;
    auto next_status = begun + std::chrono::seconds(1);
    while (ctl.acquiring()) {
        next_tick += std::chrono::milliseconds(100);
        std::this_thread::sleep_until(next_tick);
        ctl.tick();
        const auto t = steady::now();
        if (t >= next_status) {
            print_status(ctl, ui);
            next_status += std::chrono::seconds(1);
        }
        // A file that can no longer be written ends the recording at once:
        // the raw capture keeps what it could, and the exit code tells.
        if (stop_signal != 0 || ui.failed)
            break;
        if (o.duration && std::chrono::duration<double>(t - begun).count() >= *o.duration)
            break;
    }
    const bool started = ctl.DataLoaded;
    // A stop by time or signal closes the file with every record, as Stop does.
    if (ctl.acquiring())
        ctl.stop();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    if (started)
        print_status(ctl, ui);
    if (started && !ui.recording && !ui.failed) {
        // The time ran out (or a signal came) before the stream proved to be this meter's.
        print(o.device + ": no record of the meter matched the device file; nothing was recorded.");
        ui.failed = true;
    }
    if (!o.rotate) {
        if (!ui.recording)
            remove_if_empty(o.output);
        if (raw != nullptr)
            remove_if_empty(o.raw);
    }
    return ui.failed ? 1 : 0;
}

} // namespace vantrel::cli
