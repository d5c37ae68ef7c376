/*
 * Paints four gallery cards side by side, an English and an Arabic note each shown hovered and
 * then picked. One widget paints the cards directly, without a gallery or a model behind them, and
 * all the screens grab that same widget. Whether the row is mirrored is asked of the application's
 * format settings at paint time.
 */
#include "Screens.h"

#include "app/Model/Format.h"
#include "app/Views/Gallery/NoteCard.h"
#include "core/Theme.h"

#include <QPainter>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// Search results with long titles read either way, hovered and picked: the
// pick check at the corner, each title's first line kept clear of it.
class PickedCards : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::paperTexture());
        // A fixed moment, with each note changed an hour before it, keeps the dates on the cards
        // the same on any day.
        const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
        const struct {
            QString title, preview;
            bool picked;
        } cards[] = {
            {u"Deploy script for the staging servers"_s, u"Build, push the image, run the migrations."_s, false},
            {u"Deploy script for the staging servers"_s, u"Build, push the image, run the migrations."_s, true},
            {u"خطة النشر على الخوادم التجريبية"_s, u"بناء الصورة ورفعها ثم تشغيل الترحيل."_s, false},
            {u"خطة النشر على الخوادم التجريبية"_s, u"بناء الصورة ورفعها ثم تشغيل الترحيل."_s, true},
        };
        const bool mirrored = Format::isRTL();
        const qreal width = 220;
        for (int i = 0; i < 4; ++i) {
            NoteCard card;
            card.note.id = u"card-%1"_s.arg(i);
            card.note.title = cards[i].title;
            card.note.preview = cards[i].preview;
            card.note.modified = now.addSecs(-3600);
            card.snippet = QString();
            card.pageWidth = width - 28;
            card.hovered = !cards[i].picked;
            card.picked = cards[i].picked;
            card.picking = cards[i].picked;
            // Mirrored, the first card takes column 3 and starts at 24 + 3 × 244 = 756, so reading
            // order runs from the right.
            const int column = mirrored ? 3 - i : i;
            card.paint(p, QRectF(24 + column * (width + 24), 24, width, NoteCard::height), {}, now, mirrored);
        }
    }
};

QImage pickedCards()
{
    PickedCards cards;
    // Four cards and five gaps make 1000 pixels; the 48 is a 24-pixel margin above and below.
    cards.resize(4 * 220 + 5 * 24, int(NoteCard::height) + 48);
    return screens::grab(cards);
}

} // namespace

VELTO_SCREEN(gallery_cards_pick_check)
{
    return pickedCards();
}

VELTO_SCREEN(arabic_gallery_cards_pick_check)
{
    return pickedCards();
}

VELTO_SCREEN(arabic_gallery_cards_pick_check_1x)
{
    return pickedCards();
}

} // namespace velto
