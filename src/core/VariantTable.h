#pragma once

#include "LaunchSettings.h"

#include <QList>
#include <QString>

#include <optional>

/// The emulator variant table: which controls of the settings dialogs fMSX-DOS, fMSX-AT and openMSX
/// use, and how the controls whose meaning differs between them are labelled. Each dialog applies the rows of
/// its own form to its controls; the main window sets `painter`'s value.
namespace variants {

/// One row: a control of a dialog and what it becomes in each variant, made from the declaration of
/// its setting (core/SettingsTable.h). A row changes the enabled state, the caption, or both.
/// openMSX shows fMSX-DOS's captions. Texts are UTF-8.
struct Row
{
    const char *form;    ///< objectName of the dialog: "Form2" media, "Form3" view, "Form4" other,
                         ///< "Form5" sound, "Form6" system
    const char *control; ///< objectName of the control inside that dialog
    bool dosEnabled;
    bool atEnabled;
    const char *dosCaption; ///< nullptr when the row changes the enabled state
    const char *atCaption;
    bool openMsxEnabled;
    bool switchesEnabled;      ///< false: the switch leaves the enabled state alone (it only relabels)
    const char *openMsxReason; ///< why openMSX disables it, its tooltip then; nullptr for none
};

/// Every row, dialog by dialog in the order media, view, other, sound, system.
const QList<Row> &rows();

/// What a variant makes of one control.
struct ControlState
{
    QString control;
    std::optional<bool> enabled;
    std::optional<QString> caption;
};

/// The rows of one dialog (by its objectName) for a variant, in table order. Empty for `Variant::None`
/// and for a form the table does not name.
QList<ControlState> controlsFor(const QString &form, Variant variant);

/// The dialogs in the order the switch applies them.
const QStringList &formOrder();

/// `painter`'s value after switching to a variant: on for fMSX-AT, off for the others.
bool painterFor(Variant variant);

} // namespace variants

namespace openmsx {

/// A control of a settings dialog whose setting openMSX has no counterpart for.
struct ControlRef
{
    const char *form;    ///< objectName of the dialog ("Form2" media ... "Form6" system)
    const char *control; ///< objectName of the control
};

/// The controls to disable when openMSX is chosen, dialog by dialog in the order media, view, other,
/// sound, system: the rows of the variant table that openMSX disables.
const QList<ControlRef> &controlsWithoutCounterpart();

/// A control whose use with openMSX depends on other settings, or that a setting's declaration cannot
/// say (one button of a choice).
struct ControlRule
{
    const char *form;
    const char *control;
    bool enabled;
    QString toolTip; ///< why it is disabled; empty when enabled
};

/// The rules of these settings while openMSX is chosen: the MSX model and the refresh rate are the
/// named machine's, the sound devices other than "no sound" and "auto" give the same run, and the SCC
/// exists only with an SCC cartridge (or the `scc` extension in the extra options).
QList<ControlRule> rulesFor(const LaunchSettings &s);

/// Every control that `rulesFor` may name, for the forms to set back when another emulator is chosen.
const QList<ControlRef> &ruledControls();

} // namespace openmsx
