#include "export/csv_writer.hpp"

#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "export/export_content.hpp"

#include <ostream>
#include <string>

namespace vantrel {

namespace {

constexpr int data_digits = 10; // as the processed file's data lines
constexpr int label_digits = 6; // as its wavelength titles

// The value columns' names: c, a, then temp, saln, pres; `suffix` after each.
void value_names(std::string& line, const export_table& t, const char* suffix)
{
    const auto put = [&](const std::string& name) {
        line += ',';
        line += name;
        line += suffix;
    };
    for (const double wl : t.c_wavelengths)
        put("c" + text::general(wl, label_digits));
    for (const double wl : t.a_wavelengths)
        put("a" + text::general(wl, label_digits));
    if (t.aux)
        for (const char* name : {"temp", "saln", "pres"})
            put(name);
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
    std::string text = "# Vantrel " VANTREL_VERSION
                       " export: corrected attenuation (c) and absorption (a) in 1/m, time_ms in ms of the "
                       "meter's clock\n";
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
    if (t.bins == bin_kind::depth)
        names += ",depth";
    if (t.clock_time)
        names += ",time_utc";
    names += ",time_ms";
    value_names(names, t, "");
    if (binned) {
        value_names(names, t, "_sd");
        names += ",bincount";
    }
    text += names.substr(1);
    text += '\n';
    out.write(text.data(), static_cast<std::streamsize>(text.size()));

    const std::size_t width = t.width();
    write_in_order(out, t.rows(), sharing, [&](std::string& line, std::size_t r) {
        const std::size_t first = line.size();
        if (t.bins == bin_kind::depth)
            number(line, t.depth[r]);
        if (t.clock_time) {
            line += ',';
            line += utc::text(t.utc[r]);
        }
        number(line, t.time_ms[r]);
        for (std::size_t j = 0; j < width; ++j)
            number(line, t.row(r)[j]);
        if (binned) {
            for (std::size_t j = 0; j < width; ++j)
                number(line, t.sd_row(r)[j]);
            line += ',';
            line += std::to_string(t.count[r]);
        }
        line.erase(first, 1); // the first column's comma
        line += '\n';
    });
}

} // namespace vantrel
