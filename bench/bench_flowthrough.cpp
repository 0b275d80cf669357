// A week of a flow-through system, simulated: the Ixo meter of
// examples/ixo_86.dev at 4 Hz (2,419,200 records of 86 wavelengths) in 168
// hourly data files with clock time, filtered ten minutes every hour and a
// drift. The files are made once into VANTREL_BENCH_DIR (default
// /tmp/vantrel-bench-week), kept for later runs.
//
// BM_LoadWeek reads every file with the loader alone; BM_FlowThroughWeek makes
// the ap/cp product of the week (60 s bins, CSV). Their ratio is the cost of
// the flow-through beyond reading. Counters:
//   records_per_s   records processed per second
//   peak_rss_MiB    getrusage ru_maxrss of the process after the run

#include "acquisition/simulated_recording.hpp"
#include "common/utc_time.hpp"
#include "dataset/ixo_data.hpp"
#include "flowthrough/flowthrough.hpp"
#include "instrument/meter_simulator.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t week_records = 7 * 24 * 3600 * 4;

double peak_rss_mib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

const std::vector<std::string>& week_files()
{
    static const std::vector<std::string> files = [] {
        const char* env = std::getenv("VANTREL_BENCH_DIR");
        const std::string dir = env != nullptr ? env : "/tmp/vantrel-bench-week";
        std::vector<std::string> found;
        if (std::filesystem::is_directory(dir))
            for (const auto& entry : std::filesystem::directory_iterator(dir))
                if (entry.path().extension() == ".dat")
                    found.push_back(entry.path().string());
        if (found.size() != 168) {
            std::filesystem::remove_all(dir);
            const std::string device = VANTREL_EXAMPLES "/ixo_86.dev";
            vantrel::devfile d;
            d.load(device);
            vantrel::simulator_settings settings;
            const double start = vantrel::utc::from_civil(2026, 6, 1, 0, 0, 0.0);
            settings.flow_through = vantrel::flow_through_plan{start, 3600.0, 600.0, 0.0, 0.02};
            vantrel::meter_simulator sim(d, settings);
            found = vantrel::write_hourly_files(sim, device, start, week_records, dir);
        }
        std::sort(found.begin(), found.end());
        return found;
    }();
    return files;
}

void BM_LoadWeek(benchmark::State& state)
{
    const auto& files = week_files();
    std::size_t records = 0;
    for (auto _ : state) {
        records = 0;
        for (const std::string& f : files) {
            vantrel::IXO_Data ds;
            ds.load_file(f, false);
            records += ds.records.size();
        }
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_FlowThroughWeek(benchmark::State& state)
{
    vantrel::flowthrough::request r;
    r.inputs = week_files();
    r.output = "/tmp/vantrel-bench-week-ap.csv";
    std::size_t records = 0;
    for (auto _ : state) {
        const vantrel::flowthrough::result made = vantrel::flowthrough::process(r);
        vantrel::flowthrough::write(r, made, {}, 0.0);
        records = made.counts.records;
    }
    state.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

} // namespace

BENCHMARK(BM_FlowThroughWeek)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadWeek)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
