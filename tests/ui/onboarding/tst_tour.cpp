#include "Animations.h"
#include "ButtonLookup.h"
#include "Color.h"
#include "FlatButton.h"
#include "Screenshot.h"
#include "Theme.h"
#include "UITourOverlay.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");


QString counter(UITourOverlay &overlay)
{
    for (QLabel *label : overlay.findChildren<QLabel *>()) {
        if (label->accessibleName() == QLatin1String("Tour stop number"))
            return label->text();
    }
    return {};
}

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

    void keyboard()
    {
        // Tab goes round the tour's own buttons (never to the window behind
        // the backdrop); Esc ends the tour at any stop, keeping the step.
        QWidget window;
        window.resize(1280, 800);
        auto *behind = new FlatButton(QStringLiteral("Behind"), &window);
        behind->move(20, 20);
        UITourOverlay overlay(&window, 2);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy dismissed(&overlay, &UITourOverlay::dismissed);
        QWidget *start = QApplication::focusWidget();
        QVERIFY(overlay.isAncestorOf(start));
        QList<QWidget *> reached{start};
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(overlay.isAncestorOf(QApplication::focusWidget()));
            if (!reached.contains(QApplication::focusWidget()))
                reached.append(QApplication::focusWidget());
        }
        QCOMPARE(reached.size(), 3); // Skip Tour, ← Back, Next →
        QCOMPARE(dismissed.count(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(dismissed.count(), 1);
        QCOMPARE(overlay.step(), 2);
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
