#pragma once

#include "app/Kit/IconCircle.h"

#include <QAbstractButton>

#include <functional>

namespace velto {

class PressableStyle;

// A clickable icon chip: presses down to 0.92 and rings with the chip's corner.
class IconButton : public QAbstractButton {
    Q_OBJECT
    // Told to assistive technologies as the selected state.
    Q_PROPERTY(bool selected READ isSelected)

public:
    IconButton(IconChip chip, std::function<void()> action, IconGlyph glyph, QWidget* parent = nullptr);

    const IconChip& chip() const { return m_state.chip(); }
    void setSelected(bool selected);
    bool isSelected() const { return m_state.chip().selected; }
    bool isHovered() const { return m_state.hovered(); }
    QSize sizeHint() const override;

    static constexpr qreal pressedScale = 0.92;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override;

private:
    IconChipState m_state;
    PressableStyle* m_pressable;
};

} // namespace velto
