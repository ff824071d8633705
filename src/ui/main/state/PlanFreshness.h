#pragma once
// Whether what the window shows of the last dry run and of the last estimate
// still belongs to the settings as they are now. A dry run's plan rows, the
// summary tiles taken from them and the banner of its integrity check are
// stale once the sources, the destination, the folder-rename rules or any
// option that shapes a plan differ from those of the run that made them;
// the estimate's tiles once the sources or the kinds of file differ from
// those it was counted for. A real run's rows are a record of what was done,
// never stale. Nothing is stale while a run goes on, before there is
// anything to be stale, or (for the plan) once the run shown was undone.
// What is stale says so until the next run or estimate with the settings as
// they are; it asks for the dry run again only while one could be started.
// GUI thread only.

#include "Options.h"
#include "WindowContext.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <optional>

// What a plan depends on among a run's inputs.
struct PlanInputs {
    QStringList sources; // cleaned paths, in order
    QString dest;        // cleaned path
    // The options with those that never change a plan (whether the run is a
    // dry run, and what happens to a file once it is placed: verification,
    // file dates, metadata stripping, the storage kind) set to their
    // defaults, and the custom format cleared unless the custom style is
    // chosen. Every other option is compared, new ones included.
    Options options;
    // The folder-rename rules that are switched on, as (match, replacement),
    // in the order a run tries them.
    QList<QPair<QString, QString>> renameRules;

    static PlanInputs of(const QStringList &sources, const QString &dest, const Options &options,
                         const QList<FolderRenameRule> &renameRules = {});
    // The options as a plan sees them (see `options`).
    static Options planShaping(const Options &options);
    // The same files would be scanned: same sources and kinds of file.
    bool sameScan(const PlanInputs &other) const;
    bool operator==(const PlanInputs &other) const = default;
};

class PlanFreshness : public QObject
{
    Q_OBJECT
public:
    // What the stale plan, tiles and banner say while a dry run can be
    // started.
    static QString staleText() { return QStringLiteral("Settings changed — run Dry Run again"); }
    // The same while none can (no source, no destination, no kind of file,
    // or the destination is a source).
    static QString stalePlanText() { return QStringLiteral("Settings changed since this dry run"); }
    // What the stale estimate's tiles say when no run was ever made.
    static QString staleEstimateText() { return QStringLiteral("Settings changed since the estimate — no dry run yet"); }
    // The same after a run whose plan is no longer shown (undone).
    static QString changedSinceEstimateText() { return QStringLiteral("Settings changed since the estimate"); }

    explicit PlanFreshness(const WindowContext &context, QObject *parent = nullptr);

    // The inputs of a run started now.
    PlanInputs current() const;
    // The plan, its tiles and the integrity banner belong to other settings.
    bool planStale() const;
    // The estimate's tiles belong to other sources or kinds of file.
    bool estimateStale() const;
    // The notice that fits. While the plan is stale: staleText() when a dry
    // run can be started, else stalePlanText(). While only the estimate is:
    // staleEstimateText() when no run was ever made, nothing while a real
    // run's rows are shown (its banner says how it went), else
    // changedSinceEstimateText(). Else empty.
    QString noticeText() const;

    // What the estimate about to be stored was counted for (the window's
    // run controller says so just before it stores the estimate).
    void setEstimateInputs(const PlanInputs &inputs);

signals:
    // planStale(), estimateStale() or noticeText() changed.
    void changed();

private:
    void recheck();

    WindowContext m_context;
    std::optional<PlanInputs> m_estimateInputs;
    bool m_planStale = false;
    bool m_estimateStale = false;
    QString m_notice;
};
