/*
 * Tests postprocess_session, which loads a data file and optional CTD or water files into one
 * IXO_Data and turns the correction choices a panel shows into ones the data set can use.
 * load_data_file and load_ctd return adjusted choices. require_sources throws when a choice needs
 * data that is not loaded, apply writes the choices into the data set and returns the ones in
 * force, and export_product writes a product from the result. The last test runs each export of
 * each test and example data file under several work_sharing settings and demands identical bytes.
 */
#include "common/error.hpp"
#include "export/product.hpp"
#include "session/postprocess_session.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace vantrel {
namespace {

using testing::error_of;
using testing::example;
using testing::fixture;
using testing::read_text;
using testing::write_text;

class session_test : public testing::temp_dir_test {};

TEST_F(session_test, loading_turns_the_choices_to_constants_and_a_failed_load_leaves_an_empty_data_set)
{
    postprocess_session session;
    correction_choices shown;
    shown.temperature = true;
    shown.temp_source = temperature_source::ctd;
    shown.saln_source = salinity_source::ctd;
    shown.water = true;
    // A fresh file has no CTD or water blank, so the CTD sources become constants and the water
    // tick is cleared.
    shown = session.load_data_file(fixture("ixo_small.dat"), shown);
    EXPECT_EQ(shown.temp_source, temperature_source::constant);
    EXPECT_EQ(shown.saln_source, salinity_source::constant);
    EXPECT_FALSE(shown.water);
    EXPECT_TRUE(shown.temperature); // the panel's own ticks stay
    // The returned choices are not applied: after load_data_file, apply_temp is still off.
    EXPECT_FALSE(session.data().apply_temp);
    EXPECT_FALSE(session.data().records.empty());

    // A failed load throws and also empties the data set that the earlier load had filled.
    EXPECT_EQ(error_of([&] { session.load_data_file(path("missing.dat")); }), "Unable to open file.");
    EXPECT_TRUE(session.data().records.empty());
    EXPECT_TRUE(session.data().a_wavelengths.empty());
}

TEST_F(session_test, a_merged_ctd_becomes_the_source_and_an_unmerged_one_falls_back_or_is_refused)
{
    postprocess_session session;
    correction_choices c = session.load_data_file(example("ixo_cast.dat"));
    c.temp_source = temperature_source::ctd;
    // require_sources refuses a CTD source before a merge, while apply falls back to a constant
    // instead of throwing.
    EXPECT_EQ(error_of([&] { session.require_sources(c); }), "CTD data not merged");
    EXPECT_EQ(session.apply(c).temp_source, temperature_source::constant);

    // load_ctd takes the choices from a fresh load and switches temperature and salinity to the
    // merged CTD.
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
    // 715 need not be a channel: apply moves it to the nearest a wavelength and reports that
    // wavelength in in_force.
    c.reference_wavelength = 715;
    const correction_choices in_force = session.apply(c);
    const IXO_Data& ds = session.data();
    EXPECT_EQ(in_force.reference_wavelength, ds.scat_ref_a_wl);
    // Applying the wavelength the reference went to changes nothing.
    const std::int32_t a = ds.scat_ref_a_index;
    const std::int32_t ci = ds.scat_ref_c_index;
    // Reapplying the wavelength the reference moved to must give the same indices.
    session.apply(in_force);
    EXPECT_EQ(ds.scat_ref_a_index, a);
    EXPECT_EQ(ds.scat_ref_c_index, ci);
    // No c channel is closer to the a reference wavelength than the chosen c reference.
    for (std::size_t i = 0; i < ds.c_wavelengths.size(); ++i)
        EXPECT_GE(std::fabs(ds.c_wavelengths[i] - ds.scat_ref_a_wl),
                  std::fabs(ds.scat_ref_c_wl - ds.scat_ref_a_wl));
}

TEST_F(session_test, a_water_blank_is_switched_on_and_its_temperature_told)
{
    postprocess_session session;
    correction_choices c = session.load_data_file(fixture("ixo_small.dat"));
    // load_water ticks water in the returned choices, and apply then sets apply_water.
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
    // The name joins the data file's path without its extension, _corrected_, a timestamp from the
    // given time, and .dat.
    EXPECT_EQ(session.default_processed_name(testing::local_time_of(2010, 1, 2, 9, 0, 0)),
              fixture("ixo_small") + "_corrected_20100102090101.dat");

    c.temperature = true;
    c.const_temp = 12.5;
    session.apply(c);
    // Salinity was not set in c, so the header shows the constant salinity that c already held.
    session.save_processed(path("out.dat"));
    EXPECT_NE(read_text(path("out.dat"))
                  .find("Using constant temperature 12.5 degrees.\nUsing constant salinity 17.0 "
                        "psu.\nTemperature correction applied."),
              std::string::npos);
}

// A NetCDF product as text, every number to the bit.
std::string product_text(const product_dataset& p)
{
    std::string out;
    // %a prints each double as exact hexadecimal, so two products match as text only if every bit
    // matches.
    const auto number = [&out](double v) {
        char s[40];
        std::snprintf(s, sizeof s, " %a", v);
        out += s;
    };
    const auto attributes = [&](const std::vector<product_attribute>& list) {
        for (const product_attribute& a : list) {
            out += a.name + "=";
            // An attribute value is either text, copied as it is, or a double, printed in hex.
            if (const auto* text = std::get_if<std::string>(&a.value))
                out += *text;
            else
                number(std::get<double>(a.value));
            out += '\n';
        }
    };
    // Dimensions come first, then global attributes, then each variable's attributes and values,
    // one line per item.
    for (const product_dimension& d : p.dimensions)
        out += d.name + " " + std::to_string(d.length) + '\n';
    attributes(p.attributes);
    for (const product_variable& v : p.variables) {
        out += v.name + '\n';
        attributes(v.attributes);
        for (const double x : v.values)
            number(x);
        out += '\n';
    }
    return out;
}

TEST_F(session_test, every_export_of_every_file_has_the_same_bytes_on_any_number_of_threads)
{
    // Metadata file read by the SeaBASS and NetCDF exports.
    write_text(path("meta.txt"), "investigators = A. Person\nlatitude = 43.5\nlongitude = -8.25\n");
    std::vector<std::string> files;
    // Every .dat file in both folders, including those expected to fail.
    for (const auto* folder : {VANTREL_TEST_DATA, VANTREL_EXAMPLES})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".dat")
                files.push_back(entry.path().string());

    correction_choices corrected;
    corrected.temperature = corrected.salinity = corrected.scattering = true;
    corrected.method = scattering_method::proportional;
    corrected.const_temp = 14.5;
    corrected.const_saln = 33.25;
    // Same as corrected, but with temperature from the onboard sensor and baseline scattering;
    // files with no onboard temperature fail this product.
    correction_choices onboard = corrected;
    onboard.temp_source = temperature_source::onboard;
    onboard.method = scattering_method::baseline;

    struct product {
        const char* what;
        correction_choices choices;
        export_options options;
        bool ctd; // the example cast's CTD merged (ixo_cast.dat only)
    };
    // Default binning and no metadata unless given.
    const auto format = [](export_format f, binning bins = {}, std::string metadata = {}) {
        return export_options{f, bins, std::move(metadata)};
    };
    // Each product is exported once with the default sharing and again under three others; the CTD
    // products apply only to ixo_cast.dat.
    const std::vector<product> products = {
        {"processed", {}, format(export_format::processed), false},
        {"corrected processed", corrected, format(export_format::processed), false},
        {"onboard processed", onboard, format(export_format::processed), false},
        {"csv", corrected, format(export_format::csv), false},
        {"seabass", onboard, format(export_format::seabass, {}, path("meta.txt")), false},
        {"netcdf", corrected, format(export_format::netcdf, {}, path("meta.txt")), false},
        {"csv depth bins", corrected, format(export_format::csv, {bin_kind::depth, 1.0, cast_part::all}),
         false},
        {"seabass time bins", corrected,
         format(export_format::seabass, {bin_kind::time, 2.0, cast_part::down, bin_statistic::median}),
         false},
        {"processed with CTD", corrected, format(export_format::processed), true},
        {"csv of CTD depth bins", corrected, format(export_format::csv, {bin_kind::depth, 1.0}), true},
    };

    // The bytes (or the product, or the failure) of one export.
    const auto exported = [&](const std::string& file, const product& p, const work_sharing& sharing) {
        postprocess_session session;
        session.sharing = sharing;
        // NetCDF output goes through product_text, so it is compared as bytes like the other
        // formats.
        session.write_netcdf = [](const product_dataset& made, const std::string& to) {
            write_text(to, product_text(made));
        };
        // A fixed clock, so any time stamp written into a product is the same on every run.
        session.clock = [] { return 1.8e9; };
        const std::string failure = error_of([&] {
            correction_choices c = session.load_data_file(file);
            // Files with no clock time get a fixed start time, so time-based output still matches.
            if (!session.data().clock_time)
                session.set_start_time(1.75e9);
            if (p.ctd)
                c = session.load_ctd(example("ixo_cast.ctd"), ctd_columns{}, c);
            correction_choices wanted = p.choices;
            // With a CTD merged, the sources load_ctd chose replace the product's own.
            wanted.temp_source = p.ctd ? c.temp_source : wanted.temp_source;
            wanted.saln_source = p.ctd ? c.saln_source : wanted.saln_source;
            session.require_sources(wanted);
            session.apply(wanted);
            session.export_product(path("out"), p.options);
        });
        // A failure is compared by its message, so a file must fail the same way under every
        // sharing.
        const std::string bytes = failure.empty() ? read_text(path("out")) : "failed: " + failure;
        // Removed so the next export cannot pass by reading a stale file.
        std::filesystem::remove(path("out"));
        return bytes;
    };

    std::size_t compared = 0;
    for (const std::string& file : files) {
        for (const product& p : products) {
            if (p.ctd && file != example("ixo_cast.dat"))
                continue;
            // The default work_sharing gives the reference bytes.
            const std::string one = exported(file, p, {});
            compared += one.starts_with("failed: ") ? 0 : 1;
            for (const work_sharing& sharing :
                 {work_sharing{2, 1, 1}, work_sharing{3, 200, 2}, work_sharing{4, 1, 5}})
                EXPECT_EQ(exported(file, p, sharing), one)
                    << file << ", " << p.what << " on " << sharing.threads << " threads";
        }
    }
    // Most of them make a file; those that fail (no onboard temperature, no pressure) fail alike.
    EXPECT_GT(compared, files.size() * 5);
}

} // namespace
} // namespace vantrel
