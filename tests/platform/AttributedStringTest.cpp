/*
 * Checks attributed strings by holding them against a far simpler model and against results worked
 * out by hand. The random test makes the same edit in the string and in a model with one attribute
 * map per unit, then compares text, runs and per-unit lookups after each step, also for older
 * copies that share runs with the string. The other tests fix single rules: which attributes plain
 * text takes on, when runs merge, how ranges are clamped, where paragraphs end. The printers and
 * the label helper turn a failure into something readable.
 */
#include "platform/AttributedString.h"

#include <QColor>
#include <QFont>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <thread>
#include <vector>

namespace velto {

// GoogleTest finds these printers through the namespace of the printed type, so they stay outside
// the unnamed one. The type name is written because 1 and 1.0 can look alike as text and still
// count as different values.
static void PrintTo(const Attributes& attributes, std::ostream* os)
{
    *os << "{";
    for (const auto& entry : attributes)
        *os << entry.key.toStdString() << ": " << entry.value.typeName() << " "
            << entry.value.toString().toStdString() << "; ";
    *os << "}";
}

static void PrintTo(const AttributedString::Run& run, std::ostream* os)
{
    PrintTo(run.range, os);
    PrintTo(run.attributes, os);
}

namespace {

// All three use the same key and differ only in its value, so setting "k" on one of them turns it
// into another.
const Attributes kA {{"k", QStringLiteral("a")}};
const Attributes kB {{"k", QStringLiteral("b")}};
const Attributes kC {{"k", QStringLiteral("c")}};

// "aaBBcc": three runs, A, B and C.
AttributedString threeRuns()
{
    AttributedString s;
    s.append("aa", kA);
    s.append("BB", kB);
    s.append("cc", kC);
    return s;
}

// One letter per unit naming its attributes: A, B, C, or - for none.
std::string labels(const AttributedString& s)
{
    std::string out;
    for (qsizetype i = 0; i < s.length(); ++i) {
        const Attributes a = s.attributes(i);
        // A question mark stands for any other set, so a stray extra attribute fails the
        // comparison instead of passing as A, B or C.
        out += a == kA ? 'A' : a == kB ? 'B' : a == kC ? 'C' : a.isEmpty() ? '-' : '?';
    }
    return out;
}

// The obvious implementation, one map per unit, to check the run tree against.
struct Model {
    // The text and the list go together: units holds one entry per UTF-16 unit of text, and each
    // edit has to change both by the same amount.
    QString text;
    QList<Attributes> units;

    void replace(TextRange range, const AttributedString& with)
    {
        range = range.clampedTo(text.size());
        text.replace(range.location, range.length, with.string());
        units.remove(range.location, range.length);
        for (qsizetype i = 0; i < with.length(); ++i)
            units.insert(range.location + i, with.attributes(i));
    }
    // The attributes are picked before anything is removed: those of the first replaced unit, or
    // for a plain insertion those of the unit before it. At position 0 the index would be -1, so
    // it is raised to 0 and the unit after is used. An empty text has nothing to hand on.
    void replace(TextRange range, const QString& with)
    {
        range = range.clampedTo(text.size());
        Attributes inherited;
        if (!units.isEmpty())
            inherited
                = units.at(range.length > 0 ? range.location : std::max<qsizetype>(range.location - 1, 0));
        replace(range, AttributedString(with, inherited));
    }
    template <typename Change> void change(TextRange range, Change change)
    {
        range = range.clampedTo(text.size());
        for (qsizetype i = range.location; i < range.end(); ++i)
            change(units[i]);
    }

    // Grows the last run while the next unit has equal attributes, so the runs are as long as they
    // can be: units A, A, B give {0, 2} and {2, 1}.
    QList<AttributedString::Run> runs() const
    {
        QList<AttributedString::Run> out;
        for (qsizetype i = 0; i < units.size(); ++i) {
            if (!out.isEmpty() && out.last().attributes == units.at(i))
                ++out.last().range.length;
            else
                out.append({{i, 1}, units.at(i)});
        }
        return out;
    }
};

// A failed ASSERT returns from this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop as well. Each unit is looked up, not just the first of a run, because the effective
// range must come out the same from any place inside it.
void expectSame(const AttributedString& s, const Model& model)
{
    ASSERT_EQ(s.string(), model.text);
    const QList<AttributedString::Run> expected = model.runs();
    ASSERT_EQ(s.runs(), expected);
    ASSERT_EQ(s.runCount(), expected.size());
    for (const auto& run : expected) {
        for (qsizetype i = run.range.location; i < run.range.end(); ++i) {
            TextRange effective;
            ASSERT_EQ(s.attributes(i, &effective), run.attributes) << "at " << i;
            ASSERT_EQ(effective, run.range) << "at " << i;
        }
    }
}

// Everything random comes from one seeded engine, so a failing seed and step can be run again.
// Adding, dropping or reordering a draw changes all the values after it.
class Randomizer {
public:
    explicit Randomizer(unsigned seed)
        : m_engine(seed)
    {
    }

    // Gives 0 to n - 1. n must be at least 1, since the distribution needs a range that is not
    // reversed.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_engine); }

    // Values chosen so that equal-looking values of different types meet.
    QVariant value()
    {
        switch (below(6)) {
        case 0:
            return 1;
        case 1:
            return 1.0;
        case 2:
            return true;
        case 3:
            return QStringLiteral("1");
        case 4:
            return QColor(Qt::red);
        default:
            return 2;
        }
    }
    QString key() { return below(2) ? QStringLiteral("x") : QStringLiteral("y"); }
    // Draws up to two entries from two keys. The same key drawn twice leaves one entry, so sets
    // hold zero, one or two.
    Attributes attributes()
    {
        Attributes a;
        for (int i = below(3); i > 0; --i)
            a.insert(key(), value());
        return a;
    }
    QString text(int maxLength)
    {
        QString t;
        for (int i = below(maxLength + 1); i > 0; --i)
            t += QChar(u"ab\n"[below(3)]);
        return t;
    }
    // For a length of 10 the location runs from -1 to 11. Lengths are 0 to 4, except that about
    // one in 40 is drawn from 0 to 14; were long ones common, the text would keep being wiped out.
    TextRange range(qsizetype length)
    {
        // Now and then out of bounds, to exercise clamping.
        const int location = below(int(length) + 3) - 1;
        return {location, below(40) == 0 ? below(int(length) + 5) : below(5)};
    }
    // Pieces may be empty or have the same attributes as the one before, so appending has to cope
    // with both.
    AttributedString attributedText()
    {
        AttributedString s;
        for (int i = below(4); i > 0; --i)
            s.append(text(4), attributes());
        return s;
    }

private:
    std::mt19937 m_engine;
};

// Each step draws one range and one of seven actions, and does it to both sides with the same
// arguments. The lengths agree at the start of a step because the step before ended in a full
// comparison.
TEST(AttributedStringTest, RandomEditsMatchPerUnitModel)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        Randomizer random(seed);
        AttributedString s;
        Model model;
        std::vector<std::pair<AttributedString, Model>> kept;
        for (int step = 0; step < 1500; ++step) {
            const TextRange range = random.range(s.length());
            switch (random.below(7)) {
            case 0: {
                // Grows to a few hundred units, then holds there.
                const QString text = random.text(s.length() < 250 ? 10 : 2);
                s.replace(range, text);
                model.replace(range, text);
                break;
            }
            case 1: {
                const AttributedString text = random.attributedText();
                const int way = random.below(3);
                if (way == 0) {
                    s.replace(range, text);
                } else {
                    // What is taken out is what a substring would have copied,
                    // run for run, whether what comes is copied or moved in.
                    const AttributedString expected = s.substring(range);
                    // Starts out filled, so the test fails if replace adds to what the caller
                    // passed in, or leaves it there, instead of overwriting it.
                    AttributedString removed(QStringLiteral("stale"));
                    if (way == 1) {
                        s.replace(range, text, removed);
                    } else {
                        // Moves from a second copy, because the model still needs the text below.
                        // The string given away must be left empty, which is more than a move
                        // promises by itself.
                        AttributedString moved = text;
                        s.replace(range, std::move(moved), removed);
                        ASSERT_TRUE(moved.isEmpty()) << "step " << step;
                    }
                    ASSERT_EQ(removed, expected) << "step " << step;
                }
                model.replace(range, text);
                break;
            }
            case 2: {
                const Attributes a = random.attributes();
                s.setAttributes(range, a);
                model.change(range, [&](Attributes& unit) { unit = a; });
                break;
            }
            case 3: {
                const QString key = random.key();
                const QVariant value = random.value();
                s.addAttribute(range, key, value);
                model.change(range, [&](Attributes& unit) { unit.insert(key, value); });
                break;
            }
            case 4: {
                const Attributes a = random.attributes();
                s.addAttributes(range, a);
                model.change(range, [&](Attributes& unit) { unit.insert(a); });
                break;
            }
            case 5: {
                const QString key = random.key();
                s.removeAttribute(range, key);
                model.change(range, [&](Attributes& unit) { unit.remove(key); });
                break;
            }
            default: {
                // Copies and substrings must be independent, well-formed strings.
                AttributedString sub = s.substring(range);
                // The model's part is cut with the clamped range, since mid() reads a negative
                // start or length in its own way.
                Model subModel;
                const TextRange clamped = range.clampedTo(s.length());
                subModel.text = model.text.mid(clamped.location, clamped.length);
                subModel.units = model.units.mid(clamped.location, clamped.length);
                ASSERT_NO_FATAL_FAILURE(expectSame(sub, subModel));
                AttributedString copy = s;
                // Overwrites a throwaway copy completely. If that reached the runs it shares with
                // s, the comparison at the end of the step would show it.
                copy.replace({0, copy.length()}, QStringLiteral("gone"));
                // Copies share their runs until one side changes: kept for a
                // while and edited on both sides, each stays what it was given.
                kept.push_back({s, model});
                kept.push_back({std::move(sub), std::move(subModel)});
                while (kept.size() > 6)
                    kept.erase(kept.begin());
                break;
            }
            }
            if (!kept.empty() && random.below(3) == 0) {
                // Bound by reference, so the edit lands in the kept pair itself and is still there
                // to be checked in later steps.
                auto& [copy, copyModel] = kept[size_t(random.below(int(kept.size())))];
                const TextRange where = random.range(copy.length());
                const Attributes a = random.attributes();
                if (random.below(2)) {
                    const QString text = random.text(3);
                    copy.replace(where, text);
                    copyModel.replace(where, text);
                } else {
                    copy.addAttributes(where, a);
                    copyModel.change(where, [&](Attributes& unit) { unit.insert(a); });
                }
            }
            // The string and all kept copies are checked after each step, whichever was edited,
            // because a sharing mistake shows in the one that was not touched.
            ASSERT_NO_FATAL_FAILURE(expectSame(s, model)) << "step " << step;
            for (const auto& [copy, copyModel] : kept)
                ASSERT_NO_FATAL_FAILURE(expectSame(copy, copyModel)) << "step " << step;
        }
    }
}

// A copy handed to another thread, as a save's snapshot is, reads as it was
// made while the text it was copied from goes on being edited, and either
// may be the last to let go of the runs they share.
TEST(AttributedStringTest, ACopyReadOnAnotherThreadStaysAsItWas)
{
    // Neighbouring values of i % 7 differ, so nothing merges and the copy shares 2000 separate
    // runs.
    AttributedString text;
    for (int i = 0; i < 2000; ++i)
        text.append(QStringLiteral("run%1 ").arg(i), {{QStringLiteral("n"), i % 7}});
    for (int round = 0; round < 20; ++round) {
        AttributedString copy = text;
        // Both expectations are taken before the thread starts. The thread holds them by
        // reference, so they have to outlive it, which the join at the end of the round ensures.
        const QList<AttributedString::Run> expected = copy.runs();
        const QString expectedText = copy.string();
        std::thread reader([copy = std::move(copy), &expected, &expectedText]() mutable {
            for (int pass = 0; pass < 5; ++pass) {
                EXPECT_EQ(copy.runs(), expected);
                EXPECT_EQ(copy.string(), expectedText);
            }
        });
        for (int edit = 0; edit < 200; ++edit) {
            // Large steps scatter the edits over the text, the same way in each run of the test.
            // The position is worked out from the current length, and the lower bound of 1 keeps
            // the remainder from dividing by zero.
            const qsizetype at = (edit * 7919 + round * 104729) % std::max<qsizetype>(text.length(), 1);
            if (edit % 3 == 0)
                text.addAttribute({at, 40}, QStringLiteral("n"), edit % 5);
            else
                text.replace({at, edit % 4}, QStringLiteral("xy"));
        }
        reader.join();
    }
}

TEST(AttributedStringTest, PlainTextTakesAttributesOfItsPlace)
{
    struct Case {
        TextRange range;
        const char* text;
        const char* expected;
    } cases[] = {
        {{0, 0}, "x", "AAABBCC"}, // start of text: the unit after
        {{2, 0}, "x", "AAABBCC"}, // between runs: the unit before
        {{3, 0}, "x", "AABBBCC"},
        {{6, 0}, "x", "AABBCCC"},
        {{1, 3}, "xyz", "AAAACC"}, // the first replaced unit
        {{2, 4}, "x", "AAB"},
        {{2, 2}, "", "AACC"},
    };
    // For {1, 3} with "xyz" the units a, B, B go. The first of them is an A, so all three new
    // letters become A and "AAAACC" is left.
    for (const Case& c : cases) {
        AttributedString s = threeRuns();
        s.replace(c.range, QString::fromLatin1(c.text));
        EXPECT_EQ(labels(s), c.expected) << c.range.location << "+" << c.range.length << " " << c.text;
    }

    // There is no neighbour to take attributes from, so the new text has none.
    AttributedString empty;
    empty.replace({0, 0}, QStringLiteral("new"));
    EXPECT_EQ(labels(empty), "---");
}

TEST(AttributedStringTest, RunsAreMaximalAndCutToTheRange)
{
    AttributedString s = threeRuns();
    s.setAttributes({1, 4}, kB);
    // "aBBBBc": runs A, B, C; the B set over the old B run merged with it.
    const QList<AttributedString::Run> expected {{{0, 1}, kA}, {{1, 4}, kB}, {{5, 1}, kC}};
    EXPECT_EQ(s.runs(), expected);
    // {2, 10} is clamped to units 2 to 5. The B run over units 1 to 4 is reported from 2 on, not
    // with its full extent.
    const QList<AttributedString::Run> cut {{{2, 3}, kB}, {{5, 1}, kC}};
    EXPECT_EQ(s.runs({2, 10}), cut);
    EXPECT_TRUE(s.runs({3, 0}).isEmpty());
    // A walk stops at the first run its visitor turns down.
    QList<TextRange> visited;
    // The visitor answers false on B, so B is still seen but C is not.
    s.visitRuns({0, 6}, [&](TextRange run, const Attributes& attributes) {
        visited.append(run);
        return attributes != kB;
    });
    EXPECT_EQ(visited, (QList<TextRange> {{0, 1}, {1, 4}}));

    TextRange effective;
    // Unlike the runs of a range, a lookup gives the whole run around the position.
    EXPECT_EQ(s.attributes(3, &effective), kB);
    EXPECT_EQ(effective, (TextRange {1, 4}));

    s.setAttributes({0, 6}, kC);
    EXPECT_EQ(s.runs().size(), 1);
}

TEST(AttributedStringTest, ValuesOfDifferentTypesNeverMerge)
{
    // QVariant itself can call numbers of different types equal, so runs compared with its
    // operator would merge here and lose the type of a value.
    const QVariant values[] = {1, 1.0, true, QStringLiteral("1"), qlonglong(1)};
    AttributedString s;
    for (const QVariant& v : values)
        s.append("x", Attributes {{"n", v}});
    ASSERT_EQ(s.runs().size(), 5);
    for (qsizetype i = 0; i < 5; ++i)
        EXPECT_EQ(s.attributes(i).value(u"n").metaType(), values[i].metaType()) << i;

    // Nor are they taken for one another when a change over them all is made once per set.
    s.append(AttributedString(s));
    s.addAttribute({0, s.length()}, "k", true);
    // The string was doubled, and the seam joins a qlonglong 1 to an int 1, which must not merge
    // either: five runs and five more.
    ASSERT_EQ(s.runs().size(), 10);
    for (qsizetype i = 0; i < 10; ++i) {
        EXPECT_EQ(s.attributes(i).value(u"n").metaType(), values[i % 5].metaType()) << i;
        EXPECT_EQ(s.attributes(i).value(u"k"), QVariant(true)) << i;
    }

    // Nor when the change comes a run at a time, each call taking what the
    // ones before made of an equal set.
    for (qsizetype i = 0; i < 10; ++i)
        s.addAttributes({i, 1}, Attributes {{QStringLiteral("m"), QVariant(i % 2 == 0)}});
    // The same n comes back five places later, where i has the other parity: the int 1 gets m true
    // at 0 and false at 5. A result remembered for the wrong set would show here.
    for (qsizetype i = 0; i < 10; ++i) {
        EXPECT_EQ(s.attributes(i).value(u"n").metaType(), values[i % 5].metaType()) << i;
        EXPECT_EQ(s.attributes(i).value(u"m"), QVariant(i % 2 == 0)) << i;
    }

    EXPECT_FALSE(sameValue(QVariant(1), QVariant(1.0)));
    EXPECT_TRUE(sameValue(QVariant(2), QVariant(2)));
    EXPECT_TRUE(sameValue(QVariant(), QVariant()));
}

// A type of our own inside a QVariant. Qt compares two such values through this operator, so the
// merging below depends on it.
struct Marker {
    int id = 0;
    bool operator==(const Marker&) const = default;
};

TEST(AttributedStringTest, EqualValuesOfRichTypesMerge)
{
    // Values made separately, as a restyle makes them, still merge their runs.
    AttributedString s(QStringLiteral("abcdef"));
    // Three pairs of units each get a font, colour and marker built anew, equal in value but not
    // the same objects.
    for (qsizetype i = 0; i < 6; i += 2) {
        Attributes a {{"font", QFont(QStringLiteral("Sans"), 12)}, {"color", QColor(10, 20, 30)}};
        a.insert(QStringLiteral("marker"), QVariant::fromValue(Marker {7}));
        s.addAttributes({i, 2}, a);
    }
    EXPECT_EQ(s.runs().size(), 1);
    // Changing one unit in the middle splits the single run into {0, 2}, {2, 1} and {3, 3}.
    s.addAttribute({2, 1}, QStringLiteral("marker"), QVariant::fromValue(Marker {8}));
    EXPECT_EQ(s.runs().size(), 3);
}

TEST(AttributedStringTest, ParagraphRanges)
{
    // A paragraph includes its line end, and CR LF counts as one. In "ab\r\r\ncd" the first CR
    // closes {0, 3}, and the CR LF after it is a paragraph of its own, {3, 2}. After a final line
    // end there is an empty paragraph, and positions outside the text are moved to its nearest
    // end.
    struct Case {
        const char16_t* text;
        qsizetype position;
        TextRange expected;
    } cases[] = {
        {u"", 0, {0, 0}},
        {u"abc", 1, {0, 3}},
        {u"abc", 3, {0, 3}},
        {u"ab\ncd", 0, {0, 3}},
        {u"ab\ncd", 2, {0, 3}},
        {u"ab\ncd", 3, {3, 2}},
        {u"ab\ncd", 5, {3, 2}},
        {u"ab\n", 3, {3, 0}},
        {u"ab\r\ncd", 2, {0, 4}},
        {u"ab\r\ncd", 3, {0, 4}}, // on the LF of a CR LF
        {u"ab\r\ncd", 4, {4, 2}},
        {u"ab\rcd", 2, {0, 3}},
        {u"ab\rcd", 3, {3, 2}},
        {u"ab\r\r\ncd", 3, {3, 2}},
        {u"ab\u2029cd", 4, {3, 2}},
        {u"ab\u2028cd", 4, {0, 5}}, // a line separator does not end a paragraph
        {u"\n\n", 1, {1, 1}},
        {u"ab\ncd", -4, {0, 3}},
        {u"ab\ncd", 99, {3, 2}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(paragraphRange(text, c.position), c.expected) << text.toStdString() << " at " << c.position;
    }
}

TEST(AttributedStringTest, OutOfRangeInputsAreClamped)
{
    AttributedString s = threeRuns();
    // Clamping moves the location to 0 and keeps the length, so three units go. Had the end been
    // kept at -2, nothing would have been removed.
    s.replace({-5, 3}, QStringLiteral("x"));
    EXPECT_EQ(s.string(), QStringLiteral("xBcc"));
    // A range of none lands at the end, so this appends, and y takes the attributes of the c
    // before it.
    s.replace(TextRange::none(), QStringLiteral("y"));
    EXPECT_EQ(s.string(), QStringLiteral("xBccy"));
    s.setAttributes({3, TextRange::notFound}, kA);
    EXPECT_EQ(labels(s), "ABCAA");
    // This range and the negative length after it must touch nothing. Otherwise the labels below
    // would show a question mark or a dash.
    s.addAttribute({TextRange::notFound - 1, 5}, QStringLiteral("k"), 1);
    s.removeAttribute({2, -3}, QStringLiteral("k"));
    EXPECT_EQ(labels(s), "ABCAA");

    // Filled beforehand to prove that a failed lookup resets it. A position is not clamped as a
    // range is: -1 and the length itself both give no attributes.
    TextRange effective {1, 1};
    EXPECT_TRUE(s.attributes(-1, &effective).isEmpty());
    EXPECT_EQ(effective, TextRange::none());
    EXPECT_TRUE(s.attributes(s.length()).isEmpty());
    EXPECT_EQ(s.substring({4, 100}).string(), QStringLiteral("y"));
    EXPECT_EQ(s.runs({-10, 2}).size(), 2);
    EXPECT_TRUE(s.runs(TextRange::none()).isEmpty());
}

TEST(AttributedStringTest, ReplacingWithItselfCopiesFirst)
{
    AttributedString s = threeRuns();
    // The argument is the string being changed. Were the two B units removed before it was read,
    // they would be missing from what is put in: "aa" + "aaBBcc" + "cc" is expected.
    s.replace({2, 2}, s);
    EXPECT_EQ(s.string(), QStringLiteral("aaaaBBcccc"));
    EXPECT_EQ(labels(s), "AAAABBCCCC");
    EXPECT_EQ(s.runs().size(), 3);

    AttributedString t = threeRuns();
    AttributedString removed;
    // The overload that hands back the removed part must do the same, and give back just the old
    // "BB".
    t.replace({2, 2}, t, removed);
    EXPECT_EQ(t, s);
    EXPECT_EQ(removed, threeRuns().substring({2, 2}));
}

TEST(AttributedStringTest, EqualityComparesTextAndRuns)
{
    AttributedString built;
    built.append("aa", kA);
    built.append("BB", kB);
    built.append("cc", kC);
    EXPECT_EQ(built, threeRuns());
    // Leaves the text as it was and changes one unit from C to B, so only the runs can tell the
    // two apart.
    built.addAttribute({5, 1}, QStringLiteral("k"), QStringLiteral("b"));
    EXPECT_NE(built, threeRuns());
    EXPECT_NE(AttributedString(QStringLiteral("aaBBcc")), threeRuns());
}

TEST(AttributedStringTest, ManyRunsStayConsistent)
{
    // Large enough that an unbalanced tree would overflow the stack.
    constexpr qsizetype n = 200'000;
    AttributedString s;
    for (qsizetype i = 0; i < n; ++i)
        s.append(QStringLiteral("ab"), i % 2 ? kA : kB);
    ASSERT_EQ(s.runs().size(), n);
    // Takes out 399,998 of 400,000 units in one go. The first unit (B) and the last (A) stay, and
    // x takes the B of the first unit replaced.
    s.replace({1, 2 * n - 2}, QStringLiteral("x"));
    EXPECT_EQ(s.string(), QStringLiteral("axb"));
    EXPECT_EQ(labels(s), "BBA");
}

TEST(AttributedStringTest, CopiedRunsReplaceWhatTheListHeld)
{
    AttributedString s(QStringLiteral("ab"), kA);
    s.append(QStringLiteral("cde"), kB);
    const QList<AttributedString::Run> expected {{{0, 2}, kA}, {{2, 3}, kB}};
    // The list starts with fewer runs than the two to be copied, or with more: one old entry must
    // be overwritten and a second added, five must shrink to two. The reserved room lets the list
    // be filled without growing.
    for (qsizetype held : {0, 1, 5}) {
        QList<AttributedString::Run> list(held, AttributedString::Run {{7, 7}, kB});
        list.reserve(10);
        s.copyRuns(list);
        EXPECT_EQ(list, expected) << held << " held";
    }
}

TEST(AttributedStringTest, AttributeKeysAreUniqueAndOrderDoesNotMatter)
{
    // A repeated key keeps its last value, here 3.
    Attributes a {{"b", 1}, {"a", 2}, {"b", 3}};
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(a.value(u"b"), QVariant(3));
    EXPECT_EQ(a, (Attributes {{"a", 2}, {"b", 3}}));

    // Inserting an invalid value removes the key, so a set does not hold empty entries.
    a.insert(QStringLiteral("a"), QVariant());
    EXPECT_FALSE(a.contains(u"a"));
    EXPECT_FALSE(a.value(u"a").isValid());

    // Merging overwrites b, adds c, and does not bring back the a removed above.
    a.insert(Attributes {{"b", 4}, {"c", 5}});
    EXPECT_EQ(a, (Attributes {{"c", 5}, {"b", 4}}));
    EXPECT_NE(a, (Attributes {{"c", 5}, {"b", 4.0}}));
}

TEST(AttributedStringTest, CanonicalEqualityComparesNormalisedForms)
{
    // Normalising sorts combining marks by class, so the dot below comes before the circumflex
    // whichever was typed first, and both spellings match the single letter.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    } cases[] = {
        {u"caf\u00e9", u"cafe\u0301", true}, {u"\u1ead", u"a\u0323\u0302", true}, // marks in another order
        {u"\u1ead", u"a\u0302\u0323", true}, {u"\u212b", u"\u00c5", true}, // a singleton decomposition
        {u"\uac00", u"\u1100\u1161", true}, // Hangul syllable and its jamo
        {u"cafe", u"caf\u00e9", false}, {u"abc", u"abd", false}, {u"", u"", true},
        {u"\ufb01", u"fi", false}, // compatibility only, not canonical
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf16(c.a);
        const QString b = QString::fromUtf16(c.b);
        EXPECT_EQ(canonicallyEqual(a, b), c.equal) << a.toStdString() << " / " << b.toStdString();
        // Asked both ways round, since the answer must not depend on which side is the composed
        // one.
        EXPECT_EQ(canonicallyEqual(b, a), c.equal);
    }
}

} // namespace
} // namespace velto
