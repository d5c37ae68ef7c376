#pragma once

#include "platform/PeerTransport.h"

#include <deque>

namespace velto {

// What a stream received and the application has not read yet, then its end;
// and the one read that waits for it.
class PeerInbox {
public:
    using Error = PeerTransport::Error;

    qsizetype size() const { return m_bytes; }
    bool isEnded() const { return m_ended; }

    void push(QByteArray bytes);
    // The first end counts: none for a clean end, else the failure.
    void end(std::optional<Error> why);
    void clear();

    // False when a read already waits.
    bool wait(qsizetype maxBytes, PeerTransport::ReadHandler handler);
    // The waiting read with what it gets, or an empty function while there is
    // nothing to give it yet. Call it after updating any state it may see.
    std::function<void()> take();

private:
    std::deque<QByteArray> m_chunks;
    qsizetype m_offset = 0;
    qsizetype m_bytes = 0;
    bool m_ended = false;
    std::optional<Error> m_error;
    PeerTransport::ReadHandler m_reader;
    qsizetype m_readMax = PeerTransport::maxReadBytes;
};

} // namespace velto
