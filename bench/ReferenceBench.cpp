// Our Markdown readers side by side with the reference C library on the same
// documentation text, a made-up handbook and the Markdown that Debian and npm
// packages install: time per file, each reader and the library taking turns
// round by round in one process (steady: what one read leaves behind is there
// for the next), then each read in a fresh process of its own (cold: the heap
// and its pages are new), then the peak memory of one fresh process per
// reader and file, each printed with its ratio to the library.
//   velto_bench_reference [--process-rounds=N] [--cpu=N] [benchmark flags]
// Fresh processes take turns with the library's, N rounds (9 when not given),
// each pinned to one processor (the last this process may use, or --cpu).
// Child modes read one file: --peak READER FILE prints its memory figures,
// --time READER FILE the wall and processor time of the read and its page faults.

#include "MemoryChildren.h"
#include "Twins.h"
#include "core/Import.h"
#include "core/NoteMarkdown.h"
#include "platform/HeapTuning.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>

using namespace velto;

namespace {

constexpr qsizetype kMiB = 1024 * 1024;
// Each size has to be a whole number of MiB and differ from the others: names, labels and file
// names carry size / kMiB, so 5 * kMiB becomes "5MB", and two sizes with the same quotient would
// share a table entry and a file.
const qsizetype kSizes[] = {kMiB, 5 * kMiB};

// MARK: Documentation text

const char* const kWords[] = {"the", "a", "of", "to", "and", "in", "is", "for", "that", "with", "when", "each",
    "file", "files", "value", "values", "option", "options", "returns", "request", "server", "client",
    "configuration", "directory", "path", "default", "string", "number", "list", "object", "field", "key",
    "error", "errors", "message", "command", "build", "package", "version", "module", "function", "method",
    "argument", "parameter", "environment", "variable", "cache", "index", "query", "table", "column", "row",
    "stream", "buffer", "output", "input", "user", "users", "access", "token", "session", "timeout", "retry",
    "connection", "network", "address", "port", "host", "process", "thread", "memory", "limit", "size",
    "bytes", "format", "encoding", "header", "body", "response", "status", "code", "example", "examples",
    "instead", "only", "also", "must", "should", "can", "may", "not", "if", "then", "this", "these", "which",
    "are", "be", "by", "from", "or", "as", "on", "at", "it", "its", "new", "existing", "first", "last",
    "next", "previous", "all", "any", "none", "same", "other", "more", "less", "before", "after", "until",
    "while", "during", "between", "into", "set", "sets", "get", "gets", "read", "write", "writes", "reads",
    "creates", "removes", "updates", "changes", "checks", "uses", "needs", "keeps", "starts", "stops",
    "runs", "calls", "handles", "supports", "ignores", "logs", "prints", "sends", "receives", "opens",
    "closes", "Linux", "release", "upgrade", "install", "service", "daemon", "plugin", "extension",
    "schema", "record", "records", "document", "documents", "section", "page", "link", "image", "note"};

const char* const kCode[] = {"config.yaml", "--verbose", "max_connections", "null", "true", "init()",
    "HTTP_PROXY", "~/.cache", "make install", "Result<T>", "0x7f", "utf-8", "git rebase", "SIGTERM"};

const char* const kCodeLines[] = {"fn main() {", "    let config = Config::load(\"app.toml\")?;",
    "    for item in items.iter().filter(|i| i.enabled) {", "        println!(\"{} = {}\", item.key, item.value);",
    "    }", "}", "$ ./configure --prefix=/usr/local && make -j4", "export PATH=\"$HOME/bin:$PATH\"",
    "SELECT id, name FROM users WHERE active = 1 ORDER BY name;", "if (count > limit * 2) return -1;"};

// Makes one document per object: the private methods append to `out`, and document() cuts it and
// hands back a copy. Nothing clears `out`, so a second document needs a new Writer. All choices
// come from one generator, so adding a word, a case or a draw changes the text from there on, and
// with it the figures measured earlier.
class Writer {
public:
    explicit Writer(unsigned seed) : rng(seed) {}

    QByteArray document(qsizetype bytes)
    {
        // The last section runs past `bytes` before the cut; the extra 4096 gives it room without
        // moving the buffer. A longer section only costs a reallocation.
        out.reserve(bytes + 4096);
        int section = 0;
        out += "# Project handbook\n\n";
        while (out.size() < bytes)
            writeSection(++section);
        // Keeps whole lines and at most `bytes` bytes. With bytes = 10 and line ends at 6 and 12,
        // the search from 9 back finds 6 and 7 bytes stay. The cut can fall inside a list or a
        // fenced block, which then ends with the text.
        out.truncate(out.lastIndexOf('\n', bytes - 1) + 1);
        return out;
    }

private:
    // Uniform over 0 to n - 1, so `n` must be at least 1. How the distribution maps the
    // generator's output is left to the standard library: another one may make another text from
    // the same seed.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    // Taking the array by reference lets N follow the list, so words can be added without keeping
    // a count.
    template <size_t N> const char* pick(const char* const (&list)[N]) { return list[below(int(N))]; }

    QByteArray sentence()
    {
        QByteArray s;
        // 6 to 23 words, since below(18) gives 0 to 17.
        const int words = 6 + below(18);
        for (int i = 0; i < words; ++i) {
            if (i > 0)
                s += ' ';
            QByteArray word = pick(kWords);
            if (i == 0)
                word[0] = char(std::toupper(word[0]));
            // Five of the 40 outcomes add markup or punctuation, so about one word in eight is not
            // plain. Case 0 puts a code span in place of the word drawn; the others keep it.
            switch (below(40)) {
            case 0: s += '`' + QByteArray(pick(kCode)) + '`'; break;
            case 1: s += '*' + word + '*'; break;
            case 2: s += "**" + word + "**"; break;
            case 3: s += '[' + word + ' ' + pick(kWords) + "](https://docs.example.org/" + pick(kWords) + '/'
                    + pick(kWords) + ".html)";
                break;
            case 4: s += word + (below(2) ? "," : ";"); break;
            default: s += word;
            }
        }
        return s + (below(8) == 0 ? ":" : ".");
    }

    // Prose wrapped at about 80 columns, as documentation sources usually are.
    void paragraph()
    {
        QByteArray text;
        const int sentences = 2 + below(5);
        for (int i = 0; i < sentences; ++i)
            text += (i > 0 ? " " : "") + sentence();
        qsizetype column = 0;
        for (const QByteArray& word : text.split(' ')) {
            // The space is not counted in the test, so a line can reach 79 characters: column 70
            // and a word of 8 make 78, which passes, and the space comes on top. The test for
            // column > 0 lets a link longer than a line stand alone instead of leaving an empty
            // line before it, which would split the paragraph.
            if (column > 0 && column + word.size() > 78) {
                out += '\n';
                column = 0;
            } else if (column > 0) {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
        }
        out += "\n\n";
    }

    void list(bool numbered)
    {
        const int items = 2 + below(6);
        for (int i = 0; i < items; ++i) {
            const QByteArray marker = numbered ? QByteArray::number(i + 1) + ". " : QByteArray("- ");
            // Two spaces nest an item under a "- " item, whose text starts two columns in. Under
            // "1. " the text starts three columns in, so the same indent leaves a sibling. The
            // first item has nothing to nest under and is never indented.
            out += (below(5) == 0 && i > 0 ? "  " : "") + marker + sentence() + '\n';
        }
        out += '\n';
    }

    void code()
    {
        out += "```\n";
        const int lines = 3 + below(8);
        for (int i = 0; i < lines; ++i)
            out += QByteArray(pick(kCodeLines)) + '\n';
        out += "```\n\n";
    }

    void writeSection(int number)
    {
        // Sections 1, 5, 9 and so on get a second-level heading, and the three after each get a
        // third-level one.
        out += (number % 4 == 1 ? "## " : "### ") + QByteArray::number(number) + ' ' + pick(kWords) + ' '
            + pick(kWords) + "\n\n";
        const int blocks = 3 + below(6);
        for (int i = 0; i < blocks; ++i) {
            // Lists of either kind, code and quotes take one block in ten each; the remaining six
            // are prose.
            switch (below(10)) {
            case 0: list(false); break;
            case 1: list(true); break;
            case 2: code(); break;
            case 3: out += "> **Note:** " + sentence() + "\n\n"; break;
            default: paragraph();
            }
        }
    }

    std::mt19937 rng;
    QByteArray out;
};

// Makes the text once per size and keeps it until the process ends, so a benchmark gets it without
// generating it again. The seed is the same for each size, which makes the smaller document the
// beginning of the larger one.
const QByteArray& documentation(qsizetype bytes)
{
    static QMap<qsizetype, QByteArray> made;
    auto it = made.find(bytes);
    if (it == made.end())
        it = made.insert(bytes, Writer(7).document(bytes));
    return *it;
}

// The Markdown files installed on this machine, joined in path order and cut
// at a line end to `bytes`; empty where there is not that much.
const QByteArray& realDocumentation(qsizetype bytes)
{
    // An empty result is kept too, so a machine with too little Markdown has its folders walked
    // once per size and not at every call.
    static QMap<qsizetype, QByteArray> made;
    auto it = made.find(bytes);
    if (it != made.end())
        return *it;
    QStringList paths;
    for (const char* root : {"/usr/share/doc", "/usr/lib/node_modules", "/usr/local/lib/node_modules"}) {
        // A root that does not exist yields no files, so the list may name folders that only some
        // machines have.
        QDirIterator files(QString::fromLatin1(root), {QStringLiteral("*.md"), QStringLiteral("*.markdown")},
            QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            paths.append(files.next());
    }
    // Folders are listed in no fixed order; sorting makes the joined text the same from run to run
    // while the installed files stay the same.
    paths.sort();
    QByteArray out;
    for (const QString& path : paths) {
        if (out.size() >= bytes)
            break;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        out += file.readAll();
        // Leaves a blank line between files, whether or not the last one ended its line. Without
        // it the closing paragraph of one file would run on into the first line of the next.
        out += out.endsWith('\n') ? "\n" : "\n\n";
    }
    // All or nothing: a text shorter than asked would be reported under a size it does not have,
    // so it becomes empty, which callers take as "skip this source".
    out = out.size() < bytes ? QByteArray() : out.first(out.lastIndexOf('\n', bytes - 1) + 1);
    return *made.insert(bytes, out);
}

enum class Source { handbook, real };
const Source kSources[] = {Source::handbook, Source::real};

const QByteArray& sourceText(Source source, qsizetype bytes)
{
    return source == Source::real ? realDocumentation(bytes) : documentation(bytes);
}

// These names go into benchmark names, table rows and the files main() writes. printPeaks() spells
// out "handbook-" itself, so a change here has to be made there too.
const char* sourceName(Source source)
{
    return source == Source::real ? "real" : "handbook";
}

// One-letter lines: the plain-text import's worst case for memory, one paragraph per two bytes.
QByteArray shortLines(qsizetype bytes)
{
    QByteArray out;
    out.reserve(bytes);
    // Stops before a line that would not fit, so the result never exceeds `bytes`; an odd size
    // comes out one byte short, as 5 gives 4.
    for (qsizetype i = 0; out.size() + 2 <= bytes; ++i)
        out += char('a' + i % 26), out += '\n';
    return out;
}

// MARK: Readers

struct Reader {
    // Also the READER argument of the child modes, the start of the benchmark's name and the start
    // of its counter's key. It must not contain '/', because TimeTable takes what precedes the
    // first one as the reader.
    const char* name;
    // Reads the whole file once and keeps what it made until `done` is called.
    void (*read)(const QByteArray& file);
};

// Results live here so that freeing them stays out of the timed read. A second read without
// release() in between would lose the pointer to the first tree, and for the other three would
// free the old value inside the measured time.
cmark_node* keptTree = nullptr;
RichDocument keptDocument;
std::optional<NoteFile> keptNote;
NoteImport::Outcome keptOutcome;

// The parse alone, to the library's tree: what ours do too, to a document.
void readReference(const QByteArray& file)
{
    keptTree = cmark_parse_document(file.constData(), size_t(file.size()), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(keptTree);
}

void readNoteFile(const QByteArray& file)
{
    keptNote = NoteMarkdown::parse(QByteArrayView(file), u"handbook.md", 0);
}

// The conversion from UTF-8 to QString is part of what is timed here, as the library too starts
// from the file's bytes.
void readDocument(const QByteArray& file)
{
    keptDocument = NoteMarkdown::document(QString::fromUtf8(file));
}

void readImport(const QByteArray& file)
{
    keptOutcome = NoteImport::outcome(file, QStringLiteral("handbook.md"));
}

// The same call as readImport(); only the file name given to it differs.
void readPlainText(const QByteArray& file)
{
    keptOutcome = NoteImport::outcome(file, QStringLiteral("lines.txt"));
}

// Works on slots that are already empty, so it may be called after any reader and more than once
// in a row. Resetting the pointer is what keeps a second call from freeing the tree again.
void release()
{
    if (keptTree)
        cmark_node_free(keptTree);
    keptTree = nullptr;
    keptDocument = {};
    keptNote.reset();
    keptOutcome = {};
}

// The reference has to stay first: ourReaders() drops the first entry, and printPeaks() needs the
// library's figures before it can print a ratio for the others.
const Reader kReaders[] = {
    {"reference", readReference},
    {"notefile", readNoteFile},
    {"document", readDocument},
    {"import", readImport},
};

// All but the reference itself.
std::span<const Reader> ourReaders()
{
    return std::span(kReaders).subspan(1);
}

// MARK: Time

// What was read last is let go before the next read, untimed.
void timeAgainstReference(benchmark::State& state, const Reader& reader, const QByteArray& file)
{
    bench::alternate(state, {reader.name, [&] { reader.read(file); }, release},
        {"reference", [&] { readReference(file); }, release});
    // Frees whatever the last round left, so the next benchmark does not start with a document or
    // tree of this one still on the heap.
    release();
}

struct TimeFigures {
    double ms = 0;
    double referenceMs = 0;
    bench::Spread ratio;
};

// Keeps each reader's figures for the ratio table.
class TimeTable : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base class prints the usual console lines; without this call only the tables at the
        // end would appear.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Takes measured runs only; aggregate rows and failed runs carry no figures for the
            // table.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            // For "notefile/handbook/5MB" the reader is "notefile", and its time is looked up as
            // "notefile_us". A missing counter reads as 0.
            const std::string reader = name.substr(0, name.find('/'));
            const auto counter = [&run](const std::string& key) {
                const auto it = run.counters.find(key);
                return it == run.counters.end() ? 0.0 : double(it->second.value);
            };
            // The key is the name as registered, without the suffixes for iterations and manual
            // time that the console shows, so it equals what timeName() builds. Times arrive in
            // microseconds and are kept in milliseconds.
            figures[QString::fromStdString(name)] = {counter(reader + "_us") / 1e3,
                counter("reference_us") / 1e3, {counter("ratio"), counter("ratio_lo"), counter("ratio_hi")}};
        }
    }
    QMap<QString, TimeFigures> figures;
};

// Used both to register a benchmark and to find its figures afterwards, so the two cannot drift
// apart. An example is "document/real/5MB".
QString timeName(const char* reader, Source source, qsizetype size)
{
    return QStringLiteral("%1/%2/%3MB")
        .arg(QLatin1StringView(reader), QLatin1StringView(sourceName(source)))
        .arg(size / kMiB);
}

// MARK: Memory

using bench::statusKiB;

// Runs in the child and prints two numbers in KiB, the peak of the whole process and its resident
// size before the read, which measurePeak() takes by position. Exit code 2 means an unreadable
// file or an unknown reader.
int peakChild(const char* readerName, const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray data = file.readAll();
    const Reader* reader = nullptr;
    for (const Reader& r : kReaders)
        reader = std::strcmp(r.name, readerName) == 0 ? &r : reader;
    // Handled apart from kReaders, since each entry there would also be timed and run on the
    // handbook. It is static because `reader` still points to it after the block.
    if (std::strcmp(readerName, "plaintext") == 0) {
        static const Reader plain {"plaintext", readPlainText};
        reader = &plain;
    }
    if (!reader)
        return 2;
    // Taken once the file is in memory, so its bytes count in the whole-process figure but not in
    // the growth.
    const long before = statusKiB("VmRSS:");
    reader->read(data);
    std::printf("%ld %ld\n", statusKiB("VmHWM:"), before);
    return 0;
}

struct Peak {
    double wholeMB = 0;
    double grownMB = 0;
};

// Starts this same program with --peak. A child that prints "81920 20480" gives 80 MB in all and
// 60 MB grown. One that fails or takes over two minutes gives zeros, which printPeaks() shows as
// 0.
Peak measurePeak(const QString& reader, const QString& path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), reader, path});
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    const double hwm = figures.value(0).toDouble() / 1024;
    const double before = figures.value(1).toDouble() / 1024;
    return {hwm, hwm - before};
}

void printTimes(const QMap<QString, TimeFigures>& figures)
{
    std::printf(
        "\nTime (median ms of alternating rounds) and ratio to the reference library (median, range)\n");
    for (const Source source : kSources) {
        for (const qsizetype size : kSizes) {
            for (const Reader& reader : ourReaders()) {
                const QString name = timeName(reader.name, source, size);
                if (!figures.contains(name))
                    continue; // filtered out, or not enough real documentation here
                const TimeFigures f = figures.value(name);
                // The last figure scales to one MiB, so sizes can be compared: 40 ms for 5 MB is
                // 8.0 ms/MB.
                std::printf(
                    "  %-8s %zd MB %-10s %9.1f ms  reference %7.1f ms  %5.2fx [%.2f..%.2f]  %6.1f ms/MB\n",
                    sourceName(source), size_t(size / kMiB), reader.name, f.ms, f.referenceMs, f.ratio.median,
                    f.ratio.low, f.ratio.high, f.ms * kMiB / size);
            }
        }
    }
}

void printPeaks(const QTemporaryDir& folder)
{
    std::printf("\nPeak memory of one process per reader and file (MB: whole process, grown while reading)\n");
    for (const qsizetype size : kSizes) {
        const QString path = folder.filePath(QStringLiteral("handbook-%1.md").arg(size / kMiB));
        Peak reference;
        for (const Reader& reader : kReaders) {
            const Peak peak = measurePeak(QString::fromLatin1(reader.name), path);
            // Set on the first pass, since the reference leads kReaders. If its child failed, the
            // values stay 0 and the ratios print as 0.00 instead of dividing by zero.
            if (std::strcmp(reader.name, "reference") == 0)
                reference = peak;
            std::printf("  %zd MB %-10s %8.1f MB %5.2fx   %8.1f MB grown %5.2fx\n", size_t(size / kMiB),
                reader.name, peak.wholeMB, reference.wholeMB > 0 ? peak.wholeMB / reference.wholeMB : 0.0,
                peak.grownMB, reference.grownMB > 0 ? peak.grownMB / reference.grownMB : 0.0);
        }
    }
    const Peak plain = measurePeak(QStringLiteral("plaintext"), folder.filePath(QStringLiteral("lines.txt")));
    std::printf("  5 MB of one-letter lines as plain text: %.1f MB whole process, %.1f MB grown\n", plain.wholeMB,
        plain.grownMB);
}

// MARK: Fresh processes

double cpuMicroseconds()
{
    // Counts the processor time of all threads of the process, so it can exceed the wall time if a
    // reader works on several.
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

long minorFaults()
{
    // A running total since the process began; timeChild() takes the difference around the read.
    // Minor faults are those served without reading from disk.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

int timeChild(const char* readerName, const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray data = file.readAll();
    const Reader* reader = nullptr;
    for (const Reader& r : kReaders)
        reader = std::strcmp(r.name, readerName) == 0 ? &r : reader;
    if (!reader)
        return 2;
    // The wall clock starts last and is read first after the parse, so the other two measurements
    // fall outside it. The file is already in memory by then, which keeps disk time out of all
    // three figures.
    const long faults = minorFaults();
    const double cpu = cpuMicroseconds();
    const auto start = std::chrono::steady_clock::now();
    reader->read(data);
    const double wall
        = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    // Wall and processor time in microseconds, then faults. timeInProcess() expects exactly these
    // three, in this order.
    std::printf("%.0f %.0f %ld\n", wall, cpuMicroseconds() - cpu, minorFaults() - faults);
    return 0;
}

struct ProcessTime {
    double wallMs = 0;
    double cpuMs = 0;
    double faults = 0;
};

std::optional<ProcessTime> timeInProcess(const char* reader, const QString& path, int cpu)
{
    QProcess child;
    // Runs in the child after the fork and before the program is replaced. The affinity survives
    // that replacement, so the child is pinned from its first instruction while this process keeps
    // its own processors.
    child.setChildProcessModifier([cpu] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof(set), &set);
    });
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--time"), QString::fromLatin1(reader), path});
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    // Guards the indexing below against output of another shape.
    if (figures.size() != 3)
        return std::nullopt;
    return ProcessTime {figures[0].toDouble() / 1e3, figures[1].toDouble() / 1e3, figures[2].toDouble()};
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    // Keeps the first three fields, the averages over 1, 5 and 15 minutes: "0.52 0.40 0.31 1/300
    // 4242" becomes "0.52 0.40 0.31". Empty where the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QString();
}

// The last processor this process may run on.
int defaultCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 0;
    int last = 0;
    // Walks the whole set because the allowed processors may have gaps: with 0 to 3 and 6 allowed,
    // the answer is 6.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        last = CPU_ISSET(cpu, &set) ? cpu : last;
    return last;
}

QString spread(const bench::Spread& s, const char* unit)
{
    // Each arg() fills the lowest marker left, so the unit comes last in the calls though it is
    // printed second, as in "12.3 ms [11.9..14.0]".
    return QStringLiteral("%1 %4 [%2..%3]")
        .arg(s.median, 0, 'f', 1)
        .arg(s.low, 0, 'f', 1)
        .arg(s.high, 0, 'f', 1)
        .arg(QLatin1StringView(unit));
}

// Each read in a fresh process, ours and the library's taking turns round by
// round, the one that goes first changing each round.
void printProcessTimes(const QList<std::pair<QString, QString>>& files, int rounds, int cpu)
{
    std::printf(
        "\nOne read in a fresh process, pinned to processor %d, %d rounds taking turns with the reference "
        "(median [range]; load before %s)\n",
        cpu, rounds, qPrintable(loadAverage()));
    for (const auto& [label, path] : files) {
        for (const Reader& reader : ourReaders()) {
            std::vector<double> wall, cpuTime, faults, referenceWall, referenceCpu, referenceFaults, ratio,
                cpuRatio;
            for (int round = 0; round < rounds; ++round) {
                std::optional<ProcessTime> ours;
                std::optional<ProcessTime> reference;
                // Swapping the order spreads over both sides whatever the first run leaves for the
                // second, such as a warmer processor cache.
                if (round % 2 == 0) {
                    ours = timeInProcess(reader.name, path, cpu);
                    reference = timeInProcess("reference", path, cpu);
                } else {
                    reference = timeInProcess("reference", path, cpu);
                    ours = timeInProcess(reader.name, path, cpu);
                }
                // A round counts only if both reads worked, so all the lists keep the same length
                // and each ratio compares two neighbouring runs.
                if (!ours || !reference)
                    continue;
                wall.push_back(ours->wallMs);
                cpuTime.push_back(ours->cpuMs);
                faults.push_back(ours->faults);
                referenceWall.push_back(reference->wallMs);
                referenceCpu.push_back(reference->cpuMs);
                referenceFaults.push_back(reference->faults);
                // The ratio is taken per round and its median printed, which need not equal the
                // ratio of the printed medians. Ours at 10, 20, 12 and the reference at 5, 20, 4
                // give 2, 1, 3 and so 2.0x, while 12 / 5 would be 2.4x.
                ratio.push_back(ours->wallMs / reference->wallMs);
                cpuRatio.push_back(ours->cpuMs / reference->cpuMs);
            }
            std::printf("  %-14s %-9s %s, reference %s: %s\n"
                        "  %24s processor time %s, reference %s: %s; page faults %.0f, reference %.0f\n",
                qPrintable(label), reader.name, qPrintable(spread(bench::spreadOf(wall), "ms")),
                qPrintable(spread(bench::spreadOf(referenceWall), "ms")),
                qPrintable(spread(bench::spreadOf(ratio), "x")), "",
                qPrintable(spread(bench::spreadOf(cpuTime), "ms")),
                qPrintable(spread(bench::spreadOf(referenceCpu), "ms")),
                qPrintable(spread(bench::spreadOf(cpuRatio), "x")), bench::spreadOf(faults).median,
                bench::spreadOf(referenceFaults).median);
        }
    }
    std::printf("  load after %s\n", qPrintable(loadAverage()));
}

// Takes --process-rounds=N and --cpu=N out of the arguments.
void takeProcessOptions(int& argc, char** argv, int& rounds, int& cpu)
{
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--process-rounds="))
            rounds = std::max(1, arg.mid(17).toInt());
        else if (arg.startsWith("--cpu="))
            cpu = arg.mid(6).toInt();
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // Replaces an existing file; a write cut short counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv)
{
    // The heap as the application keeps it, for ours and the library's reads alike.
    HeapTuning::keepLargeBlocks();
    // The child modes come before the application object, the texts and the benchmark library are
    // set up, so none of that enters their memory or heap.
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return peakChild(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--time") == 0)
        return timeChild(argv[2], argv[3]);
    int processRounds = 9;
    int cpu = defaultCpu();
    takeProcessOptions(argc, argv, processRounds, cpu);
    QCoreApplication app(argc, argv);

    for (const Source source : kSources) {
        for (const qsizetype size : kSizes) {
            // Besides testing for enough text, this builds and stores it before a benchmark runs,
            // so the calls in the lambda below only look it up.
            if (sourceText(source, size).isEmpty()) {
                std::printf("Less than %zd MB of Markdown installed here: no %s figures\n",
                    size_t(size / kMiB), sourceName(source));
                continue;
            }
            for (const Reader& reader : ourReaders()) {
                // The lambda runs long after this loop. Holding `reader` by reference works
                // because it refers to an element of kReaders, which lives as long as the program.
                benchmark::RegisterBenchmark(timeName(reader.name, source, size).toStdString().c_str(),
                    [&reader, source, size](benchmark::State& state) {
                        timeAgainstReference(state, reader, sourceText(source, size));
                    })
                    ->Unit(benchmark::kMillisecond)
                    // More rounds where a round is short, which a busy machine upsets most.
                    ->Iterations(size > kMiB ? 15 : 41)
                    ->UseManualTime();
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TimeTable reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTimes(reporter.figures);

    // Deleted with its files when main() returns, so every child has to finish before that; both
    // print functions wait for theirs.
    QTemporaryDir folder;
    // Once false it stays false and the remaining writes are skipped; the program then stops
    // before starting a child on a missing or partial file.
    bool written = folder.isValid();
    for (const qsizetype size : kSizes)
        written = written
            && writeFile(folder.filePath(QStringLiteral("handbook-%1.md").arg(size / kMiB)), documentation(size));
    written = written && writeFile(folder.filePath(QStringLiteral("lines.txt")), shortLines(NoteImport::maxBytes));
    QList<std::pair<QString, QString>> files;
    for (const Source source : kSources) {
        for (const qsizetype size : kSizes) {
            const QString label
                = QStringLiteral("%1 %2 MB").arg(QLatin1StringView(sourceName(source))).arg(size / kMiB);
            const QString path = folder.filePath(
                QStringLiteral("%1-%2.md").arg(QLatin1StringView(sourceName(source))).arg(size / kMiB));
            if (sourceText(source, size).isEmpty())
                continue;
            // For the handbook this writes the same bytes to the same path as the loop above.
            written = written && writeFile(path, sourceText(source, size));
            files.append({label, path});
        }
    }
    if (!written)
        return 1;
    // These two run whatever --benchmark_filter selects; the filter affects only the benchmarks
    // and the table of printTimes().
    printPeaks(folder);
    printProcessTimes(files, processRounds, cpu);
    return 0;
}
