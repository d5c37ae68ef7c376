#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QWidget;

namespace velto {

// Work that waits until the first window is on screen: what the first
// window does not draw is loaded once it has been painted, off the path to
// it. A window that never paints (never shown, or hidden at once) holds
// nothing up for longer than `patience`.
class FirstFrame final : public QObject {
public:
    static constexpr double patience = 2;

    // `report`: a line on standard error once the first frame is out, for
    // start-up measurements.
    explicit FirstFrame(Scheduler& scheduler, bool report = false, QObject* parent = nullptr);

    // Waits for this window's first paint; later calls are ignored. None:
    // there is no window to wait for, the frame counts as out.
    void watch(QWidget* window);
    // Runs the work once the first frame is out, or on the next turn when it already is.
    void then(std::function<void()> work);
    bool hasPassed() const { return m_passed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pass();

    Scheduler& m_scheduler;
    bool m_report;
    QPointer<QWidget> m_window;
    Scheduler::Handle m_timeout;
    std::vector<std::function<void()>> m_waiting;
    bool m_passed = false;
};

} // namespace velto
