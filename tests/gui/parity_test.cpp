// The window's Save and Export and `vantrel-cli process` run the same
// post-processing: the same file with the same choices gives the same bytes from both.

#include "app/ctd_columns_dialog.hpp"
#include "app/export_dialog.hpp"
#include "app/flowthrough_dialog.hpp"
#include "app/postprocess_panel.hpp"
#include "flowthrough_fixtures.hpp"
#include "gui_support.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <functional>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Fixture that drives the main window the way a user would and runs the command-line tool on the
// same input. Each helper queues its prompt answers (file paths, modal-dialog handlers) before the
// action that raises those prompts, because the prompts appear while the action is still running.
class parity_test : public window_test {
public:
    // Refers to the panel of the window that is current now. Each case calls window.reset() and
    // opens a new window, so the reference must not be kept across cases.
    TFr_PostProcess& pp() { return *window->Fr_PostProcess; }

    // setCurrentIndex alone does not emit activated, which Qt emits only on user choice. Emitting
    // it by hand runs whatever the panel and dialogs connect to activated, as a real pick would.
    static void choose(QComboBox* list, int index)
    {
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }

    // "Load CTD Data" with the columns the dialog proposes.
    void load_ctd(const std::string& file)
    {
        // The file answer and the dialog handler are queued before trigger(). The action's file
        // prompt then gets the CTD path, and the columns dialog is accepted with the columns it
        // proposes.
        prompts.answer_file(QString::fromStdString(file));
        prompts.answer_modal([](QDialog& d) {
            // A dynamic_cast to a reference throws std::bad_cast if some other dialog comes up, so
            // an unexpected modal fails the test instead of being clicked blindly.
            QTest::mouseClick(dynamic_cast<TF_LoadCTD&>(d).B_OK, Qt::LeftButton);
            return d.result();
        });
        window->A_LoadCTD->trigger();
    }

    void load_water(const std::string& file)
    {
        prompts.answer_file(QString::fromStdString(file));
        // The queued file answer is consumed by the file prompt this button raises.
        QTest::mouseClick(pp().B_LoadWater, Qt::LeftButton);
    }

    // A number typed into the reference box, then Enter.
    void type_reference(const char* wavelength)
    {
        pp().E_ScatWL->setText(QString::fromLatin1(wavelength));
        // setText does not emit returnPressed, and the panel takes the typed reference only on
        // Enter, so the signal is emitted by hand.
        Q_EMIT pp().E_ScatWL->returnPressed();
    }

    // Scattering correction by the method of a pull-down item, at a reference typed or left at 715.
    static std::function<void(parity_test&)> scattering(int item, const char* reference = nullptr)
    {
        // The captured pointer refers to a string literal, so it stays valid after scattering
        // returns. A null reference leaves the box at what the window already shows, which the
        // case names give as 715.
        return [item, reference](parity_test& t) {
            choose(t.pp().PD_ScatType, item);
            t.pp().CB_ScatCorr->setChecked(true);
            if (reference != nullptr)
                t.type_reference(reference);
        };
    }

    // "File > Export..." with the dialog's choices made by `choose`, into `file`.
    void export_to(const std::function<void(TF_Export&)>& choose_in_dialog, const std::string& file)
    {
        // The handler captures choose_in_dialog by reference. That works only because trigger()
        // below runs the dialog before export_to returns. The dialog is answered first and the
        // save path second, the order in which the export asks for them.
        prompts.answer_modal([&](QDialog& d) {
            auto& dialog = dynamic_cast<TF_Export&>(d);
            choose_in_dialog(dialog);
            QTest::mouseClick(dialog.B_OK, Qt::LeftButton);
            return d.result();
        });
        prompts.answer_file(QString::fromStdString(file));
        window->M_Export->trigger();
    }

    int run_cli(const std::string& args)
    {
        // The executable path is quoted and stderr goes to cli.err, so failing assertions can
        // print what the tool reported. stdout is left to the caller's redirection.
        const std::string command =
            std::string("\"") + VANTREL_CLI + "\" " + args + " 2>\"" + path("cli.err") + "\"";
        // std::system returns an implementation-defined encoding of the exit status. The tests
        // only compare it with 0.
        return std::system(command.c_str());
    }
};

TEST_F(parity_test, the_window_saves_what_process_writes_for_every_correction_and_source)
{
    const std::string input = example("ixo_cast.dat");
    const std::string ctd = example("ixo_cast.ctd");
    const std::string blank = path("blank.wcf");
    // One water blank is made by the tool itself from records 0-19 at 19.5, so the window and the
    // "process" command read the very same blank file.
    ASSERT_EQ(run_cli("water-cal \"" + input + "\" --records 0-19 --temperature 19.5 -o \"" + blank + "\""),
              0)
        << read_text(path("cli.err"));

    // Pairs the clicks made in the window with the command-line flags they are expected to equal.
    struct parity_case {
        const char* name;
        std::function<void(parity_test&)> in_window;
        std::string options;
    };
    // The cases that use ctd and blank capture them by reference. This holds only because the
    // lambdas run inside the loop below, while those locals are alive.
    const std::vector<parity_case> cases{
        {"nothing", [](parity_test&) {}, ""},
        {"constant temperature",
         [](parity_test& t) {
             t.pp().E_Temp->setText("16.5");
             t.pp().CB_Temp->setChecked(true);
         },
         "--temperature 16.5 --temperature-correction"},
        {"constant salinity",
         [](parity_test& t) {
             t.pp().E_Saln->setText("33.2");
             t.pp().CB_Saln->setChecked(true);
         },
         "--salinity 33.2 --salinity-correction"},
        // Loading the CTD makes it the source of both and ticks both corrections.
        {"CTD", [&](parity_test& t) { t.load_ctd(ctd); },
         "--ctd \"" + ctd + "\" --temperature-correction --salinity-correction"},
        {"CTD salinity, constant temperature",
         [&](parity_test& t) {
             t.load_ctd(ctd);
             t.pp().E_Temp->setText("10");
             // Index 0 switches the temperature source to the constant in E_Temp, while salinity
             // stays on the loaded CTD. This matches --ctd together with --temperature 10.
             choose(t.pp().PD_Temp, 0);
         },
         "--ctd \"" + ctd + "\" --temperature 10 --temperature-correction --salinity-correction"},
        {"CTD merged, corrections off",
         [&](parity_test& t) {
             t.load_ctd(ctd);
             // Loading ticks both corrections, so they are unticked afterwards. The CTD stays
             // merged, which the command gets as --ctd with no correction flags.
             t.pp().CB_Temp->setChecked(false);
             t.pp().CB_Saln->setChecked(false);
         },
         "--ctd \"" + ctd + "\""},
        {"water blank", [&](parity_test& t) { t.load_water(blank); }, "--water \"" + blank + "\""},
        {"baseline at 715", scattering(1), "--scattering baseline"},
        {"proportional at 715", scattering(0), "--scattering proportional"},
        {"proportional at 600 typed", scattering(0, "600"),
         "--scattering proportional --reference-wavelength 600"},
        {"fixed proportion of b", scattering(2), "--scattering fixed"},
        {"everything",
         [&](parity_test& t) {
             t.load_ctd(ctd);
             t.load_water(blank);
             // The method pull-down is left untouched, and the matching flags say proportional, so
             // this case relies on the pull-down's initial item being proportional.
             t.pp().CB_ScatCorr->setChecked(true);
             t.type_reference("700");
         },
         "--ctd \"" + ctd + "\" --water \"" + blank +
             "\" --temperature-correction --salinity-correction --scattering proportional "
             "--reference-wavelength 700"},
    };

    for (const parity_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case keeps loaded files and ticked boxes from leaking into the next
        // case. The corrections panel is opened before the data is loaded.
        window.reset();
        open_window().M_WaterCorrections->trigger();
        load_data(input);
        c.in_window(*this);

        const std::string by_window = path("window.dat");
        prompts.answer_file(QString::fromStdString(by_window));
        QTest::mouseClick(pp().B_Save, Qt::LeftButton);
        // Any message box, error or warning, means the save did not go through as a silent write.
        ASSERT_TRUE(prompts.messages.empty()) << prompts.message_texts().join("|").toStdString();

        const std::string by_cli = path("cli.dat");
        ASSERT_EQ(run_cli("process \"" + input + "\" -o \"" + by_cli + "\" " + c.options), 0)
            << read_text(path("cli.err"));
        const std::string expected = read_text(by_cli);
        // Guards against both sides writing nothing and then comparing equal as two empty strings.
        ASSERT_FALSE(expected.empty());
        // The comparison is byte for byte: formatting, precision and line endings must all agree.
        EXPECT_EQ(read_text(by_window), expected);
    }
}

} // namespace

TEST_F(parity_test, the_windows_export_writes_what_process_format_writes)
{
    const std::string ctd = example("ixo_cast.ctd");
    const std::string meta = path("meta.txt");
    write_text(meta, "investigators = Jane Doe\nstation = S4\nlatitude = 43.5\nlongitude = -7.25\n");
    // A file with clock time of its own: the window has no --start-time.
    const std::string clocked = path("clocked.dat");
    // The clocked input is itself an output of "process". Both the window and the command then
    // start from identical data, and that data carries its own clock time.
    ASSERT_EQ(run_cli("process \"" + example("ixo_cast.dat") + "\" -o \"" + clocked +
                      "\" --start-time 2026-06-01T10:00:00Z --ctd \"" + ctd + "\""),
              0)
        << read_text(path("cli.err"));

    struct export_case {
        const char* name;
        std::string input;
        std::function<void(parity_test&)> in_window;
        std::function<void(TF_Export&)> in_dialog;
        std::string options;
        const char* file;
    };
    // In these cases format item 1 is CSV and item 3 is SeaBASS. Bins item 1 is depth and item 2
    // is time, and bin statistic item 1 is median, as the paired flags show.
    const std::vector<export_case> cases{
        {"records as CSV, CTD and scattering", example("ixo_cast.dat"),
         [&](parity_test& t) {
             t.load_ctd(ctd);
             t.pp().CB_ScatCorr->setChecked(true);
         },
         [](TF_Export& d) { choose(d.PD_Format, 1); },
         "--ctd \"" + ctd +
             "\" --temperature-correction --salinity-correction --scattering proportional --format csv",
         "records.csv"},
        {"1 dbar downcast bins as SeaBASS with metadata", clocked, [](parity_test&) {},
         [&](TF_Export& d) {
             choose(d.PD_Format, 3);
             choose(d.PD_Bins, 1);
             d.E_Metadata->setText(QString::fromStdString(meta));
         },
         "--format seabass --bin-depth 1 --metadata \"" + meta + "\"", "cast.sb"},
        {"2 s time bins, median, as CSV", example("ixo_cast.dat"), [](parity_test&) {},
         [](TF_Export& d) {
             choose(d.PD_Format, 1);
             choose(d.PD_Bins, 2);
             d.E_BinSize->setText("2");
             choose(d.PD_BinStat, 1);
         },
         "--format csv --bin-time 2 --bin-stat median", "time.csv"},
    };
    for (const export_case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        open_window();
        load_data(c.input);
        c.in_window(*this);
        // The same name from both, since the file names itself and the command that makes it.
        const std::string file = path(c.file);
        export_to(c.in_dialog, file);
        ASSERT_TRUE(prompts.messages.empty()) << prompts.message_texts().join("|").toStdString();
        const std::string by_window = read_text(file);
        ASSERT_FALSE(by_window.empty());
        std::filesystem::remove(file);
        ASSERT_EQ(run_cli("process \"" + c.input + "\" -o \"" + file + "\" " + c.options), 0)
            << read_text(path("cli.err"));
        EXPECT_EQ(by_window, read_text(file));
    }
}

// The window's Flow-Through writes the bytes `vantrel-cli flowthrough` writes
// and leaves the binned ap and cp as the data set the plots draw.
TEST_F(parity_test, the_windows_flowthrough_writes_what_the_command_writes_and_plots_ap)
{
    // The flow-through fixture files are written into the temporary directory, and the returned
    // paths are fed to both sides in the same order.
    const std::vector<std::string> files = write_flow_files(path(""), {});
    open_window();
    window->PageControl1->setCurrentIndex(1);
    const std::string product = path("ap.csv");
    prompts.answer_modal([&](QDialog& d) {
        auto& dialog = dynamic_cast<TF_FlowThrough&>(d);
        for (const std::string& f : files) {
            // One file answer is queued per click, so each Add Files press takes exactly one file.
            prompts.answer_file(QString::fromStdString(f));
            QTest::mouseClick(dialog.B_AddFiles, Qt::LeftButton);
        }
        // Median and baseline here correspond to --bin-stat median and --scattering baseline in
        // the command below.
        choose(dialog.PD_BinStat, 1);
        choose(dialog.PD_Scattering, 1);
        dialog.E_Output->setText(QString::fromStdString(product));
        QTest::mouseClick(dialog.B_OK, Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(pp().B_FlowThrough, Qt::LeftButton);
    // Exactly one message is expected: the run's report, which must count three filtered events.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.contains(QStringLiteral("filtered events: 3")))
        << prompts.message_texts().join("|").toStdString();

    const IXO_Data& shown = data();
    EXPECT_TRUE(shown.processed_file);
    ASSERT_EQ(shown.records.size(), 98u);
    for (std::size_t j = 0; j < known_ap.size(); ++j) {
        // With baseline correction, each a value has the value of channel 3 taken off, so record 5
        // holds known_ap[j] - known_ap[3]. c is compared with known_cp unchanged.
        EXPECT_NEAR(shown.records[5].a[j], known_ap[j] - known_ap[3], 1e-9);
        EXPECT_NEAR(shown.records[5].c[j], known_cp[j], 1e-9);
    }

    const std::string by_window = read_text(product);
    std::filesystem::remove(product);
    std::string inputs;
    for (const std::string& f : files)
        inputs += " \"" + f + "\"";
    // --filtered-every 3600 and --filtered-for 600 are not set in the dialog, so parity requires
    // the dialog's own settings to equal them. stdout goes to /dev/null to silence the report.
    ASSERT_EQ(run_cli("flowthrough" + inputs + " -o \"" + product +
                      "\" --filtered-every 3600 --filtered-for 600 --bin-stat median --scattering baseline > "
                      "/dev/null"),
              0)
        << read_text(path("cli.err"));
    EXPECT_EQ(by_window, read_text(product));
}
