/*
 * Tests TFr_Spectral, the frame that draws one record's corrected absorption and attenuation
 * against wavelength, through its public widgets and the points it reports per channel. The
 * fixture writes a 40-record cast with a NaN in record 5, loads it as an IXO_Data and wires in
 * scripted prompts. Each test then hands the data set to the frame with SetDataSet before moving
 * the scroll bar, ticking checkboxes or changing correction settings. expect_shows compares the
 * drawn points with correct_one_line of a zero-based record, while the scroll bar and its label
 * count from one. A second suite checks image saving through the plot's save action.
 */
#include "plots/spectral_frame.hpp"
#include "plots_support.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::error_of;

class SpectralFrame : public testing::temp_dir_test {
protected:
    void SetUp() override
    {
        testing::temp_dir_test::SetUp();
        // The {5} argument is the NaN record that DrawsCorrectedValuesAndLeavesNaNOut relies on.
        ds = testing::load_data(testing::write_ixo_file(path("cast.dat"), 40, {5}));
        frame.set_prompts(&prompts);
    }

    // The frame's points against the corrected record's a and c.
    void expect_shows(std::int32_t record)
    {
        // Corrected with the data set's current settings, so the expectation follows any
        // correction change the test made before redrawing.
        const ixo_data rec = ds->correct_one_line(record);
        const auto a = frame.channel_points(0);
        const auto c = frame.channel_points(1);
        // Four points per channel: the generated file has four a and four c wavelengths, and the
        // records checked here hold no NaN.
        ASSERT_EQ(a.size(), 4U);
        ASSERT_EQ(c.size(), 4U);
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_EQ(a[j].x, ds->a_wavelengths[j]);
            EXPECT_EQ(a[j].y, rec.a[j]);
            EXPECT_EQ(c[j].x, ds->c_wavelengths[j]);
            EXPECT_EQ(c[j].y, rec.c[j]);
        }
        // shown_record is zero-based, so scroll-bar position 40 is record 39.
        EXPECT_EQ(frame.shown_record(), record);
    }

    // prompts and ds are declared before frame, so they are destroyed after it and the frame's
    // pointers to them stay valid for its whole life.
    testing::scripted_prompts prompts;
    std::unique_ptr<IXO_Data> ds;
    TFr_Spectral frame;
};

// 650 is 5 nm from both 645 and 655, and the tie resolves to the lower index, 1. 900 lies past the
// list and takes the last index, 3. An empty list has no nearest entry and throws.
TEST(ParentFrame, NearestWavelengthIndexOfBothListKindsAndNoneOfAnEmptyList)
{
    const std::vector<double> wavelengths{640.0, 645.0, 655.0, 660.0};
    EXPECT_EQ(TFr_ParentFrame::nearest_wavelength_index(650.0, wavelengths), 1);
    EXPECT_EQ(TFr_ParentFrame::nearest_wavelength_index(
                  900.0, std::deque<double>(wavelengths.begin(), wavelengths.end())),
              3);
    EXPECT_THROW(TFr_ParentFrame::nearest_wavelength_index(650.0, std::vector<double>{}),
                 std::invalid_argument);
}

TEST_F(SpectralFrame, ShowsRecordOneOfANewDataSetAndWalksWithTheScrollBar)
{
    EXPECT_EQ(frame.plot()->title_element()->text(), "Spectral View");
    EXPECT_EQ(frame.plot()->graph(0)->name(), "Absorption");
    EXPECT_EQ(frame.plot()->graph(1)->name(), "Attenuation");

    // SetDataSet starts at the first record, so scroll position 1 shows zero-based record 0.
    frame.SetDataSet(ds.get());
    expect_shows(0);
    EXPECT_EQ(frame.L_xofxxx->text(), "Line number 1 of 40");
    EXPECT_EQ(frame.SB_Number->minimum(), 1);
    EXPECT_EQ(frame.SB_Number->maximum(), 40);

    // Moving the scroll bar redraws at once; no Redraw call is needed.
    frame.SB_Number->setValue(40);
    expect_shows(39);
    EXPECT_EQ(frame.L_xofxxx->text(), "Line number 40 of 40");

    // A new data set returns to record 1.
    auto other = testing::load_data(path("cast.dat"));
    frame.SetDataSet(other.get());
    EXPECT_EQ(frame.SB_Number->value(), 1);
    EXPECT_EQ(frame.shown_record(), 0);
}

TEST_F(SpectralFrame, DrawsCorrectedValuesAndLeavesNaNOut)
{
    frame.SetDataSet(ds.get());
    ds->apply_scat = true;
    ds->scat_method = scattering_method::baseline;
    ds->set_scat_ref(715.0);
    // Redraw after changing the data set's correction fields, so the drawn points and expect_shows
    // both use the baseline correction.
    frame.Redraw();
    expect_shows(0);
    // Baseline scattering takes the 715 nm value off every a value.
    EXPECT_NE(frame.channel_points(0)[0].y, testing::gen_a(0, 0));

    frame.SB_Number->setValue(6); // record 5 holds NaN at the first wavelength
    const auto a = frame.channel_points(0);
    ASSERT_EQ(a.size(), 3U);
    // In this frame a point's record field is its wavelength index. With index 0 dropped as NaN,
    // the first point left is index 1.
    EXPECT_EQ(a[0].record, 1);
    EXPECT_EQ(frame.channel_points(1).size(), 3U);
}

TEST_F(SpectralFrame, LiveModeFollowsTheNewestRecordAndHidesTheScrollBar)
{
    frame.SetDataSet(ds.get());
    frame.SB_Number->setValue(3);
    // Live mode ticks and hides the real-time box and hides the scroll bar, because the newest
    // record is chosen instead of the user's.
    frame.SetLiveMode(true);
    EXPECT_TRUE(frame.CB_RealTime->isChecked());
    EXPECT_TRUE(frame.CB_RealTime->isHidden());
    EXPECT_TRUE(frame.SB_Number->isHidden());

    // Appends a 41st record by hand, with matching onboard and merged auxiliary rows so that every
    // per-record table keeps the same length.
    ds->records.push_back(ds->records.back());
    ds->records.back().time += 250.0;
    ds->aux_onboard.rows.push_back(ds->aux_onboard.rows.back());
    ds->aux_merged.rows.push_back(ds->aux_merged.rows.back());
    frame.Redraw();
    // Live mode shows the newest record, index 40, even though the scroll bar was left at 3.
    expect_shows(40);
    EXPECT_EQ(frame.L_xofxxx->text(), "Line number 41 of 41");

    frame.SetLiveMode(false);
    EXPECT_FALSE(frame.SB_Number->isHidden());
    frame.Redraw();
    // Leaving live mode returns to the scroll bar's position 3, which is record 2.
    expect_shows(2);
}

TEST_F(SpectralFrame, ShowsTheMergedTemperatureAndSalinity)
{
    frame.SetDataSet(ds.get());
    EXPECT_EQ(frame.L_Temp->text(), "");
    EXPECT_EQ(frame.L_Saln->text(), "");

    // Before a merge both labels are empty; the scroll move below redraws with the merged rows.
    testing::merge_ctd(*ds, path("cast.ctd"), 40);
    frame.SB_Number->setValue(3);
    // Row 2 of the merge: 12.54 C and 31.28 psu, shown with one decimal.
    EXPECT_EQ(frame.L_Temp->text(), "Temp: 12.5 C");
    EXPECT_EQ(frame.L_Saln->text(), "Saln: 31.3 psu");
    EXPECT_FALSE(frame.L_Temp->isHidden());
}

TEST_F(SpectralFrame, ZoomToFitClearedKeepsTheAxes)
{
    frame.SetDataSet(ds.get());
    // Zoom-to-fit is on by default, so the y range must take in record 0's first a value and its
    // last c value.
    const QCPRange fitted = frame.plot()->yAxis->range();
    EXPECT_LE(fitted.lower, testing::gen_a(0, 0));
    EXPECT_GE(fitted.upper, testing::gen_c(0, 3));

    frame.CB_Zoom->setChecked(false);
    frame.plot()->xAxis->setRange(400.0, 500.0);
    frame.plot()->yAxis->setRange(0.0, 0.3);
    // With zoom-to-fit cleared, changing record keeps the axes the user set.
    frame.SB_Number->setValue(20);
    EXPECT_EQ(frame.plot()->xAxis->range(), QCPRange(400.0, 500.0));
    EXPECT_EQ(frame.plot()->yAxis->range(), QCPRange(0.0, 0.3));

    frame.CB_Zoom->setChecked(true);
    // Re-ticking the box takes a Redraw before the axes refit around the 413 to 715.3 nm
    // wavelengths.
    frame.Redraw();
    EXPECT_LT(frame.plot()->xAxis->range().lower, 413.0);
    EXPECT_GT(frame.plot()->xAxis->range().upper, 715.3);
}

TEST_F(SpectralFrame, DrawsNothingWithoutRecordsAndPassesCorrectionErrorsOn)
{
    // A null data set and one with no records both leave the channels empty instead of failing.
    frame.SetDataSet(nullptr);
    frame.Redraw();
    EXPECT_TRUE(frame.channel_points(0).empty());

    IXO_Data empty;
    frame.SetDataSet(&empty);
    EXPECT_TRUE(frame.channel_points(0).empty());

    frame.SetDataSet(ds.get());
    ds->temp_source = temperature_source::ctd; // the CTD file, never merged
    // Redraw lets the correction error reach the caller; error_of catches it and returns its
    // message.
    EXPECT_EQ(error_of([&] { frame.Redraw(); }), "CTD data not merged");
}

} // namespace
} // namespace vantrel

namespace vantrel {
namespace {

class SaveImage : public testing::temp_dir_test {};

TEST_F(SaveImage, WritesPngOrPdfByTheChosenName)
{
    auto ds = testing::load_data(testing::write_ixo_file(path("cast.dat"), 10));
    testing::scripted_prompts prompts;
    TFr_Spectral frame;
    frame.set_prompts(&prompts);
    frame.resize(600, 400);
    frame.SetDataSet(ds.get());

    // The context menu's "Save Image..." asks the frame's prompts for the name.
    prompts.file_answers.push_back(path("spectrum.png"));
    prompts.file_answers.push_back(path("spectrum.pdf"));
    // The third name points into a folder that does not exist, so that save fails and is reported
    // through message.
    prompts.file_answers.push_back(path("no/such/dir/spectrum.png"));
    frame.plot()->save_image_as();
    frame.plot()->save_image_as();
    frame.plot()->save_image_as();
    ASSERT_EQ(prompts.save_questions.size(), 3U);
    // The proposed name is the plot title with its space turned into an underscore and .png added.
    EXPECT_EQ(prompts.save_questions[0].proposed, "Spectral_View.png");
    EXPECT_NE(prompts.save_questions[0].filter.find("*.pdf"), std::string::npos);

    // A PNG file's signature holds PNG at bytes 1 to 3 and a PDF begins with %PDF-, so each file's
    // format follows the chosen extension.
    EXPECT_EQ(testing::read_text(path("spectrum.png")).substr(1, 3), "PNG");
    EXPECT_EQ(testing::read_text(path("spectrum.pdf")).substr(0, 5), "%PDF-");
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text,
              "Unable to save the image to " + path("no/such/dir/spectrum.png") + ".");

    // Cancelled: nothing asked beyond the name.
    frame.plot()->save_image_as();
    // The fourth call finds the answer queue empty and gets nullopt, so it neither writes a file
    // nor reports a failure.
    EXPECT_EQ(prompts.messages.size(), 1U);
}

} // namespace
} // namespace vantrel
