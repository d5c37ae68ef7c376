/*
 * Draws bullets, numbers and checkboxes in front of list paragraphs and runs the animation of a
 * box being ticked or cleared. Drawing goes from drawMarkers to drawMarker, which asks progress
 * how far a checkbox has got. animateCheck records a start time and two end values under the
 * paragraph's start, and one shared timer calls tick, which only asks for repaints and drops
 * finished entries. The value shown is worked out from the clock at drawing time, so a late frame
 * skips ahead instead of slowing the animation.
 */
#include "app/Editor/ListMarkers.h"
#include "app/Editor/NoteLayoutManager.h"
#include "app/Kit/Motion.h"
#include "core/Theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace velto {

namespace {

constexpr double frameInterval = 1.0 / 60;

QFont numberFont(qreal pixelSize)
{
    QFont font = QGuiApplication::font();
    // Kept at 1 or more because a very narrow gutter could otherwise round the size down to zero,
    // which Qt does not accept.
    font.setPixelSize(std::max(1, int(std::floor(pixelSize))));
    font.setWeight(QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QColor mixed(const QColor& from, const QColor& to, qreal fraction)
{
    const qreal f = std::clamp<qreal>(fraction, 0, 1);
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * f,
        from.greenF() + (to.greenF() - from.greenF()) * f, from.blueF() + (to.blueF() - from.blueF()) * f,
        from.alphaF() + (to.alphaF() - from.alphaF()) * f);
}

} // namespace

void NoteLayoutManager::drawMarkers(QPainter& painter, TextRange range, QPointF origin, const QString& text)
{
    const qsizetype n = text.size();
    qsizetype position = paragraphRange(std::min(range.location, n - 1)).location;
    // The limit is at least one position past the start, which lets an empty range reach its own
    // paragraph.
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
        const qreal room = g->gutterMaxX - g->gutterMinX - 5 * s;
        // The label shrinks in proportion to its excess: with 25 units of room, one 40 wide at 17
        // pixels gets 25 * 17 / 40 = 10.6, so 10. It is measured again because its left edge in
        // left-to-right text depends on the width.
        if (width > room && width > 0) {
            font = numberFont(room * font.pixelSize() / width);
            width = QFontMetricsF(font).horizontalAdvance(text);
        }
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
    // An empty box gets an outline only, so whatever lies behind it stays visible.
    if (q > 0) {
        QColor fill = colors.accent;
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
    // With nothing above to count from, numbering begins at 1.
    if (!textStorage() || paragraph.location <= 0)
        return 1;
    qsizetype before = paragraph.location;
    // Supplies the paragraphs above one at a time, nearest first, so only as many are read as the
    // count asks for.
    return ListMarkers::number(attrs.indent, [&]() -> std::optional<BlockAttrs> {
        if (before <= 0)
            return std::nullopt;
        const TextRange above = paragraphRange(before - 1);
        before = above.location;
        return blockAttrs(above);
    });
}

qreal NoteLayoutManager::progress(qsizetype location, bool checked) const
{
    // A paragraph with no running animation is simply at its final value, 1 or 0.
    const auto found = m_animations.constFind(location);
    if (found == m_animations.constEnd())
        return checked ? 1 : 0;
    return ListMarkers::eased(found->from, found->to, scheduler().now() - found->start);
}

void NoteLayoutManager::animateCheck(TextRange paragraph, bool checked)
{
    if (Motion::reduceMotion()) {
        // Dropping a running entry makes progress report the final state at once, and the repaint
        // shows it.
        m_animations.remove(paragraph.location);
        invalidateDisplay(paragraph);
        return;
    }
    // The flag has already changed, so the old state is asked for. An idle box being ticked starts
    // from 0; one still clearing, say at 0.4, turns round from 0.4 without a jump.
    const qreal from = progress(paragraph.location, !checked);
    m_animations.insert(paragraph.location, {scheduler().now(), from, checked ? 1.0 : 0.0, paragraph});
    // One timer serves all animated boxes, so it is started only if none is running.
    if (!m_timer)
        m_timer = scheduler().every(frameInterval, lifetime(), [this] { tick(); });
    invalidateDisplay(paragraph);
}

void NoteLayoutManager::tick()
{
    const double now = scheduler().now();
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        // Repaints before the entry may be erased, so the last frame, drawn with the entry gone,
        // shows the box in its final state.
        invalidateDisplay(it->range);
        if (now - it->start >= ListMarkers::checkDuration)
            it = m_animations.erase(it);
        else
            ++it;
    }
    if (m_animations.isEmpty()) {
        // Stops waking up once no box is moving; the emptied handle lets animateCheck start a new
        // timer.
        m_timer.cancel();
        m_timer = {};
    }
}

} // namespace velto
