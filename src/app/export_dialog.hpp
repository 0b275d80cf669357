#pragma once

#include "export/export_options.hpp"

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vantrel {

class window_prompts;

// "Export": the format, the bins and the metadata file of "File > Export...",
// the choices `vantrel-cli process --format` takes as options.
class TF_Export : public QDialog {
    Q_OBJECT

public:
    TF_Export(window_prompts& prompts, QWidget* parent = nullptr);

    // Checks the bin size; on success closes with OK, otherwise says why and stays open.
    void B_OKClick();
    // The choices shown (the bin size as last accepted).
    export_options options() const;
    // "CSV Files|*.csv|All Files|*.*" and the like, for the save dialog of the format chosen.
    QString file_filter() const;
    // ".csv", ".nc", ".sb" or ".dat".
    QString extension() const;

    QComboBox* PD_Format;
    QComboBox* PD_Bins;
    QLineEdit* E_BinSize;
    QComboBox* PD_Cast;
    QComboBox* PD_BinStat;
    QLineEdit* E_Metadata;
    QPushButton* B_Metadata;
    QPushButton* B_OK;
    QPushButton* B_Cancel;

private:
    void show_choices();

    window_prompts& prompts;
    double bin_size = 1.0;
};

} // namespace vantrel
