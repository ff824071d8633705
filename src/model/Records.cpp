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

QByteArray UndoManifest::toJsonBytes() const
{
    // QJsonObject keeps its keys sorted, so the indented form has sorted keys.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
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
