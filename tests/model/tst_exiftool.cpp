// The ExifTool locator and runners, driven by small fake tools written as
// one-line perl programs, so these tests need no ExifTool.

#include "ExifTool.h"

#include <QDateTime>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

using JsonResult = std::optional<QList<QJsonObject>>;

namespace {

const QString kPerl = QStringLiteral("/usr/bin/perl");

// A fake tool: perl running `code`; the runner's arguments land in @ARGV.
ExifToolCommand perlTool(const QString &code)
{
    return ExifToolCommand{kPerl, {QStringLiteral("-e"), code, QStringLiteral("--")}};
}

// A fake tool that writes its arguments, separated by NUL, to `logPath` and
// prints "[]".
ExifToolCommand argumentRecorder(const QString &logPath)
{
    return perlTool(QStringLiteral("open my $f, '>', q{%1} or die; print $f join(qq{\\0}, @ARGV); "
                                   "close $f; print '[]';")
                        .arg(logPath));
}

QStringList readRecordedArguments(const QString &logPath)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not run>")};
    return QString::fromUtf8(file.readAll()).split(QChar(0));
}

bool writeFile(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

constexpr QFileDevice::Permissions kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ExeGroup;
constexpr QFileDevice::Permissions kPlain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

class TestExifTool : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void locate_data();
    void locate();
    void locatedOncePerProcess();

    void parseJSON_data();
    void parseJSON();

    void jsonFromFakeTool_data();
    void jsonFromFakeTool();
    void jsonLargeOutputOnWorkerThread();
    void jsonCommandLine();
    void jsonTimeOut_data();
    void jsonTimeOut();
    void jsonWithoutTimeOutWaits();
    void pausedToolIsNotTimedOut_data();
    void pausedToolIsNotTimedOut();

    void runExitStatus_data();
    void runExitStatus();
    void writerCommandLines_data();
    void writerCommandLines();
    void noToolMeansNeutralResults();
    void hungWriteIsEnded_data();
    void hungWriteIsEnded();
    void writeIntoNewFile_data();
    void writeIntoNewFile();

private:
    QTemporaryDir m_dir;
};

void TestExifTool::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!QFileInfo(kPerl).isExecutable())
        QSKIP("perl is needed for the fake tools");
}

void TestExifTool::cleanup()
{
    clearExifToolCommandOverride();
}

// Layout under the temporary folder:
//   res/exiftool        bundled script, not executable
//   empty-res/          resource folder without the script
//   first/exiftool      executable
//   second/exiftool     executable
//   plain/exiftool      not executable
//   folder/exiftool/    a directory
void TestExifTool::locate_data()
{
    const QString root = m_dir.path();
    for (const char *sub : {"res", "empty-res", "first", "second", "plain", "folder/exiftool"})
        QVERIFY(QDir(root).mkpath(QString::fromLatin1(sub)));
    QVERIFY(writeFile(root + "/res/exiftool", "#!/usr/bin/perl\n", kPlain));
    QVERIFY(writeFile(root + "/first/exiftool", "#!/bin/sh\n", kExecutable));
    QVERIFY(writeFile(root + "/second/exiftool", "#!/bin/sh\n", kExecutable));
    QVERIFY(writeFile(root + "/plain/exiftool", "#!/bin/sh\n", kPlain));

    const QString first = root + "/first/exiftool";
    const QString second = root + "/second/exiftool";
    const QString plain = root + "/plain/exiftool";
    const QString folder = root + "/folder/exiftool";
    const QString missing = root + "/missing/exiftool";

    QTest::addColumn<QString>("resourceFolder");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<std::optional<ExifToolCommand>>("expected");

    const ExifToolCommand bundled{kPerl, {"-I", root + "/res", root + "/res/exiftool"}};
    QTest::newRow("bundled script wins, run through perl though not executable")
        << root + "/res" << QStringList{first, second} << std::optional(bundled);
    QTest::newRow("first installed tool wins")
        << QString() << QStringList{first, second} << std::optional(ExifToolCommand{first, {}});
    QTest::newRow("resource folder without script falls through")
        << root + "/empty-res" << QStringList{second, first} << std::optional(ExifToolCommand{second, {}});
    QTest::newRow("missing, non-executable and folder candidates skipped")
        << QString() << QStringList{missing, plain, folder, second}
        << std::optional(ExifToolCommand{second, {}});
    QTest::newRow("nothing found") << root + "/empty-res" << QStringList{missing, plain, folder}
                                   << std::optional<ExifToolCommand>();
}

void TestExifTool::locate()
{
    QFETCH(QString, resourceFolder);
    QFETCH(QStringList, candidates);
    QFETCH(std::optional<ExifToolCommand>, expected);
    const std::optional<ExifToolCommand> found = locateExifTool(resourceFolder, candidates);
    QCOMPARE(found.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(found->executable, expected->executable);
        QCOMPARE(found->leadingArguments, expected->leadingArguments);
    }
}

void TestExifTool::locatedOncePerProcess()
{
    // Concurrent first calls all see the one kept value.
    std::atomic<const std::optional<ExifToolCommand> *> seen[8] = {};
    QList<QThread *> threads;
    for (auto &slot : seen)
        threads.append(QThread::create([&slot] { slot = &initExifToolCommand(); }));
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        QVERIFY(t->wait(10000));
        delete t;
    }
    for (auto &slot : seen)
        QCOMPARE(slot.load(), &initExifToolCommand());
    QVERIFY(initExifToolCommand() == locateExifTool());

    // The override replaces it for the runners and clears back to it.
    overrideExifToolCommand(ExifToolCommand{QStringLiteral("/x/tool"), {}});
    QCOMPARE(exifToolCommand()->executable, QStringLiteral("/x/tool"));
    overrideExifToolCommand(std::nullopt);
    QVERIFY(!exifToolCommand().has_value());
    clearExifToolCommandOverride();
    QVERIFY(exifToolCommand() == initExifToolCommand());
}

void TestExifTool::parseJSON_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("expectedCount"); // -1: nothing

    QTest::newRow("empty array") << QByteArray("[]\n") << 0;
    QTest::newRow("two objects") << QByteArray(R"([{"SourceFile":"/a"},{"SourceFile":"/b","N":1}])") << 2;
    QTest::newRow("empty object kept") << QByteArray("[{}]") << 1;
    QTest::newRow("empty output") << QByteArray() << -1;
    QTest::newRow("whitespace only") << QByteArray(" \n") << -1;
    QTest::newRow("not JSON") << QByteArray("Error: File not found - /a.jpg\n") << -1;
    QTest::newRow("truncated") << QByteArray(R"([{"SourceFile":"/a"})") << -1;
    QTest::newRow("top-level object") << QByteArray(R"({"SourceFile":"/a"})") << -1;
    QTest::newRow("array with a number") << QByteArray(R"([{"SourceFile":"/a"}, 3])") << -1;
    QTest::newRow("array of arrays") << QByteArray("[[]]") << -1;
}

void TestExifTool::parseJSON()
{
    QFETCH(QByteArray, output);
    QFETCH(int, expectedCount);
    const JsonResult result = parseExifToolJSON(output);
    QCOMPARE(result ? int(result->size()) : -1, expectedCount);
}

void TestExifTool::jsonFromFakeTool_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("expectedCount"); // -1: nothing

    QTest::newRow("prints empty list") << QStringLiteral("print '[]';") << 0;
    QTest::newRow("prints nothing") << QStringLiteral("exit 0;") << -1;
    QTest::newRow("prints non-JSON") << QStringLiteral("print qq{1 image files read\\n};") << -1;
    QTest::newRow("exits 1 with valid JSON")
        << QStringLiteral(R"(print q{[{"SourceFile":"/a.jpg"},{"SourceFile":"/b.jpg"}]}; exit 1;)") << 2;
    QTest::newRow("JSON plus errors on standard error")
        << QStringLiteral(R"(print STDERR 'Error: bad file' x 20000; print q{[{"SourceFile":"/a"}]};)")
        << 1;
}

void TestExifTool::jsonFromFakeTool()
{
    QFETCH(QString, code);
    QFETCH(int, expectedCount);
    const JsonResult result = runExifToolJSON(perlTool(code), {QStringLiteral("/a.jpg")}, 30);
    QCOMPARE(result ? int(result->size()) : -1, expectedCount);

    // The same through the process-wide command.
    overrideExifToolCommand(perlTool(code));
    const JsonResult viaOverride = runExifToolJSON({QStringLiteral("/a.jpg")}, 30);
    QCOMPARE(viaOverride ? int(viaOverride->size()) : -1, expectedCount);
}

void TestExifTool::jsonLargeOutputOnWorkerThread()
{
    // About 2.5 MB of output, far beyond a pipe's buffer, read on a worker
    // thread that has no running event loop.
    const ExifToolCommand tool = perlTool(QStringLiteral(
        R"(print '['; for my $i (1..20000) { print '{"SourceFile":"/f' . $i . '.jpg","Pad":"' . ('x' x 100) . '"},'; } print '{}]';)"));
    JsonResult result;
    std::unique_ptr<QThread> worker(QThread::create([&] { result = runExifToolJSON(tool, {}, 60); }));
    worker->start();
    QVERIFY(worker->wait(60000));
    QVERIFY(result.has_value());
    QCOMPARE(result->size(), 20001);
    QCOMPARE(result->at(19999).value("SourceFile").toString(), QStringLiteral("/f20000.jpg"));
}

void TestExifTool::jsonCommandLine()
{
    const QString log = m_dir.filePath("json-args");
    ExifToolCommand tool = argumentRecorder(log);
    const QStringList args{QStringLiteral("-Make"), QStringLiteral("/photos/a b.jpg")};
    const JsonResult result = runExifToolJSON(tool, args, 30);
    QVERIFY(result && result->isEmpty());
    QCOMPARE(readRecordedArguments(log),
             (QStringList{"-api", "LargeFileSupport=1", "-json", "-Make", "/photos/a b.jpg"}));
}

void TestExifTool::jsonTimeOut_data()
{
    QTest::addColumn<bool>("ignoresTerminate");
    QTest::newRow("tool ignores terminate: killed after it") << true;
    QTest::newRow("tool ends on terminate") << false;
}

void TestExifTool::jsonTimeOut()
{
    QFETCH(bool, ignoresTerminate);
    const QString pidFile = m_dir.filePath(QStringLiteral("pid-%1").arg(ignoresTerminate));
    const QString termFile = m_dir.filePath(QStringLiteral("term-%1").arg(ignoresTerminate));
    // Sets its signal handlers first, then records its pid (so a pid file
    // says the handlers were in place), prints the start of a JSON array and
    // never ends. On the terminate signal it records that it came; the
    // stubborn one also ignores the interrupt signal, so only a kill stops it.
    const ExifToolCommand tool = perlTool(
        QStringLiteral("BEGIN { %3$SIG{TERM} = sub { open my $f, '>', q{%2}; print $f 'terminated'; close $f; %4 }; }"
                       "$| = 1; open my $p, '>', q{%1}; print $p $$; close $p;"
                       "print q{[{\"SourceFile\":\"/a.jpg\"}}; while (1) { select(undef, undef, undef, 0.05) }")
            .arg(pidFile, termFile, ignoresTerminate ? QStringLiteral("$SIG{INT} = 'IGNORE'; ") : QString(),
                 ignoresTerminate ? QString() : QStringLiteral("exit 0;")));

    // The runner must stop and reap the tool itself, not leave it to the
    // process object's destructor.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Destroyed while process")));
    // A loaded machine can take longer than the limit to start the tool:
    // then the signal comes before the handlers and shows nothing, and the
    // tool is run again with a longer limit.
    for (const double timeout : {1.0, 4.0, 16.0, 60.0}) {
        QFile::remove(pidFile);
        QFile::remove(termFile);
        QElapsedTimer clock;
        clock.start();
        const JsonResult result = runExifToolJSON(tool, {}, timeout);
        const qint64 elapsedMs = clock.elapsed();
        QVERIFY(!result.has_value());
        QVERIFY2(elapsedMs >= qint64(timeout * 1000), qPrintable(QString::number(elapsedMs)));
        if (QFile::exists(pidFile))
            break;
    }
    QVERIFY2(QFile::exists(pidFile), "the tool never set its handlers within a minute");

    // The terminate signal came first, and reached the tool's handler.
    QVERIFY(QFile::exists(termFile));

    // Gone and reaped: a zombie would still answer signal 0. The stubborn
    // tool ignores both polite signals, so it is gone only if it was killed.
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const pid_t toolPid = pid.readAll().toInt();
    QVERIFY(toolPid > 0);
    errno = 0;
    QCOMPARE(::kill(toolPid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

void TestExifTool::jsonWithoutTimeOutWaits()
{
    const ExifToolCommand slow = perlTool(
        QStringLiteral(R"(use Time::HiRes qw(sleep); sleep 0.6; print q{[{"SourceFile":"/a"}]};)"));
    QElapsedTimer clock;
    clock.start();
    const JsonResult waited = runExifToolJSON(slow, {}, 0);
    QVERIFY(waited && waited->size() == 1);
    QVERIFY(clock.elapsed() >= 550);

    QVERIFY(!runExifToolJSON(slow, {}, 0.2).has_value());
}

void TestExifTool::pausedToolIsNotTimedOut_data()
{
    QTest::addColumn<bool>("wholeProcessGroup");
    QTest::newRow("the tool stopped and continued") << false;
    QTest::newRow("this process and the tool stopped together") << true;
}

void TestExifTool::pausedToolIsNotTimedOut()
{
    QFETCH(bool, wholeProcessGroup);
    // A tool that needs 1 s of its own time, in short steps, so that it is
    // still at work after a pause; it is stopped 25 s, well past its 20 s
    // limit (which leaves room for a start that a machine loaded by builds
    // and disk writers stretches to many seconds), and then goes on.
    //
    // It takes a process group of its own before it says its pid. In the
    // group of this program it would be hung up in the middle of its pause
    // whenever the shell that started the tests ends meanwhile (a test loop
    // left running in the background, say): a process group that loses its
    // last parent outside it while one of its members is stopped gets SIGHUP
    // and SIGCONT from the system, and the tool would end by the hang-up,
    // without a result and without having been timed out.
    const QString pidFile = m_dir.filePath(QStringLiteral("paused-%1.pid").arg(wholeProcessGroup));
    const ExifToolCommand tool = perlTool(
        QStringLiteral("use Time::HiRes qw(sleep); setpgrp(0, 0); open my $p, '>', q{%1}.'.tmp'; print $p $$; close $p;"
                       "rename q{%1}.'.tmp', q{%1}; sleep 0.1 for 1..10; print q{[{\"SourceFile\":\"/a.jpg\"}]};")
            .arg(pidFile));
    const auto toolPid = [&pidFile]() -> pid_t {
        QFile pid(pidFile);
        return pid.open(QIODevice::ReadOnly) ? pid_t(pid.readAll().toInt()) : 0;
    };

    QProcess pauser; // used when this process is stopped too: it cannot wake itself
    std::thread stopper;
    // This program, stopped itself, would get the same hang-up as the tool
    // above when the shell that started it ends meanwhile, and end by it:
    // the hang-up is ignored for the pause. The SIGCONT that comes with it
    // merely wakes this process before the tool.
    struct sigaction ignoreHangUp = {};
    struct sigaction formerHangUp = {};
    ignoreHangUp.sa_handler = SIG_IGN;
    if (wholeProcessGroup)
        QCOMPARE(::sigaction(SIGHUP, &ignoreHangUp, &formerHangUp), 0);
    const auto restoreHangUp = qScopeGuard([&] {
        if (wholeProcessGroup)
            ::sigaction(SIGHUP, &formerHangUp, nullptr);
    });
    if (wholeProcessGroup) {
        // A shell outside this process stops the tool and this process, then
        // wakes the tool first: a runner that took the tool's state alone for
        // its running time would count the whole pause.
        pauser.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("while [ ! -s '%1' ]; do sleep 0.02; done; t=$(cat '%1');"
                                     "kill -STOP $t %2; sleep 25; kill -CONT $t; sleep 0.1; kill -CONT %2")
                          .arg(pidFile)
                          .arg(QCoreApplication::applicationPid())});
        QVERIFY(pauser.waitForStarted());
    } else {
        stopper = std::thread([&] {
            pid_t pid = 0;
            for (int i = 0; i < 6000 && (pid = toolPid()) <= 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (pid <= 0)
                return; // never started: the result below says so
            ::kill(pid, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(25000));
            ::kill(pid, SIGCONT);
        });
    }

    const ExifToolJSONRead read = readExifToolJSON(tool, {}, ExifToolRunLimits{20.0, {}});
    if (stopper.joinable())
        stopper.join();
    if (wholeProcessGroup)
        QVERIFY(pauser.waitForFinished(60000));
    // Timed out: the pause counted as running time. Not timed out: the tool
    // ended without a result, by a signal or an error of its own.
    QVERIFY2(read.objects.has_value(),
             qPrintable(QStringLiteral("no result; timed out: %1; running time counted: %2 ms of the 20 s limit")
                            .arg(read.timedOut ? QStringLiteral("yes") : QStringLiteral("no"))
                            .arg(read.runningMs)));
    QCOMPARE(read.objects->size(), 1);
}

void TestExifTool::runExitStatus_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("expected");

    QTest::newRow("status 0") << QStringLiteral("exit 0;") << true;
    QTest::newRow("status 1") << QStringLiteral("exit 1;") << false;
    QTest::newRow("killed by a signal") << QStringLiteral("kill 'KILL', $$; sleep 5;") << false;
    // Output that is never read must not stall the tool on a full pipe.
    QTest::newRow("large output discarded")
        << QStringLiteral("print STDOUT 'x' x 3000000; print STDERR 'y' x 3000000; exit 0;") << true;
}

void TestExifTool::runExitStatus()
{
    QFETCH(QString, code);
    QFETCH(bool, expected);
    QCOMPARE(runExifTool(perlTool(code), {QStringLiteral("/a.jpg")}), expected);
    QCOMPARE(runExifTool(ExifToolCommand{m_dir.filePath("no-such-tool"), {}}, {}), false);
}

void TestExifTool::writerCommandLines_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");

    const QStringList base{"-api", "LargeFileSupport=1"};
    // Into a new file: the output is the tool's standard output, the name
    // after every option, made absolute.
    QTest::newRow("strip GPS into a new file")
        << "gps into" << "/photos/a.jpg"
        << base + QStringList{"-gps*=", "-LocationInformation=", "-o", "-", "/photos/a.jpg"};
    QTest::newRow("strip all into a new file, relative")
        << "all into" << "-dash.jpg"
        << base + QStringList{"-all=", "-o", "-", QDir::current().absoluteFilePath("-dash.jpg")};
}

void TestExifTool::writerCommandLines()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QStringList, expected);

    const QString log = m_dir.filePath("writer-args-" + operation);
    QFile::remove(log);
    overrideExifToolCommand(argumentRecorder(log));
    QFile output(m_dir.filePath("writer-output-" + operation));
    QVERIFY(output.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(operation == "gps into" ? exifToolStripGPSInto(path, output.handle())
                                    : exifToolStripAllInto(path, output.handle()));
    QCOMPARE(readRecordedArguments(log), expected);
}

void TestExifTool::noToolMeansNeutralResults()
{
    const QString file = m_dir.filePath("untouched.jpg");
    QVERIFY(writeFile(file, "not really a jpeg", kPlain));
    overrideExifToolCommand(std::nullopt);

    QVERIFY(!runExifTool({QStringLiteral("-ver")}));
    QVERIFY(!runExifToolJSON({file}, 30).has_value());
    QFile output(m_dir.filePath("untouched-output.jpg"));
    QVERIFY(output.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(!exifToolStripGPSInto(file, output.handle()));
    QVERIFY(!exifToolStripAllInto(file, output.handle()));

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("not really a jpeg"));
}

void TestExifTool::hungWriteIsEnded_data()
{
    QTest::addColumn<QString>("how"); // "cancel" or "time limit"
    QTest::newRow("cancel ends a hung strip") << "cancel";
    QTest::newRow("time limit ends a hung write") << "time limit";
}

void TestExifTool::hungWriteIsEnded()
{
    QFETCH(QString, how);
    // A stand-in tool that starts writing the new file, records its pid and
    // then hangs, ignoring the terminate signal.
    const QString photo = m_dir.filePath(QStringLiteral("hang-%1.jpg").arg(how.size()));
    const QString pidFile = photo + QStringLiteral(".pid");
    QVERIFY(writeFile(photo, "the photo's bytes", kPlain));
    // Its pid is written last, so a pid file says the tool is hanging in the
    // middle of its write.
    const ExifToolCommand tool = perlTool(
        QStringLiteral("BEGIN { $SIG{TERM} = 'IGNORE'; }"
                       "$| = 1; print 'half';"
                       "open my $p, '>', q{%1}.'.tmp'; print $p $$; close $p; rename q{%1}.'.tmp', q{%1};"
                       "while (1) { sleep 1 }")
            .arg(pidFile));

    bool ok = true;
    if (how == QLatin1String("cancel")) {
        overrideExifToolCommand(tool);
        QElapsedTimer clock;
        clock.start();
        QFile output(photo + QStringLiteral(".stripped"));
        QVERIFY(output.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ok = exifToolStripAllInto(photo, output.handle(),
                                  [&] { return QFile::exists(pidFile) && clock.elapsed() > 300; });
        // Stopped at all, not how soon: the limit only guards against a hang.
        QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    } else {
        // The writers' own limit is a minute or more; the runner takes any. A
        // loaded machine can take longer than the limit to start the tool:
        // then it is run again with a longer one.
        for (const double timeout : {1.0, 4.0, 16.0, 60.0}) {
            QFile::remove(pidFile);
            ok = runExifTool(tool, {QStringLiteral("-all="), QStringLiteral("-overwrite_original"), photo},
                             ExifToolRunLimits{timeout, {}});
            if (QFile::exists(pidFile))
                break;
        }
    }

    QVERIFY(!ok);
    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    const pid_t toolPid = pid.readAll().toInt();
    QVERIFY(toolPid > 0);
    errno = 0;
    QCOMPARE(::kill(toolPid, 0), -1); // gone and reaped
    QCOMPARE(errno, ESRCH);
    // The photo is as it was.
    QFile f(photo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("the photo's bytes"));
    // The limit of a real write grows with the file's size.
    QVERIFY(exifToolWriteTimeout(0) >= 60);
    QVERIFY(exifToolWriteTimeout(qint64(4) << 30) > exifToolWriteTimeout(0) + 600);
}

void TestExifTool::writeIntoNewFile_data()
{
    QTest::addColumn<QString>("code");     // the stand-in tool
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QByteArray>("output"); // what the output file holds afterwards
    QTest::newRow("written") << "print 'stripped'; exit 0;" << true << QByteArray("stripped");
    QTest::newRow("failed after writing part of it") << "print 'strip'; exit 1;" << false << QByteArray("strip");
    // Only its standard output reaches the file: nothing to read on its
    // input, and what it says on its error output goes nowhere.
    QTest::newRow("input empty, errors apart")
        << "print STDERR 'Warning: minor'; my $in = <STDIN>; print defined $in ? 'read input' : 'stripped';"
        << true << QByteArray("stripped");
    QTest::newRow("large output") << "print 'x' x 3000000; exit 0;" << true << QByteArray(3000000, 'x');
    QTest::newRow("killed by a signal") << "$| = 1; print 'half'; kill 'KILL', $$; sleep 5;" << false << QByteArray("half");
}

// The strip into a new file leaves the photo alone and writes what it
// becomes only into the descriptor it is given, through the tool's standard
// output; the tool's exit status tells whether that is the whole file.
void TestExifTool::writeIntoNewFile()
{
    QFETCH(QString, code);
    QFETCH(bool, expected);
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writeFile(photo, "the photo's bytes", kPlain));
    QFile written(dir.filePath(QStringLiteral("a.jpg.1.__partial")));
    QVERIFY(written.open(QIODevice::ReadWrite | QIODevice::NewOnly));
    overrideExifToolCommand(perlTool(code));

    QCOMPARE(exifToolStripGPSInto(photo, written.handle()), expected);
    QFile original(photo);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), QByteArray("the photo's bytes"));
    QVERIFY(written.seek(0));
    QCOMPARE(written.readAll(), output);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
    QVERIFY(!exifToolStripAllInto(photo, -1));
}

QTEST_GUILESS_MAIN(TestExifTool)
#include "tst_exiftool.moc"
