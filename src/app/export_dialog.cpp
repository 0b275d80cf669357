/*
 * Builds the Export dialog. Its pull-downs map by index onto the export enums, so each item list
 * must stay in the order of its enum. show_choices enables only the fields that matter for the
 * chosen format and bin kind, and it runs on every change of those two lists. B_OKClick checks the
 * bin size before closing. options(), extension() and file_filter() then read the widgets, with
 * the bin size taken from the last accepted value.
 */
#include "app/export_dialog.hpp"

#include "app/dialogs.hpp"
#include "app/form_widgets.hpp"
#include "app/window_prompts.hpp"
#include "common/text_numbers.hpp"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel {

namespace {

// The pull-downs' items, in the order of the enums they stand for.
const QStringList formats = {QStringLiteral("Processed data file"), QStringLiteral("CSV"),
                             QStringLiteral("NetCDF (CF, ACDD)"), QStringLiteral("SeaBASS")};
const QStringList bin_kinds = {QStringLiteral("None: one row per record"), QStringLiteral("Depth (dbar)"),
                               QStringLiteral("Time (s)")};
const QStringList casts = {QStringLiteral("Downcast"), QStringLiteral("Upcast"),
                           QStringLiteral("Whole cast")};
const QStringList statistics = {QStringLiteral("Mean"), QStringLiteral("Median")};

} // namespace

TF_Export::TF_Export(window_prompts& prompts_, QWidget* parent) : QDialog(parent), prompts(prompts_)
{
    setObjectName(QStringLiteral("F_Export"));
    setWindowTitle(QStringLiteral("Export"));

    PD_Format = pull_down(this, "PD_Format", formats);
    // The dialog opens on CSV; the field starting at "1" matches the `bin_size` member's starting
    // 1.0.
    PD_Format->setCurrentIndex(static_cast<int>(export_format::csv));
    PD_Bins = pull_down(this, "PD_Bins", bin_kinds);
    E_BinSize = box(this, "E_BinSize", QStringLiteral("1"));
    PD_Cast = pull_down(this, "PD_Cast", casts);
    PD_BinStat = pull_down(this, "PD_BinStat", statistics);
    E_Metadata = box(this, "E_Metadata", QString());
    E_Metadata->setPlaceholderText(QStringLiteral("key = value lines for SeaBASS and NetCDF (optional)"));
    B_Metadata = dots(this, "B_Metadata");
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Format"), PD_Format);
    fields->addRow(QStringLiteral("Bins"), PD_Bins);
    fields->addRow(QStringLiteral("Bin size"), E_BinSize);
    fields->addRow(QStringLiteral("Records"), PD_Cast);
    fields->addRow(QStringLiteral("Value of a bin"), PD_BinStat);
    fields->addRow(QStringLiteral("Metadata file"), beside(E_Metadata, B_Metadata));

    make_ok_cancel(this, B_OK, B_Cancel);
    connect(B_OK, &QPushButton::clicked, this, &TF_Export::B_OKClick);
    asks_for_file(prompts, this, B_Metadata, E_Metadata, QStringLiteral("Metadata file"), false);
    // Enabled states follow every change of format or bin kind; the call below sets them once for
    // the starting choices.
    for (QComboBox* list : {PD_Format, PD_Bins})
        connect(list, &QComboBox::currentIndexChanged, this, &TF_Export::show_choices);

    lay_out_form(this, fields, B_Cancel, B_OK);
    show_choices();
}

void TF_Export::show_choices()
{
    // The processed file keeps one line per record and no metadata.
    const bool processed = PD_Format->currentIndex() == static_cast<int>(export_format::processed);
    const auto kind = static_cast<bin_kind>(PD_Bins->currentIndex());
    PD_Bins->setEnabled(!processed);
    // For example, CSV with no bins leaves only the format, bins and metadata active; depth bins
    // also enable the size, the cast part and the bin statistic; time bins enable everything
    // except the cast part.
    E_BinSize->setEnabled(!processed && kind != bin_kind::none);
    PD_Cast->setEnabled(!processed && kind == bin_kind::depth);
    PD_BinStat->setEnabled(!processed && kind != bin_kind::none);
    E_Metadata->setEnabled(!processed);
    B_Metadata->setEnabled(!processed);
}

void TF_Export::B_OKClick()
{
    // The field is parsed even when disabled, but checked only when enabled; a disabled field with
    // no number passes, and `bin_size` then keeps its earlier value.
    const std::optional<double> size = number_in(E_BinSize);
    if (E_BinSize->isEnabled() && !(size && *size > 0.0)) {
        prompts.message(this, QStringLiteral("The bin size must be a positive number."), windowTitle(),
                        false);
        return;
    }
    if (size)
        bin_size = *size;
    accept();
}

export_options TF_Export::options() const
{
    export_options o;
    o.format = static_cast<export_format>(PD_Format->currentIndex());
    // The processed format returns the default bins and no metadata file, whatever the other
    // widgets show.
    if (o.format == export_format::processed)
        return o;
    o.bins.kind = static_cast<bin_kind>(PD_Bins->currentIndex());
    // The bin size comes from the last accepted value, not from the field's current text.
    o.bins.size = bin_size;
    // The cast part and statistic are read from their pull-downs even when show_choices has
    // disabled them.
    o.bins.cast = static_cast<cast_part>(PD_Cast->currentIndex());
    o.bins.statistic = static_cast<bin_statistic>(PD_BinStat->currentIndex());
    o.metadata_file = path_of(E_Metadata->text());
    return o;
}

QString TF_Export::extension() const
{
    switch (static_cast<export_format>(PD_Format->currentIndex())) {
    case export_format::csv:
        return QStringLiteral(".csv");
    case export_format::netcdf:
        return QStringLiteral(".nc");
    case export_format::seabass:
        return QStringLiteral(".sb");
    case export_format::processed:
        break;
    }
    // The processed format, and any index outside the enum, fall back to ".dat".
    return QStringLiteral(".dat");
}

QString TF_Export::file_filter() const
{
    // For NetCDF this gives "NetCDF (CF, ACDD) Files|*.nc|All Files|*.*", with the pull-down's
    // text as the description.
    return PD_Format->currentText() + QStringLiteral(" Files|*") + extension() +
           QStringLiteral("|All Files|*.*");
}

} // namespace vantrel
