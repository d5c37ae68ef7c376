#include "core/Export.h"
#include "core/Import.h"
#include "core/NoteMarkdown.h"

#include "ImportTestSupport.h"
#include "NoteMarkdownTestSupport.h"

#include <QFile>

#include <cmark.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Exports and imports read against a reference CommonMark reader: what it shows
// of an export must be what the document holds, and what it shows of a file
// from outside must survive the import and the export after it.

using namespace velto;
using namespace velto::test;
namespace NI = velto::NoteImport;

namespace {

// MARK: What a CommonMark reader shows

using Node = std::unique_ptr<cmark_node, decltype(&cmark_node_free)>;

Node parsed(const QString& markdown)
{
    const QByteArray utf8 = markdown.toUtf8();
    return Node(
        cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT), cmark_node_free);
}

QString literal(cmark_node* node)
{
    const char* text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

// The text of a block's inlines as a reader shows it: line breaks as LF, so text
// that ran into one paragraph shows, and raw HTML left out, since it is not shown.
QString shownText(cmark_node* block)
{
    QString out;
    for (cmark_node* node = cmark_node_first_child(block); node; node = cmark_node_next(node)) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            out += literal(node);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += u'\n';
            break;
        case CMARK_NODE_HTML_INLINE:
            break;
        default:
            out += shownText(node);
        }
    }
    return out;
}

struct Container {
    bool quote = false;
    // The kind of the list the block is an item of, and how deep that list is.
    std::optional<BlockKind> list;
    int depth = -1;
};

// One line per block a reader shows, in the form `describe` gives a paragraph,
// with a list item whose text starts with a check box taken for a check item.
void describeBlocks(cmark_node* parent, Container in, QStringList& out)
{
    for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE: {
            Container quote = in;
            quote.quote = true;
            describeBlocks(node, quote, out);
            break;
        }
        case CMARK_NODE_LIST: {
            Container list = in;
            list.list = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? BlockKind::number
                                                                             : BlockKind::bullet;
            ++list.depth;
            describeBlocks(node, list, out);
            break;
        }
        case CMARK_NODE_ITEM:
            describeBlocks(node, in, out);
            break;
        case CMARK_NODE_PARAGRAPH: {
            QString text = shownText(node);
            BlockKind kind = in.quote ? BlockKind::quote : in.list.value_or(BlockKind::body);
            bool checked = false;
            if (kind == BlockKind::bullet && (text.startsWith(u"[ ] ") || text.startsWith(u"[x] "))) {
                kind = BlockKind::check;
                checked = text[1] == u'x';
                text.remove(0, 4);
            }
            const qint64 indent = BlockKinds::isList(kind) ? in.depth : 0;
            out.append(describe(Paragraph(kind, indent, checked, {velto::Run(text)})));
            break;
        }
        case CMARK_NODE_HEADING:
            out.append(describe(Paragraph(BlockKinds::heading(cmark_node_get_heading_level(node)), 0, false,
                {velto::Run(shownText(node))})));
            break;
        case CMARK_NODE_CODE_BLOCK: {
            QStringList lines = literal(node).split(u'\n');
            lines.removeLast();
            for (const QString& line : lines)
                out.append(describe(Paragraph(BlockKind::mono, 0, false, {velto::Run(line)})));
            break;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            out.append(describe(Paragraph::rule()));
            break;
        case CMARK_NODE_HTML_BLOCK:
            out.append(QStringLiteral("html: ") + literal(node));
            break;
        default:
            break;
        }
    }
}

QStringList shownBlocks(const QString& markdown)
{
    QStringList out;
    describeBlocks(parsed(markdown).get(), Container(), out);
    return out;
}

// What the document holds that a reader can show: its paragraphs with their text
// as plain runs, without media and empty paragraphs, which Markdown has no block for.
QStringList heldBlocks(const RichDocument& document)
{
    QStringList out;
    for (const Paragraph& p : document.paragraphs) {
        if (p.kind == BlockKind::media || (p.kind == BlockKind::body && p.text().trimmed().isEmpty()))
            continue;
        out.append(describe(Paragraph(p.kind, p.indent, p.checked, {velto::Run(p.text())})));
    }
    return out;
}

void appendShownWords(cmark_node* parent, QString& out)
{
    for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
            out += literal(node);
            break;
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK:
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += u' ';
            break;
        default: {
            // Blocks end words; emphasis and links are inside them.
            const bool block = cmark_node_get_type(node) <= CMARK_NODE_LAST_BLOCK;
            if (block)
                out += u' ';
            appendShownWords(node, out);
            if (block)
                out += u' ';
        }
        }
    }
}

QStringList words(const QString& text)
{
    QStringList out;
    QString word;
    for (const QChar c : text) {
        if (!c.isSpace()) {
            word += c;
        } else if (!word.isEmpty()) {
            out.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        out.append(word);
    return out;
}

// The words a reader shows of a Markdown text, in order.
QStringList shownWords(const QString& markdown)
{
    QString text;
    appendShownWords(parsed(markdown).get(), text);
    return words(text);
}

QStringList heldWords(const RichDocument& document)
{
    QString text;
    for (const Paragraph& p : document.paragraphs)
        text += p.text() + u'\n';
    return words(text);
}

// Where two word lists part, with a few words around, so that a failure shows
// which words went.
std::string wordsApart(const QStringList& actual, const QStringList& expected)
{
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    if (at == actual.size() && at == expected.size())
        return {};
    const auto around = [at](const QStringList& list) {
        const qsizetype from = std::max<qsizetype>(0, at - 5);
        return list.mid(from, at - from + 6).join(u' ').toStdString();
    };
    return "word " + std::to_string(at) + ": \"" + around(actual) + "\" where there should be \""
        + around(expected) + '"';
}

// MARK: Documents

QString exported(const RichDocument& document)
{
    return NoteExport::exportDocument(document, ExportFormat::markdown);
}

RichDocument imported(const QString& markdown)
{
    const NI::Outcome outcome = NI::outcome(markdown.toUtf8(), QStringLiteral("note.md"));
    const auto* document = std::get_if<RichDocument>(&outcome);
    return document ? *document : RichDocument();
}

// Compared whole, shown paragraph by paragraph.
void expectSameDocument(
    const RichDocument& actual, const RichDocument& expected, const char* name, const QString& from)
{
    EXPECT_TRUE(actual == expected) << name << ":\n  "
                                    << describe(actual).join(QStringLiteral("\n  ")).toStdString()
                                    << "\nwhere there should be:\n  "
                                    << describe(expected).join(QStringLiteral("\n  ")).toStdString()
                                    << "\nread from:\n"
                                    << from.toStdString();
}

Paragraph para(BlockKind kind, const std::vector<R>& given = {}, qint64 indent = 0, bool checked = false)
{
    return Paragraph(kind, indent, checked, runs(given));
}

Paragraph body(const std::vector<R>& given = {})
{
    return para(BlockKind::body, given);
}

Paragraph mono(const char16_t* text)
{
    return para(BlockKind::mono, *text ? std::vector<R> {{text}} : std::vector<R> {});
}

struct NamedDocument {
    const char* name;
    RichDocument document;
};

// Documents whose every block and text a CommonMark reader shows as such.
std::vector<NamedDocument> commonDocuments()
{
    return {
        {"paragraphs that look like other blocks",
            RichDocument({
                para(BlockKind::title, {{u"Release notes"}}),
                body({{u"First paragraph."}}),
                body({{u"Second paragraph."}}),
                body({{u"2024. The year it moved."}}),
                body({{u"12) twelve"}}),
                body({{u"<div> wrappers are kept"}}),
                body({{u"<details>"}}),
                body({{u"</p> closes nothing"}}),
                body({{u"<!-- not a comment -->"}}),
                body({{u"- not a list"}}),
                body({{u"# not a heading"}}),
                body({{u"> not a quote"}}),
                body({{u"```not a fence"}}),
                body({{u"[1]: not a definition"}}),
                body({{u"***"}}),
                body({{u"See "}, {u"the docs", "", u"https://x.org/docs"}, {u" for more."}}),
            })},
        {"lists and quotes",
            RichDocument({
                para(BlockKind::title, {{u"Lists"}}),
                body({{u"Intro"}}),
                para(BlockKind::bullet, {{u"a"}}),
                para(BlockKind::bullet, {{u"b"}}, 1),
                para(BlockKind::bullet, {{u"c"}}, 2),
                para(BlockKind::number, {{u"one"}}),
                para(BlockKind::number, {{u"two"}}),
                para(BlockKind::check, {{u"done"}}, 0, true),
                para(BlockKind::check, {{u"open"}}),
                para(BlockKind::quote, {{u"q1"}}),
                para(BlockKind::quote, {{u"q2"}}),
                body({{u"after the quote"}}),
                para(BlockKind::bullet, {{u"2024. item"}}),
                para(BlockKind::number, {{u"- dash"}}),
                para(BlockKind::quote, {{u"<div>"}}),
            })},
        {"code",
            RichDocument({
                para(BlockKind::title, {{u"Code"}}),
                mono(u"let x = 1"),
                mono(u"```"),
                mono(u""),
                body({{u"between"}}),
                mono(u"print(x)"),
                para(BlockKind::h4, {{u"Issue #"}}),
            })},
        {"empty paragraphs and styles at the edges",
            RichDocument({
                para(BlockKind::title, {{u"Styles"}}),
                body(),
                body({{u"Bold", "b"}, {u" start"}}),
                body(),
                body(),
                body({{u"end "}, {u"here", "i"}}),
                body({{u"add\u00A0"}, {.text = u"WeakRef", .typeface = u"mono"}, {u" support"}}),
                body({{u"Press\u00A0"}, {u"Ctrl+K", "b"}, {u"\u00A0to search."}}),
                body({{u"under", "u"}, {u" line"}}),
                body({{.text = u"<div>", .typeface = u"mono"}, {u" wrappers"}}),
                body({{.text = u"`x`", .typeface = u"mono"}}),
                body(),
            })},
    };
}

TEST(MarkdownInteropTest, ExportReadsAsTheSameBlocksInCommonMark)
{
    for (const auto& [name, document] : commonDocuments()) {
        const QString markdown = exported(document);
        EXPECT_EQ(shownBlocks(markdown), heldBlocks(document)) << name << ":\n" << markdown.toStdString();
    }
}

TEST(MarkdownInteropTest, ImportingAnExportGivesBackTheDocument)
{
    std::vector<NamedDocument> documents = commonDocuments();
    documents.push_back({"what only the importer reads back",
        RichDocument({
            para(BlockKind::title, {{u"Every "}, {u"kind", "i"}}),
            para(BlockKind::heading, {{u"H2"}}),
            para(BlockKind::subheading, {{u"H3"}}),
            para(BlockKind::h5, {{u"H5"}}),
            para(BlockKind::h6, {{u"#"}}),
            para(BlockKind::number, {{u"n"}}),
            para(BlockKind::number, {{u"nested"}}, 1),
            para(BlockKind::check, {{u"deep"}}, 3, true),
            mono(u"a"),
            body(),
            mono(u"b"),
            para(BlockKind::number, {{u"after code"}}),
            Paragraph::rule(),
            body({{u"gone", "s"}, {u" and "}, {.text = u"marked", .highlight = u"yellow"}}),
            body({{u"x", "b"}, {u"\u00A0y "}, {u"z", "bi"}}),
            body(),
            body(),
        })});
    for (const auto& [name, document] : documents) {
        const QString markdown = exported(document);
        expectSameDocument(imported(markdown), document, name, markdown);
    }
}

TEST(MarkdownInteropTest, RealWorldMarkdownKeepsEveryWord)
{
    QFile file(QStringLiteral(VELTO_TEST_FIXTURES_DIR "/changelog.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString original = QString::fromUtf8(file.readAll());
    const QStringList originalWords = shownWords(original);
    ASSERT_FALSE(originalWords.isEmpty());

    const RichDocument document = imported(original);
    EXPECT_EQ(wordsApart(heldWords(document), originalWords), "") << "import";
    const QString markdown = exported(document);
    EXPECT_EQ(wordsApart(shownWords(markdown), originalWords), "") << "export of the import:\n"
                                                                   << markdown.toStdString();
    EXPECT_EQ(shownBlocks(markdown), heldBlocks(document));
    expectSameDocument(imported(markdown), document, "import of the export", markdown);
}

} // namespace
