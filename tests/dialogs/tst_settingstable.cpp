#include "config/ConfigFile.h"
#include "core/SettingsRules.h"
#include "core/SettingsTable.h"
#include "dialogs/IntField.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/OtherDialog.h"
#include "dialogs/SoundDialog.h"
#include "dialogs/SystemDialog.h"
#include "dialogs/ViewDialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using settings::Kind;
using settings::Setting;

Q_DECLARE_METATYPE(const Setting *)

namespace {

/// A value of the setting other than the one `s` holds, as the setting's plain text.
QString otherValue(const Setting &setting, const LaunchSettings &s)
{
    const QString now = setting.valueText(s);
    switch (setting.kind) {
    case Kind::Flag:
        return now == QLatin1String("True") ? QStringLiteral("False") : QStringLiteral("True");
    case Kind::Choice:
        for (const settings::ChoiceButton &button : setting.buttons) {
            if (QString::number(button.value) != now)
                return QString::number(button.value);
        }
        break;
    case Kind::IntField:
    case Kind::Slider: {
        const int n = now.toInt();
        return QString::number(n < setting.range.max ? n + 1 : n - 1);
    }
    case Kind::ListItem:
        return mapperTypes().at((mapperTypes().indexOf(now) + 1) % mapperTypes().size());
    case Kind::Text:
    case Kind::FileName:
        return now + QStringLiteral("ゲーム") + QLatin1String(setting.name);
    }
    return now;
}

/// What a control shows, as the plain text of its setting's value.
QString shown(const Setting &setting, QWidget *dialog)
{
    if (setting.kind == Kind::Choice) {
        for (const settings::ChoiceButton &button : setting.buttons) {
            auto *radio = dialog->findChild<QRadioButton *>(QLatin1String(button.objectName));
            if (radio && radio->isChecked())
                return QString::number(button.value);
        }
        return QStringLiteral("(none)");
    }
    QWidget *control = dialog->findChild<QWidget *>(QLatin1String(setting.objectName));
    if (auto *field = qobject_cast<IntField *>(control))
        return field->text();
    if (auto *box = qobject_cast<QCheckBox *>(control))
        return box->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    if (auto *slider = qobject_cast<QSlider *>(control))
        return QString::number(slider->value());
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *list = qobject_cast<QComboBox *>(control))
        return list->currentText();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    return QStringLiteral("(no control)");
}

/// Changes the control as a user's edit would, to the setting's value `value`. False when the
/// control only shows its value.
bool change(const Setting &setting, QWidget *dialog, const QString &value)
{
    if (setting.kind == Kind::Choice) {
        for (const settings::ChoiceButton &button : setting.buttons) {
            if (QString::number(button.value) == value)
                dialog->findChild<QRadioButton *>(QLatin1String(button.objectName))->setChecked(true);
        }
        return true;
    }
    QWidget *control = dialog->findChild<QWidget *>(QLatin1String(setting.objectName));
    if (auto *field = qobject_cast<IntField *>(control))
        field->setText(value);
    else if (auto *box = qobject_cast<QCheckBox *>(control))
        box->setChecked(value == QLatin1String("True"));
    else if (auto *slider = qobject_cast<QSlider *>(control))
        slider->setValue(value.toInt());
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(value);
    else if (auto *list = qobject_cast<QComboBox *>(control); list && list->isEditable())
        list->setEditText(value);
    else if (list)
        list->setCurrentIndex(list->findText(value));
    else
        return false;
    return true;
}

/// The signals by which a control tells of a change, for a check that loading sends none.
QList<std::shared_ptr<QSignalSpy>> changeSpies(const Setting &setting, QWidget *dialog)
{
    QList<std::shared_ptr<QSignalSpy>> spies;
    if (setting.kind == Kind::Choice) {
        for (const settings::ChoiceButton &button : setting.buttons)
            spies << std::make_shared<QSignalSpy>(dialog->findChild<QRadioButton *>(QLatin1String(button.objectName)),
                                                  &QAbstractButton::toggled);
        return spies;
    }
    QWidget *control = dialog->findChild<QWidget *>(QLatin1String(setting.objectName));
    if (auto *box = qobject_cast<QCheckBox *>(control))
        spies << std::make_shared<QSignalSpy>(box, &QAbstractButton::toggled);
    else if (auto *slider = qobject_cast<QSlider *>(control))
        spies << std::make_shared<QSignalSpy>(slider, &QSlider::valueChanged);
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        spies << std::make_shared<QSignalSpy>(edit, &QLineEdit::textChanged);
    else if (auto *list = qobject_cast<QComboBox *>(control)) {
        spies << std::make_shared<QSignalSpy>(list, &QComboBox::currentTextChanged);
        spies << std::make_shared<QSignalSpy>(list, &QComboBox::currentIndexChanged);
    }
    return spies;
}

QString captionOf(const QWidget *w)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    return QString();
}

} // namespace

/// Walks the declarations of the settings: each one's value survives a save and a load, reaches its
/// control and comes back from it, and its controls are enabled per emulator as declared.
class SettingsTableTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void declarations();
    void savedAndLoaded_data();
    void savedAndLoaded();
    void reachesItsControl_data();
    void reachesItsControl();
    void enabledPerEmulator_data();
    void enabledPerEmulator();

private:
    QWidget *dialogOf(settings::Window window) const;
    void addRows(bool withControlOnly);

    QTemporaryDir m_startdir;
    LaunchSettings m_settings;
    std::unique_ptr<MediaDialog> m_media;
    std::unique_ptr<ViewDialog> m_view;
    std::unique_ptr<OtherDialog> m_other;
    std::unique_ptr<SoundDialog> m_sound;
    std::unique_ptr<SystemDialog> m_system;
};

void SettingsTableTest::initTestCase()
{
    QVERIFY(m_startdir.isValid());
    m_media = std::make_unique<MediaDialog>(m_settings, m_startdir.path());
    m_view = std::make_unique<ViewDialog>(m_settings);
    m_other = std::make_unique<OtherDialog>(m_settings);
    m_sound = std::make_unique<SoundDialog>(m_settings);
    m_system = std::make_unique<SystemDialog>(m_settings);
}

void SettingsTableTest::cleanupTestCase()
{
    m_media.reset();
    m_view.reset();
    m_other.reset();
    m_sound.reset();
    m_system.reset();
}

void SettingsTableTest::init()
{
    m_settings = LaunchSettings();
    for (SettingsDialog *dialog : std::initializer_list<SettingsDialog *>{m_media.get(), m_view.get(), m_other.get(),
                                                                          m_sound.get(), m_system.get()})
        dialog->loadFromSettings();
}

QWidget *SettingsTableTest::dialogOf(settings::Window window) const
{
    switch (window) {
    case settings::Window::Media:
        return m_media.get();
    case settings::Window::View:
        return m_view.get();
    case settings::Window::Other:
        return m_other.get();
    case settings::Window::Sound:
        return m_sound.get();
    case settings::Window::System:
        return m_system.get();
    case settings::Window::Main:
        break;
    }
    return nullptr;
}

void SettingsTableTest::addRows(bool withControlOnly)
{
    QTest::addColumn<const Setting *>("setting");
    for (const Setting &setting : settings::all()) {
        if (withControlOnly && (setting.window == settings::Window::Main || setting.kind == Kind::FileName))
            continue;
        QTest::newRow(setting.name) << &setting;
    }
}

// Each name, field, file line and entry is declared once; lines 1 to 46 are all held (line 3 repeats
// disk A); every setting of a dialog lives in a dialog of that objectName.
void SettingsTableTest::declarations()
{
    QSet<QString> names;
    QMap<int, QString> lines;
    QSet<QString> entries;
    for (const Setting &setting : settings::all()) {
        QVERIFY2(!names.contains(QLatin1String(setting.name)), setting.name);
        names << QLatin1String(setting.name);
        if (setting.fileLine) {
            QVERIFY2(!lines.contains(setting.fileLine), setting.name);
            lines.insert(setting.fileLine, QLatin1String(setting.name));
            QCOMPARE(settings::ofLine(setting.fileLine), &setting);
        }
        if (setting.fileEntry) {
            QVERIFY2(!setting.fileLine, setting.name);
            QVERIFY2(!entries.contains(QLatin1String(setting.fileEntry)), setting.fileEntry);
            entries << QLatin1String(setting.fileEntry);
            QCOMPARE(settings::ofEntry(QLatin1String(setting.fileEntry)), &setting);
        }
        if (setting.flag)
            QCOMPARE(settings::ofField(setting.flag), &setting);
        if (setting.text)
            QCOMPARE(settings::ofField(setting.text), &setting);
        if (setting.number)
            QCOMPARE(settings::ofField(setting.number), &setting);
        if (setting.kind == Kind::IntField || setting.kind == Kind::Slider)
            QVERIFY2(setting.range.min < setting.range.max, setting.name);
        if (QWidget *dialog = dialogOf(setting.window))
            QCOMPARE(dialog->objectName(), QLatin1String(settings::windowObjectName(setting.window)));
    }
    for (int line = 1; line <= config::lineCount; ++line)
        QVERIFY2(line == 3 || lines.contains(line), qPrintable(QString::number(line)));
    QCOMPARE(settings::ofLine(3), settings::ofLine(2));
    QCOMPARE(settings::ofLine(config::lineCount + 1), nullptr);
}

void SettingsTableTest::savedAndLoaded_data()
{
    addRows(false);
}

// A changed value comes back from its configuration file; a setting the file does not hold keeps the
// value the file's other lines give it.
void SettingsTableTest::savedAndLoaded()
{
    QFETCH(const Setting *, setting);
    LaunchSettings s;
    const QString value = otherValue(*setting, s);
    setting->setValueText(s, value);
    QCOMPARE(setting->valueText(s), value);

    const QByteArray bytes = config::writeConfig(s);
    LaunchSettings loaded;
    config::readConfig(bytes, loaded, {});
    const bool inFile = setting->fileLine || setting->fileEntry;
    QCOMPARE(setting->valueText(loaded), inFile ? value : setting->valueText(LaunchSettings{}));
    // The file written back is the same.
    QCOMPARE(config::writeConfig(loaded), bytes);
    // A setting of an entry adds its line only when set.
    QCOMPARE(bytes.count("\r\n"), config::lineCount + (setting->fileEntry ? 1 : 0));
}

void SettingsTableTest::reachesItsControl_data()
{
    addRows(true);
}

// Loading shows the record's value in the control without a change signal; the user's change of the
// control is in the record at once.
void SettingsTableTest::reachesItsControl()
{
    QFETCH(const Setting *, setting);
    auto *dialog = static_cast<SettingsDialog *>(dialogOf(setting->window));
    QVERIFY(dialog);
    if (setting->kind != Kind::Choice)
        QVERIFY2(dialog->findChild<QWidget *>(QLatin1String(setting->objectName)), setting->objectName);

    const QString value = otherValue(*setting, m_settings);
    setting->setValueText(m_settings, value);
    const LaunchSettings loaded = m_settings;
    const auto spies = changeSpies(*setting, dialog);
    dialog->loadFromSettings();
    QCOMPARE(shown(*setting, dialog), setting->valueText(m_settings));
    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
    QVERIFY(m_settings == loaded);

    // And back: the user changes the control to the default and to the value again.
    const QString defaultValue = setting->valueText(LaunchSettings{});
    if (!change(*setting, dialog, defaultValue))
        return; // a label showing a text its dialog's handlers write
    QCOMPARE(setting->valueText(m_settings), defaultValue);
    QVERIFY(change(*setting, dialog, value));
    QCOMPARE(setting->valueText(m_settings), value);
}

void SettingsTableTest::enabledPerEmulator_data()
{
    addRows(true);
}

// Every control of a setting that not every emulator uses is enabled exactly for the emulators that
// use it; the others keep their state; relabelled controls carry the emulator's caption (openMSX
// shows fMSX-DOS's); a reason openMSX has no use for a setting is its controls' tooltip under openMSX.
void SettingsTableTest::enabledPerEmulator()
{
    QFETCH(const Setting *, setting);
    auto *dialog = static_cast<SettingsDialog *>(dialogOf(setting->window));
    QMap<QWidget *, bool> before;
    for (const char *name : setting->controls()) {
        const QList<QWidget *> found = dialog->findChildren<QWidget *>(QLatin1String(name));
        QCOMPARE(found.size(), 1);
        before.insert(found.first(), found.first()->isEnabledTo(dialog));
    }
    for (Variant variant : {Variant::AT, Variant::OpenMsx, Variant::Dos, Variant::OpenMsx, Variant::AT}) {
        dialog->applyVariant(variant);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QByteArray where = QByteArray(setting->name) + " " + it.key()->objectName().toLatin1();
            const bool expected = setting->switchesEnabled() ? setting->usedIn(variant) : it.value();
            QVERIFY2(it.key()->isEnabledTo(dialog) == expected, where.constData());
            if (setting->openMsxReason)
                QCOMPARE(it.key()->toolTip(),
                         variant == Variant::OpenMsx ? QString::fromUtf8(setting->openMsxReason) : QString());
        }
        if (setting->dosCaption) {
            QWidget *own = dialog->findChild<QWidget *>(QLatin1String(setting->objectName));
            QCOMPARE(captionOf(own),
                     QString::fromUtf8(variant == Variant::AT ? setting->atCaption : setting->dosCaption));
        }
    }
}

QTEST_MAIN(SettingsTableTest)
#include "tst_settingstable.moc"
