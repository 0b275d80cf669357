#include "acquisition/acquisition_control.hpp"

#include "acquisition/capture_replay.hpp"
#include "common/error.hpp"
#include "common/file_output.hpp"
#include "common/local_time.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "instrument/eqa_reader.hpp"
#include "instrument/ixo_reader.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vantrel {

namespace {

constexpr long no_data_timeout = 20;
constexpr long no_serial_timeout = 30;
constexpr long disconnect_timeout = 10;

const char* const open_failure_text =
    "Unable to open file for saving.  Is this file opened in another program?";

std::string two_digits(int v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", v);
    return text;
}

void corrections_off(IXO_Data& ds)
{
    ds.apply_water = false;
    ds.apply_temp = false;
    ds.apply_saln = false;
    ds.apply_scat = false;
}

} // namespace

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

acquisition_control::acquisition_control(acquisition_questions& questions, acquisition_observer& observer,
                                         reg& store, serial_factory port_factory, clock time_source)
    : DataSet(std::make_unique<IXO_Data>()), Reader(std::make_unique<parent_reader>()),
      trace(std::make_shared<diagnostic_sink>()), wall_clock(utc::now), ui(questions), view(observer),
      settings(store), make_port(std::move(port_factory)),
      now(time_source ? std::move(time_source) : clock([] { return std::time(nullptr); }))
{
}

bool acquisition_control::seconds_since_activity_exceed(std::time_t t, long limit) const
{
    return static_cast<long>(t - LastActivity) > limit;
}

// ---------------------------------------------------------------- start

void acquisition_control::start()
{
    const acquisition_panel p = ui.panel();
    if (!p.page_shown)
        return;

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

    settings.commport = static_cast<std::int16_t>(p.port_number);
    settings.commport_name = p.port_name;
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
    raw.abandon();
    if (raw_capture_path) {
        try {
            raw.open(*raw_capture_path, append_file::mode::replace);
        } catch (const error& e) {
            try {
                Reader->stop();
            } catch (const std::exception&) {
            }
            view.frames_set_data_set(DataSet.get());
            ui.ask(acquisition_event::failure, *raw_capture_path + ": " + e.what(), "", false);
            return;
        }
    }

    view.set_poll_timer(true);
    LastActivity = now();

    // Wavelengths, header lines, channel layout and the factory calibration
    // temperature (the preview's temperature reference) of the device file.
    take_device_layout(*DataSet, *Reader->device);
    DataSet->prepare_coefficients();
    DataSet->set_scat_ref(715.0);

    DataSet->temp_source = temperature_source::constant;
    DataSet->saln_source = salinity_source::constant;
    corrections_off(*DataSet);
    DataSet->ctd_merged = false;
    // Every record of an acquisition gets its clock time, fitted afresh.
    DataSet->clock_time = true;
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
    const bool eqa = DetectModel(p.device_path) == meter_model::eqa;
    if (eqa)
        Reader = std::make_unique<eqa_reader>();
    else
        Reader = std::make_unique<ixo_reader>();
    DataSet->model = eqa ? meter_model::eqa : meter_model::ixo;
    view.set_reference_spectra_enabled(eqa);
    Reader->make_port = make_port;
    packets_released = 0;
    Reader->trace = trace;
    Reader->helper = view.make_status_helper();

    try {
        Reader->open_device_file(p.device_path);
        devfile& device = *Reader->device;
        if (device.fac_cal_temp_missing) {
            view.set_text(acquisition_text::L_FacCalTemp, "Unable to parse Factory Temperature Calibration");
            double value = queried_fac_cal_temp;
            switch (ui.ask_factory_cal_temp(value)) {
            case fac_cal_answer::cancelled:
                stop();
                return false;
            case fac_cal_answer::accepted:
                queried_fac_cal_temp = value;
                device.fac_cal_temp = static_cast<float>(value);
                break;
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

    if (!SaveFileName.empty()) {
        corrections_off(*DataSet);
        DataSet->const_temp = 0.0;
        DataSet->const_saln = 0.0;
        // The factory calibration temperature stays the device file's: every
        // temperature correction after the stop (the preview, the saves) is
        // relative to it.
        DataSet->water_cal_temp = 0.0;
        copy_new_records();
        // The records of the last poll reach the file before it closes.
        std::string failure;
        try {
            DataSet->continue_save();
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
        view.set_text(acquisition_text::E_IXOFile, SaveFileName);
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

    AcqState = acquisition_state::WaitingForData;
    SaveFileName.clear();
    view.set_text(acquisition_text::L_Progress, "");
    view.frames_set_live_mode(false);
    view.frames_set_data_set(DataSet.get());
}

// ---------------------------------------------------------------- tick

// The data set holds the same records as the reader; only the new ones are
// copied, so a tick costs the same after eight hours as after a minute. Each
// gets its clock time as it comes: the records just decoded were in the
// computer by now.
void acquisition_control::copy_new_records()
{
    auto& from = Reader->records;
    auto& to = DataSet->records;
    if (to.size() > from.size()) {
        to.clear();
        DataSet->aux_onboard.rows.clear();
        DataSet->aux_merged.rows.clear();
    }
    const std::size_t first_new = to.size();
    if (first_new == from.size())
        return;
    const double received = wall_clock();
    for (std::size_t i = first_new; i < from.size(); ++i)
        record_clock.observe(from[i].time, received);
    for (std::size_t i = first_new; i < from.size(); ++i) {
        to.push_back(from[i]);
        to.back().utc = record_clock.utc_of(from[i].time);
        // The meter's own temperature and pressure go with the record into every file.
        const ctd_struct& own = Reader->onboard[i];
        DataSet->aux_onboard.rows.push_back(own);
        DataSet->aux_merged.rows.push_back(own);
    }
}

// Only the newest packet is read during an acquisition (its external
// temperature); the raw counts of the older ones, by far the largest part of
// a packet, are let go so that a long run stays within memory. Their
// converted spectra are in the records.
void acquisition_control::release_old_packet_counts()
{
    auto& packets = Reader->packets;
    if (packets_released > packets.size())
        packets_released = 0;
    for (; packets_released + 1 < packets.size(); ++packets_released) {
        packet& p = packets[packets_released];
        for (auto* counts : {&p.c_reference, &p.a_reference, &p.c_signal, &p.a_signal})
            std::vector<double>().swap(*counts);
        std::vector<std::int32_t>().swap(p.signals);
        std::vector<std::int32_t>().swap(p.references);
    }
}

void acquisition_control::take_preview_inputs(const acquisition_panel& p)
{
    DataSet->apply_temp = p.temp;
    DataSet->apply_saln = p.saln;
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
    copy_new_records();
    release_old_packet_counts();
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
}

void acquisition_control::tick_waiting()
{
    if (!Reader->buffer.empty()) {
        AcqState = acquisition_state::Checking;
        LastActivity = now();
        return;
    }
    view.set_text(acquisition_text::L_Progress, "Waiting for data...");
    if (!seconds_since_activity_exceed(now(), no_data_timeout))
        return;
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
    LastActivity = now();
    AcqState = acquisition_state::Acquiring;
    const std::string preset = default_file_name();
    SaveFileName.clear();
    const std::optional<std::string> chosen = ui.choose_save_file(preset);
    if (chosen) {
        SaveFileName = *chosen;
        bool opened = false;
        std::string failure = open_failure_text;
        try {
            opened = DataSet->begin_continuous_save(SaveFileName);
        } catch (const error& e) {
            failure = e.what();
        }
        if (opened) {
            view.set_caption(SaveFileName);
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
    DataSet->data_file = chosen ? *chosen : preset;
}

void acquisition_control::tick_checking()
{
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
    if (Reader->serial_number == -1)
        return;

    const devfile& device = *Reader->device;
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
    if (DataSet->records.empty())
        return;
    const std::size_t n = Reader->buffer.size();
    if (n == LastByteCount) {
        if (seconds_since_activity_exceed(now(), disconnect_timeout)) {
            AcqState = acquisition_state::Hold;
            ui.ask(acquisition_event::disconnected, "Device timed out.  Did it get disconnected?",
                   "It stopped giving me data....", false);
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
        DataSet->continue_save();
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

void acquisition_control::start_capture_beside(const std::string& data_path)
{
    if (raw_capture_path || raw.is_open())
        return;
    const std::filesystem::path data(data_path);
    const std::string path = fresh_name((data.parent_path() / data.stem()).string() + ".bin");
    try {
        raw.open(path, append_file::mode::create_new);
    } catch (const error& e) {
        ui.ask(acquisition_event::failure, path + ": " + e.what(), "", false);
        return;
    }
    capture_new_bytes();
}

void acquisition_control::capture_new_bytes()
{
    if (!raw.is_open())
        return;
    try {
        raw.append_new(Reader->buffer);
    } catch (const error& e) {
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
    const std::uintmax_t size = std::filesystem::file_size(SaveFileName, ec);
    if (!ec)
        view.set_text(acquisition_text::L_SizeOfFile, file_size_text(size));
}

std::string acquisition_control::default_file_name() const
{
    return default_acquisition_name(DataSet->model, Reader->device ? Reader->device->serial_number : 0,
                                    now());
}

// ---------------------------------------------------------------- saves

void acquisition_control::save_from_device()
{
    const std::string preset = default_file_name();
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

    if (!ui.ask_continue_saving()) {
        snapshot();
        return;
    }
    const auto chosen = ui.choose_save_file(preset);
    if (!chosen)
        return;
    if (!DataSet->begin_continuous_save(*chosen)) {
        DataSet->abandon_continuous_save();
        throw error(open_failure_text);
    }
    SaveFileName = *chosen;
    DataSet->continue_save();
    view.set_caption(SaveFileName);
    start_capture_beside(SaveFileName);
}

void acquisition_control::save_with_corrections()
{
    const std::string& name = DataSet->data_file;
    const std::string preset =
        name.substr(0, name.size() >= 4 ? name.size() - 4 : 0) + "_previewcorrected.dat";
    const auto chosen = ui.choose_save_file(preset);
    if (!chosen)
        return;

    const acquisition_panel p = ui.panel();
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
    if (!p.page_shown) {
        view.apply_post_processing_settings();
        return;
    }
    take_preview_inputs(p);
    DataSet->apply_scat = p.scat;
    DataSet->scat_method = p.scat_method;
    const double chosen = DataSet->set_scat_ref(text::leading_double(p.scat_wl_text));
    view.set_text(acquisition_text::E_ScatWL, text::general(chosen));
    view.frames_redraw();
}

void acquisition_control::step_reference(bool up)
{
    if (!DataLoaded || DataSet->a_wavelengths.empty())
        return;
    const auto last = static_cast<std::int32_t>(DataSet->a_wavelengths.size()) - 1;
    std::int32_t i = DataSet->scat_ref_a_index;
    if (i == no_scat_ref || i > last)
        i = last;
    if (up)
        i = i < last ? i + 1 : i;
    else
        i = i > 0 ? i - 1 : i;
    view.set_text(acquisition_text::E_ScatWL,
                  text::general(DataSet->a_wavelengths[static_cast<std::size_t>(i)]));
    apply_panel_settings();
}

void acquisition_control::enter_reference()
{
    if (!DataLoaded)
        return;
    if (!DataSet->a_wavelengths.empty())
        DataSet->set_scat_ref(text::leading_double(ui.panel().scat_wl_text));
    apply_panel_settings();
}

} // namespace vantrel
