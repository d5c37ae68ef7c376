/*
 * Drives the editor with seeded random edits and checks that its undo history can be walked to
 * both ends without losing anything. A run loads a starting note into the controller, and edit()
 * then draws one action at a time and carries it out through key events, the clipboard, the
 * formatter or the engine. The shape of the text is checked after each edit, and the whole history
 * is undone and redone at the end, with documents compared rather than raw text. Every choice
 * comes from one generator seeded per run, so the number and order of draws decide what a seed
 * does.
 */
#include "EditorTestSupport.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Engine/FormatState.h"
#include "app/Model/OpenNote.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include <random>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

using test::para;

// Random edits through the editor's own keys and commands, then every step
// undone and redone: the note comes back exactly as it started and as it ended,
// dividers, pictures and files included.

Paragraph mediaPara(const QString& file, MediaType type, std::optional<double> width = std::nullopt,
    std::optional<MediaAlign> align = std::nullopt)
{
    // The name goes in twice and the last number is the same for every call, so two media
    // paragraphs made here differ only in name, type, width and alignment.
    return Paragraph::attachment(Media(file, type, width, align, 1.5, file, 2048));
}

// The name is used only in failure messages; the paragraphs are copied into a fresh document for
// every run.
struct StartingNote {
    const char* name;
    QList<Paragraph> paragraphs;
};

// The order of this list matters: RunsThatFoundFaults picks its notes by index, 0 and 2. A new
// note belongs at the end, and changing the text of an old one changes which positions the
// recorded seeds hit.
const QList<StartingNote>& startingNotes()
{
    static const QList<StartingNote> notes {
        {"a divider between two lines",
            {para(BlockKind::body, u"after"_s), Paragraph::rule(), para(BlockKind::body, u"rule"_s)}},
        {"every block kind",
            {para(BlockKind::title, u"Title"_s), para(BlockKind::heading, u"Heading"_s),
                para(BlockKind::subheading, u"Sub"_s), para(BlockKind::h4, u"Four"_s),
                para(BlockKind::h5, u"Five"_s), para(BlockKind::h6, u"Six"_s),
                para(BlockKind::body, u"Some plain words here"_s), para(BlockKind::mono, u"let x = 1"_s),
                para(BlockKind::mono, QString()), para(BlockKind::mono, u"print(x)"_s),
                para(BlockKind::quote, u"A quote"_s), para(BlockKind::bullet, u"item"_s, 1),
                para(BlockKind::number, u"one"_s), para(BlockKind::number, u"two"_s, 2),
                para(BlockKind::check, u"done"_s, 0, true), para(BlockKind::check, u"todo"_s, 1),
                Paragraph::rule(), para(BlockKind::body, u"end"_s)}},
        {"pictures, videos, files and dividers",
            {para(BlockKind::title, u"Media"_s),
                mediaPara(u"a.png"_s, MediaType::image, 0.5, MediaAlign::start),
                mediaPara(u"b.mov"_s, MediaType::video), para(BlockKind::body, u"between"_s),
                mediaPara(u"c.pdf"_s, MediaType::file), Paragraph::rule(), Paragraph::rule(),
                para(BlockKind::bullet, u"last item"_s),
                mediaPara(u"d.jpg"_s, MediaType::image, 0.3, MediaAlign::end),
                para(BlockKind::body, QString())}},
        {"styled runs and other scripts",
            {Paragraph(BlockKind::heading, 0, false,
                 {Run(u"Bold "_s, true),
                     Run(u"link"_s, false, false, false, false, u"https://example.com"_s)}),
                Paragraph(BlockKind::body, 0, false,
                    {Run(u"red "_s, false, false, false, false, std::nullopt, u"red"_s),
                        Run(u"marked"_s, false, true, true, false, std::nullopt, std::nullopt, u"yellow"_s),
                        Run(u" serif"_s, false, false, false, true, std::nullopt, std::nullopt, std::nullopt,
                            u"serif"_s)}),
                para(BlockKind::body, u"سلام عليكم"_s), para(BlockKind::quote, u"a\U0001F600b e\u0301"_s),
                Paragraph::rule(), para(BlockKind::check, u"tick"_s, 2, true)}},
    };
    return notes;
}

// The window's editor, so the caret keeps the rules it keeps there.
class EditorUndoPropertyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }

    // Scale and direction are set on Theme itself, not on the view, so they are put back to known
    // values before each test. The view gets a size, is shown, and takes the focus before any key
    // is sent to it.
    void SetUp() override
    {
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        controller = std::make_unique<EditorController>(scheduler, spelling, cells.factory());
        view = &controller->textView();
        view->resize(600, 400);
        controller->setVisible(true, 0);
        QApplication::setActiveWindow(view);
        view->setFocus();
    }

    // Decodes the storage into the note's model, which is what gets compared before and after the
    // undo walk.
    RichDocument document() const { return Codec::document(view->engine().textStorage().attributedString()); }
    qsizetype length() const { return view->engine().textStorage().length(); }
    const QString& string() const { return view->engine().textStorage().string(); }

    // sendEvent delivers at once, so the key has been handled when this returns and the next edit
    // sees its result.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}, const QString& typed = QString())
    {
        QKeyEvent event(QEvent::KeyPress, k, mods, typed);
        QApplication::sendEvent(view, &event);
    }
    // Walks UTF-16 units, not characters, so U+1F600 arrives as two key events, one for each half
    // of its surrogate pair. A line break is sent as Return without text.
    void type(const QString& typed)
    {
        for (const QChar c : typed) {
            if (c == u'\n')
                key(Qt::Key_Return);
            else
                key(c == u' ' ? Qt::Key_Space : Qt::Key_unknown, {}, QString(c));
        }
    }

    // Both ends are included. An upper end below the lower one is raised to it, so pick(5, 4)
    // gives 5 instead of an invalid distribution.
    qsizetype pick(qsizetype from, qsizetype to)
    {
        return std::uniform_int_distribution<qsizetype>(from, std::max(from, to))(rng);
    }
    // The list must not be empty: pick(0, -1) gives 0, which would then index past the end. The
    // result is a reference into the list, so the list has to outlive its use.
    template <typename T> const T& pickOf(const QList<T>& list) { return list[pick(0, list.size() - 1)]; }

    // Steps from one paragraph to the next by its end, which lies after its line break. The ranges
    // hold only until the next edit, so callers ask for them afresh.
    QList<TextRange> objects() const
    {
        QList<TextRange> found;
        for (qsizetype at = 0; at < length();) {
            const TextRange p = view->engine().paragraphRange(at);
            if (view->engine().objectKind(p))
                found.append(p);
            at = p.end();
        }
        return found;
    }

    // A selection of one of the shapes a person makes.
    TextRange someSelection()
    {
        // The index of the final line break, the last place a caret can stand before it: 2 for
        // "ab\n". The lower bound of 0 covers an empty storage.
        const qsizetype last = std::max<qsizetype>(length() - 1, 0);
        const qsizetype a = pick(0, last);
        const TextRange paragraph = view->engine().paragraphRange(a);
        switch (pick(0, 8)) {
        case 0:
            return {a, 0};
        case 1: {
            // Stops before the paragraph's line break at the latest, so this selection stays
            // within one line.
            const qsizetype b = pick(a, paragraph.end() - 1);
            return {a, b - a};
        }
        case 2:
            return paragraph;
        case 3:
            return view->engine().paragraphText(a);
        case 4: {
            // May run through several paragraphs and take in the final line break, since b can
            // equal the length.
            const qsizetype b = pick(a, length());
            return {a, b - a};
        }
        case 5: {
            // Up to the start of a later paragraph.
            const qsizetype b = view->engine().paragraphRange(pick(a, last)).end();
            return {paragraph.location, b - paragraph.location};
        }
        case 6:
            // Takes the object's character without the line break after it, so an edit here can
            // separate the two. Without any object it falls back to a caret at a.
            if (const QList<TextRange> found = objects(); !found.isEmpty())
                return {pickOf(found).location, 1};
            return {a, 0};
        case 7:
            // The caret right before the line break; in an object's paragraph that is behind the
            // object's character, still on its line.
            return {paragraph.end() - 1, 0};
        default:
            return {0, length()};
        }
    }

    void setClipboard(const QString& plain, const QString& html = QString())
    {
        // The clipboard takes ownership of the data, so it is not deleted here. HTML is set only
        // when there is some, which leaves the other clips with plain text alone.
        auto* data = new QMimeData;
        data->setText(plain);
        if (!html.isEmpty())
            data->setHtml(html);
        QApplication::clipboard()->setMimeData(data);
    }

    // One edit, as a person makes it; returns what it was, for the failure message.
    QString edit()
    {
        static const QList<QString> typings {u"x"_s, u"hello"_s, u" "_s, u"- "_s, u"# "_s, u"> "_s, u"1. "_s,
            u"[ ] "_s, u"``` "_s, u"--"_s, u"---"_s, u"--- "_s, u"\"q\""_s, u"a--b "_s, u"www.example.com "_s,
            u"\u00e9"_s, u"\U0001F600"_s, u"سلام"_s, u"ab\ncd"_s, u"\n\n"_s};
        // Kinds of objects are left out, because run() demands that only an object's own line
        // carries one. Objects come in through insertObjects and the clipboard instead.
        static const QList<BlockKind> kinds {BlockKind::title, BlockKind::heading, BlockKind::h6,
            BlockKind::body, BlockKind::mono, BlockKind::quote, BlockKind::bullet, BlockKind::number,
            BlockKind::check};
        // One draw out of 23. Selecting, typing and changing the block own two numbers each and so
        // come up twice as often as the rest. Adding, removing or reordering cases, or drawing
        // once more inside one, gives every recorded seed a different series of edits.
        switch (pick(0, 22)) {
        case 0:
        case 1: {
            const TextRange s = someSelection();
            view->engine().setSelectedRange(s);
            return u"select %1+%2"_s.arg(s.location).arg(s.length);
        }
        case 2:
        case 3: {
            const QString typed = pickOf(typings);
            type(typed);
            return u"type «%1»"_s.arg(typed);
        }
        case 4:
            key(Qt::Key_Return);
            return u"Return"_s;
        case 5: {
            // One press in three has Ctrl held.
            const bool ctrl = pick(0, 2) == 0;
            key(Qt::Key_Backspace, ctrl ? Qt::ControlModifier : Qt::NoModifier);
            return ctrl ? u"Ctrl+Backspace"_s : u"Backspace"_s;
        }
        case 6: {
            const bool ctrl = pick(0, 2) == 0;
            key(Qt::Key_Delete, ctrl ? Qt::ControlModifier : Qt::NoModifier);
            return ctrl ? u"Ctrl+Delete"_s : u"Delete"_s;
        }
        case 7:
            if (pick(0, 1))
                key(Qt::Key_Tab);
            else
                key(Qt::Key_Backtab, Qt::ShiftModifier);
            return u"Tab or Shift+Tab"_s;
        case 8: {
            const TextRange from = someSelection();
            view->engine().setSelectedRange(from);
            view->clipboard().copy();
            // The target is drawn after the copy and on its own, so it may overlap the source, lie
            // inside it or be the same range.
            const TextRange to = someSelection();
            view->engine().setSelectedRange(to);
            view->clipboard().paste();
            return u"copy %1+%2, paste over %3+%4"_s.arg(from.location)
                .arg(from.length)
                .arg(to.location)
                .arg(to.length);
        }
        case 9: {
            static const QList<std::pair<QString, QString>> clips {{u"plain"_s, {}}, {u"one\ntwo"_s, {}},
                {u"- a\n- b\n"_s, {}}, {u"# Head\nbody"_s, {}}, {u"bold text"_s, u"<b>bold</b> text"_s},
                {u"https://example.org"_s, {}}, {u"```\ncode\n```\n"_s, {}}};
            // The names refer into the static list, so they stay valid through the paste and the
            // message. One paste in three goes in as plain text, which matters most for the clip
            // that also has HTML.
            const auto& [plain, html] = pickOf(clips);
            setClipboard(plain, html);
            if (pick(0, 2) == 0) {
                view->clipboard().pasteAsPlainText();
                return u"paste as plain text «%1»"_s.arg(plain);
            }
            view->clipboard().paste();
            return u"paste «%1»"_s.arg(plain);
        }
        case 10:
            view->clipboard().cut();
            return u"cut"_s;
        case 11: {
            // The cast covers the values 0 to 3; a style added beyond them is not drawn until the
            // upper bound is raised.
            const auto style = InlineStyle(pick(0, 3));
            view->formatter().toggle(style);
            return u"toggle style %1"_s.arg(int(style));
        }
        case 12:
            switch (pick(0, 3)) {
            case 0:
                view->formatter().apply(
                    Keys::color, pick(0, 1) ? std::optional(u"blue"_s) : std::nullopt, u"Color"_s);
                return u"ink"_s;
            case 1:
                view->formatter().apply(Keys::highlight, u"green"_s, u"Highlight"_s);
                return u"highlight"_s;
            case 2:
                view->engine().setLink(pick(0, 1) ? std::optional(u"https://velto.test"_s) : std::nullopt,
                    view->engine().selectedRange());
                return u"link"_s;
            default:
                view->formatter().chooseTypeface(pick(0, 1) ? Typeface::serif : Typeface::mono);
                return u"typeface"_s;
            }
        case 13:
        case 14: {
            const BlockKind kind = pickOf(kinds);
            if (pick(0, 1))
                view->engine().setBlock(kind);
            else
                view->engine().toggleBlock(kind);
            return u"block %1"_s.arg(BlockKinds::toString(kind));
        }
        case 15:
            if (pick(0, 1)) {
                view->engine().changeIndent(pick(0, 1) ? 1 : -1);
                return u"indent"_s;
            }
            // Applies to the paragraph where the selection starts, whatever its kind, so a check
            // toggle can also land on a line that is no check item.
            view->engine().toggleCheck(
                view->engine().paragraphRange(view->engine().selectedRange().location));
            return u"check"_s;
        case 16:
            if (pick(0, 1))
                view->engine().insertObjects({Paragraph::rule()});
            else
                view->engine().insertObjects(
                    {mediaPara(u"new.png"_s, MediaType::image), mediaPara(u"new.txt"_s, MediaType::file)});
            return u"insert objects"_s;
        case 17: {
            const QList<TextRange> found = objects();
            // Still counts as one of the run's edits, though it changes nothing.
            if (found.isEmpty())
                return u"no object to change"_s;
            const TextRange object = pickOf(found);
            switch (pick(0, 2)) {
            case 0:
                view->engine().removeObject(object);
                return u"remove object at %1"_s.arg(object.location);
            case 1:
                view->engine().commitWidth(pick(0, 1) ? 0.5 : 1.0, object);
                return u"width of object at %1"_s.arg(object.location);
            default:
                view->engine().commitAlignment(
                    pick(0, 1) ? std::optional(MediaAlign::end) : std::nullopt, object);
                return u"alignment of object at %1"_s.arg(object.location);
            }
        }
        case 18: {
            const TextRange from = someSelection();
            // The target may lie inside the moved range itself, a case that one of the recorded
            // runs covers.
            const qsizetype to = pick(0, std::max<qsizetype>(length() - 1, 0));
            view->engine().moveText(from, to);
            return u"move %1+%2 to %3"_s.arg(from.location).arg(from.length).arg(to);
        }
        case 19:
            // Can be the very first edit, so undo() has to cope with an empty history. In the
            // middle of a run it also makes later edits start from an earlier state, with steps
            // still waiting to be redone.
            view->engine().undo();
            return u"undo"_s;
        case 20:
            view->engine().redo();
            return u"redo"_s;
        case 21: {
            // An input method commits a word over the selection.
            QInputMethodEvent preedit(u"ka"_s, {});
            QApplication::sendEvent(view, &preedit);
            QInputMethodEvent commit;
            commit.setCommitString(u"か"_s);
            QApplication::sendEvent(view, &commit);
            return u"input method"_s;
        }
        default:
            key(Qt::Key_Space);
            return u"Space"_s;
        }
    }

    // Edits a note `count` times, then undoes and redoes everything.
    void run(const StartingNote& note, unsigned seed, int count)
    {
        // Seeding here makes a run depend on its note and seed, not on the runs before it. A
        // smaller count gives the same edits, only cut short.
        rng.seed(seed);
        // The controller is shared by all runs of a test and must let go of the old note first,
        // since assigning openNote below destroys it. Every run uses the same id, hence the call
        // to forget().
        controller->unload();
        controller->forget(u"note"_s);
        openNote = std::make_unique<OpenNote>(scheduler, u"note"_s, nullptr);
        openNote->load(RichDocument(note.paragraphs));
        controller->show(*openNote, true);
        // Odd seeds type with smart punctuation and even ones without, so seeds 1 to 16 give eight
        // runs of each.
        view->spelling().setSmartPunctuation(seed % 2 == 1);
        // Taken after the note is shown, so whatever loading does to the paragraphs already
        // belongs to the state that undo must reach.
        const RichDocument start = document();
        QStringList done;
        // Holds the edits by reference and is called only when a check fails, so it lists those
        // made up to that moment, after the note's name and seed.
        const auto trail = [&] {
            return note.name + (", seed " + std::to_string(seed)) + ": " + done.join(u" · "_s).toStdString();
        };
        for (int i = 0; i < count; ++i) {
            done << edit();
            // The text ends with a line break, never with an object, and only
            // an object's own line carries an object's kind.
            ASSERT_TRUE(string().endsWith(u'\n')) << trail();
            ASSERT_FALSE(view->engine().objectKind(view->engine().paragraphRange(length() - 1))) << trail();
            for (qsizetype at = 0; at < length();) {
                const TextRange p = view->engine().paragraphRange(at);
                // Checks one direction: a line whose block kind is an object's must really hold an
                // object. Ordinary text left with a divider's kind fails here, at the edit that
                // caused it. The failure ends this run only, and the caller goes on with the next.
                ASSERT_TRUE(
                    !BlockKinds::isObject(view->engine().block(p).kind) || view->engine().objectKind(p))
                    << trail() << "\nthe line at " << p.location << " of " << string().toStdString();
                at = p.end();
            }
        }
        // Steps the edits undid count too: the end is where redoing them leads.
        while (view->engine().undoManager().canRedo())
            view->engine().redo();
        const RichDocument end = document();
        while (view->engine().undoManager().canUndo())
            view->engine().undo();
        ASSERT_EQ(document(), start) << trail()
                                     << "\nafter undoing everything: " << document().encoded().toStdString()
                                     << "\nstart: " << start.encoded().toStdString();
        // Unlike the first redo loop, which only covers steps the edits had undone, this one
        // replays the whole history from the start.
        while (view->engine().undoManager().canRedo())
            view->engine().redo();
        ASSERT_EQ(document(), end) << trail()
                                   << "\nafter redoing everything: " << document().encoded().toStdString()
                                   << "\nend: " << end.encoded().toStdString();
    }

    // These three are handed to the controller in SetUp. Members are destroyed in reverse order,
    // so being declared before it lets them outlive it.
    test::FakeCells cells {QSizeF(-1, 40)};
    ManualScheduler scheduler;
    SpellChecker spelling;
    // The note shown, which goes after the controller lets go of it.
    std::unique_ptr<OpenNote> openNote;
    std::unique_ptr<EditorController> controller;
    // Points into the controller, which owns the view; set in SetUp and valid as long as the
    // controller lives.
    EditorTextView* view = nullptr;
    std::mt19937 rng;
};

TEST_F(EditorUndoPropertyTest, UndoingEverythingBringsBackTheStartAndRedoingItTheEnd)
{
    // Four notes with 16 seeds each make 64 runs of 60 edits.
    for (const StartingNote& note : startingNotes()) {
        for (unsigned seed = 1; seed <= 16; ++seed)
            run(note, seed, 60);
    }
}

// Runs that found faults, kept as they were found.
TEST_F(EditorUndoPropertyTest, RunsThatFoundFaults)
{
    // Each entry is a note's index, a seed and the number of edits. The number matters too, as it
    // decides where the undo walk begins: note 2 with seed 3 is also among the runs above, but
    // there the walk starts after 60 edits, not 16.
    const struct {
        const char* fault;
        int note;
        unsigned seed;
        int edits;
    } runs[] = {
        {"a word run into a divider's line turned it into text that undo left so", 0, 33, 4},
        {"a paste that took a picture's character left its line break a picture", 2, 3, 16},
        {"a deletion left the caret inside a divider's line, and Delete there left the note ending in it", 0,
            568, 25},
        {"text moved into itself was deleted", 2, 871, 13},
        {"a divider pasted into the last line left the note ending in it", 0, 154, 112},
    };
    for (const auto& r : runs) {
        // Adds the description to any failure inside run(), whose own message names just the note,
        // the seed and the edits.
        SCOPED_TRACE(r.fault);
        run(startingNotes()[r.note], r.seed, r.edits);
    }
}

} // namespace
} // namespace velto
