#pragma once

// Reading back what the NetCDF writer made, as a user's script would.

#include <gtest/gtest.h>

#include <netcdf.h>

#include <cstddef>
#include <vector>

namespace vantrel::testing {

// The length of dimension `name` of the open file `id`.
inline std::size_t nc_length(int id, const char* name)
{
    int dim = 0;
    std::size_t n = 0;
    EXPECT_EQ(nc_inq_dimid(id, name, &dim), NC_NOERR) << name;
    nc_inq_dimlen(id, dim, &n);
    return n;
}

// The `n` values of variable `name` as doubles.
inline std::vector<double> nc_values(int id, const char* name, std::size_t n)
{
    int var = 0;
    std::vector<double> v(n);
    EXPECT_EQ(nc_inq_varid(id, name, &var), NC_NOERR) << name;
    EXPECT_EQ(nc_get_var_double(id, var, v.data()), NC_NOERR) << name;
    return v;
}

} // namespace vantrel::testing
