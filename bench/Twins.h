#pragma once

// Two ways of doing the same work, timed side by side. Each benchmark
// iteration is one round that times both, the one that goes first taking
// turns from round to round, so a warm cache, a clock step or a busy machine
// weighs on both alike; running one side's rounds before the other's favours
// whichever goes first. The figures: each side's median time per run in
// microseconds, and the ratio first/second of each round as its median and
// range (ratio_lo, ratio_hi). The benchmark's own time is both sides' per
// round when it is registered with UseManualTime().

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velto::bench {

struct Twin {
    std::string name;
    // Timed.
    std::function<void()> work;
    // Not timed; runs before each run of work, to undo what the last one left.
    std::function<void()> prepare = {};
};

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}

inline double timedMicroseconds(const Twin& twin)
{
    if (twin.prepare)
        twin.prepare();
    const auto start = std::chrono::steady_clock::now();
    twin.work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

struct TwinFigures {
    Spread first; // microseconds per run
    Spread second; // microseconds per run
    Spread ratio; // first / second, round by round
};

inline TwinFigures alternate(benchmark::State& state, const Twin& first, const Twin& second)
{
    std::vector<double> firstTimes, secondTimes, ratios;
    bool firstLeads = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (firstLeads) {
            a = timedMicroseconds(first);
            b = timedMicroseconds(second);
        } else {
            b = timedMicroseconds(second);
            a = timedMicroseconds(first);
        }
        firstLeads = !firstLeads;
        firstTimes.push_back(a);
        secondTimes.push_back(b);
        if (b > 0)
            ratios.push_back(a / b);
        state.SetIterationTime((a + b) / 1e6);
    }
    const TwinFigures figures {
        spreadOf(std::move(firstTimes)), spreadOf(std::move(secondTimes)), spreadOf(std::move(ratios))};
    state.counters[first.name + "_us"] = figures.first.median;
    state.counters[second.name + "_us"] = figures.second.median;
    state.counters["ratio"] = figures.ratio.median;
    state.counters["ratio_lo"] = figures.ratio.low;
    state.counters["ratio_hi"] = figures.ratio.high;
    return figures;
}

} // namespace velto::bench
