#pragma once

#include "corrections/correction_choices.hpp"
#include "dataset/ctd_column_choice.hpp"
#include "export/export_content.hpp"
#include "flowthrough/water_switches.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
class IXO_Data;
}

// Particulate spectra from a flow-through system: the meter sees total water
// and, at intervals, water through a 0.2 um filter. The filtered water
// carries the drift of the calibration and the dissolved matter but no
// particles, so the total water less the filtered water interpolated in time
// between filtered events is particulate absorption ap and attenuation cp
// free of drift.
namespace vantrel::flowthrough {

// Events of fewer records give no filtered spectrum.
inline constexpr std::size_t fewest_event_records = 10;

// A filtered period's schedule of UTC: filtered during [offset, offset + filtered_for) of every `every` s.
struct schedule_times {
    double every = 3600.0;
    double filtered_for = 600.0;
    double offset = 0.0;
};

// Everything a user chooses about a flow-through run: the options of
// `vantrel-cli flowthrough` and the fields of the window's dialog.
struct request {
    std::vector<std::string> inputs; // data files with clock time, in any order
    std::string output;
    export_format format = export_format::csv;
    std::string switch_log; // the valve's log; empty: the schedule
    schedule_times schedule;
    double settle = 60.0; // seconds after a switch whose records are dropped
    binning bins{bin_kind::time, 60.0, cast_part::all, bin_statistic::mean};
    // The temperature and salinity corrections and their sources; the
    // scattering method (baseline or proportional) and reference for ap.
    correction_choices corrections;
    std::vector<std::string> ctd_files; // times in seconds since 1970 UTC
    vantrel::ctd_columns ctd_columns;
    double ctd_offset = 0.0;     // seconds added to the CTD's times
    std::string filtered_output; // ag and cg per filtered event; none when empty
    std::string metadata_file;
    std::optional<double> start_time; // the first record's UTC, for one input without clock time
};

// What a run did with the records.
struct summary {
    std::size_t files = 0;
    std::size_t records = 0;        // read from the files
    std::size_t used = 0;           // total water records that went into ap and cp
    std::size_t settling = 0;       // dropped: within the settling time after a switch
    std::size_t unknown_water = 0;  // before the switch log's first line
    std::size_t outside_events = 0; // total water before the first or after the last filtered event
    std::size_t no_clock_time = 0;  // records whose UTC could not be read
    std::size_t events = 0;         // filtered events that gave a spectrum
    std::size_t short_events = 0;   // filtered events of fewer than 10 records
    std::size_t ctd_outside = 0;    // records outside the CTD's time range
};

// The streaming heart: records in time order, corrected for temperature and
// salinity, go in; filtered spectra, ap and cp and their bins come out. It
// keeps only the open filtered event, the total water records since the last
// filtered event and the open bin.
class processor {
public:
    struct settings {
        double settle = 60.0;
        binning bins{bin_kind::time, 60.0, cast_part::all, bin_statistic::mean};
        scattering_method scattering = scattering_method::none; // baseline or proportional
        std::size_t a_reference = 0;
        std::size_t c_reference = 0;
    };

    processor(water_switches switches, const settings& how, std::vector<double> a_wavelengths,
              std::vector<double> c_wavelengths);

    // The interval between records from now on, for the records a bin should hold.
    void set_record_interval(double seconds) { interval_ = seconds; }
    // One record, later than every record before it; `a` and `c` hold one
    // value per wavelength.
    void add(double utc, const std::vector<double>& a, const std::vector<double>& c);
    // Ends the last filtered event and the last bin.
    void finish();

    // ap and cp per bin, with standard deviations, counts and flags.
    const export_table& product() const { return product_; }
    // ag and cg per filtered event, at the median UTC of its records, with its record count.
    const export_table& filtered() const { return filtered_; }
    const summary& counts() const { return counts_; }

private:
    // Rows of one value per column in the tables' order: the c values, then the a values.
    struct rows {
        std::vector<double> utc;
        std::vector<double> values;
        void clear()
        {
            utc.clear();
            values.clear();
        }
    };
    void close_event();
    void release_totals(double t1, const std::vector<double>& f1, double t2, const std::vector<double>& f2);
    void bin(double utc, const double* row);
    void close_bin();
    std::int32_t flag_of(const double* row, std::int32_t count) const;

    water_switches switches_;
    settings how_;
    std::size_t nc_ = 0;
    std::size_t na_ = 0;
    double interval_ = 0.0;
    std::vector<double> a_wavelengths_;

    std::int64_t event_stretch_ = 0;
    bool event_open_ = false;
    rows event_;
    rows totals_;
    bool have_previous_ = false;
    double previous_time_ = 0.0;
    std::vector<double> previous_;

    export_table open_bin_;
    double open_bin_key_ = 0.0;
    std::vector<double> row_; // scratch

    export_table product_;
    export_table filtered_;
    summary counts_;
};

// The outcome of a run.
struct result {
    export_table product;
    export_table filtered;
    summary counts;
    // What the exports record: the sources, corrections and settings, the instrument and its calibration.
    std::vector<provenance_line> provenance;
    std::string source;
    std::string instrument;
    std::vector<std::string> device_file;
};

// Reads the inputs in time order, one file at a time (the next one read
// while the last is worked through), and makes both tables; writes nothing.
// Fails for inputs without clock time, files that overlap in time (naming
// both), wavelengths that differ between files, CTD sources without CTD
// files, and a run that gives no ap.
result process(const request& asked);

// Writes the product and, when asked, the filtered spectra in the format chosen.
void write(const request& asked, const result& made, const netcdf_writer& netcdf, double created);

// The `vantrel-cli flowthrough` command that makes the same files.
std::string command_for(const request& asked);

// The binned ap and cp as a data set the plots draw as it is: a processed
// data set whose a values are ap and whose c values are cp, one record per bin.
std::unique_ptr<IXO_Data> product_data_set(const result& made, const std::string& name);

// "168 filtered events (2 of fewer than 10 records skipped), 9,840 bins ..." for the user.
std::vector<std::string> report_lines(const result& made);

} // namespace vantrel::flowthrough
