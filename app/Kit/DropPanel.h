#pragma once

#include "app/Kit/Motion.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace velto {

// A panel hanging from the top trailing corner of its parent, 6 px below the
// top and 14 px in from the trailing edge, over a clear backdrop that closes
// it on a click anywhere else (the click reaches nothing beneath). Escape
// closes it too. The content is laid out at its size hint, kept 14 px above
// the bottom edge. To assistive technologies it is a dialog named as its
// content is.
class DropPanel final : public QWidget {
    Q_OBJECT

public:
    DropPanel(std::function<void()> dismiss, QWidget* content, QWidget* parent);

    QWidget* content() const { return m_content; }
    // The panel's surface in this widget's coordinates.
    QRect panelRect() const;

    static constexpr int topInset = 6;
    static constexpr int trailingInset = 14;
    static constexpr int bottomInset = 14;
    static constexpr qreal radius = 14;
    // Grows from 0.95 at its top trailing corner as it fades in.
    static constexpr qreal entranceScale = 0.95;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();
    QPointF growAnchor() const;

    std::function<void()> m_dismiss;
    QPointer<QWidget> m_content;
    Tween m_appear {this, 0};
};

} // namespace velto
