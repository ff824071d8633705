#pragma once
// What decoding an image item of a HEIF-family file (HEIC, HEIF, AVIF) takes,
// read from the file's item boxes before anything is decoded.
//
// The size libheif reports for an item is the one its 'ispe' property states.
// A picture made of other items (a 'grid' of tiles, an 'iovl' overlay, an
// 'iden' wrapper) is decoded at the size its own data gives, from tiles whose
// own sizes and number add up to more: a few KB can state 512 by 512 pixels
// and lay out a grid of 32,256 by 32,256. This reader follows such a picture
// down to its coded items and adds up what decoding it makes.
//
// Every byte is treated as hostile: nothing is read beyond the file or a box,
// what is read into memory is capped, sizes are checked before they are
// multiplied, and a layout that cannot be read or does not add up gives no
// answer, which the callers take as "too large to decode".
//
// Free of shared state; safe from any thread.

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <optional>

namespace heiflayout {

// Pixel counts stop growing here (well beyond any budget), so no sum or
// product overflows.
inline constexpr qint64 saturatedPixels = qint64(1) << 62;

struct ItemDecode {
    // The item is made from other items (grid, overlay, identity wrapper).
    bool derived = false;
    // The size of the picture decoding gives: a grid's or an overlay's own
    // (from its data), a coded item's stated one (its 'ispe').
    QSize size;
    // Every pixel decoding makes on the way: the picture's, or the items it
    // is made of together when they add up to more than their places in it
    // (each reference of a tile counts, as each is decoded; tiles of one size
    // that reach past the picture's edge only do not), plus its alpha
    // picture. At most saturatedPixels.
    qint64 pixels = 0;
};

// The decoding of item `itemId` of the HEIF file open on `fd` (read with
// pread, the file offset is left alone). Nothing when the file's boxes, the
// item or anything it is made of cannot be read, or does not add up (a grid
// whose tiles are fewer or more than its rows and columns or lie a whole row
// or column beyond its size, an item that is made of itself, a coded item
// without a stated size).
std::optional<ItemDecode> itemDecode(int fd, std::uint32_t itemId);

// The same over the bytes of a whole file.
std::optional<ItemDecode> itemDecode(const QByteArray &file, std::uint32_t itemId);

} // namespace heiflayout
