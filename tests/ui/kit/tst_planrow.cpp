// The plan row: badge texts and colours, the background order (duplicate,
// hovered, odd, even), the columns, names shown with their control
// characters escaped (rows and path labels), clicks and hover in the list,
// the model fed row by row from the engine, and a screenshot of a few
// thousand rows scrolled to the middle with real thumbnails.

#include "ActionBadge.h"
#include "ActionBadgeView.h"
#include "Animations.h"
#include "Color.h"
#include "ElidedLabel.h"
#include "EngineTestAccess.h"
#include "FilePlanList.h"
#include "FilePlanRow.h"
#include "OrganizerEngine.h"
#include "PlanRowModel.h"
#include "Screenshot.h"
#include "Theme.h"
#include "ThumbnailCache.h"
#include "ThumbnailGate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

PlanRow planRow(int n, const QString &action = QStringLiteral("COPY->"), const QString &camera = QStringLiteral("Canon EOS R5"))
{
    PlanRow row;
    row.source = QStringLiteral("/Volumes/Card/DCIM/100CANON/IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0'));
    row.destination = QStringLiteral("/Users/me/Pictures/Sorted/2023/07 - July/Beach Trip/2023-07-14_%1.jpg")
                          .arg(103000 + n);
    row.action = action.endsWith(QStringLiteral("->")) ? action + row.destination : action;
    row.resolvedDate = QStringLiteral("2023-07-14 10:%1:00").arg(n % 60, 2, 10, QLatin1Char('0'));
    row.decision = QStringLiteral("EXIF DateTimeOriginal (strong)");
    row.cameraModel = camera;
    return row;
}

QList<PlanRow> planRows(int first, int count)
{
    QList<PlanRow> rows;
    for (int i = first; i < first + count; ++i)
        rows.append(planRow(i));
    return rows;
}

QImage paintedRow(const FilePlanRow &delegate, const PlanRow &row, bool isDup, qint64 index, bool hovered,
                  int width = 1000)
{
    QImage image(width, FilePlanRow::rowHeight(), QImage::Format_RGB32);
    image.fill(Qt::magenta); // anything left unpainted shows up
    QPainter painter(&image);
    delegate.paintRow(painter, image.rect(), row, isDup, index, hovered);
    return image;
}

// The colours met along a horizontal line, without repeats in a row.
QList<QRgb> coloursAlong(const QImage &image, int y, int from, int to)
{
    QList<QRgb> seen;
    for (int x = from; x < to; ++x) {
        const QRgb c = image.pixel(x, y) | 0xff000000;
        if (seen.isEmpty() || seen.last() != c)
            seen.append(c);
    }
    return seen;
}

} // namespace

class TestPlanRow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void badgeLooks_data();
    void badgeLooks();
    void dupBadgeLook();
    void backgroundOrder_data();
    void backgroundOrder();
    void columnsShareTheWidth_data();
    void columnsShareTheWidth();
    void narrowRowStacksItsColumns_data();
    void narrowRowStacksItsColumns();
    void destinationKeepsItsHeadingBesideWideBadges_data();
    void destinationKeepsItsHeadingBesideWideBadges();
    void emptyCameraKeepsItsColumn();
    void widerRowNeverShowsLessOfTheName_data();
    void widerRowNeverShowsLessOfTheName();
    void dupBadgeFollowsActionBadge();
    void namesAreDrawnAndSpokenEscaped();
    void labelsShowOutsideTextAsPlainText_data();
    void labelsShowOutsideTextAsPlainText();
    void modelTakesRowsIncrementally();
    void modelFollowsEngine();
    void modelFollowsOneEngineAtATime();
    void failedRowsChangeWhereTheyStand();
    void listClicksAndHover();
    void keyboardOpensTheCurrentRow_data();
    void keyboardOpensTheCurrentRow();
    void currentRowIsOutlined();
    void thumbnailIsReadWhereTheFileIsNow_data();
    void thumbnailIsReadWhereTheFileIsNow();
    void screenshots();

private:
    ThumbnailGate m_gate;
    ThumbnailCache *m_cache = nullptr;
    QTemporaryDir m_dir;
};

void TestPlanRow::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    QVERIFY(Theme::ensureFonts());
    Animations::setEnabled(false);
    QVERIFY(m_dir.isValid());
    m_cache = new ThumbnailCache(m_gate, &ThumbnailCache::decode, this);
}

void TestPlanRow::thumbnailIsReadWhereTheFileIsNow_data()
{
    QTest::addColumn<bool>("atSource");
    QTest::addColumn<bool>("atDestination");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("shown"); // the file whose thumbnail shows, "" for none
    QTest::newRow("planned: at its source") << true << false << "COPY" << "source";
    QTest::newRow("copied: both, the source is read") << true << true << "COPY" << "source";
    QTest::newRow("moved: at its destination") << false << true << "MOVE" << "destination";
    QTest::newRow("skipped: nowhere else to look") << false << true << "SKIP (weak date)" << "";
    QTest::newRow("failed: it never went to its destination") << false << true << "FAILED" << "";
    QTest::newRow("gone from both") << false << false << "MOVE" << "";
}

// A moved file is gone from its source: its row shows the thumbnail of the
// copy at its destination, not an empty box.
void TestPlanRow::thumbnailIsReadWhereTheFileIsNow()
{
    QFETCH(bool, atSource);
    QFETCH(bool, atDestination);
    QFETCH(QString, action);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    PlanRow row;
    row.source = dir.filePath(QStringLiteral("card/IMG_0001.jpg"));
    row.destination = dir.filePath(QStringLiteral("sorted/2024/IMG_0001.jpg"));
    row.action = action;
    QDir().mkpath(dir.filePath(QStringLiteral("card")));
    QDir().mkpath(dir.filePath(QStringLiteral("sorted/2024")));
    const auto touch = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    if (atSource)
        QVERIFY(touch(row.source));
    if (atDestination)
        QVERIFY(touch(row.destination));
    // A decoder that tells the files apart by a one-pixel image of a colour
    // of its own, and fails where there is no file.
    ThumbnailGate gate;
    ThumbnailCache cache(gate, [source = row.source](const QString &path, int) {
        if (!QFileInfo::exists(path))
            return QImage();
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(path == source ? Qt::red : Qt::blue);
        return image;
    });
    FilePlanRow delegate(nullptr, &cache);
    const int px = ThumbnailCache::pixelSizeFor(36);
    // Asked again on each repaint until nothing is left to decode.
    QImage image;
    for (int pass = 0; pass < 3; ++pass) {
        image = delegate.thumbnail(row, px, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(cache.decodesPending(), 0, 10000);
    }
    image = delegate.thumbnail(row, px, nullptr);
    if (shown.isEmpty()) {
        QVERIFY(image.isNull());
        return;
    }
    QVERIFY(!image.isNull());
    QCOMPARE(image.pixelColor(0, 0), QColor(shown == QLatin1String("source") ? Qt::red : Qt::blue));
}

void TestPlanRow::badgeLooks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("border");

    QTest::newRow("copy") << "COPY->/dest/2023/a.jpg" << "COPY" << "3D8B5E" << "0D1A12" << "1A2E20";
    QTest::newRow("move") << "MOVE->/dest/2023/a.jpg" << "MOVE" << "F5C518" << "1C1A00" << "2A2600";
    QTest::newRow("skip without arrow shows whole") << "SKIP (already exists)" << "SKIP (already exists)"
                                                    << "7A4040" << "1A0D0D" << "2A1515";
    QTest::newRow("skip with arrow") << "SKIP->/dest/a.jpg" << "SKIP" << "7A4040" << "1A0D0D" << "2A1515";
    QTest::newRow("failed: the error red") << "FAILED->/dest/2023/a.jpg" << "FAILED" << "FF4444" << "1A0808"
                                           << "C0392B";
    QTest::newRow("lower-case copy takes the accent") << "copy->/dest/a.jpg" << "copy" << "F5C518" << "1C1A00"
                                                      << "2A2600";
    QTest::newRow("leading arrow: empty label") << "->/dest/a.jpg" << "" << "F5C518" << "1C1A00" << "2A2600";
    QTest::newRow("prefix test, not word test") << "COPYING" << "COPYING" << "3D8B5E" << "0D1A12" << "1A2E20";
    QTest::newRow("leading blank: not trimmed, accent") << " COPY->x" << " COPY" << "F5C518" << "1C1A00"
                                                        << "2A2600";
    QTest::newRow("skip tested before copy") << "SKIPCOPY->x" << "SKIPCOPY" << "7A4040" << "1A0D0D" << "2A1515";
    QTest::newRow("first arrow only") << "A->B->C" << "A" << "F5C518" << "1C1A00" << "2A2600";
    QTest::newRow("empty text") << "" << "" << "F5C518" << "1C1A00" << "2A2600";
    QTest::newRow("lone hyphen is no arrow") << "MOVE-/x" << "MOVE-/x" << "F5C518" << "1C1A00" << "2A2600";
}

void TestPlanRow::badgeLooks()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(QString, foreground);
    QFETCH(QString, fill);
    QFETCH(QString, border);

    const BadgeLook look = actionBadgeLook(text);
    QCOMPARE(look.label, label);
    QCOMPARE(look.textColor, Color(foreground));
    QCOMPARE(look.fill, Color(fill));
    QCOMPARE(look.border, Color(border));
    QCOMPARE(look.paddingX, 6);
    // The named badge colours are the ones drawn.
    if (fill == QLatin1String("0D1A12"))
        QCOMPARE(look.fill, ActionBadge::copyBackground());
    if (foreground == QLatin1String("7A4040"))
        QCOMPARE(look.textColor, ActionBadge::skipForeground());

    // Drawn: padding 6 by 2 around the label, the fill inside, the outline
    // along the edge.
    ActionBadgeView badge(text);
    const QFontMetrics metrics(badgeFont());
    QCOMPARE(badge.sizeHint(), QSize(metrics.horizontalAdvance(label) + 12, metrics.height() + 4));
    badge.resize(badge.sizeHint());
    const QImage image = badge.grab().toImage();
    QCOMPARE(image.pixelColor(3, image.height() / 2).rgb(), Color(fill).rgb());
    QCOMPARE(image.pixelColor(image.width() / 2, 0).rgb(), Color(border).rgb());
    QCOMPARE(image.pixelColor(0, image.height() / 2).rgb(), Color(border).rgb());
}

void TestPlanRow::dupBadgeLook()
{
    const BadgeLook look = ::dupBadgeLook();
    QCOMPARE(look.label, QStringLiteral("DUP"));
    QCOMPARE(look.textColor, Color(QStringLiteral("FF8C42")));
    QCOMPARE(look.fill, Color(QStringLiteral("2A1500")));
    QCOMPARE(look.border.rgb(), Color(QStringLiteral("FF8C42")).rgb());
    QCOMPARE(look.border.alphaF(), 0.4f);
    QCOMPARE(look.paddingX, 5);
    QCOMPARE(badgeFont().pixelSize(), 10);
    QCOMPARE(badgeFont().letterSpacing(), 0.5);
}

void TestPlanRow::backgroundOrder_data()
{
    QTest::addColumn<bool>("isDup");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("drawn"); // over the list's background

    QColor odd = Color(QStringLiteral("111111"));
    odd.setAlphaF(0.6f);
    const QColor oddDrawn = Color(QStringLiteral("0E0E0E"));
    const QColor even = Color(QStringLiteral("0A0A0A"));
    const QColor hover = Color(QStringLiteral("161616"));
    const QColor dup = Color(QStringLiteral("1A0E00"));

    for (qint64 i : {0, 2, 4})
        QTest::addRow("row %lld: background", i) << false << false << i << even << even;
    for (qint64 i : {1, 3, 5})
        QTest::addRow("row %lld: panel at 0.6", i) << false << false << i << odd << oddDrawn;
    QTest::newRow("hovered even row") << false << true << qint64(0) << hover << hover;
    QTest::newRow("hovered odd row") << false << true << qint64(3) << hover << hover;
    QTest::newRow("duplicate even row") << true << false << qint64(2) << dup << dup;
    QTest::newRow("duplicate odd row") << true << false << qint64(5) << dup << dup;
    QTest::newRow("duplicate wins over hover") << true << true << qint64(1) << dup << dup;
    QTest::newRow("large odd position") << false << false << (qint64(1) << 40) + 1 << odd << oddDrawn;
}

void TestPlanRow::backgroundOrder()
{
    QFETCH(bool, isDup);
    QFETCH(bool, hovered);
    QFETCH(qint64, index);
    QFETCH(QColor, colour);
    QFETCH(QColor, drawn);

    QCOMPARE(FilePlanRow::backgroundColor(isDup, hovered, index).rgba(), colour.rgba());
    FilePlanRow delegate(nullptr, m_cache);
    const QImage image = paintedRow(delegate, planRow(1), isDup, index, hovered);
    // The gap left of the thumbnail and the padding above the texts.
    QCOMPARE(image.pixelColor(3, 40).rgb(), drawn.rgb());
    QCOMPARE(image.pixelColor(500, 2).rgb(), drawn.rgb());
    QCOMPARE(image.pixelColor(999, 85).rgb(), drawn.rgb());
}

void TestPlanRow::columnsShareTheWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("isDup");
    QTest::newRow("wide row, copies") << 1080 << QStringLiteral("COPY->") << false;
    QTest::newRow("wide row, skipped duplicate") << 1080 << QStringLiteral("SKIP (weak date)->") << true;
    // (The centre column of the largest window, 766 px, stacks them: side by
    // side its names were cut; see widerRowNeverShowsLessOfTheName.)
    QTest::newRow("pop-out plan window") << 900 << QStringLiteral("COPY->") << false;
}

void TestPlanRow::columnsShareTheWidth()
{
    // The columns share the width by what the rows hold: the action column
    // is as wide as the widest action cell, the date is whole, the
    // destination shows the dated folders, and the paths keep their tails,
    // so two files never show the same texts.
    QFETCH(int, width);
    QFETCH(QString, action);
    QFETCH(bool, isDup);
    QCOMPARE(FilePlanRow::rowHeight(), 86);
    PlanRowModel model;
    QList<PlanRow> rows{planRow(4810, action), planRow(14810, QStringLiteral("COPY->"), QStringLiteral("Pixel 7"))};
    model.appendRows(rows);
    if (isDup)
        model.setDuplicateDestinations({rows.first().destination});
    const FilePlanRow::ColumnContent content = FilePlanRow::contentOf(model, 0, model.rowCount() - 1);
    const QList<QRect> columns = FilePlanRow::columnRects(QRect(0, 0, width, 86), content);
    QCOMPARE(columns.size(), 6);
    QCOMPARE(columns.at(0), QRect(8, 7, 72, 72));
    // Side by side after the thumbnail, each with 8 pixels of padding on both
    // sides, filling the row.
    for (int i = 1; i <= 5; ++i) {
        QCOMPARE(columns.at(i).left(), columns.at(i - 1).right() + 1 + (i == 1 ? 8 : 16));
        QCOMPARE(columns.at(i).top(), 7);
        QCOMPARE(columns.at(i).height(), 72);
    }
    QCOMPARE(columns.at(5).right() + 1 + 8, width);

    int cell = badgeSize(actionBadgeLook(action)).width();
    if (isDup)
        cell += FilePlanRow::badgeSpacing + badgeSize(::dupBadgeLook()).width();
    QCOMPARE(columns.at(4).width(), cell);

    const QStringList first = FilePlanRow::shownTexts(rows.at(0), columns);
    const QStringList second = FilePlanRow::shownTexts(rows.at(1), columns);
    QCOMPARE(first.at(3), rows.at(0).resolvedDate);
    // The destination shows the end of its name after the last "…".
    QVERIFY2(rows.at(0).destination.endsWith(first.at(1).section(QStringLiteral("…"), -1)), qPrintable(first.at(1)));
    // The folders the file goes to, whole, not only its name.
    QVERIFY2(first.at(1).startsWith(QStringLiteral("2023/07 - July/Beach Trip/")), qPrintable(first.at(1)));
    // Files whose names differ only in a digit far from their end still read
    // apart.
    QVERIFY2(first != second, qPrintable(first.join(QStringLiteral(" | "))));
}

// Beside a wide badge ("SKIP (already sorted)" of a re-run, with DUP) the
// destination column keeps the width of its heading on one line, or the row
// stacks its columns; it is never squeezed to a few characters.
void TestPlanRow::destinationKeepsItsHeadingBesideWideBadges_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("centre column of the smallest window") << 336;
    QTest::newRow("narrow row") << 420;
    QTest::newRow("default window") << 590;
    QTest::newRow("a little wider") << 700;
    QTest::newRow("wide row") << 1080;
}

void TestPlanRow::destinationKeepsItsHeadingBesideWideBadges()
{
    QFETCH(int, width);
    PlanRowModel model;
    QList<PlanRow> rows{planRow(4810, QStringLiteral("SKIP (already sorted)")), planRow(4811)};
    model.appendRows(rows);
    model.setDuplicateDestinations({rows.first().destination});
    const QFontMetrics heading(Theme::mono(10, Theme::regular, 1.5));
    const int floor = heading.horizontalAdvance(QStringLiteral("DESTINATION")) + 1;
    FilePlanRow::ColumnContent content = FilePlanRow::contentOf(model, 0, model.rowCount() - 1);
    content.destination = floor;
    const QList<QRect> columns = FilePlanRow::columnRects(QRect(0, 0, width, FilePlanRow::rowHeight()), content);
    QVERIFY2(columns.at(2).width() >= floor,
             qPrintable(QStringLiteral("%1 wide of the %2 its heading needs").arg(columns.at(2).width()).arg(floor)));
    QVERIFY(columns.at(1).width() > 0);
}

void TestPlanRow::narrowRowStacksItsColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("isDup");
    // With its folders and date the default window's row no longer fits on
    // one line (its month and event folders, and the time, were cut there).
    QTest::newRow("centre column of the default window, skipped duplicate")
        << 590 << QStringLiteral("SKIP (weak date)->") << true;
    QTest::newRow("narrow row") << 420 << QStringLiteral("MOVE->") << false;
    QTest::newRow("centre column of the smallest window, skipped duplicate")
        << 336 << QStringLiteral("SKIP (weak date)->") << true;
    QTest::newRow("centre column of the smallest window, copies") << 336 << QStringLiteral("COPY->") << false;
    QTest::newRow("narrower still") << 280 << QStringLiteral("SKIP (weak date)->") << false;
}

void TestPlanRow::widerRowNeverShowsLessOfTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("action");
    QTest::newRow("date and time in the name") << QStringLiteral("2023-07-04_10-15-00_IMG_1234.cr2")
                                               << QStringLiteral("COPY->");
    QTest::newRow("beside a wide badge") << QStringLiteral("2023-07-04_10-15-00_IMG_1234.cr2")
                                         << QStringLiteral("SKIP (already sorted)->");
    QTest::newRow("short name") << QStringLiteral("IMG_1234.cr2") << QStringLiteral("COPY->");
}

// However wide the plan gets (a 1600 px window, maximised), its rows show no
// less of a new file name than narrower ones do: side by side the columns
// once left the destination its folders and "2…1.cr2", less than the row
// showed with its columns stacked at 1280.
void TestPlanRow::widerRowNeverShowsLessOfTheName()
{
    QFETCH(QString, name);
    QFETCH(QString, action);
    PlanRow row = planRow(4810, action);
    row.destination = QStringLiteral("/home/me/Pictures/Sorted/2023/07 - July/Beach Trip/") + name;
    row.action = action.endsWith(QStringLiteral("->")) ? action + row.destination : action;
    PlanRowModel model;
    model.appendRows({row});
    const FilePlanRow::ColumnContent content = FilePlanRow::contentOf(model, 0, 0);
    const auto nameShown = [](const QString &destination) {
        // The characters of the name in sight, the "…" not counted.
        return QString(destination.section(QLatin1Char('/'), -1)).remove(QStringLiteral("…")).size();
    };
    int before = -1;
    int beforeWidth = 0;
    for (int width = 420; width <= 1500; width += 6) {
        const QList<QRect> columns = FilePlanRow::columnRects(QRect(0, 0, width, 86), content);
        const QString shown = FilePlanRow::shownTexts(row, columns).at(1);
        const int now = nameShown(shown);
        QVERIFY2(now >= before, qPrintable(QStringLiteral("%1 px shows \"%2\", %3 px showed %4 characters of the name")
                                                .arg(width).arg(shown).arg(beforeWidth).arg(before)));
        before = now;
        beforeWidth = width;
    }
    // The widest row shows the name whole.
    QCOMPARE(before, name.size());
}

void TestPlanRow::narrowRowStacksItsColumns()
{
    // A row too narrow for its columns side by side still shows every one
    // of them: the destination across the row with its dated folders whole,
    // the action badges whole, the date's day and a few characters of the
    // source's tail. (Side by side the badges and the date took the whole
    // width and the paths and the camera had none.)
    QFETCH(int, width);
    QFETCH(QString, action);
    QFETCH(bool, isDup);
    PlanRowModel model;
    QList<PlanRow> rows{planRow(4810, action), planRow(14810, QStringLiteral("COPY->"), QStringLiteral("Pixel 7"))};
    model.appendRows(rows);
    if (isDup)
        model.setDuplicateDestinations({rows.first().destination});
    const FilePlanRow::ColumnContent content = FilePlanRow::contentOf(model, 0, model.rowCount() - 1);
    const QRect row(0, 0, width, FilePlanRow::rowHeight());
    const QList<QRect> columns = FilePlanRow::columnRects(row, content);
    QCOMPARE(columns.size(), 6);
    const QFontMetrics text(Theme::mono(12));
    for (int i = 0; i < columns.size(); ++i) {
        QVERIFY2(row.contains(columns.at(i)), qPrintable(QString::number(i)));
        for (int j = 0; j < i; ++j)
            QVERIFY2(!columns.at(i).intersects(columns.at(j)), qPrintable(QStringLiteral("%1 and %2").arg(j).arg(i)));
    }
    int cell = badgeSize(actionBadgeLook(action)).width();
    if (isDup)
        cell += FilePlanRow::badgeSpacing + badgeSize(::dupBadgeLook()).width();
    QCOMPARE(columns.at(4).width(), cell);
    QVERIFY(columns.at(4).height() >= badgeSize(actionBadgeLook(action)).height());
    QVERIFY(columns.at(3).width() > 0);

    const QStringList first = FilePlanRow::shownTexts(rows.at(0), columns);
    const QStringList second = FilePlanRow::shownTexts(rows.at(1), columns);
    QVERIFY2(first.at(3).startsWith(QStringLiteral("2023-07-14")), qPrintable(first.at(3)));
    for (int path : {0, 1}) {
        QVERIFY2(first.at(path).size() >= 8, qPrintable(first.at(path)));
        QVERIFY(columns.at(path + 1).height() >= text.height());
    }
    QVERIFY2(rows.at(0).source.endsWith(first.at(0).mid(1)), qPrintable(first.at(0)));
    QVERIFY2(rows.at(0).destination.endsWith(first.at(1).section(QStringLiteral("…"), -1)), qPrintable(first.at(1)));
    if (width >= 336) {
        QVERIFY2(first.at(1).startsWith(QStringLiteral("2023/07 - July/Beach Trip/")), qPrintable(first.at(1)));
        QVERIFY2(first.at(3).startsWith(QStringLiteral("2023-07-14 ")), qPrintable(first.at(3)));
    }
    QVERIFY2(first != second, qPrintable(first.join(QStringLiteral(" | "))));
}

void TestPlanRow::emptyCameraKeepsItsColumn()
{
    // An empty camera leaves its column empty, but still there: nothing but
    // background between the destination and the action.
    const QList<QRect> columns = FilePlanRow::columnRects(QRect(0, 0, 1080, 86));
    QVERIFY(columns.at(3).width() >= 40);
    FilePlanRow delegate(nullptr, m_cache);
    const QImage image = paintedRow(delegate, planRow(7, QStringLiteral("COPY->"), QString()), false, 0, false, 1080);
    const QRect camera = columns.at(3);
    for (int x = camera.left(); x <= camera.right(); x += 3)
        QCOMPARE(image.pixelColor(x, camera.center().y()).rgb(), Theme::background().rgb());
    // The destination column draws in the accent colour, the date in the
    // secondary text colour (somewhere in their glyphs).
    const auto hasColour = [&image](const QRect &rect, const QColor &colour) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (image.pixelColor(x, y).rgb() == colour.rgb())
                    return true;
        return false;
    };
    QVERIFY(hasColour(columns.at(2), Theme::accent()));
    QVERIFY(!hasColour(columns.at(1), Theme::accent()));
}

void TestPlanRow::dupBadgeFollowsActionBadge()
{
    // Columns for rows that hold a duplicate, as a list sets them.
    FilePlanRow delegate(nullptr, m_cache);
    PlanRowModel model;
    model.appendRows({planRow(2)});
    model.setDuplicateDestinations({planRow(2).destination});
    delegate.setColumnContent(FilePlanRow::contentOf(model, 0, 0));
    const QRect action = FilePlanRow::columnRects(QRect(0, 0, 1080, 86), delegate.columnContent()).at(4);
    const int y = action.center().y();
    const QRgb copyFill = ActionBadge::copyBackground().rgb();
    const QRgb dupFill = Color(QStringLiteral("2A1500")).rgb();

    QImage plain = paintedRow(delegate, planRow(2), false, 0, false, 1080);
    QList<QRgb> seen = coloursAlong(plain, y, action.left(), action.right());
    QVERIFY(seen.contains(copyFill));
    QVERIFY(!seen.contains(dupFill));
    // The badge starts at the column's leading edge.
    QCOMPARE(plain.pixel(action.left(), y) | 0xff000000, Color(QStringLiteral("1A2E20")).rgb());

    QImage dup = paintedRow(delegate, planRow(2), true, 0, false, 1080);
    seen = coloursAlong(dup, y, action.left(), action.right());
    const qsizetype copyAt = seen.indexOf(copyFill);
    const qsizetype dupAt = seen.indexOf(dupFill);
    QVERIFY(copyAt >= 0);
    QVERIFY(dupAt > copyAt);
    // Five pixels of row background between the two badges.
    const int copyRight = action.left() + badgeSize(actionBadgeLook(planRow(2).action)).width();
    for (int x = copyRight; x < copyRight + 5; ++x)
        QCOMPARE(dup.pixel(x, y) | 0xff000000, Color(QStringLiteral("1A0E00")).rgb());
    QVERIFY((dup.pixel(copyRight + 5, y) | 0xff000000) != Color(QStringLiteral("1A0E00")).rgb());
}

void TestPlanRow::namesAreDrawnAndSpokenEscaped()
{
    // A line feed, a terminal escape and a right-to-left override in the
    // names and the camera; the same row with those characters written out.
    PlanRow hostile = planRow(3);
    hostile.source = QStringLiteral("/Card/a\nb/photo\u202Egpj.exe");
    hostile.destination = QStringLiteral("/Sorted/2023/esc\x1b[31mred.jpg");
    hostile.cameraModel = QStringLiteral("Cam\u202Era");
    PlanRow written = hostile;
    written.source = QStringLiteral("/Card/a\\x0Ab/photo\\u202Egpj.exe");
    written.destination = QStringLiteral("/Sorted/2023/esc\\x1B[31mred.jpg");
    written.cameraModel = QStringLiteral("Cam\\u202Era");

    // The text columns (the thumbnail of a missing file is left aside).
    FilePlanRow delegate(nullptr, m_cache);
    const int height = FilePlanRow::rowHeight();
    const int left = FilePlanRow::columnRects(QRect(0, 0, 1600, height)).at(1).left();
    const QRect texts(left, 0, 1600 - left, height);
    QCOMPARE(paintedRow(delegate, hostile, false, 0, false, 1600).copy(texts),
             paintedRow(delegate, written, false, 0, false, 1600).copy(texts));
    QCOMPARE(FilePlanRow::accessibleText(hostile, false), FilePlanRow::accessibleText(written, false));

    PlanRowModel model;
    model.appendRows({hostile});
    const QModelIndex index = model.index(0);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), written.source);
    QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), FilePlanRow::accessibleText(written, false));
    // The stored paths stay exact: they name the files.
    QCOMPARE(index.data(PlanRowModel::SourceRole).toString(), hostile.source);
    QCOMPARE(index.data(PlanRowModel::DestinationRole).toString(), hostile.destination);
}

void TestPlanRow::labelsShowOutsideTextAsPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain path") << QStringLiteral("/Users/me/Pictures/a b.jpg") << QStringLiteral("/Users/me/Pictures/a b.jpg");
    QTest::newRow("markup") << QStringLiteral("/Card/<b>big</b> <img src=x>.jpg")
                            << QStringLiteral("/Card/<b>big</b> <img src=x>.jpg");
    QTest::newRow("line feed") << QStringLiteral("/Card/a\n✓ Copied.jpg") << QStringLiteral("/Card/a\\x0A✓ Copied.jpg");
    QTest::newRow("bidi override") << QStringLiteral("/Card/photo\u202Egpj.exe")
                                   << QStringLiteral("/Card/photo\\u202Egpj.exe");
}

void TestPlanRow::labelsShowOutsideTextAsPlainText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    ElidedLabel label(text);
    QCOMPARE(label.text(), shown);
    QCOMPARE(label.textFormat(), Qt::PlainText);
    // What a tooltip shows: Qt takes a text that looks like markup as rich text.
    QTextDocument tip;
    if (Qt::mightBeRichText(label.toolTip()))
        tip.setHtml(label.toolTip());
    else
        tip.setPlainText(label.toolTip());
    QCOMPARE(tip.toPlainText(), shown);
}

void TestPlanRow::modelTakesRowsIncrementally()
{
    PlanRowModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.appendRows(planRows(0, 3));
    model.appendRows(planRows(3, 2));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 3);
    QCOMPARE(inserted.at(1).at(2).toInt(), 4);

    // The same rows and more: only the new ones are inserted.
    QList<PlanRow> longer = model.rows();
    longer.append(planRows(5, 4));
    model.setRows(longer);
    QCOMPARE(model.rowCount(), 9);
    QCOMPARE(inserted.size(), 3);
    QCOMPARE(reset.size(), 0);
    // Different rows replace the list.
    model.setRows(planRows(100, 2));
    QCOMPARE(reset.size(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.row(0).source, planRow(100).source);

    // Roles.
    const QModelIndex first = model.index(0);
    const PlanRow row = first.data(PlanRowModel::RowRole).value<PlanRow>();
    QCOMPARE(row.id, model.rows().first().id);
    QCOMPARE(first.data(PlanRowModel::SourceRole).toString(), row.source);
    QCOMPARE(first.data(PlanRowModel::DestinationRole).toString(), row.destination);
    QCOMPARE(first.data(PlanRowModel::ActionRole).toString(), row.action);
    QCOMPARE(first.data(PlanRowModel::CameraModelRole).toString(), row.cameraModel);
    QCOMPARE(first.data(PlanRowModel::ResolvedDateRole).toString(), row.resolvedDate);
    QVERIFY(!first.data(PlanRowModel::PositionRole).isValid());
    QVERIFY(!model.index(5).data(PlanRowModel::RowRole).isValid());

    // Duplicates: an exact destination match, announced as a change.
    QVERIFY(!first.data(PlanRowModel::IsDupRole).toBool());
    model.setDuplicateDestinations({row.destination, row.destination.toUpper()});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{PlanRowModel::IsDupRole});
    QVERIFY(first.data(PlanRowModel::IsDupRole).toBool());
    QVERIFY(model.isDuplicate(0));
    QVERIFY(!model.isDuplicate(1));
    model.setDuplicateDestinations({row.destination, row.destination.toUpper()});
    QCOMPARE(changed.size(), 1);

    model.clear();
    QCOMPARE(model.rowCount(), 0);
}

void TestPlanRow::modelFollowsEngine()
{
    OrganizerEngine engine;
    published(engine).appendPreviewRows(planRows(0, 2));
    PlanRowModel model;
    model.follow(&engine);
    QCOMPARE(model.rowCount(), 2);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    for (int i = 2; i < 50; i += 6)
        published(engine).appendPreviewRows(planRows(i, 6));
    QCOMPARE(model.rowCount(), 50);
    QCOMPARE(inserted.size(), 8);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(model.row(49).id, engine.previewRows().at(49).id);

    published(engine).setDuplicateDestPaths({engine.previewRows().at(7).destination});
    QVERIFY(model.isDuplicate(7));

    EngineTestAccess::resetRunState(engine);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.duplicateDestinations().isEmpty());
    published(engine).appendPreviewRows(planRows(0, 3));
    QCOMPARE(model.rowCount(), 3);
}

void TestPlanRow::modelFollowsOneEngineAtATime()
{
    OrganizerEngine first;
    OrganizerEngine second;
    published(first).appendPreviewRows(planRows(0, 2));
    published(second).appendPreviewRows(planRows(10, 5));
    PlanRowModel model;
    model.follow(&first);
    model.follow(&first); // again: no second connection
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    published(first).appendPreviewRows(planRows(2, 1));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.rowCount(), 3);

    // Following another engine stops following the first.
    model.follow(&second);
    QCOMPARE(model.followed(), &second);
    QCOMPARE(model.rowCount(), 5);
    published(first).appendPreviewRows(planRows(3, 4));
    published(first).setDuplicateDestPaths({first.previewRows().at(0).destination});
    QCOMPARE(model.rowCount(), 5);
    QVERIFY(model.duplicateDestinations().isEmpty());
    published(second).appendPreviewRows(planRows(15, 1));
    QCOMPARE(model.rowCount(), 6);

    // follow(nullptr) stops following; the rows shown stay.
    model.follow(nullptr);
    QCOMPARE(model.followed(), nullptr);
    EngineTestAccess::resetRunState(second);
    QCOMPARE(model.rowCount(), 6);

    // An engine that goes away is no longer followed.
    {
        OrganizerEngine brief;
        model.follow(&brief);
        QCOMPARE(model.rowCount(), 0);
    }
    QCOMPARE(model.followed(), nullptr);
    model.follow(&first);
    QCOMPARE(model.rowCount(), 7);
}

// A file that fails after its row was shown: the engine marks its row, or
// the row that comes later, and every model showing it changes that row in
// place (the main list follows the engine, the plan window hands in its
// filtered rows), so the badge and the column widths follow.
void TestPlanRow::failedRowsChangeWhereTheyStand()
{
    OrganizerEngine engine;
    published(engine).appendPreviewRows(planRows(0, 4));
    PlanRowModel followed;
    followed.follow(&engine);
    PlanRowModel filtered;
    filtered.setRows(engine.previewRows().mid(1));
    QSignalSpy changedRows(&engine, &OrganizerEngine::previewRowChanged);
    QSignalSpy followedChanges(&followed, &QAbstractItemModel::dataChanged);
    QSignalSpy filteredChanges(&filtered, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&filtered, &QAbstractItemModel::modelReset);
    FilePlanList list(nullptr, m_cache);
    list.setModel(&followed);
    const int actionBefore = list.rowDelegate()->columnContent().action;

    // A row already shown.
    const PlanRow shown = engine.previewRows().at(2);
    published(engine).markPreviewRowFailed(shown.source);
    QCOMPARE(engine.previewRows().at(2).action, QStringLiteral("FAILED->") + shown.destination);
    QCOMPARE(changedRows.size(), 1);
    QCOMPARE(changedRows.first().first().value<qsizetype>(), qsizetype(2));
    QCOMPARE(followedChanges.size(), 1);
    QCOMPARE(followedChanges.first().at(0).value<QModelIndex>().row(), 2);
    QCOMPARE(followedChanges.first().at(1).value<QModelIndex>().row(), 2);
    QCOMPARE(followed.index(2).data(PlanRowModel::ActionRole).toString(), engine.previewRows().at(2).action);
    QCOMPARE(followed.row(2).id, shown.id);
    QVERIFY(followed.index(2).data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("FAILED")));
    // The wider FAILED badge widens the action column.
    QVERIFY(list.rowDelegate()->columnContent().action > actionBefore);
    filtered.setRows(engine.previewRows().mid(1));
    QCOMPARE(filteredChanges.size(), 1);
    QCOMPARE(filteredChanges.first().at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(filtered.row(1).action, engine.previewRows().at(2).action);
    QCOMPARE(resets.size(), 0);
    // Marked once.
    published(engine).markPreviewRowFailed(shown.source);
    QCOMPARE(changedRows.size(), 1);

    // A row still on its way arrives marked; the others of its batch do not.
    const QList<PlanRow> later = planRows(4, 2);
    published(engine).markPreviewRowFailed(later.at(1).source);
    QCOMPARE(changedRows.size(), 1);
    published(engine).appendPreviewRows(later);
    QCOMPARE(followed.rowCount(), 6);
    QCOMPARE(followed.row(4).action, later.at(0).action);
    QCOMPARE(followed.row(5).action, QStringLiteral("FAILED->") + later.at(1).destination);

    // The sidecars that were to go with a photo that failed stayed with it:
    // their rows, right after the photo's, read FAILED too, shown or not.
    const auto withSidecar = [](int n) {
        PlanRow photo = planRow(n);
        PlanRow sidecar = planRow(n);
        sidecar.id = QUuid::createUuid();
        sidecar.source.replace(QStringLiteral(".JPG"), QStringLiteral(".XMP"));
        sidecar.destination.replace(QStringLiteral(".jpg"), QStringLiteral(".xmp"));
        sidecar.action = QStringLiteral("COPY->") + sidecar.destination;
        sidecar.decision = sidecarDecision(photo.source);
        return QList<PlanRow>{photo, sidecar, planRow(n + 1)};
    };
    published(engine).appendPreviewRows(withSidecar(6)); // rows 6, 7 (its sidecar), 8
    published(engine).markPreviewRowFailed(engine.previewRows().at(6).source);
    published(engine).markPreviewRowFailed(withSidecar(10).at(0).source);
    published(engine).appendPreviewRows(withSidecar(10)); // rows 9, 10 (its sidecar), 11
    for (int i = 6; i < 12; ++i) {
        const PlanRow &row = engine.previewRows().at(i);
        const bool failed = i != 8 && i != 11;
        QCOMPARE(row.action, (failed ? QStringLiteral("FAILED->") : QStringLiteral("COPY->")) + row.destination);
        QCOMPARE(followed.row(i).action, row.action);
    }

    // The painted badge reads FAILED in the error red.
    const QImage image = paintedRow(*list.rowDelegate(), followed.row(5), false, 5, false);
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y) {
        for (int x = 0; x < image.width() && !red; ++x)
            red = (image.pixel(x, y) | 0xff000000) == Theme::error().rgb();
    }
    QVERIFY(red);

    // A new run forgets what failed in the last one.
    published(engine).markPreviewRowFailed(planRow(9).source);
    EngineTestAccess::resetRunState(engine);
    published(engine).appendPreviewRows(planRows(9, 1));
    QCOMPARE(engine.previewRows().at(0).action, planRow(9).action);
}

void TestPlanRow::listClicksAndHover()
{
    PlanRowModel model;
    model.appendRows(planRows(0, 20));
    FilePlanList list(nullptr, m_cache);
    list.setModel(&model);
    list.resize(1000, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy tapped(&list, &FilePlanList::rowTapped);

    // A click in the gap left of the thumbnail counts for the row.
    const int h = FilePlanRow::rowHeight();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(3, h + h / 2));
    QCOMPARE(tapped.size(), 1);
    QCOMPARE(tapped.first().at(0).value<PlanRow>().id, model.rows().at(1).id);
    QCOMPARE(tapped.first().at(1).toInt(), 1);
    // And on a text column of another row.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(600, 2 * h + 5));
    QCOMPARE(tapped.size(), 2);
    QCOMPARE(tapped.last().at(1).toInt(), 2);

    // Hover: row 1 (odd) turns to the hover colour and back.
    const QPoint gapOfRow1(3, h + 3);
    const auto colourAt = [&list](QPoint p) { return list.viewport()->grab().toImage().pixelColor(p).rgb(); };
    QTest::mouseMove(list.viewport(), QPoint(400, h + h / 2));
    QTRY_COMPARE(colourAt(gapOfRow1), Theme::hover().rgb());
    QTest::mouseMove(list.viewport(), QPoint(400, 3 * h + h / 2));
    QTRY_COMPARE(colourAt(gapOfRow1), Color(QStringLiteral("0E0E0E")).rgb());
    QCOMPARE(colourAt(QPoint(3, 3 * h + 3)), Theme::hover().rgb());

    // Rows span the list's width, also after a resize.
    QCOMPARE(list.visualRect(model.index(0)).width(), list.viewport()->width());
    list.resize(700, 400);
    QTRY_COMPARE(list.visualRect(model.index(0)).width(), list.viewport()->width());
    QCOMPARE(list.visualRect(model.index(5)).height(), h);
}

void TestPlanRow::keyboardOpensTheCurrentRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void TestPlanRow::keyboardOpensTheCurrentRow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    PlanRowModel model;
    model.appendRows(planRows(0, 40));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLabel(QStringLiteral("Plan"));
    before->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(before);
    auto *list = new FilePlanList(nullptr, m_cache);
    list->setModel(&model);
    layout->addWidget(list);
    window.resize(1000, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QSignalSpy tapped(list, &FilePlanList::rowTapped);

    // Tab reaches the list, which then stands on its first row.
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(tapped.size(), 1);
    QCOMPARE(tapped.last().at(1).toInt(), 0);
    QCOMPARE(tapped.last().at(0).value<PlanRow>().id, model.rows().at(0).id);

    // The arrow keys move the current row, scrolling it into sight.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(tapped.size(), 2);
    QCOMPARE(tapped.last().at(1).toInt(), 12);
    QVERIFY(list->viewport()->rect().contains(list->visualRect(model.index(12))));
    // A modified key is not an open.
    QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(tapped.size(), 2);
}

void TestPlanRow::currentRowIsOutlined()
{
    PlanRowModel model;
    model.appendRows(planRows(0, 6));
    FilePlanList list(nullptr, m_cache);
    list.setModel(&model);
    list.resize(900, 4 * FilePlanRow::rowHeight());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QApplication::setActiveWindow(&list);
    const int h = FilePlanRow::rowHeight();
    // The focus ring runs just inside the row's edges; an unmarked row shows
    // its background there.
    const auto edgeOfRow = [&](int row) {
        return list.viewport()->grab().toImage().pixelColor(400, row * h + 2).rgb();
    };
    QCOMPARE(edgeOfRow(1), Color(QStringLiteral("0E0E0E")).rgb());
    list.setFocus();
    list.setCurrentIndex(model.index(1));
    QTRY_VERIFY(edgeOfRow(1) != Color(QStringLiteral("0E0E0E")).rgb());
    QCOMPARE(edgeOfRow(2), Theme::background().rgb());
    QVERIFY(!Screenshot::save(&list, screenshotDir, QStringLiteral("FilePlanList_current")).isEmpty());
}

void TestPlanRow::screenshots()
{
    // A few thousand rows, scrolled to the middle; the rows in sight point
    // at real JPEGs of different colours, a few at videos.
    const int total = 3000;
    const int middle = 1500;
    const QString card = m_dir.filePath(QStringLiteral("Card/DCIM/100CANON"));
    QVERIFY(QDir().mkpath(card));
    const QList<QColor> colours{QColor(40, 110, 200), QColor(200, 90, 60), QColor(70, 150, 90),
                                QColor(180, 160, 60), QColor(120, 80, 170), QColor(60, 160, 170)};
    const QStringList cameras{QStringLiteral("Canon EOS R5"), QStringLiteral("iPhone 14 Pro"),
                              QStringLiteral("ILCE-7M3"), QString(), QStringLiteral("FC3582")};
    QList<PlanRow> rows;
    QSet<QString> duplicates;
    for (int i = 0; i < total; ++i) {
        PlanRow row;
        const bool video = i % 11 == 4;
        row.source = card + QStringLiteral("/IMG_%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(video ? "MOV" : "JPG");
        row.destination = QStringLiteral("/Users/me/Pictures/Sorted/2023/07 - July/Beach Trip/2023-07-14_%1.%2")
                              .arg(100000 + i * 37)
                              .arg(video ? "mov" : "jpg");
        row.action = (i % 7 == 3) ? QStringLiteral("SKIP (already exists)")
                     : (i == middle + 4) ? QStringLiteral("FAILED->") + row.destination
                     : (i % 5 == 1) ? QStringLiteral("MOVE->") + row.destination
                                    : QStringLiteral("COPY->") + row.destination;
        row.resolvedDate = QStringLiteral("2023-07-14 %1:%2:%3")
                               .arg(8 + i / 600, 2, 10, QLatin1Char('0'))
                               .arg((i / 10) % 60, 2, 10, QLatin1Char('0'))
                               .arg(i % 60, 2, 10, QLatin1Char('0'));
        row.cameraModel = cameras.at(i % cameras.size());
        if (i % 9 == 2)
            duplicates.insert(row.destination);
        if (i >= middle - 2 && i < middle + 10 && !video) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(colours.at(i % colours.size()));
            QPainter painter(&image);
            painter.setBrush(colours.at((i + 2) % colours.size()).lighter(130));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPoint(110, 40), 24, 24);
            painter.end();
            QVERIFY(image.save(row.source, "JPG", 85));
        }
        rows.append(row);
    }

    PlanRowModel model;
    // Fed as a run would publish them, in batches.
    for (int i = 0; i < total; i += 200)
        model.appendRows(rows.mid(i, 200));
    model.setDuplicateDestinations(duplicates);

    ThumbnailGate gate;
    ThumbnailCache cache(gate);
    FilePlanList list(nullptr, &cache);
    list.setModel(&model);
    list.resize(1280, 6 * FilePlanRow::rowHeight() + 20);
    list.scrollTo(model.index(middle), QAbstractItemView::PositionAtTop);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(list.verticalScrollBar()->value() > 0);
    QCOMPARE(list.indexAt(QPoint(10, 10)).row(), middle);
    // Only the rows in sight ask for thumbnails.
    QTRY_VERIFY(cache.decodesStarted() > 0);
    QVERIFY(cache.decodesStarted() <= 7);
    for (int i = middle; i < middle + 6; ++i) {
        const QString source = model.row(i).source;
        if (!source.endsWith(QStringLiteral(".MOV")))
            QTRY_COMPARE(cache.status(source, 144), ThumbnailCache::Status::ready);
    }
    QTest::mouseMove(list.viewport(), QPoint(600, 2 * FilePlanRow::rowHeight() + 30));
    QTRY_COMPARE(list.viewport()->grab().toImage().pixelColor(3, 2 * FilePlanRow::rowHeight() + 3).rgb(),
                 Theme::hover().rgb());
    QVERIFY(!Screenshot::save(&list, screenshotDir, QStringLiteral("plan_list_scrolled")).isEmpty());

    // The badges on their own.
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette look = page.palette();
    look.setColor(QPalette::Window, Theme::background());
    page.setPalette(look);
    auto *line = new QHBoxLayout(&page);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(8);
    for (const QString &text : {QStringLiteral("COPY->/a"), QStringLiteral("MOVE->/a"),
                                QStringLiteral("SKIP (already exists)"), QStringLiteral("FAILED->/a"),
                                QStringLiteral("copy->/a"),
                                QStringLiteral("->/a")})
        line->addWidget(new ActionBadgeView(text));
    line->addWidget(new BadgeView(::dupBadgeLook()));
    line->addStretch(1);
    page.resize(640, page.sizeHint().height());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!Screenshot::save(&page, screenshotDir, QStringLiteral("action_badges")).isEmpty());
}

QTEST_MAIN(TestPlanRow)
#include "tst_planrow.moc"
