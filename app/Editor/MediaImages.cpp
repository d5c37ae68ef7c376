#include "app/Editor/MediaImages.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QMediaPlayer>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QTransform>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <libheif/heif.h>
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <memory>

namespace velto::MediaImages {

namespace {

// Decoding refuses pictures that would need more than this, in MiB.
constexpr int allocationLimit = 256;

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
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"heic" || suffix == u"heif" || suffix == u"avif";
}

struct HeifHandle {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;

    explicit HeifHandle(const QString& path)
        : context(heif_context_alloc())
    {
        if (context
            && heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code
                == heif_error_Ok)
            heif_context_get_primary_image_handle(context, &handle);
    }
    ~HeifHandle()
    {
        if (handle)
            heif_image_handle_release(handle);
        if (context)
            heif_context_free(context);
    }
};

// libheif applies the file's rotation and mirroring while decoding.
QImage heifImage(const QString& path, int maxPixel)
{
    HeifHandle file(path);
    if (!file.handle)
        return {};
    heif_image* decoded = nullptr;
    if (heif_decode_image(file.handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code
        != heif_error_Ok)
        return {};
    const auto release = qScopeGuard([&] { heif_image_release(decoded); });
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!data || width <= 0 || height <= 0)
        return {};
    return fitted(QImage(data, width, height, stride, QImage::Format_RGBA8888).copy(), maxPixel);
}

struct VideoProbe {
    int width = 0;
    int height = 0;
    int quarterTurns = 0;
};

// Only the local file is opened: no other protocol is allowed.
std::optional<VideoProbe> probeVideo(const QString& path)
{
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int opened = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;
    const auto close = qScopeGuard([&] { avformat_close_input(&context); });
    if (avformat_find_stream_info(context, nullptr) < 0)
        return std::nullopt;
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    const AVStream* stream = context->streams[index];
    VideoProbe probe;
    probe.width = stream->codecpar->width;
    probe.height = stream->codecpar->height;
    if (probe.width <= 0 || probe.height <= 0)
        return std::nullopt;
    const AVRational aspect = stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio
                                                                  : stream->codecpar->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0)
        probe.width = int(std::lround(probe.width * av_q2d(aspect)));
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size >= 9 * sizeof(int32_t)) {
        // The matrix turns counter-clockwise; the picture is shown turned the other way.
        const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        if (std::isfinite(degrees))
            probe.quarterTurns = int(((std::lround(degrees / 90) % 4) + 4) % 4);
    }
    return probe;
}

} // namespace

int bucketForPixels(qreal pixels)
{
    for (int size : {256, 512, 1024, 2048})
        if (pixels <= size)
            return size;
    return 4096;
}

int bucket(qreal points)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return bucketForPixels(points * (screen ? screen->devicePixelRatio() : 2));
}

qint64 cost(const QImage& image)
{
    return std::max<qint64>(4 * qint64(image.width()) * image.height(), 4);
}

QImage thumbnail(const QString& path, int maxPixel)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimit);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxPixel)
        reader.setScaledSize(size.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull() && isHeifName(path))
        return heifImage(path, maxPixel);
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
    chooseBackend();
    QEventLoop loop;
    QObject context;
    QMediaPlayer player;
    QVideoSink sink;
    QImage frame;
    player.setVideoSink(&sink);
    // The sink reports frames on the decoder's thread; the context brings them here.
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &context, [&](const QVideoFrame& videoFrame) {
        if (!frame.isNull() || !videoFrame.isValid())
            return;
        frame = videoFrame.toImage();
        if (!frame.isNull())
            loop.quit();
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &context, [&] { loop.quit(); });
    QObject::connect(
        &player, &QMediaPlayer::mediaStatusChanged, &context, [&](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::InvalidMedia || status == QMediaPlayer::EndOfMedia)
                loop.quit();
        });
    QTimer::singleShot(int(timeout * 1000), &context, [&] { loop.quit(); });
    player.setSource(QUrl::fromLocalFile(path));
    player.play();
    loop.exec();
    player.stop();
    if (frame.isNull())
        return {};
    // The backend hands frames over as stored; the display matrix says how they are shown.
    if (const int turns = videoQuarterTurns(path))
        frame = frame.transformed(QTransform().rotate(90 * turns));
    return fitted(std::move(frame), maxPixel);
}

int videoQuarterTurns(const QString& path)
{
    const auto probe = probeVideo(path);
    return probe ? probe->quarterTurns : 0;
}

std::optional<double> ratio(const QString& path, MediaType type)
{
    switch (type) {
    case MediaType::file:
        return std::nullopt;
    case MediaType::image: {
        QImageReader reader(path);
        QSize size = reader.size();
        if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            size.transpose();
        if (!size.isValid() && isHeifName(path)) {
            HeifHandle file(path);
            if (file.handle)
                size = QSize(
                    heif_image_handle_get_width(file.handle), heif_image_handle_get_height(file.handle));
        }
        if (size.width() <= 0 || size.height() <= 0)
            return std::nullopt;
        return double(size.width()) / size.height();
    }
    case MediaType::video: {
        const auto probe = probeVideo(path);
        if (!probe)
            return std::nullopt;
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
    m_lifetime.end();
    m_pool.waitForDone();
}

Status Cache::picture(const QString& path, bool video, int bucket, std::function<void()> redraw)
{
    const QString key = keyOf(path, bucket);
    if (const QImage* image = m_cache.object(key))
        return {Status::ready, *image};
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

void Cache::finish(const QString& key, QImage image)
{
    if (image.isNull()) {
        m_failed.insert(key, m_scheduler.now());
    } else {
        const qint64 bytes = cost(image);
        m_cache.insert(key, new QImage(std::move(image)), bytes);
    }
    const std::vector<std::function<void()>> waiting = m_listeners.take(key);
    for (const auto& action : waiting)
        action();
}

// MARK: The shared cache

Cache& shared()
{
    // Both live for the process: workers may still post while it ends.
    static QtScheduler* scheduler = new QtScheduler;
    static Cache* cache = [] {
        // A decode still running while the process exits would use the image
        // readers after Qt has taken them down: the application waits for it.
        qAddPostRoutine([] { cache->stopWorkers(); });
        return new Cache(*scheduler);
    }();
    return *cache;
}

Status picture(const QString& path, bool video, int bucket, std::function<void()> redraw)
{
    return shared().picture(path, video, bucket, std::move(redraw));
}

} // namespace velto::MediaImages
