#include "MarkdownComparison.h"

#include "core/Export.h"
#include "core/Import.h"
#include "core/NoteMarkdown.h"

#include <QHash>
#include <QRegularExpression>

#include <cmark.h>

#include <memory>
#include <variant>

using namespace Qt::StringLiterals;

namespace velto::test {

namespace {

struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterFree {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

QString textOf(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// What the reader shows of Markdown, in the order it shows it.
struct Shown {
    struct Block {
        bool code = false;
        QString text;
    };
    struct Item {
        qint64 number = 0;
        QString text;
    };
    QStringList words;
    QStringList links;
    QList<Block> blocks;
    QList<Item> numbered;
};

// Strikethrough and highlight are not CommonMark, and the export marks them
// with "~~" and "==", which the reader shows: both sides compare without them.
QString unmarked(QString text)
{
    text.remove(u'~');
    text.remove(u'=');
    return text;
}

QString collapsed(const QString& text)
{
    return unmarked(text).simplified();
}

void addWords(const QString& text, QStringList& words)
{
    static const QRegularExpression space(QStringLiteral("[\\s\\x{2028}]+"));
    for (const QString& word : unmarked(text).split(space, Qt::SkipEmptyParts))
        words.append(word);
}

bool isInLink(cmark_node* node)
{
    for (cmark_node* up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
        if (cmark_node_get_type(up) == CMARK_NODE_LINK)
            return true;
    }
    return false;
}

// The text a reader shows of a paragraph or heading: tags show nothing, breaks a space.
QString inlineText(cmark_node* block, QStringList& links)
{
    QString out;
    const std::unique_ptr<cmark_iter, IterFree> iter(cmark_iter_new(block));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        if (event != CMARK_EVENT_ENTER)
            continue;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            out += textOf(cmark_node_get_literal(node));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += u' ';
            break;
        case CMARK_NODE_HTML_INLINE:
            // A browser breaks the line at "<br>"; other tags show nothing.
            if (textOf(cmark_node_get_literal(node)).startsWith(u"<br", Qt::CaseInsensitive))
                out += u' ';
            break;
        case CMARK_NODE_LINK:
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
    return out;
}

bool isFirstOfOrderedItem(cmark_node* node)
{
    cmark_node* parent = cmark_node_parent(node);
    return cmark_node_get_type(parent) == CMARK_NODE_ITEM && cmark_node_first_child(parent) == node
        && cmark_node_get_list_type(cmark_node_parent(parent)) == CMARK_ORDERED_LIST;
}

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
            if (!collapsed(text).isEmpty())
                shown.blocks.append({false, collapsed(text)});
            if (isFirstOfOrderedItem(node))
                shown.numbered.last().text = collapsed(text);
            break;
        }
        case CMARK_NODE_CODE_BLOCK: {
            const QString code = textOf(cmark_node_get_literal(node));
            addWords(code, shown.words);
            shown.blocks.append({true, unmarked(code.endsWith(u'\n') ? code.chopped(1) : code)});
            break;
        }
        case CMARK_NODE_ITEM: {
            cmark_node* list = cmark_node_parent(node);
            if (cmark_node_get_list_type(list) != CMARK_ORDERED_LIST)
                break;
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

void keepExample(Comparison& c, int keep, const QString& example)
{
    if (c.examples.size() < keep)
        c.examples.append(example.left(240));
}

// How many of `expected` have no partner left in `actual`.
qint64 missing(
    const QStringList& expected, const QStringList& actual, const QString& kind, Comparison& c, int keep)
{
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
        for (qsizetype i = cursor; i < note.numbered.size() && found < 0; ++i) {
            if (note.numbered[i].text == item.text)
                found = i;
        }
        if (found < 0) {
            ++c.itemsUnnumbered;
            keepExample(c, keep, QStringLiteral("item unnumbered: %1. %2").arg(item.number).arg(item.text));
            continue;
        }
        cursor = found + 1;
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
        if (!block.code && definition.match(block.text).hasMatch())
            out.append(block.text);
    }
    return out;
}

} // namespace

QString Comparison::report() const
{
    const auto line = [](const char* name, qint64 n) {
        return QStringLiteral("  %1 %2\n").arg(QString::fromLatin1(name), -34).arg(n);
    };
    return line("files", files) + line("words", words) + line("  lost", wordsLost) + line("blocks", blocks)
        + line("  out of order", blocksMoved) + line("  joined, split or changed", blocksChanged)
        + line("links", links) + line("  lost", linksLost) + line("numbered items", numberedItems)
        + line("  renumbered", itemsRenumbered) + line("  no longer numbered", itemsUnnumbered)
        + line("code blocks", codeBlocks) + line("  joined, split or changed", codeChanged)
        + line("reference definitions shown", definitionsShown);
}

void compareMarkdown(const QByteArray& file, const QString& name, Comparison& c, int examplesKept)
{
    const NoteImport::Outcome outcome = NoteImport::outcome(file, name);
    const auto* document = std::get_if<RichDocument>(&outcome);
    if (!document)
        return;
    ++c.files;
    // The import drops front matter, which the reader would show as text.
    const QByteArray body = NoteMarkdown::splitFrontMatter(QString::fromUtf8(file)).body.toUtf8();
    const Shown original = read(body);
    const Shown note = read(NoteExport::exportDocument(*document, ExportFormat::markdown).toUtf8());

    const int keep = int(c.examples.size()) + examplesKept;
    c.words += original.words.size();
    c.wordsLost += missing(original.words, note.words, u"word lost"_s, c, keep);
    c.links += original.links.size();
    c.linksLost += missing(original.links, note.links, u"link lost"_s, c, keep);
    compareBlocks(original, note, c, keep);
    compareNumbers(original, note, c, keep);
    c.definitionsShown
        += missing(definitionsIn(note), definitionsIn(original), u"definition shown"_s, c, keep);
}

} // namespace velto::test
