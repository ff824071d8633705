#include "HeifLayout.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

namespace heiflayout {

namespace {

// The 'meta' box of a real file is a few KB, even with dozens of tiles; one
// beyond this is not read.
constexpr qint64 maxMetaBytes = 16 * 1024 * 1024;
// The boxes before 'meta' at the top of the file: a handful in a real file.
constexpr int maxTopLevelBoxes = 1000;
// Entries kept from the item boxes (items, locations, property lists,
// references); a real file has tens to a few thousand.
constexpr qsizetype maxEntries = 200'000;
// Pictures made of pictures made of pictures...: a real file nests one deep
// (a grid of coded tiles, or an identity wrapper around a grid).
constexpr int maxDepth = 8;
// The data of a grid or an overlay is a dozen bytes or so; no more is read.
constexpr qsizetype maxDescriptorBytes = 256;

qint64 saturatedAdd(qint64 a, qint64 b)
{
    return std::min(saturatedPixels, a + b); // both at most saturatedPixels: no overflow
}

qint64 area(quint64 width, quint64 height)
{
    if (width != 0 && height > quint64(saturatedPixels) / width)
        return saturatedPixels;
    return qint64(width * height);
}

// Where the bytes of the file come from.
class Source
{
public:
    virtual ~Source() = default;
    virtual qint64 size() const = 0;
    // Exactly `length` bytes at `offset`, or false when they are not all in
    // the file (or cannot be read).
    virtual bool read(qint64 offset, qint64 length, QByteArray &out) const = 0;
};

class DescriptorSource final : public Source
{
public:
    explicit DescriptorSource(int fd) : m_fd(fd)
    {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
            m_size = qint64(status.st_size);
    }
    qint64 size() const override { return m_size; }
    bool read(qint64 offset, qint64 length, QByteArray &out) const override
    {
        if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset || length > maxMetaBytes)
            return false;
        out.resize(qsizetype(length));
        qint64 done = 0;
        while (done < length) {
            const ssize_t got = ::pread(m_fd, out.data() + done, std::size_t(length - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += got;
        }
        return true;
    }

private:
    int m_fd;
    qint64 m_size = 0;
};

class BytesSource final : public Source
{
public:
    explicit BytesSource(const QByteArray &bytes) : m_bytes(bytes) {}
    qint64 size() const override { return m_bytes.size(); }
    bool read(qint64 offset, qint64 length, QByteArray &out) const override
    {
        if (offset < 0 || length < 0 || offset > size() || length > size() - offset)
            return false;
        out = m_bytes.mid(qsizetype(offset), qsizetype(length));
        return true;
    }

private:
    const QByteArray &m_bytes;
};

// Reads big-endian fields from [pos, end) of a buffer; once a read would
// pass the end, every later read gives 0 and ok() stays false.
class Fields
{
public:
    Fields(const QByteArray &bytes, qsizetype pos, qsizetype end) : m_bytes(bytes), m_pos(pos), m_end(end) {}

    quint64 uint(int bytes)
    {
        if (!m_ok || bytes < 0 || bytes > 8 || m_end - m_pos < bytes) {
            m_ok = false;
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(m_bytes.at(m_pos + i));
        m_pos += bytes;
        return value;
    }
    quint32 u8() { return quint32(uint(1)); }
    quint32 u16() { return quint32(uint(2)); }
    quint32 u32() { return quint32(uint(4)); }
    QByteArray type()
    {
        if (!m_ok || m_end - m_pos < 4) {
            m_ok = false;
            return {};
        }
        const QByteArray value = m_bytes.mid(m_pos, 4);
        m_pos += 4;
        return value;
    }
    bool ok() const { return m_ok; }
    qsizetype pos() const { return m_pos; }
    qsizetype left() const { return m_ok ? m_end - m_pos : 0; }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos;
    qsizetype m_end;
    bool m_ok = true;
};

// A box inside a buffer: its type and where its content lies.
struct Box {
    QByteArray type;
    qsizetype start = 0; // first byte after the header
    qsizetype end = 0;   // one past its last byte
};

enum class Next { box, end, broken };

// The box at `pos` of [pos, end); moves `pos` past it.
Next nextBox(const QByteArray &bytes, qsizetype &pos, qsizetype end, Box &box)
{
    if (pos == end)
        return Next::end;
    Fields header(bytes, pos, end);
    quint64 size = header.u32();
    box.type = header.type();
    if (size == 1)
        size = header.uint(8);
    else if (size == 0)
        size = quint64(end - pos);
    if (!header.ok())
        return Next::broken;
    const qsizetype headerSize = header.pos() - pos;
    if (size < quint64(headerSize) || size > quint64(end - pos))
        return Next::broken;
    box.start = header.pos();
    box.end = pos + qsizetype(size);
    pos = box.end;
    return Next::box;
}

// Where an item's data lies ('iloc').
struct Location {
    int method = 0;       // 0: in the file, 1: in 'idat'
    quint64 base = 0;
    QList<QPair<quint64, quint64>> extents; // offset, length (0: to the end)
};

struct Layout {
    QByteArray meta; // the content of the 'meta' box
    qsizetype idatStart = -1;
    qsizetype idatEnd = -1;
    QHash<quint32, QByteArray> types;                // item → its type
    QHash<quint32, Location> locations;              // item → its data
    QHash<quint32, QList<quint32>> derivedFrom;      // 'dimg': item → the items it is made of, in order
    QHash<quint32, QList<quint32>> auxiliaries;      // 'auxl': item → its auxiliary items
    QList<Box> properties;                           // 'ipco', by index from 1
    QHash<quint32, QList<quint32>> associations;     // 'ipma': item → property indices
    qsizetype entries = 0;

    bool note(qsizetype count = 1)
    {
        entries += count;
        return entries <= maxEntries;
    }
};

// The version and flags of a full box; moves past them.
bool fullBoxHeader(Fields &fields, quint32 &version, quint32 &flags)
{
    version = fields.u8();
    flags = quint32(fields.uint(3));
    return fields.ok();
}

bool readItemInfo(Layout &layout, const Box &iinf)
{
    Fields fields(layout.meta, iinf.start, iinf.end);
    quint32 version = 0, flags = 0;
    if (!fullBoxHeader(fields, version, flags))
        return false;
    fields.uint(version == 0 ? 2 : 4); // entry count: the boxes that follow are counted instead
    if (!fields.ok())
        return false;
    qsizetype pos = fields.pos();
    Box infe;
    for (;;) {
        const Next next = nextBox(layout.meta, pos, iinf.end, infe);
        if (next == Next::end)
            return true;
        if (next == Next::broken)
            return false;
        if (infe.type != "infe")
            continue;
        Fields entry(layout.meta, infe.start, infe.end);
        quint32 entryVersion = 0, entryFlags = 0;
        if (!fullBoxHeader(entry, entryVersion, entryFlags))
            return false;
        if (entryVersion < 2)
            continue; // no item type: not an image
        const quint32 id = quint32(entry.uint(entryVersion == 2 ? 2 : 4));
        entry.u16(); // protection index
        const QByteArray type = entry.type();
        if (!entry.ok() || layout.types.contains(id) || !layout.note())
            return false;
        layout.types.insert(id, type);
    }
}

bool readLocations(Layout &layout, const Box &iloc)
{
    Fields fields(layout.meta, iloc.start, iloc.end);
    quint32 version = 0, flags = 0;
    if (!fullBoxHeader(fields, version, flags) || version > 2)
        return false;
    const quint32 sizes = fields.u8();
    const quint32 moreSizes = fields.u8();
    const int offsetSize = int(sizes >> 4);
    const int lengthSize = int(sizes & 0xf);
    const int baseOffsetSize = int(moreSizes >> 4);
    const int indexSize = version >= 1 ? int(moreSizes & 0xf) : 0;
    const auto validSize = [](int size) { return size == 0 || size == 4 || size == 8; };
    if (!validSize(offsetSize) || !validSize(lengthSize) || !validSize(baseOffsetSize) || !validSize(indexSize))
        return false;
    const quint64 count = fields.uint(version < 2 ? 2 : 4);
    for (quint64 i = 0; i < count && fields.ok(); ++i) {
        const quint32 id = quint32(fields.uint(version < 2 ? 2 : 4));
        Location location;
        if (version >= 1)
            location.method = int(fields.u16() & 0xf);
        const quint32 dataReference = fields.u16();
        location.base = fields.uint(baseOffsetSize);
        const quint32 extents = fields.u16();
        if (!fields.ok() || !layout.note(1 + qsizetype(extents)))
            return false;
        for (quint32 e = 0; e < extents; ++e) {
            fields.uint(indexSize);
            const quint64 offset = fields.uint(offsetSize);
            const quint64 length = fields.uint(lengthSize);
            location.extents.append({offset, length});
        }
        // Data in another file, or located twice: nothing this reader trusts.
        if (dataReference != 0 || layout.locations.contains(id))
            location.method = -1;
        layout.locations.insert(id, location);
    }
    return fields.ok();
}

bool readReferences(Layout &layout, const Box &iref)
{
    Fields fields(layout.meta, iref.start, iref.end);
    quint32 version = 0, flags = 0;
    if (!fullBoxHeader(fields, version, flags))
        return false;
    const int idSize = version == 0 ? 2 : 4;
    qsizetype pos = fields.pos();
    Box reference;
    for (;;) {
        const Next next = nextBox(layout.meta, pos, iref.end, reference);
        if (next == Next::end)
            return true;
        if (next == Next::broken)
            return false;
        const bool derived = reference.type == "dimg";
        const bool auxiliary = reference.type == "auxl";
        if (!derived && !auxiliary)
            continue;
        Fields entry(layout.meta, reference.start, reference.end);
        const quint32 from = quint32(entry.uint(idSize));
        const quint32 count = entry.u16();
        if (!entry.ok() || !layout.note(count))
            return false;
        QList<quint32> to;
        to.reserve(count);
        for (quint32 i = 0; i < count; ++i)
            to.append(quint32(entry.uint(idSize)));
        if (!entry.ok())
            return false;
        if (derived) {
            // Two lists of what an item is made of: which one a decoder
            // takes is not to be guessed.
            if (layout.derivedFrom.contains(from))
                return false;
            layout.derivedFrom.insert(from, to);
        } else {
            // 'auxl' runs from the auxiliary picture to its master.
            for (const quint32 master : std::as_const(to))
                layout.auxiliaries[master].append(from);
        }
    }
}

bool readProperties(Layout &layout, const Box &iprp)
{
    qsizetype pos = iprp.start;
    Box child;
    for (;;) {
        const Next next = nextBox(layout.meta, pos, iprp.end, child);
        if (next == Next::end)
            return true;
        if (next == Next::broken)
            return false;
        if (child.type == "ipco") {
            if (!layout.properties.isEmpty())
                return false;
            qsizetype at = child.start;
            Box property;
            for (;;) {
                const Next nextProperty = nextBox(layout.meta, at, child.end, property);
                if (nextProperty == Next::end)
                    break;
                if (nextProperty == Next::broken || !layout.note())
                    return false;
                layout.properties.append(property);
            }
        } else if (child.type == "ipma") {
            Fields fields(layout.meta, child.start, child.end);
            quint32 version = 0, flags = 0;
            if (!fullBoxHeader(fields, version, flags))
                return false;
            const quint32 count = fields.u32();
            for (quint32 i = 0; i < count && fields.ok(); ++i) {
                const quint32 id = quint32(fields.uint(version < 1 ? 2 : 4));
                const quint32 associations = fields.u8();
                if (!fields.ok() || !layout.note(1 + associations))
                    return false;
                QList<quint32> &indices = layout.associations[id];
                for (quint32 a = 0; a < associations; ++a)
                    indices.append((flags & 1) ? (fields.u16() & 0x7fff) : (fields.u8() & 0x7f));
            }
            if (!fields.ok())
                return false;
        }
    }
}

// The 'meta' box of the file, read into `layout` with the boxes inside it.
bool readLayout(const Source &source, Layout &layout)
{
    qint64 pos = 0;
    const qint64 fileSize = source.size();
    for (int i = 0; i < maxTopLevelBoxes && pos < fileSize; ++i) {
        QByteArray head;
        const qint64 headSize = std::min<qint64>(16, fileSize - pos);
        if (!source.read(pos, headSize, head))
            return false;
        Fields header(head, 0, head.size());
        quint64 size = header.u32();
        const QByteArray type = header.type();
        if (size == 1)
            size = header.uint(8);
        else if (size == 0)
            size = quint64(fileSize - pos);
        if (!header.ok() || size < quint64(header.pos()) || size > quint64(fileSize - pos))
            return false;
        if (type != "meta") {
            pos += qint64(size);
            continue;
        }
        const qint64 contentSize = qint64(size) - header.pos();
        if (contentSize > maxMetaBytes || !source.read(pos + header.pos(), contentSize, layout.meta))
            return false;
        Fields fields(layout.meta, 0, layout.meta.size());
        quint32 version = 0, flags = 0;
        if (!fullBoxHeader(fields, version, flags) || version != 0)
            return false;
        qsizetype at = fields.pos();
        Box box;
        bool seen[4] = {false, false, false, false}; // iinf, iloc, iref, iprp: one of each
        for (;;) {
            const Next next = nextBox(layout.meta, at, layout.meta.size(), box);
            if (next == Next::end)
                return seen[0] && seen[1];
            if (next == Next::broken)
                return false;
            const int kind = box.type == "iinf" ? 0 : box.type == "iloc" ? 1 : box.type == "iref" ? 2
                                                                            : box.type == "iprp" ? 3 : -1;
            if (kind >= 0) {
                if (seen[kind])
                    return false;
                seen[kind] = true;
            }
            bool ok = true;
            switch (kind) {
            case 0: ok = readItemInfo(layout, box); break;
            case 1: ok = readLocations(layout, box); break;
            case 2: ok = readReferences(layout, box); break;
            case 3: ok = readProperties(layout, box); break;
            default:
                if (box.type == "idat") {
                    if (layout.idatStart >= 0)
                        return false;
                    layout.idatStart = box.start;
                    layout.idatEnd = box.end;
                }
            }
            if (!ok)
                return false;
        }
    }
    return false; // no 'meta' box
}

class Decoder
{
public:
    Decoder(const Source &source, const Layout &layout) : m_source(source), m_layout(layout) {}

    std::optional<ItemDecode> decode(quint32 id, int depth)
    {
        if (const auto known = m_known.constFind(id); known != m_known.cend())
            return *known;
        if (depth > maxDepth || m_open.contains(id))
            return std::nullopt; // too deep, or made of itself
        m_open.insert(id);
        std::optional<ItemDecode> result = decodeItem(id, depth);
        m_open.remove(id);
        if (result)
            m_known.insert(id, *result);
        return result;
    }

private:
    std::optional<ItemDecode> decodeItem(quint32 id, int depth)
    {
        const auto type = m_layout.types.constFind(id);
        if (type == m_layout.types.cend())
            return std::nullopt;
        ItemDecode result;
        if (*type == "grid" || *type == "iovl") {
            result.derived = true;
            const std::optional<QByteArray> data = itemData(id);
            if (!data)
                return std::nullopt;
            Fields fields(*data, 0, data->size());
            const quint32 version = fields.u8();
            const quint32 flags = fields.u8();
            const int sizeBytes = (flags & 1) ? 4 : 2;
            const QList<quint32> parts = m_layout.derivedFrom.value(id);
            quint64 rows = 1;
            quint64 columns = 1;
            if (*type == "grid") {
                rows = fields.u8() + 1;
                columns = fields.u8() + 1;
                if (quint64(parts.size()) != rows * columns)
                    return std::nullopt;
            } else {
                for (int i = 0; i < 4; ++i)
                    fields.u16(); // the canvas's fill colour
                if (parts.isEmpty())
                    return std::nullopt;
            }
            const quint64 width = fields.uint(sizeBytes);
            const quint64 height = fields.uint(sizeBytes);
            if (!fields.ok() || version != 0 || width == 0 || height == 0 || width > quint64(INT_MAX)
                || height > quint64(INT_MAX))
                return std::nullopt;
            result.size = QSize(int(width), int(height));
            qint64 partPixels = 0;
            QSize firstPart;
            for (const quint32 part : parts) {
                const std::optional<ItemDecode> decoded = decode(part, depth + 1);
                if (!decoded)
                    return std::nullopt;
                if (!firstPart.isValid())
                    firstPart = decoded->size;
                partPixels = saturatedAdd(partPixels, decoded->pixels);
            }
            result.pixels = area(width, height);
            if (*type == "grid") {
                // Tiles are laid out by the first one's size; those of the
                // last row and column may reach past the picture, but a
                // whole row or column beyond it does not add up.
                if ((columns - 1) * quint64(firstPart.width()) >= width
                    || (rows - 1) * quint64(firstPart.height()) >= height)
                    return std::nullopt;
                // Tiles of one size are decoded at about the picture's
                // size; tiles adding up to more than their places count.
                if (partPixels > area(columns * quint64(firstPart.width()), rows * quint64(firstPart.height())))
                    result.pixels = std::max(result.pixels, partPixels);
            } else {
                result.pixels = std::max(result.pixels, partPixels);
            }
        } else if (*type == "iden") {
            const QList<quint32> parts = m_layout.derivedFrom.value(id);
            if (parts.size() != 1)
                return std::nullopt;
            const std::optional<ItemDecode> decoded = decode(parts.first(), depth + 1);
            if (!decoded)
                return std::nullopt;
            result = *decoded;
            result.derived = true;
        } else {
            const std::optional<QSize> stated = statedSize(id);
            if (!stated)
                return std::nullopt;
            result.size = *stated;
            result.pixels = area(quint64(stated->width()), quint64(stated->height()));
        }
        // Decoding a picture decodes its alpha with it.
        for (const quint32 auxiliary : m_layout.auxiliaries.value(id)) {
            if (!isAlpha(auxiliary))
                continue;
            const std::optional<ItemDecode> alpha = decode(auxiliary, depth + 1);
            if (!alpha)
                return std::nullopt;
            result.pixels = saturatedAdd(result.pixels, alpha->pixels);
        }
        return result;
    }

    // The content of the first associated property of `type` of an item.
    std::optional<Box> property(quint32 id, const char *type) const
    {
        for (const quint32 index : m_layout.associations.value(id)) {
            if (index == 0)
                continue;
            if (index > quint32(m_layout.properties.size()))
                return std::nullopt; // a property that is not there: the item cannot be read
            const Box &box = m_layout.properties.at(qsizetype(index) - 1);
            if (box.type == type)
                return box;
        }
        return std::nullopt;
    }

    std::optional<QSize> statedSize(quint32 id) const
    {
        const std::optional<Box> ispe = property(id, "ispe");
        if (!ispe)
            return std::nullopt;
        Fields fields(m_layout.meta, ispe->start, ispe->end);
        fields.u32(); // version and flags
        const quint32 width = fields.u32();
        const quint32 height = fields.u32();
        if (!fields.ok() || width == 0 || height == 0 || width > quint32(INT_MAX) || height > quint32(INT_MAX))
            return std::nullopt;
        return QSize(int(width), int(height));
    }

    bool isAlpha(quint32 id) const
    {
        const std::optional<Box> auxC = property(id, "auxC");
        if (!auxC || auxC->end - auxC->start <= 4)
            return false;
        const QByteArray text = m_layout.meta.mid(auxC->start + 4, auxC->end - auxC->start - 4);
        const QByteArray name = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
        return name == "urn:mpeg:hevc:2015:auxid:1" || name == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
    }

    // The first maxDescriptorBytes of an item's data; every extent must lie
    // within the file (or the 'idat' box).
    std::optional<QByteArray> itemData(quint32 id) const
    {
        const auto location = m_layout.locations.constFind(id);
        if (location == m_layout.locations.cend() || (location->method != 0 && location->method != 1))
            return std::nullopt;
        const bool inIdat = location->method == 1;
        if (inIdat && m_layout.idatStart < 0)
            return std::nullopt;
        const quint64 limit = inIdat ? quint64(m_layout.idatEnd - m_layout.idatStart) : quint64(m_source.size());
        QByteArray data;
        for (const auto &[extentOffset, extentLength] : location->extents) {
            if (location->base > limit || extentOffset > limit - location->base)
                return std::nullopt;
            const quint64 offset = location->base + extentOffset;
            const quint64 length = extentLength == 0 ? limit - offset : extentLength;
            if (length > limit - offset)
                return std::nullopt;
            const qint64 wanted = qint64(std::min<quint64>(length, quint64(maxDescriptorBytes - data.size())));
            if (wanted == 0)
                continue;
            if (inIdat) {
                data += m_layout.meta.mid(m_layout.idatStart + qsizetype(offset), qsizetype(wanted));
            } else {
                QByteArray bytes;
                if (!m_source.read(qint64(offset), wanted, bytes))
                    return std::nullopt;
                data += bytes;
            }
        }
        return data;
    }

    const Source &m_source;
    const Layout &m_layout;
    QHash<quint32, ItemDecode> m_known;
    QSet<quint32> m_open;
};

std::optional<ItemDecode> itemDecodeFrom(const Source &source, std::uint32_t itemId)
{
    Layout layout;
    if (!readLayout(source, layout))
        return std::nullopt;
    Decoder decoder(source, layout);
    return decoder.decode(itemId, 0);
}

} // namespace

std::optional<ItemDecode> itemDecode(int fd, std::uint32_t itemId)
{
    const DescriptorSource source(fd);
    return itemDecodeFrom(source, itemId);
}

std::optional<ItemDecode> itemDecode(const QByteArray &file, std::uint32_t itemId)
{
    const BytesSource source(file);
    return itemDecodeFrom(source, itemId);
}

} // namespace heiflayout
