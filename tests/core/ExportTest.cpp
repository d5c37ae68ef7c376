#include "core/Export.h"
#include "core/Markdown.h"

#include "ImportTestSupport.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {

Paragraph para(BlockKind kind, const QString& text = {}, qint64 indent = 0, bool checked = false)
{
    return Paragraph(
        kind, indent, checked, text.isEmpty() ? QList<velto::Run> {} : QList<velto::Run> {velto::Run(text)});
}

Paragraph image()
{
    return Paragraph::attachment(Media(QStringLiteral("a.png"), MediaType::image));
}

RichDocument workedExample()
{
    return RichDocument({
        para(BlockKind::title, QStringLiteral("Plan")),
        Paragraph(BlockKind::body, 0, false,
            {velto::Run(QStringLiteral("Buy ")), velto::Run(QStringLiteral("milk"), true)}),
        para(BlockKind::bullet, QStringLiteral("eggs"), 1),
        para(BlockKind::mono, QStringLiteral("let x = 1")),
        para(BlockKind::mono, QStringLiteral("print(x)")),
        para(BlockKind::check, QStringLiteral("call the bank"), 0, true),
        Paragraph::rule(),
        image(),
    });
}

QString md(const RichDocument& document)
{
    return NoteExport::exportDocument(document, ExportFormat::markdown);
}
QString txt(const RichDocument& document)
{
    return NoteExport::exportDocument(document, ExportFormat::text);
}

TEST(ExportTest, WorkedExampleInBothFormats)
{
    EXPECT_EQ(md(workedExample()),
        QStringLiteral("# Plan\n\nBuy **milk**\n  - eggs\n```\nlet x = 1\nprint(x)\n```\n"
                       "- [x] call the bank\n\n---\n\n"));
    EXPECT_EQ(txt(workedExample()),
        QStringLiteral("Plan\n\nBuy milk\n  • eggs\nlet x = 1\nprint(x)\n☑ call the bank\n\n———\n\n"));
    EXPECT_EQ(Markdown::exportDocument(workedExample()), md(workedExample()));
}

TEST(ExportTest, EveryKindInBothFormats)
{
    const RichDocument document({
        para(BlockKind::body, QStringLiteral("intro")),
        para(BlockKind::title, QStringLiteral("T")),
        para(BlockKind::heading, QStringLiteral("H")),
        para(BlockKind::subheading, QStringLiteral("S")),
        para(BlockKind::h4, QStringLiteral("4")),
        para(BlockKind::h5, QStringLiteral("5")),
        para(BlockKind::h6),
        para(BlockKind::quote, QStringLiteral("q"), 2),
        para(BlockKind::bullet),
        para(BlockKind::check, QStringLiteral("open"), 3),
    });
    // A title that is not first gets no blank line; empty headings keep their marker;
    // only list kinds are indented.
    EXPECT_EQ(md(document),
        QStringLiteral("intro\n# T\n## H\n### S\n#### 4\n##### 5\n###### \n> q\n- \n      - [ ] open\n"));
    EXPECT_EQ(txt(document), QStringLiteral("intro\nT\nH\nS\n4\n5\n\n“q”\n• \n      ☐ open\n"));
}

TEST(ExportTest, EdgeDocuments)
{
    const struct {
        const char* name;
        RichDocument document;
        QString markdown;
        QString text;
    } cases[] = {
        {"empty document", RichDocument(), QStringLiteral("# \n\n"), QStringLiteral("\n\n")},
        {"only media", RichDocument({image(), image()}), QStringLiteral("\n"), QStringLiteral("\n")},
        {"mono across media shares a fence",
            RichDocument({para(BlockKind::mono, QStringLiteral("a")), image(),
                para(BlockKind::mono, QStringLiteral("b"))}),
            QStringLiteral("```\na\nb\n```\n"), QStringLiteral("a\nb\n")},
        {"mono split by body gets two fences",
            RichDocument({para(BlockKind::mono, QStringLiteral("a")),
                para(BlockKind::body, QStringLiteral("x")), para(BlockKind::mono)}),
            QStringLiteral("```\na\n```\nx\n```\n\n```\n"), QStringLiteral("a\nx\n\n")},
        {"rule after an empty line and as first paragraph",
            RichDocument({Paragraph::rule(), para(BlockKind::body), Paragraph::rule()}),
            QStringLiteral("---\n\n\n---\n\n"), QStringLiteral("———\n\n\n———\n\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(md(c.document), c.markdown);
        EXPECT_EQ(txt(c.document), c.text);
    }
}

TEST(ExportTest, NumbersCountPerLevelAndRestartAfterOtherBlocks)
{
    const auto n = [](qint64 indent) { return para(BlockKind::number, QStringLiteral("x"), indent); };
    EXPECT_EQ(md(RichDocument({n(0), n(1), n(1), n(0), n(1)})),
        QStringLiteral("1. x\n  1. x\n  2. x\n2. x\n  1. x\n"));
    EXPECT_EQ(txt(RichDocument({n(0), para(BlockKind::mono, QStringLiteral("m")), image(), n(0)})),
        QStringLiteral("1. x\nm\n2. x\n"));
    for (const BlockKind between : {BlockKind::bullet, BlockKind::check, BlockKind::body, BlockKind::heading,
             BlockKind::quote, BlockKind::rule}) {
        SCOPED_TRACE(BlockKinds::toString(between).toStdString());
        const QString out = md(RichDocument({n(0), n(1), para(between), n(1), n(0)}));
        EXPECT_TRUE(out.endsWith(QStringLiteral("  1. x\n1. x\n"))) << out.toStdString();
    }
}

TEST(ExportTest, DamagedIndentsAreClamped)
{
    const RichDocument document({para(BlockKind::bullet, QStringLiteral("deep"), 1'000'000'000'000),
        para(BlockKind::number, QStringLiteral("neg"), -7),
        para(BlockKind::number, QStringLiteral("big"), 99)});
    EXPECT_EQ(md(document), QStringLiteral("      - deep\n1. neg\n      1. big\n"));
}

TEST(ExportTest, InlineMarkdownWrapsTrimmedTextAndKeepsSpacesOutside)
{
    const auto link = std::optional(QStringLiteral("https://x.org/?a=*b*"));
    const auto yellow = std::optional(QStringLiteral("yellow"));
    const struct {
        velto::Run run;
        const char16_t* expected;
    } cases[] = {
        {velto::Run(QStringLiteral("x"), true, true), u"***x***"},
        {velto::Run(QStringLiteral(" word "), true), u" **word** "},
        {velto::Run(QStringLiteral("   "), true), u"   "},
        {velto::Run(QStringLiteral("\tx"), true), u"**x**"},
        {velto::Run(QStringLiteral("\u00A0x\u00A0 "), false, true), u"*x* "},
        {velto::Run(QStringLiteral("u"), false, false, true), u"<u>u</u>"},
        {velto::Run(QStringLiteral("text"), false, false, true, false, link),
            u"[text](https://x.org/?a=*b*)"},
        {velto::Run(QStringLiteral("all"), true, true, true, true, link, QStringLiteral("red"), yellow,
             QStringLiteral("mono")),
            u"[==~~***all***~~==](https://x.org/?a=*b*)"},
        {velto::Run(QStringLiteral("h"), false, false, false, false, std::nullopt, std::nullopt,
             QStringLiteral("pink")),
            u"==h=="},
        {velto::Run(QStringLiteral("*raw* <b>"), false, false, false, true), u"~~*raw* <b>~~"},
    };
    for (const auto& c : cases) {
        const RichDocument document({Paragraph(BlockKind::body, 0, false, {c.run})});
        EXPECT_EQ(md(document), QStringView(c.expected).toString() + u'\n')
            << test::describe(c.run).toStdString();
    }
    // Plain text drops every style and link.
    EXPECT_EQ(
        txt(RichDocument({Paragraph(BlockKind::body, 0, false, {cases[7].run})})), QStringLiteral("all\n"));
}

TEST(ExportTest, FileNames)
{
    const struct {
        QString title;
        ExportFormat format;
        QString expected;
    } cases[] = {
        {QStringLiteral("Meeting: Q3/Q4?"), ExportFormat::markdown, QStringLiteral("Meeting- Q3-Q4-.md")},
        {QString(), ExportFormat::text, QStringLiteral("Note.txt")},
        {QStringLiteral("   "), ExportFormat::text, QStringLiteral("Note.txt")},
        {QStringLiteral(" \t\n "), ExportFormat::text, QStringLiteral("--.txt")},
        {QStringLiteral("/:"), ExportFormat::markdown, QStringLiteral("--.md")},
        {QStringLiteral("..\\..\\etc"), ExportFormat::text, QStringLiteral("..-..-etc.txt")},
        {QStringLiteral(".."), ExportFormat::text, QStringLiteral("...txt")},
        {QStringLiteral("a\tb\u0001c*d\"e<f>g|h"), ExportFormat::markdown,
            QStringLiteral("a-b-c-d-e-f-g-h.md")},
        {QStringLiteral("  Spaced out  "), ExportFormat::markdown, QStringLiteral("Spaced out.md")},
        {QString(100, u'x'), ExportFormat::text, QString(80, u'x') + QStringLiteral(".txt")},
        {QString(79, u'x') + QStringLiteral("😀"), ExportFormat::text,
            QString(79, u'x') + QStringLiteral("\uFFFD.txt")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteExport::fileName(c.title, c.format), c.expected) << c.title.toStdString();
}

TEST(ExportTest, FormatNames)
{
    ASSERT_EQ(ExportFormats::allCases().size(), 2u);
    for (const ExportFormat format : ExportFormats::allCases())
        EXPECT_EQ(ExportFormats::fromString(ExportFormats::toString(format)), format);
    EXPECT_EQ(ExportFormats::toString(ExportFormat::markdown), QStringLiteral("markdown"));
    EXPECT_EQ(ExportFormats::fileExtension(ExportFormat::text), QStringLiteral("txt"));
    EXPECT_EQ(ExportFormats::fromString(u"Markdown"), std::nullopt);
    EXPECT_EQ(ExportFormats::fromString(u"md"), std::nullopt);
}

} // namespace
