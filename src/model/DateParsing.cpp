#include "DateParsing.h"

#include "Clock.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QVarLengthArray>

#include <array>

namespace {

// ---------------------------------------------------------------------------
// Building dates from fields

constexpr qint64 secondsPerDay = 86400;

// The first instant at or after the local wall-clock reading `date` `time`
// when that reading falls into a gap of the local zone (the clock jumped over
// it). Invalid when no such instant can be found.
QDateTime firstInstantAfterGap(const QDate &date, const QTime &time)
{
    // The wall-clock reading as a count of seconds, to compare with the wall
    // clock just after each transition.
    const QDateTime wall(date, time, Qt::UTC);
    const qint64 wallSeconds = wall.toSecsSinceEpoch();

    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (zone.isValid() && zone.hasTransitions()) {
        QDateTime from = wall.addSecs(-2 * secondsPerDay);
        for (int i = 0; i < 8; ++i) {
            const QTimeZone::OffsetData transition = zone.nextTransition(from);
            if (!transition.atUtc.isValid())
                break;
            const qint64 at = transition.atUtc.toSecsSinceEpoch();
            if (at + transition.offsetFromUtc > wallSeconds) {
                const QDateTime local = QDateTime::fromSecsSinceEpoch(at);
                if (local.isValid())
                    return local;
                break;
            }
            from = transition.atUtc;
        }
    }

    // Without transition data: the first whole minute whose reading exists.
    const QDateTime minute(date, QTime(time.hour(), time.minute()), Qt::UTC);
    for (qint64 step = 1; step <= 2 * 24 * 60; ++step) {
        const QDateTime probe = minute.addSecs(step * 60);
        const QDateTime local(probe.date(), probe.time());
        if (local.isValid())
            return local;
    }
    return {};
}

struct DateFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A local wall-clock date. Nothing when the day or the time does not exist.
std::optional<QDateTime> localDateTime(const DateFields &f)
{
    const QDate date(f.year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time);
    if (local.isValid())
        return local;
    const QDateTime after = firstInstantAfterGap(date, time);
    if (!after.isValid())
        return std::nullopt;
    return after;
}

// A date whose reading is `offsetSeconds` ahead of UTC, returned in local time.
std::optional<QDateTime> zonedDateTime(const DateFields &f, int offsetSeconds)
{
    const QDate date(f.year, f.month, f.day);
    const QTime time(f.hour, f.minute, f.second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    if (!utc.isValid())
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

std::optional<qint64> exifDecimalField(const QByteArray &bytes, qsizetype offset, qsizetype length)
{
    return decimalField(bytes.constData(), bytes.size(), offset, length);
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

std::optional<DateCandidate> filenameDateCandidate(const QString &nameWithoutExtension)
{
    Q_UNUSED(nameWithoutExtension)
    return std::nullopt;
}

FolderDate folderDerivedDate(const QString &relativeFolderPath, bool parseMonthWords)
{
    Q_UNUSED(relativeFolderPath)
    Q_UNUSED(parseMonthWords)
    return {};
}

std::optional<int> monthFromWords(const QString &lowerCasedText)
{
    Q_UNUSED(lowerCasedText)
    return std::nullopt;
}

std::optional<int> yearInText(const QString &text)
{
    Q_UNUSED(text)
    return std::nullopt;
}

std::optional<int> twoDigitNumber(const QString &text)
{
    Q_UNUSED(text)
    return std::nullopt;
}
