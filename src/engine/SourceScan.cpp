/*
 * Walks each source folder in turn and keeps the entries that pass the storage-mode filters, the
 * resume set, the pass-over hook, the guard on the run's own names and the kind switches. One
 * Scanner serves every source of a call, so its result gathers files, sizes and per-kind counts
 * across all of them. The stop hook is asked before each source and is handed to the walk for the
 * items within it.
 */
#include "SourceScan.h"

#include "DestinationNames.h"
#include "DirectoryWalk.h"
#include "FileName.h"
#include "OrganizerEngine.h"

// Built once on first use and shared afterwards; lookups match only lower-case names, so callers
// lower-case first.
const QSet<QString> &junkFileNames()
{
    static const QSet<QString> names{
        QStringLiteral("thumbs.db"),        QStringLiteral("desktop.ini"),       QStringLiteral(".ds_store"),
        QStringLiteral("picasa.ini"),       QStringLiteral("thumbs.db:encryptable"), QStringLiteral("ethumbs.db"),
        QStringLiteral("zbthumbnail.info"), QStringLiteral("albumartsmall.jpg"), QStringLiteral("folder.jpg"),
        QStringLiteral(".bridgesort"),      QStringLiteral(".apdisk"),           QStringLiteral("mspaint.exe"),
    };
    return names;
}

const QSet<QString> &junkExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("db"), QStringLiteral("ini"), QStringLiteral("lnk"),
                                          QStringLiteral("url"), QStringLiteral("tmp")};
    return extensions;
}

// A leading dot alone marks junk, so ".hidden.jpg" is passed over although its extension is media;
// an empty extension never matches the extension set.
bool isJunkItem(const QString &lowerName, const QString &lowerExtension)
{
    return junkFileNames().contains(lowerName) || junkExtensions().contains(lowerExtension)
        || lowerName.startsWith(QLatin1Char('.'));
}

namespace {

// Extensions this long are bundles and databases, never media (network storage).
constexpr qsizetype maxNetworkExtensionLength = 10;
// With a progress hook set, it fires when the list reaches 500, 1000 and so on.
constexpr qsizetype scanProgressEvery = 500;

class Scanner
{
public:
    Scanner(const Options &options, const QSet<QString> &resumeSet, const ScanHooks &hooks)
        : m_options(options), m_resumeSet(resumeSet), m_hooks(hooks)
    {
    }

    // Tags every entry taken from this walk with `source` as its root; a walk that fails is only
    // logged, and entries taken before the failure stay in the result.
    void scan(const QString &source)
    {
        WalkHandlers handlers;
        handlers.entry = [&](const WalkEntry &entry) { take(entry, source); };
        handlers.badName = [&](const QString &folder, const QByteArray &rawName) {
            log(QStringLiteral("⚠ Skipped (name is not valid UTF-8): ") + folder + QLatin1Char('/')
                + printableName(rawName));
        };
        handlers.stop = m_hooks.stop;
        if (!walkTree(source, handlers))
            log(QStringLiteral("Failed to enumerate source: ") + source);
    }

    ScanResult result;

private:
    void log(const QString &line) const
    {
        if (m_hooks.log)
            m_hooks.log(line);
    }

    // Name filters and sizes; false when the item is passed over.
    bool passesNetworkFilters(const WalkEntry &entry)
    {
        // Network entries are not checked for being regular files; an entry without an extension
        // is dropped, and an extension of 11 characters is dropped while one of 10 is kept.
        const QString extension = pathExtensionLower(entry.name);
        if (extension.isEmpty())
            return false;
        if (isJunkItem(entry.name.toLower(), extension) || extension.size() > maxNetworkExtensionLength)
            return false;
        // A negative size means none could be read: the file stays, but unsized.
        if (entry.size >= 0)
            result.sizes.insert(entry.path, entry.size);
        return true;
    }

    bool passesLocalFilters(const WalkEntry &entry)
    {
        // Links and special files are never sorted on local storage.
        if (entry.type != WalkEntry::Type::regular)
            return false;
        if (isJunkItem(entry.name.toLower(), pathExtensionLower(entry.name)))
            return false;
        result.sizes.insert(entry.path, entry.size);
        return true;
    }

    void take(const WalkEntry &entry, const QString &source)
    {
        // Sizes are recorded inside the filters, before the resume, pass-over and kind checks, so
        // `sizes` can hold paths that never reach `files`.
        const bool passes = m_options.storageIsNetwork ? passesNetworkFilters(entry) : passesLocalFilters(entry);
        if (!passes || m_resumeSet.contains(entry.path) || (m_hooks.passOver && m_hooks.passOver(entry.path)))
            return;
        // Manifests, journals, reports and temporary copies of earlier runs
        // are never sorted as photos.
        if (isRunOwnFileName(entry.name))
            return;
        // Counts move only for files that are kept, so they match `files`.
        switch (mediaKind(entry.name)) {
        case MediaKind::image:
            if (!m_options.includeImages)
                return;
            ++result.counts.images;
            break;
        case MediaKind::video:
            if (!m_options.includeVideos)
                return;
            ++result.counts.videos;
            break;
        case MediaKind::other:
            if (!m_options.includeOther)
                return;
            ++result.counts.other;
            break;
        }
        result.files.append(TaggedFile{entry.path, source});
        if (result.files.size() % scanProgressEvery == 0 && m_hooks.progress)
            m_hooks.progress(result.files.size());
    }

    const Options &m_options;
    const QSet<QString> &m_resumeSet;
    const ScanHooks &m_hooks;
};

} // namespace

ScanResult scanSources(const QStringList &sources, const Options &options, const QSet<QString> &resumeSet,
                       const ScanHooks &hooks)
{
    Scanner scanner(options, resumeSet, hooks);
    // A stop between sources ends the scan with the files gathered so far.
    for (const QString &source : sources) {
        if (hooks.stop && hooks.stop())
            break;
        scanner.scan(trimTrailingSlashes(source));
    }
    // The list lives as long as the run; give back what its growth reserved.
    scanner.result.files.squeeze();
    return std::move(scanner.result);
}

// Tells no manifest apart from an empty one: nullopt when none loads, otherwise the source of
// every entry, possibly an empty set.
std::optional<QSet<QString>> resumeSetFromNewestManifest(const QString &dest)
{
    const std::optional<UndoManifest> newest = OrganizerEngine::loadNewestUndoManifest(dest);
    if (!newest)
        return std::nullopt;
    QSet<QString> paths;
    for (const UndoEntry &entry : newest->entries)
        paths.insert(entry.source);
    return paths;
}
