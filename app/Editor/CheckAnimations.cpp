/*
 * Turns a changed check flag into a short run of redraws: start() records where the box stands and
 * where it goes, tick() asks for redraws until the time is up, and progress() works out the value
 * in between from the clock.
 */
#include "app/Editor/CheckAnimations.h"

#include "app/Editor/ListMarkers.h"

namespace velto {

namespace {

constexpr double frameInterval = 1.0 / 60;

} // namespace

CheckAnimations::CheckAnimations(Scheduler& scheduler, std::function<void(TextRange)> redraw)
    : m_scheduler(scheduler)
    , m_redraw(std::move(redraw))
{
}

qreal CheckAnimations::progress(qsizetype location, bool checked) const
{
    const auto found = m_animations.constFind(location);
    if (found == m_animations.constEnd())
        return checked ? 1 : 0;
    return ListMarkers::eased(found->from, found->to, m_scheduler.now() - found->start);
}

void CheckAnimations::start(TextRange paragraph, bool checked)
{
    if (reduceMotion && reduceMotion()) {
        m_animations.remove(paragraph.location);
        m_redraw(paragraph);
        return;
    }
    // Begins at the value shown now: 0 for a resting box being ticked, or 0.4 if an untick has got
    // that far, so the box doesn't jump.
    const qreal from = progress(paragraph.location, !checked);
    m_animations.insert(paragraph.location, {m_scheduler.now(), from, checked ? 1.0 : 0.0, paragraph});
    if (!m_timer)
        m_timer = m_scheduler.every(frameInterval, m_lifetime, [this] { tick(); });
    m_redraw(paragraph);
}

void CheckAnimations::tick()
{
    const double now = m_scheduler.now();
    for (auto it = m_animations.begin(); it != m_animations.end();) {
        // Comes before the age check, so an animation whose time is up still gets one last redraw.
        m_redraw(it->range);
        if (now - it->start >= ListMarkers::checkDuration)
            it = m_animations.erase(it);
        else
            ++it;
    }
    if (m_animations.isEmpty()) {
        m_timer.cancel();
        m_timer = {};
    }
}

} // namespace velto
