/*
 * Tests TFr_Time, which plots one a and one c wavelength of every corrected record against record
 * time, and TFr_Depth, which plots them against merged CTD pressure. pick_recorder listens to the
 * series_frame signals, so tests can check which records a click, a cursor pair or Grab sends on.
 * expect_series checks a channel's points in record order against corrected_series, skips NaN
 * records, and swaps x and y when the key is on the vertical axis. The fixture loads the same
 * 40-record cast as the spectral tests, with a NaN in record 5. Frames report correction failures
 * from user actions through the scripted prompts.
 */
#include "plots/plot_prompts.hpp"
#include "plots/time_frame.hpp"
#include "plots_support.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel {
namespace {

using testing::error_of;

// One emitted pick. A single record is stored with start equal to end, so both signals compare
// alike.
struct pick {
    std::int32_t start;
    std::int32_t end;
    bool flag;
    bool operator==(const pick&) const = default;
};

// Collects what a frame hands to the selected data.
template <class Frame> struct pick_recorder {
    std::vector<pick> singles;
    std::vector<pick> ranges;

    // The lambdas capture this, so the recorder must stay where it was built for as long as the
    // frame can emit.
    explicit pick_recorder(Frame& frame)
    {
        QObject::connect(&frame, &series_frame::single_picked, [this](std::int32_t r, bool flag) {
            singles.push_back({r, r, flag});
        });
        QObject::connect(&frame, &series_frame::range_picked,
                         [this](std::int32_t s, std::int32_t e, bool flag) {
                             ranges.push_back({s, e, flag});
                         });
    }
};

// The frame's points of a channel against the corrected series and a key per record.
template <class KeyOf>
void expect_series(const std::vector<plotted_point>& points, const std::deque<double>& series, KeyOf key_of,
                   bool key_is_x, const std::vector<std::int32_t>& left_out = {})
{
    // k walks the points while i walks every record, so a left-out record advances i alone; points
    // must come in record order with nothing extra.
    std::size_t k = 0;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(series.size()); ++i) {
        if (std::find(left_out.begin(), left_out.end(), i) != left_out.end())
            continue;
        // A fatal failure here returns from this helper at once, so a short point list stops the
        // check at the first missing point.
        ASSERT_LT(k, points.size());
        const plotted_point& p = points[k++];
        EXPECT_EQ(p.record, i);
        const double key = key_of(static_cast<std::size_t>(i));
        const double value = series[static_cast<std::size_t>(i)];
        // key_is_x true means time or pressure runs along x; false is for Switch Axes and the
        // depth frame, where the key is on y.
        EXPECT_EQ(key_is_x ? p.x : p.y, key) << i;
        EXPECT_EQ(key_is_x ? p.y : p.x, value) << i;
    }
    EXPECT_EQ(k, points.size());
}

class TimeFrame : public testing::temp_dir_test {
protected:
    void SetUp() override
    {
        testing::temp_dir_test::SetUp();
        // Record i is timed 1000 + 250 i ms, so record 39 falls at 10750, and the grab cases below
        // name records by time.
        ds = testing::load_data(testing::write_ixo_file(path("cast.dat"), 40, {5}));
        frame.set_prompts(&prompts);
    }

    // Reads ds on each call, so it follows whatever data set ds holds at that moment.
    std::function<double(std::size_t)> time_of()
    {
        return [this](std::size_t i) { return ds->records[i].time; };
    }

    testing::scripted_prompts prompts;
    std::unique_ptr<IXO_Data> ds;
    TFr_Time frame;
};

TEST_F(TimeFrame, PlotsTheCorrectedSeriesAgainstTimeWithoutNaN)
{
    EXPECT_EQ(frame.plot()->title_element()->text(), "Time Plot");
    EXPECT_EQ(frame.plot()->graph(0)->name(), "Absorption");
    EXPECT_EQ(frame.plot()->graph(1)->name(), "Attenuation");
    // Points only, with adaptive sampling for long series.
    EXPECT_EQ(frame.plot()->graph(0)->lineStyle(), QCPGraph::lsNone);
    EXPECT_TRUE(frame.plot()->graph(0)->adaptiveSampling());

    frame.SetDataSet(ds.get());
    // The scroll bars index the four wavelengths as 0 to 3.
    EXPECT_EQ(frame.SB_awl->maximum(), 3);
    EXPECT_EQ(frame.SB_cwl->maximum(), 3);
    EXPECT_EQ(frame.L_awl->text(), "A wavelength: 413.0");
    EXPECT_EQ(frame.L_cwl->text(), "C wavelength: 412.1");
    // Record 5 holds NaN at the first wavelength: left out.
    expect_series(frame.channel_points(0), ds->corrected_series(true, 0), time_of(), true, {5});
    expect_series(frame.channel_points(1), ds->corrected_series(false, 0), time_of(), true, {5});
    // Fitted to the data after a new data set.
    EXPECT_LT(frame.plot()->xAxis->range().lower, 1000.0);
    EXPECT_GT(frame.plot()->xAxis->range().upper, 10750.0);

    // Unsynced, so setting SB_cwl to 1 does not move SB_awl away from 2.
    frame.CB_Sync->setChecked(false);
    ds->apply_scat = true;
    ds->scat_method = scattering_method::proportional;
    // The scattering change takes effect through the redraw caused by these scroll-bar moves; no
    // Redraw call is made.
    frame.SB_awl->setValue(2);
    frame.SB_cwl->setValue(1);
    EXPECT_EQ(frame.L_awl->text(), "A wavelength: 551.2");
    EXPECT_EQ(frame.L_cwl->text(), "C wavelength: 440.2");
    expect_series(frame.channel_points(0), ds->corrected_series(true, 2), time_of(), true);
    expect_series(frame.channel_points(1), ds->corrected_series(false, 1), time_of(), true);
    // None of these redraws failed, so nothing was reported to the user.
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(TimeFrame, SwitchAxesPutsTimeOnTheVerticalAxis)
{
    frame.SetDataSet(ds.get());
    // After the switch, time is the y key, so expect_series is told key_is_x is false.
    frame.CB_Orientation->click();
    EXPECT_EQ(frame.plot()->yAxis->label(), "Time (ms)");
    EXPECT_EQ(frame.plot()->xAxis->label(), "a, c (1/m)");
    expect_series(frame.channel_points(0), ds->corrected_series(true, 0), time_of(), false, {5});
    expect_series(frame.channel_points(1), ds->corrected_series(false, 0), time_of(), false, {5});

    // A second click puts time back on x.
    frame.CB_Orientation->click();
    expect_series(frame.channel_points(1), ds->corrected_series(false, 0), time_of(), true, {5});
}

TEST_F(TimeFrame, ScrollBarsFollowTheWavelengthListsAndKeepInStep)
{
    // An 86-channel replayed capture, so both bars reach index 85.
    auto hyper = testing::replayed("ixo_86_capture.bin", "ixo_86.dev");
    frame.SetDataSet(hyper.get());
    EXPECT_EQ(frame.SB_awl->maximum(), 85);
    EXPECT_EQ(frame.SB_cwl->maximum(), 85);

    ASSERT_TRUE(frame.CB_Sync->isChecked());
    // With sync on, moving one bar sets the other to the nearest-wavelength index in the other
    // list, as nearest_wavelength_index computes it.
    frame.SB_cwl->setValue(60);
    const double c_wl = hyper->c_wavelengths[60];
    EXPECT_EQ(frame.SB_awl->value(), TFr_ParentFrame::nearest_wavelength_index(c_wl, hyper->a_wavelengths));
    EXPECT_EQ(frame.SB_cwl->value(), 60);
    frame.SB_awl->setValue(10);
    EXPECT_EQ(frame.SB_cwl->value(),
              TFr_ParentFrame::nearest_wavelength_index(hyper->a_wavelengths[10], hyper->c_wavelengths));

    // Unsynced, each bar keeps its own value, and the c channel plots wavelength index 41 on its
    // own.
    frame.CB_Sync->setChecked(false);
    frame.SB_awl->setValue(40);
    frame.SB_cwl->setValue(41);
    EXPECT_EQ(frame.SB_awl->value(), 40);
    expect_series(
        frame.channel_points(1), hyper->corrected_series(false, 41),
        [&](std::size_t i) { return hyper->records[i].time; }, true);

    // A new data set puts both bars back to 0.
    frame.SetDataSet(ds.get());
    EXPECT_EQ(frame.SB_awl->value(), 0);
    EXPECT_EQ(frame.SB_cwl->value(), 0);
    EXPECT_EQ(frame.SB_awl->maximum(), 3);
}

TEST_F(TimeFrame, ClickOnAPointPicksItsRecord)
{
    // Connected before SetDataSet, so no pick is missed.
    pick_recorder picks(frame);
    frame.SetDataSet(ds.get());
    // Third point of the attenuation channel: record 2, flag false.
    frame.click_point(1, 2);
    // Points after the NaN record still map to their own records.
    frame.click_point(0, 5);
    // click_point takes a channel and a point index. Point 5 of channel 0 is record 6 because
    // record 5 was left out. Here a-channel picks carry true and c-channel picks carry false.
    EXPECT_EQ(picks.singles, (std::vector<pick>{{2, 2, false}, {6, 6, true}}));

    // The same through the mouse, on the drawn point.
    frame.resize(700, 450);
    frame.show();
    // An immediate replot lays out the axes, so coordToPixel maps to where the point is actually
    // drawn.
    frame.plot()->replot(QCustomPlot::rpImmediateRefresh);
    const double x = frame.plot()->xAxis->coordToPixel(ds->records[2].time);
    const double y = frame.plot()->yAxis->coordToPixel(ds->corrected_series(false, 0)[2]);
    // Clicking the pixel of record 2's c point must give the same pick as click_point(1, 2).
    QTest::mouseClick(frame.plot(), Qt::LeftButton, Qt::NoModifier, QPoint(qRound(x), qRound(y)));
    ASSERT_EQ(picks.singles.size(), 3U);
    EXPECT_EQ(picks.singles.back(), (pick{2, 2, false}));
}

TEST_F(TimeFrame, GrabSendsTheRecordsBetweenTheCursors)
{
    pick_recorder picks(frame);
    frame.SetDataSet(ds.get());
    // Grab is shown only while the data cursor tool is on.
    EXPECT_TRUE(frame.B_Grab->isHidden());
    frame.toolbar()->data_cursor_action()->setChecked(true);
    EXPECT_FALSE(frame.B_Grab->isHidden());

    struct grab_case {
        double t0;
        double t1;
        pick expected;
    };
    // Each cursor goes to the record nearest in time, at 1000 + 250 i ms, and the range is sent
    // lowest first whichever cursor is earlier. For example, 3460 is 9.84 steps past 1000 and
    // rounds to record 10. Times outside the data clamp to records 0 and 39.
    const std::vector<grab_case> cases{
        {8500.7, 3499.6, {10, 30, true}}, // records 30 and 10 (times 8500 and 3500)
        {3460.0, 8560.0, {10, 30, true}},
        {900.0, 3500.0, {0, 10, true}},   // first cursor nearest record 0: a range like any other
        {1000.0, 1100.0, {0, 0, true}},   // both nearest record 0
        {5010.0, 4990.0, {16, 16, true}}, // both nearest record 16
        {-5000.0, 99999.0, {0, 39, true}},
    };
    for (const auto& c : cases) {
        frame.set_cursor_position(0, c.t0);
        frame.set_cursor_position(1, c.t1);
        frame.B_Grab->click();
        ASSERT_FALSE(picks.ranges.empty());
        EXPECT_EQ(picks.ranges.back(), c.expected) << c.t0 << " " << c.t1;
    }
    // One range per click, and none from the cursor moves themselves.
    EXPECT_EQ(picks.ranges.size(), cases.size());

    // With the button released the next cursor move hides Grab.
    frame.toolbar()->data_cursor_action()->setChecked(false);
    frame.set_cursor_position(0, 2000.0);
    EXPECT_TRUE(frame.B_Grab->isHidden());
}

TEST_F(TimeFrame, LiveModeHidesTheCursorToolsAndScrollsOverTheLast20Seconds)
{
    frame.SetDataSet(ds.get());
    frame.toolbar()->data_cursor_action()->setChecked(true);
    // Tracking is switched off here to show that live mode turns it back on.
    frame.plot()->set_tracking(false);

    auto live = testing::load_data(path("cast.dat"));
    // The records are kept so they can be fed back one at a time, then emptied so live mode starts
    // with none.
    const std::deque<ixo_data> arriving = live->records;
    live->records.clear();
    frame.SetDataSet(live.get());
    frame.SetLiveMode(true);
    EXPECT_FALSE(frame.toolbar()->data_cursor_action()->isChecked());
    EXPECT_FALSE(frame.toolbar()->data_cursor_action()->isVisible());
    EXPECT_FALSE(frame.toolbar()->select_action()->isVisible());
    EXPECT_TRUE(frame.B_Grab->isHidden());
    EXPECT_TRUE(frame.plot()->tracking());
    // With no records, the axis starts at 0 to live_time_span.
    EXPECT_EQ(frame.plot()->xAxis->range(), QCPRange(0.0, TFr_Time::live_time_span));

    // Records a second apart: within the first 20 s the axis stands still,
    // after that it keeps the newest record at its end.
    for (std::size_t i = 0; i < arriving.size(); ++i) {
        live->records.push_back(arriving[i]);
        // Times are overwritten to 0, 1000, 2000 ms and so on, so the view arithmetic below is
        // exact.
        live->records.back().time = 1000.0 * static_cast<double>(i);
        frame.DataArrived();
        frame.Redraw();
        const double newest = live->records.back().time;
        // With a 20 s span, the record at 25000 ms gives a view of 5000 to 25000.
        if (newest <= TFr_Time::live_time_span) {
            EXPECT_EQ(frame.plot()->xAxis->range(), QCPRange(0.0, TFr_Time::live_time_span)) << i;
        } else {
            EXPECT_DOUBLE_EQ(frame.plot()->xAxis->range().upper, newest) << i;
            EXPECT_DOUBLE_EQ(frame.plot()->xAxis->range().size(), TFr_Time::live_time_span) << i;
        }
    }
    // Only the records in view are drawn; a fit to the data draws them all.
    const QCPRange view = frame.plot()->xAxis->range();
    const auto drawn = frame.channel_points(0);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front().x, view.lower);
    EXPECT_EQ(drawn.back().x, view.upper);
    // Records a second apart with one at each end of a 20 s window give 21 points.
    EXPECT_EQ(drawn.size(), static_cast<std::size_t>(TFr_Time::live_time_span / 1000.0) + 1);
    // Zoom to fit leaves the live window, pads below 0, and draws every record except the NaN one.
    frame.plot()->zoom_to_fit();
    EXPECT_LT(frame.plot()->xAxis->range().lower, 0.0);
    EXPECT_EQ(frame.channel_points(0).size(), arriving.size() - 1); // one NaN
    // A pan or zoom by the user draws the records of the new range.
    frame.plot()->xAxis->setRange(2000.0, 5000.0);
    const auto panned = frame.channel_points(0);
    const auto a = live->corrected_series(true, 0);
    std::size_t in_range = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        in_range += live->records[i].time >= 2000.0 && live->records[i].time <= 5000.0 && std::isfinite(a[i]);
    // Times 2000, 3000, 4000 and 5000 fall in the window, but record 5 at 5000 is NaN, which
    // leaves three.
    EXPECT_GE(in_range, 3u);
    EXPECT_EQ(panned.size(), in_range);
    for (const auto& p : panned)
        EXPECT_TRUE(p.x >= 2000.0 && p.x <= 5000.0) << p.x;

    frame.SetLiveMode(false);
    EXPECT_TRUE(frame.toolbar()->data_cursor_action()->isVisible());
    EXPECT_TRUE(frame.toolbar()->select_action()->isVisible());
}

TEST_F(TimeFrame, RedrawErrorsPropagateAndUserActionsShowThem)
{
    frame.Redraw(); // no data set: nothing
    frame.SetDataSet(ds.get());
    // A value outside the enum's named sources, which the correction rejects.
    ds->temp_source = static_cast<temperature_source>(4);
    EXPECT_EQ(error_of([&] { frame.Redraw(); }), "Temperature source unrecognized.");

    // A user action catches the same failure and shows it through prompts, captioned with the plot
    // title, instead of throwing.
    frame.SB_awl->setValue(1);
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text, "Temperature source unrecognized.");
    EXPECT_EQ(prompts.messages[0].caption, "Time Plot");
}

class DepthFrame : public TimeFrame {};

TEST_F(DepthFrame, PlotsAProfileAtTheMergedPressures)
{
    // Down to 22 dbar and back up: the profile is not in pressure order.
    const auto profile = [](std::size_t i) {
        // i runs from 0 to 39, so pressure climbs from 2 to 22 at i = 20 and falls back to 3 at i
        // = 39.
        return 2.0 + static_cast<double>(std::min<std::size_t>(i, 40 - i));
    };
    testing::merge_ctd(*ds, path("cast.ctd"), 40, profile);
    TFr_Depth depth;
    depth.set_prompts(&prompts);
    pick_recorder picks(depth);
    EXPECT_EQ(depth.plot()->title_element()->text(), "Depth vs Time");
    EXPECT_EQ(depth.L_awl->text(), "a wavelength");
    // The pressure axis is reversed even before a data set is given.
    EXPECT_TRUE(depth.plot()->yAxis->rangeReversed());
    EXPECT_EQ(depth.plot()->yAxis->label(), "Pressure");

    depth.SetDataSet(ds.get());
    // The label shows a wavelength only once a data set is set.
    EXPECT_EQ(depth.L_awl->text(), "A wavelength: 413.0");
    // Pressure comes from the merged row with the same index as the record.
    const auto pres_of = [&](std::size_t i) { return ds->aux_merged.rows[i].pres; };
    expect_series(depth.channel_points(0), ds->corrected_series(true, 0), pres_of, false, {5});
    expect_series(depth.channel_points(1), ds->corrected_series(false, 0), pres_of, false, {5});
    // Zoom to fit covers every pressure.
    EXPECT_LT(depth.plot()->yAxis->range().lower, 2.0);
    EXPECT_GT(depth.plot()->yAxis->range().upper, 22.0);

    // Greater pressures are drawn lower.
    depth.resize(500, 500);
    depth.show();
    depth.plot()->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_GT(depth.plot()->yAxis->coordToPixel(20.0), depth.plot()->yAxis->coordToPixel(3.0));

    // A click picks the record of the point, whatever order the points are drawn in.
    const double x = depth.plot()->xAxis->coordToPixel(ds->corrected_series(true, 0)[30]);
    const double y = depth.plot()->yAxis->coordToPixel(pres_of(30));
    QTest::mouseClick(depth.plot(), Qt::LeftButton, Qt::NoModifier, QPoint(qRound(x), qRound(y)));
    // Record 30 is on the way up at 12 dbar, the same pressure as record 10, yet the pick names
    // record 30.
    EXPECT_EQ(picks.singles, (std::vector<pick>{{30, 30, true}}));

    depth.CB_Sync->setChecked(false);
    depth.SB_cwl->setValue(3);
    EXPECT_EQ(depth.L_cwl->text(), "C wavelength: 715.3");
    expect_series(depth.channel_points(1), ds->corrected_series(false, 3), pres_of, false);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(DepthFrame, RecordsWithoutAMergedRowAreLeftOut)
{
    // Only records 0 to 9 have a merged row, so records 10 to 39 have no pressure to plot.
    ds->aux_merged.rows.resize(10);
    TFr_Depth depth;
    depth.set_prompts(&prompts);
    depth.SetDataSet(ds.get());
    EXPECT_EQ(depth.channel_points(1).size(), 9U); // ten rows, one NaN record
    depth.SetDataSet(nullptr);
    EXPECT_TRUE(depth.channel_points(1).empty());
}

} // namespace
} // namespace vantrel
