// Typing into one long paragraph of ordinary words, as an imported text file
// without line breaks is: the time from a key to the editor's view drawn
// again, with spell checking on and, as the reference in the same run, off;
// the two alternate key by key. The caret stands in the middle of the
// paragraph or at its end (the second argument, 1), scrolled into view.
//   velto_bench_long_paragraph [--benchmark_filter=/16384] [benchmark flags]

#include "Spread.h"
#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/NoteSpelling.h"
#include "app/Model/OpenNote.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velto;
using velto::bench::Spread;
using velto::bench::spread;

namespace {

RichDocument oneParagraph(qsizetype units)
{
    const QString words
        = QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor ");
    QString text;
    text.reserve(units + words.size());
    while (text.size() < units)
        text += words;
    text.truncate(units);
    return RichDocument({Paragraph(BlockKind::body, 0, false, {velto::Run(text)})});
}

// An editor window's text view showing the paragraph, on a virtual clock.
class Editor {
public:
    Editor(qsizetype units, bool atEnd)
    {
        BundledFonts::registerFonts();
        EditorTextView& view = m_controller.textView();
        view.resize(700, 900);
        m_controller.setVisible(true, 0);
        QApplication::setActiveWindow(&view);
        m_note.load(oneParagraph(units));
        m_controller.show(m_note, false);
        view.spelling().setSpellChecking(true);
        settle();
        const qsizetype caret = atEnd ? units : units / 2;
        view.engine().setSelectedRange({caret, 0});
        view.scrollRangeToVisible({caret, 0});
        draw();
    }

    // Until the check of the whole text has landed.
    void settle()
    {
        NoteSpelling& spelling = m_controller.textView().spelling();
        while (spelling.isCheckingSpelling()) {
            spelling.waitForSpelling();
            m_scheduler.runPending();
        }
    }

    double keyToDraw(bool spelling)
    {
        EditorTextView& view = m_controller.textView();
        if (view.spelling().isSpellChecking() != spelling) {
            view.spelling().setSpellChecking(spelling);
            settle();
            draw();
        }
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, {}, QStringLiteral("x"));
        QApplication::sendEvent(&view, &press);
        draw();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // What the key started off the main thread lands before the next key.
        settle();
        m_scheduler.runPending();
        return ms;
    }

private:
    void draw()
    {
        QWidget& viewport = *m_controller.textView().viewport();
        QImage image(viewport.size(), QImage::Format_ARGB32_Premultiplied);
        viewport.render(&image);
    }

    ManualScheduler m_scheduler;
    SpellChecker m_spelling;
    OpenNote m_note {m_scheduler, QStringLiteral("note"), nullptr};
    EditorController m_controller {m_scheduler, m_spelling};
};

void BM_KeyToDrawInALongParagraph(benchmark::State& state)
{
    Editor editor(state.range(0), state.range(1) != 0);
    std::vector<double> on;
    std::vector<double> off;
    int round = 0;
    for (auto _ : state) {
        const bool onFirst = round++ % 2 == 0;
        const double first = editor.keyToDraw(onFirst);
        const double second = editor.keyToDraw(!onFirst);
        on.push_back(onFirst ? first : second);
        off.push_back(onFirst ? second : first);
        state.SetIterationTime(on.back() / 1e3);
    }
    const Spread checked = spread(on);
    const Spread unchecked = spread(off);
    state.counters["spelling_ms"] = checked.median;
    state.counters["no_spelling_ms"] = unchecked.median;
    std::printf("key to draw %s a paragraph of %lld units: %.2f ms (range %.2f-%.2f) with spell checking, "
                "%.2f ms (range %.2f-%.2f) without; %d rounds\n",
        state.range(1) ? "at the end of" : "in the middle of", static_cast<long long>(state.range(0)),
        checked.median, checked.low, checked.high, unchecked.median, unchecked.low, unchecked.high, round);
}

} // namespace

BENCHMARK(BM_KeyToDrawInALongParagraph)
    ->ArgsProduct({{16'384, 65'536, 131'072, 1'048'576, 5'000'000}, {0, 1}})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
