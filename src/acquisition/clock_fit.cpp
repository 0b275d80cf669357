/*
 * Fits a straight line to how far the computer's receipt times lead the meter's counter, so that
 * utc_of turns any counter reading into clock time. observe keeps the smallest lead in each 10 s
 * window of counter time. A finished window goes into running least-squares sums, and the oldest
 * leaves them once more than windows_kept are held. line_at adds the open window as one more
 * point. A receipt more than step_seconds off the line restarts the fit, and utc_of gives NaN
 * until observe has been called.
 */
#include "acquisition/clock_fit.hpp"

#include <cmath>
#include <limits>

namespace vantrel {

// A sign of +1 adds a window's point to the sums and -1 takes it out again, so dropping the oldest
// window costs no pass over the deque.
void clock_fit::add(const window& w, double sign)
{
    const long double x = w.x;
    const long double y = w.lead;
    n_ += sign;
    sx_ += sign * x;
    sy_ += sign * y;
    sxx_ += sign * x * x;
    sxy_ += sign * x * y;
}

double clock_fit::line_at(double x) const
{
    // Closed windows and the open one, each a point; a single point gives a flat line.
    const long double n = n_ + 1;
    const long double sx = sx_ + open_.x;
    const long double sy = sy_ + open_.lead;
    const long double sxx = sxx_ + static_cast<long double>(open_.x) * open_.x;
    const long double sxy = sxy_ + static_cast<long double>(open_.x) * open_.lead;
    const long double spread = n * sxx - sx * sx;
    if (n < 2 || spread <= 0)
        return static_cast<double>(sy / n);
    const long double slope = (n * sxy - sx * sy) / spread;
    const long double intercept = (sy - slope * sx) / n;
    return static_cast<double>(intercept + slope * x);
}

void clock_fit::observe(double meter_ms, double received)
{
    const double counter = meter_ms / 1000.0;
    if (!std::isfinite(counter) || !std::isfinite(received))
        return;
    // The new receipt is checked against the line before it joins any window, so one far-off
    // receipt restarts the fit instead of bending it.
    if (started_ && std::fabs(received - counter - line_at(counter - origin_)) > step_seconds)
        started_ = false; // a reset counter or a stepped clock: the old line no longer holds
    if (!started_) {
        started_ = true;
        origin_ = counter;
        current_ = 0.0;
        open_ = {0.0, received - counter};
        closed_.clear();
        n_ = sx_ = sy_ = sxx_ = sxy_ = 0;
        return;
    }
    const double x = counter - origin_;
    // Windows are counted from the first observation: x = 23.4 s falls in window floor(2.34) = 2.
    const double index = std::floor(x / window_seconds);
    const window point{x, received - counter};
    // Any change of index closes the open window, even when windows in between got no receipts.
    if (index != current_) {
        add(open_, 1.0);
        closed_.push_back(open_);
        if (closed_.size() > windows_kept) {
            add(closed_.front(), -1.0);
            closed_.pop_front();
        }
        current_ = index;
        open_ = point;
    } else if (point.lead < open_.lead) {
        open_ = point;
    }
}

double clock_fit::utc_of(double meter_ms) const
{
    if (!started_)
        return std::numeric_limits<double>::quiet_NaN();
    const double counter = meter_ms / 1000.0;
    return counter + line_at(counter - origin_);
}

} // namespace vantrel
