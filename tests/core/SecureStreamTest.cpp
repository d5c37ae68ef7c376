/*
 * Runs a guest and a host SecureStream against each other in memory and checks the bytes they
 * write and how they take bytes that are split, changed or out of place. Each side hands its
 * output to a callback that stores it, and the test decides when and in what form the other side
 * receives it. A 36-byte hello goes each way first, the guest's before the host's; after that a
 * message travels as a four-byte length followed by the sealed body. Bad input surfaces as a
 * StreamError whose kind is oversized or mismatch.
 */
#include "core/SecureStream.h"

#include "StreamTestSupport.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

using Role = SecureStream::Role;

// The length is written big-endian, so 0x2000000 becomes 02 00 00 00. The array can start
// uninitialized because the write fills all four bytes.
QByteArray frameHeader(quint32 length)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(length, out.data());
    return out;
}

// A guest and a host whose writes are collected, to be handed over by the test.
struct Pair {
    // Both lists are declared before the streams, so they exist before a callback can append to
    // them and outlive the streams on destruction. The callbacks capture this, so a Pair must stay
    // where it was built.
    QList<QByteArray> guestWrites;
    QList<QByteArray> hostWrites;
    SecureStream guest;
    SecureStream host;

    // Separate keys let a test give the two sides different ones. The start values 0x40 and 0x60
    // fix the 32 bytes that follow the magic in each hello, which makes the bytes on the wire the
    // same on each run.
    explicit Pair(const QByteArray& guestKey = sharedKey, const QByteArray& hostKey = sharedKey)
        : guest(
            Role::guest, guestKey, [this](QByteArray b) { guestWrites.append(b); }, fixed(0x40))
        , host(
              Role::host, hostKey, [this](QByteArray b) { hostWrites.append(b); }, fixed(0x60))
    {
    }

    // Empties the list and joins what it held, so the boundaries between writes are lost and a
    // single receive() may get several frames.
    static QByteArray take(QList<QByteArray>& writes)
    {
        QByteArray all;
        for (const QByteArray& w : std::exchange(writes, {}))
            all += w;
        return all;
    }

    // The order matters: the guest's hello makes the host write its own from within receive(), and
    // that answer makes the guest ready. Both lists are empty afterwards, so the next write a test
    // sees is its own frame.
    void handshake()
    {
        guest.open();
        host.receive(take(guestWrites));
        guest.receive(take(hostWrites));
    }
};

} // namespace

TEST(SecureStream, HandshakeAndFramesOnTheWire)
{
    Pair pair;
    EXPECT_TRUE(pair.hostWrites.isEmpty());
    pair.guest.open();
    // Opening the host writes nothing; it speaks only in answer to the guest.
    pair.host.open();
    ASSERT_EQ(pair.guestWrites.size(), 1);
    EXPECT_EQ(pair.guestWrites[0], QByteArray("VLT3") + range(0x40, 32));
    EXPECT_TRUE(pair.hostWrites.isEmpty());

    // The host answers only once the guest's hello is complete, with one write of 36 bytes.
    const QByteArray guestHello = Pair::take(pair.guestWrites);
    EXPECT_TRUE(pair.host.receive(guestHello.first(35)).messages.isEmpty());
    EXPECT_TRUE(pair.hostWrites.isEmpty());
    EXPECT_FALSE(pair.host.isReady());
    EXPECT_TRUE(pair.host.receive(guestHello.sliced(35)).becameReady);
    ASSERT_EQ(pair.hostWrites.size(), 1);
    EXPECT_EQ(pair.hostWrites[0], QByteArray("VLT3") + range(0x60, 32));
    // The host is ready as soon as it has the guest's hello, one step before the guest, which
    // still waits for the answer.
    EXPECT_FALSE(pair.guest.isReady());
    EXPECT_TRUE(pair.guest.receive(Pair::take(pair.hostWrites)).becameReady);
    EXPECT_TRUE(pair.guest.isReady());

    pair.guest.send(R"({"type":"ping"})");
    pair.guest.send("");
    pair.host.send(R"({"type":"ack"})");
    ASSERT_EQ(pair.guestWrites.size(), 2);
    // The length counts the text and a 16-byte tag, but not itself: the ping is 15 bytes, so 15 +
    // 16 = 31 = 0x1f. The empty message below still makes a frame, of length 0x10.
    EXPECT_EQ(pair.guestWrites[0].toHex(),
        QByteArray("0000001f99ac1bf3d0a8f9da1c31bb9fbbb72c4d44e8cef893132514daa1b3"
                   "26d99729"));
    EXPECT_EQ(pair.guestWrites[1].toHex(), QByteArray("00000010c479904a9d8b8b0601d74498343e69df"));
    EXPECT_EQ(Pair::take(pair.hostWrites).toHex(),
        QByteArray("0000001e1603b1d13ab7909bd2529cca1310db010cce75c817c815416576ec8369d0"));

    // Both frames come in one call and yield two messages, the empty one included. becameReady
    // marks just the call that completes the handshake, so it is false here.
    const SecureStream::Received got = pair.host.receive(Pair::take(pair.guestWrites));
    EXPECT_FALSE(got.becameReady);
    EXPECT_EQ(got.messages, QList<QByteArray>({R"({"type":"ping"})", ""}));
}

TEST(SecureStream, NothingIsSentBeforeTheHandshake)
{
    Pair pair;
    // An early message is dropped, not queued: after the handshake "later" arrives alone.
    pair.guest.send("early");
    pair.host.send("early");
    EXPECT_TRUE(pair.guestWrites.isEmpty());
    EXPECT_TRUE(pair.hostWrites.isEmpty());
    pair.handshake();
    pair.guest.send("later");
    EXPECT_EQ(pair.host.receive(Pair::take(pair.guestWrites)).messages, QList<QByteArray>({"later"}));
}

TEST(SecureStream, ChunkingDoesNotChangeWhatArrives)
{
    // Built once: the host's bytes are the same whichever way the guest's arrive.
    Pair source;
    source.guest.open();
    const QByteArray hello = Pair::take(source.guestWrites);
    source.host.receive(hello);
    // The guest needs the host's answer before it can send. The recorded bytes then suit any new
    // host, since the keys and hello bytes of each Pair are the same.
    source.guest.receive(Pair::take(source.hostWrites));
    for (const char* text : {"one", "", "three"})
        source.guest.send(text);
    const QByteArray wire = hello + Pair::take(source.guestWrites);
    const QList<QByteArray> expected {"one", "", "three"};

    // The wire is 36 + 23 + 20 + 25 = 104 bytes. A chunk of 1 splits everything, 5 cuts through
    // headers and bodies, 36 ends exactly with the hello, 37 takes one byte of the first frame
    // along, and the last size sends it all at once.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(5), qsizetype(36), qsizetype(37), wire.size()}) {
        Pair pair;
        QList<QByteArray> got;
        int readyCalls = 0;
        for (qsizetype at = 0; at < wire.size(); at += chunk) {
            const SecureStream::Received r
                = pair.host.receive(QByteArrayView(wire).sliced(at).first(std::min(chunk, wire.size() - at)));
            got += r.messages;
            readyCalls += r.becameReady;
        }
        EXPECT_EQ(got, expected) << "chunk " << chunk;
        EXPECT_EQ(readyCalls, 1) << "chunk " << chunk;
    }
}

TEST(SecureStream, FrameLengthBoundaries)
{
    // 16 is the smallest length, a tag around an empty message, and 0x2000000 the largest. An
    // accepted length gives no message yet, as the stream then waits for the body.
    struct Case {
        quint32 length;
        bool oversized;
    } cases[]
        = {{0, true}, {15, true}, {16, false}, {0x2000000, false}, {0x2000001, true}, {0xFFFFFFFF, true}};
    for (const Case& c : cases) {
        Pair pair;
        pair.handshake();
        if (c.oversized) {
            // Decided from the length alone, before any of the body arrives.
            EXPECT_EQ(failure(pair.host, frameHeader(c.length).first(4)), StreamError::Kind::oversized)
                << c.length;
        } else {
            EXPECT_TRUE(pair.host.receive(frameHeader(c.length)).messages.isEmpty()) << c.length;
        }
    }
}

// One byte more would make a frame the peer must reject: it is refused here,
// and the counters stay in step for what follows.
TEST(SecureStream, LargestMessageTravelsAndALargerOneIsRefused)
{
    Pair pair;
    pair.handshake();
    EXPECT_FALSE(pair.guest.send(QByteArray(SecureStream::maxMessageBytes + 1, 'x')));
    EXPECT_TRUE(pair.guestWrites.isEmpty());
    const QByteArray largest(SecureStream::maxMessageBytes, 'x');
    EXPECT_TRUE(pair.guest.send(largest));
    const QByteArray frame = Pair::take(pair.guestWrites);
    // The tag is part of the length, so the largest message is 0x2000000 - 16 = 33554416 bytes.
    EXPECT_EQ(frame.first(4), frameHeader(0x2000000));
    const QList<QByteArray> got = pair.host.receive(frame).messages;
    ASSERT_EQ(got.size(), 1);
    // EXPECT_EQ would print both 32 MiB values on a failure.
    EXPECT_TRUE(got[0] == largest);
}

// A stricter limit holds, whatever has opened, until it is lifted.
TEST(SecureStream, FrameLimitHoldsUntilLifted)
{
    const struct {
        quint32 length;
        bool oversized;
    } cases[] = {{100, false}, {101, true}};
    for (const auto& c : cases) {
        Pair pair;
        // The limit applies to the length field, tag included, so 100 leaves room for 84 bytes of
        // text. Below, "hi" makes 18 and passes, while 1000 bytes make 1016 and fail.
        pair.host.limitFrames(100);
        pair.handshake();
        if (c.oversized)
            EXPECT_EQ(failure(pair.host, frameHeader(c.length)), StreamError::Kind::oversized);
        else
            EXPECT_TRUE(pair.host.receive(frameHeader(c.length)).messages.isEmpty());
    }
    Pair pair;
    pair.host.limitFrames(100);
    pair.handshake();
    pair.guest.send("hi");
    EXPECT_EQ(pair.host.receive(Pair::take(pair.guestWrites)).messages, QList<QByteArray> {"hi"});
    const QByteArray longer(1000, 'x');
    pair.guest.send(longer);
    EXPECT_EQ(failure(pair.host, Pair::take(pair.guestWrites)), StreamError::Kind::oversized)
        << "a frame that opened lifts nothing";

    Pair lifted;
    lifted.host.limitFrames(100);
    lifted.handshake();
    lifted.host.limitFrames(SecureStream::maxFrameLength);
    lifted.guest.send(longer);
    EXPECT_EQ(lifted.host.receive(Pair::take(lifted.guestWrites)).messages, QList<QByteArray> {longer});
}

TEST(SecureStream, HelloWithoutTheMagicIsAMismatch)
{
    for (const char* magic : {"VLT2", "vlt3", "\0\0\0\0", "XVLT"}) {
        Pair pair;
        // The explicit size of 4 is needed for the magic made of zero bytes, which would otherwise
        // be read as an empty string.
        EXPECT_EQ(failure(pair.host, QByteArray(magic, 4) + range(0x40, 32)), StreamError::Kind::mismatch);
        EXPECT_TRUE(pair.hostWrites.isEmpty());
    }
}

TEST(SecureStream, ForgedOrMisplacedFramesAreMismatches)
{
    // Frames 0 and 1 from the guest; each case feeds the host something in their place.
    struct Case {
        // In these cases offset 6 lies past the four-byte header, in the ciphertext, and the last
        // byte belongs to the tag. "first" has length 5 + 16 = 21 = 0x15; flipping the lowest bit
        // makes it 20, so the tag is read one byte too early.
        const char* name;
        std::function<QByteArray(const QByteArray& f0, const QByteArray& f1)> wire;
    } cases[] = {
        {"changed ciphertext", [](const QByteArray& f0, const QByteArray&) { return flipped(f0, 6, 0x01); }},
        {"changed tag",
            [](const QByteArray& f0, const QByteArray&) { return flipped(f0, f0.size() - 1, 0x80); }},
        {"replayed", [](const QByteArray& f0, const QByteArray&) { return f0 + f0; }},
        {"reordered", [](const QByteArray&, const QByteArray& f1) { return f1; }},
        {"shortened length", [](const QByteArray& f0, const QByteArray&) { return flipped(f0, 3, 0x01); }},
    };
    for (const Case& c : cases) {
        Pair pair;
        pair.handshake();
        pair.guest.send("first");
        pair.guest.send("second");
        const QByteArray f0 = pair.guestWrites[0];
        const QByteArray f1 = pair.guestWrites[1];
        const QByteArray wire = c.wire(f0, f1);
        QList<QByteArray> got;
        try {
            // The assignment happens only if receive() returns. In the replayed case the first
            // copy is genuine, but the exception raised by the second means its message isn't
            // delivered either.
            got = pair.host.receive(wire).messages;
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const StreamError& error) {
            EXPECT_EQ(error.kind(), StreamError::Kind::mismatch) << c.name;
        }
        EXPECT_TRUE(got.isEmpty()) << c.name;
    }
}

TEST(SecureStream, FramesDoNotOpenAcrossDirectionsOrKeys)
{
    Pair pair;
    pair.handshake();
    pair.guest.send("to host");
    // Reflected back to its sender, whose counter also stands at 0.
    EXPECT_EQ(failure(pair.guest, pair.guestWrites[0]), StreamError::Kind::mismatch);

    // The hellos don't reveal that the keys differ, so both sides become ready and the first frame
    // is what fails.
    Pair wrong(sharedKey, flipped(sharedKey, 0, 0x01));
    wrong.handshake();
    EXPECT_TRUE(wrong.guest.isReady() && wrong.host.isReady());
    wrong.guest.send("hi");
    EXPECT_EQ(failure(wrong.host, Pair::take(wrong.guestWrites)), StreamError::Kind::mismatch);
}

TEST(SecureStream, LengthenedFrameWaitsForBytesThatNeverCome)
{
    Pair pair;
    pair.handshake();
    pair.guest.send("first");
    QByteArray frame = Pair::take(pair.guestWrites);
    // Flipping a bit in the third length byte turns 0x15 into 0x115 = 277. Only 21 bytes of body
    // are there, so the host waits for 256 more and reports no error.
    EXPECT_TRUE(pair.host.receive(flipped(frame, 2, 0x01)).messages.isEmpty());
}
