/*
 * Reads an undo manifest from a file descriptor as a stream of JSON values rather than as one
 * document. Reader pulls blocks with read(), counts the bytes against a cap, hashes every block it
 * delivers, and hands out the raw text of one value at a time. readObject walks the top-level
 * object key by key and decodes each key and value on its own with decoded(). It sends an
 * "entries" array to readEntries, which checks and counts each entry and keeps it only when asked.
 * The other keys form a header for UndoManifest::fromJson, and the kept entries are moved in
 * afterwards.
 */
#include "ManifestStream.h"

#include "CarriedSidecars.h"

#include "FileHash.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

#include <unistd.h>

namespace {

// The cap is checked after each block, so at most one block past maxBytes is read before the file
// is refused.
constexpr qsizetype blockSize = 1 << 20;
// The longest text of one key, value or entry: an entry holds two paths,
// each at most a few KB even with every character escaped.
constexpr qsizetype longestValue = 1 << 20;

class Reader
{
public:
    // The descriptor is only read here and never closed.
    Reader(int fd, qint64 maxBytes) : m_fd(fd), m_maxBytes(maxBytes) {}

    bool failed() const { return m_failed; }
    bool tooLarge() const { return m_tooLarge; }

    // The next byte without taking it; -1 at the end or after a failure.
    int peek()
    {
        // fill() resets m_at to 0 with a fresh block, so the index stays inside the current block.
        if (m_at == m_block.size() && !fill())
            return -1;
        return static_cast<unsigned char>(m_block.at(m_at));
    }

    int take()
    {
        const int c = peek();
        if (c >= 0)
            ++m_at;
        return c;
    }

    void skipSpace()
    {
        for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek())
            ++m_at;
    }

    // The text of the next JSON value (a string, an object, an array, a
    // number or a literal) as it stands; empty when there is none or it is
    // longer than any this form holds.
    QByteArray valueText()
    {
        QByteArray text;
        const int first = peek();
        if (first == '"') {
            text.append(char(take()));
            if (!takeStringRest(text))
                return {};
        } else if (first == '{' || first == '[') {
            // Strings are copied whole through takeStringRest, so brackets inside them leave depth
            // alone. Bracket kinds are not matched here: for {"a":[}] depth goes 1, 2, 1, 0, and
            // decoded() then refuses the text.
            int depth = 0;
            do {
                const int c = take();
                if (c < 0 || text.size() >= longestValue)
                    return {};
                text.append(char(c));
                if (c == '"') {
                    if (!takeStringRest(text))
                        return {};
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    --depth;
                }
            } while (depth > 0);
        } else {
            // A scalar ends at a delimiter or whitespace, which is left for the caller to take.
            for (int c = peek(); c >= 0 && c != ',' && c != '}' && c != ']' && c != ' ' && c != '\t' && c != '\n'
                 && c != '\r';
                 c = peek()) {
                // The length is checked before each append, so an over-long value gives empty
                // text, which decoded() turns into a failure.
                if (text.size() >= longestValue)
                    return {};
                text.append(char(take()));
            }
        }
        return text;
    }

    // Reads to the end; true when only whitespace was left.
    bool atEnd()
    {
        skipSpace();
        // The end must be a real end of file, not a read error or a refusal for size.
        return peek() < 0 && !m_failed;
    }

    std::optional<QString> digest() { return m_sha.hex(); }

private:
    bool fill()
    {
        if (m_eof || m_failed)
            return false;
        m_block.resize(blockSize);
        for (;;) {
            const ssize_t got = ::read(m_fd, m_block.data(), std::size_t(blockSize));
            // A read interrupted by a signal is retried rather than counted as a failure.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                m_failed = true;
                return false;
            }
            // The block is trimmed to the bytes actually read, so peek() never sees stale bytes
            // from an earlier, longer block.
            m_block.resize(qsizetype(got));
            m_at = 0;
            if (got == 0) {
                m_eof = true;
                return false;
            }
            m_read += got;
            // Past the cap the block is neither hashed nor served, and the reader stays failed for
            // good.
            if (m_read > m_maxBytes) {
                m_failed = m_tooLarge = true;
                return false;
            }
            // Whitespace and a byte-order mark are hashed too, so after atEnd() succeeds the
            // digest covers the whole file.
            m_sha.add(m_block.constData(), m_block.size());
            return true;
        }
    }

    // The rest of a string whose opening quote is in `text` already.
    bool takeStringRest(QByteArray &text)
    {
        for (;;) {
            const int c = take();
            if (c < 0 || text.size() >= longestValue)
                return false;
            text.append(char(c));
            // The byte after a backslash is taken blindly, so an escaped quote does not end the
            // string.
            if (c == '\\') {
                const int escaped = take();
                if (escaped < 0)
                    return false;
                text.append(char(escaped));
            } else if (c == '"') {
                return true;
            }
        }
    }

    int m_fd;
    qint64 m_maxBytes;
    qint64 m_read = 0;
    QByteArray m_block;
    qsizetype m_at = 0;
    bool m_eof = false;
    bool m_failed = false;
    bool m_tooLarge = false;
    Sha256 m_sha;
};

// One JSON value decoded from its text; nothing when it is none.
std::optional<QJsonValue> decoded(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    // Wrapping the text in brackets lets a bare string or number parse: the text 42 becomes [42],
    // an array of one.
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// The entries array, from just after its '['.
bool readEntries(Reader &reader, bool keep, QList<UndoEntry> &entries, ManifestStreamRead &counts)
{
    entries.clear();
    RecordEntryCounter counter;
    // Counts reach the result only on success; readManifestStream zeroes them on any failure.
    const auto counted = [&] {
        const RecordCounts total = counter.counts();
        counts.moved = total.moved;
        counts.copied = total.copied;
        counts.sidecars = total.sidecars;
        return true;
    };
    reader.skipSpace();
    // An empty array is accepted with all counts at zero.
    if (reader.peek() == ']') {
        reader.take();
        return counted();
    }
    for (;;) {
        reader.skipSpace();
        const std::optional<QJsonValue> value = decoded(reader.valueText());
        if (!value || !value->isObject())
            return false;
        const std::optional<UndoEntry> entry = UndoEntry::fromJson(value->toObject());
        if (!entry)
            return false;
        counter.add(*entry);
        // Entries that are not kept are still fully decoded and counted, so a bad entry refuses
        // the file either way.
        if (keep)
            entries.append(*entry);
        reader.skipSpace();
        const int next = reader.take();
        // A trailing comma fails: after ",]" valueText() stops at ']' with empty text, which does
        // not decode.
        if (next == ']')
            return counted();
        if (next != ',')
            return false;
    }
}

std::optional<UndoManifest> readObject(Reader &reader, bool keep, ManifestStreamRead &result)
{
    const QString entriesKey = QStringLiteral("entries");
    // A byte-order mark before the text is passed over, as JSON readers do.
    if (reader.peek() == 0xEF) {
        reader.take();
        if (reader.take() != 0xBB || reader.take() != 0xBF)
            return std::nullopt;
    }
    reader.skipSpace();
    if (reader.take() != '{')
        return std::nullopt;
    QJsonObject header;
    QList<UndoEntry> entries;
    bool haveEntries = false;
    reader.skipSpace();
    if (reader.peek() == '}') {
        reader.take();
    } else {
        for (;;) {
            reader.skipSpace();
            const std::optional<QJsonValue> key = decoded(reader.valueText());
            if (!key || !key->isString())
                return std::nullopt;
            reader.skipSpace();
            if (reader.take() != ':')
                return std::nullopt;
            reader.skipSpace();
            // A second entries array replaces the first: readEntries clears the list and
            // overwrites the counts.
            if (key->toString() == entriesKey && reader.peek() == '[') {
                reader.take();
                if (!readEntries(reader, keep, entries, result))
                    return std::nullopt;
                haveEntries = true;
            } else {
                const std::optional<QJsonValue> value = decoded(reader.valueText());
                if (!value)
                    return std::nullopt;
                if (key->toString() == entriesKey)
                    haveEntries = false; // not an array: the manifest is refused below
                header.insert(key->toString(), *value);
            }
            reader.skipSpace();
            const int next = reader.take();
            if (next == '}')
                break;
            if (next != ',')
                return std::nullopt;
        }
    }
    // Rejects any non-whitespace after the closing brace.
    if (!reader.atEnd())
        return std::nullopt;
    // fromJson sees an empty array under the key, and the streamed entries are put in place after
    // it succeeds.
    if (haveEntries)
        header.insert(entriesKey, QJsonArray());
    std::optional<UndoManifest> manifest = UndoManifest::fromJson(header);
    if (manifest)
        manifest->entries = std::move(entries);
    return manifest;
}

} // namespace

ManifestStreamRead readManifestStream(int fd, bool keepEntries, qint64 maxBytes)
{
    ManifestStreamRead result;
    // A descriptor that cannot be rewound, such as a pipe, gives an empty result with tooLarge
    // false.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return result;
    Reader reader(fd, maxBytes);
    std::optional<UndoManifest> manifest = readObject(reader, keepEntries, result);
    result.tooLarge = reader.tooLarge();
    if (reader.failed() || !manifest) {
        result.moved = result.copied = result.sidecars = 0;
        return result;
    }
    // The digest is given only for a manifest that parsed and was read to its end.
    result.sha256 = reader.digest();
    result.manifest = std::move(manifest);
    return result;
}
