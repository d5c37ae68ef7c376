/*
 * Draws the editor's text view twice: once with a stretch of text selected, once with a caret and
 * an input method string still being composed. Both pictures start from the same view, filled with
 * a title, Latin body text and an Arabic line, then shown and focused before the selection is set.
 * Each screen owns the scheduler and spell checker and declares them ahead of the view, so they
 * are destroyed after it.
 */
#include "Screens.h"
#include "support/NoteTextEdits.h"
#include "support/OwnedText.h"

#include "app/Editor/EditorTextView.h"
#include "core/Codec.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QInputMethodEvent>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<EditorTextView> textView(ManualScheduler& scheduler, SpellChecker& spelling)
{
    auto view = EditorTextView::make(scheduler, spelling);
    test::ownText(view->engine(), scheduler);
    view->resize(900, 360);
    const RichDocument document({
        Paragraph(BlockKind::title, 0, false, {Run(u"Shopping list"_s)}),
        Paragraph(BlockKind::body, 0, false,
            {Run(u"Bread, cheese and a few apples from the market on the corner. Ask about the "
                 u"olives they had last week."_s)}),
        Paragraph(BlockKind::body, 0, false, {Run(u"قائمة التسوق للأسبوع"_s)}),
        Paragraph(BlockKind::body, 0, false, {Run(u"Then the bakery"_s)}),
    });
    test::edit(view->engine().textStorage(), {0, view->engine().textStorage().length()},
        Codec::attributed(document));
    view->show();
    QApplication::setActiveWindow(view.get());
    view->setFocus();
    return view;
}

} // namespace

VELTO_SCREEN(text_view_selection)
{
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = textView(scheduler, spelling);
    // Start and length: characters 20 up to 80, past the 13-character title and inside the first
    // body paragraph.
    view->engine().setSelectedRange({20, 60});
    return screens::grab(*view);
}

VELTO_SCREEN(text_view_caret_preedit)
{
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = textView(scheduler, spelling);
    // In the middle of a line, so the text after it is seen to move aside.
    const qsizetype before = view->engine().textStorage().string().lastIndexOf(u"bakery"_s);
    view->engine().setSelectedRange({before, 0});
    // Preedit text is shown at the caret without being committed to the note.
    QInputMethodEvent preedit(u"ni hao"_s, {});
    QApplication::sendEvent(view.get(), &preedit);
    return screens::grab(*view);
}
