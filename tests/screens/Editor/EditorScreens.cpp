/*
 * Two pictures drawn without an editor widget: a note with the kinds of block and inline style,
 * and a selection with carets in text of mixed direction. The first hands its document to the
 * shared note renderer. The second does the steps itself, in the order they depend on each other:
 * fill the storage, set the width, lay out, measure, then paint.
 */
#include "NoteScreens.h"
#include "Screens.h"
#include "support/NoteTextEdits.h"

#include "app/Editor/NoteLayoutManager.h"
#include "core/Codec.h"
#include "core/NoteTextStorage.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QPainter>

using namespace velto;
using namespace Qt::StringLiterals;
using screens::line;
using screens::styled;

namespace {

RichDocument everyBlock()
{
    // The runs join into one paragraph. The long highlight is there to cross a line end, so that
    // its background is drawn in two pieces.
    const QList<Run> inline_ {
        Run(u"Body text with "_s),
        styled(u"bold"_s, [](Run& r) { r.bold = true; }),
        Run(u", "_s),
        styled(u"italic"_s, [](Run& r) { r.italic = true; }),
        Run(u", "_s),
        styled(u"underline"_s, [](Run& r) { r.underline = true; }),
        Run(u", "_s),
        styled(u"strikethrough"_s, [](Run& r) { r.strike = true; }),
        Run(u", a "_s),
        styled(u"link"_s, [](Run& r) { r.setLink(u"https://example.com"_s); }),
        Run(u", "_s),
        styled(u"blue ink"_s, [](Run& r) { r.setColor(u"blue"_s); }),
        Run(u", "_s),
        styled(u"a highlight that runs on long enough to wrap onto the next line"_s,
            [](Run& r) { r.setHighlight(u"yellow"_s); }),
        Run(u" and "_s),
        styled(u"a serif face"_s, [](Run& r) { r.setTypeface(u"newsreader"_s); }),
        Run(u"."_s),
    };
    // Some entries are here for their neighbours or their edge cases: two code lines in a row, a
    // nested bullet under a plain one, a quotation that starts from the right, and at the end a
    // paragraph with no text, which still has to take up a line.
    return RichDocument({
        line(BlockKind::title, u"Every kind of block"_s),
        line(BlockKind::heading, u"Heading"_s),
        line(BlockKind::subheading, u"Subheading"_s),
        line(BlockKind::h4, u"Fourth level"_s),
        line(BlockKind::h5, u"Fifth level"_s),
        line(BlockKind::h6, u"Sixth level"_s),
        Paragraph(BlockKind::body, 0, false, inline_),
        line(BlockKind::mono, u"let total = items.reduce(0, +)"_s),
        line(BlockKind::mono, u"print(total)"_s),
        line(BlockKind::quote,
            u"A quotation set apart by the bar beside it, long enough to take two lines of the column."_s),
        line(BlockKind::quote, u"اقتباس باللغة العربية يبدأ من اليمين"_s),
        line(BlockKind::bullet, u"A bulleted item"_s),
        line(BlockKind::bullet, u"A nested item"_s, 1),
        line(BlockKind::number, u"First step"_s),
        line(BlockKind::number, u"Second step"_s),
        line(BlockKind::check, u"Something to do"_s),
        line(BlockKind::check, u"Something done"_s, 0, true),
        Paragraph::rule(),
        line(BlockKind::body, u"نص عربي مع كلمة English في وسطه."_s),
        line(BlockKind::body, u""_s),
    });
}

} // namespace

VELTO_SCREEN(editor_every_block)
{
    return screens::renderNote(everyBlock(), 560);
}

// Selections across a change of writing direction and over paragraph ends.
VELTO_SCREEN(editor_selection)
{
    constexpr qreal kColumn = 420;
    const QPointF origin(24, 20);

    // Declared before the layout manager, which is given a pointer to it, so the storage is
    // destroyed last.
    NoteTextStorage storage;
    test::edit(storage, {0, 0},
        Codec::attributed(RichDocument({
            line(BlockKind::body, u"Latin words then عربي كلمات then Latin again."_s),
            line(BlockKind::body, u"A second paragraph that wraps onto a line of its own below."_s),
            line(BlockKind::body, u"سطر عربي مع Latin في وسطه"_s),
        })));
    ManualScheduler scheduler;
    NoteLayoutManager layout(scheduler);
    layout.setContainerWidth(kColumn);
    layout.setTextStorage(&storage);
    // The height read below counts on the whole text having been laid out at the column's width.
    layout.ensureLayout(TextRange {0, storage.length()});
    // Starts at "words", runs over the Arabic words and the end of the 45-character first
    // paragraph, and stops inside the second.
    layout.setSelection({6, 60});

    // The origin serves as a margin on both sides: 420 and twice 24 make a width of 468.
    const QSize size(int(kColumn + 2 * origin.x()), int(layout.usedHeight() + 2 * origin.y()));
    // Twice the pixels with a device pixel ratio of 2: the painter goes on working in points, so
    // the 468 wide picture has 936 pixels across.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(), size), Theme::paperTexture());
    layout.draw(painter, {0, storage.length()}, origin);
    // The two places of the caret where the Arabic run begins.
    painter.setPen(QPen(Theme::accent(), 1));
    // Where the writing direction changes, one offset in the text can have two places on the line,
    // one beside the character before it and one beside the character after it. The affinity
    // chooses between them.
    for (const Affinity affinity : {Affinity::upstream, Affinity::downstream}) {
        // The layout answers in its own coordinates, so the caret is moved by the same origin the
        // text was drawn at.
        const QRectF caret = layout.caretRect({storage.length() - 14, affinity}).translated(origin);
        painter.drawLine(caret.topLeft(), caret.bottomLeft());
    }
    painter.end();
    return image;
}
