#include "../tests/support/LiveEdit.h"
#include "../tests/support/MemoryStream.h"
#include "BenchNotes.h"
#include "MemoryChildren.h"
#include "app/Live/PeerFinder.h"
#include "app/Live/PeerNetwork.h"
#include "core/Codec.h"
#include "core/LiveClient.h"
#include "core/LiveHub.h"
#include "core/LiveSession.h"
#include "platform/Crypto.h"
#include "platform/Scheduler.h"
#include "platform/TcpPeerTransport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

using namespace velto;
using namespace Qt::StringLiterals;

// An invited guest whose client has gone wrong, or been made to: it keeps
// sending changes on the revision it was welcomed at, as fast as it may,
// and joins again whenever the host lets it go. Beside it, honest guests
// type at a person's pace.
//
// liveStaleBaseFlood/N: in memory, on a virtual clock, N such changes, the
// flooder joining as a new participant each time (a client that forgets who
// it is, which nothing can hold off): what the flood itself costs. The
// host's own time is measured around every chunk of bytes it is handed (at
// most 64 KiB, as the network adapter reads them) and every timer it runs:
// in total, per thousand changes sent, and the longest single step.
//
// liveLargeInserts: in memory, one guest inserting a million characters at a
// time, forty times: what the host takes and how much it grows.
//
// liveGuestFloodLoopback: the real endpoint on loopback for 30 s. The host
// types a character every 50 ms; a guest in another process notes when each
// arrives. For the last 20 s a third process floods as above, at up to 1,000
// changes a second, from one device under one id. Reported: keystroke to the
// guest's text, median and p99, without and with the flood; the host
// process's CPU for the flood; the flooder's dials and how many were
// welcomed; the longest the host's main thread went between two turns of a
// 1 ms timer, in time passed (gap) and in time it ran (run); and whether the
// host and the honest guest end with the same text.
//
// liveWelcomeLargeNote/N: in memory, the host's time to welcome a guest to a
// note of about N UTF-16 units (paragraphs of ordinary text, some bold and
// links), all of it one step of the main thread, and apart from it what its
// parts take: the whole-note change (document), its JSON (encode) and
// sealing and writing those bytes (seal).
//
// liveCursorFlood: in memory, 100,000 carets from one guest as fast as they
// can be written, a virtual millisecond for each 64 KiB: the host's time and
// the carets each honest guest is told of.
//
// liveWaitingGuestFlood/kind: in memory, a host sharing a note of 4.5 MB
// whose welcome is still being made, and invite holders that say hello and
// then, before any welcome, 63 file chunks each: of 4 MB (kind 0), or of
// 60 KB, within the frame a waiting guest may send (kind 1), or the same
// from 24 guests at once (kind 2). Reported: how many were let go, the
// chunks the host read before that, and how far the process grew (VmRSS,
// MB) at most while they were sent and once they were.

namespace {

using test::MemoryStream;

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Seconds on the clock every process on this machine shares.
double monotonic()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double processSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

QByteArray digest(const LiveSession& session)
{
    return QCryptographicHash::hash(session.text()->string().toUtf8(), QCryptographicHash::Sha256).toHex();
}

const Invite invite(QByteArray(Invite::endpointBytes, 0), QByteArray(Invite::secretBytes, 3));
const Peer hostPeer {u"host"_s, u"Hana"_s, 0, std::nullopt};
const Peer flooderPeer {u"flood"_s, u"Fritz"_s, 0, std::nullopt};

// A change on the text as it was at the flooder's welcome, "Flood\nnotes":
// one letter for another, so that the note stays its size and what the
// flood costs is the protocol's, not that of a note growing without end
// (each join is welcomed with the whole note).
Delta staleChange(qint64 n)
{
    return Delta().retain(n % 5).remove(1).insert(u"z"_s);
}

// MARK: In memory

struct Net {
    struct Link {
        std::shared_ptr<MemoryStream> fromGuest = std::make_shared<MemoryStream>();
        std::shared_ptr<MemoryStream> fromHost = std::make_shared<MemoryStream>();
        std::unique_ptr<StreamHandle> toHost;
        std::unique_ptr<LiveSession> guest;
        std::unique_ptr<Channel> raw;
        std::optional<qint64> welcomed;
        bool ended = false;
        bool sawEnd = false;
    };

    ManualScheduler scheduler;
    LiveHub hub {scheduler};
    std::unique_ptr<LiveSession> host;
    std::vector<std::unique_ptr<Link>> honest;
    std::unique_ptr<Link> flooder;
    double hostSeconds = 0;
    double longestStep = 0;
    qint64 reconnects = 0;
    qint64 taken = 0;

    Net()
    {
        host = LiveSession::hosting(
            scheduler, test::noteText(AttributedString(u"Flood\nnotes"_s)), hostPeer, invite);
        host->onRemoteChange
            = [this](const Delta&, const QString& from) { taken += from.startsWith(flooderPeer.id); };
        hub.add(*host);
        for (int i = 0; i < 2; ++i) {
            auto link = plug();
            const QString id = u"guest%1"_s.arg(i);
            link->guest = LiveSession::joining(
                scheduler, invite, Peer {id, id, 0, std::nullopt}, link->fromGuest, test::noteText());
            honest.push_back(std::move(link));
            deliver();
        }
    }

    std::unique_ptr<Link> plug()
    {
        auto link = std::make_unique<Link>();
        link->fromGuest->keepsWire = link->fromHost->keepsWire = false;
        link->toHost = std::make_unique<StreamHandle>(hub.accept(link->fromHost));
        return link;
    }

    void connectFlooder()
    {
        flooder = plug();
        ++reconnects;
        Link* link = flooder.get();
        link->raw = std::make_unique<Channel>(
            link->fromGuest, Channel::Role::guest, invite.key(), invite.sessionID().toUtf8());
        Channel* raw = link->raw.get();
        // A participant the host has not let go before.
        Peer me = flooderPeer;
        me.id += QString::number(reconnects);
        raw->onReady = [raw, me] { raw->send(WireMessage::Hello {me, LiveSession::protocolVersion}); };
        raw->onMessage = [link](const WireMessage& message) {
            if (const auto* welcome = message.as<WireMessage::Welcome>())
                link->welcomed = welcome->revision;
            else if (message.as<WireMessage::Bye>())
                link->ended = true;
        };
        raw->onClose = [link](std::optional<EndReason>) { link->ended = true; };
        raw->start();
    }

    // The host's side of every step is timed.
    template <typename Step> void timed(Step step)
    {
        const double start = threadSeconds();
        step();
        const double spent = threadSeconds() - start;
        hostSeconds += spent;
        longestStep = std::max(longestStep, spent);
    }

    bool move(Link& link)
    {
        bool moved = false;
        while (link.fromGuest->hasPending()) {
            const QByteArray chunk = link.fromGuest->take(65536);
            timed([&] { link.toHost->data(chunk); });
            moved = true;
        }
        if (link.fromHost->hasPending()) {
            const QByteArray chunk = link.fromHost->take();
            if (link.guest)
                link.guest->receive(chunk);
            else
                link.raw->receive(chunk);
            moved = true;
        }
        const bool closed = link.fromGuest->isClosed() || link.fromHost->isClosed();
        if (closed && !link.sawEnd && !link.fromGuest->hasPending() && !link.fromHost->hasPending()) {
            link.sawEnd = true;
            timed([&] { link.toHost->closed(); });
            link.ended = true;
            moved = true;
        }
        return moved;
    }

    void deliver()
    {
        for (bool moved = true; moved;) {
            moved = false;
            for (auto& link : honest)
                moved = move(*link) || moved;
            if (flooder)
                moved = move(*flooder) || moved;
            timed([&] { scheduler.runPending(); });
        }
    }

    bool agree() const
    {
        return std::all_of(honest.begin(), honest.end(), [this](const auto& link) {
            return link->guest->state().kind() == LiveSession::State::Kind::live
                && digest(*link->guest) == digest(*host);
        });
    }
};

// One round is a virtual millisecond: the flooder sends one change, each
// honest guest types every 100 ms.
void liveStaleBaseFlood(benchmark::State& state)
{
    const qint64 changes = state.range(0);
    for (auto _ : state) {
        Net net;
        std::mt19937 rng(7);
        qint64 sent = 0;
        for (qint64 round = 0; sent < changes; ++round) {
            if (!net.flooder || net.flooder->ended)
                net.connectFlooder();
            else if (net.flooder->welcomed) {
                net.flooder->raw->send(WireMessage::Op {*net.flooder->welcomed, staleChange(sent)});
                ++sent;
            }
            if (round % 100 == 0) {
                for (auto& link : net.honest) {
                    LiveSession& guest = *link->guest;
                    test::edit(
                        guest, Delta().retain(qint64(rng() % (guest.text()->length() + 1))).insert(u"h"_s));
                }
            }
            net.deliver();
            net.timed([&] { net.scheduler.advance(0.001); });
        }
        net.flooder->raw->close();
        net.deliver();
        for (int i = 0; i < 100; ++i) {
            net.timed([&] { net.scheduler.advance(0.01); });
            net.deliver();
        }
        if (!net.agree()) {
            state.SkipWithError("the honest guests do not agree with the host");
            break;
        }
        state.counters["host_ms"] = net.hostSeconds * 1000;
        state.counters["host_ms_per_1k"] = net.hostSeconds * 1000 * 1000 / double(changes);
        state.counters["longest_step_ms"] = net.longestStep * 1000;
        state.counters["taken"] = double(net.taken);
        state.counters["reconnects"] = double(net.reconnects);
    }
}
BENCHMARK(liveStaleBaseFlood)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Forty changes of a million characters each from one guest, a few virtual
// seconds apart, each sent once the last was acknowledged. Reported: how many
// the host took, the note's length, and how much the process grew (VmRSS, MB).
void liveLargeInserts(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = double(bench::statusKiB("VmRSS:")) / 1024;
        Net net;
        net.connectFlooder();
        net.deliver();
        const QString million(1 << 20, u'x');
        qint64 acks = 0;
        net.flooder->raw->onMessage = [&acks, link = net.flooder.get()](const WireMessage& message) {
            acks += message.as<WireMessage::Ack>() != nullptr;
            if (const auto* welcome = message.as<WireMessage::Welcome>())
                link->welcomed = welcome->revision;
            else if (message.as<WireMessage::Bye>())
                link->ended = true;
        };
        // Nobody else edits: each change is based on the revision the last one made.
        for (int i = 0; i < 40 && !net.flooder->ended; ++i) {
            net.flooder->raw->send(WireMessage::Op {*net.flooder->welcomed + acks, Delta().insert(million)});
            for (int wait = 0; wait < 100 && acks == i && !net.flooder->ended; ++wait) {
                net.deliver();
                net.timed([&] { net.scheduler.advance(0.1); });
            }
        }
        net.deliver();
        state.counters["taken"] = double(acks);
        state.counters["note_Mchars"] = double(net.host->text()->length()) / 1e6;
        state.counters["rss_growth_MB"] = double(bench::statusKiB("VmRSS:")) / 1024 - before;
    }
}
BENCHMARK(liveLargeInserts)->Iterations(1)->Unit(benchmark::kMillisecond);

void liveCursorFlood(benchmark::State& state)
{
    for (auto _ : state) {
        Net net;
        QList<int> heard(int(net.honest.size()), 0);
        for (std::size_t i = 0; i < net.honest.size(); ++i)
            net.honest[i]->guest->onCursor = [&heard, i](const QString&, qint64, qint64) { ++heard[int(i)]; };
        net.connectFlooder();
        net.deliver();
        for (qint64 i = 0; i < 100000; ++i) {
            net.flooder->raw->send(WireMessage::Cursor {flooderPeer.id, i % 11, 0});
            if (net.flooder->fromGuest->pending.size() >= 600) {
                net.deliver();
                net.timed([&] { net.scheduler.advance(0.001); });
            }
        }
        net.deliver();
        net.timed([&] { net.scheduler.advance(0.1); });
        net.deliver();
        state.counters["host_ms"] = net.hostSeconds * 1000;
        state.counters["heard_per_guest"] = heard.value(0);
    }
}
BENCHMARK(liveCursorFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

void liveWelcomeLargeNote(benchmark::State& state)
{
    const AttributedString note = Codec::attributed(bench::longNote(state.range(0)));
    for (auto _ : state) {
        ManualScheduler scheduler;
        LiveHub hub(scheduler);
        std::unique_ptr<LiveSession> host
            = LiveSession::hosting(scheduler, test::noteText(note), hostPeer, invite);
        hub.add(*host);
        auto fromGuest = std::make_shared<MemoryStream>();
        auto fromHost = std::make_shared<MemoryStream>();
        fromGuest->keepsWire = fromHost->keepsWire = false;
        StreamHandle toHost = hub.accept(fromHost);
        Channel guest(fromGuest, Channel::Role::guest, invite.key(), invite.sessionID().toUtf8());
        bool welcomed = false;
        guest.onMessage = [&welcomed](const WireMessage& message) {
            welcomed |= message.as<WireMessage::Welcome>() != nullptr;
        };
        guest.onReady = [&guest] {
            guest.send(WireMessage::Hello {flooderPeer, LiveSession::protocolVersion});
        };
        guest.start();
        double longest = 0;
        for (bool moved = true; moved && !welcomed;) {
            moved = false;
            while (fromGuest->hasPending()) {
                const QByteArray chunk = fromGuest->take(65536);
                const double start = threadSeconds();
                toHost.data(chunk);
                scheduler.runPending();
                longest = std::max(longest, threadSeconds() - start);
                moved = true;
            }
            if (fromHost->hasPending()) {
                guest.receive(fromHost->take());
                moved = true;
            }
        }
        if (!welcomed) {
            state.SkipWithError("the guest was not welcomed");
            return;
        }
        double start = threadSeconds();
        const Delta doc = Delta::document(host->text()->attributedString());
        const double document = threadSeconds() - start;
        start = threadSeconds();
        const std::optional<QByteArray> json
            = WireMessage(WireMessage::Welcome {hostPeer, host->peers(), 0, doc}).encoded();
        const double encode = threadSeconds() - start;
        // Sealing as many bytes costs either side the same.
        start = threadSeconds();
        guest.sendEncoded(json.value_or(QByteArray()));
        const double seal = threadSeconds() - start;
        state.counters["units_M"] = double(note.length()) / 1e6;
        state.counters["json_MB"] = json ? double(json->size()) / 1e6 : -1;
        state.counters["welcome_ms"] = longest * 1000;
        state.counters["document_ms"] = document * 1000;
        state.counters["encode_ms"] = encode * 1000;
        state.counters["seal_ms"] = seal * 1000;
    }
}
BENCHMARK(liveWelcomeLargeNote)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(LiveBudget::maxNoteLength - 100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void liveWaitingGuestFlood(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const int guests = kind == 2 ? 24 : 1;
    const qsizetype chunk = kind == 0 ? 4 << 20 : 60 << 10;
    const AttributedString note = Codec::attributed(bench::longNote(4'500'000));
    for (auto _ : state) {
        ManualScheduler scheduler;
        LiveHub hub(scheduler);
        std::unique_ptr<LiveSession> host
            = LiveSession::hosting(scheduler, test::noteText(note), hostPeer, invite);
        hub.add(*host);
        struct Guest {
            std::shared_ptr<MemoryStream> fromGuest = std::make_shared<MemoryStream>();
            std::shared_ptr<MemoryStream> fromHost = std::make_shared<MemoryStream>();
            std::unique_ptr<StreamHandle> toHost;
            std::unique_ptr<Channel> channel;
            bool closed = false;
        };
        std::vector<std::unique_ptr<Guest>> all;
        const auto move = [&](Guest& g) {
            while (g.fromGuest->hasPending() || g.fromHost->hasPending()) {
                if (g.fromGuest->hasPending())
                    g.toHost->data(g.fromGuest->take(65536));
                if (g.fromHost->hasPending())
                    g.channel->receive(g.fromHost->take());
            }
        };
        for (int i = 0; i < guests; ++i) {
            auto g = std::make_unique<Guest>();
            g->fromGuest->keepsWire = g->fromHost->keepsWire = false;
            g->toHost
                = std::make_unique<StreamHandle>(hub.accept(g->fromHost, "guest-" + QByteArray::number(i)));
            g->channel = std::make_unique<Channel>(
                g->fromGuest, Channel::Role::guest, invite.key(), invite.sessionID().toUtf8());
            Guest* raw = g.get();
            g->channel->onClose = [raw](std::optional<EndReason>) { raw->closed = true; };
            g->channel->start();
            move(*g);
            g->channel->send(WireMessage::Hello {
                Peer {u"g%1"_s.arg(i), u"Gus"_s, 0, std::nullopt}, LiveSession::protocolVersion, true});
            move(*g);
            all.push_back(std::move(g));
        }
        const double before = double(bench::statusKiB("VmRSS:")) / 1024;
        double peak = before;
        qint64 heard = 0;
        const QByteArray bytes(chunk * 3 / 4, 'f');
        for (int m = 0; m < 63; ++m) {
            for (auto& g : all) {
                if (g->closed || g->fromHost->isClosed())
                    continue;
                g->channel->sendEncoded(WireMessage::encodedFile(u"f.png"_s, m, 63, bytes));
                move(*g);
                heard += !g->fromHost->isClosed();
                peak = std::max(peak, double(bench::statusKiB("VmRSS:")) / 1024);
            }
        }
        int letGo = 0;
        for (const auto& g : all)
            letGo += g->fromHost->isClosed();
        state.counters["let_go"] = letGo;
        state.counters["chunks_heard"] = double(heard);
        state.counters["rss_peak_growth_MB"] = peak - before;
        state.counters["rss_growth_MB"] = double(bench::statusKiB("VmRSS:")) / 1024 - before;
    }
}
BENCHMARK(liveWaitingGuestFlood)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

// MARK: On loopback

constexpr double quietSeconds = 10;
constexpr double floodSeconds = 20;
constexpr double keystrokeInterval = 0.05;
constexpr double floodRate = 1000;

template <typename Condition> bool runUntil(Condition condition, double seconds)
{
    QDeadlineTimer deadline(qint64(seconds * 1000));
    QTimer guard;
    guard.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A device of its own on loopback that knows where the host is.
struct Device {
    QtScheduler scheduler;
    LiveHub hub {scheduler};
    PeerFinder finder;
    PeerNetwork network;

    Device(const QByteArray& hostID, const PeerTransport::Address& hostAddress)
        : finder(scheduler, nullptr, {{hostID, {hostAddress}}})
        , network(
              scheduler, hub, false,
              [this](QByteArrayView secret) { return TcpPeerTransport::create(scheduler, secret); }, finder,
              QHostAddress(QHostAddress::LocalHost))
    {
        network.start(Crypto::systemRandom()(32));
    }
};

struct Role {
    QString kind;
    QByteArray hostID;
    PeerTransport::Address address;
    Invite invite;
};

std::optional<Role> roleFromEnvironment()
{
    const QList<QByteArray> parts = qgetenv("VELTO_GUEST_FLOOD").split(' ');
    if (parts.size() != 4)
        return std::nullopt;
    const std::optional<Invite> invite = Invite::parse(QString::fromLatin1(parts[3]));
    if (!invite)
        return std::nullopt;
    return Role {QString::fromLatin1(parts[0]), QByteArray::fromHex(parts[1]),
        {QHostAddress(QHostAddress::LocalHost), quint16(parts[2].toUInt())}, *invite};
}

// Joins, notes when each of the host's keystrokes arrives, types every
// 200 ms until told to stop, and once settled prints what it heard and a
// digest of its text.
void runTypist(const Role& role)
{
    Device device(role.hostID, role.address);
    LiveClient client(
        device.scheduler,
        [] {
            return Peer {u"typist"_s, u"Tess"_s, 0, std::nullopt};
        },
        [&device](const Invite& to, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done) {
            device.network.dial(to, std::move(sink), std::move(done));
        });
    QList<std::pair<int, double>> arrivals;
    client.onOnline = [&arrivals](const LiveClient::LinkPtr& link) {
        link->session()->onRemoteChange = [&arrivals](const Delta& change, const QString& from) {
            if (from != hostPeer.id)
                return;
            const double at = monotonic();
            for (const DeltaOp& op : change.ops()) {
                for (const QChar c : op.text())
                    arrivals.append({c.unicode() - 0x4E00, at});
            }
        };
    };
    const LiveClient::LinkPtr link = client.add(role.invite, std::nullopt, QString());
    std::mt19937 rng(11);
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        if (LiveSession* session = link->session(); session && session->state() == LiveSession::State::live())
            test::edit(
                *session, Delta().retain(qint64(rng() % (session->text()->length() + 1))).insert(u"t"_s));
    });
    typing.start(200);
    bool told = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t length = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (length <= 0 || std::memchr(buffer, 'd', std::size_t(length)))
            told = true;
        input.setEnabled(false);
    });
    runUntil([&] { return told; }, 600);
    typing.stop();
    runUntil([&] { return link->session() && link->session()->isSettled(); }, 30);
    runUntil([] { return false; }, 1);
    QByteArray out
        = "text " + (link->session() ? digest(*link->session()) : QByteArray("none")) + "\narrivals";
    for (const auto& [index, at] : std::as_const(arrivals))
        out += ' ' + QByteArray::number(index) + ':' + QByteArray::number(at, 'f', 6);
    out += '\n';
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    std::fflush(stdout);
}

// Sends stale changes at up to floodRate a second for floodSeconds, dialling
// again whenever the host lets it go.
void runFlooder(const Role& role)
{
    Device device(role.hostID, role.address);
    struct Attempt {
        std::shared_ptr<ByteStream> stream;
        std::unique_ptr<Channel> channel;
        std::optional<qint64> welcomed;
        bool ended = false;
    };
    std::shared_ptr<Attempt> current;
    // Kept, since a stream may still report to a channel it was given.
    std::vector<std::shared_ptr<Attempt>> attempts;
    qint64 sent = 0;
    qint64 dials = 0;
    qint64 welcomes = 0;
    qint64 inFlight = 0;
    const std::function<void()> dial = [&] {
        auto attempt = std::make_shared<Attempt>();
        current = attempt;
        attempts.push_back(attempt);
        ++dials;
        auto sink = std::make_shared<StreamSink>();
        device.network.dial(role.invite, sink, [&, attempt, sink](std::shared_ptr<ByteStream> stream) {
            if (!stream) {
                attempt->ended = true;
                return;
            }
            attempt->stream = stream;
            attempt->channel = std::make_unique<Channel>(
                stream, Channel::Role::guest, role.invite.key(), role.invite.sessionID().toUtf8());
            Channel* channel = attempt->channel.get();
            Attempt* raw = attempt.get();
            channel->onReady = [channel] { channel->send(WireMessage::Hello {flooderPeer, 3}); };
            channel->onMessage = [raw, &welcomes](const WireMessage& message) {
                if (const auto* welcome = message.as<WireMessage::Welcome>()) {
                    raw->welcomed = welcome->revision;
                    ++welcomes;
                } else if (message.as<WireMessage::Bye>())
                    raw->ended = true;
            };
            channel->onClose = [raw](std::optional<EndReason>) { raw->ended = true; };
            sink->onData = [channel](QByteArrayView chunk) { channel->receive(chunk); };
            sink->onClosed = [channel] { channel->close(EndReason::lost); };
            channel->start();
            for (const QByteArray& chunk : std::exchange(sink->pending, {}))
                channel->receive(chunk);
            if (std::exchange(sink->closedEarly, false))
                channel->close(EndReason::lost);
        });
    };
    const double start = monotonic();
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        if (!current || current->ended) {
            if (current && current->channel)
                current->channel->close();
            dial();
            return;
        }
        if (!current->welcomed || !current->channel)
            return;
        const qint64 owed = qint64((monotonic() - start) * floodRate) - sent;
        // Only as fast as the host takes them in.
        for (qint64 i = 0; i < owed && inFlight < 256; ++i) {
            ++inFlight;
            if (!current->channel->send(
                    WireMessage::Op {*current->welcomed, staleChange(sent)}, [&inFlight] { --inFlight; }))
                break;
            ++sent;
        }
    });
    pace.start(1);
    runUntil([&] { return monotonic() - start >= floodSeconds; }, floodSeconds + 5);
    pace.stop();
    if (current && current->channel)
        current->channel->close();
    runUntil([] { return false; }, 0.2);
    std::printf("sent %lld dials %lld welcomed %lld\n", static_cast<long long>(sent),
        static_cast<long long>(dials), static_cast<long long>(welcomes));
    std::fflush(stdout);
}

// The host's main thread between two turns of a 1 ms timer, at the worst:
// the time that passed, and the time the thread itself ran, which other
// processes on a busy machine cannot stretch.
class Probe {
public:
    Probe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = monotonic();
            const double ran = threadSeconds();
            if (m_last) {
                m_longest = std::max(m_longest, now - m_last->first);
                m_longestRun = std::max(m_longestRun, ran - m_last->second);
            }
            m_last = {now, ran};
        });
        m_timer.start(1);
    }
    // The longest gap and run since the last call.
    std::pair<double, double> take() { return {std::exchange(m_longest, 0), std::exchange(m_longestRun, 0)}; }

private:
    QTimer m_timer;
    std::optional<std::pair<double, double>> m_last;
    double m_longest = 0;
    double m_longestRun = 0;
};

void liveGuestFloodLoopback(benchmark::State& state)
{
    if (const std::optional<Role> role = roleFromEnvironment()) {
        for (auto _ : state) {
            if (role->kind == u"typist"_s)
                runTypist(*role);
            else
                runFlooder(*role);
        }
        return;
    }
    for (auto _ : state) {
        QtScheduler scheduler;
        LiveHub hub(scheduler);
        PeerFinder finder(scheduler, nullptr);
        PeerNetwork network(
            scheduler, hub, false,
            [&scheduler](QByteArrayView secret) { return TcpPeerTransport::create(scheduler, secret); },
            finder, QHostAddress(QHostAddress::LocalHost));
        if (network.start(Crypto::systemRandom()(32))) {
            state.SkipWithError("the host did not start");
            return;
        }
        std::unique_ptr<LiveSession> host = LiveSession::hosting(scheduler,
            test::noteText(AttributedString(u"Flood\nnotes"_s)), hostPeer, Invite(network.endpointID()));
        hub.add(*host);
        const auto spawn = [&](QProcess& child, const QString& kind) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"VELTO_GUEST_FLOOD"_s,
                kind + u' ' + QString::fromLatin1(network.endpointID().toHex()) + u' '
                    + QString::number(network.endpoint()->address().port) + u' ' + host->invite().code());
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.setReadChannel(QProcess::StandardOutput);
            child.start(
                QCoreApplication::applicationFilePath(), {u"--benchmark_filter=liveGuestFloodLoopback"_s});
        };
        const auto joined = [&] {
            return std::count_if(host->peers().begin(), host->peers().end(),
                [](const Peer& p) { return p.id == u"typist"_s; });
        };

        QProcess typist;
        spawn(typist, u"typist"_s);
        if (!runUntil([&] { return joined() > 0; }, 30)) {
            state.SkipWithError("the typist did not join");
            return;
        }
        Probe probe;
        // Keystrokes at their intended times: a main thread that falls behind
        // takes them late, as it would a person's.
        std::vector<double> intended;
        const auto typeUntil = [&](double end) {
            runUntil(
                [&] {
                    const double now = monotonic();
                    while (intended.empty() || intended.back() + keystrokeInterval <= now) {
                        const double at = intended.empty() ? now : intended.back() + keystrokeInterval;
                        if (at >= end)
                            return true;
                        intended.push_back(at);
                        test::edit(
                            *host, Delta().insert(QString(QChar(char16_t(0x4E00 + intended.size() - 1)))));
                    }
                    return now >= end;
                },
                end - monotonic() + 60);
        };
        typeUntil(monotonic() + quietSeconds);
        const std::size_t quietKeys = intended.size();
        const auto [quietGap, quietRun] = probe.take();

        QProcess flooder;
        const double cpuBefore = processSeconds();
        spawn(flooder, u"flood"_s);
        typeUntil(monotonic() + floodSeconds);
        // Waiting with the event loop running: a blocking wait would stall the host itself.
        runUntil([&] { return flooder.state() == QProcess::NotRunning; }, 30);
        // What the flood left queued is the host's to work through too.
        runUntil(
            [&] {
                return std::none_of(host->peers().begin(), host->peers().end(),
                    [](const Peer& p) { return p.id == flooderPeer.id; });
            },
            600);
        runUntil([] { return false; }, 1);
        const double floodCpu = processSeconds() - cpuBefore;
        const auto [floodGap, floodRun] = probe.take();
        // The child's own benchmark table goes to its output too.
        QList<QByteArray> flooded;
        for (const QByteArray& line : flooder.readAllStandardOutput().split('\n')) {
            if (line.startsWith("sent "))
                flooded = line.split(' ');
        }

        typist.write("done\n");
        typist.closeWriteChannel();
        QByteArray report;
        runUntil(
            [&] {
                report += typist.readAllStandardOutput();
                return report.contains("\narrivals") && report.endsWith('\n');
            },
            120);
        const QByteArray hostDigest = digest(*host);
        runUntil([&] { return typist.state() == QProcess::NotRunning; }, 10);

        std::vector<double> quiet;
        std::vector<double> flood;
        qint64 lost = qint64(intended.size());
        for (const QByteArray& line : report.split('\n')) {
            if (!line.startsWith("arrivals"))
                continue;
            for (const QByteArray& entry : line.split(' ').mid(1)) {
                const QList<QByteArray> pair = entry.split(':');
                const std::size_t index = std::size_t(pair.value(0).toLongLong());
                if (index >= intended.size())
                    continue;
                const double latency = (pair.value(1).toDouble() - intended[index]) * 1000;
                (index < quietKeys ? quiet : flood).push_back(latency);
                --lost;
            }
        }
        state.counters["quiet_median_ms"] = percentile(quiet, 0.5);
        state.counters["quiet_p99_ms"] = percentile(quiet, 0.99);
        state.counters["flood_median_ms"] = percentile(flood, 0.5);
        state.counters["flood_p99_ms"] = percentile(flood, 0.99);
        state.counters["keys_lost"] = double(lost);
        state.counters["flood_sent"] = flooded.value(1).toDouble();
        state.counters["flood_dials"] = flooded.value(3).toDouble();
        state.counters["flood_welcomed"] = flooded.value(5).toDouble();
        state.counters["flood_cpu_s"] = floodCpu;
        state.counters["gap_quiet_ms"] = quietGap * 1000;
        state.counters["gap_flood_ms"] = floodGap * 1000;
        state.counters["run_quiet_ms"] = quietRun * 1000;
        state.counters["run_flood_ms"] = floodRun * 1000;
        state.counters["converged"] = report.contains("text " + hostDigest) ? 1 : 0;
        host->stop();
        runUntil([] { return false; }, 0.5);
    }
}
BENCHMARK(liveGuestFloodLoopback)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
