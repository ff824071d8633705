// The naming-style tabs: labels, the active-before-hovered colour order, one
// action per click, the shrink-then-cut label, and screenshots of a strip in
// every state.

#include "Animations.h"
#include "Color.h"
#include "NamingStyleTab.h"
#include "Screenshot.h"
#include "Theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

int pixelsOfColour(const QImage &image, const QColor &colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) == colour.rgb())
                ++n;
    return n;
}

// Pixels within a few steps of `colour`: thin glyphs of a regular weight are
// blended with the background along their edges, so exact hits are rare.
int pixelsNear(const QImage &image, const QColor &colour, int tolerance = 24)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance
                && qAbs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

void hover(QWidget *widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// The parent comes right after the style: a parent is never taken for the
// active flag.
static_assert(!std::is_constructible_v<NamingStyleTab, NamingStyle, bool, std::function<void()>, QWidget *>);
static_assert(!std::is_constructible_v<NamingStyleTab, NamingStyle, bool>);

// A strip of all five tabs, as the naming panel builds it.
QWidget *makeStrip(NamingStyle active, int width, QList<NamingStyleTab *> &tabs)
{
    auto *host = new QWidget;
    host->setAutoFillBackground(true);
    QPalette look = host->palette();
    look.setColor(QPalette::Window, Theme::background());
    host->setPalette(look);
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    tabs.clear();
    for (NamingStyle style : allNamingStyles) {
        auto *tab = new NamingStyleTab(style, host, style == active);
        tabs.append(tab);
        row->addWidget(tab);
    }
    host->resize(width, host->sizeHint().height());
    host->setFixedHeight(host->sizeHint().height());
    return host;
}

} // namespace

class TestNamingTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void labels_data();
    void labels();
    void colours_data();
    void colours();
    void hoverFollowsPointerAndKeepsActiveLook();
    void clickRunsActionOnce();
    void tabsShareTheStripWidth();
    void narrowLabelShrinksThenCuts();
    void screenshots();
};

void TestNamingTab::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    QVERIFY(Theme::ensureFonts());
    Animations::setEnabled(false);
}

void TestNamingTab::labels_data()
{
    QTest::addColumn<NamingStyle>("style");
    QTest::addColumn<QString>("label");
    QTest::newRow("original") << NamingStyle::original << QStringLiteral("ORIGINAL");
    QTest::newRow("recommended") << NamingStyle::recommended << QStringLiteral("RECOMMENDED");
    QTest::newRow("clean date") << NamingStyle::cleanDate << QStringLiteral("CLEAN DATE");
    QTest::newRow("archival") << NamingStyle::archival << QStringLiteral("ARCHIVAL");
    QTest::newRow("custom") << NamingStyle::custom << QStringLiteral("CUSTOM");
}

void TestNamingTab::labels()
{
    QFETCH(NamingStyle, style);
    QFETCH(QString, label);
    QCOMPARE(NamingStyleTab::label(style), label);
    NamingStyleTab tab(style, nullptr, false);
    QCOMPARE(tab.text(), label);
    tab.resize(tab.sizeHint());
    QCOMPARE(tab.shownLabel(), label);
}

void TestNamingTab::colours_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("bold");

    const QColor clear(Qt::transparent);
    QTest::newRow("idle") << false << false << Color(QStringLiteral("888880")) << clear << false;
    QTest::newRow("hovered") << false << true << Color(QStringLiteral("E8E8E0")) << Color(QStringLiteral("161616"))
                             << false;
    QTest::newRow("active") << true << false << Color(QStringLiteral("F5C518")) << Color(QStringLiteral("111111"))
                            << true;
    QTest::newRow("active wins over hovered") << true << true << Color(QStringLiteral("F5C518"))
                                              << Color(QStringLiteral("111111")) << true;
}

void TestNamingTab::colours()
{
    QFETCH(bool, active);
    QFETCH(bool, hovered);
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(bool, bold);

    QCOMPARE(NamingStyleTab::textColor(active, hovered), text);
    QCOMPARE(NamingStyleTab::backgroundColor(active, hovered).rgba(), background.rgba());
    QCOMPARE(NamingStyleTab::labelFont(active).bold(), bold);
    QCOMPARE(NamingStyleTab::labelFont(active).pixelSize(), 11);

    // The drawn tab: its background fills the corner, and the label colour
    // appears in the glyphs.
    NamingStyleTab tab(NamingStyle::archival, nullptr, active);
    tab.resize(140, tab.sizeHint().height());
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    hover(&tab, hovered);
    QCOMPARE(tab.isHovered(), hovered);
    // The look without keyboard focus (a shown tab takes it as its window's
    // only control, and its ring lies over the corner).
    tab.clearFocus();
    const QImage image = tab.grab().toImage();
    if (background.alpha() > 0)
        QCOMPARE(image.pixelColor(1, 1).rgb(), background.rgb());
    QVERIFY(pixelsNear(image, text) > 3);
    // The brightest pixel is the label colour itself, not a brighter one.
    QColor brightest(Qt::black);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() > brightest.lightness())
                brightest = image.pixelColor(x, y);
    QVERIFY2(qAbs(brightest.lightness() - text.lightness()) <= 8, qPrintable(brightest.name()));
}

void TestNamingTab::hoverFollowsPointerAndKeepsActiveLook()
{
    NamingStyleTab idle(NamingStyle::original, nullptr, false);
    QVERIFY(!idle.isHovered());
    hover(&idle, true);
    QVERIFY(idle.isHovered());
    hover(&idle, false);
    QVERIFY(!idle.isHovered());

    // The owner makes a hovered tab the current one: it turns active at once.
    hover(&idle, true);
    idle.setActive(true);
    idle.resize(140, idle.sizeHint().height());
    const QImage image = idle.grab().toImage();
    QCOMPARE(image.pixelColor(1, 1).rgb(), Theme::panel().rgb());
    QVERIFY(pixelsOfColour(image, Theme::accent()) > 3);
    QCOMPARE(pixelsOfColour(image, Theme::textPrimary()), 0);
}

void TestNamingTab::clickRunsActionOnce()
{
    int calls = 0;
    NamingStyleTab tab(NamingStyle::custom, nullptr, false, [&calls] { ++calls; });
    tab.resize(140, tab.sizeHint().height());
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QTest::mouseClick(&tab, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(calls, 1);
    // Pressing inside and releasing outside is no click.
    QTest::mousePress(&tab, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(&tab, Qt::LeftButton, {}, QPoint(500, 3));
    QCOMPARE(calls, 1);
    // The tab does not make itself active; its owner does.
    QVERIFY(!tab.isActive());
}

void TestNamingTab::tabsShareTheStripWidth()
{
    QList<NamingStyleTab *> tabs;
    std::unique_ptr<QWidget> strip(makeStrip(NamingStyle::recommended, 600, tabs));
    strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(strip.get()));
    for (NamingStyleTab *tab : tabs)
        QCOMPARE(tab->width(), 120);
    // Narrower than the labels need: still equal shares.
    strip->resize(250, strip->height());
    QTRY_COMPARE(tabs.first()->width(), 50);
    for (NamingStyleTab *tab : tabs)
        QCOMPARE(tab->width(), 50);
    // Padding of 7 above and below the 11-pixel label line.
    QCOMPARE(tabs.first()->height(), QFontMetrics(NamingStyleTab::labelFont(true)).height() + 14);
}

void TestNamingTab::narrowLabelShrinksThenCuts()
{
    NamingStyleTab tab(NamingStyle::cleanDate, nullptr, true);
    const int natural = QFontMetrics(NamingStyleTab::labelFont(true)).horizontalAdvance(tab.text()) + 8;
    tab.resize(natural, tab.sizeHint().height());
    QCOMPARE(tab.labelScale(), 1.0);
    QCOMPARE(tab.shownLabel(), QStringLiteral("CLEAN DATE"));

    tab.resize(int(natural * 0.85), tab.height());
    QVERIFY(tab.labelScale() < 1.0);
    QVERIFY(tab.labelScale() > 0.7);
    QCOMPARE(tab.shownLabel(), QStringLiteral("CLEAN DATE"));

    tab.resize(natural / 2, tab.height());
    QCOMPARE(tab.labelScale(), 0.7);
    QVERIFY(tab.shownLabel().endsWith(QChar(0x2026)));
    QVERIFY(tab.shownLabel().size() < QStringLiteral("CLEAN DATE").size());
    // One line: the height never changes with the width.
    QCOMPARE(tab.sizeHint().height(), tab.height());
}

void TestNamingTab::screenshots()
{
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette look = page.palette();
    look.setColor(QPalette::Window, Theme::inset());
    page.setPalette(look);
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // One strip per active style, the second tab after the active one hovered.
    QList<NamingStyleTab *> tabs;
    for (NamingStyle active : allNamingStyles) {
        QWidget *strip = makeStrip(active, 620, tabs);
        hover(tabs.at((int(active) + 2) % int(allNamingStyles.size())), true);
        column->addWidget(strip);
    }
    // The active tab hovered too: it keeps the active look.
    QWidget *both = makeStrip(NamingStyle::archival, 620, tabs);
    hover(tabs.at(int(NamingStyle::archival)), true);
    column->addWidget(both);
    // A narrow strip: labels shrink to 70 %, then are cut.
    QWidget *narrow = makeStrip(NamingStyle::cleanDate, 260, tabs);
    narrow->setFixedWidth(260);
    column->addWidget(narrow, 0, Qt::AlignLeft);
    page.resize(644, page.sizeHint().height());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!Screenshot::save(&page, screenshotDir, QStringLiteral("naming_tabs")).isEmpty());
}

QTEST_MAIN(TestNamingTab)
#include "tst_namingtab.moc"
