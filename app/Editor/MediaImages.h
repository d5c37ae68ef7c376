#pragma once

#include "core/Document.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <vector>

namespace velto {

// The pictures that stand for media on screen: an image file downscaled, a
// video's first frame. Drawing asks while it draws and never waits: it gets a
// picture held in memory, or is told to draw a placeholder and called back
// once the picture is made. Pictures are decoded on worker threads at one of
// five sizes, kept in a memory cache bounded by cost, made at most once at a
// time per file and size; a file that failed is not tried again for 2 s.
namespace MediaImages {

struct Status {
    enum Kind { ready, loading, missing };
    Kind kind = missing;
    QImage image;
};

// The pixel size a picture drawn `points` long is made at: 256, 512, 1024,
// 2048 or 4096, at the primary screen's scale.
int bucket(qreal points);
// Pixels per point of the primary screen; 2 without a screen. Main thread only.
qreal screenScale();
int bucketForPixels(qreal pixels);
// Bytes a cached picture counts for: 4 a pixel, at least 4.
qint64 cost(const QImage& image);

// These read the file on the calling thread.
// An image scaled to fit maxPixel, the file's orientation applied.
QImage thumbnail(const QString& path, int maxPixel);
// A video's first frame scaled to fit maxPixel, turned as the video is shown;
// blocks up to `timeout` seconds, and gives up at the first decoding error.
QImage posterImage(const QString& path, int maxPixel, double timeout = 10);
// An image's size in pixels as shown, its orientation applied; none for
// anything unreadable. The known one is looked up once per path.
std::optional<QSize> imageSize(const QString& path);
std::optional<QSize> knownImageSize(const QString& path);
// Width over height as shown; none for files and anything unreadable.
std::optional<double> ratio(const QString& path, MediaType type);
// Quarter turns clockwise a video is shown turned by (0 to 3), from its display matrix.
int videoQuarterTurns(const QString& path);

class Cache {
public:
    static constexpr qint64 costLimit = 64 * 1024 * 1024;
    static constexpr double failureBackoff = 2;

    // Loads hand their pictures back through `scheduler`, which must outlive
    // the cache. The application's one is shared by its editors and thumbnails.
    explicit Cache(Scheduler& scheduler);
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    Status picture(const QString& path, bool video, int bucket, std::function<void()> redraw);
    // What is known of a picture without asking for it: ready, or failed
    // lately (missing); none while it is unknown or still loading.
    std::optional<Status> known(const QString& path, int bucket);
    // Loads started since the cache was made.
    int loadsStarted() const { return m_loads; }
    // Waits at most `msecs` for the workers; their results still come through the scheduler.
    bool waitForWorkers(int msecs) { return m_pool.waitForDone(msecs); }

private:
    void finish(const QString& key, QImage image);

    Scheduler& m_scheduler;
    QCache<QString, QImage> m_cache;
    QHash<QString, std::vector<std::function<void()>>> m_listeners;
    QHash<QString, double> m_failed;
    QThreadPool m_pool;
    int m_loads = 0;
    Lifetime m_lifetime;
};

// The video backend that decodes MP4 without extra plugins; chosen before
// the first media object is made.
void chooseBackend();

} // namespace MediaImages

} // namespace velto
