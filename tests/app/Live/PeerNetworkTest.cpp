/*
 * Runs a host and a guest PeerNetwork against each other in memory, from binding and dialling up
 * to complete LiveSession joins. One ManualScheduler carries the work of both ends, so a test
 * makes its calls first and then lets run() or advance() deliver the results. Devices::dial
 * records the stream a dial hands back and what its sink hears. Streams replaces the host's
 * connection handler with a bare PeerStream, while the session tests leave the LiveHub in charge.
 * Both networks must be started before a dial can give a stream.
 */
#include "app/Live/PeerNetwork.h"

#include "core/Codec.h"
#include "core/Document.h"
#include "core/LiveHub.h"
#include "core/LiveSession.h"
#include "core/LiveWelcome.h"
#include "platform/Crypto.h"
#include "support/Bytes.h"
#include "support/InMemoryPeerTransport.h"
#include "support/NoteTextEdits.h"

#include <gtest/gtest.h>

#include <random>

using namespace velto;
using namespace Qt::StringLiterals;
using test::secretKey;

namespace {

// An endpoint's ID is its Ed25519 public key, so idOf('h') is where a network started with
// secretKey('h') is reached. The result is dereferenced unchecked, so the seed has to give a valid
// key.
QByteArray idOf(char seed)
{
    return *Crypto::ed25519PublicKey(secretKey(seed));
}

// Only the endpoint varies. The secret is filler of the length Invite names.
Invite inviteTo(const QByteArray& endpoint)
{
    return Invite(endpoint, QByteArray(Invite::secretBytes, '\x11'));
}

// What came out of a stream, and how it ended.
struct Heard {
    QByteArray bytes;
    qsizetype largestChunk = 0;
    // A count rather than a flag, so that an end reported twice shows as 2.
    int ends = 0;
};

// `done` is kept apart from `stream` because a failed dial also completes, with a null stream. A
// null stream alone could mean either still waiting or given up.
struct Dialled {
    std::shared_ptr<ByteStream> stream;
    bool done = false;
    std::shared_ptr<StreamSink> sink = std::make_shared<StreamSink>();
};

// Two devices on one in-memory network that find each other over in-memory
// DNS-SD. Every accepted stream is kept with what it heard.
class Devices : public ::testing::Test {
protected:
    // Members are built in the order declared and destroyed in reverse, so the hub and the finder
    // exist before the network is given them and are still there while it is torn down.
    struct Device {
        Device(Devices& rig)
            : hub(rig.scheduler)
            , finder(rig.scheduler, &rig.dnsSd)
            , network(
                  rig.scheduler, hub, true, rig.transports(), finder, QHostAddress(QHostAddress::LocalHost))
        {
        }
        LiveHub hub;
        PeerFinder finder;
        PeerNetwork network;
    };

    // The factory reads `limits` when it is called, not when the Device is built. A test can
    // therefore lower them and start the networks again.
    PeerNetwork::Transport transports()
    {
        return [this](QByteArrayView secret) -> std::unique_ptr<PeerTransport> {
            return InMemoryPeerTransport::create(net, secret, limits);
        };
    }

    // The lambdas share ownership of the records, so a caller may drop the returned Dialled while
    // the dial is still under way. What each sink hears goes into sinkHeard in the order of the
    // dials, so sinkHeard[0] belongs to the first one.
    std::shared_ptr<Dialled> dial(PeerNetwork& from, const QByteArray& to)
    {
        auto dialled = std::make_shared<Dialled>();
        const auto heard = std::make_shared<Heard>();
        dialled->sink->onData = [heard](QByteArrayView chunk) {
            heard->bytes += chunk;
            heard->largestChunk = std::max(heard->largestChunk, chunk.size());
        };
        dialled->sink->onClosed = [heard] { ++heard->ends; };
        sinkHeard.push_back(heard);
        from.dial(inviteTo(to), dialled->sink, [dialled](std::shared_ptr<ByteStream> stream) {
            EXPECT_FALSE(dialled->done) << "a dial completes once";
            dialled->stream = std::move(stream);
            dialled->done = true;
        });
        return dialled;
    }

    // Runs the work that is due without moving the clock. A timeout needs scheduler.advance(), as
    // the search for an unknown endpoint shows.
    void run() { scheduler.runPending(); }

    // The order of these members matters. The two devices take the scheduler and dnsSd in their
    // constructors and reach net and limits through the transport factory, so they come last and
    // are destroyed first.
    ManualScheduler scheduler;
    InMemoryPeerTransport::Network net {scheduler};
    InMemoryDnsSd dnsSd {scheduler};
    PeerTransport::Limits limits;
    std::vector<std::shared_ptr<Heard>> sinkHeard;
    Device host {*this};
    Device guest {*this};
};

TEST_F(Devices, StartBindsOnceWhateverTheSecondKey)
{
    ASSERT_EQ(host.network.start(secretKey('a')), std::nullopt);
    // A second start is no error: it returns std::nullopt like the first, but its key is ignored
    // and the ID stays that of 'a'.
    EXPECT_EQ(host.network.start(secretKey('b')), std::nullopt);
    EXPECT_EQ(host.network.endpointID(), idOf('a'));
}

TEST_F(Devices, DialsWithoutABoundEndpointCompleteWithNone)
{
    // The host is up, so the guest's missing endpoint is what makes both dials fail.
    ASSERT_EQ(host.network.start(secretKey('h')), std::nullopt);
    const auto beforeStart = dial(guest.network, idOf('h'));
    run();
    EXPECT_TRUE(beforeStart->done);
    EXPECT_EQ(beforeStart->stream, nullptr);

    // A key the transport refuses leaves the network unbound.
    EXPECT_NE(guest.network.start("short"), std::nullopt);
    EXPECT_FALSE(guest.network.isBound());
    const auto afterFailedBind = dial(guest.network, idOf('h'));
    run();
    EXPECT_TRUE(afterFailedBind->done);
    EXPECT_EQ(afterFailedBind->stream, nullptr);
}

TEST_F(Devices, DialsToOneEndpointShareItsConnectionWithAStreamEach)
{
    ASSERT_EQ(host.network.start(secretKey('h')), std::nullopt);
    ASSERT_EQ(guest.network.start(secretKey('g')), std::nullopt);
    const auto first = dial(guest.network, idOf('h'));
    run();
    const auto connection = guest.network.cachedConnection(idOf('h'));
    ASSERT_TRUE(first->stream);
    ASSERT_TRUE(connection);
    const auto second = dial(guest.network, idOf('h'));
    run();
    ASSERT_TRUE(second->stream);
    EXPECT_NE(first->stream, second->stream);
    // The connection is compared by identity. A second one to the same host would fail here even
    // if both streams worked.
    EXPECT_EQ(guest.network.cachedConnection(idOf('h')), connection);
    EXPECT_EQ(guest.network.cachedConnections(), 1);
}

TEST_F(Devices, AClosedConnectionLeavesTheCacheAndTheNextDialConnectsAnew)
{
    ASSERT_EQ(host.network.start(secretKey('h')), std::nullopt);
    ASSERT_EQ(guest.network.start(secretKey('g')), std::nullopt);
    dial(guest.network, idOf('h'));
    run();
    const auto old = guest.network.cachedConnection(idOf('h'));
    ASSERT_TRUE(old);
    // Closing from the guest's own side must clear the cache as well, not just a close that comes
    // from the peer. The entry is checked after run(), once any queued close handling is done.
    old->close(0, QString());
    run();
    EXPECT_EQ(guest.network.cachedConnections(), 0);

    const auto again = dial(guest.network, idOf('h'));
    run();
    ASSERT_TRUE(again->stream);
    const auto fresh = guest.network.cachedConnection(idOf('h'));
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
}

TEST_F(Devices, AnUnknownEndpointCompletesWithNoneOnceTheSearchGivesUp)
{
    ASSERT_EQ(guest.network.start(secretKey('g')), std::nullopt);
    const auto dialled = dial(guest.network, idOf('x'));
    run();
    // Still waiting here, since run() leaves the clock alone. Only when findSeconds have passed
    // does the dial complete, with a null stream and nothing left in the cache.
    EXPECT_FALSE(dialled->done);
    scheduler.advance(PeerFinder::findSeconds);
    EXPECT_TRUE(dialled->done);
    EXPECT_EQ(dialled->stream, nullptr);
    EXPECT_EQ(guest.network.cachedConnections(), 0);
}

TEST_F(Devices, StopEndsAcceptingEmptiesTheCacheAndStartBindsAgain)
{
    ASSERT_EQ(host.network.start(secretKey('h')), std::nullopt);
    ASSERT_EQ(guest.network.start(secretKey('g')), std::nullopt);
    const auto dialled = dial(guest.network, idOf('h'));
    run();
    ASSERT_TRUE(dialled->stream);

    // The host goes first, while the guest is still bound, so the end counted below has crossed
    // the network rather than come from the guest's own stop().
    host.network.stop();
    run();
    EXPECT_FALSE(host.network.isBound());
    EXPECT_EQ(sinkHeard[0]->ends, 1) << "the host's end went with its endpoint";
    guest.network.stop();
    EXPECT_EQ(guest.network.cachedConnections(), 0);

    // The same keys are used again, so idOf('h') must lead to the new endpoint and nothing of the
    // stopped one may get in its way.
    ASSERT_EQ(host.network.start(secretKey('h')), std::nullopt);
    ASSERT_EQ(guest.network.start(secretKey('g')), std::nullopt);
    const auto again = dial(guest.network, idOf('h'));
    run();
    EXPECT_TRUE(again->stream);
}

TEST_F(Devices, TheNetworkGoingDuringADialCompletesItWithNone)
{
    ASSERT_EQ(host.network.start(secretKey('h')), std::nullopt);
    // A separate network on the heap, because guest.network cannot be destroyed before its
    // fixture. The guest's hub and finder are borrowed and outlive it.
    auto network = std::make_unique<PeerNetwork>(
        scheduler, guest.hub, true, transports(), guest.finder, QHostAddress(QHostAddress::LocalHost));
    ASSERT_EQ(network->start(secretKey('g')), std::nullopt);
    const auto dialled = dial(*network, idOf('h'));
    // Destroyed before run(), while the dial is pending. The completion may come from the
    // destructor or from the run after it, but it must come, and work still queued must not reach
    // the dead network.
    network.reset();
    run();
    EXPECT_TRUE(dialled->done);
    EXPECT_EQ(dialled->stream, nullptr);
}

// MARK: Streams

// A stream between the two devices, from the guest's end, with the host's
// end read by a bare reader rather than a session.
class Streams : public Devices {
protected:
    // The handler is set after start(), which is when there is an endpoint to set it on, and
    // before the dial, so that the host's end of the stream comes here and not to the hub. A test
    // may call this again after stopping both networks.
    void SetUp() override
    {
        ASSERT_EQ(host.network.start(secretKey('h')), std::nullopt);
        ASSERT_EQ(guest.network.start(secretKey('g')), std::nullopt);
        host.network.endpoint()->onConnection = [this](std::shared_ptr<PeerTransport::Connection> incoming) {
            incoming->onStream = [this](std::shared_ptr<PeerTransport::Stream> raw) {
                // Each incoming stream replaces the last one. That is enough here because one
                // SetUp dials once.
                far = PeerStream::make(scheduler, std::move(raw));
                if (farReads)
                    far->startReading([this](QByteArrayView chunk) { farHeard.bytes += chunk; },
                        [this] { ++farHeard.ends; });
            };
            // Keeps a reference to the connection, and with it the onStream handler, after this
            // callback returns.
            incomingConnections.push_back(std::move(incoming));
        };
        run();
        dialled = dial(guest.network, idOf('h'));
        run();
        ASSERT_TRUE(dialled->stream);
        ASSERT_TRUE(far);
        // The cast is unchecked and relies on the network handing out PeerStreams. The tests need
        // the concrete type for isClosed() and queuedBytes().
        near = std::static_pointer_cast<PeerStream>(dialled->stream);
    }

    // The first sink recorded, so a test that runs SetUp a second time must clear sinkHeard before
    // it.
    Heard& nearHeard() { return *sinkHeard[0]; }

    // Looked at when the stream arrives, so it has to be set before SetUp dials.
    bool farReads = true;
    std::vector<std::shared_ptr<PeerTransport::Connection>> incomingConnections;
    std::shared_ptr<Dialled> dialled;
    std::shared_ptr<PeerStream> near;
    std::shared_ptr<PeerStream> far;
    Heard farHeard;
};

TEST_F(Streams, ChunksArriveWholeInOrderAndNoneIsLargerThanARead)
{
    QByteArray sent;
    // The letters repeat every 26 bytes so that lost or swapped data shows. 150,000 % 26 is 6, so
    // the second write begins with 'g', and with the two writes swapped the text would no longer
    // start with 'a'.
    for (int i = 0; i < 200'000; ++i)
        sent.append(char('a' + i % 26));
    QStringList completions;
    far->write(sent.first(150'000), [&] { completions.append(u"first"_s); });
    far->write(sent.sliced(150'000), [&] { completions.append(u"second"_s); });
    // Closed while both writes may still be queued. A close has to let them go out first, or the
    // far text would be cut short.
    far->close();
    run();
    EXPECT_EQ(nearHeard().bytes, sent);
    EXPECT_LE(nearHeard().largestChunk, PeerTransport::maxReadBytes);
    EXPECT_EQ(completions, QStringList({u"first"_s, u"second"_s}));
    EXPECT_EQ(nearHeard().ends, 1) << "once, after the last chunk";
    // Another turn, to catch an end that is reported a second time later on.
    run();
    EXPECT_EQ(nearHeard().ends, 1);
}

TEST_F(Streams, AStreamClosedHereReportsNoEndAndTakesNoMoreWrites)
{
    int done = 0;
    near->close();
    // Closing twice must be harmless: the far side still hears one end.
    near->close();
    near->write("late", [&] { ++done; });
    EXPECT_EQ(done, 1) << "a write after close completes at once";
    run();
    // The side that closes is not told of its own close; only the peer hears an end.
    EXPECT_EQ(nearHeard().ends, 0);
    EXPECT_EQ(farHeard.bytes, QByteArray());
    EXPECT_EQ(farHeard.ends, 1);
}

// The hub and the sessions close a stream from inside its handler; the
// handler the stream lets go of then still runs to its end.
class UnreadStreams : public Streams {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which dials and would otherwise start the default reader. The
        // test then installs its own handler on `far`.
        farReads = false;
        Streams::SetUp();
    }
};

TEST_F(UnreadStreams, AHandlerThatClosesItsStreamRunsToItsEnd)
{
    QByteArray heard;
    // `seen` is owned by the lambda alone, so if close() destroyed the running handler, the lines
    // after it would use freed memory. The stream is captured as a raw pointer because a shared
    // one would make the stream own itself through its handler.
    far->startReading(
        [stream = far.get(), seen = std::make_shared<QByteArray>(), &heard](QByteArrayView chunk) {
            stream->close();
            *seen += chunk;
            heard = *seen;
        },
        [] {});
    near->write("hello", {});
    run();
    EXPECT_EQ(heard, "hello");
    EXPECT_TRUE(far->isClosed());
    near->write("more", {});
    run();
    EXPECT_EQ(heard, "hello") << "nothing is handed on after the close";
    EXPECT_EQ(nearHeard().ends, 1);
}

TEST_F(Streams, AWriterPastTheQueueBoundIsGivenUpAndItsReaderSeesTheEnd)
{
    // Written in one turn, before the transport takes any of it.
    const QByteArray block(1 << 20, 'x');
    int completed = 0;
    // The last pass is the one that goes over the bound. If the bound were 4 blocks, `queued`
    // would take the values 0 to 4 blocks and the loop would write 5 times.
    for (qsizetype queued = 0; queued <= PeerStream::maxQueuedBytes; queued += block.size())
        near->write(block, [&] { ++completed; });
    EXPECT_TRUE(near->isClosed());
    // Giving up empties the queue at once, so a stuck peer cannot keep the memory held.
    EXPECT_EQ(near->queuedBytes(), 0);
    near->write(block, [&] { ++completed; });
    run();
    run();
    // The loop writes bound / block + 1 times and the write after the close adds one. With a bound
    // of 4 blocks that is 5 + 1 = 6, or 4 + 2.
    const int writes = int(PeerStream::maxQueuedBytes / block.size()) + 2;
    EXPECT_EQ(completed, writes) << "every completion runs, once";
    EXPECT_EQ(near->queuedBytes(), 0);
    // Unlike a close() made here, giving up does report an end to this side's own sink, since its
    // owner did not ask for it.
    EXPECT_EQ(nearHeard().ends, 1) << "the session hears the stream end, as when the network drops it";
    EXPECT_EQ(farHeard.ends, 1);
    EXPECT_LT(farHeard.bytes.size(), PeerStream::maxQueuedBytes + block.size());
}

TEST_F(Streams, APeerThatStopsReadingFillsTheTransportAndTheStreamIsGivenUp)
{
    // Lowered before the restart, because the transport factory reads the limits when the networks
    // bind again.
    limits.queuedBytesPerStream = 1 << 20;
    // A fresh pair whose far end never reads, under the smaller transport limit.
    host.network.stop();
    guest.network.stop();
    // Without this, nearHeard() would still be the sink of the first dial.
    sinkHeard.clear();
    // Cleared so that SetUp's check of `far` is about the new stream and not the old one.
    far.reset();
    farReads = false;
    SetUp();

    const QByteArray block(256 << 10, 'x');
    int completed = 0;
    int writes = 0;
    // Running after each write lets the transport take what it can, so our own queue grows only
    // once the transport's 1 MiB, four blocks, is full. The 64 turns are a ceiling of 16 MiB that
    // keeps the loop from running for ever if the stream is never given up.
    for (int turn = 0; turn < 64 && !near->isClosed(); ++turn) {
        near->write(block, [&] { ++completed; });
        ++writes;
        run();
    }
    EXPECT_TRUE(near->isClosed());
    run();
    EXPECT_EQ(completed, writes);
    EXPECT_EQ(nearHeard().ends, 1);
}

// MARK: Sessions

TEST_F(Devices, AGuestJoinsAHostedNoteAndAnOverfullStreamEndsItAsLost)
{
    ASSERT_EQ(host.network.start(secretKey('h')), std::nullopt);
    ASSERT_EQ(guest.network.start(secretKey('g')), std::nullopt);
    const Invite invite(host.network.endpointID());
    const auto hosted
        = LiveSession::hosting(scheduler, test::noteText(AttributedString(u"Groceries\nmilk"_s)),
            Peer {u"host"_s, u"Hana"_s, 0, std::nullopt}, invite);
    host.hub.add(*hosted);

    std::shared_ptr<ByteStream> guestStream;
    LiveClient client(
        scheduler,
        [] {
            return Peer {u"gus"_s, u"Gus"_s, 0, std::nullopt};
        },
        [&](const Invite& to, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done) {
            // Wraps the completion to keep a second reference to the client's stream, which lets
            // the test overfill it behind the client's back.
            guest.network.dial(to, std::move(sink), [&, done](std::shared_ptr<ByteStream> stream) {
                guestStream = stream;
                done(std::move(stream));
            });
        });
    client.textFor = [](const Invite&) { return test::noteText(); };
    QStringList events;
    client.onOnline = [&](const LiveClient::LinkPtr& link) { events.append(u"online "_s + link->title()); };
    client.onOffline = [&](const LiveClient::LinkPtr&, EndReason reason) {
        events.append(u"offline "_s + EndReasons::toString(reason));
    };
    client.add(invite, std::nullopt, QString());
    // Joining takes several messages each way. Ten turns leave room for them; the exact number
    // does not matter.
    for (int i = 0; i < 10; ++i)
        run();
    ASSERT_EQ(events, QStringList {u"online Groceries"_s});
    // The host counts as a peer and comes first, so the guest is at index 1.
    ASSERT_EQ(hosted->peers().size(), 2);
    EXPECT_EQ(hosted->peers()[1].id, u"gus"_s);

    const QByteArray block(1 << 20, 'x');
    // All written in one turn, so nothing drains and the bound is passed. The client must then
    // report the link as lost rather than as an ending the host chose.
    for (qsizetype queued = 0; queued <= PeerStream::maxQueuedBytes; queued += block.size())
        guestStream->write(block, {});
    EXPECT_TRUE(std::static_pointer_cast<PeerStream>(guestStream)->isClosed());
    for (int i = 0; i < 10; ++i)
        run();
    EXPECT_EQ(events, QStringList({u"online Groceries"_s, u"offline lost"_s}));
}

// MARK: Long notes

namespace {

// A note of at least `units` UTF-16 units in paragraphs of ordinary words:
// plain body text, or with some words bold or italic, links, headings,
// lists, checks and quotes.
AttributedString longNote(qsizetype units, bool styled)
{
    // A fixed seed gives the same note on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    const BlockKind kinds[] = {BlockKind::body, BlockKind::body, BlockKind::bullet, BlockKind::heading,
        BlockKind::check, BlockKind::quote};
    QList<Paragraph> paragraphs;
    qsizetype size = 0;
    // Six runs of 65 units and a newline make 391 a paragraph. For 2000 units, five paragraphs
    // give 1955, so a sixth is added and the note ends at 2346.
    while (size < units) {
        QList<velto::Run> runs;
        for (int r = 0; r < 6; ++r) {
            velto::Run run(u"some words of a sentence, caf\u00e9, and a few more to read on a line "_s,
                styled && rng() % 4 == 0, styled && rng() % 5 == 0);
            if (styled && rng() % 9 == 0)
                run.setLink(u"https://example.com/"_s + QString::number(rng() % 100));
            runs.append(run);
        }
        const Paragraph paragraph(styled ? kinds[rng() % 6] : BlockKind::body, 0, false, runs);
        size += paragraph.text().size() + 1;
        paragraphs.append(paragraph);
    }
    return Codec::attributed(RichDocument(paragraphs));
}

} // namespace

// A welcome goes through the stream a part at a time, each written before
// the next, whatever the note's size up to the most a guest may hold: the
// guest ends with the host's exact text. A note past that is refused with
// its reason before the host makes anything for it.
TEST_F(Devices, AGuestJoinsANoteOfAnySizeTheLiveSideTakesWithTheHostsExactText)
{
    ASSERT_EQ(host.network.start(secretKey('h')), std::nullopt);
    ASSERT_EQ(guest.network.start(secretKey('g')), std::nullopt);
    // 4,194,304 bytes. The two cases around it are 4096 ASCII characters below and above.
    const qsizetype oldBound = 4 << 20;
    // The sizes sit on either side of a limit where they can. For the single-message case,
    // maxMessageBytes / 6 + 1 units at six bytes each always exceed the maximum: a limit of 100
    // would give 17 units and 102 bytes.
    const struct {
        const char* name;
        AttributedString note;
        bool refused;
    } cases[] = {
        {"short, whole in its welcome", longNote(2000, true), false},
        {"just past what goes whole", AttributedString(QString(LiveSession::welcomeInlineUnits + 1, u'w')),
            false},
        {"a part's worth", AttributedString(QString(LiveWelcome::partBytes, u'p')), false},
        {"under the stream's old bound", AttributedString(QString(oldBound - 4096, u'u')), false},
        {"over the stream's old bound", AttributedString(QString(oldBound + 4096, u'o')), false},
        {"4.5 MB of plain text", longNote(4'500'000, false), false},
        {"4.9 MB of styled text", longNote(4'900'000, true), false},
        // Six bytes of JSON a unit: longer than one message may be.
        {"past one message", AttributedString(QString(SecureStream::maxMessageBytes / 6 + 1, QChar(1))),
            false},
        {"the most a guest holds", AttributedString(QString(LiveBudget::maxNoteLength, u'm')), false},
        {"past it", AttributedString(QString(LiveBudget::maxNoteLength + 1, u'm')), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The endpoint and the secret are the same in each round, and so is the invite code. That
        // is why each round has to leave and stop its session before the next one hosts.
        const Invite invite(host.network.endpointID(), QByteArray(Invite::secretBytes, 'n'));
        const auto hosted = LiveSession::hosting(
            scheduler, test::noteText(c.note), Peer {u"host"_s, u"Hana"_s, 0, std::nullopt}, invite);
        host.hub.add(*hosted);
        LiveClient client(
            scheduler,
            [] {
                return Peer {u"gus"_s, u"Gus"_s, 0, std::nullopt};
            },
            [&](const Invite& to, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done) {
                guest.network.dial(to, std::move(sink), std::move(done));
            });
        client.textFor = [](const Invite&) { return test::noteText(); };
        std::optional<EndReason> ended;
        client.onEnded = [&](const LiveClient::LinkPtr&, EndReason reason, const std::optional<QString>&) {
            ended = reason;
        };
        const LiveClient::LinkPtr link = client.add(invite, std::nullopt, QString());
        // Ends when the guest is online or has been refused. The turn limit turns a join that
        // hangs into a failed check.
        for (int turn = 0; turn < 100000 && link->status() != LiveClient::Status::online && !ended; ++turn) {
            run();
            hosted->waitForFiles();
        }
        if (c.refused) {
            EXPECT_EQ(ended, EndReason::tooLarge);
            EXPECT_EQ(hosted->welcomesMade(), 0);
        } else {
            // Stops the test here if the guest never got in, since the next line dereferences its
            // session.
            ASSERT_EQ(link->status(), LiveClient::Status::online);
            const NoteTextStorage& text = *link->session()->text();
            // Lengths are compared first because a failure prints both numbers. The text itself is
            // compared with a plain ==, which does not print megabytes.
            EXPECT_EQ(text.length(), hosted->text()->length());
            // The same units with the same attributes, styling included.
            EXPECT_TRUE(text.attributedString() == hosted->text()->attributedString());
        }
        client.leave(invite.code());
        hosted->stop();
        run();
    }
}

} // namespace
