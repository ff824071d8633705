#include "ExifDateShift.h"

#include "ExifTool.h"
#include "Options.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <cstdlib>

namespace ExifDateShift {
namespace {

std::atomic<bool> g_running{false};

QString plural(int n, const QString &word)
{
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

QString signedHours(int totalHours)
{
    return (totalHours > 0 ? QStringLiteral("+") : QString()) + QString::number(totalHours)
           + (std::abs(totalHours) == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
}

int summaryCount(const QString &text, const QString &what)
{
    const QRegularExpression pattern(QStringLiteral("(\\d+) (?:image )?files? ") + what);
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

QString shiftDescription(int totalHours)
{
    if (totalHours == 0)
        return QStringLiteral("No change");
    const int magnitude = std::abs(totalHours);
    QStringList parts;
    if (magnitude >= 24)
        parts << plural(magnitude / 24, QStringLiteral("day"));
    if (magnitude % 24 != 0)
        parts << plural(magnitude % 24, QStringLiteral("hour"));
    return (totalHours > 0 ? QStringLiteral("+") : QStringLiteral("-")) + parts.join(QLatin1Char(' '));
}

QString quickSetLabel(int hours)
{
    return (hours > 0 ? QStringLiteral("+") : QString()) + QString::number(hours) + QLatin1Char('h');
}

QStringList shiftArguments(int totalHours, const QString &path)
{
    return {QStringLiteral("-AllDates") + (totalHours > 0 ? QLatin1Char('+') : QLatin1Char('-'))
                + QStringLiteral("=0:0:0 ") + QString::number(std::abs(totalHours)) + QStringLiteral(":0:0"),
            QStringLiteral("-overwrite_original"), QFileInfo(path).absoluteFilePath()};
}

int timeoutFor(qint64 fileBytes)
{
    return 60'000 + int(std::min<qint64>(fileBytes / 1'000'000, 3'600)) * 1000;
}

QStringList collectImageFiles(const QStringList &targets)
{
    QStringList files;
    for (const QString &target : targets) {
        const QFileInfo root(target);
        if (!root.isDir())
            continue;
        // No hidden entries, no links followed: QDir::Files with NoSymLinks
        // keeps regular files only.
        QDirIterator it(root.absoluteFilePath(), QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            if (!info.isFile() || info.isSymLink())
                continue;
            if (mediaKind(path) == MediaKind::image)
                files << info.absoluteFilePath();
        }
    }
    return files;
}

Outcome classify(const ToolOutput &output)
{
    if (!output.started || !output.finished)
        return Outcome::failed;
    const QString text = QString::fromUtf8(output.standardOutput);
    if (output.exitCode == 0 && summaryCount(text, QStringLiteral("updated")) > 0)
        return Outcome::updated;
    if (output.exitCode == 0 && summaryCount(text, QStringLiteral("unchanged")) > 0)
        return Outcome::unchanged;
    return Outcome::failed;
}

QString finalMessage(const Counts &counts, int totalHours)
{
    const int n = counts.total();
    if (counts.updated == n)
        return QStringLiteral("Done — shifted ") + plural(n, QStringLiteral("file")) + QStringLiteral(" by ")
               + signedHours(totalHours);
    QStringList rest;
    if (counts.unchanged > 0)
        rest << QString::number(counts.unchanged) + QStringLiteral(" unchanged");
    if (counts.failed > 0)
        rest << QString::number(counts.failed) + QStringLiteral(" failed");
    return QStringLiteral("Shifted ") + QString::number(counts.updated) + QStringLiteral(" of ")
           + plural(n, QStringLiteral("file")) + QStringLiteral(" by ") + signedHours(totalHours)
           + QStringLiteral(" — ") + rest.join(QStringLiteral(", "));
}

ToolOutput runExifToolCapturing(const QStringList &arguments, int timeoutMs)
{
    ToolOutput output;
    const std::optional<ExifToolCommand> command = exifToolCommand();
    if (!command)
        return output;
    QProcess process;
    process.setProgram(command->executable);
    process.setArguments(command->leadingArguments + exifToolBaseArgs + arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return output;
    output.started = true;
    const QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForFinished(200);
        output.standardOutput += process.readAllStandardOutput();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        return output;
    }
    output.standardOutput += process.readAllStandardOutput();
    output.finished = process.exitStatus() == QProcess::NormalExit;
    output.exitCode = process.exitCode();
    return output;
}

bool isRunning()
{
    return g_running.load();
}

bool run(const QStringList &targets, int totalHours, const Runner &runner,
         const std::function<void(const Progress &)> &onProgress, Counts *counts)
{
    bool expected = false;
    if (!g_running.compare_exchange_strong(expected, true))
        return false;
    const QStringList files = collectImageFiles(targets);
    Counts tally;
    for (int i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        const ToolOutput output = runner(shiftArguments(totalHours, path), timeoutFor(QFileInfo(path).size()));
        switch (classify(output)) {
        case Outcome::updated: ++tally.updated; break;
        case Outcome::unchanged: ++tally.unchanged; break;
        case Outcome::failed: ++tally.failed; break;
        }
        if (onProgress)
            onProgress({i + 1, int(files.size()), QFileInfo(path).fileName()});
    }
    if (counts)
        *counts = tally;
    g_running.store(false);
    return true;
}

} // namespace ExifDateShift
