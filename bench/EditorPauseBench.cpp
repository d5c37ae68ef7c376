#include "BenchNotes.h"
#include "Spread.h"
#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Model/OpenNote.h"
#include "core/Codec.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace velto;
using velto::bench::Spread;
using velto::bench::spread;

namespace {

constexpr double kBarMs = 8;

template <typename F> double millis(F&& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// An editor showing a long note, typed into as a person would, on a virtual
// clock so that each timer's work can be timed on its own.
class PausedEditor {
public:
    explicit PausedEditor(qsizetype units)
    {
        BundledFonts::registerFonts();
        m_controller.textView().resize(700, 900);
        m_controller.setVisible(true, 0);
        QApplication::setActiveWindow(&m_controller.textView());
        m_note.load(bench::longNote(units));
        m_controller.show(m_note, false);
    }

    const NoteTextStorage& storage() { return m_controller.textView().engine().textStorage(); }

    void keystroke()
    {
        const qsizetype at = qsizetype(m_rng() % quint32(storage().length() - 1));
        m_controller.textView().engine().setSelectedRange({at, 0});
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, {}, QStringLiteral("x"));
        QApplication::sendEvent(&m_controller.textView(), &event);
    }

    // The longest of the main thread's turns after one keystroke and a pause:
    // the word count's timer, its result coming back, the note's pause and
    // the saved document coming back.
    double pause()
    {
        keystroke();
        double longest = millis([&] { m_scheduler.advance(EditorController::countDelay); });
        longest = std::max(longest, delivered());
        const double wait = NotePause::quiet - EditorController::countDelay;
        longest = std::max(longest, millis([&] { m_scheduler.advance(wait); }));
        longest = std::max(longest, delivered());
        if (m_saved.empty() || m_controller.isDirty())
            std::fprintf(stderr, "the pause left the note unsaved\n");
        m_saved.clear();
        return longest;
    }

    // The same pause as the main thread did all of it: the word count, then
    // the document for the save, each in its own timer.
    double pauseOnTheMainThread()
    {
        const QString& text = storage().string();
        const double count = millis([&] {
            benchmark::DoNotOptimize(EditorController::words(text, {0, text.size()}));
        });
        RichDocument saved;
        const double save = millis([&] { saved = Codec::document(storage().attributedString()); });
        m_saved.push_back(std::move(saved));
        m_saved.clear();
        return std::max(count, save);
    }

private:
    double delivered()
    {
        if (!m_controller.waitForWorker(60'000) || !m_note.waitForWorker(60'000))
            std::fprintf(stderr, "the worker did not finish\n");
        return millis([&] { m_scheduler.runPending(); });
    }

    ManualScheduler m_scheduler;
    SpellChecker m_spelling;
    std::vector<RichDocument> m_saved;
    // The store keeps what it is handed until its queue has written it.
    OpenNote m_note {m_scheduler, QStringLiteral("note"),
        [this](const QString&, const RichDocument& doc, std::optional<RichDocument>) {
            m_saved.push_back(doc);
            return true;
        }};
    EditorController m_controller {m_scheduler, m_spelling};
    std::mt19937 m_rng {5};
};

// Each round times both ways, in alternating order; the iteration's time is
// the editor's own longest stall.
void BM_LongestStallAfterAPause(benchmark::State& state)
{
    PausedEditor editor(state.range(0));
    std::vector<double> now;
    std::vector<double> before;
    int round = 0;
    for (auto _ : state) {
        if (round++ % 2) {
            before.push_back(editor.pauseOnTheMainThread());
            now.push_back(editor.pause());
        } else {
            now.push_back(editor.pause());
            before.push_back(editor.pauseOnTheMainThread());
        }
        state.SetIterationTime(now.back() / 1e3);
    }
    const Spread after = spread(now);
    const Spread old = spread(before);
    state.counters["stall_ms"] = after.median;
    state.counters["stall_max_ms"] = after.high;
    state.counters["main_thread_ms"] = old.median;
    state.counters["bar_ms"] = kBarMs;
    std::printf(
        "longest main-thread stall after a pause at %lld characters: %.2f ms (range %.2f-%.2f, bar %.0f ms); "
        "all on the main thread: %.2f ms (range %.2f-%.2f); %d rounds\n",
        static_cast<long long>(editor.storage().length()), after.median, after.low, after.high, kBarMs,
        old.median, old.low, old.high, round);
}

} // namespace

BENCHMARK(BM_LongestStallAfterAPause)
    ->Arg(1'000'000)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
