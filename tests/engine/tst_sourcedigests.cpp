// The store of source digests behind the exact-duplicate step: groups in
// the order of the digest text with their files in the order added, the
// texts it accepts, and the same groups as a map from digest text to paths
// over a larger, interleaved run.

#include "SourceDigests.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>

namespace {

using Added = QList<QPair<QString, QString>>; // digest text, destination

QString hexOf(char digit)
{
    return QString(64, QLatin1Char(digit));
}

QString flattened(const QList<SourceDigests::Group> &groups)
{
    QStringList parts;
    for (const SourceDigests::Group &group : groups)
        parts.append(group.digest.left(2) + QLatin1Char(':') + group.destinations.join(QLatin1Char('+')));
    return parts.join(QLatin1Char(' '));
}

} // namespace

class SourceDigestsTest : public QObject
{
    Q_OBJECT

private slots:
    void groups_data();
    void groups();
    void sameGroupsAsAMapOfDigestTexts();
    void datesOfSharedDigestsOnly();
};

void SourceDigestsTest::groups_data()
{
    QTest::addColumn<Added>("added");
    QTest::addColumn<int>("minimumFiles");
    QTest::addColumn<QString>("expected"); // first two digits ':' destinations, per group
    QTest::addColumn<int>("stored"); // files kept

    const QString mixed = QStringLiteral("0123456789abcdef") + QString(48, QLatin1Char('0'));
    QTest::newRow("nothing added") << Added{} << 2 << QString() << 0;
    QTest::newRow("single files make no group")
        << Added{{hexOf('a'), "/a"}, {hexOf('b'), "/b"}} << 2 << QString() << 2;
    QTest::newRow("interleaved files keep the order added")
        << Added{{hexOf('c'), "/c1"}, {hexOf('1'), "/x"}, {hexOf('c'), "/c2"}, {hexOf('c'), "/c0"}} << 2
        << QStringLiteral("cc:/c1+/c2+/c0") << 4;
    QTest::newRow("digits before letters, as in the text")
        << Added{{hexOf('a'), "/a1"}, {hexOf('9'), "/n1"}, {hexOf('a'), "/a2"}, {hexOf('9'), "/n2"}} << 2
        << QStringLiteral("99:/n1+/n2 aa:/a1+/a2") << 4;
    QTest::newRow("a bare name and names in one folder come back whole")
        << Added{{hexOf('d'), "bare.jpg"}, {hexOf('d'), "/x/y/bare.jpg"}, {hexOf('d'), "/x/y/z.jpg"},
                 {hexOf('d'), "/x/y.jpg"}}
        << 2 << QStringLiteral("dd:bare.jpg+/x/y/bare.jpg+/x/y/z.jpg+/x/y.jpg") << 4;
    QTest::newRow("one differing byte is another digest")
        << Added{{mixed, "/m1"}, {QString(mixed).replace(63, 1, QLatin1Char('1')), "/m2"}} << 2 << QString() << 2;
    QTest::newRow("upper-case digits read, reported in lower case")
        << Added{{hexOf('E'), "/up"}, {hexOf('e'), "/low"}} << 2 << QStringLiteral("ee:/up+/low") << 2;
    QTest::newRow("every digest with a minimum of one")
        << Added{{hexOf('f'), "/f"}, {hexOf('0'), "/z"}} << 1 << QStringLiteral("00:/z ff:/f") << 2;
    QTest::newRow("other texts are refused")
        << Added{{QString(63, QLatin1Char('a')), "/short"}, {QString(65, QLatin1Char('a')), "/long"},
                 {QString(62, QLatin1Char('a')) + QStringLiteral("g0"), "/not hex"}, {QString(), "/empty"}}
        << 1 << QString() << 0;
}

void SourceDigestsTest::groups()
{
    QFETCH(Added, added);
    QFETCH(int, minimumFiles);
    QFETCH(QString, expected);
    QFETCH(int, stored);

    SourceDigests digests;
    const bool accepted = stored > 0; // a row's texts are all digests or none is
    for (const auto &[digest, destination] : added)
        QCOMPARE(digests.add(digest, destination), accepted);
    QCOMPARE(digests.size(), stored);
    QCOMPARE(flattened(digests.groups(minimumFiles)), expected);
}

void SourceDigestsTest::sameGroupsAsAMapOfDigestTexts()
{
    // 5,000 files over 1,500 digests, so that most digests are shared and
    // the files of one digest are far apart.
    QRandomGenerator random(20240515);
    QStringList pool;
    for (int i = 0; i < 1500; ++i) {
        QByteArray bytes(32, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        pool.append(QString::fromLatin1(bytes.toHex()));
    }
    SourceDigests digests;
    digests.reserve(5000);
    QMap<QString, QStringList> reference;
    for (int i = 0; i < 5000; ++i) {
        const QString &digest = pool.at(random.bounded(int(pool.size())));
        const QString destination = QStringLiteral("/dest/file_%1.jpg").arg(i);
        QVERIFY(digests.add(digest, destination));
        reference[digest].append(destination);
    }

    const QList<SourceDigests::Group> groups = digests.groups(2);
    QList<SourceDigests::Group> expected;
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        if (it->size() >= 2)
            expected.append(SourceDigests::Group{it.key(), *it});
    }
    QVERIFY(expected.size() > 1000);
    QCOMPARE(groups.size(), expected.size());
    for (qsizetype i = 0; i < groups.size(); ++i) {
        QCOMPARE(groups.at(i).digest, expected.at(i).digest);
        QCOMPARE(groups.at(i).destinations, expected.at(i).destinations);
    }
}

void SourceDigestsTest::datesOfSharedDigestsOnly()
{
    // The exact-duplicate step orders a group's files by their dates: each
    // file of a shared digest brings its own, a file alone brings none, and
    // a destination given twice (an already sorted file) keeps its last.
    const auto day = [](int n) { return QDateTime(QDate(2024, 1, n), QTime(12, 0)); };
    SourceDigests digests;
    QVERIFY(digests.add(hexOf('a'), "/a1", day(3)));
    QVERIFY(digests.add(hexOf('b'), "/alone", day(4)));
    QVERIFY(digests.add(hexOf('c'), "/c1", day(5)));
    QVERIFY(digests.add(hexOf('a'), "/a2", day(1)));
    QVERIFY(digests.add(hexOf('c'), "/c1", day(6)));
    QVERIFY(digests.add(hexOf('a'), "/undated"));

    const QHash<QString, QDateTime> dates = digests.datesOfShared();
    const QHash<QString, QDateTime> expected{
        {"/a1", day(3)}, {"/a2", day(1)}, {"/undated", QDateTime()}, {"/c1", day(6)}};
    QCOMPARE(dates, expected);
    QVERIFY(SourceDigests().datesOfShared().isEmpty());
}

QTEST_GUILESS_MAIN(SourceDigestsTest)
#include "tst_sourcedigests.moc"
