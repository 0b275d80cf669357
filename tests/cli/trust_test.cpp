// What the command line leaves behind can be trusted: recordings carry the
// meter's own temperature and clock time, counters are honest, and nothing
// the user gave is overwritten.

#include "cli_run.hpp"
#include "common/utc_time.hpp"
#include "dataset/ixo_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

class trust_test : public temp_dir_test {
protected:
    run_result run(const std::string& args) { return run_cli(args, path("")); }

    // `vantrel-cli simulate` of `records` meter records into a capture.
    void simulate(const std::string& device, int records, const std::string& capture,
                  const std::string& more = "")
    {
        // more is appended as it stands, so it must start with a space, as " --corrupt 0.3 --seed
        // 5" does below.
        const run_result r = run("simulate --device " + example(device) + " --records " +
                                 std::to_string(records) + " -o " + capture + more);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
};

// The count printed after "key: " on standard output.
long long count_of(const std::string& out, const std::string& key)
{
    const auto at = out.find(key + ": ");
    // Only the first occurrence of the key followed by ": " is read; stoll takes the leading
    // digits after it, and an absent key gives -1.
    return at == std::string::npos ? -1 : std::stoll(out.substr(at + key.size() + 2));
}

TEST_F(trust_test, a_replayed_recording_carries_the_meters_temperature_and_onboard_corrects_with_it)
{
    simulate("ixo_86.dev", 40, path("cap.bin"));
    ASSERT_EQ(run(replay_args(path("cap.bin"), example("ixo_86.dev"), path("rec.dat"))).exit_code, 0);

    IXO_Data rec;
    rec.load_file(path("rec.dat"), false);
    ASSERT_EQ(rec.records.size(), 40u);
    ASSERT_TRUE(rec.has_onboard_temperature());
    // Every onboard row must hold a temperature strictly between 2 and 28.
    for (const ctd_struct& row : rec.aux_onboard.rows) {
        EXPECT_GT(row.temp, 2.0);
        EXPECT_LT(row.temp, 28.0);
        EXPECT_TRUE(std::isnan(row.pres)); // no pressure the meter gives: missing, not 0
    }

    const run_result onboard = run("process " + path("rec.dat") + " -o " + path("onboard.dat") +
                                   " --temperature onboard --temperature-correction");
    ASSERT_EQ(onboard.exit_code, 0) << onboard.err;

    // The same correction with each record's own temperature, by the library.
    rec.temp_source = temperature_source::onboard;
    // 21 and 17 are the values that the process tests' option-free case shows the command uses
    // when no constant is given.
    rec.const_temp = 21;
    rec.const_saln = 17;
    rec.apply_temp = true;
    rec.save_processed(path("library.dat"), true);
    EXPECT_EQ(read_text(path("onboard.dat")), read_text(path("library.dat")));

    ASSERT_EQ(run("process " + path("rec.dat") + " -o " + path("zero.dat") +
                  " --temperature 0 --temperature-correction")
                  .exit_code,
              0);
    // Past the first 400 characters, the onboard output must differ from one corrected at a
    // constant 0, so the per-record temperatures do change the values.
    EXPECT_NE(read_text(path("onboard.dat")).substr(400), read_text(path("zero.dat")).substr(400));
}

TEST_F(trust_test, the_onboard_temperature_of_a_file_without_one_is_refused)
{
    // The loader's fixture without its temperature, status and pressure columns.
    std::istringstream in(read_text(fixture("ixo_small.dat")));
    std::ostringstream out;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (n >= 18 && !line.empty()) {
            std::istringstream fields(line);
            std::string f;
            for (int k = 0; k < 7 && fields >> f; ++k)
                out << (k ? "\t" : "") << f;
            out << '\n';
        } else {
            out << line << '\n';
        }
    }
    write_text(path("bare.dat"), out.str());
    const run_result r =
        run("process " + path("bare.dat") + " -o " + path("out.dat") + " --temperature onboard");
    // Onboard temperature asked of such a file fails with exit 1, a message mentioning temperature
    // and no output file.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("temperature"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(path("out.dat")));
}

TEST_F(trust_test, every_simulated_record_is_replayed_or_counted_as_lost)
{
    // spectra is how many counted records each simulated record yields: 1 for ixo_86 and 10 for
    // eqa_9.
    for (const auto& [device, spectra] : {std::pair{"ixo_86.dev", 1}, std::pair{"eqa_9.dev", 10}}) {
        SCOPED_TRACE(device);
        simulate(device, 300, path("bad.bin"), " --corrupt 0.3 --seed 5");
        const run_result r = run(replay_args(path("bad.bin"), example(device), path("bad.dat")));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const long long records = count_of(r.out, "records");
        const long long lost = count_of(r.out, "lost");
        EXPECT_GT(lost, 0);
        // With 0.3 corruption some records must be lost, yet records plus lost must equal all that
        // were simulated, for example 300 * 10 = 3000 for eqa_9.
        EXPECT_EQ(records + lost, 300 * spectra) << r.out;
    }
}

TEST_F(trust_test, an_output_that_names_an_input_is_refused_and_the_input_kept)
{
    write_text(path("a.dat"), read_text(fixture("ixo_small.dat")));
    write_text(path("blank.wcf"), read_text(fixture("water_small.wcf")));
    const std::string before = read_text(path("a.dat"));
    // The output must be refused when it is the input's path, the same file spelled with "./", the
    // --water file, or water-cal's own input.
    for (const std::string& args :
         {"process " + path("a.dat") + " -o " + path("a.dat"),
          "process " + path("a.dat") + " -o " + path("./a.dat") + " --scattering baseline",
          "process " + fixture("ixo_small.dat") + " -o " + path("blank.wcf") + " --water " +
              path("blank.wcf"),
          "water-cal " + path("a.dat") + " --records 0 --temperature 20 -o " + path("a.dat")}) {
        const run_result r = run(args);
        EXPECT_EQ(r.exit_code, 1) << args;
        EXPECT_NE(r.err.find("overwritten"), std::string::npos) << r.err;
    }
    // After all four refusals, both files must still hold what was written before.
    EXPECT_EQ(read_text(path("a.dat")), before);
    EXPECT_EQ(read_text(path("blank.wcf")), read_text(fixture("water_small.wcf")));
}

TEST_F(trust_test, a_ctd_timed_in_unix_seconds_merges_by_clock_time)
{
    // ixo_small.dat has records at 1000, 1250, 1500 and 1750 ms of the meter.
    const double start = utc::from_civil(2026, 12, 12, 10, 0, 0.0);
    std::ostringstream ctd;
    ctd << "unix pres temp x saln\n";
    for (int k = 0; k < 8; ++k) // rows every 0.2 s from 0.1 s before the first record
        ctd << std::fixed << start - 0.1 + 0.2 * k << ' ' << k << ' ' << 10 + k << " 0 " << 30 + k << '\n';
    write_text(path("cast.ctd"), ctd.str());

    const run_result r = run("process " + fixture("ixo_small.dat") + " -o " + path("out.dat") + " --ctd " +
                             path("cast.ctd") + " --ctd-time unix --start-time 2026-12-12T10:00:00Z");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    IXO_Data out;
    out.load_file(path("out.dat"), false);
    ASSERT_EQ(out.records.size(), 4u);
    ASSERT_TRUE(out.clock_time);
    // The second record, 250 ms after the first, must read 10:00:00.250.
    EXPECT_EQ(utc::text(out.records[1].utc), "2026-12-12T10:00:00.250Z");
    // Records at +0, +0.25, +0.5, +0.75 s take rows at -0.1+0.2k: k = 0 or 1 (tie: the earlier), 2, 3, 4.
    const int rows[] = {0, 2, 3, 4};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(out.aux_merged.rows[i].temp, 10 + rows[i]) << i;

    // With an offset of a day the CTD lies beside the records, not over them.
    const run_result apart =
        run("process " + fixture("ixo_small.dat") + " -o " + path("apart.dat") + " --ctd " +
            path("cast.ctd") + " --ctd-time unix --ctd-offset 86400 --start-time 2026-12-12T10:00:00Z");
    // The shifted cast cannot be merged, so the run exits 1 and writes nothing.
    EXPECT_EQ(apart.exit_code, 1);
    EXPECT_NE(apart.err.find("do not overlap"), std::string::npos) << apart.err;
    EXPECT_FALSE(std::filesystem::exists(path("apart.dat")));

    // Without clock time there is nothing to match seconds since 1970 to.
    const run_result no_clock = run("process " + fixture("ixo_small.dat") + " -o " + path("x.dat") +
                                    " --ctd " + path("cast.ctd") + " --ctd-time unix");
    EXPECT_EQ(no_clock.exit_code, 1);
    EXPECT_NE(no_clock.err.find("clock time"), std::string::npos) << no_clock.err;
}

TEST_F(trust_test, a_start_time_gives_a_replay_its_clock_time)
{
    simulate("eqa_9.dev", 3, path("cap.bin"));
    // The start time lies 0.1 s before midnight, a date boundary that the clock times must carry
    // across.
    ASSERT_EQ(run("replay " + path("cap.bin") + " --device " + example("eqa_9.dev") + " -o " +
                  path("rec.dat") + " --start-time 2026-12-12T23:59:59.900Z")
                  .exit_code,
              0);
    IXO_Data rec;
    rec.load_file(path("rec.dat"), false);
    ASSERT_TRUE(rec.clock_time);
    EXPECT_EQ(utc::text(rec.records[0].utc), "2026-12-12T23:59:59.900Z");
    // Clock time must advance as the meter's milliseconds do, divided by 1000, to within 1e-6 s.
    EXPECT_NEAR(rec.records[5].utc - rec.records[0].utc, (rec.records[5].time - rec.records[0].time) / 1000.0,
                1e-6);
    // A start time that is not a timestamp is a usage error.
    EXPECT_EQ(run("replay " + path("cap.bin") + " --device " + example("eqa_9.dev") + " -o " + path("x.dat") +
                  " --start-time yesterday")
                  .exit_code,
              2);
}

} // namespace
