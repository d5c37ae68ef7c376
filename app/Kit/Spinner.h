#pragma once

#include "platform/Scheduler.h"

#include <QWidget>

namespace velto {

// A small arc turning once every 0.9 s while it is on screen, also under
// Reduce Motion. Decorative: the view around it says what is under way.
class VeltoSpinner final : public QWidget {
public:
    explicit VeltoSpinner(qreal size, QWidget* parent = nullptr);
    ~VeltoSpinner() override;

    // Degrees turned at the current time.
    qreal angle() const;
    static constexpr double turn = 0.9;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    Scheduler* m_scheduler = nullptr;
    double m_start = 0;
    bool m_spinning = false;
    Scheduler::Handle m_frames;
};

} // namespace velto
