/*
 * Builds the time and depth plots on a shared series_frame base: a plot_view with its toolbar, two
 * wavelength scroll bars with labels, and check boxes. Each redraw runs update_series to bring the
 * series and key caches up to date, then fill_channels picks the records to draw in the key axis's
 * range, and each channel keeps a parallel list of record indices that click_point and
 * channel_points use to map drawn points back to records. The filling_ flag is raised whenever the
 * frame moves an axis or fills channels itself, so those range changes do not trigger the refill
 * that watch_key_range attaches to the key axis. TFr_Time adds live tracking, swappable axes and
 * two draggable data cursors whose span the Grab button emits; TFr_Depth draws against merged
 * pressure and can refit on every redraw.
 */
#include "plots/time_frame.hpp"

#include "common/nearest_index.hpp"

#include "dataset/ixo_data.hpp"
#include "plots/envelope.hpp"
#include "plots/plot_prompts.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {

const QString values_label = "a, c (1/m)";
const QString time_label = "Time (ms)";
// cursor_near picks a cursor only when its line is at most this many pixels from the press,
// measured along the time axis.
constexpr double grab_distance = 10.0; // pixels
// The smallest column count fill_channel hands to records_to_draw.
constexpr int min_columns = 1024;

// Both bars start with range 0 to 0; set_scroll_ranges gives them their real maximum once a data
// set is known. A page step of 1 makes a click in the trough move one wavelength.
QScrollBar* wavelength_bar(const char* name, QWidget* parent)
{
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(0, 0);
    bar->setPageStep(1);
    return bar;
}

QCheckBox* check_box(const char* name, const QString& text, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// Blocking signals keeps the bar's valueChanged connection (sync and redraw) from firing, so code
// that positions bars itself starts neither a redraw nor a sync back to the other bar.
void set_position_quietly(QScrollBar* bar, int position)
{
    const QSignalBlocker block(bar);
    bar->setValue(position);
}

// The largest index of a list of count items, with 0 for an empty list so a bar maximum or a clamp
// never goes negative; e.g. 5 wavelengths give 4.
std::int32_t last_index(std::size_t count)
{
    return count == 0 ? 0 : static_cast<std::int32_t>(count - 1);
}

// Time axes read as whole milliseconds, not in exponent form.
void time_ticks(QCPAxis* axis, bool is_time)
{
    axis->setNumberFormat(is_time ? "f" : "gb");
    axis->setNumberPrecision(is_time ? 0 : 6);
}

} // namespace

// ---------------------------------------------------------------- series_frame

series_frame::series_frame(const QString& title, const QString& x_label, const QString& y_label,
                           bool with_data_cursors, QWidget* parent)
    : TFr_ParentFrame(parent)
{
    resize(451, 304);
    plot_ = new plot_view(title, x_label, y_label, this);
    toolbar_ = new plot_toolbar(plot_, with_data_cursors, this);

    L_awl = new QLabel(this);
    L_awl->setObjectName("L_awl");
    L_cwl = new QLabel(this);
    L_cwl->setObjectName("L_cwl");
    // Each label gets a minimum width from a sample text, so the bars beside it do not shift as
    // the wavelength text changes length.
    for (QLabel* label : {L_awl, L_cwl})
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance("C wavelength: 8888.8  "));
    SB_awl = wavelength_bar("SB_awl", this);
    SB_cwl = wavelength_bar("SB_cwl", this);
    CB_Sync = check_box("CB_Sync", "Synchronize Wavelengths", true, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    top_row_ = new QHBoxLayout;
    top_row_->addWidget(toolbar_);
    top_row_->addStretch(1);
    layout->addLayout(top_row_);
    layout->addWidget(plot_, 1);
    auto* bars = new QGridLayout;
    bars->setHorizontalSpacing(8);
    bars->setVerticalSpacing(2);
    bars->addWidget(L_awl, 0, 0);
    bars->addWidget(SB_awl, 0, 1);
    bars->addWidget(L_cwl, 1, 0);
    bars->addWidget(SB_cwl, 1, 1);
    bars->setColumnStretch(1, 1);
    layout->addLayout(bars);
    option_row_ = new QHBoxLayout;
    option_row_->addWidget(CB_Sync);
    option_row_->addStretch(1);
    layout->addLayout(option_row_);

    // Both bars reach scroll_changed through these connections; set_position_quietly and
    // set_scroll_ranges block them when the frame moves a bar itself.
    connect(SB_awl, &QScrollBar::valueChanged, this, [this] { report([this] { SB_awlChange(); }); });
    connect(SB_cwl, &QScrollBar::valueChanged, this, [this] { report([this] { SB_cwlChange(); }); });
    connect(plot_, &QCustomPlot::plottableClick, this,
            [this](QCPAbstractPlottable* p, int index, QMouseEvent*) {
                if (suppress_click())
                    return;
                // Only clicks on the two channels pick a record; the index found here selects
                // which point_records_ list click_point reads, and other plottables are ignored.
                for (int ch = 0; ch < 2; ++ch)
                    if (p == channels_[static_cast<std::size_t>(ch)])
                        report([this, ch, index] { click_point(ch, index); });
            });
}

void series_frame::report(const std::function<void()>& handler)
{
    report_errors(prompts(), plot_->title_element()->text().toStdString(), handler);
}

void series_frame::make_channels(QCPAxis* key_axis, QCPAxis* value_axis)
{
    // clearGraphs removes the old channels, so channels_ gets new graph pointers here; the record
    // lists are cleared to stay parallel to the now empty graphs.
    plot_->clearGraphs();
    channels_[0] = plot_->add_channel("Absorption", absorption_colour(), plot_view::channel_look::markers,
                                      key_axis, value_axis);
    channels_[1] = plot_->add_channel("Attenuation", attenuation_colour(), plot_view::channel_look::markers,
                                      key_axis, value_axis);
    point_records_[0].clear();
    point_records_[1].clear();
}

void series_frame::clear_channels()
{
    for (std::size_t ch = 0; ch < 2; ++ch) {
        channels_[ch]->data()->clear();
        point_records_[ch].clear();
    }
}

void series_frame::fill_channel(int channel, const std::deque<double>& values, double low, double high)
{
    const auto ch = static_cast<std::size_t>(channel);
    QCPGraphDataContainer& points = *channels_[ch]->data();
    std::vector<std::int32_t>& records = point_records_[ch];
    // At least a screen's worth of columns, also before the plot is laid out.
    const QCPAxis* axis = key_axis();
    // Columns are counted along the key axis: the axis rect's width for a horizontal key axis, its
    // height for a vertical one; e.g. a 600 px wide rect gives 1024 columns, a 1500 px one gives
    // 1500.
    const int pixels =
        axis->orientation() == Qt::Horizontal ? axis->axisRect()->width() : axis->axisRect()->height();
    const auto columns = static_cast<std::size_t>(std::max(pixels, min_columns));
    const std::deque<double>& keys = *keys_;
    // The returned record indices are stored in point_records_, so the channel's point i stands
    // for record records[i].
    records = records_to_draw(keys, values, keys_ascend_, low, high, columns);
    QVector<QCPGraphData> drawn;
    drawn.reserve(static_cast<qsizetype>(records.size()));
    for (const std::int32_t r : records)
        drawn.push_back(QCPGraphData(keys[static_cast<std::size_t>(r)], values[static_cast<std::size_t>(r)]));
    // Passing alreadySorted true keeps the points in the order of records, which the index mapping
    // in click_point and points_of depends on.
    points.set(drawn, true);
}

bool series_frame::update_series()
{
    // Returns false without touching the caches when there is no data set or no record; callers
    // then leave the channels as they are.
    if (data_ == nullptr || data_->records.empty())
        return false;
    const auto [ia, ic] = show_wavelengths();
    series_[0].update(*data_, true, ia);
    series_[1].update(*data_, false, ic);
    // The key cache is extended through the subclass's append_keys, starting at the first record
    // it has not keyed yet.
    keys_ = &key_cache_.update(
        *data_, 0, [this](std::size_t first, std::deque<double>& keys) { append_keys(first, keys); });
    const std::deque<double>& keys = *keys_;
    // keys_ascend_ lets key_extent take the ends of the deque and B_GrabClick search by bisection;
    // any NaN or infinity, or one key out of order, sends both to the full search.
    keys_ascend_ = std::all_of(keys.begin(), keys.end(), [](double k) { return std::isfinite(k); }) &&
                   std::is_sorted(keys.begin(), keys.end());
    return true;
}

void series_frame::forget_series()
{
    for (series_cache* cache : {&series_[0], &series_[1], &key_cache_})
        cache->clear();
    // keys_ points back at the shared empty deque, so key_extent and B_GrabClick see no keys until
    // the next update_series.
    keys_ = &no_keys_;
}

void series_frame::fill_channels(double low, double high)
{
    // The guard comes first because show_wavelengths reads data_ without checking it.
    if (data_ == nullptr || data_->records.empty())
        return;
    const auto [ia, ic] = show_wavelengths();
    fill_channel(0, series_[0].update(*data_, true, ia), low, high);
    fill_channel(1, series_[1].update(*data_, false, ic), low, high);
}

void series_frame::refill()
{
    // filling_ stays true until return, so moving or filling here does not re-enter refill through
    // the key axis's rangeChanged connection.
    const QScopedValueRollback<bool> filling(filling_, true);
    if (!update_series())
        return;
    const QCPRange range = key_axis()->range();
    fill_channels(range.lower, range.upper);
}

void series_frame::fit_all()
{
    const QScopedValueRollback<bool> filling(filling_, true);
    if (!update_series())
        return;
    // Without any finite key the key axis keeps its range and the channels are filled for that.
    if (const auto extent = key_extent())
        plot_view::set_fitted_range(key_axis(), extent->first, extent->second);
    const QCPRange range = key_axis()->range();
    fill_channels(range.lower, range.upper);
    // The value axis is fitted after filling, so it scales to the points drawn in the fitted key
    // range.
    plot_->zoom_axis_to_fit(channels_[0]->valueAxis());
}

void series_frame::watch_key_range()
{
    // A pan or zoom along the keys draws the records of the new range; the
    // frame's own range changes fill the channels themselves.
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis})
        connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this, axis] {
            // Both axes are watched because TFr_Time can swap which one carries time; the check
            // against key_axis() at change time ignores the value axis.
            if (!filling_ && axis == key_axis())
                report([this] { refill(); });
        });
    // plot_view's zoom to fit is replaced by fit_all, which fits the key axis to every record and
    // the value axis to what is drawn.
    plot_->set_fit([this] { report([this] { fit_all(); }); });
}

std::optional<std::pair<double, double>> series_frame::key_extent() const
{
    const std::deque<double>& keys = *keys_;
    // Example: ascending keys {10, 20, 35} give (10, 35) at once; keys {NaN, 5, 2} are scanned
    // instead, the NaN skipped, giving (2, 5).
    if (keys_ascend_ && !keys.empty())
        return std::pair{keys.front(), keys.back()};
    std::optional<std::pair<double, double>> extent;
    for (const double k : keys) {
        if (!std::isfinite(k))
            continue;
        if (!extent)
            extent = std::pair{k, k};
        extent->first = std::min(extent->first, k);
        extent->second = std::max(extent->second, k);
    }
    return extent;
}

std::vector<plotted_point> series_frame::channel_points(int channel) const
{
    const auto ch = static_cast<std::size_t>(channel);
    // at throws std::out_of_range for a channel other than 0 or 1.
    return plot_view::points_of(channels_.at(ch), point_records_.at(ch));
}

void series_frame::click_point(int channel, int point)
{
    const auto& records = point_records_.at(static_cast<std::size_t>(channel));
    // A point index outside the record list is ignored without emitting anything.
    if (point < 0 || static_cast<std::size_t>(point) >= records.size())
        return;
    // Channel 0 is absorption, so the flag is true only for a click on that channel.
    emit single_picked(records[static_cast<std::size_t>(point)], channel == 0);
}

void series_frame::set_scroll_ranges()
{
    // setMaximum can clamp a bar's value and emit valueChanged; the blockers keep that from
    // running scroll_changed.
    const QSignalBlocker block_a(SB_awl);
    const QSignalBlocker block_c(SB_cwl);
    SB_awl->setMaximum(data_ != nullptr ? last_index(data_->a_wavelengths.size()) : 0);
    SB_cwl->setMaximum(data_ != nullptr ? last_index(data_->c_wavelengths.size()) : 0);
}

std::array<std::int32_t, 2> series_frame::show_wavelengths()
{
    // A bar past the end of its list (a data set with fewer wavelengths) reads the last one.
    const auto ia = std::min<std::int32_t>(SB_awl->value(), last_index(data_->a_wavelengths.size()));
    const auto ic = std::min<std::int32_t>(SB_cwl->value(), last_index(data_->c_wavelengths.size()));
    // An empty list leaves the label's previous text, so TFr_Depth's placeholder text stays until
    // there are wavelengths.
    if (!data_->a_wavelengths.empty())
        L_awl->setText(
            QString::asprintf("A wavelength: %4.1f", data_->a_wavelengths[static_cast<std::size_t>(ia)]));
    if (!data_->c_wavelengths.empty())
        L_cwl->setText(
            QString::asprintf("C wavelength: %4.1f", data_->c_wavelengths[static_cast<std::size_t>(ic)]));
    return {ia, ic};
}

void series_frame::SB_awlChange()
{
    scroll_changed(true);
}

void series_frame::SB_cwlChange()
{
    scroll_changed(false);
}

void series_frame::scroll_changed(bool a_bar)
{
    // scroll_allowed comes from the subclass: TFr_Time needs the moved bar's own list, TFr_Depth
    // the a list for either bar.
    if (data_ == nullptr || !scroll_allowed(a_bar))
        return;
    if (CB_Sync->isChecked()) {
        // The other bar follows silently: its own handler would move this one back.
        const auto& mine = a_bar ? data_->a_wavelengths : data_->c_wavelengths;
        const auto& other = a_bar ? data_->c_wavelengths : data_->a_wavelengths;
        QScrollBar* my_bar = a_bar ? SB_awl : SB_cwl;
        QScrollBar* other_bar = a_bar ? SB_cwl : SB_awl;
        const auto at = static_cast<std::size_t>(my_bar->value());
        // The other bar is set quietly to the index nearest_wavelength_index gives for this bar's
        // wavelength in the other list; a bar past the end of its own list moves nothing.
        if (at < mine.size() && !other.empty())
            set_position_quietly(other_bar, nearest_wavelength_index(mine[at], other));
    }
    // Redraw is the subclass's, so the time plot tracks or refills and the depth plot fits or
    // refills.
    Redraw();
}

// ---------------------------------------------------------------- TFr_Time

TFr_Time::TFr_Time(QWidget* parent) : series_frame("Time Plot", time_label, values_label, true, parent)
{
    setObjectName("TFr_Time");
    // Only the time axis gets whole-millisecond ticks. Channels are made before watch_key_range
    // because the refill it connects uses them.
    time_ticks(plot_->xAxis, true);
    make_channels(plot_->xAxis, plot_->yAxis);
    watch_key_range();

    CB_Orientation = check_box("CB_Orientation", "Switch Axes", false, this);
    // Orientation starts unticked and hidden, so time runs along the x axis.
    CB_Orientation->setVisible(false);
    CB_StupidCheckBox = check_box("CB_StupidCheckBox", "Scroll Data", true, this);
    CB_StupidCheckBox->setVisible(false);
    option_row()->insertWidget(1, CB_Orientation);
    option_row()->insertWidget(2, CB_StupidCheckBox);
    B_Grab = new QPushButton("Grab", this);
    B_Grab->setObjectName("B_Grab");
    B_Grab->setToolTip("Select the records between the two data cursors");
    // Grab stays hidden until a cursor is placed or moved in data-cursor mode, through
    // cursor_about_to_move.
    B_Grab->setVisible(false);
    top_row()->addWidget(B_Grab);

    // Two dashed lines with labels are created once; afterwards place_cursors only shows, hides
    // and moves them.
    for (std::size_t i = 0; i < 2; ++i) {
        auto* line = new QCPItemStraightLine(plot_);
        line->setPen(QPen(QColor(90, 90, 90), 1.2, Qt::DashDotLine));
        line->setSelectable(false);
        line->setVisible(false);
        cursors_[i] = line;
        auto* label = new QCPItemText(plot_);
        label->setColor(QColor(60, 60, 60));
        label->setBrush(QColor(255, 255, 255, 210));
        label->setPadding(QMargins(3, 1, 3, 1));
        label->setSelectable(false);
        label->setVisible(false);
        cursor_labels_[i] = label;
    }

    connect(CB_Orientation, &QCheckBox::clicked, this, [this] { report([this] { orientation_changed(); }); });
    connect(CB_StupidCheckBox, &QCheckBox::clicked, this, [this] { report([this] { Redraw(); }); });
    connect(B_Grab, &QPushButton::clicked, this, [this] { report([this] { B_GrabClick(); }); });
    connect(toolbar_->data_cursor_action(), &QAction::toggled, this, &TFr_Time::cursor_mode_changed);
    // Resume returns to tracking: track_data brings the newest record to the end of the time axis.
    connect(toolbar_, &plot_toolbar::resumed, this, [this] {
        track_data();
        plot_->replot();
    });

    // Dragging a data cursor.
    connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) {
        // Each press clears dragged_; a cursor is taken only in cursor mode with the left button,
        // otherwise -1 makes mouseMove do nothing.
        dragged_ = false;
        dragged_cursor_ =
            data_cursor_mode() && e->button() == Qt::LeftButton ? cursor_near(e->position()) : -1;
    });
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        if (dragged_cursor_ < 0)
            return;
        // dragged_ stays true after release until the next press, so suppress_click ignores a
        // point click that follows a drag.
        dragged_ = true;
        const bool horizontal = time_axis()->orientation() == Qt::Horizontal;
        // The pointer's pixel along the time axis becomes a time, so the cursor follows the mouse
        // in either orientation.
        const double pixel = horizontal ? e->position().x() : e->position().y();
        set_cursor_position(dragged_cursor_, time_axis()->pixelToCoord(pixel));
        // A queued replot merges the many move events into one redraw on the next pass of the
        // event loop.
        plot_->replot(QCustomPlot::rpQueuedReplot);
    });
    connect(plot_, &QCustomPlot::mouseRelease, this, [this](QMouseEvent*) { dragged_cursor_ = -1; });
}

bool TFr_Time::suppress_click() const
{
    // A drag of a cursor that ends over a point is no click on it.
    return dragged_;
}

QCPAxis* TFr_Time::time_axis() const
{
    // A ticked CB_Orientation puts time on the vertical axis; value_axis always returns the other
    // one.
    return CB_Orientation->isChecked() ? plot_->yAxis : plot_->xAxis;
}

QCPAxis* TFr_Time::value_axis() const
{
    return CB_Orientation->isChecked() ? plot_->xAxis : plot_->yAxis;
}

void TFr_Time::SetDataSet(IXO_Data* ds)
{
    data_ = ds;
    forget_series();
    // Caches and drawn points of the previous data set are dropped before any range change.
    clear_channels();
    {
        // The last 20,000 ms, scrolling with new data; the values scale to the data.
        const QScopedValueRollback<bool> filling(filling_, true);
        // The ranges are set under filling_, so the key axis's rangeChanged does not refill from
        // the emptied caches; fit_all below moves the time axis again to the keys' extent when any
        // key is finite.
        time_axis()->setRange(0.0, live_time_span);
        value_axis()->setRange(0.0, 0.1);
    }
    plot_->set_tracking(true);
    // Without a wavelengths the plot stays empty and the scroll bars keep their old ranges.
    if (data_ == nullptr || data_->a_wavelengths.empty()) {
        plot_->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    set_scroll_ranges();
    // The bars go to the first wavelength quietly, since fit_all below draws anyway.
    set_position_quietly(SB_awl, 0);
    set_position_quietly(SB_cwl, 0);
    fit_all();
    place_cursors();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TFr_Time::append_keys(std::size_t first, std::deque<double>& keys) const
{
    const auto& records = data_->records;
    // Record i's time is key i, so the key cache stays index-aligned with data_->records.
    for (auto rec = records.begin() + static_cast<std::ptrdiff_t>(first); rec != records.end(); ++rec)
        keys.push_back(rec->time);
}

void TFr_Time::Redraw()
{
    // Tracking holds until the user pans or zooms; after that only the records of the current view
    // are redrawn.
    if (plot_->tracking())
        track_data();
    else
        refill();
    place_cursors();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TFr_Time::track_data()
{
    // Smooth scrolling: the newest record stays at the end of the time axis,
    // and only the records in view are drawn.
    const QScopedValueRollback<bool> filling(filling_, true);
    if (!update_series())
        return;
    QCPAxis* axis = time_axis();
    const auto extent = key_extent();
    // The axis only moves forward and keeps its span: a range 0 to 20,000 with the newest key at
    // 23,500 becomes 3,500 to 23,500; a newest key inside the view leaves it alone.
    if (extent && extent->second > axis->range().upper)
        axis->setRange(extent->second - axis->range().size(), extent->second);
    fill_channels(axis->range().lower, axis->range().upper);
    // The value axis is scaled to the points just drawn in the time window.
    plot_->zoom_axis_to_fit(value_axis());
}

void TFr_Time::SetLiveMode(bool live)
{
    if (live) {
        // Releasing the cursor button first lets its toggled handler restore dragging and hide the
        // cursors before the button is hidden.
        toolbar_->release_data_cursor();
        toolbar_->set_mode_buttons_visible(false);
        B_Grab->setVisible(false);
        toolbar_->resume();
    } else {
        toolbar_->set_mode_buttons_visible(true);
    }
}

// Does nothing on its own; the caches take in new records on the next Redraw through
// update_series.
void TFr_Time::DataArrived() {}

bool TFr_Time::scroll_allowed(bool a_bar) const
{
    // Each bar acts only when its own wavelength list has entries.
    return !(a_bar ? data_->a_wavelengths : data_->c_wavelengths).empty();
}

void TFr_Time::orientation_changed()
{
    // switched is the new state: the ranges are read from the axes that held time and values
    // before the click and put on the axes that hold them now, so the view keeps its extent; e.g.
    // going to ticked, time_range comes from xAxis and lands on yAxis.
    const bool switched = CB_Orientation->isChecked();
    QCPAxis* time = time_axis();
    QCPAxis* values = value_axis();
    const QCPRange time_range = (switched ? plot_->xAxis : plot_->yAxis)->range();
    const QCPRange value_range = (switched ? plot_->yAxis : plot_->xAxis)->range();
    time->setLabel(time_label);
    values->setLabel(values_label);
    time_ticks(time, true);
    time_ticks(values, false);
    {
        // Under filling_, so these range changes do not refill channels that are rebuilt next.
        const QScopedValueRollback<bool> filling(filling_, true);
        time->setRange(time_range);
        values->setRange(value_range);
    }
    // The channels are rebuilt on the swapped axes, dropping their points and record lists; Redraw
    // fills them again.
    make_channels(time, values);
    Redraw();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

double TFr_Time::cursor_position(int index) const
{
    return cursor_times_.at(static_cast<std::size_t>(index));
}

void TFr_Time::set_cursor_position(int index, double time)
{
    // Shows Grab when the plot is in cursor mode.
    cursor_about_to_move();
    cursor_times_.at(static_cast<std::size_t>(index)) = time;
    // cursors_placed_ lets cursor_mode_changed keep these times when the mode is turned on again
    // with both inside the view.
    cursors_placed_ = true;
    place_cursors();
}

bool TFr_Time::data_cursor_mode() const
{
    return toolbar_->data_cursor_action()->isChecked();
}

void TFr_Time::cursor_about_to_move()
{
    B_Grab->setVisible(data_cursor_mode());
}

void TFr_Time::cursor_mode_changed(bool on)
{
    // While the mode is on, mouse drags move cursors instead of panning the plot.
    plot_->set_dragging_allowed(!on);
    if (on) {
        // New cursors start a third of the way in from each end of the view.
        const QCPRange view = time_axis()->range();
        const bool inside =
            cursors_placed_ && view.contains(cursor_times_[0]) && view.contains(cursor_times_[1]);
        if (!inside) {
            // Example: a view from 0 to 3,000 ms puts the cursors at 1,000 and 2,000 ms.
            cursor_times_ = {view.lower + view.size() / 3.0, view.lower + 2.0 * view.size() / 3.0};
            cursors_placed_ = true;
        }
    }
    // Runs also when the mode goes off, hiding Grab along with the cursors.
    cursor_about_to_move();
    place_cursors();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TFr_Time::place_cursors()
{
    const bool shown = data_cursor_mode();
    const bool horizontal = time_axis()->orientation() == Qt::Horizontal;
    for (std::size_t i = 0; i < 2; ++i) {
        QCPItemStraightLine* line = cursors_[i];
        QCPItemText* label = cursor_labels_[i];
        line->setVisible(shown);
        label->setVisible(shown);
        if (!shown)
            continue;
        const double t = cursor_times_[i];
        // Both line points use the two plot axes, so t lands on whichever one carries time; a
        // straight line through two points spans the whole axis rect.
        for (QCPItemPosition* p : {line->point1, line->point2})
            p->setAxes(plot_->xAxis, plot_->yAxis);
        if (horizontal) {
            line->point1->setCoords(t, 0.0);
            line->point2->setCoords(t, 1.0);
            // Horizontal time axis: the label sits at time t along x and at the top edge of the
            // axis rect (ratio 0), hanging below it.
            label->position->setTypeX(QCPItemPosition::ptPlotCoords);
            label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
            label->position->setAxes(plot_->xAxis, plot_->yAxis);
            label->position->setCoords(t, 0.0);
            label->setPositionAlignment(Qt::AlignTop | Qt::AlignHCenter);
        } else {
            line->point1->setCoords(0.0, t);
            line->point2->setCoords(1.0, t);
            // Vertical time axis: the label sits at the right edge (ratio 1) at time t, just above
            // the line.
            label->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
            label->position->setTypeY(QCPItemPosition::ptPlotCoords);
            label->position->setAxes(plot_->xAxis, plot_->yAxis);
            label->position->setCoords(1.0, t);
            label->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
        }
        // Example: the second cursor at 1500.4 ms reads "2: 1500 ms".
        label->setText(QString::asprintf("%d: %.0f ms", static_cast<int>(i) + 1, t));
    }
}

int TFr_Time::cursor_near(const QPointF& pos) const
{
    const bool horizontal = time_axis()->orientation() == Qt::Horizontal;
    const double pixel = horizontal ? pos.x() : pos.y();
    int best = -1;
    // Starting at grab_distance makes 10 px the limit; <= lets the later cursor win a tie. Cursors
    // at pixels 200 and 206 with a press at 204 give 1 (distance 2 beats 4).
    double best_distance = grab_distance;
    for (int i = 0; i < 2; ++i) {
        const double d =
            std::fabs(time_axis()->coordToPixel(cursor_times_[static_cast<std::size_t>(i)]) - pixel);
        if (d <= best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

void TFr_Time::B_GrabClick()
{
    if (data_ == nullptr || data_->records.empty())
        return;
    // Cursor times are truncated toward zero to whole milliseconds before the search, e.g. 1499.8
    // becomes 1499.
    const double t0 = std::trunc(cursor_times_[0]);
    const double t1 = std::trunc(cursor_times_[1]);
    // Records in time order (the keys of the last redraw) are searched by bisection.
    const bool ascending = keys_ascend_ && keys_->size() == data_->records.size();
    const auto nearest_record = [&](double t) {
        const auto found = ascending ? nearest_index_ascending(*keys_, t)
                                     : nearest_index(data_->records, t, &ixo_data::time);
        // A search that finds nothing falls back to record 0.
        return static_cast<std::int32_t>(found.value_or(0));
    };
    const std::int32_t e = nearest_record(t0);
    const std::int32_t l = nearest_record(t1);
    // A first cursor at record 0 grabs a range like any other.
    emit range_picked(std::min(e, l), std::max(e, l), true);
}

// ---------------------------------------------------------------- TFr_Depth

TFr_Depth::TFr_Depth(QWidget* parent) : series_frame("Depth vs Time", values_label, "Pressure", false, parent)
{
    setObjectName("TFr_Depth");
    // A profile: pressure down the vertical axis, growing downwards.
    plot_->yAxis->setRangeReversed(true);
    // Moves the axis rect's first inset element, where QCustomPlot puts the legend by default, to
    // the bottom right.
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);
    // Pressure keys run down the vertical axis and the a and c values along the horizontal one.
    make_channels(plot_->yAxis, plot_->xAxis);
    watch_key_range();
    // Placeholder texts until show_wavelengths writes the chosen wavelengths.
    L_awl->setText("a wavelength");
    L_cwl->setText("c wavelength");
    CB_Zoom = check_box("CB_Zoom", "Zoom to fit", true, this);
    option_row()->insertWidget(1, CB_Zoom);
    connect(toolbar_, &plot_toolbar::resumed, this, [this] {
        // Resume fits the whole profile through the fit that watch_key_range installs.
        plot_->zoom_to_fit();
        plot_->replot();
    });
}

void TFr_Depth::SetDataSet(IXO_Data* ds)
{
    data_ = ds;
    forget_series();
    // Only a null data set empties the plot; the bars keep their positions, bounded by
    // set_scroll_ranges and clamped again in show_wavelengths.
    if (data_ == nullptr) {
        clear_channels();
        plot_->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    set_scroll_ranges();
    fit_all();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TFr_Depth::append_keys(std::size_t first, std::deque<double>& keys) const
{
    // Only records with a merged row have a pressure to stand at.
    const auto& rows = data_->aux_merged.rows;
    // Example: 100 records and 80 merged rows give keys for records 0 to 79 only; the rest get no
    // point.
    const std::size_t count = std::min(data_->records.size(), rows.size());
    for (std::size_t i = first; i < count; ++i)
        keys.push_back(rows[i].pres);
}

void TFr_Depth::Redraw()
{
    // With Zoom to fit ticked every redraw refits both axes to all records; unticked, the current
    // view is kept and refilled.
    if (CB_Zoom->isChecked())
        fit_all();
    else
        refill();
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

bool TFr_Depth::scroll_allowed(bool /*a_bar*/) const
{
    // Both bars depend on the a wavelength list here, the c bar included.
    return !data_->a_wavelengths.empty();
}

} // namespace vantrel
