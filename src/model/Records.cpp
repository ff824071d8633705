#include "Records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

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
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QDateTime parseIso8601(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    return dt;
}

namespace {

// Whether an optional key is absent (or null) or holds the given JSON type.
bool isAbsentOr(const QJsonValue &value, QJsonValue::Type type)
{
    return value.isUndefined() || value.isNull() || value.type() == type;
}

} // namespace

QJsonObject UndoEntry::toJson() const
{
    QJsonObject o{{QStringLiteral("op"), textValue(op)},
                  {QStringLiteral("source"), source},
                  {QStringLiteral("destination"), destination},
                  {QStringLiteral("timestamp"), iso8601UtcText(timestamp)}};
    if (sha256)
        o.insert(QStringLiteral("sha256"), *sha256);
    if (sourceSha256 && sourceSha256 != sha256)
        o.insert(QStringLiteral("sourceSha256"), *sourceSha256);
    if (size)
        o.insert(QStringLiteral("size"), double(*size));
    if (modified && modified->isValid())
        o.insert(QStringLiteral("modified"), iso8601UtcText(*modified));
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
    if (!op.isString() || !source.isString() || !destination.isString() || !timestamp.isString())
        return std::nullopt;
    if (!isAbsentOr(sha, QJsonValue::String) || !isAbsentOr(sourceSha, QJsonValue::String)
        || !isAbsentOr(size, QJsonValue::Double) || !isAbsentOr(modified, QJsonValue::String))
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
    e.timestamp = when;
    return e;
}

QJsonObject UndoManifest::toJson() const
{
    QJsonArray list;
    for (const UndoEntry &e : entries)
        list.append(e.toJson());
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
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The lines of an object's indented text (its closing line without the
// line end) moved in by `indent`.
void appendIndented(QByteArray &out, const QByteArray &text, QByteArrayView indent)
{
    qsizetype start = 0;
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
    key("destRoot", true);
    piece += jsonValueText(destRoot);
    key("entries", false);
    piece += '[';
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray entry = QJsonDocument(entries.at(i).toJson()).toJson(format);
        if (indented) {
            piece += i == 0 ? "\n" : ",\n";
            appendIndented(piece, entry.chopped(1), "        ");
        } else {
            if (i > 0)
                piece += ',';
            piece += entry;
        }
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
    writeJsonText(format, [&size](QByteArrayView piece) { size += piece.size(); });
    QByteArray out;
    out.reserve(size);
    writeJsonText(format, [&out](QByteArrayView piece) { out += piece; });
    return out;
}

bool UndoManifest::storesSameAs(const UndoManifest &other) const
{
    const auto undoneText = [](const UndoManifest &m) {
        return m.undoneAt && m.undoneAt->isValid() ? iso8601UtcText(*m.undoneAt) : QString();
    };
    if (runID != other.runID || sourceRoot != other.sourceRoot || destRoot != other.destRoot
        || undoneText(*this) != undoneText(other) || entries.size() != other.entries.size())
        return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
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
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}
