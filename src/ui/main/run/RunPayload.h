#pragma once
// A real run waiting for confirmation in the run summary: what Sort Photos
// resolved and assembled at the press. A new id for every press.

#include "Options.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QUuid>

struct RunPayload {
    QUuid id = QUuid::createUuid();
    QList<QUrl> sources;
    QUrl dest;
    Options options; // dryRun false
};

// The local paths of folder addresses, in order.
inline QStringList localPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls)
        paths.append(url.toLocalFile());
    return paths;
}
