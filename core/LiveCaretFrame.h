#pragma once

#include "core/Delta.h"
#include "core/LiveMessages.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QString>

#include <functional>

namespace velto {

// The host's carets waiting for the next frame: the newest of each
// participant, in the order they first came, so that each guest hears at
// most one caret of each participant per frame however fast they come.
// Main thread only.
class LiveCaretFrame final {
public:
    using Pass = std::function<void(const QList<WireMessage::Cursor>& carets)>;

    // `pass` gets the frame's carets when it ends. The scheduler and the
    // owner's lifetime outlive this.
    LiveCaretFrame(Scheduler& scheduler, const Lifetime& lifetime, double frame, Pass pass);
    LiveCaretFrame(const LiveCaretFrame&) = delete;
    LiveCaretFrame& operator=(const LiveCaretFrame&) = delete;

    // Replaces the participant's waiting caret, or starts the frame with it.
    void add(const QString& peer, qint64 location, qint64 length);
    // A waiting caret moves over a change as its receivers would have moved
    // it, had it been passed on before.
    void shift(const Delta& change, const QString& author);
    // Forgets the participant's waiting caret.
    void forget(const QString& peer);
    // Forgets the waiting carets and the frame.
    void drop();

private:
    void pass();

    Scheduler& m_scheduler;
    const Lifetime& m_lifetime;
    double m_frame;
    Pass m_pass;
    QList<WireMessage::Cursor> m_pending;
    Scheduler::Handle m_timer;
};

} // namespace velto
