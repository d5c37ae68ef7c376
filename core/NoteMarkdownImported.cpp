#include "core/NoteMarkdownLines.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <limits>

// The block reader of Markdown files from outside. Still one paragraph per line,
// but read as common Markdown readers read a file: the lines of a paragraph as
// one wrapped text, list items nested by the column their parent's text starts
// at, code indented by four columns or fenced inside a list item kept as it is,
// and the numbers a person wrote kept where the document cannot count them.

namespace velto::NoteMarkdown {

namespace {

using namespace Lines;
using TextClasses::isSpaceOrTab;

// Markdown readers count a tab to the next multiple of four columns.
qsizetype afterTab(qsizetype column)
{
    return (column / 4 + 1) * 4;
}

struct Indent {
    qsizetype columns = 0;
    qsizetype units = 0;
};

Indent leadingIndent(QStringView line)
{
    Indent indent;
    for (; indent.units < line.size() && isSpaceOrTab(line[indent.units]); ++indent.units)
        indent.columns = line[indent.units] == u'\t' ? afterTab(indent.columns) : indent.columns + 1;
    return indent;
}

// The line less its first `columns` columns of indentation; a tab cut through
// leaves the rest of its width as spaces.
QString withoutColumns(QStringView line, qsizetype columns)
{
    qsizetype column = 0;
    qsizetype i = 0;
    QString out;
    for (; i < line.size() && column < columns && isSpaceOrTab(line[i]); ++i) {
        if (line[i] != u'\t') {
            ++column;
            continue;
        }
        const qsizetype next = afterTab(column);
        if (next > columns) {
            out = QString(next - columns, u' ');
            ++i;
            break;
        }
        column = next;
    }
    out += line.sliced(i);
    return out;
}

// A list item whose text is still open for lines nested in it.
struct Item {
    // Where its text starts: lines indented this far belong to it.
    qsizetype contentColumn = 0;
    qint64 level = 0;
    bool ordered = false;
    // "-", "*" or "+", or "." or ")": another one starts another list.
    QChar marker;
    // The number the next item of its list would have.
    qint64 next = 0;
    // A numbered list that does not start at 1, which the document cannot
    // number: its items stay text, numbers and all.
    bool literal = false;
};

class ImportReader {
public:
    explicit ImportReader(QStringView body)
        : body(body)
    {
        if (this->body.endsWith(u'\n'))
            this->body.chop(1);
        out.reserve(this->body.count(u'\n') + 1);
    }

    QList<Paragraph> read()
    {
        QStringView line;
        while (nextLine(line)) {
            if (isBlank(line)) {
                endText();
                ++blanks;
                afterBodyLine = false;
                // An item whose first line is empty ends at a blank line: nothing
                // after it is nested in it.
                if (std::exchange(afterEmptyItem, false))
                    items.back().contentColumn = std::numeric_limits<qsizetype>::max();
                continue;
            }
            afterEmptyItem = false;
            readLine(line);
        }
        endText();
        flushBlanks();
        out.squeeze();
        return std::move(out);
    }

private:
    void readLine(QStringView line)
    {
        const Indent indent = leadingIndent(line);
        const QStringView content = line.sliced(indent.units);
        // The open items the line is indented into.
        qsizetype depth = 0;
        while (depth < items.size() && items[depth].contentColumn <= indent.columns)
            ++depth;
        const qsizetype base = depth > 0 ? items[depth - 1].contentColumn : 0;
        const qsizetype relative = indent.columns - base;

        if (relative >= 4 && !openText) {
            readCodeLine(line, depth, base);
            return;
        }
        codeDepth.reset();
        const bool afterBlank = blanks > 0;
        flushBlanks();

        if (std::exchange(afterBodyLine, false) && relative <= 3) {
            if (const auto underline = isSetext(content)) {
                endText();
                out.back().kind = *underline == u'=' ? BlockKind::title : BlockKind::heading;
                return;
            }
        }
        if (relative <= 3 && readBlockStart(content, depth, relative, afterBlank))
            return;
        if (auto p = mediaLine(line)) {
            endText();
            items.resize(depth);
            out.append(std::move(*p));
            return;
        }
        afterBodyLine = true;
        // A line that opens nothing goes on with the open text, however far it
        // is indented.
        if (openText) {
            continueText(trimEdges(content));
            return;
        }
        items.resize(depth);
        startText(TextLine {BlockKind::body, 0, false, trimEdges(content)});
    }

    bool readBlockStart(QStringView content, qsizetype depth, qsizetype relative, bool afterBlank)
    {
        if (auto fence = openingFence(content)) {
            endText();
            items.resize(depth);
            fence->indent = relative;
            readFence(*fence, depth > 0 ? items[depth - 1].contentColumn : 0);
            return true;
        }
        if (isRule(content)) {
            endText();
            items.resize(depth);
            out.append(Paragraph::rule());
            return true;
        }
        if (auto p = heading(content)) {
            endText();
            items.resize(depth);
            out.append(std::move(*p));
            return true;
        }
        if (const auto text = quote(content)) {
            items.resize(depth);
            startText(*text);
            return true;
        }
        if (const auto item = listLine(content))
            return readItem(*item, content, depth, afterBlank);
        return false;
    }

    bool readItem(const ListLine& line, QStringView content, qsizetype depth, bool afterBlank)
    {
        const bool ordered = line.kind == BlockKind::number;
        const std::optional<Item> before = depth < items.size() ? std::optional(items[depth]) : std::nullopt;
        bool sameList = before && before->ordered == ordered && before->marker == line.marker;
        // After a blank line, a number that does not go on from the list before
        // starts a list of its own.
        if (sameList && ordered && afterBlank && line.number != before->next)
            sameList = false;
        // Wrapped prose puts a year or a count at the start of a line ("moved to" LF
        // "2024."), so, as common Markdown readers do, only a list that starts at 1
        // and has text may break into the lines of a paragraph; the next item of an
        // open list always may.
        if (openText && !sameList && (line.text.isEmpty() || (ordered && line.number != 1)))
            return false;
        endText();
        items.resize(depth);

        Item item;
        item.contentColumn = contentColumn(line, content);
        item.level = std::min<qint64>(depth, 3);
        item.ordered = ordered;
        item.marker = line.marker;
        // A new list that starts where the document's count would be anyway, as
        // after code between the steps of a list, is numbered as it is.
        item.literal = sameList ? before->literal
                                : ordered && line.number != 1 && line.number != numberHere(item.level);
        item.next = (sameList ? before->next : line.number) + 1;
        items.append(item);

        if (item.literal) {
            startText(TextLine {BlockKind::body, 0, false, trimEdges(content)});
            return true;
        }
        if (ordered && !sameList && line.number != numberHere(item.level))
            out.append(Paragraph(BlockKind::body));
        TextLine text = listText(line);
        text.indent = item.level;
        startText(text);
        // An empty item has no text for the next line to go on with.
        if (line.text.isEmpty()) {
            endText();
            afterEmptyItem = true;
        }
        return true;
    }

    // The column the item's text starts at: after the marker and the spaces
    // behind it, or one column after the marker when there is no text or when
    // the text is itself indented as code.
    qsizetype contentColumn(const ListLine& line, QStringView content) const
    {
        const qsizetype markerLength = line.column - 1;
        const qsizetype markerEnd = indentColumns + markerLength;
        qsizetype column = markerEnd;
        for (qsizetype i = markerLength; i < content.size() && isSpaceOrTab(content[i]); ++i)
            column = content[i] == u'\t' ? afterTab(column) : column + 1;
        const qsizetype spaces = column - markerEnd;
        return line.text.isEmpty() || spaces > 4 ? markerEnd + 1 : column;
    }

    // The number the document would give a numbered item at this level after
    // the paragraphs read so far: it counts on over deeper numbers, code and media.
    qint64 numberHere(qint64 level) const
    {
        qint64 count = 1;
        for (qsizetype i = out.size() - 1; i >= 0; --i) {
            const Paragraph& p = out[i];
            if (p.kind == BlockKind::mono || p.kind == BlockKind::media)
                continue;
            if (p.kind != BlockKind::number || p.indent < level)
                break;
            if (p.indent == level)
                ++count;
        }
        return count;
    }

    // Code indented four columns past the text it sits in; blank lines between
    // two of its lines are lines of it.
    void readCodeLine(QStringView line, qsizetype depth, qsizetype base)
    {
        endText();
        afterBodyLine = false;
        items.resize(depth);
        if (codeDepth == depth) {
            for (; blanks > 0; --blanks)
                out.append(Paragraph(BlockKind::mono));
        } else {
            flushBlanks();
            separateFromCode();
        }
        codeDepth = depth;
        const QString code = withoutColumns(line, base + 4);
        QList<Run> runs;
        if (!code.isEmpty())
            runs.append(Run(Utf::repaired(code)));
        out.append(Paragraph(BlockKind::mono, 0, false, std::move(runs)));
    }

    // Two blocks of code in a row are two blocks; an empty line between them
    // keeps them from running into one.
    void separateFromCode()
    {
        if (!out.isEmpty() && out.back().kind == BlockKind::mono)
            out.append(Paragraph(BlockKind::body));
    }

    // Reads content lines up to and including the closing fence. A line indented
    // less than the list item the fence is in ends the item and the code with it.
    void readFence(const Fence& fence, qsizetype base)
    {
        bool separate = !out.isEmpty() && out.back().kind == BlockKind::mono;
        QStringView line;
        while (nextLine(line)) {
            if (base > 0 && !isBlank(line) && leadingIndent(line).columns < base) {
                position = lineStart;
                break;
            }
            QString inner = base > 0 ? withoutColumns(line, base) : line.toString();
            if (closesFence(inner, fence))
                break;
            if (std::exchange(separate, false))
                out.append(Paragraph(BlockKind::body));
            const qsizetype strip = std::min(runLength(inner, 0, u' '), fence.indent);
            inner.remove(0, strip);
            QList<Run> runs;
            if (!inner.isEmpty())
                runs.append(Run(Utf::repaired(inner)));
            out.append(Paragraph(BlockKind::mono, 0, false, std::move(runs)));
        }
        blanks = 0;
    }

    bool nextLine(QStringView& line)
    {
        if (position > body.size())
            return false;
        qsizetype end = body.indexOf(u'\n', position);
        if (end < 0)
            end = body.size();
        lineStart = position;
        line = body.sliced(position, end - position);
        position = end + 1;
        indentColumns = leadingIndent(line).columns;
        return true;
    }

    // Only the second and later blank lines of a run stand for empty paragraphs.
    void flushBlanks()
    {
        for (qsizetype k = 1; k < blanks; ++k)
            out.append(Paragraph(BlockKind::body));
        blanks = 0;
    }

    // The lines of a paragraph are read as one text, so that a code span or
    // emphasis that wraps onto the next line pairs up as it does in other
    // readers; each line still becomes a paragraph of its own.
    void startText(const TextLine& line)
    {
        endText();
        openText = line;
        // The buffer is kept from one paragraph to the next.
        text.resize(0);
        text += line.text;
    }

    void continueText(QStringView line)
    {
        wrapped = true;
        text += u'\n';
        text += line;
    }

    void endText()
    {
        if (!openText)
            return;
        const TextLine first = *std::exchange(openText, std::nullopt);
        RunList runs = parseInline(text);
        if (!std::exchange(wrapped, false)) {
            out.append(Paragraph(first.kind, first.indent, first.checked, std::move(runs)));
            return;
        }
        // The first line keeps its block; the lines after it are body text.
        const qsizetype firstIndex = out.size();
        const auto paragraph = [&](RunList&& lineRuns) {
            if (out.size() == firstIndex)
                return Paragraph(first.kind, first.indent, first.checked, std::move(lineRuns));
            return Paragraph(BlockKind::body, 0, false, std::move(lineRuns));
        };
        RunList line;
        for (Run& run : runs) {
            if (!run.text.contains(u'\n')) {
                line.append(std::move(run));
                continue;
            }
            const QString whole = run.text;
            QStringView rest = whole;
            for (qsizetype lf = rest.indexOf(u'\n'); lf >= 0; lf = rest.indexOf(u'\n')) {
                if (lf > 0) {
                    run.text = rest.first(lf).toString();
                    line.append(run);
                }
                out.append(paragraph(std::exchange(line, {})));
                rest = rest.sliced(lf + 1);
            }
            if (!rest.isEmpty()) {
                run.text = rest.toString();
                line.append(std::move(run));
            }
        }
        out.append(paragraph(std::move(line)));
    }

    QStringView body;
    qsizetype position = 0;
    qsizetype lineStart = 0;
    // The indentation of the line being read, in columns.
    qsizetype indentColumns = 0;
    QList<Paragraph> out;
    qsizetype blanks = 0;
    // The line before was an ordinary paragraph.
    bool afterBodyLine = false;
    // The line before was a list item with nothing on it.
    bool afterEmptyItem = false;
    // The open list items, outermost first.
    QList<Item> items;
    // How deep in the items the indented code before is, while it may go on.
    std::optional<qsizetype> codeDepth;
    // The first line of the paragraph being read, and all its lines joined by LF.
    std::optional<TextLine> openText;
    QString text;
    bool wrapped = false;
};

} // namespace

RichDocument document(QStringView fromMarkdown)
{
    const QString body = normalized(fromMarkdown);
    return canonical(RichDocument(ImportReader(body).read()));
}

} // namespace velto::NoteMarkdown
