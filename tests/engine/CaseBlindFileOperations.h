#pragma once
// A file-operations layer for tests that makes one folder behave like a
// case-blind volume (a FAT card, an SMB share): below `root`, every name is
// looked up ignoring letter case, as such a file system does, while names
// keep the case they were created with. Reading a file for its digest does
// not go through the layer; the engine reads the names it wrote.

#include "FileOperations.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>

class CaseBlindFileOperations : public FileOperations
{
public:
    explicit CaseBlindFileOperations(QString root) : m_root(QDir::cleanPath(root)) {}

    int openForReading(const QString &path, int &fd) override { return FileOperations::openForReading(resolve(path), fd); }
    int openForWriting(const QString &path, mode_t mode, int &fd) override
    {
        return FileOperations::openForWriting(resolve(path), mode, fd);
    }
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        return FileOperations::createExclusive(resolve(path), mode, fd);
    }
    int openFolder(const QString &path, int &fd) override { return FileOperations::openFolder(resolve(path), fd); }
    int status(const QString &path, struct stat &status, bool followLinks) override
    {
        return FileOperations::status(resolve(path), status, followLinks);
    }
    int setTimes(const QString &path, const struct timespec times[2]) override
    {
        return FileOperations::setTimes(resolve(path), times);
    }
    int renameNoReplace(const QString &from, const QString &to) override
    {
        return FileOperations::renameNoReplace(resolve(from), resolve(to));
    }
    int rename(const QString &from, const QString &to) override
    {
        return FileOperations::rename(resolve(from), resolve(to));
    }
    int removeFile(const QString &path) override { return FileOperations::removeFile(resolve(path)); }
    int makeFolder(const QString &path, mode_t mode) override { return FileOperations::makeFolder(resolve(path), mode); }

    // The path of the entry that `path` names on this volume: each name below
    // the root replaced by an existing entry that differs only in case.
    QString resolve(const QString &path) const
    {
        const QString cleaned = QDir::cleanPath(path);
        if (!cleaned.startsWith(m_root + QLatin1Char('/')))
            return path;
        QMutexLocker lock(&m_mutex);
        QString current = m_root;
        const QStringList parts = cleaned.mid(m_root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            QString next = current + QLatin1Char('/') + part;
            struct stat status = {};
            if (::lstat(QFile::encodeName(next).constData(), &status) != 0) {
                const QStringList entries =
                    QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                for (const QString &entry : entries) {
                    if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                        next = current + QLatin1Char('/') + entry;
                        break;
                    }
                }
            }
            current = next;
        }
        return current;
    }

private:
    QString m_root;
    mutable QMutex m_mutex;
};
