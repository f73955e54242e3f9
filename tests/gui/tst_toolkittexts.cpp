// The toolkit's own words in the file dialogs are Japanese, also those its translation lacks.
#include "app/AppWindows.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

class ToolkitTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initApplication(*qApp); }

    void fileKindsAreJapanese()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("GAME.DSK")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFile plain(dir.filePath(QStringLiteral("README")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();

        // The type column of the file dialog's detail view.
        QAbstractFileIconProvider icons;
        QCOMPARE(icons.type(QFileInfo(dir.path())), QStringLiteral("フォルダー"));
        for (const QString &path : {file.fileName(), plain.fileName()}) {
            const QString type = icons.type(QFileInfo(path));
            const bool japanese = std::any_of(type.begin(), type.end(), [](QChar c) { return c.unicode() >= 0x3000; });
            QVERIFY2(japanese, qPrintable(type));
        }
    }

    void sizesAreJapanese()
    {
        // The size column: small files in bytes; the toolkit's own translation still wins where it has one.
        QCOMPARE(QLocale(QLocale::Japanese).formattedDataSize(512), QStringLiteral("512 バイト"));
        QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Name"), QStringLiteral("名前"));
    }
};

QTEST_MAIN(ToolkitTextsTest)
#include "tst_toolkittexts.moc"
