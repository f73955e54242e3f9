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

    QLabel *Label1 = nullptr;
    QLineEdit *Speed_val = nullptr;
    QLabel *Label6 = nullptr;
    QSlider *cpuspeed = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label10 = nullptr;
    IntField *iperiod = nullptr;
    QCheckBox *dos2 = nullptr;
    QLabel *label2 = nullptr;
    QComboBox *MSXModel = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *VRAM = nullptr;
    QLabel *Label4 = nullptr;
    QComboBox *RAM = nullptr;
    QLabel *Label9 = nullptr;
    QLineEdit *serial_in = nullptr;
    QPushButton *serial_in_san = nullptr;
    QLabel *Label7 = nullptr;
    QLineEdit *serial_out = nullptr;
    QPushButton *serial_out_san = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *ext = nullptr;
    QLabel *openmsxMachineLabel = nullptr;
    QComboBox *openmsxMachine = nullptr;
    QLabel *openmsxDiskExtensionLabel = nullptr;
    QLineEdit *openmsxDiskExtension = nullptr;
    /// The one save-file dialog of both serial browse buttons; it proposes the name it last returned.
    platform::FileDialog::Request serial_dlg;

public slots:
    void FormCreate();
    void cpuspeedChange();
    void Speed_valExit();
    void serial_in_sanClick();
    void serial_out_sanClick();

protected:
    /// Lines the scale's numbers up under the track bar's ticks once the captions are fitted.
    void arrangeFittedControls() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls() override;
    void bindControls() override;
    /// Shows `serial_dlg` with a title; a confirmed file's full name goes into `edit`.
    void browseSerial(const QString &title, QLineEdit *edit);
};
