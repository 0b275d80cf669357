/*
 * Runs the acquire command as a child process against a simulated Ixo meter on a pseudo-terminal,
 * and checks its exit code, its stderr text and the files it leaves. start_meter must run first,
 * because it stores the pty path that start_acquire passes with --port.
 * expect_file_matches_its_capture replays the raw capture with the replay command and requires the
 * data file to hold exactly the same records. Tests of failed starts point --port at a path that
 * does not exist, so no meter is needed.
 */
#include "cli_child.hpp"
#include "dataset/ixo_data.hpp"
#include "test_support.hpp"

#include <chrono>

using namespace vantrel;
using namespace vantrel::testing;
using namespace std::chrono_literals;

namespace {

class acquire_test : public temp_dir_test {
protected:
    // A simulated Ixo meter on a pseudo-terminal.
    std::unique_ptr<cli_child> start_meter(const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {"simulate", "--device", example("ixo_86.dev"),
                                         "--pty",    "--rate",   "40"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto meter = std::make_unique<cli_child>(args);
        // Stores the meter's pty path for start_acquire. It stays empty if nothing is printed
        // within 5 s, which each test asserts against.
        pty = meter->first_line(5000ms);
        return meter;
    }

    std::unique_ptr<cli_child> start_acquire(const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = {"acquire",        "--device", example("ixo_86.dev"),
                                         "--port",         pty,        "-o",
                                         path("live.dat"), "--raw",    path("live.bin")};
        args.insert(args.end(), extra.begin(), extra.end());
        // Stderr goes to a file, so the tests can compare the whole message text.
        return std::make_unique<cli_child>(args, path("stderr.txt"));
    }

    // The continuous file holds exactly the records the capture replays to.
    void expect_file_matches_its_capture(std::size_t at_least)
    {
        auto replay = cli_child(
            {"replay", path("live.bin"), "--device", example("ixo_86.dev"), "-o", path("replay.dat")});
        ASSERT_TRUE(replay.wait_for(20s));
        ASSERT_TRUE(replay.exited_cleanly());
        IXO_Data live;
        live.load_file(path("live.dat"), false);
        IXO_Data replayed;
        replayed.load_file(path("replay.dat"), false);
        ASSERT_GE(live.records.size(), at_least);
        ASSERT_EQ(live.records.size(), replayed.records.size());
        for (std::size_t i = 0; i < live.records.size(); ++i) {
            // Equality here is exact, not within a tolerance: the live file and the replayed file
            // must match bit for bit.
            EXPECT_EQ(live.records[i].time, replayed.records[i].time) << i;
            EXPECT_EQ(live.records[i].a, replayed.records[i].a) << i;
            EXPECT_EQ(live.records[i].c, replayed.records[i].c) << i;
        }
    }

    std::string pty;
};

} // namespace

TEST_F(acquire_test, a_meter_that_goes_away_stops_after_the_time_out_with_every_record_kept)
{
    auto meter = start_meter({"--records", "30"});
    ASSERT_FALSE(pty.empty());
    auto acquire = start_acquire({});
    // The meter stops by itself after its 30 records.
    ASSERT_TRUE(meter->wait_for(10s));
    // The pseudo-terminal is gone: 10 whole seconds later the acquisition stops.
    ASSERT_TRUE(acquire->wait_for(20s));
    EXPECT_EQ(acquire->exit_code(), 1);
    // No question the terminal cannot answer: what the command does instead.
    EXPECT_EQ(read_text(path("stderr.txt")),
              "No data from the meter for 10 s: it may have been disconnected; stopping.\n");
    // All 30 records sent must be in the data file.
    expect_file_matches_its_capture(30);
}

TEST_F(acquire_test, a_signal_ends_the_recording_cleanly)
{
    auto meter = start_meter({"--records", "100000"});
    ASSERT_FALSE(pty.empty());
    auto acquire = start_acquire({});
    std::this_thread::sleep_for(2500ms);
    acquire->signal(SIGTERM);
    ASSERT_TRUE(acquire->wait_for(10s));
    // A terminating signal is a normal end: exit code 0 and nothing written to stderr.
    EXPECT_EQ(acquire->exit_code(), 0);
    EXPECT_EQ(read_text(path("stderr.txt")), "");
    expect_file_matches_its_capture(20);
}

TEST_F(acquire_test, a_meter_of_another_serial_number_is_refused)
{
    auto meter = start_meter({"--records", "100000", "--serial", "4242"});
    ASSERT_FALSE(pty.empty());
    // The duration gives the run time to go on, but the refusal must come well before it ends.
    auto acquire = start_acquire({"--duration", "20"});
    ASSERT_TRUE(acquire->wait_for(15s));
    EXPECT_EQ(acquire->exit_code(), 1);
    EXPECT_EQ(
        read_text(path("stderr.txt")),
        "Serial number mismatch: The serial number of the device, 4242, does not match the serial number of "
        "the device file, 212\n");
}

TEST_F(acquire_test, failed_starts_exit_with_their_message)
{
    // A device file without a factory calibration temperature, and none given.
    std::string text;
    for (const auto& l : read_lines(example("ixo_86.dev")))
        text += (l.rfind("tcal:", 0) == 0 ? std::string("no temperature") : l) + "\n";
    write_text(path("notcal.dev"), text);
    pty = path("no-such-port");
    {
        cli_child acquire({"acquire", "--device", path("notcal.dev"), "--port", pty, "-o", path("x.dat")},
                          path("stderr.txt"));
        ASSERT_TRUE(acquire.wait_for(10s));
        EXPECT_EQ(acquire.exit_code(), 1);
        EXPECT_EQ(read_text(path("stderr.txt")), path("notcal.dev") +
                                                     ": the device file gives no factory calibration "
                                                     "temperature; give it with --fac-cal-temp.\n");
    }
    // Given one, the start goes on to the port, which is not there.
    {
        cli_child acquire({"acquire", "--device", path("notcal.dev"), "--port", pty, "-o", path("x.dat"),
                           "--fac-cal-temp", "20.5"},
                          path("stderr.txt"));
        ASSERT_TRUE(acquire.wait_for(10s));
        EXPECT_EQ(acquire.exit_code(), 1);
        EXPECT_EQ(read_text(path("stderr.txt")), "Comm Error: Could Not Open " + pty + "\n");
    }
    // Neither failed start may leave a data file behind.
    EXPECT_FALSE(std::filesystem::exists(path("x.dat")));
}

TEST_F(acquire_test, output_files_are_made_before_the_meter_is_waited_for_and_never_overwritten)
{
    pty = path("no-such-port");
    const auto started = std::chrono::steady_clock::now();
    {
        cli_child acquire(
            {"acquire", "--device", example("ixo_86.dev"), "--port", pty, "-o", path("missing/x.dat")},
            path("stderr.txt"));
        ASSERT_TRUE(acquire.wait_for(3s));
        EXPECT_EQ(acquire.exit_code(), 1);
    }
    // The bad output directory is found before any wait for the meter, so the command fails within
    // 3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    // rfind with position 0 checks that stderr starts with this text.
    EXPECT_EQ(read_text(path("stderr.txt")).rfind(path("missing/x.dat") + ": cannot be created", 0), 0u)
        << read_text(path("stderr.txt"));

    write_text(path("old.dat"), "an earlier recording\n");
    write_text(path("old.bin"), "its bytes");
    // The cases are: an existing data file, an existing raw file, the same path used for both
    // outputs, and the device file used as the raw output. Each must fail without creating either
    // new file.
    for (const auto& [data, raw] :
         {std::pair{path("old.dat"), path("new.bin")}, std::pair{path("new.dat"), path("old.bin")},
          std::pair{path("new.dat"), path("new.dat")}, std::pair{path("new.dat"), example("ixo_86.dev")}}) {
        cli_child acquire(
            {"acquire", "--device", example("ixo_86.dev"), "--port", pty, "-o", data, "--raw", raw},
            path("stderr.txt"));
        ASSERT_TRUE(acquire.wait_for(3s));
        EXPECT_EQ(acquire.exit_code(), 1) << data << " " << raw;
        EXPECT_FALSE(std::filesystem::exists(path("new.dat")));
        EXPECT_FALSE(std::filesystem::exists(path("new.bin")));
    }
    // The earlier files are left exactly as they were.
    EXPECT_EQ(read_text(path("old.dat")), "an earlier recording\n");
    EXPECT_EQ(read_text(path("old.bin")), "its bytes");
}

TEST_F(acquire_test, a_stream_that_never_matches_the_device_file_fails_whatever_the_duration)
{
    auto meter = start_meter({"--records", "100000"});
    ASSERT_FALSE(pty.empty());
    // The Eqa reader finds no record in an Ixo stream.
    cli_child acquire(
        {"acquire", "--device", example("eqa_9.dev"), "--port", pty, "-o", path("x.dat"), "--duration", "3"},
        path("stderr.txt"));
    ASSERT_TRUE(acquire.wait_for(10s));
    EXPECT_EQ(acquire.exit_code(), 1);
    // Even with a short duration, a run that records nothing fails and says so.
    EXPECT_NE(read_text(path("stderr.txt")).find("nothing was recorded"), std::string::npos)
        << read_text(path("stderr.txt"));
    EXPECT_FALSE(std::filesystem::exists(path("x.dat")));
}
