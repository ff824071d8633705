#include "LowSpace.h"

#include "ByteSize.h"
#include "OrganizerEngine.h"

std::optional<QString> lowSpaceWarning(const QString &destPath, const std::optional<RunEstimate> &estimate)
{
    if (destPath.isEmpty() || !estimate)
        return std::nullopt;
    const std::optional<qint64> free = OrganizerEngine::freeBytes(destPath);
    if (!free || *free >= estimate->totalBytes)
        return std::nullopt;
    return QStringLiteral("Only ") + formatBytesDecimal(*free) + QStringLiteral(" free — need ")
        + formatBytesDecimal(estimate->totalBytes);
}
