/*
 * Gathers the corrected numbers every export writes into one table, and turns that table into
 * depth or time bins. corrected_table corrects the records in parallel, and each part writes only
 * its own rows, which were sized beforehand. record_pressures picks one pressure per record from
 * the merged CTD or the meter's own column. bin_table gives each record a bin number, stable-sorts
 * by that number and collapses each run of equal numbers into one row. That row holds the chosen
 * statistic and a sample standard deviation per column, plus a record count. NaN marks a missing
 * value throughout, and the reductions skip it.
 */
#include "export/export_table.hpp"

#include "common/error.hpp"
#include "common/parallel.hpp"
#include "dataset/ixo_data.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vantrel {

namespace {

// NaN stands for a missing value in every column, so the bin reductions can drop it with isnan and
// NetCDF can use it as the fill value.
constexpr double missing = std::numeric_limits<double>::quiet_NaN();

// The sample standard deviation (n - 1); NaN for fewer than two values.
double sample_sd(const std::vector<double>& values)
{
    // The n - 1 divisor is zero for a single value, so fewer than two values give NaN rather than
    // a division by zero.
    if (values.size() < 2)
        return missing;
    double sum = 0.0;
    for (const double v : values)
        sum += v;
    // Works in two passes, the mean first and then the squared deviations from it; for {1, 3} the
    // mean is 2, the squares sum to 2, and the result is sqrt(2 / 1) ≈ 1.414.
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0.0;
    for (const double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

// The records of the cast part chosen: [first, last).
std::pair<std::size_t, std::size_t> cast_range(const std::vector<double>& pressures, cast_part part)
{
    const std::size_t n = pressures.size();
    // n serves as "none found yet"; only finite pressures count, and a later record replaces the
    // deepest only when strictly greater, so a tie keeps the earliest record.
    std::size_t deepest = n;
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(pressures[i]) && (deepest == n || pressures[i] > pressures[deepest]))
            deepest = i;
    if (deepest == n)
        throw error("No record has a pressure: there is nothing to bin by depth.");
    switch (part) {
    case cast_part::down:
        // The deepest record belongs to the downcast only; for pressures {1, 5, 3} the deepest
        // index is 1, the downcast is [0, 2) and the upcast is [2, 3).
        return {0, deepest + 1};
    case cast_part::up:
        // An empty upcast is an error rather than an empty range, so bin_table never goes on with
        // no records to key.
        if (deepest + 1 == n)
            throw error("The upcast holds no records: the deepest record is the last one.");
        return {deepest + 1, n};
    case cast_part::all:
        break;
    }
    return {0, n};
}

} // namespace

double statistic_of(std::vector<double>& values, bin_statistic statistic)
{
    if (values.empty())
        return missing;
    // The mean leaves `values` in its order; only the median path reorders it.
    if (statistic == bin_statistic::mean) {
        double sum = 0.0;
        for (const double v : values)
            sum += v;
        return sum / static_cast<double>(values.size());
    }
    const std::size_t half = values.size() / 2;
    // nth_element places the value of rank `half` at `half`, with nothing greater before it. For
    // an even count, the lower middle is therefore the largest of the first half. For {4, 1, 3,
    // 2}, half is 2, upper is 3, lower is max{1, 2} = 2, and the median is 2.5.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1)
        return upper;
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
    return (lower + upper) / 2.0;
}

spectra_names names_of(spectra_kind kind)
{
    // `corrected` breaks out of the switch to the plain "a" / "c" names.
    switch (kind) {
    case spectra_kind::particulate:
        return {"ap", "cp"};
    case spectra_kind::dissolved:
        return {"ag", "cg"};
    case spectra_kind::corrected:
        break;
    }
    return {"a", "c"};
}

export_table corrected_table(const IXO_Data& ds)
{
    export_table t;
    t.c_wavelengths.assign(ds.c_wavelengths.begin(), ds.c_wavelengths.end());
    t.a_wavelengths.assign(ds.a_wavelengths.begin(), ds.a_wavelengths.end());
    t.clock_time = ds.clock_time;
    t.aux = ds.ctd_merged;
    const std::size_t n = ds.records.size();
    // The aux columns are read by record index inside the threads, so each record must have a
    // merged row before any part starts.
    if (t.aux && ds.aux_merged.rows.size() < n)
        throw error("Record index out of range.");
    // Computed after t.aux is set, since aux adds the three CTD columns to every row.
    const std::size_t width = t.width();
    t.time_ms.resize(n);
    t.utc.resize(n);
    // Every vector gets its final size before the threads start, so each part writes its own slice
    // and nothing reallocates under another thread.
    t.values.resize(n * width);
    // Copies exactly `expected` values, padding with NaN when a record has fewer and dropping any
    // beyond. It returns the position just past the block, so the c block, the a block and the aux
    // columns follow one another.
    const auto put = [](double* to, const std::vector<double>& values, std::size_t expected) {
        for (std::size_t i = 0; i < expected; ++i)
            to[i] = i < values.size() ? values[i] : missing;
        return to + expected;
    };
    // The threads correct runs of records into their own rows of the table.
    const work_sharing& sharing = ds.sharing;
    const std::size_t parts = parts_for(n, sharing.write_records, sharing.threads);
    run_parts(parts, sharing.threads, [&](std::size_t k) {
        // Part k covers [n·k/parts, n·(k+1)/parts); for n = 10 and parts = 3 that is [0, 3), [3,
        // 6) and [6, 10), so every record lands in exactly one part.
        for (std::size_t i = n * k / parts, end = n * (k + 1) / parts; i < end; ++i) {
            const ixo_data rec = ds.correct_one_line(static_cast<std::int32_t>(i));
            t.time_ms[i] = rec.time;
            t.utc[i] = t.clock_time ? rec.utc : missing;
            // The c block comes first and then the a block, the order width() and the readers of
            // row() expect.
            double* row = put(t.values.data() + i * width, rec.c, t.c_wavelengths.size());
            row = put(row, rec.a, t.a_wavelengths.size());
            // `row` now points just past the a block, at the three aux slots.
            if (t.aux) {
                const ctd_struct& aux = ds.aux_merged.rows[i];
                row[0] = aux.temp;
                row[1] = aux.saln;
                row[2] = aux.pres;
            }
        }
    });
    return t;
}

std::vector<double> record_pressures(const IXO_Data& ds)
{
    const std::size_t n = ds.records.size();
    const CTD_Data& source = ds.ctd_merged ? ds.aux_merged : ds.aux_onboard;
    std::vector<double> pressures(n, missing);
    bool any = false;
    // Records beyond the source's rows keep NaN and so stay out of depth bins.
    for (std::size_t i = 0; i < n && i < source.rows.size(); ++i) {
        pressures[i] = source.rows[i].pres;
        any = any || std::isfinite(pressures[i]);
    }
    // Fails only when not a single pressure is finite; records that lack one are skipped later by
    // bin_table.
    if (!any)
        throw error("Depth bins need a pressure for every record: merge a CTD file, or use a data file whose "
                    "records carry the meter's pressure.");
    return pressures;
}

export_table bin_table(const export_table& rec, const std::vector<double>& pressures, const binning& how)
{
    // With no binning the record table is returned as a copy, unchanged.
    if (how.kind == bin_kind::none)
        return rec;
    // The negated comparison also catches NaN, which fails every comparison.
    if (!(how.size > 0.0) || !std::isfinite(how.size))
        throw error("The bin size must be a positive number.");

    // Each record's bin number; records without one (no pressure, outside the
    // cast part) stay out.
    std::vector<std::pair<double, std::size_t>> keyed;
    keyed.reserve(rec.rows());
    if (how.kind == bin_kind::depth) {
        if (pressures.size() != rec.rows())
            throw error("Record index out of range.");
        const auto [first, last] = cast_range(pressures, how.cast);
        // Rounds to the nearest multiple of the bin size, so bins are centred on multiples; with
        // size 2, 2.9 dbar gives floor(1.95) = 1 (centre 2 dbar) and 3.0 gives 2 (centre 4 dbar).
        for (std::size_t i = first; i < last; ++i)
            if (std::isfinite(pressures[i]))
                keyed.emplace_back(std::floor(pressures[i] / how.size + 0.5), i);
    } else {
        for (std::size_t i = 0; i < rec.rows(); ++i) {
            // The key is in seconds: the UTC with clock time, else the meter's ms divided by 1000.
            // Flooring makes bin k span [k·size, (k+1)·size), so with size 60, t = 125 goes to bin
            // 2, centred at 150.
            const double t = rec.clock_time ? rec.utc[i] : rec.time_ms[i] / 1000.0;
            if (std::isfinite(t))
                keyed.emplace_back(std::floor(t / how.size), i);
        }
    }
    if (keyed.empty())
        throw error("No record falls into a bin.");
    // Sorting by key alone makes each bin a contiguous run; being stable, it keeps the records of
    // a bin in their original order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });

    export_table out;
    out.c_wavelengths = rec.c_wavelengths;
    out.a_wavelengths = rec.a_wavelengths;
    out.clock_time = rec.clock_time;
    out.aux = rec.aux;
    out.bins = how.kind;
    out.spectra = rec.spectra;
    out.meter_time = rec.meter_time;
    const std::size_t width = rec.width();
    std::vector<double> gathered;
    // The statistic of one column over the records [from, to) of `keyed`.
    const auto reduce = [&](std::size_t from, std::size_t to, auto value_of, double* sd) {
        gathered.clear();
        for (std::size_t k = from; k < to; ++k)
            if (const double v = value_of(keyed[k].second); !std::isnan(v))
                gathered.push_back(v);
        if (sd != nullptr)
            *sd = sample_sd(gathered);
        return statistic_of(gathered, how.statistic);
    };
    for (std::size_t from = 0; from < keyed.size();) {
        std::size_t to = from;
        // Advances `to` past every entry with the same key, so [from, to) is one bin.
        while (to < keyed.size() && keyed[to].first == keyed[from].first)
            ++to;
        const double bin = keyed[from].first;
        out.time_ms.push_back(reduce(
            from, to, [&](std::size_t i) { return rec.time_ms[i]; }, nullptr));
        if (how.kind == bin_kind::depth) {
            // The key times the size is the bin's centre pressure, matching the rounding used for
            // the key.
            out.depth.push_back(bin * how.size);
            out.utc.push_back(reduce(
                from, to, [&](std::size_t i) { return rec.utc[i]; }, nullptr));
        } else {
            // A time bin's UTC is its centre; without clock time the key came from the meter's ms,
            // so there is no UTC to give.
            out.utc.push_back(rec.clock_time ? bin * how.size + how.size / 2.0 : missing);
        }
        // Each value column gets a matching standard deviation, so `sd` keeps the same width per
        // row as `values`.
        for (std::size_t j = 0; j < width; ++j) {
            double sd = missing;
            out.values.push_back(reduce(
                from, to, [&](std::size_t i) { return rec.row(i)[j]; }, &sd));
            out.sd.push_back(sd);
        }
        // Counts every record in the bin, including those whose value in some column was NaN and
        // was skipped.
        out.count.push_back(static_cast<std::int32_t>(to - from));
        from = to;
    }
    return out;
}

} // namespace vantrel
