/*
 * Checks records_to_draw, which picks the record indices to draw from key and value series between
 * two key bounds over a given number of columns. Short series are drawn whole, in key order,
 * except records whose key or value is NaN or whose key lies outside the bounds. Long series are
 * cut to an envelope of each column's lowest and highest value, returned in ascending index order.
 */
#include "plots/envelope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

using vantrel::records_to_draw;

namespace {

// A quiet NaN marks a record without a number.
const double no_number = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(envelope, few_records_are_all_drawn_except_those_without_a_number_or_out_of_range)
{
    const std::deque<double> keys{0, 1, 2, no_number, 4, 5};
    const std::deque<double> values{1, no_number, 3, 4, 5, 6};
    // Index 1 has a NaN value and index 3 a NaN key, so both are left out.
    EXPECT_EQ(records_to_draw(keys, values, false, 0, 10, 100), (std::vector<std::int32_t>{0, 2, 4, 5}));
    // Bounds are inclusive: keys 2 and 4 are kept with bounds 2 and 4.
    EXPECT_EQ(records_to_draw(keys, values, false, 2, 4, 100), (std::vector<std::int32_t>{2, 4}));
    // Keys that do not ascend (a profile) come out in key order.
    const std::deque<double> profile{5, 1, 3};
    const std::deque<double> at{0.1, 0.2, 0.3};
    EXPECT_EQ(records_to_draw(profile, at, false, 0, 10, 100), (std::vector<std::int32_t>{1, 2, 0}));
}

TEST(envelope, many_records_keep_every_column_s_lowest_and_highest_value)
{
    // A day at 4 Hz over 100 columns, with a spike and a dip the envelope
    // must not lose.
    const std::size_t count = 345600;
    std::deque<double> keys(count);
    std::deque<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys[i] = 250.0 * static_cast<double>(i);
        values[i] = std::sin(static_cast<double>(i) * 1e-3);
    }
    values[123457] = 9.0;
    values[300001] = -9.0;
    values[5] = no_number;
    // Both values of the third argument must meet the same envelope contract.
    for (const bool ascend : {true, false}) {
        SCOPED_TRACE(ascend);
        const auto drawn = records_to_draw(keys, values, ascend, keys.front(), keys.back(), 100);
        // At most one low and one high per column caps the count at 200.
        EXPECT_LE(drawn.size(), 200u);
        EXPECT_GE(drawn.size(), 190u);
        EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
        const auto has = [&](std::int32_t r) {
            return std::find(drawn.begin(), drawn.end(), r) != drawn.end();
        };
        EXPECT_TRUE(has(123457));
        EXPECT_TRUE(has(300001));
        // Each drawn record is its column's extreme.
        const double width = (keys.back() - keys.front()) / 100.0;
        const auto column_of = [&](std::size_t i) {
            // The last key divides to exactly 100 widths, so it is clamped into column 99.
            return std::min<std::size_t>(99, static_cast<std::size_t>(keys[i] / width));
        };
        std::vector<double> low(100, 1e9), high(100, -1e9);
        for (std::size_t i = 0; i < count; ++i)
            if (std::isfinite(values[i])) {
                low[column_of(i)] = std::min(low[column_of(i)], values[i]);
                high[column_of(i)] = std::max(high[column_of(i)], values[i]);
            }
        for (const std::int32_t r : drawn) {
            const auto i = static_cast<std::size_t>(r);
            EXPECT_TRUE(values[i] == low[column_of(i)] || values[i] == high[column_of(i)]) << r;
        }
    }
}
