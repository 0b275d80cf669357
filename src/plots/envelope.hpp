#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace vantrel {

// Which records a plot of `values` against `keys` draws for the key range
// [low, high] across `columns` pixel columns. When the range holds no more
// records than twice the columns, every one with finite key and value;
// otherwise, per pixel column, the record of the smallest and of the
// largest value: the true envelope of a day or a week at the cost of one
// screen. Records come out in key order (record order for ascending keys).
std::vector<std::int32_t> records_to_draw(const std::deque<double>& keys, const std::deque<double>& values,
                                          bool keys_ascend, double low, double high, std::size_t columns);

} // namespace vantrel
