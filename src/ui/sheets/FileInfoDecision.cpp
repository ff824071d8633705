/*
 * Parses the text the WHY THIS DATE tab reads for a plan row into a ParsedDecision, then derives
 * the explanation paragraph and the candidate list from it. parseDecision() finds each key by
 * plain text search and fills only what it can read. sourceExplanation() lowercases the chosen
 * source and runs its tests in a fixed order, so the narrow tests win over the broad substring
 * tests after them. candidateRows() then places the chosen source among the candidates, which are
 * already sorted by score.
 */
#include "FileInfoDecision.h"

#include "Options.h"
#include "Records.h"

#include <algorithm>
#include <optional>

namespace {

// A whole decimal number with one optional sign, within the 64-bit range.
std::optional<std::int64_t> wholeNumber(const QString &text)
{
    // An empty score, as when ")" stands before "(", is no number. Checking for it here also keeps
    // front() and back() below from reading an empty string.
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Base 10 reads a leading zero as decimal, so "075" gives 75, and a hexadecimal form such as
    // "0x3C" fails.
    const qlonglong value = text.toLongLong(&ok, 10);
    // toLongLong accepts surrounding blanks; the score must be digits alone.
    if (!ok || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    return std::int64_t(value);
}

// The text before the last "(" of `part` and the text between it and the
// last ")" (empty when that ")" stands before the "("). Nothing when either
// parenthesis is missing.
struct SourceAndScore {
    QString source;
    QString score;
};
std::optional<SourceAndScore> splitSourceAndScore(const QString &part)
{
    // Both searches run from the end, so a source that holds parentheses of its own keeps them: "A
    // (b) (72)" gives source "A (b) " and score "72".
    const qsizetype open = part.lastIndexOf(QLatin1Char('('));
    const qsizetype close = part.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < 0)
        return std::nullopt;
    SourceAndScore result{part.left(open), {}};
    // For "x (7) (" the last ")" precedes the last "(", so the score stays empty and wholeNumber()
    // later rejects it.
    if (close > open)
        result.score = part.mid(open + 1, close - open - 1);
    return result;
}

// The text after `key` up to the first `end` after it, or to the end of `text`.
std::optional<QString> valueAfter(const QString &text, QLatin1StringView key, QChar end)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + key.size();
    const qsizetype stop = text.indexOf(end, from);
    return stop < 0 ? text.mid(from) : text.mid(from, stop - from);
}

void readChosen(const QString &text, ParsedDecision &out)
{
    static const QLatin1StringView chosenKey("chosen=");
    const qsizetype chosen = text.indexOf(chosenKey);
    const qsizetype candidates = text.indexOf(QLatin1StringView("; candidates="));
    // The chosen part lies between "chosen=" and the first "; candidates=". When that separator
    // comes first or overlaps the key, nothing is read and the source stays "—".
    if (chosen < 0 || candidates < 0 || candidates < chosen + chosenKey.size())
        return;
    const QString part = text.mid(chosen + chosenKey.size(), candidates - chosen - chosenKey.size());
    const std::optional<SourceAndScore> split = splitSourceAndScore(part);
    if (!split)
        return;
    out.chosenSource = split->source;
    const std::optional<std::int64_t> score = wholeNumber(split->score);
    // Strength needs a whole-number score above 59: 60 is strong, 59 is not. An unreadable score
    // is neither strong nor stored.
    out.isStrong = score && *score > 59;
    out.chosenScore = score;
}

void readCandidates(const QString &text, ParsedDecision &out)
{
    // Only the text up to the first "]" after "candidates=[" is read, and its items are separated
    // by "; ".
    const std::optional<QString> list = valueAfter(text, QLatin1StringView("candidates=["), QLatin1Char(']'));
    if (!list)
        return;
    for (const QString &item : list->split(QStringLiteral("; "))) {
        // For an item such as "Filename (70)=2023-06-14 10:00:00", the date is what follows the
        // last "=" and the score "70" comes from the last parentheses. The source keeps its blank
        // before "(", as the chosen source does, so the two compare equal in candidateRows().
        const qsizetype equals = item.lastIndexOf(QLatin1Char('='));
        const std::optional<SourceAndScore> split = splitSourceAndScore(item);
        if (equals < 0 || !split)
            continue;
        // A score that is no whole number counts as 0. An item without "=" or without both
        // parentheses is skipped.
        out.candidates.append({split->source, item.mid(equals + 1), wholeNumber(split->score).value_or(0)});
    }
    // candidateRows() relies on this descending order when it inserts a chosen date that is not
    // among the candidates.
    std::stable_sort(out.candidates.begin(), out.candidates.end(),
                     [](const DecisionCandidate &a, const DecisionCandidate &b) { return a.score > b.score; });
}

} // namespace

ParsedDecision parseDecision(const QString &text)
{
    ParsedDecision result;
    readChosen(text, result);
    // The date runs up to the next ";" or to the end of the text. For example, "date=2023-06-14
    // 10:00:00; dest=..." gives "2023-06-14 10:00:00".
    if (const std::optional<QString> date = valueAfter(text, QLatin1StringView("date="), QLatin1Char(';')))
        result.chosenDate = *date;
    // The destination is taken between "dest='" and the next single quote, so a quote inside the
    // path cuts it short there.
    if (const std::optional<QString> dest = valueAfter(text, QLatin1StringView("dest='"), QLatin1Char('\'')))
        result.dest = *dest;
    readCandidates(text, result);
    return result;
}

QString inspectorDecisionText(const QString &decisionLog, const QString &decision)
{
    if (decisionLog.isEmpty())
        return decision;
    return decisionLog + QLatin1Char('\n') + decision;
}

QString inspectorDecisionText(const PlanRow &row)
{
    return inspectorDecisionText(row.decisionLog, row.decision);
}

namespace {

// Whether a source names a date the file system keeps, whatever tool read it:
// ExifTool's File group ("ExifTool FileModifyDate", "ExifTool
// System:FileCreateDate") reports the file's own times, not embedded ones.
bool isFileSystemTime(const QString &lowerSource)
{
    // For "exiftool system:filecreatedate" the prefix is dropped and only the text after the last
    // ":" is kept: "filecreatedate" starts with "file" and contains "date". Without a ":",
    // lastIndexOf() gives -1 and mid(0) keeps the whole tag.
    const QLatin1StringView exifTool("exiftool ");
    if (!lowerSource.startsWith(exifTool))
        return false;
    QStringView tag = QStringView(lowerSource).mid(exifTool.size());
    tag = tag.mid(tag.lastIndexOf(u':') + 1);
    return tag.startsWith(QLatin1StringView("file")) && tag.contains(QLatin1StringView("date"));
}

// This text serves both as the first test's answer and as the final fallback of
// sourceExplanation().
const char *const fileSystemParagraph =
    "The date was taken from the file system's recorded creation or modification date. These are less reliable — "
    "they change when files are copied or moved.";

} // namespace

namespace {

// The pieces of a source label joined by "+", without the "confirmed" and
// "suspect" marks, which change nothing here: "Folder-derived Y+FS
// ModificationDate" is a folder year whose day and time came from a weaker
// date inside it.
QStringList labelPieces(const QString &lowerSource)
{
    // "folder-derived y+fs modificationdate" splits into "folder-derived y" and "fs
    // modificationdate". SkipEmptyParts drops the empty pieces that a doubled or edge "+" would
    // leave.
    QStringList pieces = lowerSource.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    pieces.removeIf([](const QString &piece) { return piece == u"confirmed" || piece == u"suspect"; });
    return pieces;
}

// What the tab calls the file: "photo", "video" or "file".
QString kindWord(const QString &sourcePath)
{
    // Without a path, as from the one-argument sourceExplanation(), the word is "file".
    if (sourcePath.isEmpty())
        return QStringLiteral("file");
    switch (mediaKind(sourcePath)) {
    case MediaKind::image: return QStringLiteral("photo");
    case MediaKind::video: return QStringLiteral("video");
    case MediaKind::other: break;
    }
    return QStringLiteral("file");
}

// The paragraph for a folder or neighbour year, or a metadata day, whose
// day and time come from a weaker date of the file itself; empty for any
// other source.
QString refinedExplanation(const QStringList &pieces, const QString &kind)
{
    // A single piece is a plain source; only a combined label has a weaker date's time to explain.
    if (pieces.size() < 2)
        return {};
    const QString &first = pieces.first();
    // "y/m/d" also contains "y/m", so the day test must come before the month test, and both must
    // come before the bare folder test.
    if (first.startsWith(u"folder") && first.contains(u"y/m/d"))
        return QStringLiteral("The folder name states the day (e.g. '2023-03-05'). The time comes from a weaker date "
                              "of the %1 itself on that day.").arg(kind);
    if (first.startsWith(u"folder") && first.contains(u"y/m"))
        return QStringLiteral("The folder path gave the year and month (e.g. '2023/08' or '08 - August'). The day and "
                              "time come from a weaker date of the %1 itself that falls inside that month.").arg(kind);
    if (first.startsWith(u"folder"))
        return QStringLiteral("The folder name gave the year (e.g. 'Lusen Vacaciones 2012'). The day and time come "
                              "from a weaker date of the %1 itself that falls inside that year.").arg(kind);
    if (first.startsWith(u"sibling"))
        return QStringLiteral("This %1's own date is weak, but it lies in the same year as the photos beside it, so "
                              "its day and time were kept.").arg(kind);
    // Here the first piece is a metadata day and the second piece supplies the time.
    if (first.startsWith(u"xmp ") || first.startsWith(u"exiftool "))
        return QStringLiteral("The %1's metadata holds a date without a time (as typed for a scan or an old print). "
                              "The time comes from a weaker date of the %1 on that day.").arg(kind);
    return {};
}

// The paragraph for the sources the seven fixed tests would misname: an
// edit time, a twin's date, a sidecar, embedded XMP, a video container, the
// current time.
QString specialExplanation(const QString &lowerSource, const QString &kind)
{
    const auto has = [&lowerSource](const char *part) { return lowerSource.contains(QLatin1StringView(part)); };
    // "xmp sidecar" is tested before the "xmp " prefix, so a sidecar label that starts with "xmp "
    // still gets the sidecar paragraph.
    if (has("raw twin"))
        return QStringLiteral("This file is one half of a RAW+JPEG pair and had no strong date of its own, so it "
                              "takes the date of its twin — the pair stays together.");
    if (has("tiff datetime"))
        return QStringLiteral("The date is the EXIF DateTime tag, which editors rewrite on every save and scanners "
                              "set to the scan time. It is used because the %1 holds no capture date.").arg(kind);
    if (has("xmp sidecar"))
        return QStringLiteral("The shoot date was read from the XMP sidecar file beside this one, written by the "
                              "camera or by a photo editor that keeps the capture time.");
    if (lowerSource.startsWith(u"xmp "))
        return QStringLiteral("The date was read from the XMP metadata inside the %1, where editors and scanning "
                              "software keep the date the picture was taken.").arg(kind);
    if (has("avfoundation"))
        return QStringLiteral("The date was read from the video container's own creation date, recorded by the "
                              "camera or phone when the recording was made.");
    if (has("fallback now"))
        return QStringLiteral("No date was found in the metadata, the file name, the folders or the file system, "
                              "so the time of this run is used.");
    return {};
}

// A video whose container date was placed by its file name: the name holds
// the same clock time (the local time where it was shot), or the day alone.
QString videoTimedByName(const ParsedDecision &decision, const QString &lowerSource)
{
    // Only container dates read by ExifTool or AVFoundation can have been placed by the file name.
    if (!lowerSource.startsWith(u"exiftool ") && !lowerSource.startsWith(u"avfoundation"))
        return {};
    // Only the first candidate whose source starts with "Filename" (case-sensitive, as the
    // candidates are not lowercased) decides. An equal full date means the clock time is the
    // name's. A midnight name date on the same first ten characters, e.g. "2023-06-14 00:00:00"
    // against "2023-06-14 08:12:00", means the name gives the day only. Otherwise there is no
    // paragraph.
    for (const DecisionCandidate &c : decision.candidates) {
        if (!c.source.startsWith(QLatin1StringView("Filename")))
            continue;
        if (c.date == decision.chosenDate)
            return QStringLiteral("The video's container records the moment it was shot, and its file name, which "
                                  "the phone or camera writes in the local time where it was shot, names the same "
                                  "moment: the clock time is the file name's.");
        if (c.date.endsWith(QLatin1StringView(" 00:00:00")) && c.date.left(10) == decision.chosenDate.left(10))
            return QStringLiteral("The video's container records the moment it was shot, in UTC; its file name gives "
                                  "the day, so the moment is placed on that day.");
        return {};
    }
    return {};
}

} // namespace

// An empty path makes the paragraph call the file a "file" and skips the video test.
QString sourceExplanation(const ParsedDecision &decision)
{
    return sourceExplanation(decision, QString());
}

QString sourceExplanation(const ParsedDecision &decision, const QString &sourcePath)
{
    // Lowercasing once lets every test below, and the helpers, match labels in any case.
    const QString source = decision.chosenSource.toLower();
    const QString kind = kindWord(sourcePath);
    const auto has = [&source](const char *part) { return source.contains(QLatin1StringView(part)); };
    // This test comes first because an ExifTool file-date label would otherwise match the broader
    // ExifTool paragraph below.
    if (isFileSystemTime(source))
        return QString::fromUtf8(fileSystemParagraph);
    // Combined labels are tested before single sources, since "folder-derived y+..." would
    // otherwise get the plain folder paragraph.
    if (const QString refined = refinedExplanation(labelPieces(source), kind); !refined.isEmpty())
        return refined;
    if (kind == QLatin1String("video")) {
        if (const QString named = videoTimedByName(decision, source); !named.isEmpty())
            return named;
    }
    if (const QString special = specialExplanation(source, kind); !special.isEmpty())
        return special;
    if (has("exif datetimeoriginal"))
        return QStringLiteral("The shoot date was read directly from the camera's EXIF metadata — this is the most "
                              "reliable source, recorded by the camera at the moment the photo was taken.");
    // ExifTool reads every photo and video it is given, JPEG and HEIC as
    // much as RAW; the digitised time alone comes from the built-in reader.
    if (source.startsWith(u"exiftool "))
        return QStringLiteral("The date was read by ExifTool from the %1's embedded metadata, where the camera or "
                              "phone recorded when it was taken. ExifTool reads these dates in photos of every format "
                              "(JPEG, HEIC and RAW alike) and in video containers.").arg(kind);
    if (has("exif"))
        return QStringLiteral("The date was read from the %1's embedded EXIF metadata: the time it was digitised, "
                              "which a camera records as the moment the photo was taken (a scanner records the time "
                              "of the scan).").arg(kind);
    if (has("filename"))
        return QStringLiteral("No EXIF date was found, so the date was parsed from the filename itself. Common "
                              "patterns like IMG_20230614 or PXL_20230614 are detected automatically.");
    if (has("folder") && has("y/m/d"))
        return QStringLiteral("The date was inferred from the folder name, which states the day (e.g. '2023-03-05'). "
                              "The time of day is unknown so noon is used.");
    if (has("folder") && has("y/m"))
        return QStringLiteral("The date was inferred from the folder path, which contained both a year and a month "
                              "(e.g. '2023/08' or '08 - August'). Specific day is unknown so mid-month is used.");
    if (has("folder"))
        return QStringLiteral("No EXIF or filename date was available. The year was extracted from the folder name "
                              "(e.g. 'Lusen Vacaciones 2012'). Month is unknown so June 15 is used as a mid-year "
                              "placeholder.");
    if (has("sibling"))
        return QStringLiteral("This %1 had no reliable date of its own. The year was borrowed from the photos in the "
                              "same folder that have EXIF dates, most of which were taken that year; June 15 is used "
                              "as a mid-year placeholder.").arg(kind);
    // Any source no test recognises is explained as a file-system date.
    return QString::fromUtf8(fileSystemParagraph);
}

CandidateRows candidateRows(const ParsedDecision &decision)
{
    CandidateRows result;
    result.rows = decision.candidates;
    // "—" is the unparsed default. Without a chosen source or a readable score, the first row is
    // marked, or -1 when the list is empty.
    if (decision.chosenSource == QStringLiteral("—") || !decision.chosenScore) {
        result.chosen = result.rows.isEmpty() ? -1 : 0;
        return result;
    }
    for (qsizetype i = 0; i < result.rows.size(); ++i) {
        const DecisionCandidate &c = result.rows.at(i);
        // A row matches only when both source and score are equal, so the same source with another
        // score is not marked.
        if (c.source == decision.chosenSource && c.score == *decision.chosenScore) {
            result.chosen = i;
            return result;
        }
    }
    // The chosen date goes before the first row whose score is not higher. With scores 90, 60, 60
    // and a chosen score of 60, `at` stops at 1, ahead of the tied rows.
    qsizetype at = 0;
    while (at < result.rows.size() && result.rows.at(at).score > *decision.chosenScore)
        ++at;
    result.rows.insert(at, DecisionCandidate{decision.chosenSource, decision.chosenDate, *decision.chosenScore});
    result.chosen = at;
    return result;
}

double scoreBarWidth(std::int64_t score, double trackWidth)
{
    // A score of 45 on a 200-wide track gives 90. A score of 150 gives the full track, and a
    // negative score gives 0.
    return std::clamp(double(score) / 100.0, 0.0, 1.0) * trackWidth;
}
