#pragma once
// Access to a user-chosen folder for the length of a job. Linux applications
// need no grant to reach a folder the user picked, so starting always
// succeeds and stopping does nothing; runs still pair every start with a stop
// so that a platform with such grants could plug in here. Any thread.

#include <QString>

namespace ScopedAccess {
// Whether access to `path` could be started (always true here).
bool start(const QString &path);
void stop(const QString &path);
} // namespace ScopedAccess
