#pragma once

#include "corrections/correction_choices.hpp"
#include "dataset/ctd_column_choice.hpp"
#include "dataset/ixo_data.hpp"
#include "export/export_options.hpp"
#include "flowthrough/flowthrough.hpp"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

struct product_dataset;

// One user's post-processing of a data file, whoever drives it: the
// window's post-processing page and `vantrel-cli process` / `water-cal`
// call the same operations, so the same file and the same choices give the
// same numbers from both.
//
// The choices belong to the face that shows them. An operation that changes
// them as the program always has (loading a CTD file makes it the source of
// temperature and salinity, say) takes the choices shown and returns them
// changed; the face shows them and hands them back through `apply`.
class postprocess_session {
public:
    // A session with a data set of its own.
    postprocess_session();
    // A session on a data set owned elsewhere (the window's, which an
    // acquisition or a replay may replace): the slot is read at every use.
    explicit postprocess_session(std::unique_ptr<IXO_Data>& data_set);
    postprocess_session(const postprocess_session&) = delete;
    postprocess_session& operator=(const postprocess_session&) = delete;

    IXO_Data& data() const { return **slot_; }
    // Gives every data set the session makes its diagnostic sink (silent when unset).
    std::function<std::unique_ptr<diagnostic_sink>()> make_log;
    // The threads of the data sets the session loads (the machine's cores
    // unless told): their loads, corrections and writes use them, and so do
    // the rows of its exports. A data set the session is given (an
    // acquisition's) keeps its own, one thread.
    work_sharing sharing{machine_threads()};

    // "Load ac Data": a new data set from the file, corrected by nothing
    // until choices are applied; the choices turn to the constant temperature
    // and salinity without a water blank. When loading fails the data set is
    // a new, empty one (nothing half-read is left to correct or plot) and the
    // error goes on to the caller.
    correction_choices load_data_file(const std::string& path, correction_choices shown = {});

    // "Load CTD Data" in its two steps: reading the file with the chosen
    // columns (a failure leaves the rows as they were), then merging the rows
    // into the records by time, which makes the CTD the source of temperature
    // and salinity with both corrections on.
    void read_ctd(const std::string& path, const ctd_columns& columns);
    correction_choices merge_ctd(correction_choices shown, const ctd_timing& timing = {});
    correction_choices load_ctd(const std::string& path, const ctd_columns& columns, correction_choices shown,
                                const ctd_timing& timing = {});
    // "12 of 400 records lie outside the CTD file's time range ..." after a
    // merge that left records outside it; empty when none.
    std::string ctd_coverage_note() const;

    // "First record: 2026-12-12T10:00:00.250Z (UTC)", or that the records have no clock time.
    std::string start_time_text() const;

    // Gives the records of a file without clock time their UTC from the
    // first record's; fails for a file that has its own.
    void set_start_time(double first_utc);

    // A water blank (.wcf or a data file to average); its subtraction is switched on.
    correction_choices load_water(const std::string& path, correction_choices shown);
    // "Water Calibration Temperature: 18.0" for the loaded blank.
    std::string water_temperature_text() const;

    // Takes the choices into the data set and returns those in force (see
    // IXO_Data::apply_choices).
    correction_choices apply(const correction_choices& wanted);
    // Fails with "CTD data not merged" when the choices name CTD data that
    // were never merged, and when they name the meter's own temperature for
    // records that carry none: a command, unlike the window, cannot fall back.
    void require_sources(const correction_choices& wanted) const;

    // "<data file without its last four characters>_corrected_<local date
    // and time>.dat", minute and second counted from 1.
    std::string default_processed_name(std::time_t now) const;
    // The processed data file with the choices last applied.
    void save_processed(const std::string& path);

    // "File > Export..." and `process --format`: the corrected records with
    // the choices last applied, binned as asked, in the format chosen (the
    // processed file for export_format::processed, which takes no bins).
    void export_product(const std::string& path, const export_options& options);
    // The `vantrel-cli process` command that writes the same file from the
    // same inputs and choices: the command an export records.
    std::string command_for(const std::string& path, const export_options& options) const;
    // Writes a NetCDF product to a path (the NetCDF backend); NetCDF exports fail while unset.
    std::function<void(const product_dataset&, const std::string&)> write_netcdf;
    // The clock of a NetCDF file's date_created (UTC seconds).
    std::function<double()> clock;

    // A flow-through run (`vantrel-cli flowthrough` and the window's
    // flow-through dialog): reads the data files in time order, writes the
    // product (and the filtered spectra when asked) and makes the binned ap
    // and cp the data set, for the plots to draw. A metadata file with a
    // mistake fails before anything is read; a run that fails leaves the data set as it was.
    flowthrough::result flowthrough(const flowthrough::request& asked);

    // A water calibration file of the mean of the chosen records, corrected
    // for the blank alone; `temperature` is the water's.
    void save_water_cal(const std::string& path, std::vector<std::int32_t> indices, double temperature);

private:
    std::unique_ptr<IXO_Data> own_;
    std::unique_ptr<IXO_Data>* slot_;
    // What the data set does not keep but a command that remakes an export
    // needs, for the data set it was given to (the slot's may be replaced).
    const IXO_Data* ctd_for_ = nullptr;
    ctd_columns ctd_columns_;
    ctd_timing ctd_timing_;
    const IXO_Data* start_time_for_ = nullptr;
    double start_time_ = 0.0;
};

} // namespace vantrel
