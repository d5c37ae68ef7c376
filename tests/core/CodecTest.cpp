/*
 * Checks how a rich document becomes the editor's attributed text and is read back from it, and
 * beside that the filter for pasted text and the placing of media in a column. Documents are built
 * with small helpers, sent through the text and compared with what they should come back as. Where
 * the reading has to cope with lines the writing would not give, the attributed text is put
 * together by hand. The last tests send thousands of random documents the same way and check that
 * unchanged paragraphs keep the string storage of an earlier version.
 */
#include "core/Codec.h"
#include "core/NoteMarkdown.h"
#include "platform/Keys.h"
#include "support/RandomDocument.h"

#include "CodecTestSupport.h"

#include <QFont>
#include <QUrl>
#include <gtest/gtest.h>

using namespace velto;
using test::line;

namespace {

// Passes indent and check mark on as given, even where the kind cannot have them, so that a test
// can feed in an indent of 7 or a checked heading.
Paragraph paraOf(BlockKind kind, QList<velto::Run> runs = {}, qint64 indent = 0, bool checked = false)
{
    return Paragraph(kind, indent, checked, std::move(runs));
}

velto::Run plain(const char* text)
{
    return velto::Run(QString::fromUtf8(text));
}

// Gives back its argument when that is in normal form already; otherwise the result is the
// normalised document, as a bullet of indent 7 that returns with indent 3.
RichDocument roundTrip(const RichDocument& doc)
{
    return Codec::document(Codec::attributed(doc));
}

} // namespace

TEST(Codec, EmptyBodyIsOneLineFeed)
{
    // An empty paragraph has no character to carry its attributes, so they sit on the line feed,
    // at position 0.
    const AttributedString text = Codec::attributed(RichDocument({paraOf(BlockKind::body)}));
    EXPECT_EQ(text.string(), QStringLiteral("\n"));
    EXPECT_EQ(text.attributes(0), line(BlockKind::body));
    EXPECT_EQ(Codec::document(text), RichDocument({paraOf(BlockKind::body)}));
    // Text without a single character still reads as a document, the empty one, not as one without
    // meaning.
    EXPECT_EQ(Codec::document(AttributedString()), RichDocument::empty());
}

TEST(Codec, LinesAndAttributesOfEveryKind)
{
    // One run with every style switched on, so that a single comparison of attributes covers all
    // the run keys.
    velto::Run styled(QStringLiteral("b"), true, true, true, true, QStringLiteral("https://a.b/c"),
                      QStringLiteral("red"), QStringLiteral("blue"), QStringLiteral("caveat"));
    const Media media(QStringLiteral("A.png"), MediaType::image, 0.5, MediaAlign::end, 1.5, QStringLiteral("cat.png"),
                      10);
    const RichDocument doc(
        {paraOf(BlockKind::title, {plain("T")}), paraOf(BlockKind::check, {plain("a"), styled}, 2, true),
            Paragraph::rule(), Paragraph::attachment(media)});
    const AttributedString text = Codec::attributed(doc);
    // Positions used below: "T" is 0, "a" and "b" are 2 and 3, the check line's feed is 4, the
    // rule's object character is 5, the media's is 7 and its feed 8.
    EXPECT_EQ(text.string(), QStringLiteral("T\nab\n\uFFFC\n\uFFFC\n"));

    Attributes runKeys = line(BlockKind::check, 2, true);
    runKeys.insert(Keys::bold, true);
    runKeys.insert(Keys::italic, true);
    runKeys.insert(Keys::underlineStyle, qint64(1));
    runKeys.insert(Keys::strikethroughStyle, qint64(1));
    runKeys.insert(Keys::link, QUrl(QStringLiteral("https://a.b/c")));
    runKeys.insert(Keys::color, QStringLiteral("red"));
    runKeys.insert(Keys::highlight, QStringLiteral("blue"));
    runKeys.insert(Keys::typeface, QStringLiteral("caveat"));
    EXPECT_EQ(text.attributes(3), runKeys);
    EXPECT_EQ(text.attributes(4), line(BlockKind::check, 2, true)); // the line feed has no run keys
    EXPECT_EQ(text.attributes(7), BlockAttrs(BlockKind::media, 0, false, media).attributes());
    // The feed after a media object repeats the media keys, so either character of the line
    // describes the whole block.
    EXPECT_EQ(text.attributes(8), BlockAttrs(BlockKind::media, 0, false, media).attributes());

    EXPECT_EQ(roundTrip(doc), doc);
}

TEST(Codec, NormalisesWhatTheTextCannotHold)
{
    // Indents are held to 0 through 3, so 7 becomes 3 and -2 becomes 0. A heading loses both
    // indent and check mark, a check item keeps both, and a run without text disappears.
    const struct {
        Paragraph in;
        Paragraph out;
    } cases[] = {
        {paraOf(BlockKind::bullet, {plain("x")}, 7), paraOf(BlockKind::bullet, {plain("x")}, 3)},
        {paraOf(BlockKind::number, {plain("x")}, -2), paraOf(BlockKind::number, {plain("x")}, 0)},
        {paraOf(BlockKind::heading, {plain("x")}, 2, true), paraOf(BlockKind::heading, {plain("x")})},
        {paraOf(BlockKind::check, {plain("x")}, 1, true), paraOf(BlockKind::check, {plain("x")}, 1, true)},
        {paraOf(BlockKind::body, {plain(""), plain("x")}), paraOf(BlockKind::body, {plain("x")})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundTrip(RichDocument({c.in})), RichDocument({c.out}));

    // A numbered item keeps a number of its own; no other kind has one.
    Paragraph five = paraOf(BlockKind::number, {plain("x")});
    five.start = 5;
    EXPECT_EQ(roundTrip(RichDocument({five})), RichDocument({five}));
    EXPECT_EQ(Codec::attributed(RichDocument({five})).attributes(0).value(Keys::listStart), qint64(5));
    Paragraph bullet = five;
    // Only the kind changes here and the start of 5 stays set, so its loss in the round trip comes
    // from the kind alone.
    bullet.kind = BlockKind::bullet;
    EXPECT_EQ(roundTrip(RichDocument({bullet})), RichDocument({paraOf(BlockKind::bullet, {plain("x")})}));

    // A media paragraph whose object went missing is an empty body line.
    Paragraph lost = Paragraph::attachment(Media(QStringLiteral("f"), MediaType::file));
    // The kind stays media while the object is gone. The text still gets an object character, but
    // its attributes hold no file, and reading falls back to a body line.
    lost.media.reset();
    const AttributedString text = Codec::attributed(RichDocument({lost}));
    EXPECT_EQ(text.string(), QStringLiteral("\uFFFC\n"));
    EXPECT_EQ(text.attributes(0), line(BlockKind::media));
    EXPECT_EQ(Codec::document(text), RichDocument({paraOf(BlockKind::body)}));

    // Unknown colour names are not written; known-looking keys read back as stored.
    velto::Run odd = plain("x");
    odd.setColor(QStringLiteral("chartreuse"));
    EXPECT_EQ(roundTrip(RichDocument({paraOf(BlockKind::body, {odd})})),
              RichDocument({paraOf(BlockKind::body, {plain("x")})}));
    Attributes weird = line(BlockKind::body);
    weird.insert(Keys::color, QStringLiteral("chartreuse"));
    const RichDocument read = Codec::document(AttributedString(QStringLiteral("x\n"), weird));
    EXPECT_EQ(read.paragraphs[0].runs[0].color(), QStringLiteral("chartreuse"));
}

TEST(Codec, ReadsLinesThatTheEditorLeftIrregular)
{
    // No final line feed: the last character's attributes decide the block.
    AttributedString text(QStringLiteral("ab"), line(BlockKind::body));
    // The line is body for "ab" and quote for "c", and comes out as one quote. The change of block
    // in mid-line does not split the run either.
    text.append(QStringLiteral("c"), line(BlockKind::quote));
    EXPECT_EQ(Codec::document(text), RichDocument({paraOf(BlockKind::quote, {plain("abc")})}));

    // A letter and two line feeds: two paragraphs, the final feed adds none.
    EXPECT_EQ(Codec::document(AttributedString(QStringLiteral("a\n\n"), line(BlockKind::body))),
              RichDocument({paraOf(BlockKind::body, {plain("a")}), paraOf(BlockKind::body)}));

    // A rule line that is not a lone object character is body text.
    for (const QString& content : {QStringLiteral("a\uFFFC"), QString()}) {
        // Indent 2 and the check mark go with the rule: the line becomes a plain body, holding "a"
        // without the object character, or nothing.
        const RichDocument doc = Codec::document(AttributedString(content + u'\n', line(BlockKind::rule, 2, true)));
        const QList<velto::Run> runs = content.isEmpty() ? QList<velto::Run>{} : QList<velto::Run>{plain("a")};
        EXPECT_EQ(doc, RichDocument({paraOf(BlockKind::body, runs)}));
    }

    // A media line with an unusable file name is an empty body line.
    for (const QString& file : {QString(), QStringLiteral("a/b"), QStringLiteral("a\\b")}) {
        // A name is unusable when it is empty or contains a slash or a backslash.
        Attributes attributes = line(BlockKind::media);
        attributes.insert(Keys::mediaFile, file);
        const RichDocument doc = Codec::document(AttributedString(QStringLiteral("\uFFFC\n"), attributes));
        EXPECT_EQ(doc, RichDocument({paraOf(BlockKind::body)}));
    }

    // Styling outside the semantic keys neither splits runs nor survives.
    AttributedString styled(QStringLiteral("ab"), line(BlockKind::body));
    styled.addAttribute({1, 1}, Keys::font, QFont(QStringLiteral("Serif")));
    // These object characters stand on a body line, where they mean nothing, and are dropped from
    // the text.
    styled.append(QStringLiteral("\uFFFC\uFFFC\n"), line(BlockKind::body));
    EXPECT_EQ(Codec::document(styled), RichDocument({paraOf(BlockKind::body, {plain("ab")})}));

    // CR LF and U+2029 end paragraphs too; of CR LF only the LF is dropped.
    const RichDocument mixed = Codec::document(AttributedString(QStringLiteral("a\r\nb\u2029c"), line(BlockKind::body)));
    // Stops the test here if the count is wrong, as the lines below index into the paragraphs.
    ASSERT_EQ(mixed.paragraphs.size(), 3);
    EXPECT_EQ(mixed.paragraphs[0].text(), QStringLiteral("a\r"));
    EXPECT_EQ(mixed.paragraphs[2].text(), QStringLiteral("c"));
}

TEST(Codec, LinksThatAreNotUrlsStayText)
{
    // The link must return character for character, whichever of the two types it was stored as,
    // also with a query or a letter outside ASCII.
    for (const QString& link : {QStringLiteral("not a url"), QStringLiteral("https://example.com/a?b=c"),
                                QStringLiteral("mailto:x@y.z"), QStringLiteral("https://ex.com/ü")}) {
        velto::Run run = plain("x");
        run.setLink(link);
        const RichDocument doc({paraOf(BlockKind::body, {run})});
        EXPECT_EQ(roundTrip(doc), doc) << link.toStdString();
    }
    // The type tells the cases apart: text that makes no URL is stored as a string, the rest as a
    // QUrl.
    EXPECT_EQ(Codec::linkValue(QStringLiteral("not a url")).typeId(), QMetaType::QString);
    EXPECT_EQ(Codec::linkValue(QStringLiteral("https://a.b")).typeId(), QMetaType::QUrl);
}

TEST(Codec, BlockAttrsReadBackDefensively)
{
    // Each value has a type other than the one its key calls for. None is converted: the text "2"
    // does not become an indent of 2, and all three fall back to their defaults.
    Attributes wrong;
    wrong.insert(Keys::block, qint64(3));
    wrong.insert(Keys::indent, QStringLiteral("2"));
    wrong.insert(Keys::checked, qint64(1));
    EXPECT_EQ(BlockAttrs(wrong), BlockAttrs(BlockKind::body, 0, false));

    Attributes media = line(BlockKind::media);
    // The width of 0 is raised to 0.2 and the size of 12.9 is cut to 12, while the alignment of
    // the wrong type is left unset.
    media.insert(Keys::mediaFile, QStringLiteral("f.mov"));
    media.insert(Keys::mediaType, QStringLiteral("video"));
    media.insert(Keys::mediaWidth, qint64(0));      // any number counts
    media.insert(Keys::mediaSize, 12.9);
    media.insert(Keys::mediaAlign, qint64(1));      // wrong type: absent
    EXPECT_EQ(BlockAttrs(media), BlockAttrs(BlockKind::media, 0, false,
                                            Media(QStringLiteral("f.mov"), MediaType::video, 0.2, {}, {}, {}, 12)));
    Attributes notMedia = media;
    // The media keys all stay and just the block kind differs: on a body line they must not
    // produce a media object.
    notMedia.insert(Keys::block, QStringLiteral("body"));
    EXPECT_EQ(BlockAttrs(notMedia).media, std::nullopt);
}

TEST(Codec, SemanticKeepsOnlyWhatPasteMeans)
{
    // The two weights lie on either side of what counts as bold: "B" at 600 comes out bold, "i" at
    // 500 comes out italic alone.
    QFont semibold;
    semibold.setWeight(QFont::DemiBold); // 600: class 8
    QFont medium;
    medium.setWeight(QFont::Medium);     // 500: class 6
    medium.setItalic(true);

    AttributedString source;
    source.append(QStringLiteral("B"), Attributes{{Keys::font, semibold}});
    source.append(QStringLiteral("i"), Attributes{{Keys::font, medium}});
    // An underline on linked text is taken as part of the link's look, so the link survives and
    // the underline does not.
    source.append(QStringLiteral("L"), Attributes{{Keys::underlineStyle, qint64(1)},
                                                  {Keys::link, QUrl(QStringLiteral("https://x.y"))}});
    // Three things happen to this piece: the no-break space becomes a plain one, the foreground
    // colour is dropped, and strikethrough style 2 is stored as 1.
    source.append(QStringLiteral("a\u00A0b"), Attributes{{Keys::foregroundColor, QStringLiteral("red")},
                                                         {Keys::strikethroughStyle, qint64(2)}});
    // A lone carriage return becomes a line feed, as does the U+2029 after "z".
    source.append(QStringLiteral("\r"), {});
    source.append(QStringLiteral("z\u2029"), {});
    source.append(QStringLiteral("end"), {});

    // The block comes from the caller, not from the source: every character checked below carries
    // the quote's attributes beneath its own style.
    const BlockAttrs quote(BlockKind::quote, 0, false);
    const AttributedString out = Codec::semantic(source, quote);
    EXPECT_EQ(out.string(), QStringLiteral("BiLa b\nz\nend"));

    Attributes bold = quote.attributes();
    bold.insert(Keys::bold, true);
    EXPECT_EQ(out.attributes(0), bold);
    Attributes italic = quote.attributes();
    italic.insert(Keys::italic, true);
    EXPECT_EQ(out.attributes(1), italic);
    Attributes link = quote.attributes();
    link.insert(Keys::link, QUrl(QStringLiteral("https://x.y")));
    EXPECT_EQ(out.attributes(2), link);
    Attributes struck = quote.attributes();
    struck.insert(Keys::strikethroughStyle, qint64(1));
    EXPECT_EQ(out.attributes(3), struck);
    // Position 6 is the former carriage return, which has the block's attributes and no style.
    EXPECT_EQ(out.attributes(6), quote.attributes());
}

TEST(MediaLayout, PlacesBlocksInTheColumn)
{
    // The free space is column less width: 600 - 400 puts an end-aligned block at 200 and a
    // centred one at 100, and 501 - 400 = 101 halves to 50, a whole number. A block wider than its
    // column starts at 0, not at a negative x. Right-to-left text swaps start and end;
    // AlignAbsolute keeps Qt from mirroring that result a second time.
    const struct {
        std::optional<MediaAlign> align;
        bool rtl;
        double column, width, x;
        Qt::Alignment alignment;
        std::optional<bool> anchorsLeft;
    } cases[] = {
        {MediaAlign::start, false, 600, 400, 0, Qt::AlignLeft | Qt::AlignAbsolute, true},
        {MediaAlign::end, false, 600, 400, 200, Qt::AlignRight | Qt::AlignAbsolute, false},
        {std::nullopt, false, 600, 400, 100, Qt::AlignHCenter, std::nullopt},
        {MediaAlign::start, true, 600, 400, 200, Qt::AlignRight | Qt::AlignAbsolute, false},
        {MediaAlign::end, true, 600, 400, 0, Qt::AlignLeft | Qt::AlignAbsolute, true},
        {MediaAlign::end, false, 600, 700, 0, Qt::AlignRight | Qt::AlignAbsolute, false},
        {std::nullopt, true, 600, 700, 0, Qt::AlignHCenter, std::nullopt},
        {std::nullopt, false, 501, 400, 50, Qt::AlignHCenter, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MediaLayout::originX(c.align, c.rtl, c.column, c.width), c.x);
        EXPECT_EQ(MediaLayout::textAlignment(c.align, c.rtl), c.alignment);
        EXPECT_EQ(MediaLayout::anchorsLeft(c.align, c.rtl), c.anchorsLeft);
    }
}

// Any document the note file can hold comes back from the editor's text as it
// went in. U+2029 is left out: in the editor's text it ends a paragraph.
TEST(Codec, CanonicalDocumentsSurviveTheText)
{
    test::RandomDocuments random(42);
    random.excluded = QStringLiteral("\u2029");
    for (int i = 0; i < 3000; ++i) {
        // canonical() comes first because a random document may hold what the note file would
        // normalise, which would fail the comparison for no fault of the codec.
        const RichDocument doc = NoteMarkdown::canonical(random.document());
        // Runs that only U+FFFC kept apart merge in the text, as canonical() merges them again.
        ASSERT_EQ(roundTrip(doc), NoteMarkdown::canonical(doc)) << "case " << i;
    }
}

// A save made from the editor's text shares the paragraphs it did not change
// with the version the text came from, counted from either end, and makes the
// same document it would make alone.
TEST(Codec, DocumentSharesUnchangedParagraphsWithThePreviousVersion)
{
    const RichDocument before(
        {paraOf(BlockKind::title, {plain("Title")}), paraOf(BlockKind::body, {plain("one")}),
            paraOf(BlockKind::bullet, {plain("two"), velto::Run(QStringLiteral("bold"), true)}, 1),
            paraOf(BlockKind::body, {plain("three")}), paraOf(BlockKind::check, {plain("four")}, 0, true)});
    RichDocument edited = before;
    // Moves "two", "three" and "four" to indexes 3, 4 and 5.
    edited.paragraphs.insert(2, paraOf(BlockKind::body, {plain("new")}));
    // Writing to the copy detaches this one string; the version in `before` keeps its own.
    edited.paragraphs[4].runs[0].text = QStringLiteral("three!");
    const AttributedString text = Codec::attributed(edited);

    // This overload is given the earlier version as well, whose paragraphs it may reuse.
    const RichDocument made = Codec::document(text.string(), text.runs(), before);
    ASSERT_EQ(made, Codec::document(text));
    // "Title" and "one" match from the front and "four" from the back. "two" is third from the end
    // in both versions, so it is shared although "three!" after it differs.
    const bool shared[] = {true, true, false, true, false, true};
    ASSERT_EQ(made.paragraphs.size(), std::size(shared));
    for (qsizetype i = 0; i < made.paragraphs.size(); ++i) {
        // Looks at the first run alone, so every paragraph in this test needs at least one.
        const QString& madeText = made.paragraphs[i].runs[0].text;
        // isSharedWith() asks whether two strings use the same storage; equal text in separate
        // storage does not count.
        const bool isShared = std::any_of(before.paragraphs.begin(), before.paragraphs.end(),
            [&](const Paragraph& p) { return p.runs[0].text.isSharedWith(madeText); });
        EXPECT_EQ(isShared, shared[i]) << "paragraph " << i;
    }
}
