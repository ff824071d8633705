// The flow layout: its size answer and its placement, as a table of items,
// widths and bounds; and the same geometry when it lays out real widgets.

#include "FlowLayout.h"

#include <QApplication>
#include <QtTest>

#include <optional>

namespace {

// A widget that asks for exactly its given size.
class Box : public QWidget
{
public:
    explicit Box(QSize size, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_size(size)
    {
    }
    // The hint and the minimum are both the fixed size, so the layout sees no slack: every row and
    // rectangle in the tables below counts exactly these widths and heights.
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

private:
    QSize m_size;
};

using Sizes = QList<QSize>;
using Rects = QList<QRect>;

} // namespace

// Each slot builds its own host on the stack, and the layout and boxes are created as its
// children, so nothing is shared between slots.
class TestFlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void geometry_data();
    void geometry();
    void placesRealWidgets();
    void hiddenWidgetsTakeNoPlace();
    void spacingChangeRelayouts();
};

void TestFlowLayout::geometry_data()
{
    QTest::addColumn<int>("spacing");
    QTest::addColumn<Sizes>("items");
    QTest::addColumn<int>("proposedWidth"); // -1: width left open
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<Rects>("expectedRects");

    const QSize w40(40, 20);
    QTest::newRow("no items") << 5 << Sizes{} << 100 << QSize(0, 0) << QRect(0, 0, 100, 50) << Rects{};
    // Worked: x runs 0, then 40+5=45, then 45+45=90; 90+40=130 passes 100, so the third wraps to
    // y=20+5=25. The size answer's width of 90 counts each item with its following spacing,
    // 40+5+40+5.
    QTest::newRow("three of 40 in 100: two then one")
        << 5 << Sizes{w40, w40, w40} << 100 << QSize(90, 45) << QRect(0, 0, 100, 50)
        << Rects{{0, 0, 40, 20}, {45, 0, 40, 20}, {0, 25, 40, 20}};
    // With no proposal each item gets its own row, so the answer is 40+5 wide and 20+5+20+5+20=70
    // tall, while placement still fills the 100-wide bounds.
    QTest::newRow("open width: one item per row, placement still flows")
        << 5 << Sizes{w40, w40, w40} << -1 << QSize(45, 70) << QRect(0, 0, 100, 50)
        << Rects{{0, 0, 40, 20}, {45, 0, 40, 20}, {0, 25, 40, 20}};
    // A row's first item is not wrapped, even at 150 in 100; only the item after it moves down.
    QTest::newRow("first item wider than the width stays on its row")
        << 5 << Sizes{{150, 20}, w40} << 100 << QSize(155, 45) << QRect(0, 0, 100, 50)
        << Rects{{0, 0, 150, 20}, {0, 25, 40, 20}};
    QTest::newRow("wide item after another starts its own row")
        << 5 << Sizes{w40, {150, 20}} << 100 << QSize(155, 45) << QRect(0, 0, 100, 50)
        << Rects{{0, 0, 40, 20}, {0, 25, 150, 20}};
    // 45+5 puts the second item at x=50, and 50+50=100 reaches the right edge exactly, which still
    // fits; the answer's width of 105 adds the trailing 5.
    QTest::newRow("exact fit without the trailing spacing stays on the row")
        << 5 << Sizes{{45, 20}, {50, 20}} << 100 << QSize(105, 20) << QRect(0, 0, 100, 20)
        << Rects{{0, 0, 45, 20}, {50, 0, 50, 20}};
    // 50+51=101 crosses the edge by one pixel, so the second item wraps.
    QTest::newRow("one pixel over wraps")
        << 5 << Sizes{{45, 20}, {51, 20}} << 100 << QSize(56, 45) << QRect(0, 0, 100, 45)
        << Rects{{0, 0, 45, 20}, {0, 25, 51, 20}};
    // Each row is as tall as its tallest item, 30, so with spacing 4 the fourth item sits at y=34;
    // three items take 30+4 each, 102, and a fourth at 102+30 would pass 100.
    QTest::newRow("rows are top-aligned, tallest sets the row")
        << 4 << Sizes{{30, 10}, {30, 30}, {30, 20}, {30, 12}} << 100 << QSize(102, 46) << QRect(0, 0, 100, 60)
        << Rects{{0, 0, 30, 10}, {34, 0, 30, 30}, {68, 0, 30, 20}, {0, 34, 30, 12}};
    QTest::newRow("bounds offset from the origin")
        << 5 << Sizes{w40, w40, w40} << 100 << QSize(90, 45) << QRect(10, 20, 100, 50)
        << Rects{{10, 20, 40, 20}, {55, 20, 40, 20}, {10, 45, 40, 20}};
    QTest::newRow("zero spacing")
        << 0 << Sizes{w40, w40, w40} << 100 << QSize(80, 40) << QRect(0, 0, 100, 40)
        << Rects{{0, 0, 40, 20}, {40, 0, 40, 20}, {0, 20, 40, 20}};
    // sizeThatFits(300) keeps all three in one row (3*45=135), but inside bounds 60 wide each item
    // wraps, since 45+40=85 passes 60.
    QTest::newRow("placement uses the bounds, not the proposal")
        << 5 << Sizes{w40, w40, w40} << 300 << QSize(135, 20) << QRect(0, 0, 60, 80)
        << Rects{{0, 0, 40, 20}, {0, 25, 40, 20}, {0, 50, 40, 20}};
}

void TestFlowLayout::geometry()
{
    QFETCH(int, spacing);
    QFETCH(Sizes, items);
    QFETCH(int, proposedWidth);
    QFETCH(QSize, expectedSize);
    QFETCH(QRect, bounds);
    QFETCH(Rects, expectedRects);

    QWidget host;
    auto *layout = new FlowLayout(&host, spacing);
    for (const QSize &size : items)
        layout->addWidget(new Box(size, &host));

    // Any negative width in the table is passed as no proposal at all.
    const std::optional<int> proposal = proposedWidth < 0 ? std::nullopt : std::optional<int>(proposedWidth);
    QCOMPARE(layout->sizeThatFits(proposal), expectedSize);
    QCOMPARE(layout->placements(bounds), expectedRects);
}

void TestFlowLayout::placesRealWidgets()
{
    QWidget host;
    auto *layout = new FlowLayout(&host, 5);
    QList<Box *> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.append(new Box(QSize(40, 20), &host));
        layout->addWidget(boxes.last());
    }
    // The height depends on the width: at 100 the third box wraps (20+5+20=45); at 200 all three
    // share one row of 20, since 90+40=130 fits.
    QVERIFY(layout->hasHeightForWidth());
    QCOMPARE(layout->heightForWidth(100), 45);
    QCOMPARE(layout->heightForWidth(200), 20);

    host.resize(100, 45);
    // The widgets land on the same rectangles as the "three of 40 in 100" row of the geometry
    // table.
    layout->setGeometry(QRect(0, 0, 100, 45));
    QCOMPARE(boxes[0]->geometry(), QRect(0, 0, 40, 20));
    QCOMPARE(boxes[1]->geometry(), QRect(45, 0, 40, 20));
    QCOMPARE(boxes[2]->geometry(), QRect(0, 25, 40, 20));

    // Widening moves the third box up beside the others.
    layout->setGeometry(QRect(0, 0, 200, 45));
    QCOMPARE(boxes[2]->geometry(), QRect(90, 0, 40, 20));
}

void TestFlowLayout::hiddenWidgetsTakeNoPlace()
{
    QWidget host;
    auto *layout = new FlowLayout(&host, 5);
    auto *a = new Box(QSize(40, 20), &host);
    auto *b = new Box(QSize(40, 20), &host);
    auto *c = new Box(QSize(40, 20), &host);
    layout->addWidget(a);
    layout->addWidget(b);
    layout->addWidget(c);
    host.show();
    // Hidden after the host is shown, b keeps no slot: c moves up to x=45, and the size answer
    // covers only two items, 40+5+40+5=90 wide by 20.
    b->hide();
    layout->setGeometry(QRect(0, 0, 100, 45));
    QCOMPARE(c->geometry(), QRect(45, 0, 40, 20));
    QCOMPARE(layout->sizeThatFits(100), QSize(90, 20));
}

void TestFlowLayout::spacingChangeRelayouts()
{
    QWidget host;
    auto *layout = new FlowLayout(&host, 5);
    for (int i = 0; i < 3; ++i)
        layout->addWidget(new Box(QSize(40, 20), &host));
    // With spacing 10 the boxes sit at 0 and 50, and the third, at 100+40, wraps. The answer
    // becomes 40+10+40+10=100 wide and 20+10+20=50 tall, without the items being added again.
    layout->setFlowSpacing(10);
    QCOMPARE(layout->flowSpacing(), 10);
    QCOMPARE(layout->sizeThatFits(100), QSize(100, 50));
}

QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
