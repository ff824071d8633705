// The shared widgets: panel captions and padding, stat card colours and
// shrinking, the controlled accent switch inside an option row, the help
// dot's popover, the pulsing dot and the global animation switch. Every
// component is also saved as a PNG under <build>/screenshots/.

#include "AccentSwitch.h"
#include "AccentToggleStyle.h"
#include "Animations.h"
#include "Color.h"
#include "FlatButton.h"
#include "FlowLayout.h"
#include "HelpDot.h"
#include "HelpPopover.h"
#include "OptionToggle.h"
#include "Panel.h"
#include "PulsingDot.h"
#include "Screenshot.h"
#include "StatCard.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

namespace {

// The build must define the macro as a string literal, because it is joined to the suffix at
// compile time.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

// Counts the pixels that exactly equal the colour's RGB; after conversion to RGB32, pixel()
// returns an opaque value, as colour.rgb() does, so alpha never spoils a match. Anti-aliased edge
// pixels do not match, which is why callers test for more than a few pixels rather than for a
// count.
int pixelsOfColour(const QImage &image, const QColor &colour)
{
    const QImage argb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = colour.rgb();
    int n = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (argb.pixel(x, y) == wanted)
                ++n;
    return n;
}

// A dark backdrop so screenshots look as they do in a window.
QWidget *backdrop(QWidget *content, int margin = 12)
{
    // The host fills itself with the window colour of the application palette that initTestCase
    // set, and it takes ownership of the content.
    auto *host = new QWidget;
    host->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content);
    return host;
}

QLabel *bodyText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(Theme::monoBody());
    Theme::setTextColor(label, Theme::textSecondary());
    return label;
}

// QVERIFY inside a helper records the failure and returns only from the helper, so the calling
// test goes on after a failed save.
void shoot(QWidget *widget, const QString &name)
{
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    QVERIFY(!Screenshot::save(widget, screenshotDir, name).isEmpty());
}

} // namespace

class TestComponents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void panelCaptionAndPadding_data();
    void panelCaptionAndPadding();
    void statCardColours_data();
    void statCardColours();
    void statCardShrinksToSeventyPercent();
    void statCardNeverCutsATotal_data();
    void statCardNeverCutsATotal();
    void switchRequestsOncePerClick();
    void rowClicksRequestNothing();
    void labelColourFollowsValue();
    void parentIsNeverTakenForAFlag();
    void switchSlidesOnlyWithAnimations();
    void helpDotPopoverWrapsWithin240();
    void focusRingShowsOnEveryFace_data();
    void focusRingShowsOnEveryFace();
    void helpPopoverKeepsLineBreaks();
    void pulsingDotPulsesOnlyWithAnimations();
    void screenshots();
};

void TestComponents::initTestCase()
{
    // The look and the fonts must be in place before any widget is built; animations start off, so
    // switches and dots jump to their end state, and tests that turn animations on turn them off
    // again.
    Theme::applyApplicationLook(*qApp);
    QVERIFY(Theme::ensureFonts());
    Animations::setEnabled(false);
}

// Expected results: no label gives no caption widget; a label is shown upper-cased; a plain panel
// pads 16 and a bright one 20.
void TestComponents::panelCaptionAndPadding_data()
{
    QTest::addColumn<std::optional<QString>>("label");
    QTest::addColumn<bool>("bright");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("padding");

    QTest::newRow("no label, no caption, no gap") << std::optional<QString>() << false << QString() << 16;
    QTest::newRow("label upper-cased") << std::optional<QString>(QStringLiteral("naming")) << false
                                       << QStringLiteral("NAMING") << 16;
    QTest::newRow("bright variant pads 20") << std::optional<QString>(QStringLiteral("Progress")) << true
                                            << QStringLiteral("PROGRESS") << 20;
}

void TestComponents::panelCaptionAndPadding()
{
    QFETCH(std::optional<QString>, label);
    QFETCH(bool, bright);
    QFETCH(QString, caption);
    QFETCH(int, padding);

    Panel panel(label, nullptr, bright ? Panel::Look::bright : Panel::Look::plain);
    auto *content = bodyText(QStringLiteral("content"));
    panel.setContent(content);
    panel.resize(300, 200);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    QCOMPARE(content->x(), padding);
    if (caption.isEmpty()) {
        QVERIFY(panel.captionLabel() == nullptr);
        QCOMPARE(content->y(), padding);
    } else {
        QVERIFY(panel.captionLabel() != nullptr);
        QCOMPARE(panel.captionLabel()->text(), caption);
        QCOMPARE(panel.captionLabel()->y(), padding);
        // The content sits below the caption by the caption's height plus a 10-pixel gap; for
        // example, a caption 14 high at padding 16 puts the content at y = 40.
        QCOMPARE(content->y(), padding + panel.captionLabel()->height() + 10);
    }
    // Content stays at the top of a tall panel.
    QVERIFY(content->geometry().bottom() < 100);
    const QImage image = panel.grab().toImage();
    // The point (150, 150) lies below the content, so it shows the panel's own fill: 1C1C1C for
    // the bright look and the theme panel colour otherwise.
    const QColor background = bright ? Color(QStringLiteral("1C1C1C")) : Theme::panel();
    QCOMPARE(image.pixelColor(150, 150).rgb(), background.rgb());
}

void TestComponents::statCardColours_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accent");
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<QColor>("absent");

    // The lone em dash stands for "no value" and is dimmed, unless accent is asked for; two dashes
    // or a hyphen count as an ordinary figure.
    const QString dash = QStringLiteral("—");
    QTest::newRow("figure, no accent: secondary") << QStringLiteral("1,204") << false << Theme::textSecondary()
                                                  << Theme::accent();
    QTest::newRow("figure, accent") << QStringLiteral("1,204") << true << Theme::accent() << Theme::textSecondary();
    QTest::newRow("lone dash, no accent: dim") << dash << false << Theme::textDim() << Theme::textSecondary();
    QTest::newRow("lone dash, accent wins") << dash << true << Theme::accent() << Theme::textSecondary();
    QTest::newRow("two dashes are a figure") << dash + dash << false << Theme::textSecondary() << Theme::accent();
    QTest::newRow("hyphen is not the dash") << QStringLiteral("-") << false << Theme::textSecondary()
                                            << Theme::accent();
}

void TestComponents::statCardColours()
{
    QFETCH(QString, value);
    QFETCH(bool, accent);
    QFETCH(QColor, expected);
    QFETCH(QColor, absent);

    // The static colour rule and the drawn card must agree; the figure of the drawn card is
    // checked below.
    QCOMPARE(StatCard::valueColor(value, accent), expected);

    // The drawn figure uses that colour and not the other one.
    StatCard card(value, QStringLiteral("files"), nullptr, accent ? StatCard::Figure::accent : StatCard::Figure::plain);
    card.resize(200, card.sizeHint().height());
    const QImage image = card.grab().toImage();
    // Exact colour matches are counted, so more than four pixels proves the figure was drawn in
    // that colour despite anti-aliasing.
    QVERIFY(pixelsOfColour(image, expected) > 4);
    QCOMPARE(pixelsOfColour(image, absent), 0);
    // The caption is always dim.
    QVERIFY(pixelsOfColour(image, Theme::textDim()) > 4);
}

// The figure's scale is 1.0 at the card's natural width, lies strictly between 0.7 and 1.0 at 85 %
// of it, and stops at 0.7 at a third of it, however much narrower the card gets.
void TestComponents::statCardShrinksToSeventyPercent()
{
    StatCard card(QStringLiteral("123,456,789"), QStringLiteral("bytes"));
    const int natural = card.sizeHint().width();
    card.resize(natural, card.sizeHint().height());
    QCOMPARE(card.valueScale(), 1.0);
    card.resize(int(natural * 0.85), card.sizeHint().height());
    QVERIFY(card.valueScale() < 1.0);
    QVERIFY(card.valueScale() > 0.7);
    card.resize(natural / 3, card.sizeHint().height());
    QCOMPARE(card.valueScale(), 0.7);
    // Shrinking never changes the card's height.
    QCOMPARE(card.sizeHint().height(), card.height());
}

void TestComponents::statCardNeverCutsATotal_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    // Each row lists the total's full form and its short form; one of them must end the figure at
    // every width.
    QTest::addColumn<QStringList>("totals");   // the total's forms, one of which always ends the figure
    QTest::addColumn<QString>("narrowest");    // the figure at the tile's least width
    QTest::newRow("count of a total") << "1900 / 3440" << "total files" << QStringList{"3440", "3.4k"} << "1900/3440";
    QTest::newRow("millions") << "1250000 / 3440000" << "total files" << QStringList{"3440000", "3.4M"} << "1.3M/3.4M";
    QTest::newRow("large count") << "123456" << "files" << QStringList{"123456", "123k"} << "123k";
    QTest::newRow("a size is never shortened") << "12.6 GB" << "total size" << QStringList{"12.6 GB"} << "12.6 GB";
}

void TestComponents::statCardNeverCutsATotal()
{
    // From the tile's natural width down to the least it asks for, the
    // figure is drawn whole (smaller, then in a shorter form): "1900 / 34…"
    // hid the total. A shortened figure gives the whole as tooltip.
    QFETCH(QString, value);
    QFETCH(QString, label);
    QFETCH(QStringList, totals);
    QFETCH(QString, narrowest);
    StatCard card(value, label);
    card.show();
    const QFontMetricsF figure(Theme::mono(20, Theme::heavy));
    // The width is taken to be the card's horizontal padding on each side, so the figure's drawn
    // width times its scale must fit in width − 28, with 0.01 allowed for floating-point rounding.
    const int sidePadding = 14;
    const int natural = card.sizeHint().width();
    const int least = card.minimumSizeHint().width();
    QVERIFY(least < natural);
    // Walks down one pixel at a time from the natural width to the least width, so no width at
    // which the form changes is skipped.
    for (int width = natural; width >= least; --width) {
        card.resize(width, card.sizeHint().height());
        const QString shown = card.shownFigure();
        const bool endsWithTotal =
            std::any_of(totals.cbegin(), totals.cend(), [&](const QString &t) { return shown.endsWith(t); });
        QVERIFY2(endsWithTotal, qPrintable(QStringLiteral("%1 at %2 px").arg(shown).arg(width)));
        QVERIFY2(figure.horizontalAdvance(shown) * card.valueScale() <= width - 2 * sidePadding + 0.01,
                 qPrintable(QStringLiteral("%1 is cut at %2 px").arg(shown).arg(width)));
        // The tooltip is empty while the whole figure shows, and it holds the full value once a
        // shorter form is drawn.
        QCOMPARE(card.toolTip(), shown == value ? QString() : value);
    }
    QCOMPARE(card.shownFigure(), narrowest);
    card.resize(natural, card.sizeHint().height());
    // Widening the card again must bring back the full figure, so the shortening is not one-way.
    QCOMPARE(card.shownFigure(), value);
}

void TestComponents::switchRequestsOncePerClick()
{
    // The last argument is the initial value; the row is controlled, so a click only asks, through
    // toggleRequested, for the opposite of the current value.
    OptionToggle row(QStringLiteral("Verify after copy"), std::nullopt, QStringLiteral("Checks every copy."), nullptr, false);
    row.resize(360, row.sizeHint().height());
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QSignalSpy requests(&row, &OptionToggle::toggleRequested);
    AccentSwitch *sw = row.toggleSwitch();

    // Anywhere on the switch counts: centre, knob end and track end.
    QTest::mouseClick(sw, Qt::LeftButton, {}, sw->rect().center());
    // One click gives exactly one request, and its argument is the value asked for.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).at(0).toBool(), true);
    // The owner has not answered: the value stays, and the next click asks
    // for the same value again.
    QCOMPARE(row.isOn(), false);
    QCOMPARE(sw->isChecked(), false);
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(1).at(0).toBool(), true);

    // Once the owner sets the value, a click asks for the inverse.
    QSignalSpy toggled(sw, &QAbstractButton::toggled);
    // Setting the value is the owner's answer: the switch becomes checked, and toggled fires once.
    row.setOn(true);
    QVERIFY(sw->isChecked());
    QCOMPARE(toggled.size(), 1);
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(sw->width() - 2, sw->height() - 2));
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(2).at(0).toBool(), false);
    // The click itself changes nothing.
    QVERIFY(sw->isChecked());
    // Still one toggled signal: the third click changed no state.
    QCOMPARE(toggled.size(), 1);

    // Space on the focused switch asks too.
    sw->setFocus();
    // Space is a button's standard key for a click, so it must go through the same request path as
    // the mouse.
    QTest::keyClick(sw, Qt::Key_Space);
    QCOMPARE(requests.size(), 4);
}

// Clicks anywhere on the row other than the switch must neither ask for a change nor change the
// value.
void TestComponents::rowClicksRequestNothing()
{
    OptionToggle row(QStringLiteral("Sync file dates"), QStringLiteral("Sets the modification time"),
                     QStringLiteral("Help text."), nullptr, true);
    row.resize(360, row.sizeHint().height());
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QSignalSpy requests(&row, &OptionToggle::toggleRequested);

    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(3, 3));                     // padding corner
    QTest::mouseClick(row.labelWidget(), Qt::LeftButton, {}, QPoint(2, 2));       // label
    QTest::mouseClick(row.subLabelWidget(), Qt::LeftButton, {}, QPoint(2, 2));    // second line
    // Subtracting (3, −3) gives the point 3 pixels left of the switch's top-left and 3 pixels
    // below it.
    const QPoint gap = row.toggleSwitch()->geometry().topLeft() - QPoint(3, -3); // between dot and switch
    QTest::mouseClick(&row, Qt::LeftButton, {}, gap);
    QCOMPARE(requests.size(), 0);
    QCOMPARE(row.isOn(), true);
}

void TestComponents::labelColourFollowsValue()
{
    OptionToggle row(QStringLiteral("Strip GPS"), std::nullopt, QStringLiteral("tip"), nullptr, false);
    QCOMPARE(row.labelWidget()->palette().color(QPalette::WindowText), Theme::textSecondary());
    // The sub-label is only built when a second line is given; std::nullopt leaves it null.
    QCOMPARE(row.subLabelWidget(), nullptr);
    row.setOn(true);
    QCOMPARE(row.labelWidget()->palette().color(QPalette::WindowText), Theme::textPrimary());
    QVERIFY(row.toggleSwitch()->isChecked());
}

// A flag given before the parent once turned `new Panel(tr("Options"), this)`
// into a bright panel without a parent. The parent now comes first and a
// pointer is never taken for a flag.
static_assert(!std::is_constructible_v<Panel, QString, bool, QWidget *>);
// Forms with a bare bool and no parent are rejected as well, so adding any such constructor stops
// the build.
static_assert(!std::is_constructible_v<Panel, QString, bool>);
static_assert(!std::is_constructible_v<StatCard, QString, QString, bool, QWidget *>);
static_assert(!std::is_constructible_v<StatCard, QString, QString, bool>);
static_assert(!std::is_constructible_v<OptionToggle, QString, std::optional<QString>, QString, bool, QWidget *>);
static_assert(!std::is_constructible_v<OptionToggle, QString, std::optional<QString>, QString, bool>);

// The children are created with new and are owned by the stack host, which deletes them at the
// end; each one must report the host as its parent and keep its default look or value.
void TestComponents::parentIsNeverTakenForAFlag()
{
    QWidget host;
    auto *panel = new Panel(QStringLiteral("Options"), &host);
    auto *bare = new Panel(&host);
    auto *card = new StatCard(QStringLiteral("12"), QStringLiteral("Files"), &host);
    auto *row = new OptionToggle(QStringLiteral("Verify"), std::nullopt, QStringLiteral("tip"), &host);
    for (QWidget *child : {static_cast<QWidget *>(panel), static_cast<QWidget *>(bare), static_cast<QWidget *>(card),
                           static_cast<QWidget *>(row)})
        QCOMPARE(child->parentWidget(), &host);
    QCOMPARE(panel->look(), Panel::Look::plain);
    QVERIFY(!panel->bright());
    QCOMPARE(bare->label(), std::nullopt);
    QVERIFY(!card->accent());
    QVERIFY(!row->isOn());

    // A non-default look or value is only given after the parent, as an enum for Panel and
    // StatCard and as the trailing bool for OptionToggle.
    auto *bright = new Panel(QStringLiteral("Progress"), &host, Panel::Look::bright);
    auto *accent = new StatCard(QStringLiteral("12"), QStringLiteral("Files"), &host, StatCard::Figure::accent);
    auto *on = new OptionToggle(QStringLiteral("Verify"), std::nullopt, QStringLiteral("tip"), &host, true);
    QVERIFY(bright->bright() && bright->parentWidget() == &host);
    QVERIFY(accent->accent() && accent->parentWidget() == &host);
    QVERIFY(on->isOn() && on->parentWidget() == &host);
}

void TestComponents::switchSlidesOnlyWithAnimations()
{
    AccentSwitch sw;
    sw.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sw));
    QSignalSpy toggled(&sw, &QAbstractButton::toggled);
    // The switch is a checkable button whose checked state is its value.
    QVERIFY(sw.isCheckable());
    sw.setChecked(true);
    QVERIFY(sw.isChecked());
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    QCOMPARE(sw.position(), 1.0); // animations are off: jumps
    // Setting the value the switch already has emits nothing.
    sw.setChecked(true);
    QCOMPARE(toggled.size(), 1);

    Animations::setEnabled(true);
    sw.setChecked(false);
    QCOMPARE(toggled.size(), 2);
    // With animations on, the knob moves over time: just after the change it is still past 0, and
    // QTRY polls for up to 2000 ms until it reaches 0.
    QVERIFY(sw.position() > 0.0);
    QTRY_COMPARE_WITH_TIMEOUT(sw.position(), 0.0, 2000);
    Animations::setEnabled(false);

    // The knob stands at the leading end when off and the trailing end when on.
    const QRectF track(0, 0, 30, 17);
    // With a 2-pixel inset in a 30×17 track, the knob is 17 − 4 = 13 pixels square; when on, it
    // starts at 30 − 2 − 13 = 15.
    QCOMPARE(AccentToggleStyle::knobRect(track, 0), QRectF(2, 2, 13, 13));
    QCOMPARE(AccentToggleStyle::knobRect(track, 1), QRectF(15, 2, 13, 13));
}

void TestComponents::helpDotPopoverWrapsWithin240()
{
    const QString longText = QStringLiteral(
        "Copies every file, then compares the copy with its source by SHA-256 before it counts as done. "
        "Slower, but a failed copy is caught at once.");
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    auto *dot = new HelpDot(longText);
    layout->addWidget(dot);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    QTest::mouseClick(dot, Qt::LeftButton);
    QVERIFY(dot->isPopoverShown());
    HelpPopover *popover = dot->popover();
    QVERIFY(popover && popover->isVisible());
    // The popover wraps long text instead of growing past its maximum width.
    QVERIFY(popover->width() <= HelpPopover::maximumWidth);
    const int oneLine = QFontMetrics(Theme::mono(11)).height();
    // A height above the arrow, 20 pixels of padding and three lines of text shows that the text
    // wrapped onto at least four lines.
    QVERIFY(popover->height() > HelpPopover::arrowHeight + 20 + 3 * oneLine);
    QVERIFY(!Screenshot::save(popover, screenshotDir, QStringLiteral("kit_help_popover")).isEmpty());

    // A short text keeps the popover narrow.
    HelpDot shortDot(QStringLiteral("Short."));
    shortDot.setPopoverShown(true);
    // The popover is sized to its text, not always to the maximum, so a one-word help stays under
    // 120 pixels.
    QVERIFY(shortDot.popover()->width() < 120);
    shortDot.setPopoverShown(false);

    popover->hide(); // what a click outside does
    // isPopoverShown must follow the popover's own visibility, because hiding the popover directly
    // has to count as closed.
    QVERIFY(!dot->isPopoverShown());
}

namespace {

// Relative luminance and contrast ratio as the accessibility guidelines
// define them.
qreal luminance(const QColor &c)
{
    // Each sRGB channel is first linearised: small values are divided by 12.92 and the rest go
    // through the 2.4 power curve.
    const auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

qreal contrast(const QColor &a, const QColor &b)
{
    const qreal la = luminance(a), lb = luminance(b);
    // The 0.05 added to both sides keeps black from dividing by zero; white on black gives (1 +
    // 0.05) / (0 + 0.05) = 21, the largest ratio, and equal colours give 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

void TestComponents::focusRingShowsOnEveryFace_data()
{
    QTest::addColumn<QString>("control");
    // The face is the colour behind the ring: the accent fill for a primary button, the panel for
    // a secondary one, and the window background for the others.
    QTest::addColumn<QColor>("face"); // what the ring is drawn over
    QTest::newRow("primary button (accent)") << "primary" << Theme::accent();
    QTest::newRow("secondary button") << "secondary" << Theme::panel();
    QTest::newRow("quiet button") << "quiet" << Theme::background();
    QTest::newRow("switch") << "switch" << Theme::background();
    QTest::newRow("help dot") << "help" << Theme::background();
}

void TestComponents::focusRingShowsOnEveryFace()
{
    // Keyboard focus shows as a ring of at least 3:1 contrast with the face
    // it is drawn over, around the whole control: a pale dotted line on the
    // yellow of a primary button could not be seen.
    QFETCH(QString, control);
    QFETCH(QColor, face);
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette look = host.palette();
    look.setColor(QPalette::Window, Theme::background());
    host.setPalette(look);
    auto *layout = new QHBoxLayout(&host);
    QWidget *widget = nullptr;
    if (control == QLatin1String("switch")) {
        widget = new AccentSwitch;
    } else if (control == QLatin1String("help")) {
        widget = new HelpDot(QStringLiteral("Help"));
    } else {
        const FlatButton::Kind kind = control == QLatin1String("primary")     ? FlatButton::Kind::Primary
                                      : control == QLatin1String("secondary") ? FlatButton::Kind::Secondary
                                                                              : FlatButton::Kind::Quiet;
        widget = new FlatButton(QStringLiteral("RUN NOW"), nullptr, kind);
    }
    widget->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(widget);
    layout->addWidget(new QLabel(QStringLiteral("next")));
    host.show();
    // A widget only reports focus in the active window, so the host is activated and the test
    // waits for it before focusing.
    QApplication::setActiveWindow(&host);
    QVERIFY(QTest::qWaitForWindowActive(&host));
    widget->clearFocus();
    const QImage without = widget->grab().toImage();
    // Focus comes with the tab reason, as from the keyboard, because that reason is the one for
    // which the focus ring is drawn.
    widget->setFocus(Qt::TabFocusReason);
    QVERIFY(widget->hasFocus());
    const QImage with = widget->grab().toImage();

    int changed = 0;
    int legible = 0;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            // Only pixels that differ between the two grabs are taken as the ring.
            if (with.pixel(x, y) == without.pixel(x, y))
                continue;
            ++changed;
            legible += contrast(with.pixelColor(x, y), face) >= 3 ? 1 : 0;
        }
    }
    // At least width + height legible pixels are required, as a rough measure of a ring that goes
    // around the control; a 100×30 button needs 130.
    const int around = widget->width() + widget->height();
    QVERIFY2(legible >= around, qPrintable(QStringLiteral("%1 of %2 changed pixels stand out; %3 needed")
                                               .arg(legible).arg(changed).arg(around)));
}

void TestComponents::helpPopoverKeepsLineBreaks()
{
    // Each line of a help text, and an empty line between paragraphs, takes
    // a line of the popover: none runs into the next.
    const auto height = [](const QString &text) { return HelpPopover(text).sizeHint().height(); };
    const int line = QFontMetrics(Theme::mono(11)).height();
    const int one = height(QStringLiteral("Skip: leaves it."));
    QVERIFY(height(QStringLiteral("Skip: leaves it.\nRename: adds a number.")) >= one + line);
    // The empty line must add a line of its own, so two breaks give at least two lines more than
    // one line.
    QVERIFY(height(QStringLiteral("Skip: leaves it.\n\nRename: adds a number.")) >= one + 2 * line);
}

void TestComponents::pulsingDotPulsesOnlyWithAnimations()
{
    PulsingDot still;
    still.show();
    // Animations are off at this point, so even a shown dot does not pulse and keeps scale 1.
    QVERIFY(!still.isPulsing());
    QCOMPARE(still.scale(), 1.0);

    Animations::setEnabled(true);
    PulsingDot live;
    live.show();
    QVERIFY(live.isPulsing());
    // With animations on, the dot pulses once shown, and QTRY polls for up to 2000 ms until the
    // scale has grown past 1.1.
    QTRY_VERIFY_WITH_TIMEOUT(live.scale() > 1.1, 2000);
    live.hide();
    QVERIFY(!live.isPulsing());
    // Hiding stops the pulse and puts the scale back to 1.0.
    QCOMPARE(live.scale(), 1.0); // shown again, it starts afresh
    Animations::setEnabled(false);
}

void TestComponents::screenshots()
{
    // Panels: plain and bright, with and without caption.
    {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setSpacing(12);
        auto *plain = new Panel(QStringLiteral("Options"));
        plain->setContent(bodyText(QStringLiteral("Plain panel, caption upper-cased.")));
        auto *bright = new Panel(QStringLiteral("Progress"), nullptr, Panel::Look::bright);
        bright->setContent(bodyText(QStringLiteral("Bright panel: more padding, stronger outline.")));
        auto *bare = new Panel();
        bare->setContent(bodyText(QStringLiteral("No caption, no gap above the content.")));
        layout->addWidget(plain);
        layout->addWidget(bright);
        layout->addWidget(bare);
        // The backdrop owns the column and its panels, and the unique_ptr deletes all of them at
        // the end of the block.
        std::unique_ptr<QWidget> shot(backdrop(column));
        shot->resize(420, shot->sizeHint().height());
        shoot(shot.get(), QStringLiteral("kit_panels"));
    }
    // Stat cards in a row, one of them too narrow for its figure.
    {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setSpacing(8);
        layout->addWidget(new StatCard(QStringLiteral("1,204"), QStringLiteral("Files"), nullptr, StatCard::Figure::accent));
        layout->addWidget(new StatCard(QStringLiteral("—"), QStringLiteral("Duplicates")));
        layout->addWidget(new StatCard(QStringLiteral("38.2 GB"), QStringLiteral("Size")));
        auto *narrow = new StatCard(QStringLiteral("123,456,789"), QStringLiteral("Bytes"));
        // A fixed width of 120 is narrower than this figure needs, so the screenshot shows a
        // shrunken or shortened figure.
        narrow->setFixedWidth(120);
        layout->addWidget(narrow);
        std::unique_ptr<QWidget> shot(backdrop(row));
        shot->resize(620, shot->sizeHint().height());
        shoot(shot.get(), QStringLiteral("kit_stat_cards"));
    }
    // Option rows: on, off, with a second line, one hovered.
    {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setSpacing(2);
        layout->addWidget(new OptionToggle(QStringLiteral("Verify after copy"), std::nullopt,
                                           QStringLiteral("SHA-256 check"), nullptr, true));
        layout->addWidget(new OptionToggle(QStringLiteral("Sync file dates"),
                                           QStringLiteral("Sets the modification time to the shoot date"),
                                           QStringLiteral("tip"), nullptr, false));
        auto *hovered = new OptionToggle(QStringLiteral("Keep RAW + JPEG pairs"), std::nullopt,
                                         QStringLiteral("tip"), nullptr, true);
        layout->addWidget(hovered);
        std::unique_ptr<QWidget> shot(backdrop(column));
        shot->resize(380, shot->sizeHint().height());
        shot->show();
        QVERIFY(QTest::qWaitForWindowExposed(shot.get()));
        // Sending the enter event directly sets the row's hover state without moving the cursor;
        // the screenshot is taken after that.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(hovered, &enter);
        QVERIFY(hovered->isHovered());
        shoot(shot.get(), QStringLiteral("kit_option_toggles"));
    }
    // The bare switch in both states, the help dot and the pulsing dot.
    {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setSpacing(14);
        auto *on = new AccentSwitch;
        on->setChecked(true);
        layout->addWidget(on);
        layout->addWidget(new AccentSwitch);
        layout->addWidget(new HelpDot(QStringLiteral("Help")));
        layout->addWidget(new PulsingDot);
        auto *status = new QLabel(QStringLiteral("Copying files…"));
        status->setFont(Theme::monoLarge());
        Theme::setTextColor(status, Theme::textPrimary());
        layout->addWidget(status);
        layout->addWidget(new SymbolImage(QStringLiteral("doc.text.magnifyingglass"), 16, Theme::accent()));
        layout->addStretch(1);
        std::unique_ptr<QWidget> shot(backdrop(row));
        shot->resize(360, shot->sizeHint().height());
        shoot(shot.get(), QStringLiteral("kit_switch_dots"));
    }
    // Flow layout of token chips, wrapping.
    {
        auto *area = new QWidget;
        auto *flow = new FlowLayout(area, 5);
        for (const char *token : {"{YYYY}", "{MM}", "{DD}", "{Month}", "{Event}", "{original}", "{ext}",
                                     "{camera}", "{HH}", "{mm}", "{ss}"}) {
            auto *chip = new QLabel(QString::fromLatin1(token));
            chip->setFont(Theme::monoSmall());
            chip->setStyleSheet(QStringLiteral("color:#F5C518;background:#1C1A00;border:1px solid #3A3000;"
                                               "border-radius:3px;padding:3px 6px;"));
            flow->addWidget(chip);
        }
        std::unique_ptr<QWidget> shot(backdrop(area));
        // A first resize fixes the width at 260, then heightForWidth gives the height the chips
        // need when they wrap at that width.
        shot->resize(260, 10);
        shot->resize(260, shot->heightForWidth(260));
        shoot(shot.get(), QStringLiteral("kit_flow_layout"));
    }
    // The palette and the three monospaced fonts.
    {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        const std::pair<const char *, QColor> swatches[] = {
            {"background", Theme::background()}, {"panel", Theme::panel()},
            {"hover", Theme::hover()},           {"inset", Theme::inset()},
            {"border", Theme::border()},         {"borderStrong", Theme::borderStrong()},
            {"accent", Theme::accent()},         {"accentTint", Theme::accentTint()},
            {"textPrimary", Theme::textPrimary()}, {"textSecondary", Theme::textSecondary()},
            {"textDim", Theme::textDim()},       {"success", Theme::success()},
            {"warning", Theme::warning()},       {"error", Theme::error()},
        };
        for (const auto &[name, colour] : swatches) {
            auto *label = new QLabel(QStringLiteral("%1  %2").arg(QString::fromLatin1(name), colour.name()));
            label->setFont(Theme::monoBody());
            label->setStyleSheet(QStringLiteral("background:%1;color:%2;border:1px solid #2A2A2A;padding:3px;")
                                     .arg(colour.name(), colour.lightness() > 100 ? "#0A0A0A" : "#E8E8E0"));
            layout->addWidget(label);
        }
        for (const auto &[name, font] : {std::pair{"monoSmall 10", Theme::monoSmall()},
                                         std::pair{"monoBody 11", Theme::monoBody()},
                                         std::pair{"monoLarge 12", Theme::monoLarge()},
                                         std::pair{"heavy 20", Theme::mono(20, Theme::heavy)}}) {
            auto *label = new QLabel(QStringLiteral("%1 — 2024-05-17 ✓ ✗ ⚠ ≈ ♻").arg(QString::fromLatin1(name)));
            label->setFont(font);
            Theme::setTextColor(label, Theme::textPrimary());
            layout->addWidget(label);
        }
        std::unique_ptr<QWidget> shot(backdrop(column));
        shot->resize(360, shot->sizeHint().height());
        shoot(shot.get(), QStringLiteral("kit_theme"));
    }
}

// QTEST_MAIN makes a full QApplication here, which widgets, windows and grabs require.
QTEST_MAIN(TestComponents)
#include "tst_components.moc"
