/*
 * Checks the import path with exact expected results, stage by stage: choosing a file type,
 * decoding bytes, spotting binary data, clipping and cleaning text, making titles, and then whole
 * documents from plain text, Markdown and HTML. Most tests are tables of input and expected
 * output. Documents are compared as lists of lines made by describe, one line a paragraph, so a
 * difference reads as text. Later tests import Markdown as it is written elsewhere, compare
 * fixture files before and after a round trip, and open real files in a temporary folder to check
 * which are accepted.
 */
#include "core/Import.h"
#include "core/Export.h"
#include "core/NoteMarkdown.h"

#include "ImportTestSupport.h"
#include "MarkdownComparison.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velto;
using namespace Qt::StringLiterals;
using test::describe;
using test::lines;
using test::q;
namespace NI = velto::NoteImport;

namespace {

// Takes ints because values such as 0xFE would be a narrowing error in a braced list of signed
// chars. Appending one by one also keeps zero bytes, which a string literal passed without a
// length would end at.
QByteArray bytesOf(std::initializer_list<int> list)
{
    QByteArray out;
    for (const int b : list)
        out.append(char(b));
    return out;
}

// Turns either result into comparable lines: a document into its described paragraphs, a rejection
// into one line with the number of its enumerator. Reordering NI::Rejection therefore changes the
// expected text in tests that spell that number out.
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
    // A known extension decides whatever the MIME type says, and an unknown one such as pdf
    // refuses the file even when the MIME type is known. The MIME type counts only for names
    // without an extension, which include README, a name ending in a dot and .profile; .md alone
    // is still Markdown. Case, surrounding white space and what follows the semicolon do not
    // matter in the type.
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
    // canOpen sees the name alone, so README is refused here although a MIME type could make it
    // text.
    EXPECT_TRUE(NI::canOpen(u"A.HTM"));
    EXPECT_FALSE(NI::canOpen(u"README"));
    EXPECT_FALSE(NI::canOpen(u"photo.png"));
}

// MARK: Decoding

TEST(ImportTest, DecodesByMarkThenUtf8ThenWindows1252)
{
    // A byte order mark picks UTF-16 and goes; the odd last byte of the big-endian case is
    // dropped. Without one, bytes that are not valid UTF-8 are read as Windows-1252. In the first
    // stray case one stray byte stands against two UTF-8 letters, so it alone becomes U+2019; in
    // the next it is one against one, and the bytes C3 A9 come out as two characters.
    const struct {
        const char* name;
        QByteArray data;
        QString text;
        // True where the bytes were UTF-16, even when nothing follows the mark. The binary check
        // needs it, since zero bytes are normal in such text.
        bool wide;
    } cases[] = {
        {"UTF-16 BE", bytesOf({0xFE, 0xFF, 0x00, 'h', 0xD8, 0x3D, 0xDE, 0x00, 0x01}), q(u"h😀"), true},
        {"UTF-16 LE", bytesOf({0xFF, 0xFE, 'h', 0x00, 0x3D, 0xD8, 0x00, 0xDE}), q(u"h😀"), true},
        {"UTF-16 mark alone", bytesOf({0xFE, 0xFF}), QString(), true},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"), q(u"grüß 😀"),
            false},
        {"second mark is kept", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx"), q(u"\uFEFFx"), false},
        // A few stray bytes in UTF-8 take their own meaning alone; where they
        // are as many as the letters of UTF-8, the whole text is the other encoding.
        {"a stray byte among UTF-8", QByteArray("\xEF\xBB\xBFit\x92s caf\xC3\xA9 na\xC3\xAFve"),
            q(u"it\u2019s caf\u00E9 na\u00EFve"), false},
        {"as many strays as letters", QByteArray("\xEF\xBB\xBFit\x92s caf\xC3\xA9"),
            q(u"it\u2019s caf\u00C3\u00A9"), false},
        {"Windows-1252 throughout", QByteArray("caf\xE9 na\xEFve \x93quoted\x94"),
            q(u"caf\u00E9 na\u00EFve \u201Cquoted\u201D"), false},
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
    // looksBinary judges the raw bytes together with the decoded text, so both have to come from
    // the same data.
    const auto binary = [](const QByteArray& data) {
        const NI::Decoded d = NI::decodeBytes(data);
        return NI::looksBinary(data, d.text, d.wide);
    };
    QByteArray text(9000, 'a');
    EXPECT_FALSE(binary(text));
    // Index 8191 is the last of the first 8192 bytes, the edge of the stretch in which one zero
    // byte is enough to call the data binary.
    text[8191] = '\0';
    EXPECT_TRUE(binary(text));
    text[8191] = 'a';
    text[9000 - 1] = '\0';
    EXPECT_FALSE(binary(text)) << "past the probe a zero is only a control unit";

    // The share of control characters decides: two in a hundred still pass, and the third tips it
    // over. DEL counts as one of them.
    QByteArray hundred(100, 'a');
    hundred[10] = '\x01';
    hundred[20] = '\x7F';
    EXPECT_FALSE(binary(hundred));
    hundred[30] = '\x1B';
    EXPECT_TRUE(binary(hundred));
    // Tab, line feed, form feed and carriage return do not count as controls, even when the data
    // holds nothing else.
    EXPECT_FALSE(binary(
        QByteArray(100, '\t') + QByteArray(100, '\n') + QByteArray(100, '\f') + QByteArray(100, '\r')));

    // A mark alone and no bytes at all both decode to empty text, which must not be called binary.
    EXPECT_FALSE(binary(bytesOf({0xFE, 0xFF})));
    EXPECT_FALSE(binary(QByteArray()));
    // A UTF-16 file has zero bytes but no zero units; a zero unit is binary.
    EXPECT_FALSE(binary(bytesOf({0xFF, 0xFE, 'a', 0, 'b', 0})));
    EXPECT_TRUE(binary(bytesOf({0xFF, 0xFE, 'a', 0, 0, 0})));
    // The UTF-8 mark does not shield a zero byte after it.
    EXPECT_TRUE(binary(bytesOf({0xEF, 0xBB, 0xBF, 0})));
}

// MARK: Clipping, cleaning and titles

TEST(ImportTest, ClipsLongTextsAtALineEndOrMarkupBoundary)
{
    const qsizetype max = NI::maxBytes;
    // A text of exactly the limit is left whole.
    const QString exact(max, u'a');
    EXPECT_EQ(NI::clip(exact, false).size(), max);

    // The line end 100 units before the limit is where the cut falls, and the line end itself is
    // not kept, hence max - 100.
    QString lines(max + 10, u'a');
    lines[max - 100] = u'\n';
    EXPECT_EQ(NI::clip(lines, false).size(), max - 100);
    // The near line end is put back to a letter first, so the one 5000 units back is the only
    // candidate left.
    lines[max - 100] = u'a';
    lines[max - 5000] = u'\n';
    EXPECT_EQ(NI::clip(lines, false).size(), max) << "a line end too far back is ignored";

    // The two halves of one surrogate pair sit on either side of the limit. Cutting at max would
    // leave a lone half, so the cut moves one unit back.
    QString pair(max + 1, u'a');
    pair[max - 1] = QChar(0xD83D);
    pair[max] = QChar(0xDE00);
    EXPECT_EQ(NI::clip(pair, false).size(), max - 1);

    // With markup on, a tag or reference still open at the limit must not be cut in two. The
    // unclosed tag at max - 50 starts before the unclosed reference at max - 5, so the cut goes to
    // the tag.
    QString markup(max + 10, u'a');
    markup[max - 50] = u'<';
    markup[max - 5] = u'&';
    EXPECT_EQ(NI::clip(markup, true).size(), max - 50);
    // Closing the tag leaves the reference as the only open construct, so the cut moves to max -
    // 5.
    markup[max - 40] = u'>';
    EXPECT_EQ(NI::clip(markup, true).size(), max - 5);
    // Now the reference is closed too, and the cut returns to the limit itself.
    markup[max - 3] = u';';
    EXPECT_EQ(NI::clip(markup, true).size(), max);
}

// One leading byte order mark goes and a second stays as text. CR LF is one line end while a lone
// CR is another, so CR CR LF gives two. A form feed survives in HTML only. Controls go before
// surrogates are paired: the halves with U+0001 between them join into one character, while halves
// that find no partner each become U+FFFD.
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
    // Controls below the space, DEL and the object character go, the tab stays, and so do U+0085
    // and U+009F.
    const char16_t controls[] = {u'a', 0x0, 0x8, 0xB, 0xE, 0x1F, 0x7F, 0xFFFC, u'b', u'\t', u'c', 0x85, 0x9F};
    // The length is passed because the array holds a zero unit and has no terminator.
    EXPECT_EQ(NI::cleanText(QStringView(controls, std::size(controls)), true), q(u"ab\tc\u0085\u009F"));
}

// The folder part goes at either kind of slash, then the last extension, so notes.tar.gz becomes
// notes.tar. A dot at the start begins no extension. Underscores, hyphens and white space turn
// into single spaces and the ends are trimmed: trip__--_plan gives "trip plan". When nothing
// remains the title is Untitled.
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
    // The first line with text becomes the title only if a blank line or the end follows it;
    // otherwise the title comes from the file name and that line stays in the body. Runs of blank
    // lines shrink to one empty paragraph, those at the start and end go, and a line of
    // ideographic spaces counts as blank. Spaces inside a body line are kept, while the title is
    // trimmed.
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
    // 119 letters and one emoji are 120 code points but 121 UTF-16 units. The line is still
    // accepted as the title, so the limit counts code points.
    const QString limit = QString(119, u'x') + QStringLiteral("😀");
    EXPECT_EQ(
        NI::importPlainText(limit + QStringLiteral("\n\nbody"), u"f.txt").paragraphs.front().text(), limit);
    // One code point over the limit: the title falls back to the file name and the long line is
    // kept as body text, so nothing is lost.
    const QString over = QString(121, u'x');
    EXPECT_EQ(describe(NI::importPlainText(over + QStringLiteral("\n\nbody"), u"f.txt")),
        (QStringList {QStringLiteral("title: f"), QStringLiteral("body: ") + over, QStringLiteral("body: "),
            QStringLiteral("body: body")}));
}

TEST(ImportTest, LongPlainTextIsCutAtALineEnd)
{
    // The heading and blank line take 7 units, which puts the text over the limit by 7. The line
    // end at maxBytes - 10 is close enough to cut at.
    QString text = QStringLiteral("Title\n\n") + QString(NI::maxBytes, u'a');
    text[NI::maxBytes - 10] = u'\n';
    const RichDocument document = NI::importPlainText(text, u"f.txt");
    ASSERT_EQ(document.paragraphs.size(), 3);
    // The last paragraph starts at index 7 and ends just before the line end at maxBytes - 10,
    // hence the difference of the two. The rest of the text is gone.
    EXPECT_EQ(document.paragraphs[2].text().size(), NI::maxBytes - 10 - 7);
}

// MARK: Files

// A long import tells how far it has come, rising to the end.
TEST(ImportTest, ProgressRisesToTheEnd)
{
    // Built up to a mebibyte, as a short file could jump straight to the end and show no steps
    // between.
    QByteArray markdown;
    while (markdown.size() < (1 << 20))
        markdown += "A paragraph with `code` and a [link](https://e.org/).\n\n- an item\n";
    for (const auto& [name, data] : {std::pair {u"long.md"_s, markdown},
             std::pair {u"page.html"_s, QByteArray("<p>x")}, std::pair {u"notes.txt"_s, QByteArray("x")}}) {
        std::vector<double> told;
        const NI::Outcome outcome = NI::outcome(data, name, [&told](double f) { told.push_back(f); });
        ASSERT_TRUE(std::holds_alternative<RichDocument>(outcome)) << name.toStdString();
        // Even a file of one letter has to report, so a caller can rely on seeing the end.
        ASSERT_FALSE(told.empty()) << name.toStdString();
        // Equal neighbours pass: progress may stand still but must not fall back.
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << name.toStdString();
        // Compared exactly, as the last report has to be 1.0 and not a sum that comes close to it.
        EXPECT_EQ(told.back(), 1.0) << name.toStdString();
        EXPECT_EQ(NI::outcome(data, name), outcome) << "told or not, the same document";
    }
    std::vector<double> told;
    NI::outcome(markdown, u"long.md"_s, [&told](double f) { told.push_back(f); });
    // Twenty reports over 1,048,576 bytes mean one for about every 52,000 bytes on average.
    EXPECT_GE(told.size(), 20u) << "a megabyte moves on step by step";
}

TEST(ImportTest, ImportFileResults)
{
    using R = NI::Result;
    // Without an extension or a MIME type the kind is unknown, so the content is not considered,
    // though it looks like a heading.
    EXPECT_EQ(NI::importFile("# x", QStringLiteral("README"), std::nullopt), R(NI::Rejection::unsupported));
    // One byte over the limit is refused here, not clipped as the text functions do.
    EXPECT_EQ(NI::importFile(QByteArray(NI::maxBytes + 1, 'a'), QStringLiteral("a.txt"), std::nullopt),
        R(NI::Rejection::tooLarge));
    // The length is given because the zero byte would otherwise end the literal after its first
    // letter.
    EXPECT_EQ(NI::importFile(QByteArray("a\0b", 3), QStringLiteral("a.md"), std::nullopt),
        R(NI::Rejection::binary));
    // Markdown comes back as text for the caller to read, not as a document. The mark is gone and
    // CR LF is folded, but the form feed stays, unlike in cleanText without HTML.
    EXPECT_EQ(NI::importFile("\xEF\xBB\xBF# T\r\nx\x0C", QStringLiteral("a.md"), std::nullopt),
        R(NI::ImportedMarkdown {q(u"# T\nx\f")}));
    const R text = NI::importFile("Hello\n\nworld", QStringLiteral("README"), QStringLiteral("text/plain"));
    // Asserted first because std::get throws when the variant holds something else.
    ASSERT_TRUE(std::holds_alternative<NI::ImportedDocument>(text));
    EXPECT_EQ(std::get<NI::ImportedDocument>(text).title, QStringLiteral("Hello"));
    const R html = NI::importFile("<title>Page</title><p>x", QStringLiteral("a.html"), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<NI::ImportedDocument>(html));
    // The title element supplies the title paragraph, and the same text is given again in the
    // title field.
    EXPECT_EQ(describe(std::get<NI::ImportedDocument>(html).document), lines({u"title: Page", u"body: x"}));
    EXPECT_EQ(std::get<NI::ImportedDocument>(html).title, QStringLiteral("Page"));
}

TEST(ImportTest, OutcomeFromBytes)
{
    // The front matter goes entirely, and the first heading becomes the title of the document.
    EXPECT_EQ(document(NI::outcome("---\nid: x\n---\n# Trip\n\n- **pack**\n", QStringLiteral("t.md"))),
        lines({u"title: Trip", u"bullet: {b:pack}"}));
    // Blank Markdown still gives a document, titled after the file name with its underscore turned
    // into a space.
    EXPECT_EQ(
        document(NI::outcome("\n\n  \n", QStringLiteral("my_trip.markdown"))), lines({u"title: my trip"}));
    // The bytes are a UTF-16 mark and one zero unit, which counts as binary although the name says
    // Markdown. The length is passed to keep the zeros.
    EXPECT_EQ(document(NI::outcome(QByteArray("\xFF\xFE\0\0", 4), QStringLiteral("odd.md"))),
        lines({u"rejected 1"}));
    // A mark with nothing after it is an empty text and not a refusal, so the file name becomes
    // the title.
    EXPECT_EQ(
        document(NI::outcome("\xFE\xFF", QStringLiteral("empty_mark.txt"))), lines({u"title: empty mark"}));
    // Marks before and after the front matter, CR LF, controls and object
    // characters go in Markdown as they go in any text.
    EXPECT_EQ(document(NI::outcome("\xEF\xBB\xBF\xEF\xBB\xBF---\nid: x\n---\r\n\xEF\xBB\xBF# Trip\r\ngo\x01 "
                                   "\xEF\xBF\xBC now, one control among many more letters\r\n",
                  QStringLiteral("t.md"))),
        lines({u"title: Trip", u"body: go  now, one control among many more letters"}));
    // The stand-ins for escaped marks are taken back only where they were put in.
    EXPECT_EQ(document(NI::outcome("# T\n\nx \xE2\xB8\xBA y, `\xE2\xB8\xBB`", QStringLiteral("t.md"))),
        lines({u"title: T", u"body: x \u2E3A y, |{y=mono:\u2E3B}"}));
    // A changelog in UTF-8 with one byte from another encoding keeps its letters.
    const QByteArray changelog = QByteArray("# Changes\n\n")
        + QByteArray("- Thanks to Jos\xC3\xA9 M\xC3\xBCller and Zo\xC3\xAB\n").repeated(200)
        + "- Fixed the \x93quoted\x94 name\n";
    // Three accented letters in each of 200 lines are 600 valid UTF-8 letters against two stray
    // bytes, so the text stays UTF-8.
    const RichDocument log = std::get<RichDocument>(NI::outcome(changelog, QStringLiteral("NEWS.md")));
    EXPECT_EQ(log.paragraphs[1].text(), u"Thanks to José Müller and Zoë"_s);
    // The two strays 0x93 and 0x94 take their Windows-1252 meaning alone, as curly quotes.
    EXPECT_EQ(log.paragraphs.last().text(), u"Fixed the \u201Cquoted\u201D name"_s);
}

// MARK: Markdown from outside

struct MarkdownCase {
    // Printed on failure, as all the cases of a table share one assertion.
    const char* name;
    // The body alone; expectMarkdown puts a heading before it.
    const char* markdown;
    // The lines after the title. Text with a style or link stands in braces with its marks before
    // the colon, and bars part it from its neighbours, as in "This is |{i:very important}| stuff".
    // A number after # is an explicit list number, and one after + is the indent.
    QStringList expected;
};

// Each case goes through the whole import under the heading "# T", so the title is taken and does
// not depend on the case. Failures do not stop the loop, so one run shows every case that differs.
void expectMarkdown(const std::vector<MarkdownCase>& cases)
{
    for (const MarkdownCase& c : cases)
        EXPECT_EQ(document(NI::outcome(QByteArray("# T\n\n") + c.markdown, QStringLiteral("n.md"))),
            QStringList {QStringLiteral("title: T")} + c.expected)
            << c.name;
}

// A paragraph wrapped at any width is one paragraph, as every reader reads it;
// a hard break is a line break inside it (U+2028).
TEST(ImportMarkdownTest, WrappedLinesAreOneParagraph)
{
    // In CommonMark a numbered item can break into a paragraph only if it starts at 1 and has
    // text. So "2024. After that" and a bare "1." stay prose, while "1. one" after "Steps:" opens
    // a list. Table rows are joined by the same U+2028 that a hard break gives.
    expectMarkdown({
        {"wrapped prose", "a paragraph\nwrapped over\nthree lines",
            lines({u"body: a paragraph wrapped over three lines"})},
        {"a space before the line end", "a \nb", lines({u"body: a b"})},
        {"indented further, still prose", "para\n    more", lines({u"body: para more"})},
        {"two spaces break the line", "Street  \nCity", lines({u"body: Street\u2028City"})},
        {"so does a backslash, which goes", "Street\\\nCity", lines({u"body: Street\u2028City"})},
        {"and a br tag", "Street<br>City", lines({u"body: Street\u2028City"})},
        {"a backslash that ends the paragraph stays", "ends in \\", lines({u"body: ends in \\"})},
        {"in a quote", "> a\n> b  \n> c", lines({u"quote: a b\u2028c"})},
        {"a lazy line of a quote", "> a\nb", lines({u"quote: a b"})},
        {"in a list item", "- a\\\n  b", lines({u"bullet: a\u2028b"})},
        {"a setext heading over two lines", "Big\nNews\n===", lines({u"title: Big News"})},
        {"a code span over the line end", "Use `make\ninstall` now",
            lines({u"body: Use |{y=mono:make install}| now"})},
        {"emphasis over the line end", "This is *very\nimportant* stuff",
            lines({u"body: This is |{i:very important}| stuff"})},
        {"a year at a line start", "moved to\n2024. After that", lines({u"body: moved to 2024. After that"})},
        {"an empty item cannot break in", "in chapter\n1.\nand on", lines({u"body: in chapter 1. and on"})},
        {"a list from 1 breaks in", "Steps:\n1. one\n2. two",
            lines({u"body: Steps:", u"number: one", u"number: two"})},
        {"a table keeps its rows together, a row a line", "| a | b |\n|---|---|\n| 1 | 2 |",
            lines({u"body: | a | b |\u2028|---|---|\u2028| 1 | 2 |"})},
    });
}

// The lines of a list item stay in it; its later paragraphs and code follow it
// in the order written, and every item keeps the number a reader gives it.
TEST(ImportMarkdownTest, ListItemsKeepTheirTextAndNumbers)
{
    // A number is spelled out where plain counting from the item before would not give it. Code or
    // a nested list between two items does not interrupt the count, so the second item is plain; a
    // body paragraph does, so it becomes "number #2". The marker's own value matters only for the
    // first item of a list: "7. c" after two items is number 3.
    expectMarkdown({
        {"a wrapped item", "1. one\n   more\n2. two", lines({u"number: one more", u"number: two"})},
        {"a lazy line", "1. one\nmore\n2. two", lines({u"number: one more", u"number: two"})},
        {"a number in a wrapped item", "- up to a total of\n  9999. Larger batches",
            lines({u"bullet: up to a total of 9999. Larger batches"})},
        {"a second paragraph follows its item", "1. one\n\n   more\n2. two",
            lines({u"number: one", u"body: more", u"number #2: two"})},
        {"a paragraph after the item's code stays in its place", "- a\n\n  ```\n  x\n  ```\n\n  after",
            lines({u"bullet: a", u"mono: x", u"body: after"})},
        {"text after the item's code stays after it",
            "1. Run:\n\n   ```\n   make\n   ```\n\n   Then check.\n2. Next",
            lines({u"number: Run:", u"mono: make", u"body: Then check.", u"number #2: Next"})},
        {"two code blocks of an item stay two, each after what it follows",
            "1. Step one.\n\n       a\n\n   After the code.\n\n       b\n2. Two",
            lines(
                {u"number: Step one.", u"mono: a", u"body: After the code.", u"mono: b", u"number #2: Two"})},
        {"numbers as a reader counts them, over an empty paragraph", "1. a\n1. b\n\n\n7. c",
            lines({u"number: a", u"number: b", u"body: ", u"number #3: c"})},
        {"another delimiter starts a list", "1. a\n1) b", lines({u"number: a", u"number #1: b"})},
        {"a list from 3 keeps its numbers", "3. three\n4. four\n   more",
            lines({u"number #3: three", u"number: four more"})},
        {"a list after a fence at the margin goes on as written", "4. four\n```\nx\n```\n5. five",
            lines({u"number #4: four", u"mono: x", u"number: five"})},
        {"a number after a nested list goes on", "1. one\n   - under one\n2. two",
            lines({u"number: one", u"bullet +1: under one", u"number: two"})},
        {"children nest by the parent's text", "1. a\n   1. b\n      - c\n   2. d",
            lines({u"number: a", u"number +1: b", u"bullet +2: c", u"number +1: d"})},
        {"a deeper list under a bullet", "- a\n    - b\n  - c",
            lines({u"bullet: a", u"bullet +1: b", u"bullet +1: c"})},
        {"check boxes", "- [ ] open\n- [x] done\n1. [x] text",
            lines({u"check: open", u"check [x]: done", u"number: [x] text"})},
        {"a numbered list after another kind", "- a\n2. b", lines({u"bullet: a", u"number #2: b"})},
    });
    // The export numbers them as the file did.
    const NI::Outcome outcome = NI::outcome(QByteArray("1. one\n\n   more\n1. two\n1. three"), u"n.md"_s);
    // The file writes 1 three times and the export gives 1, 2 and 3. The paragraph after the first
    // item stands at the margin, which is why the next item must carry its number.
    EXPECT_EQ(NoteExport::exportDocument(std::get<RichDocument>(outcome), ExportFormat::markdown),
        u"1. one\n\nmore\n\n2. two\n3. three\n"_s);
}

// One level of indentation, four spaces or a tab, is taken off and the rest stays, marks,
// backslashes and deeper indentation included. Each code line is a paragraph of its own, blank
// ones too. A fence left open inside an item ends where the item ends, so the unindented "b" is
// body text. An item that opens with a fence keeps an empty bullet, which holds its place in the
// list.
TEST(ImportMarkdownTest, CodeIsKeptAsItIs)
{
    expectMarkdown({
        {"indented by four", "text\n\n    a_b_c = *x* + `y` \\\\ <tag>\n\nafter",
            lines({u"body: text", u"mono: a_b_c = *x* + `y` \\\\ <tag>", u"body: after"})},
        {"indented by a tab, keeping further indentation", "\tif x:\n\t    y",
            lines({u"mono: if x:", u"mono:     y"})},
        {"blank lines inside", "    a\n\n\n    b\nc",
            lines({u"mono: a", u"mono: ", u"mono: ", u"mono: b", u"body: c"})},
        {"a fence inside a numbered item", "1. item\n\n    ```\n    code *x*\n      more\n    ```\n2. next",
            lines({u"number: item", u"mono: code *x*", u"mono:   more", u"number: next"})},
        {"a fence ends with its item", "- a\n  ```\n  x\nb", lines({u"bullet: a", u"mono: x", u"body: b"})},
        {"indented code inside an item", "- item\n\n      code *x*",
            lines({u"bullet: item", u"mono: code *x*"})},
        {"a fence after indented code is another block", "    a\n```\nb\n```",
            lines({u"mono: a", u"body: ", u"mono: b"})},
        // The fence on the marker's line is the item's code, not a bullet of text.
        {"a fence on a list marker's line",
            "- ```\n  PIP=x\n  ```\n\n  is the same as\n\n  ```\n  --find-links=y\n  ```\n\nAfter the list.",
            lines({u"bullet: ", u"mono: PIP=x", u"body: is the same as", u"mono: --find-links=y",
                u"body: After the list."})},
        {"and the next item after it", "- ```\n  x\n  ```\n- next",
            lines({u"bullet: ", u"mono: x", u"bullet: next"})},
    });
}

// A quote holds what the note cannot put in a quote: its list stays a list,
// its code code, and no marker shows as text.
TEST(ImportMarkdownTest, QuotesHoldListsAndCode)
{
    // Quote is one kind of paragraph among others, so a list or code inside gives up the quote and
    // keeps its own kind, while plain lines stay quoted. Nested quotes flatten into one level. In
    // the indented case one of the five spaces belongs to the quote marker, and the four left make
    // the line code.
    expectMarkdown({
        {"a quoted list stays a list", "> Note:\n> - a\n> - b\n>   more",
            lines({u"quote: Note:", u"bullet: a", u"bullet: b more"})},
        {"a quoted numbered list", "> 1. a\n> 2. b", lines({u"number: a", u"number: b"})},
        {"quoted code", "> ```sh\n> x = 1\n>   y\n> ```", lines({u"mono: x = 1", u"mono:   y"})},
        {"quoted indented code", "> text\n>\n>     code", lines({u"quote: text", u"mono: code"})},
        {"a quoted heading", "> ## Heading\n> text", lines({u"heading: Heading", u"quote: text"})},
        {"a quote in a quote", "> > nested", lines({u"quote: nested"})},
    });
}

// Code is stored line by line, so two blocks that touch would look like one longer block. An empty
// body paragraph is put between them, and an empty paragraph already there serves the purpose.
// Blank lines inside one fence stay code and split nothing.
TEST(ImportMarkdownTest, AdjacentFencesStayApart)
{
    expectMarkdown({
        {"touching", "```\na\n```\n~~~\nb\n~~~", lines({u"mono: a", u"body: ", u"mono: b"})},
        {"one blank line", "```\na\n```\n\n```\nb\n```", lines({u"mono: a", u"body: ", u"mono: b"})},
        {"an empty paragraph between is not doubled", "```\na\n```\n\n\n```\nb\n```",
            lines({u"mono: a", u"body: ", u"mono: b"})},
        {"an empty fence is an empty block", "```\n```\n```\nb\n```",
            lines({u"mono: ", u"body: ", u"mono: b"})},
        {"one fence stays one block", "```\na\n\nb\n```", lines({u"mono: a", u"mono: ", u"mono: b"})},
    });
    // readBody, the reading for note files, adds no such paragraph, so the separator belongs to
    // the import of outside files.
    EXPECT_EQ(describe(RichDocument(NoteMarkdown::readBody(u"```\na\n```\n```\nb\n```"))),
        lines({u"mono: a", u"mono: b"}));
}

// HTML a person wrote between the Markdown reads as the HTML importer reads it.
TEST(ImportMarkdownTest, HtmlBlocksAreReadAsHtml)
{
    // An HTML block of this kind ends at the first blank line. That is why the text between the
    // details tags is read as Markdown again and its asterisks give italics, while the summary
    // line before it is read as HTML.
    expectMarkdown({
        {"a comment", "<!-- toc -->\nText", lines({u"body: Text"})},
        {"a block with its text", "<p align=\"center\">\n  <b>Logo</b>\n</p>\n\nText",
            lines({u"body: {b:Logo}", u"body: Text"})},
        {"a tag alone on its line", "<details>\n<summary>More</summary>\n\nHidden *text*\n\n</details>",
            lines({u"body: More", u"body: Hidden |{i:text}"})},
        {"inline tags go and their text stays", "a <kbd>b</kbd>\nc", lines({u"body: a b c"})},
        // As links written in Markdown: an HTML file keeps only links to the web and mail.
        {"links of any destination", "<p><a href=\"#v2\">v2</a>, <a href=\"docs/a.md\">a</a></p>",
            lines({u"body: {->#v2:v2}|, |{->docs/a.md:a}"})},
        {"style tags style their text", "<b>bold</b> <u>under</u> <mark>hi</mark> <del>gone</del>",
            lines({u"body: {b:bold}| |{u:under}| |{h=yellow:hi}| |{s:gone}"})},
    });
    // A note file keeps its own reading, in which every line is a block.
    EXPECT_EQ(
        describe(RichDocument(NoteMarkdown::readBody(u"a\n9999."))), lines({u"body: a", u"number #9999: "}));
}

// Every form of link a reader shows keeps its target, and a reference
// definition, which a reader never shows, leaves nothing behind.
// The reader takes CR LF and CR line ends as it takes LF, with the file's own
// bytes: every block, blank line and escape reads alike.
TEST(ImportMarkdownTest, LineEndsOfAnyKindReadAlike)
{
    // Covers front matter, wrapped prose, escapes, indented and fenced code, nested lists, a
    // table, an HTML block and runs of blank lines, since each of these has to find its line ends.
    const QByteArray lf
        = "---\ntitle: x\n---\n# Plan\n\nWrapped\nprose \\~\\~kept\\~\\~.\n\n    code \\~ a\n\n\n"
          "```\nfenced\n\nmore\n```\n- [x] done\n  - nested\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
          "<div>\n<b>html</b>\n</div>\n\n\n\nend\n";
    const RichDocument expected = std::get<RichDocument>(NI::outcome(lf, u"n.md"_s));
    // Guards the comparison below: two documents that both came out nearly empty would be equal
    // and prove nothing.
    ASSERT_GT(expected.paragraphs.size(), 10);
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\r")}) {
        // A fresh copy for each kind of line end, because the replacement changes the bytes in
        // place.
        QByteArray other = lf;
        other.replace("\n", end);
        // The printed size tells the kinds apart on failure: 2 is CR LF and 1 is CR.
        EXPECT_EQ(std::get<RichDocument>(NI::outcome(other, u"n.md"_s)), expected) << end.size();
    }
}

// An escaped character reads as the reference reader reads it wherever it
// stands, and the dashes that stand in for escaped "~" and "=" while the
// file is read cannot be taken for the file's own.
TEST(ImportMarkdownTest, EscapesReadAsCommonMarkReadsThem)
{
    // A backslash is resolved in link destinations, definitions and image sources, but is plain
    // text in autolinks, HTML attributes and code. Escaped tildes come out as tildes without
    // striking the text, while bare ones strike it. The last two cases already hold U+2E3A and
    // U+2E3B, and these must come out as they were next to escapes that do get resolved.
    expectMarkdown({
        {"in a link's destination", "[home](https://e.org/\\~user/?a\\=b)",
            lines({u"body: {->https://e.org/~user/?a=b:home}"})},
        {"in angle brackets and a definition", "[a](<x\\~y z>) [b][r]\n\n[r]: <https://e.org/\\=>",
            lines({u"body: {->x~y z:a}| |{->https://e.org/=:b}"})},
        {"in an image's source", "![p\\~q](img/p\\~q.png)", lines({u"body: {->img/p~q.png:p~q}"})},
        {"not in an autolink, where a backslash is text", "<https://e.org/\\~x>",
            lines({u"body: {->https://e.org/\\~x:https://e.org/\\~x}"})},
        {"not in an HTML link", "<a href=\"https://e.org/\\~x\">y</a>",
            lines({u"body: {->https://e.org/\\~x:y}"})},
        {"not in code", "`\\~\\~x\\~\\~` \\~\\~x\\~\\~ ~~y~~",
            lines({u"body: {y=mono:\\~\\~x\\~\\~}| ~~x~~ |{s:y}"})},
        {"escaped marks of a file that holds the dashes",
            "\xE2\xB8\xBA \\~\\~x\\~\\~ \xE2\xB8\xBB\xE2\xB8\xBA \\=\\=h\\=\\= ==m== `\xE2\xB8\xBA\\~`",
            lines({u"body: \u2E3A ~~x~~ \u2E3B\u2E3A ==h== |{h=yellow:m}| |{y=mono:\u2E3A\\~}"})},
        {"a link of a file that holds the dashes", "\xE2\xB8\xBB [a](https://e.org/\\~\xE2\xB8\xBA)",
            lines({u"body: \u2E3B |{->https://e.org/~\u2E3A:a}"})},
    });
}

// Reference labels match without regard to case, so [Docs][] and [docs] find the same definition.
// A mail autolink gains the mailto: prefix in its target only. An image becomes its description
// linked to its source, but inside a link the outer target wins. With an empty destination there
// is nothing to link to, so the brackets stay as text and the bold around them still applies.
TEST(ImportMarkdownTest, LinksOfEveryFormKeepTheirTargets)
{
    expectMarkdown({
        {"full, collapsed and shortcut references",
            "See [the guide][g], [Docs][] and [docs].\n\n[g]: https://a.example/g \"Guide\"\n[docs]: "
            "<https://a.example/d>",
            lines({u"body: See |{->https://a.example/g:the guide}|, |{->https://a.example/d:Docs}| and "
                   u"|{->https://a.example/d:docs}|."})},
        {"a definition between paragraphs", "one\n\n[x]: /x\n\ntwo", lines({u"body: one", u"body: two"})},
        {"autolinks", "<https://a.example> or <someone@example.com>",
            lines({u"body: {->https://a.example:https://a.example}| or "
                   u"|{->mailto:someone@example.com:someone@example.com}"})},
        {"an undefined reference is text", "[not a link]", lines({u"body: [not a link]"})},
        {"entities", "&copy; &#35; &amp;", lines({u"body: \u00a9 # &"})},
        {"an image is its description linked to it", "![the plan](img/plan.png)",
            lines({u"body: {->img/plan.png:the plan}"})},
        {"a badge keeps the link around it", "[![build](https://ci.example/b.svg)](https://ci.example)",
            lines({u"body: {->https://ci.example:build}"})},
        {"a link to nowhere stays as written", "Go [here]() or **[there](<>)**.",
            lines({u"body: Go [here]() or |{b:[there]()}|."})},
    });
}

// Tags written among the text: a link is a link wherever it stands, raised and
// lowered text keeps its meaning without the tag, and any other tag leaves its
// text as it was.
TEST(ImportMarkdownTest, InlineHtmlKeepsLinksAndMeaning)
{
    // A link spanning a change of style becomes two runs with the same target. Raised text turns
    // into ^ and lowered into _, with parentheses where the extent would be unclear: "n+1" needs
    // them, and so does the 2 in x^(2)y because a letter follows. Ordinals such as 1st and
    // bracketed notes get no mark. An image without a description shows its file name.
    expectMarkdown({
        {"a link in a sentence", "See <a href=\"https://example.org/?a=1&amp;b=2\">the *site*</a>.",
            lines({u"body: See |{->https://example.org/?a=1&b=2:the "
                   u"}|{i->https://example.org/?a=1&b=2:site}|."})},
        {"any quotes, case and place of the attribute",
            "<A class=x HREF='/docs/a b.md'>one</A> and <a\nhref=#two>two</a>",
            lines({u"body: {->/docs/a b.md:one}| and |{->#two:two}"})},
        {"an anchor without a destination links nothing", "<a name=\"top\"></a>Top <a id=x>here</a>",
            lines({u"body: Top here"})},
        {"an image in a link is its text",
            "<a href=\"https://ci.example\"><img src=\"b.svg\" alt=\"build\"></a> "
            "<a href=\"https://x.example\"><img src=\"img/logo.png\"></a>",
            lines({u"body: {->https://ci.example:build}| |{->https://x.example:logo.png}"})},
        {"raised and lowered text",
            "2<sup>64</sup> (2<sup>-64</sup>), x<sup>n+1</sup>, H<sub>2</sub>O, the "
            "1<sup>st</sup>, a note<sup>[1]</sup>",
            lines({u"body: 2^64 (2^-64), x^(n+1), H_(2)O, the 1st, a note[1]"})},
        {"raised text a letter or another mark follows",
            "x<sup>2</sup>y x<sup>2</sup><sup>3</sup>, x<sup> 2 </sup>",
            lines({u"body: x^(2)y x^(2)^3, x^2"})},
        {"a raised link", "see<sup><a href=\"#n1\">1</a></sup>", lines({u"body: see^|{->#n1:1}"})},
    });
}

// Real-world-shaped files, as the reference reader shows them before the import
// and after the import and export: nothing lost, moved, joined or renumbered.
TEST(ImportMarkdownTest, FilesFromElsewhereLoseNothingOnTheWay)
{
    QStringList files;
    for (const QString& folder :
        {QStringLiteral(VELTO_TEST_FIXTURES_DIR), QStringLiteral(VELTO_TEST_FIXTURES_DIR "/markdown")}) {
        for (const QFileInfo& info : QDir(folder).entryInfoList({u"*.md"_s}, QDir::Files, QDir::Name))
            files.append(info.filePath());
    }
    // Without this check a wrong fixture path would leave the list empty and the loop would pass
    // without comparing anything.
    ASSERT_GE(files.size(), 6);
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // A new comparison for each file, so the counts and examples in a failure belong to that
        // file alone.
        test::Comparison comparison;
        test::compareMarkdown(file.readAll(), QFileInfo(path).fileName(), comparison, 10);
        EXPECT_TRUE(comparison.lostNothing())
            << path.toStdString() << "\n"
            << comparison.report().toStdString() << comparison.examples.join(u'\n').toStdString();
        // A comparison that saw no words would also report nothing lost.
        EXPECT_GT(comparison.words, 0);
    }
}

// Tests that go through the file system. GoogleTest builds a new fixture object for each test, so
// the files of one test are not left in the directory object of another.
class ImportFileTest : public ::testing::Test {
protected:
    // Goes through the URL overload, which has to find and read the file itself, unlike the tests
    // above that pass bytes.
    NI::Outcome import(const QString& name) { return NI::outcome(QUrl::fromLocalFile(dir.file(name))); }

    test::TempDir dir;
};

TEST_F(ImportFileTest, SizeLimitIsInclusive)
{
    QByteArray data(NI::maxBytes, 'a');
    // Seven bytes replace seven, so the size stays exactly at the limit while the text gains a
    // title line.
    data.replace(0, 7, "Title\n\n");
    dir.write(QStringLiteral("exact.txt"), data);
    EXPECT_EQ(document(import(QStringLiteral("exact.txt"))).front(), QStringLiteral("title: Title"));
    // One byte more than the accepted file, which shows that the limit itself is still allowed.
    dir.write(QStringLiteral("over.txt"), data + 'a');
    EXPECT_EQ(import(QStringLiteral("over.txt")), NI::Outcome(NI::Rejection::tooLarge));
}

TEST_F(ImportFileTest, OnlyReadableRegularFilesOfAKnownKind)
{
    dir.write(QStringLiteral("notes.txt"), "Hello\n\nworld");
    dir.write(QStringLiteral("empty.txt"), "");
    dir.write(QStringLiteral("data.bin"), "text");
    dir.write(QStringLiteral("locked.txt"), "x");
    // Clears all permission bits, so that an ordinary user cannot open the file.
    QFile::setPermissions(dir.file(QStringLiteral("locked.txt")), QFileDevice::Permissions());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.md")));
    // A plain open of a pipe for reading waits until something writes to it, so an import that did
    // not refuse it beforehand could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(QStringLiteral("pipe.md"))).constData(), 0600), 0);
    // Both links carry another extension than their target, which shows below whose name is used.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("notes.txt")), dir.file(QStringLiteral("link.md"))));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("data.bin")), dir.file(QStringLiteral("bin.txt"))));

    EXPECT_EQ(
        document(import(QStringLiteral("notes.txt"))), lines({u"title: Hello", u"body: ", u"body: world"}));
    // The name as given decides the kind, not the link's target.
    EXPECT_EQ(document(import(QStringLiteral("link.md"))), lines({u"body: Hello", u"body: world"}));
    // The target's name data.bin is refused on its own, but through a link called bin.txt the same
    // content is read as text, and its single line becomes the title.
    EXPECT_EQ(document(import(QStringLiteral("bin.txt"))), lines({u"title: text"}));
    const auto unsupported = NI::Outcome(NI::Rejection::unsupported);
    // An unknown extension, a folder, a pipe, a missing file and an empty one share one answer.
    // The empty file is refused here although importPlainText makes a document of empty text.
    for (const char* name : {"data.bin", "folder.md", "pipe.md", "missing.md", "empty.txt"})
        EXPECT_EQ(import(QString::fromLatin1(name)), unsupported) << name;
    // Root may read the file whatever its permission bits say, so the check would fail when the
    // tests run as root.
    if (::geteuid() != 0) {
        EXPECT_EQ(import(QStringLiteral("locked.txt")), unsupported);
    }
    // A URL that is not a local file is refused even though its extension is a known one.
    EXPECT_EQ(NI::outcome(QUrl(QStringLiteral("https://example.org/a.md"))), unsupported);
}

} // namespace
