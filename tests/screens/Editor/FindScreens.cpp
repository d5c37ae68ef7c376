/*
 * Pictures the find bar over a short note, once for a query with matches and once for one without.
 * A shared helper shows the note in an editor controller, types the query, steps forward as often
 * as asked and grabs the text view. Reduced motion and the translator act on the whole process, so
 * both are set before the editor is built and undone after the grab.
 */
#include "Screens.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FindBar.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/Motion.h"
#include "app/Model/OpenNote.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QTranslator>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

// "tomato" occurs four times across three paragraphs, once with a capital T; "cucumber" does not
// occur at all.
RichDocument gardenNote()
{
    return RichDocument({
        Paragraph(BlockKind::title, 0, false, {Run(u"Garden notes"_s)}),
        Paragraph(BlockKind::body, 0, false,
            {Run(u"Water the tomatoes in the morning; the Tomatoes by the fence need more shade."_s)}),
        Paragraph(BlockKind::bullet, 1, false, {Run(u"Stake the tall tomatoes"_s)}),
        Paragraph(BlockKind::bullet, 1, false, {Run(u"Pick basil before it flowers"_s)}),
        Paragraph(BlockKind::body, 0, false, {Run(u"Next year: fewer tomatoes, more beans."_s)}),
    });
}

// The open bar with a query typed, the second occurrence stepped to.
QImage finding(const QString& query, int steps)
{
    screens::reduceMotion(true);
    BundledFonts::registerFonts();
    // The count takes its singular and plural from the translation.
    QTranslator english;
    // If the file fails to load nothing is installed, and the removal further down simply finds
    // nothing to remove.
    if (english.load(u":/i18n/velto_en.qm"_s))
        QCoreApplication::installTranslator(&english);
    ManualScheduler scheduler;
    SpellChecker spelling;
    EditorController editor(scheduler, spelling, ObjectCell::factory(screens::pictures()));
    OpenNote shown(scheduler, u"n"_s, nullptr);
    shown.load(gardenNote());
    editor.show(shown, false);
    EditorTextView& text = editor.textView();
    text.resize(760, 340);
    editor.setVisible(true, 0);
    text.engine().setSelectedRange({0, 0});
    text.finder().show();
    text.finder().bar()->setQuery(query);
    for (int i = 0; i < steps; ++i)
        text.finder().bar()->advance(true);
    QApplication::processEvents();
    QImage image = screens::grab(text);
    QCoreApplication::removeTranslator(&english);
    screens::reduceMotion(false);
    return image;
}

} // namespace

VELTO_SCREEN(find_bar_matches)
{
    return finding(u"tomato"_s, 1);
}

VELTO_SCREEN(find_bar_no_match)
{
    return finding(u"cucumber"_s, 0);
}
