/*
 * Turns an export's table into CSV text, one header block and then one row per table row. The
 * header block has a first comment line chosen by the kind of spectra, `# label: value` lines for
 * the source, instrument, provenance, metadata and command, then one line of column names.
 * value_names and column_order both index the table's own columns (c, then a, then temp, saln,
 * pres), so one permutation orders both the names and every row's numbers. With bins, a second
 * pass over that permutation adds the _sd names and the standard deviations.
 */
#include "export/csv_writer.hpp"

#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "export/export_content.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace vantrel {

namespace {

constexpr int data_digits = 10; // as the processed file's data lines
constexpr int label_digits = 6; // as its wavelength titles

// The value columns' names in the table's order: c, a, then temp, saln, pres.
std::vector<std::string> value_names(const export_table& t)
{
    const spectra_names spectra = names_of(t.spectra);
    std::vector<std::string> names;
    for (const double wl : t.c_wavelengths)
        names.push_back(spectra.c + text::general(wl, label_digits));
    for (const double wl : t.a_wavelengths)
        names.push_back(spectra.a + text::general(wl, label_digits));
    if (t.aux)
        for (const char* name : {"temp", "saln", "pres"})
            names.emplace_back(name);
    return names;
}

// Where each column of a row goes: the corrected records keep the processed
// file's c before a; a flow-through's spectra go a first, as their fields do.
std::vector<std::size_t> column_order(const export_table& t)
{
    // The result is a permutation of the table's column indices. Example with nc = 2 and na = 3: a
    // corrected table keeps 0,1,2,3,4, while a particulate or dissolved one goes 2,3,4,0,1.
    // Columns from 5 on keep their place either way.
    const std::size_t nc = t.c_wavelengths.size();
    const std::size_t na = t.a_wavelengths.size();
    std::vector<std::size_t> order;
    if (t.spectra != spectra_kind::corrected)
        for (std::size_t i = 0; i < na; ++i)
            order.push_back(nc + i);
    for (std::size_t i = 0; i < nc; ++i)
        order.push_back(i);
    if (t.spectra == spectra_kind::corrected)
        for (std::size_t i = 0; i < na; ++i)
            order.push_back(nc + i);
    // The auxiliary columns, when the table has them, always come after the spectra.
    for (std::size_t i = nc + na; i < t.width(); ++i)
        order.push_back(i);
    return order;
}

const char* first_line(spectra_kind kind)
{
    // spectra_kind::corrected, and any value not listed, falls out of the switch to the export's
    // line below.
    switch (kind) {
    case spectra_kind::particulate:
        return "# Vantrel " VANTREL_VERSION " flow-through product: particulate absorption (ap) and "
               "attenuation (cp) in 1/m, total water less the filtered water interpolated between filtered "
               "events\n";
    case spectra_kind::dissolved:
        return "# Vantrel " VANTREL_VERSION " flow-through filtered water: absorption (ag) and attenuation "
               "(cg) in 1/m of the water through the filter, one row per filtered event\n";
    case spectra_kind::corrected:
        break;
    }
    return "# Vantrel " VANTREL_VERSION " export: corrected attenuation (c) and absorption (a) in 1/m, "
           "time_ms in ms of the meter's clock\n";
}

void number(std::string& line, double v)
{
    line += ',';
    text::append_general(line, v, data_digits);
}

} // namespace

void write_csv(std::ostream& out, const export_content& content, const work_sharing& sharing)
{
    const export_table& t = content.table;
    const bool binned = t.bins != bin_kind::none;
    std::string text = first_line(t.spectra);
    const auto comment = [&text](const std::string& label, const std::string& value) {
        text += "# " + label + ": " + value + '\n';
    };
    comment("source", content.source);
    comment("instrument", content.instrument);
    for (const provenance_line& p : content.provenance)
        comment(p.label, p.value);
    for (const auto& [key, value] : content.metadata.entries)
        comment(key, value);
    comment("command", content.command);

    // The first name has no comma before it: columns are written with one and the first is cut.
    std::string names;
    // Each name is added with a comma before it, so the columns can be optional in any mix; only
    // the leading comma is cut below.
    if (t.bins == bin_kind::depth)
        names += ",depth";
    if (t.clock_time)
        names += ",time_utc";
    if (t.meter_time)
        names += ",time_ms";
    const std::vector<std::string> value_name = value_names(t);
    const std::vector<std::size_t> order = column_order(t);
    // The "_sd" pass repeats every value name in the same order, but only for a binned table,
    // matching the sd_row values each row writes.
    for (const char* suffix : {"", "_sd"}) {
        if (*suffix != '\0' && !binned)
            break;
        for (const std::size_t j : order)
            names += ',' + value_name[j] + suffix;
    }
    if (!t.count.empty())
        names += ",bincount";
    if (!t.flag.empty())
        names += ",flag";
    text += names.substr(1);
    text += '\n';
    out.write(text.data(), static_cast<std::streamsize>(text.size()));

    // Rows are formatted on the threads `sharing` allows, and write_in_order writes them in row
    // order. `line` may already hold text, so `first` marks where this row starts, for the erase
    // below.
    write_in_order(out, t.rows(), sharing, [&](std::string& line, std::size_t r) {
        const std::size_t first = line.size();
        if (t.bins == bin_kind::depth)
            number(line, t.depth[r]);
        if (t.clock_time) {
            line += ',';
            line += utc::text(t.utc[r]);
        }
        if (t.meter_time)
            number(line, t.time_ms[r]);
        for (const std::size_t j : order)
            number(line, t.row(r)[j]);
        if (binned)
            for (const std::size_t j : order)
                number(line, t.sd_row(r)[j]);
        // count and flag columns are written only when the table has them, just as the names above
        // include bincount and flag only then.
        for (const std::vector<std::int32_t>* whole : {&t.count, &t.flag})
            if (!whole->empty()) {
                line += ',';
                line += std::to_string((*whole)[r]);
            }
        line.erase(first, 1); // the first column's comma
        line += '\n';
    });
}

} // namespace vantrel
