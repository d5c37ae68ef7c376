/*
 * Turns pointer movement over widgets into one shared tooltip, kept as data in m_current for
 * others to draw. A modifier attached to each widget reports enter, leave and hide; hover() then
 * shows the tip at once or after a delay, and show() sizes and places it in window coordinates.
 * Each real change of m_current emits changed(). An application-wide event filter and the opening
 * of a menu both go through hide(), which also drops a tip still waiting for its delay.
 */
#include "app/Kit/TipController.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Paint.h"
#include "app/Kit/VeltoMenu.h"
#include "app/Model/Format.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace velto {

// A widget that is deleted, hidden or inside a hidden window gives an empty Place, so callers test
// window before using rect.
AnchorBox::Place AnchorBox::rect() const
{
    if (!view || !view->isVisible())
        return {};
    QWidget* window = view->window();
    return {QRectF(view->mapTo(window, QPointF(0, 0)), QSizeF(view->size())), window};
}

TipController::TipController(Scheduler& scheduler, MenuController& menus, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_menus(menus)
{
    // The filter sits on the application because a click or key that ends a tip may go to another
    // widget than the one it describes.
    if (qApp)
        qApp->installEventFilter(this);
    // Opening a menu hides the tip at once.
    connect(&m_menus, &MenuController::opened, this, &TipController::hide);
}

const QFont& TipController::font()
{
    static const QFont f = Paint::systemFont(12, QFont::Medium);
    return f;
}

qreal TipController::measure(const QString& text) const
{
    return m_measure ? m_measure(text) : QFontMetricsF(font()).horizontalAdvance(text);
}

// Cuts at double spaces: "Pin note  Ctrl+Shift+P" is found at 8, so the label is the first 8
// characters and the shortcut starts at 10. A third part is dropped: "A  B  C" gives A and B.
std::pair<QString, std::optional<QString>> TipController::split(const QString& label)
{
    const qsizetype at = label.indexOf(QLatin1String("  "));
    if (at < 0)
        return {label, std::nullopt};
    const QString rest = label.mid(at + 2);
    const qsizetype end = rest.indexOf(QLatin1String("  "));
    return {label.left(at), end < 0 ? rest : rest.left(end)};
}

void TipController::hover(bool inside, const QString& label, const AnchorBox& box)
{
    m_task.cancel();
    m_task = {};
    if (!inside) {
        hide();
        return;
    }
    // Read before anything new is shown: a tip already up, or one hidden less than 0.4 ago, skips
    // the delay. Hidden at 10.0, entering at 10.3 shows at once, while entering at 10.5 waits
    // until 11.0.
    const bool atOnce = m_current || m_scheduler.now() - m_hiddenAt < warm;
    // The closure outlives this call, so it holds a guarded pointer; a widget deleted during the
    // delay yields no window and no tip. Its place is read when the tip shows, not when the
    // pointer entered.
    const QPointer<QWidget> view = box.view;
    const auto run = [this, label, view] {
        m_task = {};
        if (m_menus.isOpen())
            return;
        const AnchorBox::Place place = AnchorBox {view}.rect();
        if (!place.window)
            return;
        show(label, place.rect, place.window);
    };
    if (atOnce)
        run();
    else
        m_task = m_scheduler.after(delay, this, run);
}

void TipController::show(const QString& label, const QRectF& r, QWidget* window)
{
    const auto [text, shortcut] = split(label);
    qreal width = std::ceil(measure(text)) + 2 * inset;
    if (shortcut)
        width += std::ceil(measure(*shortcut)) + spacing;
    const qreal w = window ? window->width() : 0;
    const qreal h = window ? window->height() : 0;
    qreal x = r.center().x() - width / 2;
    // The left margin is applied last, so it wins when the tip is wider than the window. With a
    // window 400 wide, a tip 161 wide and a control centred at 380, x falls from 299.5 to 231.
    x = std::max(std::min(w - margin - width, x), margin);
    qreal y = r.bottom() + gap;
    // Flips above the control when the bottom margin would be crossed: a control from 540 to 570
    // in a window 600 high gives 577 + 26 = 603 > 592, so y becomes 507.
    if (y + height > h - margin)
        y = r.top() - gap - height;
    Tip tip {text, shortcut, {x, y}, {width, height}, window};
    if (m_current == tip)
        return;
    m_current = std::move(tip);
    Q_EMIT changed();
}

void TipController::hide()
{
    m_task.cancel();
    m_task = {};
    // Without a visible tip the hide time stays as it was, so leaving a control before its delay
    // ends doesn't make the next one show at once.
    if (!m_current)
        return;
    m_hiddenAt = m_scheduler.now();
    m_current.reset();
    Q_EMIT changed();
}

bool TipController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton)
            hide();
        break;
    }
    case QEvent::KeyPress:
    case QEvent::Wheel:
        hide();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// Follows the pointer over one widget and tells the tip controller of its window.
class TipModifier final : public QObject {
public:
    // The widget is also the parent, so the modifier lives exactly as long as it needs to and no
    // one else has to delete it.
    TipModifier(QWidget* widget, QString label)
        : QObject(widget)
        , m_widget(widget)
        , m_label(std::move(label))
        , m_box {widget}
    {
        widget->installEventFilter(this);
    }
    // The widget deletes this child during its own destruction, so only m_tips is used here, not
    // m_widget.
    ~TipModifier() override
    {
        if (m_inside && m_tips)
            m_tips->hide();
    }

    const QString& label() const { return m_label; }
    void setLabel(QString label)
    {
        if (label == m_label)
            return;
        m_label = std::move(label);
        // A control that says something new under the pointer ("Copied") shows it where it stands.
        if (m_inside && m_tips)
            m_tips->hover(true, m_label, m_box);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
            m_inside = true;
            // The window's controller: the widget may have moved since it was last met.
            if (KitServices* kit = KitServices::of(m_widget))
                m_tips = &kit->tips;
            if (m_tips)
                m_tips->hover(true, m_label, m_box);
            break;
        case QEvent::Leave:
            m_inside = false;
            if (m_tips)
                m_tips->hover(false, m_label, m_box);
            break;
        case QEvent::Hide:
            // A control that goes away takes its tip with it.
            if (m_inside && m_tips)
                m_tips->hide();
            m_inside = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_widget;
    QString m_label;
    AnchorBox m_box;
    QPointer<TipController> m_tips;
    bool m_inside = false;
};

} // namespace

void tipText(QWidget* widget, const QString& label)
{
    if (!widget)
        return;
    // TipModifier has no meta-object of its own, so findChild would answer any child.
    for (QObject* child : widget->children()) {
        if (auto* existing = dynamic_cast<TipModifier*>(child)) {
            existing->setLabel(label);
            return;
        }
    }
    new TipModifier(widget, label);
}

void tip(QWidget* widget, const char* key)
{
    tipText(widget, QCoreApplication::translate("Tip", key));
}

void tip(QWidget* widget, const char* key, Command command)
{
    tipText(widget, Format::helpText(QCoreApplication::translate("Tip", key), command));
    Accessible::setShortcut(widget, Commands::keys(command));
}

// Returns the whole label, with any shortcut still joined to it.
QString tipOf(const QWidget* widget)
{
    if (!widget)
        return {};
    for (QObject* child : widget->children())
        if (auto* modifier = dynamic_cast<TipModifier*>(child))
            return modifier->label();
    return {};
}

} // namespace velto
