#include "core/ImportHtml.h"
#include "core/NoteMarkdownLines.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QRegularExpression>

#include <limits>
#include <vector>

// The block reader of Markdown files from outside, which reads a file as
// CommonMark readers do: quotes and list items hold other blocks, the lines of
// a paragraph are one text (lazy lines included), code is kept line for line
// wherever it stands, and HTML blocks go through the HTML importer. What the
// note cannot nest becomes the nearest thing it can hold: a list inside a quote
// is a list, a paragraph inside a quote a quote, and the paragraphs of a list
// item one item.

namespace velto::NoteMarkdown {

namespace {

using namespace Lines;
using TextClasses::isAsciiDigit;
using TextClasses::isAsciiLetter;
using TextClasses::isSpaceOrTab;

// Markdown readers count a tab to the next multiple of four columns.
constexpr qsizetype kTabStop = 4;
// Four columns of indentation make code.
constexpr qsizetype kCodeIndent = 4;

// MARK: Line cursor

// A line read from the left in units and in columns. A container may take
// only part of a tab's columns; the rest of the tab then counts as spaces.
class Cursor {
public:
    explicit Cursor(QStringView line)
        : m_line(line)
    {
    }

    QStringView line() const { return m_line; }
    qsizetype offset() const { return m_offset; }

    // Looks past spaces and tabs from where the cursor stands.
    void findNonspace()
    {
        qsizetype i = m_offset;
        qsizetype column = m_column;
        for (; i < m_line.size() && isSpaceOrTab(m_line[i]); ++i)
            column = m_line[i] == u'\t' ? (column / kTabStop + 1) * kTabStop : column + 1;
        m_nonspace = i;
        m_indent = column - m_column;
    }

    // Valid after findNonspace().
    qsizetype nonspace() const { return m_nonspace; }
    qsizetype indent() const { return m_indent; }
    bool blank() const { return m_nonspace >= m_line.size(); }
    QChar at(qsizetype i) const { return i < m_line.size() ? m_line[i] : QChar(); }
    QStringView fromNonspace() const { return m_line.sliced(m_nonspace); }

    // Moves by columns, splitting a tab where it has to.
    void advanceColumns(qsizetype count)
    {
        while (count > 0 && m_offset < m_line.size()) {
            if (m_line[m_offset] != u'\t') {
                m_partialTab = false;
                ++m_offset;
                ++m_column;
                --count;
                continue;
            }
            const qsizetype toStop = kTabStop - m_column % kTabStop;
            if (toStop > count) {
                m_partialTab = true;
                m_column += count;
                return;
            }
            m_partialTab = false;
            m_column += toStop;
            ++m_offset;
            count -= toStop;
        }
    }

    // Moves over `count` units that are not indentation (a marker).
    void advanceUnits(qsizetype count)
    {
        m_partialTab = false;
        m_offset = std::min(m_offset + count, m_line.size());
        m_column += count;
    }

    void toNonspace() { advanceColumns(m_indent); }

    // Takes up to `columns` columns of spaces and tabs.
    void skipIndent(qsizetype columns)
    {
        while (columns > 0 && m_offset < m_line.size() && isSpaceOrTab(m_line[m_offset])) {
            const qsizetype before = m_column;
            advanceColumns(1);
            columns -= m_column - before;
        }
    }

    // The line from the cursor on, with what is left of a split tab as spaces.
    QString rest() const
    {
        if (!m_partialTab)
            return m_line.sliced(m_offset).toString();
        QString out(kTabStop - m_column % kTabStop, u' ');
        out += m_line.sliced(m_offset + 1);
        return out;
    }

    struct State {
        qsizetype offset;
        qsizetype column;
        bool partialTab;
    };
    State state() const { return {m_offset, m_column, m_partialTab}; }
    void restore(const State& s)
    {
        m_offset = s.offset;
        m_column = s.column;
        m_partialTab = s.partialTab;
    }
    qsizetype column() const { return m_column; }

private:
    QStringView m_line;
    qsizetype m_offset = 0;
    qsizetype m_column = 0;
    bool m_partialTab = false;
    qsizetype m_nonspace = 0;
    qsizetype m_indent = 0;
};

// MARK: Block starts

struct Marker {
    bool ordered = false;
    // "-", "*" or "+", or the "." or ")" after the digits.
    QChar delimiter;
    qint64 number = 0;
    // Units of the marker itself.
    qsizetype length = 0;
};

// A list marker at the start of `text`, followed by white space or the end.
std::optional<Marker> listMarker(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    Marker marker;
    if (text[0] == u'-' || text[0] == u'*' || text[0] == u'+') {
        marker.delimiter = text[0];
        marker.length = 1;
    } else {
        qsizetype digits = 0;
        while (digits < text.size() && isAsciiDigit(text[digits]))
            ++digits;
        if (digits < 1 || digits > 9 || digits >= text.size()
            || (text[digits] != u'.' && text[digits] != u')'))
            return std::nullopt;
        marker.ordered = true;
        marker.number = text.first(digits).toLongLong();
        marker.delimiter = text[digits];
        marker.length = digits + 1;
    }
    if (marker.length < text.size() && !isSpaceOrTab(text[marker.length]))
        return std::nullopt;
    return marker;
}

// The kinds of HTML block, in the order CommonMark tries them: 1 raw text
// elements, 2 comments, 3 processing instructions, 4 declarations, 5 CDATA,
// 6 block-level tags, 7 any complete tag alone on its line.
int htmlBlockStart(QStringView text, bool interruptsParagraph)
{
    if (!text.startsWith(u'<'))
        return 0;
    static const QRegularExpression rawText(
        QStringLiteral("^<(script|pre|style|textarea)(\\s|>|$)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blockTag(
        QStringLiteral(
            "^</?(address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|"
            "details|dialog|dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|frameset|"
            "h1|h2|h3|h4|h5|h6|head|header|hr|html|iframe|legend|li|link|main|menu|menuitem|nav|"
            "noframes|ol|optgroup|option|p|param|section|source|summary|table|tbody|td|tfoot|th|"
            "thead|title|tr|track|ul)(\\s|/?>|$)"),
        QRegularExpression::CaseInsensitiveOption);
    // A whole open or closing tag, then nothing but white space.
    static const QRegularExpression lineTag(
        QStringLiteral("^(<[A-Za-z][A-Za-z0-9-]*"
                       "(\\s+[A-Za-z_:][A-Za-z0-9_.:-]*(\\s*=\\s*([^\\s\"'=<>`]+|'[^']*'|\"[^\"]*\"))?)*"
                       "\\s*/?>|</[A-Za-z][A-Za-z0-9-]*\\s*>)\\s*$"));
    if (rawText.match(text).hasMatch())
        return 1;
    if (text.startsWith(u"<!--"))
        return 2;
    if (text.startsWith(u"<?"))
        return 3;
    if (text.size() > 2 && text[1] == u'!' && isAsciiLetter(text[2]))
        return 4;
    if (text.startsWith(u"<![CDATA["))
        return 5;
    if (blockTag.match(text).hasMatch())
        return 6;
    if (!interruptsParagraph && lineTag.match(text).hasMatch()) {
        static const QRegularExpression rawName(
            QStringLiteral("^</?(script|pre|style|textarea)\\b"), QRegularExpression::CaseInsensitiveOption);
        return rawName.match(text).hasMatch() ? 0 : 7;
    }
    return 0;
}

bool endsHtmlBlock(int kind, QStringView line)
{
    switch (kind) {
    case 1:
        for (const QStringView end : {u"</script>", u"</pre>", u"</style>", u"</textarea>"}) {
            if (line.contains(end, Qt::CaseInsensitive))
                return true;
        }
        return false;
    case 2:
        return line.contains(u"-->");
    case 3:
        return line.contains(u"?>");
    case 4:
        return line.contains(u'>');
    case 5:
        return line.contains(u"]]>");
    default:
        return false;
    }
}

// "[label]: destination 'title'" alone on its line, which defines a link rather
// than saying anything.
bool isLinkDefinition(QStringView line)
{
    static const QRegularExpression definition(
        QStringLiteral("^ {0,3}\\[(?:[^\\[\\]\\\\]|\\\\.)*[^\\s\\[\\]](?:[^\\[\\]\\\\]|\\\\.)*\\]:[ "
                       "\\t]*(?:<[^<>\\n]*>|\\S+)"
                       "(?:[ \\t]+(?:\"[^\"]*\"|'[^']*'|\\([^()]*\\)))?[ \\t]*$"));
    return line.contains(u"]:") && definition.match(line).hasMatch();
}

// The cells of a table row: its pipes less those at the edges and escaped ones.
qsizetype cellCount(QStringView row)
{
    const QStringView t = trimEdges(row);
    qsizetype pipes = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'\\')
            ++i;
        else if (t[i] == u'|')
            ++pipes;
    }
    const qsizetype edges = (t.startsWith(u'|') ? 1 : 0) + (t.size() > 1 && t.endsWith(u'|') ? 1 : 0);
    return pipes - edges + 1;
}

bool isTableDelimiterRow(QStringView line)
{
    static const QRegularExpression row(
        QStringLiteral("^[ \\t]*\\|?[ \\t]*:?-+:?[ \\t]*(\\|[ \\t]*:?-+:?[ \\t]*)*\\|?[ \\t]*$"));
    return row.match(line).hasMatch();
}

// Spaces and tabs at the ends of a paragraph's text, such as one before an
// empty tag, show nothing and would not come back from an export; code keeps them.
RunList edgesTrimmed(RunList runs)
{
    const auto isCode = [](const Run& run) { return run.typeface() == QStringLiteral("mono"); };
    qsizetype first = 0;
    for (; first < runs.size() && !isCode(runs[first]); ++first) {
        QString& text = runs[first].text;
        qsizetype n = 0;
        while (n < text.size() && isSpaceOrTab(text[n]))
            ++n;
        text.remove(0, n);
        if (!text.isEmpty())
            break;
    }
    qsizetype last = runs.size() - 1;
    for (; last >= first && !isCode(runs[last]); --last) {
        QString& text = runs[last].text;
        qsizetype n = text.size();
        while (n > 0 && isSpaceOrTab(text[n - 1]))
            --n;
        text.truncate(n);
        if (!text.isEmpty())
            break;
    }
    if (first == 0 && last == runs.size() - 1)
        return runs;
    RunList out;
    for (qsizetype i = first; i <= last; ++i)
        out.append(std::move(runs[i]));
    return out;
}

// MARK: Reader

// The lists a container has held, for whether the next item goes on with one.
struct List {
    bool ordered = false;
    QChar delimiter;
    qint64 start = 1;
    qint64 items = 0;
    // A numbered list that starts where the note cannot count from: its items
    // are text with their numbers.
    bool literal = false;
};

struct Container {
    bool quote = false;
    // A list item: the columns of indentation that its lines give it.
    qsizetype width = 0;
    // Its marker line held nothing, and no line has been put in it since.
    bool startedBlank = false;
    bool empty = true;
    qint64 level = 0;
    qint64 number = 0;
    List list;
    // The item's paragraph in the output.
    qsizetype paragraph = -1;
    // Its text has been read; a further paragraph of the item is joined to it.
    bool filled = false;
    // Whether a check box may still open its text.
    bool firstBlock = true;
    // How far past its paragraph only code, media and deeper numbers stand,
    // which the count of a numbered list goes on over.
    qsizetype scanned = 0;
    bool countKept = true;
    // The list the last block of this container was an item of.
    std::optional<List> lastList;
};

enum class Leaf { none, paragraph, fenced, indented, html };

// What a new block is to the blank lines and the list before it.
enum class Start { block, paragraph, item, numberedItem };

// What a line opens: nothing, a container whose content the rest of the line
// starts, or a block that takes the whole line.
enum class Opened { nothing, container, line };

class ImportReader {
public:
    explicit ImportReader(QStringView body)
        : m_body(body)
    {
        if (m_body.endsWith(u'\n'))
            m_body.chop(1);
        m_stack.push_back(Container());
    }

    QList<Paragraph> read()
    {
        for (qsizetype position = 0; position <= m_body.size();) {
            qsizetype end = m_body.indexOf(u'\n', position);
            if (end < 0)
                end = m_body.size();
            readLine(m_body.sliced(position, end - position));
            position = end + 1;
        }
        closeContainers(1);
        closeLeaf();
        flushBlanks();
        m_out.squeeze();
        return std::move(m_out);
    }

private:
    // MARK: Lines

    void readLine(QStringView line)
    {
        Cursor c(line);
        const qsizetype matched = matchContainers(c);
        const bool allMatched = matched == qsizetype(m_stack.size());
        if (allMatched && continueLeaf(c))
            return;

        const bool lazyCandidate = m_leaf == Leaf::paragraph;
        bool opened = false;
        const auto open = [&] {
            if (!opened)
                closeContainers(matched);
            opened = true;
        };
        for (;;) {
            const Opened what = openBlock(
                c, allMatched && !opened && m_leaf == Leaf::paragraph, !opened && lazyCandidate, open);
            if (what == Opened::line)
                return;
            if (what == Opened::nothing)
                break;
        }
        c.findNonspace();
        if (!opened && !allMatched && m_leaf == Leaf::paragraph && !c.blank()) {
            c.toNonspace();
            m_lines.append(c.rest());
            return;
        }
        if (!opened)
            closeContainers(matched);
        if (c.blank()) {
            closeLeaf();
            // Only a line with nothing on it stands for an empty paragraph.
            if (isBlank(line))
                ++m_blanks;
            return;
        }
        markNotEmpty();
        c.toNonspace();
        if (m_leaf != Leaf::paragraph) {
            closeLeaf();
            startBlock(Start::paragraph);
            m_leaf = Leaf::paragraph;
            m_lines.clear();
        }
        m_lines.append(c.rest());
    }

    // How many of the open containers (the document's own counted) the line
    // goes on with; the cursor is left after their marks.
    qsizetype matchContainers(Cursor& c)
    {
        qsizetype matched = 1;
        for (; matched < qsizetype(m_stack.size()); ++matched) {
            const Container& k = m_stack[std::size_t(matched)];
            c.findNonspace();
            if (k.quote) {
                if (c.indent() > 3 || c.at(c.nonspace()) != u'>')
                    break;
                c.toNonspace();
                c.advanceUnits(1);
                if (isSpaceOrTab(c.at(c.offset())))
                    c.advanceColumns(1);
            } else if (c.blank()) {
                // An item can start with at most one blank line.
                if (k.startedBlank && k.empty)
                    break;
                c.toNonspace();
            } else if (c.indent() >= k.width) {
                c.advanceColumns(k.width);
            } else {
                break;
            }
        }
        return matched;
    }

    // Code and HTML take the line as it is when every container goes on.
    bool continueLeaf(Cursor& c)
    {
        c.findNonspace();
        switch (m_leaf) {
        case Leaf::fenced:
            if (c.indent() <= 3 && closesFence(c.fromNonspace(), m_fence)) {
                closeLeaf();
                return true;
            }
            c.skipIndent(m_fence.indent);
            m_lines.append(c.rest());
            return true;
        case Leaf::html:
            if (m_htmlKind >= 6 && c.blank()) {
                closeLeaf();
                ++m_blanks;
                return true;
            }
            m_lines.append(c.rest());
            if (endsHtmlBlock(m_htmlKind, c.line()))
                closeLeaf();
            return true;
        case Leaf::indented:
            if (c.indent() >= kCodeIndent) {
                c.advanceColumns(kCodeIndent);
                for (; m_codeBlanks > 0; --m_codeBlanks)
                    m_lines.append(QString());
                m_lines.append(c.rest());
                return true;
            }
            if (c.blank()) {
                ++m_codeBlanks;
                return true;
            }
            return false;
        default:
            return false;
        }
    }

    // Opens the container or leaf that the line starts with from the cursor
    // on, if any. `interrupts`: a paragraph would otherwise go on with the line;
    // `lazy`: the line may still be a lazy line of an open paragraph.
    template <typename Open> Opened openBlock(Cursor& c, bool interrupts, bool lazy, const Open& open)
    {
        c.findNonspace();
        if (c.blank())
            return Opened::nothing;
        const QStringView text = c.fromNonspace();
        const QChar first = text[0];
        if (c.indent() >= kCodeIndent) {
            if (lazy)
                return Opened::nothing;
            open();
            closeLeaf();
            startBlock(Start::block);
            c.advanceColumns(kCodeIndent);
            m_leaf = Leaf::indented;
            m_lines = {c.rest()};
            m_codeBlanks = 0;
            markNotEmpty();
            return Opened::line;
        }
        if (first == u'>') {
            open();
            closeLeaf();
            startBlock(Start::block);
            c.toNonspace();
            c.advanceUnits(1);
            if (isSpaceOrTab(c.at(c.offset())))
                c.advanceColumns(1);
            markNotEmpty();
            Container quote;
            quote.quote = true;
            m_stack.push_back(quote);
            return Opened::container;
        }
        if (first == u'#') {
            if (auto p = heading(text)) {
                open();
                closeLeaf();
                startBlock(Start::block);
                markNotEmpty();
                emitOwn(std::move(*p));
                return Opened::line;
            }
        }
        if (first == u'`' || first == u'~') {
            if (auto fence = openingFence(text)) {
                open();
                closeLeaf();
                startBlock(Start::block);
                markNotEmpty();
                fence->indent = c.indent();
                m_fence = *fence;
                m_leaf = Leaf::fenced;
                m_lines.clear();
                return Opened::line;
            }
        }
        if (first == u'<') {
            if (const int kind = htmlBlockStart(text, interrupts)) {
                open();
                closeLeaf();
                startBlock(Start::block);
                markNotEmpty();
                m_htmlKind = kind;
                m_leaf = Leaf::html;
                m_lines = {c.rest()};
                if (endsHtmlBlock(kind, text))
                    closeLeaf();
                return Opened::line;
            }
        }
        if (interrupts && (first == u'=' || first == u'-')) {
            if (const auto underline = isSetext(text)) {
                m_setext = *underline == u'=' ? BlockKind::title : BlockKind::heading;
                closeLeaf();
                return Opened::line;
            }
        }
        if ((first == u'-' || first == u'*' || first == u'_') && isRule(text)) {
            open();
            closeLeaf();
            startBlock(Start::block);
            markNotEmpty();
            emitOwn(Paragraph::rule());
            return Opened::line;
        }
        if (const auto marker = listMarker(text)) {
            const bool blankItem = isBlank(text.sliced(marker->length));
            // Wrapped prose puts a year or a count at the start of a line, so
            // only a list that starts at 1 and has text may break into a paragraph.
            if (interrupts && (blankItem || (marker->ordered && marker->number != 1)))
                return Opened::nothing;
            open();
            closeLeaf();
            markNotEmpty();
            openItem(c, *marker, blankItem);
            return Opened::container;
        }
        return Opened::nothing;
    }

    void openItem(Cursor& c, const Marker& marker, bool blankItem)
    {
        const qsizetype markerIndent = c.indent();
        c.toNonspace();
        c.advanceUnits(marker.length);
        // One to four spaces after the marker belong to it; more, and the text
        // is indented code with one space taken.
        const Cursor::State afterMarker = c.state();
        const qsizetype startColumn = c.column();
        do
            c.advanceColumns(1);
        while (c.column() - startColumn < 5 && isSpaceOrTab(c.at(c.offset())));
        const qsizetype spaces = c.column() - startColumn;
        qsizetype padding = marker.length + spaces;
        if (spaces >= 5 || spaces < 1 || blankItem) {
            padding = marker.length + 1;
            c.restore(afterMarker);
            if (spaces > 0)
                c.advanceColumns(1);
        }

        Container& parent = m_stack.back();
        std::optional<List> list = parent.lastList;
        if (list && (list->ordered != marker.ordered || list->delimiter != marker.delimiter))
            list.reset();
        qint64 level = 0;
        for (const Container& k : m_stack)
            level += k.quote || &k == &m_stack.front() ? 0 : 1;
        level = std::min<qint64>(level, 3);
        const bool goesOn = list.has_value();
        if (!goesOn) {
            startBlock(Start::block);
            list = List {marker.ordered, marker.delimiter, marker.number, 0, false};
            if (marker.ordered) {
                const qint64 counted = numberHere(level);
                // The note numbers a list from 1 and on over code between its
                // items, so only a list that starts where its count would be
                // can be numbered; a new list from 1 where the count would go
                // on is kept apart by an empty paragraph.
                list->literal = marker.number != 1 && marker.number != counted;
                if (!list->literal && marker.number == 1 && counted != 1)
                    m_out.append(Paragraph(BlockKind::body));
            }
        } else {
            startBlock(marker.ordered ? Start::numberedItem : Start::item);
        }
        Container item;
        item.width = markerIndent + padding;
        item.startedBlank = blankItem;
        item.level = level;
        item.number = list->start + list->items;
        ++list->items;
        item.list = *list;
        // A number kept as text is the start of the item's text.
        item.filled = list->literal;
        parent.lastList.reset();
        const BlockKind kind = list->literal ? BlockKind::body
            : marker.ordered                 ? BlockKind::number
                                             : BlockKind::bullet;
        RunList label;
        if (list->literal)
            label.append(Run(QString::number(item.number) + marker.delimiter));
        item.paragraph = m_out.size();
        m_out.append(Paragraph(kind, kind == BlockKind::body ? 0 : level, false, std::move(label)));
        m_stack.push_back(item);
    }

    // MARK: Containers and leaves

    void closeContainers(qsizetype keep)
    {
        if (qsizetype(m_stack.size()) <= keep)
            return;
        closeLeaf();
        while (qsizetype(m_stack.size()) > keep) {
            const Container closed = m_stack.back();
            m_stack.pop_back();
            if (!closed.quote)
                m_stack.back().lastList = closed.list;
            else if (closed.empty)
                emitOwn(Paragraph(BlockKind::quote));
        }
    }

    // A block other than an item of the list before ends that list. Blank
    // lines before a block stand for empty paragraphs, but not inside the text
    // of a list item nor between the items of a numbered list, whose count
    // an empty paragraph would start again.
    void startBlock(Start start)
    {
        if (start == Start::block || start == Start::paragraph)
            m_stack.back().lastList.reset();
        const bool itemText = start == Start::paragraph && m_stack.size() > 1 && !m_stack.back().quote;
        if (start != Start::numberedItem && !itemText)
            flushBlanks();
        m_blanks = 0;
    }

    void markNotEmpty()
    {
        for (Container& k : m_stack)
            k.empty = false;
    }

    // Only the second and later blank lines of a run stand for empty paragraphs.
    void flushBlanks()
    {
        for (qsizetype k = 1; k < m_blanks; ++k)
            m_out.append(Paragraph(BlockKind::body));
        m_blanks = 0;
    }

    void closeLeaf()
    {
        const Leaf leaf = std::exchange(m_leaf, Leaf::none);
        switch (leaf) {
        case Leaf::paragraph:
            closeParagraph();
            break;
        case Leaf::fenced:
            emitCode(m_lines);
            break;
        case Leaf::indented:
            // Blank lines after code are not code, but they still part blocks.
            m_blanks = std::exchange(m_codeBlanks, 0);
            emitCode(m_lines);
            break;
        case Leaf::html:
            emitHtml();
            break;
        case Leaf::none:
            break;
        }
        m_lines.clear();
        m_setext.reset();
    }

    void closeParagraph()
    {
        QStringList lines = std::move(m_lines);
        if (m_setext) {
            emitOwn(Paragraph(*m_setext, 0, false, parseInline(joined(lines, 0, lines.size()))));
            return;
        }
        // Link definitions say nothing to a note; kept apart, a line each.
        qsizetype start = 0;
        while (start < lines.size() && isLinkDefinition(lines[start]))
            emitText(parseInline(trimEdges(lines[start++])), {});
        // A table keeps a row a paragraph, as the note cannot hold one.
        qsizetype table = lines.size();
        for (qsizetype i = start + 1; i < lines.size() && table == lines.size(); ++i) {
            if (isTableDelimiterRow(lines[i]) && lines[i - 1].contains(u'|')
                && cellCount(lines[i - 1]) == cellCount(lines[i]))
                table = i - 1;
        }
        if (table > start) {
            if (table - start == 1 && table == lines.size()) {
                if (auto media = mediaLine(lines[start])) {
                    emitOwn(std::move(*media));
                    return;
                }
            }
            emitParagraph(lines, start, table);
        }
        for (qsizetype i = table; i < lines.size(); ++i)
            emitText(parseInline(trimEdges(lines[i])), {});
    }

    // The lines from `start` to `end` as one text, without white space at its ends.
    static QString joined(const QStringList& lines, qsizetype start, qsizetype end)
    {
        QString text;
        for (qsizetype i = start; i < end; ++i) {
            if (i > start)
                text += u'\n';
            text += lines[i];
        }
        return trimEdges(text).toString();
    }

    void emitParagraph(const QStringList& lines, qsizetype start, qsizetype end)
    {
        QString text = joined(lines, start, end);
        std::optional<bool> checkBox;
        Container& owner = m_stack.back();
        if (!owner.quote && m_stack.size() > 1 && owner.firstBlock && !owner.list.ordered
            && !owner.list.literal) {
            // "[ ]" or "[x]" that opens an item's text makes it a check item.
            if (text.size() >= 3 && text[0] == u'[' && text[2] == u']'
                && (text[1] == u' ' || text[1] == u'x' || text[1] == u'X')
                && (text.size() == 3 || isSpaceOrTab(text[3]) || text[3] == u'\n')) {
                checkBox = text[1] != u' ';
                text = trimEdges(QStringView(text).sliced(3)).toString();
            }
        }
        emitText(parseInline(text), checkBox);
    }

    // A paragraph's runs where the containers put it: an item's text, a quote,
    // or body text, a line break parting it into paragraphs where it can.
    void emitText(RunList runs, std::optional<bool> checkBox)
    {
        Container& owner = m_stack.back();
        if (m_stack.size() > 1 && !owner.quote) {
            joinItem(owner, std::move(runs), checkBox);
            return;
        }
        const bool quoted
            = std::any_of(m_stack.begin(), m_stack.end(), [](const Container& k) { return k.quote; });
        const BlockKind kind = quoted ? BlockKind::quote : BlockKind::body;
        owner.firstBlock = false;
        RunList line;
        for (Run& run : runs) {
            if (!run.text.contains(u'\n')) {
                line.append(std::move(run));
                continue;
            }
            const QStringList pieces = run.text.split(u'\n');
            for (qsizetype k = 0; k < pieces.size(); ++k) {
                if (k > 0)
                    m_out.append(Paragraph(kind, 0, false, edgesTrimmed(std::exchange(line, {}))));
                if (!pieces[k].isEmpty()) {
                    run.text = pieces[k];
                    line.append(run);
                }
            }
        }
        m_out.append(Paragraph(kind, 0, false, edgesTrimmed(std::move(line))));
    }

    // The item's first text fills its paragraph, and a later one is joined to
    // it when nothing stands between them. Joined across code or a deeper
    // numbered list too, the text of a numbered item keeps the count of its
    // list going, where a paragraph of its own would start it again; anywhere
    // else a later paragraph stays in its place.
    void joinItem(Container& item, RunList runs, std::optional<bool> checkBox)
    {
        runs = edgesTrimmed(std::move(runs));
        item.firstBlock = false;
        if (!mayJoin(item)) {
            m_out.append(Paragraph(BlockKind::body, 0, false, std::move(runs)));
            return;
        }
        Paragraph& p = m_out[item.paragraph];
        if (checkBox && p.kind == BlockKind::bullet) {
            p.kind = BlockKind::check;
            p.checked = *checkBox;
        }
        if (item.filled && !runs.isEmpty() && !p.runs.isEmpty())
            p.runs.append(Run(QStringLiteral(" ")));
        for (Run& run : runs)
            p.runs.append(std::move(run));
        item.filled = true;
    }

    // What stands after the item's paragraph is looked at once, however many
    // paragraphs of the item come.
    bool mayJoin(Container& item) const
    {
        if (item.paragraph == m_out.size() - 1)
            return true;
        if (m_out[item.paragraph].kind != BlockKind::number)
            return false;
        for (item.scanned = std::max(item.scanned, item.paragraph + 1); item.scanned < m_out.size();
             ++item.scanned) {
            const Paragraph& p = m_out[item.scanned];
            const bool deeper = p.kind == BlockKind::number && p.indent > item.level;
            item.countKept
                = item.countKept && (deeper || p.kind == BlockKind::mono || p.kind == BlockKind::media);
        }
        return item.countKept;
    }

    // A block that is the same whatever holds it: a heading, a divider, media.
    void emitOwn(Paragraph p)
    {
        m_stack.back().firstBlock = false;
        m_out.append(std::move(p));
    }

    void emitCode(const QStringList& lines)
    {
        if (lines.isEmpty())
            return;
        m_stack.back().firstBlock = false;
        // Two blocks of code in a row are two blocks; an empty paragraph
        // between them keeps them from running into one. In a numbered item
        // that would start the count again, so there they share one block.
        if (!m_out.isEmpty() && m_out.back().kind == BlockKind::mono) {
            const Container& owner = m_stack.back();
            const bool numbered
                = m_stack.size() > 1 && !owner.quote && m_out[owner.paragraph].kind == BlockKind::number;
            m_out.append(Paragraph(numbered ? BlockKind::mono : BlockKind::body));
        }
        for (const QString& line : lines) {
            RunList runs;
            if (!line.isEmpty())
                runs.append(Run(Utf::repaired(line)));
            m_out.append(Paragraph(BlockKind::mono, 0, false, std::move(runs)));
        }
    }

    // Markup the person wrote in HTML reads as the HTML importer reads it; its
    // text paragraphs go where a paragraph of Markdown would.
    void emitHtml()
    {
        const std::unique_ptr<NoteImport::HEl> root
            = NoteImport::parseHtml(Utf::repaired(m_lines.join(u'\n')));
        QStringList code;
        for (Paragraph& p : NoteImport::buildParagraphs(*root)) {
            if (p.kind == BlockKind::mono) {
                code.append(p.text());
                continue;
            }
            emitCode(std::exchange(code, {}));
            if (p.kind == BlockKind::body)
                emitText(std::move(p.runs), {});
            else
                emitOwn(std::move(p));
        }
        emitCode(code);
    }

    // The number the note would give a numbered item at this level after the
    // paragraphs so far: it counts on over deeper numbers, code and media.
    qint64 numberHere(qint64 level) const
    {
        qint64 count = 1;
        for (qsizetype i = m_out.size() - 1; i >= 0; --i) {
            const Paragraph& p = m_out[i];
            if (p.kind == BlockKind::mono || p.kind == BlockKind::media)
                continue;
            if (p.kind != BlockKind::number || p.indent < level)
                break;
            if (p.indent == level)
                ++count;
        }
        return count;
    }

    QStringView m_body;
    QList<Paragraph> m_out;
    // The document, then the open quotes and items, outermost first.
    std::vector<Container> m_stack;
    Leaf m_leaf = Leaf::none;
    // The open leaf's lines so far.
    QStringList m_lines;
    Fence m_fence {};
    int m_htmlKind = 0;
    // Blank lines inside indented code, which are code only when more follows.
    qsizetype m_codeBlanks = 0;
    // The underline that makes the paragraph being closed a heading.
    std::optional<BlockKind> m_setext;
    // Blank lines in a row at the document's margin.
    qsizetype m_blanks = 0;
};

} // namespace

RichDocument document(QStringView fromMarkdown)
{
    // Text that is normalised already, as the importer hands it over, is read in place.
    if (!fromMarkdown.startsWith(QChar(0xFEFF)) && !fromMarkdown.contains(u'\r'))
        return canonical(RichDocument(ImportReader(fromMarkdown).read()));
    const QString body = normalized(fromMarkdown);
    return canonical(RichDocument(ImportReader(body).read()));
}

} // namespace velto::NoteMarkdown
