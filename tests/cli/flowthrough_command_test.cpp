// `vantrel-cli flowthrough` run as the issue writes it, on synthetic hourly
// files whose particulate spectrum is known and whose calibration drifts.

#include "cli_run.hpp"
#include "common/text_numbers.hpp"
#include "flowthrough_fixtures.hpp"

#include <cmath>
#include <map>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// A CSV product read back: its column names and its rows of numbers (time_utc as read).
struct csv_table {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;

    std::size_t column(const std::string& name) const
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return i;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    double number(std::size_t row, const std::string& name) const
    {
        return std::stod(rows[row][column(name)]);
    }
};

std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, ','))
        parts.push_back(part);
    return parts;
}

csv_table read_csv(const std::string& path)
{
    csv_table t;
    for (const std::string& line : read_lines(path)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (t.names.empty())
            t.names = split(line);
        else
            t.rows.push_back(split(line));
    }
    return t;
}

std::string joined(const std::vector<std::string>& paths)
{
    std::string s;
    for (const std::string& p : paths)
        s += p + " ";
    return s;
}

std::string label(double wl)
{
    std::ostringstream s;
    s << wl;
    return s.str();
}

class flowthrough_command_test : public temp_dir_test {};

// What ap a scattering correction leaves of the known spectrum.
double corrected_ap(const std::string& scattering, std::size_t j)
{
    const std::size_t ref = 3; // 714.8 nm: the a channel nearest 715, and c 715.3
    if (scattering == "baseline")
        return known_ap[j] - known_ap[ref];
    if (scattering == "proportional")
        return known_ap[j] - known_ap[ref] * (known_cp[j] - known_ap[j]) / (known_cp[ref] - known_ap[ref]);
    return known_ap[j];
}

} // namespace

// The drift cancels: every bin holds the known ap and cp to 1e-9, whichever
// way the water's state is known, the bins' statistic or the scattering correction.
TEST_F(flowthrough_command_test, drift_cancels_and_ap_is_the_known_spectrum)
{
    const std::vector<std::string> files = write_flow_files(path(""), {});
    // The valve's log of the same schedule, in its two spellings of the states.
    const auto at = [](double seconds) { return text::general(flow_start + seconds, 12); };
    write_text(path("valve.csv"), "unix_seconds,state\n" + at(0) + ",1\n" + at(600) + ",total\n" + at(3600) +
                                      ",filtered\n" + at(4200) + ",0\n" + at(7200) + ",filtered\n" +
                                      at(7800) + ",total\n");
    struct run_case {
        std::string options;
        std::string scattering;
    };
    const run_case cases[] = {
        {"--filtered-every 3600 --filtered-for 600", ""},
        {"--switch-log " + path("valve.csv"), ""},
        {"--filtered-every 3600 --filtered-for 600 --bin-stat median --bin-time 300", ""},
        {"--filtered-every 3600 --filtered-for 600 --scattering baseline", "baseline"},
        {"--filtered-every 3600 --filtered-for 600 --scattering proportional --reference-wavelength 715",
         "proportional"},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.options);
        // The files in reverse: the command orders them by their records' UTC.
        const run_result r = run_cli("flowthrough " + joined(files) + "-o " + path("ap.csv") + " " +
                                         c.options + " --filtered-output " + path("ag.csv"),
                                     path(""));
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const csv_table t = read_csv(path("ap.csv"));
        ASSERT_GT(t.rows.size(), 10u);
        EXPECT_EQ(t.names.front(), "time_utc");
        EXPECT_EQ(t.names.back(), "flag");
        EXPECT_EQ(t.names[t.names.size() - 2], "bincount");
        for (std::size_t row = 0; row < t.rows.size(); ++row)
            for (std::size_t j = 0; j < known_ap.size(); ++j) {
                EXPECT_NEAR(t.number(row, "ap" + label(gen_a_wavelengths[j])), corrected_ap(c.scattering, j),
                            1e-9)
                    << "row " << row;
                EXPECT_NEAR(t.number(row, "cp" + label(gen_c_wavelengths[j])), known_cp[j], 1e-9)
                    << "row " << row;
            }
        // Three events: the first hour's total water lies between the first two, the second's between the
        // last two.
        const csv_table f = read_csv(path("ag.csv"));
        ASSERT_EQ(f.rows.size(), 3u);
        for (std::size_t e = 0; e < 3; ++e) {
            // The settled records of an event run from 60.5 s to 599.5 s into its hour.
            const double median = flow_start + 3600.0 * static_cast<double>(e) + 330.0;
            EXPECT_EQ(f.rows[e][f.column("time_utc")], utc::text(median));
            EXPECT_EQ(f.number(e, "bincount"), 540);
            for (std::size_t j = 0; j < known_ag.size(); ++j)
                EXPECT_NEAR(f.number(e, "ag" + label(gen_a_wavelengths[j])),
                            known_ag[j] + drift(median, j, true), 1e-9);
        }
    }
}

// Which bins a run writes and how it flags them: no ap before the first
// event's median or after the last, none during filtered water or settling,
// and a bin that lost records to a switch is suspect.
TEST_F(flowthrough_command_test, bins_lie_between_events_and_short_ones_are_suspect)
{
    const std::vector<std::string> files = write_flow_files(path(""), {});
    const run_result r = run_cli("flowthrough " + joined(files) + "-o " + path("ap.csv") +
                                     " --filtered-every 3600 --filtered-for 600 --settle 90 --bin-time 120",
                                 path(""));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const csv_table t = read_csv(path("ap.csv"));
    std::map<std::string, std::pair<int, int>> seen; // time_utc: count, flag
    for (std::size_t row = 0; row < t.rows.size(); ++row)
        seen[t.rows[row][0]] = {static_cast<int>(t.number(row, "bincount")),
                                static_cast<int>(t.number(row, "flag"))};
    // Total water from 690.5 s (600 s + 90 s settling) to 3599.5 s into each of the first two hours.
    EXPECT_FALSE(seen.contains(utc::text(flow_start + 540.0)));
    EXPECT_EQ(seen.at(utc::text(flow_start + 660.0)), std::make_pair(30, 3)); // [600, 720) from 690.5 on
    EXPECT_EQ(seen.at(utc::text(flow_start + 780.0)), std::make_pair(120, 1));
    EXPECT_EQ(seen.at(utc::text(flow_start + 3540.0)), std::make_pair(120, 1));
    EXPECT_EQ(seen.at(utc::text(flow_start + 4260.0)), std::make_pair(30, 3));
    // The third hour's total water comes after the last event.
    EXPECT_FALSE(seen.contains(utc::text(flow_start + 8100.0)));
    EXPECT_EQ(seen.size(), 2 * 25u);
    EXPECT_NE(r.out.find("filtered events: 3 (0 of fewer than 10 records skipped)"), std::string::npos)
        << r.out;
}

// Usage errors end with exit 2 before anything is read; failures of the
// inputs name the files.
TEST_F(flowthrough_command_test, wrong_options_and_inputs_are_refused)
{
    const std::vector<std::string> files = write_flow_files(path(""), {1.0, 2.0});
    const std::string in = joined(files);
    const std::string out = " -o " + path("ap.csv");
    struct refusal {
        std::string args;
        int exit_code;
        std::string message;
    };
    const refusal cases[] = {
        {in + out, 2, "--switch-log FILE, or --filtered-every"},
        {in + out + " --filtered-every 3600", 2, "--filtered-every SECONDS and --filtered-for"},
        {in + out + " --switch-log x.csv --filtered-every 3600 --filtered-for 600", 2, "excludes"},
        {in + out + " --filtered-every 3600 --filtered-for 600 --scattering fixed", 2, "fixed"},
        {in + out + " --filtered-every 3600 --filtered-for 600 --start-time 2026-06-01T00:00:00Z", 2,
         "one input file"},
        {in + out + " --filtered-every 600 --filtered-for 600", 1, "less than the period"},
        {in + "-o " + files[0] + " --filtered-every 3600 --filtered-for 600", 1, "would be overwritten"},
        {in + files[0] + out + " --filtered-every 3600 --filtered-for 600", 1, "overlap in time"},
        {in + out + " --switch-log " + files[0], 1, "line 2: expected UNIX_SECONDS,STATE"},
        {in + out + " --filtered-every 3600 --filtered-for 600 --temperature ctd", 1, "CTD data not merged"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.args);
        const run_result r = run_cli("flowthrough " + c.args, path(""));
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(path("ap.csv")));
    }
}

// The simulator plays a flow-through system with a drift: the product is the
// one the same meter gives without the drift, while the filtered water carries it.
TEST_F(flowthrough_command_test, a_simulated_drift_is_gone_from_ap)
{
    const std::string device = example("ixo_86.dev");
    for (const char* drift : {"0", "0.5"}) {
        const std::string dir = path(std::string("drift_") + drift);
        const run_result sim =
            run_cli("simulate --device " + device + " --flow-through --rate 1 --records 10800 " +
                        "--filtered-every 1800 --filtered-for 300 --drift " + drift + " --hourly " + dir +
                        " --switch-log " + dir + ".csv",
                    path(""));
        ASSERT_EQ(sim.exit_code, 0) << sim.err;
        const run_result r = run_cli("flowthrough " + dir + "/*.dat -o " + dir + "_ap.csv --switch-log " +
                                         dir + ".csv --bin-time 300 --filtered-output " + dir + "_ag.csv",
                                     path(""));
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    const csv_table still = read_csv(path("drift_0_ap.csv"));
    const csv_table drifting = read_csv(path("drift_0.5_ap.csv"));
    ASSERT_EQ(still.rows.size(), drifting.rows.size());
    ASSERT_GT(still.rows.size(), 20u);
    double largest = 0.0;
    for (std::size_t row = 0; row < still.rows.size(); ++row)
        for (std::size_t i = 1; i < still.names.size(); ++i)
            if (still.names[i].starts_with("ap") && !still.names[i].ends_with("_sd"))
                largest = std::max(largest, std::fabs(still.number(row, still.names[i]) -
                                                      drifting.number(row, still.names[i])));
    // The meter's counts round values by about 1e-4; the drift reached 0.06 1/m at 550 nm.
    EXPECT_LT(largest, 5e-4);
    const csv_table ag_still = read_csv(path("drift_0_ag.csv"));
    const csv_table ag_drifting = read_csv(path("drift_0.5_ag.csv"));
    const std::string last = ag_still.names[1];
    EXPECT_GT(ag_drifting.number(ag_drifting.rows.size() - 1, last) -
                  ag_still.number(ag_still.rows.size() - 1, last),
              0.05);
}
