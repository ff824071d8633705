#pragma once
// The test the readers make before they open a file: only regular files are
// read. Opening a named pipe waits for a writer for ever, and a device can be
// read without end; a scan of network storage does not look at an item's
// type, so such items can reach the readers under a photo's name. Any
// thread.

#include <QString>

// True when `path` names a regular file, after following links. False for
// folders, pipes, sockets, devices, dangling links and paths that cannot be
// looked at.
bool isRegularFile(const QString &path);
