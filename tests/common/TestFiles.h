#pragma once
// Small helpers shared by the engine tests: writing and reading fixture files and finding
// the headless driver that the whole-run tests start.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <ftw.h>
#include <stdio.h>

// Writes `bytes` to `path`, creating its folders; false on any failure.
inline bool writeFile(const QString &path, const QByteArray &bytes = QByteArrayLiteral("photo"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The bytes of the file at `path`, or "<missing>" when it cannot be read, so
// that a missing file never equals an empty one.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<missing>");
}

// `size` bytes that differ for every `label` (and never compress or repeat),
// standing in for a photo's content.
inline QByteArray distinctPhotoBytes(const QString &label, int size = 3000)
{
    QByteArray bytes;
    const QByteArray seed = label.toUtf8();
    while (bytes.size() < size)
        bytes += QCryptographicHash::hash(seed + QByteArray::number(bytes.size()), QCryptographicHash::Sha256);
    return bytes.left(size);
}

// The headless driver built beside the tests.
inline QString driverPath()
{
    return QStringLiteral(BRINDELL_BINARY_DIR "/bench/driver/brindell-driver");
}

// A temporary folder that also removes names which are not UTF-8. QDir
// cannot name such files, so a plain QTemporaryDir leaves them (and itself)
// behind in the system's temporary folder after every run.
class RawNamesTemporaryDir : public QTemporaryDir
{
public:
    ~RawNamesTemporaryDir()
    {
        if (isValid())
            ::nftw(QFile::encodeName(path()).constData(),
                   [](const char *name, const struct stat *, int, struct FTW *) {
                       (void)::remove(name);
                       return 0;
                   },
                   16, FTW_DEPTH | FTW_PHYS);
    }
};
