#pragma once
// Small helpers shared by the engine tests: writing fixture files and finding
// the headless driver that the whole-run tests start.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Writes `bytes` to `path`, creating its folders; false on any failure.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The headless driver built beside the tests.
inline QString driverPath()
{
    return QStringLiteral(BRINDELL_BINARY_DIR "/bench/driver/brindell-driver");
}
