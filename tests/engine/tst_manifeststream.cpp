// Undo manifests read a block at a time: the reader takes and refuses what a
// whole-file JSON reader takes and refuses, counts the entries it leaves
// out, and gives the digest of the bytes; a run above the size that someone
// else's files are held to is listed from its header and its entries read
// back when it is picked.

#include "TestFiles.h"
#include "EngineTestSupport.h"

#include "FileHash.h"
#include "CarriedSidecars.h"
#include "ManifestStream.h"
#include "RecordProvenance.h"
#include "RegularFile.h"
#include "UndoManifestFiles.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace EngineTest;

namespace {

// Builds a two-entry manifest whose roots and paths hold a pipe, quotes, braces, brackets,
// backslashes and a non-ASCII letter. A block reader must get string escaping right for its result
// to match the whole-file reader's. The copy is given a 64-character string of 'a' as its fourth
// argument; the move gets none.
UndoManifest sample()
{
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.sourceRoot = QStringLiteral("/media/card|/home/me/Pictures \"old\" {1} [2]");
    manifest.destRoot = QStringLiteral("/library");
    manifest.entries = {undoEntry(UndoEntry::OpType::copy, QStringLiteral("/media/card/a \\ b.jpg"),
                              QStringLiteral("/library/2024/a \\ b.jpg"), QString(64, QLatin1Char('a'))),
                        undoEntry(UndoEntry::OpType::move, QStringLiteral("/media/card/été/}].jpg"),
                              QStringLiteral("/library/2024/}].jpg"))};
    return manifest;
}

// One move entry in compact JSON with its keys in alphabetical order. The data rows splice it in
// by hand, and the capital-C row rewrites its op text.
const char *const entryText = R"({"destination":"/d/x.jpg","op":"move","source":"/s/x.jpg","timestamp":"2024-07-01T08:00:00Z"})";

} // namespace

class ManifestStreamTest : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatAWholeFileReaderReads_data();
    void readsWhatAWholeFileReaderReads();
    void agreesWithAWholeFileReaderOnDamagedManifests();
    void largeOwnRunIsListedFromItsHeader();
};

// Each row pairs raw file bytes with whether they should be read. The test checks that expectation
// against UndoManifest::fromJsonBytes as well, so every row also pins the whole-file reader's
// behaviour.
void ManifestStreamTest::readsWhatAWholeFileReaderReads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");
    const UndoManifest manifest = sample();
    const QByteArray entry = entryText;
    // Holds the three header fields without braces, so rows can put entries before or after them
    // and add other keys.
    const QByteArray head = R"("destRoot":"/d","runID":"2024-07-01T08:00:00","sourceRoot":"/s")";
    QTest::newRow("indented, as written") << manifest.toJsonBytes() << true;
    QTest::newRow("compact") << QJsonDocument(manifest.toJson()).toJson(QJsonDocument::Compact) << true;
    // The entries come before the header fields, with CR LF line ends, tabs and spaces around
    // separators. The block reader therefore cannot rely on the writer's key order or layout.
    QTest::newRow("entries first, tabs, CR LF")
        << "\r\n{\t\"entries\" :\r\n[ " + entry + " ,\n\t" + entry + "\n] ,\"sourceRoot\":\"/s\",\"runID\":"
               "\"2024-07-01T08:00:00\" , \"destRoot\" : \"/d\" }\r\n"
        << true;
    QTest::newRow("escapes in the texts")
        << "{" + head + R"(,"entries":[{"destination":"/d/\"q\" \\ \/ \u00e9 \u005d.jpg","op":"copy","source":"/s/\t{.jpg","timestamp":"2024-07-01T08:00:00Z"}]})"
        << true;
    QTest::newRow("no entries") << "{" + head + ",\"entries\":[]}" << true;
    // An unknown key whose value nests lists, an object and null must be skipped as a whole, and
    // an undone mark accepted, without disturbing the entries after them.
    QTest::newRow("undone mark and an unknown key")
        << "{" + head + ",\"undone\":\"2024-07-02T09:00:00Z\",\"extra\":{\"a\":[1,2,{\"b\":null}]},\"entries\":[" + entry
               + "]}"
        << true;
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF{" + head + ",\"entries\":[" + entry + "]}" << true;
    // For a duplicate key, the whole-file reader's result is the reference: two entries are read
    // first, then one. The block reader must end with the same single entry.
    QTest::newRow("entries given twice: the last counts")
        << "{" + head + ",\"entries\":[" + entry + "," + entry + "],\"entries\":[" + entry + "]}" << true;
    // From this row on, both readers must refuse the input: trailing text, a second object, a
    // wrongly cased op, a missing or mistyped field, broken structure, truncation, an empty file
    // and a top-level list.
    QTest::newRow("text after the object") << "{" + head + ",\"entries\":[]} x" << false;
    QTest::newRow("two objects") << "{" + head + ",\"entries\":[]}{}" << false;
    QTest::newRow("op with a capital C")
        << "{" + head + ",\"entries\":[" + QByteArray(entry).replace("\"move\"", "\"Copy\"") + "]}" << false;
    QTest::newRow("no runID") << QByteArray(R"({"destRoot":"/d","sourceRoot":"/s","entries":[]})") << false;
    QTest::newRow("entries not a list") << "{" + head + ",\"entries\":{}}" << false;
    QTest::newRow("an entry that is a text") << "{" + head + ",\"entries\":[\"x\"]}" << false;
    QTest::newRow("a comma after the last entry") << "{" + head + ",\"entries\":[" + entry + ",]}" << false;
    // Keeping only the first 40 bytes of the entry ends the file partway through it, with no
    // closing brackets.
    QTest::newRow("cut short in an entry") << "{" + head + ",\"entries\":[" + entry.left(40) << false;
    QTest::newRow("cut short after the entries") << "{" + head + ",\"entries\":[" + entry + "]" << false;
    QTest::newRow("a string never closed") << QByteArray("{\"runID\":\"2024") << false;
    QTest::newRow("runID a number") << QByteArray(R"({"destRoot":"/d","runID":2024,"sourceRoot":"/s","entries":[]})")
                                    << false;
    QTest::newRow("a bare word for a value")
        << QByteArray(R"({"destRoot":"/d","runID":nope,"sourceRoot":"/s","entries":[]})") << false;
    QTest::newRow("an empty file") << QByteArray() << false;
    QTest::newRow("a list, not an object") << QByteArray("[]") << false;
}

// Reads one file twice through a single descriptor, first keeping the entries and then only
// counting them. The second call starts wherever the first left the offset, so the two results
// agree only if the reader does not depend on that offset.
void ManifestStreamTest::readsWhatAWholeFileReaderReads()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("m.json"));
    QVERIFY(writeFile(path, text));
    // The row's expectation is checked against the whole-file reader first, so a mislabelled row
    // fails here rather than being blamed on the block reader.
    const std::optional<UndoManifest> whole = UndoManifest::fromJsonBytes(text);
    QCOMPARE(whole.has_value(), readable);

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // The second argument chooses whether entries are kept. recordFileCap is passed as the size
    // limit for both calls.
    const ManifestStreamRead kept = readManifestStream(fd, true, recordFileCap);
    const ManifestStreamRead counted = readManifestStream(fd, false, recordFileCap);
    ::close(fd);
    QCOMPARE(kept.manifest.has_value(), readable);
    QCOMPARE(counted.manifest.has_value(), readable);
    if (!readable)
        return;
    // Comparing the toJson forms checks every kept field and every entry against the whole-file
    // result at once.
    QCOMPARE(kept.manifest->toJson(), whole->toJson());
    // With entries not kept, the manifest holds none. Its per-op counts must still equal what
    // countRecordEntries derives from the full entry list.
    QVERIFY(counted.manifest->entries.isEmpty());
    const RecordCounts expected = countRecordEntries(whole->entries);
    QCOMPARE(counted.moved, expected.moved);
    QCOMPARE(counted.copied, expected.copied);
    QCOMPARE(counted.sidecars, expected.sidecars);
    // The digest covers the file's raw bytes, whitespace and byte-order mark included, and it must
    // be the same whether or not entries are kept.
    QCOMPARE(kept.sha256, std::optional<QString>(sha256OfBytes(text)));
    QCOMPARE(counted.sha256, kept.sha256);
}

// Manifests damaged at random (a byte changed, put in, taken out, or the
// file cut short): the block reader takes exactly what the whole-file
// reader takes, with the same records.
void ManifestStreamTest::agreesWithAWholeFileReaderOnDamagedManifests()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("m.json"));
    // Trials alternate between the indented form and the compact form, chosen by trial parity.
    const QByteArray originals[] = {sample().toJsonBytes(),
                                    QJsonDocument(sample().toJson()).toJson(QJsonDocument::Compact)};
    // The replacement bytes are mostly JSON punctuation, escapes, whitespace and letters of the
    // literals. This makes edits likely to hit syntax rather than only change text.
    const QByteArray alphabet = QByteArrayLiteral("{}[]\",:\\ \t\r\n0-eE.tfnul\x00\x7f\xc3\xa9\xef\xbb\xbfx");
    // A fixed seed makes all 3000 trials the same on every run. QVERIFY2 prints the damaged bytes,
    // so a failure can be reproduced.
    QRandomGenerator random(20240701);
    int readable = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        QByteArray text = originals[trial % 2];
        // Makes one to three edits per trial. The loop stops once a truncation at position 0 has
        // emptied the text, because no position would be left to pick.
        for (int change = 0, changes = 1 + int(random.bounded(3)); change < changes && !text.isEmpty(); ++change) {
            const qsizetype at = qsizetype(random.bounded(int(text.size())));
            const char c = alphabet.at(qsizetype(random.bounded(int(alphabet.size()))));
            // Replace, insert, remove and truncate are equally likely at the chosen position.
            switch (random.bounded(4)) {
            case 0: text[at] = c; break;
            case 1: text.insert(at, c); break;
            case 2: text.remove(at, 1); break;
            default: text.truncate(at); break;
            }
        }
        QVERIFY(writeFile(path, text));
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const ManifestStreamRead read = readManifestStream(fd, true, recordFileCap);
        ::close(fd);
        const std::optional<UndoManifest> whole = UndoManifest::fromJsonBytes(text);
        // Acceptance must agree in both directions: the block reader may neither refuse what the
        // whole-file reader takes nor take what it refuses.
        QVERIFY2(read.manifest.has_value() == whole.has_value(), text.constData());
        if (whole) {
            ++readable;
            QVERIFY2(read.manifest->toJson() == whole->toJson(), text.constData());
        }
    }
    // Some damage leaves a readable manifest (a changed letter in a path).
    QVERIFY(readable > 0);
}

// A run above the size that someone else's files are held to, saved by the
// real writer: listed from its header with its counts, its entries read
// back when it is picked; the same bytes from someone else are passed over.
void ManifestStreamTest::largeOwnRunIsListedFromItsHeader()
{
    // Points XDG_STATE_HOME at a temporary folder, so anything kept under the state home during
    // the test stays private. The scope guard puts the old value back, even when a QVERIFY returns
    // early.
    QTemporaryDir state;
    const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const auto restore = qScopeGuard([&stateHome] { qputenv("XDG_STATE_HOME", stateHome); });
    QTemporaryDir base;
    const QString dest = base.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));
    // Long paths make the file large with few entries.
    const QString deep = (QString(240, QLatin1Char('f')) + QLatin1Char('/')).repeated(16);
    UndoManifest manifest;
    manifest.runID = QStringLiteral("2024-07-01T08:00:00");
    manifest.sourceRoot = base.filePath(QStringLiteral("card"));
    manifest.destRoot = dest;
    // Every fourth entry, starting at index 0, is a copy. That gives 2150 copies and 6450 moves,
    // which the counts below expect.
    const int count = 8600;
    for (int i = 0; i < count; ++i) {
        const QString name = deep + QStringLiteral("IMG_%1.jpg").arg(i);
        manifest.entries.append(undoEntry(i % 4 == 0 ? UndoEntry::OpType::copy : UndoEntry::OpType::move,
                                      manifest.sourceRoot + QLatin1Char('/') + name, dest + QLatin1Char('/') + name,
                                      QString(64, QLatin1Char('a'))));
    }
    // writeUndoManifest returns the file name it chose inside dest, or nothing on failure.
    const std::optional<QString> name = writeUndoManifest(manifest, dest);
    QVERIFY(name);
    const QString path = dest + QLatin1Char('/') + *name;
    // The file must exceed recordFileCap; otherwise the listing below would not go down the
    // large-file path this test is about.
    QVERIFY(QFileInfo(path).size() > recordFileCap);

    // Listing reads only headers: the manifest comes back without entries, but with per-op counts
    // taken from the file. Being the run's own file, it raises no warning despite its size.
    ManifestListing listing = listUndoManifestHeaders(dest);
    QCOMPARE(listing.warnings, QStringList());
    QCOMPARE(listing.manifests.size(), 1);
    QCOMPARE(listing.counts.size(), 1);
    QCOMPARE(listing.counts.first().copied, qint64(count / 4));
    QCOMPARE(listing.counts.first().moved, qint64(count - count / 4));
    const UndoManifest header = listing.manifests.first();
    QVERIFY(header.entries.isEmpty());
    QVERIFY(!header.origin.foreign);
    // Picking the header reads its entries back from the file. The checks on the first op and the
    // last destination confirm that order is kept.
    const std::optional<UndoManifest> picked = readUndoEntries(header);
    QVERIFY(picked);
    QCOMPARE(picked->entries.size(), count);
    QCOMPARE(picked->entries.last().destination, manifest.entries.last().destination);
    QCOMPARE(picked->entries.first().op, UndoEntry::OpType::copy);

    // Someone else's copy with one byte more: over the cap, passed over.
    QByteArray other = readFile(path);
    other.append('\n');
    QVERIFY(QFile::remove(path));
    QVERIFY(writeFile(path, other));
    // Releases the tens of megabytes held in the buffer before listing again.
    other.clear();
    listing = listUndoManifestHeaders(dest);
    QCOMPARE(listing.manifests.size(), 0);
    QCOMPARE(listing.warnings, QStringList{QStringLiteral("⚠ Undo file over 64 MiB, passed over: ") + *name});
}

QTEST_GUILESS_MAIN(ManifestStreamTest)
#include "tst_manifeststream.moc"
