/*
 * Measures what a Markdown file loses by being imported as a note and exported again.
 * compareMarkdown does the import and export, has cmark parse both texts, and flattens each tree
 * into a Shown: words, links, blocks, numbered items and item depths in reading order. The
 * comparers then set the two Shown values, or the note and one of its copies, against each other,
 * add to the counters of one Comparison and keep examples up to a common cap. The later passes
 * serialize the note and parse it back, export it a second time and send it through HTML. Counters
 * only grow, so one Comparison can gather the results of many files.
 */
#include "MarkdownComparison.h"

#include "core/Export.h"
#include "core/ExportHtml.h"
#include "core/Import.h"
#include "core/ImportHtml.h"
#include "core/ListNumbering.h"
#include "core/NoteMarkdown.h"

#include <QHash>
#include <QRegularExpression>

#include <cmark.h>

#include <memory>
#include <variant>

using namespace Qt::StringLiterals;

namespace velto::test {

namespace {

// Freeing the root frees the whole tree, so the nodes an iterator hands out are borrowed and must
// not outlive the root held by read().
struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterFree {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// cmark's getters give null for a node that has no such field; here that becomes an empty string,
// so callers need only test isEmpty().
QString textOf(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// What the reader shows of Markdown, in the order it shows it.
struct Shown {
    // The code flag is part of a block's identity: a paragraph and a code block with the same text
    // do not match in compareBlocks.
    struct Block {
        bool code = false;
        QString text;
    };
    // The number is set when the item is entered, the text only when its first paragraph or
    // heading is read. An item that starts with something else, such as a code block, keeps an
    // empty text.
    struct Item {
        qint64 number = 0;
        QString text;
    };
    QStringList words;
    QStringList links;
    QList<Block> blocks;
    QList<Item> numbered;
    // The depth of every list item, in order.
    QList<qint64> depths;
};

// Strikethrough and highlight are not CommonMark, and the export marks them
// with "~~" and "==", which the reader shows: both sides compare without them.
QString unmarked(QString text)
{
    // Single characters go too, not just pairs, so a difference in "~" or "=" alone never shows in
    // a comparison.
    text.remove(u'~');
    text.remove(u'=');
    return text;
}

QString collapsed(const QString& text)
{
    // The marks must go first: "a = b" becomes "a  b", and only then can simplified() close the
    // double space to give "a b".
    return unmarked(text).simplified();
}

void addWords(const QString& text, QStringList& words)
{
    // Without Unicode properties "\s" matches ASCII white space only, so the line separator U+2028
    // is named here. A no-break space does not split a word.
    static const QRegularExpression space(QStringLiteral("[\\s\\x{2028}]+"));
    for (const QString& word : unmarked(text).split(space, Qt::SkipEmptyParts))
        words.append(word);
}

// Looks at the ancestors only, and so sees links written in Markdown. A raw "<a>" tag is a sibling
// of the text it encloses, not its parent, which is why inlineText counts those itself.
bool isInLink(cmark_node* node)
{
    for (cmark_node* up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
        if (cmark_node_get_type(up) == CMARK_NODE_LINK)
            return true;
    }
    return false;
}

// The destination of an "<a>" tag with one.
std::optional<QString> htmlLink(const QString& tag)
{
    // The white space after the "a" keeps out tags such as "<abbr>", and also a bare "<a>", which
    // has no attributes.
    static const QRegularExpression anchor(
        QStringLiteral("^<a\\s"), QRegularExpression::CaseInsensitiveOption);
    // The leading "\s" keeps "data-href" from matching. The three groups are the double-quoted,
    // single-quoted and unquoted forms of the value.
    static const QRegularExpression href(
        QStringLiteral("\\shref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'=<>`]+))"),
        QRegularExpression::CaseInsensitiveOption);
    if (!anchor.match(tag).hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch found = href.match(tag);
    if (!found.hasMatch())
        return std::nullopt;
    // Only one of the three groups can take part in a match and the others are empty, so joining
    // them gives the value whichever quotes were used.
    QString link
        = NoteImport::decodeEntities(found.captured(1) + found.captured(2) + found.captured(3), true);
    // Browsers drop line breaks and tabs inside an address, so one wrapped over two lines in the
    // tag still equals its unwrapped form.
    link.remove(u'\n');
    link.remove(u'\r');
    link.remove(u'\t');
    link = link.trimmed();
    return link.isEmpty() ? std::nullopt : std::optional(link);
}

// The text an "<img>" tag stands for, its description or else its file's
// name, and its source.
std::optional<std::pair<QString, QString>> htmlImage(const QString& tag)
{
    static const QRegularExpression image(
        QStringLiteral("^<img\\s"), QRegularExpression::CaseInsensitiveOption);
    if (!image.match(tag).hasMatch())
        return std::nullopt;
    // An attribute that is absent gives empty captures and so an empty string, the same as one
    // written with an empty value.
    const auto value = [&tag](const char* name) {
        const QRegularExpression attribute(
            QStringLiteral("\\s%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'=<>`]+))")
                .arg(QLatin1String(name)),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch found = attribute.match(tag);
        return NoteImport::decodeEntities(found.captured(1) + found.captured(2) + found.captured(3), true)
            .trimmed();
    };
    const QString source = value("src");
    // An empty or absent description falls back to what follows the last slash of the source:
    // "a/b/pic.png" gives "pic.png".
    QString text = value("alt").simplified();
    if (text.isEmpty())
        text = source.section(u'/', -1);
    return std::pair(text, source);
}

// Raised and lowered text, which the reader shows raised or lowered, as
// plain text must say it for the words to mean the same: "2^64", "H_(2)O".
class Shifts {
public:
    // For "2<sup>64</sup>", the opening tag records position 1 and the "2" before it, and the text
    // makes "264". If the closing tag then gets "^" as its only mark, out becomes "2^64", with
    // position 2 pending in case the next text needs "2^(64)".
    void tag(const QString& tag, QString& out)
    {
        const QString name = tag.toLower();
        const bool closing = name.startsWith(u"</");
        // Only tags without attributes get through: "<sup class=x>" leaves "sup class=x", which
        // matches neither name.
        const QString bare = name.mid(closing ? 2 : 1).section(u'>', 0, 0).trimmed();
        if (bare != u"sup" && bare != u"sub")
            return;
        const bool lowered = bare == u"sub";
        if (!closing) {
            // Must be worked out before resolve(), which clears m_pending. A term that directly
            // follows another is marked as if "x" stood before it, not the last character of the
            // earlier term.
            const bool chained = m_pending.has_value() || m_afterShift;
            // Runs before out.size() is taken below, so that parentheses added to the earlier term
            // lie in front of the recorded position and cannot make it stale.
            resolve(out, true);
            const char32_t before = chained ? U'x' : out.isEmpty() ? 0 : out.back().unicode();
            m_open.append({out.size(), before, lowered});
            return;
        }
        // Searches from the innermost open tag outwards for one of the same kind. A closing tag
        // without a partner changes nothing.
        for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
            if (m_open[i].lowered != lowered)
                continue;
            const Open open = m_open.takeAt(i);
            // A position left by a term nested in this one is dropped, because the edits below
            // move the text it points into.
            m_pending.reset();
            const NoteImport::ShiftMarks marks
                = NoteImport::shiftMarks(open.before, QStringView(out).sliced(open.at), lowered);
            // Without a mark to put in front, the term stays in the text as it is.
            if (marks.before.isEmpty())
                return;
            // The mark stands next to the term.
            qsizetype spaces = 0;
            while (open.at + spaces < out.size() && out[open.at + spaces].isSpace())
                ++spaces;
            out.remove(open.at, spaces);
            out.insert(open.at, marks.before);
            out += marks.after;
            // A term that already has a closing mark, or ends in a space or ")", needs no
            // parentheses whatever follows, so nothing is left pending.
            if (marks.after.isEmpty() && !out.back().isSpace() && out.back() != u')')
                m_pending = open.at + marks.before.size();
            m_afterShift = true;
            return;
        }
    }

    // Before text is added: a term it would run into takes parentheses.
    void text(QString& out, QStringView next)
    {
        // Empty text separates nothing: a term pending before it stays pending, and the next
        // opening tag still counts as chained.
        if (next.isEmpty())
            return;
        resolve(out, NoteImport::joinsRaisedTerm(next));
        m_afterShift = false;
    }

private:
    void resolve(QString& out, bool parentheses)
    {
        // Without a pending position this does nothing. With out "2^64" and position 2 it gives
        // "2^(64)", or leaves the text alone if no parentheses are asked for; either way the
        // question is then settled.
        if (!m_pending)
            return;
        if (parentheses) {
            out += u')';
            out.insert(*m_pending, u'(');
        }
        m_pending.reset();
    }

    // The index in the text where the term starts, and the character before it, or 0 at the start
    // of the text. Text is only added or edited at or after this index while the term is open.
    struct Open {
        qsizetype at = 0;
        char32_t before = 0;
        bool lowered = false;
    };
    QList<Open> m_open;
    // Where "(" goes when what follows runs into the term.
    std::optional<qsizetype> m_pending;
    // Set by a closing tag until some text follows. It is needed beside m_pending because a term
    // with a closing mark of its own leaves nothing pending, yet a tag right after it is still
    // chained.
    bool m_afterShift = false;
};

// The text a reader shows of a paragraph or heading: tags show nothing, breaks a space.
QString inlineText(cmark_node* block, QStringList& links)
{
    QString out;
    // One per block, so a "<sup>" left open in one paragraph cannot affect the next.
    Shifts shifts;
    // How many raw "<a>" tags are open at this point, which isInLink cannot tell.
    int anchors = 0;
    const std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(block));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        // A link to nowhere leads nowhere to lose: what a note can keep of it is
        // its text as written.
        const bool nowhere
            = cmark_node_get_type(node) == CMARK_NODE_LINK && textOf(cmark_node_get_url(node)).isEmpty();
        // cmark reports the end of nodes that can hold others, not of text, code or breaks. Only a
        // link to nowhere has something to write at its end.
        if (event != CMARK_EVENT_ENTER) {
            if (nowhere) {
                shifts.text(out, u"]");
                out += QStringLiteral("]()");
            }
            continue;
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE: {
            const QString text = textOf(cmark_node_get_literal(node));
            // Each addition to out is announced to shifts first, with the text about to be added,
            // because shifts may still have to put parentheses around the term before it.
            shifts.text(out, text);
            out += text;
            break;
        }
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            shifts.text(out, u" ");
            out += u' ';
            break;
        case CMARK_NODE_HTML_INLINE: {
            // A browser breaks the line at "<br>"; other tags show nothing.
            const QString tag = textOf(cmark_node_get_literal(node));
            if (tag.startsWith(u"<br", Qt::CaseInsensitive)) {
                shifts.text(out, u" ");
                out += u' ';
            }
            if (const auto link = htmlLink(tag))
                links.append(*link);
            if (const auto image = htmlImage(tag)) {
                // As an image written in Markdown: its description, linked to it
                // unless a link around it takes it.
                shifts.text(out, image->first);
                out += image->first;
                if (!isInLink(node) && anchors == 0 && !image->second.isEmpty())
                    links.append(image->second);
            }
            // A bare "<a>" counts here although htmlLink ignores it, since its "</a>" will count
            // down again.
            if (QRegularExpression(QStringLiteral("^<a[\\s>]"), QRegularExpression::CaseInsensitiveOption)
                    .match(tag)
                    .hasMatch())
                ++anchors;
            else if (tag.startsWith(u"</a", Qt::CaseInsensitive) && anchors > 0)
                --anchors;
            shifts.tag(tag, out);
            break;
        }
        case CMARK_NODE_LINK:
            if (nowhere) {
                // Together with the end of the node this puts the link back as written: "[a]()"
                // shows as "[a]()", and no link is recorded.
                shifts.text(out, u"[");
                out += u'[';
            } else
                links.append(textOf(cmark_node_get_url(node)));
            break;
        case CMARK_NODE_IMAGE:
            // The note holds an image from elsewhere as a link to it, unless
            // it stands inside a link, whose target it then keeps.
            if (!isInLink(node))
                links.append(textOf(cmark_node_get_url(node)));
            break;
        default:
            break;
        }
    }
    // A term at the very end has nothing to run into, so what is still pending is left without
    // parentheses.
    return out;
}

// Only the first child gives an item its text; a second paragraph in the same item must not
// overwrite it.
bool isFirstOfOrderedItem(cmark_node* node)
{
    cmark_node* parent = cmark_node_parent(node);
    return cmark_node_get_type(parent) == CMARK_NODE_ITEM && cmark_node_first_child(parent) == node
        && cmark_node_get_list_type(cmark_node_parent(parent)) == CMARK_ORDERED_LIST;
}

// The loop also passes over the inline nodes inside each paragraph. They fall through to the
// default case, because inlineText has already read them with an iterator of its own.
Shown read(const QByteArray& markdown)
{
    Shown shown;
    const std::unique_ptr<cmark_node, NodeFree> root(
        cmark_parse_document(markdown.constData(), std::size_t(markdown.size()), CMARK_OPT_DEFAULT));
    const std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(root.get()));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        if (event != CMARK_EVENT_ENTER)
            continue;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING: {
            const QString text = inlineText(node, shown.links);
            addWords(text, shown.words);
            // A block that shows nothing, such as a paragraph of tags alone, is no block to lose.
            // A numbered item still takes its empty text below.
            if (!collapsed(text).isEmpty())
                shown.blocks.append({false, collapsed(text)});
            // last() is the right item, and exists, because an item is entered immediately before
            // its first child.
            if (isFirstOfOrderedItem(node))
                shown.numbered.last().text = collapsed(text);
            break;
        }
        case CMARK_NODE_CODE_BLOCK: {
            const QString code = textOf(cmark_node_get_literal(node));
            addWords(code, shown.words);
            // Only one final line break is taken off and the inner white space is kept, since in
            // code it matters. Unlike an empty paragraph, an empty code block still counts.
            shown.blocks.append({true, unmarked(code.endsWith(u'\n') ? code.chopped(1) : code)});
            break;
        }
        case CMARK_NODE_HTML_BLOCK: {
            // A browser shows the links of HTML written between the Markdown too.
            static const QRegularExpression anchor(
                QStringLiteral("<a\\s[^>]*>"), QRegularExpression::CaseInsensitiveOption);
            // Only links are taken from an HTML block; its text goes into neither the words nor
            // the blocks.
            for (auto found = anchor.globalMatch(textOf(cmark_node_get_literal(node))); found.hasNext();) {
                if (const auto link = htmlLink(found.next().captured()))
                    shown.links.append(*link);
            }
            break;
        }
        case CMARK_NODE_ITEM: {
            cmark_node* list = cmark_node_parent(node);
            // Starts at -1 so that the item's own list brings it to 0: an item in a list inside
            // another list gets depth 1.
            qint64 depth = -1;
            for (cmark_node* up = list; up; up = cmark_node_parent(up))
                depth += cmark_node_get_type(up) == CMARK_NODE_LIST;
            shown.depths.append(depth);
            if (cmark_node_get_list_type(list) != CMARK_ORDERED_LIST)
                break;
            // CommonMark takes only the first number of a list from the source and counts on from
            // there, so in a list starting at 3 the third item is 5, whatever was written.
            qint64 index = 0;
            for (cmark_node* item = cmark_node_first_child(list); item != node; item = cmark_node_next(item))
                ++index;
            shown.numbered.append({cmark_node_get_list_start(list) + index, QString()});
            break;
        }
        default:
            break;
        }
    }
    return shown;
}

// The cap is on the total number of examples held, not on how many to add: with 12 held and 5 more
// wanted, keep is 17. Counting goes on after the cap is reached.
void keepExample(Comparison& c, int keep, const QString& example)
{
    if (c.examples.size() < keep)
        c.examples.append(example.left(240));
}

// How many of `expected` have no partner left in `actual`.
qint64 missing(
    const QStringList& expected, const QStringList& actual, const QString& kind, Comparison& c, int keep)
{
    // Counts the copies of each string, so repeats need as many partners: "a a b" against "a b"
    // misses one "a". The order plays no part.
    QHash<QString, int> left;
    for (const QString& s : actual)
        ++left[s];
    qint64 count = 0;
    for (const QString& s : expected) {
        int& n = left[s];
        if (n > 0) {
            --n;
            continue;
        }
        ++count;
        keepExample(c, keep, kind + QStringLiteral(": ") + s);
    }
    return count;
}

// Each block of the file is looked for in the export after the last one found.
void compareBlocks(const Shown& file, const Shown& note, Comparison& c, int keep)
{
    // Positions in the export by kind and text. The letter in front keeps code and text apart, and
    // the positions are in ascending order, so the first free one past the cursor is the nearest.
    QHash<QString, QList<qsizetype>> where;
    for (qsizetype i = 0; i < note.blocks.size(); ++i)
        where[(note.blocks[i].code ? u'C' : u'T') + note.blocks[i].text].append(i);
    QList<bool> used(note.blocks.size(), false);
    qsizetype cursor = -1;
    for (const Shown::Block& block : file.blocks) {
        ++c.blocks;
        c.codeBlocks += block.code;
        qsizetype after = -1;
        qsizetype before = -1;
        for (const qsizetype at : where.value((block.code ? u'C' : u'T') + block.text)) {
            if (used[at])
                continue;
            if (at > cursor && after < 0)
                after = at;
            if (at < cursor && before < 0)
                before = at;
        }
        if (after >= 0) {
            used[after] = true;
            cursor = after;
            continue;
        }
        QString kind = block.code ? u"code changed"_s : u"block changed"_s;
        // A block found behind the cursor has moved, and the cursor stays where it is, so the
        // blocks after it are not blamed. For A B C exported as B A C, A matches at 1, B is moved
        // at 0, and C still matches at 2.
        if (before >= 0) {
            used[before] = true;
            ++c.blocksMoved;
            kind = u"block moved"_s;
        } else if (block.code) {
            ++c.codeChanged;
        } else {
            ++c.blocksChanged;
        }
        keepExample(c, keep, kind + QStringLiteral(": ") + block.text);
    }
}

void compareNumbers(const Shown& file, const Shown& note, Comparison& c, int keep)
{
    qsizetype cursor = 0;
    for (const Shown::Item& item : file.numbered) {
        ++c.numberedItems;
        qsizetype found = -1;
        // Items pair by text and only forwards, so items with equal text pair in order.
        for (qsizetype i = cursor; i < note.numbered.size() && found < 0; ++i) {
            if (note.numbered[i].text == item.text)
                found = i;
        }
        // The cursor stays put, so one item without a partner does not spoil the search for the
        // next.
        if (found < 0) {
            ++c.itemsUnnumbered;
            keepExample(c, keep, QStringLiteral("item unnumbered: %1. %2").arg(item.number).arg(item.text));
            continue;
        }
        cursor = found + 1;
        // A number above the largest a note can show, exported as that largest one, is counted
        // apart and not as renumbered.
        if (item.number > ListNumbering::kLargest && note.numbered[found].number == ListNumbering::kLargest) {
            ++c.numbersPastNineDigits;
            continue;
        }
        if (note.numbered[found].number != item.number) {
            ++c.itemsRenumbered;
            keepExample(c, keep,
                QStringLiteral("item renumbered: %1 where the file has %2: %3")
                    .arg(note.numbered[found].number)
                    .arg(item.number)
                    .arg(item.text));
        }
    }
}

QStringList definitionsIn(const Shown& shown)
{
    static const QRegularExpression definition(QStringLiteral("^\\[[^\\]]+\\]:\\s*\\S"));
    QStringList out;
    for (const Shown::Block& block : shown.blocks) {
        // A definition inside a code block is meant to be seen, so only text blocks count.
        if (!block.code && definition.match(block.text).hasMatch())
            out.append(block.text);
    }
    return out;
}

// Each list item of the note against the item the reader takes it for, in
// order. An item deeper than the items left open above it (none after text at
// the margin, where the note shows that text) can nest no deeper in Markdown:
// such items are counted apart.
void compareDepths(const RichDocument& document, const Shown& exported, Comparison& c, int keep)
{
    // The note's list items and the depths read from the export are paired by position alone, so
    // this index moves on with each list item of the note.
    qsizetype next = 0;
    // The depths of the items that the next one could nest in, strictly increasing.
    QList<qint64> open;
    for (const Paragraph& p : document.paragraphs) {
        if (!BlockKinds::isList(p.kind)) {
            const bool blank = p.kind == BlockKind::body
                && std::all_of(p.runs.begin(), p.runs.end(),
                    [](const Run& run) { return run.text.trimmed().isEmpty(); });
            // Code, media and blank paragraphs leave the items above open; other text closes them
            // all.
            if (p.kind != BlockKind::mono && p.kind != BlockKind::media && !blank)
                open.clear();
            continue;
        }
        ++c.items;
        const qint64 depth = std::clamp<qint64>(p.indent, 0, ListNumbering::kDeepest);
        // Items as deep or deeper cannot be parents. With note depths 0, 2, the second item finds
        // one open item, so it can nest at 1 at most; if the export shows 1, it counts as having
        // no parent.
        while (!open.isEmpty() && open.back() >= depth)
            open.removeLast();
        const qint64 nestable = open.size();
        open.append(depth);
        // -1 stands for an item the export does not have; it equals no depth, so the item is
        // counted as misplaced.
        const qint64 shown = next < exported.depths.size() ? exported.depths[next] : -1;
        ++next;
        if (shown == depth)
            continue;
        if (shown == nestable && nestable < depth) {
            ++c.itemsWithoutParent;
            continue;
        }
        ++c.itemsAtOtherDepth;
        keepExample(c, keep,
            QStringLiteral("item at another depth: %1 where the note has %2: %3")
                .arg(shown)
                .arg(depth)
                .arg(p.text()));
    }
}

// What a restart reads back from the note file, and a second export.
void compareAgain(
    const RichDocument& document, const QString& markdown, const QString& name, Comparison& c, int keep)
{
    ListNumbering numbering;
    for (const Paragraph& p : document.paragraphs)
        c.longNumbers += numbering.next(p) >= 100'000'000;
    const NoteFile file(QStringLiteral("N"), std::nullopt, false, 0, 0, std::nullopt, std::nullopt, document);
    const QString text = NoteMarkdown::serialize(file, {});
    const std::optional<NoteFile> back = NoteMarkdown::parse(QStringView(text), u"N.md", 0);
    // A file that cannot be parsed back counts as changed, like one that comes back different.
    if (!back || !(back->doc == document)) {
        ++c.changedByRestart;
        const QString body = NoteMarkdown::body(text);
        keepExample(c, keep, QStringLiteral("changed by a restart: ") + body.left(200));
    }
    const NoteImport::Outcome again = NoteImport::outcome(markdown.toUtf8(), name);
    const auto* reread = std::get_if<RichDocument>(&again);
    // If the export cannot be imported as a document, the second one is empty and so differs from
    // any export with text.
    const QString second = reread ? NoteExport::exportDocument(*reread, ExportFormat::markdown) : QString();
    if (second != markdown) {
        ++c.changedBySecondExport;
        const QStringList a = markdown.split(u'\n');
        const QStringList b = second.split(u'\n');
        qsizetype at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        // Lines are given from 1. value() gives an empty string where one text has ended before
        // the other.
        keepExample(c, keep,
            QStringLiteral("second export differs at line %1: \"%2\" then \"%3\"")
                .arg(at + 1)
                .arg(a.value(at), b.value(at)));
    }
}

// The numbers the note shows its numbered items with, in order.
QList<qint64> shownNumbers(const QList<Paragraph>& paragraphs)
{
    ListNumbering numbering;
    QList<qint64> out;
    for (const Paragraph& p : paragraphs) {
        // Called for the other paragraphs too, so that the numbering sees what stands between the
        // items.
        const qint64 number = numbering.next(p);
        if (p.kind == BlockKind::number)
            out.append(number);
    }
    return out;
}

// The function gives an amount, not a yes or no, so one paragraph can add several, as with its
// code runs.
qint64 countOf(const QList<Paragraph>& paragraphs, const std::function<qint64(const Paragraph&)>& count)
{
    qint64 n = 0;
    for (const Paragraph& p : paragraphs)
        n += count(p);
    return n;
}

// What the note's HTML copy gives when it is pasted back.
void compareHtmlCopy(const RichDocument& document, Comparison& c, int keep)
{
    // Media paragraphs are not expected back, so the checks below measure the HTML copy against
    // the note without them.
    QList<Paragraph> held;
    for (const Paragraph& p : document.paragraphs) {
        if (p.kind != BlockKind::media)
            held.append(p);
    }
    const QList<Paragraph> back
        = NoteImport::buildParagraphs(*NoteImport::parseHtml(NoteExport::html(document)));
    const QList<qint64> numbers = shownNumbers(held);
    const QList<qint64> numbersBack = shownNumbers(back);
    // Numbers are compared by position, so one lost early counts against those after it: 1 2 3
    // coming back as 2 3 counts three.
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i >= numbersBack.size() || numbers[i] != numbersBack[i]) {
            ++c.htmlNumbersLost;
            keepExample(c, keep, QStringLiteral("number lost through HTML: %1").arg(numbers[i]));
        }
    }
    const auto codeRuns = [](const Paragraph& p) {
        // In a mono paragraph the whole block is code, so its runs are not counted as code within
        // text.
        return p.kind == BlockKind::mono ? 0 : qint64(std::count_if(p.runs.begin(), p.runs.end(), [](const Run& run) {
            return run.typeface() == u"mono";
        }));
    };
    // A gain counts as zero, so that it cannot cancel losses from other files in the same total.
    c.htmlCodeRunsLost += std::max<qint64>(0, countOf(held, codeRuns) - countOf(back, codeRuns));
    const auto empty = [](const Paragraph& p) { return qint64(p.kind == BlockKind::body && p.runs.isEmpty()); };
    c.htmlEmptyParagraphsLost += std::max<qint64>(0, countOf(held, empty) - countOf(back, empty));
    if (RichDocument(held) != RichDocument(back)) {
        ++c.changedByHtmlCopy;
        qsizetype at = 0;
        while (at < held.size() && at < back.size() && held[at] == back[at])
            ++at;
        const auto shown = [](const Paragraph& p) {
            QString out = BlockKinds::toString(p.kind) + u':';
            for (const Run& run : p.runs)
                out += u'[' + run.text.left(30) + (run.link() ? u"->"_s + *run.link() : QString())
                    + (run.typeface() ? u" y="_s + *run.typeface() : QString()) + u']';
            return out.left(200);
        };
        keepExample(c, keep,
            QStringLiteral("changed by an HTML copy at paragraph %1: %2 then %3")
                .arg(at)
                .arg(shown(held.value(at)), shown(back.value(at))));
    }
}

} // namespace

QString Comparison::report() const
{
    // Names are padded on the right to 34 columns to line up the counts; a longer name pushes its
    // count to the right.
    const auto line = [](const char* name, qint64 n) {
        return QStringLiteral("  %1 %2\n").arg(QString::fromLatin1(name), -34).arg(n);
    };
    return line("files", files) + line("words", words) + line("  lost", wordsLost) + line("blocks", blocks)
        + line("  out of order", blocksMoved) + line("  joined, split or changed", blocksChanged)
        + line("links", links) + line("  lost", linksLost) + line("numbered items", numberedItems)
        + line("  renumbered", itemsRenumbered) + line("  no longer numbered", itemsUnnumbered)
        + line("code blocks", codeBlocks) + line("  joined, split or changed", codeChanged)
        + line("reference definitions shown", definitionsShown) + line("list items", items)
        + line("  at another depth in the export", itemsAtOtherDepth)
        + line("  with no item above to nest in", itemsWithoutParent)
        + line("numbers of nine digits or more", longNumbers)
        + line("  past nine digits in the file", numbersPastNineDigits)
        + line("notes changed by a restart", changedByRestart)
        + line("exports changed by a second pass", changedBySecondExport)
        + line("numbers lost through an HTML copy", htmlNumbersLost)
        + line("code runs lost through an HTML copy", htmlCodeRunsLost)
        + line("empty paragraphs lost through an HTML copy", htmlEmptyParagraphsLost)
        + line("notes changed by an HTML copy", changedByHtmlCopy);
}

void compareMarkdown(const QByteArray& file, const QString& name, Comparison& c, int examplesKept)
{
    const NoteImport::Outcome outcome = NoteImport::outcome(file, name);
    const auto* document = std::get_if<RichDocument>(&outcome);
    // A file that does not import as a document is left out entirely, even from the count of
    // files.
    if (!document)
        return;
    ++c.files;
    // The import drops front matter, which the reader would show as text.
    const QByteArray body = NoteMarkdown::splitFrontMatter(QString::fromUtf8(file)).body.toUtf8();
    const Shown original = read(body);
    const QString markdown = NoteExport::exportDocument(*document, ExportFormat::markdown);
    const Shown note = read(markdown.toUtf8());

    // Set once for all the comparisons below, so they share one allowance in the order they run,
    // and the first ones can use it up.
    const int keep = int(c.examples.size()) + examplesKept;
    c.words += original.words.size();
    c.wordsLost += missing(original.words, note.words, u"word lost"_s, c, keep);
    c.links += original.links.size();
    c.linksLost += missing(original.links, note.links, u"link lost"_s, c, keep);
    compareBlocks(original, note, c, keep);
    compareNumbers(original, note, c, keep);
    // The sides are swapped here: this counts definitions that the export shows as text and the
    // original does not.
    c.definitionsShown
        += missing(definitionsIn(note), definitionsIn(original), u"definition shown"_s, c, keep);
    compareDepths(*document, note, c, keep);
    compareAgain(*document, markdown, name, c, keep);
    compareHtmlCopy(*document, c, keep);
}

} // namespace velto::test
