#include "core/ImportHtml.h"
#include "core/ListNumbering.h"
#include "core/NoteMarkdown.h"

#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <QHash>
#include <QUrl>

#include <cmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
// backslash they replace would.
constexpr QChar kEscapedTilde(0x2E3A);
constexpr QChar kEscapedEquals(0x2E3B);

// Unless the text holds the stand-ins already.
QString withEscapedMarks(QString text)
{
    if (text.contains(kEscapedTilde) || text.contains(kEscapedEquals))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'~' || next == u'=') {
                out += next == u'~' ? kEscapedTilde : kEscapedEquals;
            } else {
                out += text[i];
                out += next;
            }
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// In text the escaped mark is the mark; in code, HTML and the like, where a
// backslash escapes nothing, the backslash comes back too.
QString restoredMarks(QString text, bool literal)
{
    if (!text.contains(kEscapedTilde) && !text.contains(kEscapedEquals))
        return text;
    text.replace(kEscapedTilde, literal ? QStringLiteral("\\~") : QStringLiteral("~"));
    text.replace(kEscapedEquals, literal ? QStringLiteral("\\=") : QStringLiteral("="));
    return text;
}

// Destinations come percent-encoded, where the backslash had escaped the mark.
QString restoredUrl(QString url)
{
    if (!url.contains(u'%'))
        return url;
    url.replace(QStringLiteral("%E2%B8%BA"), QStringLiteral("~"));
    url.replace(QStringLiteral("%E2%B8%BB"), QStringLiteral("="));
    return url;
}

// The library allocates a node and a buffer for every piece of a document,
// millions for a large file, and nothing of it is freed before the whole is
// read: it all comes from a few large zeroed blocks, let go at once. The
// library's allocator takes no context, so the blocks belong to the thread.
class NodeArena {
public:
    NodeArena() { s_current = this; }
    ~NodeArena()
    {
        s_current = nullptr;
        for (void* block : m_blocks)
            std::free(block);
#ifdef __GLIBC__
        // Once blocks of this size were freed the allocator serves the next
        // ones from its heap and keeps what they free: the system gets a long
        // file's tree back now.
        if (m_lastBlock >= kLargestBlock)
            malloc_trim(0);
#endif
    }
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

    static cmark_mem* memory()
    {
        static cmark_mem mem {&NodeArena::calloc, &NodeArena::realloc, &NodeArena::free};
        return &mem;
    }

private:
    // Each allocation is preceded by its size, so that a buffer can grow.
    static constexpr std::size_t kHeader = 16;
    static constexpr std::size_t kFirstBlock = std::size_t(1) << 20;
    static constexpr std::size_t kLargestBlock = std::size_t(64) << 20;

    static std::size_t rounded(std::size_t n) { return (n + 15) & ~std::size_t(15); }

    // Blocks come zeroed and nothing is handed out twice, so every allocation is zero.
    char* allocate(std::size_t size)
    {
        const std::size_t needed = rounded(size) + kHeader;
        if (m_left < needed) {
            const std::size_t block = std::max(needed, m_blocks.empty() ? kFirstBlock : m_lastBlock * 2);
            void* fresh = std::calloc(1, block);
            if (!fresh)
                std::abort(); // as the library does when memory runs out
            m_blocks.push_back(fresh);
            m_lastBlock = std::min(block, kLargestBlock);
            m_next = static_cast<char*>(fresh);
            m_left = block;
        }
        char* out = m_next + kHeader;
        *reinterpret_cast<std::size_t*>(m_next) = rounded(size);
        m_next += needed;
        m_left -= needed;
        m_last = out;
        return out;
    }

    static void* calloc(std::size_t count, std::size_t size) { return s_current->allocate(count * size); }

    static void* realloc(void* old, std::size_t size)
    {
        NodeArena& arena = *s_current;
        if (!old)
            return arena.allocate(size);
        char* bytes = static_cast<char*>(old);
        std::size_t& had = *reinterpret_cast<std::size_t*>(bytes - kHeader);
        if (size <= had)
            return old;
        // The newest allocation grows where it stands while its block has room.
        const std::size_t more = rounded(size) - had;
        if (bytes == arena.m_last && more <= arena.m_left) {
            arena.m_left -= more;
            arena.m_next += more;
            had = rounded(size);
            return old;
        }
        char* out = arena.allocate(size);
        std::memcpy(out, old, had);
        return out;
    }

    static void free(void*) { }

    static thread_local NodeArena* s_current;
    std::vector<void*> m_blocks;
    std::size_t m_lastBlock = 0;
    char* m_next = nullptr;
    std::size_t m_left = 0;
    char* m_last = nullptr;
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

// HTML tags a note has a style for; every other tag goes and its text stays.
enum class TagStyle { none, bold, italic, underline, strike, highlight, lineBreak };

struct StyleTag {
    TagStyle style = TagStyle::none;
    bool closing = false;
};

StyleTag styleTag(QStringView tag)
{
    StyleTag out;
    qsizetype i = 1;
    if (i < tag.size() && tag[i] == u'/') {
        out.closing = true;
        ++i;
    }
    const qsizetype start = i;
    while (i < tag.size() && (tag[i].isLetterOrNumber() || tag[i] == u'-'))
        ++i;
    const QString name = tag.sliced(start, i - start).toString().toLower();
    static const QHash<QString, TagStyle> kStyles {{QStringLiteral("b"), TagStyle::bold},
        {QStringLiteral("strong"), TagStyle::bold}, {QStringLiteral("i"), TagStyle::italic},
        {QStringLiteral("em"), TagStyle::italic}, {QStringLiteral("u"), TagStyle::underline},
        {QStringLiteral("ins"), TagStyle::underline}, {QStringLiteral("s"), TagStyle::strike},
        {QStringLiteral("del"), TagStyle::strike}, {QStringLiteral("strike"), TagStyle::strike},
        {QStringLiteral("mark"), TagStyle::highlight}, {QStringLiteral("br"), TagStyle::lineBreak}};
    out.style = kStyles.value(name, TagStyle::none);
    return out;
}

// The runs of one paragraph or heading. "~~" and "==" are not CommonMark, so
// the library leaves them in the text; they pair up here, within the block,
// as the note file's own reader pairs them.
class InlineRuns {
public:
    explicit InlineRuns(bool tableRows)
        : m_tableRows(tableRows)
    {
    }

    void enter(cmark_node* node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            addText(utf8Text(cmark_node_get_literal(node)), cmark_node_next(node) != nullptr);
            break;
        case CMARK_NODE_CODE: {
            Run run = style();
            run.setTypeface(QStringLiteral("mono"));
            run.text = restoredMarks(utf8Text(cmark_node_get_literal(node)), true);
            if (!run.text.isEmpty()) {
                QString text = run.text;
                m_pieces.push_back(Piece {std::move(text), std::move(run)});
            }
            break;
        }
        case CMARK_NODE_SOFTBREAK:
            add(m_tableRows ? QString(kInlineBreak) : QStringLiteral(" "));
            break;
        case CMARK_NODE_LINEBREAK:
            add(QString(kInlineBreak));
            break;
        case CMARK_NODE_HTML_INLINE:
            addTag(utf8Text(cmark_node_get_literal(node)));
            break;
        case CMARK_NODE_EMPH:
            ++m_italic;
            break;
        case CMARK_NODE_STRONG:
            ++m_bold;
            break;
        case CMARK_NODE_LINK:
            m_links.push_back(restoredUrl(utf8Text(cmark_node_get_url(node))));
            break;
        case CMARK_NODE_IMAGE:
            // The note shows no pictures from elsewhere inline: an image is its
            // description linked to it, or inside a link (a badge) to that link.
            m_images.push_back(m_pieces.size());
            m_links.push_back(!m_links.empty() && !m_links.back().isEmpty()
                    ? m_links.back()
                    : restoredUrl(utf8Text(cmark_node_get_url(node))));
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
                [](const Piece& piece) { return !piece.text.isEmpty(); });
            m_images.pop_back();
            if (!described) {
                const QString source = restoredUrl(utf8Text(cmark_node_get_url(node)));
                const QString name = QUrl(source).fileName();
                add(name.isEmpty() ? source : name);
            }
            m_links.pop_back();
            break;
        }
        case CMARK_NODE_LINK:
            m_links.pop_back();
            break;
        default:
            break;
        }
    }

    RunList finish()
    {
        pairMarkers();
        trimEdges();
        RunList runs;
        for (Piece& piece : m_pieces) {
            if (piece.text.isEmpty())
                continue;
            if (!runs.isEmpty() && runs.back().sameStyle(piece.run)) {
                runs.back().text += piece.text;
                continue;
            }
            piece.run.text = std::move(piece.text);
            runs.append(std::move(piece.run));
        }
        return runs;
    }

private:
    struct Piece {
        QString text;
        Run run;
        // '~' or '=' for a pair of them that may open or close a style.
        char16_t marker = 0;
        bool canOpen = false;
        bool canClose = false;
    };

    Run style() const
    {
        Run run;
        run.bold = m_bold + m_tags[int(TagStyle::bold)] > 0;
        run.italic = m_italic + m_tags[int(TagStyle::italic)] > 0;
        run.underline = m_tags[int(TagStyle::underline)] > 0;
        run.strike = m_tags[int(TagStyle::strike)] > 0;
        if (m_tags[int(TagStyle::highlight)] > 0)
            run.setHighlight(QStringLiteral("yellow"));
        if (!m_links.empty() && !m_links.back().isEmpty())
            run.setLink(m_links.back());
        return run;
    }

    void add(QString text)
    {
        if (!text.isEmpty())
            m_pieces.push_back(Piece {restoredMarks(std::move(text), false), style()});
    }

    void addTag(const QString& tag)
    {
        const StyleTag read = styleTag(tag);
        if (read.style == TagStyle::lineBreak) {
            add(QString(kInlineBreak));
        } else if (read.style != TagStyle::none) {
            int& open = m_tags[int(read.style)];
            open = read.closing ? std::max(0, open - 1) : open + 1;
        }
    }

    QChar lastUnit() const
    {
        for (auto it = m_pieces.rbegin(); it != m_pieces.rend(); ++it) {
            if (!it->text.isEmpty())
                return it->text.back();
        }
        return u' ';
    }

    void addText(const QString& text, bool moreAfter)
    {
        qsizetype from = 0;
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            const QChar c = text[i];
            if ((c != u'~' && c != u'=') || text[i + 1] != c || (i > 0 && text[i - 1] == c)
                || (i + 2 < text.size() && text[i + 2] == c))
                continue;
            add(text.sliced(from, i - from));
            const QChar before = i > 0 ? text[i - 1] : lastUnit();
            const QChar after = i + 2 < text.size() ? text[i + 2] : (moreAfter ? QChar(u'x') : QChar(u' '));
            Piece marker {QString(2, c), style(), c.unicode()};
            marker.canOpen = !after.isSpace();
            marker.canClose = !before.isSpace();
            m_pieces.push_back(std::move(marker));
            from = i + 2;
            ++i;
        }
        add(text.sliced(from));
    }

    // Tags that went can leave white space at a block's ends, which no reader shows.
    void trimEdges()
    {
        for (Piece& piece : m_pieces) {
            qsizetype n = 0;
            while (n < piece.text.size() && isSpaceOrTab(piece.text[n].unicode()))
                ++n;
            piece.text.remove(0, n);
            if (!piece.text.isEmpty())
                break;
        }
        for (auto it = m_pieces.rbegin(); it != m_pieces.rend(); ++it) {
            qsizetype n = it->text.size();
            while (n > 0 && isSpaceOrTab(it->text[n - 1].unicode()))
                --n;
            it->text.truncate(n);
            if (!it->text.isEmpty())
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
                m_pieces[std::size_t(opener)].text.clear();
                p.text.clear();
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
                m_pieces[i].run.strike = true;
            if (depth[1] > 0 && !m_pieces[i].run.highlight())
                m_pieces[i].run.setHighlight(QStringLiteral("yellow"));
        }
    }

    bool m_tableRows = false;
    std::vector<Piece> m_pieces;
    int m_bold = 0;
    int m_italic = 0;
    int m_tags[int(TagStyle::lineBreak) + 1] = {};
    std::vector<QString> m_links;
    // Where the description of each open image starts.
    std::vector<std::size_t> m_images;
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

class ImportReader {
public:
    explicit ImportReader(const QByteArray& source)
        : m_source(source)
    {
        m_lineStarts.push_back(0);
        qsizetype blankAfter = 0;
        for (qsizetype i = m_source.indexOf('\n'); i >= 0; i = m_source.indexOf('\n', i + 1)) {
            m_lineStarts.push_back(i + 1);
            blankAfter += i + 1 < m_source.size() && m_source[i + 1] == '\n';
        }
        // Nearly every paragraph takes a line of its own that is not blank.
        const qsizetype lines = qsizetype(m_lineStarts.size());
        m_out.reserve(lines - blankAfter + lines / 16);
    }

    QList<Paragraph> read(cmark_node* document)
    {
        const std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(document));
        for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            if (event == CMARK_EVENT_ENTER)
                enter(node);
            else
                exit(node);
        }
        const qsizetype lines = qsizetype(m_lineStarts.size()) - (m_source.endsWith('\n') ? 1 : 0);
        emptyLinesBetween(m_lastEnd, lines + 1);
        keepWrittenNumbers();
        if (m_out.capacity() - m_out.size() > m_out.size() / 8)
            m_out.squeeze();
        return std::move(m_out);
    }

private:
    void enter(cmark_node* node)
    {
        if (m_inline) {
            m_inline->enter(node);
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
            m_inline.emplace(type == CMARK_NODE_PARAGRAPH && isTable(node));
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
            if (!m_inline)
                break;
            addText(node, m_inline->finish());
            m_inline.reset();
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
            if (m_inline)
                m_inline->exit(node);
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
            addCode(restoredMarks(utf8Text(cmark_node_get_literal(node)), true).split(u'\n'), true);
            break;
        case CMARK_NODE_HTML_BLOCK:
            addHtml(restoredMarks(utf8Text(cmark_node_get_literal(node)), true));
            break;
        default:
            m_out.append(Paragraph::rule());
            break;
        }
    }

    // A block of code is a mono paragraph a line. Two blocks in a row get an
    // empty paragraph between them, so that they stay two.
    void addCode(QStringList lines, bool dropLastLineEnd)
    {
        if (dropLastLineEnd && !lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        if (lines.isEmpty())
            lines.append(QString());
        if (!m_out.isEmpty() && m_out.back().kind == BlockKind::mono)
            m_out.append(Paragraph(BlockKind::body));
        for (const QString& line : lines) {
            RunList runs;
            if (!line.isEmpty())
                runs.append(Run(Utf::repaired(line)));
            m_out.append(Paragraph(BlockKind::mono, 0, false, std::move(runs)));
        }
    }

    void addHtml(const QString& html)
    {
        const std::unique_ptr<NoteImport::HEl> root = NoteImport::parseHtml(Utf::repaired(html));
        QStringList code;
        for (Paragraph& p : NoteImport::buildParagraphs(*root)) {
            if (p.kind == BlockKind::mono) {
                code.append(p.text());
                continue;
            }
            if (!code.isEmpty())
                addCode(std::exchange(code, {}), false);
            if (m_quotes > 0 && p.kind == BlockKind::body)
                p.kind = BlockKind::quote;
            m_out.append(std::move(p));
        }
        if (!code.isEmpty())
            addCode(code, false);
    }

    // MARK: Source lines

    QByteArrayView line(qsizetype number) const
    {
        if (number < 1 || number > qsizetype(m_lineStarts.size()))
            return {};
        const qsizetype start = m_lineStarts[std::size_t(number - 1)];
        const qsizetype end = number < qsizetype(m_lineStarts.size()) ? m_lineStarts[std::size_t(number)] - 1
                                                                      : m_source.size();
        return QByteArrayView(m_source).sliced(start, end - start);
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
            const QByteArrayView opening = line(first);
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

    const QByteArray& m_source;
    std::vector<qsizetype> m_lineStarts;
    QList<Paragraph> m_out;
    std::optional<InlineRuns> m_inline;
    int m_quotes = 0;
    std::vector<ListState> m_lists;
    std::vector<ReadItem> m_items;
    std::vector<std::pair<qsizetype, qint64>> m_written;
    qsizetype m_lastEnd = 0;
};

} // namespace

RichDocument document(QStringView fromMarkdown)
{
    // Text that is normalised already, as the importer hands it over, is not copied for it.
    const bool clean = !fromMarkdown.startsWith(QChar(0xFEFF)) && !fromMarkdown.contains(u'\r');
    const QString normal = clean ? QString() : normalized(fromMarkdown);
    const QStringView text = clean ? fromMarkdown : QStringView(normal);
    const bool escapedMarks = text.contains(u"\\~") || text.contains(u"\\=");
    const QByteArray source = escapedMarks ? withEscapedMarks(text.toString()).toUtf8() : text.toUtf8();
    const NodeArena arena;
    cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, NodeArena::memory());
    cmark_parser_feed(parser, source.constData(), std::size_t(source.size()));
    cmark_node* root = cmark_parser_finish(parser);
    if (!root)
        return canonical(RichDocument());
    return canonical(RichDocument(ImportReader(source).read(root)));
}

} // namespace velto::NoteMarkdown
