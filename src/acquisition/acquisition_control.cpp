/*
 * Drives a live acquisition. start picks the reader for the device file's model, opens the port
 * and lays the data set out from the device file. tick, called by the poll timer, reads bytes,
 * copies them into the raw capture, moves decoded records into the data set with fitted clock
 * times, then steps the acquisition_state machine: WaitingForData, Checking, AskSaveFile and
 * Acquiring, with Hold and StopPending around questions. Records are appended to a continuous data
 * file, or to one file per UTC period with a matching raw capture, and saved records may leave
 * memory under keep_seconds. DataSet, Reader, record_offsets and the raw capture change together
 * at every step, and stop flushes the last records and bytes before closing both files.
 */
#include "acquisition/acquisition_control.hpp"

#include "acquisition/capture_replay.hpp"
#include "common/error.hpp"
#include "common/file_output.hpp"
#include "common/local_time.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "instrument/eqa_reader.hpp"
#include "instrument/ixo_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vantrel {

namespace {

// The limit tick_waiting uses, counted by the injected clock (seconds for the default std::time).
// The comparison is strictly greater, so 21 seconds trigger it and 20 do not.
constexpr long no_data_timeout = 20;
// The limit tick_checking uses: bytes arrive but no serial number is decoded within it.
constexpr long no_serial_timeout = 30;
// The limit tick_acquiring uses: the received byte count stays unchanged this long after the last
// activity.
constexpr long disconnect_timeout = 10;

// Shown when open_data_file returns false without throwing; save_from_device throws it as an
// error.
const char* const open_failure_text =
    "Unable to open file for saving.  Is this file opened in another program?";

// Zero-pads to a minimum width of two, so 7 gives "07", while a value of 100 or more keeps all its
// digits.
std::string two_digits(int v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", v);
    return text;
}

// Turns off only the four flags; sources and constants stay as they are. start and stop call it so
// the records they handle are written uncorrected.
void corrections_off(IXO_Data& ds)
{
    ds.apply_water = false;
    ds.apply_temp = false;
    ds.apply_saln = false;
    ds.apply_scat = false;
}

} // namespace

// For example, tm_min 4 and tm_sec 7 make the name end in "0508", and a second of 59 becomes "60".
std::string default_acquisition_name(meter_model model, std::int32_t serial_number, std::time_t when)
{
    const std::tm t = local_tm(when);
    std::string name(model_word(model));
    name += '_';
    name += std::to_string(serial_number);
    name += '_';
    name += std::to_string(t.tm_year + 1900);
    name += two_digits(t.tm_mon + 1);
    name += two_digits(t.tm_mday);
    name += two_digits(t.tm_hour);
    // Minute and second are counted from 1, as files of this meter always were.
    name += two_digits(t.tm_min + 1);
    name += two_digits(t.tm_sec + 1);
    name += ".dat";
    return name;
}

// Integer division truncates, so 1536 bytes give "1 KB". From 1048576 bytes up one decimal is
// shown, and 1572864 gives "1.5 MB".
std::string file_size_text(std::uintmax_t bytes)
{
    char text[64];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "File size: %d bytes", static_cast<int>(bytes));
    else if (bytes < 1048576)
        std::snprintf(text, sizeof text, "File size: %d KB", static_cast<int>(bytes / 1024));
    else
        std::snprintf(text, sizeof text, "File size: %.1f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

// An empty time_source falls back to std::time. DataSet and Reader are non-null from construction,
// so calls made before any start have objects to work on.
acquisition_control::acquisition_control(acquisition_questions& questions, acquisition_observer& observer,
                                         reg& store, serial_factory port_factory, clock time_source)
    : DataSet(std::make_unique<IXO_Data>()), Reader(std::make_unique<parent_reader>()),
      trace(std::make_shared<diagnostic_sink>()), wall_clock(utc::now), ui(questions), view(observer),
      settings(store), make_port(std::move(port_factory)),
      now(time_source ? std::move(time_source) : clock([] { return std::time(nullptr); }))
{
}

// Strictly greater, so at exactly `limit` seconds this is false.
bool acquisition_control::seconds_since_activity_exceed(std::time_t t, long limit) const
{
    return static_cast<long>(t - LastActivity) > limit;
}

// ---------------------------------------------------------------- start

void acquisition_control::start()
{
    // The panel is read once here, so every step below sees the same settings.
    const acquisition_panel p = ui.panel();
    if (!p.page_shown)
        return;

    // A fresh data set replaces the old one even if the start fails below, which is why every
    // failure path re-points the frames.
    DataSet = std::make_unique<IXO_Data>();
    if (!start_reader(p)) {
        // The old data set is gone; the frames must not keep pointing at it.
        view.frames_set_data_set(DataSet.get());
        return;
    }

    view.set_caption("");
    DataSet->records.clear();
    DataSet->temp_source = temperature_source::constant;
    DataSet->saln_source = salinity_source::constant;

    // The port is stored in the settings before it is known to open.
    settings.commport = static_cast<std::int16_t>(p.port_number);
    settings.commport_name = p.port_name;
    // A port name takes precedence over the number. An error here returns with running false and
    // the poll timer still off.
    try {
        if (p.port_name.empty())
            Reader->set_port(p.port_number);
        else
            Reader->set_port_name(p.port_name);
        Reader->start();
    } catch (const error& e) {
        view.frames_set_data_set(DataSet.get());
        ui.ask(acquisition_event::failure, e.what(), "Comm Error", false);
        return;
    }
    // Any capture and bookkeeping left from an earlier acquisition is reset before the first tick
    // can bring new bytes.
    raw.abandon();
    record_offsets.clear();
    period.reset();
    data_path.clear();
    // With rotation the capture starts with the first data file, named like it.
    if (raw_capture_path && rotate_seconds <= 0.0) {
        try {
            raw.open(*raw_capture_path, append_file::mode::replace);
        } catch (const error& e) {
            // The reader is already running, so a failed capture stops it again. An error while
            // stopping is swallowed so the open failure stays the message shown.
            try {
                Reader->stop();
            } catch (const std::exception&) {
            }
            view.frames_set_data_set(DataSet.get());
            ui.ask(acquisition_event::failure, *raw_capture_path + ": " + e.what(), "", false);
            return;
        }
    }

    // The timer starts and LastActivity is set together, so the no-data timeout counts from this
    // point.
    view.set_poll_timer(true);
    LastActivity = now();

    // Wavelengths, header lines, channel layout and the factory calibration
    // temperature (the preview's temperature reference) of the device file.
    take_device_layout(*DataSet, *Reader->device);
    DataSet->prepare_coefficients();
    // The default reference matches the panel's default E_ScatWL text.
    DataSet->set_scat_ref(715.0);

    // Set again after the device layout is taken, so constants hold whatever that step left.
    DataSet->temp_source = temperature_source::constant;
    DataSet->saln_source = salinity_source::constant;
    corrections_off(*DataSet);
    DataSet->ctd_merged = false;
    // Every record of an acquisition gets its clock time, fitted afresh.
    DataSet->clock_time = true;
    // A new fit, so times observed in an earlier acquisition do not bend this one's.
    record_clock = clock_fit{};
    DataLoaded = true;

    running = true;
    view.set_acquiring(true);
    view.frames_set_data_set(DataSet.get());
    view.frames_set_live_mode(true);
    view.set_text(acquisition_text::E_IXOFile, "(Collecting data--please don't use until finished)");
    AcqState = acquisition_state::WaitingForData;
}

// Steps 3 to 7 of a start: the reader of the model, its device file and the
// factory calibration temperature. False when the start ends here.
bool acquisition_control::start_reader(const acquisition_panel& p)
{
    // Anything DetectModel does not call eqa gets the ixo reader.
    const bool eqa = DetectModel(p.device_path) == meter_model::eqa;
    if (eqa)
        Reader = std::make_unique<eqa_reader>();
    else
        Reader = std::make_unique<ixo_reader>();
    DataSet->model = eqa ? meter_model::eqa : meter_model::ixo;
    view.set_reference_spectra_enabled(eqa);
    // A start replaces the previous reader, so the new one needs the factory, the trace and a
    // fresh status helper.
    Reader->make_port = make_port;
    // Nothing reads an older packet during an acquisition.
    Reader->keep_all_packets = false;
    Reader->trace = trace;
    Reader->helper = view.make_status_helper();

    try {
        Reader->open_device_file(p.device_path);
        devfile& device = *Reader->device;
        // queried_fac_cal_temp pre-fills the dialog with the last accepted value, so it carries
        // across starts.
        if (device.fac_cal_temp_missing) {
            view.set_text(acquisition_text::L_FacCalTemp, "Unable to parse Factory Temperature Calibration");
            double value = queried_fac_cal_temp;
            switch (ui.ask_factory_cal_temp(value)) {
            case fac_cal_answer::cancelled:
                // Cancel runs a full stop, which also resets the views, and ends the start.
                stop();
                return false;
            case fac_cal_answer::accepted:
                queried_fac_cal_temp = value;
                device.fac_cal_temp = static_cast<float>(value);
                break;
            // Closing the dialog keeps the device file's value, and the start goes on.
            case fac_cal_answer::closed:
                break;
            }
        }
        char text[96];
        std::snprintf(text, sizeof text, "Device File Calibration Temp: %.1f",
                      static_cast<double>(device.fac_cal_temp));
        view.set_text(acquisition_text::L_FacCalTemp, text);
    } catch (const error& e) {
        view.frames_set_data_set(DataSet.get());
        ui.ask(acquisition_event::failure, e.what(), "", false);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- stop

void acquisition_control::stop()
{
    try {
        Reader->stop();
    } catch (const std::exception&) {
        // A port that will not close is no reason to lose the records.
    }
    running = false;
    view.set_acquiring(false);
    view.set_poll_timer(false);

    // Only with a continuous file. Corrections and constants are cleared so the final records are
    // written uncorrected, like those before them.
    if (!SaveFileName.empty()) {
        corrections_off(*DataSet);
        DataSet->const_temp = 0.0;
        DataSet->const_saln = 0.0;
        // The factory calibration temperature stays the device file's: every
        // temperature correction after the stop (the preview, the saves) is
        // relative to it.
        DataSet->water_cal_temp = 0.0;
        // Records decoded by the last poll are taken first, so none are lost between the last tick
        // and the stop.
        take_new_records();
        // The records of the last poll reach the file before it closes.
        std::string failure;
        try {
            write_new_records();
            DataSet->end_continuous_save();
        } catch (const error& e) {
            // The stop still completes; the user learns the file is short.
            failure = e.what();
            try {
                DataSet->end_continuous_save();
            } catch (const error&) {
                // Already reported through the first failure.
            }
        }
        // With rotation, data_path names the newest file and is shown instead of the chosen base
        // name.
        view.set_text(acquisition_text::E_IXOFile, data_path.empty() ? SaveFileName : data_path);
        if (!failure.empty())
            ui.ask(acquisition_event::failure, failure, "", false);
    } else {
        view.set_text(acquisition_text::E_IXOFile, "(data not saved)");
    }
    // The bytes of the last poll reach the raw capture before it closes.
    capture_new_bytes();
    try {
        raw.close();
    } catch (const error& e) {
        ui.ask(acquisition_event::failure, e.what(), "", false);
    }

    // State and save name are reset last, so the next start begins in WaitingForData with no file.
    AcqState = acquisition_state::WaitingForData;
    SaveFileName.clear();
    view.set_text(acquisition_text::L_Progress, "");
    view.frames_set_live_mode(false);
    view.frames_set_data_set(DataSet.get());
}

// ---------------------------------------------------------------- tick

// The records decoded since the last tick move from the reader into the
// data set, so a tick costs the same after a month as after a minute. Each
// gets its clock time as it comes: the records just decoded were in the
// computer by now.
void acquisition_control::take_new_records()
{
    // take_records fills three parallel deques; index i of each belongs to the same record.
    std::deque<ixo_data> fresh;
    std::deque<ctd_struct> own;
    std::deque<std::uint64_t> offsets;
    Reader->take_records(fresh, own, offsets);
    if (fresh.empty())
        return;
    // One receipt time per batch. All fresh records are observed before any utc is read, so each
    // record's utc comes from the fit that includes the whole batch.
    const double received = wall_clock();
    for (const ixo_data& r : fresh)
        record_clock.observe(r.time, received);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        fresh[i].utc = record_clock.utc_of(fresh[i].time);
        DataSet->records.push_back(std::move(fresh[i]));
        // The meter's own temperature and pressure go with the record into every file.
        DataSet->aux_onboard.rows.push_back(own[i]);
        DataSet->aux_merged.rows.push_back(own[i]);
        record_offsets.push_back(offsets[i]);
    }
}

// floor rather than truncation keeps negative times aligned: with rotate_seconds 3600, utc 7199
// gives period 1 and -1 gives -1. Callers use it only when rotate_seconds is above zero.
long long acquisition_control::period_of(double utc) const
{
    return static_cast<long long>(std::floor(utc / rotate_seconds));
}

namespace {

// "<stem>_20261212T100000Z<ext>" for the period starting at `start`, or a
// free name beside it.
std::string rotated_name(const std::string& base, double start)
{
    // Base "d/cast.dat" keeps its folder and extension around the stamp: "d/cast_<stamp>.dat".
    const std::filesystem::path p(base);
    std::string stamp = utc::text(start, 0); // 2026-12-12T10:00:00Z
    stamp.erase(std::remove_if(stamp.begin(), stamp.end(), [](char ch) { return ch == '-' || ch == ':'; }),
                stamp.end());
    return fresh_name((p.parent_path() / p.stem()).string() + "_" + stamp + p.extension().string());
}

} // namespace

bool acquisition_control::open_data_file(std::size_t first_record)
{
    // Without rotation, the chosen name is the data file itself.
    if (rotate_seconds <= 0.0) {
        data_path = SaveFileName;
        return DataSet->begin_continuous_save(SaveFileName, first_record);
    }
    // The period comes from the first record to be written, or from the current clock when there
    // is none yet.
    const double utc =
        first_record < DataSet->records.size() ? DataSet->records[first_record].utc : wall_clock();
    period = period_of(utc);
    // The file is named after the period's start, not the record's time: utc 7250 with 3600-second
    // periods gives period 2, so the name is for 7200.
    data_path = rotated_name(SaveFileName, static_cast<double>(*period) * rotate_seconds);
    if (!DataSet->begin_continuous_save(data_path, first_record))
        return false;
    // The capture goes with the data file, from the first byte received.
    if (raw_capture_path && !raw.is_open()) {
        raw_base = *raw_capture_path;
        const std::string raw_path = rotated_name(raw_base, static_cast<double>(*period) * rotate_seconds);
        try {
            raw.open(raw_path, append_file::mode::create_new, Reader->bytes_released);
        } catch (const error& e) {
            ui.ask(acquisition_event::failure, raw_path + ": " + e.what(), "", false);
        }
    }
    return true;
}

void acquisition_control::rotate_files(std::size_t first_record, long long next)
{
    // The old file closes before the new one opens. An open failure throws, leaving no continuous
    // file open.
    DataSet->end_continuous_save();
    const double start = static_cast<double>(next) * rotate_seconds;
    period = next;
    data_path = rotated_name(SaveFileName, start);
    if (!DataSet->begin_continuous_save(data_path, first_record))
        throw error(data_path + ": " + std::string(file_output::open_failed));
    view.set_caption(data_path);
    // The capture continues in a file named for the same period, starting at the stream offset of
    // the new file's first record, so raw bytes split where the records split.
    if (raw.is_open())
        raw.continue_in(rotated_name(raw_base, start), record_offsets[first_record], Reader->buffer,
                        Reader->bytes_released);
}

void acquisition_control::write_new_records()
{
    if (SaveFileName.empty())
        return;
    if (rotate_seconds > 0.0) {
        const auto& records = DataSet->records;
        // Only unsaved records are walked. A split happens at each record that starts new bytes
        // and falls in a period other than the current one.
        for (std::size_t i = DataSet->saved_record_count; i < records.size(); ++i) {
            // The ten spectra of an Eqa record share its bytes: they stay in one file.
            const bool new_record = i == 0 || record_offsets[i] != record_offsets[i - 1];
            const long long p = period_of(records[i].utc);
            if (new_record && period && p != *period) {
                // Records before i go into the old file before rotate_files closes it.
                DataSet->continue_save(i);
                rotate_files(i, p);
            }
        }
    }
    // The remaining records, all of them without rotation, go into the current file.
    DataSet->continue_save();
}

void acquisition_control::let_go_of_the_past()
{
    // A record leaves only if it is already saved (below saved_record_count) and older than
    // keep_seconds before the newest. With keep 0, every saved record older than the newest one
    // leaves.
    if (keep_seconds) {
        const auto& records = DataSet->records;
        const double newest = records.empty() ? 0.0 : records.back().utc;
        std::size_t old = 0;
        while (old < DataSet->saved_record_count && !(records[old].utc >= newest - *keep_seconds))
            ++old;
        if (old > 0) {
            DataSet->drop_oldest(old);
            // Trimmed by the same count so the offsets stay index-aligned with records.
            record_offsets.erase(record_offsets.begin(),
                                 record_offsets.begin() + static_cast<std::ptrdiff_t>(old));
        }
    }
    // The bytes received: kept whole without rotation in the window (for
    // "Save Raw Binary From Device"); else let go once in the raw capture,
    // which with rotation keeps the current file's bytes in memory too.
    const bool lean = keep_seconds && *keep_seconds == 0.0;
    // Bytes are released only in lean mode or with rotation; otherwise the reader keeps every
    // byte.
    if (!lean && rotate_seconds <= 0.0)
        return;
    // Releases everything received by default. An open capture holds back from its written
    // position (lean) or from its current file's first byte.
    std::uint64_t keep_from = Reader->received();
    const bool capture_wanted = raw_capture_path.has_value() || !lean;
    if (raw.is_open())
        keep_from = lean ? raw.written() : raw.first();
    else if (capture_wanted)
        keep_from = 0; // the capture has not begun: every byte is still to go into it
    Reader->release_decoded(keep_from);
}

void acquisition_control::take_preview_inputs(const acquisition_panel& p)
{
    DataSet->apply_temp = p.temp;
    DataSet->apply_saln = p.saln;
    // leading_double reads the number at the start of the text, so panel edits count from the next
    // tick.
    DataSet->const_temp = text::leading_double(p.temp_text);
    DataSet->const_saln = text::leading_double(p.saln_text);
    DataSet->temp_source = temperature_source::constant;
    DataSet->saln_source = salinity_source::constant;
}

void acquisition_control::tick()
{
    try {
        Reader->poll();
    } catch (const error&) {
        // A failed read or a damaged record: the next tick reads on. Running
        // out of memory is no such thing and goes to the caller.
    }
    capture_new_bytes();
    take_new_records();
    // Panel temperature and salinity are taken on every tick, before the state step, whatever the
    // state.
    take_preview_inputs(ui.panel());

    switch (AcqState) {
    case acquisition_state::WaitingForData:
        tick_waiting();
        break;
    case acquisition_state::Hold:
        break;
    case acquisition_state::AskSaveFile:
        tick_ask_save_file();
        break;
    case acquisition_state::Checking:
        tick_checking();
        break;
    case acquisition_state::StopPending:
        stop();
        break;
    case acquisition_state::Acquiring:
        tick_acquiring();
        break;
    }
    // Memory is trimmed only while running, so a tick that stopped skips it.
    if (running)
        let_go_of_the_past();
}

void acquisition_control::tick_waiting()
{
    // Any byte at all moves to Checking and restarts the timer for the parse timeout.
    if (Reader->received() > 0) {
        AcqState = acquisition_state::Checking;
        LastActivity = now();
        return;
    }
    view.set_text(acquisition_text::L_Progress, "Waiting for data...");
    if (!seconds_since_activity_exceed(now(), no_data_timeout))
        return;
    // Hold is set before asking, so ticks run while the question is open do not ask again.
    AcqState = acquisition_state::Hold;
    if (ui.ask(acquisition_event::no_data, "Device timed out.  Continue waiting?", "No data yet...", true)) {
        LastActivity = now();
        AcqState = acquisition_state::WaitingForData;
    } else {
        stop();
    }
}

void acquisition_control::tick_ask_save_file()
{
    // The state moves to Acquiring before the dialog, so nested ticks keep taking records while it
    // is open.
    LastActivity = now();
    AcqState = acquisition_state::Acquiring;
    const std::string preset = default_file_name();
    // Kept empty while the dialog is open, so nested ticks in tick_acquiring write nothing to a
    // file not yet chosen.
    SaveFileName.clear();
    const std::optional<std::string> chosen = ui.choose_save_file(preset);
    if (chosen) {
        SaveFileName = *chosen;
        bool opened = false;
        std::string failure = open_failure_text;
        try {
            // Records decoded while the dialog was open are still unsaved and go into the new file
            // from saved_record_count on.
            opened = open_data_file(DataSet->saved_record_count);
        } catch (const error& e) {
            failure = e.what();
        }
        if (opened) {
            view.set_caption(data_path);
            start_capture_beside(SaveFileName);
        } else {
            // Recording goes on in memory; the user is told, not left
            // believing the records reach a file.
            DataSet->abandon_continuous_save();
            SaveFileName.clear();
            show_not_saving();
            ui.ask(acquisition_event::failure, failure, "", false);
        }
    } else {
        show_not_saving();
    }
    // On cancel data_file gets the preset, so save_with_corrections can still derive a name.
    DataSet->data_file = chosen ? *chosen : preset;
}

void acquisition_control::tick_checking()
{
    // On OK the timer restarts and checking continues in this same tick.
    if (seconds_since_activity_exceed(now(), no_serial_timeout)) {
        AcqState = acquisition_state::Hold;
        if (ui.ask(acquisition_event::unparsable,
                   "Unable to parse data.  This keep be one of a few things.\n\n1) Wrong baud rate\n2) Wrong "
                   "type of device (ixo and eqa use different baud rates)\n3) Device spitting out bad "
                   "data\n\nKeep trying?",
                   "Unable to parse data", true)) {
            LastActivity = now();
            AcqState = acquisition_state::Checking;
        } else {
            // Stopped: nothing is left to check.
            stop();
            return;
        }
    }
    // -1 means no serial number has been decoded yet.
    if (Reader->serial_number == -1)
        return;

    const devfile& device = *Reader->device;
    // The device file's a-channel count must equal the wavelength count the stream reports.
    if (static_cast<std::int64_t>(device.a_wavelengths.size()) != Reader->num_wavelengths) {
        AcqState = acquisition_state::Hold;
        ui.ask(acquisition_event::wavelength_mismatch,
               "The number of wavelengths this device outputs does not match the number of wavelengths "
               "specified in the device file.  Please find the appropriate device file and try again.",
               "Odds are it's a device file mismatch", false);
        stop();
        return;
    }
    if (Reader->serial_number == device.serial_number) {
        AcqState = acquisition_state::AskSaveFile;
        return;
    }
    AcqState = acquisition_state::Hold;
    char text[160];
    std::snprintf(
        text, sizeof text,
        "The serial number of the device, %d, does not match the serial number of the device file, %d",
        static_cast<int>(Reader->serial_number), static_cast<int>(device.serial_number));
    ui.ask(acquisition_event::serial_mismatch, text, "Serial number mismatch", false);
    stop();
}

void acquisition_control::tick_acquiring()
{
    // Until the first record arrives, nothing is written and no disconnect is detected.
    if (DataSet->records.empty())
        return;
    const std::uint64_t n = Reader->received();
    // Activity is measured by the count of bytes received, not by records.
    if (n == LastByteCount) {
        if (seconds_since_activity_exceed(now(), disconnect_timeout)) {
            AcqState = acquisition_state::Hold;
            ui.ask(acquisition_event::disconnected, "Device timed out.  Did it get disconnected?",
                   "It stopped giving me data....", false);
            // StopPending lets the next tick do the stop, after the question has returned.
            AcqState = acquisition_state::StopPending;
        }
        return;
    }
    LastByteCount = n;
    LastActivity = now();

    // The Eqa meter has no external temperature sensor to take it from.
    if (ui.panel().auto_temp && DataSet->model == meter_model::ixo && !Reader->packets.empty())
        view.set_text(acquisition_text::E_Temp, text::general(Reader->packets.back().ext_temperature));

    view.frames_data_arrived();
    apply_panel_settings();
    if (SaveFileName.empty())
        return;
    try {
        write_new_records();
    } catch (const error& e) {
        // The records stay in memory; further appends would fail the same way.
        DataSet->abandon_continuous_save();
        SaveFileName.clear();
        show_not_saving();
        ui.ask(acquisition_event::failure, e.what(), "", false);
        return;
    }
    show_file_size();
}

void acquisition_control::start_capture_beside(const std::string& chosen)
{
    // An explicit capture path, or a capture already open, takes precedence; nothing is started
    // beside the file.
    if (raw_capture_path || raw.is_open())
        return;
    const std::filesystem::path data(chosen);
    // "d/cast.dat" becomes "d/cast.bin" in the same folder.
    raw_base = (data.parent_path() / data.stem()).string() + ".bin";
    const std::string path =
        period ? rotated_name(raw_base, static_cast<double>(*period) * rotate_seconds) : fresh_name(raw_base);
    try {
        raw.open(path, append_file::mode::create_new, Reader->bytes_released);
    } catch (const error& e) {
        ui.ask(acquisition_event::failure, path + ": " + e.what(), "", false);
        return;
    }
    // The bytes received so far go in at once.
    capture_new_bytes();
}

void acquisition_control::capture_new_bytes()
{
    if (!raw.is_open())
        return;
    try {
        raw.append_new(Reader->buffer, Reader->bytes_released);
    } catch (const error& e) {
        // Abandoning ends the capture, so later ticks skip it and the failure is told only once.
        raw.abandon();
        ui.ask(acquisition_event::failure, e.what(), "", false);
    }
}

void acquisition_control::show_not_saving()
{
    view.set_text(acquisition_text::L_SizeOfFile, not_saving_text);
    view.set_caption(not_saving_caption);
}

void acquisition_control::show_file_size()
{
    std::error_code ec;
    // With the error_code overload, a missing file leaves the text as it was instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(SaveFileName, ec);
    if (!ec)
        view.set_text(acquisition_text::L_SizeOfFile, file_size_text(size));
}

std::string acquisition_control::default_file_name() const
{
    // Serial 0 is used when no device file is open.
    return default_acquisition_name(DataSet->model, Reader->device ? Reader->device->serial_number : 0,
                                    now());
}

// ---------------------------------------------------------------- saves

void acquisition_control::save_from_device()
{
    const std::string preset = default_file_name();
    // When idle, the whole data set is saved once, uncorrected.
    if (!running) {
        if (const auto chosen = ui.choose_save_file(preset))
            DataSet->save_uncorrected(*chosen);
        return;
    }

    // During an acquisition every snapshot is a data file of the records so
    // far, written the same way as when idle.
    const auto snapshot = [&] {
        if (const auto chosen = ui.choose_save_file(preset)) {
            DataSet->save_uncorrected(*chosen);
            view.set_caption(*chosen);
        }
    };

    if (!SaveFileName.empty()) {
        if (ui.ask(
                acquisition_event::still_collecting,
                "You are still collecting data.  The file will only contain data up to this point.  Continue "
                "saving?",
                "You're still in the middle of things....", true))
            snapshot();
        return;
    }

    // Declining continuous saving takes a one-off snapshot instead.
    if (!ui.ask_continue_saving()) {
        snapshot();
        return;
    }
    const auto chosen = ui.choose_save_file(preset);
    if (!chosen)
        return;
    SaveFileName = *chosen;
    // Continuous saving starts from record 0, so every record held so far goes to the file.
    if (!open_data_file(0)) {
        DataSet->abandon_continuous_save();
        SaveFileName.clear();
        // Unlike in tick_ask_save_file, this failure goes to the caller.
        throw error(open_failure_text);
    }
    write_new_records();
    view.set_caption(data_path);
    start_capture_beside(SaveFileName);
}

void acquisition_control::save_with_corrections()
{
    const std::string& name = DataSet->data_file;
    // Drops the last four characters: "cast.dat" gives "cast_previewcorrected.dat". A name shorter
    // than four characters yields only the suffix.
    const std::string preset =
        name.substr(0, name.size() >= 4 ? name.size() - 4 : 0) + "_previewcorrected.dat";
    const auto chosen = ui.choose_save_file(preset);
    if (!chosen)
        return;

    const acquisition_panel p = ui.panel();
    // All three corrections are off while constants and the reference are set, then turned on from
    // the panel.
    DataSet->apply_temp = false;
    DataSet->apply_saln = false;
    DataSet->apply_scat = false;
    DataSet->const_temp = text::leading_double(p.temp_text);
    DataSet->const_saln = text::leading_double(p.saln_text);
    DataSet->set_scat_ref(text::leading_double(p.scat_wl_text));
    DataSet->temp_source = temperature_source::constant;
    DataSet->saln_source = salinity_source::constant;
    DataSet->apply_scat = p.scat;
    DataSet->apply_saln = p.saln;
    DataSet->apply_temp = p.temp;
    DataSet->save_processed(*chosen, true);
}

// ---------------------------------------------------------------- preview

void acquisition_control::apply_panel_settings()
{
    if (DataSet->records.empty())
        return;
    const acquisition_panel p = ui.panel();
    // When another page is shown, the post-processing branch runs instead.
    if (!p.page_shown) {
        view.apply_post_processing_settings();
        return;
    }
    take_preview_inputs(p);
    DataSet->apply_scat = p.scat;
    DataSet->scat_method = p.scat_method;
    // set_scat_ref returns the wavelength it chose, and that value is written back into the box.
    const double chosen = DataSet->set_scat_ref(text::leading_double(p.scat_wl_text));
    view.set_text(acquisition_text::E_ScatWL, text::general(chosen));
    view.frames_redraw();
}

void acquisition_control::step_reference(bool up)
{
    if (!DataLoaded || DataSet->a_wavelengths.empty())
        return;
    // The index range is 0 to last; an unset or out-of-range reference starts from the last
    // wavelength. With 5 wavelengths, index 2 goes up to 3, and at 4 it stays 4.
    const auto last = static_cast<std::int32_t>(DataSet->a_wavelengths.size()) - 1;
    std::int32_t i = DataSet->scat_ref_a_index;
    if (i == no_scat_ref || i > last)
        i = last;
    if (up)
        i = i < last ? i + 1 : i;
    else
        i = i > 0 ? i - 1 : i;
    // Only the box text changes here; apply_panel_settings then sets the reference from it.
    view.set_text(acquisition_text::E_ScatWL,
                  text::general(DataSet->a_wavelengths[static_cast<std::size_t>(i)]));
    apply_panel_settings();
}

void acquisition_control::enter_reference()
{
    if (!DataLoaded)
        return;
    // With no a wavelengths, the typed text is not applied.
    if (!DataSet->a_wavelengths.empty())
        DataSet->set_scat_ref(text::leading_double(ui.panel().scat_wl_text));
    apply_panel_settings();
}

} // namespace vantrel
