#pragma once

#include "common/parallel.hpp"
#include "export/export_options.hpp"
#include "export/export_table.hpp"
#include "export/metadata_file.hpp"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vantrel {

class IXO_Data;
struct product_dataset;

// Writes a NetCDF product to a path (the NetCDF backend, outside the core).
using netcdf_writer = std::function<void(const product_dataset&, const std::string&)>;

// One fact about how the numbers were made: a NetCDF global attribute, a
// `# label: value` line of the CSV and a `! label: value` line of SeaBASS.
struct provenance_line {
    std::string attribute;
    std::string label;
    std::string value;
};

// Everything an export writes: the numbers and what they came from.
struct export_content {
    export_table table;
    binning bins;
    std::vector<provenance_line> provenance; // sources, corrections, settings, bins
    product_metadata metadata;
    std::string command;    // the vantrel-cli command that makes the same file
    std::string source;     // the data file
    std::string instrument; // "Ixo meter, serial 212"
    // The device file's lines the data file's header carries (its calibration), when it has them.
    std::vector<std::string> device_file;
    // The water blank's file name when one was subtracted: the calibration file SeaBASS lists by default.
    std::string calibration_files;
    double created = std::numeric_limits<double>::quiet_NaN(); // UTC, for date_created
};

// The sources, corrections and settings of the data set (as the processed
// file's header states them) and the binning.
std::vector<provenance_line> describe_processing(const IXO_Data& data_set, const binning& bins);

// Writes the content as a whole file at `path` in a format other than the
// processed file's: CSV, SeaBASS (its header checked first) or NetCDF through
// `netcdf`, which fails when unset (a build without the NetCDF library). The
// text formats' rows are formatted on the threads `sharing` allows.
void write_export(const std::string& path, export_format format, const export_content& content,
                  const netcdf_writer& netcdf, const work_sharing& sharing = {});

// "Ixo meter, serial 212", "Eqa meter, serial 7" or "processed data file".
std::string instrument_of(const IXO_Data& data_set);

} // namespace vantrel
