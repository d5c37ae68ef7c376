/*
 * Feeds short texts to the Markdown reader and compares the resulting paragraphs with compact
 * one-line descriptions. Tables pair a text with its expected lines; read() parses the text and
 * describe() turns the document into strings such as "bullet +1: nested", where "|" splits the
 * runs and braces hold a run's styles and link target. Rules, block markers and the quick check
 * for block syntax are also tested by direct calls. The attachment fixture lays out real files on
 * disk, gives the parser a base folder and a callback, and records the paths the callback is
 * offered.
 */
#include "core/Markdown.h"

#include "CommonMarkReading.h"
#include "ImportTestSupport.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velto;
using test::describe;
using test::lines;
using test::q;

namespace {

// Passes neither base folder nor callback, so the tests that go through here cover text reading
// without attachments.
QStringList read(const QString& text, bool firstLineTitle = false)
{
    return describe(Markdown::parse(text, firstLineTitle));
}

// The cases also fix the limits. Six "#" make a heading and seven are text; a number of three
// digits makes an item and "1234." does not. Two spaces indent by one level, yet sixteen give +3,
// so depth stops there. Empty lines between paragraphs stay as empty body paragraphs, while those
// at the end go, as does a last bullet without text. A text of nothing but line ends still leaves
// one empty body paragraph.
TEST(LightMarkdownTest, ReadsOneParagraphPerLine)
{
    const struct {
        const char16_t* text;
        QStringList expected;
    } cases[] = {
        {u"# Plan", lines({u"title: Plan"})},
        {u"Some **bold** and *soft* words", lines({u"body: Some |{b:bold}| and |{i:soft}| words"})},
        {u"  - nested", lines({u"bullet +1: nested"})},
        {u"- [x] done", lines({u"check [x]: done"})},
        {u"3) third", lines({u"number #3: third"})},
        {u"> quoted", lines({u"quote: quoted"})},
        {u"---", lines({u"rule: "})},
        {u"Read [the guide](guide.md) first", lines({u"body: Read |{->guide.md:the guide}| first"})},
        {u"###### six\n####### x\n#x\n1234. x",
            lines({u"h6: six", u"body: ####### x", u"body: #x", u"body: 1234. x"})},
        {u"12. x", lines({u"number #12: x"})},
        {u"[ ] task\n* [X] y\n•[] z", lines({u"check: task", u"check [x]: y", u"check: z"})},
        {u"a\n>\nb\n> ", lines({u"body: a", u"quote: ", u"body: b", u"body: > "})},
        {u"\t\t- x\n                - deep\n   x\n\t## h",
            lines({u"bullet +2: x", u"bullet +3: deep", u"body:  x", u"heading: h"})},
        // A lone CR breaks the line as LF does: left in a run it would come back as one.
        {u"a\rb\r\nc", lines({u"body: a", u"body: b", u"body: c"})},
        {u"a\n\n\nb\n\n", lines({u"body: a", u"body: ", u"body: ", u"body: b"})},
        {u"a\n- ", lines({u"body: a"})},
        {u"a\n\n---\n\n", lines({u"body: a", u"body: ", u"rule: "})},
        {u"\n\n", lines({u"body: "})},
        {u"- \u3000x\n1.\u00A0y\n-\u2003z", lines({u"bullet: x", u"number: y", u"bullet: z"})},
        {u"\u0663) arabic digit", lines({u"number #3: arabic digit"})},
    };
    // EXPECT lets the loop go on after a mismatch, and the streamed source text shows which entry
    // of the table failed.
    for (const auto& c : cases)
        EXPECT_EQ(read(q(c.text)), c.expected) << QStringView(c.text).toString().toStdString();
}

// A numbered line right after a body line is taken as wrapped text unless its number is 1: "500."
// stays in the sentence, while "1." after "Steps:" opens a list. After an empty line, a heading or
// another item, other numbers start an item too. In the second case "12)" stays body, so "13)"
// again follows a body line and stays text as well. Arabic digits go by their value, 100 and 1 in
// the last case.
TEST(LightMarkdownTest, WrappedNumbersStayInTheirText)
{
    const struct {
        const char16_t* text;
        QStringList expected;
    } cases[] = {
        {u"a total of\n500. Then more", lines({u"body: a total of", u"body: 500. Then more"})},
        {u"see\n12) twelve\n13) more", lines({u"body: see", u"body: 12) twelve", u"body: 13) more"})},
        {u"Steps:\n1. one\n2. two", lines({u"body: Steps:", u"number: one", u"number: two"})},
        {u"first\n\n3. three", lines({u"body: first", u"body: ", u"number #3: three"})},
        {u"# Head\n2. two", lines({u"title: Head", u"number #2: two"})},
        {u"- item\n2. two", lines({u"bullet: item", u"number #2: two"})},
        {u"\u0661\u0660\u0660. Arabic\nline\n\u0661. one",
            lines({u"number #100: Arabic", u"body: line", u"number: one"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(q(c.text)), c.expected) << QStringView(c.text).toString().toStdString();
}

// An item keeps a number counting would not give it; the items after it count on.
TEST(LightMarkdownTest, WrittenNumbersAreKept)
{
    // An expected line without "#" means that the written number equals what counting gives. In
    // "1, 7, 8" the 7 is not the 2 that was due and is kept; 8 is 7 + 1 and needs nothing. Levels
    // count separately: the nested list starts at 4, and "2. d" then continues the outer list
    // after 1. A bullet in between starts the count again, so "1. z" after "3. x" is plain.
    const struct {
        const char16_t* text;
        QStringList expected;
    } cases[] = {
        {u"5. five\n6. six", lines({u"number #5: five", u"number: six"})},
        {u"1. one\n2. two", lines({u"number: one", u"number: two"})},
        {u"1. one\n7. seven\n8) eight", lines({u"number: one", u"number #7: seven", u"number: eight"})},
        {u"1. a\n  4. b\n  5. c\n2. d",
            lines({u"number: a", u"number +1 #4: b", u"number +1: c", u"number: d"})},
        {u"3. x\n- y\n1. z", lines({u"number #3: x", u"bullet: y", u"number: z"})},
        {u"0. zero\n999) most", lines({u"number #0: zero", u"number #999: most"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(q(c.text)), c.expected) << QStringView(c.text).toString().toStdString();
}

// The fence lines yield no paragraph, even when indented or followed by a language name. Between
// them block and inline marks are left alone, leading spaces stay, and an empty line becomes an
// empty mono paragraph.
TEST(LightMarkdownTest, CodeFencesKeepLinesAsTheyAre)
{
    EXPECT_EQ(read(q(u"x\n ```js\n  - item\n---\n\n**b**\n```\n- after")),
        lines({u"body: x", u"mono:   - item", u"mono: ---", u"mono: ", u"mono: **b**", u"bullet: after"}));
    // Never closed: everything after stays code.
    EXPECT_EQ(read(q(u"```\n# a\n- b")), lines({u"mono: # a", u"mono: - b"}));
}

TEST(LightMarkdownTest, FirstLineTitle)
{
    // With the flag set, the first line becomes the title without any "#", and the lines after it
    // are read as usual.
    EXPECT_EQ(read(q(u"Groceries\n- milk\n- eggs"), true),
        lines({u"title: Groceries", u"bullet: milk", u"bullet: eggs"}));
    // Empty text still yields one paragraph, which takes the title kind. Two bare line ends come
    // to the same result, because trailing empty lines are dropped down to one paragraph.
    EXPECT_EQ(read(QString(), true), lines({u"title: "}));
    EXPECT_EQ(read(q(u"\n\n"), true), lines({u"title: "}));
    // Only a body line becomes the title.
    EXPECT_EQ(read(q(u"- first\nsecond"), true), lines({u"bullet: first", u"body: second"}));
}

// In the expected text b, i and s stand for bold, italic and strikethrough, and "->" leads the
// link target. Nested styles add up, so "*a **b** c*" gives three runs: italic, bold italic,
// italic. Near misses stay as typed: a single "~", "[a](b" without its closing bracket, "[a] (b)"
// with a space between the parts, and a "_" after a letter, "é" included. Empty link text and an
// empty target are both accepted.
TEST(LightMarkdownTest, InlineSwitches)
{
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"_word_", u"body: {i:word}"},
        {u"*word*", u"body: {i:word}"},
        {u"snake_case", u"body: snake_case"},
        {u"~~gone~~ ~kept~", u"body: {s:gone}| ~kept~"},
        {u"***both***", u"body: {bi:both}"},
        {u"*a **b** c*", u"body: {i:a }|{bi:b}|{i: c}"},
        {u"**Note:** read", u"body: {b:Note:}| read"},
        {u"_ spaced", u"body: _ spaced"},
        {u"é_x", u"body: é_x"},
        {u"[a](b", u"body: [a](b"},
        {u"[x]()", u"body: {->:x}"},
        {u"[](b)", u"body: {->b:}"},
        {u"[a] (b)", u"body: [a] (b)"},
        {u"**[bold](u)**", u"body: {b->u:bold}"},
        {u"[[a](b)", u"body: {->b:[a}"},
        // A "*" with a combining mark is one character and switches nothing.
        {u"*\u0301x*", u"body: *\u0301x*"},
    };
    // These texts hold one line apiece, so the result must be a list of exactly one paragraph.
    for (const auto& c : cases)
        EXPECT_EQ(read(q(c.text)), QStringList {q(c.expected)})
            << QStringView(c.text).toString().toStdString();
}

// A mark that no CommonMark reader takes for emphasis is text, kept as typed:
// one without a partner, one inside a word, one beside white space.
TEST(LightMarkdownTest, MarksThatStyleNothingStayText)
{
    // The entries begin with "- ", so the mark under test never stands at the very start of the
    // line, and the two characters can be cut off below by position.
    const char16_t* const kept[] = {
        u"- delete *.tmp and *.bak files",
        u"- run 2*3*4 = 24",
        u"- foo*bar* and snake_case_name",
        u"- a * b * c and a ** b",
        u"- **open and _open and ~~open",
        u"- x _y",
        u"- *args and **kwargs",
        u"- ~~~ three ~~~ tildes",
    };
    for (const char16_t* line : kept) {
        const QString text = q(line);
        // The expectation is derived from the input: the first two characters turn into the bullet
        // kind and the remainder must come back unchanged, so "- x _y" must read as "bullet: x
        // _y". A new entry needs the same two-character prefix.
        EXPECT_EQ(read(text), QStringList {QStringLiteral("bullet: ") + text.sliced(2)})
            << text.toStdString();
    }
}

// Where the light reader styles a line, a CommonMark reader shows the same.
TEST(LightMarkdownTest, StylesAsACommonMarkReaderDoes)
{
    // This local array hides the lines() helper within the test.
    const char16_t* const lines[] = {
        u"Some **bold** and *soft* words",
        u"*a **b** c*",
        u"**bold *and soft***",
        u"_under_ and __strong__ (_in brackets_)",
        u"*.tmp, *.bak and *x*",
        u"**a** **b**",
        u"a *b* c *d",
        u"\"*quoted*\" and *\u00E9t\u00E9*",
        u"***x** y*",
    };
    for (const char16_t* line : lines) {
        const QString text = q(line);
        // The expected value comes from reading the same text through the CommonMark helper, so a
        // line can be added without writing its result. It has to be one on which both readers
        // agree.
        EXPECT_EQ(read(text), test::CommonMark::shownBlocks(text)) << text.toStdString();
    }
}

// The closing "](" has no ")" after it, so no link forms and the 200,000 brackets stay text. A
// search that ran on to the end from each bracket would take about 200,000 × 200,000 / 2, or 20
// billion steps; the test has no time limit of its own and would show this as a very long run.
TEST(LightMarkdownTest, LongLineOfBracketsStaysText)
{
    const QString text = QString(200'000, u'[') + QStringLiteral("](");
    const RichDocument document = Markdown::parse(text, false);
    EXPECT_EQ(document.paragraphs.front().text(), text);
}

TEST(LightMarkdownTest, Rules)
{
    // Three or more of one mark make a rule, with white space allowed around them, the no-break
    // space included.
    for (const char16_t* rule : {u"---", u"*****", u"___", u"  ---\t", u"\u00A0***"})
        EXPECT_TRUE(Markdown::isRule(q(rule))) << QStringView(rule).toString().toStdString();
    // Spaces between the marks, two kinds of mark, or a line break spoil a rule. In the last text
    // the accent joins the second dash into one character, which leaves no three equal ones.
    for (const char16_t* text : {u"- - -", u"--", u"-*-", u"", u"===", u"---\n", u"--\u0301-"})
        EXPECT_FALSE(Markdown::isRule(q(text))) << QStringView(text).toString().toStdString();
}

TEST(LightMarkdownTest, BlockMarkers)
{
    using M = Markdown::BlockMarker;
    // The last value is how many characters to skip before the text starts, white space included:
    // "- " is 2, "[x]" 3 and the two spaces 2, which makes 7. The middle value tells whether a
    // check item is ticked.
    EXPECT_EQ(Markdown::blockMarker(u"- [x]  a"), (M {BlockKind::check, true, 7}));
    EXPECT_EQ(Markdown::blockMarker(u"### h"), (M {BlockKind::subheading, false, 4}));
    EXPECT_EQ(Markdown::blockMarker(u"•\tx"), (M {BlockKind::bullet, false, 2}));
    // Three characters for "10." and three spaces give 6.
    EXPECT_EQ(Markdown::blockMarker(u"10.   x"), (M {BlockKind::number, false, 6}));
    EXPECT_EQ(Markdown::blockMarker(u">x"), (M {BlockKind::quote, false, 1}));
    EXPECT_EQ(Markdown::blockMarker(u">"), (M {BlockKind::quote, false, 1}));
    // A quote mark needs no space and may stand alone, but one followed by nothing except a space
    // is no marker; parse likewise keeps "> " as body text.
    EXPECT_EQ(Markdown::blockMarker(u"> "), std::nullopt);
    EXPECT_EQ(Markdown::blockMarker(u"-x"), std::nullopt);
    // Indentation is not skipped here. Callers have to strip it first, since parse does accept
    // indented items.
    EXPECT_EQ(Markdown::blockMarker(u" - x"), std::nullopt);
}

// A block marker on a later line is enough, indented or not. A marker after CR LF does not count
// here, although parse breaks the line there, and a number without "." or ")" is no marker.
TEST(LightMarkdownTest, LooksLikeBlocks)
{
    const struct {
        const char16_t* text;
        bool expected;
    } cases[] = {
        {u"Hello", false},
        {u"Hello\nworld", false},
        {u"Hello\n- item", true},
        {u"Hello\r\n- item", false},
        {u"Hello\n  ## indented heading", true},
        {u"Hello\n```", true},
        {u"Hello\n***", true},
        {u"\n\n", false},
        {u"", false},
        {u"3 apples", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Markdown::looksLikeBlocks(q(c.text)), c.expected)
            << QStringView(c.text).toString().toStdString();
}

// GoogleTest builds a new fixture for each test, so the folder is fresh and the list of offered
// paths starts empty. Tests see three candidates under "base": a picture in a subfolder, an empty
// folder, and a link whose target lies beside "base".
class LightMarkdownAttachmentTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on a half-built
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("base/img")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("base/folder")));
        // The space in the name matters: the texts write it as "%20", so the file is found only if
        // the target is percent-decoded.
        dir.write(QStringLiteral("base/img/a b.png"), "png");
        dir.write(QStringLiteral("outside.png"), "png");
        ASSERT_TRUE(
            QFile::link(dir.file(QStringLiteral("outside.png")), dir.file(QStringLiteral("base/link.png"))));
    }

    QString base() const { return dir.file(QStringLiteral("base")); }

    // The callback notes the path before it decides, so a refused file counts as offered too.
    // Returning a paragraph puts that in place of the line; returning nullopt leaves the line to
    // be read as text.
    RichDocument parse(const QString& text)
    {
        return Markdown::parse(text, false, base(), [this](const QString& file) -> std::optional<Paragraph> {
            offered.append(file);
            if (file.endsWith(QStringLiteral("refused.png")))
                return std::nullopt;
            return Paragraph::attachment(Media(QStringLiteral("stored.png"), MediaType::image));
        });
    }

    test::TempDir dir;
    QStringList offered;
};

TEST_F(LightMarkdownAttachmentTest, OffersExistingFilesInsideTheBaseFolder)
{
    // The parser offers canonical paths. The temporary folder may itself be reached through a
    // symbolic link, so the expected path has to be resolved in the same way.
    const QString folder = QDir(base()).canonicalPath();
    const QString inside = folder + QStringLiteral("/img/a b.png");
    // White space around the image does not keep the line from being an attachment. The next case
    // shows that the "!" is not needed and that an absolute path is accepted when it lies inside
    // the folder.
    EXPECT_EQ(describe(parse(q(u"  ![photo](img/a%20b.png)\t"))), lines({u"media media=stored.png: "}));
    EXPECT_EQ(describe(parse(QStringLiteral("[doc](") + folder + QStringLiteral("/img/a%20b.png)"))),
        lines({u"media media=stored.png: "}));
    // A media paragraph at the end stays; the empty lines after it go.
    EXPECT_EQ(
        describe(parse(q(u"x\n![p](img/a%20b.png)\n\n"))), lines({u"body: x", u"media media=stored.png: "}));
    // The same file is offered once per mention, with no merging of repeats.
    EXPECT_EQ(offered, (QStringList {inside, inside, inside}));
}

// The "!" stays as text and the rest becomes an ordinary link with its target as written. Among
// the cases, "img/../../outside.png" starts inside the folder but resolves outside it, "link.png"
// lies inside by name but not by target, "folder" is no file, "a%2" is a broken escape, and "see "
// in front means the image is not alone on its line.
TEST_F(LightMarkdownAttachmentTest, EverythingElseIsReadAsText)
{
    const QString outside = dir.file(QStringLiteral("outside.png"));
    dir.write(QStringLiteral("base/refused.png"), "png");
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("![x](ftp://files/a.png)"), QStringLiteral("body: !|{->ftp://files/a.png:x}")},
        {QStringLiteral("![x](missing.png)"), QStringLiteral("body: !|{->missing.png:x}")},
        {QStringLiteral("![x](../outside.png)"), QStringLiteral("body: !|{->../outside.png:x}")},
        {QStringLiteral("![x](img/../../outside.png)"),
            QStringLiteral("body: !|{->img/../../outside.png:x}")},
        {QStringLiteral("![x](%1)").arg(outside), QStringLiteral("body: !|{->%1:x}").arg(outside)},
        {QStringLiteral("![x](link.png)"), QStringLiteral("body: !|{->link.png:x}")},
        {QStringLiteral("![x](folder)"), QStringLiteral("body: !|{->folder:x}")},
        {QStringLiteral("![x](img/a%2)"), QStringLiteral("body: !|{->img/a%2:x}")},
        {QStringLiteral("![x](img/a b.png)"), QStringLiteral("body: !|{->img/a b.png:x}")},
        {QStringLiteral("see ![x](img/a%20b.png)"), QStringLiteral("body: see !|{->img/a%20b.png:x}")},
        {QStringLiteral("![x](refused.png)"), QStringLiteral("body: !|{->refused.png:x}")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(parse(c.text)), QStringList {c.expected}) << c.text.toStdString();
    // Only the refused one reached the callback; nothing outside the folder ever did.
    ASSERT_EQ(offered.size(), 1);
    // The size is asserted first because front() on an empty list is undefined.
    EXPECT_TRUE(offered.front().endsWith(QStringLiteral("/base/refused.png")));
}

TEST_F(LightMarkdownAttachmentTest, NeedsBothCallbackAndFolder)
{
    const QString line = QStringLiteral("![photo](img/a%20b.png)");
    EXPECT_EQ(describe(Markdown::parse(line, false, base())), lines({u"body: !|{->img/a%20b.png:photo}"}));
    int calls = 0;
    // Returns a rule so that a wrong call would change the described paragraph as well as the
    // count.
    const auto callback = [&calls](const QString&) -> std::optional<Paragraph> {
        ++calls;
        return Paragraph::rule();
    };
    EXPECT_EQ(describe(Markdown::parse(line, false, std::nullopt, callback)),
        lines({u"body: !|{->img/a%20b.png:photo}"}));
    EXPECT_EQ(calls, 0);
}

} // namespace
