// Writing the system's own files into a destination someone else shares:
// whatever stands at the name (a link to a file elsewhere, a dangling link,
// a pipe, a folder) is never written through nor replaced, a regular file
// only where the caller asks, and a failed write leaves the folder as it was.

#include "TestFiles.h"

#include "DestinationWrite.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>

// Checks how the destination writer places its file in a folder it may share. Each test makes its
// own QTemporaryDir, sets something up at the wished name, and drives writeIntoFolder or
// DestinationFile with a numberedName generator and an Existing policy. It then reads the folder
// back. The last test records the file's device and inode before the write, swaps the name out
// between write() and commit(), and expects commit() to replace only that same file.
class DestinationWriteTest : public QObject
{
    Q_OBJECT

private slots:
    void whatStandsAtTheName_data();
    void whatStandsAtTheName();
    void failedWriteLeavesNothing();
    void replacesOnlyTheFileItWasGiven_data();
    void replacesOnlyTheFileItWasGiven();
};

namespace {

// QDir::System brings in pipes and dangling links, and sorting by name lets an empty folder
// compare equal to an empty QStringList.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void DestinationWriteTest::whatStandsAtTheName_data()
{
    QTest::addColumn<QString>("standing"); // what is at "report.csv" before the write
    // When true, the write uses Existing::replaceRegularFile, otherwise Existing::keep; writtenAs
    // is the name expected to hold the new bytes, and taken is whether the wished name was
    // reported as taken.
    QTest::addColumn<bool>("replaceRegular");
    QTest::addColumn<QString>("writtenAs");
    QTest::addColumn<bool>("taken");
    QTest::newRow("nothing") << "nothing" << true << "report.csv" << false;
    QTest::newRow("an older report, replaced") << "file" << true << "report.csv" << false;
    // Only a regular file under replaceRegularFile gives way; every other row expects the fallback
    // report_2.csv, with the old entry left standing.
    QTest::newRow("a file, kept where nothing may be replaced") << "file" << false << "report_2.csv" << true;
    QTest::newRow("a link to a file elsewhere") << "link" << true << "report_2.csv" << true;
    QTest::newRow("a dangling link") << "dangling" << true << "report_2.csv" << true;
    QTest::newRow("a named pipe") << "fifo" << true << "report_2.csv" << true;
    QTest::newRow("a folder") << "folder" << true << "report_2.csv" << true;
}

void DestinationWriteTest::whatStandsAtTheName()
{
    QFETCH(QString, standing);
    QFETCH(bool, replaceRegular);
    QFETCH(QString, writtenAs);
    QFETCH(bool, taken);
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("dest"));
    // The victim lies outside dest, so the link "../victim/.bashrc", resolved from dest, points at
    // a file the write must never reach.
    const QString victim = base.filePath(QStringLiteral("victim/.bashrc"));
    QVERIFY(writeFile(victim, "the user's own file"));
    QVERIFY(QDir().mkpath(dest));
    const QString name = dest + QStringLiteral("/report.csv");
    if (standing == QLatin1String("file"))
        QVERIFY(writeFile(name, "last run's report"));
    else if (standing == QLatin1String("link"))
        QVERIFY(QFile::link(QStringLiteral("../victim/.bashrc"), name));
    else if (standing == QLatin1String("dangling"))
        QVERIFY(QFile::link(base.filePath(QStringLiteral("victim/new")), name));
    else if (standing == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    else if (standing == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(name));

    const auto existing = replaceRegular ? DestinationFile::Existing::replaceRegularFile : DestinationFile::Existing::keep;
    QString failure;
    const std::optional<DestinationFile::Placed> placed =
        writeIntoFolder(dest, [](int attempt) { return numberedName(QStringLiteral("report.csv"), attempt); },
                        existing, "new report\n", &failure);
    QVERIFY2(placed, qPrintable(failure));
    QCOMPARE(placed->name, writtenAs);
    QCOMPARE(placed->wishedNameTaken, taken);
    QCOMPARE(readFile(dest + QLatin1Char('/') + writtenAs), QByteArray("new report\n"));
    // Nothing reached through the name, nothing made where a link points.
    QCOMPARE(readFile(victim), QByteArray("the user's own file"));
    // Following the dangling link would have created victim/new, so its absence shows the name was
    // not written through.
    QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("victim/new"))));
    if (standing == QLatin1String("link") || standing == QLatin1String("dangling"))
        QVERIFY(QFileInfo(name).isSymLink());
    if (standing == QLatin1String("file") && !replaceRegular)
        QCOMPARE(readFile(name), QByteArray("last run's report"));
    // No temporary file is left beside it.
    for (const QString &entry : entriesOf(dest))
        QVERIFY2(!entry.endsWith(QLatin1String(".tmp")), qPrintable(entry));
}

void DestinationWriteTest::failedWriteLeavesNothing()
{
    QTemporaryDir base;
    const auto nameFor = [](int attempt) { return numberedName(QStringLiteral("plan.csv"), attempt); };
    // No such folder: nothing is made anywhere.
    DestinationFile missing(base.filePath(QStringLiteral("absent")), nameFor, DestinationFile::Existing::keep);
    // With the folder missing, write() already fails, commit() returns no value and failure()
    // holds the reason.
    QVERIFY(!missing.write("x"));
    QVERIFY(!missing.commit());
    QVERIFY(!missing.failure().isEmpty());
    QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("absent"))));
    // Dropped before commit(): the temporary file goes, the name stays free.
    {
        // This writes into base itself, and the object is destroyed at the closing brace without
        // commit() ever being called.
        DestinationFile dropped(base.path(), nameFor, DestinationFile::Existing::keep);
        QVERIFY(dropped.write("half"));
    }
    QCOMPARE(entriesOf(base.path()), QStringList());
}

void DestinationWriteTest::replacesOnlyTheFileItWasGiven_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens to "run.json" while the new bytes are written
    QTest::addColumn<bool>("replaced");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("another file put in its place") << "other file" << false;
    QTest::newRow("removed") << "removed" << false;
    QTest::newRow("a link put in its place") << "link" << false;
}

void DestinationWriteTest::replacesOnlyTheFileItWasGiven()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, replaced);
    QTemporaryDir base;
    const QString name = base.filePath(QStringLiteral("run.json"));
    QVERIFY(writeFile(name, "as read"));
    // Zero-initialised; only the device and inode are used, and stat() must succeed before they
    // are.
    struct stat read {};
    QCOMPARE(::stat(QFile::encodeName(name).constData(), &read), 0);
    // Only attempt 1 yields a name; later attempts get an empty string, so there is no fallback
    // name for the writer to use when run.json is no longer the file that was read.
    const auto nameFor = [](int attempt) { return attempt == 1 ? QStringLiteral("run.json") : QString(); };
    std::optional<DestinationFile> file;
    file.emplace(base.path(), nameFor, DestinationFile::Existing::replaceRegularFile);
    // commit() may replace run.json only while it is still this device and inode.
    file->replaceOnly(read.st_dev, read.st_ino);
    QVERIFY(file->write("new"));
    // Made beside it and renamed over it, so that it never gets the inode
    // number the file read just gave back.
    const QString beside = base.filePath(QStringLiteral("beside"));
    if (meanwhile == QLatin1String("other file"))
        QVERIFY(writeFile(beside, "someone else's"));
    else if (meanwhile == QLatin1String("link"))
        QVERIFY(QFile::link(base.filePath(QStringLiteral("elsewhere")), beside));
    if (meanwhile == QLatin1String("removed"))
        QVERIFY(QFile::remove(name));
    else if (meanwhile != QLatin1String("nothing"))
        QCOMPARE(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(name).constData()), 0);
    // Only the "nothing" row keeps the recorded file at the name; after a removal, a swapped-in
    // file or a swapped-in link, commit() must return no value.
    QCOMPARE(file->commit().has_value(), replaced);
    // Destroying the writer here lets it drop its temporary file before the folder is scanned for
    // ".tmp" entries.
    file.reset();
    // In the link row, "elsewhere" never existed, so a link that is still there and still dangling
    // shows commit() neither replaced it nor wrote through it.
    if (replaced)
        QCOMPARE(readFile(name), QByteArray("new"));
    else if (meanwhile == QLatin1String("other file"))
        QCOMPARE(readFile(name), QByteArray("someone else's"));
    else if (meanwhile == QLatin1String("removed"))
        QVERIFY(!QFileInfo::exists(name));
    else
        QVERIFY(QFileInfo(name).isSymLink() && !QFileInfo::exists(base.filePath(QStringLiteral("elsewhere"))));
    for (const QString &entry : entriesOf(base.path()))
        QVERIFY2(!entry.endsWith(QLatin1String(".tmp")), qPrintable(entry));
}

QTEST_GUILESS_MAIN(DestinationWriteTest)
#include "tst_destinationwrite.moc"
