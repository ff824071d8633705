/*
 * Composes the title and body of a completion message and sends them as a Notify call on the
 * session bus without waiting for an answer; the title depends only on dry-run, the body on the
 * file and failure counts.
 */
#include "CompletionNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

QString completionNotificationTitle(bool dryRun)
{
    return dryRun ? QStringLiteral("Brindell – Dry Run Complete") : QStringLiteral("Brindell – Sort Complete");
}

QString completionNotificationBody(std::int64_t fileCount, std::int64_t failedCount)
{
    // Singular only for exactly one file, so 0 reads "0 files processed."; failures are added only
    // when positive.
    QString body = QString::number(fileCount) + (fileCount == 1 ? QStringLiteral(" file") : QStringLiteral(" files"))
        + QStringLiteral(" processed");
    if (failedCount > 0)
        body += QStringLiteral(" — %1 failed").arg(failedCount);
    return body + QLatin1Char('.');
}

void postCompletionNotification(std::int64_t fileCount, bool dryRun, std::int64_t failedCount)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus connection the notification is dropped without error.
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("complete"));
    // replaces_id 0 asks for a new notification and expire_timeout -1 leaves the duration to the
    // server.
    call << QStringLiteral("Brindell") << uint(0) << QString() << completionNotificationTitle(dryRun)
         << completionNotificationBody(fileCount, failedCount) << QStringList() << hints << int(-1);
    bus.send(call);
}
