// Holding the controls of a part of a window: nothing acts on them, not even
// an assistive tool, they look as before under any palette, and the release
// gives back what each control was, whatever happened to it meanwhile.

#include "AccentSwitch.h"
#include "Animations.h"
#include "ControlHold.h"
#include "FlatButton.h"
#include "Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A part of a window: a plain label that takes its colours from the
// palette, an accent button, one disabled on its own, a switch and a field.
struct Part {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *part = new QWidget(window.get());
    QLabel *label = new QLabel(QStringLiteral("Sources"));
    FlatButton *button = new FlatButton(QStringLiteral("Clear all"));
    FlatButton *disabled = new FlatButton(QStringLiteral("DUPES"));
    AccentSwitch *toggle = new AccentSwitch;
    QLineEdit *field = new QLineEdit(QStringLiteral("{YYYY}"));

    Part()
    {
        auto *column = new QVBoxLayout(part);
        for (QWidget *w : std::initializer_list<QWidget *>{label, button, disabled, toggle, field})
            column->addWidget(w);
        disabled->setEnabled(false);
        toggle->setAccessibleName(QStringLiteral("Check for duplicates"));
        part->resize(240, 200);
        // The window keeps the keyboard: no control shows a focus ring.
        window->setFocusPolicy(Qt::StrongFocus);
        window->setFocus();
    }
    QImage picture() const { return part->grab().toImage(); }
    // The application's palette reaches the widgets once events are handled.
    bool followsTheApplication() const
    {
        return label->palette().color(QPalette::Active, QPalette::WindowText)
               == QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    }
};

QPalette lightPalette()
{
    QPalette light = QApplication::palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        light.setColor(role, QColor(QStringLiteral("#F4F4F0")));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        light.setColor(role, QColor(QStringLiteral("#202020")));
    light.setColor(QPalette::Disabled, QPalette::WindowText, QColor(QStringLiteral("#A0A0A0")));
    return light;
}

} // namespace

class TestControlHold : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Theme::applyApplicationLook(*qApp);
        Animations::setEnabled(false);
    }
    void cleanup() { Theme::applyApplicationLook(*qApp); }

    void accessibleActionsAreRefused_data();
    void accessibleActionsAreRefused();
    void looksAsBefore_data();
    void looksAsBefore();
    void releaseGivesBackEachControlAsItIs_data();
    void releaseGivesBackEachControlAsItIs();
    void ownPaletteComesBack_data();
    void ownPaletteComesBack();
    void heldOnlyOnce();
};

void TestControlHold::accessibleActionsAreRefused_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("action");
    QTest::newRow("button press") << QStringLiteral("button") << QAccessibleActionInterface::pressAction();
    QTest::newRow("switch press") << QStringLiteral("switch") << QAccessibleActionInterface::pressAction();
    QTest::newRow("switch toggle") << QStringLiteral("switch") << QAccessibleActionInterface::toggleAction();
}

// The actions an assistive tool calls past mouse and keyboard do nothing
// while the part is held, and work again once it is released.
void TestControlHold::accessibleActionsAreRefused()
{
    QFETCH(QString, control);
    QFETCH(QString, action);
    Part p;
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    QAbstractButton *target = control == QLatin1String("button") ? static_cast<QAbstractButton *>(p.button)
                                                                  : static_cast<QAbstractButton *>(p.toggle);
    QSignalSpy clicked(target, &QAbstractButton::clicked);
    QSignalSpy requested(p.toggle, &AccentSwitch::toggleRequested);
    const auto acted = [&] { return clicked.size() + requested.size(); };
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(target);
    QVERIFY(a11y && a11y->actionInterface());

    ControlHold::hold(p.part);
    a11y->actionInterface()->doAction(action);
    QVERIFY(!target->isDown()); // a press would be let go later
    QCoreApplication::processEvents();
    QCOMPARE(acted(), 0);
    QVERIFY(!target->isChecked());

    ControlHold::release(p.part);
    a11y->actionInterface()->doAction(action);
    QTRY_VERIFY(acted() > 0);
}

void TestControlHold::looksAsBefore_data()
{
    QTest::addColumn<bool>("light");
    QTest::newRow("dark") << false;
    QTest::newRow("light") << true;
}

// Held, the part looks exactly as before, with the control that was
// disabled on its own still dimmed; a palette that changes while it is held
// shows as it would on the free part.
void TestControlHold::looksAsBefore()
{
    QFETCH(bool, light);
    const auto usePalette = [](bool lightLook) {
        Theme::applyApplicationLook(*qApp);
        if (lightLook)
            QApplication::setPalette(lightPalette());
    };
    Part p;
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    usePalette(light);
    QTRY_VERIFY(p.followsTheApplication());
    const QImage before = p.picture();

    ControlHold::hold(p.part);
    QVERIFY(!p.button->isEnabled() && !p.label->isEnabled());
    QVERIFY(ControlHold::looksEnabled(p.button) && ControlHold::looksEnabled(p.label));
    QVERIFY(!ControlHold::looksEnabled(p.disabled));
    QCOMPARE(p.picture(), before);

    // The application's palette changes under the hold.
    usePalette(!light);
    QTRY_VERIFY(p.followsTheApplication());
    const QImage heldOther = p.picture();

    ControlHold::release(p.part);
    QCOMPARE(heldOther, p.picture());
    QVERIFY(heldOther != before);
}

void TestControlHold::releaseGivesBackEachControlAsItIs_data()
{
    QTest::addColumn<bool>("enableDisabled");
    QTest::addColumn<bool>("disableButton");
    QTest::newRow("nothing changed meanwhile") << false << false;
    QTest::newRow("enabled while held") << true << false;
    QTest::newRow("disabled while held") << false << true;
    QTest::newRow("both") << true << true;
}

// What the window's own code sets while the part is held (a run ends and
// enables a button) is what the control is after the release; the hold
// itself leaves nothing behind.
void TestControlHold::releaseGivesBackEachControlAsItIs()
{
    QFETCH(bool, enableDisabled);
    QFETCH(bool, disableButton);
    Part p;
    ControlHold::hold(p.part);
    QVERIFY(ControlHold::isHeld(p.part));
    if (enableDisabled)
        p.disabled->setEnabled(true);
    if (disableButton)
        p.button->setEnabled(false);
    QVERIFY(!p.disabled->isEnabled() && !p.button->isEnabled());
    QCOMPARE(ControlHold::looksEnabled(p.disabled), enableDisabled);
    QCOMPARE(ControlHold::looksEnabled(p.button), !disableButton);

    ControlHold::release(p.part);
    QVERIFY(!ControlHold::isHeld(p.part));
    QVERIFY(p.part->isEnabled() && p.label->isEnabled() && p.field->isEnabled() && p.toggle->isEnabled());
    QCOMPARE(p.disabled->isEnabled(), enableDisabled);
    QCOMPARE(p.button->isEnabled(), !disableButton);
    QVERIFY(p.part->children().size() == 6); // its layout and five controls
}

void TestControlHold::ownPaletteComesBack_data()
{
    QTest::addColumn<bool>("ownPalette");
    QTest::newRow("inherited palette") << false;
    QTest::newRow("own window colour") << true;
}

// The part's palette after the release is its own as before: the colours it
// set itself, and for the rest it follows the application again.
void TestControlHold::ownPaletteComesBack()
{
    QFETCH(bool, ownPalette);
    Part p;
    p.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
    if (ownPalette) {
        QPalette own = p.part->palette();
        own.setColor(QPalette::Window, QColor(QStringLiteral("#123456")));
        p.part->setPalette(own);
    }
    const bool setBefore = p.part->testAttribute(Qt::WA_SetPalette);
    const auto maskBefore = p.part->palette().resolveMask();

    ControlHold::hold(p.part);
    ControlHold::release(p.part);
    QCOMPARE(p.part->testAttribute(Qt::WA_SetPalette), setBefore);
    QCOMPARE(p.part->palette().resolveMask(), maskBefore);
    QApplication::setPalette(lightPalette());
    QTRY_VERIFY(p.followsTheApplication());
    QCOMPARE(p.part->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(QStringLiteral("#A0A0A0")));
    QCOMPARE(p.part->palette().color(QPalette::Window),
             ownPalette ? QColor(QStringLiteral("#123456")) : QColor(QStringLiteral("#F4F4F0")));
}

// A part disabled on its own is not held (its release would enable it), nor
// is a part held twice; a window is never held.
void TestControlHold::heldOnlyOnce()
{
    Part p;
    p.disabled->setParent(p.window.get());
    ControlHold::hold(p.disabled);
    QVERIFY(!ControlHold::isHeld(p.disabled));
    ControlHold::release(p.disabled);
    QVERIFY(!p.disabled->isEnabled());

    ControlHold::hold(p.part);
    ControlHold::hold(p.part);
    ControlHold::release(p.part);
    QVERIFY(p.part->isEnabled() && !ControlHold::isHeld(p.part));

    ControlHold::hold(p.window.get());
    QVERIFY(!ControlHold::isHeld(p.window.get()) && p.window->isEnabled());
}

QTEST_MAIN(TestControlHold)
#include "tst_controlhold.moc"
