#pragma once
// A text held as 128 bits of a cryptographic digest of it, where a run only
// asks whether it has seen the text before: the collision guard's planned
// names, the files a run placed. Names made to look alike (a stranger's
// card) cannot make two of them meet.

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

#include <cstdint>
#include <cstring>

struct PlannedName {
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    static PlannedName of(const QString &key)
    {
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char *>(key.constData()), key.size() * qsizetype(sizeof(QChar))),
            QCryptographicHash::Blake2s_128);
        PlannedName name;
        std::memcpy(&name.first, digest.constData(), sizeof name.first);
        std::memcpy(&name.second, digest.constData() + sizeof name.first, sizeof name.second);
        return name;
    }
    friend bool operator==(const PlannedName &, const PlannedName &) = default;
};
inline size_t qHash(const PlannedName &name, size_t seed = 0) noexcept
{
    return size_t(name.first) ^ seed;
}
