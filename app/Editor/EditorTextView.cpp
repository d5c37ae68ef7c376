#include "app/Editor/EditorTextView.h"
#include "app/Editor/BlockShortcuts.h"
#include "app/Editor/FindBar.h"
#include "app/Editor/InlineVideo.h"
#include "app/Editor/LinkEditor.h"
#include "app/Kit/ContextMenu.h"
#include "app/Kit/Textures.h"
#include "app/Model/Format.h"

#include "core/Markdown.h"
#include "core/Styler.h"
#include "core/Theme.h"
#include "platform/TextKeys.h"
#include "platform/Variants.h"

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
#include <QTextBoundaryFinder>

#include <cmath>

namespace velto {

namespace {

constexpr double blinkInterval = 0.5;
constexpr double autoscrollInterval = 0.05;

bool isParagraphEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

TextRange spanning(qsizetype a, qsizetype b)
{
    return {std::min(a, b), std::abs(a - b)};
}

// Another block, keeping what still makes sense: the indent only between
// list kinds, the tick only from check to check, the media always.
BlockAttrs withKind(const BlockAttrs& old, BlockKind kind)
{
    BlockAttrs out = old;
    if (!(BlockKinds::isList(old.kind) && BlockKinds::isList(kind)))
        out.indent = 0;
    out.checked = kind == BlockKind::check && old.kind == BlockKind::check && old.checked;
    out.kind = kind;
    return out;
}

} // namespace

std::unique_ptr<EditorTextView> EditorTextView::make(Scheduler& scheduler, QWidget* parent)
{
    // Before the view is made: an interface asked for once is kept for the view's life.
    EditorAccessible::install();
    std::unique_ptr<EditorTextView> view(new EditorTextView(scheduler, parent));
    view->configure();
    return view;
}

EditorTextView::EditorTextView(Scheduler& scheduler, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_scheduler(scheduler)
    , m_storage(std::make_unique<NoteTextStorage>())
    , m_layout(std::make_unique<NoteLayoutManager>(scheduler))
    , m_remoteCarets(*this, scheduler)
{
    m_objects = std::make_unique<ObjectChrome>(*this, scheduler);
    m_layout->setTextStorage(m_storage.get());
    static_cast<TextStorage&>(*m_storage).registerClient(*this);
    m_finder = std::make_unique<NoteFinder>(*this);
    m_spelling = std::make_unique<NoteSpelling>(*this, scheduler);
}

EditorTextView::~EditorTextView()
{
    m_lifetime.end();
    m_blink.cancel();
    m_autoscroll.cancel();
    static_cast<TextStorage&>(*m_storage).unregisterClient(*this);
    m_layout->setTextStorage(nullptr);
}

void EditorTextView::configure()
{
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    auto* menu = new ContextMenuHook(this, [this] { return contextMenuEntries(); });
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
    m_layout->onNeedsDisplay = [this](TextRange) { viewport()->update(); };
    m_layout->onLayoutChanged = [this] {
        updateGeometry();
        // The carets of others follow the text they stand in.
        m_remoteCarets.layOut();
    };
    m_storage->replaceCharacters({0, 0}, AttributedString(QStringLiteral("\n"), BlockAttrs(BlockKind::title, 0, false).attributes()));
    m_typingAttributes = m_storage->attributes(0);
    updateGeometry();
}

qreal EditorTextView::horizontalInset(qreal width)
{
    // std::round takes halves away from zero.
    return std::max(std::round((width - columnWidth) * 0.5), minimumInset);
}

void EditorTextView::setEditable(bool editable)
{
    m_editable = editable;
    viewport()->update();
    m_objects->updateChrome();
    m_formatBar.update();
    m_objects->updateAttachmentBar();
}

// MARK: Geometry

QPointF EditorTextView::containerOrigin() const
{
    return {m_inset.x(), m_inset.y() - verticalScrollBar()->value()};
}

QPointF EditorTextView::toContainer(QPointF point) const
{
    return point - containerOrigin();
}

void EditorTextView::updateGeometry()
{
    const qreal width = viewport()->width();
    const qreal inset = horizontalInset(width);
    if (std::abs(inset - m_inset.x()) > 0.5)
        m_inset.setX(inset);
    const qreal column = std::max<qreal>(width - 2 * m_inset.x(), 1);
    if (std::abs(column - m_layout->containerWidth()) > 0.5)
        m_layout->setContainerWidth(column);
    updateScrollRange();
    viewport()->update();
    m_objects->placeVideo();
    m_objects->updateChrome();
    m_objects->updateAttachmentBar();
    m_formatBar.follow();
}

void EditorTextView::updateScrollRange()
{
    const qreal content = m_layout->usedHeight() + 2 * m_inset.y();
    const int overflow = std::max(0, int(std::ceil(content - viewport()->height())));
    verticalScrollBar()->setRange(0, overflow);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
}

void EditorTextView::layOutView()
{
    if (m_layingOutView)
        return;
    m_layingOutView = true;
    // Laying out what is in view corrects estimated heights, which can move
    // the text and bring more into view: a few passes settle it.
    for (int pass = 0; pass < 8; ++pass) {
        const qreal before = m_layout->usedHeight();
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
    setViewportMargins(0, shown ? FindBar::barHeight : 0, 0, 0);
    m_finder->placeBar();
    if (shown)
        m_formatBar.hide();
}

void EditorTextView::scrollContentsBy(int dx, int dy)
{
    // The link field scrolls with the text it belongs to.
    m_linkField.scrolled(dx, dy);
    m_remoteCarets.layOut();
    viewport()->update();
    m_objects->placeVideo();
    m_objects->updateChrome();
    m_objects->updateAttachmentBar();
    m_formatBar.follow();
}

void EditorTextView::scrollRangeToVisible(TextRange range)
{
    if (!m_storage)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    // Scrolling brings lines into view whose heights were only estimated;
    // once they are laid out the range may stand elsewhere, so look again.
    for (int pass = 0; pass < 4; ++pass) {
        // No more than a screenful from its start can come into view; laying
        // out the rest (all of a long note after Select All) took seconds.
        TextRange shown = range;
        if (range.length > 0) {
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
        rect.translate(0, m_inset.y());
        int target = bar->value();
        if (rect.top() < target)
            target = int(std::floor(rect.top()));
        else if (rect.bottom() > target + height)
            target = int(std::ceil(rect.bottom() - height));
        target = std::clamp(target, bar->minimum(), bar->maximum());
        if (target == bar->value())
            break;
        bar->setValue(target);
        layOutView();
    }
}

// MARK: Painting

void EditorTextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // The note's own paper, grained as the band over it and the footer under it are.
    QPainterPath paper;
    paper.addRect(QRectF(event->rect()));
    Textures::paintTextured(painter, paper, Theme::colors().paper, 1);
    const QPointF origin = containerOrigin();
    const QRectF visible = QRectF(event->rect()).translated(-origin);
    const qreal heightBefore = m_layout->usedHeight();
    const TextRange range = m_layout->characterRange(visible);
    m_layout->draw(painter, range, origin);
    m_spelling->paint(painter, range, origin);
    // Laying out what is in view for the first time can move what lies
    // below it: the views over objects follow once this paint is done.
    if (std::abs(m_layout->usedHeight() - heightBefore) > 0.5)
        m_scheduler.post(m_lifetime, [this] { updateGeometry(); });
    if (!m_preedit.isEmpty()) {
        if (hasFocus() && m_caretOn)
            painter.fillRect(caretRectInViewport(), Theme::colors().accentInk);
        return;
    }
    if (m_editable && hasFocus() && m_caretOn && selectedRange().length == 0)
        painter.fillRect(caretRectInViewport(), Theme::colors().accentInk);
}

QRectF EditorTextView::caretRectInViewport() const
{
    QRectF rect = (m_preedit.isEmpty() ? m_layout->caretRect(m_active) : m_layout->compositionCaretRect(m_preeditCursor))
                      .translated(containerOrigin());
    // The line's height includes its spacing; the caret is as tall as the
    // font the next typed character gets.
    if (m_preedit.isEmpty() && selectedRange().length == 0 && m_storage->length() > 0) {
        const qsizetype length = m_storage->length();
        const qsizetype at = std::clamp<qsizetype>(m_active.index, 0, length);
        const auto [top, height] = caretBox(
            at, caretFont(std::min(std::max<qsizetype>(length - 1, 0), at)));
        if (height > 0) {
            rect.setTop(top);
            rect.setHeight(height);
        }
    }
    return QRectF(std::round(rect.left()) - 1, rect.top(), 2, rect.height());
}

QFont EditorTextView::caretFont(qsizetype index) const
{
    const TextRange paragraph = paragraphRange(index);
    const std::optional<Typeface> face
        = Typefaces::fromString(m_typingAttributes.value(Keys::typeface).toString());
    const bool bold = m_typingAttributes.value(Keys::bold).toBool();
    const bool italic = m_typingAttributes.value(Keys::italic).toBool();
    return Theme::font(block(paragraph).kind, bold, italic, Styler::isRTL(m_storage->string(), paragraph, 0), face);
}

void EditorTextView::restartBlink()
{
    m_blink.cancel();
    m_caretOn = true;
    if (hasFocus()) {
        m_blink = m_scheduler.every(blinkInterval, m_lifetime, [this] {
            m_caretOn = !m_caretOn;
            // The caret's patch alone: a blink that repainted the page kept
            // an idle window busy twice a second.
            viewport()->update(caretRectInViewport().toAlignedRect().adjusted(-2, -1, 2, 1));
        });
    }
    viewport()->update();
}

void EditorTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    if (onFocusChange)
        onFocusChange(true);
}

void EditorTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.cancel();
    viewport()->update();
    if (onFocusChange)
        onFocusChange(false);
}

std::optional<QRectF> EditorTextView::caretRect(qsizetype index)
{
    const qsizetype length = m_storage->length();
    if (length == 0)
        return std::nullopt;
    // A caret after the final newline stands at the end of the last paragraph.
    const qsizetype at = std::clamp<qsizetype>(index, 0, length - 1);
    if (!m_layout->lineFragment(at))
        return std::nullopt;
    const qreal x = m_layout->caretRect({at, Affinity::downstream}).left() + containerOrigin().x();
    const QVariant stored = m_storage->attributes(at).value(TextKeys::font);
    const QFont font = stored.canConvert<QFont>() ? stored.value<QFont>()
                                                  : Theme::font(BlockKind::body, false, false, false, std::nullopt);
    const auto [top, height] = caretBox(at, font);
    return QRectF(x, top, 2, height);
}

std::pair<qreal, qreal> EditorTextView::caretBox(qsizetype index, const QFont& font) const
{
    const std::optional<NoteLayoutManager::TextLine> line = m_layout->textLine(index, font);
    if (!line)
        return {0, 0};
    const QFontMetricsF metrics(font);
    const qreal top = std::max(line->baseline - metrics.ascent(), line->top);
    const qreal bottom = std::min(line->baseline + metrics.descent(), line->bottom);
    return {top + containerOrigin().y(), std::max(bottom - top, 2.0)};
}

// MARK: Selection

TextRange EditorTextView::selectedRange() const
{
    return spanning(m_anchor.index, m_active.index);
}

void EditorTextView::setSelectedRange(TextRange range)
{
    const qsizetype length = m_storage->length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, length);
    m_anchor = {graphemeBoundary(start + 1, false), Affinity::downstream};
    m_active = {end == start ? m_anchor.index : graphemeBoundary(end - 1, true), Affinity::downstream};
    if (start == length)
        m_anchor = m_active = {length, Affinity::downstream};
    selectionChanged();
}

void EditorTextView::setCaret(TextPosition position, bool extend)
{
    position.index = std::clamp<qsizetype>(position.index, 0, m_storage->length());
    m_active = position;
    if (!extend)
        m_anchor = position;
    selectionChanged();
}

void EditorTextView::selectionChanged(bool keepTyping)
{
    m_spelling->selectionMoved();
    if (!keepTyping)
        m_undo.breakCoalescing();
    if (willChangeSelection) {
        const TextRange proposed = selectedRange();
        const TextRange chosen = willChangeSelection(m_settledSelection, proposed);
        if (chosen != proposed) {
            m_anchor = {chosen.location, Affinity::downstream};
            m_active = {chosen.location + chosen.length, Affinity::downstream};
        }
    }
    const TextRange selection = selectedRange();
    m_settledSelection = selection;
    m_layout->setSelection(selection);
    const qsizetype from = selection.length > 0 ? selection.location : m_active.index;
    if (m_storage->length() > 0) {
        qsizetype at = from > 0 ? from - 1 : 0;
        // Typing at a paragraph start takes the paragraph's own attributes.
        if (from > 0 && isParagraphEnd(m_storage->string()[at]))
            at = std::min(from, m_storage->length() - 1);
        Attributes attrs = m_storage->attributes(at);
        attrs.remove(TextKeys::attachment);
        attrs.remove(Keys::lineEnd);
        m_typingAttributes = attrs;
    }
    // The owner's state comes first: the bar and chrome below show it.
    if (onSelectionChange)
        onSelectionChange();
    m_echo.selectionChanged();
    restartBlink();
    m_objects->updateChrome();
    m_formatBar.update();
    m_objects->updateAttachmentBar();
}

// MARK: Boundaries

qsizetype EditorTextView::graphemeBoundary(qsizetype index, bool forward) const
{
    const QString& text = m_storage->string();
    const qsizetype length = text.size();
    if (forward ? index >= length : index <= 0)
        return std::clamp<qsizetype>(index, 0, length);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(std::clamp<qsizetype>(index, 0, length));
    const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    return next < 0 ? (forward ? length : 0) : next;
}

qsizetype EditorTextView::wordBoundary(qsizetype index, bool forward) const
{
    const QString& text = m_storage->string();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(index);
    while (true) {
        const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        if (next < 0)
            return forward ? text.size() : 0;
        const auto reasons = finder.boundaryReasons();
        if (forward ? reasons.testFlag(QTextBoundaryFinder::EndOfItem)
                    : reasons.testFlag(QTextBoundaryFinder::StartOfItem))
            return next;
    }
}

bool EditorTextView::isRightToLeft(qsizetype index) const
{
    const TextRange paragraph = paragraphRange(index);
    const QString text = m_storage->string().mid(paragraph.location, paragraph.length);
    return text.isRightToLeft();
}

TextPosition EditorTextView::moved(Unit unit, bool forward) const
{
    const qsizetype length = m_storage->length();
    const qsizetype index = m_active.index;
    switch (unit) {
    case Unit::grapheme:
        return {graphemeBoundary(index, forward), forward ? Affinity::upstream : Affinity::downstream};
    case Unit::word:
        return {wordBoundary(index, forward), Affinity::downstream};
    case Unit::paragraph: {
        if (forward) {
            const TextRange p = paragraphRange(index);
            qsizetype end = p.location + p.length;
            // Stop before the paragraph's end first, then after it.
            if (end > 0 && end <= length && index < end - 1)
                return {end - 1, Affinity::downstream};
            return {std::min(end, length), Affinity::downstream};
        }
        const TextRange p = paragraphRange(index);
        if (index > p.location)
            return {p.location, Affinity::downstream};
        return {index > 0 ? paragraphRange(index - 1).location : 0, Affinity::downstream};
    }
    case Unit::document:
        return {forward ? std::max<qsizetype>(length - 1, 0) : 0, Affinity::downstream};
    case Unit::line: {
        auto* layout = m_layout.get();
        const auto fragment = layout->lineFragment(index, m_active.affinity);
        if (!fragment)
            return m_active;
        const TextRange chars = fragment->characters;
        if (forward) {
            qsizetype end = chars.location + chars.length;
            if (end > 0 && end <= length && isParagraphEnd(m_storage->string()[end - 1]))
                return {end - 1, Affinity::downstream};
            return {end, Affinity::upstream};
        }
        return {chars.location, Affinity::downstream};
    }
    }
    return m_active;
}

void EditorTextView::moveCaret(Unit unit, bool forward, bool extend)
{
    const TextRange selection = selectedRange();
    m_keys.forgetColumn();
    if (!extend && selection.length > 0 && unit == Unit::grapheme) {
        setCaret({forward ? selection.location + selection.length : selection.location, Affinity::downstream});
        return;
    }
    setCaret(moved(unit, forward), extend);
    scrollRangeToVisible({m_active.index, 0});
}

void EditorTextView::moveCaretVisually(bool right, bool extend)
{
    // Collapsing a selection, and stepping past a line's edge, follow the
    // paragraph's direction; inside a line the caret follows the screen.
    const std::optional<TextPosition> next = m_layout->visualNeighbour(m_active, right);
    if ((!extend && selectedRange().length > 0) || !next) {
        moveCaret(Unit::grapheme, right != isRightToLeft(m_active.index), extend);
        return;
    }
    m_keys.forgetColumn();
    setCaret(*next, extend);
    scrollRangeToVisible({m_active.index, 0});
}

void EditorTextView::selectAll()
{
    m_anchor = {0, Affinity::downstream};
    m_active = {m_storage->length(), Affinity::downstream};
    selectionChanged();
}

// MARK: Paragraphs

TextRange EditorTextView::paragraphRange(qsizetype index) const
{
    const qsizetype length = m_storage->length();
    if (length == 0)
        return {0, 0};
    return m_storage->paragraphRange(std::clamp<qsizetype>(index, 0, length - 1));
}

TextRange EditorTextView::paragraphText(qsizetype index) const
{
    TextRange paragraph = paragraphRange(index);
    if (paragraph.length > 0 && isParagraphEnd(m_storage->string()[paragraph.end() - 1]))
        --paragraph.length;
    return paragraph;
}

BlockAttrs EditorTextView::block(TextRange paragraph) const
{
    if (paragraph.length <= 0 || m_storage->length() == 0)
        return BlockAttrs();
    const qsizetype last = std::min(paragraph.location + paragraph.length, m_storage->length()) - 1;
    return BlockAttrs(m_storage->attributes(last));
}

QList<TextRange> EditorTextView::paragraphRanges(TextRange range) const
{
    QList<TextRange> ranges;
    const qsizetype length = m_storage->length();
    if (length == 0)
        return ranges;
    qsizetype start = paragraphRange(range.location).location;
    const qsizetype last = range.length > 0 ? range.location + range.length - 1 : range.location;
    while (start < length && start <= last) {
        const TextRange p = paragraphRange(start);
        const bool object = p.length == 2 && m_storage->string()[p.location] == QChar(Codec::objectUnit)
            && BlockKinds::isObject(block(p).kind);
        if (!object)
            ranges.append(p);
        start = p.location + p.length;
    }
    return ranges;
}

// MARK: Changing the text

bool EditorTextView::shouldChangeText(const QList<TextRange>& ranges, const std::optional<QString>& replacement)
{
    if (!m_editable)
        return false;
    if (m_replaying)
        return true;
    Pending pending;
    pending.ranges = ranges;
    if (replacement && ranges.size() == 1) {
        pending.ranges = {recordedRange(ranges.front())};
        pending.grown = pending.ranges.front().length - ranges.front().length;
    }
    for (const TextRange& range : pending.ranges)
        pending.before.append(m_storage->substring(range));
    if (replacement)
        pending.replacementLength = replacement->size();
    pending.selectionBefore = selectedRange();
    pending.typing = m_typing;
    m_pending = std::move(pending);
    return true;
}

void EditorTextView::didChangeText()
{
    ++m_edits;
    const bool recorded = m_pending.has_value();
    if (m_pending) {
        Pending pending = std::move(*m_pending);
        m_pending.reset();
        for (qsizetype i = 0; i < pending.ranges.size(); ++i) {
            const TextRange range = pending.ranges[i];
            const qsizetype afterLength
                = pending.replacementLength ? *pending.replacementLength + pending.grown : range.length;
            EditUndoManager::Edit edit {range.location, pending.before[i],
                                        m_storage->substring({range.location, afterLength})};
            if (pending.typing)
                m_undo.recordTyping(std::move(edit), pending.selectionBefore);
            else if (i == 0)
                m_undo.record(std::move(edit), pending.selectionBefore);
            else
                m_undo.appendToLast(std::move(edit));
        }
    }
    keepTextEnd(recorded);
    if (onTextChange)
        onTextChange();
}

void EditorTextView::keepTextEnd(bool recorded)
{
    // The invariants: the text ends with a paragraph end, and never with an object.
    // An append goes into the step that made it necessary, so undoing that
    // step takes the appended line away again instead of leaving it behind.
    auto append = [&](const BlockAttrs& attrs) {
        const AttributedString line(QStringLiteral("\n"), attrs.attributes());
        const qsizetype at = m_storage->length();
        m_storage->replaceCharacters({at, 0}, line);
        if (recorded)
            m_undo.appendToLast({at, AttributedString(), line});
    };
    const QString& text = m_storage->string();
    if (text.isEmpty() || text.back() != u'\n') {
        append(BlockAttrs(text.isEmpty() ? BlockKind::title : BlockKind::body, 0, false));
        setCaret({std::max<qsizetype>(m_storage->length() - 1, 0), Affinity::downstream});
    }
    const qsizetype length = m_storage->length();
    if (length >= 2) {
        const TextRange last = paragraphRange(length - 1);
        if (last.length == 2 && m_storage->string()[last.location] == QChar(Codec::objectUnit) && BlockKinds::isObject(block(last).kind))
            append(BlockAttrs());
    }
}

TextRange EditorTextView::recordedRange(TextRange range) const
{
    // An object's line is its character and a line break; looked at directly,
    // as this runs for every keystroke.
    const QString& text = m_storage->string();
    const auto objectLineAt = [&](qsizetype p) {
        return p >= 0 && p + 2 <= text.size() && (p == 0 || isParagraphEnd(text[p - 1]))
            && isParagraphEnd(text[p + 1]) && objectKind({p, 2});
    };
    qsizetype start = range.location;
    qsizetype end = range.end();
    if (start < text.size() && objectLineAt(start - 1))
        --start;
    if (end < text.size()) {
        if (objectLineAt(end))
            end += 2;
        else if (objectLineAt(end - 1))
            ++end;
    }
    return {start, end - start};
}

void EditorTextView::replaceInLastStep(TextRange range, const AttributedString& text)
{
    const TextRange recorded = recordedRange(range);
    AttributedString before = m_storage->substring(recorded);
    m_storage->replaceCharacters(range, text);
    m_undo.appendToLast({recorded.location, std::move(before),
        m_storage->substring({recorded.location, recorded.length - range.length + text.length()})});
}

void EditorTextView::mutateAttributes(const QList<TextRange>& ranges, const QString& actionName,
                                      const std::function<void(TextStorage&)>& body)
{
    QList<TextRange> kept;
    for (const TextRange& range : ranges) {
        if (range.length > 0)
            kept.append(range);
    }
    if (kept.isEmpty() || !shouldChangeText(kept, std::nullopt))
        return;
    m_storage->beginEditing();
    body(*m_storage);
    m_storage->endEditing();
    didChangeText();
    if (!actionName.isEmpty())
        m_undo.setActionName(actionName);
}

void EditorTextView::replace(TextRange range, const AttributedString& text, TextRange selection)
{
    if (!shouldChangeText(range, text.string()))
        return;
    m_storage->replaceCharacters(range, text);
    didChangeText();
    setSelectedRange(selection);
    m_undo.setSelectionAfter(selectedRange());
}

TextRange EditorTextView::keepingObjectLines(TextRange range, QStringView replacement) const
{
    // A selection that ends with the line break before an object's line would
    // run what stays of its own line into the object, which styling then turns
    // into text: the break stays, and with it the object's line. A line break
    // deleted on its own is left to the block rules.
    const QString& text = m_storage->string();
    const qsizetype end = range.end();
    if (range.length == 0 || (range.length == 1 && replacement.isEmpty()) || end >= text.size()
        || !isParagraphEnd(text[end - 1]) || !objectKind(paragraphRange(end)))
        return range;
    const QChar before = !replacement.isEmpty() ? replacement.back()
        : range.location > 0                  ? text[range.location - 1]
                                              : QChar(u'\n');
    if (isParagraphEnd(before))
        return range;
    return {range.location, range.length - 1};
}

bool EditorTextView::typed(TextRange range, const QString& text)
{
    return enter(range, text, true);
}

bool EditorTextView::enter(TextRange range, const QString& text, bool typing)
{
    range = keepingObjectLines(range, text);
    m_typing = typing;
    const bool allowed = shouldChangeText(range, text);
    m_typing = false;
    if (!allowed)
        return false;
    const Attributes attrs = m_typingAttributes;
    m_storage->replaceCharacters(range, AttributedString(text, attrs));
    const qsizetype caret = range.location + text.size();
    m_anchor = m_active = {caret, Affinity::downstream};
    didChangeText();
    m_typingAttributes = attrs;
    m_layout->setSelection(selectedRange());
    m_undo.setSelectionAfter(selectedRange());
    m_settledSelection = selectedRange();
    restartBlink();
    scrollRangeToVisible({m_active.index, 0});
    m_spelling->typedAt(m_active.index);
    if (onSelectionChange)
        onSelectionChange();
    m_echo.selectionChanged();
    // Typing over a selection leaves a caret: no bar.
    m_formatBar.update();
    // A change can leave the caret on an object's line, as when the line
    // break after its character goes: the owner's caret rules apply there as
    // they do to a caret put there any other way.
    const QString& now = m_storage->string();
    const qsizetype at = m_active.index;
    if ((at < now.size() && now[at] == QChar(Codec::objectUnit))
        || (at > 0 && now[at - 1] == QChar(Codec::objectUnit)))
        selectionChanged();
    return true;
}

void EditorTextView::insertText(const QString& text)
{
    QString clean = text;
    clean.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    clean.replace(u'\r', u'\n');
    clean.replace(QChar(0x2029), u'\n');
    typed(selectedRange(), clean);
}

bool EditorTextView::standardDeleteBackward()
{
    TextRange range = selectedRange();
    if (range.length == 0) {
        if (range.location == 0)
            return false;
        // Backspace takes one code point off a cluster but never half a surrogate pair.
        qsizetype from = range.location - 1;
        if (from > 0 && m_storage->string()[from].isLowSurrogate() && m_storage->string()[from - 1].isHighSurrogate())
            --from;
        range = spanning(from, range.location);
    }
    return typed(range, QString());
}

bool EditorTextView::standardDeleteForward()
{
    TextRange range = selectedRange();
    if (range.length == 0) {
        // The final paragraph end stays, and with it the last paragraph's block.
        if (range.location >= m_storage->length() - 1)
            return false;
        range = spanning(range.location, graphemeBoundary(range.location, true));
    }
    return typed(range, QString());
}

void EditorTextView::amendLastStep(TextRange range, const std::function<void(TextStorage&)>& body)
{
    if (range.length <= 0)
        return;
    AttributedString before = m_storage->substring(range);
    m_storage->beginEditing();
    body(*m_storage);
    m_storage->endEditing();
    m_undo.appendToLast({range.location, std::move(before), m_storage->substring(range)});
    // A block given to the last line can make it an object's.
    keepTextEnd(true);
}

void EditorTextView::cancelOperation()
{
    if (m_objects->video()) {
        m_objects->stopVideo();
        return;
    }
    if (m_finder->cancel())
        return;
    if (onEscape)
        onEscape();
}

void EditorTextView::replaySteps(bool undoing)
{
    if (!m_editable)
        return;
    std::optional<EditUndoManager::Step> step = undoing ? m_undo.takeUndo() : m_undo.takeRedo();
    if (!step)
        return;
    m_replaying = true;
    m_storage->beginEditing();
    if (undoing) {
        for (auto it = step->edits.rbegin(); it != step->edits.rend(); ++it)
            m_storage->replaceCharacters({it->location, it->after.length()}, it->before);
    } else {
        for (const auto& edit : step->edits)
            m_storage->replaceCharacters({edit.location, edit.before.length()}, edit.after);
    }
    m_storage->endEditing();
    didChangeText();
    m_replaying = false;
    setSelectedRange(undoing ? step->selectionBefore : step->selectionAfter);
    scrollRangeToVisible(selectedRange());
    if (undoing)
        m_undo.pushRedo(std::move(*step));
    else
        m_undo.pushUndo(std::move(*step));
    if (onFormatChange)
        onFormatChange();
}

void EditorTextView::undo()
{
    const std::optional<quint64> serial = m_undo.undoSerial();
    replaySteps(true);
    m_spelling->undone(serial);
}

void EditorTextView::redo()
{
    replaySteps(false);
}

void EditorTextView::editsProcessed(TextStorage& storage)
{
    if (!storage.editedMask().testFlag(TextStorage::Edit::characters))
        return;
    const TextRange edited = storage.editedRange();
    const qsizetype delta = storage.changeInLength();
    m_echo.textChanged(edited, delta);
    if (m_storage->isApplyingRemote) {
        m_undo.changedElsewhere({edited.location, edited.length - delta}, delta);
        // The selection moves with the text around it.
        auto shiftIndex = [&](TextPosition& p) {
            if (p.index >= edited.location + edited.length - delta)
                p.index += delta;
            else if (p.index > edited.location)
                p.index = edited.location + edited.length;
        };
        shiftIndex(m_anchor);
        shiftIndex(m_active);
        m_layout->setSelection(selectedRange());
    }
    const qsizetype length = storage.length();
    m_anchor.index = std::min(m_anchor.index, length);
    m_active.index = std::min(m_active.index, length);
    m_echo.selectionChanged();
    m_keys.forgetColumn();
    updateGeometry();
}

// MARK: Keys

void EditorTextView::keyPressEvent(QKeyEvent* event)
{
    // Whatever a key changed, the caret it leaves stays in view.
    const quint64 edits = m_edits;
    const auto reveal = qScopeGuard([&] {
        if (m_edits != edits)
            scrollRangeToVisible({m_active.index, 0});
    });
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
        return m_editable;
    case Qt::ImCursorRectangle:
        return caretRectInViewport().toRect();
    case Qt::ImFont:
        return m_typingAttributes.value(TextKeys::font);
    case Qt::ImCursorPosition: {
        const TextRange p = paragraphRange(m_active.index);
        return int(m_active.index - p.location);
    }
    case Qt::ImAnchorPosition: {
        const TextRange p = paragraphRange(m_active.index);
        return int(std::clamp<qsizetype>(m_anchor.index - p.location, 0, p.length));
    }
    case Qt::ImSurroundingText: {
        const TextRange p = paragraphRange(m_active.index);
        return m_storage->string().mid(p.location, p.length);
    }
    case Qt::ImCurrentSelection: {
        const TextRange s = selectedRange();
        return m_storage->string().mid(s.location, s.length);
    }
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void EditorTextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_editable) {
        event->ignore();
        return;
    }
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const qsizetype start = std::clamp<qsizetype>(m_active.index + event->replacementStart(), 0, m_storage->length());
        const qsizetype end = std::clamp<qsizetype>(start + event->replacementLength(), start, m_storage->length());
        m_anchor = {start, Affinity::downstream};
        m_active = {end, Affinity::downstream};
    }
    if (!event->commitString().isEmpty()) {
        insertText(event->commitString());
        m_undo.breakCoalescing();
    }
    m_preedit = event->preeditString();
    m_preeditCursor = m_preedit.size();
    for (const auto& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_preeditCursor = std::clamp<qsizetype>(attribute.start, 0, m_preedit.size());
    }
    m_layout->setComposition(m_active.index, m_preedit);
    viewport()->update();
    event->accept();
}

std::optional<TextRange> EditorTextView::findObject(const QString& file, qsizetype near) const
{
    const QString& text = m_storage->string();
    std::optional<TextRange> nearest;
    for (qsizetype at = text.indexOf(QChar(Codec::objectUnit)); at >= 0;
         at = text.indexOf(QChar(Codec::objectUnit), at + 1)) {
        const TextRange paragraph = paragraphRange(at);
        const std::optional<BlockAttrs> block = objectKind(paragraph);
        if (!block || !block->media || block->media->file != file)
            continue;
        if (!nearest || std::abs(paragraph.location - near) < std::abs(nearest->location - near))
            nearest = paragraph;
    }
    return nearest;
}

// MARK: Mouse

void EditorTextView::selectByUnit(TextPosition position, bool extend)
{
    if (m_clicks >= 3) {
        m_clickUnit = paragraphText(position.index);
    } else if (m_clicks == 2) {
        m_clickUnit = m_layout->wordRange(position.index);
    } else {
        m_clickUnit = TextRange::none();
        setCaret(position, extend);
        return;
    }
    m_anchor = {m_clickUnit.location, Affinity::downstream};
    m_active = {m_clickUnit.location + m_clickUnit.length, Affinity::upstream};
    selectionChanged();
}

void EditorTextView::contextClick(QPointF at)
{
    // The context menu acts on the word clicked, unless it is in the selection.
    const TextPosition position = m_layout->positionAt(toContainer(at));
    const TextRange selection = selectedRange();
    if (position.index < selection.location || position.index > selection.end())
        setCaret(position);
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
    if (m_clicks > 0 && time - m_lastPress <= quint64(interval) && (at - m_lastPressAt).manhattanLength() <= distance)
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
        if (const auto address = link(index)) {
            bool onIt = false;
            for (const QRectF& rect : m_layout->rects({index, 1}))
                onIt = onIt || rect.contains(point);
            if (onIt && onLinkClick(*address))
                return;
        }
    }
    if (m_clicks == 1) {
        // A tick leaves the caret and the selection where they are.
        if (const auto box = checkboxParagraph(at)) {
            if (!hasFocus())
                setFocus(Qt::MouseFocusReason);
            toggleCheck(*box);
            return;
        }
    }
    const TextPosition position = m_layout->positionAt(toContainer(at));
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    const TextRange selection = selectedRange();
    // A press in the selection keeps it: moving on drags it out, letting go
    // puts the caret there.
    m_pressedInSelection = m_clicks == 1 && !extend && selection.length > 0 && position.index > selection.location
        && position.index < selection.end();
    if (m_pressedInSelection) {
        m_dragAt = at;
        return;
    }
    m_dragging = true;
    m_dragAt = at;
    if (m_clicks == 1) {
        m_clickUnit = TextRange::none();
        setCaret(position, extend);
    } else {
        selectByUnit(position, false);
    }
}

void EditorTextView::clickObject(TextRange object, QPointF at)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_dragging = false;
    const std::optional<BlockAttrs> kind = objectKind(object);
    const bool video = kind && kind->media && kind->media->type == MediaType::video;
    if (m_objects->video() && !(video && findObject(m_objects->video()->file(), object.location) == object))
        m_objects->stopVideo();
    // A click brings back a bar the keyboard dismissed.
    m_objects->barSuppressedAt.reset();
    setSelectedRange({object.location, 1});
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
    if (!(event->buttons() & Qt::LeftButton)) {
        const QPointF at = event->position();
        const std::optional<TextRange> object = objectParagraph(at);
        if (!object && m_objects->hoveredObject) {
            m_objects->hoveredObject.reset();
            m_objects->updateChrome();
        } else if (object && object->location != m_objects->hoveredObject && !selectedObjectParagraph()) {
            // While an object is picked, passing over others leaves the hover alone.
            m_objects->hoveredObject = object->location;
            m_objects->updateChrome();
        }
        viewport()->setCursor(checkboxParagraph(at) ? Qt::PointingHandCursor
                                  : object              ? Qt::ArrowCursor
                                                        : Qt::IBeamCursor);
    }
    if (m_pressedInSelection && (event->buttons() & Qt::LeftButton)) {
        if ((event->position() - m_dragAt).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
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
        setCaret(position, true);
    } else {
        const TextRange unit
            = m_clicks >= 3 ? paragraphText(position.index) : m_layout->wordRange(position.index);
        const qsizetype start = std::min(unit.location, m_clickUnit.location);
        const qsizetype end = std::max(unit.location + unit.length, m_clickUnit.location + m_clickUnit.length);
        if (unit.location < m_clickUnit.location) {
            m_anchor = {end, Affinity::upstream};
            m_active = {start, Affinity::downstream};
        } else {
            m_anchor = {start, Affinity::downstream};
            m_active = {end, Affinity::upstream};
        }
        selectionChanged();
    }
    const bool outside = m_dragAt.y() < 0 || m_dragAt.y() > viewport()->height();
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
    bar->setValue(bar->value() + int(std::clamp<qreal>(over, -40, 40)));
    setCaret(m_layout->positionAt(toContainer(m_dragAt)), true);
}

void EditorTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressedInSelection) {
        m_pressedInSelection = false;
        setCaret(m_layout->positionAt(toContainer(event->position())));
    }
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_autoscroll.cancel();
        m_autoscroll = {};
        m_formatBar.update();
    }
}

// MARK: Links

void EditorTextView::setLink(const std::optional<QString>& url, TextRange range)
{
    if (range.length < 1)
        return;
    mutateAttributes({range}, tr("Link"), [&](TextStorage& storage) {
        if (url && !url->isEmpty())
            storage.addAttribute(range, TextKeys::link, Codec::linkValue(*url));
        else
            storage.removeAttribute(range, TextKeys::link);
    });
    if (onFormatChange)
        onFormatChange();
}

std::optional<QString> EditorTextView::link(qsizetype index) const
{
    if (index < 0 || index >= m_storage->length())
        return std::nullopt;
    return Codec::linkText(m_storage->attributes(index).value(TextKeys::link));
}

// MARK: Object paragraphs

std::optional<BlockAttrs> EditorTextView::objectKind(TextRange paragraph) const
{
    if (paragraph.length != 2 || paragraph.end() > m_storage->length()
        || m_storage->string().at(paragraph.location) != QChar(Codec::objectUnit))
        return std::nullopt;
    const BlockAttrs attrs = block(paragraph);
    if (!BlockKinds::isObject(attrs.kind))
        return std::nullopt;
    return attrs;
}

std::optional<TextRange> EditorTextView::selectedObjectParagraph() const
{
    const TextRange selection = selectedRange();
    if (selection.length < 1 || m_storage->length() == 0 || selection.location >= m_storage->length())
        return std::nullopt;
    const TextRange paragraph = paragraphRange(selection.location);
    if (!objectKind(paragraph) || paragraph.location != selection.location
        || paragraph.length < selection.length)
        return std::nullopt;
    return paragraph;
}

void EditorTextView::removeObject(TextRange paragraph)
{
    if (!shouldChangeText(paragraph, QString()))
        return;
    m_storage->replaceCharacters(paragraph, QString());
    didChangeText();
    setSelectedRange({std::min(paragraph.location, std::max<qsizetype>(m_storage->length() - 1, 0)), 0});
    m_undo.setSelectionAfter(selectedRange());
    m_undo.setActionName(tr("Delete"));
}

void EditorTextView::moveCaretBelow(TextRange paragraph)
{
    const qsizetype end = paragraph.end();
    if (end < m_storage->length() && !objectKind(paragraphRange(end))) {
        setSelectedRange({end, 0});
    } else {
        if (!shouldChangeText(TextRange {end, 0}, QStringLiteral("\n")))
            return;
        m_storage->replaceCharacters(
            {end, 0}, AttributedString(QStringLiteral("\n"), BlockAttrs().attributes()));
        didChangeText();
        setSelectedRange({end, 0});
        m_undo.setSelectionAfter(selectedRange());
    }
    m_typingAttributes.insert(BlockAttrs().attributes());
}

bool EditorTextView::isRuleLine(qsizetype caret) const
{
    if (m_storage->length() == 0)
        return false;
    const TextRange paragraph = paragraphRange(caret);
    const BlockKind kind = block(paragraph).kind;
    if ((kind != BlockKind::body && kind != BlockKind::title) || paragraph.end() != caret + 1)
        return false;
    return Markdown::isRule(m_spelling->typedText({paragraph.location, paragraph.length - 1}));
}

bool EditorTextView::convertRuleLine()
{
    const TextRange selection = selectedRange();
    if (selection.length > 0 || !isRuleLine(selection.location))
        return false;
    const TextRange paragraph = paragraphRange(selection.location);
    AttributedString divider = Codec::attributed(RichDocument({Paragraph::rule()}));
    divider.append(AttributedString(QStringLiteral("\n"), BlockAttrs().attributes()));
    if (!shouldChangeText(paragraph, divider.string()))
        return false;
    m_storage->replaceCharacters(paragraph, divider);
    didChangeText();
    setSelectedRange({paragraph.location + 2, 0});
    m_undo.setSelectionAfter(selectedRange());
    m_typingAttributes.insert(BlockAttrs().attributes());
    m_undo.setActionName(tr("Divider"));
    if (onFormatChange)
        onFormatChange();
    return true;
}

// MARK: Typing face

void EditorTextView::stampTypingFace(qsizetype location, bool amend)
{
    if (m_storage->length() == 0)
        return;
    const TextRange paragraph = paragraphRange(location);
    if (paragraph.length != 1)
        return;
    const auto typing = Variants::stringOf(m_typingAttributes.value(Keys::typeface));
    const auto stored = Variants::stringOf(m_storage->attributes(paragraph.location).value(Keys::typeface));
    if (typing == stored)
        return;
    const auto write = [&](TextStorage& storage) {
        if (typing)
            storage.addAttribute(paragraph, Keys::typeface, *typing);
        else
            storage.removeAttribute(paragraph, Keys::typeface);
    };
    if (amend) {
        amendLastStep(paragraph, write);
        return;
    }
    m_storage->beginEditing();
    write(*m_storage);
    m_storage->endEditing();
}

// MARK: Objects in the note

std::optional<QRectF> EditorTextView::objectRect(TextRange paragraph)
{
    if (paragraph.length <= 0 || paragraph.location >= m_storage->length())
        return std::nullopt;
    const std::optional<QRectF> rect = m_layout->objectRect(paragraph.location);
    if (!rect || rect->width() <= 0)
        return std::nullopt;
    return rect->translated(containerOrigin());
}

std::optional<TextRange> EditorTextView::objectParagraph(QPointF point)
{
    if (m_storage->length() == 0)
        return std::nullopt;
    const qsizetype index = m_layout->characterAt(toContainer(point)).index;
    const TextRange paragraph = paragraphRange(index);
    if (!objectKind(paragraph))
        return std::nullopt;
    const std::optional<QRectF> rect = objectRect(paragraph);
    if (!rect || !rect->adjusted(-4, -4, 4, 4).contains(point))
        return std::nullopt;
    return paragraph;
}

void EditorTextView::insertObjects(const QList<Paragraph>& objects)
{
    if (!m_editable || objects.isEmpty())
        return;
    const qsizetype length = m_storage->length();
    const TextRange current
        = paragraphRange(std::min(selectedRange().location, std::max<qsizetype>(length - 1, 0)));
    const BlockAttrs currentBlock = block(current);
    const bool emptyBody = current.length == 1 && currentBlock.kind == BlockKind::body && !currentBlock.media;
    const qsizetype at = emptyBody ? current.location : current.location + current.length;

    AttributedString inserted = Codec::attributed(RichDocument(objects));
    const qsizetype objectsLength = inserted.length();
    // The objects are always followed by a text paragraph.
    if (at >= length || (!emptyBody && objectKind(paragraphRange(at))))
        inserted.append(AttributedString(QStringLiteral("\n"), BlockAttrs().attributes()));
    if (!shouldChangeText(TextRange {at, 0}, inserted.string()))
        return;
    m_storage->replaceCharacters({at, 0}, inserted);
    didChangeText();
    const qsizetype caret = std::min(std::max<qsizetype>(m_storage->length() - 1, 0), at + objectsLength);
    setSelectedRange({caret, 0});
    m_undo.setSelectionAfter(selectedRange());
    m_undo.setActionName(tr("Insert"));
    // The objects are shown with the caret's line under them, not just the
    // caret; of objects taller than the window, the part above the caret.
    scrollRangeToVisible({at, std::min(caret + 1, m_storage->length()) - at});
    scrollRangeToVisible({caret, 0});
}





void EditorTextView::commitAlignment(std::optional<MediaAlign> align, TextRange paragraph)
{
    mutateAttributes({paragraph}, tr("Align"), [&](TextStorage& storage) {
        // Centred is stored as no alignment at all.
        if (align)
            storage.addAttribute(paragraph, Keys::mediaAlign, MediaAligns::toString(*align));
        else
            storage.removeAttribute(paragraph, Keys::mediaAlign);
    });
}

void EditorTextView::commitWidth(double fraction, TextRange paragraph)
{
    mutateAttributes({paragraph}, tr("Resize"), [&](TextStorage& storage) {
        if (fraction >= 0.995)
            storage.removeAttribute(paragraph, Keys::mediaWidth);
        else
            storage.addAttribute(paragraph, Keys::mediaWidth, std::round(fraction * 1000) / 1000);
    });
}

// MARK: Context menu

std::vector<MenuEntry> EditorTextView::contextMenuEntries()
{
    const bool hasSelection = selectedRange().length > 0;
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
    for (MenuEntry& entry : std::vector<MenuEntry> {
        row(tr("Cut"), keys(Command::cut), m_editable && canCutOrCopy(), [this] { cut(); }),
        row(tr("Copy"), keys(Command::copy), canCutOrCopy(), [this] { copy(); }),
        row(tr("Paste"), keys(Command::paste), m_editable, [this] { paste(); }),
        row(tr("Paste and Match Style"), keys(Command::pasteAndMatchStyle), m_editable,
            [this] { pasteAsPlainText(); }),
        MenuEntry::separator(),
        row(tr("Select All"), keys(Command::selectAll), m_storage->length() > 1 || hasSelection,
            [this] { selectAll(); }),
    })
        entries.push_back(std::move(entry));
    return entries;
}

// MARK: Moving and dropping text

void EditorTextView::moveText(TextRange from, qsizetype to)
{
    // A place inside the text, or at its edges, moves nothing.
    if (!m_editable || from.length <= 0 || from.location < 0 || from.end() > m_storage->length()
        || (to >= from.location && to <= from.end()) || to < 0)
        return;
    const AttributedString moved = m_storage->substring(from);
    const qsizetype before = m_storage->length();
    replace(from, AttributedString(), {from.location, 0});
    if (m_storage->length() != before - from.length)
        return;
    const qsizetype at = std::min(to > from.location ? to - from.length : to,
                                  std::max<qsizetype>(m_storage->length() - 1, 0));
    // Both halves are one step: undo puts the text back where it was.
    replaceInLastStep({at, 0}, moved);
    didChangeText();
    setSelectedRange({at, moved.length()});
    m_undo.setSelectionAfter(selectedRange());
    m_undo.setActionName(tr("Move"));
}

void EditorTextView::dragEnterEvent(QDragEnterEvent* event)
{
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

void EditorTextView::toggleBlock(BlockKind kind)
{
    for (const TextRange& paragraph : paragraphRanges(selectedRange())) {
        if (block(paragraph).kind != kind) {
            setBlock(kind);
            return;
        }
    }
    setBlock(paragraphRanges(selectedRange()).isEmpty() ? kind : BlockKind::body);
}

void EditorTextView::setBlock(BlockKind kind)
{
    const QList<TextRange> paragraphs = paragraphRanges(selectedRange());
    if (paragraphs.isEmpty())
        return;
    mutateAttributes(paragraphs, tr("Style"), [&](TextStorage& storage) {
        for (const TextRange& paragraph : paragraphs)
            storage.addAttributes(paragraph, withKind(block(paragraph), kind).attributes());
    });
    if (onFormatChange)
        onFormatChange();
}

void EditorTextView::changeIndent(int delta)
{
    QList<TextRange> items;
    for (const TextRange& paragraph : paragraphRanges(selectedRange())) {
        if (BlockKinds::isList(block(paragraph).kind))
            items.append(paragraph);
    }
    if (items.isEmpty())
        return;
    mutateAttributes(items, delta < 1 ? tr("Outdent") : tr("Indent"), [&](TextStorage& storage) {
        for (const TextRange& item : items) {
            BlockAttrs attrs = block(item);
            attrs.indent = std::clamp<qint64>(attrs.indent + delta, 0, Theme::maxIndent);
            storage.addAttributes(item, attrs.attributes());
        }
    });
    if (onFormatChange)
        onFormatChange();
}

void EditorTextView::toggleCheck(TextRange paragraph)
{
    BlockAttrs attrs = block(paragraph);
    if (attrs.kind != BlockKind::check)
        return;
    const bool was = attrs.checked;
    attrs.checked = !was;
    mutateAttributes({paragraph}, was ? tr("Uncheck") : tr("Check"),
        [&](TextStorage& storage) { storage.addAttributes(paragraph, attrs.attributes()); });
    if (block(paragraph).checked != was)
        m_layout->animateCheck(paragraph, !was);
}

std::optional<TextRange> EditorTextView::checkboxParagraph(QPointF point)
{
    if (m_storage->length() == 0)
        return std::nullopt;
    const QPointF at = toContainer(point);
    const TextRange paragraph = paragraphRange(m_layout->characterAt(at).index);
    const auto box = m_layout->checkboxRect(paragraph);
    if (box && box->adjusted(-7, -7, 7, 7).contains(at))
        return paragraph;
    return std::nullopt;
}

// MARK: Typing

void EditorTextView::insertTyped(const QString& text)
{
    if (const auto object = selectedObjectParagraph())
        moveCaretBelow(*object);
    if (text == u" " && selectedRange().length == 0) {
        const qsizetype caret = selectedRange().location;
        // The space is typed first and the line changes in a step of its
        // own, so one undo gives back the line as it was typed.
        if (isRuleLine(caret) || lineShortcut(caret)) {
            if (typed(selectedRange(), text) && !convertRuleLine())
                applyMarkdownShortcut();
            return;
        }
    }
    // Code is taken as typed: no correction, no curled quotes, no dashes.
    const bool code = m_spelling->isTypingCode();
    const TextRange selection = selectedRange();
    // A mark typed after a word ends it, unless letters follow: then it
    // splits a word still being written.
    const QString& before = m_storage->string();
    const bool endsWord = !code && text.size() == 1 && !text[0].isLetterOrNumber() && !text[0].isMark()
        && text != u"'" && text[0] != QChar(0x2019) && selection.length == 0
        && !(selection.location < before.size() && before[selection.location].isLetterOrNumber());
    if (m_spelling->isSmartPunctuation() && !code && text == u"-" && selection.length == 0
        && selection.location > 0 && !m_spelling->isCode(selection.location - 1)) {
        const QString& s = m_storage->string();
        const qsizetype before = selection.location - 1;
        // Two hyphens make a dash; a third takes it back, so a line of
        // hyphens stays one, in any kind of paragraph.
        if (s[before] == QChar(0x2014) && m_spelling->isSmartDash(before)) {
            takeBackDash(before);
            return;
        }
        if (s[before] == u'-' && !(before > 0 && s[before - 1] == u'-')) {
            if (typed(selection, text) && substitute({before, 2}, QStringLiteral("\u2014"), tr("Smart Dash"))) {
                m_spelling->addSmartDash(before);
                m_dashStep = m_undo.undoSerial();
            }
            return;
        }
    }
    const std::optional<DetectedLink> found
        = text == u" " || text == u"\t" ? detectedLink() : std::nullopt;
    const QString curled = code ? text : m_spelling->substituted(text);
    insertText(text);
    if (curled != text && selectedRange() == TextRange {selection.location + text.size(), 0})
        substitute({selection.location, text.size()}, curled, tr("Smart Quote"));
    linkDetected(found);
    // After the mark, so that one undo puts back exactly what was typed.
    if (endsWord)
        m_spelling->correctWordBefore(selection.location);
}

bool EditorTextView::substitute(TextRange range, const QString& text, const QString& actionName)
{
    if (range.end() > m_storage->length() || !enter(range, text, false))
        return false;
    m_undo.setActionName(actionName);
    return true;
}

void EditorTextView::takeBackDash(qsizetype at)
{
    // Right after the dash was made, its step goes as if it had never been,
    // and the hyphen joins the typing before it: "---" is typed text.
    if (m_dashStep && m_undo.undoSerial() == m_dashStep && selectedRange() == TextRange {at + 1, 0}) {
        undo();
        m_undo.reopenTyping();
        m_dashStep.reset();
        typed(selectedRange(), QStringLiteral("-"));
        return;
    }
    typed({at, 1}, QStringLiteral("---"));
}

std::optional<EditorTextView::DetectedLink> EditorTextView::detectedLink() const
{
    const TextRange selection = selectedRange();
    if (!automaticLinkDetection || !m_editable || selection.length > 0)
        return std::nullopt;
    const qsizetype caret = selection.location;
    const qsizetype start = paragraphRange(caret).location;
    const QString& text = m_storage->string();
    qsizetype from = caret;
    while (from > start && !text[from - 1].isSpace() && text[from - 1] != QChar(Codec::objectUnit))
        --from;
    const std::optional<LinkRules::Detected> found = LinkRules::detected(QStringView(text).mid(from, caret - from));
    if (!found)
        return std::nullopt;
    const TextRange range {from + found->offset, found->length};
    // An address the user already linked, or left unlinked on purpose, is theirs.
    for (qsizetype i = range.location; i < range.end(); ++i)
        if (link(i))
            return std::nullopt;
    return DetectedLink {range, text.mid(range.location, range.length), found->url};
}

void EditorTextView::linkDetected(const std::optional<DetectedLink>& found)
{
    if (!found || found->range.end() > m_storage->length()
        || m_storage->string().mid(found->range.location, found->range.length) != found->text)
        return;
    // Joins the step that typed the space, so one undo takes both back.
    amendLastStep(found->range, [&](TextStorage& storage) {
        storage.addAttribute(found->range, TextKeys::link, Codec::linkValue(found->url));
    });
}

std::optional<BlockAttrs> EditorTextView::lineShortcut(qsizetype end) const
{
    if (!m_editable || end > m_storage->length())
        return std::nullopt;
    const TextRange paragraph = paragraphRange(end);
    const qsizetype start = paragraph.location;
    if (!(start < end && end - start <= BlockShortcuts::maxLength && end < paragraph.end()))
        return std::nullopt;
    const BlockAttrs current = block(paragraph);
    const bool inList = BlockKinds::isList(current.kind);
    if (!(inList || current.kind == BlockKind::body || current.kind == BlockKind::title))
        return std::nullopt;
    const auto result = BlockShortcuts::lookup(m_spelling->typedText({start, end - start}));
    // A list item only turns into another kind of list item.
    if (!result || (inList && !BlockKinds::isList(result->kind)))
        return std::nullopt;
    return BlockAttrs(result->kind, inList ? current.indent : 0, result->checked);
}

bool EditorTextView::applyMarkdownShortcut()
{
    // The space that asks for it is typed already, at the end of the prefix.
    const qsizetype caret = selectedRange().location;
    if (selectedRange().length > 0 || caret <= 0 || m_storage->string()[caret - 1] != u' ')
        return false;
    const std::optional<BlockAttrs> attrs = lineShortcut(caret - 1);
    if (!attrs)
        return false;
    const TextRange paragraph = paragraphRange(caret);
    AttributedString rest = m_storage->substring({caret, paragraph.end() - caret});
    rest.addAttributes({0, rest.length()}, attrs->attributes());
    replace(paragraph, rest, {paragraph.location, 0});
    m_undo.setActionName(tr("Style"));
    if (onFormatChange)
        onFormatChange();
    return true;
}

// MARK: List-aware keys

void EditorTextView::insertNewline()
{
    if (const auto object = selectedObjectParagraph()) {
        moveCaretBelow(*object);
        return;
    }
    if (convertRuleLine())
        return;
    const std::optional<DetectedLink> found = detectedLink();
    const auto detect = qScopeGuard([&] { linkDetected(found); });
    const TextRange selection = selectedRange();
    if (selection.length > 0 || m_storage->length() == 0) {
        insertText(QStringLiteral("\n"));
        return;
    }
    const qsizetype caret = selection.location;
    const TextRange paragraph = paragraphRange(caret);
    const BlockAttrs attrs = block(paragraph);
    // An empty item steps out: one level, then out of the list. An empty
    // line under code that ends its block leaves the block rather than stay in it.
    const bool endsCode = attrs.kind == BlockKind::mono && paragraph.location > 0
        && block(paragraphRange(paragraph.location - 1)).kind == BlockKind::mono
        && (paragraph.end() >= m_storage->length()
            || block(paragraphRange(paragraph.end())).kind != BlockKind::mono);
    if (paragraph.length == 1
        && (BlockKinds::isList(attrs.kind) || attrs.kind == BlockKind::quote || endsCode)) {
        if (attrs.indent < 1)
            setBlock(BlockKind::body);
        else
            changeIndent(-1);
        return;
    }
    Attributes typing = m_typingAttributes;
    typing.insert(attrs.attributes());
    m_typingAttributes = typing;
    if (!typed(selection, QStringLiteral("\n")))
        return;

    BlockAttrs next = attrs;
    if (BlockKinds::isHeading(attrs.kind) && caret >= paragraph.end() - 1) {
        next = BlockAttrs();
        m_typingAttributes.remove(Keys::typeface);
    } else if (attrs.kind == BlockKind::check) {
        next.checked = false;
    }
    const TextRange below = paragraphRange(m_active.index);
    if (block(below) != next)
        amendLastStep(below, [&](TextStorage& storage) { storage.addAttributes(below, next.attributes()); });
    stampTypingFace(m_active.index, true);
    // A new line never starts bold, italic or linked.
    for (const QString& key : {Keys::bold, Keys::italic, TextKeys::link})
        m_typingAttributes.remove(key);
    if (onFormatChange)
        onFormatChange();
}

void EditorTextView::insertTab()
{
    if (BlockKinds::isList(block(paragraphRange(selectedRange().location)).kind))
        changeIndent(+1);
    else
        insertText(QStringLiteral("\t"));
}

void EditorTextView::insertBacktab()
{
    if (BlockKinds::isList(block(paragraphRange(selectedRange().location)).kind))
        changeIndent(-1);
}

void EditorTextView::deleteBackward()
{
    // Right after a correction the key takes it back.
    if (m_spelling->revertCorrection())
        return;
    if (const auto object = selectedObjectParagraph()) {
        removeObject(*object);
        return;
    }
    const TextRange selection = selectedRange();
    const qsizetype caret = selection.location;
    if (selection.length > 0 || m_storage->length() == 0 || caret != paragraphRange(caret).location) {
        standardDeleteBackward();
        return;
    }
    const BlockAttrs attrs = block(paragraphRange(caret));
    if (BlockKinds::isList(attrs.kind) && attrs.indent > 0) {
        changeIndent(-1);
        return;
    }
    if (attrs.kind != BlockKind::body) {
        setBlock(BlockKind::body);
        return;
    }
    if (caret == 0)
        return;
    const TextRange above = paragraphRange(caret - 1);
    if (objectKind(above)) {
        setSelectedRange({above.location, 1});
        return;
    }
    // The joined paragraph takes the upper one's block, unless that one was empty.
    const BlockAttrs upper = block(above);
    if (!standardDeleteBackward() || above.length <= 1)
        return;
    const TextRange joined = paragraphRange(above.location);
    if (block(joined) != upper)
        amendLastStep(
            joined, [&](TextStorage& storage) { storage.addAttributes(joined, upper.attributes()); });
}

void EditorTextView::deleteForward()
{
    if (const auto object = selectedObjectParagraph()) {
        removeObject(*object);
        return;
    }
    const TextRange selection = selectedRange();
    if (selection.length > 0) {
        standardDeleteForward();
        return;
    }
    const qsizetype caret = selection.location;
    const qsizetype length = m_storage->length();
    if (caret < length) {
        const TextRange paragraph = paragraphRange(caret);
        const qsizetype end = paragraph.end();
        if (end == caret + 1 && end < length && objectKind(paragraphRange(end))) {
            setSelectedRange({end, 1});
            return;
        }
        if (caret < length - 1 && end == caret + 1) {
            const BlockAttrs attrs = block(paragraph);
            if (!standardDeleteForward() || paragraph.length <= 1)
                return;
            const TextRange joined = paragraphRange(paragraph.location);
            if (block(joined) != attrs)
                amendLastStep(
                    joined, [&](TextStorage& storage) { storage.addAttributes(joined, attrs.attributes()); });
            return;
        }
    }
    // The last paragraph end is never deleted, so the last block stays.
    standardDeleteForward();
}

void EditorTextView::deleteWordBackward()
{
    const TextRange selection = selectedRange();
    const qsizetype caret = selection.location;
    const TextRange paragraph = paragraphRange(caret);
    if (selection.length > 0 || caret == paragraph.location || objectKind(paragraph)) {
        deleteBackward();
        return;
    }
    const qsizetype from = std::max(wordBoundary(caret, false), paragraph.location);
    // A step of its own, so one undo brings back just this word.
    m_undo.breakCoalescing();
    typed({from, caret - from}, QString());
    m_undo.breakCoalescing();
}

void EditorTextView::deleteWordForward()
{
    const TextRange selection = selectedRange();
    const qsizetype caret = selection.location;
    const TextRange paragraph = paragraphRange(caret);
    if (selection.length > 0 || caret + 1 >= paragraph.end() || objectKind(paragraph)) {
        deleteForward();
        return;
    }
    const qsizetype to = std::min(wordBoundary(caret, true), paragraph.end() - 1);
    m_undo.breakCoalescing();
    typed({caret, to - caret}, QString());
    m_undo.breakCoalescing();
}

} // namespace velto
