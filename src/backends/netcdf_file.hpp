#pragma once

#include <string>

namespace vantrel {

struct product_dataset;

// Writes the product as a NetCDF-4 file at `path`, replacing what is there.
// Fails with the data file writers' message when the file cannot be created,
// and with the NetCDF library's own words for any later failure.
void write_netcdf_file(const product_dataset& product, const std::string& path);

} // namespace vantrel
