// brindell-driver: runs one engine run without a window and prints the
// activity log to standard output as the engine publishes it, then the final
// status ("Status: Done"). Exits 0 once the run has ended, 2 on a command
// line it cannot carry out.

#include "DriverCommand.h"

#include "OrganizerEngine.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

int runCommand(const DriverRun &command)
{
    OrganizerEngine engine;
    QTextStream out(stdout);
    QObject::connect(&engine, &OrganizerEngine::logLinesAppended, &engine, [&engine, &out](qsizetype count) {
        const QStringList &lines = engine.logLines();
        for (qsizetype i = lines.size() - count; i < lines.size(); ++i)
            out << lines.at(i) << '\n';
        out.flush();
    });
    QObject::connect(&engine, &OrganizerEngine::isRunningChanged, &engine, [&engine, &out](bool running) {
        if (running)
            return;
        out << "Status: " << engine.statusText() << '\n';
        out.flush();
        QCoreApplication::exit(0);
    });
    engine.startRun(command.sources, command.dest, command.options);
    if (!engine.isRunning()) {
        std::fputs("brindell-driver: the run could not be started\n", stderr);
        return 1;
    }
    return QCoreApplication::exec();
}

int undoCommand(const DriverUndo &)
{
    std::fputs("brindell-driver: undo not available\n", stderr);
    return 2;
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
    return undoCommand(std::get<DriverUndo>(command));
}
