/*
 * Compares what the Markdown writer produces with literal expected text, working outwards from
 * inline runs and escaping to line-start guards, percent-encoding and media lines, and then to
 * whole bodies. Most tests loop over a table of inputs and expected strings, and a failure prints
 * the row's name or its input. Body tests go through markdownOf, which puts the paragraphs in a
 * RichDocument and writes it under a note id. The last two tests use no literal text: one compares
 * CanonicalParagraphs with the document canonical makes, and the other compares a body written
 * with the lines kept from the previous one with a body written without them.
 */
#include "core/NoteMarkdown.h"

#include "NoteMarkdownTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace velto;
using namespace velto::test;
namespace NM = velto::NoteMarkdown;

namespace {

Paragraph bodyPara(const char16_t* text)
{
    return para(BlockKind::body, {{text}});
}

// The id ends up in media paths such as ../Attachments/4F2A/a.png, so cases without media can
// leave the default.
QString markdownOf(QList<Paragraph> paragraphs, const char16_t* noteID = u"N")
{
    return NM::markdown(RichDocument(std::move(paragraphs)), q(noteID));
}

struct StringCase {
    const char16_t* input;
    const char16_t* expected;
};

} // namespace

// MARK: Inline runs

TEST(NoteMarkdownWrite, InlineRunsInBothForms)
{
    struct Case {
        const char* name;
        std::vector<R> runs;
        const char16_t* markdown;
        const char16_t* tags; // null: the same as the Markdown form
    };
    // Neighbouring runs keep a shared style open. In NeighboursShareWrappers the bold spans a and
    // b, so the four stars after b are the italic's end, the bold's end and the start of c's own
    // italic. A "!" is escaped only because a link follows it, since "![" would begin an image. At
    // the edges of a text only the outermost space or tab becomes a reference: of two leading
    // spaces the second stays plain.
    const Case cases[] = {
        {"EscapesOnlyWhatWouldBeMarkup", {{u"a_b _c 2*3 * x"}}, u"a_b \\_c 2\\*3 * x", nullptr},
        {"EdgeSpacesBecomeReferences", {{u" lead and trail "}}, u"&#32;lead and trail&#32;", nullptr},
        {"OnlyTheOuterUnitsAreReplaced", {{u"  x\t"}}, u"&#32; x&#9;", nullptr},
        {"DoubledEqualsAndEntities", {{u"x == y & z &amp; w"}}, u"x \\=\\= y & z \\&amp; w", nullptr},
        {"BangBeforeLinkIsEscaped", {{u"Wow!"}, {.text = u"site", .link = u"page(2)"}},
            u"Wow\\![site](page\\(2\\))", nullptr},
        {"LinkWithSpaceIsEnclosed", {{.text = u"x", .link = u"a b"}}, u"[x](<a b>)", nullptr},
        {"EnclosedLinkEscapesAngles", {{.text = u"x", .link = u"<a>(b)"}}, u"[x](<\\<a\\>(b)>)", nullptr},
        {"LinkEscapesBackslashAndEntity", {{.text = u"x", .link = u"a\\b&amp;c&d"}}, u"[x](a\\\\b\\&amp;c&d)",
            nullptr},
        {"ColouredBoldThenPlain", {{.text = u"red", .styles = "b", .color = u"red"}, {u" plain"}},
            u"<span f=\"red\">**red**</span> plain", u"<span f=\"red\"><b>red</b></span> plain"},
        {"NeighboursShareWrappers", {{u"a", "b"}, {u"b", "bi"}, {u"c", "i"}}, u"**a*b****c*",
            u"<b>a<i>b</i></b><i>c</i>"},
        {"Highlight", {{.text = u"hi", .highlight = u"yellow"}}, u"<span h=\"yellow\">hi</span>", nullptr},
        {"SpanAttributesInOrder",
            {{.text = u"x", .color = u"red", .highlight = u"yellow", .typeface = u"serif"}},
            u"<span f=\"red\" h=\"yellow\" y=\"serif\">x</span>", nullptr},
        {"LinkOutsideStyles", {{.text = u"a", .styles = "b", .link = u"u"}, {.text = u"b", .link = u"u"}},
            u"[**a**b](u)", u"[<b>a</b>b](u)"},
        {"AllStylesNestInOrder", {{u"x", "bisu"}}, u"***~~<u>x</u>~~***", u"<b><i><s><u>x</u></s></i></b>"},
        {"NoRunsNoText", {}, u"", nullptr},
    };
    for (const Case& c : cases) {
        // The flag picks the form: false writes stars and tildes, true writes b, i and s tags.
        // Underline, colour and other span attributes look the same in both, which is why so many
        // rows leave tags null.
        EXPECT_EQ(NM::writeInline(runs(c.runs), false), q(c.markdown)) << c.name;
        EXPECT_EQ(NM::writeInline(runs(c.runs), true), q(c.tags ? c.tags : c.markdown)) << c.name;
    }
}

// A star or underscore is escaped only where it could open or close a style. With spaces on both
// sides it stays, and so does an underscore inside a word, as in snake_case, but "a _b" and "2*3"
// get a backslash. A backslash is doubled before a space, before an escaped character and at the
// end of the text, while the one in C:\path stays single.
TEST(NoteMarkdownWrite, EscapeTextLooksAtNeighboursInTheRun)
{
    // An ampersand is escaped only when the text after it has the shape of a reference, whether or
    // not the name exists. Eight decimal or seven hex digits are too many for one, so those rows
    // come back unchanged. Line breaks turn into spaces because a paragraph has to stay on its
    // line. Markers such as "#" or "1." pass through here, as they matter only at the start of a
    // line and guardBlockStart deals with them.
    const StringCase cases[] = {
        {u"a * b", u"a * b"},
        {u"2*3", u"2\\*3"},
        {u"*a", u"\\*a"},
        {u"a ~ b ~", u"a ~ b \\~"},
        {u"snake_case 1_000", u"snake_case 1_000"},
        {u"a _ b", u"a _ b"},
        {u"a _b", u"a \\_b"},
        {u"a_ b", u"a\\_ b"},
        {u"_x_", u"\\_x\\_"},
        {u"a=b x = = y", u"a=b x = = y"},
        {u"==", u"\\=\\="},
        {u"C:\\path", u"C:\\path"},
        {u"a\\ b\\*c\\", u"a\\\\ b\\\\\\*c\\\\"},
        {u"&amp; &#169; &#x1F600; &anything;", u"\\&amp; \\&#169; \\&#x1F600; \\&anything;"},
        {u"& &#; &#12345678; &#x; &#x1234567; &a", u"& &#; &#12345678; &#x; &#x1234567; &a"},
        {u"<[]`", u"\\<\\[\\]\\`"},
        {u"a\nb\rc", u"a b c"},
        {u"# - > 1. +", u"# - > 1. +"},
    };
    for (const StringCase& c : cases)
        EXPECT_EQ(NM::escapeText(q(c.input)), q(c.expected)) << q(c.input).toStdString();
}

// The backslash goes before the character that makes the marker, so a numbered line gets it after
// the digits: "1. x" becomes "1\. x". A backslash before a digit would be no escape in Markdown
// and would show up as text.
TEST(NoteMarkdownWrite, GuardBlockStartEscapesOnlyRealMarkers)
{
    // The near misses matter as much as the markers: ten digits are too many for a list number,
    // seven hashes for a heading, and "1.5", "#tag" and "+1" have no space after the marker.
    // "1.&#32;" is left alone too, because the dot is followed by an ampersand and not by a space.
    // Lines made only of "=" or "-" are guarded since they would turn the line above into a
    // heading.
    const StringCase cases[] = {
        {u"1. x", u"1\\. x"},
        {u"12) x", u"12\\) x"},
        {u"2024.", u"2024\\."},
        {u"123456789.", u"123456789\\."},
        {u"1234567890. x", u"1234567890. x"},
        {u"1.5", u"1.5"},
        {u"1.&#32;", u"1.&#32;"},
        {u"# x", u"\\# x"},
        {u"######", u"\\######"},
        {u"#######", u"#######"},
        {u"#tag", u"#tag"},
        {u"+1", u"+1"},
        {u"+", u"\\+"},
        {u"- x", u"\\- x"},
        {u"*\tx", u"\\*\tx"},
        {u">", u"\\>"},
        {u">x", u"\\>x"},
        {u"---", u"\\---"},
        {u"- - -", u"\\- - -"},
        {u"_ _ _", u"\\_ _ _"},
        {u"--x", u"--x"},
        {u"--", u"\\--"},
        {u"=", u"\\="},
        {u"== \t", u"\\== \t"},
        {u"=x", u"=x"},
        {u"", u""},
    };
    for (const StringCase& c : cases)
        EXPECT_EQ(NM::guardBlockStart(q(c.input)), q(c.expected)) << q(c.input).toStdString();
}

// Encoding works on UTF-8 bytes, so one character can give several groups: é gives two and the
// emoji four. The percent sign is encoded itself, which keeps decoding unambiguous, and so is the
// slash, which keeps a name within one path segment.
TEST(NoteMarkdownWrite, PercentEncodeKeepsOnlyUnreservedBytes)
{
    EXPECT_EQ(NM::percentEncode(u"é%/"), u"%C3%A9%25%2F");
    EXPECT_EQ(NM::percentEncode(u"aZ09-._~ \U0001F600"), u"aZ09-._~%20%F0%9F%98%80");
}

// Each line is checked in both directions: mediaMarkdown must write it, and readBody must turn it
// back into the same single paragraph. The quoted title holds just the values that are set, so a
// size of 0 is still written as sz=0, and a plain image with no values has no title at all. Unlike
// in inline runs, spaces at the edges of the label stay plain.
TEST(NoteMarkdownWrite, MediaLines)
{
    struct Case {
        Media media;
        const char16_t* noteID;
        const char16_t* line;
    };
    const Case cases[] = {
        {Media(u"a.png"_qs, MediaType::image), u"4F2A", u"![](../Attachments/4F2A/a.png)"},
        {Media(u"photo one.jpg"_qs, MediaType::image, 0.5), u"4F2A",
            u"![](../Attachments/4F2A/photo%20one.jpg \"w=0.5\")"},
        {Media(u"clip.mov"_qs, MediaType::video, std::nullopt, std::nullopt, 1.7778, u"Clip [final]"_qs,
             1048576),
            u"4F2A", u"[Clip \\[final\\]](../Attachments/4F2A/clip.mov \"m=video ar=1.7778 sz=1048576\")"},
        {Media(
             u"report.pdf"_qs, MediaType::file, std::nullopt, MediaAlign::end, std::nullopt, u"Q3 report"_qs),
            u"4F2A", u"[Q3 report](../Attachments/4F2A/report.pdf \"m=file al=end\")"},
        {Media(u"é.png"_qs, MediaType::image, 0.25, MediaAlign::start, 2, u" *x* "_qs, 0), u"Trip notes",
            u"![ \\*x\\* ](../Attachments/Trip%20notes/%C3%A9.png \"w=0.25 al=start ar=2 sz=0\")"},
    };
    for (const Case& c : cases) {
        const Paragraph p = Paragraph::attachment(c.media);
        EXPECT_EQ(NM::mediaMarkdown(p, q(c.noteID)), q(c.line));
        EXPECT_EQ(NM::readBody(q(c.line)), QList<Paragraph> {p}) << q(c.line).toStdString();
    }
    // Without a Media there is nothing to link to, so the line is empty. In a body, such a
    // paragraph is written as an empty body paragraph.
    EXPECT_EQ(NM::mediaMarkdown(Paragraph(BlockKind::media), u"4F2A"), u"");
}

// MARK: Body

TEST(NoteMarkdownWriteBody, TextLinesOfEveryKind)
{
    struct Case {
        const char* name;
        Paragraph paragraph;
        const char16_t* line;
    };
    // Indents are two spaces a level and stop at level three, so a bullet at level 7 gets six
    // spaces; quotes and body text drop theirs. Hashes at the end of a heading are escaped after a
    // space or tab, where Markdown would take them for a closing sequence, but not in "C#". An
    // empty bullet is a star, since a lone "-" below text would read as a heading underline. Bold
    // that ends in a space needs tags, because "**" after a space cannot close.
    const Case cases[] = {
        {"Title", para(BlockKind::title, {{u"Trip plan"}}), u"# Trip plan"},
        {"ItalicInBody", para(BlockKind::body, {{u"Bring "}, {u"two", "i"}, {u" maps"}}),
            u"Bring *two* maps"},
        {"HeadingClosingHash", para(BlockKind::heading, {{u"Issue #"}}), u"## Issue \\#"},
        {"HeadingOfHashes", para(BlockKind::heading, {{u"###"}}), u"## \\###"},
        {"HashAfterLetter", para(BlockKind::heading, {{u"C#"}}), u"## C#"},
        {"H6ClosingHashesAfterTab", para(BlockKind::h6, {{u"x\t##"}}), u"###### x\t\\##"},
        {"ListMarkerInBody", bodyPara(u"1. not a list"), u"1\\. not a list"},
        {"NumberAtLevelZero", para(BlockKind::number, {{u"Passport"}}), u"1. Passport"},
        {"NumberAtLevelOne", para(BlockKind::number, {{u"Copy"}}, 1), u"  1. Copy"},
        {"CheckedItem", para(BlockKind::check, {{u"Booked"}}, 0, true), u"- [x] Booked"},
        {"OpenItemAtLevelThree", para(BlockKind::check, {{u"x"}}, 3), u"      - [ ] x"},
        {"EmptyCheckItem", para(BlockKind::check), u"- [ ]"},
        {"EmptyBulletAtIndentTwo", para(BlockKind::bullet, {}, 2), u"    *"},
        {"BulletIndentCapped", para(BlockKind::bullet, {{u"deep"}}, 7), u"      - deep"},
        {"EmptyQuote", para(BlockKind::quote), u">"},
        {"QuoteIgnoresIndent", para(BlockKind::quote, {{u"> x"}}, 2), u"> \\> x"},
        {"BodyIgnoresIndent", Paragraph(BlockKind::body, 2, false, runs({{u"x"}})), u"x"},
        {"EmptyTitle", para(BlockKind::title), u"#"},
        {"BodyRuleLookalike", bodyPara(u"---"), u"\\---"},
        {"Rule", Paragraph::rule(), u"***"},
        {"BoldBeforeSpaceNeedsTags", para(BlockKind::body, {{u"bold ", "b"}, {u"next"}}),
            u"<b>bold </b>next"},
        {"ObjectBetweenEqualStylesIsWrapped", para(BlockKind::body, {{u"a", "b"}, {u"\uFFFC"}, {u"b", "b"}}),
            u"<span><b>ab</b></span>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markdownOf({c.paragraph}), q(c.line) + u'\n') << c.name;
}

// A level's count goes on across deeper items, but a shallower item resets the deeper counts. In
// {0, 1, 1, 0, 1} the outer items are 1 and 2, while the inner ones count 1, 2 and then start
// again at 1. Capping the indent comes before counting: levels 5 and 3 both end up at level three
// and become 1 and 2 of one list.
TEST(NoteMarkdownWriteBody, NumbersCountPerLevelAndRestart)
{
    // A negative level is no level but the place where the between paragraph goes.
    const auto numbers = [](std::vector<int> levels, std::optional<Paragraph> between = std::nullopt) {
        QList<Paragraph> paragraphs;
        for (const int level : levels) {
            if (level < 0 && between)
                paragraphs.append(*between);
            else
                paragraphs.append(para(BlockKind::number, {{u"x"}}, level));
        }
        return markdownOf(paragraphs);
    };
    EXPECT_EQ(numbers({0, 1, 1, 0, 1}), u"1. x\n  1. x\n  2. x\n2. x\n  1. x\n");
    EXPECT_EQ(numbers({2, 0, 2}), u"    1. x\n1. x\n    1. x\n");
    EXPECT_EQ(numbers({0, 0, 5, 3}), u"1. x\n2. x\n      1. x\n      2. x\n");
    // A paragraph of another kind ends the list, even a bullet at the same level, so the item
    // after it is 1 again and not 3.
    const struct {
        const char* name;
        Paragraph between;
        const char16_t* middle;
    } breakers[] = {
        {"EmptyBody", para(BlockKind::body), u"\n\n"},
        {"Body", bodyPara(u"y"), u"y\n"},
        {"Quote", para(BlockKind::quote, {{u"y"}}), u"> y\n"},
        {"Bullet", para(BlockKind::bullet, {{u"y"}}), u"- y\n"},
    };
    for (const auto& b : breakers)
        EXPECT_EQ(numbers({0, 0, -1, 0}, b.between), u"1. x\n2. x\n"_qs + q(b.middle) + u"1. x\n"_qs)
            << b.name;
}

// A group of empty paragraphs takes one empty line more than it has paragraphs: one between a and
// b leaves two empty lines, three leave four. A document without paragraphs is written like the
// empty document, as a lone empty title.
TEST(NoteMarkdownWriteBody, EmptyParagraphsAreGroupsOfEmptyLines)
{
    EXPECT_EQ(NM::markdown(RichDocument::empty(), u"N"), u"#\n");
    EXPECT_EQ(NM::markdown(RichDocument::raw(1, {}), u"N"), u"#\n");
    EXPECT_EQ(markdownOf({para(BlockKind::body)}), u"\n\n");
    EXPECT_EQ(markdownOf({bodyPara(u"a"), para(BlockKind::body), bodyPara(u"b")}), u"a\n\n\nb\n");
    const Paragraph empty = para(BlockKind::body);
    EXPECT_EQ(markdownOf({bodyPara(u"a"), empty, empty, empty, bodyPara(u"b")}), u"a\n\n\n\n\nb\n");
    // Media that cannot be kept is an empty body paragraph.
    EXPECT_EQ(markdownOf(
                  {bodyPara(u"a"), Paragraph::attachment(Media(u".."_qs, MediaType::image)), bodyPara(u"b")}),
        u"a\n\n\nb\n");
    EXPECT_EQ(markdownOf({bodyPara(u"a"), Paragraph(BlockKind::media), bodyPara(u"b")}), u"a\n\n\nb\n");
}

// The fence is one backtick longer than the longest run inside the group, and at least three long:
// two backticks in the text still give three, four give five. Text inside is written as it stands,
// so "*" and "<b>" get no escapes, and an empty mono paragraph is just an empty line within the
// fence.
TEST(NoteMarkdownWriteBody, MonoGroupsShareOneFenceLongerThanAnyBacktickRun)
{
    const Paragraph ticks = para(BlockKind::mono, {{u"a``b"}});
    EXPECT_EQ(markdownOf({ticks, para(BlockKind::mono, {{u"plain"}})}), u"```\na``b\nplain\n```\n");
    EXPECT_EQ(markdownOf({para(BlockKind::mono, {{u"x````"}}), para(BlockKind::mono),
                  para(BlockKind::mono, {{u"*"}})}),
        u"`````\nx````\n\n*\n`````\n");
    // Two groups apart, each with its own fence.
    EXPECT_EQ(markdownOf({ticks, bodyPara(u"t"), para(BlockKind::mono, {{u" <b>"}})}),
        u"```\na``b\n```\nt\n```\n <b>\n```\n");
}

// An unpaired surrogate has no UTF-8 form, so the writer puts U+FFFD in its place, whether it is
// the high or the low half.
TEST(NoteMarkdownWriteBody, MediaAndUnpairedSurrogates)
{
    const Paragraph image = Paragraph::attachment(Media(u"a b.png"_qs, MediaType::image));
    EXPECT_EQ(markdownOf({bodyPara(u"x"), image}, u"4F2A"), u"x\n![](../Attachments/4F2A/a%20b.png)\n");
    EXPECT_EQ(markdownOf({bodyPara(u"a\xD800")}), u"a\uFFFD\n");
    // Made canonical and repaired both: same-style runs merged, the indent dropped.
    EXPECT_EQ(markdownOf({para(BlockKind::body, {{u"a"}, {u"\xDC00"}}, 2)}), u"a\uFFFD\n");
}

// Writing a long note reads its canonical paragraphs where they stand and
// makes only the others, rather than copying the note.
TEST(NoteMarkdownWriteBody, CanonicalParagraphsAreReadInPlace)
{
    // The first and last paragraphs are canonical already. The image and the bullet, whose two
    // runs share one style and must be merged, have to be made anew.
    const RichDocument doc({bodyPara(u"a"), Paragraph::attachment(Media(u"i.png"_qs, MediaType::image)),
        para(BlockKind::bullet, {{u"b"}, {u"c"}}), bodyPara(u"d")});
    const RichDocument made = NM::canonical(doc);
    const NM::CanonicalParagraphs paragraphs(doc);
    // The loop indexes both lists, so a difference in size has to stop the test here.
    ASSERT_EQ(paragraphs.size(), made.paragraphs.size());
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        EXPECT_EQ(paragraphs[i], made.paragraphs.at(i)) << i;
        // Equal addresses prove that no copy was made. It also means that doc has to outlive
        // paragraphs and stay unchanged while they are read.
        EXPECT_EQ(&paragraphs[i] == &doc.paragraphs.at(i), i == 0 || i == 3) << i;
    }
}

// A body written with the lines of the last one is the body written afresh,
// whatever changed between them: paragraphs typed into, added and taken out
// at either end or in the middle, renumbered by an item put in before them,
// or turned into another kind, among groups of empty and mono paragraphs.
TEST(NoteMarkdownWriteBody, LinesTakenFromTheLastBodyWriteTheSameBody)
{
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing step
    // number can be reproduced.
    std::mt19937 rng(3);
    const auto paragraph = [&rng]() {
        // Body and number stand twice to come up more often, which makes renumbering and broken
        // lists frequent.
        const BlockKind kinds[] = {BlockKind::body, BlockKind::body, BlockKind::number, BlockKind::number,
            BlockKind::bullet, BlockKind::check, BlockKind::mono, BlockKind::heading, BlockKind::quote,
            BlockKind::rule};
        const BlockKind kind = kinds[rng() % std::size(kinds)];
        if (kind == BlockKind::rule)
            return Paragraph::rule();
        // These texts stress what a kept line depends on: text that needs escapes, backticks
        // inside a mono group and an unpaired surrogate that has to be repaired. The empty text
        // becomes a paragraph with no runs.
        const char16_t* texts[] = {u"", u"a", u"*b*", u"1. c", u"d``e", u"\xD800"};
        const char16_t* text = texts[rng() % std::size(texts)];
        const char* styles = rng() % 3 == 0 ? "b" : "";
        return *text ? para(kind, {{text, styles}}, qint64(rng() % 2)) : para(kind, {}, qint64(rng() % 2));
    };
    QList<Paragraph> paragraphs;
    for (int i = 0; i < 60; ++i)
        paragraphs.append(paragraph());
    // Kept across all the steps, so every write starts from the lines the step before left behind.
    NM::WrittenLines lines;
    for (int step = 0; step < 300; ++step) {
        // The position may be one past the end, which is valid for an insert only; the other two
        // cases check it and do nothing there. Removal also keeps the last paragraph, so the list
        // never runs empty.
        const qsizetype at = qsizetype(rng() % quint32(paragraphs.size() + 1));
        switch (rng() % 4) {
        case 0:
            paragraphs.insert(at, paragraph());
            break;
        case 1:
            if (at < paragraphs.size() && paragraphs.size() > 1)
                paragraphs.remove(at);
            break;
        default:
            if (at < paragraphs.size())
                paragraphs[at] = paragraph();
            break;
        }
        const RichDocument doc(paragraphs);
        ASSERT_EQ(NM::markdown(doc, u"N", &lines), NM::markdown(doc, u"N")) << "step " << step;
    }
}
