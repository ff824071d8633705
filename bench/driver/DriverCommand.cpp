/*
 * Turns the driver's argument list into one command value, resolving every path against the
 * current folder. parseDriverCommand checks the command word, then walks the remaining arguments
 * once, collecting the destination, manifest, confirmation flag, option assignments and sources
 * into a DriverRun. Only after the loop does it choose which variant to return. Every failure
 * becomes a DriverUsageError whose message is followed by the usage text.
 */
#include "DriverCommand.h"

#include <QDir>

QString driverUsage()
{
    return QStringLiteral("usage: brindell-driver run --dest DIR [--set FIELD=VALUE]... SOURCE...\n"
                          "       brindell-driver estimate [--set FIELD=VALUE]... SOURCE...\n"
                          "       brindell-driver undo --dest DIR\n"
                          "       brindell-driver undo --manifest FILE [--dest DIR] [--confirm-foreign]");
}

namespace {

DriverUsageError usageError(const QString &message)
{
    return DriverUsageError{message + QLatin1Char('\n') + driverUsage()};
}

// Relative paths resolve against the current folder, and cleanPath folds "." and ".." segments, so
// "out/../dst" becomes "<cwd>/dst".
QString absolute(const QString &path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

DriverCommand parseDriverCommand(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = arguments.first();
    const bool estimate = command == QLatin1String("estimate");
    if (command != QLatin1String("run") && command != QLatin1String("undo") && !estimate)
        return usageError(QStringLiteral("unknown command: ") + command);

    DriverRun run;
    QString manifest;
    bool confirmForeign = false;
    bool positionalOnly = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // After "--", every argument, even one starting with "--", is taken as a source.
        if (!positionalOnly && argument == QLatin1String("--")) {
            positionalOnly = true;
        } else if (!positionalOnly && argument == QLatin1String("--dest") && estimate) {
            return usageError(QStringLiteral("estimate takes no destination"));
        } else if (!positionalOnly && argument == QLatin1String("--dest")) {
            if (++i >= arguments.size())
                return usageError(QStringLiteral("--dest needs a folder"));
            // A repeated --dest replaces the earlier one.
            run.dest = absolute(arguments.at(i));
        } else if (!positionalOnly && argument == QLatin1String("--manifest")) {
            if (command != QLatin1String("undo"))
                return usageError(QStringLiteral("--manifest only applies to undo"));
            if (++i >= arguments.size())
                return usageError(QStringLiteral("--manifest needs a file"));
            manifest = absolute(arguments.at(i));
        } else if (!positionalOnly && argument == QLatin1String("--confirm-foreign")) {
            if (command != QLatin1String("undo"))
                return usageError(QStringLiteral("--confirm-foreign only applies to undo --manifest"));
            confirmForeign = true;
        } else if (!positionalOnly && argument == QLatin1String("--set")) {
            if (command == QLatin1String("undo"))
                return usageError(QStringLiteral("--set only applies to run and estimate"));
            if (++i >= arguments.size())
                return usageError(QStringLiteral("--set needs FIELD=VALUE"));
            const QString assignment = arguments.at(i);
            const qsizetype equals = assignment.indexOf(QLatin1Char('='));
            // The -1 means there is no '=', and 0 means an empty field as in "=x". An empty value
            // as in "field=" passes on to setOptionField.
            if (equals <= 0)
                return usageError(QStringLiteral("--set needs FIELD=VALUE, got: ") + assignment);
            const QString field = assignment.left(equals);
            const QString value = assignment.mid(equals + 1);
            if (!setOptionField(run.options, field, value))
                return usageError(QStringLiteral("unknown option field or value: ") + assignment);
        } else if (!positionalOnly && argument.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown argument: ") + argument);
        } else {
            if (command == QLatin1String("undo"))
                return usageError(QStringLiteral("undo takes no source folders"));
            run.sources.append(absolute(argument));
        }
    }
    // This runs after the loop because --confirm-foreign may come before --manifest.
    if (command == QLatin1String("undo") && confirmForeign && manifest.isEmpty())
        return usageError(QStringLiteral("--confirm-foreign only applies to undo --manifest"));
    // An undo with neither --dest nor --manifest falls through to the run checks below and fails
    // with "--dest is required".
    if (command == QLatin1String("undo") && (!run.dest.isEmpty() || !manifest.isEmpty()))
        return DriverUndo{run.dest, manifest, confirmForeign};
    if (estimate) {
        if (run.sources.isEmpty())
            return usageError(QStringLiteral("at least one source folder is required"));
        return DriverEstimate{run.sources, run.options};
    }
    // Only a run reaches this point, apart from such an undo.
    if (run.dest.isEmpty())
        return usageError(QStringLiteral("--dest is required"));
    if (run.sources.isEmpty())
        return usageError(QStringLiteral("at least one source folder is required"));
    return run;
}
