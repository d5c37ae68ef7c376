#pragma once

#include "core/Document.h"
#include "core/Palette.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QObject>

#include <optional>
#include <span>

namespace velto {

// The Latin faces a note can be set in.
enum class EditorFont {
    sans,
    rounded,
    serif,
    mono,
    avenir,
    charter,
    iowan,
    georgia,
    palatino,
    baskerville,
    figtree,
    nunito,
    literata,
    newsreader,
    garamond,
    fraunces,
    shantell,
    caveat,
    patrick,
};

namespace EditorFonts {
std::span<const EditorFont> allCases();
QString toString(EditorFont face);
std::optional<EditorFont> fromString(QStringView name);
QString title(EditorFont face);
// The family asked for; none for the desktop's own designs (sans, rounded, serif, mono).
std::optional<QString> family(EditorFont face);
// Every family asked for, in turn: the face's own, then open faces of the same
// design that we install or bundle. Empty for the desktop's sans and mono.
QStringList families(EditorFont face);
// Multiplies the size when the family is found.
double sizeFactor(EditorFont face);
QFont font(EditorFont face, qreal size, QFont::Weight weight);
} // namespace EditorFonts

// The groups of the typography picker; every face is in exactly one.
enum class EditorFontGroup { artistic, clean, bookish };

namespace EditorFontGroups {
std::span<const EditorFontGroup> allCases();
QString toString(EditorFontGroup group);
std::optional<EditorFontGroup> fromString(QStringView name);
QString title(EditorFontGroup group);
std::span<const EditorFont> faces(EditorFontGroup group);
} // namespace EditorFontGroups

enum class ArabicFont { marhey, system, plex, naskh, amiri, baloo, kufi, ruqaa };

namespace ArabicFonts {
std::span<const ArabicFont> allCases();
QString toString(ArabicFont face);
std::optional<ArabicFont> fromString(QStringView name);
QString title(ArabicFont face);
// The name in Arabic script, never translated.
QString arabicTitle(ArabicFont face);
// None for the system face.
std::optional<QString> family(ArabicFont face);
double sizeFactor(ArabicFont face);
// Theme::arabicFont, else the system font (no size factor either way).
QFont font(ArabicFont face, qreal size, QFont::Weight weight);
} // namespace ArabicFonts

namespace Typefaces {
// The face of the same stored name: every Latin typeface has an editor font,
// every Arabic typeface an Arabic font.
std::optional<EditorFont> editorFont(Typeface face);
std::optional<ArabicFont> arabicFont(Typeface face);
} // namespace Typefaces

namespace BundledFonts {
// Registers the application's font files (.ttf, .otf) for this process, from
// the first of these folders that holds any: <executable>/../share/velto/Fonts,
// then the build tree's. Does its work once per process, found or not. The
// folder goes to fontconfig whole, which keeps what it read of the files in
// its cache: only the first run after the fonts change reads every file.
// Cheapest before the first font is resolved.
void registerFonts();
// Starts the fontconfig side of registerFonts() on a thread of its own, to
// run beside the making of the application object; call it before that.
void prepare();
} // namespace BundledFonts

namespace InterfaceFont {
// The family interface text is set in: the desktop's, unless it lacks a medium
// or a semibold face, where the bundled Inter keeps every weight distinct.
// Decided once per process, from the application font at that moment.
QString family();
// The same choice for a given desktop family.
QString familyFor(const QString& desktopFamily);
// The family Arabic interface text is set in, which the Latin one lacks the
// letters of: the bundled IBM Plex Sans Arabic, whose medium and semibold
// are faces of their own where the face Arabic falls back to has one or two
// weights. Empty when it is not installed.
QString arabicFamily();
// The interface font's families in the order a font asks for them: family(),
// then arabicFamily() when there is one.
QStringList families();
} // namespace InterfaceFont

// How a paragraph is laid out; the value of Keys::paragraphStyle.
// Lengths are in points (logical pixels).
struct ParagraphStyle {
    // Qt::AlignLeading follows the writing direction.
    Qt::Alignment alignment = Qt::AlignLeading;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    qreal lineSpacing = 0;
    qreal spacingBefore = 0;
    qreal spacingAfter = 0;
    qreal headIndent = 0;
    qreal firstLineHeadIndent = 0;
    // Negative values are measured from the trailing margin.
    qreal tailIndent = 0;

    bool operator==(const ParagraphStyle&) const = default;
};

class ThemeNotifier : public QObject {
    Q_OBJECT

Q_SIGNALS:
    // After any value of the current look, or the appearance, has changed.
    // Text that holds colours or fonts restyles on it.
    void themeDidChange();
};

// The look every view draws with. Font sizes are whole logical pixels
// (QFont::pixelSize), so a font measures the same on screen and in an image.
namespace Theme {

// MARK: Current look (set on the main thread only)

PaletteName palette();
void setPalette(PaletteName palette);
Grain grain();
void setGrain(Grain grain);
EditorFont editorFont();
void setEditorFont(EditorFont face);
ArabicFont arabic();
void setArabic(ArabicFont face);
double scale();
void setScale(double scale);
// The writing direction of paragraphs nothing else decides.
bool defaultRTL();
void setDefaultRTL(bool rtl);
// The appearance colours resolve for; light at start.
bool isDark();
void setDark(bool dark);

// Every setter that changes a value emits themeDidChange once.
ThemeNotifier& notifier();

// While one lives, changes emit nothing; the last to go emits themeDidChange
// once if anything changed meanwhile. Lets a caller finish its own work on a
// change before listeners hear of it. Main thread only.
class HeldNotification {
public:
    HeldNotification();
    ~HeldNotification();
    HeldNotification(const HeldNotification&) = delete;
    HeldNotification& operator=(const HeldNotification&) = delete;
};

// The current look as one value.
struct Look {
    PaletteName palette = PaletteName::graphite;
    Grain grain = Grain::soft;
    EditorFont editorFont = EditorFont::shantell;
    ArabicFont arabic = ArabicFont::marhey;
    double scale = 1.0;
    bool defaultRTL = false;
    bool dark = false;

    bool operator==(const Look&) const = default;
};

// The look the calling thread draws with now.
Look currentLook();

// While one lives, everything this namespace answers on the calling thread
// (colours, fonts, sizes, paragraph styles) follows `look`, whatever the
// settings become on the main thread meanwhile: for drawing off screen,
// on any thread, exactly in the look that was asked for. No one is told.
class ThreadLook {
public:
    explicit ThreadLook(const Look& look);
    ~ThreadLook();
    ThreadLook(const ThreadLook&) = delete;
    ThreadLook& operator=(const ThreadLook&) = delete;

private:
    Look m_look;
    const Look* m_saved;
};

// Whether a ThreadLook lives on the calling thread.
bool hasThreadLook();

inline constexpr int maxIndent = 3;
inline constexpr int controlRadius = 8;
inline constexpr int cardRadius = 14;
inline constexpr int readableWidth = 700;

// MARK: Colours, resolved for the current palette, grain and appearance

struct Colors {
    QColor paper;
    QColor panel;
    QColor card;
    QColor ink;
    QColor inkSecondary;
    QColor inkTertiary;
    QColor hairline;
    QColor stroke;
    QColor fill;
    QColor accent;
    QColor accentInk;
    QColor selection;
    QColor codeBackground;
    QColor quoteBar;
    QColor checkbox;
    QColor bar;
    // The paper with its grain tile; a plain colour without grain.
    QBrush paperTexture;

    bool operator==(const Colors&) const = default;
};

const Colors& colors();
inline QColor paper()
{
    return colors().paper;
}
inline QColor panel()
{
    return colors().panel;
}
inline QColor card()
{
    return colors().card;
}
inline QColor ink()
{
    return colors().ink;
}
inline QColor inkSecondary()
{
    return colors().inkSecondary;
}
inline QColor inkTertiary()
{
    return colors().inkTertiary;
}
inline QColor hairline()
{
    return colors().hairline;
}
inline QColor stroke()
{
    return colors().stroke;
}
inline QColor fill()
{
    return colors().fill;
}
inline QColor accent()
{
    return colors().accent;
}
inline QColor accentInk()
{
    return colors().accentInk;
}
inline QColor selection()
{
    return colors().selection;
}
inline QColor codeBackground()
{
    return colors().codeBackground;
}
inline QColor quoteBar()
{
    return colors().quoteBar;
}
inline QColor checkbox()
{
    return colors().checkbox;
}
inline QColor bar()
{
    return colors().bar;
}
inline QBrush paperTexture()
{
    return colors().paperTexture;
}

// The text colour of a paragraph of this kind.
QColor color(BlockKind kind, bool checked);
// The colours of an ink colour by its stored name; none for any other name.
std::optional<QColor> textColor(QStringView name);
std::optional<QColor> highlightColor(QStringView name);
std::optional<QColor> textColor(QStringView name, bool dark);
std::optional<QColor> highlightColor(QStringView name, bool dark);

qreal radius(qreal forHeight);

// MARK: Fonts

// The Latin font: the first installed of the face's families at size times
// its factor, else the desktop's design of the face at size. Never fails.
QFont makeFont(EditorFont face, qreal size, QFont::Weight weight, bool italic);
// None for the system face or a family that is not installed. The caller
// applies the face's size factor.
std::optional<QFont> arabicFont(ArabicFont face, qreal size, QFont::Weight weight);
// The font a typeface chip is drawn in.
QFont sampleFont(std::optional<Typeface> face, qreal size, QFont::Weight weight);

struct FacePair {
    EditorFont latin;
    ArabicFont arabic;

    bool operator==(const FacePair&) const = default;
};
// A run's typeface replaces only the face of its own script.
FacePair facePair(std::optional<Typeface> face);

// MARK: Sizes, run fonts and paragraph styles, at the current scale

int size(BlockKind kind);
// The indent of one list level.
int gutter();
// Cached: the Styler asks for every run on every keystroke.
QFont font(BlockKind kind, bool bold, bool italic, bool rtl, std::optional<Typeface> face);
qsizetype cachedFontCount();
// indent is the list level, limited to 0...maxIndent; isFirst marks the note's first paragraph.
ParagraphStyle paragraphStyle(BlockKind kind, qint64 indent, bool isFirst, bool rtl);

} // namespace Theme

} // namespace velto

Q_DECLARE_METATYPE(velto::ParagraphStyle)
