#include "core/Export.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>

namespace velto {

namespace {

constexpr std::array kFormats {ExportFormat::text, ExportFormat::markdown};
constexpr qsizetype kMaxIndent = 3;
constexpr qsizetype kMaxNameLength = 80;

using TextClasses::isSpaceOrBreak;
using TextClasses::isSpaceOrTab;

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isSpaceOrBreak(c.unicode()); });
}

QStringView trimmedSpaceOrBreak(QStringView text)
{
    return TextClasses::trimmed(text, isSpaceOrBreak);
}

QString joinedText(const RunList& runs)
{
    QString out;
    for (const Run& run : runs)
        out += run.text;
    return out;
}

qsizetype longestBacktickRun(QStringView text)
{
    qsizetype longest = 0;
    qsizetype current = 0;
    for (const QChar c : text) {
        current = c == u'`' ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

// MARK: Markdown runs

// Longer than any run of backticks inside, so the text cannot end the span; a
// space on each side when the text itself starts or ends with a backtick.
QString codeSpan(const QString& code)
{
    const QString ticks(longestBacktickRun(code) + 1, u'`');
    const bool padded = code.startsWith(u'`') || code.endsWith(u'`');
    const QString pad = padded ? QStringLiteral(" ") : QString();
    return ticks + pad + code + pad + ticks;
}

QString wrapped(const QString& core, const Run& run)
{
    QString text = run.typeface() && *run.typeface() == u"mono" ? codeSpan(core) : core;
    const auto wrap = [&text](QLatin1String open, QLatin1String close) { text = open + text + close; };
    if (run.bold)
        wrap(QLatin1String("**"), QLatin1String("**"));
    if (run.italic)
        wrap(QLatin1String("*"), QLatin1String("*"));
    if (run.strike)
        wrap(QLatin1String("~~"), QLatin1String("~~"));
    if (run.underline && !run.link())
        wrap(QLatin1String("<u>"), QLatin1String("</u>"));
    if (run.highlight())
        wrap(QLatin1String("=="), QLatin1String("=="));
    if (run.link())
        text = u'[' + text + QLatin1String("](") + *run.link() + u')';
    return text;
}

// Markers go around the trimmed text, with the white space at its edges kept
// outside them, because "** word**" does not read back as bold; a no-break space
// there is as much a word break as a space.
QString inlineMarkdown(const RunList& runs)
{
    QString out;
    for (const Run& run : runs) {
        // A line break would end the Markdown line.
        QString text = run.text;
        text.replace(u'\n', u' ');
        text.replace(u'\r', u' ');
        if (isBlank(text)) {
            out += text;
            continue;
        }
        const QStringView view = text;
        const QStringView core = trimmedSpaceOrBreak(view);
        const qsizetype coreStart = core.data() - view.data();
        out += view.first(coreStart);
        out += wrapped(core.toString(), run);
        out += view.sliced(coreStart + core.size());
    }
    return out;
}

// MARK: Markdown line starts

bool endsOrSpaceAt(QStringView text, qsizetype i)
{
    return i >= text.size() || isSpaceOrTab(text[i].unicode());
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype leadingRun(QStringView text, QChar c)
{
    qsizetype n = 0;
    while (n < text.size() && text[n] == c)
        ++n;
    return n;
}

bool isThematicBreak(QStringView text)
{
    const QChar c = text[0];
    if (c != u'*' && c != u'-' && c != u'_')
        return false;
    qsizetype count = 0;
    for (const QChar unit : text) {
        if (unit == c)
            ++count;
        else if (!isSpaceOrTab(unit.unicode()))
            return false;
    }
    return count >= 3;
}

// "[label]:" would define a link and vanish from the text.
bool isLinkDefinition(QStringView text)
{
    if (!text.startsWith(u'['))
        return false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u'[')
            return false;
        else if (text[i] == u']')
            return i > 1 && i + 1 < text.size() && text[i + 1] == u':';
    }
    return false;
}

// The starts of the HTML blocks of CommonMark: a raw-text element, a comment,
// a declaration or processing instruction, a block-level element, or any single
// tag alone on its line. Such a block would swallow the text up to the next blank
// line, Markdown and all.
bool opensHtmlBlock(QStringView text)
{
    static const QSet<QString> blockNames = [] {
        QSet<QString> names;
        for (const QStringView name : QStringView(
                 u"address article aside base basefont blockquote body caption center col colgroup dd "
                 u"details dialog dir div dl dt fieldset figcaption figure footer form frame frameset h1 "
                 u"h2 h3 h4 h5 h6 head header hr html iframe legend li link main menu menuitem nav "
                 u"noframes ol optgroup option p param search section source summary table tbody td "
                 u"tfoot th thead title tr track ul")
                                          .split(u' '))
            names.insert(name.toString());
        return names;
    }();
    if (!text.startsWith(u'<'))
        return false;
    QStringView rest = text.sliced(1);
    if (rest.startsWith(u'?')
        || (rest.startsWith(u'!') && rest.size() > 1
            && (isAsciiLetter(rest[1]) || rest.startsWith(u"!--") || rest.startsWith(u"![CDATA["))))
        return true;
    const bool closing = rest.startsWith(u'/');
    if (closing)
        rest = rest.sliced(1);
    qsizetype nameLength = 0;
    while (nameLength < rest.size()
        && (isAsciiLetter(rest[nameLength])
            || (nameLength > 0 && (isAsciiDigit(rest[nameLength]) || rest[nameLength] == u'-'))))
        ++nameLength;
    if (nameLength == 0)
        return false;
    const QString name = rest.first(nameLength).toString().toLower();
    const QStringView after = rest.sliced(nameLength);
    const bool nameEnds = after.isEmpty() || isSpaceOrTab(after[0].unicode()) || after[0] == u'>';
    if (!closing && nameEnds
        && (name == u"script" || name == u"pre" || name == u"style" || name == u"textarea"))
        return true;
    if (blockNames.contains(name) && (nameEnds || after.startsWith(u"/>")))
        return true;
    // Any other tag opens a block only when it is all the line holds; this takes
    // a little more than a complete tag, which costs only a backslash.
    const QStringView line = TextClasses::trimmed(text, [](char16_t c) { return isSpaceOrTab(c); });
    return (nameEnds || after.startsWith(u'/')) && line.endsWith(u'>') && line.indexOf(u'<', 1) < 0;
}

// Where a backslash keeps the start of a paragraph's text from opening another
// block in a Markdown reader: a heading, quote, list, divider, code fence, HTML
// block or link definition.
std::optional<qsizetype> blockStartAt(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar c = text[0];
    if (c == u'#') {
        const qsizetype hashes = leadingRun(text, u'#');
        if (hashes <= 6 && endsOrSpaceAt(text, hashes))
            return 0;
    }
    if (c == u'>' || ((c == u'-' || c == u'+' || c == u'*') && endsOrSpaceAt(text, 1))
        || isThematicBreak(text))
        return 0;
    qsizetype digits = 0;
    while (digits < text.size() && isAsciiDigit(text[digits]))
        ++digits;
    if (digits >= 1 && digits <= 9 && digits < text.size() && (text[digits] == u'.' || text[digits] == u')')
        && endsOrSpaceAt(text, digits + 1))
        return digits;
    if ((c == u'`' || c == u'~') && leadingRun(text, c) >= 3)
        return 0;
    if (opensHtmlBlock(text))
        return 0;
    if (isLinkDefinition(text))
        return 0;
    return std::nullopt;
}

// The text of a paragraph, a quote or a list item as it starts its line.
QString guardedStart(QString content)
{
    qsizetype end = 0;
    qsizetype columns = 0;
    for (; end < content.size() && isSpaceOrTab(content[end].unicode()); ++end)
        columns = content[end] == u'\t' ? (columns / 4 + 1) * 4 : columns + 1;
    // Four columns of indentation would make it code; the leading white space of a
    // paragraph is dropped by every reader anyway.
    if (columns >= 4) {
        content.remove(0, end);
        end = 0;
    }
    if (const auto at = blockStartAt(QStringView(content).sliced(end)))
        content.insert(end + *at, u'\\');
    return content;
}

// A closing run of "#" would be taken for the heading's closing sequence.
QString guardedHeading(QString content)
{
    qsizetype start = content.size();
    while (start > 0 && content[start - 1] == u'#')
        --start;
    if (start < content.size() && (start == 0 || isSpaceOrTab(content[start - 1].unicode())))
        content.insert(start, u'\\');
    return content;
}

QString headingMarker(BlockKind kind)
{
    const auto level = BlockKinds::headingLevel(kind);
    return level ? QString(*level, u'#') + u' ' : QString();
}

// Numbers count per indent level; any paragraph but a number, a mono or a media
// paragraph starts them again.
class Counters {
public:
    void update(BlockKind kind, qsizetype indent)
    {
        if (kind == BlockKind::number)
            std::fill(m_counters.begin() + indent + 1, m_counters.end(), 0);
        else
            m_counters.fill(0);
    }

    int next(qsizetype indent) { return ++m_counters[indent]; }

private:
    std::array<int, kMaxIndent + 1> m_counters {};
};

// A body paragraph that a Markdown reader would take for a blank line.
bool isEmptyParagraph(const Paragraph& p)
{
    return p.kind == BlockKind::body && std::all_of(p.runs.begin(), p.runs.end(), [](const Run& run) {
        return std::all_of(
            run.text.begin(), run.text.end(), [](QChar c) { return isSpaceOrTab(c.unicode()); });
    });
}

// A damaged document may carry any indent; two spaces a level must stay bounded.
qsizetype boundedIndent(const Paragraph& p)
{
    return std::clamp<qint64>(p.indent, 0, kMaxIndent);
}

class PlainTextExporter {
public:
    QString run(const QList<Paragraph>& paragraphs)
    {
        for (qsizetype i = 0; i < paragraphs.size(); ++i)
            add(paragraphs[i], i == 0);
        return m_lines.join(u'\n') + u'\n';
    }

private:
    void add(const Paragraph& p, bool first)
    {
        if (p.kind == BlockKind::media)
            return;
        if (p.kind == BlockKind::mono) {
            m_lines.append(joinedText(p.runs));
            return;
        }
        const qsizetype indent = boundedIndent(p);
        m_counters.update(p.kind, indent);
        if (p.kind == BlockKind::rule) {
            if (!m_lines.isEmpty() && !m_lines.back().isEmpty())
                m_lines.append(QString());
            m_lines.append(QStringLiteral("———"));
            m_lines.append(QString());
            return;
        }
        m_lines.append(line(p, indent));
        if (first && p.kind == BlockKind::title)
            m_lines.append(QString());
    }

    QString line(const Paragraph& p, qsizetype indent)
    {
        const QString text = joinedText(p.runs);
        const QString pad(indent * 2, u' ');
        switch (p.kind) {
        case BlockKind::quote:
            return u'“' + text + u'”';
        case BlockKind::bullet:
            return pad + QStringLiteral("• ") + text;
        case BlockKind::number:
            return pad + QString::number(m_counters.next(indent)) + QLatin1String(". ") + text;
        case BlockKind::check:
            return pad + (p.checked ? QStringLiteral("☑ ") : QStringLiteral("☐ ")) + text;
        default:
            return text;
        }
    }

    Counters m_counters;
    QStringList m_lines;
};

// Markdown that other readers take as it is meant: blocks apart by a blank line
// (only list items follow each other directly), so no paragraph runs into the
// next; empty paragraphs as further blank lines, one each, which is how the
// importer reads them back; and no text that opens a block it does not mean.
class MarkdownExporter {
public:
    QString run(const QList<Paragraph>& paragraphs)
    {
        for (qsizetype i = 0; i < paragraphs.size(); ++i)
            add(paragraphs, i);
        closeFence();
        if (m_emptyParagraphs > 0)
            appendBlankLines(m_emptyParagraphs + 1);
        return m_lines.join(u'\n') + u'\n';
    }

private:
    void add(const QList<Paragraph>& paragraphs, qsizetype i)
    {
        const Paragraph& p = paragraphs[i];
        if (p.kind == BlockKind::media)
            return;
        if (p.kind == BlockKind::mono) {
            if (m_fence.isEmpty()) {
                startBlock(false);
                m_fence = fenceFor(paragraphs, i);
                m_lines.append(m_fence);
            }
            m_lines.append(joinedText(p.runs));
            return;
        }
        closeFence();
        const qsizetype indent = boundedIndent(p);
        m_counters.update(p.kind, indent);
        if (isEmptyParagraph(p)) {
            ++m_emptyParagraphs;
            return;
        }
        startBlock(BlockKinds::isList(p.kind));
        m_lines.append(p.kind == BlockKind::rule ? QStringLiteral("---") : line(p, indent));
    }

    void startBlock(bool listItem)
    {
        const bool tight = listItem && m_lastWasListItem && m_emptyParagraphs == 0;
        if (m_lines.isEmpty() ? m_emptyParagraphs > 0 : !tight)
            appendBlankLines(m_emptyParagraphs + 1);
        m_emptyParagraphs = 0;
        m_lastWasListItem = listItem;
    }

    void appendBlankLines(qsizetype count)
    {
        for (qsizetype k = 0; k < count; ++k)
            m_lines.append(QString());
    }

    // One fence for the mono paragraphs from i on (media between them included),
    // longer than any run of backticks they hold.
    static QString fenceFor(const QList<Paragraph>& paragraphs, qsizetype i)
    {
        qsizetype longest = 0;
        for (; i < paragraphs.size(); ++i) {
            const Paragraph& p = paragraphs[i];
            if (p.kind == BlockKind::mono)
                longest = std::max(longest, longestBacktickRun(joinedText(p.runs)));
            else if (p.kind != BlockKind::media)
                break;
        }
        return QString(std::max<qsizetype>(3, longest + 1), u'`');
    }

    void closeFence()
    {
        if (!m_fence.isEmpty())
            m_lines.append(std::exchange(m_fence, QString()));
    }

    QString line(const Paragraph& p, qsizetype indent)
    {
        const QString text = inlineMarkdown(p.runs);
        const QString pad(indent * 2, u' ');
        switch (p.kind) {
        case BlockKind::body:
            return guardedStart(text);
        case BlockKind::quote:
            return QLatin1String("> ") + guardedStart(text);
        case BlockKind::bullet:
            return pad + QLatin1String("- ") + guardedStart(text);
        case BlockKind::number:
            return pad + QString::number(m_counters.next(indent)) + QLatin1String(". ") + guardedStart(text);
        case BlockKind::check:
            return pad + (p.checked ? QLatin1String("- [x] ") : QLatin1String("- [ ] ")) + text;
        default:
            return headingMarker(p.kind) + guardedHeading(text);
        }
    }

    Counters m_counters;
    QStringList m_lines;
    // The open code fence; empty when none is open.
    QString m_fence;
    qsizetype m_emptyParagraphs = 0;
    bool m_lastWasListItem = false;
};

bool isRejectedInName(char16_t c)
{
    return c < 0x20 || QStringView(u"/\\:*?\"<>|").contains(QChar(c));
}

} // namespace

std::span<const ExportFormat> ExportFormats::allCases()
{
    return kFormats;
}

QString ExportFormats::toString(ExportFormat format)
{
    return format == ExportFormat::text ? QStringLiteral("text") : QStringLiteral("markdown");
}

std::optional<ExportFormat> ExportFormats::fromString(QStringView name)
{
    for (const ExportFormat format : kFormats) {
        if (name == toString(format))
            return format;
    }
    return std::nullopt;
}

QString ExportFormats::fileExtension(ExportFormat format)
{
    return format == ExportFormat::text ? QStringLiteral("txt") : QStringLiteral("md");
}

QString NoteExport::exportDocument(const RichDocument& document, ExportFormat format)
{
    if (format == ExportFormat::markdown)
        return MarkdownExporter().run(document.paragraphs);
    return PlainTextExporter().run(document.paragraphs);
}

QString NoteExport::fileName(QStringView title, ExportFormat format)
{
    QString name = title.toString();
    for (QChar& c : name) {
        if (isRejectedInName(c.unicode()))
            c = u'-';
    }
    name = trimmedSpaceOrBreak(name).toString();
    if (name.size() > kMaxNameLength)
        name.truncate(kMaxNameLength);
    if (name.isEmpty())
        name = QStringLiteral("Note");
    // A cut pair, or a lone half from a damaged title, cannot be a file name.
    return Utf::repaired(name) + u'.' + ExportFormats::fileExtension(format);
}

} // namespace velto
