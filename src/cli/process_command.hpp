#pragma once

#include "common/parallel.hpp"
#include "corrections/correction_choices.hpp"
#include "dataset/ctd_column_choice.hpp"

#include <CLI/CLI.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel {
class IXO_Data;
class postprocess_session;
} // namespace vantrel

namespace vantrel::cli {

// A problem with what the user typed that shows only once the data are read.
struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The correction options `process` and `flowthrough` share.
struct correction_options {
    std::optional<std::string> temperature;
    std::optional<std::string> salinity;
    bool temperature_correction = false;
    bool salinity_correction = false;
    std::optional<std::string> scattering;
    double reference_wavelength = 715.0;
    std::string ctd_columns = "1,2,3,5";
    double ctd_offset = 0.0;
};

// Options of `vantrel-cli process`.
struct process_options : correction_options {
    std::string input;
    std::string output;
    std::optional<std::string> ctd;
    std::string ctd_time = "ms";
    std::optional<std::string> water;
    std::optional<std::string> start_time;
    std::string format = "processed";
    std::optional<double> bin_depth;
    std::optional<double> bin_time;
    std::string cast = "down";
    std::optional<std::string> bin_stat;
    std::optional<std::string> metadata;
    std::size_t threads = machine_threads();
};

// Options of `vantrel-cli water-cal`.
struct water_cal_options {
    std::string input;
    std::string records;
    std::string temperature;
    std::string output;
    std::optional<std::string> water;
    std::size_t threads = machine_threads();
};

void add_process_command(CLI::App& app, process_options& options);
void run_process(const process_options& options);

void add_water_cal_command(CLI::App& app, water_cal_options& options);
void run_water_cal(const water_cal_options& options);

// CLI11 check: a finite number as the option's whole value ("" when it is one).
std::string check_number(const std::string& value);
CLI::Validator finite_number();
// CLI11 check: a clock time YYYY-MM-DDTHH:MM:SS[.fff]Z.
std::string check_start_time(const std::string& value);
// The --start-time option of a command.
void add_start_time_option(CLI::App& command, std::optional<std::string>& value);
// The --threads option of a command: 1 or more, the machine's cores unless given.
void add_threads_option(CLI::App& command, std::size_t& threads);

// The options of the corrections (--temperature, --salinity, the two
// corrections, --scattering with the methods given, --reference-wavelength)
// and of the CTD's columns and offset.
void add_correction_options(CLI::App& command, correction_options& options,
                            const std::vector<std::string>& scattering_methods);
// The CTD's columns as the "Choose CTD columns" dialog would accept them for this file.
ctd_columns checked_ctd_columns(const std::string& path, const std::string& columns);

// What loading the file at `path` passed over, on standard error.
void tell_load_notes(const std::string& path, const IXO_Data& ds);

// The data file, CTD file and blank that the options name, into the session;
// the choices as loading them left them.
correction_choices load_inputs(postprocess_session& session, const process_options& options);
// The choices the options make, over those loading the inputs left.
correction_choices choices_of(correction_choices loaded, const correction_options& options);

} // namespace vantrel::cli
