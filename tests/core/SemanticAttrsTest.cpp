/*
 * Checks how text attributes are turned into short-keyed maps and back, and how a Delta, a list of
 * retain, insert and remove steps, changes stored text. SemanticAttrs is tested first, value by
 * value and then as whole maps; the Delta tests build on it, since inserts and retains carry such
 * maps. Changes are applied to a Storage and the result is read back from it. The last test
 * applies random pairs of changes in both orders and expects equal text and attributes.
 */
#include "core/Codec.h"
#include "core/SemanticAttrs.h"
#include "platform/Keys.h"
#include "platform/TextStorage.h"

#include "CodecTestSupport.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace velto;
using test::line;

namespace {

AttrValue stringValue(const char* text)
{
    return AttrValue::string(QString::fromUtf8(text));
}

// A storage that holds a document's text, for applying changes to.
class Storage : public TextStorage {
public:
    // A new storage is empty, so replacing the empty range at 0 puts the whole text in; without an
    // argument it stays empty.
    explicit Storage(const AttributedString& text = {}) { replaceCharacters({0, 0}, text); }
    // Lets the tests pass a Storage straight to Delta::apply().
    operator Edits() { return edits(); }
};

} // namespace

TEST(SemanticAttrs, ValuesAcceptedPerKey)
{
    // An empty out means the value is refused. Numbers are treated by key: "n" refuses even 2.0,
    // "w" widens the integer 1 to 1.0, and "sz" cuts 12.9 to 12 but refuses infinity. A link that
    // doesn't parse as a web address is kept as a string rather than dropped.
    const struct {
        const char* key;
        AttrValue in;
        std::optional<QVariant> out;
    } cases[] = {
        {"k", stringValue("chapter"), QVariant(QStringLiteral("chapter"))}, // unchecked
        {"n", AttrValue::integer(2), QVariant(qint64(2))},
        {"n", AttrValue::real(2.0), std::nullopt},
        {"c", AttrValue::boolean(false), QVariant(false)},
        {"u", AttrValue::boolean(false), QVariant(qint64(1))},
        {"s", stringValue("yes"), std::nullopt},
        {"f", stringValue("red"), QVariant(QStringLiteral("red"))},
        {"f", stringValue("crimson"), std::nullopt},
        {"y", stringValue("kufi"), QVariant(QStringLiteral("kufi"))},
        {"al", stringValue("middle"), std::nullopt},
        {"w", AttrValue::integer(1), QVariant(1.0)},
        {"ar", AttrValue::real(1.5), QVariant(1.5)},
        {"sz", AttrValue::real(12.9), QVariant(qint64(12))},
        {"sz", AttrValue::integer(7), QVariant(qint64(7))},
        {"sz", AttrValue::real(INFINITY), std::nullopt},
        {"b", AttrValue::null(), std::nullopt},
        {"zz", AttrValue::boolean(true), std::nullopt},
        {"l", stringValue("https://a.b/c"), QVariant(QUrl(QStringLiteral("https://a.b/c")))},
        {"l", stringValue("not a link"), QVariant(QStringLiteral("not a link"))},
    };
    for (const auto& c : cases) {
        const auto v = SemanticAttrs::value(QString::fromLatin1(c.key), c.in);
        // Stops the test here on a difference, because c.out is dereferenced below whenever v
        // holds a value.
        ASSERT_EQ(v.has_value(), c.out.has_value()) << c.key;
        if (v) {
            // QVariant compares numbers across types, so an integer 1 would equal 1.0; the type
            // has to be checked separately.
            EXPECT_EQ(v->typeId(), c.out->typeId()) << c.key;
            EXPECT_EQ(*v, *c.out) << c.key;
        }
    }
}

TEST(SemanticAttrs, FullAndCompactForms)
{
    // Body is the default kind, so a plain body line has nothing to say and compacts to no map at
    // all.
    EXPECT_EQ(SemanticAttrs::compact(line(BlockKind::body)), std::nullopt);

    Attributes heading = line(BlockKind::heading);
    heading.insert(Keys::bold, true);
    heading.insert(Keys::font, QStringLiteral("styling is never carried"));
    EXPECT_EQ(SemanticAttrs::compact(heading),
        (AttrMap {{"k", stringValue("heading")}, {"b", AttrValue::boolean(true)}}));

    Attributes underlined = line(BlockKind::body);
    // Any style but 0 counts as underlined: 2 becomes true, and 0 is left out as if the key
    // weren't there.
    underlined.insert(Keys::underlineStyle, qint64(2));
    EXPECT_EQ(SemanticAttrs::compact(underlined), (AttrMap{{"u", AttrValue::boolean(true)}}));
    underlined.insert(Keys::underlineStyle, qint64(0));
    EXPECT_EQ(SemanticAttrs::compact(underlined), std::nullopt);

    // Unlike the compact form, the full one lists all 18 keys and writes null for what is absent,
    // except for "k", which falls back to body.
    const AttrMap empty = SemanticAttrs::full({});
    ASSERT_EQ(empty.size(), 18);
    for (auto it = empty.cbegin(); it != empty.cend(); ++it)
        EXPECT_EQ(it.value(), it.key() == u"k" ? stringValue("body") : AttrValue::null())
            << it.key().toStdString();

    // Stored values of unexpected types are coerced: a number as link gives an empty string, 12.9
    // is cut to 12, and the whole number 1 becomes the real 1.0.
    Attributes odd;
    odd.insert(Keys::link, qint64(5));
    odd.insert(Keys::mediaSize, 12.9);
    odd.insert(Keys::mediaWidth, qint64(1));
    const AttrMap full = SemanticAttrs::full(odd);
    EXPECT_EQ(full.value("l"), stringValue(""));
    EXPECT_EQ(full.value("sz"), AttrValue::integer(12));
    EXPECT_EQ(full.value("w"), AttrValue::real(1.0));
}

TEST(SemanticAttrs, InsertedTextAlwaysCarriesTheLineKeys)
{
    Attributes expected = line(BlockKind::body);
    EXPECT_EQ(SemanticAttrs::attributes(std::nullopt), expected);
    expected.insert(Keys::block, QStringLiteral("quote"));
    expected.insert(Keys::italic, true);
    // A refused value ("crimson") and a null both leave no attribute behind, so the result is the
    // body line's keys with the kind replaced and italic added.
    EXPECT_EQ(SemanticAttrs::attributes(AttrMap{{"k", stringValue("quote")}, {"i", AttrValue::boolean(true)},
                                                {"f", stringValue("crimson")}, {"b", AttrValue::null()}}),
              expected);
}

TEST(DeltaText, ApplyCutsAtTheEndAndResetsLineKeys)
{
    // Ten characters with the line break, at positions 0 to 9, so the counts 12 and 100 below run
    // past the end.
    const AttributedString ten(QStringLiteral("abcdefghi\n"), line(BlockKind::heading));
    const auto bold = AttrMap{{"b", AttrValue::boolean(true)}};
    // A count past the end is cut there: retaining 12 of 10 characters puts the "x" at position
    // 10. Negative and zero counts move nothing, so in the junk case only "retain 1, remove 1"
    // takes effect and deletes the "b". check is left null where comparing the string is enough.
    const struct {
        const char* name;
        Delta change;
        QString text;
        std::function<void(const Storage&)> check;
    } cases[] = {
        {"RetainPastEndChangesNothing", Delta().retain(100), ten.string(),
         [&](const Storage& s) { EXPECT_EQ(s.attributedString(), ten); }},
        {"DeletePastEndDeletesAll", Delta().remove(100), QString(), nullptr},
        {"BoldRetainPastEndBoldsAll", Delta().retain(100, bold), ten.string(),
         [](const Storage& s) { EXPECT_EQ(s.attributes(9).value(Keys::bold), QVariant(true)); }},
        {"InsertAfterLongRetainLandsAtEnd", Delta().retain(12).insert(QStringLiteral("x")),
         QStringLiteral("abcdefghi\nx"), nullptr},
        {"EmptyMapChangesNothing", Delta::raw({DeltaOp::retain(2, AttrMap{})}), ten.string(),
         [&](const Storage& s) { EXPECT_EQ(s.attributedString(), ten); }},
        {"NullKindResetsToBody", Delta().retain(3, AttrMap{{"k", AttrValue::null()}}), ten.string(),
         [](const Storage& s) {
             // The change covers positions 0 to 2, so 2 is the last one reset and 3 the first left
             // alone.
             EXPECT_EQ(s.attributes(2).value(Keys::block), QVariant(QStringLiteral("body")));
             EXPECT_EQ(s.attributes(3).value(Keys::block), QVariant(QStringLiteral("heading")));
         }},
        {"JunkCountsAreSkipped",
         Delta::raw({DeltaOp::retain(-4), DeltaOp::remove(0), DeltaOp::retain(1), DeltaOp::remove(1),
                     DeltaOp::retain(std::numeric_limits<qint64>::min())}),
         QStringLiteral("acdefghi\n"), nullptr},
    };
    for (const auto& c : cases) {
        Storage storage(ten);
        c.change.apply(storage);
        EXPECT_EQ(storage.string(), c.text) << c.name;
        if (c.check)
            c.check(storage);
    }

    Attributes boldBody = line(BlockKind::body);
    boldBody.insert(Keys::bold, true);
    Storage storage(AttributedString(QStringLiteral("ab\n"), boldBody));
    // For bold, null removes the key, whereas a null kind above is replaced by body, because a
    // line must keep its kind.
    Delta().retain(1, AttrMap{{"b", AttrValue::null()}}).apply(storage);
    EXPECT_FALSE(storage.attributes(0).contains(Keys::bold));
    EXPECT_TRUE(storage.attributes(1).contains(Keys::bold));
}

TEST(DeltaText, DocumentIsOneInsertPerStyle)
{
    AttributedString text(QStringLiteral("T\n"), line(BlockKind::title));
    text.append(QStringLiteral("body\n"), line(BlockKind::body));
    // The range covers "od" in the middle of "body". Fonts aren't carried, so the second line must
    // still come out as one insert, without a map because it is plain body text.
    text.addAttribute({3, 2}, Keys::font, QStringLiteral("styling only"));
    EXPECT_EQ(Delta::document(text), Delta()
                                         .insert(QStringLiteral("T\n"), AttrMap{{"k", stringValue("title")}})
                                         .insert(QStringLiteral("body\n")));
    EXPECT_TRUE(Delta::document(AttributedString()).isEmpty());

    // A document sent as a change and applied to an empty text reads back the same.
    const RichDocument doc({Paragraph(BlockKind::check, 2, true, {velto::Run(QStringLiteral("x"), true)}),
                            Paragraph::attachment(Media(QStringLiteral("a.png"), MediaType::image, 0.5)),
                            Paragraph(BlockKind::body, 0, false,
                                      {velto::Run(QStringLiteral("l"), false, false, true, false,
                                                  QStringLiteral("https://x.y"), QStringLiteral("red"))})});
    Storage storage;
    // The document goes through the codec, a Delta and an empty storage and back through the
    // codec, so an attribute lost at any of these steps breaks the comparison.
    Delta::document(Codec::attributed(doc)).apply(storage);
    EXPECT_EQ(Codec::document(storage.attributedString()), doc);
}

// Two people edit the same text at once; after each applies the other's
// change, rebased over their own, both texts are the same.
TEST(DeltaText, ConcurrentChangesConvergeOnRealText)
{
    // The fixed seed makes "case i" the same on each run. The remainder is used instead of a
    // standard distribution, whose results may differ between libraries.
    std::mt19937 rng(1234);
    const auto below = [&](int n) { return int(rng() % unsigned(n)); };
    // Entry i belongs to entry i of keys below, so each key gets a value that suits it. Entry 1 is
    // null, which attrs() also picks half the time to clear a key; "i" is therefore only ever
    // cleared.
    const AttrValue values[] = {AttrValue::boolean(true), AttrValue::null(), stringValue("quote"),
        stringValue("red"), AttrValue::integer(2), stringValue("https://a.b")};
    const char* keys[] = {"b", "i", "k", "f", "n", "l"};
    const auto attrs = [&]() -> std::optional<AttrMap> {
        if (below(3) == 0)
            return std::nullopt;
        const int k = below(6);
        return AttrMap{{keys[k], values[below(2) == 0 ? 1 : k]}};
    };
    // Builds a random change for a text of the given length. p counts the characters of that text
    // already passed, so inserts leave it alone and removes and retains advance it.
    const auto change = [&](qint64 length) {
        Delta delta;
        for (qint64 p = 0;;) {
            // 0 stops, 1 inserts, 2 removes, 3 retains with attributes and 4 retains plainly. At
            // the end of the text only the first two can come up, so nothing reaches past it.
            const int choice = below(p < length ? 5 : 2);
            if (choice == 0)
                break;
            if (choice == 1) {
                delta.insert(below(4) == 0 ? QStringLiteral("\n") : QStringLiteral("ab"), attrs());
                continue;
            }
            // Takes 1 to 3 characters, but no more than remain: with 2 left, n is 1 or 2.
            const qint64 n = 1 + below(int(std::min<qint64>(length - p, 3)));
            choice == 2 ? delta.remove(n) : delta.retain(n, choice == 3 ? attrs() : std::nullopt);
            p += n;
        }
        return delta;
    };

    for (int i = 0; i < 2000; ++i) {
        Storage base;
        // With length 0 the change can only insert, so this makes a random starting text, which
        // may be empty.
        change(0).apply(base);
        const Delta a = change(base.length());
        const Delta b = change(base.length());
        Storage left(base.attributedString());
        Storage right(base.attributedString());
        // Both changes were made against base, so the second to be applied must first be rebased
        // over the one already there. The flag is opposite on the two sides so that both agree on
        // which change comes first when they insert at the same place; with equal flags the two
        // texts could end up in different orders.
        a.apply(left);
        a.transform(b, true).apply(left);
        b.apply(right);
        b.transform(a, false).apply(right);
        ASSERT_EQ(left.attributedString(), right.attributedString()) << "case " << i;
    }
}
