/*
 * Supplies the base frame of the plot views. It has do-nothing defaults for the data-set, redraw,
 * live-mode and data-arrival hooks, and a prompts accessor that falls back to qt_prompts when none
 * is set. It also looks up the nearest wavelength over vectors and deques.
 */
#include "plots/parent_frame.hpp"

#include "common/nearest_index.hpp"
#include "plots/plot_prompts.hpp"

#include <stdexcept>

namespace vantrel {

namespace {

template <class List> std::int32_t nearest_in(double value, const List& wavelengths)
{
    const auto best = nearest_index(wavelengths, value);
    // When nearest_index gives no index the lookup throws instead of returning a position.
    if (!best)
        throw std::invalid_argument("nearest_wavelength_index: no wavelength to choose from");
    return static_cast<std::int32_t>(*best);
}

} // namespace

TFr_ParentFrame::TFr_ParentFrame(QWidget* parent) : QFrame(parent) {}

TFr_ParentFrame::~TFr_ParentFrame() = default;

plot_prompts& TFr_ParentFrame::prompts() const
{
    return prompts_ != nullptr ? *prompts_ : qt_prompts();
}

void TFr_ParentFrame::SetDataSet(IXO_Data* /*data*/) {}

void TFr_ParentFrame::Redraw() {}

void TFr_ParentFrame::SetLiveMode(bool /*live*/) {}

void TFr_ParentFrame::DataArrived() {}

std::int32_t TFr_ParentFrame::nearest_wavelength_index(double value, const std::vector<double>& wavelengths)
{
    return nearest_in(value, wavelengths);
}

std::int32_t TFr_ParentFrame::nearest_wavelength_index(double value, const std::deque<double>& wavelengths)
{
    return nearest_in(value, wavelengths);
}

} // namespace vantrel
