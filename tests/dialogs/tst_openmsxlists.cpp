#include "dialogs/SystemDialog.h"
#include "emulators/openmsx/OpenMsxCatalog.h"
#include "emulators/openmsx/OpenMsxRun.h"
#include "support_dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSaveFile>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

// The system dialog's openMSX lists once openMSX's discovery is ready: here it takes a cache file made
// for the installed openMSX, as a later start of the program does. The usable machines are shown by
// manufacturer, model and type, marked when they have a disk drive; those whose ROMs are missing come
// apart, name the missing file and cannot be chosen; the disk interfaces list the usable ones.
class OpenMsxListsTest : public QObject, private dialogtest::DialogFixture<SystemDialog>
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_world;

    static QStringList shown(const QComboBox *box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->model()->data(box->model()->index(i, 0), Qt::DisplayRole).toString();
        return items;
    }

    static bool selectable(const QComboBox *box, int item)
    {
        return box->model()->flags(box->model()->index(item, 0)).testFlag(Qt::ItemIsEnabled);
    }

private slots:
    void initTestCase()
    {
        const QString program = openmsx::findProgram();
        if (program.isEmpty())
            QSKIP("openMSX is not installed (scripts/deps.sh installs it)");
        m_world = std::make_unique<QTemporaryDir>();
        qputenv("OPENMSX_HOME", QFile::encodeName(m_world->filePath(QStringLiteral("home"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_world->filePath(QStringLiteral("cache"))));

        // The system dialog made before the discovery is ready lists the C-BIOS machines.
        setUpDialog();
        QCOMPARE(m_form->openmsxMachine->count(), 9);
        QCOMPARE(m_form->openmsxDiskExtension->count(), 0);

        openmsx::Catalog catalog;
        catalog.machines << openmsx::Hardware{"C-BIOS_MSX2+", "C-BIOS", "MSX2+", "MSX2+", "", false, true, ""}
                         << openmsx::Hardware{"Sony_HB-F1XD", "Sony", "HB-F1XD", "MSX2", "", true, true, ""}
                         << openmsx::Hardware{
                                "Panasonic_FS-A1GT",   "Panasonic", "FS-A1GT", "MSXturboR", "", true, false,
                                "fs-a1gt_firmware.rom"};
        catalog.extensions << openmsx::Hardware{"Panasonic_FS-FD1A",
                                                "Panasonic",
                                                "FS-FD1A",
                                                "external disk interface",
                                                "",
                                                true,
                                                true,
                                                ""}
                           << openmsx::Hardware{"Sony_HBD-F1", "Sony", "HBD-F1",    "external disk interface", "",
                                                true,          false,  "hbd-f1.rom"};
        QDir().mkpath(QFileInfo(openmsx::cacheFile()).path());
        QSaveFile cache(openmsx::cacheFile());
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.write(catalog.toText(openmsx::cacheKey(program)));
        QVERIFY(cache.commit());

        QSignalSpy ready(&openmsx::Discovery::instance(), &openmsx::Discovery::ready);
        openmsx::startDiscovery();
        QVERIFY(ready.wait(10000));
        QVERIFY(openmsx::Discovery::instance().fromCache());
    }

    void cleanupTestCase()
    {
        if (m_form)
            tearDownDialog();
        qunsetenv("OPENMSX_HOME");
        qunsetenv("XDG_CACHE_HOME");
    }

    void listsOfTheUsersOpenMsx()
    {
        QComboBox *machines = m_form->openmsxMachine;
        QCOMPARE(shown(machines),
                 (QStringList{"C-BIOS MSX2+ (MSX2+)", "Sony HB-F1XD (MSX2) [ディスク]", "――― ROMが足りない機種 ―――",
                              "Panasonic FS-A1GT (turbo R) [ディスク] ― ROMなし: fs-a1gt_firmware.rom"}));
        QVERIFY(selectable(machines, 1));
        QVERIFY(!selectable(machines, 2));
        QVERIFY(!selectable(machines, 3));
        QCOMPARE(shown(m_form->openmsxDiskExtension), QStringList{"Panasonic FS-FD1A (Panasonic_FS-FD1A)"});

        // Choosing an item puts its machine's name into the edit and the record.
        m_form->applyVariant(Variant::OpenMsx);
        QVERIFY(dialogtest::showActive(m_form.get()));
        machines->setFocus(Qt::TabFocusReason);
        QTest::keyClick(machines, Qt::Key_Down);
        QTest::keyClick(machines, Qt::Key_Down);
        QCOMPARE(machines->currentText(), QStringLiteral("Sony_HB-F1XD"));
        QCOMPARE(m_settings.openmsxMachine, QStringLiteral("Sony_HB-F1XD"));
        // The missing machine is not reached by the keys.
        QTest::keyClick(machines, Qt::Key_Down);
        QCOMPARE(m_settings.openmsxMachine, QStringLiteral("Sony_HB-F1XD"));

        // A named machine decides the MSX model.
        QVERIFY(!m_form->modelList->isEnabled());
        QVERIFY(!m_form->modelList->toolTip().isEmpty());

        // Typing a name stays possible; a configuration's machine is shown by its name.
        machines->lineEdit()->selectAll();
        QTest::keyClicks(machines, QStringLiteral("My_Own"));
        QCOMPARE(m_settings.openmsxMachine, QStringLiteral("My_Own"));
        machines->lineEdit()->clear();
        QVERIFY(m_form->modelList->isEnabled());
        m_settings.openmsxMachine = QStringLiteral("Panasonic_FS-A1GT");
        m_settings.openmsxDiskExtension = QStringLiteral("Panasonic_FS-FD1A");
        m_form->loadFromSettings();
        QCOMPARE(machines->currentText(), QStringLiteral("Panasonic_FS-A1GT"));
        QCOMPARE(m_form->openmsxDiskExtension->currentText(), QStringLiteral("Panasonic_FS-FD1A"));
    }
};

QTEST_MAIN(OpenMsxListsTest)
#include "tst_openmsxlists.moc"
