#pragma once

#include "export/export_options.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

class IXO_Data;

// What the two spectral blocks of a table hold.
enum class spectra_kind {
    corrected,   // a and c of the records, corrected
    particulate, // a flow-through's ap and cp: total water less the filtered water
    dissolved,   // a flow-through's filtered water: ag and cg
};

// The names a table's spectra go by in every format: "a" / "c", "ap" / "cp", "ag" / "cg".
struct spectra_names {
    const char* a;
    const char* c;
};
spectra_names names_of(spectra_kind kind);

// The corrected numbers every export writes, one row per record or per bin:
// the same values the processed file holds, gathered once so that each
// format is only a layout of them.
struct export_table {
    std::vector<double> c_wavelengths;
    std::vector<double> a_wavelengths;
    bool clock_time = false; // rows carry a UTC
    bool aux = false;        // rows carry temp, saln and pres of a merged CTD
    bin_kind bins = bin_kind::none;
    spectra_kind spectra = spectra_kind::corrected;
    // Rows carry the meter's time stamp (time_ms); a product of many files goes by clock time alone.
    bool meter_time = true;

    // Per row.
    std::vector<double> time_ms;
    std::vector<double> utc;   // NaN without clock time
    std::vector<double> depth; // bin centre in dbar, depth bins only
    // Per row, `width()` values: the c values, the a values, then temp, saln
    // and pres when `aux`; `sd` and `count` only for bins.
    std::vector<double> values;
    std::vector<double> sd;
    std::vector<std::int32_t> count;
    // Per row, a QARTOD quality flag (1 good, 3 suspect, 4 bad); empty when the table has none.
    std::vector<std::int32_t> flag;

    std::size_t rows() const { return time_ms.size(); }
    std::size_t width() const { return c_wavelengths.size() + a_wavelengths.size() + (aux ? 3 : 0); }
    const double* row(std::size_t r) const { return values.data() + r * width(); }
    const double* sd_row(std::size_t r) const { return sd.data() + r * width(); }
};

// The mean or median of values that are all numbers; NaN when there are
// none. `values` is reordered.
double statistic_of(std::vector<double>& values, bin_statistic statistic);

// The corrected records of the data set with the choices in force (what the
// processed file holds), with the merged CTD's columns when there are any.
export_table corrected_table(const IXO_Data& data_set);

// Each record's pressure for depth bins: the merged CTD's, else the meter's
// own pressure column; fails when the data set has neither.
std::vector<double> record_pressures(const IXO_Data& data_set);

// Bins of the records (a table from corrected_table); `pressures` are needed
// for depth bins only. Fails when no record falls into a bin.
export_table bin_table(const export_table& records, const std::vector<double>& pressures, const binning& how);

} // namespace vantrel
