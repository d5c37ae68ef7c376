#pragma once

// Benchmarks of the running application that measure each round in a child
// of themselves (--child ...), so no round inherits another's heap or caches.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace velto::bench {

// One round of `program` (another build of the same benchmark, say) on the
// offscreen platform: the figures the child printed on its line go to the end
// of `columns`, one each; false when it failed or printed another number of them.
inline bool childRoundOf(const QString& program, std::vector<std::vector<double>>& columns,
    const QStringList& arguments, int timeoutMs, bool forwardErrors = false)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    if (forwardErrors)
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, QStringList {QStringLiteral("--child")} + arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    const QList<QByteArray> figures = process.readAllStandardOutput().simplified().split(' ');
    if (figures.size() != qsizetype(columns.size()))
        return false;
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].push_back(figures[qsizetype(i)].toDouble());
    return true;
}

// Every file under `from` copied to the same place under `to`.
inline bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

// One round of this program itself.
inline bool childRound(std::vector<std::vector<double>>& columns, const QStringList& arguments, int timeoutMs,
    bool forwardErrors = false)
{
    return childRoundOf(
        QCoreApplication::applicationFilePath(), columns, arguments, timeoutMs, forwardErrors);
}

// A text of `unit` repeated, cut to `total` bytes.
inline QByteArray repeated(const QByteArray& unit, qsizetype total)
{
    QByteArray out;
    out.reserve(total + unit.size());
    while (out.size() < total)
        out += unit;
    out.truncate(total);
    return out;
}

// Takes --rounds=N (3 when not given) out of the arguments; the rest are the
// benchmark library's.
inline int takeRounds(int argc, char** argv, std::vector<char*>& rest)
{
    int rounds = 3;
    for (int i = 0; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--rounds="))
            rounds = std::max(1, arg.mid(9).toInt());
        else
            rest.push_back(argv[i]);
    }
    return rounds;
}

// Runs what was registered, with the benchmark library's arguments.
inline int runRegistered(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace velto::bench
