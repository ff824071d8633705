// A run whose destination goes away while ExifTool still reads its files:
// once the run has stopped, no further ExifTool read starts, and the one
// under way is ended instead of being waited for. ExifTool is a small
// stand-in that notes every read it is started for.

#include "EngineTestSupport.h"
#include "TestFiles.h"

#include "ExifTool.h"
#include "FileOperations.h"
#include "OrganizerEngine.h"
#include "RunFileStages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using EngineTest::LogCollector;
using EngineTest::runToEnd;

namespace {

constexpr int photoCount = 5;

QString photoName(int i)
{
    return QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

// The stand-in: notes "read" and the files of each read it is started for.
// The first read takes the destination away (renamed, as an unplugged drive
// leaves it) before it answers; the second is held until it is ended (or
// for `holdSeconds`, far beyond the run's own limit); the others answer at
// once. Every answer dates each file it was given.
ExifToolCommand standIn(const QString &log, const QString &dest, const QString &aside, int holdSeconds)
{
    const QString code = QStringLiteral(
                             // The file's own path behind the name of the open file it is handed.
                             "sub real { my $p = readlink $_[0]; defined $p && $p =~ m{^/proc/} ? (readlink($p) // $_[0]) : $_[0] }"
                             "open my $l, '>>', q{%1} or die; print $l join(' ', 'read', map { real($_) } grep { m{^/} } @ARGV), qq{\\n};"
                             "close $l;"
                             "open my $c, '<', q{%1} or die; my $n = () = <$c>; close $c;"
                             "if ($n == 1) { rename q{%2}, q{%3} or die; }"
                             "if ($n == 2) { sleep %4; open my $w, '>>', q{%1}; print $w qq{woke\\n}; close $w; }"
                             "print '[', join(',', map { qq{{\"SourceFile\":\"$_\","
                             "\"DateTimeOriginal\":\"2023:05:01 10:00:00\"}} } grep { m{^/} } @ARGV), ']';")
                             .arg(log, dest, aside)
                             .arg(holdSeconds);
    return ExifToolCommand{QStringLiteral("/usr/bin/perl"), {QStringLiteral("-e"), code, QStringLiteral("--")}};
}

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The run's first look that finds the destination gone is held until the
// second read has begun, so that the run always learns of it with a read
// under way and the others still to come, wherever it looks first (the
// loop, or a copy made ahead on another thread).
class LateToNotice : public FileOperations
{
public:
    LateToNotice(QString dest, QString log) : m_dest(std::move(dest)), m_log(std::move(log)) {}

    int status(const QString &path, struct stat &status, bool followLinks) override
    {
        const int error = FileOperations::status(path, status, followLinks);
        if (error == 0 || path != m_dest)
            return error;
        // A guard against a hang only: the read begins at once.
        QDeadlineTimer guard(120'000);
        while (linesOf(m_log).filter(QStringLiteral("read ")).size() < 2 && !guard.hasExpired())
            QThread::msleep(5);
        return error;
    }

private:
    const QString m_dest;
    const QString m_log;
};

} // namespace

class StoppedReadsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void noReadStartsAfterTheDestinationWentAway_data();
    void noReadStartsAfterTheDestinationWentAway();
};

void StoppedReadsTest::cleanup()
{
    setExifReadChunking(0, 0);
    clearExifToolCommandOverride();
}

void StoppedReadsTest::noReadStartsAfterTheDestinationWentAway_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("move") << true;
    QTest::newRow("copy") << false;
}

void StoppedReadsTest::noReadStartsAfterTheDestinationWentAway()
{
    QFETCH(bool, move);
    if (!QFileInfo(QStringLiteral("/usr/bin/perl")).isExecutable())
        QSKIP("perl is needed for the ExifTool stand-in");
    QTemporaryDir card;
    QTemporaryDir drive;
    QVERIFY(card.isValid() && drive.isValid());
    for (int i = 0; i < photoCount; ++i)
        QVERIFY(writeFile(card.filePath(photoName(i)), QByteArray("photo ") + QByteArray::number(i)));
    const QString dest = drive.filePath(QStringLiteral("Library"));
    const QString aside = drive.filePath(QStringLiteral("Library (unplugged)"));
    QVERIFY(QDir().mkpath(dest));
    const QString log = drive.filePath(QStringLiteral("reads.log"));
    overrideExifToolCommand(standIn(log, dest, aside, 120));
    // One file per read, one read at a time: the reads still to come wait
    // behind the one under way.
    setExifReadChunking(1, 1);

    Options options;
    options.dryRun = false;
    options.moveOriginalsWhenReliable = move;
    options.useExifToolForImages = true;
    options.useExifToolForVideo = false;
    LateToNotice operations(dest, log);
    ScopedFileOperations installed(operations);
    OrganizerEngine engine;
    LogCollector collected(engine);
    QVERIFY(runToEnd(engine, {card.path()}, dest, options, 600'000));

    const QStringList reads = linesOf(log);
    const QString readLog = reads.join(QLatin1Char('\n'));
    // The first read took the destination away; the second was under way
    // when the run noticed, and was ended then. None began after.
    QVERIFY2(reads.filter(QStringLiteral("read ")).size() == 2, qPrintable(readLog));
    QVERIFY2(reads.first() == QStringLiteral("read ") + card.filePath(photoName(0)), qPrintable(readLog));
    QVERIFY2(reads.filter(QStringLiteral("woke")).isEmpty(), qPrintable(readLog));
    for (int i = 2; i < photoCount; ++i)
        QVERIFY2(reads.filter(photoName(i)).isEmpty(), qPrintable(readLog));

    // The run said why it stopped, and nothing was placed or lost.
    const QString all = collected.lines.join(QLatin1Char('\n'));
    QVERIFY2(!EngineTest::linesStartingWith(collected.lines, QStringLiteral("✗ The destination is gone")).isEmpty(),
             qPrintable(all));
    QVERIFY2(engine.statusText().contains(QStringLiteral("stopped: the destination is gone")),
             qPrintable(engine.statusText()));
    QCOMPARE(engine.placedCount(), 0);
    QVERIFY(!QFileInfo::exists(dest));
    for (int i = 0; i < photoCount; ++i)
        QVERIFY(QFileInfo::exists(card.filePath(photoName(i))));
}

QTEST_GUILESS_MAIN(StoppedReadsTest)
#include "tst_stoppedreads.moc"
