#pragma once
// The two hashes of a file: the SHA-256 digest of its bytes (exact
// duplicates, copy verification, undo checks) and a 64-bit difference hash of
// its picture (near-duplicates). Both only read the file and may be called
// from any thread at the same time.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The SHA-256 of the file's bytes as 64 lower-case hexadecimal characters.
// Reads in blocks of at most 4 MiB (see readBufferSize()), so memory stays
// flat for large videos. Nothing when the path is not a regular file, the
// file cannot be opened or a read fails part-way: a digest is never made
// from part of a file.
std::optional<QString> sha256OfFile(const QString &path);

// The size of the one buffer that reads a file of `fileSize` bytes from
// start to end: the file and one byte more (the read that finds the end then
// comes right after), at least 64 KiB and at most `largest`. A run reads
// hundreds of thousands of small files on several threads at once; a buffer
// of the largest size for each of them grew the heap of every such thread
// by memory that no small file needs.
qint64 readBufferSize(qint64 fileSize, qint64 largest = 4 * 1024 * 1024);

// A digest's bytes as lower-case hexadecimal text, two characters per byte,
// in byte order, without separators.
QString digestHex(const QByteArray &digest);

// SHA-256 of bytes handed over in pieces (OpenSSL's EVP, as every digest of
// this program). hex() ends it; nothing when the library failed on the way.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(const char *data, qsizetype size);
    void add(QByteArrayView bytes) { add(bytes.data(), bytes.size()); }
    std::optional<QString> hex();

private:
    struct Context;
    Context *m_context;
    bool m_ok;
};

// The SHA-256 of bytes in memory.
QString sha256OfBytes(QByteArrayView bytes);

// The SHA-256 of everything an open file holds, read from its start with
// pread() (the descriptor's own offset is left alone). Nothing when a read
// fails part-way.
std::optional<QString> sha256OfDescriptor(int fd);

// The difference hash of the file's first image: the picture (as stored,
// without turning it upright) is squeezed to 9 by 8 grey pixels, aspect ratio
// not kept, transparent parts over black; bit r * 8 + c (bit 0 the least
// significant) is set when pixel c of row r (row 0 the top) is strictly
// brighter than its right neighbour. A flat image hashes to 0, a valid hash.
// Nothing when the file cannot be read as an image.
std::optional<std::uint64_t> perceptualHash(const QString &path);
