// One refresh of the plots during a long acquisition: a time plot and a
// spectral plot redrawn (Redraw and the replot, on Qt's offscreen platform)
// on a data set of hyperspectral records of 86 wavelengths, a record every
// 250 ms. The record count is the first argument (345,600, a day, when
// none): `bench_plots 1000000 --benchmark_filter=LiveTick`.
//
// Benchmarks:
//   BM_LiveTick/0                     what a tick of live recording costs the window: a record
//                                     arrives, the oldest is let go, both frames redrawn and
//                                     replotted, the last 20 s in view
//   BM_LiveTick/1                     the same with every record in view (a zoom to fit)
//   BM_WindowDay                      26 hours recorded through the acquisition controller with
//                                     hourly files, the last 24 hours kept and plotted: the
//                                     refresh in the last hour and the peak memory (run it alone
//                                     for that: --benchmark_filter=WindowDay)
//   BM_RefreshTimeAndSpectral/fitted  both frames, the time axis fitted to all records
//   BM_RefreshTimeAndSpectral/live    both frames in live mode (the last 20,000 ms shown)
//   BM_TimeRedrawOnly                 TFr_Time::Redraw alone, all records in view
//   BM_TimeReplotOnly                 the time plot's replot alone, all records in view
//   BM_SpectralRefresh                TFr_Spectral::Redraw and its replot

// Before Qt, whose `signals` keyword would stand for a member of that name.
#include "recording_run.hpp"

#include "dataset/ixo_data.hpp"
#include "plots/spectral_frame.hpp"
#include "plots/time_frame.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>

namespace {

using namespace vantrel;

std::size_t record_count = 345600;
constexpr std::size_t channel_count = 86;
const QSize frame_size(900, 560);

// A cast-like data set: spectra that drift over the records with the
// meter's noise on every value, a record every 250 ms, on-board
// temperature and pressure rows.
std::unique_ptr<IXO_Data> make_data_set()
{
    auto ds = std::make_unique<IXO_Data>();
    ds->model = meter_model::ixo;
    for (std::size_t j = 0; j < channel_count; ++j) {
        ds->c_wavelengths.push_back(400.0 + 4.1 * static_cast<double>(j));
        ds->a_wavelengths.push_back(400.5 + 4.1 * static_cast<double>(j));
    }
    ds->wavelength_count = static_cast<std::int32_t>(channel_count);
    std::uint32_t seed = 12345;
    const auto noise = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return 0.004 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
    };
    for (std::size_t i = 0; i < record_count; ++i) {
        ixo_data rec;
        rec.time = 250.0 * static_cast<double>(i);
        const double drift = 0.05 * std::sin(static_cast<double>(i) * 1e-3);
        rec.a.resize(channel_count);
        rec.c.resize(channel_count);
        for (std::size_t j = 0; j < channel_count; ++j) {
            const double x = static_cast<double>(j) / static_cast<double>(channel_count);
            rec.a[j] = 0.4 * std::exp(-3.0 * x) + drift + noise();
            rec.c[j] = 1.2 * std::exp(-1.5 * x) + 0.5 + drift + noise();
        }
        ds->records.push_back(std::move(rec));
        const ctd_struct row{250.0 * static_cast<double>(i), 0.01 * static_cast<double>(i % 2000), 32.0,
                             15.0};
        ds->aux_onboard.rows.push_back(row);
        ds->aux_merged.rows.push_back(row);
    }
    ds->prepare_coefficients();
    ds->set_scat_ref(715.0);
    ds->apply_scat = true;
    ds->scat_method = scattering_method::baseline;
    return ds;
}

struct plots {
    std::unique_ptr<IXO_Data> ds = make_data_set();
    TFr_Time time;
    TFr_Spectral spectral;

    plots()
    {
        for (QWidget* w : {static_cast<QWidget*>(&time), static_cast<QWidget*>(&spectral)}) {
            w->resize(frame_size);
            w->show();
        }
        time.SetDataSet(ds.get());
        spectral.SetDataSet(ds.get());
        QApplication::processEvents();
    }
};

// Made when first needed (after the application) and destroyed before it.
std::unique_ptr<plots> the_plots;

plots& shared_plots()
{
    if (!the_plots)
        the_plots = std::make_unique<plots>();
    return *the_plots;
}

void refresh(plots& p)
{
    p.time.Redraw();
    p.spectral.Redraw();
    p.time.plot()->replot(QCustomPlot::rpImmediateRefresh);
    p.spectral.plot()->replot(QCustomPlot::rpImmediateRefresh);
}

void BM_LiveTick(benchmark::State& state)
{
    plots& p = shared_plots();
    p.time.SetLiveMode(true);
    p.spectral.SetLiveMode(true);
    // The last 20 s in view, as recording shows; or every record kept, as
    // after a zoom to fit while recording.
    const bool everything = state.range(0) != 0;
    if (everything)
        p.time.plot()->zoom_to_fit();
    else
        p.time.plot()->xAxis->setRange(0.0, TFr_Time::live_time_span);
    p.time.plot()->set_tracking(true);
    refresh(p);
    for (auto _ : state) {
        // The window's steady state with its last hours kept: one in, one out.
        ixo_data rec = p.ds->records.front();
        rec.time = p.ds->records.back().time + 250.0;
        ctd_struct row = p.ds->aux_onboard.rows.front();
        row.time = rec.time;
        p.ds->records.push_back(std::move(rec));
        p.ds->aux_onboard.rows.push_back(row);
        p.ds->aux_merged.rows.push_back(row);
        p.ds->drop_oldest(1);
        refresh(p);
    }
    state.counters["records"] = static_cast<double>(p.ds->records.size());
    state.SetLabel(everything ? "all records in view" : "last 20 s in view");
    p.time.SetLiveMode(false);
    p.spectral.SetLiveMode(false);
}
BENCHMARK(BM_LiveTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window recording with hourly files for 26 hours: the acquisition
// controller keeps the last 24 hours for the plots, which follow the
// recording (refreshed once a simulated minute, to keep the run short; a
// refresh costs the same whenever it comes, as it only adds the new records).
void BM_WindowDay(benchmark::State& state)
{
    for (auto _ : state) {
        TFr_Time time;
        TFr_Spectral spectral;
        for (QWidget* w : {static_cast<QWidget*>(&time), static_cast<QWidget*>(&spectral)}) {
            w->resize(frame_size);
            w->show();
        }
        bench::recording_options o;
        o.records = 26 * 3600 * 4;
        o.keep_seconds = 86400.0;
        o.folder = std::filesystem::temp_directory_path() / "vantrel_bench_window_day";
        IXO_Data* shown = nullptr;
        std::vector<double> last_hour_ms;
        const std::size_t ticks = o.records * 10 / 4;
        o.after_tick = [&](acquisition_control& ctl, std::size_t tick) {
            if (ctl.AcqState != acquisition_state::Acquiring || tick % 600 != 0)
                return;
            if (shown != ctl.DataSet.get()) {
                shown = ctl.DataSet.get();
                time.SetDataSet(shown);
                spectral.SetDataSet(shown);
                time.SetLiveMode(true);
                spectral.SetLiveMode(true);
            }
            const auto begun = std::chrono::steady_clock::now();
            time.Redraw();
            spectral.Redraw();
            time.plot()->replot(QCustomPlot::rpImmediateRefresh);
            spectral.plot()->replot(QCustomPlot::rpImmediateRefresh);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begun;
            if (tick + 36000 >= ticks)
                last_hour_ms.push_back(took.count());
        };
        const bench::recording_figures f = bench::recording_run(o).run();
        state.counters["records_held_at_most"] = static_cast<double>(f.most_records_held);
        state.counters["refresh_mean_last_hour_ms"] =
            last_hour_ms.empty() ? 0.0
                                 : std::accumulate(last_hour_ms.begin(), last_hour_ms.end(), 0.0) /
                                       static_cast<double>(last_hour_ms.size());
        state.counters["refresh_worst_last_hour_ms"] =
            last_hour_ms.empty() ? 0.0 : *std::max_element(last_hour_ms.begin(), last_hour_ms.end());
        state.counters["peak_memory_MB"] = bench::peak_memory_mb();
        if (f.records_in_files != f.records_sent)
            state.SkipWithError("the files do not hold every record sent");
    }
}
BENCHMARK(BM_WindowDay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RefreshTimeAndSpectral(benchmark::State& state)
{
    plots& p = shared_plots();
    const bool live = state.range(0) != 0;
    p.time.SetLiveMode(live);
    p.spectral.SetLiveMode(live);
    if (live) {
        const double newest = p.ds->records.back().time;
        p.time.plot()->xAxis->setRange(newest - TFr_Time::live_time_span, newest);
    } else {
        p.time.plot()->zoom_to_fit();
    }
    for (auto _ : state)
        refresh(p);
    state.SetLabel(live ? "live" : "fitted");
    state.counters["records"] = static_cast<double>(p.ds->records.size());
    p.time.SetLiveMode(false);
    p.spectral.SetLiveMode(false);
}
BENCHMARK(BM_RefreshTimeAndSpectral)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimeRedrawOnly(benchmark::State& state)
{
    plots& p = shared_plots();
    p.time.plot()->zoom_to_fit();
    for (auto _ : state)
        p.time.Redraw();
}
BENCHMARK(BM_TimeRedrawOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimeReplotOnly(benchmark::State& state)
{
    plots& p = shared_plots();
    p.time.Redraw();
    p.time.plot()->zoom_to_fit();
    for (auto _ : state)
        p.time.plot()->replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_TimeReplotOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpectralRefresh(benchmark::State& state)
{
    plots& p = shared_plots();
    for (auto _ : state) {
        p.spectral.Redraw();
        p.spectral.plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
}
BENCHMARK(BM_SpectralRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc > 1 && argv[1][0] != '-') {
        char* end = nullptr;
        const unsigned long long count = std::strtoull(argv[1], &end, 10);
        if (*end != '\0' || count == 0) {
            std::fprintf(stderr, "bench_plots: the record count must be a whole number above 0, not %s\n",
                         argv[1]);
            return 1;
        }
        record_count = static_cast<std::size_t>(count);
        --argc;
        std::copy(argv + 2, argv + argc + 2, argv + 1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    the_plots.reset();
    benchmark::Shutdown();
    return 0;
}
