// What the second core brings: `process` of a 200,000-record Ixo file (load,
// temperature, salinity and proportional corrections, the processed file
// written), the load alone, and the replay of a 100,000-record Ixo capture,
// each on one thread and on all of the machine's cores, one after the other
// in the same run. When /usr/bin/python3 has pandas, the same processing by
// a pandas script (bench/process_with_pandas.py) is timed beside them.
//
// The inputs are made once in a fresh temporary directory, removed at exit
// (VANTREL_BENCH_KEEP=1 keeps them). After the benchmarks the program prints
// the ratios of the times: the machine is shared and noisy, so a ratio
// measured in one run says more than any time alone.

#include "acquisition/capture_replay.hpp"
#include "bench_support.hpp"
#include "common/parallel.hpp"
#include "dataset/ixo_data.hpp"
#include "instrument/meter_simulator.hpp"
#include "session/postprocess_session.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef VANTREL_EXAMPLES
#error "VANTREL_EXAMPLES must name the examples folder"
#endif
#ifndef VANTREL_BENCH_DIR
#error "VANTREL_BENCH_DIR must name the bench folder"
#endif

namespace {

namespace fs = std::filesystem;
using namespace vantrel;

constexpr std::size_t process_records = 200000;
constexpr std::size_t replay_records = 100000;
constexpr std::size_t channel_count = 86;
constexpr const char* python = "/usr/bin/python3";

struct bench_files {
    fs::path dir;
    fs::path input;
    fs::path output;
    fs::path capture;
    fs::path coefficients;
    std::int64_t input_bytes = 0;
    std::int64_t capture_bytes = 0;
};

bench_files files;
const std::string device = std::string(VANTREL_EXAMPLES) + "/ixo_86.dev";

// Seconds per run of each benchmark, by its name, for the ratios at the end.
std::map<std::string, double> seconds;

// The meter's stream of `count` records, as the simulator sends it.
void write_capture(const fs::path& path, std::size_t count)
{
    devfile d;
    d.load(device);
    meter_simulator sim(d);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) {
        const auto r = sim.next_record();
        out.write(reinterpret_cast<const char*>(r.bytes.data()),
                  static_cast<std::streamsize>(r.bytes.size()));
    }
    const auto tail = sim.closing_bytes();
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The corrections of the processing: constant temperature and salinity, both
// corrections, proportional scattering at 715 nm.
correction_choices processing_choices()
{
    correction_choices c;
    c.temperature = true;
    c.salinity = true;
    c.const_temp = 15.0;
    c.const_saln = 33.5;
    c.scattering = true;
    c.method = scattering_method::proportional;
    c.reference_wavelength = 715.0;
    return c;
}

// What the pandas script needs that the file does not say: the coefficients
// of each channel, the factory calibration temperature and the reference channels.
void write_coefficients(const fs::path& path)
{
    postprocess_session session;
    session.load_data_file(files.input.string());
    session.apply(processing_choices());
    const IXO_Data& ds = session.data();
    std::ofstream out(path);
    out << "tcal\t" << ds.factory_cal_temp << "\nref_a\t" << ds.scat_ref_a_index << "\nref_c\t"
        << ds.scat_ref_c_index << '\n';
    out.precision(17);
    for (std::size_t i = 0; i < ds.a_coefs.size(); ++i)
        out << ds.c_coefs[i].psi_t_c << '\t' << ds.c_coefs[i].psi_s_c << '\t' << ds.a_coefs[i].psi_t_a << '\t'
            << ds.a_coefs[i].psi_s_a << '\n';
}

void prepare_files()
{
    files.dir = vantrel::bench::make_bench_dir();
    files.input = files.dir / "ixo_200000.dat";
    files.output = files.dir / "ixo_200000_processed.dat";
    files.capture = files.dir / "ixo_100000.bin";
    files.coefficients = files.dir / "coefficients.txt";
    bench::write_ixo_text(files.input, process_records, channel_count);
    files.input_bytes = static_cast<std::int64_t>(fs::file_size(files.input));
    write_capture(files.capture, replay_records);
    files.capture_bytes = static_cast<std::int64_t>(fs::file_size(files.capture));
    write_coefficients(files.coefficients);
}

// Times the runs of `body` and keeps the seconds a run takes under `key`.
template <class Body>
void timed_runs(benchmark::State& state, const std::string& key, std::int64_t bytes, const Body& body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds[key] = took.count() / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["input_MB_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(bytes) / 1e6,
                           benchmark::Counter::kIsRate);
}

std::size_t threads_of(const benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(0));
}

std::string key_of(const char* what, const benchmark::State& state)
{
    return std::string(what) + "/" + std::to_string(threads_of(state));
}

void BM_Process(benchmark::State& state)
{
    timed_runs(state, key_of("process", state), files.input_bytes, [&] {
        postprocess_session session;
        session.sharing.threads = threads_of(state);
        session.load_data_file(files.input.string());
        session.apply(processing_choices());
        session.export_product(files.output.string(), {});
        if (session.data().records.size() != process_records)
            state.SkipWithError("the generated file did not load as expected");
    });
}

void BM_Load(benchmark::State& state)
{
    timed_runs(state, key_of("load", state), files.input_bytes, [&] {
        IXO_Data ds;
        ds.sharing.threads = threads_of(state);
        ds.load_file(files.input.string(), false);
        if (ds.records.size() != process_records)
            state.SkipWithError("the generated file did not load as expected");
    });
}

void BM_Replay(benchmark::State& state)
{
    timed_runs(state, key_of("replay", state), files.capture_bytes, [&] {
        const replay_counts counts = replay_to_file(files.capture.string(), device, files.output.string(),
                                                    std::nullopt, threads_of(state));
        if (counts.records != replay_records)
            state.SkipWithError("the capture did not replay as expected");
    });
}

bool pandas_present()
{
    const std::string check = std::string(python) + " -c 'import pandas' >/dev/null 2>&1";
    return std::system(check.c_str()) == 0;
}

// The processing a user would write with pandas, on the same file with the same corrections.
void BM_Pandas(benchmark::State& state)
{
    const std::string command = std::string(python) + " " + VANTREL_BENCH_DIR + "/process_with_pandas.py " +
                                files.input.string() + " " + files.coefficients.string() + " " +
                                files.output.string() + " 15 33.5";
    timed_runs(state, "pandas", files.input_bytes, [&] {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the pandas script failed");
    });
}

void print_ratio(const char* what, const std::string& slow, const std::string& fast)
{
    if (seconds.contains(slow) && seconds.contains(fast) && seconds[fast] > 0.0)
        std::printf("%-40s %6.2fx  (%.3f s / %.3f s)\n", what, seconds[slow] / seconds[fast], seconds[slow],
                    seconds[fast]);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto all = static_cast<std::int64_t>(machine_threads());
    for (auto* b : {benchmark::RegisterBenchmark("BM_Process", BM_Process),
                    benchmark::RegisterBenchmark("BM_Load", BM_Load),
                    benchmark::RegisterBenchmark("BM_Replay", BM_Replay)})
        b->ArgName("threads")->Arg(1)->Arg(all)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    const bool pandas = pandas_present();
    if (pandas)
        benchmark::RegisterBenchmark("BM_Pandas", BM_Pandas)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    else
        std::fprintf(stderr, "%s has no pandas: the pandas script is not timed\n", python);

    const std::string n = std::to_string(all);
    return bench::run_on_inputs(
        "bench_threads", files.dir,
        [] {
            prepare_files();
            std::fprintf(stderr, "input: %s (%.1f MB), capture: %s (%.1f MB), %zu threads\n",
                         files.input.string().c_str(), static_cast<double>(files.input_bytes) / 1e6,
                         files.capture.string().c_str(), static_cast<double>(files.capture_bytes) / 1e6,
                         machine_threads());
        },
        [&n] {
            std::printf("\none thread / %s threads, in this run:\n", n.c_str());
            print_ratio("process (200,000 Ixo records)", "process/1", "process/" + n);
            print_ratio("load alone", "load/1", "load/" + n);
            print_ratio("replay (100,000 Ixo records)", "replay/1", "replay/" + n);
            print_ratio("pandas script / process on one thread", "pandas", "process/1");
            print_ratio("pandas script / process on all threads", "pandas", "process/" + n);
        });
}
