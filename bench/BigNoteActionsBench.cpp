// What a person does in a 4 MB note, in the application's window: find
// (opening the bar, typing "a" then "l", next and previous), text size up and
// down, another typeface and back, another palette, dark and light, Select
// All then Delete, its Undo and Redo, and pasting 2 MB of text. For each, the
// longest stretch the event loop is kept from running from the action until
// what it set going is done (a fixed look of `kSettleS` seconds). Three shapes
// of note: prose in paragraphs, one paragraph of code spans, a million list
// items. Each round runs one shape in a child process of its own (--child
// DATA SHAPE), on the offscreen platform, over a fresh copy of the library.
// With --before=PROGRAM the same children are run by another build of this
// program too, the two taking turns, so a change is measured against what
// it changed.
//   velto_bench_big_note_actions [--rounds=N] [--before=PROGRAM] [--shapes=prose,codespans,list]
//                                [benchmark flags]

#include "ChildRounds.h"
#include "RunningApp.h"
#include "Twins.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FindBar.h"
#include "app/Kit/VeltoTextField.h"
#include "core/Codec.h"
#include "core/Import.h"
#include "core/Store.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

const QString kNoteID = u"5D0C7A41-8E2B-4F39-A6D1-2C9B7E4F1A60"_s;
constexpr int kPatienceS = 300;
constexpr double kSettleS = 2.5;
constexpr qsizetype kBytes = 4'000'000;

QByteArray prose()
{
    const QByteArray words
        = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
          "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
          "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. ";
    return repeated(words + words + "\n\n", kBytes);
}

struct Shape {
    const char* name;
    QByteArray (*markdown)();
};

const Shape kShapes[] = {
    {"prose", prose},
    // Closed and unclosed code spans of one and two backticks, every few characters.
    {"codespans", [] { return repeated("`a` b `c d`` e a `` b `` a ` ", kBytes); }},
    {"list", [] { return repeated("- a\n", kBytes); }},
};

const char* const kActions[] = {"find bar open", "find: type a", "find: type l", "find next", "find previous",
    "text bigger", "text smaller", "typeface", "typeface back", "palette", "dark", "light",
    "select all + delete", "undo", "redo", "paste 2 MB"};
constexpr size_t kActionCount = std::size(kActions);

void key(QWidget* to, Qt::Key code, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
    QApplication::sendEvent(to, &release);
}

// With VELTO_PERF_CTL naming the control pipe of a `perf record -D -1
// --control fifo:...` and VELTO_PERF_ACTION one of kActions, perf records that
// action alone.
void tellPerf(const char* action, const char* command)
{
    static const QByteArray pipe = qgetenv("VELTO_PERF_CTL");
    if (pipe.isEmpty() || qgetenv("VELTO_PERF_ACTION") != action)
        return;
    if (FILE* out = std::fopen(pipe.constData(), "w")) {
        std::fputs(command, out);
        std::fclose(out);
    }
}

// The longest block from `action` until the loop has run `kSettleS` more.
double timed(const std::function<void()>& action)
{
    static size_t next = 0;
    const char* name = kActions[next++ % kActionCount];
    StallWatch watch;
    tellPerf(name, "enable\n");
    watch.start();
    action();
    idleFor(kSettleS);
    const double longest = watch.stop();
    tellPerf(name, "disable\n");
    return longest;
}

int child(const QString& data)
{
    RunningApp running(data);
    if (!running.show())
        return 2;
    WindowModel& model = running.shell().windows().first()->model();
    auto* editor = dynamic_cast<EditorController*>(&model.editor());
    if (!editor)
        return 2;
    EditorTextView& view = editor->textView();
    Preferences& prefs = running.app->preferences();
    idleFor(1);
    const qsizetype length
        = Codec::attributed(RichDocument::decode(running.app->store().body(kNoteID).value_or(QByteArray())))
              .length();
    model.open(kNoteID);
    if (!waitFor([&] { return view.engine().textStorage().length() == length; }, kPatienceS))
        return 3;
    idleFor(3);
    view.setFocus();
    view.engine().setSelectedRange({0, 0});
    idleFor(0.5);

    std::vector<double> blocks;
    blocks.push_back(timed([&] { view.finder().show(); }));
    QLineEdit* field = view.finder().bar()->field()->editor();
    blocks.push_back(timed([&] { key(field, Qt::Key_A, {}, u"a"_s); }));
    blocks.push_back(timed([&] { key(field, Qt::Key_L, {}, u"l"_s); }));
    blocks.push_back(timed([&] { key(field, Qt::Key_Return); }));
    blocks.push_back(timed([&] { key(field, Qt::Key_Return, Qt::ShiftModifier); }));
    key(field, Qt::Key_Escape);
    idleFor(kSettleS);

    blocks.push_back(timed([&] { prefs.setTextScale(1.2); }));
    blocks.push_back(timed([&] { prefs.setTextScale(1.0); }));
    const EditorFont face = prefs.editorFont();
    blocks.push_back(timed(
        [&] { prefs.setEditorFont(face == EditorFont::serif ? EditorFont::sans : EditorFont::serif); }));
    blocks.push_back(timed([&] { prefs.setEditorFont(face); }));
    blocks.push_back(timed([&] {
        prefs.setPalette(prefs.palette() == PaletteName::sand ? PaletteName::graphite : PaletteName::sand);
    }));
    blocks.push_back(timed([&] { prefs.setAppearance(AppearanceMode::dark); }));
    blocks.push_back(timed([&] { prefs.setAppearance(AppearanceMode::light); }));

    view.setFocus();
    blocks.push_back(timed([&] {
        key(&view, Qt::Key_A, Qt::ControlModifier);
        key(&view, Qt::Key_Delete);
    }));
    if (view.engine().textStorage().length() > 1)
        return 4;
    blocks.push_back(timed([&] { key(&view, Qt::Key_Z, Qt::ControlModifier); }));
    if (view.engine().textStorage().length() != length)
        return 5;
    blocks.push_back(timed([&] { key(&view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }));
    key(&view, Qt::Key_Z, Qt::ControlModifier);
    idleFor(kSettleS);

    QString pasted = QString::fromLatin1(prose().left(2'000'000));
    QGuiApplication::clipboard()->setText(pasted);
    view.engine().setSelectedRange({length / 2, 0});
    idleFor(0.5);
    blocks.push_back(timed([&] { key(&view, Qt::Key_V, Qt::ControlModifier); }));
    if (view.engine().textStorage().length() < length + 1'900'000)
        return 6;
    for (double block : blocks)
        std::printf("%.1f ", block);
    std::printf("\n");
    return 0;
}

bool makeLibrary(const QString& data, const Shape& shape)
{
    const NoteImport::Outcome outcome
        = NoteImport::outcome(shape.markdown(), QString::fromLatin1(shape.name) + u".md"_s);
    const auto* doc = std::get_if<RichDocument>(&outcome);
    if (!doc)
        return false;
    Store store(Store::defaultPath(data), Store::defaultLibraryRoot(data));
    const QDateTime when = QDateTime::currentDateTimeUtc();
    store.insert(
        {kNoteID, std::nullopt, doc->title(), doc->preview(), false, std::nullopt, when, when, std::nullopt},
        *doc);
    store.flush();
    return true;
}

// One child of `program` over a fresh copy of `data`; its figures go to the end of `columns`.
bool round(const QString& program, const QString& data, std::vector<std::vector<double>>& columns)
{
    QTemporaryDir copy;
    if (!copyFolder(data, copy.path()))
        return false;
    return childRoundOf(program, columns, {copy.path()}, kPatienceS * 3 * 1000, true);
}

void BM_Actions(benchmark::State& state, const Shape& shape, const QString& data, const QString& before)
{
    std::vector<std::vector<double>> after(kActionCount);
    std::vector<std::vector<double>> old(kActionCount);
    const QString self = QCoreApplication::applicationFilePath();
    int turn = 0;
    for (auto _ : state) {
        const bool oldFirst = !before.isEmpty() && turn++ % 2 == 0;
        if ((oldFirst && !round(before, data, old)) || !round(self, data, after)
            || (!before.isEmpty() && !oldFirst && !round(before, data, old))) {
            state.SkipWithError("a child failed");
            return;
        }
        state.SetIterationTime(*std::max_element(after.begin(), after.end(),
                                   [](auto& a, auto& b) { return a.back() < b.back(); })
                                    ->rbegin()
            / 1e3);
    }
    std::fprintf(stderr, "Longest block per action, 4 MB of %s, ms (median, range of %zu rounds):\n",
        shape.name, after[0].size());
    double worst = 0;
    for (size_t i = 0; i < kActionCount; ++i) {
        const Spread now = spreadOf(after[i]);
        worst = std::max(worst, now.median);
        if (before.isEmpty()) {
            std::fprintf(stderr, "  %-22s %8.1f (%.1f-%.1f)\n", kActions[i], now.median, now.low, now.high);
        } else {
            const Spread then = spreadOf(old[i]);
            std::fprintf(stderr, "  %-22s before %8.1f (%.1f-%.1f)  after %8.1f (%.1f-%.1f)\n", kActions[i],
                then.median, then.low, then.high, now.median, now.low, now.high);
        }
    }
    state.counters["worst_median_ms"] = worst;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]));
    }
    std::vector<char*> rest;
    const int rounds = takeRounds(argc, argv, rest);
    QString before;
    QStringList shapes;
    std::vector<char*> others;
    for (char* arg : rest) {
        const QByteArray text(arg);
        if (text.startsWith("--before="))
            before = QString::fromLocal8Bit(text.mid(9));
        else if (text.startsWith("--shapes="))
            shapes = QString::fromLocal8Bit(text.mid(9)).split(u',');
        else
            others.push_back(arg);
    }
    int count = int(others.size());
    QCoreApplication app(count, others.data());
    QTemporaryDir folder;
    for (const Shape& shape : kShapes) {
        const QString name = QString::fromLatin1(shape.name);
        if (!shapes.isEmpty() && !shapes.contains(name))
            continue;
        const QString data = folder.filePath(name);
        std::fprintf(stderr, "Writing the %s note...\n", shape.name);
        if (!makeLibrary(data, shape))
            return 1;
        const std::string title = ("BigNoteActions/" + name).toStdString();
        benchmark::RegisterBenchmark(title.c_str(),
            [&shape, data, before](benchmark::State& state) { BM_Actions(state, shape, data, before); })
            ->Iterations(rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return runRegistered(count, others.data());
}
