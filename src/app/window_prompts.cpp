/*
 * Turns the program's filter strings into Qt's form and answers the prompts through Qt's message
 * box and file dialog. The three file prompts all go through one helper that builds a QFileDialog
 * from a shared_file_dialog, writes the first chosen path back into it and returns every chosen
 * path. open_file and save_file keep only the first path, and the base class's open_files wraps
 * open_file's single choice in a list.
 */
#include "app/window_prompts.hpp"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

namespace vantrel {

QString program_title()
{
    return QStringLiteral("Vantrel");
}

QString qt_file_filter(const QString& filter)
{
    // Parts pair up as description then patterns, and a trailing odd part has no patterns and is
    // dropped. For example, "Device Files (*.dev)|*.DEV|All Files|*.*" gives the pairs ("Device
    // Files (*.dev)", "*.DEV") and ("All Files", "*.*").
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // A description that names its patterns already keeps its words only.
        QString name = parts[i];
        name.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // Each pattern is kept as written and in lower case, without repeats, so "*.DEV"
            // yields "*.DEV *.dev" while "*.*" stays a single entry.
            for (const QString& form : {p.trimmed(), p.trimmed().toLower()})
                if (!patterns.contains(form))
                    patterns.append(form);
        }
        entries.append(name.trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}

bool qt_window_prompts::message(QWidget* parent, const QString& text, const QString& caption, bool ok_cancel)
{
    // Only the OK and Cancel form gets a question icon, and any result other than OK returns
    // false.
    QMessageBox box(ok_cancel ? QMessageBox::Question : QMessageBox::Information, caption, text,
                    ok_cancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

namespace {

std::optional<QStringList> run_file_dialog(QWidget* parent, shared_file_dialog& dialog, bool saving,
                                           bool several = false)
{
    QFileDialog box(parent, dialog.title);
    box.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(saving    ? QFileDialog::AnyFile
                    : several ? QFileDialog::ExistingFiles
                              : QFileDialog::ExistingFile);
    // The dialog asks about overwriting only when the operation set overwrite_prompt.
    box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.overwrite_prompt);
    box.setNameFilters(qt_file_filter(dialog.filter).split(QStringLiteral(";;")));
    if (!dialog.file_name.isEmpty()) {
        const QFileInfo preset(dialog.file_name);
        // A bare name keeps the dialog's current folder; only a path with a folder moves the
        // dialog there.
        if (preset.isAbsolute() || dialog.file_name.contains(QLatin1Char('/')))
            box.setDirectory(preset.absolutePath());
        box.selectFile(preset.fileName());
    }
    // On cancel or an empty selection, file_name keeps its preset, which the next operation then
    // sees.
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return std::nullopt;
    dialog.file_name = box.selectedFiles().constFirst();
    return box.selectedFiles();
}

std::optional<QString> first_of(const std::optional<QStringList>& chosen)
{
    return chosen ? std::optional<QString>(chosen->constFirst()) : std::nullopt;
}

} // namespace

std::optional<QStringList> window_prompts::open_files(QWidget* parent, shared_file_dialog& dialog)
{
    const std::optional<QString> one = open_file(parent, dialog);
    return one ? std::optional<QStringList>(QStringList{*one}) : std::nullopt;
}

std::optional<QStringList> qt_window_prompts::open_files(QWidget* parent, shared_file_dialog& dialog)
{
    return run_file_dialog(parent, dialog, false, true);
}

std::optional<QString> qt_window_prompts::open_file(QWidget* parent, shared_file_dialog& dialog)
{
    return first_of(run_file_dialog(parent, dialog, false));
}

std::optional<QString> qt_window_prompts::save_file(QWidget* parent, shared_file_dialog& dialog)
{
    return first_of(run_file_dialog(parent, dialog, true));
}

int qt_window_prompts::run_modal(QDialog& dialog)
{
    return dialog.exec();
}

} // namespace vantrel
