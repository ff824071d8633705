#pragma once
// Hands ExifTool files this process holds open instead of names that
// someone else may change. ExifTool opens whatever path it is given, and a
// link put at a photo's name while it runs would make it read (and, for a
// write, copy into the library) the file the link leads to. So the caller
// opens and checks each file itself (never through a link, only a regular
// file) and ExifTool gets a name that leads to that very open file:
// "/proc/<pid>/fd/<folder>/<n>.<ext>", a link in a folder that only this
// account can change, made and held open here, to the open descriptor
// ("/proc/<pid>/fd/<fd>", which the kernel resolves to the open file, not by
// a name). The name keeps the file's extension, from which ExifTool tells
// the file type as it would from the file's own name (a raw format it will
// not write among them).
//
// The caller keeps each descriptor open until the tool has ended. The names
// and the folder are removed when the object goes; the folders that a
// process of this account killed meanwhile left in the temporary folder are
// removed by the first object of a later process that makes one. One
// object per thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class ExifToolOpenFiles
{
public:
    ExifToolOpenFiles() = default;
    ~ExifToolOpenFiles();
    ExifToolOpenFiles(const ExifToolOpenFiles &) = delete;
    ExifToolOpenFiles &operator=(const ExifToolOpenFiles &) = delete;

    // The name under which ExifTool opens the regular file open at `fd`,
    // ending in the extension of `originalName` (letters and digits only).
    // Nothing when `fd` is no regular file, when the private folder cannot
    // be made (or is not this account's alone) or when /proc does not show
    // the descriptors.
    std::optional<QString> nameFor(int fd, const QString &originalName);

private:
    bool makeFolder();

    int m_folderFd = -1;
    QByteArray m_folderPath;  // where mkdtemp() made it
    QString m_folderThrough;  // "/proc/<pid>/fd/<m_folderFd>"
    QList<QByteArray> m_names; // made in the folder, removed at the end
};
