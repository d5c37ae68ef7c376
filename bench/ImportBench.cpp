/*
 * Times the reading of notes from HTML, Markdown and plain text at several sizes, to show speed
 * and whether the time grows in step with the input. Inputs are generated before the timed loop,
 * either by drawing fragments from a table with a fixed seed or by repeating one inline shape.
 * Most benchmarks then hand the bytes and a file name to importFile, which times
 * NoteImport::outcome and reports the throughput. The light Markdown parse is timed on its own, on
 * text already decoded. Registrations at the end choose the sizes, and most also ask for a linear
 * fit.
 */
#include "core/Import.h"
#include "core/Markdown.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace velto;

namespace {

// A saved-article fragment: nav, headings, styled prose, links, lists, a table,
// preformatted code, hidden parts, a script and references.
const char* const kHtmlPieces[] = {
    "<header><nav><a href=\"/\">Home</a> | <a href=\"/about\">About</a></nav></header>\n",
    "<h2>Section &ndash; notes</h2>\n",
    "<p>Honey bees <em>communicate</em> the location of food with a <strong>waggle dance</strong>, "
    "see <a href=\"https://example.org/bees?x=1&amp;y=2\">the study</a>&nbsp;&copy;.</p>\n",
    "<ul><li>One<ul><li>Two <b>bold</b></li></ul></li><li><input type=checkbox checked> Done</li></ul>\n",
    "<table><tr><th>Q</th><th>Revenue</th></tr><tr><td>Q1</td><td>120</td></tr></table>\n",
    "<pre>\n  let x = a &lt; b;\n  print(x)\n</pre>\n",
    "<div style=\"display:none\"><p>hidden</p></div><script>if (a < b) track(\"</p>\");</script>\n",
    "<blockquote><p>&ldquo;A map in motion.&rdquo;<br>&mdash; Ana</p></blockquote><hr>\n",
    "<div class=\"card\"><span>Caf\u00e9 \U0001F41D</span> <img src=\"x.png\" alt=\"Diagram\"></div>\n",
};

// Lines are drawn one by one, so the fences fall at random distances and what lies between two of
// them varies. The plain text benchmark reads the same lines.
const char* const kMarkdownLines[] = {
    "# Trip plan",
    "Bring *two* maps and **one** compass, see [the guide](https://example.com/guide) first.",
    "- [x] Book the ~~train~~ ==bus== <u>today</u>",
    "  1. Passport, `id card` & visa &amp; copies",
    "> Rien ne sert de courir; il faut partir \u00e0 point.",
    "```",
    "let x = a * b; // not *emphasis*",
    "```",
    "",
    "Plain prose with snake_case, 2*3 and \U0001F600 in it.",
};

// Documentation as packages ship it: reference links and their definitions,
// numbered steps with paragraphs and code, quoted lists, tags and tables.
const char* const kDocumentationPieces[] = {
    "## Building\n\nSee the [guide][g] and [Atom] feeds, or mail <dev@example.org>.\n\n",
    "1. Unpack it.\n\n   The files land in `./server`.\n\n       tar xf server.tar.gz\n\n2. Start it.\n   - "
    "quickly\n3. Done.\n\n",
    "> Plan:\n> - freeze\n> - tag\n>\n>     make dist\n\n",
    "Press <kbd>Ctrl</kbd>+<kbd>T</kbd>; it wraps after 2<sup>64</sup> steps.<br>\nAddress:\\\nMill Lane  "
    "\nCambridge\n\n",
    "| a | b |\n|---|--:|\n| 1 | 2 |\n\n",
    "[g]: https://example.org/guide \"Guide\"\n[Atom]: https://example.org/atom\n\n",
};

// The fixed seed gives the same bytes in every run, and taking the remainder instead of a standard
// distribution keeps them the same across standard libraries. The last piece is cut to reach the
// exact size, so the text may end inside a tag or a multi-byte character.
template <size_t N> QByteArray filled(const char* const (&pieces)[N], qsizetype size, const char* separator)
{
    std::mt19937 rng(5);
    QByteArray out;
    while (out.size() < size)
        out += QByteArray(pieces[rng() % N]) + separator;
    out.truncate(size);
    return out;
}

// With a limit of 5 MiB, an argument of 4 gives 1,310,720 bytes and 1 gives the limit itself.
qsizetype sizeOf(const benchmark::State& state)
{
    return NoteImport::maxBytes / state.range(0);
}

// The name matters as well as the data: the Markdown and plain text benchmarks pass identical
// bytes and differ only in its ending.
void importFile(benchmark::State& state, const QByteArray& data, const QString& name)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NoteImport::outcome(data, name));
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
    state.SetComplexityN(data.size());
}

void BM_ImportHtml(benchmark::State& state)
{
    importFile(state, filled(kHtmlPieces, sizeOf(state), ""), QStringLiteral("page.html"));
}

void BM_ImportMarkdown(benchmark::State& state)
{
    importFile(state, filled(kMarkdownLines, sizeOf(state), "\n"), QStringLiteral("notes.md"));
}

void BM_ImportMarkdownDocumentation(benchmark::State& state)
{
    importFile(state, filled(kDocumentationPieces, sizeOf(state), ""), QStringLiteral("README.md"));
}

void BM_ImportPlainText(benchmark::State& state)
{
    importFile(state, filled(kMarkdownLines, sizeOf(state), "\n"), QStringLiteral("notes.txt"));
}

// Inputs shaped to make a careless reader rescan: unclosed titles and lone quotes.
void BM_ImportHostileHtml(benchmark::State& state)
{
    // The only end tag here has no matching start, and nothing closes a div, title or textarea.
    const char* const pieces[] = {"<title>a", "<a b=\"", "<textarea>", "&#", "<div>", "</p>"};
    importFile(state, filled(pieces, sizeOf(state), ""), QStringLiteral("page.html"));
}

void BM_LightMarkdownParse(benchmark::State& state)
{
    // A fifth of the import sizes, so 1 MiB for an argument of 1. Decoding happens here, outside
    // the timed loop.
    const QString text = QString::fromUtf8(filled(kMarkdownLines, sizeOf(state) / 5, "\n"));
    for (auto _ : state)
        benchmark::DoNotOptimize(Markdown::parse(text, true));
    // A QString holds two bytes per UTF-16 unit, so this rate counts UTF-16 bytes, whereas
    // importFile counts the bytes of the file.
    state.SetBytesProcessed(qint64(state.iterations()) * text.size() * 2);
    state.SetComplexityN(text.size());
}

// One paragraph (wrapped, no blank line) of one shape throughout: prose, code
// spans, links (each to another address), strikethrough and highlight, raised
// text; and for comparison prose in paragraphs of six lines. A paragraph of any
// shape should take time in proportion to its size, not to its size squared.
enum class Shape { prose, code, links, marks, raised, paragraphs };

// Stops at the first piece that reaches the size and does not cut it, so the result can run
// slightly over; the reserve leaves room for that.
QByteArray oneParagraph(Shape shape, qsizetype size)
{
    QByteArray out;
    out.reserve(size + 64);
    for (qint64 i = 0; out.size() < size; ++i) {
        switch (shape) {
        case Shape::prose:
        case Shape::paragraphs:
            out += "words of prose";
            break;
        case Shape::code:
            out += "`code` span";
            break;
        case Shape::links:
            out += "[a](https://e.org/" + QByteArray::number(i) + ")";
            break;
        case Shape::marks:
            out += "~~gone~~ ==lit==";
            break;
        case Shape::raised:
            out += "x<sup>2</sup>y";
            break;
        }
        // Six pieces make a line: i = 0 to 4 add a space and i = 5 a newline. In the paragraphs
        // shape i = 35 adds a blank line instead, after six lines.
        out += i % 6 == 5 ? (shape == Shape::paragraphs && i % 36 == 35 ? "\n\n" : "\n") : " ";
    }
    return out;
}

void BM_ImportOneParagraph(benchmark::State& state)
{
    // The second argument is in MiB: 4 << 20 is 4,194,304 bytes.
    importFile(state, oneParagraph(Shape(state.range(0)), state.range(1) << 20), QStringLiteral("one.md"));
}

// Ranges divide 5 MiB: 1 is a whole file, 4 a quarter.
BENCHMARK(BM_ImportHtml)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ImportMarkdown)
    ->Arg(4)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ImportMarkdownDocumentation)
    ->Arg(4)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ImportPlainText)
    ->Arg(4)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ImportHostileHtml)
    ->Arg(4)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// Twelve runs, six shapes at two sizes. There is no complexity fit, as it would mix the shapes;
// compare the sizes of one shape instead, where about four times the time is linear and sixteen
// times quadratic.
BENCHMARK(BM_ImportOneParagraph)
    ->ArgsProduct({{int(Shape::prose), int(Shape::code), int(Shape::links), int(Shape::marks),
                       int(Shape::raised), int(Shape::paragraphs)},
        {1, 4}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LightMarkdownParse)
    ->Arg(4)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
