/*
 * Supplies note thumbnails from memory, disk or a fresh drawing. load() answers from memory at
 * once or fetches the excerpt on a worker; excerptArrived() then tries the disk, and enqueue()
 * takes what is still undrawn. pump() and step() hand one job at a time to the drawing thread, and
 * drawn() stores the result, completes the request and starts the next. Workers return through the
 * scheduler with a lifetime token, so queue and caches are touched on the main thread alone.
 * Invalidating raises a note's revision, which changes its memory key.
 */
#include "app/Views/Previews/NotePreview.h"

#include "app/Editor/MediaImages.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"

#include "core/Theme.h"
#include "platform/Crypto.h"
#include "platform/Threading.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

// Shortest decimal that reads back to the same value, always with a fraction: 12.0, 12.5.
QString decimal(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += ".0"_L1;
    return text;
}

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// Keeps the milliseconds as a fraction: 1500 ms gives 1.5 and 2000 ms gives 2.0, so two edits
// within one second still get different keys.
QString seconds(const QDateTime& date)
{
    return decimal(double(date.toMSecsSinceEpoch()) / 1000.0);
}

// How long after a window's last resize event its resize counts as over.
constexpr double kResizeSettle = 0.2;

// Sees every top-level window's resize; a window being dragged larger sends one per frame.
class ResizeWatch final : public QObject {
public:
    explicit ResizeWatch(std::function<void()> onResize) : m_onResize(std::move(onResize))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // isWidgetType() must come before the cast, since the filter sees the events of plain
        // QObjects too. Returning false lets each event go on to its receiver.
        if (event->type() == QEvent::Resize && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow())
            m_onResize();
        return false;
    }

private:
    std::function<void()> m_onResize;
};

} // namespace

// MARK: Size

size_t qHash(const PreviewSize& size, size_t seed)
{
    return qHashMulti(seed, size.width, size.height, size.scale);
}

// MARK: Request

struct NotePreview::Request::State {
    // A plain pointer, to be followed only while alive has not expired: a Request may outlive its
    // NotePreview.
    NotePreview* owner = nullptr;
    std::weak_ptr<const void> alive;
    bool cancelled = false;
    // The job's token while it waits in the queue.
    quint64 token = 0;
    Completion done;
    // A draw-ahead hands the cancellation on to the load it waits for.
    std::function<void()> onCancel;

    // Empties done before calling it, so a completion that leads back here finds nothing to call
    // and runs once at most.
    void finish(QImage image)
    {
        if (Completion call = std::exchange(done, nullptr))
            call(std::move(image));
    }
};

// A waiting job leaves the queue and completes with a null image here. With token 0 the load is
// elsewhere: before the queue the flag makes the next stage complete it with none, and during
// drawing the picture is finished and delivered. A second cancel does nothing.
void NotePreview::Request::cancel()
{
    if (!m_state || m_state->cancelled)
        return;
    assertMainThread();
    m_state->cancelled = true;
    if (m_state->token && !m_state->alive.expired())
        m_state->owner->cancelJob(m_state->token);
    if (std::function<void()> onCancel = std::exchange(m_state->onCancel, nullptr))
        onCancel();
}

bool NotePreview::Request::isCancelled() const
{
    return m_state && m_state->cancelled;
}

// What the excerpt worker sends back. No excerpt means the note is gone; the fingerprint stays
// empty for live loads, which use no disk key.
struct NotePreview::Loaded {
    std::optional<RichDocument> excerpt;
    QString fingerprint;
};

// MARK: Life

NotePreview::NotePreview(
    Scheduler& scheduler, MediaImages::Cache& pictures, QString folder, qint64 memoryBudget)
    : m_scheduler(scheduler)
    , m_pictures(pictures)
    , m_cache(memoryBudget)
    , m_disk(scheduler, std::move(folder))
{
    // One at a time: the store answers one read at a time anyway, and the
    // answers come back in the order they were asked for.
    m_excerpts.setMaxThreadCount(1);
    // One drawing at a time, so the newest request is always the next one drawn.
    m_drawer.setMaxThreadCount(1);
}

NotePreview::~NotePreview()
{
    // The lifetime ends before the waits. Both pools must then run dry, because their tasks reach
    // m_scheduler through this.
    m_lifetime.end();
    m_excerpts.waitForDone();
    m_drawer.waitForDone();
}

std::unique_ptr<NotePreview> NotePreview::of(Application& app, MediaImages::Cache& pictures)
{
    auto preview = std::make_unique<NotePreview>(
        app.scheduler(), pictures, NotePreviewDisk::defaultFolder(app.switches().data));
    preview->follow(app);
    return preview;
}

void NotePreview::follow(Application& app)
{
    const QPointer<Application> self(&app);
    // Both callbacks hold a QPointer, so once the application is destroyed a change is ignored and
    // the theme version reads 0.
    onChange = [self] {
        if (self)
            self->index().bumpPreviewEpoch();
    };
    themeVersion = [self] { return self ? self->preferences().themeVersion() : 0; };
    // Each change once, however often the same application is followed.
    if (m_followed == self)
        return;
    m_followed = self;
    QObject::connect(&app.index(), &NoteIndex::notesChangedElsewhere, &app,
        m_lifetime.bind([this](const QStringList& ids) { invalidate(ids); }));
}

qsizetype NotePreview::queuedJobs() const
{
    return qsizetype(m_queue.size());
}

bool NotePreview::waitForBackground(int msecs)
{
    if (!m_excerpts.waitForDone(msecs) || !m_drawer.waitForDone(msecs))
        return false;
    m_disk.waitForIdle();
    return true;
}

// MARK: Keys

QString NotePreview::look(bool dark, Size size)
{
    Theme::Look current = Theme::currentLook();
    // The caller's dark flag wins over the current theme's, so a thumbnail can be asked for in
    // either appearance.
    current.dark = dark;
    return look(current, size);
}

QString NotePreview::look(const Theme::Look& look, Size size)
{
    // Any change to this text, its leading v2 included, changes both the memory and the disk keys,
    // so pictures already on disk are no longer found and get drawn again.
    return u"v2|"_s + boolText(look.dark) + u'|' + PaletteNames::toString(look.palette) + u'|'
        + decimal(look.scale) + u'|' + boolText(look.defaultRTL) + u'|'
        + EditorFonts::toString(look.editorFont) + u'|' + ArabicFonts::toString(look.arabic) + u'|'
        + QString::number(size.width) + u'x' + QString::number(size.height) + u'@' + decimal(size.scale);
}

// Note a, modified at 1500 ms, with revision 2 and theme version 3, gives a|1.5|2|0|3| followed by
// the look. A note never invalidated has revision 0.
QString NotePreview::key(const NoteMeta& note, bool dark, Size size) const
{
    return note.id + u'|' + seconds(note.modified) + u'|' + QString::number(m_revisions.value(note.id)) + u"|0|"_s
        + QString::number(themeVersion ? themeVersion() : 0) + u'|' + look(dark, size);
}

QString NotePreview::diskKey(const NoteMeta& note, QStringView fingerprint, bool dark, Size size)
{
    return note.id + u'|' + seconds(note.modified) + u'|' + fingerprint.toString() + u'|' + look(dark, size);
}

// Takes the look captured with the job, as the current one may have changed while the excerpt was
// read. Its text must match the public overload's for the same look, or files would not be found
// again.
QString NotePreview::diskKey(
    const NoteMeta& note, QStringView fingerprint, const Theme::Look& look, Size size)
{
    return note.id + u'|' + seconds(note.modified) + u'|' + fingerprint.toString() + u'|'
        + NotePreview::look(look, size);
}

QString NotePreview::fingerprint(const RichDocument& excerpt)
{
    // Eight bytes of the hash make 16 hex digits.
    return QString::fromLatin1(Crypto::sha256(excerpt.encoded()).first(8).toHex());
}

// MARK: Loading

NotePreview::Request NotePreview::load(const NoteMeta& note, Excerpt excerpt, std::optional<AttachmentFiles> files,
    bool dark, Size size, bool live, bool ahead, Completion done)
{
    assertMainThread();
    watchResizes();
    Request request;
    request.m_state = std::make_shared<Request::State>();
    const std::shared_ptr<Request::State>& state = request.m_state;
    state->owner = this;
    state->alive = m_lifetime.token();
    state->done = std::move(done);

    const QString k = key(note, dark, size);
    if (const Entry* entry = m_cache.find(k)) {
        // On a memory hit the completion runs before load() returns, so the caller does not have
        // its Request yet. drawAhead() is built to cope with that.
        state->finish(entry->image);
        return request;
    }
    // Everything the picture depends on is taken now, with its key: the
    // settings may change before it is drawn.
    Job job;
    job.key = k;
    job.id = note.id;
    job.files = std::move(files);
    job.look = Theme::currentLook();
    job.look.dark = dark;
    job.size = size;
    // drawn() compares this with the revision of that moment to tell whether the note was
    // invalidated meanwhile.
    job.revision = m_revisions.value(note.id);
    job.state = state;
    job.ahead = ahead;
    // The disk key holds a fingerprint of the excerpt, so the excerpt comes first.
    m_excerpts.start([this, state, note, excerpt = std::move(excerpt), job = std::move(job), live,
                         alive = m_lifetime.token()]() mutable {
        Loaded loaded;
        loaded.excerpt = excerpt();
        // The fingerprint is computed on the worker too, which keeps encoding and hashing off the
        // main thread.
        if (loaded.excerpt && !live)
            loaded.fingerprint = fingerprint(*loaded.excerpt);
        m_scheduler.post(alive, [=, this, job = std::move(job), loaded = std::move(loaded)]() mutable {
            excerptArrived(state, std::move(job), std::move(loaded), note, live);
        });
    });
    return request;
}

// Picks the job's way once its excerpt is there. A live job goes straight to the queue with no
// disk name, so drawn() writes no file for it. A job ahead only asks whether the file exists, and
// another one reads it; both are queued when there is none. Cancellation is checked again after
// each wait.
void NotePreview::excerptArrived(
    const std::shared_ptr<Request::State>& state, Job job, Loaded loaded, const NoteMeta& note, bool live)
{
    if (state->cancelled || !loaded.excerpt) {
        state->finish({});
        return;
    }
    job.excerpt = std::move(*loaded.excerpt);
    if (live) {
        enqueue(state, std::move(job));
        return;
    }
    const QString name = NotePreviewDisk::fileName(diskKey(note, loaded.fingerprint, job.look, job.size));
    job.disk = name;
    auto shared = std::make_shared<Job>(std::move(job));
    if (shared->ahead) {
        m_disk.has(name, [this, state, shared](bool exists) {
            if (exists || state->cancelled)
                state->finish({});
            else
                enqueue(state, std::move(*shared));
        });
        return;
    }
    m_disk.read(name, QSize(shared->size.width, shared->size.height), [this, state, shared](QImage image) {
        if (state->cancelled) {
            state->finish({});
        } else if (!image.isNull()) {
            image.setDevicePixelRatio(shared->size.scale);
            // Marked complete because drawn() writes only pictures that lacked nothing.
            store(shared->key, image, true);
            state->finish(image);
        } else {
            enqueue(state, std::move(*shared));
        }
    });
}

// step() takes from the back. With A, B, C waiting, a card's D goes behind C and is drawn next,
// while a job ahead goes before A and is drawn after all of them.
void NotePreview::enqueue(std::shared_ptr<Request::State> state, Job job)
{
    // Counting starts at 1, leaving 0 to mean that the job is not in the queue.
    job.token = ++m_nextToken;
    state->token = job.token;
    if (job.ahead)
        m_queue.insert(m_queue.begin(), std::move(job));
    else
        m_queue.push_back(std::move(job));
    pump();
}

void NotePreview::cancelJob(quint64 token)
{
    const auto found = std::find_if(m_queue.begin(), m_queue.end(), [&](const Job& job) { return job.token == token; });
    if (found == m_queue.end())
        return;
    // Holds the state past the erase, which destroys the job's own reference. The completion comes
    // last, so it meets a queue already in order and may ask for more.
    const std::shared_ptr<Request::State> state = found->state;
    m_queue.erase(found);
    state->token = 0;
    state->finish({});
}

NotePreview::Request NotePreview::drawAhead(
    const QList<NoteMeta>& notes, HeadFor head, FilesFor files, bool dark, Size size, std::function<void()> finished)
{
    // One note at a time: each waits for the last, so at most one job of the walk is queued.
    struct Walk : std::enable_shared_from_this<Walk> {
        NotePreview* owner;
        QList<NoteMeta> notes;
        HeadFor head;
        FilesFor files;
        bool dark;
        Size size;
        qsizetype next = 0;
        std::shared_ptr<Request::State> state;
        // Weak, because the running load's completion owns the walk; a strong pointer back would
        // keep both alive in a circle.
        std::weak_ptr<Request::State> current;
        bool advancing = false;
        bool again = false;

        // Loop rather than recurse: notes found in memory complete at once.
        void advance()
        {
            // A load answered from memory calls advance() again from inside load(). That inner
            // call only sets again and returns, and the outer loop takes the next note, so a
            // hundred cached notes need no deeper stack than one.
            if (std::exchange(advancing, true)) {
                again = true;
                return;
            }
            do {
                again = false;
                // Cancelled, out of notes, or the renderer gone: each ends the walk through
                // finish(), which calls finished.
                if (state->cancelled || next >= notes.size() || state->alive.expired()) {
                    state->finish({});
                    break;
                }
                const NoteMeta& note = notes[next++];
                Excerpt excerpt = [head = head, id = note.id]() -> std::optional<RichDocument> {
                    return head ? head(id) : std::nullopt;
                };
                Request load = owner->load(note, std::move(excerpt), files ? files(note.id) : std::nullopt, dark,
                    size, false, true, [walk = shared_from_this()](const QImage&) { walk->advance(); });
                current = load.m_state;
            } while (again);
            advancing = false;
        }
    };

    Request request;
    request.m_state = std::make_shared<Request::State>();
    request.m_state->owner = this;
    request.m_state->alive = m_lifetime.token();
    request.m_state->done = [finished = std::move(finished)](const QImage&) {
        if (finished)
            finished();
    };
    auto walk = std::make_shared<Walk>();
    walk->owner = this;
    walk->notes = notes;
    walk->head = std::move(head);
    walk->files = std::move(files);
    walk->dark = dark;
    walk->size = size;
    walk->state = request.m_state;
    // Cancelling the walk cancels its current load. If that load is queued, it completes at once
    // and calls advance(), which sees the cancelled flag and finishes the walk; otherwise this
    // happens when the load comes back. The walk is held weakly since it owns this state.
    request.m_state->onCancel = [weak = std::weak_ptr<Walk>(walk)] {
        if (const auto walk = weak.lock()) {
            Request current;
            current.m_state = walk->current.lock();
            current.cancel();
        }
    };
    walk->advance();
    return request;
}

std::optional<NotePreview::Entry> NotePreview::cached(const QString& key)
{
    if (const Entry* entry = m_cache.find(key))
        return *entry;
    return std::nullopt;
}

void NotePreview::store(const QString& key, const QImage& image, bool complete)
{
    m_cache.insert(key, {image, complete});
}

// MARK: Holds

NotePreview::Hold NotePreview::hold(const QString& key)
{
    // Each show() here is matched by one hide() in the destructor of the Hold that ends up with
    // the key.
    assertMainThread();
    m_cache.show(key);
    Hold hold;
    hold.m_owner = this;
    hold.m_alive = m_lifetime.token();
    hold.m_key = key;
    return hold;
}

// The source loses its owner, so its destructor hides nothing and the key is let go once.
NotePreview::Hold::Hold(Hold&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_alive(std::move(other.m_alive))
    , m_key(std::move(other.m_key))
{
}

NotePreview::Hold& NotePreview::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        // The old hold moves into a local and is let go at the end of the block, after the new one
        // is in place. Without the check above, assigning a hold to itself would drop it.
        Hold old(std::move(*this));
        m_owner = std::exchange(other.m_owner, nullptr);
        m_alive = std::move(other.m_alive);
        m_key = std::move(other.m_key);
    }
    return *this;
}

NotePreview::Hold::~Hold()
{
    if (m_owner && !m_alive.expired())
        m_owner->m_cache.hide(m_key);
}

void NotePreview::invalidate(const QString& id)
{
    invalidate(QStringList {id});
}

// Nothing is erased here: the old picture stays under its old key, which is no longer asked for.
// The revisions rise before onChange, so views that react to it already get the new keys.
void NotePreview::invalidate(const QStringList& ids)
{
    assertMainThread();
    if (ids.isEmpty())
        return;
    for (const QString& id : ids)
        ++m_revisions[id];
    if (onChange)
        onChange();
}

// MARK: The queue

void NotePreview::setScrolling(bool scrolling)
{
    if (m_scrolling == scrolling)
        return;
    m_scrolling = scrolling;
    // pump() does nothing during scrolling, so the waiting jobs have to be started again here.
    if (!scrolling)
        pump();
}

void NotePreview::watchResizes()
{
    // Installed at the first load and only once. The filter is for widgets, so without a
    // QApplication there is nothing to watch.
    if (m_resizeWatch || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    m_resizeWatch = std::make_unique<ResizeWatch>([this] { windowResized(); });
}

// Each resize puts the end off again: with resizes at 0, 0.1 and 0.2 s, drawing resumes at 0.4 s.
void NotePreview::windowResized()
{
    m_resizing = true;
    m_resizeEnd.cancel();
    m_resizeEnd = m_scheduler.after(kResizeSettle, m_lifetime, [this] {
        m_resizing = false;
        pump();
    });
}

// Called wherever a job may have become startable. m_pumping allows one pending step at a time,
// and the short delay lets the event loop take in newer requests and cancellations between jobs.
void NotePreview::pump()
{
    if (m_pumping || m_drawing || m_scrolling || m_resizing || m_queue.empty())
        return;
    m_pumping = true;
    m_scheduler.after(0.001, m_lifetime, [this] { step(); });
}

void NotePreview::step()
{
    // Cleared first, or the pump() calls below could not schedule another step. The other
    // conditions are tested again because scrolling or a resize may have begun during the delay.
    m_pumping = false;
    if (m_drawing || m_scrolling || m_resizing || m_queue.empty())
        return;
    Job job = std::move(m_queue.back());
    m_queue.pop_back();
    job.state->token = 0;
    // An earlier job may have drawn the same key while this one waited, for instance when two
    // cards asked for one picture.
    if (const Entry* entry = m_cache.find(job.key)) {
        job.state->finish(entry->image);
        pump();
        return;
    }
    ++m_renders;
    NotePreviewDrawing what
        = NotePreviewDrawing::of(job.excerpt, job.files, job.look, job.size, m_scheduler, m_pictures);
    m_drawing = std::move(job);
    // The worker gets the drawing's input by move and touches no member but the scheduler; the job
    // itself stays in m_drawing for drawn().
    m_drawer.start([this, what = std::move(what), alive = m_lifetime.token()]() mutable {
        NotePreviewDrawn result = drawNotePreview(std::move(what));
        m_scheduler.post(alive, [this, result = std::move(result)]() mutable { drawn(std::move(result)); });
    });
}

void NotePreview::drawn(NotePreviewDrawn result)
{
    // Taken out and reset before pump() at the end, which starts nothing while m_drawing is set.
    Job job = std::move(*m_drawing);
    m_drawing.reset();
    const bool missing = !result.wanted.isEmpty();
    if (!result.image.isNull()) {
        // The note changed while it was drawn: this picture is nobody's now.
        const bool current = m_revisions.value(job.id) == job.revision;
        // Nobody has asked for a picture drawn ahead yet: it never pushes out one that somebody has.
        const bool room = !job.ahead || m_cache.hasRoomFor(NotePreviewCache::cost(result.image))
            || m_cache.isShown(job.key);
        if (current && room)
            store(job.key, result.image, !missing);
        // Written even when memory refused the picture: the file's name comes from the excerpt
        // that was drawn, so it stays right for that content. One with missing pictures gets no
        // file, as its gaps would come back after a restart.
        if (!missing && job.disk)
            m_disk.write(result.image, *job.disk);
    }
    askForPictures(job.id, result.wanted);
    job.state->finish(result.image);
    pump();
}

// MARK: Drawing now

QImage NotePreview::render(const RichDocument& excerpt, const std::optional<AttachmentFiles>& files, bool dark,
    Size size, const QString& id, bool* missing)
{
    // Neither reads nor fills the caches and passes by the queue, so it draws even while the grid
    // scrolls.
    ++m_renders;
    Theme::Look look = Theme::currentLook();
    look.dark = dark;
    const NotePreviewDrawn result
        = drawNotePreview(NotePreviewDrawing::of(excerpt, files, look, size, m_scheduler, m_pictures));
    askForPictures(id, result.wanted);
    if (missing)
        *missing = !result.wanted.isEmpty();
    return result.image;
}

// Requests each missing picture and has the note invalidated when it arrives. If two of three are
// ready by now, the note is invalidated once for both at the end, and the third does so from its
// callback.
void NotePreview::askForPictures(const QString& id, const QList<PreviewRendering::Picture>& pictures)
{
    bool arrived = false;
    for (const PreviewRendering::Picture& picture : pictures) {
        const MediaImages::Status status = m_pictures.picture(
            picture.path, picture.video, picture.bucket, m_lifetime.bind([this, id, picture] {
                // A picture that failed counts as drawn: asking for the thumbnail again would
                // ask for the picture again, and a file that never decodes would loop forever.
                if (m_pictures.picture(picture.path, picture.video, picture.bucket, {}).kind
                    == MediaImages::Status::ready)
                    invalidate(id);
            }));
        // Made while the thumbnail was drawn.
        arrived = arrived || status.kind == MediaImages::Status::ready;
    }
    if (arrived)
        invalidate(id);
}

} // namespace velto
