/*
 * Pictures the formatting controls: the floating bar over selections in a note, and the bar, font
 * grid and colour rows standing alone. The first group builds a note view, sets a selection and
 * grabs the view, in some cases opening the colours or fonts first. The second group builds a
 * widget on the heap and hands it to a helper that frames it on a coloured surface. Each screen
 * holds its still-motion object from before any widget exists until the picture is taken.
 */
#include "Screens.h"
#include "support/NoteTextEdits.h"
#include "support/OwnedText.h"

#include "app/Editor/ColorRow.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FloatingFormatBar.h"
#include "app/Editor/FontPicker.h"
#include "app/Kit/Motion.h"
#include "core/Codec.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

// Motion settles at once, so each picture shows the resting look.
std::unique_ptr<EditorTextView> note(ManualScheduler& scheduler, SpellChecker& spelling, QSize size)
{
    BundledFonts::registerFonts();
    auto view = EditorTextView::make(scheduler, spelling);
    test::ownText(view->engine(), scheduler);
    view->resize(size);
    const RichDocument document({
        Paragraph(BlockKind::title, 0, false, {Run(u"Weekend plans"_s)}),
        Paragraph(BlockKind::body, 0, false,
            {Run(u"Bread, cheese and a few apples from the market on the corner. Ask about the "
                 u"olives they had last week, and whether the bakery opens early on Sunday."_s)}),
        Paragraph(BlockKind::bullet, 0, false, {Run(u"Call the plumber about the kitchen tap"_s)}),
        Paragraph(BlockKind::body, 0, false, {Run(u"قائمة التسوق للأسبوع المقبل"_s)}),
    });
    test::edit(view->engine().textStorage(), {0, view->engine().textStorage().length()},
        Codec::attributed(document));
    view->show();
    QApplication::setActiveWindow(view.get());
    view->setFocus();
    return view;
}

// A widget on the panel surface, as the format panel would hold it.
QImage onSurface(QWidget* content, QSize size, QColor (*surface)() = Theme::panel)
{
    // Takes over the content: once parented to this frame it is deleted along with it on return,
    // so callers must pass a heap widget and not touch it afterwards. The surface comes in as a
    // function, so its colour is read at the time of the call.
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, surface());
    frame.setPalette(palette);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(14, 14, 14, 14);
    content->setParent(&frame);
    layout->addWidget(content);
    // The stretch takes the spare height, which keeps the content at the top instead of being
    // spread over the frame.
    layout->addStretch(1);
    frame.resize(size);
    frame.show();
    return screens::grab(frame, size);
}

} // namespace

VELTO_SCREEN(format_bar_over_selection)
{
    screens::Still still;
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = note(scheduler, spelling, {900, 420});
    // The body paragraph follows the 13-character title and is 148 characters long, so 130 up to
    // 154 falls near its end.
    view->engine().setSelectedRange({130, 24});
    return screens::grab(*view);
}

VELTO_SCREEN(format_bar_first_line_below)
{
    screens::Still still;
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = note(scheduler, spelling, {900, 300});
    // Seven characters from the start: the word "Weekend" on the note's first line.
    view->engine().setSelectedRange({0, 7});
    return screens::grab(*view);
}

// Scrolled so that a body line is the first one in view: no room above it.
VELTO_SCREEN(format_bar_below_a_line)
{
    screens::Still still;
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = note(scheduler, spelling, {900, 200});
    QApplication::processEvents();
    const qsizetype bread = view->engine().textStorage().string().indexOf(u"Bread"_s);
    // The events processed above let the shown view lay itself out; first() needs at least one
    // rectangle to be there.
    const QRectF line = view->layoutManager().rects({bread, 5}).first();
    // The line's top is measured inside the text container, so the inset is added to get a scroll
    // offset. Taking off 4 leaves the line four pixels below the top edge: a top of 60 with an
    // inset of 20 scrolls to 76.
    view->verticalScrollBar()->setValue(int(line.top() + view->textContainerInset().y()) - 4);
    // Six characters on from "Bread" is just behind its comma, so the selection stays on the line
    // that was scrolled to.
    view->engine().setSelectedRange({bread + 6, 6});
    return screens::grab(*view);
}

VELTO_SCREEN(format_bar_colours_open)
{
    screens::Still still;
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = note(scheduler, spelling, {900, 420});
    view->engine().setSelectedRange({130, 12});
    view->formatBar().bar()->setColorsOpen(true);
    QApplication::processEvents();
    return screens::grab(*view);
}

VELTO_SCREEN(format_bar_fonts_open)
{
    screens::Still still;
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = note(scheduler, spelling, {900, 420});
    view->engine().setSelectedRange({130, 12});
    view->formatBar().bar()->setFontsOpen(true);
    QApplication::processEvents();
    return screens::grab(*view);
}

VELTO_SCREEN(format_bar_right_to_left)
{
    screens::Still still;
    auto* bar = new FloatingFormatBar({});
    bar->setLayoutDirection(Qt::RightToLeft);
    FormatState state;
    state.kind = BlockKind::heading;
    state.bold = true;
    state.arabicContext = true;
    state.arabicScript = true;
    state.color = u"blue"_s;
    bar->setState(state);
    bar->setFontsOpen(true);
    // Sized after the state is set and the fonts are opened, so that the size read next includes
    // them.
    bar->adjustSize();
    // Twice the frame's 14-pixel margin each way: a bar of 300 by 40 gets a picture of 328 by 68.
    const QSize size = bar->size() + QSize(28, 28);
    return onSurface(bar, size, Theme::paper);
}

VELTO_SCREEN(font_picker_grid)
{
    screens::Still still;
    auto* grid = new FontGrid(Typeface::literata, false, {});
    // The margins take 28 of the 268 pixels, leaving the grid 240 to fit in.
    return onSurface(grid, {268, 300});
}

VELTO_SCREEN(colour_rows)
{
    screens::Still still;
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(8);
    layout->addWidget(new ColorKindIcon(ColorRow::Kind::text, false));
    layout->addWidget(new ColorRow(u"red"_s, ColorRow::Kind::text, false, std::nullopt, true, {}));
    layout->addWidget(new ColorKindIcon(ColorRow::Kind::highlight, false));
    layout->addWidget(new ColorRow(std::nullopt, ColorRow::Kind::highlight, false, std::nullopt, true, {}));
    layout->addWidget(new ColorRow(u"teal"_s, ColorRow::Kind::highlight, false, std::nullopt, false, {}));
    return onSurface(column, {400, 240});
}

namespace velto {

namespace {

// Sets no layout direction of its own, so the bar takes the application's. Both screens below draw
// this same bar.
QImage arabicBar()
{
    screens::Still still;
    auto* bar = new FloatingFormatBar({});
    FormatState state;
    state.kind = BlockKind::heading;
    state.arabicContext = true;
    state.arabicScript = true;
    bar->setState(state);
    bar->adjustSize();
    const QSize size = bar->size() + QSize(28, 28);
    return onSurface(bar, size, Theme::paper);
}

} // namespace

// The bar in the Arabic interface: heading levels named in Arabic.
VELTO_SCREEN(arabic_format_bar)
{
    return arabicBar();
}

VELTO_SCREEN(arabic_format_bar_1x)
{
    return arabicBar();
}

} // namespace velto
