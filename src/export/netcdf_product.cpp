// The NetCDF product of an export, described for the backend that writes it.

#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "export/export_content.hpp"
#include "export/product.hpp"

#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace vantrel {

namespace {

// NaN as _FillValue matches the NaN the table uses for missing values, so gaps need no rewriting.
constexpr double fill = std::numeric_limits<double>::quiet_NaN();

// Where the ACDD has a name for what a metadata key says.
struct metadata_mapping {
    const char* key;
    const char* attribute;
    bool numeric;
};
// Maps metadata keys to the global attribute names they are written under. The numeric entries are
// written as numbers parsed from the value's leading digits; latitude and longitude are absent
// here because they become geospatial bounds instead.
constexpr metadata_mapping mapped[] = {
    {"investigators", "creator_name", false},
    {"affiliations", "institution", false},
    {"contact", "creator_email", false},
    {"experiment", "project", false},
    {"cruise", "cruise", false},
    {"station", "station", false},
    {"documents", "references", false},
    {"calibration_files", "calibration_files", false},
    {"data_status", "data_status", false},
    {"water_depth", "water_depth", true},
    {"measurement_depth", "measurement_depth", true},
};

product_variable series(const char* name, std::vector<std::string> dims,
                        std::vector<product_attribute> attributes)
{
    product_variable v;
    v.name = name;
    v.dimensions = std::move(dims);
    v.attributes = std::move(attributes);
    return v;
}

// One column of the table's values (or of its standard deviations) for every row.
std::vector<double> column(const export_table& t, std::size_t j, bool sd)
{
    // `sd` selects sd_row, which is filled only for binned tables, so it is asked for only when
    // the table has bins.
    std::vector<double> out(t.rows());
    for (std::size_t r = 0; r < t.rows(); ++r)
        out[r] = (sd ? t.sd_row(r) : t.row(r))[j];
    return out;
}

// Columns [first, first + n) of every row, row-major.
std::vector<double> block(const export_table& t, std::size_t first, std::size_t n, bool sd)
{
    std::vector<double> out;
    out.reserve(t.rows() * n);
    for (std::size_t r = 0; r < t.rows(); ++r) {
        // Copies n values per row, one row after another, so the flat result fits the (time,
        // wavelength) dimensions.
        const double* row = (sd ? t.sd_row(r) : t.row(r)) + first;
        out.insert(out.end(), row, row + n);
    }
    return out;
}

std::string time_name(const export_table& t, const std::string& statistic)
{
    // A time bin with clock time is labelled by its centre, as bin_table sets its UTC. Depth bins,
    // and time bins without clock time, carry the statistic of their records' times.
    switch (t.bins) {
    case bin_kind::time:
        return t.clock_time ? "centre of the time bin" : statistic + " of the bin's records' times";
    case bin_kind::depth:
        return statistic + " of the bin's records' times";
    case bin_kind::none:
        break;
    }
    return "time of the record";
}

} // namespace

const product_variable* product_dataset::variable(const std::string& name) const
{
    // Linear search returning the first match, or nullptr when no variable has the name.
    for (const product_variable& v : variables)
        if (v.name == name)
            return &v;
    return nullptr;
}

const product_attribute* product_dataset::attribute(const std::string& name) const
{
    for (const product_attribute& a : attributes)
        if (a.name == name)
            return &a;
    return nullptr;
}

product_dataset netcdf_product(const export_content& content)
{
    const export_table& t = content.table;
    const bool binned = t.bins != bin_kind::none;
    const std::size_t nc = t.c_wavelengths.size();
    const std::size_t na = t.a_wavelengths.size();
    const std::string statistic = content.bins.statistic == bin_statistic::median ? "median" : "mean";
    const std::string of_bin = binned ? "bin " + statistic + " of " : "";

    product_dataset p;
    p.dimensions = {{"time", t.rows()}, {"wavelength_a", na}, {"wavelength_c", nc}};

    // Each tuple holds a pointer to the wavelength vector, so building the initializer list does
    // not copy it.
    for (const auto& [name, wls, what] : {std::tuple{"wavelength_a", &t.a_wavelengths, "absorption (a)"},
                                          std::tuple{"wavelength_c", &t.c_wavelengths, "attenuation (c)"}}) {
        product_variable v = series(name, {name},
                                    {{"long_name", std::string("wavelength of the ") + what + " channels"},
                                     {"standard_name", std::string("radiation_wavelength")},
                                     {"units", std::string("nm")}});
        v.values = *wls;
        p.variables.push_back(std::move(v));
    }

    product_variable time = series("time", {"time"}, {});
    // With clock time the time axis is UTC in seconds since 1970; without it, the axis is the
    // meter's ms and gets no standard_name.
    if (t.clock_time) {
        time.attributes = {{"long_name", time_name(t, statistic) + " (UTC)"},
                           {"standard_name", std::string("time")},
                           {"units", std::string("seconds since 1970-01-01T00:00:00Z")},
                           {"calendar", std::string("standard")},
                           {"axis", std::string("T")}};
        time.values = t.utc;
    } else {
        time.attributes = {
            {"long_name", time_name(t, statistic) + ": the meter's time stamp in ms, no clock time known"},
            {"units", std::string("ms")}};
        time.values = t.time_ms;
    }
    p.variables.push_back(std::move(time));
    // time_ms is added only when the time axis is UTC and the table keeps the meter's stamp;
    // otherwise the ms are already the axis or are not carried.
    if (t.clock_time && t.meter_time) {
        product_variable ms =
            series("time_ms", {"time"},
                   {{"long_name", of_bin + "the meter's time stamp"}, {"units", std::string("ms")}});
        ms.values = t.time_ms;
        p.variables.push_back(std::move(ms));
    }
    if (t.bins == bin_kind::depth) {
        product_variable depth =
            series("depth", {"time"},
                   {{"long_name", std::string("pressure at the centre of the depth bin")},
                    {"standard_name", std::string("sea_water_pressure")},
                    {"units", std::string("dbar")},
                    {"positive", std::string("down")}});
        depth.values = t.depth;
        p.variables.push_back(std::move(depth));
    }

    // a and c, then the CTD's columns; their standard deviations after them.
    struct measured {
        const char* name;
        std::vector<std::string> dims;
        std::string long_name;
        const char* standard_name;
        const char* units;
        std::size_t first, count;
    };
    // CF names the absorption and attenuation of the whole water; a flow-through's parts go by long name.
    const spectra_names names = names_of(t.spectra);
    const bool corrected = t.spectra == spectra_kind::corrected;
    const auto described = [&](const char* what) {
        switch (t.spectra) {
        case spectra_kind::particulate:
            return std::string("particulate ") + what +
                   ": total water less the filtered water interpolated in time";
        case spectra_kind::dissolved:
            return std::string(what) + " of the water through the filter, median of the filtered event";
        case spectra_kind::corrected:
            break;
        }
        return std::string(what) + " by all but pure water, corrected";
    };
    // first and count index into a row laid out as c (0, nc), then a (nc, na), then aux. The a
    // variable therefore starts at nc even though it is listed first.
    std::vector<measured> columns = {
        {names.a,
         {"time", "wavelength_a"},
         described("absorption"),
         corrected ? "volume_absorption_coefficient_of_radiative_flux_in_sea_water" : "",
         "m-1",
         nc,
         na},
        {names.c,
         {"time", "wavelength_c"},
         described(corrected ? "beam attenuation" : "attenuation"),
         corrected ? "volume_beam_attenuation_coefficient_of_radiative_flux_in_sea_water" : "",
         "m-1",
         0,
         nc},
    };
    if (t.aux) {
        const std::size_t aux = nc + na;
        columns.push_back({"temp",
                           {"time"},
                           "water temperature from the CTD",
                           "sea_water_temperature",
                           "degree_C",
                           aux,
                           1});
        columns.push_back({"saln",
                           {"time"},
                           "salinity from the CTD (psu)",
                           "sea_water_practical_salinity",
                           "1",
                           aux + 1,
                           1});
        columns.push_back(
            {"pres", {"time"}, "pressure from the CTD", "sea_water_pressure", "dbar", aux + 2, 1});
    }
    // The second pass writes the _sd variables and runs only for binned tables, since records
    // alone have no standard deviations.
    for (const bool sd : {false, true}) {
        if (sd && !binned)
            break;
        for (const measured& m : columns) {
            const std::string name = std::string(m.name) + (sd ? "_sd" : "");
            const std::string long_name =
                sd ? "sample standard deviation in the bin of " + m.long_name : of_bin + m.long_name;
            product_variable v = series(name.c_str(), m.dims, {{"long_name", long_name}});
            // standard_name goes only on the values; the standard deviations keep just a long
            // name.
            if (!sd && *m.standard_name != '\0')
                v.attributes.push_back({"standard_name", std::string(m.standard_name)});
            v.attributes.push_back({"units", std::string(m.units)});
            v.attributes.push_back({"_FillValue", fill});
            // Single CTD columns become one value per time, while spectra become time by
            // wavelength blocks.
            v.values = m.count == 1 ? column(t, m.first, sd) : block(t, m.first, m.count, sd);
            p.variables.push_back(std::move(v));
        }
    }
    // Written whenever the table has counts; a table that has counts but no bins holds filtered
    // events, as its long name says.
    if (!t.count.empty()) {
        product_variable count =
            series("bincount", {"time"},
                   {{"long_name", std::string(binned ? "number of records in the bin"
                                                     : "number of records of the filtered event")},
                    {"units", std::string("1")}});
        count.type = product_type::int32;
        count.values.assign(t.count.begin(), t.count.end());
        p.variables.push_back(std::move(count));
    }
    if (!t.flag.empty()) {
        // CF's flag attributes over the QARTOD values.
        product_variable flag = series("flag", {"time"},
                                       {{"long_name", std::string("quality flag of the bin (QARTOD)")},
                                        {"standard_name", std::string("quality_flag")},
                                        {"flag_values", std::string("1 3 4")},
                                        {"flag_meanings", std::string("good suspect bad")}});
        flag.type = product_type::int32;
        flag.values.assign(t.flag.begin(), t.flag.end());
        p.variables.push_back(std::move(flag));
    }

    // Global attributes: CF and ACDD, the processing, then what the user told.
    auto& g = p.attributes;
    const char* what =
        t.spectra == spectra_kind::particulate ? "flow-through particulate absorption and attenuation"
        : t.spectra == spectra_kind::dissolved ? "flow-through filtered water absorption and attenuation"
                                               : "corrected absorption and attenuation";
    std::string title = content.instrument + ": " + what;
    // Appends the part of the vantrel_bins value before its first ';', or all of it when there is
    // none.
    for (const provenance_line& line : content.provenance)
        if (line.attribute == "vantrel_bins")
            title += ", " + line.value.substr(0, line.value.find(';'));
    g.push_back({"Conventions", std::string("CF-1.8, ACDD-1.3")});
    g.push_back({"title", title});
    const std::string made = corrected
                                 ? "Absorption (a) and beam attenuation (c) of the water less pure water, "
                                   "from " +
                                       content.source + ", corrected by Vantrel " VANTREL_VERSION "; "
                                 : std::string("Absorption (") + names.a + ") and attenuation (" + names.c +
                                       ") from " + content.source + ", by Vantrel " VANTREL_VERSION "; ";
    g.push_back({"summary", made + (binned                                 ? "one row per bin."
                                    : t.spectra == spectra_kind::dissolved ? "one row per filtered event."
                                                                           : "one row per record.")});
    g.push_back({"history", content.command});
    // A NaN creation time leaves date_created out.
    if (std::isfinite(content.created))
        g.push_back({"date_created", utc::text(content.created, 0)});
    g.push_back({"source", content.source});
    g.push_back({"instrument", content.instrument});
    // Each provenance line becomes a global attribute of its own name, in order.
    for (const provenance_line& line : content.provenance)
        g.push_back({line.attribute, line.value});
    if (t.clock_time && t.rows() > 0) {
        // Starting from the first value is sound even when it is NaN, since fmin and fmax return
        // the other operand when one is NaN; the range is NaN only if every UTC is.
        double first = t.utc.front();
        double last = t.utc.front();
        for (const double u : t.utc) {
            first = std::fmin(first, u);
            last = std::fmax(last, u);
        }
        g.push_back({"time_coverage_start", utc::text(first)});
        g.push_back({"time_coverage_end", utc::text(last)});
    }
    const product_metadata& m = content.metadata;
    // A single position gives equal min and max bounds, both parsed from the value's leading
    // number.
    for (const auto& [key, bound] :
         {std::pair{"latitude", "geospatial_lat_"}, std::pair{"longitude", "geospatial_lon_"}})
        if (const std::string value = m.value(key); !value.empty())
            for (const char* end : {"min", "max"})
                g.push_back({std::string(bound) + end, text::leading_double(value)});
    for (const metadata_mapping& map : mapped)
        if (const std::string value = m.value(map.key); !value.empty()) {
            if (map.numeric)
                g.push_back({map.attribute, text::leading_double(value)});
            else
                g.push_back({map.attribute, value});
        }
    // These are entries with keys outside the known list. A key matching an attribute already
    // written, such as title or summary, overwrites every attribute of that name; any other key is
    // appended.
    for (const auto& [key, value] : m.further()) {
        // A title or summary of the user's own replaces the program's.
        bool replaced = false;
        for (product_attribute& a : g)
            if (a.name == key) {
                a.value = value;
                replaced = true;
            }
        if (!replaced)
            g.push_back({key, value});
    }
    // Each device-file line is followed by a newline, so the last line also ends with one.
    if (!content.device_file.empty()) {
        std::string lines;
        for (const std::string& line : content.device_file)
            lines += line + '\n';
        g.push_back({"device_file", lines});
    }
    return p;
}

} // namespace vantrel
