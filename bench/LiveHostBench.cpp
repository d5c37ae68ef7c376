// A shared note's host as the application runs it (its window, the note's
// store and editor, the live side on a loopback endpoint), each round in a
// child of its own, while guests in other processes dial it over TCP:
//
// LiveHost/Changes/view: one guest inserts 64 KiB in the middle of a note of
// 4.5 M characters and takes it out again, 20 times each, as fast as the host
// takes them, while the host's window shows its gallery (view 0) or the note
// (view 1). Reported: the longest the host's main thread ran in one turn of
// its loop (busy) and went between two turns (gap), in ms, and the changes it
// took.
//
// LiveHost/StalledReaders: on the same note, a guest inserts and takes out
// 64 KiB four times a second for 45 s; with it, 20 guests (from ten loopback
// addresses) that say hello, stop reading once their welcome begins and ping
// every 4 s. Alternated with the same typist alone. Reported: how far the
// host grew (VmRSS, MiB) at most and at the end over its size before the
// guests came, with and without the readers, and the guests still with it at
// the end (the typist alone when the readers were let go).
//
// LiveHost/Crowd/N: N guests (two from each of 25 loopback addresses) dial a
// note of 4.5 M characters (4.9 M for 22) at once and say hello. Reported:
// how many were welcomed, are waiting for a place, were told the note is
// full, were told something else, or were dropped without a word; the
// slowest welcome in s; the host's longest turn and gap in ms and its growth.
//
//   velto_bench_live_host [--rounds=N] [benchmark flags]

#include "../tests/support/LiveEdit.h"
#include "BenchNotes.h"
#include "ChildRounds.h"
#include "MemoryChildren.h"
#include "RunningApp.h"
#include "Twins.h"
#include "app/Live/PeerNetwork.h"
#include "core/LiveHub.h"
#include "core/LiveSession.h"
#include "core/Store.h"
#include "platform/Crypto.h"
#include "platform/TcpPeerTransport.h"
#include "platform/TcpPeerTransportInternal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

const QString kNoteID = u"5C1E8D93-2B4F-4A71-9E06-3D7B2C8F1A45"_s;
constexpr int kPatienceS = 300;
constexpr int kChanges = 20;
constexpr int kStalled = 20;
constexpr double kTypingSeconds = 45;
const QString kPaste(64 << 10, u'p');

bool makeLibrary(const QString& data, qsizetype units)
{
    const RichDocument doc = longNote(units);
    Store store(Store::defaultPath(data), Store::defaultLibraryRoot(data));
    const QDateTime when = QDateTime::currentDateTimeUtc();
    store.insert(
        {kNoteID, std::nullopt, doc.title(), doc.preview(), false, std::nullopt, when, when, std::nullopt},
        doc);
    store.flush();
    return true;
}

// MARK: Guests

// Where the guests' processes dial, as the host hands it to them.
struct Host {
    QByteArray id;
    quint16 port = 0;
    Invite invite;
};

std::optional<Host> hostFrom(const QStringList& arguments)
{
    const std::optional<Invite> invite = Invite::parse(arguments.value(2));
    if (!invite)
        return std::nullopt;
    return Host {
        QByteArray::fromHex(arguments.value(0).toLatin1()), quint16(arguments.value(1).toUInt()), *invite};
}

// One guest's endpoint, its connection to the host and its stream.
struct Dialled {
    std::unique_ptr<PeerTransport> endpoint;
    std::shared_ptr<PeerTransport::Connection> connection;
    std::shared_ptr<PeerTransport::Stream> stream;
    bool failed = false;
};

// Dials the host from an endpoint of a fresh key on `from`.
void dial(Scheduler& scheduler, const Host& host, const QHostAddress& from, Dialled& into)
{
    TlsFaults faults;
    faults.dialFrom = from;
    into.endpoint = TcpPeerTransport::create(scheduler, Crypto::systemRandom()(32), {}, faults);
    into.endpoint->connect(host.id, {QHostAddress(QHostAddress::LocalHost), host.port},
        [&into](std::shared_ptr<PeerTransport::Connection> connection, std::optional<PeerTransport::Error>) {
            if (!connection) {
                into.failed = true;
                return;
            }
            into.connection = connection;
            connection->openStream(
                [&into](std::shared_ptr<PeerTransport::Stream> stream, std::optional<PeerTransport::Error>) {
                    into.stream = std::move(stream);
                    into.failed = !into.stream;
                });
        });
}

// Two guests from each of 25 addresses, as people on a network would come.
QHostAddress guestAddress(int i)
{
    return QHostAddress(u"127.0.0.%1"_s.arg(2 + i / 2 % 25));
}

// A guest session over a dialled stream, reading all it is sent.
std::shared_ptr<LiveSession> join(Scheduler& scheduler, const Host& host, Dialled& dialled, const QString& id)
{
    const auto stream = PeerStream::make(scheduler, dialled.stream);
    std::shared_ptr<LiveSession> session = LiveSession::joining(
        scheduler, host.invite, Peer {id, id, 0, std::nullopt}, stream, test::noteText());
    const std::weak_ptr<LiveSession> weak = session;
    stream->startReading(
        [weak](QByteArrayView chunk) {
            if (const auto s = weak.lock())
                s->receive(chunk);
        },
        [weak] {
            if (const auto s = weak.lock())
                s->streamEnded();
        });
    return session;
}

// Until a line arrives on standard input.
class Told {
public:
    Told()
        : m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&m_input, &QSocketNotifier::activated, [this] {
            char buffer[64];
            [[maybe_unused]] const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
            m_told = true;
            m_input.setEnabled(false);
        });
    }
    bool told() const { return m_told; }

private:
    QSocketNotifier m_input;
    bool m_told = false;
};

// Inserts 64 KiB in the middle and takes it out again, each once the last
// change is taken, `changes` times each (until told when 0), a pause between.
int runTypist(const Host& host, int changes, double pause)
{
    QtScheduler scheduler;
    Dialled dialled;
    dial(scheduler, host, QHostAddress(QHostAddress::LocalHost), dialled);
    if (!waitFor([&] { return dialled.stream || dialled.failed; }, kPatienceS) || !dialled.stream)
        return 3;
    const std::shared_ptr<LiveSession> session = join(scheduler, host, dialled, u"typist"_s);
    if (!waitFor([&] { return session->state() != LiveSession::State::connecting(); }, kPatienceS)
        || session->state() != LiveSession::State::live())
        return 4;
    Told told;
    // How long each change took to be taken: what the host's main thread
    // spent on it, and the way there and back.
    std::vector<double> taken;
    const auto change = [&](const Delta& delta) {
        QElapsedTimer clock;
        clock.start();
        test::edit(*session, delta);
        waitFor([&] { return session->isSettled() || !session->state().isActive(); }, kPatienceS, 1);
        taken.push_back(double(clock.nsecsElapsed()) / 1e6);
    };
    for (int i = 0; changes == 0 || i < changes; ++i) {
        if (changes == 0 && told.told())
            break;
        const qint64 at = session->text()->length() / 2;
        change(Delta().retain(at).insert(kPaste));
        change(Delta().retain(at).remove(kPaste.size()));
        if (!session->state().isActive())
            return 5;
        idleFor(pause);
    }
    if (changes == 0)
        waitFor([&] { return told.told(); }, 600);
    std::sort(taken.begin(), taken.end());
    std::printf("%zu %.1f %.1f %lld\n", taken.size(), taken.empty() ? 0 : taken[taken.size() / 2],
        taken.empty() ? 0 : taken.back(), session->text()->length());
    std::fflush(stdout);
    return 0;
}

// Guests that say hello and stop reading as soon as their welcome begins,
// pinging every 4 s so that they are never taken for gone; until told, when
// they read again. Prints how many the host had let go (their stream ended)
// and how many of those were told why.
int runStalled(const Host& host, int count)
{
    QtScheduler scheduler;
    struct Stalled {
        Dialled dialled;
        std::shared_ptr<PeerStream> writes;
        std::unique_ptr<Channel> channel;
        bool reading = true;
        bool told = false;
        bool ended = false;
    };
    std::deque<Stalled> guests(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        dial(scheduler, host, guestAddress(i), guests[std::size_t(i)].dialled);
    waitFor(
        [&] {
            return std::all_of(guests.begin(), guests.end(),
                [](const Stalled& s) { return s.dialled.stream || s.dialled.failed; });
        },
        kPatienceS);
    std::function<void(Stalled&)> readOn = [&readOn](Stalled& s) {
        s.dialled.stream->read(PeerTransport::maxReadBytes,
            [&s, &readOn](QByteArray chunk, std::optional<PeerTransport::Error> failure) {
                if (failure || chunk.isEmpty()) {
                    s.channel->close(EndReason::lost);
                    return;
                }
                s.channel->receive(chunk);
                if (s.reading)
                    readOn(s);
            });
    };
    for (int i = 0; i < count; ++i) {
        Stalled& s = guests[std::size_t(i)];
        if (!s.dialled.stream)
            continue;
        s.writes = PeerStream::make(scheduler, s.dialled.stream);
        s.channel = std::make_unique<Channel>(
            s.writes, Channel::Role::guest, host.invite.key(), host.invite.sessionID().toUtf8());
        Channel* channel = s.channel.get();
        const Peer me {u"stalled%1"_s.arg(i), u"Stan"_s, 0, std::nullopt};
        channel->onReady = [channel, me] {
            channel->send(WireMessage::Hello {me, LiveSession::protocolVersion, true});
        };
        channel->onMessage = [&s](const WireMessage& message) {
            if (message.as<WireMessage::Welcome>())
                s.reading = false;
            s.told |= bool(message.as<WireMessage::Bye>());
        };
        channel->onClose = [&s](std::optional<EndReason>) { s.ended = true; };
        channel->start();
        readOn(s);
    }
    QTimer pings;
    QObject::connect(&pings, &QTimer::timeout, [&] {
        for (Stalled& s : guests) {
            if (s.channel)
                s.channel->send(WireMessage::Ping {});
        }
    });
    pings.start(4000);
    Told told;
    waitFor([&] { return told.told(); }, 600);
    pings.stop();
    for (Stalled& s : guests) {
        if (s.channel && !s.reading && !s.ended) {
            s.reading = true;
            readOn(s);
        }
    }
    waitFor(
        [&] { return std::all_of(guests.begin(), guests.end(), [](const Stalled& s) { return s.ended; }); },
        10);
    const auto count_if
        = [&](auto pred) { return qint64(std::count_if(guests.begin(), guests.end(), pred)); };
    std::printf("%lld %lld\n", count_if([](const Stalled& s) { return s.ended; }),
        count_if([](const Stalled& s) { return s.ended && s.told; }));
    std::fflush(stdout);
    return 0;
}

// Guests that dial at once, say hello and take their welcome, pinging every
// 4 s as a guest waiting for it does: how each fared, printed as welcomed
// (its note whole), waiting, told the note is full, told otherwise, and
// dropped without a word (its stream ended, or never opened), and the
// slowest welcome in seconds. They only count what arrives: a guest that
// styled the whole note would measure this process, not the host.
int runCrowd(const Host& host, int count)
{
    QtScheduler scheduler;
    struct Joining {
        Dialled dialled;
        std::shared_ptr<PeerStream> stream;
        std::unique_ptr<Channel> channel;
        qint64 parts = -1;
        std::optional<EndReason> told;
        bool ended = false;
        double welcomedAt = -1;
    };
    std::deque<Joining> crowd(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        dial(scheduler, host, guestAddress(i), crowd[std::size_t(i)].dialled);
    QElapsedTimer clock;
    clock.start();
    waitFor(
        [&] {
            return std::all_of(crowd.begin(), crowd.end(),
                [](const Joining& j) { return j.dialled.stream || j.dialled.failed; });
        },
        kPatienceS);
    for (int i = 0; i < count; ++i) {
        Joining& j = crowd[std::size_t(i)];
        if (!j.dialled.stream)
            continue;
        j.stream = PeerStream::make(scheduler, j.dialled.stream);
        j.channel = std::make_unique<Channel>(
            j.stream, Channel::Role::guest, host.invite.key(), host.invite.sessionID().toUtf8());
        Channel* channel = j.channel.get();
        const Peer me {u"crowd%1"_s.arg(i), u"Cora"_s, 0, std::nullopt};
        channel->onReady = [channel, me] {
            channel->send(WireMessage::Hello {me, LiveSession::protocolVersion, true});
        };
        channel->onMessage = [&j, &clock](const WireMessage& message) {
            if (const auto* welcome = message.as<WireMessage::Welcome>())
                j.parts = welcome->parts;
            else if (message.as<WireMessage::Part>() && j.parts > 0)
                --j.parts;
            else if (const auto* bye = message.as<WireMessage::Bye>())
                j.told = bye->reason;
            if (j.parts == 0 && j.welcomedAt < 0)
                j.welcomedAt = double(clock.elapsed()) / 1000;
        };
        channel->onClose = [&j](std::optional<EndReason>) { j.ended = true; };
        j.stream->startReading([channel](QByteArrayView chunk) { channel->receive(chunk); },
            [channel] { channel->close(EndReason::lost); });
        channel->start();
    }
    QTimer pings;
    QObject::connect(&pings, &QTimer::timeout, [&] {
        for (Joining& j : crowd) {
            if (j.channel)
                j.channel->send(WireMessage::Ping {});
        }
    });
    pings.start(4000);
    // Those still waiting wait for a place; they are counted as they are then.
    waitFor(
        [&] {
            return std::all_of(crowd.begin(), crowd.end(),
                [](const Joining& j) { return !j.channel || j.ended || j.welcomedAt >= 0; });
        },
        120);
    int welcomed = 0, waiting = 0, full = 0, other = 0, dropped = 0;
    double slowest = 0;
    for (const Joining& j : crowd) {
        if (j.welcomedAt >= 0) {
            ++welcomed;
            slowest = std::max(slowest, j.welcomedAt);
        } else if (j.told == EndReason::full)
            ++full;
        else if (j.told)
            ++other;
        else if (j.ended || !j.channel)
            ++dropped;
        else
            ++waiting;
    }
    std::printf("%d %d %d %d %d %.2f\n", welcomed, waiting, full, other, dropped, slowest);
    std::fflush(stdout);
    return 0;
}

int guestChild(const QStringList& arguments)
{
    const std::optional<Host> host = hostFrom(arguments.mid(1));
    if (!host)
        return 2;
    const QString kind = arguments.value(0);
    const int count = arguments.value(4).toInt();
    if (kind == u"typist"_s)
        return runTypist(*host, count, arguments.value(5).toDouble());
    if (kind == u"stalled"_s)
        return runStalled(*host, count);
    if (kind == u"crowd"_s)
        return runCrowd(*host, count);
    return 2;
}

// MARK: The host

struct Guests {
    QProcess process;
    explicit Guests(const QStringList& arguments)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QCoreApplication::applicationFilePath(), QStringList {u"--guest"_s} + arguments);
    }
    ~Guests()
    {
        if (process.state() != QProcess::NotRunning) {
            process.write("done\n");
            process.closeWriteChannel();
            if (!process.waitForFinished(30'000))
                process.kill();
        }
    }
    bool finished(int seconds)
    {
        return waitFor([this] { return process.state() == QProcess::NotRunning; }, seconds);
    }
};

// The application sharing the note, and what guests need to dial it.
struct Sharing {
    RunningApp running;
    std::shared_ptr<LiveSession> session;
    QStringList address;

    explicit Sharing(const QString& data)
        : running(data, false, true)
    {
        if (!running.show() || !running.live || !waitFor([this] { return running.live->isAvailable(); }, 60))
            return;
        running.live->startSharing(kNoteID);
        session = running.live->hosts().value(kNoteID);
        const std::optional<Invite> invite = running.live->invite(kNoteID);
        if (!session || !invite)
            return;
        const PeerNetwork& network = *running.live->network();
        address = {QString::fromLatin1(network.endpointID().toHex()),
            QString::number(network.endpoint()->address().port), invite->code()};
    }
    WindowModel& window() { return running.shell().windows().first()->model(); }
};

int hostChild(const QStringList& arguments)
{
    const QString shape = arguments.value(0);
    const QString data = arguments.value(1);
    const int n = arguments.value(2).toInt();
    Sharing sharing(data);
    if (sharing.address.isEmpty())
        return 2;
    const long before = statusKiB("VmRSS:");
    if (shape == u"changes"_s) {
        if (n == 1) {
            sharing.window().open(kNoteID);
            waitFor([&] { return sharing.window().openID() == kNoteID; }, kPatienceS);
        }
        idleFor(3);
        const qint64 revision = sharing.session->server()->revision();
        StallWatch watch;
        watch.start();
        Guests typist(
            QStringList {u"typist"_s} + sharing.address + QStringList {QString::number(kChanges), u"0"_s});
        if (!typist.finished(kPatienceS) || typist.process.exitCode() != 0) {
            std::fprintf(stderr, "the typist failed (%d): %s\n", typist.process.exitCode(),
                typist.process.readAllStandardError().constData());
            return 3;
        }
        const double gap = watch.stop();
        std::printf(
            "%.1f %.1f %lld\n", watch.busiest(), gap, sharing.session->server()->revision() - revision);
        return 0;
    }
    if (shape == u"stalled"_s) {
        Guests typist(QStringList {u"typist"_s} + sharing.address + QStringList {u"0"_s, u"0.25"_s});
        std::optional<Guests> stalled;
        if (n > 0)
            stalled.emplace(QStringList {u"stalled"_s} + sharing.address + QStringList {QString::number(n)});
        long peak = before;
        QElapsedTimer clock;
        clock.start();
        waitFor(
            [&] {
                peak = std::max(peak, statusKiB("VmRSS:"));
                return clock.elapsed() > kTypingSeconds * 1000;
            },
            kPatienceS, 200);
        const long end = statusKiB("VmRSS:");
        std::printf("%.1f %.1f %lld\n", double(peak - before) / 1024, double(end - before) / 1024,
            qint64(sharing.session->peers().size()) - 1);
        return 0;
    }
    if (shape == u"crowd"_s) {
        StallWatch watch;
        watch.start();
        long peak = before;
        Guests crowd(QStringList {u"crowd"_s} + sharing.address + QStringList {QString::number(n)});
        waitFor(
            [&] {
                peak = std::max(peak, statusKiB("VmRSS:"));
                return crowd.process.state() == QProcess::NotRunning;
            },
            kPatienceS, 200);
        const double gap = watch.stop();
        const QByteArray fared = crowd.process.readAllStandardOutput().trimmed();
        if (fared.split(' ').size() != 6)
            return 3;
        std::printf(
            "%s %.1f %.1f %.1f\n", fared.constData(), watch.busiest(), gap, double(peak - before) / 1024);
        return 0;
    }
    return 2;
}

// MARK: Rounds

void report(
    const char* title, const std::vector<const char*>& names, const std::vector<std::vector<double>>& columns)
{
    std::fprintf(stderr, "%s (median, range of %zu rounds):\n", title, columns[0].size());
    for (size_t i = 0; i < names.size(); ++i) {
        const Spread s = spreadOf(columns[i]);
        std::fprintf(stderr, "  %-44s %9.2f (%.2f-%.2f)\n", names[i], s.median, s.low, s.high);
    }
}

void BM_Changes(benchmark::State& state, const QString& data)
{
    std::vector<std::vector<double>> columns(3);
    for (auto _ : state) {
        if (!childRound(columns, {u"host"_s, u"changes"_s, data, QString::number(state.range(0))},
                kPatienceS * 1000, true)) {
            state.SkipWithError("the host failed");
            return;
        }
        state.SetIterationTime(columns[0].back() / 1e3);
    }
    report(state.range(0) ? "A guest's 64 KiB changes, the note open"
                          : "A guest's 64 KiB changes, the gallery shown",
        {"host's longest turn, ms", "host's longest gap, ms", "changes taken"}, columns);
    state.counters["busy_ms"] = spreadOf(columns[0]).median;
}

void BM_StalledReaders(benchmark::State& state, const QString& data)
{
    std::vector<std::vector<double>> with(3), alone(3);
    for (auto _ : state) {
        if (!childRound(alone, {u"host"_s, u"stalled"_s, data, u"0"_s}, kPatienceS * 1000, true)
            || !childRound(
                with, {u"host"_s, u"stalled"_s, data, QString::number(kStalled)}, kPatienceS * 1000, true)) {
            state.SkipWithError("the host failed");
            return;
        }
        state.SetIterationTime(with[0].back());
    }
    const std::vector<const char*> names {
        "growth at most, MiB", "growth at the end, MiB", "guests at the end"};
    report("A typist alone", names, alone);
    report("A typist and 20 guests that stop reading", names, with);
    state.counters["peak_over_alone_mib"] = spreadOf(with[0]).median - spreadOf(alone[0]).median;
}

void BM_Crowd(benchmark::State& state, const QString& data)
{
    std::vector<std::vector<double>> columns(9);
    for (auto _ : state) {
        if (!childRound(columns, {u"host"_s, u"crowd"_s, data, QString::number(state.range(0))},
                kPatienceS * 1000, true)) {
            state.SkipWithError("the host failed");
            return;
        }
        state.SetIterationTime(columns[5].back());
    }
    report(state.range(0) == 22 ? "22 guests joining a note of 4.9 M characters"
                                : "50 guests joining a note of 4.5 M characters",
        {"welcomed", "waiting for a place", "told the note is full", "told otherwise",
            "dropped without a word", "slowest welcome, s", "host's longest turn, ms",
            "host's longest gap, ms", "host's growth, MiB"},
        columns);
    state.counters["dropped"] = spreadOf(columns[4]).median;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return hostChild(app.arguments().mid(3));
    }
    if (argc >= 2 && std::strcmp(argv[1], "--guest") == 0) {
        // A guest's text is styled as the host's is.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return guestChild(app.arguments().mid(2));
    }
    std::vector<char*> rest;
    const int rounds = takeRounds(argc, argv, rest);
    int restCount = int(rest.size());
    QCoreApplication app(restCount, rest.data());
    QTemporaryDir folder;
    const QString note = folder.filePath(u"note"_s);
    const QString larger = folder.filePath(u"larger"_s);
    std::fprintf(stderr, "Writing the notes...\n");
    if (!makeLibrary(note, 4'500'000) || !makeLibrary(larger, 4'900'000))
        return 1;
    benchmark::RegisterBenchmark("LiveHost/Changes", [&](benchmark::State& s) { BM_Changes(s, note); })
        ->Arg(0)
        ->Arg(1)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "LiveHost/StalledReaders", [&](benchmark::State& s) { BM_StalledReaders(s, note); })
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(
        "LiveHost/Crowd", [&](benchmark::State& s) { BM_Crowd(s, s.range(0) == 22 ? larger : note); })
        ->Arg(50)
        ->Arg(22)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    return runRegistered(restCount, rest.data());
}
