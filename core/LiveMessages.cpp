/*
 * Turns the messages of a live session into JSON and back. Encoding opens an object with its type,
 * lets BodyWriter add the keys of the variant's current alternative, then closes it; the prebuilt
 * forms for files, parts and welcomes share the same pieces. Decoding first tries FileReader,
 * which scans a file chunk without building a tree, and gives everything else to the general
 * reader. There small typed readers throw Rejected at the first bad key, and the throw is turned
 * into an empty result before it can leave. Names are found by enum value, so the tables must keep
 * the enums' order.
 */
#include "core/LiveMessages.h"
#include "core/LiveMessagesInternal.h"

#include "platform/Graphemes.h"
#include "platform/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <string_view>
#include <utility>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// Paired by position with roleNames. PeerRoles::toString also indexes the names by the enum's
// value, so both tables must follow the order in which PeerRole is declared.
constexpr std::array<PeerRole, 3> roles {PeerRole::host, PeerRole::editor, PeerRole::viewer};
constexpr std::array<const char*, 3> roleNames {"host", "editor", "viewer"};

// In EndReason's order, as reasonNames is. A new reason needs an entry in both tables and a larger
// count, or EndReasons::toString would index past the end of the names.
constexpr std::array<EndReason, 12> reasons {
    EndReason::stopped,
    EndReason::left,
    EndReason::removed,
    EndReason::version,
    EndReason::outOfStep,
    EndReason::viewOnly,
    EndReason::lost,
    EndReason::mismatch,
    EndReason::notFound,
    EndReason::ended,
    EndReason::tooLarge,
    EndReason::full,
};
constexpr std::array<const char*, 12> reasonNames {
    "stopped",
    "left",
    "removed",
    "version",
    "outOfStep",
    "viewOnly",
    "lost",
    "mismatch",
    "notFound",
    "ended",
    "tooLarge",
    "full",
};

// Indexed by WireMessage::Type, which is the variant's index: a type added to the variant needs
// its name at the same position here. readMessage compares with its own literals, so a renamed
// type has to change there too.
constexpr std::array<const char*, 13> typeNames {
    "hello",
    "welcome",
    "op",
    "remote",
    "cursor",
    "peers",
    "bye",
    "want",
    "file",
    "nofile",
    "ack",
    "ping",
    "part",
};

// The inverse of indexing a name table: the position of the matching name picks the case. The
// comparison is exact, so "Host" does not find host.
template <typename Enum, std::size_t N>
std::optional<Enum> lookUp(
    QStringView name, const std::array<Enum, N>& cases, const std::array<const char*, N>& names)
{
    // One index runs over both arrays; their shared N makes the compiler refuse tables of
    // different lengths.
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1StringView(names[i]))
            return cases[i];
    }
    return std::nullopt;
}

// A message that fails to decode is refused whole; the reason travels up as
// this and never leaves the file.
struct Rejected {
    QString why;
};

// Being noreturn lets readInteger and readMessage end in a call to it without a return value.
[[noreturn]] void reject(const QString& why)
{
    throw Rejected {why};
}

QJsonValue required(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // Only an absent key is missing. A JSON null passes here and is refused by the caller's type
    // check, with the message for a wrong type.
    if (value.isUndefined())
        reject(u"Missing key \"%1\""_s.arg(key));
    return value;
}

QString readString(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString())
        reject(u"\"%1\" is not a string"_s.arg(key));
    return value.toString();
}

// Whole numbers that fit 64 bits; 2.0 counts, 2.5 and "2" do not.
qint64 readInteger(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = required(object, key);
    if (value.isDouble()) {
        // The default of 0 stands for "not a whole number", so a result of 0 is ambiguous and the
        // double settles it: 2.5 gives 0 but is not 0.0 and is refused, while a real 0 passes
        // both.
        const qint64 whole = value.toInteger(0);
        if (whole != 0 || value.toDouble() == 0.0)
            return whole;
    }
    reject(u"\"%1\" is not an integer"_s.arg(key));
}

// An optional flag: absent is false.
bool readFlag(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return false;
    // A null is present but not a boolean, so it is refused and not read as false.
    if (!value.isBool())
        reject(u"\"%1\" is not a boolean"_s.arg(key));
    return value.toBool();
}

QJsonArray readArray(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = required(object, key);
    if (!value.isArray())
        reject(u"\"%1\" is not an array"_s.arg(key));
    return value.toArray();
}

// Peer::fromJson gives no reason for a failure, so the error names only the key the peer stood
// under; for a list that is the key of the whole array.
Peer readPeer(const QJsonValue& value, QLatin1StringView key)
{
    std::optional<Peer> peer = Peer::fromJson(value);
    if (!peer)
        reject(u"\"%1\" is not a valid peer"_s.arg(key));
    return std::move(*peer);
}

Peer readPeer(const QJsonObject& object, QLatin1StringView key)
{
    return readPeer(required(object, key), key);
}

// One invalid peer refuses the whole list, and with it the message.
QList<Peer> readPeers(const QJsonObject& object, QLatin1StringView key)
{
    QList<Peer> peers;
    for (const QJsonValue& value : readArray(object, key))
        peers.append(readPeer(value, key));
    return peers;
}

Delta readDelta(const QJsonObject& object, QLatin1StringView key)
{
    // Delta reports failure with its own exception. Turning it into Rejected leaves decodeGeneral
    // a single type to catch; a missing key already throws Rejected and passes through this
    // handler untouched.
    try {
        return Delta::fromJson(required(object, key));
    } catch (const DeltaDecodeError& error) {
        reject(u"\"%1\" is not a valid change: %2"_s.arg(key, QString::fromUtf8(error.what())));
    }
}

// Picks the alternative by "type" and fills its fields in braces, which C++ evaluates left to
// right, so the error names the first bad key in field order. Keys that are not asked for are
// ignored, which lets a newer peer add some. Only presence and type are checked: numbers such as a
// revision or a chunk index come through as sent.
WireMessage readMessage(const QJsonObject& o)
{
    using W = WireMessage;
    const QString type = readString(o, "type"_L1);
    if (type == "hello"_L1)
        return W::Hello {readPeer(o, "peer"_L1), readInteger(o, "version"_L1), readFlag(o, "parts"_L1)};
    // A missing "parts" reads as 0, the value for which welcomeHead leaves the key out, so both
    // forms come back equal.
    if (type == "welcome"_L1)
        return W::Welcome {readPeer(o, "you"_L1), readPeers(o, "peers"_L1), readInteger(o, "revision"_L1),
            readDelta(o, "doc"_L1), o.contains("parts"_L1) ? readInteger(o, "parts"_L1) : 0};
    if (type == "part"_L1)
        return W::Part {readDelta(o, "doc"_L1)};
    if (type == "op"_L1)
        return W::Op {readInteger(o, "revision"_L1), readDelta(o, "delta"_L1)};
    if (type == "remote"_L1)
        return W::Remote {readDelta(o, "delta"_L1), readString(o, "from"_L1)};
    if (type == "cursor"_L1)
        return W::Cursor {
            readString(o, "peer"_L1), readInteger(o, "location"_L1), readInteger(o, "length"_L1)};
    if (type == "peers"_L1)
        return W::Peers {readPeers(o, "peers"_L1)};
    if (type == "bye"_L1) {
        // Missing and null both mean nobody is named, while any other value that is not a string,
        // such as 5, refuses the message.
        const QJsonValue by = o.value("by"_L1);
        if (!by.isUndefined() && !by.isNull() && !by.isString())
            reject(u"\"by\" is not a string"_s);
        // The reason cannot cause a refusal: an unknown one, perhaps from a newer peer, becomes
        // ended, so the farewell still gets through.
        return W::Bye {EndReasons::fromJson(o.value("reason"_L1)),
            by.isString() ? std::optional(by.toString()) : std::nullopt};
    }
    if (type == "want"_L1) {
        QStringList names;
        for (const QJsonValue& name : readArray(o, "names"_L1)) {
            if (!name.isString())
                reject(u"\"names\" holds a value that is not a string"_s);
            names.append(name.toString());
        }
        return W::Want {names};
    }
    if (type == "file"_L1)
        return W::File {readString(o, "name"_L1), readInteger(o, "index"_L1), readInteger(o, "count"_L1),
            readString(o, "data"_L1)};
    if (type == "nofile"_L1)
        return W::NoFile {readString(o, "name"_L1)};
    if (type == "ack"_L1)
        return W::Ack {};
    if (type == "ping"_L1)
        return W::Ping {};
    reject(u"Unknown message type"_s);
}

// The caller writes the key first; an empty list still gives an array, as readPeers requires one.
void writePeers(JsonWriter& out, const QList<Peer>& peers)
{
    out.beginArray();
    for (const Peer& peer : peers)
        peer.write(out);
    out.endArray();
}

// Writes the keys of one message after "type".
struct BodyWriter {
    // Borrowed from the caller, who opens and closes the object around the visit. std::visit needs
    // an overload here for each alternative, so a new message type without one does not compile.
    JsonWriter& out;

    void operator()(const WireMessage::Hello& m) const
    {
        out.key("peer"_L1);
        m.peer.write(out);
        out.key("version"_L1);
        out.value(m.version);
        // Left out when false, which readFlag reads back as false.
        if (m.parts) {
            out.key("parts"_L1);
            out.value(true);
        }
    }
    void operator()(const WireMessage::Welcome& m) const
    {
        // The head is split off so that encodedWelcome can write the same keys and then put
        // ready-made operations in place of the doc.
        welcomeHead(m);
        out.key("doc"_L1);
        m.doc.write(out);
    }
    // Every key of a welcome but its doc.
    void welcomeHead(const WireMessage::Welcome& m) const
    {
        out.key("you"_L1);
        m.you.write(out);
        out.key("peers"_L1);
        writePeers(out, m.peers);
        out.key("revision"_L1);
        out.value(m.revision);
        if (m.parts) {
            out.key("parts"_L1);
            out.value(m.parts);
        }
    }
    void operator()(const WireMessage::Part& m) const
    {
        out.key("doc"_L1);
        m.doc.write(out);
    }
    void operator()(const WireMessage::Op& m) const
    {
        out.key("revision"_L1);
        out.value(m.revision);
        out.key("delta"_L1);
        m.delta.write(out);
    }
    void operator()(const WireMessage::Remote& m) const
    {
        out.key("delta"_L1);
        m.delta.write(out);
        out.key("from"_L1);
        out.value(m.from);
    }
    void operator()(const WireMessage::Cursor& m) const
    {
        out.key("peer"_L1);
        out.value(m.peer);
        out.key("location"_L1);
        out.value(m.location);
        out.key("length"_L1);
        out.value(m.length);
    }
    void operator()(const WireMessage::Peers& m) const
    {
        out.key("peers"_L1);
        writePeers(out, m.peers);
    }
    void operator()(const WireMessage::Bye& m) const
    {
        out.key("reason"_L1);
        out.value(EndReasons::toString(m.reason));
        // With nobody to name the key is left out, which readMessage takes as none.
        if (m.by) {
            out.key("by"_L1);
            out.value(*m.by);
        }
    }
    void operator()(const WireMessage::Want& m) const
    {
        out.key("names"_L1);
        out.beginArray();
        for (const QString& name : m.names)
            out.value(name);
        out.endArray();
    }
    void operator()(const WireMessage::File& m) const
    {
        fileHead(m.name, m.index, m.count);
        out.value(m.data);
    }
    // Every key of a chunk up to its data.
    void fileHead(QStringView name, qint64 index, qint64 count) const
    {
        // FileReader expects exactly this order after "type". Another order would still decode,
        // but each chunk would then go through the slower general reader.
        out.key("name"_L1);
        out.value(name);
        out.key("index"_L1);
        out.value(index);
        out.key("count"_L1);
        out.value(count);
        // Leaves the writer waiting for a value: the caller must write the data next, either as
        // text or through base64().
        out.key("data"_L1);
    }
    void operator()(const WireMessage::NoFile& m) const
    {
        out.key("name"_L1);
        out.value(m.name);
    }
    // Nothing to add: the whole message is its type, as in {"type":"ack"}.
    void operator()(const WireMessage::Ack&) const { }
    void operator()(const WireMessage::Ping&) const { }
};

// Leaves the object open for the body; the caller has to end it.
void beginMessage(JsonWriter& out, WireMessage::Type type)
{
    out.beginObject();
    out.key("type"_L1);
    out.value(WireMessage::typeName(type));
}

// Reads a chunk written as this side writes one, without a tree: keys in
// their order, a plain ASCII name, small whole numbers and Base64 text.
class FileReader {
public:
    // Keeps pointers into the given bytes and no copy, so they must outlive the reader.
    explicit FileReader(QByteArrayView json)
        : m_p(json.data())
        , m_end(json.data() + json.size())
    {
    }

    std::optional<WireMessage::File> read()
    {
        WireMessage::File file;
        // The steps consume the input from left to right and stop at the first mismatch.
        // {"type":"file","name":"a.png","index":0,"count":3,"data":"QUJD"} is read here; the same
        // object with a space after a colon, or with anything after the last brace, is not. None
        // means only that the general reader must decide, not that the message is bad.
        if (!literal(R"({"type":"file","name":")") || !name(file.name) || !literal(R"(","index":)")
            || !number(file.index) || !literal(R"(,"count":)") || !number(file.count)
            || !literal(R"(,"data":")") || !data(file.data) || !literal(R"("})") || m_p != m_end)
            return std::nullopt;
        return file;
    }

private:
    bool literal(std::string_view text)
    {
        // The length is compared first, so the view never reaches past the end. The position moves
        // only on a full match.
        if (m_end - m_p < qsizetype(text.size()) || std::string_view(m_p, text.size()) != text)
            return false;
        m_p += text.size();
        return true;
    }

    bool name(QString& out)
    {
        const char* start = m_p;
        // Stops at the closing quote without consuming it, since the next literal begins with it.
        // If the input ends first, that literal fails.
        while (m_p < m_end && *m_p != '"') {
            // Bytes above 0x7e are refused whether char is signed or not, because as negative
            // values they fall below 0x20. A backslash would need unescaping, so such names are
            // left to the general reader.
            if (*m_p < 0x20 || *m_p > 0x7e || *m_p == '\\')
                return false;
            ++m_p;
        }
        out = QString::fromLatin1(start, m_p - start);
        return true;
    }

    // Up to nine digits, no sign, no leading zero: the same value by either reader.
    bool number(qint64& out)
    {
        const char* start = m_p;
        out = 0;
        // Reads at most ten digits: one more than allowed is enough to see that a number is too
        // long, and ten still fit the result without overflow.
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9' && m_p - start < 10)
            out = out * 10 + (*m_p++ - '0');
        const qsizetype digits = m_p - start;
        // "0" and "12" pass; an empty run, "07" and 1234567890 do not. For 2.0 this accepts the 2,
        // the next literal fails at the point, and the general reader takes it as 2.
        return digits >= 1 && digits <= 9 && (digits == 1 || *start != '0');
    }

    // Base64 characters, a slash written either way.
    bool data(QString& out)
    {
        // One entry for each byte value, so the lookup needs no range check once the char is cast
        // to uchar; a plain char may be negative.
        static constexpr auto allowed = [] {
            std::array<bool, 256> table {};
            for (const char c :
                std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="))
                table[uchar(c)] = true;
            return table;
        }();
        // Each input byte yields at most one character, so the remaining length is enough room for
        // the loop to write without checks. The surplus is cut off afterwards.
        out.resize(m_end - m_p);
        char16_t* o = reinterpret_cast<char16_t*>(out.data());
        while (m_p < m_end && *m_p != '"') {
            char c = *m_p++;
            // The escaped slash is two bytes in the JSON but one character in the text, just as
            // the general parser gives it. Any other escape sends the chunk to that parser.
            if (c == '\\') {
                if (m_p == m_end || *m_p != '/')
                    return false;
                c = *m_p++;
            } else if (!allowed[uchar(c)]) {
                return false;
            }
            *o++ = char16_t(uchar(c));
        }
        out.truncate(o - reinterpret_cast<const char16_t*>(out.constData()));
        // The text stays Base64 and is not decoded here; whether its padding and length make sense
        // is not checked.
        return true;
    }

    // The next unread byte; m_end is one past the last, and a chunk is complete only when the two
    // meet.
    const char* m_p;
    const char* m_end;
};

} // namespace

std::optional<WireMessage> LiveMessagesInternal::decodeGeneral(QByteArrayView json, QString* error)
{
    QJsonParseError parseError;
    // Wraps the caller's bytes without copying them; they need to last only for the parse.
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &parseError);
    try {
        // Raised inside the try, so that a syntax error takes the same way out as a bad key and
        // error is filled in one place.
        if (parseError.error != QJsonParseError::NoError)
            reject(parseError.errorString());
        if (!document.isObject())
            reject(u"Message is not an object"_s);
        return readMessage(document.object());
    } catch (const Rejected& rejected) {
        if (error)
            *error = rejected.why;
        return std::nullopt;
    }
}

std::optional<WireMessage::File> LiveMessagesInternal::decodeFile(QByteArrayView json)
{
    return FileReader(json).read();
}

QString PeerRoles::toString(PeerRole role)
{
    return QLatin1StringView(roleNames[std::size_t(role)]);
}

std::optional<PeerRole> PeerRoles::fromString(QStringView name)
{
    return lookUp(name, roles, roleNames);
}

std::span<const EndReason> EndReasons::allCases()
{
    return reasons;
}

QString EndReasons::toString(EndReason reason)
{
    return QLatin1StringView(reasonNames[std::size_t(reason)]);
}

std::optional<EndReason> EndReasons::fromString(QStringView name)
{
    return lookUp(name, reasons, reasonNames);
}

// A missing key or a value of another type has no text to match, so it ends up as ended, just like
// an unknown name.
EndReason EndReasons::fromJson(const QJsonValue& json)
{
    return fromString(json.toString()).value_or(EndReason::ended);
}

QString Peer::initials() const
{
    QString out;
    int words = 0;
    // Skipping empty parts keeps repeated spaces from counting as words: "ada  lovelace king"
    // gives "AL", with the third word never reached.
    for (QStringView word : QStringView(name).tokenize(u' ', Qt::SkipEmptyParts)) {
        out += Graphemes::prefix(word, 1);
        if (++words == 2)
            break;
    }
    return out.isEmpty() ? u"?"_s : out.toUpper();
}

void Peer::write(JsonWriter& out) const
{
    out.beginObject();
    out.key("id"_L1);
    out.value(id);
    out.key("name"_L1);
    out.value(name);
    out.key("color"_L1);
    out.value(color);
    // No role means no key, which fromJson reads back as none.
    if (role) {
        out.key("role"_L1);
        out.value(PeerRoles::toString(*role));
    }
    out.endObject();
}

std::optional<Peer> Peer::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // The readers' exception must not get out of this public function, so it ends here and its
    // reason is dropped.
    try {
        Peer peer;
        peer.id = readString(object, "id"_L1);
        peer.name = readString(object, "name"_L1);
        // Only 24 bits are a colour; whatever else a peer sends is not trusted.
        peer.color = readInteger(object, "color"_L1) & 0xFFFFFF;
        const QJsonValue role = object.value("role"_L1);
        if (!role.isUndefined() && !role.isNull()) {
            // A role that is not a string and one with an unknown name both leave this empty and
            // fail the peer, so "owner" is refused, while a missing or null role is allowed.
            peer.role = role.isString() ? PeerRoles::fromString(role.toString()) : std::nullopt;
            if (!peer.role)
                return std::nullopt;
        }
        return peer;
    } catch (const Rejected&) {
        return std::nullopt;
    }
}

size_t qHash(const Peer& peer, size_t seed) noexcept
{
    // Covers the same fields as operator==. No role hashes as -1, which no role's value equals, so
    // it stays apart from host, which is 0.
    return qHashMulti(seed, peer.id, peer.name, peer.color, peer.role ? int(*peer.role) : -1);
}

QString WireMessage::typeName(Type type)
{
    return QLatin1StringView(typeNames[std::size_t(type)]);
}

std::optional<QByteArray> WireMessage::encoded() const
{
    JsonWriter out;
    beginMessage(out, type());
    std::visit(BodyWriter {out}, m_value);
    out.endObject();
    // Failure is asked for once, after everything is written, so the writers of the parts need not
    // report it.
    if (out.failed())
        return std::nullopt;
    return out.take();
}

// Needs no failure check, as a chunk holds no change and so none of the numbers that can fail.
QByteArray WireMessage::encodedFile(QStringView name, qint64 index, qint64 count, QByteArrayView bytes)
{
    JsonWriter out;
    beginMessage(out, Type::file);
    BodyWriter {out}.fileHead(name, index, count);
    out.base64(bytes);
    out.endObject();
    return out.take();
}

namespace {

// A change of the given operations, each list the JSON of operations
// comma-separated: {"ops":[...]}.
template <typename Lists> void writeOps(JsonWriter& out, const Lists& lists)
{
    QByteArray joined = "{\"ops\":[";
    bool first = true;
    for (const QByteArrayView ops : lists) {
        // An empty list would leave a stray comma: "A", "" and "B" must give [A,B].
        if (ops.isEmpty())
            continue;
        // exchange returns the old value, so only the first list that is not empty goes without a
        // comma before it.
        if (!std::exchange(first, false))
            joined += ',';
        joined += ops;
    }
    joined += "]}";
    // The operations go in as ready JSON, so callers must hand over complete ones.
    out.raw(joined);
}

} // namespace

QByteArray WireMessage::encodedPart(QByteArrayView ops)
{
    JsonWriter out;
    beginMessage(out, Type::part);
    out.key("doc"_L1);
    // Empty ops still give a valid change, one with an empty list.
    writeOps(out, std::array {ops});
    out.endObject();
    return out.take();
}

// The welcome's own doc is not looked at: the note comes from ops, joined in the order given. The
// other fields are written as in encoded(), including parts when it is not 0.
std::optional<QByteArray> WireMessage::encodedWelcome(
    const Welcome& welcome, const QList<QByteArrayView>& ops)
{
    JsonWriter out;
    beginMessage(out, Type::welcome);
    BodyWriter {out}.welcomeHead(welcome);
    out.key("doc"_L1);
    writeOps(out, ops);
    out.endObject();
    if (out.failed())
        return std::nullopt;
    return out.take();
}

// File chunks, nearly all the bytes a session moves, are read without a tree
// when they come as this side writes them.
std::optional<WireMessage> WireMessage::decode(QByteArrayView json, QString* error)
{
    // Other messages fail at the reader's first literal, so trying it costs them little. The
    // general reader then starts again from the first byte and is the only one to set error.
    // Whatever both accept must decode to the same value.
    if (std::optional<File> file = LiveMessagesInternal::decodeFile(json))
        return WireMessage(std::move(*file));
    return LiveMessagesInternal::decodeGeneral(json, error);
}

} // namespace velto
