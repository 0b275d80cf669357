// Bins of the corrected records: which records go where, and what a bin holds.

#include "data_set_fixtures.hpp"
#include "export/export_table.hpp"

#include <algorithm>
#include <cmath>
#include <map>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

class binning_test : public temp_dir_test {
protected:
    // A generated file with a CTD whose pressures are `pres`, corrected for a constant temperature.
    std::unique_ptr<IXO_Data> cast(const std::vector<double>& pres,
                                   const std::vector<std::size_t>& nan_at = {})
    {
        auto ds = load_data(write_ixo_file(path("cast.dat"), pres.size(), nan_at));
        merge_ctd(*ds, path("cast.ctd"), pres.size(), [&](std::size_t i) { return pres[i]; });
        correction_choices c;
        c.temperature = true;
        c.const_temp = 9.5;
        ds->apply_choices(c);
        return ds;
    }
};

// The expected statistic of numbers, computed the plain way.
double expected_stat(std::vector<double> v, bin_statistic s)
{
    std::erase_if(v, [](double x) { return std::isnan(x); });
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    if (s == bin_statistic::median)
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    double sum = 0;
    for (double x : v)
        sum += x;
    return sum / static_cast<double>(v.size());
}

double expected_sd(std::vector<double> v)
{
    std::erase_if(v, [](double x) { return std::isnan(x); });
    if (v.size() < 2)
        return std::nan("");
    const double m = expected_stat(v, bin_statistic::mean);
    double sq = 0;
    for (double x : v)
        sq += (x - m) * (x - m);
    return std::sqrt(sq / static_cast<double>(v.size() - 1));
}

void expect_same(double expected, double actual, const std::string& what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    else
        EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

// Every value of `bins` against the plain statistic of the records each bin names.
void expect_bins(const IXO_Data& ds, const export_table& bins,
                 const std::map<int, std::vector<std::size_t>>& members, double size, bin_statistic stat)
{
    ASSERT_EQ(bins.rows(), members.size());
    const export_table records = corrected_table(ds);
    std::size_t r = 0;
    for (const auto& [k, chosen] : members) {
        SCOPED_TRACE("bin " + std::to_string(k));
        EXPECT_EQ(bins.depth[r], k * size);
        EXPECT_EQ(bins.count[r], static_cast<std::int32_t>(chosen.size()));
        std::vector<double> times;
        for (std::size_t i : chosen)
            times.push_back(ds.records[i].time);
        expect_same(expected_stat(times, stat), bins.time_ms[r], "time_ms");
        for (std::size_t j = 0; j < records.width(); ++j) {
            std::vector<double> column;
            for (std::size_t i : chosen)
                column.push_back(records.row(i)[j]);
            expect_same(expected_stat(column, stat), bins.row(r)[j], "value " + std::to_string(j));
            expect_same(expected_sd(column), bins.sd_row(r)[j], "sd " + std::to_string(j));
        }
        ++r;
    }
}

} // namespace

TEST_F(binning_test, depth_bins_take_the_cast_part_and_hold_the_statistic_sd_and_count_of_its_records)
{
    // Down to record 5 (3.0 dbar, the first of maximum pressure), up after it.
    const std::vector<double> pres{0.4, 0.6, 1.49, 1.5, 2.2, 3.0, 3.0, 1.0, 0.7};
    const auto ds = cast(pres);
    // The corrections are in the bins: the temperature correction changes every a and c.
    ASSERT_NE(corrected_table(*ds).row(0)[0], ds->records[0].c[0]);
    struct part_case {
        cast_part part;
        std::map<int, std::vector<std::size_t>> members;
    };
    const part_case parts[] = {
        {cast_part::down, {{0, {0}}, {1, {1, 2}}, {2, {3, 4}}, {3, {5}}}},
        {cast_part::up, {{1, {7, 8}}, {3, {6}}}},
        {cast_part::all, {{0, {0}}, {1, {1, 2, 7, 8}}, {2, {3, 4}}, {3, {5, 6}}}},
    };
    for (const auto stat : {bin_statistic::mean, bin_statistic::median})
        for (const part_case& c : parts) {
            SCOPED_TRACE(static_cast<int>(c.part) * 10 + static_cast<int>(stat));
            const export_table bins =
                bin_table(corrected_table(*ds), record_pressures(*ds), {bin_kind::depth, 1.0, c.part, stat});
            expect_bins(*ds, bins, c.members, 1.0, stat);
        }
    // Bins centred on multiples of the size: of 2.5 dbar bins, the one at 0 reaches to 1.25 and the one at 5
    // from 3.75.
    const auto wide = cast({1.2, 1.1, 3.8, 4.0});
    const export_table bins =
        bin_table(corrected_table(*wide), record_pressures(*wide), {bin_kind::depth, 2.5, cast_part::down});
    expect_bins(*wide, bins, {{0, {0, 1}}, {2, {2, 3}}}, 2.5, bin_statistic::mean);
}

TEST_F(binning_test, missing_values_stay_out_of_a_bin_and_a_bin_of_none_is_missing)
{
    // Records 1 and 2 lack a[0] and c[0]: bin 1 holds only them, bin 2 one of them and a number.
    const auto ds = cast({0.1, 1.0, 2.0, 2.1, 2.2}, {1, 2});
    const export_table bins = bin_table(corrected_table(*ds), record_pressures(*ds), {bin_kind::depth, 1.0});
    ASSERT_EQ(bins.rows(), 3u);
    const std::size_t a0 = bins.c_wavelengths.size();
    EXPECT_TRUE(std::isnan(bins.row(1)[0]) && std::isnan(bins.row(1)[a0]));
    EXPECT_TRUE(std::isnan(bins.sd_row(1)[0]));
    EXPECT_EQ(bins.count[1], 1);
    expect_bins(*ds, bins, {{0, {0}}, {1, {1}}, {2, {2, 3, 4}}}, 1.0, bin_statistic::mean);
    EXPECT_FALSE(std::isnan(bins.row(2)[0]));
}

TEST_F(binning_test, time_bins_start_at_multiples_of_the_size_and_stand_at_their_centre)
{
    // Quarter-second records from 0.9 s past a whole 10 s: 2 s bins of 5, 8 and 8 records.
    const double first = 1780000000.9 - 10.0;
    auto ds = load_data(write_ixo_file(path("clock.dat"), 21, {}, first));
    ASSERT_TRUE(ds->clock_time);
    const export_table bins = bin_table(corrected_table(*ds), {}, {bin_kind::time, 2.0});
    ASSERT_EQ(bins.rows(), 3u);
    const std::vector<std::int32_t> counts{5, 8, 8};
    EXPECT_EQ(bins.count, counts);
    EXPECT_DOUBLE_EQ(bins.utc[0], 1779999990.0 + 1.0);
    EXPECT_DOUBLE_EQ(bins.utc[2], 1779999994.0 + 1.0);
    EXPECT_DOUBLE_EQ(bins.time_ms[0], (1000.0 + 2000.0) / 2);

    // Without clock time the meter's seconds make the bins: 1.0 to 1.75 s, then 2.0 to 3.75 s.
    auto plain = load_data(write_ixo_file(path("plain.dat"), 12));
    const export_table meter = bin_table(corrected_table(*plain), {}, {bin_kind::time, 2.0});
    EXPECT_EQ(meter.count, (std::vector<std::int32_t>{4, 8}));
    EXPECT_TRUE(std::isnan(meter.utc[0]));
}

TEST_F(binning_test, pressure_comes_from_the_ctd_else_the_meter_else_depth_bins_fail)
{
    auto ds = load_data(write_ixo_file(path("m.dat"), 4));
    EXPECT_EQ(record_pressures(*ds),
              (std::vector<double>{gen_pres(0), gen_pres(1), gen_pres(2), gen_pres(3)}));
    merge_ctd(*ds, path("m.ctd"), 4);
    EXPECT_EQ(record_pressures(*ds),
              (std::vector<double>{ctd_pres(0), ctd_pres(1), ctd_pres(2), ctd_pres(3)}));

    auto bare = load_data(write_ixo_file(path("bare.dat"), 4));
    for (auto& row : bare->aux_onboard.rows)
        row.pres = std::nan("");
    EXPECT_EQ(
        error_of([&] { record_pressures(*bare); }),
        "Depth bins need a pressure for every record: merge a CTD file, or use a data file whose records "
        "carry the meter's pressure.");

    // A cast that ends at its deepest record has no upcast.
    EXPECT_EQ(
        error_of([&] {
            bin_table(corrected_table(*ds), record_pressures(*ds), {bin_kind::depth, 1.0, cast_part::up});
        }),
        "The upcast holds no records: the deepest record is the last one.");
}
