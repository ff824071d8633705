#pragma once
// The first-run wizard: five pages (welcome, sources, destination, copy or
// move, ready) under a progress bar, above a footer with "Skip Setup",
// "← Back", the page counter ("2 of 5", the wizard's one step counter) and
// "Next →" / "Skip →" / "START SORTING".
//
// The window builds a new wizard each time it shows it and wires its
// signals; the wizard stores nothing itself. Its list of sources is the
// window's list, and it edits that list through its signals (the window
// decides, and hands the list back through setSources()). Each signal is
// emitted at once, so what the user chose stays chosen however the wizard is
// left:
//  - sourcePicked(path): once per folder newly added to the wizard's list,
//    in the order of adding; the window adds it to its source list (unless a
//    source with that path is there) and saves the list.
//  - sourceRemoved(path): a folder's "✕"; the window takes the folder out of
//    its sources, so that no later run sorts it.
//  - sourcesCleared(): CLEAR ALL; the window empties its source list.
//  - modeChosen(move): the COPY or MOVE card was chosen on the copy-or-move
//    page; the window stores it as its mode setting.
//  - destinationChosen(path): the window sets its destination path
//    ("last_destPath") and URL and stores the path as "bookmark_dest".
//    The destination page's chooser also takes the typed name of a new
//    folder in a folder that stands (the first run makes it, as a dry run
//    makes a new library's folder); a folder that is a source or holds one
//    is refused with the reason on the page, the destination left as it
//    was. What a run will find at the chosen folder (not there yet, gone,
//    nowhere a run makes it) is looked at off the GUI thread and said
//    under it.
//  - destinationCleared(): the window empties its destination path and URL
//    and removes "bookmark_dest".
//  - completed(): "Skip Setup", "START SORTING" or Esc; the window marks the
//    wizard completed, closes it and starts the guided tour.
// Main thread only.

#include "RecordedSorts.h"
#include "Sheet.h"

#include <QStringList>

class FlatButton;
class QLabel;
class QScrollArea;
class WizardProgressBar;

class FirstRunWizard : public Sheet
{
    Q_OBJECT
public:
    static constexpr int totalSteps = 5;

    // `sources`: the window's source folders, in order; `destPath`: its
    // current destination ("" when none). The mode starts at Copy; whether
    // ExifTool was found is asked of the process's locator.
    FirstRunWizard(const QStringList &sources, const QString &destPath, QWidget *parent = nullptr);
    // The same with one source folder ("": none).
    FirstRunWizard(const QString &initialSourcePath, const QString &destPath, QWidget *parent = nullptr);

    // The window's list as it is now (after the window acted on a signal,
    // or when it changed elsewhere); emits nothing.
    void setSources(const QStringList &sources);

    // The mode the copy-or-move page marks as chosen (true: MOVE), without
    // emitting modeChosen().
    void setMoveOriginals(bool move);
    bool moveOriginals() const { return m_move; }
    // Whether the ready page can leave out its ExifTool card.
    void setExifToolFound(bool found);

    int step() const { return m_step; }
    QStringList wizardSources() const { return m_sources; }
    QString wizardSourcePath() const { return m_sourcePath; }
    QString destPath() const { return m_destPath; }
    // The width the progress fill is drawn at now.
    qreal progressFillWidth() const;

    // The actions of the pages' and footer's controls.
    void pickSources();
    // Raises and activates the wizard (after a folder chooser closed).
    void comeBackToFront();
    void removeSource(const QString &path);
    void clearSources();
    void chooseMode(bool move);
    void pickDestination();
    void clearDestination();
    // Why `dest` cannot be the destination of a library sorted from
    // `sources`: it is one of them, or holds one (the library would grow
    // among the originals). Compared as cleaned paths, links not followed.
    // Empty when it can; a folder inside a source can (a run does not scan
    // its destination).
    static QString destinationRefusal(const QString &dest, const QStringList &sources);
    // What the page says under the destination for what a run finds there
    // (see destinationPresence()): empty for a folder that stands.
    static QString destinationNote(DestinationPresence presence);
    // The red line of the last refused pick; the note on the chosen folder.
    QString destinationProblem() const { return m_destProblem; }
    QString destinationNoteShown() const { return m_destNote; }
    // Opens the ExifTool web site; when nothing opens it, a message says so
    // next to `button` (the wizard when none).
    void openExifToolSite(QWidget *button = nullptr);
    void goBack();
    void advance();

signals:
    void sourcePicked(const QString &path);
    void sourceRemoved(const QString &path);
    void sourcesCleared();
    void modeChosen(bool move);
    void destinationChosen(const QString &path);
    void destinationCleared();
    void completed();

public slots:
    void reject() override;

private:
    QWidget *buildFooter();
    void showStep(int step);
    void rebuildPage();
    void refreshFooter();
    void placeFocus(const QString &buttonText);
    // Looks, off the GUI thread, at what a run finds at `path`, and notes it
    // while `path` is still the destination.
    void lookAtDestination(const QString &path);

    int m_step = 0;
    QString m_sourcePath;
    QStringList m_sources;
    QString m_destPath;
    QString m_destProblem;
    QString m_destNote;
    bool m_move = false;
    bool m_exifToolFound = true;

    WizardProgressBar *m_progress;
    QScrollArea *m_scroll;
    FlatButton *m_back = nullptr;
    QLabel *m_counter = nullptr;
    FlatButton *m_advance = nullptr;
    FlatButton *m_finish = nullptr;
};
