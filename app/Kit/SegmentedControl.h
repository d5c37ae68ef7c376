#pragma once

#include "app/Kit/Motion.h"

#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace velto {

// Segments in a row over a filled track, with a pill that slides to the
// selected one. Titles are shown verbatim.
class VeltoSegmented final : public QWidget {
    Q_OBJECT

public:
    struct Option {
        QVariant value;
        QString title;
    };

    VeltoSegmented(QList<Option> options, QVariant selection, QWidget* parent = nullptr);

    // The first option whose value equals the selection; none when no option does.
    static std::optional<int> selectedIndex(const QList<Option>& options, const QVariant& selection);

    const QList<Option>& options() const { return m_options; }
    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant& selection);
    // Called with the value of a clicked segment (the control's only write).
    std::function<void(const QVariant&)> onSelect;

    // A segment's frame, mirrored in a right-to-left layout.
    QRectF segmentRect(int index) const;
    // Where the pill is drawn now; empty when nothing is selected.
    QRectF pillRect() const;

    QSize sizeHint() const override;

    static constexpr qreal padding = 2;
    static constexpr qreal spacing = 2;
    static constexpr qreal segmentHeight = 26;
    static constexpr double readyDelay = 0.08;
    static inline const Motion::Curve slide = Motion::Curve::springy(0.3, 1.0);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void movePill(bool animated);
    std::optional<int> indexAt(QPointF point) const;

    QList<Option> m_options;
    QVariant m_selection;
    Tween m_pillX {this, 0};
    Tween m_pillWidth {this, 0};
    bool m_ready = false;
    bool m_readyScheduled = false;
    Scheduler::Handle m_readyTimer;
};

} // namespace velto
