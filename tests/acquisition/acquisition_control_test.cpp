/*
 * Tests the acquisition controller by driving it with a scripted user, a fake serial line fed by a
 * simulated meter, and a clock that only the test moves. Bytes from meter_simulator records are
 * queued on the shared fake_line; on each tick the controller reads them through fake_serial,
 * decodes them into its Reader and DataSet, and writes files. Each acquisition follows the same
 * order of calls: start, then ticks that step WaitingForData to Checking to AskSaveFile to
 * Acquiring, then stop. The fixture and every fake_serial the controller makes share one
 * fake_line, so the test sees opens and closes and feeds bytes in between ticks. One scripted_ui
 * object serves as both the question side and the observer side, so every dialog and every display
 * change lands in fields the test can check.
 */
#include "acquisition/acquisition_control.hpp"
#include "acquisition/capture_replay.hpp"
#include "common/error.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "instrument/meter_simulator.hpp"
#include "test_support.hpp"

#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// The meter's end of the line: bytes the test sends wait here until a read.
struct fake_line {
    // Bytes wait here in arrival order; send and send_closing append, read takes from the front.
    std::deque<std::uint8_t> pending;
    // When set, both open calls throw before marking the line open, so a failed start leaves open
    // false.
    bool refuse_open = false;
    bool open = false;
};

// Each instance holds the fixture's shared line, so a new port made for each start still reads the
// same queue.
class fake_serial : public Serial {
public:
    explicit fake_serial(std::shared_ptr<fake_line> l) : line(std::move(l)) {}
    void open(std::int32_t n) override
    {
        if (line->refuse_open)
            throw error("Could Not Open COM" + std::to_string(n));
        line->open = true;
    }
    void open_named(const std::string& name) override
    {
        if (line->refuse_open)
            throw error("Could Not Open " + name);
        line->open = true;
    }
    void close() override { line->open = false; }
    // Never waits: it returns as many bytes as are queued, up to count, and 0 when the queue is
    // empty, so a tick with nothing sent sees no data.
    std::size_t read(std::uint8_t* out, std::size_t count) override
    {
        std::size_t n = 0;
        for (; n < count && !line->pending.empty(); ++n) {
            out[n] = line->pending.front();
            line->pending.pop_front();
        }
        return n;
    }

private:
    std::shared_ptr<fake_line> line;
};

struct question {
    std::string text;
    std::string caption;
    bool ok_cancel;
};

// The user, scripted: answers come from queues, everything shown is recorded.
class scripted_ui : public acquisition_questions, public acquisition_observer {
public:
    acquisition_panel panel_state;
    // Questions that only show a message return true without taking an answer, so a queue like
    // {true, false} is used up only by OK/Cancel questions, in order.
    std::deque<bool> answers; // OK/Cancel questions; OK when the queue is empty
    std::vector<question> asked;
    // A queued nullopt also counts as a cancel, while an empty queue makes every save dialog
    // cancel.
    std::deque<std::optional<std::string>> save_answers; // cancelled when empty
    std::vector<std::string> save_presets;
    fac_cal_answer fac_answer = fac_cal_answer::accepted;
    double fac_value = 0.0;
    // -1 until the first query; after that it holds the value the dialog was opened with.
    double fac_shown = -1.0;
    int fac_queries = 0;
    bool continue_saving = false;
    int continue_queries = 0;
    std::map<acquisition_text, std::string> texts;
    std::string caption = "untouched";
    bool acquiring = false;
    bool timer = false;
    bool reference_spectra = false;
    IXO_Data* frames_data = nullptr;
    bool live = false;
    int redraws = 0;
    int arrivals = 0;
    // Runs while a question is open, as the window's nested event loop does.
    std::function<void()> while_asking;

    // Returns a copy, so the controller sees whatever the test put in panel_state before the call.
    acquisition_panel panel() override { return panel_state; }
    bool ask(acquisition_event /*about*/, const std::string& text, const std::string& cap,
             bool ok_cancel) override
    {
        asked.push_back({text, cap, ok_cancel});
        // Runs before the answer is taken, so ticks made from here see the question still open.
        if (while_asking)
            while_asking();
        if (!ok_cancel || answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<std::string> choose_save_file(const std::string& preset) override
    {
        save_presets.push_back(preset);
        if (save_answers.empty())
            return std::nullopt;
        auto a = save_answers.front();
        save_answers.pop_front();
        return a;
    }
    // Only an accepted answer writes fac_value back; cancelled or closed leaves the caller's value
    // as it was.
    fac_cal_answer ask_factory_cal_temp(double& value) override
    {
        ++fac_queries;
        fac_shown = value;
        if (fac_answer == fac_cal_answer::accepted)
            value = fac_value;
        return fac_answer;
    }
    bool ask_continue_saving() override
    {
        ++continue_queries;
        return continue_saving;
    }
    void set_text(acquisition_text which, const std::string& text) override
    {
        texts[which] = text;
        // The edit boxes are read back as the window's would be.
        if (which == acquisition_text::E_ScatWL)
            panel_state.scat_wl_text = text;
        if (which == acquisition_text::E_Temp)
            panel_state.temp_text = text;
    }
    void set_caption(const std::string& c) override { caption = c; }
    void set_acquiring(bool a) override { acquiring = a; }
    void set_reference_spectra_enabled(bool e) override { reference_spectra = e; }
    void set_poll_timer(bool r) override { timer = r; }
    void frames_set_data_set(IXO_Data* d) override { frames_data = d; }
    void frames_set_live_mode(bool l) override { live = l; }
    void frames_data_arrived() override { ++arrivals; }
    void frames_redraw() override { ++redraws; }

    // Gives "(unset)" for a field that was never set, which tells apart no write at all from a
    // write of an empty string.
    std::string text(acquisition_text which) const
    {
        const auto it = texts.find(which);
        return it == texts.end() ? std::string("(unset)") : it->second;
    }
};

// A controller wired to a scripted user, a fake line with a simulated meter
// on it and a clock the test moves.
class acquisition_test : public temp_dir_test {
protected:
    // Only this value moves time for the controller, through the lambda below; tick(n) moves it by
    // n whole seconds.
    std::time_t clock_now = 1'250'000'000;
    std::shared_ptr<fake_line> line = std::make_shared<fake_line>();
    scripted_ui ui;
    // An in-memory store, so a saved port number or name can be checked without touching the disk.
    reg settings{std::make_unique<memory_settings>()};
    // Members are built in order, so line and ui already exist when the controller takes these
    // references and factories.
    acquisition_control ctl{ui, ui, settings, [this] { return std::make_unique<fake_serial>(line); },
                            [this] { return clock_now; }};
    std::unique_ptr<meter_simulator> meter;

    // Sets the panel's device path and builds a meter from the same file, so the stream matches
    // the device file unless the settings s say otherwise.
    void use_device(const std::string& path, simulator_settings s = {})
    {
        ui.panel_state.device_path = path;
        devfile device;
        device.load(path);
        meter = std::make_unique<meter_simulator>(device, s);
    }

    // Only queues bytes; nothing is decoded until the next tick reads them.
    void send(std::size_t records)
    {
        for (std::size_t i = 0; i < records; ++i) {
            const auto r = meter->next_record();
            line->pending.insert(line->pending.end(), r.bytes.begin(), r.bytes.end());
        }
    }
    void send_closing()
    {
        const auto tail = meter->closing_bytes();
        line->pending.insert(line->pending.end(), tail.begin(), tail.end());
    }

    void tick(std::time_t advance = 0)
    {
        clock_now += advance;
        ctl.tick();
    }

    // Start, first bytes, serial check: the tick after this offers the file.
    void start_and_check(std::size_t records = 3)
    {
        // With an empty save-answer queue, the tick after this cancels the save dialog and
        // acquisition goes on in memory.
        ctl.start();
        ASSERT_TRUE(ui.timer);
        send(records);
        tick(); // acquisition_state::WaitingForData -> acquisition_state::Checking
        tick(); // acquisition_state::Checking -> acquisition_state::AskSaveFile
        ASSERT_EQ(ctl.AcqState, acquisition_state::AskSaveFile);
    }

    // What the bytes received so far decode to, by a reader of their own:
    // the records the acquisition must hold.
    std::deque<ixo_data> received_records() const
    {
        const std::string& device = ui.panel_state.device_path;
        auto reader = reader_for_device_file(device);
        reader->open_device_file(device);
        // Assumes the buffer still holds every byte received; with files rotated and nothing kept
        // in memory, it does not.
        reader->feed(ctl.Reader->buffer.data(), ctl.Reader->buffer.size());
        return reader->records;
    }

    void expect_same_records_as_reader() const
    {
        const std::deque<ixo_data> want = received_records();
        ASSERT_EQ(ctl.DataSet->records.size(), want.size());
        EXPECT_EQ(ctl.Reader->decoded_count, want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(ctl.DataSet->records[i].time, want[i].time);
            EXPECT_EQ(ctl.DataSet->records[i].a, want[i].a);
            EXPECT_EQ(ctl.DataSet->records[i].c, want[i].c);
        }
    }

    // A copy of the Ixo example whose channel list is one line short.
    std::string short_device_file()
    {
        // The loop bound i + 1 < size leaves out the last line, so a file of N lines is written as
        // N - 1.
        auto lines = read_lines(example("ixo_86.dev"));
        std::string text;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            std::string l = lines[i];
            // A line that starts with 86 and a tab is written with 85 in that place; every other
            // kept line is copied unchanged.
            if (l.rfind("86\t", 0) == 0)
                l = "85" + l.substr(2);
            text += l + "\n";
        }
        write_text(path("short.dev"), text);
        return path("short.dev");
    }
};

} // namespace

TEST_F(acquisition_test, a_whole_acquisition_writes_every_record_to_the_continuous_file)
{
    use_device(example("ixo_86.dev"));
    ui.panel_state.port_number = 7;
    // The port number is read from the panel at start and stored in the settings, as the check on
    // commport below shows.
    ctl.start();
    EXPECT_TRUE(ui.acquiring);
    EXPECT_TRUE(ui.live);
    EXPECT_FALSE(ui.reference_spectra);
    EXPECT_EQ(ui.caption, "");
    EXPECT_EQ(ui.frames_data, ctl.DataSet.get());
    EXPECT_EQ(ui.text(acquisition_text::L_FacCalTemp), "Device File Calibration Temp: 21.4");
    EXPECT_EQ(ui.text(acquisition_text::E_IXOFile), "(Collecting data--please don't use until finished)");
    EXPECT_EQ(settings.commport, 7);
    EXPECT_TRUE(line->open);
    EXPECT_EQ(ctl.DataSet->a_wavelengths.size(), 86U);
    // The scattering reference is whichever a wavelength the controller picked near 715 nm, so it
    // is checked with a tolerance and not by exact value.
    EXPECT_NEAR(ctl.DataSet->scat_ref_a_wl, 715.0, 2.5);
    // The preview's temperature correction has the device file's reference.
    EXPECT_FLOAT_EQ(static_cast<float>(ctl.DataSet->factory_cal_temp), 21.4F);

    tick();
    EXPECT_EQ(ui.text(acquisition_text::L_Progress), "Waiting for data...");
    EXPECT_EQ(ctl.AcqState, acquisition_state::WaitingForData);

    send(4);
    tick();
    EXPECT_EQ(ctl.AcqState, acquisition_state::Checking);
    tick();
    EXPECT_EQ(ctl.AcqState, acquisition_state::AskSaveFile);

    // The clock moves by 1 s on this tick, so the expected default name is built from clock_now
    // after it has moved.
    ui.save_answers.push_back(path("cast.dat"));
    tick(1);
    EXPECT_EQ(ctl.AcqState, acquisition_state::Acquiring);
    EXPECT_EQ(ui.save_presets.back(), default_acquisition_name(meter_model::ixo, 212, clock_now));
    EXPECT_EQ(ctl.SaveFileName, path("cast.dat"));
    EXPECT_EQ(ui.caption, path("cast.dat"));
    EXPECT_EQ(ctl.DataSet->data_file, path("cast.dat"));

    // send(i % 3) sends 0, 1, 2, 0, ... records, 19 in all over the 20 ticks; the ticks with
    // nothing sent check that one quiet second neither stops nor loses data.
    for (int i = 0; i < 20; ++i) {
        send(i % 3);
        tick(1);
        expect_same_records_as_reader();
    }
    EXPECT_GT(ui.arrivals, 0);
    EXPECT_GT(ui.redraws, 0);
    // Only the newest packet is kept, with its raw counts.
    const auto& packets = ctl.Reader->packets;
    ASSERT_EQ(packets.size(), 1U);
    EXPECT_EQ(packets.back().a_signal.size(), 86U);
    EXPECT_NE(ui.text(acquisition_text::L_SizeOfFile).find("File size: "), std::string::npos);

    // The 4 records before the save, the 19 in the loop and these 2 make 25, which satisfies the
    // check for more than 20 below.
    send(2);
    send_closing();
    tick();
    // After stop the file box shows the continuous file's name, and the state goes back to
    // WaitingForData so the next start begins clean.
    ctl.stop();
    EXPECT_FALSE(ui.timer);
    EXPECT_FALSE(ui.acquiring);
    EXPECT_FALSE(ui.live);
    EXPECT_EQ(ctl.AcqState, acquisition_state::WaitingForData);
    EXPECT_EQ(ctl.SaveFileName, "");
    EXPECT_EQ(ui.text(acquisition_text::E_IXOFile), path("cast.dat"));
    EXPECT_EQ(ui.text(acquisition_text::L_Progress), "");
    EXPECT_FALSE(line->open);
    EXPECT_TRUE(ui.asked.empty());

    // The file holds exactly the records received, in the device file's layout.
    const std::deque<ixo_data> received = received_records();
    IXO_Data back;
    back.load_file(path("cast.dat"), false);
    ASSERT_EQ(back.records.size(), received.size());
    // Guards against the loop below passing on an almost empty file.
    ASSERT_GT(back.records.size(), 20U);
    for (std::size_t i = 0; i < back.records.size(); ++i) {
        EXPECT_NEAR(back.records[i].time, received[i].time, 1e-6);
        for (std::size_t w = 0; w < 86; ++w)
            EXPECT_NEAR(back.records[i].a[w], received[i].a[w],
                        1e-9 + 1e-9 * std::fabs(back.records[i].a[w]));
    }
}

TEST_F(acquisition_test, time_outs_come_after_more_than_their_whole_seconds)
{
    use_device(example("ixo_86.dev"));
    // No data: the question at 21 s; OK gives another 21 s; Cancel stops.
    ui.answers = {true, false};
    ctl.start();
    // 20 s with no data asks nothing; the question comes only at 21 s, so the limit is more than
    // 20 whole seconds and not 20 or more.
    tick(20);
    EXPECT_TRUE(ui.asked.empty());
    tick(1);
    ASSERT_EQ(ui.asked.size(), 1U);
    EXPECT_EQ(ui.asked[0].text, "Device timed out.  Continue waiting?");
    EXPECT_EQ(ui.asked[0].caption, "No data yet...");
    EXPECT_TRUE(ui.asked[0].ok_cancel);
    EXPECT_EQ(ctl.AcqState, acquisition_state::WaitingForData);
    // OK restarts the wait from the moment of the answer, so the second question again needs 21
    // more seconds.
    tick(20);
    EXPECT_EQ(ui.asked.size(), 1U);
    tick(1);
    ASSERT_EQ(ui.asked.size(), 2U);
    EXPECT_FALSE(ui.timer);
    EXPECT_FALSE(ui.acquiring);
    EXPECT_EQ(ui.text(acquisition_text::E_IXOFile), "(data not saved)");

    // Bytes that never bring a serial number: the parse question at 31 s.
    ui.asked.clear();
    ui.answers = {true, false};
    ctl.start();
    // 300 bytes of one repeated value: enough to leave WaitingForData but never enough to decode a
    // serial number.
    line->pending.assign(300, 0x55);
    tick();
    EXPECT_EQ(ctl.AcqState, acquisition_state::Checking);
    tick(30);
    EXPECT_TRUE(ui.asked.empty());
    tick(1);
    ASSERT_EQ(ui.asked.size(), 1U);
    EXPECT_EQ(ui.asked[0].caption, "Unable to parse data");
    EXPECT_EQ(ui.asked[0].text.substr(0, 47), "Unable to parse data.  This keep be one of a fe");
    EXPECT_EQ(ctl.AcqState, acquisition_state::Checking);
    // The OK answer gives another wait of more than 30 s; the second question's Cancel then stops
    // the acquisition.
    tick(31);
    EXPECT_EQ(ui.asked.size(), 2U);
    EXPECT_FALSE(ui.timer);

    // acquisition_state::Acquiring with no new byte: the disconnect message at 11 s, the stop at the next
    // tick.
    ui.asked.clear();
    // The save dialog gets no answer here, so it is cancelled.
    start_and_check();
    tick(); // acquisition_state::AskSaveFile (cancelled) -> acquisition_state::Acquiring
    send(1);
    tick();
    // 10 s plus 1 s makes the 11 s limit during acquisition, shorter than the 21 s limit while
    // waiting for the first data.
    tick(10);
    EXPECT_TRUE(ui.asked.empty());
    tick(1);
    ASSERT_EQ(ui.asked.size(), 1U);
    EXPECT_EQ(ui.asked[0].text, "Device timed out.  Did it get disconnected?");
    EXPECT_EQ(ui.asked[0].caption, "It stopped giving me data....");
    // The stop is put off to the next tick, so the timer is still running here and the tick below
    // stops it.
    EXPECT_EQ(ctl.AcqState, acquisition_state::StopPending);
    EXPECT_TRUE(ui.timer);
    tick();
    EXPECT_FALSE(ui.timer);
    EXPECT_EQ(ctl.AcqState, acquisition_state::WaitingForData);
}

TEST_F(acquisition_test, ticks_while_a_question_is_open_keep_reading_and_decide_nothing)
{
    use_device(example("ixo_86.dev"));
    std::vector<acquisition_state> states_seen;
    // Each nested tick moves the clock 15 s past the 11 s limit while the disconnect question is
    // open, yet the state stays Hold, so the open question blocks a second one.
    ui.while_asking = [&] {
        for (int i = 0; i < 5; ++i) {
            send(1);
            tick(15);
            states_seen.push_back(ctl.AcqState);
        }
    };
    ui.answers = {false};
    start_and_check();
    tick(); // cancelled save dialog -> acquisition_state::Acquiring
    send(1);
    tick();
    tick(11); // the disconnect message, with nested ticks bringing records
    ASSERT_EQ(ui.asked.size(), 1U);
    EXPECT_EQ(states_seen, std::vector<acquisition_state>(5, acquisition_state::Hold));
    // Records sent during the nested ticks are still decoded; Hold pauses decisions, not reading.
    expect_same_records_as_reader();
    EXPECT_EQ(ctl.AcqState, acquisition_state::StopPending);
    EXPECT_TRUE(ui.timer);
}

TEST_F(acquisition_test, a_stream_that_does_not_match_the_device_file_stops_with_its_message)
{
    // The serial number: the stream's first, the device file's second.
    simulator_settings other;
    // Only the stream's serial changes; the device file still says 212, and the message names both
    // numbers.
    other.serial_number = 4242;
    use_device(example("ixo_86.dev"), other);
    ctl.start();
    send(3);
    tick();
    tick();
    ASSERT_EQ(ui.asked.size(), 1U);
    EXPECT_EQ(ui.asked[0].text,
              "The serial number of the device, 4242, does not match the serial number of the "
              "device file, 212");
    EXPECT_EQ(ui.asked[0].caption, "Serial number mismatch");
    // A message with only an OK button, so answers queued in ui.answers are left alone.
    EXPECT_FALSE(ui.asked[0].ok_cancel);
    EXPECT_FALSE(ui.timer);
    EXPECT_EQ(ctl.AcqState, acquisition_state::WaitingForData);

    // The wavelength count.
    ui.asked.clear();
    // Resets the meter to the device file's own serial, then points the panel at the shortened
    // copy, so only the channel count differs.
    use_device(example("ixo_86.dev"));
    ui.panel_state.device_path = short_device_file();
    ctl.start();
    ASSERT_TRUE(ui.timer);
    send(3);
    tick();
    tick();
    ASSERT_EQ(ui.asked.size(), 1U);
    EXPECT_EQ(ui.asked[0].caption, "Odds are it's a device file mismatch");
    EXPECT_EQ(ui.asked[0].text.substr(0, 60), "The number of wavelengths this device outputs does not match");
    EXPECT_FALSE(ui.timer);
}

TEST_F(acquisition_test, failed_starts_tell_why_and_leave_the_program_idle)
{
    // A device file that cannot be read: its loader's text, no caption of its own.
    ui.panel_state.device_path = path("missing.dev");
    // The data set is replaced even when the device file cannot be loaded, and the frames are
    // given the new one.
    IXO_Data* before = ctl.DataSet.get();
    ctl.start();
    ASSERT_EQ(ui.asked.size(), 1U);
    // The loader's error text is shown as it is, with an empty caption.
    EXPECT_EQ(ui.asked[0].caption, "");
    EXPECT_FALSE(ui.asked[0].text.empty());
    EXPECT_FALSE(ui.timer);
    EXPECT_FALSE(ui.acquiring);
    EXPECT_NE(ctl.DataSet.get(), before);
    EXPECT_EQ(ui.frames_data, ctl.DataSet.get());

    // A port that will not open.
    ui.asked.clear();
    ui.panel_state.device_path = example("ixo_86.dev");
    ui.panel_state.port_number = 3;
    line->refuse_open = true;
    ctl.start();
    ASSERT_EQ(ui.asked.size(), 1U);
    EXPECT_EQ(ui.asked[0].text, "Could Not Open COM3");
    EXPECT_EQ(ui.asked[0].caption, "Comm Error");
    EXPECT_FALSE(ui.timer);
    // A port name, once given, is used in place of the number and is stored in the settings even
    // though the open failed.
    ui.panel_state.port_name = "/dev/ttyUSB0";
    ctl.start();
    EXPECT_EQ(ui.asked.back().text, "Could Not Open /dev/ttyUSB0");
    EXPECT_EQ(settings.commport_name, "/dev/ttyUSB0");

    // The start page must be the one shown.
    ui.asked.clear();
    line->refuse_open = false;
    // With the start page not shown, start does nothing: no new data set, no timer and no
    // question.
    ui.panel_state.page_shown = false;
    before = ctl.DataSet.get();
    ctl.start();
    EXPECT_EQ(ctl.DataSet.get(), before);
    EXPECT_FALSE(ui.timer);
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(acquisition_test, a_device_file_without_factory_temperature_asks_for_it)
{
    std::string text;
    // Replaces the line starting with tcal: by text that cannot be parsed, so the device file has
    // no calibration temperature.
    for (const auto& l : read_lines(example("ixo_86.dev")))
        text += (l.rfind("tcal:", 0) == 0 ? std::string("no calibration temperature here") : l) + "\n";
    write_text(path("notcal.dev"), text);
    ui.panel_state.device_path = path("notcal.dev");

    // Cancelling the temperature dialog stops the start before the port is opened.
    ui.fac_answer = fac_cal_answer::cancelled;
    ctl.start();
    EXPECT_EQ(ui.fac_queries, 1);
    EXPECT_EQ(ui.text(acquisition_text::L_FacCalTemp), "Unable to parse Factory Temperature Calibration");
    EXPECT_FALSE(ui.timer);
    EXPECT_FALSE(ui.acquiring);
    EXPECT_FALSE(line->open);

    ui.fac_answer = fac_cal_answer::accepted;
    ui.fac_value = 19.25;
    ctl.start();
    EXPECT_TRUE(ui.timer);
    // The label shows one decimal place, so 19.25 appears as 19.2 while the data set keeps the
    // full 19.25.
    EXPECT_EQ(ui.text(acquisition_text::L_FacCalTemp), "Device File Calibration Temp: 19.2");
    EXPECT_DOUBLE_EQ(ctl.DataSet->factory_cal_temp, 19.25);
    ctl.stop();

    // The dialog shows the last entry; closing it keeps the device file's value.
    ui.fac_answer = fac_cal_answer::closed;
    ctl.start();
    EXPECT_EQ(ui.fac_shown, 19.25);
    EXPECT_TRUE(ui.timer);
    EXPECT_EQ(ctl.DataSet->factory_cal_temp, static_cast<double>(ctl.Reader->device->fac_cal_temp));
}

TEST_F(acquisition_test, without_a_continuous_file_the_acquisition_goes_on_in_memory)
{
    use_device(example("ixo_86.dev"));
    // The save dialog cancelled: no file, the default name as the data set's name.
    start_and_check();
    tick();
    EXPECT_EQ(ctl.AcqState, acquisition_state::Acquiring);
    // The user sees plainly that the records reach no file.
    EXPECT_EQ(ui.text(acquisition_text::L_SizeOfFile), not_saving_text);
    EXPECT_EQ(ui.caption, not_saving_caption);
    // The data set takes the offered default name even though no file was chosen.
    EXPECT_EQ(ctl.DataSet->data_file, ui.save_presets.back());
    send(2);
    tick();
    ctl.stop();
    EXPECT_EQ(ui.text(acquisition_text::E_IXOFile), "(data not saved)");
    EXPECT_TRUE(ui.asked.empty());

    // A file that cannot be opened: the user is told, recording goes on.
    ui.save_answers.push_back(path("no/such/dir/cast.dat"));
    start_and_check();
    tick();
    ASSERT_EQ(ui.asked.size(), 1U);
    EXPECT_EQ(ui.asked[0].text, "Unable to open file for saving.  Is this file opened in another program?");
    // The failed open clears the save name and acquisition goes on in memory; the data set still
    // gains the records.
    EXPECT_EQ(ctl.SaveFileName, "");
    EXPECT_EQ(ctl.AcqState, acquisition_state::Acquiring);
    send(2);
    tick();
    EXPECT_GT(ctl.DataSet->records.size(), 2U);
}

TEST_F(acquisition_test, a_second_acquisition_starts_its_file_at_its_own_first_record)
{
    use_device(example("ixo_86.dev"));
    // The same fixture runs two acquisitions in turn, so anything left over from the first would
    // turn up in the second file.
    for (const std::string name : {"first.dat", "second.dat"}) {
        ui.save_answers.push_back(path(name));
        start_and_check(2);
        tick();
        for (int i = 0; i < 5; ++i) {
            send(1);
            tick();
        }
        send_closing();
        tick();
        ctl.stop();
        IXO_Data back;
        back.load_file(path(name), false);
        EXPECT_EQ(back.records.size(), ctl.Reader->decoded_count) << name;
        // 2 records from start_and_check plus the 5 sent in the loop make 7; the closing bytes add
        // no record.
        EXPECT_EQ(back.records.size(), 7U) << name;
        // Drops any bytes still queued so the second acquisition starts on a clean line.
        line->pending.clear();
    }
}

TEST_F(acquisition_test, saving_from_the_device_idle_while_saving_and_while_not_saving)
{
    use_device(example("ixo_86.dev"));
    ui.save_answers.push_back(path("cont.dat"));
    start_and_check(4);
    tick();
    send(1);
    tick();
    // The 4 records from start_and_check plus the 1 just sent: the snapshot below must hold
    // exactly these.
    const std::size_t so_far = ctl.DataSet->records.size();

    // While the continuous file is open: asked first, then a snapshot data file.
    ui.answers = {true};
    ui.save_answers.push_back(path("snap.dat"));
    ctl.save_from_device();
    ASSERT_EQ(ui.asked.size(), 1U);
    EXPECT_EQ(ui.asked[0].caption, "You're still in the middle of things....");
    EXPECT_EQ(ui.caption, path("snap.dat"));
    // The snapshot does not replace the continuous file; only the caption moves to the snapshot's
    // name.
    EXPECT_EQ(ctl.SaveFileName, path("cont.dat"));
    IXO_Data snap;
    snap.load_file(path("snap.dat"), false);
    EXPECT_EQ(snap.records.size(), so_far);
    ctl.stop();

    // Not saving: the continue-saving dialog. "Just save what has been read"
    // writes a snapshot; continuing writes all records so far and goes on.
    start_and_check(4);
    tick(); // save dialog cancelled
    send(1);
    tick();
    ui.continue_saving = false;
    ui.save_answers.push_back(path("just.dat"));
    ctl.save_from_device();
    EXPECT_EQ(ui.continue_queries, 1);
    // Just saving what has been read writes a snapshot and leaves the acquisition without a
    // continuous file.
    EXPECT_EQ(ctl.SaveFileName, "");
    IXO_Data just;
    just.load_file(path("just.dat"), false);
    EXPECT_EQ(just.records.size(), ctl.DataSet->records.size());

    ui.continue_saving = true;
    ui.save_answers.push_back(path("late.dat"));
    ctl.save_from_device();
    EXPECT_EQ(ui.continue_queries, 2);
    // Choosing to continue makes the chosen file the continuous one, starting with every record so
    // far, so at stop it holds all of them.
    EXPECT_EQ(ctl.SaveFileName, path("late.dat"));
    for (int i = 0; i < 3; ++i) {
        send(1);
        tick();
    }
    send_closing();
    tick();
    ctl.stop();
    IXO_Data late;
    late.load_file(path("late.dat"), false);
    EXPECT_EQ(late.records.size(), ctl.Reader->decoded_count);
    EXPECT_GT(late.records.size(), just.records.size());

    // Idle: saved at once.
    ui.save_answers.push_back(path("idle.dat"));
    ctl.save_from_device();
    IXO_Data idle;
    idle.load_file(path("idle.dat"), false);
    EXPECT_EQ(idle.records.size(), ctl.DataSet->records.size());
}

TEST_F(acquisition_test, the_preview_follows_the_panel)
{
    use_device(example("ixo_86.dev"));
    ctl.start();
    // Nothing at all while there are no records, not even a redraw.
    ui.panel_state.scat = true;
    // With no records yet, applying the panel neither marks scattering on nor redraws.
    ctl.apply_panel_settings();
    EXPECT_EQ(ui.redraws, 0);
    EXPECT_FALSE(ctl.DataSet->apply_scat);

    send(3);
    tick();
    const struct {
        scattering_method method;
    } methods[] = {
        {scattering_method::proportional}, {scattering_method::baseline}, {scattering_method::fixed}};
    for (const auto& m : methods) {
        ui.panel_state.scat_method = m.method;
        // The edit texts have units and words around them: "12.5 C" reads as 12.5, and "salty"
        // reads as 0.
        ui.panel_state.scat_wl_text = "650nm";
        ui.panel_state.temp_text = "12.5 C";
        ui.panel_state.saln_text = "salty";
        ctl.apply_panel_settings();
        EXPECT_EQ(ctl.DataSet->scat_method, m.method);
        EXPECT_TRUE(ctl.DataSet->apply_scat);
        EXPECT_EQ(ctl.DataSet->const_temp, 12.5);
        EXPECT_EQ(ctl.DataSet->const_saln, 0.0);
    }
    const double chosen = ctl.DataSet->scat_ref_a_wl;
    // The reference is put back into its box in the general number format, so what the box shows
    // matches the value picked.
    EXPECT_EQ(ui.text(acquisition_text::E_ScatWL), text::general(chosen));

    // Stepping the reference stops at both ends of the a list.
    const auto& a = ctl.DataSet->a_wavelengths;
    ui.panel_state.scat_wl_text = text::general(a.front());
    // Entering the box's text makes it the reference; each step then moves one place along the a
    // wavelength list and stays put at either end.
    ctl.enter_reference();
    ctl.step_reference(false);
    EXPECT_EQ(ui.text(acquisition_text::E_ScatWL), text::general(a.front()));
    ctl.step_reference(true);
    EXPECT_EQ(ui.text(acquisition_text::E_ScatWL), text::general(a[1]));
    ui.panel_state.scat_wl_text = text::general(a.back());
    ctl.enter_reference();
    ctl.step_reference(true);
    EXPECT_EQ(ui.text(acquisition_text::E_ScatWL), text::general(a.back()));
}

TEST_F(acquisition_test, the_automatic_temperature_comes_from_the_ixo_meter_only)
{
    // The same flow runs once for each meter model; the eqa device needs 2 records instead of 3 to
    // pass the check.
    for (const std::string dev : {"ixo_86.dev", "eqa_9.dev"}) {
        use_device(example(dev));
        // Erasing the entry means a stale value from the first pass cannot make the eqa check
        // pass.
        ui.texts.erase(acquisition_text::E_Temp);
        ui.panel_state.auto_temp = true;
        start_and_check(dev == "ixo_86.dev" ? 3 : 2);
        tick();
        send(1);
        tick();
        if (dev == "ixo_86.dev") {
            // The automatic temperature is the newest packet's external temperature, written in
            // the general format.
            EXPECT_EQ(ui.text(acquisition_text::E_Temp),
                      text::general(ctl.Reader->packets.back().ext_temperature));
            EXPECT_FALSE(ui.reference_spectra);
        } else {
            EXPECT_EQ(ui.text(acquisition_text::E_Temp), "(unset)");
            EXPECT_TRUE(ui.reference_spectra);
            EXPECT_EQ(ctl.DataSet->model, meter_model::eqa);
            // For this eqa device file the data set has 18 entries in its column list.
            EXPECT_EQ(ctl.DataSet->column_is_a.size(), 18U);
        }
        ctl.stop();
        line->pending.clear();
    }
}

TEST(acquisition_names, default_names_and_size_texts)
{
    // 23:59:59 local time gives minute field 60 and second field 60.
    EXPECT_EQ(default_acquisition_name(meter_model::ixo, 123, local_time_of(2009, 8, 5, 23, 59, 59)),
              "ixo_123_20090805236060.dat");
    // Minute and second each show one more than the clock, as in the comment above.
    EXPECT_EQ(default_acquisition_name(meter_model::eqa, 7, local_time_of(2009, 8, 5, 14, 3, 7)),
              "eqa_7_20090805140408.dat");

    const struct {
        std::uintmax_t bytes;
        const char* text;
    } sizes[] = {{0, "File size: 0 bytes"},      {1023, "File size: 1023 bytes"},
                 {1024, "File size: 1 KB"},      {1048575, "File size: 1023 KB"},
                 {1048576, "File size: 1.0 MB"}, {5 * 1048576 + 524288, "File size: 5.5 MB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(file_size_text(s.bytes), s.text);
}

// Three and a half minutes of records into minute files, the recorder keeping
// nothing in memory: each file stands on its own and every record is in one.
TEST_F(acquisition_test, rotated_files_start_on_the_minute_and_hold_every_record_once)
{
    use_device(example("ixo_86.dev"));
    // The 45 s start makes the first file cover only 15 s, and its name still carries the whole
    // minute, 100000.
    const double start = utc::from_civil(2026, 12, 12, 10, 0, 45.0);
    double utc_now = start;
    ctl.wall_clock = [&] { return utc_now; };
    ctl.rotate_seconds = 60;
    // With rotation at 60 s and nothing kept, each tick's records are written out and dropped from
    // memory.
    ctl.keep_seconds = 0.0;
    // Each data file gets a raw capture named from R.bin and the same minute.
    ctl.raw_capture_path = path("R.bin");
    ui.save_answers.push_back(path("D.dat"));
    start_and_check(2);
    std::size_t most_held = 0;
    // 420 ticks of 2 records each, every tick 0.5 s later than the one before; the last tick is at
    // 10:04:14.55, so the files cover five minutes.
    for (int k = 0; k < 840; k += 2) {
        send(2);
        utc_now = start + 0.25 * k + 0.05; // the poll sees the records a little late
        tick();
        most_held = std::max(most_held, ctl.DataSet->records.size());
    }
    ctl.stop();
    ASSERT_TRUE(ui.asked.empty()) << ui.asked.front().text;
    // Memory holds no more than a tick's records and bytes, after any number of them.
    EXPECT_LE(most_held, 6u);
    // The byte buffer is trimmed as well, so memory stays small however long the recording runs.
    EXPECT_LT(ctl.Reader->buffer.size(), 4000u);

    std::size_t in_files = 0;
    for (const char* minute : {"100000", "100100", "100200", "100300", "100400"}) {
        const std::string data = path(std::string("D_20261212T") + minute + "Z.dat");
        const std::string raw = path(std::string("R_20261212T") + minute + "Z.bin");
        SCOPED_TRACE(data);
        ASSERT_TRUE(std::filesystem::exists(data));
        IXO_Data file;
        file.load_file(data, false);
        ASSERT_FALSE(file.records.empty());
        EXPECT_EQ(file.records.front().time, 0.0); // the file's times count from its first record
        for (const ixo_data& r : file.records)
            EXPECT_EQ(std::floor(r.utc / 60.0), std::floor(file.records.front().utc / 60.0));
        // The file's raw capture replays to the same records.
        IXO_Data replayed;
        std::unique_ptr<parent_reader> reader;
        // Replays the raw bytes through the device file, so the data file and the raw capture have
        // to agree record by record.
        replay_capture(replayed, reader, raw, example("ixo_86.dev"));
        ASSERT_EQ(replayed.records.size(), file.records.size());
        for (std::size_t i = 0; i < file.records.size(); ++i) {
            EXPECT_NEAR(replayed.records[i].time, file.records[i].time, 1e-6);
            EXPECT_NEAR(replayed.records[i].a[40], file.records[i].a[40], 1e-9);
        }
        in_files += file.records.size();
    }
    // With rotation on, the chosen name is only a stem: no file is written under D.dat itself.
    EXPECT_FALSE(std::filesystem::exists(path("D.dat")));
    EXPECT_EQ(in_files, ctl.Reader->decoded_count);
    // The 2 records from start_and_check plus 420 ticks of 2 make 842, split among the five files
    // with none lost or repeated.
    EXPECT_EQ(in_files, 842u);
}
