/*
 * Draws the button styles, the icon buttons and the whole icon set as reference sheets. The two
 * button screens fill a Board with captioned rows, send made-up pointer events to some controls,
 * let the clock run on and then grab the board. They share one manual clock, installed as the
 * scheduler for motion, and a reduced-motion override that is cleared before returning. The icon
 * sheet needs neither and paints straight into an image.
 */
#include "Screens.h"

#include "app/Views/DuoIcon.h"
#include "app/Views/FocusRing.h"
#include "app/Views/IconButton.h"
#include "app/Views/Icons.h"
#include "app/Views/Motion.h"
#include "app/Views/Paint.h"
#include "app/Views/VeltoButtonStyle.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace velto {
namespace {

// Every kit screen runs on a still clock, so hovered and pressed looks are
// drawn at rest.
ManualScheduler& stillClock()
{
    // The clock is made once, but it is installed again on every call, so a call also takes motion
    // back from a scheduler set elsewhere.
    static ManualScheduler clock;
    Motion::setScheduler(&clock);
    return clock;
}

// Must come after the hover and press events: changes they start are carried on by this step, and
// the grab then shows where they ended.
void settle()
{
    stillClock().advance(2);
}

// A sheet of paper holding captioned rows of controls.
class Board : public QWidget {
public:
    Board()
    {
        // Called for its side effect: the still clock is installed before any control is put on
        // the board.
        stillClock();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(14);
        m_column = column;
    }

    // Adds a line with its caption and hands back the layout for the caller to fill. The layout
    // belongs to the column. With the caption fixed at 110, controls in each row start at the same
    // place: 24 + 110 + 12 = 146 from the left.
    QHBoxLayout* row(const QString& caption)
    {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* label = new QLabel(caption);
        // Keeps a caption from being read as rich text, which a label otherwise guesses from its
        // content.
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(110);
        label->setFont(Paint::systemFont(11, QFont::Medium));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Theme::inkTertiary());
        label->setPalette(palette);
        line->addWidget(label);
        m_column->addLayout(line);
        return line;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::paperTexture());
    }

private:
    QVBoxLayout* m_column;
};

// Delivers the event directly, so it takes effect before this returns and needs no real pointer or
// window on screen.
void hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(widget, &enter);
}

// No release follows, so the button is still held down when the board is grabbed.
void press(QWidget* widget)
{
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(6, 6), QPointF(6, 6), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &down);
}

VELTO_SCREEN(kit_buttons)
{
    // The override is shared by the whole process. It is set before the controls are built and
    // reset with `nullopt` before returning, so later screens are not affected.
    Motion::overrideReduceMotion(true);
    Board board;
    using Kind = VeltoButtonStyle::Kind;
    const std::pair<Kind, const char*> kinds[] = {
        {Kind::primary, "primary"}, {Kind::quiet, "quiet"}, {Kind::destructive, "destructive"}, {Kind::plain, "plain"}};
    for (const auto& [kind, name] : kinds) {
        auto* line = board.row(QString::fromLatin1(name));
        auto* rest = new VeltoButton(QStringLiteral("Save Note"), {kind, 30, false});
        auto* hovered = new VeltoButton(QStringLiteral("Hovered"), {kind, 30, false});
        auto* pressed = new VeltoButton(QStringLiteral("Pressed"), {kind, 30, false});
        auto* disabled = new VeltoButton(QStringLiteral("Disabled"), {kind, 30, false});
        disabled->setEnabled(false);
        for (QWidget* w : {static_cast<QWidget*>(rest), static_cast<QWidget*>(hovered),
                           static_cast<QWidget*>(pressed), static_cast<QWidget*>(disabled)})
            line->addWidget(w);
        line->addStretch();
        hover(hovered);
        // The pointer enters before it presses, as it would in use; the pressed look is then drawn
        // with hover on as well.
        hover(pressed);
        press(pressed);
    }
    auto* wideRow = board.row(QStringLiteral("wide, 36 high"));
    wideRow->addWidget(new VeltoButton(QStringLiteral("Join Shared Note"), {Kind::primary, 36, true}));
    // The events above are sent while the rows are built, so one step here settles all of them.
    settle();
    const QImage image = screens::grab(board, QSize(620, 300));
    Motion::overrideReduceMotion(std::nullopt);
    return image;
}

VELTO_SCREEN(kit_icon_buttons)
{
    Motion::overrideReduceMotion(true);
    Board board;
    auto glyph = [](const char* name, qreal size = 14) {
        return duoGlyph(QString::fromLatin1(name), size, Tint(Theme::ink), Tint(Theme::inkSecondary), QFont::Medium);
    };
    auto* bar = board.row(QStringLiteral("bar icons 32"));
    const char* barIcons[] = {"person.2", "textformat", "pin", "trash", "person.badge.plus", "gearshape"};
    // The position picks the special cases: 1 ("textformat") sets a flag in the chip, 2 ("pin") is
    // hovered and 5 ("gearshape") is disabled. Reordering the names moves these looks to other
    // icons.
    int i = 0;
    for (const char* name : barIcons) {
        auto* button = new IconButton({32, IconShape::standard(), Tint(), Tint(Theme::fill), {}, i == 1, {}}, {},
                                      glyph(name));
        bar->addWidget(button);
        if (i == 2)
            hover(button);
        if (i == 5)
            button->setEnabled(false);
        ++i;
    }
    bar->addStretch();
    auto* outlined = board.row(QStringLiteral("outlined 30"));
    for (const char* name : {"folder.badge.plus", "bold", "italic", "underline", "strikethrough", "link"}) {
        // Compared as a `string_view` because `==` on two `const char*` would compare addresses,
        // not text.
        auto* button = new IconButton({30, IconShape::roundedSquare(8), Tint(Theme::fill), Tint(Theme::fill, 1.8),
                                       Tint(Theme::stroke), std::string_view(name) == "italic", {}},
                                      {}, glyph(name, 13));
        outlined->addWidget(button);
    }
    outlined->addStretch();
    auto* small = board.row(QStringLiteral("clear search 20"));
    auto* clear = new IconButton({20, IconShape::standard(), Tint(), Tint(Theme::fill), {}, false, {}}, {},
                                 duoGlyph(QStringLiteral("xmark.square.fill"), 12, Tint(Theme::inkTertiary),
                                          Tint(Theme::inkTertiary)));
    small->addWidget(clear);
    auto* hoveredClear = new IconButton({20, IconShape::standard(), Tint(), Tint(Theme::fill), {}, false, {}}, {},
                                        duoGlyph(QStringLiteral("xmark.square.fill"), 12, Tint(Theme::inkTertiary),
                                                 Tint(Theme::inkTertiary)));
    small->addWidget(hoveredClear);
    hover(hoveredClear);
    small->addStretch();
    settle();
    const QImage image = screens::grab(board, QSize(520, 190));
    Motion::overrideReduceMotion(std::nullopt);
    return image;
}

// Every icon of the set, outline over its faint fill, at two sizes.
VELTO_SCREEN(kit_icons)
{
    QStringList names;
    for (QDirIterator it(QStringLiteral(":/icons")); it.hasNext();) {
        // Takes the part after the last slash and drops four characters, so ":/icons/pin.svg"
        // becomes "pin". This counts on a dot and a three-letter extension.
        const QString name = it.next().section(u'/', -1).chopped(4);
        // A fill drawn on its own counts; the layers under outlines do not.
        if (!name.endsWith(QStringLiteral(".fill")) || !Icons::exists(name.chopped(5)))
            names << name;
    }
    // A directory iterator promises no order; sorting keeps the sheet the same from run to run.
    names.sort();
    const int columns = 6, cellW = 150, cellH = 64;
    // Rounds up: 13 names give 18 / 6 = 3 rows. No names give 0 rows and a null image, which the
    // program reports as a failed picture.
    const int rows = int((names.size() + columns - 1) / columns);
    // Twice the pixels with a ratio of 2, so everything below is placed in points.
    QImage image(QSize(columns * cellW, rows * cellH) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, columns * cellW, rows * cellH), Theme::paperTexture());
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < names.size(); ++i) {
        // Name 8 goes to column 2, row 1, at 300, 64.
        const QPointF origin((i % columns) * cellW, (i / columns) * cellH);
        DuoIcon::paint(p, origin + QPointF(24, 24), 20, names[i], Theme::ink(), Theme::isDark());
        DuoIcon::paint(p, origin + QPointF(62, 24), 13, names[i], Theme::inkSecondary(), Theme::isDark(),
                       QFont::Medium);
        p.setPen(Theme::inkTertiary());
        p.setFont(Paint::systemFont(9.5));
        // Starts 6 in and is 142 wide, so it ends at 148 of 150 and stays clear of the next cell.
        p.drawText(QRectF(origin + QPointF(6, 44), QSizeF(cellW - 8, 16)), Qt::AlignLeft | Qt::AlignVCenter,
                   names[i]);
    }
    return image;
}

} // namespace
} // namespace velto
