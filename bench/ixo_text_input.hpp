#pragma once

#include <cstddef>
#include <filesystem>

namespace vantrel::bench {

// Writes a synthetic hyperspectral meter file: a long coastal cast (a slow
// yo-yo between 0.5 and 40.5 m) of `records` records of `channels`
// wavelengths, the values with seven significant digits as a meter writes
// them, with the meter's temperature, status and depth after them.
void write_ixo_text(const std::filesystem::path& path, std::size_t records, std::size_t channels);

} // namespace vantrel::bench
