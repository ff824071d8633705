// The activity log: the colour and marker of each kind of line, the three
// filters, the rows following the engine's batches (new lines inserted, the
// oldest removed once the log is full) with the newest line kept in view,
// COPY and EXPORT taking the whole log whatever the filter, and the empty
// states.

#include "ActivityLogModel.h"
#include "ActivityLogPanel.h"
#include "ActivityLogRow.h"
#include "Animations.h"
#include "CenterColumn.h"
#include "ContentView.h"
#include "DesktopSeams.h"
#include "EngineTestAccess.h"
#include "FlatButton.h"
#include "OrganizerEngine.h"
#include "ProgressPanel.h"
#include "Screenshot.h"
#include "ScrollIndicator.h"
#include "SettingsStore.h"
#include "SourceStore.h"
#include "Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Built by joining literals at compile time onto the build-directory macro; screenshot() saves
// into it.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");
}

// init() and cleanup() run around every test function, so each one gets a fresh temporary folder,
// engine and window.
class TestActivityLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lineColoursAndMarkers_data();
    void lineColoursAndMarkers();
    void filters_data();
    void filters();
    void tabsPressedByAssistiveTechnology_data();
    void tabsPressedByAssistiveTechnology();
    void indentedLinesStandUnderTheirMark();
    void filterTexts();
    void longLinesWrapAnywhere_data();
    void longLinesWrapAnywhere();
    void batchesInsertAndTrimRowsAndFollowTheNewest();
    void copyTakesTheWholeUnfilteredLog();
    void exportWritesTheWholeLog();
    void exportFileNameIsOneValidName_data();
    void exportFileNameIsOneValidName();
    void emptyLogAndNewRun();
    void screenshot();

private:
    // Reaches the live panel inside the window, so it is valid only between init() and cleanup().
    ActivityLogPanel *panel() const { return m_view->centerColumn()->progressPanel()->activityLog(); }
    void log(const QStringList &lines);

    // Declared first so it is destroyed last, after the view and engine that use the settings file
    // in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
};

void TestActivityLog::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

void TestActivityLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
    // The settings file sits in the per-test temporary folder, so no test sees settings saved by
    // another.
    auto *store = new SettingsStore(m_dir->filePath(QStringLiteral("settings.ini")));
    // No first-run wizard over the window: its controls are held behind it.
    store->setBool(Setting::hasCompletedWizard, true);
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, store);
    m_view->resize(1280, 860);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestActivityLog::cleanup()
{
    // Restores the desktop seams a test replaced, such as the save-file chooser set in
    // exportWritesTheWholeLog, before the next test runs.
    DesktopSeams::resetAll();
    // The view goes before the engine because it was given the engine's raw pointer.
    m_view.reset();
    m_engine.reset();
}

// Publishes `lines` as one batch, as a run's flush does.
void TestActivityLog::log(const QStringList &lines)
{
    // Counted before appending so the expected size after the flush can be worked out.
    const qsizetype before = m_engine->logLines().size();
    QSignalSpy published(m_engine.get(), &OrganizerEngine::logLinesChanged);
    // All lines are appended and then flushed once, so they are published as a single batch.
    for (const QString &line : lines)
        m_engine->appendLog(line);
    m_engine->flushLog();
    QTRY_VERIFY(!published.isEmpty());
    // Once the log is full its size stays at maxLogLines, so the sum is reached only when it fits;
    // when the log is already full and 20 more arrive, the size wait is skipped.
    if (before + lines.size() <= OrganizerEngine::maxLogLines)
        QTRY_COMPARE(m_engine->logLines().size(), before + lines.size());
    // Lets queued model updates reach the panel before the caller inspects rows or the scroll bar.
    QCoreApplication::processEvents();
}

void TestActivityLog::lineColoursAndMarkers_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("marker");

    // ✗ is red and ✓ green wherever it appears; a line starting with "Copied" or "Moved" is green,
    // but "Copied" later in the line is plain text with a border marker.
    const QColor red = Theme::error(), green = Theme::success(), amber = Theme::warning();
    QTest::newRow("error") << QStringLiteral("✗ Copy failed [/a/b.jpg]: disk full") << red << red;
    // The error mark wins over "Dup": the line stays red.
    QTest::newRow("error naming a duplicate") << QStringLiteral("✗ Dup bin move failed") << red << red;
    QTest::newRow("success") << QStringLiteral("✓ IMG_1.jpg → 2024/05/IMG_1.jpg") << green << green;
    QTest::newRow("begins Copied") << QStringLiteral("Copied 12 files") << green << green;
    QTest::newRow("begins Moved") << QStringLiteral("Moved IMG_2.jpg") << green << green;
    QTest::newRow("Copied inside") << QStringLiteral("Summary: Copied 12, Moved 0") << Theme::textPrimary()
                                   << Theme::border();
    QTest::newRow("warning") << QStringLiteral("⚠ Skipped (exists): IMG_3.jpg") << amber << amber;
    QTest::newRow("Dup inside") << QStringLiteral("♻ Dup moved to _Duplicates: IMG_4.jpg") << amber << amber;
    // Lower-case "dup:" turns the text amber but leaves the marker in the border colour.
    QTest::newRow("dup: inside") << QStringLiteral("≈ near dup: IMG_5.jpg ~ IMG_6.jpg") << amber << Theme::border();
    // The all-caps "DUP" is not matched, so the line stays plain.
    QTest::newRow("DUP is not Dup") << QStringLiteral("⚙ DUP check off") << Theme::textPrimary() << Theme::border();
    QTest::newRow("plain") << QStringLiteral("Scanning 3 sources") << Theme::textPrimary() << Theme::border();
    // The %d and %s must come out verbatim, as text, not be filled in as a format string.
    QTest::newRow("sub-step") << QStringLiteral("  ↳ verified 100%d %s") << Theme::textPrimary() << Theme::border();
    // A mark is read after the leading spaces of an indented line.
    QTest::newRow("indented error") << QStringLiteral("  ✗ Suspected corrupt: empty.jpg") << red << red;
    QTest::newRow("indented warning") << QStringLiteral("    ⚠ Unreadable: locked.jpg") << amber << amber;
    QTest::newRow("indented success") << QStringLiteral("  ✓ Sidecar copied: a.xmp") << green << green;
}

void TestActivityLog::lineColoursAndMarkers()
{
    QFETCH(QString, line);
    QFETCH(QColor, text);
    QFETCH(QColor, marker);
    // The free colour functions are checked before the panel, so a fault shows up in the rules
    // rather than in the painting.
    QCOMPARE(logLineColor(line), text);
    QCOMPARE(logLineMarkerColor(line), marker);

    // What the list paints: the line verbatim, its marker bar in the
    // marker colour.
    log({line});
    ActivityLogModel *model = panel()->model();
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex index = model->index(0);
    QCOMPARE(index.data().toString(), line);
    QCOMPARE(index.data(Qt::ForegroundRole).value<QColor>(), text);

    QListView *list = panel()->list();
    QStyleOptionViewItem option;
    option.widget = list;
    // Sized from the delegate's own size hint so the row is painted at its real height.
    option.rect = QRect(0, 0, 400, list->itemDelegate()->sizeHint(option, index).height());
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    // Black behind the row makes any pixel the delegate paints stand out.
    image.fill(Qt::black);
    QPainter painter(&image);
    list->itemDelegate()->paint(&painter, option, index);
    painter.end();
    QCOMPARE(image.pixelColor(0, option.rect.height() / 2), marker);
    // The pixel just past the marker width stays black, so the bar is no wider than markerWidth
    // and no background is painted behind the text.
    QCOMPARE(image.pixelColor(ActivityLogRow::markerWidth + 1, option.rect.height() / 2), QColor(Qt::black));
}

void TestActivityLog::filters_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("all") << QStringLiteral("ALL")
                         << QStringList{QStringLiteral("Scanning..."), QStringLiteral("✓ a.jpg"),
                                        QStringLiteral("  ↳ verified"), QStringLiteral("✗ b.jpg"),
                                        QStringLiteral("[DRY] c.jpg → 2024"), QStringLiteral("⚠ skipped d.jpg"),
                                        QStringLiteral("Moved e.jpg")};
    // ERRORS keeps ✗ and ⚠ lines; MOVED keeps ✓ and [DRY] lines, not "Moved e.jpg" and not the "↳
    // verified" sub-step.
    QTest::newRow("errors") << QStringLiteral("ERRORS")
                            << QStringList{QStringLiteral("✗ b.jpg"), QStringLiteral("⚠ skipped d.jpg")};
    QTest::newRow("moved") << QStringLiteral("MOVED")
                           << QStringList{QStringLiteral("✓ a.jpg"), QStringLiteral("[DRY] c.jpg → 2024")};
}

void TestActivityLog::filters()
{
    QFETCH(QString, tab);
    QFETCH(QStringList, shown);
    log({QStringLiteral("Scanning..."), QStringLiteral("✓ a.jpg"), QStringLiteral("  ↳ verified"),
         QStringLiteral("✗ b.jpg")});
    for (FlatButton *button : panel()->filterTabs()) {
        // Clicks the tab whose label matches, including ALL, which is expected to stay checked.
        if (button->text() == tab)
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(logFilterText(panel()->logFilter()), tab);
    for (FlatButton *button : panel()->filterTabs())
        QCOMPARE(button->isChecked(), button->text() == tab);
    // Lines arriving under the filter join the rows that pass it.
    log({QStringLiteral("[DRY] c.jpg → 2024"), QStringLiteral("⚠ skipped d.jpg"), QStringLiteral("Moved e.jpg")});
    QCOMPARE(panel()->model()->shownLines(), shown);
    // The filter only hides lines: all 7 are still held.
    QCOMPARE(panel()->model()->allLines().size(), 7);
}

// A screen reader presses a tab through its accessible action: the filter
// changes as on a click, and only the chosen tab reads checked and selected,
// also when the action presses the tab that is already chosen.
void TestActivityLog::tabsPressedByAssistiveTechnology_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("errors") << QStringList{QStringLiteral("ERRORS")} << QStringLiteral("ERRORS");
    QTest::newRow("moved then all") << QStringList{QStringLiteral("MOVED"), QStringLiteral("ALL")}
                                    << QStringLiteral("ALL");
    // Pressing the checked tab again must leave it checked rather than toggle it off.
    QTest::newRow("chosen tab pressed again") << QStringList{QStringLiteral("ERRORS"), QStringLiteral("ERRORS")}
                                              << QStringLiteral("ERRORS");
}

void TestActivityLog::tabsPressedByAssistiveTechnology()
{
    QFETCH(QStringList, presses);
    QFETCH(QString, chosen);
    log({QStringLiteral("✓ a.jpg"), QStringLiteral("✗ b.jpg")});
    for (const QString &press : presses) {
        for (FlatButton *button : panel()->filterTabs()) {
            if (button->text() != press)
                continue;
            QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(button);
            QVERIFY(tab && tab->actionInterface());
            QCOMPARE(tab->role(), QAccessible::PageTab);
            const QStringList actions = tab->actionInterface()->actionNames();
            QVERIFY(!actions.isEmpty());
            // Presses through the first action the tab offers, as a screen reader would.
            tab->actionInterface()->doAction(actions.first());
        }
    }
    // QTRY_ because the action may take effect only once the event loop runs.
    QTRY_COMPARE(logFilterText(panel()->logFilter()), chosen);
    for (FlatButton *button : panel()->filterTabs()) {
        const QAccessible::State state = QAccessible::queryAccessibleInterface(button)->state();
        QCOMPARE(bool(state.checked), button->text() == chosen);
        QCOMPARE(bool(state.selected), button->text() == chosen);
        QCOMPARE(button->isChecked(), button->text() == chosen);
    }
}

// The integrity block's indented lines stand under the tab of their mark.
void TestActivityLog::indentedLinesStandUnderTheirMark()
{
    const QStringList block{QStringLiteral("⚠ Integrity issues found:"),
                            QStringLiteral("  ✗ Suspected corrupt: empty.jpg"),
                            QStringLiteral("  ✗ Unreadable: locked.jpg"), QStringLiteral("  ↳ 2 of 20 files"),
                            QStringLiteral("  ✓ Sidecar copied: a.xmp"), QStringLiteral("  [DRY] Copy: b.jpg -> 2024")};
    log(block);
    panel()->setLogFilter(LogFilter::errors);
    // ERRORS shows the ⚠ header and both indented ✗ lines (0 to 2); MOVED shows the indented ✓ and
    // [DRY] lines (4 and 5); the "↳" line appears only under ALL.
    QCOMPARE(panel()->model()->shownLines(), block.mid(0, 3));
    panel()->setLogFilter(LogFilter::moved);
    QCOMPARE(panel()->model()->shownLines(), block.mid(4, 2));
    panel()->setLogFilter(LogFilter::all);
    QCOMPARE(panel()->model()->shownLines(), block);
}

void TestActivityLog::filterTexts()
{
    QCOMPARE(logFilterFromText(QStringLiteral("ALL")), std::optional(LogFilter::all));
    QCOMPARE(logFilterFromText(QStringLiteral("ERRORS")), std::optional(LogFilter::errors));
    QCOMPARE(logFilterFromText(QStringLiteral("MOVED")), std::optional(LogFilter::moved));
    // Names parse only in exact upper case; lower case and an empty string give no filter.
    QCOMPARE(logFilterFromText(QStringLiteral("errors")), std::nullopt);
    QCOMPARE(logFilterFromText(QString()), std::nullopt);
}

void TestActivityLog::longLinesWrapAnywhere_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("rows");

    const QString path = QStringLiteral("/home/me/Pictures/Sorted/2024/2024-05 Lisbon/Day 2/IMG_0412.JPG");
    QTest::newRow("short") << QStringLiteral("✓ a.jpg") << 1;
    // An empty line still takes one row, not zero.
    QTest::newRow("empty") << QString() << 1;
    QTest::newRow("path over two rows") << QStringLiteral("⚠ Skipped (exists): ") + path << 2;
    QTest::newRow("line break kept") << QStringLiteral("✗ Copy failed\nsecond part") << 2;
    // Sixty emoji, each a surrogate pair; -1 skips the row count, so only the split rules are
    // checked.
    QTest::newRow("emoji pairs never split") << QString::fromUcs4(U"\U0001F4F7").repeated(60) << -1;
}

void TestActivityLog::longLinesWrapAnywhere()
{
    QFETCH(QString, line);
    QFETCH(int, rows);
    // A list 400 wide leaves 400 - 2 - 28 for the text.
    const int width = 400;
    const int available = width - ActivityLogRow::markerWidth - 2 * ActivityLogRow::paddingX;
    // Given the full list width, from which it deducts the marker and padding on its own.
    const QStringList parts = ActivityLogRow::wrappedText(line, width);
    if (rows > 0)
        QCOMPARE(parts.size(), rows);
    // Soft breaks lose nothing; a line break is where a row ends.
    QCOMPARE(parts.join(QString()), QString(line).remove(QLatin1Char('\n')));
    const QFontMetrics metrics(ActivityLogRow::lineFont());
    for (const QString &part : parts) {
        QVERIFY2(metrics.horizontalAdvance(part) <= available, qPrintable(part));
        // No part starts with a low surrogate, so no emoji pair is split across rows.
        QVERIFY(part.isEmpty() || !part.front().isLowSurrogate());
    }
    // One font height for the first row, one lineSpacing for each further row, both paddings and
    // one extra pixel; two rows give height + lineSpacing + 2 × paddingY + 1.
    QCOMPARE(ActivityLogRow::rowHeight(line, width),
             metrics.height() + int(parts.size() - 1) * metrics.lineSpacing() + 2 * ActivityLogRow::paddingY + 1);
}

void TestActivityLog::batchesInsertAndTrimRowsAndFollowTheNewest()
{
    ActivityLogModel *model = panel()->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);

    QStringList lines;
    for (int i = 0; i < OrganizerEngine::maxLogLines; ++i)
        lines.append(i % 10 == 0 ? QStringLiteral("✗ line %1").arg(i) : QStringLiteral("✓ line %1").arg(i));
    for (int start = 0; start < lines.size(); start += 1000)
        log(lines.mid(start, 1000));
    QCOMPARE(model->rowCount(), OrganizerEngine::maxLogLines);
    // Filling the log is expected to raise maxLogLines / logFlushBatch insert signals and no
    // removal.
    QCOMPARE(inserted.size(), int(OrganizerEngine::maxLogLines / OrganizerEngine::logFlushBatch));
    QVERIFY(removed.isEmpty());
    QScrollBar *bar = panel()->list()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(panel()->scrollIndicator()->thumbShown());

    // A full log: a batch of 20 removes the 20 oldest rows and inserts 20.
    bar->setValue(0);
    QStringList more;
    for (int i = 0; i < 20; ++i)
        more.append(QStringLiteral("✓ more %1").arg(i));
    log(more);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.last().at(1).toInt(), 0);
    // rowsRemoved carries parent, first and last: the 20 oldest rows, 0 to 19, go in one signal.
    QCOMPARE(removed.last().at(2).toInt(), 19);
    QCOMPARE(model->rowCount(), OrganizerEngine::maxLogLines);
    QCOMPARE(model->shownLines().first(), QStringLiteral("✗ line 20"));
    QCOMPARE(model->shownLines().last(), QStringLiteral("✓ more 19"));
    QCOMPARE(bar->value(), bar->maximum());
    // Every change so far came as inserts and removes, never a model reset.
    QVERIFY(resets.isEmpty());

    // Under ERRORS, only the shown rows among the dropped ones go, and a
    // batch with nothing shown still brings the newest shown line into view.
    panel()->setLogFilter(LogFilter::errors);
    QCOMPARE(model->rowCount(), 498);
    bar->setValue(0);
    log({QStringLiteral("✓ a"), QStringLiteral("✓ b"), QStringLiteral("✓ c"), QStringLiteral("✓ d"),
         QStringLiteral("✓ e"), QStringLiteral("✓ f"), QStringLiteral("✓ g"), QStringLiteral("✓ h"),
         QStringLiteral("✓ i"), QStringLiteral("✓ j"), QStringLiteral("✓ k")});
    QCOMPARE(model->rowCount(), 496);
    QCOMPARE(model->shownLines().first(), QStringLiteral("✗ line 40"));
    QCOMPARE(bar->value(), bar->maximum());

    // Switching tabs does not scroll.
    bar->setValue(0);
    panel()->setLogFilter(LogFilter::all);
    QCOMPARE(bar->value(), 0);

    // Batches that reach the window together, as at a run's end, still end
    // with the newest line in view.
    for (int batch = 0; batch < 3; ++batch) {
        for (int i = 0; i < 300; ++i)
            m_engine->appendLog(QStringLiteral("✓ end %1 %2").arg(batch).arg(i));
        // Three flushes without waiting, so their batches may reach the window together.
        m_engine->flushLog();
    }
    QTRY_COMPARE(model->shownLines().last(), QStringLiteral("✓ end 2 299"));
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);
}

void TestActivityLog::copyTakesTheWholeUnfilteredLog()
{
    log({QStringLiteral("✓ first"), QStringLiteral("second 100%")});
    panel()->setLogFilter(LogFilter::errors);
    // Nothing passes ERRORS, so the empty label shows, yet COPY stays enabled because it copies
    // the whole log.
    QVERIFY(panel()->emptyLabel()->isVisible());
    QVERIFY(panel()->copyButton()->isEnabled());
    // Cleared first so leftover clipboard text cannot pass the check.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(panel()->copyButton(), Qt::LeftButton);
    // Lines are joined with "\n" and no trailing newline; "100%" comes through as written.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("✓ first\nsecond 100%"));

    // Selected lines go to the clipboard with the copy shortcut, in order.
    panel()->setLogFilter(LogFilter::all);
    log({QStringLiteral("third")});
    QListView *list = panel()->list();
    // Selected in reverse order; the copy still comes out in row order.
    list->selectionModel()->select(panel()->model()->index(2), QItemSelectionModel::Select);
    list->selectionModel()->select(panel()->model()->index(0), QItemSelectionModel::Select);
    QTest::keySequence(list, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("✓ first\nthird"));
}

void TestActivityLog::exportWritesTheWholeLog()
{
    log({QStringLiteral("✓ first"), QStringLiteral("⚠ second")});
    panel()->setLogFilter(LogFilter::moved);

    DesktopSeams::FileRequest asked;
    QString answer;
    // Records the request and returns `answer`; an empty answer stands for a cancelled dialog.
    DesktopSeams::setSaveFileChooser([&](QWidget *, const DesktopSeams::FileRequest &request) {
        asked = request;
        return answer;
    });
    QSignalSpy finished(panel(), &ActivityLogPanel::exportFinished);

    // Cancelled: nothing written. Without a destination the dialog opens
    // in the home folder, never the process's working folder.
    QTest::mouseClick(panel()->exportButton(), Qt::LeftButton);
    QVERIFY(asked.suggestedName.startsWith(QStringLiteral("brindell_log_")));
    QVERIFY(asked.suggestedName.endsWith(QStringLiteral(".txt")));
    QVERIFY(!asked.suggestedName.contains(QLatin1Char('/')));
    QCOMPARE(asked.startFolder, QDir::homePath());
    m_view->sources()->chooseDestination(m_dir->path());
    QTest::mouseClick(panel()->exportButton(), Qt::LeftButton);
    QCOMPARE(asked.startFolder, m_dir->path());
    // A cancelled export emits no exportFinished.
    QTest::qWait(50);
    QVERIFY(finished.isEmpty());

    answer = m_dir->filePath(QStringLiteral("log.txt"));
    QTest::mouseClick(panel()->exportButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    // The second argument of exportFinished reports success.
    QCOMPARE(finished.first().at(1).toBool(), true);
    QFile file(answer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // MOVED is active, yet the ⚠ line is written too: export takes the whole log, with no trailing
    // newline.
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("✓ first\n⚠ second"));

    // A place that cannot be written: reported false, nothing left behind,
    // nothing shown.
    answer = m_dir->filePath(QStringLiteral("missing/log.txt"));
    QTest::mouseClick(panel()->exportButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(finished.last().at(1).toBool(), false);
    QVERIFY(!QFile::exists(answer));
}

void TestActivityLog::exportFileNameIsOneValidName_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("en_US") << QStringLiteral("en_US");
    QTest::newRow("de_DE") << QStringLiteral("de_DE");
    QTest::newRow("C") << QStringLiteral("C");
}

void TestActivityLog::exportFileNameIsOneValidName()
{
    QFETCH(QString, locale);
    const QLocale l(locale);
    // A fixed moment whose minute (05) and second (30) can be told apart in the name.
    const QDateTime when(QDate(2026, 3, 7), QTime(16, 5, 30));
    const QString name = ActivityLogPanel::exportFileName(when, l);
    QVERIFY2(name.startsWith(QStringLiteral("brindell_log_")), qPrintable(name));
    QVERIFY2(name.endsWith(QStringLiteral(".txt")), qPrintable(name));
    QVERIFY2(!name.contains(QLatin1Char('/')), qPrintable(name));
    QVERIFY2(name.contains(QStringLiteral("2026")), qPrintable(name));
    QVERIFY2(name.contains(l.monthName(3, QLocale::ShortFormat)), qPrintable(name));
    // The name carries minutes but no seconds, and no '/' from any locale's date format, so it is
    // one valid file name.
    QVERIFY2(name.contains(QStringLiteral("05")) && !name.contains(QStringLiteral("30")), qPrintable(name));
}

void TestActivityLog::emptyLogAndNewRun()
{
    QVERIFY(panel()->emptyLabel()->isVisible());
    QCOMPARE(panel()->emptyLabel()->text(), QStringLiteral("Run Dry Run or Sort to see activity here"));
    QVERIFY(!panel()->copyButton()->isEnabled());
    QVERIFY(!panel()->exportButton()->isEnabled());

    log({QStringLiteral("✓ a")});
    QVERIFY(panel()->list()->isVisible());
    QVERIFY(panel()->copyButton()->isEnabled());
    QVERIFY(panel()->exportButton()->isEnabled());

    // A new run empties the log.
    EngineTestAccess::resetRunState(*m_engine);
    QCOMPARE(panel()->model()->rowCount(), 0);
    QVERIFY(panel()->emptyLabel()->isVisible());
    QVERIFY(!panel()->copyButton()->isEnabled());
}

void TestActivityLog::screenshot()
{
    auto *frame = new QWidget;
    frame->setAutoFillBackground(true);
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, Theme::panel());
    frame->setPalette(p);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 14, 14, 14);
    // A second panel built on the window's context, so lines published by the engine show in it
    // too; it is deleted along with `frame`.
    auto *standalone = new ActivityLogPanel(m_view->context(), frame);
    layout->addWidget(standalone);
    frame->resize(720, 260);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    frame->setFocusPolicy(Qt::StrongFocus);
    frame->setFocus();
    // The newest lines, as while a run writes.
    log({QStringLiteral("Scanning 2 sources..."), QStringLiteral("✓ Integrity check passed — 6 files OK"),
         QStringLiteral("✓ IMG_0412.JPG → 2024/2024-05 Lisbon/2024-05-14_101112_IMG_0412.JPG"),
         QStringLiteral("  ↳ verified SHA-256"), QStringLiteral("Copied IMG_0413.JPG"),
         QStringLiteral("⚠ Skipped (exists): /home/me/Pictures/Sorted/2024/2024-05 Lisbon/2024-05-14_101530_IMG_0414.JPG"),
         QStringLiteral("✗ Copy failed [/media/card/DCIM/100CANON/IMG_0415.JPG]: No space left on device (domain=Brindell code=4)"),
         QStringLiteral("♻ Dup moved to _Duplicates: IMG_0416.JPG"),
         QStringLiteral("≈ near dup: IMG_0417.JPG ~ IMG_0418.JPG (distance 3)"),
         QStringLiteral("[DRY] IMG_0419.JPG → 2024/2024-05 Lisbon/IMG_0419.JPG"),
         QStringLiteral("⚙ ExifTool batch 1/1: 6 files")});
    QVERIFY(!Screenshot::save(frame, screenshotDir, QStringLiteral("ActivityLog")).isEmpty());
    delete frame;
}

QTEST_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
