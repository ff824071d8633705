// The inspector's place names and map links: the place text chosen from a
// geocoder's answer, the link texts, the place list against a small list made
// here by the converter script, and the shipped list on a few known places.

#include "Gazetteer.h"
#include "FileInfoLocation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Checks place names and map links through free functions and a Gazetteer loaded from disk. Each
// `_data` slot fills a table and its partner slot fetches one row at a time and compares;
// registering GeoAnswer as a metatype lets whole answers sit in those tables. initTestCase packs a
// four-place list into a temporary folder once, and fixtureLookups reuses that file for every row,
// skipping when it could not be built. The other slots write their own broken files or read the
// shipped list from the repository.
Q_DECLARE_METATYPE(GeoAnswer)

namespace {

// Resolves a path from the repository root, taken as two folders above BRINDELL_TEST_DATA;
// cleanPath folds the ".." steps away.
QString repoPath(const QString &relative)
{
    return QDir::cleanPath(QStringLiteral(BRINDELL_TEST_DATA "/../../") + relative);
}

// Builds one geocoder item whose address carries the given locality and region, either of which
// may be absent.
GeoItem item(std::optional<QString> locality, std::optional<QString> region)
{
    return GeoItem{GeoAddress{std::move(locality), std::move(region)}};
}

// Packs a few places with the converter script; empty text when it cannot run.
QString makeFixture(const QString &folder)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {};
    QFile cities(folder + QStringLiteral("/cities.json"));
    QFile admin1(folder + QStringLiteral("/admin1.json"));
    // Any failure before the script runs returns empty text, which makes fixtureLookups skip
    // rather than fail.
    if (!cities.open(QIODevice::WriteOnly) || !admin1.open(QIODevice::WriteOnly))
        return {};
    // Each city's admin1 code joins its country and admin1 fields with a dot, so XA.01 and XA.02
    // name Alpha's and Beta's regions and XC.01 names Pôle's. Gamma's XB.09 has no entry, which is
    // why Gamma's rows expect an empty region.
    cities.write(R"([
        {"name":"Alpha","lat":"10.0","lng":"20.0","country":"XA","admin1":"01","admin2":""},
        {"name":"Beta","lat":"10.1","lng":"20.0","country":"XA","admin1":"02","admin2":""},
        {"name":"Gamma","lat":"0.0","lng":"179.95","country":"XB","admin1":"09","admin2":""},
        {"name":"Pôle","lat":"89.9","lng":"0.0","country":"XC","admin1":"01","admin2":""}
    ])");
    admin1.write(R"([{"code":"XA.01","name":"Region One"},{"code":"XA.02","name":"Région Deux"},
                     {"code":"XC.01","name":"North"}])");
    // Closing flushes both files before the script reads them.
    cities.close();
    admin1.close();
    const QString output = folder + QStringLiteral("/places.bin");
    QProcess process;
    process.start(python, {repoPath(QStringLiteral("scripts/make_gazetteer.py")), folder, output});
    // The script gets a minute; a timeout or a nonzero exit code both count as failure.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return output;
}

} // namespace

class TestFileInfoLocation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placeText_data();
    void placeText();
    void links_data();
    void links();
    void fixtureLookups_data();
    void fixtureLookups();
    void unreadableListsLoadNothing();
    void shippedListAnswersKnownPlaces();

private:
    // Lives as long as the test object, so the packed file stays on disk for every fixtureLookups
    // row.
    QTemporaryDir m_dir;
    // Path to the packed list, or empty when python3 or the script was unavailable.
    QString m_fixture;
};

void TestFileInfoLocation::initTestCase()
{
    m_fixture = makeFixture(m_dir.path());
}

void TestFileInfoLocation::placeText_data()
{
    QTest::addColumn<GeoAnswer>("answer");
    QTest::addColumn<QString>("text");
    // A failed answer and an answer with no items both give the same text.
    QTest::newRow("failed") << GeoAnswer() << "Could not resolve location";
    QTest::newRow("no places") << GeoAnswer(QList<GeoItem>{}) << "Could not resolve location";
    QTest::newRow("locality and region") << GeoAnswer({item(QStringLiteral("Canberra"), QStringLiteral("ACT"))})
                                         << "Canberra, ACT";
    QTest::newRow("region only") << GeoAnswer({item(std::nullopt, QStringLiteral("Tasmania"))}) << "Tasmania";
    QTest::newRow("locality only") << GeoAnswer({item(QStringLiteral("Adamstown"), std::nullopt)}) << "Adamstown";
    // An item without an address, or with both names absent, reads as unknown. An empty but
    // present name still counts, so an empty locality yields ", R".
    QTest::newRow("no address") << GeoAnswer({GeoItem{}}) << "Unknown location";
    QTest::newRow("neither name") << GeoAnswer({item(std::nullopt, std::nullopt)}) << "Unknown location";
    QTest::newRow("empty names count") << GeoAnswer({item(QString(), QStringLiteral("R"))}) << ", R";
    // Only the first item is used, even when a later one has both names.
    QTest::newRow("first item wins") << GeoAnswer({item(QStringLiteral("A"), std::nullopt),
                                                   item(QStringLiteral("B"), QStringLiteral("C"))})
                                     << "A";
}

void TestFileInfoLocation::placeText()
{
    QFETCH(GeoAnswer, answer);
    QTEST(::placeText(answer), "text");
    // resolveLocationName must pass the coordinates to the given geocoder and turn its answer into
    // exactly the text placeText gives for that answer.
    QTEST(resolveLocationName(1, 2, [answer](double, double) { return answer; }), "text");
}

void TestFileInfoLocation::links_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("maps");
    QTest::addColumn<QString>("geo");
    // The maps link prints each coordinate in shortest round-trip form, so whole numbers keep
    // ".0", negative zero keeps its sign and small values use an exponent. The geo link uses plain
    // decimals with at most six places and drops trailing zeros.
    QTest::newRow("Sydney") << -33.8651 << 151.2099 << "maps://?ll=-33.8651,151.2099&q=Photo+Location"
                            << "geo:-33.8651,151.2099";
    QTest::newRow("whole numbers") << 48.0 << 2.0 << "maps://?ll=48.0,2.0&q=Photo+Location" << "geo:48,2";
    QTest::newRow("negated zero and tiny") << -0.0 << 5e-05 << "maps://?ll=-0.0,5e-05&q=Photo+Location"
                                           << "geo:0,0.00005";
    // Degrees, minutes and seconds summed in binary leave a tail the map
    // address does not carry: six decimals, as the inspector shows them.
    QTest::newRow("from minutes and seconds") << -33.8651 << 151.20989999999998
                                              << "maps://?ll=-33.8651,151.20989999999998&q=Photo+Location"
                                              << "geo:-33.8651,151.2099";
    // 0.12345649 is 0.49 millionths past 0.123456 and rounds down, while -0.12345651 passes the
    // half and rounds to -0.123457.
    QTest::newRow("seventh decimal rounds") << 0.12345649 << -0.12345651
                                            << "maps://?ll=0.12345649,-0.12345651&q=Photo+Location"
                                            << "geo:0.123456,-0.123457";
    // -0.0000004 rounds to zero at six places, and the geo link drops the minus sign, as it does
    // for -0.0.
    QTest::newRow("rounds to zero") << -0.0000004 << 180.0 << "maps://?ll=-4e-07,180.0&q=Photo+Location"
                                    << "geo:0,180";
}

void TestFileInfoLocation::links()
{
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QTEST(mapsURL(latitude, longitude), "maps");
    QTEST(geoURL(latitude, longitude).toString(), "geo");
}

void TestFileInfoLocation::fixtureLookups_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QString>("place"); // "locality|region", or empty for none
    // Alpha sits at 10.0 and Beta at 10.1 on nearly the same meridian, so 10.02 is nearest Alpha
    // and 10.08 nearest Beta.
    QTest::newRow("nearest of two") << 10.02 << 20.0 << "Alpha|Region One";
    QTest::newRow("the other one") << 10.08 << 20.01 << "Beta|Région Deux";
    // A degree of latitude is about 111 km. 0.2158 degrees below Alpha is about 24 km and is still
    // found, while 0.2338 degrees is about 26 km and gives nothing, so the reach of the search
    // ends between the two.
    QTest::newRow("24 km away") << 9.7842 << 20.0 << "Alpha|Region One";
    QTest::newRow("26 km away") << 9.7662 << 20.0 << "";
    // Gamma is at longitude 179.95. -179.99 is 0.06 degrees away across the date line, and 180.03
    // is 0.08 degrees past it, so longitudes must wrap around.
    QTest::newRow("across the date line") << 0.0 << -179.99 << "Gamma|";
    QTest::newRow("longitude beyond 180") << 0.0 << 180.03 << "Gamma|";
    // Pôle is at 89.9, 0.0. Even with 120 degrees of longitude between them, the two points are
    // only about 15 km apart this close to the pole, so distance must be measured on the sphere
    // rather than by degree differences.
    QTest::newRow("near the pole, far in longitude") << 89.95 << 120.0 << "Pôle|North";
    QTest::newRow("open sea") << -40.0 << -130.0 << "";
    // A latitude beyond 90 and NaN both give no place rather than a clamped or arbitrary match.
    QTest::newRow("not a latitude") << 95.0 << 20.0 << "";
    QTest::newRow("nan") << qQNaN() << 20.0 << "";
}

void TestFileInfoLocation::fixtureLookups()
{
    if (m_fixture.isEmpty())
        QSKIP("python3 is needed to pack the fixture");
    const std::unique_ptr<Gazetteer> gazetteer = Gazetteer::load(m_fixture);
    QVERIFY(gazetteer);
    // All four packed places must be present.
    QCOMPARE(gazetteer->size(), std::size_t(4));
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    const std::optional<Gazetteer::Place> place = gazetteer->nearest(latitude, longitude);
    // A missing place maps to empty text, matching the empty rows.
    QTEST(place ? place->locality + QLatin1Char('|') + place->region : QString(), "place");
}

void TestFileInfoLocation::unreadableListsLoadNothing()
{
    QTemporaryDir dir;
    // A missing file, and a file of 5000 'x' bytes, both load as null.
    QVERIFY(!Gazetteer::load(dir.filePath(QStringLiteral("missing.bin"))));

    const QString garbage = dir.filePath(QStringLiteral("garbage.bin"));
    QFile file(garbage);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    QVERIFY(!Gazetteer::load(garbage));

    // A list cut short, or with a place pointing at a region that is not
    // there, is refused whole.
    QByteArray raw("BGZ1");
    // Each helper appends the integer's in-memory bytes, so the layout follows the host's byte
    // order.
    const auto put32 = [&raw](quint32 v) { raw.append(reinterpret_cast<const char *>(&v), 4); };
    const auto put16 = [&raw](quint16 v) { raw.append(reinterpret_cast<const char *>(&v), 2); };
    put32(1); put32(1);
    put16(1); raw.append('R');
    put32(1000000); put32(2000000); put16(7); put16(1); raw.append('P');
    const QString badRegion = dir.filePath(QStringLiteral("bad-region.bin"));
    QFile bad(badRegion);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The bytes go through qCompress, the same form in which the sound version below loads.
    bad.write(qCompress(raw));
    bad.close();
    QVERIFY(!Gazetteer::load(badRegion));

    // The list ends with a 16-bit 7, a 16-bit 1 and the byte 'P', so on a little-endian host index
    // size - 5 is the low byte of the 7. Zeroing it is the only change between a refused list and
    // a loaded one.
    raw[raw.size() - 5] = 0; // region 0 exists: now the list is sound
    QFile good(badRegion);
    QVERIFY(good.open(QIODevice::WriteOnly | QIODevice::Truncate));
    good.write(qCompress(raw));
    good.close();
    QVERIFY(Gazetteer::load(badRegion));
    QFile cut(badRegion);
    QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Dropping only the final byte of the sound list makes it refused again.
    cut.write(qCompress(raw.left(raw.size() - 1)));
    cut.close();
    QVERIFY(!Gazetteer::load(badRegion));
}

void TestFileInfoLocation::shippedListAnswersKnownPlaces()
{
    const std::unique_ptr<Gazetteer> gazetteer = Gazetteer::load(repoPath(QStringLiteral("data/gazetteer.bin")));
    QVERIFY(gazetteer);
    // The shipped list must hold more than 150000 places.
    QVERIFY(gazetteer->size() > 150000);
    const std::optional<Gazetteer::Place> canberra = gazetteer->nearest(-35.2809, 149.13);
    QVERIFY(canberra);
    // The expected text is the nearest place's own name, so central Canberra gives "Canberra
    // City".
    QCOMPARE(canberra->locality, QStringLiteral("Canberra City"));
    QCOMPARE(canberra->region, QStringLiteral("Australian Capital Territory"));
    const std::optional<Gazetteer::Place> berlin = gazetteer->nearest(52.52, 13.405);
    QVERIFY(berlin);
    // For Berlin only the region is checked.
    QCOMPARE(berlin->region, QStringLiteral("State of Berlin"));
    // The South Pacific, 1,600 km from the nearest place.
    QVERIFY(!gazetteer->nearest(-40.0, -130.0));
}

// QTEST_GUILESS_MAIN creates only a core application object for the run.
QTEST_GUILESS_MAIN(TestFileInfoLocation)
#include "tst_fileinfolocation.moc"
