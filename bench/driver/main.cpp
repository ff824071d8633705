// brindell-driver: runs one engine run without a window and prints the
// activity log to standard output as the engine publishes it, then the final
// status ("Status: Done"). "undo" reverses the run of the newest undo
// manifest in the destination (or of an imported manifest file) the same
// way, first naming the run it reverses ("Undoing run " with its run ID and
// file); an imported file this account's records do not vouch for goes
// only with --confirm-foreign, by the plan printed before it ("Plan: ...");
// "estimate" prints the pre-run estimate of a run ("Files: ", "Bytes: ",
// "Estimate: " with the seconds and their short text). Exits 0 once the run,
// undo or estimate has ended, 1 when there is nothing to start, 2 on a
// command line it cannot carry out.
//
// SIGTERM, SIGHUP and SIGINT cancel a run as the window's CANCEL does: the
// current file is finished, the run ends with its undo manifest and its final
// status, and the driver exits with 128 + the signal's number. An undo cannot
// be cancelled; it is finished first. A second signal of the same kind ends
// the driver at once.

#include "DriverCommand.h"

#include "OrganizerEngine.h"
#include "RunEstimation.h"
#include "TerminationSignals.h"
#include "PrintableText.h"
#include "UndoGuards.h"
#include "UndoManifestFiles.h"
#include "UndoRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTextStream>

#include <cstdio>

namespace {

// Prints each batch of log lines as the engine publishes it.
void printLogAsPublished(OrganizerEngine &engine, QTextStream &out)
{
    QObject::connect(&engine, &OrganizerEngine::logLinesAppended, &engine, [&engine, &out](qsizetype count) {
        const QStringList &lines = engine.logLines();
        for (qsizetype i = lines.size() - count; i < lines.size(); ++i)
            out << lines.at(i) << '\n';
        out.flush();
    });
}

void printStatus(const OrganizerEngine &engine, QTextStream &out)
{
    out << "Status: " << printableText(engine.statusText()) << '\n';
    out.flush();
}

// Follows the requests to end: the first one cancels a run (an undo runs to
// its end); the exit code then tells that the driver was stopped.
class StopRequests
{
public:
    explicit StopRequests(OrganizerEngine &engine)
    {
        QObject::connect(&m_signals, &TerminationSignals::received, &engine, [this, &engine](int signalNumber) {
            if (m_signal == 0)
                std::fprintf(stderr, "brindell-driver: signal %d, stopping after the current file\n", signalNumber);
            m_signal = signalNumber;
            if (engine.activeJobKind() == OrganizerEngine::JobKind::run)
                engine.cancelRun();
        });
    }
    // 0, or 128 + the signal's number once one was received.
    int exitCode() const { return m_signal == 0 ? 0 : 128 + m_signal; }

private:
    TerminationSignals m_signals;
    int m_signal = 0;
};

int runCommand(const DriverRun &command)
{
    OrganizerEngine engine;
    StopRequests stops(engine);
    QTextStream out(stdout);
    printLogAsPublished(engine, out);
    QObject::connect(&engine, &OrganizerEngine::isRunningChanged, &engine, [&engine, &out, &stops](bool running) {
        if (running)
            return;
        printStatus(engine, out);
        QCoreApplication::exit(stops.exitCode());
    });
    engine.startRun(command.sources, command.dest, command.options);
    if (!engine.isRunning()) {
        std::fputs("brindell-driver: the run could not be started\n", stderr);
        return 1;
    }
    return QCoreApplication::exec();
}

// The manifest to undo: the imported file, or the newest run of the
// destination by the stamp in its name (the lines about files passed over
// go to the standard error). An imported file no record of this account
// vouches for is confirmed with --confirm-foreign, for the destination
// given (or the folder it lies in) as a window's chosen destination.
std::optional<UndoManifest> manifestToUndo(const DriverUndo &command)
{
    if (!command.manifest.isEmpty()) {
        std::optional<UndoManifest> imported =
            readUndoManifestFile(command.manifest, UndoManifestOrigin::Kind::imported);
        if (!imported) {
            std::fprintf(stderr, "brindell-driver: cannot read %s as an undo manifest\n",
                         qPrintable(printableText(command.manifest)));
        } else if (imported->origin.foreign && command.confirmForeign) {
            imported->origin.foreignConfirmed = true;
            imported->origin.chosenDestination =
                command.dest.isEmpty() ? QFileInfo(command.manifest).absolutePath() : command.dest;
        }
        return imported;
    }
    QStringList warnings;
    const std::optional<UndoManifest> newest = loadNewestUndoManifest(command.dest, &warnings);
    for (const QString &line : std::as_const(warnings))
        std::fprintf(stderr, "%s\n", qPrintable(printableText(line)));
    if (!newest) {
        // Runs killed before they recorded a file leave no run to undo, but
        // what they left half-done (a copy cut short under its final name,
        // a temporary copy, the journal) goes all the same, each file said,
        // and so does what a killed undo left.
        const auto say = [](const QString &line) { std::printf("%s\n", qPrintable(printableText(line))); };
        settleKilledLeftovers(command.dest, say);
        std::fflush(stdout);
        std::fprintf(stderr, "brindell-driver: no undo manifest in %s\n", qPrintable(printableText(command.dest)));
    }
    return newest;
}

int estimateCommand(const DriverEstimate &command)
{
    OrganizerEngine engine;
    QTextStream out(stdout);
    QFutureWatcher<OrganizerEngine::RunEstimate> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &engine, [&watcher, &out] {
        const OrganizerEngine::RunEstimate estimate = watcher.result();
        out << "Files: " << estimate.fileCount << '\n'
            << "Bytes: " << estimate.totalBytes << '\n'
            << "Estimate: " << QString::number(estimate.estimatedSeconds, 'f', 2) << " s ("
            << formatEstimate(estimate.estimatedSeconds) << ")\n";
        out.flush();
        QCoreApplication::exit(0);
    });
    watcher.setFuture(engine.estimateRun(command.sources, command.options));
    return QCoreApplication::exec();
}

// What the confirmed undo of someone else's run does, as the window shows
// it before it asks: what goes back and where to, what is removed, what is
// skipped and why.
void printPlan(const UndoPlan &plan, QTextStream &out)
{
    if (!plan.refusal.isEmpty())
        return; // the undo says it
    out << "Plan: " << plan.reversible() - plan.removals() << " to put back, " << plan.removals()
        << " copies to remove, " << plan.skipped() << " to skip\n";
    for (const QString &folder : plan.writeFolders())
        out << "  into: " << printableText(folder) << '\n';
    for (const auto &[reason, count] : plan.skipReasons())
        out << "  " << printableText(reason) << " × " << count << '\n';
    out.flush();
}

int undoCommand(const DriverUndo &command)
{
    const std::optional<UndoManifest> manifest = manifestToUndo(command);
    if (!manifest)
        return 1;
    QTextStream said(stdout);
    // Which run this is: the newest of the destination may be an earlier
    // run than the user thinks (one killed before it recorded a file
    // leaves none).
    said << "Undoing run " << printableText(manifest->runID) << " ("
         << printableText(manifest->origin.file.isEmpty() ? command.manifest
                                                          : QFileInfo(manifest->origin.file).fileName())
         << ")\n";
    said.flush();
    std::optional<UndoPlan> plan;
    if (manifest->origin.foreign && manifest->origin.foreignConfirmed) {
        plan = planUndo(*manifest);
        printPlan(*plan, said);
    }
    OrganizerEngine engine;
    StopRequests stops(engine);
    QTextStream out(stdout);
    printLogAsPublished(engine, out);
    QFutureWatcher<QString> watcher;
    QObject::connect(&watcher, &QFutureWatcher<QString>::finished, &engine, [&engine, &out, &stops] {
        // Lines buffered at the end reach the published log before the
        // future finishes; the status then holds the undo's summary.
        printStatus(engine, out);
        QCoreApplication::exit(stops.exitCode());
    });
    watcher.setFuture(engine.undoRun(*manifest, plan));
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const DriverCommand command = parseDriverCommand(app.arguments().mid(1));
    if (const auto *error = std::get_if<DriverUsageError>(&command)) {
        std::fprintf(stderr, "brindell-driver: %s\n", qPrintable(error->message));
        return 2;
    }
    if (const auto *run = std::get_if<DriverRun>(&command))
        return runCommand(*run);
    if (const auto *estimate = std::get_if<DriverEstimate>(&command))
        return estimateCommand(*estimate);
    return undoCommand(std::get<DriverUndo>(command));
}
