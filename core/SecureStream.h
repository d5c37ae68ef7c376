#pragma once

#include "platform/Crypto.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace velto {

// Why a secure stream refused what it was fed. Its owner closes the
// connection; the stream is not fed again.
class StreamError : public std::exception {
public:
    enum class Kind {
        // The hello lacks the magic, or a frame does not open (wrong key,
        // altered, replayed or reordered bytes).
        mismatch,
        // A frame announces a length outside 16 to 0x2000000.
        oversized,
    };

    explicit StreamError(Kind kind)
        : m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override;
    bool operator==(const StreamError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

// Authenticated, encrypted messages over any ordered byte pipe. Both ends
// share a key; a hello from each side adds fresh randomness and one key is
// derived per direction. Each message is one frame: a big-endian length, the
// ChaCha20-Poly1305 ciphertext and its tag, nonced by a per-direction counter,
// so a frame replayed, dropped, reordered or reflected back fails to open.
class SecureStream {
public:
    // The guest writes its hello first; the host answers once it has it.
    enum class Role { guest, host };
    using Write = std::function<void(QByteArray bytes)>;

    struct Received {
        QList<QByteArray> messages;
        bool becameReady = false;
    };

    static constexpr QByteArrayView magic {"VLT3"};
    static constexpr qsizetype nonceBytes = 32;
    static constexpr qsizetype helloBytes = 4 + nonceBytes;
    static constexpr quint32 minFrameLength = Crypto::tagBytes;
    static constexpr quint32 maxFrameLength = 0x2000000;
    static constexpr qsizetype maxMessageBytes = maxFrameLength - Crypto::tagBytes;

    // Writes nothing yet.
    SecureStream(
        Role role, QByteArray key, Write write, const Crypto::RandomSource& random = Crypto::systemRandom());

    Role role() const { return m_role; }
    bool isReady() const { return m_sendKey.has_value(); }
    // A frame from the peer has opened with the key: the peer holds it.
    bool hasOpenedFrame() const { return m_receiveCounter > 0; }
    // Frames announcing a longer body than this are oversized until the
    // limit changes again, so a peer that is owed nothing large yet cannot
    // make us hold much.
    void limitFrames(quint32 length) { m_frameLimit = std::min(length, maxFrameLength); }

    // The guest writes its hello; the host does nothing.
    void open();
    // Takes bytes in chunks of any size and gives every message they
    // complete. Throws StreamError; bytes consumed before the throw stay consumed.
    Received receive(QByteArrayView data);
    // Seals one message into one frame and writes it; whether it did. Before
    // the handshake the message is dropped, and one longer than
    // maxMessageBytes is refused, since the peer would reject its frame.
    bool send(QByteArrayView message);

private:
    QByteArray hello() const;
    void takeHello();

    Role m_role;
    QByteArray m_key;
    Write m_write;
    QByteArray m_myNonce;
    std::optional<QByteArray> m_sendKey;
    std::optional<QByteArray> m_receiveKey;
    quint64 m_sendCounter = 0;
    quint64 m_receiveCounter = 0;
    quint32 m_frameLimit = maxFrameLength;
    QByteArray m_buffer;
};

} // namespace velto
