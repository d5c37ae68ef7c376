/*
 * Shows a note's text and turns key, mouse, drag and input method events into calls on the editing
 * engine, which holds the text and the selection. The engine answers with signals and
 * editsProcessed, and the view then passes the selection to the layout, restarts the blink and
 * refreshes what lies over the text. Repaints of changed text and caret are gathered in pending
 * members and sent out by one queued call. Line heights are partly estimates until laid out, so
 * scrolling and painting lay out first and then measure again.
 */
#include "app/Editor/EditorTextView.h"

#include "app/Editor/FindBar.h"
#include "app/Editor/InlineVideo.h"
#include "app/Editor/LinkEditor.h"
#include "app/Kit/Accessible.h"
#include "app/Kit/ContextMenu.h"
#include "app/Kit/Motion.h"
#include "app/Model/Format.h"

#include "core/Styler.h"
#include "core/Theme.h"
#include "platform/Keys.h"
#include "platform/TextClasses.h"

#include <QAccessible>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleHints>

#include <cmath>

namespace velto {

namespace {

constexpr double blinkInterval = 0.5;
constexpr double autoscrollInterval = 0.05;

using TextClasses::isParagraphEnd;

} // namespace

std::unique_ptr<EditorTextView> EditorTextView::make(
    Scheduler& scheduler, SpellChecker& checker, QWidget* parent)
{
    // Before the view is made: an interface asked for once is kept for the view's life.
    EditorAccessible::install();
    std::unique_ptr<EditorTextView> view(new EditorTextView(scheduler, checker, parent));
    // Runs on the finished view: by now the constructor has attached the scratch text and made the
    // helpers that the connections made here call.
    view->configure();
    return view;
}

EditorTextView::EditorTextView(Scheduler& scheduler, SpellChecker& checker, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_scheduler(scheduler)
    , m_layout(std::make_unique<NoteLayoutManager>(scheduler))
    , m_remoteCarets(*this, m_engine, scheduler)
{
    // First in the body, so the engine already has a text when the helpers below are handed it.
    showScratch();
    m_objects = std::make_unique<ObjectChrome>(*this, m_engine, scheduler);
    m_layout->setEngine(m_engine);
    m_layout->setReduceMotion([this] { return Motion::reduceMotion(this); });
    m_engine.addStorageClient(*this);
    m_finder = std::make_unique<NoteFinder>(*this, m_engine);
    m_spelling = std::make_unique<NoteSpelling>(*this, m_engine, scheduler, checker);
    m_engine.setTypingAid(&m_spelling->rules());
    // Before anything else hears of the engine.
    const auto refreshFormat = [this] { m_format.setState(m_formatter.state()); };
    // Qt calls slots in the order they were connected. These come before the ones made in
    // configure(), so the format state is fresh when the view's own slots run.
    for (const auto signal :
        {&EditingEngine::selectionChanged, &EditingEngine::selectionTyped, &EditingEngine::formatChanged})
        connect(&m_engine, signal, &m_format, refreshFormat);
}

// Gives the engine an empty document owned by the view, so there is a text to lay out and edit
// without another note attached.
void EditorTextView::showScratch()
{
    std::unique_ptr<OpenNote> fresh = std::make_unique<OpenNote>(m_scheduler, QString(), nullptr);
    fresh->load(RichDocument::empty());
    fresh->edit(m_engine);
    // The last one goes once the engine let go of it.
    m_scratch = std::move(fresh);
}

EditorTextView::~EditorTextView()
{
    // The engine was given a pointer into the spelling helper, so it lets go before that is
    // destroyed.
    m_engine.setTypingAid(nullptr);
    // Timers and posted calls capture this and are tied to m_lifetime. It ends here, while the
    // members they use still exist.
    m_lifetime.end();
    m_blink.cancel();
    m_autoscroll.cancel();
    m_engine.removeStorageClient(*this);
    m_layout->setTextStorage(nullptr);
}

void EditorTextView::configure()
{
    viewport()->setAcceptDrops(true);
    // Without tracking, moves arrive only with a button held, and neither the hover over objects
    // nor the cursor's shape would follow the mouse.
    viewport()->setMouseTracking(true);
    auto* menu = new ContextMenuHook(this, [this] { return contextMenuEntries(); });
    // The hook reports a place in this widget; the click is handled in viewport coordinates, which
    // differ once the find bar takes a margin.
    menu->onRightPress = [this](QPointF at) { contextClick(viewport()->mapFrom(this, at)); };
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    // The paper covers every pixel the viewport paints: nothing behind it
    // needs painting first, which every keystroke's repaint used to do.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Note"));
    setEditable(true);
    m_layout->onNeedsDisplay = [this](TextRange range) { updateText(range); };
    m_layout->onLayoutChanged = [this] {
        // No full repaint here: the layout reports the changed text through onNeedsDisplay, and
        // that alone is marked.
        updateGeometry(false);
        // The carets of others follow the text they stand in.
        m_remoteCarets.layOut();
    };
    connect(&m_engine, &EditingEngine::selectionChanged, this, &EditorTextView::selectionChanged);
    connect(&m_engine, &EditingEngine::selectionTyped, this, &EditorTextView::selectionTyped);
    connect(&m_engine, &EditingEngine::checkToggled, this,
        [this](TextRange paragraph, bool checked) { m_layout->animateCheck(paragraph, checked); });
    connect(&m_engine, &EditingEngine::revealRequested, this, &EditorTextView::scrollRangeToVisible);
    // The layout has started again from the other text already.
    connect(&m_engine, &EditingEngine::textAttached, this, [this] {
        m_finder->close();
        m_spelling->textAttached();
        m_echo.textReplaced();
        m_layout->setSelection(m_engine.selectedRange());
        // The kept x was measured in the text before this one.
        m_keys.forgetColumn();
        // Repaints in full, unlike a layout change, since all that is in view has been replaced.
        updateGeometry();
    });
    updateGeometry();
}

// Centres the column. A viewport 101 pixels wider than the column gets an inset of 51, half being
// 50.5, unless the minimum is larger; one narrower than the column gets the minimum.
qreal EditorTextView::horizontalInset(qreal width)
{
    // std::round takes halves away from zero.
    return std::max(std::round((width - columnWidth) * 0.5), minimumInset);
}

void EditorTextView::setEditable(bool editable)
{
    m_engine.setEditable(editable);
    // The caret and the media chrome depend on whether the text can be edited, so the page and
    // what lies over it are looked at again.
    viewport()->update();
    m_objects->updateChrome();
    m_formatBar.update();
    m_objects->updateAttachmentBar();
}

// MARK: Geometry

QPointF EditorTextView::containerOrigin() const
{
    // Where the text's top left stands in the viewport: with a top inset of 40 and scrolled down
    // by 300, y is -260. Adding this turns container places into viewport places, subtracting it
    // does the reverse.
    return {m_inset.x(), m_inset.y() - verticalScrollBar()->value()};
}

QPointF EditorTextView::toContainer(QPointF point) const
{
    return point - containerOrigin();
}

void EditorTextView::updateGeometry(bool repaint)
{
    const qreal width = viewport()->width();
    const qreal inset = horizontalInset(width);
    // A difference of half a pixel or less counts as none, here and for the column, so rounding
    // does not set off a new layout.
    if (std::abs(inset - m_inset.x()) > 0.5) {
        m_inset.setX(inset);
        repaint = true;
    }
    // A viewport 300 wide with insets of 20 leaves a column of 260. The lower bound keeps the
    // width positive in a viewport narrower than its insets.
    const qreal column = std::max<qreal>(width - 2 * m_inset.x(), 1);
    if (std::abs(column - m_layout->containerWidth()) > 0.5)
        m_layout->setContainerWidth(column);
    // Before the views over the text are placed: a new range can pull the scroll value back, and
    // their places are worked out from that value.
    updateScrollRange();
    if (repaint)
        viewport()->update();
    m_objects->placeVideo();
    m_objects->updateChrome();
    m_objects->updateAttachmentBar();
    m_formatBar.follow();
}

void EditorTextView::updateScrollRange()
{
    const qreal content = m_layout->usedHeight() + 2 * m_inset.y();
    // Text 900 high with insets of 40 in a viewport 600 high can scroll by 380. Rounded up so the
    // last part of a pixel can be reached; text that fits gives 0.
    const int overflow = std::max(0, int(std::ceil(content - viewport()->height())));
    verticalScrollBar()->setRange(0, overflow);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
}

void EditorTextView::layOutView()
{
    // Laying out calls back into the view. A call that comes in while the passes run returns, and
    // the outer one goes on.
    if (m_layingOutView)
        return;
    m_layingOutView = true;
    // Laying out what is in view corrects estimated heights, which can move
    // the text and bring more into view: a few passes settle it.
    for (int pass = 0; pass < 8; ++pass) {
        const qreal before = m_layout->usedHeight();
        // The rectangle is worked out anew in each pass, since updateScrollRange can have moved
        // the origin.
        m_layout->ensureLayout(QRectF(viewport()->rect()).translated(-containerOrigin()));
        if (std::abs(m_layout->usedHeight() - before) <= 0.5)
            break;
        updateScrollRange();
    }
    m_layingOutView = false;
}

void EditorTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_finder->placeBar();
    updateGeometry();
}

void EditorTextView::setFindBarShown(bool shown)
{
    // The bar gets a margin above the viewport, so it covers none of the text.
    setViewportMargins(0, shown ? FindBar::barHeight : 0, 0, 0);
    m_finder->placeBar();
    if (shown)
        m_formatBar.hide();
}

void EditorTextView::scrollContentsBy(int dx, int dy)
{
    // The link field scrolls with the text it belongs to.
    m_linkField.scrolled(dx, dy);
    // What lies over the text is placed from containerOrigin(), which follows the scroll bar, so
    // each of these has to be placed again.
    m_remoteCarets.layOut();
    viewport()->update();
    m_objects->placeVideo();
    m_objects->updateChrome();
    m_objects->updateAttachmentBar();
    m_formatBar.follow();
}

void EditorTextView::scrollRangeToVisible(TextRange range)
{
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    // Scrolling brings lines into view whose heights were only estimated;
    // once they are laid out the range may stand elsewhere, so look again.
    for (int pass = 0; pass < 4; ++pass) {
        // No more than a screenful from its start can come into view; laying
        // out the rest (all of a long note after Select All) took seconds.
        TextRange shown = range;
        if (range.length > 0) {
            // A strip one pixel wide and a screenful high, from the top of the range, tells where
            // the screen ends. A range of 50000 characters at 100 with the screen ending at 2600
            // is cut to 2500.
            const qreal top = m_layout->caretRect({range.location, Affinity::downstream}).top();
            const TextRange screen = m_layout->characterRange(QRectF(0, top, 1, std::max(height, 1)));
            shown.length = std::clamp<qsizetype>(screen.end() - range.location, 0, range.length);
        }
        m_layout->ensureLayout(shown);
        updateScrollRange();
        QRectF rect = m_layout->caretRect({range.location, Affinity::downstream});
        if (shown.length > 0) {
            for (const QRectF& r : m_layout->rects(shown))
                rect = rect.united(r);
        }
        // Scroll values count from above the top inset, the layout's rectangles from below it.
        rect.translate(0, m_inset.y());
        int target = bar->value();
        // Scrolls no further than needed: in a viewport 600 high scrolled to 100, a line with its
        // top at 80 scrolls to 80, and one with its bottom at 750 scrolls to 150.
        if (rect.top() < target)
            target = int(std::floor(rect.top()));
        else if (rect.bottom() > target + height)
            target = int(std::ceil(rect.bottom() - height));
        target = std::clamp(target, bar->minimum(), bar->maximum());
        // Once a pass asks for no movement the heights have settled; otherwise up to four passes
        // are made.
        if (target == bar->value())
            break;
        bar->setValue(target);
        layOutView();
    }
}

// MARK: Painting

void EditorTextView::updateText(TextRange range)
{
    if (m_pendingText) {
        // Waiting ranges become one that spans them and what lies between: {10, 5} and {40, 2}
        // wait as {10, 32}.
        const qsizetype start = std::min(m_pendingText->location, range.location);
        m_pendingText = TextRange {start, std::max(m_pendingText->end(), range.end()) - start};
    } else {
        m_pendingText = range;
    }
    // Where the text stood, marked now: the frame is asked for by the event
    // that changed it, not one turn of the loop later, and it takes in the
    // place the text moves to once that is laid out.
    if (viewport()->isVisible() && m_layout->isInSync())
        viewport()->update(textPatch(range));
    schedulePending();
}

QRect EditorTextView::textPatch(TextRange range) const
{
    // The whole width and a margin: selections and object rings reach past the column.
    constexpr int margin = 8;
    const auto [top, bottom] = m_layout->verticalSpan(range);
    const qreal y = containerOrigin().y();
    const QRect rect(
        0, int(std::floor(top + y)) - margin, viewport()->width(), int(std::ceil(bottom - top)) + 2 * margin);
    // A range that reaches far out of view asks for no more than the viewport.
    return rect & viewport()->rect();
}

void EditorTextView::schedulePending()
{
    // One queued call serves all the changes made until it runs, however many there are.
    if (std::exchange(m_pendingQueued, true))
        return;
    // Queued ahead of the frame, which Qt posts at a lower priority: by then
    // the key has laid out what it changed and the region is where it shows.
    QMetaObject::invokeMethod(this, &EditorTextView::updatePendingText, Qt::QueuedConnection);
}

void EditorTextView::revealCaretLater()
{
    // Scrolling waits for the queued call, so the caret's line is measured after the event has
    // made all its changes.
    m_revealPending = true;
    schedulePending();
}

void EditorTextView::updatePendingText()
{
    // Cleared before anything else, so a change reported from here on queues a call of its own.
    m_pendingQueued = false;
    // Before the patches below are worked out, since scrolling moves the origin they are measured
    // from.
    if (std::exchange(m_revealPending, false))
        scrollRangeToVisible({m_engine.caretPosition().index, 0});
    const std::optional<TextRange> range = std::exchange(m_pendingText, std::nullopt);
    const bool caret = std::exchange(m_caretPending, false);
    if (!viewport()->isVisible())
        return;
    if (caret)
        viewport()->update(caretRectInViewport().toAlignedRect().adjusted(-2, -1, 2, 1));
    if (!range)
        return;
    // What the frame lays out anyway, laid out first, so that heights that
    // changed since the last frame, and move everything below them, show.
    m_layout->ensureLayout(QRectF(viewport()->rect()).translated(-containerOrigin()));
    // A changed height moves everything below it, so the whole page is repainted and the views
    // over it are placed again; the range alone would not cover that.
    if (!m_layout->isInSync() || std::abs(m_layout->usedHeight() - m_paintedHeight) > 0.5) {
        updateGeometry();
        return;
    }
    viewport()->update(textPatch(*range));
}

void EditorTextView::paintEvent(QPaintEvent* event)
{
    // Painted over here unless drawn again below.
    if (event->region().contains(m_paintedCaret))
        m_paintedCaret = QRect();
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    // The note's own paper, grained as the band over it and the footer under it are.
    m_paper.paint(painter, event->rect(), Theme::colors().paper);
    const QPointF origin = containerOrigin();
    const QRectF visible = QRectF(event->rect()).translated(-origin);
    const qreal heightBefore = m_layout->usedHeight();
    const TextRange range = m_layout->characterRange(visible);
    m_layout->draw(painter, range, origin);
    m_spelling->paint(painter, visible, origin);
    // Measured from the viewport and not from the event's rectangle: a blink paints only the
    // caret's patch, and would otherwise drop the layouts of everything else in view.
    m_layout->dropLayoutsAwayFrom(QRectF(viewport()->rect()).translated(-origin));
    // updatePendingText compares against this to tell whether anything has changed height since
    // the last paint.
    m_paintedHeight = m_layout->usedHeight();
    // Laying out what is in view for the first time can move what lies
    // below it: the views over objects follow once this paint is done.
    if (std::abs(m_layout->usedHeight() - heightBefore) > 0.5)
        m_scheduler.post(m_lifetime, [this] { updateGeometry(); });
    // While an input method is composing, the caret stands in its text, whatever the selection is.
    if (!m_preedit.isEmpty()) {
        if (hasFocus() && m_caretOn)
            paintCaret(painter);
        return;
    }
    if (m_engine.isEditable() && hasFocus() && m_caretOn && m_engine.selectedRange().length == 0)
        paintCaret(painter);
}

void EditorTextView::paintCaret(QPainter& painter)
{
    const QRectF caret = caretRectInViewport();
    painter.fillRect(caret, Theme::colors().accentInk);
    // Kept because restartBlink has to wipe the caret where it was drawn, which may not be where
    // it stands by then.
    m_paintedCaret = caret.toAlignedRect();
}

QRectF EditorTextView::caretRectInViewport() const
{
    QRectF rect = (m_preedit.isEmpty() ? m_layout->caretRect(m_engine.caretPosition())
                                       : m_layout->compositionCaretRect(m_preeditCursor))
                      .translated(containerOrigin());
    // The line's height includes its spacing; the caret is as tall as the
    // font the next typed character gets.
    if (m_preedit.isEmpty() && m_engine.selectedRange().length == 0 && m_engine.textStorage().length() > 0) {
        const qsizetype length = m_engine.textStorage().length();
        const qsizetype at = std::clamp<qsizetype>(m_engine.caretPosition().index, 0, length);
        // The caret can stand after the last character, but its paragraph is looked up from a
        // character that exists: length 10 and caret 10 give the line at 10 and the font for 9.
        const auto [top, height] = caretBox(at, caretFont(std::min(std::max<qsizetype>(length - 1, 0), at)));
        if (height > 0) {
            // setTop keeps the bottom edge and so changes the height, which is why the height is
            // set after it.
            rect.setTop(top);
            rect.setHeight(height);
        }
    }
    // Two pixels wide around the rounded place: 120.4 gives 119 to 121.
    return QRectF(std::round(rect.left()) - 1, rect.top(), 2, rect.height());
}

QFont EditorTextView::caretFont(qsizetype index) const
{
    const TextRange paragraph = m_engine.paragraphRange(index);
    // Taken from the typing attributes and not from a neighbouring character, so bold that was
    // just switched on shows in the caret before anything is typed.
    const std::optional<Typeface> face
        = Typefaces::fromString(m_engine.typingAttributes().value(Keys::typeface).toString());
    const bool bold = m_engine.typingAttributes().value(Keys::bold).toBool();
    const bool italic = m_engine.typingAttributes().value(Keys::italic).toBool();
    return Theme::font(m_engine.block(paragraph).kind, bold, italic,
        Styler::isRTL(m_engine.textStorage().string(), paragraph, 0), face);
}

void EditorTextView::restartBlink()
{
    m_blink.cancel();
    // Each restart begins with the caret showing, so it does not vanish while it is moved or typed
    // with.
    m_caretOn = true;
    if (hasFocus()) {
        m_blink = m_scheduler.every(blinkInterval, m_lifetime, [this] {
            m_caretOn = !m_caretOn;
            // The caret's patch alone: a blink that repainted the page kept
            // an idle window busy twice a second.
            viewport()->update(caretRectInViewport().toAlignedRect().adjusted(-2, -1, 2, 1));
        });
    }
    // The caret where it was now, and where it is once the event is done;
    // text changes mark their own.
    if (!m_paintedCaret.isEmpty())
        viewport()->update(m_paintedCaret.adjusted(-2, -1, 2, 1));
    m_caretPending = true;
    schedulePending();
}

void EditorTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // A focused selection is drawn in other colours.
    viewport()->update();
    restartBlink();
    Q_EMIT focusChanged(true);
}

void EditorTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // paintEvent draws no caret without focus, so the timer has nothing left to do.
    m_blink.cancel();
    viewport()->update();
    Q_EMIT focusChanged(false);
}

std::optional<QRectF> EditorTextView::caretRect(qsizetype index)
{
    const qsizetype length = m_engine.textStorage().length();
    if (length == 0)
        return std::nullopt;
    // A caret after the final newline stands at the end of the last paragraph.
    const qsizetype at = std::clamp<qsizetype>(index, 0, length - 1);
    // A place without a line in the layout gets no rectangle, rather than one at the top of the
    // note.
    if (!m_layout->lineFragment(at))
        return std::nullopt;
    const qreal x = m_layout->caretRect({at, Affinity::downstream}).left() + containerOrigin().x();
    const QVariant stored = m_engine.textStorage().attributes(at).value(Keys::font);
    const QFont font = stored.canConvert<QFont>()
        ? stored.value<QFont>()
        : Theme::font(BlockKind::body, false, false, false, std::nullopt);
    // The layout gives only the x; top and height come from the font, as line spacing would make
    // the caret too tall.
    const auto [top, height] = caretBox(at, font);
    return QRectF(x, top, 2, height);
}

std::pair<qreal, qreal> EditorTextView::caretBox(qsizetype index, const QFont& font) const
{
    const std::optional<NoteLayoutManager::TextLine> line = m_layout->textLine(index, font);
    if (!line)
        return {0, 0};
    const QFontMetricsF metrics(font);
    // In a line from 0 to 40 with its baseline at 28, a font with ascent 14 and descent 4 gives a
    // caret from 14 to 32.
    const qreal top = std::max(line->baseline - metrics.ascent(), line->top);
    const qreal bottom = std::min(line->baseline + metrics.descent(), line->bottom);
    return {top + containerOrigin().y(), std::max(bottom - top, 2.0)};
}

// MARK: Selection

void EditorTextView::selectionChanged()
{
    m_layout->setSelection(m_engine.selectedRange());
    m_echo.selectionChanged();
    restartBlink();
    m_objects->updateChrome();
    m_formatBar.update();
    m_objects->updateAttachmentBar();
}

// The shorter way taken for typing: the reveal is left to the queued call, and the object chrome
// is not refreshed here because editsProcessed has updateGeometry do that for changed text.
void EditorTextView::selectionTyped()
{
    m_layout->setSelection(m_engine.selectedRange());
    restartBlink();
    revealCaretLater();
    m_echo.selectionChanged();
    // Typing over a selection leaves a caret: no bar.
    m_formatBar.update();
}

// MARK: Boundaries

TextPosition EditorTextView::moved(Unit unit, bool forward) const
{
    const qsizetype length = m_engine.textStorage().length();
    const qsizetype index = m_engine.caretPosition().index;
    switch (unit) {
    case Unit::grapheme:
        // Going forward the caret stays with the character it passed, so at a wrap it shows at the
        // end of the upper line and not at the start of the next.
        return {
            m_engine.graphemeBoundary(index, forward), forward ? Affinity::upstream : Affinity::downstream};
    case Unit::word:
        return {m_engine.wordBoundary(index, forward), Affinity::downstream};
    case Unit::paragraph: {
        // For a paragraph of 6 characters at 10, with its newline at 15, the caret goes from 12 to
        // 15 and from 15 to 16, the start of the next one.
        if (forward) {
            const TextRange p = m_engine.paragraphRange(index);
            qsizetype end = p.location + p.length;
            // Stop before the paragraph's end first, then after it.
            if (end > 0 && end <= length && index < end - 1)
                return {end - 1, Affinity::downstream};
            return {std::min(end, length), Affinity::downstream};
        }
        const TextRange p = m_engine.paragraphRange(index);
        // From inside a paragraph to its start, and from there to the start of the one before; at
        // 0 the caret stays.
        if (index > p.location)
            return {p.location, Affinity::downstream};
        return {index > 0 ? m_engine.paragraphRange(index - 1).location : 0, Affinity::downstream};
    }
    case Unit::document:
        // The end of the note is the place before its last character, not the one after it.
        return {forward ? std::max<qsizetype>(length - 1, 0) : 0, Affinity::downstream};
    case Unit::line: {
        auto* layout = m_layout.get();
        const auto fragment = layout->lineFragment(index, m_engine.caretPosition().affinity);
        if (!fragment)
            return m_engine.caretPosition();
        const TextRange chars = fragment->characters;
        if (forward) {
            qsizetype end = chars.location + chars.length;
            // A line that ends its paragraph stops before the newline. A wrapped line has none,
            // and its end is the same index as the next line's start, so the upstream affinity
            // keeps the caret on this line.
            if (end > 0 && end <= length && isParagraphEnd(m_engine.textStorage().string()[end - 1]))
                return {end - 1, Affinity::downstream};
            return {end, Affinity::upstream};
        }
        return {chars.location, Affinity::downstream};
    }
    }
    return m_engine.caretPosition();
}

void EditorTextView::moveCaret(Unit unit, bool forward, bool extend)
{
    const TextRange selection = m_engine.selectedRange();
    m_keys.forgetColumn();
    // A plain step collapses a selection to the edge it heads for: {5, 4} leaves the caret at 9
    // going forward and at 5 going back. Other units move on from the caret.
    if (!extend && selection.length > 0 && unit == Unit::grapheme) {
        m_engine.setCaret(
            {forward ? selection.location + selection.length : selection.location, Affinity::downstream});
        return;
    }
    m_engine.setCaret(moved(unit, forward), extend);
    scrollRangeToVisible({m_engine.caretPosition().index, 0});
}

void EditorTextView::moveCaretVisually(bool right, bool extend)
{
    // Collapsing a selection, and stepping past a line's edge, follow the
    // paragraph's direction; inside a line the caret follows the screen.
    const std::optional<TextPosition> next = m_layout->visualNeighbour(m_engine.caretPosition(), right);
    if ((!extend && m_engine.selectedRange().length > 0) || !next) {
        // Right means forward in a left-to-right paragraph and backward in a right-to-left one.
        moveCaret(Unit::grapheme, right != m_engine.isRightToLeft(m_engine.caretPosition().index), extend);
        return;
    }
    m_keys.forgetColumn();
    m_engine.setCaret(*next, extend);
    scrollRangeToVisible({m_engine.caretPosition().index, 0});
}

void EditorTextView::cancelOperation()
{
    // One press does one thing: it stops a playing video, else goes to the finder, and only when
    // neither took it does the signal go out.
    if (m_objects->video()) {
        m_objects->stopVideo();
        return;
    }
    if (m_finder->cancel())
        return;
    Q_EMIT escapePressed();
}

void EditorTextView::undo()
{
    replay(true);
}

void EditorTextView::redo()
{
    replay(false);
}

void EditorTextView::replay(bool undoing)
{
    const EditUndoManager& steps = m_engine.undoManager();
    // Read before the step is taken, since afterwards the manager names the next one.
    const QString name = undoing ? steps.undoActionName() : steps.redoActionName();
    const quint64 edits = m_engine.editCount();
    const quint64 told = m_echo.toldCount();
    if (undoing)
        m_engine.undo();
    else
        m_engine.redo();
    // Nothing is announced when the step changed no text, when the echo has already spoken of it,
    // when it has no name, or when no one is listening.
    if (m_engine.editCount() == edits || m_echo.toldCount() != told || name.isEmpty()
        || !Accessible::listening(this))
        return;
    announce(undoing ? tr("Undo %1").arg(name) : tr("Redo %1").arg(name));
}

void EditorTextView::announce(const QString& text)
{
    if (onAnnounce)
        onAnnounce(text);
}

void EditorTextView::editsProcessed(const TextStorage& storage)
{
    // A change of attributes alone moves no characters, so the selection and the kept column still
    // hold.
    if (!storage.editedMask().testFlag(TextStorage::Edit::characters)) {
        m_echo.attributesChanged(storage.editedRange());
        return;
    }
    m_echo.textChanged(storage.editedRange(), storage.changeInLength());
    // The engine, the storage's first client, has moved the selection
    // along an edit from elsewhere.
    m_layout->setSelection(m_engine.selectedRange());
    m_echo.selectionChanged();
    m_keys.forgetColumn();
    // The layout marks the text the edit changed; the rest of the page stays.
    updateGeometry(false);
}

// MARK: Keys

void EditorTextView::keyPressEvent(QKeyEvent* event)
{
    // Whatever a key changed, the caret it leaves stays in view.
    const quint64 edits = m_engine.editCount();
    // A guard, because the branches below return on their own. A key that edits nothing scrolls
    // nothing here.
    const auto reveal = qScopeGuard([&] {
        if (m_engine.editCount() != edits)
            revealCaretLater();
    });
    // The order sets who goes first: the attachment bar, then Ctrl+Tab, the finder and the text's
    // own keys. Whoever takes the key ends the search.
    if (m_objects->handleAttachmentBarKey(event))
        return;
    // Tab belongs to the text; Ctrl+Tab and Ctrl+Shift+Tab reach the controls around it.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && event->modifiers().testFlag(Qt::ControlModifier)) {
        QAbstractScrollArea::focusNextPrevChild(
            event->key() == Qt::Key_Tab && !event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    if (m_finder->handleKey(event))
        return;
    if (m_keys.keyPressed(event))
        return;
    QAbstractScrollArea::keyPressEvent(event);
}

// MARK: Input methods

QVariant EditorTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return m_engine.isEditable();
    case Qt::ImCursorRectangle:
        return caretRectInViewport().toRect();
    case Qt::ImFont:
        return m_engine.typingAttributes().value(Keys::font);
    case Qt::ImCursorPosition: {
        const TextRange p = m_engine.paragraphRange(m_engine.caretPosition().index);
        // Counted from the start of the paragraph, since the surrounding text given below is that
        // paragraph: caret 25 in a paragraph at 20 gives 5.
        return int(m_engine.caretPosition().index - p.location);
    }
    case Qt::ImAnchorPosition: {
        const TextRange p = m_engine.paragraphRange(m_engine.caretPosition().index);
        // The anchor can lie in another paragraph. It is then given as this one's start or end,
        // the nearest place within the surrounding text.
        return int(std::clamp<qsizetype>(m_engine.anchorPosition().index - p.location, 0, p.length));
    }
    case Qt::ImSurroundingText: {
        const TextRange p = m_engine.paragraphRange(m_engine.caretPosition().index);
        return m_engine.textStorage().string().mid(p.location, p.length);
    }
    case Qt::ImCurrentSelection: {
        const TextRange s = m_engine.selectedRange();
        return m_engine.textStorage().string().mid(s.location, s.length);
    }
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void EditorTextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_engine.isEditable()) {
        event->ignore();
        return;
    }
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        // The replaced range is counted from the caret: caret 8, start -3 and length 3 select 5 to
        // 8, and the committed text goes over that.
        const qsizetype start = std::clamp<qsizetype>(
            m_engine.caretPosition().index + event->replacementStart(), 0, m_engine.textStorage().length());
        const qsizetype end = std::clamp<qsizetype>(
            start + event->replacementLength(), start, m_engine.textStorage().length());
        m_engine.placeSelection({start, Affinity::downstream}, {end, Affinity::downstream});
    }
    if (!event->commitString().isEmpty()) {
        m_engine.insertText(event->commitString());
        // Ends the undo step, so text typed or committed next does not join this one.
        m_engine.undoManager().breakCoalescing();
    }
    m_preedit = event->preeditString();
    // The end of the composed text, unless the event names another place for the cursor.
    m_preeditCursor = m_preedit.size();
    for (const auto& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_preeditCursor = std::clamp<qsizetype>(attribute.start, 0, m_preedit.size());
    }
    // After the commit, since inserting moves the caret at which the composed text is shown.
    m_layout->setComposition(m_engine.caretPosition().index, m_preedit);
    viewport()->update();
    event->accept();
}

// MARK: Mouse

void EditorTextView::selectByUnit(TextPosition position, bool extend)
{
    // The unit picked here is kept in m_clickUnit, because a drag that goes on from it grows the
    // selection by whole words or paragraphs.
    if (m_clicks >= 3) {
        m_clickUnit = m_engine.paragraphText(position.index);
    } else if (m_clicks == 2) {
        m_clickUnit = m_layout->wordRange(position.index);
    } else {
        m_clickUnit = TextRange::none();
        m_engine.setCaret(position, extend);
        return;
    }
    m_engine.select({m_clickUnit.location, Affinity::downstream},
        {m_clickUnit.location + m_clickUnit.length, Affinity::upstream});
}

void EditorTextView::contextClick(QPointF at)
{
    // The context menu acts on the word clicked, unless it is in the selection.
    const TextPosition position = m_layout->positionAt(toContainer(at));
    const TextRange selection = m_engine.selectedRange();
    // Both edges count as inside, so a click right at the end of the selection keeps it.
    if (position.index < selection.location || position.index > selection.end())
        m_engine.setCaret(position);
}

void EditorTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        contextClick(event->position());
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const quint64 time = event->timestamp();
    const QPointF at = event->position();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const qreal distance = QGuiApplication::styleHints()->startDragDistance();
    // Presses count as one row only when close in both time and place. The count runs 1, 2, 3, and
    // a fourth press starts again at 1.
    if (m_clicks > 0 && time - m_lastPress <= quint64(interval)
        && (at - m_lastPressAt).manhattanLength() <= distance)
        m_clicks = m_clicks >= 3 ? 1 : m_clicks + 1;
    else
        m_clicks = 1;
    m_lastPress = time;
    m_lastPressAt = at;
    m_keys.forgetColumn();
    // An object is picked whole; the text's own click handling never runs for it.
    if (const auto object = objectParagraph(at)) {
        clickObject(*object, at);
        return;
    }
    if (m_objects->video())
        m_objects->stopVideo();
    if (m_clicks == 1 && onLinkClick && !event->modifiers().testFlag(Qt::ShiftModifier)) {
        const QPointF point = toContainer(at);
        const qsizetype index = m_layout->characterAt(point).index;
        if (const auto address = m_engine.link(index)) {
            // The character found for a point need not lie under it, so a click in the blank
            // beside a link is told apart by the character's own rectangles.
            bool onIt = false;
            for (const QRectF& rect : m_layout->rects({index, 1}))
                onIt = onIt || rect.contains(point);
            // A link the callback does not take is treated like any other press in the text.
            if (onIt && onLinkClick(*address))
                return;
        }
    }
    // Only the first click of a row ticks, so a double click does not tick and untick the box.
    if (m_clicks == 1) {
        // A tick leaves the caret and the selection where they are.
        if (const auto box = checkboxParagraph(at)) {
            if (!hasFocus())
                setFocus(Qt::MouseFocusReason);
            m_engine.toggleCheck(*box);
            return;
        }
    }
    const TextPosition position = m_layout->positionAt(toContainer(at));
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    const TextRange selection = m_engine.selectedRange();
    // A press in the selection keeps it: moving on drags it out, letting go
    // puts the caret there.
    m_pressedInSelection = m_clicks == 1 && !extend && selection.length > 0
        && position.index > selection.location && position.index < selection.end();
    // The edges are left out: a press exactly at the start or end of the selection places the
    // caret at once.
    if (m_pressedInSelection) {
        m_dragAt = at;
        return;
    }
    m_dragging = true;
    m_dragAt = at;
    if (m_clicks == 1) {
        // No unit: a drag from here selects character by character.
        m_clickUnit = TextRange::none();
        m_engine.setCaret(position, extend);
    } else {
        selectByUnit(position, false);
    }
}

void EditorTextView::clickObject(TextRange object, QPointF at)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_dragging = false;
    const std::optional<BlockAttrs> kind = m_engine.objectKind(object);
    const bool video = kind && kind->media && kind->media->type == MediaType::video;
    // The player goes on only when the clicked object is a video showing the very file that plays;
    // a click on any other object stops it.
    if (m_objects->video()
        && !(video && m_engine.findObject(m_objects->video()->file(), object.location) == object))
        m_objects->stopVideo();
    // A click brings back a bar the keyboard dismissed.
    m_objects->barSuppressedAt.reset();
    // Length 1 takes the object's character without its newline.
    m_engine.setSelectedRange({object.location, 1});
    m_objects->updateChrome();
    if (video && m_clicks == 1) {
        // Only the middle of a video plays it; elsewhere a click just picks it.
        if (const auto box = objectRect(object); box && QLineF(box->center(), at).length() < 30) {
            m_objects->play(object);
            return;
        }
    }
    if (m_clicks >= 2)
        m_objects->open(object);
}

void EditorTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A widget gets this in place of the second click's press.
    mousePressEvent(event);
}

void EditorTextView::mouseMoveEvent(QMouseEvent* event)
{
    // With no left button held, only the hover and the cursor's shape are at stake.
    if (!(event->buttons() & Qt::LeftButton)) {
        const QPointF at = event->position();
        const std::optional<TextRange> object = objectParagraph(at);
        if (!object && m_objects->hoveredObject) {
            m_objects->hoveredObject.reset();
            m_objects->updateChrome();
        } else if (object && object->location != m_objects->hoveredObject
            && !m_engine.selectedObjectParagraph()) {
            // While an object is picked, passing over others leaves the hover alone.
            m_objects->hoveredObject = object->location;
            m_objects->updateChrome();
        }
        viewport()->setCursor(checkboxParagraph(at) ? Qt::PointingHandCursor
                : object                            ? Qt::ArrowCursor
                                                    : Qt::IBeamCursor);
    }
    if (m_pressedInSelection && (event->buttons() & Qt::LeftButton)) {
        if ((event->position() - m_dragAt).manhattanLength()
            >= QGuiApplication::styleHints()->startDragDistance()) {
            // Cleared before the drag begins, so a release after it no longer places the caret.
            m_pressedInSelection = false;
            m_clipboard.dragOut();
        }
        return;
    }
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    m_dragAt = event->position();
    const TextPosition position = m_layout->positionAt(toContainer(m_dragAt));
    if (m_clickUnit == TextRange::none()) {
        m_engine.setCaret(position, true);
    } else {
        const TextRange unit
            = m_clicks >= 3 ? m_engine.paragraphText(position.index) : m_layout->wordRange(position.index);
        const qsizetype start = std::min(unit.location, m_clickUnit.location);
        const qsizetype end
            = std::max(unit.location + unit.length, m_clickUnit.location + m_clickUnit.length);
        // The moving end lies on the mouse's side and the clicked unit stays whole: with {20, 4}
        // clicked and the mouse over {8, 3}, the selection runs from 24 back to 8.
        if (unit.location < m_clickUnit.location)
            m_engine.select({end, Affinity::upstream}, {start, Affinity::downstream});
        else
            m_engine.select({start, Affinity::downstream}, {end, Affinity::upstream});
    }
    const bool outside = m_dragAt.y() < 0 || m_dragAt.y() > viewport()->height();
    // A mouse held still outside the viewport sends no moves, so a timer keeps the scrolling going
    // until it comes back in or the button is let go.
    if (outside && !m_autoscroll)
        m_autoscroll = m_scheduler.every(autoscrollInterval, m_lifetime, [this] { autoscroll(); });
    else if (!outside && m_autoscroll) {
        m_autoscroll.cancel();
        m_autoscroll = {};
    }
}

void EditorTextView::autoscroll()
{
    if (!m_dragging)
        return;
    QScrollBar* bar = verticalScrollBar();
    const qreal over = m_dragAt.y() < 0 ? m_dragAt.y() : m_dragAt.y() - viewport()->height();
    // Scrolls faster the further out the mouse is, up to 40 pixels a turn: 12 below the edge moves
    // by 12, 100 below by 40.
    bar->setValue(bar->value() + int(std::clamp<qreal>(over, -40, 40)));
    // The text has moved under a mouse that may not have, so the caret is placed again from the
    // last known point.
    m_engine.setCaret(m_layout->positionAt(toContainer(m_dragAt)), true);
}

void EditorTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // The mouse never went far enough for a drag, so this was a plain click in the selection.
    if (event->button() == Qt::LeftButton && m_pressedInSelection) {
        m_pressedInSelection = false;
        m_engine.setCaret(m_layout->positionAt(toContainer(event->position())));
    }
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_autoscroll.cancel();
        m_autoscroll = {};
        m_formatBar.update();
    }
}

// MARK: Links

// MARK: Object paragraphs

// MARK: Typing face

// MARK: Objects in the note

std::optional<QRectF> EditorTextView::objectRect(TextRange paragraph)
{
    // Past the end there is no object to ask the layout about; the view can hold a range from
    // before an edit.
    if (paragraph.length <= 0 || paragraph.location >= m_engine.textStorage().length())
        return std::nullopt;
    const std::optional<QRectF> rect = m_layout->objectRect(paragraph.location);
    if (!rect || rect->width() <= 0)
        return std::nullopt;
    return rect->translated(containerOrigin());
}

std::optional<TextRange> EditorTextView::objectParagraph(QPointF point)
{
    if (m_engine.textStorage().length() == 0)
        return std::nullopt;
    const qsizetype index = m_layout->characterAt(toContainer(point)).index;
    const TextRange paragraph = m_engine.paragraphRange(index);
    if (!m_engine.objectKind(paragraph))
        return std::nullopt;
    const std::optional<QRectF> rect = objectRect(paragraph);
    // The 4 pixels around the object still count as on it; further out in its line the press goes
    // to the text.
    if (!rect || !rect->adjusted(-4, -4, 4, 4).contains(point))
        return std::nullopt;
    return paragraph;
}

// MARK: Context menu

std::vector<MenuEntry> EditorTextView::contextMenuEntries()
{
    const bool hasSelection = m_engine.selectedRange().length > 0;
    auto row = [](const QString& title, const QString& shortcut, bool enabled, std::function<void()> action) {
        MenuRow r;
        r.title = title;
        r.shortcut = shortcut;
        r.enabled = enabled;
        r.action = std::move(action);
        return MenuEntry::makeRow(std::move(r));
    };
    const auto keys = [](Command command) { return Format::shortcut(command); };
    std::vector<MenuEntry> entries = m_spelling->menuEntries();
    // Commands that cannot act are shown disabled, not left out. Select All needs more than one
    // character or a selection, as a length of 1 is just the final newline.
    for (MenuEntry& entry : std::vector<MenuEntry> {
             row(tr("Cut"), keys(Command::cut), m_engine.isEditable() && m_clipboard.canCutOrCopy(),
                 [this] { m_clipboard.cut(); }),
             row(tr("Copy"), keys(Command::copy), m_clipboard.canCutOrCopy(), [this] { m_clipboard.copy(); }),
             row(tr("Paste"), keys(Command::paste), m_engine.isEditable(), [this] { m_clipboard.paste(); }),
             row(tr("Paste and Match Style"), keys(Command::pasteAndMatchStyle), m_engine.isEditable(),
                 [this] { m_clipboard.pasteAsPlainText(); }),
             MenuEntry::separator(),
             row(tr("Select All"), keys(Command::selectAll),
                 m_engine.textStorage().length() > 1 || hasSelection, [this] { m_engine.selectAll(); }),
         })
        entries.push_back(std::move(entry));
    return entries;
}

// MARK: Moving and dropping text

void EditorTextView::dragEnterEvent(QDragEnterEvent* event)
{
    // Answered like a move: Qt sends neither moves nor the drop to a widget that did not accept
    // the enter.
    m_clipboard.dragMove(event);
}

void EditorTextView::dragMoveEvent(QDragMoveEvent* event)
{
    m_clipboard.dragMove(event);
}

void EditorTextView::dropEvent(QDropEvent* event)
{
    m_clipboard.drop(event);
}

// MARK: Blocks and lists

std::optional<TextRange> EditorTextView::checkboxParagraph(QPointF point)
{
    if (m_engine.textStorage().length() == 0)
        return std::nullopt;
    const QPointF at = toContainer(point);
    const TextRange paragraph = m_engine.paragraphRange(m_layout->characterAt(at).index);
    const auto box = m_layout->checkboxRect(paragraph);
    // The box is widened by 7 pixels on each side, so one of 16 by 16 takes clicks in 30 by 30.
    // The point was turned into container coordinates to match it.
    if (box && box->adjusted(-7, -7, 7, 7).contains(at))
        return paragraph;
    return std::nullopt;
}

// MARK: Typing

// MARK: List-aware keys

} // namespace velto
