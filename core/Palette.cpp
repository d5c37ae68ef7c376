/*
 * Turns each palette's neutral base and accent into finished swatches, and draws the paper grain
 * images that lie over those colours or are worked into them. Swatches are computed together on
 * first use, through buildSwatch and mix, then handed out by reference from one static table. A
 * grain request first becomes a string key; under a lock, the cache returns the image stored for
 * that key or renders it from a fixed noise sequence. Palette and grain values double as array
 * indexes, so the name and accent tables have to stay in enum order.
 */
#include "core/Palette.h"

#include "core/EnumNames.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QMutex>

#include <algorithm>
#include <array>
#include <cmath>

namespace velto {

namespace {

// toString indexes this with the enum value, so an entry out of enum order would give a palette
// another one's name.
constexpr std::array<QStringView, 8> kPaletteNames = {
    u"graphite",
    u"paper",
    u"sand",
    u"rose",
    u"lavender",
    u"mist",
    u"lagoon",
    u"sage",
};
// Also drives the filling of the swatch table: a palette left out here would keep swatches of all
// zeros.
constexpr std::array<PaletteName, 8> kPalettes = {
    PaletteName::graphite,
    PaletteName::paper,
    PaletteName::sand,
    PaletteName::rose,
    PaletteName::lavender,
    PaletteName::mist,
    PaletteName::lagoon,
    PaletteName::sage,
};

// Indexed by the Grain value, like the palette names above; these strings also go into the tile
// cache keys.
constexpr std::array<QStringView, 3> kGrainNames = {u"none", u"soft", u"rich"};
constexpr std::array<Grain, 3> kGrains = {Grain::none, Grain::soft, Grain::rich};

using EnumNames::lookup;

// Every palette is the neutral base tinted towards its accent.
constexpr Swatch kLightBase = {0xF7F4EE, 0xEEEAE2, 0xFDFBF7, 0x131215, 0x55514B, 0x9A958C, 0xE2DDD3, 0xEDE9E1,
    0x131215, 0x131215, 0x1E1D20};
// Filled by position in Swatch's field order (paper, panel, card, three inks, hairline, code,
// accent, accentInk, bar). Reordering the struct's fields would silently move colours in both
// bases.
constexpr Swatch kDarkBase = {0x111113, 0x0C0C0E, 0x19191C, 0xF3EDE2, 0xB9B2A6, 0x7A756D, 0x2A2A2E, 0x1E1E21,
    0xF3EDE2, 0xF3EDE2, 0x26262A};

struct AccentPair {
    quint32 accent;
    quint32 accentInk;
};

// Light and dark accent pairs, in palette order; graphite's is unused.
constexpr std::array<std::array<AccentPair, 2>, 8> kAccents = {{
    {{{0x131215, 0x131215}, {0xF3EDE2, 0xF3EDE2}}},
    {{{0xB0603C, 0x8C4728}, {0xC98A66, 0xDDA683}}},
    {{{0xA4823F, 0x80632A}, {0xC4A466, 0xDBBD85}}},
    {{{0xA45E68, 0x83454F}, {0xC98C95, 0xDCA8AF}}},
    {{{0x7468A0, 0x574C80}, {0xA59BCB, 0xC2B9E2}}},
    {{{0x5A7590, 0x405A73}, {0x8AA2BA, 0xAABFD3}}},
    {{{0x4C7F7D, 0x375F5D}, {0x7FADA9, 0xA2C8C4}}},
    {{{0x6B845A, 0x4D6440}, {0x93AA81, 0xB1C59F}}},
}};

// Graphite returns its base untouched. For the others the accent and its ink come straight from
// the table, and each remaining field is mixed a few percent towards the accent.
Swatch buildSwatch(PaletteName name, bool dark)
{
    const Swatch& base = dark ? kDarkBase : kLightBase;
    if (name == PaletteName::graphite)
        return base;
    const AccentPair pair = kAccents[std::size_t(name)][dark ? 1 : 0];
    const auto tint
        = [&](quint32 field, double share) { return PaletteNames::mix(field, pair.accent, share); };
    Swatch s;
    // For the paper palette in light, 0xF7F4EE moves 2.5% towards 0xB0603C: red 247 - 1.775 rounds
    // to 245, green 244 - 3.7 to 240, blue 238 - 4.45 to 234, giving 0xF5F0EA.
    s.paper = tint(base.paper, 0.025);
    s.panel = tint(base.panel, 0.035);
    s.card = tint(base.card, 0.02);
    s.ink = tint(base.ink, 0.035);
    s.ink2 = tint(base.ink2, 0.05);
    s.ink3 = tint(base.ink3, 0.05);
    s.hairline = tint(base.hairline, 0.045);
    s.code = tint(base.code, 0.04);
    s.accent = pair.accent;
    s.accentInk = pair.accentInk;
    s.bar = tint(base.bar, 0.05);
    return s;
}

// Indexed by palette, then appearance (light 0, dark 1); built once.
const std::array<std::array<Swatch, 2>, 8>& swatches()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // it lives until exit, so the references light() and dark() return stay valid.
    static const auto table = [] {
        std::array<std::array<Swatch, 2>, 8> all {};
        for (const PaletteName name : kPalettes)
            all[std::size_t(name)] = {buildSwatch(name, false), buildSwatch(name, true)};
        return all;
    }();
    return table;
}

// The image of one grain strength. Without a base colour the specks are
// premultiplied white or black at their own opacity; with one they are
// worked into an opaque tile of it.
QImage render(std::optional<quint32> base, bool dark, double alpha)
{
    constexpr int side = 180;
    QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
    // QImage is null when its pixels cannot be allocated; scanLine must not be reached then.
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(2);

    // The xorshift state must not be zero, or every later value would be zero too. It is local to
    // the call, so each image starts from the same point of the sequence.
    quint64 x = 0x9E3779B97F4A7C15ull;
    // Gives steps of 1/10000 from 0 up to 0.9999.
    const auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return double(x % 10000) / 10000.0;
    };
    const std::array<int, 3> channels = {base ? int((*base >> 16) & 0xFF) : 0,
        base ? int((*base >> 8) & 0xFF) : 0, base ? int(*base & 0xFF) : 0};

    for (int row = 0; row < side; ++row) {
        uchar* pixel = image.scanLine(row);
        for (int column = 0; column < side; ++column, pixel += 4) {
            // Three draws are made for each pixel whatever the arguments, so overlays and tiles of
            // any colour share one speck pattern. Their mean, less 0.5, gathers around zero: faint
            // specks are common and strong ones rare.
            const double r1 = next();
            const double r2 = next();
            const double r3 = next();
            const double n = (r1 + r2 + r3) / 3.0 - 0.5;
            // The factor 2.6 reaches full strength at a distance of about 0.385 from the middle.
            // With n = 0.2 and alpha 0.085, t is 0.52 * 0.085 = 0.0442.
            const double t = alpha * std::min(std::abs(n) * 2.6, 1.0);
            // In light, positive noise is white and negative black; dark swaps the two.
            const double v = ((n >= 0) != dark) ? 255.0 : 0.0;
            // Premultiplied colour may not exceed its alpha. As v is 0 or 255, the colour bytes
            // come out as either 0 or the alpha byte: t = 0.0442 gives alpha 11 and colour 11 or
            // 0.
            if (!base) {
                pixel[0] = pixel[1] = pixel[2] = uchar(v * t);
                pixel[3] = uchar(255.0 * t);
                continue;
            }
            // Moves the channel the share t towards white or black: 247 towards 0 at t = 0.0442
            // gives 236.08, stored as 236. With alpha 0 the channel keeps its exact value. The
            // clamp matters because the caller's strength can push t past 1, and an out-of-range
            // double must not be converted to uchar.
            for (int i = 0; i < 3; ++i) {
                const double c = channels[std::size_t(i)];
                pixel[i] = uchar(std::clamp((v - c) * t + c, 0.0, 255.0));
            }
            pixel[3] = 255;
        }
    }
    return image;
}

// Keyed by kind, appearance, strength and base colour. The set of keys is
// small (palette papers times grains), so the cache is not bounded.
QHash<QString, QImage>& textureCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// The lock is held while make() runs, so two threads asking for one key do not both render it.
// QMutex is not recursive: make() must never call back into cached(). The returned QImage shares
// its pixels with the cached one until somebody writes to it.
QImage cached(const QString& key, const auto& make)
{
    // The colours are resolved on every thread that draws.
    static QMutex lock;
    const QMutexLocker locked(&lock);
    QHash<QString, QImage>& cache = textureCache();
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QImage image = make();
    // An image that could not be allocated draws nothing; try again next time.
    if (!image.isNull())
        cache.insert(key, image);
    return image;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QColor hexColor(quint32 hex, qreal alpha)
{
    QColor color = QColor::fromRgb(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
    color.setAlphaF(float(alpha));
    return color;
}

// MARK: PaletteName

std::span<const PaletteName> PaletteNames::allCases()
{
    return kPalettes;
}
QString PaletteNames::toString(PaletteName name)
{
    return kPaletteNames[std::size_t(name)].toString();
}
std::optional<PaletteName> PaletteNames::fromString(QStringView name)
{
    return lookup<PaletteName>(kPaletteNames, name);
}

// Text for display, translated at each call, and separate from the toString name: the palette
// named "paper" is shown as "Clay". The empty string after the switch is reached only by a value
// outside the enum.
QString PaletteNames::title(PaletteName name)
{
    switch (name) {
    case PaletteName::graphite:
        return QCoreApplication::translate("Velto", "Graphite");
    case PaletteName::paper:
        return QCoreApplication::translate("Velto", "Clay");
    case PaletteName::sand:
        return QCoreApplication::translate("Velto", "Sand");
    case PaletteName::rose:
        return QCoreApplication::translate("Velto", "Rose");
    case PaletteName::lavender:
        return QCoreApplication::translate("Velto", "Lavender");
    case PaletteName::mist:
        return QCoreApplication::translate("Velto", "Mist");
    case PaletteName::lagoon:
        return QCoreApplication::translate("Velto", "Lagoon");
    case PaletteName::sage:
        return QCoreApplication::translate("Velto", "Sage");
    }
    return {};
}

const Swatch& PaletteNames::light(PaletteName name)
{
    return swatches()[std::size_t(name)][0];
}
const Swatch& PaletteNames::dark(PaletteName name)
{
    return swatches()[std::size_t(name)][1];
}

// Works on one 8-bit channel at a time. Keep t between 0 and 1: a result below 0 or above 255
// would spill into the neighbouring channels when it is shifted into place.
quint32 PaletteNames::mix(quint32 base, quint32 tint, double t)
{
    quint32 out = 0;
    for (const int shift : {16, 8, 0}) {
        const double b = double((base >> shift) & 0xFF);
        const double a = double((tint >> shift) & 0xFF);
        out |= quint32(std::lround(b + t * (a - b))) << shift;
    }
    return out;
}

// MARK: Grain

std::span<const Grain> Grains::allCases()
{
    return kGrains;
}
QString Grains::toString(Grain grain)
{
    return kGrainNames[std::size_t(grain)].toString();
}
std::optional<Grain> Grains::fromString(QStringView name)
{
    return lookup<Grain>(kGrainNames, name);
}

QString Grains::title(Grain grain)
{
    switch (grain) {
    case Grain::none:
        return QCoreApplication::translate("Velto", "None");
    case Grain::soft:
        return QCoreApplication::translate("Velto", "Soft");
    case Grain::rich:
        return QCoreApplication::translate("Velto", "Rich");
    }
    return {};
}

// MARK: GrainTexture

std::optional<QImage> GrainTexture::overlay(bool dark, Grain grain)
{
    // Grain::none needs no image here, whereas tile() still has to return its flat colour.
    if (grain == Grain::none)
        return std::nullopt;
    const bool rich = grain == Grain::rich;
    // The "o-" and "t-" prefixes keep overlays and tiles apart in the one cache they share.
    const QString key = QStringLiteral("o-%1-%2").arg(flag(dark), rich ? u"rich" : u"soft");
    return cached(key, [&] { return render(std::nullopt, dark, rich ? 0.085 : 0.045); });
}

QImage GrainTexture::tile(quint32 base, bool dark, Grain grain, double strength)
{
    // Everything that alters the pixels has to be in the key. The shortest round-trip form of
    // strength gives different values different keys.
    const QString key = QStringLiteral("t-%1-%2-%3-%4")
                            .arg(QString::number(base), flag(dark), Grains::toString(grain),
                                QString::number(strength, 'g', QLocale::FloatingPointShortest));
    // Strength scales the same opacities overlay() uses, so 1.0 matches the overlay and 0.5 with
    // rich grain gives 0.0425.
    const double alpha = grain == Grain::rich ? strength * 0.085
        : grain == Grain::soft                ? strength * 0.045
                                              : 0.0;
    return cached(key, [&] { return render(base, dark, alpha); });
}

} // namespace velto
