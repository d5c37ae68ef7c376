#include "../tests/support/LiveEdit.h"
#include "../tests/support/MemoryStream.h"
#include "BenchNotes.h"
#include "Twins.h"
#include "core/Codec.h"
#include "core/LiveHub.h"
#include "core/LiveSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

using namespace velto;

namespace {

using test::MemoryStream;
using Clock = std::chrono::steady_clock;

// One guest's connection to the hub, delivered by hand.
struct Link {
    std::shared_ptr<MemoryStream> fromGuest = std::make_shared<MemoryStream>();
    std::shared_ptr<MemoryStream> fromHost = std::make_shared<MemoryStream>();
    std::unique_ptr<StreamHandle> toHost;
    std::unique_ptr<LiveSession> guest;

    bool step()
    {
        const bool up = fromGuest->hasPending();
        const bool down = fromHost->hasPending();
        if (up)
            toHost->data(fromGuest->take());
        if (down)
            guest->receive(fromHost->take());
        return up || down;
    }
};

struct Net {
    ManualScheduler scheduler;
    LiveHub hub {scheduler};
    std::unique_ptr<LiveSession> host;
    std::vector<std::unique_ptr<Link>> links;

    explicit Net(int guests)
    {
        const Invite invite(QByteArray(Invite::endpointBytes, 0), QByteArray(Invite::secretBytes, 1));
        host = LiveSession::hosting(scheduler,
            test::noteText(AttributedString(QStringLiteral("Shared note\n"))),
            Peer {QStringLiteral("host"), QStringLiteral("Host"), 0, std::nullopt}, invite);
        hub.add(*host);
        for (int i = 0; i < guests; ++i) {
            auto link = std::make_unique<Link>();
            link->fromGuest->keepsWire = link->fromHost->keepsWire = false;
            link->toHost = std::make_unique<StreamHandle>(hub.accept(link->fromHost));
            const QString id = QStringLiteral("g%1").arg(i);
            link->guest = LiveSession::joining(
                scheduler, invite, Peer {id, id, 0, std::nullopt}, link->fromGuest, test::noteText());
            links.push_back(std::move(link));
            // Guests come in one after another: the host keeps only a few
            // streams waiting for their handshake at a time.
            drain();
        }
    }

    void stepAll()
    {
        for (auto& link : links)
            link->step();
    }
    // Until nothing is on the wire: a delivered message may post the work
    // that sends the next one.
    void drain()
    {
        bool moved = true;
        while (moved) {
            moved = false;
            for (auto& link : links)
                moved = link->step() || moved;
            scheduler.runPending();
            for (auto& link : links)
                moved = moved || link->fromGuest->hasPending() || link->fromHost->hasPending();
        }
    }
    bool allLive() const
    {
        return std::all_of(links.begin(), links.end(),
            [](const auto& link) { return link->guest->state().kind() == LiveSession::State::Kind::live; });
    }
    bool agree() const
    {
        const Delta expected = Delta::document(host->text()->attributedString());
        for (const auto& link : links) {
            if (Delta::document(link->guest->text()->attributedString()) != expected)
                return false;
        }
        return true;
    }
};

// Every guest types one character at a random place per round while the
// network moves one step and a tenth of a second passes, a fast typist's
// pace (on a clock standing still, the host would hold each guest to the
// burst of its budget); then the network drains. Reports keystrokes per
// second until all mirrors agree, and how long agreement took after the
// last one.
void liveSessionTyping(benchmark::State& state)
{
    const int guests = int(state.range(0));
    const int keystrokes = int(state.range(1));
    double totalSeconds = 0;
    double agreeSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Net net(guests);
        std::mt19937 rng(5);
        if (!net.allLive()) {
            state.SkipWithError("a guest was not let in");
            break;
        }
        state.ResumeTiming();

        const auto start = Clock::now();
        for (int round = 0; round < keystrokes; ++round) {
            for (auto& link : net.links) {
                LiveSession& guest = *link->guest;
                const qint64 at = qint64(rng() % (guest.text()->length() + 1));
                const QString typed
                    = rng() % 16 == 0 ? QStringLiteral("\n") : QString(QChar(char16_t(u'a' + rng() % 26)));
                test::edit(guest, Delta().retain(at).insert(typed));
            }
            net.stepAll();
            net.scheduler.advance(0.1);
        }
        const auto typed = Clock::now();
        net.drain();
        const auto agreed = Clock::now();

        state.PauseTiming();
        if (!net.agree()) {
            // Skipped runs must not resume timing.
            state.SkipWithError("mirrors differ");
            break;
        }
        totalSeconds += std::chrono::duration<double>(agreed - start).count();
        agreeSeconds += std::chrono::duration<double>(agreed - typed).count();
        state.ResumeTiming();
    }
    const double edits = double(guests) * keystrokes * double(state.iterations());
    state.counters["edits_per_s"] = benchmark::Counter(edits / totalSeconds);
    state.counters["agree_ms"] = benchmark::Counter(agreeSeconds * 1000 / double(state.iterations()));
}
BENCHMARK(liveSessionTyping)->Args({10, 1000})->Unit(benchmark::kMillisecond)->Iterations(1);

// A guest joins a long note: the longest the host's main thread is kept
// busy at once (each delivery to the host and each turn of its posted work
// timed on its own; the guest's side, another machine's, is not), and how
// long until the guest is live. The first join is told apart: its memory is
// fresh, where later ones may reuse what an earlier join gave back (run
// with --benchmark_filter=BM_GuestJoinsLongNote/16777216/0 to make it the
// first in the process). With the second argument 1, the guest opens the
// link the moment the note is shared, before the host has made ready what
// it makes on sharing.
void BM_GuestJoinsLongNote(benchmark::State& state)
{
    const bool rightAfterSharing = state.range(1) != 0;
    const AttributedString text = Codec::attributed(bench::longNote(state.range(0)));
    const Invite invite(QByteArray(Invite::endpointBytes, 0), QByteArray(Invite::secretBytes, 1));
    std::vector<double> blocks, joins;
    for (auto _ : state) {
        ManualScheduler scheduler;
        LiveHub hub(scheduler);
        std::unique_ptr<LiveSession> host = LiveSession::hosting(scheduler, test::noteText(text),
            Peer {QStringLiteral("host"), QStringLiteral("Host"), 0, std::nullopt}, invite);
        hub.add(*host);
        // Otherwise the note has been shared for a moment when the guest
        // opens the link: what the host makes ready on sharing is ready.
        if (!rightAfterSharing) {
            host->waitForFiles();
            scheduler.runPending();
        }
        Link link;
        link.fromGuest->keepsWire = link.fromHost->keepsWire = false;
        link.toHost = std::make_unique<StreamHandle>(hub.accept(link.fromHost));
        link.guest = LiveSession::joining(scheduler, invite,
            Peer {QStringLiteral("g"), QStringLiteral("G"), 0, std::nullopt}, link.fromGuest,
            test::noteText());
        double longest = 0;
        const auto timed = [&longest](const auto& work) {
            const auto start = Clock::now();
            work();
            longest
                = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        };
        const auto start = Clock::now();
        while (link.guest->state().kind() != LiveSession::State::Kind::live
            && Clock::now() - start < std::chrono::seconds(120)) {
            bool moved = false;
            if (link.fromGuest->hasPending()) {
                timed([&] { link.toHost->data(link.fromGuest->take()); });
                moved = true;
            }
            timed([&] { scheduler.runPending(); });
            if (link.fromHost->hasPending()) {
                link.guest->receive(link.fromHost->take());
                moved = true;
            }
            // The welcome is being made elsewhere: wait for it, as the guest does.
            if (!moved)
                host->waitForFiles();
        }
        const double joined = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (link.guest->state().kind() != LiveSession::State::Kind::live) {
            state.SkipWithError("the guest was not let in");
            return;
        }
        blocks.push_back(longest);
        joins.push_back(joined);
        state.SetIterationTime(joined / 1e3);
    }
    const bench::Spread b = bench::spreadOf(blocks), j = bench::spreadOf(joins);
    state.counters["longest_block_ms"] = b.median;
    state.counters["first_block_ms"] = blocks.front();
    state.counters["joined_ms"] = j.median;
    std::fprintf(stderr,
        "A guest joins a note of %lld units%s: the host's main thread busy at most %.1f ms at once "
        "(%.1f-%.1f), at the first join %.1f ms; live after %.0f ms (%.0f-%.0f)\n",
        static_cast<long long>(text.length()), rightAfterSharing ? " right after it is shared" : "", b.median,
        b.low, b.high, blocks.front(), j.median, j.low, j.high);
}
BENCHMARK(BM_GuestJoinsLongNote)
    ->ArgsProduct({{1'000'000, 16'777'216}, {0, 1}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
