/*
 * Keeps the selected-data frame's picks as rows, single picks first and range picks after them,
 * and turns a span of rows into records. covered_records expands one range into its records,
 * records_of_rows gathers and de-duplicates the records of a row span, and remove_rows deletes a
 * row span from the bottom up. mean_corrected corrects each chosen record and feeds it to a
 * spectrum_mean, so the records never have to be stored together.
 */
#include "selection/selected_picks.hpp"

#include "common/error.hpp"

#include <algorithm>
#include <utility>

namespace vantrel {

std::vector<std::int32_t> covered_records(const range_pick& range)
{
    // add_range orders the ends, so this case only arises when both ends are equal: {7, 7} gives
    // {7}, while {40, 50} gives 40 through 49.
    if (range.end <= range.start)
        return {range.start};
    std::vector<std::int32_t> records;
    records.reserve(static_cast<std::size_t>(range.end - range.start));
    for (std::int32_t r = range.start; r < range.end; ++r)
        records.push_back(r);
    return records;
}

void pick_list::add_single(std::int32_t record, bool flag)
{
    singles_.push_back({record, flag});
}

void pick_list::add_range(std::int32_t start, std::int32_t end, bool flag)
{
    if (end < start)
        std::swap(start, end);
    ranges_.push_back({start, end, flag});
}

void pick_list::clear()
{
    singles_.clear();
    ranges_.clear();
}

std::vector<std::int32_t> pick_list::records_of_rows(std::int32_t top, std::int32_t bottom) const
{
    std::vector<std::int32_t> records;
    const auto singles = static_cast<std::int32_t>(singles_.size());
    const auto rows = static_cast<std::int32_t>(row_count());
    // Clamps bottom to the last row and top to row 0, so a span past either end only covers the
    // rows that exist. Rows below the number of singles map to singles_, and the rest map to
    // ranges_[row - singles]. With two singles and one range, row 2 is ranges_[0].
    for (std::int32_t row = std::min(bottom, rows - 1); row >= std::max(top, 0); --row) {
        if (row < singles) {
            records.push_back(singles_[static_cast<std::size_t>(row)].record);
        } else {
            const auto covered = covered_records(ranges_[static_cast<std::size_t>(row - singles)]);
            records.insert(records.end(), covered.begin(), covered.end());
        }
    }
    // Sorting and then std::unique removes duplicates that overlapping picks produce, so a single
    // at 45 plus a range from 40 to 50 yields 45 only once.
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

void pick_list::remove_rows(std::int32_t top, std::int32_t bottom)
{
    const auto rows = static_cast<std::int32_t>(row_count());
    for (std::int32_t row = std::min(bottom, rows - 1); row >= std::max(top, 0); --row) {
        // Recounted on every pass because erasing a single moves the boundary between single rows
        // and range rows.
        const auto singles = static_cast<std::int32_t>(singles_.size());
        if (row < singles)
            singles_.erase(singles_.begin() + row);
        else
            ranges_.erase(ranges_.begin() + (row - singles));
    }
}

ixo_data mean_corrected(const IXO_Data& ds, const std::vector<std::int32_t>& indices)
{
    // Throws before any correction runs, because the mean needs at least one record to size
    // itself.
    if (indices.empty())
        throw error("No records selected.");
    ixo_data first = ds.correct_one_line(indices.front());
    // The accumulator takes its channel count from the first record's absorption channels.
    spectrum_mean mean(first.a.size());
    mean.add(first);
    for (std::size_t k = 1; k < indices.size(); ++k)
        mean.add(ds.correct_one_line(indices[k]));
    return mean.mean();
}

} // namespace vantrel
