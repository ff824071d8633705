// What the kit's controls tell assistive technology: role, name, value and
// checked state as a screen reader reads them through QAccessible, the press
// action that drives them from outside, state changes that follow the
// owner's value, and Tab reaching every control a mouse user can click.

#include "AccentSwitch.h"
#include "ActionBadgeView.h"
#include "Animations.h"
#include "FilePlanList.h"
#include "FilePlanRow.h"
#include "FlatButton.h"
#include "HelpDot.h"
#include "KitAccessible.h"
#include "NamingStyleTab.h"
#include "OptionToggle.h"
#include "Panel.h"
#include "PlanRowModel.h"
#include "StatCard.h"
#include "Theme.h"
#include "ThumbnailCache.h"
#include "ThumbnailGate.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Returns the interface Qt keeps in its accessibility cache, so callers never delete it; every
// check below reads the control through this, as a screen reader would.
QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

using Maker = std::function<QWidget *()>;

} // namespace

// Lets QTest::addColumn and QFETCH carry a std::function and an accessibility role in the data
// table; without these declarations the columns of controls_data would not compile.
Q_DECLARE_METATYPE(Maker)
Q_DECLARE_METATYPE(QAccessible::Role)

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controls_data();
    void controls();
    void statesFollowTheOwner();
    void pressActions();
    void choicesTellWhichIsChosen();
    void planRowsAreNamedByWhatTheyShow();
    void tabReachesEveryClickableControl();
};

// Runs once before the test functions, so every control below is built under the application look.
// A missing font fails the whole test case here, not as a wrong name or size later.
void TestAccessibility::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    QVERIFY(Theme::ensureFonts());
    Animations::setEnabled(false);
}

// Each row builds one control through its Maker and lists what QAccessible must report for it:
// role, Name, Value and the checkable, checked and focusable state bits. For example, the first
// row makes an unchecked AccentSwitch named by its owner and expects CheckBox, that name, Value
// "off", checkable and focusable.
void TestAccessibility::controls_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("focusable");

    // The name comes from setAccessibleName; an unchecked switch reads "off" as its value.
    QTest::newRow("switch named by its owner, off") << Maker([] {
        auto *w = new AccentSwitch;
        w->setAccessibleName(QStringLiteral("Watch this folder"));
        return w;
    }) << QAccessible::CheckBox << QStringLiteral("Watch this folder") << QStringLiteral("off") << true << false << true;
    // No name is set, so the tooltip text must become the name, and setChecked(true) must turn the
    // value into "on".
    QTest::newRow("switch alone, on, named by its tooltip") << Maker([] {
        auto *w = new AccentSwitch;
        w->setToolTip(QStringLiteral("Keep RAW + JPEG pairs"));
        w->setChecked(true);
        return w;
    }) << QAccessible::CheckBox << QStringLiteral("Keep RAW + JPEG pairs") << QStringLiteral("on") << true << true
       << true;
    // The Maker returns the row's inner switch, not the row. Because the row has no parent,
    // controls() finds it through window() and deletes it with its switch. The switch takes the
    // row's title as its name and starts on from the last argument.
    QTest::newRow("switch of an option row") << Maker([] {
        auto *row = new OptionToggle(QStringLiteral("Verify after copy"), QStringLiteral("SHA-256 of every copy"),
                                     QStringLiteral("tip"), nullptr, true);
        return row->toggleSwitch();
    }) << QAccessible::CheckBox << QStringLiteral("Verify after copy") << QStringLiteral("on") << true << true << true;
    // The row itself is a Grouping that is neither checkable nor focusable, yet it reports its
    // switch's "off" as its Value.
    QTest::newRow("option row") << Maker([] {
        return new OptionToggle(QStringLiteral("Sync file dates"), std::nullopt, QStringLiteral("tip"));
    }) << QAccessible::Grouping << QStringLiteral("Sync file dates") << QStringLiteral("off") << false << false
       << false;
    // A tab reports PageTab, its style's name in capitals and no Value. The third argument decides
    // whether it reads as checked.
    QTest::newRow("active naming tab") << Maker([] {
        return new NamingStyleTab(NamingStyle::recommended, nullptr, true);
    }) << QAccessible::PageTab << QStringLiteral("RECOMMENDED") << QString() << true << true << true;
    QTest::newRow("inactive naming tab") << Maker([] {
        return new NamingStyleTab(NamingStyle::cleanDate, nullptr, false);
    }) << QAccessible::PageTab << QStringLiteral("CLEAN DATE") << QString() << true << false << true;
    // The label is the name and the figure is the value; a "—" placeholder passes through as the
    // value unchanged.
    QTest::newRow("stat card") << Maker([] {
        return new StatCard(QStringLiteral("1,204"), QStringLiteral("Files"));
    }) << QAccessible::StaticText << QStringLiteral("Files") << QStringLiteral("1,204") << false << false << false;
    QTest::newRow("stat card without a value yet") << Maker([] {
        return new StatCard(QStringLiteral("—"), QStringLiteral("Duplicates"), nullptr, StatCard::Figure::accent);
    }) << QAccessible::StaticText << QStringLiteral("Duplicates") << QStringLiteral("—") << false << false << false;
    // Only the part before "->" becomes the name, here "COPY"; the destination path is not read.
    QTest::newRow("action badge") << Maker([] {
        return new ActionBadgeView(QStringLiteral("COPY->/Photos/2023/a.jpg"));
    }) << QAccessible::StaticText << QStringLiteral("COPY") << QString() << false << false << false;
    QTest::newRow("duplicate badge") << Maker([] { return new BadgeView(dupBadgeLook()); })
                                     << QAccessible::StaticText << QStringLiteral("DUP") << QString() << false
                                     << false << false;
    QTest::newRow("panel with a caption") << Maker([] { return new Panel(QStringLiteral("Options")); })
                                          << QAccessible::Grouping << QStringLiteral("Options") << QString() << false
                                          << false << false;
    // Focusable, so controls() also requires a press action as the button's first action.
    QTest::newRow("flat button") << Maker([] { return new FlatButton(QStringLiteral("RUN NOW")); })
                                 << QAccessible::Button << QStringLiteral("RUN NOW") << QString() << false << false
                                 << true;
    // The name set by the owner replaces the "✕" symbol, which a screen reader would otherwise
    // read.
    QTest::newRow("flat button showing only a symbol") << Maker([] {
        auto *w = new FlatButton(QStringLiteral("✕"), nullptr, FlatButton::Kind::Quiet);
        w->setAccessibleName(QStringLiteral("Close"));
        return w;
    }) << QAccessible::Button << QStringLiteral("Close") << QString() << false << false << true;
    // The name is "Help" whatever the tip says.
    QTest::newRow("help dot") << Maker([] { return new HelpDot(QStringLiteral("Checks every copy.")); })
                              << QAccessible::Button << QStringLiteral("Help") << QString() << false << false
                              << true;
}

// window() is the control itself when it has no parent and the row when it does; the unique_ptr
// owns that top widget, so deleting it also deletes the control. The window is exposed before it
// is queried.
void TestAccessibility::controls()
{
    QFETCH(Maker, make);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, focusable);

    QWidget *control = make();
    std::unique_ptr<QWidget> top(control->window());
    top->show();
    QVERIFY(QTest::qWaitForWindowExposed(top.get()));

    // The same interface is queried again after the rename, so the name must be read live and not
    // copied once.
    QAccessibleInterface *iface = accessible(control);
    QVERIFY(iface && iface->isValid());
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Value), value);
    // The state bits are bitfields; bool() lets them compare with the bool columns.
    QCOMPARE(bool(iface->state().checkable), checkable);
    QCOMPARE(bool(iface->state().checked), checked);
    QCOMPARE(bool(iface->state().focusable), focusable);
    // Whatever can be clicked offers a press action first.
    if (focusable) {
        // actionNames().value(0) yields an empty string when there are no actions, so a control
        // without actions fails the comparison instead of crashing.
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
    }
    // A name set by the owner wins.
    control->setAccessibleName(QStringLiteral("Chosen name"));
    // An owner's name must override any name derived from text or tooltip.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Chosen name"));
}

// Both interfaces are fetched before setOn and read after it, so the switch's checked state and
// Value, and the row's Value, must follow the row without any click.
void TestAccessibility::statesFollowTheOwner()
{
    OptionToggle row(QStringLiteral("Strip GPS"), std::nullopt, QStringLiteral("tip"));
    QAccessibleInterface *sw = accessible(row.toggleSwitch());
    QAccessibleInterface *group = accessible(&row);
    QVERIFY(!sw->state().checked);
    row.setOn(true);
    QVERIFY(sw->state().checked);
    QCOMPARE(sw->text(QAccessible::Value), QStringLiteral("on"));
    QCOMPARE(group->text(QAccessible::Value), QStringLiteral("on"));
    row.setOn(false);
    QVERIFY(!sw->state().checked);
    QCOMPARE(group->text(QAccessible::Value), QStringLiteral("off"));

    // Built with one argument, the tab starts inactive. setActive(true) must raise both checked
    // and selected.
    NamingStyleTab tab(NamingStyle::archival);
    QAccessibleInterface *tabIface = accessible(&tab);
    QVERIFY(!tabIface->state().checked && !tabIface->state().selected);
    tab.setActive(true);
    QVERIFY(tabIface->state().checked && tabIface->state().selected);

    // The card starts with the placeholder; setValue and setLabel must show through the interface
    // fetched before either change.
    StatCard card(QStringLiteral("—"), QStringLiteral("Files"));
    QAccessibleInterface *cardIface = accessible(&card);
    card.setValue(QStringLiteral("38"));
    QCOMPARE(cardIface->text(QAccessible::Value), QStringLiteral("38"));
    card.setLabel(QStringLiteral("Photos"));
    QCOMPARE(cardIface->text(QAccessible::Name), QStringLiteral("Photos"));

    // The new text has no "->", so the whole of "SKIP (exists)" becomes the name.
    ActionBadgeView badge(QStringLiteral("COPY->/a"));
    badge.setText(QStringLiteral("SKIP (exists)"));
    QCOMPARE(accessible(&badge)->text(QAccessible::Name), QStringLiteral("SKIP (exists)"));
}

// Painted buttons that stand for a choice: a tab, a segment or an on/off
// chip, with the chosen state their owner gives them.
void TestAccessibility::choicesTellWhichIsChosen()
{
    // The buttons are children of the window, so they are deleted with it.
    QWidget window;
    auto *tab = new FlatButton(QStringLiteral("BASIC"), &window);
    auto *segment = new FlatButton(QStringLiteral("Skip"), &window);
    auto *chip = new FlatButton(QStringLiteral("IMG"), &window);
    // Interfaces made before the buttons became choices are replaced.
    QVERIFY(QAccessible::queryAccessibleInterface(tab));
    // The query above made Qt cache a plain interface first, so these checks prove makeChoice
    // replaces it and does not keep the cached one.
    KitAccessible::makeChoice(tab, KitAccessible::Choice::tab);
    KitAccessible::makeChoice(segment, KitAccessible::Choice::segment);
    KitAccessible::makeChoice(chip, KitAccessible::Choice::toggle);
    // Only the tab is chosen here; the segment is never set and must read as unchosen.
    KitAccessible::setChosen(tab, true);
    KitAccessible::setChosen(chip, false);
    window.show();
    // Choice kinds map to roles: tab to PageTab, segment to RadioButton and toggle to CheckBox.
    // Each is checkable and named by its button text.
    const struct {
        QAbstractButton *button;
        QAccessible::Role role;
        bool chosen;
    } cases[] = {{tab, QAccessible::PageTab, true}, {segment, QAccessible::RadioButton, false},
                 {chip, QAccessible::CheckBox, false}};
    for (const auto &c : cases) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(c.button);
        QVERIFY(iface);
        QCOMPARE(iface->role(), c.role);
        QCOMPARE(iface->text(QAccessible::Name), c.button->text());
        QVERIFY(iface->state().checkable);
        QCOMPARE(bool(iface->state().checked), c.chosen);
    }
    // A chosen tab also reports selected, as a page tab does.
    QVERIFY(QAccessible::queryAccessibleInterface(tab)->state().selected);
    // Choosing after the window is shown must still reach the interface.
    KitAccessible::setChosen(segment, true);
    QVERIFY(QAccessible::queryAccessibleInterface(segment)->state().checked);
    // The toggle action on the chip must emit clicked exactly once, as a mouse click would.
    QSignalSpy clicked(chip, &QAbstractButton::clicked);
    QAccessible::queryAccessibleInterface(chip)->actionInterface()->doAction(
        QAccessibleActionInterface::toggleAction());
    QCOMPARE(clicked.count(), 1);
}

// The row starts off, so a press asks the owner for true through toggleRequested; the count shows
// that the toggle action asks again.
void TestAccessibility::pressActions()
{
    // The switch: press asks the owner, exactly as a click does.
    OptionToggle row(QStringLiteral("Verify after copy"), std::nullopt, QStringLiteral("tip"));
    QSignalSpy requests(&row, &OptionToggle::toggleRequested);
    QAccessibleActionInterface *sw = accessible(row.toggleSwitch())->actionInterface();
    QVERIFY(sw->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    sw->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).at(0).toBool(), true);
    sw->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(requests.size(), 2);

    // The kit's button is pressed as a click presses it.
    FlatButton run(QStringLiteral("RUN NOW"));
    QSignalSpy runs(&run, &QAbstractButton::clicked);
    accessible(&run)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // QTRY polls, with a default timeout of five seconds, because clicked comes only after the
    // press animation.
    QTRY_COMPARE(runs.size(), 1); // a press animates the click first

    // The tab runs its action; a disabled one does nothing.
    int picked = 0;
    // The callback counts picks. Once the tab is disabled, a press must leave the count at 1.
    NamingStyleTab tab(NamingStyle::custom, nullptr, false, [&picked] { ++picked; });
    accessible(&tab)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(picked, 1);
    tab.setEnabled(false);
    accessible(&tab)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(picked, 1);
}

void TestAccessibility::planRowsAreNamedByWhatTheyShow()
{
    // The loader always returns an empty image, so the rows are drawn without thumbnails.
    ThumbnailGate gate;
    ThumbnailCache cache(gate, [](const QString &, int) { return QImage(); });
    PlanRowModel model;
    PlanRow copy;
    copy.source = QStringLiteral("/media/card/DCIM/100CANON/IMG_0001.JPG");
    copy.destination = QStringLiteral("/home/me/Pictures/2023/07/2023-07-14_103001.jpg");
    copy.action = QStringLiteral("COPY->") + copy.destination;
    copy.resolvedDate = QStringLiteral("2023-07-14 10:30:01");
    copy.cameraModel = QStringLiteral("Canon EOS R5");
    // The second row differs by source, action and a cleared camera model, so its name omits the
    // camera and shows its whole action text.
    PlanRow skip = copy;
    skip.source = QStringLiteral("/media/card/DCIM/100CANON/IMG_0002.JPG");
    skip.action = QStringLiteral("SKIP (already there)");
    skip.cameraModel.clear();
    model.appendRows({copy, skip});
    // Both rows share this destination, so both names carry "DUP".
    model.setDuplicateDestinations({copy.destination});

    FilePlanList list(nullptr, &cache);
    list.setModel(&model);
    list.resize(900, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QAccessibleInterface *listIface = accessible(&list);
    QVERIFY(listIface);
    QCOMPARE(listIface->text(QAccessible::Name), QStringLiteral("File plan"));
    QStringList names;
    // Only ListItem children are read, skipping any other child the list exposes. Each name is the
    // source, " to ", the destination, the camera when present, the action word, DUP and the date.
    for (int i = 0; i < listIface->childCount(); ++i) {
        QAccessibleInterface *child = listIface->child(i);
        if (child && child->role() == QAccessible::ListItem)
            names << child->text(QAccessible::Name);
    }
    // The whole paths: the shortened ones drawn can read alike for two files.
    QCOMPARE(names,
             (QStringList{QStringLiteral("/media/card/DCIM/100CANON/IMG_0001.JPG to "
                                         "/home/me/Pictures/2023/07/2023-07-14_103001.jpg, Canon EOS R5, COPY, "
                                         "DUP, 2023-07-14 10:30:01"),
                          QStringLiteral("/media/card/DCIM/100CANON/IMG_0002.JPG to "
                                         "/home/me/Pictures/2023/07/2023-07-14_103001.jpg, SKIP (already "
                                         "there), DUP, 2023-07-14 10:30:01")}));
}

void TestAccessibility::tabReachesEveryClickableControl()
{
    // A window built of kit controls, as the option column and the naming
    // panel are.
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    column->addWidget(field);
    auto *options = new Panel(QStringLiteral("Options"));
    auto *rows = new QWidget;
    auto *rowLayout = new QVBoxLayout(rows);
    auto *verify = new OptionToggle(QStringLiteral("Verify after copy"), std::nullopt, QStringLiteral("tip"));
    auto *sync = new OptionToggle(QStringLiteral("Sync file dates"), std::nullopt, QStringLiteral("tip"));
    rowLayout->addWidget(verify);
    rowLayout->addWidget(sync);
    options->setContent(rows);
    column->addWidget(options);
    auto *strip = new QWidget;
    auto *stripLayout = new QHBoxLayout(strip);
    QList<NamingStyleTab *> tabs;
    for (NamingStyle style : allNamingStyles) {
        tabs.append(new NamingStyleTab(style, strip, style == NamingStyle::recommended));
        stripLayout->addWidget(tabs.last());
    }
    column->addWidget(strip);
    auto *lone = new AccentSwitch;
    lone->setAccessibleName(QStringLiteral("Watch this folder"));
    column->addWidget(lone);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window is made active so the Tab key clicks below move keyboard focus within it.
    QApplication::setActiveWindow(&window);

    // The help dot and switch of each option row, the lone switch and every naming tab; the rows
    // and the panel are not focusable and are not expected.
    QList<QWidget *> clickable{verify->helpDot(), verify->toggleSwitch(), sync->helpDot(), sync->toggleSwitch(), lone};
    for (NamingStyleTab *tab : std::as_const(tabs))
        clickable.append(tab);

    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QList<QWidget *> reached;
    // Records each focus holder and stops when focus comes back to one already reached, which
    // closes the cycle, or after 30 presses of Tab.
    for (int i = 0; i < 30 && !reached.contains(QApplication::focusWidget()); ++i) {
        reached.append(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget *control : std::as_const(clickable))
        QVERIFY2(reached.contains(control), qPrintable(accessible(control)->text(QAccessible::Name)));

    // Space on a focused tab picks it, as a click does.
    QSignalSpy clicked(tabs.at(3), &QAbstractButton::clicked);
    // The fourth style in allNamingStyles; the check needs at least four of them.
    tabs.at(3)->setFocus();
    QTest::keyClick(tabs.at(3), Qt::Key_Space);
    QCOMPARE(clicked.size(), 1);
}

// Creates a full QApplication, which the widgets, focus handling and setActiveWindow need.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
