#include "LiveSessionTestSupport.h"
#include "core/LiveWelcome.h"

#include "StreamTestSupport.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

using W = WireMessage;
using State = LiveSession::State;

Peer joined(const QString& id, qint64 colour, PeerRole role = PeerRole::editor)
{
    return Peer {id, id.toUpper(), colour, role};
}

const Peer hostPeer {u"host"_s, u"Hana"_s, LiveSession::palette[0], PeerRole::host};

} // namespace

TEST(LiveSessionHost, WelcomeCarriesTheNoteAndTheList)
{
    LiveNet net(u"Hello"_s);
    test::edit(*net.host, insertAt(5, u" world"_s));
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    const auto welcome = a.heard.last<W::Welcome>();
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->you, joined(u"a"_s, LiveSession::palette[1]));
    EXPECT_EQ(welcome->peers, QList<Peer>({hostPeer, welcome->you}));
    EXPECT_EQ(welcome->revision, 1);
    EXPECT_EQ(welcome->doc.toJson(false), contents(*net.host));
    EXPECT_EQ(text(*net.host), u"Hello world"_s);
    EXPECT_EQ(net.hostReported.peers, QList<QList<Peer>> {welcome->peers});

    // The colour and role a guest claims are not its to choose.
    LiveNet::RawGuest& b = net.hello(Peer {u"b"_s, u"B"_s, 0x123456, PeerRole::host});
    EXPECT_EQ(b.you(), joined(u"b"_s, LiveSession::palette[2]));
    EXPECT_EQ(b.heard.types(), QStringList {u"welcome"_s});
    EXPECT_EQ(a.heard.last<W::Peers>()->peers, net.host->peers());
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"a"_s, u"b"_s}));
}

TEST(LiveSessionHost, ColoursRunOutThenRepeatByCount)
{
    LiveNet net;
    QList<qint64> colours;
    for (int i = 1; i <= 8; ++i)
        colours.append(net.hello(person(u"g%1"_s.arg(i))).you()->color);
    const auto& p = LiveSession::palette;
    // Eight participants hold all seven colours; the ninth gets index 8 % 7.
    EXPECT_EQ(colours, QList<qint64>({p[1], p[2], p[3], p[4], p[5], p[6], p[0], p[1]}));

    // A colour that leaves is free again.
    net.raws[2]->send(W::Bye {EndReason::left, std::nullopt});
    net.drain();
    EXPECT_EQ(net.hello(person(u"late"_s)).you()->color, p[3]);
}

TEST(LiveSessionHost, RefusesAnotherProtocolVersion)
{
    for (const qint64 version : {2, 4}) {
        LiveNet net;
        LiveNet::RawGuest& raw = net.hello(person(u"old"_s), version);
        EXPECT_EQ(raw.heard.messages, QList<W>({W::Bye {EndReason::version, std::nullopt}})) << version;
        EXPECT_TRUE(raw.link.isClosed()) << version;
        EXPECT_EQ(ids(net.host->peers()), QStringList {u"host"_s}) << version;
        EXPECT_TRUE(net.hostReported.peers.isEmpty()) << version;
    }
}

TEST(LiveSessionHost, RefusesAHelloUnderTheHostsOwnId)
{
    LiveNet net;
    LiveNet::RawGuest& raw = net.hello(person(u"host"_s, u"Impostor"_s));
    EXPECT_TRUE(raw.heard.messages.isEmpty());
    EXPECT_TRUE(raw.link.isClosed());
    EXPECT_EQ(net.host->peers(), QList<Peer> {hostPeer});
    EXPECT_TRUE(net.hostReported.peers.isEmpty());
}

// A refusal puts the channel out at once: a second hello in the same chunk,
// sent before the farewell could be written, joins nothing.
TEST(LiveSessionHost, RefusedChannelCannotHelloAgain)
{
    const struct {
        const char* name;
        W first;
    } cases[] = {
        {"version", W::Hello {person(u"a"_s), 2}},
        {"banned", W::Hello {person(u"banned"_s), 3}},
    };
    for (const auto& c : cases) {
        LiveNet net;
        net.hello(person(u"banned"_s));
        net.host->remove(u"banned"_s);
        net.drain();
        LiveNet::RawGuest& raw = net.connect();
        net.drain();
        raw.send(c.first);
        raw.send(W::Hello {person(u"other"_s), 3});
        net.drain();
        EXPECT_EQ(raw.heard.types(), QStringList {u"bye"_s}) << c.name;
        EXPECT_EQ(ids(net.host->peers()), QStringList {u"host"_s}) << c.name;
    }
}

TEST(LiveSessionHost, RemovedGuestIsBannedUntilANewLink)
{
    LiveNet net;
    LiveNet::Guest& a = net.join(person(u"a"_s));
    LiveNet::Guest& b = net.join(person(u"b"_s));
    net.drain();
    net.hostReported.peers.clear();

    net.host->remove(u"a"_s);
    net.host->remove(u"nobody"_s);
    net.drain();
    EXPECT_EQ(a.session->state(), State::ended(EndReason::removed, u"Hana"_s));
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"b"_s}));
    EXPECT_EQ(net.hostReported.peers.size(), 1);
    EXPECT_EQ(b.session->peers(), net.host->peers());

    LiveNet::Guest& again = net.join(person(u"a"_s));
    LiveNet::Guest& nobody = net.join(person(u"nobody"_s));
    net.drain();
    EXPECT_EQ(again.session->state(), State::ended(EndReason::removed, u"Hana"_s));
    EXPECT_EQ(nobody.session->state(), State::live()) << "an id with no channel is not banned";

    const Invite renewed = net.host->newLink();
    LiveNet::Guest& back = net.join(person(u"a"_s), renewed);
    net.drain();
    EXPECT_EQ(back.session->state(), State::live());
    EXPECT_EQ(b.session->state(), State::live()) << "guests already in keep their channel";
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"b"_s, u"nobody"_s, u"a"_s}));
}

// What a dropped guest sent before its farewell was written is not taken.
TEST(LiveSessionHost, DroppedChannelIsNotHeardAgain)
{
    const struct {
        const char* name;
        std::function<void(LiveNet&, LiveNet::RawGuest&)> drop;
    } cases[] = {
        {"removed", [](LiveNet& net, LiveNet::RawGuest&) { net.host->remove(u"a"_s); }},
        {"late viewer edit",
            [](LiveNet& net, LiveNet::RawGuest& a) {
                net.host->setRole(u"a"_s, PeerRole::viewer);
                a.send(W::Op {0, insertAt(0, u"late "_s)});
                a.link.stepToHost();
            }},
    };
    for (const auto& c : cases) {
        LiveNet net(u"text"_s);
        LiveNet::RawGuest& a = net.hello(person(u"a"_s));
        LiveNet::RawGuest& b = net.hello(person(u"b"_s));
        net.hostReported = {};
        c.drop(net, a);
        a.send(W::Op {0, insertAt(0, u"X"_s)});
        a.send(W::Cursor {u"a"_s, 1, 0});
        a.send(W::Hello {person(u"a2"_s), 3});
        a.link.stepToHost();
        EXPECT_EQ(text(*net.host), u"text"_s) << c.name;
        EXPECT_TRUE(net.hostReported.remotes.isEmpty()) << c.name;
        EXPECT_TRUE(net.hostReported.cursors.isEmpty()) << c.name;
        EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"b"_s})) << c.name;
        net.frame();
        EXPECT_TRUE(net.hostReported.cursors.isEmpty()) << c.name;
        EXPECT_EQ(b.heard.all<W::Remote>().size(), 0) << c.name;
        EXPECT_EQ(b.heard.all<W::Cursor>().size(), 0) << c.name;
        EXPECT_TRUE(a.link.isClosed()) << c.name;
        EXPECT_EQ(a.heard.last<W::Bye>()->by, u"Hana"_s) << c.name;
    }
}

// A viewer's change is taken only when made before it heard of the
// demotion, however soon or late it comes; a client that ignores its
// read-only state is refused from the first change it bases on that news.
TEST(LiveSessionHost, ViewerChangesAreTakenOnlyWhenMadeBeforeTheDemotion)
{
    const struct {
        const char* name;
        qint64 hostEdits;
        qint64 basedOn;
        double after;
        bool applied;
    } cases[] = {
        {"sent at once on what it had heard", 0, 0, 0, false},
        {"sent long after on what it had heard", 1, 1, 10, false},
        {"in flight, on less", 1, 0, 0, true},
        {"in flight, on less, arriving late", 2, 1, 10, true},
    };
    for (const auto& c : cases) {
        LiveNet net(u"ab"_s);
        LiveNet::RawGuest& a = net.hello(person(u"a"_s));
        for (qint64 i = 0; i < c.hostEdits; ++i)
            test::edit(*net.host, insertAt(0, u"h"_s));
        net.host->setRole(u"a"_s, PeerRole::viewer);
        net.drain();
        net.scheduler.advance(c.after);
        const QString before = text(*net.host);
        a.send(W::Op {c.basedOn, insertAt(before.size(), u"X"_s)});
        net.drain();
        EXPECT_EQ(text(*net.host).count(u'X'), c.applied ? 1 : 0) << c.name;
        EXPECT_EQ(a.heard.last<W::Ack>().has_value(), c.applied) << c.name;
        if (!c.applied) {
            EXPECT_EQ(a.heard.messages.last(), W(W::Bye {EndReason::viewOnly, u"Hana"_s})) << c.name;
            EXPECT_EQ(ids(net.host->peers()), QStringList {u"host"_s}) << c.name;
            continue;
        }
        // Its next change can only follow the acknowledgement, and so the demotion.
        a.send(W::Op {net.host->server()->revision(), insertAt(0, u"sneaky "_s)});
        net.drain();
        EXPECT_FALSE(text(*net.host).contains(u"sneaky"_s)) << c.name;
        EXPECT_EQ(a.heard.messages.last(), W(W::Bye {EndReason::viewOnly, u"Hana"_s})) << c.name;
    }

    // Made an editor again, it edits; one that joined as a viewer never does.
    LiveNet net(u"ab"_s);
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    net.host->setRole(u"a"_s, PeerRole::viewer);
    net.host->setRole(u"a"_s, PeerRole::editor);
    a.send(W::Op {0, insertAt(0, u"X"_s)});
    net.drain();
    EXPECT_EQ(text(*net.host), u"Xab"_s);

    net.host->newcomerRole = PeerRole::viewer;
    LiveNet::RawGuest& v = net.hello(person(u"v"_s));
    EXPECT_EQ(v.you()->role, PeerRole::viewer);
    v.send(W::Op {1, insertAt(0, u"V"_s)});
    net.drain();
    EXPECT_EQ(v.heard.messages.last(), W(W::Bye {EndReason::viewOnly, u"Hana"_s}));
    EXPECT_EQ(text(*net.host), u"Xab"_s);
}

TEST(LiveSessionHost, StaleBaseIsRebasedAndImpossibleBaseIsOutOfStep)
{
    LiveNet net(u"abc"_s);
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    LiveNet::RawGuest& b = net.hello(person(u"b"_s));
    test::edit(*net.host, insertAt(0, u"H"_s));
    test::edit(*net.host, insertAt(4, u"H"_s));
    // Made on "abc" at revision 0.
    a.send(W::Op {0, insertAt(3, u"a"_s)});
    net.drain();
    EXPECT_EQ(text(*net.host), u"HabcHa"_s);
    EXPECT_EQ(a.heard.last<W::Ack>(), W::Ack {});
    EXPECT_EQ(b.heard.last<W::Remote>()->delta, insertAt(5, u"a"_s));

    for (const qint64 base : {qint64(-1), qint64(4)}) {
        LiveNet::RawGuest& c = net.hello(person(u"c"_s));
        c.send(W::Op {base, insertAt(0, u"no"_s)});
        net.drain();
        EXPECT_EQ(c.heard.messages.last(), W(W::Bye {EndReason::outOfStep, std::nullopt})) << base;
        EXPECT_TRUE(c.link.isClosed()) << base;
        EXPECT_EQ(text(*net.host), u"HabcHa"_s) << base;
        EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"a"_s, u"b"_s})) << base;
    }
}

TEST(LiveSessionHost, CaretIsRelayedUnderItsSendersIdWithinTheText)
{
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    const struct {
        qint64 location, length, wantLocation, wantLength;
    } cases[] = {
        {2, 1, 2, 1},
        {5, 0, 5, 0},
        {9, 3, 5, 0},
        {-4, 2, 0, 2},
        {3, -1, 3, 0},
        {4, 100, 4, 1},
        {std::numeric_limits<qint64>::min(), big, 0, 5},
    };
    LiveNet net(u"abcde"_s);
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    LiveNet::RawGuest& b = net.hello(person(u"b"_s));
    LiveNet::RawGuest& silent = net.connect();
    silent.send(W::Cursor {u"x"_s, 1, 1});
    for (const auto& c : cases) {
        a.send(W::Cursor {u"b"_s, c.location, c.length});
        net.frame();
        EXPECT_EQ(b.heard.messages.last(), W(W::Cursor {u"a"_s, c.wantLocation, c.wantLength})) << c.location;
        EXPECT_EQ(net.hostReported.cursors.last(), std::tuple(u"a"_s, c.wantLocation, c.wantLength))
            << c.location;
    }
    EXPECT_EQ(net.hostReported.cursors.size(), std::size(cases))
        << "a guest that has not said hello is not heard";
    EXPECT_TRUE(a.heard.all<W::Cursor>().isEmpty()) << "not echoed";
}

TEST(LiveSessionHost, HostEditsAndCaretReachJoinedGuests)
{
    LiveNet net(u"ab"_s);
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    LiveNet::RawGuest& waiting = net.connect();
    test::edit(*net.host, insertAt(1, u"-"_s));
    net.host->sendCursor(2, 0);
    net.drain();
    EXPECT_EQ(text(*net.host), u"a-b"_s);
    EXPECT_EQ(a.heard.messages.mid(1),
        QList<W>({W::Remote {insertAt(1, u"-"_s), u"host"_s}, W::Cursor {u"host"_s, 2, 0}}));
    EXPECT_TRUE(waiting.heard.messages.isEmpty());
    EXPECT_TRUE(net.hostReported.remotes.isEmpty()) << "the host's own edit is not a remote change";
}

TEST(LiveSessionHost, SetRoleChangesTheListOnlyWhenItChanges)
{
    LiveNet net;
    LiveNet::Guest& a = net.join(person(u"a"_s));
    net.drain();
    const int before = net.hostReported.peers.size();
    net.host->setRole(u"a"_s, PeerRole::host);
    net.host->setRole(u"a"_s, PeerRole::editor);
    net.host->setRole(u"ghost"_s, PeerRole::viewer);
    net.drain();
    EXPECT_EQ(net.hostReported.peers.size(), before);

    net.host->setRole(u"a"_s, PeerRole::viewer);
    net.drain();
    EXPECT_EQ(net.host->peers()[1].role, PeerRole::viewer);
    EXPECT_EQ(a.reported.roles, QList<PeerRole> {PeerRole::viewer});
    EXPECT_EQ(a.session->currentRole(), PeerRole::viewer);
    EXPECT_EQ(net.hostReported.peers.size(), before + 1);
}

TEST(LiveSessionHost, ByeDropsTheGuestAtOnce)
{
    LiveNet net;
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    LiveNet::RawGuest& b = net.hello(person(u"b"_s));
    a.send(W::Bye {EndReason::left, std::nullopt});
    a.link.stepToHost();
    EXPECT_TRUE(a.link.streams.fromHost->isClosed());
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"b"_s}));
    net.drain();
    EXPECT_EQ(b.heard.last<W::Peers>()->peers, net.host->peers());
}

namespace {

// How each of a crowd of raw guests fared.
struct Fared {
    qsizetype welcomed = 0;
    // Still open, told nothing but pings.
    qsizetype waiting = 0;
    qsizetype full = 0;
    qsizetype other = 0;
    bool operator==(const Fared&) const = default;
};

void PrintTo(const Fared& f, std::ostream* os)
{
    *os << f.welcomed << " welcomed, " << f.waiting << " waiting, " << f.full << " full, " << f.other
        << " other";
}

Fared fared(const std::vector<LiveNet::RawGuest*>& crowd)
{
    Fared tally;
    for (const LiveNet::RawGuest* guest : crowd) {
        const bool pingsOnly = std::all_of(guest->heard.messages.begin(), guest->heard.messages.end(),
            [](const W& m) { return m.as<W::Ping>(); });
        if (guest->you())
            ++tally.welcomed;
        else if (!guest->link.isClosed() && pingsOnly)
            ++tally.waiting;
        else if (guest->link.isClosed()
            && guest->heard.messages == QList<W> {W::Bye {EndReason::full, std::nullopt}})
            ++tally.full;
        else
            ++tally.other;
    }
    return tally;
}

// A crowd that dials in waves, each as many as may shake hands at once,
// and says hello as soon as it can.
std::vector<LiveNet::RawGuest*> crowdJoins(LiveNet& net, qsizetype size)
{
    std::vector<LiveNet::RawGuest*> crowd;
    while (qsizetype(crowd.size()) < size) {
        const std::size_t wave = crowd.size();
        for (qsizetype i = 0; i < LiveSession::maxUnauthenticated && qsizetype(crowd.size()) < size; ++i)
            crowd.push_back(&net.connect());
        net.drain();
        for (std::size_t i = wave; i < crowd.size(); ++i)
            crowd[i]->send(W::Hello {person(u"c%1"_s.arg(i)), LiveSession::protocolVersion});
        net.drain();
    }
    return crowd;
}

} // namespace

// However many come at once, every guest is welcomed, waits for a place
// (pinged meanwhile, so that it does not give up), or is told the note is full.
TEST(LiveSessionHost, ACrowdIsWelcomedQueuedOrToldTheNoteIsFull)
{
    const qsizetype places = LiveSession::maxChannels;
    const struct {
        const char* name;
        qsizetype size;
        Fared fared;
    } cases[] = {
        {"as many as the places", places, {places, 0, 0, 0}},
        {"one more", places + 1, {places, 1, 0, 0}},
        {"more than can wait", places + LiveSession::maxQueued + 3, {places, LiveSession::maxQueued, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveNet net(u"note"_s);
        const std::vector<LiveNet::RawGuest*> crowd = crowdJoins(net, c.size);
        net.pass(LiveSession::pingAfter + LiveSession::tickInterval);
        EXPECT_EQ(fared(crowd), c.fared);
        EXPECT_EQ(net.host->peers().size(), std::min(c.size, places) + 1);
        EXPECT_EQ(net.host->state(), State::live());
    }
}

// A place that comes free goes to the guest that has waited longest; one
// that leaves while it waits gives up its turn; one that waits too long is
// told the note is full and tries again later.
TEST(LiveSessionHost, GuestsWaitingForAPlaceTakeItInTurn)
{
    LiveNet net(u"note"_s);
    const std::vector<LiveNet::RawGuest*> joined = crowdJoins(net, LiveSession::maxChannels);
    LiveNet::RawGuest& leaving = net.hello(person(u"leaving"_s));
    LiveNet::RawGuest& first = net.hello(person(u"first"_s));
    LiveNet::Guest& second = net.join(person(u"second"_s));
    net.drain();
    EXPECT_EQ(fared({&leaving, &first}), (Fared {0, 2, 0, 0}));
    EXPECT_EQ(second.session->state(), State::connecting());

    leaving.send(W::Bye {EndReason::left, std::nullopt});
    net.drain();
    joined.front()->channel->close();
    net.drain();
    EXPECT_TRUE(first.you()) << "the place went to the one that waited longest";
    EXPECT_EQ(second.session->state(), State::connecting());

    // Long past its own silence limit, kept alive by the host's pings,
    // while those in the places stay.
    const auto passTalking = [&](double seconds) {
        for (; seconds > 0; seconds -= LiveSession::pingAfter) {
            for (LiveNet::RawGuest* guest : joined)
                guest->send(W::Ping {});
            first.send(W::Ping {});
            net.pass(std::min(seconds, LiveSession::pingAfter));
        }
    };
    passTalking(LiveSession::queueTimeout - 1);
    EXPECT_EQ(second.session->state(), State::connecting());
    passTalking(LiveSession::tickInterval + 1);
    EXPECT_EQ(second.session->state(), State::ended(EndReason::full));
    EXPECT_EQ(net.host->peers().size(), LiveSession::maxChannels + 1);
}

// A guest back before its old link is found dead takes that link's place,
// even when every place is taken; someone else saying its name does not.
TEST(LiveSessionHost, AReturningGuestTakesItsOldPlaceInAFullSession)
{
    LiveNet net(u"note"_s);
    const QByteArray end = "a-endpoint";
    LiveNet::RawGuest& old = net.hello(person(u"a"_s), LiveSession::protocolVersion, end);
    crowdJoins(net, LiveSession::maxChannels - 1);
    LiveNet::RawGuest& impostor = net.hello(person(u"a"_s), LiveSession::protocolVersion, "elsewhere");
    LiveNet::RawGuest& back = net.hello(person(u"a"_s), LiveSession::protocolVersion, end);
    EXPECT_TRUE(back.you());
    EXPECT_TRUE(old.link.isClosed());
    EXPECT_FALSE(impostor.you());
    EXPECT_EQ(net.host->peers().size(), LiveSession::maxChannels + 1);
}

// Someone who knows only the session id gets through the hub and the
// handshake, but never shows the key: its streams have a few places of their
// own, the oldest giving way to the newest, each for a short while, and a
// first frame no longer than a hello needs.
TEST(LiveSessionHost, StreamsWithoutTheKeyHoldNoPlaceForLong)
{
    LiveNet net;
    struct Intruder {
        std::shared_ptr<MemoryStream> stream = std::make_shared<MemoryStream>();
        std::shared_ptr<StreamHandle> handle;
    };
    const auto handshake = [&](quint32 frameLength) {
        QByteArray header(4, '\0');
        qToBigEndian(frameLength, header.data());
        return net.host->invite().sessionID().toUtf8() + "VLT3" + QByteArray(32, 'n') + header;
    };
    std::vector<Intruder> intruders(LiveSession::maxUnauthenticated + 16);
    for (Intruder& in : intruders) {
        in.handle = std::make_shared<StreamHandle>(net.hub.accept(in.stream));
        in.handle->data(handshake(1000));
    }
    const auto open = [&] {
        return std::count_if(
            intruders.begin(), intruders.end(), [](const auto& in) { return !in.stream->isClosed(); });
    };
    EXPECT_EQ(open(), LiveSession::maxUnauthenticated);

    LiveNet::Guest& invited = net.join(person(u"g"_s));
    net.drain();
    EXPECT_EQ(invited.session->state(), State::live());
    EXPECT_EQ(open(), LiveSession::maxUnauthenticated - 1);

    // Trickling bytes does not keep a place past the deadline.
    for (int i = 0; i < 4; ++i) {
        net.scheduler.advance(LiveSession::authenticationTimeout / 4 - 0.01);
        for (Intruder& in : intruders)
            in.handle->data("x");
        net.drain();
    }
    EXPECT_EQ(open(), LiveSession::maxUnauthenticated - 1);
    net.scheduler.advance(0.04);
    EXPECT_EQ(open(), 0);
    // Nothing but the handshake, and for those pushed out a farewell that
    // only a holder of the key could read.
    const auto handshakeOnly = std::count_if(intruders.begin(), intruders.end(),
        [](const Intruder& in) { return in.stream->wire.size() == SecureStream::helloBytes; });
    EXPECT_EQ(handshakeOnly, LiveSession::maxUnauthenticated - 1);
    for (const Intruder& in : intruders)
        EXPECT_LT(in.stream->wire.size(), SecureStream::helloBytes + 64);
    EXPECT_EQ(invited.session->state(), State::live());
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"g"_s}));

    // A first frame is refused from its length alone, before any of it is held.
    const struct {
        quint32 length;
        bool refused;
    } cases[] = {
        {LiveSession::firstFrameLimit, false},
        {LiveSession::firstFrameLimit + 1, true},
        {SecureStream::maxFrameLength, true},
    };
    for (const auto& c : cases) {
        auto stream = std::make_shared<MemoryStream>();
        const StreamHandle handle = net.hub.accept(stream);
        handle.data(handshake(c.length));
        EXPECT_EQ(stream->isClosed(), c.refused) << c.length;
    }

    // Once the key is shown, frames of any size are taken.
    const QString pasted(LiveSession::firstFrameLimit, u'p');
    test::edit(*invited.session, insertAt(0, pasted));
    net.drain();
    EXPECT_EQ(text(*net.host), pasted);
}

// A guest whose handshake is done and whose hello is on its way is not
// pushed out by streams without the key that arrive meanwhile, whether they
// stop at the preamble or finish a handshake of their own.
TEST(LiveSessionHost, StreamsWithoutTheKeyCannotPushOutAGuestAboutToSayHello)
{
    const struct {
        const char* name;
        QByteArray afterPreamble;
        bool oneStranger;
    } cases[] = {
        {"preambles from one stranger", {}, true},
        {"handshakes from one stranger", "VLT3" + QByteArray(32, 'n'), true},
        {"preambles from as many strangers", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveNet net;
        LiveNet::Guest& guest = net.join(person(u"g"_s), std::nullopt, QByteArray("guest-endpoint"));
        guest.link.stepToHost();
        guest.link.stepToGuest();
        ASSERT_TRUE(guest.link.streams.fromGuest->hasPending()) << "the hello is on its way";

        std::vector<std::shared_ptr<MemoryStream>> strangers;
        for (qsizetype i = 0; i < LiveSession::maxUnauthenticated; ++i) {
            strangers.push_back(std::make_shared<MemoryStream>());
            const QByteArray remote
                = c.oneStranger ? QByteArray("stranger") : "stranger-" + QByteArray::number(i);
            net.hub.accept(strangers.back(), remote)
                .data(net.host->invite().sessionID().toUtf8() + c.afterPreamble);
        }
        net.drain();
        EXPECT_EQ(guest.session->state(), State::live());
        EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"g"_s}));
        EXPECT_LT(
            std::count_if(strangers.begin(), strangers.end(), [](const auto& s) { return !s->isClosed(); }),
            LiveSession::maxUnauthenticated);
    }
}

// A guest that reconnects before its old link is noticed dead replaces
// itself; the old channel is closed and can no longer speak for it.
TEST(LiveSessionHost, ReconnectingGuestReplacesItsOldChannel)
{
    LiveNet net(u"ab"_s);
    LiveNet::RawGuest& old = net.hello(person(u"a"_s));
    LiveNet::RawGuest& b = net.hello(person(u"b"_s));
    // Still on its way when the guest reconnects.
    old.send(W::Op {0, insertAt(0, u"old"_s)});
    const auto settle = [&](Connection& link) {
        while (link.step())
            net.scheduler.runPending();
    };

    LiveNet::RawGuest& fresh = net.connect();
    settle(fresh.link);
    fresh.send(W::Hello {person(u"a"_s), 3});
    settle(fresh.link);
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ(fresh.you()->color, LiveSession::palette[3]) << "chosen afresh";
    EXPECT_TRUE(old.link.streams.fromHost->isClosed());

    old.link.stepToHost();
    old.channel->close();
    settle(old.link);
    net.drain();
    EXPECT_EQ(text(*net.host), u"ab"_s);
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ(b.heard.last<W::Peers>()->peers, net.host->peers());

    fresh.send(W::Op {0, insertAt(0, u"new"_s)});
    net.drain();
    EXPECT_EQ(text(*net.host), u"newab"_s);
}

// One hello per channel: a second one, whatever it names, closes the
// channel instead of costing the whole note again.
TEST(LiveSessionHost, ASecondHelloClosesTheChannel)
{
    for (const QString& second : {u"a"_s, u"alias"_s}) {
        LiveNet net(u"note"_s);
        LiveNet::RawGuest& a = net.hello(person(u"a"_s));
        LiveNet::RawGuest& b = net.hello(person(u"b"_s));
        const qsizetype written = a.link.streams.fromHost->wire.size();
        a.send(W::Hello {person(second), 3});
        a.send(W::Hello {person(second), 3});
        net.drain();
        EXPECT_EQ(a.heard.types(), QStringList({u"welcome"_s, u"peers"_s})) << second.toStdString();
        EXPECT_EQ(a.link.streams.fromHost->wire.size(), written) << second.toStdString();
        EXPECT_TRUE(a.link.isClosed()) << second.toStdString();
        EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"b"_s})) << second.toStdString();
        EXPECT_EQ(b.heard.last<W::Peers>()->peers, net.host->peers()) << second.toStdString();
    }
}

// A participant is bound to the remote end it came from when the transport
// can tell: a hello under its id from elsewhere is refused, and removing it
// bans that end whatever id it claims next. Without remote ids an id is all
// there is to go by.
TEST(LiveSessionHost, ParticipantsAreBoundToTheirRemoteEnd)
{
    const QByteArray alice = "alice-endpoint";
    const struct {
        const char* name;
        std::optional<QByteArray> first;
        std::optional<QByteArray> second;
        bool takesOver;
    } claims[] = {
        {"no remote ids", std::nullopt, std::nullopt, true},
        {"same remote end", alice, alice, true},
        {"another remote end", alice, QByteArray("mallory-endpoint"), false},
        {"no remote end against one", alice, std::nullopt, false},
    };
    for (const auto& c : claims) {
        LiveNet net;
        LiveNet::RawGuest& a = net.hello(person(u"a"_s, u"Alice"_s), 3, c.first);
        LiveNet::RawGuest& claim = net.hello(person(u"a"_s, u"Mallory"_s), 3, c.second);
        EXPECT_EQ(claim.you().has_value(), c.takesOver) << c.name;
        EXPECT_EQ(a.link.isClosed(), c.takesOver) << c.name;
        EXPECT_EQ(claim.link.isClosed(), !c.takesOver) << c.name;
        EXPECT_EQ(net.host->peers().last().name, c.takesOver ? u"Mallory"_s : u"Alice"_s) << c.name;
        EXPECT_EQ(net.host->peers().size(), 2) << c.name;
    }

    const struct {
        const char* name;
        std::optional<QByteArray> remote;
        bool banned;
    } returns[] = {
        {"no remote id", std::nullopt, false},
        {"remote id", alice, true},
    };
    for (const auto& c : returns) {
        LiveNet net;
        net.join(person(u"a"_s), std::nullopt, c.remote);
        net.drain();
        net.host->remove(u"a"_s);
        net.drain();
        LiveNet::Guest& back = net.join(person(u"a-again"_s), std::nullopt, c.remote);
        net.drain();
        EXPECT_EQ(
            back.session->state(), c.banned ? State::ended(EndReason::removed, u"Hana"_s) : State::live())
            << c.name;

        const Invite renewed = net.host->newLink();
        LiveNet::Guest& renewedBack = net.join(person(u"a-third"_s), renewed, c.remote);
        net.drain();
        EXPECT_EQ(renewedBack.session->state(), State::live()) << c.name;
    }
}

// A change that no longer fits one message cannot be sent to a guest: the
// guest is told why instead of being left to dial again for ever, and one
// that joins afterwards takes the note in parts. A note past what any guest
// may hold is refused before anything is made for it, and an edit too large
// to send ends the guest that made it.
TEST(LiveSessionHost, ANoteTooLargeToSendEndsItsGuestsWithTheReason)
{
    const QString huge = beyondOneFrame();
    {
        LiveNet net(u"note"_s);
        LiveNet::Guest& early = net.join(person(u"a"_s));
        net.drain();
        test::edit(*net.host, insertAt(0, huge));
        net.drain();
        EXPECT_EQ(early.session->state(), State::ended(EndReason::tooLarge, u"Hana"_s));
        EXPECT_EQ(ids(net.host->peers()), QStringList {u"host"_s});

        LiveNet::Guest& late = net.join(person(u"b"_s));
        net.settle();
        EXPECT_EQ(late.session->state(), State::live());
        EXPECT_EQ(text(*late.session), text(*net.host));
        EXPECT_EQ(ids(net.host->peers()), (QStringList {u"host"_s, u"b"_s}));
        // Older apps take a note only whole, in one message.
        LiveNet::RawGuest& old = net.hello(person(u"o"_s));
        net.settle();
        EXPECT_EQ(old.heard.messages, QList<W>({W::Bye {EndReason::version, std::nullopt}}));

        test::edit(*net.host, insertAt(0, QString(LiveBudget::maxNoteLength - huge.size() - 3, u'y')));
        net.settle();
        LiveNet::Guest& beyond = net.join(person(u"c"_s));
        net.drain();
        EXPECT_EQ(beyond.session->state(), State::ended(EndReason::tooLarge, u"Hana"_s));
        EXPECT_EQ(net.host->welcomesMade(), 1) << "nothing was made for the note past the limit";
    }
    LiveNet net(u"note"_s);
    LiveNet::Guest& guest = net.join(person(u"a"_s));
    LiveNet::Guest& other = net.join(person(u"b"_s));
    net.drain();
    test::edit(*guest.session, insertAt(0, huge));
    net.drain();
    EXPECT_EQ(guest.session->state(), State::ended(EndReason::tooLarge));
    EXPECT_EQ(text(*net.host), u"note"_s);
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"b"_s}));
    EXPECT_EQ(other.session->state(), State::live());
}

// A long note's welcome is made off the main thread; an edit made meanwhile
// is held back behind it, and the guest opens every frame in order.
TEST(LiveSessionHost, ALongNotesWelcomeGoesOutFirstAndWhatFollowsStillOpens)
{
    LiveNet net(QString(LiveSession::welcomeInlineUnits + 1, u'x'));
    // Shared a moment ago: what the host makes ready on sharing is ready.
    net.settle();
    LiveNet::Guest& guest = net.join(person(u"a"_s));
    // Only the bytes move: the welcome's last step on the main thread waits.
    for (int i = 0; i < 20 && net.host->peers().size() < 2; ++i)
        guest.link.step();
    ASSERT_EQ(net.host->peers().size(), 2);
    test::edit(*net.host, insertAt(0, u"ab"_s));
    net.settle();
    EXPECT_EQ(guest.session->state(), State::live());
    EXPECT_EQ(text(*guest.session), text(*net.host));
    EXPECT_TRUE(text(*guest.session).startsWith(u"abx"_s));
}

// What the host makes ready for a long note's welcomes is made off the main
// thread when the note is shared: guests that say hello before it is done
// wait for it and are welcomed with the note as it is then; one that says
// hello twice meanwhile, or says more while it waits than any guest does, is
// let go.
TEST(LiveSessionHost, GuestsWhoComeBeforeALongNoteIsReadyWaitForIt)
{
    LiveNet net(QString(LiveSession::welcomeInlineUnits + 1, u'x'));
    LiveNet::Guest& first = net.join(person(u"a"_s));
    LiveNet::Guest& second = net.join(person(u"b"_s));
    LiveNet::RawGuest& twice = net.connect();
    LiveNet::RawGuest& flood = net.connect();
    // Only the bytes move: what the file queue made has not come back.
    const auto step = [&] {
        for (int i = 0; i < 20; ++i) {
            for (Connection* link : net.connections)
                link->step();
        }
    };
    step();
    twice.send(WireMessage::Hello {person(u"t"_s), LiveSession::protocolVersion});
    twice.send(WireMessage::Hello {person(u"t"_s), LiveSession::protocolVersion});
    flood.send(WireMessage::Hello {person(u"f"_s), LiveSession::protocolVersion});
    // Each well within a frame's limit, together past a waiting guest's share.
    const QString name(LiveSession::firstFrameLimit / 2, u'n');
    for (qint64 said = 0; said <= LiveSession::waitingBytes; said += name.size())
        flood.send(WireMessage::NoFile {name});
    step();
    EXPECT_EQ(ids(net.host->peers()), QStringList {u"host"_s});
    EXPECT_EQ(first.session->state().kind(), State::Kind::connecting);
    test::edit(*net.host, insertAt(0, u"ab"_s));
    net.settle();
    for (const LiveNet::Guest* guest : {&first, &second}) {
        EXPECT_EQ(guest->session->state(), State::live());
        EXPECT_EQ(contents(*guest->session), contents(*net.host));
    }
    EXPECT_EQ(ids(net.host->peers()), (QStringList {u"host"_s, u"a"_s, u"b"_s}));
    for (const LiveNet::RawGuest* raw : {&twice, &flood}) {
        EXPECT_TRUE(raw->channel->isClosed());
        EXPECT_FALSE(raw->heard.last<WireMessage::Welcome>());
    }
}

// A long note's runs are copied into room made ready beforehand: a note
// that gained many more runs since, and the guest after that, are still
// welcomed with the note as it is.
TEST(LiveSessionHost, LongNotesWelcomeEachGuestWithTheNoteAsItIs)
{
    LiveNet net(QString(LiveSession::welcomeInlineUnits + 1, u'x'));
    net.settle();
    Delta styled;
    for (int i = 0; i < 500; ++i)
        styled.retain(1, AttrMap {{u"b"_s, AttrValue::boolean(true)}}).retain(1);
    test::edit(*net.host, styled);
    LiveNet::Guest& first = net.join(person(u"a"_s));
    net.settle();
    test::edit(*net.host, insertAt(3, u"i"_s, AttrMap {{u"i"_s, AttrValue::boolean(true)}}));
    LiveNet::Guest& second = net.join(person(u"b"_s));
    net.settle();
    for (const LiveNet::Guest* guest : {&first, &second}) {
        EXPECT_EQ(guest->session->state(), State::live());
        EXPECT_EQ(contents(*guest->session), contents(*net.host));
    }
}

// A long note's welcome is made once for the revision guests join at, and
// every guest waiting for it is sent it, each part once the one before is
// written; a guest whose app takes no parts gets the note whole in its
// welcome, or, past one message, is told to update.
TEST(LiveSessionHost, ALongNoteIsMadeOncePerRevisionForEveryGuestJoiningAtIt)
{
    LiveNet net(QString(LiveSession::welcomeInlineUnits + 1000, u'w'));
    Delta styled;
    for (int i = 0; i < 300; ++i)
        styled.retain(100).retain(5, AttrMap {{u"b"_s, AttrValue::boolean(true)}});
    test::edit(*net.host, styled);
    net.settle();
    QList<LiveNet::Guest*> guests;
    for (const char* id : {"a", "b", "c"})
        guests.append(&net.join(person(QString::fromLatin1(id))));
    LiveNet::RawGuest& old = net.hello(person(u"o"_s));
    net.settle();
    EXPECT_EQ(net.host->welcomesMade(), 1);
    test::edit(*net.host, insertAt(5, u"new "_s));
    guests.append(&net.join(person(u"d"_s)));
    net.settle();
    guests.append(&net.join(person(u"e"_s)));
    net.settle();
    EXPECT_EQ(net.host->welcomesMade(), 2) << "the second guest at that revision took the welcome made";
    for (const LiveNet::Guest* guest : std::as_const(guests)) {
        EXPECT_EQ(guest->session->state(), State::live());
        EXPECT_EQ(contents(*guest->session), contents(*net.host));
    }
    const std::optional<W::Welcome> whole = old.heard.last<W::Welcome>();
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->parts, 0);
    EXPECT_TRUE(old.heard.all<W::Part>().isEmpty());
    NoteTextStorage taken;
    taken.applyRemote(whole->doc);
    for (const W::Remote& remote : old.heard.all<W::Remote>())
        taken.applyRemote(remote.delta);
    EXPECT_EQ(Delta::document(taken.attributedString()).toJson(false), contents(*net.host));
}

// Before its welcome is out a guest says little; memory for what it says
// stays bounded whatever it sends. One that sends a frame longer than a
// hello needs, or more than its share, is let go; once all the waiting
// guests together have said too much, so is the one that said the most. A
// guest that only said hello is welcomed all the same.
TEST(LiveSessionHost, AWaitingGuestThatSaysTooMuchIsLetGo)
{
    const QString half(LiveSession::firstFrameLimit / 2 - 100, u'n');
    const struct {
        const char* name;
        int talkers;
        // Half-frame messages each talker sends.
        qint64 messages;
        bool oneLongFrame;
    } cases[] = {
        {"a frame too long", 1, 0, true},
        {"past its own share", 1, LiveSession::waitingBytes / half.size() + 1, false},
        {"past everyone's share", 12, LiveSession::waitingBytes * 3 / 4 / half.size(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveNet net(QString(LiveSession::welcomeInlineUnits + 1, u'x'));
        LiveNet::Guest& honest = net.join(person(u"h"_s));
        // Only the bytes move: the welcome is still being made.
        const auto step = [&] {
            for (int i = 0; i < 20; ++i) {
                for (Connection* link : net.connections)
                    link->step();
            }
        };
        step();
        QList<LiveNet::RawGuest*> talkers;
        for (int i = 0; i < c.talkers; ++i) {
            talkers.append(&net.connect(std::nullopt, "talker-" + QByteArray::number(i)));
            step();
            talkers[i]->send(
                WireMessage::Hello {person(u"t%1"_s.arg(i)), LiveSession::protocolVersion, true});
            step();
        }
        for (qint64 m = 0; m < c.messages; ++m) {
            for (LiveNet::RawGuest* talker : std::as_const(talkers))
                talker->send(WireMessage::NoFile {half});
            step();
        }
        if (c.oneLongFrame)
            talkers[0]->send(WireMessage::NoFile {QString(LiveSession::firstFrameLimit, u'n')});
        step();
        qint64 stillSaid = 0;
        int letGo = 0;
        for (const LiveNet::RawGuest* talker : std::as_const(talkers)) {
            if (talker->link.isClosed())
                ++letGo;
            else
                stillSaid += talker->link.streams.fromGuest->wire.size();
        }
        EXPECT_GE(letGo, 1);
        if (c.talkers > 1) {
            EXPECT_LT(letGo, c.talkers) << "only as many as it takes";
        }
        EXPECT_LE(stillSaid, LiveSession::allWaitingBytes);
        net.settle();
        EXPECT_EQ(honest.session->state(), State::live());
        EXPECT_EQ(text(*honest.session), text(*net.host));
        for (const LiveNet::RawGuest* talker : std::as_const(talkers)) {
            if (talker->link.isClosed()) {
                EXPECT_FALSE(talker->heard.last<W::Welcome>());
            }
        }
        // Let go for what it said: its remote end is kept out a while.
        LiveNet::RawGuest& again = net.connect(std::nullopt, "talker-0");
        net.drain();
        EXPECT_EQ(again.link.streams.fromHost->wire.isEmpty(), talkers[0]->link.isClosed());
    }
}

// MARK: A guest that sends more than any person would

namespace {

using Limit = LiveSession::Limit;
using Told = QList<std::pair<QString, Limit>>;

// What the host was told of the guests it limited.
struct LimitsTold {
    Told told;
    explicit LimitsTold(LiveSession& host)
    {
        host.onGuestLimited = [this](const Peer& guest, Limit limit) { told.append({guest.id, limit}); };
    }
};

} // namespace

// Guests that stop reading, or read too slowly, while another types as fast
// as it may: the host holds no more than a guest's bound for each, lets it
// go and releases the history it kept for it; one that reads again hears
// why, and joins again once its hold-off is over.
TEST(LiveSessionHost, AGuestThatStopsReadingIsLetGoWithinItsBound)
{
    const QString paste(64 << 10, u'p');
    const struct {
        const char* name;
        qsizetype noteLength;
        // Bytes it reads a second once it slows down; 0 for none.
        qsizetype reads;
        bool typing;
        bool welcomedFirst;
        double within;
    } cases[] = {
        {"mid-welcome, while another types", LiveSession::welcomeInlineUnits * 4, 0, true, false, 30},
        {"once welcomed, while another types", 100, 0, true, true, 30},
        {"once welcomed, in a quiet note", 100, 0, false, true,
            LiveSession::pingAfter + LiveSession::stallLimit + 2 * LiveSession::tickInterval},
        {"a welcome read a little at a time", LiveSession::welcomeInlineUnits * 40, 16 << 10, false, false,
            LiveSession::welcomeLimit + 2 * LiveSession::tickInterval},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveNet net(QString(c.noteLength, u'n'));
        LimitsTold limits(*net.host);
        net.settle();
        LiveNet::Guest& typist = net.join(person(u"t"_s));
        net.settle();
        const QByteArray end = "slow-endpoint";
        LiveNet::RawGuest& slow = net.connect(std::nullopt, end);
        net.drain();
        slow.send(W::Hello {person(u"s"_s), LiveSession::protocolVersion, true});
        if (c.welcomedFirst)
            net.settle();
        else
            slow.link.stepToHost();
        slow.link.guestReads = 0;
        // What the file queue makes comes back; the slow link never goes idle.
        const auto settle = [&] {
            do
                net.drain();
            while (net.host->waitForFiles());
        };
        settle();

        const double start = net.scheduler.now();
        qsizetype mostUnread = 0;
        while (net.scheduler.now() - start < c.within && limits.told.isEmpty()) {
            if (c.typing)
                test::edit(*typist.session, insertAt(0, paste));
            // It says it is there, as a client that stopped reading still may.
            slow.send(W::Ping {});
            typist.session->tick();
            slow.link.guestReads = c.reads / 4;
            net.scheduler.advance(0.25);
            settle();
            slow.link.guestReads = 0;
            mostUnread = std::max(mostUnread, slow.link.streams.fromHost->unread());
        }
        EXPECT_EQ(limits.told, (Told {{u"s"_s, Limit::fellBehind}}));
        EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"t"_s}));
        EXPECT_TRUE(slow.link.streams.fromHost->isClosed());
        // A part of the welcome or a change it was taking, and its bound behind that.
        EXPECT_LE(mostUnread, LiveSession::maxBytesBehind + 2 * LiveWelcome::partBytes);
        EXPECT_EQ(net.host->server()->oldest(), net.host->server()->revision()) << "no history kept for it";
        EXPECT_EQ(typist.session->state(), State::live());

        slow.link.guestReads = -1;
        net.settle();
        EXPECT_EQ(slow.heard.messages.last(), W(W::Bye {EndReason::outOfStep, std::nullopt}));
        net.pass(LiveHoldOff::first);
        LiveNet::Guest& again = net.join(person(u"s"_s), std::nullopt, end);
        net.settle();
        EXPECT_EQ(again.session->state(), State::live());
        EXPECT_EQ(text(*again.session), text(*net.host));
    }
}

// Rebasing costs one transformation per change the guest had not seen: a
// guest that keeps naming a revision older than it is known to have would
// make the host pay for its whole history again with every change.
TEST(LiveSessionHost, AChangeOnARevisionTheGuestKnewToBeStaleIsOutOfStep)
{
    LiveNet net(u"abc"_s);
    LimitsTold limits(*net.host);
    LiveNet::Guest& honest = net.join(person(u"h"_s));
    net.drain();
    LiveNet::RawGuest& stale = net.hello(person(u"s"_s));
    const qint64 welcomed = stale.heard.last<W::Welcome>()->revision;
    test::edit(*net.host, insertAt(0, u"H"_s));
    // Not yet seen when it was made: rebased as ever.
    stale.send(W::Op {welcomed, insertAt(3, u"1"_s)});
    net.drain();
    EXPECT_EQ(text(*net.host), u"Habc1"_s);
    EXPECT_EQ(stale.heard.all<W::Ack>().size(), 1);

    // Its own change made the revision it now has; what it sends on the
    // one before is refused, and nothing after it in the same burst counts.
    for (int i = 0; i < 3; ++i)
        stale.send(W::Op {welcomed, insertAt(3, u"2"_s)});
    net.drain();
    EXPECT_EQ(stale.heard.messages.last(), W(W::Bye {EndReason::outOfStep, std::nullopt}));
    EXPECT_TRUE(stale.link.isClosed());
    EXPECT_EQ(text(*net.host), u"Habc1"_s);
    EXPECT_EQ(limits.told, (Told {{u"s"_s, Limit::outOfStep}}));
    EXPECT_EQ(text(*honest.session), text(*net.host));
    EXPECT_EQ(honest.session->state(), State::live());
}

TEST(LiveSessionHost, HistoryKeepsWhatTheGuestFurthestBehindMayStillNeed)
{
    LiveNet net(u"note"_s);
    const SyncServer& server = *net.host->server();
    for (int i = 0; i < 3; ++i)
        test::edit(*net.host, insertAt(0, u"h"_s));
    EXPECT_EQ(server.entries(), 0) << "nobody joined needs any";
    EXPECT_EQ(server.revision(), 3);

    LiveNet::Guest& quiet = net.join(person(u"q"_s));
    LiveNet::RawGuest& behind = net.hello(person(u"b"_s));
    net.drain();
    for (int i = 0; i < 5; ++i)
        test::edit(*net.host, insertAt(0, u"h"_s));
    net.drain();
    EXPECT_EQ(server.entries(), 5) << "both may still send a change made at revision 3";
    test::edit(*quiet.session, insertAt(0, u"q"_s));
    net.drain();
    EXPECT_EQ(server.entries(), 6) << "the raw guest still may";
    behind.send(W::Op {3, insertAt(0, u"b"_s)});
    net.drain();
    EXPECT_EQ(server.oldest(), 9) << "the quiet guest's change made revision 9";
    test::edit(*quiet.session, insertAt(0, u"q"_s));
    net.drain();
    EXPECT_EQ(server.oldest(), 10) << "the raw guest's change made revision 10";
    behind.send(W::Bye {EndReason::left, std::nullopt});
    net.drain();
    EXPECT_EQ(server.entries(), 0) << "the quiet guest has had every change since";
    EXPECT_EQ(text(*quiet.session), text(*net.host));

    // However far behind a guest may be, the history has a bound: a guest
    // behind it is out of step and joins again.
    LiveNet::RawGuest& far = net.hello(person(u"f"_s));
    const qint64 welcomed = far.heard.last<W::Welcome>()->revision;
    for (qsizetype i = 0; i <= SyncServer::maxEntries; ++i)
        test::edit(*net.host, insertAt(0, u"h"_s));
    net.drain();
    EXPECT_EQ(server.entries(), SyncServer::maxEntries);
    EXPECT_EQ(server.oldest(), welcomed + 1);
    far.send(W::Op {welcomed, insertAt(0, u"f"_s)});
    net.drain();
    EXPECT_EQ(far.heard.messages.last(), W(W::Bye {EndReason::outOfStep, std::nullopt}));
    EXPECT_EQ(quiet.session->state(), State::live());
    EXPECT_EQ(text(*quiet.session), text(*net.host));
}

// A guest that types faster than anyone can is held to its budget, not let
// go: it waits for each change to be taken and composes what it types
// meanwhile, so it only sends fewer, larger changes.
TEST(LiveSessionHost, AGuestFasterThanAnyoneTypesIsSlowedAndTheHostTold)
{
    LiveNet net(u"note"_s);
    LimitsTold limits(*net.host);
    LiveNet::Guest& fast = net.join(person(u"fast"_s));
    LiveNet::Guest& other = net.join(person(u"other"_s));
    net.drain();
    constexpr int keystrokes = 1000;
    for (int i = 0; i < keystrokes; ++i) {
        test::edit(*fast.session, insertAt(0, u"x"_s));
        net.drain();
    }
    EXPECT_EQ(net.hostReported.remotes.size(), qsizetype(LiveBudget::changeBurst))
        << "no time has passed: the burst and no more";
    EXPECT_EQ(limits.told, (Told {{u"fast"_s, Limit::slowed}}));

    for (int i = 0; i < 10 && !fast.session->isSettled(); ++i) {
        net.scheduler.advance(1 / LiveBudget::changesPerSecond);
        net.drain();
    }
    EXPECT_TRUE(fast.session->isSettled());
    EXPECT_EQ(text(*net.host), QString(keystrokes, u'x') + u"note"_s);
    EXPECT_EQ(text(*fast.session), text(*net.host));
    EXPECT_EQ(text(*other.session), text(*net.host));
    EXPECT_EQ(fast.session->state(), State::live());
    EXPECT_EQ(limits.told.size(), 1) << "told once";
}

// No guest that waits for its changes to be taken sends one while another
// is held back: one that does is flooding the host and is let go.
TEST(LiveSessionHost, AChangeSentWhileOneIsHeldBackIsOutOfStep)
{
    LiveNet net(u"note"_s);
    LimitsTold limits(*net.host);
    LiveNet::RawGuest& flood = net.hello(person(u"f"_s));
    const qint64 burst = qint64(LiveBudget::changeBurst);
    // Each on the revision the one before made, as if it had been acknowledged.
    for (qint64 i = 0; i <= burst + 1; ++i)
        flood.send(W::Op {i, insertAt(0, u"x"_s)});
    net.drain();
    EXPECT_EQ(flood.heard.all<W::Ack>().size(), burst);
    EXPECT_EQ(flood.heard.messages.last(), W(W::Bye {EndReason::outOfStep, std::nullopt}));
    EXPECT_EQ(limits.told, (Told {{u"f"_s, Limit::slowed}, {u"f"_s, Limit::outOfStep}}));
    net.scheduler.advance(1);
    net.drain();
    EXPECT_EQ(text(*net.host), QString(burst, u'x') + u"note"_s) << "the held change went with its guest";
    EXPECT_EQ(ids(net.host->peers()), QStringList {u"host"_s});
}

// A note, and a single change, may be far larger than a person writes or an
// import takes, but not without end.
TEST(LiveSessionHost, AChangeTooLargeToTakeIsRefused)
{
    constexpr qint64 note = LiveBudget::maxNoteLength;
    constexpr qint64 change = LiveBudget::maxChangeSize;
    const struct {
        const char* name;
        qint64 length;
        Delta change;
        // The note's length afterwards; none when refused.
        std::optional<qint64> after;
    } cases[] = {
        // An insert weighs its units and one operation.
        {"largest change", 0, insertAt(0, QString(change - 1, u'x')), change - 1},
        {"change too large", 0, insertAt(0, QString(change, u'x')), std::nullopt},
        {"note at its limit", note - 2, insertAt(0, u"xx"_s), note},
        {"note past its limit", note - 2, insertAt(0, u"xxx"_s), std::nullopt},
        {"past its limit, shrinking", note + 5, Delta().remove(6), note - 1},
        {"past its limit, growing", note + 5, Delta().remove(6).insert(u"1234567"_s), std::nullopt},
    };
    for (const auto& c : cases) {
        // No guest joins a note past the limit: the host's own edit takes it there.
        LiveNet net(QString(std::min(c.length, note), u'n'));
        LimitsTold limits(*net.host);
        // Taking the note in parts, as every guest must one this long.
        LiveNet::RawGuest& guest = net.connect();
        net.drain();
        guest.send(W::Hello {person(u"g"_s), LiveSession::protocolVersion, true});
        net.drain();
        if (c.length > note)
            test::edit(*net.host, insertAt(note, QString(c.length - note, u'n')));
        guest.send(W::Op {0, c.change});
        // A long note's welcome is made on the file queue and the ack waits behind it.
        net.settle();
        EXPECT_EQ(net.host->text()->length(), c.after.value_or(c.length)) << c.name;
        EXPECT_EQ(guest.heard.last<W::Ack>().has_value(), c.after.has_value()) << c.name;
        if (!c.after) {
            EXPECT_EQ(guest.heard.messages.last(), W(W::Bye {EndReason::tooLarge, u"Hana"_s})) << c.name;
            EXPECT_EQ(limits.told, (Told {{u"g"_s, Limit::tooLarge}})) << c.name;
        }
    }
}

namespace {

// What one attempt to join came to.
enum class Came { welcomed, waitingUnanswered, closedUnanswered, refusedOutOfStep, other };

Came outcome(const LiveNet::RawGuest& guest)
{
    if (guest.you())
        return Came::welcomed;
    // The host has not answered the handshake: no key work, no note.
    if (guest.link.streams.fromHost->wire.isEmpty())
        return guest.link.isClosed() ? Came::closedUnanswered : Came::waitingUnanswered;
    return guest.link.isClosed()
            && guest.heard.messages == QList<W> {W::Bye {EndReason::outOfStep, std::nullopt}}
        ? Came::refusedOutOfStep
        : Came::other;
}

// A change taken, then one on the revision before it: let go at once.
void sendStale(LiveNet& net, LiveNet::RawGuest& guest)
{
    const qint64 welcomed = guest.heard.last<W::Welcome>()->revision;
    guest.send(W::Op {welcomed, insertAt(0, u"x"_s)});
    guest.send(W::Op {welcomed, insertAt(0, u"y"_s)});
    net.drain();
}

} // namespace

// Each join costs the host its handshakes and the whole note. A guest that
// comes back only to be let go again for what it sends is kept out longer
// each time: by the remote end the transport proved when it tells one, its
// streams left unanswered until the hold-off ends (closed at once, they
// would only be dialled again at once), and by its id otherwise. Refusals
// are not told to the host, nor do they lengthen the wait, and anyone else
// still joins.
TEST(LiveSessionHost, AGuestLetGoAgainAndAgainIsHeldOffTwiceAsLongEachTime)
{
    const struct {
        const char* name;
        std::optional<QByteArray> remote;
        // What an attempt during the hold-off comes to, then and once it ends.
        Came during;
        Came after;
    } ends[] = {
        {"remote end", QByteArray("flood-endpoint"), Came::waitingUnanswered, Came::closedUnanswered},
        {"no remote id", std::nullopt, Came::refusedOutOfStep, Came::refusedOutOfStep},
    };
    for (const auto& c : ends) {
        LiveNet net(u"note"_s);
        LimitsTold limits(*net.host);
        const auto attempt = [&]() -> LiveNet::RawGuest& {
            LiveNet::RawGuest& guest = net.hello(person(u"f"_s), LiveSession::protocolVersion, c.remote);
            if (outcome(guest) == Came::welcomed)
                sendStale(net, guest);
            return guest;
        };
        ASSERT_EQ(outcome(attempt()), Came::welcomed) << c.name;
        qsizetype letGo = 1;
        for (const double holdOff : {1, 2, 4, 8, 16, 32, 60, 60}) {
            LiveNet::RawGuest& atOnce = attempt();
            EXPECT_EQ(outcome(atOnce), c.during) << c.name << " at once, before " << holdOff;
            net.pass(holdOff - 0.25);
            LiveNet::RawGuest& justBefore = attempt();
            EXPECT_EQ(outcome(justBefore), c.during) << c.name << " just before " << holdOff;
            EXPECT_EQ(outcome(atOnce), c.during) << c.name << " at once, before " << holdOff;
            net.pass(0.25);
            EXPECT_EQ(outcome(atOnce), c.after) << c.name << " at once, after " << holdOff;
            EXPECT_EQ(outcome(justBefore), c.after) << c.name << " just before, after " << holdOff;
            EXPECT_EQ(outcome(attempt()), Came::welcomed) << c.name << " after " << holdOff;
            ++letGo;
        }
        EXPECT_EQ(limits.told, Told(letGo, {u"f"_s, Limit::outOfStep})) << c.name;

        LiveNet::Guest& other = net.join(person(u"other"_s), std::nullopt,
            c.remote ? std::optional(QByteArray("other-endpoint")) : std::nullopt);
        net.drain();
        EXPECT_EQ(other.session->state(), State::live()) << c.name;

        // Once it has stayed away a good while, it starts again from the shortest.
        net.pass(LiveHoldOff::longest + LiveHoldOff::memory);
        ASSERT_EQ(outcome(attempt()), Came::welcomed) << c.name;
        EXPECT_EQ(outcome(attempt()), c.during) << c.name;
        net.pass(LiveHoldOff::first);
        EXPECT_EQ(outcome(attempt()), Came::welcomed) << c.name;
        EXPECT_EQ(other.session->state(), State::live()) << c.name;
        EXPECT_EQ(text(*other.session), text(*net.host)) << c.name;
    }
}

// Held off is a guest let go for what it sent: changes out of step, one
// sent while another is held back, one too large, edits as a viewer. One
// that left or whose connection dropped comes back at once.
TEST(LiveSessionHost, OnlyAGuestLetGoForWhatItSentIsHeldOff)
{
    const QByteArray end = "guest-endpoint";
    const struct {
        const char* name;
        std::function<void(LiveNet&, LiveNet::RawGuest&)> go;
        bool heldOff;
    } cases[] = {
        {"stale change", sendStale, true},
        {"change while one is held back",
            [](LiveNet& net, LiveNet::RawGuest& guest) {
                for (qint64 i = 0; i <= qint64(LiveBudget::changeBurst) + 1; ++i)
                    guest.send(W::Op {i, insertAt(0, u"x"_s)});
                net.drain();
            },
            true},
        {"change too large",
            [](LiveNet& net, LiveNet::RawGuest& guest) {
                guest.send(W::Op {0, insertAt(0, QString(LiveBudget::maxChangeSize, u'x'))});
                net.drain();
            },
            true},
        {"edit as a viewer",
            [](LiveNet& net, LiveNet::RawGuest& guest) {
                net.host->setRole(u"g"_s, PeerRole::viewer);
                net.drain();
                guest.send(W::Op {0, insertAt(0, u"x"_s)});
                net.drain();
            },
            true},
        {"left",
            [](LiveNet& net, LiveNet::RawGuest& guest) {
                guest.send(W::Bye {EndReason::left, std::nullopt});
                net.drain();
            },
            false},
        {"connection lost",
            [](LiveNet& net, LiveNet::RawGuest& guest) {
                guest.link.streams.fromGuest->close();
                net.drain();
            },
            false},
    };
    for (const auto& c : cases) {
        LiveNet net(u"note"_s);
        LiveNet::RawGuest& first = net.hello(person(u"g"_s), LiveSession::protocolVersion, end);
        ASSERT_EQ(outcome(first), Came::welcomed) << c.name;
        c.go(net, first);
        ASSERT_EQ(ids(net.host->peers()), QStringList {u"host"_s}) << c.name;
        const Came back = outcome(net.hello(person(u"g"_s), LiveSession::protocolVersion, end));
        EXPECT_EQ(back, c.heldOff ? Came::waitingUnanswered : Came::welcomed) << c.name;
        if (back == Came::welcomed)
            continue;
        net.pass(LiveHoldOff::first);
        EXPECT_EQ(outcome(net.hello(person(u"g"_s), LiveSession::protocolVersion, end)), Came::welcomed)
            << c.name;
    }
}

// What waits for a hold-off to end is bounded: a few streams at a time, one
// whose other end gives up goes at once, and none outlasts the session
// going offline.
TEST(LiveSessionHost, StreamsWaitingForAHoldOffAreBounded)
{
    const QByteArray end = "flood-endpoint";
    LiveNet net(u"note"_s);
    sendStale(net, net.hello(person(u"f"_s), LiveSession::protocolVersion, end));
    std::vector<LiveNet::RawGuest*> waiting;
    for (qsizetype i = 0; i < LiveSession::maxHeldBack; ++i)
        waiting.push_back(&net.connect(std::nullopt, end));
    LiveNet::RawGuest& tooMany = net.connect(std::nullopt, end);
    net.drain();
    for (const LiveNet::RawGuest* guest : waiting)
        EXPECT_EQ(outcome(*guest), Came::waitingUnanswered);
    EXPECT_EQ(outcome(tooMany), Came::refusedOutOfStep) << "told, as its hello would be";

    // One that gives up makes room, and its stream is closed on this side too.
    waiting.front()->link.streams.fromGuest->close();
    net.drain();
    EXPECT_TRUE(waiting.front()->link.streams.fromHost->isClosed());
    waiting.front() = &net.connect(std::nullopt, end);
    net.drain();
    EXPECT_EQ(outcome(*waiting.front()), Came::waitingUnanswered);

    net.host->goOffline();
    net.drain();
    for (const LiveNet::RawGuest* guest : waiting)
        EXPECT_EQ(outcome(*guest), Came::closedUnanswered);
}

// Ends let go are remembered for a couple of minutes and up to a bound, so
// that a flood of new identities cannot grow the host without end; room
// comes back as old records go stale.
TEST(LiveHoldOff, RemembersAtMostABoundOfEnds)
{
    LiveHoldOff heldOff;
    const auto key = [](qsizetype i) { return QByteArray::number(i); };
    for (qsizetype i = 0; i < LiveHoldOff::maxEntries; ++i)
        ASSERT_EQ(heldOff.letGo(key(i), 0), LiveHoldOff::first);
    EXPECT_EQ(heldOff.letGo(key(0), 0.5), 2 * LiveHoldOff::first) << "one already remembered goes on";
    EXPECT_EQ(heldOff.letGo(u"new"_s.toUtf8(), 0.5), 0);
    EXPECT_FALSE(heldOff.until(u"new"_s.toUtf8(), 0.5));
    EXPECT_EQ(heldOff.until(key(1), 0.5), LiveHoldOff::first);

    const double stale = LiveHoldOff::first + LiveHoldOff::memory;
    EXPECT_EQ(heldOff.letGo(u"new"_s.toUtf8(), stale), LiveHoldOff::first);
    EXPECT_EQ(heldOff.until(u"new"_s.toUtf8(), stale), stale + LiveHoldOff::first);
    heldOff.forgetStale(stale);
    EXPECT_EQ(heldOff.size(), 2) << "the one let go twice, and the new one";
}

TEST(LiveSessionHost, EachGuestHearsTheNewestCaretOfEachParticipantPerFrame)
{
    LiveNet net(u"abcde"_s);
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    LiveNet::RawGuest& b = net.hello(person(u"b"_s));
    LiveNet::RawGuest& c = net.hello(person(u"c"_s));
    for (int i = 0; i < 1000; ++i)
        a.send(W::Cursor {u"a"_s, i % 5, 0});
    b.send(W::Cursor {u"b"_s, 1, 2});
    a.send(W::Cursor {u"a"_s, 2, 1});
    net.drain();
    EXPECT_TRUE(c.heard.all<W::Cursor>().isEmpty());
    EXPECT_TRUE(net.hostReported.cursors.isEmpty());
    net.frame();
    EXPECT_EQ(c.heard.all<W::Cursor>(), QList<W::Cursor>({{u"a"_s, 2, 1}, {u"b"_s, 1, 2}}));
    EXPECT_EQ(a.heard.all<W::Cursor>(), QList<W::Cursor>({{u"b"_s, 1, 2}}));
    EXPECT_EQ(b.heard.all<W::Cursor>(), QList<W::Cursor>({{u"a"_s, 2, 1}}));
    EXPECT_EQ(net.hostReported.cursors,
        (QList<std::tuple<QString, qint64, qint64>> {{u"a"_s, 2, 1}, {u"b"_s, 1, 2}}));

    // A caret waiting for its frame moves over the changes made meanwhile as
    // its receivers would have moved it: someone else's text at it goes
    // after it, its own author's before it.
    a.send(W::Cursor {u"a"_s, 2, 1});
    b.send(W::Cursor {u"b"_s, 4, 0});
    net.drain();
    test::edit(*net.host, insertAt(0, u"XY"_s));
    a.send(W::Op {1, insertAt(4, u"Q"_s)});
    net.drain();
    test::edit(*net.host, insertAt(6, u"Z"_s));
    net.frame();
    EXPECT_EQ(text(*net.host), u"XYabQcZde"_s);
    EXPECT_EQ(c.heard.all<W::Cursor>().mid(2), QList<W::Cursor>({{u"a"_s, 5, 1}, {u"b"_s, 8, 0}}));

    // One who leaves before the frame has no caret passed on.
    a.send(W::Cursor {u"a"_s, 0, 0});
    a.send(W::Bye {EndReason::left, std::nullopt});
    net.frame();
    EXPECT_EQ(c.heard.all<W::Cursor>().size(), 4);
}
