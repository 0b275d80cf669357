#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QComboBox;
class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vantrel {

class window_prompts;

// The controls of the dialogs' forms, made and named in one place.
QLineEdit* box(QWidget* parent, const char* name, const QString& text);
QComboBox* pull_down(QWidget* parent, const char* name, const QStringList& items);
// A "..." button that asks for a file; Enter does not press it.
QPushButton* dots(QWidget* parent, const char* name);
// A row of `left` (which takes the width) and `right`.
QHBoxLayout* beside(QWidget* left, QWidget* right);

// Lays the dialog out: the form above, Cancel and OK at the bottom right.
void lay_out_form(QDialog* dialog, QFormLayout* fields, QPushButton* cancel, QPushButton* ok);

// The number typed, when the whole box is a finite one.
std::optional<double> number_in(const QLineEdit* edit);
// The path typed, in the file system's encoding.
std::string path_of(const QString& text);

// Makes `button` ask for a file (to open, or to save when `saving`) whose
// path then fills `edit`.
void asks_for_file(window_prompts& prompts, QWidget* dialog, QPushButton* button, QLineEdit* edit,
                   const QString& title, bool saving);

} // namespace vantrel
