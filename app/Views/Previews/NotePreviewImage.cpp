/*
 * Follows one card's thumbnail through changes of note, size, theme and visibility. Changes go to
 * restart, which holds the key of a card on screen and, unless the renderer has the picture
 * cached, starts a load or a delayed refresh. The picture comes back through arrived. Until then
 * the last loaded one keeps being drawn, and a generation count lets answers to replaced requests
 * fall away.
 */
#include "app/Views/Previews/NotePreviewImage.h"

#include "app/Model/Application.h"

#include <QPainter>

namespace velto {

NotePreviewSource NotePreviewSource::of(Application& app)
{
    // The pointer turns null when the application is destroyed, and the functions below then give
    // no excerpt and no files.
    const QPointer<Application> owner(&app);
    NotePreviewSource source;
    source.liveExcerpt = [owner](const QString& id) {
        const LiveSharing* sharing = owner ? owner->liveSharing() : nullptr;
        return sharing ? sharing->liveExcerpt(id) : std::nullopt;
    };
    source.attachmentFiles = [owner](const QString& id) {
        return owner ? owner->attachmentFiles(id) : std::nullopt;
    };
    source.storedExcerpt = [owner](const QString& id) -> NotePreview::Excerpt {
        if (!owner)
            return [] { return std::optional<RichDocument>(); };
        // The renderer running this waits for its workers before the application goes.
        return [store = &owner->store(), id] { return store->head(id); };
    };
    return source;
}

NotePreviewImage::NotePreviewImage(
    NotePreview& renderer, NotePreviewSource source, Scheduler& scheduler, const QWidget* view)
    : m_renderer(renderer)
    , m_source(std::move(source))
    , m_scheduler(scheduler)
    , m_view(view)
    , m_fade(view, 1)
{
    m_fade.onChange = [this] {
        if (onChange)
            onChange();
    };
}

NotePreviewImage::~NotePreviewImage()
{
    m_lifetime.end();
    cancelTask();
}

void NotePreviewImage::update(const NoteMeta& note, qreal width, qreal height, qreal scale, bool dark)
{
    m_note = note;
    m_width = width;
    m_height = height;
    m_size = NotePreview::Size(width, height, scale);
    m_dark = dark;
    m_key = m_renderer.key(note, dark, m_size);
    restart();
}

void NotePreviewImage::setOnscreen(bool onscreen)
{
    if (m_onscreen == onscreen)
        return;
    m_onscreen = onscreen;
    // Without a kept picture, a load on coming back starts at once, with no refresh delay, and
    // fades in.
    if (!onscreen)
        m_loaded = QImage();
    restart();
}

QImage NotePreviewImage::image() const
{
    if (!m_onscreen)
        return {};
    if (const auto entry = m_renderer.cached(m_key))
        return entry->image;
    return m_loaded;
}

void NotePreviewImage::paint(QPainter& painter, QPointF topLeft) const
{
    const QImage shown = image();
    if (shown.isNull())
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * m_fade.value());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An older picture made for another size is stretched to the current one until its successor
    // arrives.
    painter.drawImage(QRectF(topLeft, QSizeF(m_width, m_height)), shown);
    painter.restore();
}

// MARK: The task

void NotePreviewImage::restart()
{
    const QString shown = m_onscreen ? m_key : QString();
    if (m_hold.key() != shown)
        m_hold = shown.isEmpty() ? NotePreview::Hold() : m_renderer.hold(shown);
    // The flag is part of the identity, so a card coming on screen starts its task even when the
    // key is unchanged.
    const TaskID id {m_key, m_width > 1 && m_onscreen};
    if (m_task == id)
        return;
    cancelTask();
    m_task = id;
    if (!m_onscreen || m_width <= 1 || m_renderer.cached(m_key))
        return;
    const quint64 generation = m_generation;
    if (m_loaded.isNull()) {
        run();
        return;
    }
    // A refresh: a newer key within the wait replaces this one before it asks for anything.
    m_wait = m_scheduler.after(refreshDelay, m_lifetime, [this, generation] {
        if (generation == m_generation)
            run();
    });
}

void NotePreviewImage::cancelTask()
{
    // A wait or load begun at generation 5 finds 6 after this and does nothing, even if its
    // callback still comes after the cancel.
    ++m_generation;
    m_wait.cancel();
    m_request.cancel();
    m_request = {};
}

void NotePreviewImage::run()
{
    const QString id = m_note.id;
    const std::optional<RichDocument> live = m_source.liveExcerpt ? m_source.liveExcerpt(id) : std::nullopt;
    NotePreview::Excerpt excerpt;
    // The copy held by the function keeps this load's excerpt fixed whatever is edited later.
    if (live)
        excerpt = [doc = *live] { return std::optional<RichDocument>(doc); };
    else if (m_source.storedExcerpt)
        excerpt = m_source.storedExcerpt(id);
    else
        excerpt = [] { return std::optional<RichDocument>(); };
    const quint64 generation = m_generation;
    m_request = m_renderer.load(m_note, std::move(excerpt),
        m_source.attachmentFiles ? m_source.attachmentFiles(id) : std::nullopt, m_dark, m_size, live.has_value(),
        false, m_lifetime.bind([this, generation](const QImage& image) {
            if (generation == m_generation)
                arrived(image);
        }));
}

void NotePreviewImage::arrived(const QImage& image)
{
    m_request = {};
    // A null picture leaves the older one standing, and with m_task unchanged, restart does not
    // ask again for the same key.
    if (image.isNull())
        return;
    // Only a picture where there was none fades in; a newer one replaces the older at once.
    const bool appearing = m_loaded.isNull();
    m_loaded = image;
    if (appearing) {
        // Set to 0 before onChange runs, so that a paint it prompts does not show the picture at
        // full strength first.
        m_fade.jumpTo(0);
        m_fade.animateTo(1, Motion::unlessReduced(m_view, Motion::Curve::easeOut(fadeSeconds)));
    }
    if (onChange)
        onChange();
}

} // namespace velto
