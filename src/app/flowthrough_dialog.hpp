#pragma once

#include "flowthrough/flowthrough.hpp"

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vantrel {

class window_prompts;

// "Flow-Through": the data files, which water the meter saw, the settling
// time, bins, corrections and output files of a flow-through run: the
// choices `vantrel-cli flowthrough` takes as options.
class TF_FlowThrough : public QDialog {
    Q_OBJECT

public:
    TF_FlowThrough(window_prompts& prompts, QWidget* parent = nullptr);

    void B_AddFilesClick();
    void B_ClearFilesClick();
    // Checks the choices; on success closes with OK, otherwise says why and stays open.
    void B_OKClick();
    // The run the dialog shows (after OK).
    const flowthrough::request& request() const { return request_; }

    QListWidget* LB_Files;
    QPushButton* B_AddFiles;
    QPushButton* B_ClearFiles;
    QComboBox* PD_Water; // schedule or switch log
    QLineEdit* E_Every;
    QLineEdit* E_For;
    QLineEdit* E_Offset;
    QLineEdit* E_SwitchLog;
    QPushButton* B_SwitchLog;
    QLineEdit* E_Settle;
    QLineEdit* E_BinTime;
    QComboBox* PD_BinStat;
    QCheckBox* CB_Temp;
    QComboBox* PD_Temp; // constant or the meter's own sensor
    QLineEdit* E_Temp;
    QCheckBox* CB_Saln;
    QLineEdit* E_Saln;
    QComboBox* PD_Scattering; // none, baseline, proportional
    QLineEdit* E_ScatWL;
    QComboBox* PD_Format;
    QLineEdit* E_Output;
    QPushButton* B_Output;
    QLineEdit* E_Filtered;
    QPushButton* B_Filtered;
    QLineEdit* E_Metadata;
    QPushButton* B_Metadata;
    QPushButton* B_OK;
    QPushButton* B_Cancel;

private:
    void show_choices();

    window_prompts& prompts;
    flowthrough::request request_;
};

} // namespace vantrel
