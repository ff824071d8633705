// The installed application. `cmake --install` into a temporary prefix lays
// out the program, its place list with notice and licence, the desktop entry,
// the AppStream description and the icons; the desktop entry and the
// description pass their validators and name what was installed. A copy of
// the install in another folder (nothing of the build tree or of the first
// prefix on its way) starts offscreen, runs a dry run over a photo with a
// GPS position and shows that position's place name in the inspector, read
// from the copy's own place list: without that list it has none.
//
// The application is used through a test-only Qt plugin (InstallProbe.cpp)
// loaded by Qt's QT_QPA_GENERIC_PLUGINS; the program has no switch for it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <exiv2/exiv2.hpp>

namespace {

const QString appId = QStringLiteral("org.example.Brindell");

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString output;
};

Outcome runProcess(const QString &program, const QStringList &arguments, int timeoutMs = 120000,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForStarted(10000))
        return outcome;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
    }
    outcome.finished = process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.output = QString::fromUtf8(process.readAll());
    return outcome;
}

bool succeeded(const Outcome &outcome)
{
    return outcome.finished && outcome.exitCode == 0;
}

// A small JPEG shot on 14 June 2023 at the given position (degrees,
// minutes, seconds as EXIF rationals; references "N"/"S", "E"/"W").
bool writeGpsPhoto(const QString &path, const char *latitude, const char *latitudeRef, const char *longitude,
                   const char *longitudeRef)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "JPG"))
        return false;
    try {
        auto photo = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        photo->readMetadata();
        Exiv2::ExifData &exif = photo->exifData();
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2023:06:14 09:41:27");
        exif["Exif.GPSInfo.GPSVersionID"] = std::string("2 3 0 0");
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string(latitudeRef);
        exif["Exif.GPSInfo.GPSLatitude"] = std::string(latitude);
        exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string(longitudeRef);
        exif["Exif.GPSInfo.GPSLongitude"] = std::string(longitude);
        photo->writeMetadata();
    } catch (const Exiv2::AnyError &) {
        return false;
    }
    return true;
}

// The value of `key` in the [Desktop Entry] group of a desktop file.
QString desktopValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    return {};
}

bool copyFolder(const QString &from, const QString &to)
{
    return succeeded(runProcess(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}));
}

} // namespace

class InstallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsEveryPart();
    void desktopEntryAndDescriptionValidate();
    void copiedInstallFindsPlaceNames_data();
    void copiedInstallFindsPlaceNames();

private:
    QString prefixPath(const QString &relative) const { return m_root.filePath(QStringLiteral("prefix/") + relative); }

    QTemporaryDir m_root;
};

void InstallTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    const Outcome install = runProcess(QStringLiteral(BRINDELL_CMAKE),
                                       {QStringLiteral("--install"), QStringLiteral(BRINDELL_BINARY_DIR),
                                        QStringLiteral("--prefix"), m_root.filePath(QStringLiteral("prefix"))});
    QVERIFY2(succeeded(install), qPrintable(install.output));
}

void InstallTest::installsEveryPart()
{
    QVERIFY(QFileInfo(prefixPath(QStringLiteral("bin/brindell"))).isExecutable());
    for (const char *name : {"gazetteer.bin", "GAZETTEER-NOTICE.md", "GAZETTEER-LICENSE.txt"})
        QVERIFY2(QFileInfo(prefixPath(QStringLiteral("share/brindell/")) + QLatin1String(name)).size() > 0, name);
    QVERIFY(QFileInfo::exists(prefixPath(QStringLiteral("share/applications/%1.desktop").arg(appId))));
    QVERIFY(QFileInfo::exists(prefixPath(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(appId))));
    QVERIFY(!QImage(prefixPath(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(appId))).isNull());
    // Each PNG is as large as the folder it stands in says.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QImage icon(prefixPath(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId)));
        QCOMPARE(icon.size(), QSize(size, size));
    }
}

void InstallTest::desktopEntryAndDescriptionValidate()
{
    const QString entry = prefixPath(QStringLiteral("share/applications/%1.desktop").arg(appId));
    const QString description = prefixPath(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(appId));
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty())
        QSKIP("desktop-file-validate and appstreamcli are needed (desktop-file-utils, appstream)");
    const Outcome entryCheck = runProcess(QStringLiteral("desktop-file-validate"), {entry});
    QVERIFY2(succeeded(entryCheck) && entryCheck.output.trimmed().isEmpty(), qPrintable(entryCheck.output));
    const Outcome descriptionCheck =
        runProcess(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), description});
    QVERIFY2(succeeded(descriptionCheck), qPrintable(descriptionCheck.output));

    // The entry starts the installed program by its full path (a bin/ folder
    // of the prefix need not be on the PATH) and shows the installed icon.
    const QString program = prefixPath(QStringLiteral("bin/brindell"));
    QCOMPARE(desktopValue(entry, QStringLiteral("Exec")), QLatin1Char('"') + program + QLatin1Char('"'));
    QCOMPARE(desktopValue(entry, QStringLiteral("TryExec")), program);
    QCOMPARE(desktopValue(entry, QStringLiteral("Icon")), appId);
    // A running window is tied to the entry: its X class is the application's
    // name, and the desktop file name it announces is the entry's.
    QCOMPARE(desktopValue(entry, QStringLiteral("StartupWMClass")), QStringLiteral("Brindell"));
    const QStringList categories = desktopValue(entry, QStringLiteral("Categories")).split(QLatin1Char(';'));
    QVERIFY(categories.contains(QStringLiteral("Graphics")) && categories.contains(QStringLiteral("Photography")));
    // The program opens nothing given on its command line.
    QVERIFY(desktopValue(entry, QStringLiteral("MimeType")).isEmpty());
    QFile xml(description);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(xml.readAll()).contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop<").arg(appId)));
}

void InstallTest::copiedInstallFindsPlaceNames_data()
{
    QTest::addColumn<bool>("keepPlaceList");
    QTest::addColumn<QString>("placeText");
    // Canberra: 35°16'51.24" S, 149°07'48" E.
    QTest::newRow("with its place list") << true << QStringLiteral("Canberra City, Australian Capital Territory");
    QTest::newRow("place list removed") << false << QStringLiteral("Could not resolve location");
}

void InstallTest::copiedInstallFindsPlaceNames()
{
    QFETCH(bool, keepPlaceList);
    QFETCH(QString, placeText);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString elsewhere = work.filePath(QStringLiteral("elsewhere"));
    QVERIFY(copyFolder(m_root.filePath(QStringLiteral("prefix")), elsewhere));
    if (!keepPlaceList)
        QVERIFY(QFile::remove(elsewhere + QStringLiteral("/share/brindell/gazetteer.bin")));
    // The probe plugin, copied out of the build tree too.
    const QString plugins = work.filePath(QStringLiteral("plugins"));
    QVERIFY(QDir().mkpath(plugins + QStringLiteral("/generic")));
    QVERIFY(QFile::copy(QStringLiteral(BRINDELL_PROBE_PLUGIN),
                        plugins + QStringLiteral("/generic/") + QFileInfo(QStringLiteral(BRINDELL_PROBE_PLUGIN)).fileName()));

    const QString card = work.filePath(QStringLiteral("card"));
    const QString sorted = work.filePath(QStringLiteral("sorted"));
    QVERIFY(writeGpsPhoto(card + QStringLiteral("/IMG_0001.jpg"), "35/1 16/1 5124/100", "S", "149/1 7/1 48/1", "E"));
    QVERIFY(QDir().mkpath(sorted));

    // A user past the setup wizard with the card as source.
    const QString home = work.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config/Brindell")));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/runtime")));
    QVERIFY(QFile::setPermissions(home + QStringLiteral("/runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile settings(home + QStringLiteral("/.config/Brindell/Brindell.conf"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral("[General]\nhas_completed_wizard=true\nlast_sourcePath=%1\nlast_destPath=%2\n")
                       .arg(card, sorted)
                       .toUtf8());
    settings.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), plugins);
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("brindellprobe"));
    environment.insert(QStringLiteral("BRINDELL_PROBE_EXPECT"), placeText);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    const Outcome app = runProcess(elsewhere + QStringLiteral("/bin/brindell"), {}, 150000, environment);
    QVERIFY2(succeeded(app), qPrintable(app.output));
    QVERIFY2(app.output.contains(QStringLiteral("probe: found ") + placeText), qPrintable(app.output));
}

QTEST_MAIN(InstallTest)
#include "tst_install.moc"
