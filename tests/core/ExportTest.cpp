/*
 * Checks the Markdown and plain text exports of a note, and the file names and format names that
 * go with them. Most tests are tables: a row holds paragraphs or runs and the exact output, md and
 * txt run the export, and the loop compares. Several tests also feed the Markdown to
 * NoteImport::outcome, because the escaping, list numbers and link forms are meant to read back as
 * the same text. Numbering depends on the paragraphs before an item, so list cases have to be
 * built as whole documents.
 */
#include "core/Export.h"
#include "core/Import.h"
#include "core/Markdown.h"
#include "core/NoteMarkdown.h"

#include "ImportTestSupport.h"
#include "NoteMarkdownTestSupport.h"

#include <gtest/gtest.h>

using namespace velto;
using test::plainPara;
using test::q;

namespace {

Paragraph image()
{
    return Paragraph::attachment(Media(QStringLiteral("a.png"), MediaType::image));
}

// The bullet has indent 1 but no item above it, and the image comes last; the two formats treat
// the indent differently, and neither writes anything for the image.
RichDocument workedExample()
{
    return RichDocument({
        plainPara(BlockKind::title, QStringLiteral("Plan")),
        Paragraph(BlockKind::body, 0, false,
            {velto::Run(QStringLiteral("Buy ")), velto::Run(QStringLiteral("milk"), true)}),
        plainPara(BlockKind::bullet, QStringLiteral("eggs"), 1),
        plainPara(BlockKind::mono, QStringLiteral("let x = 1")),
        plainPara(BlockKind::mono, QStringLiteral("print(x)")),
        plainPara(BlockKind::check, QStringLiteral("call the bank"), 0, true),
        Paragraph::rule(),
        image(),
    });
}

QString md(const RichDocument& document)
{
    return NoteExport::exportDocument(document, ExportFormat::markdown);
}
QString txt(const RichDocument& document)
{
    return NoteExport::exportDocument(document, ExportFormat::text);
}

TEST(ExportTest, WorkedExampleInBothFormats)
{
    EXPECT_EQ(md(workedExample()),
        QStringLiteral("# Plan\n\nBuy **milk**\n\n- eggs\n\n```\nlet x = 1\nprint(x)\n```\n\n"
                       "- [x] call the bank\n\n---\n"));
    // Plain text sets a blank line after a title that opens the note and around a rule, and
    // indents the bullet by its own level, two spaces each. Markdown puts the same bullet at the
    // margin, as it has no parent item.
    EXPECT_EQ(txt(workedExample()),
        QStringLiteral("Plan\n\nBuy milk\n  • eggs\nlet x = 1\nprint(x)\n☑ call the bank\n\n———\n\n"));
    // Both entry points have to give the same Markdown.
    EXPECT_EQ(Markdown::exportDocument(workedExample()), md(workedExample()));
}

TEST(ExportTest, EveryKindInBothFormats)
{
    const RichDocument document({
        plainPara(BlockKind::body, QStringLiteral("intro")),
        plainPara(BlockKind::title, QStringLiteral("T")),
        plainPara(BlockKind::heading, QStringLiteral("H")),
        plainPara(BlockKind::subheading, QStringLiteral("S")),
        plainPara(BlockKind::h4, QStringLiteral("4")),
        plainPara(BlockKind::h5, QStringLiteral("5")),
        plainPara(BlockKind::h6),
        plainPara(BlockKind::quote, QStringLiteral("q"), 2),
        plainPara(BlockKind::bullet),
        plainPara(BlockKind::check, QStringLiteral("open"), 3),
    });
    // Blocks are apart but list items; empty headings keep their marker; only list
    // kinds are indented, a deeper item under the one before it.
    EXPECT_EQ(md(document),
        QStringLiteral("intro\n\n# T\n\n## H\n\n### S\n\n#### 4\n\n##### 5\n\n###### \n\n> q\n\n- \n  - "
                       "[ ] open\n"));
    // A title that is not the first paragraph gets no blank line after it. The empty h6 leaves an
    // empty line, the quote ignores its indent of 2, and the check at level 3 gets 3 × 2 = 6
    // spaces.
    EXPECT_EQ(txt(document), QStringLiteral("intro\nT\nH\nS\n4\n5\n\n“q”\n• \n      ☐ open\n"));
}

TEST(ExportTest, EdgeDocuments)
{
    // A default document exports as one empty title, hence the bare "# " and, in text, the title's
    // line plus the blank line after it. A note of media alone still gives one newline. In the
    // rule case the empty paragraph's line already separates the second rule in plain text, so no
    // further blank line is added before it.
    const struct {
        const char* name;
        RichDocument document;
        QString markdown;
        QString text;
    } cases[] = {
        {"empty document", RichDocument(), QStringLiteral("# \n"), QStringLiteral("\n\n")},
        {"only media", RichDocument({image(), image()}), QStringLiteral("\n"), QStringLiteral("\n")},
        {"mono across media shares a fence",
            RichDocument({plainPara(BlockKind::mono, QStringLiteral("a")), image(),
                plainPara(BlockKind::mono, QStringLiteral("b"))}),
            QStringLiteral("```\na\nb\n```\n"), QStringLiteral("a\nb\n")},
        {"mono split by body gets two fences",
            RichDocument({plainPara(BlockKind::mono, QStringLiteral("a")),
                plainPara(BlockKind::body, QStringLiteral("x")), plainPara(BlockKind::mono)}),
            QStringLiteral("```\na\n```\n\nx\n\n```\n\n```\n"), QStringLiteral("a\nx\n\n")},
        {"rule after an empty line and as first paragraph",
            RichDocument({Paragraph::rule(), plainPara(BlockKind::body), Paragraph::rule()}),
            QStringLiteral("---\n\n\n---\n"), QStringLiteral("———\n\n\n———\n\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(md(c.document), c.markdown);
        EXPECT_EQ(txt(c.document), c.text);
    }
}

// White space alone counts as empty here, so " \t " gives a blank line just like an empty
// paragraph. List items of different kinds follow each other without a gap, while two quotes stay
// apart. The code holding three backticks needs a fence of four, and the code after the image
// shares that fence. The last two empty paragraphs end the text with three newlines after the
// fence: one separator and one for each of them.
TEST(ExportTest, MarkdownBlocksStayApartAndEmptyParagraphsAreBlankLines)
{
    const RichDocument document({
        plainPara(BlockKind::body),
        plainPara(BlockKind::title, QStringLiteral("T")),
        plainPara(BlockKind::body, QStringLiteral("one")),
        plainPara(BlockKind::body, QStringLiteral("two")),
        plainPara(BlockKind::body, QStringLiteral(" \t ")),
        plainPara(BlockKind::body, QStringLiteral("three")),
        plainPara(BlockKind::bullet, QStringLiteral("a")),
        plainPara(BlockKind::check, QStringLiteral("b")),
        plainPara(BlockKind::number, QStringLiteral("c")),
        plainPara(BlockKind::body),
        plainPara(BlockKind::number, QStringLiteral("d")),
        plainPara(BlockKind::quote, QStringLiteral("q")),
        plainPara(BlockKind::quote, QStringLiteral("r")),
        plainPara(BlockKind::mono, QStringLiteral("```")),
        image(),
        plainPara(BlockKind::mono, QStringLiteral("x")),
        plainPara(BlockKind::body),
        plainPara(BlockKind::mono, QStringLiteral("y")),
        plainPara(BlockKind::body),
        plainPara(BlockKind::body),
    });
    // One blank line between blocks and one more for each empty paragraph, so a
    // reader that merges lines keeps the paragraphs and the importer reads the
    // empty ones back one for one.
    EXPECT_EQ(md(document),
        QStringLiteral("\n\n# T\n\none\n\ntwo\n\n\nthree\n\n- a\n- [ ] b\n1. c\n\n\n1) d\n\n> q\n\n> r\n\n"
                       "````\n```\nx\n````\n\n\n```\ny\n```\n\n\n\n"));
}

// Only text that a reader would take for a block marker gets a backslash. Ten digits before the
// dot, seven hashes, or a hash or dash with no space after it are no markers and stay bare.
// Leading white space is dropped, since four columns of it would make a code block.
TEST(ExportTest, TextThatWouldOpenAnotherBlockIsEscaped)
{
    // The kind decides which markers matter. A heading's final "#" is escaped after a space, where
    // it would read as a closing mark, but not in "C#". A bullet escapes "[x]", which would become
    // a checkbox, and "--", which after its own dash would read as a rule. After a real checkbox,
    // "# h" no longer starts the item and needs nothing.
    const struct {
        BlockKind kind;
        const char16_t* text;
        const char16_t* line;
    } cases[] = {
        {BlockKind::body, u"2024. After that", u"2024\\. After that"},
        {BlockKind::body, u"12) twelve", u"12\\) twelve"},
        {BlockKind::body, u"1234567890. ten digits", u"1234567890. ten digits"},
        {BlockKind::body, u"- dash", u"\\- dash"},
        {BlockKind::body, u"+", u"\\+"},
        {BlockKind::body, u"-dash", u"-dash"},
        {BlockKind::body, u"# hash", u"\\# hash"},
        {BlockKind::body, u"####### seven", u"####### seven"},
        {BlockKind::body, u"#tag", u"#tag"},
        {BlockKind::body, u"> gt", u"\\> gt"},
        {BlockKind::body, u"***", u"\\***"},
        {BlockKind::body, u"_ _ _", u"\\_ _ _"},
        {BlockKind::body, u"```js", u"\\`\\`\\`js"},
        // One escaped tilde would leave "~~" to open a strikethrough.
        {BlockKind::body, u"~~~ a~~", u"\\~\\~\\~ a\\~\\~"},
        {BlockKind::body, u"``two", u"\\`\\`two"},
        {BlockKind::body, u"<div> wrappers are kept", u"\\<div> wrappers are kept"},
        {BlockKind::body, u"</P>", u"\\</P>"},
        {BlockKind::body, u"<details open>", u"\\<details open>"},
        {BlockKind::body, u"<script>x", u"\\<script>x"},
        {BlockKind::body, u"<!-- c -->", u"\\<!-- c -->"},
        {BlockKind::body, u"<?php", u"\\<?php"},
        {BlockKind::body, u"<!DOCTYPE html>", u"\\<!DOCTYPE html>"},
        {BlockKind::body, u"<br>", u"\\<br>"},
        {BlockKind::body, u"<a href='x'>  ", u"\\<a href='x'>  "},
        {BlockKind::body, u"<kbd>K</kbd> opens it", u"\\<kbd>K\\</kbd> opens it"},
        {BlockKind::body, u"<https://x.org>", u"\\<https://x.org>"},
        {BlockKind::body, u"<3 it", u"<3 it"},
        {BlockKind::body, u"[1]: https://x.org", u"\\[1]: https://x.org"},
        {BlockKind::body, u"[1]: x 'title'  ", u"\\[1]: x 'title'  "},
        {BlockKind::body, u"[1]: see below", u"[1]: see below"},
        {BlockKind::body, u"[a](b): c", u"[a\\](b): c"},
        {BlockKind::body, u"    four columns", u"four columns"},
        {BlockKind::body, u"  \t- tab", u"\\- tab"},
        {BlockKind::body, u"   - three", u"\\- three"},
        {BlockKind::heading, u"Issue #", u"## Issue \\#"},
        {BlockKind::heading, u"#", u"## \\#"},
        {BlockKind::heading, u"C#", u"## C#"},
        {BlockKind::quote, u"- a", u"> \\- a"},
        {BlockKind::bullet, u"2024. x", u"- 2024\\. x"},
        {BlockKind::number, u"<div>", u"1. \\<div>"},
        {BlockKind::check, u"# h", u"- [ ] # h"},
        {BlockKind::bullet, u"[x] box", u"- \\[x] box"},
        {BlockKind::bullet, u"[ ]", u"- \\[ ]"},
        {BlockKind::bullet, u"[y] no box", u"- [y] no box"},
        {BlockKind::bullet, u"--", u"- \\--"},
        {BlockKind::bullet, u"- -", u"- \\- -"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md(RichDocument({plainPara(c.kind, q(c.text))})), q(c.line) + u'\n')
            << QStringView(c.text).toString().toStdString();
    }
    // The closing backticks of a code span keep its opening ones from being a fence.
    const velto::Run code(QStringLiteral("``x"), false, false, false, false, std::nullopt, std::nullopt,
        std::nullopt, QStringLiteral("mono"));
    EXPECT_EQ(md(RichDocument({Paragraph(BlockKind::quote, 0, false, {code})})), QStringLiteral("> ``` ``x ```\n"));
}

// Each level keeps its own count, and a deeper count starts afresh once an item of the level above
// has come between: the last nested item below is 1 again, not 3.
TEST(ExportTest, NumbersCountPerLevelAndRestartAfterOtherBlocks)
{
    const auto n = [](qint64 indent) { return plainPara(BlockKind::number, QStringLiteral("x"), indent); };
    EXPECT_EQ(md(RichDocument({n(0), n(1), n(1), n(0), n(1)})),
        QStringLiteral("1. x\n   1. x\n   2. x\n2. x\n   1. x\n"));
    // Neither code nor an image ends a list, so the second item is 2. In plain text the code stays
    // at the margin between them.
    EXPECT_EQ(txt(RichDocument({n(0), plainPara(BlockKind::mono, QStringLiteral("m")), image(), n(0)})),
        QStringLiteral("1. x\nm\n2. x\n"));
    // A list goes on over items nested deeper, of any kind; an item with a
    // number of its own shows it, and the count goes on from there.
    Paragraph five = n(0);
    five.start = 5;
    // The paragraph "p" ends the first list, so without its own start the next item would be 1; it
    // shows 5 and its successor counts on to 6.
    EXPECT_EQ(md(RichDocument({n(0), plainPara(BlockKind::bullet, QStringLiteral("b"), 1), n(0),
                  plainPara(BlockKind::body, QStringLiteral("p")), five, n(0)})),
        QStringLiteral("1. x\n   - b\n2. x\n\np\n\n5. x\n6. x\n"));
    EXPECT_EQ(txt(RichDocument({n(0), plainPara(BlockKind::check, QStringLiteral("c"), 2), n(0), five})),
        QStringLiteral("1. x\n    ☐ c\n2. x\n5. x\n"));
    // An item that starts again at 1 where readers would go on counting its list
    // switches the list's delimiter, so that they start a new list too. A block
    // of text between items stands at the margin, where the note shows it, and
    // ends the lists, as the note counts them.
    const struct {
        BlockKind between;
        // Only the end of the output is compared, because what comes before is the same in every
        // row. After a bullet or check the nested item sits under it, and the outer one begins a
        // list of another type, so "1." is enough. After a block at the margin, the item of level
        // 1 has no parent and stands at the margin too; the next "1." would be read as 2, so it is
        // written "1)".
        const char16_t* end;
    } cases[] = {
        {BlockKind::bullet, u"- b\n  1. x\n1. x\n"},
        {BlockKind::check, u"- [ ] b\n  1. x\n1. x\n"},
        {BlockKind::body, u"   1. x\n\nb\n\n1. x\n1) x\n"},
        {BlockKind::heading, u"   1. x\n\n## b\n\n1. x\n1) x\n"},
        {BlockKind::quote, u"   1. x\n\n> b\n\n1. x\n1) x\n"},
        {BlockKind::rule, u"   1. x\n\n---\n\n1. x\n1) x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(BlockKinds::toString(c.between).toStdString());
        const QString out
            = md(RichDocument({n(0), n(1), plainPara(c.between, QStringLiteral("b")), n(1), n(0)}));
        EXPECT_TRUE(out.endsWith(q(c.end))) << out.toStdString();
    }
}

// Markdown writes no more than nine digits before a "."; a longer number would
// read as text in the item above. The count stops at the largest it can write,
// in the export, the note file and an import alike, and a second pass keeps it.
TEST(ExportTest, NumbersStopAtTheLargestOfNineDigits)
{
    // 999999998 is one below the limit, so b reaches it and c has nowhere to go and repeats
    // 999999999.
    Paragraph first = plainPara(BlockKind::number, QStringLiteral("a"));
    first.start = 999'999'998;
    const RichDocument document({first, plainPara(BlockKind::number, QStringLiteral("b")),
        plainPara(BlockKind::number, QStringLiteral("c"))});
    const QString markdown = md(document);
    // The repeated number takes the other delimiter, which makes it the start of a new list for
    // readers that would otherwise go on counting. Plain text and the note file keep the dot.
    EXPECT_EQ(markdown, QStringLiteral("999999998. a\n999999999. b\n999999999) c\n"));
    EXPECT_EQ(txt(document), QStringLiteral("999999998. a\n999999999. b\n999999999. c\n"));
    EXPECT_EQ(
        NoteMarkdown::markdown(document, u"N"), QStringLiteral("999999998. a\n999999999. b\n999999999. c\n"));
    const NoteFile file(QStringLiteral("N"), std::nullopt, false, 0, 0, std::nullopt, std::nullopt, document);
    // The note file repeats the number with a dot, and reading it must still give the same
    // document, in which c has no start of its own.
    EXPECT_EQ(NoteMarkdown::parse(QStringView(NoteMarkdown::serialize(file, {})), u"N.md", 0)->doc, document);
    const auto imported = [](const QString& text) {
        // std::get throws if the import did not yield a document, so a failed import fails the
        // test here.
        return std::get<RichDocument>(NoteImport::outcome(text.toUtf8(), QStringLiteral("n.md")));
    };
    EXPECT_EQ(imported(markdown), document);
    // A file that counts past nine digits comes in bounded, and goes out as it came in.
    const RichDocument bounded = imported(QStringLiteral("999999999. a\n2. b\n"));
    // The "2." in the source is not used as a number: b counts on from a and stops at the limit.
    EXPECT_EQ(md(bounded), QStringLiteral("999999999. a\n999999999) b\n"));
    EXPECT_EQ(md(imported(md(bounded))), md(bounded));
}

// A child is indented by the width of its parent's marker: 3 columns under "1. ", 4 under "10. "
// and 2 under a bullet. A checkbox counts as text, so a child of "- [ ] b" goes just 2 columns
// further in.
TEST(ExportTest, ListChildrenStartWhereTheirParentsTextStarts)
{
    const auto item = [](BlockKind kind, const char16_t* text, qint64 indent) {
        return plainPara(kind, q(text), indent);
    };
    const auto n = [&](const char16_t* text, qint64 indent = 0) { return item(BlockKind::number, text, indent); };
    const auto b = [&](const char16_t* text, qint64 indent = 0) { return item(BlockKind::bullet, text, indent); };
    QList<Paragraph> ten;
    for (int i = 0; i < 10; ++i)
        ten.append(n(u"x"));
    // Ten items are needed because only the tenth has a marker four columns wide.
    ten.append(b(u"under ten", 1));
    // The note's level numbers matter only relative to the open items: after level 0, levels 2 and
    // 1 both land one step in. In the code case the fence is indented by 2 + 3 = 5 columns, the
    // place where the text of "b" starts, so the count goes on to 2. Under an empty item the fence
    // follows directly, with no blank line between.
    const struct {
        const char* name;
        RichDocument document;
        const char16_t* markdown;
    } cases[] = {
        {"under a number", RichDocument({n(u"one"), b(u"under one", 1), n(u"two")}),
            u"1. one\n   - under one\n2. two\n"},
        {"under a two-digit number", RichDocument(ten),
            u"1. x\n2. x\n3. x\n4. x\n5. x\n6. x\n7. x\n8. x\n9. x\n10. x\n    - under ten\n"},
        {"under a bullet and a check", RichDocument({b(u"a"), item(BlockKind::check, u"b", 1), b(u"c", 2)}),
            u"- a\n  - [ ] b\n    - c\n"},
        {"a skipped level nests one deeper", RichDocument({b(u"a"), b(u"c", 2), b(u"d", 1)}),
            u"- a\n  - c\n  - d\n"},
        {"an item deeper than anything before it starts at the margin",
            RichDocument({plainPara(BlockKind::body, QStringLiteral("x")), b(u"y", 2)}), u"x\n\n- y\n"},
        {"blank lines keep the nesting", RichDocument({b(u"a"), plainPara(BlockKind::body), b(u"b", 1)}),
            u"- a\n\n\n  - b\n"},
        // Code, and media beside it, in the deepest item, so that every list around it goes on.
        {"code before a nested item goes inside the item above",
            RichDocument({b(u"a"), n(u"b", 1), item(BlockKind::mono, u"x", 0), image(),
                item(BlockKind::mono, u"", 0), item(BlockKind::mono, u"y", 0), n(u"c", 1)}),
            u"- a\n  1. b\n     ```\n     x\n\n     y\n     ```\n\n  2. c\n"},
        {"code after an empty item follows its marker line",
            RichDocument({b(u"a"), b(u""), item(BlockKind::mono, u"x", 0), b(u"c", 1)}),
            u"- a\n- \n  ```\n  x\n  ```\n\n  - c\n"},
        {"code before an item at the margin stays at the margin",
            RichDocument({n(u"a"), item(BlockKind::mono, u"x", 0), n(u"b")}),
            u"1. a\n\n```\nx\n```\n\n2. b\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md(c.document), q(c.markdown)) << c.name;
}

// The huge level has no parent and goes to the margin, -7 counts as 0, and 99 becomes one step
// below the item before it.
TEST(ExportTest, DamagedIndentsAreClamped)
{
    const RichDocument document({plainPara(BlockKind::bullet, QStringLiteral("deep"), 1'000'000'000'000),
        plainPara(BlockKind::number, QStringLiteral("neg"), -7),
        plainPara(BlockKind::number, QStringLiteral("big"), 99)});
    EXPECT_EQ(md(document), QStringLiteral("- deep\n1. neg\n   1. big\n"));
}

// Markers must touch the text they wrap, so white space at the edges of a run moves outside them,
// and a run of white space alone gets none.
TEST(ExportTest, InlineMarkdownWrapsTrimmedTextAndKeepsSpacesOutside)
{
    const auto link = std::optional(QStringLiteral("https://x.org/?a=*b*"));
    const auto yellow = std::optional(QStringLiteral("yellow"));
    const auto mono = std::optional(QStringLiteral("mono"));
    const auto code = [&](const char16_t* text) {
        return velto::Run(
            q(text), false, false, false, false, std::nullopt, std::nullopt, std::nullopt, mono);
    };
    // Add new rows after the one with the text "all": the plain text check at the end of the test
    // reads that row as cases[9]. It also shows the nesting, from outside in: link, highlight,
    // strike, bold and italic, code. Its colour is not written, and its underline is dropped
    // because it is a link; without a link, underline needs the u tag.
    const struct {
        velto::Run run;
        const char16_t* expected;
    } cases[] = {
        {velto::Run(QStringLiteral("x"), true, true), u"***x***"},
        {velto::Run(QStringLiteral(" word "), true), u" **word** "},
        {velto::Run(QStringLiteral("   "), true), u"   "},
        // White space at an edge stays, outside the markers; a line break as a space.
        {velto::Run(QStringLiteral("\tx"), true), u"\t**x**"},
        {velto::Run(QStringLiteral("\u00A0x\u00A0 "), false, true), u"\u00A0*x*\u00A0 "},
        {velto::Run(QStringLiteral("\u202Fx\n"), true), u"\u202F**x** "},
        {velto::Run(QStringLiteral("two\nlines")), u"two lines"},
        {velto::Run(QStringLiteral("u"), false, false, true), u"<u>u</u>"},
        {velto::Run(QStringLiteral("text"), false, false, true, false, link),
            u"[text](https://x.org/?a=*b*)"},
        {velto::Run(QStringLiteral("all"), true, true, true, true, link, QStringLiteral("red"), yellow, mono),
            u"[==~~***`all`***~~==](https://x.org/?a=*b*)"},
        {velto::Run(QStringLiteral("h"), false, false, false, false, std::nullopt, std::nullopt,
             QStringLiteral("pink")),
            u"==h=="},
        {velto::Run(QStringLiteral("*raw* <b>"), false, false, false, true), u"<s>\\*raw\\* \\<b></s>"},
        // Code spans are longer than the backticks they hold.
        {code(u" <div>\u00A0"), u" `<div>`\u00A0"},
        {code(u"a `b` c"), u"``a `b` c``"},
        {code(u"``x"), u"``` ``x ```"},
        {code(u"x`"), u"`` x` ``"},
    };
    // The letters on both sides matter for the result. Struck text that begins with punctuation
    // comes out with the s tag, since "~~" cannot open between a letter and punctuation.
    for (const auto& c : cases) {
        // Between two letters, so that only the run's own edges are seen.
        const RichDocument document({Paragraph(BlockKind::body, 0, false,
            {velto::Run(QStringLiteral("a")), c.run, velto::Run(QStringLiteral("z"))})});
        EXPECT_EQ(md(document), u'a' + QStringView(c.expected).toString() + QStringLiteral("z\n"))
            << test::describe(c.run).toStdString();
    }
    // Plain text drops every style and link.
    EXPECT_EQ(
        txt(RichDocument({Paragraph(BlockKind::body, 0, false, {cases[9].run})})), QStringLiteral("all\n"));
}

// Escaping is decided by what a reader would do with the characters around, so that ordinary prose
// keeps its look. "C:\Users" keeps a single backslash because a letter after it is not an escape,
// while the one before ".ccache" is doubled.
TEST(ExportTest, TextIsEscapedOnlyWhereItWouldReadAsMarkup)
{
    const struct {
        const char16_t* text;
        const char16_t* markdown;
    } cases[] = {
        // Tags, autolinks and entities.
        {u"fs.readFile() returns <string> or <Buffer>", u"fs.readFile() returns \\<string> or \\<Buffer>"},
        {u"Run all <script> tags together", u"Run all \\<script> tags together"},
        {u"<https://example.org> and <xsl:sort>", u"\\<https://example.org> and \\<xsl:sort>"},
        {u"</b> <!-- c --> <?php", u"\\</b> \\<!-- c --> \\<?php"},
        {u"mail <<0x1995@example.org>>", u"mail <\\<0x1995@example.org>>"},
        {u"&amp; &copy; &#65; &#x1F600;", u"\\&amp; \\&copy; \\&#65; \\&#x1F600;"},
        // Backslashes that would escape what follows them.
        {u"%USERPROFILE%\\.ccache", u"%USERPROFILE%\\\\.ccache"},
        {u"'\\'", u"'\\\\'"},
        {u"\\*", u"\\\\\\*"},
        {u"ends in \\", u"ends in \\\\"},
        {u"C:\\Users", u"C:\\Users"},
        // Delimiters that could open or close.
        {u"2*3*4", u"2\\*3\\*4"},
        {u"__init__", u"\\_\\_init\\_\\_"},
        {u"_.zip.apply(_, list)", u"\\_.zip.apply(\\_, list)"},
        {u"~~gone~~ and ==marked==", u"\\~\\~gone\\~\\~ and \\==marked\\=="},
        // An address written out keeps a lone "~" bare, as readers that link
        // it end the link at a backslash; one "~" is nothing to this reader.
        {u"see https://e.org/~ana/x~y.html, www.e.org/~b~ and ~c~",
            u"see https://e.org/~ana/x~y.html, www.e.org/~b\\~ and \\~c\\~"},
        {u"(see http://e.org/~a) ~b~", u"(see http://e.org/~a) \\~b\\~"},
        // Links, images and code spans.
        {u"[x](y)", u"[x\\](y)"},
        {u"![alt](pic.png)", u"![alt\\](pic.png)"},
        {u"`tick`", u"\\`tick\\`"},
        // Prose that reads as it is stays as it is.
        {u"a * b, 2 * 3 = 6, x < y && z, snake_case, [note], a == b, ~ home, #1, 5 > 3",
            u"a * b, 2 * 3 = 6, x < y && z, snake_case, [note], a == b, ~ home, #1, 5 > 3"},
    };
    for (const auto& c : cases) {
        const QString text = q(c.text);
        const QString out = md(RichDocument({plainPara(BlockKind::body, text)}));
        EXPECT_EQ(out, q(c.markdown) + u'\n') << text.toStdString();
        // And the importer reads it back as written.
        const NoteImport::Outcome back = NoteImport::outcome(out.toUtf8(), QStringLiteral("n.md"));
        const auto* document = std::get_if<RichDocument>(&back);
        // get_if gives null when the outcome is not a document, so the test has to stop here
        // before the pointer is used. value(0) then yields a default paragraph if there is none,
        // and the comparison fails instead of reading out of range.
        ASSERT_TRUE(document);
        EXPECT_EQ(document->paragraphs.value(0).text(), text);
    }
    // Nothing inside code is escaped.
    const velto::Run code(QStringLiteral("a_b_c = *x* + \\ <tag> &amp;"), false, false, false, false,
        std::nullopt, std::nullopt, std::nullopt, QStringLiteral("mono"));
    EXPECT_EQ(md(RichDocument({Paragraph(BlockKind::body, 0, false, {code})})),
        QStringLiteral("`a_b_c = *x* + \\ <tag> &amp;`\n"));
    // A code paragraph is literal too: its final backslash is not doubled, as it would be in body
    // text.
    EXPECT_EQ(md(RichDocument({plainPara(BlockKind::mono, QStringLiteral("*x* <b> \\"))})),
        QStringLiteral("```\n*x* <b> \\\n```\n"));
}

// Styles that neighbours share stay open across the run boundary, and only the difference is
// opened or closed. "a" in bold and "b" in bold italic give one bold pair with the italic pair
// inside it.
TEST(ExportTest, NeighbouringRunsReadBackAsTheirStyles)
{
    const auto red = std::optional(QStringLiteral("red"));
    const auto blue = std::optional(QStringLiteral("blue"));
    const auto run = [](const char16_t* text, const char* styles) { return test::R {text, styles}.run(); };
    // Markdown has no place for a colour, so these two bold runs must merge; closing and reopening
    // between them would put "****" in the middle of the word.
    velto::Run redBold = run(u"red", "b");
    redBold.setColor(red);
    velto::Run blueBold = run(u"blue", "b");
    blueBold.setColor(blue);
    const struct {
        const char* name;
        QList<velto::Run> runs;
        const char16_t* markdown;
    } cases[] = {
        {"bold in two colours is one bold", {redBold, blueBold}, u"**redblue**"},
        {"italic inside bold", {run(u"a", "b"), run(u"b", "bi")}, u"**a*b***"},
        {"bold before italic", {run(u"a", "b"), run(u"b", "i")}, u"**a***b*"},
        {"struck bold inside strike", {run(u"a ", "s"), run(u"b", "sb")}, u"~~a **b**~~"},
        // Delimiters cannot open before punctuation after a letter; tags can.
        {"bold punctuation inside a word", {run(u"a", ""), run(u"(b)", "b")}, u"a<b>(b)</b>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md(RichDocument({Paragraph(BlockKind::body, 0, false, c.runs)})), q(c.markdown) + u'\n')
            << c.name;
    }
}

TEST(ExportTest, LinkDestinationsThatWouldBreakGoInAngleBrackets)
{
    // A space or an unbalanced parenthesis would end a bare destination early, so those go in
    // angle brackets, while balanced ones as in "(p)" stay bare. Inside brackets, "<" and ">" are
    // escaped. A backslash is doubled and "&amp;" becomes "&amp;amp;", so that reading the link
    // decodes it once, back to what it was.
    const struct {
        const char16_t* link;
        const char16_t* markdown;
    } cases[] = {
        {u"https://example.org/a b", u"[t](<https://example.org/a b>)"},
        {u"a)b", u"[t](<a)b>)"},
        {u"https://x.y/(p)", u"[t](https://x.y/(p))"},
        {u"<x>", u"[t](<\\<x\\>>)"},
        {u"a\\*b&amp;c", u"[t](a\\\\*b&amp;amp;c)"},
        {u"", u"t"},
    };
    for (const auto& c : cases) {
        const RichDocument document({Paragraph(BlockKind::body, 0, false,
            {velto::Run(QStringLiteral("t"), false, false, false, false, q(c.link))})});
        const QString out = md(document);
        EXPECT_EQ(out, q(c.markdown) + u'\n') << QStringView(c.link).toString().toStdString();
        const NoteImport::Outcome back = NoteImport::outcome(out.toUtf8(), QStringLiteral("n.md"));
        const auto* read = std::get_if<RichDocument>(&back);
        ASSERT_TRUE(read);
        const auto link = read->paragraphs.value(0).runs.value(0).link();
        // The row with the empty link writes plain "t" and reads back without a link; value_or
        // makes that equal to the empty string in the table.
        EXPECT_EQ(link.value_or(QString()), q(c.link));
    }
    // A link right after "!" stays a link.
    EXPECT_EQ(md(RichDocument({Paragraph(BlockKind::body, 0, false,
                  {velto::Run(QStringLiteral("wow!")),
                      velto::Run(QStringLiteral("t"), false, false, false, false, QStringLiteral("u"))})})),
        QStringLiteral("wow\\![t](u)\n"));
}

TEST(ExportTest, FileNames)
{
    // Each forbidden character becomes one "-" of its own, and tabs and newlines are replaced
    // before trimming can remove them: " \t\n " gives "--", whereas plain spaces trim to nothing
    // and fall back to "Note". Dots are kept, so ".." plus ".txt" makes three in a row. The limit
    // of 80 counts UTF-16 units: after 79 letters only half of the emoji's pair fits, and that
    // half is replaced by U+FFFD.
    const struct {
        QString title;
        ExportFormat format;
        QString expected;
    } cases[] = {
        {QStringLiteral("Meeting: Q3/Q4?"), ExportFormat::markdown, QStringLiteral("Meeting- Q3-Q4-.md")},
        {QString(), ExportFormat::text, QStringLiteral("Note.txt")},
        {QStringLiteral("   "), ExportFormat::text, QStringLiteral("Note.txt")},
        {QStringLiteral(" \t\n "), ExportFormat::text, QStringLiteral("--.txt")},
        {QStringLiteral("/:"), ExportFormat::markdown, QStringLiteral("--.md")},
        {QStringLiteral("..\\..\\etc"), ExportFormat::text, QStringLiteral("..-..-etc.txt")},
        {QStringLiteral(".."), ExportFormat::text, QStringLiteral("...txt")},
        {QStringLiteral("a\tb\u0001c*d\"e<f>g|h"), ExportFormat::markdown,
            QStringLiteral("a-b-c-d-e-f-g-h.md")},
        {QStringLiteral("  Spaced out  "), ExportFormat::markdown, QStringLiteral("Spaced out.md")},
        {QString(100, u'x'), ExportFormat::text, QString(80, u'x') + QStringLiteral(".txt")},
        {QString(79, u'x') + QStringLiteral("😀"), ExportFormat::text,
            QString(79, u'x') + QStringLiteral("\uFFFD.txt")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteExport::fileName(c.title, c.format), c.expected) << c.title.toStdString();
}

TEST(ExportTest, FormatNames)
{
    // A new format has to change this count, and the loop then checks that its name reads back.
    ASSERT_EQ(ExportFormats::allCases().size(), 2u);
    for (const ExportFormat format : ExportFormats::allCases())
        EXPECT_EQ(ExportFormats::fromString(ExportFormats::toString(format)), format);
    EXPECT_EQ(ExportFormats::toString(ExportFormat::markdown), QStringLiteral("markdown"));
    EXPECT_EQ(ExportFormats::fileExtension(ExportFormat::text), QStringLiteral("txt"));
    // Names are matched exactly: another case is refused, and so is "md", which is a file
    // extension and not a name.
    EXPECT_EQ(ExportFormats::fromString(u"Markdown"), std::nullopt);
    EXPECT_EQ(ExportFormats::fromString(u"md"), std::nullopt);
}

} // namespace
