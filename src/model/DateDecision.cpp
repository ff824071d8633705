#include "DateDecision.h"

#include "Clock.h"
#include "DateParsing.h"
#include "FileHash.h"
#include "FileName.h"
#include "MetadataReaders.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTime>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr qint64 dayMs = 86'400'000;
constexpr qint64 minuteMs = 60'000;
constexpr std::int64_t strongCandidateScore = 90;
constexpr std::int64_t confirmationBonus = 8;
constexpr std::int64_t suspectScore = 10;
constexpr std::int64_t fallbackScore = 10;
constexpr std::int64_t siblingThreshold = 20;
constexpr std::int64_t siblingScore = 30;
constexpr std::int64_t strongResultAbove = 59;
constexpr int firstSiblingYear = 1990;

const QString dateTextFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

int localYear(const QDateTime &date)
{
    return date.toLocalTime().date().year();
}

// The EXIF year of one image when it counts for the neighbour rule.
std::optional<int> countedYear(const QString &path)
{
    if (!siblingImageExtensions().contains(pathExtensionLower(path)))
        return std::nullopt;
    // Only regular files: opening a named pipe that carries an image name
    // would wait for a writer for ever, and a link may lead anywhere.
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return std::nullopt;
    const std::optional<ImageEXIFResult> exif = readImageExifDate(path);
    if (!exif || !exif->date.isValid())
        return std::nullopt;
    const int year = localYear(exif->date);
    if (year < firstSiblingYear)
        return std::nullopt;
    return year;
}

// The year with the highest count; the latest of equally frequent years.
std::optional<int> mostFrequentYear(const QMap<int, int> &counts)
{
    std::optional<int> best;
    int bestCount = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > 0 && it.value() >= bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

// Every entry of a folder, hidden ones included, as paths; empty when the
// folder cannot be listed.
QStringList listFolder(const QString &folderPath)
{
    QStringList paths;
    QDirIterator it(folderPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
        paths.append(it.next());
    return paths;
}

bool startsWithAny(const QString &text, QLatin1StringView a, QLatin1StringView b)
{
    return text.startsWith(a) || text.startsWith(b);
}

} // namespace

const QStringList &siblingImageExtensions()
{
    static const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("tif"), QStringLiteral("tiff")};
    return extensions;
}

std::optional<int> dominantSiblingYear(const QStringList &paths, const QString &excluding)
{
    QMap<int, int> counts;
    for (const QString &path : paths) {
        if (path == excluding)
            continue;
        if (const std::optional<int> year = countedYear(path))
            ++counts[*year];
    }
    return mostFrequentYear(counts);
}

// ---- SiblingYearCache ----

void SiblingYearCache::setFolderReader(FolderReader reader)
{
    QMutexLocker lock(&m_mutex);
    m_reader = std::move(reader);
}

bool SiblingYearCache::reach(const QString &folderPath, const std::function<void(const QString &reached)> &read) const
{
    if (!m_reader) {
        read(folderPath);
        return true;
    }
    return m_reader(folderPath, read);
}

SiblingYearCache::Folder &SiblingYearCache::folderLocked(const QString &folderPath)
{
    auto it = m_folders.find(folderPath);
    if (it != m_folders.end())
        return it.value();
    Folder folder;
    (void)reach(folderPath, [&folder](const QString &reached) {
        QDirIterator entries(reached, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            const QString path = entries.next();
            if (const std::optional<int> year = countedYear(path)) {
                folder.yearByName.insert(entries.fileName(), *year);
                ++folder.counts[*year];
            }
        }
    });
    return m_folders.insert(folderPath, std::move(folder)).value();
}

std::optional<int> SiblingYearCache::dominantYear(const QString &filePath)
{
    const QString folderPath = QDir::cleanPath(parentPath(filePath));
    QMutexLocker lock(&m_mutex);
    const Folder &folder = folderLocked(folderPath);
    const auto own = folder.yearByName.constFind(lastPathComponent(filePath));
    if (own == folder.yearByName.constEnd())
        return mostFrequentYear(folder.counts);
    QMap<int, int> counts = folder.counts;
    --counts[own.value()];
    return mostFrequentYear(counts);
}

void SiblingYearCache::noteChanged(const QString &path)
{
    const QString folderPath = QDir::cleanPath(parentPath(path));
    const QString name = lastPathComponent(path);
    QMutexLocker lock(&m_mutex);
    const auto it = m_folders.find(folderPath);
    if (it == m_folders.end())
        return;
    Folder &folder = it.value();
    const auto old = folder.yearByName.find(name);
    if (old != folder.yearByName.end()) {
        if (--folder.counts[old.value()] == 0)
            folder.counts.remove(old.value());
        folder.yearByName.erase(old);
    }
    std::optional<int> year;
    (void)reach(folderPath, [&](const QString &reached) { year = countedYear(reached + QLatin1Char('/') + name); });
    if (year) {
        folder.yearByName.insert(name, *year);
        ++folder.counts[*year];
    }
}

void SiblingYearCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_folders.clear();
}

// ---- Choice ----

namespace {

// The candidates that isPlausibleDate() allows, in order. A year or month
// typed for an old print ("1962") is no unset clock: it may lie before 1970.
QList<DateCandidate> plausibleCandidates(const QList<DateCandidate> &candidates, const QDateTime &now)
{
    QList<DateCandidate> list;
    list.reserve(candidates.size());
    for (const DateCandidate &c : candidates) {
        if (isPlausibleDate(c.date, now)
            || (c.reading == DateCandidate::Reading::period && c.date.isValid() && c.date < now))
            list.append(c);
    }
    return list;
}

bool isFileNameCandidate(const DateCandidate &c)
{
    return c.source.startsWith(QLatin1StringView("Filename"));
}

bool isFolderCandidate(const DateCandidate &c)
{
    return c.source.startsWith(QLatin1StringView("Folder-derived"));
}

// The index of the first file-name candidate; -1 for none.
qsizetype firstFileName(const QList<DateCandidate> &list)
{
    const auto it = std::find_if(list.cbegin(), list.cend(), isFileNameCandidate);
    return it == list.cend() ? -1 : it - list.cbegin();
}

// A phone records for a while after it names the clip: its container may be
// dated at the end of the recording, this long after the name's moment in
// any zone, or the clip's own length (and a minute) when it states one.
constexpr qint64 recordingLengthSeconds = 5 * 60;
// A recording that plays far shorter than it took to record (a hyperlapse)
// understates its length: its container may be dated this long after the
// name's moment in one of the zone offsets in use (and within the minute).
constexpr qint64 understatedRecordingSeconds = 10 * 60;
// The zone offsets in use, standard and daylight-saving time, in minutes east
// of UTC.
constexpr std::array<int, 40> offsetsInUseMinutes{{
    -720, -660, -600, -570, -540, -480, -420, -360, -300, -240, -210, -180, -150, -120,
    -60,  0,    60,   120,  180,  210,  240,  270,  300,  330,  345,  360,  390,  420,
    480,  525,  540,  570,  600,  630,  660,  720,  765,  780,  825,  840,
}};

// Whether `instant` lies from a minute before to `lateBySeconds` after the
// moment that the wall clock `wallClock` names in one of the zone offsets in
// use. Depends on the reading and the instant alone, not on this machine's
// zone.
bool isLateReadingInAZoneInUse(const QDateTime &wallClock, const QDateTime &instant, qint64 lateBySeconds)
{
    const qint64 readAsUtc = QDateTime(wallClock.date(), wallClock.time(), Qt::UTC).toSecsSinceEpoch();
    const qint64 at = instant.toSecsSinceEpoch();
    return std::any_of(offsetsInUseMinutes.cbegin(), offsetsInUseMinutes.cend(), [&](int minutes) {
        const qint64 lag = at - (readAsUtc - qint64(minutes) * 60);
        return lag > -60 && lag < lateBySeconds + 60;
    });
}

// A container dated this long after the moment a phone's name shows, in
// every zone (a day, and the widest distance of a zone west of UTC), holds
// the time an edited or trimmed clip was saved, not the shot.
constexpr qint64 savedLaterSeconds = 36 * 3600;

constexpr int westmostOffsetHours = -12;
constexpr int eastmostOffsetHours = 14;

// The reading of `instant` on `day`: in this machine's zone when that puts
// it on that day (a clip recorded where it is sorted), else at the whole-hour
// zone offset nearest UTC (east first on a tie) that does; nothing when no
// zone does.
std::optional<QDateTime> readingOnDay(const QDate &day, const QDateTime &instant)
{
    const QDateTime local = instant.toLocalTime();
    if (local.date() == day)
        return local;
    const QDateTime utc = instant.toUTC();
    for (int step = 0; step <= std::max(-westmostOffsetHours, eastmostOffsetHours); ++step) {
        for (const int hours : {step, -step}) {
            if (hours < westmostOffsetHours || hours > eastmostOffsetHours || (step == 0 && hours < 0))
                continue;
            const QDateTime shifted = utc.addSecs(qint64(hours) * 3600);
            if (shifted.date() != day)
                continue;
            const QTime t = shifted.time();
            return localWallClockDate(day.year(), day.month(), day.day(), t.hour(), t.minute(), t.second());
        }
    }
    return std::nullopt;
}

// Phones name a video by the wall clock where it was shot while its
// container keeps UTC: a UTC container date whose file name shows the wall
// clock of the same moment in some zone (also the same digits, a camera
// that writes its local time as UTC, or the container up to a recording's
// length later: five minutes, the clip's own length, or ten minutes in one
// of the zone offsets in use, whatever this machine's zone) takes the name's
// date and time and keeps its label. A name
// written in UTC ("PXL_") changes nothing. A name that gives a day alone
// keeps its day: the container is read in this machine's zone when that
// falls on the name's day, else at the offset nearest UTC that does.
void takeWallClockFromName(QList<DateCandidate> &list)
{
    const qsizetype named = firstFileName(list);
    if (named < 0)
        return;
    const DateCandidate &name = list.at(named);
    const QDateTime wallClock = name.date;
    const DateCandidate::Reading nameReading = name.reading;
    for (DateCandidate &c : list) {
        if (c.reading != DateCandidate::Reading::utc)
            continue;
        if (nameReading == DateCandidate::Reading::dayOnly) {
            if (const std::optional<QDateTime> onDay = readingOnDay(wallClock.date(), c.date)) {
                c.date = *onDay;
                c.reading = DateCandidate::Reading::wallClock;
            }
            continue;
        }
        const bool allowUtc = nameReading != DateCandidate::Reading::utcName;
        const qint64 clipLag = std::max<qint64>(recordingLengthSeconds, qint64(c.clipSeconds) + 60);
        // A recording that understates its length, in a zone in use.
        const bool understated = allowUtc && isLateReadingInAZoneInUse(wallClock, c.date, understatedRecordingSeconds);
        if (understated || isWallClockOfInstant(wallClock, c.date, allowUtc, clipLag)) {
            c.date = wallClock;
            c.reading = DateCandidate::Reading::wallClock;
        }
    }
}

// An edited or trimmed clip keeps the phone's name and gets a container
// dated when it was saved: a UTC container date more than a day after the
// moment the first file-name date names in every zone becomes "+suspect"
// with at most the suspect score, so that the name's wall clock wins. Only a
// camera or phone name with a time ("Filename") counts: a day alone, a time
// stamp in seconds or a messenger's name is no camera's wall clock.
void markContainersSavedLater(QList<DateCandidate> &list)
{
    const qsizetype named = firstFileName(list);
    if (named < 0)
        return;
    const DateCandidate &name = list.at(named);
    if (name.reading == DateCandidate::Reading::dayOnly || name.source != QLatin1StringView("Filename"))
        return;
    const qint64 readAsUtc = QDateTime(name.date.date(), name.date.time(), Qt::UTC).toSecsSinceEpoch();
    for (DateCandidate &c : list) {
        if (c.reading != DateCandidate::Reading::utc || c.source.endsWith(QLatin1StringView("+suspect")))
            continue;
        if (c.date.toSecsSinceEpoch() - readAsUtc > savedLaterSeconds) {
            c.source += QLatin1StringView("+suspect");
            c.score = std::min(c.score, suspectScore);
        }
    }
}

// A camera date that the file name confirms: the first strong candidate
// gains the confirmation bonus (and "+confirmed") when the first file-name
// date agrees with it to the minute, or lies within a day of it when either
// gives a day alone. The index of the confirming name; -1 for none.
qsizetype confirmByFileName(QList<DateCandidate> &list)
{
    const auto strong = std::find_if(list.cbegin(), list.cend(),
                                     [](const DateCandidate &c) { return c.score >= strongCandidateScore; });
    const qsizetype named = firstFileName(list);
    if (strong == list.cend() || named < 0)
        return -1;
    const DateCandidate &name = list.at(named);
    const bool aDay = name.reading == DateCandidate::Reading::dayOnly || strong->reading == DateCandidate::Reading::dayOnly;
    const qint64 window = aDay ? dayMs : minuteMs;
    if (std::llabs(strong->date.toMSecsSinceEpoch() - name.date.toMSecsSinceEpoch()) >= window)
        return -1;
    const QString confirmedSource = strong->source;
    for (DateCandidate &c : list) {
        if (c.source == confirmedSource) {
            c.source += QLatin1StringView("+confirmed");
            c.score = std::min<std::int64_t>(c.score + confirmationBonus, 100);
        }
    }
    return named;
}

// Dates that contradict the year of a folder that is a date by two years or
// more become "+suspect" with at most the suspect score. File-system and
// folder dates are never marked, nor a confirmed date and the name that
// confirmed it (index `confirmingName`).
void markFolderYearSuspects(QList<DateCandidate> &list, qsizetype confirmingName)
{
    const auto folder = std::find_if(list.cbegin(), list.cend(), isFolderCandidate);
    if (folder == list.cend())
        return;
    const int folderYear = localYear(folder->date);
    for (qsizetype i = 0; i < list.size(); ++i) {
        DateCandidate &c = list[i];
        if (startsWithAny(c.source, QLatin1StringView("Folder-derived"), QLatin1StringView("FS "))
            || c.source.endsWith(QLatin1StringView("+confirmed")) || i == confirmingName)
            continue;
        if (std::abs(localYear(c.date) - folderYear) >= 2 && !c.source.endsWith(QLatin1StringView("+suspect"))) {
            c.source += QLatin1StringView("+suspect");
            c.score = std::min(c.score, suspectScore);
        }
    }
}

// The first candidate with the highest score; nothing for an empty list.
std::optional<DateCandidate> bestCandidate(const QList<DateCandidate> &list)
{
    if (list.isEmpty())
        return std::nullopt;
    const DateCandidate *best = &list.first();
    for (const DateCandidate &c : list) {
        if (c.score > best->score)
            best = &c;
    }
    return *best;
}

// A chosen date made of two: the date and time of `weaker`, the label of
// `giver` followed by "+" and the weaker one's label, the giver's score.
DateCandidate refinedBy(const DateCandidate &giver, const DateCandidate &weaker)
{
    return DateCandidate{weaker.date, giver.source + QLatin1Char('+') + weaker.source, giver.score, weaker.reading};
}

// Whether `date` lies within a day of the year `year` (local calendar).
bool withinADayOfYear(const QDateTime &date, int year)
{
    const QDate day = date.toLocalTime().date();
    return day >= QDate(year - 1, 12, 31) && day <= QDate(year + 1, 1, 1);
}

// A folder that gives only a year (or a year and month, or a day) dates a
// file at the middle of it; a weaker candidate inside that year (or month, or
// day) knows the day and time. A year takes a date within a day of it too (a
// New Year's Eve party ends after midnight). The best such candidate, first
// collected on a tie.
std::optional<DateCandidate> dateInsideFolder(const DateCandidate &folder, const QList<DateCandidate> &list)
{
    const bool withMonth = folder.source.startsWith(QLatin1StringView("Folder-derived Y/M"));
    const bool withDay = folder.source.startsWith(QLatin1StringView("Folder-derived Y/M/D"));
    const QDate middle = folder.date.toLocalTime().date();
    const DateCandidate *inside = nullptr;
    for (const DateCandidate &c : list) {
        if (isFolderCandidate(c) || c.score > folder.score)
            continue;
        const QDate day = c.date.toLocalTime().date();
        if (!withMonth && !withinADayOfYear(c.date, middle.year()))
            continue;
        if (withMonth && (day.year() != middle.year() || day.month() != middle.month() || (withDay && day != middle)))
            continue;
        if (!inside || c.score > inside->score)
            inside = &c;
    }
    if (!inside)
        return std::nullopt;
    return refinedBy(folder, *inside);
}

// A date without a time from the file's metadata (an XMP date typed for a
// scan) takes the time of the best weaker candidate of the same day.
std::optional<DateCandidate> timeOnTheDay(const DateCandidate &day, const QList<DateCandidate> &list)
{
    const QDate date = day.date.toLocalTime().date();
    const DateCandidate *inside = nullptr;
    for (const DateCandidate &c : list) {
        if (c.reading == DateCandidate::Reading::dayOnly || isFolderCandidate(c) || c.score > day.score
            || c.date.toLocalTime().date() != date)
            continue;
        if (!inside || c.score > inside->score)
            inside = &c;
    }
    if (!inside)
        return std::nullopt;
    return refinedBy(day, *inside);
}

// A weak choice gives way to `year`, the year most files beside it carry
// (15 June at noon), unless it is a date a source gave (`givenDate`) in that
// same year or within a day of it (New Year in another zone): then it keeps
// its date and time. Whether the result is still a
// date a source gave.
bool applySiblingYear(DateCandidate &chosen, bool givenDate, int year)
{
    const DateCandidate sibling{QDateTime(QDate(year, 6, 15), QTime(12, 0), Qt::LocalTime),
                                QStringLiteral("Sibling-derived Y"), siblingScore};
    if (givenDate && withinADayOfYear(chosen.date, year)) {
        chosen = refinedBy(sibling, chosen);
        return true;
    }
    if (!sibling.date.isValid())
        return givenDate;
    chosen = sibling;
    return false;
}

// Whether the neighbours' year `year` may stand for a weakly dated file with
// the candidates `list`. A file whose modification time was kept was made by
// then: a year after that time (more than a day after it, for New Year in
// another zone) is refused. A copy whose times were reset to the day it was
// copied lies after its neighbours' year and keeps the rule. A date in the
// file's own name, however weak, is not contradicted: a year away from it
// (more than a day) is refused. Nor is a year that the file's name or tags
// state with a day that does not exist (`statedYears`): another year is
// refused.
bool siblingYearFits(int year, const QList<DateCandidate> &list, const QList<int> &statedYears)
{
    if (std::any_of(statedYears.cbegin(), statedYears.cend(), [year](int stated) { return stated != year; }))
        return false;
    for (const DateCandidate &c : list) {
        if (c.source == QLatin1StringView("FS ModificationDate")
            && QDate(year, 1, 1) > c.date.toLocalTime().date().addDays(1))
            return false;
        if (isFileNameCandidate(c) && !withinADayOfYear(c.date, year))
            return false;
    }
    return true;
}

} // namespace

DateChoice chooseDate(const CandidateList &collected, const Options &options, const SiblingYearLookup &siblingYear)
{
    DateChoice choice;
    choice.now = Clock::now();
    choice.adjusted = plausibleCandidates(collected.candidates, choice.now);
    takeWallClockFromName(choice.adjusted);
    markContainersSavedLater(choice.adjusted);
    const qsizetype confirmingName = confirmByFileName(choice.adjusted);
    if (collected.folderIsDate)
        markFolderYearSuspects(choice.adjusted, confirmingName);

    const std::optional<DateCandidate> best = bestCandidate(choice.adjusted);
    // Whether the chosen date is one a source gave, not a middle of a year or
    // month nor the current time.
    bool givenDate = best && !isFolderCandidate(*best);
    choice.chosen = best.value_or(DateCandidate{choice.now, QStringLiteral("Fallback Now"), fallbackScore});
    if (best && isFolderCandidate(*best)) {
        if (const std::optional<DateCandidate> inside = dateInsideFolder(*best, choice.adjusted)) {
            choice.chosen = *inside;
            givenDate = true;
        }
    } else if (best && best->reading == DateCandidate::Reading::dayOnly && !isFileNameCandidate(*best)) {
        if (const std::optional<DateCandidate> timed = timeOnTheDay(*best, choice.adjusted))
            choice.chosen = *timed;
    }

    if (choice.chosen.score <= siblingThreshold && !options.storageIsNetwork && siblingYear) {
        const std::optional<int> year = siblingYear();
        if (year && siblingYearFits(*year, choice.adjusted, collected.statedYears))
            givenDate = applySiblingYear(choice.chosen, givenDate, *year);
    }
    choice.afterClock = givenDate && choice.chosen.date > choice.now;
    return choice;
}

// ---- Texts ----

QString decisionText(const DateCandidate &chosen, const FolderTail &tail, const QString &destination)
{
    QString text;
    text.reserve(160 + destination.size());
    text += QLatin1StringView("kind=");
    text += chosen.source;
    text += QLatin1StringView("; strong=");
    text += chosen.score > strongResultAbove ? QLatin1Char('Y') : QLatin1Char('N');
    text += QLatin1StringView("; date=");
    text += formatDate(chosen.date, dateTextFormat);
    text += QLatin1StringView("; first='");
    text += tail.eventName.value_or(QString());
    text += QLatin1StringView("'; tail='");
    text += tail.tail.join(QLatin1Char('/'));
    text += QLatin1StringView("'; dest='");
    text += destination;
    text += QLatin1Char('\'');
    return text;
}

QString decisionLogText(const DateCandidate &chosen, const QList<DateCandidate> &adjusted)
{
    QList<DateCandidate> sorted = adjusted;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DateCandidate &a, const DateCandidate &b) { return a.score > b.score; });
    QString text;
    text.reserve(40 + 56 * sorted.size());
    text += QLatin1StringView("chosen=");
    text += chosen.source;
    text += QLatin1Char('(') + QString::number(chosen.score) + QLatin1Char(')');
    text += QLatin1StringView("; candidates=[");
    bool first = true;
    for (const DateCandidate &c : std::as_const(sorted)) {
        if (!first)
            text += QLatin1StringView("; ");
        first = false;
        text += c.source;
        text += QLatin1Char('(') + QString::number(c.score) + QLatin1StringView(")=");
        text += formatDate(c.date, dateTextFormat);
    }
    text += QLatin1Char(']');
    return text;
}

// ---- The whole decision ----

QString relativeFolderOf(const QString &filePath, const QString &sourceRoot)
{
    const QString root = QDir::cleanPath(sourceRoot);
    const QString path = QDir::cleanPath(filePath);
    QStringView relative;
    if (root.endsWith(QLatin1Char('/'))) { // the file-system root
        if (path.startsWith(root))
            relative = QStringView(path).mid(root.size());
    } else if (path.size() > root.size() && path.startsWith(root) && path.at(root.size()) == QLatin1Char('/')) {
        relative = QStringView(path).mid(root.size() + 1);
    }
    auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    while (!relative.isEmpty() && isSeparator(relative.front()))
        relative = relative.mid(1);
    while (!relative.isEmpty() && isSeparator(relative.back()))
        relative.chop(1);
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash).toString();
}

QString customFormatReplacedLine(const QString &customFormat)
{
    return QStringLiteral("⚠ The custom format \"%1\" leaves no file name for some files; "
                          "they are named by the default format \"%2\"")
        .arg(customFormat, Options::defaultCustomFormat());
}

QString clockBehindLine(const QString &filePath, const QDateTime &date, const QDateTime &now)
{
    return QStringLiteral("⚠ clock: %1 is dated %2, after this computer's clock (%3); the date is kept")
        .arg(lastPathComponent(filePath), formatDate(date, dateTextFormat), formatDate(now, dateTextFormat));
}

bool wantsSourceDigest(const Options &options)
{
    return options.computeHashForDuplicates && (!options.storageIsNetwork || !options.dryRun);
}

namespace {

// How a twin of a pair was dated: by its own decision when it was made
// before (a move may have taken the file away since), else chosen now from
// its candidates; its folder is the file's.
DateChoice twinDateChoice(const QString &twin, const QString &folder, const Options &options,
                          const DecisionContext &context)
{
    if (context.decidedTwins) {
        const auto decided = context.decidedTwins->constFind(twin);
        if (decided != context.decidedTwins->cend()) {
            DateChoice choice;
            choice.chosen = decided.value();
            choice.now = Clock::now();
            choice.afterClock = choice.chosen.date > choice.now;
            return choice;
        }
    }
    const MediaKind kind = mediaKind(twin);
    const OwnEvidence own = context.readEvidence ? context.readEvidence(twin) : readOwnEvidence(twin, kind, options);
    return chooseDate(collectDateCandidates(own, twin, kind, options, folder, context.exif.dates), options, {});
}

// The strong date of the first twin of `filePath` that has one, as "RAW
// twin" with the twin's score.
std::optional<DateChoice> twinChoice(const QString &filePath, const QString &folder, const Options &options,
                                     const DecisionContext &context)
{
    for (const QString &twin : context.rawJpegTwins.value(filePath)) {
        DateChoice choice = twinDateChoice(twin, folder, options, context);
        if (choice.chosen.score > strongResultAbove) {
            choice.chosen.source = QStringLiteral("RAW twin");
            return choice;
        }
    }
    return std::nullopt;
}

} // namespace

DecisionResult decideFile(const QString &filePath, const QString &sourceRoot, const Options &options,
                          const DecisionContext &context)
{
    const MediaKind kind = mediaKind(filePath);
    const QString folder = relativeFolderOf(filePath, sourceRoot);
    const FolderTail tail = folderTail(folder, ignoreDirNames(), context.renameRules);
    std::optional<OwnEvidence> own = context.ownEvidence ? context.ownEvidence(filePath) : std::nullopt;
    if (!own)
        own = context.readEvidence ? context.readEvidence(filePath) : readOwnEvidence(filePath, kind, options);
    const CandidateList collected =
        collectDateCandidates(*own, filePath, kind, options, folder, context.exif.dates, context.log);

    DateChoice choice = chooseDate(collected, options, [&]() -> std::optional<int> {
        if (context.siblingYears)
            return context.siblingYears->dominantYear(filePath);
        return dominantSiblingYear(listFolder(parentPath(filePath)), filePath);
    });
    // A pair lands together: a weak member takes its twin's strong date.
    if (choice.chosen.score <= strongResultAbove && context.rawJpegTwins.contains(filePath)) {
        if (const std::optional<DateChoice> twin = twinChoice(filePath, folder, options, context)) {
            choice.chosen = twin->chosen;
            choice.afterClock = twin->afterClock;
        }
    }
    if (context.decidedTwins && context.rawJpegTwins.contains(filePath))
        context.decidedTwins->insert(filePath, choice.chosen);
    const DateCandidate &chosen = choice.chosen;

    DecisionResult result;
    const DestinationPath destination =
        destinationPath(QDir::cleanPath(context.destinationRoot), chosen.date, tail.eventName, options, filePath);
    result.finalDest = destination.path;
    if (destination.usedDefaultFormat && options.namingStyle == NamingStyle::custom
        && !options.customFormat.isEmpty() && context.log
        && context.customFormatReplacedTold && !context.customFormatReplacedTold->exchange(true))
        context.log(customFormatReplacedLine(options.customFormat));
    result.resolvedDateStr = formatDate(chosen.date, dateTextFormat);
    result.decision = decisionText(chosen, tail, result.finalDest);
    result.dateUsed = chosen.date;
    result.isStrongDate = chosen.score > strongResultAbove;
    result.meaningfulTail = tail.tail;
    if (wantsSourceDigest(options))
        result.sha256 = context.sourceDigest ? context.sourceDigest(filePath) : sha256OfFile(filePath);
    result.conflictPolicy = options.conflictPolicy;
    result.decisionLog = decisionLogText(chosen, choice.adjusted);
    result.cameraModel = own->camera ? readCameraModel(context.exif.cameras, filePath, options, *own->camera)
                                     : readCameraModel(context.exif.cameras, filePath, options);
    if (choice.afterClock)
        result.clockNote = clockBehindLine(filePath, chosen.date, choice.now);
    return result;
}
