#pragma once

// A long recording of the simulated Ixo meter (86 wavelengths, 4 records a
// second) through the acquisition controller, with a fake port and a fake
// clock that advances 0.1 s a tick, so that a month runs in minutes. The
// files are written as in a real run; files that are complete (all but the
// newest of each kind) are counted and removed as the run goes, so that a
// month needs no more disk than an hour.

#include "acquisition/acquisition_control.hpp"
#include "common/utc_time.hpp"
#include "instrument/meter_simulator.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#ifndef VANTREL_EXAMPLES
#error "VANTREL_EXAMPLES must name the examples folder"
#endif

namespace vantrel::bench {

struct fake_line {
    std::deque<std::uint8_t> pending;
};

class fake_serial : public Serial {
public:
    explicit fake_serial(fake_line& l) : line(l) {}
    void open(std::int32_t) override {}
    void open_named(const std::string&) override {}
    void close() override {}
    std::size_t read(std::uint8_t* out, std::size_t count) override
    {
        const std::size_t n = std::min(count, line.pending.size());
        std::copy_n(line.pending.begin(), n, out);
        line.pending.erase(line.pending.begin(), line.pending.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

private:
    fake_line& line;
};

// A user who accepts the continuous file and is never asked anything else.
class silent_ui : public acquisition_questions, public acquisition_observer {
public:
    explicit silent_ui(std::string file) : output(std::move(file)) {}
    acquisition_panel panel() override
    {
        acquisition_panel p;
        p.device_path = std::string(VANTREL_EXAMPLES) + "/ixo_86.dev";
        return p;
    }
    bool ask(acquisition_event, const std::string&, const std::string&, bool) override
    {
        ++questions;
        return true;
    }
    std::optional<std::string> choose_save_file(const std::string&) override { return output; }
    fac_cal_answer ask_factory_cal_temp(double&) override { return fac_cal_answer::closed; }
    bool ask_continue_saving() override { return false; }

    int questions = 0;

private:
    std::string output;
};

// The tick's own processor time: what other programs on the machine do, and
// the disk's write-back pauses, are not the tick's cost.
inline double thread_cpu_us()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

inline double peak_memory_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The records of a data file: the lines after its column header.
inline std::size_t records_in(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::size_t count = 0;
    bool past_header = false;
    while (std::getline(in, line)) {
        if (past_header)
            count += line.empty() ? 0 : 1;
        else
            past_header = line.rfind("Time(ms)", 0) == 0;
    }
    return count;
}

struct recording_options {
    std::size_t records = 0;
    double rotate_seconds = 3600.0;
    std::optional<double> keep_seconds = 0.0;
    bool raw_capture = true;
    std::filesystem::path folder;
    // Called after every tick (the window's plots, say).
    std::function<void(acquisition_control&, std::size_t tick)> after_tick;
};

struct recording_figures {
    std::size_t records_sent = 0;
    std::size_t records_in_files = 0;
    std::size_t data_files = 0;
    std::size_t most_records_held = 0;
    double worst_tick_first_hour_us = 0.0;
    double worst_tick_last_hour_us = 0.0;
    double mean_tick_first_hour_us = 0.0;
    double mean_tick_last_hour_us = 0.0;
    int questions = 0;
};

class recording_run {
public:
    explicit recording_run(recording_options options) : o(std::move(options)) {}

    recording_figures run()
    {
        std::filesystem::remove_all(o.folder);
        std::filesystem::create_directories(o.folder);
        devfile device;
        device.load(std::string(VANTREL_EXAMPLES) + "/ixo_86.dev");
        meter_simulator meter(device);
        fake_line line;
        silent_ui ui((o.folder / "month.dat").string());
        reg settings(std::make_unique<memory_settings>());
        // A cruise that starts at 23:30 UTC: the first file holds half an hour.
        const double start = utc::from_civil(2026, 12, 1, 23, 30, 0.0);
        double utc_now = start;
        acquisition_control ctl(
            ui, ui, settings, [&] { return std::make_unique<fake_serial>(line); },
            [&] { return static_cast<std::time_t>(utc_now); });
        ctl.wall_clock = [&] { return utc_now; };
        ctl.rotate_seconds = o.rotate_seconds;
        ctl.keep_seconds = o.keep_seconds;
        if (o.raw_capture)
            ctl.raw_capture_path = (o.folder / "month.bin").string();
        ctl.start();

        // 4 records a second, 10 ticks a second: record k is due at tick 2.5 k.
        constexpr std::size_t ticks_an_hour = 36000;
        const std::size_t ticks = o.records * 10 / 4 + 20;
        std::vector<double> first_hour;
        std::vector<double> last_hour;
        first_hour.reserve(ticks_an_hour);
        last_hour.reserve(ticks_an_hour);
        for (std::size_t t = 0; t < ticks; ++t) {
            while (f.records_sent < o.records && f.records_sent * 10 / 4 <= t) {
                const auto r = meter.next_record();
                line.pending.insert(line.pending.end(), r.bytes.begin(), r.bytes.end());
                ++f.records_sent;
            }
            if (f.records_sent == o.records && t + 1 == ticks) {
                // The readers decode a record once the next one begins.
                const auto tail = meter.closing_bytes();
                line.pending.insert(line.pending.end(), tail.begin(), tail.end());
            }
            utc_now = start + 0.1 * static_cast<double>(t) + 0.05;
            const double begun = thread_cpu_us();
            ctl.tick();
            const double us = thread_cpu_us() - begun;
            if (ctl.AcqState == acquisition_state::Acquiring && first_hour.size() < ticks_an_hour)
                first_hour.push_back(us);
            if (t + ticks_an_hour >= ticks)
                last_hour.push_back(us);
            f.most_records_held = std::max(f.most_records_held, ctl.DataSet->records.size());
            if (o.after_tick)
                o.after_tick(ctl, t);
            if (t % ticks_an_hour == 0)
                count_finished_files(false);
        }
        ctl.stop();
        count_finished_files(true);

        const auto mean = [](const std::vector<double>& us) {
            return us.empty() ? 0.0
                              : std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size());
        };
        const auto worst = [](const std::vector<double>& us) {
            return us.empty() ? 0.0 : *std::max_element(us.begin(), us.end());
        };
        f.worst_tick_first_hour_us = worst(first_hour);
        f.worst_tick_last_hour_us = worst(last_hour);
        f.mean_tick_first_hour_us = mean(first_hour);
        f.mean_tick_last_hour_us = mean(last_hour);
        f.questions = ui.questions;
        std::filesystem::remove_all(o.folder);
        return f;
    }

private:
    // Counts the records of every finished data file and removes it with its
    // raw capture; with `all`, the newest too (the recording has stopped).
    void count_finished_files(bool all)
    {
        std::vector<std::filesystem::path> data;
        std::vector<std::filesystem::path> raw;
        for (const auto& entry : std::filesystem::directory_iterator(o.folder))
            (entry.path().extension() == ".dat" ? data : raw).push_back(entry.path());
        // The names carry their UTC start: in name order, the newest last.
        std::sort(data.begin(), data.end());
        std::sort(raw.begin(), raw.end());
        const auto finished = [all](const std::vector<std::filesystem::path>& files) {
            return all || files.empty() ? files.size() : files.size() - 1;
        };
        for (std::size_t i = 0; i < finished(data); ++i) {
            f.records_in_files += records_in(data[i]);
            ++f.data_files;
            std::filesystem::remove(data[i]);
        }
        for (std::size_t i = 0; i < finished(raw); ++i)
            std::filesystem::remove(raw[i]);
    }

    recording_options o;
    recording_figures f;
};

} // namespace vantrel::bench
