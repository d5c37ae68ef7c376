#include "core/DocumentMerge.h"

#include "core/Codec.h"
#include "support/RandomDocument.h"

#include "DeltaTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace velto {

namespace {

using namespace Qt::StringLiterals;
using test::bold;

Delta insertion(const QString& text)
{
    return Delta().insert(text);
}

RichDocument noteOf(const QStringList& lines)
{
    QList<Paragraph> paragraphs;
    for (const QString& line : lines)
        paragraphs.append(Paragraph(
            paragraphs.isEmpty() ? BlockKind::title : BlockKind::body, 0, false, {velto::Run(line)}));
    return RichDocument(paragraphs);
}

Delta documentOf(const RichDocument& doc)
{
    return Delta::document(Codec::attributed(doc));
}

// The change taken on its own text gives the other text, whatever the two are.
TEST(DocumentChange, TakesOneTextToTheOther)
{
    const struct {
        QString from;
        QString to;
    } cases[] = {
        {u""_s, u""_s},
        {u""_s, u"new\n"_s},
        {u"gone\n"_s, u""_s},
        {u"hel"_s, u"hello"_s},
        {u"milk\nbread\n"_s, u"milk\neggs\nbread\n"_s},
        {u"one two three\n"_s, u"zero one three four\n"_s},
        {u"a😀b"_s, u"a😃b"_s},
        {u"😀😀"_s, u"😀"_s},
        {u"line\n"_s.repeated(200), u"line\n"_s.repeated(90) + u"new\n"_s + u"line\n"_s.repeated(110)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        EXPECT_EQ(insertion(c.from).compose(DocumentMerge::change(insertion(c.from), insertion(c.to))),
            insertion(c.to));
    }
}

// A word typed is never paired with letters of another word, which the
// other side may remove; nor is a character cut in two. A word that only
// grew or shrank (one being typed) keeps the letters it had.
TEST(DocumentChange, ComparesWholeWordsAndWholeCharacters)
{
    const struct {
        QString from;
        QString to;
        Delta change;
    } cases[] = {
        {u"hel"_s, u"hello"_s, Delta().retain(3).insert(u"lo"_s)},
        {u"a0 b0a00"_s, u"a0 b000 a00"_s, Delta().retain(5).insert(u"00 "_s)},
        {u"hello you"_s, u"help you"_s, Delta().insert(u"help"_s).remove(5)},
        {u"base1 base2"_s, u"base1 bw1 base2"_s, Delta().retain(6).insert(u"bw1 "_s)},
        {u"milk\nbread\n"_s, u"milk\neggs\nbread\n"_s, Delta().retain(5).insert(u"eggs\n"_s)},
        {u"v12\n"_s, u"v13\n"_s, Delta().insert(u"v13"_s).remove(3)},
        // Its letters around a line break are no word that grew.
        {u"N4\nv399\n"_s, u"N4\nv394\no39\n"_s, Delta().retain(3).insert(u"v394\no39"_s).remove(4)},
        {u"cat hat"_s, u"cat mat"_s, Delta().retain(4).insert(u"mat"_s).remove(3)},
        // The two emoji share their first UTF-16 unit.
        {u"a😀b"_s, u"a😃b"_s, Delta().retain(1).insert(u"😃"_s).remove(2)},
        {u"x 😀"_s, u"x 😀😀"_s, Delta().retain(4).insert(u"😀"_s)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        EXPECT_EQ(DocumentMerge::change(insertion(c.from), insertion(c.to)), c.change);
    }
}

TEST(DocumentChange, SetsAndClearsTheAttributesThatDiffer)
{
    const Delta plainText = insertion(u"milk and eggs"_s);
    const Delta boldEggs = Delta().insert(u"milk and "_s).insert(u"eggs"_s, bold);
    EXPECT_EQ(DocumentMerge::change(plainText, boldEggs), Delta().retain(9).retain(4, bold));
    EXPECT_EQ(DocumentMerge::change(boldEggs, plainText),
        Delta().retain(9).retain(4, AttrMap {{u"b"_s, AttrValue::null()}}));
    // Text that differs and attributes that differ, in one change.
    const Delta boldHam = Delta().insert(u"milk and "_s).insert(u"ham"_s, bold);
    EXPECT_EQ(boldEggs.compose(DocumentMerge::change(boldEggs, boldHam)), boldHam);
}

// Far apart in too many places to pair up, the texts are still turned one
// into the other, by replacing what lies between the first and last difference.
TEST(DocumentChange, TextsFarApartAreReplacedWhole)
{
    std::mt19937 random(5);
    const auto randomText = [&] {
        QString text;
        for (int i = 0; i < 6000; ++i)
            text += QChar(u'a' + char16_t(random() % 3));
        return text;
    };
    const Delta from = insertion(u"start "_s + randomText() + u" end"_s);
    const Delta to = insertion(u"start "_s + randomText() + u" end"_s);
    const Delta change = DocumentMerge::change(from, to);
    EXPECT_EQ(from.compose(change), to);
    EXPECT_EQ(change.ops().first(), DeltaOp::retain(6)) << "the words both keep stay";
}

TEST(DocumentChange, RandomDocumentsBecomeEachOther)
{
    test::RandomDocuments random(96);
    random.excluded = u"\u2029\u2028\r"_s;
    for (int round = 0; round < 200; ++round) {
        const Delta from = documentOf(random.document());
        const Delta to = documentOf(random.document());
        ASSERT_EQ(from.compose(DocumentMerge::change(from, to)), to) << "round " << round;
    }
}

TEST(DocumentMerge, KeepsWhatBothSidesChanged)
{
    const RichDocument base = noteOf({u"Shopping"_s, u"milk"_s, u"bread"_s});
    const struct {
        const char* name;
        RichDocument ours;
        RichDocument theirs;
        RichDocument merged;
    } cases[] = {
        {"different paragraphs", noteOf({u"Shopping"_s, u"milk, eggs"_s, u"bread"_s}),
            noteOf({u"Shopping"_s, u"milk"_s, u"brown bread"_s}),
            noteOf({u"Shopping"_s, u"milk, eggs"_s, u"brown bread"_s})},
        {"one paragraph, two places", noteOf({u"Shopping"_s, u"oat milk"_s, u"bread"_s}),
            noteOf({u"Shopping"_s, u"milk, eggs"_s, u"bread"_s}),
            noteOf({u"Shopping"_s, u"oat milk, eggs"_s, u"bread"_s})},
        {"one place: ours first", noteOf({u"Shopping"_s, u"milk, eggs"_s, u"bread"_s}),
            noteOf({u"Shopping"_s, u"milk, jam"_s, u"bread"_s}),
            noteOf({u"Shopping"_s, u"milk, eggs, jam"_s, u"bread"_s})},
        {"a word removed there, typed here", noteOf({u"Shopping"_s, u"milk!"_s, u"bread"_s}),
            noteOf({u"Shopping"_s, u"milk"_s}), noteOf({u"Shopping"_s, u"milk!"_s})},
        {"a paragraph added on each side", noteOf({u"Shopping"_s, u"milk"_s, u"bread"_s, u"tea"_s}),
            noteOf({u"Shopping"_s, u"milk"_s, u"bread"_s, u"jam"_s}),
            noteOf({u"Shopping"_s, u"milk"_s, u"bread"_s, u"tea"_s, u"jam"_s})},
        {"a paragraph replaced on each side: two paragraphs", noteOf({u"Shopping"_s, u"milk"_s, u"tea"_s}),
            noteOf({u"Shopping"_s, u"milk"_s, u"jam"_s}),
            noteOf({u"Shopping"_s, u"milk"_s, u"tea"_s, u"jam"_s})},
        {"a paragraph replaced on each side, before another", noteOf({u"Shopping"_s, u"tea"_s, u"bread"_s}),
            noteOf({u"Shopping"_s, u"jam"_s, u"bread"_s}),
            noteOf({u"Shopping"_s, u"tea"_s, u"jam"_s, u"bread"_s})},
        {"a paragraph replaced here, two there", noteOf({u"Shopping"_s, u"milk"_s, u"tea"_s}),
            noteOf({u"Shopping"_s, u"milk"_s, u"jam"_s, u"rye"_s}),
            noteOf({u"Shopping"_s, u"milk"_s, u"tea"_s, u"jam"_s, u"rye"_s})},
        {"the same change on both sides", noteOf({u"Shopping"_s, u"milk, eggs"_s, u"bread"_s}),
            noteOf({u"Shopping"_s, u"milk, eggs"_s, u"bread"_s}),
            noteOf({u"Shopping"_s, u"milk, eggs"_s, u"bread"_s})},
        {"only one side changed", base, noteOf({u"Shopping"_s, u"milk"_s, u"rye"_s}),
            noteOf({u"Shopping"_s, u"milk"_s, u"rye"_s})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentMerge::merge(base, c.ours, c.theirs), c.merged);
    }
    // Another program's file in the note's place, and a line typed here in
    // a paragraph that file lacks: the typed line stays a line of its own.
    EXPECT_EQ(
        DocumentMerge::merge(noteOf({u"N0"_s, u"v255"_s}), noteOf({u"N0"_s, u"v270"_s}), noteOf({u"o25"_s}))
            .plainText(),
        u"o25\nv270"_s);
    // A line typed over here, and there a copy of an older version of it with a
    // line added: both versions of the line stay, and the added line whole.
    EXPECT_EQ(DocumentMerge::merge(noteOf({u"N4"_s, u"v399"_s}), noteOf({u"N4"_s, u"v404"_s}),
                  noteOf({u"N4"_s, u"v394"_s, u"o39"_s}))
                  .plainText(),
        u"N4\nv404\nv394\no39"_s);
}

TEST(DocumentMerge, StylesCarryOver)
{
    const RichDocument base = noteOf({u"Shopping"_s, u"milk"_s});
    RichDocument ours = noteOf({u"Shopping"_s, u"milk"_s, u"tea"_s});
    ours.paragraphs[1].runs[0].bold = true;
    RichDocument theirs = noteOf({u"Shopping"_s, u"jam"_s, u"milk and honey"_s});
    theirs.paragraphs[1].kind = BlockKind::check;
    theirs.paragraphs[1].checked = true;

    RichDocument expected = noteOf({u"Shopping"_s, u"jam"_s, u"milk and honey"_s, u"tea"_s});
    expected.paragraphs[1].kind = BlockKind::check;
    expected.paragraphs[1].checked = true;
    expected.paragraphs[2].runs = RunList {velto::Run(u"milk"_s, true), velto::Run(u" and honey"_s)};
    const RichDocument merged = DocumentMerge::merge(base, ours, theirs);
    EXPECT_EQ(merged, expected) << merged.encoded().toStdString();
}

// Both sides insert new words among the base's words and remove some of
// them: every inserted word is in the merge once, in its side's order, and
// every removed one is gone. Words are found as they are spelled: where both
// sides remove the spaces around one place, two words may end up side by
// side, but none loses or gains a letter. The same inputs always give the
// same merge.
TEST(DocumentMerge, NoWordOfEitherSideIsLostOrDoubled)
{
    std::mt19937 random(1996);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto name = [](const char* prefix, int n) {
        return QString::fromLatin1(prefix) + u"%1"_s.arg(n, 2, 10, QChar(u'0'));
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QStringList words;
        for (int i = 0, n = 1 + pick(30); i < n; ++i)
            words << name("base", i);
        // A paragraph ends after every fifth word of the base.
        const auto text = [&](const QStringList& list) {
            QStringList lines {u"Title"_s};
            QString line;
            for (const QString& word : list) {
                line += (line.isEmpty() ? QString() : u" "_s) + word;
                if (word.startsWith(u"base"_s) && word.mid(4).toInt() % 5 == 4) {
                    lines << line;
                    line.clear();
                }
            }
            lines << line;
            return noteOf(lines);
        };
        QSet<QString> removed;
        const auto edited = [&](const char* side) {
            QStringList list = words;
            for (int i = 0, n = pick(6); i < n && !list.isEmpty(); ++i)
                removed << list.takeAt(pick(int(list.size())));
            for (int i = 0, n = 1 + pick(8); i < n; ++i)
                list.insert(pick(int(list.size()) + 1), name(side, i));
            return list;
        };
        const QStringList ours = edited("aw");
        const QStringList theirs = edited("bw");

        const RichDocument merged = DocumentMerge::merge(text(words), text(ours), text(theirs));
        ASSERT_EQ(merged, DocumentMerge::merge(text(words), text(ours), text(theirs)));
        const QString found = merged.plainText();
        for (const QStringList& side : {ours, theirs}) {
            qsizetype last = -1;
            for (const QString& word : side) {
                if (removed.contains(word))
                    continue;
                ASSERT_EQ(found.count(word), 1)
                    << word.toStdString() << " in " << found.toStdString() << "\nbase "
                    << words.join(u' ').toStdString() << "\nours " << ours.join(u' ').toStdString()
                    << "\ntheirs " << theirs.join(u' ').toStdString();
                ASSERT_GT(found.indexOf(word), last)
                    << word.toStdString() << " out of its order in " << found.toStdString() << "\nbase "
                    << words.join(u' ').toStdString() << "\nours " << ours.join(u' ').toStdString()
                    << "\ntheirs " << theirs.join(u' ').toStdString();
                last = found.indexOf(word);
            }
        }
        for (const QString& word : removed)
            ASSERT_FALSE(found.contains(word)) << word.toStdString();
    }
}

} // namespace
} // namespace velto
