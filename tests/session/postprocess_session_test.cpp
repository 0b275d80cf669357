#include "common/error.hpp"
#include "session/postprocess_session.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace vantrel {
namespace {

using testing::error_of;
using testing::example;
using testing::fixture;
using testing::read_text;

class session_test : public testing::temp_dir_test {};

TEST_F(session_test, loading_turns_the_choices_to_constants_and_a_failed_load_leaves_an_empty_data_set)
{
    postprocess_session session;
    correction_choices shown;
    shown.temperature = true;
    shown.temp_source = temperature_source::ctd;
    shown.saln_source = salinity_source::ctd;
    shown.water = true;
    shown = session.load_data_file(fixture("ixo_small.dat"), shown);
    EXPECT_EQ(shown.temp_source, temperature_source::constant);
    EXPECT_EQ(shown.saln_source, salinity_source::constant);
    EXPECT_FALSE(shown.water);
    EXPECT_TRUE(shown.temperature); // the panel's own ticks stay
    EXPECT_FALSE(session.data().apply_temp);
    EXPECT_FALSE(session.data().records.empty());

    EXPECT_EQ(error_of([&] { session.load_data_file(path("missing.dat")); }), "Unable to open file.");
    EXPECT_TRUE(session.data().records.empty());
    EXPECT_TRUE(session.data().a_wavelengths.empty());
}

TEST_F(session_test, a_merged_ctd_becomes_the_source_and_an_unmerged_one_falls_back_or_is_refused)
{
    postprocess_session session;
    correction_choices c = session.load_data_file(example("ixo_cast.dat"));
    c.temp_source = temperature_source::ctd;
    EXPECT_EQ(error_of([&] { session.require_sources(c); }), "CTD data not merged");
    EXPECT_EQ(session.apply(c).temp_source, temperature_source::constant);

    c = session.load_ctd(example("ixo_cast.ctd"), ctd_columns{},
                         session.load_data_file(example("ixo_cast.dat")));
    EXPECT_EQ(c.temp_source, temperature_source::ctd);
    EXPECT_EQ(c.saln_source, salinity_source::ctd);
    EXPECT_TRUE(c.temperature && c.salinity);
    EXPECT_NO_THROW(session.require_sources(c));
    const correction_choices in_force = session.apply(c);
    EXPECT_EQ(in_force.temp_source, temperature_source::ctd);
    EXPECT_EQ(session.data().temp_source, temperature_source::ctd);
    EXPECT_TRUE(session.data().apply_saln);
}

TEST_F(session_test, the_reference_is_the_a_channel_nearest_then_the_c_channel_nearest_it)
{
    postprocess_session session;
    correction_choices c = session.load_data_file(example("ixo_cast.dat"));
    c.scattering = true;
    c.method = scattering_method::proportional;
    c.reference_wavelength = 715;
    const correction_choices in_force = session.apply(c);
    const IXO_Data& ds = session.data();
    EXPECT_EQ(in_force.reference_wavelength, ds.scat_ref_a_wl);
    // Applying the wavelength the reference went to changes nothing.
    const std::int32_t a = ds.scat_ref_a_index;
    const std::int32_t ci = ds.scat_ref_c_index;
    session.apply(in_force);
    EXPECT_EQ(ds.scat_ref_a_index, a);
    EXPECT_EQ(ds.scat_ref_c_index, ci);
    for (std::size_t i = 0; i < ds.c_wavelengths.size(); ++i)
        EXPECT_GE(std::fabs(ds.c_wavelengths[i] - ds.scat_ref_a_wl),
                  std::fabs(ds.scat_ref_c_wl - ds.scat_ref_a_wl));
}

TEST_F(session_test, a_water_blank_is_switched_on_and_its_temperature_told)
{
    postprocess_session session;
    correction_choices c = session.load_data_file(fixture("ixo_small.dat"));
    c = session.load_water(fixture("water_small.wcf"), c);
    EXPECT_TRUE(c.water);
    EXPECT_EQ(session.water_temperature_text(), "Water Calibration Temperature: 20.5");
    session.apply(c);
    EXPECT_TRUE(session.data().apply_water);
}

TEST_F(session_test, the_processed_name_and_file)
{
    postprocess_session session;
    correction_choices c = session.load_data_file(fixture("ixo_small.dat"));
    std::tm t{};
    t.tm_year = 110;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 9;
    t.tm_isdst = -1;
    EXPECT_EQ(session.default_processed_name(std::mktime(&t)),
              fixture("ixo_small") + "_corrected_20100102090101.dat");

    c.temperature = true;
    c.const_temp = 12.5;
    session.apply(c);
    session.save_processed(path("out.dat"));
    EXPECT_NE(read_text(path("out.dat"))
                  .find("Using constant temperature 12.5 degrees.\nUsing constant salinity 17.0 "
                        "psu.\nTemperature correction applied."),
              std::string::npos);
}

} // namespace
} // namespace vantrel
