/*
 * Builds the post-processing page and moves correction settings between its widgets and a
 * correction_choices value. The constructor stacks four framed strips (file, water, corrections,
 * save) in a vertical layout. choices() reads the check boxes, pull-downs and number boxes into a
 * correction_choices. show() writes one back with the widgets' signals blocked. Both depend on the
 * pull-downs' item order, so reordering the items changes what each index means.
 */
#include "app/postprocess_panel.hpp"

#include "common/text_numbers.hpp"
#include "corrections/correction_choices.hpp"

#include "app/up_down.hpp"
#include "app/widget_names.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The raised, styled frame that holds each group of controls on the page.
QFrame* strip(QWidget* parent, const char* name)
{
    auto* f = named(new QFrame(parent), name);
    f->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    return f;
}

// A read-only box for a file name, so only code sets its text and the user cannot type into it.
QLineEdit* file_box(QWidget* parent, const char* name, const QString& text)
{
    auto* e = named(new QLineEdit(text, parent), name);
    e->setReadOnly(true);
    return e;
}

} // namespace

TFr_PostProcess::TFr_PostProcess(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Fr_PostProcess"));
    // The text shown in both the ac file box and the CTD file box until a file is loaded.
    const QString no_file = QStringLiteral("(no file loaded)");

    Panel_File = strip(this, "Panel_File");
    B_OpenIXO = named(new QPushButton(QStringLiteral("Load ac Data"), Panel_File), "B_OpenIXO");
    E_IXOFile = file_box(Panel_File, "E_IXOFile", no_file);
    L_StartTime = named(new QLabel(Panel_File), "L_StartTime");
    auto* file = new QVBoxLayout(Panel_File);
    file->addWidget(B_OpenIXO, 0, Qt::AlignLeft);
    file->addWidget(E_IXOFile);
    file->addWidget(L_StartTime);

    // The water strip starts hidden with its button disabled, and its temperature label and check
    // box are hidden too. choices() still reads CB_Water, so its checked state counts even while
    // nobody can see it.
    Panel_Water = strip(this, "Panel_Water");
    B_LoadWater = named(new QPushButton(QStringLiteral("Load Water"), Panel_Water), "B_LoadWater");
    B_LoadWater->setEnabled(false);
    E_Water = file_box(Panel_Water, "E_Water", QString());
    L_WaterTemp = named(new QLabel(Panel_Water), "L_WaterTemp");
    L_WaterTemp->hide();
    CB_Water = named(new QCheckBox(QStringLiteral("Apply Water Calibration"), Panel_Water), "CB_Water");
    CB_Water->hide();
    auto* water = new QVBoxLayout(Panel_Water);
    water->addWidget(B_LoadWater, 0, Qt::AlignLeft);
    water->addWidget(E_Water);
    water->addWidget(L_WaterTemp);
    water->addWidget(CB_Water);
    Panel_Water->hide();

    Panel_Corrections = strip(this, "Panel_Corrections");
    QWidget* c = Panel_Corrections;
    B_LoadCTD = named(new QPushButton(QStringLiteral("Load CTD Data"), c), "B_LoadCTD");
    E_CTDFile = file_box(c, "E_CTDFile", no_file);
    // Both source pull-downs share this list. Index 1 means "from CTD" in choices() and show(), so
    // the second item must stay in that place.
    const QStringList sources = {QStringLiteral("Constant"), QStringLiteral("CTD Not Loaded")};
    CB_Temp = named(new QCheckBox(QStringLiteral("Temperature"), c), "CB_Temp");
    PD_Temp = named(new QComboBox(c), "PD_Temp");
    PD_Temp->addItems(sources);
    E_Temp = named(new QLineEdit(QStringLiteral("21"), c), "E_Temp");
    L_TempUnit = named(new QLabel(QStringLiteral("C"), c), "L_TempUnit");
    CB_Saln = named(new QCheckBox(QStringLiteral("Salinity"), c), "CB_Saln");
    PD_Saln = named(new QComboBox(c), "PD_Saln");
    PD_Saln->addItems(sources);
    E_Saln = named(new QLineEdit(QStringLiteral("17"), c), "E_Saln");
    L_SalnUnit = named(new QLabel(QStringLiteral("psu"), c), "L_SalnUnit");
    CB_ScatCorr = named(new QCheckBox(QStringLiteral("Scattering Correction"), c), "CB_ScatCorr");
    PD_ScatType = named(new QComboBox(c), "PD_ScatType");
    // The order here fixes the switch in choices(): index 0 is proportional, 1 is baseline, 2 is a
    // fixed proportion of b.
    PD_ScatType->addItems({QStringLiteral("Proportional Correction"), QStringLiteral("Baseline Correction"),
                           QStringLiteral("Percentage of b (14%)")});
    E_ScatWL = named(new QLineEdit(QStringLiteral("715"), c), "E_ScatWL");
    UpDown1 = named(new up_down(-32676, 32676, c), "UpDown1");
    // All three number boxes get the same narrow width so the unit labels and the up-down control
    // line up in the grid.
    for (QLineEdit* e : {E_Temp, E_Saln, E_ScatWL})
        e->setFixedWidth(52);
    PD_Temp->setCurrentIndex(0);
    PD_Saln->setCurrentIndex(0);
    PD_ScatType->setCurrentIndex(0);

    auto* corrections = new QGridLayout(c);
    corrections->addWidget(B_LoadCTD, 0, 0, 1, 4, Qt::AlignLeft);
    corrections->addWidget(E_CTDFile, 1, 0, 1, 4);
    corrections->addWidget(new QLabel(QStringLiteral("Source of Value"), c), 2, 1, 1, 3);
    corrections->addWidget(CB_Temp, 3, 0);
    corrections->addWidget(PD_Temp, 3, 1);
    corrections->addWidget(E_Temp, 3, 2);
    corrections->addWidget(L_TempUnit, 3, 3);
    corrections->addWidget(CB_Saln, 4, 0);
    corrections->addWidget(PD_Saln, 4, 1);
    corrections->addWidget(E_Saln, 4, 2);
    corrections->addWidget(L_SalnUnit, 4, 3);
    corrections->addWidget(CB_ScatCorr, 5, 0, 1, 4);
    corrections->addWidget(PD_ScatType, 6, 0, 1, 4);
    corrections->addWidget(new QLabel(QStringLiteral("reference wavelength:"), c), 7, 0, 1, 2);
    auto* wl = new QHBoxLayout;
    wl->setSpacing(1);
    wl->addWidget(E_ScatWL);
    wl->addWidget(UpDown1);
    corrections->addLayout(wl, 7, 2, 1, 2);
    // Only column 0 stretches, so the check boxes take the extra width and the pull-downs and
    // number boxes keep their natural sizes.
    corrections->setColumnStretch(0, 1);

    Panel_Save = strip(this, "Panel_Save");
    B_Save = named(new QPushButton(QStringLiteral("Save"), Panel_Save), "B_Save");
    B_FlowThrough = named(new QPushButton(QStringLiteral("Flow-Through..."), Panel_Save), "B_FlowThrough");
    auto* save = new QHBoxLayout(Panel_Save);
    save->addWidget(B_Save, 0, Qt::AlignLeft);
    save->addWidget(B_FlowThrough, 0, Qt::AlignLeft);
    save->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel_File);
    layout->addWidget(Panel_Water);
    layout->addWidget(Panel_Corrections);
    layout->addWidget(Panel_Save);
    layout->addStretch();
}

correction_choices TFr_PostProcess::choices() const
{
    // Reads the number at the start of the box's text through text::leading_double rather than
    // requiring the whole text to be a number.
    const auto number = [](const QLineEdit* edit) {
        return text::leading_double(edit->text().toStdString());
    };
    correction_choices c;
    c.temperature = CB_Temp->isChecked();
    c.salinity = CB_Saln->isChecked();
    c.water = CB_Water->isChecked();
    c.scattering = CB_ScatCorr->isChecked();
    // Any index other than 1, including -1 when nothing is selected, maps to the constant source.
    c.temp_source = PD_Temp->currentIndex() == 1 ? temperature_source::ctd : temperature_source::constant;
    c.saln_source = PD_Saln->currentIndex() == 1 ? salinity_source::ctd : salinity_source::constant;
    c.const_temp = number(E_Temp);
    c.const_saln = number(E_Saln);
    // Index 1 and any unexpected index (such as -1) fall to the default, so both give baseline
    // correction.
    switch (PD_ScatType->currentIndex()) {
    case 0:
        c.method = scattering_method::proportional;
        break;
    case 2:
        c.method = scattering_method::fixed; // a fixed proportion of b
        break;
    default:
        c.method = scattering_method::baseline;
        break;
    }
    c.reference_wavelength = number(E_ScatWL);
    return c;
}

void TFr_PostProcess::show(const correction_choices& c)
{
    // Blocks the signals of every widget changed below, so mirroring a choices value fires no
    // change handlers. The blockers release at the end of the function. PD_ScatType and the text
    // of E_Temp and E_Saln are left as they are.
    const QSignalBlocker blockers[] = {QSignalBlocker(CB_Temp),  QSignalBlocker(CB_Saln),
                                       QSignalBlocker(CB_Water), QSignalBlocker(CB_ScatCorr),
                                       QSignalBlocker(PD_Temp),  QSignalBlocker(PD_Saln),
                                       QSignalBlocker(E_ScatWL)};
    CB_Temp->setChecked(c.temperature);
    CB_Saln->setChecked(c.salinity);
    CB_Water->setChecked(c.water);
    CB_ScatCorr->setChecked(c.scattering);
    const bool temp_from_ctd = c.temp_source == temperature_source::ctd;
    const bool saln_from_ctd = c.saln_source == salinity_source::ctd;
    PD_Temp->setCurrentIndex(temp_from_ctd ? 1 : 0);
    PD_Saln->setCurrentIndex(saln_from_ctd ? 1 : 0);
    // When a value comes from the CTD data, its constant box is hidden but keeps its text, so
    // switching back to constant shows the old value again.
    E_Temp->setVisible(!temp_from_ctd);
    E_Saln->setVisible(!saln_from_ctd);
    // The text is written only when it differs, which leaves an equal value the user typed
    // untouched, along with its cursor and selection.
    const QString wavelength = QString::fromStdString(text::general(c.reference_wavelength));
    if (E_ScatWL->text() != wavelength)
        E_ScatWL->setText(wavelength);
}

} // namespace vantrel
