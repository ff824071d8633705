#pragma once
// The source SHA-256 of every decided file of a run with the destination
// planned for it, gathered by the per-file loop for the exact-duplicate step
// at the end of the run. A digest is kept as its 32 bytes, and a destination
// as its folder (held once in a table of the run's destination folders) and
// its name, so a run of many thousand files pays about a hundred bytes per
// file for it. Owned by the run; not thread-safe.

#include <QDateTime>
#include <QHash>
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

    // Adds one file, with the date chosen for it. `hexDigest` is 64 hex
    // digits as sha256OfFile() gives them (upper-case digits are read too,
    // and reported in lower case). Returns false, and adds nothing, for any
    // other text.
    bool add(const QString &hexDigest, const QString &destination, const QDateTime &date = {});

    // Room for `count` files in all, so that a run that knows its file count
    // grows the store once.
    void reserve(qsizetype count);
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Every digest that at least `minimumFiles` files share, in ascending
    // order of the digest (the order of its hex text).
    QList<Group> groups(qsizetype minimumFiles = 2) const;
    // The dates given with the destinations of every digest that two files
    // or more share (a destination given twice: its last date). The dates of
    // the other files are never asked for, so no map of every file is kept.
    QHash<QString, QDateTime> datesOfShared() const;

private:
    using Digest = std::array<std::uint8_t, 32>;
    struct Entry {
        Digest digest;
        std::uint32_t folder; // in m_folders; noFolder for a bare name
        QString name;
        QDateTime date;
    };
    static constexpr std::uint32_t noFolder = 0xffffffffu;
    QString destinationOf(const Entry &entry) const;
    // Positions of the entries sorted by digest, equal digests in the order
    // they were added.
    std::vector<std::uint32_t> byDigest() const;
    std::vector<Entry> m_entries; // in the order added
    // The destination folders, each once, and their places in that list.
    QStringList m_folders;
    QHash<QString, std::uint32_t> m_folderIndex;
};
