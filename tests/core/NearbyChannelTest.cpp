/*
 * Plays both ends of a nearby conversation in memory: what one channel writes is collected in a
 * list and handed to the other's receive(). The message tests pin the JSON and what decoding
 * insists on. The channel tests pin the handshake, which goes guest hello, host hello, then the
 * secure stream's own hellos, before messages flow. The repeatable bytes from fixed() let one
 * conversation be recorded and replayed against another channel. Bad input is judged by the
 * StreamError kind it raises.
 */
#include "core/NearbyChannel.h"

#include "StreamTestSupport.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

using Role = NearbyChannel::Role;
using Messages = QList<NearbyMessage>;

// Joining the writes drops their boundaries, so a receiver cannot come to depend on one write
// arriving as one read. The list is left empty, so no byte is handed over twice.
QByteArray takeAll(QList<QByteArray>& writes)
{
    QByteArray all;
    for (const QByteArray& w : std::exchange(writes, {}))
        all += w;
    return all;
}

// A guest and a host whose writes the test hands over.
struct NearbyPair {
    // The channels' callbacks append to these lists through the captured this. A copied pair would
    // go on writing into the lists of the original.
    QList<QByteArray> guestWrites;
    QList<QByteArray> hostWrites;
    // The two ends get different key material. The hand-built guest further down uses 0x40 and
    // 0x60 again, for the same roles.
    NearbyChannel guest {Role::guest, [this](QByteArray b) { guestWrites.append(b); }, fixed(0x40)};
    NearbyChannel host {Role::host, [this](QByteArray b) { hostWrites.append(b); }, fixed(0x60)};
    Messages toGuest;
    Messages toHost;

    // Hands bytes across until neither side has anything left to say.
    void exchange()
    {
        // A receive can cause writes on the other side, so one pass is not enough: the handshake
        // alone crosses several times before both lists stay empty.
        while (!guestWrites.isEmpty() || !hostWrites.isEmpty()) {
            if (!guestWrites.isEmpty())
                toHost += host.receive(takeAll(guestWrites));
            if (!hostWrites.isEmpty())
                toGuest += guest.receive(takeAll(hostWrites));
        }
    }
};

} // namespace

// The same text is checked in both directions. The comparison is byte for byte, so key order
// counts, as does the escaping of the slash in "Plan/2024" as \/. Absent values are left out, not
// written as null.
TEST(NearbyMessage, EachMessageHasItsExactJson)
{
    const struct {
        NearbyMessage message;
        QByteArray json;
    } cases[] = {
        {NearbyMessage::Offer {"AB12CD34", "Ann's \"Mac\"", "Plan/2024", "CODE"},
            R"({"type":"offer","from":{"id":"AB12CD34","name":"Ann's \"Mac\""},"title":"Plan\/2024","code":"CODE"})"},
        {NearbyMessage::Knock {"AB12CD34", "Ann"},
            R"({"type":"knock","from":{"id":"AB12CD34","name":"Ann"}})"},
        // To an offer, yes says nothing more.
        {NearbyMessage::Accept {}, R"({"type":"accept"})"},
        {NearbyMessage::Accept {"CODE", "Plan"}, R"({"type":"accept","code":"CODE","title":"Plan"})"},
        {NearbyMessage::Decline {}, R"({"type":"decline"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.encoded(), c.json);
        EXPECT_EQ(NearbyMessage::decode(c.json), c.message) << c.json.toStdString();
    }
}

// An unknown type still decodes, as Decline, while a missing or non-string type gives nothing.
// Extra keys are ignored and null counts as absent, but a wrong type in a known field rejects the
// message: "code":null gives a bare Accept, "title":5 gives nothing.
TEST(NearbyMessage, ReadingInsistsOnlyOnWhatEachTypeNeeds)
{
    using M = NearbyMessage;
    const struct {
        QByteArray json;
        std::optional<NearbyMessage> expected;
    } cases[] = {
        {R"({"type":"ping"})", M::Decline {}},
        {R"({"title":"Plan"})", std::nullopt},
        {R"({"type":3})", std::nullopt},
        {R"({"type":"offer","from":{"id":"A","name":"B"},"title":"T"})", std::nullopt},
        {R"({"type":"offer","from":{"id":"A"},"title":"T","code":"C"})", std::nullopt},
        {R"({"type":"offer","from":"A","title":"T","code":"C"})", std::nullopt},
        {R"({"type":"knock"})", std::nullopt},
        {R"({"type":"knock","from":{"id":"A","name":"B","x":1},"extra":[]})", M::Knock {"A", "B"}},
        {R"({"type":"accept","code":"C"})", M::Accept {"C", std::nullopt}},
        {R"({"type":"accept","code":null})", M::Accept {}},
        {R"({"type":"accept","title":5})", std::nullopt},
        {R"(["type","decline"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearbyMessage::decode(c.json), c.expected) << c.json.toStdString();
}

// Without a shared key nothing can be encrypted yet, so early messages wait inside the channel.
// Opening the host writes nothing either, because the guest speaks first.
TEST(NearbyChannel, MessagesSentEarlyLeaveInOrderOnceReady)
{
    NearbyPair pair;
    pair.guest.send(NearbyMessage::Knock {"G", "Guest"});
    pair.guest.send(NearbyMessage::Decline {});
    EXPECT_TRUE(pair.guestWrites.isEmpty());
    pair.host.open();
    EXPECT_TRUE(pair.hostWrites.isEmpty());

    pair.guest.open();
    ASSERT_EQ(pair.guestWrites.size(), 1);
    // The hello is 4 bytes of magic and a 32-byte public key, 36 in all. The two waiting messages
    // are not in it.
    EXPECT_EQ(pair.guestWrites[0].first(4), "VLTO");
    EXPECT_EQ(pair.guestWrites[0].size(), 36);
    pair.exchange();

    EXPECT_TRUE(pair.guest.isReady());
    EXPECT_TRUE(pair.host.isReady());
    EXPECT_EQ(pair.toHost, Messages({NearbyMessage::Knock {"G", "Guest"}, NearbyMessage::Decline {}}));
    pair.host.send(NearbyMessage::Accept {"CODE", "Plan"});
    pair.exchange();
    EXPECT_EQ(pair.toGuest, Messages({NearbyMessage::Accept {"CODE", "Plan"}}));
}

// The cut after 10 bytes falls inside the key, so the magic alone must not draw an answer. Having
// answered, the host is still not ready: the guest's secure-stream hello has yet to come.
TEST(NearbyChannel, TheHostAnswersOnlyAWholeHello)
{
    NearbyPair pair;
    pair.guest.open();
    const QByteArray hello = takeAll(pair.guestWrites);
    EXPECT_TRUE(pair.host.receive(hello.first(10)).isEmpty());
    EXPECT_TRUE(pair.hostWrites.isEmpty());
    EXPECT_TRUE(pair.host.receive(hello.sliced(10)).isEmpty());
    ASSERT_EQ(pair.hostWrites.size(), 1);
    EXPECT_EQ(pair.hostWrites[0].size(), 36);
    EXPECT_EQ(pair.hostWrites[0].first(4), "VLTO");
    EXPECT_FALSE(pair.host.isReady());
}

TEST(NearbyChannel, BytesBehindTheHelloAreReadAtOnce)
{
    // A conversation in single steps, recorded.
    NearbyPair stepwise;
    stepwise.host.send(NearbyMessage::Decline {});
    stepwise.guest.open();
    const QByteArray guestHello = takeAll(stepwise.guestWrites);
    stepwise.host.receive(guestHello);
    const QByteArray hostHello = takeAll(stepwise.hostWrites);
    stepwise.guest.receive(hostHello);
    const QByteArray guestSecureHello = takeAll(stepwise.guestWrites);
    stepwise.host.receive(guestSecureHello);
    const QByteArray hostBytes = takeAll(stepwise.hostWrites);

    // The same guest bytes in one read make the same host answer in one go.
    NearbyPair oneRead;
    // The replay matches only if this host starts as the recorded one did, with the same fixed
    // bytes and the same message queued before any input.
    oneRead.host.send(NearbyMessage::Decline {});
    oneRead.host.receive(guestHello + guestSecureHello);
    EXPECT_TRUE(oneRead.host.isReady());
    EXPECT_EQ(takeAll(oneRead.hostWrites), hostHello + hostBytes);
    EXPECT_EQ(stepwise.guest.receive(hostBytes), Messages({NearbyMessage::Decline {}}));
}

TEST(NearbyChannel, AGuestBuiltFromTheWireFormatIsUnderstood)
{
    // The guest's side done by hand: the key is HKDF-SHA256 over the X25519
    // secret, salted with the guest's public key then the host's.
    QList<QByteArray> hostWrites;
    NearbyChannel host(
        Role::host, [&](QByteArray b) { hostWrites.append(b); }, fixed(0x60));
    const QByteArray secret = Crypto::x25519PrivateKey(fixed(0x40));
    const QByteArray publicKey = *Crypto::x25519PublicKey(secret);
    host.receive(QByteArray("VLTO") + publicKey);
    const QByteArray hostHello = takeAll(hostWrites);
    ASSERT_EQ(hostHello.size(), 36);
    const QByteArray hostKey = hostHello.sliced(4);
    // Swapping the two public keys in the salt, or changing the label or length, would give a
    // different key, and the stream opened with it could not become ready.
    const QByteArray key = Crypto::hkdfSha256(
        *Crypto::x25519SharedSecret(secret, hostKey), publicKey + hostKey, "velto-nearby-1", 32);

    QList<QByteArray> guestWrites;
    SecureStream guest(
        Role::guest, key, [&](QByteArray b) { guestWrites.append(b); }, fixed(0x20));
    guest.open();
    EXPECT_TRUE(host.receive(takeAll(guestWrites)).isEmpty());
    EXPECT_TRUE(guest.receive(takeAll(hostWrites)).becameReady);

    // Frames that are not messages are skipped; the rest of the read counts.
    guest.send("not json");
    guest.send(R"({"type":"ping"})");
    guest.send("{}");
    guest.send(R"({"type":"knock","from":{"id":"G","name":"Guest"}})");
    EXPECT_EQ(host.receive(takeAll(guestWrites)),
        Messages({NearbyMessage::Decline {}, NearbyMessage::Knock {"G", "Guest"}}));

    host.send(NearbyMessage::Accept {});
    const SecureStream::Received answer = guest.receive(takeAll(hostWrites));
    EXPECT_EQ(answer.messages, QList<QByteArray>({R"({"type":"accept"})"}));
}

TEST(NearbyChannel, BadHellosFramesAndFloodsFail)
{
    using Kind = StreamError::Kind;
    const QByteArray goodHello = "VLTO" + *Crypto::x25519PublicKey(Crypto::x25519PrivateKey(fixed(1)));
    QByteArray hugeFrame(4, '\0');
    // This is 32 MiB plus one byte. The four length bytes are sent alone, so the refusal comes
    // before any payload.
    qToBigEndian(quint32(0x2000001), hugeFrame.data());
    const struct {
        const char* what;
        QByteArray bytes;
        Kind expected;
    } cases[] = {
        {"another magic", "VLT3" + goodHello.sliced(4), Kind::mismatch},
        // A small-order key would make a shared secret anyone can compute.
        {"all-zero public key", "VLTO" + QByteArray(32, '\0'), Kind::mismatch},
        {"bad secure-stream hello", goodHello + "XXXX" + QByteArray(32, 'n'), Kind::mismatch},
        {"more than a conversation needs", goodHello + QByteArray(NearbyChannel::maxReceivedBytes, 'x'),
            Kind::oversized},
    };
    for (const auto& c : cases) {
        QList<QByteArray> writes;
        NearbyChannel host(Role::host, [&](QByteArray b) { writes.append(b); });
        EXPECT_EQ(failure(host, c.bytes), c.expected) << c.what;
    }

    // A frame too long for the secure stream, after a real handshake.
    NearbyPair pair;
    pair.guest.open();
    pair.exchange();
    ASSERT_TRUE(pair.host.isReady());
    EXPECT_EQ(failure(pair.host, hugeFrame), Kind::oversized);
}
