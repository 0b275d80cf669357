#pragma once

#include "acquisition/clock_fit.hpp"
#include "acquisition/raw_capture.hpp"
#include "dataset/ixo_data.hpp"
#include "instrument/acr_helper.hpp"
#include "instrument/parent_reader.hpp"
#include "instrument/serial.hpp"
#include "settings/settings.hpp"

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// What the acquisition reads from the acquisition panel, taken afresh at
// every use so the user's latest edits count.
struct acquisition_panel {
    bool page_shown = true;           // the page "Data Acquisition" is the one shown
    std::string device_path;          // E_Device
    std::int32_t port_number = 1;     // UD_Port
    std::string port_name;            // a port chosen by name; empty: use the number
    bool temp = false;                // CB_Temp
    bool saln = false;                // CB_Saln
    bool scat = false;                // CB_ScatCorr
    std::string temp_text = "21";     // E_Temp
    std::string saln_text = "34";     // E_Saln
    std::string scat_wl_text = "715"; // E_ScatWL
    scattering_method scat_method = scattering_method::baseline; // PD_ScatType
    bool auto_temp = false;                                      // "Automatically update temperature"
};

// The texts the acquisition writes into the window.
enum class acquisition_text {
    L_FacCalTemp,
    L_Progress,
    L_SizeOfFile,
    E_IXOFile, // the post-processing panel's file box
    E_Temp,
    E_ScatWL,
};

enum class fac_cal_answer { accepted, cancelled, closed };

// What a question or message of the acquisition is about, so that a face
// that cannot ask (a terminal) can say what it does instead.
enum class acquisition_event {
    no_data,             // nothing from the meter yet: wait on?
    unparsable,          // bytes but no readable record: keep trying?
    wavelength_mismatch, // the stream does not fit the device file
    serial_mismatch,
    disconnected,     // the meter stopped sending
    still_collecting, // a snapshot while the continuous file runs
    failure,          // an operation failed with the message shown
};

// What the acquisition needs from its user: the panel's settings and the
// answers to its questions. The window answers with Qt dialogs, `vantrel-cli
// acquire` from its options, the tests from a script. A question may run
// further ticks while it is open (the window's nested event loop); the
// controller is ready for that.
class acquisition_questions {
public:
    virtual ~acquisition_questions() = default;

    virtual acquisition_panel panel() = 0;

    // A message box with OK (ok_cancel false) or OK and Cancel; true for OK.
    // An empty caption means the program's own title.
    virtual bool ask(acquisition_event about, const std::string& text, const std::string& caption,
                     bool ok_cancel) = 0;
    // The save dialog (filter "All Files (*.*)|*.*", overwrite prompt) with
    // a preset file name; nothing when cancelled.
    virtual std::optional<std::string> choose_save_file(const std::string& preset_name) = 0;
    // F_FacCalQuery; on `accepted` the dialog's number is in `value`.
    virtual fac_cal_answer ask_factory_cal_temp(double& value) = 0;
    // F_ContSaving; true for "Save and continuing saving to file".
    virtual bool ask_continue_saving() = 0;
};

// What the acquisition shows: texts, enabled states, the poll timer and the
// plot frames. Whoever does not show something leaves its notification as
// it is, doing nothing.
class acquisition_observer {
public:
    virtual ~acquisition_observer() = default;

    virtual void set_text(acquisition_text /*which*/, const std::string& /*text*/) {}
    virtual void set_caption(const std::string& /*caption*/) {}
    // The enabled states of the acquisition table: true while acquiring.
    virtual void set_acquiring(bool /*acquiring*/) {}
    virtual void set_reference_spectra_enabled(bool /*enabled*/) {}
    // The 100 ms poll timer that calls tick().
    virtual void set_poll_timer(bool /*running*/) {}

    // The plot frames that follow the data set.
    virtual void frames_set_data_set(IXO_Data* /*data*/) {}
    virtual void frames_set_live_mode(bool /*live*/) {}
    virtual void frames_data_arrived() {}
    virtual void frames_redraw() {}

    // The post-processing branch of the panel settings, run when the
    // acquisition page is not the one shown.
    virtual void apply_post_processing_settings() {}

    // Where the readers show the meter's live state.
    virtual std::unique_ptr<ACR_Helper> make_status_helper() { return std::make_unique<ACR_Helper>(); }
};

// Acquisition states of the poll loop, with the numbers they always had.
enum class acquisition_state : std::int32_t {
    WaitingForData = 0, // port open, no byte yet
    Hold = 1,           // a question is open: ticks read and copy but decide nothing
    AskSaveFile = 2,    // the stream matched: the next tick offers the continuous file
    Checking = 3,       // bytes arrive: wavelength count and serial number are compared
    StopPending = 4,    // the next tick stops
    Acquiring = 99,
};

// The live recorder: start, the tick and its state machine, stop and the
// saves of acquired data. It owns the current data set and reader, which
// the window also uses for post-processing.
class acquisition_control {
public:
    using clock = std::function<std::time_t()>;

    acquisition_control(acquisition_questions& questions, acquisition_observer& observer, reg& settings,
                        serial_factory make_port, clock now = nullptr);
    acquisition_control(const acquisition_control&) = delete;
    acquisition_control& operator=(const acquisition_control&) = delete;

    // Starts an acquisition from the panel's device file and port (nothing
    // unless the acquisition page is shown).
    void start();
    // One poll: new bytes decoded, the state machine's step.
    void tick();
    // Ends the acquisition; the continuous file gets every record and closes.
    void stop();
    // "Save Raw Data From Device" and "Save w/Corrections".
    void save_from_device();
    void save_with_corrections();
    // The acquisition branch of the panel settings (the post-processing one
    // when that page is shown); nothing while the data set has no records.
    void apply_panel_settings();
    // The reference wavelength one a wavelength down or up.
    void step_reference(bool up);
    // The reference wavelength as typed, on Enter.
    void enter_reference();

    // Whether an acquisition runs (A_Start disabled).
    bool acquiring() const { return running; }

    std::unique_ptr<IXO_Data> DataSet;
    std::unique_ptr<parent_reader> Reader;
    acquisition_state AcqState = acquisition_state::WaitingForData;
    std::string SaveFileName;
    std::time_t LastActivity = 0;
    std::uint64_t LastByteCount = 0;
    bool DataLoaded = false;
    // The factory calibration temperature the query last accepted.
    double queried_fac_cal_temp = 0.0;
    // Decoder traces of every reader this controller makes.
    std::shared_ptr<diagnostic_sink> trace;
    // The computer's clock in seconds since 1970, read once a tick: the
    // receipt time that the records' clock time is fitted to.
    std::function<double()> wall_clock;
    // Where the raw capture of the next start goes, from the first byte on
    // (a file the caller made). Unset, the capture starts with the
    // continuous file, beside it under the same name with ".bin".
    std::optional<std::string> raw_capture_path;
    // A new data file (and raw capture) every `rotate_seconds` of UTC,
    // starting at its multiples, named after the name chosen with the UTC of
    // its start ("cast_20261212T100000Z.dat"); 0 keeps one file.
    double rotate_seconds = 0.0;
    // How long (seconds of clock time) records stay in the data set once
    // they are in their file; unset, all stay. 0 keeps none: memory stays
    // the same however long the recording.
    std::optional<double> keep_seconds;
    // The data file records are being written to (with rotation, the newest).
    const std::string& data_file_path() const { return data_path; }
    // The raw capture of this acquisition, written as the bytes arrive.
    const raw_capture& capture() const { return raw; }

private:
    bool start_reader(const acquisition_panel& p);
    void take_new_records();
    // Writes the records not yet in the data file, starting new files at the
    // rotation's instants; a failure is told and ends the continuous file.
    void write_new_records();
    bool open_data_file(std::size_t first_record);
    void rotate_files(std::size_t first_record, long long period);
    long long period_of(double utc) const;
    // Records already in their file and older than `keep_seconds` leave
    // memory, and so do the bytes nothing needs any more.
    void let_go_of_the_past();
    void take_preview_inputs(const acquisition_panel& p);
    void tick_waiting();
    void tick_ask_save_file();
    void tick_checking();
    void tick_acquiring();
    void show_file_size();
    // Records arrive but reach no file: said where the file's size would be, and in the caption.
    void show_not_saving();
    // Opens the raw capture beside the continuous file just opened.
    void start_capture_beside(const std::string& chosen);
    // Appends the bytes received since the last tick to the raw capture; a
    // failure is told once and the capture ends.
    void capture_new_bytes();
    std::string default_file_name() const;
    bool seconds_since_activity_exceed(std::time_t now, long limit) const;

    acquisition_questions& ui;
    acquisition_observer& view;
    reg& settings;
    serial_factory make_port;
    clock now;
    bool running = false;
    std::string data_path;
    // Each record's first byte in the stream, beside the data set's records.
    std::deque<std::uint64_t> record_offsets;
    std::optional<long long> period;
    std::string raw_base;
    clock_fit record_clock;
    raw_capture raw;
};

// "ixo_123_20090805140408.dat": model word, serial number, local date and
// time with minute and second counted from 1.
std::string default_acquisition_name(meter_model model, std::int32_t serial_number, std::time_t when);

// What the window shows while records reach no file.
inline constexpr const char* not_saving_text = "Not saved to a file: records are kept in memory only";
inline constexpr const char* not_saving_caption = "Vantrel - records not saved to a file";

// "File size: 12 KB" and its two other forms.
std::string file_size_text(std::uintmax_t bytes);

} // namespace vantrel
