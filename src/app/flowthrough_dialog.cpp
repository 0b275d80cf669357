/*
 * Builds the Flow-Through dialog, which gathers a `flowthrough::request`. The request holds the
 * data files, how filtered-water periods are found (a fixed schedule or a switch log), the
 * settling and binning, the corrections and the output files. show_choices keeps enabled only the
 * fields that apply to the current water source, temperature source and scattering choice.
 * B_OKClick reads the widgets, refuses with a message at the first missing file or bad number, and
 * otherwise moves the finished request into `request_` and accepts. Which numbers get checked
 * depends on the enabled states show_choices sets, so the constructor calls it once before the
 * dialog is first shown.
 */
#include "app/flowthrough_dialog.hpp"

#include "app/dialogs.hpp"
#include "app/form_widgets.hpp"
#include "app/widget_names.hpp"
#include "app/window_prompts.hpp"
#include "common/text_numbers.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel {

TF_FlowThrough::TF_FlowThrough(window_prompts& prompts_, QWidget* parent) : QDialog(parent), prompts(prompts_)
{
    setObjectName(QStringLiteral("F_FlowThrough"));
    setWindowTitle(QStringLiteral("Flow-Through"));

    LB_Files = named(new QListWidget(this), "LB_Files");
    B_AddFiles = named(new QPushButton(QStringLiteral("Add Files..."), this), "B_AddFiles");
    B_ClearFiles = named(new QPushButton(QStringLiteral("Clear"), this), "B_ClearFiles");
    // Neither file button is auto-default, so Enter never adds or clears files.
    for (QPushButton* b : {B_AddFiles, B_ClearFiles})
        b->setAutoDefault(false);
    // Index 0 means the schedule fields are used, index 1 the switch log; show_choices and
    // B_OKClick both rely on this order.
    PD_Water = pull_down(this, "PD_Water", {QStringLiteral("Schedule"), QStringLiteral("Switch log")});
    // The starting schedule is a 3600 s period with 600 s of filtered water and no offset.
    E_Every = box(this, "E_Every", QStringLiteral("3600"));
    E_For = box(this, "E_For", QStringLiteral("600"));
    E_Offset = box(this, "E_Offset", QStringLiteral("0"));
    E_SwitchLog = box(this, "E_SwitchLog", QString());
    B_SwitchLog = dots(this, "B_SwitchLog");
    E_Settle = box(this, "E_Settle", QStringLiteral("60"));
    E_BinTime = box(this, "E_BinTime", QStringLiteral("60"));
    PD_BinStat = pull_down(this, "PD_BinStat", {QStringLiteral("Mean"), QStringLiteral("Median")});
    CB_Temp = named(new QCheckBox(QStringLiteral("Temperature correction"), this), "CB_Temp");
    PD_Temp = pull_down(this, "PD_Temp", {QStringLiteral("Constant"), QStringLiteral("Meter's own sensor")});
    E_Temp = box(this, "E_Temp", QStringLiteral("21"));
    CB_Saln = named(new QCheckBox(QStringLiteral("Salinity correction"), this), "CB_Saln");
    E_Saln = box(this, "E_Saln", QStringLiteral("17"));
    PD_Scattering =
        pull_down(this, "PD_Scattering",
                  {QStringLiteral("None"), QStringLiteral("Baseline"), QStringLiteral("Proportional")});
    E_ScatWL = box(this, "E_ScatWL", QStringLiteral("715"));
    // This list has no processed-file item, so its indices sit one below the export_format values;
    // B_OKClick adds 1.
    PD_Format =
        pull_down(this, "PD_Format",
                  {QStringLiteral("CSV"), QStringLiteral("NetCDF (CF, ACDD)"), QStringLiteral("SeaBASS")});
    E_Output = box(this, "E_Output", QString());
    B_Output = dots(this, "B_Output");
    E_Filtered = box(this, "E_Filtered", QString());
    E_Filtered->setPlaceholderText(QStringLiteral("ag and cg per filtered event (optional)"));
    B_Filtered = dots(this, "B_Filtered");
    E_Metadata = box(this, "E_Metadata", QString());
    E_Metadata->setPlaceholderText(QStringLiteral("key = value lines for SeaBASS and NetCDF (optional)"));
    B_Metadata = dots(this, "B_Metadata");

    auto* file_buttons = new QVBoxLayout;
    file_buttons->addWidget(B_AddFiles);
    file_buttons->addWidget(B_ClearFiles);
    file_buttons->addStretch();
    auto* files = new QHBoxLayout;
    files->addWidget(LB_Files, 1);
    files->addLayout(file_buttons);
    auto* temperature = new QHBoxLayout;
    temperature->addWidget(CB_Temp);
    temperature->addWidget(PD_Temp);
    temperature->addWidget(E_Temp);
    auto* salinity = new QHBoxLayout;
    salinity->addWidget(CB_Saln);
    salinity->addWidget(E_Saln);
    auto* scattering = new QHBoxLayout;
    scattering->addWidget(PD_Scattering, 1);
    scattering->addWidget(E_ScatWL);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Data files (clock time)"), files);
    fields->addRow(QStringLiteral("Filtered water from"), PD_Water);
    fields->addRow(QStringLiteral("Period (s)"), E_Every);
    fields->addRow(QStringLiteral("Filtered for (s)"), E_For);
    fields->addRow(QStringLiteral("Offset (s)"), E_Offset);
    fields->addRow(QStringLiteral("Switch log"), beside(E_SwitchLog, B_SwitchLog));
    fields->addRow(QStringLiteral("Settling after a switch (s)"), E_Settle);
    fields->addRow(QStringLiteral("Bin size (s)"), E_BinTime);
    fields->addRow(QStringLiteral("Value of a bin"), PD_BinStat);
    fields->addRow(QStringLiteral("Temperature (C)"), temperature);
    fields->addRow(QStringLiteral("Salinity (psu)"), salinity);
    fields->addRow(QStringLiteral("Scattering of ap, reference (nm)"), scattering);
    fields->addRow(QStringLiteral("Format"), PD_Format);
    fields->addRow(QStringLiteral("ap and cp file"), beside(E_Output, B_Output));
    fields->addRow(QStringLiteral("Filtered spectra file"), beside(E_Filtered, B_Filtered));
    fields->addRow(QStringLiteral("Metadata file"), beside(E_Metadata, B_Metadata));

    make_ok_cancel(this, B_OK, B_Cancel);
    connect(B_OK, &QPushButton::clicked, this, &TF_FlowThrough::B_OKClick);
    connect(B_AddFiles, &QPushButton::clicked, this, &TF_FlowThrough::B_AddFilesClick);
    connect(B_ClearFiles, &QPushButton::clicked, this, &TF_FlowThrough::B_ClearFilesClick);
    asks_for_file(prompts, this, B_SwitchLog, E_SwitchLog, QStringLiteral("Switch log"), false);
    asks_for_file(prompts, this, B_Output, E_Output, QStringLiteral("ap and cp file"), true);
    asks_for_file(prompts, this, B_Filtered, E_Filtered, QStringLiteral("Filtered spectra file"), true);
    asks_for_file(prompts, this, B_Metadata, E_Metadata, QStringLiteral("Metadata file"), false);
    // Enabled states follow the water source, temperature source and scattering choice; the call
    // below sets them once at the start.
    for (QComboBox* list : {PD_Water, PD_Temp, PD_Scattering})
        connect(list, &QComboBox::currentIndexChanged, this, &TF_FlowThrough::show_choices);

    lay_out_form(this, fields, B_Cancel, B_OK);
    show_choices();
}

void TF_FlowThrough::show_choices()
{
    const bool logged = PD_Water->currentIndex() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{E_Every, E_For, E_Offset})
        w->setEnabled(!logged);
    E_SwitchLog->setEnabled(logged);
    B_SwitchLog->setEnabled(logged);
    // The constant temperature field applies only to the "Constant" source, and the reference
    // wavelength only when a scattering method is chosen.
    E_Temp->setEnabled(PD_Temp->currentIndex() == 0);
    E_ScatWL->setEnabled(PD_Scattering->currentIndex() != 0);
}

void TF_FlowThrough::B_AddFilesClick()
{
    shared_file_dialog dialog;
    dialog.title = QStringLiteral("Data files with clock time");
    dialog.filter = QStringLiteral("Data Files|*.dat|All Files|*.*");
    // Chosen files are appended in the order returned, so repeated adds pile up and duplicates
    // stay; a cancelled file dialog adds nothing.
    if (const std::optional<QStringList> chosen = prompts.open_files(this, dialog))
        LB_Files->addItems(*chosen);
}

void TF_FlowThrough::B_ClearFilesClick()
{
    LB_Files->clear();
}

void TF_FlowThrough::B_OKClick()
{
    // `refuse` returns void, so `return refuse(...)` shows the reason and leaves B_OKClick with
    // the dialog still open and `request_` unchanged.
    const auto refuse = [this](const QString& why) { prompts.message(this, why, windowTitle(), false); };
    flowthrough::request r;
    // Inputs keep the order in which they are listed.
    for (int i = 0; i < LB_Files->count(); ++i)
        r.inputs.push_back(path_of(LB_Files->item(i)->text()));
    if (r.inputs.empty())
        return refuse(QStringLiteral("Add the data files of the flow-through first."));
    r.output = path_of(E_Output->text());
    if (r.output.empty())
        return refuse(QStringLiteral("Choose the file for ap and cp."));
    r.filtered_output = path_of(E_Filtered->text());
    r.metadata_file = path_of(E_Metadata->text());
    // For example, CSV at index 0 becomes export_format value 1, the CSV entry in the export
    // enum's order.
    r.format = static_cast<export_format>(PD_Format->currentIndex() + 1);

    // Every number the run takes, with what it must be.
    struct wanted {
        QLineEdit* edit;
        double* into;
        bool positive;
        const char* name;
    };
    correction_choices& c = r.corrections;
    // Settling time and bin size are checked on every run, whichever water source is chosen.
    std::vector<wanted> numbers = {{E_Settle, &r.settle, false, "settling time"},
                                   {E_BinTime, &r.bins.size, true, "bin size"}};
    // With the schedule, its three numbers join the checks; with the switch log, an empty path is
    // refused before any number is checked.
    if (PD_Water->currentIndex() == 0) {
        numbers.push_back({E_Every, &r.schedule.every, true, "period"});
        numbers.push_back({E_For, &r.schedule.filtered_for, true, "filtered time"});
        numbers.push_back({E_Offset, &r.schedule.offset, false, "offset"});
    } else {
        r.switch_log = path_of(E_SwitchLog->text());
        if (r.switch_log.empty())
            return refuse(QStringLiteral("Choose the switch log, or the schedule."));
    }
    // The constant temperature is checked only while its field is enabled, that is, for the
    // "Constant" source.
    if (E_Temp->isEnabled())
        numbers.push_back({E_Temp, &c.const_temp, false, "temperature"});
    // Salinity is checked even when its correction box is unchecked.
    numbers.push_back({E_Saln, &c.const_saln, false, "salinity"});
    if (E_ScatWL->isEnabled())
        numbers.push_back({E_ScatWL, &c.reference_wavelength, true, "reference wavelength"});
    for (const wanted& w : numbers) {
        const std::optional<double> v = number_in(w.edit);
        // Positive entries must be above zero, settling time must not be below zero, and other
        // entries only have to parse; e.g. a bin size of 0 gives "The bin size must be a positive
        // number.", and an unreadable offset gives "The offset must be a finite number.".
        if (!v || (w.positive ? !(*v > 0.0) : (w.edit == E_Settle && *v < 0.0)))
            return refuse(QStringLiteral("The %1 must be a %2 number.")
                              .arg(QString::fromLatin1(w.name),
                                   QString::fromLatin1(w.positive           ? "positive"
                                                       : w.edit == E_Settle ? "non-negative"
                                                                            : "finite")));
        *w.into = *v;
    }
    // Values accepted before a refusal have already been written into the local `r`, but they are
    // dropped along with it.
    r.bins.statistic = static_cast<bin_statistic>(PD_BinStat->currentIndex());
    c.temperature = CB_Temp->isChecked();
    // Index 1 selects the meter's own sensor; index 0 selects the constant.
    c.temp_source = PD_Temp->currentIndex() == 1 ? temperature_source::onboard : temperature_source::constant;
    c.salinity = CB_Saln->isChecked();
    // Index 0 gives no scattering and method none, 1 baseline, 2 proportional.
    c.scattering = PD_Scattering->currentIndex() != 0;
    c.method = PD_Scattering->currentIndex() == 1   ? scattering_method::baseline
               : PD_Scattering->currentIndex() == 2 ? scattering_method::proportional
                                                    : scattering_method::none;
    // `request_` is replaced only after every check has passed.
    request_ = std::move(r);
    accept();
}

} // namespace vantrel
