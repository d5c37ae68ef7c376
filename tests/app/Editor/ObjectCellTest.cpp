/*
 * Checks how large an object is within a column, which symbol a file gets, and what is drawn for
 * selected, hidden and playing objects. Sizes come from the media's kind, ratio and width, from
 * the column and, where a picture's file can be read, from the picture's own pixels. The drawing
 * tests paint one object into a transparent image and compare single pixels or whole images. Theme
 * scale is shared state, so the fixture resets it before a test.
 */
#include "app/Editor/ObjectCell.h"

#include "EditorTestSupport.h"

#include "support/TempDir.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// Without a directory the cell has no file to read, so the size rests on the Media values alone.
// The two zeros leave no spacing around the object.
ObjectAttachment media(Media m, std::optional<QString> directory = std::nullopt)
{
    return ObjectAttachment(BlockAttrs(BlockKind::media, 0, false, std::move(m)), std::move(directory), 0, 0);
}

class ObjectCellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }
    // SizesForAColumn ends with the scale at 1.5; without this reset the tests that run after it
    // would see cards of the wrong size.
    void SetUp() override { Theme::setScale(1.0); }
};

TEST_F(ObjectCellTest, SizesForAColumn)
{
    const Media image(u"a.png"_s, MediaType::image);
    Media portrait(u"v.mp4"_s, MediaType::video);
    portrait.ratio = 0.5625;
    Media narrow(u"n.png"_s, MediaType::image);
    narrow.width = 0.05;
    Media panorama(u"p.png"_s, MediaType::image);
    panorama.ratio = 20;
    const Media card(u"report.pdf"_s, MediaType::file);
    const Media video(u"w.mp4"_s, MediaType::video);
    // Without a ratio an image counts as 4:3 (640 by 480) and a video as 16:9 (640 by 360). The
    // portrait video would be 1138 high, so it is held to 520 and 520 * 0.5625 = 292.5 rounds to
    // 293. The sliver's 5 % of 500 is 25, raised to 60. The panorama's 400 / 20 = 20 is raised to
    // 30.
    const struct {
        const char* what;
        ObjectAttachment attachment;
        qreal column;
        QSizeF size;
    } cases[] = {
        {"full-width image, no ratio", media(image), 640, {640, 480}},
        {"portrait video narrowed to 520 high", media(portrait), 640, {293, 520}},
        {"a sliver keeps 60", media(narrow), 500, {60, 45}},
        {"panorama at least 30 high", media(panorama), 400, {400, 30}},
        {"video without a ratio", media(video), 640, {640, 360}},
        {"file card, wide column", media(card), 600, {340, 64}},
        {"file card, narrow column", media(card), 300, {300, 64}},
        {"divider, no spacing around", ObjectAttachment(BlockAttrs(BlockKind::rule, 0, false), {}, 0, 0), 500,
            {500, 30}},
        {"divider under 20 of space", ObjectAttachment(BlockAttrs(BlockKind::rule, 0, false), {}, 20, 0), 500,
            {500, 16}},
        {"media block without media", ObjectAttachment(BlockAttrs(BlockKind::media, 0, false), {}, 0, 0), 500,
            {500, 20}},
        {"a line of 40 sizes for 60", media(image), 40, {60, 45}},
    };
    for (const auto& c : cases) {
        ObjectCell cell;
        EXPECT_EQ(cell.size(c.attachment, c.column, std::nullopt), c.size) << c.what;
        // The cell remembers the column it was last sized for, already raised to the minimum of
        // 60: the column of 40 reads back as 60.
        EXPECT_EQ(cell.column(), std::max<qreal>(c.column, 60)) << c.what;
    }
    // A resize in progress sizes media at its live fraction; a card keeps its size.
    EXPECT_EQ(ObjectCell().size(media(image), 640, 0.5), QSizeF(320, 240));
    EXPECT_EQ(ObjectCell().size(media(card), 600, 0.5), QSizeF(340, 64));
    Theme::setScale(1.5);
    // The card's fixed size follows the scale: 340 * 1.5 = 510 and 64 * 1.5 = 96, still within the
    // column of 600.
    EXPECT_EQ(ObjectCell().size(media(card), 600, std::nullopt), QSizeF(510, 96));
}

TEST_F(ObjectCellTest, ASmallPictureIsDrawnAtItsOwnSizeAtMostNeverStretched)
{
    test::TempDir dir;
    const auto picture = [&](const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // EXPECT and not ASSERT, because the lambda returns a value and ASSERT needs a function
        // returning void.
        EXPECT_TRUE(image.save(dir.path() + u'/' + name));
        Media m(name, MediaType::image);
        m.ratio = double(size.width()) / size.height();
        return m;
    };
    const Media small = picture(u"small.png"_s, {300, 200});
    Media half = small;
    half.width = 0.5;
    const Media large = picture(u"large.png"_s, {1400, 700});
    // The picture's own width is the ceiling, and its width fraction applies to that: half of 300
    // is 150, not half of the column's 700. A narrower column still wins, with 240 / 1.5 = 160
    // high, and the picture 1400 wide is cut to the column.
    const struct {
        const char* what;
        Media media;
        qreal column;
        QSizeF size;
    } cases[] = {
        {"300 by 200 at 100 %", small, 700, {300, 200}},
        {"at 50 %, half its own width", half, 700, {150, 100}},
        {"in a narrower column, the column", small, 240, {240, 160}},
        {"a large picture fills the column", large, 700, {700, 350}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ObjectCell().size(media(c.media, dir.path()), c.column, std::nullopt), c.size) << c.what;
    // Without its file the picture fills the column as before.
    EXPECT_EQ(ObjectCell().size(media(small), 700, std::nullopt), QSizeF(700, 467));
}

TEST_F(ObjectCellTest, FileSymbolsByExtension)
{
    // Matching ignores case and looks at the last extension, so "backup.tar.gz" goes by "gz". A
    // name without a dot, one ending in a dot and an extension with no symbol of its own get the
    // plain document.
    const struct {
        QString name;
        QString symbol;
    } cases[] = {
        {u"Report.PDF"_s, u"doc.richtext"_s},
        {u"backup.tar.gz"_s, u"archivebox"_s},
        {u"README"_s, u"doc"_s},
        {u"sums.csv"_s, u"tablecells"_s},
        {u"notes.md"_s, u"doc.text"_s},
        {u"song.flac"_s, u"waveform"_s},
        {u"deck.key"_s, u"rectangle.on.rectangle"_s},
        {u"trailing."_s, u"doc"_s},
        {u"photo.heic"_s, u"doc"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ObjectCell::iconName(c.name), c.symbol) << c.name.toStdString();
}

// Draws one object into a transparent image, 20 of margin around it.
QImage drawn(
    const ObjectAttachment& attachment, QSizeF size, bool selected, bool playing = false, bool hidden = false)
{
    // The image is 40 larger in both directions and the object starts at 20, 20, so a point x, y
    // of the object is read at 20 + x, 20 + y.
    QImage image((size + QSizeF(40, 40)).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A new cell for each drawing, so that no state carries over and two results can be compared
    // pixel by pixel.
    ObjectCell cell;
    AttachmentCell::DrawContext context;
    context.selected = selected;
    context.playing = playing;
    context.hidden = hidden;
    cell.draw(painter, QRectF(QPointF(20, 20), size), attachment, context);
    return image;
}

TEST_F(ObjectCellTest, SelectionShowsOnFileCardsOnly)
{
    const QColor accent = Theme::colors().accent;
    auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const ObjectAttachment card = media(Media(u"report.pdf"_s, MediaType::file));
    const ObjectAttachment picture = media(Media(u"a.png"_s, MediaType::image));
    // On the outline's middle, halfway along the top edge.
    const QPoint onOutline(20 + 170, 20 + 1);
    const QColor plain = drawn(card, {340, 64}, false).pixelColor(onOutline);
    const QColor selected = drawn(card, {340, 64}, true).pixelColor(onOutline);
    // Asks for a clear move towards the accent, at most half the plain card's distance, since an
    // exact match would depend on how the outline blends with what is under it.
    EXPECT_LT(distance(selected, accent), distance(plain, accent) / 2);
    // Whole images are compared, so a selection mark anywhere on the picture or in its margin
    // would fail.
    EXPECT_EQ(drawn(picture, {320, 240}, true), drawn(picture, {320, 240}, false));

    // A hidden object keeps its place but draws nothing.
    const QImage hidden = drawn(picture, {320, 240}, true, false, true);
    QImage empty(hidden.size(), hidden.format());
    empty.fill(Qt::transparent);
    EXPECT_EQ(hidden, empty);
}

TEST_F(ObjectCellTest, APlayingVideoHasNoPlayDiscUnderItsControls)
{
    test::TempDir dir;
    // The file exists but holds no video, so the cell falls back to its placeholder.
    dir.write(u"v.mp4"_s, "no picture to be had");
    const ObjectAttachment video = media(Media(u"v.mp4"_s, MediaType::video), dir.path());
    // Inside the disc, clear of the triangle and of the placeholder symbol.
    const QPoint inDisc(20 + 160 - 19, 20 + 90 + 8);
    // Same row as the point above, further left. From the centre of the 320 by 180 object the
    // first point is about 21 away and this one about 41, so the disc's edge has to pass between
    // them.
    const QPoint besideDisc(20 + 160 - 40, 20 + 90 + 8);
    const QImage poster = drawn(video, {320, 180}, false);
    const QImage playing = drawn(video, {320, 180}, false, true);
    EXPECT_LT(poster.pixelColor(inDisc).lightness(), poster.pixelColor(besideDisc).lightness() * 3 / 4);
    EXPECT_EQ(playing.pixelColor(inDisc), playing.pixelColor(besideDisc));
    // The poster itself, its placeholder and its stroke stay.
    EXPECT_EQ(playing.pixelColor(besideDisc), poster.pixelColor(besideDisc));
    // The middle of the top edge, where the stroke runs.
    EXPECT_EQ(playing.pixelColor(20 + 160, 20), poster.pixelColor(20 + 160, 20));
}

} // namespace
} // namespace velto
