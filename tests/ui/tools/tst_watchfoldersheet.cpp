// The watch-folder sheet over a real monitor and engine on temporary folders:
// what it shows in each state, the start and stop buttons, the newest 20 log
// lines, and a start that fails.

#include "Animations.h"
#include "FlatButton.h"
#include "OrganizerEngine.h"
#include "Screenshot.h"
#include "Theme.h"
#include "WatchFolderMonitor.h"
#include "WatchFolderSheet.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Matches the exact text only, with no visibility filter, so a hidden START WATCHING is still
// found. Tests check visibility separately with isVisibleTo.
FlatButton *button(QWidget *root, const QString &text)
{
    for (FlatButton *b : root->findChildren<FlatButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// isVisibleTo(root) judges visibility relative to the sheet, so it works on sheets that are never
// shown on screen.
bool showsText(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text() == text && label->isVisibleTo(root))
            return true;
    }
    return false;
}

// Treats a label as a log line when its text starts with '['. Lines are returned in findChildren
// order, which the newest-first test treats as display order.
QStringList shownLogLines(QWidget *root)
{
    QStringList lines;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text().startsWith(QLatin1Char('[')) && label->isVisibleTo(root))
            lines << label->text();
    }
    return lines;
}

} // namespace

class TestWatchFolderSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Animations::setEnabled(false);
        Theme::ensureFonts();
        Theme::applyApplicationLook(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    // START WATCHING is enabled only when both paths are set. "Not set" shows exactly when at
    // least one path is missing.
    void statesFollowTheMonitor_data()
    {
        QTest::addColumn<bool>("sourceSet");
        QTest::addColumn<bool>("destSet");
        QTest::addColumn<bool>("startEnabled");
        QTest::newRow("no source") << false << true << false;
        QTest::newRow("no destination") << true << false << false;
        QTest::newRow("both set") << true << true << true;
    }

    void statesFollowTheMonitor()
    {
        QFETCH(bool, sourceSet);
        QFETCH(bool, destSet);
        QFETCH(bool, startEnabled);
        QTemporaryDir source;
        QTemporaryDir dest;
        OrganizerEngine engine;
        WatchFolderMonitor monitor(&engine);
        // Counts calls to the options callback. It must be read once when a start goes through,
        // and never when the start is refused.
        int optionsRead = 0;
        QWidget window;
        WatchFolderSheet sheet(&monitor, sourceSet ? source.path() : QString(), destSet ? dest.path() : QString(),
                               [&optionsRead] {
                                   ++optionsRead;
                                   Options o;
                                   o.dryRun = true;
                                   return o;
                               },
                               &window);
        const QString idleHint = QStringLiteral("Set source and destination first, then start watching.");
        QVERIFY(showsText(&sheet, idleHint));
        QVERIFY(!showsText(&sheet, QStringLiteral("● ACTIVE")));
        QCOMPARE(button(&sheet, QStringLiteral("START WATCHING"))->isEnabled(), startEnabled);
        QVERIFY(showsText(&sheet, QStringLiteral("Not set")) == !(sourceSet && destSet));

        // startWatching() is called directly even when the button is disabled. With a path
        // missing, it must leave the monitor idle.
        sheet.startWatching();
        QCOMPARE(monitor.isWatching(), startEnabled);
        QCOMPARE(optionsRead, startEnabled ? 1 : 0);
        if (!startEnabled)
            return;
        // A watch always sorts for real, whatever the dry-run setting says.
        QVERIFY(monitor.pendingOptions().has_value());
        QVERIFY(!monitor.pendingOptions()->dryRun);
        QVERIFY(showsText(&sheet, QStringLiteral("● ACTIVE")));
        QVERIFY(showsText(&sheet, QStringLiteral("Watching for new files…")));
        // In the fresh active state the sheet shows a zero count and "Waiting…" as the last
        // activity.
        QVERIFY(showsText(&sheet, QStringLiteral("0")));
        QVERIFY(showsText(&sheet, QStringLiteral("Waiting…")));
        QVERIFY(button(&sheet, QStringLiteral("STOP WATCHING"))->isVisibleTo(&sheet));
        QVERIFY(!button(&sheet, QStringLiteral("START WATCHING"))->isVisibleTo(&sheet));

        button(&sheet, QStringLiteral("STOP WATCHING"))->click();
        QVERIFY(!monitor.isWatching());
        QVERIFY(showsText(&sheet, idleHint));
        QVERIFY(!showsText(&sheet, QStringLiteral("● ACTIVE")));
    }

    // At the size the sheet opens at, the button that stops the watch is in
    // sight above the footer once the watch has started (the statistics that
    // come with it pushed it below), and it has the keyboard that START
    // WATCHING had.
    void stopWatchingStaysInSight_data()
    {
        // One row starts the watch from the sheet with the keyboard. The other opens the sheet on
        // a monitor that is already watching.
        QTest::addColumn<bool>("watchingWhenOpened");
        QTest::newRow("started in the sheet") << false;
        QTest::newRow("opened on a watch going on") << true;
    }

    void stopWatchingStaysInSight()
    {
        QFETCH(bool, watchingWhenOpened);
        QTemporaryDir source;
        QTemporaryDir dest;
        OrganizerEngine engine;
        WatchFolderMonitor monitor(&engine);
        if (watchingWhenOpened)
            monitor.start(source.path(), dest.path(), Options{});
        // The watch ends with the test, whatever fails on the way.
        const std::unique_ptr<WatchFolderMonitor, void (*)(WatchFolderMonitor *)> stopper(
            &monitor, [](WatchFolderMonitor *m) { m->stop(); });
        QWidget window;
        // The on-screen checks below are made against this window size.
        window.resize(1280, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WatchFolderSheet sheet(&monitor, source.path(), dest.path(), [] { return Options{}; }, &window);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QApplication::setActiveWindow(&sheet);
        if (!watchingWhenOpened) {
            // On opening, START WATCHING holds focus, and Space activates it as a keyboard user
            // would.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(button(&sheet, "START WATCHING")));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        }
        QTRY_VERIFY(monitor.isWatching());
        FlatButton *stop = button(&sheet, QStringLiteral("STOP WATCHING"));
        // After the start, focus must move to STOP WATCHING in both rows.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(stop));
        // All of it is drawn: no scroll area clips it, and it stands within
        // the sheet.
        const QRect place(stop->mapTo(&sheet, QPoint(0, 0)), stop->size());
        QVERIFY2(stop->visibleRegion() == QRegion(stop->rect()) && sheet.rect().contains(place),
                 qPrintable(QStringLiteral("STOP WATCHING at %1,%2 %3x%4, in sight %5 px high")
                                .arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())
                                .arg(stop->visibleRegion().boundingRect().height())));
        // The screenshot is taken only in the row started from the sheet.
        if (!watchingWhenOpened)
            QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                      QStringLiteral("WatchFolderSheet_started")).isEmpty());
    }

    // The source is a child named "gone" inside the existing destination folder, so it does not
    // exist. The start fails, the monitor stays idle, the first shown log line carries "✗", and
    // the start button remains.
    void startOnAMissingFolderStaysIdleAndSaysWhy()
    {
        QTemporaryDir dest;
        OrganizerEngine engine;
        WatchFolderMonitor monitor(&engine);
        QWidget window;
        WatchFolderSheet sheet(&monitor, dest.filePath(QStringLiteral("gone")), dest.path(), [] { return Options{}; },
                               &window);
        button(&sheet, QStringLiteral("START WATCHING"))->click();
        QVERIFY(!monitor.isWatching());
        QTRY_VERIFY(!shownLogLines(&sheet).isEmpty());
        QVERIFY(shownLogLines(&sheet).first().contains(QStringLiteral("✗")));
        QVERIFY(button(&sheet, QStringLiteral("START WATCHING"))->isVisibleTo(&sheet));
    }

    void showsTheNewestTwentyLinesNewestFirst()
    {
        OrganizerEngine engine;
        WatchFolderMonitor monitor(&engine);
        for (int i = 1; i <= 25; ++i)
            monitor.addLog(QStringLiteral("line %1").arg(i));
        // QTRY_COMPARE polls because the lines may reach log() only after events are processed.
        QTRY_COMPARE(monitor.log().size(), 25);
        QWidget window;
        WatchFolderSheet sheet(&monitor, QString(), QString(), [] { return Options{}; }, &window);
        const QStringList lines = shownLogLines(&sheet);
        QCOMPARE(lines.size(), 20);
        QVERIFY(lines.first().endsWith(QStringLiteral("line 25")));
        QVERIFY(lines.last().endsWith(QStringLiteral("line 6")));
    }

    // What a watch does with the files already there, and that it always
    // sorts for real, is said on the sheet.
    void saysWhatAWatchDoes()
    {
        OrganizerEngine engine;
        WatchFolderMonitor monitor(&engine);
        QWidget window;
        WatchFolderSheet sheet(&monitor, QString(), QString(), [] { return Options{}; }, &window);
        // All label texts are joined so each sentence can be found whichever label holds it.
        QString text;
        for (QLabel *label : sheet.findChildren<QLabel *>())
            text += label->text() + QLatin1Char('\n');
        QVERIFY2(text.contains(QStringLiteral("Files already in the folder are sorted when the watch starts")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Watch runs always copy or move for real, whatever Dry run shows")));
        QVERIFY(text.contains(QStringLiteral("FILES PROCESSED counts the files sorted")));
    }

    // An invalid QDateTime gives "Waiting…". A valid one shows only its time, formatted as
    // logTimeText formats it, and the date is dropped.
    void lastActivityText()
    {
        QCOMPARE(WatchFolderSheet::lastActivityText(QDateTime()), QStringLiteral("Waiting…"));
        const QDateTime when(QDate(2024, 5, 1), QTime(14, 3, 9));
        QCOMPARE(WatchFolderSheet::lastActivityText(when), WatchFolderMonitor::logTimeText(QTime(14, 3, 9)));
    }

    void screenshots()
    {
        QTemporaryDir source;
        QTemporaryDir dest;
        OrganizerEngine engine;
        WatchFolderMonitor monitor(&engine);
        QWidget window;
        {
            WatchFolderSheet idle(&monitor, source.path(), QString(), [] { return Options{}; }, &window);
            idle.resize(WatchFolderSheet::minimumSheetSize);
            QVERIFY(!Screenshot::save(&idle, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                      QStringLiteral("WatchFolderSheet_idle")).isEmpty());
        }
        WatchFolderSheet active(&monitor, source.path(), dest.path(), [] { return Options{}; }, &window);
        active.startWatching();
        // Waits for the first log line so the active picture shows one.
        QTRY_VERIFY(!monitor.log().isEmpty());
        // Keeps the minimum width but uses a height of 560 for the active picture.
        active.resize(WatchFolderSheet::minimumSheetSize.width(), 560);
        QVERIFY(!Screenshot::save(&active, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  QStringLiteral("WatchFolderSheet_active")).isEmpty());
        // Stops the watch before the temporary folders are removed.
        monitor.stop();
    }
};

QTEST_MAIN(TestWatchFolderSheet)
#include "tst_watchfoldersheet.moc"
