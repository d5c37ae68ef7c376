#include "core/NoteMarkdown.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

// The inline half of the body reader. It follows the CommonMark inline
// algorithm (delimiter runs, process-emphasis with openers-bottom, the bracket
// stack, code spans) restricted to what a note can express. Every step is kept
// linear in the line's length: dead delimiters are skipped through union-find,
// link tails and code-span closers are looked up in indexes built once per line,
// and style stacks drop entries lazily, so any line costs time in proportion
// to its length.

namespace velto::NoteMarkdown {

namespace {

// Positions and counts within one line. 32 bits halve the reader's memory on
// long lines; lines longer than kLongestLine are beyond any note and are read
// as plain text.
using Index = qint32;
constexpr qsizetype kLongestLine = qsizetype(1) << 30;

// MARK: Character classes

using TextClasses::isAsciiDigit;
using TextClasses::isAsciiLetter;
using TextClasses::isSpaceOrTab;

// -1 stands for the start or the end of the line.
int scalarBefore(QStringView u, qsizetype i)
{
    if (i <= 0)
        return -1;
    const char16_t c = u[i - 1].unicode();
    if (QChar::isLowSurrogate(c) && i >= 2 && QChar::isHighSurrogate(u[i - 2].unicode()))
        return int(QChar::surrogateToUcs4(u[i - 2].unicode(), c));
    return c;
}

int scalarAfter(QStringView u, qsizetype i)
{
    if (i >= u.size())
        return -1;
    const char16_t c = u[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < u.size() && QChar::isLowSurrogate(u[i + 1].unicode()))
        return int(QChar::surrogateToUcs4(c, u[i + 1].unicode()));
    return c;
}

// A line's edge (-1) is white space; symbols count as punctuation.
bool isUWs(int c)
{
    return c < 0 || isUnicodeWhite(char32_t(c));
}

bool isUPunct(int c)
{
    return c >= 0 && isUnicodePunctuation(char32_t(c), true);
}

// MARK: Name tables

enum class Tag : quint8 { u, b, i, s, mark, span };

struct TagName {
    QStringView name;
    Tag tag;
};

constexpr TagName kTagNames[] = {
    {u"u", Tag::u},
    {u"b", Tag::b},
    {u"strong", Tag::b},
    {u"i", Tag::i},
    {u"em", Tag::i},
    {u"s", Tag::s},
    {u"del", Tag::s},
    {u"strike", Tag::s},
    {u"mark", Tag::mark},
    {u"span", Tag::span},
};
constexpr qsizetype kLongestTagName = 6;

struct Entity {
    QStringView name;
    char16_t value;
};

constexpr Entity kEntities[] = {
    {u"amp", u'&'},
    {u"lt", u'<'},
    {u"gt", u'>'},
    {u"quot", u'"'},
    {u"apos", u'\''},
    {u"nbsp", 0x00A0},
};
constexpr qsizetype kLongestEntityName = 4;

// MARK: Recognisers

struct Decoded {
    char32_t cp;
    qsizetype end;
};

std::optional<Decoded> decodeEntity(QStringView u, qsizetype i)
{
    const qsizetype n = u.size();
    if (i + 1 >= n)
        return std::nullopt;
    if (u[i + 1] == u'#') {
        qsizetype j = i + 2;
        if (j >= n)
            return std::nullopt;
        const bool hex = u[j] == u'x' || u[j] == u'X';
        if (hex)
            ++j;
        const qsizetype start = j;
        const qsizetype most = hex ? 6 : 7;
        char32_t value = 0;
        while (j < n && j - start <= most) {
            const char16_t c = u[j].unicode();
            const int d = hex ? Utf::hexDigitValue(c) : (isAsciiDigit(c) ? c - u'0' : -1);
            if (d < 0)
                break;
            value = value * (hex ? 16 : 10) + char32_t(d);
            ++j;
        }
        const qsizetype count = j - start;
        if (count == 0 || count > most || j >= n || u[j] != u';')
            return std::nullopt;
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            value = 0xFFFD;
        return Decoded {value, j + 1};
    }
    if (!isAsciiLetter(u[i + 1].unicode()))
        return std::nullopt;
    qsizetype j = i + 1;
    while (j < n && j - (i + 1) <= kLongestEntityName
        && (isAsciiLetter(u[j].unicode()) || isAsciiDigit(u[j].unicode())))
        ++j;
    if (j >= n || u[j] != u';')
        return std::nullopt;
    const QStringView name = u.sliced(i + 1, j - i - 1);
    for (const Entity& entity : kEntities) {
        if (entity.name == name)
            return Decoded {entity.value, j + 1};
    }
    return std::nullopt;
}

// The end (after ">") of a URI autolink at the "<" at i.
std::optional<qsizetype> autolink(QStringView u, qsizetype i)
{
    const qsizetype n = u.size();
    qsizetype j = i + 1;
    if (j >= n || !isAsciiLetter(u[j].unicode()))
        return std::nullopt;
    while (j < n && j - (i + 1) <= 32) {
        const char16_t c = u[j].unicode();
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.'))
            break;
        ++j;
    }
    const qsizetype scheme = j - (i + 1);
    if (scheme < 2 || scheme > 32 || j >= n || u[j] != u':')
        return std::nullopt;
    for (++j; j < n; ++j) {
        const char16_t c = u[j].unicode();
        if (c == u'>')
            return j + 1;
        if (c == u'<' || isJSWhiteSpace(c))
            return std::nullopt;
    }
    return std::nullopt;
}

struct TagToken {
    Tag tag;
    bool close;
    qint8 f = -1;
    qint8 h = -1;
    qint8 y = -1;
    qsizetype end;
};

// Reads f, h and y of an opening span; only quoted values that name a colour or a typeface count.
void readSpanAttributes(QStringView a, TagToken& token)
{
    const qsizetype n = a.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isAsciiLetter(a[i].unicode())) {
            ++i;
            continue;
        }
        const qsizetype nameStart = i;
        while (i < n && isAsciiLetter(a[i].unicode()))
            ++i;
        if (i == n)
            return;
        const qsizetype nameEnd = i;
        qsizetype j = i;
        while (j < n && isSpaceOrTab(a[j].unicode()))
            ++j;
        if (j == n)
            return;
        if (a[j] != u'=' || j == n - 1)
            continue;
        ++j;
        while (j < n && isSpaceOrTab(a[j].unicode()))
            ++j;
        if (j >= n - 1 || (a[j] != u'"' && a[j] != u'\''))
            continue;
        const qsizetype close = a.indexOf(a[j], j + 1);
        if (close < 0)
            continue;
        const QStringView name = a.sliced(nameStart, nameEnd - nameStart);
        const QStringView value = a.sliced(j + 1, close - j - 1);
        if (name == u"f" || name == u"h") {
            if (const auto color = InkColors::fromString(value))
                (name == u"f" ? token.f : token.h) = qint8(*color);
        } else if (name == u"y") {
            if (const auto face = Typefaces::fromString(value))
                token.y = qint8(*face);
        }
        i = close + 1;
    }
}

std::optional<TagToken> htmlTag(QStringView u, qsizetype i)
{
    const qsizetype n = u.size();
    qsizetype j = i + 1;
    const bool close = j < n && u[j] == u'/';
    if (close)
        ++j;
    const qsizetype nameStart = j;
    while (j < n && j - nameStart <= kLongestTagName && isAsciiLetter(u[j].unicode()))
        ++j;
    const qsizetype length = j - nameStart;
    if (length == 0 || length > kLongestTagName)
        return std::nullopt;
    const QStringView name = u.sliced(nameStart, length);
    const auto entry = std::find_if(std::begin(kTagNames), std::end(kTagNames),
        [&](const TagName& t) { return t.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (entry == std::end(kTagNames))
        return std::nullopt;

    qsizetype attrEnd = j;
    if (j < n && isSpaceOrTab(u[j].unicode())) {
        while (attrEnd < n && u[attrEnd] != u'<' && u[attrEnd] != u'>')
            ++attrEnd;
    }
    if (attrEnd >= n || u[attrEnd] != u'>')
        return std::nullopt;
    const QStringView attributes = u.sliced(j, attrEnd - j);
    const bool openSpan = entry->tag == Tag::span && !close;
    if (!openSpan && !isJSBlank(attributes))
        return std::nullopt;
    TagToken token {entry->tag, close, -1, -1, -1, attrEnd + 1};
    if (openSpan)
        readSpanAttributes(attributes, token);
    return token;
}

// MARK: Link tails

// Reads link tails against indexes of the line's structural characters, built
// on first use, so that a tail that fails costs a few lookups instead of a
// scan to the end of the line. Escapes pair the same from any start a tail
// can have (after "(", "<", a quote, a space or a tab), so one index serves all.
class LinkTailScanner {
public:
    LinkTailScanner() = default;
    explicit LinkTailScanner(QStringView units)
        : u(units)
    {
    }

    // Starts over on another line, keeping the indexes' memory.
    void reset(QStringView units)
    {
        u = units;
        built = false;
        for (auto* list : {&less, &greater, &doubleQuotes, &singleQuotes, &leftParens, &rightParens, &stops})
            list->clear();
    }

    std::optional<LinkTail> parse(qsizetype open)
    {
        if (auto tail = plainTail(open))
            return tail;
        build();
        const qsizetype n = u.size();
        qsizetype i = skipSpaces(open + 1);
        LinkTail tail;
        if (i < n && u[i] == u'<') {
            const qsizetype gt = nextOf(greater, i + 1);
            const qsizetype lt = nextOf(less, i + 1);
            if (gt < 0 || (lt >= 0 && lt < gt))
                return std::nullopt;
            tail.destination = decoded(i + 1, gt);
            i = gt + 1;
        } else {
            const qsizetype stop = nextOf(stops, i) < 0 ? n : nextOf(stops, i);
            const qsizetype close = firstDrop[std::size_t(i)];
            qsizetype end = close;
            if (close < 0 || close > stop) {
                if (stop >= n || depth[std::size_t(stop)] != depth[std::size_t(i)])
                    return std::nullopt;
                end = stop;
            }
            tail.destination = decoded(i, end);
            i = end;
        }
        i = skipSpaces(i);
        if (i >= n)
            return std::nullopt;
        const char16_t opener = u[i].unicode();
        if (opener == u'"' || opener == u'\'' || opener == u'(') {
            const auto& closers = opener == u'"' ? doubleQuotes
                : opener == u'\''                ? singleQuotes
                                                 : rightParens;
            const qsizetype close = nextOf(closers, i + 1);
            if (close < 0)
                return std::nullopt;
            if (opener == u'(') {
                const qsizetype nested = nextOf(leftParens, i + 1);
                if (nested >= 0 && nested < close)
                    return std::nullopt;
            }
            tail.title = decoded(i + 1, close);
            i = skipSpaces(close + 1);
        }
        if (i >= n || u[i] != u')')
            return std::nullopt;
        tail.end = i + 1;
        return tail;
    }

private:
    void build()
    {
        if (built)
            return;
        built = true;
        const qsizetype n = u.size();
        escaped.assign(std::size_t(n), false);
        for (qsizetype i = 0; i + 1 < n; ++i) {
            if (u[i] == u'\\' && isAsciiPunctuation(u[i + 1].unicode()))
                escaped[std::size_t(++i)] = true;
        }
        depth.assign(std::size_t(n + 1), 0);
        Index lowest = 0;
        Index highest = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = u[i].unicode();
            Index step = 0;
            if (c <= 0x20 || c == 0x7F)
                stops.push_back(Index(i));
            if (!escaped[std::size_t(i)]) {
                switch (c) {
                case u'<':
                    less.push_back(Index(i));
                    break;
                case u'>':
                    greater.push_back(Index(i));
                    break;
                case u'"':
                    doubleQuotes.push_back(Index(i));
                    break;
                case u'\'':
                    singleQuotes.push_back(Index(i));
                    break;
                case u'(':
                    leftParens.push_back(Index(i)), step = 1;
                    break;
                case u')':
                    rightParens.push_back(Index(i)), step = -1;
                    break;
                default:
                    break;
                }
            }
            const Index level = depth[std::size_t(i)] + step;
            depth[std::size_t(i + 1)] = level;
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
        }
        // firstDrop[s]: the ")" at which nesting counted from s first goes below zero.
        firstDrop.assign(std::size_t(n + 1), -1);
        lastSeen.assign(std::size_t(highest - lowest + 2), -1);
        for (qsizetype k = n; k >= 0; --k) {
            const auto level = std::size_t(depth[std::size_t(k)] - lowest + 1);
            const Index after = lastSeen[level - 1];
            firstDrop[std::size_t(k)] = after < 0 ? -1 : after - 1;
            lastSeen[level] = Index(k);
        }
    }

    // Most tails are a bare destination and ")", with nothing in it that the
    // indexes are for; those are read without building them.
    std::optional<LinkTail> plainTail(qsizetype open) const
    {
        for (qsizetype i = open + 1; i < u.size(); ++i) {
            const char16_t c = u[i].unicode();
            if (c == u')')
                return LinkTail {u.sliced(open + 1, i - open - 1).toString(), std::nullopt, i + 1};
            if (c <= 0x20 || c == 0x7F || c == u'(' || c == u'<' || c == u'"' || c == u'\'' || c == u'\\'
                || c == u'&')
                return std::nullopt;
        }
        return std::nullopt;
    }

    static qsizetype nextOf(const std::vector<Index>& positions, qsizetype from)
    {
        const auto it = std::lower_bound(positions.begin(), positions.end(), Index(from));
        return it == positions.end() ? -1 : *it;
    }

    // A line ending may stand between a destination and its title.
    qsizetype skipSpaces(qsizetype i) const
    {
        while (i < u.size() && (isSpaceOrTab(u[i].unicode()) || u[i] == u'\n'))
            ++i;
        return i;
    }

    // Backslash escapes and character references applied.
    QString decoded(qsizetype start, qsizetype end) const
    {
        QString out;
        out.reserve(end - start);
        for (qsizetype i = start; i < end; ++i) {
            const QChar c = u[i];
            if (c == u'\\' && i + 1 < end && isAsciiPunctuation(u[i + 1].unicode())) {
                out.append(u[++i]);
            } else if (c == u'&') {
                const auto entity = decodeEntity(u, i);
                if (entity && entity->end <= end) {
                    Utf::appendCodePoint(out, entity->cp);
                    i = entity->end - 1;
                } else {
                    out.append(c);
                }
            } else {
                out.append(c);
            }
        }
        return out;
    }

    QStringView u;
    bool built = false;
    std::vector<Index> less, greater, doubleQuotes, singleQuotes, leftParens, rightParens, stops;
    std::vector<Index> depth;
    std::vector<Index> firstDrop;
    // Working lists of build(), kept from line to line.
    std::vector<bool> escaped;
    std::vector<Index> lastSeen;
};

// MARK: Reader state

enum class Mark : quint8 { b, i, s, u, hl, link, span };

// Items are kept small, with their text in one pool per line: a hostile line
// can hold a million of them.
struct Item {
    enum class Kind : quint8 { text, delim, tag, bracket, end };
    Kind kind = Kind::text;
    bool mono = false;
    bool autolink = false; // text that links to itself
    bool close = false;
    bool used = false;
    bool image = false;
    Tag name = Tag::u;
    qint8 f = -1;
    qint8 h = -1;
    qint8 y = -1;
    Index delim = 0;
    // A text item's units, or a tag's source, in the reader's pool.
    Index start = 0;
    Index length = 0;
};

struct Delim {
    Index idx;
    Index n;
    Index orig;
    char16_t ch;
    bool open;
    bool close;
};

struct Pair {
    Index a;
    Index b;
    Mark mark;
    qint8 f = -1;
    qint8 h = -1;
    qint8 y = -1;
    // A link's destination in the reader's list of urls; -1 for an empty one.
    Index url = -1;
};

struct Bracket {
    Index idx;
    Index delimStart;
    bool image;
};

// The delimiters still taking part in matching. Dead ones are skipped by
// union-find in both directions, so repeated searches never walk them twice.
class LiveDelims {
public:
    void clear()
    {
        next.assign(1, 0);
        prev.assign(1, 0);
    }
    void append()
    {
        next.push_back(Index(next.size()));
        prev.push_back(Index(prev.size()));
    }
    qsizetype size() const { return qsizetype(next.size()) - 1; }
    // The first live index at or after i (size() when none).
    qsizetype from(qsizetype i) { return find(next, i); }
    // The last live index at or before i (-1 when none).
    qsizetype upTo(qsizetype i) { return i < 0 ? -1 : find(prev, i + 1) - 1; }
    void kill(qsizetype i)
    {
        next[std::size_t(i)] = Index(i + 1);
        prev[std::size_t(i + 1)] = Index(i);
    }

private:
    static qsizetype find(std::vector<Index>& parent, qsizetype i)
    {
        while (parent[std::size_t(i)] != i) {
            const Index up = parent[std::size_t(parent[std::size_t(i)])];
            parent[std::size_t(i)] = up;
            i = up;
        }
        return i;
    }

    std::vector<Index> next {0};
    std::vector<Index> prev {0}; // shifted by one: prev[0] stands for "none"
};

// A stack whose entries can be removed from anywhere; removed entries are
// popped when they reach the top.
class StyleStack {
public:
    // Starts over for a line of pairCount pairs, keeping the memory.
    void reset(std::size_t pairCount)
    {
        entries.clear();
        removed.assign(pairCount, false);
    }
    void push(qsizetype pair) { entries.push_back(Index(pair)); }
    void drop(qsizetype pair) { removed[std::size_t(pair)] = true; }
    qsizetype top()
    {
        while (!entries.empty() && removed[std::size_t(entries.back())])
            entries.pop_back();
        return entries.empty() ? -1 : entries.back();
    }

private:
    std::vector<Index> entries;
    std::vector<bool> removed;
};

int delimKind(char16_t ch)
{
    switch (ch) {
    case u'*':
        return 0;
    case u'_':
        return 1;
    case u'~':
        return 2;
    default:
        return 3;
    }
}

constexpr std::array<bool, 128> kSpecial = [] {
    std::array<bool, 128> table {};
    for (const char c : {'\\', '&', '*', '_', '~', '=', '`', '<', '!', '[', ']', '\n'})
        table[std::size_t(c)] = true;
    return table;
}();

bool isSpecial(char16_t c)
{
    return c < kSpecial.size() && kSpecial[c];
}

// The first unit at or after `from` that may start markup; the size when none does.
qsizetype firstSpecial(QStringView u, qsizetype from)
{
    const char16_t* const units = u.utf16();
    const qsizetype n = u.size();
    while (from < n && !isSpecial(units[from]))
        ++from;
    return from;
}

struct RunSides {
    bool open;
    bool close;
};

// Whether the delimiter run at i, of `length` units, can open or close emphasis
// ("_" with its rules within words).
RunSides runSides(QStringView u, qsizetype i, qsizetype length)
{
    const int before = scalarBefore(u, i);
    const int after = scalarAfter(u, i + length);
    const bool leftFlanking = !isUWs(after) && (!isUPunct(after) || isUWs(before) || isUPunct(before));
    const bool rightFlanking = !isUWs(before) && (!isUPunct(before) || isUWs(after) || isUPunct(after));
    if (u[i] == u'_')
        return {leftFlanking && (!rightFlanking || isUPunct(before)),
            rightFlanking && (!leftFlanking || isUPunct(after))};
    return {leftFlanking, rightFlanking};
}

// Whether every unit from `first` on that may start markup is only text where
// it stands: "!" not before "[", brackets in a line without "](", "*", "_",
// "==" and "~~" that can neither open nor close and "=" and "~" of other
// lengths, "&" that is no reference, "<" before no letter or "/", and "\\"
// before no punctuation.
// Such a line reads as its own text, and the reader's passes are spared.
bool isPlain(QStringView u, qsizetype first)
{
    const qsizetype n = u.size();
    std::optional<bool> linkTail;
    for (qsizetype i = first; i < n; i = firstSpecial(u, i)) {
        const char16_t c = u[i].unicode();
        qsizetype end = i + 1;
        switch (c) {
        case u'!':
        case u'[':
        case u']':
            if (c == u'!' && (end >= n || u[end] != u'['))
                break;
            if (!linkTail)
                linkTail = u.indexOf(u"](", i) >= 0;
            if (*linkTail)
                return false;
            end = c == u'!' ? end + 1 : end;
            break;
        case u'=':
        case u'~':
        case u'*':
        case u'_':
            while (end < n && u[end] == c)
                ++end;
            if ((c != u'=' && c != u'~') || end - i == 2) {
                const RunSides can = runSides(u, i, end - i);
                if (can.open || can.close)
                    return false;
            }
            break;
        case u'&':
            if (decodeEntity(u, i))
                return false;
            break;
        case u'<':
            if (end < n && (isAsciiLetter(u[end].unicode()) || u[end] == u'/'))
                return false;
            break;
        case u'\\':
            if (end < n && (isAsciiPunctuation(u[end].unicode()) || u[end] == u'\n'))
                return false;
            break;
        default:
            return false;
        }
        i = end;
    }
    return true;
}

// Keeps the styles in force while the items are printed, and the runs printed so far.
class Printer {
public:
    // Starts a line's runs; the reader keeps one printer so that its stacks
    // are allocated once, not once per line.
    void reset(const std::vector<Pair>& linePairs, const std::vector<QString>& lineUrls)
    {
        pairs = &linePairs;
        urls = &lineUrls;
        for (StyleStack* stack : {&links, &colors, &highlights, &faces})
            stack->reset(linePairs.size());
        counters = {};
        lastKey = {};
        runs.clear();
        pending.resize(0);
    }

    // The runs printed, in a list allocated once for all of them.
    RunList take()
    {
        finishRun();
        RunList out;
        out.reserve(qsizetype(runs.size()));
        for (Run& run : runs)
            out.append(std::move(run));
        runs.clear();
        return out;
    }

    void open(qsizetype p)
    {
        const Pair& pair = (*pairs)[std::size_t(p)];
        switch (pair.mark) {
        case Mark::hl:
            highlights.push(p);
            break;
        case Mark::link:
            if (pair.url >= 0)
                links.push(p);
            break;
        case Mark::span:
            if (pair.f >= 0)
                colors.push(p);
            if (pair.h >= 0)
                highlights.push(p);
            if (pair.y >= 0)
                faces.push(p);
            break;
        default:
            ++counters[std::size_t(pair.mark)];
        }
    }

    void close(qsizetype p)
    {
        switch (const Mark mark = (*pairs)[std::size_t(p)].mark) {
        case Mark::hl:
            highlights.drop(p);
            break;
        case Mark::link:
            links.drop(p);
            break;
        case Mark::span:
            colors.drop(p);
            highlights.drop(p);
            faces.drop(p);
            break;
        default:
            --counters[std::size_t(mark)];
        }
    }

    // `autolink` is the index of a text item that links to its own text, or -1.
    void print(QStringView text, bool mono = false, qsizetype autolink = -1)
    {
        if (text.isEmpty())
            return;
        const Key key {counters[0] > 0, counters[1] > 0, counters[2] > 0, counters[3] > 0, mono,
            autolink >= 0 ? -2 - autolink : links.top(), colors.top(), highlights.top(), faces.top()};
        // Most text continues the style of the run before it; that needs no Run built.
        if (!runs.empty() && key == lastKey) {
            appendRepaired(pending, text);
            return;
        }
        lastKey = key;
        Run run({}, key.bold, key.italic, key.underline, key.strike);
        if (autolink >= 0)
            run.setLink(hasSurrogate(text) ? Utf::repaired(text) : text.toString());
        else if (key.link >= 0)
            run.setLink((*urls)[std::size_t((*pairs)[std::size_t(key.link)].url)]);
        if (key.color >= 0)
            run.setColor(InkColors::toString(InkColor((*pairs)[std::size_t(key.color)].f)));
        if (key.highlight >= 0) {
            const Pair& pair = (*pairs)[std::size_t(key.highlight)];
            run.setHighlight(
                pair.mark == Mark::hl ? QStringLiteral("yellow") : InkColors::toString(InkColor(pair.h)));
        }
        if (mono)
            run.setTypeface(QStringLiteral("mono"));
        else if (key.face >= 0)
            run.setTypeface(Typefaces::toString(Typeface((*pairs)[std::size_t(key.face)].y)));
        if (runs.empty() || !runs.back().sameStyle(run)) {
            finishRun();
            runs.push_back(std::move(run));
        }
        appendRepaired(pending, text);
    }

    // Four units at a time: every printed piece is looked at, and most text
    // has no surrogate at all.
    static bool hasSurrogate(QStringView text)
    {
        const char16_t* units = text.utf16();
        const qsizetype n = text.size();
        qsizetype i = 0;
        for (; i + 4 <= n; i += 4) {
            std::uint64_t w;
            std::memcpy(&w, units + i, sizeof w);
            // A lane is zero where its unit is a surrogate.
            const std::uint64_t x = (w & 0xF800F800F800F800) ^ 0xD800D800D800D800;
            if ((x - 0x0001000100010001) & ~x & 0x8000800080008000)
                return true;
        }
        for (; i < n; ++i) {
            if ((units[i] & 0xF800) == 0xD800)
                return true;
        }
        return false;
    }

private:
    struct Key {
        bool bold, italic, strike, underline, mono;
        qsizetype link, color, highlight, face;
        bool operator==(const Key&) const = default;
    };

    // Each printed piece is decoded on its own, so halves of a pair split
    // between two pieces become U+FFFD rather than joining.
    static void appendRepaired(QString& out, QStringView text)
    {
        out.append(hasSurrogate(text) ? QStringView(Utf::repaired(text)) : text);
    }

    // The text of the last run is gathered here and copied once it is whole,
    // so a run printed in many pieces is allocated once, at its size.
    void finishRun()
    {
        if (!runs.empty())
            runs.back().text = QStringView(pending).toString();
        pending.resize(0);
    }

    const std::vector<Pair>* pairs = nullptr;
    const std::vector<QString>* urls = nullptr;
    StyleStack links, colors, highlights, faces;
    std::vector<Run> runs;
    QString pending;
    std::array<int, 4> counters {}; // bold, italic, strike, underline, in Mark order
    Key lastKey {};
};

// MARK: Reader

// One reader per thread reads every line, so its lists are allocated once
// rather than once per line.
class InlineReader {
public:
    RunList read(QStringView units)
    {
        // Most lines of prose hold no markup: their text is their one run.
        const qsizetype first = firstSpecial(units, 0);
        if (first == units.size() || isPlain(units, first)) {
            if (units.isEmpty())
                return {};
            return {Run(Printer::hasSurrogate(units) ? Utf::repaired(units) : units.toString())};
        }
        reset(units);
        pool.append(units.first(first));
        scan(first);
        flush();
        processEmphasis(0);
        pairTags();
        RunList runs = emitRuns();
        // A very long line leaves no lasting memory behind.
        if (units.size() > kKeptCapacity)
            *this = InlineReader();
        return runs;
    }

private:
    static constexpr qsizetype kKeptCapacity = 1 << 16;

    void reset(QStringView units)
    {
        u = units;
        tails.reset(units);
        pool.resize(0);
        pending = 0;
        items.clear();
        delims.clear();
        live.clear();
        pairs.clear();
        brackets.clear();
        inactiveBelow = 0;
        // Emptied rather than cleared, so lines with code spans do not each build the table anew.
        // Only the lengths this line had, which a walk over the whole table would cost far more than.
        if (std::exchange(backticksIndexed, false)) {
            for (const Index length : backtickLengths)
                backtickRuns[std::size_t(length)].clear();
            backtickLengths.clear();
        }
        urls.clear();
        // Every token takes at least one unit, so the line's length bounds the
        // lists. A line up to kKeptCapacity reserves that bound and is spared
        // the copies of growth; a longer one grows them as its tokens come,
        // since for a line of megabytes the bound is hundreds of megabytes
        // that few lines come near.
        const std::size_t bound = std::size_t(std::min(u.size(), kKeptCapacity));
        items.reserve(bound + 1);
        delims.reserve(bound);
        brackets.reserve(bound);
        pool.reserve(u.size());
    }

    // Pass 1: tokens, with emphasis inside links settled as each link closes.
    // Pass 1 from `from`, everything before it plain text already pooled.
    void scan(qsizetype from)
    {
        const qsizetype n = u.size();
        qsizetype i = from;
        while (i < n) {
            const char16_t c = u[i].unicode();
            if (!isSpecial(c)) {
                const qsizetype start = i;
                i = firstSpecial(u, i);
                pool.append(u.sliced(start, i - start));
                continue;
            }
            switch (c) {
            case u'\\':
                if (i + 1 < n && u[i + 1] == u'\n') {
                    lineEnd(true);
                    i += 2;
                } else if (i + 1 < n && isAsciiPunctuation(u[i + 1].unicode())) {
                    pool.append(u[i + 1]);
                    i += 2;
                } else {
                    pool.append(u[i++]);
                }
                break;
            case u'&':
                if (const auto entity = decodeEntity(u, i)) {
                    // A line feed or return written as a reference is text, not a break.
                    const bool lineBreak = entity->cp == u'\n' || entity->cp == u'\r';
                    Utf::appendCodePoint(pool, lineBreak ? U' ' : entity->cp);
                    i = entity->end;
                } else {
                    pool.append(u[i++]);
                }
                break;
            case u'`':
                i = codeSpan(i);
                break;
            case u'<':
                i = angle(i);
                break;
            case u'!':
                if (i + 1 < n && u[i + 1] == u'[') {
                    openBracket(true);
                    i += 2;
                } else {
                    pool.append(u[i++]);
                }
                break;
            case u'[':
                openBracket(false);
                ++i;
                break;
            case u']':
                i = closeBracket(i);
                break;
            case u'\n':
                lineEnd(i >= 2 && u[i - 1] == u' ' && u[i - 2] == u' ');
                ++i;
                break;
            default:
                i = delimiterRun(i);
                break;
            }
        }
    }

    // A line ending inside a paragraph of several lines (never in a note's own
    // lines): a hard break stays a line feed, a soft one reads as a space, and
    // the white space before either goes.
    void lineEnd(bool hard)
    {
        while (pool.size() > pending && isSpaceOrTab(pool.back().unicode()))
            pool.chop(1);
        pool.append(hard ? u'\n' : u' ');
    }

    // Turns the units pooled since the last item into a text item.
    void flush()
    {
        if (pool.size() == pending)
            return;
        Item item;
        item.start = pending;
        item.length = pool.size() - pending;
        items.push_back(item);
        pending = pool.size();
    }

    // An item whose text is appended to the pool now.
    Item& pooled(Item::Kind kind, QStringView text)
    {
        flush();
        Item& item = items.emplace_back();
        item.kind = kind;
        item.start = pool.size();
        item.length = text.size();
        pool.append(text);
        pending = pool.size();
        return item;
    }

    qsizetype delimiterRun(qsizetype i)
    {
        const char16_t ch = u[i].unicode();
        qsizetype end = i;
        while (end < u.size() && u[end] == ch)
            ++end;
        const qsizetype length = end - i;
        if ((ch == u'~' || ch == u'=') && length != 2) {
            pool.append(u.sliced(i, length));
            return end;
        }
        const RunSides can = runSides(u, i, length);
        flush();
        delims.push_back(Delim {Index(items.size()), Index(length), Index(length), ch, can.open, can.close});
        live.append();
        Item item;
        item.kind = Item::Kind::delim;
        item.delim = qsizetype(delims.size()) - 1;
        items.push_back(std::move(item));
        return end;
    }

    qsizetype codeSpan(qsizetype i)
    {
        const qsizetype n = u.size();
        qsizetype end = i;
        while (end < n && u[end] == u'`')
            ++end;
        const qsizetype length = end - i;
        const qsizetype closer = end < n ? backtickRun(length, end) : -1;
        if (closer < 0) {
            pool.append(u.sliced(i, length));
            return end;
        }
        QStringView content = u.sliced(end, closer - end);
        // Line endings inside a span are spaces.
        QString joined;
        if (content.contains(u'\n')) {
            joined = content.toString().replace(u'\n', u' ');
            content = joined;
        }
        if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' && !isJSBlank(content))
            content = content.sliced(1, content.size() - 2);
        pooled(Item::Kind::text, content).mono = true;
        return closer + length;
    }

    // The start of the first whole backtick run of exactly `length` at or after `from`.
    qsizetype backtickRun(qsizetype length, qsizetype from)
    {
        if (!backticksIndexed) {
            backticksIndexed = true;
            for (qsizetype i = 0; i < u.size();) {
                if (u[i] != u'`') {
                    ++i;
                    continue;
                }
                const qsizetype start = i;
                while (i < u.size() && u[i] == u'`')
                    ++i;
                const std::size_t length = std::size_t(i - start);
                if (length >= backtickRuns.size())
                    backtickRuns.resize(length + 1);
                std::vector<Index>& starts = backtickRuns[length];
                if (starts.empty())
                    backtickLengths.push_back(Index(i - start));
                starts.push_back(Index(start));
            }
        }
        if (std::size_t(length) >= backtickRuns.size())
            return -1;
        const std::vector<Index>& starts = backtickRuns[std::size_t(length)];
        const auto at = std::lower_bound(starts.begin(), starts.end(), Index(from));
        return at == starts.end() ? -1 : *at;
    }

    qsizetype angle(qsizetype i)
    {
        if (const auto end = autolink(u, i)) {
            pooled(Item::Kind::text, u.sliced(i + 1, *end - i - 2)).autolink = true;
            return *end;
        }
        if (const auto tag = htmlTag(u, i)) {
            Item& item = pooled(Item::Kind::tag, u.sliced(i, tag->end - i));
            item.name = tag->tag;
            item.close = tag->close;
            item.f = tag->f;
            item.h = tag->h;
            item.y = tag->y;
            return tag->end;
        }
        pool.append(u[i]);
        return i + 1;
    }

    void openBracket(bool image)
    {
        flush();
        brackets.push_back(Bracket {Index(items.size()), Index(delims.size()), image});
        Item item;
        item.kind = Item::Kind::bracket;
        item.image = image;
        items.push_back(std::move(item));
    }

    qsizetype closeBracket(qsizetype i)
    {
        if (brackets.empty()) {
            pool.append(u[i]);
            return i + 1;
        }
        const Bracket top = brackets.back();
        // Brackets opened before the last link closed cannot make links of their own.
        const bool active = top.image || top.idx >= inactiveBelow;
        std::optional<LinkTail> tail;
        if (active && i + 1 < u.size() && u[i + 1] == u'(')
            tail = tails.parse(i + 1);
        brackets.pop_back();
        if (!tail) {
            pool.append(u[i]);
            return i + 1;
        }
        flush();
        processEmphasis(top.delimStart);
        for (qsizetype d = live.from(top.delimStart); d < live.size(); d = live.from(d + 1))
            live.kill(d);
        items[std::size_t(top.idx)].used = true;
        Item end;
        end.kind = Item::Kind::end;
        items.push_back(std::move(end));
        Pair link {top.idx, Index(items.size() - 1), Mark::link};
        if (!tail->destination.isEmpty()) {
            link.url = Index(urls.size());
            Utf::repair(tail->destination);
            urls.push_back(std::move(tail->destination));
        }
        pairs.push_back(link);
        if (!top.image)
            inactiveBelow = qsizetype(items.size());
        return tail->end;
    }

    // Pass 2: pairs delimiter runs from `bottom` on, as CommonMark does.
    void processEmphasis(qsizetype bottom)
    {
        // Floors for the opener search of each kind of closer: character, can-open, length mod 3.
        std::array<qsizetype, 4 * 2 * 3> openersBottom;
        openersBottom.fill(-1);
        qsizetype k = live.from(bottom);
        while (k < live.size()) {
            Delim& closer = delims[std::size_t(k)];
            if (!closer.close) {
                k = live.from(k + 1);
                continue;
            }
            const std::size_t key
                = std::size_t(delimKind(closer.ch) * 6 + (closer.open ? 3 : 0) + closer.orig % 3);
            const qsizetype floor = std::max(bottom - 1, openersBottom[key]);
            qsizetype found = -1;
            for (qsizetype j = live.upTo(k - 1); j > floor; j = live.upTo(j - 1)) {
                if (canPair(delims[std::size_t(j)], closer)) {
                    found = j;
                    break;
                }
            }
            if (found < 0) {
                openersBottom[key] = k - 1;
                if (!closer.open)
                    live.kill(k);
                k = live.from(k + 1);
                continue;
            }
            Delim& opener = delims[std::size_t(found)];
            Mark mark = Mark::i;
            qsizetype used = 1;
            if (closer.ch == u'~' || closer.ch == u'=') {
                mark = closer.ch == u'~' ? Mark::s : Mark::hl;
                used = 2;
            } else if (opener.n >= 2 && closer.n >= 2) {
                mark = Mark::b;
                used = 2;
            }
            pairs.push_back(Pair {opener.idx, closer.idx, mark});
            opener.n -= used;
            closer.n -= used;
            for (qsizetype j = live.from(found + 1); j < k; j = live.from(j + 1))
                live.kill(j);
            if (opener.n == 0)
                live.kill(found);
            if (closer.n == 0) {
                live.kill(k);
                k = live.from(k + 1);
            }
        }
    }

    static bool canPair(const Delim& opener, const Delim& closer)
    {
        if (!opener.open || opener.ch != closer.ch)
            return false;
        if (closer.ch == u'~' || closer.ch == u'=')
            return true;
        return (!opener.close && !closer.open) || (opener.orig + closer.orig) % 3 != 0
            || (opener.orig % 3 == 0 && closer.orig % 3 == 0);
    }

    // Pass 3: tags pair by canonical name; a match also discards the unmatched openings above it.
    void pairTags()
    {
        std::vector<Index> open;
        // Per name: (position in `open`, item); stale entries are skipped when reached.
        std::array<std::vector<std::pair<Index, Index>>, 6> byName;
        for (qsizetype idx = 0; idx < qsizetype(items.size()); ++idx) {
            Item& item = items[std::size_t(idx)];
            if (item.kind != Item::Kind::tag)
                continue;
            auto& candidates = byName[std::size_t(item.name)];
            if (!item.close) {
                candidates.emplace_back(Index(open.size()), Index(idx));
                open.push_back(idx);
                continue;
            }
            while (!candidates.empty()) {
                const auto [position, opening] = candidates.back();
                if (position < qsizetype(open.size()) && open[std::size_t(position)] == opening)
                    break;
                candidates.pop_back();
            }
            if (candidates.empty())
                continue;
            const auto [position, opening] = candidates.back();
            candidates.pop_back();
            open.resize(std::size_t(position));
            Item& first = items[std::size_t(opening)];
            first.used = true;
            item.used = true;
            pairs.push_back(Pair {opening, Index(idx), markOf(item.name), first.f, first.h, first.y});
        }
    }

    static Mark markOf(Tag tag)
    {
        switch (tag) {
        case Tag::span:
            return Mark::span;
        case Tag::mark:
            return Mark::hl;
        case Tag::b:
            return Mark::b;
        case Tag::i:
            return Mark::i;
        case Tag::s:
            return Mark::s;
        case Tag::u:
            return Mark::u;
        }
        return Mark::u;
    }

    // Pass 4: walks the items with style counters and stacks and prints runs.
    RunList emitRuns()
    {
        indexPairs(&Pair::a, opensAt, opens);
        indexPairs(&Pair::b, closesAt, closes);
        printer.reset(pairs, urls);
        for (qsizetype idx = 0; idx < qsizetype(items.size()); ++idx) {
            for (qsizetype k = closesAt[std::size_t(idx)]; k < closesAt[std::size_t(idx + 1)]; ++k)
                printer.close(closes[std::size_t(k)]);
            const Item& item = items[std::size_t(idx)];
            const QStringView text = QStringView(pool).sliced(item.start, item.length);
            switch (item.kind) {
            case Item::Kind::text:
                printer.print(text, item.mono, item.autolink ? idx : -1);
                break;
            case Item::Kind::delim: {
                const Delim& d = delims[std::size_t(item.delim)];
                scratch.fill(QChar(d.ch), d.n);
                printer.print(scratch);
                break;
            }
            case Item::Kind::tag:
                if (item.used)
                    break;
                if (text.contains(u'\n'))
                    printer.print(text.toString().replace(u'\n', u' '));
                else
                    printer.print(text);
                break;
            case Item::Kind::bracket:
                if (!item.used)
                    printer.print(item.image ? u"![" : u"[");
                break;
            case Item::Kind::end:
                break;
            }
            for (qsizetype k = opensAt[std::size_t(idx)]; k < opensAt[std::size_t(idx + 1)]; ++k)
                printer.open(opens[std::size_t(k)]);
        }
        return printer.take();
    }

    // The pairs grouped by the item at one of their ends, each group in creation order:
    // the pairs of item i are order[start[i]] to order[start[i + 1]] less one.
    void indexPairs(Index Pair::*end, std::vector<Index>& start, std::vector<Index>& order)
    {
        start.assign(items.size() + 1, 0);
        for (const Pair& pair : pairs)
            ++start[std::size_t(pair.*end + 1)];
        for (std::size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        order.resize(pairs.size());
        fill.assign(start.begin(), start.end() - 1);
        for (qsizetype p = 0; p < qsizetype(pairs.size()); ++p)
            order[std::size_t(fill[std::size_t(pairs[std::size_t(p)].*end)]++)] = Index(p);
    }

    QStringView u;
    LinkTailScanner tails;
    QString scratch;
    // Text of all items, and the units not yet made into an item (from `pending` on).
    QString pool;
    qsizetype pending = 0;
    std::vector<Item> items;
    std::vector<Delim> delims;
    LiveDelims live;
    std::vector<Pair> pairs;
    std::vector<Bracket> brackets;
    qsizetype inactiveBelow = 0;
    bool backticksIndexed = false;
    // The starts of the line's backtick runs by their length, and the lengths it has.
    std::vector<std::vector<Index>> backtickRuns;
    std::vector<Index> backtickLengths;
    std::vector<QString> urls;
    // What emitRuns works with, kept from line to line.
    std::vector<Index> opensAt, opens, closesAt, closes, fill;
    Printer printer;
};

} // namespace

std::optional<LinkTail> parseLinkTail(QStringView units, qsizetype open)
{
    if (open < 0 || open >= units.size() || units[open] != u'(' || units.size() >= kLongestLine)
        return std::nullopt;
    return LinkTailScanner(units).parse(open);
}

RunList parseInline(QStringView units)
{
    if (units.size() >= kLongestLine)
        return {Run(Utf::repaired(units))};
    thread_local InlineReader reader;
    return reader.read(units);
}

} // namespace velto::NoteMarkdown
