#include "core/ImportHtml.h"
#include "core/ListNumbering.h"
#include "core/NoteMarkdown.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QHash>
#include <QUrl>

#include <cmark.h>

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

// The reader of Markdown files from outside. The CommonMark reference library
// reads the file, so that link reference definitions, autolinks, entities,
// lazy lines and nesting come out as every other reader shows them; what it
// gives is then laid onto the blocks a note holds, in the order written. What
// the note cannot nest takes the nearest form it can hold: an item's later
// paragraphs and code follow it as blocks of their own, a list inside a quote
// stays a list, code inside a quote stays code, a table stays one paragraph
// with a line per row, and HTML tags keep their text and lose the tags.

namespace velto::NoteMarkdown {

namespace {

using TextClasses::isSpaceOrTab;

constexpr QChar kInlineBreak(0x2028);
// An escaped "~" or "=" stands for itself, never for half a strikethrough or
// highlight mark; the library drops the backslash, so two rare dashes stand in
// for the escaped ones while it reads, and are put back after. Dashes, because
// punctuation beside a "*" decides whether it opens or closes, as the
// backslash they replace would. A file that holds either dash itself has
// every dash written as two: the escaped "~" as the first twice, the escaped
// "=" as the first and the second, and a dash of its own as the second and
// itself, so that no dash of the file is taken for an escaped mark.
constexpr char16_t kEscapedTilde = 0x2E3A;
constexpr char16_t kEscapedEquals = 0x2E3B;
constexpr QByteArrayView kEscapedTildeUtf8("\xE2\xB8\xBA");
constexpr QByteArrayView kEscapedEqualsUtf8("\xE2\xB8\xBB");
// The two dashes of each pair: escaped "~", escaped "=", a first and a second dash of the file's.
constexpr QByteArrayView kPairedTilde("\xE2\xB8\xBA\xE2\xB8\xBA");
constexpr QByteArrayView kPairedEquals("\xE2\xB8\xBA\xE2\xB8\xBB");
constexpr QByteArrayView kPairedFirst("\xE2\xB8\xBB\xE2\xB8\xBA");
constexpr QByteArrayView kPairedSecond("\xE2\xB8\xBB\xE2\xB8\xBB");

// A "*" or "_" that pairs with no other is text, yet the library makes a
// node of 150 bytes for each (4 MB of "*a_" took 600 MB to read). Each run
// of them that pairs with none stands in as a punctuation mark the library
// reads as plain text, as it reads the mark beside it, so that the stretch
// is one node; they are put back in what it gives. Runs that may be a bullet
// or a rule (nothing but block markers before them on their line) stay, as
// does every mark of a paragraph where one follows a backslash, and every
// one in a file with HTML or autolinks, whose names and addresses may hold
// them.
constexpr char16_t kLiteralStar = 0x2E2A;
constexpr char16_t kLiteralUnderscore = 0x2E2B;
constexpr QByteArrayView kLiteralStarUtf8("\xE2\xB8\xAA");
constexpr QByteArrayView kLiteralUnderscoreUtf8("\xE2\xB8\xAB");

// Where the text the library reads differs from the file: `length` bytes at
// `at` read as `with`. The library is handed the file's own bytes around
// them, so that a large file is not copied for a few.
struct Edit {
    qsizetype at = 0;
    qsizetype length = 0;
    QByteArrayView with;
};

// What stands in for what in the text the library reads.
struct StandIns {
    // For escaped "~" and "=".
    bool escaped = false;
    // Each written as two dashes, as the file holds dashes of its own.
    bool paired = false;
    // For "*" and "_" that pair with none.
    bool literal = false;
};

bool isEscapedStandIn(char16_t c)
{
    return c == kEscapedTilde || c == kEscapedEquals;
}

// The length of "<scheme:...>" at the text's start, which the library reads as a link
// whatever backslashes it holds: a backslash there is no escape, so what
// follows it stays as it is. 0 where none starts.
qsizetype autolinkEnd(QByteArrayView text)
{
    qsizetype i = 1;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (i >= text.size() || !isLetter(text[i]))
        return 0;
    const qsizetype scheme = i;
    while (i < text.size()
        && (isLetter(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' || text[i] == '-'
            || text[i] == '.'))
        ++i;
    if (i - scheme < 2 || i - scheme > 32 || i >= text.size() || text[i] != ':')
        return 0;
    for (++i; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '>')
            return i + 1;
        if (c <= 0x20 || c == '<')
            return 0;
    }
    return 0;
}

// The first of the bytes `wanted` at or after `from`, or the end: eight
// bytes are looked at together, so a long text with few of them is passed
// over quickly.
template <char... wanted> qsizetype nextOf(QByteArrayView text, qsizetype from)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHigh = 0x8080808080808080;
    const char* data = text.data();
    const qsizetype n = text.size();
    qsizetype i = from;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        const auto has = [word](char c) {
            const std::uint64_t v = word ^ (kOnes * static_cast<unsigned char>(c));
            return (v - kOnes) & ~v & kHigh;
        };
        if ((has(wanted) | ...))
            break;
    }
    for (; i < n; ++i) {
        if (((data[i] == wanted) || ...))
            return i;
    }
    return n;
}

// Puts the stand-ins in, where the text escapes a "~" or "=", as edits in order.
StandIns putStandIns(QByteArrayView text, std::vector<Edit>& edits)
{
    StandIns standIns;
    const char* from = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = text.indexOf('\\'); i >= 0 && !standIns.escaped; i = text.indexOf('\\', i + 2))
        standIns.escaped = i + 1 < n && (from[i + 1] == '~' || from[i + 1] == '=');
    if (!standIns.escaped)
        return standIns;
    standIns.paired = text.contains(kEscapedTildeUtf8) || text.contains(kEscapedEqualsUtf8);
    qsizetype autolink = 0;
    for (qsizetype i = 0; (i = nextOf<'\\', '<', '\xE2'>(text, i)) < n; ++i) {
        const char c = from[i];
        if (standIns.paired && c == '\xE2' && i + 2 < n && from[i + 1] == '\xB8'
            && (from[i + 2] == '\xBA' || from[i + 2] == '\xBB')) {
            edits.push_back({i, 3, from[i + 2] == '\xBA' ? kPairedFirst : kPairedSecond});
            i += 2;
        } else if (c == '<' && i >= autolink) {
            autolink = i + autolinkEnd(text.sliced(i));
        } else if (c == '\\' && i + 1 < n && i >= autolink && (from[i + 1] == '~' || from[i + 1] == '=')) {
            const bool tilde = from[i + 1] == '~';
            edits.push_back({i, 2,
                standIns.paired ? (tilde ? kPairedTilde : kPairedEquals)
                                : (tilde ? kEscapedTildeUtf8 : kEscapedEqualsUtf8)});
            ++i;
        } else if (c == '\\' && i + 1 < n && from[i + 1] != '\xE2') {
            // An escaped backslash escapes nothing after it.
            ++i;
        }
    }
    return standIns;
}

// How a stand-in comes back: in text and in a destination the escaped mark
// itself, which the library read; in code and HTML, where a backslash escapes
// nothing, with the backslash.
enum class Restore { mark, backslash };

bool isStandIn(char16_t c, StandIns standIns)
{
    return (standIns.escaped && isEscapedStandIn(c))
        || (standIns.literal && (c == kLiteralStar || c == kLiteralUnderscore));
}

// Puts back the marks the stand-ins stand for in `text` from `from` on, in
// time in proportion to what follows `from`. The escaped marks put back as
// marks are listed in `escaped` (indexes in order), so that none pairs with
// another.
void restoreStandIns(std::vector<char16_t>& text, qsizetype from, StandIns standIns, Restore how,
    std::vector<qsizetype>* escaped = nullptr)
{
    if (!standIns.escaped && !standIns.literal)
        return;
    const auto first = std::find_if(
        text.begin() + from, text.end(), [standIns](char16_t c) { return isStandIn(c, standIns); });
    if (first == text.end())
        return;
    const std::vector<char16_t> tail(first, text.end());
    text.erase(first, text.end());
    const qsizetype n = qsizetype(tail.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = tail[std::size_t(i)];
        if (!isStandIn(c, standIns)) {
            text.push_back(c);
            continue;
        }
        if (!isEscapedStandIn(c)) {
            text.push_back(c == kLiteralStar ? u'*' : u'_');
            continue;
        }
        char16_t mark = c == kEscapedTilde ? u'~' : u'=';
        if (standIns.paired) {
            // Two dashes a mark; the library keeps them side by side.
            const char16_t second = i + 1 < n ? tail[std::size_t(i + 1)] : kEscapedTilde;
            ++i;
            if (c == kEscapedEquals) {
                text.push_back(second);
                continue;
            }
            mark = second == kEscapedTilde ? u'~' : u'=';
        }
        if (how == Restore::backslash)
            text.push_back(u'\\');
        else if (escaped)
            escaped->push_back(qsizetype(text.size()));
        text.push_back(mark);
    }
}

QString restored(QString text, StandIns standIns, Restore how)
{
    if ((!standIns.escaped && !standIns.literal)
        || std::none_of(
            text.begin(), text.end(), [standIns](QChar c) { return isStandIn(c.unicode(), standIns); }))
        return text;
    std::vector<char16_t> units(text.utf16(), text.utf16() + text.size());
    restoreStandIns(units, 0, standIns, how);
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

// What the library may take a character beside a delimiter for, as a set of
// classes: a byte of a longer sequence may be any of them.
constexpr unsigned kSpace = 1;
constexpr unsigned kPunctuation = 2;
constexpr unsigned kOther = 4;
constexpr unsigned kAnyClass = kSpace | kPunctuation | kOther;

unsigned classOf(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (u < 0x20 && u != '\t' && u != '\n' && u != '\f' && u != '\r'))
        return kAnyClass;
    if (u <= 0x20)
        return kSpace;
    return std::ispunct(u) ? kPunctuation : kOther;
}

// Whether a run with a character of a class in `before` before it and in
// `after` after it may be left-flanking (or, `right`, right-flanking).
bool mayFlank(unsigned before, unsigned after, bool right)
{
    if (right)
        std::swap(before, after);
    for (const unsigned b : {kSpace, kPunctuation, kOther}) {
        for (const unsigned a : {kSpace, kPunctuation, kOther}) {
            if ((before & b) && (after & a) && a != kSpace && (a != kPunctuation || b != kOther))
                return true;
        }
    }
    return false;
}

bool isBlockMarker(char c)
{
    return std::strchr(" \t>-+*_0123456789.)", c) && c != '\0';
}

struct MarkRun {
    qsizetype at = 0;
    qsizetype length = 0;
    unsigned before = 0;
    unsigned after = 0;
    // Only block markers before it on its line.
    bool leading = false;

    bool exact() const { return std::has_single_bit(before) && std::has_single_bit(after); }
    bool mayOpen() const { return mayFlank(before, after, false); }
    bool mayClose() const { return mayFlank(before, after, true); }
};

// The runs of `mark` in a stretch of whole lines.
std::vector<MarkRun> runsOf(QByteArrayView text, char mark)
{
    std::vector<MarkRun> runs;
    bool markersOnly = true;
    for (qsizetype i = 0; i < text.size();) {
        const char c = text[i];
        if (c != mark) {
            markersOnly = c == '\n' || c == '\r' || (markersOnly && isBlockMarker(c));
            ++i;
            continue;
        }
        MarkRun run;
        run.at = i;
        while (i < text.size() && text[i] == mark)
            ++i;
        run.length = i - run.at;
        // The library sees a line's start as a line break, whatever
        // markers of blocks stood before it.
        run.before = run.at == 0 ? kSpace : classOf(text[run.at - 1]);
        if (markersOnly && run.before != kSpace)
            run.before |= kSpace;
        run.after = i == text.size() ? kSpace : classOf(text[i]);
        run.leading = markersOnly;
        runs.push_back(run);
    }
    return runs;
}

// Which of the runs pair with none. Where their classes are known, no run
// both opens and closes and nothing hides a mark (code, links), a closer
// takes the nearest openers, as the library pairs them; else only a mark no
// opener of which comes before a closer is sure to pair with none.
std::vector<bool> unpaired(const std::vector<MarkRun>& runs, char mark, bool plain)
{
    std::vector<bool> alone(runs.size(), false);
    bool exact = plain;
    for (const MarkRun& run : runs)
        exact = exact && run.exact();
    const auto opens = [mark](const MarkRun& run) {
        const bool left = run.mayOpen();
        return mark == '*' ? left : left && (!run.mayClose() || run.before == kPunctuation);
    };
    const auto closes = [mark](const MarkRun& run) {
        const bool right = run.mayClose();
        return mark == '*' ? right : right && (!run.mayOpen() || run.after == kPunctuation);
    };
    if (exact) {
        std::vector<std::pair<std::size_t, qsizetype>> openers;
        std::vector<bool> paired(runs.size(), false);
        for (std::size_t i = 0; i < runs.size() && exact; ++i) {
            const MarkRun& run = runs[i];
            exact = !(opens(run) && closes(run));
            qsizetype left = run.length;
            if (closes(run)) {
                while (left > 0 && !openers.empty()) {
                    auto& [opener, room] = openers.back();
                    const qsizetype used = left >= 2 && room >= 2 ? 2 : 1;
                    paired[opener] = paired[i] = true;
                    room -= used;
                    left -= used;
                    if (room == 0)
                        openers.pop_back();
                }
            } else if (opens(run)) {
                openers.emplace_back(i, left);
            }
        }
        if (exact) {
            for (std::size_t i = 0; i < runs.size(); ++i)
                alone[i] = !paired[i];
            return alone;
        }
    }
    bool opener = false;
    for (const MarkRun& run : runs) {
        if (opener && run.mayClose())
            return alone;
        opener = opener || run.mayOpen();
    }
    alone.assign(runs.size(), true);
    return alone;
}

// Where the stretch of lines from `from` ends: at the next blank line after
// one that is not, where every paragraph ends, or at the end.
qsizetype stretchEnd(QByteArrayView text, qsizetype from)
{
    bool seenText = false;
    for (qsizetype line = from; line < text.size();) {
        qsizetype end = text.indexOf('\n', line);
        if (end < 0)
            end = text.size();
        // A lone CR ends no line here: the stretch goes on, which only leaves more marks as they are.
        const bool blank = std::all_of(text.begin() + line, text.begin() + end,
            [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
        if (blank && seenText)
            return line;
        seenText = seenText || !blank;
        line = end + 1;
    }
    return text.size();
}

// Puts the stand-ins in for the runs that pair with none, as edits in
// order; whether it did.
bool putLiteralStandIns(QByteArrayView text, std::vector<Edit>& edits)
{
    if (text.contains('<') || text.contains(kLiteralStarUtf8) || text.contains(kLiteralUnderscoreUtf8))
        return false;
    // A reference's label matches its use only as written: where there may
    // be references, a mark stands in everywhere or nowhere.
    const bool whole = text.contains("]:");
    const std::size_t first = edits.size();
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = whole ? text.size() : stretchEnd(text, start);
        const QByteArrayView stretch = text.sliced(start, end - start);
        const bool plain = !whole && !stretch.contains('`') && !stretch.contains('[');
        std::vector<Edit> found;
        for (const char mark : {'*', '_'}) {
            const char escaped[] = {'\\', mark};
            if (!stretch.contains(mark) || stretch.contains(QByteArrayView(escaped, 2)))
                continue;
            const std::vector<MarkRun> runs = runsOf(stretch, mark);
            const std::vector<bool> alone = unpaired(runs, mark, plain);
            if (whole
                && std::any_of(runs.begin(), runs.end(), [](const MarkRun& run) { return run.leading; }))
                continue;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (!alone[i] || runs[i].leading)
                    continue;
                for (qsizetype k = 0; k < runs[i].length; ++k)
                    found.push_back(
                        {start + runs[i].at + k, 1, mark == '*' ? kLiteralStarUtf8 : kLiteralUnderscoreUtf8});
            }
        }
        // Both marks' edits, in order.
        std::sort(found.begin(), found.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
        edits.insert(edits.end(), found.begin(), found.end());
        start = end;
    }
    return edits.size() > first;
}

// The library allocates a node and a buffer for every piece of a document,
// half a million for a large file, and frees little before the whole is read:
// it all comes from a few large blocks of zeroed pages, let go at once. The
// pages are the cost: a fresh process takes a fault for each one it touches,
// so the blocks are asked for in huge pages where the system gives them, and
// what the library frees is handed out again. The library's allocator takes
// no context, so the blocks belong to the thread.
class NodeArena {
public:
    NodeArena() { s_current = this; }
    ~NodeArena()
    {
        s_current = nullptr;
        for (const Block& block : m_blocks)
            ::munmap(block.start, block.size);
    }
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

    static cmark_mem* memory()
    {
        static cmark_mem mem {&NodeArena::calloc, &NodeArena::realloc, &NodeArena::free};
        return &mem;
    }

    // From now on what the library frees is not handed out again: the pages
    // of nothing but freed allocations go back to the system, so that a
    // document freed as it is read gives its pages back as its paragraphs
    // are made.
    void drain()
    {
        m_draining = true;
        for (Block& block : m_blocks) {
            for (std::size_t i = 0; i < block.live.size(); ++i) {
                if (block.live[i] == 0)
                    giveBack(block, i);
            }
        }
    }

private:
    // Each allocation is preceded by its size, so that a buffer can grow and a
    // freed one be handed out again; nothing the library keeps needs more than
    // eight-byte alignment.
    static constexpr std::size_t kHeader = 8;
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    static constexpr std::size_t kFirstBlock = std::size_t(4) << 20;
    static constexpr std::size_t kLargestBlock = std::size_t(64) << 20;
    // Freed allocations by size: class k holds sizes from 2^k up to 2^(k+1).
    static constexpr int kClasses = 48;

    struct Block {
        void* start = nullptr;
        std::size_t size = 0;
        // Of each huge page, how many allocations reach into it.
        std::vector<std::uint32_t> live;

        char* begin() const { return static_cast<char*>(start); }
        bool holds(const char* p) const { return p >= begin() && p < begin() + size; }
    };

    static std::size_t rounded(std::size_t n) { return std::max<std::size_t>((n + 7) & ~std::size_t(7), 8); }
    static std::size_t& sizeOf(char* allocation)
    {
        return *reinterpret_cast<std::size_t*>(allocation - kHeader);
    }
    static int classOf(std::size_t size) { return std::bit_width(size) - 1; }

    // Zeroed pages, on a huge-page boundary so that the system may back them with huge pages.
    char* map(std::size_t size)
    {
        const std::size_t mapped = size + kHugePage;
        void* start = ::mmap(
            nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (start == MAP_FAILED)
            std::abort(); // as the library does when memory runs out
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        const std::uintptr_t aligned = (address + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        if (aligned > address)
            ::munmap(start, aligned - address);
        if (const std::size_t tail = address + mapped - (aligned + size))
            ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
        ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
        m_blocks.push_back(
            {reinterpret_cast<void*>(aligned), size, std::vector<std::uint32_t>(size / kHugePage, 0)});
        return reinterpret_cast<char*>(aligned);
    }

    Block& blockOf(const char* p)
    {
        // The newest block is the likeliest, and there are few.
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
            if (it->holds(p))
                return *it;
        }
        std::abort();
    }

    // Counts an allocation of `room` bytes at `allocation` in (`by` 1) or out (-1) of its pages.
    void count(char* allocation, std::size_t room, int by)
    {
        Block& block = blockOf(allocation);
        const std::size_t first = std::size_t(allocation - kHeader - block.begin()) / kHugePage;
        const std::size_t last = std::size_t(allocation + room - 1 - block.begin()) / kHugePage;
        for (std::size_t i = first; i <= last && i < block.live.size(); ++i) {
            block.live[i] += std::uint32_t(by);
            if (m_draining && block.live[i] == 0)
                giveBack(block, i);
        }
    }

    // Not the page new allocations are cut from, which would be zeroed again at once.
    void giveBack(Block& block, std::size_t page) const
    {
        char* start = block.begin() + page * kHugePage;
        if (m_next && start <= m_next && m_next < start + kHugePage)
            return;
        ::madvise(start, kHugePage, MADV_DONTNEED);
    }

    char* allocate(std::size_t size)
    {
        const std::size_t room = rounded(size);
        // A freed allocation of a class above the size's fits it whole.
        const int wanted = classOf(room) + (std::has_single_bit(room) ? 0 : 1);
        for (int k = wanted; !m_draining && k < std::min(wanted + 2, kClasses); ++k) {
            if (char* reused = m_free[k]) {
                m_free[k] = *reinterpret_cast<char**>(reused);
                std::memset(reused, 0, room);
                count(reused, sizeOf(reused), 1);
                return reused;
            }
        }
        const std::size_t needed = room + kHeader;
        if (m_left < needed) {
            const std::size_t grown
                = m_blocks.empty() ? kFirstBlock : std::min(m_blocks.back().size * 2, kLargestBlock);
            const std::size_t block = std::max(needed + kHugePage - 1, grown) & ~(kHugePage - 1);
            m_next = map(block);
            m_left = block;
        }
        char* out = m_next + kHeader;
        sizeOf(out) = room;
        m_next += needed;
        m_left -= needed;
        m_last = out;
        count(out, room, 1);
        return out;
    }

    void release(char* allocation)
    {
        const std::size_t size = sizeOf(allocation);
        count(allocation, size, -1);
        if (m_draining)
            return;
        // The newest allocation gives its room back to the block, zeroed as the block came.
        if (allocation == m_last) {
            std::memset(allocation - kHeader, 0, size + kHeader);
            m_next -= size + kHeader;
            m_left += size + kHeader;
            m_last = nullptr;
            return;
        }
        const int k = std::min(classOf(size), kClasses - 1);
        *reinterpret_cast<char**>(allocation) = m_free[k];
        m_free[k] = allocation;
    }

    static void* calloc(std::size_t count, std::size_t size)
    {
        return s_current->allocate(count * size);
    }

    static void* realloc(void* old, std::size_t size)
    {
        NodeArena& arena = *s_current;
        if (!old)
            return arena.allocate(size);
        char* bytes = static_cast<char*>(old);
        std::size_t& had = sizeOf(bytes);
        if (size <= had)
            return old;
        // The newest allocation grows where it stands while its block has room.
        const std::size_t more = rounded(size) - had;
        if (bytes == arena.m_last && more <= arena.m_left) {
            const std::size_t before = had;
            arena.m_left -= more;
            arena.m_next += more;
            had = rounded(size);
            arena.count(bytes, had, 1);
            arena.count(bytes, before, -1);
            return old;
        }
        char* out = arena.allocate(size);
        std::memcpy(out, old, had);
        arena.release(bytes);
        return out;
    }

    static void free(void* allocation)
    {
        if (allocation)
            s_current->release(static_cast<char*>(allocation));
    }

    static thread_local NodeArena* s_current;
    std::vector<Block> m_blocks;
    char* m_next = nullptr;
    std::size_t m_left = 0;
    char* m_last = nullptr;
    char* m_free[kClasses] = {};
    bool m_draining = false;
};

thread_local NodeArena* NodeArena::s_current = nullptr;

struct IterFree {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

QString utf8Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// MARK: Inline content

// Appends UTF-8 as UTF-16 units; a byte that starts no well-formed sequence
// gives U+FFFD, though the library hands out nothing but well-formed text.
void appendUtf8(std::vector<char16_t>& out, const char* text)
{
    if (!text)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + std::strlen(text);
    // Grown as a vector grows, whatever the pieces: reserving each one's
    // size alone would copy the whole paragraph so far for every piece.
    const std::size_t from = out.size();
    const std::size_t needed = from + std::size_t(end - p);
    if (needed > out.capacity())
        out.reserve(std::max(needed, out.capacity() * 2));
    // Room for one unit a byte, which is the most UTF-8 gives; written in place.
    out.resize(needed);
    char16_t* to = out.data() + from;
    while (p < end) {
        if (*p < 0x80) {
            *to++ = *p++;
            continue;
        }
        char32_t cp = Utf::kReplacement;
        const int consumed = Utf::decodeOne(p, end, cp);
        p += consumed > 0 ? consumed : 1;
        if (consumed <= 0)
            cp = Utf::kReplacement;
        if (cp >= 0x10000) {
            *to++ = QChar::highSurrogate(cp);
            *to++ = QChar::lowSurrogate(cp);
        } else {
            *to++ = char16_t(cp);
        }
    }
    out.resize(std::size_t(to - out.data()));
}

// HTML tags that mean something to a note; every other tag goes and its text stays.
enum class HtmlTag {
    none,
    bold,
    italic,
    underline,
    strike,
    highlight,
    lineBreak,
    link,
    raised,
    lowered,
    image
};

struct ReadTag {
    HtmlTag tag = HtmlTag::none;
    bool closing = false;
    // Just after the name, where the attributes start.
    qsizetype attributes = 0;
};

ReadTag readTag(QStringView tag)
{
    ReadTag out;
    qsizetype i = 1;
    if (i < tag.size() && tag[i] == u'/') {
        out.closing = true;
        ++i;
    }
    const qsizetype start = i;
    while (i < tag.size() && (tag[i].isLetterOrNumber() || tag[i] == u'-'))
        ++i;
    out.attributes = i;
    const QString name = tag.sliced(start, i - start).toString().toLower();
    static const QHash<QString, HtmlTag> kTags {{QStringLiteral("b"), HtmlTag::bold},
        {QStringLiteral("strong"), HtmlTag::bold}, {QStringLiteral("i"), HtmlTag::italic},
        {QStringLiteral("em"), HtmlTag::italic}, {QStringLiteral("u"), HtmlTag::underline},
        {QStringLiteral("ins"), HtmlTag::underline}, {QStringLiteral("s"), HtmlTag::strike},
        {QStringLiteral("del"), HtmlTag::strike}, {QStringLiteral("strike"), HtmlTag::strike},
        {QStringLiteral("mark"), HtmlTag::highlight}, {QStringLiteral("br"), HtmlTag::lineBreak},
        {QStringLiteral("a"), HtmlTag::link}, {QStringLiteral("sup"), HtmlTag::raised},
        {QStringLiteral("sub"), HtmlTag::lowered}, {QStringLiteral("img"), HtmlTag::image}};
    out.tag = kTags.value(name, HtmlTag::none);
    return out;
}

// The value of one attribute of a tag the library took for an HTML tag, so
// that its names and quotes are well formed; entities decoded.
std::optional<QString> tagAttribute(QStringView tag, qsizetype from, QStringView wanted)
{
    const auto isSpace = [](QChar c) { return NoteImport::isHtmlSpace(c); };
    qsizetype i = from;
    const auto skipSpace = [&] {
        while (i < tag.size() && isSpace(tag[i]))
            ++i;
    };
    for (;;) {
        skipSpace();
        const qsizetype nameStart = i;
        while (i < tag.size() && !isSpace(tag[i]) && tag[i] != u'=' && tag[i] != u'>' && tag[i] != u'/')
            ++i;
        if (i == nameStart)
            return std::nullopt;
        const QStringView name = tag.sliced(nameStart, i - nameStart);
        skipSpace();
        QStringView value;
        if (i < tag.size() && tag[i] == u'=') {
            ++i;
            skipSpace();
            if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                const qsizetype close = tag.indexOf(tag[i], i + 1);
                const qsizetype end = close < 0 ? tag.size() : close;
                value = tag.sliced(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const qsizetype start = i;
                while (i < tag.size() && !isSpace(tag[i]) && tag[i] != u'>')
                    ++i;
                value = tag.sliced(start, i - start);
            }
        }
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return NoteImport::decodeEntities(value, true);
    }
}

// A run's style while it is read; a link is an index into the paragraph's links.
struct RunStyle {
    int link = -1;
    bool bold : 1 = false;
    bool italic : 1 = false;
    bool underline : 1 = false;
    bool strike : 1 = false;
    bool highlight : 1 = false;
    bool mono : 1 = false;
    bool operator==(const RunStyle&) const = default;
};

// The runs of one paragraph or heading. "~~" and "==" are not CommonMark, so
// the library leaves them in the text; they pair up here, within the block,
// as the note file's own reader pairs them. The text of every piece goes into
// one buffer, kept from paragraph to paragraph, and each run takes its text
// from there in one piece. Everything here takes time in proportion to what
// the paragraph holds, however many pieces, links or marks that is.
class InlineRuns {
public:
    // `standIns`: those the text holds.
    void start(bool tableRows, StandIns standIns)
    {
        m_tableRows = tableRows;
        m_standIns = standIns;
        m_text.clear();
        m_escaped.clear();
        m_pieces.clear();
        m_mergeFrom = 0;
        m_linkNames.clear();
        m_linkIndexes.clear();
        m_links.clear();
        m_images.clear();
        m_shifts.clear();
        m_pendingShift.reset();
        m_afterShift = false;
        m_bold = 0;
        m_italic = 0;
        std::fill(std::begin(m_tags), std::end(m_tags), 0);
    }

    void enter(cmark_node* node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            addText(cmark_node_get_literal(node), cmark_node_next(node) != nullptr);
            break;
        case CMARK_NODE_CODE: {
            RunStyle mono = style();
            mono.mono = true;
            const std::size_t from = m_text.size();
            appendUtf8(m_text, cmark_node_get_literal(node));
            restoreStandIns(m_text, qsizetype(from), m_standIns, Restore::backslash);
            addPiece(from, mono);
            break;
        }
        case CMARK_NODE_SOFTBREAK:
            add(m_tableRows ? u"\u2028" : u" ");
            break;
        case CMARK_NODE_LINEBREAK:
            add(u"\u2028");
            break;
        case CMARK_NODE_HTML_INLINE:
            addTag(restored(utf8Text(cmark_node_get_literal(node)), m_standIns, Restore::backslash));
            break;
        case CMARK_NODE_EMPH:
            ++m_italic;
            break;
        case CMARK_NODE_STRONG:
            ++m_bold;
            break;
        case CMARK_NODE_LINK: {
            const QString url = urlOf(node);
            // A note holds no link to nowhere: the text stays as it was written.
            if (url.isEmpty())
                add(u"[");
            m_links.push_back({linkIndex(url), false, url.isEmpty()});
            break;
        }
        case CMARK_NODE_IMAGE:
            // The note shows no pictures from elsewhere inline: an image is its
            // description linked to it, or inside a link (a badge) to that link.
            m_images.push_back(m_pieces.size());
            m_mergeFrom = m_pieces.size();
            m_links.push_back({imageLink(urlOf(node)), false, false});
            break;
        default:
            break;
        }
    }

    void exit(cmark_node* node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_EMPH:
            --m_italic;
            break;
        case CMARK_NODE_STRONG:
            --m_bold;
            break;
        case CMARK_NODE_IMAGE: {
            // Without a description, the file's name stands for it.
            const bool described = std::any_of(m_pieces.begin() + qsizetype(m_images.back()), m_pieces.end(),
                [](const Piece& piece) { return piece.length > 0; });
            m_images.pop_back();
            if (!described)
                add(fileNameOf(urlOf(node)));
            closeLink(false);
            break;
        }
        case CMARK_NODE_LINK:
            closeLink(false);
            break;
        default:
            break;
        }
    }

    RunList finish()
    {
        m_pendingShift.reset();
        pairMarkers();
        trimEdges();
        qsizetype count = 0;
        const RunStyle* last = nullptr;
        for (const Piece& piece : m_pieces) {
            if (piece.length > 0 && (!last || !(piece.style == *last))) {
                ++count;
                last = &piece.style;
            }
        }
        RunList runs;
        runs.reserve(count);
        for (std::size_t i = 0; i < m_pieces.size();) {
            if (m_pieces[i].length == 0) {
                ++i;
                continue;
            }
            const RunStyle s = m_pieces[i].style;
            std::size_t end = i + 1;
            qsizetype length = m_pieces[i].length;
            for (; end < m_pieces.size() && (m_pieces[end].length == 0 || m_pieces[end].style == s); ++end)
                length += m_pieces[end].length;
            QString text(length, Qt::Uninitialized);
            char16_t* to = reinterpret_cast<char16_t*>(text.data());
            for (; i < end; ++i) {
                const Piece& p = m_pieces[i];
                to = std::copy_n(m_text.data() + p.start, p.length, to);
            }
            runs.append(Run(std::move(text), s.bold, s.italic, s.underline, s.strike,
                s.link >= 0 ? std::optional(m_linkNames[std::size_t(s.link)]) : std::nullopt, std::nullopt,
                s.highlight ? std::optional(QStringLiteral("yellow")) : std::nullopt,
                s.mono ? std::optional(QStringLiteral("mono")) : std::nullopt));
        }
        return runs;
    }

private:
    // Small, as a paragraph may hold millions of them; its text is far shorter than 2^32 units.
    struct Piece {
        quint32 start = 0;
        quint32 length = 0;
        RunStyle style;
        // '~' or '=' for a pair of them that may open or close a style.
        char16_t marker = 0;
        bool canOpen = false;
        bool canClose = false;
    };

    struct OpenLink {
        int index = -1;
        bool html = false;
        // "[text]()", written back around its text.
        bool empty = false;
    };

    // Raised or lowered text, and what stood before it.
    struct OpenShift {
        // The piece the mark before it goes in, empty until the text is known.
        std::size_t mark = 0;
        char32_t before = 0;
        bool lowered = false;
        RunStyle style;
    };

    // Raised or lowered text written "^2" whose term would run on into what
    // comes next ("x^2y"): then it takes parentheses.
    struct PendingShift {
        std::size_t mark = 0;
        QString marks;
        RunStyle style;
    };

    RunStyle style() const
    {
        RunStyle s;
        s.bold = m_bold + m_tags[int(HtmlTag::bold)] > 0;
        s.italic = m_italic + m_tags[int(HtmlTag::italic)] > 0;
        s.underline = m_tags[int(HtmlTag::underline)] > 0;
        s.strike = m_tags[int(HtmlTag::strike)] > 0;
        s.highlight = m_tags[int(HtmlTag::highlight)] > 0;
        s.link = m_links.empty() ? -1 : m_links.back().index;
        return s;
    }

    QString urlOf(cmark_node* node) const
    {
        return restored(utf8Text(cmark_node_get_url(node)), m_standIns, Restore::mark);
    }

    // A paragraph's few links are looked through; a table of them is made
    // only for many, so that many links cost no more each than a few.
    int linkIndex(const QString& url)
    {
        if (url.isEmpty())
            return -1;
        constexpr std::size_t kLookedThrough = 16;
        if (m_linkNames.size() < kLookedThrough) {
            const auto found = std::find(m_linkNames.begin(), m_linkNames.end(), url);
            if (found != m_linkNames.end())
                return int(found - m_linkNames.begin());
        } else {
            if (m_linkIndexes.isEmpty()) {
                for (std::size_t i = 0; i < m_linkNames.size(); ++i)
                    m_linkIndexes.insert(m_linkNames[i], int(i));
            }
            const auto found = m_linkIndexes.constFind(url);
            if (found != m_linkIndexes.constEnd())
                return *found;
            m_linkIndexes.insert(url, int(m_linkNames.size()));
        }
        m_linkNames.push_back(url);
        return int(m_linkNames.size() - 1);
    }

    // An image links to the link around it, or else to itself.
    int imageLink(const QString& source)
    {
        return !m_links.empty() && m_links.back().index >= 0 ? m_links.back().index : linkIndex(source);
    }

    static QString fileNameOf(const QString& source)
    {
        const QString name = QUrl(source).fileName();
        return name.isEmpty() ? source : name;
    }

    void closeLink(bool html)
    {
        for (auto it = m_links.end(); it != m_links.begin();) {
            --it;
            if (it->html != html)
                continue;
            const bool empty = it->empty;
            m_links.erase(it);
            if (empty)
                add(u"]()");
            return;
        }
    }

    // Text right after the last piece, in its style, goes into it: a long
    // paragraph of plain text is a few pieces, however many nodes it came in.
    // A piece that starts an image's text or raised text stays apart.
    void pushPiece(const Piece& piece)
    {
        if (!m_pieces.empty() && m_pieces.size() > m_mergeFrom) {
            Piece& last = m_pieces.back();
            if (!last.marker && last.length > 0 && last.style == piece.style
                && last.start + last.length == piece.start) {
                last.length += piece.length;
                return;
            }
        }
        m_pieces.push_back(piece);
    }

    void addPiece(std::size_t from, const RunStyle& style)
    {
        if (m_text.size() > from) {
            shown(from);
            pushPiece(Piece {quint32(from), quint32(m_text.size() - from), style});
        }
    }

    void add(QStringView text, const RunStyle& style)
    {
        const std::size_t from = m_text.size();
        m_text.insert(m_text.end(), text.utf16(), text.utf16() + text.size());
        addPiece(from, style);
    }

    void add(QStringView text) { add(text, style()); }

    void addTag(const QString& tag)
    {
        const ReadTag read = readTag(tag);
        switch (read.tag) {
        case HtmlTag::none:
            break;
        case HtmlTag::lineBreak:
            if (!read.closing)
                add(u"\u2028");
            break;
        case HtmlTag::link:
            if (read.closing) {
                closeLink(true);
            } else {
                const std::optional<QString> href = tagAttribute(tag, read.attributes, u"href");
                const std::optional<QString> link = href ? NoteImport::keptLink(*href) : std::nullopt;
                m_links.push_back({link ? linkIndex(*link) : -1, true, false});
            }
            break;
        case HtmlTag::raised:
        case HtmlTag::lowered:
            shift(read);
            break;
        case HtmlTag::image:
            if (!read.closing)
                addImage(tag, read.attributes);
            break;
        default: {
            int& open = m_tags[int(read.tag)];
            open = read.closing ? std::max(0, open - 1) : open + 1;
            break;
        }
        }
    }

    // As an image written in Markdown: its description, or else its file's name,
    // linked to the link around it or to itself.
    void addImage(const QString& tag, qsizetype attributes)
    {
        const QString source = NoteImport::keptLink(tagAttribute(tag, attributes, u"src").value_or(QString()))
                                   .value_or(QString());
        QString text = tagAttribute(tag, attributes, u"alt").value_or(QString()).simplified();
        if (text.isEmpty() && !source.isEmpty())
            text = fileNameOf(source);
        RunStyle s = style();
        s.link = imageLink(source);
        add(text, s);
    }

    // The mark goes in a piece kept empty before the raised text, filled in
    // once the text is known: pieces are never moved to make room.
    void shift(const ReadTag& read)
    {
        const bool lowered = read.tag == HtmlTag::lowered;
        if (!read.closing) {
            // Another raised or lowered text right after one: the first ends in ")".
            const bool chained = m_afterShift || m_pendingShift;
            closePendingShift(true);
            m_shifts.push_back({m_pieces.size(), chained ? U'x' : lastCodePoint(), lowered, style()});
            m_pieces.push_back(Piece {quint32(m_text.size()), 0, style()});
            m_mergeFrom = m_pieces.size();
            return;
        }
        auto open = std::find_if(m_shifts.rbegin(), m_shifts.rend(),
            [lowered](const OpenShift& s) { return s.lowered == lowered; });
        if (open == m_shifts.rend())
            return;
        const OpenShift shifted = *open;
        m_shifts.erase(std::next(open).base());
        closePendingShift(false);
        QString shown;
        for (std::size_t i = shifted.mark; i < m_pieces.size(); ++i)
            shown += QStringView(m_text.data() + m_pieces[i].start, m_pieces[i].length);
        const NoteImport::ShiftMarks marks = NoteImport::shiftMarks(shifted.before, shown, lowered);
        if (marks.before.isEmpty())
            return;
        // The mark goes next to the term: white space inside before it goes.
        for (std::size_t i = shifted.mark + 1; i < m_pieces.size(); ++i) {
            Piece& piece = m_pieces[i];
            while (piece.length > 0 && NoteImport::isHtmlSpace(QChar(m_text[std::size_t(piece.start)]))) {
                ++piece.start;
                --piece.length;
            }
            if (piece.length > 0)
                break;
        }
        fillMark(shifted.mark, marks.before, shifted.style);
        if (!marks.after.isEmpty())
            add(marks.after, shifted.style);
        else if (!NoteImport::isHtmlSpace(lastUnit()) && lastUnit() != u')')
            m_pendingShift = PendingShift {shifted.mark, marks.before, shifted.style};
        m_afterShift = true;
    }

    void fillMark(std::size_t mark, QStringView text, const RunStyle& style)
    {
        const std::size_t from = m_text.size();
        m_text.insert(m_text.end(), text.utf16(), text.utf16() + text.size());
        m_pieces[mark] = Piece {quint32(from), quint32(text.size()), style};
    }

    // What comes after raised text, from `at` in the text, decides whether
    // it takes parentheses.
    void shown(std::size_t at)
    {
        if (m_pendingShift) {
            const QStringView next(
                m_text.data() + at, qsizetype(std::min<std::size_t>(2, m_text.size() - at)));
            closePendingShift(NoteImport::joinsRaisedTerm(next));
        }
        m_afterShift = false;
    }

    void closePendingShift(bool parentheses)
    {
        if (!m_pendingShift)
            return;
        const PendingShift pending = *std::exchange(m_pendingShift, std::nullopt);
        if (!parentheses)
            return;
        fillMark(pending.mark, pending.marks + u'(', pending.style);
        const std::size_t from = m_text.size();
        m_text.push_back(u')');
        m_pieces.push_back(Piece {quint32(from), 1, pending.style});
    }

    // The last character of the text so far; 0 for none.
    char32_t lastCodePoint() const
    {
        for (auto it = m_pieces.rbegin(); it != m_pieces.rend(); ++it) {
            if (it->length == 0)
                continue;
            const char16_t* units = m_text.data() + it->start;
            const char16_t last = units[it->length - 1];
            if (QChar::isLowSurrogate(last) && it->length > 1
                && QChar::isHighSurrogate(units[it->length - 2]))
                return QChar::surrogateToUcs4(units[it->length - 2], last);
            return last;
        }
        return 0;
    }

    QChar lastUnit() const
    {
        for (auto it = m_pieces.rbegin(); it != m_pieces.rend(); ++it) {
            if (it->length > 0)
                return m_text[std::size_t(it->start + it->length - 1)];
        }
        return u' ';
    }

    // Whether the mark at `i` in the text is one of `c`, and not an escaped one.
    bool isMark(std::size_t i, char16_t c, std::size_t escapedFrom) const
    {
        return m_text[i] == c
            && !std::binary_search(m_escaped.begin() + qsizetype(escapedFrom), m_escaped.end(), qsizetype(i));
    }

    void addText(const char* utf8, bool moreAfter)
    {
        const std::size_t begin = m_text.size();
        appendUtf8(m_text, utf8);
        const std::size_t escapedFrom = m_escaped.size();
        restoreStandIns(m_text, qsizetype(begin), m_standIns, Restore::mark, &m_escaped);
        const std::size_t end = m_text.size();
        if (end == begin)
            return;
        shown(begin);
        const RunStyle s = style();
        std::size_t from = begin;
        for (std::size_t i = begin; i + 1 < end; ++i) {
            const char16_t c = m_text[i];
            if ((c != u'~' && c != u'=') || !isMark(i, c, escapedFrom) || !isMark(i + 1, c, escapedFrom)
                || (i > begin && isMark(i - 1, c, escapedFrom))
                || (i + 2 < end && isMark(i + 2, c, escapedFrom)))
                continue;
            if (i > from)
                pushPiece(Piece {quint32(from), quint32(i - from), s});
            const QChar before = i > begin ? QChar(m_text[i - 1]) : lastUnit();
            const QChar after = i + 2 < end ? QChar(m_text[i + 2]) : (moreAfter ? QChar(u'x') : QChar(u' '));
            Piece marker {quint32(i), 2, s, c};
            marker.canOpen = !after.isSpace();
            marker.canClose = !before.isSpace();
            m_pieces.push_back(marker);
            from = i + 2;
            ++i;
        }
        if (end > from)
            pushPiece(Piece {quint32(from), quint32(end - from), s});
    }

    // Tags that went can leave white space at a block's ends, which no reader shows.
    void trimEdges()
    {
        for (Piece& piece : m_pieces) {
            while (piece.length > 0 && isSpaceOrTab(m_text[std::size_t(piece.start)])) {
                ++piece.start;
                --piece.length;
            }
            if (piece.length > 0)
                break;
        }
        for (auto it = m_pieces.rbegin(); it != m_pieces.rend(); ++it) {
            while (it->length > 0 && isSpaceOrTab(m_text[std::size_t(it->start + it->length - 1)]))
                --it->length;
            if (it->length > 0)
                break;
        }
    }

    // Pairs each closing marker with the nearest open one of its kind; pairs
    // style what lies between them, in one pass however many there are.
    void pairMarkers()
    {
        std::vector<qsizetype> open[2];
        std::vector<int> change[2];
        bool any = false;
        for (qsizetype i = 0; i < qsizetype(m_pieces.size()); ++i) {
            Piece& p = m_pieces[std::size_t(i)];
            if (!p.marker)
                continue;
            const int k = p.marker == u'~' ? 0 : 1;
            if (p.canClose && !open[k].empty()) {
                const qsizetype opener = open[k].back();
                open[k].pop_back();
                if (!any) {
                    change[0].assign(m_pieces.size() + 1, 0);
                    change[1].assign(m_pieces.size() + 1, 0);
                    any = true;
                }
                ++change[k][std::size_t(opener)];
                --change[k][std::size_t(i)];
                m_pieces[std::size_t(opener)].length = 0;
                p.length = 0;
            } else if (p.canOpen) {
                open[k].push_back(i);
            }
        }
        if (!any)
            return;
        int depth[2] = {0, 0};
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            depth[0] += change[0][i];
            depth[1] += change[1][i];
            if (depth[0] > 0)
                m_pieces[i].style.strike = true;
            if (depth[1] > 0)
                m_pieces[i].style.highlight = true;
        }
    }

    bool m_tableRows = false;
    StandIns m_standIns;
    std::vector<char16_t> m_text;
    // Where the text holds an escaped mark, in order.
    std::vector<qsizetype> m_escaped;
    std::vector<Piece> m_pieces;
    // Pieces before this one are not added to.
    std::size_t m_mergeFrom = 0;
    std::vector<QString> m_linkNames;
    QHash<QString, int> m_linkIndexes;
    std::vector<OpenLink> m_links;
    // Where the description of each open image starts.
    std::vector<std::size_t> m_images;
    std::vector<OpenShift> m_shifts;
    std::optional<PendingShift> m_pendingShift;
    // Nothing has come since raised or lowered text ended.
    bool m_afterShift = false;
    int m_bold = 0;
    int m_italic = 0;
    int m_tags[int(HtmlTag::image) + 1] = {};
};

// A bullet whose text opens with "[ ]" or "[x]" is a check item.
std::optional<bool> takeCheckBox(RunList& runs)
{
    if (runs.isEmpty())
        return std::nullopt;
    const QString& text = runs.front().text;
    if (text.size() < 3 || text[0] != u'[' || text[2] != u']'
        || (text[1] != u' ' && text[1] != u'x' && text[1] != u'X')
        || (text.size() > 3 && !isSpaceOrTab(text[3].unicode())))
        return std::nullopt;
    const bool checked = text[1] != u' ';
    runs.front().text.remove(0, std::min<qsizetype>(4, text.size()));
    if (runs.front().text.isEmpty()) {
        RunList rest;
        for (qsizetype i = 1; i < runs.size(); ++i)
            rest.append(runs[i]);
        runs = std::move(rest);
    }
    return checked;
}

// MARK: Blocks

struct ReadItem {
    BlockKind kind = BlockKind::bullet;
    qint64 level = 0;
    qint64 number = 0;
    // Its first paragraph, which carries the marker, is still to come.
    bool waiting = true;
};

struct ListState {
    bool ordered = false;
    qint64 next = 1;
};

// How far a read has come: feeding the library is the first part, walking
// what it made the rest, told when it moves on by a hundredth.
class ReadProgress {
public:
    static constexpr double kFed = 0.3;

    explicit ReadProgress(const std::function<void(double)>& tell)
        : m_tell(tell)
    {
    }

    void fed(qsizetype bytes, qsizetype of) { at(kFed * double(bytes) / double(std::max<qsizetype>(of, 1))); }
    void walked(qsizetype line, qsizetype of)
    {
        at(kFed + (1 - kFed) * double(line) / double(std::max<qsizetype>(of, 1)));
    }
    void done() { at(1); }
    bool wanted() const { return bool(m_tell); }

private:
    void at(double fraction)
    {
        if (!m_tell || (fraction < m_told + 0.01 && fraction < 1) || fraction <= m_told)
            return;
        m_told = fraction;
        m_tell(fraction);
    }

    const std::function<void(double)>& m_tell;
    double m_told = 0;
};

class ImportReader {
public:
    // `edits`: where the library read the source otherwise, in order.
    ImportReader(
        QByteArrayView source, const std::vector<Edit>& edits, StandIns standIns, ReadProgress& progress)
        : m_source(source)
        , m_edits(edits)
        , m_standIns(standIns)
        , m_progress(progress)
    {
        // Lines end as the library ends them: at LF, CR LF or CR.
        m_lineStarts.push_back(0);
        qsizetype blankAfter = 0;
        const char* b = m_source.data();
        const qsizetype n = m_source.size();
        if (!m_source.contains('\r')) {
            for (qsizetype i = m_source.indexOf('\n'); i >= 0; i = m_source.indexOf('\n', i + 1)) {
                m_lineStarts.push_back(i + 1);
                blankAfter += i + 1 < n && b[i + 1] == '\n';
            }
        } else {
            for (qsizetype i = 0; (i = nextOf<'\n', '\r'>(m_source, i)) < n; ++i) {
                if (b[i] == '\r' && i + 1 < n && b[i + 1] == '\n')
                    ++i;
                m_lineStarts.push_back(i + 1);
                blankAfter += i + 1 < n && (b[i + 1] == '\n' || b[i + 1] == '\r');
            }
        }
        // Nearly every paragraph takes a line of its own that is not blank. Room
        // reserved and never filled is never touched, so it costs no memory.
        const qsizetype lines = qsizetype(m_lineStarts.size());
        m_out.reserve(lines - blankAfter + lines / 16);
    }

    // Each item and each block of the document is freed once read, so that
    // what the document takes goes as the paragraphs come.
    QList<Paragraph> read(cmark_node* document)
    {
        const std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(document));
        const qsizetype lineCount = qsizetype(m_lineStarts.size());
        for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            if (event == CMARK_EVENT_ENTER && m_progress.wanted() && !m_inInline)
                m_progress.walked(cmark_node_get_start_line(node), lineCount);
            if (event == CMARK_EVENT_ENTER)
                enter(node);
            else
                exit(node);
            // The walk has already stepped past a node it leaves, or a leaf block it enters.
            const cmark_node_type type = cmark_node_get_type(node);
            const bool left = event == CMARK_EVENT_EXIT || type == CMARK_NODE_CODE_BLOCK
                || type == CMARK_NODE_HTML_BLOCK || type == CMARK_NODE_THEMATIC_BREAK;
            if (left && !m_inInline && type != CMARK_NODE_DOCUMENT
                && (type == CMARK_NODE_ITEM || cmark_node_parent(node) == document))
                cmark_node_free(node);
        }
        const qsizetype lines
            = qsizetype(m_lineStarts.size()) - (m_source.endsWith('\n') || m_source.endsWith('\r') ? 1 : 0);
        emptyLinesBetween(m_lastEnd, lines + 1);
        keepWrittenNumbers();
        return std::move(m_out);
    }

private:
    void enter(cmark_node* node)
    {
        if (m_inInline) {
            m_inline.enter(node);
            return;
        }
        const cmark_node_type type = cmark_node_get_type(node);
        if (type != CMARK_NODE_DOCUMENT) {
            const qsizetype first = cmark_node_get_start_line(node);
            emptyLinesBetween(m_lastEnd, first);
            m_lastEnd = std::max(m_lastEnd, first - 1);
        }
        switch (type) {
        case CMARK_NODE_BLOCK_QUOTE:
            placeItem();
            ++m_quotes;
            break;
        case CMARK_NODE_LIST:
            placeItem();
            m_lists.push_back(ListState {
                cmark_node_get_list_type(node) == CMARK_ORDERED_LIST, cmark_node_get_list_start(node)});
            break;
        case CMARK_NODE_ITEM: {
            ListState& list = m_lists.back();
            const qint64 level = std::min<qint64>(qint64(m_lists.size()) - 1, ListNumbering::kDeepest);
            m_items.push_back(
                ReadItem {list.ordered ? BlockKind::number : BlockKind::bullet, level, list.next++});
            break;
        }
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            m_inline.start(type == CMARK_NODE_PARAGRAPH && isTable(node), m_standIns);
            m_inInline = true;
            break;
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
        case CMARK_NODE_THEMATIC_BREAK:
            placeItem();
            addLeaf(node);
            m_lastEnd = lastLine(node);
            break;
        default:
            break;
        }
    }

    void exit(cmark_node* node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            if (!m_inInline)
                break;
            m_inInline = false;
            addText(node, m_inline.finish());
            m_lastEnd = cmark_node_get_end_line(node);
            break;
        case CMARK_NODE_BLOCK_QUOTE:
            // A quote with nothing in it still shows as one.
            if (!cmark_node_first_child(node)) {
                addText(node, {});
                m_lastEnd = std::max<qsizetype>(m_lastEnd, cmark_node_get_start_line(node));
            }
            --m_quotes;
            break;
        case CMARK_NODE_LIST:
            m_lists.pop_back();
            break;
        case CMARK_NODE_ITEM:
            // An item with nothing in it is still an item.
            if (m_items.back().waiting)
                m_lastEnd = std::max<qsizetype>(m_lastEnd, cmark_node_get_start_line(node));
            placeItem();
            m_items.pop_back();
            break;
        default:
            if (m_inInline)
                m_inline.exit(node);
            break;
        }
    }

    // The item a block belongs to gets its own paragraph first, empty when the
    // block is not its text, so that its marker and number stay.
    void placeItem()
    {
        if (m_items.empty() || !m_items.back().waiting)
            return;
        ReadItem& item = m_items.back();
        item.waiting = false;
        addItem(item, {});
    }

    void addItem(const ReadItem& item, RunList runs, bool boxWritten = false)
    {
        Paragraph p(item.kind, item.level);
        if (item.kind == BlockKind::bullet && boxWritten) {
            if (const std::optional<bool> checked = takeCheckBox(runs)) {
                p.kind = BlockKind::check;
                p.checked = *checked;
            }
        } else if (item.kind == BlockKind::number) {
            m_written.emplace_back(m_out.size(), item.number);
        }
        p.runs = std::move(runs);
        m_out.append(std::move(p));
    }

    void addText(cmark_node* node, RunList runs)
    {
        if (!m_items.empty() && m_items.back().waiting) {
            m_items.back().waiting = false;
            addItem(m_items.back(), std::move(runs), startsWithBox(node));
            return;
        }
        BlockKind kind = m_quotes > 0 ? BlockKind::quote : BlockKind::body;
        if (cmark_node_get_type(node) == CMARK_NODE_HEADING) {
            static constexpr BlockKind kLevels[] = {BlockKind::title, BlockKind::heading,
                BlockKind::subheading, BlockKind::h4, BlockKind::h5, BlockKind::h6};
            kind = kLevels[std::clamp(cmark_node_get_heading_level(node), 1, 6) - 1];
        }
        m_out.append(Paragraph(kind, 0, false, std::move(runs)));
    }

    void addLeaf(cmark_node* node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_CODE_BLOCK:
            addCode(literal(node), true);
            break;
        case CMARK_NODE_HTML_BLOCK:
            addHtml(literal(node));
            break;
        default:
            m_out.append(Paragraph::rule());
            break;
        }
    }

    QString literal(cmark_node* node) const
    {
        return restored(utf8Text(cmark_node_get_literal(node)), m_standIns, Restore::backslash);
    }

    // A block of code is a mono paragraph a line. Two blocks in a row get an
    // empty paragraph between them, so that they stay two.
    void addCode(QStringView code, bool dropLastLineEnd)
    {
        if (dropLastLineEnd && code.endsWith(u'\n'))
            code.chop(1);
        if (!m_out.isEmpty() && m_out.back().kind == BlockKind::mono)
            m_out.append(Paragraph(BlockKind::body));
        for (qsizetype start = 0;;) {
            const qsizetype lf = code.indexOf(u'\n', start);
            const QStringView line = code.sliced(start, (lf < 0 ? code.size() : lf) - start);
            RunList runs;
            if (!line.isEmpty())
                runs.append(Run(line.toString()));
            m_out.append(Paragraph(BlockKind::mono, 0, false, std::move(runs)));
            if (lf < 0)
                break;
            start = lf + 1;
        }
    }

    // The library's text is well-formed UTF-8, so the HTML needs no repair.
    void addHtml(const QString& html)
    {
        const std::unique_ptr<NoteImport::HEl> root = NoteImport::parseHtml(html);
        QStringList code;
        for (Paragraph& p : NoteImport::buildParagraphs(*root, true)) {
            if (p.kind == BlockKind::mono) {
                code.append(p.text());
                continue;
            }
            if (!code.isEmpty())
                addCode(std::exchange(code, {}).join(u'\n'), false);
            if (m_quotes > 0 && p.kind == BlockKind::body)
                p.kind = BlockKind::quote;
            m_out.append(std::move(p));
        }
        if (!code.isEmpty())
            addCode(code.join(u'\n'), false);
    }

    // MARK: Source lines

    // Without its line end.
    QByteArrayView line(qsizetype number) const
    {
        if (number < 1 || number > qsizetype(m_lineStarts.size()))
            return {};
        const qsizetype start = m_lineStarts[std::size_t(number - 1)];
        qsizetype end = m_source.size();
        if (number < qsizetype(m_lineStarts.size())) {
            end = m_lineStarts[std::size_t(number)] - 1;
            if (m_source[end] == '\n' && end > start && m_source[end - 1] == '\r')
                --end;
        }
        return m_source.sliced(start, end - start);
    }

    // The line as the library read it, stand-ins and all.
    QByteArray lineAsRead(qsizetype number) const
    {
        const QByteArrayView text = line(number);
        const qsizetype start = text.data() - m_source.data();
        auto edit = std::lower_bound(
            m_edits.begin(), m_edits.end(), start, [](const Edit& e, qsizetype at) { return e.at < at; });
        if (edit == m_edits.end() || edit->at >= start + text.size())
            return QByteArray::fromRawData(text.data(), text.size());
        QByteArray out;
        qsizetype copied = start;
        for (; edit != m_edits.end() && edit->at < start + text.size(); ++edit) {
            out += m_source.sliced(copied, edit->at - copied);
            out += edit->with;
            copied = edit->at + edit->length;
        }
        out += m_source.sliced(copied, start + text.size() - copied);
        return out;
    }

    static bool isBlankLine(QByteArrayView line)
    {
        return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
    }

    // The library counts the blank lines after a divider or indented code as theirs.
    qsizetype lastLine(cmark_node* node) const
    {
        const qsizetype first = cmark_node_get_start_line(node);
        if (cmark_node_get_type(node) == CMARK_NODE_THEMATIC_BREAK)
            return first;
        if (cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK) {
            // Indented code starts with the text of its first line; a fence does not.
            const QByteArrayView code(cmark_node_get_literal(node));
            const qsizetype column = cmark_node_get_start_column(node) - 1;
            const QByteArray opening = lineAsRead(first);
            if (column >= 0 && column <= opening.size() && code.startsWith(opening.sliced(column))
                && code.sliced(opening.size() - column).startsWith('\n'))
                return first + code.count('\n') - 1;
        }
        return cmark_node_get_end_line(node);
    }

    // Blank lines between blocks stand for empty paragraphs, one fewer than the
    // blank lines in a row, as the note file writes them.
    void emptyLinesBetween(qsizetype last, qsizetype first)
    {
        qsizetype longest = 0;
        qsizetype run = 0;
        for (qsizetype n = last + 1; n < first; ++n) {
            run = isBlankLine(line(n)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        for (qsizetype k = 1; k < longest; ++k)
            m_out.append(Paragraph(BlockKind::body));
    }

    // A check box is written "[ ]" or "[x]" at the text's start; "\[x]" is text.
    bool startsWithBox(cmark_node* node) const
    {
        const QByteArrayView first = line(cmark_node_get_start_line(node));
        const qsizetype column = cmark_node_get_start_column(node) - 1;
        if (column < 0 || column + 3 > first.size())
            return false;
        const QByteArrayView box = first.sliced(column);
        return box[0] == '[' && (box[1] == ' ' || box[1] == 'x' || box[1] == 'X') && box[2] == ']'
            && (box.size() == 3 || box[3] == ' ' || box[3] == '\t');
    }

    // A pipe table: rows with "|" over a row of dashes, colons and pipes.
    bool isTable(cmark_node* node) const
    {
        const qsizetype first = cmark_node_get_start_line(node);
        if (cmark_node_get_end_line(node) <= first)
            return false;
        const auto content = [](QByteArrayView line) {
            qsizetype i = 0;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '>'))
                ++i;
            return line.sliced(i).trimmed();
        };
        const QByteArrayView head = content(line(first));
        const QByteArrayView rule = content(line(first + 1));
        if (!head.contains('|') || !rule.contains('-'))
            return false;
        return std::all_of(rule.begin(), rule.end(),
            [](char c) { return c == '|' || c == '-' || c == ':' || c == ' ' || c == '\t'; });
    }

    // MARK: Numbers

    // A numbered item keeps the number written wherever the note's count would
    // give another: a list that starts elsewhere than 1, or goes on after a
    // paragraph or code of one of its items.
    void keepWrittenNumbers()
    {
        ListNumbering numbering;
        auto next = m_written.cbegin();
        for (qsizetype i = 0; i < m_out.size() && next != m_written.cend(); ++i) {
            if (next->first == i) {
                const qint64 written = std::min(next->second, ListNumbering::kLargest);
                if (const auto start = numbering.startFor(m_out.at(i).indent, written))
                    m_out[i].start = start;
                ++next;
            }
            numbering.next(m_out.at(i));
        }
    }

    const QByteArrayView m_source;
    const std::vector<Edit>& m_edits;
    std::vector<qsizetype> m_lineStarts;
    QList<Paragraph> m_out;
    const StandIns m_standIns;
    ReadProgress& m_progress;
    InlineRuns m_inline;
    bool m_inInline = false;
    int m_quotes = 0;
    std::vector<ListState> m_lists;
    std::vector<ReadItem> m_items;
    std::vector<std::pair<qsizetype, qint64>> m_written;
    qsizetype m_lastEnd = 0;
};

// Hands the library the text with the edits made as it reads, in stretches;
// where there are very many, the edited text is made once instead.
void feed(cmark_parser* parser, QByteArray& text, std::vector<Edit>& edits, ReadProgress& progress)
{
    // A long stretch goes in parts, so that the progress moves as it does.
    constexpr qsizetype kPart = 256 << 10;
    qsizetype fed = 0;
    const qsizetype total = text.size();
    const auto chunk = [&](QByteArrayView bytes) {
        while (!bytes.isEmpty()) {
            const qsizetype part = progress.wanted() ? std::min(bytes.size(), kPart) : bytes.size();
            cmark_parser_feed(parser, bytes.data(), std::size_t(part));
            bytes = bytes.sliced(part);
            progress.fed(fed += part, total);
        }
    };
    const bool many = qsizetype(edits.size()) > text.size() / 256;
    QByteArray edited;
    if (many)
        edited.reserve(text.size() + 2 * qsizetype(edits.size()));
    const auto put = [&](QByteArrayView bytes) { many ? void(edited += bytes) : chunk(bytes); };
    qsizetype copied = 0;
    for (const Edit& edit : edits) {
        put(QByteArrayView(text).sliced(copied, edit.at - copied));
        put(edit.with);
        copied = edit.at + edit.length;
    }
    put(QByteArrayView(text).sliced(copied));
    if (many) {
        chunk(edited);
        text = std::move(edited);
        edits.clear();
    }
}

RichDocument readMarkdown(QByteArray text, bool literalStandIns, const std::function<void(double)>& tell)
{
    ReadProgress progress(tell);
    std::vector<Edit> edits;
    StandIns standIns = putStandIns(text, edits);
    std::vector<Edit> literal;
    standIns.literal = literalStandIns && putLiteralStandIns(text, literal);
    if (!literal.empty()) {
        std::vector<Edit> both;
        both.reserve(edits.size() + literal.size());
        std::merge(edits.begin(), edits.end(), literal.begin(), literal.end(), std::back_inserter(both),
            [](const Edit& a, const Edit& b) { return a.at < b.at; });
        edits = std::move(both);
    }
    NodeArena arena;
    cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, NodeArena::memory());
    feed(parser, text, edits, progress);
    cmark_node* root = cmark_parser_finish(parser);
    if (!root)
        return canonical(RichDocument());
    arena.drain();
    RichDocument document = canonical(RichDocument(ImportReader(text, edits, standIns, progress).read(root)));
    progress.done();
    return document;
}

} // namespace

RichDocument document(QByteArray normalizedUtf8)
{
    return readMarkdown(std::move(normalizedUtf8), true, {});
}

RichDocument document(QByteArray normalizedUtf8, const std::function<void(double)>& progress)
{
    return readMarkdown(std::move(normalizedUtf8), true, progress);
}

RichDocument documentMarkByMark(QByteArray normalizedUtf8)
{
    return readMarkdown(std::move(normalizedUtf8), false, {});
}

RichDocument document(QStringView fromMarkdown)
{
    // Text that is normalised already, as the importer hands it over, is not copied for it.
    const bool clean = !fromMarkdown.startsWith(QChar(0xFEFF)) && !fromMarkdown.contains(u'\r');
    return document(clean ? fromMarkdown.toUtf8() : normalized(fromMarkdown).toUtf8());
}

} // namespace velto::NoteMarkdown
