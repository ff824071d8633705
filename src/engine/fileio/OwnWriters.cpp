#include "OwnWriters.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isNumber(const char *name)
{
    if (*name == '\0')
        return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// A process that ended meanwhile: nothing of it is left to look at.
bool isGone(int error)
{
    return error == ENOENT || error == ESRCH;
}

// Calls `visit` with each name in the folder open at `fd` (taken over and
// closed) until it returns false. False when the folder cannot be listed to
// its end.
template<typename Visit>
bool forEachName(int fd, Visit visit)
{
    DIR *folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    bool listed = true;
    for (;;) {
        errno = 0;
        const struct dirent *entry = ::readdir(folder);
        if (!entry) {
            listed = errno == 0;
            break;
        }
        if (!visit(::dirfd(folder), entry->d_name))
            break;
    }
    ::closedir(folder);
    return listed;
}

// What a descriptor's fdinfo says.
struct DescriptorInfo {
    int error = 0;                // errno when it could not be read
    int flags = 0;                // "flags:" (octal), the open flags
    std::optional<ino_t> inode;   // "ino:", when the kernel gives it
};

DescriptorInfo descriptorInfo(int infoFolder, const char *name)
{
    DescriptorInfo info;
    const int fd = ::openat(infoFolder, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        info.error = errno;
        return info;
    }
    // The first lines ("pos:", "flags:", "mnt_id:", "ino:") are all that is
    // read; some descriptors say much more after them.
    char text[512];
    ssize_t got;
    do {
        got = ::read(fd, text, sizeof text - 1);
    } while (got < 0 && errno == EINTR);
    info.error = got < 0 ? errno : 0;
    ::close(fd);
    if (got <= 0) {
        info.error = info.error != 0 ? info.error : EIO;
        return info;
    }
    text[got] = '\0';
    bool flagsFound = false;
    for (char *line = text; line && *line != '\0';) {
        char *end = std::strchr(line, '\n');
        if (end)
            *end = '\0';
        if (std::strncmp(line, "flags:", 6) == 0) {
            info.flags = int(std::strtol(line + 6, nullptr, 8));
            flagsFound = true;
        } else if (std::strncmp(line, "ino:", 4) == 0) {
            info.inode = ino_t(std::strtoull(line + 4, nullptr, 10));
        }
        line = end ? end + 1 : nullptr;
    }
    if (!flagsFound)
        info.error = EIO;
    return info;
}

// The descriptors of the process whose folder is open at `processFd` (taken
// over and closed).
WriterState writersOfProcess(int processFd, dev_t device, ino_t inode)
{
    const int descriptors = ::openat(processFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptors < 0) {
        const int error = errno;
        ::close(processFd);
        return isGone(error) ? WriterState::none : WriterState::unknown;
    }
    int infoFolder = -1;
    WriterState state = WriterState::none;
    const bool listed = forEachName(descriptors, [&](int folder, const char *name) {
        if (!isNumber(name))
            return true;
        struct stat link = {};
        if (::fstatat(folder, name, &link, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!isGone(errno))
                state = WriterState::unknown;
            return true;
        }
        // The kernel gives a descriptor's link the mode of its access: no
        // owner write bit, no write access.
        if ((link.st_mode & S_IWUSR) == 0)
            return true;
        if (infoFolder < 0) {
            infoFolder = ::openat(processFd, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (infoFolder < 0) {
                if (!isGone(errno))
                    state = WriterState::unknown;
                return false;
            }
        }
        const DescriptorInfo info = descriptorInfo(infoFolder, name);
        if (info.error != 0) {
            if (!isGone(info.error))
                state = WriterState::unknown;
            return true;
        }
        if ((info.flags & O_ACCMODE) == O_RDONLY || (info.inode && *info.inode != inode))
            return true;
        struct stat file = {};
        if (::fstatat(folder, name, &file, 0) != 0) {
            if (!isGone(errno))
                state = WriterState::unknown;
            return true;
        }
        if (file.st_dev == device && file.st_ino == inode) {
            state = WriterState::writing;
            return false;
        }
        return true;
    });
    if (infoFolder >= 0)
        ::close(infoFolder);
    ::close(processFd);
    if (!listed && state == WriterState::none)
        state = WriterState::unknown;
    return state;
}

} // namespace

WriterState writersAmongOwnProcesses(dev_t device, ino_t inode, const QString &processes)
{
    const int folderFd = ::open(QFile::encodeName(processes).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return WriterState::unknown;
    const uid_t account = ::geteuid();
    WriterState state = WriterState::none;
    const bool listed = forEachName(folderFd, [&](int folder, const char *name) {
        if (!isNumber(name))
            return true;
        // The folder of a process belongs to the account it runs as.
        struct stat process = {};
        if (::fstatat(folder, name, &process, 0) != 0) {
            if (!isGone(errno))
                state = WriterState::unknown;
            return true;
        }
        if (!S_ISDIR(process.st_mode) || process.st_uid != account)
            return true;
        const int processFd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (processFd < 0) {
            if (!isGone(errno))
                state = WriterState::unknown;
            return true;
        }
        switch (writersOfProcess(processFd, device, inode)) {
        case WriterState::writing:
            state = WriterState::writing;
            return false;
        case WriterState::unknown:
            state = WriterState::unknown;
            return true;
        case WriterState::none:
            return true;
        }
        return true;
    });
    if (state == WriterState::writing)
        return state;
    return listed ? state : WriterState::unknown;
}
