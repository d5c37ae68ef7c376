/*
 * Feeds random, mutated and hand-picked input to the importers and Markdown readers, and mostly
 * checks properties that must hold for whatever comes out instead of exact results. A seeded
 * Mutator makes or damages the input, the import runs, and expectSound walks the resulting
 * document; HTML trees are also measured with depth. Two tests go another way: one compares two
 * readers of the same Markdown with each other, the other checks a long generated file paragraph
 * by paragraph. Seeds are fixed, so a failing input comes back on the next run with the same
 * standard library.
 */
#include "core/Import.h"
#include "core/ImportHtml.h"
#include "core/Markdown.h"
#include "core/NoteMarkdown.h"

#include "ImportTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace velto;
namespace NI = velto::NoteImport;
using namespace Qt::StringLiterals;

namespace {

// Starting points for mutation. The first mixes hidden parts, a script, a CDATA section and a
// reference without its semicolon; the second leaves out end tags, so elements have to be closed
// by what follows them.
const QStringList kHtmlSamples = {
    QStringLiteral(
        "<!DOCTYPE html><html><head><title>T &amp; U</title><style>p{}</style></head><body>"
        "<h1>Head</h1><p>One <b>two <i>three</i></b> <a href='https://x.org/?a=1&b=2'>link</a></p>"
        "<ul><li><input type=checkbox checked> done<ul><li>sub</li></ul></li><li>next</ul>"
        "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>"
        "<pre>\n  code\n\n  more\n</pre><blockquote>q<br><br>r</blockquote><hr>"
        "<div style='display:none'>x</div><p hidden>y</p><script>if(a<b)</script>"
        "<img alt=\"pic\"><dl><dt>t<dd>d</dl><!-- c --><![CDATA[<raw>]]>&#x1F600;&copy</body></html>"),
    QStringLiteral("<ol><li>a<li>b<ol><li>c</ol></ol><p>x<p>y<h2>z<h3>w</h3><mark>m</mark><del>d</del>"),
};

// The Markdown test takes front() alone, so a second sample added here stays unused until that
// test picks by index as the HTML test does.
const QStringList kMarkdownSamples = {
    QStringLiteral("---\nid: x\n---\n# Title\n\nSome **bold** and *soft* text with [a link](https://x.org).\n"
                   "- one\n  - two\n1. three\n- [x] done\n> quote\n\n---\n```js\nlet x = 1\n```\n"
                   "![img](a.png)\n<u>u</u> ==mark== ~~gone~~ `code` &amp; \\*\n"),
};

// Tokens that open, close or cut short a construct. Put in at random places they leave comments,
// tags and references half finished, which single random characters would seldom do. The Markdown
// sample gets them too, hence the list marks and fences.
const QStringList kHtmlFragments = {
    "<",
    ">",
    "</",
    "<!--",
    "-->",
    "<![CDATA[",
    "]]>",
    "<?",
    "&",
    "&#",
    "&#x",
    "&amp;",
    "&copy",
    ";",
    "\"",
    "'",
    "=",
    "/",
    "/>",
    "<p>",
    "</p>",
    "<li>",
    "<ul>",
    "</ul>",
    "<table>",
    "<tr>",
    "<td>",
    "</td>",
    "<pre>",
    "</pre>",
    "<script>",
    "</script>",
    "<title>",
    "</title>",
    "<head>",
    "<body>",
    "<br>",
    "<a href=",
    "<input type=checkbox ",
    "<div style='display:none'>",
    "\n",
    "\r",
    "\r\n",
    " ",
    "\t",
    "*",
    "**",
    "_",
    "~~",
    "[",
    "](",
    ")",
    "#",
    "- ",
    "1. ",
    "> ",
    "```",
    "---",
    "- [x] ",
    "\u00A0",
    "\u2028",
    "\uFFFC",
    "\uFEFF",
    "😀",
    "e\u0301",
    "\u0000",
};

// One generator drives every choice, so the order and number of draws fix the whole sequence: an
// added draw changes the inputs of the later rounds of a test.
class Mutator {
public:
    explicit Mutator(unsigned seed)
        : m_rng(seed)
    {
    }

    // The bounds of the distribution are inclusive, hence n - 1: below(5) gives 0 to 4. n must be
    // at least 1, because an empty range is undefined.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    QByteArray bytes(int maxLength)
    {
        // The + 1 lets the length reach maxLength itself as well as 0. The bytes may start
        // uninitialized because the loop overwrites each of them.
        QByteArray out(below(maxLength + 1), Qt::Uninitialized);
        for (char& c : out)
            c = char(below(256));
        return out;
    }

    QString mutated(QString text)
    {
        const int steps = 1 + below(12);
        // A removal can empty the text, and below(0) has no valid range, so the loop stops early
        // there.
        for (int i = 0; i < steps && !text.isEmpty(); ++i) {
            const int at = below(int(text.size()));
            // Keeps the stretch inside the text and at most 40 units long: with 100 units and at =
            // 90 the inner bound is 10, so length is 1 to 10.
            const int length = 1 + below(std::min(40, int(text.size()) - at));
            switch (below(5)) {
            case 0:
                text.remove(at, length);
                break;
            case 1:
                text.insert(at, text.mid(at, length));
                break;
            case 2:
                text.insert(at, kHtmlFragments[below(int(kHtmlFragments.size()))]);
                break;
            case 3:
                // Any UTF-16 unit may land here, lone surrogates included, so the readers also
                // meet text that is not well formed.
                text[at] = QChar(char16_t(below(0x10000)));
                break;
            default:
                // Up to 40 units repeated up to 20 times: one step can add 800 units, enough to
                // pile up one tag many times over.
                text.insert(below(int(text.size())), text.mid(at, length).repeated(1 + below(20)));
                break;
            }
        }
        return text;
    }

private:
    std::mt19937 m_rng;
};

// Chooses the rules in expectSound: html adds the title and link checks, paste drops the object
// character check, and file keeps what the others share plus that check.
enum class Source { file, html, paste };

// What every imported document must hold, whatever the input. Pasted text is
// taken as it is: its object characters are the editor's to handle.
void expectSound(const RichDocument& document, Source source)
{
    // A failed ASSERT leaves just this function; the calling test goes on with its next input.
    ASSERT_FALSE(document.paragraphs.isEmpty());
    bool hasTitle = false;
    for (const Paragraph& p : document.paragraphs) {
        hasTitle = hasTitle || p.kind == BlockKind::title;
        EXPECT_GE(p.indent, 0);
        EXPECT_LE(p.indent, 3);
        for (const velto::Run& run : p.runs) {
            EXPECT_TRUE(source == Source::paste || !run.text.contains(QChar(0xFFFC)))
                << test::describe(p).toStdString();
            // The message is built on failure alone, and the check can fail only when there is a
            // link, so the dereference in it never meets a missing one.
            EXPECT_TRUE(source != Source::html || !run.link() || NI::safeLink(*run.link()))
                << run.link()->toStdString();
        }
    }
    EXPECT_TRUE(source != Source::html || hasTitle) << test::describe(document).join(u'\n').toStdString();
}

// 64 open elements, one skipped element past them, and childless ones inside it.
constexpr int kMaxTreeDepth = NI::maxDepth + 2;

// Counts element levels below el, which itself counts as 0: a root holding a div that holds a b
// gives 2. Nodes without an element add nothing. It recurses once a level, so it relies on the
// parser's depth limit.
int depth(const NI::HEl& el)
{
    int deepest = 0;
    for (const NI::HNode& node : el.children) {
        if (node.el)
            deepest = std::max(deepest, 1 + depth(*node.el));
    }
    return deepest;
}

TEST(ImportRandomTest, RandomBytesGiveADocumentOrARejection)
{
    Mutator random(20240611);
    for (int i = 0; i < 600; ++i) {
        const QByteArray data = random.bytes(600);
        // The same bytes go through all three kinds, since the name decides how they are read.
        for (const char* name : {"x.html", "x.md", "x.txt"}) {
            const NI::Outcome outcome = NI::outcome(data, QString::fromLatin1(name));
            // A rejection is a valid answer here and gives a null pointer, so only documents are
            // checked. The name is compared as a string_view to match its characters, not its
            // address.
            if (const auto* document = std::get_if<RichDocument>(&outcome))
                expectSound(*document, name == std::string_view("x.html") ? Source::html : Source::file);
        }
    }
}

TEST(ImportRandomTest, MutatedHtmlStaysSound)
{
    Mutator random(7);
    for (int i = 0; i < 1500; ++i) {
        const QString text = random.mutated(kHtmlSamples[i % kHtmlSamples.size()]);
        SCOPED_TRACE(text.toStdString());
        // The tree is parsed here separately because the document from importHTML no longer shows
        // how deep the elements went.
        const auto root = NI::parseHtml(NI::cleanText(text, true));
        EXPECT_LE(depth(*root), kMaxTreeDepth);
        expectSound(NI::importHTML(text, u"page.html"), Source::html);
    }
}

TEST(ImportRandomTest, MutatedMarkdownStaysSound)
{
    Mutator random(11);
    for (int i = 0; i < 1500; ++i) {
        const QString text = random.mutated(kMarkdownSamples.front());
        SCOPED_TRACE(text.toStdString());
        // Alternate rounds pass true and false, so both settings of the flag meet mutated text.
        expectSound(Markdown::parse(text, i % 2 == 0), Source::paste);
        // The result is dropped: the call only has to return on such input.
        Markdown::looksLikeBlocks(text);
        const NI::Outcome outcome = NI::outcome(text.toUtf8(), QStringLiteral("x.md"));
        if (const auto* document = std::get_if<RichDocument>(&outcome))
            expectSound(*document, Source::file);
    }
}

// Marks that pair with none are read as one stretch of text: the document
// must be the one read mark by mark, whatever stands around them.
TEST(ImportRandomTest, MarksThatPairWithNoneReadAsEachOnItsOwn)
{
    const char* const fixed[] = {"*a_*a_*a_", "*a_\n\n* b_\n", "a* b_ c*", "*a* b_", "_a_ *b", "x_y_z *",
        "* item *a\n  * sub_\n", "***\n_ _ _\n__a", "> *a\n>_b\n", "1. *a\n2) b_\n",
        "[a*b]: /u*v\n\n[a*b] [x_](y_z \"t*\")", "`a*` b_ `c_`", "    code *\n", "```*\na_\n```\n", "\\*a*",
        "a\\_b_", "<b>*a</b>", "<a_b@c.d> *", "\u2E2A *a_", "a*\u2E3A", "*a\u00A0_", "\u00E9*a_\u00E9",
        "a*\tb_", "\\~~ *a", "==a*== b_", "*a_*a_*a_*a_*", "**a__**a__**a", "*a *b **c d* e** f*",
        "# *a\n    *b\nc*", "*a\n~~~\n*b\n~~~\nc*", "a_b_c *d*", "***a* b**"};
    for (const char* text : fixed) {
        // Built through QString so that the escapes and literals reach the readers as valid UTF-8.
        const QByteArray bytes = QString::fromUtf8(text).toUtf8();
        SCOPED_TRACE(text);
        EXPECT_EQ(NoteMarkdown::document(bytes), NoteMarkdown::documentMarkByMark(bytes));
    }
    // Pieces of every kind, and of plain text alone, where runs are paired as the library pairs them.
    const std::vector<const char*> pieces[] = {
        {"*", "**", "_", "__", "a", "b", " ", "\n", "\n\n", "> ", "- ", "* ", "1. ", "  ", "\t", "\\", "[",
            "]", "(", ")", "]: ", "`", "!", ".", ",", "~~", "==", "\u00E9", "\u00A0", "\u2014", "#", "---",
            "&amp;", "\"", "x_y", "http://a_b.c"},
        {"*", "**", "***", "_", "__", "a", "b", " ", "\n", "\n\n", ".", "(", "\u00E9", "# ", "- "},
    };
    std::mt19937 rng(17);
    for (const std::vector<const char*>& kind : pieces) {
        std::uniform_int_distribution<std::size_t> piece(0, kind.size() - 1);
        std::uniform_int_distribution<int> length(1, 24);
        for (int i = 0; i < 4000; ++i) {
            QByteArray bytes;
            for (int n = length(rng); n > 0; --n)
                bytes += QString::fromUtf8(kind[piece(rng)]).toUtf8();
            SCOPED_TRACE(bytes.toStdString());
            // Unlike the fixed texts above, the first difference ends the test, so one fault does
            // not print thousands of long traces.
            ASSERT_EQ(NoteMarkdown::document(bytes), NoteMarkdown::documentMarkByMark(bytes));
        }
    }
}

// A long file is read while the pages of what is read already go back:
// every paragraph of it still comes out whole and in its place.
TEST(ImportRandomTest, ALongFileIsReadWholeWhileItsReadPartsGo)
{
    const int n = 60'000;
    QByteArray bytes;
    for (int i = 0; i < n; ++i) {
        bytes += "- item " + QByteArray::number(i) + "\n";
        // After items 999, 1999 and so on comes a quote and then indented code carrying the same
        // number. The blank line before the code is needed, as an indented line straight after the
        // quote would only continue its paragraph.
        if (i % 1000 == 999)
            bytes += "\n> quote " + QByteArray::number(i) + "\n\n    code " + QByteArray::number(i) + "\n\n";
    }
    const RichDocument document = NoteMarkdown::document(bytes);
    // Cursor into the paragraphs. It moves forward only, so a lost, doubled or misplaced paragraph
    // makes a later check fail.
    qsizetype at = 0;
    for (int i = 0; i < n; ++i) {
        ASSERT_LT(at, document.paragraphs.size());
        ASSERT_EQ(document.paragraphs[at].kind, BlockKind::bullet) << i;
        ASSERT_EQ(document.paragraphs[at++].text(), u"item %1"_s.arg(i));
        if (i % 1000 != 999)
            continue;
        // Body paragraphs between the blocks are stepped over, so their number is not fixed by
        // this test.
        while (at < document.paragraphs.size() && document.paragraphs[at].kind == BlockKind::body)
            ++at;
        // value() gives a default paragraph past the end, so a document that is too short fails
        // the check instead of reading out of range.
        ASSERT_EQ(document.paragraphs.value(at).text(), u"quote %1"_s.arg(i));
        // The increment comes first to step off the quote itself.
        while (++at < document.paragraphs.size() && document.paragraphs[at].kind == BlockKind::body)
            ;
        ASSERT_EQ(document.paragraphs.value(at).kind, BlockKind::mono);
        ASSERT_EQ(document.paragraphs.value(at++).text(), u"code %1"_s.arg(i));
        while (at < document.paragraphs.size() && document.paragraphs[at].kind == BlockKind::body)
            ++at;
    }
    // Nothing may be left over after the last code block.
    EXPECT_EQ(at, document.paragraphs.size());
}

// Shapes that make a careless reader recurse, rescan or loop; each must finish.
TEST(ImportRandomTest, PathologicalHtml)
{
    // Scales the inputs so that work growing with the square of the length would show as a stall.
    // Deep nesting repeats seven tags n / 5 times, which opens 70,000 elements; the skipped
    // elements start after 70 divs, already past the depth limit.
    const int n = 50'000;
    const struct {
        const char* name;
        QString html;
    } cases[] = {
        {"deep nesting", QStringLiteral("<div><ul><li><b><table><tr><td>").repeated(n / 5) + u'x'},
        {"deep skipped elements",
            QStringLiteral("<div>").repeated(70) + QStringLiteral("<svg><noscript>").repeated(n)},
        {"unclosed titles", QStringLiteral("<title>a").repeated(n)},
        {"unclosed text areas", QStringLiteral("<textarea>").repeated(n)},
        {"lone quotes", QStringLiteral("<a b=\"").repeated(n)},
        {"unterminated references", QStringLiteral("&").repeated(n) + QStringLiteral("&#").repeated(n)},
        {"stray end tags", QStringLiteral("</p></li></td></x>").repeated(n)},
        {"overflowing end tags", QStringLiteral("<p>").repeated(100) + QStringLiteral("</p>").repeated(n)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = NI::parseHtml(c.html);
        EXPECT_LE(depth(*root), kMaxTreeDepth);
        expectSound(NI::importHTML(c.html, u"page.html"), Source::html);
    }
}

} // namespace
