#pragma once

#include "app/Kit/Motion.h"
#include "app/Model/Toast.h"

#include <QPointF>
#include <QWidget>

#include <functional>

namespace velto {

class ToastAction;

// The toast bar: an inverted ink bar with the icon, one line of message and
// the optional action. Slides up 8 px and fades in when shown; the user can
// drag it away. It asks to pause while the pointer rests on it or the
// keyboard is on its action. Its parent places it (move()) and gives each toast a new view.
class ToastView final : public QWidget {
    Q_OBJECT

public:
    ToastView(Toast toast, std::function<void()> dismiss, std::function<void(bool)> pause, QWidget* parent = nullptr);

    const Toast& toast() const { return m_toast; }
    // New words for the same toast, as how far something has come: no coming in again.
    void setMessage(const QString& message);
    // The bar, inside the room kept for its shadows.
    QRectF barRect() const;
    QPointF drag() const { return m_drag; }
    // 0 before it has come in; fades as the drag grows, gone at 120 px.
    qreal barOpacity() const;

    // A drag this far (either axis) dismisses; a shorter one springs back.
    static bool dragDismisses(QPointF translation);
    static qreal opacityFor(QPointF translation);

    QSize sizeHint() const override;
    // The room around the bar kept for its shadows.
    static QMargins shadowRoom();

    static constexpr qreal barHeight = 40;
    static constexpr qreal minimumDrag = 6;
    static inline const Motion::Curve comeIn = Motion::Curve::easeOut(0.22);
    static inline const Motion::Curve snapBack = Motion::Curve::easeOut(0.18);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDrag(QPointF drag);
    void refresh();
    void dragStarted(QPointF global);
    void dragMoved(QPointF global);
    void dragEnded();
    // The toast waits while the pointer rests on it or the keyboard is in it.
    void setHeld(bool focused, bool hovered);

    Toast m_toast;
    std::function<void()> m_dismiss;
    std::function<void(bool)> m_pause;
    ToastAction* m_action = nullptr;
    Tween m_shown {this, 0};
    Tween m_snapX {this, 0};
    Tween m_snapY {this, 0};
    QPointF m_drag;
    QPoint m_home;
    std::optional<QPointF> m_pressAt;
    bool m_dragging = false;
    bool m_dismissed = false;
    bool m_focused = false;
    bool m_hovered = false;
};

} // namespace velto
