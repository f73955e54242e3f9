// Every caption of every window fits, whichever of the program's font families draws it, in either
// emulator's captions; the main menu bar shows all its items; a scale's numbers stand under their
// ticks, and texts that follow each other do not touch.
#include "app/AboutBox.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "dialogs/FormWindow.h"
#include "dialogs/MediaDialog.h"
#include "dialogs/MemberChooser.h"
#include "dialogs/OtherDialog.h"
#include "dialogs/SaveAsDialog.h"
#include "dialogs/SoundDialog.h"
#include "dialogs/SystemDialog.h"
#include "dialogs/ViewDialog.h"
#include "support_gui.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

/// A CJK face that is none of the program's own families: a user's machine may have it as its fallback.
const QString droidFallback = QStringLiteral("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf");

/// Whether `w` and every widget it lies in is inside its parent's area, so nothing of it is clipped.
bool insideItsParents(const QWidget *w)
{
    // The window itself is not checked, as its geometry is in screen coordinates and not in a
    // parent's area. Going all the way up matters because a label can lie well inside a panel that
    // itself sticks out of the dialog.
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        if (!QRect(QPoint(0, 0), w->parentWidget()->size()).contains(w->geometry()))
            return false;
    }
    return true;
}

/// Captions that the font draws wider than their control, or controls that stick out of their parent.
QStringList cutCaptions(const QWidget *window)
{
    QStringList cut;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // findChildren also returns what lies in windows owned by this one, so those are left to
        // their own call. isVisibleTo asks whether the widget shows once its window does, which
        // leaves out controls hidden for the emulator chosen.
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        QString caption;
        // Both numbers are widths in pixels, except for a wrapped label, where both are heights.
        int needed = 0;
        int available = w->width();
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            caption = label->text();
            if (label->wordWrap()) {
                // A wrapped label breaks its text to whatever width it has, so what it can run out
                // of is height.
                needed = label->heightForWidth(w->width());
                available = w->height();
            } else {
                needed = w->sizeHint().width();
            }
        } else if (qobject_cast<const QPushButton *>(w)) {
            caption = static_cast<const QPushButton *>(w)->text();
            // QPushButton derives from QAbstractButton, so it has to be tested before the general
            // branch below. The 6 pixels leave room beside the text: a caption drawn 60 wide needs
            // a button of at least 66.
            needed = w->fontMetrics().horizontalAdvance(caption) + 6;
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            if (qobject_cast<const QToolButton *>(w))
                continue;
            caption = button->text();
            needed = w->sizeHint().width();
        } else if (const auto *box = qobject_cast<const QGroupBox *>(w)) {
            caption = box->title();
            // Only the left edge of the title is taken from the style. The text is then measured
            // with the font, so a title starting at 9 and drawn 80 wide needs a box of 89.
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = caption;
            option.subControls = QStyle::SC_GroupBoxLabel;
            const QRect title =
                box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            needed = title.x() + w->fontMetrics().horizontalAdvance(caption);
        } else {
            continue;
        }
        if (caption.isEmpty())
            continue;
        if (needed > available || !insideItsParents(w))
            cut << QStringLiteral("%1.%2: %3 (%4 > %5)")
                       .arg(window->objectName(), w->objectName(), caption)
                       .arg(needed)
                       .arg(available);
    }
    return cut;
}

/// The x of each tick mark drawn under a horizontal slider, found in the slider's picture: the columns
/// of its bottom rows that differ from the background, a run of neighbouring columns being one tick.
QList<int> drawnTicks(QWidget *slider)
{
    // The picture is in device pixels. Rows are scaled by the ratio going in and columns divided
    // by it coming out, so the result is in the slider's own coordinates on a high-density screen
    // too.
    const QImage image = slider->grab().toImage();
    const int dpr = qRound(image.devicePixelRatio());
    // The bottom left corner stands for the background, so no tick may be drawn there.
    const QRgb background = image.pixel(0, image.height() - 1);
    QList<int> ticks;
    int runStart = -1;
    // The loop goes one column past the picture. That column is never marked, which closes a run
    // that reaches the right edge.
    for (int x = 0; x <= image.width(); ++x) {
        bool marked = false;
        for (int y = image.height() - 4 * dpr; x < image.width() && y < image.height(); ++y)
            marked = marked || image.pixel(x, y) != background;
        if (marked && runStart < 0)
            runStart = x;
        if (!marked && runStart >= 0) {
            // The middle of the run: columns 10 and 11 end at x = 12, so (10 + 11) / 2 gives 10,
            // and at a ratio of 2 the tick is at 5.
            ticks << (runStart + x - 1) / 2 / dpr;
            runStart = -1;
        }
    }
    return ticks;
}

} // namespace

// Measures the windows as they are really drawn, once for each font family. The tests change two
// things that belong to the whole process, the form family and the current directory, and cleanup
// puts both back after each row.
class CaptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data, and runs it once for
    // each row that one adds.
    void everyCaptionFits_data();
    void everyCaptionFits();

    void textsStayApart_data();
    void textsStayApart();

    void chosenFamilyIsInstalled();

private:
    // Where the process started. The tests move into temporary folders that are removed when they
    // return, so cleanup needs a place to go back to.
    QString m_startDir;
};

void CaptionsTest::initTestCase()
{
    QVERIFY2(QFile::exists(droidFallback), "fonts-droid-fallback is installed by scripts/deps.sh");
    // This makes the font known to this process even if the system's font configuration does not
    // list it. A negative id means that it could not be loaded.
    QVERIFY(QFontDatabase::addApplicationFont(droidFallback) >= 0);
    m_startDir = QDir::currentPath();
}

void CaptionsTest::cleanup()
{
    // An empty name takes back the family a test has set, which chosenFamilyIsInstalled depends
    // on.
    setFormFamily(QString());
    QVERIFY(QDir::setCurrent(m_startDir));
}

static const QStringList families{QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
                                  QStringLiteral("Droid Sans Fallback")};

void CaptionsTest::everyCaptionFits_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("fmsxAt");
    for (const QString &family : families) {
        QTest::addRow("%s, fMSX-DOS", qPrintable(family)) << family << false;
        QTest::addRow("%s, fMSX-AT", qPrintable(family)) << family << true;
    }
}

void CaptionsTest::everyCaptionFits()
{
    QFETCH(QString, family);
    QFETCH(bool, fmsxAt);
    // Qt silently puts another font in place of a missing one. Without this check the row would
    // measure that other font and could pass for the wrong reason.
    QCOMPARE(QFontInfo(QFont(family)).family(), family);
    // The family is set before the windows are created. The loop below checks that it has reached
    // each of them.
    setFormFamily(family);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(QDir().mkdir(QStringLiteral("cfgs")));
    for (const QString &program : guitest::emulatorPrograms())
        guitest::writeFile(program);
    // Declared after the temporary folder, so the windows are destroyed before the folder they
    // started in is removed.
    std::unique_ptr<AppWindows> windows = createWindows();
    if (fmsxAt)
        windows->mainWindow->switchToFmsxAt();
    else
        windows->mainWindow->switchToFmsxDos();

    QStringList cut;
    const QList<QWidget *> all{windows->mainWindow,   windows->mediaDialog, windows->viewDialog,
                               windows->soundDialog,  windows->otherDialog, windows->systemDialog,
                               windows->saveAsDialog, windows->aboutBox,    windows->memberChooser};
    for (QWidget *window : all) {
        // Measured only once exposed, when the layout and fonts are settled, and one window at a
        // time.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(QFontInfo(window->font()).family(), family);
        // Cut captions are gathered over all the windows, so that one failure names them all
        // instead of just the first.
        cut << cutCaptions(window);
        window->hide();
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("\n"))));

    // The menu bar shows its six items side by side, none behind an overflow button.
    windows->mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(windows->mainWindow));
    auto *bar = windows->mainWindow->findChild<QMenuBar *>(QStringLiteral("MainMenu1"));
    QVERIFY(bar);
    const QList<QAction *> items = bar->actions();
    QCOMPARE(items.size(), 6);
    for (QAction *item : items) {
        // An item that has no place in the bar gets an empty rectangle, so emptiness is tested as
        // well as position.
        const QRect place = bar->actionGeometry(item);
        QVERIFY2(!place.isEmpty() && bar->rect().contains(place), qPrintable(item->text()));
    }
    // The button may exist while nothing overflows, so its visibility is what counts.
    for (const QToolButton *extension : bar->findChildren<QToolButton *>())
        QVERIFY2(!extension->isVisible(), "the menu bar's overflow button is shown");
}

void CaptionsTest::textsStayApart_data()
{
    QTest::addColumn<QString>("family");
    for (const QString &family : families)
        QTest::newRow(qPrintable(family)) << family;
}

void CaptionsTest::textsStayApart()
{
    QFETCH(QString, family);
    setFormFamily(family);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(QDir().mkdir(QStringLiteral("cfgs")));
    for (const QString &program : guitest::emulatorPrograms())
        guitest::writeFile(program);
    std::unique_ptr<AppWindows> windows = createWindows();

    // The track bars' scales: each number centred under the tick of its value, as the user sees them.
    ViewDialog *view = windows->viewDialog;
    // One row for each track bar. The values are in the slider's units and in the order of the
    // number labels on its scale.
    const struct
    {
        QWidget *dialog;
        QSlider *slider;
        QLabel *scale;
        QList<int> values;
    } scales[] = {
        {view, view->gammaSlider, view->gammaScale, {0, 10, 20, 30, 40, 50}},
        {windows->systemDialog,
         windows->systemDialog->speedSlider,
         windows->systemDialog->speedScale,
         {25, 100, 200, 300, 400, 500, 550}},
        {windows->soundDialog, windows->soundDialog->volume, windows->soundDialog->volumeScale, {0, 5, 10, 15}}};
    for (const auto &scale : scales) {
        scale.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(scale.dialog));
        const QList<int> ticks = drawnTicks(scale.slider);
        const int interval = scale.slider->tickInterval();
        // One tick at each end and one for each interval between: a range of 0 to 50 in steps of
        // 10 has 50 / 10 + 1 = 6. Checking the count first keeps the index below within the list.
        QCOMPARE(ticks.size(), (scale.slider->maximum() - scale.slider->minimum()) / interval + 1);
        // The labels come in the order they were added to the scale, which must be the order of
        // the values in the table.
        const QList<QLabel *> numbers = scale.scale->findChildren<QLabel *>();
        QCOMPARE(numbers.size(), scale.values.size());
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            QLabel *number = numbers.at(i);
            const int value = scale.values.at(i);
            // The tick's index is its distance from the minimum in intervals: with a minimum of 0
            // and an interval of 5, the value 10 is under tick 2.
            const int tick = ticks.at((value - scale.slider->minimum()) / interval);
            // The gamma scale shows a tenth of the slider's value, so 30 is labelled 3.
            QCOMPARE(number->text(),
                     scale.slider == view->gammaSlider ? QString::number(value / 10) : QString::number(value));
            // Taking off the slider's x turns the dialog's coordinates into the slider's, the ones
            // drawnTicks uses. One pixel of difference is allowed because both centres are rounded
            // to whole pixels.
            const int centre = number->mapTo(scale.dialog, number->rect().center()).x() - scale.slider->x();
            QVERIFY2(qAbs(centre - tick) <= 1,
                     qPrintable(QStringLiteral("%1 at %2, tick at %3").arg(number->text()).arg(centre).arg(tick)));
        }
    }
    // "ガンマ補正" and its value "1.0" keep a gap between them.
    const int captionEnd =
        view->gammaLabel->x() + view->gammaLabel->fontMetrics().horizontalAdvance(view->gammaLabel->text());
    // The end is measured from the text and not from the label's width, since a label may be wider
    // than what it shows.
    QVERIFY2(view->gammaValue->x() - captionEnd >= 2,
             qPrintable(
                 QStringLiteral("caption ends at %1, value starts at %2").arg(captionEnd).arg(view->gammaValue->x())));

    // The About box: a sentence goes on to a second line only after its comma, and no text touches the
    // one above it.
    AboutBox *about = windows->aboutBox;
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    const struct
    {
        QLabel *label;
        const char *sentence;
    } sentences[] = {{about->plansLabel, "一応正式版ですが、これから少しずつ成長する予定です。"},
                     {about->ideasLabel, "何かよいアイディアがありましたら、ご連絡ください。"}};
    for (const auto &s : sentences) {
        // With wrapping off, the line breaks in the text are the only ones, so checking the split
        // lines checks what the user sees.
        QVERIFY(!s.label->wordWrap());
        const QStringList lines = s.label->text().split(QLatin1Char('\n'));
        // Joined again, the lines must give the whole sentence, so a break may neither lose nor
        // add a character.
        QCOMPARE(lines.join(QString()), QString::fromUtf8(s.sentence));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY2(s.label->fontMetrics().horizontalAdvance(lines.at(i)) <= s.label->width(),
                     qPrintable(lines.at(i)));
            if (i + 1 < lines.size())
                QVERIFY2(lines.at(i).endsWith(QStringLiteral("、")), qPrintable(lines.at(i)));
        }
    }
    // From top to bottom; the loop compares each label with the one before it, so the order
    // matters.
    const QList<QLabel *> column{about->productName, about->plansLabel, about->ideasLabel,
                                 about->authorLabel, about->webLabel,   about->emailLabel};
    for (qsizetype i = 1; i < column.size(); ++i) {
        const QLabel *above = column.at(i - 1);
        const QLabel *below = column.at(i);
        QVERIFY(above->height() >= above->sizeHint().height());
        // At least one free row of pixels: a label at 10 that is 12 high lets the next start at
        // 23.
        QVERIFY2(below->y() >= above->y() + above->height() + 1, qPrintable(below->objectName()));
    }
    QVERIFY(about->panel->geometry().bottom() < about->okButton->y());
    // The email label is the last of the column, so if it is inside the panel's frame the column
    // has not run over the bottom.
    QVERIFY(about->panel->contentsRect().contains(about->emailLabel->geometry()));
}

void CaptionsTest::chosenFamilyIsInstalled()
{
    // Without a choice of the test, the windows take the first preferred family the machine really has.
    const QString chosen = formFamily();
    QVERIFY(!chosen.isEmpty());
    QVERIFY(formFamilies().contains(chosen));
    QCOMPARE(QFontInfo(formFont(12)).family(), chosen);
    // The list is in order of preference. A family ahead of the chosen one must be missing, which
    // shows when Qt answers with another name for it.
    for (const QString &family : formFamilies()) {
        if (family == chosen)
            break;
        QVERIFY2(QFontInfo(QFont(family)).family() != family, qPrintable(family));
    }
}

QTEST_MAIN(CaptionsTest)
#include "tst_captions.moc"
