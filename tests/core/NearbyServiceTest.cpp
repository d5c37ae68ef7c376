/*
 * Runs NearbyService over real loopback sockets, with timeouts and discovery driven by a manual
 * scheduler and an in-memory DnsSd. Tests therefore move two clocks: waitFor() and settle() turn
 * the event loop so that socket events arrive, while the scheduler makes time limits pass and
 * delivers discovery results. A question goes from ask() to the host's prompt callback, and the
 * reply given there travels back to the asker's completion. RawPeer stands in for a service where
 * a test needs behaviour that a service does not show.
 */
#include "core/NearbyService.h"
#include "core/Invite.h"
#include "support/EventWait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace velto {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// NearbyDevice. It makes failed list comparisons readable.
void PrintTo(const NearbyDevice& device, std::ostream* os)
{
    *os << device.id.toStdString() << " \"" << device.name.toStdString() << "\""
        << (device.sharing ? " sharing" : "") << " :" << device.endpoint.port;
}
} // namespace velto

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

using Role = NearbyChannel::Role;
using Messages = QList<NearbyMessage>;
using Answers = QList<std::optional<NearbyMessage>>;

// Lets real socket events arrive until the condition holds; false once patience runs out.
template <typename Condition> bool waitFor(Condition condition)
{
    // This deadline runs on real time, not on the scheduler. The condition is tested first, so one
    // that already holds returns true without turning the loop, and it is tested again after each
    // turn of about 5 ms.
    QDeadlineTimer deadline(test::patienceMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Lets whatever is already on its way arrive: a few turns of the event loop.
void settle()
{
    // About 25 ms of real time, with no scheduler time passing. Tests call this before checking
    // that something did not happen, where there is no condition to wait for.
    for (int i = 0; i < 5; ++i) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

DnsSd::Endpoint at(quint16 port)
{
    return {QHostAddress(QHostAddress::LocalHost), port};
}

// The other end of a conversation, driven by the test: a socket and a channel.
class RawPeer {
public:
    // The callbacks capture this, so a peer must stay at one address; both factories return it in
    // a unique_ptr. Inside the body, socket names the raw pointer parameter, not the member.
    RawPeer(Role role, QTcpSocket* socket)
        : socket(socket)
        , channel(role, [this](QByteArray bytes) { write(bytes); })
    {
        QObject::connect(socket, &QTcpSocket::connected, socket, [this] { channel.open(); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { read(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ended = true; });
        // A refused connection raises an error without ever having been connected, so errors count
        // as an end too.
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this] { ended = true; });
    }

    // From another loopback address to look like another device.
    static std::unique_ptr<RawPeer> connectTo(quint16 port, const QHostAddress& from = {})
    {
        // Binding has to come before connecting, as it sets the source address the host will see.
        // With a null address the system chooses one. The channel opens once the socket connects,
        // and messages sent before then wait in the channel.
        auto peer = std::make_unique<RawPeer>(Role::guest, new QTcpSocket);
        if (!from.isNull()) {
            EXPECT_TRUE(peer->socket->bind(from));
        }
        peer->socket->connectToHost(QHostAddress::LocalHost, port);
        return peer;
    }

    static std::unique_ptr<RawPeer> adopt(QTcpSocket* accepted)
    {
        // QTcpServer makes an accepted socket its child. Clearing the parent leaves the unique_ptr
        // as the one owner, otherwise the server would delete the socket as well.
        accepted->setParent(nullptr);
        auto peer = std::make_unique<RawPeer>(Role::host, accepted);
        // Bytes may have arrived before readyRead was connected, and no signal would come for
        // those, so they are read here. The connected signal is not coming either, but a host has
        // nothing to say on open().
        peer->read();
        return peer;
    }

    // Sends what the channel wrote since hold() in one write.
    void hold() { m_holding = true; }
    void release()
    {
        // Later writes go straight to the socket again, and the buffer is left empty for another
        // hold().
        m_holding = false;
        socket->write(std::exchange(m_held, {}));
    }

    std::unique_ptr<QTcpSocket> socket;
    NearbyChannel channel;
    Messages received;
    bool failed = false;
    bool ended = false;

private:
    void write(const QByteArray& bytes)
    {
        if (m_holding)
            m_held += bytes;
        else
            socket->write(bytes);
    }

    void read()
    {
        // Qt does not support exceptions leaving a slot, so the error is turned into a flag.
        // Nothing from the failing read is added to received.
        try {
            received += channel.receive(socket->readAll());
        } catch (const StreamError&) {
            failed = true;
        }
    }

    bool m_holding = false;
    QByteArray m_held;
};

class NearbyServiceTest : public ::testing::Test {
protected:
    // Services made here share one scheduler and one DnsSd, so they can discover each other and a
    // single advance() moves the time limits of both sides.
    std::unique_ptr<NearbyService> service(const QString& id, const QString& name, bool advertise = true)
    {
        return std::make_unique<NearbyService>(
            id, name, advertise, dnsSd, scheduler, QHostAddress(QHostAddress::LocalHost));
    }

    std::unique_ptr<NearbyService> startedHost()
    {
        auto host = service(u"HOSTHOST"_s, u"Host"_s);
        host->start();
        // The tests dereference port() directly, which needs a host that is listening. An ASSERT
        // is not possible here, because it returns without a value.
        EXPECT_TRUE(host->port());
        return host;
    }

    // The list is captured by reference and must outlive the question. Its size tells how often
    // the completion ran, and an empty optional in it means the question ended without an answer.
    NearbyService::Completion collect(Answers& answers)
    {
        return [&answers](std::optional<NearbyMessage> answer) { answers.append(std::move(answer)); };
    }

    // The order matters: dnsSd is built from the scheduler, so the scheduler has to be constructed
    // before it and destroyed after it.
    ManualScheduler scheduler;
    InMemoryDnsSd dnsSd {scheduler};
};

const NearbyMessage offer = NearbyMessage::Offer {u"GUESTGST"_s, u"Guest"_s, u"Plan"_s, u"CODE"_s};
const NearbyMessage knock = NearbyMessage::Knock {u"GUESTGST"_s, u"Guest"_s};

TEST_F(NearbyServiceTest, AnOfferIsAcceptedOrDeclinedAsTheUserAnswers)
{
    for (const bool yes : {true, false}) {
        auto host = startedHost();
        auto guest = service(u"GUESTGST"_s, u"Guest"_s);
        QStringList prompt;
        NearbyService::OfferAnswer answer;
        host->onOffer = [&](const QString& from, const QString& title, const QString& code, auto reply) {
            prompt = {from, title, code};
            // Keeping the reply and calling it later imitates a user who takes time to decide.
            // Until then the asker must have heard nothing.
            answer = reply;
        };
        Answers answers;
        guest->ask(offer, at(*host->port()), collect(answers));
        ASSERT_TRUE(waitFor([&] { return bool(answer); }));
        EXPECT_EQ(prompt, QStringList({u"Guest"_s, u"Plan"_s, u"CODE"_s}));
        EXPECT_TRUE(answers.isEmpty());

        answer(yes);
        ASSERT_TRUE(waitFor([&] { return !answers.isEmpty(); }));
        const NearbyMessage expected
            = yes ? NearbyMessage(NearbyMessage::Accept {}) : NearbyMessage::Decline {};
        EXPECT_EQ(answers, Answers({expected}));
        // The asking side has dropped the conversation by the time its completion has run, so no
        // wait is needed. The host learns of it through the socket, which takes turns of the event
        // loop.
        EXPECT_EQ(guest->conversationCount(), 0);
        // The asking side hangs up once answered, and the answering side lets go.
        EXPECT_TRUE(waitFor([&] { return host->conversationCount() == 0; }));
        // The conversation is over, so neither an opposite second reply nor the passing of both
        // time limits may complete the question again.
        answer(!yes);
        scheduler.advance(100);
        settle();
        EXPECT_EQ(answers.size(), 1);
    }
}

// The code decides: with a code but no title the knock is accepted, with a title but no code it is
// declined. The prompt replies before it returns, so this also covers an answer given inside the
// callback.
TEST_F(NearbyServiceTest, AKnockIsAcceptedOnlyWithACode)
{
    const struct {
        std::optional<QString> code;
        std::optional<QString> title;
        NearbyMessage expected;
    } cases[] = {
        {u"CODE"_s, u"Plan"_s, NearbyMessage::Accept {u"CODE"_s, u"Plan"_s}},
        {u"CODE"_s, std::nullopt, NearbyMessage::Accept {u"CODE"_s, std::nullopt}},
        {std::nullopt, u"Plan"_s, NearbyMessage::Decline {}},
    };
    for (const auto& c : cases) {
        auto host = startedHost();
        QString knocker;
        host->onKnock = [&](const QString& from, const NearbyService::KnockAnswer& answer) {
            knocker = from;
            answer(c.code, c.title);
        };
        Answers answers;
        auto guest = service(u"GUESTGST"_s, u"Guest"_s);
        guest->ask(knock, at(*host->port()), collect(answers));
        ASSERT_TRUE(waitFor([&] { return !answers.isEmpty(); }));
        EXPECT_EQ(knocker, u"Guest"_s);
        EXPECT_EQ(answers, Answers({c.expected}));
    }
}

TEST_F(NearbyServiceTest, AnUnansweredKnockLapsesAfter65Seconds)
{
    auto host = startedHost();
    QList<NearbyService::KnockAnswer> prompts;
    host->onKnock = [&](const QString&, const NearbyService::KnockAnswer& reply) { prompts.append(reply); };
    auto guest = service(u"GUESTGST"_s, u"Guest"_s);
    Answers answers;
    guest->ask(knock, at(*host->port()), collect(answers));
    // A service released while it asks never completes.
    auto released = service(u"RELEASED"_s, u"Gone"_s);
    Answers releasedAnswers;
    released->ask(knock, at(*host->port()), collect(releasedAnswers));
    ASSERT_TRUE(waitFor([&] { return prompts.size() == 2; }));
    // The completion captures a list by reference, so a service that ran it during or after its
    // own destruction could write to something already gone.
    released.reset();

    scheduler.advance(64.9);
    settle();
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(guest->conversationCount(), 1);
    // This reaches 65 seconds exactly. The lapse is scheduler work, so the completion has run when
    // advance() returns and no socket event is needed.
    scheduler.advance(0.1);
    EXPECT_EQ(answers, Answers({std::nullopt}));
    EXPECT_EQ(guest->conversationCount(), 0);
    // The host's own limit is 70 seconds, so at 65 its conversations end because both askers have
    // hung up.
    EXPECT_TRUE(waitFor([&] { return host->conversationCount() == 0; }));

    EXPECT_TRUE(releasedAnswers.isEmpty());

    // The user answers too late: nothing happens.
    for (const auto& answer : prompts)
        answer(u"CODE"_s, u"Plan"_s);
    scheduler.advance(100);
    settle();
    EXPECT_EQ(answers.size(), 1);
    EXPECT_TRUE(releasedAnswers.isEmpty());
}

// A service as the asker would give up after 65 seconds and hide the host's limit, so a raw peer
// asks and simply waits. The steps of 69.9 and 0.1 close in on the limit from both sides. An
// answer after it must reach nobody.
TEST_F(NearbyServiceTest, TheAnsweringSideGivesUpAfter70Seconds)
{
    auto host = startedHost();
    NearbyService::OfferAnswer answer;
    host->onOffer = [&](const QString&, const QString&, const QString&, auto reply) { answer = reply; };
    auto peer = RawPeer::connectTo(*host->port());
    peer->channel.send(offer);
    ASSERT_TRUE(waitFor([&] { return bool(answer); }));

    scheduler.advance(69.9);
    settle();
    EXPECT_EQ(host->conversationCount(), 1);
    EXPECT_FALSE(peer->ended);
    scheduler.advance(0.1);
    EXPECT_EQ(host->conversationCount(), 0);
    EXPECT_TRUE(waitFor([&] { return peer->ended; }));
    answer(true);
    settle();
    EXPECT_TRUE(peer->received.isEmpty());
}

// No prompt callback is set on this host. A question still gets an answer, Decline, whereas an
// accept or decline that answers nothing is met by closing the connection without a reply.
TEST_F(NearbyServiceTest, WithoutAPromptTheQuestionIsDeclinedAndStrayAnswersEndTheConversation)
{
    const struct {
        const char* what;
        NearbyMessage message;
        std::optional<NearbyMessage> reply;
    } cases[] = {
        {"offer", offer, NearbyMessage::Decline {}},
        {"knock", knock, NearbyMessage::Decline {}},
        {"accept", NearbyMessage::Accept {u"CODE"_s, u"Plan"_s}, std::nullopt},
        {"decline", NearbyMessage::Decline {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = startedHost();
        auto peer = RawPeer::connectTo(*host->port());
        peer->channel.send(c.message);
        if (!c.reply) {
            ASSERT_TRUE(waitFor([&] { return peer->ended; }));
            EXPECT_TRUE(peer->received.isEmpty());
            EXPECT_EQ(host->conversationCount(), 0);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return !peer->received.isEmpty(); }));
        EXPECT_EQ(peer->received, Messages({*c.reply}));
        // The answer gets half a second to leave before the connection goes.
        scheduler.advance(0.49);
        settle();
        EXPECT_FALSE(peer->ended);
        EXPECT_EQ(host->conversationCount(), 1);
        // The two steps add up to the half second. A service would hang up as soon as it was
        // answered; this peer stays connected, so it is the host's timer that ends the
        // conversation.
        scheduler.advance(0.01);
        EXPECT_EQ(host->conversationCount(), 0);
        EXPECT_TRUE(waitFor([&] { return peer->ended; }));
    }
}

// The three questions are queued before the handshake and follow each other closely. The later two
// neither prompt nor get a reply of their own. The first call of the reply counts, so the false
// after the true sends nothing.
TEST_F(NearbyServiceTest, OnlyTheFirstQuestionOfAConversationIsAsked)
{
    auto host = startedHost();
    int prompts = 0;
    NearbyService::OfferAnswer answer;
    host->onOffer = [&](const QString&, const QString&, const QString&, auto reply) {
        ++prompts;
        answer = reply;
    };
    host->onKnock = [&](const QString&, const NearbyService::KnockAnswer&) { ++prompts; };
    auto peer = RawPeer::connectTo(*host->port());
    peer->channel.send(offer);
    peer->channel.send(offer);
    peer->channel.send(knock);
    ASSERT_TRUE(waitFor([&] { return bool(answer); }));
    settle();
    EXPECT_EQ(prompts, 1);
    answer(true);
    answer(false);
    ASSERT_TRUE(waitFor([&] { return !peer->received.isEmpty(); }));
    settle();
    EXPECT_EQ(peer->received, Messages({NearbyMessage::Accept {}}));
}

// Here the service asks and the test plays the host, since a NearbyService would not answer twice.
// The first message completes the question and ends the conversation, with the second one still
// behind it in the same read.
TEST_F(NearbyServiceTest, TwoAnswersInOneReadCompleteTheQuestionOnce)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::unique_ptr<RawPeer> peer;
    QObject::connect(&server, &QTcpServer::newConnection, &server,
        [&] { peer = RawPeer::adopt(server.nextPendingConnection()); });
    auto guest = service(u"GUESTGST"_s, u"Guest"_s);
    Answers answers;
    guest->ask(knock, at(server.serverPort()), collect(answers));
    ASSERT_TRUE(waitFor([&] { return peer && !peer->received.isEmpty(); }));
    EXPECT_EQ(peer->received, Messages({knock}));

    // The knock has been read, so the channel is ready and both sends produce frames at once.
    // Holding them back lets them leave in a single write.
    peer->hold();
    peer->channel.send(NearbyMessage::Accept {u"CODE"_s, u"Plan"_s});
    peer->channel.send(NearbyMessage::Decline {});
    peer->release();
    ASSERT_TRUE(waitFor([&] { return !answers.isEmpty(); }));
    EXPECT_TRUE(waitFor([&] { return peer->ended; }));
    scheduler.advance(100);
    settle();
    EXPECT_EQ(answers, Answers({NearbyMessage::Accept {u"CODE"_s, u"Plan"_s}}));
}

TEST_F(NearbyServiceTest, AskingABrokenPeerCompletesWithNothingAtOnce)
{
    QTcpServer closed;
    // Listening and closing again yields a port number on which nobody listens, so a connection to
    // it is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 nobody = closed.serverPort();
    closed.close();
    const struct {
        const char* what;
        std::function<void(QTcpSocket*)> onConnection;
    } cases[] = {
        {"garbage", [](QTcpSocket* s) { s->write(QByteArray(64, 'x')); }},
        {"hang-up", [](QTcpSocket* s) { s->disconnectFromHost(); }},
        {"nobody listening", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        // The last case has an empty function, but its question goes to the closed port. This
        // server then gets no connection and the function is not called.
        QObject::connect(&server, &QTcpServer::newConnection, &server,
            [&] { c.onConnection(server.nextPendingConnection()); });
        auto guest = service(u"GUESTGST"_s, u"Guest"_s);
        Answers answers;
        guest->ask(offer, at(c.onConnection ? server.serverPort() : nobody), collect(answers));
        // No scheduler time has passed, so the completion comes from the failure itself and not
        // from the 65-second limit. The later advance() shows that the limit does not complete it
        // a second time.
        ASSERT_TRUE(waitFor([&] { return !answers.isEmpty(); }));
        EXPECT_EQ(answers, Answers({std::nullopt}));
        EXPECT_EQ(guest->conversationCount(), 0);
        scheduler.advance(100);
        settle();
        EXPECT_EQ(answers.size(), 1);
    }
}

TEST_F(NearbyServiceTest, PeersSendingGarbageOrFloodsAreCutOff)
{
    auto host = startedHost();
    host->onOffer
        = [](const QString&, const QString&, const QString&, auto) { FAIL() << "no question was asked"; };

    QTcpSocket garbage;
    bool garbageEnded = false;
    QObject::connect(&garbage, &QTcpSocket::disconnected, &garbage, [&] { garbageEnded = true; });
    garbage.connectToHost(QHostAddress::LocalHost, *host->port());
    // As long as a whole hello, so the host has enough to judge it and does not wait for more.
    // QTcpSocket keeps the bytes until the connection is up.
    garbage.write(QByteArray(36, 'x'));
    EXPECT_TRUE(waitFor([&] { return garbageEnded; }));

    // A frame announced at 16 MiB is within the stream's limit but far beyond
    // what a conversation needs; it is never buffered whole.
    auto flood = RawPeer::connectTo(*host->port());
    ASSERT_TRUE(waitFor([&] { return flood->channel.isReady(); }));
    QByteArray frame(4, '\0');
    qToBigEndian(quint32(16 << 20), frame.data());
    // The handshake must be finished first, or these bytes would be taken for a hello. The filler
    // alone is as long as the limit, and the handshake and the length bytes bring the total above
    // it.
    flood->socket->write(frame + QByteArray(NearbyChannel::maxReceivedBytes, 'x'));
    EXPECT_TRUE(waitFor([&] { return flood->ended; }));
    EXPECT_EQ(host->conversationCount(), 0);
}

TEST_F(NearbyServiceTest, ConnectionsBeyondTheCapLeaveNoMoreThanTheCapOpen)
{
    auto host = startedHost();
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < NearbyService::maxIncoming + 2; ++i)
        peers.push_back(RawPeer::connectTo(*host->port(), QHostAddress(u"127.0.0.%1"_s.arg(i + 2))));
    const auto endedCount
        = [&] { return std::count_if(peers.begin(), peers.end(), [](const auto& p) { return p->ended; }); };
    ASSERT_TRUE(waitFor([&] { return endedCount() == 2; }));
    settle();
    EXPECT_EQ(endedCount(), 2);
    EXPECT_EQ(host->conversationCount(), NearbyService::maxIncoming);

    // Silent peers hold their places only until the question is due.
    scheduler.advance(NearbyService::questionTimeout);
    // The host drops the conversations within advance(), while the peers see it only after turns
    // of the event loop. The late knock is then answered, with a Decline for want of a prompt,
    // which shows that places are free again.
    EXPECT_EQ(host->conversationCount(), 0);
    EXPECT_TRUE(waitFor([&] { return endedCount() == qsizetype(peers.size()); }));
    auto late = RawPeer::connectTo(*host->port());
    late->channel.send(knock);
    EXPECT_TRUE(waitFor([&] { return !late->received.isEmpty(); }));
}

// Sockets that never say a word, or never ask, cannot keep real questions
// out: one address holds only a few places, each for a few seconds.
TEST_F(NearbyServiceTest, IdleSocketsCannotBlockRealQuestions)
{
    auto host = startedHost();
    QList<NearbyService::OfferAnswer> prompts;
    host->onOffer
        = [&](const QString&, const QString&, const QString&, auto reply) { prompts.append(reply); };
    const QHostAddress idleAddress(u"127.0.0.1"_s);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Sized in advance, because the callbacks write to it by index through a reference.
    std::vector<bool> idleEnded(NearbyService::maxIncoming, false);
    for (int i = 0; i < NearbyService::maxIncoming; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        QObject::connect(idle.back().get(), &QTcpSocket::disconnected, idle.back().get(),
            [&idleEnded, i] { idleEnded[i] = true; });
        idle.back()->connectToHost(idleAddress, *host->port());
    }
    const auto idleOpen = [&] { return std::count(idleEnded.begin(), idleEnded.end(), false); };
    // The count starts at maxIncoming, as no socket has ended yet, and falls while the host closes
    // those above the share of this one address.
    ASSERT_TRUE(waitFor([&] { return idleOpen() == NearbyService::maxIncomingPerAddress; }));

    // Another device asks at once; one that only exchanges keys is idle too.
    auto keysOnly = RawPeer::connectTo(*host->port(), QHostAddress(u"127.0.0.2"_s));
    auto asker = RawPeer::connectTo(*host->port(), QHostAddress(u"127.0.0.3"_s));
    asker->channel.send(offer);
    // Both peers must have got this far before time moves: one has asked its question, the other
    // has only finished the handshake. The question limit then applies to the second and no longer
    // to the first.
    ASSERT_TRUE(waitFor([&] { return prompts.size() == 1 && keysOnly->channel.isReady(); }));

    scheduler.advance(NearbyService::questionTimeout - 0.1);
    settle();
    EXPECT_EQ(idleOpen(), NearbyService::maxIncomingPerAddress);
    EXPECT_FALSE(keysOnly->ended);
    scheduler.advance(0.1);
    EXPECT_TRUE(waitFor([&] { return idleOpen() == 0 && keysOnly->ended; }));
    EXPECT_FALSE(asker->ended) << "a question waits for the user's answer";
    EXPECT_EQ(host->conversationCount(), 1);

    // The idle address may ask again, like anyone.
    auto back = RawPeer::connectTo(*host->port(), idleAddress);
    back->channel.send(offer);
    ASSERT_TRUE(waitFor([&] { return prompts.size() == 2; }));
    // The first prompt belongs to the asker and the second to the idle address, so this reply must
    // reach the asker's conversation alone.
    prompts[0](true);
    EXPECT_TRUE(waitFor([&] { return !asker->received.isEmpty(); }));
    EXPECT_EQ(asker->received, Messages({NearbyMessage::Accept {}}));
}

// Idle sockets over a few addresses, each at its share and put back as soon
// as it is let go, fill every place there is; another device's questions
// are still answered.
TEST_F(NearbyServiceTest, IdleSocketsOverSeveralAddressesCannotKeepQuestionsOut)
{
    auto host = startedHost();
    host->onKnock
        = [](const QString&, const NearbyService::KnockAnswer& answer) { answer(u"CODE"_s, u"Plan"_s); };
    // The cap has to divide evenly by the share. With 16 places and a share of 3 there would be 5
    // addresses, one of them with 4 sockets, and the wait for a full house below would fail.
    constexpr int addresses = NearbyService::maxIncoming / NearbyService::maxIncomingPerAddress;
    std::vector<std::unique_ptr<QTcpSocket>> idle(NearbyService::maxIncoming);
    const auto refill = [&] {
        for (std::size_t i = 0; i < idle.size(); ++i) {
            // Sockets that are still connecting or connected stay. A slot that is empty, as on the
            // first call, or whose socket has ended gets a new one.
            if (idle[i] && idle[i]->state() != QAbstractSocket::UnconnectedState)
                continue;
            idle[i] = std::make_unique<QTcpSocket>();
            EXPECT_TRUE(idle[i]->bind(QHostAddress(u"127.0.0.%1"_s.arg(2 + int(i) % addresses))));
            idle[i]->connectToHost(QHostAddress::LocalHost, *host->port());
        }
    };
    refill();
    ASSERT_TRUE(waitFor([&] { return host->conversationCount() == NearbyService::maxIncoming; }));

    auto guest = service(u"GUESTGST"_s, u"Guest"_s);
    for (int asked = 0; asked < 3; ++asked) {
        Answers answers;
        guest->ask(knock, at(*host->port()), collect(answers));
        // No scheduler time passes in this loop, so the question limit cannot free a place. The
        // knock has to get in while the house is full and any place let go is contested again on
        // the next poll.
        ASSERT_TRUE(waitFor([&] {
            refill();
            return !answers.isEmpty();
        })) << asked;
        EXPECT_EQ(answers, Answers({NearbyMessage::Accept {u"CODE"_s, u"Plan"_s}})) << asked;
    }
    EXPECT_LE(host->conversationCount(), NearbyService::maxIncoming);
}

TEST_F(NearbyServiceTest, TheDeviceListIsSortedFilteredAndReportedOnlyWhenItChanges)
{
    auto self = service(u"SELFSELF"_s, u"Me"_s);
    QList<QList<NearbyDevice>> reports;
    self->onDevices = [&](const QList<NearbyDevice>& devices) { reports.append(devices); };
    self->start();

    // A null name or sharing value leaves its key out, while an empty string puts in an empty
    // value. The test needs both, since "" and {} are different cases here.
    const auto txt = [](QByteArray name, QByteArray sharing) {
        DnsSd::Txt out;
        if (!name.isNull())
            out.insert(u"n"_s, name);
        if (!sharing.isNull())
            out.insert(u"s"_s, sharing);
        return out;
    };
    const QHostAddress other(u"192.0.2.7"_s);
    // An empty name, a missing name and a missing TXT record all fall back to the id as the name.
    // Of the sharing values "1" alone counts as true, so "yes" does not. One id at two endpoints
    // gives two entries.
    const DnsSd::Result results[] = {
        {u"BBBBBBBB"_s, txt("alice", "1"), at(2)},
        {u"AAAAAAAA"_s, txt("alice", "0"), at(1)},
        {u"CCCCCCCC"_s, txt("Zed", "0"), at(3)},
        {u"DDDDDDDD"_s, txt("", "1"), at(4)},
        {u"EEEEEEEE"_s, std::nullopt, at(5)},
        {u"FFFFFFFF"_s, txt({}, "yes"), at(6)},
        {u"AAAAAAAA"_s, txt("alice", "0"), {other, 7}},
    };
    std::vector<std::unique_ptr<DnsSd::Announcement>> seen;
    for (const DnsSd::Result& result : results)
        seen.push_back(dnsSd.add(NearbyService::serviceType, result));
    scheduler.runPending();

    // Plain character order puts upper case first; equal names go by id.
    const QList<NearbyDevice> expected = {
        {u"DDDDDDDD"_s, u"DDDDDDDD"_s, true, at(4)},
        {u"EEEEEEEE"_s, u"EEEEEEEE"_s, false, at(5)},
        {u"FFFFFFFF"_s, u"FFFFFFFF"_s, false, at(6)},
        {u"CCCCCCCC"_s, u"Zed"_s, false, at(3)},
        {u"AAAAAAAA"_s, u"alice"_s, false, at(1)},
        {u"AAAAAAAA"_s, u"alice"_s, false, {other, 7}},
        {u"BBBBBBBB"_s, u"alice"_s, true, at(2)},
    };
    // The seven announcements arrive together and make a single report. The service's own
    // announcement is not in the list.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], expected);
    EXPECT_EQ(self->devices(), expected);

    // This device's own announcement changes; the list does not.
    self->update(u"Me too"_s, true);
    scheduler.runPending();
    EXPECT_EQ(reports.size(), 1);

    seen[2]->setTxt(txt("Zed", "1"));
    scheduler.runPending();
    ASSERT_EQ(reports.size(), 2);
    // Index 3 is Zed: D, E and F come before it in the sorted list, and a change of sharing does
    // not move it.
    EXPECT_TRUE(reports[1][3].sharing);

    seen[4].reset();
    scheduler.runPending();
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[2].size(), 6);

    self->stop();
    scheduler.runPending();
    EXPECT_TRUE(self->devices().isEmpty());
    // Stopping empties the list without reporting it, so a user of onDevices has to clear its own
    // copy.
    EXPECT_EQ(reports.size(), 3);
}

TEST_F(NearbyServiceTest, TheAnnouncementCarriesNameSharingAndVersion)
{
    QList<DnsSd::Result> announced;
    auto browser = dnsSd.browse(
        NearbyService::serviceType, [&](const QList<DnsSd::Result>& results) { announced = results; });
    const auto record = [](const char* name, const char* sharing) {
        return DnsSd::Txt {{u"n"_s, name}, {u"s"_s, sharing}, {u"v"_s, "3"}};
    };

    auto ann = service(u"AAAAAAAA"_s, u"Ann"_s);
    ann->start();
    scheduler.runPending();
    ASSERT_TRUE(ann->port());
    EXPECT_EQ(announced, QList<DnsSd::Result>({{u"AAAAAAAA"_s, record("Ann", "0"), at(*ann->port())}}));
    // An empty optional leaves that value as it was. The first call changes sharing alone and the
    // second the name alone, and the record then shows both changes.
    ann->update(std::nullopt, true);
    ann->update(u"Ann B"_s, std::nullopt);
    scheduler.runPending();
    EXPECT_EQ(announced, QList<DnsSd::Result>({{u"AAAAAAAA"_s, record("Ann B", "1"), at(*ann->port())}}));

    // A name too long for one TXT entry is cut to 253 bytes, between characters.
    ann->update(QString(u"e\u0301"_s).repeated(100), std::nullopt);
    scheduler.runPending();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].txt->value(u"n"_s), QByteArray("e\xcc\x81").repeated(84));
    ann->update(u"Ann B"_s, std::nullopt);

    // Without advertising a service listens, but neither announces nor looks.
    auto quiet = service(u"QQQQQQQQ"_s, u"Quiet"_s, false);
    quiet->start();
    // The new name and sharing state are still kept by the service itself, although no record
    // carries them.
    quiet->update(u"Still quiet"_s, true);
    scheduler.runPending();
    EXPECT_TRUE(quiet->port());
    EXPECT_EQ(quiet->name(), u"Still quiet"_s);
    EXPECT_TRUE(quiet->sharing());
    EXPECT_EQ(announced.size(), 1);
    EXPECT_TRUE(quiet->devices().isEmpty());

    auto bob = service(u"BBBBBBBB"_s, u"Bob"_s);
    bob->start();
    scheduler.runPending();
    ASSERT_EQ(ann->devices().size(), 1);
    EXPECT_EQ(ann->devices()[0].id, u"BBBBBBBB"_s);
    ASSERT_EQ(bob->devices().size(), 1);
    EXPECT_EQ(bob->devices()[0].name, u"Ann B"_s);
    EXPECT_TRUE(bob->devices()[0].sharing);

    ann->stop();
    scheduler.runPending();
    EXPECT_FALSE(ann->port());
    // The announcement still seen is Bob's. Stopping Ann withdraws hers, so Bob's list becomes
    // empty, and her port is gone as well.
    EXPECT_EQ(announced.size(), 1);
    EXPECT_TRUE(bob->devices().isEmpty());
}

TEST(NearbyDeviceID, IsEightInviteCharactersAndFresh)
{
    const QString id = NearbyService::newDeviceID();
    EXPECT_EQ(id.size(), 8);
    for (const QChar c : id)
        EXPECT_TRUE(Invite::alphabet.contains(c)) << id.toStdString();
    // Two random ids could in principle be equal, but with eight characters that is too rare to
    // matter here.
    EXPECT_NE(NearbyService::newDeviceID(), id);
}

TEST(NearbyLocalNetwork, OnlyPeersOnThisDevicesNetworksMayConnect)
{
    QNetworkAddressEntry home;
    home.setIp(QHostAddress(u"192.168.1.5"_s));
    home.setPrefixLength(24);
    QNetworkAddressEntry homeV6;
    homeV6.setIp(QHostAddress(u"2001:db8:1::5"_s));
    homeV6.setPrefixLength(64);
    const QList<QNetworkAddressEntry> local {home, homeV6};
    const struct {
        const char* peer;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", true},
        {"::1", true},
        {"fe80::1234", true},
        {"169.254.3.4", true},
        {"192.168.1.200", true},
        {"::ffff:192.168.1.200", true},
        {"2001:db8:1::99", true},
        {"192.168.2.200", false},
        {"::ffff:203.0.113.9", false},
        {"203.0.113.9", false},
        {"2001:db8:2::1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            NearbyService::isOnLocalNetwork(QHostAddress(QString::fromLatin1(c.peer)), local), c.allowed)
            << c.peer;
}

} // namespace
