/*
 * Renders list markers, check boxes and inline styles in notes built from fixed paragraphs, one
 * Latin and one Arabic, and a column of check boxes frozen while they tick. The documents go to a
 * shared renderer that returns the finished picture. The ticking screen also passes a callback,
 * which gets the layout manager and the manual clock and starts the animations itself.
 */
#include "NoteScreens.h"
#include "Screens.h"

#include "app/Editor/NoteLayoutManager.h"

using namespace velto;
using namespace Qt::StringLiterals;
using screens::line;
using screens::styled;

namespace {

// Bullets and numbers run through levels 0 to 3. "Second step" returns to level 0 after deeper
// items, so the picture shows whether the outer count carries on from "First step" across them.
RichDocument latinLists()
{
    return RichDocument({
        line(BlockKind::title, u"Lists"_s),
        Paragraph(BlockKind::bullet, 0, false,
            {Run(u"Bullets with "_s), styled(u"bold"_s, [](Run& r) { r.bold = true; }), Run(u", "_s),
                styled(u"italic"_s, [](Run& r) { r.italic = true; }), Run(u" and "_s),
                styled(u"highlighted"_s, [](Run& r) { r.setHighlight(u"yellow"_s); }), Run(u" words"_s)}),
        line(BlockKind::bullet, u"A hollow circle one level in"_s, 1),
        line(BlockKind::bullet, u"A small square two levels in"_s, 2),
        line(BlockKind::bullet,
            u"A disc again at the deepest level, long enough to wrap onto a second line"_s, 3),
        line(BlockKind::number, u"First step"_s),
        line(BlockKind::number, u"Lettered"_s, 1),
        line(BlockKind::number, u"Lettered again"_s, 1),
        line(BlockKind::number, u"Roman"_s, 2),
        line(BlockKind::number, u"Roman again"_s, 2),
        line(BlockKind::number, u"Decimal at the fourth level"_s, 3),
        line(BlockKind::number, u"Second step"_s),
        line(BlockKind::check, u"Something to do"_s),
        line(BlockKind::check, u"Something done"_s, 0, true),
        line(BlockKind::check, u"A nested task"_s, 1),
        line(BlockKind::check, u"A nested task that is done"_s, 1, true),
        line(BlockKind::quote, u"A quotation beside its bar."_s),
        line(BlockKind::mono, u"let items = [1, 2, 3]"_s),
        Paragraph::rule(),
        Paragraph(BlockKind::body, 0, false,
            {Run(u"Body with "_s), styled(u"underline"_s, [](Run& r) { r.underline = true; }), Run(u", "_s),
                styled(u"strikethrough"_s, [](Run& r) { r.strike = true; }), Run(u" and "_s),
                styled(u"red ink"_s, [](Run& r) { r.setColor(u"red"_s); }), Run(u"."_s)}),
    });
}

// The right-to-left counterpart, shorter than the Latin note: its numbers stop at level 1, and it
// has no mono line, rule or closing body paragraph.
RichDocument arabicLists()
{
    return RichDocument({
        line(BlockKind::title, u"قوائم"_s),
        Paragraph(BlockKind::bullet, 0, false,
            {Run(u"نقطة مع "_s), styled(u"خط عريض"_s, [](Run& r) { r.bold = true; }), Run(u" و"_s),
                styled(u"تظليل"_s, [](Run& r) { r.setHighlight(u"green"_s); })}),
        line(BlockKind::bullet, u"دائرة مفرغة"_s, 1),
        line(BlockKind::bullet, u"مربع صغير"_s, 2),
        line(BlockKind::bullet, u"قرص مرة أخرى"_s, 3),
        line(BlockKind::number, u"الخطوة الأولى"_s),
        line(BlockKind::number, u"بند فرعي"_s, 1),
        line(BlockKind::number, u"بند فرعي آخر"_s, 1),
        line(BlockKind::number, u"الخطوة الثانية"_s),
        line(BlockKind::check, u"مهمة لم تنجز"_s),
        line(BlockKind::check, u"مهمة منجزة"_s, 0, true),
        line(BlockKind::check, u"مهمة فرعية"_s, 1),
        line(BlockKind::quote, u"اقتباس بجانب شريطه"_s),
    });
}

} // namespace

// Markers of every kind and level, boxes ticked and not, inline styles.
VELTO_SCREEN(editor_lists)
{
    return screens::renderNote(latinLists(), 520);
}

VELTO_SCREEN(editor_lists_arabic)
{
    return screens::renderNote(arabicLists(), 420);
}

// Boxes caught part way through ticking, a frame apart from top to bottom.
VELTO_SCREEN(editor_checkbox_ticking)
{
    // Six identical rows, already checked in the document, so each animation runs towards the
    // state that is stored.
    QList<Paragraph> rows;
    for (int i = 0; i < 6; ++i)
        rows.append(line(BlockKind::check, u"Ticking"_s, 0, true));
    return screens::renderNote(
        RichDocument(rows), 200, [](NoteLayoutManager& layout, ManualScheduler& scheduler) {
            // The paragraph ranges are gathered in a first pass, stepping from the end of one to
            // the start of the next, and only then are the animations started.
            auto* storage = layout.textStorage();
            QList<TextRange> paragraphs;
            for (qsizetype at = 0; at < storage->length(); at = storage->paragraphRange(at).end())
                paragraphs.append(storage->paragraphRange(at));
            // Started 0.035 s apart, the first one 0.21 s ago.
            for (const TextRange& p : paragraphs) {
                layout.animateCheck(p, true);
                // The clock moves after each start, the last included, so the rows are 0.21,
                // 0.175, 0.14, 0.105, 0.07 and 0.035 seconds into their ticking from top to
                // bottom.
                scheduler.advance(0.035);
            }
        });
}
