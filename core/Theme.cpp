/*
 * Holds the look in force and derives colours and corner radii from it. Getters go through look(),
 * which prefers a look set for the calling thread over the shared settings; setters run on the
 * main thread and write the shared settings. A setter that really changes a value signals it at
 * once, or once at the end while notifications are held. Palette colours are built on demand and
 * cached by each thread, and ink names are looked up in a fixed table.
 */
#include "core/Theme.h"

#include "platform/Threading.h"

#include <array>
#include <cmath>
#include <utility>

namespace velto {

namespace {

// Nothing locks this, and it is written on the main thread only. Work on another thread needs a
// ThreadLook to read values that do not change meanwhile.
Theme::Look& settings()
{
    static Theme::Look current;
    return current;
}

// The look of a ThreadLook living on this thread.
thread_local const Theme::Look* t_look = nullptr;

// Setters bypass this, so on a thread with its own look a newly set value does not show in the
// getters until that look ends.
const Theme::Look& look()
{
    return t_look ? *t_look : settings();
}

// `depth` counts the nested holds, and `changed` remembers that at least one signal was held back.
struct Hold {
    int depth = 0;
    bool changed = false;
};

Hold& hold()
{
    static Hold current;
    return current;
}

void notifyChange()
{
    if (hold().depth > 0) {
        hold().changed = true;
        return;
    }
    Q_EMIT Theme::notifier().themeDidChange();
}

// Setting the value already in force signals nothing, so listeners do not redo their work for it.
template <typename T> void update(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    notifyChange();
}

// Stroke and fill come from the ink, selection and quote bar from the accent, so a swatch needs no
// entries of its own for them.
Theme::Colors buildColors(PaletteName palette, Grain grain, bool dark)
{
    const Swatch& s = dark ? PaletteNames::dark(palette) : PaletteNames::light(palette);
    Theme::Colors c;
    c.paper = hexColor(s.paper);
    c.panel = hexColor(s.panel);
    c.card = hexColor(s.card);
    c.ink = hexColor(s.ink);
    c.inkSecondary = hexColor(s.ink2);
    c.inkTertiary = hexColor(s.ink3);
    c.hairline = hexColor(s.hairline);
    c.stroke = hexColor(s.ink, 0.1);
    c.fill = hexColor(s.ink, 0.055);
    c.accent = hexColor(s.accent);
    c.accentInk = hexColor(s.accentInk);
    c.selection = hexColor(s.accent, 0.22);
    c.codeBackground = hexColor(s.code);
    c.quoteBar = hexColor(s.accent, 0.55);
    c.checkbox = hexColor(s.ink3);
    c.bar = hexColor(s.bar);
    c.paperTexture
        = grain == Grain::none ? QBrush(c.paper) : QBrush(GrainTexture::tile(s.paper, dark, grain, 1.0));
    return c;
}

struct InkSwatch {
    quint32 textLight;
    quint32 textDark;
    quint32 highlightLight;
    quint32 highlightDark;
};

// In InkColor order; the same under every palette.
constexpr std::array<InkSwatch, 12> kInks = {{
    {0x77726B, 0xA9A39A, 0xE8E4DC, 0x3B3834},
    {0xC0443B, 0xF2897E, 0xF7DAD5, 0x4B2522},
    {0xBF651B, 0xF1A25D, 0xF7E1CA, 0x4A3220},
    {0xA68300, 0xE9C55A, 0xF7EBB2, 0x4A4020},
    {0x6E8C12, 0xB7D86A, 0xE6F2C4, 0x34401C},
    {0x3C8750, 0x7DC48D, 0xD7EED9, 0x22402A},
    {0x1F8A85, 0x6CCFC8, 0xD3EFEC, 0x1C3F3D},
    {0x2E6DC2, 0x7FADF1, 0xD7E5F8, 0x21334D},
    {0x4B55C4, 0x9AA2F2, 0xDDE0F8, 0x262B4D},
    {0x7850B6, 0xB59AEC, 0xE5DBF6, 0x35294A},
    {0xBE447D, 0xF18AB8, 0xF6D9E7, 0x4A2438},
    {0x8A5A3C, 0xC99E7E, 0xEDE0D4, 0x3E2D22},
}};

// The enum value is the index into kInks, so the table's order must match the enum. An unknown
// name gives null.
const InkSwatch* inkSwatch(QStringView name)
{
    const auto color = InkColors::fromString(name);
    return color ? &kInks[std::size_t(*color)] : nullptr;
}

} // namespace

// MARK: Current look

PaletteName Theme::palette()
{
    return look().palette;
}
void Theme::setPalette(PaletteName palette)
{
    assertMainThread();
    update(settings().palette, palette);
}
Grain Theme::grain()
{
    return look().grain;
}
void Theme::setGrain(Grain grain)
{
    assertMainThread();
    update(settings().grain, grain);
}
EditorFont Theme::editorFont()
{
    return look().editorFont;
}
void Theme::setEditorFont(EditorFont face)
{
    assertMainThread();
    update(settings().editorFont, face);
}
ArabicFont Theme::arabic()
{
    return look().arabic;
}
void Theme::setArabic(ArabicFont face)
{
    assertMainThread();
    update(settings().arabic, face);
}
double Theme::scale()
{
    return look().scale;
}
// Compared exactly, so even a tiny step counts as a change and is signalled.
void Theme::setScale(double scale)
{
    assertMainThread();
    update(settings().scale, scale);
}
bool Theme::defaultRTL()
{
    return look().defaultRTL;
}
void Theme::setDefaultRTL(bool rtl)
{
    assertMainThread();
    update(settings().defaultRTL, rtl);
}
bool Theme::isDark()
{
    return look().dark;
}
void Theme::setDark(bool dark)
{
    assertMainThread();
    update(settings().dark, dark);
}

// Returns a copy that later setters do not touch, fit to be handed to a ThreadLook on another
// thread.
Theme::Look Theme::currentLook()
{
    return look();
}

// Keeps the look that was in force before, so these can nest. They must end in reverse order, on
// the thread that made them.
Theme::ThreadLook::ThreadLook(const Look& look)
    : m_look(look)
    , m_saved(std::exchange(t_look, &m_look))
{
}

Theme::ThreadLook::~ThreadLook()
{
    t_look = m_saved;
}

bool Theme::hasThreadLook()
{
    return t_look != nullptr;
}

ThemeNotifier& Theme::notifier()
{
    static ThemeNotifier instance;
    return instance;
}

Theme::HeldNotification::HeldNotification()
{
    assertMainThread();
    ++hold().depth;
}

// Only the outermost hold signals, and only if something changed: three changes under two nested
// holds give one signal.
Theme::HeldNotification::~HeldNotification()
{
    Hold& h = hold();
    if (--h.depth > 0 || !h.changed)
        return;
    // Cleared before the signal, or a hold opened and closed by a listener would find it still set
    // and signal again.
    h.changed = false;
    Q_EMIT notifier().themeDidChange();
}

// MARK: Colours

const Theme::Colors& Theme::colors()
{
    // Read in nearly every paint, so each palette, grain and appearance is built
    // once, by each thread that draws.
    thread_local std::array<std::optional<Colors>, 8 * 3 * 2> cache;
    const Look& l = look();
    // Palette, grain and appearance make up the index: palette 2, grain 1 and dark give (2 * 3 +
    // 1) * 2 + 1 = 15, and the highest slot is 47. A ninth palette or fourth grain needs a larger
    // array. Scale and fonts are left out because the colours do not depend on them.
    std::optional<Colors>& slot
        = cache[(std::size_t(l.palette) * 3 + std::size_t(l.grain)) * 2 + (l.dark ? 1 : 0)];
    if (!slot)
        slot = buildColors(l.palette, l.grain, l.dark);
    // Slots are not cleared or rebuilt, so the reference stays good while the thread lives.
    return *slot;
}

QColor Theme::color(BlockKind kind, bool checked)
{
    const Colors& c = colors();
    if (kind == BlockKind::check && checked)
        return c.inkTertiary;
    if (kind == BlockKind::quote || kind == BlockKind::h6)
        return c.inkSecondary;
    return c.ink;
}

std::optional<QColor> Theme::textColor(QStringView name)
{
    return textColor(name, isDark());
}
std::optional<QColor> Theme::highlightColor(QStringView name)
{
    return highlightColor(name, isDark());
}

// None for an unknown name, which lets the caller choose a fallback, as the styler does with the
// block's colour.
std::optional<QColor> Theme::textColor(QStringView name, bool dark)
{
    const InkSwatch* ink = inkSwatch(name);
    if (!ink)
        return std::nullopt;
    return hexColor(dark ? ink->textDark : ink->textLight);
}

std::optional<QColor> Theme::highlightColor(QStringView name, bool dark)
{
    const InkSwatch* ink = inkSwatch(name);
    if (!ink)
        return std::nullopt;
    return hexColor(dark ? ink->highlightDark : ink->highlightLight);
}

// Small heights scale with a floor of 3: height 8 gives 2.4, rounded to 2 and raised to 3. From 16
// up to 50 the radius goes in fixed steps, and above that it scales again, so 60 gives 17.
qreal Theme::radius(qreal h)
{
    if (h < 16)
        return std::max<qreal>(std::round(0.3 * h), 3);
    if (h < 22)
        return 6;
    if (h < 30)
        return 8;
    if (h < 34)
        return 9;
    if (h < 38)
        return 10;
    if (h < 42)
        return 11;
    if (h < 50)
        return 12;
    return std::round(0.285 * h);
}

} // namespace velto
