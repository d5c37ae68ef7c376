/*
 * Exchanges JSON messages with a peer over an encrypted stream set up by an X25519 key exchange.
 * The guest's open() sends its hello, a fixed prefix and public key; the host answers once that
 * hello has arrived whole. Both then derive the same key and hand later bytes to a SecureStream.
 * Messages passed to send() wait in a queue until that stream is ready, and receive() returns
 * those that decode. A wrong hello or too much data throws a StreamError.
 */
#include "core/NearbyChannel.h"

#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"
#include "platform/Threading.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace velto {

// The label enters the key derivation, so both ends need identical bytes; a change of length stops
// the build.
static_assert(NearbyChannel::label.size() == 14);

namespace {

void writeFrom(JsonWriter& out, const QString& id, const QString& name)
{
    out.key("from"_L1);
    out.beginObject();
    out.key("id"_L1);
    out.value(id);
    out.key("name"_L1);
    out.value(name);
    out.endObject();
}

// An absent text leaves its key out altogether, while an empty one is written as an empty string.
void writeText(JsonWriter& out, QLatin1StringView key, const std::optional<QString>& text)
{
    if (!text)
        return;
    out.key(key);
    out.value(*text);
}

std::optional<QString> text(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

struct From {
    QString id;
    QString name;
};

// Both fields must be strings, though they may be empty; otherwise there is no sender and decode()
// rejects the message.
std::optional<From> from(const QJsonObject& object)
{
    const QJsonValue value = object.value("from"_L1);
    if (!value.isObject())
        return std::nullopt;
    std::optional<QString> id = text(value.toObject(), "id"_L1);
    std::optional<QString> name = text(value.toObject(), "name"_L1);
    if (!id || !name)
        return std::nullopt;
    return From {*id, *name};
}

using JsonFields::readOptionalText;

} // namespace

QByteArray NearbyMessage::encoded() const
{
    JsonWriter out;
    out.beginObject();
    out.key("type"_L1);
    if (const Offer* offer = as<Offer>()) {
        out.value(u"offer"_s);
        writeFrom(out, offer->fromID, offer->fromName);
        writeText(out, "title"_L1, offer->title);
        writeText(out, "code"_L1, offer->code);
    } else if (const Knock* knock = as<Knock>()) {
        out.value(u"knock"_s);
        writeFrom(out, knock->fromID, knock->fromName);
    } else if (const Accept* accept = as<Accept>()) {
        out.value(u"accept"_s);
        writeText(out, "code"_L1, accept->code);
        writeText(out, "title"_L1, accept->title);
    } else {
        out.value(u"decline"_s);
    }
    out.endObject();
    return out.take();
}

std::optional<NearbyMessage> NearbyMessage::decode(QByteArrayView json)
{
    // Wraps the caller's bytes without copying; they need to last only until parsing ends.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()));
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<QString> type = text(object, "type"_L1);
    if (!type)
        return std::nullopt;
    if (*type == "offer"_L1) {
        const std::optional<From> sender = from(object);
        const std::optional<QString> title = text(object, "title"_L1);
        const std::optional<QString> code = text(object, "code"_L1);
        if (!sender || !title || !code)
            return std::nullopt;
        return Offer {sender->id, sender->name, *title, *code};
    }
    if (*type == "knock"_L1) {
        const std::optional<From> sender = from(object);
        if (!sender)
            return std::nullopt;
        return Knock {sender->id, sender->name};
    }
    if (*type == "accept"_L1) {
        Accept accept;
        if (!readOptionalText(object, "code"_L1, accept.code)
            || !readOptionalText(object, "title"_L1, accept.title))
            return std::nullopt;
        return accept;
    }
    // Any other type string reads as a decline; only a missing or non-string type gives no
    // message.
    return Decline {};
}

QDebug operator<<(QDebug debug, const NearbyMessage& message)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << "NearbyMessage(" << QString::fromUtf8(message.encoded()) << ')';
    return debug;
}

// Members initialise in declaration order, whatever the order here: the random source must come
// before the secret, and the secret before the public key.
NearbyChannel::NearbyChannel(Role role, Write write, Crypto::RandomSource random)
    : m_role(role)
    , m_write(std::move(write))
    , m_random(std::move(random))
    , m_secret(Crypto::x25519PrivateKey(m_random))
    , m_publicKey(Crypto::x25519PublicKey(m_secret).value_or(QByteArray()))
{
    assertMainThread();
}

NearbyChannel::~NearbyChannel() = default;

bool NearbyChannel::isReady() const
{
    return m_inner && m_inner->isReady();
}

void NearbyChannel::open()
{
    // The host stays silent here, since it sends its hello in takeHello().
    if (m_role == Role::guest)
        m_write(magic.toByteArray() + m_publicKey);
}

QList<NearbyMessage> NearbyChannel::receive(QByteArrayView data)
{
    // The count runs over the channel's whole life, hello included, so the limit is on the total
    // and not on one message.
    m_received += data.size();
    if (m_received > maxReceivedBytes)
        throw StreamError(StreamError::Kind::oversized);
    if (m_inner)
        return receiveSecure(data);
    m_buffer.append(data);
    // A hello may come in pieces; until it is complete they gather in the buffer and no messages
    // are returned.
    if (m_buffer.size() < helloBytes)
        return {};
    return takeHello();
}

QList<NearbyMessage> NearbyChannel::takeHello()
{
    const QByteArray hello = m_buffer.first(helloBytes);
    // One read can carry the start of the encrypted stream behind the hello, so the surplus is
    // kept for it.
    const QByteArray rest = m_buffer.sliced(helloBytes);
    m_buffer.clear();
    if (!hello.startsWith(magic))
        throw StreamError(StreamError::Kind::mismatch);
    const QByteArray peerKey = hello.sliced(magic.size());
    // This must precede the inner stream's open(), as both write through the same callback and the
    // guest expects the plain hello first.
    if (m_role == Role::host)
        m_write(magic.toByteArray() + m_publicKey);
    // A key of small order would make the secret predictable.
    const std::optional<QByteArray> shared = Crypto::x25519SharedSecret(m_secret, peerKey);
    if (!shared)
        throw StreamError(StreamError::Kind::mismatch);
    // The guest's key goes first on both sides: with guest key G and host key H, each end gets G +
    // H. Ordering by own and peer key would give two different secrets.
    const QByteArray salt = m_role == Role::guest ? m_publicKey + peerKey : peerKey + m_publicKey;
    const QByteArray key = Crypto::hkdfSha256(*shared, salt, label, Crypto::keyBytes);
    m_inner = std::make_unique<SecureStream>(m_role, key, m_write, m_random);
    m_inner->open();
    QList<NearbyMessage> messages;
    // receiveSecure() flushes by itself, so the queue needs a direct flush only when nothing
    // followed the hello.
    if (!rest.isEmpty())
        messages = receiveSecure(rest);
    else
        flush();
    return messages;
}

QList<NearbyMessage> NearbyChannel::receiveSecure(QByteArrayView data)
{
    QList<NearbyMessage> messages;
    for (const QByteArray& plaintext : m_inner->receive(data).messages) {
        // A plaintext that does not decode is dropped, and the others in the batch are still
        // returned.
        if (std::optional<NearbyMessage> message = NearbyMessage::decode(plaintext))
            messages.append(std::move(*message));
    }
    // The data just read may have made the inner stream ready, which lets waiting messages go out.
    flush();
    return messages;
}

void NearbyChannel::send(const NearbyMessage& message)
{
    m_queued.append(message);
    flush();
}

void NearbyChannel::flush()
{
    if (!isReady())
        return;
    // The queue is emptied before sending, so a send() made from within the write callback neither
    // alters the list being walked nor repeats its messages.
    const QList<NearbyMessage> queued = std::exchange(m_queued, {});
    for (const NearbyMessage& message : queued)
        m_inner->send(message.encoded());
}

} // namespace velto
