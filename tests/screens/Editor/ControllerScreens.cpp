/*
 * Pictures of the format panel, at its top and at its end, and of the editor with spell checking
 * on, all over one small document. Each picture builds its own scheduler, spell checker and
 * editor, loads the document into an open note and shows it before anything is painted.
 */
#include "Screens.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FormatPanel.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/Motion.h"
#include "app/Model/OpenNote.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

// The misspelt "olievs" and "weke" are meant: they give editor_spelling something to find.
RichDocument sample()
{
    Run bold(u"apples"_s);
    bold.bold = true;
    return RichDocument({
        Paragraph(BlockKind::title, 0, false, {Run(u"Weekend plans"_s)}),
        Paragraph(BlockKind::bullet, 1, false, {Run(u"Bread, cheese and "_s), bold}),
        Paragraph(BlockKind::body, 0, false, {Run(u"Ask about the olievs they had last weke."_s)}),
    });
}

// The panel on the panel surface, as the note window's drop panel holds it.
QImage formatPanel(int height, int scroll)
{
    screens::Still still;
    BundledFonts::registerFonts();
    ManualScheduler scheduler;
    SpellChecker spelling;
    EditorController editor(scheduler, spelling, ObjectCell::factory(screens::pictures()));
    OpenNote shown(scheduler, u"n"_s, nullptr);
    shown.load(sample());
    editor.show(shown, false);
    // With one separator after the 13-character title, the second paragraph starts at 14, so 20
    // puts the caret after "Bread," in the bulleted line.
    editor.textView().engine().setSelectedRange({20, 0});
    // Declared after the editor, so the panel inside it is destroyed while the editor still
    // exists.
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, Theme::panel());
    frame.setPalette(palette);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* formats = new FormatPanel(editor, &frame);
    layout->addWidget(formats);
    const QSize size(FormatPanel::width, height);
    frame.resize(size);
    frame.show();
    QApplication::processEvents();
    // Only after the events have run is the content laid out and the bar's range known; a value
    // set earlier would be clamped to the old range.
    formats->scrollArea()->verticalScrollBar()->setValue(scroll);
    return screens::grab(frame, size);
}

} // namespace

VELTO_SCREEN(format_panel)
{
    return formatPanel(600, 0);
}

VELTO_SCREEN(format_panel_scrolled_to_end)
{
    // The scroll bar clamps this to its maximum, which is the end of the panel whatever its
    // length.
    return formatPanel(600, 10'000);
}

VELTO_SCREEN(editor_spelling)
{
    screens::Still still;
    BundledFonts::registerFonts();
    ManualScheduler scheduler;
    SpellChecker spelling;
    EditorController editor(scheduler, spelling, ObjectCell::factory(screens::pictures()));
    editor.textView().spelling().setSpellChecking(true);
    OpenNote shown(scheduler, u"n"_s, nullptr);
    shown.load(sample());
    editor.show(shown, false);
    editor.textView().resize(700, 260);
    editor.setVisible(true, 0);
    QApplication::processEvents();
    return screens::grab(editor.textView());
}
