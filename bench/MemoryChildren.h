#pragma once

// Memory benchmarks measure child processes of themselves (--child ...), so
// that no peak, cache or freed heap of one measurement carries over into the
// next. Each figure is measured beside a reference child that does all but
// the work measured, the two alternated. MB here are MiB, as /proc reports KiB.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velto::bench {

inline long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The numbers the child printed on its one line; none when it failed.
inline QList<long> runChild(const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList {QStringLiteral("--child")} + arguments);
    QList<long> figures;
    if (!child.waitForFinished(600'000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return figures;
    for (const QByteArray& figure : child.readAllStandardOutput().trimmed().split(' '))
        figures << figure.toLong();
    return figures;
}

struct Figures {
    QList<double> measured;
    QList<double> reference;
};

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline QString summary(const QList<double>& values)
{
    if (values.isEmpty())
        return QStringLiteral("no figure");
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 MB (median of %2, range %3-%4)")
        .arg(median(values), 0, 'f', 1)
        .arg(values.size())
        .arg(*low, 0, 'f', 1)
        .arg(*high, 0, 'f', 1);
}

// Runs the measured child and its reference once per iteration, alternating
// which goes first; `figure` is the index of the KiB figure on their line.
inline void alternate(benchmark::State& state, Figures& figures, const QStringList& measured,
    const QStringList& reference, int figure)
{
    bool measuredFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool isMeasured = (turn == 0) == measuredFirst;
            const QList<long> result = runChild(isMeasured ? measured : reference);
            if (result.size() <= figure) {
                state.SkipWithError("a child failed");
                return;
            }
            (isMeasured ? figures.measured : figures.reference) << double(result[figure]) / 1024;
        }
        measuredFirst = !measuredFirst;
    }
    state.counters["measured_MB"] = median(figures.measured);
    state.counters["reference_MB"] = median(figures.reference);
}

} // namespace velto::bench
