/*
 * Turns a document into a picture at two pixels a point by loading it into a text storage, laying
 * it out in a column and painting that layout on paper.
 */
#include "NoteScreens.h"
#include "support/NoteTextEdits.h"

#include "core/Codec.h"
#include "core/NoteTextStorage.h"
#include "core/Theme.h"

#include <QPainter>

namespace velto::screens {

QImage renderNote(const RichDocument& document, qreal column,
    const std::function<void(NoteLayoutManager&, ManualScheduler&)>& prepare)
{
    const QPointF origin(40, 30);
    NoteTextStorage storage;
    test::edit(storage, {0, 0}, Codec::attributed(document));
    ManualScheduler scheduler;
    NoteLayoutManager layout(scheduler);
    layout.setContainerWidth(column);
    layout.setTextStorage(&storage);
    // The whole text is laid out first because the image's height comes from `usedHeight()`. A
    // column of 300 gives a width of 300 + 2 * 40 = 380.
    layout.ensureLayout(TextRange {0, storage.length()});
    if (prepare)
        prepare(layout, scheduler);
    const QSize size(int(column + 2 * origin.x()), int(layout.usedHeight() + 2 * origin.y()));
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(), size), Theme::paperTexture());
    painter.setRenderHint(QPainter::Antialiasing);
    layout.draw(painter, {0, storage.length()}, origin);
    painter.end();
    return image;
}

} // namespace velto::screens
