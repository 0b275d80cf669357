/*
 * The program's main window: it builds the actions, menus, two panel pages and the plot area, and
 * on its first show or activation it creates the settings, the acquisition control, the
 * post-processing session and the graph list. Most user commands reach their handler through
 * run(), which turns a thrown exception into a message box. The window also answers the
 * acquisition control's questions and callbacks: it gives a snapshot of the acquisition page, asks
 * questions, chooses files, and sets texts and enabled states. Handlers that dereference Settings,
 * Acquisition or PostProcessing assume FormActivate has already run; the frames_* helpers and a
 * few guards skip their work before then.
 */
#include "app/main_window.hpp"

#include "acquisition/capture_replay.hpp"
#include "app/ctd_columns_dialog.hpp"
#include "app/dialogs.hpp"
#include "app/export_dialog.hpp"
#include "app/flowthrough_dialog.hpp"
#include "app/postprocess_panel.hpp"
#include "app/realtime_panel.hpp"
#include "app/up_down.hpp"
#include "backends/qt_serial.hpp"
#include "backends/qt_settings.hpp"
#include "common/error.hpp"
#include "common/local_time.hpp"
#include "common/text_numbers.hpp"
#include "plots/graph_list.hpp"
#include "plots/qt_plot_prompts.hpp"
#ifdef VANTREL_HAVE_NETCDF
#include "backends/netcdf_file.hpp"
#endif
#include "session/postprocess_session.hpp"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace vantrel {

namespace {

// Paths go to the core in the system's file name encoding.
std::string to_path(const QString& path)
{
    // QFile::encodeName turns the text into the local 8-bit file name encoding, which is the
    // reverse of from_path below.
    return QFile::encodeName(path).toStdString();
}

QString from_path(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string text_of(const QLineEdit* edit)
{
    // Gives the box's text as UTF-8, untrimmed and not re-encoded as a path.
    return edit->text().toStdString();
}

// The readers' status lines go to five labels of the acquisition panel.
class label_status_helper : public ACR_Helper {
public:
    // The labels are held as QPointers, so a label destroyed before this helper becomes null and
    // its status line is dropped instead of being written to freed memory.
    explicit label_status_helper(const TFr_RealTime& panel)
        : progress(panel.L_Progress), serial(panel.L_Serial), internal_temp(panel.L_InternalTemp),
          external_temp(panel.L_ExternalTemp), time_stamp(panel.L_TimeStamp)
    {
    }
    void show_progress(const std::string& text) override { put(progress, text); }
    void show_internal_temp(const std::string& text) override { put(internal_temp, text); }
    void show_external_temp(const std::string& text) override { put(external_temp, text); }
    void show_serial(const std::string& text) override { put(serial, text); }
    void show_time_stamp(const std::string& text) override { put(time_stamp, text); }

private:
    static void put(QLabel* label, const std::string& text)
    {
        if (label != nullptr)
            label->setText(QString::fromStdString(text));
    }
    QPointer<QLabel> progress, serial, internal_temp, external_temp, time_stamp;
};

// Flushes every C stream and then ends at once with `code`: no destructors, atexit handlers or Qt
// clean-up run after this.
void end_now(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

// Each service the caller left empty gets the real one here: Qt settings, Qt serial ports, the
// system clock, the immediate exit and, when no plot questions are given, the window's own Qt
// prompts.
TF_Main::TF_Main(window_prompts& prompts_, main_window_services services_, QWidget* parent)
    : QMainWindow(parent), prompts(prompts_), services(std::move(services_))
{
    if (!services.make_settings)
        services.make_settings = [] { return make_qt_settings(); };
    if (!services.make_port)
        services.make_port = qt_serial_factory();
    if (!services.now)
        services.now = [] { return std::time(nullptr); };
    if (!services.end_process)
        services.end_process = end_now;
    if (services.plot_questions == nullptr) {
        // own_plot_questions is non-null only in this case; apply_post_processing_settings relies
        // on that to pass the scattering choice to the prompts it owns.
        own_plot_questions = std::make_unique<qt_plot_prompts>(this);
        services.plot_questions = own_plot_questions.get();
    }

    setObjectName(QStringLiteral("F_Main"));
    setWindowTitle(program_title());
    resize(970, 656);
    SaveDialog1.overwrite_prompt = true;

    // The order matters. The menus and connect_panels use the actions, and connect_panels also
    // needs the panel pages that build_layout makes.
    build_actions();
    build_layout();
    build_menus();
    connect_panels();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // This 100 ms poll does not start here; set_poll_timer starts and stops it as the acquisition
    // asks.
    Timer1->setInterval(100);
    // Queued, so that the poll goes on while a question asked from a tick is
    // open: a timer never fires again inside its own timeout handler.
    connect(Timer1, &QTimer::timeout, this, &TF_Main::Timer1Timer, Qt::QueuedConnection);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    // The clock timer starts at once and runs before activation too, since Timer2Timer only needs
    // the panel and the clock service.
    connect(Timer2, &QTimer::timeout, this, [this] { run([this] { Timer2Timer(); }); });
    Timer2->start();

    // The other windows of the program, in the order they are made at start-up.
    F_LoadCTD = new TF_LoadCTD(prompts, this);
    // These dialogs exist before activation; F_LoadCTD gets its settings only in FormActivate.
    F_Export = new TF_Export(prompts, this);
    F_FlowThrough = new TF_FlowThrough(prompts, this);
    F_ContSaving = new TF_ContSaving(this);
    F_FacCalQuery = new TF_FacCalQuery(prompts, this);
    AboutBox1 = new TAboutBox1(this);
    F_TimeShift = new TF_TimeShift(this);
    Form1 = new TForm1(this);
}

TF_Main::~TF_Main() = default;

// ---------------------------------------------------------------- building

QAction* TF_Main::make_action(const char* name, const QString& caption, const QKeySequence& shortcut,
                              bool enabled)
{
    auto* a = new QAction(caption, this);
    // The object name lets the action be found by name, in the same way as the widgets.
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(shortcut);
    // With WindowShortcut the key works anywhere inside this main window, but not in the separate
    // dialogs.
    a->setShortcutContext(Qt::WindowShortcut);
    a->setEnabled(enabled);
    // Part of the window, so that its shortcut works without a menu entry.
    addAction(a);
    return a;
}

// A menu entry that runs an action, with a caption of its own, and follows
// the action's enabled state.
QAction* TF_Main::menu_item(QMenu* menu, const char* name, const QString& caption, QAction* action)
{
    QString text = caption;
    // Only the shortcut text is appended after a tab; the entry gets no shortcut of its own, so
    // the key is not bound twice.
    if (!action->shortcut().isEmpty())
        text += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText);
    QAction* item = menu->addAction(text);
    item->setObjectName(QString::fromLatin1(name));
    item->setEnabled(action->isEnabled());
    // The entry has no handler of its own: it copies the action's enabled state on every change
    // and forwards its trigger, so the handler connected to the action runs once.
    connect(action, &QAction::changed, item, [item, action] { item->setEnabled(action->isEnabled()); });
    connect(item, &QAction::triggered, action, [action] { action->trigger(); });
    return item;
}

void TF_Main::bind_button(QAbstractButton* button, QAction* action)
{
    // Like menu_item, but for a panel button: it starts with the action's state, follows it, and a
    // click triggers the action.
    button->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

void TF_Main::build_actions()
{
    // The initial states: Start, Open Binary, Plot Time, Plot Spectra, Plot Standard Deviation and
    // Save w/Corrections start enabled; Stop, the binary and device saves, Load CTD, Plot Depth
    // and the reference spectra wait for set_acquiring or a load to enable them.
    A_Start = make_action("A_Start", QStringLiteral("Start"), Qt::Key_F1, true);
    A_Stop = make_action("A_Stop", QStringLiteral("Stop"), Qt::Key_F2, false);
    A_LoadBinary = make_action("A_LoadBinary", QStringLiteral("Open Binary File"), {}, true);
    A_SaveBinary = make_action("A_SaveBinary", QStringLiteral("Save Binary"), {}, false);
    A_LoadCTD = make_action("A_LoadCTD", QStringLiteral("Load CTD Data"), {}, false);
    A_Time = make_action("A_Time", QStringLiteral("Plot Time"), {}, true);
    A_Spectra = make_action("A_Spectra", QStringLiteral("Plot Spectra"), {}, true);
    A_Depth = make_action("A_Depth", QStringLiteral("Plot Depth"), {}, false);
    A_ReferenceSpectra =
        make_action("A_ReferenceSpectra", QStringLiteral("Plot Reference Spectra"), {}, false);
    A_STD = make_action("A_STD", QStringLiteral("Plot Standard Deviation"), {}, true);
    A_SaveFromDevice =
        make_action("A_SaveFromDevice", QStringLiteral("Save Raw Data From Device"), {}, false);
    A_SaveWCorrections = make_action("A_SaveWCorrections", QStringLiteral("Save w/Corrections"), {}, true);

    // Each handler runs inside run(), so an exception from it becomes a message instead of leaving
    // the Qt slot.
    const auto on = [this](QAction* a, void (TF_Main::*handler)()) {
        connect(a, &QAction::triggered, this,
                [this, handler] { run([this, handler] { (this->*handler)(); }); });
    };
    on(A_Start, &TF_Main::B_StartClick);
    on(A_Stop, &TF_Main::B_StopClick);
    on(A_SaveBinary, &TF_Main::A_SaveBinaryClick);
    on(A_LoadCTD, &TF_Main::B_OpenCTDClick);
    on(A_Time, &TF_Main::A_GTimeClick);
    on(A_Spectra, &TF_Main::A_GSpectralClick);
    on(A_Depth, &TF_Main::A_GDepthClick);
    on(A_SaveFromDevice, &TF_Main::A_SaveFromDeviceExecute);
    on(A_SaveWCorrections, &TF_Main::A_SaveWCorrectionsExecute);
}

void TF_Main::build_menus()
{
    const auto on = [this](QAction* a, void (TF_Main::*handler)()) {
        connect(a, &QAction::triggered, this,
                [this, handler] { run([this, handler] { (this->*handler)(); }); });
    };
    const auto named_menu = [this](const char* name, const QString& title) {
        QMenu* m = menuBar()->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    M_File = named_menu("M_File", QStringLiteral("&File"));
    FileOpen1 = M_File->addAction(QStringLiteral("&Open ac File For Post Processing"));
    FileOpen1->setObjectName(QStringLiteral("FileOpen1"));
    // FileOpen1, M_OpenBinary, M_Export, M_Exit and the Options entries are plain menu actions
    // with their own handlers; they are not bound to one of the actions above.
    FileOpen1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    on(FileOpen1, &TF_Main::FileOpen1Execute);
    menu_item(M_File, "M_LoadCTD", A_LoadCTD->text(), A_LoadCTD);
    M_OpenBinary = M_File->addAction(QStringLiteral("Open &Binary File For Post Processing"));
    M_OpenBinary->setObjectName(QStringLiteral("M_OpenBinary"));
    on(M_OpenBinary, &TF_Main::M_OpenBinaryClick);
    M_Export = M_File->addAction(QStringLiteral("&Export..."));
    M_Export->setObjectName(QStringLiteral("M_Export"));
    on(M_Export, &TF_Main::M_ExportClick);
    M_File->addSeparator();
    menu_item(M_File, "M_Start", QStringLiteral("Start Acquisition"), A_Start);
    menu_item(M_File, "M_Stop", QStringLiteral("Stop Acquisition and Save"), A_Stop);
    M_File->addSeparator();
    menu_item(M_File, "M_SaveBinary", QStringLiteral("Save Raw Binary From Device"), A_SaveBinary);
    menu_item(M_File, "M_SaveFromDevice", QStringLiteral("Save Raw Data From Device"), A_SaveFromDevice);
    // A hidden entry still follows and forwards to its action; only the menu shows nothing.
    menu_item(M_File, "M_SaveWCorrections", QStringLiteral("Save With Corrected Data From Device"),
              A_SaveWCorrections)
        ->setVisible(false);
    M_File->addSeparator();
    M_Exit = M_File->addAction(QStringLiteral("Exit"));
    M_Exit->setObjectName(QStringLiteral("M_Exit"));
    M_Exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    on(M_Exit, &TF_Main::M_ExitClick);

    M_Options = named_menu("M_Options", QStringLiteral("Options"));
    M_WaterCorrections = M_Options->addAction(QStringLiteral("Show Water Corrections"));
    M_WaterCorrections->setObjectName(QStringLiteral("M_WaterCorrections"));
    M_WaterCorrections->setCheckable(true);
    on(M_WaterCorrections, &TF_Main::M_WaterCorrectionsClick);
    M_RotateFiles = M_Options->addAction(QStringLiteral("Rotate Files Hourly"));
    M_RotateFiles->setObjectName(QStringLiteral("M_RotateFiles"));
    M_RotateFiles->setCheckable(true);
    on(M_RotateFiles, &TF_Main::M_RotateFilesClick);
    M_AutoTemp = M_Options->addAction(QStringLiteral("Automatically update temperature"));
    M_AutoTemp->setObjectName(QStringLiteral("M_AutoTemp"));
    M_AutoTemp->setCheckable(true);
    // Hidden, but its checked state still feeds auto_temp in panel() and is restored from the
    // settings in FormActivate.
    M_AutoTemp->setVisible(false);
    on(M_AutoTemp, &TF_Main::M_AutoTempClick);
    M_Pellion = M_Options->addAction(QStringLiteral("Pellion Mode"));
    M_Pellion->setObjectName(QStringLiteral("M_Pellion"));
    M_Pellion->setCheckable(true);
    // Its handler does nothing, but when checked, closeEvent refuses to close the window.
    M_Pellion->setVisible(false);
    on(M_Pellion, &TF_Main::M_PellionClick);

    M_Graphs = named_menu("M_Graphs", QStringLiteral("Graphs"));
    menu_item(M_Graphs, "M_PlotTime", A_Time->text(), A_Time);
    menu_item(M_Graphs, "M_PlotDepth", A_Depth->text(), A_Depth);
    menu_item(M_Graphs, "M_PlotSpectrum", QStringLiteral("Plot Spectrum"), A_Spectra);
    M_Graphs->addSeparator();
    menu_item(M_Graphs, "M_ReferenceSpectra", QStringLiteral("Plot Reference Spectra (eqa only)"),
              A_ReferenceSpectra)
        ->setVisible(false);
    menu_item(M_Graphs, "M_STD", A_STD->text(), A_STD)->setVisible(false);

    M_About = named_menu("M_About", QStringLiteral("About"));
    AboutVantrel1 = M_About->addAction(QStringLiteral("About Vantrel"));
    AboutVantrel1->setObjectName(QStringLiteral("AboutVantrel1"));
    on(AboutVantrel1, &TF_Main::AboutVantrel1Click);
}

void TF_Main::build_layout()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Panel_Main"));
    setCentralWidget(central);

    // Left: the two pages and the three plot buttons.
    auto* left = new QFrame(central);
    left->setObjectName(QStringLiteral("Panel_Left"));
    // The left frame never gets narrower than 330, which is the same width Splitter1 gives it at
    // start.
    left->setMinimumWidth(330);
    PageControl1 = new QTabWidget(left);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    Fr_RealTime = new TFr_RealTime(PageControl1);
    Fr_PostProcess = new TFr_PostProcess(PageControl1);
    PageControl1->addTab(Fr_RealTime, QStringLiteral("Data Acquisition"));
    PageControl1->addTab(Fr_PostProcess, QStringLiteral("Post Processing"));
    B_PlotTime = new QPushButton(QStringLiteral("Plot Time"), left);
    B_PlotTime->setObjectName(QStringLiteral("B_PlotTime"));
    B_PlotDepth = new QPushButton(QStringLiteral("Plot Depth"), left);
    B_PlotDepth->setObjectName(QStringLiteral("B_PlotDepth"));
    B_PlotSpectrum = new QPushButton(QStringLiteral("Plot Spectrum"), left);
    B_PlotSpectrum->setObjectName(QStringLiteral("B_PlotSpectrum"));
    auto* plot_buttons = new QHBoxLayout;
    plot_buttons->addWidget(B_PlotTime);
    plot_buttons->addWidget(B_PlotDepth);
    plot_buttons->addWidget(B_PlotSpectrum);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(4, 4, 4, 4);
    left_layout->addWidget(PageControl1, 1);
    left_layout->addLayout(plot_buttons);

    // Right: the two built-in plots, one above the other.
    Splitter2 = new QSplitter(Qt::Vertical, central);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Panel_Graph1 = new QFrame(Splitter2);
    Panel_Graph1->setObjectName(QStringLiteral("Panel_Graph1"));
    Panel_Graph2 = new QFrame(Splitter2);
    Panel_Graph2->setObjectName(QStringLiteral("Panel_Graph2"));
    for (QFrame* p : {Panel_Graph1, Panel_Graph2}) {
        auto* l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
    }
    Splitter2->addWidget(Panel_Graph1);
    Splitter2->addWidget(Panel_Graph2);
    // The plot area's height is split as 346 above and 656 - 346 = 310 below, to match the window
    // height of 656 set in the constructor.
    Splitter2->setSizes({346, 656 - 346});

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(left);
    Splitter1->addWidget(Splitter2);
    // On resize, only the plot side takes the extra width; the left side keeps its 330, out of the
    // window width of 970.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({330, 970 - 330});
    Splitter1->setChildrenCollapsible(false);

    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // A 2-pixel status bar with no size grip keeps a thin edge and shows no text.
    StatusBar1->setFixedHeight(2);
    StatusBar1->setSizeGripEnabled(false);
    setStatusBar(StatusBar1);
}

void TF_Main::connect_panels()
{
    // Gives a slot that runs the handler inside run(), like `on` in build_actions.
    const auto cmd = [this](void (TF_Main::*handler)()) {
        return [this, handler] { run([this, handler] { (this->*handler)(); }); };
    };
    TFr_RealTime* rt = Fr_RealTime;
    TFr_PostProcess* pp = Fr_PostProcess;

    bind_button(rt->B_Start, A_Start);
    bind_button(rt->B_Stop, A_Stop);
    bind_button(rt->B_SaveWCorrections, A_SaveWCorrections);
    bind_button(pp->B_LoadCTD, A_LoadCTD);
    bind_button(B_PlotDepth, A_Depth);
    // These two buttons are connected directly, not bound, so they stay enabled whatever the state
    // of A_Time or A_Spectra.
    connect(B_PlotTime, &QPushButton::clicked, this, cmd(&TF_Main::A_GTimeClick));
    connect(B_PlotSpectrum, &QPushButton::clicked, this, cmd(&TF_Main::A_GSpectralClick));
    connect(PageControl1, &QTabWidget::currentChanged, this,
            [this](int index) { run([this, index] { PageControl1Change(index); }); });

    // Acquisition panel.
    connect(rt->B_Device, &QPushButton::clicked, this, cmd(&TF_Main::B_DeviceClick));
    connect(rt->UD_Port, &up_down::clicked, this, cmd(&TF_Main::UD_PortClick));
    // Both picking an item and finishing an edit report the port name; PD_PortNameChange ignores a
    // name it already has, so the two signals together save it only once.
    connect(rt->PD_PortName, &QComboBox::activated, this, cmd(&TF_Main::PD_PortNameChange));
    connect(rt->PD_PortName->lineEdit(), &QLineEdit::editingFinished, this, cmd(&TF_Main::PD_PortNameChange));
    for (QCheckBox* box : {rt->CB_Temp, rt->CB_Saln, rt->CB_ScatCorr})
        connect(box, &QCheckBox::toggled, this, cmd(&TF_Main::ApplyPanelSettings));
    connect(rt->PD_ScatType, &QComboBox::activated, this, cmd(&TF_Main::ApplyPanelSettings));
    for (QLineEdit* edit : {rt->E_Temp, rt->E_Saln})
        connect(edit, &QLineEdit::textChanged, this, cmd(&TF_Main::ApplyPanelSettings));

    // Post-processing panel.
    connect(pp->B_OpenIXO, &QPushButton::clicked, this, cmd(&TF_Main::B_OpenIXOClick));
    connect(pp->B_LoadWater, &QPushButton::clicked, this, cmd(&TF_Main::B_LoadWaterClick));
    connect(pp->B_Save, &QPushButton::clicked, this, cmd(&TF_Main::B_SavePostClick));
    connect(pp->B_FlowThrough, &QPushButton::clicked, this, cmd(&TF_Main::B_FlowThroughClick));
    for (QCheckBox* box : {pp->CB_Temp, pp->CB_Saln, pp->CB_ScatCorr, pp->CB_Water})
        connect(box, &QCheckBox::toggled, this, cmd(&TF_Main::ApplyPanelSettings));
    connect(pp->PD_ScatType, &QComboBox::activated, this, cmd(&TF_Main::ApplyPanelSettings));
    connect(pp->PD_Temp, &QComboBox::activated, this, cmd(&TF_Main::PD_TempClick));
    connect(pp->PD_Saln, &QComboBox::activated, this, cmd(&TF_Main::PD_SalnClick));
    for (QLineEdit* edit : {pp->E_Temp, pp->E_Saln})
        connect(edit, &QLineEdit::textChanged, this, cmd(&TF_Main::ApplyPanelSettings));

    // The reference wavelength steps and Enter work the same on both pages,
    // each on the box of the page shown.
    for (up_down* arrows : {rt->UpDown1, pp->UpDown1})
        connect(arrows, &up_down::clicked, this, [this](bool up) {
            run([this, up] {
                // Before activation there is no acquisition control, so the arrows and Enter do
                // nothing.
                if (Acquisition)
                    Acquisition->step_reference(up);
            });
        });
    for (QLineEdit* edit : {rt->E_ScatWL, pp->E_ScatWL})
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            run([this] {
                if (Acquisition)
                    Acquisition->enter_reference();
            });
        });
}

// ---------------------------------------------------------------- errors

void TF_Main::run(const std::function<void()>& command)
{
    // The first matching clause decides the message; anything that is not a std::exception gets a
    // fixed text.
    try {
        command();
    } catch (const std::exception& e) {
        report_general_error(QString::fromUtf8(e.what()));
    } catch (...) {
        report_general_error(QStringLiteral("Unable to catch exception"));
    }
}

void TF_Main::report(const QString& text, const QString& caption)
{
    // An empty caption falls back to the program title.
    prompts.message(this, text, caption.isEmpty() ? program_title() : caption, false);
}

void TF_Main::report_general_error(const QString& text)
{
    report(text, program_title());
}

IXO_Data& TF_Main::data_set()
{
    // Dereferences the acquisition control without a check, so it is valid only after
    // FormActivate.
    return *Acquisition->DataSet;
}

std::time_t TF_Main::now() const
{
    return services.now();
}

// ---------------------------------------------------------------- activation and closing

void TF_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormActivate();
}

void TF_Main::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The set-up also runs on the first activation, in case activation comes before the show
    // event.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TF_Main::FormActivate()
{
    // The flag makes the set-up run only once, however many show and activation events arrive.
    if (activated)
        return;
    activated = true;

    // Settings comes first because the acquisition control holds a reference to it, and the
    // session shares the acquisition's data set.
    Settings = std::make_unique<reg>(services.make_settings());
    Acquisition =
        std::make_unique<acquisition_control>(*this, *this, *Settings, services.make_port, services.now);
    PostProcessing = std::make_unique<postprocess_session>(Acquisition->DataSet);
#ifdef VANTREL_HAVE_NETCDF
    PostProcessing->write_netcdf = write_netcdf_file;
#endif
    Acquisition->DataLoaded = false;
    F_LoadCTD->set_settings(Settings.get());

    // These panel defaults are set before the settings are read; the values read below do not
    // change these three pull-downs.
    Fr_RealTime->PD_ScatType->setCurrentIndex(1);
    Fr_PostProcess->PD_Temp->setCurrentIndex(0);
    Fr_PostProcess->PD_Saln->setCurrentIndex(0);

    Settings->load();

    // Any stored tab index other than 1 opens the acquisition page. show_page stops this change
    // from being saved back as a new choice.
    show_page(Settings->tab_index == 1 ? 1 : 0);
    Fr_RealTime->UD_Port->set_position(Settings->commport);
    Fr_RealTime->E_Device->setText(from_path(Settings->devfile));
    Fr_RealTime->PD_PortName->setEditText(from_path(Settings->commport_name));
    M_AutoTemp->setChecked(Settings->autotemp != 0);
    M_RotateFiles->setChecked(Settings->rotate_files != 0);
    // This needs both the loaded settings and the acquisition control, which is why it runs here
    // and not in M_RotateFilesClick alone.
    use_rotation_setting();

    // A spectral plot above, a time plot below, the hidden "Selected Data"
    // window, every frame out of live mode.
    Graphs = std::make_unique<graph_list>(services.plot_questions, this);
    Graphs->create_builtin_graphs(Panel_Graph1, Panel_Graph2);
}

void TF_Main::closeEvent(QCloseEvent* event)
{
    // While Pellion Mode is checked, the window refuses every close. Otherwise a running
    // acquisition must be stopped with the user's consent, and a refusal keeps the window open.
    if (M_Pellion->isChecked() || !stop_before_quitting()) {
        event->ignore();
        return;
    }
    event->accept();
    // closed is emitted only for a close that was accepted.
    Q_EMIT closed();
}

bool TF_Main::stop_before_quitting()
{
    if (!Acquisition || !Acquisition->acquiring())
        return true;
    if (!prompts.message(
            this,
            QStringLiteral("An acquisition is running. Stop it, keep every record received so far "
                           "and quit?"),
            QStringLiteral("Quit during an acquisition"), true))
        return false;
    // Stop closes the continuous file with every record, as F2 does.
    run([this] { Acquisition->stop(); });
    return true;
}

void TF_Main::M_ExitClick()
{
    // Exit does not go through closeEvent. The Pellion check is skipped, and the process ends
    // through end_process right after program_ending, which with end_now runs no destructors.
    if (!stop_before_quitting())
        return;
    Q_EMIT program_ending();
    services.end_process(0);
}

void TF_Main::M_PellionClick() {}

void TF_Main::M_RotateFilesClick()
{
    // The setting is stored as 1 or 0 and saved at once; the new period applies to the acquisition
    // at once as well.
    Settings->rotate_files = M_RotateFiles->isChecked() ? 1 : 0;
    use_rotation_setting();
    Settings->save();
}

void TF_Main::use_rotation_setting()
{
    // Hourly files, and in memory only the last hours the plots show: a
    // recording of weeks then takes what a day does.
    const bool on = Settings->rotate_files != 0;
    // Off means no rotation and no limit on what is kept in memory.
    Acquisition->rotate_seconds = on ? 3600.0 : 0.0;
    Acquisition->keep_seconds =
        on ? std::optional<double>(3600.0 * std::max(1, Settings->keep_hours)) : std::nullopt;
}

void TF_Main::M_AutoTempClick()
{
    Settings->autotemp = M_AutoTemp->isChecked() ? 1 : 0;
    Settings->save();
}

void TF_Main::AboutVantrel1Click()
{
    prompts.run_modal(*AboutBox1);
}

void TF_Main::show_page(int index)
{
    // While this flag is set, PageControl1Change applies the panel settings but does not save the
    // tab as a user choice.
    page_changed_by_program = true;
    PageControl1->setCurrentIndex(index);
    page_changed_by_program = false;
}

void TF_Main::PageControl1Change(int index)
{
    // The plots show the corrections of the page shown, not those of the
    // page left: its boxes decide again.
    ApplyPanelSettings();
    // A change made before the settings exist, or made by show_page, is not saved.
    if (page_changed_by_program || !Settings)
        return;
    Settings->tab_index = index;
    Settings->save();
}

// ---------------------------------------------------------------- post-processing

void TF_Main::FileOpen1Execute()
{
    // Shows the post-processing page first; show_page keeps this from being saved as the tab
    // choice.
    show_page(1);
    B_OpenIXOClick();
}

void TF_Main::B_OpenIXOClick()
{
    OpenDialog1.title = QStringLiteral("Open ac file");
    const std::optional<QString> chosen = prompts.open_file(this, OpenDialog1);
    if (!chosen)
        return;
    load_data_file(*chosen);
}

void TF_Main::load_data_file(const QString& path)
{
    acquisition_control& acq = *Acquisition;
    correction_choices shown;
    // On any failure the data set is marked as not loaded, the plots are pointed at it again, and
    // the error is shown with a caption for its kind.
    const auto failed = [&](const QString& text, const QString& caption) {
        acq.DataLoaded = false;
        frames_set_data_set(&data_set());
        report(text, caption);
    };
    try {
        shown = PostProcessing->load_data_file(to_path(path), Fr_PostProcess->choices());
    } catch (const error& e) {
        failed(QString::fromUtf8(e.what()), QStringLiteral("Error Opening File"));
        return;
    } catch (const std::exception& e) {
        failed(QString::fromUtf8(e.what()), QStringLiteral("Exception"));
        return;
    } catch (...) {
        failed(QStringLiteral("Unable to catch exception"), QStringLiteral("Unknown error occured"));
        return;
    }

    acq.DataLoaded = true;
    TFr_PostProcess* pp = Fr_PostProcess;
    pp->E_IXOFile->setText(path);
    pp->L_StartTime->setText(QString::fromStdString(PostProcessing->start_time_text()));
    frames_set_data_set(&data_set());
    frames_set_live_mode(false);

    // A loaded file has no device, CTD or reference spectra of its own. So the device saves and
    // the depth plot are disabled, the old CTD and water fields are cleared, and the water
    // checkbox stays hidden until a blank is loaded.
    A_SaveFromDevice->setEnabled(false);
    A_Depth->setEnabled(false);
    setWindowTitle(path);
    A_SaveBinary->setEnabled(false);
    pp->E_CTDFile->clear();
    pp->show(shown);
    A_LoadCTD->setEnabled(true);
    A_ReferenceSpectra->setEnabled(false);
    pp->B_LoadWater->setEnabled(true);
    pp->CB_Water->hide();
    pp->E_Water->clear();
    pp->L_WaterTemp->clear();

    ApplyPanelSettings();
    tell_load_notes(path);
}

// All of the data set's notes go into a single message headed by the path, and no message appears
// when there are none.
void TF_Main::tell_load_notes(const QString& path)
{
    QStringList notes;
    for (const std::string& note : data_set().load_notes)
        notes.append(QString::fromStdString(note));
    if (!notes.isEmpty())
        report(path + QStringLiteral(":\n") + notes.join(QLatin1Char('\n')), QStringLiteral("Load ac Data"));
}

void TF_Main::B_OpenCTDClick()
{
    OpenDialog1.title = QStringLiteral("Open CTD file");
    const std::optional<QString> chosen = prompts.open_file(this, OpenDialog1);
    if (!chosen)
        return;

    F_LoadCTD->file_name = *chosen;
    // A failure while preparing the column dialog is reported, and the CTD file is then neither
    // read nor merged.
    try {
        F_LoadCTD->FormShow();
    } catch (const error& e) {
        report(QString::fromUtf8(e.what()), QStringLiteral("Error opening file"));
        return;
    } catch (...) {
        report(QStringLiteral("Internal Error.  0x0015."), QStringLiteral("Error opening window."));
        return;
    }
    if (prompts.run_modal(*F_LoadCTD) != QDialog::Accepted)
        return;

    try {
        PostProcessing->read_ctd(to_path(*chosen), {Settings->ctd_time, Settings->ctd_pres,
                                                    Settings->ctd_temp, Settings->ctd_saln});
    } catch (const error& e) {
        // After a read error the method goes on: the path is still shown and the merge below is
        // still attempted.
        report(QString::fromUtf8(e.what()), QString());
    }

    TFr_PostProcess* pp = Fr_PostProcess;
    pp->E_CTDFile->setText(*chosen);
    // With no CTD row there is nothing to merge; the error says so and the
    // sources stay as they were.
    const correction_choices shown = PostProcessing->merge_ctd(pp->choices(), F_LoadCTD->timing());

    const QStringList sources = {QStringLiteral("Constant"), QStringLiteral("CTD File")};
    for (QComboBox* list : {pp->PD_Temp, pp->PD_Saln}) {
        // Signals are blocked while each list is rebuilt, so clearing it and refilling it tell no
        // listener about the passing index changes.
        const QSignalBlocker quiet(list);
        list->clear();
        list->addItems(sources);
    }
    pp->show(shown);
    // Depth is enabled even when nothing merged; A_GDepthClick still checks ctd_merged before it
    // opens a plot.
    A_Depth->setEnabled(true);

    ApplyPanelSettings();
    if (const std::string note = PostProcessing->ctd_coverage_note(); !note.empty())
        report(QString::fromStdString(note), QStringLiteral("Load CTD Data"));
}

void TF_Main::PD_TempClick()
{
    // Once a CTD file is loaded, index 1 is "CTD File", and then the constant box is hidden.
    Fr_PostProcess->E_Temp->setVisible(Fr_PostProcess->PD_Temp->currentIndex() != 1);
    ApplyPanelSettings();
}

void TF_Main::PD_SalnClick()
{
    Fr_PostProcess->E_Saln->setVisible(Fr_PostProcess->PD_Saln->currentIndex() != 1);
    ApplyPanelSettings();
}

// The filter is set for this one dialog, and `filter_after` is left in place for the next open;
// the title is not restored.
std::optional<QString> TF_Main::ask_open(const QString& title, const QString& filter,
                                         const QString& filter_after)
{
    OpenDialog1.title = title;
    OpenDialog1.filter = filter;
    std::optional<QString> chosen = prompts.open_file(this, OpenDialog1);
    OpenDialog1.filter = filter_after;
    return chosen;
}

void TF_Main::B_LoadWaterClick()
{
    const std::optional<QString> chosen = ask_open(
        QStringLiteral("Open Water Blank"), QStringLiteral("Water Calibration Files|*.wcf|All Files|*.*"),
        QStringLiteral("All Files|*.*"));
    if (!chosen)
        return;

    TFr_PostProcess* pp = Fr_PostProcess;
    correction_choices shown;
    try {
        shown = PostProcessing->load_water(to_path(*chosen), pp->choices());
    } catch (const error& e) {
        report(QString::fromUtf8(e.what()), QStringLiteral("Error loading file"));
        return;
    }

    // The blank's temperature label is shown only after a successful load; a failed load keeps the
    // panel as it was.
    pp->L_WaterTemp->setText(QString::fromStdString(PostProcessing->water_temperature_text()));
    pp->L_WaterTemp->show();
    pp->E_Water->setText(*chosen);
    pp->CB_Water->show();
    // Checking the box counts as a click on it; a blank that replaces one
    // already applied is drawn with as well.
    pp->show(shown);
    ApplyPanelSettings();
    tell_load_notes(*chosen);
}

void TF_Main::M_WaterCorrectionsClick()
{
    Fr_PostProcess->Panel_Water->setVisible(M_WaterCorrections->isChecked());
}

void TF_Main::B_SavePostClick()
{
    // The suggested name comes from the session and the current time of the clock service.
    SaveDialog1.file_name = from_path(PostProcessing->default_processed_name(now()));
    const std::optional<QString> chosen = prompts.save_file(this, SaveDialog1);
    if (!chosen)
        return;
    PostProcessing->save_processed(to_path(*chosen));
}

void TF_Main::M_ExportClick()
{
    // Nothing can be exported before records are loaded, so the export dialog is not opened.
    if (data_set().records.empty()) {
        report(QStringLiteral("No data to export: load a data file first."), QStringLiteral("Export"));
        return;
    }
    if (prompts.run_modal(*F_Export) != QDialog::Accepted)
        return;
    const export_options options = F_Export->options();
    const std::string& data_file = data_set().data_file;
    // The other saves keep the title and filter they found.
    const shared_file_dialog before = SaveDialog1;
    SaveDialog1.title = QStringLiteral("Export");
    SaveDialog1.filter = F_Export->file_filter();
    // Other formats take the data file's name without its last four bytes, plus the export
    // extension. For example, "cast01.dat" (10 bytes) gives "cast01" plus the extension; a name
    // shorter than 4 bytes gives the extension alone.
    SaveDialog1.file_name =
        options.format == export_format::processed
            ? from_path(PostProcessing->default_processed_name(now()))
            : from_path(data_file.substr(0, data_file.size() >= 4 ? data_file.size() - 4 : 0)) +
                  F_Export->extension();
    const std::optional<QString> chosen = prompts.save_file(this, SaveDialog1);
    SaveDialog1.title = before.title;
    SaveDialog1.filter = before.filter;
    if (!chosen)
        return;
    PostProcessing->export_product(to_path(*chosen), options);
}

void TF_Main::B_FlowThroughClick()
{
    // The dialog checks its own choices before it closes with OK, so the request here comes from
    // an accepted dialog.
    if (prompts.run_modal(*F_FlowThrough) != QDialog::Accepted)
        return;
    const flowthrough::request& asked = F_FlowThrough->request();
    flowthrough::result made;
    try {
        made = PostProcessing->flowthrough(asked);
    } catch (const error& e) {
        report(QString::fromUtf8(e.what()), QStringLiteral("Flow-Through"));
        return;
    }
    // The binned ap (as a) and cp (as c), drawn as they are.
    Acquisition->DataLoaded = true;
    TFr_PostProcess* pp = Fr_PostProcess;
    const QString output = from_path(asked.output);
    pp->E_IXOFile->setText(output);
    pp->L_StartTime->setText(QString::fromStdString(PostProcessing->start_time_text()));
    frames_set_data_set(&data_set());
    frames_set_live_mode(false);
    setWindowTitle(output);
    // The binned product has no CTD or water blank to merge, so Depth, Load CTD and Load Water are
    // disabled.
    A_Depth->setEnabled(false);
    A_LoadCTD->setEnabled(false);
    pp->B_LoadWater->setEnabled(false);
    frames_redraw();
    QStringList lines;
    for (const std::string& line : flowthrough::report_lines(made))
        lines.append(QString::fromStdString(line));
    report(output + QStringLiteral(":\n") + lines.join(QLatin1Char('\n')), QStringLiteral("Flow-Through"));
}

void TF_Main::ApplyPanelSettings()
{
    if (Acquisition)
        Acquisition->apply_panel_settings();
}

// Applies the post-processing page's choices to the session, shows the choices it returns on the
// page, then redraws every plot.
void TF_Main::apply_post_processing_settings()
{
    // Nothing at all, not even a redraw, while there is nothing to correct.
    if (data_set().records.empty())
        return;
    TFr_PostProcess* pp = Fr_PostProcess;
    pp->show(PostProcessing->apply(pp->choices()));
    // The Make Water Cal dialog keeps the panel's scattering choice.
    if (own_plot_questions)
        own_plot_questions->set_scattering(pp->PD_ScatType->currentIndex(), text_of(pp->E_ScatWL));
    frames_redraw();
}

// ---------------------------------------------------------------- graphs

void TF_Main::A_GTimeClick()
{
    Graphs->open_window(graph_kind::time);
}

void TF_Main::A_GSpectralClick()
{
    Graphs->open_window(graph_kind::spectral);
}

void TF_Main::A_GDepthClick()
{
    // Without merged CTD data, the request does nothing at all.
    if (data_set().ctd_merged)
        Graphs->open_window(graph_kind::depth);
}

// Each frames_* helper does nothing until FormActivate has made the graph list.
void TF_Main::frames_set_data_set(IXO_Data* ds)
{
    if (Graphs)
        Graphs->set_data_set(ds);
}

void TF_Main::frames_set_live_mode(bool live)
{
    if (Graphs)
        Graphs->set_live_mode(live);
}

void TF_Main::frames_data_arrived()
{
    if (Graphs)
        Graphs->data_arrived();
}

void TF_Main::frames_redraw()
{
    if (Graphs)
        Graphs->redraw_all();
}

// ---------------------------------------------------------------- acquisition

void TF_Main::B_StartClick()
{
    Acquisition->start();
}

void TF_Main::B_StopClick()
{
    Acquisition->stop();
}

void TF_Main::Timer1Timer()
{
    // A tick queued before a stop finds the timer off.
    if (!Acquisition || !Timer1->isActive())
        return;
    // Only std::exception is caught here, because this slot is not wrapped in run().
    try {
        Acquisition->tick();
    } catch (const std::exception& e) {
        // The poll goes on while the report is open; one report at a time.
        if (reporting_tick_error)
            return;
        reporting_tick_error = true;
        report_general_error(QString::fromUtf8(e.what()));
        reporting_tick_error = false;
    }
}

void TF_Main::Timer2Timer()
{
    // The clock label gets the time text of the clock service followed by a newline.
    Fr_RealTime->L_Clock->setText(QString::fromStdString(creation_time_text(now()) + "\n"));
}

void TF_Main::A_SaveFromDeviceExecute()
{
    Acquisition->save_from_device();
}

void TF_Main::A_SaveWCorrectionsExecute()
{
    Acquisition->save_with_corrections();
}

void TF_Main::B_DeviceClick()
{
    const std::optional<QString> chosen = ask_open(QStringLiteral("Choose Device File"),
                                                   QStringLiteral("Device Files (*.dev)|*.DEV|All Files|*.*"),
                                                   QStringLiteral("All Files (*.*)|*.*"));
    if (!chosen)
        return;
    Fr_RealTime->E_Device->setText(*chosen);
    Settings->devfile = to_path(*chosen);
    Settings->save();
}

void TF_Main::UD_PortClick()
{
    // Along with the port number, this also stores the device box's text as the device file, as
    // UTF-8 text.
    Settings->commport = static_cast<std::int16_t>(Fr_RealTime->UD_Port->position());
    Settings->devfile = text_of(Fr_RealTime->E_Device);
    Settings->save();
}

void TF_Main::PD_PortNameChange()
{
    // The name is trimmed and encoded as a path before it is compared, so changes of whitespace
    // alone do not save anything.
    const std::string name = to_path(Fr_RealTime->PD_PortName->currentText().trimmed());
    // editingFinished can arrive before activation, when there are no settings yet.
    if (!Settings || name == Settings->commport_name)
        return;
    Settings->commport_name = name;
    Settings->save();
}

void TF_Main::A_SaveBinaryClick()
{
    // Nothing has been decoded, so there is nothing to save and no dialog opens.
    if (Acquisition->Reader->decoded_count == 0)
        return;
    const std::string& name = data_set().data_file;
    // The last three bytes are replaced by "bin": "run.dat" gives "run.bin". A name shorter than 3
    // bytes keeps all of its bytes, with "bin" appended.
    const std::string preset = (name.size() < 3 ? name : name.substr(0, name.size() - 3)) + "bin";
    SaveDialog1.file_name = from_path(preset);
    const std::optional<QString> chosen = prompts.save_file(this, SaveDialog1);
    if (!chosen)
        return;
    Acquisition->Reader->save_raw(to_path(*chosen));
}

void TF_Main::M_OpenBinaryClick()
{
    const std::optional<QString> chosen =
        ask_open(QStringLiteral("Open Raw Binary Data"), QStringLiteral("Binary Files|*.bin|All Files|*.*"),
                 QStringLiteral("All Files|*.*"));
    if (!chosen)
        return;

    acquisition_control& acq = *Acquisition;
    // The reference spectra action is enabled only when the data set's model is eqa.
    const auto show_model = [this] { A_ReferenceSpectra->setEnabled(data_set().model == meter_model::eqa); };
    try {
        replay_capture(data_set(), acq.Reader, to_path(*chosen), text_of(Fr_RealTime->E_Device), acq.trace);
    } catch (const invalid_device_file& e) {
        report(QString::fromUtf8(e.what()), QStringLiteral("Unable to parse device file"));
        return;
    } catch (const capture_unreadable& e) {
        // An unreadable capture still updates the reference spectra state and shows the
        // acquisition page before the message.
        show_model();
        show_page(0);
        report(QString::fromUtf8(e.what()), QStringLiteral("Unable to collect data from file"));
        return;
    } catch (...) {
        show_model(); // the device file's own failure
        // Any other failure updates the model state and then goes on to run(), which reports it.
        throw;
    }
    show_model();
    show_page(0);
    // The replay let go of the capture's bytes as it decoded them, and they
    // are in their file already: there is nothing received to save.
    A_SaveBinary->setEnabled(false);
    acq.DataLoaded = true;
    frames_set_data_set(&data_set());
    frames_set_live_mode(false);
}

// ---------------------------------------------------------------- acquisition_questions and
// acquisition_observer

acquisition_panel TF_Main::panel()
{
    const TFr_RealTime* rt = Fr_RealTime;
    acquisition_panel p;
    // page_shown is true while the acquisition page is the current tab. The scattering wavelength
    // is read from the box of whichever page is shown.
    p.page_shown = PageControl1->currentIndex() == 0;
    p.device_path = text_of(rt->E_Device);
    p.port_number = rt->UD_Port->position();
    p.port_name = to_path(rt->PD_PortName->currentText().trimmed());
    p.temp = rt->CB_Temp->isChecked();
    p.saln = rt->CB_Saln->isChecked();
    p.scat = rt->CB_ScatCorr->isChecked();
    p.temp_text = text_of(rt->E_Temp);
    p.saln_text = text_of(rt->E_Saln);
    p.scat_wl_text = text_of(p.page_shown ? rt->E_ScatWL : Fr_PostProcess->E_ScatWL);
    // Index 0 is taken as proportional, and any other index as baseline; FormActivate sets index 1
    // at start, so baseline is the initial choice.
    p.scat_method =
        rt->PD_ScatType->currentIndex() == 0 ? scattering_method::proportional : scattering_method::baseline;
    p.auto_temp = M_AutoTemp->isChecked();
    return p;
}

// The kind of event is not used: every question becomes a plain message, with OK and Cancel when
// `ok_cancel` is set.
bool TF_Main::ask(acquisition_event /*about*/, const std::string& text, const std::string& caption,
                  bool ok_cancel)
{
    return prompts.message(this, QString::fromStdString(text),
                           caption.empty() ? program_title() : QString::fromStdString(caption), ok_cancel);
}

// Gives nullopt when the user cancels, or else the chosen path in the file name encoding.
std::optional<std::string> TF_Main::choose_save_file(const std::string& preset_name)
{
    SaveDialog1.file_name = from_path(preset_name);
    const std::optional<QString> chosen = prompts.save_file(this, SaveDialog1);
    if (!chosen)
        return std::nullopt;
    return to_path(*chosen);
}

// `value` is written only when the answer is accepted. Any result other than the dialog's accepted
// or cancelled codes counts as closed.
fac_cal_answer TF_Main::ask_factory_cal_temp(double& value)
{
    const int result = prompts.run_modal(*F_FacCalQuery);
    if (result == TF_FacCalQuery::accepted_result) {
        value = F_FacCalQuery->temperature;
        return fac_cal_answer::accepted;
    }
    if (result == TF_FacCalQuery::cancelled_result)
        return fac_cal_answer::cancelled;
    return fac_cal_answer::closed;
}

bool TF_Main::ask_continue_saving()
{
    return prompts.run_modal(*F_ContSaving) == QDialog::Accepted;
}

void TF_Main::set_text(acquisition_text which, const std::string& text)
{
    const QString t = QString::fromStdString(text);
    switch (which) {
    case acquisition_text::L_FacCalTemp:
        Fr_RealTime->L_FacCalTemp->setText(t);
        break;
    case acquisition_text::L_Progress:
        Fr_RealTime->L_Progress->setText(t);
        break;
    case acquisition_text::L_SizeOfFile:
        Fr_RealTime->L_SizeOfFile->setText(t);
        break;
    case acquisition_text::E_IXOFile:
        // This text is a path, so it is decoded from the file name encoding rather than read as
        // UTF-8.
        Fr_PostProcess->E_IXOFile->setText(from_path(text));
        break;
    case acquisition_text::E_Temp:
        Fr_RealTime->E_Temp->setText(t);
        break;
    case acquisition_text::E_ScatWL:
        (PageControl1->currentIndex() == 0 ? Fr_RealTime->E_ScatWL : Fr_PostProcess->E_ScatWL)->setText(t);
        break;
    }
}

void TF_Main::set_caption(const std::string& caption)
{
    setWindowTitle(from_path(caption));
}

void TF_Main::set_acquiring(bool acquiring)
{
    const bool idle = !acquiring;
    // While acquiring, the device and port controls, the post-processing tab, the file opens, Load
    // CTD, the save with corrections and the rotation option are all disabled.
    A_Start->setEnabled(idle);
    A_Stop->setEnabled(acquiring);
    TFr_RealTime* rt = Fr_RealTime;
    for (QWidget* w :
         std::initializer_list<QWidget*>{rt->B_Device, rt->UD_Port, rt->E_CommPort, rt->PD_PortName})
        w->setEnabled(idle);
    PageControl1->setTabEnabled(1, idle);
    Fr_PostProcess->B_OpenIXO->setEnabled(idle);
    Fr_PostProcess->B_Save->setEnabled(idle);
    FileOpen1->setEnabled(idle);
    M_OpenBinary->setEnabled(idle);
    A_LoadCTD->setEnabled(idle);
    if (idle)
        Fr_PostProcess->B_LoadWater->setEnabled(true);
    A_SaveWCorrections->setEnabled(idle);
    // The files of a recording are chosen at its start.
    M_RotateFiles->setEnabled(idle);
    // The binary and device saves are enabled when an acquisition starts; when it stops, this
    // method leaves them as they were.
    if (acquiring) {
        A_SaveBinary->setEnabled(true);
        A_SaveFromDevice->setEnabled(true);
    }
}

void TF_Main::set_reference_spectra_enabled(bool enabled)
{
    A_ReferenceSpectra->setEnabled(enabled);
}

void TF_Main::set_poll_timer(bool running)
{
    if (running)
        Timer1->start();
    else
        Timer1->stop();
}

std::unique_ptr<ACR_Helper> TF_Main::make_status_helper()
{
    // Each helper points at the acquisition page's labels and writes the readers' status lines
    // there.
    return std::make_unique<label_status_helper>(*Fr_RealTime);
}

} // namespace vantrel
