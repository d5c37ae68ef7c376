#include "core/ListNumbering.h"
#include "core/NoteMarkdownLines.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QHash>
#include <QStringDecoder>

#include <cmath>
#include <vector>

// The block half of the body reader: one paragraph per line, blank lines as
// separators, fenced blocks as the only multi-line construct.

namespace velto::NoteMarkdown {

namespace Lines {

using TextClasses::isSpaceOrTab;
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QStringView trimEdges(QStringView units)
{
    return TextClasses::trimmed(units, [](char16_t c) { return isSpaceOrTab(c); });
}

bool isBlank(QStringView line)
{
    return trimEdges(line).isEmpty();
}

qsizetype runLength(QStringView line, qsizetype from, QChar c)
{
    qsizetype end = from;
    while (end < line.size() && line[end] == c)
        ++end;
    return end - from;
}

// The leading spaces before a block marker; four or more mean there is no marker.
std::optional<qsizetype> indent3(QStringView line)
{
    const qsizetype spaces = runLength(line, 0, u' ');
    return spaces <= 3 ? std::optional(spaces) : std::nullopt;
}

// The underline character of a setext heading.
std::optional<QChar> isSetext(QStringView line)
{
    const auto indent = indent3(line);
    if (!indent || *indent >= line.size())
        return std::nullopt;
    const QChar c = line[*indent];
    if (c != u'=' && c != u'-')
        return std::nullopt;
    const qsizetype end = *indent + runLength(line, *indent, c);
    return trimEdges(line.sliced(end)).isEmpty() ? std::optional(c) : std::nullopt;
}

bool isRule(QStringView line)
{
    const auto indent = indent3(line);
    if (!indent || *indent >= line.size())
        return false;
    const QChar c = line[*indent];
    if (c != u'*' && c != u'-' && c != u'_')
        return false;
    qsizetype count = 0;
    for (const QChar unit : line.sliced(*indent)) {
        if (unit == c)
            ++count;
        else if (!isSpaceOrTab(unit))
            return false;
    }
    return count >= 3;
}

std::optional<Fence> openingFence(QStringView line)
{
    const auto indent = indent3(line);
    if (!indent || *indent >= line.size())
        return std::nullopt;
    const QChar c = line[*indent];
    if (c != u'`' && c != u'~')
        return std::nullopt;
    const qsizetype length = runLength(line, *indent, c);
    if (length < 3 || (c == u'`' && line.sliced(*indent + length).contains(u'`')))
        return std::nullopt;
    return Fence {c, length, *indent};
}

bool closesFence(QStringView line, const Fence& fence)
{
    const auto indent = indent3(line);
    if (!indent)
        return false;
    const qsizetype length = runLength(line, *indent, fence.ch);
    return length >= fence.length && trimEdges(line.sliced(*indent + length)).isEmpty();
}

Paragraph textParagraph(BlockKind kind, QStringView text, qint64 indent = 0, bool checked = false)
{
    return Paragraph(kind, indent, checked, parseInline(text));
}

std::optional<Paragraph> heading(QStringView line)
{
    const auto indent = indent3(line);
    if (!indent)
        return std::nullopt;
    const qsizetype level = runLength(line, *indent, u'#');
    const qsizetype end = *indent + level;
    if (level < 1 || level > 6 || (end < line.size() && !isSpaceOrTab(line[end])))
        return std::nullopt;
    QStringView content = trimEdges(line.sliced(end));
    qsizetype closing = content.size();
    while (closing > 0 && content[closing - 1] == u'#')
        --closing;
    if (closing < content.size() && (closing == 0 || isSpaceOrTab(content[closing - 1])))
        content = trimEdges(content.first(closing));
    return textParagraph(BlockKinds::heading(level), content);
}

std::optional<TextLine> quote(QStringView line)
{
    const auto indent = indent3(line);
    if (!indent || *indent >= line.size() || line[*indent] != u'>')
        return std::nullopt;
    qsizetype start = *indent + 1;
    if (start < line.size() && isSpaceOrTab(line[start]))
        ++start;
    return TextLine {BlockKind::quote, 0, false, trimEdges(line.sliced(start))};
}

std::optional<ListLine> listLine(QStringView line)
{
    ListLine item;
    qsizetype i = 0;
    for (; i < line.size() && isSpaceOrTab(line[i]); ++i)
        item.width += line[i] == u'\t' ? 2 : 1;
    if (i >= line.size())
        return std::nullopt;
    const qsizetype markerStart = i;
    if (line[i] == u'-' || line[i] == u'*' || line[i] == u'+') {
        item.marker = line[i];
        ++i;
    } else {
        qsizetype digits = 0;
        while (i + digits < line.size() && isDigit(line[i + digits]))
            ++digits;
        if (digits < 1 || digits > 9 || i + digits >= line.size()
            || (line[i + digits] != u'.' && line[i + digits] != u')'))
            return std::nullopt;
        item.kind = BlockKind::number;
        item.number = line.sliced(i, digits).toLongLong();
        item.marker = line[i + digits];
        i += digits + 1;
    }
    if (i < line.size() && !isSpaceOrTab(line[i]))
        return std::nullopt;
    item.column = item.width + (i - markerStart) + 1;
    item.text = trimEdges(line.sliced(i));
    return item;
}

TextLine listText(const ListLine& item)
{
    TextLine out {item.kind, std::min<qsizetype>(item.width / 2, 3), false, item.text, item.number};
    const QStringView text = item.text;
    if (out.kind == BlockKind::bullet && text.size() >= 3 && text[0] == u'[' && text[2] == u']'
        && (text[1] == u' ' || text[1] == u'x' || text[1] == u'X')
        && (text.size() == 3 || isSpaceOrTab(text[3]))) {
        out.kind = BlockKind::check;
        out.checked = text[1] != u' ';
        out.text = trimEdges(text.sliced(3));
    }
    return out;
}

// The file name of "../Attachments/<dir>/<file>" or "Attachments/<dir>/<file>".
std::optional<QString> mediaAttachmentFile(const QString& destination)
{
    QStringList parts = destination.split(u'/');
    if (parts.front() == u"..")
        parts.removeFirst();
    if (parts.size() != 3 || parts[0] != u"Attachments" || parts[1].isEmpty() || parts[2].isEmpty())
        return std::nullopt;
    // Falls back to the name as written when the decoded bytes are not UTF-8.
    return TextClasses::percentDecoded(parts[2], true).value_or(parts[2]);
}

QHash<QString, QString> mediaAttributes(QStringView title)
{
    QHash<QString, QString> attributes;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= title.size(); ++i) {
        if (i < title.size() && !isSpaceOrTab(title[i]))
            continue;
        const QStringView word = title.sliced(start, i - start);
        const qsizetype eq = word.indexOf(u'=');
        if (eq > 0)
            attributes.insert(word.first(eq).toString(), word.sliced(eq + 1).toString());
        start = i + 1;
    }
    return attributes;
}

std::optional<double> finiteNumber(const QHash<QString, QString>& attributes, const QString& key)
{
    const auto it = attributes.constFind(key);
    if (it == attributes.cend())
        return std::nullopt;
    const auto value = jsNumber(QStringView(*it));
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// The end of a label starting at `start`, at the first "]" outside nested brackets.
qsizetype labelEnd(QStringView t, qsizetype start)
{
    qsizetype depth = 0;
    for (qsizetype i = start; i < t.size(); ++i) {
        if (t[i] == u'\\')
            ++i;
        else if (t[i] == u'[')
            ++depth;
        else if (t[i] == u']' && depth-- == 0)
            return i;
    }
    return -1;
}

QString mediaName(QStringView label)
{
    QString name;
    for (const Run& run : parseInline(label))
        name += run.text;
    if (name.size() > 255)
        name.truncate(name[254].isHighSurrogate() ? 254 : 255);
    return name;
}

std::optional<Paragraph> mediaLine(QStringView line)
{
    const QStringView t = trimEdges(line);
    const bool image = t.startsWith(u"![");
    if (!image && !t.startsWith(u'['))
        return std::nullopt;
    const qsizetype labelStart = image ? 2 : 1;
    const qsizetype close = labelEnd(t, labelStart);
    if (close < 0 || close + 1 >= t.size() || t[close + 1] != u'(')
        return std::nullopt;
    const auto tail = parseLinkTail(t, close + 1);
    if (!tail || tail->end != t.size())
        return std::nullopt;
    const auto file = mediaAttachmentFile(tail->destination);
    if (!file)
        return std::nullopt;

    const auto attributes = tail->title ? mediaAttributes(*tail->title) : QHash<QString, QString> {};
    MediaType type = image ? MediaType::image : MediaTypes::forFile(*file);
    if (const auto m = attributes.constFind(QStringLiteral("m")); m != attributes.cend())
        type = *m == u"image" ? MediaType::image : *m == u"video" ? MediaType::video : MediaType::file;
    std::optional<double> width = finiteNumber(attributes, QStringLiteral("w"));
    if (width && *width >= 1)
        width.reset();
    std::optional<double> ratio = finiteNumber(attributes, QStringLiteral("ar"));
    std::optional<double> size = finiteNumber(attributes, QStringLiteral("sz"));
    if (size && !(*size >= 0 && *size < 9e18))
        size.reset();
    const QString name = mediaName(t.sliced(labelStart, close - labelStart));

    auto media
        = Media::validated(*file, MediaTypes::toString(type), width, attributes.value(QStringLiteral("al")),
            ratio, name.isEmpty() ? std::nullopt : std::optional(name), size);
    // A name the media model refuses ("..", "a/b", a dot file) leaves the line
    // to be read as text, so its label is kept instead of becoming an empty paragraph.
    if (!media)
        return std::nullopt;
    return Paragraph::attachment(std::move(*media));
}

} // namespace Lines

namespace {

using namespace Lines;

// Reads line by line without listing the lines first: a body of many short
// lines would otherwise hold a view of each one at once.
// The line's first unit after its spaces and tabs: each block starts with
// one of a few, and most lines with a letter, which starts none.
char16_t leadingUnit(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    return i < line.size() ? line[i].unicode() : 0;
}

bool isDigitUnit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

class BodyReader {
public:
    explicit BodyReader(QStringView body)
        : body(body)
    {
        if (this->body.endsWith(u'\n'))
            this->body.chop(1);
        // Every line gives at most one paragraph, and most blank lines none.
        // The line ends are found once, by vectorised search, much faster than
        // counting unit by unit, and kept for the reading.
        qsizetype blankAfter = 0;
        lineEnds.reserve(std::size_t(this->body.size() / 32 + 1));
        for (qsizetype lf = this->body.indexOf(u'\n'); lf >= 0; lf = this->body.indexOf(u'\n', lf + 1)) {
            lineEnds.push_back(lf);
            blankAfter += lf + 1 < this->body.size() && this->body[lf + 1] == u'\n';
        }
        lineEnds.push_back(this->body.size());
        const qsizetype lines = qsizetype(lineEnds.size());
        out.reserve(lines - blankAfter + lines / 16);
    }

    QList<Paragraph> read()
    {
        QStringView line;
        while (nextLine(line)) {
            if (isBlank(line)) {
                ++blanks;
                afterBodyLine = false;
                continue;
            }
            flushBlanks();
            // Each test below looks at the line only when it starts with a unit its block can start with.
            const char16_t lead = leadingUnit(line);
            // Only a single ordinary line before it can take a setext underline.
            if (std::exchange(afterBodyLine, false) && (lead == u'=' || lead == u'-')) {
                if (const auto underline = isSetext(line)) {
                    out.back().kind = *underline == u'=' ? BlockKind::title : BlockKind::heading;
                    continue;
                }
            }
            if (lead == u'`' || lead == u'~') {
                if (const auto fence = openingFence(line)) {
                    readFence(*fence);
                    continue;
                }
            }
            if ((lead == u'*' || lead == u'-' || lead == u'_') && isRule(line)) {
                out.append(Paragraph::rule());
                continue;
            }
            if (lead == u'#') {
                if (auto p = heading(line)) {
                    out.append(std::move(*p));
                    continue;
                }
            }
            if (lead == u'>') {
                if (const auto text = quote(line)) {
                    append(*text);
                    continue;
                }
            }
            if (lead == u'-' || lead == u'*' || lead == u'+' || isDigitUnit(lead)) {
                if (const auto item = listLine(line)) {
                    append(listText(*item));
                    continue;
                }
            }
            if (lead == u'[' || lead == u'!') {
                if (auto p = mediaLine(line)) {
                    out.append(std::move(*p));
                    continue;
                }
            }
            afterBodyLine = true;
            append(TextLine {BlockKind::body, 0, false, trimEdges(line)});
        }
        flushBlanks();
        keepWrittenNumbers();
        // A copy of every paragraph costs more than a little room to spare.
        if (out.capacity() - out.size() > out.size() / 8)
            out.squeeze();
        return std::move(out);
    }

private:
    bool nextLine(QStringView& line)
    {
        if (nextEnd == lineEnds.size())
            return false;
        const qsizetype end = lineEnds[nextEnd++];
        line = body.sliced(position, end - position);
        position = end + 1;
        return true;
    }

    // Only the second and later blank lines of a run stand for empty paragraphs.
    void flushBlanks()
    {
        for (qsizetype k = 1; k < blanks; ++k)
            out.append(Paragraph(BlockKind::body));
        blanks = 0;
    }

    void append(const TextLine& line)
    {
        if (line.kind == BlockKind::number)
            written.emplace_back(out.size(), line.number);
        out.append(Paragraph(line.kind, line.indent, line.checked, parseInline(line.text)));
    }

    // An item whose number counting would not give keeps the number written.
    void keepWrittenNumbers()
    {
        ListNumbering numbering;
        auto next = written.cbegin();
        for (qsizetype i = 0; i < out.size() && next != written.cend(); ++i) {
            if (next->first == i) {
                if (const auto start = numbering.startFor(out.at(i).indent, next->second))
                    out[i].start = start;
                ++next;
            }
            numbering.next(out.at(i));
        }
    }

    // Reads content lines up to and including the closing fence.
    void readFence(const Fence& fence)
    {
        QStringView line;
        while (nextLine(line)) {
            if (closesFence(line, fence))
                return;
            const qsizetype strip = std::min(runLength(line, 0, u' '), fence.indent);
            line = line.sliced(strip);
            RunList runs;
            if (!line.isEmpty())
                runs.append(Run(Utf::repaired(line)));
            out.append(Paragraph(BlockKind::mono, 0, false, std::move(runs)));
        }
    }

    QStringView body;
    qsizetype position = 0;
    std::vector<qsizetype> lineEnds;
    std::size_t nextEnd = 0;
    QList<Paragraph> out;
    qsizetype blanks = 0;
    // The line before was an ordinary paragraph.
    bool afterBodyLine = false;
    // Where each numbered item stands and the number written for it.
    std::vector<std::pair<qsizetype, qint64>> written;
};

} // namespace

QList<Paragraph> readBody(QStringView body)
{
    return BodyReader(body).read();
}

} // namespace velto::NoteMarkdown
