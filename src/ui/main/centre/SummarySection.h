#pragma once
// The summary at the top of the centre column: five tiles (total files, total
// size, time, skipped, duplicates) and below them at most one banner, the
// first that applies of: destination is a source, not enough space, a
// destination that cannot be written, a dry run's plan that could not be
// written (with its cause, and whatever else the run left undone), read-only
// source in move mode, unreadable files, zero-byte files, files that failed
// (or, when verification is all that failed, the copy verification
// failures), the low-space warning, what the run passed over or left
// undone (files not sorted, a dry run's plan that could not be written,
// with its cause), and the passed integrity check, which never shows for a
// run in which a file failed or was passed over.
// Once the settings have changed since the last dry run or estimate (see
// PlanFreshness), the tiles that belong to it are drawn dim and the banner
// says so (PlanFreshness::noticeText(): "Settings changed — run Dry Run
// again" while a dry run can be started) in place of everything but the
// same-folder warning, until the next run or estimate.
// Everything is recomputed from the window's and the engine's values.

#include "Records.h"
#include "WindowContext.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;
class StatCard;
struct IntegrityReport;

class SummarySection : public QWidget
{
    Q_OBJECT
public:
    // The engine reads this many files when it checks a run's integrity.
    static constexpr qint64 integritySampleSize = 20;

    struct Banner {
        QString symbol;
        QColor color;
        QString message;
    };

    // The text after the first "ETA " of the status while running.
    static std::optional<QString> etaText(bool isRunning, const QString &statusText);
    // The destination equals a source once both are cleaned of "." and ".."
    // and trailing slashes (exact characters; links not followed).
    static bool destinationIsSource(const QStringList &sourcePaths, const QString &destPath);
    struct Inputs {
        bool isRunning = false;
        std::optional<RunEstimate> estimate;
        qint64 planRows = 0;
        qint64 skippedRows = 0;
        QString statusText;
        qint64 duplicates = 0;
    };
    // The five tile values, in order.
    static QStringList tileValues(const Inputs &inputs, QString *timeLabel = nullptr);
    // The banner to show, if any. `failedCount`: the run's files that failed
    // for any reason, verification included (OrganizerEngine::failedCount()).
    // `lastRunCancelled`: the integrity line is left out after a cancelled
    // run. `notSortedCount`: files the run passed over as not sorted;
    // `runNote`: what the run left undone (OrganizerEngine::runNote()).
    static std::optional<Banner> banner(bool destinationIsSource, const IntegrityReport &report,
                                        qint64 verifyFailures, qint64 failedCount,
                                        const std::optional<QString> &lowSpace, bool lastRunCancelled,
                                        qint64 notSortedCount = 0, const QString &runNote = {});

    explicit SummarySection(const WindowContext &context, QWidget *parent = nullptr);

    QList<StatCard *> tiles() const { return m_tiles; }
    QWidget *bannerBox() const { return m_banner; }
    // The banner of settings changed since the last run or estimate, saying
    // `text` (PlanFreshness::noticeText()); the plan's text when empty.
    static Banner staleBanner(const QString &text = {});
    QLabel *bannerText() const { return m_bannerText; }
    QLabel *bannerIcon() const { return m_bannerIcon; }

public slots:
    void refresh();

private:
    Inputs currentInputs() const;

    WindowContext m_context;
    QList<StatCard *> m_tiles;
    QWidget *m_banner;
    QLabel *m_bannerIcon;
    QLabel *m_bannerText;
};
