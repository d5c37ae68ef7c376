/*
 * Gathers carets and hands them on together once per frame. The first caret added to an empty list
 * starts the timer, later ones join or replace what waits, and pass() delivers the list. Changes
 * applied meanwhile must go through shift(), or the waiting positions would refer to older text.
 */
#include "core/LiveCaretFrame.h"

#include <algorithm>
#include <utility>

namespace velto {

LiveCaretFrame::LiveCaretFrame(Scheduler& scheduler, const Lifetime& lifetime, double frame, Pass pass)
    : m_scheduler(scheduler)
    , m_lifetime(lifetime)
    , m_frame(frame)
    , m_pass(std::move(pass))
{
}

void LiveCaretFrame::add(const QString& peer, qint64 location, qint64 length)
{
    const auto pending = std::find_if(
        m_pending.begin(), m_pending.end(), [&](const WireMessage::Cursor& c) { return c.peer == peer; });
    // The timer is left alone here, so a participant who keeps moving cannot put off the end of
    // the frame.
    if (pending != m_pending.end()) {
        pending->location = location;
        pending->length = length;
        return;
    }
    m_pending.append(WireMessage::Cursor {peer, location, length});
    if (m_pending.size() == 1)
        m_timer = m_scheduler.after(m_frame, m_lifetime, [this] { pass(); });
}

// Text its own author inserts at the caret goes before it, anyone else's after.
void LiveCaretFrame::shift(const Delta& change, const QString& author)
{
    for (WireMessage::Cursor& caret : m_pending) {
        const bool priority = caret.peer != author;
        const qint64 start = change.transformPosition(caret.location, priority);
        // Both ends move and the length is taken anew: three units inserted at 12 turn a selection
        // from 10 to 15 into 10 to 18.
        const qint64 end = change.transformPosition(caret.location + caret.length, priority);
        caret.location = start;
        caret.length = std::max<qint64>(0, end - start);
    }
}

void LiveCaretFrame::forget(const QString& peer)
{
    m_pending.removeIf([&](const WireMessage::Cursor& c) { return c.peer == peer; });
}

void LiveCaretFrame::drop()
{
    m_pending.clear();
    m_timer.cancel();
}

void LiveCaretFrame::pass()
{
    // The carets are taken out before drop() clears the list.
    const QList<WireMessage::Cursor> carets = std::exchange(m_pending, {});
    drop();
    m_pass(carets);
}

} // namespace velto
