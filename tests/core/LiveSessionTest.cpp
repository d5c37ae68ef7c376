#include "DeltaTestSupport.h"
#include "LiveSessionTestSupport.h"

#include "core/LiveClient.h"
#include "support/NoteTextEdits.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

using State = LiveSession::State;

void expectAllAgree(const LiveNet& net, const QString& expected)
{
    EXPECT_EQ(text(*net.host), expected);
    for (const auto& guest : net.guests) {
        if (guest->session->state() != State::live())
            continue;
        EXPECT_EQ(contents(*guest->session), contents(*net.host)) << guest->session->me().id.toStdString();
        EXPECT_TRUE(guest->session->isSettled()) << guest->session->me().id.toStdString();
    }
}

} // namespace

// Everyone types before hearing from anyone else; once the network drains
// every mirror holds the same text, in the order the host applied the changes.
TEST(LiveSession, ConcurrentTypingConverges)
{
    LiveNet net(u"Hello world"_s);
    for (const char* id : {"ann", "bob", "cy"})
        net.join(person(QString::fromLatin1(id)));
    net.drain();
    LiveSession& ann = *net.guests[0]->session;
    LiveSession& bob = *net.guests[1]->session;
    LiveSession& cy = *net.guests[2]->session;

    // Same place: the host's own edit, then the ops in the order they arrive.
    test::edit(*net.host, insertAt(5, u"H"_s));
    test::edit(ann, insertAt(5, u"A"_s));
    test::edit(bob, insertAt(5, u"B"_s));
    test::edit(cy, insertAt(5, u"C"_s));
    net.drain();
    expectAllAgree(net, u"HelloHABC world"_s);

    // Different places, with more edits queued behind the ones in flight.
    test::edit(ann, insertAt(0, u"1"_s));
    test::edit(ann, insertAt(1, u"2"_s));
    test::edit(bob, Delta().retain(9).remove(6));
    test::edit(cy, Delta().retain(5).retain(4, bold));
    test::edit(cy, insertAt(15, u"!"_s, bold));
    test::edit(*net.host, Delta().remove(1).insert(u"J"_s));
    net.drain();
    // The host's J went in at 0 before ann's 12 arrived for the same place.
    expectAllAgree(net, u"J12elloHABC!"_s);
    EXPECT_EQ(contents(*net.host), Delta().insert(u"J12ello"_s).insert(u"HABC!"_s, bold).toJson(false));
}

// A guest that learns of its demotion late still had its edit in flight,
// made on less than the demotion, taken; an edit after ends its session and
// nobody else's.
TEST(LiveSession, ViewerEditInFlightAndAfterTheDemotion)
{
    LiveNet net(u"ab"_s);
    LiveNet::Guest& ann = net.join(person(u"ann"_s));
    LiveNet::Guest& bob = net.join(person(u"bob"_s));
    net.drain();

    test::edit(*ann.session, insertAt(1, u"x"_s));
    test::edit(*net.host, insertAt(2, u"!"_s));
    net.host->setRole(u"ann"_s, PeerRole::viewer);
    net.scheduler.advance(2);
    net.drain();
    expectAllAgree(net, u"axb!"_s);
    EXPECT_EQ(ann.reported.roles, QList<PeerRole> {PeerRole::viewer});

    net.scheduler.advance(2);
    test::edit(*ann.session, insertAt(0, u"late"_s));
    net.drain();
    EXPECT_EQ(ann.session->state(), State::ended(EndReason::viewOnly, u"Hana"_s));
    expectAllAgree(net, u"axb!"_s);
    EXPECT_EQ(ids(bob.session->peers()), QStringList({u"host"_s, u"bob"_s}));
}

// The guest's first link went quiet without closing; it dials again with the
// same id and carries on, and the old link's end, when it comes, changes nothing.
TEST(LiveSession, GuestReconnectsWhileItsOldChannelIsOpen)
{
    LiveNet net(u"ab"_s);
    LiveNet::Guest& first = net.join(person(u"ann"_s));
    LiveNet::Guest& bob = net.join(person(u"bob"_s));
    net.drain();
    // Cut off: from now on nothing moves on the first link.
    net.connections.erase(net.connections.begin());

    LiveNet::Guest& second = net.join(person(u"ann"_s));
    net.drain();
    EXPECT_EQ(second.session->state(), State::live());
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"bob"_s, u"ann"_s}));
    EXPECT_EQ(bob.session->peers(), net.host->peers());

    first.link.stepToHost();
    first.link.streams.fromGuest->close();
    while (first.link.step())
        net.scheduler.runPending();
    net.drain();
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"bob"_s, u"ann"_s}));

    test::edit(*second.session, insertAt(2, u"!"_s));
    test::edit(*bob.session, insertAt(0, u"?"_s));
    net.drain();
    expectAllAgree(net, u"?ab!"_s);
    EXPECT_EQ(first.session->state(), State::ended(EndReason::lost));
}

// A latecomer gets the text as it stands, edits in flight elsewhere included
// once they are applied, and then takes part like everyone else.
TEST(LiveSession, LatecomerJoinsTheCurrentText)
{
    LiveNet net(u"ab"_s);
    LiveNet::Guest& ann = net.join(person(u"ann"_s));
    net.drain();
    test::edit(*ann.session, insertAt(2, u"c"_s));
    LiveNet::Guest& late = net.join(person(u"late"_s));
    net.drain();
    EXPECT_EQ(text(*late.session), u"abc"_s);
    test::edit(*late.session, insertAt(0, u">"_s));
    test::edit(*ann.session, insertAt(3, u"d"_s));
    net.drain();
    expectAllAgree(net, u">abcd"_s);
}

// A guest on a slow link while the host typed more than its history keeps
// is out of step for a real reason. Its client dials again after its first
// pause and is let in, and everyone agrees; one that dials sooner (the
// network came back) waits out the short hold-off unanswered, and is in at
// its next retry with nothing shown.
TEST(LiveSession, GuestOutOfStepOnceIsBackAtItsNextRetry)
{
    const struct {
        const char* name;
        std::optional<double> retryNowAfter;
    } cases[] = {
        {"first retry", std::nullopt},
        {"dialled again at once", 0.5},
    };
    for (const auto& c : cases) {
        LiveNet net(u"note"_s);
        LiveNet::Guest& other = net.join(person(u"ann"_s), std::nullopt, QByteArray("ann-endpoint"));
        std::vector<std::unique_ptr<Connection>> dialled;
        QList<double> dials;
        QStringList events;
        LiveClient client(
            net.scheduler, [] { return person(u"gus"_s); },
            [&](const Invite&, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done) {
                dials.append(net.scheduler.now());
                auto connection = std::make_unique<Connection>();
                const auto handle = std::make_shared<StreamHandle>(
                    net.hub.accept(connection->streams.fromHost, QByteArray("gus-endpoint")));
                connection->toHost = [handle](QByteArrayView data) { handle->data(data); };
                connection->hostEnd = [handle] { handle->closed(); };
                connection->toGuest = [sink](QByteArrayView data) { sink->data(data); };
                connection->guestEnd = [sink] { sink->closed(); };
                net.connections.push_back(connection.get());
                done(connection->streams.fromGuest);
                dialled.push_back(std::move(connection));
            });
        client.textFor = [](const Invite&) { return test::noteText(); };
        client.onOnline = [&](const LiveClient::LinkPtr&) { events.append(u"online"_s); };
        client.onOffline = [&](const LiveClient::LinkPtr&, EndReason reason) {
            events.append(u"offline "_s + EndReasons::toString(reason));
        };
        client.onEnded = [&](const LiveClient::LinkPtr&, EndReason reason, const std::optional<QString>&) {
            events.append(u"ended "_s + EndReasons::toString(reason));
        };
        const LiveClient::LinkPtr link = client.add(net.host->invite(), std::nullopt, QString());
        net.scheduler.runPending();
        net.drain();
        ASSERT_EQ(link->status(), LiveClient::Status::online) << c.name;

        test::edit(*link->session(), insertAt(4, u"!"_s));
        for (qsizetype i = 0; i <= SyncServer::maxEntries; ++i)
            test::edit(*net.host, insertAt(0, u"h"_s));
        net.drain();
        EXPECT_EQ(events, QStringList({u"online"_s, u"offline outOfStep"_s})) << c.name;
        const double letGo = net.scheduler.now();
        QList<double> expected {0};
        double at = letGo;
        if (c.retryNowAfter) {
            net.pass(*c.retryNowAfter);
            client.retryNow();
            net.scheduler.runPending();
            net.drain();
            EXPECT_TRUE(link->isConnecting()) << c.name;
            expected.append(at + *c.retryNowAfter);
            net.pass(LiveHoldOff::first - *c.retryNowAfter);
            EXPECT_FALSE(link->isConnecting()) << c.name;
            at += LiveHoldOff::first;
        }
        net.pass(LiveClient::defaultBackoff(1));
        expected.append(at + LiveClient::defaultBackoff(1));
        EXPECT_EQ(dials, expected) << c.name;
        EXPECT_EQ(events, QStringList({u"online"_s, u"offline outOfStep"_s, u"online"_s})) << c.name;
        ASSERT_EQ(link->status(), LiveClient::Status::online) << c.name;

        const QString before = text(*net.host);
        test::edit(*link->session(), insertAt(0, u"g"_s));
        test::edit(*other.session, insertAt(0, u"a"_s));
        test::edit(*net.host, insertAt(0, u"h"_s));
        net.drain();
        EXPECT_EQ(contents(*link->session()), contents(*net.host)) << c.name;
        EXPECT_TRUE(link->session()->isSettled()) << c.name;
        expectAllAgree(net, u"hag"_s + before);
    }
}
