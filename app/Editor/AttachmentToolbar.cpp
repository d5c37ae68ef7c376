/*
 * Holds the attachment bar's model, its placement rule, its widgets and the stage that plays a
 * moving picture. The toolbar builds its buttons once and refreshes them whenever the model calls
 * onChange; clicks go to the model, which passes them to the editor's callbacks. The host wraps
 * the toolbar in a panel with a transparent margin and runs three tweens, for opacity, entrance
 * and position. Keyboard focus is a value in the model, drawn as a ring, and the widgets never
 * take the real focus from the text.
 */
#include "app/Editor/AttachmentToolbar.h"
#include "app/Kit/Accessible.h"

#include "app/Editor/MediaChrome.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Panels.h"
#include "app/Kit/Pressable.h"
#include "app/Model/Format.h"
#include "core/Theme.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velto {

using ObjectBarItem = AttachmentBarModel::BarItem;

namespace {

// Marked here for translation and translated in refresh() under the same "Tip" context, so a
// change of language is picked up.
const char* const narrowerHint = QT_TRANSLATE_NOOP("Tip", "Make it narrower to align it");

} // namespace

// MARK: Model

AttachmentBarModel::AttachmentBarModel() = default;
AttachmentBarModel::~AttachmentBarModel() = default;

// Keeps the order of allItems. Remove is added without a condition, so the list isn't empty, and
// moveFocus relies on that when it takes the first or last.
QList<ObjectBarItem> AttachmentBarModel::enabledItems() const
{
    QList<ObjectBarItem> items;
    for (ObjectBarItem item : allItems) {
        switch (item) {
        case ObjectBarItem::alignStart:
        case ObjectBarItem::alignCenter:
        case ObjectBarItem::alignEnd:
            if (!m_fullWidth)
                items.append(item);
            break;
        case ObjectBarItem::width:
            if (!m_isFile)
                items.append(item);
            break;
        case ObjectBarItem::save:
            if (m_canSave)
                items.append(item);
            break;
        case ObjectBarItem::remove:
            items.append(item);
            break;
        }
    }
    return items;
}

// Steps through the enabled items alone. With three of them, +1 from index 2 gives 3: wrapping
// turns that into 0, otherwise the focus is cleared.
void AttachmentBarModel::moveFocus(int by, bool wraps)
{
    const QList<ObjectBarItem> enabled = enabledItems();
    const qsizetype count = enabled.size();
    // An item that has been disabled since it got the focus isn't found and gives -1, so it is
    // treated like no focus: forward enters at the first item, backward at the last.
    const qsizetype at = m_focus ? enabled.indexOf(*m_focus) : -1;
    if (at < 0) {
        setFocus(by < 1 ? enabled.last() : enabled.first());
        return;
    }
    const qsizetype to = at + by;
    if (to >= 0 && to < count)
        setFocus(enabled[to]);
    else if (wraps)
        setFocus(enabled[((to % count) + count) % count]);
    else
        setFocus(std::nullopt);
}

// Serves clicks and keys alike and checks again that the item is usable, so a disabled item does
// nothing whichever way it is reached.
void AttachmentBarModel::activate(ObjectBarItem item)
{
    switch (item) {
    case ObjectBarItem::alignStart:
    case ObjectBarItem::alignCenter:
    case ObjectBarItem::alignEnd:
        if (m_fullWidth || !onAlign)
            return;
        // Centre is passed on as no alignment, the same form the media attribute uses.
        onAlign(item == ObjectBarItem::alignStart ? std::optional(MediaAlign::start)
                : item == ObjectBarItem::alignEnd ? std::optional(MediaAlign::end)
                                            : std::nullopt);
        return;
    case ObjectBarItem::width:
        openWidthMenu();
        return;
    case ObjectBarItem::save:
        if (m_canSave && onSave)
            onSave();
        return;
    case ObjectBarItem::remove:
        if (onDelete)
            onDelete();
        return;
    }
}

std::vector<MenuEntry> AttachmentBarModel::widthMenu() const
{
    std::vector<MenuEntry> entries;
    for (double width : widths) {
        MenuRow row;
        row.title = Format::percent(width);
        // The tolerance ticks a nearby width too: a fraction of 0.495 ticks 0.5, while 0.52
        // doesn't.
        row.checked = std::abs(m_fraction - width) < 0.01;
        // The menu may outlive the editor.
        row.action = m_lifetime.bind([this, width] {
            if (onWidth)
                onWidth(width);
        });
        entries.push_back(MenuEntry::makeRow(std::move(row)));
    }
    return entries;
}

void AttachmentBarModel::openWidthMenu()
{
    // The toolbar sets the box's view to its width button and clears it when destroyed. Without a
    // window to anchor to, no menu opens.
    const AnchorBox::Place place = widthBox.rect();
    KitServices* kit = KitServices::of(widthBox.view);
    if (!place.window || !kit)
        return;
    kit->menus.present(widthMenu(), place.rect, place.window);
}

// MARK: Placement

std::optional<AttachmentBarPlacement> AttachmentBarLayout::place(const QRectF& m, const QSizeF& b, const QRectF& v)
{
    // Media wholly above or below the visible area gets no bar; merely touching an edge counts as
    // outside.
    if (m.bottom() <= v.top() || m.top() >= v.bottom())
        return std::nullopt;
    const qreal lo = v.left() + 8;
    const qreal hi = v.right() - 8 - b.width();
    // Centred on the media but kept 8 from the sides: in a view 600 wide, a bar of 200 over a
    // centre at 550 moves from 450 to 392. If the view is too narrow, hi falls below lo, which
    // std::clamp doesn't allow, so the left limit is taken.
    const qreal x = lo <= hi ? std::clamp(m.center().x() - b.width() / 2, lo, hi) : lo;
    // Above is preferred. With the view starting at 0, media at 100 and a bar 40 high give 50,
    // which fits; media at 30 would give -20, which doesn't.
    if (m.top() - 10 - b.height() >= v.top() + 8)
        return AttachmentBarPlacement {{x, m.top() - 10 - b.height()}};
    // Below is tried next, if the media is no taller than the view. A bottom edge at 230 in a view
    // of 500 puts a bar of 40 at 240, ending at 280, within the limit of 492.
    if (v.height() >= m.height() && m.bottom() + 10 + b.height() <= v.bottom() - 8)
        return AttachmentBarPlacement {{x, m.bottom() + 10}};
    // Otherwise the bar lies over the media near the top of the view. That is 10 down as a rule,
    // and 8 in a view so low that a bar placed at 10 would come too near the bottom.
    return AttachmentBarPlacement {{x, std::min(v.top() + 10, std::max(v.top() + 8, v.bottom() - 8 - b.height()))}};
}

// MARK: Glyph

void AlignGlyph::paint(QPainter& painter, const QRectF& box, Side side, const QColor& color)
{
    const qreal size = 20;
    const QPointF origin(box.center().x() - size / 2, box.center().y() - size / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const qreal length = lines[i].length;
        // Lines shorter than the full 15 shift within it: a line of 9 moves by 0 for left, 3 for
        // centre and 6 for right.
        const qreal shift = side == Side::left ? 0 : side == Side::center ? (15 - length) * 0.5 : 15 - length;
        const qreal x = origin.x() + (size - 15) * 0.5 + shift;
        // Measured from the top of the 20-unit square, the lines lie at 5, 8.33, 11.67 and so on.
        const qreal y = origin.y() + (size - 12) * 0.5 + 1 + qreal(i) * 10 / 3;
        QPen pen(Paint::faded(color, lines[i].strong ? 1 : 0.38), 1.7, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawLine(QPointF(x, y), QPointF(x + length, y));
    }
    painter.restore();
}

// MARK: Toolbar

namespace {

QString label(ObjectBarItem item)
{
    switch (item) {
    case ObjectBarItem::alignStart:
        return QCoreApplication::translate("Tip", "Align start");
    case ObjectBarItem::alignCenter:
        return QCoreApplication::translate("Tip", "Align center");
    case ObjectBarItem::alignEnd:
        return QCoreApplication::translate("Tip", "Align end");
    case ObjectBarItem::width:
        return QCoreApplication::translate("Tip", "Width");
    case ObjectBarItem::save:
        return QCoreApplication::translate("Tip", "Save a Copy");
    case ObjectBarItem::remove:
        return QCoreApplication::translate("Tip", "Delete");
    }
    return {};
}

// The width as a percentage and a small chevron, over a hover fill.
class WidthButton final : public QAbstractButton {
public:
    WidthButton(AttachmentBarModel& model, QWidget* parent)
        : QAbstractButton(parent)
        , m_model(model)
    {
        // A click must not take the keyboard focus from the text.
        setFocusPolicy(Qt::NoFocus);
        new PressableStyle(this, 0.94, 8);
        m_hover.onChange = [this] { update(); };
        connect(this, &QAbstractButton::clicked, this, [this] { m_model.openWidthMenu(); });
    }

    // Padding of 11 on both sides, a gap of 4 and a chevron of 8 around the text: a percentage 30
    // wide gives 64. Rounding the text width up keeps it from being squeezed.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        const qreal text = std::ceil(metrics.horizontalAdvance(Format::percent(m_model.fraction())));
        return QSize(int(11 + text + 4 + 8 + 11), 32);
    }
    // Hides QWidget::font(), so measuring and painting in this class use the same font.
    QFont font() const { return Paint::systemFont(12.5, QFont::DemiBold); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (const qreal hover = m_hover.value(); hover > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(Paint::faded(Theme::fill(), hover));
            p.drawPath(Paint::continuousRect(QRectF(rect()), 8));
        }
        const QString text = Format::percent(m_model.fraction());
        const QFontMetricsF metrics(font());
        const qreal textWidth = metrics.horizontalAdvance(text);
        const qreal rowWidth = textWidth + 4 + 8;
        // In a right-to-left layout the chevron comes first and the text starts 12 further on,
        // past the chevron and its gap.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        qreal x = (width() - rowWidth) / 2;
        const QRectF textBox(rtl ? x + 12 : x, 0, textWidth, height());
        const QRectF chevron(rtl ? x : x + textWidth + 4, 0, 8, height());
        p.setFont(font());
        p.setPen(Theme::ink());
        p.drawText(textBox, Qt::AlignCenter, text);
        DuoIcon::paint(p, chevron.center(), 8, u"chevron.down", Paint::faded(Theme::ink(), 0.7), Theme::isDark(),
                       QFont::Bold);
    }
    void enterEvent(QEnterEvent* event) override
    {
        m_hover.animateTo(1, Motion::unlessReduced(this, Motion::fast));
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_hover.animateTo(0, Motion::unlessReduced(this, Motion::fast));
        QAbstractButton::leaveEvent(event);
    }

private:
    AttachmentBarModel& m_model;
    Tween m_hover {this, 0};
};

// The bar's own focus ring around the focused item; takes no pointer.
class FocusRingOverlay final : public QWidget {
public:
    FocusRingOverlay(std::function<QRect()> target, QWidget* parent)
        : QWidget(parent)
        , m_target(std::move(target))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Asked for at each paint, so a change of focus or layout needs just an update of this
        // overlay. A null rectangle draws nothing.
        const QRect target = m_target();
        if (target.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ring's outer edge lies 3 outside the button. The path is drawn 1 further in, because
        // a pen of width 2 spreads 1 to either side of it.
        const QRectF ring = QRectF(target).adjusted(-3, -3, 3, 3);
        p.setPen(QPen(Paint::faded(Theme::ink(), 0.85), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(Paint::continuousRect(ring.adjusted(1, 1, -1, -1), 10));
    }

private:
    std::function<QRect()> m_target;
};

QWidget* separator(QWidget* parent)
{
    auto* line = new QWidget(parent);
    // The line itself is 1 wide with 4 of space on either side, which is why the filter paints at
    // x = 4.
    line->setFixedSize(1 + 8, 18);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    struct SeparatorPaint final : QObject {
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            auto* widget = static_cast<QWidget*>(watched);
            QPainter p(widget);
            p.fillRect(QRectF(4, 0, 1, 18), Paint::faded(Theme::ink(), 0.12));
            // Reporting the event as handled keeps the widget's own painting from running. Events
            // of other kinds pass through.
            return true;
        }
    };
    // The line owns its filter, so both go together.
    line->installEventFilter(new SeparatorPaint(line));
    return line;
}

} // namespace

AttachmentToolbar::AttachmentToolbar(AttachmentBarModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setLayoutDirection(Format::isRTL() ? Qt::RightToLeft : Qt::LeftToRight);
    setLocale(Format::locale());
    auto* row = new QHBoxLayout(this);
    // The margin of 4 leaves room for the focus ring, which reaches 3 beyond a button and would be
    // clipped at the toolbar's edge.
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    // Ties the toolbar's size to its layout, so it shrinks when the width button is hidden for a
    // file.
    row->setSizeConstraint(QLayout::SetFixedSize);

    const auto iconChip = [](bool selected) {
        return IconChip {32, IconShape::roundedSquare(8), Tint(), Tint(Theme::fill), std::nullopt, selected,
                         Tint(Theme::ink)};
    };
    for (ObjectBarItem item : AttachmentBarModel::allItems) {
        QWidget* button = nullptr;
        if (item == ObjectBarItem::width) {
            row->addWidget(m_separators.emplace_back(separator(this)), 0, Qt::AlignVCenter);
            button = new WidthButton(m_model, this);
            // Anchors the width menu to this button; the destructor takes it back.
            m_model.widthBox.view = button;
        } else if (item == ObjectBarItem::save || item == ObjectBarItem::remove) {
            if (item == ObjectBarItem::save)
                row->addWidget(m_separators.emplace_back(separator(this)), 0, Qt::AlignVCenter);
            const bool save = item == ObjectBarItem::save;
            // The glyph closure is made before the button it asks about, so it looks through this
            // holder, filled in afterwards. The guarded pointer inside doesn't keep the button
            // alive.
            auto owner = std::make_shared<QPointer<QWidget>>();
            IconGlyph glyph = [owner, save](QPainter& p, const QRectF& box, bool) {
                const QColor tint = save ? Theme::ink() : Theme::textColor(u"red").value_or(QColor(0xff, 0x3b, 0x30));
                const bool enabled = !*owner || (*owner)->isEnabled();
                DuoIcon::paint(p, box.center(), 15, save ? u"square.and.arrow.down" : u"trash",
                               Paint::faded(tint, enabled ? 1 : 0.4), Theme::isDark());
            };
            auto* icon = new IconButton(iconChip(false), [this, item] { m_model.activate(item); }, glyph, this);
            *owner = icon;
            button = icon;
        } else {
            auto owner = std::make_shared<QPointer<IconButton>>();
            IconGlyph glyph = [owner, item, this](QPainter& p, const QRectF& box, bool hovered) {
                const IconButton* self = *owner;
                const bool selected = self && self->isSelected();
                AlignGlyph::Side side = AlignGlyph::Side::center;
                // Start is drawn on the left in a left-to-right paragraph and on the right
                // otherwise, and end the reverse. The direction is the model's, read at each
                // paint, and may differ from that of the toolbar's own row.
                if (item != ObjectBarItem::alignCenter)
                    side = (item == ObjectBarItem::alignStart) != m_model.rtl() ? AlignGlyph::Side::left
                                                                          : AlignGlyph::Side::right;
                const QColor color = selected ? Theme::paper() : hovered ? Theme::ink() : Theme::inkSecondary();
                AlignGlyph::paint(p, box, side, Paint::faded(color, self && !self->isEnabled() ? 0.4 : 1));
            };
            auto* icon = new IconButton(iconChip(false), [this, item] { m_model.activate(item); }, glyph, this);
            *owner = icon;
            button = icon;
        }
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(label(item));
        // button() and refresh() index this list by the item's enum value, so allItems must run in
        // enum order with no gaps.
        m_buttons.append(button);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    // Covers the whole toolbar as one child above the buttons, rather than having each button draw
    // its own ring. A hidden button gets none.
    m_ring = new FocusRingOverlay(
        [this]() -> QRect {
            const std::optional<ObjectBarItem> focus = m_model.focus();
            QWidget* target = focus ? this->button(*focus) : nullptr;
            return target && target->isVisible() ? target->geometry() : QRect();
        },
        this);
    refresh();
}

// The model is held by reference and lives on without the toolbar, so the callback and the anchor
// that point here are cleared.
AttachmentToolbar::~AttachmentToolbar()
{
    m_model.onChange = nullptr;
    m_model.widthBox.view = nullptr;
}

QWidget* AttachmentToolbar::button(ObjectBarItem item) const
{
    QWidget* found = m_buttons[int(item)];
    // For a file the width button still exists but counts as absent, so callers must expect null.
    return item == ObjectBarItem::width && m_model.isFile() ? nullptr : found;
}

// Brings every button in line with the model. It runs once at the end of the constructor and then
// on each onChange, so it must be harmless to repeat.
void AttachmentToolbar::refresh()
{
    m_model.onChange = [this] { refresh(); };
    const bool full = m_model.fullWidth();
    for (ObjectBarItem item : {ObjectBarItem::alignStart, ObjectBarItem::alignCenter, ObjectBarItem::alignEnd}) {
        auto* icon = static_cast<IconButton*>(m_buttons[int(item)]);
        // At full width no alignment shows as selected, whatever is stored. Otherwise centre is
        // selected when the model has no alignment.
        const bool selected = !full
            && ((item == ObjectBarItem::alignStart && m_model.align() == MediaAlign::start)
                || (item == ObjectBarItem::alignEnd && m_model.align() == MediaAlign::end)
                || (item == ObjectBarItem::alignCenter && !m_model.align()));
        icon->setSelected(selected);
        icon->setEnabled(!full);
        tipText(icon, full ? QCoreApplication::translate("Tip", narrowerHint) : label(item));
        // The reason for the disabled state is given to assistive tools too, and cleared again
        // once aligning is possible.
        icon->setAccessibleDescription(full ? QCoreApplication::translate("Tip", narrowerHint) : QString());
        icon->update();
    }
    QWidget* width = m_buttons[int(ObjectBarItem::width)];
    width->setVisible(!m_model.isFile());
    m_separators[0]->setVisible(true);
    // With the width button hidden for a file, the first separator alone divides alignment from
    // saving; a second would stand right beside it.
    m_separators[1]->setVisible(!m_model.isFile());
    // The percentage may have become longer or shorter, as from 50% to 100%, so the layout must
    // ask for the size hint again.
    width->updateGeometry();
    width->setAccessibleDescription(Format::percent(m_model.fraction()));
    tipText(width, label(ObjectBarItem::width));
    width->update();
    QWidget* save = m_buttons[int(ObjectBarItem::save)];
    save->setEnabled(m_model.canSave());
    tipText(save, label(ObjectBarItem::save));
    save->update();
    tipText(m_buttons[int(ObjectBarItem::remove)], label(ObjectBarItem::remove));
    if (layout())
        layout()->activate();
    adjustSize();
    // The ring overlay isn't in the layout, so it is resized by hand and raised to stay above the
    // buttons.
    m_ring->setGeometry(rect());
    m_ring->raise();
    m_ring->update();
}

// MARK: Host

namespace {

// Assistive tools hear the bar as a toolbar, not as a plain group.
QAccessibleInterface* attachmentToolsAccessible(const QString& className, QObject* object)
{
    // Answers for the plain class name QWidget, and the cast picks the bar's host out of other
    // widgets. Null leaves the rest to Qt's other factories.
    if (className == u"QWidget" && dynamic_cast<AttachmentBarHost*>(object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ToolBar);
    return nullptr;
}

} // namespace

AttachmentBarHost::AttachmentBarHost(AttachmentBarModel& model, QWidget* parent)
    : QWidget(parent)
    , m_toolbar(new AttachmentToolbar(model, this))
{
    // Accessibility factories apply to the whole process, so a static initialiser installs this
    // one just once, however many hosts are made.
    static const bool installed = [] {
        QAccessible::installFactory(attachmentToolsAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QCoreApplication::translate("Editor", "Attachment tools"));
    Accessible::setRole(this, QAccessible::ToolBar);
    m_toolbar->move(margin, margin);
    m_alpha.onChange = [this] { applyAlpha(); };
    m_appear.onChange = [this] { Panels::fadeWhileMoving(this, m_appear, m_fromScale); };
    // Only the position glides; the size is the target's from the first step. From x = 100 to 200,
    // a quarter of the way gives 125. A tween that isn't running counts as finished, which lands
    // the bar exactly on its target.
    m_move.onChange = [this] {
        const qreal t = m_move.isRunning() ? std::clamp(m_move.value(), 0.0, 1.0) : 1.0;
        const auto mix = [t](int a, int b) { return int(std::round(a + (b - a) * t)); };
        setGeometry(mix(m_moveFrom.x(), m_moveTo.x()), mix(m_moveFrom.y(), m_moveTo.y()), m_moveTo.width(),
                    m_moveTo.height());
    };
    // The colours are read while painting, so a theme change needs a repaint of the host and of
    // each child, and no new layout.
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, [this] {
        update();
        for (QWidget* child : m_toolbar->findChildren<QWidget*>())
            child->update();
    });
}

// Adjusts the toolbar first, so the answer fits the model's present state. The margin is included
// on both sides, and callers that place the visible panel must take it off.
QSize AttachmentBarHost::fittingSize() const
{
    m_toolbar->adjustSize();
    return m_toolbar->size() + QSize(2 * margin, 2 * margin);
}

void AttachmentBarHost::applyAlpha()
{
    // Only while the bar is see-through; an entrance brings its own effect.
    const double value = m_alpha.value();
    if (value >= 1) {
        // The cast removes an opacity effect and leaves one of another kind in place.
        if (qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
            setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        // The widget takes ownership of the effect and deletes the one it had, so later calls look
        // it up again instead of keeping a pointer.
        setGraphicsEffect(effect);
    }
    effect->setOpacity(value);
}

void AttachmentBarHost::fadeOut(double seconds)
{
    // Whatever was moving stops where it is.
    m_appear.jumpTo(1);
    if (m_move.isRunning())
        m_move.jumpTo(1);
    m_alpha.animateTo(0, Motion::Curve::easeInOut(seconds));
    applyAlpha();
}

void AttachmentBarHost::springIn(bool reduceMotion)
{
    // Clears what is left of a fade before the entrance begins, so the two don't both dim the bar.
    m_alpha.jumpTo(1);
    // Reduced motion keeps the fade but drops the growth from 96% to full size.
    m_fromScale = reduceMotion ? 1 : 0.96;
    m_appear.jumpTo(0);
    m_appear.animateTo(1, Motion::Curve::easeOut(reduceMotion ? 0.1 : 0.14));
    // Applied at once, so the first frame doesn't wait for the tween's next change.
    Panels::fadeWhileMoving(this, m_appear, m_fromScale);
}

void AttachmentBarHost::moveTo(const QRect& frame, std::optional<Motion::Curve> curve)
{
    // Starting from the present geometry lets a new move take over from one still under way
    // without a jump back.
    m_moveFrom = geometry();
    m_moveTo = frame;
    // Without a curve the tween is ended as well, or a glide still running would pull the bar away
    // from the frame set here.
    if (!curve) {
        m_move.jumpTo(1);
        setGeometry(frame);
        return;
    }
    m_move.jumpTo(0);
    m_move.animateTo(1, curve);
}

void AttachmentBarHost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Panels::paintSurface(p, QRectF(panelRect()), radius, Theme::card());
}

// The transparent margin lets the text beneath take the pointer.
void AttachmentBarHost::mousePressEvent(QMouseEvent* event)
{
    // An ignored mouse event goes on to the parent widget, here the editor's viewport.
    event->ignore();
}

void AttachmentBarHost::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
}

void AttachmentBarHost::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

// MARK: Move stage

MediaMoveStage::MediaMoveStage(const QImage& snapshot, const QRectF& from, const QRectF& to, qreal radius,
                               bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_snapshot(snapshot)
    , m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // Big enough for both ends of the move with 4 to spare all round, as a widget can't paint
    // outside its own rectangle.
    const QRect frame = from.united(to).adjusted(-4, -4, 4, 4).toAlignedRect();
    setGeometry(frame);
    // Both rectangles arrive in the parent's coordinates and are painted in this widget's. A start
    // at (100, 50) in a frame at (96, 46) becomes (4, 4).
    m_from = from.translated(-QPointF(frame.topLeft()));
    m_to = to.translated(-QPointF(frame.topLeft()));
    m_progress.onChange = [this] { update(); };
    m_fade.onChange = [this] { update(); };
    // Reduced motion fades the picture in and starts no travel; otherwise the picture travels and
    // no fade is started.
    if (reduceMotion) {
        m_fade.jumpTo(0);
        m_fade.animateTo(1, Motion::Curve::linear(0.12));
    } else {
        m_progress.jumpTo(0);
        m_progress.animateTo(1, MediaResize::settleSpring());
    }
}

// Centre and size are blended separately. Halfway from a centre of 100 and width of 200 to a
// centre of 200 and width of 100, both are 150, so the left edge is at 75. Progress isn't clamped,
// so an overshooting spring would show.
QRectF MediaMoveStage::ghostRect() const
{
    const qreal t = m_progress.value();
    const QPointF center = m_from.center() + (m_to.center() - m_from.center()) * t;
    const QSizeF size = m_from.size() + (m_to.size() - m_from.size()) * t;
    return QRectF(center - QPointF(size.width() / 2, size.height() / 2), size);
}

void MediaMoveStage::paintEvent(QPaintEvent*)
{
    if (m_snapshot.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Opacity is clamped, as QPainter expects a value from 0 to 1.
    p.setOpacity(std::clamp(m_fade.value(), 0.0, 1.0));
    const QRectF ghost = ghostRect();
    // Built anew at each paint, so the corner radius stays constant while the picture is stretched
    // to the changing rectangle.
    QPainterPath clip;
    clip.addRoundedRect(ghost, m_radius, m_radius);
    p.setClipPath(clip);
    p.drawImage(ghost, m_snapshot);
}

} // namespace velto
