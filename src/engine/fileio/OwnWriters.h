#pragma once
// Whether one of this account's own processes holds a file open for writing,
// found by looking at their open descriptors: the answer for this account's
// own files where the kernel's leases give none (network and FUSE volumes).
//
// For each process of the folder of processes (/proc) that runs as this
// account, its descriptors (<pid>/fd) are looked at: those opened with write
// access (the access mode in <pid>/fdinfo, and already in the mode the
// kernel gives each descriptor's link) that name the file's device and
// inode are writers. A descriptor's file is looked up only when its inode
// number (fdinfo "ino:") is the file's, or the kernel does not say it, so
// a descriptor on a volume that no longer answers never holds the look up.
// Processes of other accounts are not looked at (their descriptors cannot
// be read; the caller asks about this account's own files only, which they
// do not write). A process that ends during the look is passed over.
//
// Synchronous; any thread. Reads as many small files as this account's
// processes hold descriptors open for writing.

#include "FileOperations.h"

#include <QString>

#include <sys/types.h>

// `writing` when a process of this account holds the file with `device`
// and `inode` open for writing; `unknown` when that cannot be told: the
// folder of processes cannot be read, or a process of this account whose
// descriptors cannot be read (one that made itself unreadable, a program
// run with more rights); `none` otherwise. `processes` is the folder of
// processes ("/proc"); tests give a folder of their own, whose entries may
// be links to real processes.
WriterState writersAmongOwnProcesses(dev_t device, ino_t inode,
                                     const QString &processes = QStringLiteral("/proc"));
