#include "Naming.h"

#include "FileName.h"

#include <QChar>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <QTime>

#include <memory>

#include <sys/stat.h>

namespace {

// ---------------------------------------------------------------------------
// Date texts

const char *const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// Indexed by QDate::dayOfWeek() - 1 (Monday first).
const char *const kDayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

void appendNumber(QString &out, qint64 value, qsizetype width)
{
    out += QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// A name in full (count 4), abbreviated to three letters (count 1 to 3) or as
// its first letter (count 5 and more).
void appendName(QString &out, const char *name, qsizetype count)
{
    const QLatin1StringView full(name);
    if (count == 4)
        out += full;
    else if (count >= 5)
        out += full.left(1);
    else
        out += full.left(3);
}

void appendField(QString &out, QChar letter, qsizetype count, const QDate &date, const QTime &time)
{
    const int hour = time.hour();
    switch (letter.unicode()) {
    case 'y': {
        const int year = date.year();
        const int eraYear = year > 0 ? year : -year; // no year 0: -1 is 1 BC
        if (count == 2)
            appendNumber(out, eraYear % 100, 2);
        else
            appendNumber(out, eraYear, count);
        return;
    }
    case 'M':
    case 'L':
        if (count <= 2)
            appendNumber(out, date.month(), count);
        else
            appendName(out, kMonthNames[date.month() - 1], count);
        return;
    case 'd':
        appendNumber(out, date.day(), count);
        return;
    case 'E':
        appendName(out, kDayNames[date.dayOfWeek() - 1], count);
        return;
    case 'H':
        appendNumber(out, hour, count);
        return;
    case 'k':
        appendNumber(out, hour == 0 ? 24 : hour, count);
        return;
    case 'h':
        appendNumber(out, hour % 12 == 0 ? 12 : hour % 12, count);
        return;
    case 'K':
        appendNumber(out, hour % 12, count);
        return;
    case 'm':
        appendNumber(out, time.minute(), count);
        return;
    case 's':
        appendNumber(out, time.second(), count);
        return;
    case 'S': {
        // Leading digits of the fraction, cut (not rounded), padded with zeros.
        QString digits = QString::number(time.msec()).rightJustified(3, QLatin1Char('0'));
        out += digits.left(count).leftJustified(count, QLatin1Char('0'));
        return;
    }
    case 'a':
        out += hour < 12 ? QLatin1StringView("AM") : QLatin1StringView("PM");
        return;
    default:
        for (qsizetype i = 0; i < count; ++i)
            out += letter;
        return;
    }
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Formats a date and time already in the wanted time zone.
QString formatLocal(const QDate &date, const QTime &time, QStringView pattern)
{
    QString out;
    out.reserve(pattern.size() + 8);
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            ++i;
            while (i < n) {
                if (pattern[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && pattern[i + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i];
                ++i;
            }
            continue;
        }
        if (isAsciiLetter(c)) {
            qsizetype run = 1;
            while (i + run < n && pattern[i + run] == c)
                ++run;
            appendField(out, c, run, date, time);
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Folder names

bool isDotName(QStringView name)
{
    return name == u"." || name == u"..";
}

// "^(19|20)\d\d$" on an already lower-cased name; \d is any decimal digit.
bool isYearFolder(QStringView lower)
{
    if (lower.size() < 4 || lower.size() > 6)
        return false;
    if (!lower.startsWith(u"19") && !lower.startsWith(u"20"))
        return false;
    const QList<uint> rest = lower.mid(2).toUcs4();
    if (rest.size() != 2)
        return false;
    for (uint cp : rest) {
        if (QChar::category(char32_t(cp)) != QChar::Number_DecimalDigit)
            return false;
    }
    return true;
}

// The month and day folders this system makes under a year folder, on an
// already lower-cased name: "07" (original), "07 - july" (recommended and
// the default custom format), "july" (clean date) and "2019-07-04"
// (archival). Re-sorting a sorted library must not take them for events.
bool isOwnDateFolder(QStringView lower)
{
    static const QRegularExpression month(QStringLiteral("^(0[1-9]|1[0-2])$"));
    static const QRegularExpression numberedMonth(QStringLiteral("^(0[1-9]|1[0-2]) - ([a-z]+)$"));
    static const QRegularExpression day(QStringLiteral("^(19|20)[0-9][0-9]-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])$"));
    static const QStringList monthNames{
        QStringLiteral("january"), QStringLiteral("february"), QStringLiteral("march"),
        QStringLiteral("april"),   QStringLiteral("may"),      QStringLiteral("june"),
        QStringLiteral("july"),    QStringLiteral("august"),   QStringLiteral("september"),
        QStringLiteral("october"), QStringLiteral("november"), QStringLiteral("december"),
    };
    if (month.match(lower).hasMatch() || day.match(lower).hasMatch() || monthNames.contains(lower))
        return true;
    const QRegularExpressionMatch named = numberedMonth.match(lower);
    return named.hasMatch() && monthNames.indexOf(named.captured(2)) == named.captured(1).toInt() - 1;
}

bool isMarkAt(QStringView s, qsizetype i)
{
    if (i < 0 || i >= s.size())
        return false;
    char32_t cp = s[i].unicode();
    if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// Case-folded text in the composed normal form, so that canonically
// equivalent spellings compare equal.
QString foldForMatch(const QString &text)
{
    return text.normalized(QString::NormalizationForm_D).toCaseFolded().normalized(QString::NormalizationForm_C);
}

// Whether `needle` occurs in `haystack` (both folded) as whole characters: a
// match may not start or end inside a base letter and its combining marks,
// so "cafe" is not found in "café".
bool containsWholeCharacters(QStringView haystack, QStringView needle)
{
    if (needle.isEmpty())
        return false;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0)
            return false;
        const bool startsClean = at == 0 || !isMarkAt(haystack, at);
        const bool endsClean = !isMarkAt(haystack, at + needle.size());
        if (startsClean && endsClean)
            return true;
        from = at + 1;
    }
}

// ---------------------------------------------------------------------------
// Destination paths

// Appends the "/"-separated parts of `text` to `parts`, leaving out empty
// parts and "." and "..", so nothing can climb out of the destination root.
void appendSafeParts(QStringList &parts, QStringView text)
{
    for (QStringView part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!isDotName(part))
            parts.append(part.toString());
    }
}

QStringView trimSpacesAndTabs(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

struct NamingValues {
    QString year, month, day, hour, minute, second, monthName;
    QString base, name, ext, event;
};

struct Token {
    QLatin1StringView text;
    QString NamingValues::*value;
};

const Token kTokens[] = {
    {QLatin1StringView("{YYYY}"), &NamingValues::year},    {QLatin1StringView("{MM}"), &NamingValues::month},
    {QLatin1StringView("{DD}"), &NamingValues::day},       {QLatin1StringView("{Month}"), &NamingValues::monthName},
    {QLatin1StringView("{HH}"), &NamingValues::hour},      {QLatin1StringView("{mm}"), &NamingValues::minute},
    {QLatin1StringView("{ss}"), &NamingValues::second},    {QLatin1StringView("{original}"), &NamingValues::base},
    {QLatin1StringView("{Event}"), &NamingValues::event},  {QLatin1StringView("{ext}"), &NamingValues::ext},
};

// Replaces every token of one format segment in a single pass; inserted
// values are never searched again, so a file called "{Event}.jpg" keeps its
// name.
QString replaceTokens(QStringView segment, const NamingValues &values)
{
    QString out;
    out.reserve(segment.size() + 32);
    qsizetype i = 0;
    while (i < segment.size()) {
        if (segment[i] == QLatin1Char('{')) {
            const QStringView rest = segment.mid(i);
            bool replaced = false;
            for (const Token &token : kTokens) {
                if (rest.startsWith(token.text)) {
                    out += values.*token.value;
                    i += token.text.size();
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        out += segment[i];
        ++i;
    }
    return out;
}

// The parts of a custom format's result; empty when nothing is left of it
// after trimming (see destinationURL()).
QStringList customParts(const QString &format, const NamingValues &values)
{
    QStringList parts;
    for (QStringView segment : QStringView(format).split(QLatin1Char('/'))) {
        const QString replaced = replaceTokens(segment, values);
        // The event may itself hold "/", which makes further folders.
        for (QStringView piece : QStringView(replaced).split(QLatin1Char('/'))) {
            const QStringView trimmed = trimSpacesAndTabs(piece);
            if (trimmed.isEmpty() || isDotName(trimmed))
                continue;
            parts.append(trimmed.toString());
        }
    }
    return parts;
}

qsizetype encodedSize(const QString &name)
{
    return QFile::encodeName(name).size();
}

QString joinUnderRoot(const QString &root, const QStringList &parts)
{
    QString base = root;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString out = base;
    if (!out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    out += parts.join(QLatin1Char('/'));
    // A run keeps one such path per file until its end: no spare room.
    out.squeeze();
    return out;
}

bool entryExists(const QString &path)
{
    // lstat, not stat: a dangling link still takes its name.
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

QString cutToBytes(const QString &text, qsizetype maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    if (encodedSize(text) <= maxBytes)
        return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    for (qsizetype at = boundaries.toNextBoundary(); at > 0; at = boundaries.toNextBoundary()) {
        if (encodedSize(text.left(at)) > maxBytes)
            break;
        fits = at;
    }
    return text.left(fits);
}

const QStringList &ignoreDirNames()
{
    static const QStringList names{
        QStringLiteral("dcim"),        QStringLiteral("camera"),    QStringLiteral("100apple"),
        QStringLiteral("100media"),    QStringLiteral("apple"),     QStringLiteral("android"),
        QStringLiteral("images"),      QStringLiteral("image"),     QStringLiteral("img"),
        QStringLiteral("photo"),       QStringLiteral("photos"),    QStringLiteral("pictures"),
        QStringLiteral("pics"),        QStringLiteral("video"),     QStringLiteral("videos"),
        QStringLiteral("movies"),      QStringLiteral("movie"),     QStringLiteral("media"),
        QStringLiteral("export"),      QStringLiteral("exports"),   QStringLiteral("import"),
        QStringLiteral("imports"),     QStringLiteral("original"),  QStringLiteral("originals"),
        QStringLiteral("edited"),      QStringLiteral("edits"),     QStringLiteral("raw"),
        QStringLiteral("raws"),        QStringLiteral("backup"),    QStringLiteral("backups"),
        QStringLiteral("archive"),     QStringLiteral("archives"),  QStringLiteral("temp"),
        QStringLiteral("tmp"),         QStringLiteral("thumbnails"), QStringLiteral("thumbs"),
        QStringLiteral(".thumbnails"), QStringLiteral(".thumbs"),   QStringLiteral(".git"),
        QStringLiteral(".svn"),        QStringLiteral("@eadir"),
    };
    return names;
}

FolderTail folderTail(const QString &relativeFolderPath, const QStringList &ignoring,
                      const QList<FolderRenameRule> &rules)
{
    FolderTail result;
    for (QStringView folder : QStringView(relativeFolderPath).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        for (QStringView piece : folder.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            if (isDotName(piece))
                continue;
            const QString name = piece.toString();
            const QString lower = name.toLower();
            if (ignoring.contains(lower) || isYearFolder(lower) || isOwnDateFolder(lower))
                continue;
            const QString mapped = mapEventName(name, rules);
            if (!result.eventName)
                result.eventName = mapped;
            result.tail.append(mapped);
        }
    }
    return result;
}

namespace {

// The hidden "secret_floppy_mode" setting, read live on every call but
// cheaply: building a settings object costs tens of microseconds, and a run
// names every folder of every file. Each thread keeps one settings object.
// Settings objects of one process share their store, so a value set anywhere
// in the process is seen at once; a change written by another process is
// picked up when the settings file's time stamp, size or identity changes.
// The object is made again when the application or organisation name, the
// default format or the test mode of the standard paths changes.
bool floppyModeSetting()
{
    struct Reader {
        std::unique_ptr<QSettings> settings;
        QString organization;
        QString application;
        QSettings::Format format = QSettings::NativeFormat;
        bool testMode = false;
        QByteArray fileName;
        struct stat fileState {};
        bool fileSeen = false;

        bool fileChanged()
        {
            struct stat now {};
            const bool seen = !fileName.isEmpty() && ::stat(fileName.constData(), &now) == 0;
            const bool changed = seen != fileSeen
                                 || (seen
                                     && (now.st_mtim.tv_sec != fileState.st_mtim.tv_sec
                                         || now.st_mtim.tv_nsec != fileState.st_mtim.tv_nsec
                                         || now.st_size != fileState.st_size || now.st_ino != fileState.st_ino
                                         || now.st_dev != fileState.st_dev));
            fileSeen = seen;
            fileState = now;
            return changed;
        }
    };
    thread_local Reader reader;

    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    const QSettings::Format format = QSettings::defaultFormat();
    const bool testMode = QStandardPaths::isTestModeEnabled();
    if (!reader.settings || organization != reader.organization || application != reader.application
        || format != reader.format || testMode != reader.testMode) {
        reader.settings = std::make_unique<QSettings>();
        reader.organization = organization;
        reader.application = application;
        reader.format = format;
        reader.testMode = testMode;
        reader.fileName = QFile::encodeName(reader.settings->fileName());
        reader.fileChanged();
    } else if (reader.fileChanged()) {
        reader.settings->sync();
    }
    return reader.settings->value(QStringLiteral("secret_floppy_mode"), false).toBool();
}

} // namespace

QString mapEventName(const QString &name, const QList<FolderRenameRule> &rules)
{
    QString working = name;
    if (floppyModeSetting()) {
        const QString lower = name.toLower();
        if (lower.contains(QLatin1StringView("floppy")) && lower.contains(QLatin1StringView("disk")))
            working = QStringLiteral("Floppy");
    }
    if (rules.isEmpty())
        return working;
    const QString folded = foldForMatch(working);
    for (const FolderRenameRule &rule : rules) {
        if (!rule.isEnabled || rule.matchText.isEmpty())
            continue;
        if (containsWholeCharacters(folded, foldForMatch(rule.matchText)))
            return rule.replacement;
    }
    return working;
}

QString formatDate(const QDateTime &date, const QString &format)
{
    if (!date.isValid())
        return QString();
    const QDateTime local = date.toLocalTime();
    return formatLocal(local.date(), local.time(), format);
}

namespace {

// The parts below the root for the options' naming style; `usedDefault` is
// set when a custom format (or an unusable original name) was replaced by the
// default custom format.
QStringList destinationParts(const NamingValues &v, const Options &options, bool &usedDefault)
{
    const QString &Y = v.year;
    const QString &M = v.month;
    const QString &D = v.day;
    const QString hms = v.hour + v.minute + v.second;
    const QString dotExt = v.ext.isEmpty() ? QString() : QLatin1Char('.') + v.ext;

    QStringList parts;
    switch (options.namingStyle) {
    case NamingStyle::original:
        appendSafeParts(parts, Y);
        appendSafeParts(parts, M);
        appendSafeParts(parts, v.event);
        if (!v.name.isEmpty() && !isDotName(v.name) && !v.name.contains(QLatin1Char('/')))
            parts.append(v.name);
        else
            parts.clear(); // no usable file name: use the default format below
        break;
    case NamingStyle::recommended:
        appendSafeParts(parts, Y);
        appendSafeParts(parts, M + QLatin1StringView(" - ") + v.monthName);
        appendSafeParts(parts, v.event);
        parts.append(Y + QLatin1Char('-') + M + QLatin1Char('-') + D + QLatin1Char('_') + hms + QLatin1Char('_') +
                     v.base + dotExt);
        break;
    case NamingStyle::cleanDate:
        appendSafeParts(parts, Y);
        appendSafeParts(parts, v.monthName);
        appendSafeParts(parts, v.event);
        parts.append(Y + M + D + QLatin1Char('_') + hms + dotExt);
        break;
    case NamingStyle::archival:
        appendSafeParts(parts, Y);
        appendSafeParts(parts, Y + QLatin1Char('-') + M + QLatin1Char('-') + D);
        parts.append(Y + QLatin1Char('-') + M + QLatin1Char('-') + D + QLatin1Char('_') + hms + dotExt);
        break;
    case NamingStyle::custom:
        if (!options.customFormat.isEmpty())
            parts = customParts(options.customFormat, v);
        break;
    }
    usedDefault = parts.isEmpty();
    if (usedDefault)
        parts = customParts(Options::defaultCustomFormat(), v);
    return parts;
}

} // namespace

DestinationPath destinationPath(const QString &root, const QDateTime &date, const std::optional<QString> &event,
                                const Options &options, const QString &source)
{
    NamingValues v;
    v.name = lastPathComponent(source);
    const FileNameParts split = splitFileName(v.name);
    v.base = split.baseName;
    v.ext = split.extension.toLower();

    if (date.isValid()) {
        const QDateTime local = date.toLocalTime();
        const QDate d = local.date();
        const QTime t = local.time();
        v.year = formatLocal(d, t, u"yyyy");
        v.month = formatLocal(d, t, u"MM");
        v.day = formatLocal(d, t, u"dd");
        v.hour = formatLocal(d, t, u"HH");
        v.minute = formatLocal(d, t, u"mm");
        v.second = formatLocal(d, t, u"ss");
        v.monthName = formatLocal(d, t, u"MMMM");
    }
    v.event = event.value_or(QString());

    DestinationPath result;
    QStringList parts = destinationParts(v, options, result.usedDefaultFormat);

    // A file name too long for the file system: the part taken from the
    // source's base name is cut to the longest length at which the name fits.
    if (!parts.isEmpty() && encodedSize(parts.last()) > maxPlannedFileNameBytes && !v.base.isEmpty()) {
        const QString extensionPart = v.name.mid(v.base.size()); // ".JPG" of the original name
        const auto partsWithBase = [&](qsizetype baseBytes, QStringList &out) {
            NamingValues shorter = v;
            shorter.base = cutToBytes(v.base, baseBytes);
            shorter.name = shorter.base + extensionPart;
            bool usedDefault = false;
            out = destinationParts(shorter, options, usedDefault);
            return !out.isEmpty() && usedDefault == result.usedDefaultFormat
                && encodedSize(out.last()) <= maxPlannedFileNameBytes;
        };
        qsizetype low = 0;
        qsizetype high = encodedSize(v.base) - 1;
        QStringList best;
        if (partsWithBase(0, best)) {
            while (low < high) {
                const qsizetype mid = (low + high + 1) / 2;
                QStringList tried;
                if (partsWithBase(mid, tried)) {
                    low = mid;
                    best = std::move(tried);
                } else {
                    high = mid - 1;
                }
            }
            parts = std::move(best);
        }
        // Else the name is too long even without the base name: the format
        // or the extension makes it so, and the copy reports the failure.
    }
    result.path = joinUnderRoot(root, parts);
    return result;
}

QString destinationURL(const QString &root, const QDateTime &date, const std::optional<QString> &event,
                       const Options &options, const QString &source)
{
    return destinationPath(root, date, event, options, source).path;
}

QString uniqueDestination(const QString &wishedPath)
{
    return uniqueDestination(wishedPath, {});
}

QString uniqueDestination(const QString &wishedPath, const std::function<bool(const QString &)> &taken)
{
    const auto isFree = [&taken](const QString &path) { return !entryExists(path) && !(taken && taken(path)); };
    if (isFree(wishedPath))
        return wishedPath;
    const QString folder = parentPath(wishedPath);
    QString prefix;
    if (!folder.isEmpty())
        prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    const FileNameParts split = splitFileName(lastPathComponent(wishedPath));
    const QString dotExt = split.extension.isEmpty() ? QString() : QLatin1Char('.') + split.extension;
    for (quint64 n = 1;; ++n) {
        const QString candidate = prefix + split.baseName + QLatin1StringView(" (") + QString::number(n) +
                                  QLatin1Char(')') + dotExt;
        if (isFree(candidate))
            return candidate;
    }
}
