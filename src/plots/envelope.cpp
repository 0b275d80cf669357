/*
 * Chooses the record indices a plot needs for a key range spread over a number of pixel columns.
 * Ascending keys are first narrowed to the range by binary search; other keys are scanned in full,
 * each tested against the range. A small range keeps every drawable record. A large one keeps only
 * each column's lowest and highest value. When keys do not ascend, the result is sorted by key at
 * the end.
 */
#include "plots/envelope.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

std::vector<std::int32_t> records_to_draw(const std::deque<double>& keys, const std::deque<double>& values,
                                          bool keys_ascend, double low, double high, std::size_t columns)
{
    const std::size_t count = std::min(keys.size(), values.size());
    std::size_t first = 0;
    std::size_t last = count;
    if (keys_ascend) {
        // first is the first key not below low, last the first key above high: keys 0 to 9 with
        // low 2.5 and high 6 give 3 and 7.
        first = static_cast<std::size_t>(
            std::lower_bound(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count), low) -
            keys.begin());
        last = static_cast<std::size_t>(
            std::upper_bound(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(count), high) -
            keys.begin());
    }
    // Iterators, not indices: a deque's index costs a division per access.
    const auto first_key = keys.begin() + static_cast<std::ptrdiff_t>(first);
    const auto first_value = values.begin() + static_cast<std::ptrdiff_t>(first);
    // Keys outside the range, or not numbers, fail the comparison.
    const auto drawable = [&](double key, double value) {
        return key >= low && key <= high && std::isfinite(value);
    };
    std::vector<std::int32_t> chosen;
    columns = std::max<std::size_t>(columns, 1);
    // Few records gain nothing from thinning, and an empty, reversed or NaN range would give a
    // meaningless per_column.
    if (last - first <= 2 * columns || !(high > low)) {
        auto k = first_key;
        auto v = first_value;
        for (std::size_t i = first; i < last; ++i, ++k, ++v)
            if (drawable(*k, *v))
                chosen.push_back(static_cast<std::int32_t>(i));
    } else {
        constexpr std::int32_t none = -1;
        struct extremes {
            std::int32_t lowest = none;
            std::int32_t highest = none;
            double low = 0.0;
            double high = 0.0;
        };
        std::vector<extremes> column(columns);
        // With 100 columns over keys 0 to 50, key 12.3 lands in column 24; key 50 gives 100 and is
        // clamped to column 99.
        const double per_column = static_cast<double>(columns) / (high - low);
        auto k = first_key;
        auto v = first_value;
        for (std::size_t i = first; i < last; ++i, ++k, ++v) {
            const double key = *k;
            const double value = *v;
            if (!drawable(key, value))
                continue;
            extremes& e = column[std::min(columns - 1, static_cast<std::size_t>((key - low) * per_column))];
            const auto at = static_cast<std::int32_t>(i);
            if (e.lowest == none) {
                e = {at, at, value, value};
            } else if (value < e.low) {
                e.lowest = at;
                e.low = value;
            } else if (value > e.high) {
                e.highest = at;
                e.high = value;
            }
        }
        for (const extremes& e : column) {
            if (e.lowest == none)
                continue;
            // Within a column the two records go out in record order, so ascending keys stay
            // sorted.
            chosen.push_back(std::min(e.lowest, e.highest));
            if (e.highest != e.lowest)
                chosen.push_back(std::max(e.lowest, e.highest));
        }
    }
    if (!keys_ascend)
        std::stable_sort(chosen.begin(), chosen.end(), [&](std::int32_t l, std::int32_t r) {
            return keys[static_cast<std::size_t>(l)] < keys[static_cast<std::size_t>(r)];
        });
    return chosen;
}

} // namespace vantrel
