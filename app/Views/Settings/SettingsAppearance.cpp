/*
 * Builds the page that picks mode, palette and paper grain, with swatches painted as small
 * previews. Control runs in a circle: a click or a segment choice writes to Preferences, whose
 * change signals run the follow lambda, and that sets the selection of every control from the
 * stored values. The swatches never mark themselves as chosen. Mode swatches also read palette and
 * grain from Preferences while painting, so they need a repaint when either changes.
 */
#include "app/Views/Settings/SettingsView.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"
#include "app/Kit/SegmentedControl.h"
#include "app/Views/Settings/SettingsInternal.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

void roundRect(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    painter.fillPath(Paint::continuousRect(rect, radius), color);
}

// A miniature application window in a palette's own colours; its content
// column starts `contentX` from the frame's left edge and the frame clips it.
void paintMiniWindow(QPainter& painter, const QRectF& frame, qreal contentX, bool dark, PaletteName palette, Grain grain)
{
    const Swatch& swatch = dark ? PaletteNames::dark(palette) : PaletteNames::light(palette);
    painter.save();
    // Intersecting keeps the rounded clip that the caller has set; replacing it would let square
    // corners show.
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.fillRect(frame, hexColor(swatch.panel));
    if (const std::optional<QImage> overlay = GrainTexture::overlay(dark, grain))
        painter.fillRect(frame, QBrush(*overlay));
    const QPointF origin(frame.left() + contentX + 9, frame.top() + 9);
    roundRect(painter, QRectF(origin, QSizeF(30, 4)), 1.5, hexColor(swatch.ink));
    const QColor ink = hexColor(swatch.ink, 0.85);
    const QColor ink3 = hexColor(swatch.ink3, 0.7);
    for (int i = 0; i < 3; ++i) {
        // The cards start 9 in and step by 37 (32 wide, 5 apart), so with contentX 0 the last one
        // ends at 9 + 2 * 37 + 32 = 115 of a 128-point frame.
        const QRectF card(origin.x() + i * (32 + 5), origin.y() + 4 + 6, 32, 44);
        roundRect(painter, card, 4, hexColor(swatch.card));
        // The lines fall 5, 11 and 16 below the card's top; the accent square on the first card
        // follows at 23 and ends at 30 of 44.
        qreal y = card.top() + 5;
        roundRect(painter, QRectF(card.left() + 5, y, 16, 3), 1, ink);
        y += 3 + 3;
        roundRect(painter, QRectF(card.left() + 5, y, 20, 2), 1, ink3);
        y += 2 + 3;
        roundRect(painter, QRectF(card.left() + 5, y, 14, 2), 1, ink3);
        if (i == 0)
            roundRect(painter, QRectF(card.left() + 5, y + 2 + 3 + 2, 7, 7), 1.5, hexColor(swatch.accent));
    }
    painter.restore();
}

// A title that keeps its semibold width whether or not it is selected.
void paintSwatchLabel(QPainter& painter, const QRectF& box, const QString& title, bool selected, qreal size)
{
    painter.setFont(Paint::systemFont(size, selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(selected ? Theme::ink() : Theme::inkSecondary());
    Paint::drawLine(painter, box, Qt::AlignHCenter | Qt::AlignTop, title);
}

// Room for the title's ink too: Arabic letters reach below the interface font's descent.
qreal labelHeight(qreal size, const QString& title)
{
    // Measured in semibold whatever the state, so the height fixed in the swatch's constructor
    // still fits once it is selected.
    return std::ceil(Paint::lineRoom(Paint::systemFont(size, QFont::DemiBold), title).height());
}

// A pickable swatch: its picture over its title.
class PickSwatch : public QAbstractButton {
public:
    PickSwatch(const QString& title, QSizeF picture, qreal gap, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_picture(picture)
        , m_gap(gap)
    {
        setText(title);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        Accessible::setRadio(this);
        new PressableStyle(this, 0.96, 9);
        setMinimumWidth(int(picture.width()));
        setFixedHeight(int(std::ceil(picture.height() + gap + labelHeight(12, title))));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    }
    void setSelected(bool selected)
    {
        setChecked(selected);
        // Repaints even when the checked state is unchanged: a mode swatch must show a new palette
        // or grain, which setChecked() alone would not cause.
        update();
    }

protected:
    // QAbstractButton calls this on a click before it emits clicked(). Doing nothing here leaves
    // the mark to setSelected(), so a click on the chosen swatch can't clear it.
    void nextCheckState() override { }
    QRectF pictureRect() const
    {
        return QRectF((width() - m_picture.width()) / 2, 0, m_picture.width(), m_picture.height());
    }
    void paintTitle(QPainter& painter) const
    {
        paintSwatchLabel(
            painter, QRectF(0, m_picture.height() + m_gap, width(), labelHeight(12, text())), text(), isChecked(), 12);
    }

private:
    QSizeF m_picture;
    qreal m_gap;
};

// Shows one mode as a miniature window. Holds Preferences by reference and reads them at each
// paint, so they must outlive the swatch.
class AppearanceSwatch final : public PickSwatch {
public:
    AppearanceSwatch(AppearanceMode mode, Preferences& prefs, QWidget* parent = nullptr)
        : PickSwatch(AppearanceModes::title(mode), {128, 80}, 8, parent)
        , m_mode(mode)
        , m_prefs(prefs)
    {
        setAccessibleName(SettingsText::tr("%1 appearance").arg(AppearanceModes::title(mode)));
        setObjectName(u"mode:"_s + AppearanceModes::toString(mode));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = pictureRect();
        const PaletteName palette = m_prefs.palette();
        const Grain grain = m_prefs.grain();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        painter.save();
        // Clip and mirroring are both undone before the border and title are drawn, so the title
        // stays readable in right-to-left layouts.
        painter.setClipPath(Paint::continuousRect(box, 10));
        if (rtl) {
            // The whole miniature mirrors with the window.
            painter.translate(box.center().x() * 2, 0);
            // With the translation, this maps x to 2 * centre - x: for a picture from 16 to 144
            // the centre is 80, so 16 and 144 change places and the picture stays where it was.
            painter.scale(-1, 1);
        }
        switch (m_mode) {
        case AppearanceMode::light:
            paintMiniWindow(painter, box, 0, false, palette, grain);
            break;
        case AppearanceMode::dark:
            paintMiniWindow(painter, box, 0, true, palette, grain);
            break;
        case AppearanceMode::system:
            paintMiniWindow(painter, QRectF(box.left(), box.top(), 64, box.height()), 0, false, palette, grain);
            // The left 64 points are light, the right 64 dark. The negative offset starts the dark
            // content at 64 - 60 + 9 = 13 from the picture's left edge, so its first card is
            // clipped away, the second is cut at the seam and the third shows whole, as if one
            // window ran through both halves.
            paintMiniWindow(painter, QRectF(box.left() + 64, box.top(), 64, box.height()), 64 - 124, true, palette, grain);
            break;
        }
        painter.restore();
        if (isChecked())
            Paint::innerBorder(painter, box, 10, Theme::ink(), 2);
        else
            Paint::innerBorder(painter, box, 10, Theme::stroke(), 1);
        paintTitle(painter);
    }

private:
    AppearanceMode m_mode;
    Preferences& m_prefs;
};

class PaletteSwatch final : public PickSwatch {
public:
    PaletteSwatch(PaletteName palette, QWidget* parent = nullptr)
        : PickSwatch(PaletteNames::title(palette), {52, 64}, 7, parent)
        , m_palette(palette)
    {
        setAccessibleName(SettingsText::tr("%1 theme").arg(PaletteNames::title(palette)));
        setObjectName(u"palette:"_s + PaletteNames::toString(palette));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Light or dark comes from the running theme here, whereas a mode swatch fixes it by its
        // mode.
        const Swatch& swatch = Theme::isDark() ? PaletteNames::dark(m_palette) : PaletteNames::light(m_palette);
        const QRectF box = pictureRect();
        roundRect(painter, box, 10, hexColor(swatch.paper));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        auto bar = [&](qreal y, qreal width, qreal height, quint32 colour) {
            // The bars are mirrored by position: a 30-wide bar in the 52-wide picture starts 9
            // from the left, or at 52 - 9 - 30 = 13 in right-to-left layouts.
            const qreal x = rtl ? box.right() - 9 - width : box.left() + 9;
            roundRect(painter, QRectF(x, y, width, height), 1, hexColor(colour));
        };
        bar(box.top() + 11, 30, 3, swatch.ink);
        bar(box.top() + 11 + 3 + 5, 22, 2.5, swatch.ink3);
        bar(box.bottom() - 10 - 3, 26, 3, swatch.accent);
        if (isChecked())
            Paint::innerBorder(painter, box, 10, Theme::ink(), 2);
        else
            Paint::innerBorder(painter, box, 10, Paint::faded(Theme::ink(), 0.22), 1);
        paintTitle(painter);
    }

private:
    PaletteName m_palette;
};

} // namespace

AppearanceSettings::AppearanceSettings(Preferences& prefs, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* cards = SettingsParts::column(this);

    auto* mode = new SettingsCard(SettingsText::tr("Mode"));
    auto* modes = new QHBoxLayout;
    modes->setSpacing(14);
    QList<AppearanceSwatch*> modeSwatches;
    // follow() below pairs swatches with modes by index, so this order has to match its array.
    for (const AppearanceMode value : {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark}) {
        auto* swatch = new AppearanceSwatch(value, prefs);
        connect(swatch, &QAbstractButton::clicked, this, [&prefs, value] { prefs.setAppearance(value); });
        modeSwatches << swatch;
        modes->addWidget(swatch);
    }
    mode->content()->addLayout(modes);
    cards->addWidget(mode);

    auto* theme = new SettingsCard(SettingsText::tr("Theme"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(16);
    QList<PaletteSwatch*> paletteSwatches;
    int index = 0;
    for (const PaletteName palette : PaletteNames::allCases()) {
        auto* swatch = new PaletteSwatch(palette);
        connect(swatch, &QAbstractButton::clicked, this, [&prefs, palette] { prefs.setPalette(palette); });
        paletteSwatches << swatch;
        // Four to a row: index 5 lands in row 1, column 1.
        grid->addWidget(swatch, index / 4, index % 4);
        ++index;
    }
    for (int column = 0; column < 4; ++column)
        grid->setColumnStretch(column, 1);
    theme->content()->addLayout(grid);
    cards->addWidget(theme);

    auto* paper = new SettingsCard(SettingsText::tr("Paper"));
    QList<VeltoSegmented::Option> grains;
    for (const Grain grain : Grains::allCases())
        grains.append({Grains::toString(grain), Grains::title(grain)});
    auto* texture = new VeltoSegmented(grains, Grains::toString(prefs.grain()));
    texture->setObjectName(u"grain"_s);
    texture->setFixedWidth(220);
    // The options carry the grain's string form, which is parsed back here; a value that doesn't
    // parse leaves the preference as it was.
    texture->onSelect = [&prefs](const QVariant& value) {
        if (const auto grain = Grains::fromString(value.toString()))
            prefs.setGrain(*grain);
    };
    paper->content()->addWidget(new SettingsRow(SettingsText::tr("Texture"), std::nullopt, texture));
    cards->addWidget(paper);

    // Sets all the controls whichever preference changed. The swatch lists are copied in because
    // the lambda outlives the constructor; a palette swatch is matched by its place in allCases(),
    // the order in which the grid was filled.
    auto follow = [&prefs, modeSwatches, paletteSwatches, texture] {
        const AppearanceMode modes[] = {AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark};
        for (int i = 0; i < modeSwatches.size(); ++i)
            modeSwatches[i]->setSelected(modes[i] == prefs.appearance());
        for (int i = 0; i < paletteSwatches.size(); ++i)
            paletteSwatches[i]->setSelected(PaletteNames::allCases()[i] == prefs.palette());
        texture->setSelection(Grains::toString(prefs.grain()));
    };
    follow();
    // With `this` as the context the connections end with the page, so follow is not run for
    // swatches that went with it.
    for (auto changed : {&Preferences::appearanceChanged, &Preferences::paletteChanged, &Preferences::grainChanged})
        connect(&prefs, changed, this, follow);
}

} // namespace velto
