// A real run in copy mode makes its copies on several threads ahead of their
// turn. What it leaves and what it says must still read as if one file had
// been done after the other: the log in file order, the undo entries in plan
// order, every copy complete and checked, no temporary file left, and a
// name clash resolved against the copies already in place.

#include "EngineTestSupport.h"
#include "TestFiles.h"

#include "FileHash.h"
#include "FileName.h"
#include "OrganizerEngine.h"
#include "UndoManifestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace EngineTest;

namespace {

// `count` photos named with their shoot time (one second apart), each with
// its own bytes; every seventh one is larger than one copy block.
bool makePhotos(const QString &folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("IMG_20190704_12%1%2.jpg")
                                 .arg(i / 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        QByteArray bytes = QByteArray::number(i).repeated(i % 7 == 0 ? 700000 : 50);
        if (!writeFile(folder + QLatin1Char('/') + name, bytes))
            return false;
    }
    return true;
}

QStringList partialFiles(const QString &root)
{
    QStringList found;
    QDirIterator it(root, {QStringLiteral("*.__partial")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// The decision lines ("chosen=...") and the "✓ Copied" lines, in log order.
QStringList decisionAndCopyLines(const QStringList &lines)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("chosen=")) || line.startsWith(QStringLiteral("✓ Copied: ")))
            found.append(line);
    }
    return found;
}

// Checks that the decision line of each file is followed by its own copy
// line, file after file: the time in the decision names the file.
void verifyFileOrder(const QStringList &lines)
{
    QVERIFY2(lines.size() % 2 == 0, qPrintable(lines.join(QLatin1Char('\n'))));
    static const QRegularExpression time(QStringLiteral("=2019-07-04 12:(\\d\\d):(\\d\\d)"));
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        QVERIFY2(lines.at(i).startsWith(QLatin1String("chosen=")), qPrintable(lines.at(i)));
        const QRegularExpressionMatch match = time.match(lines.at(i));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
        const QString name = QStringLiteral("IMG_20190704_12") + match.captured(1) + match.captured(2) + ".jpg";
        QVERIFY2(lines.at(i + 1).startsWith(QStringLiteral("✓ Copied: ") + name + QStringLiteral(" → ")),
                 qPrintable(lines.at(i) + QLatin1Char('\n') + lines.at(i + 1)));
    }
}

} // namespace

class CopyAheadTest : public QObject
{
    Q_OBJECT

private slots:
    void wholeRunReadsInFileOrder();
    void clashIsResolvedAgainstCopiesInPlace_data();
    void clashIsResolvedAgainstCopiesInPlace();
    void cancelFinishesTheCopiesStarted();
    void sidecarCopyLeavesALaterFilesCopyAlone();
};

void CopyAheadTest::wholeRunReadsInFileOrder()
{
    QTemporaryDir work;
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    constexpr int count = 150;
    QVERIFY(makePhotos(source, count));

    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {source}, dest, copyOptions()));

    verifyFileOrder(decisionAndCopyLines(engine.logLines()));
    QCOMPARE(decisionAndCopyLines(engine.logLines()).size(), 2 * count);
    QCOMPARE(engine.verifyFailures(), 0);
    QCOMPARE(partialFiles(dest), QStringList());

    // The undo entries follow the plan, and every copy holds its source's
    // bytes under the digest recorded for it.
    const QList<UndoManifest> manifests = loadUndoManifests(dest);
    QCOMPARE(manifests.size(), 1);
    const QList<UndoEntry> &entries = manifests.first().entries;
    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(entries.size(), qsizetype(count));
    QCOMPARE(rows.size(), qsizetype(count));
    for (qsizetype i = 0; i < count; ++i) {
        QCOMPARE(entries.at(i).source, rows.at(i).source);
        QCOMPARE(entries.at(i).destination, rows.at(i).destination);
        QCOMPARE(readFile(entries.at(i).destination), readFile(entries.at(i).source));
        QCOMPARE(entries.at(i).sha256, sha256OfFile(entries.at(i).source));
    }
}

void CopyAheadTest::clashIsResolvedAgainstCopiesInPlace_data()
{
    QTest::addColumn<ConflictPolicy>("policy");
    QTest::addColumn<QString>("firstPlaced");  // where the first file ends up ("" = not copied)
    QTest::addColumn<QString>("secondPlanned"); // the second file's planned and final name

    // The name both files want is taken on disk before the run.
    QTest::newRow("rename: the first copy takes (1), the second (2)")
        << ConflictPolicy::rename << "2019-07-04_123456_IMG_20190704_123456 (1).jpg"
        << "2019-07-04_123456_IMG_20190704_123456 (2).jpg";
    QTest::newRow("skip: the first is left out, the second takes (1)")
        << ConflictPolicy::skip << "" << "2019-07-04_123456_IMG_20190704_123456 (1).jpg";
}

void CopyAheadTest::clashIsResolvedAgainstCopiesInPlace()
{
    QFETCH(ConflictPolicy, policy);
    QFETCH(QString, firstPlaced);
    QFETCH(QString, secondPlanned);

    QTemporaryDir work;
    const QString name = QStringLiteral("IMG_20190704_123456.jpg");
    QVERIFY(writeFile(work.filePath("one/") + name, "first"));
    QVERIFY(writeFile(work.filePath("two/") + name, "second"));
    const QString folder = work.filePath("dest/2019/07 - July");
    const QString taken = folder + QStringLiteral("/2019-07-04_123456_") + name;
    QVERIFY(writeFile(taken, "already there"));

    Options options = copyOptions();
    options.conflictPolicy = policy;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {work.filePath("one"), work.filePath("two")}, work.filePath("dest"), options));

    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).destination, folder + QLatin1Char('/') + secondPlanned);
    QCOMPARE(readFile(taken), QByteArray("already there"));
    QCOMPARE(readFile(folder + QLatin1Char('/') + secondPlanned), QByteArray("second"));
    if (!firstPlaced.isEmpty())
        QCOMPARE(readFile(folder + QLatin1Char('/') + firstPlaced), QByteArray("first"));
    QCOMPARE(partialFiles(work.filePath("dest")), QStringList());
}

void CopyAheadTest::cancelFinishesTheCopiesStarted()
{
    QTemporaryDir work;
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    constexpr int count = 600;
    QVERIFY(makePhotos(source, count));

    OrganizerEngine engine;
    // Cancels as soon as the loop reports its first progress.
    QObject::connect(&engine, &OrganizerEngine::statusTextChanged, &engine, [&engine] {
        if (engine.statusText().startsWith(QLatin1String("200 of ")))
            engine.cancelRun();
    });
    QVERIFY(runToEnd(engine, {source}, dest, copyOptions()));

    // Every file the loop decided was copied before the run stopped, and
    // nothing half-made is left behind.
    const QStringList lines = engine.logLines();
    const QStringList steps = decisionAndCopyLines(lines);
    verifyFileOrder(steps);
    QCOMPARE(partialFiles(dest), QStringList());
    QStringList copies;
    QDirIterator it(dest, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        copies.append(it.next());
    QCOMPARE(copies.size(), steps.size() / 2);
    const qsizetype stop = lines.indexOf(QStringLiteral("Cancellation requested. Stopping..."));
    if (stop >= 0) {
        QVERIFY(copies.size() < count);
        QVERIFY(lines.lastIndexOf(QRegularExpression(QStringLiteral("^✓ Copied: "))) < stop);
    }
}

void CopyAheadTest::sidecarCopyLeavesALaterFilesCopyAlone()
{
    // A RAW file and its XMP sidecar, both files of the run, with one date:
    // the sidecar goes with the RAW, copied once beside it, and is never
    // copied again on its own.
    QTemporaryDir work;
    const QString source = work.filePath("src");
    const QString dest = work.filePath("dest");
    QByteArray raw(24 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < raw.size(); i += 4096)
        raw[i] = char(i / 4096);
    QVERIFY(writeFile(source + "/IMG_0001.CR2", raw));
    QVERIFY(writeFile(source + "/IMG_0001.xmp", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"));
    const QDateTime shot(QDate(2018, 3, 4), QTime(10, 0));
    for (const QString &name : {QStringLiteral("IMG_0001.CR2"), QStringLiteral("IMG_0001.xmp")}) {
        QFile file(source + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(shot, QFileDevice::FileModificationTime));
    }

    Options options = copyOptions();
    options.namingStyle = NamingStyle::original;
    options.includeOther = true;
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {source}, dest, options));

    const QStringList lines = engine.logLines();
    QCOMPARE(linesStartingWith(lines, QStringLiteral("✗")), QStringList());
    QCOMPARE(linesStartingWith(lines, QStringLiteral("✓ Copied: ")).size(), 1);
    QCOMPARE(linesStartingWith(lines, QStringLiteral("  ↳ Sidecar: IMG_0001.xmp")).size(), 1);
    QCOMPARE(partialFiles(dest), QStringList());
    const QList<PlanRow> rows = engine.previewRows();
    QCOMPARE(rows.size(), 2); // the RAW, and its sidecar planned with it
    QCOMPARE(rows.at(1).decision, QStringLiteral("sidecar of IMG_0001.CR2"));
    const QString folder = parentPath(rows.at(0).destination);
    QCOMPARE(rows.at(1).destination, folder + "/IMG_0001.xmp");
    QCOMPARE(readFile(folder + "/IMG_0001.xmp"), readFile(source + "/IMG_0001.xmp"));
    QVERIFY(!QFile::exists(folder + "/IMG_0001 (1).xmp"));
}

QTEST_GUILESS_MAIN(CopyAheadTest)
#include "tst_copyahead.moc"
