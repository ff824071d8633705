// The inspector's metadata: the display texts made from image properties,
// the camera rows, and real files read back (a JPEG tagged here with
// ExifTool, a HEIC made with heif-enc, a file that is no image, a moved file).

#include "FileInfoLoad.h"
#include "FileInfoMetadata.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

// Checks the helpers that turn image properties into inspector rows, and the load that reads a
// file and asks for its place. Each `_data` slot fills a table and its partner fetches one row and
// compares; registering ImageProps as a metatype lets whole property sets sit in those tables.
// exifEntries turns ImageProps into labelled texts, and flatten reduces them to "label=value"
// strings for comparison. The file-based slots write real images into temporary folders, skipping
// when exiftool or heif-enc is absent, then compare what readImageProps and loadFileInfoMetadata
// return.
Q_DECLARE_METATYPE(ImageProps)

namespace {

// Walks the entries in their iteration order, which is why every expected list below is written in
// alphabetical label order.
QStringList flatten(const ExifEntries &entries)
{
    QStringList out;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        out.append(it.key() + QLatin1Char('=') + it.value());
    return out;
}

// True only when the program finishes within a minute, exits normally and returns zero; a program
// that never starts fails the wait.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Writes a solid-colour JPEG; its size is what later Dimensions rows must report.
bool writeJpeg(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    return image.save(path, "JPEG");
}

} // namespace

class TestFileInfoMetadata : public QObject
{
    Q_OBJECT

private slots:
    void shutter_data();
    void shutter();
    void metering_data();
    void metering();
    void numbers_data();
    void numbers();
    void readsAsNumber_data();
    void readsAsNumber();
    void entries_data();
    void entries();
    void cameraRowsFollowTheKeyOrder();
    void taggedJpegReadsBack();
    void heicPixelSizeComesFromTheContainer();
    void nonImageGivesNoRows();
    void movedFileIsReadAtItsDestination();
};

void TestFileInfoMetadata::shutter_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text"); // "(none)" when there is no text
    // Times of one second or more print the seconds with one decimal. Shorter times print 1/N,
    // where N is the reciprocal rounded.
    QTest::newRow("1") << 1.0 << "1.0 s";
    QTest::newRow("2.5") << 2.5 << "2.5 s";
    QTest::newRow("30") << 30.0 << "30.0 s";
    // 0.004 gives 1/250 and 0.0025 gives 1/400. 0.3 inverts to 3.33 and 0.8 to 1.25, both rounding
    // down, so 0.8 shows as 1/1 s.
    QTest::newRow("0.004") << 0.004 << "1/250 s";
    QTest::newRow("0.0025") << 0.0025 << "1/400 s";
    QTest::newRow("0.3") << 0.3 << "1/3 s";
    QTest::newRow("0.8") << 0.8 << "1/1 s";
    QTest::newRow("half rounds away from zero") << 0.4 << "1/3 s"; // 1/0.4 = 2.5
    // Zero, NaN and a reciprocal too large for a 64-bit integer (1/1e-300 is 1e300) give no text.
    QTest::newRow("0") << 0.0 << "(none)";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "(none)";
    QTest::newRow("reciprocal beyond 64 bits") << 1e-300 << "(none)";
}

void TestFileInfoMetadata::shutter()
{
    QFETCH(double, seconds);
    QTEST(formatShutter(seconds).value_or(QStringLiteral("(none)")), "text");
}

void TestFileInfoMetadata::metering_data()
{
    QTest::addColumn<qint64>("mode");
    QTest::addColumn<QString>("text");
    // Modes 1 to 6 have names; every other value, negative ones included, is shown as Unknown with
    // its number.
    QTest::newRow("1") << qint64(1) << "Average";
    QTest::newRow("2") << qint64(2) << "Center-weighted";
    QTest::newRow("3") << qint64(3) << "Spot";
    QTest::newRow("4") << qint64(4) << "Multi-spot";
    QTest::newRow("5") << qint64(5) << "Pattern";
    QTest::newRow("6") << qint64(6) << "Partial";
    QTest::newRow("0") << qint64(0) << "Unknown (0)";
    QTest::newRow("255") << qint64(255) << "Unknown (255)";
    QTest::newRow("negative") << qint64(-3) << "Unknown (-3)";
}

void TestFileInfoMetadata::metering()
{
    QFETCH(qint64, mode);
    QTEST(meteringModeName(mode), "text");
}

void TestFileInfoMetadata::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("roundTrip");
    QTest::addColumn<QString>("plain");
    // roundTrip gives the shortest text that reads back as the same double. It keeps ".0" on whole
    // numbers and the sign of zero, and switches to an exponent below 0.0001. plain never uses an
    // exponent and drops a trailing ".0".
    QTest::newRow("whole") << 151.0 << "151.0" << "151";
    QTest::newRow("negative") << -33.8651 << "-33.8651" << "-33.8651";
    QTest::newRow("negated zero") << -0.0 << "-0.0" << "-0";
    QTest::newRow("zero") << 0.0 << "0.0" << "0";
    QTest::newRow("below 0.0001") << 5e-05 << "5e-05" << "0.00005";
    QTest::newRow("0.0001 stays plain") << 0.0001 << "0.0001" << "0.0001";
    QTest::newRow("shortest, not 17 digits") << 0.1 << "0.1" << "0.1";
    // 48.858370000000001 is the same double as 48.85837, so both forms print the shorter text.
    QTest::newRow("many digits") << 48.858370000000001 << "48.85837" << "48.85837";
}

void TestFileInfoMetadata::numbers()
{
    QFETCH(double, value);
    QTEST(roundTripNumber(value), "roundTrip");
    QTEST(plainDecimal(value), "plain");
}

void TestFileInfoMetadata::readsAsNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    // Only a whole-string match counts. A leading sign or an exponent is allowed; a leading blank,
    // trailing text or empty input is not.
    QTest::newRow("decimal") << "-33.8651" << true;
    QTest::newRow("exponent") << "5e-05" << true;
    QTest::newRow("negated zero") << "-0.0" << true;
    QTest::newRow("plus") << "+1.5" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading blank") << " 1.0" << false;
    QTest::newRow("trailing text") << "1.0 N" << false;
    QTest::newRow("letters") << "north" << false;
}

void TestFileInfoMetadata::readsAsNumber()
{
    QFETCH(QString, text);
    QTEST(::readsAsNumber(text), "number");
}

void TestFileInfoMetadata::entries_data()
{
    QTest::addColumn<ImageProps>("props");
    QTest::addColumn<QStringList>("expected");

    // Properties left unset produce no rows at all.
    QTest::newRow("nothing") << ImageProps{} << QStringList{};

    ImageProps camera;
    camera.make = QStringLiteral("Canon");
    camera.model = QStringLiteral("EOS R5");
    QTest::newRow("make and model") << camera << QStringList{"Camera Make=Canon", "Camera Model=EOS R5"};

    ImageProps exposure;
    exposure.fNumber = 2.8;
    exposure.exposureTime = 0.0025;
    exposure.focalLength = 26.4;
    exposure.isoSpeeds = QList<std::int64_t>{100, 200};
    exposure.whiteBalance = 2;
    exposure.meteringMode = 255;
    exposure.flash = 16;
    // Focal length 26.4 is rounded to 26 mm and the ISO list is joined with ", ". White balance 2
    // reads Manual, and the unnamed metering value 255 still gets a row.
    QTest::newRow("exposure") << exposure
                              << QStringList{"Aperture=f/2.8", "Flash=No flash",     "Focal Length=26 mm",
                                             "ISO=100, 200",   "Metering=Unknown (255)", "Shutter=1/400 s",
                                             "White Balance=Manual"};

    // In these rows even flash values read as no flash and odd ones as fired.
    for (const auto &[flash, text] : {std::pair{0, "No flash"}, {16, "No flash"}, {1, "Flash fired"},
                                      {9, "Flash fired"}, {25, "Flash fired"}}) {
        ImageProps props;
        props.flash = flash;
        QTest::addRow("flash %d", flash) << props << QStringList{QStringLiteral("Flash=") + QLatin1StringView(text)};
    }

    // An empty ISO list still makes a row with empty text, while an exposure time of 0 makes no
    // shutter row. White balance 0 reads Auto, and a width without a height makes no Dimensions
    // row.
    ImageProps edge;
    edge.isoSpeeds = QList<std::int64_t>{};
    edge.exposureTime = 0;
    edge.whiteBalance = 0;
    edge.pixelWidth = 4032;
    QTest::newRow("empty ISO, no shutter, width alone") << edge << QStringList{"ISO=", "White Balance=Auto"};

    ImageProps size;
    size.pixelWidth = 4032;
    size.pixelHeight = 3024;
    QTest::newRow("dimensions") << size << QStringList{"Dimensions=4032 × 3024 px"};

    ImageProps south;
    south.latitude = 33.8651;
    south.latitudeRef = QStringLiteral("S");
    south.longitude = 151.2099;
    south.longitudeRef = QStringLiteral("E");
    // Altitude 12.4 rounds to 12 m. The display rows keep the value as given with six decimals and
    // the reference after the degree sign, while the Raw rows are signed, so an "S" latitude
    // becomes negative.
    south.altitude = 12.4;
    QTest::newRow("south east with altitude")
        << south
        << QStringList{"GPS Altitude=12 m", "GPS Latitude=33.865100° S", "GPS Latitude Raw=-33.8651",
                       "GPS Longitude=151.209900° E", "GPS Longitude Raw=151.2099"};

    // The sign check is case-sensitive: a lower-case "s" leaves the latitude positive, while "W"
    // negates the longitude.
    ImageProps lower = south;
    lower.latitudeRef = QStringLiteral("s");
    lower.longitudeRef = QStringLiteral("W");
    lower.altitude.reset();
    QTest::newRow("lower-case s is not negated")
        << lower
        << QStringList{"GPS Latitude=33.865100° s", "GPS Latitude Raw=33.8651", "GPS Longitude=151.209900° W",
                       "GPS Longitude Raw=-151.2099"};

    // With no references the display assumes N and E, and the Raw rows use round-trip form, so
    // 5e-05 keeps its exponent.
    ImageProps noRefs;
    noRefs.latitude = 0.0;
    noRefs.longitude = 5e-05;
    QTest::newRow("missing references") << noRefs
                                        << QStringList{"GPS Latitude=0.000000° N", "GPS Latitude Raw=0.0",
                                                       "GPS Longitude=0.000050° E", "GPS Longitude Raw=5e-05"};

    // Negating zero for an S reference gives -0.0 in the Raw row.
    ImageProps zeroSouth;
    zeroSouth.latitude = 0.0;
    zeroSouth.latitudeRef = QStringLiteral("S");
    zeroSouth.longitude = 10.0;
    QTest::newRow("zero south") << zeroSouth
                                << QStringList{"GPS Latitude=0.000000° S", "GPS Latitude Raw=-0.0",
                                               "GPS Longitude=10.000000° E", "GPS Longitude Raw=10.0"};

    // Without both coordinates no GPS row is made, and the altitude is dropped along with them.
    ImageProps half;
    half.latitude = 48.0;
    half.altitude = 300.0;
    QTest::newRow("latitude without longitude") << half << QStringList{};

    // The reference text is printed as it stands, so format characters in it appear literally.
    ImageProps percent;
    percent.latitude = 1.0;
    percent.longitude = 2.0;
    percent.latitudeRef = QStringLiteral("%s%n");
    QTest::newRow("reference never becomes a format")
        << percent << QStringList{"GPS Latitude=1.000000° %s%n", "GPS Latitude Raw=1.0", "GPS Longitude=2.000000° E",
                                  "GPS Longitude Raw=2.0"};
}

void TestFileInfoMetadata::entries()
{
    QFETCH(ImageProps, props);
    QTEST(flatten(exifEntries(props)), "expected");
}

void TestFileInfoMetadata::cameraRowsFollowTheKeyOrder()
{
    // Every camera key gets its lower-cased name as value. One GPS entry is added as well, and it
    // must not show up among the camera rows.
    ExifEntries entries;
    for (const QString &key : cameraKeys())
        entries.insert(key, key.toLower());
    entries.insert(QStringLiteral("GPS Latitude"), QStringLiteral("1.000000° N"));
    const QList<QPair<QString, QString>> rows = cameraRows(entries);
    QStringList labels;
    for (const auto &row : rows)
        labels.append(row.first);
    // Rows follow cameraKeys() order, and each label keeps its own value, as the third row shows.
    QCOMPARE(labels, cameraKeys());
    QCOMPARE(rows.at(2).second, QStringLiteral("lens"));

    // Keys missing from the entries are left out rather than given empty rows.
    const ExifEntries two{{QStringLiteral("Camera Model"), QStringLiteral("X")},
                          {QStringLiteral("Camera Make"), QStringLiteral("Y")}};
    QCOMPARE(cameraRows(two),
             (QList<QPair<QString, QString>>{{QStringLiteral("Camera Make"), QStringLiteral("Y")},
                                             {QStringLiteral("Camera Model"), QStringLiteral("X")}}));
}

void TestFileInfoMetadata::taggedJpegReadsBack()
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        QSKIP("exiftool is needed to tag the fixture");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tagged.jpg"));
    QVERIFY(writeJpeg(path, 64, 48));
    // Values that rationals and doubles both hold exactly.
    QVERIFY(run(exiftool, {"-q", "-overwrite_original", "-Make=TestMake", "-Model=TestModel 1", "-Software=Brush 2",
                           "-Artist=A. Person", "-LensMake=LensCo", "-LensModel=50mm F1.8", "-FNumber=2.5",
                           "-ExposureTime=1/250", "-FocalLength=50", "-ISO=400", "-ExifIFD:Flash#=25", "-WhiteBalance#=0",
                           "-MeteringMode#=5", "-GPSLatitude=33.875", "-GPSLatitudeRef=S", "-GPSLongitude=151.25",
                           "-GPSLongitudeRef=W", "-GPSAltitude=12.25", path}));

    // readImageProps reads back the tags written above, and the GPS reference comes back as the
    // raw letter.
    const std::optional<ImageProps> props = readImageProps(path);
    QVERIFY(props);
    QCOMPARE(props->latitudeRef, std::optional<QString>(QStringLiteral("S"))); // the raw tag, not "South"
    // Every written tag appears once under its label. 1/250 shows as 1/250 s, altitude 12.25 as 12
    // m, flash 25 as fired, metering 5 as Pattern and white balance 0 as Auto, and both Raw rows
    // are negative because of S and W.
    QCOMPARE(flatten(exifEntries(*props)).join(u'|'),
             (QStringList{"Aperture=f/2.5", "Artist=A. Person", "Camera Make=TestMake", "Camera Model=TestModel 1",
                          "Dimensions=64 × 48 px", "Flash=Flash fired", "Focal Length=50 mm", "GPS Altitude=12 m",
                          "GPS Latitude=33.875000° S", "GPS Latitude Raw=-33.875", "GPS Longitude=151.250000° W",
                          "GPS Longitude Raw=-151.25", "ISO=400", "Lens=50mm F1.8", "Lens Make=LensCo",
                          "Metering=Pattern", "Shutter=1/250 s", "Software=Brush 2", "White Balance=Auto"}).join(u'|'));

    // The load asks for the place of the signed position, once.
    QList<QPair<double, double>> asked;
    // The geocoder lambda records each call. Its one-item answer has only a locality, so the
    // location text is "Town".
    const FileInfoLoadResult result = loadFileInfoMetadata(path, QString(), [&asked](double lat, double lon) {
        asked.append({lat, lon});
        return GeoAnswer(QList<GeoItem>{GeoItem{GeoAddress{QStringLiteral("Town"), std::nullopt}}});
    });
    // Exactly one call is made, with latitude and longitude already negated by their S and W
    // references.
    QCOMPARE(asked, (QList<QPair<double, double>>{{-33.875, -151.25}}));
    QCOMPARE(result.locationString, std::optional<QString>(QStringLiteral("Town")));
}

void TestFileInfoMetadata::heicPixelSizeComesFromTheContainer()
{
    const QString encoder = QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
    if (encoder.isEmpty())
        QSKIP("heif-enc is needed to make the fixture");
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("in.png"));
    const QString heic = dir.filePath(QStringLiteral("photo.heic"));
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(png, "PNG"));
    // No EXIF is written, so the 96 × 64 row must come from the HEIC file itself.
    QVERIFY(run(encoder, {"-q", "50", "-o", heic, png}));
    const std::optional<ImageProps> props = readImageProps(heic);
    QVERIFY(props);
    QCOMPARE(exifEntries(*props).value(QStringLiteral("Dimensions")), QStringLiteral("96 × 64 px"));
}

void TestFileInfoMetadata::nonImageGivesNoRows()
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.jpg")); // an image name, text inside
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all\n");
    file.close();

    int asked = 0;
    // Counts geocoder calls; a file with no readable image must never trigger one.
    const ReverseGeocoder counting = [&asked](double, double) {
        ++asked;
        return GeoAnswer();
    };
    // A text file under an image name and a path with no file both give no properties, no rows and
    // no place.
    for (const QString &path : {text, dir.filePath(QStringLiteral("gone.jpg"))}) {
        QVERIFY(!readImageProps(path));
        const FileInfoLoadResult result = loadFileInfoMetadata(path, QString(), counting);
        QVERIFY(result.entries.isEmpty());
        QVERIFY(!result.locationString);
    }
    QCOMPARE(asked, 0);
    // The byte size comes from the file itself. The text written is 21 bytes, newline included,
    // and a missing file has no size.
    QCOMPARE(loadFileInfoMetadata(text, QString(), counting).byteSize, std::optional<std::int64_t>(21));
    QVERIFY(!loadFileInfoMetadata(dir.filePath(QStringLiteral("gone.jpg")), QString(), counting).byteSize);
}

void TestFileInfoMetadata::movedFileIsReadAtItsDestination()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("card/IMG_1.jpg"));
    const QString destination = dir.filePath(QStringLiteral("sorted/2024/IMG_1.jpg"));
    QVERIFY(QDir().mkpath(QFileInfo(destination).path()));
    QVERIFY(writeJpeg(destination, 32, 24));

    // The source does not exist, so the destination is read. That JPEG has no GPS, so the empty
    // geocoder passed here is never needed.
    const FileInfoLoadResult moved = loadFileInfoMetadata(source, destination, {});
    // The result names the path that was actually read.
    QCOMPARE(moved.path, destination);
    QCOMPARE(moved.entries.value(QStringLiteral("Dimensions")), QStringLiteral("32 × 24 px"));
    QVERIFY(moved.byteSize);

    // While the source is there it is the file read, whatever the destination holds.
    QVERIFY(QDir().mkpath(QFileInfo(source).path()));
    // The 16 × 8 image at the source tells it apart from the 32 × 24 one at the destination.
    QVERIFY(writeJpeg(source, 16, 8));
    QCOMPARE(loadFileInfoMetadata(source, destination, {}).entries.value(QStringLiteral("Dimensions")),
             QStringLiteral("16 × 8 px"));
    // Neither there: the source is named, nothing is read.
    QCOMPARE(inspectedPath(dir.filePath(QStringLiteral("x.jpg")), dir.filePath(QStringLiteral("y.jpg"))),
             dir.filePath(QStringLiteral("x.jpg")));
}

// QTEST_MAIN creates a full application object for the run.
QTEST_MAIN(TestFileInfoMetadata)
#include "tst_fileinfometadata.moc"
