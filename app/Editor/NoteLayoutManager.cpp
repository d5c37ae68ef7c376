/*
 * Paints the decorations behind a note's text and works out the line and paragraph geometry they
 * are placed by. A draw pass starts in drawBackground, which gives up and asks for a rebuild when
 * layout and storage disagree; otherwise it paints blocks, then highlights, then list markers, so
 * later ones lie on top. Block kinds, highlights and list levels are read from the storage's
 * attributes on each pass, not cached here. Markers and quote bars take their vertical position
 * from textLine, directly or through geometry, so all agree on where a line begins and ends.
 */
#include "app/Editor/NoteLayoutManager.h"

#include "app/Editor/ListMarkers.h"
#include "core/Styler.h"
#include "core/Theme.h"
#include "platform/Keys.h"
#include "platform/Scheduler.h"
#include "platform/Variants.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace velto {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// Half away from zero, as every length here rounds.
qreal roundAway(qreal value)
{
    return std::round(value);
}

// How many paragraphs of a code or quote run beyond those drawn are looked at.
constexpr int runReach = 32;

bool isBlockRunKind(BlockKind kind)
{
    return kind == BlockKind::mono || kind == BlockKind::quote;
}

QFont numberFont(qreal pixelSize)
{
    // Rounding down keeps a label that was shrunk to fit its gutter from growing past it again,
    // and the minimum of 1 is there because Qt refuses pixel sizes of zero or less.
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(std::floor(pixelSize))));
    font.setWeight(QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QColor mixed(const QColor& from, const QColor& to, qreal fraction)
{
    // Clamped so that a fraction outside 0 to 1 cannot push a colour channel beyond the two ends.
    const qreal f = std::clamp<qreal>(fraction, 0, 1);
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * f,
        from.greenF() + (to.greenF() - from.greenF()) * f, from.blueF() + (to.blueF() - from.blueF()) * f,
        from.alphaF() + (to.alphaF() - from.alphaF()) * f);
}

} // namespace

NoteLayoutManager::NoteLayoutManager(Scheduler& scheduler)
    : TextLayoutManager(scheduler)
    , m_checks(scheduler, [this](TextRange paragraph) { invalidateDisplay(paragraph); })
{
}

BlockAttrs NoteLayoutManager::blockAttrs(TextRange paragraph) const
{
    const TextStorage* storage = textStorage();
    if (!storage || paragraph.length <= 0)
        return BlockAttrs();
    // A paragraph at 10 with length 5 is read at 14. A range that reaches past the storage, as one
    // kept from before a deletion may, yields the defaults instead of reading out of bounds.
    const qsizetype last = paragraph.location + paragraph.length - 1;
    if (last < 0 || last >= storage->length())
        return BlockAttrs();
    return BlockAttrs(storage->attributes(last));
}

QFont NoteLayoutManager::fallbackFont(qsizetype index, const std::optional<QFont>& font) const
{
    // The caller's font wins, then the font stored at the index, then the plain body font, so
    // there are metrics to measure with even after the last character.
    if (font)
        return *font;
    const TextStorage* storage = textStorage();
    if (storage && index >= 0 && index < storage->length()) {
        const QVariant value = storage->attributes(index).value(Keys::font);
        if (value.metaType() == QMetaType::fromType<QFont>())
            return value.value<QFont>();
    }
    return Theme::font(BlockKind::body, false, false, false, std::nullopt);
}

std::optional<NoteLayoutManager::TextLine> NoteLayoutManager::textLine(
    qsizetype index, std::optional<QFont> font)
{
    const TextStorage* storage = textStorage();
    if (!storage)
        return std::nullopt;
    const qsizetype n = storage->length();
    // An index at or past the end has no character to look up; only the extra line fragment, such
    // as the empty line after a final line break, can describe it. Without one there is no line to
    // report.
    if (index >= n) {
        const auto extra = extraLineFragment();
        if (!extra || extra->usedRect.height() <= 0)
            return std::nullopt;
        const qreal top = extra->usedRect.top();
        const qreal ascent = QFontMetricsF(fallbackFont(index, font)).ascent();
        return TextLine {top, extra->usedRect.bottom(), top + roundAway(ascent)};
    }
    const auto line = lineFragment(std::max<qsizetype>(index, 0));
    if (!line || line->usedRect.height() <= 0)
        return std::nullopt;

    qreal lineSpacing = 0;
    // Line spacing is part of the used rect's height, so it is taken off the bottom below;
    // otherwise markers centred on the line would sit too low.
    const QVariant style = storage->attributes(std::min(index, n - 1)).value(Keys::paragraphStyle);
    if (style.metaType() == QMetaType::fromType<ParagraphStyle>())
        lineSpacing = style.value<ParagraphStyle>().lineSpacing;

    const QString& text = storage->string();
    bool onlyBreaks = true;
    // Stops at the first character that is not a line break, so ordinary lines cost a single step.
    for (qsizetype i = line->characters.location; i < line->characters.end() && onlyBreaks; ++i)
        onlyBreaks = isLineBreak(text[i]);
    const qreal top = line->usedRect.top();
    // A line of breaks alone takes its baseline from the font instead of the layout: with top 40
    // and an ascent of 14.5 it is 40 + 15 = 55.
    const qreal baseline
        = onlyBreaks ? top + roundAway(QFontMetricsF(fallbackFont(index, font)).ascent()) : line->baseline;
    return TextLine {top, std::max(top, line->usedRect.bottom() - lineSpacing), baseline};
}

std::optional<NoteLayoutManager::Geometry> NoteLayoutManager::geometry(
    TextRange paragraph, const BlockAttrs& attrs)
{
    if (paragraph.length <= 0)
        return std::nullopt;
    const auto line = textLine(paragraph.location);
    if (!line)
        return std::nullopt;
    const TextStorage* storage = textStorage();
    const bool rtl = storage && Styler::isRTL(storage->string(), paragraph, 0);
    // One list level is 30 units at scale 1, rounded once here so that deeper levels stay whole
    // multiples of it.
    const qreal unit = roundAway(30 * Theme::scale());
    const qreal level = qreal(std::clamp<qint64>(attrs.indent, 0, Theme::maxIndent));
    const qreal w = containerWidth();
    Geometry out {line->top, line->bottom, line->baseline, rtl, unit * level, unit * (level + 1)};
    if (rtl) {
        // Right-to-left levels count from the right edge. At scale 1 and indent 1 in a container
        // 400 wide, the gutter is 340 to 370, against 30 to 60 for left-to-right text.
        out.gutterMinX = w - unit * (level + 1);
        out.gutterMaxX = w - unit * level;
    }
    return out;
}

void NoteLayoutManager::resync()
{
    // Further requests are dropped until the posted rebuild is done. The work is posted because
    // drawBackground asks for it in the middle of painting, when the layout must not be replaced.
    if (m_resyncing)
        return;
    m_resyncing = true;
    scheduler().post(lifetime(), [this] {
        // The storage may have been detached between the request and this turn. The flag is
        // cleared either way, or no later resync could run.
        if (textStorage())
            reattach();
        m_resyncing = false;
    });
}

void NoteLayoutManager::drawBackground(QPainter& painter, TextRange characters, QPointF origin)
{
    const TextStorage* storage = textStorage();
    if (!storage)
        return;
    // Line positions from a stale layout would not match the text, and a range past the end would
    // index outside the string, so nothing is painted in this pass, not even the base class's
    // background.
    if (!isInSync() || characters.end() > storage->length()) {
        resync();
        return;
    }
    // The base class paints first, so blocks, pills and markers lie over whatever it fills.
    TextLayoutManager::drawBackground(painter, characters, origin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QString& text = storage->string();
    if (!text.isEmpty()) {
        drawBlocks(painter, characters, origin, text);
        drawHighlights(painter, characters, origin, text);
        drawMarkers(painter, characters, origin, text);
    }
    painter.restore();
}

void NoteLayoutManager::fillBackgroundRects(
    QPainter& painter, const QList<QRectF>& rects, TextRange characters, const QColor& color)
{
    const TextStorage* storage = textStorage();
    // Only a range of exactly one object character is left unpainted; a longer selection that
    // includes an object is filled as usual.
    if (storage && characters.length == 1 && characters.location < storage->length()
        && storage->string().at(characters.location) == QChar(Codec::objectUnit))
        return;
    TextLayoutManager::fillBackgroundRects(painter, rects, characters, color);
}

void NoteLayoutManager::drawBlocks(QPainter& painter, TextRange range, QPointF origin, const QString& text)
{
    const qreal s = Theme::scale();
    const qreal w = containerWidth();
    const qsizetype n = text.size();
    // Steps back to the start of the paragraph that holds the range. The limit of n - 1 keeps a
    // range at the very end of the text on its last paragraph.
    qsizetype position = paragraphRange(std::min(range.location, n - 1)).location;
    while (position < n && position < range.end()) {
        const TextRange paragraph = paragraphRange(position);
        // An empty paragraph would leave the position where it is and the loop would never end.
        if (paragraph.length == 0)
            break;
        const BlockKind kind = blockAttrs(paragraph).kind;
        if (!isBlockRunKind(kind)) {
            position = paragraph.end();
            continue;
        }
        // The run is followed a few paragraphs past what is drawn at most:
        // beyond them its block goes on out of sight, however many
        // paragraphs it holds.
        TextRange run = paragraph;
        bool goesOnBefore = false;
        bool goesOnAfter = false;
        // Only paragraphs above the drawn range count against the reach: 32 of the same kind join
        // the run, and a 33rd just sets goesOnBefore. The walk is needed because a run may begin
        // above the part being drawn, and its rounded top must not appear at the edge of that
        // part.
        for (int past = 0; run.location > 0;) {
            const TextRange before = paragraphRange(run.location - 1);
            if (blockAttrs(before).kind != kind)
                break;
            if (run.location <= range.location && ++past > runReach) {
                goesOnBefore = true;
                break;
            }
            run = {before.location, run.end() - before.location};
        }
        // The same walk downwards; paragraphs that start inside the drawn range join without being
        // counted.
        for (int past = 0; run.end() < n;) {
            const TextRange after = paragraphRange(run.end());
            if (after.length == 0 || blockAttrs(after).kind != kind)
                break;
            if (run.end() >= range.end() && ++past > runReach) {
                goesOnAfter = true;
                break;
            }
            run.length += after.length;
        }
        if (auto extent = blockExtent(run, kind)) {
            // Far enough that its rounded ends stay out of sight.
            const qreal beyond = 24 * s;
            if (goesOnBefore)
                extent->first -= beyond;
            if (goesOnAfter)
                extent->second += beyond;
            const qreal y0 = origin.y() + extent->first;
            const qreal h = extent->second - extent->first;
            if (kind == BlockKind::mono) {
                painter.setBrush(Theme::codeBackground());
                // The block reaches past the text on all sides: at scale 1 an extent of 100 to 160
                // is painted from 97 to 163, and 4 units wider on the left and right.
                painter.drawRoundedRect(
                    QRectF(origin.x() - 4 * s, y0 - 3 * s, w + 8 * s, h + 6 * s), 9 * s, 9 * s);
            } else {
                // The direction is judged from at most the first 64 characters of the run, which
                // bounds the cost for long quotes.
                const bool rtl = Styler::isRTL(text, {run.location, std::min<qsizetype>(run.length, 64)}, 0);
                // The bar is 3 units wide, so starting 5 units before the right edge leaves the
                // same gap of 2 as on the left.
                const qreal x = rtl ? origin.x() + w - 5 * s : origin.x() + 2 * s;
                painter.setBrush(Theme::quoteBar());
                painter.drawRoundedRect(QRectF(x, y0, 3 * s, std::max<qreal>(h, 0)), 1.5 * s, 1.5 * s);
            }
        }
        // Continues after the whole run, so it is painted once and not again for each of its
        // paragraphs.
        position = run.end();
    }
}

std::optional<std::pair<qreal, qreal>> NoteLayoutManager::blockExtent(TextRange run, BlockKind kind)
{
    const qsizetype last = std::max(run.location, run.location + run.length - 1);
    // Code blocks cover the full line rects, while a quote's bar uses textLine and so ends with
    // the text, without the line spacing below its last line.
    if (kind == BlockKind::mono) {
        const auto first = lineFragment(run.location);
        const auto end = lineFragment(last);
        if (!first || !end)
            return std::nullopt;
        return std::pair {first->rect.top(), end->rect.bottom()};
    }
    if (run.length <= 0)
        return std::nullopt;
    const auto first = textLine(run.location);
    const auto end = textLine(last);
    if (!first || !end)
        return std::nullopt;
    return std::pair {first->top, end->bottom};
}

void NoteLayoutManager::drawHighlights(
    QPainter& painter, TextRange range, QPointF origin, const QString& text)
{
    const qreal s = Theme::scale();
    // Runs of one highlight value, merged across other attribute changes so a
    // bold word inside a highlight does not cut its pill in two.
    QList<std::pair<TextRange, QString>> runs;
    for (const AttributedString::Run& run : textStorage()->runs(range)) {
        const auto name = Variants::stringOf(run.attributes.value(Keys::highlight));
        if (!name)
            continue;
        // Runs merge only when they touch and carry the same value; two equal highlights with
        // plain text between them stay two pills.
        if (!runs.isEmpty() && runs.last().second == *name && runs.last().first.end() == run.range.location)
            runs.last().first.length += run.range.length;
        else
            runs.append({run.range, *name});
    }
    for (auto [run, name] : runs) {
        const auto colour = Theme::highlightColor(name);
        if (!colour)
            continue;
        // Line breaks at the end are left out of the pill, and a run made of nothing else draws
        // none.
        while (run.length > 0 && text[run.end() - 1] == u'\n')
            --run.length;
        if (run.length == 0)
            continue;
        // Measured once from the run's first character, so the pill keeps one height along the run
        // even where the font changes.
        const QFontMetricsF metrics(fallbackFont(run.location, std::nullopt));
        painter.setBrush(*colour);
        qsizetype position = run.location;
        while (position < run.end()) {
            const auto [top, layout] = paragraphLayout(position);
            if (!layout)
                break;
            const qsizetype start = blockRange(position).location;
            // Offsets count from the start of the current block, so in later blocks of a run the
            // first is negative: a run from 10 to 50 in a block starting at 30 gives -20 and 20.
            const qsizetype from = run.location - start;
            const qsizetype to = run.end() - start;
            const auto [firstLine, lastLine] = layout->lineSpan(from, to);
            for (qsizetype i = firstLine; i <= lastLine; ++i) {
                const auto spans = layout->spans(i, from, to);
                if (spans.isEmpty())
                    continue;
                // One pill stretches from the first span to the last, covering gaps between spans
                // on the same line.
                const qreal left = spans.front().first;
                const qreal right = spans.back().second;
                const qreal baseline = top + layout->lines()[i].baseline;
                painter.drawRoundedRect(
                    QRectF(origin.x() + left - 2.5 * s, origin.y() + baseline - metrics.ascent() - 1.5 * s,
                        right - left + 5 * s, metrics.ascent() + metrics.descent() + 3.5 * s),
                    4 * s, 4 * s);
            }
            position = start + layout->textLength() + layout->endLength();
            // A block without text or line ending would not move the position forward, so the run
            // is given up here.
            if (layout->textLength() + layout->endLength() == 0)
                break;
        }
    }
}

// MARK: List markers and checkboxes

void NoteLayoutManager::drawMarkers(QPainter& painter, TextRange range, QPointF origin, const QString& text)
{
    const qsizetype n = text.size();
    qsizetype position = paragraphRange(std::min(range.location, n - 1)).location;
    // The end is at least one past the start, so an empty range still draws the marker of the
    // paragraph it stands in.
    while (position < n && position < std::max(range.end(), range.location + 1)) {
        const TextRange paragraph = paragraphRange(position);
        if (paragraph.length == 0)
            break;
        const BlockAttrs attrs = blockAttrs(paragraph);
        if (BlockKinds::isList(attrs.kind))
            drawMarker(painter, paragraph, attrs, origin);
        position = paragraph.end();
    }
}

void NoteLayoutManager::drawMarker(
    QPainter& painter, TextRange paragraph, const BlockAttrs& attrs, QPointF origin)
{
    const auto g = geometry(paragraph, attrs);
    if (!g)
        return;
    const qreal s = Theme::scale();
    // The branches below change pen, brush, font and layout direction; saving here keeps that from
    // leaking into the next marker or the caller's painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (attrs.kind) {
    case BlockKind::check:
        if (const auto box = checkboxRect(paragraph))
            drawCheckbox(painter, box->translated(origin), progress(paragraph.location, attrs.checked));
        break;
    case BlockKind::number: {
        const QString text = ListMarkers::label(number(paragraph, attrs), attrs.indent, g->rtl);
        QFont font = numberFont(std::round(16.5 * s));
        qreal width = QFontMetricsF(font).horizontalAdvance(text);
        // A label too wide for the gutter is scaled down. At scale 1 the room is 30 - 5 = 25, so a
        // label 50 wide at 17 pixels is set at 25 * 17 / 50 = 8.5, rounded down to 8.
        const qreal room = g->gutterMaxX - g->gutterMinX - 5 * s;
        if (width > room && width > 0) {
            font = numberFont(room * font.pixelSize() / width);
            width = QFontMetricsF(font).horizontalAdvance(text);
        }
        // The label sits against the text with a gap of 5 units: it ends there in left-to-right
        // paragraphs and starts there in right-to-left ones.
        const qreal x
            = g->rtl ? origin.x() + g->gutterMinX + 5 * s : origin.x() + g->gutterMaxX - 5 * s - width;
        painter.setFont(font);
        painter.setPen(Theme::colors().inkSecondary);
        // The label reads in its paragraph's direction, whatever the painter was set to ("1.", never ".1").
        painter.setLayoutDirection(g->rtl ? Qt::RightToLeft : Qt::LeftToRight);
        painter.drawText(QPointF(x, origin.y() + g->baseline), text);
        break;
    }
    case BlockKind::bullet: {
        // Centred 7 units in from the gutter's outer edge and halfway down the line's height
        // without its line spacing.
        const QPointF centre(g->rtl ? origin.x() + g->gutterMaxX - 7 * s : origin.x() + g->gutterMinX + 7 * s,
            origin.y() + (g->top + g->bottom) / 2);
        const QColor ink = Theme::colors().inkSecondary;
        switch (ListMarkers::bullet(attrs.indent)) {
        case ListMarkers::Bullet::disc:
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(centre, 3 * s, 3 * s);
            break;
        case ListMarkers::Bullet::circle:
            painter.setPen(QPen(ink, 1.2 * s));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, 2.75 * s, 2.75 * s);
            break;
        case ListMarkers::Bullet::square:
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawRoundedRect(QRectF(centre.x() - 2.5 * s, centre.y() - 2.5 * s, 5 * s, 5 * s), 1, 1);
            break;
        }
        break;
    }
    default:
        break;
    }
    painter.restore();
}

std::optional<QRectF> NoteLayoutManager::checkboxRect(TextRange paragraph)
{
    const BlockAttrs attrs = blockAttrs(paragraph);
    if (attrs.kind != BlockKind::check)
        return std::nullopt;
    const auto g = geometry(paragraph, attrs);
    if (!g)
        return std::nullopt;
    return ListMarkers::checkboxRect(g->top, g->bottom, g->gutterMinX, g->gutterMaxX, g->rtl, Theme::scale());
}

void NoteLayoutManager::drawCheckbox(QPainter& painter, const QRectF& box, qreal q)
{
    const qreal s = Theme::scale();
    const Theme::Colors& colors = Theme::colors();
    const QRectF drawn = ListMarkers::swollenBox(box, q, s);
    QPainterPath path;
    path.addRoundedRect(drawn, 5.5 * s, 5.5 * s);
    if (q > 0) {
        QColor fill = colors.accent;
        // The fill fades in with progress, so at 0.5 it has half the accent's opacity, while the
        // outline shifts from the checkbox colour to the accent. At 0 neither fill nor tick is
        // drawn.
        fill.setAlphaF(fill.alphaF() * std::clamp<qreal>(q, 0, 1));
        painter.fillPath(path, fill);
    }
    painter.strokePath(path, QPen(mixed(colors.checkbox, colors.accent, q), 1.5 * s));
    if (q > 0) {
        QPen pen(colors.paper, 1.9 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.strokePath(ListMarkers::tick(drawn.center(), q, s), pen);
    }
}

int NoteLayoutManager::number(TextRange paragraph, const BlockAttrs& attrs) const
{
    // The first paragraph has nothing above it to count from, so it shows its own start value, or
    // 1 without one.
    if (!textStorage() || paragraph.location <= 0)
        return attrs.start ? int(*attrs.start) : 1;
    qsizetype before = paragraph.location;
    // Each call hands over the next paragraph upwards, moving `before` along. For a paragraph at
    // 20 with others at 8 and 0, it gives the one at 8, then the one at 0, then none.
    return ListMarkers::number(attrs.indent, attrs.start, [&]() -> std::optional<BlockAttrs> {
        if (before <= 0)
            return std::nullopt;
        const TextRange above = paragraphRange(before - 1);
        before = above.location;
        return blockAttrs(above);
    });
}

} // namespace velto
