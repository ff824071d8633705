#pragma once
// Writing a file of the system's own (a report, an undo manifest) into a
// folder that someone else may share: a destination on a family NAS, a disk
// prepared elsewhere, a folder an archive was unpacked into. Whatever stands
// at the file's name is looked at first and never written through: the
// bytes go into a new file (created with O_CREAT | O_EXCL | O_NOFOLLOW under
// a temporary name in the same folder), which is flushed and then renamed
// onto the name. A regular file there is replaced only where the caller asks
// for it; a link, folder, pipe or any other non-regular file is left alone
// and the file goes under the next name the caller offers. Either the whole
// file stands under its name or nothing changed. Any thread; one
// DestinationFile is used by one thread at a time.
//
// A run writes its files (reports, plan, manifest) into the folder it opened
// (RunFolders.h): every step acts through that folder's descriptor, so a
// folder swapped for a link meanwhile never leads the file elsewhere, and
// just before the file takes its name the folder is looked at again
// (WorkFolder::stands()): a folder that no longer stands where it stood gets
// nothing. A file written outside a run (a folder the user just chose) goes
// into the folder as its path names it when the writing starts.

#include "RunFolders.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include <sys/types.h>

class DestinationFile
{
public:
    // What may happen to a file that already stands under a name.
    enum class Existing {
        replaceRegularFile, // a regular file is replaced (a report written again)
        keep,               // nothing is replaced: the next name is tried (a manifest)
    };
    // The name to try at the given attempt (1 = the wished name, 2, 3 ... the
    // alternatives; an empty name: there is none). At most 100 attempts are
    // made.
    using NameFor = std::function<QString(int attempt)>;

    // Creates the temporary file in `folder` at once; a failure shows in
    // failure() and makes write() and commit() fail.
    DestinationFile(const QString &folder, NameFor nameFor, Existing existing);
    // The same in the open folder `folder` (kept open by this object).
    DestinationFile(WorkFolder folder, NameFor nameFor, Existing existing);
    // Removes the temporary file unless commit() placed it.
    ~DestinationFile();
    DestinationFile(const DestinationFile &) = delete;
    DestinationFile &operator=(const DestinationFile &) = delete;

    // Appends bytes; false (and failure() set) when they could not all be
    // written. After a failure nothing more is written.
    bool write(const QByteArray &bytes);

    // With replaceRegularFile: only the file with this device and inode (the
    // one the caller read) is replaced. Right before the new file takes the
    // name, what stands there is looked at again on the folder's descriptor;
    // anything else there, or nothing, fails the commit and leaves the name
    // as it is.
    void replaceOnly(dev_t device, ino_t inode) { m_replacing = {device, inode}; }

    // What commit() did.
    struct Placed {
        QString name;           // the file's name in the folder now
        bool wishedNameTaken = false; // a non-regular file (or, with keep, any file) held the first name
    };
    // Flushes the file and puts it under the first name it may take, then
    // flushes the folder. Nothing when it failed (failure() says why); the
    // temporary file is then gone and no name was touched.
    std::optional<Placed> commit();

    // Why the last step failed ("No space left on device"); empty when none did.
    QString failure() const { return m_failure; }

private:
    void createTemporary();
    bool fail(int error);
    std::optional<Placed> place();

    NameFor m_nameFor;
    Existing m_existing;
    WorkFolder m_folder;
    QString m_temporaryName;
    int m_folderFd = -1; // m_folder's descriptor, or -1 when it is not open
    int m_fd = -1;
    std::optional<std::pair<dev_t, ino_t>> m_replacing;
    bool m_failed = false;
    QString m_failure;
};

// Writes `bytes` as one file into `folder` as DestinationFile does.
std::optional<DestinationFile::Placed> writeIntoFolder(const QString &folder, const DestinationFile::NameFor &nameFor,
                                                       DestinationFile::Existing existing, const QByteArray &bytes,
                                                       QString *failure = nullptr);
std::optional<DestinationFile::Placed> writeIntoFolder(const WorkFolder &folder,
                                                       const DestinationFile::NameFor &nameFor,
                                                       DestinationFile::Existing existing, const QByteArray &bytes,
                                                       QString *failure = nullptr);

// "name.csv" for attempt 1, then "name_2.csv", "name_3.csv" ...: the
// alternatives of a report's name.
QString numberedName(const QString &name, int attempt);

// The "⚠" line for a wished name that held something other than a regular
// file: "⚠ NAME in the destination is not a regular file; left alone, written
// as OTHER instead".
QString nameLeftAloneLine(const QString &wished, const QString &written);
