// ExifTool processes never outlive the process that started them: a helper
// process (this executable started again with --hold-a-read) starts a read
// through a fake tool that sleeps, and is then killed; the tool must end too.

#include "ExifTool.h"
#include "ExifToolBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char holdReadArgument[] = "--hold-a-read";

// A fake tool that writes its process id to `pidFile` and sleeps.
ExifToolCommand sleepingTool(const QString &pidFile)
{
    const QString code = QStringLiteral("open my $f, '>', q{%1} or die; print $f $$; close $f; sleep 600;").arg(pidFile);
    return ExifToolCommand{QStringLiteral("/usr/bin/perl"), {QStringLiteral("-e"), code, QStringLiteral("--")}};
}

// The clip the helper reads, beside the tool's process id file.
QString clipBeside(const QString &pidFile)
{
    return QFileInfo(pidFile).dir().filePath(QStringLiteral("clip.mov"));
}

// The helper: reads one file with the sleeping tool, from a worker thread as
// a run does, or from its main thread.
int holdARead(const QString &pidFile, const QString &how)
{
    overrideExifToolCommand(sleepingTool(pidFile));
    const auto read = [clip = clipBeside(pidFile)] { batchReadExifTool({clip}, true, 200, 0); };
    if (how == QLatin1String("worker")) {
        std::unique_ptr<QThread> worker(QThread::create(read));
        worker->start();
        worker->wait();
    } else {
        read();
    }
    return 0;
}

qint64 readPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

} // namespace

class ExifToolChildrenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void toolEndsWithAKilledRun_data();
    void toolEndsWithAKilledRun();
};

void ExifToolChildrenTest::initTestCase()
{
    if (!QFileInfo(QStringLiteral("/usr/bin/perl")).isExecutable())
        QSKIP("perl is needed for the fake tool");
    // Orphans of the helper become this process's children, so that their
    // end can be waited for here.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

void ExifToolChildrenTest::toolEndsWithAKilledRun_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal");
    QTest::newRow("read on a worker thread, run killed") << "worker" << int(SIGKILL);
    QTest::newRow("read on the main thread, run killed") << "main" << int(SIGKILL);
    QTest::newRow("read on a worker thread, run terminated") << "worker" << int(SIGTERM);
}

void ExifToolChildrenTest::toolEndsWithAKilledRun()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pidFile = dir.filePath(QStringLiteral("tool.pid"));
    QFile clip(clipBeside(pidFile));
    QVERIFY(clip.open(QIODevice::WriteOnly));
    clip.close();

    QProcess helper;
    helper.setProgram(QCoreApplication::applicationFilePath());
    helper.setArguments({QString::fromLatin1(holdReadArgument), pidFile, how});
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start();
    QVERIFY(helper.waitForStarted());
    // Generous guard against a hang only: the tool writes its id once it runs.
    QTRY_VERIFY_WITH_TIMEOUT(readPid(pidFile) > 0, 60000);
    const pid_t tool = pid_t(readPid(pidFile));

    QCOMPARE(::kill(pid_t(helper.processId()), signal), 0);
    QVERIFY(helper.waitForFinished(60000));

    // The orphaned tool is this process's child now: wait for its end.
    int status = 0;
    pid_t reaped = 0;
    QDeadlineTimer guard(60000);
    while ((reaped = ::waitpid(tool, &status, WNOHANG)) == 0 && !guard.hasExpired())
        QTest::qWait(50);
    if (reaped != tool)
        ::kill(tool, SIGKILL);
    QVERIFY2(reaped == tool, "the tool kept running after its run was killed");
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], holdReadArgument) == 0) {
        QCoreApplication app(argc, argv);
        return holdARead(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    ExifToolChildrenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exiftoolchildren.moc"
