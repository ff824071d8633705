#pragma once
// The date correction sheet: shifts the EXIF dates of every image file under
// the source folders (or one other folder typed in or browsed for) by whole
// days and hours, rewriting the files in place with ExifTool. The count of
// image files walks the target off the GUI thread once, when the sheet opens.
// APPLY SHIFT runs the shift on a worker; its progress and final message come
// back to the sheet while it is open, and a shift whose sheet was closed goes
// on to its end. Nothing is stored.

#include "ExifDateShift.h"
#include "Sheet.h"

#include <array>

class ElidedLabel;
class FlatButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QWidget;

class DateCorrectionView : public Sheet
{
    Q_OBJECT
public:
    static constexpr QSize minimumSheetSize{520, 440};
    static constexpr std::array<int, 13> quickSetHours{-12, -8, -6, -5, -3, -1, 1, 3, 5, 6, 8, 9, 12};

    DateCorrectionView(const QStringList &sources, QWidget *parent);

    // The folders a shift would work on: the typed path (made absolute) while
    // the field holds text, else the sources.
    QStringList sourcesToProcess() const;
    int dayOffset() const { return m_days; }
    int hourOffset() const { return m_hours; }
    int totalHours() const { return m_days * 24 + m_hours; }
    int fileCount() const { return m_fileCount; }
    bool isShiftRunning() const { return m_running; }
    QString statusText() const { return m_statusText; }
    bool canApply() const;

    void stepDays(int delta);
    void stepHours(int delta);
    void applyQuickSet(int hours);
    void browseTargetFolder();
    void applyShift();
    // While the engine runs a sort, the shift must not rewrite the files it
    // copies and hashes: APPLY SHIFT is disabled.
    void setEngineBusy(bool busy);

    // The runner the next shift uses (tests give a stand-in).
    void setRunner(ExifDateShift::Runner runner) { m_runner = std::move(runner); }
    // The ExifTool check at APPLY SHIFT (tests replace it).
    void setExifToolAvailable(std::function<bool()> available) { m_exifToolAvailable = std::move(available); }

signals:
    void dismissRequested();
    // The shift has ended (also when it was refused); for tests.
    void shiftFinished();

private:
    void refresh();
    void startCount();
    void setStatus(const QString &text, bool running, bool failed);
    void onProgress(const ExifDateShift::Progress &progress);
    void onFinished(const ExifDateShift::Counts &counts, int totalHours, bool ran);

    QStringList m_sources;
    int m_days = 0;
    int m_hours = 0;
    int m_fileCount = 0;
    bool m_running = false;
    bool m_failed = false;
    bool m_engineBusy = false;
    double m_progress = 0;
    QString m_statusText;
    ExifDateShift::Runner m_runner;
    std::function<bool()> m_exifToolAvailable;

    QLineEdit *m_path;
    QWidget *m_sourceLines;
    QLabel *m_dayValue;
    QLabel *m_hourValue;
    QLabel *m_total;
    QList<FlatButton *> m_quickButtons;
    QWidget *m_status;
    QLabel *m_statusIcon;
    QLabel *m_statusLabel;
    QProgressBar *m_bar;
    QLabel *m_countText;
    FlatButton *m_apply;
};
