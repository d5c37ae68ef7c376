#pragma once

#include <QWidget>

namespace velto::ArrowCursor {

// Shows the plain arrow pointer over the area it covers while clicks,
// hovering and scrolling reach the widgets beneath.
class View final : public QWidget {
public:
    explicit View(QWidget* parent = nullptr);
    ~View() override;

    bool isShowingArrow() const { return m_arrow; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow(QPoint global);
    void setArrow(bool arrow);

    bool m_arrow = false;
};

} // namespace velto::ArrowCursor
