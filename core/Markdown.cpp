#include "core/Markdown.h"

#include "core/Export.h"
#include "core/ListNumbering.h"
#include "core/NoteMarkdown.h"
#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <unicode/regex.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <utility>
#include <vector>

namespace velto::Markdown {

namespace {

enum Pattern { checkItem, heading, bullet, number, quote, attachmentLine, patternCount };

// ICU semantics on purpose: "\s" and "\d" are Unicode-wide, as users' pasted text is.
constexpr std::array<const char16_t*, patternCount> kPatterns {
    u"^(?:[-*+\u2022]\\s*)?\\[([ xX]?)\\]\\s+",
    u"^(#{1,6})\\s+",
    u"^[-*+\u2022]\\s+",
    u"^\\d{1,3}[.)]\\s+",
    u"^>\\s?",
    u"^!?\\[([^\\]]*)\\]\\(([^)\\s]+)\\)$",
};

const std::array<std::unique_ptr<icu::RegexPattern>, patternCount>& compiledPatterns()
{
    static const auto patterns = [] {
        std::array<std::unique_ptr<icu::RegexPattern>, patternCount> out;
        for (int i = 0; i < patternCount; ++i) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError error;
            out[i].reset(icu::RegexPattern::compile(icu::UnicodeString(kPatterns[i]), 0, error, status));
            Q_ASSERT(U_SUCCESS(status));
        }
        return out;
    }();
    return patterns;
}

// Matchers are reset for every line; one set per thread keeps them unshared.
icu::RegexMatcher& matcher(Pattern pattern)
{
    thread_local std::array<std::unique_ptr<icu::RegexMatcher>, patternCount> matchers;
    auto& slot = matchers[pattern];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(compiledPatterns()[pattern]->matcher(status));
    }
    return *slot;
}

struct Match {
    qsizetype end = 0;
    QStringView group1;
    QStringView group2;
};

std::optional<Match> matchStart(Pattern pattern, QStringView line)
{
    const icu::UnicodeString input(
        false, reinterpret_cast<const char16_t*>(line.utf16()), int32_t(line.size()));
    icu::RegexMatcher& m = matcher(pattern);
    m.reset(input);
    UErrorCode status = U_ZERO_ERROR;
    if (!m.lookingAt(status) || U_FAILURE(status))
        return std::nullopt;
    const auto group = [&](int32_t g) {
        if (g > m.groupCount())
            return QStringView();
        UErrorCode s = U_ZERO_ERROR;
        const int32_t start = m.start(g, s);
        const int32_t end = m.end(g, s);
        return U_SUCCESS(s) && start >= 0 ? line.sliced(start, end - start) : QStringView();
    };
    Match match {m.end(status), group(1), group(2)};
    // Drop the matcher's hold on the input before it goes out of scope.
    static const icu::UnicodeString none;
    m.reset(none);
    return match;
}

// Tab and the Unicode space separators; line breaks stay.
using TextClasses::isSpace;

QStringView trimmed(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text[start].unicode()))
        ++start;
    while (end > start && isSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

bool opensFence(QStringView trimmedLine)
{
    return trimmedLine.startsWith(u"```");
}

// MARK: Attachments

// None when a "%" is not followed by two hex digits or the bytes are not UTF-8.
std::optional<QString> percentDecoded(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    return TextClasses::percentDecoded(text);
}

// Pasted text names files; only an existing file inside the chosen folder may be
// offered, so "..", absolute paths and links cannot reach anything else.
std::optional<QString> fileInside(const QString& folder, const QString& destination)
{
    if (destination.contains(QLatin1String("://")))
        return std::nullopt;
    const QString path = destination.startsWith(u'/') ? destination : folder + u'/' + destination;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QString base = QFileInfo(folder).canonicalFilePath();
    const QString file = info.canonicalFilePath();
    if (base.isEmpty() || file.isEmpty())
        return std::nullopt;
    if (!base.endsWith(u'/'))
        base += u'/';
    if (!file.startsWith(base))
        return std::nullopt;
    return file;
}

std::optional<Paragraph> attachmentParagraph(
    QStringView line, const QString& folder, const AttachmentCallback& attachments)
{
    const auto match = matchStart(attachmentLine, trimmed(line));
    if (!match)
        return std::nullopt;
    const QString destination = percentDecoded(match->group2).value_or(match->group2.toString());
    const auto file = fileInside(folder, destination);
    if (!file)
        return std::nullopt;
    return attachments(*file);
}

// MARK: Inline

// Indexes the depth of each style while a line is rendered.
enum Style { bold, italic, strike };

// The offsets of the user-perceived characters, with the end as the last entry.
std::vector<qsizetype> characterBounds(QStringView text)
{
    std::vector<qsizetype> bounds;
    bounds.reserve(text.size() + 1);
    const bool simple = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; });
    if (simple) {
        for (qsizetype i = 0; i <= text.size(); ++i)
            bounds.push_back(i);
        return bounds;
    }
    bounds.push_back(0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype pos = finder.toNextBoundary(); pos > 0; pos = finder.toNextBoundary())
        bounds.push_back(pos);
    if (bounds.back() != text.size())
        bounds.push_back(text.size());
    return bounds;
}

// A run of "*", "_" or "~~" that styles the text between it and its partner.
// It may do so only where a CommonMark reader would take it as emphasis, and
// never inside a word, where "*" means a product or a glob as often as not;
// what is not matched stays text, so nothing typed is lost.
struct Delimiter {
    char16_t mark = 0;
    qsizetype length = 0;
    bool canOpen = false;
    bool canClose = false;
    // Characters not yet matched: text unless a later run takes them.
    qsizetype left = 0;
    // The styles it closes, innermost first, then those it opens, innermost first.
    QList<Style> closes;
    QList<Style> opens;
};

class InlineScanner {
public:
    explicit InlineScanner(QStringView text)
        : m_text(text)
        , m_bounds(characterBounds(text))
    {
        m_count = qsizetype(m_bounds.size()) - 1;
        m_nextClose = nextIndexOf(u']');
        m_nextParen = nextIndexOf(u')');
    }

    QList<Run> scan()
    {
        qsizetype i = 0;
        while (i < m_count)
            i = step(i);
        matchDelimiters();
        return render();
    }

private:
    struct Item {
        QString text;
        std::optional<QString> link;
        // Index into m_delimiters, or -1 for text and links.
        qsizetype delimiter = -1;
    };

    qsizetype step(qsizetype i)
    {
        if (is(i, u'*') || is(i, u'_') || is(i, u'~'))
            return delimiterRun(i);
        if (is(i, u'[')) {
            if (const auto end = link(i))
                return *end;
        }
        text(character(i, i + 1));
        return i + 1;
    }

    qsizetype delimiterRun(qsizetype start)
    {
        const char16_t mark = m_text[m_bounds[start]].unicode();
        qsizetype end = start;
        while (is(end, mark))
            ++end;
        // Strikethrough takes exactly two tildes.
        if (mark == u'~' && end - start != 2) {
            text(character(start, end));
            return end;
        }
        const NoteMarkdown::Flanking f
            = NoteMarkdown::flanking(codePointBefore(start), codePointAfter(end), true);
        Delimiter d;
        d.mark = mark;
        d.length = end - start;
        d.left = d.length;
        // A run both left- and right-flanking stands inside a word.
        d.canOpen = f.left && (!f.right || NoteMarkdown::isUnicodePunctuation(codePointBefore(start), true));
        d.canClose = f.right && (!f.left || NoteMarkdown::isUnicodePunctuation(codePointAfter(end), true));
        m_items.append(Item {QString(), std::nullopt, m_delimiters.size()});
        m_delimiters.append(std::move(d));
        return end;
    }

    void text(const QString& piece)
    {
        if (m_items.isEmpty() || m_items.back().delimiter >= 0 || m_items.back().link)
            m_items.append(Item {});
        m_items.back().text += piece;
    }

    std::optional<qsizetype> link(qsizetype open)
    {
        const qsizetype close = m_nextClose[open + 1];
        if (close >= m_count || !is(close + 1, u'('))
            return std::nullopt;
        const qsizetype paren = m_nextParen[close + 2];
        if (paren >= m_count)
            return std::nullopt;
        m_items.append(Item {character(open + 1, close), character(close + 2, paren)});
        return paren + 1;
    }

    // CommonMark's pairing of openers and closers, with its rule of three
    // and the lowest opener each kind of closer may still look at, so that a
    // line of closers without openers takes linear time.
    void matchDelimiters()
    {
        std::vector<qsizetype> openers;
        std::array<std::size_t, 18> bottom {};
        for (qsizetype c = 0; c < m_delimiters.size(); ++c) {
            Delimiter& closer = m_delimiters[c];
            const std::size_t kind = (closer.mark == u'*'          ? 0
                                             : closer.mark == u'_' ? 1
                                                                   : 2)
                    * 6
                + std::size_t(closer.length % 3) * 2 + (closer.canOpen ? 1 : 0);
            while (closer.canClose && closer.left > 0) {
                bottom[kind] = std::min(bottom[kind], openers.size());
                std::size_t at = openers.size();
                while (at > bottom[kind] && !pairs(m_delimiters[openers[at - 1]], closer))
                    --at;
                if (at == bottom[kind]) {
                    bottom[kind] = openers.size();
                    break;
                }
                Delimiter& opener = m_delimiters[openers[at - 1]];
                const qsizetype used = closer.mark == u'~' ? 2 : opener.left >= 2 && closer.left >= 2 ? 2 : 1;
                const Style style = closer.mark == u'~' ? Style::strike
                    : used == 2                         ? Style::bold
                                                        : Style::italic;
                opener.left -= used;
                closer.left -= used;
                opener.opens.append(style);
                closer.closes.append(style);
                // Runs between the two can no longer pair with anything.
                openers.resize(opener.left > 0 ? at : at - 1);
            }
            if (closer.canOpen && closer.left > 0)
                openers.push_back(c);
        }
    }

    static bool pairs(const Delimiter& opener, const Delimiter& closer)
    {
        if (opener.mark != closer.mark || opener.left == 0)
            return false;
        const bool either = opener.canClose || closer.canOpen;
        return !(either && (opener.length + closer.length) % 3 == 0
            && (opener.length % 3 != 0 || closer.length % 3 != 0));
    }

    QList<Run> render()
    {
        for (const Item& item : m_items) {
            if (item.link) {
                flush();
                m_runs.append(Run(item.text, m_depth[Style::bold] > 0, m_depth[Style::italic] > 0, false,
                    m_depth[Style::strike] > 0, *item.link));
                continue;
            }
            if (item.delimiter < 0) {
                m_buffer += item.text;
                continue;
            }
            const Delimiter& d = m_delimiters[item.delimiter];
            for (const Style style : d.closes)
                change(style, -1);
            m_buffer += QString(d.left, QChar(d.mark));
            for (auto it = d.opens.crbegin(); it != d.opens.crend(); ++it)
                change(*it, +1);
        }
        flush();
        return m_runs;
    }

    void change(Style style, int by)
    {
        flush();
        m_depth[style] += by;
    }

    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        Run run(m_buffer, m_depth[Style::bold] > 0, m_depth[Style::italic] > 0, false,
            m_depth[Style::strike] > 0);
        if (!m_runs.isEmpty() && m_runs.last().sameStyle(run))
            m_runs.last().text += run.text;
        else
            m_runs.append(std::move(run));
        m_buffer.clear();
    }

    bool is(qsizetype i, char16_t c) const
    {
        return i < m_count && m_bounds[i + 1] - m_bounds[i] == 1 && m_text[m_bounds[i]] == c;
    }

    QString character(qsizetype from, qsizetype to) const
    {
        return m_text.sliced(m_bounds[from], m_bounds[to] - m_bounds[from]).toString();
    }

    // The code points around a run; a line's edges count as white space.
    char32_t codePointBefore(qsizetype i) const
    {
        const qsizetype at = m_bounds[i];
        if (at == 0)
            return u' ';
        const char16_t c = m_text[at - 1].unicode();
        if (QChar::isLowSurrogate(c) && at >= 2 && QChar::isHighSurrogate(m_text[at - 2].unicode()))
            return QChar::surrogateToUcs4(m_text[at - 2].unicode(), c);
        return c;
    }

    char32_t codePointAfter(qsizetype i) const
    {
        const qsizetype at = m_bounds[i];
        if (at >= m_text.size())
            return u' ';
        const char16_t c = m_text[at].unicode();
        if (QChar::isHighSurrogate(c) && at + 1 < m_text.size()
            && QChar::isLowSurrogate(m_text[at + 1].unicode()))
            return QChar::surrogateToUcs4(c, m_text[at + 1].unicode());
        return c;
    }

    // For each character, the first character at or after it that is `c`, or the
    // count; keeps a line full of "[" linear.
    std::vector<qsizetype> nextIndexOf(char16_t c) const
    {
        std::vector<qsizetype> next(m_count + 2, m_count);
        for (qsizetype i = m_count - 1; i >= 0; --i)
            next[i] = is(i, c) ? i : next[i + 1];
        return next;
    }

    QStringView m_text;
    std::vector<qsizetype> m_bounds;
    qsizetype m_count = 0;
    std::vector<qsizetype> m_nextClose;
    std::vector<qsizetype> m_nextParen;
    QList<Item> m_items;
    QList<Delimiter> m_delimiters;
    std::array<int, 3> m_depth {};
    QString m_buffer;
    QList<Run> m_runs;
};

QList<Run> parseInline(QStringView text)
{
    return InlineScanner(text).scan();
}

// MARK: Lines

// The number of a numbered marker, in any script's decimal digits.
qint64 markerNumber(QStringView line)
{
    qint64 number = 0;
    for (qsizetype i = 0; i < line.size() && QChar::isDigit(line[i].unicode()); ++i)
        number = number * 10 + QChar::digitValue(line[i].unicode());
    return number;
}

// `afterText`: the line before gave a body paragraph with text. Wrapped prose
// puts a count or a year at the start of a line ("a total of" LF "500. Then"), so
// there, as common Markdown readers do, only a list starting at 1 begins.
// `number` takes a numbered item's written number.
Paragraph lineParagraph(QStringView line, bool afterText, qint64& number)
{
    qsizetype steps = 0;
    for (;;) {
        if (line.startsWith(u"  "))
            line = line.sliced(2);
        else if (line.startsWith(u'\t'))
            line = line.sliced(1);
        else
            break;
        ++steps;
    }
    auto marker = blockMarker(line);
    if (marker && marker->kind == BlockKind::number && afterText && markerNumber(line) != 1)
        marker.reset();
    if (!marker)
        return Paragraph(BlockKind::body, 0, false, parseInline(line));
    const qint64 indent = BlockKinds::isList(marker->kind) ? std::min<qsizetype>(steps, 3) : 0;
    if (marker->kind == BlockKind::number)
        number = markerNumber(line);
    return Paragraph(marker->kind, indent, marker->checked, parseInline(line.sliced(marker->length)));
}

// An item keeps the number written wherever counting would give another, as
// a list written to start at 5; the rest count on from it.
void keepWrittenNumbers(
    QList<Paragraph>& paragraphs, const std::vector<std::pair<qsizetype, qint64>>& written)
{
    ListNumbering numbering;
    auto next = written.cbegin();
    for (qsizetype i = 0; i < paragraphs.size() && next != written.cend(); ++i) {
        if (next->first == i) {
            if (const auto start = numbering.startFor(paragraphs.at(i).indent, next->second))
                paragraphs[i].start = start;
            ++next;
        }
        numbering.next(paragraphs.at(i));
    }
}

} // namespace

RichDocument parse(QStringView text, bool firstLineTitle, const std::optional<QString>& baseFolder,
    const AttachmentCallback& attachments)
{
    // A lone CR breaks a line too: kept in a run it would come back as one after a restart.
    QString normalized = text.toString();
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(u'\r', u'\n');
    const QList<QStringView> lines = QStringView(normalized).split(u'\n');
    QList<Paragraph> paragraphs;
    paragraphs.reserve(lines.size());
    bool inCode = false;
    bool afterText = false;
    std::vector<std::pair<qsizetype, qint64>> written;
    for (const QStringView line : lines) {
        const bool textBefore = std::exchange(afterText, false);
        if (opensFence(trimmed(line))) {
            inCode = !inCode;
            continue;
        }
        if (inCode) {
            paragraphs.append(line.isEmpty() ? Paragraph(BlockKind::mono)
                                             : Paragraph(BlockKind::mono, 0, false, {Run(line.toString())}));
            continue;
        }
        if (isRule(line)) {
            paragraphs.append(Paragraph::rule());
            continue;
        }
        if (attachments && baseFolder) {
            if (auto paragraph = attachmentParagraph(line, *baseFolder, attachments)) {
                paragraphs.append(std::move(*paragraph));
                continue;
            }
        }
        qint64 number = 0;
        paragraphs.append(lineParagraph(line, textBefore, number));
        if (paragraphs.back().kind == BlockKind::number)
            written.emplace_back(paragraphs.size() - 1, number);
        afterText = paragraphs.back().kind == BlockKind::body && !trimmed(line).isEmpty();
    }
    while (paragraphs.size() > 1 && !BlockKinds::isObject(paragraphs.back().kind)
        && paragraphs.back().text().isEmpty())
        paragraphs.removeLast();
    keepWrittenNumbers(paragraphs, written);
    if (firstLineTitle && !paragraphs.isEmpty() && paragraphs.front().kind == BlockKind::body)
        paragraphs.front().kind = BlockKind::title;
    return RichDocument(paragraphs);
}

bool looksLikeBlocks(QStringView text)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !(text[end] == u'\n' && (end == 0 || text[end - 1] != u'\r')))
            ++end;
        const QStringView piece = trimmed(text.sliced(start, end - start));
        if (!piece.isEmpty() && (opensFence(piece) || isRule(piece) || blockMarker(piece)))
            return true;
        start = end + 1;
    }
    return false;
}

bool isRule(QStringView line)
{
    const QStringView t = trimmed(line);
    if (t.size() < 3)
        return false;
    const QChar first = t.front();
    if (first != u'-' && first != u'*' && first != u'_')
        return false;
    return std::all_of(t.begin(), t.end(), [first](QChar c) { return c == first; });
}

std::optional<BlockMarker> blockMarker(QStringView line)
{
    if (const auto m = matchStart(checkItem, line))
        return BlockMarker {BlockKind::check, !trimmed(m->group1).isEmpty(), m->end};
    if (const auto m = matchStart(heading, line))
        return BlockMarker {BlockKinds::heading(m->group1.size()), false, m->end};
    if (const auto m = matchStart(bullet, line))
        return BlockMarker {BlockKind::bullet, false, m->end};
    if (const auto m = matchStart(number, line))
        return BlockMarker {BlockKind::number, false, m->end};
    if (const auto m = matchStart(quote, line); m && (m->end < line.size() || line == u">"))
        return BlockMarker {BlockKind::quote, false, m->end};
    return std::nullopt;
}

QString exportDocument(const RichDocument& document)
{
    return NoteExport::exportDocument(document, ExportFormat::markdown);
}

} // namespace velto::Markdown
