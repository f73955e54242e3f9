// The -lh5- encoder through the archive library loaded by name: inputs that take its match finder and block
// choices down their less common paths (long runs, short patterns, far repeats, matches across the stretches
// the input is parsed in, real FAT disk images), written back into an archive and read by lhasa and by jlha,
// and the size it reaches on a disk image against jlha's own -lh5-.

#include "Lhasa.h"
#include "LzhBuilder.h"
#include "TestFiles.h"
#include "UnlhaLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

bool run(const QString &dir, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out(n, '\0');
    for (auto &c : out)
        c = char(random.generate() & 0xFF);
    return out;
}

QByteArray basicText(qsizetype n, int seed)
{
    QByteArray out;
    for (qint64 i = 0; out.size() < n; ++i)
        out += QByteArray::number(i * 10) + " PRINT \"" + QByteArray::number((i * (seed + 3) * 7919) % 1000) +
               "\": GOSUB " + QByteArray::number((i * 31 + seed) % 900 + 100) + "\r\n";
    return out.left(n);
}

// Runs of every length from 1 to 600 bytes, each of another value.
QByteArray runs()
{
    QByteArray out;
    for (int length = 1; length <= 600; ++length)
        out.append(length, char((length * 37) & 0xFF));
    return out;
}

// A 7-byte pattern repeated, unpredictable bytes, then the pattern again: long matches at short distances,
// and later matches that reach into the end of such a run.
QByteArray shortPattern()
{
    QByteArray out;
    while (out.size() < 40000)
        out.append("\x01\x02\x03MSX");
    out.append(randomBytes(3000, 21));
    while (out.size() < 60000)
        out.append("\x01\x02\x03MSX");
    return out + randomBytes(100, 22);
}

// A stretch of noise repeated at a distance close to the window's, with new noise between: long matches far
// back, whose inside later matches refer to.
QByteArray farRepeats()
{
    const QByteArray segment = randomBytes(3000, 31);
    QByteArray out;
    for (int i = 0; i < 6; ++i)
        out.append(segment.mid(i * 100)).append(randomBytes(5000, 32 + i)).append(segment.left(1500 + i * 200));
    return out;
}

// Noise, then the same noise again, so that one long match runs across the point where the input is parsed
// in pieces; then text and noise in turn, whose statistics change from one piece to the next.
QByteArray acrossPieces()
{
    const QByteArray noise = randomBytes(12000, 41);
    QByteArray out = noise + noise + noise;
    for (int i = 0; i < 6; ++i)
        out.append(basicText(9000 + i * 1000, i)).append(randomBytes(2000 + i * 500, 50 + i));
    return out;
}

// Long noise (where the encoder looks at few positions), then its end again and text: the matches after it.
QByteArray repeatAfterNoise()
{
    const QByteArray noise = randomBytes(120000, 71);
    return noise + noise.right(5000) + basicText(20000, 3) + noise.right(3000);
}

// A 720 KB MS-DOS disk made by mtools with files of several kinds on it; empty when mtools is missing.
QByteArray fatImage(const QString &dir, int kilobytes)
{
    const QString mformat = QStandardPaths::findExecutable(QStringLiteral("mformat"));
    const QString mcopy = QStandardPaths::findExecutable(QStringLiteral("mcopy"));
    if (mformat.isEmpty() || mcopy.isEmpty())
        return {};
    const QString image = dir + QStringLiteral("/disk.dsk");
    QStringList geometry{QStringLiteral("-f"), QString::number(kilobytes)};
    if (!run(dir, mformat, QStringList{QStringLiteral("-C")} + geometry + QStringList{"-i", image, "::"}))
        return {};
    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("GAME.BAS"), basicText(60000, 1)},  {QStringLiteral("GAME.BIN"), farRepeats()},
        {QStringLiteral("TILES.DAT"), shortPattern()},      {QStringLiteral("MUSIC.DAT"), randomBytes(20000, 61)},
        {QStringLiteral("README.TXT"), basicText(9000, 7)},
    };
    for (const auto &[name, content] : files) {
        const QString path = dir + QLatin1Char('/') + name;
        if (!writeFile(path, content) || !run(dir, mcopy, {"-i", image, path, "::" + name}))
            return {};
    }
    return readFile(image);
}

} // namespace

class EncoderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readersDecodeIt_data();
    void readersDecodeIt();
    void smallerThanJlhaOnADiskImage();

private:
    // An archive holding the content as its one member IMAGE.DSK, written by the library; its path.
    QString archiveOf(const QTemporaryDir &tmp, const QByteArray &content) const;

    UnlhaLibrary m_lib;
    QString m_jlha;
};

void EncoderTest::initTestCase()
{
    QVERIFY2(m_lib.load(), "libunlha32.so did not load by the name UNLHA32.DLL");
    m_jlha = QStandardPaths::findExecutable(QStringLiteral("jlha"));
}

QString EncoderTest::archiveOf(const QTemporaryDir &tmp, const QByteArray &content) const
{
    LzhBuilder builder(1);
    builder.add("IMAGE.DSK", "old");
    const QString archive = tmp.path() + QStringLiteral("/archive.lzh");
    const QString stage = tmp.path() + QStringLiteral("/stage/");
    if (!writeFile(archive, builder.archive()) || !writeFile(stage + QStringLiteral("IMAGE.DSK"), content) ||
        m_lib.update(archive, stage, "IMAGE.DSK") != 0)
        return {};
    return archive;
}

void EncoderTest::readersDecodeIt_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("zeros, a 720 KB disk") << QByteArray(737280, '\0');
    QTest::newRow("runs of every length") << runs();
    QTest::newRow("a short pattern repeated") << shortPattern();
    QTest::newRow("repeats far back") << farRepeats();
    QTest::newRow("matches across the pieces") << acrossPieces();
    QTest::newRow("a repeat after long noise") << repeatAfterNoise();
    for (const int n : {16383, 16384, 16385, 32769})
        QTest::addRow("text of %d bytes", n) << basicText(n, n);
    QTemporaryDir tmp;
    QTest::newRow("FAT 720 KB disk") << fatImage(tmp.path(), 720);
    QTest::newRow("FAT 1.44 MB disk") << fatImage(tmp.path(), 1440);
}

void EncoderTest::readersDecodeIt()
{
    QFETCH(QByteArray, content);
    if (content.isEmpty())
        QSKIP("mtools is not installed");
    if (!Lhasa::available() && m_jlha.isEmpty())
        QSKIP("neither lhasa nor jlha is installed");
    QTemporaryDir tmp;
    const QString archive = archiveOf(tmp, content);
    QVERIFY(!archive.isEmpty());
    QCOMPARE(m_lib.list(QFile::encodeName(archive)).value(0).method, QByteArray("-lh5-"));
    QVERIFY2(QFileInfo(archive).size() < content.size(), "the member is not smaller than its content");
    if (Lhasa::available()) {
        QVERIFY(Lhasa::test(archive));
        const QString out = tmp.path() + QStringLiteral("/lhasa");
        QVERIFY(Lhasa::extract(archive, out));
        // lhasa lists (and writes) the name as it sees it: lower case for an MS-DOS archive.
        const QString name = QFile::decodeName(Lhasa::fileNames(archive).value(0));
        QVERIFY2(readFile(out + QLatin1Char('/') + name) == content, "lhasa reads other bytes");
    }
    if (!m_jlha.isEmpty()) {
        const QString out = tmp.path() + QStringLiteral("/jlha");
        QVERIFY(QDir().mkpath(out));
        QVERIFY(run(out, m_jlha, {QStringLiteral("x"), archive}));
        const QByteArray got = readFile(out + QStringLiteral("/IMAGE.DSK"));
        QVERIFY2(
            got == content,
            qPrintable(QStringLiteral("jlha reads %1 of %2 bytes, or others").arg(got.size()).arg(content.size())));
    }
}

void EncoderTest::smallerThanJlhaOnADiskImage()
{
    // Disk images are what users keep in these archives: ours must stay clearly below jlha's -lh5-.
    if (m_jlha.isEmpty())
        QSKIP("jlha is not installed");
    QTemporaryDir tmp;
    const QByteArray image = fatImage(tmp.path(), 720);
    if (image.isEmpty())
        QSKIP("mtools is not installed");
    const QString ours = archiveOf(tmp, image);
    QVERIFY(!ours.isEmpty());
    const QString made = tmp.path() + QStringLiteral("/made");
    QVERIFY(writeFile(made + QStringLiteral("/IMAGE.DSK"), image));
    QVERIFY(run(made, m_jlha, {QStringLiteral("ao51q"), QStringLiteral("../jlha.lzh"), QStringLiteral("IMAGE.DSK")}));
    const qint64 theirs = QFileInfo(tmp.path() + QStringLiteral("/jlha.lzh")).size();
    const qint64 size = QFileInfo(ours).size();
    qInfo("720 KB disk: %lld bytes, jlha %lld", size, theirs);
    QVERIFY2(size * 100 <= theirs * 98, qPrintable(QStringLiteral("%1 bytes against jlha's %2").arg(size).arg(theirs)));
}

QTEST_GUILESS_MAIN(EncoderTest)
#include "tst_encoder.moc"
