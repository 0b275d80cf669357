// Long Ixo recordings (86 wavelengths at 4 Hz) driven through the
// acquisition controller with a fake port and clock, the data files and raw
// captures written as in a real run, hourly files. Reports the mean and
// worst tick (in processor time) over the first and the last hour, the most
// records held in memory, the records counted in the files against the
// records sent, and the process's peak memory. Run one at a time for its
// peak memory: `bench_acquisition --benchmark_filter=Month`.
//
// Benchmarks (the argument is days of recording):
//   BM_Month/30          the command-line logger: rotation, every record let go once in its file
//   BM_WindowDataSet/2   the window with hourly files: the last 24 hours kept for the plots
//   BM_EightHours        one file, every record kept (the window without rotation)
//
// BENCH_DIR names the folder the files go to (a temporary one when unset).

#include "recording_run.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace vantrel;
using namespace vantrel::bench;

constexpr std::size_t records_a_day = 4 * 86400;

std::filesystem::path bench_folder()
{
    const char* chosen = std::getenv("BENCH_DIR");
    return chosen != nullptr ? std::filesystem::path(chosen)
                             : std::filesystem::temp_directory_path() / "vantrel_bench_acquisition";
}

void report(benchmark::State& state, const recording_figures& f)
{
    state.counters["records_sent"] = static_cast<double>(f.records_sent);
    state.counters["records_in_files"] = static_cast<double>(f.records_in_files);
    state.counters["data_files"] = static_cast<double>(f.data_files);
    state.counters["most_records_held"] = static_cast<double>(f.most_records_held);
    state.counters["tick_mean_first_hour_us"] = f.mean_tick_first_hour_us;
    state.counters["tick_worst_first_hour_us"] = f.worst_tick_first_hour_us;
    state.counters["tick_mean_last_hour_us"] = f.mean_tick_last_hour_us;
    state.counters["tick_worst_last_hour_us"] = f.worst_tick_last_hour_us;
    state.counters["questions"] = f.questions;
    state.counters["peak_memory_MB"] = peak_memory_mb();
    if (f.records_in_files != f.records_sent)
        state.SkipWithError("the files do not hold every record sent");
}

void run(benchmark::State& state, recording_options o)
{
    for (auto _ : state)
        report(state, recording_run(o).run());
}

// The benchmark's argument in days of recording, the last `keep_seconds` of records kept in memory.
void run_days(benchmark::State& state, double keep_seconds)
{
    recording_options o;
    o.records = static_cast<std::size_t>(state.range(0)) * records_a_day;
    o.keep_seconds = keep_seconds;
    o.folder = bench_folder();
    run(state, o);
}

void BM_Month(benchmark::State& state)
{
    run_days(state, 0.0);
}
BENCHMARK(BM_Month)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WindowDataSet(benchmark::State& state)
{
    run_days(state, 86400.0);
}
BENCHMARK(BM_WindowDataSet)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_EightHours(benchmark::State& state)
{
    recording_options o;
    o.records = 8 * 3600 * 4;
    o.rotate_seconds = 0.0;
    o.keep_seconds.reset();
    o.raw_capture = false;
    o.folder = bench_folder();
    run(state, o);
}
BENCHMARK(BM_EightHours)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
