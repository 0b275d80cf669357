/*
 * Drives the main window the way a user would, through Qt Test clicks, key presses, action
 * triggers and pull-down choices. Each case opens the window through the window_test fixture and
 * then checks the widgets, the loaded data set, the stored settings and the messages and dialogs
 * that the fixture's prompts object records. File dialogs and modal dialogs are answered ahead of
 * time with prompts.answer_file and prompts.answer_modal, so each answer must be queued before the
 * action that opens its dialog. The cases cover first activation, data, CTD and water-blank
 * loading, the corrections, saving (checked against the command line's output), device settings,
 * raw capture replay, graph windows, the About box and closing.
 */
#include "app/ctd_columns_dialog.hpp"
#include "app/dialogs.hpp"
#include "app/postprocess_panel.hpp"
#include "app/realtime_panel.hpp"
#include "app/up_down.hpp"
#include "common/text_numbers.hpp"
#include "common/utc_time.hpp"
#include "gui_support.hpp"
#include "plots/plot_window.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <filesystem>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Returns an action's text up to its first tab. Menu entries bound to actions carry their key
// after a tab, so "Start Acquisition\tF1" gives "Start Acquisition". Text with no tab comes back
// whole.
QString caption_of(const QAction* item)
{
    // section with 0,0 picks the field before the first separator.
    return item->text().section(QLatin1Char('\t'), 0, 0);
}

// Adds short access to the two pages' panels and a helper that picks a pull-down item. rt and pp
// dereference the window's panel pointers, so they may only be used after open_window has built
// the window.
class main_window_test : public window_test {
protected:
    TFr_RealTime& rt() { return *window->Fr_RealTime; }
    TFr_PostProcess& pp() { return *window->Fr_PostProcess; }

    // Chooses an item of a pull-down as the user does.
    static void choose(QComboBox* list, int index)
    {
        // setCurrentIndex alone emits currentIndexChanged but not activated, because Qt emits
        // activated only on user interaction. Emitting it by hand is what runs the handlers bound
        // to a user's choice.
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }
};

} // namespace

// ---------------------------------------------------------------- first activation and layout

TEST_F(main_window_test, first_activation_from_fresh_settings)
{
    // No settings are stored first, so every value checked below is a start-up default.
    TF_Main& w = open_window();

    EXPECT_EQ(w.windowTitle(), "Vantrel");
    EXPECT_EQ(w.PageControl1->currentIndex(), 0);
    EXPECT_EQ(w.PageControl1->tabText(0), "Data Acquisition");
    EXPECT_EQ(w.PageControl1->tabText(1), "Post Processing");
    EXPECT_EQ(rt().E_Device->text(), "");
    EXPECT_EQ(rt().E_CommPort->text(), "1");
    EXPECT_FALSE(w.M_AutoTemp->isChecked());
    EXPECT_FALSE(w.Acquisition->DataLoaded);
    EXPECT_TRUE(w.Acquisition->DataSet->records.empty());

    // The two pages keep separate scattering lists, with different defaults.
    EXPECT_EQ(rt().PD_ScatType->currentText(), "Baseline Correction");
    EXPECT_EQ(pp().PD_Temp->currentIndex(), 0);
    EXPECT_EQ(pp().PD_Saln->currentIndex(), 0);
    // Before any CTD merge, the second item of the source lists reads "CTD Not Loaded"; a later
    // case shows it becoming "CTD File".
    EXPECT_EQ(pp().PD_Temp->itemText(1), "CTD Not Loaded");
    EXPECT_EQ(pp().PD_ScatType->currentText(), "Proportional Correction");
    EXPECT_EQ(pp().PD_ScatType->count(), 3);
    EXPECT_EQ(pp().E_IXOFile->text(), "(no file loaded)");
    EXPECT_EQ(pp().E_CTDFile->text(), "(no file loaded)");
    EXPECT_EQ(rt().E_Temp->text(), "21");
    EXPECT_EQ(rt().E_Saln->text(), "34");
    EXPECT_EQ(pp().E_Temp->text(), "21");
    // The post-processing salinity box starts at 17, while the acquisition page's box starts at
    // 34.
    EXPECT_EQ(pp().E_Saln->text(), "17");
    EXPECT_EQ(pp().E_ScatWL->text(), "715");
    // isVisibleTo(&pp()) asks whether the widget would show if the panel showed, so the answer
    // does not depend on which tab is current.
    EXPECT_FALSE(pp().Panel_Water->isVisibleTo(&pp()));
    EXPECT_FALSE(pp().B_LoadWater->isEnabled());
    EXPECT_FALSE(pp().CB_Water->isVisibleTo(&pp()));
    EXPECT_FALSE(pp().L_WaterTemp->isVisibleTo(&pp()));
    // The port arrows are limited to the range 0 to 100.
    EXPECT_EQ(rt().UD_Port->minimum(), 0);
    EXPECT_EQ(rt().UD_Port->maximum(), 100);

    // Buttons bound to actions follow them.
    EXPECT_EQ(rt().B_Start->text(), "Start (F1)");
    EXPECT_TRUE(rt().B_Start->isEnabled());
    EXPECT_EQ(rt().B_Stop->text(), "Stop (F2)");
    EXPECT_FALSE(rt().B_Stop->isEnabled());
    EXPECT_FALSE(pp().B_LoadCTD->isEnabled());
    EXPECT_FALSE(w.B_PlotDepth->isEnabled());
    EXPECT_TRUE(w.B_PlotTime->isEnabled());
    // Timer2 is running from the start; a later case shows that Timer2Timer writes the clock
    // label.
    EXPECT_TRUE(w.Timer2->isActive());
    EXPECT_FALSE(w.Timer1->isActive());
    // Timer1 is not running before a start, but its interval is already set to 100 ms.
    EXPECT_EQ(w.Timer1->interval(), 100);
    EXPECT_TRUE(prompts.messages.empty());
}

// Table-driven: each row gives an action's object name, caption, key and enabled state as they
// stand before anything is loaded.
TEST_F(main_window_test, actions_carry_their_captions_shortcuts_and_first_enabled_state)
{
    TF_Main& w = open_window();
    struct row {
        QAction* action;
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        bool enabled;
    };
    // A {} shortcut means the action has no key.
    const row rows[] = {
        {w.A_Start, "A_Start", "Start", Qt::Key_F1, true},
        {w.A_Stop, "A_Stop", "Stop", Qt::Key_F2, false},
        {w.A_SaveBinary, "A_SaveBinary", "Save Binary", {}, false},
        {w.A_LoadCTD, "A_LoadCTD", "Load CTD Data", {}, false},
        {w.A_Time, "A_Time", "Plot Time", {}, true},
        {w.A_Spectra, "A_Spectra", "Plot Spectra", {}, true},
        {w.A_Depth, "A_Depth", "Plot Depth", {}, false},
        {w.A_ReferenceSpectra, "A_ReferenceSpectra", "Plot Reference Spectra", {}, false},
        {w.A_SaveFromDevice, "A_SaveFromDevice", "Save Raw Data From Device", {}, false},
        {w.A_SaveWCorrections, "A_SaveWCorrections", "Save w/Corrections", {}, true},
        {w.A_LoadBinary, "A_LoadBinary", "Open Binary File", {}, true},
        {w.A_STD, "A_STD", "Plot Standard Deviation", {}, true},
    };
    for (const row& r : rows) {
        // Labels any failure inside the loop with the action's name.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.action->objectName(), r.name);
        // Checks that each action is also reachable by object name under the window, not just
        // through its member pointer.
        EXPECT_EQ(w.findChild<QAction*>(r.name), r.action);
        EXPECT_EQ(r.action->text(), r.caption);
        EXPECT_EQ(r.action->shortcut(), r.shortcut);
        EXPECT_EQ(r.action->isEnabled(), r.enabled);
    }
    // Ctrl+X belongs to Exit here, not to a cut command.
    EXPECT_EQ(w.FileOpen1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(w.M_Exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
}

TEST_F(main_window_test, menus_list_their_items_in_order_with_separators_and_hidden_items)
{
    TF_Main& w = open_window();
    struct item {
        QString caption; // "-" for a separator
        bool visible;
    };
    // Lists a menu's entries with "-" standing for each separator. caption_of drops the key text
    // so that captions compare without it.
    const auto entries = [](const QMenu* menu) {
        std::vector<item> got;
        for (const QAction* a : menu->actions())
            got.push_back({a->isSeparator() ? QStringLiteral("-") : caption_of(a), a->isVisible()});
        return got;
    };
    // Compares one menu's title and entries. Because the ASSERT sits inside a void lambda, a size
    // mismatch returns from the lambda only, skips that menu's per-item checks and lets the other
    // menus still be checked.
    const auto expect_menu = [&](const QMenu* menu, const QString& title, const std::vector<item>& expected) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(menu->title(), title);
        const auto got = entries(menu);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].caption, expected[i].caption) << "item " << i;
            EXPECT_EQ(got[i].visible, expected[i].visible) << expected[i].caption.toStdString();
        }
    };
    // Exactly four top-level menus: File, Options, Graphs and About.
    ASSERT_EQ(w.menuBar()->actions().size(), 4);
    expect_menu(w.M_File, "&File",
                {{"&Open ac File For Post Processing", true},
                 {"Load CTD Data", true},
                 {"Open &Binary File For Post Processing", true},
                 {"&Export...", true},
                 {"-", true},
                 {"Start Acquisition", true},
                 {"Stop Acquisition and Save", true},
                 {"-", true},
                 {"Save Raw Binary From Device", true},
                 {"Save Raw Data From Device", true},
                 {"Save With Corrected Data From Device", false},
                 {"-", true},
                 {"Exit", true}});
    expect_menu(w.M_Options, "Options",
                {{"Show Water Corrections", true},
                 {"Rotate Files Hourly", true},
                 {"Automatically update temperature", false},
                 {"Pellion Mode", false}});
    expect_menu(w.M_Graphs, "Graphs",
                {{"Plot Time", true},
                 {"Plot Depth", true},
                 {"Plot Spectrum", true},
                 {"-", true},
                 {"Plot Reference Spectra (eqa only)", false},
                 {"Plot Standard Deviation", false}});
    expect_menu(w.M_About, "About", {{"About Vantrel", true}});

    // Entries bound to actions show the action's key and follow its state.
    const QAction* start_item = w.findChild<QAction*>("M_Start");
    ASSERT_NE(start_item, nullptr);
    EXPECT_TRUE(start_item->text().endsWith(QStringLiteral("\tF1")));
    const QAction* stop_item = w.findChild<QAction*>("M_Stop");
    ASSERT_NE(stop_item, nullptr);
    EXPECT_FALSE(stop_item->isEnabled());
    // Enabling the action alone enables the menu entry, which shows the entry follows its action.
    w.A_Stop->setEnabled(true);
    EXPECT_TRUE(stop_item->isEnabled());
}

// The secondary windows and dialogs exist as soon as the main window is open, each with its object
// name and caption, but none of them is shown.
TEST_F(main_window_test, start_up_makes_the_other_windows_hidden)
{
    TF_Main& w = open_window();
    struct row {
        QWidget* window;
        const char* name;
        const char* caption;
    };
    const row rows[] = {
        {w.F_LoadCTD, "F_LoadCTD", "Choose CTD columns"},
        {w.F_ContSaving, "F_ContSaving", "Continue Saving?"},
        {w.F_FacCalQuery, "F_FacCalQuery", "Who made that devfile, anyway?"},
        {w.AboutBox1, "AboutBox1", "About"},
        {w.F_TimeShift, "F_TimeShift", "F_TimeShift"},
        {w.Form1, "Form1", "F_Scattering"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.window->objectName(), r.name);
        EXPECT_EQ(r.window->windowTitle(), r.caption);
        EXPECT_FALSE(r.window->isVisible());
    }
    EXPECT_EQ(w.objectName(), "F_Main");
}

TEST_F(main_window_test, stored_settings_are_shown_and_the_user_choosing_a_page_saves_it)
{
    // Settings are stored before open_window so that the first activation reads them.
    store_setting("devfile", "/meters/ixo_7.dev");
    store_setting("commport_name", "/dev/ttyUSB3");
    // Structured bindings walk the name and value pairs; each is stored as an integer.
    for (const auto& [name, value] : std::vector<std::pair<QString, int>>{{"ctd_time", 1},
                                                                          {"ctd_pres", 2},
                                                                          {"ctd_temp", 3},
                                                                          {"ctd_saln", 5},
                                                                          {"commport", 7},
                                                                          {"tab_index", 1},
                                                                          {"autotemp", 1}})
        store_setting(name, value);

    TF_Main& w = open_window();
    EXPECT_EQ(w.PageControl1->currentIndex(), 1);
    EXPECT_EQ(rt().E_Device->text(), "/meters/ixo_7.dev");
    EXPECT_EQ(rt().E_CommPort->text(), "7");
    EXPECT_EQ(rt().PD_PortName->currentText(), "/dev/ttyUSB3");
    // The automatic temperature always starts off; nothing was saved yet.
    EXPECT_FALSE(w.M_AutoTemp->isChecked());
    // Nothing has overwritten the stored value yet; the tab change below does.
    EXPECT_EQ(stored_setting("autotemp").toInt(), 1);

    // A second activation (after a dialog, say) changes nothing.
    rt().E_Device->setText("/elsewhere.dev");
    // Calling the activation handler again must not reload the settings over the device path the
    // user typed.
    w.FormActivate();
    EXPECT_EQ(rt().E_Device->text(), "/elsewhere.dev");
    EXPECT_EQ(w.PageControl1->currentIndex(), 1);

    // A page change made by the user writes the settings: tab_index gets the new page, autotemp
    // gets the unchecked item's 0, and commport keeps 7.
    w.PageControl1->setCurrentIndex(0); // the user clicks the tab
    EXPECT_EQ(stored_setting("tab_index").toInt(), 0);
    EXPECT_EQ(stored_setting("autotemp").toInt(), 0);
    EXPECT_EQ(stored_setting("commport").toInt(), 7);
}

TEST_F(main_window_test, ctrl_o_shows_the_post_processing_page_first_and_does_not_store_it)
{
    // tab_index 0 is stored so that the window starts on the acquisition page.
    store_setting("tab_index", 0);
    TF_Main& w = open_window();
    int page_at_dialog = -1;
    // Records which page is current at the moment the file dialog opens.
    prompts.on_file_dialog = [&] { page_at_dialog = w.PageControl1->currentIndex(); };
    // nullopt cancels the file dialog, so nothing gets loaded.
    prompts.answer_file(std::nullopt);

    // Shortcuts are delivered only to the active window, so the case waits for activation before
    // sending Ctrl+O.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);

    ASSERT_EQ(prompts.file_dialogs.size(), 1U);
    EXPECT_EQ(prompts.file_dialogs[0].title, "Open ac file");
    // The window switches to post processing before the dialog shows.
    EXPECT_EQ(page_at_dialog, 1);
    EXPECT_EQ(w.PageControl1->currentIndex(), 1);
    // Unlike a user's tab click, this page change by the program leaves the stored tab_index at 0.
    EXPECT_EQ(stored_setting("tab_index").toInt(), 0);
    EXPECT_FALSE(w.Acquisition->DataLoaded);
}

TEST_F(main_window_test, f1_starts_only_from_the_acquisition_page)
{
    TF_Main& w = open_window();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // On the post-processing page F1 must do nothing at all.
    w.PageControl1->setCurrentIndex(1);
    // Keeps the data set's address; a start would replace the set, so an unchanged address shows
    // no start happened.
    const IXO_Data* before = w.Acquisition->DataSet.get();
    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(w.A_Start->isEnabled());
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(w.Acquisition->DataSet.get(), before) << "a start replaces the data set";

    // On the acquisition page the key starts: with no device file the start
    // ends at once with the device file's message, captioned by the program.
    w.PageControl1->setCurrentIndex(0);
    // The start fails here, so Start stays enabled and Timer1 stays off.
    QTest::keyClick(&w, Qt::Key_F1);
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].caption, "Vantrel");
    EXPECT_FALSE(prompts.messages[0].ok_cancel);
    EXPECT_TRUE(w.A_Start->isEnabled());
    EXPECT_FALSE(w.Timer1->isActive());
}

TEST_F(main_window_test, clock_label_shows_the_local_time_with_its_newline)
{
    // fixed_time pins the clock that the window reads, so the label's text is known in advance.
    fixed_time = local_time_of(2009, 8, 5, 14, 3, 7);
    TF_Main& w = open_window();
    // The timer handler is called directly instead of waiting for Timer2 to fire.
    w.Timer2Timer();
    EXPECT_EQ(rt().L_Clock->text(), "Wed Aug 05 14:03:07 2009\n");
}

// ---------------------------------------------------------------- data files

TEST_F(main_window_test, loading_a_data_file_shows_it_and_sets_the_controls)
{
    const std::string file = example("ixo_cast.dat");
    TF_Main& w = open_window();
    // CB_Water is checked and shown before the load so the case can see the load uncheck it and
    // hide it again.
    pp().CB_Water->setChecked(true);
    pp().CB_Water->show();
    // load_data answers the "Open ac file" dialog with the path, which is why exactly one file
    // dialog is recorded.
    load_data(file);

    ASSERT_TRUE(prompts.messages.empty()) << prompts.message_texts().join("|").toStdString();
    ASSERT_EQ(prompts.file_dialogs.size(), 1U);
    EXPECT_EQ(prompts.file_dialogs[0].title, "Open ac file");
    EXPECT_TRUE(w.Acquisition->DataLoaded);
    EXPECT_FALSE(data().records.empty());
    EXPECT_EQ(pp().E_IXOFile->text().toStdString(), file);
    // The window caption becomes the loaded file's path.
    EXPECT_EQ(w.windowTitle().toStdString(), file);
    // The CTD box changes from "(no file loaded)" to empty once data is loaded.
    EXPECT_EQ(pp().E_CTDFile->text(), "");
    EXPECT_TRUE(w.A_LoadCTD->isEnabled());
    EXPECT_TRUE(pp().B_LoadCTD->isEnabled());
    EXPECT_TRUE(pp().B_LoadWater->isEnabled());
    // Depth plots, binary saving, saving from the device and reference spectra stay disabled after
    // a data-file load.
    EXPECT_FALSE(w.A_Depth->isEnabled());
    EXPECT_FALSE(w.A_SaveBinary->isEnabled());
    EXPECT_FALSE(w.A_SaveFromDevice->isEnabled());
    EXPECT_FALSE(w.A_ReferenceSpectra->isEnabled());
    EXPECT_FALSE(pp().CB_Water->isChecked());
    EXPECT_FALSE(pp().CB_Water->isVisibleTo(&pp()));
    EXPECT_EQ(data().temp_source, temperature_source::constant);
    // A fresh load starts with every correction switched off, whatever the panel's boxes showed.
    EXPECT_FALSE(data().apply_temp || data().apply_saln || data().apply_scat || data().apply_water);
    // The panel's settings went into the data set: the reference
    // wavelength box now names the a wavelength nearest to 715.
    EXPECT_EQ(data().const_temp, 21.0);
    EXPECT_EQ(data().const_saln, 17.0);
    EXPECT_EQ(data().scat_method, scattering_method::proportional);
    // The box shows the snapped a wavelength in text::general form, and that wavelength lies
    // within 5 of the 715 typed by default.
    EXPECT_EQ(pp().E_ScatWL->text().toStdString(), text::general(data().scat_ref_a_wl));
    EXPECT_LT(std::fabs(data().scat_ref_a_wl - 715.0), 5.0);
}

TEST_F(main_window_test, a_data_file_that_fails_to_load_is_reported_with_its_caption)
{
    // Two lines of text that are not meter data, used to get the format error instead of the open
    // error.
    write_text(path("notes.dat"), "some notes\nnot a meter\n");
    struct row {
        std::string file;
        const char* message;
    };
    const row rows[] = {
        {path("missing.dat"), "Unable to open file."},
        {path("notes.dat"), "File does not appear to be an IXO or EQA file."},
    };
    TF_Main& w = open_window();
    // A good file is loaded first so the case can show that a failure empties the data set but
    // keeps the earlier file's name in the box.
    load_data(example("ixo_cast.dat"));
    ASSERT_TRUE(w.Acquisition->DataLoaded);
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        // Messages are cleared on each round so that each row expects exactly one message.
        prompts.messages.clear();
        load_data(r.file);
        ASSERT_EQ(prompts.messages.size(), 1U);
        EXPECT_EQ(prompts.messages[0].text, r.message);
        EXPECT_EQ(prompts.messages[0].caption, "Error Opening File");
        EXPECT_FALSE(w.Acquisition->DataLoaded);
        EXPECT_TRUE(data().records.empty());
        EXPECT_EQ(pp().E_IXOFile->text().toStdString(), example("ixo_cast.dat"));
    }
    // Nothing half-loaded is left for the corrections to work on.
    pp().CB_Temp->setChecked(true);
    EXPECT_FALSE(data().apply_temp);
    EXPECT_EQ(prompts.messages.size(), 1U);
}

TEST_F(main_window_test, correction_controls_change_nothing_while_no_data_is_loaded)
{
    TF_Main& w = open_window();
    // The post-processing page is made current so the controls act as they would for a user.
    w.PageControl1->setCurrentIndex(1);
    pp().CB_Temp->setChecked(true);
    pp().CB_ScatCorr->setChecked(true);
    pp().E_Temp->setText("5");
    choose(pp().PD_ScatType, 1);
    QTest::keyClick(pp().E_ScatWL, Qt::Key_Return);
    // Clicks the up arrow of the reference-wavelength arrows, which with no data must not move the
    // box.
    QTest::mouseClick(pp().UpDown1->up_button, Qt::LeftButton);

    EXPECT_FALSE(data().apply_temp);
    EXPECT_FALSE(data().apply_scat);
    // const_temp is still NaN, which shows the panel's values were never pushed into the data set.
    EXPECT_TRUE(std::isnan(data().const_temp));
    EXPECT_EQ(data().scat_method, scattering_method::none);
    // Neither Enter nor the up arrow snapped the box while no data was loaded.
    EXPECT_EQ(pp().E_ScatWL->text(), "715");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(main_window_test, corrections_redraw_every_frame_only_once_data_is_loaded)
{
    TF_Main& w = open_window();
    // add_spy registers a frame that counts its redraws and records which data set it shows and
    // whether it is live.
    spy_frame& spy = add_spy();
    w.PageControl1->setCurrentIndex(1);
    pp().CB_Temp->setChecked(true);
    pp().E_Saln->setText("30");
    choose(pp().PD_ScatType, 2);
    // The control changes made before any data is loaded cause no redraw.
    EXPECT_EQ(spy.redraws, 0);

    load_data(example("ixo_cast.dat"));
    // After the load, the spy frame points at the newly loaded data set and is not live.
    EXPECT_EQ(spy.shown, &data()) << "the frames follow the new data set";
    EXPECT_FALSE(spy.live);
    // The load may redraw more than once, so later counts are taken relative to this one.
    const int after_load = spy.redraws;
    EXPECT_GE(after_load, 1);
    pp().CB_Saln->setChecked(true);
    // Each correction change afterwards costs exactly one redraw: the checkbox adds one, and the
    // temperature text adds one more.
    EXPECT_EQ(spy.redraws, after_load + 1);
    pp().E_Temp->setText("12");
    EXPECT_EQ(spy.redraws, after_load + 2);
}

TEST_F(main_window_test, correction_controls_reach_the_data_set)
{
    open_window();
    load_data(example("ixo_cast.dat"));
    ASSERT_TRUE(prompts.messages.empty());

    pp().CB_Temp->setChecked(true);
    // Text with a trailing unit still yields its leading number: "16.5 C" gives 16.5.
    pp().E_Temp->setText("16.5 C");
    pp().CB_Saln->setChecked(true);
    // Text with no leading number, such as "psu", gives 0.
    pp().E_Saln->setText("psu");
    pp().CB_ScatCorr->setChecked(true);
    EXPECT_TRUE(data().apply_temp);
    EXPECT_EQ(data().const_temp, 16.5);
    EXPECT_TRUE(data().apply_saln);
    EXPECT_EQ(data().const_saln, 0.0); // no leading number
    EXPECT_TRUE(data().apply_scat);

    // Item order of the scattering list: 0 proportional, 1 baseline, 2 fixed.
    const scattering_method methods[] = {scattering_method::proportional, scattering_method::baseline,
                                         scattering_method::fixed};
    for (int item = 0; item < 3; ++item) {
        choose(pp().PD_ScatType, item);
        EXPECT_EQ(data().scat_method, methods[item]) << "item " << item;
    }

    // Enter sets the reference to the a wavelength nearest to the number typed;
    // the arrows step one a wavelength at a time.
    const auto& a = data().a_wavelengths;
    pp().E_ScatWL->setText("600");
    QTest::keyClick(pp().E_ScatWL, Qt::Key_Return);
    // Index of the a wavelength nearest 600 in a_wavelengths.
    const std::int32_t i = data().scat_ref_a_index;
    // Requiring i above 0 keeps i - 1, reached by the down steps below, a valid index.
    ASSERT_GT(i, 0);
    EXPECT_EQ(pp().E_ScatWL->text().toStdString(), text::general(a[static_cast<std::size_t>(i)]));
    QTest::mouseClick(pp().UpDown1->up_button, Qt::LeftButton);
    EXPECT_EQ(data().scat_ref_a_index, i + 1);
    EXPECT_EQ(pp().E_ScatWL->text().toStdString(), text::general(a[static_cast<std::size_t>(i + 1)]));
    // One step up and then two down leave the index one below i.
    QTest::mouseClick(pp().UpDown1->down_button, Qt::LeftButton);
    QTest::mouseClick(pp().UpDown1->down_button, Qt::LeftButton);
    EXPECT_EQ(data().scat_ref_a_index, i - 1);
    // The acquisition panel's box is not touched by the post-processing page.
    EXPECT_EQ(rt().E_ScatWL->text(), "715");
}

TEST_F(main_window_test, ctd_file_not_merged_falls_back_to_the_constant)
{
    open_window();
    load_data(example("ixo_cast.dat"));
    // Choosing "CTD Not Loaded" with no merge falls back to item 0 and keeps the constant box
    // shown.
    choose(pp().PD_Temp, 1); // "CTD Not Loaded"
    EXPECT_EQ(pp().PD_Temp->currentIndex(), 0);
    EXPECT_TRUE(pp().E_Temp->isVisibleTo(&pp()));
    EXPECT_EQ(data().temp_source, temperature_source::constant);
    choose(pp().PD_Saln, 1);
    EXPECT_EQ(pp().PD_Saln->currentIndex(), 0);
    EXPECT_TRUE(pp().E_Saln->isVisibleTo(&pp()));
    EXPECT_EQ(data().saln_source, salinity_source::constant);
}

// ---------------------------------------------------------------- CTD files

TEST_F(main_window_test, loading_ctd_checks_the_columns_merges_and_switches_the_sources)
{
    const std::string ctd = example("ixo_cast.ctd");
    TF_Main& w = open_window();
    load_data(example("ixo_cast.dat"));

    // The file answer and the modal answer are queued before the button click that uses them.
    prompts.answer_file(QString::fromStdString(ctd));
    QString preview;
    prompts.answer_modal([&](QDialog& d) {
        // The modal answer receives the column dialog, whose boxes start from the stored column
        // settings: 1, 2, 3 and 5.
        auto& dialog = dynamic_cast<TF_LoadCTD&>(d);
        preview = dialog.RE_Preview->toPlainText();
        EXPECT_EQ(dialog.E_Time->text(), "1");
        EXPECT_EQ(dialog.E_Pres->text(), "2");
        EXPECT_EQ(dialog.E_Temp->text(), "3");
        EXPECT_EQ(dialog.E_Saln->text(), "5");
        // A column past the preview's fields is refused and the dialog stays.
        dialog.E_Temp->setText("6");
        dialog.E_Time->setText("none");
        QTest::mouseClick(dialog.B_OK, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        dialog.E_Time->setText("1");
        dialog.E_Temp->setText("3");
        QTest::mouseClick(dialog.B_OK, Qt::LeftButton);
        // The dialog's result is handed back as the modal's return value, so the window sees an
        // accepted dialog.
        return dialog.result();
    });
    QTest::mouseClick(pp().B_LoadCTD, Qt::LeftButton);

    // The first file dialog was load_data's and the second is the CTD one.
    ASSERT_EQ(prompts.file_dialogs.size(), 2U);
    EXPECT_EQ(prompts.file_dialogs[1].title, "Open CTD file");
    EXPECT_TRUE(preview.startsWith("# Synthetic CTD cast"));
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text, "The Time column has an invalid value.");
    // The accepted column numbers are stored in the settings.
    EXPECT_EQ(stored_setting("ctd_temp").toInt(), 3);
    EXPECT_EQ(stored_setting("ctd_saln").toInt(), 5);

    EXPECT_TRUE(data().ctd_merged);
    EXPECT_EQ(pp().E_CTDFile->text().toStdString(), ctd);
    // A merge rewrites both source lists to "Constant" and "CTD File" and selects the CTD item.
    for (QComboBox* list : {pp().PD_Temp, pp().PD_Saln}) {
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemText(0), "Constant");
        EXPECT_EQ(list->itemText(1), "CTD File");
        EXPECT_EQ(list->currentIndex(), 1);
    }
    EXPECT_FALSE(pp().E_Temp->isVisibleTo(&pp()));
    EXPECT_FALSE(pp().E_Saln->isVisibleTo(&pp()));
    // The merge also ticks both corrections and enables Depth plots.
    EXPECT_TRUE(pp().CB_Temp->isChecked());
    EXPECT_TRUE(pp().CB_Saln->isChecked());
    EXPECT_TRUE(w.A_Depth->isEnabled());
    EXPECT_EQ(data().temp_source, temperature_source::ctd);
    EXPECT_EQ(data().saln_source, salinity_source::ctd);
    EXPECT_TRUE(data().apply_temp);

    // Another data file: the constant again, but the CTD wording stays.
    load_data(example("ixo_cast.dat"));
    EXPECT_EQ(pp().PD_Temp->currentIndex(), 0);
    EXPECT_EQ(pp().PD_Temp->itemText(1), "CTD File");
    EXPECT_TRUE(pp().E_Temp->isVisibleTo(&pp()));
    EXPECT_FALSE(w.A_Depth->isEnabled());
    EXPECT_FALSE(data().ctd_merged);
}

TEST_F(main_window_test, ctd_dialog_cancel_and_an_unreadable_file_load_nothing)
{
    TF_Main& w = open_window();
    load_data(example("ixo_cast.dat"));

    prompts.answer_file(QString::fromStdString(example("ixo_cast.ctd")));
    prompts.answer_modal([](QDialog& d) {
        auto& dialog = dynamic_cast<TF_LoadCTD&>(d);
        // Typing 4 and then cancelling must leave both the column setting in memory (3) and the
        // stored one untouched.
        dialog.E_Temp->setText("4");
        QTest::mouseClick(dialog.B_Cancel, Qt::LeftButton);
        return d.result();
    });
    w.A_LoadCTD->trigger();
    EXPECT_FALSE(data().ctd_merged);
    EXPECT_EQ(pp().E_CTDFile->text(), "");
    EXPECT_EQ(w.Settings->ctd_temp, 3);
    EXPECT_NE(stored_setting("ctd_temp").toInt(), 4);

    // A path that does not exist: the error comes straight after the file dialog.
    prompts.answer_file(QString::fromStdString(path("gone.ctd")));
    w.A_LoadCTD->trigger();
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text, "Unable to open file.");
    EXPECT_EQ(prompts.messages[0].caption, "Error opening file");
    // The column dialog was shown only once, by the cancelled attempt; the unreadable file never
    // reached it.
    EXPECT_EQ(prompts.modal_shown.size(), 1U);
    EXPECT_FALSE(data().ctd_merged);
}

TEST_F(main_window_test, a_ctd_file_gone_before_it_is_read_is_reported_and_nothing_is_merged)
{
    // The CTD file is copied into the test folder so that it can be deleted during the dialog.
    const std::string ctd = path("cast.ctd");
    write_text(ctd, read_text(example("ixo_cast.ctd")));
    TF_Main& w = open_window();
    load_data(example("ixo_cast.dat"));
    prompts.answer_file(QString::fromStdString(ctd));
    prompts.answer_modal([&](QDialog& d) {
        // Deleting the file inside the modal answer makes the preview succeed and the later column
        // read fail.
        std::filesystem::remove(ctd); // after the preview, before the columns are read
        QTest::mouseClick(dynamic_cast<TF_LoadCTD&>(d).B_OK, Qt::LeftButton);
        return d.result();
    });
    w.A_LoadCTD->trigger();

    // The read's failure has no caption of its own; with no CTD row there is
    // nothing to merge, which is said too, and the sources stay as they were.
    ASSERT_EQ(prompts.messages.size(), 2U);
    EXPECT_EQ(prompts.messages[0].text, "Unable to open file.");
    EXPECT_EQ(prompts.messages[0].caption, "Vantrel");
    EXPECT_EQ(prompts.messages[1].text, "CTD file holds no data.");
    // The CTD box already shows the path even though nothing was merged.
    EXPECT_EQ(pp().E_CTDFile->text().toStdString(), ctd);
    EXPECT_FALSE(data().ctd_merged);
    // The source lists keep their "CTD Not Loaded" wording, since there was no merge.
    EXPECT_EQ(pp().PD_Temp->itemText(1), "CTD Not Loaded");
    EXPECT_FALSE(w.A_Depth->isEnabled());
}

// ---------------------------------------------------------------- water blanks

TEST_F(main_window_test, loading_a_water_blank_shows_its_temperature_and_applies_it)
{
    TF_Main& w = open_window();
    // The menu item toggles the water panel; checked shows it.
    w.M_WaterCorrections->trigger();
    EXPECT_TRUE(w.M_WaterCorrections->isChecked());
    EXPECT_TRUE(pp().Panel_Water->isVisibleTo(&pp()));
    // The small fixture data is used so that the small water blank fits its wavelengths.
    load_data(fixture("ixo_small.dat"));

    prompts.answer_file(QString::fromStdString(fixture("water_small.wcf")));
    QTest::mouseClick(pp().B_LoadWater, Qt::LeftButton);

    ASSERT_TRUE(prompts.messages.empty()) << prompts.message_texts().join("|").toStdString();
    const auto& dialog = prompts.file_dialogs.back();
    EXPECT_EQ(dialog.title, "Open Water Blank");
    // The water dialog has its own filter, and OpenDialog1's filter is set back to all files
    // afterwards.
    EXPECT_EQ(dialog.filter, "Water Calibration Files|*.wcf|All Files|*.*");
    EXPECT_EQ(w.OpenDialog1.filter, "All Files|*.*");
    // The blank's calibration temperature is shown in the label.
    EXPECT_EQ(pp().L_WaterTemp->text(), "Water Calibration Temperature: 20.5");
    EXPECT_TRUE(pp().L_WaterTemp->isVisibleTo(&pp()));
    EXPECT_EQ(pp().E_Water->text().toStdString(), fixture("water_small.wcf"));
    EXPECT_TRUE(pp().CB_Water->isVisibleTo(&pp()));
    EXPECT_TRUE(pp().CB_Water->isChecked());
    EXPECT_TRUE(data().water_loaded);
    EXPECT_TRUE(data().apply_water);

    // Unticking the box clears apply_water in the data set.
    pp().CB_Water->setChecked(false);
    EXPECT_FALSE(data().apply_water);
    // A second trigger unchecks the menu item and hides the panel again.
    w.M_WaterCorrections->trigger();
    EXPECT_FALSE(pp().Panel_Water->isVisibleTo(&pp()));
}

TEST_F(main_window_test, a_water_blank_that_does_not_fit_is_reported)
{
    TF_Main& w = open_window();
    load_data(example("ixo_cast.dat"));
    // The small water blank does not match the cast file's wavelength count, so it is refused.
    prompts.answer_file(QString::fromStdString(fixture("water_small.wcf")));
    QTest::mouseClick(pp().B_LoadWater, Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text, "Water has differing number of wavelengths than data file!");
    EXPECT_EQ(prompts.messages[0].caption, "Error loading file");
    // After the refusal the checkbox stays hidden and the water box stays empty.
    EXPECT_FALSE(pp().CB_Water->isVisibleTo(&pp()));
    EXPECT_EQ(pp().E_Water->text(), "");

    // A cancelled choice still leaves the all-files filter.
    w.OpenDialog1.filter = "something else";
    prompts.answer_file(std::nullopt);
    QTest::mouseClick(pp().B_LoadWater, Qt::LeftButton);
    EXPECT_EQ(w.OpenDialog1.filter, "All Files|*.*");
}

// ---------------------------------------------------------------- saving processed data

TEST_F(main_window_test, save_proposes_the_corrected_name_and_writes_what_the_command_line_writes)
{
    // With the clock at 2010-01-02 09:00:00 the proposed name ends in 20100102090101: minute 00
    // and second 00 each show as 01.
    fixed_time = local_time_of(2010, 1, 2, 9, 0, 0);
    const std::string input = example("ixo_cast.dat");
    open_window();
    load_data(input);
    pp().CB_Temp->setChecked(true);
    pp().E_Temp->setText("16.5");
    pp().CB_Saln->setChecked(true);
    pp().E_Saln->setText("33.2");
    pp().CB_ScatCorr->setChecked(true);
    // Item 0 selects proportional, matching the command line's --scattering proportional.
    choose(pp().PD_ScatType, 0);

    const std::string saved = path("window.dat");
    prompts.answer_file(QString::fromStdString(saved));
    // The save dialog is answered with saved, so the window writes there.
    QTest::mouseClick(pp().B_Save, Qt::LeftButton);

    ASSERT_TRUE(prompts.messages.empty()) << prompts.message_texts().join("|").toStdString();
    const auto& dialog = prompts.file_dialogs.back();
    EXPECT_TRUE(dialog.saving);
    EXPECT_TRUE(dialog.overwrite_prompt);
    EXPECT_EQ(dialog.filter, "All Files (*.*)|*.*");
    // The proposal is the input's name without ".dat", then "_corrected_", the time stamp and
    // ".dat".
    EXPECT_EQ(dialog.file_name.toStdString(), example("ixo_cast") + "_corrected_20100102090101.dat");

    // The box now holds the a wavelength the reference went to; the command
    // line is given that number, as the window gives it to the data set.
    const std::string by_cli = path("cli.dat");
    const std::string command = std::string("\"") + VANTREL_CLI + "\" process \"" + input + "\" -o \"" +
                                by_cli +
                                "\" --temperature 16.5 --salinity 33.2 --temperature-correction "
                                "--salinity-correction --scattering proportional --reference-wavelength " +
                                pp().E_ScatWL->text().toStdString();
    // A zero exit status from std::system means the command ran and succeeded.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto written = read_lines(saved);
    const auto expected = read_lines(by_cli);
    ASSERT_EQ(written.size(), expected.size());
    // The two outputs must match line for line; the first difference stops the case with its
    // one-based line number.
    for (std::size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "line " << i + 1;
}

TEST_F(main_window_test, processed_name_counts_minute_and_second_from_one)
{
    // At 23:59:59 the name reads 236060: hour 23, minute 59 + 1 = 60, second 59 + 1 = 60, with no
    // carry into the hour.
    fixed_time = local_time_of(2009, 8, 5, 23, 59, 59);
    open_window();
    load_data(fixture("ixo_small.dat"));
    // Cancelling is enough, since only the proposed name is checked.
    prompts.answer_file(std::nullopt);
    QTest::mouseClick(pp().B_Save, Qt::LeftButton);
    EXPECT_EQ(prompts.file_dialogs.back().file_name.toStdString(),
              fixture("ixo_small") + "_corrected_20090805236060.dat");
}

// ---------------------------------------------------------------- device file, port and settings

TEST_F(main_window_test, choosing_the_device_file_and_the_port_saves_the_settings)
{
    TF_Main& w = open_window();
    const std::string dev = example("ixo_86.dev");
    prompts.answer_file(QString::fromStdString(dev));
    // B_Device opens the device-file dialog; the chosen path fills the box and is stored together
    // with the port.
    QTest::mouseClick(rt().B_Device, Qt::LeftButton);

    const auto& dialog = prompts.file_dialogs.back();
    EXPECT_EQ(dialog.title, "Choose Device File");
    EXPECT_EQ(dialog.filter, "Device Files (*.dev)|*.DEV|All Files|*.*");
    // After the choice OpenDialog1 is left with "All Files (*.*)|*.*", a different text from the
    // all-files filter the water and binary dialogs leave.
    EXPECT_EQ(w.OpenDialog1.filter, "All Files (*.*)|*.*");
    EXPECT_EQ(rt().E_Device->text().toStdString(), dev);
    EXPECT_EQ(stored_setting("devfile").toString().toStdString(), dev);
    EXPECT_EQ(stored_setting("commport").toInt(), 1);

    // Typing saves nothing; a click on the arrows saves the port and the device path.
    rt().E_CommPort->setText("41");
    rt().E_Device->setText("/typed.dev");
    EXPECT_EQ(stored_setting("commport").toInt(), 1);
    // The up arrow steps from the typed 41 to 42 and then stores both the port and the typed
    // device path.
    QTest::mouseClick(rt().UD_Port->up_button, Qt::LeftButton);
    EXPECT_EQ(rt().E_CommPort->text(), "42");
    EXPECT_EQ(stored_setting("commport").toInt(), 42);
    EXPECT_EQ(stored_setting("devfile").toString(), "/typed.dev");

    rt().PD_PortName->setEditText("/dev/ttyACM0");
    // setEditText does not emit editingFinished, so the signal is emitted by hand to run the
    // store.
    Q_EMIT rt().PD_PortName->lineEdit()->editingFinished();
    EXPECT_EQ(stored_setting("commport_name").toString(), "/dev/ttyACM0");
}

TEST_F(main_window_test, settings_that_cannot_be_written_reach_the_general_error_report)
{
    // A settings file inside what is a file, not a directory: nobody can write it.
    write_text(path("plain"), "");
    ::setenv("VANTREL_SETTINGS", path("plain/settings.ini").c_str(), 1);
    open_window();
    // The arrow click steps the port from 1 to 2 and tries to store it.
    QTest::mouseClick(rt().UD_Port->up_button, Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text, "Unable to write to registry!");
    EXPECT_EQ(prompts.messages[0].caption, "Vantrel");
    // The program goes on with the value in memory.
    EXPECT_EQ(rt().E_CommPort->text(), "2");
    EXPECT_EQ(window->Settings->commport, 2);
}

// ---------------------------------------------------------------- raw captures

TEST_F(main_window_test, replay_needs_a_device_file_of_a_known_model)
{
    // A device file whose first line names no known model.
    write_text(path("odd.dev"), "XYZ meter\n");
    TF_Main& w = open_window();
    rt().E_Device->setText(QString::fromStdString(path("odd.dev")));
    prompts.answer_file(QString::fromStdString(example("ixo_86_capture.bin")));
    // M_OpenBinary is the "Open Binary File" entry; it asks for the capture before reading the
    // device file.
    w.M_OpenBinary->trigger();
    EXPECT_EQ(prompts.file_dialogs.back().title, "Open Raw Binary Data");
    EXPECT_EQ(prompts.file_dialogs.back().filter, "Binary Files|*.bin|All Files|*.*");
    EXPECT_EQ(w.OpenDialog1.filter, "All Files|*.*");
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text, "Invalid device file");
    EXPECT_EQ(prompts.messages[0].caption, "Unable to parse device file");
    EXPECT_FALSE(w.Acquisition->DataLoaded);
}

TEST_F(main_window_test, replay_of_a_capture_fills_the_data_set_on_the_acquisition_page)
{
    // Starting on page 1 lets the case see the replay switch to the acquisition page.
    store_setting("tab_index", 1);
    TF_Main& w = open_window();
    rt().E_Device->setText(QString::fromStdString(example("ixo_86.dev")));
    // Kept so the case can show the replay leaves the caption unchanged.
    const QString caption = w.windowTitle();

    // A capture with no complete record for this device file.
    write_text(path("empty.bin"), "");
    prompts.answer_file(QString::fromStdString(path("empty.bin")));
    w.M_OpenBinary->trigger();
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text,
              "Unable to read binary file.  Do you have the right devfile specified?");
    EXPECT_EQ(prompts.messages[0].caption, "Unable to collect data from file");
    // The failed replay still switched to the acquisition page.
    EXPECT_EQ(w.PageControl1->currentIndex(), 0);
    EXPECT_FALSE(w.Acquisition->DataLoaded);

    // Back to page 1 so the successful replay's switch can be seen as well.
    w.PageControl1->setCurrentIndex(1);
    prompts.answer_file(QString::fromStdString(example("ixo_86_capture.bin")));
    w.M_OpenBinary->trigger();
    // Still one message: the good capture adds none.
    EXPECT_EQ(prompts.messages.size(), 1U);
    EXPECT_TRUE(w.Acquisition->DataLoaded);
    EXPECT_EQ(data().model, meter_model::ixo);
    // Every decoded record went into the data set.
    EXPECT_EQ(data().records.size(), w.Acquisition->Reader->decoded_count);
    // The same records as the example's replay by the command line.
    IXO_Data expected;
    expected.load_file(example("ixo_86_capture.dat"), false);
    ASSERT_EQ(data().records.size(), expected.records.size());
    EXPECT_EQ(data().records.back().time, expected.records.back().time);
    EXPECT_FALSE(data().records.empty());
    EXPECT_EQ(w.PageControl1->currentIndex(), 0);
    // The page switch made by the replay is not written to the settings.
    EXPECT_EQ(stored_setting("tab_index").toInt(), 1) << "the page shown by the replay is not stored";
    EXPECT_EQ(w.windowTitle(), caption);
    // A replay does not name a file in the post-processing box and leaves reference spectra and
    // binary saving disabled.
    EXPECT_EQ(pp().E_IXOFile->text(), "(no file loaded)");
    EXPECT_FALSE(w.A_ReferenceSpectra->isEnabled());
    EXPECT_FALSE(w.A_SaveBinary->isEnabled());
}

TEST_F(main_window_test, a_device_file_that_fails_in_replay_reaches_the_general_error_report)
{
    // The first line names the IXO model, so the model check passes and the failure comes later in
    // the replay.
    write_text(path("broken.dev"), "IXO broken\n");
    TF_Main& w = open_window();
    w.PageControl1->setCurrentIndex(1);
    rt().E_Device->setText(QString::fromStdString(path("broken.dev")));
    prompts.answer_file(QString::fromStdString(example("ixo_86_capture.bin")));
    w.M_OpenBinary->trigger();
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].caption, "Vantrel");
    EXPECT_FALSE(prompts.messages[0].text.isEmpty());
    // Unlike the empty capture, this failure leaves page 1 current.
    EXPECT_EQ(w.PageControl1->currentIndex(), 1);
}

// ---------------------------------------------------------------- graphs

TEST_F(main_window_test, built_in_graphs_fill_the_panels_and_plot_commands_open_named_windows)
{
    TF_Main& w = open_window();
    // The two built-in frames sit in the graph panels under fixed object names.
    auto* upper = w.Panel_Graph1->findChild<TFr_ParentFrame*>("BuiltinGraph1");
    auto* lower = w.Panel_Graph2->findChild<TFr_ParentFrame*>("BuiltinGraph2");
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_STREQ(upper->metaObject()->className(), "vantrel::TFr_Spectral");
    EXPECT_STREQ(lower->metaObject()->className(), "vantrel::TFr_Time");
    // The graph list holds the two built-in frames in order and then the hidden "Selected Data"
    // frame.
    ASSERT_EQ(w.Graphs->graphs().size(), 3U); // and the selected-data frame
    EXPECT_EQ(w.Graphs->graphs()[0], upper);
    EXPECT_EQ(w.Graphs->graphs()[1], lower);
    EXPECT_FALSE(w.Graphs->graphs()[2]->window()->isVisible()); // the hidden "Selected Data"

    // The button and the action each open their own time window, numbered 0 and 1.
    QTest::mouseClick(w.B_PlotTime, Qt::LeftButton);
    w.A_Time->trigger();
    w.A_Spectra->trigger();
    // "Plot Depth" before a CTD merge opens nothing.
    w.A_GDepthClick();
    EXPECT_FALSE(w.B_PlotDepth->isEnabled());

    const auto windows = w.Graphs->windows();
    ASSERT_EQ(windows.size(), 3U);
    EXPECT_EQ(windows[0]->objectName(), "TimeWindow0");
    EXPECT_EQ(windows[1]->objectName(), "TimeWindow1");
    EXPECT_EQ(windows[2]->objectName(), "SpectralWindow0");
    EXPECT_EQ(windows[2]->windowTitle(), "Plot Window");
    // Six graphs: the three listed before and one in each new window.
    EXPECT_EQ(w.Graphs->graphs().size(), 6U);
    for (TF_Plot* p : windows)
        p->close();

    // After a CTD merge the depth kind counts from 0 of its own.
    load_data(example("ixo_cast.dat"));
    prompts.answer_file(QString::fromStdString(example("ixo_cast.ctd")));
    prompts.answer_modal([](QDialog& d) {
        QTest::mouseClick(dynamic_cast<TF_LoadCTD&>(d).B_OK, Qt::LeftButton);
        return d.result();
    });
    w.A_LoadCTD->trigger();
    ASSERT_TRUE(w.B_PlotDepth->isEnabled());
    QTest::mouseClick(w.B_PlotDepth, Qt::LeftButton);
    // The three closed windows still count in windows() here, so the depth window sits at index 3
    // and is named DepthWindow0 by its own kind's count.
    ASSERT_EQ(w.Graphs->windows().size(), 4U);
    EXPECT_EQ(w.Graphs->windows()[3]->objectName(), "DepthWindow0");
    for (TF_Plot* p : w.Graphs->windows())
        p->close();
}

// ---------------------------------------------------------------- About, closing, Exit

TEST_F(main_window_test, about_shows_the_about_box_modally)
{
    TF_Main& w = open_window();
    QString version;
    prompts.answer_modal([&](QDialog& d) {
        // The Version label is read while the box is open, before OK closes it.
        version = d.findChild<QLabel*>("Version")->text();
        QTest::mouseClick(dynamic_cast<TAboutBox1&>(d).OKButton, Qt::LeftButton);
        return d.result();
    });
    w.AboutVantrel1->trigger();
    ASSERT_EQ(prompts.modal_shown.size(), 1U);
    // modal_shown records the object names of the dialogs shown modally.
    EXPECT_EQ(prompts.modal_shown[0], "AboutBox1");
    EXPECT_EQ(version, "Version 2.0");
}

TEST_F(main_window_test, pellion_mode_keeps_the_window_open_and_exit_ends_at_once)
{
    TF_Main& w = open_window();
    bool closed = false;
    // closed is watched so that a refused close can be told apart from one that goes through.
    QObject::connect(&w, &TF_Main::closed, [&] { closed = true; });

    // With the Pellion item checked, close() is refused: it returns false, the window stays
    // visible and closed is not emitted.
    w.M_Pellion->trigger();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(closed);
    // The second trigger unchecks the item, and close then succeeds.
    w.M_Pellion->trigger();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(closed);

    bool ending = false;
    QObject::connect(&w, &TF_Main::program_ending, [&] { ending = true; });
    // Pellion mode is switched on again to show that Exit does not wait on it.
    w.M_Pellion->trigger();
    w.M_Exit->trigger();
    EXPECT_TRUE(ending);
    // Exit ends the program with code 0 and raises no message.
    EXPECT_EQ(exit_code, 0);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(main_window_test, a_loaded_file_shows_when_its_first_record_was_taken_and_a_ctd_can_go_by_clock_time)
{
    // The small fixture is loaded uncorrected, given a start time of 10:00:00.25 UTC and saved
    // uncorrected, which makes a copy that carries a clock time.
    IXO_Data timed;
    timed.load_file(fixture("ixo_small.dat"), false);
    timed.set_start_time(utc::from_civil(2026, 12, 12, 10, 0, 0.25));
    timed.save_uncorrected(path("timed.dat"));

    TF_Main& w = open_window();
    load_data(fixture("ixo_small.dat"));
    // The fixture as shipped has no clock time, and the label says so.
    EXPECT_EQ(pp().L_StartTime->text(), "First record: no clock time in this file");
    load_data(path("timed.dat"));
    EXPECT_EQ(pp().L_StartTime->text(), "First record: 2026-12-12T10:00:00.250Z (UTC)");

    // A CTD timed in seconds since 1970, shifted by a second: rows at the records' clock time.
    std::string ctd = "t p temp x s\n";
    // Row k is stamped 1.25 + 0.25k seconds after 10:00:00, one second after the matching record
    // time 0.25 + 0.25k, and holds temperature 10 + k.
    for (int k = 0; k < 4; ++k)
        ctd += text::general(utc::from_civil(2026, 12, 12, 10, 0, 1.25 + 0.25 * k), 15) + " 1 " +
               std::to_string(10 + k) + " 0 30\n";
    write_text(path("clock.ctd"), ctd);
    prompts.answer_file(QString::fromStdString(path("clock.ctd")));
    prompts.answer_modal([](QDialog& d) {
        auto& dialog = dynamic_cast<TF_LoadCTD&>(d);
        // Item 1 of PD_TimeClock makes the time column clock time; the offset of -1 takes one
        // second off each row's time.
        dialog.PD_TimeClock->setCurrentIndex(1);
        dialog.E_TimeOffset->setText(QStringLiteral("-1"));
        QTest::mouseClick(dialog.B_OK, Qt::LeftButton);
        return dialog.result();
    });
    w.A_LoadCTD->trigger();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.message_texts().join("|").toStdString();
    ASSERT_TRUE(data().ctd_merged);
    // The merged rows hold temperatures 10 to 13 in order, so each row landed on its record.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(data().aux_merged.rows[i].temp, 10.0 + static_cast<double>(i)) << i;
    // The clock choice and the offset text are kept in the settings.
    EXPECT_EQ(stored_setting("ctd_clock").toInt(), 1);
    EXPECT_EQ(stored_setting("ctd_offset").toString(), "-1");
}

TEST_F(main_window_test, hourly_files_are_an_option_kept_in_the_settings)
{
    TF_Main& w = open_window();
    EXPECT_FALSE(w.M_RotateFiles->isChecked());
    // Rotation off means a rotate_seconds of 0 and no keep period.
    EXPECT_EQ(w.Acquisition->rotate_seconds, 0.0);
    EXPECT_FALSE(w.Acquisition->keep_seconds.has_value());

    w.M_RotateFiles->trigger();
    // Turning rotation on sets 3600 s and a default keep period of 24 hours, 86400 s.
    EXPECT_EQ(w.Acquisition->rotate_seconds, 3600.0);
    EXPECT_EQ(w.Acquisition->keep_seconds, std::optional<double>(24 * 3600.0));
    EXPECT_EQ(stored_setting("rotate_files").toInt(), 1);

    // The next run starts with it, and with the hours kept that the settings give.
    window.reset();
    store_setting("keep_hours", 6);
    TF_Main& again = open_window();
    EXPECT_TRUE(again.M_RotateFiles->isChecked());
    // keep_hours 6 gives 6 × 3600 = 21600 seconds.
    EXPECT_EQ(again.Acquisition->keep_seconds, std::optional<double>(6 * 3600.0));
}
