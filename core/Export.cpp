#include "core/Export.h"

#include "core/ListNumbering.h"
#include "core/NoteMarkdown.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace velto {

namespace {

constexpr std::array kFormats {ExportFormat::text, ExportFormat::markdown};
constexpr qsizetype kMaxIndent = 3;
constexpr qsizetype kMaxNameLength = 80;
// A line break inside a paragraph.
constexpr QChar kLineBreak(0x2028);

using TextClasses::isAsciiDigit;
using TextClasses::isAsciiLetter;
using TextClasses::isSpaceOrBreak;
using TextClasses::isSpaceOrTab;

bool isBlankText(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isSpaceOrTab(c.unicode()); });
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

// MARK: Markdown runs

using NoteMarkdown::Flanking;
using NoteMarkdown::flanking;
using NoteMarkdown::isAsciiPunctuation;
using NoteMarkdown::isUnicodePunctuation;
using NoteMarkdown::longestBacktickRun;

bool isMono(const Run& run)
{
    return run.typeface() && *run.typeface() == u"mono";
}

// A run's style as Markdown can carry it: no colours and no typefaces but code,
// every highlight yellow, no underline under a link.
Run carriedStyle(const Run& source)
{
    const bool linked = source.link() && !source.link()->isEmpty();
    return Run(QString(), source.bold, source.italic, source.underline && !linked, source.strike,
        linked ? source.link() : std::nullopt, std::nullopt,
        source.highlight() ? std::optional(QStringLiteral("yellow")) : std::nullopt,
        isMono(source) ? source.typeface() : std::nullopt);
}

Run commonStyle(const Run& a, const Run& b)
{
    return Run(QString(), a.bold && b.bold, a.italic && b.italic, a.underline && b.underline,
        a.strike && b.strike, a.link() == b.link() ? a.link() : std::nullopt, std::nullopt,
        a.highlight() && b.highlight() ? a.highlight() : std::nullopt,
        a.typeface() && b.typeface() ? a.typeface() : std::nullopt);
}

// The runs as the export writes them: styles as Markdown carries them, line
// breaks as spaces, and neighbours alike merged. White space keeps only the
// styles of the text on both sides of it, so that markers always stand next to
// text: "** word**" would not read back as bold.
RunList exportedRuns(const RunList& runs)
{
    QList<Run> pieces;
    QList<bool> white;
    const auto piece = [&](QStringView text, const Run& style, bool isWhite) {
        if (text.isEmpty())
            return;
        Run run = style;
        run.text = text.toString();
        pieces.append(std::move(run));
        white.append(isWhite);
    };
    for (const Run& source : runs) {
        QString text = source.text;
        text.replace(u'\n', u' ');
        text.replace(u'\r', u' ');
        const Run style = carriedStyle(source);
        const QStringView view = text;
        const QStringView core = trimmedSpaceOrBreak(view);
        if (core.isEmpty()) {
            piece(view, style, true);
            continue;
        }
        const qsizetype start = core.data() - view.data();
        piece(view.first(start), style, true);
        piece(core, style, false);
        piece(view.sliced(start + core.size()), style, true);
    }
    QList<qsizetype> nextText(pieces.size() + 1, -1);
    for (qsizetype i = pieces.size() - 1; i >= 0; --i)
        nextText[i] = white[i] ? nextText[i + 1] : i;
    qsizetype lastText = -1;
    RunList out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        Run run = pieces[i];
        if (white[i]) {
            run = lastText < 0 || nextText[i] < 0
                ? Run()
                : commonStyle(commonStyle(run, pieces[lastText]), pieces[nextText[i]]);
            run.text = pieces[i].text;
        } else {
            lastText = i;
        }
        if (!out.isEmpty() && out.last().sameStyle(run))
            out.last().text += run.text;
        else
            out.append(std::move(run));
    }
    // Code of blank text between spaces, such as " \t ", loses a space at each
    // end in other readers and keeps them in ours, however it is written: it
    // goes as text, which both read alike.
    RunList kept;
    for (Run& run : out) {
        const QStringView text = run.text;
        if (isMono(run) && text.size() >= 2 && text.front() == u' ' && text.back() == u' '
            && TextClasses::isJSBlank(text) && !std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; }))
            run.setTypeface(std::nullopt);
        if (!kept.isEmpty() && kept.last().sameStyle(run))
            kept.last().text += run.text;
        else
            kept.append(std::move(run));
    }
    return kept;
}

// Longer than any run of backticks inside, so the text cannot end the span; a
// space on each side when the text itself starts or ends with a backtick, or
// with a space at both ends, which readers would take one of away.
QString codeSpan(QStringView code)
{
    const QString ticks(longestBacktickRun(code) + 1, u'`');
    const bool spaced = code.size() >= 2 && code.startsWith(u' ') && code.endsWith(u' ')
        && !std::all_of(code.begin(), code.end(), [](QChar c) { return c == u' '; });
    const bool padded = code.startsWith(u'`') || code.endsWith(u'`') || spaced;
    const QString pad = padded ? QStringLiteral(" ") : QString();
    return ticks + pad + code.toString() + pad + ticks;
}

// What lies just outside a piece of text: a line's edge, which readers take
// for white space, or a marker, which is punctuation.
struct Edges {
    bool whiteBefore = false;
    bool whiteAfter = false;
};

// Whether the run of `t` from `start` to `end` could open or close emphasis in
// either reading of symbols, so that it is escaped when any reader would take it (for
// "_" with its rules within words, for "*", "~" and "=" without).
bool couldDelimit(QStringView t, qsizetype start, qsizetype end, bool underscore, Edges edges)
{
    char32_t before = edges.whiteBefore ? u' ' : u'!';
    if (start > 0) {
        before = t[start - 1].unicode();
        if (t[start - 1].isLowSurrogate() && start > 1 && t[start - 2].isHighSurrogate())
            before = QChar::surrogateToUcs4(t[start - 2], t[start - 1]);
    }
    char32_t after = edges.whiteAfter ? u' ' : u'!';
    if (end < t.size()) {
        after = t[end].unicode();
        if (t[end].isHighSurrogate() && end + 1 < t.size() && t[end + 1].isLowSurrogate())
            after = QChar::surrogateToUcs4(t[end], t[end + 1]);
    }
    for (const bool symbols : {false, true}) {
        const Flanking f = flanking(before, after, symbols);
        if (!underscore && (f.left || f.right))
            return true;
        const bool canOpen = f.left && (!f.right || isUnicodePunctuation(before, symbols));
        const bool canClose = f.right && (!f.left || isUnicodePunctuation(after, symbols));
        if (underscore && (canOpen || canClose))
            return true;
    }
    return false;
}

// "&amp;", "&#169;" or "&#x1F600;" at i: what a reader would turn into another character.
bool entityAt(QStringView t, qsizetype i)
{
    qsizetype j = i + 1;
    if (j < t.size() && t[j] == u'#') {
        ++j;
        const bool hex = j < t.size() && (t[j] == u'x' || t[j] == u'X');
        if (hex)
            ++j;
        const qsizetype start = j;
        while (j < t.size()
            && (isAsciiDigit(t[j])
                || (hex && ((t[j] >= u'a' && t[j] <= u'f') || (t[j] >= u'A' && t[j] <= u'F')))))
            ++j;
        return j > start && j - start <= (hex ? 6 : 7) && j < t.size() && t[j] == u';';
    }
    const qsizetype start = j;
    while (j < t.size() && (isAsciiLetter(t[j]) || isAsciiDigit(t[j])))
        ++j;
    return j > start && isAsciiLetter(t[start]) && j < t.size() && t[j] == u';';
}

// "<" and an address with "@" up to ">", which readers take for a mail link.
bool emailAutolinkAt(QStringView t, qsizetype i)
{
    const qsizetype close = t.indexOf(u'>', i + 1);
    if (close < 0)
        return false;
    const QStringView inside = t.sliced(i + 1, close - i - 1);
    return inside.contains(u'@') && std::none_of(inside.begin(), inside.end(), [](QChar c) {
        return c.unicode() <= 0x20 || c == u'<';
    });
}

// Where GitHub-flavoured readers take an address written out ("https://...",
// "www.") for a link, in order: from its start to the first white space or
// "<", less the punctuation that ends a sentence after it and a ")" it does
// not open.
std::vector<std::pair<qsizetype, qsizetype>> bareUrls(QStringView t)
{
    std::vector<std::pair<qsizetype, qsizetype>> urls;
    if (!t.contains(u"://") && !t.contains(u"www."))
        return urls;
    for (qsizetype i = 0; i < t.size();) {
        const QChar before = i > 0 ? t[i - 1] : QChar(u' ');
        const QStringView rest = t.sliced(i);
        const bool starts = (isSpaceOrBreak(before.unicode()) || QStringView(u"*_~(").contains(before))
            && (rest.startsWith(u"https://") || rest.startsWith(u"http://") || rest.startsWith(u"www."));
        if (!starts) {
            ++i;
            continue;
        }
        qsizetype end = i;
        qsizetype open = 0;
        for (; end < t.size() && !isSpaceOrBreak(t[end].unicode()) && t[end] != u'<'; ++end) {
            if (t[end] == u'(')
                ++open;
            else if (t[end] == u')')
                --open;
        }
        while (end > i) {
            const QChar last = t[end - 1];
            if (QStringView(u"?!.,:*_~'\"").contains(last)) {
                --end;
            } else if (last == u')' && open < 0) {
                --end;
                ++open;
            } else {
                break;
            }
        }
        urls.emplace_back(i, end);
        i = std::max(end, i + 1);
    }
    return urls;
}

// A run's text with a backslash before what a reader would otherwise take for
// markup: emphasis, strikethrough and highlight delimiters that could open or
// close, backticks, a link's "](", brackets inside a link's text, a "<" that
// starts a tag, comment or autolink, an entity, and a backslash that would
// escape what follows it. Nothing else is touched, so prose reads as it is.
void appendEscaped(QString& out, QStringView t, bool inLink, Edges edges)
{
    const auto next = [&t](qsizetype i) { return i + 1 < t.size() ? t[i + 1] : QChar(); };
    const std::vector<std::pair<qsizetype, qsizetype>> urls = bareUrls(t);
    auto url = urls.begin();
    const auto inUrl = [&](qsizetype i) {
        while (url != urls.end() && url->second <= i)
            ++url;
        return url != urls.end() && url->first <= i;
    };
    for (qsizetype i = 0; i < t.size();) {
        const QChar c = t[i];
        if (c == u'*' || c == u'_' || c == u'~' || c == u'=') {
            qsizetype end = i;
            while (end < t.size() && t[end] == c)
                ++end;
            const qsizetype n = end - i;
            // Strikethrough takes one or two tildes in some readers; "==" is a highlight here.
            const bool meaningful = c == u'~' ? n <= 2 : c == u'=' ? n == 2 : true;
            // A lone "~" is no mark to this reader, and a backslash would cut
            // an address short in readers that link it.
            const bool bare = c == u'~' && n == 1 && inUrl(i);
            const bool escape = meaningful && !bare && couldDelimit(t, i, end, c == u'_', edges);
            for (qsizetype k = i; k < end; ++k) {
                // One "\=" leaves a single "=", which means nothing.
                if (escape && (c != u'=' || k == i))
                    out += u'\\';
                out += c;
            }
            i = end;
            continue;
        }
        bool escape = false;
        if (c == u'\\')
            escape = i + 1 == t.size() || isAsciiPunctuation(next(i).unicode());
        else if (c == u'`')
            escape = true;
        else if (c == u'<')
            escape = isAsciiLetter(next(i)) || next(i) == u'/' || next(i) == u'!' || next(i) == u'?'
                || emailAutolinkAt(t, i);
        else if (c == u'&')
            escape = entityAt(t, i);
        else if (c == u'[')
            escape = inLink;
        else if (c == u']')
            escape = inLink || next(i) == u'(';
        if (escape)
            out += u'\\';
        out += c;
        ++i;
    }
}

// In angle brackets when a bare destination would end early or not read as one:
// white space, controls, a leading "<", or parentheses out of balance or nested
// deeper than readers follow.
QString linkDestination(QStringView link)
{
    bool bare = !link.startsWith(u'<');
    qsizetype depth = 0;
    for (const QChar c : link) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            bare = false;
        else if (c == u'(')
            bare = bare && ++depth <= 32;
        else if (c == u')')
            bare = bare && --depth >= 0;
    }
    bare = bare && depth == 0;
    QString out;
    out.reserve(link.size() + 2);
    if (!bare)
        out += u'<';
    for (qsizetype i = 0; i < link.size(); ++i) {
        const QChar c = link[i];
        if (c == u'\n' || c == u'\r') {
            out += c == u'\n' ? QLatin1String("%0A") : QLatin1String("%0D");
            continue;
        }
        // Readers decode entities in a destination even after a backslash, so an
        // "&" that would start one is written as an entity itself.
        if (c == u'&' && entityAt(link, i)) {
            out += QLatin1String("&amp;");
            continue;
        }
        const bool escape = c == u'\\' ? i + 1 == link.size() || isAsciiPunctuation(link[i + 1].unicode())
                                        : !bare && (c == u'<' || c == u'>');
        if (escape)
            out += u'\\';
        out += c;
    }
    if (!bare)
        out += u'>';
    return out;
}

// Styles nest in this order, outermost first, so that a style shared by
// neighbouring runs is opened once around all of them.
enum class Level { link, highlight, underline, strike, italic, bold, text };

bool hasStyle(const Run& run, Level level)
{
    switch (level) {
    case Level::link:
        return run.link().has_value();
    case Level::highlight:
        return run.highlight().has_value();
    case Level::underline:
        return run.underline;
    case Level::strike:
        return run.strike;
    case Level::italic:
        return run.italic;
    case Level::bold:
        return run.bold;
    case Level::text:
        break;
    }
    return false;
}

bool sameAt(const Run& a, const Run& b, Level level)
{
    return level == Level::link ? a.link() == b.link() : hasStyle(a, level) == hasStyle(b, level);
}

class InlineWriter {
public:
    // `tags` writes emphasis, strikethrough and highlight as HTML tags, which
    // need no flanking, for text that delimiters cannot wrap.
    explicit InlineWriter(bool tags) : m_tags(tags) {}

    QString write(const RunList& runs)
    {
        m_last = runs.isEmpty() ? nullptr : &runs.last();
        write(std::span<const Run>(runs.begin(), runs.end()), kAllLevels, false);
        return m_out;
    }

    // Whether every delimiter written can open or close where it stands, in
    // either reading of punctuation.
    bool delimitersHold() const
    {
        for (const Delimiter& d : m_delimiters) {
            // Markers side by side ("***") are one run to a reader; an escaped
            // character is not part of it.
            const QChar c = m_out[d.at];
            qsizetype start = d.at;
            while (start > 0 && m_out[start - 1] == c && !(start > 1 && m_out[start - 2] == u'\\'))
                --start;
            qsizetype end = d.at + d.length;
            while (end < m_out.size() && m_out[end] == c)
                ++end;
            const char32_t before = scalarAt(m_out, start - 1, u' ');
            const char32_t after = scalarAt(m_out, end, u' ');
            for (const bool symbols : {false, true}) {
                const Flanking f = flanking(before, after, symbols);
                if (d.opener ? !f.left : !f.right)
                    return false;
            }
        }
        return true;
    }

private:
    static constexpr unsigned kAllLevels = (1u << int(Level::text)) - 1;

    // Opens first the style that goes on longest from here, so that a style
    // shared by neighbouring runs is opened once around them all; on a tie, in
    // the order of the levels.
    void write(std::span<const Run> runs, unsigned levels, bool inLink)
    {
        for (std::size_t start = 0; start < runs.size();) {
            std::optional<Level> widest;
            std::size_t widestEnd = start;
            for (int l = 0; l < int(Level::text); ++l) {
                const Level level = Level(l);
                if (!(levels & (1u << l)) || !hasStyle(runs[start], level))
                    continue;
                std::size_t end = start + 1;
                while (end < runs.size() && sameAt(runs[start], runs[end], level))
                    ++end;
                if (end > widestEnd) {
                    widest = level;
                    widestEnd = end;
                }
            }
            if (!widest) {
                writeText(runs[start], inLink);
                ++start;
                continue;
            }
            wrap(runs.subspan(start, widestEnd - start), *widest, levels & ~(1u << int(*widest)), inLink);
            start = widestEnd;
        }
    }

    void writeText(const Run& run, bool inLink)
    {
        if (isMono(run)) {
            m_out += codeSpan(run.text);
            return;
        }
        const Edges edges {m_out.isEmpty(), m_open == 0 && &run == m_last};
        appendEscaped(m_out, run.text, inLink, edges);
    }

    void wrap(std::span<const Run> group, Level level, unsigned inner, bool inLink)
    {
        const auto around = [&](QLatin1String open, QLatin1String close) {
            if (!open.startsWith(u'<'))
                m_delimiters.append({m_out.size(), open.size(), true});
            m_out += open;
            ++m_open;
            write(group, inner, inLink);
            --m_open;
            if (!close.startsWith(u'<'))
                m_delimiters.append({m_out.size(), close.size(), false});
            m_out += close;
        };
        switch (level) {
        case Level::link:
            // "!" before it would make the link an image.
            if (m_out.endsWith(u'!'))
                m_out.insert(m_out.size() - 1, u'\\');
            m_out += u'[';
            ++m_open;
            write(group, inner, true);
            --m_open;
            m_out += QLatin1String("](") + linkDestination(*group.front().link()) + u')';
            break;
        case Level::highlight:
            m_tags ? around(QLatin1String("<mark>"), QLatin1String("</mark>"))
                   : around(QLatin1String("=="), QLatin1String("=="));
            break;
        case Level::underline:
            around(QLatin1String("<u>"), QLatin1String("</u>"));
            break;
        case Level::strike:
            m_tags ? around(QLatin1String("<s>"), QLatin1String("</s>"))
                   : around(QLatin1String("~~"), QLatin1String("~~"));
            break;
        case Level::italic:
            m_tags ? around(QLatin1String("<i>"), QLatin1String("</i>"))
                   : around(QLatin1String("*"), QLatin1String("*"));
            break;
        case Level::bold:
            m_tags ? around(QLatin1String("<b>"), QLatin1String("</b>"))
                   : around(QLatin1String("**"), QLatin1String("**"));
            break;
        case Level::text:
            break;
        }
    }

    struct Delimiter {
        qsizetype at = 0;
        qsizetype length = 0;
        bool opener = false;
    };

    // The character at i, a whole scalar where a pair stands there; `outside` past either end.
    static char32_t scalarAt(const QString& text, qsizetype i, char32_t outside)
    {
        if (i < 0 || i >= text.size())
            return outside;
        if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())
            return QChar::surrogateToUcs4(text[i - 1], text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(text[i], text[i + 1]);
        return text[i].unicode();
    }

    bool m_tags;
    QString m_out;
    QList<Delimiter> m_delimiters;
    // The paragraph's last run, and how many markers are open around the text.
    const Run* m_last = nullptr;
    int m_open = 0;
};

// Delimiters cannot open before punctuation that follows a letter, nor close
// after punctuation that precedes one ("a**(b)**"); such a paragraph, found by
// reading the line back, is written with tags.
QString inlineMarkdown(const RunList& source)
{
    const RunList runs = exportedRuns(source);
    InlineWriter writer(false);
    const QString markdown = writer.write(runs);
    if (writer.delimitersHold() && NoteMarkdown::parseInline(markdown) == runs)
        return markdown;
    return InlineWriter(true).write(runs);
}

// MARK: Markdown line starts

bool endsOrSpaceAt(QStringView text, qsizetype i)
{
    return i >= text.size() || isSpaceOrTab(text[i].unicode());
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

// "[label]: destination" and perhaps a title, all the line holds, would define
// a link and vanish from the text. The text of a link ("[`a]:` b](c)") may look
// like a label, so the rest is read too: escaping the bracket breaks the link.
bool isLinkDefinition(QStringView text)
{
    if (!text.startsWith(u'['))
        return false;
    qsizetype i = 1;
    for (; i < text.size() && text[i] != u']'; ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == u'[')
            return false;
    }
    if (i == 1 || i + 1 >= text.size() || text[i + 1] != u':')
        return false;
    i += 2;
    const auto skipWhite = [&] {
        const qsizetype from = i;
        while (i < text.size() && isSpaceOrTab(text[i].unicode()))
            ++i;
        return i > from;
    };
    skipWhite();
    // A destination on the next line is never this paragraph's.
    if (i == text.size())
        return true;
    if (text[i] == u'<') {
        for (++i; i < text.size() && text[i] != u'>'; ++i) {
            if (text[i] == u'\\')
                ++i;
            else if (text[i] == u'<')
                return false;
        }
        if (i >= text.size())
            return false;
        ++i;
    } else {
        qsizetype depth = 0;
        for (; i < text.size() && text[i].unicode() > 0x20 && text[i].unicode() != 0x7F; ++i) {
            if (text[i] == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1].unicode()))
                ++i;
            else if (text[i] == u'(')
                ++depth;
            else if (text[i] == u')' && --depth < 0)
                return false;
        }
        if (depth != 0)
            return false;
    }
    if (!skipWhite())
        return i == text.size();
    if (i == text.size())
        return true;
    const QChar open = text[i];
    if (open != u'"' && open != u'\'' && open != u'(')
        return false;
    const QChar close = open == u'(' ? u')' : open;
    for (++i; i < text.size() && text[i] != close; ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (open == u'(' && text[i] == u'(')
            return false;
    }
    if (i >= text.size())
        return false;
    ++i;
    skipWhite();
    return i == text.size();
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
    // A backtick after a run of them, as a code span's closing ones, makes it no fence.
    if ((c == u'`' || c == u'~') && leadingRun(text, c) >= 3
        && (c == u'~' || !text.sliced(leadingRun(text, c)).contains(u'`')))
        return 0;
    if (opensHtmlBlock(text))
        return 0;
    if (isLinkDefinition(text))
        return 0;
    return std::nullopt;
}

// The text of a paragraph, a quote or a list item as it starts its line. Its
// leading white space goes: every reader drops it, and kept it could make the
// text code or a part of the list item before it.
QString withoutLeadingSpace(QString content)
{
    qsizetype start = 0;
    while (start < content.size() && isSpaceOrTab(content[start].unicode()))
        ++start;
    content.remove(0, start);
    return content;
}

QString guardedStart(QString content)
{
    content = withoutLeadingSpace(std::move(content));
    const auto at = blockStartAt(content);
    if (!at)
        return content;
    // Behind one escaped "~" of a fence, the "~~" left would open a strikethrough.
    const qsizetype tildes = content.startsWith(u'~') ? leadingRun(content, u'~') : 0;
    for (qsizetype k = tildes; k > 1; --k)
        content.insert(k - 1, u'\\');
    content.insert(*at, u'\\');
    return content;
}

// A bullet whose text starts with a check box would read as a check item, and
// one of dashes ("- --") as a divider.
QString guardedBullet(QString content)
{
    content = guardedStart(std::move(content));
    if (content.count(u'-') >= 2
        && std::all_of(content.begin(), content.end(), [](QChar c) { return c == u'-' || isSpaceOrTab(c.unicode()); }))
        content.insert(0, u'\\');
    if (content.size() >= 3 && content[0] == u'[' && content[2] == u']'
        && (content[1] == u' ' || content[1] == u'x' || content[1] == u'X')
        && (content.size() == 3 || isSpaceOrTab(content[3].unicode())))
        content.insert(0, u'\\');
    return content;
}

// A closing run of "#" would be taken for the heading's closing sequence.
QString guardedHeading(QString content)
{
    qsizetype end = content.size();
    while (end > 0 && isSpaceOrTab(content[end - 1].unicode()))
        --end;
    content.truncate(end);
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
        m_number = m_numbering.next(p);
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
        QString text = joinedText(p.runs);
        const QString pad(indent * 2, u' ');
        text.replace(kLineBreak, u'\n');
        switch (p.kind) {
        case BlockKind::quote:
            return u'“' + text + u'”';
        case BlockKind::bullet:
            return pad + QStringLiteral("• ") + text;
        case BlockKind::number:
            return pad + QString::number(m_number) + QLatin1String(". ") + text;
        case BlockKind::check:
            return pad + (p.checked ? QStringLiteral("☑ ") : QStringLiteral("☐ ")) + text;
        default:
            return text;
        }
    }

    ListNumbering m_numbering;
    qint64 m_number = 0;
    QStringList m_lines;
};

// A list item written and still open for children: where their lines start,
// and what its list needs for the next item to continue it.
struct OpenItem {
    qsizetype indent = 0;
    qsizetype contentColumn = 0;
    bool ordered = false;
    QChar delimiter;
    qint64 number = 0;
    // An item with no text ends at a blank line, and nothing after it can be
    // nested in it: the next item goes on in its list.
    bool empty = false;
    bool ended = false;
};

// Markdown that other readers take as it is meant: blocks apart by a blank line
// (only list items follow each other directly), so no paragraph runs into the
// next; empty paragraphs as further blank lines, one each, which is how the
// importer reads them back; and no text that opens a block it does not mean.
// A list item is nested under the item before it that is less indented, at the
// column where that item's text starts, which is as deep as Markdown can nest.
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
                const std::optional<qsizetype> column = nestedColumn(paragraphs, i);
                if (!column)
                    startBlock(false);
                m_fenceIndent = QString(column.value_or(0), u' ');
                m_fence = fenceFor(paragraphs, i);
                m_lines.append(m_fenceIndent + m_fence);
            }
            const QString code = joinedText(p.runs);
            m_lines.append(code.isEmpty() ? code : m_fenceIndent + code);
            return;
        }
        closeFence();
        const qsizetype indent = boundedIndent(p);
        m_number = m_numbering.next(p);
        // Blank lines end no list: an item after them is still nested as it was.
        if (isEmptyParagraph(p)) {
            ++m_emptyParagraphs;
            if (!m_items.isEmpty() && m_items.back().empty)
                m_items.back().ended = true;
            return;
        }
        if (BlockKinds::isList(p.kind)) {
            startBlock(true);
            const QString item = listLine(p, indent);
            m_lines.append(withHardBreaks(item, QString(m_items.back().contentColumn, u' ')));
            return;
        }
        startBlock(false);
        if (p.kind == BlockKind::rule)
            m_lines.append(QStringLiteral("---"));
        else
            m_lines.append(
                withHardBreaks(line(p), p.kind == BlockKind::quote ? QStringLiteral("> ") : QString()));
    }

    // Code between list items, where a nested item follows, goes into the
    // deepest item, at its text's column, so that every list around it goes
    // on, as the note counts them: written at the margin it would end the
    // list, and the item after it would start a list of its own one level up.
    // Any other block stands at the margin, where the note shows it, and ends
    // the lists. None: at the margin.
    std::optional<qsizetype> nestedColumn(const QList<Paragraph>& paragraphs, qsizetype i)
    {
        if (m_items.isEmpty())
            return std::nullopt;
        // Text at the margin before the next item ends the lists first; an
        // item that has nothing to nest in starts at the margin, however deep
        // the note holds it.
        qsizetype next = i + 1;
        bool ended = false;
        for (; next < paragraphs.size() && !BlockKinds::isList(paragraphs[next].kind); ++next) {
            const Paragraph& p = paragraphs[next];
            ended = ended || (p.kind != BlockKind::mono && p.kind != BlockKind::media && !isEmptyParagraph(p));
        }
        if (ended || next == paragraphs.size()
            || std::none_of(m_items.begin(), m_items.end(), [&](const OpenItem& item) {
                   return !item.ended && item.indent < boundedIndent(paragraphs[next]);
               }))
            return std::nullopt;
        // A blank line ends an item that has no text.
        const bool blankLine = m_emptyParagraphs > 0;
        qsizetype target = m_items.size() - 1;
        while (target >= 0 && (m_items[target].ended || (m_items[target].empty && blankLine)))
            --target;
        if (target < 0)
            return std::nullopt;
        m_items.resize(target + 1);
        m_items.back().empty = false;
        if (blankLine)
            appendBlankLines(m_emptyParagraphs + 1);
        m_emptyParagraphs = 0;
        m_lastWasListItem = false;
        m_itemTextBefore = false;
        return m_items.back().contentColumn;
    }

    // A line break inside a paragraph goes as a hard break, the next line
    // indented or quoted to stay in its block and kept from opening a new one.
    // Breaks with nothing after them would leave a lone backslash, so they go.
    static QString withHardBreaks(const QString& line, const QString& prefix)
    {
        if (!line.contains(kLineBreak))
            return line;
        QStringList parts = line.split(kLineBreak);
        while (parts.size() > 1 && isBlankText(parts.back()))
            parts.removeLast();
        QString out = parts.front();
        for (qsizetype k = 1; k < parts.size(); ++k)
            out += QLatin1String("\\\n") + prefix + guardedStart(parts[k]);
        return out;
    }

    // Any block but a list item starts at the margin and so ends every list.
    void startBlock(bool listItem)
    {
        const bool tight = listItem && m_lastWasListItem && m_emptyParagraphs == 0;
        if (m_lines.isEmpty() ? m_emptyParagraphs > 0 : !tight)
            appendBlankLines(m_emptyParagraphs + 1);
        m_emptyParagraphs = 0;
        m_lastWasListItem = listItem;
        if (!listItem) {
            m_items.clear();
            m_itemTextBefore = false;
        }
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
            m_lines.append(m_fenceIndent + std::exchange(m_fence, QString()));
    }

    QString line(const Paragraph& p)
    {
        const QString text = inlineMarkdown(p.runs);
        switch (p.kind) {
        case BlockKind::body:
            return guardedStart(text);
        case BlockKind::quote:
            return QLatin1String("> ") + guardedStart(text);
        default:
            // A heading is one line.
            return headingMarker(p.kind) + guardedHeading(QString(text).replace(kLineBreak, u' '));
        }
    }

    // Readers number a list from its first item on, so a numbered item that
    // starts again at 1 where the list before it at this depth would go on
    // switches between "." and ")", which makes it a list of its own.
    QString listLine(const Paragraph& p, qsizetype indent)
    {
        std::optional<OpenItem> before;
        while (!m_items.isEmpty() && (m_items.back().indent >= indent || m_items.back().ended))
            before = m_items.takeLast();
        const qsizetype column = m_items.isEmpty() ? 0 : m_items.back().contentColumn;
        const QString text = inlineMarkdown(p.runs);
        const bool empty = p.kind != BlockKind::check && isBlankText(text);
        OpenItem item {indent, 0, p.kind == BlockKind::number, u'.', 0, empty};
        QString marker = QStringLiteral("-");
        if (item.ordered) {
            item.number = m_number;
            if (before && before->ordered) {
                item.delimiter = before->delimiter;
                if (item.number != before->number + 1)
                    item.delimiter = item.delimiter == u'.' ? u')' : u'.';
            }
            marker = QString::number(item.number) + item.delimiter;
        }
        item.contentColumn = column + marker.size() + 1;
        m_items.append(item);

        // An empty item that starts a list cannot break into the text of the
        // item on the line before; a blank line ends that text first.
        const bool continues = before && before->ordered == item.ordered && before->delimiter == item.delimiter;
        if (empty && !continues && m_itemTextBefore && !m_lines.back().isEmpty())
            m_lines.append(QString());
        m_itemTextBefore = !empty;
        QString out = QString(column, u' ') + marker + u' ';
        if (p.kind == BlockKind::check)
            return out + (p.checked ? QLatin1String("[x] ") : QLatin1String("[ ] ")) + withoutLeadingSpace(text);
        return out + (p.kind == BlockKind::bullet ? guardedBullet(text) : guardedStart(text));
    }

    ListNumbering m_numbering;
    // The number of the paragraph being written when it is a numbered item.
    qint64 m_number = 0;
    QStringList m_lines;
    // The open code fence; empty when none is open. Inside a list item, its
    // lines start at the column of the item's text.
    QString m_fence;
    QString m_fenceIndent;
    qsizetype m_emptyParagraphs = 0;
    bool m_lastWasListItem = false;
    // The items the next list item may be nested in, outermost first.
    QList<OpenItem> m_items;
    // The line before is a list item with text, which an empty item cannot break into.
    bool m_itemTextBefore = false;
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
