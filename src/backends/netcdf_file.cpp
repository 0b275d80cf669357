/*
 * Writes a product_dataset to a new NetCDF-4 file: first the dimensions, then the variables with
 * their attributes, then the global attributes, then the data. Every library call goes through
 * check, which turns a failing status into an error carrying the library's own message. open_file
 * makes sure that a write stopped by any such error abandons the file instead of closing it as
 * complete.
 */
#include "backends/netcdf_file.hpp"

#include "common/error.hpp"
#include "common/file_output.hpp"
#include "export/product.hpp"

#include <netcdf.h>

#include <vector>

namespace vantrel {

namespace {

void check(int status)
{
    if (status != NC_NOERR)
        throw error(std::string("The NetCDF library failed: ") + nc_strerror(status) + ".");
}

// Closes the file however writing ends; an unfinished file is abandoned.
class open_file {
public:
    // NC_CLOBBER replaces an existing file of that name.
    explicit open_file(const std::string& path)
    {
        if (nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id) != NC_NOERR)
            throw error(std::string(file_output::open_failed));
    }
    ~open_file()
    {
        if (id >= 0)
            nc_abort(id);
    }
    open_file(const open_file&) = delete;
    open_file& operator=(const open_file&) = delete;
    void close()
    {
        // The id is cleared before closing so that, if nc_close fails and throws, the destructor
        // does not abort the handle again.
        const int ncid = id;
        id = -1;
        check(nc_close(ncid));
    }
    int id = -1;
};

void put_attribute(int ncid, int varid, const product_attribute& a)
{
    if (const auto* text = std::get_if<std::string>(&a.value)) {
        check(nc_put_att_text(ncid, varid, a.name.c_str(), text->size(), text->c_str()));
        return;
    }
    const double number = std::get<double>(a.value);
    check(nc_put_att_double(ncid, varid, a.name.c_str(), NC_DOUBLE, 1, &number));
}

} // namespace

void write_netcdf_file(const product_dataset& product, const std::string& path)
{
    open_file file(path);
    const int ncid = file.id;
    for (const product_dimension& d : product.dimensions) {
        int dimid = 0;
        // Dimensions are defined first because each variable looks its dimensions up by name, and
        // a name that no dimension has makes nc_inq_dimid fail.
        check(nc_def_dim(ncid, d.name.c_str(), d.length, &dimid));
    }
    std::vector<int> varids;
    for (const product_variable& v : product.variables) {
        std::vector<int> dimids;
        for (const std::string& name : v.dimensions) {
            int dimid = 0;
            check(nc_inq_dimid(ncid, name.c_str(), &dimid));
            dimids.push_back(dimid);
        }
        int varid = 0;
        check(nc_def_var(ncid, v.name.c_str(), v.type == product_type::int32 ? NC_INT : NC_DOUBLE,
                         static_cast<int>(dimids.size()), dimids.data(), &varid));
        for (const product_attribute& a : v.attributes)
            put_attribute(ncid, varid, a);
        varids.push_back(varid);
    }
    for (const product_attribute& a : product.attributes)
        put_attribute(ncid, NC_GLOBAL, a);
    // Data can be written only after leaving define mode, so every definition must come before
    // this call.
    check(nc_enddef(ncid));

    for (std::size_t i = 0; i < product.variables.size(); ++i) {
        const product_variable& v = product.variables[i];
        // A variable without values is defined but gets no data written.
        if (v.values.empty())
            continue;
        if (v.type == product_type::int32) {
            // Converting the doubles to int truncates toward zero, so 2.9 is stored as 2. Each
            // write covers the whole variable, so values must hold at least the product of its
            // dimension lengths.
            const std::vector<int> counts(v.values.begin(), v.values.end());
            check(nc_put_var_int(ncid, varids[i], counts.data()));
        } else {
            check(nc_put_var_double(ncid, varids[i], v.values.data()));
        }
    }
    file.close();
}

} // namespace vantrel
