#pragma once
// The desktop notification of a finished run, sent to the notification
// service (org.freedesktop.Notifications) on the session bus.

#include <QString>

#include <cstdint>

// "Brindell – Dry Run Complete" or "Brindell – Sort Complete".
QString completionNotificationTitle(bool dryRun);
// "1 file processed.", "250 files processed."; with failed files
// "250 files processed — 3 failed."
QString completionNotificationBody(std::int64_t fileCount, std::int64_t failedCount = 0);

// Sends the notification of a run over `fileCount` files and returns at
// once: nothing waits for the service's answer. Without a session bus, or
// without a notification service on it, nothing happens and nothing fails.
// Any thread.
void postCompletionNotification(std::int64_t fileCount, bool dryRun, std::int64_t failedCount = 0);
