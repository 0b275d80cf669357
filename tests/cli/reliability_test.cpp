// Nothing is lost on a crash, a full disk or a hostile file.

#include "cli_child.hpp"
#include "cli_run.hpp"
#include "dataset/ixo_data.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace vantrel;
using namespace vantrel::testing;
using namespace std::chrono_literals;

namespace {

class reliability_test : public temp_dir_test {
protected:
    run_result run(const std::string& args) { return run_cli(args, path("")); }
};

// The peak resident memory (KiB) of vantrel-cli run to its end with `args`.
long peak_kib_of(const std::vector<std::string>& args)
{
    cli_child child(args, "/dev/null");
    EXPECT_TRUE(child.wait_for(120s)); // ended by itself, whatever its verdict
    // peak_kib is read only after the wait, so it covers the whole run.
    return child.peak_kib();
}

TEST_F(reliability_test, a_killed_recording_leaves_a_capture_that_replays_to_every_record_of_its_data_file)
{
    // The simulator prints its pseudo-terminal's path as its first line; 100000 records at rate 40
    // keep it serving well past the kill.
    cli_child meter(
        {"simulate", "--device", example("ixo_86.dev"), "--pty", "--rate", "40", "--records", "100000"});
    const std::string pty = meter.first_line(5000ms);
    ASSERT_FALSE(pty.empty());
    cli_child acquire({"acquire", "--device", example("ixo_86.dev"), "--port", pty, "-o", path("D.dat"),
                       "--raw", path("R.bin")},
                      path("stderr.txt"));
    // Four seconds at 40 records a second is about 160 records, well above the 20 that D.dat must
    // hold.
    std::this_thread::sleep_for(4s);
    // SIGKILL cannot be caught, so acquire gets no chance to flush or close; whatever is on disk
    // must already be whole.
    acquire.signal(SIGKILL);
    ASSERT_TRUE(acquire.wait_for(5s));

    ASSERT_TRUE(std::filesystem::exists(path("R.bin")));
    ASSERT_EQ(run(replay_args(path("R.bin"), example("ixo_86.dev"), path("replay.dat"))).exit_code, 0);
    IXO_Data recorded;
    recorded.load_file(path("D.dat"), false);
    IXO_Data replayed;
    replayed.load_file(path("replay.dat"), false);
    ASSERT_GT(recorded.records.size(), 20u);
    EXPECT_TRUE(recorded.load_notes.empty()); // no line cut short
    // The raw capture may hold records beyond the last line of D.dat, hence greater or equal; the
    // first records must agree in time and in a.
    ASSERT_GE(replayed.records.size(), recorded.records.size());
    for (std::size_t i = 0; i < recorded.records.size(); ++i) {
        EXPECT_EQ(recorded.records[i].time, replayed.records[i].time) << i;
        EXPECT_EQ(recorded.records[i].a, replayed.records[i].a) << i;
    }
}

TEST_F(reliability_test, a_full_disk_leaves_no_partial_output_and_the_earlier_file_untouched)
{
    // A file-size limit stands in for a full disk: writes past 16 KiB fail.
    const auto limited = [&](const std::string& args) {
        // ulimit -f 16 caps file size; ignoring SIGXFSZ turns an over-limit write into a failed
        // write instead of a fatal signal, and exec makes the shell's exit status the command's.
        const std::string cmd = "ulimit -f 16; trap '' XFSZ; exec " + std::string(VANTREL_CLI) + " " + args +
                                " 2>" + path("stderr.txt");
        const int status = std::system(("sh -c \"" + cmd + "\"").c_str());
        // A death by signal gives -1, which never equals the expected 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string process = "process " + example("ixo_cast.dat") + " -o ";
    // The failed write must leave neither new.dat nor its .part sibling behind.
    EXPECT_EQ(limited(process + path("new.dat")), 1);
    EXPECT_FALSE(std::filesystem::exists(path("new.dat")));
    EXPECT_FALSE(std::filesystem::exists(path("new.dat.part")));
    EXPECT_NE(read_text(path("stderr.txt")).find("Unable to write to"), std::string::npos)
        << read_text(path("stderr.txt"));

    // With an existing file as the target, both process and replay must fail and leave its
    // contents as they were.
    write_text(path("old.dat"), "an earlier result\n");
    EXPECT_EQ(limited(process + path("old.dat")), 1);
    EXPECT_EQ(read_text(path("old.dat")), "an earlier result\n");
    EXPECT_EQ(limited("replay " + example("ixo_86_capture.bin") + " --device " + example("ixo_86.dev") +
                      " -o " + path("old.dat")),
              1);
    EXPECT_EQ(read_text(path("old.dat")), "an earlier result\n");
}

TEST_F(reliability_test, hostile_inputs_end_quickly_and_in_small_memory)
{
    // Endless devices and a pipe with no writer.
    ASSERT_EQ(::mkfifo(path("fifo.dev").c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    for (const std::string& args :
         {"replay /dev/zero --device " + example("ixo_86.dev") + " -o " + path("x.dat"),
          "replay /dev/urandom --device " + example("ixo_86.dev") + " -o " + path("x.dat"),
          "replay " + example("ixo_86_capture.bin") + " --device " + path("fifo.dev") + " -o " +
              path("x.dat"),
          "process /dev/zero -o " + path("x.dat"),
          "process " + example("ixo_cast.dat") + " --ctd /dev/zero -o " + path("x.dat")}) {
        const run_result r = run(args);
        EXPECT_EQ(r.exit_code, 1) << args << "\n" << r.err;
    }
    // All five runs together must finish within 10 s, so none may keep reading an endless device.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    // 2 MB of lines holding a single 0 after an Ixo header of 86 wavelengths.
    std::string text;
    // The header is copied up to and including the "Time(ms)" line; the million "0" lines after it
    // come to 2,000,000 bytes.
    for (const auto& line : read_lines(example("ixo_86_capture.dat"))) {
        text += line + "\n";
        if (line.rfind("Time(ms)", 0) == 0)
            break;
    }
    const std::size_t header = text.size();
    for (std::size_t i = 0; i < 1'000'000; ++i)
        text += "0\n";
    ASSERT_GT(text.size() - header, 1'900'000u);
    write_text(path("zeros.dat"), text);
    // 100 * 1024 KiB is 100 MiB, the peak that processing this 2 MB file must stay below.
    EXPECT_LT(peak_kib_of({"process", path("zeros.dat"), "-o", path("zeros_out.dat")}), 100 * 1024);
}

} // namespace
