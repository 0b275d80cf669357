/*
 * Tests making, writing and reloading a water calibration (blank). make_water_cal sorts the picked
 * record indices and turns off temperature, salinity and scattering corrections. It sets the
 * constant temperature to the given value and returns the mean of the picked records, less any
 * blank already applied. save_water_cal writes a CR LF text file whose header and record line are
 * checked one by one. Loading that file back restores the same mean and calibration temperature
 * within a relative 1e-9.
 */
#include "common/error.hpp"
#include "common/text_numbers.hpp"
#include "corrections/water_cal.hpp"
#include "dataset/record_lines.hpp"
#include "test_support.hpp"

#include <cmath>

using namespace vantrel;
using namespace vantrel::testing;

namespace {
class water_cal_test : public temp_dir_test {};

// Splits at CR LF; the last piece is what follows the last line end.
std::vector<std::string> crlf_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each match moves start past the two-byte terminator, so the pieces never include CR or LF.
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}
} // namespace

TEST_F(water_cal_test, file_layout_line_by_line)
{
    IXO_Data ds;
    ds.load_file(fixture("ixo_small.dat"), false);
    ds.const_saln = 0;
    std::vector<std::int32_t> picked = {1, 0};
    const ixo_data mean = make_water_cal(ds, picked, 20.5);
    // The pick list is sorted in place.
    EXPECT_EQ(picked, (std::vector<std::int32_t>{0, 1}));
    ds.save_water_cal(path("w.wcf"), picked, 20.5, local_time_of(2009, 8, 6, 14, 3, 9));

    const auto lines = crlf_lines(read_text(path("w.wcf")));
    // Eight pieces with the record line last mean no line end follows the record line.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "File created by Vantrel version 2.0");
    EXPECT_EQ(lines[1], "Water Calibration File: 1.0");
    EXPECT_EQ(lines[2], "This file was created on Thu Aug 06 14:03:09 2009");
    EXPECT_EQ(lines[3], "Serial Number: 212");
    EXPECT_EQ(lines[4], "Water Calibration Temperature: 20.5");
    EXPECT_EQ(lines[5], "Number of wavelengths: 3");
    // c columns come before a columns, each named by its wavelength, with a trailing tab.
    EXPECT_EQ(lines[6], "0\tc412.1\tc440.2\tc715.3\ta413\ta441.5\ta714.8\t");
    EXPECT_EQ(lines[7], record_line("0", mean));
    // The record line has the same layout as record_line with "0" in the time column.
    EXPECT_EQ(lines[7], "0\t1.6\t1.7\t1.8\t0.56\t0.57\t0.58\t");
}

TEST_F(water_cal_test, making_a_calibration_switches_all_but_the_water_term_off)
{
    IXO_Data ds;
    ds.load_file(fixture("ixo_small.dat"), false);
    ds.const_saln = 35;
    ds.apply_temp = ds.apply_saln = ds.apply_scat = true;
    ds.scat_method = scattering_method::baseline;
    ds.temp_source = temperature_source::onboard;
    std::vector<std::int32_t> one = {3};
    const ixo_data mean = make_water_cal(ds, one, 4);
    EXPECT_FALSE(ds.apply_temp || ds.apply_saln || ds.apply_scat);
    EXPECT_EQ(ds.temp_source, temperature_source::constant);
    // The calibration temperature becomes the constant temperature.
    EXPECT_EQ(ds.const_temp, 4);
    // One record: its own values.
    EXPECT_EQ(mean.a, ds.records[3].a);
    EXPECT_EQ(mean.c, ds.records[3].c);

    // A blank already applied is subtracted from the new one.
    ds.load_file(fixture("water_small.wcf"), true);
    // Setting the blank to the factory temperature makes its temperature term zero, so exactly the
    // stored blank values are subtracted.
    ds.water_cal_temp = ds.factory_cal_temp;
    ds.apply_water = true;
    const ixo_data less = make_water_cal(ds, one, 4);
    EXPECT_DOUBLE_EQ(less.c[0], 4.1 - 0.11);
    EXPECT_DOUBLE_EQ(less.a[2], 0.83 - 0.013);

    std::vector<std::int32_t> none;
    // An empty pick list is refused.
    EXPECT_THROW(make_water_cal(ds, none, 4), vantrel::error);
}

TEST_F(water_cal_test, a_written_calibration_loads_back_as_the_same_blank)
{
    for (const std::string& source : {fixture("ixo_small.dat"), fixture("eqa_small.dat")}) {
        IXO_Data ds;
        ds.load_file(source, false);
        std::vector<std::int32_t> all = {0, 1, source.find("eqa") == std::string::npos ? 3 : 2};
        const ixo_data mean = make_water_cal(ds, all, 19.25);
        ds.save_water_cal(path("w.wcf"), all, 19.25);

        IXO_Data data;
        data.load_file(source, false);
        data.load_file(path("w.wcf"), true);
        EXPECT_TRUE(data.water_loaded);
        EXPECT_EQ(data.water_cal_temp, 19.25);
        ASSERT_EQ(data.water_mean.a.size(), mean.a.size());
        for (std::size_t i = 0; i < mean.a.size(); ++i) {
            // The tolerance is relative because the values pass through text.
            EXPECT_NEAR(data.water_mean.a[i], mean.a[i], 1e-9 * std::fabs(mean.a[i])) << source << i;
            EXPECT_NEAR(data.water_mean.c[i], mean.c[i], 1e-9 * std::fabs(mean.c[i])) << source << i;
        }
    }
}

TEST_F(water_cal_test, unwritable_file_is_reported)
{
    IXO_Data ds;
    ds.load_file(fixture("ixo_small.dat"), false);
    // A missing directory and a full device are both reported as errors, and the latter names the
    // path.
    EXPECT_THROW(ds.save_water_cal(path("no/dir/w.wcf"), {0}, 20), vantrel::error);
    try {
        ds.save_water_cal("/dev/full", {0}, 20);
        FAIL();
    } catch (const vantrel::error& e) {
        EXPECT_STREQ(e.what(), "Unable to write to /dev/full.");
    }
}
