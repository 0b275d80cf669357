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
    log = sink ? std::move(sink) : std::make_unique<diagnostic_sink>();
}

spectrum_mean::spectrum_mean(std::size_t channels)
{
    sum_.a.assign(channels, 0.0);
    sum_.c.assign(channels, 0.0);
}

void spectrum_mean::add(const ixo_data& record)
{
    if (count_ == 0)
        sum_.time = record.time;
    ++count_;
    const auto add_values = [](std::vector<double>& sum, const std::vector<double>& values) {
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += i < values.size() ? values[i] : std::numeric_limits<double>::quiet_NaN();
    };
    add_values(sum_.a, record.a);
    add_values(sum_.c, record.c);
}

ixo_data spectrum_mean::mean() const
{
    ixo_data m = sum_;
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
    spectrum_mean mean(std::min(records.front().a.size(), records.front().c.size()));
    for (const ixo_data& r : records)
        mean.add(r);
    return mean.mean();
}

double IXO_Data::set_scat_ref(double wl)
{
    scat_ref_a_index = no_scat_ref;
    scat_ref_c_index = no_scat_ref;
    if (a_wavelengths.empty())
        throw error("set_scat_ref called before wavelengths are defined.");

    // The a channel nearest the wavelength asked for, then the c channel
    // nearest that a channel: the pair is the same whether the user typed
    // the wavelength or the a wavelength it led to, so the result never
    // depends on how often the reference was set.
    const auto a = nearest_index(a_wavelengths, wl);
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

} // namespace vantrel
