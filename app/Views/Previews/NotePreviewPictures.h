#pragma once

#include "app/Kit/CardPictures.h"
#include "app/Views/Previews/NotePreviewImage.h"

#include <QString>

#include <memory>
#include <unordered_map>

namespace velto {

class Application;

// The gallery's card pictures from the thumbnail renderer: one loader for
// each card that showed a picture, kept while the card is in view. A card
// that leaves the view loses its loader, and with it a request still
// waiting in the queue. Main thread only.
class NotePreviewPictures final : public CardPictures {
public:
    // `head` reads a stored note's excerpt for drawing ahead; it runs on a worker thread.
    NotePreviewPictures(NotePreview& renderer, NotePreviewSource source, NotePreview::HeadFor head,
        Scheduler& scheduler);
    ~NotePreviewPictures() override;
    // The application's pictures from `renderer`, which the application outlives.
    static std::unique_ptr<NotePreviewPictures> of(NotePreview& renderer, Application& app);

    CardPicture picture(const NoteMeta& note, QSizeF size, qreal scale, bool dark) override;
    void drawAhead(const QList<NoteMeta>& notes, QSizeF size, qreal scale, bool dark) override;
    void setScrolling(bool scrolling) override;
    void setShown(const QStringList& ids) override;
    QList<CardCheck> checks(const QString& id) const override;

    // The cards that hold a loader now.
    QStringList loaders() const;
    // Those of them that show a picture now.
    QStringList drawn() const;

private:
    // Reads the check-list items of what excerpt yields, on its worker, for checks().
    NotePreview::Excerpt heard(const QString& id, NotePreview::Excerpt excerpt);
    static void tell(Scheduler& scheduler, const std::weak_ptr<const void>& alive, NotePreviewPictures* self,
        const QString& id, const std::optional<RichDocument>& document);
    void remember(const QString& id, QList<CardCheck> checks);

    NotePreview& m_renderer;
    NotePreviewSource m_source;
    NotePreview::HeadFor m_head;
    Scheduler& m_scheduler;
    std::unordered_map<QString, std::unique_ptr<NotePreviewImage>> m_cards;
    NotePreview::Request m_ahead;
    bool m_scrolling = false;
    // Kept for cards out of view too: a screen reader reads every card.
    std::unordered_map<QString, QList<CardCheck>> m_checks;
    Lifetime m_lifetime;
};

} // namespace velto
