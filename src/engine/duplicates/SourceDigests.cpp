/*
 * Keeps each decided file's SHA-256 as 32 raw bytes, with its destination split into a shared
 * folder text and a file name, and its date. byDigest() orders entry positions by digest bytes,
 * then by the order of adding. groups() and datesOfShared() both walk runs of equal digests in
 * that order: the first turns runs into hex-text groups of destinations, the second gives the
 * dates of destinations whose digest is shared.
 */
#include "SourceDigests.h"

#include "HexDigits.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

QString hexText(const std::array<std::uint8_t, 32> &digest)
{
    // Lower-case digits with the high nibble first, so the byte 0x3f gives "3f".
    static constexpr char digits[] = "0123456789abcdef";
    QString text(qsizetype(digest.size() * 2), Qt::Uninitialized);
    QChar *out = text.data();
    for (const std::uint8_t byte : digest) {
        *out++ = QLatin1Char(digits[byte >> 4]);
        *out++ = QLatin1Char(digits[byte & 0x0f]);
    }
    return text;
}

} // namespace

bool SourceDigests::add(const QString &hexDigest, const QString &destination, const QDateTime &date)
{
    Digest digest;
    // Only a 64-character text is accepted; any other length, or any non-hex digit below, returns
    // false and adds no entry.
    if (hexDigest.size() != qsizetype(digest.size() * 2))
        return false;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = hexDigitValue(hexDigest.at(qsizetype(2 * i)));
        const int low = hexDigitValue(hexDigest.at(qsizetype(2 * i + 1)));
        if (high < 0 || low < 0)
            return false;
        digest[i] = std::uint8_t(high << 4 | low);
    }
    // "a/b/c.jpg" is stored as the folder "a/b", kept once in m_folders and found again through
    // m_folderIndex, plus the name "c.jpg". destinationOf() joins them back together.
    const qsizetype slash = destination.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        m_entries.push_back(Entry{digest, noFolder, destination, date});
        return true;
    }
    const QString folder = destination.left(slash);
    auto found = m_folderIndex.constFind(folder);
    if (found == m_folderIndex.cend()) {
        found = m_folderIndex.insert(folder, std::uint32_t(m_folders.size()));
        m_folders.append(folder);
    }
    m_entries.push_back(Entry{digest, *found, destination.mid(slash + 1), date});
    return true;
}

QString SourceDigests::destinationOf(const Entry &entry) const
{
    if (entry.folder == noFolder)
        return entry.name;
    return m_folders.at(entry.folder) + QLatin1Char('/') + entry.name;
}

void SourceDigests::reserve(qsizetype count)
{
    // A count of zero or less reserves nothing.
    if (count > 0)
        m_entries.reserve(std::size_t(count));
}

std::vector<std::uint32_t> SourceDigests::byDigest() const
{
    // Byte order of the digests is the order of their lower-case hex text.
    std::vector<std::uint32_t> order(m_entries.size());
    std::iota(order.begin(), order.end(), std::uint32_t(0));
    // Ties are broken by position, so the entries of one digest keep the order they were added,
    // and each group lists its destinations in that order.
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
        const int byDigest = std::memcmp(m_entries[a].digest.data(), m_entries[b].digest.data(), sizeof(Digest));
        return byDigest != 0 ? byDigest < 0 : a < b;
    });
    return order;
}

QHash<QString, QDateTime> SourceDigests::datesOfShared() const
{
    const std::vector<std::uint32_t> order = byDigest();
    // Entries of a shared digest, in the order they were added.
    std::vector<std::uint32_t> shared;
    std::size_t start = 0;
    while (start < order.size()) {
        std::size_t end = start + 1;
        while (end < order.size() && m_entries[order[end]].digest == m_entries[order[start]].digest)
            ++end;
        if (end - start >= 2)
            shared.insert(shared.end(), order.begin() + std::ptrdiff_t(start), order.begin() + std::ptrdiff_t(end));
        start = end;
    }
    // Restores the order of adding, so for a destination added twice the later date overwrites the
    // earlier one.
    std::sort(shared.begin(), shared.end());
    QHash<QString, QDateTime> dates;
    dates.reserve(qsizetype(shared.size()));
    for (const std::uint32_t at : shared)
        dates.insert(destinationOf(m_entries[at]), m_entries[at].date);
    return dates;
}

QList<SourceDigests::Group> SourceDigests::groups(qsizetype minimumFiles) const
{
    const std::vector<std::uint32_t> order = byDigest();
    QList<Group> found;
    std::size_t start = 0;
    while (start < order.size()) {
        const Digest &digest = m_entries[order[start]].digest;
        std::size_t end = start + 1;
        while (end < order.size() && m_entries[order[end]].digest == digest)
            ++end;
        // A minimumFiles below 1 counts as 1, so every digest forms a group; with 2 only shared
        // digests do.
        if (qsizetype(end - start) >= std::max<qsizetype>(minimumFiles, 1)) {
            Group group{hexText(digest), {}};
            group.destinations.reserve(qsizetype(end - start));
            for (std::size_t i = start; i < end; ++i)
                group.destinations.append(destinationOf(m_entries[order[i]]));
            found.append(std::move(group));
        }
        start = end;
    }
    return found;
}
