#pragma once
// Helpers shared by the reliability tests: photos with a known shoot date,
// damaged copies of media files, file names the shell would choke on, and a
// guard that turns a call blocked on a named pipe into a test failure.

#include "../model/tst_readers_fixtures.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace reliability {

// A small JPEG whose EXIF names `exifDate` ("2021:03:04 05:06:07") as its
// shoot date; the pixels depend on `seed` so that photos differ.
inline bool writeDatedJpeg(const QString &path, const QString &exifDate, int seed = 0)
{
    if (!fixtures::writeImage(path, 32, 24, [seed](int x, int y) {
            return qRgb((x * 8 + seed * 37) & 0xff, (y * 10 + seed * 11) & 0xff, (x * y + seed) & 0xff);
        }))
        return false;
    return fixtures::exiftool(path, {QStringLiteral("-DateTimeOriginal=") + exifDate,
                                     QStringLiteral("-Model=Reliability Camera")});
}

inline QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Creates a file whose name is given as raw bytes (names that are not UTF-8
// cannot go through QString without changing).
inline bool writeRawName(const QByteArray &folder, const QByteArray &name, const QByteArray &bytes)
{
    const QByteArray path = folder + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

inline bool rawNameExists(const QByteArray &folder, const QByteArray &name)
{
    struct stat st {};
    return ::lstat((folder + '/' + name).constData(), &st) == 0;
}

inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// Runs `call` on its own thread. When it has not returned after `seconds`, the
// named pipes in `fifos` are opened for writing and closed again, which ends
// any read blocked on them, and the result is false: the call would have hung
// a run. True when the call returned in time.
inline bool returnsWithoutBlocking(const std::function<void()> &call, const QStringList &fifos, int seconds = 5)
{
    std::packaged_task<void()> task(call);
    std::future<void> done = task.get_future();
    std::thread thread(std::move(task));
    const bool inTime = done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    if (!inTime) {
        // Unblock the reader: a writer that opens and closes gives it end of
        // file. Repeat until the call has returned (it may open several).
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            for (const QString &fifo : fifos) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    }
    thread.join();
    return inTime;
}

} // namespace reliability
