#pragma once

#include <cstddef>
#include <deque>

namespace vantrel {

// Clock time for the records of a live acquisition. The meter's counter is
// smooth but drifts against true time (tens of parts per million, seconds a
// day); the computer's clock is true but a record is only seen at the next
// poll, up to a tenth of a second late and sometimes much later. Each ten seconds
// of the counter keeps its earliest receipt (the one nearest no delay at
// all), and a straight line through the last hours of those minima gives the
// clock time of any counter reading: the poll's jitter stays out, the
// counter's drift is followed.
class clock_fit {
public:
    // The record whose counter reads `meter_ms` was in the computer by `received`
    // (seconds since 1970).
    void observe(double meter_ms, double received);
    // Clock time (seconds since 1970) of a counter reading; NaN before any observation.
    double utc_of(double meter_ms) const;

    // Seconds of counter time per window, and windows the line is fitted over.
    static constexpr double window_seconds = 10.0;
    static constexpr std::size_t windows_kept = 2160;
    // A receipt this far (seconds) from the line means the meter's counter or
    // the computer's clock was reset: the fit starts over.
    static constexpr double step_seconds = 5.0;

private:
    struct window {
        double x;    // counter seconds of the earliest receipt, from the first observation
        double lead; // receipt minus counter, seconds
    };
    void add(const window& w, double sign);
    double line_at(double x) const;

    bool started_ = false;
    double origin_ = 0.0;   // counter seconds of the first observation
    double current_ = -1.0; // index of the open window
    window open_{0.0, 0.0}; // the open window's earliest receipt
    std::deque<window> closed_;
    // Least-squares sums over the closed windows, x relative to origin_.
    long double n_ = 0, sx_ = 0, sy_ = 0, sxx_ = 0, sxy_ = 0;
};

} // namespace vantrel
