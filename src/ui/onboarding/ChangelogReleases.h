#pragma once
// The release history shown by the changelog sheet: one block per release,
// newest first, each with its changes grouped under category titles.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

struct ChangelogChange {
    QString category;  // unique within its release
    QStringList items; // unique within their category
};

struct ChangelogRelease {
    QUuid id; // new for every build of the table
    QString version;
    QString date;
    bool isCurrent = false;
    QList<ChangelogChange> changes;
};

// The 32 releases, newest first; only the first is the current one.
QList<ChangelogRelease> changelogReleases();

// The version of the running release ("4.6"): the newest release of the
// table, the one the main window's header shows after its "v" and the
// welcome page names as new.
QString currentReleaseVersion();
