/*
 * Builds a line or grid of colour swatches and the small icon that names the kind of colour.
 * names() fixes the order, and both the constructor and setSelected() go by it, so a swatch's
 * index stands for its name throughout. Each swatch works out its colour through shade() when it
 * paints, so a change of appearance needs only a repaint. A click just hands the name to the pick
 * callback; the stored selection changes through setSelected().
 */
#include "app/Editor/ColorRow.h"

#include "app/Editor/FormatChip.h"
#include "app/Kit/Accessible.h"
#include "app/Kit/Paint.h"
#include "app/Kit/TipController.h"
#include "core/Document.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>

namespace velto {

namespace {

// Makes a translation key from a palette name: "red" becomes "Red". The result has to match an
// entry of swatchNames, or the text stays untranslated.
QString capitalised(const QString& name)
{
    return name.isEmpty() ? name : name.left(1).toUpper() + name.mid(1);
}


} // namespace

// The empty entry comes first, so index 0 clears the colour and the inks start at index 1.
QList<std::optional<QString>> ColorRow::names()
{
    QList<std::optional<QString>> list{std::nullopt};
    for (InkColor ink : InkColors::allCases())
        list.append(InkColors::toString(ink));
    return list;
}

// Two empty values compare equal, so the clearing swatch is marked when no colour is set.
bool ColorRow::isSelected(const std::optional<QString>& name, const std::optional<QString>& selected)
{
    return name == selected;
}

// The swatches' names as the translation tools find them; the code makes
// them from the palette's names.
[[maybe_unused]] constexpr const char* swatchNames[] = {
    QT_TRANSLATE_NOOP("Tip", "Default"),
    QT_TRANSLATE_NOOP("Tip", "None"),
    QT_TRANSLATE_NOOP("Tip", "Default color"),
    QT_TRANSLATE_NOOP("Tip", "No highlight"),
    QT_TRANSLATE_NOOP("Tip", "Gray"),
    QT_TRANSLATE_NOOP("Tip", "Red"),
    QT_TRANSLATE_NOOP("Tip", "Orange"),
    QT_TRANSLATE_NOOP("Tip", "Yellow"),
    QT_TRANSLATE_NOOP("Tip", "Lime"),
    QT_TRANSLATE_NOOP("Tip", "Green"),
    QT_TRANSLATE_NOOP("Tip", "Teal"),
    QT_TRANSLATE_NOOP("Tip", "Blue"),
    QT_TRANSLATE_NOOP("Tip", "Indigo"),
    QT_TRANSLATE_NOOP("Tip", "Purple"),
    QT_TRANSLATE_NOOP("Tip", "Pink"),
    QT_TRANSLATE_NOOP("Tip", "Brown"),
};

// Returns the untranslated key; the constructor looks it up in the "Tip" context.
QString ColorRow::tipKey(const std::optional<QString>& name, Kind kind)
{
    if (!name)
        return kind == Kind::text ? QStringLiteral("Default") : QStringLiteral("None");
    return capitalised(*name);
}

QString ColorRow::accessibleLabel(const std::optional<QString>& name, Kind kind)
{
    if (!name)
        return kind == Kind::text ? QStringLiteral("Default color") : QStringLiteral("No highlight");
    return capitalised(*name);
}

// The order of the tests matters. A highlight on a dark row takes the dark text shade and ignores
// noteDark, so dark = true with noteDark = false still gives textColor(name, true). Otherwise
// noteDark decides if it is set, and without it the theme's own default applies.
std::optional<QColor> ColorRow::shade(const std::optional<QString>& name, Kind kind, bool dark,
                                      std::optional<bool> noteDark)
{
    if (!name)
        return std::nullopt;
    const bool highlight = kind == Kind::highlight;
    if (dark && highlight)
        return Theme::textColor(*name, true);
    if (noteDark)
        return highlight ? Theme::highlightColor(*name, *noteDark) : Theme::textColor(*name, *noteDark);
    return highlight ? Theme::highlightColor(*name) : Theme::textColor(*name);
}

ColorRow::ColorRow(std::optional<QString> selected, Kind kind, bool dark, std::optional<bool> noteDark, bool wraps,
                   Pick pick, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_dark(dark)
    , m_noteDark(noteDark)
    , m_selected(std::move(selected))
{
    // Named, so that a reader tells a text colour from the highlight of the
    // same name; one stop for Tab, the arrows moving among the swatches.
    Accessible::setKeyGroup(this);
    setAccessibleName(kind == Kind::text ? QCoreApplication::translate("Velto", "Text Color")
                                         : QCoreApplication::translate("Velto", "Highlight"));
    // Just one of grid and line is made, and the later tests of grid tell which.
    QGridLayout* grid = wraps ? new QGridLayout(this) : nullptr;
    QHBoxLayout* line = wraps ? nullptr : new QHBoxLayout(this);
    QLayout* layout = wraps ? static_cast<QLayout*>(grid) : line;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing));
    const QList<std::optional<QString>> all = names();
    for (int i = 0; i < all.size(); ++i) {
        const std::optional<QString> name = all[i];
        // Captures the name by value, as the loop variable is gone by the time of painting, but
        // reads m_dark and m_noteDark through this, so it sees their current values.
        auto content = [this, name](QPainter& p, const QRectF& box, const QColor&, bool on) {
            const QColor mark = m_dark ? QColor(Qt::white) : Theme::colors().ink;
            // A square of 16 in a swatch of 22 leaves 3 on each side, which keeps the selection
            // border clear of the colour.
            const QRectF chip(box.center().x() - 8, box.center().y() - 8, 16, 16);
            const std::optional<QColor> colour = shade(name, m_kind, m_dark, m_noteDark);
            if (on)
                Paint::innerBorder(p, box, 6, Paint::faded(mark, 0.7), 1.5);
            if (m_kind == Kind::text) {
                p.fillPath(Paint::continuousRect(chip, 4), colour ? *colour : Paint::faded(mark, 0.85));
                return;
            }
            // The clearing swatch has no fill, so its outline is stronger to stay visible.
            Paint::innerBorder(p, chip, 4, Paint::faded(mark, name ? 0.12 : 0.35), 1);
            if (colour)
                p.fillPath(Paint::continuousRect(chip, 4), *colour);
            if (!name) {
                p.save();
                // Moving the origin to the centre first makes the bar turn about the middle of the
                // swatch. Half its length is 9, which at 45 degrees reaches about 6.4 across and
                // down, inside the chip's 8.
                p.translate(box.center());
                p.rotate(45);
                p.fillRect(QRectF(-0.6, -9, 1.2, 18), Paint::faded(mark, 0.4));
                p.restore();
            }
        };
        // Both colours are transparent, so what shows is what content paints.
        auto colors = [](bool, bool) { return FormatChip::Look{Qt::transparent, Qt::transparent}; };
        auto* chip = new FormatChip(QSizeF(swatch, swatch), 6, 0.88, colors, content,
                                    [this, name, pick] {
                                        if (pick)
                                            pick(name);
                                    },
                                    this);
        Accessible::setToggle(chip);
        chip->setOn(isSelected(name, m_selected));
        const QString key = tipKey(name, kind);
        // The temporary UTF-8 bytes live until the end of the whole call, so the pointer stays
        // valid for the lookup.
        tipText(chip, QCoreApplication::translate("Tip", key.toUtf8().constData()));
        chip->setAccessibleName(QCoreApplication::translate("Tip", accessibleLabel(name, kind).toUtf8().constData()));
        m_swatches.append(chip);
        if (grid) {
            // The point holds the column in x and the row in y, while addWidget takes the row
            // first: index 9 gives (2, 1), so row 1, column 2.
            const QPoint at = cell(i);
            grid->addWidget(chip, at.y(), at.x(), Qt::AlignLeading | Qt::AlignTop);
        } else {
            line->addWidget(chip, 0, Qt::AlignVCenter);
        }
    }
    if (grid) {
        // Fixed columns at the leading edge; the rest of the width stays empty.
        for (int c = 0; c < gridColumns; ++c)
            grid->setColumnMinimumWidth(c, int(swatch));
        // Column 7 is one past the last swatch column, so it takes the spare width without moving
        // a swatch.
        grid->setColumnStretch(gridColumns, 1);
    } else {
        line->addStretch(1);
    }
}

// Needs m_swatches to be in the order of names(), as the constructor leaves it.
void ColorRow::setSelected(const std::optional<QString>& selected)
{
    m_selected = selected;
    const QList<std::optional<QString>> all = names();
    for (int i = 0; i < m_swatches.size(); ++i)
        m_swatches[i]->setOn(isSelected(all[i], m_selected));
}

void ColorRow::setNoteDark(std::optional<bool> noteDark)
{
    if (noteDark == m_noteDark)
        return;
    m_noteDark = noteDark;
    // A repaint is enough, since the paint callback asks for the shade anew.
    for (FormatChip* chip : m_swatches)
        chip->update();
}

ColorKindIcon::ColorKindIcon(ColorRow::Kind kind, bool dark, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_dark(dark)
{
    setFixedSize(20, 20);
    // Mouse events pass through to whatever lies beneath the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColorKindIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QColor glyph = m_dark ? Paint::faded(Qt::white, 0.85) : Theme::colors().ink;
    if (m_kind == ColorRow::Kind::text) {
        const QFont font = Paint::systemFont(12.5, QFont::Bold);
        const QFontMetricsF metrics(font);
        // Takes the letter's height as three quarters of the ascent, then centres letter, gap of
        // 1.5 and bar of 3 as one block. With an ascent of 12 the letter is 9 and the block 13.5,
        // so top is 3.25 in the box of 20.
        const qreal letter = metrics.ascent() * 0.75;
        const qreal height = letter + 1.5 + 3;
        const qreal top = box.center().y() - height / 2;
        p.setFont(font);
        p.setPen(glyph);
        // Text is laid out from the ascent line, so the rectangle is raised by the space above the
        // letter. With an ascent of 12 it starts at 0.25, the baseline falls at 12.25 and the bar
        // begins at 13.75.
        p.drawText(QRectF(box.left(), top - (metrics.ascent() - letter), box.width(), metrics.height()),
                   Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("A"));
        const QColor red = Theme::textColor(u"red").value_or(QColor(Qt::red));
        p.fillPath(Paint::continuousRect(QRectF(box.center().x() - 6, top + letter + 1.5, 12, 3), 1), red);
        return;
    }
    const QRectF tile(box.center().x() - 9, box.center().y() - 9, 18, 18);
    // Follows the rule of shade(): on a dark background the highlight is shown in the dark text
    // shade.
    const std::optional<QColor> yellow = m_dark ? Theme::textColor(u"yellow", true) : Theme::highlightColor(u"yellow");
    p.fillPath(Paint::continuousRect(tile, 5), yellow.value_or(QColor(Qt::yellow)));
    p.setFont(Paint::systemFont(11.5, QFont::Bold));
    p.setPen(m_dark ? Paint::faded(Qt::black, 0.85) : Theme::colors().ink);
    p.drawText(tile, Qt::AlignCenter, QStringLiteral("A"));
}

} // namespace velto
