/*
 * These tests pin down how a rich text document is written as JSON and read back, down to the
 * exact bytes. Reading is checked at three levels: broken JSON or a bad envelope fails the whole
 * document, a wrongly typed run or paragraph is dropped alone, and odd media values are adjusted
 * or ignored. Most cases go through RichDocument::decode and encoded, while others call
 * DocumentJson::read to learn whether anything was dropped. The last test holds the quicker
 * read-back checks to the answers of a full read.
 */
#include "core/Document.h"
#include "core/DocumentJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>

#include <limits>

using namespace velto;

namespace {

RichDocument decode(const char* json)
{
    return RichDocument::decode(QByteArray(json));
}

// Wraps one paragraph object in a version 1 envelope, so a case need only spell out the paragraph.
// The size check is an EXPECT because a gtest ASSERT can't be used in a function that returns a
// value.
Paragraph only(const char* paragraphJson)
{
    const RichDocument doc = decode((QByteArray(R"({"v":1,"p":[)") + paragraphJson + "]}").constData());
    EXPECT_EQ(doc.paragraphs.size(), 1) << paragraphJson;
    // value(0) gives a default Paragraph when the list is empty, so a failed read shows up as a
    // failed expectation and not as an out-of-range access.
    return doc.paragraphs.value(0);
}

} // namespace

TEST(DocumentJson, GoldenBytes)
{
    // Sets every field of a run, so the golden text fixes the order of all its keys: t, b, i, u,
    // s, l, f, h, y.
    velto::Run styled(QStringLiteral("Link \"x\""), true, true, true, true, QStringLiteral("https://a.b/c"),
                      QStringLiteral("red"), QStringLiteral("yellow"), QStringLiteral("caveat"));
    const RichDocument doc({
        Paragraph(BlockKind::title, 0, false, {velto::Run(QStringLiteral("Trip"))}),
        Paragraph(BlockKind::body),
        Paragraph(BlockKind::check, 2, true, {styled, velto::Run(QStringLiteral("é\n"))}),
        Paragraph::rule(),
        Paragraph::attachment(Media(QStringLiteral("A.png"), MediaType::image, 0.5, MediaAlign::end, 1.7778,
                                    QStringLiteral("cat.png"), 2048)),
        Paragraph::attachment(Media(QStringLiteral("B"), MediaType::file)),
    });
    // Defaults are left out: the plain body is written as {}, and the title has no n or c. Slashes
    // are escaped as \/, a line break as \n, while é stays as plain UTF-8. Key order counts too,
    // since the comparison is byte for byte.
    const QByteArray golden =
        R"({"v":1,"p":[{"k":"title","r":[{"t":"Trip"}]},{},)"
        R"({"k":"check","n":2,"c":true,"r":[{"t":"Link \"x\"","b":true,"i":true,"u":true,"s":true,)"
        R"("l":"https:\/\/a.b\/c","f":"red","h":"yellow","y":"caveat"},{"t":"é\n"}]},)"
        R"({"k":"rule"},)"
        R"({"k":"media","a":"A.png","m":"image","w":0.5,"al":"end","ar":1.7778,"nm":"cat.png","sz":2048},)"
        R"({"k":"media","a":"B","m":"file"}]})";
    EXPECT_EQ(doc.encoded(), golden);
    EXPECT_EQ(RichDocument::decode(golden), doc);
}

// The start of a numbered item is optional: written only where there is one,
// and JSON without it, or with one that is not a whole number, reads as before.
TEST(DocumentJson, ListStartIsOptional)
{
    Paragraph five(BlockKind::number, 1, false, {velto::Run(QStringLiteral("a"))});
    five.start = 5;
    const RichDocument doc({five, Paragraph(BlockKind::number)});
    // The start goes between the indent and the runs; the second item has none and is written with
    // its kind alone.
    const QByteArray golden = R"({"v":1,"p":[{"k":"number","n":1,"st":5,"r":[{"t":"a"}]},{"k":"number"}]})";
    EXPECT_EQ(doc.encoded(), golden);
    EXPECT_EQ(RichDocument::decode(golden), doc);
    // A start that is a string or null is ignored without costing the paragraph. In the last case
    // the number itself is fine, but a body paragraph takes no start.
    for (const char* json : {R"({"v":1,"p":[{"k":"number","st":"5"}]})",
             R"({"v":1,"p":[{"k":"number","st":null}]})", R"({"v":1,"p":[{"k":"body","st":5}]})"}) {
        const RichDocument read = RichDocument::decode(json);
        ASSERT_EQ(read.paragraphs.size(), 1) << json;
        EXPECT_FALSE(read.paragraphs[0].start) << json;
    }
}

// Covers input where nothing can be kept: text that isn't JSON, a root that isn't an object, a
// version that is missing, a string or fractional, and a p that is missing or not an array. The
// last two entries are a cut-off text and a misspelt literal; being syntax errors, they fail
// everything, where a well-formed value of the wrong type costs only its run or paragraph.
TEST(DocumentJson, FailuresGiveTheEmptyDocument)
{
    const char* failing[] = {
        "", "not json", "[]", R"({"p":[]})", R"({"v":"1","p":[]})", R"({"v":1.5,"p":[]})", R"({"v":1})",
        R"({"v":1,"p":{}})", R"({"v":1,"p":[{"r":[{"t":"x"}]})", R"({"v":1,"p":[{"r":[{"t":"x","b":tru}]}]})",
    };
    for (const char* json : failing)
        EXPECT_EQ(decode(json), RichDocument::empty()) << json;
}

// One malformed run or paragraph is left out; the rest of the note reads, and
// the caller is told that something was dropped.
TEST(DocumentJson, MalformedRunOrParagraphIsDroppedAlone)
{
    const QList<Paragraph> kept = {Paragraph(BlockKind::title, 0, false, {velto::Run(QStringLiteral("ok"))})};
    const QList<Paragraph> keptAndEmptyBody = {kept[0], Paragraph(BlockKind::body)};
    const QList<Paragraph> keptAndRun = {kept[0], Paragraph(BlockKind::body, 0, false, {velto::Run(QStringLiteral("y"))})};
    // Each entry is the second paragraph, after a valid title. A wrong type in the paragraph's own
    // keys (n, c, r) removes the paragraph. A bad run removes only itself, so {"r":[{}]} leaves an
    // empty body and a run with "b":"yes" leaves its neighbour "y" in place.
    const struct {
        const char* second;
        QList<Paragraph> expected;
    } cases[] = {
        {R"(3)", kept},
        {R"({"n":"2","r":[{"t":"x"}]})", kept},
        {R"({"n":1.5})", kept},
        {R"({"c":1})", kept},
        {R"({"r":{}})", kept},
        {R"({"r":[{}]})", keptAndEmptyBody},
        {R"({"k":"rule","r":[{"b":true}]})", {kept[0], Paragraph::rule()}},
        {R"({"r":[{"t":"x","b":"yes"},{"t":"y"}]})", keptAndRun},
        {R"({"r":[{"t":"x","l":5},{"t":"y"}]})", keptAndRun},
        {R"({"r":[{"t":1},{"t":"y"}]})", keptAndRun},
        {R"({"r":[{"t":"x","y":[]},{"t":"y"}]})", keptAndRun},
        {R"({"r":[7,{"t":"y"}]})", keptAndRun},
    };
    for (const auto& c : cases) {
        const QByteArray json = QByteArray(R"({"v":1,"p":[{"k":"title","r":[{"t":"ok"}]},)") + c.second + "]}";
        bool dropped = false;
        // The read still succeeds when something is dropped; the flag is the only sign of it. It
        // starts out false here so that the reader has to set it.
        const std::optional<RichDocument> doc = DocumentJson::read(json, &dropped);
        ASSERT_TRUE(doc) << json.constData();
        EXPECT_EQ(doc->paragraphs, c.expected) << json.constData();
        EXPECT_TRUE(dropped) << json.constData();
        // decode keeps the same content but gives the caller no word of the loss.
        EXPECT_EQ(RichDocument::decode(json), *doc);
    }
    // Starts out true to show that read clears the flag itself. An unknown kind, or a media key on
    // a paragraph that isn't media, doesn't count as dropped content.
    bool dropped = true;
    ASSERT_TRUE(DocumentJson::read(R"({"v":1,"p":[{"k":"nonsense","w":"x"}]})", &dropped));
    EXPECT_FALSE(dropped);

    // One bad flag deep in a long note costs that run only.
    QByteArray big = R"({"v":1,"p":[)";
    for (int i = 0; i < 500; ++i)
        big += R"({"r":[{"t":"p"}]},)";
    // This closes the array that the loop left open after a comma. The bad paragraph has index
    // 500, after the good ones at 0 to 499, and stays in the list without runs.
    big += R"({"r":[{"t":"bad","b":"yes"}]}]})";
    const RichDocument read = RichDocument::decode(big);
    ASSERT_EQ(read.paragraphs.size(), 501);
    EXPECT_EQ(read.paragraphs[499].text(), QStringLiteral("p"));
    EXPECT_TRUE(read.paragraphs[500].runs.isEmpty());
}

TEST(DocumentJson, LenientReadsKeepTheRest)
{
    EXPECT_TRUE(decode(R"({"v":1,"p":[]})").paragraphs.isEmpty());
    // A version other than 1 is accepted and written back as it was, but the unknown key "extra"
    // is lost on encoding.
    const RichDocument seven = decode(R"({"v":7,"p":[{}],"extra":1})");
    EXPECT_EQ(seven.version, 7);
    EXPECT_EQ(seven.encoded(), QByteArray(R"({"v":7,"p":[{}]})"));

    EXPECT_EQ(only("{}"), Paragraph());
    EXPECT_EQ(only(R"({"k":"chapter"})").kind, BlockKind::body);
    EXPECT_EQ(only(R"({"k":3})").kind, BlockKind::body);
    // Null counts as an absent key, unlike a value of another wrong type, which would drop the
    // paragraph.
    EXPECT_EQ(only(R"({"n":null,"c":null,"r":null,"k":null})"), Paragraph());
    // Whole numbers are judged by value and not by spelling: 2.0 passes as 2, while 1.5 costs the
    // paragraph.
    EXPECT_EQ(only(R"({"n":2.0})").indent, 2);

    // A rule carries nothing but its kind, so the indent, check mark and runs are discarded on
    // reading and don't return on writing.
    const Paragraph rule = only(R"({"k":"rule","n":2,"c":true,"r":[{"t":"x"}]})");
    EXPECT_EQ(rule, Paragraph::rule());
    EXPECT_EQ(RichDocument::raw(1, {rule}).encoded(), QByteArray(R"({"v":1,"p":[{"k":"rule"}]})"));

    // Media keys are only looked at on media paragraphs.
    EXPECT_EQ(only(R"({"a":"x.png","m":"image","r":[{"t":"hi"}]})"),
              Paragraph(BlockKind::body, 0, false, {velto::Run(QStringLiteral("hi"))}));
}

TEST(DocumentJson, MediaEntries)
{
    // A media paragraph without a usable file becomes body and keeps its text.
    for (const char* file : {R"("a":"x/y.png",)", R"("a":"",)", "", R"("a":"..",)", R"("a":7,)"}) {
        // Each fragment brings its own comma, so it can stand right before "n". A file name with a
        // slash, the name ".." or a number in its place changes the kind but doesn't drop the
        // paragraph.
        const QByteArray json = QByteArray(R"({"k":"media",)") + file + R"("n":1,"r":[{"t":"kept"}]})";
        const Paragraph p = only(json.constData());
        EXPECT_EQ(p.kind, BlockKind::body) << json.constData();
        EXPECT_EQ(p.indent, 1);
        EXPECT_EQ(p.text(), QStringLiteral("kept"));
    }

    // Bad media values never cost the paragraph. A width of 1 or more reads as unset, and one
    // below 0.2 is raised to 0.2, so 0.05 and -3 both give 0.2. Ratios must be positive and are
    // rounded to four places, 1.77777 to 1.7778. A size loses its fraction, 12.9 to 12, and is
    // ignored when negative or as huge as 1e30. An unknown type falls back to file, an unknown
    // alignment to none.
    const struct {
        const char* keys;
        Media media;
    } cases[] = {
        {R"("w":0.9996)", Media(QStringLiteral("f"), MediaType::file, 1.0)},
        {R"("w":1)", Media(QStringLiteral("f"), MediaType::file)},
        {R"("w":1.5)", Media(QStringLiteral("f"), MediaType::file)},
        {R"("w":0.05)", Media(QStringLiteral("f"), MediaType::file, 0.2)},
        {R"("w":-3)", Media(QStringLiteral("f"), MediaType::file, 0.2)},
        {R"("w":"0.5")", Media(QStringLiteral("f"), MediaType::file)},
        {R"("m":"video","al":"start")", Media(QStringLiteral("f"), MediaType::video, {}, MediaAlign::start)},
        {R"("m":"gif","al":"middle")", Media(QStringLiteral("f"), MediaType::file)},
        {R"("ar":0)", Media(QStringLiteral("f"), MediaType::file)},
        {R"("ar":-1)", Media(QStringLiteral("f"), MediaType::file)},
        {R"("ar":1.77777)", Media(QStringLiteral("f"), MediaType::file, {}, {}, 1.7778)},
        {R"("sz":12.9)", Media(QStringLiteral("f"), MediaType::file, {}, {}, {}, {}, 12)},
        {R"("sz":-1)", Media(QStringLiteral("f"), MediaType::file)},
        {R"("sz":1e30)", Media(QStringLiteral("f"), MediaType::file)},
        {R"("nm":"")", Media(QStringLiteral("f"), MediaType::file)},
    };
    for (const auto& c : cases) {
        const QByteArray json = QByteArray(R"({"k":"media","a":"f",)") + c.keys + "}";
        EXPECT_EQ(only(json.constData()).media, c.media) << json.constData();
    }

    // A name of 300 letters is cut to the first 255. The letters are ASCII, so this case doesn't
    // tell a limit in characters from one in bytes.
    const QString longName(300, u'n');
    const QByteArray json = R"({"k":"media","a":"f","nm":")" + longName.toUtf8() + R"("})";
    EXPECT_EQ(only(json.constData()).media->name, longName.first(255));

    // Width 0.9996 reads as 1.0, which is full width the next time round.
    const RichDocument once = decode(R"({"v":1,"p":[{"k":"media","a":"f","w":0.9996}]})");
    EXPECT_EQ(RichDocument::decode(once.encoded()).paragraphs[0].media->width, std::nullopt);
}

TEST(DocumentJson, UnknownNamesAndLinksSurviveARoundTrip)
{
    // Colour and style names are kept as plain strings, so a name this program doesn't know isn't
    // lost when the note is saved again.
    const RichDocument doc({Paragraph(BlockKind::body, 0, false,
                                      {velto::Run(QStringLiteral("x"), false, false, false, false,
                                                  QStringLiteral("https://example.com/a/b?q=1"),
                                                  QStringLiteral("chartreuse"), std::nullopt,
                                                  QStringLiteral("comic"))})});
    const QByteArray bytes = doc.encoded();
    EXPECT_TRUE(bytes.contains(R"("https:\/\/example.com\/a\/b?q=1")"));
    EXPECT_EQ(RichDocument::decode(bytes), doc);
    // A second trip shows that the escaped slashes in the link don't pile up.
    EXPECT_EQ(RichDocument::decode(RichDocument::decode(bytes).encoded()), doc);
}

// JSON has no NaN or infinity: such a width or ratio is left out, as the
// reader would drop it, and the rest of the note is still written.
TEST(DocumentJson, NonFiniteMediaNumbersAreLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double width, ratio;
    } cases[] = {{inf, 1.5}, {nan, 1.5}, {0.5, inf}, {0.5, -inf}, {0.5, nan}};
    for (const auto& c : cases) {
        // The numbers are assigned after construction because the constructor filters out
        // non-finite values, which would leave the writer nothing to leave out.
        Media media(QStringLiteral("f.png"), MediaType::image);
        media.width = c.width;
        media.ratio = c.ratio;
        const RichDocument doc({Paragraph(BlockKind::title, 0, false, {velto::Run(QStringLiteral("T"))}),
            Paragraph::attachment(media)});
        const QByteArray bytes = doc.encoded();
        ASSERT_FALSE(bytes.isEmpty()) << c.width << " " << c.ratio;
        const RichDocument read = RichDocument::decode(bytes);
        ASSERT_EQ(read.paragraphs.size(), 2);
        ASSERT_TRUE(read.paragraphs[1].media);
        // Width and ratio are judged apart: with an infinite width and a ratio of 1.5, the width
        // comes back unset and the ratio stays 1.5.
        EXPECT_EQ(read.paragraphs[1].media->width, std::isfinite(c.width) ? std::optional(c.width) : std::nullopt);
        EXPECT_EQ(read.paragraphs[1].media->ratio, std::isfinite(c.ratio) ? std::optional(c.ratio) : std::nullopt);
    }
    // Built through the constructor, the values never get in.
    const Media built(QStringLiteral("f"), MediaType::image, nan, std::nullopt, inf);
    EXPECT_EQ(built.width, std::nullopt);
    EXPECT_EQ(built.ratio, std::nullopt);
}

// Single runs and paragraphs can be read and written without the v and p envelope, in the same
// form they have inside a document. A value that isn't an object gives no run.
TEST(DocumentJson, EmbeddedValuesReadLikeTheDocument)
{
    const auto json = QJsonDocument::fromJson(R"({"t":"x","b":true})").object();
    EXPECT_EQ(DocumentJson::readRun(json), velto::Run(QStringLiteral("x"), true));
    EXPECT_EQ(DocumentJson::readRun(QJsonValue(3)), std::nullopt);
    JsonWriter out;
    DocumentJson::write(out, Paragraph(BlockKind::quote, 0, false, {velto::Run(QStringLiteral("q"))}));
    EXPECT_EQ(out.bytes(), QByteArray(R"({"k":"quote","r":[{"t":"q"}]})"));
}

TEST(DocumentJson, MalformedTextAroundAValidDocumentFails)
{
    // Text after the closing brace, a trailing comma and a byte that can't occur in UTF-8 each
    // fail the whole document, even though the content around them is well formed.
    for (const QByteArray& json : {QByteArray(R"({"v":1,"p":[]} x)"), QByteArray(R"({"v":1,"p":[],})"),
                                   QByteArray("{\"v\":1,\"p\":[{\"r\":[{\"t\":\"\xFF\"}]}]}")})
        EXPECT_EQ(RichDocument::decode(json), RichDocument::empty()) << json.constData();
    // Escaped keys and surrounding white space are ordinary JSON.
    EXPECT_EQ(RichDocument::decode(" {\"\\u0076\" : 3 , \"p\" : [ ] } \n").version, 3);
}

// A store keeps a body only when it reads back whole, and writes the note's
// file from the document in hand only when the body reads back as that very
// document, else from what the check read; the check a paragraph at a time
// must agree with reading it all.
TEST(DocumentJson, ReadBackAgreesWithReadingTheWholeBody)
{
    const Paragraph title(BlockKind::title, 0, false, {velto::Run(QStringLiteral("T"))});
    const Paragraph body(BlockKind::body, 0, false, {velto::Run(QStringLiteral("b"), true)});
    Media nanRatio(QStringLiteral("f.png"), MediaType::image);
    // The writer leaves the NaN out, so the picture's own bytes read back without a ratio and
    // can't reproduce the document in hand.
    nanRatio.ratio = std::numeric_limits<double>::quiet_NaN();
    const RichDocument doc({title, body});
    const RichDocument picture({title, Paragraph::attachment(nanRatio)});
    RichDocument otherVersion = doc;
    // Same paragraphs under another version: the count agrees, yet the documents differ.
    otherVersion.version += 1;
    // The rows go from an exact match, through bodies that read whole but differ or have too few
    // or too many paragraphs, to a dropped run and text that doesn't read at all.
    const struct {
        QByteArray bytes;
        RichDocument doc;
    } cases[] = {
        {doc.encoded(), doc},
        {picture.encoded(), picture},
        {RichDocument({title, Paragraph(BlockKind::body)}).encoded(), doc},
        {RichDocument({title}).encoded(), doc},
        {RichDocument({title, body, body}).encoded(), doc},
        {otherVersion.encoded(), doc},
        {R"({"v":1,"p":[{"k":"title","r":[{"t":"T"}]},{"r":[{"t":"b","b":"yes"}]}]})", doc},
        {doc.encoded() + " x", doc},
        {doc.encoded().chopped(2), doc},
        {"[]", doc},
    };
    for (const auto& c : cases) {
        bool dropped = false;
        // The full read is the yardstick: the expected values below are worked out from it, not
        // listed by hand.
        const std::optional<RichDocument> read = DocumentJson::read(c.bytes, &dropped);
        const DocumentJson::ReadBack back = DocumentJson::readBack(c.bytes, c.doc);
        // Whole means that the text reads, nothing is dropped and the paragraph counts agree; the
        // content may still differ. Title plus empty body against doc has 2 and 2 paragraphs, so
        // it is whole but not the same, and back.document holds what was read. With three
        // paragraphs against two it isn't whole, and back.document stays empty.
        EXPECT_EQ(back.whole, read && !dropped && read->paragraphs.size() == c.doc.paragraphs.size())
            << c.bytes.constData();
        EXPECT_EQ(back.same, read && !dropped && *read == c.doc) << c.bytes.constData();
        // Whole but not that document: what reading it all gives, so nobody reads it twice.
        EXPECT_EQ(back.document, back.whole && !back.same ? read : std::nullopt) << c.bytes.constData();
        // The check that stops at the first difference answers as the whole reading does.
        EXPECT_EQ(DocumentJson::readsAs(c.bytes, c.doc), back.same) << c.bytes.constData();
    }
}
