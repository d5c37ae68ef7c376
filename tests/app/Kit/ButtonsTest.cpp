/*
 * Checks the look and input handling of buttons, chips, icons and the focus ring. Many tests set a
 * state, draw into a QImage and read single pixels, at spots picked to hit just a fill, an outline
 * or a gap. Colours come from the static Theme, so setDark has to run before widgets are drawn or
 * expected colours are read. Animations are stepped by advancing the fixture's clock. The later
 * tests build a real window with KitServices and a MenuHost, then look for the ring among the
 * window's children.
 */
#include "app/Kit/DuoIcon.h"
#include "app/Kit/FocusRing.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Icons.h"
#include "app/Kit/InputMode.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Paint.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "core/Palette.h"
#include "core/Theme.h"

#include "KitTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velto {
namespace {

using Kind = VeltoButtonStyle::Kind;
using test::KitTest;
using test::near;

TEST_F(KitTest, ButtonColoursByKindAndState)
{
    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        // Read after setDark, so that the expected colours belong to the appearance under test.
        const Theme::Colors& c = Theme::colors();
        const QColor red = *Theme::textColor(u"red");
        struct Case {
            Kind kind;
            bool enabled;
            bool hovered;
            QColor label;
            QColor fill;
        };
        // Hover weakens the strong fills, ink by 0.86 and red by 0.88, but raises the faint fill
        // of a quiet button by 1.8. A disabled primary button gives up ink altogether and takes
        // the faint fill at 1.6.
        const Case cases[] = {
            {Kind::primary, true, false, c.paper, c.ink},
            {Kind::primary, true, true, c.paper, Paint::faded(c.ink, 0.86)},
            {Kind::primary, false, false, c.inkSecondary, Paint::faded(c.fill, 1.6)},
            {Kind::quiet, true, false, c.ink, c.fill},
            {Kind::quiet, true, true, c.ink, Paint::faded(c.fill, 1.8)},
            {Kind::destructive, true, false, c.paper, red},
            {Kind::destructive, true, true, c.paper, Paint::faded(red, 0.88)},
            {Kind::plain, true, false, c.inkSecondary, Qt::transparent},
            {Kind::plain, true, true, c.ink, c.fill},
        };
        for (const Case& k : cases) {
            EXPECT_EQ(VeltoButtonStyle::foreground(k.kind, k.enabled, k.hovered), k.label) << int(k.kind);
            EXPECT_EQ(VeltoButtonStyle::background(k.kind, k.enabled, k.hovered), k.fill) << int(k.kind);
        }
        EXPECT_EQ(VeltoButtonStyle::border(Kind::quiet), c.stroke);
        EXPECT_EQ(VeltoButtonStyle::border(Kind::primary).alpha(), 0);
    }
    EXPECT_EQ(VeltoButtonStyle::opacity(Kind::primary, false), 0.9);
    EXPECT_EQ(VeltoButtonStyle::opacity(Kind::quiet, false), 0.45);
    EXPECT_EQ(VeltoButtonStyle::opacity(Kind::plain, true), 1);
}

TEST_F(KitTest, ButtonPaintsItsFillInEachAppearance)
{
    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        VeltoButton primary(QStringLiteral("Delete"), {Kind::primary, 30, false});
        primary.resize(primary.sizeHint());
        VeltoButton destructive(QStringLiteral("Delete"), {Kind::destructive, 30, false});
        destructive.resize(destructive.sizeHint());
        // Just inside the left edge, halfway down: fill, no text, no corner.
        EXPECT_TRUE(near(render(primary).pixelColor(4, 15), Theme::ink())) << dark;
        EXPECT_TRUE(near(render(destructive).pixelColor(4, 15), VeltoButtonStyle::red())) << dark;
    }
}

TEST_F(KitTest, ButtonSizesHugTheLabelUnlessWide)
{
    VeltoButton quiet(QStringLiteral("Cancel"), {Kind::quiet, 30, false});
    VeltoButton plain(QStringLiteral("Cancel"), {Kind::plain, 30, false});
    EXPECT_EQ(quiet.sizeHint().height(), 30);
    // Both buttons have the same label and height, so the text width cancels out and only the side
    // padding is left: 14 against 6 on each side, 16 in all.
    EXPECT_EQ(quiet.sizeHint().width() - plain.sizeHint().width(), 2 * (14 - 6));
    VeltoButton wide(QStringLiteral("Join"), {Kind::primary, 30, true});
    EXPECT_EQ(wide.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST_F(KitTest, ButtonPressShrinksEvenUnderReduceMotionAndHoverDoesNotAnimate)
{
    motion->reduce = true;
    VeltoButton button(QStringLiteral("Save"), {Kind::quiet, 30, false});
    button.resize(button.sizeHint());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &press);
    EXPECT_TRUE(button.isDown());
    // Runs the press animation to its end. Whatever is still pending after the enter event would
    // then have to come from the hover.
    clock.advance(0.2);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(KitTest, ChipBackgroundFollowsSelectionThenHover)
{
    // No selected fill is given yet, so the chip falls back to its hover colour, green, once it is
    // selected. A selected fill set later takes the place of that fallback.
    IconChip chip{32, IconShape::standard(), Tint(Qt::red), Tint(Qt::green), {}, false, {}};
    EXPECT_EQ(chip.background(false), QColor(Qt::red));
    EXPECT_EQ(chip.background(true), QColor(Qt::green));
    chip.selected = true;
    EXPECT_EQ(chip.background(false), QColor(Qt::green));
    chip.selectedFill = Tint(Qt::blue);
    EXPECT_EQ(chip.background(false), QColor(Qt::blue));
    // Selection is looked at before hover, so the pointer no longer changes the colour of a
    // selected chip.
    EXPECT_EQ(chip.background(true), QColor(Qt::blue));
    // The standard shape works out its radius from the side through the theme, while a rounded
    // square keeps the radius it was given, here 6 on a side of 48.
    EXPECT_EQ(IconShape::standard().radius(32), Theme::radius(32));
    EXPECT_EQ(IconShape::roundedSquare(6).radius(48), 6);
}

TEST_F(KitTest, DisabledChipDropsItsHoverLookAndGlyphState)
{
    bool lastActive = true;
    // The glyph painter records the active flag it is handed, so each render below reveals which
    // state the button drew itself in.
    IconButton button({28, IconShape::standard(), Tint(), Tint(Theme::fill), {}, false, {}}, {},
                      [&](QPainter&, const QRectF&, bool active) { lastActive = active; });
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    render(button);
    EXPECT_TRUE(lastActive);
    button.setEnabled(false);
    // Lets the change of background finish, so that the pixel read below shows the resting colour
    // and not a step on the way to it.
    clock.advance(1);
    const QImage image = render(button);
    EXPECT_FALSE(lastActive);
    EXPECT_EQ(image.pixelColor(14, 2).alpha(), 0); // resting is clear
    // Selection makes the glyph active even while the button is disabled; it is only the hover
    // that disabling takes away.
    button.setSelected(true);
    render(button);
    EXPECT_TRUE(lastActive);
    EXPECT_TRUE(button.isChecked()); // what screen readers hear
    // click() does nothing on a disabled button, so without this line the check after it would
    // pass whatever a click does to the selection.
    button.setEnabled(true);
    button.click();
    EXPECT_TRUE(button.isSelected()); // a click leaves selection to the owner
}

TEST_F(KitTest, ChipPaintsOutlineInsideAndFillInEachAppearance)
{
    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        IconCircle circle({30, IconShape::roundedSquare(8), Tint(Theme::fill, 1.0), Tint(Theme::fill, 1.8),
                           Tint(Qt::red), false, {}},
                          {});
        const QImage image = render(circle);
        // Row 0 at the middle of the top edge holds the outline, which shows that it is drawn
        // within the 30 pixel box and not around it. Row 4 is already past it, in the fill.
        EXPECT_TRUE(near(image.pixelColor(15, 0), Qt::red, 40)) << dark;
        // The fill is faint, so its colour survives premultiplication only roughly.
        EXPECT_TRUE(near(image.pixelColor(15, 4), Theme::fill(), 8)) << dark;
    }
}

TEST(Icons, EverySymbolTheViewsNameIsDrawn)
{
    const char* names[] = {
        "archivebox", "arrow.triangle.2.circlepath", "arrow.up.arrow.down", "arrow.up.doc", "arrow.uturn.backward",
        "bold", "checklist", "checkmark", "checkmark.circle", "checkmark.square", "chevron.backward",
        "chevron.down", "chevron.forward", "clock", "decrease.indent", "doc", "doc.on.doc", "doc.richtext",
        "doc.text", "dot.radiowaves.left.and.right", "exclamationmark.triangle", "externaldrive", "eye", "film",
        "folder", "folder.badge.plus", "gearshape", "hand.draw", "icloud.slash", "increase.indent", "info.square",
        "italic", "link", "list.bullet", "list.number", "macwindow.badge.plus", "magnifyingglass", "minus",
        "number", "paintpalette", "paperclip", "pencil", "pencil.line", "person.2", "person.2.fill",
        "person.badge.minus", "person.badge.plus", "photo", "pin", "pin.slash", "plus", "plus.square.on.square",
        "rectangle.on.rectangle", "square", "square.and.arrow.down", "square.and.arrow.up", "square.and.pencil",
        "square.grid.2x2", "strikethrough", "tablecells", "text.alignleft", "text.quote", "textformat", "trash",
        "underline", "waveform", "wifi.slash", "xmark", "xmark.square.fill",
    };
    for (const char* name : names) {
        const QImage image = Icons::image(QString::fromLatin1(name), 24, Qt::black);
        ASSERT_FALSE(image.isNull()) << name;
        // Counts the pixels that are more than half opaque. Asking for more than 12 of the 576
        // rules out a blank image or one with a few stray dots, while a thin symbol such as
        // "minus" still has to pass.
        int inked = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                inked += image.pixelColor(x, y).alpha() > 128;
        EXPECT_GT(inked, 12) << name;
    }
}

TEST(Icons, AnIconBoxLiesOnWholeDevicePixels)
{
    // The expected boxes fit a side that is rounded first and then centred. In the last case 11.3
    // becomes 11, the centre stays at 0.4 + 5.65 = 6.05, and the corner at 6.05 - 5.5 = 0.55
    // rounds to 1, where rounding 0.4 by itself would give 0. At scale 2 the steps are half units,
    // so 11.3 becomes 22.6, then 23 pixels, which is 11.5.
    const struct {
        QRectF box;
        qreal scale;
        QRectF expected;
    } cases[] = {
        {{3.3, 4.6, 16, 16}, 2, {3.5, 4.5, 16, 16}},
        {{10, 10, 16, 12}, 2, {12, 10, 12, 12}}, // the square centred in the box
        {{0.4, 0.4, 11.3, 11.3}, 2, {0.5, 0.5, 11.5, 11.5}},
        {{0.4, 0.4, 11.3, 11.3}, 1, {1, 1, 11, 11}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Icons::pixelBox(c.box, QTransform::fromScale(c.scale, c.scale)), c.expected) << c.scale;
    // A turned drawing keeps the box as it is.
    QTransform turned;
    turned.rotate(30);
    EXPECT_EQ(Icons::pixelBox(QRectF(3.3, 4.6, 16, 16), turned), QRectF(3.3, 4.6, 16, 16));
}

// A small icon in a widget drawn into a picture of twice the density is the
// icon rasterised for those pixels, not a soft enlargement of a 1x one.
TEST(Icons, ASmallIconIsRasterisedForThePixelsItCovers)
{
    struct IconWidget final : QWidget {
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            Icons::paint(p, QRectF(3.3, 4.6, 16, 16), u"checklist", Qt::black);
        }
    } widget;
    widget.resize(24, 24);
    QImage picture(48, 48, QImage::Format_ARGB32_Premultiplied);
    // With a ratio of 2 the 48 pixels of the picture cover the widget's 24 logical ones, and the
    // painter inside paintEvent gets a scale of 2.
    picture.setDevicePixelRatio(2);
    // A new QImage holds uninitialised memory, so it is cleared before anything is drawn on it.
    picture.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the widget's own background out. The alpha
    // in the picture is then that of the icon alone and can be compared with the sharp image.
    widget.render(&picture, {}, {}, QWidget::DrawChildren);

    const QImage sharp = Icons::image(u"checklist", 16, Qt::black, QFont::Normal, 2);
    ASSERT_EQ(sharp.size(), QSize(32, 32));
    // It lands at (3.5, 4.5), the device pixel (7, 9).
    int worst = 0;
    // Both images are drawn in black, so comparing alpha is enough. The largest difference is kept
    // and may be 1, which leaves room for rounding but not for a blurred edge.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            worst = std::max(
                worst, std::abs(picture.pixelColor(7 + x, 9 + y).alpha() - sharp.pixelColor(x, y).alpha()));
    EXPECT_LE(worst, 1);
}

TEST(Icons, DuoIconLaysItsFillUnderTheOutline)
{
    EXPECT_TRUE(DuoIcon::hasFill(u"trash"));
    EXPECT_FALSE(DuoIcon::hasFill(u"xmark"));
    EXPECT_FALSE(DuoIcon::hasFill(u"person.2.fill"));
    // A name that is already a filled form gets no second fill, even where the plain form has one,
    // as "trash" does.
    EXPECT_FALSE(DuoIcon::hasFill(u"trash.fill"));
    for (const bool dark : {false, true}) {
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        DuoIcon::paint(p, QRectF(0, 0, 24, 24), u"trash", Qt::black, dark);
        p.end();
        // Inside the can, clear of its lines: only the faint fill.
        EXPECT_NEAR(image.pixelColor(12, 18).alphaF(), dark ? 0.31 : 0.30, 0.02) << dark;
        EXPECT_EQ(image.pixelColor(7, 7).alpha(), 255) << dark; // the lid line
    }
}

TEST(InputMode, KeyPressesWithoutCommandKeysMeanKeyboard)
{
    struct Case {
        QEvent* event;
        // Empty for an event that leaves the mode as it was, such as a mouse move or a key
        // release. That differs from false, which switches keyboard mode off.
        std::optional<bool> mode;
    };
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QKeyEvent shiftTab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QKeyEvent save(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_T, Qt::AltModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    // Ctrl+Tab moves focus out of a text; Ctrl+Alt+Tab is not that.
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QKeyEvent ctrlShiftTab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QKeyEvent ctrlAltTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    const Case cases[] = {{&tab, true}, {&shiftTab, true}, {&save, false}, {&alt, false}, {&click, false},
        {&move, std::nullopt}, {&release, std::nullopt}, {&ctrlTab, true}, {&ctrlShiftTab, true},
        {&ctrlAltTab, false}};
    for (const Case& c : cases)
        EXPECT_EQ(InputMode::modeFor(*c.event), c.mode) << c.event->type();
    // The ring needs all three conditions: each line below drops one of them and gets no ring.
    EXPECT_TRUE(FocusRing::shows(true, true, true));
    EXPECT_FALSE(FocusRing::shows(true, false, true));
    EXPECT_FALSE(FocusRing::shows(true, true, false));
    EXPECT_FALSE(FocusRing::shows(false, true, true));
}

TEST_F(KitTest, FocusRingIsTwoPixelsInkJustOutsideTheControl)
{
    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // The control's top edge is at y 10. Row 9 stays clear as a gap, rows 8 and 7 hold the
        // ring and row 6 is clear again, so the ring reaches 3 pixels out from the control.
        FocusRing::paint(p, QRectF(10, 10, 20, 20), 4);
        p.end();
        EXPECT_TRUE(near(image.pixelColor(20, 8), Paint::faded(Theme::ink(), 0.85), 4)) << dark;
        EXPECT_TRUE(near(image.pixelColor(20, 7), Paint::faded(Theme::ink(), 0.85), 4)) << dark;
        EXPECT_EQ(image.pixelColor(20, 9).alpha(), 0) << dark;
        EXPECT_EQ(image.pixelColor(20, 6).alpha(), 0) << dark;
    }
}

} // namespace
} // namespace velto

namespace velto {
namespace {

TEST_F(KitTest, RingShowsForKeyboardFocusInTheActiveWindowOnly)
{
    // Declared before the window, so it is destroyed after it and is still there while the window
    // takes down the MenuHost that was given it.
    KitServices kit {clock};
    QWidget window;
    window.resize(200, 100);
    auto* host = new MenuHost(&window, kit);
    auto* button = new VeltoButton(QStringLiteral("Save"), {Kind::primary, 30, false}, &window);
    button->move(40, 30);
    button->resize(button->sizeHint());
    window.show();
    QApplication::setActiveWindow(&window);
    // Finds the ring by what sets it apart: a direct child of the window that lets mouse events
    // through and is neither the button nor the host. It searches anew on each call and gives null
    // when there is no such child.
    auto ring = [&]() -> QWidget* {
        for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != button && child != host && child->testAttribute(Qt::WA_TransparentForMouseEvents))
                return child;
        }
        return nullptr;
    };
    button->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &tab);
    // The Tab press is there to turn keyboard mode on, but it may also move the focus, so the
    // button takes the focus again.
    button->setFocus();
    ASSERT_TRUE(kit.inputMode.keyboard());
    ASSERT_TRUE(ring());
    EXPECT_TRUE(ring()->isVisible());
    // The 3 pixels on each side are the 1 pixel gap and the 2 pixel line.
    EXPECT_EQ(ring()->geometry(), button->geometry().adjusted(-3, -3, 3, 3));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A plain QWidget takes no focus from a click, so the button keeps it and the ring goes
    // because keyboard mode has ended.
    QCoreApplication::sendEvent(&window, &click);
    EXPECT_FALSE(kit.inputMode.keyboard());
    EXPECT_FALSE(ring()->isVisible());
}

// WCAG relative luminance of an opaque colour.
double luminance(const QColor& c)
{
    // Makes an sRGB channel from 0 to 1 linear: very dark values by a division, the rest by a
    // power curve, so 0.5 comes out at about 0.21.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    // The lighter colour is divided by the darker, so the order of the arguments does not matter
    // and the result is at least 1. White on black gives 1.05 / 0.05 = 21.
    const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

QColor over(const QColor& top, const QColor& under)
{
    // Luminance ignores alpha, so a see-through ring has to be blended into its surface before the
    // two can be compared. Black at 0.85 over white, for example, gives channels of 0.15.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
        float(top.blueF() * a + under.blueF() * (1 - a)));
}

TEST_F(KitTest, FocusRingStandsOutAtThreeToOneOnEverySurfaceOfEveryTheme)
{
    // The palette is static and outlives this test, so it is kept here and put back at the end,
    // along with the light appearance.
    const PaletteName before = Theme::palette();
    for (const PaletteName palette : PaletteNames::allCases()) {
        Theme::setPalette(palette);
        for (const bool dark : {false, true}) {
            Theme::setDark(dark);
            // Has to match the 0.85 that the ring is painted with, and is read after both theme
            // calls because the ink changes with them.
            const QColor ring = Paint::faded(Theme::ink(), 0.85);
            for (const QColor& surface : {Theme::paper(), Theme::card(), Theme::panel()})
                EXPECT_GE(contrast(over(ring, surface), surface), 3.0)
                    << PaletteNames::toString(palette).toStdString() << (dark ? " dark" : " light");
        }
    }
    Theme::setPalette(before);
    Theme::setDark(false);
}

TEST_F(KitTest, FocusRingOfAControlInATightContainerIsDrawnWholeOverARoomierAncestor)
{
    KitServices kit {clock};
    QWidget window;
    window.resize(200, 200);
    auto* host = new MenuHost(&window, kit);
    QWidget tight(&window);
    tight.setGeometry(50, 50, 100, 30);
    QWidget control(&tight);
    // The control fills its parent completely. Qt clips a child widget to its parent, so a ring
    // placed in the tight container would be cut off on all sides.
    control.setGeometry(0, 0, 100, 30);
    control.setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(&control, 9);
    window.show();
    QApplication::setActiveWindow(&window);
    kit.inputMode.setKeyboard(true);
    control.setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QWidget* ring = nullptr;
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != &tight && child != host && child->testAttribute(Qt::WA_TransparentForMouseEvents))
            ring = child;
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    // In window coordinates the control starts at (50, 50) and measures 100 by 30. With 3 pixels
    // more on each side that is (47, 47) and 106 by 36.
    EXPECT_EQ(ring->geometry(), QRect(47, 47, 106, 36));
    // It follows the container as that moves.
    tight.move(20, 60);
    // No events are processed between the move and this check, so the ring has to follow at once:
    // 20 - 3 = 17 and 60 - 3 = 57.
    EXPECT_EQ(ring->geometry(), QRect(17, 57, 106, 36));
    kit.inputMode.setKeyboard(false);
    EXPECT_FALSE(ring->isVisible());
}

} // namespace
} // namespace velto
