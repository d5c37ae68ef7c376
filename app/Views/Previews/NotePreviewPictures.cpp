/*
 * Keeps one loader for each card in view and collects the check-list states found in the excerpts
 * read along the way. A call to picture() creates or refreshes a card's loader, and setShown()
 * destroys the loaders of cards no longer listed. Reading runs on workers through functions that
 * the constructor wraps; the check states they find are posted back to the main thread, the only
 * place where m_cards and m_checks are touched.
 */
#include "app/Views/Previews/NotePreviewPictures.h"

#include "app/Model/Application.h"

#include <QSet>

namespace velto {

NotePreviewPictures::NotePreviewPictures(
    NotePreview& renderer, NotePreviewSource source, NotePreview::HeadFor head, Scheduler& scheduler)
    : m_renderer(renderer)
    , m_source(std::move(source))
    , m_head(std::move(head))
    , m_scheduler(scheduler)
{
    // The pictures read the notes' excerpts anyway; their check states come along for the screen reader.
    if (m_source.storedExcerpt)
        m_source.storedExcerpt = [this, stored = std::move(m_source.storedExcerpt)](const QString& id) {
            // stored(id) is called at once; the reading itself happens when the callable it
            // returns, wrapped by heard(), is run.
            return heard(id, stored(id));
        };
    // The wrapped function may run after this object is gone, so it carries the scheduler's
    // address and a lifetime token, and hands `this` on without reading through it.
    if (m_head)
        m_head = [this, head = std::move(m_head), scheduler = &m_scheduler, alive = m_lifetime.token()](
                     const QString& id) {
            std::optional<RichDocument> document = head(id);
            tell(*scheduler, alive, this, id, document);
            return document;
        };
}

NotePreviewPictures::~NotePreviewPictures()
{
    // Ended first, so that check states already posted by a worker are dropped instead of reaching
    // an object that is being torn down.
    m_lifetime.end();
    m_ahead.cancel();
    m_cards.clear();
    // A gallery that goes while its page scrolls must not hold every other gallery's pictures.
    if (m_scrolling)
        m_renderer.setScrolling(false);
}

std::unique_ptr<NotePreviewPictures> NotePreviewPictures::of(NotePreview& renderer, Application& app)
{
    // The renderer waits for its workers as it goes, before the application and its store do.
    return std::make_unique<NotePreviewPictures>(
        renderer, NotePreviewSource::of(app),
        [store = &app.store()](const QString& id) { return store->head(id); }, app.scheduler());
}

CardPicture NotePreviewPictures::picture(const NoteMeta& note, QSizeF size, qreal scale, bool dark)
{
    std::unique_ptr<NotePreviewImage>& card = m_cards[note.id];
    if (!card) {
        card = std::make_unique<NotePreviewImage>(m_renderer, m_source, m_scheduler, view);
        card->onChange = [this] {
            if (onChange)
                onChange();
        };
    }
    // A new loader gets its note and size while still off screen, so it knows what to ask for once
    // setOnscreen() lets it load.
    card->update(note, size.width(), size.height(), scale, dark);
    card->setOnscreen(true);
    return {card->image(), card->opacity()};
}

void NotePreviewPictures::setShown(const QStringList& ids)
{
    const QSet<QString> shown(ids.begin(), ids.end());
    std::erase_if(m_cards, [&shown](const auto& card) { return !shown.contains(card.first); });
}

QStringList NotePreviewPictures::loaders() const
{
    QStringList ids;
    for (const auto& [id, card] : m_cards)
        ids << id;
    ids.sort();
    return ids;
}

QStringList NotePreviewPictures::drawn() const
{
    QStringList ids;
    for (const auto& [id, card] : m_cards)
        if (!card->image().isNull())
            ids << id;
    ids.sort();
    return ids;
}

void NotePreviewPictures::drawAhead(const QList<NoteMeta>& notes, QSizeF size, qreal scale, bool dark)
{
    m_ahead.cancel();
    m_ahead = m_renderer.drawAhead(
        notes, m_head, m_source.attachmentFiles, dark, NotePreview::Size(size.width(), size.height(), scale));
}

QList<CardCheck> NotePreviewPictures::checks(const QString& id) const
{
    const auto found = m_checks.find(id);
    return found == m_checks.end() ? QList<CardCheck>() : found->second;
}

NotePreview::Excerpt NotePreviewPictures::heard(const QString& id, NotePreview::Excerpt excerpt)
{
    return [this, id, excerpt = std::move(excerpt), scheduler = &m_scheduler, alive = m_lifetime.token()] {
        std::optional<RichDocument> document = excerpt();
        tell(*scheduler, alive, this, id, document);
        return document;
    };
}

// A read that yields no document posts nothing, so check states remembered earlier stay. The
// states are worked out in the capture, still on the worker, and only the finished list crosses
// over.
void NotePreviewPictures::tell(Scheduler& scheduler, const std::weak_ptr<const void>& alive,
    NotePreviewPictures* self, const QString& id, const std::optional<RichDocument>& document)
{
    // On a worker: self is only reached on the main thread, and only while it lives.
    if (document)
        scheduler.post(alive, [self, id, checks = CardCheck::of(*document)]() mutable {
            self->remember(id, std::move(checks));
        });
}

void NotePreviewPictures::remember(const QString& id, QList<CardCheck> checks)
{
    // A note not yet known compares as an empty list, so a first read without check items fires no
    // onChecks.
    if (this->checks(id) == checks)
        return;
    if (checks.isEmpty())
        m_checks.erase(id);
    else
        m_checks[id] = std::move(checks);
    if (onChecks)
        onChecks();
}

void NotePreviewPictures::setScrolling(bool scrolling)
{
    m_scrolling = scrolling;
    m_renderer.setScrolling(scrolling);
}

} // namespace velto
