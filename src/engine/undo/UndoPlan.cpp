/*
 * Summarises an undo plan's steps: it counts reversible, skipped and copy-removal steps, lists
 * each folder a move-back would write into, and groups skip lines by their reason. It also tells
 * whether a plan still belongs to a manifest, comparing the cleaned file path and a SHA-256 of the
 * manifest's indented JSON text.
 */
#include "UndoPlan.h"

#include "FileName.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSet>

#include <algorithm>

qsizetype UndoPlan::reversible() const
{
    return std::count_if(steps.cbegin(), steps.cend(),
                         [](const UndoPlanStep &step) { return step.action != UndoPlanStep::Action::skip; });
}

qsizetype UndoPlan::skipped() const
{
    // Every step is either reversible or a skip, so 5 steps with 3 reversible leave 2 skipped.
    return steps.size() - reversible();
}

qsizetype UndoPlan::removals() const
{
    return std::count_if(steps.cbegin(), steps.cend(),
                         [](const UndoPlanStep &step) { return step.action == UndoPlanStep::Action::removeCopy; });
}

QStringList UndoPlan::writeFolders() const
{
    QSet<QString> folders;
    for (const UndoPlanStep &step : steps) {
        if (step.action == UndoPlanStep::Action::moveBack)
            folders.insert(step.folder.isEmpty() ? parentPath(step.target) : step.folder);
    }
    // QSet order is unspecified; sorting makes the list the same on every call.
    QStringList sorted(folders.cbegin(), folders.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QList<QPair<QString, qsizetype>> UndoPlan::skipReasons() const
{
    QList<QPair<QString, qsizetype>> reasons;
    for (const UndoPlanStep &step : steps) {
        if (step.action != UndoPlanStep::Action::skip)
            continue;
        // "⚠ SKIP (already gone): IMG_1.jpg": the part up to the closing
        // parenthesis of the reason.
        const qsizetype end = step.line.indexOf(QStringLiteral("): "));
        // A line without "): " is grouped under its whole text.
        const QString reason = end > 0 ? step.line.left(end + 1) : step.line;
        // Reasons stay in the order the walk first met them.
        auto known = std::find_if(reasons.begin(), reasons.end(), [&](const auto &r) { return r.first == reason; });
        if (known == reasons.end())
            reasons.append({reason, 1});
        else
            ++known->second;
    }
    return reasons;
}

bool UndoPlan::isOf(const UndoManifest &manifest) const
{
    // Any edit to the manifest since planning changes the digest, so the plan no longer matches.
    return QDir::cleanPath(manifest.origin.file) == QDir::cleanPath(manifestFile)
        && manifestDigest == ::manifestDigest(manifest);
}

QByteArray manifestDigest(const UndoManifest &manifest)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    manifest.writeJsonText(QJsonDocument::Indented, [&hash](QByteArrayView piece) { hash.addData(piece); });
    return hash.result();
}
