// Timers of the application's scheduler after many dials. A dial starts the
// three timers a live connection attempt starts (handshake 10 s, connect 15 s,
// drain 6 s) and cancels them as the attempt ends; the event loop turns
// between dials as it does in the application. The cost of a dial among the
// first 1,000 is the reference for the cost of one after 16,000; both are
// timed in the same run, in blocks of 1,000, and the ratio should stay near 1.
//   velto_bench_scheduler [benchmark flags]

#include "Twins.h"
#include "platform/Scheduler.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace velto;

namespace {

constexpr int kBlock = 1'000;
constexpr int kDialsBefore = 16'000;

void dial(Scheduler& scheduler, const QObject& owner)
{
    Scheduler::Handle handshake = scheduler.after(10, &owner, [] {});
    Scheduler::Handle connect = scheduler.after(15, &owner, [] {});
    Scheduler::Handle drain = scheduler.after(6, &owner, [] {});
    handshake.cancel();
    connect.cancel();
    drain.cancel();
    // One turn of the event loop, deleting what was let go as exec() does.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Microseconds per dial over one block.
double block(Scheduler& scheduler, const QObject& owner)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlock; ++i)
        dial(scheduler, owner);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kBlock;
}

void BM_DialsAfterMany(benchmark::State& state)
{
    std::vector<double> first, later, ratios;
    for (auto _ : state) {
        QtScheduler scheduler;
        QObject owner;
        const double early = block(scheduler, owner);
        for (int i = kBlock; i < kDialsBefore; ++i)
            dial(scheduler, owner);
        const double late = block(scheduler, owner);
        first.push_back(early);
        later.push_back(late);
        ratios.push_back(late / early);
        state.SetIterationTime((early + late) * kBlock / 1e6);
    }
    const bench::Spread f = bench::spreadOf(first), l = bench::spreadOf(later), r = bench::spreadOf(ratios);
    state.counters["first_us"] = f.median;
    state.counters["later_us"] = l.median;
    state.counters["ratio"] = r.median;
    state.counters["ratio_lo"] = r.low;
    state.counters["ratio_hi"] = r.high;
    std::fprintf(stderr,
        "A dial among the first %d: %.2f us (%.2f-%.2f); after %d: %.2f us (%.2f-%.2f); ratio %.2f (%.2f-%.2f)\n",
        kBlock, f.median, f.low, f.high, kDialsBefore, l.median, l.low, l.high, r.median, r.low, r.high);
}

} // namespace

BENCHMARK(BM_DialsAfterMany)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
