#include "dataset/series_cache.hpp"

#include <algorithm>

namespace vantrel {

void series_cache::clear()
{
    ds_ = nullptr;
    values_.clear();
}

const std::deque<double>& series_cache::update(const IXO_Data& ds, std::int64_t what, const extender& extend)
{
    const IXO_Data::correction_stamp now = ds.stamp();
    if (ds_ != &ds || what_ != what || !(stamp_ == now) || ds.records_dropped < first_) {
        values_.clear();
        ds_ = &ds;
        what_ = what;
        stamp_ = now;
        first_ = ds.records_dropped;
    }
    // The records let go of since the last update.
    const std::size_t gone = std::min(ds.records_dropped - first_, values_.size());
    values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(gone));
    first_ = ds.records_dropped;
    if (values_.size() > ds.records.size())
        values_.clear(); // records taken away otherwise: start again
    extend(values_.size(), values_);
    return values_;
}

const std::deque<double>& series_cache::update(const IXO_Data& ds, bool is_a, std::int32_t channel)
{
    // Channels count from 1 up for a, down from -1 for c.
    const std::int64_t what = is_a ? std::int64_t{channel} + 1 : -(std::int64_t{channel} + 1);
    return update(ds, what, [&](std::size_t first, std::deque<double>& out) {
        ds.append_corrected_series(is_a, channel, first, out);
    });
}

} // namespace vantrel
