/*
 * Checks the `process` and `water-cal` commands of vantrel-cli against the IXO_Data library. Most
 * cases run the command, set the same options by hand on a freshly loaded data set, save it, and
 * compare the two files byte for byte. Usage mistakes must exit 2, and input failures must exit 1
 * with a message that names the file. Further tests cover CTD rows merged per record, a water
 * blank made by one command and subtracted by another, and output that stays the same on any
 * thread count.
 */
#include "cli_run.hpp"
#include "dataset/ixo_data.hpp"

#include <filesystem>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

class process_command_test : public temp_dir_test {
protected:
    run_result run(const std::string& args) { return run_cli(args, path("")); }
};

// One command line and the library settings it must equal; the integers are cast to
// temperature_source and scattering_method below, and reference goes to set_scat_ref.
struct settings_case {
    std::string args;
    std::int32_t temp_source;
    double const_temp, const_saln;
    bool apply_temp, apply_saln, apply_scat;
    std::int32_t scat_method;
    double reference;
};

} // namespace

// The command writes exactly the file the data set's own save writes with the same settings.
TEST_F(process_command_test, output_is_the_processed_file_of_the_chosen_settings)
{
    // The empty row shows that the command with no options must match 21, 17 and 715, and the
    // other rows keep those values wherever their options leave them unset.
    const settings_case cases[] = {
        {"", 1, 21, 17, false, false, false, 0, 715},
        {"--temperature 12.5 --temperature-correction", 1, 12.5, 17, true, false, false, 0, 715},
        {"--salinity 35 --salinity-correction", 1, 21, 35, false, true, false, 0, 715},
        {"--temperature onboard --temperature-correction --scattering baseline", 3, 21, 17, true, false, true,
         1, 715},
        {"--scattering proportional --reference-wavelength 440", 1, 21, 17, false, false, true, 2, 440},
        {"--scattering fixed --temperature 4 --salinity 30 --temperature-correction --salinity-correction", 1,
         4, 30, true, true, true, 3, 715},
    };
    // Each fixture goes through every case, so ixo_small.dat and eqa_small.dat must both match the
    // library.
    for (const std::string& input : {fixture("ixo_small.dat"), fixture("eqa_small.dat")}) {
        for (const auto& c : cases) {
            const run_result r = run("process " + input + " -o " + path("cli.dat") + " " + c.args);
            ASSERT_EQ(r.exit_code, 0) << c.args << "\n" << r.err;

            IXO_Data ds;
            ds.load_file(input, false);
            ds.temp_source = static_cast<temperature_source>(c.temp_source);
            ds.const_temp = c.const_temp;
            ds.const_saln = c.const_saln;
            ds.apply_temp = c.apply_temp;
            ds.apply_saln = c.apply_saln;
            ds.apply_scat = c.apply_scat;
            ds.scat_method = static_cast<scattering_method>(c.scat_method);
            // set_scat_ref is called in every row, 715 included, so the library's reference equals
            // the command's even where no scattering is applied.
            ds.set_scat_ref(c.reference);
            ds.save_processed(path("lib.dat"), true);
            EXPECT_EQ(read_text(path("cli.dat")), read_text(path("lib.dat"))) << input << " " << c.args;
        }
    }
}

// The list opens with no command and ends with an unknown one; the rest lack an input or an
// output, or give an option a value it cannot take, and each must exit 2.
TEST_F(process_command_test, usage_errors_exit_2_and_failures_exit_1)
{
    const std::string in = fixture("ixo_small.dat");
    const std::string out = " -o " + path("out.dat");
    for (const std::string& args :
         {std::string(""), "process " + in, "process" + out, "process " + in + out + " --scattering sideways",
          "process " + in + out + " --temperature warm", "process " + in + out + " --salinity 3x",
          "process " + in + out + " --threads 0", "process " + in + out + " --threads two",
          std::string("frobnicate")}) {
        EXPECT_EQ(run(args).exit_code, 2) << args;
    }

    // Messages name the file.
    const run_result missing = run("process " + path("none.dat") + out);
    EXPECT_EQ(missing.exit_code, 1);
    // Messages are compared whole, newline included, so changing their wording breaks these
    // checks.
    EXPECT_EQ(missing.err, path("none.dat") + ": the file does not exist.\n");
    const run_result folder = run("process " + path("") + out);
    EXPECT_EQ(folder.exit_code, 1);
    EXPECT_EQ(folder.err, path("") + ": is a directory, not a file.\n");

    const run_result unknown = run("process " + fixture("water_small.wcf") + out);
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.err,
              fixture("water_small.wcf") +
                  ": You can not load water files as data.  This will be changed in the next release.\n");

    EXPECT_EQ(run("--help").exit_code, 0);
    EXPECT_EQ(run("process --help").exit_code, 0);
}

TEST_F(process_command_test, ctd_data_are_merged_and_used_per_record)
{
    // A three-row cast with the columns time, pres, temp, cond and sal; its times are on the same
    // millisecond scale as the fixture's records.
    write_text(path("cast.ctd"), "time pres temp cond sal\n900 1.5 10.5 0 30.25\n1400 2.5 11.5 0 31.25\n"
                                 "1800 3.5 12.5 0 32.25\n");
    const run_result r =
        run("process " + fixture("ixo_small.dat") + " -o " + path("out.dat") + " --ctd " + path("cast.ctd") +
            " --temperature ctd --salinity ctd --temperature-correction --salinity-correction");
    ASSERT_EQ(r.exit_code, 0) << r.err;

    IXO_Data ds;
    ds.load_file(fixture("ixo_small.dat"), false);
    // 1, 3, 5 and 2 are the places of time, temp, sal and pres in the header line above.
    ds.ctd_file_data.read_file(path("cast.ctd"), 1, 3, 5, 2);
    // merge_ctd runs after the cast is read and before the sources are set to ctd; the end of this
    // test shows that the command refuses a ctd source when nothing has been merged.
    ds.merge_ctd();
    ds.temp_source = temperature_source::ctd;
    ds.saln_source = salinity_source::ctd;
    ds.const_temp = 21;
    ds.const_saln = 17;
    ds.apply_temp = ds.apply_saln = true;
    ds.set_scat_ref(715);
    ds.save_processed(path("lib.dat"), true);
    EXPECT_EQ(read_text(path("out.dat")), read_text(path("lib.dat")));

    const auto lines = read_lines(path("out.dat"));
    EXPECT_EQ(lines[4], "CTD file: " + path("cast.ctd"));
    // Records at 1000, 1250, 1500 and 1750 ms take the rows at 900, 1400, 1400 and 1800.
    const char* const tails[] = {"10.5\t30.25\t1.5\t", "11.5\t31.25\t2.5\t", "11.5\t31.25\t2.5\t",
                                 "12.5\t32.25\t3.5\t"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Lines from index 21 on are the four records; each must end with the merged temperature,
        // salinity and pressure, each followed by a tab.
        const std::string& line = lines[21 + i];
        const std::string tail = tails[i];
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    }

    // Column 9 does not exist in this five-column cast, and the failure is reported against the
    // cast file as an invalid Salinity column.
    const run_result bad_columns = run("process " + fixture("ixo_small.dat") + " -o " + path("x.dat") +
                                       " --ctd " + path("cast.ctd") + " --ctd-columns 1,2,3,9");
    EXPECT_EQ(bad_columns.exit_code, 1);
    EXPECT_EQ(bad_columns.err, path("cast.ctd") + ": The Salinity column has an invalid value.\n");

    const run_result unmerged =
        run("process " + fixture("ixo_small.dat") + " -o " + path("x.dat") + " --salinity ctd");
    EXPECT_EQ(unmerged.exit_code, 1);
    EXPECT_EQ(unmerged.err, "CTD data not merged\n");
    EXPECT_FALSE(std::filesystem::exists(path("x.dat")));
    // Three column numbers, where the case above gave four, are refused as a usage error.
    EXPECT_EQ(run("process " + fixture("ixo_small.dat") + " -o " + path("x.dat") + " --ctd-columns 1,2,3")
                  .exit_code,
              2);
}

TEST_F(process_command_test, water_cal_writes_a_blank_that_process_subtracts)
{
    const std::string in = fixture("eqa_small.dat");
    const run_result made =
        run("water-cal " + in + " --records 0-1,2 --temperature 18.5 -o " + path("blank.wcf"));
    ASSERT_EQ(made.exit_code, 0) << made.err;

    IXO_Data ds;
    ds.load_file(in, false);
    // Passing true loads the blank beside the data already loaded; the fixture's means follow
    // wavelength / 1000 + 1 for the first nine a channels.
    ds.load_file(path("blank.wcf"), true);
    EXPECT_EQ(ds.water_cal_temp, 18.5);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(ds.water_mean.a[i], ds.a_wavelengths[i] / 1000 + 1, 1e-12) << i;

    const run_result used = run("process " + in + " -o " + path("out.dat") + " --water " + path("blank.wcf"));
    ASSERT_EQ(used.exit_code, 0) << used.err;
    const auto lines = read_lines(path("out.dat"));
    EXPECT_EQ(lines[5], "Water file: " + path("blank.wcf"));
    EXPECT_EQ(lines[14], "Water file subtraction applied.");

    // Each of these record specifications, and a later call without --temperature, must exit 2.
    for (const std::string& records : {std::string("0-3"), std::string("2-1"), std::string("x")})
        EXPECT_EQ(run("water-cal " + in + " --records " + records + " --temperature 18 -o " + path("w.wcf"))
                      .exit_code,
                  2)
            << records;
    EXPECT_EQ(run("water-cal " + in + " --records 0 -o " + path("w.wcf")).exit_code, 2);
}

// The example captures' data files were made by replays on one thread.
TEST_F(process_command_test, every_command_writes_the_same_bytes_on_any_number_of_threads)
{
    // Both example captures, replayed on one, two and three threads, must reproduce the stored
    // data file; the output is removed after each run, so no run can pass on a file left by an
    // earlier one.
    for (const char* meter : {"ixo_86", "eqa_9"}) {
        for (const char* threads : {"1", "2", "3"}) {
            const std::string replay = std::string("replay ") + example(meter) + "_capture.bin --device " +
                                       example(meter) + ".dev -o " + path("replay.dat") + " --threads " +
                                       threads;
            ASSERT_EQ(run(replay).exit_code, 0) << replay;
            EXPECT_EQ(read_text(path("replay.dat")), read_text(example(meter) + "_capture.dat")) << replay;
            std::filesystem::remove(path("replay.dat"));
        }
    }
    const std::string process = "process " + example("ixo_cast.dat") + " --ctd " + example("ixo_cast.ctd") +
                                " --temperature-correction --salinity-correction --scattering proportional"
                                " --start-time 2026-06-01T10:00:00Z --format csv -o ";
    ASSERT_EQ(run(process + path("one.csv") + " --threads 1").exit_code, 0);
    ASSERT_EQ(run(process + path("two.csv") + " --threads 2").exit_code, 0);
    std::string one = read_text(path("one.csv"));
    std::string two = read_text(path("two.csv"));
    // The command line in the file names the file.
    one.replace(one.find("one.csv"), 7, "two.csv");
    EXPECT_EQ(two, one);
}
