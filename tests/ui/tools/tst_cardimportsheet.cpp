// The camera-card sheet: the folder it offers, what each button hands back,
// a second card while it is open, and its picture.

#include "Animations.h"
#include "CardImportSheet.h"
#include "ElidedLabel.h"
#include "PrintableText.h"
#include "FlatButton.h"
#include "Screenshot.h"
#include "SheetParts.h"
#include "Theme.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Looks up a FlatButton anywhere under root by its visible text or, failing that on the same
// button, by its accessible name, so the header's ✕ can be found as "Close". The first match in
// findChildren order wins, and nullptr means nothing matched. Callers click the result without a
// check.
FlatButton *button(QWidget *root, const QString &name)
{
    for (FlatButton *b : root->findChildren<FlatButton *>()) {
        if (b->text() == name || b->accessibleName() == name)
            return b;
    }
    return nullptr;
}

} // namespace

class TestCardImportSheet : public QObject
{
    Q_OBJECT

private slots:
    // With animations off, the sheets take their final geometry at once. Fonts and the application
    // look are in place before any sheet is built, so size hints and screenshots follow the theme.
    // The cast relies on the QApplication that QTEST_MAIN makes for a widget test.
    void initTestCase()
    {
        Animations::setEnabled(false);
        Theme::ensureFonts();
        Theme::applyApplicationLook(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // Each row replays button texts in order and names the folder expected after them. With no
    // clicks the sheet offers the DCIM folder under the card root, and the last choice clicked
    // decides.
    void choicesDecideTheFolderHandedOver_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("folder");
        QTest::newRow("as opened") << QStringList{} << "/media/me/EOS_DIGITAL/DCIM";
        QTest::newRow("card root") << QStringList{"Use card root"} << "/media/me/EOS_DIGITAL";
        QTest::newRow("root, then DCIM again")
            << QStringList{"Use card root", "Use DCIM folder"} << "/media/me/EOS_DIGITAL/DCIM";
    }

    void choicesDecideTheFolderHandedOver()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, folder);
        QWidget window;
        // The card root is given with a trailing slash while every expected folder has single
        // slashes, so "/DCIM" must be joined on without doubling the separator.
        CardImportSheet sheet(QStringLiteral("/media/me/EOS_DIGITAL/"), &window);
        QSignalSpy imports(&sheet, &CardImportSheet::importRequested);
        QSignalSpy dismissals(&sheet, &CardImportSheet::dismissRequested);
        for (const QString &name : clicks)
            button(&sheet, name)->click();
        QCOMPARE(sheet.selectedFolder(), folder);
        // ADD AS SOURCE must emit importRequested exactly once, with the chosen folder as its
        // first argument, and must not emit dismissRequested as well.
        button(&sheet, QStringLiteral("ADD AS SOURCE"))->click();
        QCOMPARE(imports.count(), 1);
        QCOMPARE(imports.at(0).at(0).toString(), folder);
        QCOMPARE(dismissals.count(), 0);
    }

    void ignoreAndCloseAddNothing_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("IGNORE") << "IGNORE";
        QTest::newRow("close") << "Close";
    }

    // IGNORE is found by its text and Close by its accessible name; either one emits
    // dismissRequested once and never importRequested.
    void ignoreAndCloseAddNothing()
    {
        QFETCH(QString, control);
        QWidget window;
        CardImportSheet sheet(QStringLiteral("/media/me/CARD"), &window);
        QSignalSpy imports(&sheet, &CardImportSheet::importRequested);
        QSignalSpy dismissals(&sheet, &CardImportSheet::dismissRequested);
        button(&sheet, control)->click();
        QCOMPARE(dismissals.count(), 1);
        QCOMPARE(imports.count(), 0);
    }

    // The header's ✕ keeps the size it asks for, as wide as the close button
    // of the other sheets' headers, also at the sheet's smallest size with a
    // long question beside it.
    void closeButtonKeepsItsSize()
    {
        QWidget window;
        window.show();
        // Made on the heap with the window as its parent, which deletes it. It is shrunk to its
        // minimum size because that is where the long question beside the ✕ leaves it the least
        // room.
        auto *sheet = new CardImportSheet(QStringLiteral("/media/me/CARD"), &window);
        sheet->resize(sheet->minimumSize());
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        FlatButton *close = button(sheet, QStringLiteral("Close"));
        QVERIFY(close);
        // The message carries the width the button was actually given, for when the layout
        // squeezes it below its hint.
        QVERIFY2(close->width() >= close->sizeHint().width(), qPrintable(QString::number(close->width())));
        FlatButton *common = nullptr;
        QWidget other;
        // SheetParts::header builds another sheet's header into a plain widget and hands its close
        // button back through the last argument. Equal size hints tie the ✕ here to that shared
        // one.
        QVERIFY(SheetParts::header(QStringLiteral("Title"), QStringLiteral("Subtitle"), &other, &common));
        QVERIFY(common);
        QCOMPARE(close->sizeHint(), common->sizeHint());
        sheet->close();
    }

    void returnPressesNothingAndEscDismisses()
    {
        QWidget window;
        window.show();
        auto *sheet = new CardImportSheet(QStringLiteral("/media/me/CARD"), &window);
        // The sheet deletes itself once Esc closes it; the spies, made before open(), keep their
        // counts after that.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        QSignalSpy imports(sheet, &CardImportSheet::importRequested);
        QSignalSpy dismissals(sheet, &CardImportSheet::dismissRequested);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Return comes first because Esc closes the sheet. Return must trigger no default button,
        // so no import follows it.
        QTest::keyClick(sheet, Qt::Key_Return);
        QCOMPARE(imports.count(), 0);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QCOMPARE(dismissals.count(), 1);
        QCOMPARE(imports.count(), 0);
    }

    void secondCardReplacesTheFirst()
    {
        QWidget window;
        CardImportSheet sheet(QStringLiteral("/media/me/FIRST"), &window);
        // Root is chosen for the first card so that the test shows setCard resets the choice and
        // not only the root: the new card starts again on its DCIM folder.
        button(&sheet, QStringLiteral("Use card root"))->click();
        sheet.setCard(QStringLiteral("/media/me/SECOND"));
        QCOMPARE(sheet.cardRoot(), QStringLiteral("/media/me/SECOND"));
        QCOMPARE(sheet.selectedFolder(), QStringLiteral("/media/me/SECOND/DCIM"));
    }

    // On a long card path the two choices still read differently: the path
    // is cut in its middle, and its last folder shows.
    void longCardPathKeepsItsLastFolder()
    {
        QWidget window;
        const QString root = QStringLiteral("/run/media/anna/Canon EOS R5 memory card from the Lisbon trip in May 2024 "
                                            "with a very long volume label/backup of the card as it came out of the "
                                            "camera on the last evening");
        auto *sheet = new CardImportSheet(root, &window);
        // Forty pixels above the minimum width leave the long root too wide for one line.
        sheet->resize(CardImportSheet::minimumSheetSize.width() + 40, CardImportSheet::minimumSheetSize.height());
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // shownFolderLines gives the lines as drawn: two of them, the second starting with an
        // ellipsis and ending with the path's last folder, so the dropped text comes from the
        // middle of the path.
        const QStringList dcim = sheet->shownFolderLines();
        QCOMPARE(dcim.size(), 2);
        QVERIFY2(dcim.last().endsWith(QStringLiteral("/DCIM")), qPrintable(dcim.join(QLatin1Char('|'))));
        QVERIFY(dcim.last().startsWith(QStringLiteral("…")));
        // Switching to the card root changes the last shown folder from DCIM to the root's own
        // last folder, so the two choices can still be told apart.
        button(sheet, QStringLiteral("Use card root"))->click();
        const QStringList card = sheet->shownFolderLines();
        QCOMPARE(card.size(), 2);
        QVERIFY2(card.last().endsWith(QStringLiteral("last evening")), qPrintable(card.join(QLatin1Char('|'))));
        QVERIFY(card != dcim);
        button(sheet, QStringLiteral("Use DCIM folder"))->click();
        QVERIFY(!Screenshot::save(sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  QStringLiteral("CardImportSheet_longPath"))
                     .isEmpty());
        // Never wider than the sheet, and the whole path stays readable.
        QVERIFY(sheet->width() <= CardImportSheet::minimumSheetSize.width() + 40);
        // The tooltip and the accessible name carry the whole path with "/DCIM" appended, uncut,
        // whatever the lines show.
        QVERIFY(!sheet->findChild<CardPathLabel *>()->toolTip().isEmpty());
        QCOMPARE(sheet->findChild<CardPathLabel *>()->accessibleName(), root + QStringLiteral("/DCIM"));

        // A short path stands whole on one line.
        sheet->setCard(QStringLiteral("/media/anna/EOS_DIGITAL"));
        QCOMPARE(sheet->shownFolderLines(), QStringList{QStringLiteral("/media/anna/EOS_DIGITAL/DCIM")});
        delete sheet;
    }

    // A card named by someone else: its control and bidirectional characters
    // are shown escaped, and its tooltip is plain text, never markup.
    void hostileCardNamesAreShownEscaped_data()
    {
        // Each row is a card name holding characters that must not reach the screen as they are;
        // the folder path built from it must still be handed over unaltered.
        QTest::addColumn<QString>("name");
        QTest::newRow("terminal escape") << QStringLiteral("esc\x1b[31mred");
        QTest::newRow("line feed") << QStringLiteral("two\nlines");
        QTest::newRow("right-to-left override") << QStringLiteral("gpj.\u202Eexe");
        QTest::newRow("markup") << QStringLiteral("<b>bold</b><img src=x>");
    }

    void hostileCardNamesAreShownEscaped()
    {
        QFETCH(QString, name);
        QWidget window;
        const QString root = QStringLiteral("/media/me/") + name;
        CardImportSheet sheet(root, &window);
        auto *path = sheet.findChild<CardPathLabel *>();
        // Both expectations come from the same helpers, printableText and plainToolTip, applied to
        // root plus "/DCIM", so the test ties the shown text to those helpers rather than to a
        // literal string.
        QCOMPARE(path->text(), printableText(root + QStringLiteral("/DCIM")));
        QCOMPARE(path->toolTip(), plainToolTip(root + QStringLiteral("/DCIM")));
        // Every line as drawn, not only the full label text, must pass needsEscaping.
        for (const QString &line : sheet.shownFolderLines())
            QVERIFY(!needsEscaping(line));
        QCOMPARE(sheet.selectedFolder(), root + QStringLiteral("/DCIM")); // the folder itself is unchanged
    }

    void screenshot()
    {
        QWidget window;
        CardImportSheet sheet(QStringLiteral("/media/anna/EOS_DIGITAL"), &window);
        // Sized like the long-path test and captured without being shown; an empty result from
        // Screenshot::save counts as a failure.
        sheet.resize(CardImportSheet::minimumSheetSize.width() + 40, CardImportSheet::minimumSheetSize.height());
        QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  QStringLiteral("CardImportSheet"))
                     .isEmpty());
    }
};

QTEST_MAIN(TestCardImportSheet)
#include "tst_cardimportsheet.moc"
