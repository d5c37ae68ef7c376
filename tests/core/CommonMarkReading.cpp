/*
 * Puts what a CommonMark reader shows of some Markdown next to what a document holds, as lists of
 * lines or words that a test can compare. One side parses the text with cmark and walks the node
 * tree; the other first works out how the export nests and numbers the paragraphs, then reduces
 * their styles to what Markdown can carry. Both sides end in the same tidying and the same
 * description of a paragraph, so equal content gives equal strings. Further functions build the
 * document an import should return, and gather the blocks, words and numbered items of Markdown
 * written elsewhere. No document state is kept between calls.
 */
#include "CommonMarkReading.h"

#include "core/ListNumbering.h"

#include "ImportTestSupport.h"

#include "core/NoteMarkdown.h"
#include "platform/TextClasses.h"

#include <cmark.h>

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <tuple>

namespace velto::test::CommonMark {

namespace {

using Node = std::unique_ptr<cmark_node, decltype(&cmark_node_free)>;

// The returned pointer owns the whole tree, and the nodes reached from it are borrowed. Callers
// that write parsed(...).get() as an argument rely on the temporary living until the full call has
// returned.
Node parsed(const QString& markdown)
{
    const QByteArray utf8 = markdown.toUtf8();
    return Node(
        cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_SOURCEPOS), cmark_node_free);
}

QString literal(cmark_node* node)
{
    // cmark gives a null pointer for a node type that has no literal, which is read as empty text.
    const char* text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

// Narrower than QChar::isSpace(): a no-break space or a line feed counts as text here.
bool isEdgeSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Runs with `ignored` left out, empty runs dropped and neighbours of one style merged.
RunList tidy(const QList<Run>& runs, const Reading& reading)
{
    RunList out;
    for (Run run : runs) {
        // Removal comes before the test for emptiness, so a run of nothing but ignored characters
        // vanishes and the runs on either side of it can merge.
        for (const QChar c : reading.ignored)
            run.text.remove(c);
        if (run.text.isEmpty())
            continue;
        // Compares with the last run kept, not the last one read, so dropped runs in between do
        // not prevent merging.
        if (!out.isEmpty() && out.last().sameStyle(run))
            out.last().text += run.text;
        else
            out.append(std::move(run));
    }
    return out;
}

// MARK: What the reader shows

struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<QString> link;
};

// `style` is a copy for each level. An inline HTML tag changes it for the siblings that follow, up
// to the end of this parent, while emphasis and links hand a changed copy to their children only.
void appendShownRuns(cmark_node* parent, Style style, const Reading& reading, QList<Run>& out)
{
    const auto add = [&](const QString& text, bool code) {
        Run run(text);
        // Without styles every run stays plain, and tidy() later joins them into one, so that the
        // text alone is compared.
        if (reading.styles) {
            run = Run(text, style.bold, style.italic, style.underline, false, style.link);
            if (code)
                run.setTypeface(QStringLiteral("mono"));
        }
        out.append(run);
    };
    for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            add(literal(node), false);
            break;
        case CMARK_NODE_CODE:
            add(literal(node), true);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            // Soft and hard breaks both become a line feed; the difference between them is not
            // compared.
            add(QStringLiteral("\n"), false);
            break;
        case CMARK_NODE_HTML_INLINE: {
            // The tags the export writes for styles delimiters cannot carry.
            const QString tag = literal(node).toLower();
            const bool closing = tag.startsWith(u"</");
            // "</u>" loses two characters in front and one behind, "<b>" one at each end. A tag
            // with attributes keeps them in its name and so matches none of the names below.
            const QString name = tag.mid(closing ? 2 : 1).chopped(1);
            // These are switches, not counters: one closing tag ends the style however often it
            // was opened. Tags for strikethrough and marking are passed over, as those styles are
            // not compared, and an unknown tag is shown as text.
            if (name == u"b" || name == u"strong")
                style.bold = !closing;
            else if (name == u"i" || name == u"em")
                style.italic = !closing;
            else if (name == u"u")
                style.underline = !closing;
            else if (name != u"s" && name != u"del" && name != u"mark")
                add(literal(node), false);
            break;
        }
        case CMARK_NODE_EMPH: {
            Style inner = style;
            inner.italic = true;
            appendShownRuns(node, inner, reading, out);
            break;
        }
        case CMARK_NODE_STRONG: {
            Style inner = style;
            inner.bold = true;
            appendShownRuns(node, inner, reading, out);
            break;
        }
        case CMARK_NODE_LINK: {
            Style inner = style;
            inner.link = QString::fromUtf8(cmark_node_get_url(node));
            appendShownRuns(node, inner, reading, out);
            break;
        }
        default:
            // Any other inline node, such as an image, is shown by its type name before its
            // content, so that it appears in the comparison.
            add(QStringLiteral("<%1>").arg(QString::fromUtf8(cmark_node_get_type_string(node))), false);
            appendShownRuns(node, style, reading, out);
        }
    }
}

// What surrounds the blocks being walked. Each quote or list changes a copy, so the state of the
// outer level is back once the inner one is done.
struct Container {
    // The Markdown's lines, for where a block starts.
    const QStringList* source = nullptr;
    // Once set, it holds for everything nested inside the quote.
    bool quote = false;
    // The kind of the innermost list, unset outside lists.
    std::optional<BlockKind> list;
    // Starts at -1 so that the outermost list, which adds one, has depth 0.
    int depth = -1;
    // The item's number in an ordered list.
    int number = 0;
};

QString line(const Paragraph& p, int number)
{
    // The number is put in by replacing the kind's name at the front, so describe() has to begin
    // with that name. A number of 0 leaves the description as it is.
    QString out = describe(p);
    return number > 0 ? out.replace(0, BlockKinds::toString(p.kind).size(),
                            BlockKinds::toString(p.kind) + QStringLiteral(" #") + QString::number(number))
                      : out;
}

// Appends one line for each block in reading order. Quotes and list items are entered recursively;
// node types not named here add nothing.
void describeBlocks(cmark_node* parent, const Container& in, const Reading& reading, QStringList& out)
{
    for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE: {
            Container quote = in;
            quote.quote = true;
            // An empty quote has no child to produce a line, so it gets one here.
            if (!cmark_node_first_child(node))
                out.append(line(Paragraph(BlockKind::quote), 0));
            describeBlocks(node, quote, reading, out);
            break;
        }
        case CMARK_NODE_LIST: {
            Container list = in;
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            list.list = ordered ? BlockKind::number : BlockKind::bullet;
            ++list.depth;
            // Only the first marker sets a number; the rest count up from it, as CommonMark shows
            // them: items written 3, 7, 7 are numbered 3, 4, 5.
            int number = cmark_node_get_list_start(node);
            for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
                list.number = ordered ? number++ : 0;
                // An item whose first line is empty shows no text, whatever is nested in it.
                cmark_node* first = cmark_node_first_child(item);
                // In "- - a" the outer item begins with a list, so an empty item of depth 0 is
                // written and then "a" at depth 1. An item that begins with a paragraph gets its
                // line from the paragraph case instead.
                if (!first || cmark_node_get_type(first) != CMARK_NODE_PARAGRAPH)
                    out.append(line(Paragraph(*list.list, list.depth), list.number));
                describeBlocks(item, list, reading, out);
            }
            break;
        }
        case CMARK_NODE_PARAGRAPH: {
            QList<Run> runs;
            appendShownRuns(node, Style(), reading, runs);
            // Only an item's first paragraph is its text; those after it are paragraphs of their own.
            cmark_node* item = cmark_node_parent(node);
            const bool itemText
                = cmark_node_get_type(item) == CMARK_NODE_ITEM && cmark_node_first_child(item) == node;
            BlockKind kind = itemText ? in.list.value_or(BlockKind::body) : BlockKind::body;
            // A quote wins over a list around the text, and since it is no list kind, its indent
            // below is 0.
            if (in.quote)
                kind = BlockKind::quote;
            bool checked = false;
            // A check box is "[ ]" or "[x]" as the text's source starts, then white
            // space or the end of the line: not "\\[x]", "[x]**", "<mark>[x]".
            const QByteArray source = in.source->value(cmark_node_get_start_line(node) - 1)
                                          .toUtf8()
                                          .mid(cmark_node_get_start_column(node) - 1);
            // `source` begins at the paragraph's first byte. cmark counts lines and columns from
            // one and columns in bytes, which is why the line is cut as UTF-8 and not as a
            // QString.
            const bool box = source.size() >= 3 && source[0] == '[' && source[2] == ']'
                && (source[1] == ' ' || source[1] == 'x' || source[1] == 'X')
                && (source.size() == 3 || source[3] == ' ' || source[3] == '\t');
            // Only bullets can become check items, and the first run has to be unstyled, since the
            // box is about to be cut from its text.
            if (kind == BlockKind::bullet && box && !runs.isEmpty() && runs[0].sameStyle(Run())) {
                kind = BlockKind::check;
                checked = source[1] != ' ';
                // Takes the three characters of the box and the white space after them; for a bare
                // "[x]" the removal stops at the end of the text.
                runs[0].text.remove(0, 4);
            }
            const qint64 indent = BlockKinds::isList(kind) ? in.depth : 0;
            out.append(line(Paragraph(kind, indent, checked, tidy(runs, reading)), itemText ? in.number : 0));
            break;
        }
        case CMARK_NODE_HEADING: {
            QList<Run> runs;
            appendShownRuns(node, Style(), reading, runs);
            out.append(line(Paragraph(BlockKinds::heading(cmark_node_get_heading_level(node)), 0, false,
                                tidy(runs, reading)),
                0));
            break;
        }
        case CMARK_NODE_CODE_BLOCK: {
            // A document holds a paragraph for each line of code, so the block is split likewise.
            // Its literal ends with a line feed: "a\nb\n" splits into "a", "b" and an empty piece,
            // which is removed. An empty block gives no line at all.
            QStringList lines = literal(node).split(u'\n');
            lines.removeLast();
            for (const QString& text : lines)
                out.append(line(Paragraph(BlockKind::mono, 0, false, tidy({Run(text)}, reading)), 0));
            break;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            out.append(line(Paragraph::rule(), 0));
            break;
        case CMARK_NODE_HTML_BLOCK:
            // Written out instead of skipped, so that a block the reader takes for raw HTML shows
            // up in the comparison.
            out.append(QStringLiteral("html: ") + literal(node));
            break;
        default:
            break;
        }
    }
}

// MARK: What the document holds

// What of a run's style survives: nothing, what CommonMark has, or all that
// the export writes.
enum class Carry { text, commonMark, markdown };

// Returns a run with a style and no text; the caller fills in the text.
Run carriedStyle(const Run& source, Carry carry)
{
    if (carry == Carry::text)
        return Run();
    const bool markdown = carry == Carry::markdown;
    // An empty link counts as none. On linked text the underline is dropped.
    const bool linked = source.link() && !source.link()->isEmpty();
    Run run(QString(), source.bold, source.italic, source.underline && !linked, markdown && source.strike,
        linked ? source.link() : std::nullopt);
    // The monospaced face goes out as code; any other typeface is lost.
    if (source.typeface() == QStringLiteral("mono"))
        run.setTypeface(QStringLiteral("mono"));
    // Markdown can tell that text is highlighted but not in which colour, so every colour becomes
    // one.
    if (markdown && source.highlight())
        run.setHighlight(QStringLiteral("yellow"));
    return run;
}

// The styles both runs have. Taking `a`'s typeface and highlight is enough, because carriedStyle()
// leaves one possible value for each.
Run shared(const Run& a, const Run& b)
{
    Run run(QString(), a.bold && b.bold, a.italic && b.italic, a.underline && b.underline, a.strike && b.strike,
        a.link() == b.link() ? a.link() : std::nullopt);
    if (a.typeface() && b.typeface())
        run.setTypeface(a.typeface());
    if (a.highlight() && b.highlight())
        run.setHighlight(a.highlight());
    return run;
}

// The runs as the export can write them, as the export's own `exportedRuns`
// makes them; kept apart here so that the test states the promise itself:
// white space at a run's edges keeps only the styles of the text on both sides.
QList<Run> carried(const RunList& runs, Carry carry)
{
    // What CommonMark shows of the runs the export writes.
    if (carry == Carry::commonMark) {
        // Makes the runs as for the full export first, then takes away what CommonMark lacks. Runs
        // that differed in those styles alone are equal afterwards, hence the tidying.
        QList<Run> shown = carried(runs, Carry::markdown);
        for (Run& run : shown) {
            run.strike = false;
            run.setHighlight(std::nullopt);
        }
        const RunList tidied = tidy(shown, Reading());
        return QList<Run>(tidied.begin(), tidied.end());
    }
    // A stretch of one run, either white space at its edge or the text between its edges.
    struct Piece {
        Run run;
        bool white;
    };
    QList<Piece> pieces;
    for (const Run& source : runs) {
        const QStringView text = source.text;
        const QStringView core = TextClasses::trimmed(text, TextClasses::isSpaceOrBreak);
        // `core` is a view into `text`, so the distance of their data pointers is the offset. " ab
        // " gives start 1 and end 3. In a run of white space alone both are the full length, which
        // makes it a single leading piece.
        const qsizetype start = core.isEmpty() ? text.size() : core.data() - text.data();
        const qsizetype end = core.isEmpty() ? text.size() : start + core.size();
        const Run style = carriedStyle(source, carry);
        for (const auto& [from, to, white] :
            {std::tuple {qsizetype(0), start, true}, std::tuple {start, end, false}, std::tuple {end, text.size(), true}}) {
            if (to > from) {
                Run run = style;
                run.text = text.sliced(from, to - from).toString();
                pieces.append({run, white});
            }
        }
    }
    QList<Run> out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].white) {
            out.append(pieces[i].run);
            continue;
        }
        // Looks past further white pieces to the nearest text on each side, since white space from
        // several runs may stand together.
        qsizetype left = i - 1;
        while (left >= 0 && pieces[left].white)
            --left;
        qsizetype right = i + 1;
        while (right < pieces.size() && pieces[right].white)
            ++right;
        // With text on one side only, at the start or end of the paragraph, the space is plain.
        // For a bold "a " before a plain "b", the space shares nothing with "b" and loses its
        // bold.
        Run run = left < 0 || right == pieces.size()
            ? Run()
            : shared(shared(pieces[i].run, pieces[left].run), pieces[right].run);
        run.text = pieces[i].run.text;
        out.append(run);
    }
    if (carry != Carry::markdown)
        return out;
    // Code of blank text between spaces goes as text: readers differ on which
    // spaces such a span keeps.
    RunList merged = tidy(out, Reading());
    // The runs are merged beforehand so that a span is judged as a whole. Spans of nothing but
    // spaces keep their typeface, as CommonMark strips no space from those; others lose one at
    // each end.
    for (Run& run : merged) {
        const QString& text = run.text;
        if (run.typeface() && text.size() >= 2 && text.front() == u' ' && text.back() == u' '
            && TextClasses::isJSBlank(text) && text.count(u' ') != text.size())
            run.setTypeface(std::nullopt);
    }
    // A run that lost its typeface may now equal its neighbour, so they are merged again.
    const RunList tidied = tidy(QList<Run>(merged.begin(), merged.end()), Reading());
    return QList<Run>(tidied.begin(), tidied.end());
}

// Without spaces and tabs at the ends of the paragraph's text.
QList<Run> edgesTrimmed(QList<Run> runs)
{
    // A run that becomes empty is removed and the trimming goes on in the next, so white space
    // spread over several runs goes too: "  " and " a" leave "a". A paragraph of spaces ends up
    // without runs.
    while (!runs.isEmpty()) {
        QString& text = runs.first().text;
        qsizetype n = 0;
        while (n < text.size() && isEdgeSpace(text[n]))
            ++n;
        text.remove(0, n);
        if (!text.isEmpty())
            break;
        runs.removeFirst();
    }
    while (!runs.isEmpty()) {
        QString& text = runs.last().text;
        qsizetype n = text.size();
        while (n > 0 && isEdgeSpace(text[n - 1]))
            --n;
        text.truncate(n);
        if (!text.isEmpty())
            break;
        runs.removeLast();
    }
    return runs;
}

bool isBlankBody(const Paragraph& p)
{
    // True as well for a body without runs. A line feed in the text makes it not blank.
    return p.kind == BlockKind::body && std::all_of(p.runs.begin(), p.runs.end(), [](const Run& run) {
        return std::all_of(run.text.begin(), run.text.end(), isEdgeSpace);
    });
}

// Each paragraph with the depth the export nests it at and the number it counts.
struct Placed {
    Paragraph paragraph;
    // Counted in enclosing items, so it can be less than the paragraph's indent; 0 for what is no
    // list item.
    qint64 depth = 0;
    int number = 0;
};

// An item goes one level below the item before it that is less indented.
// Code between items, where a nested item follows, goes inside the deepest
// item, unless a blank line before it would end that item, as one that has no
// text; any other block stands at the margin and ends every list.
QList<Placed> placed(const RichDocument& document)
{
    // A list item that following blocks can still go into. The outermost comes first in `open`, so
    // an item's index there is its depth.
    struct Open {
        // The indent in the document, held to 0 through 3, not the depth.
        qint64 indent = 0;
        // True while the item has neither text nor code in it.
        bool empty = false;
        // Set when a blank line follows an empty item, which can then take nothing more.
        bool ended = false;
    };
    const auto indentOf = [](const Paragraph& p) { return std::clamp<qint64>(p.indent, 0, 3); };
    const QList<Paragraph>& paragraphs = document.paragraphs;
    QList<Placed> out;
    QList<Open> open;
    qint64 blanks = 0;
    bool inFence = false;
    ListNumbering numbering;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& p = paragraphs[i];
        // Media gets no place, so the result can be shorter than the document and its indexes then
        // differ.
        if (p.kind == BlockKind::media)
            continue;
        const qint64 indent = indentOf(p);
        Placed place {p};
        // Every paragraph left passes through the count in order, not just numbered ones, because
        // the other kinds bear on it too.
        place.number = int(numbering.next(p));
        out.append(place);
        const bool code = p.kind == BlockKind::mono;
        // Later lines of a code block stay where its first line put the block.
        if (code && inFence)
            continue;
        inFence = code;
        if (BlockKinds::isList(p.kind)) {
            // Closes items at the same indent or deeper. Indents 0, 2, 1 give depths 0, 1, 1: the
            // third item closes the second and lands below the first.
            while (!open.isEmpty() && (open.back().indent >= indent || open.back().ended))
                open.removeLast();
            out.back().depth = open.size();
            // A check item is not empty even without text, since its box stands on the line.
            open.append({indent,
                p.kind != BlockKind::check && isBlankBody(Paragraph(BlockKind::body, 0, false, p.runs))});
            blanks = 0;
            continue;
        }
        if (isBlankBody(p)) {
            ++blanks;
            if (!open.isEmpty() && open.back().empty)
                open.back().ended = true;
            continue;
        }
        qsizetype next = i + 1;
        while (next < paragraphs.size() && !BlockKinds::isList(paragraphs[next].kind))
            ++next;
        // Stays at -1 unless the block can go inside an item, and the resize below then closes
        // every list.
        qsizetype target = -1;
        // Text at the margin on the way ends every list first.
        const bool margin = std::any_of(paragraphs.begin() + i + 1, paragraphs.begin() + next, [](const Paragraph& q) {
            return q.kind != BlockKind::mono && q.kind != BlockKind::media && !isBlankBody(q);
        });
        // Asks whether the coming item is deeper than one still open. After an item of indent 0,
        // code followed by an item of indent 1 is nested; followed by another of indent 0, it is
        // not.
        const bool nests = !margin && next < paragraphs.size() && std::any_of(open.begin(), open.end(), [&](const Open& item) {
            return !item.ended && item.indent < indentOf(paragraphs[next]);
        });
        if (code && nests) {
            const bool blankLine = blanks > 0;
            target = open.size() - 1;
            // Goes outwards from the deepest item, past those that can no longer take the code.
            while (target >= 0 && (open[target].ended || (open[target].empty && blankLine)))
                --target;
        }
        open.resize(target + 1);
        // The item now has code in it, so a later blank line does not end it.
        if (!open.isEmpty())
            open.back().empty = false;
        blanks = 0;
    }
    return out;
}

} // namespace

QStringList shownBlocks(const QString& markdown, const Reading& reading)
{
    QStringList out;
    const QStringList source = markdown.split(u'\n');
    Container top;
    // The container points at this local list, which has to outlive the walk.
    top.source = &source;
    describeBlocks(parsed(markdown).get(), top, reading, out);
    return out;
}

QStringList heldBlocks(const RichDocument& document, const Reading& reading)
{
    QStringList out;
    for (const Placed& place : placed(document)) {
        const Paragraph& p = place.paragraph;
        // An empty line shows nothing in Markdown, so there is no line for it on this side either.
        if (isBlankBody(p))
            continue;
        QList<Run> runs;
        // Code is shown as typed: its text is joined without styles, and spaces at its ends stay.
        if (p.kind == BlockKind::mono) {
            QString text;
            for (const Run& run : p.runs)
                text += run.text;
            runs.append(Run(text));
        } else {
            runs = edgesTrimmed(carried(p.runs, reading.styles ? Carry::commonMark : Carry::text));
        }
        // Uses the depth of the nesting in place of the paragraph's own indent, as the parsed side
        // can know only the former.
        out.append(line(Paragraph(p.kind, BlockKinds::isList(p.kind) ? place.depth : 0, p.checked,
                             tidy(runs, reading), p.media),
            place.number));
    }
    return out;
}

namespace {

void appendShownWords(cmark_node* parent, QString& out)
{
    for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
            out += literal(node);
            break;
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK:
            // Tags add no space, so a word that is styled in part stays one word.
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += u' ';
            break;
        default: {
            // Blocks end words; emphasis and links are inside them.
            const bool block = cmark_node_get_type(node) <= CMARK_NODE_LAST_BLOCK;
            if (block)
                out += u' ';
            appendShownWords(node, out);
            if (block)
                out += u' ';
        }
        }
    }
}

QStringList words(const QString& text)
{
    QStringList out;
    QString word;
    for (const QChar c : text) {
        // isSpace() covers the no-break space and line feeds too; several in a row give no empty
        // words.
        if (!c.isSpace()) {
            word += c;
        } else if (!word.isEmpty()) {
            out.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        out.append(word);
    return out;
}

} // namespace

QStringList shownWords(const QString& markdown)
{
    QString text;
    appendShownWords(parsed(markdown).get(), text);
    return words(text);
}

QStringList heldWords(const RichDocument& document)
{
    QString text;
    for (const Paragraph& p : document.paragraphs)
        text += p.text() + u'\n';
    return words(text);
}

std::string wordsApart(const QStringList& actual, const QStringList& expected)
{
    // Finds the first index where the lists differ, which is the length of the shorter one if it
    // is merely cut off.
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    if (at == actual.size() && at == expected.size())
        return {};
    const auto around = [at](const QStringList& list) {
        // Shows up to five words on either side: for a difference at word 7 the excerpt runs from
        // word 2 to word 12, and near the start it begins at word 0.
        const qsizetype from = std::max<qsizetype>(0, at - 5);
        return list.mid(from, at - from + 6).join(u' ').toStdString();
    };
    return "word " + std::to_string(at) + ": \"" + around(actual) + "\" where there should be \""
        + around(expected) + '"';
}

// The document to expect after an export and import: nesting, numbers and styles as the Markdown
// can carry them, with media left out.
RichDocument exportable(const RichDocument& document)
{
    QList<Paragraph> out;
    // Counted over the nesting the export gives: where that would count
    // otherwise, the import keeps the number shown as the item's own.
    ListNumbering numbering;
    for (const Placed& place : placed(document)) {
        const Paragraph& p = place.paragraph;
        if (p.kind == BlockKind::mono || p.kind == BlockKind::rule) {
            // Code keeps its paragraph unchanged, while a rule is made anew and so sheds any
            // indent or text.
            out.append(p.kind == BlockKind::rule ? Paragraph::rule() : p);
            numbering.next(out.back());
            continue;
        }
        const QList<Run> runs = edgesTrimmed(carried(p.runs, Carry::markdown));
        Paragraph q(p.kind, BlockKinds::isList(p.kind) ? place.depth : 0, p.checked,
            isBlankBody(p) ? RunList() : tidy(runs, Reading()));
        // Asked before next() takes the item in, while the count still stands at the item before
        // it.
        if (q.kind == BlockKind::number)
            q.start = numbering.startFor(q.indent, place.number);
        numbering.next(q);
        out.append(std::move(q));
    }
    return NoteMarkdown::canonical(RichDocument(out));
}

// CommonMark knows no strikethrough or highlight marks and shows them as text, so every tilde and
// equals sign is removed, plain ones too: "~~a~~ = b" becomes "a b". Text to be compared with the
// result has to go through here as well.
QString flat(const QString& text)
{
    QString out = text;
    out.remove(u'~');
    out.remove(u'=');
    return out.simplified();
}

namespace {

// The tags the note's inline reader takes for styles, which it does not show.
bool isStyleTag(const QString& html)
{
    static const QRegularExpression tag(
        QStringLiteral("^<(/?)(u|b|strong|i|em|s|del|strike|mark|span)(\\s[^>]*)?>$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = tag.match(html);
    if (!match.hasMatch())
        return false;
    const bool attributes = !match.captured(3).trimmed().isEmpty();
    // Attributes are accepted on an opening span alone: <span style="x"> is a style tag, <b
    // class="x"> is text to be shown.
    return !attributes || (match.captured(1).isEmpty() && match.captured(2).toLower() == u"span");
}

// The text of a paragraph or heading, a piece for each hard break.
void appendShownText(cmark_node* parent, QStringList& pieces)
{
    // `pieces` must come in with at least one string, as text is added to the last one.
    for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            pieces.last() += literal(node);
            break;
        case CMARK_NODE_SOFTBREAK:
            pieces.last() += u' ';
            break;
        case CMARK_NODE_LINEBREAK:
            pieces.append(QString());
            break;
        case CMARK_NODE_HTML_INLINE:
            if (!isStyleTag(literal(node)))
                pieces.last() += literal(node);
            break;
        default:
            appendShownText(node, pieces);
        }
    }
}

// A paragraph whose second line is a table's delimiter row.
bool isTable(cmark_node* paragraph, const QStringList& source)
{
    static const QRegularExpression delimiters(
        QStringLiteral("^\\s*\\|?\\s*:?-+:?\\s*(\\|\\s*:?-+:?\\s*)*\\|?\\s*$"));
    // cmark counts lines from one, so its number for the first line is the index of the second
    // line in `source`.
    const int line = cmark_node_get_start_line(paragraph);
    if (line >= source.size() || line >= cmark_node_get_end_line(paragraph))
        return false;
    QStringView second = QStringView(source[line]).trimmed();
    // Source lines still have their quote marks, which are stripped at each level of quoting.
    while (second.startsWith(u'>'))
        second = second.sliced(1).trimmed();
    // The bar is asked for separately because the pattern alone would also accept a lone "---".
    return second.contains(u'|') && delimiters.match(second).hasMatch();
}

void readBlocks(cmark_node* parent, const QStringList& source, Original& out)
{
    for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING: {
            QStringList pieces {QString()};
            appendShownText(node, pieces);
            Original::Block block;
            for (const QString& piece : pieces) {
                const QString text = flat(piece);
                if (!text.isEmpty())
                    block.pieces.append(text);
                // The words of all pieces are collected, in reading order over the whole text.
                out.words += text.split(u' ', Qt::SkipEmptyParts);
            }
            block.table = cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH && isTable(node, source);
            // A paragraph left without text, such as one holding just style tags, is not reported.
            if (!block.pieces.isEmpty())
                out.blocks.append(block);
            break;
        }
        case CMARK_NODE_CODE_BLOCK: {
            QStringList lines = literal(node).split(u'\n');
            lines.removeLast();
            if (!lines.isEmpty())
                out.codeBlocks.append(lines);
            break;
        }
        case CMARK_NODE_HTML_BLOCK:
            // Other HTML blocks are passed over, their text included.
            if (literal(node).startsWith(u"<pre", Qt::CaseInsensitive))
                out.preformatted.append(literal(node));
            break;
        case CMARK_NODE_LIST: {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            int number = cmark_node_get_list_start(node);
            for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
                if (ordered) {
                    Original::Item entry {number++, QString()};
                    cmark_node* first = cmark_node_first_child(item);
                    if (first && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH) {
                        QStringList pieces {QString()};
                        appendShownText(first, pieces);
                        // The text of an item is that of its first paragraph up to a hard break;
                        // it stays empty when the item begins with another block.
                        entry.text = flat(pieces.first());
                    }
                    out.numberedItems.append(entry);
                }
                // Run for bullets and numbered items alike, so a numbered item's paragraph is also
                // reported as a block.
                readBlocks(item, source, out);
            }
            break;
        }
        default:
            readBlocks(node, source, out);
        }
    }
}

} // namespace

QList<int> exportedNumbers(const RichDocument& document)
{
    const QList<Placed> places = placed(document);
    QList<int> out;
    qsizetype at = 0;
    // `at` moves on only for paragraphs that placed() kept. Media gets 0, so that the result has
    // an entry for each paragraph of the document, at the same index.
    for (const Paragraph& p : document.paragraphs)
        out.append(p.kind == BlockKind::media ? 0 : places[at++].number);
    return out;
}

Original readOriginal(const QString& markdown)
{
    Original out;
    readBlocks(parsed(markdown).get(), markdown.split(u'\n'), out);
    return out;
}

} // namespace velto::test::CommonMark
