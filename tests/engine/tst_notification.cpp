// The completion notification: its texts, and a fake notification service
// on a private session bus that receives the notification of a finished run
// and none of a cancelled one. The test runs itself again under
// dbus-run-session, so it never talks to the user's own bus.

#include "EngineTestSupport.h"

#include "CompletionNotification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdlib>
#include <vector>

using namespace EngineTest;

namespace {

// Set before re-running under dbus-run-session. Its presence stops a second re-run and lets the
// bus test proceed.
const char privateBusVariable[] = "BRINDELL_TEST_PRIVATE_BUS";

struct Notification {
    QString appName;
    QString summary;
    QString body;
};

// Stands in for the desktop's notification service.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<Notification> received;

public slots:
    // Follows the parameters of the standard Notify method: app name, replaced id, icon, summary,
    // body, actions, hints and timeout. Only the app name, summary and body are kept.
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        received.append(Notification{appName, summary, body});
        emit notified();
        // The count after appending is returned as the notification id, so ids start at 1.
        return uint(received.size());
    }

signals:
    void notified();
};

} // namespace

class NotificationTest : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void finishedRunNotifiesCancelledRunDoesNot();
};

void NotificationTest::texts_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("failed");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    // One file takes the singular noun, while zero and 250 take the plural. The failure count is
    // added only when it is not zero.
    QTest::newRow("dry run of one file") << qint64(1) << qint64(0) << true << "Brindell – Dry Run Complete"
                                         << "1 file processed.";
    QTest::newRow("sort of none") << qint64(0) << qint64(0) << false << "Brindell – Sort Complete"
                                  << "0 files processed.";
    QTest::newRow("sort of 250") << qint64(250) << qint64(0) << false << "Brindell – Sort Complete"
                                 << "250 files processed.";
    QTest::newRow("sort with failures") << qint64(250) << qint64(3) << false << "Brindell – Sort Complete"
                                        << "250 files processed — 3 failed.";
}

void NotificationTest::texts()
{
    QFETCH(qint64, count);
    QFETCH(qint64, failed);
    QFETCH(bool, dryRun);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QCOMPARE(completionNotificationTitle(dryRun), title);
    QCOMPARE(completionNotificationBody(count, failed), body);
}

void NotificationTest::finishedRunNotifiesCancelledRunDoesNot()
{
    if (qEnvironmentVariableIsEmpty(privateBusVariable))
        QSKIP("dbus-run-session is not available");
    FakeNotifications service;
    // A named connection, separate from the default session connection, owns the service name. It
    // is unregistered and closed at the end of the test.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-service"));
    QVERIFY(bus.isConnected());
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QSignalSpy notified(&service, &FakeNotifications::notified);

    QTemporaryDir source;
    QTemporaryDir dest;
    QVERIFY(makeFiles(source.path(), {"a.jpg", "b.jpg", "c/d.jpg"}));
    // With these options, the run's summary is the dry-run title, as the checks below expect.
    Options options;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    OrganizerEngine engine;

    // Cancelled before its first file: no notification.
    engine.startRun({source.path()}, dest.path(), options);
    engine.cancelRun();
    QSignalSpy ended(&engine, &OrganizerEngine::isRunningChanged);
    QVERIFY(ended.wait(30000));
    QCOMPARE(engine.statusText(), QStringLiteral("Cancelled"));

    // A finished run over one file. Messages from one connection arrive in
    // order, so the first notification received is this run's.
    QTemporaryDir single;
    QVERIFY(makeFiles(single.path(), {"only.jpg"}));
    QVERIFY(runToEnd(engine, {single.path()}, dest.path(), options));
    QCOMPARE(engine.statusText(), QStringLiteral("Done"));
    // wait() can miss a signal that arrived before it was called; in that case the received list
    // already holds the notification.
    QVERIFY(notified.wait(10000) || !service.received.isEmpty());
    // Exactly one notification means the cancelled run sent none, since messages from one
    // connection arrive in order.
    QCOMPARE(service.received.size(), 1);
    QCOMPARE(service.received.first().appName, QStringLiteral("Brindell"));
    QCOMPARE(service.received.first().summary, QStringLiteral("Brindell – Dry Run Complete"));
    QCOMPARE(service.received.first().body, QStringLiteral("1 file processed."));

    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-service"));
}

// Re-runs the test binary as "dbus-run-session -- <own arguments>". The variable is set first, so
// the child runs the tests itself instead of starting another session.
int main(int argc, char *argv[])
{
    // Run again inside a private session bus, once.
    if (qEnvironmentVariableIsEmpty(privateBusVariable)) {
        const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (!runner.isEmpty()) {
            qputenv(privateBusVariable, "1");
            const QByteArray runnerPath = runner.toLocal8Bit();
            std::vector<char *> arguments;
            arguments.push_back(const_cast<char *>("dbus-run-session"));
            arguments.push_back(const_cast<char *>("--"));
            for (int i = 0; i < argc; ++i)
                arguments.push_back(argv[i]);
            arguments.push_back(nullptr);
            ::execv(runnerPath.constData(), arguments.data());
            // execv returns only on failure. Clearing the variable then makes the bus test skip in
            // this process.
            qunsetenv(privateBusVariable); // exec failed: run here and skip the bus test
        }
    }
    // The D-Bus connections and signal spies need a core application's event loop.
    QCoreApplication app(argc, argv);
    NotificationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notification.moc"
