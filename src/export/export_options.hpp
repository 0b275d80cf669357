#pragma once

#include <string>

namespace vantrel {

// The files `process --format` and the window's "File > Export..." write.
enum class export_format {
    processed, // the processed data file, as "Save" writes it
    csv,       // one table with a row of column names, for pandas and spreadsheets
    netcdf,    // CF and ACDD conventions, for xarray, MATLAB and Panoply
    seabass,   // the bio-optical archive's text format
};

enum class bin_kind {
    none,  // one row per record
    depth, // pressure bins centred on multiples of the bin size (dbar)
    time,  // time bins starting at multiples of the bin size (s)
};

// Which records of a cast go into depth bins.
enum class cast_part {
    down, // up to and including the first record of maximum pressure
    up,   // every record after it
    all,
};

enum class bin_statistic { mean, median };

// How the records are binned before they are written.
struct binning {
    bin_kind kind = bin_kind::none;
    double size = 1.0; // dbar for depth bins, seconds for time bins
    cast_part cast = cast_part::down;
    bin_statistic statistic = bin_statistic::mean;
};

// Everything a user chooses about an export besides the corrections.
struct export_options {
    export_format format = export_format::csv;
    binning bins;
    // `key = value` lines for the archive's and the conventions' metadata; none when empty.
    std::string metadata_file;
};

// "csv", "netcdf", ... as the command line names them.
const char* format_name(export_format format);

} // namespace vantrel
