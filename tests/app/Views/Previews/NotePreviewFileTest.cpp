/*
 * Checks the byte layout of an encoded preview, that decoding gives back the exact pixels, and
 * that decoding yields a null image for damaged bytes or an unexpected size. The tests share one
 * generated picture; the damage test alters a fresh copy of its encoding for each changed field,
 * so each failure has one cause.
 */
#include "app/Views/Previews/NotePreviewFile.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace velto {
namespace {

// Pixels of every kind a thumbnail holds: clear, opaque ink, half-covered edges.
QImage samplePicture(int width = 5, int height = 3)
{
    // Alpha runs with the position: (0, 0) is clear, and (1, 2) gives 61 + 194 = 255, opaque.
    // qRgba keeps the low eight bits of each colour, so wide pictures wrap around instead of
    // overflowing.
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qPremultiply(qRgba(40 * x, 90 * y, 7 * (x + y), (x * 61 + y * 97) % 256)));
    return image;
}

TEST(NotePreviewFile, HeaderThenThePixelsPacked)
{
    const QImage image = samplePicture(2, 1);
    const QByteArray bytes = NotePreviewFile::encode(image);
    ASSERT_GT(bytes.size(), NotePreviewFile::headerSize);
    // The length is given because the header holds zero bytes, where a plain string would end.
    // Width 2 and height 1 are stored big-endian.
    const QByteArray header = QByteArray("VTHB\x01\x01\x00\x00"
                                         "\x00\x00\x00\x02"
                                         "\x00\x00\x00\x01",
        16);
    EXPECT_EQ(bytes.first(16), header);
    // The length counts the packed pixels alone, without the header.
    EXPECT_EQ(qFromBigEndian<quint32>(bytes.constData() + 16), quint32(bytes.size() - NotePreviewFile::headerSize));
    const QByteArray pixels = qUncompress(bytes.sliced(NotePreviewFile::headerSize));
    // Two pixels of four bytes each make 8, with no padding at the end of the row.
    EXPECT_EQ(pixels, QByteArray(reinterpret_cast<const char*>(image.constBits()), 8));
}

TEST(NotePreviewFile, ReadsBackEveryPixelExactly)
{
    for (const QSize size : {QSize(1, 1), QSize(5, 3), QSize(424, 302)}) {
        const QImage image = samplePicture(size.width(), size.height());
        const QImage back = NotePreviewFile::decode(NotePreviewFile::encode(image), size);
        ASSERT_EQ(back.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(back, image) << size.width() << "x" << size.height();
    }
    // Another layout is stored as the same pixels premultiplied.
    const QImage argb = samplePicture().convertToFormat(QImage::Format_ARGB32);
    // The expected picture is converted from argb and not taken from the sample, since undoing the
    // premultiplying rounds the colours.
    EXPECT_EQ(NotePreviewFile::decode(NotePreviewFile::encode(argb), argb.size()),
        argb.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
}

TEST(NotePreviewFile, AnythingDamagedOrOfAnotherSizeReadsAsNone)
{
    const QByteArray good = NotePreviewFile::encode(samplePicture());
    // The untouched bytes must decode, or the cases below would prove nothing.
    ASSERT_FALSE(NotePreviewFile::decode(good, QSize(5, 3)).isNull());
    const auto changed = [&](const std::function<void(QByteArray&)>& change) {
        QByteArray bytes = good;
        change(bytes);
        return bytes;
    };
    // Overwrites four bytes at an offset, big-endian like the header.
    const auto word = [](QByteArray& bytes, int at, quint32 value) { qToBigEndian(value, bytes.data() + at); };
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize size = QSize(5, 3);
    };
    // Offset 4 holds the version, 5 the pixel layout, 8 the width and 16 the packed length. Asking
    // for 3 by 5 keeps the count of 15 pixels, so the sides themselves must be compared. The
    // garbled byte lies in the checksum that ends zlib data, so unpacking fails.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"the header only", good.first(NotePreviewFile::headerSize)},
        {"cut short", good.first(good.size() - 1)},
        {"a byte too many", good + '\0'},
        {"a PNG file", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"another version", changed([](QByteArray& b) { b[4] = 2; })},
        {"another pixel layout", changed([](QByteArray& b) { b[5] = 2; })},
        {"another width", changed([&](QByteArray& b) { word(b, 8, 6); })},
        {"another size asked for", good, QSize(3, 5)},
        {"a length past the end", changed([&](QByteArray& b) { word(b, 16, quint32(good.size())); })},
        {"pixels said to be many more", changed([&](QByteArray& b) { word(b, 20, 0x7fffffff); })},
        {"the packed pixels garbled", changed([](QByteArray& b) { b[b.size() - 3] = char(~b[b.size() - 3]); })},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(NotePreviewFile::decode(c.bytes, c.size).isNull()) << c.what;
}

} // namespace
} // namespace velto
