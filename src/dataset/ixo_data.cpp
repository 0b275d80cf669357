/*
 * Sets up a data set with a built-in coefficient table and a diagnostic log that is never null,
 * and provides a running per-channel mean of a and c spectra. It also picks the scattering
 * reference channel pair, applies correction choices (falling back to constant sources when CTD or
 * onboard data is absent) and reads them back. A comparable correction stamp gathers every input
 * that affects corrected output, so equal stamps mean the same settings and data revision.
 */
#include "dataset/ixo_data.hpp"

#include "common/error.hpp"
#include "common/nearest_index.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

IXO_Data::IXO_Data() : log(std::make_unique<diagnostic_sink>())
{
    fill_builtin_table(coef_table);
}

IXO_Data::~IXO_Data() = default;

void IXO_Data::set_log(std::unique_ptr<diagnostic_sink> sink)
{
    // A null sink is replaced by a fresh default one, so later code can call log without checking
    // it.
    log = sink ? std::move(sink) : std::make_unique<diagnostic_sink>();
}

// The a and c sums get the same channel count; the mean keeps exactly this many values of each.
spectrum_mean::spectrum_mean(std::size_t channels)
{
    sum_.a.assign(channels, 0.0);
    sum_.c.assign(channels, 0.0);
}

void spectrum_mean::add(const ixo_data& record)
{
    // Time is not summed: the mean carries the first added record's time.
    if (count_ == 0)
        sum_.time = record.time;
    ++count_;
    const auto add_values = [](std::vector<double>& sum, const std::vector<double>& values) {
        // Only the first channels values count; a record shorter than that adds NaN, so that
        // channel's mean becomes NaN.
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += i < values.size() ? values[i] : std::numeric_limits<double>::quiet_NaN();
    };
    add_values(sum_.a, record.a);
    add_values(sum_.c, record.c);
}

ixo_data spectrum_mean::mean() const
{
    ixo_data m = sum_;
    // With nothing added, dividing by NaN makes every value NaN rather than a division by zero.
    const double n = count_ > 0 ? static_cast<double>(count_) : std::numeric_limits<double>::quiet_NaN();
    for (double& v : m.a)
        v /= n;
    for (double& v : m.c)
        v /= n;
    return m;
}

ixo_data mean_spectrum(const std::deque<ixo_data>& records)
{
    if (records.empty())
        return {};
    // The smaller of the first record's a and c counts sets the channels; longer records are cut
    // to it.
    spectrum_mean mean(std::min(records.front().a.size(), records.front().c.size()));
    for (const ixo_data& r : records)
        mean.add(r);
    return mean.mean();
}

double IXO_Data::set_scat_ref(double wl)
{
    // Both indices are cleared first, so a throw below leaves no reference chosen.
    scat_ref_a_index = no_scat_ref;
    scat_ref_c_index = no_scat_ref;
    if (a_wavelengths.empty())
        throw error("set_scat_ref called before wavelengths are defined.");

    // The a channel nearest the wavelength asked for, then the c channel
    // nearest that a channel: the pair is the same whether the user typed
    // the wavelength or the a wavelength it led to, so the result never
    // depends on how often the reference was set.
    const auto a = nearest_index(a_wavelengths, wl);
    // For example, asking 713 with a at 710 and 715 picks 715, then the c channel nearest 715
    // rather than nearest 713.
    const auto c = a ? nearest_index(c_wavelengths, a_wavelengths[*a]) : std::nullopt;
    if (!a || !c) {
        // No channel within reach (a NaN wavelength, or no c list): leave none chosen.
        throw error("set_scat_ref called before wavelengths are defined.");
    }
    scat_ref_a_index = static_cast<std::int32_t>(*a);
    scat_ref_c_index = static_cast<std::int32_t>(*c);
    scat_ref_a_wl = a_wavelengths[*a];
    scat_ref_c_wl = c_wavelengths[*c];
    return scat_ref_a_wl;
}

correction_choices IXO_Data::apply_choices(const correction_choices& wanted)
{
    // Sources that cannot be served fall back to constant, and the returned copy shows what
    // actually took effect.
    correction_choices in_force = wanted;
    // "CTD" counts only once the CTD data is merged.
    if (in_force.temp_source == temperature_source::ctd && !ctd_merged)
        in_force.temp_source = temperature_source::constant;
    if (in_force.saln_source == salinity_source::ctd && !ctd_merged)
        in_force.saln_source = salinity_source::constant;
    // Nor does the meter's own sensor when the records carry none of its readings.
    if (in_force.temp_source == temperature_source::onboard && !has_onboard_temperature())
        in_force.temp_source = temperature_source::constant;

    apply_temp = in_force.temperature;
    apply_saln = in_force.salinity;
    apply_water = in_force.water;
    apply_scat = in_force.scattering;
    temp_source = in_force.temp_source;
    saln_source = in_force.saln_source;
    const_temp = in_force.const_temp;
    const_saln = in_force.const_saln;
    scat_method = in_force.method;
    // Without wavelengths set_scat_ref would throw, so the requested reference is returned
    // unchanged and nothing is chosen.
    if (!a_wavelengths.empty())
        in_force.reference_wavelength = set_scat_ref(in_force.reference_wavelength);
    return in_force;
}

correction_choices IXO_Data::choices() const
{
    correction_choices c;
    c.temperature = apply_temp;
    c.salinity = apply_saln;
    c.water = apply_water;
    c.scattering = apply_scat;
    c.temp_source = temp_source;
    c.saln_source = saln_source;
    c.const_temp = const_temp;
    c.const_saln = const_saln;
    c.method = scat_method;
    // 715 stands in when no reference index is chosen.
    c.reference_wavelength = scat_ref_a_index == no_scat_ref ? 715.0 : scat_ref_a_wl;
    return c;
}

void IXO_Data::set_start_time(double first_utc)
{
    if (records.empty())
        return;
    // Record times are in milliseconds from the first record; for example 2500 with a first time
    // of 500 gives first_utc + 2 seconds.
    const double first_time = records.front().time;
    for (ixo_data& r : records)
        r.utc = first_utc + (r.time - first_time) / 1000.0;
    clock_time = true;
}

IXO_Data::correction_stamp IXO_Data::stamp() const
{
    return {choices(),      processed_file, scat_ref_a_index, scat_ref_c_index, factory_cal_temp,
            water_cal_temp, water_loaded,   ctd_merged,       revision};
}

bool IXO_Data::correction_stamp::operator==(const correction_stamp& o) const
{
    // NaN counts as equal to NaN, so unset temperatures do not make two identical stamps differ.
    const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    const correction_choices& c = choices;
    const correction_choices& d = o.choices;
    return c.temperature == d.temperature && c.salinity == d.salinity && c.water == d.water &&
           c.scattering == d.scattering && c.temp_source == d.temp_source && c.saln_source == d.saln_source &&
           same(c.const_temp, d.const_temp) && same(c.const_saln, d.const_saln) && c.method == d.method &&
           processed == o.processed && ref_a == o.ref_a && ref_c == o.ref_c &&
           same(factory_cal_temp, o.factory_cal_temp) && same(water_cal_temp, o.water_cal_temp) &&
           water_loaded == o.water_loaded && ctd_merged == o.ctd_merged && revision == o.revision;
}

bool IXO_Data::has_onboard_temperature() const
{
    // One finite temperature in any onboard row is enough.
    for (const ctd_struct& row : aux_onboard.rows)
        if (std::isfinite(row.temp))
            return true;
    return false;
}

} // namespace vantrel
