/*
 * Turns image and video files into pictures that fit a square of a given pixel size, and keeps the
 * results for drawing. Cache::picture answers from the cache, from a recent failure or from a load
 * under way, and otherwise starts a worker that runs thumbnail or posterImage. The worker posts
 * its image through the scheduler to finish, which stores it or notes the failure and then calls
 * the waiting redraws. The cache, failure and listener tables have no lock, so picture, known and
 * finish must run on one thread. The worker itself touches none of them.
 */
#include "app/Editor/MediaImages.h"

#include "app/Editor/MediaModule.h"
#include "app/Editor/PicturesModule.h"
#include "platform/Modules.h"
#include "platform/Threading.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QTransform>

#include <cmath>
#include <memory>

namespace velto::MediaImages {

namespace {

// Decoding refuses pictures that would need more than this, in MiB.
constexpr int allocationLimit = 256;

// The size is part of the key, so one file at 256 and at 512 is loaded, cached and marked as
// failed separately.
QString keyOf(const QString& path, int bucket)
{
    return path + u'@' + QString::number(bucket);
}

QImage fitted(QImage image, int maxPixel)
{
    if (image.isNull() || std::max(image.width(), image.height()) <= maxPixel)
        return image;
    return image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool isHeifName(const QString& path)
{
    // Goes by the name alone, in any letter case; the content is not looked at.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"heic" || suffix == u"heif" || suffix == u"avif";
}

std::optional<VideoProbe> probeVideo(const QString& path)
{
    const MediaModule* media = MediaModule::load();
    return media ? media->probe(path) : std::nullopt;
}

} // namespace

int bucketForPixels(qreal pixels)
{
    // Rounds up, so 300 pixels give 512. Anything over 2048 gives 4096, even when more pixels were
    // asked for.
    for (int size : {256, 512, 1024, 2048})
        if (pixels <= size)
            return size;
    return 4096;
}

int bucket(qreal points)
{
    return bucketForPixels(points * screenScale());
}

qreal screenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2;
}

qint64 cost(const QImage& image)
{
    // Widened to 64 bits before multiplying. A null image has no pixels and counts as 4.
    return std::max<qint64>(4 * qint64(image.width()) * image.height(), 4);
}

QImage thumbnail(const QString& path, int maxPixel)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimit);
    const QSize size = reader.size();
    // Scales down while decoding and never up: 4000 by 3000 at 512 is read as 512 by 384. The box
    // is square, so the fit still holds after the orientation swaps the sides.
    if (size.isValid() && std::max(size.width(), size.height()) > maxPixel)
        reader.setScaledSize(size.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull() && isHeifName(path)) {
        if (const PicturesModule* pictures = PicturesModule::load())
            image = pictures->decode(path);
    }
    return fitted(std::move(image), maxPixel);
}

void chooseBackend()
{
    // Debian's default backend needs extra plugins for MP4; the FFmpeg one does not.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QImage posterImage(const QString& path, int maxPixel, double timeout)
{
    const MediaModule* media = MediaModule::load();
    QImage frame = media ? media->firstFrame(path, maxPixel, timeout) : QImage();
    if (frame.isNull())
        return {};
    // The decoder hands frames over as stored; the display matrix says how they are shown.
    if (const int turns = videoQuarterTurns(path))
        frame = frame.transformed(QTransform().rotate(90 * turns));
    return fitted(std::move(frame), maxPixel);
}

int videoQuarterTurns(const QString& path)
{
    const auto probe = probeVideo(path);
    return probe ? probe->quarterTurns : 0;
}

std::optional<QSize> imageSize(const QString& path)
{
    QImageReader reader(path);
    QSize size = reader.size();
    // The flag is also part of the 270 degree turn and the mirrored quarter turns, so each of
    // these swaps width and height.
    if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    if (!size.isValid() && isHeifName(path)) {
        if (const PicturesModule* pictures = PicturesModule::load())
            size = pictures->size(path);
    }
    // Zero is refused as well as invalid sizes, which lets ratio divide by the height.
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

std::optional<QSize> knownImageSize(const QString& path)
{
    // Attachment files never change under their name: one look at each.
    static Mutex lock;
    static QHash<QString, std::optional<QSize>> sizes;
    {
        // Held only for the lookup, so a slow file does not block other callers. Two threads may
        // then both read a new path; the later insert replaces the earlier one. Unreadable files
        // are remembered too, as an empty value.
        MutexLock locked(lock);
        if (const auto found = sizes.constFind(path); found != sizes.cend())
            return *found;
    }
    const std::optional<QSize> size = imageSize(path);
    MutexLock locked(lock);
    if (sizes.size() >= 4096)
        sizes.clear();
    sizes.insert(path, size);
    return size;
}

std::optional<double> ratio(const QString& path, MediaType type)
{
    switch (type) {
    case MediaType::file:
        return std::nullopt;
    case MediaType::image: {
        const std::optional<QSize> size = imageSize(path);
        if (!size)
            return std::nullopt;
        return double(size->width()) / size->height();
    }
    case MediaType::video: {
        const auto probe = probeVideo(path);
        if (!probe)
            return std::nullopt;
        // A 1920 by 1080 video turned once is shown 1080 wide, a ratio of 0.5625; two turns leave
        // it at 1.78.
        const bool turned = probe->quarterTurns % 2 == 1;
        return turned ? double(probe->height) / probe->width : double(probe->width) / probe->height;
    }
    }
    return std::nullopt;
}

// MARK: Cache

Cache::Cache(Scheduler& scheduler)
    : m_scheduler(scheduler)
{
    m_cache.setMaxCost(costLimit);
}

Cache::~Cache()
{
    // The lifetime ends before the wait, so results posted meanwhile carry an ended context. The
    // wait itself is needed because workers hold a pointer to this cache.
    m_lifetime.end();
    m_pool.waitForDone();
}

Status Cache::picture(const QString& path, bool video, int bucket, std::function<void()> redraw)
{
    const QString key = keyOf(path, bucket);
    if (const QImage* image = m_cache.object(key))
        return {Status::ready, *image};
    // A failure at 10.0 s answers missing until 12.0 s; after that the call goes on to a new try.
    if (const auto failed = m_failed.constFind(key);
        failed != m_failed.constEnd() && m_scheduler.now() - *failed < failureBackoff)
        return {Status::missing, {}};
    if (const auto waiting = m_listeners.find(key); waiting != m_listeners.end()) {
        if (redraw)
            waiting->push_back(std::move(redraw));
        return {Status::loading, {}};
    }
    if (!QFileInfo::exists(path)) {
        m_failed.insert(key, m_scheduler.now());
        return {Status::missing, {}};
    }
    // Makes the entry even without a redraw, since its presence is what marks the load as under
    // way. Only finish removes it.
    std::vector<std::function<void()>>& waiting = m_listeners[key];
    if (redraw)
        waiting.push_back(std::move(redraw));
    ++m_loads;
    Scheduler& scheduler = m_scheduler;
    const Scheduler::Context context(m_lifetime);
    m_pool.start([this, &scheduler, context, key, path, video, bucket] {
        QImage image = video ? posterImage(path, bucket) : thumbnail(path, bucket);
        scheduler.post(
            context, [this, key, image = std::move(image)]() mutable { finish(key, std::move(image)); });
    });
    return {Status::loading, {}};
}

std::optional<Status> Cache::known(const QString& path, int bucket)
{
    const QString key = keyOf(path, bucket);
    if (const QImage* image = m_cache.object(key))
        return Status {Status::ready, *image};
    if (const auto failed = m_failed.constFind(key);
        failed != m_failed.constEnd() && m_scheduler.now() - *failed < failureBackoff)
        return Status {Status::missing, {}};
    return std::nullopt;
}

void Cache::finish(const QString& key, QImage image)
{
    if (image.isNull()) {
        m_failed.insert(key, m_scheduler.now());
    } else {
        const qint64 bytes = cost(image);
        // The cache owns the new image and may evict others to make room. A 4096 by 4096 picture
        // costs exactly costLimit, so it fits, but alone.
        m_cache.insert(key, new QImage(std::move(image)), bytes);
    }
    // Taken out before the calls, so a redraw may ask for the same key again without changing the
    // list being walked. The outcome is already stored by then.
    const std::vector<std::function<void()>> waiting = m_listeners.take(key);
    for (const auto& action : waiting)
        action();
}

} // namespace velto::MediaImages

namespace velto {

const MediaModule* MediaModule::load()
{
    return Modules::load<MediaModule>("media");
}

const PicturesModule* PicturesModule::load()
{
    return Modules::load<PicturesModule>("pictures");
}

} // namespace velto
