/*
 * Draws one remote participant's caret as a thin bar with a name flag at its top. Configuring it
 * takes over colour, label and geometry, then starts the flag's timing from when the cursor last
 * moved. The flag stays solid for a while, then fades on a repeating timer, with painting asking
 * for the opacity at that instant.
 */
#include "app/Editor/RemoteCursors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velto {

QColor RemoteCarets::color(qint64 rgb)
{
    // Only the low 24 bits count, so 0xFF8000 gives 255, 128, 0 and anything above them is
    // dropped.
    const auto value = quint32(rgb) & 0xFFFFFF;
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QString RemoteCarets::firstName(const QString& name)
{
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    // A name that is empty or only spaces has no words and is returned as it is.
    return words.isEmpty() ? name : words.first();
}

RemoteCaretView::RemoteCaretView(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

QFont RemoteCaretView::labelFont()
{
    // The label is measured and painted with this same font; if the two differed, the text could
    // outgrow its flag.
    QFont font;
    font.setPointSizeF(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

void RemoteCaretView::configure(const RemoteCursor& cursor, const QRectF& caret)
{
    m_color = RemoteCarets::color(cursor.color);
    m_label = RemoteCarets::firstName(cursor.name);
    m_labelWidth = std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(m_label));
    m_caretHeight = caret.height();
    const qreal width = std::max(m_labelWidth + 8, 2.0);
    // One unit left of the caret centres the 2-wide bar on it. The 8 added to the label leaves 4
    // on each side, matching the text's offset in paintEvent.
    setGeometry(QRectF(caret.left() - 1, caret.top() - RemoteCarets::flagGap, width,
                       caret.height() + RemoteCarets::flagGap)
                    .toRect());
    showFlag(cursor.movedAt);
    update();
}

QRectF RemoteCaretView::barRect() const
{
    return {0, RemoteCarets::flagGap, 2, m_caretHeight};
}

QRectF RemoteCaretView::flagRect() const
{
    return {0, 0, m_labelWidth + 8, RemoteCarets::flagHeight};
}

qreal RemoteCaretView::flagOpacity() const
{
    if (!m_fadeStart)
        return m_flagAlpha;
    const double t = (m_scheduler.now() - *m_fadeStart) / RemoteCarets::flagFade;
    return std::clamp(1 - t, 0.0, 1.0);
}

void RemoteCaretView::showFlag(double moved)
{
    m_hide.cancel();
    m_frames.cancel();
    m_fadeStart.reset();
    // Counted from the move, not from this call, so laying out again does not prolong the flag.
    const double remaining = RemoteCarets::flagShown - (m_scheduler.now() - moved);
    m_flagAlpha = remaining > 0 ? 1 : 0;
    if (remaining <= 0)
        return;
    m_hide = m_scheduler.after(remaining, m_lifetime, [this] {
        m_fadeStart = m_scheduler.now();
        m_frames = m_scheduler.every(1.0 / 60, m_lifetime, [this] {
            // Both fields change together: with the fade start gone, flagOpacity returns
            // m_flagAlpha, and a leftover 1 would bring the flag back.
            if (flagOpacity() <= 0) {
                m_frames.cancel();
                m_fadeStart.reset();
                m_flagAlpha = 0;
            }
            update();
        });
    });
}

void RemoteCaretView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // Painted before the opacity is set, so the bar stays solid while the flag fades.
    painter.drawRoundedRect(barRect(), 1, 1);
    const qreal alpha = flagOpacity();
    if (alpha <= 0)
        return;
    painter.setOpacity(alpha);
    painter.drawRoundedRect(flagRect(), 4, 4);
    painter.setFont(labelFont());
    // The tag is always the participant's colour, so its text is always white.
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(QRectF(4, 0, m_labelWidth, RemoteCarets::flagHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     m_label);
}

} // namespace velto
