/*
 * Checks the palette colours and the grain images by comparing what PaletteNames, Grains,
 * hexColor() and GrainTexture return with values written out here. The palette tests walk a table
 * of expected colours, then try blending, names and titles. The grain tests take images from
 * overlay(), which returns an optional, and tile(), and look at their raw bytes: a few pixels, a
 * hash of the whole buffer, or pixel by pixel. A failed hash tells only that something changed,
 * while the pixel tests help to tell what. Changing a colour or the pattern on purpose means
 * changing the constants here too.
 */
#include "core/Palette.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace velto;

namespace {

// One expected result per palette: the name is the key passed to light() and dark(), so the order
// of the rows doesn't matter. Each colour is written as 0xRRGGBB and filled in by position, so a
// swapped pair would still compile.
struct SwatchRow {
    PaletteName name;
    Swatch light;
    Swatch dark;
};

// Field order: paper, panel, card, ink, ink2, ink3, hairline, code, accent, accentInk, bar.
const SwatchRow kSwatches[] = {
    {PaletteName::graphite,
        {0xF7F4EE, 0xEEEAE2, 0xFDFBF7, 0x131215, 0x55514B, 0x9A958C, 0xE2DDD3, 0xEDE9E1, 0x131215, 0x131215,
            0x1E1D20},
        {0x111113, 0x0C0C0E, 0x19191C, 0xF3EDE2, 0xB9B2A6, 0x7A756D, 0x2A2A2E, 0x1E1E21, 0xF3EDE2, 0xF3EDE2,
            0x26262A}},
    {PaletteName::paper,
        {0xF5F0EA, 0xECE5DC, 0xFBF8F3, 0x181516, 0x5A524A, 0x9B9288, 0xE0D7CC, 0xEBE4DA, 0xB0603C, 0x8C4728,
            0x252021},
        {0x161415, 0x131011, 0x1D1B1D, 0xF2EADE, 0xBAB0A3, 0x7E766D, 0x312E31, 0x252224, 0xC98A66, 0xDDA683,
            0x2E2B2D}},
    {PaletteName::sand,
        {0xF5F1EA, 0xEBE6DC, 0xFBF9F3, 0x181616, 0x59534A, 0x9B9488, 0xDFD9CC, 0xEAE5DB, 0xA4823F, 0x80632A,
            0x252222},
        {0x151515, 0x121111, 0x1C1C1D, 0xF1EADE, 0xBAB1A3, 0x7E776D, 0x312F31, 0x252324, 0xC4A466, 0xDBBD85,
            0x2E2C2D}},
    {PaletteName::rose,
        {0xF5F0EB, 0xEBE5DE, 0xFBF8F4, 0x181518, 0x59524C, 0x9B928A, 0xDFD7CE, 0xEAE3DC, 0xA45E68, 0x83454F,
            0x252024},
        {0x161416, 0x131013, 0x1D1B1E, 0xF2EADF, 0xBAB0A5, 0x7E766F, 0x312E33, 0x252226, 0xC98C95, 0xDCA8AF,
            0x2E2B2F}},
    {PaletteName::lavender,
        {0xF4F1EC, 0xEAE5E0, 0xFAF8F5, 0x16151A, 0x57524F, 0x98938D, 0xDDD8D1, 0xE8E4DE, 0x7468A0, 0x574C80,
            0x222126},
        {0x151418, 0x111115, 0x1C1C20, 0xF0EAE1, 0xB8B1A8, 0x7C7772, 0x302F35, 0x232328, 0xA59BCB, 0xC2B9E2,
            0x2C2C32}},
    {PaletteName::mist,
        {0xF3F1EC, 0xE9E6DF, 0xFAF8F5, 0x151519, 0x55534E, 0x97938C, 0xDCD8D0, 0xE7E4DE, 0x5A7590, 0x405A73,
            0x212126},
        {0x141517, 0x101114, 0x1B1C1F, 0xEFEAE1, 0xB7B1A7, 0x7B7771, 0x2E2F34, 0x222327, 0x8AA2BA, 0xAABFD3,
            0x2B2C31}},
    {PaletteName::lagoon,
        {0xF3F1EB, 0xE8E6DE, 0xF9F9F5, 0x151619, 0x55534E, 0x96948B, 0xDBD9CF, 0xE7E5DD, 0x4C7F7D, 0x375F5D,
            0x202225},
        {0x141517, 0x101213, 0x1B1C1F, 0xEFEBE0, 0xB6B2A6, 0x7A7870, 0x2E3034, 0x222426, 0x7FADA9, 0xA2C8C4,
            0x2A2D30}},
    {PaletteName::sage,
        {0xF4F1EA, 0xE9E6DD, 0xFAF9F4, 0x161617, 0x56544C, 0x98948A, 0xDDD9CE, 0xE8E5DC, 0x6B845A, 0x4D6440,
            0x222223},
        {0x141516, 0x111212, 0x1B1C1E, 0xF0EBDF, 0xB7B2A4, 0x7B786E, 0x2F3032, 0x232425, 0x93AA81, 0xB1C59F,
            0x2B2D2E}},
};

// Reads the top row as bytes in the order red, green, blue, alpha, four to a pixel, so the image
// must have that layout and be at least count pixels wide; nothing checks either. The bytes are
// packed as stored: in a premultiplied image the colours come back premultiplied.
QList<QRgb> firstPixels(const QImage& image, int count)
{
    QList<QRgb> pixels;
    const uchar* p = image.constScanLine(0);
    for (int i = 0; i < count; ++i, p += 4)
        pixels.append(qRgba(p[0], p[1], p[2], p[3]));
    return pixels;
}

// Hashes the pixel buffer alone, so size, format and pixel ratio don't enter the digest. The hex
// form is cut to 16 digits, the first 8 bytes of the hash, to keep the expected values short.
QByteArray sha256(const QImage& image)
{
    return QCryptographicHash::hash(
        QByteArrayView(image.constBits(), image.sizeInBytes()), QCryptographicHash::Sha256)
        .toHex()
        .left(16);
}

} // namespace

TEST(Palette, SwatchesOfEveryPaletteInBothAppearances)
{
    // Without this a palette added to allCases() but not to the table would go untested, since the
    // loop below visits just the rows of the table.
    ASSERT_EQ(std::size(kSwatches), PaletteNames::allCases().size());
    for (const SwatchRow& row : kSwatches) {
        SCOPED_TRACE(PaletteNames::toString(row.name).toStdString());
        EXPECT_EQ(PaletteNames::light(row.name), row.light);
        EXPECT_EQ(PaletteNames::dark(row.name), row.dark);
    }
}

TEST(Palette, MixRoundsHalvesAwayFromZero)
{
    // Each channel is blended by itself as base + (tint - base) * t. In the first case red is 0x9A
    // = 154 and 0xA4 = 164, so 154 + 10 * 0.05 = 154.5, which becomes 155 = 0x9B. Rounding halves
    // to the even number would give 154 there, and 240 in the second case, so these two rows tell
    // the rules apart.
    struct Case {
        quint32 base, tint;
        double t;
        quint32 expected;
    } cases[] = {
        {0x9A0000, 0xA40000, 0.05, 0x9B0000}, // 154.5 -> 155
        {0x00F400, 0x006800, 0.025, 0x00F100}, // 240.5 -> 241
        {0x00001C, 0x0000CB, 0.02, 0x000020}, // 31.5 -> 32
        {0x123456, 0xABCDEF, 0.0, 0x123456}, {0x123456, 0xABCDEF, 1.0, 0xABCDEF},
        {0xFF00FF, 0x00FF00, 0.5, 0x808080}, // 127.5 both ways
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaletteNames::mix(c.base, c.tint, c.t), c.expected) << std::hex << c.base << " " << c.t;
}

TEST(Palette, NamesTitlesAndHexColours)
{
    const QStringList names = {QStringLiteral("graphite"), QStringLiteral("paper"), QStringLiteral("sand"),
        QStringLiteral("rose"), QStringLiteral("lavender"), QStringLiteral("mist"), QStringLiteral("lagoon"),
        QStringLiteral("sage")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The names above must stand in the order of allCases(), because the index is what ties a
        // string to its enum value.
        const PaletteName name = PaletteNames::allCases()[std::size_t(i)];
        EXPECT_EQ(PaletteNames::toString(name), names[i]);
        EXPECT_EQ(PaletteNames::fromString(names[i]), name);
    }
    // The title is display text and can differ from the name used by toString() and fromString():
    // paper is shown as Clay.
    EXPECT_EQ(PaletteNames::title(PaletteName::paper), QStringLiteral("Clay"));
    // Matching is case-sensitive: "sage" is found in the loop above, "Sage" is not.
    EXPECT_EQ(PaletteNames::fromString(u"Sage"), std::nullopt);
    EXPECT_EQ(PaletteNames::fromString(u""), std::nullopt);
    EXPECT_EQ(Grains::fromString(u"rich"), Grain::rich);
    EXPECT_EQ(Grains::fromString(u"hard"), std::nullopt);
    EXPECT_EQ(Grains::title(Grain::none), QStringLiteral("None"));

    const QColor color = hexColor(0xFF8000FF, 0.5);
    EXPECT_EQ(color.rgb(), qRgb(0x80, 0x00, 0xFF)); // the top byte is ignored
    // QColor keeps alpha as a 16-bit integer, so 0.5 comes back slightly off and needs a
    // tolerance.
    EXPECT_NEAR(color.alphaF(), 0.5, 1e-4);
    EXPECT_EQ(color.spec(), QColor::Rgb);
}

TEST(Grain, OverlayIsNoneWithoutGrainAndCachedOtherwise)
{
    // Grain::none gives an empty optional, which is why the other tests dereference the overlay
    // only for soft and rich.
    EXPECT_FALSE(GrainTexture::overlay(false, Grain::none));
    const QImage soft = *GrainTexture::overlay(false, Grain::soft);
    const QImage rich = *GrainTexture::overlay(false, Grain::rich);
    EXPECT_NE(soft, rich);
    // Copies of a QImage share a cache key until one is changed, while an image drawn anew gets a
    // new key. Equal keys therefore prove that the second call returned the stored image, which
    // comparing pixels could not.
    EXPECT_EQ(GrainTexture::overlay(false, Grain::soft)->cacheKey(), soft.cacheKey());
    EXPECT_EQ(GrainTexture::tile(0xF7F4EE, false, Grain::soft, 1.0).cacheKey(),
        GrainTexture::tile(0xF7F4EE, false, Grain::soft, 1.0).cacheKey());

    EXPECT_EQ(soft.size(), QSize(180, 180));
    EXPECT_EQ(soft.format(), QImage::Format_RGBA8888_Premultiplied);
    // 180 pixels shown as 90 units means a device pixel ratio of 2.
    EXPECT_EQ(soft.deviceIndependentSize(), QSizeF(90, 90));
}

TEST(Grain, FirstPixelsAreFixed)
{
    // In premultiplied form (2, 2, 2, 2) is white at opacity 2 of 255 and (0, 0, 0, 6) is black at
    // opacity 6. The dark overlay below starts with the same opacities, 2 and 6, but with black
    // first and white second.
    EXPECT_EQ(firstPixels(*GrainTexture::overlay(false, Grain::soft), 4),
        (QList<QRgb> {qRgba(2, 2, 2, 2), qRgba(0, 0, 0, 6), qRgba(3, 3, 3, 3), qRgba(6, 6, 6, 6)}));
    EXPECT_EQ(firstPixels(*GrainTexture::overlay(true, Grain::soft), 2),
        (QList<QRgb> {qRgba(0, 0, 0, 2), qRgba(6, 6, 6, 6)}));
    // The paper 0xF7F4EE is 247, 244, 238. The faint white speck leaves the first pixel at that
    // colour, and the black one lowers each channel of the second by 7, to 240, 237, 231.
    EXPECT_EQ(firstPixels(GrainTexture::tile(0xF7F4EE, false, Grain::soft, 1.0), 2),
        (QList<QRgb> {qRgba(247, 244, 238, 255), qRgba(240, 237, 231, 255)}));
}

// The whole pattern is pinned, so any change to the generator or the speck
// rule shows up here.
TEST(Grain, ChecksumsOfEveryImage)
{
    struct Case {
        const char* name;
        QImage image;
        const char* digest;
    } cases[] = {
        {"overlay light soft", *GrainTexture::overlay(false, Grain::soft), "9fbeb477afb4e33d"},
        {"overlay light rich", *GrainTexture::overlay(false, Grain::rich), "10db0e79f1655cf8"},
        {"overlay dark soft", *GrainTexture::overlay(true, Grain::soft), "042f379bcf9b3e27"},
        {"overlay dark rich", *GrainTexture::overlay(true, Grain::rich), "3fb4b3f7269943f4"},
        {"tile light soft", GrainTexture::tile(0xF7F4EE, false, Grain::soft, 1.0), "e6314dba1f0ea76f"},
        {"tile light rich", GrainTexture::tile(0xF7F4EE, false, Grain::rich, 1.0), "036831a9e84919ec"},
        {"tile dark soft", GrainTexture::tile(0x111113, true, Grain::soft, 1.0), "c4235c165ca26813"},
        {"tile dark rich at 2", GrainTexture::tile(0x111113, true, Grain::rich, 2.0), "bebde7710b718f36"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sha256(c.image), QByteArray(c.digest)) << c.name;
}

TEST(Grain, FlatTileWithoutGrainAndOpaqueTilesWithIt)
{
    const QImage flat = GrainTexture::tile(0x4C7F7D, false, Grain::none, 1.0);
    // Both tiles are read at the same coordinates below, so they must have the same size.
    const QImage grained = GrainTexture::tile(0x4C7F7D, true, Grain::rich, 1.0);
    bool varies = false;
    for (int y = 0; y < flat.height(); ++y) {
        for (int x = 0; x < flat.width(); ++x) {
            ASSERT_EQ(flat.pixel(x, y), qRgba(0x4C, 0x7F, 0x7D, 255)) << x << "," << y;
            ASSERT_EQ(qAlpha(grained.pixel(x, y)), 255);
            // Specks needn't alter each pixel, so a single difference anywhere is enough.
            varies = varies || grained.pixel(x, y) != flat.pixel(x, y);
        }
    }
    EXPECT_TRUE(varies);
}

// The dark pattern is the light one with white and black swapped: a speck of
// the light overlay shows the other colour at the same opacity in the dark one.
TEST(Grain, DarkOverlaySwapsTheSpecks)
{
    const QImage light = *GrainTexture::overlay(false, Grain::rich);
    const QImage dark = *GrainTexture::overlay(true, Grain::rich);
    for (int y = 0; y < light.height(); ++y) {
        const uchar* l = light.constScanLine(y);
        const uchar* d = dark.constScanLine(y);
        // x counts bytes, not pixels, hence the step of 4 and the x / 4 in the message; x + 3 is
        // the alpha byte.
        for (int x = 0; x < light.width() * 4; x += 4) {
            ASSERT_EQ(l[x + 3], d[x + 3]);
            // Only red is compared, as specks are grey. With light (2, 2, 2, 2) and dark (0, 0, 0,
            // 2) one side is 0 and the larger value, 2, equals the shared alpha. A fully
            // transparent pixel passes too, with zeros throughout.
            ASSERT_TRUE(l[x] == 0 || d[x] == 0) << x / 4 << "," << y;
            ASSERT_EQ(std::max(l[x], d[x]), l[x + 3]); // premultiplied white equals its alpha
        }
    }
}
