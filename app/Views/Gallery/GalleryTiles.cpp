/*
 * Draws the gallery's small pieces by hand: section titles, the new-note tile and button, the
 * offline pill, a bare text button and the two empty states. Most follow one pattern: sizeHint()
 * adds up font and icon measures, and paintEvent() walks through the same numbers again, so a
 * changed distance must be changed in both. Hover state drives a tween whose value, from 0 to 1,
 * blends colours and sizes at paint time. Clicks are passed to the callbacks given at
 * construction.
 */
#include "app/Views/Gallery/GalleryTiles.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/BrandMark.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/FocusRing.h"
#include "app/Kit/Icons.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Model/Format.h"
#include "app/Views/Gallery/GalleryText.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace velto {

// MARK: Section title

QFont SectionTitle::font()
{
    return Paint::systemFont(13, QFont::DemiBold);
}

qreal SectionTitle::height()
{
    // Rounded up, so a fractional line height doesn't cut into the text.
    return std::ceil(QFontMetricsF(font()).height());
}

qreal SectionTitle::baseline(const QRectF& box)
{
    const QFontMetricsF metrics(font());
    // Gives the baseline that the vertical centring in paint() leads to, so other text can line up
    // with the title. With ascent 12, descent 4 and a box from 0 to 20 it is 10 + 4 = 14, and the
    // text covers 2 to 18.
    return box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
}

void SectionTitle::paint(QPainter& painter, const QRectF& box, const QString& title, bool rtl)
{
    // The painter belongs to the caller, so its font and pen are put back at the end.
    painter.save();
    painter.setFont(font());
    painter.setPen(Theme::colors().inkSecondary);
    // Measured with the font set above; another font would cut the title too early or let it run
    // out of the box.
    const QString shown = QFontMetricsF(font()).elidedText(title, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignVCenter | Paint::leadingEdge(rtl) | Qt::TextSingleLine, shown);
    painter.restore();
}

// MARK: New tile

NewTile::NewTile(const QString& headline, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_headline(headline)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(GalleryText::tr("New Note"));
    m_hoverAmount.onChange = [this] { update(); };
    m_pressable = new PressableStyle(this, 0.975, 9);
    tip(this, QT_TRANSLATE_NOOP("Tip", "New note"), Command::newNote);
    // Calling an empty std::function throws, so without an action nothing is connected. Naming
    // this as the context ends the connection with the tile.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    Paint::followTheme(this);
}

void NewTile::setHeadline(const QString& headline)
{
    if (m_headline == headline)
        return;
    m_headline = headline;
    // A repaint is enough, as paintEvent() places the lines afresh from the headline each time.
    update();
}

void NewTile::setHover(bool hover)
{
    if (m_hover == hover)
        return;
    // The flag changes at once, so isHovered() answers correctly while the animated amount is
    // still on its way.
    m_hover = hover;
    m_hoverAmount.animateTo(hover ? 1 : 0, Motion::unlessReduced(this, Motion::fast));
}

void NewTile::enterEvent(QEnterEvent* event)
{
    setHover(true);
    QAbstractButton::enterEvent(event);
}

void NewTile::leaveEvent(QEvent* event)
{
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

bool NewTile::hitButton(const QPoint& pos) const
{
    // The same corner radius as the painted shape, so a click in the cut-off corners doesn't
    // count.
    return Paint::continuousRect(rect(), 14).contains(pos);
}

void NewTile::paintEvent(QPaintEvent*)
{
    const Theme::Colors& colors = Theme::colors();
    const qreal h = m_hoverAmount.value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_pressable->apply(p, rect());
    // Half the 1.5 pen lies outside the path it strokes, so the box is drawn in by 0.75 to keep
    // the line within the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const QPainterPath shape = Paint::continuousRect(box, 14);
    // At rest h is 0 and the fill is fully transparent; at full hover it reaches 0.07 of the
    // accent.
    p.fillPath(shape, Paint::faded(colors.accent, 0.07 * h));
    QPen dash(Paint::mix(Paint::faded(colors.inkTertiary, 0.55), Paint::faded(colors.accent, 0.8), h), 1.5);
    // Qt counts dashes in pen widths, so dividing by 1.5 gives dashes of 6 and spaces of 5.
    dash.setDashPattern({6 / 1.5, 5 / 1.5});
    dash.setMiterLimit(10);
    p.strokePath(shape, dash);

    const QFont plusFont = Paint::systemFont(22);
    const qreal plus = Icons::boxFor(22);
    const QFont headFont = BrandFont::font(16, 720, Format::isRTL());
    const QFont labelFont = Paint::systemFont(12.5, QFont::Medium);
    // Includes the 8 of space under the headline, so without a headline both vanish and the label
    // moves up to the plus.
    const qreal headHeight = m_headline.isEmpty() ? 0 : QFontMetricsF(headFont).height() + 8;
    const qreal labelHeight = QFontMetricsF(labelFont).height();
    // Centres plus, headline and label as one block. In a height of 196 with a plus of 24, a
    // headline of 28 and a label of 16, it starts at (196 - 24 - 8 - 28 - 16) / 2 = 60.
    qreal y = (height() - plus - 8 - headHeight - labelHeight) / 2;
    Icons::paint(p, QRectF((width() - plus) / 2, y, plus, plus), u"plus", colors.ink);
    y += plus + 8;
    p.setPen(colors.ink);
    if (!m_headline.isEmpty()) {
        p.setFont(headFont);
        p.drawText(QRectF(0, y, width(), headHeight - 8), Qt::AlignCenter, m_headline);
        y += headHeight;
    }
    p.setFont(labelFont);
    p.setPen(Paint::faded(colors.ink, 0.7 + 0.3 * h));
    p.drawText(QRectF(0, y, width(), labelHeight), Qt::AlignCenter, GalleryText::tr("New Note"));
}

// MARK: Offline pill

OfflinePill::OfflinePill(QWidget* parent)
    : QWidget(parent)
{
    // The text is painted rather than held by a label, so assistive tools learn it from this name
    // and the role below.
    setAccessibleName(GalleryText::tr("You’re offline"));
    Accessible::setRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Paint::followTheme(this);
}

QFont OfflinePill::font()
{
    return Paint::systemFont(12, QFont::Medium);
}

QSize OfflinePill::sizeHint() const
{
    const qreal text = QFontMetricsF(font()).horizontalAdvance(GalleryText::tr("You’re offline"));
    // From edge to edge: 10, the icon, 6, the text, 10. paintEvent() relies on this sum.
    return QSize(int(std::ceil(10 + Icons::boxFor(11) + 6 + text + 10)), 32);
}

void OfflinePill::paintEvent(QPaintEvent*)
{
    const Theme::Colors& colors = Theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Paint::continuousRect(rect(), 8), colors.fill);
    const qreal icon = Icons::boxFor(11);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF iconBox(rtl ? width() - 10 - icon : 10, (height() - icon) / 2, icon, icon);
    DuoIcon::paint(p, iconBox, u"wifi.slash", colors.inkSecondary, Theme::isDark(), QFont::Medium);
    p.setFont(font());
    p.setPen(colors.inkSecondary);
    // Taking away 26, the two edges and the inner space, and the icon leaves the text's width. At
    // width 100 with an icon of 12, that is 62: from 28 to 90 after the icon, or from 10 to 72
    // before an rtl icon at 78.
    const QRectF textBox = rtl ? QRectF(10, 0, width() - 26 - icon, height())
                               : QRectF(16 + icon, 0, width() - 26 - icon, height());
    p.drawText(textBox, Qt::AlignVCenter | Paint::leadingEdge(rtl), GalleryText::tr("You’re offline"));
}

// MARK: Text button

TextButton::TextButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , m_pressable(new PressableStyle(this, 0.95, 6))
{
    // Both sizeHint() and paintEvent() read text(), so it is the one source for what is measured
    // and drawn.
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Paint::followTheme(this);
}

QFont TextButton::font()
{
    return Paint::systemFont(12, QFont::Medium);
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // A point of room each side for the ring and any glyph that overhangs its advance.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())) + 2);
}

qreal TextButton::baseline() const
{
    // The 1 is the top half of the extra 2 in sizeHint(), and paintEvent() draws at this same
    // line.
    return 1 + QFontMetricsF(font()).ascent();
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_pressable->apply(p, rect());
    p.setFont(font());
    p.setPen(Theme::colors().inkSecondary);
    p.drawText(QPointF(1, baseline()), text());
}

// MARK: New note button

NewNoteButton::NewNoteButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(GalleryText::tr("New Note"));
    // The widget is larger than the circle it shows: 56 plus 20 on each side makes a square of 96.
    setFixedSize(sizeHint());
    m_hoverAmount.onChange = [this] { update(); };
    m_pressable = new PressableStyle(this, 0.92, -1);
    // The ring is drawn here, round the circle inside the shadow's margin.
    FocusRing::follow(this);
    tip(this, QT_TRANSLATE_NOOP("Tip", "New note"), Command::newNote);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    Paint::followTheme(this);
}

QSize NewNoteButton::sizeHint() const
{
    const int side = int(diameter) + 2 * room;
    return QSize(side, side);
}

QRectF NewNoteButton::circle() const
{
    return QRectF(room, room, diameter, diameter);
}

void NewNoteButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    m_hoverAmount.animateTo(1, Motion::unlessReduced(this, Motion::Curve::springy(0.3, 0.8)));
    QAbstractButton::enterEvent(event);
}

void NewNoteButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    m_hoverAmount.animateTo(0, Motion::unlessReduced(this, Motion::Curve::springy(0.3, 0.8)));
    QAbstractButton::leaveEvent(event);
}

bool NewNoteButton::hitButton(const QPoint& pos) const
{
    // Just the circle takes clicks, so the margin kept for the shadow doesn't act as a button. The
    // area stays at its resting size while hover enlarges the drawing.
    QPainterPath round;
    round.addEllipse(circle());
    return round.contains(pos);
}

void NewNoteButton::paintEvent(QPaintEvent*)
{
    const Theme::Colors& colors = Theme::colors();
    const qreal h = m_hoverAmount.value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_pressable->apply(p, rect());
    const qreal scale = 1 + 0.04 * h;
    // Moving the centre to the origin, scaling and moving back makes the circle grow evenly on all
    // sides; scaling alone would push it away from the top left corner.
    p.translate(circle().center());
    p.scale(scale, scale);
    p.translate(-circle().center());
    // Hover deepens the shadow: its alpha goes from 51 to 71 and its downward offset from 5 to 8.
    const Paint::Shadow shadow {QColor(0, 0, 0, qRound((0.2 + 0.08 * h) * 255)), 11 + 5 * h, {0, 5 + 3 * h}};
    Paint::shadow(p, circle(), diameter / 2, shadow);
    p.setPen(Qt::NoPen);
    p.setBrush(Paint::mix(colors.ink, Paint::faded(colors.ink, 0.86), h));
    p.drawEllipse(circle());
    DuoIcon::paint(p, circle().center(), 19, u"square.and.pencil", colors.paper, Theme::isDark(), QFont::Medium);
    // Drawn under the same transform as the circle, so the ring keeps to its edge during the hover
    // scale.
    if (FocusRing::shows(this))
        FocusRing::paint(p, circle(), diameter / 2);
}

// MARK: Live empty state

LiveEmpty::LiveEmpty(std::function<void()> join, QWidget* parent)
    : QWidget(parent)
    , m_join(new VeltoButton(GalleryText::tr("Join a Shared Note"), {VeltoButtonStyle::Kind::quiet, 30, false}, this))
{
    if (join)
        connect(m_join, &QAbstractButton::clicked, this, [join = std::move(join)] { join(); });
    Paint::followTheme(this);
}

namespace {
constexpr qreal liveIcon = 38;
qreal liveTitleHeight()
{
    // The font depends on the reading direction, so the height is measured on each call. Hint,
    // button position and painting share it and so agree on where the title ends.
    return QFontMetricsF(BrandFont::font(18, 720, Format::isRTL())).height();
}
} // namespace

QSize LiveEmpty::sizeHint() const
{
    // Icon, 14, title, 14, button: with a title of 22 and a button of 30 this is 38 + 14 + 22 + 14
    // + 30 = 118.
    return QSize(300, int(std::ceil(liveIcon + 14 + liveTitleHeight() + 14 + m_join->sizeHint().height())));
}

void LiveEmpty::resizeEvent(QResizeEvent*)
{
    const QSize button = m_join->sizeHint();
    // No layout manages the button, so it is placed by hand at each resize, centred and 14 under
    // the title that paintEvent() draws.
    m_join->setGeometry((width() - button.width()) / 2, int(liveIcon + 14 + liveTitleHeight() + 14), button.width(),
        button.height());
}

void LiveEmpty::paintEvent(QPaintEvent*)
{
    const Theme::Colors& colors = Theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF icon((width() - liveIcon) / 2, 0, liveIcon, liveIcon);
    // The second layer at 0.3 of the first.
    Icons::paint(p, icon, u"dot.radiowaves.left.and.right", Paint::faded(colors.ink, 0.3));
    // Drawn second, so the solid icon, inset by 4 to a box of 30, lies over the faint one of 38.
    Icons::paint(p, icon.adjusted(4, 4, -4, -4), u"dot.radiowaves.left.and.right", colors.ink);
    p.setFont(BrandFont::font(18, 720, Format::isRTL()));
    p.setPen(colors.ink);
    p.drawText(QRectF(0, liveIcon + 14, width(), liveTitleHeight()), Qt::AlignCenter, GalleryText::tr("Nothing live right now"));
}

// MARK: Search empty state

SearchEmpty::SearchEmpty(QWidget* parent)
    : QWidget(parent)
{
    // The widget is display only, so the mouse events over it aren't delivered to it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Paint::followTheme(this);
}

void SearchEmpty::setSearchText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    // The size hint doesn't depend on the text, so a repaint suffices and no new layout is asked
    // for.
    update();
}

QString SearchEmpty::line() const
{
    return GalleryText::tr("Nothing matches “%1”.").arg(m_text);
}

QSize SearchEmpty::sizeHint() const
{
    // Icon 28, 10, headline, 10, line. The 38 and 48 in paintEvent() are sums of these, so they
    // change together.
    const qreal h = 28 + 10 + QFontMetricsF(Paint::systemFont(15, QFont::DemiBold)).height() + 10
        + QFontMetricsF(Paint::systemFont(12.5)).height();
    return QSize(400, int(std::ceil(h)));
}

void SearchEmpty::paintEvent(QPaintEvent*)
{
    const Theme::Colors& colors = Theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Icons::paint(p, QRectF((width() - 28) / 2.0, 0, 28, 28), u"magnifyingglass", colors.inkTertiary, QFont::Light);
    const QFont head = Paint::systemFont(15, QFont::DemiBold);
    const qreal headHeight = QFontMetricsF(head).height();
    p.setFont(head);
    p.setPen(colors.inkSecondary);
    p.drawText(QRectF(0, 38, width(), headHeight), Qt::AlignCenter, GalleryText::tr("No results"));
    const QFont body = Paint::systemFont(12.5);
    p.setFont(body);
    p.setPen(colors.inkTertiary);
    // A long search text loses its middle, which keeps the sentence's opening words and its
    // closing quote in view.
    const QString text = QFontMetricsF(body).elidedText(line(), Qt::ElideMiddle, width());
    p.drawText(QRectF(0, 48 + headHeight, width(), QFontMetricsF(body).height()), Qt::AlignCenter, text);
}

} // namespace velto
