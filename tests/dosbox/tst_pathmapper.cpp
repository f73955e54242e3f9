/*
 * Checks the names DosPathMapper gives DOS programs for host files, using a tree of real files
 * with awkward names. The start folder is seen as C: and the temporary folder as D:. A path that
 * DOS can reach unambiguously keeps its name, and any other gets a symbolic link in m_links, which
 * lies below D: itself. The tree is made once and shared by all tests, so each test removes the
 * links it caused before the next one makes its own.
 */
#include "emulators/dosbox/DosPathMapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Host paths in their DOS form for one run: as they are where DOS reaches them, else through a link.
class PathMapperTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_start;
    QString m_temp;
    QString m_links;

    QString at(const QString &relative) const { return m_root.filePath(relative); }

    // Creates missing folders, then creates or empties the file. A failing check in here ends only
    // this helper, so the caller goes on although the test is marked as failed.
    void touch(const QString &relative)
    {
        const QString path = at(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The mounts' own roots may have any name.
        m_start = at(QStringLiteral("emu dir"));
        m_temp = at(QStringLiteral("temp ねこ"));
        m_links = m_temp + QStringLiteral("/RUN00001");
        QVERIFY(QDir().mkpath(m_links));
        // DUP.DSK and dup.dsk, or Sub and SUB, are separate here but one name to DOS, so the tree
        // needs a file system that tells case apart. SOUND.LOG is left out on purpose of the list,
        // as two rows below need a file that does not exist yet.
        for (const char *name : {"emu dir/GAME.DSK",
                                 "emu dir/game2.dsk",
                                 "emu dir/DISKS/GAME.DSK",
                                 "emu dir/Long name.dsk",
                                 "emu dir/ABCDEFGHIJ.DSK",
                                 "emu dir/ABCDEFGH.DSK",
                                 "emu dir/DUP.DSK",
                                 "emu dir/dup.dsk",
                                 "emu dir/Sub/X.DSK",
                                 "emu dir/SUB/Y.DSK",
                                 "emu dir/ゲーム.DSK",
                                 "emu dir/A.B.C",
                                 "emu dir/GAME.DSKX",
                                 "emu dir/NUL.DSK",
                                 "emu dir/COM1",
                                 "emu dir/[X].DSK",
                                 "emu dir/A;B.DSK",
                                 "emu dir/.DSK",
                                 "temp ねこ/ABC.ROM",
                                 "temp ねこ/stage-AbC123/GAME.DSK",
                                 "OUT.DSK",
                                 "emu dir2/GAME.DSK"})
            touch(QString::fromUtf8(name));
    }

    void forms_data()
    {
        QTest::addColumn<QString>("path");     // below the fixture's root, or relative to startdir ("./")
        QTest::addColumn<QString>("expected"); // the DOS form, or "link" + the link's extension
        QTest::newRow("short name under C:") << "emu dir/GAME.DSK"
                                             << "C:\\GAME.DSK";
        QTest::newRow("lower case kept") << "emu dir/game2.dsk"
                                         << "C:\\game2.dsk";
        QTest::newRow("short folder") << "emu dir/DISKS/GAME.DSK"
                                      << "C:\\DISKS\\GAME.DSK";
        // A relative path is resolved against the start folder, not against the working folder of
        // the test process.
        QTest::newRow("relative to startdir") << "./DISKS/GAME.DSK"
                                              << "C:\\DISKS\\GAME.DSK";
        QTest::newRow("relative with dots") << "./DISKS/../GAME.DSK"
                                            << "C:\\GAME.DSK";
        QTest::newRow("under D:") << "temp ねこ/ABC.ROM"
                                  << "D:\\ABC.ROM";
        QTest::newRow("new file, upper case") << "emu dir/SOUND.LOG"
                                              << "C:\\SOUND.LOG";
        // DOS names are upper case, so a file created as C:\SOUND.LOG would not be the sound.log
        // asked for. The link has an upper-case name and points to the lower-case one, even though
        // nothing is there yet.
        QTest::newRow("new file, lower case") << "emu dir/sound.log"
                                              << "link.LOG";
        QTest::newRow("long name with a blank") << "emu dir/Long name.dsk"
                                                << "link.DSK";
        // Cut to eight characters this would be ABCDEFGH.DSK, which exists and is a different
        // file.
        QTest::newRow("long name cut to another file") << "emu dir/ABCDEFGHIJ.DSK"
                                                       << "link.DSK";
        QTest::newRow("same name in other case") << "emu dir/DUP.DSK"
                                                 << "link.DSK";
        // X.DSK is fine by itself; its folder is what clashes, with SUB. Every part of the path
        // has to be reachable, not just the last.
        QTest::newRow("folder in other case") << "emu dir/Sub/X.DSK"
                                              << "link.DSK";
        QTest::newRow("non-ASCII name") << "emu dir/ゲーム.DSK"
                                        << "link.DSK";
        // The link keeps only what follows the last dot, so A.B.C gives a name ending in .C.
        QTest::newRow("two dots") << "emu dir/A.B.C"
                                  << "link.C";
        // Four letters do not fit a DOS extension, and the link then has none rather than a
        // shortened one.
        QTest::newRow("long extension") << "emu dir/GAME.DSKX"
                                        << "link";
        // DOS takes NUL for the device whatever extension follows, so the file could not be opened
        // by this name.
        QTest::newRow("device name with extension") << "emu dir/NUL.DSK"
                                                    << "link.DSK";
        QTest::newRow("device name") << "emu dir/COM1"
                                     << "link";
        QTest::newRow("bracket") << "emu dir/[X].DSK"
                                 << "link.DSK";
        // Several images for one drive are joined with ';' in the emulator's options, so A;B.DSK
        // would read as A and B.DSK.
        QTest::newRow("semicolon") << "emu dir/A;B.DSK"
                                   << "link.DSK";
        QTest::newRow("no base name") << "emu dir/.DSK"
                                      << "link.DSK";
        // The file name fits and the file is below D:, but "stage-AbC123" has twelve characters,
        // so the path still needs a link.
        QTest::newRow("staging folder") << "temp ねこ/stage-AbC123/GAME.DSK"
                                        << "link.DSK";
        QTest::newRow("outside both mounts") << "OUT.DSK"
                                             << "link.DSK";
        // "emu dir2" begins with the text "emu dir" without being inside it; a plain comparison of
        // prefixes would take it for C:.
        QTest::newRow("beside the mount, same prefix") << "emu dir2/GAME.DSK"
                                                       << "link.DSK";
    }

    void forms()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // A new mapper for each row, so links() holds nothing but what this row caused.
        dos::DosPathMapper mapper(m_start, m_temp, m_links);
        const bool relative = path.startsWith(QStringLiteral("./"));
        const QString host = relative ? path : at(path);
        const QString form = mapper.dosPath(host);
        if (!expected.startsWith(QStringLiteral("link"))) {
            QCOMPARE(form, expected);
            QVERIFY(mapper.links().isEmpty());
            return;
        }
        // mid(4) drops the word "link" and leaves the extension: "link.DSK" must match a name like
        // D:\RUN00001\M001.DSK, and a bare "link" one that ends after the digits.
        const QRegularExpression linkForm(QStringLiteral("^D:\\\\RUN00001\\\\M\\d{3}") +
                                          QRegularExpression::escape(expected.mid(4)) + QLatin1Char('$'));
        QVERIFY2(linkForm.match(form).hasMatch(), qPrintable(form));
        QCOMPARE(mapper.links().size(), 1);
        const QFileInfo link(mapper.links().first());
        QCOMPARE(link.absolutePath(), m_links);
        QCOMPARE(link.fileName(), form.section(QLatin1Char('\\'), -1));
        QVERIFY(link.isSymLink());
        // The target is absolute and cleaned, so the link works from its own folder even when the
        // path given was relative.
        QCOMPARE(link.symLinkTarget(), QDir::cleanPath(relative ? QDir(m_start).absoluteFilePath(path) : host));
        // The link folder is shared by all rows, and a link left here would take a name from a
        // later mapper.
        QVERIFY(QFile::remove(link.absoluteFilePath()));
    }

    void oneLinkPerPath()
    {
        dos::DosPathMapper mapper(m_start, m_temp, m_links);
        const QString a = mapper.dosPath(at(QStringLiteral("emu dir/Long name.dsk")));
        const QString b = mapper.dosPath(at(QStringLiteral("OUT.DSK")));
        // "./" inside the path makes no difference: paths are compared in cleaned form, so the
        // same file gives the same link and the count stays at two.
        QCOMPARE(mapper.dosPath(at(QStringLiteral("emu dir/./Long name.dsk"))), a);
        QVERIFY(a != b);
        QCOMPARE(mapper.links().size(), 2);
        // A name taken in the link folder, in any case, is not reused.
        touch(QStringLiteral("temp ねこ/RUN00001/m003.dsk"));
        // The third link would be M003.DSK. The m003.dsk just made differs from it only in case,
        // which DOS cannot see, so the number moves on to M004.
        const QString c = mapper.dosPath(at(QStringLiteral("emu dir/ゲーム.DSK")));
        QCOMPARE(c, QStringLiteral("D:\\RUN00001\\M004.DSK"));
        for (const QString &link : mapper.links())
            QFile::remove(link);
        QFile::remove(m_links + QStringLiteral("/m003.dsk"));
    }

    void linkFailure()
    {
        // A link folder that cannot be written: no form, rather than a name that opens nothing.
        dos::DosPathMapper mapper(m_start, m_temp, m_temp + QStringLiteral("/RUN00002"));
        // RUN00002 is never created, so no link can be made in it.
        QCOMPARE(mapper.dosPath(at(QStringLiteral("OUT.DSK"))), QString());
        // The failure concerns that one path; the same mapper still answers for a path that needs
        // no link.
        QCOMPARE(mapper.dosPath(at(QStringLiteral("emu dir/GAME.DSK"))), QStringLiteral("C:\\GAME.DSK"));
    }
};

QTEST_GUILESS_MAIN(PathMapperTest)
#include "tst_pathmapper.moc"
