// The sheet base: window-modal, Esc closes it, and Return or Enter presses
// no button, whichever widget has focus and whenever the button was added.
// Tab still reaches the buttons and Space presses them.

#include "FlatButton.h"
#include "Sheet.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    void returnPressesNothing_data();
    void returnPressesNothing();
    void tabAndSpaceStillPress();
    void escCloses();
    void firstSizeFitsTheScreen_data();
    void firstSizeFitsTheScreen();
    void opensLargerThanTheScreenNever();
    void opensOffItsCloseButton_data();
    void opensOffItsCloseButton();
    void windowBehindTakesNoAssistivePress_data();
    void windowBehindTakesNoAssistivePress();
};

void TestSheet::returnPressesNothing_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("addedLater");
    QTest::addColumn<int>("key");
    for (bool later : {false, true}) {
        const char *when = later ? "added after opening" : "there at opening";
        for (const char *focus : {"text field", "push button", "flat button", "check box"}) {
            QTest::addRow("%s, buttons %s, Return", focus, when) << QString::fromLatin1(focus) << later
                                                                 << int(Qt::Key_Return);
            QTest::addRow("%s, buttons %s, Enter", focus, when) << QString::fromLatin1(focus) << later
                                                                << int(Qt::Key_Enter);
        }
    }
}

void TestSheet::returnPressesNothing()
{
    QFETCH(QString, focus);
    QFETCH(bool, addedLater);
    QFETCH(int, key);

    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    Sheet sheet(&window);
    auto *layout = new QVBoxLayout(&sheet);
    auto *field = new QLineEdit;
    layout->addWidget(field);
    auto *check = new QCheckBox(QStringLiteral("Also copy sidecars"));
    layout->addWidget(check);

    QList<QAbstractButton *> buttons;
    const auto addButtons = [&] {
        // The kinds that press themselves on Return elsewhere: a button box
        // with its default OK, a push button made default and auto-default.
        auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        layout->addWidget(box);
        auto *load = new QPushButton(QStringLiteral("LOAD"));
        load->setAutoDefault(true);
        load->setDefault(true);
        layout->addWidget(load);
        // The kit's own painted button.
        auto *run = new FlatButton(QStringLiteral("RUN NOW"), nullptr, FlatButton::Kind::Primary);
        layout->addWidget(run);
        buttons = box->buttons();
        buttons.append(run);
        buttons.append(load);
    };
    if (!addedLater)
        addButtons();
    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QCOMPARE(sheet.windowModality(), Qt::WindowModal);
    if (addedLater) {
        addButtons();
        QCoreApplication::processEvents();
    }

    QSignalSpy accepted(&sheet, &QDialog::accepted);
    QSignalSpy rejected(&sheet, &QDialog::rejected);
    QList<std::shared_ptr<QSignalSpy>> clicks;
    for (QAbstractButton *button : std::as_const(buttons))
        clicks.append(std::make_shared<QSignalSpy>(button, &QAbstractButton::clicked));
    QSignalSpy checkClicks(check, &QAbstractButton::clicked);

    QWidget *target = focus == QLatin1String("text field")    ? static_cast<QWidget *>(field)
                      : focus == QLatin1String("push button") ? static_cast<QWidget *>(buttons.last())
                      : focus == QLatin1String("flat button") ? static_cast<QWidget *>(buttons.at(buttons.size() - 2))
                                                              : static_cast<QWidget *>(check);
    QApplication::setActiveWindow(&sheet);
    target->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key));
    QTest::keyClick(target, Qt::Key(key), Qt::KeypadModifier);

    for (int i = 0; i < clicks.size(); ++i)
        QVERIFY2(clicks.at(i)->isEmpty(), qPrintable(buttons.at(i)->text()));
    QVERIFY(checkClicks.isEmpty());
    QVERIFY(accepted.isEmpty());
    QVERIFY(rejected.isEmpty());
    QVERIFY(sheet.isVisible());
}

void TestSheet::tabAndSpaceStillPress()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Sheet sheet(&window);
    auto *layout = new QVBoxLayout(&sheet);
    auto *field = new QLineEdit;
    layout->addWidget(field);
    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    auto *run = new FlatButton(QStringLiteral("RUN NOW"));
    layout->addWidget(run);
    QCoreApplication::processEvents(); // shows the new button
    QSignalSpy clicks(run, &QAbstractButton::clicked);

    QApplication::setActiveWindow(&sheet);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), run);
    QTest::keyClick(run, Qt::Key_Space);
    QCOMPARE(clicks.size(), 1);
}

void TestSheet::escCloses()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Sheet sheet(&window);
    auto *layout = new QVBoxLayout(&sheet);
    auto *field = new QLineEdit;
    layout->addWidget(field);
    QSignalSpy rejected(&sheet, &QDialog::rejected);
    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QApplication::setActiveWindow(&sheet);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(rejected.size(), 1);
    QVERIFY(!sheet.isVisible());
}

void TestSheet::firstSizeFitsTheScreen_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("first");
    QTest::newRow("fits as asked") << QSize(680, 680) << QSize(560, 520) << QSize(1920, 1080) << QSize(680, 680);
    QTest::newRow("too high for 900x600") << QSize(680, 680) << QSize(560, 520) << QSize(900, 600) << QSize(680, 600);
    QTest::newRow("too wide and high") << QSize(960, 680) << QSize(800, 600) << QSize(900, 600) << QSize(900, 600);
    QTest::newRow("under a panel") << QSize(720, 720) << QSize(680, 560) << QSize(900, 572) << QSize(720, 572);
    QTest::newRow("minimum still holds") << QSize(960, 680) << QSize(800, 600) << QSize(780, 500) << QSize(800, 600);
    QTest::newRow("no screen known") << QSize(960, 680) << QSize(800, 600) << QSize() << QSize(960, 680);
}

void TestSheet::firstSizeFitsTheScreen()
{
    QFETCH(QSize, wanted);
    QFETCH(QSize, minimum);
    QFETCH(QSize, available);
    QFETCH(QSize, first);
    QCOMPARE(Sheet::firstSize(wanted, minimum, available), first);
}

// A sheet asking for more than its screen opens inside the screen, its last
// row of buttons on it; once the user resizes it, the size is the user's.
void TestSheet::opensLargerThanTheScreenNever()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize screen = window.screen()->availableGeometry().size();
    Sheet sheet(&window);
    auto *layout = new QVBoxLayout(&sheet);
    layout->addStretch(1);
    auto *last = new FlatButton(QStringLiteral("RUN NOW"));
    layout->addWidget(last);
    sheet.setMinimumSize(200, 150);
    sheet.resize(screen.width() + 100, screen.height() + 80);
    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QVERIFY(sheet.width() <= screen.width());
    QVERIFY(sheet.height() <= screen.height());
    QVERIFY(sheet.rect().contains(last->geometry()));
    sheet.close();
    sheet.resize(screen.width() + 50, 300);
    sheet.open();
    QCOMPARE(sheet.width(), screen.width() + 50);
}

// A sheet opens on its main control, or on the first control that is not
// a close button: never on the "✕" at the start of its reading order.
void TestSheet::opensOffItsCloseButton_data()
{
    QTest::addColumn<bool>("mainControlGiven");
    QTest::newRow("main control given") << true;
    QTest::newRow("first control after the cross") << false;
}

void TestSheet::opensOffItsCloseButton()
{
    QFETCH(bool, mainControlGiven);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Sheet sheet(&window);
    auto *layout = new QVBoxLayout(&sheet);
    auto *cross = new FlatButton(QStringLiteral("✕"));
    cross->setAccessibleName(QStringLiteral("Close"));
    Sheet::markCloseButton(cross);
    layout->addWidget(cross, 0, Qt::AlignRight);
    auto *field = new QLineEdit;
    layout->addWidget(field);
    auto *run = new FlatButton(QStringLiteral("RUN NOW"), nullptr, FlatButton::Kind::Primary);
    layout->addWidget(run);
    if (mainControlGiven)
        sheet.setInitialFocus(run);
    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QApplication::setActiveWindow(&sheet);
    QWidget *expected = mainControlGiven ? static_cast<QWidget *>(run) : field;
    QTRY_COMPARE(QApplication::focusWidget(), expected);
}

void TestSheet::windowBehindTakesNoAssistivePress_data()
{
    QTest::addColumn<bool>("sheetInAPanel"); // made with a panel of the window as its parent
    QTest::newRow("sheet of the window") << false;
    QTest::newRow("sheet of a panel") << true;
}

// A screen reader's press action reaches a button whatever the modality of
// the sheet over its window ("Clear all" emptied the sources behind the undo
// sheet): the window's controls are held while the sheet is up, keep their
// look, and come back with the focus where it was.
void TestSheet::windowBehindTakesNoAssistivePress()
{
    QFETCH(bool, sheetInAPanel);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new QWidget;
    auto *panelLayout = new QVBoxLayout(panel);
    auto *clearAll = new QPushButton(QStringLiteral("Clear all"));
    panelLayout->addWidget(clearAll);
    layout->addWidget(panel);
    auto *dryRun = new FlatButton(QStringLiteral("DRY RUN"));
    layout->addWidget(dryRun);
    auto *switchedOff = new QPushButton(QStringLiteral("Off on its own"));
    switchedOff->setEnabled(false);
    layout->addWidget(switchedOff);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    dryRun->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dryRun));
    QSignalSpy cleared(clearAll, &QAbstractButton::clicked);
    QSignalSpy started(dryRun, &QAbstractButton::clicked);

    auto *sheet = new Sheet(sheetInAPanel ? panel : &window);
    auto *sheetLayout = new QVBoxLayout(sheet);
    auto *cancel = new FlatButton(QStringLiteral("CANCEL"));
    sheetLayout->addWidget(cancel);
    QObject::connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    sheet->open();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    const auto press = [](QWidget *w) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        QVERIFY(face && face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    press(clearAll);
    press(dryRun);
    // The sheet's own controls still answer, and it is not held itself.
    QVERIFY(sheet->isEnabled());
    QVERIFY(cancel->isEnabled());
    // A press clicks a little later: the presses behind had their turn
    // before CANCEL's.
    press(cancel);
    QTRY_VERIFY(!sheet->isVisible());
    QCOMPARE(cleared.count(), 0);
    QCOMPARE(started.count(), 0);
    // Given back as they were: the control disabled on its own stays so.
    QVERIFY(clearAll->isEnabled());
    QVERIFY(dryRun->isEnabled());
    QVERIFY(!switchedOff->isEnabled());
    QCOMPARE(window.focusWidget(), static_cast<QWidget *>(dryRun));
    press(clearAll);
    QTRY_COMPARE(cleared.count(), 1);
    delete sheet;
}

QTEST_MAIN(TestSheet)
#include "tst_sheet.moc"
