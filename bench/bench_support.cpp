/*
 * Writes a synthetic hyperspectral meter text file and runs benchmarks around it inside a
 * temporary directory. write_ixo_text builds the header, wavelength list and column titles, then
 * one row per record: time, every c value, every a value, temperature, a zero status and depth.
 * The c and a values come from a modelled water spectrum plus seeded noise. run_on_inputs calls
 * the caller's preparation, runs the registered benchmarks and then removes the directory made by
 * make_bench_dir, unless VANTREL_BENCH_KEEP asks to keep it.
 */
#include "bench_support.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace vantrel::bench {

namespace {

// v with `significant` significant digits in plain decimal notation, trailing
// zeros dropped, as a meter writes its readings (|v| between 1e-6 and 1e9).
void append_number(std::string& out, double v, int significant)
{
    // Zero, infinities and NaN are all written as a bare 0, which also keeps log10 away from them.
    if (v == 0.0 || !std::isfinite(v)) {
        out += '0';
        return;
    }
    if (v < 0.0) {
        out += '-';
        v = -v;
    }
    // decimals is how many digits fall after the point. For v = 0.0423 with 7 digits: floor(log10)
    // is -2, so decimals = 8 and m = 4230000; trimming zeros gives 423 with 4 decimals, padding
    // gives 00423, and the point gives 0.0423.
    int decimals = significant - 1 - static_cast<int>(std::floor(std::log10(v)));
    auto m = static_cast<long long>(std::llround(v * std::pow(10.0, decimals)));
    // A negative count means v has more integer digits than `significant`. For v = 123456789012
    // with 10 digits, decimals is -2 and m = 1234567890, which is scaled back to 123456789000.
    if (decimals < 0) {
        out += std::to_string(m * static_cast<long long>(std::llround(std::pow(10.0, -decimals))));
        return;
    }
    while (decimals > 0 && m % 10 == 0) {
        m /= 10;
        --decimals;
    }
    std::string digits = std::to_string(m);
    // Pads with zeros until there is at least one digit ahead of the point, as in 423 becoming
    // 00423.
    if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    if (decimals > 0)
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    out += digits;
}

void append_fixed(std::string& out, double v, int decimals)
{
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    out.append(buf.data(), r.ptr);
}

// a and c (1/m) of coastal water at wavelength wl (nm), depth in m, time in ms.
struct ac_pair {
    double a;
    double c;
};

// Chlorophyll peaks near 12 m depth. It drives absorption bumps near 440 and 676 nm, which add to
// a falling CDOM term, a small slope with wavelength, 2% of the scattering b, and a slow
// oscillation in time. c is a plus b.
ac_pair spectrum(double wl, double depth_m, double t_ms)
{
    const double chl = 1.5 + 2.0 * std::exp(-((depth_m - 12.0) * (depth_m - 12.0)) / 30.0);
    const double a_ph = chl * 0.03 *
                        (std::exp(-((wl - 440.0) * (wl - 440.0)) / 1800.0) +
                         0.55 * std::exp(-((wl - 676.0) * (wl - 676.0)) / 150.0));
    const double a_cdom = 0.35 * std::exp(-0.016 * (wl - 412.0));
    const double a_drift = 0.004 * (wl - 400.0) / 350.0;
    const double b = (0.6 + 0.15 * chl) * std::pow(550.0 / wl, 0.8);
    const double a = a_ph + a_cdom + a_drift + 0.02 * b + 0.002 * std::sin(t_ms / 900.0);
    return {a, a + b};
}

} // namespace

void write_ixo_text(const std::filesystem::path& path, std::size_t record_count, std::size_t channel_count)
{
    std::vector<double> c_wl(channel_count);
    std::vector<double> a_wl(channel_count);
    for (std::size_t k = 0; k < channel_count; ++k) {
        const auto kd = static_cast<double>(k);
        const double c = 400.2 + 4.05 * kd + 0.3 * std::sin(kd);
        // Rounds to one decimal, the precision that append_fixed later writes, so the header and
        // column titles show the same wavelengths.
        c_wl[k] = std::round(c * 10.0) / 10.0;
        a_wl[k] = std::round((c + 0.8 + 0.2 * std::cos(kd)) * 10.0) / 10.0;
    }

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot create " + path.string());

    std::string text;
    text += "Vantrel benchmark: hyperspectral meter, long coastal cast (synthetic data)\n";
    text += "IXO meter data file, firmware 1.1\n";
    text += "212\t; serial number\n";
    text += "2\t; structure version\n";
    text += "Tcal:\t21.4\tC, factory calibration temperature\n";
    text += "0.25\t0.25\t; depth calibration offset and slope\n";
    text += "19200\t; baud rate\n";
    text += "0.25\t; path length (m)\n";
    text += std::to_string(channel_count) + "\t; output wavelengths\n";
    text += "35\t; number of temperature bins\n";
    for (int k = 0; k < 35; ++k) {
        append_fixed(text, 5.5 + k, 1);
        text += '\t';
    }
    text += "; temperature bins\n";
    for (std::size_t k = 0; k < channel_count; ++k) {
        text += 'C';
        append_fixed(text, c_wl[k], 1);
        text += "\tA";
        append_fixed(text, a_wl[k], 1);
        text += "\t; channel\n";
    }
    text += "0\t; end of wavelength list\n";
    text += "1\t\t\t; acquisition bin size\n";
    text += "Time(ms)\t";
    for (const double wl : c_wl) {
        text += 'C';
        append_fixed(text, wl, 1);
        text += '\t';
    }
    for (const double wl : a_wl) {
        text += 'A';
        append_fixed(text, wl, 1);
        text += '\t';
    }
    text += "Temp(C)\tStatus\tDepth(m)\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));

    // A fixed seed makes every generated file identical from run to run.
    std::mt19937_64 rng(212);
    std::normal_distribution<double> noise(0.0, 0.002);
    std::vector<double> a_row(channel_count);
    for (std::size_t r = 0; r < record_count; ++r) {
        const double t_ms = 1250.0 + 250.0 * static_cast<double>(r);
        // A slow yo-yo cast between 0.5 and 40.5 m.
        const double phase = static_cast<double>(r % 800) / 400.0;
        // With r % 800, depth rises over 400 records and falls over the next 400, a 200 s cycle at
        // 250 ms a record.
        const double depth = 0.5 + 40.0 * (phase <= 1.0 ? phase : 2.0 - phase);
        const double temp = 18.2 - 0.12 * depth;

        text.clear();
        append_number(text, t_ms, 10);
        for (std::size_t k = 0; k < channel_count; ++k) {
            text += '\t';
            append_number(text, spectrum(c_wl[k], depth, t_ms).c + noise(rng), 7);
        }
        for (std::size_t k = 0; k < channel_count; ++k)
            a_row[k] = spectrum(a_wl[k], depth, t_ms).a + noise(rng);
        for (const double v : a_row) {
            text += '\t';
            append_number(text, v, 7);
        }
        text += '\t';
        append_fixed(text, temp, 3);
        text += "\t0\t";
        append_fixed(text, depth, 2);
        text += '\n';
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // Closing before the check means a failure while flushing the last rows is reported too.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path make_bench_dir()
{
    // mkdtemp replaces the XXXXXX in the buffer itself, so pattern ends up holding the path of the
    // created directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    return pattern;
}

void remove_bench_dir(const std::filesystem::path& dir)
{
    if (dir.empty())
        return;
    // Keeps the directory for any value that is not empty and does not start with 0.
    if (const char* keep = std::getenv("VANTREL_BENCH_KEEP");
        keep != nullptr && *keep != '\0' && *keep != '0') {
        std::fprintf(stderr, "kept: %s\n", dir.string().c_str());
        return;
    }
    std::error_code ec;
    // The error_code overload means a failed removal is silently ignored rather than thrown.
    std::filesystem::remove_all(dir, ec);
}

// dir is read only after prepare has run. A caller can therefore fill in the referenced path
// inside prepare, as bench_processing does with files.dir.
int run_on_inputs(const char* program, const std::filesystem::path& dir, const std::function<void()>& prepare,
                  const std::function<void()>& report)
{
    int rc = 0;
    try {
        prepare();
        benchmark::RunSpecifiedBenchmarks();
        if (report)
            report();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        rc = 1;
    }
    // Shutdown and the removal run whether preparation or benchmarking threw or not.
    benchmark::Shutdown();
    remove_bench_dir(dir);
    return rc;
}

} // namespace vantrel::bench
