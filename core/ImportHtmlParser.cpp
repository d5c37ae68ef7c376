/*
 * Turns HTML text into a tree of elements and text nodes in one forward pass, accepting malformed
 * markup instead of failing. The parser jumps from one "<" to the next, hands the text between to
 * the innermost open element, and lets start and end tags push to and pop from a stack of open
 * elements. Start tags first close whatever they implicitly end, so the stack is settled before a
 * new node picks its parent. Text and some attribute values pass through the same character
 * reference decoder, which is also callable alone. Input that stops inside a tag loses that tag
 * but keeps the tree built so far.
 */
#include "core/HtmlEntities.h"
#include "core/Import.h"
#include "core/ImportHtml.h"
#include "platform/TextClasses.h"

#include <QHash>

namespace velto::NoteImport {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
// Bounds the scan of a name after "&". A longer run of letters and digits can then match only by a
// short legacy name at its start.
constexpr qsizetype kMaxReferenceName = 32;

// Names are lower case because tags are folded before lookup; a name added in upper case would not
// match them.
struct ElementSets {
    QSet<QString> skip = setOf(u"script style noscript template iframe object embed svg canvas select button "
                               u"textarea option optgroup datalist video audio noframes noembed head title "
                               u"frameset frame applet");
    // The content of these is jumped over up to the matching end tag, and neither it nor the
    // element enters the tree unless the tag is self-closing.
    QSet<QString> rawText = setOf(u"script style iframe noembed noframes xmp");
    // These are appended but not pushed on the stack, so following content becomes their sibling
    // and they need no end tag.
    QSet<QString> voids
        = setOf(u"area base br col embed hr img input link meta param source track wbr keygen");
    QSet<QString> headOK = setOf(u"title meta link base script style noscript template head");
    QSet<QString> headings = setOf(u"h1 h2 h3 h4 h5 h6");
    QSet<QString> closesP = setOf(
        u"address article aside blockquote center details dialog dir div dl dd dt fieldset figcaption "
        u"figure footer form header hgroup hr li main menu nav ol p pre section summary table ul h1 h2 "
        u"h3 h4 h5 h6");
    // A block inside a table cell must not close a paragraph that was open outside the table, so
    // the search for "p" ends at these.
    QSet<QString> pScopeStop = setOf(u"table td th caption object template");
    // In "<li>a<ul><li>b" the inner item meets "ul" before the outer "li", so the outer item stays
    // open and the list nests.
    QSet<QString> listItemStop
        = setOf(u"ul ol menu dir dl table td th caption blockquote pre section article aside header footer "
                u"main nav h1 h2 h3 h4 h5 h6 fieldset figure details form");
    QSet<QString> tableParts = setOf(u"td th tr thead tbody tfoot caption colgroup");
    // Keeps a stray end tag within its cell: in "<div><table><tr><td></div>" the walk stops at
    // "td" and the div stays open.
    QSet<QString> defaultBarrier = setOf(u"table td th caption");
    QSet<QString> liOnly = setOf(u"li");
    QSet<QString> dtDd = setOf(u"dt dd");
    QSet<QString> tableOnly = setOf(u"table");
    QSet<QString> listOnly = setOf(u"ul ol menu dir");
    QSet<QString> dlOnly = setOf(u"dl");
};

// Built on first use and shared by all parsers; pointers and references into it stay valid because
// it is a function-local static that is not changed.
const ElementSets& sets()
{
    static const ElementSets s;
    return s;
}

// MARK: Character references

// The longest legacy name, which may be written without ";".
constexpr qsizetype kLongestLegacyName = 6;

void appendCodePoint(QString& out, char32_t cp)
{
    // Zero, values past the Unicode range and lone surrogates have no valid character, so each
    // becomes U+FFFD.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += QChar(kReplacement);
    } else if (cp >= 0x80 && cp <= 0x9F) {
        // Pages written in windows-1252 refer to its characters by their byte values.
        const char byte = char(cp);
        // For example "&#150;" is byte 0x96, which windows-1252 reads as an en dash.
        out += decodeWindows1252(QByteArrayView(&byte, 1), 0);
    } else if ((cp >= 0x01 && cp <= 0x08) || cp == 0x0B || (cp >= 0x0E && cp <= 0x1F) || cp == 0x7F) {
        // Controls are dropped, as they are from the raw text.
    } else if (cp == 0xFFFC) {
        // The object character stands for a divider or media in the editor's text;
        // a reference must not smuggle one into a run.
    } else {
        // Code points above U+FFFF come out as a surrogate pair, so one reference can add two
        // UTF-16 units.
        out += QString::fromUcs4(&cp, 1);
    }
}

using TextClasses::isAsciiDigit;
using TextClasses::isAsciiLetter;

int digitValue(QChar c, bool hex)
{
    if (isAsciiDigit(c))
        return c.unicode() - u'0';
    if (!hex)
        return -1;
    // Setting bit 0x20 folds upper case to lower: "F" is 0x46, becomes 0x66 and yields 15. Higher
    // bits are kept, so a non-ASCII character cannot pass as a digit.
    const char16_t lower = c.unicode() | 0x20;
    return lower >= u'a' && lower <= u'f' ? lower - u'a' + 10 : -1;
}

// The length of the reference at `amp` and what it stands for, appended to `out`;
// 0 when it is not one.
qsizetype appendReference(QString& out, QStringView text, qsizetype amp, bool inAttribute)
{
    const qsizetype n = text.size();
    qsizetype j = amp + 1;
    if (j >= n)
        return 0;
    if (text[j] == u'#') {
        ++j;
        const bool hex = j < n && (text[j] == u'x' || text[j] == u'X');
        if (hex)
            ++j;
        const qsizetype start = j;
        qint64 value = 0;
        for (int d; j < n && (d = digitValue(text[j], hex)) >= 0; ++j) {
            // Accumulation stops once the value leaves the Unicode range, so a long run of digits
            // cannot overflow. The remaining digits are still consumed, and the value stays too
            // large and ends as U+FFFD.
            if (value <= 0x10FFFF)
                value = value * (hex ? 16 : 10) + d;
        }
        // "&#;" and "&#x" have no digits, so they are not references and the "&" stays literal.
        if (j == start)
            return 0;
        if (j < n && text[j] == u';')
            ++j;
        appendCodePoint(out, char32_t(value));
        // The length counts even when the code point added nothing to the output; returning 0 for
        // a dropped control would put its source text back.
        return j - amp;
    }
    if (!isAsciiLetter(text[j]))
        return 0;
    const qsizetype start = j;
    while (j < n && j - start < kMaxReferenceName && (isAsciiLetter(text[j]) || isAsciiDigit(text[j])))
        ++j;
    if (j < n && text[j] == u';') {
        // The lookup key includes the ";" here, while the legacy lookup below passes the bare
        // letters.
        if (const QStringView value = namedReference(text.sliced(start, j + 1 - start)); !value.isEmpty()) {
            out += value;
            return j + 1 - amp;
        }
    }
    // Without ";" the longest legacy name the letters begin with counts, as a
    // browser reads "&copy2024" (but not "?a=1&copy=2" in a link, a query).
    for (qsizetype length = std::min(j - start, kLongestLegacyName); length >= 2; --length) {
        const QStringView value = namedReference(text.sliced(start, length));
        if (value.isEmpty())
            continue;
        const qsizetype end = start + length;
        if (inAttribute && end < n
            && (text[end] == u'=' || isAsciiLetter(text[end]) || isAsciiDigit(text[end])))
            return 0;
        out += value;
        return end - amp;
    }
    return 0;
}

// MARK: Parser

bool isAllHtmlSpace(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isHtmlSpace);
}

// Good for one parse, since the finished tree is moved out. The source view must outlive the
// parser. The stack holds plain pointers into the tree, which stay valid because each element has
// its own heap allocation.
class HtmlParser {
public:
    explicit HtmlParser(QStringView src)
        : m_src(src)
        , m_n(src.size())
        , m_root(std::make_unique<HEl>())
        , m_lastDouble(src.lastIndexOf(u'"'))
        , m_lastSingle(src.lastIndexOf(u'\''))
    {
        m_root->tag = QStringLiteral("#root");
        // The root sits at index 0 and is not popped: searches of the stack stop at index 1, so
        // there is a parent to append to throughout.
        m_stack.push_back(m_root.get());
    }

    std::unique_ptr<HEl> parse()
    {
        while (m_pos < m_n) {
            const qsizetype lt = m_src.indexOf(u'<', m_pos);
            if (lt < 0) {
                addText(m_src.sliced(m_pos), true);
                break;
            }
            if (lt > m_pos)
                addText(m_src.sliced(m_pos, lt - m_pos), true);
            m_pos = lt;
            // Must move the position past "lt" on every path, or this loop would not end.
            markup(lt);
        }
        return std::move(m_root);
    }

private:
    void markup(qsizetype lt)
    {
        const QChar next = lt + 1 < m_n ? m_src[lt + 1] : QChar();
        if (lt + 1 < m_n && isAsciiLetter(next)) {
            startTagAt(lt);
        } else if (next == u'!') {
            if (startsWith(u"<!--", lt)) {
                // The search starts at the opening dashes, so "<!-->" is already a complete
                // comment. A comment that is not closed hides the rest of the text.
                skipPast(u"-->", lt + 2);
            } else if (startsWith(u"<![CDATA[", lt)) {
                // Nine is the length of "<![CDATA[". The content goes in undecoded, so "&amp;"
                // inside it stays as written, and a missing "]]>" takes everything to the end.
                const qsizetype start = lt + 9;
                const qsizetype end = m_src.indexOf(u"]]>", start);
                addText(m_src.sliced(start, (end < 0 ? m_n : end) - start), false);
                m_pos = end < 0 ? m_n : end + 3;
            } else {
                skipPast(u">", lt + 2);
            }
        } else if (next == u'?') {
            skipPast(u">", lt + 2);
        } else if (next == u'/' && lt + 2 < m_n && isAsciiLetter(m_src[lt + 2])) {
            const qsizetype end = nameEnd(lt + 2);
            endTag(name(lt + 2, end));
            skipPast(u">", end);
        } else if (next == u'/') {
            skipPast(u">", lt + 2);
        } else {
            // A "<" that opens no markup is text. Only this character is consumed, so "a < b"
            // arrives in three pieces that are joined again into one node.
            addText(u"<", false);
            m_pos = lt + 1;
        }
    }

    // MARK: Tags

    void startTagAt(qsizetype lt)
    {
        qsizetype i = nameEnd(lt + 1);
        if (i >= m_n) {
            m_pos = m_n;
            return;
        }
        const QString tag = name(lt + 1, i);
        HAttrs attrs;
        bool selfClosing = false;
        for (;;) {
            while (i < m_n && isHtmlSpace(m_src[i]))
                ++i;
            if (i >= m_n) {
                m_pos = m_n;
                return;
            }
            if (m_src[i] == u'>') {
                ++i;
                break;
            }
            if (m_src[i] == u'/') {
                if (i + 1 < m_n && m_src[i + 1] == u'>') {
                    selfClosing = true;
                    i += 2;
                    break;
                }
                // A "/" not followed by ">" acts only as a separator between attributes.
                ++i;
                continue;
            }
            const auto end = attribute(i, attrs);
            if (!end) {
                m_pos = m_n;
                return;
            }
            if (end->endsTag) {
                i = end->next;
                break;
            }
            i = end->next;
        }
        // The position must be past the tag before the next call, which looks for the end tag of
        // raw text from there.
        m_pos = i;
        afterStartTag(tag, std::move(attrs), selfClosing);
    }

    struct AttributeEnd {
        qsizetype next = 0;
        bool endsTag = false;
    };

    // None when the text ends inside the attribute.
    std::optional<AttributeEnd> attribute(qsizetype i, HAttrs& attrs)
    {
        const qsizetype start = i;
        // A stray "=" gives an empty key, which is not stored, but the value scan still moves
        // forward, so the caller's loop makes progress.
        while (i < m_n && !isHtmlSpace(m_src[i]) && m_src[i] != u'/' && m_src[i] != u'=' && m_src[i] != u'>')
            ++i;
        const QString key = m_src.sliced(start, i - start).toString().toLower();
        qsizetype j = i;
        while (j < m_n && isHtmlSpace(m_src[j]))
            ++j;
        if (j >= m_n || m_src[j] != u'=') {
            keep(attrs, key, QStringView(u""));
            return AttributeEnd {i, false};
        }
        ++j;
        while (j < m_n && isHtmlSpace(m_src[j]))
            ++j;
        if (j >= m_n)
            return std::nullopt;
        const QChar quote = m_src[j];
        // Inside matched quotes a ">" belongs to the value and does not end the tag.
        if (quote == u'"' || quote == u'\'') {
            // An opening quote with no partner ends at the tag's ">", or the rest of
            // the text would become one value.
            if (j == (quote == u'"' ? m_lastDouble : m_lastSingle)) {
                const qsizetype gt = m_src.indexOf(u'>', j + 1);
                if (gt < 0)
                    return std::nullopt;
                keep(attrs, key, m_src.sliced(j + 1, gt - j - 1));
                return AttributeEnd {gt + 1, true};
            }
            // This quote is not the last of its kind in the text, so the search cannot fail.
            const qsizetype close = m_src.indexOf(quote, j + 1);
            keep(attrs, key, m_src.sliced(j + 1, close - j - 1));
            return AttributeEnd {close + 1, false};
        }
        const qsizetype valueStart = j;
        // A "/" is part of an unquoted value: "<a href=x/>" gives "x/" and the tag does not count
        // as self-closing.
        while (j < m_n && !isHtmlSpace(m_src[j]) && m_src[j] != u'>')
            ++j;
        keep(attrs, key, m_src.sliced(valueStart, j - valueStart));
        return AttributeEnd {j, false};
    }

    // For attributes with a value the first occurrence wins and repeats are ignored. "style" and
    // "type" are stored as written, while the other values have their references decoded by the
    // attribute rule. Names not listed are dropped.
    static void keep(HAttrs& attrs, const QString& key, QStringView value)
    {
        // Presence alone counts, so hidden="false" also sets the flag.
        if (key == u"hidden")
            attrs.hidden = true;
        else if (key == u"checked")
            attrs.checked = true;
        else if (key == u"style" && !attrs.style)
            attrs.style = value.toString();
        else if (key == u"type" && !attrs.type)
            attrs.type = value.toString();
        else if (key == u"href" && !attrs.href)
            attrs.href = decodeEntities(value, true);
        else if (key == u"alt" && !attrs.alt)
            attrs.alt = decodeEntities(value, true);
        else if (key == u"start" && !attrs.start)
            attrs.start = decodeEntities(value, true);
        else if (key == u"value" && !attrs.value)
            attrs.value = decodeEntities(value, true);
        else if (key == u"reversed")
            attrs.reversed = true;
    }

    void afterStartTag(const QString& tag, HAttrs attrs, bool selfClosing)
    {
        // A self-closing tag has no content to look for, so even "<script/>" becomes a plain empty
        // element here.
        if (selfClosing) {
            startTag(tag, std::move(attrs), true);
            return;
        }
        const bool raw = sets().rawText.contains(tag);
        if (raw || tag == u"title" || tag == u"textarea") {
            const qsizetype close = findClose(tag, m_pos);
            if (close < 0) {
                // Unclosed raw text hides the rest; an unclosed title or text area is ignored.
                if (raw)
                    m_pos = m_n;
                return;
            }
            if (tag == u"title") {
                impliedEnds(tag);
                // The title is appended with its text as a child but not pushed, so markup inside
                // it stays literal and later content cannot land in it. Its attributes are
                // discarded.
                HEl* title = append(makeElement(tag, HAttrs()));
                title->children.push_back(
                    HNode {nullptr, decodeEntities(m_src.sliced(m_pos, close - m_pos), false)});
            }
            skipPast(u">", close + 2 + tag.size());
            return;
        }
        startTag(tag, std::move(attrs), false);
    }

    void startTag(const QString& tag, HAttrs attrs, bool selfClosing)
    {
        // The root already stands for the document, so "html" makes no node, and "body" only ends
        // an open head.
        if (tag == u"html")
            return;
        if (tag == u"body") {
            closeHead();
            return;
        }
        // This has to come before the append, because it can pop the stack and so change the
        // parent.
        impliedEnds(tag);
        std::unique_ptr<HEl> element = makeElement(tag, std::move(attrs));
        if (selfClosing || sets().voids.contains(tag)) {
            append(std::move(element));
            return;
        }
        // The number of open elements, not counting the root.
        const qsizetype open = qsizetype(m_stack.size()) - 1;
        // At the depth limit a skipped element may go one level deeper, so that its content stays
        // beneath it instead of falling into the parent.
        if (open < maxDepth || (open == maxDepth && sets().skip.contains(tag))) {
            m_stack.push_back(append(std::move(element)));
            if (tag == u"head")
                m_inHead = true;
            return;
        }
        append(std::move(element));
        if (!m_overflow)
            m_overflow.emplace();
        // An element past the limit becomes a childless leaf and its content goes to the current
        // parent. Counting it by name lets its end tag be matched here instead of closing an outer
        // element of the same name.
        ++(*m_overflow)[tag];
    }

    void endTag(const QString& tag)
    {
        // Browsers treat "</br>" as a line break, so it produces an element instead of being
        // ignored.
        if (tag == u"br") {
            startTag(tag, HAttrs(), true);
            return;
        }
        if (tag == u"html" || tag == u"body")
            return;
        if (m_overflow) {
            const auto it = m_overflow->find(tag);
            if (it != m_overflow->end() && *it > 0) {
                --*it;
                // An empty element marks where the too-deep one ended. "<div>a</div>b" past the
                // limit becomes a div, "a", a div and "b" as siblings, so the two texts do not
                // merge.
                append(makeElement(tag, HAttrs()));
                return;
            }
        }
        const QSet<QString>* barrier = endBarrier(tag);
        // The match is tested before the barrier. Popping closes all that was opened inside the
        // element, so "</b>" in "<b><i>" closes both; an end tag that finds no match is ignored.
        for (qsizetype i = qsizetype(m_stack.size()) - 1; i >= 1; --i) {
            if (m_stack[i]->tag == tag) {
                popTo(i);
                return;
            }
            if (barrier && barrier->contains(m_stack[i]->tag))
                return;
        }
    }

    // Names the elements an end tag may not reach past, or null when the search may run down to
    // the root.
    static const QSet<QString>* endBarrier(const QString& tag)
    {
        const ElementSets& s = sets();
        if (tag == u"table" || tag == u"head")
            return nullptr;
        if (tag == u"td" || tag == u"th" || tag == u"tr" || tag == u"tbody" || tag == u"thead"
            || tag == u"tfoot" || tag == u"caption")
            return &s.tableOnly;
        if (tag == u"li")
            return &s.listOnly;
        if (tag == u"dd" || tag == u"dt")
            return &s.dlOnly;
        return &s.defaultBarrier;
    }

    // MARK: Implied ends

    void impliedEnds(const QString& tag)
    {
        const ElementSets& s = sets();
        if (m_inHead && !s.headOK.contains(tag))
            closeHead();
        // Runs before the branches below because list items and headings also end a paragraph. In
        // "<p><b>x<div>" the open "b" is popped along with the "p".
        if (s.closesP.contains(tag))
            closeNearest([](const QString& t) { return t == u"p"; }, s.pScopeStop);
        if (tag == u"li") {
            closeNearest([&s](const QString& t) { return s.liOnly.contains(t); }, s.listItemStop);
            return;
        }
        if (tag == u"dt" || tag == u"dd") {
            closeNearest([&s](const QString& t) { return s.dtDd.contains(t); }, s.listItemStop);
            return;
        }
        if (s.headings.contains(tag)) {
            // Only a heading that is the innermost open element is closed: "<h1>a<h2>" ends the
            // first, while in "<h1><b>a<h2>" the second nests.
            if (m_stack.size() > 1 && s.headings.contains(m_stack.back()->tag))
                popTo(qsizetype(m_stack.size()) - 1);
        } else if (tag == u"tr") {
            // Popping the row takes its open cell along. Stopping at "table" protects the row of
            // an enclosing table.
            closeNearest([](const QString& t) { return t == u"tr"; }, s.tableOnly);
        } else if (tag == u"td" || tag == u"th") {
            static const QSet<QString> rowOrTable = setOf(u"tr table");
            closeNearest([](const QString& t) { return t == u"td" || t == u"th"; }, rowOrTable);
        } else if (tag == u"thead" || tag == u"tbody" || tag == u"tfoot" || tag == u"caption"
            || tag == u"colgroup") {
            closeLowestTablePart();
        } else if (tag == u"a") {
            // Links do not nest, so a new one ends the one before it, together with elements still
            // open inside that.
            closeNearest([](const QString& t) { return t == u"a"; }, s.tableOnly);
        }
    }

    // Closes the topmost open element that `matches`, unless one of `stop` comes first.
    template <typename Matches> void closeNearest(Matches matches, const QSet<QString>& stop)
    {
        for (qsizetype i = qsizetype(m_stack.size()) - 1; i >= 1; --i) {
            if (matches(m_stack[i]->tag)) {
                popTo(i);
                return;
            }
            if (stop.contains(m_stack[i]->tag))
                return;
        }
    }

    // A new section ends the row and cell still open in the same table. With root, table, tbody,
    // tr and td at indexes 0 to 4, the outermost part is at 2, so the table remains innermost.
    void closeLowestTablePart()
    {
        qsizetype lowest = -1;
        for (qsizetype i = qsizetype(m_stack.size()) - 1; i >= 1 && m_stack[i]->tag != u"table"; --i) {
            if (sets().tableParts.contains(m_stack[i]->tag))
                lowest = i;
        }
        if (lowest > 0)
            popTo(lowest);
    }

    void closeHead()
    {
        if (!m_inHead)
            return;
        for (qsizetype i = qsizetype(m_stack.size()) - 1; i >= 1; --i) {
            if (m_stack[i]->tag == u"head") {
                popTo(i);
                return;
            }
        }
    }

    // Takes the number of entries to keep, so passing an element's index closes that element and
    // all above it.
    void popTo(qsizetype size)
    {
        while (qsizetype(m_stack.size()) > size) {
            if (m_stack.back()->tag == u"head")
                m_inHead = false;
            m_stack.pop_back();
        }
        // Once a new element fits under the limit again, the counts belong to closed parents;
        // keeping them would swallow end tags meant for elements on the stack.
        if (m_overflow && qsizetype(m_stack.size()) - 1 <= maxDepth - 1)
            m_overflow.reset();
    }

    // MARK: Tree

    std::unique_ptr<HEl> makeElement(const QString& tag, HAttrs attrs)
    {
        auto element = std::make_unique<HEl>();
        element->tag = tag;
        // Attributes are allocated only when something differs from the defaults; otherwise the
        // pointer stays null and HEl::a() supplies a shared empty set.
        if (attrs != HAttrs())
            element->attrs = std::make_unique<HAttrs>(std::move(attrs));
        return element;
    }

    HEl* append(std::unique_ptr<HEl> element)
    {
        HEl* raw = element.get();
        m_stack.back()->children.push_back(HNode {std::move(element), QString()});
        return raw;
    }

    void addText(QStringView raw, bool decode)
    {
        const QString text = decode ? decodeEntities(raw, false) : raw.toString();
        if (m_inHead) {
            // Tested after decoding, so "&#32;" in the head counts as white space too. Other text
            // ends the head first and so lands beside it, not in it.
            if (isAllHtmlSpace(text))
                return;
            closeHead();
        }
        appendText(text);
    }

    void appendText(const QString& text)
    {
        if (text.isEmpty())
            return;
        auto& children = m_stack.back()->children;
        // A node without an element is text. Joining adjacent pieces keeps text that was split at
        // a literal "<" or a comment in one node.
        if (!children.empty() && !children.back().el)
            children.back().text += text;
        else
            children.push_back(HNode {nullptr, text});
    }

    // MARK: Scanning

    qsizetype nameEnd(qsizetype i) const
    {
        while (i < m_n && !isHtmlSpace(m_src[i]) && m_src[i] != u'/' && m_src[i] != u'>')
            ++i;
        return i;
    }

    // Lower-cased and shared, so a page of many tags holds each name once.
    QString name(qsizetype start, qsizetype end)
    {
        const QString lower = m_src.sliced(start, end - start).toString().toLower();
        const auto it = m_names.constFind(lower);
        if (it != m_names.constEnd())
            return *it;
        m_names.insert(lower);
        return lower;
    }

    // Compares case exactly, and "at" must not lie past the end of the text.
    bool startsWith(QStringView prefix, qsizetype at) const { return m_src.sliced(at).startsWith(prefix); }

    void skipPast(QStringView marker, qsizetype from)
    {
        const qsizetype at = from <= m_n ? m_src.indexOf(marker, from) : -1;
        // A missing marker moves to the end of the text, which ends the parse.
        m_pos = at < 0 ? m_n : at + marker.size();
    }

    // The index of the next "</tag" at or after `from`, or -1. The last answer per
    // name is kept: a page of many unclosed titles must not search to its end each time.
    qsizetype findClose(const QString& tag, qsizetype from)
    {
        auto& cached = m_closeSearches[tag];
        // A hit at 500 from a search begun at 100 also answers a query from 300, but one from 600
        // must search again. A miss answers every later start.
        if (cached.valid && from >= cached.from && (cached.found < 0 || from <= cached.found))
            return cached.found;
        qsizetype at = from;
        qsizetype found = -1;
        while ((at = m_src.indexOf(u"</", at)) >= 0) {
            if (closesAt(tag, at + 2)) {
                found = at;
                break;
            }
            at += 2;
        }
        cached = {true, from, found};
        return found;
    }

    bool closesAt(const QString& tag, qsizetype at) const
    {
        if (m_n - at < tag.size())
            return false;
        for (qsizetype k = 0; k < tag.size(); ++k) {
            const QChar c = m_src[at + k];
            // Only the source is folded, since the tag is already lower case.
            const QChar folded = isAsciiLetter(c) ? QChar(c.unicode() | 0x20) : c;
            if (folded != tag[k])
                return false;
        }
        const qsizetype after = at + tag.size();
        // The name must end here, so "</titles>" does not close a title. The end of the text also
        // counts as an end.
        return after >= m_n || isHtmlSpace(m_src[after]) || m_src[after] == u'/' || m_src[after] == u'>';
    }

    struct CloseSearch {
        bool valid = false;
        qsizetype from = 0;
        qsizetype found = -1;
    };

    QStringView m_src;
    qsizetype m_n;
    std::unique_ptr<HEl> m_root;
    // The open elements, innermost at the back; the tree owns them.
    std::vector<HEl*> m_stack;
    qsizetype m_pos = 0;
    bool m_inHead = false;
    // Unset until an element exceeds the depth limit.
    std::optional<QHash<QString, int>> m_overflow;
    // Position of the last quote of each kind, found once at the start, so an opening quote
    // without a partner is recognised by one comparison.
    qsizetype m_lastDouble;
    qsizetype m_lastSingle;
    QSet<QString> m_names;
    QHash<QString, CloseSearch> m_closeSearches;
};

} // namespace

// The reference may point into this element, so it must not be kept beyond it.
const HAttrs& HEl::a() const
{
    static const HAttrs none;
    return attrs ? *attrs : none;
}

bool isHtmlSpace(QChar c)
{
    return TextClasses::isHtmlSpace(c);
}

// Expects a lower-case name, as the parser stores it.
bool isSkippedElement(const QString& tag)
{
    return sets().skip.contains(tag);
}

QString decodeEntities(QStringView text, bool inAttribute)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    // For "a&amp;b" the first "&" is at 1 and the reference is 5 long, so both positions move to 6
    // and "b" is copied at the end. Decoded output is not scanned again: "&amp;lt;" gives "&lt;".
    for (qsizetype amp = text.indexOf(u'&'); amp >= 0; amp = text.indexOf(u'&', amp)) {
        out += text.sliced(copied, amp - copied);
        const qsizetype length = appendReference(out, text, amp, inAttribute);
        if (length == 0) {
            out += u'&';
            // Steps over the literal "&", or the next search would find it again.
            ++amp;
        } else {
            amp += length;
        }
        copied = amp;
    }
    out += text.sliced(copied);
    return out;
}

// The tree copies what it keeps, so the text need only live for this call. Empty input gives a
// root without children, not null.
std::unique_ptr<HEl> parseHtml(QStringView text)
{
    return HtmlParser(text).parse();
}

} // namespace velto::NoteImport
