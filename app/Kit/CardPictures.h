#pragma once

#include "core/Document.h"
#include "core/Store.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace velto {

// A card's thumbnail as it shows now: below full opacity while it fades in.
struct CardPicture {
    QImage image;
    qreal opacity = 1;
};

// One item of a check list on a card, as its note's excerpt holds it.
struct CardCheck {
    QString text;
    bool checked = false;
    bool operator==(const CardCheck&) const = default;
    // The non-empty check-list items of a note, in order.
    static QList<CardCheck> of(const RichDocument& document);
};

// Where the gallery gets its card pictures: the thumbnail renderer, which the
// shell hands it.
class CardPictures {
public:
    virtual ~CardPictures() = default;
    // The note's picture for a page of size points at scale pixels per point,
    // when one is ready; asks for it otherwise. A null image draws no picture.
    virtual CardPicture picture(const NoteMeta& note, QSizeF size, qreal scale, bool dark) = 0;
    // Queues quiet renders of the notes that have no picture yet.
    virtual void drawAhead(const QList<NoteMeta>& notes, QSizeF size, qreal scale, bool dark) = 0;
    // Renders wait while the page scrolls.
    virtual void setScrolling(bool scrolling) = 0;
    // The notes whose cards show a picture on the page now; what is kept or
    // asked for any other note may go.
    virtual void setShown(const QStringList& ids) { Q_UNUSED(ids); }
    // The note's check-list items as its last picture's excerpt held them;
    // none before a picture read it.
    virtual QList<CardCheck> checks(const QString& id) const
    {
        Q_UNUSED(id);
        return {};
    }

    // Set by the gallery: a picture arrived or is fading in.
    std::function<void()> onChange;
    // Set by the gallery: the view whose motion the pictures fade in with.
    QPointer<const QWidget> view;
    // Set by the gallery: a note's check-list items were read anew.
    std::function<void()> onChecks;
};

} // namespace velto
