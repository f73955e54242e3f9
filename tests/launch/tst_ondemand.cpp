// Windows made on demand: until a dialog is first opened only the main window exists, and what the settings
// give the emulator and the configuration files is the same as with every window made at start-up.
#include "support_launch.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/OtherDialog.h"
#include "dialogs/SoundDialog.h"
#include "dialogs/SystemDialog.h"
#include "dialogs/ViewDialog.h"
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

/// What a user sees of a dialog: every named control's enabled state, caption or text, and check state.
QStringList stateOf(const QWidget *dialog)
{
    QStringList state;
    for (const QWidget *w : dialog->findChildren<QWidget *>()) {
        if (w->objectName().isEmpty())
            continue;
        QString line = w->objectName() + (w->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            line += QLatin1Char(' ') + button->text() + (button->isChecked() ? QStringLiteral(" [x]") : QString());
        else if (const auto *label = qobject_cast<const QLabel *>(w))
            line += QLatin1Char(' ') + label->text();
        else if (const auto *edit = qobject_cast<const QLineEdit *>(w))
            line += QLatin1Char(' ') + edit->text();
        state << line;
    }
    return state;
}

struct Outcome
{
    QByteArray saved;    ///< the configuration file saved before any dialog was opened
    QByteArray response; ///< FMSX.CFG as the emulator found it
    QStringList dialogs; ///< what the dialogs show when opened afterwards
    bool madeEarly = false;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class OnDemandTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAsEveryWindowMade_data();
    void sameAsEveryWindowMade();

private:
    Outcome run(bool onDemand, bool fmsxAt);
};

Outcome OnDemandTest::run(bool onDemand, bool fmsxAt)
{
    Outcome outcome;
    StandinFolder folder;
    if (!folder.problem().isEmpty()) {
        QTest::qFail(qPrintable(folder.problem()), __FILE__, __LINE__);
        return outcome;
    }
    platform::MessageBox::setHandler([](const platform::MessageBox::Shown &shown) { return shown.buttons.first(); });
    QDir().mkdir(QStringLiteral("cfgs"));
    std::unique_ptr<AppWindows> windows = onDemand ? createWindowsOnDemand() : createWindows();
    MainWindow *main = windows->mainWindow;
    main->show();
    if (fmsxAt) {
        main->selectVariant(Variant::AT);
        main->switchToFmsxAt();
    }
    outcome.madeEarly = windows->mediaDialog || windows->soundDialog || windows->aboutBox;

    main->saveConfiguration(QStringLiteral("given"));
    outcome.saved = readFile(QStringLiteral("cfgs/given"));
    main->launch();
    if (!folder.starts().isEmpty())
        outcome.response = folder.starts().constLast().cfg;

    main->openOtherDialog();
    for (QWidget *dialog :
         std::initializer_list<QWidget *>{windows->mediaDialog, windows->viewDialog, windows->soundDialog,
                                          windows->otherDialog, windows->systemDialog}) {
        if (dialog)
            outcome.dialogs << dialog->objectName() << stateOf(dialog);
    }
    platform::MessageBox::setHandler({});
    return outcome;
}

void OnDemandTest::sameAsEveryWindowMade_data()
{
    QTest::addColumn<bool>("fmsxAt");
    QTest::newRow("fMSX-DOS") << false;
    QTest::newRow("fMSX-AT, switched before any dialog exists") << true;
}

void OnDemandTest::sameAsEveryWindowMade()
{
    QFETCH(bool, fmsxAt);
    const Outcome eager = run(false, fmsxAt);
    const Outcome onDemand = run(true, fmsxAt);
    QVERIFY(eager.madeEarly);
    QVERIFY2(!onDemand.madeEarly, "the dialogs were made before one was opened");
    QVERIFY(!eager.saved.isEmpty());
    QCOMPARE(onDemand.saved, eager.saved);
    QVERIFY(!eager.response.isEmpty());
    QCOMPARE(onDemand.response, eager.response);
    QVERIFY(!eager.dialogs.isEmpty());
    QCOMPARE(onDemand.dialogs, eager.dialogs);
}

QTEST_MAIN(OnDemandTest)
#include "tst_ondemand.moc"
