/*
 * Pins down how live session messages become JSON and are read back. The tables pair messages with
 * literal text, so a changed key, key order or escape fails here before two peers disagree over
 * the wire. Two shortcuts, one for file chunks and one for operations already written as bytes,
 * are held to the results of the general encoder and decoder. Other tests set the line between
 * input that is tolerated and input that voids a message, and cover the peer's colour, initials,
 * equality and hash. The tests share just constant peers and two small helpers, so they can run in
 * any order.
 */
#include "core/LiveMessages.h"
#include "core/LiveMessagesInternal.h"
#include "platform/JsonWriter.h"

#include <QSet>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

using W = WireMessage;

const Peer ada {u"A1"_s, u"Ada"_s, 0xFF3B30, PeerRole::editor};
// The slash in the name shows up as \/ in the expected JSON, and the missing role must leave its
// key out altogether rather than write null.
const Peer bob {u"B2"_s, u"Bob/Jr"_s, 0x34C759, std::nullopt};

// Gives the two operations {"r":2} and {"i":text}, so one change covers both a skip and an
// insertion.
Delta typedChange(const QString& text)
{
    return Delta().retain(2).insert(text);
}

std::optional<W> decodeMessage(const char* json)
{
    return W::decode(QByteArray(json));
}

} // namespace

TEST(WireMessage, EveryTypeHasItsExactJsonAndReadsBack)
{
    // Colours are written in decimal: 0xFF3B30 becomes 16726832. The welcome's revision,
    // 9007199254740993, is 2^53 + 1, which a double cannot hold, so a number passed through
    // floating point on either way would come back as ...992 and fail.
    const struct {
        W message;
        const char* json;
    } cases[] = {
        {W::Hello {ada, 3},
            R"({"type":"hello","peer":{"id":"A1","name":"Ada","color":16726832,"role":"editor"},"version":3})"},
        {W::Welcome {bob, {ada, bob}, 9007199254740993, typedChange(u"é"_s)},
            R"({"type":"welcome","you":{"id":"B2","name":"Bob\/Jr","color":3458905},"peers":[{"id":"A1","name":"Ada",)"
            R"("color":16726832,"role":"editor"},{"id":"B2","name":"Bob\/Jr","color":3458905}],)"
            R"("revision":9007199254740993,"doc":{"ops":[{"r":2},{"i":"é"}]}})"},
        {W::Op {-1, Delta().remove(4)}, R"({"type":"op","revision":-1,"delta":{"ops":[{"d":4}]}})"},
        {W::Remote {typedChange(u"x"_s), u"A1"_s},
            R"({"type":"remote","delta":{"ops":[{"r":2},{"i":"x"}]},"from":"A1"})"},
        {W::Cursor {u"A1"_s, 5, 0}, R"({"type":"cursor","peer":"A1","location":5,"length":0})"},
        {W::Peers {{}}, R"({"type":"peers","peers":[]})"},
        {W::Bye {EndReason::outOfStep, u"Ada"_s}, R"({"type":"bye","reason":"outOfStep","by":"Ada"})"},
        {W::Bye {EndReason::lost, std::nullopt}, R"({"type":"bye","reason":"lost"})"},
        {W::Want {{u"A.png"_s, u"B.pdf"_s}}, R"({"type":"want","names":["A.png","B.pdf"]})"},
        {W::File {u"A.png"_s, 1, 3, u"AAEC"_s},
            R"({"type":"file","name":"A.png","index":1,"count":3,"data":"AAEC"})"},
        {W::NoFile {u"B.pdf"_s}, R"({"type":"nofile","name":"B.pdf"})"},
        {W::Ack {}, R"({"type":"ack"})"},
        {W::Ping {}, R"({"type":"ping"})"},
        {W::Part {Delta().insert(u"ab"_s).insert(u"c"_s, AttrMap {{u"b"_s, AttrValue::boolean(true)}})},
            R"({"type":"part","doc":{"ops":[{"i":"ab"},{"i":"c","a":{"b":true}}]}})"},
        // A guest that takes a long note in parts says so; the host's welcome
        // then says how many follow.
        {W::Hello {ada, 3, true},
            R"({"type":"hello","peer":{"id":"A1","name":"Ada","color":16726832,"role":"editor"},"version":3,)"
            R"("parts":true})"},
        {W::Welcome {bob, {bob}, 4, {}, 2},
            R"({"type":"welcome","you":{"id":"B2","name":"Bob\/Jr","color":3458905},"peers":[{"id":"B2","name":)"
            R"("Bob\/Jr","color":3458905}],"revision":4,"parts":2,"doc":{"ops":[]}})"},
    };
    QSet<W::Type> types;
    for (const auto& c : cases) {
        types.insert(c.message.type());
        EXPECT_EQ(c.message.encoded(), QByteArray(c.json));
        EXPECT_EQ(W::decode(QByteArray(c.json)), c.message) << c.json;
    }
    // There are sixteen rows, but hello, welcome and bye appear twice, which leaves 13 distinct
    // types. Dropping the sole row of a type fails here, and a row for a new type means raising
    // the number.
    EXPECT_EQ(types.size(), 13);
}

// A chunk is written straight from its bytes and read without a tree; an
// honest peer cannot tell, so both paths must agree byte for byte.
TEST(WireMessage, FileChunksWrittenAndReadQuicklyMatchTheGeneralPath)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    // Sizes 0 to 3 go through the Base64 endings: nothing, "==", "=" and no padding. The largest,
    // 196608 bytes, becomes 262144 characters.
    for (const qsizetype size : {0, 1, 2, 3, 1000, 196608}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(rng());
        // The first name needs no escaping. The others bring in a slash, quotes and a non-ASCII
        // letter, which must be written alike by both encoders.
        for (const QString& name : {u"A.png"_s, u"Bob/Jr"_s, u"caf\u00e9 \"1\".png"_s}) {
            const W::File file {name, 2, 7, QString::fromLatin1(bytes.toBase64())};
            const QByteArray json = W::encodedFile(name, 2, 7, bytes);
            ASSERT_EQ(json, W(file).encoded()) << size << " " << name.toStdString();
            EXPECT_EQ(W::decode(json), W(file));
            EXPECT_EQ(LiveMessagesInternal::decodeGeneral(json), W(file));
            // The quick reader declines the two harder names by returning nothing, and the general
            // decoder then has to supply the result checked above.
            EXPECT_EQ(LiveMessagesInternal::decodeFile(json).has_value(), name == u"A.png"_s);
        }
    }

    const struct {
        const char* json;
        bool quick;
    } cases[] = {
        {R"({"type":"file","name":"a","index":0,"count":1,"data":"QUJD"})", true},
        {R"({"type":"file","name":"a","index":0,"count":1,"data":"ab\/c/d=="})", true},
        {R"({"type":"file","name":"a b","index":123456789,"count":999999999,"data":""})", true},
        {R"({"type":"file","name":"a","index":0,"count":1,"data":"\u0041BC"})", false},
        {R"({"type":"file","name":"a","index":0,"count":1,"data":"QUJ\"D"})", false},
        {R"({"type":"file","name":"a","index":0,"count":1,"data":"@@@@"})", false},
        {"{\"type\":\"file\",\"name\":\"a\",\"index\":0,\"count\":1,\"data\":\"QUJD\xc3\xa9\"}", false},
        {"{\"type\":\"file\",\"name\":\"\xff\",\"index\":0,\"count\":1,\"data\":\"QUJD\"}", false},
        {R"({"type":"file","name":"a\/b","index":0,"count":1,"data":"QUJD"})", false},
        {R"({"type":"file","name":"a","index":01,"count":1,"data":"QUJD"})", false},
        {R"({"type":"file","name":"a","index":-1,"count":1,"data":"QUJD"})", false},
        {R"({"type":"file","name":"a","index":1.0,"count":2,"data":"QUJD"})", false},
        {R"({"type":"file","name":"a","index":1e2,"count":200,"data":"QUJD"})", false},
        {R"({"type":"file","name":"a","index":0,"count":4294967296,"data":"QUJD"})", false},
        {R"({"type":"file","name":"a","index":0,"count":1,"data":"QUJD"} )", false},
        {R"({"type":"file","name":"a","index":0,"count":1,"data":"QUJD"}x)", false},
        {R"({"type":"file","name":"a","index":0,"count":1,"data":"QUJD")", false},
        {R"({"type":"file","name":"a","index":0,"count":1,"data":"QUJD","extra":1})", false},
        {R"({"type":"file","name":"a","count":1,"index":0,"data":"QUJD"})", false},
    };
    for (const auto& c : cases) {
        const QByteArray json(c.json);
        EXPECT_EQ(LiveMessagesInternal::decodeFile(json).has_value(), c.quick) << c.json;
        // Holds for both kinds of row, so the quick reader may neither accept what the general one
        // refuses nor read a different value.
        EXPECT_EQ(W::decode(json), LiveMessagesInternal::decodeGeneral(json)) << c.json;
    }
}

// A long note's operations are written once and put into each welcome or
// part as they are: the same bytes as the message written whole.
TEST(WireMessage, PartsAndWelcomesFromWrittenOperationsMatchTheirMessages)
{
    // The empty last piece checks that joining adds no stray comma where a piece has no
    // operations.
    const QList<Delta> pieces {Delta().insert(u"Title\n"_s, AttrMap {{u"h"_s, AttrValue::integer(1)}}),
        Delta().insert(u"a/b "_s).insert(u"\u00e9\U0001F600"_s), Delta()};
    QList<QByteArray> written;
    Delta whole;
    for (const Delta& piece : pieces) {
        JsonWriter out;
        // The array is opened so that the writer separates the operations as list elements, and it
        // is left unclosed because just the inside is wanted.
        out.beginArray();
        for (const DeltaOp& op : piece.ops()) {
            op.write(out);
            // Appends the operation as it stands. The comparison below is byte for byte, so
            // neighbours merged across two pieces would no longer match.
            whole = Delta::raw(whole.ops() + QList {op});
        }
        // Cuts off the opening bracket. For the empty piece the writer holds nothing else, so the
        // result is an empty byte array.
        written.append(out.take().sliced(1));
        EXPECT_EQ(W::encodedPart(written.last()), W(W::Part {piece}).encoded());
    }
    // The document stays empty here because the encoder takes the operations from the views
    // instead.
    const W::Welcome welcome {bob, {ada, bob}, 7, {}};
    W::Welcome expected = welcome;
    expected.doc = whole;
    // The views point into the arrays held by the list above, which must stay alive and unchanged
    // while they are used.
    const QList<QByteArrayView> views(written.begin(), written.end());
    EXPECT_EQ(W::encodedWelcome(welcome, views), W(expected).encoded());
    EXPECT_EQ(W::decode(*W::encodedWelcome(welcome, views)), W(expected));
}

TEST(WireMessage, MessageWithANonFiniteNumberCannotBeEncoded)
{
    // JSON has no way to write NaN, so encoding must yield nothing rather than text the other side
    // cannot read.
    const Delta bad = Delta().insert(u"x"_s, AttrMap {{u"w"_s, AttrValue::real(std::nan(""))}});
    EXPECT_FALSE(W(W::Op {1, bad}).encoded());
    EXPECT_TRUE(W(W::Op {1, typedChange(u"x"_s)}).encoded());
}

TEST(WireMessage, ReadsWhatItMustAndIgnoresTheRest)
{
    EXPECT_EQ(decodeMessage(R"({"type":"ping"})"), W(W::Ping {}));
    // An ack carries no fields, so even a revision of the wrong type is ignored along with the
    // unknown key.
    EXPECT_EQ(decodeMessage(R"({"type":"ack","revision":"x","extra":[1]})"), W(W::Ack {}));
    // Key order and surrounding spaces do not matter, and 2.0 counts as the whole number 2.
    EXPECT_EQ(decodeMessage(R"( {"length":0,"peer":"p","location":2.0,"type":"cursor","x":null} )"),
        W(W::Cursor {u"p"_s, 2, 0}));
    // A null role reads the same as a missing one.
    EXPECT_EQ(
        decodeMessage(R"({"type":"hello","peer":{"id":"i","name":"n","color":1,"role":null},"version":3})"),
        W(W::Hello {Peer {u"i"_s, u"n"_s, 1, std::nullopt}, 3}));
}

TEST(WireMessage, FarewellReadsLeniently)
{
    // A reason that is unknown, in the wrong case, of the wrong type or absent becomes ended, so
    // the farewell itself still gets through. This leniency stops at the reason: a number under
    // "by" voids the message, as the rejection test shows.
    const struct {
        const char* json;
        W::Bye bye;
    } cases[] = {
        {R"({"type":"bye","reason":"removed","by":"Ada"})", {EndReason::removed, u"Ada"_s}},
        {R"({"type":"bye","reason":"tooLarge","by":"Ada"})", {EndReason::tooLarge, u"Ada"_s}},
        {R"({"type":"bye","reason":"full"})", {EndReason::full, std::nullopt}},
        {R"({"type":"bye","reason":"goodbye"})", {EndReason::ended, std::nullopt}},
        {R"({"type":"bye","reason":"STOPPED"})", {EndReason::ended, std::nullopt}},
        {R"({"type":"bye","reason":7,"by":null})", {EndReason::ended, std::nullopt}},
        {R"({"type":"bye"})", {EndReason::ended, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeMessage(c.json), W(c.bye)) << c.json;
    for (const EndReason reason : EndReasons::allCases())
        EXPECT_EQ(W::decode(*W(W::Bye {reason, {}}).encoded()), W(W::Bye {reason, {}}));
    // Adding a reason means updating this count.
    EXPECT_EQ(EndReasons::allCases().size(), 12u);
}

TEST(WireMessage, RejectsTheWholeMessageOnAnyBadKey)
{
    // Near misses of accepted input: 3.5 is not whole, 1e30 does not fit 64 bits, and names are
    // case-sensitive. One bad element, such as the second name in "want" or the "Viewer" among the
    // welcome's peers, sinks the whole message instead of being skipped.
    const char* cases[] = {
        R"({"type":"PING"})",
        R"({"type":"Ack"})",
        R"({"type":"pong"})",
        R"({"revision":1})",
        R"({"type":3})",
        R"({"type":"op","revision":"3","delta":{"ops":[]}})",
        R"({"type":"op","revision":3.5,"delta":{"ops":[]}})",
        R"({"type":"op","revision":1e30,"delta":{"ops":[]}})",
        R"({"type":"op","revision":1})",
        R"({"type":"op","revision":1,"delta":{"ops":[{"x":1}]}})",
        R"({"type":"hello","peer":{"id":"i","name":"n","color":1,"role":"owner"},"version":3})",
        R"({"type":"hello","peer":{"id":"i","name":"n","color":1,"role":1},"version":3})",
        R"({"type":"hello","peer":{"id":"i","name":"n","color":"red"},"version":3})",
        R"({"type":"hello","peer":{"id":"i","color":1},"version":3})",
        R"({"type":"welcome","you":{"id":"i","name":"n","color":1},"peers":[{"id":"j","name":"m","color":2,)"
        R"("role":"Viewer"}],"revision":0,"doc":{"ops":[]}})",
        R"({"type":"peers","peers":{}})",
        R"({"type":"bye","reason":"left","by":5})",
        R"({"type":"want","names":["a",1]})",
        R"({"type":"file","name":"a","index":0,"count":1})",
        R"({"type":"nofile"})",
        R"(["type","ping"])",
        R"({"type":"ping"} x)",
        "",
    };
    for (const char* json : cases)
        EXPECT_FALSE(decodeMessage(json)) << json;

    // The reason for a refusal is reported through an optional second argument, which the helper
    // above leaves out.
    QString why;
    EXPECT_FALSE(W::decode(R"({"type":"PING"})", &why));
    EXPECT_EQ(why, u"Unknown message type"_s);
}

TEST(Peer, ColourFromAPeerIsMaskedTo24Bits)
{
    // An out-of-range number is cut to its low 24 bits, not refused: 33488896 is 0x1FF0000 and
    // becomes 0xFF0000, while -1 has all bits set and becomes 0xFFFFFF.
    const struct {
        const char* color;
        qint64 expected;
    } cases[] = {{"0", 0}, {"16777215", 0xFFFFFF}, {"33488896", 0xFF0000}, {"-1", 0xFFFFFF}};
    for (const auto& c : cases) {
        const std::optional<W> message = W::decode(
            QByteArray(R"({"type":"peers","peers":[{"id":"i","name":"n","color":)") + c.color + "}]}");
        ASSERT_TRUE(message) << c.color;
        EXPECT_EQ(message->as<W::Peers>()->peers.at(0).color, c.expected) << c.color;
    }
}

TEST(Peer, InitialsOfTheFirstTwoWords)
{
    // Words part at spaces, not at hyphens or tabs, and blank names give "?". An initial is a
    // whole visible character: the e with its combining accent stays together, as does the emoji's
    // surrogate pair.
    const struct {
        QString name;
        QString initials;
    } cases[] = {
        {u""_s, u"?"_s},
        {u"   "_s, u"?"_s},
        {u"émile zola"_s, u"ÉZ"_s},
        {u"e\u0301mile zola"_s, u"E\u0301Z"_s},
        {u"Mary-Jane"_s, u"M"_s},
        {u"ada lovelace king"_s, u"AL"_s},
        {u" x "_s, u"X"_s},
        {u"a\tb"_s, u"A"_s},
        {u"🙂 smile"_s, u"🙂S"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ((Peer {u"id"_s, c.name, 0, std::nullopt}.initials()), c.initials) << c.name.toStdString();
}

TEST(Peer, EqualityAndHashCoverEveryField)
{
    Peer other = ada;
    EXPECT_EQ(other, ada);
    // Equal peers must hash alike, or the set below could keep both copies of the same one.
    EXPECT_EQ(qHash(other), qHash(ada));
    other.role = PeerRole::viewer;
    EXPECT_NE(other, ada);
    EXPECT_EQ(QSet<Peer>({ada, other, ada}).size(), 2);
    EXPECT_EQ(PeerRoles::fromString(u"viewer"), PeerRole::viewer);
    // Roles match by exact case, which is why the "Viewer" in the rejected welcome is not
    // understood.
    EXPECT_EQ(PeerRoles::fromString(u"Viewer"), std::nullopt);
}
