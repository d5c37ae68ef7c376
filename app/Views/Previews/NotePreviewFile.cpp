/*
 * Packs a picture's pixels behind a fixed header and unpacks them again when the size the caller
 * expects agrees. Encoding brings the pixels to one format first, so decoding can copy them back
 * in a single block. Decoding compares the stored lengths with those worked out from the size and
 * the byte count before it unpacks, and a mismatch gives a null image.
 */
#include "app/Views/Previews/NotePreviewFile.h"

#include <QtEndian>

#include <cstring>

namespace velto {

namespace {

constexpr char kMagic[4] = {'V', 'T', 'H', 'B'};
constexpr quint8 kVersion = 1;
constexpr quint8 kPremultipliedRGBA = 1;
// Writing is what a first start waits on; more effort buys little on pictures of text.
constexpr int kLevel = 1;

void putWord(char* at, quint32 value)
{
    qToBigEndian(value, at);
}

quint32 word(const char* at)
{
    return qFromBigEndian<quint32>(at);
}

} // namespace

QByteArray NotePreviewFile::encode(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return {};
    // 32-bit pixels leave no padding at the ends of the rows.
    const QByteArray packed = qCompress(image.constBits(), image.sizeInBytes(), kLevel);
    // Filling with zeros also sets bytes 6 and 7, which decode requires to be zero.
    QByteArray bytes(headerSize, '\0');
    char* header = bytes.data();
    std::memcpy(header, kMagic, 4);
    header[4] = char(kVersion);
    header[5] = char(kPremultipliedRGBA);
    putWord(header + 8, quint32(image.width()));
    putWord(header + 12, quint32(image.height()));
    putWord(header + 16, quint32(packed.size()));
    bytes += packed;
    return bytes;
}

QImage NotePreviewFile::decode(QByteArrayView bytes, QSize size)
{
    // The extra 4 bytes are the length prefix that qCompress puts before its data.
    if (bytes.size() < headerSize + 4 || size.isEmpty())
        return {};
    const char* header = bytes.data();
    if (std::memcmp(header, kMagic, 4) != 0 || quint8(header[4]) != kVersion
        || quint8(header[5]) != kPremultipliedRGBA || header[6] != 0 || header[7] != 0)
        return {};
    if (word(header + 8) != quint32(size.width()) || word(header + 12) != quint32(size.height())
        || word(header + 16) != quint64(bytes.size() - headerSize))
        return {};
    const QByteArrayView packed = bytes.sliced(headerSize);
    // zlib's own prefix names the unpacked length: it must be the picture's.
    const qint64 pixelBytes = qint64(size.width()) * size.height() * 4;
    // A 100 by 50 picture must say 20000 here, so a wrong length is turned down before qUncompress
    // acts on it.
    if (word(packed.data()) != quint64(pixelBytes))
        return {};
    const QByteArray pixels = qUncompress(reinterpret_cast<const uchar*>(packed.data()), packed.size());
    // Damaged data can still carry the right prefix and unpack to nothing.
    if (pixels.size() != pixelBytes)
        return {};
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull() || image.sizeInBytes() != pixelBytes)
        return {};
    std::memcpy(image.bits(), pixels.constData(), size_t(pixelBytes));
    return image;
}

} // namespace velto
