#include "FileHash.h"

#include "ImageLoader.h"
#include "RegularFile.h"

#include <QFile>
#include <QImage>
#include <QRgb>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 blockSize = 4 * 1024 * 1024;

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

// Larger pictures are decoded at most this large before they are squeezed to
// 9 by 8: plenty for an average over each of the 72 cells, and JPEGs decode
// many times faster at a reduced scale. Smaller ones are used as they are.
constexpr int hashDecodeSide = 512;

// OpenSSL is set up without its clean-up at exit: threads of the pools that
// are never destroyed hash until the process ends, and a clean-up run by
// exit() would free what such a thread still uses, and leave behind the state
// of every thread that ends after it.
bool setUpOpenSsl()
{
    static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    return ready;
}

} // namespace

qint64 readBufferSize(qint64 fileSize, qint64 largest)
{
    constexpr qint64 smallest = 64 * 1024;
    if (fileSize < 0 || fileSize >= largest)
        return largest;
    return std::min(largest, std::max(smallest, fileSize + 1));
}

QString digestHex(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex());
}

struct Sha256::Context {
    bool ready = setUpOpenSsl(); // before anything of OpenSSL's
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> evp{EVP_MD_CTX_new()};
};

Sha256::Sha256() : m_context(new Context), m_ok(false)
{
    m_ok = m_context->ready && m_context->evp && EVP_DigestInit_ex(m_context->evp.get(), EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256()
{
    delete m_context;
}

void Sha256::add(const char *data, qsizetype size)
{
    if (m_ok && size > 0)
        m_ok = EVP_DigestUpdate(m_context->evp.get(), data, std::size_t(size)) == 1;
}

std::optional<QString> Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_context->evp.get(), digest, &length) != 1)
        return std::nullopt;
    m_ok = false;
    return digestHex(QByteArray(reinterpret_cast<const char *>(digest), int(length)));
}

QString sha256OfBytes(QByteArrayView bytes)
{
    Sha256 sha;
    sha.add(bytes);
    return sha.hex().value_or(QString());
}

std::optional<QString> sha256OfDescriptor(int fd)
{
    Sha256 sha;
    struct stat status = {};
    const qint64 size = readBufferSize(::fstat(fd, &status) == 0 ? qint64(status.st_size) : -1, blockSize);
    QByteArray block(size, Qt::Uninitialized);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, block.data(), std::size_t(size), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        sha.add(block.constData(), qsizetype(got));
        offset += got;
    }
    return sha.hex();
}

std::optional<QString> sha256OfFile(const QString &path)
{
    // The very regular file at `path`: never a link's target, and a pipe put
    // at the name is refused without waiting for a writer.
    const RegularFileDescriptor file = openRegularFileForReading(path);
    if (!file.isOpen())
        return std::nullopt;
    return sha256OfDescriptor(file.fd());
}

std::optional<std::uint64_t> perceptualHash(const QString &path)
{
    const QImage decoded = loadImage(path, ImageLoadOptions{hashDecodeSide, false});
    if (decoded.isNull())
        return std::nullopt;
    // Area-average down to 9 by 8. Premultiplied colour values are the
    // picture laid over black, so transparent parts count as dark.
    const QImage small = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(9, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (small.width() != 9 || small.height() != 8)
        return std::nullopt;
    std::uint64_t hash = 0;
    for (int r = 0; r < 8; ++r) {
        const auto *row = reinterpret_cast<const QRgb *>(small.constScanLine(r));
        for (int c = 0; c < 8; ++c) {
            const int left = qGray(qRed(row[c]), qGreen(row[c]), qBlue(row[c]));
            const int right = qGray(qRed(row[c + 1]), qGreen(row[c + 1]), qBlue(row[c + 1]));
            if (left > right)
                hash |= std::uint64_t(1) << (r * 8 + c);
        }
    }
    return hash;
}
