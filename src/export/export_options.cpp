/*
 * Maps each export format to its command-line name; a value not listed maps to "processed".
 */
#include "export/export_options.hpp"

namespace vantrel {

const char* format_name(export_format format)
{
    switch (format) {
    case export_format::processed:
        return "processed";
    case export_format::csv:
        return "csv";
    case export_format::netcdf:
        return "netcdf";
    case export_format::seabass:
        return "seabass";
    }
    return "processed";
}

} // namespace vantrel
