#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>

namespace vantrel {

// The index of the entry whose key lies nearest `target`, the first of
// equally near ones; none when the list is empty or no key is a number.
// Works on any list in any order.
template <class List, class Key = std::identity>
std::optional<std::size_t> nearest_index(const List& list, double target, Key key = {})
{
    std::optional<std::size_t> best;
    double best_distance = INFINITY;
    std::size_t i = 0;
    for (const auto& entry : list) {
        const double distance = std::fabs(static_cast<double>(std::invoke(key, entry)) - target);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
        ++i;
    }
    return best;
}

// The same answer for a list whose keys ascend, found by bisection.
template <class List, class Key = std::identity>
std::optional<std::size_t> nearest_index_ascending(const List& list, double target, Key key = {})
{
    const auto key_at = [&](std::size_t i) { return static_cast<double>(std::invoke(key, list[i])); };
    const std::size_t n = list.size();
    if (n == 0 || std::isnan(target))
        return std::nullopt;
    // First entry whose key is not below the target.
    std::size_t low = 0;
    std::size_t high = n;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (key_at(mid) < target)
            low = mid + 1;
        else
            high = mid;
    }
    std::size_t best = low < n ? low : n - 1;
    if (low > 0 && (low == n || target - key_at(low - 1) <= key_at(low) - target))
        best = low - 1;
    // Of equal keys, the first.
    const double value = key_at(best);
    while (best > 0 && key_at(best - 1) == value)
        --best;
    return best;
}

} // namespace vantrel
