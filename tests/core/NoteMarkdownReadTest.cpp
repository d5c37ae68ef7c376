/*
 * Feeds Markdown text to the NoteMarkdown readers and compares the result with runs and paragraphs
 * built by the test helpers. Most tests are tables walked by one loop: inline rows go through
 * parseInline, link tails through parseLinkTail and block rows through readBody. Later tests pass
 * hand-built or freshly read documents through canonical, which drops what a paragraph may not
 * carry and merges equal runs. The final test also writes a document with markdown() and reads it
 * back. No test leaves state for another, so they can run in any order.
 */
#include "core/NoteMarkdown.h"

#include "NoteMarkdownTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velto;
using namespace velto::test;
namespace NM = velto::NoteMarkdown;

namespace {

// One row of an inline table. The name is printed when the row fails, and it states the rule that
// the row pins down.
struct InlineCase {
    const char* name;
    const char16_t* input;
    // Runs in reading order. An empty list means that no run comes out at all, which differs from
    // one run with empty text.
    std::vector<R> expected;
};

// EXPECT lets the loop go on after a failing row, so one pass reports each broken rule. A failure
// is reported at the line in this helper whichever test called it, so the case name is what leads
// back to the row.
void expectInline(const std::vector<InlineCase>& cases)
{
    for (const InlineCase& c : cases)
        EXPECT_EQ(NM::parseInline(q(c.input)), runs(c.expected)) << c.name;
}

} // namespace

// MARK: Inline text

TEST(NoteMarkdownInline, EmphasisAndDelimiterRuns)
{
    // Stars pair from the inside out, so what is left of a longer run prints on its outer side: in
    // "***a**" two stars make bold and the third prints before it. In "*foo**bar*" the inner run
    // could both open and close, and 1 + 2 is a multiple of three, so it may not pair with either
    // single star; those two pair with each other and the "**" stays as text. An emoji next to a
    // star is two UTF-16 units, so the neighbour must be read as a whole pair, on the right in one
    // row and on the left in the other.
    expectInline({
        {"ItalicStar", u"*a*", {{u"a", "i"}}},
        {"BoldStars", u"**a**", {{u"a", "b"}}},
        {"TripleStarsAreOneBoldItalicRun", u"***a***", {{u"a", "bi"}}},
        {"ItalicUnderscore", u"_a_", {{u"a", "i"}}},
        {"IntrawordUnderscoresStayLiteral", u"a_b_c", {{u"a_b_c"}}},
        {"IntrawordStarsEmphasise", u"a*b*c", {{u"a"}, {u"b", "i"}, {u"c"}}},
        {"UnmatchedOpeningStarPrintsBefore", u"**a*", {{u"*"}, {u"a", "i"}}},
        {"UnmatchedClosingStarPrintsAfter", u"*a**", {{u"a", "i"}, {u"*"}}},
        {"LeftoverOpenerPrintsOutsideBold", u"***a**", {{u"*"}, {u"a", "b"}}},
        {"NestedEmphasisInsideItalic", u"*foo**bar**baz*", {{u"foo", "i"}, {u"bar", "bi"}, {u"baz", "i"}}},
        {"RuleOfThreeKeepsInnerRunLiteral", u"*foo**bar*", {{u"foo**bar", "i"}}},
        {"StarBetweenSpacesIsLiteral", u"a * b *", {{u"a * b *"}}},
        {"PunctuationAfterWordDoesNotOpen", u"a*\"b\"*", {{u"a*\"b\"*"}}},
        {"AstralSymbolCountsAsPunctuation", u"a*\U0001F600*", {{u"a*\U0001F600*"}}},
        {"AstralSymbolBeforeDelimiterCountsAsPunctuation", u"*\U0001F600*a", {{u"*\U0001F600*a"}}},
        {"RightToLeftWordsEmphasise", u"**\u05E9\u05DC\u05D5\u05DD** \u0645",
            {{u"\u05E9\u05DC\u05D5\u05DD", "b"}, {u" \u0645"}}},
        {"Strikethrough", u"~~a~~", {{u"a", "s"}}},
        {"SingleTildesStayLiteral", u"~a~", {{u"~a~"}}},
        {"TripleTildesStayLiteral", u"~~~a~~~", {{u"~~~a~~~"}}},
        {"StrikeCloserAfterSpaceIsLiteral", u"~~a ~~", {{u"~~a ~~"}}},
        {"DoubleEqualsHighlights", u"==a==", {{.text = u"a", .highlight = u"yellow"}}},
        {"SingleEqualsStayLiteral", u"=a=", {{u"=a="}}},
        {"EscapedStarTakesNoPart", u"\\*a*", {{u"*a*"}}},
        {"BackslashBeforeLetterStays", u"\\a\\", {{u"\\a\\"}}},
        {"EmptyInputGivesNoRuns", u"", {}},
    });
}

// A code span ends at the next backtick run of exactly the opener's length. In "`a``b`" the double
// run in the middle is passed over and the last single one closes. When no such run follows, the
// opener prints as text and reading goes on behind it, which is why "*b*" still turns italic in
// the last row.
TEST(NoteMarkdownInline, CodeSpans)
{
    // One space is taken from each side, unless the content is nothing but spaces. A backslash has
    // no force inside a span, so the one before the closing backtick is content and the span still
    // closes. Outside a span it escapes just one backtick, and the next one may open.
    expectInline({
        {"CodeSpanIsMono", u"`a`", {{.text = u"a", .typeface = u"mono"}}},
        {"OneSpaceStrippedEachSide", u"` a `", {{.text = u"a", .typeface = u"mono"}}},
        {"OnlySpacesAreKept", u"`  `", {{.text = u"  ", .typeface = u"mono"}}},
        {"NothingInsideIsInterpreted", u"x`*a* &amp; \\`",
            {{u"x"}, {.text = u"*a* &amp; \\", .typeface = u"mono"}}},
        {"CloserMustMatchLength", u"``a`", {{u"``a`"}}},
        {"LongerRunsArePassedOver", u"`a``b`", {{.text = u"a``b", .typeface = u"mono"}}},
        {"EscapedBacktickStillOpensFromTheNextOne", u"\\``a`", {{u"`"}, {.text = u"a", .typeface = u"mono"}}},
        {"UnclosedRunIsLiteral", u"`a *b*", {{u"`a "}, {u"b", "i"}}},
    });
}

// A bracket pair turns into a link only when a complete tail follows; otherwise its characters
// print as written. Once an inner link is made, an earlier "[" can no longer start one, so in
// "[[a](b)](c)" the outer bracket and "](c)" come out as text. An outer "![" still completes, but
// the inner link keeps its own target, so b wins and c is dropped.
TEST(NoteMarkdownInline, LinksAndBrackets)
{
    // Emphasis inside the brackets is settled apart from what stands outside. In "*[a*](b)" the
    // two stars therefore can't pair and both print, the second one as part of the linked text. An
    // empty destination still uses up the brackets but leaves plain text without a link.
    expectInline({
        {"LinkGivesLinkedText", u"[a](b)", {{.text = u"a", .link = u"b"}}},
        {"ImageReadsAsLink", u"![a](b)", {{.text = u"a", .link = u"b"}}},
        {"BracketsWithoutTailAreLiteral", u"[a]", {{u"[a]"}}},
        {"UnclosedTailIsLiteral", u"[a](b", {{u"[a](b"}}},
        {"EmptyDestinationDropsBracketsAndLink", u"[a]()", {{u"a"}}},
        {"EmphasisInsideLink", u"[*a*](b)", {{.text = u"a", .styles = "i", .link = u"b"}}},
        {"EmphasisCannotCrossLinkText", u"*[a*](b)", {{u"*"}, {.text = u"a*", .link = u"b"}}},
        {"OuterBracketDeactivatedByInnerLink", u"[[a](b)](c)",
            {{u"["}, {.text = u"a", .link = u"b"}, {u"](c)"}}},
        {"ImageBracketSurvivesInnerLink", u"![[a](b)](c)", {{.text = u"a", .link = u"b"}}},
        {"AngleDestinationKeepsSpaces", u"[a](<b c>)", {{.text = u"a", .link = u"b c"}}},
        {"TitleIsDropped", u"[a](b 't')", {{.text = u"a", .link = u"b"}}},
        {"TitleRightAfterAngleDestination", u"[a](<b>'t')", {{.text = u"a", .link = u"b"}}},
        {"ParenthesesNestInDestination", u"[a](a(b)c)", {{.text = u"a", .link = u"a(b)c"}}},
        {"UnbalancedParenthesesAreLiteral", u"[a](a(b)", {{u"[a](a(b)"}}},
        {"EscapesAndEntitiesInDestination", u"[a](b\\)&amp;c)", {{.text = u"a", .link = u"b)&c"}}},
        {"ParenthesisTitleRejectsNestedOpen", u"[a](b (t(x)))", {{u"[a](b (t(x)))"}}},
        {"TwoLinks", u"[a](b)[c](d)", {{.text = u"a", .link = u"b"}, {.text = u"c", .link = u"d"}}},
    });
}

// Tags pair through a list of open ones. In "<b><i>x</b></i>" the "</b>" reaches back past "<i>",
// which is given up and prints as text, and the later "</i>" finds nothing open and prints too.
// Tags and stars don't have to nest in each other: in "<b>a*b</b>c*" the b is both bold and
// italic.
TEST(NoteMarkdownInline, AutolinksEntitiesAndTags)
{
    // Numeric entities are limited by digit count first and by value second. "&#1234567;" has an
    // accepted seven digits but lies above the last code point, 1114111, so it becomes U+FFFD;
    // "&#12345678;" has eight digits and stays text, as does a hex entity with seven. Entity names
    // are case-sensitive, while tag names are not. A span with unusable values still disappears
    // from the text and merely adds no style.
    expectInline({
        {"Autolink", u"<xy:abc>", {{.text = u"xy:abc", .link = u"xy:abc"}}},
        {"OneLetterSchemeIsNoAutolink", u"<x:abc>", {{u"<x:abc>"}}},
        {"EmptyAutolinkPath", u"<xy:>", {{.text = u"xy:", .link = u"xy:"}}},
        {"SpaceEndsAutolink", u"<xy:a b>", {{u"<xy:a b>"}}},
        {"MailAddressIsLiteral", u"<me@example.com>", {{u"<me@example.com>"}}},
        {"NamedEntity", u"&amp;&lt;&gt;&quot;&apos;&nbsp;", {{u"&<>\"'\u00A0"}}},
        {"DecimalEntity", u"&#65;", {{u"A"}}},
        {"AstralEntity", u"&#128512;&#x1F600;", {{u"\U0001F600\U0001F600"}}},
        {"HexEntityEitherCase", u"&#x41;&#X41;", {{u"AA"}}},
        {"NulAndSurrogateEntitiesAreReplaced", u"&#0;&#xD800;&#1234567;", {{u"\uFFFD\uFFFD\uFFFD"}}},
        {"UnknownOrMalformedEntitiesAreLiteral", u"&copy; &AMP; &amp &#x; &#x1234567; &#12345678;",
            {{u"&copy; &AMP; &amp &#x; &#x1234567; &#12345678;"}}},
        {"BoldTag", u"<b>x</b>", {{u"x", "b"}}},
        {"TagsPairByCanonicalName", u"<strong>x</b><EM>y</i>", {{u"x", "b"}, {u"y", "i"}}},
        {"MatchedCloseDiscardsInnerOpenTags", u"<b><i>x</b></i>", {{u"<i>x", "b"}, {u"</i>"}}},
        {"UnderlineAndStrikeTags", u"<u>x</u><del>y</del>", {{u"x", "u"}, {u"y", "s"}}},
        {"MarkTagHighlights", u"<mark>x</mark>", {{.text = u"x", .highlight = u"yellow"}}},
        {"SpanColour", u"<span f='red'>x</span>", {{.text = u"x", .color = u"red"}}},
        {"SpanTypefaceAndHighlight", u"<span y=\"mono\" h='blue'>x</span>",
            {{.text = u"x", .highlight = u"blue", .typeface = u"mono"}}},
        {"HyphenatedAttributeReadsLastWord", u"<span data-f='red'>x</span>",
            {{.text = u"x", .color = u"red"}}},
        {"InvalidSpanValuesStyleNothing", u"<span f=red h='nope'>x</span>", {{u"x"}}},
        {"TagsWithAttributesOrSlashAreLiteral", u"<b class='x'>x</b><b/><h1>",
            {{u"<b class='x'>x</b><b/><h1>"}}},
        {"EmptyPairPrintsNothing", u"<b></b>", {}},
        {"StylesOverlapFreely", u"<b>a*b</b>c*", {{u"a", "b"}, {u"b", "bi"}, {u"c", "i"}}},
        {"InnerSpanWinsAndOuterReturns", u"<span f='red'>a<span f='blue'>b</span>c</span>",
            {{.text = u"a", .color = u"red"}, {.text = u"b", .color = u"blue"},
                {.text = u"c", .color = u"red"}}},
    });
}

// Tests the part of a link from its opening parenthesis on. The number in an expected tail is the
// position just past the closing parenthesis: "(b 't')x" gives 7 and leaves the x unread. Escapes
// count with their backslash, so "(a\(b)" ends at 6 although the destination a(b has only three
// characters.
TEST(NoteMarkdownInline, LinkTails)
{
    const struct {
        const char16_t* input;
        // Having no tail differs from having an empty one: "()" is a valid tail with an empty
        // destination, whereas "(b" is none. The rejected rows cover a missing closer, a bare "<"
        // inside angle brackets, text after the title and a control character in the destination.
        std::optional<NM::LinkTail> tail;
    } cases[] = {
        {u"(b)", NM::LinkTail {"b", std::nullopt, 3}},
        {u"(<b c>)", NM::LinkTail {"b c", std::nullopt, 7}},
        {u"(b 't')x", NM::LinkTail {"b", "t", 7}},
        {u"(<b>'t')", NM::LinkTail {"b", "t", 8}},
        {u"( b \"t\\\"x\" )", NM::LinkTail {"b", "t\"x", 12}},
        {u"(b (t))", NM::LinkTail {"b", "t", 7}},
        {u"(a(b)c)", NM::LinkTail {"a(b)c", std::nullopt, 7}},
        {u"()", NM::LinkTail {"", std::nullopt, 2}},
        {u"(a\\(b)", NM::LinkTail {"a(b", std::nullopt, 6}},
        {u"(<a\\>b>)", NM::LinkTail {"a>b", std::nullopt, 8}},
        {u"(a(b)", std::nullopt},
        {u"(b", std::nullopt},
        {u"(<b)", std::nullopt},
        {u"(<a<b>)", std::nullopt},
        {u"(b 't)", std::nullopt},
        {u"(b 't' x)", std::nullopt},
        {u"(a\u0001b)", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::parseLinkTail(q(c.input), 0), c.tail) << q(c.input).toStdString();
}

// MARK: Blocks

TEST(NoteMarkdownBlocks, LinesBlankLinesAndSetextUnderlines)
{
    // A gap of n blank lines gives n - 1 empty paragraphs, because the first one merely separates.
    // Three line feeds make three blank lines, as the last feed starts no further line, and so
    // give two paragraphs. An underline needs a plain text line directly above it. In "a\n-\n-"
    // the first dash turns a into a heading, which is no target any more, so the second dash is an
    // empty bullet. In the wrapper row the line starts with a tag, so its dash is not seen as a
    // marker, and inline reading then removes the tag.
    const struct {
        const char* name;
        const char16_t* body;
        QList<Paragraph> expected;
    } cases[] = {
        {"EmptyBodyGivesNothing", u"", {}},
        {"OneBlankLineGivesNothing", u" \t", {}},
        {"ThreeLineFeedsGiveTwoEmptyParagraphs", u"\n\n\n",
            {plainPara(BlockKind::body), plainPara(BlockKind::body)}},
        {"EachLineIsAParagraph", u"a\nb\n",
            {plainPara(BlockKind::body, u"a"), plainPara(BlockKind::body, u"b")}},
        {"OneBlankLineSeparates", u"a\n\nb",
            {plainPara(BlockKind::body, u"a"), plainPara(BlockKind::body, u"b")}},
        {"SecondBlankLineIsAnEmptyParagraph", u"a\n\n\nb",
            {plainPara(BlockKind::body, u"a"), plainPara(BlockKind::body), plainPara(BlockKind::body, u"b")}},
        {"LeadingBlankLines", u"\n\na", {plainPara(BlockKind::body), plainPara(BlockKind::body, u"a")}},
        {"SetextTitle", u"Title\n===", {plainPara(BlockKind::title, u"Title")}},
        {"SetextHeadingFromOneDash", u"a\n-", {plainPara(BlockKind::heading, u"a")}},
        {"BlankLineBreaksSetext", u"a\n\n---", {plainPara(BlockKind::body, u"a"), Paragraph::rule()}},
        {"DividerFirst", u"---", {Paragraph::rule()}},
        {"ListItemIsNoSetextTarget", u"- a\n---", {plainPara(BlockKind::bullet, u"a"), Paragraph::rule()}},
        {"UnderlineUsedOnce", u"a\n-\n-",
            {plainPara(BlockKind::heading, u"a"), plainPara(BlockKind::bullet)}},
        {"IndentedLineIsPlainText", u"     code", {plainPara(BlockKind::body, u"code")}},
        {"SpacedDivider", u" * * *\t", {Paragraph::rule()}},
        {"SpanWrapperHidesBlockSyntax", u"<span>- a</span>", {plainPara(BlockKind::body, u"- a")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::readBody(q(c.body)), c.expected) << c.name;
}

// Gives a paragraph an explicit list number, which plainPara has no parameter for. It works on a
// copy and returns it, so the call fits inside a table row.
Paragraph startingAt(Paragraph p, qint64 start)
{
    p.start = start;
    return p;
}

// List depth counts two spaces or one tab as a level and stops at 3, so eight spaces give 3 and
// not 4. Four spaces keep a "#" from starting a heading but don't stop a bullet. An item number
// may have nine digits; with ten the line is plain text. A check box needs a bullet marker before
// it and a space or the line's end after it. A closing "#" counts only after a space, so "# a#"
// keeps it.
TEST(NoteMarkdownBlocks, HeadingsQuotesAndLists)
{
    const struct {
        const char16_t* line;
        // Each row gives exactly one paragraph. The loop wraps it in a list, so a line that splits
        // in two or yields nothing fails as well.
        Paragraph expected;
    } cases[] = {
        {u"# a #", plainPara(BlockKind::title, u"a")},
        {u"## a", plainPara(BlockKind::heading, u"a")},
        {u"### a ###  ", plainPara(BlockKind::subheading, u"a")},
        {u"###### a", plainPara(BlockKind::h6, u"a")},
        {u"####### a", plainPara(BlockKind::body, u"####### a")},
        {u"#a", plainPara(BlockKind::body, u"#a")},
        {u"# a#", plainPara(BlockKind::title, u"a#")},
        {u"#", plainPara(BlockKind::title)},
        {u"## #", plainPara(BlockKind::heading)},
        {u"    # a", plainPara(BlockKind::body, u"# a")},
        {u"> a", plainPara(BlockKind::quote, u"a")},
        {u">a", plainPara(BlockKind::quote, u"a")},
        {u"> > a", plainPara(BlockKind::quote, u"> a")},
        {u"- a", plainPara(BlockKind::bullet, u"a")},
        {u"* a", plainPara(BlockKind::bullet, u"a")},
        {u"+ a", plainPara(BlockKind::bullet, u"a")},
        {u"  - a", plainPara(BlockKind::bullet, u"a", 1)},
        {u"\t- a", plainPara(BlockKind::bullet, u"a", 1)},
        {u"        - a", plainPara(BlockKind::bullet, u"a", 3)},
        {u"1. a", plainPara(BlockKind::number, u"a")},
        {u"123456789) a", startingAt(plainPara(BlockKind::number, u"a"), 123456789)},
        {u"-", plainPara(BlockKind::bullet)},
        {u"- [x] a", plainPara(BlockKind::check, u"a", 0, true)},
        {u"- [X]", plainPara(BlockKind::check, u"", 0, true)},
        {u"- [ ]", plainPara(BlockKind::check)},
        {u"- [x]a", plainPara(BlockKind::bullet, u"[x]a")},
        {u"1. [x] a", plainPara(BlockKind::number, u"[x] a")},
        {u"-a", plainPara(BlockKind::body, u"-a")},
        {u"1.5", plainPara(BlockKind::body, u"1.5")},
        {u"1234567890. a", plainPara(BlockKind::body, u"1234567890. a")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::readBody(q(c.line)), QList<Paragraph> {c.expected}) << q(c.line).toStdString();
}

// Lines inside a fence are taken as they stand: a blank line is a paragraph of its own there, and
// "# b" is no heading. Content loses at most as many leading spaces as the fence had: behind a
// fence indented by two, "   a" keeps one space and a tab stays whole. A closer must be at least
// as long as the opener, so "~~~" inside "~~~~" is content.
TEST(NoteMarkdownBlocks, FencedBlocks)
{
    // For empty text this gives a mono paragraph without runs, which is what a blank line in a
    // fence is read as.
    const auto mono = [](const char16_t* text) { return plainPara(BlockKind::mono, text); };
    const struct {
        const char* name;
        const char16_t* body;
        QList<Paragraph> expected;
    } cases[] = {
        {"FenceGivesMono", u"```\ncode\n```", {mono(u"code")}},
        {"IndentedFenceStripsItsIndent", u"  ```\n   a\n  b\n\tc\n```",
            {mono(u" a"), mono(u"b"), mono(u"\tc")}},
        {"UnclosedFenceRunsToTheEnd", u"```\na\n\n# b", {mono(u"a"), mono(u""), mono(u"# b")}},
        {"TildeFenceNeedsAsLongACloser", u"~~~~\na\n~~~\n~~~~", {mono(u"a"), mono(u"~~~")}},
        {"EmptyFenceGivesNothing", u"```\n```", {}},
        {"OpeningFenceAsLastLine", u"a\n```", {plainPara(BlockKind::body, u"a")}},
        {"BacktickInInfoStringIsNoFence", u"``` a`", {plainPara(BlockKind::body, u"``` a`")}},
        {"BlankLinesAroundFence", u"a\n\n\n```js\nx\n```\n\n\nb",
            {plainPara(BlockKind::body, u"a"), plainPara(BlockKind::body), mono(u"x"),
                plainPara(BlockKind::body), plainPara(BlockKind::body, u"b")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::readBody(q(c.body)), c.expected) << c.name;
}

// A line becomes an attachment when it holds nothing but one link or image into an Attachments
// folder, apart from spaces around it. The type follows the file extension unless the title's m
// value overrides it, and the label, stripped of its inline markup, becomes the name. A file name
// whose percent escapes don't form valid UTF-8 stays undecoded, as with "a%FF.png".
TEST(NoteMarkdownBlocks, MediaLines)
{
    // Builds the expected attachment from the bare, already decoded file name. Leaving out name
    // passes a null pointer, which opt turns into no name rather than an empty one.
    const auto media
        = [](const char16_t* file, MediaType type, std::optional<double> width = std::nullopt,
              std::optional<MediaAlign> align = std::nullopt, std::optional<double> ratio = std::nullopt,
              const char16_t* name = nullptr, std::optional<qint64> size = std::nullopt) {
              return Paragraph::attachment(Media(q(file), type, width, align, ratio, opt(name), size));
          };
    // Numbers in the title are rounded or limited: w=0.45678 becomes 0.457, w=0.1 is raised to
    // 0.2, ar=1.77777 becomes 1.7778 and sz=12.9 becomes 12. A width of 1, a negative size, an
    // unknown al value and a w without a value leave nothing behind. An unknown m value gives the
    // type file, even for a .png.
    const struct {
        const char16_t* line;
        Paragraph expected;
    } cases[] = {
        {u"![x](../Attachments/abc/a%20b.png 'w=0.5 al=end')",
            media(u"a b.png", MediaType::image, 0.5, MediaAlign::end, std::nullopt, u"x")},
        {u"[Report](Attachments/abc/r.pdf 'sz=2048')",
            media(u"r.pdf", MediaType::file, std::nullopt, std::nullopt, std::nullopt, u"Report", 2048)},
        {u"  [clip](../Attachments/n/c.mov)  ",
            media(u"c.mov", MediaType::video, std::nullopt, std::nullopt, std::nullopt, u"clip")},
        {u"![](../Attachments/n/a.png \"w=1 sz=-1 m=audio\")", media(u"a.png", MediaType::file)},
        {u"![](../Attachments/n/a.png \"w=0.1\")", media(u"a.png", MediaType::image, 0.2)},
        {u"![](../Attachments/n/a.png \"w=0.45678  ar=1.77777 sz=12.9 al=middle m=video w\")",
            media(u"a.png", MediaType::video, 0.457, std::nullopt, 1.7778, nullptr, 12)},
        {u"![**bold** *x* [y]](../Attachments/n/a.png)",
            media(u"a.png", MediaType::image, std::nullopt, std::nullopt, std::nullopt, u"bold x [y]")},
        {u"![](../Attachments/n/a%FF.png)", media(u"a%FF.png", MediaType::image)},
        {u"![](../Attachments/n/%EF%BB%BF%EF%BB%BFa.png)", media(u"\uFEFFa.png", MediaType::image)},
        {u"![](../Attachments/n/%C3%A9.png)", media(u"\u00E9.png", MediaType::image)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::readBody(q(c.line)), QList<Paragraph> {c.expected}) << q(c.line).toStdString();
}

// Each of these paths breaks one condition: a wrong or extra folder, an empty folder name, text
// after the link, or a file name that is "..", starts with a dot or holds a slash once "%2F" is
// decoded. The line then falls back to inline reading, where an image reads as a link, so its
// label survives as body text.
TEST(NoteMarkdownBlocks, LinesThatAreNotMediaKeepTheirLabelAsLinkedText)
{
    for (const char16_t* line : {u"![x](../Attachments/abc/..)", u"![x](other/abc/x.png)",
             u"![x](../Attachments/abc/a.png) tail", u"![x](../Attachments/abc/def/a.png)",
             u"![x](../Attachments/abc/a%2Fb.png)", u"![x](../Attachments/abc/.hidden)",
             u"![x](../Attachments//a.png)", u"![x](../../Attachments/abc/a.png)"}) {
        const QList<Paragraph> read = NM::readBody(q(line));
        // ASSERT leaves the test here, because the lines below index the first paragraph and must
        // not run on an empty list.
        ASSERT_EQ(read.size(), 1) << q(line).toStdString();
        EXPECT_EQ(read[0].kind, BlockKind::body) << q(line).toStdString();
        // Compares the first run alone, since the row with a tail has more text behind it.
        // value(0) yields an empty run when there is none, so that case fails the check instead of
        // reading past the end.
        EXPECT_EQ(read[0].runs.value(0).text, u"x") << q(line).toStdString();
    }
}

TEST(NoteMarkdownBlocks, LongMediaNameIsCutWithoutSplittingACharacter)
{
    // 254 letters and an emoji of two units make 256 units. A cut after 255 would leave half of
    // the surrogate pair, so the whole emoji has to go and 254 letters remain.
    const QString name = QString(254, u'a') + q(u"\U0001F600");
    const auto read = NM::readBody(QStringLiteral("![") + name + QStringLiteral("](../Attachments/n/a.png)"));
    ASSERT_EQ(read.size(), 1);
    // Must hold before the next line reads through the optional.
    ASSERT_TRUE(read[0].media.has_value());
    EXPECT_EQ(read[0].media->name, QString(254, u'a'));
}

// MARK: Canonical form and whole documents

TEST(NoteMarkdownCanonical, RunsAreCleanedMergedAndValidated)
{
    // canonical works on documents, so this wraps the runs in a single paragraph of the given kind
    // and unwraps the first one afterwards.
    const auto canonicalRuns = [](BlockKind kind, const std::vector<R>& in) {
        return NM::canonical(RichDocument({Paragraph(kind, 0, false, runs(in))})).paragraphs.value(0).runs;
    };
    // Mono text has no styles or links, so runs that differed only in those become one. CR and LF
    // each turn into a space, which is why "c\r\n" ends in two of them, and the object character
    // U+FFFC is removed.
    EXPECT_EQ(canonicalRuns(BlockKind::mono,
                  {{.text = u"ab", .styles = "b"}, {.text = u"c\r\n", .link = u"x"}, {u"\uFFFC"}}),
        runs({{u"abc  "}}));
    // When cleaning leaves no text, the paragraph ends up without runs rather than with an empty
    // one.
    EXPECT_TRUE(canonicalRuns(BlockKind::mono, {{u""}, {u"\uFFFC"}}).isEmpty());
    EXPECT_EQ(canonicalRuns(BlockKind::body, {{u"a\nb"}, {u"c\r\n"}}), runs({{u"a bc  "}}));
    // The object character disappears, yet the bold runs on its two sides stay separate although
    // they now touch and look alike.
    EXPECT_EQ(canonicalRuns(BlockKind::body, {{u"a", "b"}, {u"\uFFFC"}, {u"b", "b"}}),
        runs({{u"a", "b"}, {u"b", "b"}}));
    EXPECT_EQ(
        canonicalRuns(BlockKind::body, {{u"a\uFFFCb", "i"}, {u""}, {u"\uFFFC", "u"}}), runs({{u"ab", "i"}}));
    // Values have to be cleaned before runs are merged. The link "x\r\ny" loses its line break and
    // becomes xy, and the unknown colour and typeface are dropped; only then does b match c, and
    // the two join as bc. A link that was just a line break is empty after cleaning and counts as
    // none.
    EXPECT_EQ(canonicalRuns(BlockKind::body,
                  {{.text = u"a", .link = u"\n"},
                      {.text = u"b",
                          .link = u"x\r\ny",
                          .color = u"crimson",
                          .highlight = u"red",
                          .typeface = u"comic"},
                      {.text = u"c", .link = u"xy", .highlight = u"red"}}),
        runs({{u"a"}, {.text = u"bc", .link = u"xy", .highlight = u"red"}}));
}

// Indent survives only on list kinds and is held to 0 to 3, so 7 becomes 3 and -2 becomes 0. The
// check mark stays only on check items. A media paragraph whose file name is "..", starts with a
// dot or contains a slash or backslash can't stay an attachment and becomes body text.
TEST(NoteMarkdownCanonical, ParagraphsKeepOnlyWhatTheyMean)
{
    // Each field here needs correcting: the width rounds to 0.457, the ratio to 1.2346, the line
    // feed in the name becomes a space and the negative size is dropped.
    const Media photo(QStringLiteral("a.png"), MediaType::image, 0.45678, MediaAlign::end, 1.234567,
        QStringLiteral("x\ny"), -5);
    const QList<velto::Run> text = {velto::Run(QStringLiteral("t"))};
    const struct {
        const char* name;
        Paragraph in;
        Paragraph out;
    } cases[] = {
        {"MediaIsValidated", Paragraph::attachment(photo),
            Paragraph::attachment(Media(QStringLiteral("a.png"), MediaType::image, 0.457, MediaAlign::end,
                1.2346, QStringLiteral("x y")))},
        {"MediaWithParentNameBecomesBody",
            Paragraph::attachment(Media(QStringLiteral(".."), MediaType::image)), plainPara(BlockKind::body)},
        {"MediaWithSlashBecomesBody",
            Paragraph::attachment(Media(QStringLiteral("a/b.png"), MediaType::image)),
            plainPara(BlockKind::body)},
        {"MediaWithDotFileBecomesBody",
            Paragraph::attachment(Media(QStringLiteral(".x.png"), MediaType::image)),
            plainPara(BlockKind::body)},
        {"MediaWithBackslashBecomesBody",
            Paragraph::attachment(Media(QStringLiteral("a\\b.png"), MediaType::image)),
            plainPara(BlockKind::body)},
        {"RuleLosesEverything", Paragraph(BlockKind::rule, 2, true, text), Paragraph::rule()},
        {"QuoteLosesIndent", Paragraph(BlockKind::quote, 2, true, text),
            Paragraph(BlockKind::quote, 0, false, text)},
        {"BulletIndentClamped", Paragraph(BlockKind::bullet, 7, true, text),
            Paragraph(BlockKind::bullet, 3, false, text)},
        {"NegativeIndentClamped", Paragraph(BlockKind::check, -2, true, text),
            Paragraph(BlockKind::check, 0, true, text)},
        {"BodyLosesCheckMark", Paragraph(BlockKind::body, 0, true, text),
            Paragraph(BlockKind::body, 0, false, text)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::canonical(RichDocument({c.in})).paragraphs, QList<Paragraph> {c.out}) << c.name;

    // Fields set directly, as a reader of outside data might leave them.
    Paragraph lost(BlockKind::body, 0, false, text);
    lost.kind = BlockKind::media;
    // The paragraph now has both media and runs. As the name ".." is refused, it turns into a
    // body, and the text it carried has to survive the change.
    lost.media = Media(QStringLiteral(".."), MediaType::file);
    EXPECT_EQ(NM::canonical(RichDocument({lost})).paragraphs,
        QList<Paragraph> {Paragraph(BlockKind::body, 0, false, text)});
}

TEST(NoteMarkdownCanonical, DocumentAlwaysHasVersionOneAndAParagraph)
{
    // Starts from version 5 and an empty list. canonical sets the version to 1 instead of carrying
    // it over, and fills the list with one empty title, so code working on a canonical document
    // can count on a first paragraph.
    const RichDocument canon = NM::canonical(RichDocument::raw(5, {}));
    EXPECT_EQ(canon.version, 1);
    EXPECT_EQ(canon.paragraphs, QList<Paragraph> {plainPara(BlockKind::title)});
}

TEST(NoteMarkdownDocument, ReadsNormalisedCanonicalMarkdown)
{
    EXPECT_EQ(NM::document(u"").paragraphs, QList<Paragraph> {plainPara(BlockKind::title)});
    // The leading byte order mark must go first, or the "#" would not stand at the start of its
    // line. The CRLFs separate paragraphs, while the lone CR inside the check item ends up as a
    // space in it, unstyled because it follows the bold text.
    EXPECT_EQ(NM::document(q(u"\uFEFF# T\r\n- [x] **a**\rb\r\n")),
        RichDocument({plainPara(BlockKind::title, u"T"),
            Paragraph(BlockKind::check, 0, true, runs({{u"a", "b"}, {u" b"}}))}));
    // An object character separating two bold runs vanishes without merging them.
    EXPECT_EQ(NM::document(q(u"**a**\uFFFC**b**\n```\n\uFFFC\n```")),
        RichDocument({Paragraph(BlockKind::body, 0, false, runs({{u"a", "b"}, {u"b", "b"}})),
            plainPara(BlockKind::mono)}));
}

// A numbered item keeps the number written where counting would give another,
// so files written before read as they showed, and the writer writes it back.
TEST(NoteMarkdownBlocks, ItemsKeepNumbersCountingWouldNotGive)
{
    // A numbered item without a number of its own. Rows add startingAt where the written number
    // has to be kept.
    const auto n
        = [](const char16_t* text, qint64 indent = 0) { return plainPara(BlockKind::number, text, indent); };
    // Counting goes on past nested bullets and code, and starts again at 1 after an empty
    // paragraph. In the last row 5 is kept because a list would begin at 1, 6 follows from it and
    // needs nothing, and 7 is kept because the gap has reset the count.
    const struct {
        const char16_t* body;
        QList<Paragraph> expected;
    } cases[] = {
        // Counting gives these: nothing is kept.
        {u"1. a\n   - b\n2. c\n", {n(u"a"), plainPara(BlockKind::bullet, u"b", 1), n(u"c")}},
        {u"1. a\n```\nx\n```\n2. c\n", {n(u"a"), plainPara(BlockKind::mono, u"x"), n(u"c")}},
        {u"1. a\n\n\n1. c\n", {n(u"a"), plainPara(BlockKind::body), n(u"c")}},
        // Written before lists went on over nested bullets: still shows 1.
        {u"1. a\n  - b\n1. c\n", {n(u"a"), plainPara(BlockKind::bullet, u"b", 1), startingAt(n(u"c"), 1)}},
        {u"5. a\n6. b\n\n\n7. c\n",
            {startingAt(n(u"a"), 5), n(u"b"), plainPara(BlockKind::body), startingAt(n(u"c"), 7)}},
    };
    for (const auto& c : cases) {
        const RichDocument read = NM::canonical(RichDocument(NM::readBody(q(c.body))));
        EXPECT_EQ(read, RichDocument(c.expected)) << QString::fromUtf16(c.body).toStdString();
        const QString written = NM::markdown(read, u"n");
        // Compares documents and not text, so the writer is free to lay out the list differently,
        // as long as each item reads back with the same number.
        EXPECT_EQ(NM::canonical(RichDocument(NM::readBody(written))), read) << written.toStdString();
    }
}
