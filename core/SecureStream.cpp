/*
 * Runs the handshake and then seals and opens length-prefixed frames over a byte pipe. Bytes fed
 * to receive() are buffered until the peer's hello is whole; takeHello() then derives both keys,
 * and everything after it is read as frames. Each direction has its own key and counter, and the
 * two ends must count alike, so a frame that fails to open ends the stream with an exception.
 */
#include "core/SecureStream.h"

#include <QtEndian>

namespace velto {

namespace {

// Fixed in every build that must interoperate.
constexpr QByteArrayView guestLabel("velto-g2h-key");
constexpr QByteArrayView hostLabel("velto-h2g-key");
static_assert(guestLabel.size() == 13 && hostLabel.size() == 13);

// Four zero bytes, then the counter as eight big-endian bytes. A key must never meet the same
// counter twice, which is why send() steps it after every sealed frame.
QByteArray frameNonce(quint64 counter)
{
    QByteArray nonce(Crypto::nonceBytes, '\0');
    qToBigEndian(counter, nonce.data() + 4);
    return nonce;
}

} // namespace

const char* StreamError::what() const noexcept
{
    return m_kind == Kind::mismatch ? "secure stream mismatch" : "secure stream frame oversized";
}

SecureStream::SecureStream(Role role, QByteArray key, Write write, const Crypto::RandomSource& random)
    : m_role(role)
    , m_key(std::move(key))
    , m_write(std::move(write))
    , m_myNonce(random(nonceBytes))
{
}

QByteArray SecureStream::hello() const
{
    return magic.toByteArray() + m_myNonce;
}

void SecureStream::open()
{
    if (m_role == Role::guest)
        m_write(hello());
}

// Needs at least helloBytes in the buffer; what follows the hello stays there for the frame loop.
void SecureStream::takeHello()
{
    const QByteArray peerHello = m_buffer.first(helloBytes);
    m_buffer.remove(0, helloBytes);
    if (!peerHello.startsWith(magic))
        throw StreamError(StreamError::Kind::mismatch);
    const QByteArray peerNonce = peerHello.sliced(magic.size());
    // Both ends put the guest's nonce first; otherwise they would derive different keys.
    const QByteArray salt = m_role == Role::guest ? m_myNonce + peerNonce : peerNonce + m_myNonce;
    const QByteArray guestKey = Crypto::hkdfSha256(m_key, salt, guestLabel, Crypto::keyBytes);
    const QByteArray hostKey = Crypto::hkdfSha256(m_key, salt, hostLabel, Crypto::keyBytes);
    // Keys are set before the host answers, so a write that feeds the peer at
    // once finds this side ready for its frames.
    m_sendKey = m_role == Role::guest ? guestKey : hostKey;
    m_receiveKey = m_role == Role::guest ? hostKey : guestKey;
    if (m_role == Role::host)
        m_write(hello());
}

SecureStream::Received SecureStream::receive(QByteArrayView data)
{
    Received out;
    if (!m_sendKey) {
        m_buffer.append(data);
        if (m_buffer.size() < helloBytes)
            return out;
        // The whole chunk is in the buffer by now, so data is cleared below to keep it from being
        // appended a second time.
        takeHello();
        out.becameReady = true;
        data = {};
    }
    // A chunk arriving on an empty buffer is read in place; only an
    // incomplete tail is copied.
    const bool inPlace = m_buffer.isEmpty();
    if (!inPlace)
        m_buffer.append(data);
    const QByteArrayView input = inPlace ? data : QByteArrayView(m_buffer);
    qsizetype offset = 0;
    // Drops the consumed bytes. When not reading in place, input points into m_buffer, so it must
    // not be used after this.
    const auto keepRest = [&] {
        if (inPlace)
            m_buffer = input.sliced(offset).toByteArray();
        else
            m_buffer.remove(0, offset);
    };
    while (input.size() - offset >= 4) {
        const quint32 length = qFromBigEndian<quint32>(input.data() + offset);
        // Checked before the body has arrived, so an oversized announcement is refused without
        // collecting its bytes. A length of 16 is the tag alone, an empty message.
        if (length < minFrameLength || length > m_frameLimit) {
            keepRest();
            throw StreamError(StreamError::Kind::oversized);
        }
        if (input.size() - offset < 4 + qsizetype(length))
            break;
        const QByteArrayView box = input.sliced(offset + 4, length);
        // Stepped before opening, so a frame that fails is still consumed.
        offset += 4 + qsizetype(length);
        std::optional<QByteArray> message = Crypto::open(*m_receiveKey, frameNonce(m_receiveCounter), box);
        if (!message) {
            keepRest();
            throw StreamError(StreamError::Kind::mismatch);
        }
        ++m_receiveCounter;
        out.messages.append(std::move(*message));
    }
    keepRest();
    return out;
}

bool SecureStream::send(QByteArrayView message)
{
    if (!m_sendKey || message.size() > maxMessageBytes)
        return false;
    // The last argument leaves four bytes in front for the length, which counts ciphertext and tag
    // but not itself.
    std::optional<QByteArray> frame = Crypto::seal(*m_sendKey, frameNonce(m_sendCounter), message, 4);
    if (!frame)
        return false;
    qToBigEndian(quint32(frame->size() - 4), frame->data());
    // Stepped before the write, so a send() made from within the write callback gets a fresh
    // nonce.
    ++m_sendCounter;
    m_write(std::move(*frame));
    return true;
}

} // namespace velto
