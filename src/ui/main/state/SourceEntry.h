#pragma once
// One source folder of the main window: its identity, its path and the
// bookmark that reaches it again after a relaunch.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct SourceEntry {
    QUuid id = QUuid::createUuid();
    QString path;
    std::optional<QByteArray> bookmarkData;

    friend bool operator==(const SourceEntry &, const SourceEntry &) = default;

    // {"id": upper-case UUID, "path": ..., "bookmarkData": Base64}; the
    // bookmark key is left out when there is none.
    QJsonObject toJson() const;
    // Needs "id" (a UUID text) and "path" (a text); a missing or null
    // "bookmarkData" reads as none. Nothing for any other object.
    static std::optional<SourceEntry> fromJson(const QJsonObject &object);
};

// The stored list: UTF-8 JSON array of entries in list order.
QByteArray encodeSourceEntries(const QList<SourceEntry> &entries);
// Nothing when the bytes are not such an array (one bad entry fails it).
std::optional<QList<SourceEntry>> decodeSourceEntries(const QByteArray &data);
