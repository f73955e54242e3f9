/*
 * Keeps the controls of a settings window and the shared settings record in step. Derived dialogs
 * build their controls and bind them to record fields; a binding writes user changes to the record
 * at once and holds a function that loads the value back. On top of that, the chosen variant and
 * openMSX's rules decide which controls are enabled and what captions and tool tips they carry.
 * Controls are found by object name for this, so the names must match those in the tables.
 */
#include "SettingsDialog.h"

#include "core/SettingsRules.h"
#include "core/VariantTable.h"
#include "FormLayout.h"
#include "IntField.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <memory>

namespace {

/// Shows a text in an editable list; the item of that text, if any, becomes the current one, so
/// that the arrow keys go on from it.
void showListText(QComboBox *box, const QString &text)
{
    // The index is set before the text because choosing an item also replaces the edit text. A
    // text that matches no item leaves the current index alone and only fills the edit field.
    const int item = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0)
        box->setCurrentIndex(item);
    box->setEditText(text);
}

} // namespace

// Only a reference to the record is kept, so the record must outlive the dialog. No controls are
// made here; the derived constructor calls setUpControls() for that.
SettingsDialog::SettingsDialog(LaunchSettings &settings, const QString &objectName, const QString &caption,
                               int clientWidth, int clientHeight)
    : FormWindow(objectName, caption, clientWidth, clientHeight)
    , m_settings(settings)
{
}

void SettingsDialog::loadFromSettings()
{
    for (const Binding &binding : m_bindings) {
        // The blockers last until the end of this pass of the loop, so loading a value does not
        // fire the handlers that would write it back.
        std::vector<std::unique_ptr<QSignalBlocker>> blockers;
        for (QWidget *control : binding.controls)
            blockers.push_back(std::make_unique<QSignalBlocker>(control));
        binding.load();
    }
    // Radio buttons changed under a blocker send no toggled signal, so their tab stops are brought
    // up to date here.
    formlayout::updateRadioTabStops(this);
}

void SettingsDialog::bind(QWidget *control, bool LaunchSettings::*field)
{
    bindSetting(control, settings::ofField(field));
}

void SettingsDialog::bind(QWidget *control, QString LaunchSettings::*field)
{
    bindSetting(control, settings::ofField(field));
}

void SettingsDialog::bind(QWidget *control, int LaunchSettings::*field)
{
    bindSetting(control, settings::ofField(field));
}

// The field must have a table entry of kind IntField, which supplies the allowed range.
IntField *SettingsDialog::makeIntField(QString LaunchSettings::*field)
{
    const settings::Setting *setting = settings::ofField(field);
    Q_ASSERT(setting && setting->kind == settings::Kind::IntField);
    return new IntField(m_settings.*field, setting->range, settings::leaveRangeOf(*setting), this);
}

// The control's type decides whether the entry's text, flag or number member is used, so the two
// must fit together. The casts are tried in order and the first match wins; a derived type has to
// stand before its base.
void SettingsDialog::bindSetting(QWidget *control, const settings::Setting *setting)
{
    Q_ASSERT(setting);
    control->setObjectName(QLatin1String(setting->objectName));
    LaunchSettings &s = m_settings;
    Binding binding{{control}, {}};
    if (auto *field = qobject_cast<IntField *>(control)) {
        // The field writes its text through to the record itself.
        binding.load = [field, &s, text = setting->text] { field->setText(s.*text); };
    } else if (auto *box = qobject_cast<QCheckBox *>(control)) {
        // While m_recordHeld is set, changes in the controls do not reach the record; the handlers
        // below and those of the radio buttons keep to the same rule.
        connect(box, &QCheckBox::toggled, this, [this, &s, flag = setting->flag](bool on) {
            if (!m_recordHeld)
                s.*flag = on;
        });
        binding.load = [box, &s, flag = setting->flag] { box->setChecked(s.*flag); };
    } else if (auto *slider = qobject_cast<QSlider *>(control)) {
        connect(slider, &QSlider::valueChanged, this, [this, &s, number = setting->number](int value) {
            if (!m_recordHeld)
                s.*number = value;
        });
        binding.load = [slider, &s, number = setting->number] { slider->setValue(s.*number); };
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        connect(edit, &QLineEdit::textChanged, this, [this, &s, text = setting->text](const QString &t) {
            if (!m_recordHeld)
                s.*text = t;
        });
        binding.load = [edit, &s, text = setting->text] { edit->setText(s.*text); };
    } else if (auto *list = qobject_cast<QComboBox *>(control); list && list->isEditable()) {
        // An editable list stores its text, a fixed one the index of its item.
        connect(list, &QComboBox::currentTextChanged, this, [this, &s, text = setting->text](const QString &t) {
            if (!m_recordHeld)
                s.*text = t;
        });
        binding.load = [list, &s, text = setting->text] { showListText(list, s.*text); };
    } else if (list) {
        connect(list, &QComboBox::currentIndexChanged, this, [this, &s, number = setting->number](int index) {
            if (!m_recordHeld)
                s.*number = index;
        });
        // An index outside the list shows no selection: with three items, 3 gives -1. Under the
        // blockers of loadFromSettings() the record still keeps its 3.
        binding.load = [list, &s, number = setting->number] {
            const int index = s.*number;
            list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
        };
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        // A label only shows its text; the dialog's own handlers change it.
        binding.load = [label, &s, text = setting->text] { label->setText(s.*text); };
    } else {
        Q_ASSERT_X(false, "SettingsDialog::bind", setting->name);
        return;
    }
    // Binding alone does not show the value; that waits for the next loadFromSettings().
    m_bindings.push_back(std::move(binding));
}

void SettingsDialog::bindChoiceButtons(const settings::Setting &setting)
{
    LaunchSettings &s = m_settings;
    Binding binding;
    QList<std::pair<QRadioButton *, int>> buttons;
    for (const settings::ChoiceButton &b : setting.buttons) {
        auto *button = findChild<QRadioButton *>(QLatin1String(b.objectName));
        Q_ASSERT_X(button, "SettingsDialog::bindChoice", b.objectName);
        if (!button)
            continue;
        // Changing the choice toggles two buttons, one off and one on. Only the one going on
        // writes, so the record gets the new value once.
        connect(button, &QRadioButton::toggled, this, [this, &s, set = setting.choice.set, value = b.value](bool on) {
            if (on && !m_recordHeld)
                set(s, value);
        });
        // The buttons share one binding so that they are blocked together: checking one unchecks
        // another, which would signal too.
        binding.controls << button;
        buttons << std::pair{button, b.value};
    }
    // A value that belongs to no button leaves the checked state as it was.
    binding.load = [buttons, &s, get = setting.choice.get] {
        const int value = get(s);
        for (const auto &[button, v] : buttons) {
            if (v == value)
                button->setChecked(true);
        }
    };
    m_bindings.push_back(std::move(binding));
}

// The steps build on each other: controls under openMSX's rules are reset, the variant table is
// laid over them, then tool tips, and the rules come last so that they have the final word.
// Without the reset, a control disabled by a rule could stay disabled after a switch to another
// variant.
void SettingsDialog::applyVariant(Variant variant)
{
    m_variant = variant;
    // The controls openMSX's rules set come back first; the table then says what the emulator uses.
    for (const openmsx::ControlRef &ref : openmsx::ruledControls()) {
        if (objectName() != QLatin1String(ref.form))
            continue;
        for (QWidget *control : findChildren<QWidget *>(QLatin1String(ref.control))) {
            control->setEnabled(true);
            control->setToolTip(QString());
        }
    }
    for (const variants::ControlState &state : variants::controlsFor(objectName(), variant)) {
        const QList<QWidget *> controls = findChildren<QWidget *>(state.control);
        for (QWidget *control : controls) {
            // A state without this value leaves the enabled state alone, as one without a caption
            // leaves the text.
            if (state.enabled)
                control->setEnabled(*state.enabled);
            if (!state.caption)
                continue;
            if (auto *button = qobject_cast<QAbstractButton *>(control))
                button->setText(*state.caption);
            else if (auto *label = qobject_cast<QLabel *>(control))
                label->setText(*state.caption);
            else if (auto *box = qobject_cast<QGroupBox *>(control))
                box->setTitle(*state.caption);
        }
    }
    // Variants other than openMSX clear these tool tips, while None leaves them as they are.
    if (variant != Variant::None) {
        // openMSX's reasons for the controls it has no use for.
        const bool openMsx = variant == Variant::OpenMsx;
        for (const settings::Setting *setting : settings::ofWindow(windowOfThisDialog())) {
            if (!setting->openMsxReason)
                continue;
            for (const char *name : setting->controls()) {
                for (QWidget *control : findChildren<QWidget *>(QLatin1String(name)))
                    control->setToolTip(openMsx ? QString::fromUtf8(setting->openMsxReason) : QString());
            }
        }
    }
    applyOpenMsxRules();
}

// Evaluates the rules against the record as it is now, so it has to run again after settings
// change. If two rules name the same control, the later one wins.
void SettingsDialog::applyOpenMsxRules()
{
    if (m_variant != Variant::OpenMsx)
        return;
    for (const openmsx::ControlRule &rule : openmsx::rulesFor(m_settings)) {
        if (objectName() != QLatin1String(rule.form))
            continue;
        for (QWidget *control : findChildren<QWidget *>(QLatin1String(rule.control))) {
            control->setEnabled(rule.enabled);
            control->setToolTip(rule.toolTip);
        }
    }
}

settings::Window SettingsDialog::windowOfThisDialog() const
{
    for (settings::Window window : {settings::Window::Media, settings::Window::View, settings::Window::Other,
                                    settings::Window::Sound, settings::Window::System}) {
        if (objectName() == QLatin1String(settings::windowObjectName(window)))
            return window;
    }
    // Reached when the object name matches none of the windows above.
    return settings::Window::Main;
}

// To be called from the derived constructor, as it relies on the overrides. Controls must exist
// before they are bound, and be bound before loading, which only walks the bindings. Captions are
// fitted after the fonts are set, and the arranging follows the fitted sizes.
void SettingsDialog::setUpControls()
{
    formlayout::applyFrameStyle(this);
    buildControls();
    formlayout::applyDialogFont(this, font());
    for (QComboBox *box : findChildren<QComboBox *>()) {
        // The drop-down list is a window of its own.
        box->view()->setFont(font());
        formlayout::applyDialogFont(box->view(), font());
    }
    bindControls();
    loadFromSettings();
    formlayout::keepRadioTabStops(this);
    formlayout::fitCaptions(this);
    arrangeFittedControls();
}

void SettingsDialog::setTabStops(const QList<QWidget *> &order)
{
    // Kept beyond the chaining because showEvent() picks the first focus from it.
    m_tabStops = order;
    formlayout::chainTabOrder(order);
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // Settings of other dialogs may have changed since the variant switch.
    applyOpenMsxRules();
    // Fitted again because applyVariant() may have changed captions since the last showing.
    formlayout::fitCaptions(this);
    arrangeFittedControls();
    // A dialog that already has a focus widget keeps it when shown again.
    if (!focusWidget())
        formlayout::focusFirstStop(m_tabStops);
    FormWindow::showEvent(event);
}

void SettingsDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape with a modifier goes on to the base class. Closing undoes nothing, since the bound
    // controls write their changes as they happen.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    FormWindow::keyPressEvent(event);
}
