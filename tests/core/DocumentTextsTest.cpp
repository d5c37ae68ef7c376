/*
 * Checks the short texts a RichDocument derives from its paragraphs: title, preview, plain text
 * and the card excerpt. Small builders make text and media paragraphs, and each test puts them in
 * a document, calls the methods and compares the results with literals. The sizes in the
 * expectations pin the limits: 200 characters for a title, 260 for a preview, 360 for an excerpt.
 */
#include "core/Document.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {

Paragraph textPara(const QString& t, BlockKind kind = BlockKind::body)
{
    return Paragraph(kind, 0, false, {velto::Run(t)});
}

Paragraph imageParagraph(const char* file, MediaType type = MediaType::image)
{
    return Paragraph::attachment(Media(QString::fromUtf8(file), type));
}

// One flag is a pair of code points, four UTF-16 units, that shows as a single character, so
// flags(201) is 804 units but 201 visible characters.
QString flags(int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += QString::fromUtf16(u"\U0001F1EF\U0001F1F5");
    return out;
}

} // namespace

TEST(DocumentTexts, BlankDocumentsHaveNoTitleOrPreview)
{
    const RichDocument cases[] = {
        RichDocument::raw(1, {}),
        RichDocument({textPara(QStringLiteral("  \t\n\u00A0\u3000"))}),
        RichDocument({imageParagraph("a.png"), Paragraph::rule()}),
    };
    for (const RichDocument& doc : cases) {
        EXPECT_TRUE(doc.isBlank());
        EXPECT_EQ(doc.title(), QString());
        EXPECT_EQ(doc.preview(), QString());
        // Image and divider both stay in the excerpt, hence 2; a document without paragraphs and
        // one of white space alone each give a single paragraph.
        EXPECT_EQ(doc.cardExcerpt().paragraphs.size(), doc.hasObjects() ? 2 : 1);
    }
    EXPECT_EQ(RichDocument::raw(1, {}).cardExcerpt(), RichDocument::empty());
}

TEST(DocumentTexts, TitleIsTheFirstNonBlankParagraph)
{
    const RichDocument doc({imageParagraph("a.png"), textPara(QStringLiteral("  Hello  "))});
    EXPECT_EQ(doc.title(), QStringLiteral("Hello"));
    EXPECT_FALSE(doc.isBlank());

    // The limit counts visible characters, not UTF-16 units: 250 letters are cut to 200, and 201
    // flags to 200, which still takes 800 units.
    EXPECT_EQ(RichDocument({textPara(QString(250, u'x'))}).title(), QString(200, u'x'));
    EXPECT_EQ(RichDocument({textPara(flags(201))}).title(), flags(200));
}

TEST(DocumentTexts, PreviewJoinsLaterParagraphs)
{
    const RichDocument doc({textPara(QStringLiteral("T"), BlockKind::title), textPara(QStringLiteral("  ")),
        textPara(QStringLiteral(" A ")), Paragraph::rule(), textPara(QStringLiteral("B"))});
    // The first text is the title and is left out, the blank paragraph and the divider add
    // nothing, and the rest is trimmed and joined by two spaces.
    EXPECT_EQ(doc.preview(), QStringLiteral("A  B"));

    const QString a(100, u'a'), b(100, u'b'), c(100, u'c');
    const RichDocument longer({textPara(QStringLiteral("T")), textPara(a), textPara(b), textPara(c),
        textPara(QStringLiteral("D"))});
    // The cut falls inside the third text: 100 + 2 + 100 + 2 leaves 56 of the 260 for c, so "D" is
    // not reached.
    EXPECT_EQ(longer.preview(), (a + QLatin1String("  ") + b + QLatin1String("  ") + c).first(260));
}

TEST(DocumentTexts, PlainTextKeepsEveryParagraph)
{
    const RichDocument doc({textPara(QStringLiteral("T")), Paragraph::rule(),
                            Paragraph(BlockKind::body, 0, false,
                                      {velto::Run(QStringLiteral(" X")), velto::Run(QStringLiteral("Y "))})});
    // Unlike the preview, nothing is trimmed or skipped: the divider leaves an empty line, and the
    // two runs join with their outer spaces kept.
    EXPECT_EQ(doc.plainText(), QStringLiteral("T\n\n XY "));
}

TEST(DocumentTexts, CardExcerptSpendsItsBudget)
{
    // A long run keeps 360 characters and leaves nothing for the next paragraph.
    const RichDocument first({textPara(QString(500, u'x')), textPara(QStringLiteral("next"))});
    const RichDocument excerpt = first.cardExcerpt();
    ASSERT_EQ(excerpt.paragraphs.size(), 2);
    EXPECT_EQ(excerpt.paragraphs[0].text(), QString(360, u'x'));
    EXPECT_TRUE(excerpt.paragraphs[1].runs.isEmpty());
    EXPECT_EQ(excerpt.paragraphs[1].kind, BlockKind::body);

    // Twenty words: eighteen taken, the last three without runs.
    QList<Paragraph> words;
    for (int i = 0; i < 20; ++i)
        words.append(textPara(QStringLiteral("w%1").arg(i), i % 2 ? BlockKind::bullet : BlockKind::body));
    const RichDocument many = RichDocument(words).cardExcerpt();
    ASSERT_EQ(many.paragraphs.size(), 18);
    for (int i = 0; i < 18; ++i) {
        // A short paragraph is charged 24, however few letters it has, so fifteen of them use up
        // 15 × 24 = 360 and indexes 15 to 17 keep only their kind.
        EXPECT_EQ(many.paragraphs[i].runs.isEmpty(), i >= 15) << i;
        EXPECT_EQ(many.paragraphs[i].kind, words[i].kind);
    }
}

TEST(DocumentTexts, CardExcerptKeepsOneImageAndDividers)
{
    const RichDocument doc({imageParagraph("a.png"), imageParagraph("b.png"),
        imageParagraph("v.mp4", MediaType::video), imageParagraph("f.pdf", MediaType::file),
        textPara(QStringLiteral("one")), Paragraph::rule(), textPara(QStringLiteral("two"))});
    const RichDocument excerpt = doc.cardExcerpt();
    // Left are a.png, "one", the divider and "two"; the second image, the video and the file are
    // dropped.
    ASSERT_EQ(excerpt.paragraphs.size(), 4);
    EXPECT_EQ(excerpt.paragraphs[0], doc.paragraphs[0]);
    EXPECT_EQ(excerpt.paragraphs[1].text(), QStringLiteral("one"));
    EXPECT_EQ(excerpt.paragraphs[2], Paragraph::rule());
    // 120 + 24 + 40 spent: "two" still fits.
    EXPECT_EQ(excerpt.paragraphs[3].text(), QStringLiteral("two"));

    // Dividers skip the stop test, so a run of them after a full excerpt is taken whole.
    QList<Paragraph> list;
    for (int i = 0; i < 17; ++i)
        list.append(textPara(QStringLiteral("p")));
    for (int i = 0; i < 30; ++i)
        list.append(Paragraph::rule());
    list.append(textPara(QStringLiteral("last")));
    list.append(textPara(QStringLiteral("never")));
    const RichDocument full = RichDocument(list).cardExcerpt();
    // 17 + 30 + 1 = 48: "last" is still taken, without runs because the budget is spent, and
    // "never" is not.
    ASSERT_EQ(full.paragraphs.size(), 48);
    EXPECT_EQ(full.paragraphs.back().kind, BlockKind::body);
    EXPECT_TRUE(full.paragraphs.back().runs.isEmpty());
}

TEST(DocumentTexts, CardExcerptCollapsesSpaces)
{
    const RichDocument doc({textPara(QStringLiteral("a   b\t\tc\u2028\u2028d"))});
    // Only runs of the plain space shrink to one; doubled tabs and line separators stay.
    EXPECT_EQ(doc.cardExcerpt().paragraphs[0].text(), QStringLiteral("a b\t\tc\u2028\u2028d"));
}
