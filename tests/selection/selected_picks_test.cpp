/*
 * Tests pick_list, the grid of selected records, and mean_corrected, which averages the corrected
 * records a selection names. In the grid, single picks take the rows before ranges, whatever order
 * they were added in. A range covers start up to but not including end, except a one-record range,
 * which covers its own record. records_of_rows returns the records of the given rows in ascending
 * order, listing each record once.
 */
#include "data_set_fixtures.hpp"
#include "selection/selected_picks.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::temp_dir_test;

TEST(PickList, RowsAreSinglesFirstThenRanges)
{
    pick_list picks;
    // Added first but shown last, because singles take the lower rows.
    picks.add_range(20, 25, true);
    picks.add_single(12, false);
    picks.add_single(22, true);
    ASSERT_EQ(picks.row_count(), 3U);

    // Row 0 and 1 are the singles 12 and 22, row 2 the range 20 to 24.
    EXPECT_EQ(picks.records_of_rows(0, 0), (std::vector<std::int32_t>{12}));
    EXPECT_EQ(picks.records_of_rows(2, 2), (std::vector<std::int32_t>{20, 21, 22, 23, 24}));
    // Record 22 is both a single pick and in the range: listed once.
    EXPECT_EQ(picks.records_of_rows(0, 2), (std::vector<std::int32_t>{12, 20, 21, 22, 23, 24}));
    // Rows past the picks (the grid's empty row) hold nothing.
    EXPECT_EQ(picks.records_of_rows(3, 5), (std::vector<std::int32_t>{}));
}

TEST(PickList, RangeEndsArePutInOrderAndARangeOfOneRecordCoversIt)
{
    pick_list picks;
    // Ends given high first are stored low first: 10 to 30 covers 10 through 29, which is twenty
    // records.
    picks.add_range(30, 10, true);
    picks.add_range(7, 7, true);
    ASSERT_EQ(picks.ranges().size(), 2U);
    EXPECT_EQ(picks.ranges()[0].start, 10);
    EXPECT_EQ(picks.ranges()[0].end, 30);
    EXPECT_EQ(picks.records_of_rows(0, 0).size(), 20U);
    EXPECT_EQ(picks.records_of_rows(0, 0).back(), 29);
    EXPECT_EQ(picks.records_of_rows(1, 1), (std::vector<std::int32_t>{7}));
    // A range struct with equal ends covers that one record.
    EXPECT_EQ(covered_records({5, 5, false}), (std::vector<std::int32_t>{5}));
}

TEST(PickList, RemovingRowsKeepsTheOthersInOrder)
{
    pick_list picks;
    picks.add_single(1, true);
    picks.add_single(2, true);
    picks.add_range(10, 12, false);
    picks.add_range(20, 22, false);

    // Rows 1 and 2 span a single and a range.
    picks.remove_rows(1, 2);
    ASSERT_EQ(picks.singles().size(), 1U);
    ASSERT_EQ(picks.ranges().size(), 1U);
    EXPECT_EQ(picks.singles()[0].record, 1);
    EXPECT_EQ(picks.ranges()[0].start, 20);

    picks.remove_rows(0, 0);
    EXPECT_EQ(picks.row_count(), 1U);
    EXPECT_EQ(picks.records_of_rows(0, 0), (std::vector<std::int32_t>{20, 21}));
    // Removing rows past the last row is allowed and clears what remains.
    picks.remove_rows(0, 9);
    EXPECT_TRUE(picks.empty());
}

class MeanCorrected : public temp_dir_test {};

TEST_F(MeanCorrected, IsTheMeanOfTheCorrectedRecordsWithTheFirstTime)
{
    auto ds = testing::load_data(testing::write_ixo_file(path("cast.dat"), 10));
    ds->apply_scat = true;
    ds->scat_method = scattering_method::baseline;
    const std::vector<std::int32_t> indices{2, 3, 7};
    // Record 2 is the first index, so the mean takes its time.
    const ixo_data mean = mean_corrected(*ds, indices);
    ASSERT_EQ(mean.a.size(), 4U);
    for (std::size_t j = 0; j < 4; ++j) {
        double a = 0.0;
        double c = 0.0;
        for (const std::int32_t i : indices) {
            a += ds->correct_one_line(i).a[j];
            c += ds->correct_one_line(i).c[j];
        }
        EXPECT_NEAR(mean.a[j], a / 3.0, 1e-12);
        EXPECT_NEAR(mean.c[j], c / 3.0, 1e-12);
    }
    EXPECT_EQ(mean.time, testing::gen_time(2));
    EXPECT_EQ(testing::error_of([&] { mean_corrected(*ds, {}); }), "No records selected.");
}

} // namespace
} // namespace vantrel
