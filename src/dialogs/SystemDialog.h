#pragma once

#include "platform/FileDialog.h"
#include "SettingsDialog.h"

class IntField;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

/// The system dialog `Form6`: the MSX model, the memory pages, the CPU speed, the serial redirection
/// files, the extra options, the interrupt period and DOS2, and openMSX's machine and disk interface.
class SystemDialog : public SettingsDialog
{
    Q_OBJECT
public:
    explicit SystemDialog(LaunchSettings &settings);

    void loadFromSettings() override;

    QLabel *cpuSpeedLabel = nullptr;
    QLineEdit *speedField = nullptr;
    QLabel *percentLabel = nullptr;
    QSlider *speedSlider = nullptr;
    QLabel *speedScale = nullptr;
    QLabel *interruptLabel = nullptr;
    IntField *interruptPeriod = nullptr;
    QCheckBox *dos2Check = nullptr;
    QLabel *modelLabel = nullptr;
    QComboBox *modelList = nullptr;
    QLabel *vramLabel = nullptr;
    QComboBox *vramList = nullptr;
    QLabel *ramLabel = nullptr;
    QComboBox *ramList = nullptr;
    QLabel *serialInLabel = nullptr;
    QLineEdit *serialInField = nullptr;
    QPushButton *serialInBrowseButton = nullptr;
    QLabel *serialOutLabel = nullptr;
    QLineEdit *serialOutField = nullptr;
    QPushButton *serialOutBrowseButton = nullptr;
    QLabel *extraOptionsLabel = nullptr;
    QLineEdit *extraOptionsField = nullptr;
    QLabel *openmsxMachineLabel = nullptr;
    QComboBox *openmsxMachine = nullptr;
    QLabel *openmsxDiskExtensionLabel = nullptr;
    QComboBox *openmsxDiskExtension = nullptr;
    /// The one save-file dialog of both serial browse buttons; it proposes the name it last returned.
    platform::FileDialog::Request serialDialog;

public slots:
    void rememberStartFolder();
    void speedSliderMoved();
    void speedFieldLeft();
    void browseSerialIn();
    void browseSerialOut();

protected:
    /// Lines the scale's numbers up under the track bar's ticks once the captions are fitted.
    void arrangeFittedControls() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls() override;
    void bindControls() override;
    /// Shows `serialDialog` with a title; a confirmed file's full name goes into `edit`.
    void browseSerial(const QString &title, QLineEdit *edit);
    /// Fills openMSX's lists: the machines and disk interfaces openMSX's discovery found, else the
    /// C-BIOS machines. The texts shown stay.
    void fillOpenMsxLists();
};
