#pragma once
// The files a run put in place, by destination path, each with the SHA-256
// it was placed with (or none, when no digest was taken): what the duplicate
// actions may touch. Paths and digests are held as 128-bit digests of their
// texts (PlannedName.h), not as the texts: a run's undo entries already hold
// every path once. Plain value; one thread at a time.

#include "PlannedName.h"

#include <QHash>
#include <QString>

#include <initializer_list>
#include <utility>

class PlacedFiles
{
public:
    PlacedFiles() = default;
    // Path and digest text of each file; an empty text: no digest taken.
    PlacedFiles(std::initializer_list<std::pair<QString, QString>> files)
    {
        for (const auto &[path, digest] : files)
            insert(path, digest);
    }

    void insert(const QString &path, const QString &digest)
    {
        m_files.insert(PlannedName::of(path), digest.isEmpty() ? Digest{} : Digest{PlannedName::of(digest), true});
    }
    void remove(const QString &path) { m_files.remove(PlannedName::of(path)); }
    // The file placed at `from` now stands at `to`.
    void rename(const QString &from, const QString &to)
    {
        const auto found = m_files.constFind(PlannedName::of(from));
        if (found == m_files.constEnd())
            return;
        const Digest digest = found.value();
        m_files.erase(found);
        m_files.insert(PlannedName::of(to), digest);
    }
    // Whether this run placed a file at `path` whose digest, where one was
    // taken, is `digest`.
    bool placedWith(const QString &path, const QString &digest) const
    {
        const auto found = m_files.constFind(PlannedName::of(path));
        return found != m_files.constEnd() && (!found->known || found->text == PlannedName::of(digest));
    }
    qsizetype size() const { return m_files.size(); }
    bool isEmpty() const { return m_files.isEmpty(); }

private:
    struct Digest {
        PlannedName text;
        bool known = false;
    };
    QHash<PlannedName, Digest> m_files;
};
