/*
 * Checks how pictures and videos are measured, decoded to a limited size and cached. The first
 * tests call the decoding functions directly on files written to a temporary folder or on videos
 * named by build macros, and skip themselves where the macros are not defined. The cache tests
 * follow the path of a request: the first ask starts a load on a worker and answers loading, the
 * result comes back through the scheduler, and later asks are answered from memory. A test must
 * therefore wait for the workers and then run the scheduler before it looks at results.
 */
#include "app/Editor/MediaImages.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QtEndian>

#include <libheif/heif.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// A JPEG of the given stored size whose EXIF data says how it is shown.
QByteArray jpegWithOrientation(QSize stored, quint8 orientation)
{
    // The pixels keep their stored size and are not turned. The orientation tag alone makes the
    // shown shape differ.
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    // APP1: "Exif", a big-endian TIFF header and one IFD entry, Orientation (0x0112) as a SHORT.
    const QByteArray exif = QByteArray::fromHex("FFE10022457869660000"
                                                "4D4D002A00000008"
                                                "0001"
                                                "011200030000000100")
        + char(orientation)
        + QByteArray::fromHex("0000"
                              "00000000");
    // A JPEG opens with a two-byte start marker, and the segment has to come directly after it,
    // ahead of the encoder's own segments.
    return jpeg.left(2) + exif + jpeg.mid(2);
}

TEST(MediaImages, BucketsAndCosts)
{
    // Sizes round up to the next power of two, from 256 at least to 4096 at most: 257 gives 512,
    // 600 gives 1024, and 6000 is held to 4096.
    const struct {
        qreal pixels;
        int bucket;
    } buckets[] = {{1, 256}, {256, 256}, {257, 512}, {256 * 2, 512}, {300 * 2, 1024}, {128 * 2, 256},
        {2048, 2048}, {2049, 4096}, {3000 * 2, 4096}};
    for (const auto& c : buckets)
        EXPECT_EQ(MediaImages::bucketForPixels(c.pixels), c.bucket) << c.pixels;
    // The cost is the size in bytes: 1024 × 768 × 4 = 3,145,728. A null image still costs
    // something, so it does not count as free.
    EXPECT_EQ(MediaImages::cost(QImage(1024, 768, QImage::Format_ARGB32)), 3'145'728);
    EXPECT_EQ(MediaImages::cost(QImage()), 4);
}

TEST(MediaImages, RatiosFollowHowThePictureIsShown)
{
    test::TempDir dir;
    // Orientation 6 means a quarter turn, so 400 × 300 is shown as 300 × 400 and the ratio is
    // 0.75.
    dir.write(u"turned.jpg"_s, jpegWithOrientation({400, 300}, 6));
    dir.write(u"upright.jpg"_s, jpegWithOrientation({400, 300}, 1));
    // The file starts with a real PNG signature, so the failure has to be noticed while reading
    // what follows it.
    dir.write(u"broken.png"_s, "\x89PNG\r\n\x1a\n not really");
    // The type counts as well as the content: the same readable JPEG has no ratio when it is
    // attached as a plain file.
    const struct {
        QString name;
        MediaType type;
        std::optional<double> ratio;
    } cases[] = {
        {u"turned.jpg"_s, MediaType::image, 0.75},
        {u"upright.jpg"_s, MediaType::image, 400.0 / 300.0},
        {u"broken.png"_s, MediaType::image, std::nullopt},
        {u"absent.png"_s, MediaType::image, std::nullopt},
        {u"turned.jpg"_s, MediaType::file, std::nullopt},
        {u"broken.png"_s, MediaType::video, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto ratio = MediaImages::ratio(dir.file(c.name), c.type);
        // Has to stop the test on a mismatch, because the expected ratio is dereferenced below
        // whenever a ratio was found.
        ASSERT_EQ(ratio.has_value(), c.ratio.has_value()) << c.name.toStdString();
        if (ratio) {
            EXPECT_NEAR(*ratio, *c.ratio, 1e-9) << c.name.toStdString();
        }
    }
    // The picture itself is turned upright, and made no larger than asked.
    const QImage turned = MediaImages::thumbnail(dir.file(u"turned.jpg"_s), 256);
    // The upright 300 × 400 picture is fitted into 256, giving 192 × 256.
    EXPECT_EQ(turned.size(), QSize(192, 256));
}

// Encodes a flat 64 × 32 picture; false where libheif has no encoder for the format.
bool writeHeif(const QString& path, heif_compression_format format)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    // Set up ahead of the early return, so that all ways out release what was made. It captures by
    // reference because the encoder and the image are filled in later, and it passes over those
    // still null.
    const auto release = qScopeGuard([&] {
        if (encoder)
            heif_encoder_release(encoder);
        if (image)
            heif_image_release(image);
        heif_context_free(context);
    });
    if (heif_context_get_encoder_for_format(context, format, &encoder).code != heif_error_Ok)
        return false;
    heif_image_create(64, 32, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, 64, 32, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows may be padded, so a row starts at y × stride while 64 × 3 bytes of it are written. Each
    // row is one grey, from 0 to 31 × 8 = 248, which fits a byte.
    for (int y = 0; y < 32; ++y)
        std::fill(plane + y * stride, plane + y * stride + 64 * 3, uint8_t(y * 8));
    heif_encoder_set_lossy_quality(encoder, 60);
    return heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok
        && heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
}

TEST(MediaImages, HeifAndAvifPicturesAreDecoded)
{
    test::TempDir dir;
    const struct {
        QString name;
        heif_compression_format format;
    } cases[] = {{u"photo.heic"_s, heif_compression_HEVC}, {u"photo.avif"_s, heif_compression_AV1}};
    for (const auto& c : cases) {
        // A missing encoder is reported as a failure rather than skipped, and the loop goes on so
        // that the other format is still tried.
        if (!writeHeif(dir.file(c.name), c.format)) {
            ADD_FAILURE() << "libheif could not write " << c.name.toStdString();
            continue;
        }
        EXPECT_EQ(MediaImages::ratio(dir.file(c.name), MediaType::image), 2.0) << c.name.toStdString();
        // A picture smaller than the limit is not enlarged. With a limit of 32, the next check has
        // it halved to 32 × 16.
        EXPECT_EQ(MediaImages::thumbnail(dir.file(c.name), 256).size(), QSize(64, 32))
            << c.name.toStdString();
        EXPECT_EQ(MediaImages::thumbnail(dir.file(c.name), 32).size(), QSize(32, 16)) << c.name.toStdString();
    }
}

TEST(MediaImages, RotatedVideoHasItsShownRatioAndPoster)
{
#ifndef VELTO_ROTATED_VIDEO
    GTEST_SKIP() << "ffmpeg was not there to make the video";
#else
    const QString video = QStringLiteral(VELTO_ROTATED_VIDEO);
    // Stored 64 × 36, shown turned a quarter counter-clockwise.
    EXPECT_EQ(MediaImages::videoQuarterTurns(video), 3);
    const auto ratio = MediaImages::ratio(video, MediaType::video);
    ASSERT_TRUE(ratio.has_value());
    EXPECT_NEAR(*ratio, 0.5625, 1e-9);
    const QImage poster = MediaImages::posterImage(video, 256);
    ASSERT_FALSE(poster.isNull());
    EXPECT_EQ(poster.size(), QSize(36, 64));
#endif
}

// Posters are decoded no larger than they are shown: an 8,192-pixel video
// took the process past a gigabyte. They keep the colours and the shape the
// video is shown with.
TEST(MediaImages, PostersAreMadeAtTheSizeAskedWithTheirColoursAndShape)
{
#ifndef VELTO_POSTER_VIDEOS
    GTEST_SKIP() << "ffmpeg was not there to make the videos";
#else
    const QString folder = QStringLiteral(VELTO_POSTER_VIDEOS);
    // Asking for 1024 gives red.mp4 at 320 × 240, since posters are not enlarged. Asking for 256
    // scales it to 256 × 192 with the same shape.
    const struct {
        const char* name;
        int maxPixel;
        QSize size;
    } cases[] = {
        {"red.mp4", 256, {256, 192}},
        {"red.mp4", 1024, {320, 240}},
        {"red.avi", 256, {256, 192}},
        {"red.avi", 100, {100, 75}},
        {"wide.mp4", 256, {256, 96}},
    };
    for (const auto& c : cases) {
        const QImage poster = MediaImages::posterImage(folder + u'/' + QLatin1StringView(c.name), c.maxPixel);
        ASSERT_FALSE(poster.isNull()) << c.name;
        EXPECT_EQ(poster.size(), c.size) << c.name << " at " << c.maxPixel;
        // The limits are loose because lossy video shifts colours a little, yet swapped channels
        // would still fail.
        const QColor middle = poster.pixelColor(poster.rect().center());
        EXPECT_GT(middle.red(), 200) << c.name;
        EXPECT_LT(middle.green(), 60) << c.name;
        EXPECT_LT(middle.blue(), 60) << c.name;
    }
#endif
}

// A damaged video held a worker for the whole time-out; it gives up at the
// first error, long before.
TEST(MediaImages, ADamagedVideoGivesNoPosterWithoutWaitingOutItsTime)
{
#ifndef VELTO_POSTER_VIDEOS
    GTEST_SKIP() << "ffmpeg was not there to make the videos";
#else
    test::TempDir dir;
    QFile video(QStringLiteral(VELTO_POSTER_VIDEOS "/red.mp4"));
    ASSERT_TRUE(video.open(QIODevice::ReadOnly));
    QByteArray bytes = video.readAll();
    // Every frame spoilt; the headers and the index of frames left whole.
    const qsizetype data = bytes.indexOf("mdat");
    // Also catches the -1 that indexOf gives when the type is not found.
    ASSERT_GE(data, 4);
    const qsizetype end = data - 4 + qFromBigEndian<quint32>(bytes.constData() + data - 4);
    ASSERT_LE(end, bytes.size());
    std::fill(bytes.begin() + data + 4, bytes.begin() + end, char(0xff));
    dir.write(u"damaged.mp4"_s, bytes);
    dir.write(u"empty.mp4"_s, {});

    constexpr double timeout = 120;
    for (const QString& name : {u"damaged.mp4"_s, u"empty.mp4"_s, u"absent.mp4"_s}) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(MediaImages::posterImage(dir.file(name), 256, timeout).isNull()) << name.toStdString();
        // A quarter of the time-out, 30 seconds, leaves room for a slow machine while still
        // showing that the time-out was not waited for.
        EXPECT_LT(clock.elapsed(), timeout * 1000 / 4) << name.toStdString();
    }
#endif
}

class MediaCacheTest : public ::testing::Test {
protected:
    // Lets the workers finish and their results arrive.
    void settle()
    {
        // Finished workers are not enough: their results are delivered by the scheduler, so
        // callbacks run in the second step.
        ASSERT_TRUE(cache.waitForWorkers(test::patienceMs));
        scheduler.runPending();
    }

    test::TempDir dir;
    ManualScheduler scheduler;
    // Declared last, so it is destroyed first, while the scheduler it was given and the folder it
    // reads from still exist.
    MediaImages::Cache cache {scheduler};
};

TEST_F(MediaCacheTest, ConcurrentAsksShareOneLoadAndHearInOrder)
{
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.file(u"a.png"_s)));
    const QString path = dir.file(u"a.png"_s);
    QStringList heard;
    EXPECT_EQ(
        cache.picture(path, false, 512, [&] { heard << u"first"_s; }).kind, MediaImages::Status::loading);
    // This ask comes while the first load is still under way. It joins that load, and its callback
    // is kept behind the first one.
    EXPECT_EQ(
        cache.picture(path, false, 512, [&] { heard << u"second"_s; }).kind, MediaImages::Status::loading);
    settle();
    EXPECT_EQ(heard, (QStringList {u"first"_s, u"second"_s}));
    EXPECT_EQ(cache.loadsStarted(), 1);
    // A ready answer comes back in the return value, and its callback is not called: the count of
    // callbacks heard is still 2 at the end.
    const MediaImages::Status ready = cache.picture(path, false, 512, [&] { heard << u"late"_s; });
    ASSERT_EQ(ready.kind, MediaImages::Status::ready);
    EXPECT_EQ(ready.image.size(), QSize(512, 384));
    // Another size is another load; a deleted file keeps answering from memory.
    EXPECT_EQ(cache.picture(path, false, 256, {}).kind, MediaImages::Status::loading);
    settle();
    // The file goes after both sizes are loaded, so the next answer can only come from memory.
    QFile::remove(path);
    EXPECT_EQ(cache.picture(path, false, 512, {}).kind, MediaImages::Status::ready);
    EXPECT_EQ(cache.loadsStarted(), 2);
    EXPECT_EQ(heard.size(), 2);
}

TEST_F(MediaCacheTest, FailuresWaitTwoSecondsBeforeTheNextAttempt)
{
    dir.write(u"corrupt.jpg"_s, "\xFF\xD8\xFF garbage that is no picture");
    const QString path = dir.file(u"corrupt.jpg"_s);
    int redraws = 0;
    EXPECT_EQ(cache.picture(path, false, 1024, [&] { ++redraws; }).kind, MediaImages::Status::loading);
    settle();
    // A failed load calls back as well, so that whoever asked can redraw with the missing state.
    EXPECT_EQ(redraws, 1);
    // Still within the two seconds, so the failure is answered from memory and no load starts. The
    // further 0.2 makes 2.1 in all, and the next ask tries again.
    scheduler.advance(1.9);
    EXPECT_EQ(cache.picture(path, false, 1024, [&] { ++redraws; }).kind, MediaImages::Status::missing);
    EXPECT_EQ(cache.loadsStarted(), 1);
    scheduler.advance(0.2);
    EXPECT_EQ(cache.picture(path, false, 1024, [&] { ++redraws; }).kind, MediaImages::Status::loading);
    EXPECT_EQ(cache.loadsStarted(), 2);
    settle();
    // Two calls for three asks: the one answered missing left no callback behind.
    EXPECT_EQ(redraws, 2);

    // No file: missing at once, without a load or a callback.
    EXPECT_EQ(cache.picture(dir.file(u"none.png"_s), false, 256, [&] { ++redraws; }).kind,
        MediaImages::Status::missing);
    EXPECT_EQ(cache.loadsStarted(), 2);
}

} // namespace
} // namespace velto
