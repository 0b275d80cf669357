#include "acquisition/clock_fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace vantrel {
namespace {

// A month of records at 1 Hz from a meter whose counter runs 50 ppm fast and
// slowly wanders further, seen at 100 ms polls that are themselves late by up
// to 30 ms, with one record in a hundred held up for a second or two. Every
// record's clock time, given when it is seen, lies within 0.5 s of the truth.
TEST(clock_fit, a_month_of_polled_records_stays_within_half_a_second)
{
    constexpr double start = 1'790'000'000.0; // 2026-09
    constexpr double month = 30 * 86400.0;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> poll_late(0.0, 0.03);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    clock_fit fit;
    double worst = 0.0;
    for (double counter = 0.0; counter < month; counter += 1.0) {
        // The meter sends a record each second of its counter, which runs 50 ppm
        // fast and 2 ppm more or less over a day's temperature swing.
        const double t =
            counter / (1.0 + 50e-6) - 2e-6 * 86400.0 / (2 * M_PI) * std::sin(2 * M_PI * counter / 86400.0);
        // Seen at the next 100 ms poll (polls at a phase of their own), late by up to 30 ms more.
        double received = std::ceil((t - 0.037) / 0.1) * 0.1 + 0.037 + poll_late(rng);
        if (unit(rng) < 0.01)
            received += 1.0 + unit(rng);
        fit.observe(1000.0 * counter, start + received);
        worst = std::max(worst, std::fabs(fit.utc_of(1000.0 * counter) - (start + t)));
    }
    EXPECT_LT(worst, 0.5);
}

TEST(clock_fit, no_time_before_a_receipt_and_a_reset_counter_starts_over)
{
    clock_fit fit;
    EXPECT_TRUE(std::isnan(fit.utc_of(0.0)));
    fit.observe(0.0, 1000.0);
    EXPECT_DOUBLE_EQ(fit.utc_of(2500.0), 1002.5);
    for (int s = 1; s <= 600; ++s)
        fit.observe(1000.0 * s, 1000.0 + s);
    // The meter restarted: its counter is back near zero an hour later.
    fit.observe(1000.0, 4600.0);
    EXPECT_NEAR(fit.utc_of(2000.0), 4601.0, 1e-9);
}

} // namespace
} // namespace vantrel
