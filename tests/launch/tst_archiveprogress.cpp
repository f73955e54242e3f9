// A launch through the launch button with its disk in an archive: the extraction before the run and the
// write-back after it each show the main window's progress window while they last. The work is held at each
// report it gives until the window has been seen, so that both last long enough on any machine.
#include "support_launch.h"
#include "support_lzh.h"

#include "app/MainWindow.h"
#include "archive/LongOperation.h"

#include <QApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>

namespace {

QProgressDialog *progressWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("archiveProgress") && widget->isVisible())
            return qobject_cast<QProgressDialog *>(widget);
    }
    return nullptr;
}

} // namespace

class ArchiveProgressLaunchTest : public QObject
{
    Q_OBJECT

private slots:
    void launchShowsBothOperations_data();
    void launchShowsBothOperations();
};

void ArchiveProgressLaunchTest::launchShowsBothOperations_data()
{
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QStringList>("labels"); // the first line of each window, in order, or its whole text
    QTest::newRow("ZIP") << "GAMES.ZIP"
                         << QStringList{"「GAMES.ZIP」から取り出しています…", "「GAMES.ZIP」に書き戻しています…"};
    QTest::newRow("LZH") << "GAMES.LZH"
                         << QStringList{"「GAMES.LZH」から取り出しています…", "「GAMES.LZH」に書き戻しています…"};
}

void ArchiveProgressLaunchTest::launchShowsBothOperations()
{
    QFETCH(QString, archiveName);
    QFETCH(QStringList, labels);

    LaunchFixture f;
    QVERIFY2(f.problem().isEmpty(), qPrintable(f.problem()));
    const QString arc = f.mediaPath(archiveName);
    const QByteArray disk = lzh::image(800000, 3);
    const lzh::Members members{{"BIG.DSK", disk}, {"GAME.ROM", lzh::image(16384, 4)}};
    QVERIFY(archiveName.endsWith(".ZIP") ? lzh::makeZip(arc, members) : lzh::make(arc, members));
    f.form()->settings().diskA = arc + "*BIG.DSK";
    f.form()->selectVariant(Variant::Dos);
    f.form()->switchToFmsxDos();
    f.control({"poke a 737290 SAVED"});

    // Each window as it was seen: its text, and whether it belonged to the main window. A report waits for a
    // permit, which the sampler gives once it has seen the window, one at a time.
    QStringList seen;
    bool ownedByMainWindow = true;
    QPointer<QProgressDialog> last;
    QSemaphore permits;
    std::atomic<bool> neverSeen{false};
    std::atomic<bool> inPlace{false};
    std::atomic<int> held{0};
    archive::setProgressObserver([&](uint64_t, uint64_t) {
        // Work on the window's own thread could never be seen while held.
        if (QThread::currentThread() == qApp->thread())
            inPlace = true;
        else {
            ++held;
            if (!permits.tryAcquire(1, 60000))
                neverSeen = true;
            --held;
        }
    });
    QTimer sampler;
    sampler.setInterval(10);
    connect(&sampler, &QTimer::timeout, [&] {
        QProgressDialog *window = progressWindow();
        if (!window)
            return;
        if (window != last) {
            last = window;
            seen << window->labelText();
            ownedByMainWindow = ownedByMainWindow && window->parentWidget() == f.form();
        }
        if (held > 0 && permits.available() == 0)
            permits.release();
    });
    sampler.start();

    f.form()->launchButton->click();
    sampler.stop();
    archive::setProgressObserver({});

    QVERIFY(!inPlace);
    QVERIFY(!neverSeen);
    QCOMPARE(f.boxTexts(), QStringList{"-rom 1,1"});
    QCOMPARE(seen.size(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY2(seen[i] == labels[i] || seen[i].startsWith(labels[i] + '\n'), qPrintable(seen[i]));
    QVERIFY(ownedByMainWindow);
    QCOMPARE(progressWindow(), nullptr);
    // The run's save went back into the archive.
    const QByteArray saved = lzh::poked(disk, 737290, "SAVED");
    QCOMPARE(archiveName.endsWith(".ZIP") ? lzh::zipMember(arc, "BIG.DSK") : lzh::member(arc, "BIG.DSK"), saved);
}

QTEST_MAIN(ArchiveProgressLaunchTest)
#include "tst_archiveprogress.moc"
