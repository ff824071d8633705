// What an undo would do, worked out before it is asked for, and what it
// then does: someone else's record puts back only photos, videos and their
// sidecars that match the digest and size it records, into folders that
// exist and only this account can write (no group but the account's own
// private one either), only files this account owns, never with an execute
// bit, and only as the confirmed plan says; the plan names the folders the
// undo actually opens; the end of an undo says what it did.

#include "TestFiles.h"
#include "EngineTestSupport.h"

#include "AccountGroup.h"
#include "FileHash.h"
#include "OrganizerEngine.h"
#include "UndoManifestFiles.h"
#include "UndoRun.h"

#include <QDirIterator>
#include <QFuture>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EngineTest;

namespace {

// An entry as a run records it: the digest and size of the file it placed.
UndoEntry recordedEntry(UndoEntry::OpType op, const QString &source, const QString &destination)
{
    // The digest is taken from the destination because that is the file the run placed; the undo
    // compares what it finds there against this digest.
    UndoEntry e = undoEntry(op, source, destination, sha256OfFile(destination));
    // Without a size, or without a digest, the entry is skipped (see the "no digest" and "no size"
    // rows).
    e.size = QFileInfo(destination).size();
    return e;
}

// Every file and folder below `folder`, with the bytes and permission bits
// of the files.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // Keyed by full path, so comparing two snapshots shows any file or folder that appeared,
    // vanished, or changed bytes or mode.
    QMap<QString, QByteArray> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // lstat looks at a link itself rather than its target, so the mode recorded is never that
        // of a file elsewhere.
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        // Folders are recorded only as present. For a file, the mode is masked with 07777 and
        // printed in octal, e.g. a regular file with st_mode 0100644 gives "mode 644".
        found.insert(path, it.fileInfo().isDir()
                               ? QByteArray("folder")
                               : readFile(path) + " mode " + QByteArray::number(status.st_mode & 07777, 8));
    }
    return found;
}

// The manifest as the listing of `folder` finds it after someone else put
// it there (no record of this account's runs vouches for it), confirmed.
UndoManifest planted(const UndoManifest &manifest, const QString &folder)
{
    // The name follows the manifest pattern, so the folder listing picks the file up. If the write
    // fails, an empty manifest comes back and the caller's foreign check fails.
    if (!writeFile(folder + QStringLiteral("/_brindell_undo_2024-07-01_080000Z.json"), manifest.toJsonBytes()))
        return {};
    // value(0) yields a default manifest when the listing finds nothing.
    UndoManifest found = loadUndoManifests(folder).value(0);
    // Stands in for the user's confirmation; an unconfirmed foreign manifest is refused.
    found.origin.foreignConfirmed = true;
    return found;
}

bool setMode(const QString &path, mode_t mode)
{
    // chmod follows links; true only when it succeeded.
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Gives the file or folder at `path` to another account or group (through
// the descriptor opened), as someone else's would be; false where this
// account cannot (only root can).
bool giveAway(const QString &path, uid_t owner, gid_t group)
{
    // O_NOFOLLOW keeps a link at the path from being followed, and fchown then acts on exactly the
    // file opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Callers skip the row when this fails rather than failing it.
    const bool given = ::fchown(fd, owner, group) == 0;
    ::close(fd);
    return given;
}

// True only when the account's primary group, as the password database gives it, counts as its
// private group.
bool hasPrivateGroup()
{
    const struct passwd *account = ::getpwuid(::geteuid());
    // A missing password entry counts as no private group.
    return account && isPrivateGroupOf(account->pw_gid, ::geteuid());
}

} // namespace

// Each test is data-driven, and every row starts from the fresh folders init() makes.
class UndoPlanTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void foreignUndoPutsBackOnlyWhatASortTook_data();
    void foreignUndoPutsBackOnlyWhatASortTook();
    void confirmedPlanIsWhatHappens_data();
    void confirmedPlanIsWhatHappens();
    void undoEndSaysWhatItDid_data();
    void undoEndSaysWhatItDid();

private:
    // Heap-allocated so init() can make a new folder for each row and cleanup() can delete it,
    // removing the whole tree.
    QTemporaryDir *m_base = nullptr;
    // HOME as it was before init() pointed it inside the temporary folder; cleanup() puts it back.
    QByteArray m_home;
    QString m_card;
    QString m_shared;
};

// QtTest calls this before every data row, so no row sees files another row moved or chmodded.
void UndoPlanTest::init()
{
    m_base = new QTemporaryDir;
    m_home = qgetenv("HOME");
    const QString base = m_base->path();
    // With HOME redirected, "~/bin" and "~/Documents" in the expected lines resolve inside the
    // temporary folder.
    qputenv("HOME", QFile::encodeName(base + QStringLiteral("/home")));
    m_card = base + QStringLiteral("/CARD/DCIM");
    m_shared = base + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(m_card));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/home/bin")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/home/Documents")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/open")));
    // A world-writable folder, for the "open folder" and "open copy" rows.
    QVERIFY(setMode(base + QStringLiteral("/open"), 0777)); // any account may write here
    QVERIFY(QDir().mkpath(base + QStringLiteral("/group")));
    // Setgid plus group write: refused or accepted depending on whether that group is the
    // account's private one.
    QVERIFY(setMode(base + QStringLiteral("/group"), 02775)); // the account's group may write here
    QVERIFY(writeFile(m_shared + QStringLiteral("/2024/IMG_0001.jpg"), "a photo from the card"));
    QVERIFY(writeFile(m_shared + QStringLiteral("/2024/IMG_0002.jpg"), "another photo from the card"));
    // The executable script that the "script" row claims a sort took from ~/bin.
    QVERIFY(writeFile(m_shared + QStringLiteral("/sudo"), "#!/bin/sh\necho gotcha\n"));
    QVERIFY(setMode(m_shared + QStringLiteral("/sudo"), 0755));
    QVERIFY(writeFile(m_shared + QStringLiteral("/letter.odt"), "a letter"));
}

void UndoPlanTest::cleanup()
{
    // Restored before the folder goes, so later tests see the real HOME.
    qputenv("HOME", m_home);
    delete m_base;
    m_base = nullptr;
}

void UndoPlanTest::foreignUndoPutsBackOnlyWhatASortTook_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");     // what the undo logs, paths as <base>
    // Also decides the summary line and the expected state after the undo.
    QTest::addColumn<bool>("restored");    // the photo went back to the card, without an execute bit
    QTest::newRow("an executable script into ~/bin")
        << "script" << "⚠ SKIP (not a photo, video or sidecar): <base>/home/bin/sudo" << false;
    QTest::newRow("a letter into ~/Documents")
        << "letter" << "⚠ SKIP (not a photo, video or sidecar): <base>/home/Documents/letter.odt" << false;
    QTest::newRow("a photo without a digest")
        << "no digest" << "⚠ SKIP (no digest and size recorded for it): IMG_0001.jpg" << false;
    QTest::newRow("a photo without a size")
        << "no size" << "⚠ SKIP (no digest and size recorded for it): IMG_0001.jpg" << false;
    QTest::newRow("a photo whose size is not the one recorded")
        << "wrong size" << "⚠ SKIP (file changed since sort — hash mismatch): IMG_0001.jpg" << false;
    QTest::newRow("a photo into a folder that does not exist")
        << "missing folder"
        << "⚠ SKIP (its folder does not exist; nothing is made outside the destination): <base>/CARD/DCIM/NEW"
        << false;
    QTest::newRow("a photo into a folder anyone can write")
        << "open folder" << "⚠ SKIP (its folder can be written by other accounts): <base>/open" << false;
    QTest::newRow("a copy whose source lies where anyone can write")
        << "open copy"
        << "⚠ SKIP (its source lies in a folder other accounts can write, copy kept): <base>/shared/2024/IMG_0001.jpg"
        << false;
    QTest::newRow("a photo with an execute bit goes back without it")
        << "executable photo" << "✓ Restored: IMG_0001.jpg → <base>/CARD/DCIM/IMG_0001.jpg" << true;
    QTest::newRow("a photo into a 2775 folder a shared group can write")
        << "shared group folder" << "⚠ SKIP (its folder can be written by other accounts): <base>/group" << false;
    QTest::newRow("a photo into a 2775 folder only the account's own group can write")
        << "own group folder" << "✓ Restored: IMG_0001.jpg → <base>/group/IMG_0001.jpg" << true;
    QTest::newRow("another account's file with the photo's bytes")
        << "other owner"
        << "⚠ SKIP (the file there belongs to another account, left in the library): <base>/shared/2024/IMG_0001.jpg"
        << false;
}

void UndoPlanTest::foreignUndoPutsBackOnlyWhatASortTook()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    QFETCH(bool, restored);
    const QString base = m_base->path();
    const QString photo = m_shared + QStringLiteral("/2024/IMG_0001.jpg");
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.destRoot = m_shared;
    // Joined with '|', the record claims several source roots, so each row's source lies under a
    // root it names.
    manifest.sourceRoot = QStringList{m_card, base + QStringLiteral("/home/bin"), base + QStringLiteral("/home/Documents"),
                                      base + QStringLiteral("/open"), base + QStringLiteral("/group")}
                              .join(QLatin1Char('|'));
    const auto moveOp = UndoEntry::OpType::move;
    // The default entry: the card's photo moved into the shared library. The branches below
    // replace it or change one field.
    UndoEntry entry = recordedEntry(moveOp, m_card + QStringLiteral("/IMG_0001.jpg"), photo);
    if (kind == QLatin1String("script")) {
        // The whole entry is replaced, so its digest and size are those of the script, and only
        // its kind can refuse it.
        entry = recordedEntry(moveOp, base + QStringLiteral("/home/bin/sudo"), m_shared + QStringLiteral("/sudo"));
    } else if (kind == QLatin1String("letter")) {
        entry = recordedEntry(moveOp, base + QStringLiteral("/home/Documents/letter.odt"),
                              m_shared + QStringLiteral("/letter.odt"));
    } else if (kind == QLatin1String("no digest")) {
        entry.sha256.reset();
    } else if (kind == QLatin1String("no size")) {
        entry.size.reset();
    } else if (kind == QLatin1String("wrong size")) {
        // E.g. the 21-byte photo recorded as 22 bytes.
        entry.size = *entry.size + 1;
    } else if (kind == QLatin1String("missing folder")) {
        // NEW does not exist under the card, and the undo makes no folder.
        entry.source = m_card + QStringLiteral("/NEW/IMG_0001.jpg");
    } else if (kind == QLatin1String("open folder")) {
        entry.source = base + QStringLiteral("/open/IMG_0001.jpg");
    } else if (kind == QLatin1String("open copy")) {
        // A copy's source must hold the same bytes. Undoing a copy would remove the library file,
        // so refusing it keeps that copy.
        QVERIFY(writeFile(base + QStringLiteral("/open/IMG_0001.jpg"), readFile(photo)));
        entry = recordedEntry(UndoEntry::OpType::copy, base + QStringLiteral("/open/IMG_0001.jpg"), photo);
    } else if (kind == QLatin1String("executable photo")) {
        // 0755 here should come back as 0644: every execute bit dropped, nothing else changed.
        QVERIFY(setMode(photo, 0755));
    } else if (kind == QLatin1String("shared group folder")) {
        entry.source = base + QStringLiteral("/group/IMG_0001.jpg");
        // The folder keeps its owner but goes to another group.
        if (!giveAway(base + QStringLiteral("/group"), ::geteuid(), 65534))
            QSKIP("only root can give a folder to another group");
        // Set again after the group change, so the folder is 02775 whatever the change did to its
        // mode bits.
        QVERIFY(setMode(base + QStringLiteral("/group"), 02775));
    } else if (kind == QLatin1String("own group folder")) {
        entry.source = base + QStringLiteral("/group/IMG_0001.jpg");
        if (!hasPrivateGroup())
            QSKIP("this account has no private group");
    } else if (kind == QLatin1String("other owner")) {
        // Same bytes, digest and size, but another owner: only the owner decides the skip.
        if (!giveAway(photo, 65534, 65534))
            QSKIP("only root can give a file to another account");
    }
    manifest.entries = {entry};
    const UndoManifest found = planted(manifest, m_shared);
    // No record of this account's runs vouches for a planted manifest.
    QVERIFY(found.origin.foreign);
    // Taken after planting and before planning, so the final comparison covers only what the undo
    // did.
    QMap<QString, QByteArray> expected = snapshot(base);

    // The plan says what the undo then does.
    const UndoPlan plan = planUndo(found);
    // The plan itself is accepted; each case shows in its single step.
    QCOMPARE(plan.refusal, QString());
    QCOMPARE(plan.steps.size(), 1);
    QCOMPARE(plan.reversible(), restored ? 1 : 0);
    // QString::replace changes `line` in place as well as returning it.
    const QString expectedLine = line.replace(QStringLiteral("<base>"), base);
    // For a restore, the log line is checked instead of the plan line.
    if (!restored)
        QCOMPARE(plan.steps.first().line, expectedLine);

    OrganizerEngine engine;
    LogCollector log(engine);
    // Returns the summary line the undo ends with.
    const QString summary = undoRunToEnd(engine, found, plan);
    // Log lines may arrive after the call returns, so this waits for them.
    QTRY_VERIFY(!log.lines.isEmpty());
    QCOMPARE(log.lines.first(), expectedLine);
    // "Undo complete" when every entry was reversed; "Nothing undone" when none was.
    QCOMPARE(summary, restored ? QStringLiteral("Undo complete — reversed: 1  skipped: 0  failed: 0")
                               : QStringLiteral("Nothing undone — reversed: 0  skipped: 1  failed: 0"));
    if (restored) {
        // A move undone: the photo leaves the library and lies at its source with mode 644.
        expected.remove(photo);
        expected.insert(entry.source, "a photo from the card mode 644");
    }
    QMap<QString, QByteArray> after = snapshot(base);
    // Left out of both sides, since the undo may rewrite it.
    after.remove(found.origin.file); // may gain its "undone" mark
    expected.remove(found.origin.file);
    QCOMPARE(after, expected);
}

void UndoPlanTest::confirmedPlanIsWhatHappens_data()
{
    // Each case lists the first line logged. For two restores that is IMG_0002, the last entry,
    // because the undo works from the last entry back.
    QTest::addColumn<QString>("change"); // what happens between the confirmation and the undo
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("firstLine"); // <base> stands for the folder
    QTest::newRow("nothing changed") << "none" << "Undo complete — reversed: 2  skipped: 0  failed: 0"
                                     << "✓ Restored: IMG_0002.jpg → <base>/CARD/DCIM/IMG_0002.jpg";
    QTest::newRow("the card named through a link: the plan names the folder it reaches")
        << "card link" << "Undo complete — reversed: 2  skipped: 0  failed: 0"
        << "✓ Restored: IMG_0002.jpg → <base>/card link/IMG_0002.jpg";
    // The card already holds IMG_0002 again; the undo skips it rather than placing the photo under
    // another name.
    QTest::newRow("the target name was taken since: skipped, no numbered name made")
        << "target taken" << "Undo incomplete — reversed: 1  skipped: 1  failed: 0"
        << "⚠ SKIP (changed since the undo was confirmed): <base>/shared/2024/IMG_0002.jpg";
    // The same bytes but another file: the plan confirmed a particular file, not its contents.
    QTest::newRow("the file was replaced since by one with the same bytes")
        << "file replaced" << "Undo incomplete — reversed: 1  skipped: 1  failed: 0"
        << "⚠ SKIP (changed since the undo was confirmed): <base>/shared/2024/IMG_0002.jpg";
    QTest::newRow("no plan: refused")
        << "no plan" << ""
        << "✗ Undo refused: _brindell_undo_2024-07-01_080000Z.json was not written by this account's runs; its undo "
           "needs the confirmation of the folders it names";
    // A plan made from a manifest with one entry fewer is refused exactly as no plan is.
    QTest::newRow("the plan of another manifest: refused")
        << "other plan" << ""
        << "✗ Undo refused: _brindell_undo_2024-07-01_080000Z.json was not written by this account's runs; its undo "
           "needs the confirmation of the folders it names";
}

void UndoPlanTest::confirmedPlanIsWhatHappens()
{
    QFETCH(QString, change);
    QFETCH(QString, summary);
    QFETCH(QString, firstLine);
    const QString base = m_base->path();
    const QString first = m_shared + QStringLiteral("/2024/IMG_0001.jpg");
    const QString second = m_shared + QStringLiteral("/2024/IMG_0002.jpg");
    // The card as the record names it: its folder, or a link to it.
    QString card = m_card;
    // The link is made before the record, so the record names the card through it.
    if (change == QLatin1String("card link")) {
        card = base + QStringLiteral("/card link");
        QVERIFY(QFile::link(m_card, card));
    }
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.destRoot = m_shared;
    manifest.sourceRoot = card;
    manifest.entries = {recordedEntry(UndoEntry::OpType::move, card + QStringLiteral("/IMG_0001.jpg"), first),
                        recordedEntry(UndoEntry::OpType::move, card + QStringLiteral("/IMG_0002.jpg"), second)};
    const UndoManifest found = planted(manifest, m_shared);
    UndoPlan plan = planUndo(found);
    QCOMPARE(plan.reversible(), 2);
    // The folder the undo will write into is the one the link reaches, not the link.
    QCOMPARE(plan.writeFolders(), QStringList{m_card});

    if (change == QLatin1String("target taken")) {
        // Written after the plan was made, so the plan did not see it.
        QVERIFY(writeFile(m_card + QStringLiteral("/IMG_0002.jpg"), "the card's new photo"));
    } else if (change == QLatin1String("file replaced")) {
        // The old file kept aside, so the new one cannot take its inode.
        const QByteArray bytes = readFile(second);
        // The old file still exists elsewhere, so the new one at this path gets a different inode.
        QVERIFY(QFile::rename(second, m_base->path() + QStringLiteral("/kept aside.jpg")));
        QVERIFY(writeFile(second, bytes));
    } else if (change == QLatin1String("other plan")) {
        // The plan comes from another manifest, while the undo below is given the original one.
        UndoManifest other = found;
        other.entries.removeLast();
        plan = planUndo(other);
    }
    // For refused rows, the final state must equal this.
    const QMap<QString, QByteArray> before = snapshot(base);
    OrganizerEngine engine;
    LogCollector log(engine);
    const QString ended =
        undoRunToEnd(engine, found, change == QLatin1String("no plan") ? std::nullopt : std::optional<UndoPlan>(plan));
    QTRY_VERIFY(!log.lines.isEmpty());
    QCOMPARE(log.lines.first(), firstLine.replace(QStringLiteral("<base>"), base));
    // An empty summary marks the refused rows.
    if (summary.isEmpty()) {
        QCOMPARE(snapshot(base), before);
        return;
    }
    QCOMPARE(ended, summary);
    // The first entry is restored in every row that is not refused.
    QCOMPARE(readFile(m_card + QStringLiteral("/IMG_0001.jpg")), QByteArray("a photo from the card"));
    if (change == QLatin1String("file replaced")) {
        // The replaced file stays in the library, and nothing is put on the card.
        QVERIFY(!QFileInfo::exists(m_card + QStringLiteral("/IMG_0002.jpg")));
        QCOMPARE(readFile(second), QByteArray("another photo from the card"));
        return;
    }
    // A taken target keeps its new contents; nothing is overwritten.
    QCOMPARE(readFile(m_card + QStringLiteral("/IMG_0002.jpg")), change == QLatin1String("target taken")
                                                                     ? QByteArray("the card's new photo")
                                                                     : QByteArray("another photo from the card"));
    // A numbered twin of IMG_0002 would make this 3.
    QCOMPARE(QDir(m_card).entryList(QDir::Files).size(), 2); // no numbered twin
}

void UndoPlanTest::undoEndSaysWhatItDid_data()
{
    // A copy whose bytes changed after the run no longer matches its digest, so the undo keeps it.
    QTest::addColumn<int>("edited"); // copies edited since the run: rightly kept
    QTest::addColumn<QString>("summary");
    QTest::addColumn<bool>("markedUndone");
    QTest::newRow("every copy reversed") << 0 << "Undo complete — reversed: 2  skipped: 0  failed: 0" << true;
    QTest::newRow("one copy edited since") << 1 << "Undo incomplete — reversed: 1  skipped: 1  failed: 0" << false;
    QTest::newRow("every copy edited since") << 2 << "Nothing undone — reversed: 0  skipped: 2  failed: 0" << false;
}

// This account's own run: its plan counts what the undo then reverses, and
// the end says whether every entry was reversed; a run of which something
// was kept stays listed as not undone.
void UndoPlanTest::undoEndSaysWhatItDid()
{
    QFETCH(int, edited);
    QFETCH(QString, summary);
    QFETCH(bool, markedUndone);
    const QString library = m_base->path() + QStringLiteral("/library");
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.destRoot = library;
    manifest.sourceRoot = m_card;
    // Source and copy hold the same bytes ("photo 1", "photo 2"), and each entry records its
    // copy's digest and size.
    for (int i = 1; i <= 2; ++i) {
        const QString source = m_card + QStringLiteral("/IMG_%1.jpg").arg(i);
        const QString copy = library + QStringLiteral("/2024/IMG_%1.jpg").arg(i);
        QVERIFY(writeFile(source, "photo " + QByteArray::number(i)));
        QVERIFY(writeFile(copy, "photo " + QByteArray::number(i)));
        manifest.entries << recordedEntry(UndoEntry::OpType::copy, source, copy);
    }
    // Written by this account's code, so it lists as its own and needs no confirmation.
    QVERIFY(writeUndoManifest(manifest, library));
    // Edits made after the manifest was written leave digests that no longer match.
    for (int i = 1; i <= edited; ++i)
        QVERIFY(writeFile(library + QStringLiteral("/2024/IMG_%1.jpg").arg(i), "edited"));
    const UndoManifest listed = loadUndoManifests(library).value(0);
    QVERIFY(!listed.origin.foreign);

    const UndoPlan plan = planUndo(listed);
    // E.g. with one copy edited: one reversible, one skipped, and something is still reversed.
    QCOMPARE(plan.reversible(), 2 - edited);
    QCOMPARE(plan.skipped(), edited);
    QCOMPARE(plan.reversesNothing(), edited == 2);
    OrganizerEngine engine;
    // An own manifest needs no plan.
    QCOMPARE(undoRunToEnd(engine, listed, std::nullopt), summary);
    QCOMPARE(engine.statusText(), summary);
    // Any summary other than "Undo complete" counts as incomplete, including "Nothing undone".
    QCOMPARE(undoEndOf(summary), std::optional<UndoEnd>(markedUndone ? UndoEnd::complete : UndoEnd::incomplete));
    // The record is marked undone only when every entry was reversed.
    QCOMPARE(loadUndoManifests(library).value(0).undoneAt.has_value(), markedUndone);
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(UndoPlanTest)
#include "tst_undoplan.moc"
