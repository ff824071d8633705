/*
 * Decides from the account and group databases whether a group is an account's private group, and
 * from a file's mode bits whether other accounts may write to it. The account is looked up first,
 * then its primary group, whose buffer doubles on ERANGE up to 16 MiB.
 */
#include "AccountGroup.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::size_t bufferSize(int which)
{
    const long size = ::sysconf(which);
    // sysconf gives -1 when the system sets no size; 16384 bytes are used then.
    return size > 0 ? std::size_t(size) : std::size_t(16384);
}

} // namespace

bool isPrivateGroupOf(gid_t group, uid_t account)
{
    std::vector<char> accountBuffer(bufferSize(_SC_GETPW_R_SIZE_MAX));
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(account, &entry, accountBuffer.data(), accountBuffer.size(), &found) != 0 || !found
        || !found->pw_name || found->pw_gid != group)
        return false;
    std::vector<char> groupBuffer(bufferSize(_SC_GETGR_R_SIZE_MAX));
    struct group groupEntry {};
    struct group *groupFound = nullptr;
    int error = 0;
    // A group with many members may need a larger buffer.
    while ((error = ::getgrgid_r(group, &groupEntry, groupBuffer.data(), groupBuffer.size(), &groupFound)) == ERANGE
           && groupBuffer.size() < (std::size_t(1) << 24))
        groupBuffer.resize(groupBuffer.size() * 2);
    if (error != 0 || !groupFound || !groupFound->gr_name || std::strcmp(groupFound->gr_name, found->pw_name) != 0)
        return false;
    // An empty member list passes; any member name but the account's fails.
    for (char **member = groupFound->gr_mem; member && *member; ++member) {
        if (std::strcmp(*member, found->pw_name) != 0)
            return false;
    }
    return true;
}

bool otherAccountsMayWrite(const struct stat &status, uid_t account)
{
    // With mode 0775 and the owner's private group, the group bit alone is set, so the answer is
    // false.
    return (status.st_mode & S_IWOTH) != 0
        || ((status.st_mode & S_IWGRP) != 0 && !isPrivateGroupOf(status.st_gid, account));
}
