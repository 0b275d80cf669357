// The flow-through's rules one by one: which water a moment saw, which
// filtered events count, and how a bin is flagged.

#include "flowthrough/flowthrough.hpp"
#include "flowthrough_fixtures.hpp"

#include <cmath>

using namespace vantrel;
using namespace vantrel::flowthrough;
using namespace vantrel::testing;

namespace {

constexpr water F = water::filtered;
constexpr water T = water::total;

} // namespace

TEST(water_switches_test, a_schedule_names_the_water_the_switch_and_the_stretch)
{
    const water_switches s = water_switches::schedule(3600.0, 600.0, 120.0);
    struct moment {
        double t;
        water seen;
        double since;
    };
    const moment cases[] = {
        {0.0, T, -2880.0},     // before the first filtered water of the day: the last period's total
        {120.0, F, 120.0},     // the offset starts the filtered water
        {719.999, F, 120.0},   // [offset, offset + for)
        {720.0, T, 720.0},     //
        {3720.0, F, 3720.0},   // every period
        {-3480.0, F, -3480.0}, // before 1970 too
    };
    for (const moment& m : cases) {
        SCOPED_TRACE(m.t);
        const auto at = s.at(m.t);
        EXPECT_EQ(at.seen, m.seen);
        EXPECT_DOUBLE_EQ(at.since, m.since);
    }
    EXPECT_NE(s.at(200.0).stretch, s.at(3800.0).stretch);
    EXPECT_EQ(s.at(200.0).stretch, s.at(700.0).stretch);
    for (const auto& [every, filtered_for] : {std::pair{600.0, 600.0}, {600.0, 0.0}, {0.0, 10.0}, {NAN, 1.0}})
        EXPECT_NE(error_of([&] { water_switches::schedule(every, filtered_for, 0.0); }), "");
}

TEST(water_switches_test, a_log_holds_each_state_until_the_next_line)
{
    const water_switches s = water_switches::parse_log("unix_seconds,state\n"
                                                       "# the valve's own comment\n"
                                                       "100,filtered\n"
                                                       "\n"
                                                       "150,1\n" // the same state: no switch
                                                       "200, total\r\n"
                                                       "300,filtered\n");
    EXPECT_EQ(s.at(99.0).seen, water::unknown);
    EXPECT_EQ(s.at(100.0).seen, F);
    EXPECT_DOUBLE_EQ(s.at(199.0).since, 100.0);
    EXPECT_EQ(s.at(250.0).seen, T);
    EXPECT_EQ(s.at(1e9).seen, F);
    EXPECT_DOUBLE_EQ(s.at(1e9).since, 300.0);

    const std::pair<const char*, const char*> broken[] = {
        {"100,filtered\n90,total\n", "line 2: the time goes back"},
        {"100,filtered\n200,open\n", "line 2: expected UNIX_SECONDS,STATE"},
        {"100,filtered\n200\n", "line 2: expected"},
        {"time,state\nnan,total\n", "line 2: expected"},
        {"# nothing\n", "holds no line"},
    };
    for (const auto& [text, message] : broken)
        EXPECT_NE(error_of([&] { water_switches::parse_log(text); }).find(message), std::string::npos)
            << text;
}

namespace {

// A processor over one channel pair (a at 700 nm, c at 701 nm) fed a record a second.
struct one_channel {
    processor run;
    explicit one_channel(water_switches s, double settle = 0.0, double bin = 60.0)
        : run(std::move(s), settings(settle, bin), {700.0}, {701.0})
    {
        run.set_record_interval(1.0);
    }
    static processor::settings settings(double settle, double bin)
    {
        processor::settings how;
        how.settle = settle;
        how.bins.size = bin;
        return how;
    }
    void feed(double from, double to, double a, double c)
    {
        for (double t = from; t < to; t += 1.0)
            run.add(t, {a}, {c});
    }
};

} // namespace

// An event of fewer than ten settled records gives no spectrum: the total
// water around it is interpolated between the events on either side.
TEST(flowthrough_processor_test, short_events_are_skipped_and_settling_records_dropped)
{
    // Filtered at [0, 20), [100, 109) (nine records) and [200, 220); total between.
    const water_switches log =
        water_switches::parse_log("0,filtered\n20,total\n100,filtered\n109,total\n200,filtered\n220,total\n");
    one_channel p(log, 5.0, 1000.0);
    p.feed(0, 20, 1.0, 2.0);    // 15 settled records
    p.feed(20, 100, 1.5, 3.0);  // total water
    p.feed(100, 109, 9.0, 9.0); // 4 settled records: skipped
    p.feed(109, 200, 1.5, 3.0); //
    p.feed(200, 220, 2.0, 2.0); // the filtered water went up by 1 in a and down by 0 in c
    p.run.finish();
    const summary& s = p.run.counts();
    EXPECT_EQ(s.events, 2u);
    EXPECT_EQ(s.short_events, 1u);
    EXPECT_EQ(s.settling, 4u * 5u + 5u); // after each of the five switches, the skipped event's included
    ASSERT_EQ(p.run.filtered().rows(), 2u);
    EXPECT_DOUBLE_EQ(p.run.filtered().utc[0], 12.0); // median of 5..19
    EXPECT_DOUBLE_EQ(p.run.filtered().utc[1], 212.0);
    // One bin of every total record from 25 to 204 s: a_f rises from 1 at 12 s to 2 at 212 s.
    const export_table& bins = p.run.product();
    ASSERT_EQ(bins.rows(), 1u);
    EXPECT_EQ(bins.count[0], 75 + 86);
    double expected = 0.0;
    for (double t = 25; t < 100; ++t)
        expected += 1.5 - (1.0 + (t - 12.0) / 200.0);
    for (double t = 114; t < 200; ++t)
        expected += 1.5 - (1.0 + (t - 12.0) / 200.0);
    EXPECT_NEAR(bins.row(0)[1], expected / 161.0, 1e-12); // ap, after cp in the table's order
    EXPECT_NEAR(bins.row(0)[0], 1.0, 1e-12);              // cp: 3 less 2 throughout
}

// A bin is bad (4) when ap is below -0.005 on more than a quarter of the
// channels above 650 nm or cp < ap on more than a quarter of the channels,
// suspect (3) below half the records its time should hold, good (1) otherwise.
TEST(flowthrough_processor_test, bins_are_flagged_by_the_quality_rules)
{
    struct flag_case {
        double ap;
        double cp;
        double seconds; // of total water in the 60 s bin
        std::int32_t flag;
    };
    const flag_case cases[] = {
        {0.01, 0.5, 60, 1}, {-0.004, 0.5, 60, 1}, {-0.006, 0.5, 60, 4}, {0.3, 0.2, 60, 4},
        {0.01, 0.5, 30, 1}, {0.01, 0.5, 29, 3},   {-0.006, 0.5, 5, 4}, // bad before suspect
    };
    for (const flag_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ap) + " " + std::to_string(c.cp) + " " + std::to_string(c.seconds));
        one_channel p(water_switches::parse_log("0,filtered\n20,total\n180,filtered\n200,total\n"));
        p.feed(0, 20, 0.1, 0.1);
        p.feed(120, 120 + c.seconds, 0.1 + c.ap, 0.1 + c.cp);
        p.feed(180, 200, 0.1, 0.1);
        p.run.finish();
        ASSERT_EQ(p.run.product().rows(), 1u);
        EXPECT_EQ(p.run.product().flag[0], c.flag);
    }
}

class flowthrough_files_test : public temp_dir_test {
protected:
    request asked(const std::vector<std::string>& inputs)
    {
        request r;
        r.inputs = inputs;
        r.output = path("ap.csv");
        return r;
    }
};

// A file that overlaps another fails naming both; inputs without clock time
// or with other wavelengths fail naming the file.
TEST_F(flowthrough_files_test, inputs_that_cannot_be_ordered_or_joined_fail_naming_the_files)
{
    std::vector<std::string> files = write_flow_files(path(""), {});
    write_text(path("copy.dat"), read_text(files[1]));
    // Of two files that start together the first given is read first.
    EXPECT_EQ(error_of([&] {
                  process(asked({files[0], path("copy.dat"), files[1]}));
              }),
              path("copy.dat") + " and " + files[1] + " overlap in time: " + path("copy.dat") + " runs to " +
                  utc::text(flow_start + 7199.5) + ", " + files[1] + " starts at " +
                  utc::text(flow_start + 3600.5) + ".");

    write_ixo_file(path("no_clock.dat"), 20);
    EXPECT_NE(error_of([&] {
                  process(asked({files[0], path("no_clock.dat")}));
              }).find(path("no_clock.dat") + ": the records have no clock time"),
              std::string::npos);

    std::string other = read_text(files[0]);
    other.replace(other.find("\tA413\t"), 6, "\tA421\t");
    write_text(path("other.dat"), other);
    EXPECT_EQ(error_of([&] {
                  process(asked({path("other.dat"), files[1], files[2]}));
              }),
              path("other.dat") + ": its wavelengths differ from those of " + files[2] + ".");
}
