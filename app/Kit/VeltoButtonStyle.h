#pragma once

#include "app/Kit/Motion.h"

#include <QAbstractButton>
#include <QColor>

#include <memory>

namespace velto {

class PressableStyle;

// The look of the application's text buttons.
struct VeltoButtonStyle {
    enum class Kind { primary, quiet, destructive, plain };

    Kind kind = Kind::primary;
    qreal height = 30;
    // Stretches to the full width offered.
    bool wide = false;

    static QColor foreground(Kind kind, bool enabled, bool hovered);
    static QColor background(Kind kind, bool enabled, bool hovered);
    static QColor border(Kind kind);
    static qreal opacity(Kind kind, bool enabled);
    static qreal sidePadding(Kind kind);
    // The theme's red ink, else a plain red.
    static QColor red();

    static constexpr qreal radius = 8;
    static constexpr qreal pressedScale = 0.97;
};

// A push button painted in a VeltoButtonStyle. Its title is plain text.
class VeltoButton final : public QAbstractButton {
    Q_OBJECT

public:
    VeltoButton(const QString& title, VeltoButtonStyle style, QWidget* parent = nullptr);
    ~VeltoButton() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    const VeltoButtonStyle& style() const { return m_style; }
    bool isHovered() const { return m_hover; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The title's face; the title is centred in the button.
    static QFont labelFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void setHover(bool hover);

    VeltoButtonStyle m_style;
    QString m_title;
    bool m_hover = false;
    Tween m_hoverAmount {this};
    PressableStyle* m_pressable;
};

} // namespace velto
