/*
 * Pictures four sample notes as thumbnails on rounded cards in a row: one with a photo, a
 * checklist, one of mixed styles and one in Arabic. The photo is painted and saved to a temporary
 * folder on first use. The notes are rendered twice through one preview object, because the photo
 * is loaded by workers and is not ready for the first pass. The second set is then laid on the
 * cards.
 */
#include "NoteScreens.h"
#include "Screens.h"

#include "app/Editor/MediaImages.h"
#include "app/Editor/ObjectCell.h"
#include "app/Views/Previews/NotePreview.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

using namespace velto;
using namespace Qt::StringLiterals;
using screens::line;

namespace {

// The folder, the photo and the path are static: made on the first call, kept for the rest of the
// run and removed with the folder at exit. Returning a reference is fine for the same reason.
const QString& pictureFolder()
{
    static QTemporaryDir dir;
    // The result is stored so that the lambda runs once, through the static's initialisation;
    // nothing acts on whether the save worked.
    static const bool made = [] {
        QImage photo(900, 600, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 600);
        sky.setColorAt(0, QColor(0x9c, 0xc4, 0xe4));
        sky.setColorAt(1, QColor(0xf6, 0xe1, 0xbf));
        painter.fillRect(photo.rect(), sky);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x55, 0x73, 0x5a));
        painter.drawPolygon(QPolygonF({{0, 600}, {0, 420}, {240, 300}, {470, 430}, {700, 260}, {900, 450}, {900, 600}}));
        painter.end();
        return photo.save(dir.filePath(u"lake.jpg"_s));
    }();
    Q_UNUSED(made);
    static const QString path = dir.path();
    return path;
}

QList<RichDocument> typicalNotes()
{
    // The name must match the file saved in `pictureFolder()`, and the ratio its shape: 900 / 600
    // = 1.5.
    Media lake(u"lake.jpg"_s, MediaType::image);
    lake.ratio = 1.5;
    lake.width = 1.0;
    Run bold(u"three"_s);
    bold.bold = true;
    return {
        RichDocument({
            line(BlockKind::title, u"Weekend by the lake"_s),
            line(BlockKind::body, u"The view from the cabin on the first morning."_s),
            Paragraph::attachment(lake),
            line(BlockKind::body, u"Back on Sunday evening."_s),
        }),
        RichDocument({
            line(BlockKind::title, u"Groceries"_s),
            line(BlockKind::check, u"Oat milk"_s, 0, true),
            line(BlockKind::check, u"Lemons"_s),
            line(BlockKind::check, u"Sourdough loaf"_s),
            line(BlockKind::check, u"Coffee beans"_s, 0, true),
            line(BlockKind::check, u"Basil"_s),
            line(BlockKind::check, u"Parmesan"_s),
            line(BlockKind::check, u"Tomatoes"_s),
        }),
        RichDocument({
            line(BlockKind::title, u"Reading notes"_s),
            line(BlockKind::heading, u"Chapter one"_s),
            Paragraph(BlockKind::body, 0, false,
                {Run(u"The author makes "_s), bold, Run(u" arguments, each built on the last, and the "
                                                        u"third one carries the rest of the book."_s)}),
            line(BlockKind::quote, u"Every page is a small decision."_s),
            line(BlockKind::bullet, u"Look up the sources"_s),
            line(BlockKind::bullet, u"Compare with the second edition"_s, 1),
            line(BlockKind::mono, u"p. 42, footnote 3"_s),
            line(BlockKind::body, u"More text that runs past the bottom of the card and fades away."_s),
        }),
        RichDocument({
            line(BlockKind::title, u"ملاحظات الاجتماع"_s),
            line(BlockKind::body, u"نناقش الخطة الجديدة للمشروع يوم الأحد."_s),
            line(BlockKind::number, u"الميزانية"_s),
            line(BlockKind::number, u"المواعيد"_s),
        }),
    };
}

} // namespace

// Thumbnails of typical notes on their cards' paper, as the gallery shows them.
VELTO_SCREEN(note_thumbnails)
{
    ManualScheduler scheduler;
    // A fresh folder, so no thumbnail from an earlier run can be picked up. It is declared before
    // the preview and so outlives it.
    QTemporaryDir cache;
    NotePreview preview(scheduler, *screens::pictures(), cache.path());
    constexpr qreal kCardWidth = 230, kCardHeight = 196, kGap = 16;
    // The card's width less 14 on either side, 230 - 28 = 202, by 151 high, at two pixels a point.
    // The `drawImage` call below uses the same measures; change them together, or the thumbnails
    // are stretched.
    const NotePreview::Size size(kCardWidth - 28, 151, 2);
    const AttachmentFiles files(pictureFolder());
    const QList<RichDocument> notes = typicalNotes();

    // Once to ask for the picture, again once it has arrived.
    const auto renderAll = [&] {
        QList<QImage> images;
        for (const RichDocument& note : notes)
            images.push_back(preview.render(note, files, Theme::isDark(), size, u"screen"_s));
        return images;
    };
    // The images are dropped; this pass is made to start the loading of the photo.
    renderAll();
    // Waits up to 30 seconds for the workers. Events are then processed so that results queued for
    // this thread arrive before the second pass.
    screens::pictures()->waitForWorkers(30'000);
    QCoreApplication::processEvents();
    const QList<QImage> thumbnails = renderAll();

    // A gap before the first card and one after each: 16 + 4 * 246 = 1000 wide, and 196 + 32 = 228
    // high, so the image has 2000 by 456 pixels.
    const QSizeF page(kGap + notes.size() * (kCardWidth + kGap), kCardHeight + 2 * kGap);
    QImage image((page * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(), page), Theme::colors().panel);
    for (int i = 0; i < thumbnails.size(); ++i) {
        // Card 1 starts at 16 + 246 = 262.
        const QRectF card(kGap + i * (kCardWidth + kGap), kGap, kCardWidth, kCardHeight);
        QPainterPath shape;
        shape.addRoundedRect(card, Theme::cardRadius, Theme::cardRadius);
        painter.fillPath(shape, Theme::paperTexture());
        painter.strokePath(shape, QPen(Theme::colors().hairline, 1));
        // Inset by 14 at the top and sides; below, 196 - 14 - 151 = 31 of bare paper remains.
        painter.drawImage(QRectF(card.topLeft() + QPointF(14, 14), QSizeF(kCardWidth - 28, 151)), thumbnails[i]);
    }
    painter.end();
    return image;
}
