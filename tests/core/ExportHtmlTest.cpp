/*
 * Checks the HTML written from a note, both as exact strings and by reading it back. The builders
 * make paragraphs and styled runs, NoteExport::html turns a whole document into markup and
 * NoteExport::inlineHtml only a list of runs. For the round trip, the markup goes through
 * NoteImport::parseHtml and buildParagraphs, and both documents are compared as the lines
 * test::describe gives for them. A change to the written markup therefore has to satisfy the
 * literal strings and the importer together.
 */
#include "core/ExportHtml.h"
#include "core/ImportHtml.h"

#include "ImportTestSupport.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;
using test::describe;

namespace {

Paragraph htmlLine(BlockKind kind, QList<velto::Run> runs, qint64 indent = 0, bool checked = false)
{
    return Paragraph(kind, indent, checked, std::move(runs));
}

// An empty text gives a paragraph with no runs, not one with an empty run.
Paragraph htmlLine(BlockKind kind, const QString& text, qint64 indent = 0, bool checked = false)
{
    return htmlLine(
        kind, text.isEmpty() ? QList<velto::Run> {} : QList<velto::Run> {velto::Run(text)}, indent, checked);
}

velto::Run htmlStyled(const QString& text, bool bold, bool italic, bool underline = false,
    bool strike = false, std::optional<QString> link = std::nullopt)
{
    return velto::Run(text, bold, italic, underline, strike, std::move(link));
}

// The parse result is dereferenced at once, so pass only HTML that parseHtml accepts.
QStringList htmlReadBack(const QString& html)
{
    return describe(RichDocument(NoteImport::buildParagraphs(*NoteImport::parseHtml(html))));
}

// Every block kind and inline style, as other programs are handed it, reads
// back as the same document: numbers, code, spaces and empty lines included.
TEST(ExportHtmlTest, WritesEachBlockAndStyle)
{
    // These two styles are set afterwards because htmlStyled has no parameter for them.
    velto::Run marked(u"marked"_s);
    marked.setHighlight(u"yellow"_s);
    velto::Run code(u"f(x)"_s);
    code.setTypeface(u"mono"_s);
    Paragraph seventh = htmlLine(BlockKind::number, u"seventh"_s);
    // The two items before it count 1 and 2, so this number breaks the sequence and must be
    // written out as value="7"; items that just follow on carry no attribute.
    seventh.start = 7;
    const RichDocument doc(QList<Paragraph> {
        htmlLine(BlockKind::title, u"Plan"_s),
        htmlLine(BlockKind::body,
            {velto::Run(u"plain "_s), htmlStyled(u"bold"_s, true, false), velto::Run(u" and "_s),
                htmlStyled(u"slanted"_s, false, true), velto::Run(u", "_s),
                htmlStyled(u"under"_s, false, false, true), htmlStyled(u"gone"_s, false, false, false, true),
                marked, htmlStyled(u"here"_s, true, false, false, false, u"https://example.org/a?b=1&c=2"_s),
                velto::Run(u" call "_s), code}),
        htmlLine(BlockKind::heading, u"Two"_s),
        htmlLine(BlockKind::subheading, u"Lists"_s),
        htmlLine(BlockKind::h4, u"Four"_s),
        htmlLine(BlockKind::h5, u"Five"_s),
        htmlLine(BlockKind::h6, u"Six"_s),
        htmlLine(BlockKind::bullet, u"item one"_s),
        htmlLine(BlockKind::bullet, u"nested"_s, 1),
        htmlLine(BlockKind::bullet, u""_s),
        htmlLine(BlockKind::bullet, u"item two"_s),
        htmlLine(BlockKind::number, u"first"_s),
        htmlLine(BlockKind::number, u"second"_s),
        seventh,
        htmlLine(BlockKind::check, u"done"_s, 0, true),
        htmlLine(BlockKind::check, u"open"_s),
        htmlLine(BlockKind::quote, u"said"_s),
        htmlLine(BlockKind::quote, u"more"_s),
        htmlLine(BlockKind::mono, u"let x = 1;"_s),
        htmlLine(BlockKind::mono, u"  if (x < 2) {}"_s),
        Paragraph::rule(),
        Paragraph::attachment(Media(u"a.png"_s, MediaType::image)),
        htmlLine(BlockKind::body, u""_s),
        htmlLine(BlockKind::body, u"  two  spaces\tand a tab "_s),
        htmlLine(BlockKind::quote, u"a line\u2028and the next"_s),
        htmlLine(
            BlockKind::body, {htmlStyled(u"spaced"_s, false, false, false, false, u"https://e.org/a b"_s)}),
        htmlLine(BlockKind::body, u""_s),
    });
    // Neighbours of one kind share a container: both quotes sit in one blockquote and both code
    // lines in one pre. Empty items and paragraphs hold a br. Text with spaces at an edge, doubled
    // spaces, a tab or a line separator goes in a pre-wrap span, where the separator becomes a
    // newline. The image writes nothing.
    EXPECT_EQ(NoteExport::html(doc).toStdString(),
        "<h1>Plan</h1>"
        "<p>plain <b>bold</b> and <i>slanted</i>, <u>under</u><s>gone</s><mark>marked</mark>"
        "<a href=\"https://example.org/a?b=1&amp;c=2\"><b>here</b></a> call <code>f(x)</code></p>"
        "<h2>Two</h2><h3>Lists</h3><h4>Four</h4><h5>Five</h5><h6>Six</h6>"
        "<ul><li>item one<ul><li>nested</li></ul></li><li><br></li><li>item two</li></ul>"
        "<ol><li>first</li><li>second</li><li value=\"7\">seventh</li></ol>"
        "<ul><li><input type=\"checkbox\" checked disabled> done</li>"
        "<li><input type=\"checkbox\" disabled> open</li></ul>"
        "<blockquote><p>said</p><p>more</p></blockquote>"
        "<pre>let x = 1;\n  if (x &lt; 2) {}</pre>"
        "<hr>"
        "<p><br></p>"
        "<p><span style=\"white-space:pre-wrap\">  two  spaces\tand a tab </span></p>"
        "<blockquote><p><span style=\"white-space:pre-wrap\">a line\nand the next</span></p></blockquote>"
        "<p><a href=\"https://e.org/a%20b\">spaced</a></p>"
        "<p><br></p>");

    // Pasted HTML brings no picture, and a link with a space comes back percent-encoded.
    QList<Paragraph> expected = doc.paragraphs;
    // Index 21 is the image. Once it is gone the paragraph with the spaced link moves from 25 to
    // 24, so adding or removing a paragraph above means adjusting both numbers, and the removal
    // has to come first.
    expected.removeAt(21);
    expected[24].runs.first().setLink(u"https://e.org/a%20b"_s);
    EXPECT_EQ(htmlReadBack(NoteExport::html(doc)), describe(RichDocument(expected)));
}

// Numbers as the note shows them: 1., a., i. by depth, and an item's own number.
TEST(ExportHtmlTest, NumberedItemsKeepTheirNumbers)
{
    // A start on the first item of a list goes on the ol tag, while one on a later item goes on
    // its li as a value. In both cases the items after it count on from there: 5 gives 6, and 9
    // gives 10.
    Paragraph five = htmlLine(BlockKind::number, u"five"_s);
    five.start = 5;
    Paragraph nine = htmlLine(BlockKind::number, u"nine"_s);
    nine.start = 9;
    // The outermost level has no type attribute, the next has "a" and the one below "i". A list
    // that code interrupts is closed and reopened with start="2", whereas after a bullet list at
    // the same level it opens without a start and so begins at 1.
    const struct {
        const char* what;
        QList<Paragraph> paragraphs;
        std::string html;
    } cases[] = {
        {"a start of its own", {five, htmlLine(BlockKind::number, u"six"_s)},
            "<ol start=\"5\"><li>five</li><li>six</li></ol>"},
        {"a number within the list",
            {htmlLine(BlockKind::number, u"one"_s), nine, htmlLine(BlockKind::number, u"ten"_s)},
            "<ol><li>one</li><li value=\"9\">nine</li><li>ten</li></ol>"},
        {"deeper levels",
            {htmlLine(BlockKind::number, u"a"_s), htmlLine(BlockKind::number, u"b"_s, 1),
                htmlLine(BlockKind::number, u"c"_s, 2), htmlLine(BlockKind::number, u"d"_s)},
            "<ol><li>a<ol type=\"a\"><li>b<ol type=\"i\"><li>c</li></ol></li></ol></li><li>d</li></ol>"},
        {"code between items goes on counting",
            {htmlLine(BlockKind::number, u"one"_s), htmlLine(BlockKind::mono, u"x"_s),
                htmlLine(BlockKind::number, u"two"_s)},
            "<ol><li>one</li></ol><pre>x</pre><ol start=\"2\"><li>two</li></ol>"},
        {"a bullet list between ends the count",
            {htmlLine(BlockKind::number, u"one"_s), htmlLine(BlockKind::bullet, u"dot"_s),
                htmlLine(BlockKind::number, u"again"_s)},
            "<ol><li>one</li></ol><ul><li>dot</li></ul><ol><li>again</li></ol>"},
        {"a jump of two levels opens one list",
            {htmlLine(BlockKind::bullet, u"top"_s), htmlLine(BlockKind::bullet, u"deep"_s, 2),
                htmlLine(BlockKind::bullet, u"top"_s)},
            "<ul><li>top<ul><li>deep</li></ul></li><li>top</li></ul>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteExport::html(RichDocument(c.paragraphs)).toStdString(), c.html) << c.what;
}

// Nothing from the note reads as markup, and only web and mail addresses are links.
TEST(ExportHtmlTest, EscapesTextAndKeepsOnlySafeLinks)
{
    // The expected markup covers only the run, with no paragraph around it. A link that is refused
    // leaves its text without an anchor, as with javascript:, file: and the relative guide.md. A
    // quote mark inside an accepted address becomes &quot; so that it cannot end the href
    // attribute. In the last row the control character and U+FFFC are dropped, and the line
    // separator turns into a newline that needs the pre-wrap span to show.
    const struct {
        QString text;
        std::optional<QString> link;
        std::string html;
    } cases[] = {
        {u"<script>alert(\"x\")</script> & more"_s, std::nullopt,
            "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; more"},
        {u"quote"_s, u"https://e.org/\"><script>x</script>"_s,
            "<a href=\"https://e.org/&quot;&gt;&lt;script&gt;x&lt;/script&gt;\">quote</a>"},
        {u"mail"_s, u"mailto:ada@example.com"_s, "<a href=\"mailto:ada@example.com\">mail</a>"},
        {u"run"_s, u"javascript:alert(1)"_s, "run"},
        {u"file"_s, u"file:///etc/passwd"_s, "file"},
        {u"guide"_s, u"guide.md"_s, "guide"},
        {u"a\u2028b\u0001c\uFFFC"_s, std::nullopt, "<span style=\"white-space:pre-wrap\">a\nbc</span>"},
    };
    for (const auto& c : cases) {
        velto::Run run(c.text);
        run.setLink(c.link);
        EXPECT_EQ(NoteExport::inlineHtml(RunList {run}).toStdString(), c.html) << c.text.toStdString();
    }
    velto::Run code(u"vector<int>"_s, true);
    code.setTypeface(u"mono"_s);
    // The code tag is innermost, inside the bold one, and its text is escaped like any other: the
    // angle brackets of vector<int> come out as entities.
    EXPECT_EQ(NoteExport::inlineHtml(RunList {code}).toStdString(), "<b><code>vector&lt;int&gt;</code></b>");
}

} // namespace
