// The progress window of long extractions and write-backs, with real ZIP archives (made by Info-ZIP's zip,
// read back by unzip) and real LZH archives (made by lha, read back by lhasa) through the archive library's
// commands.
// A long operation is made long by holding its work at each report it gives until the window has been
// seen, so that no test depends on the machine's speed.
#include "app/ArchiveCommandProgress.h"
#include "archive/ArchiveBackend.h"
#include "archive/ArchiveLibrary.h"
#include "archive/LongOperation.h"
#include "launch/support_lzh.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

constexpr qsizetype bigSize = 2 * 1024 * 1024;

QProgressDialog *progressWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("archiveProgress"))
            return qobject_cast<QProgressDialog *>(widget);
    }
    return nullptr;
}

/// What the window showed at one moment.
struct Sample
{
    QString label;
    int value = 0;
    int maximum = 0;
};

/// The bytes done a label shows, for comparing: "1.5 MB / 2.0 MB" gives 1.5 * 1024 * 1024.
double doneOf(const QString &label)
{
    static const QRegularExpression amount(QStringLiteral("\\n([0-9.]+) (B|KB|MB) / [0-9.]+ (KB|MB)$"));
    const QRegularExpressionMatch match = amount.match(label);
    if (!match.hasMatch())
        return -1;
    const double scale = match.captured(2) == QLatin1String("MB")   ? 1024.0 * 1024.0
                         : match.captured(2) == QLatin1String("KB") ? 1024.0
                                                                    : 1.0;
    return match.captured(1).toDouble() * scale;
}

QByteArray unzipped(const QString &archive, const QString &member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    if (!unzip.waitForFinished(60000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return QByteArray();
    return unzip.readAllStandardOutput();
}

} // namespace

class ArchiveProgressTest : public QObject
{
    Q_OBJECT

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void bytesDone_data();
    void bytesDone();
    void shortOperationShowsNoWindow_data();
    void shortOperationShowsNoWindow();
    void messageFromTheWork_data();
    void messageFromTheWork();
    void withoutRunnerInPlace();

private:
    /// Creates GAMES.ZIP (A.ROM, BIG.DSK of bigSize, C.ROM, deflated) or, with `lzh`, GAMES.LZH alike.
    QString makeArchive(bool lzh, qsizetype bigBytes = bigSize);
    /// Extracts BIG.DSK into the staging folder, or (writeBack) changes the staged copy and writes it back; checks
    /// the result with the independent reader.
    void runOperation(const QString &archivePath, bool writeBack);
    void startWatching(bool hold);
    void stopWatching();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_stage;
    QByteArray m_big;
    QWidget m_owner;
    QTimer m_sampler;
    QList<Sample> m_samples;
    int m_ticks = 0;
    int m_shows = 0;
    bool m_running = false;
    // Held reports wait for a permit; the sampler gives one to a waiting report once it has seen the window.
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_neverSeen{false};
    std::atomic<bool> m_inPlace{false};
    std::atomic<int> m_held{0};
    QSemaphore m_permits;
};

void ArchiveProgressTest::initTestCase()
{
    m_owner.setWindowTitle(QStringLiteral("owner"));
    m_owner.resize(400, 300);
    m_owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_owner));
    // Every window the program shows, counted as it appears.
    qApp->installEventFilter(this);
    m_sampler.setInterval(10);
    connect(&m_sampler, &QTimer::timeout, this, [this] {
        if (!m_running)
            return;
        ++m_ticks;
        const QProgressDialog *window = progressWindow();
        if (!window || !window->isVisible())
            return;
        if (m_samples.isEmpty() || m_samples.last().label != window->labelText() ||
            m_samples.last().value != window->value())
            m_samples << Sample{window->labelText(), window->value(), window->maximum()};
        if (m_held > 0 && m_permits.available() == 0)
            m_permits.release();
    });
}

void ArchiveProgressTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_stage = m_dir->filePath(QStringLiteral("stage")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(m_stage));
    showArchiveProgress(&m_owner);
    archive::setProgressObserver([this](uint64_t, uint64_t) {
        // Work on the window's own thread could never be seen while held.
        if (QThread::currentThread() == qApp->thread())
            m_inPlace = true;
        else if (m_hold) {
            ++m_held;
            if (!m_permits.tryAcquire(1, 60000))
                m_neverSeen = true;
            --m_held;
        }
    });
    m_inPlace = false;
    m_neverSeen = false;
    m_samples.clear();
    m_ticks = 0;
    m_shows = 0;
}

void ArchiveProgressTest::cleanup()
{
    stopWatching();
    QVERIFY2(!m_neverSeen, "a held report waited a minute for the window");
    QVERIFY2(!m_inPlace, "the work ran on the window's thread");
    archive::setLongOperationRunner({});
    archive::setProgressObserver({});
    platform::MessageBox::setHandler({});
    platform::DynamicLibrary::setLibraryDirectory(QString());
    m_dir.reset();
}

bool ArchiveProgressTest::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("archiveProgress"))
        ++m_shows;
    return false;
}

QString ArchiveProgressTest::makeArchive(bool lzh, qsizetype bigBytes)
{
    m_big = lzh::image(bigBytes, 7);
    const lzh::Members members{{QStringLiteral("A.ROM"), lzh::image(40000, 1)},
                               {QStringLiteral("BIG.DSK"), m_big},
                               {QStringLiteral("C.ROM"), lzh::image(30000, 2)}};
    const QString archivePath = m_dir->filePath(lzh ? QStringLiteral("GAMES.LZH") : QStringLiteral("GAMES.ZIP"));
    if (lzh) {
        if (!lzh::make(archivePath, members))
            return QString();
        return archivePath;
    }
    QTemporaryDir scratch;
    QStringList args{QStringLiteral("-q"), QStringLiteral("-X"), archivePath};
    for (const auto &[name, bytes] : members) {
        if (!lzh::writeFile(scratch.filePath(name), bytes))
            return QString();
        args << name;
    }
    QProcess zip;
    zip.setWorkingDirectory(scratch.path());
    zip.start(QStringLiteral("zip"), args);
    if (!zip.waitForFinished(60000) || zip.exitCode() != 0)
        return QString();
    return archivePath;
}

void ArchiveProgressTest::startWatching(bool hold)
{
    m_hold = hold;
    m_running = true;
    m_sampler.start();
}

void ArchiveProgressTest::stopWatching()
{
    m_running = false;
    m_hold = false;
    m_sampler.stop();
    // A permit left over would let a later held report pass unseen.
    while (m_permits.tryAcquire())
        ;
}

void ArchiveProgressTest::runOperation(const QString &archivePath, bool writeBack)
{
    const std::unique_ptr<archive::ArchiveBackend> backend = archive::backendFor(archivePath);
    if (!writeBack) {
        QVERIFY(backend->extract(QStringLiteral("BIG.DSK"), m_stage).ok);
        QCOMPARE(lzh::fileBytes(m_stage + QStringLiteral("BIG.DSK")), m_big);
        return;
    }
    const QByteArray saved = lzh::poked(m_big, m_big.size() / 2, "SAVED GAME");
    QVERIFY(lzh::writeFile(m_stage + QStringLiteral("BIG.DSK"), saved));
    QVERIFY(backend->writeBack(QStringLiteral("BIG.DSK"), m_stage).ok);
    const bool isZip = archivePath.endsWith(QLatin1String(".ZIP"));
    QCOMPARE(isZip ? unzipped(archivePath, QStringLiteral("BIG.DSK")) : lzh::member(archivePath, "BIG.DSK"), saved);
    QCOMPARE(isZip ? unzipped(archivePath, QStringLiteral("A.ROM")) : lzh::member(archivePath, "A.ROM"),
             lzh::image(40000, 1));
}

void ArchiveProgressTest::bytesDone_data()
{
    QTest::addColumn<bool>("lzh");
    QTest::addColumn<bool>("writeBack");
    QTest::addColumn<QString>("action");
    QTest::newRow("ZIP extraction") << false << false << QStringLiteral("「GAMES.ZIP」から取り出しています…");
    QTest::newRow("ZIP write-back") << false << true << QStringLiteral("「GAMES.ZIP」に書き戻しています…");
    QTest::newRow("LZH extraction") << true << false << QStringLiteral("「GAMES.LZH」から取り出しています…");
    QTest::newRow("LZH write-back") << true << true << QStringLiteral("「GAMES.LZH」に書き戻しています…");
}

void ArchiveProgressTest::bytesDone()
{
    QFETCH(bool, lzh);
    QFETCH(bool, writeBack);
    QFETCH(QString, action);
    const QString archivePath = makeArchive(lzh);
    QVERIFY(!archivePath.isEmpty());

    startWatching(true);
    runOperation(archivePath, writeBack);
    stopWatching();

    // The window appeared once, named the archive and what was done to it, and told the bytes done growing
    // on a real bar; the event loop went on meanwhile.
    QCOMPARE(m_shows, 1);
    QVERIFY(m_ticks > 0);
    QStringList labels;
    for (const Sample &sample : std::as_const(m_samples))
        labels << sample.label;
    QVERIFY2(m_samples.size() >= 2, qPrintable(labels.join(" | ")));
    double before = -1;
    qsizetype firstBytes = -1;
    for (qsizetype i = 0; i < m_samples.size(); ++i) {
        const Sample &sample = m_samples[i];
        QVERIFY2(sample.label.startsWith(action + QLatin1Char('\n')), qPrintable(sample.label));
        const double done = doneOf(sample.label);
        if (done < 0) {
            // An LZH write-back codes the member before it writes a byte: until then the archive's size, with
            // a busy bar.
            QVERIFY2(lzh && writeBack && firstBytes < 0, qPrintable(sample.label));
            QVERIFY2(sample.label.contains(QStringLiteral("\nサイズ: ")), qPrintable(sample.label));
            QCOMPARE(sample.maximum, 0);
            continue;
        }
        if (firstBytes < 0)
            firstBytes = i;
        QVERIFY2(done >= before, qPrintable(sample.label));
        before = done;
        QCOMPARE(sample.maximum, 1000);
    }
    QVERIFY2(firstBytes >= 0 && m_samples.size() - firstBytes >= 2, qPrintable(labels.join(" | ")));
    QVERIFY2(doneOf(m_samples[firstBytes].label) < doneOf(m_samples.last().label), qPrintable(labels.join(" | ")));
    QVERIFY(m_samples[firstBytes].value < m_samples.last().value);
    // Gone once the work is done.
    QCOMPARE(progressWindow(), nullptr);
}

void ArchiveProgressTest::shortOperationShowsNoWindow_data()
{
    QTest::addColumn<bool>("lzh");
    QTest::addColumn<bool>("writeBack");
    QTest::newRow("ZIP extraction") << false << false;
    QTest::newRow("ZIP write-back") << false << true;
    QTest::newRow("LZH extraction") << true << false;
    QTest::newRow("LZH write-back") << true << true;
}

void ArchiveProgressTest::shortOperationShowsNoWindow()
{
    QFETCH(bool, lzh);
    QFETCH(bool, writeBack);
    const QString archivePath = makeArchive(lzh, 20000);
    QVERIFY(!archivePath.isEmpty());

    startWatching(false);
    runOperation(archivePath, writeBack);
    stopWatching();

    QCOMPARE(m_shows, 0);
    QCOMPARE(progressWindow(), nullptr);
}

void ArchiveProgressTest::messageFromTheWork_data()
{
    QTest::addColumn<bool>("hold");
    QTest::newRow("before the window shows") << false;
    QTest::newRow("while the window shows") << true;
}

void ArchiveProgressTest::messageFromTheWork()
{
    QFETCH(bool, hold);
    // The library's message, asked for by the work on its thread, is shown on the application's thread, before
    // the operation's failure comes back.
    archive::setMessageShower([](const QString &text) { platform::MessageBox::plain(text); });
    QStringList boxes;
    platform::MessageBox::setHandler([&boxes](const platform::MessageBox::Shown &shown) {
        if (QThread::currentThread() == qApp->thread())
            boxes << shown.text;
        return shown.buttons.first();
    });
    QTemporaryDir noLibrary;
    platform::DynamicLibrary::setLibraryDirectory(noLibrary.path());

    // A write-back, which reports its size before the library is called: a held report keeps it past the half
    // second.
    QVERIFY(lzh::writeFile(m_stage + QStringLiteral("BIG.DSK"), "saved"));
    startWatching(hold);
    const archive::BackendResult result = archive::backendFor(m_dir->filePath(QStringLiteral("GAMES.LZH")))
                                              ->writeBack(QStringLiteral("BIG.DSK"), m_stage);
    stopWatching();

    QVERIFY(!result.ok);
    QCOMPARE(boxes, QStringList{archive::missingLibraryMessage()});
    QCOMPARE(m_shows, hold ? 1 : 0);
    QCOMPARE(progressWindow(), nullptr);
    archive::setMessageShower({});
}

void ArchiveProgressTest::withoutRunnerInPlace()
{
    // With no window to show it, the work runs on the caller's thread.
    archive::setLongOperationRunner({});
    const QString archivePath = makeArchive(false, 20000);
    QVERIFY(!archivePath.isEmpty());
    QThread *worked = nullptr;
    archive::setProgressObserver([&worked](uint64_t, uint64_t) { worked = QThread::currentThread(); });
    runOperation(archivePath, false);
    QCOMPARE(worked, QThread::currentThread());
    QCOMPARE(m_shows, 0);
}

QTEST_MAIN(ArchiveProgressTest)
#include "tst_archiveprogress.moc"
