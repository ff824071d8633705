/*
 * Turns the run records into JSON and back, and keeps undo entries small in memory. EntryPath
 * holds a path as UTF-8 bytes, or as raw UTF-16 units behind a mark byte when the text is not
 * valid UTF-16. DigestText holds 64 lower-case hex characters as 32 bytes and any other text as it
 * stands. UndoEntry::fromJson and UndoManifest::fromJson refuse a whole record for any wrong type
 * or out-of-range value. writeJsonText prints the manifest piece by piece in the sorted-key
 * layout. toJsonBytes calls it twice, first to count the bytes and then to fill a buffer of that
 * size.
 */
#include "Records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>
#include <cstring>

namespace {

// Marks an EntryPath held as UTF-16 units: no UTF-8 text starts with it.
constexpr char utf16Mark = '\xff';

// Indexed by a four-bit value (0 to 15) when DigestText::toString prints a byte.
constexpr char lowerHexDigits[] = "0123456789abcdef";

// Gives 0 to 15 for a lower-case hex digit and -1 for anything else, 'A' to 'F' included, so an
// upper-case digest is kept as text.
int lowerHexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The 32 bytes that 64 lower-case hexadecimal characters spell; nothing for
// any other text (upper case included, so the text given out again is the
// very text taken in).
std::optional<DigestText::Bytes> digestBytesOf(const QString &text)
{
    DigestText::Bytes bytes{};
    // 32 bytes need exactly 64 characters; a text of 63 or 65 characters is kept as text.
    if (text.size() != qsizetype(bytes.size()) * 2)
        return std::nullopt;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = lowerHexValue(text.at(qsizetype(2 * i)));
        const int low = lowerHexValue(text.at(qsizetype(2 * i + 1)));
        if (high < 0 || low < 0)
            return std::nullopt;
        // For example, "a3" gives 10 * 16 + 3 = 163.
        bytes[i] = std::uint8_t(high * 16 + low);
    }
    return bytes;
}

} // namespace

EntryPath::EntryPath(const QString &path)
{
    // Valid UTF-16 survives the trip through UTF-8 unchanged; text with a lone surrogate would
    // not, so it takes the branch below. An empty path gives empty bytes with no mark.
    if (path.isValidUtf16()) {
        m_bytes = path.toUtf8();
        return;
    }
    m_bytes.reserve(1 + path.size() * qsizetype(sizeof(char16_t)));
    // 0xff never occurs in UTF-8, so toString can tell the two forms apart by the first byte.
    m_bytes.append(utf16Mark);
    // The units are copied in the machine's byte order, and toString reads them back in that
    // order.
    m_bytes.append(reinterpret_cast<const char *>(path.utf16()), path.size() * qsizetype(sizeof(char16_t)));
}

QString EntryPath::toString() const
{
    if (!m_bytes.startsWith(utf16Mark))
        return QString::fromUtf8(m_bytes);
    // The mark byte is not part of the text; for example, 7 bytes give (7 - 1) / 2 = 3 units.
    const qsizetype units = (m_bytes.size() - 1) / qsizetype(sizeof(char16_t));
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), m_bytes.constData() + 1, std::size_t(units) * sizeof(char16_t));
    return text;
}

DigestText::DigestText(const QString &text)
{
    if (const std::optional<Bytes> bytes = digestBytesOf(text))
        m_value = *bytes;
    else
        m_value = text;
}

QString DigestText::toString() const
{
    const Bytes *digest = bytes();
    if (!digest)
        return std::get<QString>(m_value);
    // Two characters per byte, high half first, so byte 163 prints as "a3": the same text
    // digestBytesOf took in.
    QString text(qsizetype(digest->size()) * 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (const std::uint8_t byte : *digest) {
        *out++ = QLatin1Char(lowerHexDigits[byte >> 4]);
        *out++ = QLatin1Char(lowerHexDigits[byte & 0xf]);
    }
    return text;
}

bool operator==(const DigestText &a, const QString &b)
{
    // A byte digest equals only a string that spells the same bytes in lower case; "A3…" never
    // equals the digest spelled by "a3…".
    if (const DigestText::Bytes *digest = a.bytes()) {
        const std::optional<DigestText::Bytes> other = digestBytesOf(b);
        return other && *other == *digest;
    }
    return std::get<QString>(a.m_value) == b;
}

std::optional<QString> UndoEntry::sourceDigest() const
{
    // sourceSha256 is preferred because it is set only when the copy's bytes no longer match the
    // source.
    const std::optional<DigestText> &digest = sourceSha256 ? sourceSha256 : sha256;
    if (!digest)
        return std::nullopt;
    return digest->toString();
}

bool stripCovers(MetadataStrip done, MetadataStrip asked)
{
    // The cases rank none < gps < all. For example, done gps with asked all gives false, and done
    // all with asked gps gives true.
    switch (asked) {
    case MetadataStrip::none:
        return true;
    case MetadataStrip::gps:
        return done != MetadataStrip::none;
    case MetadataStrip::all:
        return done == MetadataStrip::all;
    }
    return false;
}

QString textValue(UndoEntry::OpType op)
{
    return op == UndoEntry::OpType::copy ? QStringLiteral("copy") : QStringLiteral("move");
}

std::optional<UndoEntry::OpType> opTypeFromText(const QString &text)
{
    if (text == QLatin1String("copy"))
        return UndoEntry::OpType::copy;
    if (text == QLatin1String("move"))
        return UndoEntry::OpType::move;
    return std::nullopt;
}

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0 is 0x00 to 0x1f, DEL is 0x7f and C1 is 0x80 to 0x9f.
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            return true;
    }
    return false;
}

bool hasNulCharacter(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

QString iso8601UtcText(const QDateTime &dateTime)
{
    // Converting to UTC first removes any offset from the text. Milliseconds are dropped, so a
    // time read back can differ from the original by less than a second.
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime parseIso8601(const QString &text)
{
    // Plain ISO date is tried first, then the form with milliseconds.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    return dt;
}

namespace {

// Whether an optional key is absent (or null) or holds the given JSON type.
bool isAbsentOr(const QJsonValue &value, QJsonValue::Type type)
{
    // null counts as absent, so an optional key written as null is accepted and left unset.
    return value.isUndefined() || value.isNull() || value.type() == type;
}

// The whole number from 0 to `highest` that a JSON number holds; nothing for
// a fraction, a negative number or one above `highest`.
std::optional<qint64> wholeNumberUpTo(const QJsonValue &value, qint64 highest)
{
    const double number = value.toDouble();
    // Checks the range on the double before converting, so an out-of-range value is never cast.
    // For example, 2.5, -1 and highest + 1 all give nothing.
    if (number < 0 || number > double(highest) || number != std::floor(number))
        return std::nullopt;
    return qint64(number);
}

} // namespace

QJsonObject UndoEntry::toJson() const
{
    QJsonObject o{{QStringLiteral("op"), textValue(op)},
                  {QStringLiteral("source"), source.toString()},
                  {QStringLiteral("destination"), destination.toString()},
                  {QStringLiteral("timestamp"), iso8601UtcText(timestamp)}};
    if (sha256)
        o.insert(QStringLiteral("sha256"), sha256->toString());
    // A source digest equal to sha256 is not written. On reading, sourceDigest then falls back to
    // sha256 and gives the same text.
    if (sourceSha256 && sourceSha256 != sha256)
        o.insert(QStringLiteral("sourceSha256"), sourceSha256->toString());
    // JSON numbers are doubles, so the size is stored as one.
    if (size)
        o.insert(QStringLiteral("size"), double(*size));
    if (modified && modified->isValid())
        o.insert(QStringLiteral("modified"), iso8601UtcText(*modified));
    if (sourceMode)
        o.insert(QStringLiteral("sourceMode"), double(*sourceMode));
    if (sourceGroup)
        o.insert(QStringLiteral("sourceGroup"), double(*sourceGroup));
    // none writes no key, and fromJson reads a missing key back as none.
    if (stripped != MetadataStrip::none)
        o.insert(QStringLiteral("stripped"),
                 stripped == MetadataStrip::all ? QStringLiteral("all") : QStringLiteral("gps"));
    return o;
}

std::optional<UndoEntry> UndoEntry::fromJson(const QJsonObject &o)
{
    const QJsonValue op = o.value(QLatin1String("op"));
    const QJsonValue source = o.value(QLatin1String("source"));
    const QJsonValue destination = o.value(QLatin1String("destination"));
    const QJsonValue timestamp = o.value(QLatin1String("timestamp"));
    const QJsonValue sha = o.value(QLatin1String("sha256"));
    const QJsonValue sourceSha = o.value(QLatin1String("sourceSha256"));
    const QJsonValue size = o.value(QLatin1String("size"));
    const QJsonValue modified = o.value(QLatin1String("modified"));
    const QJsonValue sourceMode = o.value(QLatin1String("sourceMode"));
    const QJsonValue sourceGroup = o.value(QLatin1String("sourceGroup"));
    // The four required keys must be strings; anything else makes the entry unreadable.
    if (!op.isString() || !source.isString() || !destination.isString() || !timestamp.isString())
        return std::nullopt;
    // The optional keys may be missing or null, but never of another type.
    if (!isAbsentOr(sha, QJsonValue::String) || !isAbsentOr(sourceSha, QJsonValue::String)
        || !isAbsentOr(size, QJsonValue::Double) || !isAbsentOr(modified, QJsonValue::String)
        || !isAbsentOr(sourceMode, QJsonValue::Double) || !isAbsentOr(sourceGroup, QJsonValue::Double))
        return std::nullopt;
    const auto opType = opTypeFromText(op.toString());
    const QDateTime when = parseIso8601(timestamp.toString());
    if (!opType || !when.isValid())
        return std::nullopt;
    UndoEntry e;
    e.op = *opType;
    e.source = source.toString();
    e.destination = destination.toString();
    if (sha.isString())
        e.sha256 = sha.toString();
    if (sourceSha.isString())
        e.sourceSha256 = sourceSha.toString();
    if (size.isDouble()) {
        // A negative or fractional size refuses the whole entry.
        if (size.toDouble() < 0 || size.toDouble() != std::floor(size.toDouble()))
            return std::nullopt;
        e.size = qint64(size.toDouble());
    }
    if (modified.isString()) {
        const QDateTime time = parseIso8601(modified.toString());
        if (!time.isValid())
            return std::nullopt;
        e.modified = time;
    }
    if (sourceMode.isDouble()) {
        // 07777 is octal (4095): the nine permission bits plus the setuid, setgid and sticky bits.
        const std::optional<qint64> mode = wholeNumberUpTo(sourceMode, 07777);
        if (!mode)
            return std::nullopt;
        e.sourceMode = std::uint16_t(*mode);
    }
    if (sourceGroup.isDouble()) {
        // The highest allowed group is one below the 32-bit maximum, so 4294967295 is refused.
        const std::optional<qint64> group = wholeNumberUpTo(sourceGroup, 0xfffffffe);
        if (!group)
            return std::nullopt;
        e.sourceGroup = std::uint32_t(*group);
    }
    // Anything but the two words claims no strip: such a copy is not taken
    // for a stripped one.
    const QString stripped = o.value(QLatin1String("stripped")).toString();
    if (stripped == QLatin1String("all"))
        e.stripped = MetadataStrip::all;
    else if (stripped == QLatin1String("gps"))
        e.stripped = MetadataStrip::gps;
    e.timestamp = when;
    return e;
}

QJsonObject UndoManifest::toJson() const
{
    QJsonArray list;
    for (const UndoEntry &e : entries)
        list.append(e.toJson());
    // QJsonObject keeps its keys sorted; writeJsonText relies on that same order.
    QJsonObject o{{QStringLiteral("runID"), runID},
                  {QStringLiteral("sourceRoot"), sourceRoot},
                  {QStringLiteral("destRoot"), destRoot},
                  {QStringLiteral("entries"), list}};
    if (undoneAt && undoneAt->isValid())
        o.insert(QStringLiteral("undone"), iso8601UtcText(*undoneAt));
    return o;
}

namespace {

// `value` as QJsonDocument writes it inside an object or array.
QByteArray jsonValueText(const QJsonValue &value)
{
    // Wrapping the value in a one-element array lets QJsonDocument quote and escape it, and the
    // outer brackets are cut off. For example, a"b prints as ["a\"b"] and gives "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The lines of an object's indented text (its closing line without the
// line end) moved in by `indent`.
void appendIndented(QByteArray &out, const QByteArray &text, QByteArrayView indent)
{
    qsizetype start = 0;
    // Each line gets the indent. Line feeds go only between lines, so the text gains no trailing
    // line end.
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        if (start > 0)
            out += '\n';
        out += indent;
        out += QByteArrayView(text).sliced(start, end - start);
        start = end + 1;
    }
}

} // namespace

void UndoManifest::writeJsonText(QJsonDocument::JsonFormat format,
                                 const std::function<void(QByteArrayView)> &write) const
{
    // The layout of QJsonDocument(toJson()).toJson(format), keys sorted as
    // QJsonObject keeps them, with one entry's JSON values alive at a time.
    const bool indented = format == QJsonDocument::Indented;
    QByteArray piece;
    // The first key opens the object and later keys are preceded by a comma; in indented form each
    // key also starts a new line with four spaces.
    const auto key = [&](QByteArrayView name, bool first) {
        piece += first ? (indented ? QByteArrayView("{\n    ") : QByteArrayView("{"))
                       : (indented ? QByteArrayView(",\n    ") : QByteArrayView(","));
        piece += '"';
        piece += name;
        piece += indented ? QByteArrayView("\": ") : QByteArrayView("\":");
    };
    const auto hand = [&] {
        write(piece);
        piece.clear();
    };
    // The keys are written in sorted order (destRoot, entries, runID, sourceRoot, undone) to match
    // toJson's printed layout; any other order would change the text.
    key("destRoot", true);
    piece += jsonValueText(destRoot);
    key("entries", false);
    piece += '[';
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Indented output ends in a line feed, which chopped(1) removes before the entry is
        // indented.
        const QByteArray entry = QJsonDocument(entries.at(i).toJson()).toJson(format);
        if (indented) {
            piece += i == 0 ? "\n" : ",\n";
            // Eight spaces put the entry's lines one level inside "entries".
            appendIndented(piece, entry.chopped(1), "        ");
        } else {
            if (i > 0)
                piece += ',';
            piece += entry;
        }
        // Handing out the buffer after each entry keeps at most one entry's text held at a time.
        hand();
    }
    piece += indented ? QByteArrayView("\n    ]") : QByteArrayView("]");
    key("runID", false);
    piece += jsonValueText(runID);
    key("sourceRoot", false);
    piece += jsonValueText(sourceRoot);
    if (undoneAt && undoneAt->isValid()) {
        key("undone", false);
        piece += jsonValueText(iso8601UtcText(*undoneAt));
    }
    piece += indented ? QByteArrayView("\n}\n") : QByteArrayView("}");
    hand();
}

QByteArray UndoManifest::toJsonBytes(QJsonDocument::JsonFormat format) const
{
    // Sized first: grown by doubling, the text would take up to twice its
    // size while it is made.
    qsizetype size = 0;
    // This pass only counts bytes, so the reserve below is exact.
    writeJsonText(format, [&size](QByteArrayView piece) { size += piece.size(); });
    QByteArray out;
    out.reserve(size);
    writeJsonText(format, [&out](QByteArrayView piece) { out += piece; });
    return out;
}

bool UndoManifest::storesSameAs(const UndoManifest &other) const
{
    const auto undoneText = [](const UndoManifest &m) {
        // A missing and an invalid undoneAt both give empty text, since toJson writes neither.
        return m.undoneAt && m.undoneAt->isValid() ? iso8601UtcText(*m.undoneAt) : QString();
    };
    if (runID != other.runID || sourceRoot != other.sourceRoot || destRoot != other.destRoot
        || undoneText(*this) != undoneText(other) || entries.size() != other.entries.size())
        return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Comparing per entry means fields that are never stored, such as stripDue and origin, do
        // not count.
        if (entries.at(i).toJson() != other.entries.at(i).toJson())
            return false;
    }
    return true;
}

std::optional<UndoManifest> UndoManifest::fromJson(const QJsonObject &o)
{
    const QJsonValue runID = o.value(QLatin1String("runID"));
    const QJsonValue sourceRoot = o.value(QLatin1String("sourceRoot"));
    const QJsonValue destRoot = o.value(QLatin1String("destRoot"));
    const QJsonValue entries = o.value(QLatin1String("entries"));
    const QJsonValue undone = o.value(QLatin1String("undone"));
    if (!runID.isString() || !sourceRoot.isString() || !destRoot.isString() || !entries.isArray()
        || !isAbsentOr(undone, QJsonValue::String))
        return std::nullopt;
    UndoManifest m;
    m.runID = runID.toString();
    m.sourceRoot = sourceRoot.toString();
    m.destRoot = destRoot.toString();
    if (undone.isString()) {
        const QDateTime when = parseIso8601(undone.toString());
        if (!when.isValid())
            return std::nullopt;
        m.undoneAt = when;
    }
    for (const QJsonValue &v : entries.toArray()) {
        // One non-object entry, or one entry fromJson refuses, fails the whole manifest.
        if (!v.isObject())
            return std::nullopt;
        const auto e = UndoEntry::fromJson(v.toObject());
        if (!e)
            return std::nullopt;
        m.entries.append(*e);
    }
    return m;
}

std::optional<UndoManifest> UndoManifest::fromJsonBytes(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // A parse error or a top level that is not an object gives nothing.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}
