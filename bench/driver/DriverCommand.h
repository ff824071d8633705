#pragma once
// The command line of brindell-driver, parsed without side effects.
//
//   brindell-driver run --dest DIR [--set FIELD=VALUE]... SOURCE...
//   brindell-driver estimate [--set FIELD=VALUE]... SOURCE...
//   brindell-driver undo --dest DIR
//   brindell-driver undo --manifest FILE [--dest DIR] [--confirm-foreign]

#include "Options.h"

#include <QString>
#include <QStringList>

#include <variant>

struct DriverRun {
    QString dest;
    QStringList sources;
    Options options;
};

// The pre-run estimate of a run over `sources` with `options`.
struct DriverEstimate {
    QStringList sources;
    Options options;
};

// Undoes the newest run of `dest`, or the imported manifest `manifest`.
// A manifest this account's records do not vouch for is undone only with
// `confirmForeign`, by the plan the driver prints first, and only into the
// destination `dest` (given) or the folder the manifest lies in.
struct DriverUndo {
    QString dest;
    QString manifest;
    bool confirmForeign = false;
};

// A command that cannot be carried out: the message to print (exit code 2).
struct DriverUsageError {
    QString message;
};

using DriverCommand = std::variant<DriverRun, DriverEstimate, DriverUndo, DriverUsageError>;

// `arguments` without the program name.
DriverCommand parseDriverCommand(const QStringList &arguments);

QString driverUsage();
