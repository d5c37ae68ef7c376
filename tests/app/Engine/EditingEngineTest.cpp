#include "Engine/EngineTestSupport.h"

#include "app/Engine/EditingEngine.h"
#include "platform/Keys.h"
#include "platform/Variants.h"
#include "support/NoteTextEdits.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

using test::describe;
using test::press;

// The engine on its own, driven as the view drives it, in a program without widgets.
class EditingEngineTest : public ::testing::Test { };

TEST_F(EditingEngineTest, TypingFollowsTheBlockAndListRules)
{
    struct Case {
        QString keys;
        QString expected;
    };
    const Case cases[] = {
        {u"Groceries⏎- milk⏎eggs⏎⏎done"_s, u"title:Groceries\nbullet:milk\nbullet:eggs\nbody:done|"_s},
        {u"Plan⏎[] call⏎write"_s, u"title:Plan\ncheck:call\ncheck:write|"_s},
        {u"Steps⏎1. one⏎two"_s, u"title:Steps\nnumber:one\nnumber:two|"_s},
        {u"Said⏎> so⏎⏎after"_s, u"title:Said\nquote:so\nbody:after|"_s},
        {u"Notes⏎- a⏎⇥b"_s, u"title:Notes\nbullet:a\nbullet1:b|"_s},
        {u"Notes⏎- a⏎⇥b⇤"_s, u"title:Notes\nbullet:a\nbullet:b|"_s},
        // At an item's start Backspace outdents, then ends the list, then joins.
        {u"Notes⏎- a⏎⇥⌫"_s, u"title:Notes\nbullet:a\nbullet:|"_s},
        {u"Notes⏎- a⏎⇥⌫⌫"_s, u"title:Notes\nbullet:a\nbody:|"_s},
        {u"Notes⏎- a⏎⇥⌫⌫⌫"_s, u"title:Notes\nbullet:a|"_s},
        // Return in an empty indented item steps out one level.
        {u"Notes⏎- a⏎⇥⏎"_s, u"title:Notes\nbullet:a\nbullet:|"_s},
        {u"Rule⏎--- "_s, u"title:Rule\nrule:\nbody:|"_s},
        // A shortcut only at a line's start, and only with its space.
        {u"Not⏎a - b"_s, u"title:Not\nbody:a - b|"_s},
        {u"Not⏎-x"_s, u"title:Not\nbody:-x|"_s},
        // Tab outside a list is typed.
        {u"Tab⏎a⇥b"_s, u"title:Tab\nbody:a\tb|"_s},
    };
    for (const Case& c : cases) {
        EditingEngine engine {test::freshText()};
        press(engine, c.keys);
        EXPECT_EQ(describe(engine), c.expected) << c.keys.toStdString();
    }
}

TEST_F(EditingEngineTest, UndoTakesBackOneActionAtATimeAndRedoPutsItBack)
{
    EditingEngine engine {test::freshText()};
    press(engine, u"Groceries⏎- "_s);
    ASSERT_EQ(describe(engine), u"title:Groceries\nbullet:|"_s);
    // The line turns into an item in a step of its own, after the space.
    engine.undo();
    EXPECT_EQ(describe(engine), u"title:Groceries\nbody:- |"_s);
    engine.redo();
    EXPECT_EQ(describe(engine), u"title:Groceries\nbullet:|"_s);

    press(engine, u"milk⏎eggs"_s);
    const QString typed = describe(engine);
    ASSERT_EQ(typed, u"title:Groceries\nbullet:milk\nbullet:eggs|"_s);
    // A typing step ends with the Return that continues the list.
    engine.undo();
    EXPECT_EQ(describe(engine), u"title:Groceries\nbullet:milk\nbullet:|"_s);
    engine.undo();
    EXPECT_EQ(describe(engine), u"title:Groceries\nbullet:|"_s);
    engine.redo();
    engine.redo();
    EXPECT_EQ(describe(engine), typed);

    int steps = 0;
    while (engine.undoManager().canUndo()) {
        engine.undo();
        ++steps;
    }
    EXPECT_EQ(describe(engine), u"title:|"_s);
    EXPECT_GT(steps, 3);
    while (engine.undoManager().canRedo())
        engine.redo();
    EXPECT_EQ(describe(engine), typed);

    // A new change after an undo leaves nothing to redo.
    engine.undo();
    press(engine, u"x"_s);
    EXPECT_FALSE(engine.undoManager().canRedo());
    EXPECT_EQ(describe(engine), u"title:Groceries\nbullet:milk\nbullet:x|"_s);
}

TEST_F(EditingEngineTest, ReadOnlyRefusesEveryChangeAndTellsNobody)
{
    EditingEngine engine {test::freshText()};
    press(engine, u"Plan⏎- a"_s);
    const QString before = describe(engine);
    const quint64 edits = engine.editCount();
    int textChanges = 0;
    QObject::connect(&engine, &EditingEngine::textChanged, [&] { ++textChanges; });

    engine.setEditable(false);
    press(engine, u"b⏎⇥⌫⌦- "_s);
    engine.toggleBlock(BlockKind::heading);
    engine.undo();
    {
        EditingEngine::EditGroup group(engine, TextStorage::Change::Kind::typed);
        EXPECT_FALSE(group.accepted());
        group.replace({0, 1}, AttributedString());
    }
    EXPECT_EQ(describe(engine), before);
    EXPECT_EQ(engine.editCount(), edits);
    EXPECT_EQ(textChanges, 0);

    engine.setEditable(true);
    press(engine, u"b"_s);
    EXPECT_EQ(describe(engine), u"title:Plan\nbullet:ab|"_s);
    EXPECT_EQ(textChanges, 1);
}

TEST_F(EditingEngineTest, ViewsHearOfEveryChangeThroughItsSignals)
{
    EditingEngine engine {test::freshText()};
    int selections = 0, typedSelections = 0, texts = 0, formats = 0;
    std::vector<std::pair<TextRange, bool>> checks;
    QObject::connect(&engine, &EditingEngine::selectionChanged, [&] { ++selections; });
    QObject::connect(&engine, &EditingEngine::selectionTyped, [&] { ++typedSelections; });
    QObject::connect(&engine, &EditingEngine::textChanged, [&] { ++texts; });
    QObject::connect(&engine, &EditingEngine::formatChanged, [&] { ++formats; });
    QObject::connect(&engine, &EditingEngine::checkToggled,
        [&](TextRange paragraph, bool checked) { checks.emplace_back(paragraph, checked); });

    press(engine, u"ab"_s);
    EXPECT_EQ(texts, 2);
    EXPECT_EQ(typedSelections, 2);
    EXPECT_EQ(selections, 0);
    engine.setCaret({0, Affinity::downstream});
    engine.setCaret({2, Affinity::downstream});
    EXPECT_EQ(selections, 2);

    press(engine, u"⏎[] x"_s);
    ASSERT_EQ(describe(engine), u"title:ab\ncheck:x|"_s);
    EXPECT_GT(formats, 0);
    const TextRange item = engine.paragraphRange(3);
    engine.toggleCheck(item);
    EXPECT_EQ(describe(engine), u"title:ab\ncheckx:x|"_s);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].first, item);
    EXPECT_TRUE(checks[0].second);
}

// A change from elsewhere in several places moves each end of the selection
// by what it does before that end, text put in at an end going after it.
TEST_F(EditingEngineTest, AChangeFromElsewhereMovesTheSelectionByItself)
{
    struct Case {
        TextRange selection;
        Delta change;
        TextRange expected;
    };
    // "Title\nabcdefgh\n": the selection is in "abcdefgh".
    const Case cases[] = {
        // Before the selection and after it: only what is before counts.
        {{8, 2}, Delta().retain(1).insert(u"XY"_s).retain(9).insert(u"Z"_s), {10, 2}},
        // Inside it: the selection grows over what came in.
        {{8, 4}, Delta().retain(10).insert(u"ZZ"_s), {8, 6}},
        // At the caret: the caret stays before it.
        {{8, 0}, Delta().retain(8).insert(u"Q"_s), {8, 0}},
        // Taken away across the start: the selection keeps what is left.
        {{8, 4}, Delta().retain(6).remove(4), {6, 2}},
        // Before it and then after it in one change, the text shorter overall.
        {{8, 2}, Delta().remove(2).retain(10).remove(2), {6, 2}},
    };
    for (const Case& c : cases) {
        EditingEngine engine {test::freshText()};
        test::load(engine.textStorage(),
            {test::para(BlockKind::title, u"Title"_s), test::para(BlockKind::body, u"abcdefgh"_s)});
        engine.setSelectedRange(c.selection);
        test::writable(engine.textStorage()).applyRemote(c.change);
        EXPECT_EQ(engine.selectedRange(), c.expected)
            << c.selection << ' ' << c.change.toJson().toStdString();
        EXPECT_EQ(engine.undoManager().canUndo(), false);
    }
}

// Two engines on one note's text, as two windows showing it: each edits
// the one text and keeps its own selection over the other's edits, both
// undo through the note's one history, and an engine handed another text
// starts again from it without touching the note's.
TEST_F(EditingEngineTest, EnginesOnOneTextShareItAndItsUndo)
{
    const EditingEngine::Text note = test::freshText();
    EditingEngine first {note};
    EditingEngine second {test::freshText()};
    int attached = 0;
    QObject::connect(&second, &EditingEngine::textAttached, [&] { ++attached; });
    test::load(first, u"title:Trip\nbody:pack|"_s);
    second.attach(note);
    EXPECT_EQ(attached, 1);
    EXPECT_EQ(describe(second), u"title:|Trip\nbody:pack"_s);

    second.setSelectedRange({7, 0});
    press(first, u"ed"_s);
    EXPECT_EQ(describe(first), u"title:Trip\nbody:packed|"_s);
    // The other engine's caret, in "pa|ck", stays by the text around it.
    EXPECT_EQ(describe(second), u"title:Trip\nbody:pa|cked"_s);
    press(second, u"X"_s);
    EXPECT_EQ(describe(first), u"title:Trip\nbody:paXcked|"_s);

    // One history: the second undoes its own step, then the first's.
    second.undo();
    EXPECT_EQ(note.storage->string(), u"Trip\npacked\n"_s);
    second.undo();
    EXPECT_EQ(note.storage->string(), u"Trip\npack\n"_s);
    first.redo();
    EXPECT_EQ(note.storage->string(), u"Trip\npacked\n"_s);

    second.attach(test::freshText());
    EXPECT_EQ(describe(second), u"title:|"_s);
    EXPECT_FALSE(second.undoManager().canUndo());
    press(second, u"Own"_s);
    EXPECT_EQ(note.storage->string(), u"Trip\npacked\n"_s);
    press(first, u"!"_s);
    EXPECT_EQ(describe(second), u"title:Own|"_s);
}

TEST_F(EditingEngineTest, AnEditGroupIsOneStepRestyledAndToldOnce)
{
    const auto bold = [](QList<TextRange> ranges) {
        return [ranges](NoteTextStorage::Batch& storage) {
            for (const TextRange& range : ranges)
                storage.addAttribute(range, Keys::bold, true);
        };
    };
    struct Case {
        const char* name;
        bool editable;
        std::function<void(EditingEngine&)> edit;
        QString after;
        QString actionName;
        // A character the group made bold; none when it changed nothing.
        std::optional<qsizetype> boldAt;
    };
    // On "Title\nabc\ndef\n" with "abc" selected.
    const Case cases[] = {
        {"nested groups join the outermost, whose name wins", true,
            [&](EditingEngine& e) {
                EditingEngine::EditGroup outer(e, TextStorage::Change::Kind::typed, u"Outer"_s);
                outer.replace({6, 0}, AttributedString(u"X"_s, e.textStorage().attributes(6)));
                {
                    EditingEngine::EditGroup inner(e, TextStorage::Change::Kind::typed, u"Inner"_s);
                    inner.replace({11, 3}, AttributedString(u"ghi"_s, e.textStorage().attributes(11)));
                    EditingEngine::EditGroup innermost(e, TextStorage::Change::Kind::typed);
                    innermost.mutate({{0, 5}}, bold({{0, 5}}));
                }
                outer.select({7, 3});
            },
            u"title:Title\nbody:X[abc]\nbody:ghi"_s, u"Outer"_s, 0},
        {"an inner group names what the outer left unnamed; ranges in one call", true,
            [&](EditingEngine& e) {
                EditingEngine::EditGroup outer(e, TextStorage::Change::Kind::typed);
                EditingEngine::EditGroup inner(e, TextStorage::Change::Kind::typed, u"Bold"_s);
                inner.mutate({{6, 3}, {10, 0}, {10, 3}}, bold({{6, 3}, {10, 3}}));
                inner.select({10, 3});
            },
            u"title:Title\nbody:abc\nbody:[def]"_s, u"Bold"_s, 10},
        {"a refused group changes and records nothing", false,
            [&](EditingEngine& e) {
                EditingEngine::EditGroup group(e, TextStorage::Change::Kind::typed, u"Refused"_s);
                EXPECT_FALSE(group);
                group.replace({0, 14}, AttributedString());
                group.mutate({{0, 5}}, bold({{0, 5}}));
                group.select({0, 0});
            },
            u"title:Title\nbody:[abc]\nbody:def"_s, u"Typing"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingEngine engine {test::freshText()};
        press(engine, u"Title⏎abc⏎def"_s);
        engine.setSelectedRange({6, 3});
        const QString before = describe(engine);
        const quint64 edits = engine.editCount();
        const quint64 batches = engine.textStorage().revision();
        int texts = 0;
        QObject::connect(&engine, &EditingEngine::textChanged, [&] { ++texts; });

        engine.setEditable(c.editable);
        c.edit(engine);
        engine.setEditable(true);
        EXPECT_EQ(describe(engine), c.after);
        EXPECT_EQ(engine.undoManager().undoActionName(), c.actionName);
        const int once = c.editable ? 1 : 0;
        EXPECT_EQ(texts, once);
        EXPECT_EQ(engine.editCount() - edits, quint64(once));
        EXPECT_EQ(engine.textStorage().revision() - batches, quint64(once));
        const auto isBold = [&](qsizetype at) {
            return Variants::isTrue(engine.textStorage().attributes(at).value(Keys::bold));
        };
        if (!c.boldAt) {
            EXPECT_FALSE(isBold(0));
            continue;
        }
        EXPECT_TRUE(isBold(*c.boldAt));

        // One undo takes back the whole group, one redo puts it back.
        engine.undo();
        EXPECT_EQ(describe(engine), before);
        for (const qsizetype at : {0, 6, 10})
            EXPECT_FALSE(isBold(at)) << at;
        engine.redo();
        EXPECT_EQ(describe(engine), c.after);
        EXPECT_TRUE(isBold(*c.boldAt));
    }
}

// A move takes out what it moves and puts in just that, whatever of the
// text's end it holds; one Undo puts it all back.
TEST_F(EditingEngineTest, AMoveLosesNoCharacterAndUndoesInOneStep)
{
    const QString lines = u"title:one\nbody:two\nheading:three"_s; // "one\ntwo\nthree\n"
    const QString withObject = u"body:one\nrule:\nbody:last"_s; // "one\n\uFFFC\nlast\n"
    const struct {
        const char* what;
        QString note;
        TextRange from;
        qsizetype to;
        QString after; // empty: nothing moves
        QString added;
    } cases[] = {
        {"the end of the last line with the final break", lines, {11, 3}, 0,
            u"title:[ee]one\nbody:two\nheading:thr"_s, {}},
        {"the last line with its break", lines, {8, 6}, 0, u"heading:[three\ntitle:]one\nbody:two"_s, {}},
        {"the last line without its break", lines, {8, 5}, 4, u"title:one\nbody:[three]two\nheading:"_s, {}},
        {"two lines from the middle of one, with the final break", lines, {5, 9}, 0,
            u"body:[wo\ntitle:three]one\nheading:t"_s, {}},
        // A text never ends with a divider: a line follows it again.
        {"the last paragraph after a divider", withObject, {6, 5}, 0,
            u"body:[last\nbody:]one\nrule:\nbody:"_s, u"\n"_s},
        {"the end of the paragraph after a divider", withObject, {7, 4}, 0, u"body:[ast]one\nrule:\nbody:l"_s,
            {}},
        {"the whole text", lines, {0, 14}, 0, {}, {}},
        {"only the final break", lines, {13, 1}, 0, {}, {}},
    };
    const auto sorted = [](QString s) {
        std::sort(s.begin(), s.end());
        return s;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditingEngine engine {test::freshText()};
        test::load(engine, c.note);
        const QString before = describe(engine);
        const QString chars = engine.textStorage().string();
        const RichDocument original = Codec::document(engine.textStorage().attributedString());
        engine.moveText(c.from, c.to);
        if (c.after.isEmpty()) {
            EXPECT_EQ(describe(engine), before);
            EXPECT_FALSE(engine.undoManager().canUndo());
            continue;
        }
        EXPECT_EQ(describe(engine), c.after);
        EXPECT_EQ(sorted(engine.textStorage().string()), sorted(chars + c.added));
        EXPECT_EQ(engine.undoManager().undoActionName(), u"Move"_s);
        engine.undo();
        EXPECT_EQ(engine.textStorage().string(), chars);
        EXPECT_EQ(Codec::document(engine.textStorage().attributedString()), original);
        EXPECT_FALSE(engine.undoManager().canUndo());
        engine.redo();
        EXPECT_EQ(describe(engine), c.after);
    }
}

// Boundaries are looked for near the index only: they must be where a finder
// over the whole text puts them, whatever clusters straddle where it looks.
TEST_F(EditingEngineTest, GraphemeBoundariesAreThoseOfTheWholeText)
{
    const QString flag = u"\U0001F1EB\U0001F1F7"_s;
    const QString family = u"\U0001F469\u200D\U0001F469\u200D\U0001F467"_s;
    const QString cases[] = {
        u"plain words, and e\u0301 an accent\r\nafter a CR LF"_s,
        u"flags "_s + flag + flag + flag + u"x"_s + family + u" ok"_s,
        // Regional indicators pair up from the start of their run, far beyond the reach.
        u"a"_s + flag.repeated(700) + u"\U0001F1EB b"_s,
        // A cluster longer than the reach: an accent on an accent, a thousand times.
        u"x"_s + QString(1500, QChar(0x0301)) + u"y \u1100\u1161\u11A8 Hangul"_s,
        u"\u0915\u094D\u0937 \u00E9\u0300\n\u0301 after a paragraph end"_s,
    };
    for (const QString& text : cases) {
        auto storage = test::noteText(AttributedString(text));
        EditingEngine engine({storage, std::make_shared<EditUndoManager>()});
        QTextBoundaryFinder whole(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype i = 0; i <= text.size(); ++i) {
            whole.setPosition(i);
            const qsizetype next = whole.toNextBoundary();
            whole.setPosition(i);
            const qsizetype previous = whole.toPreviousBoundary();
            ASSERT_EQ(engine.graphemeBoundary(i, true), next < 0 ? text.size() : next) << i;
            ASSERT_EQ(engine.graphemeBoundary(i, false), previous < 0 ? 0 : previous) << i;
        }
    }
}

// Words are found from the lines around the caret, growing them where a
// line holds no boundary of the kind: every index, both ways, must land
// where a finder over the whole text does.
TEST_F(EditingEngineTest, WordBoundariesAreThoseOfTheWholeText)
{
    const auto whole = [](const QString& text, qsizetype index, bool forward) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
        finder.setPosition(index);
        while (true) {
            const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
            if (next < 0)
                return forward ? text.size() : qsizetype(0);
            const auto reasons = finder.boundaryReasons();
            if (forward ? reasons.testFlag(QTextBoundaryFinder::EndOfItem)
                        : reasons.testFlag(QTextBoundaryFinder::StartOfItem))
                return next;
        }
    };
    const QString cases[] = {
        u"one two, three.\nfour\n\n  \nfive's six-seven 3.14\r\neight"_s,
        u"\n\nword\n"_s,
        u"mid'\nletter 1,\n5 a\u0301\n\u0301b"_s,
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645\n\u4E2D\u6587\u5B57 \U0001F600 ok"_s,
        // No word for longer than the first reach on either side of a line of words.
        u"start "_s + QString(9'000, u' ') + u"\n"_s + u"?!\n"_s.repeated(3'000) + u"middle word\n"_s
            + u"- \n"_s.repeated(5'000) + u"end"_s,
    };
    for (const QString& text : cases) {
        auto storage = test::noteText(AttributedString(text));
        EditingEngine engine({storage, std::make_shared<EditUndoManager>()});
        const qsizetype step = text.size() > 1'000 ? 97 : 1;
        for (qsizetype i = 0; i <= text.size(); i += step) {
            ASSERT_EQ(engine.wordBoundary(i, true), whole(text, i, true)) << i;
            ASSERT_EQ(engine.wordBoundary(i, false), whole(text, i, false)) << i;
        }
    }
}

} // namespace
} // namespace velto
