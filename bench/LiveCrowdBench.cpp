/*
 * Measures how a hosting process holds up under a crowd of half-finished connections while one
 * real guest tries to join. The program plays three parts: the benchmark function hosts, and
 * starts this same executable again with VELTO_CROWD set, which sends the child into runCrowd or
 * runGuest instead. Each child reports one line on standard output, which the host picks out by
 * its first word. The crowd goes on until the host writes to its standard input. Waiting goes
 * through runUntil, which keeps the event loop turning meanwhile.
 */
#include "BenchNotes.h"
#include "app/Live/PeerFinder.h"
#include "app/Live/PeerNetwork.h"
#include "core/Codec.h"
#include "core/LiveClient.h"
#include "core/LiveHub.h"
#include "core/LiveSession.h"
#include "core/SecureStream.h"
#include "platform/Crypto.h"
#include "platform/Scheduler.h"
#include "platform/TcpPeerTransport.h"
#include "platform/TcpPeerTransportInternal.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <optional>

using namespace velto;
using namespace Qt::StringLiterals;

// liveHelloCrowd/kind: the real endpoint on loopback hosting a note of about
// 1.5 MB while a crowd, in a child process, keeps 200 streams open to it from
// 25 loopback addresses (127.0.0.2 and up), each on a connection of a fresh
// key, each carrying the note's session id and a hello and nothing more,
// dialling again whenever the host lets one go: strangers without the key,
// whose hello is the secure stream's (kind 0), or holders of the invite,
// whose hello is the live one (kind 1). Three seconds in, a guest holding the
// invite (another child, from 127.0.0.1) joins.
//
// Reported over `runs` runs, median with the lowest and highest: whether the
// guest joined and how long it took; the longest the host's main thread
// went between two turns of a 1 ms timer, in time passed (gap) and in time
// it ran (run); the streams the crowd opened a second. Each run starts a
// fresh host.
//
// Pinning: with VELTO_CROWD_CPUS="0,1 2 3" the host takes cores 0 and 1, the
// crowd core 2 and the guest core 3 (so that the strangers' own handshakes
// never run on the host's cores); run it under `taskset -c 0,1` to the same end.

namespace {

constexpr int runs = 5;
constexpr int crowdSize = 200;
constexpr int crowdAddresses = 25;
constexpr double warmSeconds = 3;
constexpr double afterSeconds = 2;

// Processor time used by the calling thread alone, in seconds. It stands still while the thread
// sleeps or waits for a core, which is what sets a probe's run apart from its gap.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double monotonic()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The condition is tested before the deadline, on every turn of the loop, and may do work of its
// own, as runCrowd's does. One that stays false makes this a plain wait that still handles events.
template <typename Condition> bool runUntil(Condition condition, double seconds)
{
    QDeadlineTimer deadline(qint64(seconds * 1000));
    QTimer guard;
    // Wakes the loop every 5 ms; without it a quiet process would sleep in processEvents past its
    // deadline.
    guard.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The cores given for one role in VELTO_CROWD_CPUS, as "0,1".
QList<int> cpusFor(int role)
{
    QList<int> cpus;
    // For "0,1 2 3", role 0 gives cores 0 and 1, role 1 gives 2 and role 2 gives 3. An unset
    // variable or a missing role leaves an empty text, which is no number, so the list stays empty
    // and pin() changes nothing.
    for (const QByteArray& cpu : qgetenv("VELTO_CROWD_CPUS").split(' ').value(role).split(',')) {
        bool ok = false;
        const int n = cpu.toInt(&ok);
        if (ok)
            cpus.append(n);
    }
    return cpus;
}

void pin(const QList<int>& cpus)
{
    if (cpus.isEmpty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    // The 0 means the calling thread. Threads and processes started later inherit the mask, so
    // each role pins itself before it creates anything else.
    sched_setaffinity(0, sizeof set, &set);
}

struct Role {
    QString kind;
    QByteArray hostID;
    quint16 port = 0;
    Invite invite;
};

std::optional<Role> roleFromEnvironment()
{
    // The parts are the kind, the host's ID in hex, the port and the invite code, in the order in
    // which spawn writes them; none may contain a space. An unset variable splits into one part,
    // not four, and so gives no role: the process is then the host.
    const QList<QByteArray> parts = qgetenv("VELTO_CROWD").split(' ');
    if (parts.size() != 4)
        return std::nullopt;
    const std::optional<Invite> invite = Invite::parse(QString::fromLatin1(parts[3]));
    if (!invite)
        return std::nullopt;
    return Role {
        QString::fromLatin1(parts[0]), QByteArray::fromHex(parts[1]), quint16(parts[2].toUInt()), *invite};
}

// MARK: The crowd

struct Stranger {
    int index = 0;
    QHostAddress from;
    std::unique_ptr<PeerTransport> endpoint;
    std::shared_ptr<PeerTransport::Connection> connection;
    std::shared_ptr<PeerStream> stream;
    std::unique_ptr<Channel> channel;
    // True from dial() until letGo(); the loop at the end of runCrowd dials whoever is not busy.
    bool busy = false;
    // Tells the current dial's handlers from those of one given up.
    int generation = 0;
};

// Strangers without the key say only the secure stream's hello; holders of
// the invite say the live hello too, and nothing more.
void runCrowd(const Role& role, bool holders)
{
    pin(cpusFor(1));
    QtScheduler scheduler;
    // Sized once and not changed afterwards, because the handlers keep references to the elements.
    std::deque<Stranger> strangers(crowdSize);
    for (int i = 0; i < crowdSize; ++i) {
        strangers[std::size_t(i)].index = i;
        strangers[std::size_t(i)].from = QHostAddress(u"127.0.0.%1"_s.arg(2 + i % crowdAddresses));
    }
    const QByteArray preamble = role.invite.sessionID().toUtf8();
    qint64 opened = 0;
    // Raising the generation before closing makes an onClose that comes out of close() stale, so
    // it does not enter here again. Nothing is destroyed yet, since this can run inside a handler
    // of the very channel or stream; the next dial releases them.
    const auto letGo = [](Stranger& s) {
        s.busy = false;
        ++s.generation;
        if (s.channel)
            s.channel->close();
    };
    const auto dial = [&](Stranger& s) {
        s.busy = true;
        const int generation = ++s.generation;
        const auto current = [&s, generation] { return s.generation == generation; };
        TlsFaults faults;
        faults.dialFrom = s.from;
        // Released from the top down, the channel before its stream and the stream before its
        // connection; the old endpoint goes last, when it is replaced. The generation has already
        // moved on, so handlers set off by this do nothing.
        s.channel.reset();
        s.stream.reset();
        s.connection.reset();
        s.endpoint = TcpPeerTransport::create(scheduler, Crypto::systemRandom()(32), {}, faults);
        s.endpoint->connect(role.hostID, {QHostAddress(QHostAddress::LocalHost), role.port},
            [&, current](
                std::shared_ptr<PeerTransport::Connection> connection, std::optional<PeerTransport::Error>) {
                if (!current())
                    return;
                if (!connection)
                    return letGo(s);
                s.connection = connection;
                connection->openStream([&, current](std::shared_ptr<PeerTransport::Stream> raw,
                                           std::optional<PeerTransport::Error>) {
                    if (!current())
                        return;
                    if (!raw)
                        return letGo(s);
                    ++opened;
                    s.stream = PeerStream::make(scheduler, std::move(raw));
                    if (!holders) {
                        // What the host answers is dropped; only the end of the stream matters, as
                        // it frees this stranger for another dial.
                        s.stream->startReading([](QByteArrayView) {},
                            [&, current] {
                                if (current())
                                    letGo(s);
                            });
                        // Written straight to the stream, without a Channel, so no key takes part.
                        s.stream->write(
                            preamble + SecureStream::magic.toByteArray() + Crypto::systemRandom()(32), {});
                        return;
                    }
                    // The channel is given the preamble and the invite's key, and sends the live
                    // hello once it is ready. Its handlers are set before reading starts, so that
                    // no early event is missed.
                    s.channel = std::make_unique<Channel>(
                        s.stream, Channel::Role::guest, role.invite.key(), preamble);
                    Channel* channel = s.channel.get();
                    channel->onReady = [channel, n = s.index] {
                        channel->send(
                            WireMessage::Hello {Peer {u"crowd%1"_s.arg(n), u"Crowd"_s, 0, std::nullopt},
                                LiveSession::protocolVersion, true});
                    };
                    channel->onClose = [&, current](std::optional<EndReason>) {
                        if (current())
                            letGo(s);
                    };
                    s.stream->startReading([channel](QByteArrayView chunk) { channel->receive(chunk); },
                        [channel] { channel->close(EndReason::lost); });
                    channel->start();
                });
            });
    };
    bool told = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        [[maybe_unused]] const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
        told = true;
        // A closed pipe stays readable, so the notifier would otherwise fire again and again. The
        // end of input counts as the signal too, which also ends the crowd when the host dies.
        input.setEnabled(false);
    });
    const double start = monotonic();
    // The condition does the dialling: its first test dials all the strangers, and later ones, at
    // most about 5 ms apart while the loop is idle, dial those let go since. The 600 seconds only
    // bound a crowd that is not told to stop.
    runUntil(
        [&] {
            for (Stranger& s : strangers) {
                if (!s.busy)
                    dial(s);
            }
            return told;
        },
        600);
    // The rate covers the crowd's whole life: 2,000 streams in 10 seconds print "opened 200.0".
    std::printf("opened %.1f\n", double(opened) / (monotonic() - start));
    std::fflush(stdout);
}

// MARK: The guest

void runGuest(const Role& role)
{
    pin(cpusFor(2));
    QtScheduler scheduler;
    LiveHub hub(scheduler);
    // The finder is handed the host's address in advance, so the guest has nothing to discover.
    PeerFinder finder(
        scheduler, nullptr, {{role.hostID, {{QHostAddress(QHostAddress::LocalHost), role.port}}}});
    PeerNetwork network(
        scheduler, hub, false,
        [&scheduler](QByteArrayView secret) { return TcpPeerTransport::create(scheduler, secret); }, finder,
        QHostAddress(QHostAddress::LocalHost));
    network.start(Crypto::systemRandom()(32));
    LiveClient client(
        scheduler,
        [] {
            return Peer {u"guest"_s, u"Gus"_s, 0, std::nullopt};
        },
        [&network](const Invite& to, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done) {
            network.dial(to, std::move(sink), std::move(done));
        });
    // The guest starts from an empty text, so a matching digest means that the whole note came
    // from the host.
    client.textFor = [](const Invite&) { return std::make_shared<NoteTextStorage>(); };
    // Taken after the network is up, so the start of the process is not part of the joining time.
    const double start = monotonic();
    const LiveClient::LinkPtr link = client.add(role.invite, std::nullopt, QString());
    const bool joined = runUntil([&] { return link->status() == LiveClient::Status::online; }, 60);
    // "none" cannot equal a hex digest, so a guest that did not join is not counted as exact.
    const QByteArray digest = joined
        ? QCryptographicHash::hash(link->session()->text()->string().toUtf8(), QCryptographicHash::Sha256)
              .toHex()
        : QByteArray("none");
    std::printf("joined %d %.3f %s\n", joined ? 1 : 0, monotonic() - start, digest.constData());
    std::fflush(stdout);
}

// MARK: The host

// The host's main thread between two turns of a 1 ms timer, at the worst.
class Probe {
public:
    Probe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = monotonic();
            const double ran = threadSeconds();
            // The first turn only sets the starting point. If two turns are 40 ms apart and the
            // thread ran for 30 ms of that, the gap is 0.040 and the run 0.030: for the other 10
            // ms it was waiting.
            if (m_last) {
                m_gap = std::max(m_gap, now - m_last->first);
                m_run = std::max(m_run, ran - m_last->second);
            }
            m_last = {now, ran};
        });
        m_timer.start(1);
    }
    double gap() const { return m_gap; }
    double run() const { return m_run; }

private:
    QTimer m_timer;
    std::optional<std::pair<double, double>> m_last;
    double m_gap = 0;
    double m_run = 0;
};

struct Figures {
    QList<double> values;
    void add(double value) { values.append(value); }
    double median() const
    {
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const qsizetype n = sorted.size();
        // The values 3, 1, 2 give 2, and 4, 1, 3, 2 give 2.5. An empty list gives -1, as the
        // joining times do when no guest got in.
        return n == 0 ? -1 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double lowest() const { return values.isEmpty() ? -1 : *std::min_element(values.begin(), values.end()); }
    double highest() const { return values.isEmpty() ? -1 : *std::max_element(values.begin(), values.end()); }
};

void report(benchmark::State& state, const char* name, const Figures& figures)
{
    state.counters[std::string(name)] = figures.median();
    state.counters[std::string(name) + "_lo"] = figures.lowest();
    state.counters[std::string(name) + "_hi"] = figures.highest();
}

void liveHelloCrowd(benchmark::State& state)
{
    // A child comes through the same benchmark function, so the role is looked at before anything
    // of the host is set up.
    if (const std::optional<Role> role = roleFromEnvironment()) {
        for (auto _ : state) {
            if (role->kind != u"guest"_s)
                runCrowd(*role, role->kind == u"holders"_s);
            else
                runGuest(*role);
        }
        return;
    }
    pin(cpusFor(0));
    const AttributedString note = Codec::attributed(bench::longNote(1'500'000));
    for (auto _ : state) {
        Figures joined;
        Figures joinSeconds;
        Figures gaps;
        Figures ranFor;
        Figures opened;
        int exact = 0;
        for (int r = 0; r < runs; ++r) {
            QtScheduler scheduler;
            LiveHub hub(scheduler);
            PeerFinder finder(scheduler, nullptr);
            PeerNetwork network(
                scheduler, hub, false,
                [&scheduler](QByteArrayView secret) { return TcpPeerTransport::create(scheduler, secret); },
                finder, QHostAddress(QHostAddress::LocalHost));
            // start() returns something that tests true only when it failed.
            if (network.start(Crypto::systemRandom()(32))) {
                state.SkipWithError("the host did not start");
                return;
            }
            std::unique_ptr<LiveSession> host
                = LiveSession::hosting(scheduler, std::make_shared<NoteTextStorage>(note),
                    Peer {u"host"_s, u"Hana"_s, 0, std::nullopt}, Invite(network.endpointID()));
            hub.add(*host);
            const QByteArray hostDigest
                = QCryptographicHash::hash(host->text()->string().toUtf8(), QCryptographicHash::Sha256)
                      .toHex();
            const auto spawn = [&](QProcess& child, const QString& kind) {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                // The child also inherits the rest of the environment, VELTO_CROWD_CPUS included,
                // and picks its own cores from it.
                environment.insert(u"VELTO_CROWD"_s,
                    kind + u' ' + QString::fromLatin1(network.endpointID().toHex()) + u' '
                        + QString::number(network.endpoint()->address().port) + u' ' + host->invite().code());
                child.setProcessEnvironment(environment);
                child.setProcessChannelMode(QProcess::SeparateChannels);
                // One registered case is enough for any child, since its kind comes from the
                // environment and not from the argument.
                child.start(
                    QCoreApplication::applicationFilePath(), {u"--benchmark_filter=^liveHelloCrowd/0/"_s});
            };
            runUntil([] { return false; }, 0.5);
            // The probe's first turn comes in the next runUntil, after the crowd was started, so
            // that start is not measured. Starting the guest falls between two turns and is.
            Probe probe;
            QProcess crowd;
            spawn(crowd, state.range(0) ? u"holders"_s : u"strangers"_s);
            runUntil([] { return false; }, warmSeconds);
            QProcess guest;
            spawn(guest, u"guest"_s);
            // Longer than the guest's own limit of 60 seconds, which leaves it time to start,
            // report and exit.
            runUntil([&] { return guest.state() == QProcess::NotRunning; }, 90);
            runUntil([] { return false; }, afterSeconds);
            // Read before the crowd is told to stop, so that its leaving does not count.
            const double gap = probe.gap();
            const double ran = probe.run();
            crowd.write("done\n");
            crowd.closeWriteChannel();
            runUntil([&] { return crowd.state() == QProcess::NotRunning; }, 30);
            // The benchmark library prints its own report to the same output, hence the search by
            // first word.
            for (const QByteArray& line : crowd.readAllStandardOutput().split('\n')) {
                if (line.startsWith("opened "))
                    opened.add(line.split(' ').value(1).toDouble());
            }
            QList<QByteArray> heard;
            for (const QByteArray& line : guest.readAllStandardOutput().split('\n')) {
                if (line.startsWith("joined "))
                    heard = line.split(' ');
            }
            // A missing line reads as 0, the same as a failed join. With five runs the median is 1
            // once three guests joined; the times hold successful joins only.
            joined.add(heard.value(1).toDouble());
            if (heard.value(1) == "1")
                joinSeconds.add(heard.value(2).toDouble());
            exact += heard.value(3) == hostDigest;
            gaps.add(gap * 1000);
            ranFor.add(ran * 1000);
            host->stop();
            network.stop();
            // Lets the loop finish what stopping left behind before the network, hub and scheduler
            // are destroyed.
            runUntil([] { return false; }, 0.5);
        }
        report(state, "joined", joined);
        report(state, "join_s", joinSeconds);
        report(state, "gap_ms", gaps);
        report(state, "run_ms", ranFor);
        report(state, "crowd_streams_per_s", opened);
        state.counters["exact_text"] = exact;
    }
}
// One iteration, because the function does its own repeats. Real time is used since the main
// thread mostly waits.
BENCHMARK(liveHelloCrowd)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
