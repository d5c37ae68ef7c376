/*
 * Draws one line of text, shortened afresh at each paint to the current width, so a resize needs
 * no stored result. The full text stays in the label, where it sets the size hint and the
 * accessible name; a reader hears all of it even when the drawing is cut.
 */
#include "app/Kit/ElidedLabel.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/Paint.h"

#include "core/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace velto {

ElidedLabel::ElidedLabel(QString text, QFont font, Tint color, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_color(std::move(color))
    , m_mode(mode)
{
    setFont(font);
    setAccessibleName(m_text);
    // Read as text, not as an empty stretch of the window.
    Accessible::setRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void ElidedLabel::setColor(Tint color)
{
    m_color = std::move(color);
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QString ElidedLabel::shownText() const
{
    return QFontMetricsF(font()).elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up with a spare pixel, so the text is not elided at its own hinted width: an advance
    // of 50.3 gives 52.
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 1,
        int(std::ceil(Paint::lineRoom(font(), m_text).height()))};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label below its text, which is when the ellipsis
    // appears.
    return {0, sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.resolve());
    // Leading alignment is turned into left or right by the layout direction before drawing.
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), m_alignment);
    Paint::drawLine(painter, QRectF(rect()), aligned, shownText());
}

} // namespace velto
