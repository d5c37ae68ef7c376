#include "core/Theme.h"

#include "core/EnumNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace velto {

namespace {

using EnumNames::lookup;
using EnumNames::enumerate;

struct EditorFontInfo {
    QStringView name;
    QStringView title;
    QStringView family; // empty: one of the desktop's designs
    double factor;
    // Asked for in turn after the family: open faces of the same design that
    // scripts/setup installs or that we bundle (the serif design's own name first).
    std::array<QStringView, 2> standIns {};
};

constexpr std::array<EditorFontInfo, 19> kEditorFonts = {{
    {u"sans", u"Sans", u"", 1},
    {u"rounded", u"Rounded", u"", 1, {u"Varela Round"}},
    {u"serif", u"New York", u"", 1, {u"New York", u"Source Serif 4"}},
    {u"mono", u"Mono", u"", 1},
    {u"avenir", u"Avenir", u"Avenir Next", 1, {u"Mulish"}},
    {u"charter", u"Charter", u"Charter", 1, {u"Charis SIL"}},
    {u"iowan", u"Iowan", u"Iowan Old Style", 1, {u"Crimson Pro"}},
    {u"georgia", u"Georgia", u"Georgia", 1, {u"Gelasio"}},
    {u"palatino", u"Palatino", u"Palatino", 1, {u"TeX Gyre Pagella", u"P052"}},
    {u"baskerville", u"Baskerville", u"Baskerville", 1, {u"Libre Baskerville"}},
    {u"figtree", u"Figtree", u"Figtree", 1},
    {u"nunito", u"Nunito", u"Nunito", 1},
    {u"literata", u"Literata", u"Literata", 1},
    {u"newsreader", u"Newsreader", u"Newsreader", 1},
    {u"garamond", u"Garamond", u"EB Garamond", 1.08},
    {u"fraunces", u"Fraunces", u"Fraunces", 1.0},
    {u"shantell", u"Shantell", u"Shantell Sans", 0.96},
    {u"caveat", u"Caveat", u"Caveat", 1.24},
    {u"patrick", u"Patrick Hand", u"Patrick Hand", 1.1},
}};
constexpr auto kEditorFontCases = enumerate<EditorFont, 19>();
constexpr auto kEditorFontNames = [] {
    std::array<QStringView, 19> names {};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kEditorFonts[i].name;
    return names;
}();

constexpr std::array<QStringView, 3> kGroupNames = {u"artistic", u"clean", u"bookish"};
constexpr auto kGroups = enumerate<EditorFontGroup, 3>();
constexpr std::array<EditorFont, 4> kArtistic
    = {EditorFont::shantell, EditorFont::fraunces, EditorFont::caveat, EditorFont::patrick};
constexpr std::array<EditorFont, 6> kClean = {EditorFont::sans, EditorFont::rounded, EditorFont::figtree,
    EditorFont::nunito, EditorFont::avenir, EditorFont::mono};
constexpr std::array<EditorFont, 9> kBookish = {
    EditorFont::serif,
    EditorFont::literata,
    EditorFont::newsreader,
    EditorFont::garamond,
    EditorFont::charter,
    EditorFont::iowan,
    EditorFont::georgia,
    EditorFont::palatino,
    EditorFont::baskerville,
};

struct ArabicFontInfo {
    QStringView name;
    QStringView title;
    QStringView arabicTitle;
    QStringView family; // empty: the system font
    double factor;
};

constexpr std::array<ArabicFontInfo, 8> kArabicFonts = {{
    {u"marhey", u"Marhey", u"مرحي", u"Marhey", 1},
    {u"system", u"System Font", u"النظام", u"", 1},
    {u"plex", u"Plex", u"بلكس", u"IBM Plex Sans Arabic", 1},
    {u"naskh", u"Naskh", u"نسخ", u"Noto Naskh Arabic", 1.04},
    {u"amiri", u"Amiri", u"أميري", u"Amiri", 1.12},
    {u"baloo", u"Baloo", u"بالو", u"Baloo Bhaijaan 2", 1},
    {u"kufi", u"Kufi", u"كوفي", u"Reem Kufi", 1},
    {u"ruqaa", u"Ruqaa", u"رقعة", u"Aref Ruqaa", 1.12},
}};
constexpr auto kArabicFontCases = enumerate<ArabicFont, 8>();
constexpr auto kArabicFontNames = [] {
    std::array<QStringView, 8> names {};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kArabicFonts[i].name;
    return names;
}();

std::optional<QString> familyOf(QStringView family)
{
    return family.isEmpty() ? std::nullopt : std::optional<QString>(family.toString());
}

// MARK: Font making

// Named families are asked for at one of three weights, given as weight
// classes (5 regular, 8 semibold, 9 bold).
int familyWeightClass(QFont::Weight weight)
{
    if (weight >= QFont::Bold)
        return 9;
    return weight >= QFont::DemiBold ? 8 : 5;
}

// The reverse of Codec::weightClass: the Qt weight of the nearest class.
QFont::Weight qtWeight(int weightClass)
{
    static constexpr struct {
        int cls;
        QFont::Weight weight;
    } table[] = {{2, QFont::Thin}, {3, QFont::ExtraLight}, {4, QFont::Light}, {5, QFont::Normal},
        {6, QFont::Medium}, {8, QFont::DemiBold}, {9, QFont::Bold}, {10, QFont::ExtraBold},
        {11, QFont::Black}};
    const auto* best
        = std::min_element(std::begin(table), std::end(table), [&](const auto& a, const auto& b) {
              return std::abs(a.cls - weightClass) < std::abs(b.cls - weightClass);
          });
    return best->weight;
}

int pixels(qreal size)
{
    return std::max(1, int(std::lround(size)));
}

bool hasItalic(const QString& family)
{
    const QStringList styles = QFontDatabase::styles(family);
    return std::any_of(styles.begin(), styles.end(),
        [&](const QString& style) { return QFontDatabase::italic(family, style); });
}

bool hasUprightWeight(const QString& family, int from, int to)
{
    const QStringList styles = QFontDatabase::styles(family);
    return std::any_of(styles.begin(), styles.end(), [&](const QString& style) {
        const int weight = QFontDatabase::weight(family, style);
        return !QFontDatabase::italic(family, style) && weight >= from && weight <= to;
    });
}

// A family we asked for by name. A family without italics stays upright
// rather than being slanted by the rasteriser.
QFont familyFont(const QString& family, qreal size, QFont::Weight weight, bool italic)
{
    QFont font;
    font.setFamilies({family});
    font.setPixelSize(pixels(size));
    QFont::Weight asked = qtWeight(familyWeightClass(weight));
    // Qt emboldens a family that has no heavy face only when asked for bold;
    // semibold headings would otherwise draw at the body's weight.
    if (asked == QFont::DemiBold && !hasUprightWeight(family, QFont::DemiBold - 50, 1000))
        asked = QFont::Bold;
    font.setWeight(asked);
    font.setItalic(italic && hasItalic(family));
    return font;
}

// The rounded design has no face of the desktop's own: it falls back to plain.
enum class Design { plain, serif, mono };

// The family fontconfig gives a generic name. In a list of families a
// generic name is passed over, so the face after it, the Arabic one of a
// run's pair, would draw the Latin letters of a mono or serif run.
QString concreteFamily(const QString& generic, QFont::StyleHint hint)
{
    QFont probe(generic);
    probe.setStyleHint(hint);
    const QString family = QFontInfo(probe).family();
    return family.isEmpty() ? generic : family;
}

// The desktop's own faces: the interface family, and the families of
// fontconfig's serif and monospaced designs.
QFont systemFont(Design design, qreal size, QFont::Weight weight, bool italic = false)
{
    QFont font;
    switch (design) {
    case Design::plain:
        font.setFamilies({InterfaceFont::family()});
        font.setStyleHint(QFont::SansSerif);
        break;
    case Design::serif: {
        static const QString serif = concreteFamily(QStringLiteral("serif"), QFont::Serif);
        font.setFamilies({serif});
        font.setStyleHint(QFont::Serif);
        break;
    }
    case Design::mono: {
        static const QString mono = concreteFamily(QStringLiteral("monospace"), QFont::Monospace);
        font.setFamilies({mono});
        font.setStyleHint(QFont::Monospace);
        break;
    }
    }
    font.setPixelSize(pixels(size));
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

// The first of the face's families that is installed: the one a person has
// installed under the face's own name wins over our stand-ins.
std::optional<QString> installedFamily(EditorFont face)
{
    BundledFonts::registerFonts();
    for (const QString& family : EditorFonts::families(face)) {
        if (QFontDatabase::hasFamily(family))
            return family;
    }
    return std::nullopt;
}

// Bundled with every weight, for desktops whose interface family lacks some.
constexpr QStringView kInterfaceStandIn = u"Inter";
constexpr QStringView kArabicInterfaceStandIn = u"IBM Plex Sans Arabic";

Design designOf(EditorFont face)
{
    switch (face) {
    case EditorFont::serif:
        return Design::serif;
    case EditorFont::mono:
        return Design::mono;
    default:
        return Design::plain;
    }
}

// One QFont holds both faces: the primary family first, the other as its
// fallback for the letters the primary lacks. The primary decides the size.
QFont cascade(const QFont& primary, const QFont& fallback)
{
    QFont font = primary;
    font.setFamilies(primary.families() + fallback.families());
    return font;
}

// MARK: Run fonts

struct KindStyle {
    double base;
    QFont::Weight plain;
    QFont::Weight bold;
};

KindStyle kindStyle(BlockKind kind)
{
    switch (kind) {
    case BlockKind::title:
        return {30, QFont::Bold, QFont::Bold};
    case BlockKind::heading:
        return {23, QFont::DemiBold, QFont::DemiBold};
    case BlockKind::subheading:
        return {19, QFont::DemiBold, QFont::DemiBold};
    case BlockKind::h4:
        return {17, QFont::DemiBold, QFont::DemiBold};
    case BlockKind::h5:
        return {15.5, QFont::DemiBold, QFont::DemiBold};
    case BlockKind::h6:
        return {14, QFont::DemiBold, QFont::DemiBold};
    case BlockKind::mono:
        return {14.5, QFont::Normal, QFont::DemiBold};
    default:
        return {16.5, QFont::Normal, QFont::Bold};
    }
}

struct FontCache {
    QHash<quint64, QFont> fonts;
    // The key does not name the faces, so a change of either empties the cache.
    Theme::FacePair faces {EditorFont::sans, ArabicFont::system};
};

// One for each thread that lays out text: thumbnails are drawn off the main thread.
FontCache& fontCache()
{
    thread_local FontCache cache;
    return cache;
}

constexpr qsizetype kFontCacheLimit = 600;

quint64 fontKey(BlockKind kind, bool bold, bool italic, bool rtl, std::optional<Typeface> face)
{
    // Whole hundredths, rounded: truncating would file 1.13 (112.99... hundredths)
    // under 1.12 and serve it fonts of the wrong size.
    const quint64 hundredths = quint64(std::max<long long>(0, std::llround(Theme::scale() * 100)));
    const quint64 flags = (bold ? 4 : 0) | (italic ? 2 : 0) | (rtl ? 1 : 0);
    const quint64 faceIndex = face ? 1 + quint64(*face) : 0;
    return ((hundredths * 16 + quint64(kind)) * 8 + flags) * 32 + faceIndex;
}

QFont buildRunFont(BlockKind kind, bool bold, bool italic, bool rtl, std::optional<Typeface> face)
{
    const KindStyle style = kindStyle(kind);
    const QFont::Weight weight = bold ? style.bold : style.plain;
    const int size = Theme::size(kind);
    if (kind == BlockKind::mono)
        return systemFont(Design::mono, size, weight, italic);

    const Theme::FacePair pair = Theme::facePair(face);
    const QFont latin = Theme::makeFont(pair.latin, size, weight, italic);
    const auto arabic = Theme::arabicFont(pair.arabic, size * ArabicFonts::sizeFactor(pair.arabic), weight);
    if (!arabic)
        return latin;
    QFont font = rtl ? cascade(*arabic, latin) : cascade(latin, *arabic);
    // A QFont carries one style for all its families, so the Latin face's
    // italic decides (Arabic letters of an italic run are slanted too).
    font.setItalic(latin.italic());
    return font;
}

} // namespace

// MARK: EditorFont

std::span<const EditorFont> EditorFonts::allCases()
{
    return kEditorFontCases;
}
QString EditorFonts::toString(EditorFont face)
{
    return kEditorFonts[std::size_t(face)].name.toString();
}
std::optional<EditorFont> EditorFonts::fromString(QStringView name)
{
    return lookup<EditorFont>(kEditorFontNames, name);
}

QString EditorFonts::title(EditorFont face)
{
    // The desktop's designs have translated names; the families keep theirs.
    switch (face) {
    case EditorFont::sans:
        return QCoreApplication::translate("Velto", "Sans");
    case EditorFont::rounded:
        return QCoreApplication::translate("Velto", "Rounded");
    case EditorFont::serif:
        return QCoreApplication::translate("Velto", "New York");
    case EditorFont::mono:
        return QCoreApplication::translate("Velto", "Mono");
    default:
        return kEditorFonts[std::size_t(face)].title.toString();
    }
}

std::optional<QString> EditorFonts::family(EditorFont face)
{
    return familyOf(kEditorFonts[std::size_t(face)].family);
}
QStringList EditorFonts::families(EditorFont face)
{
    const EditorFontInfo& info = kEditorFonts[std::size_t(face)];
    QStringList families;
    if (!info.family.isEmpty())
        families << info.family.toString();
    for (const QStringView standIn : info.standIns) {
        if (!standIn.isEmpty())
            families << standIn.toString();
    }
    return families;
}

double EditorFonts::sizeFactor(EditorFont face)
{
    return kEditorFonts[std::size_t(face)].factor;
}

QFont EditorFonts::font(EditorFont face, qreal size, QFont::Weight weight)
{
    return Theme::makeFont(face, size, weight, false);
}

std::span<const EditorFontGroup> EditorFontGroups::allCases()
{
    return kGroups;
}
QString EditorFontGroups::toString(EditorFontGroup group)
{
    return kGroupNames[std::size_t(group)].toString();
}
std::optional<EditorFontGroup> EditorFontGroups::fromString(QStringView name)
{
    return lookup<EditorFontGroup>(kGroupNames, name);
}

QString EditorFontGroups::title(EditorFontGroup group)
{
    switch (group) {
    case EditorFontGroup::artistic:
        return QCoreApplication::translate("Velto", "Artistic");
    case EditorFontGroup::clean:
        return QCoreApplication::translate("Velto", "Clean");
    case EditorFontGroup::bookish:
        return QCoreApplication::translate("Velto", "Bookish");
    }
    return {};
}

std::span<const EditorFont> EditorFontGroups::faces(EditorFontGroup group)
{
    switch (group) {
    case EditorFontGroup::artistic:
        return kArtistic;
    case EditorFontGroup::clean:
        return kClean;
    case EditorFontGroup::bookish:
        return kBookish;
    }
    return {};
}

// MARK: ArabicFont

std::span<const ArabicFont> ArabicFonts::allCases()
{
    return kArabicFontCases;
}
QString ArabicFonts::toString(ArabicFont face)
{
    return kArabicFonts[std::size_t(face)].name.toString();
}
std::optional<ArabicFont> ArabicFonts::fromString(QStringView name)
{
    return lookup<ArabicFont>(kArabicFontNames, name);
}

QString ArabicFonts::title(ArabicFont face)
{
    if (face == ArabicFont::system)
        return QCoreApplication::translate("Velto", "System Font");
    return kArabicFonts[std::size_t(face)].title.toString();
}

QString ArabicFonts::arabicTitle(ArabicFont face)
{
    return kArabicFonts[std::size_t(face)].arabicTitle.toString();
}
std::optional<QString> ArabicFonts::family(ArabicFont face)
{
    return familyOf(kArabicFonts[std::size_t(face)].family);
}
double ArabicFonts::sizeFactor(ArabicFont face)
{
    return kArabicFonts[std::size_t(face)].factor;
}

QFont ArabicFonts::font(ArabicFont face, qreal size, QFont::Weight weight)
{
    return Theme::arabicFont(face, size, weight).value_or(systemFont(Design::plain, size, weight));
}

std::optional<EditorFont> Typefaces::editorFont(Typeface face)
{
    return EditorFonts::fromString(toString(face));
}
std::optional<ArabicFont> Typefaces::arabicFont(Typeface face)
{
    return ArabicFonts::fromString(toString(face));
}

// MARK: InterfaceFont

QString InterfaceFont::familyFor(const QString& desktopFamily)
{
    BundledFonts::registerFonts();
    const bool medium = hasUprightWeight(desktopFamily, QFont::Medium - 50, QFont::Medium + 49);
    const bool semibold = hasUprightWeight(desktopFamily, QFont::DemiBold - 50, QFont::DemiBold + 49);
    const QString standIn = kInterfaceStandIn.toString();
    if ((medium && semibold) || !QFontDatabase::hasFamily(standIn))
        return desktopFamily;
    return standIn;
}

QString InterfaceFont::family()
{
    // The desktop's font is named by what fontconfig resolves it to ("Sans
    // Serif" is no family of its own). Decided once: applying the result
    // changes the application font it is read from.
    static const QString family = familyFor(QFontInfo(QGuiApplication::font()).family());
    return family;
}

QString InterfaceFont::arabicFamily()
{
    BundledFonts::registerFonts();
    const QString family = kArabicInterfaceStandIn.toString();
    return QFontDatabase::hasFamily(family) ? family : QString();
}

QStringList InterfaceFont::families()
{
    QStringList all {family()};
    if (const QString arabic = arabicFamily(); !arabic.isEmpty())
        all << arabic;
    return all;
}

// MARK: Theme fonts

QFont Theme::makeFont(EditorFont face, qreal size, QFont::Weight weight, bool italic)
{
    if (const auto family = installedFamily(face))
        return familyFont(*family, size * EditorFonts::sizeFactor(face), weight, italic);
    return systemFont(designOf(face), size, weight, italic);
}

std::optional<QFont> Theme::arabicFont(ArabicFont face, qreal size, QFont::Weight weight)
{
    const auto family = ArabicFonts::family(face);
    if (!family)
        return std::nullopt;
    BundledFonts::registerFonts();
    if (!QFontDatabase::hasFamily(*family))
        return std::nullopt;
    return familyFont(*family, size, weight, false);
}

QFont Theme::sampleFont(std::optional<Typeface> face, qreal size, QFont::Weight weight)
{
    if (!face)
        return systemFont(Design::plain, size, QFont::Medium);
    if (const auto arabic = Typefaces::arabicFont(*face)) {
        return arabicFont(*arabic, size * ArabicFonts::sizeFactor(*arabic), weight)
            .value_or(systemFont(Design::plain, size, QFont::Normal));
    }
    return makeFont(Typefaces::editorFont(*face).value_or(EditorFont::sans), size, weight, false);
}

Theme::FacePair Theme::facePair(std::optional<Typeface> face)
{
    FacePair pair {editorFont(), arabic()};
    if (face) {
        pair.latin = Typefaces::editorFont(*face).value_or(pair.latin);
        pair.arabic = Typefaces::arabicFont(*face).value_or(pair.arabic);
    }
    return pair;
}

int Theme::size(BlockKind kind)
{
    return int(std::lround(scale() * kindStyle(kind).base));
}
int Theme::gutter()
{
    return int(std::lround(scale() * 30));
}

QFont Theme::font(BlockKind kind, bool bold, bool italic, bool rtl, std::optional<Typeface> face)
{
    FontCache& cache = fontCache();
    const FacePair faces {editorFont(), arabic()};
    if (cache.faces != faces) {
        cache.fonts.clear();
        cache.faces = faces;
    }
    const quint64 key = fontKey(kind, bold, italic, rtl, face);
    if (const auto it = cache.fonts.constFind(key); it != cache.fonts.constEnd())
        return *it;
    QFont font = buildRunFont(kind, bold, italic, rtl, face);
    if (cache.fonts.size() > kFontCacheLimit)
        cache.fonts.clear();
    cache.fonts.insert(key, font);
    return font;
}

qsizetype Theme::cachedFontCount()
{
    return fontCache().fonts.size();
}

// MARK: Paragraph styles

ParagraphStyle Theme::paragraphStyle(BlockKind kind, qint64 indent, bool isFirst, bool rtl)
{
    const qreal s = scale();
    ParagraphStyle style;
    style.direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    const auto heading = [&](qreal before, qreal after) {
        style.lineSpacing = 2 * s;
        style.spacingBefore = isFirst ? 0 : before * s;
        style.spacingAfter = after * s;
    };
    switch (kind) {
    case BlockKind::title:
        heading(18, 10);
        break;
    case BlockKind::heading:
        heading(14, 5);
        break;
    case BlockKind::subheading:
        heading(10, 4);
        break;
    case BlockKind::h4:
    case BlockKind::h5:
    case BlockKind::h6:
        heading(8, 3);
        break;
    case BlockKind::body:
        style.lineSpacing = 4.5 * s;
        style.spacingAfter = 6 * s;
        break;
    case BlockKind::mono:
        style.lineSpacing = 3.5 * s;
        style.headIndent = style.firstLineHeadIndent = 14 * s;
        style.tailIndent = -14 * s;
        break;
    case BlockKind::quote:
        style.lineSpacing = 4.5 * s;
        style.spacingAfter = 9 * s;
        style.headIndent = style.firstLineHeadIndent = 18 * s;
        break;
    case BlockKind::bullet:
    case BlockKind::number:
    case BlockKind::check:
        style.lineSpacing = 4.5 * s;
        style.spacingAfter = 3 * s;
        style.headIndent = style.firstLineHeadIndent
            = gutter() * (std::clamp<qint64>(indent, 0, maxIndent) + 1);
        break;
    case BlockKind::rule:
        break;
    case BlockKind::media:
        style.spacingBefore = 6 * s;
        style.spacingAfter = 10 * s;
        break;
    }
    return style;
}

} // namespace velto
