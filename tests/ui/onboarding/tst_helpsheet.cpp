/*
 * Tests the help sheet: the topic table from helpTopics(), the search filter and the rows it
 * leaves visible, the selected topic kept while filtered out, accessible names and text, link
 * buttons routed through the DesktopSeams URL opener, and the wording of the topic texts. Each
 * slot builds its own HelpSheet. initTestCase loads the fonts and turns animations off before any
 * slot runs. cleanup resets DesktopSeams after every slot, so a URL opener swapped in by one test
 * does not carry into the next.
 */
#include "Animations.h"
#include "ButtonLookup.h"
#include "DesktopNotice.h"
#include "DesktopSeams.h"
#include "FlatButton.h"
#include "HelpSheet.h"
#include "HelpTopicRow.h"
#include "Screenshot.h"
#include "Theme.h"
#include "UndoManifestFiles.h"

#include <QAccessible>
#include <QKeySequence>
#include <QDateTime>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// Screenshots go under the build directory that BRINDELL_BINARY_DIR names at compile time.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");


// Keeps list order, so comparing the result with visibleRows() also checks the order.
QStringList titles(const QList<HelpTopic> &topics)
{
    QStringList result;
    for (const HelpTopic &topic : topics)
        result.append(topic.title);
    return result;
}

// Rows come in the order findChildren returns them, and filter() compares that order with
// filteredTopics() as it is; isVisibleTo(&sheet) judges visibility relative to the sheet, so it
// works on a sheet that was never shown.
QStringList visibleRows(HelpSheet &sheet, bool selectedOnly = false)
{
    QStringList result;
    for (HelpTopicRow *row : sheet.findChildren<HelpTopicRow *>()) {
        if (row->isVisibleTo(&sheet) && (!selectedOnly || row->isSelected()))
            result.append(row->title());
    }
    return result;
}

// Titles are joined in with the bodies, so the phrase checks in topicTexts and the undo-name
// search cover titles too.
QString allBodies()
{
    QStringList bodies;
    for (const HelpTopic &topic : helpTopics())
        bodies.append(topic.title + QLatin1Char('\n') + topic.content);
    return bodies.join(QStringLiteral("\n\n"));
}

} // namespace

class TestHelpSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(Theme::ensureFonts());
        Animations::setEnabled(false);
    }
    // Runs after each test function, including failed ones.
    void cleanup() { DesktopSeams::resetAll(); }

    void table()
    {
        const QList<HelpTopic> topics = helpTopics();
        // Expects 18 topics; the loop below checks that only index 0 has both an action URL and an
        // action label.
        QCOMPARE(topics.size(), 18);
        QCOMPARE(topics.first().title, QStringLiteral("ExifTool — Strongly Recommended"));
        QCOMPARE(topics.last().title, QStringLiteral("Event Grouping"));
        QSet<QUuid> ids;
        for (int i = 0; i < topics.size(); ++i) {
            ids.insert(topics.at(i).id);
            QCOMPARE(topics.at(i).actionURL.has_value(), i == 0);
            QCOMPARE(topics.at(i).actionLabel.has_value(), i == 0);
        }
        // A set size equal to the topic count means no id repeats within one build.
        QCOMPARE(ids.size(), 18);
        // A second build gives every topic a new id: no topic of one equals one of the other.
        const QList<HelpTopic> again = helpTopics();
        for (const HelpTopic &topic : again)
            QVERIFY(!topics.contains(topic));
        // The undo-file name pattern quoted here is checked against a real written name in
        // undoFileNamePatternMatchesTheNamesWritten.
        QVERIFY(topics.at(5).content.contains(QStringLiteral("_brindell_undo_YYYY-MM-DD_HHmmssZ.json")));
    }

    void topicTitlesAreNoMnemonics()
    {
        // "RAW Files & Camera Support", "GPS & Location" and "Privacy &
        // Metadata Stripping": the "&" is shown and named as written, and no
        // Alt shortcut comes of it.
        HelpSheet sheet;
        int ampersands = 0;
        for (HelpTopicRow *row : sheet.findChildren<HelpTopicRow *>()) {
            // The accessible name must be the title with its '&' kept as written.
            QAccessibleInterface *button = QAccessible::queryAccessibleInterface(row);
            QCOMPARE(button->text(QAccessible::Name), row->title());
            // The text the button carries must yield an empty mnemonic, i.e. no Alt shortcut.
            QVERIFY2(QKeySequence::mnemonic(row->text()).isEmpty(), qPrintable(row->title()));
            ampersands += row->title().contains(QLatin1Char('&')) ? 1 : 0;
        }
        // Exactly three titles contain '&'.
        QCOMPARE(ampersands, 3);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("mustList");
        QTest::addColumn<int>("count"); // -1: not checked
        // An empty search lists all 18 topics.
        QTest::newRow("empty") << QString() << QStringList{} << 18;
        QTest::newRow("raw")
            << QStringLiteral("raw") << QStringList{QStringLiteral("RAW Files & Camera Support"),
                                                    QStringLiteral("RAW + JPEG Pairs")}
            << -1;
        // "exiv2" matches through body text only, so the filter must search content as well as
        // titles.
        QTest::newRow("body only") << QStringLiteral("exiv2")
                                   << QStringList{QStringLiteral("ExifTool — Strongly Recommended"),
                                                  QStringLiteral("RAW Files & Camera Support")}
                                   << 2;
        // A single blank is not trimmed to an empty search; it still lists all 18 topics.
        QTest::newRow("one blank is a search") << QStringLiteral(" ") << QStringList{} << 18;
        // The expected count comes from filterHelpTopics itself, so this row checks that the sheet
        // agrees with the free function, plus the case and trim checks in filter(), rather than a
        // fixed number.
        QTest::newRow("blank around a word is kept")
            << QStringLiteral(" dry run ") << QStringList{} << filterHelpTopics(helpTopics(), QStringLiteral(" dry run ")).size();
        QTest::newRow("no match") << QStringLiteral("zebra crossing") << QStringList{} << 0;
    }

    void filter()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, mustList);
        QFETCH(int, count);
        HelpSheet sheet;
        sheet.setSearchText(search);
        const QStringList listed = titles(sheet.filteredTopics());
        for (const QString &title : mustList)
            QVERIFY2(listed.contains(title), qPrintable(title));
        if (count >= 0)
            QCOMPARE(listed.size(), count);
        // The visible rows must be exactly the filtered topics, in the same order.
        QCOMPARE(visibleRows(sheet), listed);
        // Case does not matter; blanks are not trimmed.
        sheet.setSearchText(search.toUpper());
        QCOMPARE(titles(sheet.filteredTopics()), listed);
        // Only for searches with blanks around real text, e.g. " dry run " becomes "dry run". Any
        // text containing " dry run " also contains "dry run", so the trimmed search lists at
        // least as many topics.
        if (!search.isEmpty() && search.trimmed() != search && !search.trimmed().isEmpty()) {
            sheet.setSearchText(search.trimmed());
            QVERIFY(sheet.filteredTopics().size() >= listed.size());
        }
    }

    // A screen reader reads the shown topic's own text, and the next topic's
    // once another is chosen.
    void topicTextReadByAssistiveTechnology()
    {
        HelpSheet sheet;
        // Index 0 and index 12 in turn; the "topicText" label is looked up again after each
        // selection, and its accessible name must follow the new content.
        for (int index : {0, 12}) {
            const HelpTopic topic = sheet.topics().at(index);
            sheet.selectTopic(topic);
            auto *body = sheet.findChild<QLabel *>(QStringLiteral("topicText"));
            QVERIFY(body);
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(body);
            QVERIFY(read);
            QCOMPARE(read->text(QAccessible::Name), topic.content);
        }
    }

    void noResultsAndHiddenSelection()
    {
        HelpSheet sheet;
        // A fresh sheet starts with the first topic selected, and that topic's action button is
        // present.
        QCOMPARE(visibleRows(sheet, true), QStringList{QStringLiteral("ExifTool — Strongly Recommended")});
        QVERIFY(button(&sheet, QStringLiteral("OPEN EXIFTOOL.ORG")));

        HelpTopic presets = sheet.topics().at(12);
        sheet.selectTopic(presets);
        QVERIFY(!button(&sheet, QStringLiteral("OPEN EXIFTOOL.ORG"))); // only topic 1 has an action
        // The upper-case "EXIV2" still matches two topics, neither of them topic 12.
        sheet.setSearchText(QStringLiteral("EXIV2"));
        QCOMPARE(visibleRows(sheet).size(), 2);
        QVERIFY(!visibleRows(sheet).contains(presets.title));
        // The selected topic is filtered out, so no visible row is selected, yet shownTopic()
        // keeps showing it.
        QVERIFY(visibleRows(sheet, true).isEmpty());
        QCOMPARE(sheet.shownTopic()->title, presets.title); // still shown though hidden from the list

        // A search that matches nothing shows no topic and a visible label quoting the search
        // verbatim, inner quote included.
        sheet.setSearchText(QStringLiteral("qq\"x"));
        QVERIFY(!sheet.shownTopic());
        bool found = false;
        for (QLabel *label : sheet.findChildren<QLabel *>())
            found = found || (label->text() == QStringLiteral("No results for \"qq\"x\"") && label->isVisibleTo(&sheet));
        QVERIFY(found);

        // Clearing the search brings back both the shown topic and its selected row, so the
        // selection survives a no-results state.
        sheet.setSearchText(QString());
        QCOMPARE(sheet.shownTopic()->title, presets.title);
        QCOMPARE(visibleRows(sheet, true), QStringList{presets.title});
    }

    void pagesOpenThroughTheSeamAndOnlyCloseCloses()
    {
        HelpSheet sheet;
        QSignalSpy dismissed(&sheet, &HelpSheet::dismissed);
        QList<QUrl> opened;
        // The opener records each URL and reports success; the expected list below follows the
        // click order.
        DesktopSeams::setUrlOpener([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        button(&sheet, QStringLiteral("OPEN EXIFTOOL.ORG"))->click();
        button(&sheet, QStringLiteral("BUY ME A COFFEE"))->click();
        button(&sheet, QStringLiteral("brindell.example"))->click();
        QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("https://exiftool.org/")),
                                      QUrl(QStringLiteral("https://brindell.example/support")),
                                      QUrl(QStringLiteral("https://brindell.example/"))}));
        QCOMPARE(dismissed.count(), 0);
        // A successful open raises no notice.
        QVERIFY(!DesktopNotice::current(&sheet));
        // No browser answered: the sheet says so.
        DesktopSeams::setUrlOpener([](const QUrl &) { return false; });
        button(&sheet, QStringLiteral("BUY ME A COFFEE"))->click();
        QVERIFY(DesktopNotice::current(&sheet));
        // The notice names the host that failed to open.
        QCOMPARE(DesktopNotice::current(&sheet)->text(), QStringLiteral("No web browser could open brindell.example."));
        QCOMPARE(dismissed.count(), 0);
        button(&sheet, QStringLiteral("Close help"))->click();
        // Only "Close help" emits dismissed; neither the link buttons nor a failed open do.
        QCOMPARE(dismissed.count(), 1);
    }

    // What the topics say, against what this system does on this platform.
    void topicTexts_data()
    {
        QTest::addColumn<QString>("text");
        // "said" is whether the phrase must appear anywhere in allBodies(), ignoring case (see
        // topicTexts).
        QTest::addColumn<bool>("said");
        QTest::newRow("apt install") << QStringLiteral("sudo apt install libimage-exiftool-perl") << true;
        QTest::newRow("exiftool path") << QStringLiteral("/usr/bin/exiftool") << true;
        QTest::newRow("metadata reader") << QStringLiteral("the built-in metadata reader (exiv2)") << true;
        QTest::newRow("spreadsheet") << QStringLiteral("any spreadsheet program") << true;
        QTest::newRow("sort button by its label") << QStringLiteral("click Sort Photos") << true;
        QTest::newRow("weak dates stay") << QStringLiteral("files with uncertain dates stay where they are") << true;
        QTest::newRow("undo limits") << QStringLiteral("What undo cannot restore") << true;
        // Sidecars that went with a photo are recorded and undone with it.
        QTest::newRow("sidecars undone with their photo") << QStringLiteral("are undone with it") << true;
        // Rows with false name phrases that must not appear anywhere in the help.
        QTest::newRow("no sidecar without an undo entry") << QStringLiteral("get no undo entry") << false;
        QTest::newRow("no sidecar copies left behind") << QStringLiteral("stay in the destination") << false;
        // ADD AS SOURCE adds a card's folder beside the sources listed.
        QTest::newRow("card folder added beside the sources")
            << QStringLiteral("ADD AS SOURCE adds that folder to the source list, beside the sources already there")
            << true;
        QTest::newRow("no card folder set as the source") << QStringLiteral("sets the source folder") << false;
        QTest::newRow("pairs dated on their own") << QStringLiteral("Each file of a pair is still dated on its own")
                                                  << true;
        QTest::newRow("weak twin takes the strong date") << QStringLiteral("it takes its twin's date") << true;
        QTest::newRow("skip keeps one copy") << QStringLiteral("one identical copy always stays") << true;
        QTest::newRow("correction rewrites originals") << QStringLiteral("back the files up") << true;
        QTest::newRow("brew") << QStringLiteral("brew") << false;
        QTest::newRow("macOS") << QStringLiteral("macOS") << false;
        QTest::newRow("old path") << QStringLiteral("/usr/local/bin") << false;
        QTest::newRow("ImageIO") << QStringLiteral("ImageIO") << false;
        QTest::newRow("spreadsheet names") << QStringLiteral("Excel") << false;
        QTest::newRow("Finder") << QStringLiteral("Finder") << false;
        QTest::newRow("deleting duplicates") << QStringLiteral("permanently") << false;
        QTest::newRow("weak dates copied") << QStringLiteral("always copied") << false;
        QTest::newRow("delete the destination") << QStringLiteral("deleting the destination") << false;
        QTest::newRow("click RUN") << QStringLiteral("click RUN") << false;
        QTest::newRow("metadata kept in JPEG") << QStringLiteral("is preserved in the JPEG") << false;
        QTest::newRow("online place names") << QStringLiteral("requires an internet connection") << false;
        // Places named as they are in the window.
        QTest::newRow("no top bar") << QStringLiteral("top bar") << false;
        QTest::newRow("dry run button where it is")
            << QStringLiteral("Press Dry Run — Preview at the top of the centre column") << true;
        QTest::newRow("undo button where it is") << QStringLiteral("UNDO button in the toolbar on the right") << true;
        QTest::newRow("naming style panel") << QStringLiteral("in the Naming Style panel of the centre column") << true;
        // The options panel has no control for the duplicate action.
        QTest::newRow("no duplicate action in Options") << QStringLiteral("In the Options panel you choose what to do")
                                                        << false;
        QTest::newRow("duplicate action where it shows") << QStringLiteral("under DUPLICATES in the CONFIG summary")
                                                         << true;
    }

    // The undo file name the help shows is the form runs write.
    void undoFileNamePatternMatchesTheNamesWritten()
    {
        // Captures the first "_brindell_undo_" token that runs to ".json" with no whitespace in
        // between.
        const QRegularExpression shown(QStringLiteral(R"((_brindell_undo_\S+\.json))"));
        const QRegularExpressionMatch found = shown.match(allBodies());
        QVERIFY(found.hasMatch());
        // Escapes the shown name, then turns its placeholders into digit classes. The replace is
        // case-sensitive, so "MM" leaves the lowercase "mm" inside "HHmmss" for the last step,
        // which takes six digits.
        QString pattern = QRegularExpression::escape(found.captured(1));
        pattern.replace(QStringLiteral("YYYY"), QStringLiteral("[0-9]{4}"))
            .replace(QStringLiteral("MM"), QStringLiteral("[0-9]{2}"))
            .replace(QStringLiteral("DD"), QStringLiteral("[0-9]{2}"))
            .replace(QStringLiteral("HHmmss"), QStringLiteral("[0-9]{6}"));
        // A fixed UTC time, so the name written does not depend on the clock or time zone.
        const QString written = undoManifestFileName(QDateTime(QDate(2024, 3, 2), QTime(9, 41), Qt::UTC));
        // Anchored with ^ and $, so the whole written name must fit the shown form, not just part
        // of it.
        QVERIFY2(QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(written).hasMatch(),
                 qPrintable(found.captured(1) + QStringLiteral(" against ") + written));
    }

    void topicTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, said);
        QCOMPARE(allBodies().contains(text, Qt::CaseInsensitive), said);
    }

    void screenshot()
    {
        HelpSheet sheet;
        sheet.show();
        // Processes pending events so the shown sheet is laid out before capture; a non-empty
        // return from save is taken as success.
        QCoreApplication::processEvents();
        QVERIFY(!Screenshot::save(&sheet, screenshotDir, QStringLiteral("HelpSheet")).isEmpty());
    }
};

QTEST_MAIN(TestHelpSheet)
#include "tst_helpsheet.moc"
