/*
 * Tells whether files lie on network storage by asking QStorageInfo for the file system type of
 * each path's volume and matching it against a fixed list of network and remote (FUSE) types.
 */
#include "NetworkVolume.h"

#include <QStorageInfo>

bool isNetworkFileSystemType(const QByteArray &type)
{
    static const QByteArrayList networkTypes = {
        "nfs",       "nfs4",      "cifs",          "smb",         "smb2",           "smb3",
        "smbfs",     "9p",        "virtiofs",      "afs",         "ncpfs",          "ncp",
        "ceph",      "glusterfs", "lustre",        "davfs",       "coda",           "fuse.sshfs",
        "sshfs",     "fuse.glusterfs", "fuse.cephfs", "fuse.rclone", "fuse.s3fs",   "fuse.davfs2",
        "fuse.smbnetfs", "fuse.gvfsd-fuse", "fuse.curlftpfs",
    };
    // Matching is exact after trimming and lower-casing, so " NFS4" matches "nfs4", but
    // "fuse.sshfs2" matches nothing.
    const QByteArray lower = type.trimmed().toLower();
    return networkTypes.contains(lower);
}

bool isNetworkVolume(const QStringList &paths)
{
    // A list of 200 paths gives five lookups; an empty list gives none, and so false.
    const qsizetype count = std::min<qsizetype>(paths.size(), 5);
    for (qsizetype i = 0; i < count; ++i) {
        const QStorageInfo storage(paths.at(i));
        // A path whose volume cannot be determined neither counts nor stops the loop.
        if (!storage.isValid())
            continue;
        if (isNetworkFileSystemType(storage.fileSystemType()))
            return true;
    }
    return false;
}
