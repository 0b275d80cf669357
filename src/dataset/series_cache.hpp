#pragma once

#include "dataset/ixo_data.hpp"

#include <cstdint>
#include <deque>
#include <functional>

namespace vantrel {

// One number per record of a data set (a corrected channel, the records'
// times), kept from one redraw to the next: records that arrive are added
// as they come, and all of them worked out anew only when something the
// numbers depend on has changed. The records a long recording lets go of
// leave the cache with them. A plot's refresh then costs the same after a
// week as after a minute. The owner clears it when it turns to another data set.
class series_cache {
public:
    // Appends the numbers of records `first` on to `out`.
    using extender = std::function<void(std::size_t first, std::deque<double>& out)>;

    // Record i's number is the result's [i], for every record of `ds`;
    // `what` names the series, so that another one starts afresh.
    const std::deque<double>& update(const IXO_Data& ds, std::int64_t what, const extender& extend);
    // The corrected values of a channel (a or c).
    const std::deque<double>& update(const IXO_Data& ds, bool is_a, std::int32_t channel);
    void clear();

private:
    const IXO_Data* ds_ = nullptr;
    std::int64_t what_ = 0;
    IXO_Data::correction_stamp stamp_;
    std::size_t first_ = 0; // records_dropped of the data set when values_[0] was its first record
    std::deque<double> values_;
};

} // namespace vantrel
