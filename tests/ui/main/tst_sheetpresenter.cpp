// The window's sheets follow their flags both ways: raising a flag builds
// and opens its sheet, closing the sheet lowers the flag, lowering the flag
// closes the sheet, and every sheet is built anew.

#include "SheetPresenter.h"
#include "Sheet.h"

#include <QPointer>
#include <QTest>

// Each test builds its own window, WindowState and SheetPresenter, then links a builder to one
// flag; the builder gets the window as parent and returns the sheet.
class TestSheetPresenter : public QObject {
    Q_OBJECT

private slots:
    void flagOpensAndClosingLowersIt();
    void loweringTheFlagClosesTheSheet();
    void eachShowingBuildsAnew();
    void lateBuilderPresentsARaisedFlag();
    void nullBuilderLowersTheFlag();
    void overlayLowersItsFlagWhenItGoes();
};

void TestSheetPresenter::flagOpensAndClosingLowersIt()
{
    QWidget window;
    WindowState state;
    SheetPresenter presenter(&state, &window);
    int built = 0;
    presenter.setBuilder(WindowState::Flag::showHelp, [&](QWidget *parent) {
        ++built;
        return new Sheet(parent);
    });
    // Raising the flag builds the sheet synchronously: built is already 1 when setFlag returns.
    state.setFlag(WindowState::Flag::showHelp, true);
    QCOMPARE(built, 1);
    auto *sheet = qobject_cast<QDialog *>(presenter.openSheet(WindowState::Flag::showHelp));
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->parentWidget(), &window);
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QPointer<QDialog> guard(sheet);
    // Rejecting lowers the flag and clears openSheet at once, while the dialog is deleted later;
    // the QPointer waits for that deletion.
    sheet->reject();
    QVERIFY(!state.flag(WindowState::Flag::showHelp));
    QVERIFY(!presenter.openSheet(WindowState::Flag::showHelp));
    QTRY_VERIFY(!guard); // deleted once closed
}

void TestSheetPresenter::loweringTheFlagClosesTheSheet()
{
    QWidget window;
    WindowState state;
    SheetPresenter presenter(&state, &window);
    presenter.setBuilder(WindowState::Flag::showWizard, [](QWidget *parent) { return new Sheet(parent); });
    state.setFlag(WindowState::Flag::showWizard, true);
    QPointer<QWidget> sheet = presenter.openSheet(WindowState::Flag::showWizard);
    QVERIFY(sheet);
    state.setFlag(WindowState::Flag::showWizard, false);
    // By this point the sheet may already be deleted or only hidden, so either state is accepted.
    QVERIFY(!sheet || !sheet->isVisible());
    QVERIFY(!state.flag(WindowState::Flag::showWizard));
    QTRY_VERIFY(!sheet);
}

void TestSheetPresenter::eachShowingBuildsAnew()
{
    QWidget window;
    WindowState state;
    SheetPresenter presenter(&state, &window);
    int built = 0;
    presenter.setBuilder(WindowState::Flag::showHelp, [&](QWidget *parent) {
        ++built;
        return new Sheet(parent);
    });
    for (int i = 0; i < 3; ++i) {
        state.setFlag(WindowState::Flag::showHelp, true);
        // If the second raise built a sheet, built would end at 6 instead of 3.
        state.setFlag(WindowState::Flag::showHelp, true); // raising it again opens no second sheet
        // The cast assumes the sheet is a QDialog; reject lowers the flag, so the next loop turn
        // builds a fresh sheet.
        static_cast<QDialog *>(presenter.openSheet(WindowState::Flag::showHelp))->reject();
    }
    QCOMPARE(built, 3);
}

void TestSheetPresenter::lateBuilderPresentsARaisedFlag()
{
    QWidget window;
    WindowState state;
    SheetPresenter presenter(&state, &window);
    state.setFlag(WindowState::Flag::showChangelog, true);
    // With no builder, the flag stays raised with no sheet; setBuilder then presents it
    // immediately.
    QVERIFY(!presenter.openSheet(WindowState::Flag::showChangelog));
    QVERIFY(state.flag(WindowState::Flag::showChangelog));
    presenter.setBuilder(WindowState::Flag::showChangelog, [](QWidget *parent) { return new Sheet(parent); });
    QVERIFY(presenter.openSheet(WindowState::Flag::showChangelog));
}

void TestSheetPresenter::nullBuilderLowersTheFlag()
{
    QWidget window;
    WindowState state;
    SheetPresenter presenter(&state, &window);
    // A builder that returns null lowers the flag at once.
    presenter.setBuilder(WindowState::Flag::showUndoSheet, [](QWidget *) { return nullptr; });
    state.setFlag(WindowState::Flag::showUndoSheet, true);
    QVERIFY(!state.flag(WindowState::Flag::showUndoSheet));
}

void TestSheetPresenter::overlayLowersItsFlagWhenItGoes()
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    WindowState state;
    SheetPresenter presenter(&state, &window);
    // A plain QWidget rather than a dialog; the window is shown so that the overlay can be
    // visible.
    presenter.setBuilder(WindowState::Flag::showHelp, [](QWidget *parent) { return new QWidget(parent); });
    state.setFlag(WindowState::Flag::showHelp, true);
    QPointer<QWidget> overlay = presenter.openSheet(WindowState::Flag::showHelp);
    QVERIFY(overlay && overlay->isVisible());
    overlay->close();
    QTRY_VERIFY(!overlay);
    // The flag is checked after the overlay is destroyed, so lowering has happened by then.
    QVERIFY(!state.flag(WindowState::Flag::showHelp));
}

QTEST_MAIN(TestSheetPresenter)
#include "tst_sheetpresenter.moc"
