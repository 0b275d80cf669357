#pragma once

#include "common/diagnostics.hpp"
#include "common/durable_file.hpp"
#include "common/meter_model.hpp"
#include "common/parallel.hpp"
#include "corrections/coefficient_table.hpp"
#include "corrections/correction_choices.hpp"

#include <cstdint>
#include <ctime>
#include <deque>
#include <fstream>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class line_reader;

// One spectrum record: its time stamp in ms and one value per wavelength.
struct ixo_data {
    double time = 0.0;
    std::vector<double> a; // 1/m, one per a wavelength, in that order
    std::vector<double> c; // 1/m, one per c wavelength, in that order
    // Clock time: UTC in seconds since 1970 (NaN when the record has none).
    double utc = std::numeric_limits<double>::quiet_NaN();
};

// The channel-by-channel mean of spectra, with the first one's time. A value
// a record lacks, like a NaN value, makes its channel's mean NaN: a mean
// never hides that one of its records had no number there.
class spectrum_mean {
public:
    explicit spectrum_mean(std::size_t channels);
    void add(const ixo_data& record);
    std::size_t count() const { return count_; }
    // The mean so far (every value NaN before the first record).
    ixo_data mean() const;

private:
    ixo_data sum_;
    std::size_t count_ = 0;
};

// The mean of records of one layout (as many channels as the first one has).
ixo_data mean_spectrum(const std::deque<ixo_data>& records);

// One auxiliary row: the temperature, salinity and pressure that go with a record.
struct ctd_struct {
    double time = 0.0;
    double pres = 0.0;
    double saln = 0.0;
    double temp = 0.0;
};

// A table of auxiliary rows (a CTD file, or one row per record).
struct CTD_Data {
    using ctd_struct = vantrel::ctd_struct;

    std::deque<ctd_struct> rows;
    std::string file_name;

    // Reads a CTD text file with the given 1-based columns (ctd_data.cpp).
    void read_file(const std::string& path, std::int32_t time_column, std::int32_t temp_column,
                   std::int32_t saln_column, std::int32_t pres_column);
};

// The clock of a CTD file's time column.
enum class ctd_clock {
    meter_ms,     // milliseconds of the meter's clock, as the records' own times
    unix_seconds, // seconds since 1970-01-01 UTC, matched to the records' clock time
};

// How a CTD file's times are read: their clock, and seconds added to each
// (the difference between the two clocks, or the CTD's lag).
struct ctd_timing {
    ctd_clock clock = ctd_clock::meter_ms;
    double offset_seconds = 0.0;
};

inline constexpr std::int32_t no_scat_ref = 999999;

// The one in-memory home of a run of the meter: wavelengths, records,
// auxiliary rows, water blank and the correction settings the output and
// the plots apply. Corrections never change the stored records.
class IXO_Data {
public:
    using ixo_data = vantrel::ixo_data;

    IXO_Data();
    ~IXO_Data();
    IXO_Data(const IXO_Data&) = delete;
    IXO_Data& operator=(const IXO_Data&) = delete;

    // --- files (loader: data_loader.cpp) ---
    void load_file(const std::string& path, bool as_water);
    // The header and only the first `count` records of a data file, the rest
    // unread: enough to place a file in time before reading it whole.
    void load_head(const std::string& path, std::size_t count);

    // Matches every record to the CTD row nearest in time (ctd_data.cpp).
    // Fails when the CTD's times do not overlap the records' at all, or when
    // they are clock time and the records have none; afterwards
    // `ctd_records_outside` counts the records outside the CTD's time range,
    // which take its first or last row.
    void merge_ctd(const ctd_timing& timing = {});

    // --- coefficients and scattering reference ---
    void prepare_coefficients();
    double set_scat_ref(double wl);

    // --- the user's choices ---
    // Takes the choices into the correction settings and returns those in
    // force: a CTD source without merged CTD data, or the meter's own sensor
    // without its readings, falls back to the constant,
    // and the reference wavelength becomes the a wavelength chosen (unchanged
    // while the data set has no wavelengths).
    correction_choices apply_choices(const correction_choices& wanted);
    // The correction settings as choices.
    correction_choices choices() const;

    // --- clock time and the meter's own sensors ---
    // Gives the records clock time from the first one's UTC: later records
    // follow the meter's time stamps.
    void set_start_time(double first_utc);
    // Whether some record carries a temperature of the meter's own sensor.
    bool has_onboard_temperature() const;

    // --- corrections (ts_correction.cpp) ---
    ixo_data correct_one_line(std::int32_t index) const;
    std::deque<double> corrected_series(bool is_a, std::int32_t channel) const;
    // The same for the records from `first` on, appended to `series`.
    void append_corrected_series(bool is_a, std::int32_t channel, std::size_t first,
                                 std::deque<double>& series) const;
    // Everything the corrected values depend on beyond the records: equal
    // stamps mean a series computed earlier still holds.
    struct correction_stamp {
        correction_choices choices;
        bool processed = false;
        std::int32_t ref_a = 0;
        std::int32_t ref_c = 0;
        double factory_cal_temp = 0.0;
        double water_cal_temp = 0.0;
        bool water_loaded = false;
        bool ctd_merged = false;
        std::uint64_t revision = 0;
        // Field by field; two NaN numbers (a constant never set) are the same.
        bool operator==(const correction_stamp& other) const;
    };
    correction_stamp stamp() const;

    // --- writers (data_writer.cpp) ---
    void save_processed(const std::string& path, bool aux);
    void save_records(const std::string& path, const std::vector<std::int32_t>& indices);
    void save_uncorrected(const std::string& path);
    // Opens the continuous file (created, or emptied) and writes its header;
    // false when the file cannot be opened (later appends then have no
    // effect). A header that cannot be written fails with "Unable to write to
    // %s.", as do an append that fails (continue_save) and a close that fails
    // (end_continuous_save); the records stay in memory either way, and the
    // file keeps only whole lines.
    // The file starts with record `first_record`; its times count from that
    // record's, so that a file of a rotation stands on its own.
    bool begin_continuous_save(const std::string& path, std::size_t first_record = 0);
    // Appends the records not yet written, up to (not including) `end`.
    void continue_save(std::size_t end = std::numeric_limits<std::size_t>::max());
    void end_continuous_save();
    // Lets go of the `count` oldest records (written ones: a long recording
    // keeps only its last hours in memory) with their auxiliary rows.
    void drop_oldest(std::size_t count);
    // Closes a continuous file that failed, saying nothing more: the failure was told.
    void abandon_continuous_save() noexcept;
    void write_processed_header(std::ostream& out, bool aux) const;
    void write_meter_header(std::ostream& out) const;
    // Writes records on the data set's threads (`sharing`), or on those given;
    // `time_origin` is taken off every record's time.
    void write_records(std::ostream& out, const std::vector<std::int32_t>& indices, bool corrected,
                       bool averaged, bool aux, bool meter_layout, double time_origin = 0.0) const;
    void write_records(std::ostream& out, const std::vector<std::int32_t>& indices, bool corrected,
                       bool averaged, bool aux, bool meter_layout, double time_origin,
                       const work_sharing& shared) const;
    // Writes a water calibration file of the mean of the records (water_cal.cpp);
    // `created` is the time written on line 3.
    void save_water_cal(const std::string& path, const std::vector<std::int32_t>& indices, double temperature,
                        std::time_t created = std::time(nullptr)) const;

    void set_log(std::unique_ptr<diagnostic_sink> sink);

    // --- fields, in the order of the data model ---
    std::string data_file;
    std::string water_file;
    double const_temp = std::numeric_limits<double>::quiet_NaN();
    double const_saln = std::numeric_limits<double>::quiet_NaN();
    double factory_cal_temp = std::numeric_limits<double>::quiet_NaN();
    double water_cal_temp = -1.0;
    double scat_ref_a_wl = std::numeric_limits<double>::quiet_NaN();
    double scat_ref_c_wl = std::numeric_limits<double>::quiet_NaN();
    std::int32_t scat_ref_a_index = no_scat_ref;
    std::int32_t scat_ref_c_index = no_scat_ref;
    bool apply_water = false;
    bool apply_temp = false;
    bool apply_saln = false;
    bool apply_scat = false;
    scattering_method scat_method = scattering_method::none;
    bool processed_file = false;
    temperature_source temp_source = temperature_source::constant;
    salinity_source saln_source = salinity_source::constant;
    bool ctd_merged = false;
    bool water_loaded = false;
    // The records carry clock time (ixo_data::utc); files written from them
    // carry it too.
    bool clock_time = false;
    // Records outside the CTD's time range at the last merge.
    std::size_t ctd_records_outside = 0;
    // What the last load passed over and why (a line cut short, lines of too
    // few values), for the user to be told.
    std::vector<std::string> load_notes;
    std::deque<double> a_wavelengths;
    std::deque<double> c_wavelengths;
    meter_model model = meter_model::unknown;
    std::int32_t serial_number = 0;
    std::deque<std::string> header_lines;
    std::int32_t wavelength_count = 0;
    std::deque<ixo_data> records;
    std::deque<ixo_data> water_records;
    CTD_Data ctd_file_data;
    CTD_Data aux_merged;
    CTD_Data aux_onboard;
    std::deque<tsc_data> a_coefs;
    std::deque<tsc_data> c_coefs;
    std::deque<tsc_data> coef_table;
    ixo_data water_mean;
    std::unique_ptr<diagnostic_sink> log;
    // The threads that loads and writes of this data set use: one unless
    // told (the acquisition's data set stays on the window's thread).
    work_sharing sharing;
    std::deque<std::int32_t> a_column_order;
    std::deque<std::int32_t> c_column_order;
    std::deque<bool> column_is_a;
    // The continuous file: appended whole lines only, synced once a second.
    append_file continuous_file;
    sync_pacer continuous_sync;
    std::size_t saved_record_count = 0;
    double continuous_time_origin = 0.0;
    // Records let go from the front since the data set was made: record i now
    // was record records_dropped + i, which is what caches of derived series key on.
    std::size_t records_dropped = 0;
    // Counts the changes of what a correction or a plot reads beside the
    // settings (a merge, a blank, the records replaced): caches of series
    // worked out from the records compare it.
    std::uint64_t revision = 0;

private:
    void load(const std::string& path, bool as_water, std::size_t limit);
    void read_water_cal(line_reader& in);
};

} // namespace vantrel
