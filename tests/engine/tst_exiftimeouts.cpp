// The run's log of the files ExifTool was stuck on: each named with the time
// waited for it, and a long list cut short with a count of the rest; and a
// whole run in which ExifTool gets stuck on one file.

#include "EngineTestSupport.h"
#include "ExifTool.h"
#include "OrganizerEngine.h"
#include "ParallelExifBatches.h"
#include "RunFileStages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

class ExifTimeOutsTest : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void stuckFileThroughAWholeRun();
};

void ExifTimeOutsTest::lines_data()
{
    QTest::addColumn<int>("stuck");
    QTest::addColumn<QStringList>("expected");

    const auto line = [](int i, int seconds) {
        return QStringLiteral("⚠ ExifTool was stuck on /card/clip_%1.mp4; gave up on it after %2 s, and the rest of "
                              "its batch was read without it")
            .arg(i)
            .arg(seconds);
    };
    QTest::newRow("none") << 0 << QStringList();
    QTest::newRow("one") << 1 << QStringList{line(0, 30)};
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many.append(line(i, i % 2 ? 60 : 30));
    QTest::newRow("twenty, all named") << 20 << many;
    many.append(QStringLiteral("⚠ ExifTool was stuck on 5 more file(s) as well"));
    QTest::newRow("twenty-five, the rest counted") << 25 << many;
}

void ExifTimeOutsTest::lines()
{
    QFETCH(int, stuck);
    QFETCH(QStringList, expected);
    BatchExifResult result;
    for (int i = 0; i < stuck; ++i)
        result.timeOuts.append({QStringLiteral("/card/clip_%1.mp4").arg(i), i % 2 ? 60.0 : 30.0});
    QCOMPARE(exifTimeOutLines(result), expected);
}

namespace {

// A fake ExifTool in perl: notes each start and each file it gets stuck on in
// `log`, answers with a CreateDate for every absolute path, and holds a file
// named SLOW (behind the name it is handed) open and sleeps (until its time limit ends it).
ExifToolCommand stuckTool(const QString &log)
{
    return ExifToolCommand{
        QStringLiteral("/usr/bin/perl"),
        {QStringLiteral("-e"),
         QStringLiteral("sub note { open my $l, '>>', q{%1} or die; print $l @_, qq{\\n}; close $l; }"
                        "note(qq{pid $$});"
                        // The file's own path behind the name of the open file it is handed.
                        "sub real { my $p = readlink $_[0]; defined $p && $p =~ m{^/proc/} ? (readlink($p) // $_[0]) : $_[0] }"
                        "my @o; for my $f (grep { m{^/} } @ARGV) {"
                        "  if (real($f) =~ /SLOW/) { open my $h, '<', $f or die; note(qq{stuck $f}); sleep 600; }"
                        "  push @o, qq{{\"SourceFile\":\"$f\",\"CreateDate\":\"2020:02:03 04:05:06\"}}; }"
                        "print '[', join(',', @o), ']';")
             .arg(log),
         QStringLiteral("--")}};
}

// The lines of the fake tool's log that begin with `prefix`.
int toolLogLines(const QString &path, const QByteArray &prefix)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace

// A dry run of eight videos, the sixth of which ExifTool gets stuck on,
// through the fake tool with a short time limit: the run ends, the seven
// others of the stuck file's chunk are dated by ExifTool, and the log names
// the stuck file once.
void ExifTimeOutsTest::stuckFileThroughAWholeRun()
{
    if (!QFileInfo(QStringLiteral("/usr/bin/perl")).isExecutable())
        QSKIP("perl is needed for the fake tool");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("card"));
    const QString dest = dir.filePath(QStringLiteral("sorted"));
    QVERIFY(QDir().mkpath(dest));
    QStringList files;
    for (int i = 0; i < 8; ++i) {
        const QString name = QString::fromLatin1(i == 5 ? "clip_%1_SLOW.mp4" : "clip_%1.mp4").arg(i);
        QVERIFY(makeFile(source, name));
        QFile file(source + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2015, 3, 4), QTime(10, 0)), QFileDevice::FileModificationTime));
        files.append(file.fileName());
    }
    const QString slow = files.at(5);

    const QString toolLog = dir.filePath(QStringLiteral("tool.log"));
    overrideExifToolCommand(stuckTool(toolLog));
    // The other reads take a few milliseconds; the limit leaves a loaded
    // machine room to start the tool and reach the slow file.
    setExifReadTimeOut(10);
    const auto restore = qScopeGuard([] {
        setExifReadTimeOut(0);
        clearExifToolCommandOverride();
    });

    Options options;
    options.dryRun = true;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = true;
    OrganizerEngine engine;
    // The limit only guards against a hang.
    QVERIFY(runToEnd(engine, {source}, dest, options, 600'000));
    engine.flushLog();
    const QStringList log = engine.logLines();

    const QStringList stuckLines = log.filter(QStringLiteral("ExifTool was stuck on"));
    QCOMPARE(stuckLines.size(), 1);
    const QRegularExpression stuckLine(
        QStringLiteral("^⚠ ExifTool was stuck on %1; gave up on it after \\d+ s, and the rest of its batch was "
                       "read without it$")
            .arg(QRegularExpression::escape(slow)));
    QVERIFY2(stuckLine.match(stuckLines.first()).hasMatch(), qPrintable(stuckLines.first()));
    QCOMPARE(linesStartingWith(log, QStringLiteral("ExifTool batch: ")),
             QStringList{QStringLiteral("ExifTool batch: 7 dates, 0 cameras from 8 files")});
    QCOMPARE(linesStartingWith(log, QStringLiteral("⚠ ExifTool gave no reading")),
             QStringList{QStringLiteral("⚠ ExifTool gave no reading for 1 of 8 files (time-out or failure); they "
                                        "are dated from other evidence")});

    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), 8);
    for (const PlanRow &row : rows) {
        const bool byExifTool = row.decisionLog.startsWith(QStringLiteral("chosen=ExifTool "));
        QVERIFY2(byExifTool == (row.source != slow), qPrintable(row.source + QStringLiteral(": ") + row.decisionLog));
        if (byExifTool)
            QCOMPARE(row.resolvedDate, QStringLiteral("2020-02-03 04:05:06"));
    }
    // One chunk, in which the tool got stuck on the slow file once, or
    // twice when it is read again alone, never once per halving.
    const int stuck = toolLogLines(toolLog, "stuck ");
    QVERIFY2(stuck >= 1 && stuck <= 2, qPrintable(QString::number(stuck)));
}

QTEST_GUILESS_MAIN(ExifTimeOutsTest)
#include "tst_exiftimeouts.moc"
