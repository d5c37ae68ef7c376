/*
 * Pictures of what opens over the text view: the link field, other people's carets, the context
 * menu and the spelling menu. The views and their animations share one manual clock, so a picture
 * places the caret, opens its piece, advances the clock by a fixed step and only then grabs. The
 * clock is never set back between pictures, so times are given relative to its present value.
 */
#include "Screens.h"
#include "support/NoteTextEdits.h"
#include "support/OwnedText.h"

#include "app/Editor/EditorTextView.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Motion.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoTextField.h"
#include "core/Codec.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QScrollBar>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

// Made on first use and kept until the program ends, so it outlives every view built on it.
ManualScheduler& editorClock()
{
    static ManualScheduler scheduler;
    return scheduler;
}

// The views' animations run on the same clock.
const MotionContext& editorMotion()
{
    static const MotionContext motion(editorClock());
    return motion;
}

// Makes a shown, focused view over a short document with one link. The spell checker is handed to
// the view and must outlive it, which is why callers declare it first.
std::unique_ptr<EditorTextView> editor(SpellChecker& spelling)
{
    auto view = EditorTextView::make(editorClock(), spelling);
    test::ownText(view->engine(), editorClock());
    editorMotion().attach(view.get());
    view->resize(900, 360);
    Run linked(u"the market"_s);
    linked.setLink(u"https://example.com/market"_s);
    const RichDocument document({
        Paragraph(BlockKind::title, 0, false, {Run(u"Weekend plans"_s)}),
        Paragraph(BlockKind::body, 0, false,
            {Run(u"Bread, cheese and a few apples from "_s), linked,
                Run(u" on the corner. Ask about the olives they had last week."_s)}),
        Paragraph(BlockKind::check, 0, false, {Run(u"Call the plumber about the sink"_s)}),
        Paragraph(BlockKind::body, 0, false, {Run(u"Then the bakery, and home before the rain."_s)}),
    });
    // The range covers all the text there is, so the document replaces the content and is not
    // added to it.
    test::edit(view->engine().textStorage(), {0, view->engine().textStorage().length()},
        Codec::attributed(document));
    view->show();
    // A widget gets the keyboard focus only when its window is the active one, so the window is
    // activated first.
    QApplication::setActiveWindow(view.get());
    view->setFocus();
    return view;
}

} // namespace

VELTO_SCREEN(editor_link_editor)
{
    SpellChecker spelling;
    auto view = editor(spelling);
    // Offset 104 falls in "had", in plain text after the link, so the field opens with no link
    // under the caret.
    view->engine().setSelectedRange({104, 0});
    view->linkField().present();
    view->linkField().editor()->field()->setText(u"example.com/bakery"_s);
    editorClock().advance(1);
    return screens::grab(*view);
}

VELTO_SCREEN(editor_link_editor_remove)
{
    SpellChecker spelling;
    auto view = editor(spelling);
    // With one separator after the 13-character title and 36 characters before the link, "the
    // market" runs from 50 to 60. Offset 55 is inside it, so the field opens on an existing link.
    view->engine().setSelectedRange({55, 0});
    view->linkField().present();
    editorClock().advance(1);
    return screens::grab(*view);
}

// The last line of a note longer than the window: no room below it.
VELTO_SCREEN(editor_link_editor_end_of_long_note)
{
    SpellChecker spelling;
    auto view = EditorTextView::make(editorClock(), spelling);
    test::ownText(view->engine(), editorClock());
    editorMotion().attach(view.get());
    view->resize(900, 360);
    QList<Paragraph> paragraphs {Paragraph(BlockKind::title, 0, false, {Run(u"Market days"_s)})};
    const QString days[]
        = {u"Monday"_s, u"Tuesday"_s, u"Wednesday"_s, u"Thursday"_s, u"Friday"_s, u"Saturday"_s};
    // Two headings with six days each make 14 paragraphs, 16 with the title and the last line.
    for (const QString& week : {u"This week"_s, u"Next week"_s}) {
        paragraphs.append(Paragraph(BlockKind::heading, 0, false, {Run(week)}));
        for (const QString& day : days)
            paragraphs.append(Paragraph(BlockKind::body, 0, false,
                {Run(day + u": bread, cheese and a few apples from the stall by the fountain."_s)}));
    }
    paragraphs.append(
        Paragraph(BlockKind::body, 0, false, {Run(u"Ask the bakery when it opens on Sunday."_s)}));
    test::edit(view->engine().textStorage(), {0, view->engine().textStorage().length()},
        Codec::attributed(RichDocument(paragraphs)));
    view->show();
    QApplication::setActiveWindow(view.get());
    view->setFocus();
    // The text has to be laid out before the scrolling below, since the scroll bar's maximum
    // depends on its height.
    QApplication::processEvents();
    const qsizetype bakery = view->engine().textStorage().string().lastIndexOf(u"bakery"_s);
    view->engine().setSelectedRange({bakery + 2, 0});
    view->scrollRangeToVisible({bakery, 0});
    // Read to its very end.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    view->linkField().present();
    view->linkField().editor()->field()->setText(u"example.com/bakery"_s);
    editorClock().advance(1);
    return screens::grab(*view);
}

VELTO_SCREEN(editor_remote_carets)
{
    SpellChecker spelling;
    auto view = editor(spelling);
    ManualScheduler& now = editorClock();
    view->engine().setSelectedRange({16, 0});
    // Offsets count from the start of the document: 40 is in the body line, 121 and 140 are in the
    // check line, which starts at 117.
    view->remoteCarets().setCursors({
        {u"a"_s, u"Ada Lovelace"_s, 0x2F80ED, 40, 0, now.now()},
        {u"b"_s, u"Bo"_s, 0xE0555A, 121, 18, now.now()},
        // Moved long ago: the bar alone.
        {u"c"_s, u"Chen Wei"_s, 0x27AE60, 140, 0, now.now() - 10},
    });
    QApplication::processEvents();
    // After this step the first two carets last moved 1 ago and the third 11 ago. The carets are
    // laid out again afterwards, so that they are placed for the new time.
    now.advance(1);
    view->remoteCarets().layOut();
    return screens::grab(*view);
}

VELTO_SCREEN(editor_context_menu)
{
    SpellChecker spelling;
    // Declared before the view, so it is destroyed after it; the menu host made on the view uses
    // it.
    KitServices kit(editorClock());
    auto view = editor(spelling);
    view->engine().setSelectedRange({36, 10});
    MenuController& menus = kit.menus;
    auto* host = new MenuHost(view.get(), kit);
    host->show();
    host->raise();
    // Set outright, so the menu's direction does not depend on the interface language.
    menus.setRightToLeft(false);
    menus.present(view->contextMenuEntries(), QPointF(360, 110), view.get());
    editorClock().advance(1);
    return screens::grab(*view);
}

VELTO_SCREEN(editor_spelling_menu)
{
    SpellChecker spelling;
    KitServices kit(editorClock());
    auto view = editor(spelling);
    view->resize(900, 640);
    const qsizetype at = view->engine().textStorage().string().indexOf(u"plumber"_s);
    // Seven letters give way to six, but the word still starts at the same offset, so the caret at
    // 3 past it stands between "plu" and "mbr".
    test::edit(view->engine().textStorage(), {at, 7}, u"plumbr"_s);
    view->spelling().setSpellChecking(true);
    view->engine().setSelectedRange({at + 3, 0});
    // Lets pending work run before the menu's entries are read from the view.
    QApplication::processEvents();
    MenuController& menus = kit.menus;
    auto* host = new MenuHost(view.get(), kit);
    host->show();
    host->raise();
    menus.setRightToLeft(false);
    // Where a right click on the word would open it.
    const QRectF caret = view->caretRect(at + 3).value_or(QRectF());
    // If the caret has no place, the empty rectangle puts the menu at 0, 6 instead of failing.
    menus.present(view->contextMenuEntries(), QPointF(caret.left(), caret.bottom() + 6), view.get());
    editorClock().advance(1);
    return screens::grab(*view);
}
