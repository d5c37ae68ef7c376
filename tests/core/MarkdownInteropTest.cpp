/*
 * Checks the Markdown export and import in both directions, against the reference CommonMark
 * reader and against each other. Documents come from three sources: built by hand, imported from
 * fixture files, or drawn from a seeded generator. Each is exported, and the export is then read
 * by the reader, whose words or blocks must equal those the document holds, or imported again,
 * which must give the document's exportable form. Further tests repeat export and import and
 * require the same text to come out. The helpers at the top keep no state, so the tests can run in
 * whatever order.
 */
#include "core/Export.h"
#include "core/Import.h"
#include "core/NoteMarkdown.h"

#include "CommonMarkReading.h"
#include "ImportTestSupport.h"
#include "NoteMarkdownTestSupport.h"
#include "support/RandomDocument.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

// Exports and imports read against a reference CommonMark reader: what it shows
// of an export must be what the document holds, and what it shows of a file
// from outside must survive the import and the export after it.

using namespace velto;
using namespace velto::test;
namespace NI = velto::NoteImport;

namespace {

using CommonMark::heldBlocks;
using CommonMark::heldWords;
using CommonMark::shownBlocks;
using CommonMark::shownWords;
using CommonMark::wordsApart;

// Strikethrough and highlight are not CommonMark: their marks show as text.
const CommonMark::Reading strikeAndHighlightAsText {.styles = true, .ignored = QStringLiteral("~=")};

// MARK: Documents

QString exported(const RichDocument& document)
{
    return NoteExport::exportDocument(document, ExportFormat::markdown);
}

// The name "note.md" has the text imported as Markdown, also where it was first made from an HTML
// file. A refused import gives a default document instead of the exception `std::get` would throw,
// so it shows as a difference in the caller's comparison and the remaining documents are still
// tried.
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
    // `EXPECT_TRUE` records the failure and goes on, so one run reports every document that
    // differs. The texts after `<<` are built only when the comparison fails, which keeps the
    // descriptions from costing anything in the many comparisons that hold.
    EXPECT_TRUE(actual == expected) << name << ":\n  "
                                    << describe(actual).join(QStringLiteral("\n  ")).toStdString()
                                    << "\nwhere there should be:\n  "
                                    << describe(expected).join(QStringLiteral("\n  ")).toStdString()
                                    << "\nread from:\n"
                                    << from.toStdString();
}

// Without an argument this is an empty paragraph, one with no runs at all, which the documents
// below use for blank lines at the start, in the middle and at the end.
Paragraph body(const std::vector<R>& given = {})
{
    return para(BlockKind::body, given);
}

Paragraph mono(const char16_t* text)
{
    // An empty literal gives a paragraph without runs, not one run of empty text; only the first
    // character is looked at to decide. `mono(u"")` is thus an empty line of code.
    return para(BlockKind::mono, *text ? std::vector<R> {{text}} : std::vector<R> {});
}

struct NamedDocument {
    // Not owned: it points at string literals, which outlive the documents. A name built at run
    // time would dangle here.
    const char* name;
    RichDocument document;
};

// Documents whose every block and text a CommonMark reader shows as such.
std::vector<NamedDocument> commonDocuments()
{
    // Many of the texts would become another block if exported as they stand: "2024. The year it
    // moved." opens a numbered list at 2024, since up to nine digits and a period are a list
    // marker, and "# not a heading" opens a heading. The export has to escape them, and a missing
    // escape shows as a block of another kind or with fewer words. The list is returned by value,
    // so a test can add documents of its own.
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
        {"text other readers took for markup",
            RichDocument({
                para(BlockKind::title, {{u"Escapes"}}),
                body({{u"fs.readFile() returns <string> or <Buffer>"}}),
                body({{u"Run all <script> tags together"}}),
                body({{u"%USERPROFILE%\\.ccache, '\\' and \\*"}}),
                body({{u"2*3*4, __init__, _.zip.apply(_, list), [x](y), `tick`"}}),
                body({{u"<https://example.org>, <xsl:sort>, &amp; and &copy;"}}),
                body({{u"red", "b", nullptr, u"red"}, {u"blue", "b", nullptr, u"blue"}}),
                body({{u"a "}, {u"space", "", u"https://example.org/a b"}, {u" and "},
                    {u"paren", "", u"a)b"}}),
                para(BlockKind::number, {{u"one"}}),
                para(BlockKind::bullet, {{u"under one"}}, 1),
                para(BlockKind::number, {{u"two"}}),
                body({{u"x"}}),
                para(BlockKind::bullet, {{u"deep after a body line"}}, 2),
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

// A file imported and exported once reads back as that export: nothing the
// import keeps or drops moves a second export on.
TEST(MarkdownInteropTest, ExportOfAnImportIsAFixedPoint)
{
    // The file name decides whether the text is imported as HTML or as Markdown, so it has to
    // match the markup beside it.
    const struct {
        const char* name;
        const char* fileName;
        const char* text;
    } files[] = {
        {"a space before an empty tag in an item", "n.md", "- a <span class=\"x\"></span>\n- b\n"},
        {"a break in a nested item", "n.html", "<ul><li>a<ul><li>b<br><br>c</li></ul></li></ul>"},
        {"a list that starts again after items it cannot nest under", "n.html",
            "<p>t</p><ol><li><ol><li>a<li>b</ol><li>c</ol>"},
        {"code under nested items, then the item's own paragraph", "n.md",
            "4. Copy it:\n\n   * elsewhere:\n\n   ```bash\n   cp a b\n   ```\n\n   * on Windows:\n\n   ```text\n"
            "   copy a b\n   ```\n\n   The extension is needed.\n\n5. Remove the signature:\n\n   * on macOS:\n"},
        {"code under items that text at the margin leaves nothing to nest in", "n.md",
            "6. Inject it.\n\n   To sum up:\n\n   * On Linux:\n     ```bash\n     x\n     ```\n\n   * On Windows:\n"
            "     ```text\n     y\n     ```\n"},
        {"code before text at the margin and an item it leaves nothing to nest in", "n.md",
            "- a\n  - b:\n    ```\n    x\n    ```\n\n  Text.\n\n  - c\n"},
        {"lines, items and quotes of a wrapped file", "n.md",
            "Wrapped\nprose  \nand a break.\n\n1. one\n   more\n\n   again\n1. two\n\n> - quoted\n> ```\n> "
            "code\n> ```\n"},
    };
    for (const auto& f : files) {
        const NI::Outcome outcome = NI::outcome(QByteArray(f.text), QString::fromLatin1(f.fileName));
        // `std::get` throws if the import was refused, which fails the test at once. This first
        // export is the reference: it is compared with the next export and not with the source
        // text, so the test says nothing of what the first import drops.
        const QString first = exported(std::get<RichDocument>(outcome));
        EXPECT_EQ(exported(imported(first)), first) << f.name << "\n" << first.toStdString();
    }
}

// Compares whole documents, where the reader tests compare only words and blocks. What is expected
// is the exportable form of the document, since a note may hold more than Markdown can carry.
TEST(MarkdownInteropTest, ImportingAnExportGivesBackTheDocument)
{
    std::vector<NamedDocument> documents = commonDocuments();
    // Gathers cases that need the importer's own reading, such as strikethrough and highlight. It
    // also has the check item at depth 3 straight after an item at depth 1, an empty paragraph
    // between two lines of code that must not join them, and two empty paragraphs at the very end.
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
        expectSameDocument(imported(markdown), CommonMark::exportable(document), name, markdown);
    }
}

// Files from outside as they came, with the cases other readers once read
// differently from the export: every word survives the import, the export
// reads in CommonMark as the note holds it, and importing it gives the note back.
TEST(MarkdownInteropTest, RealWorldFilesKeepEveryWord)
{
    const QDir fixtures(QStringLiteral(VELTO_TEST_FIXTURES_DIR));
    const QStringList names = fixtures.entryList({QStringLiteral("*.md"), QStringLiteral("*.html")}, QDir::Files);
    // A wrong or empty directory gives an empty list, and the loop below would then pass without
    // having checked a file.
    ASSERT_GE(names.size(), 3);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(fixtures.filePath(name));
        // A failed `ASSERT` leaves the whole test, not just this round of the loop, so the
        // fixtures after this one go unread.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const NI::Outcome outcome = NI::outcome(bytes, name);
        ASSERT_TRUE(std::holds_alternative<RichDocument>(outcome));
        const RichDocument document = std::get<RichDocument>(outcome);
        // Check boxes are text to CommonMark, and so are the numbers of a list
        // that starts elsewhere than 1 to the note.
        const auto without = [](QStringList words, const QRegularExpression& pattern) {
            // `words` is a copy, so the caller's list keeps its entries and can be filtered again
            // with another pattern.
            words.removeIf([&](const QString& word) { return pattern.match(word).hasMatch(); });
            return words;
        };
        // An open box "[ ]" falls into the two words "[" and "]" at its space, while a ticked one
        // stays the single word "[x]". The pattern must match the whole word, so "[x](y)" is kept.
        const QRegularExpression box(QStringLiteral("^(\\[|\\]|\\[x\\])$"));
        // Drops list numbers such as "3." or "12)" besides the boxes. A word of the text that
        // looks the same, such as "2024.", goes too, but from both sides of the comparison.
        const QRegularExpression number(QStringLiteral("^([0-9]+[.)]|\\[|\\]|\\[x\\])$"));
        // Only a Markdown file can be read by the reference reader as it came; for HTML the checks
        // start with the export.
        if (name.endsWith(u".md")) {
            const QStringList originalWords = without(shownWords(QString::fromUtf8(bytes)), number);
            EXPECT_EQ(wordsApart(without(heldWords(document), number), originalWords), "") << "import";
        }
        const QString markdown = exported(document);
        // Only the boxes are left out here, not the numbers: the export has to show the numbers
        // the note itself holds, whatever the file had.
        EXPECT_EQ(wordsApart(without(shownWords(markdown), box), without(heldWords(document), box)), "")
            << "export of the import:\n" << markdown.toStdString();
        EXPECT_EQ(shownBlocks(markdown, strikeAndHighlightAsText), heldBlocks(document, strikeAndHighlightAsText));
        expectSameDocument(imported(markdown), CommonMark::exportable(document), "import of the export", markdown);
    }
}

// MARK: Random documents

// Text that is mostly what Markdown and HTML mean something by.
QString randomText(test::RandomDocuments& random)
{
    static const char16_t* pieces[] = {
        u"word", u" ", u"  ", u"*", u"**", u"_", u"__", u"`", u"``", u"~", u"~~", u"=", u"==", u"[", u"]",
        u"(", u")", u"](", u"](x)", u"![", u"<", u">", u"</", u"<b>", u"<u>", u"<span>", u"<x:y>",
        u"<https://e.x/a>", u"&", u"&amp;", u"&copy;", u"&#65;", u"&#x1F600;", u"\\", u"\\*", u"\\\\", u"#",
        u"# ", u"## ", u"- ", u"+ ", u"* ", u"1. ", u"2) ", u"10.", u"42", u"2024. ", u"> ", u"[x] ", u"[ ]",
        u"[1]: ", u"---", u"***", u"___", u"```", u"~~~", u"|", u"!", u":", u"\t", u"\u00A0", u"Ω", u"é",
        u"\U0001F600", u"مرحبا", u"snake_case", u"a.b", u"€", u"\u2014", u"«", u"»",
    };
    QString out;
    // One to seven pieces are joined with nothing between them, so neighbours can form markup that
    // neither is alone: "[", "word" and "](x)" make a link. `n` is drawn once, before the loop,
    // and not on every pass.
    for (int i = 0, n = 1 + random.below(7); i < n; ++i)
        out += QStringView(pieces[random.below(int(std::size(pieces)))]).toString();
    return out;
}

velto::Run randomRun(test::RandomDocuments& random)
{
    static const char16_t* links[] = {u"https://example.org/a?b=c&d=e", u"https://example.org/a b", u"a)b",
        u"https://x.y/(p)", u"<x>", u"a\\*b", u"&amp;", u"mailto:x@y.z", u"u*v_w", u"((a)"};
    velto::Run run(randomText(random), random.chance(25), random.chance(20), random.chance(15),
        random.chance(10));
    if (random.chance(15))
        run.setLink(QStringView(links[random.below(int(std::size(links)))]).toString());
    if (random.chance(10))
        run.setColor(QStringLiteral("red"));
    if (random.chance(10))
        run.setHighlight(random.chance(50) ? QStringLiteral("yellow") : QStringLiteral("blue"));
    if (random.chance(15))
        run.setTypeface(random.chance(70) ? QStringLiteral("mono") : QStringLiteral("serif"));
    return run;
}

// A note of every block kind, nesting (levels skipped too), styles and links.
RichDocument randomDocument(unsigned seed)
{
    // Everything random comes from this one generator, so adding, removing or reordering a draw
    // gives the seeds other documents, and the seeds kept in `kFaultSeeds` would no longer stand
    // for the cases they were kept for.
    test::RandomDocuments random(seed);
    QList<Paragraph> paragraphs {para(BlockKind::title, {{u"T"}})};
    // Zero to thirteen paragraphs follow the title, so a note of the title alone is among the
    // cases.
    for (int i = 0, n = random.below(14); i < n; ++i) {
        const auto kinds = BlockKinds::allCases();
        const BlockKind kind = kinds[random.below(int(kinds.size()))];
        if (kind == BlockKind::rule) {
            paragraphs.append(Paragraph::rule());
        } else if (kind == BlockKind::media) {
            paragraphs.append(Paragraph::attachment(Media(QStringLiteral("a.png"), MediaType::image)));
        } else if (kind == BlockKind::mono) {
            // Code gets one run without styles, link or depth, unlike the text kinds below.
            paragraphs.append(Paragraph(kind, 0, false, {velto::Run(randomText(random))}));
        } else {
            QList<velto::Run> runs;
            for (int k = 0, m = random.below(5); k < m; ++k)
                runs.append(randomRun(random));
            // Depth 0 to 3 is drawn without regard to the paragraph before, which is how levels
            // come to be skipped. The check mark is drawn for every text kind, not just for check
            // items, and no runs at all makes an empty paragraph.
            paragraphs.append(Paragraph(kind, random.below(4), random.chance(50), runs));
        }
    }
    // The tests compare against the canonical form, not against the paragraphs as drawn.
    return NoteMarkdown::canonical(RichDocument(paragraphs));
}

// Seeds that once found a fault (entities in destinations, empty items, the
// 0.30 reading of symbols, closing hashes, nesting that changes the count);
// each stays in the run, whatever the range below becomes.
constexpr unsigned kFaultSeeds[] = {10, 14, 20, 23, 26, 34, 40, 64, 94, 179, 181, 278, 318, 27798};

TEST(MarkdownInteropTest, RandomDocumentsReadTheSameInCommonMarkAndInTheImporter)
{
    // The kept seeds run first, then those of 1 to 400 not among them: 14 and 387, so 401
    // documents, each tried once.
    std::vector<unsigned> seeds(std::begin(kFaultSeeds), std::end(kFaultSeeds));
    for (unsigned seed = 1; seed <= 400; ++seed) {
        if (std::find(std::begin(kFaultSeeds), std::end(kFaultSeeds), seed) == std::end(kFaultSeeds))
            seeds.push_back(seed);
    }
    int failures = 0;
    for (const unsigned seed : seeds) {
        const RichDocument document = randomDocument(seed);
        const QString markdown = exported(document);
        // Strikethrough and highlight are drawn at random, so both sides must be read with their
        // marks left out of the comparison; the same reading has to be used for `shown` and
        // `held`.
        const QStringList shown = shownBlocks(markdown, strikeAndHighlightAsText);
        const QStringList held = heldBlocks(document, strikeAndHighlightAsText);
        EXPECT_EQ(shown, held) << "seed " << seed << ":\n" << markdown.toStdString();
        const RichDocument back = imported(markdown);
        const RichDocument expected = CommonMark::exportable(document);
        // The temporary string behind `c_str()` lives until the call returns, which is long enough
        // because the name is used only inside it.
        expectSameDocument(back, expected, ("seed " + std::to_string(seed)).c_str(), markdown);
        // From a file imported once on, export and import change nothing.
        const QString again = exported(back);
        // Starts from the imported document and not from the random one, which may hold what the
        // first export cannot carry.
        EXPECT_EQ(exported(imported(again)), again) << "seed " << seed;
        // The conditions are joined into one true or false, so a document adds 1 however many of
        // its checks fail. The count is of documents, not of failed expectations.
        failures += shown != held || !(back == expected) || exported(imported(again)) != again;
        // The fifth failing document ends the test. The expectations above only record their
        // failures, so without this a general fault would print up to 401 documents.
        ASSERT_LT(failures, 5) << "stopping after five documents";
    }
}

} // namespace
