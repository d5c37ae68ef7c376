/*
 * Plays the guest and host ends of an encrypted channel against each other over in-memory streams.
 * Written bytes wait in a stream until take() hands them on, which also completes their writes, so
 * a test decides when data arrives and when a send counts as finished. The guest speaks first, the
 * host answers its hello, and sealed messages can flow once an end has read the other's hello. The
 * tests check exact bytes, message order, completions, closing, altered frames and time stamps,
 * mostly through the event lists that ChannelPair fills.
 */
#include "core/Channel.h"
#include "support/MemoryStream.h"

#include "StreamTestSupport.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

using W = WireMessage;
using Role = Channel::Role;

// The invite with endpoint 0x00... and secret 0x20...
const QByteArray sessionID = "J5FHAFLK";

// A guest and a host channel, and what each side saw.
struct ChannelPair {
    // The streams are declared before the channels because the channels' initialisers use them.
    std::shared_ptr<MemoryStream> guestStream = std::make_shared<MemoryStream>();
    std::shared_ptr<MemoryStream> hostStream = std::make_shared<MemoryStream>();
    // The guest is given the session id and writes it ahead of its hello; the host is given none.
    // The fixed byte sources differ, 0x40 and 0x60, which makes the two nonces easy to tell apart
    // on the wire.
    std::unique_ptr<Channel> guest
        = std::make_unique<Channel>(guestStream, Role::guest, sharedKey, sessionID, fixed(0x40));
    std::unique_ptr<Channel> host
        = std::make_unique<Channel>(hostStream, Role::host, sharedKey, std::nullopt, fixed(0x60));
    QStringList guestEvents;
    QStringList hostEvents;
    bool preambleRead = false;

    // The handlers keep references to the pair's own event lists, so a pair has to stay where it
    // was built.
    ChannelPair()
    {
        watch(*guest, guestEvents);
        watch(*host, hostEvents);
    }

    // Static, so that a test can also watch a channel it made itself, or one that replaced a
    // member of the pair.
    static void watch(Channel& channel, QStringList& events)
    {
        channel.onReady = [&events] { events.append(u"ready"_s); };
        channel.onMessage = [&events](const W& m) { events.append(W::typeName(m.type())); };
        channel.onClose = [&events](std::optional<EndReason> reason) {
            events.append(u"close:"_s + (reason ? EndReasons::toString(*reason) : u"none"_s));
        };
    }

    // The host's router reads the session id before the channel sees a byte.
    void toHost()
    {
        // Takes whatever the guest has written as one chunk. The id is cut off a single time, from
        // the first chunk long enough to hold it, so the guest's opening bytes must be taken
        // together.
        QByteArray chunk = guestStream->take();
        if (!preambleRead && chunk.size() >= sessionID.size()) {
            EXPECT_EQ(chunk.first(sessionID.size()), sessionID);
            chunk.remove(0, sessionID.size());
            preambleRead = true;
        }
        host->receive(chunk);
    }
    void toGuest() { guest->receive(hostStream->take()); }

    // One pass each way is enough: the host writes its hello in answer to the guest's, so after
    // toHost() the host is ready and after toGuest() the guest is too.
    void connect()
    {
        guest->start();
        host->start();
        toHost();
        toGuest();
    }
};

} // namespace

TEST(Channel, HandshakeAndFirstMessagesOnTheWire)
{
    // The key and both nonces are fixed, so the sealed bytes are the same on every run and can be
    // compared literally.
    ChannelPair link;
    link.guest->start();
    link.host->start();
    // "wire" keeps everything ever written, while "pending" holds what has not been taken yet.
    // Here it is 8 bytes of id, 4 of protocol mark and 32 of nonce.
    EXPECT_EQ(link.guestStream->wire, sessionID + "VLT3" + range(0x40, 32));
    EXPECT_TRUE(link.hostStream->wire.isEmpty());

    link.toHost();
    EXPECT_EQ(link.hostEvents, QStringList {u"ready"_s});
    EXPECT_EQ(link.hostStream->wire, "VLT3" + range(0x60, 32));
    // The host is ready at this point but the guest has not read its hello. The ping is dropped
    // and not queued, which is why a single ping reaches the host later.
    link.guest->send(W::Ping {});
    EXPECT_TRUE(link.guestStream->pending.isEmpty()) << "sent before the guest was ready";
    link.toGuest();
    EXPECT_EQ(link.guestEvents, QStringList {u"ready"_s});

    link.guest->send(W::Ping {});
    link.host->send(W::Ack {});
    link.toHost();
    link.toGuest();
    // After the hello comes a frame: a four-byte big-endian length, the ciphertext, and a 16-byte
    // tag. {"type":"ping"} has 15 bytes, and 15 + 16 = 31, or 0x1f; the ack is one byte shorter,
    // hence 0x1e below.
    EXPECT_EQ(link.guestStream->wire.toHex(),
        "4a35464841464c4b564c5433404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f"
        "0000001f99ac1bf3d0a8f9da1c31bb9fbbb72c4d44e8cef893132514daa1b326d99729");
    EXPECT_EQ(link.hostStream->wire.toHex(),
        "564c5433606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f"
        "0000001e1603b1d13ab7909bd2529cca1310db010cce75c817c815416576ec8369d0");
    EXPECT_EQ(link.hostEvents, QStringList({u"ready"_s, u"ping"_s}));
    EXPECT_EQ(link.guestEvents, QStringList({u"ready"_s, u"ack"_s}));
}

TEST(Channel, ReadyComesBeforeMessagesOfTheSameChunk)
{
    ChannelPair link;
    // Replaces the handler set by watch(), so it has to record "ready" itself. Sending from inside
    // it works because the channel is ready by the time it calls.
    link.host->onReady = [&] {
        link.hostEvents.append(u"ready"_s);
        link.host->send(W::Peers {{}});
    };
    link.guest->start();
    link.toHost();
    // The hello and the peers message are two writes, which take() joins into one chunk for the
    // guest.
    ASSERT_EQ(link.hostStream->pending.size(), 2);
    link.toGuest();
    EXPECT_EQ(link.guestEvents, QStringList({u"ready"_s, u"peers"_s}));
}

TEST(Channel, MessagesRoundTripInOrder)
{
    ChannelPair link;
    link.connect();
    QList<W> got;
    link.host->onMessage = [&](const W& m) { got.append(m); };
    // The values are picked to strain the encoding: a NUL and a character outside the 16-bit range
    // in the text, absent optional fields, and 70,000 characters, more than a 16-bit length of at
    // most 65,535 could state.
    const QList<W> sent {
        W::Hello {Peer {u"g"_s, u"Guest"_s, 0x123456, std::nullopt}, 3},
        W::Op {4, Delta().insert(u"hé\u0000🙂"_s)},
        W::File {u"A.png"_s, 0, 1, QString(70000, u'A')},
        W::Bye {EndReason::left, std::nullopt},
    };
    for (const W& m : sent)
        link.guest->send(m);
    link.toHost();
    EXPECT_EQ(got, sent);
}

// The completion runs exactly once per send: at once when the message is dropped, and otherwise
// when the stream has finished the write. The return value tells the two apart, and the running
// count catches a completion that is missing or doubled.
TEST(Channel, SendCompletesWhenWrittenOrAtOnceWhenDropped)
{
    ChannelPair link;
    int calls = 0;
    EXPECT_FALSE(link.guest->send(W::Ping {}, [&] { ++calls; }));
    EXPECT_EQ(calls, 1) << "not started";

    link.connect();
    EXPECT_TRUE(link.guest->send(W::Ping {}, [&] { ++calls; }));
    EXPECT_EQ(calls, 1) << "completed before the write finished";
    link.toHost();
    EXPECT_EQ(calls, 2);

    // JSON has no infinity, so this message cannot be encoded and nothing must reach the stream.
    const Delta unencodable = Delta().insert(u"x"_s, AttrMap {{u"w"_s, AttrValue::real(qInf())}});
    EXPECT_FALSE(link.guest->send(W::Op {1, unencodable}, [&] { ++calls; }));
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(link.guestStream->pending.isEmpty());

    // Too large for one frame: refused here rather than rejected there.
    EXPECT_FALSE(link.guest->send(W::NoFile {beyondOneFrame()}, [&] { ++calls; }));
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(link.guestStream->pending.isEmpty());
    // A refused message leaves the channel usable. The ack that follows opens at the host only if
    // the refusals used up no place in the frame sequence.
    EXPECT_TRUE(link.guest->canSend());
    link.guest->send(W::Ack {});
    link.toHost();
    EXPECT_EQ(link.hostEvents.last(), u"ack"_s) << "the counters stayed in step";

    link.guest->close();
    EXPECT_FALSE(link.guest->send(W::Ping {}, [&] { ++calls; }));
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(link.guestStream->pending.isEmpty());
}

TEST(Channel, SendAndCloseClosesAfterTheWrite)
{
    ChannelPair link;
    link.connect();
    // The farewell is written but not yet taken, so the channel stays open; closing the stream now
    // could lose it.
    link.host->sendAndClose(W::Bye {EndReason::removed, u"Host"_s});
    EXPECT_FALSE(link.host->isClosed());
    EXPECT_EQ(link.hostStream->closeCalls, 0);
    // Still receiving until the write completes.
    link.guest->send(W::Ping {});
    link.toHost();
    EXPECT_EQ(link.hostEvents, QStringList({u"ready"_s, u"ping"_s}));

    // Taking the bytes completes the write, and that is what closes the host. Its event carries no
    // reason because the end was its own doing.
    link.toGuest();
    EXPECT_TRUE(link.host->isClosed());
    EXPECT_EQ(link.hostStream->closeCalls, 1);
    EXPECT_EQ(link.hostEvents, QStringList({u"ready"_s, u"ping"_s, u"close:none"_s}));
    EXPECT_EQ(link.guestEvents, QStringList({u"ready"_s, u"bye"_s}));
}

TEST(Channel, SendAndCloseBeforeReadyClosesAtOnce)
{
    ChannelPair link;
    link.guest->start();
    const QByteArray before = link.guestStream->wire;
    // Nothing can be sealed before the other hello has arrived, so the farewell is dropped and the
    // channel closes without waiting for a write.
    link.guest->sendAndClose(W::Bye {EndReason::left, std::nullopt});
    EXPECT_TRUE(link.guest->isClosed());
    EXPECT_EQ(link.guestStream->wire, before);
    EXPECT_EQ(link.guestEvents, QStringList {u"close:none"_s});
}

TEST(Channel, AlteredReplayedOrReorderedFramesCloseTheChannel)
{
    // Each case replaces the guest's two frames (f0, f1) by something else on the way to the host.
    const struct {
        const char* name;
        // Byte offsets in a frame: 0 to 3 are the length, the ciphertext starts at 4, and the last
        // 16 are the tag. Flipping 0x01 in byte 3 turns 31 into 30, so the tag is looked for one
        // byte too early. Flipping 0x10 in byte 0 gives 268,435,487, which is refused as "ended"
        // straight away and not awaited.
        std::function<QByteArray(const QByteArray& f0, const QByteArray& f1)> wire;
        QStringList events;
    } cases[] = {
        {"ciphertext", [](auto& f0, auto& f1) { return flipped(f0, 4, 0x01) + f1; }, {u"close:mismatch"_s}},
        {"tag", [](auto& f0, auto& f1) { return flipped(f0, f0.size() - 16, 0x40) + f1; },
            {u"close:mismatch"_s}},
        // The first copy opens, but nothing of a chunk that fails is delivered.
        {"replayed", [](auto& f0, auto&) { return f0 + f0; }, {u"close:mismatch"_s}},
        {"swapped", [](auto& f0, auto& f1) { return f1 + f0; }, {u"close:mismatch"_s}},
        {"shorter length", [](auto& f0, auto& f1) { return flipped(f0, 3, 0x01) + f1; },
            {u"close:mismatch"_s}},
        {"length past the limit", [](auto& f0, auto&) { return flipped(f0, 0, 0x10); }, {u"close:ended"_s}},
    };
    for (const auto& c : cases) {
        ChannelPair link;
        link.connect();
        link.hostEvents.clear();
        link.guest->send(W::Ping {});
        link.guest->send(W::Cursor {u"g"_s, 1, 2});
        ASSERT_EQ(link.guestStream->pending.size(), 2);
        const QByteArray f0 = link.guestStream->pending[0].bytes;
        const QByteArray f1 = link.guestStream->pending[1].bytes;
        // Empties the stream after both frames were copied, so the later toHost() cannot deliver
        // the genuine ones.
        link.guestStream->take();

        link.host->receive(c.wire(f0, f1));
        EXPECT_EQ(link.hostEvents, c.events) << c.name;
        EXPECT_TRUE(link.host->isClosed()) << c.name;
        EXPECT_EQ(link.hostStream->closeCalls, 1) << c.name;

        // Closed for good: nothing more arrives, and closing again does nothing.
        link.guest->send(W::Ping {});
        link.toHost();
        link.host->close(EndReason::lost);
        EXPECT_EQ(link.hostEvents, c.events) << c.name;
        EXPECT_EQ(link.hostStream->closeCalls, 1) << c.name;
    }
}

TEST(Channel, FrameSentBackToItsSenderClosesWithMismatch)
{
    // The two directions are sealed differently, so an end cannot open a frame it sealed itself.
    // Without that, echoed frames would pass as the other side's messages.
    ChannelPair link;
    link.connect();
    link.host->send(W::Ack {});
    link.host->receive(link.hostStream->take());
    EXPECT_EQ(link.hostEvents, QStringList({u"ready"_s, u"close:mismatch"_s}));
}

TEST(Channel, LongerLengthLeavesTheFrameIncomplete)
{
    ChannelPair link;
    link.connect();
    link.guest->send(W::Ping {});
    // Flipping 0x01 in byte 2 adds 256 to the length: the channel now waits for 287 bytes and
    // holds 31. That looks the same as a frame still on its way, so it stays open and reports
    // nothing.
    link.host->receive(flipped(link.guestStream->take(), 2, 0x01));
    EXPECT_FALSE(link.host->isClosed());
    EXPECT_EQ(link.hostEvents, QStringList {u"ready"_s});
}

TEST(Channel, WrongKeyOrProtocolClosesWithMismatch)
{
    ChannelPair link;
    // The handlers went with the channel that is replaced here, so the new one has to be watched
    // again.
    link.host = std::make_unique<Channel>(link.hostStream, Role::host, flipped(sharedKey, 31, 0x01));
    ChannelPair::watch(*link.host, link.hostEvents);
    link.connect();
    // The hello is not sealed, so a wrong key goes unnoticed until the first message fails to
    // open.
    EXPECT_EQ(link.guestEvents, QStringList {u"ready"_s});
    link.guest->send(W::Hello {Peer {u"g"_s, u"G"_s, 0, std::nullopt}, 3});
    link.toHost();
    EXPECT_EQ(link.hostEvents, QStringList({u"ready"_s, u"close:mismatch"_s}));

    ChannelPair other;
    // The opening bytes lack the protocol mark. The host closes without having written anything,
    // so a stranger to the protocol gets no answer.
    other.host->receive("GET / HTTP/1.1\r\nHost: join.velto.app\r\n\r\n");
    EXPECT_EQ(other.hostEvents, QStringList {u"close:mismatch"_s});
    EXPECT_TRUE(other.hostStream->wire.isEmpty());
}

TEST(Channel, UndecodableMessageIsSkipped)
{
    auto stream = std::make_shared<MemoryStream>();
    Channel host(stream, Role::host, sharedKey);
    QStringList events;
    ChannelPair::watch(host, events);
    host.start();
    // A raw guest can seal anything, including JSON no channel would send.
    QByteArray toHost;
    // Works one layer below Channel: it seals whatever bytes it is given, with no session id in
    // front and no check of the JSON.
    SecureStream guest(Role::guest, sharedKey, [&](QByteArray b) { toHost += b; });
    guest.open();
    // Exchanging empties the buffer, so the hello is not delivered a second time together with the
    // messages.
    host.receive(std::exchange(toHost, {}));
    guest.receive(stream->take());
    // The first three open correctly but cannot be decoded: an unknown type, no JSON, and a
    // revision that is a string. The ping at the end shows that skipping them does not disturb the
    // frames after them.
    for (const char* json :
        {R"({"type":"shout"})", "not json", R"({"type":"op","revision":"1"})", R"({"type":"ping"})"})
        guest.send(json);
    host.receive(toHost);
    EXPECT_EQ(events, QStringList({u"ready"_s, u"ping"_s}));
    EXPECT_FALSE(host.isClosed());
}

TEST(Channel, HandlerThatClosesOrDestroysStopsTheChunk)
{
    // Three pings arrive in one chunk and the handler ends the channel during the first. In the
    // second round the channel is destroyed inside its own receive(), so after the handler returns
    // it must not touch its members without knowing that it still exists. Destruction leaves the
    // stream open, while close() closes it once.
    for (const bool destroy : {false, true}) {
        ChannelPair link;
        link.connect();
        int delivered = 0;
        link.host->onMessage = [&](const W&) {
            ++delivered;
            if (destroy)
                link.host.reset();
            else
                link.host->close(EndReason::removed);
        };
        for (int i = 0; i < 3; ++i)
            link.guest->send(W::Ping {});
        link.toHost();
        EXPECT_EQ(delivered, 1) << destroy;
        EXPECT_EQ(link.hostStream->closeCalls, destroy ? 0 : 1);
    }
}

TEST(Channel, CompletionOfAChannelThatIsGoneDoesNothing)
{
    ChannelPair link;
    link.connect();
    link.host->sendAndClose(W::Bye {EndReason::stopped, std::nullopt});
    // The write is still pending when its channel goes. Taking it runs the completion, which would
    // have closed the stream had the channel been there.
    link.host.reset();
    link.hostStream->take();
    EXPECT_EQ(link.hostStream->closeCalls, 0);
}

TEST(Channel, StampsWhenBytesArriveAndMessagesLeave)
{
    ChannelPair link;
    double now = 100;
    // The handler reads a local variable, so time moves only where the test sets it.
    link.guest->clock = [&] { return now; };
    link.guest->start();
    EXPECT_EQ(link.guest->lastHeard(), 100);
    EXPECT_EQ(link.guest->lastSent(), 100);

    now = 101;
    link.guest->send(W::Ping {});
    EXPECT_EQ(link.guest->lastSent(), 100) << "dropped before the handshake";
    link.toHost();
    const QByteArray hello = link.hostStream->take();
    // Ten of the hello's 36 bytes. Any arriving data proves that the other side is there, even
    // before it forms something complete; the empty chunk below proves nothing and leaves the
    // stamp at 101.
    link.guest->receive(hello.first(10));
    EXPECT_EQ(link.guest->lastHeard(), 101) << "part of a hello counts";
    now = 102;
    link.guest->receive(QByteArray());
    EXPECT_EQ(link.guest->lastHeard(), 101);
    link.guest->receive(hello.sliced(10));
    link.guest->send(W::Ping {});
    EXPECT_EQ(link.guest->lastHeard(), 102);
    EXPECT_EQ(link.guest->lastSent(), 102);
}
