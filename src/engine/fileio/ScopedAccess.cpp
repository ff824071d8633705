/*
 * Grants nothing: starting access always succeeds and stopping does nothing.
 */
#include "ScopedAccess.h"

namespace ScopedAccess {

bool start(const QString &path)
{
    Q_UNUSED(path);
    return true;
}

void stop(const QString &path)
{
    Q_UNUSED(path);
}

} // namespace ScopedAccess
