/*
 * Buffers received chunks and pairs them with a single waiting read. Buffered bytes go out before
 * the end or its error does, and the end stays recorded, so reads after it get it again.
 */
#include "platform/PeerInbox.h"

#include <algorithm>

namespace velto {

void PeerInbox::push(QByteArray bytes)
{
    if (m_ended || bytes.isEmpty())
        return;
    m_bytes += bytes.size();
    m_chunks.push_back(std::move(bytes));
}

void PeerInbox::end(std::optional<Error> why)
{
    if (m_ended)
        return;
    m_ended = true;
    m_error = std::move(why);
}

void PeerInbox::clear()
{
    m_chunks.clear();
    m_offset = 0;
    m_bytes = 0;
}

bool PeerInbox::wait(qsizetype maxBytes, PeerTransport::ReadHandler handler)
{
    if (m_reader)
        return false;
    m_reader = std::move(handler);
    // At least 1, so that empty data without an error can only mean the end.
    m_readMax = std::clamp<qsizetype>(maxBytes, 1, PeerTransport::maxReadBytes);
    return true;
}

std::function<void()> PeerInbox::take()
{
    if (!m_reader || (m_bytes == 0 && !m_ended))
        return {};
    QByteArray chunk;
    if (m_bytes > 0) {
        QByteArray& front = m_chunks.front();
        // With 100 bytes in front and a maximum of 40, reads get 40, 40 and 20 while m_offset goes
        // 40, 80, 0.
        if (front.size() - m_offset <= m_readMax) {
            chunk = m_offset == 0 ? std::move(front) : front.sliced(m_offset);
            m_chunks.pop_front();
            m_offset = 0;
        } else {
            chunk = front.sliced(m_offset, m_readMax);
            m_offset += m_readMax;
        }
        m_bytes -= chunk.size();
    }
    const std::optional<Error> outcome = chunk.isEmpty() ? m_error : std::nullopt;
    // m_reader is emptied here, before the reader runs, so the reader may wait again.
    return [reader = std::exchange(m_reader, {}), chunk = std::move(chunk), outcome]() mutable {
        reader(std::move(chunk), outcome);
    };
}

} // namespace velto
