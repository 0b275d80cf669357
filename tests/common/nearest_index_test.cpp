#include "common/nearest_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace vantrel {
namespace {

struct nearest_case {
    double value;
    std::vector<double> list;
    std::optional<std::size_t> expected;
};

TEST(NearestIndex, TakesTheFirstOfEquallyNearEntries)
{
    const std::vector<nearest_case> cases{
        {650.0, {640.0, 645.0, 655.0, 660.0}, 1}, // 645 and 655 equally near
        {655.0, {640.0, 645.0, 655.0, 660.0}, 2}, // exact
        {100.0, {640.0, 645.0, 655.0, 660.0}, 0}, // below the list
        {900.0, {640.0, 645.0, 655.0, 660.0}, 3}, // above the list
        {500.0, {715.0}, 0},
        {650.2, {660.0, 650.0, 650.4}, 2}, // not sorted: the nearest wins, wherever it is
        {650.0, {651.0, 649.0, 651.0}, 0},
        {650.0, {NAN, 700.0}, 1}, // a key that is no number is never nearest
        {650.0, {NAN}, std::nullopt},
        {650.0, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_index(c.list, c.value), c.expected) << c.value;
        const std::deque<double> as_deque(c.list.begin(), c.list.end());
        EXPECT_EQ(nearest_index(as_deque, c.value), c.expected) << c.value;
    }
}

TEST(NearestIndex, BisectionOfAnAscendingListGivesTheSameAnswer)
{
    const std::vector<double> times{0, 10, 10, 10, 20, 35, 35, 50};
    for (double t = -5.0; t <= 60.0; t += 0.5) {
        EXPECT_EQ(nearest_index_ascending(times, t), nearest_index(times, t)) << t;
    }
    // By a key of the entries, as records by their time.
    struct record {
        double time;
    };
    const std::vector<record> records{{1}, {2}, {12}, {25}};
    EXPECT_EQ(nearest_index_ascending(records, 18.5, &record::time), 2u); // 12 and 25 equally near
    EXPECT_EQ(nearest_index_ascending(records, 19.0, &record::time), 3u);
    EXPECT_EQ(nearest_index_ascending(records, 18.5, &record::time),
              nearest_index(records, 18.5, &record::time));
    EXPECT_EQ(nearest_index_ascending(std::vector<double>{}, 1.0), std::nullopt);
}

} // namespace
} // namespace vantrel
