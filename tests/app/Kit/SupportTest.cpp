/*
 * Checks the smaller parts of the kit: search highlighting, the choice of file dialog, edge fades,
 * paper textures, the spinner, the brand mark and the brand font. Most of it compares plain
 * functions with tables of cases, while the texture tests paint the same area in two ways and
 * require equal pixels. Theme settings and the cache of paper sheets are shared by the whole
 * program, so the texture fixture puts back the palette and grain, and the cache test first brings
 * the cache to a known count. The parts that move run on the manual clock.
 */
#include "app/Kit/BrandMark.h"
#include "app/Kit/EdgeFades.h"
#include "app/Kit/FileDialogs.h"
#include "app/Kit/SearchHighlight.h"
#include "app/Kit/Spinner.h"
#include "app/Kit/TexturedSurface.h"
#include "app/Kit/Textures.h"

#include "KitTestSupport.h"
#include "support/TextLiterals.h"

#include <QPaintEvent>
#include <QPainter>

#include <functional>

namespace velto {
namespace {

using Range = SearchHighlight::Range;
using test::KitTest;
using test::q;
using namespace Qt::StringLiterals;

TEST(SearchHighlight, MatchesIgnoreCaseAndDiacritics)
{
    struct Case {
        const char16_t* text;
        QStringList terms;
        QList<Range> ranges;
    };
    // A range is a start and a length in UTF-16 units of the original text, not of the folded one.
    // So the e with a combining accent makes "ete" match 4 units, and the emoji takes two, which
    // puts the word after the space at 3. Matches of one term do not overlap: "aa" is found at 0
    // and 2, not at 1. Matches of different terms may, and are listed by start. Empty terms match
    // nothing.
    const Case cases[] = {
        {u"Café au lait", {QStringLiteral("cafe")}, {{0, 4}}},
        {u"CAFE and cafe", {QStringLiteral("Café")}, {{0, 4}, {9, 4}}},
        {u"note notes", {QStringLiteral("note"), QStringLiteral("notes")}, {{0, 4}, {5, 4}, {5, 5}}},
        {u"aaaa", {QStringLiteral("aa")}, {{0, 2}, {2, 2}}},
        {u"e\u0301te", {QStringLiteral("ete")}, {{0, 4}}},
        {u"😀 Über", {QStringLiteral("uber")}, {{3, 4}}},
        {u"anything", {QString(), QStringLiteral("")}, {}},
        {u"", {QStringLiteral("a")}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchHighlight::ranges(q(c.text), c.terms), c.ranges) << QString(q(c.text)).toStdString();
}

TEST(SearchHighlight, OverlappingMatchesAreMarkedOnce)
{
    // The two terms give the ranges (3, 4) and (3, 5), which become one format of 5 from 3. Left
    // apart, they would lay the translucent accent twice over the same letters.
    const auto formats = SearchHighlight::highlighted(u"my notes", {QStringLiteral("note"), QStringLiteral("notes")});
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].start, 3);
    EXPECT_EQ(formats[0].length, 5);
    EXPECT_EQ(formats[0].format.background().color(), Paint::faded(Theme::accent(), 0.3));
}

// The desktop's own file dialog is shown only where it speaks the
// interface's language: the desktop's first language is the interface's.
TEST(FileDialogs, TheDesktopsDialogOnlyInTheInterfacesLanguage)
{
    const struct {
        const char* language;
        QStringList desktop;
        bool speaks;
    } cases[] = {
        {"ar", {u"ar-EG"_s, u"en-US"_s}, true},
        {"ar", {u"en-US"_s, u"ar-EG"_s}, false},
        {"en", {u"en_GB"_s}, true},
        {"en", {u"de-DE"_s, u"en"_s}, false},
        {"en", {u"C"_s}, false},
        {"en", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileDialogs::desktopSpeaks(QString::fromLatin1(c.language), c.desktop), c.speaks)
            << c.language << " on " << c.desktop.join(u',').toStdString();
}

TEST(EdgeFades, EndsFadeWhereMoreContentLies)
{
    struct Case {
        qreal offset, container, content;
        bool flipped;
        EdgeFades::Ends ends;
    };
    // The first flag of the result is the low end, top or left, and the second the high end.
    // Content of 300 in a container of 100 can scroll by 200, so offset 200 leaves nothing beyond.
    // Less than a point of overflow does not count, which keeps rounding from showing a fade.
    // Flipped content starts at the right, so what lies ahead of it is at the low end.
    const Case cases[] = {
        {0, 100, 300, false, {false, true}},   // at the top, more below
        {100, 100, 300, false, {true, true}},  // in the middle
        {200, 100, 300, false, {true, false}}, // at the end
        {0, 100, 100, false, {false, false}},  // fits
        {0, 100, 100.9, false, {false, false}}, // less than a point beyond
        {0, 100, 300, true, {true, false}},    // right to left, at its start
        {200, 100, 300, true, {false, true}},  // right to left, at its end
    };
    for (const Case& c : cases)
        EXPECT_EQ(EdgeFades::ends(c.offset, 0, 0, c.container, c.content, c.flipped), c.ends)
            << c.offset << " " << c.content << " " << c.flipped;
}

TEST(EdgeFades, StopsEaseOverTheRampAndNeverPassTheMiddle)
{
    // With no length there is nothing to divide the ramp by, so the result is a plain opaque pair
    // of stops.
    const QGradientStops none = EdgeFades::stops(0, 20, 1, 1);
    ASSERT_EQ(none.size(), 2);
    EXPECT_EQ(none[0].second.alpha(), 255);
    const QGradientStops full = EdgeFades::stops(200, 20, 1, 0);
    // Each end has nine stops, 0 to 8 for the low ramp and 9 to 17 for the high one. A ramp of 20
    // over a length of 200 ends at 0.1, and stop 4 is its middle, where smoothstep gives 0.5.
    ASSERT_EQ(full.size(), 18);
    EXPECT_EQ(full[0].first, 0);
    EXPECT_EQ(full[0].second.alpha(), 0);
    EXPECT_DOUBLE_EQ(full[8].first, 0.1);
    EXPECT_EQ(full[8].second.alpha(), 255);
    EXPECT_NEAR(full[4].second.alphaF(), 0.5, 0.01); // smoothstep's middle
    for (int i = 9; i < 18; ++i)
        EXPECT_EQ(full[i].second.alpha(), 255); // the high end is not faded
    // Two ramps of 100 do not fit in 30, so each is cut to half the length and they meet at 0.5.
    // Without the cut the stops would cross, and a gradient needs its positions in rising order.
    const QGradientStops halves = EdgeFades::stops(30, 100, 1, 1);
    EXPECT_DOUBLE_EQ(halves[8].first, 0.5);
    EXPECT_DOUBLE_EQ(halves[9].first, 0.5);
    EXPECT_EQ(halves[17].second.alpha(), 0);
}

// Keeps the palette and grain as they were before each test and puts them back after it. TearDown
// runs after a failed assertion too, so a failure here does not change the colours for later
// tests.
class SheetTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        palette = Theme::palette();
        grain = Theme::grain();
    }
    void TearDown() override
    {
        Theme::setPalette(palette);
        Theme::setGrain(grain);
        KitTest::TearDown();
    }
    PaletteName palette{};
    Grain grain{};
};

TEST_F(SheetTest, KeysNameCardAppearanceGrainAndStrength)
{
    // The card colour is written as a decimal number: 0xF5F0E6 is 16117990. A whole strength keeps
    // one decimal, so 1 becomes 1.0.
    EXPECT_EQ(PaperSheet::key(0xF5F0E6, false, Grain::soft, 0.5), u"16117990-false-soft-0.5");
    EXPECT_EQ(PaperSheet::key(0x1C1C1E, true, Grain::rich, 1), u"1842206-true-rich-1.0");
    EXPECT_EQ(PaperSheet::key(1, false, Grain::soft, 0.35), u"1-false-soft-0.35");
}

TEST_F(SheetTest, SheetsAreSharedUntilTheCacheOverflows)
{
    Theme::setGrain(Grain::none);
    // Without grain there is no sheet to make, and callers get an empty result that they must
    // check before using.
    EXPECT_FALSE(PaperSheet::image(false, 1));
    Theme::setGrain(Grain::soft);
    const auto light = PaperSheet::image(false, 0.5);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->size(), QSize(PaperSheet::side, PaperSheet::side));
    EXPECT_NE(PaperSheet::image(true, 0.5)->cacheKey(), light->cacheKey());
    // QImage::cacheKey is equal for copies that share their pixels, so this shows that the second
    // request got the same sheet and not an equal one made again.
    EXPECT_EQ(PaperSheet::image(false, 0.5)->cacheKey(), light->cacheKey());
    // Make new sheets until the cache has just been emptied, then nine more:
    // the ninth finds the cache full and leaves only itself.
    double strength = 0.11;
    // Each call asks for a strength not used before, so it needs a new key and cannot be answered
    // from the cache.
    auto makeNew = [&] { PaperSheet::image(false, strength += 0.001); };
    // The cache may hold sheets from earlier tests, so the starting count is not known. From the
    // two sheets above, seven more fill it to nine and the eighth empties it down to itself.
    // Twelve tries are therefore enough, and the limit ends the loop if the cache stops
    // overflowing.
    for (int i = 0; i < 12 && PaperSheet::cachedCount() != 1; ++i)
        makeNew();
    ASSERT_EQ(PaperSheet::cachedCount(), 1);
    for (int i = 0; i < 8; ++i)
        makeNew();
    EXPECT_EQ(PaperSheet::cachedCount(), 9);
    makeNew();
    EXPECT_EQ(PaperSheet::cachedCount(), 1);
}

// Textured paper is drawn from a tile made once of the colour and the grain
// over it; that must give the pixels of the colour filled and the grain laid
// over it, at any screen scale, offset or shape, with the tiles in step.
TEST_F(SheetTest, TexturedPaperIsTheColourWithTheGrainOverIt)
{
    const QColor paper = QColor::fromRgb(0xF4EFE6);
    QPainterPath box;
    box.addRect(QRectF(3, 2, 230, 205));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(10, 10, 200, 190), 14, 14);
    for (const Grain grain : {Grain::soft, Grain::rich}) {
        Theme::setGrain(grain);
        for (const bool dark : {false, true}) {
            for (const qreal scale : {1.0, 1.5, 2.0}) {
                for (const QPointF shift : {QPointF(0, 0), QPointF(7, 3), QPointF(-45, -91)}) {
                    for (const QPainterPath& area : {box, rounded}) {
                        SCOPED_TRACE(testing::Message() << int(grain) << dark << scale << shift.x() << area.elementCount());
                        auto paint = [&](bool tiled) {
                            // The image is sized in device pixels, 360 by 330 at scale 1.5, and
                            // the ratio set below lets the painter go on in the same logical
                            // coordinates at each scale.
                            QImage image(QSize(240, 220) * scale, QImage::Format_ARGB32_Premultiplied);
                            image.setDevicePixelRatio(scale);
                            image.fill(Qt::black);
                            QPainter p(&image);
                            // The brush origin is where the tiling starts. Both ways of painting
                            // get the same one, so a tile that ignored it, or mishandled a
                            // negative one, would show as a shifted grain.
                            p.setBrushOrigin(shift);
                            if (tiled) {
                                // paintTextured has no argument for the appearance and takes it
                                // from the theme, while paintGrain is told it directly. The theme
                                // must be set before this call.
                                Theme::setDark(dark);
                                Textures::paintTextured(p, area, paper, 1);
                            } else {
                                p.fillPath(area, paper);
                                Textures::paintGrain(p, area, dark, 1);
                            }
                            return image;
                        };
                        EXPECT_EQ(paint(true), paint(false));
                    }
                }
            }
        }
    }
}

// A widget's surface kept as one image gives, patch by patch, the pixels
// of its textured colour painted afresh, and follows the colour, the
// appearance, the grain, its size and its place in the window.
TEST_F(SheetTest, AKeptSurfaceGivesThePixelsOfTheTexturedColour)
{
    // Paints the same region either from the kept surface or afresh. The surface is a member, so
    // it lives through all the steps of the test, and an image left over from an earlier step
    // would show up as different pixels.
    struct Patch : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent* event) override
        {
            QPainter p(this);
            if (kept) {
                surface.paint(p, event->rect(), color);
            } else {
                QPainterPath area;
                area.addRect(QRectF(event->rect()));
                Textures::paintTextured(p, area, color, 1);
            }
        }
        bool kept = true;
        QColor color = QColor::fromRgb(0xF4EFE6);
        TexturedSurface surface;
    };
    QWidget window;
    window.resize(400, 300);
    auto* patch = new Patch(&window);
    patch->setGeometry(7, 13, 220, 180);
    const auto render = [&](bool kept, const QRect& region) {
        patch->kept = kept;
        QImage image(patch->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        // render places the region's top left corner at the given offset, so passing that same
        // corner puts each pixel at its own place in the image. Outside the region the image stays
        // black in both versions.
        patch->render(&image, region.topLeft(), QRegion(region));
        return image;
    };
    // The steps build on each other: dark stays on for the grain steps, and the patch is moved and
    // resized with soft grain on. Each change follows a paint with the old state, so the kept
    // image is out of date when the next comparison begins.
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"as made", [] {}},
        {"another colour", [&] { patch->color = QColor::fromRgb(0x202428); }},
        {"dark", [] { Theme::setDark(true); }},
        {"rich grain", [] { Theme::setGrain(Grain::rich); }},
        {"no grain", [] { Theme::setGrain(Grain::none); }},
        {"soft grain", [] { Theme::setGrain(Grain::soft); }},
        {"moved", [&] { patch->move(30, 4); }},
        {"resized", [&] { patch->resize(260, 150); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        for (const QRect& region :
            {QRect(QPoint(), patch->size()), QRect(11, 40, 97, 23), QRect(150, 0, 300, 9)}) {
            // The third region runs past the right edge, so it is cut to the patch: from 150 it is
            // 70 wide in a patch of 220, and 110 after the resize to 260.
            const QRect shown = region & patch->rect();
            EXPECT_EQ(render(true, shown), render(false, shown)) << region.x() << "," << region.y();
        }
    }
    Theme::setDark(false);
}

TEST_F(SheetTest, WithoutGrainSurfacesAreFlat)
{
    Theme::setGrain(Grain::none);
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Textures::paintCardPaper(p, QRectF(0, 0, 20, 40), false, 1);
    QPainterPath right;
    right.addRect(20, 0, 20, 40);
    Textures::paintTextured(p, right, Qt::red, 1);
    // The painter must be finished before the pixels are read. The samples at 10 and 30 are the
    // middles of the two halves, which meet at 20.
    p.end();
    EXPECT_EQ(image.pixelColor(10, 10), Theme::card());
    EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::red));
}

// Half a turn takes 0.45 s. After 0.9 s the angle is back at 0, not at 360. Hiding the window must
// stop the turning, or the spinner would keep scheduling steps that nobody sees.
TEST_F(KitTest, SpinnerTurnsOncePerPointNineSeconds)
{
    QWidget window;
    motion->attach(&window);
    auto* spinner = new VeltoSpinner(16, &window);
    window.show();
    EXPECT_EQ(spinner->angle(), 0);
    clock.advance(0.45);
    EXPECT_NEAR(spinner->angle(), 180, 1e-6);
    clock.advance(0.45);
    EXPECT_NEAR(spinner->angle(), 0, 1e-6);
    window.hide();
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(BrandMark, OutlineStaysInsideTheDesignBoxAndPinsToTheTopLeft)
{
    const QRectF box(0, 0, VeltoMarkPath::boxWidth, VeltoMarkPath::boxHeight);
    const QRectF bounds = VeltoMarkPath::path(box).boundingRect();
    // The bounding box is that of the bare outline. A stroke reaches half its width beyond it on
    // each side, so the box is grown by that much before the check.
    const qreal halfStroke = 0.085 * VeltoMarkPath::boxHeight / 2;
    EXPECT_TRUE(box.contains(bounds.adjusted(-halfStroke, -halfStroke, halfStroke, halfStroke)));
    // Twice as wide as the design: full height, from the left edge.
    const QRectF wide(10, 20, 2 * 452 * 0.5, 372 * 0.5);
    // The rectangle is 452 by 186, so the height sets the scale of 0.5. The mark then takes 226 of
    // the width and must end before 236, leaving the rest empty on the right instead of being
    // centred or stretched.
    const QRectF fitted = VeltoMarkPath::path(wide).boundingRect();
    EXPECT_NEAR(fitted.left(), 10 + bounds.left() * 0.5, 1e-6);
    EXPECT_LT(fitted.right(), 10 + 452 * 0.5);
    VeltoMark mark(20, Tint(Theme::ink));
    // The width follows the design's proportions: 20 * 452 / 372 is 24.3. Rounding down would cut
    // off the edge of the mark.
    EXPECT_EQ(mark.sizeHint(), QSize(25, 20)); // 24.3 rounded up
}

TEST(BrandFont, ArabicFaceTopsOutAtSevenHundred)
{
    using Request = BrandFont::Request;
    // The weight is capped, not scaled: 720 becomes 700 for the Arabic face, while 560 passes
    // unchanged. The other face keeps 720 and has two more axes held at 0. The weight comes first
    // in the list, which the check through front() relies on.
    EXPECT_EQ(BrandFont::request(720, true), (Request{QStringLiteral("Marhey"), {{QStringLiteral("wght"), 700}}}));
    EXPECT_EQ(BrandFont::request(720, false),
              (Request{QStringLiteral("Shantell Sans"),
                       {{QStringLiteral("wght"), 720}, {QStringLiteral("INFM"), 0}, {QStringLiteral("BNCE"), 0}}}));
    EXPECT_EQ(BrandFont::request(560, true).axes.front().second, 560);
    EXPECT_EQ(BrandFont::font(18, 720, false).pixelSize(), 18);
}

} // namespace
} // namespace velto

#include <QListWidget>
#include <QScrollBar>

namespace velto {
namespace {

TEST_F(KitTest, EdgeFadesFollowTheScrollPositionAndEaseOnlyWithMotion)
{
    QListWidget list;
    motion->attach(&list);
    list.resize(200, 100);
    for (int i = 0; i < 40; ++i)
        list.addItem(QStringLiteral("Row %1").arg(i));
    list.show();
    EdgeFades* fades = edgeFades(&list, Qt::Vertical, 20);
    // Forty rows are far more than the 100 high list can show, so at the top only the high end
    // fades.
    EXPECT_EQ(fades->current(), (EdgeFades::Ends{false, true}));
    // Content cut at an edge from the start fades there at once.
    EXPECT_EQ(fades->high(), 1);
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    EXPECT_EQ(fades->current(), (EdgeFades::Ends{true, false}));
    // A change caused by scrolling eases: it is part way at 0.075 s and done by 0.175 s.
    clock.advance(0.075);
    EXPECT_GT(fades->low(), 0);
    EXPECT_LT(fades->low(), 1);
    clock.advance(0.1);
    EXPECT_EQ(fades->low(), 1);
    EXPECT_EQ(fades->high(), 0);
    // Content that grows past the end fades there at once, though motion is on.
    list.verticalScrollBar()->setValue(0);
    clock.advance(1);
    list.clear();
    list.addItem(QStringLiteral("Only row"));
    // An item view puts off its layout until later, so this forces it now. Without it the scroll
    // range would still be that of the old rows, and the fades would be checked against it.
    list.doItemsLayout();
    EXPECT_EQ(fades->current(), (EdgeFades::Ends {false, false}));
    // The clock has not moved since the rows were cleared, so the fade must go at once when the
    // content comes to fit.
    EXPECT_EQ(fades->high(), 0);
    for (int i = 0; i < 40; ++i)
        list.addItem(QStringLiteral("Row %1").arg(i));
    list.doItemsLayout();
    EXPECT_EQ(fades->current(), (EdgeFades::Ends {false, true}));
    EXPECT_EQ(fades->high(), 1);
    motion->reduce = true;
    // With Reduce Motion the same kind of scroll that eased above takes full effect without the
    // clock moving.
    list.verticalScrollBar()->setValue(5);
    EXPECT_EQ(fades->low(), 1);
}

} // namespace
} // namespace velto
