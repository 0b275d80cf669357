#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

// A self-describing data set as NetCDF holds one (dimensions, variables,
// attributes, values), described in plain C++ so that the core builds it and
// a small backend writes it with the NetCDF library.
struct product_attribute {
    std::string name;
    std::variant<std::string, double> value;
};

struct product_dimension {
    std::string name;
    std::size_t length = 0;
};

enum class product_type { float64, int32 };

struct product_variable {
    std::string name;
    product_type type = product_type::float64;
    std::vector<std::string> dimensions; // names, outermost first
    std::vector<product_attribute> attributes;
    std::vector<double> values; // row-major over the dimensions
};

struct product_dataset {
    std::vector<product_dimension> dimensions;
    std::vector<product_variable> variables;
    std::vector<product_attribute> attributes; // global

    const product_variable* variable(const std::string& name) const;
    const product_attribute* attribute(const std::string& name) const;
};

struct export_content;

// The NetCDF product of an export: dimensions time, wavelength_a and
// wavelength_c; a and c with CF standard names, the CTD's columns, the bins'
// depth, standard deviations and counts; CF and ACDD global attributes.
product_dataset netcdf_product(const export_content& content);

} // namespace vantrel
