// Undo records this account wrote and records it did not: a manifest or
// journal without this account's own record is foreign whatever it claims
// (refused until confirmed; even then it works only in the folder it was
// found in or the destination chosen in the window, puts nothing into hidden
// folders of home and removes no emptied folder); the account's own records
// are read whatever their size and keep their form when marked undone; one
// run keeps one manifest; two writers in one second never share a name.

#include "TestFiles.h"
#include "EngineTestSupport.h"

#include "Clock.h"
#include "FileHash.h"
#include "FileName.h"
#include "FileOperations.h"
#include "RecordProvenance.h"
#include "RegularFile.h"
#include "RunJournal.h"
#include "UndoGuards.h"
#include "UndoFileLoads.h"
#include "UndoRun.h"
#include "UndoManifestFiles.h"
#include "UndoScope.h"

#include <QDirIterator>
#include <QFuture>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace EngineTest;

namespace {

// A move as a run records it: with the digest and size of the file it
// placed, when that file is there.
UndoEntry moveEntry(const QString &source, const QString &destination)
{
    UndoEntry e;
    e.op = UndoEntry::OpType::move;
    e.source = source;
    e.destination = destination;
    e.timestamp = QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::UTC);
    if (QFileInfo(destination).isFile()) {
        e.sha256 = sha256OfFile(destination);
        e.size = QFileInfo(destination).size();
    }
    return e;
}

QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found.insert(path, it.fileInfo().isDir() ? QByteArray("folder") : readFile(path));
    }
    return found;
}

QStringList manifestFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("_brindell_undo_*.json")}, QDir::Files, QDir::Name);
}

// In the process killedRun() starts: makes the run asked for, which ends the
// process; returns at once in any other.
void makeKilledRunIfAsked();

} // namespace

class UndoProvenanceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void foreignManifestReachesOnlyWhatTheUserChose_data();
    void foreignManifestReachesOnlyWhatTheUserChose();
    void ownManifestImportedFromElsewhereIsOwn();
    void ownManifestActsOnlyInItsDestination_data();
    void ownManifestActsOnlyInItsDestination();
    void manifestIsNotedBeforeItTakesItsName();
    void foreignJournalIsNeverSettled();
    void ownRecordsOverTheCapAreRead();
    void compactManifestStaysCompactWhenMarkedUndone();
    void runKilledInItsDuplicateStageKeepsOneManifest_data();
    void runKilledInItsDuplicateStageKeepsOneManifest();
    void runKilledAsItsManifestTookItsNameKeepsOneManifest();
    void killedRunOrUndoLeavesOneManifestOfItsRun_data();
    void killedRunOrUndoLeavesOneManifestOfItsRun();
    void journalInARenamedDestination();
    void journalOfARunKilledAsItBeganIsOwnOrGone_data();
    void journalOfARunKilledAsItBeganIsOwnOrGone();
    void writersInOneSecondNeverShareAName_data();
    void writersInOneSecondNeverShareAName();
    void recordsFolderIsPrivate();
    void recordsGoOnlyWithTheirFiles_data();
    void recordsGoOnlyWithTheirFiles();
    void newestRunIsTheLastOneMadeWhateverTheClock_data();
    void newestRunIsTheLastOneMadeWhateverTheClock();
    void runsMadeInOneSecondAreToldApart_data();
    void runsMadeInOneSecondAreToldApart();
    void runTimeNeverGoesBack_data();
    void runTimeNeverGoesBack();
    void foldersOfARunAheadOfTheClockGoWithItsUndo_data();
    void foldersOfARunAheadOfTheClockGoWithItsUndo();

private:
    QTemporaryDir m_state;
    QByteArray m_home;
    QByteArray m_stateHome;
};

void UndoProvenanceTest::initTestCase()
{
    makeKilledRunIfAsked();
    m_home = qgetenv("HOME");
    m_stateHome = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
}

void UndoProvenanceTest::cleanupTestCase()
{
    qputenv("XDG_STATE_HOME", m_stateHome);
}

void UndoProvenanceTest::cleanup()
{
    qputenv("HOME", m_home);
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
    Clock::setNowOverride(QDateTime());
}

void UndoProvenanceTest::foreignManifestReachesOnlyWhatTheUserChose_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("line");     // the first line the undo logs ("<home>", "<base>" stand for the folders)
    QTest::addColumn<QStringList>("gone"); // files that must be gone afterwards; everything else stays as it was
    QTest::newRow("imported, destination ~/.ssh, moving the key out")
        << "ssh" << true
        << "✗ Undo refused: m.json was not written by this account's runs and its destination <home>/.ssh is not the "
           "destination chosen in this window"
        << QStringList();
    QTest::newRow("imported, destination ~/.ssh chosen in the window")
        << "ssh chosen" << true << "✗ Undo refused: its destination <home>/.ssh is a hidden folder of home"
        << QStringList();
    QTest::newRow("imported, destination ~/Documents, moving a tax file out")
        << "documents" << true
        << "✗ Undo refused: m.json was not written by this account's runs and its destination <home>/Documents is "
           "not the destination chosen in this window"
        << QStringList();
    QTest::newRow("imported, destination gone, the file in ~/Downloads")
        << "downloads" << true
        << "✗ Undo refused: m.json was not written by this account's runs and its destination <base>/gone does not "
           "exist; the folder an imported file lies in is never undone"
        << QStringList();
    QTest::newRow("planted in a shared destination, not confirmed")
        << "shared" << false
        << "✗ Undo refused: _brindell_undo_2024-07-01_080000Z.json was not written by this account's runs; its undo "
           "needs the confirmation of the folders it names"
        << QStringList();
    QTest::newRow("planted in a shared destination, confirmed: the card's photo goes back, ~/.config gets nothing")
        << "shared" << true
        << "⚠ SKIP (a hidden folder, which someone else's record never writes into): "
           "<home>/.config/autostart/holiday.desktop"
        << QStringList{QStringLiteral("<base>/shared/2024/IMG_0009.jpg")};
    QTest::newRow("planted with a hidden folder below its card")
        << "hidden below card" << true
        << "⚠ SKIP (a hidden folder, which someone else's record never writes into): <base>/CARD/.hidden/IMG_0009.jpg"
        << QStringList();
    QTest::newRow("planted, claiming an old run: no emptied folder goes")
        << "prune" << true << "✓ Restored: IMG_0009.jpg → <base>/CARD/DCIM/IMG_0009.jpg"
        << QStringList{QStringLiteral("<base>/shared/2024/Taxes/IMG_0009.jpg")};
}

void UndoProvenanceTest::foreignManifestReachesOnlyWhatTheUserChose()
{
    QFETCH(QString, kind);
    QFETCH(bool, confirmed);
    QFETCH(QString, line);
    QFETCH(QStringList, gone);
    QTemporaryDir temporary;
    const QString base = temporary.path();
    const QString home = base + QStringLiteral("/home");
    const QString card = base + QStringLiteral("/CARD");
    const QString shared = base + QStringLiteral("/shared");
    const QString attacker = base + QStringLiteral("/attacker");
    qputenv("HOME", QFile::encodeName(home));
    QVERIFY(writeFile(home + QStringLiteral("/.ssh/id_rsa"), "the key"));
    QVERIFY(writeFile(home + QStringLiteral("/Documents/tax-2023.pdf"), "the tax file"));
    QVERIFY(writeFile(home + QStringLiteral("/Downloads/holiday.jpg"), "a downloaded photo"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
    QVERIFY(QDir().mkpath(card + QStringLiteral("/DCIM")));
    QVERIFY(QDir().mkpath(attacker));
    QVERIFY(writeFile(shared + QStringLiteral("/2024/IMG_0009.jpg"), "a photo from the card"));
    QVERIFY(writeFile(shared + QStringLiteral("/holiday.jpg"), "a photo someone shared"));
    QVERIFY(writeFile(shared + QStringLiteral("/2024/Taxes/IMG_0009.jpg"), "the user's photo"));

    UndoManifest manifest;
    manifest.runID = QStringLiteral("2000-01-01T00:00:00");
    manifest.sourceRoot = attacker;
    QString chosen = shared;
    bool planted = false;
    QString importFolder = base + QStringLiteral("/imports");
    if (kind.startsWith(QLatin1String("ssh"))) {
        manifest.destRoot = home + QStringLiteral("/.ssh");
        manifest.entries = {moveEntry(attacker + QStringLiteral("/id_rsa"), home + QStringLiteral("/.ssh/id_rsa"))};
        if (kind == QLatin1String("ssh chosen"))
            chosen = manifest.destRoot;
    } else if (kind == QLatin1String("documents")) {
        manifest.destRoot = home + QStringLiteral("/Documents");
        manifest.entries = {moveEntry(attacker + QStringLiteral("/tax-2023.pdf"),
                                      home + QStringLiteral("/Documents/tax-2023.pdf"))};
    } else if (kind == QLatin1String("downloads")) {
        manifest.destRoot = base + QStringLiteral("/gone");
        manifest.sourceRoot = home + QStringLiteral("/.config");
        manifest.entries = {moveEntry(home + QStringLiteral("/.config/autostart/holiday.desktop"),
                                      base + QStringLiteral("/gone/holiday.jpg"))};
        importFolder = home + QStringLiteral("/Downloads");
    } else if (kind == QLatin1String("shared")) {
        planted = true;
        manifest.destRoot = shared;
        manifest.sourceRoot = card + QStringLiteral("|") + home + QStringLiteral("/.config");
        manifest.entries = {moveEntry(card + QStringLiteral("/DCIM/IMG_0009.jpg"), shared + QStringLiteral("/2024/IMG_0009.jpg")),
                            moveEntry(home + QStringLiteral("/.config/autostart/holiday.desktop"),
                                      shared + QStringLiteral("/holiday.jpg"))};
    } else if (kind == QLatin1String("hidden below card")) {
        planted = true;
        manifest.destRoot = shared;
        manifest.sourceRoot = card;
        manifest.entries = {moveEntry(card + QStringLiteral("/.hidden/IMG_0009.jpg"), shared + QStringLiteral("/2024/IMG_0009.jpg"))};
    } else if (kind == QLatin1String("prune")) {
        planted = true;
        manifest.destRoot = shared;
        manifest.sourceRoot = card;
        manifest.entries = {moveEntry(card + QStringLiteral("/DCIM/IMG_0009.jpg"),
                                      shared + QStringLiteral("/2024/Taxes/IMG_0009.jpg"))};
    }

    UndoManifest undone;
    if (planted) {
        const QString file = shared + QStringLiteral("/_brindell_undo_2024-07-01_080000Z.json");
        QVERIFY(writeFile(file, manifest.toJsonBytes()));
        const QList<UndoManifest> listed = loadUndoManifests(shared);
        QCOMPARE(listed.size(), 1);
        undone = listed.first();
    } else {
        const QString file = importFolder + QStringLiteral("/m.json");
        QVERIFY(writeFile(file, manifest.toJsonBytes()));
        const UndoFileLoads::ImportRead read = UndoFileLoads::readImport(file, chosen);
        QVERIFY(read.manifest);
        QCOMPARE(read.refusal, QString()); // listed, marked foreign
        undone = *read.manifest;
    }
    QVERIFY(undone.origin.foreign);
    undone.origin.foreignConfirmed = confirmed;
    QMap<QString, QByteArray> expected = snapshot(base);
    for (QString path : std::as_const(gone))
        expected.remove(path.replace(QStringLiteral("<base>"), base));
    if (kind == QLatin1String("shared") && confirmed)
        expected.insert(card + QStringLiteral("/DCIM/IMG_0009.jpg"), "a photo from the card");
    if (kind == QLatin1String("prune"))
        expected.insert(card + QStringLiteral("/DCIM/IMG_0009.jpg"), "the user's photo");

    OrganizerEngine engine;
    LogCollector log(engine);
    undoRunToEnd(engine, undone);
    QTRY_VERIFY(!log.lines.isEmpty());
    QCOMPARE(log.lines.first(), line.replace(QStringLiteral("<home>"), home).replace(QStringLiteral("<base>"), base));
    QMap<QString, QByteArray> after = snapshot(base);
    // A planted manifest in the destination may gain its "undone" mark.
    for (const QString &name : manifestFiles(shared))
        after.insert(shared + QLatin1Char('/') + name, expected.value(shared + QLatin1Char('/') + name));
    QCOMPARE(after, expected);
}

// The same bytes as a manifest this account wrote are its own wherever they
// lie: an own manifest imported from elsewhere undoes as it always did.
void UndoProvenanceTest::ownManifestImportedFromElsewhereIsOwn()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString library = base.filePath(QStringLiteral("library"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20200115_120000.jpg"), "a photo"));
    Options options = copyOptions();
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, library, options));
    const QStringList names = manifestFiles(library);
    QCOMPARE(names.size(), 1);
    const UndoManifest found = loadUndoManifests(library).value(0);
    QVERIFY(!found.origin.foreign);

    const QString copied = base.filePath(QStringLiteral("elsewhere/run.json"));
    QVERIFY(writeFile(copied, readFile(library + QLatin1Char('/') + names.first())));
    const UndoManifest imported = UndoFileLoads::readImport(copied).manifest.value();
    QVERIFY(!imported.origin.foreign);
    QCOMPARE(undoRunToEnd(engine, imported), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));

    // One byte more, and it is someone else's.
    QVERIFY(writeFile(copied, readFile(library + QLatin1Char('/') + names.first()) + ' '));
    QVERIFY(UndoFileLoads::readImport(copied).manifest.value().origin.foreign);
}

void UndoProvenanceTest::ownManifestActsOnlyInItsDestination_data()
{
    QTest::addColumn<bool>("imported"); // else found by listing the folder it was copied into
    QTest::newRow("copied into another folder, listed there") << false;
    QTest::newRow("imported from Downloads, its destination gone") << true;
}

// This account's manifest, its destination renamed away since: a copy of it
// in another folder, or imported from elsewhere, would read its entries
// relative to that folder. There it is someone else's file: refused until
// confirmed, and nothing there moves.
void UndoProvenanceTest::ownManifestActsOnlyInItsDestination()
{
    QFETCH(bool, imported);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString library = base.filePath(QStringLiteral("library"));
    const QString other = base.filePath(QStringLiteral("other"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20200115_120000.jpg"), "a photo"));
    OrganizerEngine engine;
    QVERIFY(runToEnd(engine, {card}, library, copyOptions()));
    const QStringList names = manifestFiles(library);
    QCOMPARE(names.size(), 1);
    const QByteArray bytes = readFile(library + QLatin1Char('/') + names.first());
    QVERIFY(QDir().rename(library, base.filePath(QStringLiteral("library-2020"))));
    // The other folder holds a photo where the run's copy would be.
    const QString copied = imported ? base.filePath(QStringLiteral("Downloads/run.json"))
                                    : other + QLatin1Char('/') + names.first();
    QVERIFY(writeFile(copied, bytes));
    QVERIFY(writeFile(parentPath(copied) + QStringLiteral("/2020/01/IMG_20200115_120000.jpg"), "a photo"));
    const QMap<QString, QByteArray> before = snapshot(base.path());

    const UndoManifest manifest = imported ? UndoFileLoads::readImport(copied).manifest.value()
                                           : loadUndoManifests(other).value(0);
    QCOMPARE(manifest.origin.file, copied);
    QVERIFY(manifest.origin.foreign);
    QCOMPARE(undoRunToEnd(engine, manifest), unconfirmedForeignLine(manifest));
    QCOMPARE(snapshot(base.path()), before);
}

namespace {

// Looks, the moment a manifest takes its name, whether this account's
// record of it is there: a run killed right then must still find its
// manifest its own. A listing of the folder (which drops records of files
// that are gone) runs just before.
class ManifestNaming : public FileOperations
{
public:
    QString folder;
    std::optional<bool> notedWhenNamed;

    int renameNoReplace(const QString &from, const QString &to) override
    {
        const bool manifest = lastPathComponent(to).startsWith(QLatin1String("_brindell_undo_"));
        if (manifest)
            (void)RecordProvenance::pruneRecordsOf(folder);
        const int renamed = FileOperations::renameNoReplace(from, to);
        if (manifest && renamed == 0) {
            const std::optional<QString> digest = sha256OfFile(QDir(folder).filePath(lastPathComponent(to)));
            notedWhenNamed = digest && RecordProvenance::manifestRecord(*digest).has_value();
        }
        return renamed;
    }
};

} // namespace

void UndoProvenanceTest::manifestIsNotedBeforeItTakesItsName()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString library = base.filePath(QStringLiteral("library"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20200115_120000.jpg"), "a photo"));
    ManifestNaming naming;
    naming.folder = library;
    OrganizerEngine engine;
    {
        ScopedFileOperations scoped(naming);
        QVERIFY(runToEnd(engine, {card}, library, copyOptions()));
    }
    QCOMPARE(naming.notedWhenNamed, std::optional<bool>(true));
    const QList<UndoManifest> listed = loadUndoManifests(library);
    QCOMPARE(listed.size(), 1);
    QVERIFY(!listed.first().origin.foreign);
    const std::optional<QString> digest = sha256OfFile(listed.first().origin.file);
    QVERIFY(digest);
    QVERIFY(!RecordProvenance::manifestRecord(*digest)->pending);
}

// A journal no run of this account started names a temporary copy and an
// entry: it is never turned into a manifest and removes nothing.
void UndoProvenanceTest::foreignJournalIsNeverSettled()
{
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("dest"));
    const QString partial = dest + QStringLiteral("/2024/IMG_0001.jpg.77-1.__partial");
    QVERIFY(writeFile(partial, "the only copy of a photo someone is writing"));
    UndoManifest header;
    header.runID = QStringLiteral("2024-07-01T08:00:00");
    header.sourceRoot = base.filePath(QStringLiteral("card"));
    header.destRoot = dest;
    UndoEntry entry = moveEntry(base.filePath(QStringLiteral("card/IMG_0001.jpg")), dest + QStringLiteral("/2024/IMG_0001.jpg"));
    const QByteArray lines = QJsonDocument(QJsonObject{{QStringLiteral("run"), QJsonObject{{QStringLiteral("runID"), header.runID},
                                                                                            {QStringLiteral("sourceRoot"), header.sourceRoot},
                                                                                            {QStringLiteral("destRoot"), dest}}},
                                                       {QStringLiteral("pid"), 1}})
                                 .toJson(QJsonDocument::Compact)
        + '\n' + QJsonDocument(QJsonObject{{QStringLiteral("temporary"), partial}}).toJson(QJsonDocument::Compact) + '\n'
        + QJsonDocument(QJsonObject{{QStringLiteral("entry"), entry.toJson()}}).toJson(QJsonDocument::Compact) + '\n';
    const QString journal = dest + QStringLiteral("/_brindell_journal_2024-07-01_080000Z_1.jsonl");
    QVERIFY(writeFile(journal, lines));

    QStringList logged;
    recoverJournals(dest, [&logged](const QString &line) { logged.append(line); });
    QCOMPARE(logged, QStringList{QStringLiteral("⚠ Journal not written by this account's runs, left as it is: "
                                                "_brindell_journal_2024-07-01_080000Z_1.jsonl")});
    QVERIFY(QFileInfo::exists(partial));
    QVERIFY(QFileInfo::exists(journal));
    QVERIFY(manifestFiles(dest).isEmpty());

    // Listed as someone else's run; its undo, once confirmed, leaves the
    // temporary copy alone and writes no manifest from it.
    const QList<UndoManifest> listed = loadUndoManifests(dest);
    QCOMPARE(listed.size(), 1);
    QVERIFY(listed.first().origin.foreign);
    UndoManifest confirmed = listed.first();
    confirmed.origin.foreignConfirmed = true;
    OrganizerEngine engine;
    QCOMPARE(undoRunToEnd(engine, confirmed), QStringLiteral("Nothing undone — reversed: 0  skipped: 1  failed: 0"));
    QVERIFY(QFileInfo::exists(partial));
    QVERIFY(manifestFiles(dest).isEmpty());
}

// This account's manifest and journal of a large run, above the 64 MiB that
// someone else's files are held to, written by the real writers and read
// back by the real readers; the same bytes from someone else are passed
// over.
void UndoProvenanceTest::ownRecordsOverTheCapAreRead()
{
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));
    // Long paths make the records large with few entries.
    const QString longFolder = QString(240, QLatin1Char('f')) + QLatin1Char('/');
    const QString deep = longFolder.repeated(16);
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.sourceRoot = base.filePath(QStringLiteral("card"));
    manifest.destRoot = dest;
    const int count = 8600;
    manifest.entries.reserve(count);
    for (int i = 0; i < count; ++i) {
        UndoEntry e = moveEntry(manifest.sourceRoot + QLatin1Char('/') + deep + QStringLiteral("IMG_%1.jpg").arg(i),
                                dest + QLatin1Char('/') + deep + QStringLiteral("IMG_%1.jpg").arg(i));
        e.sha256 = QString(64, QLatin1Char('a'));
        manifest.entries.append(e);
    }

    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, manifest);
        QVERIFY(journal);
        for (const UndoEntry &e : std::as_const(manifest.entries))
            QVERIFY(journal->addEntry(e));
    } // killed: the journal stays
    const QString journalName = journalNames(dest).value(0);
    QVERIFY(QFileInfo(dest + QLatin1Char('/') + journalName).size() > recordFileCap);
    ManifestListing listing = listUndoManifests(dest);
    QCOMPARE(listing.warnings, QStringList());
    QCOMPARE(listing.manifests.size(), 1);
    QCOMPARE(listing.manifests.first().entries.size(), count);
    listing = {};

    const std::optional<QString> name = writeUndoManifest(manifest, dest);
    QVERIFY(name);
    QVERIFY(QFile::remove(dest + QLatin1Char('/') + journalName));
    QVERIFY(QFileInfo(dest + QLatin1Char('/') + *name).size() > recordFileCap);
    listing = listUndoManifests(dest);
    QCOMPARE(listing.warnings, QStringList());
    QCOMPARE(listing.manifests.size(), 1);
    QCOMPARE(listing.manifests.first().entries.size(), count);
    QCOMPARE(listing.manifests.first().entries.last().destination, manifest.entries.last().destination);
    listing = {};

    // Someone else's copy with one byte changed: over the cap, passed over.
    QByteArray other = readFile(dest + QLatin1Char('/') + *name);
    other.append(' ');
    QVERIFY(QFile::remove(dest + QLatin1Char('/') + *name));
    QVERIFY(writeFile(dest + QLatin1Char('/') + *name, other));
    other.clear();
    listing = listUndoManifests(dest);
    QCOMPARE(listing.manifests.size(), 0);
    QCOMPARE(listing.warnings, QStringList{QStringLiteral("⚠ Undo file over 64 MiB, passed over: ") + *name});
}

// A compact manifest of this account's run stays compact when its undo marks
// it, and this account's record follows its new bytes.
void UndoProvenanceTest::compactManifestStaysCompactWhenMarkedUndone()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_0001.jpg"), "a photo"));
    QVERIFY(writeFile(dest + QStringLiteral("/2024/IMG_0001.jpg"), "a photo"));
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    UndoEntry copy = moveEntry(card + QStringLiteral("/IMG_0001.jpg"), dest + QStringLiteral("/2024/IMG_0001.jpg"));
    copy.op = UndoEntry::OpType::copy;
    manifest.entries = {copy};
    const QString path = dest + QStringLiteral("/_brindell_undo_2024-07-01_080000Z.json");
    const QByteArray compact = QJsonDocument(manifest.toJson()).toJson(QJsonDocument::Compact);
    QVERIFY(writeFile(path, compact));
    QVERIFY(RecordProvenance::noteManifest(path, compact, QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::UTC)));

    const UndoManifest listed = loadUndoManifests(dest).value(0);
    QVERIFY(!listed.origin.foreign);
    OrganizerEngine engine;
    QCOMPARE(undoRunToEnd(engine, listed), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    const QByteArray marked = readFile(path);
    QVERIFY2(!marked.contains('\n'), marked.constData());
    const UndoManifest again = loadUndoManifests(dest).value(0);
    QVERIFY(again.undoneAt);
    QVERIFY(!again.origin.foreign);
    QVERIFY(!RecordProvenance::manifestRecord(RecordProvenance::digestOf(compact)));
}

// A run killed after its manifest was saved, while its duplicate stage moved
// a placed file: the next run brings that manifest up to date, and the run
// keeps one manifest.
void UndoProvenanceTest::runKilledInItsDuplicateStageKeepsOneManifest_data()
{
    QTest::addColumn<bool>("updateNotNoted");
    QTest::newRow("killed before the manifest followed") << false;
    // The updated bytes cannot be noted as this account's own (as for a run
    // killed between the two): they never take the manifest's name.
    QTest::newRow("updated manifest that could not be noted") << true;
}

void UndoProvenanceTest::runKilledInItsDuplicateStageKeepsOneManifest()
{
    QFETCH(bool, updateNotNoted);
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("dest"));
    const QString card = base.filePath(QStringLiteral("card"));
    QVERIFY(writeFile(dest + QStringLiteral("/_Duplicates/IMG_2.jpg"), "twin"));
    QVERIFY(writeFile(dest + QStringLiteral("/2024/IMG_1.jpg"), "photo"));
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    UndoEntry first = moveEntry(card + QStringLiteral("/IMG_1.jpg"), dest + QStringLiteral("/2024/IMG_1.jpg"));
    UndoEntry second = moveEntry(card + QStringLiteral("/IMG_2.jpg"), dest + QStringLiteral("/2024/IMG_2.jpg"));
    manifest.entries = {first, second};
    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, manifest);
        QVERIFY(journal);
        QVERIFY(journal->addEntry(first));
        QVERIFY(journal->addEntry(second));
        const std::optional<QString> name = writeUndoManifest(manifest, dest);
        QVERIFY(name);
        QVERIFY(journal->noteManifestSaved(*name));
        // The duplicate stage moved the second file aside; killed before
        // the manifest followed.
        QVERIFY(journal->noteRelocated(second.destination, dest + QStringLiteral("/_Duplicates/IMG_2.jpg")));
        QVERIFY(journal->flush());
        if (updateNotNoted) {
            UndoManifest updated = manifest;
            updated.entries.last().destination = dest + QStringLiteral("/_Duplicates/IMG_2.jpg");
            // A folder where the record of the new bytes would go.
            const QString blocked = RecordProvenance::recordsFolder() + QStringLiteral("/m-")
                + RecordProvenance::digestOf(updated.toJsonBytes()) + QStringLiteral(".json");
            QVERIFY(QDir().mkpath(blocked));
            QVERIFY(!rewriteUndoManifest(updated, dest, *name));
            QVERIFY(QDir().rmdir(blocked));
        }
    }
    QStringList logged;
    recoverJournals(dest, [&logged](const QString &line) { logged.append(line); });
    QCOMPARE(manifestFiles(dest).size(), 1);
    QVERIFY(journalNames(dest).isEmpty());
    const UndoManifest recovered = loadUndoManifests(dest).value(0);
    QVERIFY(!recovered.origin.foreign);
    QCOMPARE(recovered.entries.size(), 2);
    QCOMPARE(recovered.entries.last().destination, dest + QStringLiteral("/_Duplicates/IMG_2.jpg"));
}

void UndoProvenanceTest::killedRunOrUndoLeavesOneManifestOfItsRun_data()
{
    QTest::addColumn<QString>("left");  // what the kill left beside the run's journal
    QTest::addColumn<bool>("undoNext"); // whether an undo of the run follows
    QTest::newRow("run killed after it noted its manifest, then undone") << "named" << true;
    QTest::newRow("run killed as its manifest took its name, then undone") << "due" << true;
    QTest::newRow("undo killed after it marked a run without a manifest") << "marked" << false;
    QTest::newRow("undo killed after it marked the run's own manifest") << "named marked" << false;
}

// A kill between a run's manifest and the removal of its journal, or between
// an undo's mark of that run and the removal of its journal: whatever comes
// next (an undo, a run settling the journal) leaves the run one manifest,
// and once undone it stays undone.
void UndoProvenanceTest::killedRunOrUndoLeavesOneManifestOfItsRun()
{
    QFETCH(QString, left);
    QFETCH(bool, undoNext);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    const QString placed = dest + QStringLiteral("/2024/IMG_1.jpg");
    QVERIFY(writeFile(placed, "photo"));
    QVERIFY(QDir().mkpath(card));
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    manifest.entries = {moveEntry(card + QStringLiteral("/IMG_1.jpg"), placed)};
    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, manifest);
        QVERIFY(journal);
        QVERIFY(journal->addEntry(manifest.entries.first()));
        if (left.startsWith(QLatin1String("named")) || left == QLatin1String("due")) {
            const auto announce = [&journal](const QString &stamped, const QString &sha256) {
                QVERIFY(journal->noteManifestDue(stamped, sha256));
            };
            const std::optional<QString> name = writeUndoManifest(manifest, dest, nullptr, announce);
            QVERIFY(name);
            if (left != QLatin1String("due"))
                QVERIFY(journal->noteManifestSaved(*name));
        }
        QVERIFY(journal->flush());
    } // the journal is left behind, as a kill leaves it
    if (left.endsWith(QLatin1String("marked"))) {
        // The undo put the photo back and marked the run undone, and was
        // killed before it removed the run's journal.
        QVERIFY(QFile::rename(placed, card + QStringLiteral("/IMG_1.jpg")));
        const QList<UndoManifest> listed = loadUndoManifests(dest);
        QCOMPARE(listed.size(), 1);
        std::variant<UndoRecordLock, QString> lock = UndoRecordLock::take(listed.first());
        QVERIFY(std::holds_alternative<UndoRecordLock>(lock));
        int error = 0;
        markUndone(listed.first(), openFolderAsGiven(dest, error), std::get<UndoRecordLock>(lock));
        QVERIFY(journalNames(dest).isEmpty());
        QCOMPARE(manifestFiles(dest).size(), 1);
        // Back as the kill left it: the run's journal beside the mark.
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, manifest);
        QVERIFY(journal);
        QVERIFY(journal->addEntry(manifest.entries.first()));
        if (left.startsWith(QLatin1String("named")))
            QVERIFY(journal->noteManifestSaved(manifestFiles(dest).first()));
        QVERIFY(journal->flush());
    }
    const auto oneRunUndone = [&dest](bool undone) {
        const QList<UndoManifest> listed = loadUndoManifests(dest);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().runID, QStringLiteral("2024-07-01T08:00:00"));
        QCOMPARE(listed.first().undoneAt.has_value(), undone);
    };
    if (undoNext) {
        oneRunUndone(false);
        if (QTest::currentTestFailed())
            return;
        OrganizerEngine engine;
        QCOMPARE(undoRunToEnd(engine, loadUndoManifests(dest).first()),
                 QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
        QCOMPARE(manifestFiles(dest).size(), 1);
    }
    oneRunUndone(true);
    if (QTest::currentTestFailed())
        return;
    QStringList logged;
    recoverJournals(dest, [&logged](const QString &line) { logged.append(line); });
    QVERIFY2(journalNames(dest).isEmpty(), qPrintable(logged.join('\n')));
    QCOMPARE(manifestFiles(dest).size(), 1);
    oneRunUndone(true);
    QVERIFY(readFile(card + QStringLiteral("/IMG_1.jpg")) == "photo");
}

namespace {

// Ends the process as a kill would, right after the run's journal file was
// created, or right after its first line was written into it.
class KilledAsJournalBegins : public FileOperations
{
public:
    static constexpr int killedStatus = 77;
    bool afterHeader = false;

    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        const int error = FileOperations::createExclusive(path, mode, fd);
        if (error == 0 && lastPathComponent(path).startsWith(QLatin1String("_brindell_journal_"))) {
            if (!afterHeader)
                ::_exit(killedStatus);
            m_journalFd = fd;
        }
        return error;
    }
    qint64 write(int fd, const char *data, qint64 size, int &error) override
    {
        const qint64 written = FileOperations::write(fd, data, size, error);
        if (fd == m_journalFd)
            ::_exit(killedStatus);
        return written;
    }

private:
    int m_journalFd = -1;
};

} // namespace

void UndoProvenanceTest::journalOfARunKilledAsItBeganIsOwnOrGone_data()
{
    QTest::addColumn<bool>("afterHeader");
    QTest::newRow("killed once the journal file was made") << false;
    QTest::newRow("killed once its header was written") << true;
}

// A run killed as its journal begins leaves a journal that is this
// account's own (noted before its header), or an empty file: the next run
// removes either, and never calls it someone else's.
void UndoProvenanceTest::journalOfARunKilledAsItBeganIsOwnOrGone()
{
    QFETCH(bool, afterHeader);
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));
    UndoManifest header;
    header.runID = QStringLiteral("2024-07-01T08:00:00");
    header.sourceRoot = base.filePath(QStringLiteral("card"));
    header.destRoot = dest;
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        KilledAsJournalBegins killer;
        killer.afterHeader = afterHeader;
        ScopedFileOperations installed(killer);
        (void)RunJournal::create(dest, header);
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), KilledAsJournalBegins::killedStatus);
    const QStringList left = journalNames(dest);
    QCOMPARE(left.size(), 1);
    if (afterHeader) {
        const std::optional<JournalContents> contents = readJournal(QDir(dest).filePath(left.first()));
        QVERIFY(contents);
        QVERIFY(!contents->manifest.origin.foreign);
    }

    QStringList logged;
    recoverJournals(dest, [&logged](const QString &line) { logged.append(line); });
    QCOMPARE(logged, QStringList());
    QCOMPARE(journalNames(dest), QStringList());
    QVERIFY(manifestFiles(dest).isEmpty());
}

namespace {

// Ends the process as a kill would, right after a manifest took its name.
class KilledAsManifestIsNamed : public FileOperations
{
public:
    static constexpr int killedStatus = 77;

    int renameNoReplace(const QString &from, const QString &to) override
    {
        const int error = FileOperations::renameNoReplace(from, to);
        if (error == 0 && isManifestName(lastPathComponent(to)))
            ::_exit(killedStatus);
        return error;
    }
    int link(const QString &from, const QString &to) override
    {
        const int error = FileOperations::link(from, to);
        if (error == 0 && isManifestName(lastPathComponent(to)))
            ::_exit(killedStatus);
        return error;
    }

private:
    static bool isManifestName(const QString &name)
    {
        return name.startsWith(QLatin1String("_brindell_undo_")) && name.endsWith(QLatin1String(".json"));
    }
};

} // namespace

// A run killed right after its manifest took its name, before its journal
// noted the name: the next run finds that manifest, and the run keeps one.
void UndoProvenanceTest::runKilledAsItsManifestTookItsNameKeepsOneManifest()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20200115_120000.jpg"), "a photo"));
    QVERIFY(QDir().mkpath(dest));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        KilledAsManifestIsNamed killer;
        ScopedFileOperations installed(killer);
        OrganizerEngine engine;
        (void)runToEnd(engine, {card}, dest, copyOptions());
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), KilledAsManifestIsNamed::killedStatus);
    QCOMPARE(manifestFiles(dest).size(), 1);
    QCOMPARE(journalNames(dest).size(), 1);
    QCOMPARE(loadUndoManifests(dest).size(), 1);

    recoverJournals(dest, {});
    QCOMPARE(manifestFiles(dest).size(), 1);
    QVERIFY(journalNames(dest).isEmpty());
    const QList<UndoManifest> listed = loadUndoManifests(dest);
    QCOMPARE(listed.size(), 1);
    QVERIFY(!listed.first().origin.foreign);
    QCOMPARE(listed.first().entries.size(), 1);
}

// The journal of a killed run whose destination was renamed since: listed
// from the folder's new name and undone relative to it; a journal of a folder
// that is another one says where to undo it.
void UndoProvenanceTest::journalInARenamedDestination()
{
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString library = base.filePath(QStringLiteral("library"));
    const QString renamed = base.filePath(QStringLiteral("library-2024"));
    QVERIFY(QDir().mkpath(card));
    QVERIFY(writeFile(library + QStringLiteral("/2024/IMG_1.jpg"), "photo"));
    UndoManifest header;
    header.runID = QStringLiteral("2024-07-01T08:00:00");
    header.sourceRoot = card;
    header.destRoot = library;
    {
        std::unique_ptr<RunJournal> journal = RunJournal::create(library, header);
        QVERIFY(journal);
        QVERIFY(journal->addEntry(moveEntry(card + QStringLiteral("/IMG_1.jpg"), library + QStringLiteral("/2024/IMG_1.jpg"))));
    }
    QVERIFY(QDir().rename(library, renamed));
    ManifestListing listing = listUndoManifests(renamed);
    QCOMPARE(listing.warnings, QStringList());
    QCOMPARE(listing.manifests.size(), 1);
    QVERIFY(!listing.manifests.first().origin.foreign);
    OrganizerEngine engine;
    QCOMPARE(undoRunToEnd(engine, listing.manifests.first()),
             QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QCOMPARE(readFile(card + QStringLiteral("/IMG_1.jpg")), QByteArray("photo"));

    // Its old name taken by another folder: passed over with where to go.
    const QString other = base.filePath(QStringLiteral("other"));
    QVERIFY(writeFile(other + QStringLiteral("/2024/IMG_2.jpg"), "photo"));
    {
        UndoManifest otherHeader = header;
        otherHeader.destRoot = other;
        std::unique_ptr<RunJournal> journal = RunJournal::create(other, otherHeader);
        QVERIFY(journal);
        QVERIFY(journal->addEntry(moveEntry(card + QStringLiteral("/IMG_2.jpg"), other + QStringLiteral("/2024/IMG_2.jpg"))));
    }
    const QString moved = base.filePath(QStringLiteral("moved"));
    QVERIFY(QDir().rename(other, moved));
    QVERIFY(QDir().mkpath(other));
    listing = listUndoManifests(moved);
    QCOMPARE(listing.manifests.size(), 0);
    QCOMPARE(listing.warnings.size(), 1);
    QVERIFY2(listing.warnings.first().startsWith(QStringLiteral("⚠ Journal of another destination, passed over: _brindell_journal_")),
             qPrintable(listing.warnings.first()));
    QVERIFY2(listing.warnings.first().endsWith(QStringLiteral(" — its run sorted into ") + other
                                               + QStringLiteral("; choose that folder as the destination to undo it")),
             qPrintable(listing.warnings.first()));
}

namespace {

// Another run saves its manifest, in the same second, at the moment this
// one puts its file under the name: through the rename that refuses to
// replace, or, on a volume that has neither that nor hard links (some
// network and FUSE volumes answer EINVAL and EPERM), right after this one
// reserved the name.
class InterleavingOperations : public FileOperations
{
public:
    QString folder;
    UndoManifest other;
    std::optional<QString> otherName;
    bool interleaved = false;
    bool plainVolume = false;
    QStringList namesBeforePlacing; // manifests in the folder when the first one is put in place

    int renameNoReplace(const QString &from, const QString &to) override
    {
        if (plainVolume)
            return EINVAL;
        if (!interleaved)
            namesBeforePlacing = manifestFiles(folder);
        interleave(to);
        return FileOperations::renameNoReplace(from, to);
    }
    int link(const QString &from, const QString &to) override
    {
        return plainVolume ? EPERM : FileOperations::link(from, to);
    }
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        const int result = FileOperations::createExclusive(path, mode, fd);
        if (result == 0 && plainVolume)
            interleave(path);
        return result;
    }

private:
    void interleave(const QString &path)
    {
        if (interleaved || !lastPathComponent(path).startsWith(QLatin1String("_brindell_undo_")))
            return;
        interleaved = true;
        otherName = writeUndoManifest(other, folder);
    }
};

} // namespace

void UndoProvenanceTest::writersInOneSecondNeverShareAName_data()
{
    QTest::addColumn<bool>("plainVolume");
    QTest::newRow("rename that refuses to replace") << false;
    QTest::newRow("neither that nor hard links") << true;
}

void UndoProvenanceTest::writersInOneSecondNeverShareAName()
{
    QFETCH(bool, plainVolume);
    QTemporaryDir dest;
    Clock::setNowOverride(QDateTime(QDate(2024, 7, 1), QTime(8, 0), Qt::UTC));
    UndoManifest first;
    first.runID = QStringLiteral("2024-07-01T10:00:00");
    first.sourceRoot = QStringLiteral("/media/card-a");
    first.destRoot = dest.path();
    first.entries = {moveEntry(QStringLiteral("/media/card-a/IMG_1.jpg"), dest.filePath(QStringLiteral("2024/IMG_1.jpg")))};
    InterleavingOperations operations;
    operations.plainVolume = plainVolume;
    operations.folder = dest.path();
    operations.other = first;
    operations.other.sourceRoot = QStringLiteral("/media/card-b");
    std::optional<QString> name;
    {
        ScopedFileOperations scoped(operations);
        name = writeUndoManifest(first, dest.path());
    }
    QVERIFY(operations.interleaved);
    QVERIFY(name && operations.otherName);
    QVERIFY(*name != *operations.otherName);
    QCOMPARE(manifestFiles(dest.path()).size(), 2);
    // Until its bytes are in place, the name holds nothing at all: a run
    // killed meanwhile leaves no empty or cut manifest.
    QCOMPARE(operations.namesBeforePlacing, QStringList());
    // Nothing else is left: no temporary file, no empty reservation.
    QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    QCOMPARE(readUndoManifestFile(dest.filePath(*name), UndoManifestOrigin::Kind::destination)->sourceRoot,
             QStringLiteral("/media/card-a"));
    QCOMPARE(readUndoManifestFile(dest.filePath(*operations.otherName), UndoManifestOrigin::Kind::destination)->sourceRoot,
             QStringLiteral("/media/card-b"));
}

// The records lie where only this account can write; a records folder that
// others can write vouches for nothing.
void UndoProvenanceTest::recordsFolderIsPrivate()
{
    QTemporaryDir dest;
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.sourceRoot = QStringLiteral("/media/card");
    manifest.destRoot = dest.path();
    manifest.entries = {moveEntry(QStringLiteral("/media/card/IMG_1.jpg"), dest.filePath(QStringLiteral("IMG_1.jpg")))};
    const std::optional<QString> name = writeUndoManifest(manifest, dest.path());
    QVERIFY(name);
    const QString records = RecordProvenance::recordsFolder();
    QCOMPARE(QFileInfo(records).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                 | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QVERIFY(!loadUndoManifests(dest.path()).value(0).origin.foreign);
    QVERIFY(QFile::setPermissions(records, QFileInfo(records).permissions() | QFileDevice::WriteOther));
    QVERIFY(loadUndoManifests(dest.path()).value(0).origin.foreign);
    // The next record made puts it right again.
    QVERIFY(writeUndoManifest(manifest, dest.path()));
    QVERIFY(!loadUndoManifests(dest.path()).value(0).origin.foreign);
}

namespace {

// This account's records of manifests ("m-") or journals ("j-").
int recordsOfKind(const QString &prefix)
{
    return QDir(RecordProvenance::recordsFolder()).entryList({prefix + QStringLiteral("*.json")}, QDir::Files).size();
}

} // namespace

void UndoProvenanceTest::recordsGoOnlyWithTheirFiles_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("manifests"); // records left of each kind
    QTest::addColumn<int>("journals");
    QTest::newRow("journal removed at run end") << "run" << 1 << 0;
    QTest::newRow("journal of a killed run settled by the next one") << "recovered" << 1 << 0;
    QTest::newRow("journal of a killed run undone") << "journal undone" << 1 << 0;
    QTest::newRow("manifest rewritten") << "rewritten" << 1 << 0;
    QTest::newRow("manifest rewritten with the bytes it has") << "rewritten alike" << 1 << 0;
    QTest::newRow("manifest deleted from a present folder") << "manifest deleted" << 0 << 0;
    QTest::newRow("journal deleted from a present folder") << "journal deleted" << 0 << 0;
    QTest::newRow("file with other bytes under the manifest's name") << "other bytes" << 0 << 0;
    QTest::newRow("file with another header under the journal's name") << "other header" << 0 << 0;
    QTest::newRow("a link under the manifest's name") << "link" << 0 << 0;
    QTest::newRow("manifest and journal still there: kept") << "kept" << 1 << 1;
    QTest::newRow("folder unplugged, its bare mount point listed: kept") << "unplugged" << 1 << 0;
}

// Each run leaves one small record per manifest and journal in this
// account's state. A record goes when this account's code removes or
// rewrites its file, and when a listing of the destination proves its file
// gone from that very folder; never for a folder that is not there.
void UndoProvenanceTest::recordsGoOnlyWithTheirFiles()
{
    QFETCH(QString, scenario);
    QFETCH(int, manifests);
    QFETCH(int, journals);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    const QString photo = card + QStringLiteral("/IMG_20240501_100000.jpg");
    const QString placed = dest + QStringLiteral("/2024/IMG_20240501_100000.jpg");
    QVERIFY(QDir().mkpath(dest));
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.sourceRoot = card;
    manifest.destRoot = dest;
    manifest.entries = {moveEntry(photo, placed)};
    const auto killedRun = [&] {
        std::unique_ptr<RunJournal> journal = RunJournal::create(dest, manifest);
        return journal && journal->addEntry(manifest.entries.first()) && journal->flush();
    };

    std::optional<QString> name;
    if (scenario == QLatin1String("run")) {
        QVERIFY(writeFile(photo, "a photo"));
        OrganizerEngine engine;
        QVERIFY(runToEnd(engine, {card}, dest, copyOptions()));
    } else if (scenario == QLatin1String("recovered")) {
        QVERIFY(killedRun());
        recoverJournals(dest, {});
        QCOMPARE(manifestFiles(dest).size(), 1);
    } else if (scenario == QLatin1String("journal undone")) {
        QVERIFY(writeFile(placed, "a photo"));
        QVERIFY(QDir().mkpath(card));
        QVERIFY(killedRun());
        const QList<UndoManifest> listed = loadUndoManifests(dest);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().origin.kind, UndoManifestOrigin::Kind::journal);
        OrganizerEngine engine;
        QCOMPARE(undoRunToEnd(engine, listed.first()), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
        QVERIFY(journalNames(dest).isEmpty());
        QCOMPARE(manifestFiles(dest).size(), 1);
    } else if (scenario == QLatin1String("rewritten") || scenario == QLatin1String("rewritten alike")) {
        name = writeUndoManifest(manifest, dest);
        QVERIFY(name);
        UndoManifest changed = manifest;
        if (scenario == QLatin1String("rewritten"))
            changed.entries.first().destination = dest + QStringLiteral("/_Duplicates/IMG_20240501_100000.jpg");
        QVERIFY(rewriteUndoManifest(changed, dest, *name));
    } else if (scenario == QLatin1String("manifest deleted") || scenario == QLatin1String("other bytes")
               || scenario == QLatin1String("link")) {
        name = writeUndoManifest(manifest, dest);
        QVERIFY(name);
        const QString path = dest + QLatin1Char('/') + *name;
        QVERIFY(QFile::remove(path));
        if (scenario == QLatin1String("other bytes"))
            QVERIFY(writeFile(path, manifest.toJsonBytes() + ' '));
        if (scenario == QLatin1String("link")) {
            const QString elsewhere = base.filePath(QStringLiteral("elsewhere.json"));
            QVERIFY(writeFile(elsewhere, "{}"));
            QVERIFY(QFile::link(elsewhere, path));
        }
    } else if (scenario == QLatin1String("journal deleted") || scenario == QLatin1String("other header")) {
        QVERIFY(killedRun());
        const QString path = dest + QLatin1Char('/') + journalNames(dest).value(0);
        QVERIFY(QFile::remove(path));
        if (scenario == QLatin1String("other header")) {
            UndoManifest other = manifest;
            other.sourceRoot = base.filePath(QStringLiteral("another card"));
            QVERIFY(writeFile(path, QJsonDocument(QJsonObject{{QStringLiteral("run"), other.toJson()}}).toJson(QJsonDocument::Compact)
                                    + '\n'));
        }
    } else if (scenario == QLatin1String("kept")) {
        QVERIFY(killedRun());
        QVERIFY(writeUndoManifest(manifest, dest));
    } else if (scenario == QLatin1String("unplugged")) {
        QVERIFY(writeUndoManifest(manifest, dest));
        QVERIFY(QDir().rename(dest, base.filePath(QStringLiteral("unplugged"))));
        QVERIFY(QDir().mkpath(dest));
    }
    // Listing the destination prunes what is proven gone.
    (void)listUndoManifestHeaders(dest);
    QCOMPARE(recordsOfKind(QStringLiteral("m-")), manifests);
    QCOMPARE(recordsOfKind(QStringLiteral("j-")), journals);

    // What is kept still vouches for its file.
    if (scenario == QLatin1String("unplugged")) {
        QVERIFY(QDir(dest).removeRecursively());
        QVERIFY(QDir().rename(base.filePath(QStringLiteral("unplugged")), dest));
    }
    const QList<UndoManifest> listed = loadUndoManifests(dest);
    for (const UndoManifest &found : listed) {
        const bool planted = scenario == QLatin1String("other bytes") || scenario == QLatin1String("other header");
        QCOMPARE(found.origin.foreign, planted);
    }
    QCOMPARE(recordsOfKind(QStringLiteral("m-")), manifests);
    QCOMPARE(recordsOfKind(QStringLiteral("j-")), journals);
}

namespace {

// Ends the process as a kill would, right after the run put its first copy
// in place under its final name.
class KilledAfterFirstCopy : public FileOperations
{
public:
    static constexpr int killedStatus = 77;

    int renameNoReplace(const QString &from, const QString &to) override
    {
        const int error = FileOperations::renameNoReplace(from, to);
        if (error == 0 && from.endsWith(partialSuffix))
            ::_exit(killedStatus);
        return error;
    }
    int link(const QString &from, const QString &to) override
    {
        const int error = FileOperations::link(from, to);
        if (error == 0 && from.endsWith(partialSuffix))
            ::_exit(killedStatus);
        return error;
    }
};

// The variable that makes this test's program make one run into a
// destination and be killed on the way (see initTestCase()).
const char *const killedRunVariable = "BRINDELL_TEST_KILLED_RUN";

// Makes a run of `card` into `dest` in a process of its own, under the clock
// pinned at `now`, killed as `kill` says: "copied" right after its first
// copy, "named" as its manifest takes its name. A fresh process, not a fork:
// the threads of this one may hold locks a fork would keep locked. The
// process's exit code; -1 when it did not end.
int killedRun(const QString &kill, const QString &card, const QString &dest, const QDateTime &now)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(killedRunVariable),
                       QStringList{kill, card, dest, now.toString(Qt::ISODateWithMs)}.join(QLatin1Char('\n')));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

void makeKilledRunIfAsked()
{
    if (!qEnvironmentVariableIsSet(killedRunVariable))
        return;
    const QStringList asked = qEnvironmentVariable(killedRunVariable).split(QLatin1Char('\n'));
    if (asked.size() != 4)
        ::_exit(2);
    Clock::setNowOverride(QDateTime::fromString(asked.at(3), Qt::ISODateWithMs));
    KilledAfterFirstCopy afterCopy;
    KilledAsManifestIsNamed asNamed;
    ScopedFileOperations installed(asked.at(0) == QLatin1String("copied") ? static_cast<FileOperations &>(afterCopy)
                                                                        : asNamed);
    OrganizerEngine engine;
    (void)runToEnd(engine, {asked.at(1)}, asked.at(2), copyOptions());
    ::_exit(1); // never killed: the moment never came
}

} // namespace

// Runs into one destination, each under the clock given, the order in
// which they were made: this account's newest run (undone first, resumed
// from, first in the undo sheet) is the one made last. Runs noted before
// records had numbers ("old"), and someone else's manifest ("foreign"),
// keep the places their names' stamps give them. A run killed after its
// first copy ("killed") is known by its journal alone, and resumed from it
// when it is the newest. A run killed as its manifest took a name ("named":
// the name for its second was taken, so "_2") left the note of it under
// the name it meant to take: the next run settles its journal, and
// ("aged") an hour may pass.
void UndoProvenanceTest::newestRunIsTheLastOneMadeWhateverTheClock_data()
{
    QTest::addColumn<QStringList>("runs"); // "name@yyyy-MM-ddTHH:mm[ old| foreign| killed| named[ aged]]"
    QTest::addColumn<QString>("listedAt");
    QTest::addColumn<QStringList>("listed"); // newest first
    QTest::addColumn<QString>("newest");
    QTest::addColumn<QString>("rewritten"); // a run whose manifest is written again at the end

    QTest::newRow("second run made with the clock set back")
        << QStringList{QStringLiteral("first@2024-07-01T12:00"), QStringLiteral("second@2024-07-01T11:00")}
        << QStringLiteral("2024-07-01T13:00") << QStringList{QStringLiteral("second"), QStringLiteral("first")}
        << QStringLiteral("second") << QString();
    QTest::newRow("first run written again later (marked undone) stays the older")
        << QStringList{QStringLiteral("first@2024-07-01T10:00"), QStringLiteral("second@2024-07-01T11:00")}
        << QStringLiteral("2024-07-01T13:00") << QStringList{QStringLiteral("second"), QStringLiteral("first")}
        << QStringLiteral("second") << QStringLiteral("first");
    QTest::newRow("second run made as the clock jumped ahead, now put right")
        << QStringList{QStringLiteral("first@2024-07-01T10:00"), QStringLiteral("second@2030-01-01T10:00")}
        << QStringLiteral("2024-07-01T11:00") << QStringList{QStringLiteral("second"), QStringLiteral("first")}
        << QStringLiteral("second") << QString();
    QTest::newRow("old records order by their stamps, someone else's by its stamp")
        << QStringList{QStringLiteral("late@2024-07-01T11:00 old"), QStringLiteral("early@2024-07-01T10:00 old"),
                       QStringLiteral("other@2024-07-01T12:00 foreign")}
        << QStringLiteral("2024-07-01T13:00")
        << QStringList{QStringLiteral("other"), QStringLiteral("late"), QStringLiteral("early")}
        << QStringLiteral("late") << QStringLiteral("early");
    QTest::newRow("run after old records, with the clock set back")
        << QStringList{QStringLiteral("early@2024-07-01T10:00 old"), QStringLiteral("late@2024-07-01T11:00 old"),
                       QStringLiteral("other@2024-07-01T12:00 foreign"), QStringLiteral("now@2024-07-01T09:00")}
        << QStringLiteral("2024-07-01T13:00")
        << QStringList{QStringLiteral("other"), QStringLiteral("now"), QStringLiteral("late"), QStringLiteral("early")}
        << QStringLiteral("now") << QString();
    QTest::newRow("run killed after its first copy with the clock set back, known by its journal")
        << QStringList{QStringLiteral("first@2024-07-01T12:00"), QStringLiteral("second@2024-07-01T11:00 killed")}
        << QStringLiteral("2024-07-01T13:00") << QStringList{QStringLiteral("second"), QStringLiteral("first")}
        << QStringLiteral("second") << QString();
    QTest::newRow("manifest named _2 by a run killed before its last note, an hour later")
        << QStringList{QStringLiteral("first@2024-07-01T12:00"), QStringLiteral("second@2024-07-01T12:00 named aged")}
        << QStringLiteral("2024-07-01T13:30") << QStringList{QStringLiteral("second"), QStringLiteral("first")}
        << QStringLiteral("second") << QString();
    QTest::newRow("manifest named _2 by a run killed before its last note, then a run with the clock set back")
        << QStringList{QStringLiteral("first@2024-07-01T12:00"), QStringLiteral("second@2024-07-01T12:00 named"),
                       QStringLiteral("third@2024-07-01T11:00")}
        << QStringLiteral("2024-07-01T13:00")
        << QStringList{QStringLiteral("third"), QStringLiteral("second"), QStringLiteral("first")}
        << QStringLiteral("third") << QString();
}

void UndoProvenanceTest::newestRunIsTheLastOneMadeWhateverTheClock()
{
    QFETCH(QStringList, runs);
    QFETCH(QString, listedAt);
    QFETCH(QStringList, listed);
    QFETCH(QString, newest);
    QFETCH(QString, rewritten);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));
    const auto at = [](const QString &text) {
        return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm")).toUTC();
    };
    QHash<QString, QString> kinds;
    for (const QString &run : std::as_const(runs)) {
        const QString name = run.section(QLatin1Char('@'), 0, 0);
        const QString when = run.section(QLatin1Char('@'), 1).section(QLatin1Char(' '), 0, 0);
        const QString kind = run.section(QLatin1Char(' '), 1);
        const QString card = base.filePath(name);
        Clock::setNowOverride(at(when));
        if (kind == QLatin1String("foreign")) {
            UndoManifest manifest;
            manifest.runID = at(when).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            manifest.sourceRoot = card;
            manifest.destRoot = dest;
            manifest.entries = {moveEntry(card + QStringLiteral("/a.jpg"), dest + QStringLiteral("/a.jpg"))};
            QVERIFY(writeFile(dest + QLatin1Char('/') + undoManifestFileName(at(when)), manifest.toJsonBytes()));
            continue;
        }
        const QStringList before = manifestFiles(dest);
        QVERIFY(writeFile(card + QStringLiteral("/IMG_20240501_1000%1.jpg").arg(runs.indexOf(run), 2, 10, QLatin1Char('0')),
                          name.toUtf8()));
        kinds.insert(name, kind);
        if (kind == QLatin1String("killed") || kind.startsWith(QLatin1String("named"))) {
            QCOMPARE(killedRun(kind == QLatin1String("killed") ? QStringLiteral("copied") : QStringLiteral("named"), card,
                               dest, at(when)),
                     77);
            QCOMPARE(journalNames(dest).size(), 1);
            if (kind.startsWith(QLatin1String("named"))) {
                QCOMPARE(manifestFiles(dest).size(), before.size() + 1);
                recoverJournals(dest, {});
                QCOMPARE(journalNames(dest), QStringList());
            }
            if (kind == QLatin1String("named aged")) {
                // Its note as it is an hour later.
                const QDir records(RecordProvenance::recordsFolder());
                for (const QString &record : records.entryList({QStringLiteral("m-*.json")}, QDir::Files)) {
                    QJsonObject object = QJsonDocument::fromJson(readFile(records.filePath(record))).object();
                    if (!object.value(QStringLiteral("pending")).toBool())
                        continue;
                    object.insert(QStringLiteral("recorded"), QStringLiteral("2000-01-01T00:00:00Z"));
                    QVERIFY(writeFile(records.filePath(record), QJsonDocument(object).toJson(QJsonDocument::Compact)));
                }
            }
            continue;
        }
        OrganizerEngine engine;
        QVERIFY(runToEnd(engine, {card}, dest, copyOptions()));
        if (kind == QLatin1String("old")) {
            // Noted again as a version without the counter noted it.
            QStringList made = manifestFiles(dest);
            for (const QString &known : before)
                made.removeOne(known);
            QCOMPARE(made.size(), 1);
            const QString path = dest + QLatin1Char('/') + made.first();
            QVERIFY(RecordProvenance::noteManifest(path, readFile(path), at(when)));
        }
    }
    Clock::setNowOverride(at(listedAt));
    const auto nameOf = [&base](const UndoManifest &manifest) {
        return QDir(base.path()).relativeFilePath(manifest.sourceRoot);
    };
    if (!rewritten.isEmpty()) {
        for (UndoManifest manifest : listUndoManifests(dest).manifests) {
            if (nameOf(manifest) != rewritten)
                continue;
            manifest.undoneAt = at(listedAt);
            QVERIFY(rewriteUndoManifest(manifest, dest, QFileInfo(manifest.origin.file).fileName()));
        }
    }
    QStringList order;
    for (const UndoManifest &manifest : listUndoManifests(dest).manifests)
        order.append(nameOf(manifest));
    QCOMPARE(order, listed);
    const std::optional<UndoManifest> found = loadNewestUndoManifest(dest);
    QVERIFY(found);
    QCOMPARE(nameOf(*found), newest);
    QVERIFY(!found->origin.foreign);
    if (kinds.value(newest) == QLatin1String("killed")) {
        // The run it left is the one a resume goes on from.
        QCOMPARE(found->origin.kind, UndoManifestOrigin::Kind::journal);
        Options options = copyOptions();
        options.resumeFromManifest = true;
        OrganizerEngine engine;
        QVERIFY(runToEnd(engine, {base.filePath(newest)}, dest, options));
        QVERIFY(engine.logLines().contains(QStringLiteral("Resuming: skipping 1 already-processed files from last run")));
    }
}

namespace {

// A destination with no room for a manifest: each run leaves its journal,
// the only record of what it placed, for a later run to turn into one.
class ManifestRefused : public FileOperations
{
public:
    int renameNoReplace(const QString &from, const QString &to) override
    {
        const QString name = lastPathComponent(to);
        if (name.startsWith(QLatin1String("_brindell_undo_")) && name.endsWith(QLatin1String(".json")))
            return ENOSPC;
        return FileOperations::renameNoReplace(from, to);
    }
};

} // namespace

void UndoProvenanceTest::runsMadeInOneSecondAreToldApart_data()
{
    QTest::addColumn<QString>("first"); // how the first run ended: "killed", "finished" or "unsaved"
    QTest::addColumn<bool>("resume");   // the second run resumes from the newest manifest
    // Runs made into the destination before, each of a card of its own, the
    // clock this many seconds after the second the two runs are made in.
    QTest::addColumn<QList<int>>("earlier");
    QTest::newRow("run killed after its first copy, run again in the same second") << "killed" << false << QList<int>{};
    QTest::newRow("run killed after its first copy, resumed in the same second") << "killed" << true << QList<int>{};
    QTest::newRow("two runs ending in the same second") << "finished" << false << QList<int>{};
    QTest::newRow("two runs in the same second, neither could save its manifest") << "unsaved" << false
                                                                                  << QList<int>{};
    QTest::newRow("run killed and run again with the clock set back past earlier runs by more than a minute")
        << "killed" << false << QList<int>{0, 90};
    QTest::newRow("two runs with the clock set back past earlier runs by more than a minute")
        << "finished" << false << QList<int>{0, 90};
}

// Two runs into one destination made within one second, the clock standing
// still: each keeps a run ID of its own (no other run of this account took
// it, not even one made when the clock stood ahead of it), later in text for
// the later run, and each is undone on its own, the newest first.
void UndoProvenanceTest::runsMadeInOneSecondAreToldApart()
{
    QFETCH(QString, first);
    QFETCH(bool, resume);
    QFETCH(QList<int>, earlier);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    const QString early = card + QStringLiteral("/IMG_20200115_120000.jpg");
    const QString late = card + QStringLiteral("/IMG_20200116_120000.jpg");
    const QString earlyCopy = dest + QStringLiteral("/2020/01 - January/2020-01-15_120000_IMG_20200115_120000.jpg");
    const QString lateCopy = dest + QStringLiteral("/2020/01 - January/2020-01-16_120000_IMG_20200116_120000.jpg");
    QVERIFY(QDir().mkpath(dest));
    const QDateTime second = QDateTime(QDate(2024, 7, 1), QTime(12, 0, 0, 500));
    for (qsizetype i = 0; i < earlier.size(); ++i) {
        const QString own = base.filePath(QStringLiteral("earlier%1").arg(i));
        QVERIFY(writeFile(own + QStringLiteral("/IMG_2019020%1_120000.jpg").arg(i + 1),
                          QByteArray("earlier photo ") + QByteArray::number(i)));
        Clock::setNowOverride(second.addSecs(earlier.at(i)));
        OrganizerEngine engine;
        QVERIFY(runToEnd(engine, {own}, dest, copyOptions()));
    }
    QVERIFY(writeFile(early, "the first photo"));
    Clock::setNowOverride(second);
    if (first == QLatin1String("killed")) {
        QVERIFY(writeFile(late, "the second photo"));
        QCOMPARE(killedRun(QStringLiteral("copied"), card, dest, second), KilledAfterFirstCopy::killedStatus);
        QCOMPARE(journalNames(dest).size(), 1);
    } else {
        ManifestRefused refused;
        std::optional<ScopedFileOperations> installed;
        if (first == QLatin1String("unsaved"))
            installed.emplace(refused);
        OrganizerEngine engine;
        QVERIFY(runToEnd(engine, {card}, dest, copyOptions()));
        QVERIFY(writeFile(late, "the second photo"));
        if (installed) {
            // The second run, in this same process, leaves its journal
            // beside the first one's: each stays this account's own.
            QVERIFY(runToEnd(engine, {card}, dest, copyOptions()));
            installed.reset();
            const QStringList left = journalNames(dest);
            QCOMPARE(left.size(), 2);
            for (const QString &name : left) {
                const std::optional<JournalContents> contents = readJournal(QDir(dest).filePath(name));
                QVERIFY(contents);
                QVERIFY2(!contents->manifest.origin.foreign, qPrintable(name));
            }
            QStringList logged;
            recoverJournals(dest, [&logged](const QString &line) { logged.append(line); });
            QCOMPARE(logged.size(), 2);
            for (const QString &line : std::as_const(logged))
                QVERIFY2(line.startsWith(QLatin1String("Undo manifest of an interrupted run saved: ")), qPrintable(line));
        }
    }
    if (first != QLatin1String("unsaved")) {
        Options options = copyOptions();
        options.resumeFromManifest = resume;
        OrganizerEngine engine;
        QVERIFY(runToEnd(engine, {card}, dest, options));
    }
    QCOMPARE(Clock::now(), second);
    QCOMPARE(journalNames(dest), QStringList());
    QVERIFY(QFileInfo(earlyCopy).isFile() && QFileInfo(lateCopy).isFile());

    // Two runs, each this account's own, with run IDs of their own in the
    // order they were made, after those of the runs before them.
    const QList<UndoManifest> listed = listUndoManifests(dest).manifests;
    QCOMPARE(listed.size(), 2 + earlier.size());
    QVERIFY(!listed.at(0).origin.foreign && !listed.at(1).origin.foreign);
    QCOMPARE(listed.at(0).entries.size(), 1);
    QCOMPARE(listed.at(0).entries.first().destination, lateCopy);
    QCOMPARE(listed.at(1).entries.size(), 1);
    QCOMPARE(listed.at(1).entries.first().destination, earlyCopy);
    for (qsizetype i = 0; i + 1 < listed.size(); ++i)
        QVERIFY2(listed.at(i).runID > listed.at(i + 1).runID,
                 qPrintable(listed.at(i).runID + QLatin1Char(' ') + listed.at(i + 1).runID));
    for (const UndoManifest &manifest : listed)
        QVERIFY(QDateTime::fromString(manifest.runID, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).isValid());

    // The newest is the later run; each is undone on its own, taking its
    // own copy away.
    const std::optional<UndoManifest> newest = loadNewestUndoManifest(dest);
    QVERIFY(newest);
    QCOMPARE(newest->entries.size(), 1);
    QCOMPARE(newest->entries.first().destination, lateCopy);
    OrganizerEngine engine;
    QCOMPARE(undoRunToEnd(engine, listed.at(0)), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QVERIFY(!QFileInfo::exists(lateCopy));
    QVERIFY(QFileInfo(earlyCopy).isFile());
    QCOMPARE(undoRunToEnd(engine, listed.at(1)), QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QVERIFY(!QFileInfo::exists(earlyCopy));
    const QList<UndoManifest> undone = listUndoManifests(dest).manifests;
    QCOMPARE(undone.size(), 2 + earlier.size());
    QVERIFY(undone.at(0).undoneAt && undone.at(1).undoneAt);
}

void UndoProvenanceTest::runTimeNeverGoesBack_data()
{
    QTest::addColumn<QList<qint64>>("clockMs"); // the clock as each run begins, from the first run's
    QTest::addColumn<QList<qint64>>("taken");   // the second each run goes by, from the first run's
    QTest::newRow("three runs in one second") << QList<qint64>{0, 300, 600} << QList<qint64>{0, 1, 2};
    QTest::newRow("a run in the next second, after two in one second") << QList<qint64>{0, 300, 1000}
                                                                        << QList<qint64>{0, 1, 2};
    QList<qint64> quick(63, 0);
    QList<qint64> ahead;
    for (qint64 i = 0; i < 63; ++i)
        ahead.append(i);
    QTest::newRow("sixty-three runs in one second") << quick << ahead;
    QTest::newRow("clock set back half a minute") << QList<qint64>{0, -30000} << QList<qint64>{0, 1};
    QTest::newRow("clock set back an hour") << QList<qint64>{0, -3600000} << QList<qint64>{0, 1};
    QTest::newRow("clock set back an hour, then a run after it has passed the last run's second")
        << QList<qint64>{0, -3600000, 5000} << QList<qint64>{0, 1, 5};
    QTest::newRow("clock set back a day, runs go on after the last") << QList<qint64>{0, -86400000, -86399000}
                                                                     << QList<qint64>{0, 1, 2};
    QTest::newRow("clock jumped ahead a day, then put right") << QList<qint64>{0, 86400000, 1000}
                                                               << QList<qint64>{0, 86400, 86401};
}

// A run's ID never takes a second at or before the one of this account's
// run before it, whatever the clock does; it moves past its clock only as
// far as that needs, and follows the clock again once the clock is past it.
void UndoProvenanceTest::runTimeNeverGoesBack()
{
    QFETCH(QList<qint64>, clockMs);
    QFETCH(QList<qint64>, taken);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const QDateTime first(QDate(2024, 7, 1), QTime(12, 0, 0, 100));
    QList<qint64> got;
    for (const qint64 ms : std::as_const(clockMs))
        got.append(first.secsTo(RecordProvenance::takeRunTime(first.addMSecs(ms))));
    QCOMPARE(got, taken);
}

// A run whose ID lies an hour ahead of the clock (the clock was set back
// since this account's last run): its undo still removes the folders the
// run made, which are as old as the run by the clock, not by its ID. Both
// the run's own manifest and the one settled from its journal after a kill
// go by when the run began.
void UndoProvenanceTest::foldersOfARunAheadOfTheClockGoWithItsUndo_data()
{
    QTest::addColumn<bool>("killed"); // the run was killed after its first copy; its journal is undone
    QTest::newRow("finished run") << false;
    QTest::newRow("run killed after its first copy") << true;
}

void UndoProvenanceTest::foldersOfARunAheadOfTheClockGoWithItsUndo()
{
    QFETCH(bool, killed);
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));
    struct statx probe {};
    if (::statx(AT_FDCWD, QFile::encodeName(dest).constData(), 0, STATX_BTIME, &probe) != 0
        || !(probe.stx_mask & STATX_BTIME))
        QSKIP("this file system does not tell when a folder was made");
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20200115_120000.jpg"), "a photo"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20200116_120000.jpg"), "another photo"));
    // The last run of this account was made an hour ahead of the clock; the
    // clock is the real one, by which the file system dates the folders.
    const QDateTime now = QDateTime::currentDateTime();
    (void)RecordProvenance::takeRunTime(now.addSecs(3600));
    OrganizerEngine engine;
    if (killed) {
        QCOMPARE(killedRun(QStringLiteral("copied"), card, dest, now), KilledAfterFirstCopy::killedStatus);
        QCOMPARE(journalNames(dest).size(), 1);
        recoverJournals(dest, {});
    } else {
        QVERIFY(runToEnd(engine, {card}, dest, copyOptions()));
    }
    const std::optional<UndoManifest> manifest = loadNewestUndoManifest(dest);
    QVERIFY(manifest);
    QVERIFY(!manifest->origin.foreign);
    QVERIFY2(QDateTime::fromString(manifest->runID, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) > now.addSecs(3000),
             qPrintable(manifest->runID));
    QVERIFY(QFileInfo(dest + QStringLiteral("/2020")).isDir());
    QVERIFY(undoRunToEnd(engine, *manifest).startsWith(QStringLiteral("Undo complete")));
    QCOMPARE(QDir(dest).entryList({QStringLiteral("2020")}, QDir::Dirs), QStringList());
}

QTEST_GUILESS_MAIN(UndoProvenanceTest)
#include "tst_undoprovenance.moc"
