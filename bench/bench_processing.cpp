// Throughput of loading and of processing a large hyperspectral data file,
// the peak resident memory, and the heap a loaded data set takes compared
// with its values stored as plain doubles.
//
// The input (20,000 records of 86 wavelengths in the meter's text layout)
// is generated once into a fresh temporary directory, removed at exit
// (set VANTREL_BENCH_KEEP=1 to keep it).
//
// Counters:
//   bytes_per_second              input bytes handled per second (binary units: MiB/s)
//   input_MB_per_s                the same in decimal megabytes per second
//   peak_rss_MiB                  getrusage ru_maxrss of the whole process so far
//   dataset_bytes_per_value_byte  heap growth of one load / (values as doubles)

#include "bench_support.hpp"
#include "dataset/ixo_data.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include <sys/resource.h>

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#include <malloc.h>
#define VANTREL_BENCH_HAVE_MALLINFO2 1
#endif

namespace {

namespace fs = std::filesystem;
using vantrel::salinity_source;
using vantrel::scattering_method;
using vantrel::temperature_source;

constexpr std::size_t record_count = 20000;
constexpr std::size_t channel_count = 86;

// Doubles a loaded record stands for: its time, c and a values, and one
// row (time, temperature, salinity, pressure) in each of the two auxiliary tables.
constexpr std::size_t doubles_per_record = 1 + 2 * channel_count + 2 * 4;

struct bench_files {
    fs::path dir;
    fs::path input;
    fs::path output;
    std::int64_t input_bytes = 0;
};

bench_files files;

// --- input ------------------------------------------------------------------

void prepare_files()
{
    files.dir = vantrel::bench::make_bench_dir();
    files.input = files.dir / "hyperspectral_20000.dat";
    files.output = files.dir / "hyperspectral_20000_processed.dat";
    vantrel::bench::write_ixo_text(files.input, record_count, channel_count);
    files.input_bytes = static_cast<std::int64_t>(fs::file_size(files.input));
}

// --- measurements -----------------------------------------------------------

double peak_rss_mib()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

// Bytes currently handed out by malloc (arena chunks in use plus mmapped blocks).
double heap_in_use()
{
#ifdef VANTREL_BENCH_HAVE_MALLINFO2
    const struct mallinfo2 mi = ::mallinfo2();
    return static_cast<double>(mi.uordblks) + static_cast<double>(mi.hblkhd);
#else
    return std::numeric_limits<double>::quiet_NaN();
#endif
}

void apply_corrections(vantrel::IXO_Data& ds)
{
    ds.const_temp = 15.0;
    ds.const_saln = 33.5;
    ds.temp_source = temperature_source::constant;
    ds.saln_source = salinity_source::constant;
    ds.apply_temp = true;
    ds.apply_saln = true;
    ds.apply_scat = true;
    ds.scat_method = scattering_method::proportional; // proportional
    ds.set_scat_ref(715.0);
}

// Input megabytes (10^6 bytes) per second of wall-clock time; Google
// Benchmark's own bytes_per_second is in binary units (MiB/s).
void report_throughput(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * files.input_bytes);
    state.counters["input_MB_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                              static_cast<double>(files.input_bytes) / 1e6,
                                                          benchmark::Counter::kIsRate);
}

void check_loaded(const vantrel::IXO_Data& ds, benchmark::State& state)
{
    if (ds.records.size() != record_count || ds.a_wavelengths.size() != channel_count)
        state.SkipWithError("the generated file did not load as expected");
}

// --- benchmarks -------------------------------------------------------------

void BM_Load(benchmark::State& state)
{
    double ratio = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ds = std::make_unique<vantrel::IXO_Data>();
        const double before = heap_in_use();
        state.ResumeTiming();

        ds->load_file(files.input.string(), false);
        benchmark::DoNotOptimize(ds->records.size());

        state.PauseTiming();
        const double grown = heap_in_use() - before;
        ratio = grown / (static_cast<double>(ds->records.size() * doubles_per_record) * sizeof(double));
        check_loaded(*ds, state);
        ds.reset();
        state.ResumeTiming();
    }
    report_throughput(state);
    state.counters["dataset_bytes_per_value_byte"] = ratio;
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.counters["input_MB"] = static_cast<double>(files.input_bytes) / 1e6;
}

void BM_LoadCorrectWrite(benchmark::State& state)
{
    for (auto _ : state) {
        vantrel::IXO_Data ds;
        ds.load_file(files.input.string(), false);
        apply_corrections(ds);
        ds.save_processed(files.output.string(), true);
        check_loaded(ds, state);
    }
    report_throughput(state);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    std::error_code ec;
    state.counters["output_MB"] = static_cast<double>(fs::file_size(files.output, ec)) / 1e6;
}

// The parts of the processing, for locating the time it takes (their rates
// are input bytes per second too, so that they compare with the whole).
void BM_CorrectWriteOnly(benchmark::State& state)
{
    vantrel::IXO_Data ds;
    ds.load_file(files.input.string(), false);
    check_loaded(ds, state);
    apply_corrections(ds);
    for (auto _ : state)
        ds.save_processed(files.output.string(), true);
    report_throughput(state);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_CorrectOnly(benchmark::State& state)
{
    vantrel::IXO_Data ds;
    ds.load_file(files.input.string(), false);
    check_loaded(ds, state);
    apply_corrections(ds);
    const auto n = static_cast<std::int32_t>(ds.records.size());
    for (auto _ : state) {
        for (std::int32_t i = 0; i < n; ++i) {
            const vantrel::ixo_data rec = ds.correct_one_line(i);
            benchmark::DoNotOptimize(rec.a.data());
        }
    }
    report_throughput(state);
}

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCorrectWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorrectWriteOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CorrectOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return vantrel::bench::run_on_inputs("bench_processing", files.dir, [] {
        prepare_files();
        std::fprintf(stderr, "input: %s (%.1f MB, %zu records x %zu wavelengths)\n",
                     files.input.string().c_str(), static_cast<double>(files.input_bytes) / 1e6, record_count,
                     channel_count);
    });
}
