#pragma once
// The date correction sheet: shifts the EXIF dates of every image file under
// its folders (the window gives the destination, where the sorted copies
// are; or one other folder typed in or browsed for) by whole days and hours,
// rewriting the files with ExifTool and keeping their file times; a photo
// whose folder or file changed during the shift is skipped and named. The count of
// image files walks the target off the GUI thread when the sheet opens and
// again when the target changes; it says what it passed over (hidden images
// and folders, links, special files, names that are not UTF-8, photos with
// more than one name). The same walk first looks whether each target folder is there: while
// one is not, the footer names it and APPLY SHIFT is off, and it is looked
// for again every second until it is there. APPLY SHIFT starts the shift through DateShiftService; every open
// sheet shows the running shift's progress and final message, scrolled into
// sight, with the files it could not shift or passed over named. A shift
// whose sheet was closed goes on to its end.
//
// A shift's progress and result belong to its folders: a sheet opened while
// a shift runs, and FINISH SHIFT, take that shift's folders as the target
// (and count them); while the target shown is another, the sheet shows no
// result of that shift, only that a shift of its folders runs.
//
// When the sheet opens it looks for the record of an unfinished shift (one
// cut short by a kill or a quit): while there is one, the sheet names it,
// APPLY SHIFT is off, and the user finishes it (FINISH SHIFT, which shifts
// only the files it has not shifted) or forgets it. Nothing is stored in the
// settings.
//
// A shift that shifted photos is not applied again by mistake: while the
// target and the amount are those of the last such shift, APPLY SHIFT is
// off and the sheet says the shift was applied already.

#include "DateShiftService.h"
#include "ExifDateShift.h"
#include "Sheet.h"

#include <array>
#include <atomic>
#include <memory>

class ElidedLabel;
class FlatButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QWidget;

class DateCorrectionView : public Sheet
{
    Q_OBJECT
public:
    static constexpr QSize minimumSheetSize{520, 440};
    static constexpr std::array<int, 13> quickSetHours{-12, -8, -6, -5, -3, -1, 1, 3, 5, 6, 8, 9, 12};
    // How long the count waits after the last key of a typed path.
    static constexpr int recountDelayMs = 300;
    // How often a target that is not there is looked for again (a card
    // being inserted, a drive being mounted).
    static constexpr int missingRecheckMs = 1000;

    // `folders`: the default target (the window gives its destination);
    // empty when none is set, and the user then types or browses a folder.
    DateCorrectionView(const QStringList &folders, QWidget *parent);
    ~DateCorrectionView() override;

    // Tall enough for the whole body, the shift with its Quick Set included
    // (the sheet opens at most as large as its screen; the body scrolls).
    QSize sizeHint() const override;

    // The folders a shift would work on: the typed path ("~" expanded, made
    // absolute) while the field holds text, else the sheet's folders.
    QStringList sourcesToProcess() const;
    int dayOffset() const { return m_days; }
    int hourOffset() const { return m_hours; }
    int totalHours() const { return m_days * 24 + m_hours; }
    int fileCount() const { return m_fileCount; }
    bool isShiftRunning() const { return m_running; }
    // The status line as the sheet shows it; empty while none is shown (no
    // shift yet, or the result of a shift of other folders than the target).
    QString statusText() const;
    // The files the last shift left unchanged or passed over, one line each,
    // as shown (empty while its result is not shown).
    QString problemsText() const;
    // The footer's count and the line under it about what the count passed
    // over. While a target folder is not there the count says so ("No such
    // folder: …") and APPLY SHIFT is off.
    QString countText() const;
    // The target folder found missing by the last look, empty otherwise.
    QString missingTarget() const { return m_missingTarget; }
    QString passedOverText() const;
    bool canApply() const;
    // Whether the target and amount are those of the last shift that
    // shifted photos; its note, empty otherwise.
    bool alreadyApplied() const;
    QString alreadyAppliedText() const;
    // Whether the record of an unfinished shift was found, and its text.
    bool hasUnfinishedShift() const { return m_recordState == RecordState::unfinished; }
    QString unfinishedShiftText() const;

    void stepDays(int delta);
    void stepHours(int delta);
    void applyQuickSet(int hours);
    void browseTargetFolder();
    void applyShift();
    // Finishes the unfinished shift: the same targets and amount, skipping
    // the files it shifted.
    void finishUnfinishedShift();
    // Forgets the unfinished shift; the files it shifted stay shifted.
    void forgetUnfinishedShift();
    // While the engine runs a sort, the shift must not rewrite the files it
    // copies and hashes: APPLY SHIFT and FINISH SHIFT are disabled.
    void setEngineBusy(bool busy);

    // The runner the next shift uses (tests give a stand-in).
    void setRunner(ExifDateShift::Runner runner) { m_runner = std::move(runner); }
    // The ExifTool check at APPLY SHIFT (tests replace it).
    void setExifToolAvailable(std::function<bool()> available) { m_exifToolAvailable = std::move(available); }

signals:
    void dismissRequested();
    // The shift has ended (also when it was refused); for tests.
    void shiftFinished();
    // The look for an unfinished shift has ended; for tests.
    void recordChecked();
    // A count of the target has ended; for tests.
    void countFinished();

private:
    enum class RecordState { unknown, none, unfinished, elsewhere };

    QWidget *buildHeader();
    QScrollArea *buildBody();
    QWidget *buildWarning(QWidget *body);
    QWidget *buildUnfinishedBox(QWidget *body);
    QVBoxLayout *buildTarget(QWidget *body);
    QWidget *buildSourceLines(QWidget *body);
    void fillSourceLines();
    // Makes `targets` the target shown: the sheet's folders, or the typed
    // path when it is one other folder.
    void showTargets(const QStringList &targets);
    // Whether the status belongs to the target shown.
    bool statusBelongsHere() const;
    QVBoxLayout *buildShift(QWidget *body);
    // `minus` receives the stepper's "-" button.
    QVBoxLayout *buildStepper(const QString &label, QLabel **value, QWidget *body, const std::function<void(int)> &step,
                              FlatButton **minus = nullptr);
    QVBoxLayout *buildTotal(QWidget *body);
    QWidget *buildQuickSet(QWidget *body);
    QWidget *buildStatus(QWidget *body);
    QWidget *buildFooter();
    void connectService();

    void refresh();
    void refreshShift();
    void refreshStatus();
    void refreshUnfinished();
    void refreshFooter();
    void startCount();
    void scheduleCount();
    void setMissingTarget(const QString &missing);
    bool startShift(const ExifDateShift::Request &request);
    // `targets`: the folders the status belongs to; none for a status that
    // holds whatever the target.
    void setStatus(const QString &text, bool running, bool failed, const QStringList &targets = {});
    void revealStatus();
    void onStarted();
    void onProgress(const ExifDateShift::Progress &progress);
    void onFinished(const ExifDateShift::Report &report);
    void onRecordInspected(const ExifDateShift::RecordCheck &check);
    void onForgotten(bool ok, const QString &error);

    QStringList m_sources;
    int m_days = 0;
    int m_hours = 0;
    int m_fileCount = 0;
    ExifDateShift::PassedOver m_passedOver; // by the count
    // The first target that the last look found not to be a folder; empty
    // while every target is one or before the look has answered.
    QString m_missingTarget;
    bool m_running = false;
    bool m_failed = false;
    bool m_engineBusy = false;
    double m_progress = 0;
    QString m_statusText;
    QStringList m_statusTargets; // the folders of the shift the status tells of
    QStringList m_problems;
    RecordState m_recordState = RecordState::unknown;
    ExifDateShift::Record m_record;
    ExifDateShift::Runner m_runner;
    std::function<bool()> m_exifToolAvailable;
    // Bumped for each count; a walk whose number is no longer current stops.
    std::shared_ptr<std::atomic<int>> m_countGeneration;
    DateShiftService *m_service;

    QScrollArea *m_scroll = nullptr;
    QLineEdit *m_path = nullptr;
    QWidget *m_sourceLines = nullptr;
    QWidget *m_unfinished = nullptr;
    QLabel *m_unfinishedText = nullptr;
    FlatButton *m_finish = nullptr;
    FlatButton *m_forget = nullptr;
    QLabel *m_dayValue = nullptr;
    QLabel *m_hourValue = nullptr;
    QLabel *m_total = nullptr;
    QList<FlatButton *> m_quickButtons;
    QWidget *m_status = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_bar = nullptr;
    QPlainTextEdit *m_problemList = nullptr;
    QLabel *m_appliedNote = nullptr;
    QLabel *m_noTarget = nullptr;
    ElidedLabel *m_countText = nullptr;
    QLabel *m_passedOverText = nullptr;
    FlatButton *m_apply = nullptr;
    FlatButton *m_close = nullptr;
    FlatButton *m_cancel = nullptr;
    FlatButton *m_browse = nullptr;
    QTimer *m_recount = nullptr;
    QTimer *m_recheck = nullptr;
};
