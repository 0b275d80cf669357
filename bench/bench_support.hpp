#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

namespace vantrel::bench {

// Writes a synthetic hyperspectral meter file: a long coastal cast (a slow
// yo-yo between 0.5 and 40.5 m) of `records` records of `channels`
// wavelengths, the values with seven significant digits as a meter writes
// them, with the meter's temperature, status and depth after them.
void write_ixo_text(const std::filesystem::path& path, std::size_t records, std::size_t channels);

// A fresh directory for a benchmark's files, under the system's temporary directory.
std::filesystem::path make_bench_dir();

// Removes the directory and what is in it, unless VANTREL_BENCH_KEEP=1 asks
// to keep it for inspection (it is then named on standard error).
void remove_bench_dir(const std::filesystem::path& dir);

// After benchmark::Initialize: makes the inputs with `prepare` (which names
// their directory in `dir`), runs the benchmarks asked for, then `report`,
// and removes the directory. A failure is told on standard error under the
// program's name. Returns the program's exit code.
int run_on_inputs(const char* program, const std::filesystem::path& dir, const std::function<void()>& prepare,
                  const std::function<void()>& report = {});

} // namespace vantrel::bench
