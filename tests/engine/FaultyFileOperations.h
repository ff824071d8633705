#pragma once
// A file-operations layer for tests: passes every call on to the real one,
// records what happened in order, and makes chosen calls fail or damage the
// bytes written. Faults apply to paths ending with `target` (every path when
// it is empty). The run may copy several files at once, so the records are
// kept under a lock; read them once the run has ended.

#include "FileOperations.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <optional>

class FaultyFileOperations : public FileOperations
{
public:
    QString target;
    std::optional<int> openReadFails;  // opening the file for reading fails
    std::optional<int> openWriteFails; // creating the file fails
    std::optional<int> readFails;      // every read fails with this errno (0: none given)
    std::optional<int> writeFails;     // every write fails likewise
    bool writeStoresNothing = false;   // writes report 0 bytes
    bool corruptWrites = false;        // the first byte of each write is flipped
    std::optional<int> syncFails;      // flushing the file fails
    std::optional<int> folderSyncFails;
    std::optional<int> renameFails;    // both renames onto the path fail
    std::optional<int> removeFails;    // removing the path fails
    std::optional<int> setTimesFails;  // setting the path's times fails
    int crossDeviceRenames = 0;        // the next n no-replace renames report EXDEV
    // Appended to the file just before its first read: a file still being
    // written while it is read.
    QByteArray appendedBeforeFirstRead;

    // "read <n>", "sync <path>", "syncdir <path>", "rename <from> -> <to>",
    // "remove <path>", "times <path>", in call order.
    QStringList events;
    QList<qint64> readSizes; // bytes returned by each read of a faulted path

    bool hits(const QString &path) const { return target.isEmpty() || path.endsWith(target); }
    QStringList eventsStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &event : events) {
            if (event.startsWith(prefix))
                found.append(event);
        }
        return found;
    }
    // Index of the first event equal to `event`, or -1.
    qsizetype indexOf(const QString &event) const { return events.indexOf(event); }

    int openForReading(const QString &path, int &fd) override
    {
        if (hits(path) && openReadFails)
            return *openReadFails;
        const int error = FileOperations::openForReading(path, fd);
        if (error == 0)
            remember(m_paths, fd, path);
        return error;
    }
    int openForWriting(const QString &path, mode_t mode, int &fd) override
    {
        if (hits(path) && openWriteFails)
            return *openWriteFails;
        const int error = FileOperations::openForWriting(path, mode, fd);
        if (error == 0)
            remember(m_paths, fd, path);
        return error;
    }
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        if (hits(path) && openWriteFails)
            return *openWriteFails;
        const int error = FileOperations::createExclusive(path, mode, fd);
        if (error == 0)
            remember(m_paths, fd, path);
        return error;
    }
    int openFolder(const QString &path, int &fd) override
    {
        const int error = FileOperations::openFolder(path, fd);
        if (error == 0)
            remember(m_folders, fd, path);
        return error;
    }
    qint64 read(int fd, char *buffer, qint64 size, int &error) override
    {
        const QString path = lookUp(m_paths, fd);
        if (hits(path) && readFails) {
            error = *readFails;
            return -1;
        }
        if (hits(path) && !appendedBeforeFirstRead.isEmpty()) {
            QFile file(path);
            if (!file.open(QIODevice::Append) || file.write(appendedBeforeFirstRead) != appendedBeforeFirstRead.size())
                qFatal("could not append to %s", qPrintable(path));
            appendedBeforeFirstRead.clear();
        }
        const qint64 got = FileOperations::read(fd, buffer, size, error);
        if (hits(path)) {
            QMutexLocker lock(&m_mutex);
            readSizes.append(got);
        }
        return got;
    }
    qint64 write(int fd, const char *data, qint64 size, int &error) override
    {
        const QString path = lookUp(m_paths, fd);
        if (hits(path)) {
            if (writeFails) {
                error = *writeFails;
                return -1;
            }
            if (writeStoresNothing) {
                error = 0;
                return 0;
            }
            if (corruptWrites && size > 0) {
                QByteArray damaged(data, size);
                damaged[0] = char(~damaged[0]);
                return FileOperations::write(fd, damaged.constData(), size, error);
            }
        }
        return FileOperations::write(fd, data, size, error);
    }
    int sync(int fd) override
    {
        const QString folder = lookUp(m_folders, fd);
        if (!folder.isEmpty()) {
            const QString &path = folder;
            note(QStringLiteral("syncdir ") + path);
            if (hits(path) && folderSyncFails)
                return *folderSyncFails;
        } else {
            const QString path = lookUp(m_paths, fd);
            note(QStringLiteral("sync ") + path);
            if (hits(path) && syncFails)
                return *syncFails;
        }
        return FileOperations::sync(fd);
    }
    int close(int fd) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_paths.remove(fd);
            m_folders.remove(fd);
        }
        return FileOperations::close(fd);
    }
    int setTimes(const QString &path, const struct timespec times[2]) override
    {
        note(QStringLiteral("times ") + path);
        if (hits(path) && setTimesFails)
            return *setTimesFails;
        return FileOperations::setTimes(path, times);
    }
    int renameNoReplace(const QString &from, const QString &to) override
    {
        note(QStringLiteral("rename ") + from + QStringLiteral(" -> ") + to);
        {
            QMutexLocker lock(&m_mutex);
            if (crossDeviceRenames > 0) {
                --crossDeviceRenames;
                return EXDEV;
            }
        }
        if (hits(to) && renameFails)
            return *renameFails;
        return FileOperations::renameNoReplace(from, to);
    }
    int rename(const QString &from, const QString &to) override
    {
        note(QStringLiteral("replace ") + from + QStringLiteral(" -> ") + to);
        if (hits(to) && renameFails)
            return *renameFails;
        return FileOperations::rename(from, to);
    }
    int removeFile(const QString &path) override
    {
        note(QStringLiteral("remove ") + path);
        if (hits(path) && removeFails)
            return *removeFails;
        return FileOperations::removeFile(path);
    }

private:
    void note(const QString &event)
    {
        QMutexLocker lock(&m_mutex);
        events.append(event);
    }
    void remember(QHash<int, QString> &table, int fd, const QString &path)
    {
        QMutexLocker lock(&m_mutex);
        table.insert(fd, path);
    }
    QString lookUp(const QHash<int, QString> &table, int fd)
    {
        QMutexLocker lock(&m_mutex);
        return table.value(fd);
    }

    QMutex m_mutex; // guards events, readSizes, crossDeviceRenames, m_paths and m_folders during a run
    QHash<int, QString> m_paths;
    QHash<int, QString> m_folders;
};
