/*
 * Builds the typeface choices in two forms, one scrolling line of chips and a three-column grid.
 * Both take their faces from FontPicker::groups, make one FontChip for each face in that order,
 * and hand a click to the caller's PickFace function. A click does not mark the chip: the owner
 * passes the face to show, which shownFace can work out from the format state, to setSelected. The
 * order of the scripts is fixed when a row or grid is constructed, so a different order needs a
 * new widget.
 */
#include "app/Editor/FontPicker.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/EdgeFades.h"
#include "app/Kit/Paint.h"
#include "app/Kit/VeltoScroller.h"
#include "app/Model/Format.h"
#include "core/FontChips.h"
#include "core/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace velto {

QList<QList<Typeface>> FontPicker::groups(bool arabicFirst, bool rtlApp)
{
    const auto arabic = Typefaces::arabic();
    const auto latin = Typefaces::latin();
    QList<Typeface> a(arabic.begin(), arabic.end());
    QList<Typeface> l(latin.begin(), latin.end());
    if (arabicFirst || rtlApp)
        return {a, l};
    return {l, a};
}

std::optional<Typeface> FontPicker::shownFace(const FormatState& state)
{
    return FontChips::selected(state.typeface, state.typefaceMixed, state.arabicScript, Theme::editorFont(),
                               Theme::arabic());
}

namespace {

// The title at size, shrunk down to 70 % before it is cut.
QFont fitted(Typeface face, const QString& title, qreal width)
{
    QFont font = Theme::sampleFont(face, FontChip::sampleSize, QFont::Normal);
    const qreal natural = QFontMetricsF(font).horizontalAdvance(title);
    if (width > 0 && natural > width) {
        // With a 15 pixel font and 100 of room, a title 120 wide gets a factor of 0.83 and is
        // drawn at 12 pixels. One 200 wide stops at 0.7, so 10 pixels, and is still too wide; the
        // caller then cuts it with an ellipsis.
        const qreal factor = std::max(0.7, width / natural);
        // A font sized in points reports -1 as its pixel size, so the size that is really set is
        // the one to scale.
        if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * factor))));
        else
            font.setPointSizeF(font.pointSizeF() * factor);
    }
    return font;
}

} // namespace

FormatChip::Look FontChip::colors(bool on, bool hovered, bool dark, bool fill)
{
    const QColor ink = Theme::colors().ink;
    if (on)
        return dark ? Look{Paint::faded(Qt::black, 0.85), Paint::faded(Qt::white, 0.88)}
                    : Look{Theme::colors().paper, ink};
    const QColor base = dark ? QColor(Qt::white) : ink;
    // Hover wins over fill: 0.1 under the pointer, 0.05 for a resting filled chip, and fully clear
    // for a resting chip without fill.
    const qreal back = hovered ? 0.1 : (fill ? 0.05 : 0);
    return {Paint::faded(base, hovered ? 1.0 : 0.82), Paint::faded(base, back)};
}

// The base class starts with an empty size, because the natural width depends on the title
// measured in its own face; the body sets it afterwards. The content function measures again at
// each paint, so a chip narrower than its natural width shrinks its title to fit.
FontChip::FontChip(Typeface face, bool dark, bool fill, std::function<void()> action, QWidget* parent)
    : FormatChip(
          QSizeF(), 7, 0.95, [dark, fill](bool on, bool hovered) { return colors(on, hovered, dark, fill); },
          [face](QPainter& p, const QRectF& box, const QColor& foreground, bool) {
              const QString title = Typefaces::title(face);
              const QRectF text = box.adjusted(8, 0, -8, 0);
              const QFont font = fitted(face, title, text.width());
              p.setFont(font);
              p.setPen(foreground);
              const QString shown = QFontMetricsF(font).elidedText(title, Qt::ElideRight, text.width());
              p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, shown);
          },
          std::move(action), parent)
    , m_face(face)
{
    const QString title = Typefaces::title(face);
    const QFont font = Theme::sampleFont(face, sampleSize, QFont::Normal);
    // The 16 is the 8 of padding that the content function takes off each side. Rounding the width
    // up keeps a chip at its natural size from shrinking its title over a fraction of a pixel.
    setNaturalSize(QSizeF(std::ceil(QFontMetricsF(font).horizontalAdvance(title)) + 16, 30));
    setAccessibleName(title);
    // The text has one typeface: the chips are one group of choices.
    Accessible::setRadio(this);
}

FontRow::FontRow(std::optional<Typeface> selected, bool arabicFirst, bool dark, PickFace pick, QWidget* parent)
    : QScrollArea(parent)
    , m_selected(selected)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent;"));
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* line = new QHBoxLayout(content);
    // 4 of padding inside 24 of content margin on each side.
    line->setContentsMargins(28, 0, 28, 0);
    line->setSpacing(4);
    const QList<QList<Typeface>> all = FontPicker::groups(arabicFirst, Format::isRTL());
    for (int g = 0; g < all.size(); ++g) {
        if (g > 0) {
            // A spacer of -1 takes one off the layout's spacing of 4, which leaves 3 on this side
            // of the separator; the spacer after it does the same on the other side.
            line->addSpacing(3 - 4);
            auto* separator = new QWidget(content);
            separator->setFixedSize(1, 18);
            separator->setAttribute(Qt::WA_TransparentForMouseEvents);
            QPalette palette = separator->palette();
            palette.setColor(QPalette::Window, Paint::faded(dark ? QColor(Qt::white) : Theme::colors().ink, 0.14));
            separator->setPalette(palette);
            separator->setAutoFillBackground(true);
            line->addWidget(separator, 0, Qt::AlignVCenter);
            line->addSpacing(3 - 4);
        }
        for (Typeface face : all[g]) {
            auto* chip = new FontChip(face, dark, false, [pick, face] {
                if (pick)
                    pick(face);
            }, content);
            // An empty optional equals no face, so a mixed selection leaves each chip off.
            chip->setOn(selected == face);
            chip->setObjectName(Typefaces::toString(face));
            line->addWidget(chip, 0, Qt::AlignVCenter);
            m_chips.append(chip);
        }
    }
    setWidget(content);
    new VeltoScroller(horizontalScrollBar(), Qt::Horizontal, this);
    new EdgeFades(this, Qt::Horizontal, 36);
}

void FontRow::setSelected(std::optional<Typeface> selected)
{
    m_selected = selected;
    for (FontChip* chip : m_chips)
        chip->setOn(selected == chip->face());
}

void FontRow::revealSelected()
{
    if (!m_selected)
        return;
    for (FontChip* chip : m_chips) {
        if (chip->face() != *m_selected)
            continue;
        // The chip's geometry is read just below, and on the first show the layout may not have
        // placed the chips yet.
        widget()->layout()->activate();
        QScrollBar* bar = horizontalScrollBar();
        // QRect::right() is the last pixel inside the chip, hence the extra 1. In a right-to-left
        // row 600 wide, a chip covering 100 to 179 has its leading edge at 600 - 179 - 1 = 420.
        const int leading = widget()->isRightToLeft() ? widget()->width() - chip->geometry().right() - 1
                                                      : chip->geometry().left();
        // Leaves the chip 24 in from the edge of the viewport: one at 228 scrolls to 204. The bar
        // clamps values past either end of its range.
        const int value = leading - 24;
        // A right-to-left bar counts from the right edge already.
        bar->setValue(value);
        return;
    }
}

void FontRow::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Only the first show scrolls to the choice; showing the row again keeps the place the user
    // scrolled to.
    if (!m_revealed) {
        m_revealed = true;
        revealSelected();
    }
}

FontGrid::FontGrid(std::optional<Typeface> selected, bool arabicFirst, PickFace pick, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    int index = 0;
    for (const QList<Typeface>& group : FontPicker::groups(arabicFirst, Format::isRTL())) {
        for (Typeface face : group) {
            auto* chip = new FontChip(face, false, true, [pick, face] {
                if (pick)
                    pick(face);
            }, this);
            chip->setOn(selected == face);
            // The ignored size policy drops the title's width as a lower limit, so a long name
            // cannot widen its column; the chip shrinks or cuts the title instead.
            chip->setMinimumWidth(10);
            chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            // The index runs on across both scripts, so the second group starts right after the
            // first, even in the middle of a row. Index 4 lands in row 1, column 1.
            grid->addWidget(chip, index / 3, index % 3);
            m_chips.append(chip);
            ++index;
        }
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
}

void FontGrid::setSelected(std::optional<Typeface> selected)
{
    for (FontChip* chip : m_chips)
        chip->setOn(selected == chip->face());
}

} // namespace velto
