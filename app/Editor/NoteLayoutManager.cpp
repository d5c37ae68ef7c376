#include "app/Editor/NoteLayoutManager.h"

#include "core/Styler.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"
#include "platform/TextKeys.h"
#include "platform/Variants.h"

#include <QFontMetricsF>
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

bool isBlockRunKind(BlockKind kind)
{
    return kind == BlockKind::mono || kind == BlockKind::quote;
}

} // namespace

NoteLayoutManager::NoteLayoutManager(Scheduler& scheduler)
    : TextLayoutManager(scheduler)
{
}

BlockAttrs NoteLayoutManager::blockAttrs(TextRange paragraph) const
{
    const TextStorage* storage = textStorage();
    if (!storage || paragraph.length <= 0)
        return BlockAttrs();
    const qsizetype last = paragraph.location + paragraph.length - 1;
    if (last < 0 || last >= storage->length())
        return BlockAttrs();
    return BlockAttrs(storage->attributes(last));
}

QFont NoteLayoutManager::fallbackFont(qsizetype index, const std::optional<QFont>& font) const
{
    if (font)
        return *font;
    const TextStorage* storage = textStorage();
    if (storage && index >= 0 && index < storage->length()) {
        const QVariant value = storage->attributes(index).value(TextKeys::font);
        if (value.metaType() == QMetaType::fromType<QFont>())
            return value.value<QFont>();
    }
    return Theme::font(BlockKind::body, false, false, false, std::nullopt);
}

std::optional<NoteLayoutManager::TextLine> NoteLayoutManager::textLine(qsizetype index, std::optional<QFont> font)
{
    TextStorage* storage = textStorage();
    if (!storage)
        return std::nullopt;
    const qsizetype n = storage->length();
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
    const QVariant style = storage->attributes(std::min(index, n - 1)).value(TextKeys::paragraphStyle);
    if (style.metaType() == QMetaType::fromType<ParagraphStyle>())
        lineSpacing = style.value<ParagraphStyle>().lineSpacing;

    const QString& text = storage->string();
    bool onlyBreaks = true;
    for (qsizetype i = line->characters.location; i < line->characters.end() && onlyBreaks; ++i)
        onlyBreaks = isLineBreak(text[i]);
    const qreal top = line->usedRect.top();
    const qreal baseline = onlyBreaks ? top + roundAway(QFontMetricsF(fallbackFont(index, font)).ascent())
                                      : line->baseline;
    return TextLine {top, std::max(top, line->usedRect.bottom() - lineSpacing), baseline};
}

std::optional<NoteLayoutManager::Geometry> NoteLayoutManager::geometry(TextRange paragraph, const BlockAttrs& attrs)
{
    if (paragraph.length <= 0)
        return std::nullopt;
    const auto line = textLine(paragraph.location);
    if (!line)
        return std::nullopt;
    const TextStorage* storage = textStorage();
    const bool rtl = storage && Styler::isRTL(storage->string(), paragraph, 0);
    const qreal unit = roundAway(30 * Theme::scale());
    const qreal level = qreal(std::clamp<qint64>(attrs.indent, 0, Theme::maxIndent));
    const qreal w = containerWidth();
    Geometry out {line->top, line->bottom, line->baseline, rtl, unit * level, unit * (level + 1)};
    if (rtl) {
        out.gutterMinX = w - unit * (level + 1);
        out.gutterMaxX = w - unit * level;
    }
    return out;
}

void NoteLayoutManager::resync()
{
    if (m_resyncing)
        return;
    m_resyncing = true;
    scheduler().post(lifetime(), [this] {
        if (textStorage())
            reattach();
        m_resyncing = false;
    });
}

void NoteLayoutManager::drawBackground(QPainter& painter, TextRange characters, QPointF origin)
{
    TextStorage* storage = textStorage();
    if (!storage)
        return;
    if (!isInSync() || characters.end() > storage->length()) {
        resync();
        return;
    }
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

void NoteLayoutManager::fillBackgroundRects(QPainter& painter, const QList<QRectF>& rects, TextRange characters,
                                            const QColor& color)
{
    const TextStorage* storage = textStorage();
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
    qsizetype position = paragraphRange(std::min(range.location, n - 1)).location;
    while (position < n && position < range.end()) {
        const TextRange paragraph = paragraphRange(position);
        if (paragraph.length == 0)
            break;
        const BlockKind kind = blockAttrs(paragraph).kind;
        if (!isBlockRunKind(kind)) {
            position = paragraph.end();
            continue;
        }
        TextRange run = paragraph;
        while (run.location > 0) {
            const TextRange before = paragraphRange(run.location - 1);
            if (blockAttrs(before).kind != kind)
                break;
            run = {before.location, run.end() - before.location};
        }
        while (run.end() < n) {
            const TextRange after = paragraphRange(run.end());
            if (after.length == 0 || blockAttrs(after).kind != kind)
                break;
            run.length += after.length;
        }
        if (const auto extent = blockExtent(run, kind)) {
            const qreal y0 = origin.y() + extent->first;
            const qreal h = extent->second - extent->first;
            if (kind == BlockKind::mono) {
                painter.setBrush(Theme::codeBackground());
                painter.drawRoundedRect(QRectF(origin.x() - 4 * s, y0 - 3 * s, w + 8 * s, h + 6 * s), 9 * s, 9 * s);
            } else {
                const bool rtl = Styler::isRTL(text, {run.location, std::min<qsizetype>(run.length, 64)}, 0);
                const qreal x = rtl ? origin.x() + w - 5 * s : origin.x() + 2 * s;
                painter.setBrush(Theme::quoteBar());
                painter.drawRoundedRect(QRectF(x, y0, 3 * s, std::max<qreal>(h, 0)), 1.5 * s, 1.5 * s);
            }
        }
        position = run.end();
    }
}

std::optional<std::pair<qreal, qreal>> NoteLayoutManager::blockExtent(TextRange run, BlockKind kind)
{
    const qsizetype last = std::max(run.location, run.location + run.length - 1);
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

void NoteLayoutManager::drawHighlights(QPainter& painter, TextRange range, QPointF origin, const QString& text)
{
    const qreal s = Theme::scale();
    // Runs of one highlight value, merged across other attribute changes so a
    // bold word inside a highlight does not cut its pill in two.
    QList<std::pair<TextRange, QString>> runs;
    for (const AttributedString::Run& run : textStorage()->runs(range)) {
        const auto name = Variants::stringOf(run.attributes.value(Keys::highlight));
        if (!name)
            continue;
        if (!runs.isEmpty() && runs.last().second == *name && runs.last().first.end() == run.range.location)
            runs.last().first.length += run.range.length;
        else
            runs.append({run.range, *name});
    }
    for (auto [run, name] : runs) {
        const auto colour = Theme::highlightColor(name);
        if (!colour)
            continue;
        while (run.length > 0 && text[run.end() - 1] == u'\n')
            --run.length;
        if (run.length == 0)
            continue;
        const QFontMetricsF metrics(fallbackFont(run.location, std::nullopt));
        painter.setBrush(*colour);
        qsizetype position = run.location;
        while (position < run.end()) {
            const auto [top, layout] = paragraphLayout(position);
            if (!layout)
                break;
            const qsizetype start = paragraphRange(position).location;
            const qsizetype from = run.location - start;
            const qsizetype to = run.end() - start;
            for (qsizetype i = 0; i < layout->lines().size(); ++i) {
                const auto spans = layout->spans(i, from, to);
                if (spans.isEmpty())
                    continue;
                const qreal left = spans.front().first;
                const qreal right = spans.back().second;
                const qreal baseline = top + layout->lines()[i].baseline;
                painter.drawRoundedRect(QRectF(origin.x() + left - 2.5 * s, origin.y() + baseline - metrics.ascent() - 1.5 * s,
                                               right - left + 5 * s, metrics.ascent() + metrics.descent() + 3.5 * s),
                                        4 * s, 4 * s);
            }
            position = start + layout->textLength() + layout->endLength();
            if (layout->textLength() + layout->endLength() == 0)
                break;
        }
    }
}

} // namespace velto
