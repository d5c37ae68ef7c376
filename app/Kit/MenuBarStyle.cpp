/*
 * Draws and measures the items of the menus given to adopt(), on top of a fresh instance of the
 * application's style, which handles what is not overridden. sizeFromContents() reserves the
 * insets, icon slot and gaps that drawControl() later paints into, so the two must change
 * together. Whether the window is see-through is fixed at construction: it decides if the rounded
 * corners come from a translucent window or from a mask that eventFilter() renews.
 */
#include "app/Kit/MenuBarStyle.h"

#include "app/Kit/Icons.h"
#include "app/Kit/Paint.h"
#include "app/Kit/VeltoMenu.h"
#include "app/Model/Format.h"
#include "core/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

QStyle* desktopStyle()
{
    // Made anew by name because QProxyStyle takes ownership of its base style: given
    // QApplication::style() itself, it would take that object away from the application.
    return QStyleFactory::create(QApplication::style()->name());
}


// The text without its mnemonic marks, and where the marked letter stands
// in it (-1 for none); "&&" is a literal ampersand.
QString withoutMnemonic(const QString& text, qsizetype* marked)
{
    QString plain;
    *marked = -1;
    // "&File" gives "File" with the mark at 0, and "A&&B" gives "A&B" with -1. A single "&" at the
    // very end is dropped.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            plain += text[i];
        } else if (i + 1 < text.size()) {
            // The first marked letter wins; later marks are removed but not reported.
            if (text[i + 1] != u'&' && *marked < 0)
                *marked = plain.size();
            plain += text[++i];
        }
    }
    return plain;
}

bool joinsLetters(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
}

} // namespace

MenuBarStyle::MenuBarStyle(bool seeThrough, QObject* parent)
    : QProxyStyle(desktopStyle())
    , m_seeThrough(seeThrough)
{
    // The base constructor takes a style to wrap, not a parent, so the owner is set here.
    setParent(parent);
}

void MenuBarStyle::adopt(QMenu* menu)
{
    if (!menu)
        return;
    // setStyle() does not pass ownership: this object has to outlive the menu.
    menu->setStyle(this);
    menu->setFont(MenuMetrics::font());
    if (m_seeThrough)
        menu->setAttribute(Qt::WA_TranslucentBackground);
    else
        menu->installEventFilter(this);
}

bool MenuBarStyle::eventFilter(QObject* watched, QEvent* event)
{
    // An opaque window is cut to the card's rounded shape.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            const QPainterPath shape = Paint::continuousRect(QRectF(menu->rect()), panelRadius);
            // A mask keeps its shape when the window changes size, so it is cut again at each
            // resize and each show.
            menu->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
    }
    return QProxyStyle::eventFilter(watched, event);
}

void MenuBarStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_PanelMenu: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF frame(option->rect);
        // The panel draws both card and border, which is why PE_FrameMenu below draws nothing: a
        // frame from the base style would lie over this one.
        painter->fillPath(Paint::continuousRect(frame, panelRadius), Theme::card());
        Paint::innerBorder(*painter, frame, panelRadius, Paint::faded(Theme::ink(), 0.1));
        painter->restore();
        return;
    }
    case PE_FrameMenu:
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void MenuBarStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // Left unpainted so that the card drawn by the panel shows there.
    if (element == CE_MenuEmptyArea || element == CE_MenuTearoff)
        return;
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QRectF rect(item->rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        // Rounded down to a whole pixel, as antialiasing would smear the line over two rows: a
        // separator 10 tall at top 0 gives 4.5, drawn at 4.
        const qreal y = std::floor(rect.top() + (rect.height() - 1) / 2);
        painter->fillRect(QRectF(rect.left() + rowInset, y, rect.width() - 2 * rowInset, 1),
            Paint::faded(Theme::ink(), 0.1));
        painter->restore();
        return;
    }
    const bool rtl = item->direction == Qt::RightToLeft;
    const bool enabled = item->state & State_Enabled;
    // Multiplied into the painter's opacity rather than set, so a fade already in force is kept.
    // It dims all that follows in the row: check, shortcut, chevron and title.
    painter->setOpacity(painter->opacity() * (enabled ? 1 : 0.4));
    if (enabled && (item->state & State_Selected))
        painter->fillPath(Paint::continuousRect(rect, rowRadius), Paint::faded(Theme::ink(), 0.07));
    const QRectF content = rect.adjusted(rowInset, 0, -rowInset, 0);

    // The leading slot holds the check of a chosen item.
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
        const qreal side = Icons::boxFor(11.5);
        const QRectF slot = Paint::atEnd(content, iconSlot, false, rtl);
        Icons::paint(*painter, QRectF(slot.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
            u"checkmark", Theme::ink(), QFont::DemiBold);
    }

    // The accessory at the trailing end: the shortcut, else a submenu's chevron.
    const QString title = item->text.section(u'\t', 0, 0);
    // A menu item's text carries its shortcut after a tab. "Open\tCtrl+O" splits into "Open" and
    // "Ctrl+O"; without a tab this part is empty.
    const QString keys = item->text.section(u'\t', 1);
    qreal accessory = 0;
    if (!keys.isEmpty()) {
        const QFont& font = MenuMetrics::shortcutFont();
        // Rounded up so that the box is never narrower than the text. The same width is taken off
        // the title's room further down.
        accessory = std::ceil(QFontMetricsF(font).horizontalAdvance(keys));
        painter->save();
        painter->setFont(font);
        painter->setPen(Theme::inkTertiary());
        // One left-to-right unit, whatever the menu's direction: "Ctrl+=" never reads "=+Ctrl".
        painter->setLayoutDirection(Qt::LeftToRight);
        painter->drawText(Paint::atEnd(content, accessory, true, rtl), Qt::AlignVCenter | Qt::AlignAbsolute
                | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::TextSingleLine,
            Format::leftToRight(keys));
        painter->restore();
    } else if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        accessory = Icons::boxFor(10.5);
        const QRectF slot = Paint::atEnd(content, accessory, true, rtl);
        Icons::paint(*painter, QRectF(slot.left(), slot.center().y() - accessory / 2, accessory, accessory),
            rtl ? u"chevron.backward" : u"chevron.forward", Theme::inkTertiary(), QFont::DemiBold);
    }

    const qreal start = iconSlot + rowSpacing;
    // The title gets what the icon slot and the accessory leave. Left to right, a row from 0 to
    // 200 has its content from 10 to 190 and its title from 40; an accessory 40 wide ends the
    // title at 190 - 40 - 10 = 140.
    QRectF text = rtl ? content.adjusted(0, 0, -start, 0) : content.adjusted(start, 0, 0, 0);
    if (accessory > 0)
        text = rtl ? text.adjusted(accessory + rowSpacing, 0, 0, 0) : text.adjusted(0, 0, -accessory - rowSpacing, 0);
    painter->setFont(MenuMetrics::font());
    painter->setPen(Theme::ink());
    // The title still holds its "&" marks. Either flag keeps them from being drawn as ampersands;
    // the style hint decides only whether the letter is underlined.
    const int mnemonic = styleHint(SH_UnderlineShortcut, item, widget) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
    // The side is already chosen from rtl, so AlignAbsolute keeps Qt from mirroring it a second
    // time.
    painter->drawText(text,
        Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine | mnemonic,
        title);
    painter->restore();
}

QSize MenuBarStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return {size.width(), int(MenuMetrics::separatorHeight)};
    // The menu adds the widest shortcut's room after this.
    const QString title = item->text.section(u'\t', 0, 0);
    int width = int(std::ceil(QFontMetricsF(MenuMetrics::font()).horizontalAdvance(title)));
    // Both side insets, the icon slot and the gap after it: a title 80 wide needs 80 + 20 + 20 +
    // 10 = 130. The slot counts even when nothing is checked, so all titles start at the same
    // place.
    width += 2 * rowInset + iconSlot + rowSpacing;
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
        width += rowSpacing + int(std::ceil(Icons::boxFor(10.5)));
    // The gap between title and shortcut. It must stay at least rowSpacing, which drawControl()
    // keeps free there.
    if (item->text.contains(u'\t'))
        width += accessorySpacing;
    return {width, int(MenuMetrics::rowHeight)};
}

int MenuBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        // The panel width of 1 and this margin add up to MenuMetrics::padding, so a change to one
        // needs a change to the other.
        return int(MenuMetrics::padding) - 1;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void MenuBarStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
    bool enabled, const QString& text, QPalette::ColorRole textRole) const
{
    qsizetype marked = -1;
    const QString plain = withoutMnemonic(text, &marked);
    // Only a visible mnemonic in text with Arabic letters needs the separate underline; the rest
    // goes to the base style with its marks in place. TextHideMnemonic wins if both flags are set.
    if (!(flags & Qt::TextShowMnemonic) || (flags & Qt::TextHideMnemonic) || marked < 0
        || !joinsLetters(text)) {
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
        return;
    }
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, plain, textRole);

    // Where the one-line text stands in the rectangle, as Qt places it.
    QTextLayout layout(plain, painter->font());
    QTextOption direction;
    // The layout must run in the direction the painter used, or the letter's position would be
    // measured from the wrong side. Auto takes it from the text itself.
    direction.setTextDirection(painter->layoutDirection() == Qt::LayoutDirectionAuto
            ? (plain.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight)
            : painter->layoutDirection());
    layout.setTextOption(direction);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QFontMetricsF metrics(painter->font());
    const QRectF box(rect);
    // Turns leading and trailing into real sides: AlignLeft becomes AlignRight for right-to-left
    // text, unless AlignAbsolute is set.
    const Qt::Alignment align = visualAlignment(direction.textDirection(), Qt::Alignment(flags));
    const qreal width = line.naturalTextWidth();
    qreal left = box.left();
    if (align & Qt::AlignRight)
        left = box.right() + 1 - width;
    else if (align & Qt::AlignHCenter)
        left = box.left() + (box.width() - width) / 2;
    qreal top = box.top();
    if (align & Qt::AlignBottom)
        top = box.bottom() + 1 - metrics.height();
    else if (align & Qt::AlignVCenter)
        top = box.top() + (box.height() - metrics.height()) / 2;
    // The two edges of the marked letter, measured along the line. In right-to-left text the
    // second lies left of the first: 40 and 32 give an underline from 32, 8 wide, hence min() and
    // abs() below.
    const qreal from = line.cursorToX(int(marked));
    const qreal to = line.cursorToX(int(marked + 1));
    // Without a role the text was drawn in the painter's own pen, so the underline takes that too.
    const QColor ink = textRole == QPalette::NoRole
        ? painter->pen().color()
        : palette.color(enabled ? QPalette::Normal : QPalette::Disabled, textRole);
    // At least one pixel, or a small font's underline could fade away.
    const qreal thickness = std::max<qreal>(1, metrics.lineWidth());
    painter->fillRect(QRectF(left + std::min(from, to), top + metrics.ascent() + metrics.underlinePos(),
                          std::abs(to - from), thickness),
        ink);
}

int MenuBarStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    // Zero turns off the blink of a chosen item before its menu closes.
    if (hint == SH_Menu_FlashTriggeredItem)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace velto
