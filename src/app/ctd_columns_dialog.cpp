/*
 * Builds the dialog that picks a CTD file's time, pressure, temperature and salinity columns: a
 * read-only preview of the file's first lines sits beside the four column fields, a clock choice
 * and a time offset. FormShow fills the fields from the settings, when present, and the preview
 * from `choice.load_preview` on `file_name`, so `file_name` and `set_settings` must be set before
 * it runs. B_OKClick passes the typed columns to `choice.accept`. Only when no refusal comes back
 * are the columns, clock and offset written to the settings and saved, and the dialog closed.
 * timing() reads the clock pull-down and offset field directly, so it gives what is on screen, not
 * what was stored.
 */
#include "app/ctd_columns_dialog.hpp"

#include "app/dialogs.hpp"
#include "app/window_prompts.hpp"
#include "common/error.hpp"
#include "common/text_numbers.hpp"
#include "settings/settings.hpp"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Every column field takes the object name of the member it is stored in and a 60-pixel width,
// enough for a short column number.
QLineEdit* column_field(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setMaximumWidth(60);
    return field;
}

} // namespace

TF_LoadCTD::TF_LoadCTD(window_prompts& prompts_, QWidget* parent) : QDialog(parent), prompts(prompts_)
{
    setObjectName(QStringLiteral("F_LoadCTD"));
    setWindowTitle(QStringLiteral("Choose CTD columns"));
    resize(527, 253);

    // A fixed-width font with no wrapping keeps each preview line on one row, so its columns stay
    // aligned under one another.
    RE_Preview = new QPlainTextEdit(this);
    RE_Preview->setObjectName(QStringLiteral("RE_Preview"));
    RE_Preview->setReadOnly(true);
    RE_Preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    RE_Preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    E_Time = column_field(this, "E_Time");
    E_Pres = column_field(this, "E_Pres");
    E_Temp = column_field(this, "E_Temp");
    E_Saln = column_field(this, "E_Saln");
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Time Column"), E_Time);
    fields->addRow(QStringLiteral("Pressure Column"), E_Pres);
    fields->addRow(QStringLiteral("Temperature Column"), E_Temp);
    fields->addRow(QStringLiteral("Salinity Column"), E_Saln);
    PD_TimeClock = new QComboBox(this);
    PD_TimeClock->setObjectName(QStringLiteral("PD_TimeClock"));
    // Index order matters: index 1 means seconds since 1970, both in timing() and in the stored
    // `ctd_clock`; index 0 means the meter's milliseconds.
    PD_TimeClock->addItems(
        {QStringLiteral("ms of the meter's clock"), QStringLiteral("seconds since 1970 (UTC)")});
    E_TimeOffset = column_field(this, "E_TimeOffset");
    // The offset starts at "0", so an untouched field gives timing() an offset of 0 s.
    E_TimeOffset->setText(QStringLiteral("0"));
    fields->addRow(QStringLiteral("Time in"), PD_TimeClock);
    fields->addRow(QStringLiteral("Time offset (s)"), E_TimeOffset);

    // make_ok_cancel wires Cancel to reject but leaves OK unconnected, so OK runs the column check
    // here instead of closing at once.
    make_ok_cancel(this, B_OK, B_Cancel);
    connect(B_OK, &QPushButton::clicked, this, &TF_LoadCTD::B_OKClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(B_Cancel);
    buttons->addWidget(B_OK);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addStretch();
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(RE_Preview, 1);
    layout->addLayout(right);
}

void TF_LoadCTD::FormShow()
{
    // The preview is cleared before loading, so if loading the new file fails, no lines from an
    // earlier file stay on show.
    RE_Preview->clear();
    // Without settings the four fields, clock and offset keep whatever text they last held.
    if (Settings != nullptr) {
        E_Time->setText(QString::number(Settings->ctd_time));
        E_Pres->setText(QString::number(Settings->ctd_pres));
        E_Temp->setText(QString::number(Settings->ctd_temp));
        E_Saln->setText(QString::number(Settings->ctd_saln));
        // Any stored clock value other than 1 shows as the meter's milliseconds.
        PD_TimeClock->setCurrentIndex(Settings->ctd_clock == 1 ? 1 : 0);
        E_TimeOffset->setText(QString::fromStdString(Settings->ctd_offset));
    }
    choice.load_preview(file_name.toStdString());
    QStringList lines;
    for (const std::string& line : choice.preview())
        lines.append(QString::fromStdString(line));
    RE_Preview->setPlainText(lines.join(QLatin1Char('\n')));
}

ctd_timing TF_LoadCTD::timing() const
{
    // The offset is the number at the start of the offset field's text, read each time timing() is
    // called.
    return {PD_TimeClock->currentIndex() == 1 ? ctd_clock::unix_seconds : ctd_clock::meter_ms,
            text::leading_double(E_TimeOffset->text().toStdString())};
}

void TF_LoadCTD::B_OKClick()
{
    // `columns` starts from the stored numbers (default values without settings) and goes to
    // `accept`, which returns a non-empty text when the typed columns do not fit the preview.
    ctd_columns columns;
    if (Settings != nullptr)
        columns = {Settings->ctd_time, Settings->ctd_pres, Settings->ctd_temp, Settings->ctd_saln};
    const std::string refusal =
        choice.accept(E_Time->text().toStdString(), E_Pres->text().toStdString(),
                      E_Temp->text().toStdString(), E_Saln->text().toStdString(), columns);
    // On a refusal the reason is shown and the dialog stays open, with nothing written to the
    // settings.
    if (!refusal.empty()) {
        prompts.message(this, QString::fromStdString(refusal), program_title(), false);
        return;
    }
    if (Settings != nullptr) {
        Settings->ctd_time = columns.time;
        Settings->ctd_pres = columns.pres;
        Settings->ctd_temp = columns.temp;
        Settings->ctd_saln = columns.saln;
        // The pull-down index (0 or 1) is stored as it stands, the same values FormShow reads
        // back.
        Settings->ctd_clock = PD_TimeClock->currentIndex();
        // The offset is stored from the parsed number written back out as text, not from the raw
        // field text.
        Settings->ctd_offset = text::general(timing().offset_seconds, 10);
        try {
            Settings->save();
        } catch (const error& e) {
            // The columns are valid and kept in memory; a store that cannot be
            // written is no reason to refuse loading the CTD file.
            prompts.message(this, QString::fromUtf8(e.what()), program_title(), false);
        }
    }
    // The dialog closes with OK even when saving the settings failed, since the columns were
    // accepted.
    accept();
}

} // namespace vantrel
