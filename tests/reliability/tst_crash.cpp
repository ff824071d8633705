// A real copy run and a move run are killed (SIGKILL) at random moments.
// The moments follow the run's progress as the trial sees it in the file
// system: one kill in eight lands before the run's first file, one in eight
// after its last, the rest after a random file and a random part of the time
// one file takes (the uninterrupted run's pace sets only that spread), so
// that on a loaded machine the kills still land in the work. After each kill
// every original photo's bytes still exist at least once (in the source or
// under a final name in the destination), no file under a final name is
// incomplete, and the next run over the same tree finishes, leaving nothing
// lost and nothing doubled beyond what the conflict policy allows.
//
// A killed move run followed at once by an undo brings every moved photo
// back to its own path. A killed undo, also one that was copying a photo
// back across volumes, is finished by the next undo, which leaves no
// temporary copy behind.
//
// Copy runs that strip GPS, strip all metadata or turn HEIC into JPEG are
// killed at random too, then run again, resumed or undone: right after the
// kill every copy under a final name is already finished (stripped,
// converted), and once a run or an undo has ended, no copy in the
// destination keeps a GPS position and every copy there is its photo in
// full, as its steps leave it. Mixed sequences kill a run, then its undo,
// then undo again and run again.
//
// A few trials per mode run by default; BRINDELL_LONG_TESTS=1 runs 50 per
// mode (and per undo). BRINDELL_CRASH_SEED picks other kill moments,
// BRINDELL_CRASH_MODES the modes of killedRunLosesNothing to try and
// BRINDELL_CRASH_TRIALS how many trials each of them gets. The
// trials count per mode what they met (photos, losses, copies with a
// position, leftovers) and where their kills landed (before the first file,
// under way, or after the process had ended on its own), and print it at the
// end.

#include "DriverSupport.h"
#include "ReliabilityFixtures.h"

#include "Records.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <initializer_list>

#include <sys/stat.h>

using namespace reliability;

namespace {

struct Original {
    QString relative;
    QByteArray digest;
    bool strongDate = true; // its name carries a date: move mode moves it
    QByteArray finished;    // its copy once the run's steps after the copy are done (else its own digest)
};

// The photos of one tree and what a file under a final name may hold.
struct PhotoSet {
    QString root; // the tree every trial copies
    QList<Original> originals;
    QSet<QByteArray> whole;    // an original, or a copy the steps finished
    QSet<QByteArray> finished; // what a copy holds once a run or an undo has ended
    bool treated = false;      // the steps change the copies: none may keep a position
};

// Where the kills of one mode landed.
struct KillSplit {
    int beforeFirstFile = 0;
    int midRun = 0;
    int endedFirst = 0; // the process had ended on its own: no kill trial

    void note(const WatchedRun &run)
    {
        if (!run.killed)
            ++endedFirst;
        else if (run.filesDone == 0)
            ++beforeFirstFile;
        else
            ++midRun;
    }
    bool any() const { return beforeFirstFile + midRun + endedFirst > 0; }
    QString text() const
    {
        return QStringLiteral("%1 before the first file, %2 under way, %3 had ended on their own")
            .arg(beforeFirstFile)
            .arg(midRun)
            .arg(endedFirst);
    }
};

// What the trials of one mode met, printed at the end.
struct Tally {
    int trials = 0;
    qint64 photos = 0;
    int lost = 0;             // photos whose bytes were nowhere
    int withPosition = 0;     // copies that kept a GPS position after a run or an undo ended
    int unfinished = 0;       // copies under a final name that are neither whole nor finished
    int partials = 0;         // temporary copies left after a run or an undo ended
    int partialsNotUndone = 0; // left by a run killed before its first entry, after an undo that found nothing
    int headerOnlyJournals = 0;
    int otherJournals = 0;
    int doubleManifests = 0;  // one run, two manifests
    KillSplit kills;          // of the run, or of the undo in the undo trials
    KillSplit undoKills;      // of the undo that follows a killed run
};

// The pace of an uninterrupted run or undo, which spreads the kills.
struct Pace {
    int files = 0;        // files it did
    qint64 firstMs = 0;   // from its start to its first file
    qint64 journalMs = -1; // from its start to its journal, when that showed before its first file
    qint64 perFileMs = 0; // from one file to the next, on average
    qint64 tailMs = 0;    // from its last file to its end

    static Pace of(const WatchedRun &run)
    {
        const qint64 totalMs = run.ms;
        Pace pace;
        pace.files = run.filesDone;
        if (run.fileMs.isEmpty()) {
            pace.firstMs = totalMs;
            return pace;
        }
        pace.firstMs = run.fileMs.first();
        if (run.journalMs >= 0 && run.journalMs < pace.firstMs)
            pace.journalMs = run.journalMs;
        pace.perFileMs = run.fileMs.size() > 1
            ? (run.fileMs.last() - run.fileMs.first()) / (run.fileMs.size() - 1)
            : totalMs - run.fileMs.first();
        pace.tailMs = totalMs - run.fileMs.last();
        return pace;
    }
    QString text() const
    {
        return QStringLiteral("%1 files, %2the first after %3 ms, then one every %4 ms, ended %5 ms after the last")
            .arg(files)
            .arg(journalMs >= 0 ? QStringLiteral("its journal after %1 ms, ").arg(journalMs) : QString())
            .arg(firstMs)
            .arg(perFileMs)
            .arg(tailMs);
    }
};

// The name of a mode of killedRunLosesNothing: "copy", "move Strip GPS",
// "copy mixed" ...
QString modeName(bool move, const QString &treatment, const QString &recovery)
{
    return QString::fromLatin1(move ? "move" : "copy") + (treatment.isEmpty() ? QString() : QLatin1Char(' ') + treatment)
        + (recovery == QLatin1String("mixed") ? QStringLiteral(" mixed") : QString());
}

// Whether BRINDELL_CRASH_MODES (mode names, separated by commas) asks for
// `mode`; unset, it asks for every mode. Lets the long form share its modes
// out over several processes.
bool modeWanted(const QString &mode)
{
    const QString wanted = qEnvironmentVariable("BRINDELL_CRASH_MODES");
    return wanted.isEmpty() || wanted.split(QLatin1Char(',')).contains(mode);
}

const QStringList kTreatments{QStringLiteral("Strip GPS"), QStringLiteral("strip all"), QStringLiteral("HEIC to JPEG")};

QString policyText(int policy)
{
    switch (policy) {
    case 0:
        return QStringLiteral("Skip");
    case 1:
        return QStringLiteral("Rename");
    default:
        return QStringLiteral("Overwrite");
    }
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The kill of trial `trial` (from 0) of a job that goes at `pace`. One trial
// in eight is killed before the job's first file, which tests the journals a
// run leaves before it recorded anything: between its journal and its first
// file where the job shows a journal well before that file, else in the
// first half of the time before it; one in eight after its last file, while
// it writes what ends it; the rest after a random file, a random part of the
// time one file takes later.
KillPoint drawKill(QRandomGenerator &random, const Pace &pace, int trial)
{
    const auto upTo = [&random](qint64 ms) { return int(random.bounded(std::max<qint64>(ms, 1))); };
    if (pace.files == 0 || trial % 8 == 2) {
        // A window of ten looks at least.
        if (pace.journalMs >= 0 && pace.firstMs - pace.journalMs >= 50)
            return {0, upTo(pace.firstMs - pace.journalMs), true};
        return {0, upTo(pace.firstMs / 2)};
    }
    if (trial % 8 == 5)
        return {pace.files, upTo(pace.tailMs)};
    return {1 + int(random.bounded(pace.files)), upTo(pace.perFileMs)};
}

// Whether the short form (what ctest runs) makes trial `trial` of a mode
// whose code another mode goes through too: only the trials `shortForm`
// lists (trial 2 is the one that kills before the first file). The long
// form, and a number of trials set by BRINDELL_CRASH_TRIALS, make them all.
// The kills are drawn for every trial all the same, so each trial's kill
// is the one the long form gives it.
bool trialWanted(int trial, std::initializer_list<int> shortForm)
{
    if (longTests() || qEnvironmentVariableIntValue("BRINDELL_CRASH_TRIALS") > 0)
        return true;
    return std::find(shortForm.begin(), shortForm.end(), trial) != shortForm.end();
}

// Rows of one column "kill": `trials` kills of a job that goes at `pace`
// (of them, only `shortForm` in the short form, when given);
// `seedOffset` keeps each test's kills its own.
void addKillRows(const char *rowName, int trials, const Pace &pace, quint32 seedOffset,
                 std::initializer_list<int> shortForm = {0, 1, 2})
{
    QTest::addColumn<KillPoint>("kill");
    QRandomGenerator random(quint32(qEnvironmentVariableIntValue("BRINDELL_CRASH_SEED")) + seedOffset);
    for (int trial = 0; trial < trials; ++trial) {
        const KillPoint kill = drawKill(random, pace, trial);
        if (trialWanted(trial, shortForm))
            QTest::addRow(rowName, trial + 1, qPrintable(kill.text())) << kill;
    }
}

// A kill that went wrong: the process crashed by itself or ran too long.
QByteArray killFailure(const WatchedRun &run)
{
    return (run.met() + QStringLiteral("\n") + run.result.output.right(2000) + run.result.errors).toUtf8();
}

// A folder for sources on another volume than the temporary folder (the
// shared-memory file system), or nothing where there is none.
std::optional<QString> otherVolumeBase()
{
    struct stat shm {};
    struct stat temp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(QDir::tempPath()).constData(), &temp) != 0
        || shm.st_dev == temp.st_dev || ::access("/dev/shm", W_OK) != 0)
        return std::nullopt;
    return QStringLiteral("/dev/shm");
}

// Every temporary copy and every undo journal left below `folders`.
QStringList leftTemporaries(const QStringList &folders)
{
    QStringList left;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".__partial")) || it.fileName().startsWith(QLatin1String("_brindell_undo_journal_")))
                left.append(path);
        }
    }
    return left;
}

// `treatment`: "" or one of kTreatments; HEIC to JPEG strips GPS too, so
// that its JPEGs have a position to lose.
QStringList runSettings(bool move, const QString &policy, bool exifTool = false, const QString &treatment = {})
{
    const bool heic = treatment == QLatin1String("HEIC to JPEG");
    return {QStringLiteral("dryRun=false"),
            QStringLiteral("moveOriginalsWhenReliable=") + boolText(move),
            QStringLiteral("conflictPolicy=") + policy,
            QStringLiteral("useExifToolForImages=") + boolText(exifTool),
            QStringLiteral("useExifToolForVideo=") + boolText(exifTool),
            QStringLiteral("verifyAfterCopy=true"),
            QStringLiteral("stripGPS=") + boolText(treatment == QLatin1String("Strip GPS") || heic),
            QStringLiteral("stripAllMetadata=") + boolText(treatment == QLatin1String("strip all")),
            QStringLiteral("convertHEICToJPEG=") + boolText(heic)};
}

bool isPhotoName(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == QLatin1String("jpg") || extension == QLatin1String("heic");
}

// The photos below `folder` that carry a GPS position as ExifTool reads
// them (any group, the composite position included), or nothing when
// ExifTool did not read every photo there.
std::optional<QStringList> filesWithPosition(const QString &folder)
{
    QProcess tool;
    tool.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-q"), QStringLiteral("-q"),
                                            QStringLiteral("-r"), QStringLiteral("-a"), QStringLiteral("-G1"),
                                            QStringLiteral("-ext"), QStringLiteral("jpg"), QStringLiteral("-ext"),
                                            QStringLiteral("heic"), QStringLiteral("-GPS*"), folder});
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    QSet<QString> read;
    QStringList positioned;
    const QJsonArray files = QJsonDocument::fromJson(tool.readAllStandardOutput()).array();
    for (const QJsonValue &value : files) {
        const QJsonObject tags = value.toObject();
        const QString file = QFileInfo(tags.value(QStringLiteral("SourceFile")).toString()).absoluteFilePath();
        read.insert(file);
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            if (it.key().contains(QLatin1String("GPSLatitude")) || it.key().contains(QLatin1String("GPSLongitude"))
                || it.key().contains(QLatin1String("GPSPosition"))) {
                positioned.append(file);
                break;
            }
        }
    }
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QFileInfo(it.next()).absoluteFilePath();
        if (isPhotoName(path) && !read.contains(path))
            return std::nullopt;
    }
    return positioned;
}

} // namespace

class CrashTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedRunLosesNothing_data();
    void killedRunLosesNothing();
    void killedUndoLosesNothing_data();
    void killedUndoLosesNothing();
    void killedMoveRunIsUndone_data();
    void killedMoveRunIsUndone();

private:
    // Lays out a fresh copy of a photo tree at `root`.
    bool freshTree(const QString &root, const PhotoSet &photos) { return copyTree(photos.root, root); }
    bool freshTree(const QString &root) { return freshTree(root, m_plain); }
    void makeGpsPhotos();
    void checkAfterKill(const QString &source, const QString &dest, bool move, const PhotoSet &photos,
                        Tally *tally = nullptr);
    void checkAfterRerun(const QString &source, const QString &dest, bool move, const QString &policy,
                         const QHash<QString, QByteArray> &destBeforeRerun, const PhotoSet &photos,
                         Tally *tally = nullptr);
    void checkNothingLost(const QString &source, const QString &dest, const PhotoSet &photos, Tally *tally = nullptr,
                          bool justKilled = false);
    void checkUndone(const QString &source, const QString &dest, bool move, const PhotoSet &photos,
                     const DriverResult &undo);
    void checkSettled(const QString &dest, const PhotoSet &photos, Tally &tally, bool nothingToUndo = false);
    void countLeftovers(const QString &source, const QString &dest, Tally &tally);
    // The pace of the uninterrupted undo of a run of this kind.
    Pace undoPace(bool move, const QString &treatment) const
    {
        return treatment.isEmpty() ? (move ? m_undoPace : m_copyUndoPace) : m_treatedUndoPace.value(treatment);
    }

    QTemporaryDir m_template;
    QTemporaryDir m_gpsTemplate;
    PhotoSet m_plain;                   // assorted bytes under photo names, no steps after the copy
    QHash<QString, PhotoSet> m_treated; // real photos with a position, by treatment (when its tools are there)
    Pace m_copyPace;
    Pace m_movePace;
    Pace m_undoPace;       // of a move run
    Pace m_copyUndoPace;
    Pace m_undoAcrossPace; // an undo that copies every photo back to another volume
    QHash<QString, Pace> m_treatedPace;
    QHash<QString, Pace> m_treatedUndoPace;
    QMap<QString, Tally> m_tallies;
    bool m_haveUndo = false;
    bool m_haveExifTool = false;
    bool m_haveHeic = false;
};

void CrashTest::initTestCase()
{
    REQUIRE_DRIVER();
    QVERIFY(m_template.isValid());
    m_haveExifTool = fixtures::haveTool(QStringLiteral("exiftool"));
    m_plain.root = m_template.path();
    // Photos of assorted sizes with distinct bytes; the names carry the dates,
    // so every run decides them the same way without reading metadata.
    QRandomGenerator random(20240611);
    auto addFile = [&](const QString &relative, qint64 size, bool strong) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(random.generate() & 0xff);
        const QString path = m_template.filePath(relative);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(fixtures::writeBytes(path, bytes));
        const QByteArray digest = fileDigest(path);
        m_plain.originals.append({relative, digest, strong, digest});
        m_plain.whole.insert(digest);
    };
    for (int i = 0; i < 20; ++i) {
        const qint64 size = 20000 + qint64(random.bounded(1500000));
        addFile(QStringLiteral("holiday/IMG_202306%1_1200%2.jpg").arg(10 + i).arg(10 + i), size, true);
    }
    for (int i = 0; i < 5; ++i)
        addFile(QStringLiteral("clips/VID_20220101_1010%1.mp4").arg(10 + i), 300000 + i * 200000, true);
    // The long variant adds large videos, so that more kills land while a
    // file is being copied.
    if (longTests()) {
        for (int i = 0; i < 3; ++i)
            addFile(QStringLiteral("clips/VID_20220202_2020%1.mp4").arg(10 + i), 6000000 + i * 2000000, true);
    }
    addFile(QStringLiteral("holiday/notes one.jpg"), 50000, false);
    addFile(QStringLiteral("clips/scan.png"), 80000, false);
    m_plain.finished = m_plain.whole;

    // One uninterrupted run of each kind sets the pace that spreads the
    // kills.
    for (bool move : {false, true}) {
        QTemporaryDir work;
        const QString source = work.filePath(QStringLiteral("in"));
        const QString dest = work.filePath(QStringLiteral("out"));
        QVERIFY(freshTree(source));
        const WatchedRun run =
            runDriverWatched(runArguments(dest, runSettings(move, QStringLiteral("Rename")), {source}), {source, dest});
        QVERIFY2(run.result.endedWith(QStringLiteral("Done")), qPrintable(run.result.output + run.result.errors));
        (move ? m_movePace : m_copyPace) = Pace::of(run);
        const WatchedRun undo = runDriverWatched({QStringLiteral("undo"), QStringLiteral("--dest"), dest}, {source, dest});
        (move ? m_undoPace : m_copyUndoPace) = Pace::of(undo);
        if (move) {
            m_haveUndo = undo.result.finished && undo.result.exitCode == 0;
            if (m_haveUndo)
                checkNothingLost(source, dest, m_plain);
        }
    }
    if (const std::optional<QString> other = otherVolumeBase(); other && m_haveUndo) {
        QTemporaryDir sources(*other + QStringLiteral("/brindell-crash-XXXXXX"));
        QTemporaryDir work;
        const QString source = sources.filePath(QStringLiteral("in"));
        const QString dest = work.filePath(QStringLiteral("out"));
        QVERIFY(freshTree(source));
        // (a run makes no new library's folder in an empty folder)
        QVERIFY(QDir().mkpath(dest));
        const DriverResult run = runDriver(runArguments(dest, runSettings(true, QStringLiteral("Rename")), {source}));
        QVERIFY2(run.endedWith(QStringLiteral("Done")), qPrintable(run.output + run.errors));
        const WatchedRun undo = runDriverWatched({QStringLiteral("undo"), QStringLiteral("--dest"), dest}, {source, dest});
        m_undoAcrossPace = Pace::of(undo);
        QVERIFY(undo.result.finished && undo.result.exitCode == 0);
    }
    qInfo("uninterrupted copy: %s", qPrintable(m_copyPace.text()));
    qInfo("uninterrupted move: %s", qPrintable(m_movePace.text()));
    qInfo("uninterrupted undo of the copy: %s", qPrintable(m_copyUndoPace.text()));
    qInfo("uninterrupted undo of the move: %s", qPrintable(m_undoPace.text()));
    qInfo("uninterrupted undo across volumes: %s", qPrintable(m_undoAcrossPace.text()));
    makeGpsPhotos();
}

// Real photos that carry a GPS position (in EXIF and XMP), JPEGs and, when
// heif-enc is there, HEICs; their finished copies for each treatment; and one
// uninterrupted run and undo of each treatment for the pace of the kills.
void CrashTest::makeGpsPhotos()
{
    if (!m_haveExifTool)
        return; // the strips need ExifTool: those trials skip themselves
    QVERIFY(m_gpsTemplate.isValid());
    const QString root = m_gpsTemplate.path();
    const QStringList position{QStringLiteral("-GPSLatitude=48.1372"),         QStringLiteral("-GPSLatitudeRef=N"),
                               QStringLiteral("-GPSLongitude=11.5756"),        QStringLiteral("-GPSLongitudeRef=E"),
                               QStringLiteral("-XMP-exif:GPSLatitude=48.1372 N"),
                               QStringLiteral("-XMP-exif:GPSLongitude=11.5756 E")};
    QRandomGenerator random(20240612);
    QVERIFY(QDir().mkpath(root + QStringLiteral("/trip")));
    for (int i = 0; i < 8; ++i) {
        // Noise keeps the JPEGs large (up to about a megabyte), so that
        // kills also land while a photo is copied or rewritten.
        const int width = 160 + int(random.bounded(740));
        const quint32 seed = random.generate();
        QVERIFY(fixtures::writeImage(root + QStringLiteral("/trip/IMG_202307%1_0930%2.jpg").arg(10 + i).arg(10 + i),
                                     width, width * 3 / 4, [seed](int x, int y) {
                                         const quint32 v = (quint32(x) * 2654435761u) ^ (quint32(y) * 40503u) ^ seed;
                                         return qRgb(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
                                     }));
    }
    QVERIFY(fixtures::exiftool(root + QStringLiteral("/trip"), position));
    m_haveHeic = fixtures::haveTool(QStringLiteral("heif-enc"));
    if (m_haveHeic) {
        QVERIFY(QDir().mkpath(root + QStringLiteral("/phone")));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(fixtures::heifEncode(root + QStringLiteral("/trip/IMG_202307%1_0930%2.jpg").arg(10 + i).arg(10 + i),
                                         root + QStringLiteral("/phone/IMG_202308%1_1015%2.heic").arg(10 + i).arg(10 + i)));
        }
        QVERIFY(fixtures::exiftool(root + QStringLiteral("/phone"), position));
    }
    // Every photo has a position to lose, as the check reads it.
    const std::optional<QStringList> positioned = filesWithPosition(root);
    QVERIFY(positioned);
    QList<Original> originals;
    const QHash<QString, QByteArray> tree = digestTree(root);
    QCOMPARE(positioned->size(), tree.size());
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        originals.append({it.key(), it.value(), true, {}});

    for (const QString &treatment : kTreatments) {
        if (treatment == QLatin1String("HEIC to JPEG") && !m_haveHeic)
            continue; // said by the trials, which skip themselves
        // The uninterrupted run sets what each photo's copy holds once its
        // steps are done (the copy's name holds its photo's name), once.
        PhotoSet photos{root, originals, {}, {}, true};
        QTemporaryDir work;
        const QString source = work.filePath(QStringLiteral("in"));
        const QString dest = work.filePath(QStringLiteral("out"));
        QVERIFY(freshTree(source, photos));
        const WatchedRun run = runDriverWatched(
            runArguments(dest, runSettings(false, QStringLiteral("Rename"), false, treatment), {source}), {source, dest});
        m_treatedPace.insert(treatment, Pace::of(run));
        QVERIFY2(run.result.endedWith(QStringLiteral("Done")), qPrintable(run.result.output + run.result.errors));
        const QHash<QString, QByteArray> copies = destinationStock(dest).finals;
        QCOMPARE(copies.size(), photos.originals.size());
        for (Original &original : photos.originals) {
            const QString name = QFileInfo(original.relative).completeBaseName();
            for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
                if (QFileInfo(it.key()).fileName().contains(name))
                    original.finished = it.value();
            }
            QVERIFY2(!original.finished.isEmpty() && original.finished != original.digest,
                     qPrintable(treatment + QLatin1Char(' ') + original.relative));
            photos.whole << original.digest << original.finished;
            photos.finished << original.finished;
        }
        QCOMPARE(photos.finished.size(), photos.originals.size());
        QCOMPARE(filesWithPosition(dest), std::optional<QStringList>(QStringList()));
        const WatchedRun undo = runDriverWatched({QStringLiteral("undo"), QStringLiteral("--dest"), dest}, {source, dest});
        m_treatedUndoPace.insert(treatment, Pace::of(undo));
        QVERIFY2(undo.result.finished && undo.result.exitCode == 0, qPrintable(undo.result.output + undo.result.errors));
        QVERIFY(destinationStock(dest).finals.isEmpty());
        m_treated.insert(treatment, photos);
        qInfo("uninterrupted %s: run %s; undo %s", qPrintable(treatment), qPrintable(m_treatedPace.value(treatment).text()),
              qPrintable(m_treatedUndoPace.value(treatment).text()));
    }
}

void CrashTest::cleanupTestCase()
{
    for (auto it = m_tallies.cbegin(); it != m_tallies.cend(); ++it) {
        const Tally &t = it.value();
        qInfo("%s: %d trials, %lld photos, %d lost, %d copies with a position, %d unfinished copies, %d temporary "
              "copies left (%d more after an undo that found nothing to undo), %d journals without entries, %d other "
              "journals, %d runs with two manifests",
              qPrintable(it.key()), t.trials, t.photos, t.lost, t.withPosition, t.unfinished, t.partials,
              t.partialsNotUndone, t.headerOnlyJournals, t.otherJournals, t.doubleManifests);
        qInfo("%s: kills: %s", qPrintable(it.key()), qPrintable(t.kills.text()));
        if (t.undoKills.any())
            qInfo("%s: kills of the undo that followed: %s", qPrintable(it.key()), qPrintable(t.undoKills.text()));
    }
}

// Right after a kill of a run whose steps change the copies, every file
// under a final name is a copy those steps finished: a copy is stripped
// (or converted) while it is still the run's private temporary and takes
// its name only then, so no kill leaves one under its name that still
// holds a position (counted as unfinished).
void CrashTest::checkNothingLost(const QString &source, const QString &dest, const PhotoSet &photos, Tally *tally,
                                 bool justKilled)
{
    const QHash<QByteArray, int> inSource = digestCounts(digestTree(source));
    const DestinationStock stock = destinationStock(dest);
    const QHash<QByteArray, int> inDest = digestCounts(stock.finals);
    QStringList lost;
    for (const Original &original : std::as_const(photos.originals)) {
        const int copies = inDest.value(original.digest)
            + (original.finished != original.digest ? inDest.value(original.finished) : 0);
        if (inSource.value(original.digest) + copies < 1)
            lost.append(original.relative);
    }
    // A treated copy under a final name is finished, whenever the run was
    // killed: neither the photo's own bytes (with its position) nor half
    // of anything.
    const QSet<QByteArray> &allowed = justKilled && photos.treated ? photos.finished : photos.whole;
    QStringList incomplete;
    for (auto it = stock.finals.cbegin(); it != stock.finals.cend(); ++it) {
        if (!allowed.contains(it.value()))
            incomplete.append(it.key());
    }
    if (tally) {
        tally->lost += int(lost.size());
        tally->unfinished += int(incomplete.size());
    }
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("lost: ") + lost.join(QStringLiteral(", "))));
    QVERIFY2(incomplete.isEmpty(), qPrintable((justKilled && photos.treated
                                                   ? QStringLiteral("unfinished copy under a final name: ")
                                                   : QStringLiteral("incomplete file under a final name: "))
                                              + incomplete.join(QStringLiteral(", "))));
}

void CrashTest::checkAfterKill(const QString &source, const QString &dest, bool move, const PhotoSet &photos,
                               Tally *tally)
{
    checkNothingLost(source, dest, photos, tally, true);
    if (!move) {
        // Copy mode never touches a source.
        const QHash<QString, QByteArray> now = digestTree(source);
        QCOMPARE(now.size(), photos.originals.size());
        for (const Original &original : std::as_const(photos.originals))
            QCOMPARE(now.value(original.relative), original.digest);
    }
    // A manifest that exists is complete.
    const QStringList manifests =
        QDir(dest).entryList({QStringLiteral("_brindell_undo_*.json")}, QDir::Files | QDir::Hidden);
    for (const QString &name : manifests) {
        QFile file(QDir(dest).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(UndoManifest::fromJsonBytes(file.readAll()).has_value(), qPrintable(name));
    }
}

void CrashTest::checkAfterRerun(const QString &source, const QString &dest, bool move, const QString &policy,
                                const QHash<QString, QByteArray> &destBeforeRerun, const PhotoSet &photos,
                                Tally *tally)
{
    checkNothingLost(source, dest, photos, tally);
    const DestinationStock stock = destinationStock(dest);
    QVERIFY2(stock.partials.isEmpty(), qPrintable(stock.partials.join(QLatin1Char(','))));
    const QHash<QByteArray, int> inSource = digestCounts(digestTree(source));
    const QHash<QByteArray, int> inDest = digestCounts(stock.finals);
    const QHash<QByteArray, int> inDestBefore = digestCounts(destBeforeRerun);

    for (const Original &original : std::as_const(photos.originals)) {
        const int here = inSource.value(original.digest);
        const QByteArray what = original.relative.toUtf8();
        if (!move) {
            // Counted in their finished form: what the copy holds once the
            // steps after it are done.
            const int there = inDest.value(original.finished);
            QVERIFY2(here == 1, what.constData());
            // The rerun places one copy of each file; a renaming policy may
            // add it beside a copy the killed run had already placed.
            const int most = policy == QLatin1String("Rename") ? 1 + inDestBefore.value(original.finished) : 1;
            QVERIFY2(there >= 1 && there <= most, qPrintable(QStringLiteral("%1: %2 copies").arg(original.relative).arg(there)));
        } else if (!original.strongDate) {
            QVERIFY2(here == 1 && inDest.value(original.digest) == 0, what.constData()); // weak dates stay where they are
        } else {
            // Moved once. A file the killed run had placed but not yet removed
            // from the source is met again: it is in the destination already,
            // so under every policy it is not placed again and its source
            // stays.
            const int there = inDest.value(original.digest);
            QVERIFY2(there >= 1, what.constData());
            QVERIFY2(here + there <= 1 + inDestBefore.value(original.digest), what.constData());
        }
    }
}

// After an undo has ended: a copy run left no copy, a move run has every
// photo back at its own path.
void CrashTest::checkUndone(const QString &source, const QString &dest, bool move, const PhotoSet &photos,
                            const DriverResult &undo)
{
    const QString said = QStringLiteral("\nthe undo said: ") + undo.output.right(1500) + undo.errors;
    checkNothingLost(source, dest, photos);
    if (move) {
        const QHash<QString, QByteArray> now = digestTree(source);
        for (const Original &original : std::as_const(photos.originals))
            QVERIFY2(now.value(original.relative) == original.digest,
                     qPrintable(QStringLiteral("not back: ") + original.relative + said));
    } else {
        const QStringList left = destinationStock(dest).finals.keys();
        QVERIFY2(left.isEmpty(),
                 qPrintable(QStringLiteral("copies left: ") + left.join(QStringLiteral(", ")) + said));
    }
}

// After a run or an undo has ended: no temporary copy, and no copy the steps
// should have changed that is not finished or keeps a position. An undo that
// found nothing to undo (the run was killed before it recorded a file)
// removes that run's temporary copy all the same (counted apart).
void CrashTest::checkSettled(const QString &dest, const PhotoSet &photos, Tally &tally, bool nothingToUndo)
{
    const DestinationStock stock = destinationStock(dest);
    (nothingToUndo ? tally.partialsNotUndone : tally.partials) += int(stock.partials.size());
    QVERIFY2(stock.partials.isEmpty(), qPrintable(QStringLiteral("left: ") + stock.partials.join(QStringLiteral(", "))));
    if (!photos.treated)
        return;
    QStringList unfinished;
    for (auto it = stock.finals.cbegin(); it != stock.finals.cend(); ++it) {
        if (!photos.finished.contains(it.value()))
            unfinished.append(it.key());
    }
    const std::optional<QStringList> positioned = filesWithPosition(dest);
    QVERIFY2(positioned, "ExifTool did not read every photo in the destination");
    tally.withPosition += int(positioned->size());
    tally.unfinished += int(unfinished.size());
    QVERIFY2(positioned->isEmpty(),
             qPrintable(QStringLiteral("copies with a position: ") + positioned->join(QStringLiteral(", "))));
    QVERIFY2(unfinished.isEmpty(),
             qPrintable(QStringLiteral("copies the steps did not finish: ") + unfinished.join(QStringLiteral(", "))));
}

// What the trial's runs and undos left behind once all of them ended. A
// journal without entries and a run with two manifests are counted, not
// failed: both are known leftovers of a kill, mended elsewhere.
void CrashTest::countLeftovers(const QString &source, const QString &dest, Tally &tally)
{
    QStringList toolFiles;
    QStringList journals;
    for (const QString &folder : {source, dest}) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("_exiftool_tmp")))
                toolFiles.append(path);
            else if (it.fileName().startsWith(QLatin1String("_brindell_")) && it.fileName().contains(QLatin1String("journal_")))
                journals.append(path);
        }
    }
    QStringList otherJournals;
    for (const QString &path : std::as_const(journals)) {
        const QByteArray bytes = fixtures::readBytes(path);
        // No entry: its header alone, perhaps with the temporary copies of a
        // run killed before it recorded a file.
        const bool undoJournal = QFileInfo(path).fileName().startsWith(QLatin1String("_brindell_undo_journal_"));
        if (undoJournal ? bytes.count('\n') <= 1 : !bytes.contains("\"entry\"") && !bytes.contains("\"placing\"")) {
            ++tally.headerOnlyJournals;
            qInfo("journal without entries left: %s (%lld lines)", qPrintable(path), qint64(bytes.count('\n')));
        } else {
            otherJournals.append(path + QLatin1Char('\n') + QString::fromUtf8(bytes.right(3000)));
        }
    }
    tally.otherJournals += int(otherJournals.size());
    QHash<QString, int> manifestsOfRun;
    for (const QString &name :
         QDir(dest).entryList({QStringLiteral("_brindell_undo_*.json")}, QDir::Files | QDir::Hidden)) {
        if (const std::optional<UndoManifest> manifest =
                UndoManifest::fromJsonBytes(fixtures::readBytes(QDir(dest).filePath(name))))
            ++manifestsOfRun[manifest->runID];
    }
    for (auto it = manifestsOfRun.cbegin(); it != manifestsOfRun.cend(); ++it) {
        if (it.value() > 1) {
            ++tally.doubleManifests;
            qInfo("run %s has %d manifests in %s", qPrintable(it.key()), it.value(), qPrintable(dest));
        }
    }
    QVERIFY2(toolFiles.isEmpty(), qPrintable(QStringLiteral("ExifTool's files left: ") + toolFiles.join(QStringLiteral(", "))));
    QVERIFY2(otherJournals.isEmpty(), qPrintable(QStringLiteral("journals left: ") + otherJournals.join(QStringLiteral("\n"))));
}

void CrashTest::killedRunLosesNothing_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<KillPoint>("kill");
    QTest::addColumn<bool>("exifTool");
    QTest::addColumn<QString>("treatment");    // "" or one of kTreatments: steps that change the copies
    QTest::addColumn<QString>("recovery");     // after the kill: "rerun", "resume", "undo" or "mixed"
    QTest::addColumn<KillPoint>("undoKill");   // "mixed": when the undo that follows is killed
    const quint32 seed = quint32(qEnvironmentVariableIntValue("BRINDELL_CRASH_SEED"));
    const int trials = qEnvironmentVariableIntValue("BRINDELL_CRASH_TRIALS") > 0
        ? qEnvironmentVariableIntValue("BRINDELL_CRASH_TRIALS")
        : longTests() ? 50 : 3;
    QRandomGenerator random(seed + 7);
    for (bool move : {false, true}) {
        for (int trial = 0; trial < trials && modeWanted(modeName(move, {}, {})); ++trial) {
            const QString policy = policyText(trial % 3);
            // The long variant also kills runs that read metadata with
            // ExifTool (every fourth trial), when it is installed.
            const bool exifTool = longTests() && trial % 4 == 3 && m_haveExifTool;
            const KillPoint kill = drawKill(random, move ? m_movePace : m_copyPace, trial);
            QTest::addRow("%s %d %s%s, %s", move ? "move" : "copy", trial + 1, qPrintable(policy),
                          exifTool ? " ExifTool" : "", qPrintable(kill.text()))
                << move << policy << kill << exifTool << QString() << QStringLiteral("rerun") << KillPoint{};
        }
    }
    // Copy runs whose copies the steps change, killed at random, then run
    // again, resumed or undone in turn.
    quint32 offset = 23;
    const QStringList recoveries{QStringLiteral("rerun"), QStringLiteral("resume"), QStringLiteral("undo")};
    for (const QString &treatment : kTreatments) {
        QRandomGenerator moments(seed + offset++);
        const Pace pace = m_treatedPace.value(treatment);
        // The full strip goes through the GPS strip's code with other
        // arguments for the tool: one trial of it in the short form.
        const bool sharesItsCode = treatment == QLatin1String("strip all");
        for (int trial = 0; trial < trials && modeWanted(modeName(false, treatment, {})); ++trial) {
            const QString &recovery = recoveries.at(trial % 3);
            const QString policy = policyText((trial / 3 + trial) % 3);
            const KillPoint kill = drawKill(moments, pace, trial);
            if (sharesItsCode && !trialWanted(trial, {0}))
                continue;
            QTest::addRow("copy %s %d %s, %s, %s", qPrintable(treatment), trial + 1, qPrintable(policy),
                          qPrintable(recovery), qPrintable(kill.text()))
                << false << policy << kill << false << treatment << recovery << KillPoint{};
        }
    }
    // A run killed, its undo killed, the undo again, the run again.
    struct Mixed {
        bool move;
        QString treatment;
    };
    // The short form keeps two trials of the move (one killed before its
    // first file) and one of each copy: the killed undo that follows is the
    // same code for both.
    for (const Mixed &mixed : {Mixed{false, {}}, Mixed{true, {}}, Mixed{false, QStringLiteral("Strip GPS")}}) {
        QRandomGenerator moments(seed + offset++);
        const bool plain = mixed.treatment.isEmpty();
        const Pace runPace = plain ? (mixed.move ? m_movePace : m_copyPace) : m_treatedPace.value(mixed.treatment);
        const bool wanted = modeWanted(modeName(mixed.move, mixed.treatment, QStringLiteral("mixed")));
        for (int trial = 0; trial < trials && wanted; ++trial) {
            const QString policy = policyText(trial % 3);
            const KillPoint kill = drawKill(moments, runPace, trial);
            // Drawn against an undo of the whole run; the trial scales it to
            // the files the killed run left to undo. Its own eighths, so that
            // the undo's kill before its first file falls on other trials.
            const KillPoint undoKill = drawKill(moments, undoPace(mixed.move, mixed.treatment), trial + 4);
            if (!trialWanted(trial, mixed.move ? std::initializer_list<int>{0, 2}
                                               : plain ? std::initializer_list<int>{0} : std::initializer_list<int>{1}))
                continue;
            QTest::addRow("%s%s%s %d %s, mixed, %s, undo: %s", mixed.move ? "move" : "copy", plain ? "" : " ",
                          qPrintable(mixed.treatment), trial + 1, qPrintable(policy), qPrintable(kill.text()),
                          qPrintable(undoKill.text()))
                << mixed.move << policy << kill << false << mixed.treatment << QStringLiteral("mixed") << undoKill;
        }
    }
}

void CrashTest::killedRunLosesNothing()
{
    QFETCH(bool, move);
    QFETCH(QString, policy);
    QFETCH(KillPoint, kill);
    QFETCH(bool, exifTool);
    QFETCH(QString, treatment);
    QFETCH(QString, recovery);
    QFETCH(KillPoint, undoKill);
    if (!treatment.isEmpty() && !m_treated.contains(treatment)) {
        if (!m_haveExifTool)
            QSKIP("exiftool is not installed: no strips to kill");
        QSKIP("heif-enc is not installed: no HEIC to convert");
    }
    if (recovery != QLatin1String("rerun") && recovery != QLatin1String("resume") && !m_haveUndo)
        QSKIP("the driver has no undo");
    const PhotoSet &photos = treatment.isEmpty() ? m_plain : m_treated[treatment];
    Tally &tally = m_tallies[modeName(move, treatment, recovery)];
    ++tally.trials;
    tally.photos += photos.originals.size();
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    QVERIFY(freshTree(source, photos));
    const QStringList settings = runSettings(move, policy, exifTool, treatment);
    const QStringList arguments = runArguments(dest, settings, {source});
    const QStringList undoArguments{QStringLiteral("undo"), QStringLiteral("--dest"), dest};

    const WatchedRun killed = runDriverWatched(arguments, {source, dest}, kill);
    tally.kills.note(killed);
    QVERIFY2(!killed.crashed && !killed.timedOut, killFailure(killed).constData());
    if (longTests()) {
        const DestinationStock stock = destinationStock(dest);
        qInfo("after the kill: %lld placed, %lld partial, run %s", qint64(stock.finals.size()),
              qint64(stock.partials.size()), qPrintable(killed.met()));
    }
    checkAfterKill(source, dest, move, photos, &tally);
    if (QTest::currentTestFailed())
        return;

    if (recovery == QLatin1String("undo") || recovery == QLatin1String("mixed")) {
        if (recovery == QLatin1String("mixed")) {
            const KillPoint scaled =
                undoKill.scaled(fileCounts(dest).finals, undoPace(move, treatment).files);
            const WatchedRun undoKilled = runDriverWatched(undoArguments, {source, dest}, scaled);
            tally.undoKills.note(undoKilled);
            QVERIFY2(!undoKilled.crashed && !undoKilled.timedOut, killFailure(undoKilled).constData());
            if (longTests())
                qInfo("undo: %s, %s", qPrintable(scaled.text()), qPrintable(undoKilled.met()));
            checkNothingLost(source, dest, photos, &tally, true);
            if (QTest::currentTestFailed())
                return;
        }
        // Killed before it placed anything, there is nothing to undo.
        const DriverResult undo = runDriver(undoArguments);
        QVERIFY2(undo.finished && (undo.exitCode == 0 || undo.exitCode == 1),
                 qPrintable(undo.output.right(2000) + undo.errors));
        checkUndone(source, dest, move, photos, undo);
        checkSettled(dest, photos, tally, undo.exitCode == 1);
        if (QTest::currentTestFailed() || recovery == QLatin1String("undo")) {
            countLeftovers(source, dest, tally);
            return;
        }
    }

    const QHash<QString, QByteArray> destBefore = destinationStock(dest).finals;
    const DriverResult rerun = runDriver(recovery == QLatin1String("resume")
                                             ? runArguments(dest, settings + QStringList{QStringLiteral("resumeFromManifest=true")}, {source})
                                             : arguments);
    QVERIFY2(rerun.endedWith(QStringLiteral("Done")), qPrintable(rerun.output.right(2000) + rerun.errors));
    checkAfterRerun(source, dest, move, policy, destBefore, photos, &tally);
    checkSettled(dest, photos, tally);
    if (QTest::currentTestFailed())
        return;

    // A rerun that found every file in place already (skip policy) placed
    // nothing and left no manifest to undo.
    if (m_haveUndo && rerun.output.contains(QStringLiteral("Undo manifest saved"))) {
        const DriverResult undo = runDriver(undoArguments);
        QVERIFY2(undo.finished && undo.exitCode == 0, qPrintable(undo.output.right(2000) + undo.errors));
        checkNothingLost(source, dest, photos, &tally);
        checkSettled(dest, photos, tally);
    }
    countLeftovers(source, dest, tally);
}

void CrashTest::killedUndoLosesNothing_data()
{
    QTest::addColumn<KillPoint>("kill");
    QTest::addColumn<bool>("acrossVolumes"); // the photos go back to another volume: copied, not renamed
    const int trials = longTests() ? 50 : 2;
    for (bool across : {false, true}) {
        QRandomGenerator random(quint32(qEnvironmentVariableIntValue("BRINDELL_CRASH_SEED")) + (across ? 17 : 11));
        for (int trial = 0; trial < trials; ++trial) {
            const KillPoint kill = drawKill(random, across ? m_undoAcrossPace : m_undoPace, trial);
            QTest::addRow("undo%s %d, %s", across ? " across volumes" : "", trial + 1, qPrintable(kill.text()))
                << kill << across;
        }
    }
}

void CrashTest::killedUndoLosesNothing()
{
    QFETCH(KillPoint, kill);
    QFETCH(bool, acrossVolumes);
    if (!m_haveUndo)
        QSKIP("the driver has no undo");
    const std::optional<QString> other = otherVolumeBase();
    if (acrossVolumes && !other)
        QSKIP("no second volume to put the sources on");
    Tally &tally = m_tallies[acrossVolumes ? QStringLiteral("undo across volumes") : QStringLiteral("undo")];
    ++tally.trials;
    tally.photos += m_plain.originals.size();
    QTemporaryDir work;
    QTemporaryDir sources(acrossVolumes ? *other + QStringLiteral("/brindell-crash-XXXXXX")
                                        : QDir::tempPath() + QStringLiteral("/brindell-crash-XXXXXX"));
    const QString source = sources.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    QVERIFY(freshTree(source));
    // (a run makes no new library's folder in an empty folder)
    QVERIFY(QDir().mkpath(dest));
    const DriverResult run = runDriver(runArguments(dest, runSettings(true, QStringLiteral("Rename")), {source}));
    QVERIFY(run.endedWith(QStringLiteral("Done")));

    const QStringList undoArguments{QStringLiteral("undo"), QStringLiteral("--dest"), dest};
    const WatchedRun killed = runDriverWatched(undoArguments, {source, dest}, kill);
    tally.kills.note(killed);
    QVERIFY2(!killed.crashed && !killed.timedOut, killFailure(killed).constData());
    if (longTests())
        qInfo("undo %s", qPrintable(killed.met()));
    checkNothingLost(source, dest, m_plain, &tally);
    if (QTest::currentTestFailed())
        return;

    // The undo run again finishes the job: every moved file is back.
    const DriverResult again = runDriver(undoArguments);
    QVERIFY2(again.finished && again.exitCode == 0, qPrintable(again.output.right(2000) + again.errors));
    checkNothingLost(source, dest, m_plain, &tally);
    const QHash<QByteArray, int> inSource = digestCounts(digestTree(source));
    for (const Original &original : std::as_const(m_plain.originals))
        QVERIFY2(inSource.value(original.digest) == 1, qPrintable(original.relative));
    QVERIFY(destinationStock(dest).finals.isEmpty());
    // Neither the killed undo's temporary copy nor its journal is left, nor
    // the run's journal.
    const QStringList left = leftTemporaries({source, dest});
    tally.partials += int(left.size());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    countLeftovers(source, dest, tally);
}

void CrashTest::killedMoveRunIsUndone_data()
{
    // The moves of the other trials are undone too (undo and mixed): the
    // short form keeps one kill under way and the one before the first file.
    addKillRows("move %d, %s, then undo", longTests() ? 50 : 3, m_movePace, 13, {0, 2});
}

// A move run killed at any moment, then undone at once: the undo reads what
// the killed run recorded, and every photo is back at its own path.
void CrashTest::killedMoveRunIsUndone()
{
    QFETCH(KillPoint, kill);
    if (!m_haveUndo)
        QSKIP("the driver has no undo");
    Tally &tally = m_tallies[QStringLiteral("move, then undo")];
    ++tally.trials;
    tally.photos += m_plain.originals.size();
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    QVERIFY(freshTree(source));
    const WatchedRun killed =
        runDriverWatched(runArguments(dest, runSettings(true, QStringLiteral("Rename")), {source}), {source, dest}, kill);
    tally.kills.note(killed);
    QVERIFY2(!killed.crashed && !killed.timedOut, killFailure(killed).constData());
    if (longTests())
        qInfo("run %s", qPrintable(killed.met()));
    checkNothingLost(source, dest, m_plain, &tally);
    if (QTest::currentTestFailed())
        return;

    // Killed before it moved anything, there is nothing to undo.
    const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
    QVERIFY2(undo.finished && (undo.exitCode == 0 || undo.exitCode == 1),
             qPrintable(undo.output.right(2000) + undo.errors));
    const QHash<QString, QByteArray> now = digestTree(source);
    for (const Original &original : std::as_const(m_plain.originals))
        QVERIFY2(now.value(original.relative) == original.digest, qPrintable(QStringLiteral("not back: ") + original.relative));
    checkNothingLost(source, dest, m_plain, &tally);
    // What the undo left: nothing, but for the temporary copy and the bare
    // journal of a run killed before it recorded a file (counted apart).
    checkSettled(dest, m_plain, tally, undo.exitCode == 1);
    countLeftovers(source, dest, tally);
}

QTEST_GUILESS_MAIN(CrashTest)
#include "tst_crash.moc"
