/*
 * Builds the program's small dialogs and two shared helpers: a push button that draws its caption
 * wrapped over two lines, and make_ok_cancel, which other forms use for their OK and Cancel pair.
 * TF_ContSaving maps its two buttons onto reject and accept. TF_FacCalQuery parses a typed
 * temperature and closes with its own result codes. TAboutBox1 centres itself on its screen each
 * time it is shown. TF_TimeShift and TForm1 only lay out widgets and connect no signals. Every
 * widget is created with its dialog (or the dialog's panel) as parent, so Qt deletes it along with
 * the dialog.
 */
#include "app/dialogs.hpp"

#include "app/window_prompts.hpp"
#include "common/text_numbers.hpp"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace vantrel {

two_line_button::two_line_button(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QSize two_line_button::sizeHint() const
{
    // The width is fixed at 120 pixels, and the height fits two text lines plus 16 pixels of
    // padding; for a font height of 15 that is 2 × 15 + 16 = 46.
    const QFontMetrics fm = fontMetrics();
    return {120, 2 * fm.height() + 16};
}

void two_line_button::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Clearing the option's text makes the style draw only the button's frame and state; drawn by
    // the style, the caption would stay on one line.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // The caption takes the ButtonText colour of the disabled palette group when the button is
    // disabled, so it greys out like a normal caption.
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // The caption is drawn inset 6 pixels left and right and 4 top and bottom, centred and
    // word-wrapped inside the button.
    painter.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignCenter | Qt::TextWordWrap, text());
}

// ---------------------------------------------------------------- Continue Saving?

TF_ContSaving::TF_ContSaving(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_ContSaving"));
    setWindowTitle(QStringLiteral("Continue Saving?"));
    resize(300, 226);

    auto* first = new QLabel(QStringLiteral("You are not currently saving the data as it is read."), this);
    first->setObjectName(QStringLiteral("Label1"));
    first->setWordWrap(true);
    auto* second = new QLabel(
        QStringLiteral(
            "Do you wish to save the data as it is read from the device, or just save what you have "
            "so far?"),
        this);
    second->setObjectName(QStringLiteral("Label2"));
    second->setWordWrap(true);

    B_JustSave = new two_line_button(QStringLiteral("Just save what has been read"), this);
    B_JustSave->setObjectName(QStringLiteral("B_JustSave"));
    // Neither choice is auto-default, so pressing Enter picks neither button.
    B_JustSave->setAutoDefault(false);
    B_ContinueSaving = new two_line_button(QStringLiteral("Save and continuing saving to file"), this);
    B_ContinueSaving->setObjectName(QStringLiteral("B_ContinueSaving"));
    B_ContinueSaving->setAutoDefault(false);
    // Just Save rejects and Continue accepts; because the close box also rejects, closing the
    // window gives the same result as Just Save.
    connect(B_JustSave, &QPushButton::clicked, this, &QDialog::reject);
    connect(B_ContinueSaving, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(B_JustSave);
    buttons->addWidget(B_ContinueSaving);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addStretch();
    layout->addLayout(buttons);
}

// ---------------------------------------------------------------- factory calibration temperature

TF_FacCalQuery::TF_FacCalQuery(window_prompts& prompts_, QWidget* parent) : QDialog(parent), prompts(prompts_)
{
    setObjectName(QStringLiteral("F_FacCalQuery"));
    setWindowTitle(QStringLiteral("Who made that devfile, anyway?"));
    resize(274, 193);

    auto* note = new QLabel(
        QStringLiteral(
            "Unable to parse factory calibration temperature.  This value is required to be correctly "
            "make temperature corrections.  You may be able to edit the device file to prevent this "
            "from occuring in the future."),
        this);
    note->setObjectName(QStringLiteral("Label1"));
    note->setWordWrap(true);
    auto* prompt = new QLabel(QStringLiteral("Factory Temperature Calibration:  "), this);
    prompt->setObjectName(QStringLiteral("Label2"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto* unit = new QLabel(QStringLiteral("C"), this);
    unit->setObjectName(QStringLiteral("Label3"));

    B_OK = new QPushButton(QStringLiteral("OK"), this);
    B_OK->setObjectName(QStringLiteral("B_OK"));
    B_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    B_Cancel->setObjectName(QStringLiteral("B_Cancel"));
    // Only Cancel loses auto-default; OK keeps the auto-default a dialog's push buttons have, so
    // Enter presses OK.
    B_Cancel->setAutoDefault(false);
    connect(B_OK, &QPushButton::clicked, this, &TF_FacCalQuery::B_OKClick);
    connect(B_Cancel, &QPushButton::clicked, this, &TF_FacCalQuery::B_CancelClick);

    auto* entry = new QHBoxLayout;
    entry->addWidget(prompt);
    entry->addWidget(Edit1, 1);
    entry->addWidget(unit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(B_Cancel);
    buttons->addStretch();
    buttons->addWidget(B_OK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(entry);
    layout->addStretch();
    layout->addLayout(buttons);
}

void TF_FacCalQuery::B_OKClick()
{
    const QByteArray typed = Edit1->text().toUtf8();
    // `rest` is a view over `typed`'s UTF-8 bytes; both are locals of this function, so the bytes
    // outlive the scan.
    std::string_view rest(typed.constData(), static_cast<std::size_t>(typed.size()));
    const std::optional<double> value = text::scan_double(rest);
    // When no number is found, `temperature` keeps its earlier value and the dialog stays open
    // after the message.
    if (!value) {
        prompts.message(this, QStringLiteral("Unable to parse value entered"),
                        QStringLiteral("What number is that?"), false);
        return;
    }
    temperature = *value;
    // Closing with `accepted_result` (-998) instead of accept() lets the caller tell OK (-998),
    // Cancel (-999) and the close box (QDialog::Rejected, 0) apart.
    done(accepted_result);
}

void TF_FacCalQuery::B_CancelClick()
{
    done(cancelled_result);
}

// ---------------------------------------------------------------- About

TAboutBox1::TAboutBox1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox1"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(297, 213);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    // The icon is the style's standard computer icon, drawn at 40 by 40 pixels.
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(40, 40));
    auto* title = new QLabel(QStringLiteral("Vantrel"), panel);
    title->setObjectName(QStringLiteral("ProductName"));
    QFont big = title->font();
    // The title uses 1.5 times the label's default point size, in bold.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    auto* version = new QLabel(QStringLiteral("Version 2.0"), panel);
    version->setObjectName(QStringLiteral("Version"));
    auto* comments =
        new QLabel(QStringLiteral("Acquisition and processing for Ixo and Eqa ac meters"), panel);
    comments->setObjectName(QStringLiteral("Comments"));
    comments->setWordWrap(true);
    auto* compiled = new QLabel(QStringLiteral("Compiled 3 August 2009"), panel);
    compiled->setObjectName(QStringLiteral("Copyright"));

    auto* grid = new QGridLayout(panel);
    // The icon spans the title's and version's two rows in the first column; the comment and date
    // lines below span both columns.
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(title, 0, 1);
    grid->addWidget(version, 1, 1);
    grid->addWidget(comments, 2, 0, 1, 2);
    grid->addWidget(compiled, 3, 0, 1, 2);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // As the default button, OK is pressed by Enter.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
}

// Subtracting the dialog's own centre from the screen's free-area centre puts the dialog's middle
// there; e.g. a free-area centre of (960, 520) and the fixed 297 × 213 size, whose rect centre is
// (148, 106), move it to (812, 414).
void TAboutBox1::showEvent(QShowEvent* event)
{
    // Centred on the screen rather than on the main window.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------- never shown

TF_TimeShift::TF_TimeShift(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_TimeShift"));
    setWindowTitle(QStringLiteral("F_TimeShift"));
    // Both pull-downs start empty, the plot is a bare frame and the slider keeps Qt's default
    // range; nothing is connected.
    auto* first = new QComboBox(this);
    first->setObjectName(QStringLiteral("PD_DataSet1"));
    auto* second = new QComboBox(this);
    second->setObjectName(QStringLiteral("PD_DataSet2"));
    auto* plot = new QFrame(this);
    plot->setObjectName(QStringLiteral("Plot1"));
    plot->setFrameStyle(QFrame::StyledPanel);
    plot->setMinimumSize(300, 200);
    auto* shift = new QSlider(Qt::Horizontal, this);
    shift->setObjectName(QStringLiteral("SB_Shift"));

    auto* choices = new QHBoxLayout;
    choices->addWidget(first);
    choices->addWidget(second);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(plot, 1);
    layout->addWidget(shift);
}

TForm1::TForm1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("F_Scattering"));
    auto* title = new QLabel(QStringLiteral("Reflective Tube Scattering"), this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // The text lists the same three scattering corrections by the names used elsewhere: baseline,
    // proportional and percentage of b.
    auto* text = new QLabel(
        QStringLiteral(
            "The reflective tube of the a channel misses part of the light scattered in the water, so "
            "a reads high by a scattering error. Three corrections remove it:\n\n"
            "Baseline: subtract the a value at the reference wavelength (near 715 nm, where water "
            "absorbs almost everything else) from every a value.\n\n"
            "Proportional: subtract the reference a scaled by each wavelength's scattering b = c - a "
            "relative to b at the reference.\n\n"
            "Percentage of b: subtract 14% of b from every a value."),
        this);
    text->setObjectName(QStringLiteral("Label2"));
    text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(text, 1);
}

// Cancel is wired to reject and loses auto-default; OK keeps it, so Enter presses OK, which each
// caller connects to its own check.
void make_ok_cancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel)
{
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("B_Cancel"));
    cancel->setAutoDefault(false);
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("B_OK"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

} // namespace vantrel
