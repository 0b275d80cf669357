/*
 * Makes the named line edits, pull-downs, "..." buttons and layouts that the dialogs' forms share.
 * It also reads a box's text as one whole finite number or as a path in the file system's
 * encoding, and wires a "..." button to the window prompts so that a chosen file fills its box.
 */
#include "app/form_widgets.hpp"

#include "app/widget_names.hpp"
#include "app/window_prompts.hpp"
#include "common/text_numbers.hpp"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel {

QLineEdit* box(QWidget* parent, const char* name, const QString& text)
{
    return named(new QLineEdit(text, parent), name);
}

QComboBox* pull_down(QWidget* parent, const char* name, const QStringList& items)
{
    auto* list = named(new QComboBox(parent), name);
    list->addItems(items);
    return list;
}

QPushButton* dots(QWidget* parent, const char* name)
{
    auto* b = named(new QPushButton(QStringLiteral("..."), parent), name);
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout* beside(QWidget* left, QWidget* right)
{
    auto* row = new QHBoxLayout;
    row->addWidget(left, 1);
    row->addWidget(right);
    return row;
}

void lay_out_form(QDialog* dialog, QFormLayout* fields, QPushButton* cancel, QPushButton* ok)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
}

// Gives a number only when the trimmed text scans as a double with nothing left over. For example,
// "12.5" gives 12.5, but "12.5x" leaves "x" unread and gives nullopt, as does empty text or a
// value that is not finite.
std::optional<double> number_in(const QLineEdit* edit)
{
    const QByteArray typed = edit->text().trimmed().toUtf8();
    std::string_view rest(typed.constData(), static_cast<std::size_t>(typed.size()));
    const std::optional<double> v = text::scan_double(rest);
    // The scan moves `rest` past what it read, so a non-empty `rest` means trailing characters the
    // number did not use.
    if (!v || !rest.empty() || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

std::string path_of(const QString& text)
{
    return QFile::encodeName(text.trimmed()).toStdString();
}

void asks_for_file(window_prompts& prompts, QWidget* dialog, QPushButton* button, QLineEdit* edit,
                   const QString& title, bool saving)
{
    // `prompts` is captured by reference, so it must outlive the button; the title and the save
    // flag are copied into the slot. A cancelled choice leaves the box's text as it was.
    QObject::connect(button, &QPushButton::clicked, dialog, [&prompts, dialog, edit, title, saving] {
        shared_file_dialog chooser;
        chooser.title = title;
        chooser.overwrite_prompt = saving;
        const std::optional<QString> chosen =
            saving ? prompts.save_file(dialog, chooser) : prompts.open_file(dialog, chooser);
        if (chosen)
            edit->setText(*chosen);
    });
}

} // namespace vantrel
