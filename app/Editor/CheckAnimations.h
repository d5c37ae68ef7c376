#pragma once

#include "platform/AttributedString.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QHash>

#include <functional>

namespace velto {

// The ticks and unticks of check items running now, keyed by the paragraph's
// start. Each frame redraws the paragraphs still moving; the frame timer
// runs only while one is.
class CheckAnimations {
public:
    // One running tick or untick.
    struct Animation {
        double start = 0;
        qreal from = 0;
        qreal to = 0;
        // The paragraph when it began; redrawn on every frame.
        TextRange range;
    };

    CheckAnimations(Scheduler& scheduler, std::function<void(TextRange)> redraw);

    // Called after the checked flag changed, with its new value; with Reduce
    // Motion on the box changes at once.
    void start(TextRange paragraph, bool checked);
    // 1 ticked, 0 empty, in between while animating.
    qreal progress(qsizetype location, bool checked) const;
    bool isRunning() const { return !m_animations.isEmpty(); }

    // Reads the Reduce Motion setting where the box is drawn; none reads as off.
    std::function<bool()> reduceMotion;

private:
    void tick();

    Scheduler& m_scheduler;
    std::function<void(TextRange)> m_redraw;
    QHash<qsizetype, Animation> m_animations;
    Scheduler::Handle m_timer;
    Lifetime m_lifetime;
};

} // namespace velto
