// The editor side by side with Qt's own rich-text widget on the same note:
// Select All in a long note (the first after opening it and a later one),
// a keystroke in a short and in a long note, and the undo and redo of Select
// All, Delete, each followed by the repaint a person waits for. The two take turns round by round; the widget
// draws in its own font, then in the editor's face. Also the reload of an
// unchanged long note, which has no counterpart there, and the paper under
// a strip of the page, tiled afresh against copied from the kept surface.
//   velto_bench_editor_reference [benchmark flags]

#include "BenchNotes.h"
#include "Twins.h"
#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Kit/TexturedSurface.h"
#include "app/Kit/Textures.h"
#include "app/Model/OpenNote.h"
#include "core/Codec.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include <xcb/xcb.h>

using namespace velto;

namespace {

// How a frame is made after an event: the whole view painted again, or, as
// the event loop does it, only what the widget marked, and (on an X server)
// not done until the server has the pixels.
enum class Frame { whole, marked };

void paintMarked()
{
    QApplication::processEvents();
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

constexpr QSize kWindow(760, 900);

// The note's paragraphs, bold runs and links in a document of the widget's
// own, in the widget's own font or in the editor's body face (the same
// letters to shape and draw: the face weighs more than either editor).
std::unique_ptr<QTextDocument> referenceDocument(const RichDocument& doc, bool editorFace)
{
    auto document = std::make_unique<QTextDocument>();
    if (editorFace)
        document->setDefaultFont(Theme::font(BlockKind::body, false, false, false, std::nullopt));
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    bool first = true;
    for (const Paragraph& paragraph : doc.paragraphs) {
        if (!first)
            cursor.insertBlock();
        first = false;
        QTextBlockFormat block;
        block.setIndent(int(paragraph.indent));
        cursor.setBlockFormat(block);
        for (const velto::Run& run : paragraph.runs) {
            QTextCharFormat format;
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            if (run.link()) {
                format.setAnchor(true);
                format.setAnchorHref(*run.link());
            }
            cursor.insertText(run.text, format);
        }
    }
    document->setUndoRedoEnabled(true);
    return document;
}

void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &event);
}

// Our editor, as the window runs it, with the options it has by default.
struct Ours {
    explicit Ours(const RichDocument& note)
    {
        BundledFonts::registerFonts();
        EditorTextView& view = controller.textView();
        view.resize(kWindow);
        controller.setVisible(true, 0);
        view.show();
        QApplication::processEvents();
        view.spelling().setSpellChecking(true);
        view.spelling().setAutoCorrect(true);
        view.spelling().setSmartPunctuation(true);
        open(note);
    }

    void open(const RichDocument& note)
    {
        // Not where the last round left the caret: nothing selected, nothing laid out.
        controller.unload();
        controller.forget(QStringLiteral("note"));
        // Opened afresh, as a window opens it: the document is made at each pause and let go.
        openNote = std::make_unique<OpenNote>(scheduler, QStringLiteral("note"),
            [](const QString&, const RichDocument&, std::optional<RichDocument>) { return true; });
        openNote->load(note);
        controller.show(*openNote, true);
        settle();
    }

    // What the event loop does after an event: due work, then the frame.
    void settle()
    {
        scheduler.runPending();
        if (frame == Frame::marked)
            paintMarked();
        else
            controller.textView().viewport()->repaint();
    }

    Frame frame = Frame::whole;
    ManualScheduler scheduler;
    SpellChecker spelling;
    std::unique_ptr<OpenNote> openNote;
    EditorController controller {scheduler, spelling};
};

struct Reference {
    Reference(const RichDocument& note, bool editorFace)
        : source((BundledFonts::registerFonts(), referenceDocument(note, editorFace)))
    {
        edit.resize(kWindow);
        edit.show();
        QApplication::processEvents();
        open();
    }

    void open()
    {
        edit.setDocument(source->clone(&edit));
        edit.setFocus();
        settle();
    }

    void settle()
    {
        if (frame == Frame::marked)
            paintMarked();
        else
            edit.viewport()->repaint();
    }

    Frame frame = Frame::whole;
    std::unique_ptr<QTextDocument> source;
    QTextEdit edit;
};

void report(const char* what, const benchmark::State& state, const bench::TwinFigures& figures)
{
    std::printf(
        "%s at %lld characters: velto %.2f ms (range %.2f-%.2f), QTextEdit in %s %.2f ms (range %.2f-%.2f), "
        "ratio %.2f (range %.2f-%.2f)\n",
        what, static_cast<long long>(state.range(0)), figures.first.median / 1e3, figures.first.low / 1e3,
        figures.first.high / 1e3, state.range(1) ? "the editor's face" : "its own font",
        figures.second.median / 1e3, figures.second.low / 1e3, figures.second.high / 1e3,
        figures.ratio.median, figures.ratio.low, figures.ratio.high);
}

// The first Select All after the note is opened: nothing below the first
// screen has been laid out yet.
void BM_FirstSelectAll(benchmark::State& state)
{
    const RichDocument note = bench::longNote(state.range(0));
    Ours ours(note);
    Reference reference(note, state.range(1) != 0);
    EditorTextView& view = ours.controller.textView();
    const bench::TwinFigures figures = bench::alternate(state,
        {"velto",
            [&] {
                press(&view, Qt::Key_A, Qt::ControlModifier);
                ours.settle();
            },
            [&] { ours.open(note); }},
        {"qtextedit",
            [&] {
                press(&reference.edit, Qt::Key_A, Qt::ControlModifier);
                reference.settle();
            },
            [&] { reference.open(); }});
    report("first Select All", state, figures);
}

// Select All again once the caret was put back at the start.
void BM_LaterSelectAll(benchmark::State& state)
{
    const RichDocument note = bench::longNote(state.range(0));
    Ours ours(note);
    Reference reference(note, state.range(1) != 0);
    EditorTextView& view = ours.controller.textView();
    press(&view, Qt::Key_A, Qt::ControlModifier);
    ours.settle();
    press(&reference.edit, Qt::Key_A, Qt::ControlModifier);
    reference.settle();
    const bench::TwinFigures figures = bench::alternate(state,
        {"velto",
            [&] {
                press(&view, Qt::Key_A, Qt::ControlModifier);
                ours.settle();
            },
            [&] {
                press(&view, Qt::Key_Home, Qt::ControlModifier);
                ours.settle();
            }},
        {"qtextedit",
            [&] {
                press(&reference.edit, Qt::Key_A, Qt::ControlModifier);
                reference.settle();
            },
            [&] {
                press(&reference.edit, Qt::Key_Home, Qt::ControlModifier);
                reference.settle();
            }});
    report("later Select All", state, figures);
}

// One letter typed at a random place in view, and the frame that shows it.
// Before each round the letter typed in the last one is taken out again
// (untimed), so the note keeps its length.
void keystrokeSideBySide(benchmark::State& state, Frame frame)
{
    const RichDocument note = bench::longNote(state.range(0));
    Ours ours(note);
    Reference reference(note, state.range(1) != 0);
    ours.frame = frame;
    reference.frame = frame;
    ours.settle();
    reference.settle();
    EditorTextView& view = ours.controller.textView();
    QTextEdit& edit = reference.edit;
    // Places within the first screen, the same for both.
    const qsizetype reach = std::min<qsizetype>(view.engine().textStorage().length() - 1, 1500);
    std::mt19937 rngOurs(7);
    std::mt19937 rngTheirs(7);
    std::optional<qsizetype> typedOurs;
    std::optional<qsizetype> typedTheirs;
    const bench::TwinFigures figures = bench::alternate(state,
        {"velto",
            [&] {
                press(&view, Qt::Key_X, {}, QStringLiteral("x"));
                ours.settle();
            },
            [&] {
                if (typedOurs) {
                    view.engine().setSelectedRange({*typedOurs, 1});
                    view.engine().insertText(QString());
                }
                const qsizetype at = qsizetype(rngOurs() % quint32(reach));
                view.engine().setSelectedRange({at, 0});
                typedOurs = at;
                ours.settle();
            }},
        {"qtextedit",
            [&] {
                press(&edit, Qt::Key_X, {}, QStringLiteral("x"));
                reference.settle();
            },
            [&] {
                QTextCursor cursor(edit.document());
                if (typedTheirs) {
                    cursor.setPosition(int(*typedTheirs));
                    cursor.deleteChar();
                }
                const qsizetype at = qsizetype(rngTheirs() % quint32(reach));
                cursor.setPosition(int(at));
                edit.setTextCursor(cursor);
                typedTheirs = at;
                reference.settle();
            }});
    report(frame == Frame::marked ? "keystroke, marked region painted" : "keystroke", state, figures);
}

void BM_KeystrokeSideBySide(benchmark::State& state)
{
    keystrokeSideBySide(state, Frame::whole);
}

// Run on an X server (xvfb-run -a ... with QT_QPA_PLATFORM=xcb) for the
// time until the server has the frame.
void BM_KeystrokeAsPainted(benchmark::State& state)
{
    keystrokeSideBySide(state, Frame::marked);
}

// The paper under a strip of the page of the given height (a keystroke's
// is a line and a margin; a whole frame's is the window): the grain tiled
// afresh as each frame once did, or copied from the surface the editor keeps.
void BM_PaperUnderAStrip(benchmark::State& state)
{
    struct Paper : QWidget {
        void paintEvent(QPaintEvent* event) override
        {
            QPainter painter(this);
            if (kept) {
                surface.paint(painter, event->rect(), Theme::colors().paper);
            } else {
                QPainterPath area;
                area.addRect(QRectF(event->rect()));
                Textures::paintTextured(painter, area, Theme::colors().paper, 1);
            }
        }
        bool kept = false;
        TexturedSurface surface;
    } paper;
    paper.setAttribute(Qt::WA_OpaquePaintEvent);
    paper.resize(kWindow);
    paper.show();
    QApplication::processEvents();
    const QRect strip(0, 300, kWindow.width(), int(state.range(0)));
    const bench::TwinFigures figures = bench::alternate(state,
        {"kept",
            [&] {
                paper.kept = true;
                paper.repaint(strip);
            }},
        {"tiled", [&] {
             paper.kept = false;
             paper.repaint(strip);
         }});
    std::printf("paper under a strip %lld px high: kept %.1f us (range %.1f-%.1f), tiled %.1f us (range "
                "%.1f-%.1f), ratio %.2f (range %.2f-%.2f)\n",
        static_cast<long long>(state.range(0)), figures.first.median, figures.first.low, figures.first.high,
        figures.second.median, figures.second.low, figures.second.high, figures.ratio.median,
        figures.ratio.low, figures.ratio.high);
}

// Select All and Delete, then the undo that brings the whole note back and
// the frame that shows it (or, with `redo`, the redo that takes it away
// again). Before each round the note is put back where the last round left
// it, untimed.
void undoLargeDelete(benchmark::State& state, bool redo)
{
    const RichDocument note = bench::longNote(state.range(0));
    Ours ours(note);
    Reference reference(note, state.range(1) != 0);
    EditorTextView& view = ours.controller.textView();
    QTextEdit& edit = reference.edit;
    const auto step = [redo](QWidget* target) {
        if (redo)
            press(target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        else
            press(target, Qt::Key_Z, Qt::ControlModifier);
    };
    // Deleted (and, before a redo, brought back), as a person would.
    const auto prepare = [redo](QWidget* target, const std::function<void()>& settle) {
        press(target, Qt::Key_A, Qt::ControlModifier);
        settle();
        press(target, Qt::Key_Delete, {});
        settle();
        if (redo) {
            press(target, Qt::Key_Z, Qt::ControlModifier);
            settle();
        }
    };
    const auto settleOurs = [&] { ours.settle(); };
    const auto settleTheirs = [&] { reference.settle(); };
    const bench::TwinFigures figures = bench::alternate(state,
        {"velto",
            [&] {
                step(&view);
                ours.settle();
            },
            [&] {
                ours.open(note);
                view.setFocus();
                prepare(&view, settleOurs);
            }},
        {"qtextedit",
            [&] {
                step(&edit);
                reference.settle();
            },
            [&] {
                reference.open();
                prepare(&edit, settleTheirs);
            }});
    report(redo ? "redo of Select All, Delete" : "undo of Select All, Delete", state, figures);
}

void BM_UndoLargeDelete(benchmark::State& state)
{
    undoLargeDelete(state, false);
}

void BM_RedoLargeDelete(benchmark::State& state)
{
    undoLargeDelete(state, true);
}

// A library change that left the open note as it is shown: the window
// model reads the stored version afresh and hands it over.
void BM_ReloadUnchanged(benchmark::State& state)
{
    const QByteArray body = Codec::document(Codec::attributed(bench::longNote(state.range(0)))).encoded();
    Ours ours(RichDocument::decode(body));
    std::vector<double> times;
    for (auto _ : state) {
        const RichDocument stored = RichDocument::decode(body);
        const double us = bench::timedMicroseconds({"reload", [&] { ours.openNote->takeIn(stored); }});
        times.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    const bench::Spread spread = bench::spreadOf(times);
    state.counters["reload_us"] = spread.median;
    std::printf("Taking in an unchanged note at %lld characters: %.3f ms (range %.3f-%.3f)\n",
        static_cast<long long>(state.range(0)), spread.median / 1e3, spread.low / 1e3, spread.high / 1e3);
}

} // namespace

// The second argument: 1 when the widget draws in the editor's face.
BENCHMARK(BM_FirstSelectAll)
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterSelectAll)
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeSideBySide)
    ->Args({1'000, 0})
    ->Args({1'000, 1})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Iterations(201)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeAsPainted)
    ->Args({1'000, 0})
    ->Args({1'000, 1})
    ->Iterations(201)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaperUnderAStrip)
    ->Arg(48)
    ->Arg(kWindow.height())
    ->Iterations(201)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoLargeDelete)
    ->Args({1'000, 1})
    ->Args({1'000'000, 1})
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoLargeDelete)
    ->Args({1'000, 1})
    ->Args({1'000'000, 1})
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadUnchanged)->Arg(1'000'000)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
