#pragma once
// Starts and stops the watch on the window's first source and shows what the
// watch has done: whether it is active, the two folders, how many new files it
// has reported, the time of its last batch and the newest 20 lines of its log.
// The watch belongs to the window's WatchFolderMonitor: closing the sheet
// never stops it, and the sheet shows the monitor's state whenever it opens.
// START WATCHING hands the monitor the first source, the destination and the
// current options with dry run off: a watch always sorts for real.

#include "Options.h"
#include "Sheet.h"

#include <functional>

class FlatButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class WatchFolderMonitor;

class WatchFolderSheet : public Sheet
{
    Q_OBJECT
public:
    static constexpr QSize minimumSheetSize{540, 460};
    static constexpr int shownLogLines = 20;

    // `sourcePath` and `destPath` may be empty ("Not set"); `buildOptions` is
    // called once per start.
    WatchFolderSheet(WatchFolderMonitor *monitor, const QString &sourcePath, const QString &destPath,
                     std::function<Options()> buildOptions, QWidget *parent);

    void startWatching();
    void stopWatching();

    // LAST ACTIVITY: the locale's time with seconds and no date or zone, or
    // "Waiting…" before the first batch.
    static QString lastActivityText(const QDateTime &when);

signals:
    void dismissRequested();

private:
    // Builders of the sheet's sections, called once, top to bottom, by the
    // constructor; the order they create controls in is the Tab order.
    QWidget *buildHeader();
    QScrollArea *buildBody();
    QWidget *buildExplanation(QWidget *body);
    QVBoxLayout *buildPaths(QWidget *body);
    QWidget *buildStats(QWidget *body);
    QWidget *buildActivity(QWidget *body);
    // START WATCHING / STOP WATCHING, below the scrolling body.
    QWidget *buildButtons();
    QWidget *buildFooter();

    void refresh();
    void refreshLog();

    WatchFolderMonitor *m_monitor;
    QString m_sourcePath;
    QString m_destPath;
    std::function<Options()> m_buildOptions;
    QLabel *m_eye;
    QLabel *m_badge;
    QWidget *m_stats;
    QLabel *m_filesValue;
    QLabel *m_activityValue;
    FlatButton *m_start;
    FlatButton *m_stop;
    QWidget *m_activity;
    QVBoxLayout *m_logLayout;
    QLabel *m_hint;
};
