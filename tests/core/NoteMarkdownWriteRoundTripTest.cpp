#include "core/NoteMarkdown.h"

#include "support/RandomDocument.h"

#include <gtest/gtest.h>

using namespace velto;
namespace NM = velto::NoteMarkdown;

namespace {

// Ids that must survive the front matter, the file name and the media lines.
const char16_t* const kIds[] = {u"9B2C4E1A-5D3F-4A7B-8C6E-0F1D2E3A4B5C", u"Trip notes", u"#1 'a' \"b\": c",
    u"\u0645\u0631\u062D\u0628\u0627", u"\U0001F600 x%20y", u"x.md"};

QString anyId(test::RandomDocuments& random)
{
    return QStringView(kIds[random.below(int(std::size(kIds)))]).toString();
}

// One pass of the canonical form can leave two runs of one style apart where an
// object character stood between them; no line can say that, so the documents
// written are the stable second pass.
RichDocument expressible(const RichDocument& document)
{
    return NM::canonical(NM::canonical(document));
}

// Whole seconds in the years 0000 to 9999, the dates the front matter keeps exactly.
double anyDate(test::RandomDocuments& random)
{
    constexpr double first = -62167219200.0;
    constexpr double last = 253402300799.0;
    const double unit = double(random.below(1 << 30)) / double(1 << 30);
    return std::floor(first + unit * (last - first));
}

QString keyText(test::RandomDocuments& random)
{
    static const char16_t keyCharacters[] = u"aZ09_-";
    QString key;
    for (int i = 0, n = 1 + random.below(4); i < n; ++i)
        key += QChar(keyCharacters[random.below(6)]);
    return key;
}

} // namespace

TEST(NoteMarkdownRoundTrip, CanonicalBodiesReadBackExactly)
{
    test::RandomDocuments random(7);
    for (int i = 0; i < 3000; ++i) {
        const RichDocument written = expressible(random.document());
        const QString body = NM::markdown(written, anyId(random));
        ASSERT_EQ(NM::canonical(RichDocument(NM::readBody(body))), written) << "body:\n"
                                                                            << body.toStdString();
    }
}

TEST(NoteMarkdownRoundTrip, NoteFilesReadBackExactly)
{
    test::RandomDocuments random(11);
    // A value holding a paragraph or line separator is no field at all.
    test::RandomDocuments values(13);
    values.excluded = u"\u2028\u2029"_qs;
    for (int i = 0; i < 1000; ++i) {
        std::optional<QString> folder;
        if (random.chance(50))
            folder = u"F"_qs + values.text();
        std::optional<double> order;
        if (random.chance(50))
            order = random.chance(50) ? random.below(1000) / 8.0 : (random.below(2000) - 1000) * 1.0e-7 / 3;
        const NoteFile file(anyId(random), folder, random.chance(50), anyDate(random), anyDate(random),
            random.chance(30) ? std::optional(anyDate(random)) : std::nullopt, order,
            expressible(random.document()));
        NM::Fields extra;
        for (int k = 0, n = random.below(4); k < n; ++k)
            extra.insert(keyText(random), values.text());

        const QString text = NM::serialize(file, extra);
        const std::optional<QString> name = NM::fileName(file.id);
        ASSERT_TRUE(name);
        EXPECT_EQ(NM::parse(text, *name, 0), file) << text.toStdString();
        EXPECT_EQ(NM::parse(QByteArrayView(text.toUtf8()), *name, 0), file);
        EXPECT_EQ(NM::unknownFields(text), extra) << text.toStdString();
    }
}

// Format characters print nothing, yet they are what a reader must get back:
// joiners hold emoji and Persian words together, marks set the direction.
TEST(NoteMarkdownRoundTrip, FormatCharactersReadBackWhereverTheyStand)
{
    const char16_t* const texts[] = {
        u"\U0001F469\u200D\U0001F4BB",
        u"\u0645\u06CC\u200C\u0634\u0648\u062F",
        u"\u200Cstart",
        u"end\u200D",
        u"\u200E",
        u"\u200F- not a list",
        u"a\u200E*b*\u200F",
        u"\u061C\u2066x\u2069\u2060y\u00AD",
        u"\uFEFFbom",
        u"#\u200D1",
        u"\U000E0067tag",
    };
    for (const char16_t* text : texts) {
        for (const BlockKind kind : {BlockKind::title, BlockKind::body, BlockKind::bullet, BlockKind::mono}) {
            const QString units = QString::fromUtf16(text);
            const RichDocument written
                = NM::canonical(RichDocument(QList<Paragraph> {Paragraph(kind, 0, false, {velto::Run(units)}),
                    Paragraph(BlockKind::body, 0, false, {velto::Run(units, true)})}));
            ASSERT_EQ(written.paragraphs[1].text(), units);
            const QString body = NM::markdown(written, u"id");
            EXPECT_EQ(NM::canonical(RichDocument(NM::readBody(body))), written) << body.toStdString();
            const NoteFile file(u"id"_qs, std::nullopt, false, 0, 0, std::nullopt, std::nullopt, written);
            EXPECT_EQ(NM::parse(QByteArrayView(NM::serialize(file, {}).toUtf8()), u"id.md"_qs, 0), file)
                << body.toStdString();
        }
    }
}
