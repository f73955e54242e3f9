/*
 * Clicks through the dialog of the other settings and checks that each change is in the settings
 * record at once, and that loading the record shows it again. The fixture builds a new dialog for
 * each test and holds the form, the record and the temporary directory. It also stands in for the
 * file dialogs: a click on a file button adds to m_requests and takes its reply from m_answers,
 * where an empty list means a cancel. The two file tests follow the chosen name on into the
 * fMSX-DOS option text.
 */
#include "dialogs/OtherDialog.h"
#include "emulators/fmsx/OptionText.h"
#include "platform/FileDialog.h"
#include "support_dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace FileDialog = platform::FileDialog;

namespace {

QString dosOptionText(const LaunchSettings &s)
{
    return option::optionText(s, option::head(s), {}, Variant::Dos, {});
}

} // namespace

// QObject has to be the first base class, as moc requires.
class OtherDialogTest : public QObject, private dialogtest::DialogFixture<OtherDialog>
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void designedState();
    void textFontDialog();
    void musicOutputDialog();
    void userChangesWriteTheRecord();
};

void OtherDialogTest::init()
{
    // The dialog takes the current directory at its creation as its file dialogs' first folder.
    setUpDialog();
}

void OtherDialogTest::cleanup()
{
    tearDownDialog();
}

void OtherDialogTest::designedState()
{
    OtherDialog &f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("その他の設定"));
    QCOMPARE(f.size(), QSize(378, 355));
    QVERIFY(f.startupMessagesCheck->isChecked());
    QVERIFY(!f.v9938OpsCheck->isChecked());
    QCOMPARE(f.invalidZ80Check->text(), QStringLiteral("Z80不正命令"));
    QVERIFY(f.port1Button->isChecked());
    QVERIFY(!f.swapButtonsCheck->isChecked());
    QVERIFY(!f.painterCheck->isChecked());
    QCOMPARE(f.painterCheck->text(), QStringLiteral("PAINTER.ROMを読み込む。"));

    // Keyboard focus exists only in an active window, so this comes before the focus and Tab
    // checks.
    QVERIFY(dialogtest::showActive(&f));
    QVERIFY(f.textFontButton->hasFocus());
    // Tab passes over the debug boxes and `swap`; the joystick frame is one stop at its selected port.
    QCOMPARE(dialogtest::tabChain(f.textFontButton, 4),
             QStringList({"textfont_button", "kyoku", "painter", "port1", "textfont_button"}));
    // A click still takes them.
    dialogtest::click(f.diskMessagesCheck);
    QVERIFY(f.diskMessagesCheck->hasFocus());
    QVERIFY(f.diskMessagesCheck->isChecked());
    QVERIFY2(dialogtest::cutCaptions(&f).isEmpty(), qPrintable(dialogtest::cutCaptions(&f).join(u", ")));
    QVERIFY2(dialogtest::foreignFonts(&f).isEmpty(), qPrintable(dialogtest::foreignFonts(&f).join(u", ")));
}

void OtherDialogTest::textFontDialog()
{
    OtherDialog &f = *m_form;

    // Cancelled: the font file stays "DEFAULT.FNT".
    dialogtest::click(f.textFontButton);
    QCOMPARE(m_requests.size(), 1);
    // A reference into the list, valid only until the next click appends a request; read it before
    // then.
    const FileDialog::Request &first = m_requests.at(0);
    QCOMPARE(first.kind, FileDialog::Kind::Open);
    QCOMPARE(first.fileName, QStringLiteral("DEFAULT.FNT"));
    QCOMPARE(first.filter, QStringLiteral("フォントファイル(*.FNT)|*.FNT|すべてのファイル(*.*)|*.*"));
    QCOMPARE(first.filterIndex, 0);
    // Compared as QDir, so that a different spelling of the same folder, such as a trailing slash,
    // does not count.
    QCOMPARE(QDir(first.initialFolder), QDir(m_dir->path()));
    QCOMPARE(m_settings.textFont, QStringLiteral("DEFAULT.FNT"));
    // The spaces on both sides make sure the name stands as a whole argument.
    QVERIFY(dosOptionText(m_settings).contains(QStringLiteral(" -font DEFAULT.FNT ")));

    // Confirmed: the full path is the setting, and the next time the dialog proposes it.
    const QString font = m_dir->filePath(QStringLiteral("KANJI.FNT"));
    QFile file(font);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_answers << font;
    dialogtest::click(f.textFontButton);
    QCOMPARE(m_settings.textFont, font);
    // No answer is left, so this third click is a cancel: it shows the proposed name and must
    // leave the setting alone.
    dialogtest::click(f.textFontButton);
    QCOMPARE(m_requests.at(2).fileName, font);
    QCOMPARE(m_settings.textFont, font);
}

void OtherDialogTest::musicOutputDialog()
{
    OtherDialog &f = *m_form;
    QVERIFY(!dosOptionText(m_settings).contains(QStringLiteral("-logsnd")));

    // A cancel before any file keeps the music output off.
    dialogtest::click(f.musicOutputButton);
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(m_requests.at(0).kind, FileDialog::Kind::Save);
    QVERIFY(m_requests.at(0).fileName.isEmpty());
    QVERIFY(m_requests.at(0).title.isEmpty());
    QVERIFY(m_requests.at(0).filter.isEmpty());
    QCOMPARE(QDir(m_requests.at(0).initialFolder), QDir(m_dir->path()));
    QVERIFY(m_settings.musicOutputFile.isEmpty());

    // Confirmed, then cancelled: the file stays, and fMSX-DOS gets it.
    const QString music = m_dir->filePath(QStringLiteral("music.log"));
    // One answer for two clicks: the first takes it, the second finds none and is cancelled.
    m_answers << music;
    dialogtest::click(f.musicOutputButton);
    dialogtest::click(f.musicOutputButton);
    QCOMPARE(m_requests.size(), 3);
    QCOMPARE(m_requests.at(2).fileName, music);
    QCOMPARE(m_settings.musicOutputFile, music);
    QVERIFY(dosOptionText(m_settings).contains(QStringLiteral(" -logsnd ") + music + QLatin1Char(' ')));
}

void OtherDialogTest::userChangesWriteTheRecord()
{
    OtherDialog &f = *m_form;
    QVERIFY(dialogtest::showActive(&f));
    dialogtest::click(f.v9938OpsCheck);
    dialogtest::click(f.memoryMessagesCheck);
    // The startup messages are on from the beginning and give 1; the two clicks add 2 and 8,
    // making 11.
    QCOMPARE(m_settings.debugMask(), 1 + 2 + 8);
    dialogtest::click(f.port2Button);
    QCOMPARE(m_settings.joystickPort, JoystickPort::Port2);
    dialogtest::click(f.swapButtonsCheck);
    QCOMPARE(m_settings.swapButtons, true);
    dialogtest::click(f.painterCheck);
    QCOMPARE(m_settings.painterRom, true);

    // Loading shows the record, file names included.
    m_settings.debugWeight1 = false;
    m_settings.joystickPort = JoystickPort::None;
    m_settings.painterRom = false;
    m_settings.textFont = m_dir->filePath(QStringLiteral("A.FNT"));
    // Setting the controls while loading could write back through their change handlers; this copy
    // proves that the record comes out unchanged.
    const LaunchSettings loaded = m_settings;
    f.loadFromSettings();
    QVERIFY(!f.startupMessagesCheck->isChecked());
    QVERIFY(f.noJoystickButton->isChecked());
    QVERIFY(!f.painterCheck->isChecked());
    QVERIFY(m_settings == loaded);
    dialogtest::click(f.textFontButton);
    QCOMPARE(m_requests.last().fileName, m_dir->filePath(QStringLiteral("A.FNT")));
}

QTEST_MAIN(OtherDialogTest)
#include "tst_other.moc"
