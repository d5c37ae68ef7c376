#pragma once

#include "app/Kit/CardPictures.h"
#include "app/Kit/Paint.h"
#include "core/LiveMessages.h"
#include "core/Store.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QTextLayout>

#include <optional>

class QPainter;

namespace velto {

// One note card of the gallery, as a value the grid paints: a picture of
// the note (or its text while searching) over a footer of badges.
struct NoteCard {
    NoteMeta note;
    int live = 0; // people in the note's live session; 0 when not live
    std::optional<QString> snippet;
    QStringList terms;
    // The folder's name (All Notes only, not in the trash), or a guest note's owner.
    std::optional<QString> folder;
    std::optional<PeerRole> guestRole;
    bool selected = false;
    bool hovered = false;
    qreal pageWidth = 0;
    bool lifted = false;
    bool picked = false;
    bool picking = false;
    // The check-list items of the note's excerpt, once a picture read them.
    QList<CardCheck> checks;

    static constexpr qreal height = 196;
    static constexpr qreal radius = 14;
    static constexpr qreal footerHeight = 18;

    QString title() const;
    // The title shown is the "New Note" stand-in.
    bool untitled() const { return note.title.isEmpty(); }
    // Decided on the title, else the preview; never on a snippet.
    bool rtl() const;
    // A search hit (even with an empty snippet) or any search word shows text.
    bool showsText() const;
    QString body() const;
    // "Live" or "Live · 3"; none below one person.
    std::optional<QString> liveBadge() const;
    QString date(const QDateTime& now) const;
    // What a screen reader says of the card: its title as the name, and as
    // the description a short preview, whether each check-list item is
    // checked, the live badge, the date, the folder and the pin. The whole text of a long note would bury the title.
    QString spokenName() const { return title(); }
    QString spokenDescription(const QDateTime& now) const;
    static QString shortPreview(const QString& text);
    static constexpr qsizetype shortPreviewLength = 80;
    bool showsCheck() const { return !guestRole && (picking || hovered); }

    // How the card's state draws it.
    struct Look {
        Paint::Shadow shadow;
        QColor border;
        qreal borderWidth = 1;
        bool tinted = false;
        qreal scale = 1;
        qreal opacity = 1;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    // Paints the card into rect (its unscaled frame). picture is the note's
    // thumbnail, drawn in the picture area when the card shows no text.
    // mirrored: the interface runs right to left, so the check and the footer flip.
    void paint(QPainter& painter, const QRectF& rect, const CardPicture& picture, const QDateTime& now,
        bool mirrored = false) const;
    // The picture area of a card at rect.
    static QRectF pictureRect(const QRectF& rect);
};

// The box beside a card's corner that shows whether it is picked.
namespace PickCheck {
inline constexpr qreal side = 22;
inline constexpr qreal inset = 10;
// The room text keeps from the box, beyond the box itself.
inline constexpr qreal clearance = 6;
// The box at the top trailing corner of a card at rect.
QRectF box(const QRectF& card, bool mirrored);
void paint(QPainter& painter, const QRectF& box, bool on);
} // namespace PickCheck

// Up to maxLines lines of text laid out in width, the last one cut with an
// ellipsis when more would follow. A line level with keepClear (which stands
// at one side of box) is laid out narrower, so it ends before it on that side.
// Returns the height used.
qreal paintLines(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
    const QList<QTextLayout::FormatRange>& formats, const QRectF& box, int maxLines, qreal lineSpacing, bool rtl,
    const QRectF& keepClear = {});

} // namespace velto
