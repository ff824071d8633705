#pragma once
// The low-space warning shared by the destination column and the centre
// summary: "Only 3.2 GB free — need 12.5 GB" when the volume holding the
// destination has less free space than the estimate's total bytes; nothing
// without a destination, an estimate or a known free space. GUI thread (one
// statvfs call).

#include "Records.h"

#include <QString>

#include <optional>

std::optional<QString> lowSpaceWarning(const QString &destPath, const std::optional<RunEstimate> &estimate);
