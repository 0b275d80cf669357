/*
 * Turns flow-through meter files into particulate spectra. The median spectrum of each
 * filtered-water event is interpolated in time and subtracted from the total-water records, and
 * the results are binned in time and flagged. process orders the input files by their first UTC,
 * loads each file whole on a background thread while the previous one is being fed, applies the
 * temperature and salinity corrections, and passes each record in UTC order to processor::add. The
 * processor keeps state between calls: total-water records wait in totals_ until the next
 * long-enough event closes, release_totals subtracts the reference and passes each result to bin,
 * and each closed bin goes into product_; finish must be called once after the last add. write
 * exports the product, and optionally the filtered spectra, and report_lines summarises the
 * counts.
 */
#include "flowthrough/flowthrough.hpp"

#include "common/command_words.hpp"
#include "common/error.hpp"
#include "common/nearest_index.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "corrections/scattering.hpp"
#include "dataset/ixo_data.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <numeric>
#include <utility>

namespace vantrel::flowthrough {

namespace {

// Marks values a row does not have, such as time_ms for rows that are known by UTC alone, and CTD
// values where no CTD row matches.
constexpr double missing = std::numeric_limits<double>::quiet_NaN();

// An empty table of the run's wavelengths for rows by clock time alone.
export_table empty_table(const std::vector<double>& a_wl, const std::vector<double>& c_wl, spectra_kind kind)
{
    // The rows carry UTC only, so clock_time is set and meter_time is cleared.
    export_table t;
    t.a_wavelengths = a_wl;
    t.c_wavelengths = c_wl;
    t.clock_time = true;
    t.meter_time = false;
    t.spectra = kind;
    return t;
}

// The per-column median of rows, NaN left out.
std::vector<double> column_medians(const std::vector<double>& values, std::size_t width)
{
    // A width of 0 gives no rows; integer division ignores any incomplete row at the end.
    const std::size_t n = width == 0 ? 0 : values.size() / width;
    std::vector<double> medians(width);
    std::vector<double> column;
    column.reserve(n);
    for (std::size_t j = 0; j < width; ++j) {
        column.clear();
        for (std::size_t r = 0; r < n; ++r)
            if (const double v = values[r * width + j]; !std::isnan(v))
                column.push_back(v);
        medians[j] = statistic_of(column, bin_statistic::median);
    }
    return medians;
}

} // namespace

processor::processor(water_switches switches, const settings& how, std::vector<double> a_wavelengths,
                     std::vector<double> c_wavelengths)
    : switches_(std::move(switches)), how_(how), nc_(c_wavelengths.size()), na_(a_wavelengths.size()),
      a_wavelengths_(a_wavelengths)
{
    // Writing the check as !(settle >= 0) also refuses NaN; the settling time must be finite and
    // not negative.
    if (!(how_.settle >= 0.0) || !std::isfinite(how_.settle))
        throw error("The settling time must be 0 or more seconds.");
    // A flow-through run bins by time only, with a positive, finite bin size in seconds.
    if (how_.bins.kind != bin_kind::time || !(how_.bins.size > 0.0) || !std::isfinite(how_.bins.size))
        throw error("The bin size must be a positive number.");
    const bool referenced =
        how_.scattering == scattering_method::baseline || how_.scattering == scattering_method::proportional;
    if (how_.scattering != scattering_method::none && !referenced)
        throw error("The scattering correction of ap is baseline or proportional.");
    // A referenced correction needs reference indices inside both wavelength lists.
    if (referenced && (how_.a_reference >= na_ || how_.c_reference >= nc_))
        throw error("No scattering reference wavelength chosen.");
    // Three tables are kept: product_ holds the binned particulate output, filtered_ holds one
    // dissolved row per event, and open_bin_ collects the rows of the bin now being filled.
    product_ = empty_table(a_wavelengths, c_wavelengths, spectra_kind::particulate);
    product_.bins = bin_kind::time;
    filtered_ = empty_table(a_wavelengths, c_wavelengths, spectra_kind::dissolved);
    open_bin_ = empty_table(a_wavelengths, c_wavelengths, spectra_kind::particulate);
    // Scratch row of width nc + na, c first then a, reused by release_totals for each record.
    row_.resize(nc_ + na_);
}

void processor::add(double utc, const std::vector<double>& a, const std::vector<double>& c)
{
    if (a.size() != na_ || c.size() != nc_)
        throw error("A record holds another number of values than the run has wavelengths.");
    ++counts_.records;
    // The switch state at this UTC gives the kind of water, the time of the last switch, and the
    // stretch the record belongs to.
    const water_switches::state now = switches_.at(utc);
    // Records before the switch log's first line have unknown water; they are counted and dropped.
    if (now.seen == water::unknown) {
        ++counts_.unknown_water;
        return;
    }
    // The line still flushes the water it carried before the switch.
    if (utc - now.since < how_.settle) {
        // With settle at 60, a record 30 s after a switch is counted as settling and dropped.
        ++counts_.settling;
        return;
    }
    // An open event closes when the water stops being filtered or a new filtered stretch begins,
    // so two back-to-back filtered stretches make two separate events.
    if (event_open_ && (now.seen != water::filtered || now.stretch != event_stretch_))
        close_event();
    rows& into = now.seen == water::filtered ? event_ : totals_;
    if (now.seen == water::filtered && !event_open_) {
        event_open_ = true;
        event_stretch_ = now.stretch;
    }
    // Values are stored c first, then a, the same layout as row_ and the export tables.
    into.utc.push_back(utc);
    into.values.insert(into.values.end(), c.begin(), c.end());
    into.values.insert(into.values.end(), a.begin(), a.end());
}

void processor::close_event()
{
    // An event of fewer than fewest_event_records records is discarded, but totals_ is kept, so
    // its total-water records are later released against the next long-enough event.
    event_open_ = false;
    const std::size_t n = event_.utc.size();
    if (n < fewest_event_records) {
        ++counts_.short_events;
        event_.clear();
        return;
    }
    // Each channel's median over the event, NaN left out; the event's time is the median of its
    // records' UTC.
    std::vector<double> spectrum = column_medians(event_.values, nc_ + na_);
    std::vector<double> times = event_.utc;
    const double time = statistic_of(times, bin_statistic::median);
    event_.clear();
    ++counts_.events;

    // One dissolved row per event, with the number of records it holds in count.
    filtered_.utc.push_back(time);
    filtered_.time_ms.push_back(missing);
    filtered_.values.insert(filtered_.values.end(), spectrum.begin(), spectrum.end());
    filtered_.count.push_back(static_cast<std::int32_t>(n));

    // Total water before the first filtered event has nothing to be interpolated from.
    if (have_previous_)
        release_totals(previous_time_, previous_, time, spectrum);
    else
        counts_.outside_events += totals_.utc.size();
    // totals_ is cleared in both cases, and this event becomes the starting point for the next
    // interval.
    totals_.clear();
    have_previous_ = true;
    previous_time_ = time;
    previous_ = std::move(spectrum);
}

void processor::release_totals(double t1, const std::vector<double>& f1, double t2,
                               const std::vector<double>& f2)
{
    const std::size_t width = nc_ + na_;
    const bool referenced = how_.scattering != scattering_method::none;
    for (std::size_t r = 0; r < totals_.utc.size(); ++r) {
        const double t = totals_.utc[r];
        // Linear weight between the two events: a total at t = 130 between events at 100 and 200
        // gives w = 0.3, so its reference is f1 + 0.3 × (f2 − f1).
        const double w = (t - t1) / (t2 - t1);
        const double* v = totals_.values.data() + r * width;
        for (std::size_t j = 0; j < width; ++j)
            row_[j] = v[j] - (f1[j] + (f2[j] - f1[j]) * w);
        // The scattering correction works on the differences in row_, after the filtered water has
        // been subtracted.
        if (referenced) {
            // ap corrected on its own wavelengths, with b = cp - ap of the same channel index.
            double* ap = row_.data() + nc_;
            const double* cp = row_.data();
            const double ap_ref = ap[how_.a_reference];
            const double cp_ref = cp[how_.c_reference];
            for (std::size_t i = 0; i < na_; ++i) {
                // Where a has more channels than c, the a channels beyond c's count get a NaN cp.
                const double cp_i = i < nc_ ? cp[i] : missing;
                ap[i] -= scattering_amount(how_.scattering, ap[i], cp_i, ap_ref, cp_ref);
            }
        }
        ++counts_.used;
        // Rows reach bin in UTC order: totals are released in arrival order, and process feeds
        // each file's records sorted and refuses files that overlap.
        bin(t, row_.data());
    }
}

void processor::bin(double utc, const double* row)
{
    // Bin key: with a 60 s bin size, UTC 125 and 179 share key 2 and UTC 180 starts key 3; a new
    // key closes the open bin first.
    const double key = std::floor(utc / how_.bins.size);
    if (open_bin_.rows() > 0 && key != open_bin_key_)
        close_bin();
    open_bin_key_ = key;
    open_bin_.utc.push_back(utc);
    open_bin_.time_ms.push_back(missing);
    open_bin_.values.insert(open_bin_.values.end(), row, row + nc_ + na_);
}

void processor::close_bin()
{
    // bin_table reduces the open bin's rows with the run's binning; each row it returns is copied
    // into the product with its standard deviation, count and a flag.
    const export_table one = bin_table(open_bin_, {}, how_.bins);
    open_bin_.utc.clear();
    open_bin_.time_ms.clear();
    open_bin_.values.clear();
    for (std::size_t r = 0; r < one.rows(); ++r) {
        product_.utc.push_back(one.utc[r]);
        product_.time_ms.push_back(missing);
        product_.values.insert(product_.values.end(), one.row(r), one.row(r) + one.width());
        product_.sd.insert(product_.sd.end(), one.sd_row(r), one.sd_row(r) + one.width());
        product_.count.push_back(one.count[r]);
        product_.flag.push_back(flag_of(one.row(r), one.count[r]));
    }
}

std::int32_t processor::flag_of(const double* row, std::int32_t count) const
{
    // The row layout is c first, then a, as in add.
    const double* cp = row;
    const double* ap = row + nc_;
    // Bad: ap clearly negative in the red, where particles still absorb a
    // little, or attenuation below absorption: the filtered water was off.
    std::size_t red = 0;
    std::size_t red_negative = 0;
    for (std::size_t i = 0; i < na_; ++i)
        if (a_wavelengths_[i] > 650.0) {
            ++red;
            red_negative += ap[i] < -0.005 ? 1 : 0;
        }
    const std::size_t paired = std::min(na_, nc_);
    std::size_t below = 0;
    for (std::size_t i = 0; i < paired; ++i)
        below += cp[i] < ap[i] ? 1 : 0;
    // 4 means bad: more than a quarter of the red a channels are below −0.005, or more than a
    // quarter of the paired channels have c below a. With 8 red channels, 3 negative ones give 12
    // > 8. With no red channels, 0 > 0 is false and that test never triggers.
    if (4 * red_negative > red || 4 * below > paired)
        return 4;
    // Suspect: fewer than half of the records the bin's time should hold.
    if (interval_ > 0.0 && 2.0 * count < how_.bins.size / interval_)
        return 3;
    return 1;
}

void processor::finish()
{
    // Must run once after the last add; it releases whatever is still pending in the event, the
    // totals and the open bin.
    if (event_open_)
        close_event();
    // Total water after the last filtered event has no event after it.
    counts_.outside_events += totals_.utc.size();
    totals_.clear();
    if (open_bin_.rows() > 0)
        close_bin();
}

namespace {

// A file to process, with the UTC used to order it: its first record's UTC, or the given start
// time.
struct placed_file {
    std::string path;
    double first = 0.0;
};

std::string prefixed(const std::string& path, const error& e)
{
    return path + ": " + e.what();
}

// Every input's first record, read alone: the files in the order of their records' UTC.
std::vector<placed_file> place_files(const request& asked, summary& counts)
{
    // Only each file's first record is read here; the whole files are loaded later in process.
    std::vector<placed_file> files;
    for (const std::string& path : asked.inputs) {
        IXO_Data head;
        try {
            head.load_head(path, 1);
        } catch (const error& e) {
            throw error(prefixed(path, e));
        }
        if (head.records.empty())
            throw error(path + ": the file holds no records.");
        // A start time is allowed with a single file only, and only if that file lacks its own
        // clock time; the start time then becomes the file's ordering time.
        if (asked.start_time) {
            if (asked.inputs.size() > 1)
                throw error("A start time gives clock time to one file alone: give one input file with it.");
            if (head.clock_time)
                throw error(path +
                            ": the data file carries clock time of its own; a start time is only for files "
                            "without it.");
            files.push_back({path, *asked.start_time});
            continue;
        }
        if (!head.clock_time)
            throw error(path + ": the records have no clock time, which a flow-through run orders and times "
                               "them by: give the first record's UTC with --start-time (one file alone).");
        files.push_back({path, head.records.front().utc});
    }
    // The stable sort keeps files with equal first times in the order they were given.
    std::stable_sort(files.begin(), files.end(),
                     [](const placed_file& l, const placed_file& r) { return l.first < r.first; });
    counts.files = files.size();
    return files;
}

// The rows of every CTD file, in time order.
std::deque<ctd_struct> read_ctd_files(const request& asked)
{
    // All files' rows are merged into one list and sorted by time, stable for equal times.
    std::deque<ctd_struct> rows;
    for (const std::string& path : asked.ctd_files) {
        CTD_Data file;
        try {
            file.read_file(path, asked.ctd_columns.time, asked.ctd_columns.temp, asked.ctd_columns.saln,
                           asked.ctd_columns.pres);
        } catch (const error& e) {
            throw error(prefixed(path, e));
        }
        if (file.rows.empty())
            throw error(path + ": CTD file holds no data.");
        rows.insert(rows.end(), file.rows.begin(), file.rows.end());
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ctd_struct& l, const ctd_struct& r) { return l.time < r.time; });
    return rows;
}

// Every record takes the CTD row nearest its UTC, as a merge by clock time does.
void merge_ctd_rows(IXO_Data& ds, const std::deque<ctd_struct>& rows, double offset, summary& counts)
{
    // The rows must not be empty: process calls this only when CTD rows exist. The CTD time plus
    // the offset gives the record's UTC, so the search uses t − offset.
    ds.aux_merged.rows.resize(ds.records.size());
    const double from = rows.front().time + offset;
    const double to = rows.back().time + offset;
    for (std::size_t r = 0; r < ds.records.size(); ++r) {
        const double t = ds.records[r].utc;
        const auto nearest = nearest_index_ascending(rows, t - offset, &ctd_struct::time);
        // With no nearest row, the record takes a row of zero time and NaN values.
        ctd_struct matched = nearest ? rows[*nearest] : ctd_struct{0.0, missing, missing, missing};
        // The matched row takes the record's own time field, so the merged row lines up with its
        // record.
        matched.time = ds.records[r].time;
        ds.aux_merged.rows[r] = matched;
        // A record outside the CTD span still takes the nearest (first or last) row, but is
        // counted for the report.
        counts.ctd_outside += t >= from && t <= to ? 0 : 1;
    }
    ds.ctd_merged = true;
}

// Runs on the background thread that process starts; the error is rethrown with the path in front,
// and future::get passes it on to the caller.
std::unique_ptr<IXO_Data> load_whole(const std::string& path)
{
    auto ds = std::make_unique<IXO_Data>();
    try {
        ds->load_file(path, false);
    } catch (const error& e) {
        throw error(prefixed(path, e));
    }
    return ds;
}

// The choices a run applies to every file: temperature and salinity alone,
// the scattering correction being ap's.
correction_choices record_choices(const request& asked)
{
    // The corrections are applied per record, with water and scattering turned off; the scattering
    // correction of ap is made later, in release_totals.
    correction_choices c = asked.corrections;
    c.water = false;
    c.scattering = false;
    c.method = scattering_method::none;
    return c;
}

void require_sources(const request& asked, const IXO_Data& ds, const std::string& path)
{
    const correction_choices& c = asked.corrections;
    // A CTD temperature or salinity needs at least one CTD file; the meter's own temperature must
    // be present in each file.
    if ((c.temp_source == temperature_source::ctd || c.saln_source == salinity_source::ctd) &&
        asked.ctd_files.empty())
        throw error(
            "CTD data not merged: the temperature or salinity is the CTD's, and no CTD file is given.");
    if (c.temp_source == temperature_source::onboard && !ds.has_onboard_temperature())
        throw error(path + ": the records carry no temperature of the meter's own sensor: give a constant "
                           "temperature or the CTD's.");
}

bool same_wavelengths(const std::deque<double>& l, const std::vector<double>& r)
{
    // The values are compared exactly and in order.
    return l.size() == r.size() && std::equal(l.begin(), l.end(), r.begin());
}

std::string schedule_text(const request& asked)
{
    // Describes the switch source: the log's path, or the schedule's filtered window within each
    // period of UTC.
    if (!asked.switch_log.empty())
        return "the switch log " + asked.switch_log;
    const schedule_times& s = asked.schedule;
    return "filtered during [" + text::general(s.offset) + ", " + text::general(s.offset + s.filtered_for) +
           ") s of every " + text::general(s.every) + " s of UTC";
}

// Sources, corrections and flow-through settings, as the exports record them.
std::vector<provenance_line> describe(const request& asked, IXO_Data& first, const binning& bins)
{
    // Changes first so that describe_processing reports the run's sources and choices: it marks
    // CTD data as merged under the joined file names, sizes the merged rows, and applies the
    // choices shown.
    correction_choices shown = asked.corrections;
    shown.water = false;
    if (!asked.ctd_files.empty()) {
        first.ctd_merged = true;
        std::string names;
        for (const std::string& f : asked.ctd_files)
            names += (names.empty() ? "" : ", ") + f;
        first.ctd_file_data.file_name = names;
    }
    // The first file's data set names the choices as the window's exports do.
    first.aux_merged.rows.resize(first.records.size());
    first.apply_choices(shown);
    first.temp_source = shown.temp_source;
    first.saln_source = shown.saln_source;
    std::vector<provenance_line> lines = describe_processing(first, bins);
    for (provenance_line& line : lines)
        if (line.attribute == "vantrel_scattering_correction" && first.apply_scat)
            line.value += ", applied to ap";
    // These four inserts place the flow-through lines at positions 0 to 3, ahead of the general
    // lines; each index assumes the inserts before it.
    lines.insert(lines.begin(), {"vantrel_water_switches", "filtered and total water", schedule_text(asked)});
    lines.insert(lines.begin() + 1, {"vantrel_settle", "settling",
                                     text::general(asked.settle) + " s after every switch dropped"});
    lines.insert(lines.begin() + 2,
                 {"vantrel_filtered_events", "filtered events",
                  "per-channel median of a and c of every filtered event of " +
                      std::to_string(fewest_event_records) +
                      " records or more (after the temperature and salinity corrections), at the median UTC "
                      "of its records"});
    lines.insert(lines.begin() + 3, {"vantrel_particulate", "particulate",
                                     "ap = a - a_f and cp = c - c_f, the filtered spectra interpolated "
                                     "linearly in time between the two filtered events around each total "
                                     "water record"});
    return lines;
}

std::string sources_text(const std::vector<placed_file>& files)
{
    // One file gives its path; several give their count and the first and last path in time order.
    if (files.size() == 1)
        return files.front().path;
    return std::to_string(files.size()) + " data files, " + files.front().path + " to " + files.back().path;
}

} // namespace

result process(const request& asked)
{
    if (asked.inputs.empty())
        throw error("No data files to process.");
    // The two outputs must differ, because write writes the product and then the filtered spectra.
    if (!asked.filtered_output.empty() && asked.filtered_output == asked.output)
        throw error("The product and the filtered spectra cannot go to the same file.");
    water_switches switches =
        asked.switch_log.empty() ? water_switches::schedule(asked.schedule.every, asked.schedule.filtered_for,
                                                            asked.schedule.offset)
                                 : water_switches::read_log(asked.switch_log);
    summary counts;
    // Also enforces the start-time rules and records the number of files.
    const std::vector<placed_file> files = place_files(asked, counts);
    const std::deque<ctd_struct> ctd = read_ctd_files(asked);

    // The first file sets the wavelengths, the scattering reference and what the exports record.
    IXO_Data first;
    try {
        // The first file's head is read again to obtain its wavelengths, model and header lines;
        // every later file must match its wavelengths.
        first.load_head(files.front().path, 1);
    } catch (const error& e) {
        throw error(prefixed(files.front().path, e));
    }
    const std::vector<double> a_wl(first.a_wavelengths.begin(), first.a_wavelengths.end());
    const std::vector<double> c_wl(first.c_wavelengths.begin(), first.c_wavelengths.end());
    processor::settings how;
    how.settle = asked.settle;
    how.bins = asked.bins;
    // The reference indices come from the first file and are used for every file.
    if (asked.corrections.scattering) {
        how.scattering = asked.corrections.method;
        first.set_scat_ref(asked.corrections.reference_wavelength);
        how.a_reference = static_cast<std::size_t>(first.scat_ref_a_index);
        how.c_reference = static_cast<std::size_t>(first.scat_ref_c_index);
    }
    processor run(std::move(switches), how, a_wl, c_wl);

    result made;
    made.source = sources_text(files);
    made.instrument = instrument_of(first);
    if (first.model == meter_model::ixo || first.model == meter_model::eqa)
        made.device_file.assign(first.header_lines.begin(), first.header_lines.end());
    made.provenance = describe(asked, first, asked.bins);

    const correction_choices choices = record_choices(asked);
    // Loading is pipelined: the next file loads while the current one is corrected and fed.
    // next.get() rethrows any load error.
    std::future<std::unique_ptr<IXO_Data>> next =
        std::async(std::launch::async, load_whole, files.front().path);
    // Points into files, which outlives the loop; it is null until the first file that has timed
    // records.
    const std::string* previous_path = nullptr;
    double previous_last = -INFINITY;
    std::vector<std::size_t> order;
    std::vector<double> steps;
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::unique_ptr<IXO_Data> ds = next.get();
        if (k + 1 < files.size())
            next = std::async(std::launch::async, load_whole, files[k + 1].path);
        const std::string& path = files[k].path;
        if (!same_wavelengths(ds->a_wavelengths, a_wl) || !same_wavelengths(ds->c_wavelengths, c_wl))
            throw error(path + ": its wavelengths differ from those of " + files.front().path + ".");
        if (asked.start_time)
            ds->set_start_time(*asked.start_time);
        // The CTD merge comes before require_sources and apply_choices, so that the CTD values are
        // in place when the corrections read them.
        if (!ctd.empty())
            merge_ctd_rows(*ds, ctd, asked.ctd_offset, counts);
        require_sources(asked, *ds, path);
        ds->apply_choices(choices);

        // The records in the order of their UTC; one whose UTC could not be read has no place.
        order.clear();
        for (std::size_t i = 0; i < ds->records.size(); ++i) {
            if (std::isnan(ds->records[i].utc))
                ++counts.no_clock_time;
            else
                order.push_back(i);
        }
        // Within a file, records are sorted by UTC and records without UTC are left out.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
            return ds->records[l].utc < ds->records[r].utc;
        });
        // A file with no timed records is skipped and takes no part in the overlap check.
        if (order.empty())
            continue;
        const double file_first = ds->records[order.front()].utc;
        // A file must start strictly after the previous file's last record, because the processor
        // needs records in rising UTC; equal times count as an overlap.
        if (previous_path != nullptr && file_first <= previous_last)
            throw error(*previous_path + " and " + path + " overlap in time: " + *previous_path +
                        " runs to " + utc::text(previous_last) + ", " + path + " starts at " +
                        utc::text(file_first) + ".");
        previous_path = &path;
        previous_last = ds->records[order.back()].utc;

        // The file's typical record interval tells how many records a bin should hold.
        steps.clear();
        for (std::size_t i = 1; i < order.size(); ++i)
            if (const double d = ds->records[order[i]].utc - ds->records[order[i - 1]].utc; d > 0.0)
                steps.push_back(d);
        if (!steps.empty())
            run.set_record_interval(statistic_of(steps, bin_statistic::median));

        for (const std::size_t i : order) {
            const ixo_data corrected = ds->correct_one_line(static_cast<std::int32_t>(i));
            run.add(corrected.utc, corrected.a, corrected.c);
        }
    }
    // Releases the last event, the leftover totals and the last bin.
    run.finish();

    const summary& seen = run.counts();
    made.counts = seen;
    // The file-level counts from place_files, the loop and merge_ctd_rows are added to the
    // processor's own counts.
    made.counts.files = counts.files;
    made.counts.no_clock_time = counts.no_clock_time;
    made.counts.ctd_outside = counts.ctd_outside;
    // A run can finish without product rows, for example when fewer than two long-enough events
    // are found.
    if (run.product().rows() == 0)
        throw error("No total water record lies between two filtered events of " +
                    std::to_string(fewest_event_records) + " records or more (" +
                    std::to_string(seen.events) + " such events found): there is no ap to write.");
    made.product = run.product();
    made.filtered = run.filtered();
    return made;
}

void write(const request& asked, const result& made, const netcdf_writer& netcdf, double created)
{
    export_content content;
    // The metadata file is optional; without one, the export has empty metadata.
    if (!asked.metadata_file.empty())
        content.metadata = read_metadata_file(asked.metadata_file);
    content.table = made.product;
    content.bins = asked.bins;
    content.provenance = made.provenance;
    content.command = command_for(asked);
    content.source = made.source;
    content.instrument = made.instrument;
    content.device_file = made.device_file;
    content.created = created;
    // Any write error is reported with the file's path in front.
    const auto write_to = [&](const std::string& path) {
        try {
            write_export(path, asked.format, content, netcdf);
        } catch (const error& e) {
            throw error(prefixed(path, e));
        }
    };
    write_to(asked.output);
    if (asked.filtered_output.empty())
        return;
    // The second export reuses the same content with the filtered table and no binning, and drops
    // the vantrel_bins provenance line.
    content.table = made.filtered;
    content.bins = binning{};
    std::erase_if(content.provenance, [](const provenance_line& p) { return p.attribute == "vantrel_bins"; });
    write_to(asked.filtered_output);
}

std::string command_for(const request& asked)
{
    using command_words::number_word;
    using command_words::shell_word;
    std::string c = "vantrel-cli flowthrough";
    // Appends the option name, followed by the value only when the value is not empty.
    const auto option = [&c](const char* name, const std::string& value) {
        c += ' ';
        c += name;
        if (!value.empty())
            c += ' ' + value;
    };
    for (const std::string& input : asked.inputs)
        c += ' ' + shell_word(input);
    option("-o", shell_word(asked.output));
    if (!asked.switch_log.empty()) {
        option("--switch-log", shell_word(asked.switch_log));
    } else {
        option("--filtered-every", number_word(asked.schedule.every));
        option("--filtered-for", number_word(asked.schedule.filtered_for));
        option("--filtered-offset", number_word(asked.schedule.offset));
    }
    option("--settle", number_word(asked.settle));
    option("--bin-time", number_word(asked.bins.size));
    // --bin-stat is written only for the median; any other statistic is left out of the command.
    if (asked.bins.statistic == bin_statistic::median)
        option("--bin-stat", "median");
    option("--format", format_name(asked.format));
    c += command_words::correction_words(asked.corrections);
    for (const std::string& ctd : asked.ctd_files)
        option("--ctd", shell_word(ctd));
    if (!asked.ctd_files.empty()) {
        const ctd_columns& cols = asked.ctd_columns;
        // The columns are listed as time, pressure, temperature, salinity.
        option("--ctd-columns", std::to_string(cols.time) + "," + std::to_string(cols.pres) + "," +
                                    std::to_string(cols.temp) + "," + std::to_string(cols.saln));
        // The offset is written only when it is not zero.
        if (asked.ctd_offset != 0.0)
            option("--ctd-offset", number_word(asked.ctd_offset));
    }
    if (!asked.filtered_output.empty())
        option("--filtered-output", shell_word(asked.filtered_output));
    if (!asked.metadata_file.empty())
        option("--metadata", shell_word(asked.metadata_file));
    if (asked.start_time)
        option("--start-time", utc::text(*asked.start_time));
    return c;
}

std::unique_ptr<IXO_Data> product_data_set(const result& made, const std::string& name)
{
    // Wraps the product as a processed data set: each row is split into c (the first nc values)
    // and a (the rest), with one aux row of NaN per record.
    const export_table& t = made.product;
    auto ds = std::make_unique<IXO_Data>();
    ds->a_wavelengths.assign(t.a_wavelengths.begin(), t.a_wavelengths.end());
    ds->c_wavelengths.assign(t.c_wavelengths.begin(), t.c_wavelengths.end());
    ds->wavelength_count = static_cast<std::int32_t>(t.a_wavelengths.size());
    ds->model = meter_model::processed;
    ds->processed_file = true;
    ds->clock_time = true;
    ds->data_file = name;
    const std::size_t nc = t.c_wavelengths.size();
    // The plots' time axis starts at 0 ms at the first bin; with no rows, the origin is 0.
    const double origin = t.rows() > 0 ? t.utc.front() : 0.0;
    for (std::size_t r = 0; r < t.rows(); ++r) {
        ixo_data rec;
        const double* row = t.row(r);
        rec.c.assign(row, row + nc);
        rec.a.assign(row + nc, row + nc + t.a_wavelengths.size());
        rec.utc = t.utc[r];
        // The plots' time axis counts ms; from the first bin on.
        rec.time = (t.utc[r] - origin) * 1000.0;
        ds->records.push_back(std::move(rec));
        const ctd_struct none{0.0, missing, missing, missing};
        ds->aux_onboard.rows.push_back(none);
        ds->aux_merged.rows.push_back(none);
    }
    ds->prepare_coefficients();
    // A scattering reference is set only when there are a wavelengths.
    if (!ds->a_wavelengths.empty())
        ds->set_scat_ref(715.0);
    return ds;
}

std::vector<std::string> report_lines(const result& made)
{
    const summary& s = made.counts;
    std::vector<std::string> lines;
    lines.push_back("files: " + std::to_string(s.files) + ", records: " + std::to_string(s.records));
    lines.push_back("filtered events: " + std::to_string(s.events) + " (" + std::to_string(s.short_events) +
                    " of fewer than " + std::to_string(fewest_event_records) + " records skipped)");
    lines.push_back("total water records in ap and cp: " + std::to_string(s.used) + " in " +
                    std::to_string(made.product.rows()) + " bins");
    lines.push_back("dropped: " + std::to_string(s.settling) + " settling after a switch, " +
                    std::to_string(s.outside_events) +
                    " total water before the first or after the last event, " +
                    std::to_string(s.unknown_water) + " before the switch log's first line, " +
                    std::to_string(s.no_clock_time) + " without clock time");
    std::size_t suspect = 0;
    std::size_t bad = 0;
    for (const std::int32_t f : made.product.flag) {
        suspect += f == 3 ? 1 : 0;
        bad += f == 4 ? 1 : 0;
    }
    // Good is the row count minus suspect and bad, so any flag other than 3 or 4 counts as good.
    lines.push_back("flags: " + std::to_string(made.product.rows() - suspect - bad) + " good, " +
                    std::to_string(suspect) + " suspect, " + std::to_string(bad) + " bad");
    // This line appears only when some record fell outside the CTD files' time span.
    if (s.ctd_outside > 0)
        lines.push_back(std::to_string(s.ctd_outside) +
                        " records lie outside the CTD files' time range; they take its first or last row.");
    return lines;
}

} // namespace vantrel::flowthrough
