#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>
#include <span>

namespace velto {

// An sRGB colour from 0xRRGGBB (the top byte is ignored).
QColor hexColor(quint32 hex, qreal alpha = 1.0);

// The raw colours of one palette in one appearance, each 0xRRGGBB.
struct Swatch {
    quint32 paper = 0;
    quint32 panel = 0;
    quint32 card = 0;
    quint32 ink = 0;
    quint32 ink2 = 0;
    quint32 ink3 = 0;
    quint32 hairline = 0;
    quint32 code = 0;
    quint32 accent = 0;
    quint32 accentInk = 0;
    quint32 bar = 0;

    bool operator==(const Swatch&) const = default;
};

enum class PaletteName { graphite, paper, sand, rose, lavender, mist, lagoon, sage };

namespace PaletteNames {
std::span<const PaletteName> allCases();
QString toString(PaletteName name);
std::optional<PaletteName> fromString(QStringView name);
QString title(PaletteName name);
const Swatch& light(PaletteName name);
const Swatch& dark(PaletteName name);
// Moves each channel of base the share t of the way towards tint, rounding
// halves away from zero.
quint32 mix(quint32 base, quint32 tint, double t);
} // namespace PaletteNames

enum class Grain { none, soft, rich };

namespace Grains {
std::span<const Grain> allCases();
QString toString(Grain grain);
std::optional<Grain> fromString(QStringView name);
QString title(Grain grain);
} // namespace Grains

// Paper grain images: 180 x 180 premultiplied RGBA pixels at a device pixel
// ratio of 2 (90 x 90 points), meant to be tiled. The pattern comes from a
// fixed seed, so every run draws the same bytes. Images are cached for the
// life of the process; a second request returns the same shared image.
namespace GrainTexture {
// Translucent specks to lay over any surface; none for Grain::none.
std::optional<QImage> overlay(bool dark, Grain grain);
// An opaque tile of base with the grain worked in; flat for Grain::none.
QImage tile(quint32 base, bool dark, Grain grain, double strength);
} // namespace GrainTexture

} // namespace velto
