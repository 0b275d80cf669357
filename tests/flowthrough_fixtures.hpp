#pragma once

// Synthetic flow-through recordings: a known particulate spectrum in the total
// water, dissolved matter in both, and a drift of the calibration that grows
// linearly in time in both, written as hourly data files with clock time.

#include "common/utc_time.hpp"
#include "data_set_fixtures.hpp"

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::testing {

// The known spectra of the generated file's four channels (a on gen_a_wavelengths, c on gen_c_wavelengths).
inline const std::vector<double> known_ap{0.30, 0.20, 0.08, 0.01};
inline const std::vector<double> known_cp{0.90, 0.80, 0.60, 0.40};
inline const std::vector<double> known_ag{0.50, 0.30, 0.10, 0.02};
inline const std::vector<double> known_cg{0.55, 0.33, 0.12, 0.03};

// 1 June 2026, 00:00:00 UTC: the recording's first hour.
inline const double flow_start = utc::from_civil(2026, 6, 1, 0, 0, 0.0);

// The drift at a moment: a few hundredths of 1/m a day, different per channel and for a and c.
inline double drift(double utc, std::size_t j, bool a)
{
    return (a ? 4e-7 : 7e-7) * (1.0 + 0.5 * static_cast<double>(j)) * (utc - flow_start);
}

struct flow_recording {
    double rate = 1.0;     // records per second
    double hours = 3.0;    // from flow_start on
    double every = 3600.0; // filtered during [offset, offset + filtered_for) of every period
    double filtered_for = 600.0;
    double offset = 0.0;
    double first_offset = 0.5; // seconds from flow_start to the first record
};

// Whether the recording's schedule has the meter in filtered water at `utc`.
inline bool filtered_at(const flow_recording& r, double utc)
{
    const double phase = utc - flow_start - r.offset;
    const double into = phase - std::floor(phase / r.every) * r.every;
    return into < r.filtered_for;
}

// Writes one data file per hour into `dir`; returns their paths, last hour first.
inline std::vector<std::string> write_flow_files(const std::string& dir, const flow_recording& r)
{
    std::vector<std::string> paths;
    const auto records = static_cast<std::size_t>(r.hours * 3600.0 * r.rate);
    std::ostringstream out;
    out << std::setprecision(17);
    int hour = -1;
    const auto close = [&] {
        if (hour < 0)
            return;
        char name[64];
        std::snprintf(name, sizeof name, "/flow_%02d.dat", hour);
        paths.insert(paths.begin(), dir + name);
        write_text(paths.front(), out.str());
        out.str("");
    };
    for (std::size_t i = 0; i < records; ++i) {
        const double t = flow_start + r.first_offset + static_cast<double>(i) / r.rate;
        const int h = static_cast<int>(std::floor((t - flow_start) / 3600.0));
        if (h != hour) {
            close();
            hour = h;
            write_ixo_header(out);
        }
        const bool whole = !filtered_at(r, t);
        out << 1000.0 * (t - flow_start);
        for (std::size_t j = 0; j < known_cp.size(); ++j)
            out << '\t' << known_cg[j] + (whole ? known_cp[j] : 0.0) + drift(t, j, false);
        for (std::size_t j = 0; j < known_ap.size(); ++j)
            out << '\t' << known_ag[j] + (whole ? known_ap[j] : 0.0) + drift(t, j, true);
        out << "\t15\t0\t1\t" << utc::text(t) << '\n';
    }
    close();
    return paths;
}

} // namespace vantrel::testing
