#pragma once
// The source SHA-256 of every decided file of a run with the destination
// planned for it, gathered by the per-file loop for the exact-duplicate step
// at the end of the run. A digest is kept as its 32 bytes beside the
// destination text (which the run's other maps share), so a run of many
// thousand files pays a few dozen bytes per file for it. Owned by the run;
// not thread-safe.

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class SourceDigests
{
public:
    // The files of one digest.
    struct Group {
        QString digest;           // 64 lower-case hex digits
        QStringList destinations; // in the order they were added
    };

    // Adds one file. `hexDigest` is 64 hex digits as sha256OfFile() gives
    // them (upper-case digits are read too, and reported in lower case).
    // Returns false, and adds nothing, for any other text.
    bool add(const QString &hexDigest, const QString &destination);

    // Room for `count` files in all, so that a run that knows its file count
    // grows the store once.
    void reserve(qsizetype count);
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Every digest that at least `minimumFiles` files share, in ascending
    // order of the digest (the order of its hex text).
    QList<Group> groups(qsizetype minimumFiles = 2) const;

private:
    using Digest = std::array<std::uint8_t, 32>;
    struct Entry {
        Digest digest;
        QString destination;
    };
    std::vector<Entry> m_entries; // in the order added
};
