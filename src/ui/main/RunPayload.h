#pragma once
// A real run waiting for confirmation in the run summary: what Sort Photos
// resolved and assembled at the press. A new id for every press.

#include "Options.h"

#include <QList>
#include <QUrl>
#include <QUuid>

struct RunPayload {
    QUuid id = QUuid::createUuid();
    QList<QUrl> sources;
    QUrl dest;
    Options options; // dryRun false
};
