#include "Animations.h"
#include "ButtonLookup.h"
#include "Color.h"
#include "ControlHold.h"
#include "FlatButton.h"
#include "Screenshot.h"
#include "Theme.h"
#include "UITourOverlay.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");


// The counter as a screen reader reads it: its accessible name, which is
// also what it shows.
QString counter(UITourOverlay &overlay)
{
    for (QLabel *label : overlay.findChildren<QLabel *>()) {
        if (label->accessibleName().contains(QLatin1String(" of ")) && label->accessibleName() == label->text())
            return label->accessibleName();
    }
    return {};
}

// A control behind the backdrop that keeps Esc for itself, as a field with a
// pop-up or an editor does, so that no window shortcut sees it.
class EscapeKeeper : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_Escape)
            QLineEdit::keyPressEvent(event);
    }
};

// A window behind the tour with a button, a field that keeps Esc and a
// window shortcut (Ctrl+R), each counting what reaches it; focus stands on
// the field when the tour comes up, as a closing sheet may leave it.
struct WindowBehind {
    QWidget window;
    FlatButton *button = new FlatButton(QStringLiteral("Behind"), &window);
    EscapeKeeper *field = new EscapeKeeper(&window);
    QShortcut *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), &window);
    QSignalSpy pressed{button, &FlatButton::clicked};
    QSignalSpy shortcutFired{shortcut, &QShortcut::activated};

    WindowBehind()
    {
        window.resize(1280, 800);
        button->move(20, 60);
        field->move(20, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
    }
    bool activated() { return QTest::qWaitForWindowActive(&window) && field->hasFocus(); }
    bool untouched() const { return pressed.isEmpty() && shortcutFired.isEmpty() && field->text().isEmpty(); }
};

// A stand-in for the main window: its size and a few labelled regions.
QWidget *standInWindow()
{
    auto *window = new QWidget;
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Theme::background());
    window->setPalette(palette);
    auto *grid = new QGridLayout(window);
    const QStringList regions = {QStringLiteral("SOURCES"), QStringLiteral("DRY RUN    SORT PHOTOS"),
                                 QStringLiteral("ACTIVITY LOG"), QStringLiteral("DESTINATION"),
                                 QStringLiteral("FILE PLAN PREVIEW"), QStringLiteral("OPTIONS")};
    for (int i = 0; i < regions.size(); ++i) {
        auto *label = new QLabel(regions.at(i));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(Theme::mono(12, Theme::heavy));
        label->setStyleSheet(QStringLiteral("background:#111111; color:#E8E8E0; border:1px solid #1E1E1E;"));
        grid->addWidget(label, i / 3, i % 3);
    }
    grid->setColumnStretch(1, 2);
    window->resize(1280, 800);
    return window;
}

} // namespace

class TestTour : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Theme::ensureFonts());
        Animations::setEnabled(false);
    }

    void nextBackAndGotIt()
    {
        QWidget window;
        window.resize(1280, 800);
        UITourOverlay overlay(&window);
        QSignalSpy steps(&overlay, &UITourOverlay::stepChanged);
        QSignalSpy dismissed(&overlay, &UITourOverlay::dismissed);

        QCOMPARE(counter(overlay), QStringLiteral("1 of 6"));
        QVERIFY(!button(&overlay, QStringLiteral("← Back")));
        for (int i = 1; i < 6; ++i)
            button(&overlay, QStringLiteral("Next →"))->click();
        QCOMPARE(steps.count(), 5);
        QCOMPARE(steps.last().at(0).toInt(), 5);
        QCOMPARE(counter(overlay), QStringLiteral("6 of 6"));
        QVERIFY(!button(&overlay, QStringLiteral("Next →")));
        QCOMPARE(dismissed.count(), 0);

        button(&overlay, QStringLiteral("← Back"))->click();
        QCOMPARE(overlay.step(), 4);
        QCOMPARE(steps.last().at(0).toInt(), 4);
        button(&overlay, QStringLiteral("Next →"))->click();

        button(&overlay, QStringLiteral("Got it!"))->click();
        QCOMPARE(dismissed.count(), 1);
        QCOMPARE(overlay.step(), 5); // dismissing leaves the step alone
        QCOMPARE(steps.count(), 7);
    }

    void clicks_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("dismisses");
        QTest::newRow("backdrop") << QStringLiteral("backdrop") << true;
        QTest::newRow("card outside its buttons") << QStringLiteral("card") << false;
        QTest::newRow("skip button") << QStringLiteral("skip") << true;
    }

    void clicks()
    {
        QFETCH(QString, where);
        QFETCH(bool, dismisses);
        QWidget window;
        window.resize(1280, 800);
        UITourOverlay overlay(&window, 3);
        window.show();
        QSignalSpy dismissed(&overlay, &UITourOverlay::dismissed);
        if (where == QLatin1String("backdrop"))
            QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(20, 780));
        else if (where == QLatin1String("card"))
            QTest::mouseClick(overlay.card(), Qt::LeftButton, {}, QPoint(20, 8));
        else
            button(&overlay, QStringLiteral("Skip Tour ✕"))->click();
        QCOMPARE(dismissed.count(), dismisses ? 1 : 0);
        QCOMPARE(overlay.step(), 3);
    }

    // The tour holds the keyboard of its window: focus starts on "Next →"
    // wherever it stood, Tab and Shift+Tab go round the card's buttons and
    // "Skip Tour ✕", focus put elsewhere comes back, and keys sent to the
    // controls behind the backdrop reach none of them nor a window shortcut.
    void keyboardStaysOnTheTour()
    {
        WindowBehind behind;
        QVERIFY(behind.activated());
        UITourOverlay overlay(&behind.window, 2);
        overlay.show();
        FlatButton *next = button(&overlay, QStringLiteral("Next →"));
        FlatButton *back = button(&overlay, QStringLiteral("← Back"));
        FlatButton *skip = button(&overlay, QStringLiteral("Skip Tour ✕"));
        QTRY_COMPARE(QApplication::focusWidget(), next);
        QCOMPARE(overlay.keyboardStops(), (QList<QWidget *>{next, back, skip}));

        const auto keyFromFocus = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            return QApplication::focusWidget();
        };
        QCOMPARE(keyFromFocus(Qt::Key_Tab), back);
        QCOMPARE(keyFromFocus(Qt::Key_Tab), skip);
        QCOMPARE(keyFromFocus(Qt::Key_Tab), next);
        QCOMPARE(keyFromFocus(Qt::Key_Backtab, Qt::ShiftModifier), skip);
        QCOMPARE(keyFromFocus(Qt::Key_Backtab, Qt::ShiftModifier), back);

        // Focus put behind the backdrop comes back to the button that had it.
        behind.field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), back);
        // Keys aimed at the controls behind press nothing, type nothing and
        // fire no shortcut.
        QTest::keyClick(behind.button, Qt::Key_Space);
        QTest::keyClick(behind.button, Qt::Key_Return);
        QTest::keyClicks(behind.field, QStringLiteral("abc"));
        QTest::keyClick(behind.field, Qt::Key_R, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(behind.untouched());
        QCOMPARE(overlay.step(), 2);
    }

    // On the first stop "← Back" is not there: Tab goes round two buttons,
    // and focus on "← Back" when it goes passes to "Next →".
    void keyboardOnTheFirstStop()
    {
        WindowBehind behind;
        QVERIFY(behind.activated());
        UITourOverlay overlay(&behind.window, 1);
        overlay.show();
        FlatButton *back = button(&overlay, QStringLiteral("← Back"));
        back->setFocus();
        QTest::keyClick(back, Qt::Key_Space);
        QCOMPARE(overlay.step(), 0);
        FlatButton *next = button(&overlay, QStringLiteral("Next →"));
        QCOMPARE(QApplication::focusWidget(), next);
        QTest::keyClick(next, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button(&overlay, QStringLiteral("Skip Tour ✕")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    // Space and Return press the tour's button with focus.
    void keysPressTheFocusedButton_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("step");      // after the key, from stop 3 (index 2)
        QTest::addColumn<bool>("dismisses");
        QTest::newRow("Space on Next") << "Next →" << int(Qt::Key_Space) << 3 << false;
        QTest::newRow("Return on Next") << "Next →" << int(Qt::Key_Return) << 3 << false;
        QTest::newRow("Enter on Next") << "Next →" << int(Qt::Key_Enter) << 3 << false;
        QTest::newRow("Space on Back") << "← Back" << int(Qt::Key_Space) << 1 << false;
        QTest::newRow("Return on Back") << "← Back" << int(Qt::Key_Return) << 1 << false;
        QTest::newRow("Space on Skip Tour") << "Skip Tour ✕" << int(Qt::Key_Space) << 2 << true;
        QTest::newRow("Return on Skip Tour") << "Skip Tour ✕" << int(Qt::Key_Return) << 2 << true;
    }

    void keysPressTheFocusedButton()
    {
        QFETCH(QString, focused);
        QFETCH(int, key);
        QFETCH(int, step);
        QFETCH(bool, dismisses);
        WindowBehind behind;
        QVERIFY(behind.activated());
        UITourOverlay overlay(&behind.window, 2);
        overlay.show();
        QSignalSpy dismissed(&overlay, &UITourOverlay::dismissed);
        FlatButton *target = button(&overlay, focused);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(overlay.step(), step);
        QCOMPARE(dismissed.count(), dismisses ? 1 : 0);
        QVERIFY(behind.untouched());
    }

    // Esc ends the tour wherever focus stands, also on a control behind the
    // backdrop that keeps Esc for itself; the step stays.
    void escapeEndsTheTour_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("Next") << "Next →";
        QTest::newRow("Back") << "← Back";
        QTest::newRow("Skip Tour") << "Skip Tour ✕";
        QTest::newRow("field behind the backdrop") << "field";
        QTest::newRow("the window itself") << "window";
    }

    void escapeEndsTheTour()
    {
        QFETCH(QString, from);
        WindowBehind behind;
        QVERIFY(behind.activated());
        UITourOverlay overlay(&behind.window, 2);
        overlay.show();
        QSignalSpy dismissed(&overlay, &UITourOverlay::dismissed);
        QWidget *target = from == QLatin1String("field")    ? static_cast<QWidget *>(behind.field)
                          : from == QLatin1String("window") ? &behind.window
                                                            : button(&overlay, from);
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(dismissed.count(), 1);
        QCOMPARE(overlay.step(), 2);
        QVERIFY(behind.untouched());
    }

    // Closed, the tour lets go of the window's keys.
    void closedTourLetsGo()
    {
        WindowBehind behind;
        QVERIFY(behind.activated());
        auto *overlay = new UITourOverlay(&behind.window, 2);
        overlay->setAttribute(Qt::WA_DeleteOnClose);
        overlay->show();
        QTRY_VERIFY(overlay->isAncestorOf(QApplication::focusWidget()));
        overlay->close();
        behind.field->setFocus();
        QTest::keyClicks(behind.field, QStringLiteral("abc"));
        QCOMPARE(behind.field->text(), QStringLiteral("abc"));
        QTest::keyClick(behind.field, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(behind.shortcutFired.count(), 1);
    }

    void holdsTheWindowUntilItEnds_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("closed") << false;
        QTest::newRow("deleted without closing") << true;
    }

    // While the tour is up, the parts of its window, also one the window
    // gains meanwhile, are held (an assistive tool cannot press them) but
    // the tour's own buttons are not; its end gives each back as it was.
    void holdsTheWindowUntilItEnds()
    {
        QFETCH(bool, deleted);
        WindowBehind behind;
        auto *off = new FlatButton(QStringLiteral("Off"), &behind.window);
        off->setEnabled(false);
        QPointer<UITourOverlay> overlay = new UITourOverlay(&behind.window, 1);
        overlay->setAttribute(Qt::WA_DeleteOnClose);
        overlay->show();
        auto *later = new FlatButton(QStringLiteral("Later"), &behind.window);
        later->show();
        for (QWidget *part : std::initializer_list<QWidget *>{behind.button, behind.field})
            QVERIFY(ControlHold::isHeld(part) && ControlHold::looksEnabled(part));
        QTRY_VERIFY(ControlHold::isHeld(later));
        QVERIFY(!ControlHold::isHeld(off) && !ControlHold::looksEnabled(off));
        for (QWidget *stop : overlay->keyboardStops())
            QVERIFY(stop->isEnabled());

        if (deleted)
            delete overlay;
        else
            overlay->close(); // deleted a moment later
        for (QWidget *part : std::initializer_list<QWidget *>{behind.button, behind.field, later})
            QVERIFY(!ControlHold::isHeld(part) && part->isEnabled());
        QVERIFY(!off->isEnabled());
        QTRY_VERIFY(!overlay);
    }

    // A description's two lines break between sentences, or where its first
    // line fits the card whole: the card never wraps the end of a sentence
    // onto a short line of its own before the break.
    void descriptionsBreakBetweenSentences_data()
    {
        QTest::addColumn<int>("stop");
        for (int stop = 0; stop < UITourOverlay::tourItems().size(); ++stop)
            QTest::addRow("stop %d", stop + 1) << stop;
    }

    void descriptionsBreakBetweenSentences()
    {
        QFETCH(int, stop);
        QWidget window;
        window.resize(1280, 800);
        UITourOverlay overlay(&window, stop);
        const QString text = overlay.items().at(stop).description;
        QLabel *description = nullptr;
        for (QLabel *label : overlay.card()->findChildren<QLabel *>()) {
            if (label->text() == text)
                description = label;
        }
        QVERIFY(description);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        const QString first = lines.first();
        const bool sentenceEnds = QStringLiteral(".!?:").contains(first.back());
        const int width = QFontMetrics(description->font()).horizontalAdvance(first);
        QVERIFY2(sentenceEnds || width <= description->contentsRect().width(),
                 qPrintable(QStringLiteral("\"%1\" is %2 px wide in %3 px").arg(first).arg(width)
                                .arg(description->contentsRect().width())));
    }

    void cardFollowsTheWindow()
    {
        QWidget window;
        window.resize(1280, 800);
        UITourOverlay overlay(&window, 5);
        window.show();
        QCOMPARE(overlay.geometry(), window.rect());
        QCOMPARE(overlay.card()->geometry().center().x(), qRound(0.85 * 1280) - 1);
        window.resize(900, 600);
        QCOMPARE(overlay.geometry(), QRect(0, 0, 900, 600));
        // The item's point lies too near the right edge of a narrow window
        // for the whole card: the card moves in, a margin from the edge.
        QCOMPARE(overlay.cardCentreTarget(), QPointF(0.85 * 900, 0.4 * 600));
        QCOMPARE(overlay.card()->geometry().right(), 900 - UITourOverlay::edgeMargin - 1);
    }

    // At every stop and window size the card lies wholly inside the window,
    // a margin from its edges, and neither it nor "Skip Tour ✕" covers the
    // header bar with its status pill.
    void cardsAndSkipStayClear_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("picture");
        QTest::newRow("900x600") << QSize(900, 600) << QStringLiteral("UITourOverlay_900x600");
        QTest::newRow("1024x700") << QSize(1024, 700) << QString();
        QTest::newRow("1600x1000") << QSize(1600, 1000) << QString();
    }

    void cardsAndSkipStayClear()
    {
        QFETCH(QSize, size);
        QFETCH(QString, picture);
        QScopedPointer<QWidget> window(standInWindow());
        // A header 36 high across the top, its status pill at the right.
        auto *bar = new QLabel(QStringLiteral("BRIN | DELL                                   ● READY"), window.data());
        bar->setObjectName(QStringLiteral("header"));
        bar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bar->setFont(Theme::mono(11, Theme::heavy));
        bar->setStyleSheet(QStringLiteral("background:#111111; color:#3D8B5E; padding-right:14px;"));
        window->resize(size);
        bar->setGeometry(0, 0, size.width(), 36);
        auto *overlay = new UITourOverlay(window.data(), 0);
        overlay->keepClearOf(bar);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        const QRect inside = QRect(QPoint(0, 0), size).adjusted(UITourOverlay::edgeMargin, UITourOverlay::edgeMargin,
                                                               -UITourOverlay::edgeMargin, -UITourOverlay::edgeMargin);
        const QRect skip = overlay->skipButton()->geometry();
        QVERIFY2(!skip.intersects(bar->geometry()), qPrintable(QStringLiteral("Skip Tour at y %1").arg(skip.y())));
        QVERIFY(QRect(QPoint(0, 0), size).contains(skip));
        for (int step = 0; step < overlay->items().size(); ++step) {
            overlay->setStep(step);
            const QRect card = overlay->card()->geometry();
            QVERIFY2(inside.contains(card), qPrintable(QStringLiteral("stop %1: card at %2,%3 %4x%5")
                                                           .arg(step + 1).arg(card.x()).arg(card.y())
                                                           .arg(card.width()).arg(card.height())));
            QVERIFY2(!card.intersects(skip), qPrintable(QStringLiteral("stop %1").arg(step + 1)));
            if (!picture.isEmpty() && step == 5)
                QVERIFY(!Screenshot::save(window.data(), screenshotDir, picture).isEmpty());
        }
    }

    void cardGlidesWithAnimationsOn()
    {
        QWidget window;
        window.resize(1280, 800);
        UITourOverlay overlay(&window);
        const QPoint start = overlay.card()->pos();
        Animations::setEnabled(true);
        overlay.advanceTour();
        Animations::setEnabled(false);
        QCOMPARE(overlay.card()->pos(), start); // still at its old place
        QTRY_VERIFY(overlay.card()->pos() != start);
        QTRY_COMPARE(overlay.card()->geometry().center().y(), qRound(0.45 * 800) - 1);
    }

    void noCardOutsideTheItems()
    {
        QWidget window;
        window.resize(800, 600);
        UITourOverlay overlay(&window, 0, {});
        QVERIFY(!overlay.card()->isVisibleTo(&overlay));
        QVERIFY(button(&overlay, QStringLiteral("Skip Tour ✕")));
        QSignalSpy dismissed(&overlay, &UITourOverlay::dismissed);
        overlay.advanceTour(); // no item to advance to: the tour ends
        QCOMPARE(dismissed.count(), 1);
    }

    void screenshot()
    {
        QScopedPointer<QWidget> window(standInWindow());
        auto *overlay = new UITourOverlay(window.data(), 3);
        window->show();
        QCoreApplication::processEvents();
        QVERIFY(overlay->isVisible());
        QVERIFY(!Screenshot::save(window.data(), screenshotDir, QStringLiteral("UITourOverlay")).isEmpty());
    }
};

QTEST_MAIN(TestTour)
#include "tst_tour.moc"
