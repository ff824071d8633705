/*
 * Tests the JSON form of UndoManifest and its entries. Writing sorts keys and indents, while
 * reading accepts any key order and a null digest, and one malformed field anywhere rejects the
 * whole manifest. Table-driven cases check three things: that toJsonBytes matches what
 * QJsonDocument writes of toJson in both layouts, that text read in is written back byte for byte,
 * and that storesSameAs agrees with comparing toJson results. sampleManifest is the shared fixture
 * that each case copies and varies.
 */
#include "Records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

// Each private slot is a Qt Test case; a slot with a _data twin runs once per row the twin adds,
// reading that row through QFETCH.
class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void manifestRoundTrip();
    void entryWithoutHashHasFourKeys();
    void readerAcceptsNullHashAndAnyLayout();
    void fieldsOlderVersionsDidNotWrite();
    void rejectedManifests_data();
    void rejectedManifests();
    void storedTextAsJsonDocumentWritesIt_data();
    void storedTextAsJsonDocumentWritesIt();
    void readTextIsWrittenBackUnchanged_data();
    void readTextIsWrittenBackUnchanged();
    void sameStoredForm_data();
    void sameStoredForm();
};

// Builds a copy entry and a move made from it. The move differs only in its operation, in having
// no digest, and in a source with an accented letter and quotes that the writer has to escape.
static UndoManifest sampleManifest()
{
    UndoManifest m;
    m.runID = QStringLiteral("2024-05-06T07:08:09");
    // The source root joins two folders with '|', kept as one string.
    m.sourceRoot = QStringLiteral("/media/card|/home/me/Pictures");
    m.destRoot = QStringLiteral("/home/me/Sorted");
    UndoEntry copy;
    copy.op = UndoEntry::OpType::copy;
    copy.source = QStringLiteral("/media/card/DCIM/IMG_0001.JPG");
    copy.destination = QStringLiteral("/home/me/Sorted/2024/IMG_0001.JPG");
    // 32 repeats of "ab" make a 64-character digest.
    copy.sha256 = QStringLiteral("ab").repeated(32);
    // Built in local time with no zone; the expected UTC text in manifestRoundTrip holds only
    // where the test's zone is two hours ahead of UTC on this date (07:08:10 becomes 05:08:10Z).
    copy.timestamp = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10));
    UndoEntry move = copy;
    move.op = UndoEntry::OpType::move;
    // Leaves the move with no digest, which entryWithoutHashHasFourKeys depends on.
    move.sha256.reset();
    move.source = QStringLiteral("/home/me/Pictures/é \"q\".jpg");
    m.entries = {copy, move};
    return m;
}

void TestRecords::manifestRoundTrip()
{
    const UndoManifest m = sampleManifest();
    const QByteArray bytes = m.toJsonBytes();
    // Sorted keys, indented.
    QVERIFY(bytes.indexOf("\"destRoot\"") < bytes.indexOf("\"entries\""));
    QVERIFY(bytes.indexOf("\"entries\"") < bytes.indexOf("\"runID\""));
    // A newline followed by four spaces appears only in the indented layout, not the compact one.
    QVERIFY(bytes.contains("\n    "));
    QVERIFY(bytes.contains("\"timestamp\": \"2024-05-06T05:08:10Z\"")); // Berlin summer time is UTC+2

    // An empty optional means the text was refused, so QVERIFY guards every dereference below.
    const auto back = UndoManifest::fromJsonBytes(bytes);
    QVERIFY(back);
    QCOMPARE(back->runID, m.runID);
    QCOMPARE(back->sourceRoot, m.sourceRoot);
    QCOMPARE(back->destRoot, m.destRoot);
    QCOMPARE(back->entries.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(back->entries[i].op, m.entries[i].op);
        QCOMPARE(back->entries[i].source, m.entries[i].source);
        QCOMPARE(back->entries[i].destination, m.entries[i].destination);
        // sha256 is an optional, so the move's missing digest must come back missing rather than
        // as an empty value.
        QCOMPARE(back->entries[i].sha256, m.entries[i].sha256);
        QCOMPARE(back->entries[i].timestamp, m.entries[i].timestamp);
    }
}

void TestRecords::entryWithoutHashHasFourKeys()
{
    const QJsonObject o = sampleManifest().entries[1].toJson();
    // The digest-less entry has no sha256 key at all, not a null one, and its keys come out
    // sorted.
    QCOMPARE(o.keys(), (QStringList{"destination", "op", "source", "timestamp"}));
}

void TestRecords::readerAcceptsNullHashAndAnyLayout()
{
    // Keys in reverse order, a null sha256 and line breaks in odd places: the reader must not
    // depend on the writer's own layout.
    const QByteArray text = R"({"entries":[{"timestamp":"2024-01-02T03:04:05Z","sha256":null,
        "destination":"/d/a.jpg","source":"/s/a.jpg","op":"copy"}],
        "destRoot":"/d","sourceRoot":"/s","runID":"2024-01-02T04:04:00"})";
    const auto m = UndoManifest::fromJsonBytes(text);
    QVERIFY(m);
    QCOMPARE(m->entries.size(), 1);
    QVERIFY(!m->entries[0].sha256);
    // Comparing after toUTC keeps the check independent of the zone the parsed time is held in.
    QCOMPARE(m->entries[0].timestamp.toUTC(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

// The fields that older versions did not write: the source's digest (only
// when it differs from the copy's), the copy's size and time, a moved
// file's permissions and group at its source, the mark of an undone run.
// Written only when set, so an ordinary entry keeps its form.
void TestRecords::fieldsOlderVersionsDidNotWrite()
{
    UndoManifest m = sampleManifest();
    UndoEntry &stripped = m.entries[0];
    stripped.sourceSha256 = QStringLiteral("cd").repeated(32);
    // Five billion is above the 32-bit range, so the size must round-trip as a 64-bit count.
    stripped.size = 5000000000LL;
    stripped.modified = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10), Qt::UTC);
    // Octal 0640, within the permission bits the reader accepts.
    stripped.sourceMode = 0640;
    // Above the signed 32-bit maximum, so the group must be kept as an unsigned 32-bit value.
    stripped.sourceGroup = 4000000000U;
    m.entries[1].sourceSha256 = m.entries[1].sha256; // none, and the same: not written
    m.undoneAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    const QJsonObject json = m.toJson();
    QCOMPARE(json.value(QStringLiteral("undone")).toString(), QStringLiteral("2024-06-01T12:00:00Z"));
    const QJsonObject entry = json.value(QStringLiteral("entries")).toArray().at(0).toObject();
    // Five keys beyond the copy's usual five, still in sorted order.
    QCOMPARE(entry.keys(), (QStringList{"destination", "modified", "op", "sha256", "size", "source", "sourceGroup",
                                        "sourceMode", "sourceSha256", "timestamp"}));
    QCOMPARE(json.value(QStringLiteral("entries")).toArray().at(1).toObject().keys(),
             (QStringList{"destination", "op", "source", "timestamp"}));

    const auto back = UndoManifest::fromJsonBytes(m.toJsonBytes());
    QVERIFY(back);
    QCOMPARE(back->undoneAt, m.undoneAt);
    QCOMPARE(back->entries[0].sourceSha256, stripped.sourceSha256);
    // With a source digest of its own set, sourceDigest returns that digest rather than sha256.
    QCOMPARE(back->entries[0].sourceDigest(), stripped.sourceSha256);
    QCOMPARE(back->entries[0].size, stripped.size);
    QCOMPARE(back->entries[0].modified, stripped.modified);
    QCOMPARE(back->entries[0].sourceMode, std::optional<std::uint16_t>(0640));
    QCOMPARE(back->entries[0].sourceGroup, std::optional<std::uint32_t>(4000000000U));
    // Without a source digest of its own, the source held the copy's bytes.
    const auto old = UndoManifest::fromJsonBytes(sampleManifest().toJsonBytes());
    QCOMPARE(old->entries[0].sourceDigest(), old->entries[0].sha256);
    // A manifest written without the newer fields reads back with each of them unset.
    QVERIFY(!old->entries[0].size && !old->entries[0].modified && !old->undoneAt);
    QVERIFY(!old->entries[0].sourceMode && !old->entries[0].sourceGroup);
}

void TestRecords::rejectedManifests_data()
{
    // Each row is text that fromJsonBytes must refuse. wrap places the given entries in an
    // otherwise valid manifest, and most rows alter one field of a valid entry, so each row tests
    // a single fault.
    QTest::addColumn<QByteArray>("json");
    const QByteArray entry = R"({"op":"copy","source":"/s/a","destination":"/d/a","timestamp":"2024-01-02T03:04:05Z"})";
    const auto wrap = [](const QByteArray &entries) {
        return QByteArray(R"({"runID":"r","sourceRoot":"/s","destRoot":"/d","entries":[)") + entries + "]}";
    };
    QTest::newRow("not JSON") << QByteArray("{nope");
    QTest::newRow("array at top") << QByteArray("[]");
    QTest::newRow("missing runID") << QByteArray(R"({"sourceRoot":"/s","destRoot":"/d","entries":[]})");
    QTest::newRow("missing entries") << QByteArray(R"({"runID":"r","sourceRoot":"/s","destRoot":"/d"})");
    QTest::newRow("destRoot number") << QByteArray(R"({"runID":"r","sourceRoot":"/s","destRoot":1,"entries":[]})");
    // Operation names are matched with case.
    QTest::newRow("op capitalised") << wrap(QByteArray(entry).replace("\"copy\"", "\"Copy\""));
    QTest::newRow("op unknown") << wrap(QByteArray(entry).replace("\"copy\"", "\"delete\""));
    QTest::newRow("entry missing timestamp")
        << wrap(R"({"op":"copy","source":"/s/a","destination":"/d/a"})");
    QTest::newRow("timestamp not a date") << wrap(QByteArray(entry).replace("2024-01-02T03:04:05Z", "yesterday"));
    // Inserting before "op" keeps the entry valid JSON, so only the field's type is at fault.
    QTest::newRow("sha256 number") << wrap(QByteArray(entry).replace("\"op\"", "\"sha256\":5,\"op\""));
    QTest::newRow("entry not an object") << wrap("\"x\"");
    // A valid entry followed by one whose source key is renamed: one bad entry is enough to refuse
    // the manifest.
    QTest::newRow("one good one bad") << wrap(entry + "," + QByteArray(entry).replace("\"source\"", "\"src\""));
    QTest::newRow("sourceSha256 number") << wrap(QByteArray(entry).replace("\"op\"", "\"sourceSha256\":5,\"op\""));
    QTest::newRow("size negative") << wrap(QByteArray(entry).replace("\"op\"", "\"size\":-1,\"op\""));
    QTest::newRow("size a text") << wrap(QByteArray(entry).replace("\"op\"", "\"size\":\"12\",\"op\""));
    // 4096 is one past the twelve permission bits, whose largest value is 4095.
    QTest::newRow("sourceMode beyond the permission bits")
        << wrap(QByteArray(entry).replace("\"op\"", "\"sourceMode\":4096,\"op\""));
    QTest::newRow("sourceMode a fraction") << wrap(QByteArray(entry).replace("\"op\"", "\"sourceMode\":420.5,\"op\""));
    QTest::newRow("sourceMode a text") << wrap(QByteArray(entry).replace("\"op\"", "\"sourceMode\":\"0644\",\"op\""));
    QTest::newRow("sourceGroup negative") << wrap(QByteArray(entry).replace("\"op\"", "\"sourceGroup\":-1,\"op\""));
    QTest::newRow("modified not a date") << wrap(QByteArray(entry).replace("\"op\"", "\"modified\":\"soon\",\"op\""));
    // undone is a top-level key, so this row writes the whole manifest rather than using wrap.
    QTest::newRow("undone not a date")
        << QByteArray(R"({"runID":"r","sourceRoot":"/s","destRoot":"/d","entries":[],"undone":"yes"})");
}

void TestRecords::rejectedManifests()
{
    QFETCH(QByteArray, json);
    // Every row must give an empty optional.
    QVERIFY(!UndoManifest::fromJsonBytes(json));
}

// The manifest's text is made an entry at a time; it must stay byte for
// byte what QJsonDocument makes of the whole object, in both layouts (the
// digests of this account's records are taken of these bytes).
void TestRecords::storedTextAsJsonDocumentWritesIt_data()
{
    QTest::addColumn<UndoManifest>("manifest");
    UndoManifest empty = sampleManifest();
    empty.entries.clear();
    QTest::newRow("no entries") << empty;
    QTest::newRow("two entries") << sampleManifest();
    UndoManifest one = sampleManifest();
    one.entries.removeLast();
    // Adds the top-level undone key to a one-entry manifest.
    one.undoneAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    QTest::newRow("one entry, undone") << one;
    UndoManifest odd = sampleManifest();
    UndoEntry &entry = odd.entries[0];
    // Tab, newline, backslash, quote, DEL, a no-break space, a line separator and a lone high
    // surrogate: characters where a hand-made writer could differ from QJsonDocument's escaping.
    entry.source = QStringLiteral("/s/tab\there\nnew \\ \"q\" \x7f\u00a0\u2028 ") + QChar(0xd800) + QStringLiteral("x");
    entry.destination = QStringLiteral("/d/\u65e5\u672c/") + QChar(0x1) + QStringLiteral(".jpg");
    entry.sourceSha256 = QStringLiteral("not hex \"");
    // 2^53 + 2 = 9007199254740994, beyond the range where a double holds every integer, so the
    // number's text must still match.
    entry.size = (qint64(1) << 53) + 2;
    // One second before the Unix epoch, a negative time value.
    entry.modified = QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC);
    // A size of zero is set, not absent, so it is written.
    odd.entries[1].size = 0;
    odd.sourceRoot = QStringLiteral("/a|/b \"c\"");
    // A root holding text that looks like the entries key and an array's start; it must stay
    // inside a plain string value.
    odd.destRoot = QStringLiteral("/d/\"entries\": [");
    // A null run ID.
    odd.runID = QString();
    QTest::newRow("escapes, large size, odd roots") << odd;
}

void TestRecords::storedTextAsJsonDocumentWritesIt()
{
    QFETCH(UndoManifest, manifest);
    for (const QJsonDocument::JsonFormat format : {QJsonDocument::Indented, QJsonDocument::Compact})
        QCOMPARE(manifest.toJsonBytes(format), QJsonDocument(manifest.toJson()).toJson(format));
    // Without an argument, toJsonBytes writes the indented layout.
    QCOMPARE(manifest.toJsonBytes(), manifest.toJsonBytes(QJsonDocument::Indented));
}

// Entries hold their paths as UTF-8 and their digests as bytes: whatever a
// manifest holds must still be written back as it was read, so that a run
// marked undone keeps every entry as it was listed.
void TestRecords::readTextIsWrittenBackUnchanged_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("digest");
    // Four repeats of 16 hex digits give a 64-digit lowercase digest, which the rows below vary.
    const QString hex = QStringLiteral("0123456789abcdef").repeated(4);
    QTest::newRow("plain") << QStringLiteral("/d/2024/IMG_0001.JPG") << hex;
    QTest::newRow("digest in upper case") << QStringLiteral("/d/a.jpg") << hex.toUpper();
    // 63 digits: a digest of the wrong length must still be kept as read.
    QTest::newRow("digest one digit short") << QStringLiteral("/d/a.jpg") << hex.chopped(1);
    QTest::newRow("digest with a non-hex digit") << QStringLiteral("/d/a.jpg") << hex.chopped(1) + QLatin1Char('g');
    QTest::newRow("empty digest") << QStringLiteral("/d/a.jpg") << QString();
    QTest::newRow("empty path") << QString() << hex;
    QTest::newRow("accents, CJK and emoji")
        << QStringLiteral("/d/\u00e9t\u00e9/\u65e5\u672c/") + QString::fromUcs4(U"\U0001F4F7") + QStringLiteral(".jpg")
        << hex;
    // A NUL character in the middle of a path.
    QTest::newRow("NUL in a path") << QStringLiteral("/d/a") + QChar(0) + QStringLiteral(".jpg") << hex;
    QTest::newRow("lone surrogate") << QStringLiteral("/d/") + QChar(0xdc00) + QStringLiteral("a.jpg") << hex;
    // A path consisting of nothing but a lone low surrogate.
    QTest::newRow("starts with a lone surrogate") << QString(QChar(0xd800)) << hex;
}

void TestRecords::readTextIsWrittenBackUnchanged()
{
    QFETCH(QString, path);
    QFETCH(QString, digest);
    // The "x" prefix makes sourceSha256 always differ from sha256, so it is kept as a digest of
    // its own; with an empty digest it is just "x".
    const QJsonObject entry{{"op", "copy"},
                            {"source", path + QStringLiteral(".src")},
                            {"destination", path},
                            {"sha256", digest},
                            {"sourceSha256", QStringLiteral("x") + digest},
                            {"timestamp", "2024-01-02T03:04:05Z"}};
    const QJsonObject object{{"runID", "r"}, {"sourceRoot", "/s"}, {"destRoot", "/d"}, {"entries", QJsonArray{entry}}};
    for (const QJsonDocument::JsonFormat format : {QJsonDocument::Indented, QJsonDocument::Compact}) {
        // The text comes from QJsonDocument, in each layout in turn.
        const QByteArray text = QJsonDocument(object).toJson(format);
        const std::optional<UndoManifest> read = UndoManifest::fromJsonBytes(text);
        QVERIFY(read);
        // Reading and writing again must reproduce the text byte for byte.
        QCOMPARE(read->toJsonBytes(format), text);
        // The texts as Qt's own reader gives them (a lone surrogate may not
        // survive its writer).
        const QJsonObject asRead = QJsonDocument::fromJson(text).object().value("entries").toArray().at(0).toObject();
        const UndoEntry &e = read->entries.at(0);
        // destination converts to QString here, so it is compared with the string Qt's own reader
        // gives.
        QCOMPARE(QString(e.destination), asRead.value("destination").toString());
        QVERIFY(e.source == asRead.value("source").toString());
        QCOMPARE(e.sha256->toString(), digest);
        // The stored digest also compares directly with a QString.
        QVERIFY(e.sha256 == digest);
        // sourceDigest returns the entry's own source digest, since it differs from sha256.
        QCOMPARE(e.sourceDigest(), std::optional<QString>(QStringLiteral("x") + digest));
    }
}

void TestRecords::sameStoredForm_data()
{
    // Each row is a manifest compared against the fixture, with whether storesSameAs must call the
    // two the same.
    QTest::addColumn<UndoManifest>("other");
    QTest::addColumn<bool>("same");
    const UndoManifest m = sampleManifest();
    QTest::newRow("itself") << m << true;
    // Read back from its own text, so the same stored form comes from parsing rather than copying;
    // origin is not part of that form.
    UndoManifest read = *UndoManifest::fromJsonBytes(m.toJsonBytes());
    read.origin.file = QStringLiteral("/elsewhere.json");
    QTest::newRow("read back, another origin") << read << true;
    UndoManifest changed = m;
    // Stored to whole seconds: a time within the same second is the same.
    changed.entries[0].timestamp = changed.entries[0].timestamp.addMSecs(400);
    QTest::newRow("same second") << changed << true;
    // Still carries the 400 ms shift above; only the appended letter makes it differ.
    changed.entries[1].destination = changed.entries[1].destination.toString() + QLatin1Char('x');
    QTest::newRow("last entry's destination") << changed << false;
    UndoManifest shorter = m;
    shorter.entries.removeLast();
    QTest::newRow("an entry fewer") << shorter << false;
    UndoManifest undone = m;
    undone.undoneAt = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);
    QTest::newRow("undone") << undone << false;
    UndoManifest invalidUndone = m;
    // An invalid time counts as no undone mark at all.
    invalidUndone.undoneAt = QDateTime();
    QTest::newRow("undone mark not a time") << invalidUndone << true;
    UndoManifest root = m;
    // Appends a third folder to the '|'-joined source root.
    root.sourceRoot += QStringLiteral("|/more");
    QTest::newRow("source folders") << root << false;
    UndoManifest digest = m;
    // A source digest equal to the copy's is not written, so the stored form is unchanged.
    digest.entries[0].sourceSha256 = digest.entries[0].sha256;
    QTest::newRow("source digest equal to the copy's") << digest << true;
    digest.entries[0].sourceSha256 = QStringLiteral("cd").repeated(32);
    QTest::newRow("source digest of its own") << digest << false;
}

void TestRecords::sameStoredForm()
{
    QFETCH(UndoManifest, other);
    QFETCH(bool, same);
    const UndoManifest m = sampleManifest();
    // Checked in both directions, since the relation must be symmetric.
    QCOMPARE(m.storesSameAs(other), same);
    QCOMPARE(other.storesSameAs(m), same);
    // storesSameAs must agree with comparing the toJson objects.
    QCOMPARE(m.storesSameAs(other), m.toJson() == other.toJson());
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
