#pragma once

#include "core/LaunchSettings.h"
#include "core/SettingsTable.h"
#include "FormWindow.h"

#include <functional>
#include <vector>

class IntField;

/// The common shape of the five settings dialogs (media, view, other, sound, system): a fixed window
/// holding a part of the one settings record. A change made in the dialog goes into the record at
/// once; `loadFromSettings` shows the record's values without running any handler a user's change
/// would run. Closing the dialog hides it and emits `closed()`, on which the main window enables itself.
class SettingsDialog : public FormWindow
{
    Q_OBJECT
public:
    SettingsDialog(LaunchSettings &settings, const QString &objectName, const QString &caption, int clientWidth,
                   int clientHeight);

    LaunchSettings &settings() { return m_settings; }

    /// Shows the values of the record in the bound controls, each with its signals blocked, so no
    /// handler of a user's change runs. A dialog with more to show extends it.
    virtual void loadFromSettings();

    /// Enables, disables and relabels this dialog's controls for an emulator, as the declarations of
    /// the settings say; for openMSX a control it has no use for says why in its tooltip. Values are
    /// left alone (the main window sets `painter` itself).
    void applyVariant(Variant variant);
    /// With openMSX chosen, sets the controls whose use depends on other settings (variants::rulesFor)
    /// as the record now asks; nothing for the other emulators.
    void applyOpenMsxRules();

protected:
    /// Makes the controls at their fixed places: the frame style, `buildControls`, the dialog's font on
    /// the controls and their drop-down lists, `bindControls`, the record's values, the radio groups' Tab
    /// stops and the captions fitted to the font. Called by the dialog's constructor, where the dialog's
    /// own steps are in effect.
    void setUpControls();
    /// Makes the controls, named and placed.
    virtual void buildControls() {}
    /// Connects the controls to the record.
    virtual void bindControls() {}
    /// Places what depends on the fitted captions (a value after its caption, a scale under its
    /// ticks); runs after every fitting of the captions.
    virtual void arrangeFittedControls() {}

    /// Binds a control to the setting of a record field, one call per control: the control takes the
    /// objectName the setting declares, its changes go into the record at once, and `loadFromSettings`
    /// shows the record's value with its signals blocked. Check boxes bind flags; integer fields, edits,
    /// editable lists and labels texts; track bars and fixed lists numbers.
    void bind(QWidget *control, bool LaunchSettings::*field);
    void bind(QWidget *control, QString LaunchSettings::*field);
    void bind(QWidget *control, int LaunchSettings::*field);
    /// Binds a choice field (such as `&LaunchSettings::chipset`) to its radio buttons, found in the
    /// dialog by the objectNames its setting declares.
    template <auto Field> void bindChoice() { bindChoiceButtons(*settings::ofChoice<Field>()); }
    /// While held, the bound controls (integer fields aside, which write through themselves) change
    /// nothing in the record: the dialog shows something else for a while.
    void holdRecord(bool held) { m_recordHeld = held; }
    bool recordHeld() const { return m_recordHeld; }
    /// Makes the integer field of a setting, bound to its text, with its range and its rule on leaving.
    IntField *makeIntField(QString LaunchSettings::*field);

    /// Sets the controls' order for the Tab key. When the dialog is shown and no control has the
    /// focus yet, the first stop of this order that takes the focus gets it.
    void setTabStops(const QList<QWidget *> &order);
    /// Fits the captions again (the variant switch may have relabelled controls while the dialog was
    /// hidden) and gives the focus to the first Tab stop when no control has it.
    void showEvent(QShowEvent *event) override;
    /// Esc closes the dialog, as its close box does.
    void keyPressEvent(QKeyEvent *event) override;

    LaunchSettings &m_settings;

private:
    struct Binding
    {
        QList<QWidget *> controls;
        std::function<void()> load;
    };
    void bindSetting(QWidget *control, const settings::Setting *setting);
    settings::Window windowOfThisDialog() const;
    void bindChoiceButtons(const settings::Setting &setting);

    QList<QWidget *> m_tabStops;
    std::vector<Binding> m_bindings;
    Variant m_variant = Variant::None;
    bool m_recordHeld = false;
};
