/*
 * Checks the change type Delta and its attribute values, first with tables of exact cases and then
 * with random changes. Expected results are built with `raw`, which skips the merging and ordering
 * that pushing does, so a mistake there cannot hide on both sides of a comparison. The tables go
 * from values and maps through building, composing, rebasing and inverting to the JSON form. The
 * random part draws texts and changes from a seeded generator, applies them to a plain list of
 * styled UTF-16 units, and demands that compose and transform agree with that model.
 */
#include "core/Delta.h"

#include "platform/JsonWriter.h"

#include "DeltaTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <random>

namespace velto {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of the value type. Moved into the unnamed namespace below, it would be passed over and a failure
// would show the library's fallback form instead of JSON.
void PrintTo(const AttrValue& value, std::ostream* os)
{
    JsonWriter out(false);
    value.write(out);
    *os << out.bytes().toStdString();
}

// Prints the change as JSON without escaped slashes, so the text of a failing random case can be
// given to Delta::parse to replay it.
void PrintTo(const Delta& delta, std::ostream* os)
{
    *os << delta.toJson(false).toStdString();
}

} // namespace velto

using namespace velto;
using namespace Qt::StringLiterals;
using test::bold;

namespace {

using Op = DeltaOp;
using Attrs = std::optional<AttrMap>;

// The ends of the 64-bit range: sums of counts must stop at the upper one instead of wrapping, and
// the lower one stands for the worst negative count a peer can send.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

const AttrValue yes = AttrValue::boolean(true);
// A null that is present in a map is an order to clear that attribute. It differs from a missing
// key, which leaves the attribute as it is.
const AttrValue none = AttrValue::null();
const AttrMap italic {{"i", yes}};
const AttrMap boldItalic {{"b", yes}, {"i", yes}};
const AttrMap noBold {{"b", none}};

// Keeps the operations exactly as listed. raw({retain(0), retain(2)}) holds two operations, while
// the list constructor pushes them one by one and ends with retain(2) alone.
Delta raw(QList<DeltaOp> ops)
{
    return Delta::raw(std::move(ops));
}

// Reads up to the terminating zero, so the text cannot hold a zero unit. Writing code units out
// keeps composed and decomposed spellings apart, whatever an editor or compiler would do with the
// characters themselves.
QString str(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The builder's invariants, plus the trailing-retain rule that compose and transform add.
::testing::AssertionResult isCanonicalAndChopped(const Delta& delta)
{
    const QList<DeltaOp>& ops = delta.ops();
    for (qsizetype i = 0; i < ops.size(); ++i) {
        const DeltaOp& op = ops[i];
        // Catches empty inserts as well as counts of zero or less, since all of them must have
        // been dropped.
        if (op.length() < 1)
            return ::testing::AssertionFailure() << "empty op at " << i;
        // Plain operations carry no map at all. If an empty map were let through too, two
        // operations that do the same would compare as different and stay unmerged.
        if (op.attrs() && op.attrs()->isEmpty())
            return ::testing::AssertionFailure() << "present empty map at " << i;
        if (i == 0)
            continue;
        const DeltaOp& prev = ops[i - 1];
        if (prev.isRemove() && op.isRemove())
            return ::testing::AssertionFailure() << "adjacent removes at " << i;
        // Inserting before or after a deletion at the same place gives the same text, so only one
        // order is allowed: the insert comes first. Without this, equal changes could have two
        // forms.
        if (prev.isRemove() && op.isInsert())
            return ::testing::AssertionFailure() << "insert after remove at " << i;
        // Compares optionals, so two plain neighbours count as equal and should have been merged.
        // Removes are left out because the check above already refuses any two in a row.
        if (prev.kind() == op.kind() && !op.isRemove() && prev.attrs() == op.attrs())
            return ::testing::AssertionFailure() << "unmerged neighbours at " << i;
    }
    // A plain retain at the end changes nothing, as whatever lies past the last operation is kept
    // anyway.
    if (!ops.isEmpty() && ops.last().isRetain() && !ops.last().attrs())
        return ::testing::AssertionFailure() << "trailing plain retain";
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// AttrValue

TEST(AttrValue, EqualityFollowsKindAndCanonicalEquivalence)
{
    // A NaN is unequal even to itself, and the wrapper must not hide that by comparing identity or
    // bits.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        AttrValue a, b;
        bool equal;
    } cases[] = {
        {AttrValue::string(str(u"\u00e9")), AttrValue::string(str(u"e\u0301")), true},
        {AttrValue::string(str(u"\u00c5")), AttrValue::string(str(u"\u212b")), true},
        {AttrValue::string(str(u"\ud55c")), AttrValue::string(str(u"\u1112\u1161\u11ab")), true},
        {AttrValue::string("title"), AttrValue::string("title"), true},
        {AttrValue::string("title"), AttrValue::string("Title"), false},
        {AttrValue::string(str(u"e\u0301")), AttrValue::string(str(u"e\u0300")), false},
        {AttrValue::integer(1), AttrValue::real(1.0), false},
        {AttrValue::integer(1), AttrValue::boolean(true), false},
        {AttrValue::real(0.5), AttrValue::real(0.5), true},
        {AttrValue::real(0.0), AttrValue::real(-0.0), true},
        {AttrValue::real(nan), AttrValue::real(nan), false},
        {AttrValue::string(""), AttrValue::null(), false},
        {AttrValue::null(), AttrValue(), true},
        {AttrValue::boolean(false), AttrValue::boolean(false), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal)
            << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
        // Equality has to hold in both directions, which matters for pairs of different kinds or
        // spellings.
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

// A number comes back only from integers and reals. The string "3" is not parsed and true does not
// turn into 1; both give an empty optional.
TEST(AttrValue, NumberOnlyForNumericKinds)
{
    EXPECT_EQ(AttrValue::integer(3).number(), 3.0);
    EXPECT_EQ(AttrValue::real(2.5).number(), 2.5);
    EXPECT_EQ(AttrValue::string("3").number(), std::nullopt);
    EXPECT_EQ(AttrValue::boolean(true).number(), std::nullopt);
    EXPECT_EQ(AttrValue::null().number(), std::nullopt);
}

TEST(AttrValue, ReadsEachJsonKind)
{
    const struct {
        const char* json;
        AttrValue expected;
    } cases[] = {
        {"true", AttrValue::boolean(true)},
        {"7", AttrValue::integer(7)},
        {"-7", AttrValue::integer(-7)},
        {"0", AttrValue::integer(0)},
        {"7.5", AttrValue::real(7.5)},
        {"\"7\"", AttrValue::string("7")},
        {"null", AttrValue::null()},
        // Past double precision and at the edge of 64 bits, integers stay exact.
        {"9007199254740993", AttrValue::integer(9007199254740993)},
        {"9223372036854775807", AttrValue::integer(kMax)},
        {"-9223372036854775808", AttrValue::integer(kMin)},
        // Whole numbers written with a fraction or exponent are still whole.
        {"2.0", AttrValue::integer(2)},
        {"1e3", AttrValue::integer(1000)},
        {"1e19", AttrValue::real(1e19)},
        {"-0.25", AttrValue::real(-0.25)},
    };
    for (const auto& c : cases) {
        // The value is wrapped in an array because QJsonDocument expects an array or object at the
        // top level, not a bare number or string.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + c.json + "]");
        const AttrValue read = AttrValue::fromJson(doc.array().at(0));
        EXPECT_EQ(read, c.expected) << c.json;
        // Pins the kind as well as the value, because it decides how a number is stored: 1e3
        // becomes the integer 1000, while 1e19 is past the 64-bit limit of about 9.2e18 and stays
        // real.
        EXPECT_EQ(read.kind(), c.expected.kind()) << c.json;
    }
    // Attribute values are scalars, so an object or array must throw and not quietly become null.
    EXPECT_THROW(AttrValue::fromJson(QJsonValue(QJsonObject())), DeltaDecodeError);
    EXPECT_THROW(AttrValue::fromJson(QJsonValue(QJsonArray())), DeltaDecodeError);
}

// ---------------------------------------------------------------------------
// AttrMap

TEST(AttrMap, KeepsKeysInOrderWithOneValueEach)
{
    // The key "b" is given twice and the later null wins, just as the second insert of "sz"
    // replaces 3 with 4. The JSON below shows both results, with the keys in sorted order however
    // they were added.
    AttrMap map {{"sz", AttrValue::integer(3)}, {"b", yes}, {"al", AttrValue::string("end")}, {"b", none}};
    map.insert("a", AttrValue::string("x.png"));
    map.insert("sz", AttrValue::integer(4));
    EXPECT_EQ(Delta().insert("x", map).toJson(),
        QByteArray(R"({"ops":[{"i":"x","a":{"a":"x.png","al":"end","b":null,"sz":4}}]})"));
    EXPECT_EQ(map.value("al"), AttrValue::string("end"));
    // A missing key reads as null, the same as a key that holds null. Telling them apart takes
    // constFind, as the next check does.
    EXPECT_TRUE(map.value("zz").isNull());
    EXPECT_EQ(map.constFind("zz"), map.cend());

    // Copies share their entries until one of them changes.
    const AttrMap before = map;
    // Four entries go to three here and to two after the null "b" is removed, while the copy taken
    // earlier must still hold all four.
    EXPECT_EQ(map.remove("al"), 1);
    EXPECT_EQ(map.removeIf([](AttrMap::const_iterator it) { return it.value().isNull(); }), 1);
    EXPECT_EQ(map, (AttrMap {{"a", AttrValue::string("x.png")}, {"sz", AttrValue::integer(4)}}));
    EXPECT_EQ(before.size(), 4);
    EXPECT_EQ(before.value("b"), none);
    EXPECT_NE(map, before);
}

// ---------------------------------------------------------------------------
// Builder

TEST(DeltaPush, KeepsTheChangeCanonical)
{
    // Each row pushes one operation onto a given start. An insert moves in front of a deletion at
    // the end and then tries to merge: onto insert "a", remove 2, pushing "b" gives insert "ab",
    // remove 2, but a bold "a" stays apart from a plain "b". Sums saturate, so kMax - 1 plus kMax
    // is kMax.
    const struct {
        const char* name;
        QList<DeltaOp> start;
        DeltaOp op;
        QList<DeltaOp> expected;
    } cases[] = {
        {"empty insert", {Op::retain(1)}, Op::insert(""), {Op::retain(1)}},
        {"zero retain", {Op::retain(1)}, Op::retain(0), {Op::retain(1)}},
        {"negative retain", {Op::retain(1)}, Op::retain(-3), {Op::retain(1)}},
        {"zero delete", {Op::remove(1)}, Op::remove(0), {Op::remove(1)}},
        {"negative delete", {}, Op::remove(-3), {}},
        {"empty map becomes absent", {}, Op::retain(2, AttrMap()), {Op::retain(2)}},
        {"empty map merges with plain", {Op::retain(3)}, Op::retain(2, AttrMap()), {Op::retain(5)}},
        {"plain retains merge", {Op::retain(3)}, Op::retain(2), {Op::retain(5)}},
        {"equal maps merge", {Op::retain(3, bold)}, Op::retain(2, bold), {Op::retain(5, bold)}},
        {"different maps stay apart", {Op::retain(3, bold)}, Op::retain(2, italic),
            {Op::retain(3, bold), Op::retain(2, italic)}},
        {"equivalent strings merge", {Op::retain(1, AttrMap {{"f", AttrValue::string(str(u"\u00e9"))}})},
            Op::retain(1, AttrMap {{"f", AttrValue::string(str(u"e\u0301"))}}),
            {Op::retain(2, AttrMap {{"f", AttrValue::string(str(u"\u00e9"))}})}},
        {"insert before lone delete", {Op::remove(2)}, Op::insert("x"), {Op::insert("x"), Op::remove(2)}},
        {"insert merges across delete", {Op::insert("a"), Op::remove(2)}, Op::insert("b"),
            {Op::insert("ab"), Op::remove(2)}},
        {"insert lands before delete", {Op::retain(1), Op::remove(2)}, Op::insert("b"),
            {Op::retain(1), Op::insert("b"), Op::remove(2)}},
        {"styled insert stays apart before delete", {Op::insert("a", bold), Op::remove(2)}, Op::insert("b"),
            {Op::insert("a", bold), Op::insert("b"), Op::remove(2)}},
        {"deletes merge", {Op::remove(1)}, Op::remove(4), {Op::remove(5)}},
        {"inserts merge", {Op::insert("a", bold)}, Op::insert("b", bold), {Op::insert("ab", bold)}},
        {"retain after delete", {Op::remove(1)}, Op::retain(1), {Op::remove(1), Op::retain(1)}},
        {"retain sum saturates", {Op::retain(kMax)}, Op::retain(5), {Op::retain(kMax)}},
        {"delete sum saturates", {Op::remove(kMax - 1)}, Op::remove(kMax), {Op::remove(kMax)}},
    };
    for (const auto& c : cases) {
        // The start is taken raw, so the single push that follows is the only step that can tidy
        // anything.
        Delta delta = Delta::raw(c.start);
        delta.push(c.op);
        EXPECT_EQ(delta, raw(c.expected)) << c.name;
    }
}

TEST(DeltaPush, ConstructorAndChainingPushEachOperation)
{
    EXPECT_EQ(Delta({Op::retain(0), Op::retain(2)}), raw({Op::retain(2)}));
    EXPECT_EQ(Delta({Op::remove(2), Op::insert("a"), Op::insert(""), Op::insert("b")}),
        raw({Op::insert("ab"), Op::remove(2)}));
    Delta chained;
    // The insert slips in front of the first remove, which leaves that remove last again, so the
    // final remove of 2 joins it to make 3.
    chained.retain(1).retain(1, bold).remove(1).insert("x").remove(2);
    EXPECT_EQ(chained, raw({Op::retain(1), Op::retain(1, bold), Op::insert("x"), Op::remove(3)}));
}

TEST(Delta, ChoppedDropsOneTrailingPlainRetain)
{
    // Only a retain without attributes may go. A styled one at the end still changes the text and
    // has to stay.
    const struct {
        QList<DeltaOp> ops;
        QList<DeltaOp> expected;
    } cases[] = {
        {{Op::insert("a"), Op::retain(5)}, {Op::insert("a")}},
        {{Op::retain(5, bold)}, {Op::retain(5, bold)}},
        {{Op::retain(5)}, {}},
        {{Op::remove(1)}, {Op::remove(1)}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raw(c.ops).chopped(), raw(c.expected));
}

TEST(Delta, BaseLengthCountsRemovesAndRetains)
{
    // The length of text a change expects: retains and removes count, inserts do not, so retain 2,
    // insert "x", remove 3 needs 5 units. A negative count adds nothing instead of subtracting:
    // -4, 0 and 3 give 3. The sum saturates at kMax.
    const struct {
        QList<DeltaOp> ops;
        qint64 expected;
    } cases[] = {
        {{Op::retain(2), Op::insert("x"), Op::remove(3)}, 5},
        {{Op::insert("x")}, 0},
        {{}, 0},
        {{Op::retain(-4), Op::remove(0), Op::retain(3)}, 3},
        {{Op::retain(kMax), Op::remove(1)}, kMax},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raw(c.ops).baseLength(), c.expected);
}

// ---------------------------------------------------------------------------
// Attribute rules

TEST(DeltaAttrs, ComposeLaysTheSecondMapOverTheFirst)
{
    // keepNull says whether an order to clear must survive. Over retained text it must, since the
    // text below may be bold; over inserted text there is nothing left to clear, so the null goes,
    // even one from the first map. Bold and italic, overlaid with a null "i" and a new "k", then
    // leave "b" and "k". A map that ends up empty becomes absent.
    const struct {
        Attrs a, b;
        bool keepNull;
        Attrs expected;
    } cases[] = {
        {std::nullopt, std::nullopt, true, std::nullopt},
        {bold, std::nullopt, false, bold},
        {std::nullopt, noBold, true, noBold},
        {std::nullopt, noBold, false, std::nullopt},
        {bold, noBold, true, noBold},
        {bold, noBold, false, std::nullopt},
        {noBold, std::nullopt, false, std::nullopt},
        {boldItalic, AttrMap {{"i", none}, {"k", AttrValue::string("h1")}}, false,
            AttrMap {{"b", yes}, {"k", AttrValue::string("h1")}}},
        {bold, italic, true, boldItalic},
        {AttrMap(), AttrMap(), true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Delta::composeAttrs(c.a, c.b, c.keepNull), c.expected);
}

TEST(DeltaAttrs, TransformLetsTheRebasedMapWinOnlyWithoutPriority)
{
    // With priority, the first map wins each key that both touch, whatever the values: against
    // bold, {b: null, i: true} keeps only "i". Without priority the second map passes through
    // whole. If no key is left, the result is an absent map, so the operation is a plain retain.
    const AttrMap other {{"b", none}, {"i", yes}};
    const struct {
        Attrs a, b;
        bool priority;
        Attrs expected;
    } cases[] = {
        {bold, other, false, other},
        {bold, other, true, italic},
        {bold, std::nullopt, true, std::nullopt},
        {std::nullopt, other, true, other},
        {noBold, boldItalic, true, italic},
        {boldItalic, bold, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Delta::transformAttrs(c.a, c.b, c.priority), c.expected);
}

// ---------------------------------------------------------------------------
// Algorithms

TEST(DeltaCompose, AppliesTheSecondChangeAfterTheFirst)
{
    // The second change counts in the text the first one leaves. In "delete across retain and
    // insert" its remove of 2 takes one retained unit, which becomes remove 1, and the "x" of the
    // inserted "xy", which vanishes; "y" is left and goes before the remove. A deletion in the
    // first change takes up none of the second change's counts, as "retain past a delete" shows.
    const struct {
        const char* name;
        Delta a, b;
        QList<DeltaOp> expected;
    } cases[] = {
        {"delete inside insert", Delta().insert("abc"), Delta().retain(1).remove(1), {Op::insert("ac")}},
        {"null dropped from inserted text", Delta().insert("abc"), Delta().retain(3, noBold),
            {Op::insert("abc")}},
        {"null kept on retained text", Delta().retain(3), Delta().retain(3, noBold), {Op::retain(3, noBold)}},
        {"insert goes before delete", Delta().remove(2), Delta().insert("x"),
            {Op::insert("x"), Op::remove(2)}},
        {"then nothing", Delta().retain(2).insert("x", bold).remove(1).retain(3), Delta(),
            {Op::retain(2), Op::insert("x", bold), Op::remove(1)}},
        {"nothing then", Delta(), raw({Op::retain(1), Op::retain(1), Op::insert("y"), Op::retain(4)}),
            {Op::retain(2), Op::insert("y")}},
        {"style part of an insert", Delta().insert("abc", bold), Delta().retain(1).retain(2, italic),
            {Op::insert("a", bold), Op::insert("bc", boldItalic)}},
        {"delete across retain and insert", Delta().retain(1).insert("xy"), Delta().remove(2),
            {Op::insert("y"), Op::remove(1)}},
        {"restyle retained text", Delta().retain(2, bold), Delta().retain(1, noBold).retain(1, italic),
            {Op::retain(1, noBold), Op::retain(1, boldItalic)}},
        {"retain past a delete", Delta().remove(1), Delta().retain(1, bold),
            {Op::remove(1), Op::retain(1, bold)}},
    };
    for (const auto& c : cases) {
        const Delta composed = c.a.compose(c.b);
        EXPECT_EQ(composed, raw(c.expected)) << c.name;
        // Checked apart from the expected list, so that a new row with an untidy expectation fails
        // instead of making that form look right.
        EXPECT_TRUE(isCanonicalAndChopped(composed)) << c.name;
    }
}

TEST(DeltaTransform, RebasesAConcurrentChange)
{
    const AttrMap other {{"b", none}, {"i", yes}};
    // Here `b` is rewritten to apply after `a`, and priority lets a's insert stand first on a tie.
    // In "delete around an insert", b removes 3 units but a has put "xy" after the second, so the
    // result removes 2, steps over the 2 new units and removes 1 more: text that b never saw is
    // not deleted.
    const struct {
        const char* name;
        Delta a, b;
        bool priority;
        QList<DeltaOp> expected;
    } cases[] = {
        {"tie with priority", Delta().insert("x"), Delta().insert("y"), true,
            {Op::retain(1), Op::insert("y")}},
        {"tie without priority", Delta().insert("x"), Delta().insert("y"), false, {Op::insert("y")}},
        {"restyle of deleted text", Delta().remove(2), Delta().retain(2, bold), true, {}},
        {"delete of deleted text", Delta().remove(2), Delta().remove(2), false, {}},
        {"attributes without priority", Delta().retain(2, bold), Delta().retain(2, other), false,
            {Op::retain(2, other)}},
        {"attributes with priority", Delta().retain(2, bold), Delta().retain(2, other), true,
            {Op::retain(2, italic)}},
        {"insert after a deletion", Delta().retain(1).remove(2), Delta().retain(3).insert("z"), true,
            {Op::retain(1), Op::insert("z")}},
        {"delete around an insert", Delta().retain(2).insert("xy"), Delta().remove(3), false,
            {Op::remove(2), Op::retain(2), Op::remove(1)}},
        {"delete after an insert", Delta().insert("x"), Delta().remove(1), false,
            {Op::retain(1), Op::remove(1)}},
    };
    for (const auto& c : cases) {
        const Delta rebased = c.a.transform(c.b, c.priority);
        EXPECT_EQ(rebased, raw(c.expected)) << c.name;
        EXPECT_TRUE(isCanonicalAndChopped(rebased)) << c.name;
    }
}

TEST(DeltaTransform, MovesACaret)
{
    // Priority here belongs to the caret: with "xy" inserted exactly at 2, it stays at 2 with
    // priority and moves to 4 without. Elsewhere the flag makes no difference. A caret inside a
    // deleted range falls back to its start. For insert "ab", remove 2 and a caret at 1, the
    // insert moves it to 3 and the remove takes the one unit before it, giving 2.
    const struct {
        Delta delta;
        qint64 index;
        bool priority;
        qint64 expected;
    } cases[] = {
        {Delta().retain(2).insert("xy"), 2, true, 2},
        {Delta().retain(2).insert("xy"), 2, false, 4},
        {Delta().retain(2).insert("xy"), 3, true, 5},
        {Delta().retain(2).insert("xy"), 3, false, 5},
        {Delta().retain(2).insert("xy"), 1, false, 1},
        {Delta().retain(1).remove(3), 0, true, 0},
        {Delta().retain(1).remove(3), 2, true, 1},
        {Delta().retain(1).remove(3), 6, true, 3},
        {Delta().insert("ab").remove(2), 1, true, 2},
        {Delta().insert("ab").remove(2), 0, true, 0},
        {Delta().insert("ab").remove(2), 0, false, 2},
        {Delta(), 7, true, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.delta.transformPosition(c.index, c.priority), c.expected)
            << ::testing::PrintToString(c.delta) << " at " << c.index << (c.priority ? " with" : " without")
            << " priority";
    }
}

// Changes from a peer may hold any count; none of them may crash, overflow or loop.
TEST(DeltaInvert, TakesTheChangeBackOverItsText)
{
    const AttrMap bold {{u"b"_s, yes}};
    const AttrMap red {{u"c"_s, AttrValue::string(u"red"_s)}};
    // Fifteen units in three runs: "Hello " at 0 to 5, bold "bold" at 6 to 9, red " end\n" at 10
    // to 14. Removing 6 units from 4 therefore cuts through two runs, and the inverse needs "o "
    // and "bold" as separate inserts with their own styles.
    const Delta base = Delta().insert(u"Hello "_s).insert(u"bold"_s, bold).insert(u" end\n"_s, red);
    struct Case {
        const char* name;
        Delta change;
        Delta inverse;
    };
    // An inverse restores the old value of each changed key, and sets null where the key was
    // absent. Clearing bold and setting italic over 6 units from position 6 covers "bold" and "
    // e", so the way back splits: the first 4 units get bold again, the last 2 get a null for both
    // keys. Red is not mentioned because the change left it alone.
    const Case cases[] = {
        {"insert", Delta().retain(2).insert(u"XY"_s), Delta().retain(2).remove(2)},
        {"remove across styles", Delta().retain(4).remove(6),
            Delta().retain(4).insert(u"o "_s).insert(u"bold"_s, bold)},
        {"attributes set and cleared", Delta().retain(6).retain(6, AttrMap {{u"b"_s, none}, {u"i"_s, yes}}),
            Delta()
                .retain(6)
                .retain(4, AttrMap {{u"b"_s, yes}, {u"i"_s, none}})
                .retain(2, AttrMap {{u"b"_s, none}, {u"i"_s, none}})},
        {"to the end", Delta().retain(11).remove(4), Delta().retain(11).insert(u"end\n"_s, red)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.change.invert(base), c.inverse);
        // A document is a change made of inserts, so compose can stand in for applying. Nulls drop
        // out over inserted text and equal neighbours merge, which is why the result can equal the
        // base exactly and not merely read the same.
        EXPECT_EQ(base.compose(c.change).compose(c.change.invert(base)), base);
    }
}

TEST(DeltaTransform, SurvivesExtremeCounts)
{
    // Two counts of kMax overflow if simply added. The merged remove has to stop at kMax, and the
    // insert still has to come out in front of it.
    const Delta twoHuge = raw({Op::retain(kMax), Op::retain(kMax)});
    EXPECT_EQ(twoHuge.compose(raw({Op::remove(kMax), Op::remove(kMax), Op::insert("x")})),
        raw({Op::insert("x"), Op::remove(kMax)}));
    EXPECT_EQ(
        raw({Op::retain(kMax), Op::retain(kMax), Op::insert("x")})
            .transform(raw({Op::retain(kMax), Op::retain(kMax), Op::retain(kMax), Op::insert("y")}), true),
        raw({Op::retain(kMax), Op::insert("y")}));
    EXPECT_EQ(raw({Op::remove(kMax), Op::remove(kMax)}).compose(Delta()), raw({Op::remove(kMax)}));
    // Negative counts carry no length and are skipped on both sides, even kMin, whose negation
    // does not fit in 64 bits.
    EXPECT_EQ(raw({Op::retain(kMin), Op::remove(kMin), Op::insert("a")}).compose(raw({Op::retain(kMin)})),
        raw({Op::insert("a")}));

    // Adding the 2 inserted units would push the caret past the limit, so it stays at kMax.
    EXPECT_EQ(raw({Op::insert("ab")}).transformPosition(kMax, true), kMax);
    EXPECT_EQ(
        raw({Op::insert("ab"), Op::retain(kMax), Op::insert("c")}).transformPosition(kMax - 1, false), kMax);
    EXPECT_EQ(raw({Op::remove(kMax), Op::remove(kMax)}).transformPosition(kMax, true), 0);
    // The negative retain and remove move nothing, so the insert lands at 0 and takes the caret
    // from 3 to 4.
    EXPECT_EQ(raw({Op::retain(kMin), Op::remove(-5), Op::insert("x")}).transformPosition(3, false), 4);
}

// ---------------------------------------------------------------------------
// JSON form

TEST(DeltaJson, WritesTheExactBytes)
{
    // Built raw so that the empty map reaches the writer and shows up as "a":{}, unlike the plain
    // retain after it, which gets no "a" at all. By default a slash is written as \/, and with
    // false as it stands; both mean the same string in JSON.
    const Delta delta = raw({
        Op::insert("a/b",
            AttrMap {{"b", yes}, {"k", AttrValue::string("title")}, {"n", AttrValue::integer(2)},
                {"w", AttrValue::real(0.5)}, {"x", none}}),
        Op::remove(2),
        Op::retain(3, AttrMap()),
        Op::retain(1),
    });
    EXPECT_EQ(delta.toJson(),
        QByteArray(R"({"ops":[{"i":"a\/b","a":{"b":true,"k":"title","n":2,"w":0.5,"x":null}},)"
                   R"({"d":2},{"r":3,"a":{}},{"r":1}]})"));
    EXPECT_EQ(delta.toJson(false),
        QByteArray(R"({"ops":[{"i":"a/b","a":{"b":true,"k":"title","n":2,"w":0.5,)"
                   R"("x":null}},{"d":2},{"r":3,"a":{}},{"r":1}]})"));
    EXPECT_EQ(Delta().toJson(), QByteArray(R"({"ops":[]})"));
}

TEST(DeltaJson, RoundTripsAsWritten)
{
    // Operations without length must survive reading and writing untouched, so the parser may not
    // push them as the builder does. The attributes cover the lowest integer, a very large real, a
    // quote and newline inside a string, and a null.
    const Delta cases[] = {
        Delta(),
        Delta().retain(2, bold).insert(str(u"h\u00e9llo \U0001F600"), italic).remove(3),
        raw({Op::retain(0), Op::retain(-7), Op::remove(kMin), Op::insert(""), Op::retain(kMax, AttrMap())}),
        raw({Op::insert("q",
            AttrMap {{"n", AttrValue::integer(kMin)}, {"w", AttrValue::real(0.1)},
                {"ar", AttrValue::real(-1e300)}, {"l", AttrValue::string("https://x.y/\"z\"\n")},
                {"c", AttrValue::boolean(false)}, {"s", none}})}),
    };
    for (const Delta& delta : cases) {
        EXPECT_EQ(Delta::parse(delta.toJson()), delta);
        EXPECT_EQ(Delta::parse(delta.toJson(false)), delta);
    }
}

TEST(DeltaJson, RepeatedMapsWriteBackAsRead)
{
    // Equal maps may be read into one, but not ones that only compare equal.
    const QByteArray json = QString::fromUtf16(
        u"{\"ops\":[{\"i\":\"a\",\"a\":{\"f\":\"\u00e9\"}},{\"i\":\"b\",\"a\":{\"f\":\"e\u0301\"}},"
        u"{\"r\":2,\"a\":{\"f\":\"\u00e9\"}},{\"r\":1,\"a\":{\"f\":\"e\u0301\"}},{\"d\":1},"
        u"{\"r\":1,\"a\":{\"f\":\"\u00e9\",\"w\":1}}]}")
                                .toUtf8();
    EXPECT_EQ(Delta::parse(json).toJson(false), json);
}

TEST(DeltaJson, InsertCutInsideASurrogatePairIsWrittenRepaired)
{
    // The emoji takes two UTF-16 units. Retain 2 keeps "a" and the first half, and remove 1 takes
    // the second half, which leaves a lone surrogate in the text.
    const Delta cut = Delta().insert(str(u"a\U0001F600b")).compose(Delta().retain(2).remove(1));
    ASSERT_EQ(cut, raw({Op::insert(QString(u'a') + QChar(0xD83D) + u'b')}));
    // A lone surrogate has no UTF-8 form, so U+FFFD is written, the bytes EF BF BD. The literal is
    // split before "b" because that letter is also a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(cut.toJson(),
        QByteArray("{\"ops\":[{\"i\":\"a\xEF\xBF\xBD"
                   "b\"}]}"));
    EXPECT_EQ(Delta::parse(cut.toJson()), raw({Op::insert(str(u"a\uFFFDb"))}));
}

TEST(DeltaJson, ReadsOperationsAsWritten)
{
    // Reading is lenient about shape: "i" is taken before "d", a key holding null counts as
    // missing, attributes on a delete are dropped and unknown keys are ignored. It does not tidy,
    // though: zero and negative counts, unmerged neighbours and empty maps are kept.
    const struct {
        const char* json;
        QList<DeltaOp> expected;
    } cases[] = {
        {R"({"ops":[]})", {}},
        {R"({"ops":[{"i":"ab","d":2}]})", {Op::insert("ab")}},
        {R"({"ops":[{"d":2,"a":{"b":true}}]})", {Op::remove(2)}},
        {R"({"ops":[{"i":null,"d":2}]})", {Op::remove(2)}},
        {R"({"ops":[{"r":2,"a":null}]})", {Op::retain(2)}},
        {R"({"ops":[{"r":2,"a":{}}]})", {Op::retain(2, AttrMap())}},
        {R"({"ops":[{"r":0},{"r":2}]})", {Op::retain(0), Op::retain(2)}},
        {R"({"ops":[{"d":-3}]})", {Op::remove(-3)}},
        {R"({"ops":[{"d":2.0}]})", {Op::remove(2)}},
        {R"({"v":1,"ops":[{"r":1,"x":[1],"a":{"b":true}}]})", {Op::retain(1, bold)}},
        {R"({"ops":[{"i":"x","a":{"k":"h1","n":3,"w":0.75,"u":false,"l":null}}]})",
            {Op::insert("x",
                AttrMap {{"k", AttrValue::string("h1")}, {"n", AttrValue::integer(3)},
                    {"w", AttrValue::real(0.75)}, {"u", AttrValue::boolean(false)}, {"l", none}})}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Delta::parse(c.json), raw(c.expected)) << c.json;

    // Parsing and tidying are separate steps. The parsed change still holds retain 0, and only
    // passing its operations through the constructor drops it.
    const Delta read = Delta::parse(R"({"ops":[{"r":0},{"r":2}]})");
    EXPECT_EQ(Delta(read.ops()), raw({Op::retain(2)}));
}

TEST(DeltaJson, RefusesMalformedChanges)
{
    // Attributes are checked even on a delete that would drop them. Counts have to be whole and
    // fit 64 bits, so 2.5 and 1e30 are refused although 2.0 reads as 2. Strings, booleans and
    // nulls do not pass for counts.
    const char* cases[] = {
        R"({})",
        R"({"ops":null})",
        R"({"ops":{}})",
        R"({"ops":[{"a":{"b":true}}]})",
        R"({"ops":[{}]})",
        R"({"ops":[{"r":null}]})",
        R"({"ops":[3]})",
        R"({"ops":[{"r":1,"a":{"b":[true]}}]})",
        R"({"ops":[{"r":1,"a":{"b":{}}}]})",
        R"({"ops":[{"d":1,"a":{"b":[]}}]})",
        R"({"ops":[{"r":1,"a":"bold"}]})",
        R"({"ops":[{"i":5}]})",
        R"({"ops":[{"d":"2"}]})",
        R"({"ops":[{"r":2.5}]})",
        R"({"ops":[{"d":1e30}]})",
        R"({"ops":[{"r":true}]})",
        R"([{"ops":[]}])",
        R"({"ops":[)",
        "",
    };
    for (const char* json : cases)
        EXPECT_THROW(Delta::parse(json), DeltaDecodeError) << json;
    EXPECT_THROW(Delta::fromJson(QJsonValue(3)), DeltaDecodeError);
}

// ---------------------------------------------------------------------------
// Properties over random concurrent changes, checked against a plain model of
// attributed text: one entry per UTF-16 unit with its own attributes.

struct Unit {
    // A single UTF-16 unit, not a whole character, since changes count in these units and may cut
    // a surrogate pair in half.
    QChar ch;
    // Holds no nulls and is empty for plain text, so each style has one form. Values compare by
    // AttrValue equality, which lets two spellings of the same string match.
    AttrMap attrs;
    bool operator==(const Unit&) const = default;
};
using Text = QList<Unit>;

// For text being inserted, where a null has nothing to clear. An absent map comes back as an empty
// one.
AttrMap withoutNulls(const Attrs& attrs)
{
    AttrMap map;
    if (attrs) {
        for (auto it = attrs->cbegin(); it != attrs->cend(); ++it) {
            if (!it.value().isNull())
                map.insert(it.key(), it.value());
        }
    }
    return map;
}

// The reference the real algorithms are measured against. It walks the text unit by unit and uses
// neither compose nor transform, so it shares no logic with them.
Text applied(const Text& text, const Delta& delta)
{
    Text out;
    qsizetype p = 0;
    for (const DeltaOp& op : delta.ops()) {
        // Limits the count to what is left of the text: -7 becomes 0, and 5 with 3 units left
        // becomes 3. Inserts do not use it.
        const qsizetype k = std::min<qint64>(std::max<qint64>(op.count(), 0), text.size() - p);
        switch (op.kind()) {
        case DeltaOp::Kind::insert:
            for (QChar c : op.text())
                out.append({c, withoutNulls(op.attrs())});
            break;
        case DeltaOp::Kind::remove:
            p += k;
            break;
        case DeltaOp::Kind::retain:
            for (qsizetype i = 0; i < k; ++i, ++p) {
                Unit unit = text[p];
                if (op.attrs()) {
                    for (auto it = op.attrs()->cbegin(); it != op.attrs()->cend(); ++it) {
                        // A null clears the attribute and any other value replaces it; keys that
                        // the operation does not name stay as they were.
                        if (it.value().isNull())
                            unit.attrs.remove(it.key());
                        else
                            unit.attrs.insert(it.key(), it.value());
                    }
                }
                out.append(unit);
            }
            break;
        }
    }
    // Text past the last operation is kept unchanged, which is what makes a plain retain at the
    // end redundant.
    out.append(text.mid(p));
    return out;
}

// Source of random texts and changes. All draws come from one generator, so a seed replays the
// same run in the same build, and an added or removed draw alters every case after it.
class RandomChanges {
public:
    explicit RandomChanges(unsigned seed)
        : m_rng(seed)
    {
    }

    // Gives 0 to n - 1 and needs n to be at least 1. The callers that pass a remaining length do
    // so only while some text is left.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    Attrs attrs(bool allowNull)
    {
        static const char* keys[] = {"b", "i", "k", "n"};
        // Two of the values are equal but spelled differently, so maps can meet that compare equal
        // without being identical.
        static const AttrValue values[] = {
            AttrValue::boolean(true),
            AttrValue::boolean(false),
            AttrValue::string("h1"),
            AttrValue::string(str(u"\u00e9")),
            AttrValue::string(str(u"e\u0301")),
            AttrValue::integer(2),
            AttrValue::real(1.5),
        };
        if (below(3) == 0)
            return std::nullopt;
        // Two thirds of the results have a style, and half of those come from the few shared maps,
        // so that equal styles meet often enough for merging to be tested.
        if (below(2) == 0)
            return sharedStyle(allowNull);
        AttrMap map;
        // Draws one or two keys. The second draw may hit the same key and replace its value, so
        // the map has one or two entries but is never empty.
        for (int n = 1 + below(2); n > 0; --n)
            map.insert(keys[below(4)], allowNull && below(4) == 0 ? none : values[below(7)]);
        return map;
    }

    QString word()
    {
        // Three of the four words are two units long, among them a surrogate pair and a letter
        // with a combining mark, so a random count can end in the middle of either.
        static const char16_t* words[] = {u"x", u"yz", u"\U0001F600", u"q\u0301"};
        return str(words[below(4)]);
    }

    Text text()
    {
        Text text;
        // From 0 to 11 words, so the text may be empty and has at most 22 units.
        for (int n = below(12); n > 0; --n) {
            const Attrs style = attrs(false);
            for (QChar c : word())
                text.append({c, style.value_or(AttrMap())});
        }
        return text;
    }

    // A change that fits a text of the given length, built canonically.
    Delta change(qint64 length)
    {
        Delta delta;
        qint64 p = 0;
        for (;;) {
            // Choices 0 and 1 stop or insert, and 2 to 4 use up text. Once the end is reached only
            // the first two can be drawn, so a change can still insert there. Stopping early
            // leaves the rest of the text untouched.
            const int choice = below(p < length ? 5 : 2);
            if (choice == 0)
                break;
            if (choice == 1) {
                delta.insert(word(), attrs(true));
                // The position stays put, since it counts units of the old text and an insert uses
                // none of them.
                continue;
            }
            // One to four units, never more than are left. Taking the minimum first also keeps the
            // value small enough for the cast to int.
            const qint64 n = 1 + below(int(std::min<qint64>(length - p, 4)));
            if (choice == 2)
                delta.remove(n);
            else
                delta.retain(n, choice == 3 ? attrs(true) : std::nullopt);
            p += n;
        }
        return delta;
    }

    // A copy of one of a few styles, sharing its data as a note's styles do.
    AttrMap sharedStyle(bool allowNull) { return m_styles[below(allowNull ? 4 : 3)]; }

    // Typing, deleting and restyling over the whole text with those few
    // styles, so that the same pairs of maps meet again and again.
    Delta restyle(qint64 length)
    {
        Delta delta;
        // Has no stopping choice, unlike `change`, so the loop always goes on to the end of the
        // text. Inserts do not advance the position, so several may fall at one place.
        for (qint64 p = 0; p < length;) {
            const Attrs style = below(5) == 0 ? std::nullopt : Attrs(sharedStyle(true));
            const int choice = below(4);
            if (choice == 0) {
                delta.insert(word(), style);
                continue;
            }
            const qint64 n = 1 + below(int(std::min<qint64>(length - p, 4)));
            if (choice == 1)
                delta.remove(n);
            else
                delta.retain(n, style);
            p += n;
        }
        return delta;
    }

    // Operations a peer may send that carry nothing, scattered through a change.
    Delta withJunk(const Delta& delta)
    {
        // Every entry has a length of zero or less, and some have a style as well, to show that
        // attributes on an empty operation have no effect either.
        static const DeltaOp junk[] = {
            Op::retain(0),
            Op::retain(-7, bold),
            Op::retain(kMin),
            Op::remove(0),
            Op::remove(-1),
            Op::remove(kMin),
            Op::insert(""),
            Op::insert("", italic),
        };
        // Collected in a plain list and kept raw, because pushing would throw the junk away before
        // the code under test saw it. Each operation has an even chance of junk before it, and so
        // has the end.
        QList<DeltaOp> ops;
        for (const DeltaOp& op : delta.ops()) {
            if (below(2) == 0)
                ops.append(junk[below(8)]);
            ops.append(op);
        }
        if (below(2) == 0)
            ops.append(junk[below(8)]);
        return Delta::raw(ops);
    }

private:
    std::mt19937 m_rng;
    // The last one holds a null.
    const AttrMap m_styles[4] = {bold, boldItalic,
        {{"k", AttrValue::string("h1")}, {"n", AttrValue::integer(2)}}, {{"b", none}, {"i", yes}}};
};

constexpr int kCases = 4000;

TEST(DeltaProperty, ConcurrentChangesConverge)
{
    RandomChanges random(20240611);
    for (int i = 0; i < kCases; ++i) {
        const Text base = random.text();
        const Delta a = random.change(base.size());
        const Delta b = random.change(base.size());
        // The flags are opposite on purpose: in both calls a's insert goes first on a tie. If a
        // inserts "x" and b inserts "y" into an empty text, b becomes retain 1, insert "y" and a
        // stays as it is, so both orders end in "xy". With equal flags the two sides would differ.
        const Delta bAfterA = a.transform(b, true);
        const Delta aAfterB = b.transform(a, false);
        ASSERT_EQ(applied(applied(base, a), bAfterA), applied(applied(base, b), aAfterB))
            << "case " << i << ": a " << ::testing::PrintToString(a) << ", b " << ::testing::PrintToString(b);
        ASSERT_TRUE(isCanonicalAndChopped(bAfterA)) << "case " << i;
        ASSERT_TRUE(isCanonicalAndChopped(aAfterB)) << "case " << i;
    }
}

TEST(DeltaProperty, ComposeEqualsApplyingInTurn)
{
    RandomChanges random(7);
    for (int i = 0; i < kCases; ++i) {
        const Text base = random.text();
        const Delta a = random.change(base.size());
        const Text middle = applied(base, a);
        // Drawn for the length of the text after `a`, since that is the text `b` applies to.
        const Delta b = random.change(middle.size());
        const Delta ab = a.compose(b);
        ASSERT_EQ(applied(base, ab), applied(middle, b))
            << "case " << i << ": a " << ::testing::PrintToString(a) << ", b " << ::testing::PrintToString(b);
        ASSERT_TRUE(isCanonicalAndChopped(ab)) << "case " << i;
    }
}

TEST(DeltaProperty, LongChangesOverSharedStylesComposeAndConverge)
{
    RandomChanges random(11);
    for (int i = 0; i < kCases / 10; ++i) {
        Text base;
        // At least 100 units, so each change has many operations and the few shared styles meet in
        // the same pairs repeatedly. Fewer rounds are run in return.
        while (base.size() < 100)
            base += random.text();
        const Delta a = random.restyle(base.size());
        const Text middle = applied(base, a);
        const Delta b = random.restyle(middle.size());
        const Delta c = random.restyle(base.size());
        ASSERT_EQ(applied(base, a.compose(b)), applied(middle, b))
            << "case " << i << ": a " << ::testing::PrintToString(a) << ", b " << ::testing::PrintToString(b);
        // The text after `a` is reused as the left side. Again `a` has priority in both
        // directions, as convergence requires.
        ASSERT_EQ(applied(middle, a.transform(c, true)), applied(applied(base, c), c.transform(a, false)))
            << "case " << i << ": a " << ::testing::PrintToString(a) << ", c " << ::testing::PrintToString(c);
    }
}

// A caret moves exactly as a one-unit insert made at it would be rebased.
TEST(DeltaProperty, CaretMovesLikeAnInsertAtIt)
{
    RandomChanges random(99);
    for (int i = 0; i < kCases; ++i) {
        const Text base = random.text();
        const Delta a = random.change(base.size());
        // One more than the size, so that the caret can also stand at the very end.
        const qint64 index = random.below(int(base.size()) + 1);
        const bool priority = random.below(2) == 0;
        // The flag is turned round because it favours different sides: in transform it puts a's
        // insert first, in transformPosition it keeps the caret in front. A caret with priority
        // therefore matches a marker rebased without priority for `a`.
        const Delta marker = a.transform(Delta().retain(index).insert("|"), !priority);
        // The marker is a lone insert, so whatever precedes it merges into one plain retain whose
        // count is its position. At position 0 there is no retain and the insert comes first.
        const qint64 expected = marker.ops().first().isRetain() ? marker.ops().first().count() : 0;
        ASSERT_EQ(a.transformPosition(index, priority), expected)
            << "case " << i << ": " << ::testing::PrintToString(a) << " at " << index;
    }
}

TEST(DeltaProperty, OperationsWithoutLengthAreIgnored)
{
    RandomChanges random(3);
    for (int i = 0; i < kCases; ++i) {
        const Text base = random.text();
        const Delta a = random.change(base.size());
        const Delta b = random.change(base.size());
        // Follows `a` in the compose below, so it has to fit the text that `a` leaves, not the
        // base.
        const Delta c = random.change(applied(base, a).size());
        const Delta junkA = random.withJunk(a);
        const Delta junkB = random.withJunk(b);
        const Delta junkC = random.withJunk(c);
        const bool priority = random.below(2) == 0;
        // Compared with the result for the tidy changes, not just by its effect on text, so junk
        // may not leak into the output or split operations that would otherwise merge.
        ASSERT_EQ(junkA.transform(junkB, priority), a.transform(b, priority)) << "case " << i;
        ASSERT_EQ(junkA.compose(junkC), a.compose(c)) << "case " << i;
        ASSERT_EQ(junkA.baseLength(), a.baseLength()) << "case " << i;
        ASSERT_EQ(applied(base, junkA), applied(base, a)) << "case " << i;
        const qint64 index = random.below(int(base.size()) + 1);
        ASSERT_EQ(junkA.transformPosition(index, priority), a.transformPosition(index, priority))
            << "case " << i;
    }
}

} // namespace
