#pragma once
// Whether files lie on network storage, judged from the type of the file
// system that holds them. Used to choose slower-paced ExifTool chunks; it
// never changes the run's options. Any thread.

#include <QByteArray>
#include <QStringList>

// True for the types of network and remote file systems as the mount table
// names them ("nfs", "nfs4", "cifs", "smb3", "9p", "fuse.sshfs", ...).
bool isNetworkFileSystemType(const QByteArray &type);

// True when one of the first five paths lies on a network file system.
// Paths whose volume cannot be determined are passed over; an empty list
// gives false. Synchronous; reads the mount table.
bool isNetworkVolume(const QStringList &paths);
