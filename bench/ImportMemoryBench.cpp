// The peak resident memory of importing 5 MB of one-letter lines, 2.6 million
// paragraphs, against reading the same bytes only (see MemoryChildren.h).
#include "BenchNotes.h"
#include "MemoryChildren.h"

#include "core/Import.h"

#include <QTemporaryDir>
#include <QUrl>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

// In MB, and only printed beside the result; going over it does not fail the run.
constexpr double kBar = 300;

// Filled while the benchmark runs and read by main afterwards. It stays empty if a filter leaves
// the benchmark out, and main then prints no summary.
Figures g_figures;

// Prints the peak resident KiB.
int child(const QString& path, bool import)
{
    qsizetype paragraphs = 0;
    if (import) {
        const NoteImport::Outcome outcome = NoteImport::outcome(QUrl::fromLocalFile(path));
        if (const auto* document = std::get_if<RichDocument>(&outcome))
            paragraphs = document->paragraphs.size();
    } else {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            paragraphs = file.readAll().count('\n');
    }
    // Catches a file that could not be read or was not imported as a document, where the count
    // stays 0. The child then exits with 3 and prints no figure.
    if (paragraphs < 2'000'000)
        return 3;
    // The kernel's high-water mark for the whole life of the process, which never falls when
    // memory is freed. Import and plain reading therefore each need a fresh process.
    std::printf("%ld\n", statusKiB("VmHWM:"));
    return 0;
}

void BM_PeakImportingOneLetterLines(benchmark::State& state)
{
    const QTemporaryDir folder;
    const QString lines = oneLetterLines(folder);
    if (lines.isEmpty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    alternate(state, g_figures, {u"import"_s, lines}, {u"read"_s, lines}, 0);
}

} // namespace

BENCHMARK(BM_PeakImportingOneLetterLines)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv)
{
    // Handled before any Qt application object exists, so neither side's peak includes one. Any
    // mode other than "import" only reads the file.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return child(QString::fromLocal8Bit(argv[3]), std::strcmp(argv[2], "import") == 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_figures.measured.isEmpty())
        std::printf("peak resident importing 5 MB of one-letter lines: %s (bar %.0f MB); reading the bytes "
                    "only: %s\n",
            qPrintable(summary(g_figures.measured)), kBar, qPrintable(summary(g_figures.reference)));
    return 0;
}
