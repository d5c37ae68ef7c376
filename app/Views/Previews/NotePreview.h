#pragma once

#include "app/Editor/ObjectCell.h"
#include "app/Views/Previews/NotePreviewCache.h"
#include "app/Views/Previews/NotePreviewDisk.h"
#include "app/Views/Previews/NotePreviewDrawing.h"
#include "core/Attachments.h"
#include "core/Document.h"
#include "core/Store.h"
#include "core/Theme.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

// Draws the pictures of notes on the gallery's cards: the beginning of a
// note's card excerpt laid out by the editor's own layout and styling, at
// the card's size in pixels, in the palette, faces and text scale of the
// moment it was asked for. Jobs wait in a queue on the main thread, the
// newest request first, and are drawn one at a time on a worker thread from
// copies of all they need; finished pictures are kept in a memory cache
// bounded by pixel memory and, when nothing was missing from them, as files
// in a cache folder that survives restarts. Pictures drawn ahead only take
// free room in memory: the disk is where they are kept. The queue, the
// caches and every call are main thread only.
class Application;

class NotePreview {
public:
    using Size = PreviewSize;

    using Entry = NotePreviewCache::Entry;

    // Yields the document to draw, or none when the note is gone. Runs on a
    // worker thread and may block (it usually reads the store).
    using Excerpt = std::function<std::optional<RichDocument>()>;
    // Receives the thumbnail, or a null image when there is none. Called once.
    using Completion = std::function<void(QImage)>;
    using FilesFor = std::function<std::optional<AttachmentFiles>(const QString& id)>;
    using HeadFor = std::function<std::optional<RichDocument>(const QString& id)>;

    // A running load or draw-ahead. Cancelling a load whose job still waits
    // takes the job out of the queue and completes it with none; a job being
    // drawn finishes into the cache.
    class Request {
    public:
        Request() = default;
        void cancel();
        bool isCancelled() const;
        explicit operator bool() const { return m_state != nullptr; }

    private:
        friend class NotePreview;
        struct State;
        std::shared_ptr<State> m_state;
    };

    // Keeps the picture under a key in memory, whatever the budget, while a
    // card on screen shows it; letting go of the hold lets it go.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold();
        const QString& key() const { return m_key; }

    private:
        friend class NotePreview;
        NotePreview* m_owner = nullptr;
        std::weak_ptr<const void> m_alive;
        QString m_key;
    };

    // Pixel memory for the pictures, those on screen held beyond it: a few
    // screens of cards; the rest come back from disk in a few milliseconds.
    static constexpr qint64 memoryLimit = 33'554'432;
    // The page a thumbnail shows is this wide whatever the card's width.
    static constexpr qreal pageWidth = notePreviewPageWidth;

    // `folder` holds the files; `scheduler` brings results back and spaces the
    // jobs; pictures and posters come from `pictures`, which outlives the renderer.
    NotePreview(Scheduler& scheduler, MediaImages::Cache& pictures, QString folder,
        qint64 memoryBudget = memoryLimit);
    ~NotePreview();
    NotePreview(const NotePreview&) = delete;
    NotePreview& operator=(const NotePreview&) = delete;

    // The renderer of an application's galleries, on its event loop, with its cache folder.
    static std::unique_ptr<NotePreview> of(Application& app, MediaImages::Cache& pictures);
    // Follows the application: the renderer's changes raise its preview
    // epoch, which every thumbnail view watches, and notes changed elsewhere
    // are drawn again.
    void follow(Application& app);

    // MARK: Keys

    // The memory-cache key: changes with the note's date, its revision, the
    // theme version and the look.
    QString key(const NoteMeta& note, bool dark, Size size) const;
    // The disk key: the note's date, a fingerprint of what is drawn and the
    // look; no revision and no theme version, so an invalidation or a grain
    // change still finds the file.
    static QString diskKey(const NoteMeta& note, QStringView fingerprint, bool dark, Size size);
    // The appearance part both keys share.
    static QString look(bool dark, Size size);
    // A short digest of the document, for the disk key.
    static QString fingerprint(const RichDocument& excerpt);

    // MARK: Loading

    // The picture of the note: from memory at once, else from disk, else
    // drawn. `live` keeps the disk out of the way; `ahead` asks at the lowest
    // priority and only when there is neither a memory nor a disk copy (and
    // then completes with none).
    Request load(const NoteMeta& note, Excerpt excerpt, std::optional<AttachmentFiles> files, bool dark, Size size,
        bool live, bool ahead, Completion done);
    // Loads ahead, one note after the other, each note's job queued behind
    // every card's. `finished` is called once all were considered or the
    // request was cancelled.
    Request drawAhead(const QList<NoteMeta>& notes, HeadFor head, FilesFor files, bool dark, Size size,
        std::function<void()> finished = {});

    std::optional<Entry> cached(const QString& key);
    Hold hold(const QString& key);
    // Raises the note's revision, so its key changes, then calls onChange.
    void invalidate(const QString& id);
    // Several notes at once, calling onChange once.
    void invalidate(const QStringList& ids);
    qint64 revision(const QString& id) const { return m_revisions.value(id); }

    // Set by the gallery while its grid scrolls; no job starts meanwhile.
    bool scrolling() const { return m_scrolling; }
    void setScrolling(bool scrolling);
    // True from a top-level window's resize until 0.2 s after its last one.
    bool resizing() const { return m_resizing; }

    // Called after every invalidation.
    std::function<void()> onChange;
    // The settings' theme version; 0 unless set.
    std::function<int()> themeVersion;

    // Draws one thumbnail now, on this thread, in the current look; a null
    // image when it cannot. `missing` is set when a picture in it was still
    // loading; the note is invalidated once the picture is there.
    QImage render(const RichDocument& excerpt, const std::optional<AttachmentFiles>& files, bool dark, Size size,
        const QString& id, bool* missing = nullptr);

    // MARK: For tests and benchmarks

    qsizetype queuedJobs() const;
    // Whether a job is being drawn now.
    bool isDrawing() const { return m_drawing.has_value(); }
    qint64 renders() const { return m_renders; }
    const QString& folder() const { return m_disk.folder(); }
    // Waits at most `msecs` for the excerpt, drawing and disk work started
    // so far; their results still come through the scheduler.
    bool waitForBackground(int msecs);
    // Empties the memory cache.
    void clearMemory() { m_cache.clear(); }

private:
    QPointer<Application> m_followed;
    struct Job {
        quint64 token = 0;
        QString key;
        std::optional<QString> disk;
        QString id;
        RichDocument excerpt;
        std::optional<AttachmentFiles> files;
        // The look the key was made for: drawn in it whatever the settings are by then.
        Theme::Look look;
        Size size;
        // The note's revision when it was asked for: a picture of an older one is not kept.
        qint64 revision = 0;
        std::shared_ptr<Request::State> state;
        bool ahead = false;
    };
    struct Loaded;
    void excerptArrived(const std::shared_ptr<Request::State>& state, Job job, Loaded loaded, const NoteMeta& note,
        bool live);
    void enqueue(std::shared_ptr<Request::State> state, Job job);
    void pump();
    void step();
    void drawn(NotePreviewDrawn result);
    void store(const QString& key, const QImage& image, bool complete);
    static QString look(const Theme::Look& look, Size size);
    static QString diskKey(const NoteMeta& note, QStringView fingerprint, const Theme::Look& look, Size size);
    // Asks for the pictures a thumbnail lacked, to draw it again once they are there.
    void askForPictures(const QString& id, const QList<PreviewRendering::Picture>& pictures);
    void watchResizes();
    void windowResized();
    void cancelJob(quint64 token);


    Scheduler& m_scheduler;
    MediaImages::Cache& m_pictures;
    NotePreviewCache m_cache;
    QHash<QString, qint64> m_revisions;
    std::vector<Job> m_queue;
    // The job being drawn on m_drawer; one at a time, so the newest request is drawn next.
    std::optional<Job> m_drawing;
    bool m_pumping = false;
    bool m_scrolling = false;
    bool m_resizing = false;
    Scheduler::Handle m_resizeEnd;
    std::unique_ptr<QObject> m_resizeWatch;
    quint64 m_nextToken = 0;
    qint64 m_renders = 0;
    QThreadPool m_excerpts;
    QThreadPool m_drawer;
    NotePreviewDisk m_disk;
    Lifetime m_lifetime;
};

size_t qHash(const PreviewSize& size, size_t seed = 0);

} // namespace velto
