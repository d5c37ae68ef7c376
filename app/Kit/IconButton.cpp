/*
 * Turns an icon chip into a clickable button: IconChipState keeps and paints the hover and
 * selected looks, while QAbstractButton handles the clicks. Pointer and enabled changes are passed
 * on to that state. Selection is held twice, in the chip and as the checked flag, and setSelected
 * moves both together.
 */
#include "app/Kit/IconButton.h"
#include "app/Kit/Accessible.h"

#include "app/Kit/Pressable.h"

#include <QEvent>
#include <QPainter>

namespace velto {

IconButton::IconButton(IconChip chip, std::function<void()> action, IconGlyph glyph, QWidget* parent)
    : QAbstractButton(parent)
    , m_state(this, std::move(chip), std::move(glyph))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // Checkable so that screen readers hear the selected state; clicks never flip it.
    setCheckable(true);
    setChecked(m_state.chip().selected);
    setFixedSize(sizeHint());
    const qreal d = m_state.chip().diameter;
    // chip was moved into m_state, so its corner and diameter are read back from there.
    m_pressable = new PressableStyle(this, pressedScale, m_state.chip().shape.radius(d));
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

void IconButton::setSelected(bool selected)
{
    // An unchanged value stops here, so assistive technologies hear only of real changes.
    if (selected == isSelected())
        return;
    m_state.setSelected(selected);
    setChecked(selected);
    Accessible::selectionChanged(this);
}

// Left empty because QAbstractButton would toggle checked on a click and part it from the chip's
// selected.
void IconButton::nextCheckState()
{
    // The owner decides what is selected.
}

QSize IconButton::sizeHint() const
{
    const int d = int(std::ceil(m_state.chip().diameter));
    return QSize(d, d);
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_pressable->apply(p, rect());
    m_state.paint(p);
}

void IconButton::enterEvent(QEnterEvent* event)
{
    m_state.setHover(true);
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event)
{
    m_state.setHover(false);
    QAbstractButton::leaveEvent(event);
}

void IconButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        m_state.enabledChanged();
    QAbstractButton::changeEvent(event);
}

bool IconButton::hitButton(const QPoint& pos) const
{
    // Clicks inside the widget's square but outside the rounded corner do not count.
    return m_state.shape().contains(pos);
}

} // namespace velto
