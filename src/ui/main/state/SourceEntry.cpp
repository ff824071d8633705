/*
 * Converts source entries to and from the JSON kept in the settings. Each entry becomes an object
 * holding its id, its path and, when present, a Base64 bookmark; a list becomes a compact JSON
 * array. Decoding is all or nothing: one malformed element makes the whole list unreadable.
 */
#include "SourceEntry.h"

#include "Options.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject SourceEntry::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), uuidText(id)}, {QStringLiteral("path"), path}};
    if (bookmarkData)
        json.insert(QStringLiteral("bookmarkData"), QString::fromLatin1(bookmarkData->toBase64()));
    return json;
}

std::optional<SourceEntry> SourceEntry::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue path = object.value(QStringLiteral("path"));
    if (!id.isString() || !path.isString())
        return std::nullopt;
    SourceEntry entry;
    // fromString yields a null UUID for text it cannot parse, and such an entry is rejected.
    entry.id = QUuid::fromString(id.toString());
    if (entry.id.isNull())
        return std::nullopt;
    entry.path = path.toString();
    const QJsonValue bookmark = object.value(QStringLiteral("bookmarkData"));
    // Base64 that fails to decode rejects the entry rather than keeping partial bookmark bytes,
    // and a bookmark of any other JSON type, a number for example, rejects it too.
    if (bookmark.isString()) {
        const auto decoded = QByteArray::fromBase64Encoding(bookmark.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        entry.bookmarkData = decoded.decoded;
    } else if (!bookmark.isUndefined() && !bookmark.isNull()) {
        return std::nullopt;
    }
    return entry;
}

QByteArray encodeSourceEntries(const QList<SourceEntry> &entries)
{
    QJsonArray array;
    for (const SourceEntry &e : entries)
        array.append(e.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<SourceEntry>> decodeSourceEntries(const QByteArray &data)
{
    QJsonParseError error{};
    // Both a parse error and valid JSON that is not an array, such as an object, give nothing.
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<SourceEntry> entries;
    for (const QJsonValue &v : doc.array()) {
        // A non-object element, for example a bare string, fails the whole list just like a bad
        // object.
        const auto entry = v.isObject() ? SourceEntry::fromJson(v.toObject()) : std::nullopt;
        if (!entry)
            return std::nullopt;
        entries.append(*entry);
    }
    return entries;
}
