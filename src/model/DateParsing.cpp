#include "DateParsing.h"

#include "Clock.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <array>

namespace {

// ---------------------------------------------------------------------------
// Building dates from fields

constexpr qint64 secondsPerDay = 86400;

// The instant that a local wall-clock reading in a gap of the local zone (the
// clock jumped over it) stands for: read with the offset in force before the
// jump, so it moves forward by the length of the gap and keeps its minutes
// and seconds (02:30 on a spring-forward night gives 03:30). Two readings in
// the gap thus keep their order and distance. Invalid when no offset can be
// found.
QDateTime instantPastGap(const QDate &date, const QTime &time)
{
    // The wall-clock reading as a count of seconds, to compare with the wall
    // clock just after each transition.
    const QDateTime wall(date, time, Qt::UTC);
    const qint64 wallSeconds = wall.toSecsSinceEpoch();

    std::optional<int> offsetBefore;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone.isValid() && zone.hasTransitions()) {
        QDateTime from = wall.addSecs(-2 * secondsPerDay);
        for (int i = 0; i < 8; ++i) {
            const QTimeZone::OffsetData transition = zone.nextTransition(from);
            if (!transition.atUtc.isValid())
                break;
            const qint64 at = transition.atUtc.toSecsSinceEpoch();
            if (at + transition.offsetFromUtc > wallSeconds) {
                offsetBefore = zone.offsetFromUtc(transition.atUtc.addSecs(-1));
                break;
            }
            from = transition.atUtc;
        }
    }
    if (!offsetBefore) {
        // Without transition data: the offset of the same reading a day
        // earlier, which lies before the jump.
        const QDateTime dayBefore(date.addDays(-1), time);
        if (!dayBefore.isValid())
            return {};
        offsetBefore = dayBefore.offsetFromUtc();
    }
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(wallSeconds - *offsetBefore);
    return instant.isValid() ? instant : QDateTime();
}

// A local wall-clock reading that the clock shows twice (the hour repeated
// when daylight saving ends) as its second occurrence, after the change. The
// C library may give either occurrence, depending on the conversions any
// thread made before, so two readings of the same wall clock could stand an
// hour apart; the later of the two instants is taken, always.
QDateTime lastReading(const QDateTime &local)
{
    const QDate date = local.date();
    const QTime time = local.time();
    const qint64 wallSeconds = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const qint64 own = local.toSecsSinceEpoch();
    qint64 latest = own;
    // The offsets in force a day before and a day after: a repeated hour
    // lies between two offsets.
    for (const QDate &other : {date.addDays(-1), date.addDays(1)}) {
        const QDateTime neighbour(other, time);
        if (!neighbour.isValid())
            continue;
        const qint64 instant = wallSeconds - neighbour.offsetFromUtc();
        if (instant <= latest)
            continue;
        const QDateTime candidate = QDateTime::fromSecsSinceEpoch(instant);
        if (candidate.date() == date && candidate.time() == time)
            latest = instant;
    }
    return latest == own ? local : QDateTime::fromSecsSinceEpoch(latest);
}

struct DateFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A clock that lost its setting starts again at 1970-01-01 00:00 and runs on
// from there. No camera, phone or scanner wrote a date on that day: a reading
// of 1970-01-01, at any time, is no date, in every zone.
bool isResetClock(const DateFields &f)
{
    return f.year == 1970 && f.month == 1 && f.day == 1;
}

// The same for an instant: a moment on 1970-01-01 UTC (a clock that keeps UTC
// and was reset), whatever zone it is shown in.
bool isResetInstant(const QDateTime &instant)
{
    constexpr qint64 firstDayEndMs = 86'400'000;
    const qint64 ms = instant.toMSecsSinceEpoch();
    return ms >= 0 && ms < firstDayEndMs;
}

// A local wall-clock date. Nothing when the day or the time does not exist,
// or on 1970-01-01 (a reset clock).
std::optional<QDateTime> localDateTime(const DateFields &f)
{
    if (f.year < 1 || isResetClock(f))
        return std::nullopt;
    const QDate date(f.year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time);
    if (local.isValid())
        return lastReading(local);
    const QDateTime after = instantPastGap(date, time);
    if (!after.isValid())
        return std::nullopt;
    return after;
}

// A date whose reading is `offsetSeconds` ahead of UTC, returned in local time.
// Nothing when the reading or the moment it names lies on 1970-01-01 (a reset
// clock).
std::optional<QDateTime> zonedDateTime(const DateFields &f, int offsetSeconds)
{
    if (f.year < 1 || isResetClock(f))
        return std::nullopt;
    const QDate date(f.year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    if (!utc.isValid() || isResetInstant(utc))
        return std::nullopt;
    return utc.toLocalTime();
}

// ---------------------------------------------------------------------------
// Reading fixed-width fields of a text (QString or UTF-8 bytes alike)

template<typename Ch>
constexpr bool isAsciiDigit(Ch c)
{
    return c >= Ch('0') && c <= Ch('9');
}

template<typename Ch>
std::optional<qint64> decimalField(const Ch *data, qsizetype size, qsizetype offset, qsizetype length)
{
    if (offset < 0 || length < 0 || length > 18 || offset > size || length > size - offset)
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = offset; i < offset + length; ++i) {
        const Ch c = data[i];
        if (!isAsciiDigit(c))
            return std::nullopt;
        value = value * 10 + (c - Ch('0'));
    }
    return value;
}

// A view of a text as UTF-16 code units. For the ASCII layouts read here a
// unit position equals the byte position in UTF-8: the first non-ASCII
// character fails whatever check falls on it in either form.
struct Units {
    const char16_t *data;
    qsizetype size;

    explicit Units(QStringView text)
        : data(text.utf16())
        , size(text.size())
    {
    }
    char16_t at(qsizetype i) const { return i < size ? data[i] : u'\0'; }
    int field(qsizetype offset, qsizetype length) const
    {
        const auto value = decimalField(data, size, offset, length);
        return value ? int(*value) : -1;
    }
};

// A run of ASCII digits: [start, end).
struct DigitRun {
    qsizetype start;
    qsizetype end;
    qsizetype length() const { return end - start; }
};

// The first run of digits at or after `from`; its start is the text's size
// when there is none.
DigitRun nextDigitRun(const Units &u, qsizetype from)
{
    qsizetype start = from;
    while (start < u.size && !isAsciiDigit(u.data[start]))
        ++start;
    qsizetype end = start;
    while (end < u.size && isAsciiDigit(u.data[end]))
        ++end;
    return {start, end};
}

// Reads "yyyy?MM?dd?HH:mm:ss" at the start of `u` into `f` (digits only,
// separators are the caller's to check). False when a field is not digits.
bool readDateTimeFields(const Units &u, DateFields &f)
{
    f.year = u.field(0, 4);
    f.month = u.field(5, 2);
    f.day = u.field(8, 2);
    f.hour = u.field(11, 2);
    f.minute = u.field(14, 2);
    f.second = u.field(17, 2);
    return f.year >= 0 && f.month >= 0 && f.day >= 0 && f.hour >= 0 && f.minute >= 0 && f.second >= 0;
}

// A zone designator that makes up the whole of `u` from `offset`: "Z" or "z"
// (UTC), "+HHMM" or "+HH:MM" (or "-"). The offset in seconds east of UTC.
std::optional<int> zoneOffset(const Units &u, qsizetype offset)
{
    const qsizetype length = u.size - offset;
    if (length == 1 && (u.at(offset) == u'Z' || u.at(offset) == u'z'))
        return 0;
    const char16_t sign = u.at(offset);
    if (length < 5 || length > 6 || (sign != u'+' && sign != u'-'))
        return std::nullopt;
    const int hours = u.field(offset + 1, 2);
    qsizetype minutesAt = offset + 3;
    if (length == 6) {
        if (u.at(offset + 3) != u':')
            return std::nullopt;
        minutesAt = offset + 4;
    }
    const int minutes = u.field(minutesAt, 2);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return sign == u'-' ? -seconds : seconds;
}

bool isDateSeparator(char16_t c)
{
    return c == u':' || c == u'-';
}

// "yyyy:MM:dd HH:mm:ss" with either date separator ":" or "-", local time;
// anything after the 19th character is ignored.
std::optional<QDateTime> parseExifLocal(const Units &u)
{
    if (u.size < 19 || !isDateSeparator(u.at(4)) || !isDateSeparator(u.at(7)) || u.at(10) != u' '
        || u.at(13) != u':' || u.at(16) != u':')
        return std::nullopt;
    DateFields f;
    if (!readDateTimeFields(u, f))
        return std::nullopt;
    if (f.year < 1901 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23
        || f.minute > 59 || f.second > 59)
        return std::nullopt;
    return localDateTime(f);
}

// "yyyy:MM:dd HH:mm:ss" or "yyyy-MM-dd HH:mm:ss" followed by a zone.
std::optional<QDateTime> parseExifZoned(const Units &u)
{
    if (u.size < 20 || !isDateSeparator(u.at(4)) || u.at(7) != u.at(4) || u.at(10) != u' '
        || u.at(13) != u':' || u.at(16) != u':')
        return std::nullopt;
    DateFields f;
    if (!readDateTimeFields(u, f))
        return std::nullopt;
    const auto offset = zoneOffset(u, 19);
    if (!offset || f.year < 1)
        return std::nullopt;
    return zonedDateTime(f, *offset);
}

// "yyyy-MM-ddTHH:mm:ss", an optional fraction of a second, and a zone.
std::optional<QDateTime> parseIsoZoned(const Units &u)
{
    if (u.size < 20 || u.at(4) != u'-' || u.at(7) != u'-' || u.at(10) != u'T' || u.at(13) != u':'
        || u.at(16) != u':')
        return std::nullopt;
    DateFields f;
    if (!readDateTimeFields(u, f))
        return std::nullopt;
    qsizetype zoneAt = 19;
    if (u.at(19) == u'.') {
        qsizetype end = 20;
        while (end < u.size && isAsciiDigit(u.at(end)))
            ++end;
        if (end == 20 || end - 20 > 9)
            return std::nullopt;
        zoneAt = end;
    }
    const auto offset = zoneOffset(u, zoneAt);
    if (!offset || f.year < 1)
        return std::nullopt;
    return zonedDateTime(f, *offset);
}

} // namespace

std::optional<QDateTime> localWallClockDate(int year, int month, int day, int hour, int minute, int second)
{
    return localDateTime({year, month, day, hour, minute, second});
}

bool isWallClockOfInstant(const QDateTime &wallClock, const QDateTime &instant, bool allowUtc,
                          qint64 instantLaterBySeconds)
{
    constexpr qint64 quarterHour = 900;
    constexpr qint64 widestOffset = 14 * 3600;
    constexpr qint64 withinTheMinute = 60;
    if (!wallClock.isValid() || !instant.isValid())
        return false;
    const QDateTime readAsUtc(wallClock.date(), wallClock.time(), Qt::UTC);
    const qint64 apart = instant.secsTo(readAsUtc);
    // With a zone offset q the reading names the instant readAsUtc - q; the
    // instant lies `lag` = q - apart after it. Allowed: less than a minute
    // either way, or up to instantLaterBySeconds after.
    const qint64 latest = std::max(withinTheMinute - 1, instantLaterBySeconds);
    const qint64 lowest = apart - withinTheMinute + 1; // q > apart - 60
    qint64 q = lowest >= 0 ? (lowest + quarterHour - 1) / quarterHour * quarterHour
                           : -((-lowest) / quarterHour * quarterHour);
    for (; q <= apart + latest; q += quarterHour) {
        if (std::llabs(q) > widestOffset)
            continue;
        if (q == 0 && !allowUtc)
            continue;
        return true;
    }
    return false;
}

std::optional<qint64> exifDecimalField(const QByteArray &bytes, qsizetype offset, qsizetype length)
{
    return decimalField(bytes.constData(), bytes.size(), offset, length);
}

std::optional<VideoDate> parseVideoDate(const QString &text)
{
    const Units u(text);
    const char16_t dateSep = u.at(4);
    if (u.size < 19 || !isDateSeparator(dateSep) || !isDateSeparator(u.at(7))
        || (u.at(10) != u' ' && u.at(10) != u'T') || u.at(13) != u':' || u.at(16) != u':')
        return std::nullopt;
    DateFields f;
    if (!readDateTimeFields(u, f) || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23
        || f.minute > 59 || f.second > 59)
        return std::nullopt;
    qsizetype zoneAt = 19;
    if (u.at(zoneAt) == u'.') {
        ++zoneAt;
        while (zoneAt < u.size && isAsciiDigit(u.at(zoneAt)))
            ++zoneAt;
    }
    const std::optional<int> offset = zoneAt < u.size ? zoneOffset(u, zoneAt) : std::nullopt;
    const bool isUtc = offset && *offset == 0 && (u.at(zoneAt) == u'Z' || u.at(zoneAt) == u'z');

    VideoDate result;
    if (isUtc) {
        const std::optional<QDateTime> date = zonedDateTime(f, 0);
        if (!date)
            return std::nullopt;
        result.date = *date;
        result.instant = date->toUTC();
        result.zone = VideoDate::Zone::utc;
        return result;
    }
    const std::optional<QDateTime> wallClock = localDateTime(f);
    if (!wallClock)
        return std::nullopt;
    result.date = *wallClock;
    if (offset) {
        result.zone = VideoDate::Zone::offset;
        result.instant = QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), Qt::UTC)
                             .addSecs(-*offset);
        if (isResetInstant(result.instant))
            return std::nullopt;
    } else {
        result.instant = wallClock->toUTC();
    }
    return result;
}

std::optional<QDateTime> parseExifDay(const QString &text)
{
    const Units u(text);
    if (u.size != 10 || !isDateSeparator(u.at(4)) || u.at(7) != u.at(4))
        return std::nullopt;
    DateFields f;
    f.year = u.field(0, 4);
    f.month = u.field(5, 2);
    f.day = u.field(8, 2);
    if (f.year < 1901 || f.month < 0 || f.day < 0)
        return std::nullopt;
    return localDateTime(f);
}

std::optional<PeriodDate> periodDateOfYear(double year)
{
    if (!(year >= 1901 && year <= 9999) || year != double(int(year)))
        return std::nullopt;
    const std::optional<QDateTime> middle = localDateTime({int(year), 6, 15, 12, 0, 0});
    if (!middle)
        return std::nullopt;
    return PeriodDate{*middle, false};
}

std::optional<PeriodDate> parsePeriodDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    const Units u(trimmed);
    if (u.size != 4 && (u.size != 7 || !isDateSeparator(u.at(4))))
        return std::nullopt;
    const int year = u.field(0, 4);
    if (year < 1901)
        return std::nullopt;
    if (u.size == 4)
        return periodDateOfYear(year);
    const int month = u.field(5, 2);
    if (month < 1 || month > 12)
        return std::nullopt;
    const std::optional<QDateTime> middle = localDateTime({year, month, 15, 12, 0, 0});
    if (!middle)
        return std::nullopt;
    return PeriodDate{*middle, true};
}

std::optional<QDateTime> parsePngCreationTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (const std::optional<QDateTime> exif = parseExifLocal(Units(trimmed)))
        return exif;
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,]\d+)?)?(?:[Zz]|[+-]\d{2}:?\d{2})?$)"));
    static const QRegularExpression internet(QStringLiteral(
        R"(^(?:[A-Za-z]{3},?\s+)?(\d{1,2})\s+([A-Za-z]{3})\s+(\d{4})\s+(\d{2}):(\d{2})(?::(\d{2}))?(?:\s+(?:[A-Za-z]{1,5}|[+-]\d{4}))?$)"));
    DateFields f;
    if (const QRegularExpressionMatch m = iso.match(trimmed); m.hasMatch()) {
        f = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
             m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()};
    } else if (const QRegularExpressionMatch m = internet.match(trimmed); m.hasMatch()) {
        static const QStringList months{QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                        QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                        QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                        QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
        const qsizetype month = months.indexOf(m.captured(2).toLower());
        if (month < 0)
            return std::nullopt;
        f = {m.captured(3).toInt(), int(month) + 1, m.captured(1).toInt(),
             m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()};
    } else {
        return std::nullopt;
    }
    if (f.year < 1901 || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;
    return localDateTime(f);
}

std::optional<int> exifStatedYear(const QString &text)
{
    const Units u(text);
    if (u.size < 10 || !isDateSeparator(u.at(4)) || !isDateSeparator(u.at(7))
        || (u.size > 10 && u.at(10) != u' ' && u.at(10) != u'T'))
        return std::nullopt;
    const int year = u.field(0, 4);
    const int month = u.field(5, 2);
    const int day = u.field(8, 2);
    if (year < 1901 || month < 1 || month > 12 || day < 1 || day > 31 || QDate(year, month, day).isValid())
        return std::nullopt;
    return year;
}

std::optional<QDateTime> parseExifDate(const QString &text)
{
    const Units u(text);
    if (auto local = parseExifLocal(u))
        return local;
    if (auto zoned = parseExifZoned(u))
        return zoned;
    return parseIsoZoned(u);
}


// ---------------------------------------------------------------------------
// File-name dates

namespace {

QRegularExpression compiledPattern(const char *pattern)
{
    // Compiled once here so that concurrent searches only read it. Without
    // the Unicode option "\d" is the ASCII digits.
    QRegularExpression expression(QString::fromLatin1(pattern));
    expression.optimize();
    Q_ASSERT(expression.isValid());
    return expression;
}

struct FilenamePatterns {
    struct Row {
        QRegularExpression pattern;
        int score;
        bool dateStartsAtFirstGroup; // the optional prefix is not part of the date
    };

    QRegularExpression unixTimestamp = compiledPattern(R"((?<!\d)(1[0-9]{9})(?:\d{3})?(?!\d))");
    QRegularExpression screenshot =
        compiledPattern(R"((\d{4})-(\d{2})-(\d{2}) at (\d{1,2})\.(\d{2})\.(\d{2}) (AM|PM))");
    QRegularExpression whatsApp = compiledPattern(R"((?:IMG|VID)-(\d{8})-WA\d+)");
    QRegularExpression signal = compiledPattern(
        R"((?:signal|photo|video)[-_](\d{4})[-_](\d{2})[-_](\d{2})[-_](\d{2})[-_](\d{2})[-_](\d{2}))");
    std::array<Row, 3> rows{{
        // A date ends where its digits end; only milliseconds may follow a
        // time ("PXL_20230614_210507123"), so the head of a longer run of
        // digits is no date ("received_2019092712345678").
        // Compact date with optional compact time and zone (camera and phone
        // names); a dashcam's "2021_0305_102000" (the year set apart only
        // before a time), an ISO "20180714T101112" and a Windows camera's
        // "20230716_10_11_12" too.
        {compiledPattern(R"((?:(?:IMG|VID|PXL|PHOTO)[-_\.])?(?<!\d)((?:19|20)\d{2})(?:[_-](?=\d{4}[_-]?\d{6}))?(0[1-9]|1[0-2])(0[1-9]|[12]\d|3[01])(?:(?:[_T-]?([01]\d|2[0-3])([0-5]\d)([0-5]\d)|_([01]\d|2[0-3])_([0-5]\d)_([0-5]\d))(?=(?:\d{3})?(?!\d))(?:(?<fraction>[._]?\d{3})?(?<zone>[Zz](?![A-Za-z])|[+-](?:0\d|1[0-4])(?:00|30|45)(?!\d)|[ _-]UTC(?![A-Za-z])))?|(?!\d)))"),
         70, true},
        // Date with separators followed by a time ("T" may stand between
        // them, a zone or "_UTC" may follow). Three digits of milliseconds
        // may stand before the zone ("2019_03_04T12_20_00_000Z").
        {compiledPattern(R"((?<!\d)(19|20)\d{2}[-_\.](0[1-9]|1[0-2])[-_\.](0[1-9]|[12]\d|3[01])[ _T-]?([01]\d|2[0-3])[:\-\._]?([0-5]\d)[:\-\._]?([0-5]\d)?(?=(?:\d{3})?(?!\d))(?:(?<fraction>[._]?\d{3})?(?<zone>[Zz](?![A-Za-z])|[+-](?:0\d|1[0-4])(?:00|30|45)(?!\d)|[ _-]UTC(?![A-Za-z])))?)"),
         70, false},
        // Date only, separators optional.
        {compiledPattern(R"((?<!\d)(19|20)\d{2}[\._-]?(0[1-9]|1[0-2])[\._-]?(0[1-9]|[12]\d|3[01])(?!\d))"), 60, false},
    }};
};

const FilenamePatterns &filenamePatterns()
{
    static const FilenamePatterns patterns;
    return patterns;
}

bool isNameSeparatorChar(QChar c)
{
    return c == u'-' || c == u'_' || c == u' ' || c == u'.';
}

// Seconds since 1970 before which a time stamp in a name is not believed
// (2002-01-01 00:00:00 UTC): ten digits just above 1,000,000,000 are media
// ids far more often than times (a photo picker's "1000012345.jpg").
constexpr qint64 earliestUnixTimestamp = 1009843200;

// The shortest date any matcher reads is eight digits.
constexpr int fewestDateDigits = 8;

bool hasEnoughDigits(const Units &u)
{
    int digits = 0;
    for (qsizetype i = 0; i < u.size; ++i) {
        if (isAsciiDigit(u.data[i]) && ++digits >= fewestDateDigits)
            return true;
    }
    return false;
}

// Apps whose saved files carry a random number of ten digits after the app's
// name ("Snapchat-1397253815"): the number names no time.
constexpr std::array<QLatin1StringView, 1> randomNumberApps{{QLatin1StringView("snapchat")}};

// Whether the digits at `runStart` follow such an app's name and one
// separator, the name not glued to letters before it.
bool followsRandomNumberApp(QStringView name, qsizetype runStart)
{
    if (runStart < 1 || !isNameSeparatorChar(name[runStart - 1]))
        return false;
    const QStringView before = name.first(runStart - 1);
    for (const QLatin1StringView app : randomNumberApps) {
        if (before.size() < app.size() || !before.endsWith(app, Qt::CaseInsensitive))
            continue;
        const qsizetype appStart = before.size() - app.size();
        if (appStart == 0 || !before[appStart - 1].isLetter())
            return true;
    }
    return false;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether the digits ending at `runEnd` are a photo site's id followed by
// the photo's secret: "_" and a run of at least eight hexadecimal digits
// holding a letter, not glued to other letters or digits
// ("1496123456_8f7e6d5c4b_o").
bool isFollowedBySecret(QStringView name, qsizetype runEnd)
{
    if (runEnd >= name.size() || name[runEnd] != u'_')
        return false;
    qsizetype end = runEnd + 1;
    bool letter = false;
    while (end < name.size() && isHexDigit(name[end])) {
        letter = letter || !isAsciiDigit(name[end].unicode());
        ++end;
    }
    return letter && end - runEnd - 1 >= 8 && (end == name.size() || !name[end].isLetterOrNumber());
}

std::optional<QDateTime> unixTimestampDate(const QString &name, const Units &u)
{
    const QRegularExpressionMatch match = filenamePatterns().unixTimestamp.match(name);
    if (!match.hasMatch() || followsRandomNumberApp(name, match.capturedStart(1))
        || isFollowedBySecret(name, match.capturedEnd(0)))
        return std::nullopt;
    // Of a 13-digit run (milliseconds) only the first ten digits count.
    const auto seconds = decimalField(u.data, u.size, match.capturedStart(1), 10);
    if (!seconds || *seconds <= earliestUnixTimestamp)
        return std::nullopt;
    const QDateTime date = QDateTime::fromSecsSinceEpoch(*seconds);
    if (!(date < Clock::now()))
        return std::nullopt;
    return date;
}

// "2023-06-14 at 9.05.07 PM": a 12-hour clock, 12 AM is midnight.
std::optional<QDateTime> screenshotDate(const QString &name, const Units &u)
{
    const QRegularExpressionMatch match = filenamePatterns().screenshot.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    DateFields f;
    f.year = u.field(match.capturedStart(1), 4);
    f.month = u.field(match.capturedStart(2), 2);
    f.day = u.field(match.capturedStart(3), 2);
    const int hour12 = u.field(match.capturedStart(4), match.capturedLength(4));
    f.minute = u.field(match.capturedStart(5), 2);
    f.second = u.field(match.capturedStart(6), 2);
    if (hour12 < 1 || hour12 > 12)
        return std::nullopt;
    const bool pm = u.at(match.capturedStart(7)) == u'P';
    f.hour = hour12 % 12 + (pm ? 12 : 0);
    return localDateTime(f);
}

// "yyyyMMdd" at `offset`: that day at midnight.
std::optional<QDateTime> compactDay(const Units &u, qsizetype offset)
{
    DateFields f;
    f.year = u.field(offset, 4);
    f.month = u.field(offset + 4, 2);
    f.day = u.field(offset + 6, 2);
    return localDateTime(f);
}

// "yyyyMMddHHmmss" at the start of `u` into `f`.
void readCompactDateTime(const Units &u, DateFields &f)
{
    f.year = u.field(0, 4);
    f.month = u.field(4, 2);
    f.day = u.field(6, 2);
    f.hour = u.field(8, 2);
    f.minute = u.field(10, 2);
    f.second = u.field(12, 2);
}

std::optional<QDateTime> whatsAppDate(const QString &name, const Units &u)
{
    const QRegularExpressionMatch match = filenamePatterns().whatsApp.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return compactDay(u, match.capturedStart(1));
}

std::optional<QDateTime> signalDate(const QString &name, const Units &u)
{
    const QRegularExpressionMatch match = filenamePatterns().signal.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    DateFields f;
    f.year = u.field(match.capturedStart(1), 4);
    f.month = u.field(match.capturedStart(2), 2);
    f.day = u.field(match.capturedStart(3), 2);
    f.hour = u.field(match.capturedStart(4), 2);
    f.minute = u.field(match.capturedStart(5), 2);
    f.second = u.field(match.capturedStart(6), 2);
    return localDateTime(f);
}

bool isNameDateSeparator(char16_t c)
{
    return c == u' ' || c == u'-' || c == u'.' || c == u'_' || c == u':';
}

// The digits of a matched name date with its separators removed: eight
// digits are a day; fourteen digits are a local time, or with a zone after
// them ("Z", "+0100") an instant.
std::optional<QDateTime> compactNameDate(const Units &u)
{
    if (u.size < 14)
        return u.size == 8 ? compactDay(u, 0) : std::nullopt;
    DateFields f;
    readCompactDateTime(u, f);
    if (u.size == 14)
        return localDateTime(f);
    const auto offset = zoneOffset(u, 14);
    if (!offset)
        return std::nullopt;
    return zonedDateTime(f, *offset);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A day of eight digits with letters glued on both sides is part of a hash
// or a media id ("9c2d20180714e3b1f0", "tumblr_o7x20170608q1"), not a date;
// a "T" after it may begin a time ("IMG20180714T1011").
bool isGluedBetweenLetters(const QString &name, qsizetype start, qsizetype end)
{
    return start > 0 && end < name.size() && isAsciiLetter(name.at(start - 1)) && isAsciiLetter(name.at(end))
        && name.at(end) != u'T';
}

bool isDayFirstSeparator(QChar c)
{
    return c == u'-' || c == u'_' || c == u'.';
}

// Whether the year at `yearStart` ends a day-first date: one or two digits, a
// separator, one or two digits and a separator just before it ("03-07-2021",
// "3.7.2021"), and no digit after it. Such a year starts no date
// ("03-07-2021_09-15-00" holds no "2021_09-15"; "x_1_2_20190506" still
// holds a day).
bool endsDayFirstDate(QStringView name, qsizetype yearStart)
{
    if (yearStart + 4 < name.size() && isAsciiDigit(name[yearStart + 4].unicode()))
        return false;
    qsizetype i = yearStart;
    for (int group = 0; group < 2; ++group) {
        if (i < 1 || !isDayFirstSeparator(name[i - 1]))
            return false;
        --i;
        qsizetype digits = 0;
        while (i > 0 && isAsciiDigit(name[i - 1].unicode()) && digits < 3) {
            --i;
            ++digits;
        }
        if (digits < 1 || digits > 2)
            return false;
    }
    return true;
}

// Whether the text from `at` says UTC: an optional fraction of a second
// ("_000", ".5", "123") and then a "Z" that begins no word.
bool saysUtcAt(QStringView name, qsizetype at)
{
    if (at + 1 < name.size() && (name[at] == u'.' || name[at] == u'_') && isAsciiDigit(name[at + 1].unicode()))
        ++at;
    while (at < name.size() && isAsciiDigit(name[at].unicode()))
        ++at;
    return at < name.size() && (name[at] == u'Z' || name[at] == u'z')
        && (at + 1 == name.size() || !isAsciiLetter(name[at + 1]));
}

using NameDigits = QVarLengthArray<char16_t, 32>;

// The digits of one match of a general pattern with its zone after them
// ("20230614210507Z", "20230614"), or nothing when the match is no date: a
// year that ends a day-first date, a day glued between letters, or a time
// followed by a "Z" that could not be read as its zone (a name that says UTC
// is never a local wall clock).
std::optional<NameDigits> generalMatchDigits(const QString &name, const FilenamePatterns::Row &row,
                                             const QRegularExpressionMatch &match)
{
    if (endsDayFirstDate(name, match.capturedStart(1)))
        return std::nullopt;
    const qsizetype start = match.capturedStart(row.dateStartsAtFirstGroup ? 1 : 0);
    const qsizetype zoneStart = match.capturedStart(QStringLiteral("zone"));
    const qsizetype fractionStart = match.capturedStart(QStringLiteral("fraction"));
    const qsizetype end = fractionStart >= 0 ? fractionStart : zoneStart >= 0 ? zoneStart : match.capturedEnd(0);
    NameDigits digits;
    for (qsizetype i = start; i < end; ++i) {
        const char16_t c = name.at(i).unicode();
        if (!isNameDateSeparator(c) && c != u'T')
            digits.append(c);
    }
    if (digits.size() == 8 && isGluedBetweenLetters(name, start, end))
        return std::nullopt;
    if (zoneStart < 0 && digits.size() >= 14 && saysUtcAt(name, match.capturedEnd(0)))
        return std::nullopt;
    // A zone keeps its sign; "_UTC" is UTC.
    if (zoneStart >= 0) {
        const QStringView zone = match.capturedView(QStringLiteral("zone"));
        if (zone.endsWith(u"UTC")) {
            digits.append(u'Z');
        } else {
            for (const QChar c : zone)
                digits.append(c.unicode());
        }
    }
    return digits;
}

// The date of one match of a general pattern, if it gives one.
std::optional<DateCandidate> generalMatchCandidate(const QString &name, const FilenamePatterns::Row &row,
                                                   const QRegularExpressionMatch &match)
{
    const std::optional<NameDigits> digits = generalMatchDigits(name, row, match);
    if (!digits)
        return std::nullopt;
    const Units compact(QStringView(digits->constData(), digits->size()));
    const std::optional<QDateTime> date = compactNameDate(compact);
    if (!date)
        return std::nullopt;
    auto reading = compact.size < 14 ? DateCandidate::Reading::dayOnly : DateCandidate::Reading::wallClock;
    // Pixel phones name their files by the time in UTC.
    if (reading == DateCandidate::Reading::wallClock && row.dateStartsAtFirstGroup
        && QStringView(name).sliced(match.capturedStart(0)).startsWith(u"PXL"))
        reading = DateCandidate::Reading::utcName;
    return DateCandidate{*date, QStringLiteral("Filename"), row.score, reading};
}

// The year of a general pattern's match whose day does not exist in its
// month ("20230229"); the patterns admit months 01 to 12 and days 01 to 31
// only.
std::optional<int> generalMatchStatedYear(const QString &name, const FilenamePatterns::Row &row,
                                          const QRegularExpressionMatch &match)
{
    const std::optional<NameDigits> digits = generalMatchDigits(name, row, match);
    if (!digits || digits->size() < 8)
        return std::nullopt;
    const Units compact(QStringView(digits->constData(), digits->size()));
    const int year = compact.field(0, 4);
    if (QDate(year, compact.field(4, 2), compact.field(6, 2)).isValid())
        return std::nullopt;
    return year;
}

std::optional<DateCandidate> generalPatternCandidate(const QString &name)
{
    for (const FilenamePatterns::Row &row : filenamePatterns().rows) {
        QRegularExpressionMatchIterator matches = row.pattern.globalMatch(name);
        while (matches.hasNext()) {
            if (auto candidate = generalMatchCandidate(name, row, matches.next()))
                return candidate;
        }
    }
    return std::nullopt;
}

// A date written day first, "dd-MM-yyyy" (separators "-", "_" or ".", both
// alike), optionally followed by a time "HH-mm-ss" (separators alike, or
// none): "03-07-2021_09-15-00", "Foto_23.07.2021_09.15.00".
const QRegularExpression &dayFirstPattern()
{
    static const QRegularExpression pattern = compiledPattern(
        R"((?<!\d)(\d{2})([-_.])(\d{2})\2((?:19|20)\d{2})(?:[ _T-]([01]\d|2[0-3])([-_.:]?)([0-5]\d)\6([0-5]\d)(?=(?:\d{3})?(?!\d))|(?!\d)))");
    return pattern;
}

// Whether a day-first date at `start` follows a chat app's export name,
// "photo_2@03-07-2021_09-15-00": a word, "_", a counter and "@".
bool followsChatExportCounter(QStringView name, qsizetype start)
{
    if (start < 3 || name[start - 1] != u'@')
        return false;
    qsizetype i = start - 1;
    while (i > 0 && isAsciiDigit(name[i - 1].unicode()))
        --i;
    return i < start - 1 && i > 1 && name[i - 1] == u'_' && isAsciiLetter(name[i - 2]);
}

// The fields of a day-first match whose order is certain: the chat export
// layout, a first number of 13 or more (day first) or a second number of 13
// or more (month first). Nothing when either order could be meant
// ("05-07-2021"), or for a name that says UTC after its time. The day may
// not exist; `withTime` tells whether a time was read.
std::optional<DateFields> dayFirstFields(const QString &name, const Units &u, const QRegularExpressionMatch &match,
                                         bool &withTime)
{
    const int first = u.field(match.capturedStart(1), 2);
    const int second = u.field(match.capturedStart(3), 2);
    DateFields f;
    f.year = u.field(match.capturedStart(4), 4);
    const bool chatExport =
        match.capturedView(2) == QLatin1String("-") && followsChatExportCounter(name, match.capturedStart(0));
    if (chatExport || (first > 12 && second >= 1 && second <= 12)) {
        f.day = first;
        f.month = second;
    } else if (second > 12 && first >= 1 && first <= 12) {
        f.month = first;
        f.day = second;
    } else {
        return std::nullopt;
    }
    if (f.day < 1 || f.day > 31 || f.month < 1 || f.month > 12)
        return std::nullopt;
    withTime = match.capturedStart(5) >= 0;
    if (withTime) {
        if (saysUtcAt(name, match.capturedEnd(0)))
            return std::nullopt;
        f.hour = u.field(match.capturedStart(5), 2);
        f.minute = u.field(match.capturedStart(7), 2);
        f.second = u.field(match.capturedStart(8), 2);
    }
    return f;
}

std::optional<DateCandidate> dayFirstCandidate(const QString &name, const Units &u)
{
    QRegularExpressionMatchIterator matches = dayFirstPattern().globalMatch(name);
    while (matches.hasNext()) {
        bool withTime = false;
        const std::optional<DateFields> f = dayFirstFields(name, u, matches.next(), withTime);
        if (!f)
            continue;
        if (const std::optional<QDateTime> date = localDateTime(*f))
            return DateCandidate{*date, QStringLiteral("Filename"), withTime ? 70 : 60,
                                 withTime ? DateCandidate::Reading::wallClock : DateCandidate::Reading::dayOnly};
    }
    return std::nullopt;
}

std::optional<int> dayFirstStatedYear(const QString &name, const Units &u)
{
    QRegularExpressionMatchIterator matches = dayFirstPattern().globalMatch(name);
    while (matches.hasNext()) {
        bool withTime = false;
        const std::optional<DateFields> f = dayFirstFields(name, u, matches.next(), withTime);
        if (f && !QDate(f->year, f->month, f->day).isValid())
            return f->year;
    }
    return std::nullopt;
}

} // namespace

std::optional<DateCandidate> filenameDateCandidate(const QString &nameWithoutExtension)
{
    const QString &name = nameWithoutExtension;
    const Units u(name);
    if (!hasEnoughDigits(u))
        return std::nullopt;
    if (auto date = unixTimestampDate(name, u))
        return DateCandidate{*date, QStringLiteral("Filename-UnixTS"), 72};
    if (auto date = screenshotDate(name, u))
        return DateCandidate{*date, QStringLiteral("Filename-Screenshot"), 75};
    if (auto date = whatsAppDate(name, u))
        return DateCandidate{*date, QStringLiteral("Filename-WhatsApp"), 73, DateCandidate::Reading::dayOnly};
    if (auto date = signalDate(name, u))
        return DateCandidate{*date, QStringLiteral("Filename-Signal"), 73};
    if (auto candidate = generalPatternCandidate(name))
        return candidate;
    return dayFirstCandidate(name, u);
}

std::optional<int> filenameStatedYear(const QString &nameWithoutExtension)
{
    const QString &name = nameWithoutExtension;
    const Units u(name);
    if (!hasEnoughDigits(u) || filenameDateCandidate(name))
        return std::nullopt;
    for (const FilenamePatterns::Row &row : filenamePatterns().rows) {
        QRegularExpressionMatchIterator matches = row.pattern.globalMatch(name);
        while (matches.hasNext()) {
            if (const std::optional<int> year = generalMatchStatedYear(name, row, matches.next()))
                return year;
        }
    }
    return dayFirstStatedYear(name, u);
}

// ---------------------------------------------------------------------------
// Folder-name dates

namespace {

struct MonthWord {
    const char16_t *word;
    int month;
};

// English full and short names, then Spanish names, month by month.
constexpr std::array<MonthWord, 41> monthWords{{
    {u"january", 1},   {u"jan", 1},        {u"enero", 1},      {u"ene", 1},
    {u"february", 2},  {u"feb", 2},        {u"febrero", 2},
    {u"march", 3},     {u"mar", 3},        {u"marzo", 3},
    {u"april", 4},     {u"apr", 4},        {u"abril", 4},      {u"abr", 4},
    {u"may", 5},       {u"mayo", 5},
    {u"june", 6},      {u"jun", 6},        {u"junio", 6},
    {u"july", 7},      {u"jul", 7},        {u"julio", 7},
    {u"august", 8},    {u"aug", 8},        {u"agosto", 8},     {u"ago", 8},
    {u"september", 9}, {u"sep", 9},        {u"sept", 9},       {u"septiembre", 9}, {u"setiembre", 9},
    {u"october", 10},  {u"oct", 10},       {u"octubre", 10},
    {u"november", 11}, {u"nov", 11},       {u"noviembre", 11},
    {u"december", 12}, {u"dec", 12},       {u"diciembre", 12}, {u"dic", 12},
}};

// Letters and digits of any script: what a year or a word may not be glued to.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

// The month of one whole word ("jul", "julio"); the word is lower-cased.
std::optional<int> monthOfWord(QStringView lowerCasedWord)
{
    for (const MonthWord &entry : monthWords) {
        if (lowerCasedWord == QStringView(entry.word))
            return entry.month;
    }
    return std::nullopt;
}

using Words = QVarLengthArray<QStringView, 16>;

// The runs of letters in `text`, in order ("maya's" gives "maya" and "s").
Words letterRuns(QStringView text)
{
    Words words;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text[i].isLetter()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end].isLetter())
            ++end;
        words.append(text.sliced(i, end - i));
        i = end;
    }
    return words;
}

// The month of the first table word that stands in `lowerCased` as a whole
// word; words of the table are tried in table order.
std::optional<int> monthInView(QStringView lowerCased)
{
    const Words words = letterRuns(lowerCased);
    for (const MonthWord &entry : monthWords) {
        for (QStringView word : words) {
            if (word == QStringView(entry.word))
                return entry.month;
        }
    }
    return std::nullopt;
}

bool isCenturyStart(char16_t a, char16_t b)
{
    return (a == u'1' && b == u'9') || (a == u'2' && b == u'0');
}

// The signs that mark a number as a year in Chinese and Japanese (年) and in
// Korean (년): "2010年", "2005년 여름".
bool isYearSign(QChar c)
{
    return c == u'\u5E74' || c == u'\uB144';
}

// The signs that mark a number as a month: 月 and 월.
bool isMonthSign(QChar c)
{
    return c == u'\u6708' || c == u'\uC6D4';
}

bool isDigitOrLatinLetter(QChar c)
{
    return c.isNumber() || isAsciiLetter(c);
}

// Where the first "19dd" or "20dd" of `text` begins that is not glued to a
// letter or a digit; a year sign after it ("2001年") may be glued to it, and
// it to a letter of another script before it ("京都2001年"), though not to a
// Latin letter or a digit. -1 for none.
qsizetype yearStartInView(QStringView text)
{
    const Units u(text);
    for (qsizetype i = 0; i + 4 <= u.size; ++i) {
        if (!isCenturyStart(u.data[i], u.data[i + 1]) || !isAsciiDigit(u.data[i + 2]) || !isAsciiDigit(u.data[i + 3]))
            continue;
        const bool marked = i + 4 < u.size && isYearSign(text[i + 4]);
        if (i > 0 && (marked ? isDigitOrLatinLetter(text[i - 1]) : isWordCharacter(text[i - 1])))
            continue;
        if (!marked && i + 4 < u.size && isWordCharacter(text[i + 4]))
            continue;
        return i;
    }
    return -1;
}

// The first "19dd" or "20dd" that is not glued to a letter or a digit, or
// that a year sign follows.
std::optional<int> yearInView(QStringView text)
{
    const qsizetype start = yearStartInView(text);
    if (start < 0)
        return std::nullopt;
    return text.sliced(start, 4).toInt();
}

// The first run of exactly two digits, unless it is "00".
std::optional<int> twoDigitsInView(QStringView text)
{
    const Units u(text);
    for (DigitRun run = nextDigitRun(u, 0); run.start < u.size; run = nextDigitRun(u, run.end)) {
        if (run.length() == 2) {
            const int value = u.field(run.start, 2);
            return value == 0 ? std::nullopt : std::optional<int>(value);
        }
    }
    return std::nullopt;
}

bool isCenturyYear(QStringView s)
{
    return s.size() == 4 && isCenturyStart(s[0].unicode(), s[1].unicode()) && isAsciiDigit(s[2].unicode())
        && isAsciiDigit(s[3].unicode());
}

// "01" to "12".
bool isTwoDigitMonth(QStringView s)
{
    if (s.size() != 2 || !isAsciiDigit(s[0].unicode()) || !isAsciiDigit(s[1].unicode()))
        return false;
    const int month = (s[0].unicode() - u'0') * 10 + (s[1].unicode() - u'0');
    return month >= 1 && month <= 12;
}

// "01" to "31".
bool isTwoDigitDay(QStringView s)
{
    if (s.size() != 2 || !isAsciiDigit(s[0].unicode()) || !isAsciiDigit(s[1].unicode()))
        return false;
    const int day = (s[0].unicode() - u'0') * 10 + (s[1].unicode() - u'0');
    return day >= 1 && day <= 31;
}

bool isFolderDateSeparator(QChar c)
{
    return c == u'-' || c == u'_' || c == u'.' || c == u' ';
}

// The length of the day that `component` begins with: "yyyy-MM-dd" (both
// separators alike, "-", "_", "." or a space), "yyyy_MMdd" (as importers
// name their folders; "-", "_" or "." before the month) or "yyyyMMdd"; 0 for
// none.
qsizetype leadingDayLength(QStringView c)
{
    if (c.size() >= 10 && isCenturyYear(c.first(4)) && isFolderDateSeparator(c[4]) && c[7] == c[4]
        && isTwoDigitMonth(c.sliced(5, 2)) && isTwoDigitDay(c.sliced(8, 2)))
        return 10;
    if (c.size() >= 9 && isCenturyYear(c.first(4)) && c[4] != u' ' && isFolderDateSeparator(c[4])
        && isTwoDigitMonth(c.sliced(5, 2)) && isTwoDigitDay(c.sliced(7, 2)))
        return 9;
    if (c.size() >= 8 && isCenturyYear(c.first(4)) && isTwoDigitMonth(c.sliced(4, 2))
        && isTwoDigitDay(c.sliced(6, 2)))
        return 8;
    return 0;
}

FolderDate yearAndMonthAt(QStringView component, qsizetype monthAt)
{
    return FolderDate{component.first(4).toInt(), component.sliced(monthAt, 2).toInt(), true};
}

// Where the month of a day of `length` 10 ("yyyy?MM?dd"), 9 ("yyyy?MMdd")
// or 8 ("yyyyMMdd") begins.
qsizetype monthOffset(qsizetype length)
{
    return length == 8 ? 4 : 5;
}

// The year, month and day of a "yyyy?MM?dd" (`length` 10), "yyyy?MMdd" (9)
// or "yyyyMMdd" (8) text at `at`; nothing for a day that does not exist.
std::optional<FolderDate> dayAt(QStringView component, qsizetype at, qsizetype length)
{
    const qsizetype monthAt = at + monthOffset(length);
    const int year = component.sliced(at, 4).toInt();
    const int month = component.sliced(monthAt, 2).toInt();
    const int day = component.sliced(monthAt + (length == 10 ? 3 : 2), 2).toInt();
    if (!QDate(year, month, day).isValid())
        return std::nullopt;
    FolderDate date{year, month, true};
    date.day = day;
    return date;
}

// A whole "yyyy-MM-dd" token anywhere in a name (both separators alike, "-",
// "_" or "."), not glued to a letter or a digit: "Y2K party 1999-12-31".
std::optional<FolderDate> dayTokenIn(QStringView component)
{
    for (qsizetype i = 0; i + 10 <= component.size(); ++i) {
        const QStringView token = component.sliced(i, 10);
        if (token[4] == u' ' || !isFolderDateSeparator(token[4]) || token[7] != token[4]
            || !isCenturyYear(token.first(4)) || !isTwoDigitMonth(token.sliced(5, 2))
            || !isTwoDigitDay(token.sliced(8, 2)))
            continue;
        if ((i > 0 && isWordCharacter(component[i - 1]))
            || (i + 10 < component.size() && isWordCharacter(component[i + 10])))
            continue;
        if (auto date = dayAt(component, i, 10))
            return date;
    }
    return std::nullopt;
}

// A year and its sign make up the whole name ("2010年", "2010년"): a year
// folder.
bool isSignedYear(QStringView component)
{
    return component.size() == 5 && isCenturyYear(component.first(4)) && isYearSign(component[4]);
}

// A year with its sign followed by a month with its sign, spaces allowed
// between them: "2001年3月 京都", "2005년 7월". Nothing when the month is not 1 to
// 12.
std::optional<FolderDate> signedYearAndMonth(QStringView component)
{
    qsizetype at = yearStartInView(component);
    if (at < 0 || at + 4 >= component.size() || !isYearSign(component[at + 4]))
        return std::nullopt;
    const int year = component.sliced(at, 4).toInt();
    at += 5;
    while (at < component.size() && component[at] == u' ')
        ++at;
    qsizetype end = at;
    while (end < component.size() && end - at < 3 && isAsciiDigit(component[end].unicode()))
        ++end;
    if (end == at || end - at > 2 || end == component.size() || !isMonthSign(component[end]))
        return std::nullopt;
    const int month = component.sliced(at, end - at).toInt();
    if (month < 1 || month > 12)
        return std::nullopt;
    return FolderDate{year, month, true};
}

// A name that gives a year and a month by itself:
//  - "yyyy-MM" as the whole name (separator "-", "_", "." or a space);
//  - "yyyy-MM" ("-", "_" or ".") followed by a space ("2019-07 Lisbon");
//  - a day, as the whole name or followed by a character that is neither a
//    letter nor a digit ("2019-07-04", "2019_0704", "20190704", "2019-08-04
//    Birthday").
std::optional<FolderDate> yearMonthFolder(QStringView component)
{
    // "202107": a year and a month of six digits, as a photo site's data
    // download names the folders of its posts.
    if (component.size() == 6 && isCenturyYear(component.first(4)) && isTwoDigitMonth(component.sliced(4, 2)))
        return yearAndMonthAt(component, 4);
    if (auto date = signedYearAndMonth(component))
        return date;
    if (const qsizetype day = leadingDayLength(component)) {
        if (component.size() == day || !isWordCharacter(component[day])) {
            if (auto date = dayAt(component, 0, day))
                return date;
            return yearAndMonthAt(component, monthOffset(day));
        }
    }
    if (component.size() < 7 || !isCenturyYear(component.first(4)) || !isFolderDateSeparator(component[4])
        || !isTwoDigitMonth(component.sliced(5, 2)))
        return dayTokenIn(component);
    if (component.size() == 7)
        return yearAndMonthAt(component, 5);
    if (component[4] != u' ' && component[7] == u' ')
        return yearAndMonthAt(component, 5);
    return dayTokenIn(component);
}

// "1" to "9", "01" to "09", "10" to "12".
std::optional<int> monthNumber(QStringView s)
{
    if (s.size() == 1 && s[0] >= u'1' && s[0] <= u'9')
        return s[0].unicode() - u'0';
    if (isTwoDigitMonth(s))
        return s.toInt();
    return std::nullopt;
}

// "07 - July": a month number and a month word of the same month, as the
// recommended style names its month folders.
std::optional<int> namedMonthFolder(QStringView component)
{
    const qsizetype dash = component.indexOf(QStringView(u" - "));
    if (dash <= 0)
        return std::nullopt;
    const auto month = monthNumber(component.first(dash));
    const auto named = monthOfWord(component.sliced(dash + 3).toString().toLower());
    return month && named == month ? month : std::nullopt;
}

// A month folder under a year folder: "7" or "07", "07 - July", and with
// month words a month word alone ("July", as the clean-date style names its
// month folders).
std::optional<int> monthFolder(QStringView component, bool parseMonthWords)
{
    if (const auto month = monthNumber(component))
        return month;
    if (const auto month = namedMonthFolder(component))
        return month;
    if (parseMonthWords)
        return monthOfWord(component.toString().toLower());
    return std::nullopt;
}

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == u'\u2019';
}

// Characters that may stand between a month word and a two-digit year.
bool isWordSeparator(QChar c)
{
    return c == u' ' || c == u'-' || c == u'_' || c == u'.' || c == u',';
}

// The run of letters that ends at `end` once separators before it are
// skipped; empty when a digit or another character comes first.
QStringView wordBefore(QStringView text, qsizetype end)
{
    while (end > 0 && isWordSeparator(text[end - 1]))
        --end;
    qsizetype start = end;
    while (start > 0 && text[start - 1].isLetter())
        --start;
    return text.sliced(start, end - start);
}

// The run of letters that starts at `start` once separators are skipped;
// empty when a digit or another character comes first.
QStringView wordAfter(QStringView text, qsizetype start)
{
    while (start < text.size() && isWordSeparator(text[start]))
        ++start;
    qsizetype end = start;
    while (end < text.size() && text[end].isLetter())
        ++end;
    return text.sliced(start, end - start);
}

bool isMonthWord(QStringView word)
{
    return !word.isEmpty() && monthOfWord(word.toString().toLower()).has_value();
}

// Seasons and holidays, English and Spanish, that date a folder with two
// digits as a month word does ("Xmas 98", "Verano 05").
constexpr std::array<const char16_t *, 26> seasonWords{{
    u"xmas", u"christmas", u"easter", u"summer", u"winter", u"spring", u"autumn", u"fall",
    u"thanksgiving", u"halloween", u"hanukkah", u"chanukah", u"valentines", u"carnival", u"diwali",
    u"navidad", u"navidades", u"pascua", u"verano", u"invierno", u"primavera", u"otoño", u"otono",
    u"nochebuena", u"nochevieja", u"carnaval",
}};

bool isSeasonWord(QStringView word)
{
    if (word.isEmpty())
        return false;
    const QString lower = word.toString().toLower();
    return std::any_of(seasonWords.cbegin(), seasonWords.cend(),
                       [&lower](const char16_t *season) { return QStringView(lower) == QStringView(season); });
}

// A word that may stand beside a two-digit year.
bool isYearWord(QStringView word)
{
    return isMonthWord(word) || isSeasonWord(word);
}

// The side of a two-digit run at [start, end): nothing glued to it there, or
// a month, season or holiday word.
bool freeOrMonthWordBefore(QStringView text, qsizetype start)
{
    return start == 0 || !isWordCharacter(text[start - 1]) || isYearWord(wordBefore(text, start));
}

bool freeOrMonthWordAfter(QStringView text, qsizetype end)
{
    return end == text.size() || !isWordCharacter(text[end]) || isYearWord(wordAfter(text, end));
}

// The first run of exactly two digits (not "00") that reads as a year: after
// an apostrophe ("Summer '08") or beside a month, season or holiday word
// ("Dec 19", "19 Dec", "Dec19", "Xmas 98"), and not glued to other letters
// ("19th") or digits.
std::optional<int> twoDigitYearInView(QStringView text)
{
    const Units u(text);
    for (DigitRun run = nextDigitRun(u, 0); run.start < u.size; run = nextDigitRun(u, run.end)) {
        const qsizetype i = run.start;
        const int value = run.length() == 2 ? u.field(i, 2) : 0;
        if (value > 0 && freeOrMonthWordBefore(text, i) && freeOrMonthWordAfter(text, run.end)) {
            const bool apostrophe = i > 0 && isApostrophe(text[i - 1]);
            if (apostrophe || isYearWord(wordBefore(text, i)) || isYearWord(wordAfter(text, run.end)))
                return value;
        }
    }
    return std::nullopt;
}

int expandTwoDigitYear(int yy, int currentYear)
{
    return yy <= currentYear - 2000 ? 2000 + yy : 1900 + yy;
}

using Components = QVarLengthArray<QStringView, 16>;

// The folder names of a path from the root side, split at "/" and "\",
// empty names dropped.
Components folderComponents(const QString &path)
{
    Components components;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != u'/' && path.at(i) != u'\\')
            continue;
        if (i > start)
            components.append(QStringView(path).sliced(start, i - start));
        start = i + 1;
    }
    return components;
}

// Pass 2: a year folder followed by a month folder.
std::optional<FolderDate> yearThenMonthFolder(const Components &components, bool parseMonthWords)
{
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        if (!isCenturyYear(components[i]))
            continue;
        if (const auto month = monthFolder(components[i + 1], parseMonthWords))
            return FolderDate{components[i].toInt(), *month, true};
    }
    return std::nullopt;
}

} // namespace

std::optional<int> monthFromWords(const QString &lowerCasedText)
{
    return monthInView(lowerCasedText);
}

std::optional<int> yearInText(const QString &text)
{
    return yearInView(text);
}

std::optional<int> twoDigitNumber(const QString &text)
{
    return twoDigitsInView(text);
}

FolderDate folderDerivedDate(const QString &relativeFolderPath, bool parseMonthWords)
{
    const Components components = folderComponents(relativeFolderPath);
    if (components.isEmpty())
        return {};

    // 1. A year-month folder, or a day.
    for (QStringView component : components) {
        if (auto date = yearMonthFolder(component))
            return *date;
    }

    // 2. A year folder followed by a month folder.
    if (auto date = yearThenMonthFolder(components, parseMonthWords))
        return *date;

    // Lower-cased names for the month words, made once when needed.
    QVarLengthArray<QString, 16> lowered;
    if (parseMonthWords) {
        for (QStringView component : components)
            lowered.append(component.toString().toLower());
    }

    // 3. A month word and a year in one name; the year has no bounds here.
    for (const QString &name : lowered) {
        const auto month = monthInView(name);
        if (!month)
            continue;
        if (const auto year = yearInView(name))
            return FolderDate{*year, *month, true};
    }

    // 4. The first plausible year anywhere in a name; only the first year of
    // a name is looked at.
    // The clock is read only when a pass needs it.
    std::optional<int> currentYear;
    const auto thisYear = [&currentYear] {
        if (!currentYear)
            currentYear = Clock::currentYear();
        return *currentYear;
    };
    // A year found beside other words ("Backup 2023") dates the folder but
    // does not make it a date.
    for (QStringView component : components) {
        const auto year = yearInView(component);
        if (year && *year >= 1990 && *year <= thisYear())
            return FolderDate{*year, std::nullopt, isCenturyYear(component) || isSignedYear(component)};
    }

    // 5. A two-digit year beside a month word or after an apostrophe, with
    // the month word when month words are read. A month folder ("07 - July")
    // names no year.
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (namedMonthFolder(components[i]))
            continue;
        const auto yy = twoDigitYearInView(components[i]);
        if (!yy)
            continue;
        const int year = expandTwoDigitYear(*yy, thisYear());
        const auto month = parseMonthWords ? monthInView(lowered[i]) : std::nullopt;
        return FolderDate{year, month, false};
    }

    return {};
}

// ---------------------------------------------------------------------------
// File-name dates with a month word

namespace {

// "29 Feb 2016", "3_julio_2019", "7 September, 2015": a day of one or two
// digits, a month word of the folder table and a year, not glued to other
// letters or digits.
const QRegularExpression &dayMonthWordYearPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression expression(QStringLiteral(R"((?<![\p{L}\d])(\d{1,2})[ _.\-]+(\p{L}+)\.?[ _.,\-]+((?:19|20)\d{2})(?![\p{L}\d]))"));
        expression.optimize();
        return expression;
    }();
    return pattern;
}

std::optional<QDateTime> dayMonthWordYearDate(const QString &name)
{
    QRegularExpressionMatchIterator matches = dayMonthWordYearPattern().globalMatch(name);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const std::optional<int> month = monthOfWord(match.captured(2).toLower());
        if (!month)
            continue;
        if (auto date = localDateTime({match.captured(3).toInt(), *month, match.captured(1).toInt(), 0, 0, 0}))
            return date;
    }
    return std::nullopt;
}

} // namespace

std::optional<DateCandidate> filenameDateCandidate(const QString &nameWithoutExtension, bool parseMonthWords)
{
    if (std::optional<DateCandidate> candidate = filenameDateCandidate(nameWithoutExtension))
        return candidate;
    if (!parseMonthWords)
        return std::nullopt;
    if (auto date = dayMonthWordYearDate(nameWithoutExtension))
        return DateCandidate{*date, QStringLiteral("Filename"), 60, DateCandidate::Reading::dayOnly};
    return std::nullopt;
}
