#include "core/Import.h"
#include "core/NoteMarkdown.h"

#include "ImportTestSupport.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velto;
using test::describe;
using test::lines;
using test::q;
namespace NI = velto::NoteImport;

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (const int b : list)
        out.append(char(b));
    return out;
}

QStringList document(const NI::Outcome& outcome)
{
    if (const auto* rejection = std::get_if<NI::Rejection>(&outcome))
        return {QStringLiteral("rejected %1").arg(int(*rejection))};
    return describe(std::get<RichDocument>(outcome));
}

// MARK: Detection

TEST(ImportTest, FileTypeByExtensionThenMime)
{
    using T = NI::FileType;
    const struct {
        const char16_t* name;
        std::optional<QString> mime;
        std::optional<T> expected;
    } cases[] = {
        {u"notes.md", std::nullopt, T::markdown},
        {u"A.MarkDown", std::nullopt, T::markdown},
        {u".md", std::nullopt, T::markdown},
        {u"notes.md", QStringLiteral("text/html"), T::markdown},
        {u"server.LOG", std::nullopt, T::text},
        {u"page.xhtml", std::nullopt, T::html},
        {u"archive.tar.htm", std::nullopt, T::html},
        {u"README", std::nullopt, std::nullopt},
        {u"README", QStringLiteral("text/plain; charset=utf-8"), T::text},
        {u"README", QStringLiteral(" \tTEXT/X-Markdown\u00A0;x"), T::markdown},
        {u"README", QStringLiteral("application/xhtml+xml"), T::html},
        {u"README", QStringLiteral("text/csv"), std::nullopt},
        {u"notes.PDF", QStringLiteral("text/markdown"), std::nullopt},
        {u"notes.pdf", QStringLiteral("text/plain"), std::nullopt},
        {u".profile", QStringLiteral("text/plain"), T::text},
        {u"ends.", QStringLiteral("text/html"), T::html},
        {u"ends.", std::nullopt, std::nullopt},
        {u"", QStringLiteral("text/plain"), T::text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NI::fileType(q(c.name), c.mime), c.expected)
            << QStringView(c.name).toString().toStdString();
    EXPECT_TRUE(NI::canOpen(u"A.HTM"));
    EXPECT_FALSE(NI::canOpen(u"README"));
    EXPECT_FALSE(NI::canOpen(u"photo.png"));
}

// MARK: Decoding

TEST(ImportTest, DecodesByMarkThenUtf8ThenWindows1252)
{
    const struct {
        const char* name;
        QByteArray data;
        QString text;
        bool wide;
    } cases[] = {
        {"UTF-16 BE", bytes({0xFE, 0xFF, 0x00, 'h', 0xD8, 0x3D, 0xDE, 0x00, 0x01}), q(u"h😀"), true},
        {"UTF-16 LE", bytes({0xFF, 0xFE, 'h', 0x00, 0x3D, 0xD8, 0x00, 0xDE}), q(u"h😀"), true},
        {"UTF-16 mark alone", bytes({0xFE, 0xFF}), QString(), true},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"), q(u"grüß 😀"),
            false},
        {"second mark is kept", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx"), q(u"\uFEFFx"), false},
        {"one stray byte makes it all Windows-1252", QByteArray("\xEF\xBB\xBFit\x92s caf\xC3\xA9"),
            q(u"it\u2019s caf\u00C3\u00A9"), false},
        {"undefined Windows-1252 bytes stay C1", QByteArray("\x81\x8D\x8F\x90\x9D\x80\x9F"),
            q(u"\u0081\u008D\u008F\u0090\u009D\u20AC\u0178"), false},
        {"cut-off sequence", QByteArray("ab\xE2\x82"), q(u"ab\u00E2\u201A"), false},
        {"overlong", QByteArray("\xC0\xAF"), q(u"\u00C0\u00AF"), false},
        {"surrogate", QByteArray("\xED\xA0\x80"), q(u"\u00ED\u00A0\u20AC"), false},
        {"above U+10FFFF", QByteArray("\xF4\x90\x80\x80"), q(u"\u00F4\u0090\u20AC\u20AC"), false},
        {"empty", QByteArray(), QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NI::Decoded decoded = NI::decodeBytes(c.data);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.wide, c.wide);
    }
}

TEST(ImportTest, BinaryDetection)
{
    const auto binary = [](const QByteArray& data) {
        const NI::Decoded d = NI::decodeBytes(data);
        return NI::looksBinary(data, d.text, d.wide);
    };
    QByteArray text(9000, 'a');
    EXPECT_FALSE(binary(text));
    text[8191] = '\0';
    EXPECT_TRUE(binary(text));
    text[8191] = 'a';
    text[9000 - 1] = '\0';
    EXPECT_FALSE(binary(text)) << "past the probe a zero is only a control unit";

    QByteArray hundred(100, 'a');
    hundred[10] = '\x01';
    hundred[20] = '\x7F';
    EXPECT_FALSE(binary(hundred));
    hundred[30] = '\x1B';
    EXPECT_TRUE(binary(hundred));
    EXPECT_FALSE(binary(
        QByteArray(100, '\t') + QByteArray(100, '\n') + QByteArray(100, '\f') + QByteArray(100, '\r')));

    EXPECT_FALSE(binary(bytes({0xFE, 0xFF})));
    EXPECT_FALSE(binary(QByteArray()));
    // A UTF-16 file has zero bytes but no zero units; a zero unit is binary.
    EXPECT_FALSE(binary(bytes({0xFF, 0xFE, 'a', 0, 'b', 0})));
    EXPECT_TRUE(binary(bytes({0xFF, 0xFE, 'a', 0, 0, 0})));
    EXPECT_TRUE(binary(bytes({0xEF, 0xBB, 0xBF, 0})));
}

// MARK: Clipping, cleaning and titles

TEST(ImportTest, ClipsLongTextsAtALineEndOrMarkupBoundary)
{
    const qsizetype max = NI::maxBytes;
    const QString exact(max, u'a');
    EXPECT_EQ(NI::clip(exact, false).size(), max);

    QString lines(max + 10, u'a');
    lines[max - 100] = u'\n';
    EXPECT_EQ(NI::clip(lines, false).size(), max - 100);
    lines[max - 100] = u'a';
    lines[max - 5000] = u'\n';
    EXPECT_EQ(NI::clip(lines, false).size(), max) << "a line end too far back is ignored";

    QString pair(max + 1, u'a');
    pair[max - 1] = QChar(0xD83D);
    pair[max] = QChar(0xDE00);
    EXPECT_EQ(NI::clip(pair, false).size(), max - 1);

    QString markup(max + 10, u'a');
    markup[max - 50] = u'<';
    markup[max - 5] = u'&';
    EXPECT_EQ(NI::clip(markup, true).size(), max - 50);
    markup[max - 40] = u'>';
    EXPECT_EQ(NI::clip(markup, true).size(), max - 5);
    markup[max - 3] = u';';
    EXPECT_EQ(NI::clip(markup, true).size(), max);
}

TEST(ImportTest, CleanText)
{
    const struct {
        const char16_t* in;
        bool html;
        const char16_t* out;
    } cases[] = {
        {u"\uFEFF\uFEFFa\r\nb\rc\n", false, u"\uFEFFa\nb\nc\n"},
        {u"\r\r\n", false, u"\n\n"},
        {u"page\fbreak", false, u"pagebreak"},
        {u"page\fbreak", true, u"page\fbreak"},
        {u"\xD83D\u0001\xDE00", false, u"😀"},
        {u"\xDE00\xD83D", false, u"\uFFFD\uFFFD"},
        {u"x\xD83D", true, u"x\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NI::cleanText(q(c.in), c.html), q(c.out)) << QStringView(c.in).toString().toStdString();
    const char16_t controls[] = {u'a', 0x0, 0x8, 0xB, 0xE, 0x1F, 0x7F, 0xFFFC, u'b', u'\t', u'c', 0x85, 0x9F};
    EXPECT_EQ(NI::cleanText(QStringView(controls, std::size(controls)), true), q(u"ab\tc\u0085\u009F"));
}

TEST(ImportTest, TitleFromFileName)
{
    const struct {
        const char16_t* name;
        const char16_t* title;
    } cases[] = {
        {u"my_notes-2024.md", u"my notes 2024"},
        {u"notes.tar.gz", u"notes.tar"},
        {u".profile", u".profile"},
        {u"/home/me/Plans/trip__--_plan.txt", u"trip plan"},
        {u"C:\\Users\\me\\a/b\\Report.HTML", u"Report"},
        {u"  spaced \t\r\n name  .md", u"spaced name"},
        {u"_ - _.md", u"Untitled"},
        {u"", u"Untitled"},
        {u"dir/", u"Untitled"},
        {u"\u3000wide\u3000.txt", u"wide"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NI::titleFromFileName(q(c.name)), q(c.title))
            << QStringView(c.name).toString().toStdString();
}

// MARK: Plain text

TEST(ImportTest, PlainTextTitleAndParagraphs)
{
    const struct {
        const char16_t* text;
        QStringList expected;
    } cases[] = {
        {u"Title\n\nBody", lines({u"title: Title", u"body: ", u"body: Body"})},
        {u"Line one\nLine two", lines({u"title: file name", u"body: Line one", u"body: Line two"})},
        {u"  Title  \n", lines({u"title: Title"})},
        {u"\n \t\n  Title\n\n\n\n  a  \n\t\nb\n\n",
            lines({u"title: Title", u"body: ", u"body:   a  ", u"body: ", u"body: b"})},
        {u"a\r\nb\rc\nd\uFFFC", lines({u"title: file name", u"body: a", u"body: b", u"body: c", u"body: d"})},
        {u"\n\u3000\n", lines({u"title: file name"})},
        {u"", lines({u"title: file name"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(NI::importPlainText(q(c.text), u"file_name.txt")), c.expected)
            << QStringView(c.text).toString().toStdString();
}

TEST(ImportTest, PlainTextTitleLengthCountsCodePoints)
{
    const QString limit = QString(119, u'x') + QStringLiteral("😀");
    EXPECT_EQ(
        NI::importPlainText(limit + QStringLiteral("\n\nbody"), u"f.txt").paragraphs.front().text(), limit);
    const QString over = QString(121, u'x');
    EXPECT_EQ(describe(NI::importPlainText(over + QStringLiteral("\n\nbody"), u"f.txt")),
        (QStringList {QStringLiteral("title: f"), QStringLiteral("body: ") + over, QStringLiteral("body: "),
            QStringLiteral("body: body")}));
}

TEST(ImportTest, LongPlainTextIsCutAtALineEnd)
{
    QString text = QStringLiteral("Title\n\n") + QString(NI::maxBytes, u'a');
    text[NI::maxBytes - 10] = u'\n';
    const RichDocument document = NI::importPlainText(text, u"f.txt");
    ASSERT_EQ(document.paragraphs.size(), 3);
    EXPECT_EQ(document.paragraphs[2].text().size(), NI::maxBytes - 10 - 7);
}

// MARK: Files

TEST(ImportTest, ImportFileResults)
{
    using R = NI::Result;
    EXPECT_EQ(NI::importFile("# x", QStringLiteral("README"), std::nullopt), R(NI::Rejection::unsupported));
    EXPECT_EQ(NI::importFile(QByteArray(NI::maxBytes + 1, 'a'), QStringLiteral("a.txt"), std::nullopt),
        R(NI::Rejection::tooLarge));
    EXPECT_EQ(NI::importFile(QByteArray("a\0b", 3), QStringLiteral("a.md"), std::nullopt),
        R(NI::Rejection::binary));
    EXPECT_EQ(NI::importFile("\xEF\xBB\xBF# T\r\nx\x0C", QStringLiteral("a.md"), std::nullopt),
        R(NI::ImportedMarkdown {q(u"# T\nx\f")}));
    const R text = NI::importFile("Hello\n\nworld", QStringLiteral("README"), QStringLiteral("text/plain"));
    ASSERT_TRUE(std::holds_alternative<NI::ImportedDocument>(text));
    EXPECT_EQ(std::get<NI::ImportedDocument>(text).title, QStringLiteral("Hello"));
    const R html = NI::importFile("<title>Page</title><p>x", QStringLiteral("a.html"), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<NI::ImportedDocument>(html));
    EXPECT_EQ(describe(std::get<NI::ImportedDocument>(html).document), lines({u"title: Page", u"body: x"}));
    EXPECT_EQ(std::get<NI::ImportedDocument>(html).title, QStringLiteral("Page"));
}

TEST(ImportTest, OutcomeFromBytes)
{
    EXPECT_EQ(document(NI::outcome("---\nid: x\n---\n# Trip\n\n- **pack**\n", QStringLiteral("t.md"))),
        lines({u"title: Trip", u"bullet: {b:pack}"}));
    EXPECT_EQ(
        document(NI::outcome("\n\n  \n", QStringLiteral("my_trip.markdown"))), lines({u"title: my trip"}));
    EXPECT_EQ(document(NI::outcome(QByteArray("\xFF\xFE\0\0", 4), QStringLiteral("odd.md"))),
        lines({u"rejected 1"}));
    EXPECT_EQ(
        document(NI::outcome("\xFE\xFF", QStringLiteral("empty_mark.txt"))), lines({u"title: empty mark"}));
}

// MARK: Markdown from outside

struct MarkdownCase {
    const char* name;
    const char* markdown;
    QStringList expected;
};

void expectMarkdown(const std::vector<MarkdownCase>& cases)
{
    for (const MarkdownCase& c : cases)
        EXPECT_EQ(document(NI::outcome(QByteArray("# T\n\n") + c.markdown, QStringLiteral("n.md"))),
            QStringList {QStringLiteral("title: T")} + c.expected)
            << c.name;
}

TEST(ImportMarkdownTest, WrappedNumbersStayInTheirText)
{
    expectMarkdown({
        {"count at a line start", "out of a total of\n9999.\n",
            lines({u"body: out of a total of", u"body: 9999."})},
        {"year at a line start", "moved to\n2024. After that",
            lines({u"body: moved to", u"body: 2024. After that"})},
        {"every later line too", "see\n12) twelve\n13) more",
            lines({u"body: see", u"body: 12) twelve", u"body: 13) more"})},
        {"an empty item is text", "in chapter\n1.\nand on",
            lines({u"body: in chapter", u"body: 1.", u"body: and on"})},
        {"a list from 1 breaks in", "Steps:\n1. one\n2. two",
            lines({u"body: Steps:", u"number: one", u"number: two"})},
        {"bullets break in", "Items:\n- a", lines({u"body: Items:", u"bullet: a"})},
        {"after a blank line a list starts", "first\n\n1. one", lines({u"body: first", u"number: one"})},
        {"after a heading too", "## H\n1. one", lines({u"heading: H", u"number: one"})},
        {"in a wrapped list item", "- up to a total of\n  9999. Larger batches",
            lines({u"bullet: up to a total of", u"body: 9999. Larger batches"})},
        {"in a wrapped quote", "> quoted up to\n2024. and on",
            lines({u"quote: quoted up to", u"body: 2024. and on"})},
        {"under another kind of item", "- a\n2. b", lines({u"bullet: a", u"body: 2. b"})},
        {"nested under a numbered item", "1. a\n   2. b", lines({u"number: a", u"body: 2. b"})},
        {"the next item of a list", "1. a\n2. b\n   1. c\n   2. d\n3. e",
            lines({u"number: a", u"number: b", u"number +1: c", u"number +1: d", u"number: e"})},
        {"an empty next item", "- a\n-", lines({u"bullet: a", u"bullet: "})},
    });
    // A note file keeps its own reading, in which every line is a block.
    EXPECT_EQ(describe(RichDocument(NoteMarkdown::readBody(u"a\n9999."))), lines({u"body: a", u"number: "}));
}

// The document numbers a list from 1 and on through its items, so a list that
// starts elsewhere keeps the numbers the person wrote as its text.
TEST(ImportMarkdownTest, NumbersAreKeptAsWritten)
{
    expectMarkdown({
        {"a list from 3, then a new one from 1", "3. three\n4. four\n\n1. one\n2. two",
            lines({u"body: 3. three", u"body: 4. four", u"number: one", u"number: two"})},
        {"a list from 1 after a blank line is a new list", "1. a\n2. b\n\n1. c",
            lines({u"number: a", u"number: b", u"body: ", u"number: c"})},
        {"two blank lines already part them", "1. a\n\n\n1. b", lines({u"number: a", u"body: ", u"number: b"})},
        {"the next number after a blank line goes on", "1. a\n\n2. b", lines({u"number: a", u"number: b"})},
        {"a number after a nested list goes on", "1. one\n   - under one\n2. two",
            lines({u"number: one", u"bullet +1: under one", u"number: two"})},
        {"after a nested list and a blank line too", "1. one\n\n   - under\n\n2. two",
            lines({u"number: one", u"bullet +1: under", u"number: two"})},
        {"another delimiter is another list", "1. a\n1) b", lines({u"number: a", u"body: ", u"number: b"})},
        {"children of a two-digit number", "9. nine\n10. ten\n    - under ten",
            lines({u"body: 9. nine", u"body: 10. ten", u"bullet +1: under ten"})},
        {"children nest by the parent's text", "1. a\n   1. b\n      - c\n   2. d",
            lines({u"number: a", u"number +1: b", u"bullet +2: c", u"number +1: d"})},
        {"a deeper list under a bullet", "- a\n    - b\n  - c",
            lines({u"bullet: a", u"bullet +1: b", u"bullet +1: c"})},
    });
}

TEST(ImportMarkdownTest, CodeIsKeptAsItIs)
{
    expectMarkdown({
        {"indented by four", "text\n\n    a_b_c = *x* + `y` \\\\ <tag>\n\nafter",
            lines({u"body: text", u"mono: a_b_c = *x* + `y` \\\\ <tag>", u"body: after"})},
        {"indented by a tab, keeping further indentation", "\tif x:\n\t    y",
            lines({u"mono: if x:", u"mono:     y"})},
        {"blank lines inside", "    a\n\n\n    b\nc",
            lines({u"mono: a", u"mono: ", u"mono: ", u"mono: b", u"body: c"})},
        {"not inside a paragraph", "para\n    more", lines({u"body: para", u"body: more"})},
        {"a fence inside a numbered item", "1. item\n\n    ```\n    code *x*\n      more\n    ```\n2. next",
            lines({u"number: item", u"mono: code *x*", u"mono:   more", u"number: next"})},
        {"a fence ends with its item", "- a\n  ```\n  x\nb", lines({u"bullet: a", u"mono: x", u"body: b"})},
        {"indented code inside an item", "- item\n\n      code *x*",
            lines({u"bullet: item", u"mono: code *x*"})},
        {"a fence after indented code is another block", "    a\n```\nb\n```",
            lines({u"mono: a", u"body: ", u"mono: b"})},
    });
}

TEST(ImportMarkdownTest, SpansThatWrapPairAcrossTheLineBreak)
{
    expectMarkdown({
        {"code spans", "Use `make\nrules` or `make\ninstall` now",
            lines({u"body: Use |{y=mono:make}", u"body: {y=mono:rules}| or |{y=mono:make}",
                u"body: {y=mono:install}| now"})},
        {"emphasis", "This is *very\nimportant* stuff",
            lines({u"body: This is |{i:very}", u"body: {i:important}| stuff"})},
        {"links", "[a long\nlink](https://x.org) here",
            lines({u"body: {->https://x.org:a long}", u"body: {->https://x.org:link}| here"})},
        {"a setext underline takes the last line",
            "*Big\nNews*\n===", lines({u"body: {i:Big}", u"title: {i:News}"})},
        {"from a list item", "- run `make\n  install` now",
            lines({u"bullet: run |{y=mono:make}", u"body: {y=mono:install}| now"})},
        {"from a quote", "> **all\nof it**", lines({u"quote: {b:all}", u"body: {b:of it}"})},
        {"a blank line ends the text", "`a\n\nb`", lines({u"body: `a", u"body: b`"})},
        {"a block line ends the text", "`a\n> b`", lines({u"body: `a", u"quote: b`"})},
    });
}

TEST(ImportMarkdownTest, AdjacentFencesStayApart)
{
    expectMarkdown({
        {"touching", "```\na\n```\n~~~\nb\n~~~", lines({u"mono: a", u"body: ", u"mono: b"})},
        {"one blank line", "```\na\n```\n\n```\nb\n```", lines({u"mono: a", u"body: ", u"mono: b"})},
        {"an empty paragraph between is not doubled", "```\na\n```\n\n\n```\nb\n```",
            lines({u"mono: a", u"body: ", u"mono: b"})},
        {"an empty fence gives nothing", "```\n```\n```\nb\n```", lines({u"mono: b"})},
        {"one fence stays one block", "```\na\n\nb\n```", lines({u"mono: a", u"mono: ", u"mono: b"})},
    });
    EXPECT_EQ(describe(RichDocument(NoteMarkdown::readBody(u"```\na\n```\n```\nb\n```"))),
        lines({u"mono: a", u"mono: b"}));
}

class ImportFileTest : public ::testing::Test {
protected:
    NI::Outcome import(const QString& name) { return NI::outcome(QUrl::fromLocalFile(dir.file(name))); }

    test::TempDir dir;
};

TEST_F(ImportFileTest, SizeLimitIsInclusive)
{
    QByteArray data(NI::maxBytes, 'a');
    data.replace(0, 7, "Title\n\n");
    dir.write(QStringLiteral("exact.txt"), data);
    EXPECT_EQ(document(import(QStringLiteral("exact.txt"))).front(), QStringLiteral("title: Title"));
    dir.write(QStringLiteral("over.txt"), data + 'a');
    EXPECT_EQ(import(QStringLiteral("over.txt")), NI::Outcome(NI::Rejection::tooLarge));
}

TEST_F(ImportFileTest, OnlyReadableRegularFilesOfAKnownKind)
{
    dir.write(QStringLiteral("notes.txt"), "Hello\n\nworld");
    dir.write(QStringLiteral("empty.txt"), "");
    dir.write(QStringLiteral("data.bin"), "text");
    dir.write(QStringLiteral("locked.txt"), "x");
    QFile::setPermissions(dir.file(QStringLiteral("locked.txt")), QFileDevice::Permissions());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.md")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(QStringLiteral("pipe.md"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("notes.txt")), dir.file(QStringLiteral("link.md"))));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("data.bin")), dir.file(QStringLiteral("bin.txt"))));

    EXPECT_EQ(
        document(import(QStringLiteral("notes.txt"))), lines({u"title: Hello", u"body: ", u"body: world"}));
    // The name as given decides the kind, not the link's target.
    EXPECT_EQ(document(import(QStringLiteral("link.md"))), lines({u"body: Hello", u"body: world"}));
    EXPECT_EQ(document(import(QStringLiteral("bin.txt"))), lines({u"title: text"}));
    const auto unsupported = NI::Outcome(NI::Rejection::unsupported);
    for (const char* name : {"data.bin", "folder.md", "pipe.md", "missing.md", "empty.txt"})
        EXPECT_EQ(import(QString::fromLatin1(name)), unsupported) << name;
    if (::geteuid() != 0) {
        EXPECT_EQ(import(QStringLiteral("locked.txt")), unsupported);
    }
    EXPECT_EQ(NI::outcome(QUrl(QStringLiteral("https://example.org/a.md"))), unsupported);
}

} // namespace
