#pragma once

// Two device files that must describe the same meter and calibration.

#include "instrument/devfile.hpp"

#include <gtest/gtest.h>

namespace vantrel::testing {

// The serial number, the channels' wavelengths and the temperature table alike.
inline void expect_same_calibration(const devfile& got, const devfile& want)
{
    EXPECT_EQ(got.serial_number, want.serial_number);
    EXPECT_EQ(got.a_wavelengths, want.a_wavelengths);
    EXPECT_EQ(got.c_wavelengths, want.c_wavelengths);
    EXPECT_EQ(got.temp_bins, want.temp_bins);
    EXPECT_EQ(got.temp_adjustments_a, want.temp_adjustments_a);
    EXPECT_EQ(got.temp_adjustments_c, want.temp_adjustments_c);
}

} // namespace vantrel::testing
