#pragma once

#include "core/SecureStream.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

class QDebug;

namespace velto {

// One question or answer between two devices on the local network.
class NearbyMessage {
public:
    // The sender offers the note it shares.
    struct Offer {
        QString fromID;
        QString fromName;
        QString title;
        QString code;
        bool operator==(const Offer&) const = default;
    };
    // The sender asks for the receiver's shared note.
    struct Knock {
        QString fromID;
        QString fromName;
        bool operator==(const Knock&) const = default;
    };
    // Yes. To a knock it carries the note to join; to an offer nothing.
    struct Accept {
        std::optional<QString> code;
        std::optional<QString> title;
        bool operator==(const Accept&) const = default;
    };
    struct Decline {
        bool operator==(const Decline&) const = default;
    };

    using Value = std::variant<Offer, Knock, Accept, Decline>;

    template <typename T, typename M = std::remove_cvref_t<T>,
        typename = std::enable_if_t<std::is_constructible_v<Value, std::in_place_type_t<M>, T&&>>>
    NearbyMessage(T&& message)
        : m_value(std::in_place_type<M>, std::forward<T>(message))
    {
    }

    const Value& value() const { return m_value; }
    template <typename T> const T* as() const { return std::get_if<T>(&m_value); }

    // One UTF-8 JSON object.
    QByteArray encoded() const;
    // None when "type" is not a text or a key the type needs is missing or
    // mistyped. A type this build does not know reads as a decline.
    static std::optional<NearbyMessage> decode(QByteArrayView json);

    bool operator==(const NearbyMessage&) const = default;

private:
    Value m_value;
};

// As its JSON, for tests and logs.
QDebug operator<<(QDebug debug, const NearbyMessage& message);

// The encrypted pipe of one nearby conversation. Each side sends a hello of
// "VLTO" and an ephemeral X25519 public key; the agreed secret, salted with
// both public keys, keys a secure stream that carries one JSON message per
// frame. Neither side is authenticated: anyone on the network can talk.
// Main thread only.
class NearbyChannel {
public:
    using Role = SecureStream::Role;
    using Write = std::function<void(QByteArray bytes)>;

    static constexpr QByteArrayView magic {"VLTO"};
    static constexpr qsizetype helloBytes = 4 + 32;
    // Fixed in every build that must interoperate.
    static constexpr QByteArrayView label {"velto-nearby-1"};
    // A conversation carries one short question and one short answer; a peer
    // that sends more than this is cut off rather than buffered.
    static constexpr qsizetype maxReceivedBytes = 256 * 1024;

    NearbyChannel(Role role, Write write, Crypto::RandomSource random = Crypto::systemRandom());
    ~NearbyChannel();
    NearbyChannel(const NearbyChannel&) = delete;
    NearbyChannel& operator=(const NearbyChannel&) = delete;

    Role role() const { return m_role; }
    bool isReady() const;

    // The guest writes its hello; the host waits for the guest's.
    void open();
    // Every message the bytes complete, in order; frames that are not
    // readable messages are skipped. Throws StreamError: mismatch for a bad
    // hello, a failed key agreement or a frame that does not open; oversized
    // for a frame out of range or more than maxReceivedBytes in all.
    QList<NearbyMessage> receive(QByteArrayView data);
    // Queues the message; it goes out once the channel is ready.
    void send(const NearbyMessage& message);
    void flush();

private:
    QList<NearbyMessage> takeHello();
    QList<NearbyMessage> receiveSecure(QByteArrayView data);

    Role m_role;
    Write m_write;
    Crypto::RandomSource m_random;
    QByteArray m_secret;
    QByteArray m_publicKey;
    QByteArray m_buffer;
    qsizetype m_received = 0;
    std::unique_ptr<SecureStream> m_inner;
    QList<NearbyMessage> m_queued;
};

} // namespace velto
