#pragma once

#include "core/Delta.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <type_traits>
#include <variant>

class QJsonValue;

namespace velto {

class JsonWriter;

enum class PeerRole { host, editor, viewer };

namespace PeerRoles {
QString toString(PeerRole role);
std::optional<PeerRole> fromString(QStringView name);
} // namespace PeerRoles

// Why a conversation, a channel or a session ended.
enum class EndReason {
    stopped,
    left,
    removed,
    version,
    outOfStep,
    viewOnly,
    lost,
    mismatch,
    notFound,
    ended,
    // The note is too large to share live: its text no longer fits one message.
    tooLarge,
    // The session has no place for the guest now; it may try again later.
    full
};

namespace EndReasons {
std::span<const EndReason> allCases();
QString toString(EndReason reason);
std::optional<EndReason> fromString(QStringView name);
// Never fails: anything but a known reason's name reads as ended.
EndReason fromJson(const QJsonValue& json);
} // namespace EndReasons

// One participant of a shared note.
struct Peer {
    QString id;
    QString name;
    // 0xRRGGBB; a peer's value is masked to 24 bits when read.
    qint64 color = 0;
    std::optional<PeerRole> role;

    // The first characters of the first two space-separated words, upper
    // case; "?" for a name of spaces only.
    QString initials() const;

    void write(JsonWriter& out) const;
    // None when a key is missing or of the wrong type, or the role is unknown.
    static std::optional<Peer> fromJson(const QJsonValue& json);

    bool operator==(const Peer&) const = default;
};

size_t qHash(const Peer& peer, size_t seed = 0) noexcept;

// One message of a live conversation, carried as one JSON object per frame.
class WireMessage {
public:
    struct Hello {
        Peer peer;
        qint64 version = 0;
        // The guest takes a welcome whose note follows in parts. Written
        // only when true, so that a hello reads as before to a host that
        // does not know it.
        bool parts = false;
        bool operator==(const Hello&) const = default;
    };
    struct Welcome {
        Peer you;
        QList<Peer> peers;
        qint64 revision = 0;
        Delta doc;
        // How many Part messages follow with the note, whose changes the
        // guest takes in order as the doc; 0 when the doc is the whole note.
        // Sent only to a guest whose hello asked for parts.
        qint64 parts = 0;
        bool operator==(const Welcome&) const = default;
    };
    struct Op {
        qint64 revision = 0;
        Delta delta;
        bool operator==(const Op&) const = default;
    };
    struct Remote {
        Delta delta;
        QString from;
        bool operator==(const Remote&) const = default;
    };
    // A caret and selection in UTF-16 units.
    struct Cursor {
        QString peer;
        qint64 location = 0;
        qint64 length = 0;
        bool operator==(const Cursor&) const = default;
    };
    struct Peers {
        QList<Peer> peers;
        bool operator==(const Peers&) const = default;
    };
    struct Bye {
        EndReason reason = EndReason::ended;
        std::optional<QString> by;
        bool operator==(const Bye&) const = default;
    };
    struct Want {
        QStringList names;
        bool operator==(const Want&) const = default;
    };
    // Chunk index (from 0) of count chunks of a file, as Base64 text.
    struct File {
        QString name;
        qint64 index = 0;
        qint64 count = 0;
        QString data;
        bool operator==(const File&) const = default;
    };
    struct NoFile {
        QString name;
        bool operator==(const NoFile&) const = default;
    };
    struct Ack {
        bool operator==(const Ack&) const = default;
    };
    struct Ping {
        bool operator==(const Ping&) const = default;
    };
    // One piece of a welcome's note, inserts only, in order.
    struct Part {
        Delta doc;
        bool operator==(const Part&) const = default;
    };

    // Alternatives and types in the same order.
    using Value
        = std::variant<Hello, Welcome, Op, Remote, Cursor, Peers, Bye, Want, File, NoFile, Ack, Ping, Part>;
    enum class Type { hello, welcome, op, remote, cursor, peers, bye, want, file, nofile, ack, ping, part };

    // Implicit from any one message, so that send(WireMessage::Ping {}) reads well.
    template <typename T, typename M = std::remove_cvref_t<T>,
        typename = std::enable_if_t<std::is_constructible_v<Value, std::in_place_type_t<M>, T&&>>>
    WireMessage(T&& message)
        : m_value(std::in_place_type<M>, std::forward<T>(message))
    {
    }

    Type type() const { return Type(m_value.index()); }
    static QString typeName(Type type);
    const Value& value() const { return m_value; }
    template <typename T> const T* as() const { return std::get_if<T>(&m_value); }

    // None only when a change holds a number JSON cannot express.
    std::optional<QByteArray> encoded() const;
    // The JSON of the file chunk with the Base64 of bytes, written straight
    // from them: what encoded() gives for that File.
    static QByteArray encodedFile(QStringView name, qint64 index, qint64 count, QByteArrayView bytes);
    // A note's changes written once for many welcomes: the JSON of each
    // operation, comma-separated, as they stand in a change's list. What
    // encoded() gives for the Part of those operations, and for the Welcome
    // whose doc is the operations of all the parts in order.
    static QByteArray encodedPart(QByteArrayView ops);
    static std::optional<QByteArray> encodedWelcome(const Welcome& welcome, const QList<QByteArrayView>& ops);
    // Strict: a missing or ill-typed key rejects the whole message, except
    // the farewell's reason and "by", which are read leniently. On failure
    // error, when given, says why.
    static std::optional<WireMessage> decode(QByteArrayView json, QString* error = nullptr);

    bool operator==(const WireMessage&) const = default;

private:
    Value m_value;
};

} // namespace velto
