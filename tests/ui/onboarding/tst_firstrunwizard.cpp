/*
 * Tests the first-run wizard's five pages by driving them as a user would: the tests find buttons
 * by their labels, click them or press keys, and then check the page texts, the footer and the
 * signals the wizard emits. Folder choosers and the URL opener are replaced through DesktopSeams
 * with lambdas that record each request and return prepared answers. A few tests leave the real
 * QFileDialog in place and operate it from a zero-delay timer that fires inside the dialog's modal
 * loop. cleanup() undoes every replacement and the ExifTool override after each test function, so
 * no lambda or setting carries over into the next test.
 */
#include "Animations.h"
#include "ButtonLookup.h"
#include "ChangelogReleases.h"
#include "DesktopNotice.h"
#include "DesktopSeams.h"
#include "ExifTool.h"
#include "FirstRunWizard.h"
#include "FlatButton.h"
#include "Screenshot.h"
#include "Theme.h"
#include "WizardChoiceCard.h"
#include "WizardProgressBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The build-time binary directory macro is joined to the path by string-literal concatenation at
// compile time; the screenshot-saving tests write their images into this folder.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");



// Every text the current page shows, joined by line breaks.
QString pageText(FirstRunWizard &wizard)
{
    // Only widgets under the scroll area's widget, the current page, are read, not the whole
    // wizard. All labels come first and then all buttons, so the joined text is not in screen
    // order and callers only test it with contains().
    QStringList texts;
    QWidget *page = wizard.findChild<QScrollArea *>()->widget();
    for (QLabel *label : page->findChildren<QLabel *>())
        texts.append(label->text());
    for (FlatButton *b : page->findChildren<FlatButton *>())
        texts.append(b->text());
    return texts.join(QLatin1Char('\n'));
}

// Searches the whole wizard for the label named pageCounter. If none exists the result is an empty
// string, so a comparison with "N of 5" fails instead of crashing.
QString counterText(FirstRunWizard &wizard)
{
    for (QLabel *label : wizard.findChildren<QLabel *>()) {
        if (label->objectName() == QLatin1String("pageCounter"))
            return label->text();
    }
    return {};
}

// Only moves forward, one advance() at a time, and does nothing when the wizard is already at or
// past the target. Tests that loop over rising steps on one wizard therefore move a single page
// per call.
void goTo(FirstRunWizard &wizard, int step)
{
    while (wizard.step() < step)
        wizard.advance();
}

// The COPY and MOVE cards of the current page, in page order.
QList<WizardChoiceCard *> modeCards(FirstRunWizard &wizard)
{
    // Callers look the cards up again after each choice instead of keeping the list, since the
    // cards are read back from the page every time.
    return wizard.findChild<QScrollArea *>()->widget()->findChildren<WizardChoiceCard *>();
}

} // namespace

// Every private slot is a test function that QTEST_MAIN runs in order; the ones ending in _data
// supply the rows for the function with the same name.
class TestFirstRunWizard : public QObject
{
    Q_OBJECT

private slots:
    // Fonts must load, or the test run stops here. This matters because the focus and screenshot
    // tests compare rendered images. With animations off, values such as the progress fill can be
    // read right after each advance, with no waiting.
    void initTestCase()
    {
        QVERIFY(Theme::ensureFonts());
        Animations::setEnabled(false);
    }
    // Qt Test calls this after every test function. Resetting the seams stops a chooser lambda
    // that captured a finished test's locals from being called again. Clearing the override stops
    // one test's ExifTool found/missing setting from leaking into the next.
    void cleanup()
    {
        DesktopSeams::resetAll();
        clearExifToolCommandOverride();
    }

    // Builds 2 source states × 2 destination states × 5 pages = 20 rows, tagged for example "page
    // 2, no source, with destination".
    void footer_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("hasSource");
        QTest::addColumn<bool>("hasDest");
        QTest::addColumn<QString>("advance"); // "" when absent
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("finish");
        QTest::addColumn<QString>("counter");

        for (const bool source : {false, true}) {
            for (const bool dest : {false, true}) {
                const QString tag = QStringLiteral("%1 source, %2 destination")
                                        .arg(source ? QStringLiteral("with") : QStringLiteral("no"),
                                             dest ? QStringLiteral("with") : QStringLiteral("no"));
                // The lambda captures source, dest and tag by reference and is only called within
                // the same loop iteration, so each row records the current combination.
                auto row = [&](int step, const QString &advance, bool back, bool finish) {
                    QTest::addRow("page %d, %s", step + 1, qPrintable(tag))
                        << step << source << dest << advance << back << finish
                        << QStringLiteral("%1 of 5").arg(step + 1);
                };
                row(0, QStringLiteral("Next →"), false, false);
                // On the sources page the forward button reads "Skip →" when no source folder was
                // given, and "Next →" otherwise.
                row(1, source ? QStringLiteral("Next →") : QStringLiteral("Skip →"), true, false);
                // The destination page follows the same rule, depending on the destination passed
                // in.
                row(2, dest ? QStringLiteral("Next →") : QStringLiteral("Skip →"), true, false);
                row(3, QStringLiteral("Next →"), true, false);
                // On the last page an empty advance means neither Next nor Skip is shown; Back and
                // START SORTING are shown instead.
                row(4, QString(), true, true);
            }
        }
    }

    void footer()
    {
        QFETCH(int, step);
        QFETCH(bool, hasSource);
        QFETCH(bool, hasDest);
        QFETCH(QString, advance);
        QFETCH(bool, back);
        QFETCH(bool, finish);
        QFETCH(QString, counter);

        // An empty QString means no folder. The given paths never have to exist, because nothing
        // here checks the file system.
        FirstRunWizard wizard(hasSource ? QStringLiteral("/photos/card") : QString(),
                              hasDest ? QStringLiteral("/library") : QString());
        goTo(wizard, step);
        QCOMPARE(wizard.step(), step);
        QCOMPARE(counterText(wizard), counter);
        // button() is compared with nullptr, so a missing button with that exact label counts as
        // absent.
        QCOMPARE(button(&wizard, QStringLiteral("← Back")) != nullptr, back);
        QCOMPARE(button(&wizard, QStringLiteral("START SORTING")) != nullptr, finish);
        // "Skip Setup" is expected on every page, for every source and destination combination.
        QVERIFY(button(&wizard, QStringLiteral("Skip Setup")));
        const bool next = button(&wizard, QStringLiteral("Next →"));
        const bool skip = button(&wizard, QStringLiteral("Skip →"));
        // At most one of Next and Skip may be present; on the last page both comparisons expect
        // false.
        QCOMPARE(next, advance == QStringLiteral("Next →"));
        QCOMPARE(skip, advance == QStringLiteral("Skip →"));
    }

    // The same wizard is used throughout, so the completed count adds up as 1, 2, 3 across the
    // three exits. Skip Setup leaves the wizard on step 2, and goTo then carries on from there to
    // the last page.
    void backAndEndings()
    {
        FirstRunWizard wizard{QString(), QString()};
        QSignalSpy completed(&wizard, &FirstRunWizard::completed);
        goTo(wizard, 3);
        button(&wizard, QStringLiteral("← Back"))->click();
        QCOMPARE(wizard.step(), 2);
        button(&wizard, QStringLiteral("Skip Setup"))->click();
        QCOMPARE(completed.count(), 1);
        goTo(wizard, 4);
        button(&wizard, QStringLiteral("START SORTING"))->click();
        QCOMPARE(completed.count(), 2);
        // Esc leaves as "Skip Setup" does and never starts a run or closes alone.
        QTest::keyClick(&wizard, Qt::Key_Escape);
        QCOMPARE(completed.count(), 3);
    }

    // The fill grows by 124 per page, 124 × (step + 1): step 0 gives 124 and step 4 gives 5 × 124
    // = 620.
    void progressFill_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<qreal>("width");
        QTest::newRow("welcome") << 0 << 124.0;
        QTest::newRow("sources") << 1 << 248.0;
        QTest::newRow("destination") << 2 << 372.0;
        QTest::newRow("copy or move") << 3 << 496.0;
        QTest::newRow("ready") << 4 << 620.0;
    }

    void progressFill()
    {
        QFETCH(int, step);
        QFETCH(qreal, width);
        FirstRunWizard wizard{QString(), QString()};
        wizard.resize(900, 600); // wider than the bar: the fill still ends at 620
        goTo(wizard, step);
        // Both the live fill and the static fillWidthFor(step, 5) are checked against the same
        // number, which shows the fill does not depend on the 900-pixel window width.
        QCOMPARE(wizard.progressFillWidth(), width);
        QCOMPARE(WizardProgressBar::fillWidthFor(step, 5), width);
    }

    // A negative step is clamped to 0, where the formula alone would give 124 × (−2) = −248.
    void progressFillNeverNegative() { QCOMPARE(WizardProgressBar::fillWidthFor(-3, 5), 0.0); }

    void pickedFoldersReportedOnceInOrder()
    {
        // Starting with one folder makes the sources page read "Sources (1)" before anything is
        // added.
        FirstRunWizard wizard(QStringLiteral("/photos/first"), QString());
        QSignalSpy picked(&wizard, &FirstRunWizard::sourcePicked);
        goTo(wizard, 1);
        QVERIFY(pageText(wizard).contains(QStringLiteral("Sources (1)")));

        QStringList answer = {QStringLiteral("/photos/a"), QStringLiteral("/photos/b/"), QStringLiteral("/photos/c")};
        DesktopSeams::FolderRequest asked;
        // The lambda captures answer by reference, so the reassignments further down change what
        // the later ADD presses return. It also keeps the last request so the test can check the
        // prompt and the multiple flag.
        DesktopSeams::setFolderChooser([&](QWidget *, const DesktopSeams::FolderRequest &request) {
            asked = request;
            return answer;
        });
        button(&wizard, QStringLiteral("ADD"))->click();
        QCOMPARE(asked.prompt, QStringLiteral("Select"));
        QVERIFY(asked.multiple);
        QCOMPARE(picked.count(), 3);
        QCOMPARE(picked.at(0).at(0).toString(), QStringLiteral("/photos/a"));
        // The trailing slash in "/photos/b/" is dropped before the path is listed and reported.
        QCOMPARE(picked.at(1).at(0).toString(), QStringLiteral("/photos/b"));
        QCOMPARE(picked.at(2).at(0).toString(), QStringLiteral("/photos/c"));
        QVERIFY(pageText(wizard).contains(QStringLiteral("Sources (4)")));

        // Already listed, or chosen twice in one panel: listed and reported once.
        answer = {QStringLiteral("/photos/first"), QStringLiteral("/photos/d"), QStringLiteral("/photos/d")};
        button(&wizard, QStringLiteral("ADD"))->click();
        // Of "/photos/first", "/photos/d" and "/photos/d", only one new folder is added: 3 + 1 = 4
        // signals, and 1 + 3 + 1 = 5 listed folders.
        QCOMPARE(picked.count(), 4);
        QCOMPARE(picked.at(3).at(0).toString(), QStringLiteral("/photos/d"));
        QCOMPARE(wizard.wizardSources().size(), 5);

        // A cancelled panel changes nothing.
        answer.clear();
        // An empty list from the chooser is how a cancel looks, and neither the signal count nor
        // the list changes.
        button(&wizard, QStringLiteral("ADD"))->click();
        QCOMPARE(picked.count(), 4);
        QCOMPARE(wizard.wizardSources().size(), 5);
    }

    // A folder's "✕" and CLEAR ALL take folders out of the list and tell
    // the window, which takes them out of its own sources.
    void removedFoldersAreReported()
    {
        FirstRunWizard wizard{QString(), QString()};
        QSignalSpy picked(&wizard, &FirstRunWizard::sourcePicked);
        QSignalSpy removed(&wizard, &FirstRunWizard::sourceRemoved);
        QSignalSpy cleared(&wizard, &FirstRunWizard::sourcesCleared);
        goTo(wizard, 1);
        DesktopSeams::setFolderChooser([](QWidget *, const DesktopSeams::FolderRequest &) {
            return QStringList{QStringLiteral("/photos/a"), QStringLiteral("/photos/b"), QStringLiteral("/photos/c")};
        });
        button(&wizard, QStringLiteral("ADD"))->click();
        QCOMPARE(picked.count(), 3);
        // wizardSourcePath() is the first listed folder, so it moves to /photos/b once /photos/a
        // is removed below.
        QCOMPARE(wizard.wizardSourcePath(), QStringLiteral("/photos/a"));

        // Each folder row's remove button is found by the label "Remove " followed by the folder's
        // path.
        button(&wizard, QStringLiteral("Remove /photos/a"))->click();
        QCOMPARE(wizard.wizardSources(), (QStringList{QStringLiteral("/photos/b"), QStringLiteral("/photos/c")}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral("/photos/a"));
        QCOMPARE(wizard.wizardSourcePath(), QStringLiteral("/photos/b"));

        // CLEAR ALL sends one sourcesCleared and no sourceRemoved per folder, which is why removed
        // stays at 1 further down.
        button(&wizard, QStringLiteral("CLEAR ALL"))->click();
        QVERIFY(wizard.wizardSources().isEmpty());
        QCOMPARE(cleared.count(), 1);
        QVERIFY(pageText(wizard).contains(QStringLiteral("Sources (0)")));
        QVERIFY(!button(&wizard, QStringLiteral("CLEAR ALL")));
        // With no folder left the page can only be skipped.
        QVERIFY(button(&wizard, QStringLiteral("Skip →")));
        QCOMPARE(picked.count(), 3);
        QCOMPARE(removed.count(), 1);
    }

    // A wizard opened over a window with several sources lists them all, and
    // follows the window's list when it changes.
    void listsEveryWindowSource()
    {
        // The QStringList constructor takes the window's several sources, normalising "/photos/a/"
        // to "/photos/a".
        FirstRunWizard wizard(QStringList{QStringLiteral("/photos/a/"), QStringLiteral("/photos/b")}, QString());
        goTo(wizard, 1);
        QCOMPARE(wizard.wizardSources(), (QStringList{QStringLiteral("/photos/a"), QStringLiteral("/photos/b")}));
        QVERIFY(pageText(wizard).contains(QStringLiteral("Sources (2)")));
        QVERIFY(button(&wizard, QStringLiteral("Remove /photos/b")));

        // setSources() replaces the list while the sources page is showing, and the count, the
        // rows and wizardSourcePath() follow it.
        wizard.setSources({QStringLiteral("/photos/b")});
        QVERIFY(pageText(wizard).contains(QStringLiteral("Sources (1)")));
        QVERIFY(!button(&wizard, QStringLiteral("Remove /photos/a")));
        QCOMPARE(wizard.wizardSourcePath(), QStringLiteral("/photos/b"));
    }

    // The two cards of "Copy or move?" choose the mode: COPY first and chosen
    // unless the window's mode is Move, the chosen card marked, each press
    // reported.
    void modeCardsChooseTheMode()
    {
        // The spy below records modeChosen with true for MOVE and false for COPY, one entry per
        // press.
        FirstRunWizard wizard{QString(), QString()};
        wizard.show();
        QSignalSpy chosen(&wizard, &FirstRunWizard::modeChosen);
        goTo(wizard, 3);
        QList<WizardChoiceCard *> cards = modeCards(wizard);
        QCOMPARE(cards.size(), 2);
        QVERIFY(cards.at(0)->text().startsWith(QStringLiteral("COPY")));
        QVERIFY(cards.at(1)->text().startsWith(QStringLiteral("MOVE")));
        QVERIFY(cards.at(0)->isChosen());
        QVERIFY(!cards.at(1)->isChosen());

        QTest::mouseClick(cards.at(1), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toBool(), true);
        QVERIFY(wizard.moveOriginals());
        // The cards are fetched again after the click before their chosen state and chosenMark
        // label are checked.
        cards = modeCards(wizard);
        QVERIFY(!cards.at(0)->isChosen());
        QVERIFY(cards.at(1)->isChosen());
        QVERIFY(cards.at(1)->findChild<QLabel *>(QStringLiteral("chosenMark")));
        QVERIFY(!cards.at(0)->findChild<QLabel *>(QStringLiteral("chosenMark")));

        // Space on the focused card chooses it too; Return presses nothing.
        cards.at(0)->setFocus();
        // Return on a focused card emits nothing; the count stays at 1 until Space is pressed.
        QTest::keyClick(cards.at(0), Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        QTest::keyClick(cards.at(0), Qt::Key_Space);
        QCOMPARE(chosen.count(), 2);
        QCOMPARE(chosen.at(1).at(0).toBool(), false);
        QVERIFY(modeCards(wizard).at(0)->isChosen());

        // Given the window's Move, the MOVE card is the chosen one.
        FirstRunWizard moving{QString(), QString()};
        // The mode is set before the wizard reaches page 4, so the cards are built with MOVE
        // already chosen.
        moving.setMoveOriginals(true);
        goTo(moving, 3);
        QVERIFY(modeCards(moving).at(1)->isChosen());
        QVERIFY(!modeCards(moving).at(0)->isChosen());
    }

    // The COPY and MOVE cards show keyboard focus, chosen or not: a focused
    // card looks different from the same card without focus.
    void modeCardsShowFocus()
    {
        // The window must be exposed and active, or setFocus would not give a card real keyboard
        // focus.
        FirstRunWizard wizard{QString(), QString()};
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QApplication::setActiveWindow(&wizard);
        goTo(wizard, 3);
        for (int i = 0; i < 2; ++i) {
            WizardChoiceCard *card = modeCards(wizard).at(i);
            // The card is scrolled into view before each grab, and the image without focus is
            // taken before focus is set. Comparing the two images then shows whether focus changes
            // the card's look.
            wizard.findChild<QScrollArea *>()->ensureWidgetVisible(card);
            const QImage plain = card->grab().toImage();
            card->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(card->hasFocus());
            // The failure message says whether the card that looked the same was the chosen one or
            // the other.
            QVERIFY2(card->grab().toImage() != plain, card->isChosen() ? "chosen card" : "other card");
        }
    }

    // Focus never falls to the bare page area: after a folder dialog it is
    // on the button that opened it (or the way forward), and on the last
    // page on START SORTING.
    void focusStaysOnANamedControl_data()
    {
        // Each row names the page to start on, the button to press with Space, and the button
        // label that must hold focus afterwards.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("lands");
        QTest::newRow("sources added") << 1 << QStringLiteral("ADD") << QStringLiteral("ADD");
        // Once a destination is chosen, the page's forward button becomes "Next →", and focus is
        // expected to move there instead of staying on ADD.
        QTest::newRow("destination chosen") << 2 << QStringLiteral("ADD") << QStringLiteral("Next →");
        QTest::newRow("to the last page") << 3 << QStringLiteral("Next →") << QStringLiteral("START SORTING");
        QTest::newRow("back to the first page") << 1 << QStringLiteral("← Back") << QStringLiteral("Next →");
    }

    void focusStaysOnANamedControl()
    {
        QFETCH(int, step);
        QFETCH(QString, press);
        QFETCH(QString, lands);
        // A real temporary folder, deleted when the test ends, is what the stub chooser returns,
        // so the wizard's checks of the folder find it on disk.
        QTemporaryDir folder;
        DesktopSeams::setFolderChooser(
            [&](QWidget *, const DesktopSeams::FolderRequest &) { return QStringList{folder.path()}; });
        FirstRunWizard wizard{QString(), QString()};
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QApplication::setActiveWindow(&wizard);
        goTo(wizard, step);
        FlatButton *pressed = button(&wizard, press);
        QVERIFY(pressed);
        pressed->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(pressed->hasFocus());
        // Space on a focused button presses it, as a keyboard user would, instead of calling
        // click() directly.
        QTest::keyClick(pressed, Qt::Key_Space);
        // qobject_cast gives null when focus is on some other kind of widget or on none; the
        // message then names that widget's class, or "none".
        auto *focused = qobject_cast<FlatButton *>(QApplication::focusWidget());
        QVERIFY2(focused, QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        QCOMPARE(focused->text(), lands);
        QVERIFY(focused->isVisible());
    }

    // One step counter: the footer's; no page adds one of its own.
    void oneStepCounter()
    {
        FirstRunWizard wizard{QString(), QString()};
        // goTo only moves forward, so each turn of the loop advances one page on the same wizard.
        for (int step = 0; step < FirstRunWizard::totalSteps; ++step) {
            goTo(wizard, step);
            QCOMPARE(counterText(wizard), QStringLiteral("%1 of 5").arg(step + 1));
            // A screen reader hears which page of how many, not just "Page".
            auto *counter = wizard.findChild<QLabel *>(QStringLiteral("pageCounter"));
            // The accessible name says "Page 3 of 5" where the label only shows "3 of 5".
            QCOMPARE(QAccessible::queryAccessibleInterface(counter)->text(QAccessible::Name),
                     QStringLiteral("Page %1 of 5").arg(step + 1));
            // The search ignores case, so "Step 2" or "STEP 2" on any page fails the test, and the
            // page text is printed.
            QVERIFY2(!pageText(wizard).contains(QStringLiteral("STEP "), Qt::CaseInsensitive),
                     qPrintable(pageText(wizard)));
        }
    }

    void exifToolCardOnlyWhenMissing_data()
    {
        QTest::addColumn<bool>("found");
        QTest::newRow("ExifTool found") << true;
        QTest::newRow("ExifTool missing") << false;
    }

    void exifToolCardOnlyWhenMissing()
    {
        QFETCH(bool, found);
        // A command with a path makes the wizard treat ExifTool as found. std::nullopt makes it
        // missing, and then the install card and its button appear on the last page.
        if (found)
            overrideExifToolCommand(ExifToolCommand{QStringLiteral("/usr/bin/exiftool"), {}});
        else
            overrideExifToolCommand(std::nullopt);
        FirstRunWizard wizard{QString(), QString()};
        goTo(wizard, 4);
        QCOMPARE(pageText(wizard).contains(QStringLiteral("Install ExifTool for best results")), !found);
        QCOMPARE(button(&wizard, QStringLiteral("OPEN EXIFTOOL.ORG")) != nullptr, !found);
        // The other cards stand either way.
        QVERIFY(pageText(wizard).contains(QStringLiteral("Power tools (optional)")));
    }

    // "You can select multiple folders at once": the chooser that ADD opens
    // takes several folders in one go.
    void tipIsTrueOfTheRealChooser()
    {
        // No chooser is stubbed here, so ADD opens the real QFileDialog. It is found below as the
        // active modal widget.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Holiday 2019")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Phone backup")));
        const QString first = dir.filePath(QStringLiteral("Holiday 2019"));
        const QString second = dir.filePath(QStringLiteral("Phone backup"));
        FirstRunWizard wizard{QString(), QString()};
        wizard.show();
        goTo(wizard, 1);
        QVERIFY(pageText(wizard).contains(QStringLiteral("You can select multiple folders at once")));

        // Picks both folders in the open chooser as a user would, with the
        // extended selection of its list; any surprise rejects the chooser.
        bool multiple = false;
        // The zero-delay timer is queued before the click. It fires inside the dialog's modal
        // event loop, which the click below enters and does not leave until the dialog closes.
        QTimer::singleShot(0, &wizard, [&] {
            QFileDialog *dialog = nullptr;
            (void)QTest::qWaitFor(
                [&] { return (dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) != nullptr; });
            if (!dialog)
                return;
            // The object names "listView" and "fileNameEdit" belong to Qt's widget-based dialog.
            // If they are not found, the dialog is rejected so the click returns and the checks
            // below fail.
            auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
            auto *files = dialog->findChild<QFileSystemModel *>();
            if (!list || !files) {
                dialog->reject();
                return;
            }
            // ExtendedSelection is the list mode that lets several rows be selected at once.
            multiple = list->selectionMode() == QAbstractItemView::ExtendedSelection;
            dialog->setDirectory(dir.path());
            (void)QTest::qWaitFor([&] { return files->index(first).isValid() && files->index(second).isValid(); });
            for (const QString &path : {first, second})
                list->selectionModel()->select(files->index(path),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // QFileDialog's own accept(), the one its accepting button runs.
            static_cast<QDialog *>(dialog)->accept();
        });
        button(&wizard, QStringLiteral("ADD"))->click();
        QVERIFY(multiple);
        // Both folders are added, in the order they were selected.
        QCOMPARE(wizard.wizardSources(), (QStringList{first, second}));
    }

    // The destination's chooser, typed into as a new user does: a new
    // library's folder by its name (in a folder that stands, as a dry run
    // makes one), not "Directory not found"; the folder above the source,
    // typed and confirmed with Return, refused with the reason on the page;
    // a name below a folder that is not there refused by the chooser.
    void destinationByTypedName_data()
    {
        // Typed names are relative to the temporary folder, which holds the folders Phone, the
        // source, and Albums.
        QTest::addColumn<QString>("typed"); // relative to the test's folder
        QTest::addColumn<QString>("chosen"); // the destination after it, "" for none
        QTest::addColumn<QString>("said");   // a part of the page's line under the card, "" for none
        QTest::addColumn<bool>("warned");    // the chooser itself refused the name
        QTest::newRow("a new folder by its name")
            << "Sorted Library" << "Sorted Library" << "Not there yet: the first dry run or sort makes this folder"
            << false;
        // The "." row types the temporary folder's absolute path, which is the parent of the
        // source Phone.
        QTest::newRow("the folder above the source") << "." << "" << "holds the source folder" << false;
        QTest::newRow("the source itself") << "Phone" << "" << "is a source folder" << false;
        QTest::newRow("a folder that stands") << "Albums" << "Albums" << "" << false;
        // "Gone" does not exist, so the dialog itself shows a warning box and no destination is
        // set.
        QTest::newRow("below a folder that is not there") << "Gone/Sorted" << "" << "" << true;
    }

    void destinationByTypedName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QFETCH(QString, said);
        QFETCH(bool, warned);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Phone")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Albums")));
        const QString source = dir.filePath(QStringLiteral("Phone"));
        FirstRunWizard wizard(source, QString());
        QSignalSpy picked(&wizard, &FirstRunWizard::destinationChosen);
        wizard.show();
        goTo(wizard, 2);

        // The chooser's own warning, if it gives one, is answered.
        bool chooserWarned = false;
        // Every 20 ms, any visible QMessageBox is closed and the warning is recorded. Otherwise
        // the box's own modal loop would block the test.
        QTimer answerWarnings;
        connect(&answerWarnings, &QTimer::timeout, &wizard, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(top);
                if (box && box->isVisible()) {
                    chooserWarned = true;
                    box->done(QMessageBox::Ok);
                }
            }
        });
        answerWarnings.start(20);
        QTimer::singleShot(0, &wizard, [&] {
            QFileDialog *dialog = nullptr;
            (void)QTest::qWaitFor(
                [&] { return (dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) != nullptr; });
            if (!dialog)
                return;
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(dir.path());
            // "." is the only typed value replaced, and it becomes the temporary folder's absolute
            // path.
            name->setText(typed == QLatin1String(".") ? dir.path() : typed);
            // QFileDialog's own accept(), the one Return and its accepting
            // button run.
            static_cast<QDialog *>(dialog)->accept();
            // If accept() refused the name, the dialog is still showing, and rejecting it ends the
            // modal loop so the ADD click returns.
            if (dialog->isVisible())
                dialog->reject();
        });
        button(&wizard, QStringLiteral("ADD"))->click();
        // The timer is only needed while the dialog runs; it is stopped before the checks.
        answerWarnings.stop();

        QCOMPARE(chooserWarned, warned);
        // An empty chosen means no destination; otherwise the expected value is the absolute path,
        // such as <tmp>/Sorted Library.
        const QString expected = chosen.isEmpty() ? QString() : dir.filePath(chosen);
        QCOMPARE(wizard.destPath(), expected);
        QCOMPARE(picked.count(), chosen.isEmpty() ? 0 : 1);
        // Nothing is made by choosing it.
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("Sorted Library"))), false);
        // Gathers the problem and note labels under the destination card, using a label's
        // accessible name when it has one and its visible text otherwise.
        const auto line = [&wizard] {
            QStringList lines;
            for (const char *name : {"destinationProblem", "destinationNote"}) {
                if (auto *label = wizard.findChild<QLabel *>(QLatin1String(name)))
                    lines.append(label->accessibleName().isEmpty() ? label->text() : label->accessibleName());
            }
            return lines.join(QLatin1Char('\n'));
        };
        if (said.isEmpty()) {
            QTest::qWait(50); // a note would come from the look at the folder
            QCOMPARE(line(), QString());
        } else {
            QTRY_VERIFY2(line().contains(said), qPrintable(line()));
        }
        if (QTest::currentDataTag() == QLatin1String("the folder above the source")) {
            // The screenshot is taken only for the refused-parent row, once the problem label
            // exists.
            QTRY_VERIFY(wizard.findChild<QLabel *>(QStringLiteral("destinationProblem")));
            // Pending layout and paint events are handled so the saved image shows the refusal.
            QCoreApplication::processEvents();
            QVERIFY(!Screenshot::save(&wizard, screenshotDir, QStringLiteral("FirstRunWizard_destinationRefused"))
                         .isEmpty());
        }
    }

    // The source in every row is /photos/Phone; an empty reason means the folder is accepted.
    void destinationRefusals_data()
    {
        QTest::addColumn<QString>("dest");
        QTest::addColumn<QString>("reason"); // "" when the folder can be the destination
        QTest::newRow("the source") << "/photos/Phone" << "is a source folder";
        QTest::newRow("the source with a trailing slash") << "/photos/Phone/" << "is a source folder";
        QTest::newRow("above the source") << "/photos" << "holds the source folder /photos/Phone";
        QTest::newRow("the root") << "/" << "holds the source folder /photos/Phone";
        // A folder inside the source is accepted. Only the source itself and its ancestors, up to
        // "/", are refused.
        QTest::newRow("inside the source") << "/photos/Phone/Sorted" << "";
        // "/photos/Phone 2" begins with the same characters as the source but is a different
        // folder. It is accepted, so the check compares whole path parts rather than a plain text
        // prefix.
        QTest::newRow("beside it, a name alike") << "/photos/Phone 2" << "";
        QTest::newRow("elsewhere") << "/library" << "";
    }

    void destinationRefusals()
    {
        QFETCH(QString, dest);
        QFETCH(QString, reason);
        // destinationRefusal is static and takes the destination plus the list of sources; it
        // returns an empty string when it has no objection.
        const QString refusal = FirstRunWizard::destinationRefusal(dest, {QStringLiteral("/photos/Phone")});
        if (reason.isEmpty())
            QCOMPARE(refusal, QString());
        else
            QVERIFY2(refusal.contains(reason), qPrintable(refusal));
    }

    void destinationPickCancelAndClear()
    {
        // Starting with a destination makes page 3 show its last folder name, "old", and a "Next
        // →" button.
        FirstRunWizard wizard(QString(), QStringLiteral("/library/old"));
        QSignalSpy chosen(&wizard, &FirstRunWizard::destinationChosen);
        QSignalSpy cleared(&wizard, &FirstRunWizard::destinationCleared);
        goTo(wizard, 2);
        QVERIFY(pageText(wizard).contains(QStringLiteral("old")));
        QVERIFY(button(&wizard, QStringLiteral("Next →")));

        // A cancelled CHANGE leaves the folder, its row and the window's values.
        QString answer;
        DesktopSeams::FolderRequest asked;
        DesktopSeams::setFolderChooser([&](QWidget *, const DesktopSeams::FolderRequest &request) {
            asked = request;
            // An empty answer makes the chooser return an empty list, which is how a cancel looks.
            return answer.isEmpty() ? QStringList() : QStringList{answer};
        });
        button(&wizard, QStringLiteral("CHANGE"))->click();
        QCOMPARE(asked.prompt, QStringLiteral("Select"));
        QVERIFY(!asked.multiple);
        // A request with multiple off and allowNew on lets the user name one folder that does not
        // exist yet.
        QVERIFY(asked.allowNew); // a new library's folder may be named
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(wizard.destPath(), QStringLiteral("/library/old"));

        answer = QStringLiteral("/mnt/usb/Sorted");
        button(&wizard, QStringLiteral("CHANGE"))->click();
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), answer);
        QVERIFY(pageText(wizard).contains(QStringLiteral("Sorted")));

        // Clearing sends destinationCleared and puts back ADD and "Skip →" in place of CHANGE and
        // Next.
        button(&wizard, QStringLiteral("Clear destination"))->click();
        QCOMPARE(cleared.count(), 1);
        QVERIFY(wizard.destPath().isEmpty());
        QVERIFY(button(&wizard, QStringLiteral("ADD")));
        QVERIFY(!button(&wizard, QStringLiteral("CHANGE")));
        QVERIFY(button(&wizard, QStringLiteral("Skip →")));
    }

    // The window manager may hand the activation to the main window as a
    // folder chooser closes (2 of 73 on a busy machine): the wizard, modal
    // over it, comes back to the front and takes the keyboard again,
    // whether a folder was chosen or not.
    void wizardComesBackAfterTheChooser_data()
    {
        QTest::addColumn<bool>("destination");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("sources chosen") << false << false;
        QTest::newRow("destination chosen") << true << false;
        QTest::newRow("chooser cancelled") << true << true;
    }

    void wizardComesBackAfterTheChooser()
    {
        QFETCH(bool, destination);
        QFETCH(bool, cancelled);
        // A plain widget stands in as the main window and becomes the wizard's parent.
        QWidget window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An empty QStringList of sources and no destination; the third argument makes the window
        // the wizard's parent.
        FirstRunWizard wizard(QStringList(), QString(), &window);
        goTo(wizard, destination ? 2 : 1);
        // open() shows the dialog window-modal over its parent and returns at once, unlike exec().
        wizard.open();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QApplication::setActiveWindow(&wizard);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&wizard));
        // While it "closes", the stub raises the main window and makes it active, taking
        // activation away from the wizard.
        DesktopSeams::setFolderChooser([&](QWidget *, const DesktopSeams::FolderRequest &) {
            // The chooser closes, and the main window is given the front.
            window.raise();
            QApplication::setActiveWindow(&window);
            return cancelled ? QStringList() : QStringList{QStringLiteral("/media/card/DCIM")};
        });
        // The pick functions are called directly, not through a button, so only the wizard's own
        // handling brings it back to the front.
        if (destination)
            wizard.pickDestination();
        else
            wizard.pickSources();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&wizard));
        QVERIFY(wizard.isVisible());
        // Focus must be on a widget inside the wizard, not merely anywhere in the application.
        QVERIFY(QApplication::focusWidget() && wizard.isAncestorOf(QApplication::focusWidget()));
    }

    void exifToolSiteThroughTheSeam()
    {
        FirstRunWizard wizard{QString(), QString()};
        // Marking ExifTool as missing makes the last page show the install card and its open-site
        // button.
        wizard.setExifToolFound(false);
        goTo(wizard, 4);
        QList<QUrl> opened;
        bool answer = true;
        // The stub records every URL it gets and returns answer, which stands for whether
        // something opened it.
        DesktopSeams::setUrlOpener([&](const QUrl &url) {
            opened.append(url);
            return answer;
        });
        button(&wizard, QStringLiteral("OPEN EXIFTOOL.ORG"))->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://exiftool.org/"))});
        // A successful open shows no notice on the wizard.
        QVERIFY(!DesktopNotice::current(&wizard));
        // Nothing took the address: the wizard says so instead of doing nothing.
        answer = false;
        button(&wizard, QStringLiteral("OPEN EXIFTOOL.ORG"))->click();
        QVERIFY(DesktopNotice::current(&wizard));
        QCOMPARE(DesktopNotice::current(&wizard)->text(), QStringLiteral("No web browser could open exiftool.org."));
    }

    // The welcome page names the release the header shows, which is the
    // changelog's newest.
    void welcomeNamesTheRunningRelease()
    {
        FirstRunWizard wizard{QString(), QString()};
        // The welcome page's "New in …" line is checked against currentReleaseVersion(), and that
        // version against the first changelog entry, which must also be marked as current.
        QVERIFY(pageText(wizard).contains(QStringLiteral("New in ") + currentReleaseVersion()));
        QCOMPARE(changelogReleases().first().version, currentReleaseVersion());
        QVERIFY(changelogReleases().first().isCurrent);
    }

    // The texts that once told a user something the sorting does not do.
    void textsSayWhatTheSortDoes_data()
    {
        // Each row gives a page index, a text fragment and whether the fragment must appear in
        // that page's text; false rows catch wording that must be gone.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("copy first, verified only with the option")
            << 0 << QStringLiteral("(and verified, with Verify copy integrity on)") << true;
        QTest::newRow("no promise of untouched originals") << 0 << QStringLiteral("never touched until") << false;
        QTest::newRow("undo exceptions named") << 0 << QStringLiteral("except files it replaced under Overwrite") << true;
        // Sidecar copies are recorded and undone with their photo.
        QTest::newRow("sidecars are undone") << 0 << QStringLiteral("sidecar") << false;
        QTest::newRow("undo, not deleting the destination") << 3 << QStringLiteral("the UNDO button removes the copies")
                                                            << true;
        QTest::newRow("no deleting of the destination") << 3 << QStringLiteral("delete the destination") << false;
        QTest::newRow("move verified only with the option")
            << 3 << QStringLiteral("verified first when Verify copy integrity is on") << true;
        QTest::newRow("weak dates stay") << 3 << QStringLiteral("Files with uncertain dates stay where they are") << true;
        QTest::newRow("weak dates are not copied") << 3 << QStringLiteral("always copied") << false;
        QTest::newRow("sort button by its label") << 4 << QStringLiteral("click Sort Photos") << true;
        QTest::newRow("no RUN") << 4 << QStringLiteral("click RUN") << false;
        QTest::newRow("no Normal Run") << 4 << QStringLiteral("Normal Run") << false;
        QTest::newRow("apt command") << 4 << QStringLiteral("sudo apt install libimage-exiftool-perl") << true;
        QTest::newRow("no brew") << 4 << QStringLiteral("brew") << false;
        QTest::newRow("no macOS package") << 4 << QStringLiteral("macOS") << false;
        QTest::newRow("download line") << 4 << QStringLiteral("Or download it from exiftool.org") << true;
        QTest::newRow("NAS option where it is") << 4 << QStringLiteral("enable NAS storage mode in Options › ADVANCED")
                                                << true;
        QTest::newRow("no sidebar") << 4 << QStringLiteral("sidebar") << false;
        QTest::newRow("copy or move is chosen here") << 3 << QStringLiteral("Decide how Brindell handles") << true;
    }

    void textsSayWhatTheSortDoes()
    {
        QFETCH(int, step);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        FirstRunWizard wizard{QString(), QString()};
        // ExifTool is marked missing so the last page also shows its install text, which the apt
        // and download rows check.
        wizard.setExifToolFound(false);
        goTo(wizard, step);
        QCOMPARE(pageText(wizard).contains(text), shown);
    }

    void screenshots()
    {
        // The source is given to the constructor; ExifTool is marked missing so the last
        // screenshot includes the install card.
        FirstRunWizard wizard(QStringLiteral("/home/anna/Pictures/Camera Roll 2019"), QString());
        wizard.setExifToolFound(false);
        DesktopSeams::setFolderChooser([](QWidget *, const DesktopSeams::FolderRequest &) {
            return QStringList{QStringLiteral("/media/anna/SD_CARD/DCIM/100CANON"),
                               QStringLiteral("/mnt/nas/family/photos/2008 - 2014 scans from the loft boxes")};
        });
        wizard.show();
        for (int step = 0; step < FirstRunWizard::totalSteps; ++step) {
            goTo(wizard, step);
            // On the sources page the stubbed chooser adds its two folders before the image is
            // taken.
            if (step == 1)
                wizard.pickSources();
            if (step == 2) {
                // The chooser is replaced before the destination pick, so that pick gets one
                // destination folder.
                DesktopSeams::setFolderChooser([](QWidget *, const DesktopSeams::FolderRequest &) {
                    return QStringList{QStringLiteral("/media/anna/Archive/Sorted Library")};
                });
                wizard.pickDestination();
            }
            QCoreApplication::processEvents();
            // One image per page, named FirstRunWizard_1 to FirstRunWizard_5; an empty result from
            // Screenshot::save fails the test.
            QVERIFY(!Screenshot::save(&wizard, screenshotDir, QStringLiteral("FirstRunWizard_%1").arg(step + 1))
                         .isEmpty());
        }
    }
};

// QTEST_MAIN creates the application object and runs the class's test slots. The .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestFirstRunWizard)
#include "tst_firstrunwizard.moc"
