/*
 * Covers the parent widget with a scrim and centres on it a card holding a title, an optional
 * message and a row of buttons. An event filter on the parent keeps the dialog at its size, and
 * showing it starts the card's entrance. Button clicks, Escape, Return and clicks beside the card
 * all end in press(), which dismisses the dialog first and runs the request's action only for the
 * confirm button.
 */
#include "app/Kit/DialogView.h"
#include "app/Kit/Accessible.h"

#include "app/Kit/BrandMark.h"
#include "app/Kit/Panels.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Model/Format.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace velto {

using Button = DialogRequest::Button;

namespace {

QLabel* plainLabel(const QString& text, const QFont& font)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText); // titles can hold note and folder names
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

DialogView::DialogView(DialogRequest request, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_dismiss(std::move(dismiss))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_request.title);
    Accessible::setRole(this, QAccessible::Dialog);
    Accessible::setModal(this);
    m_scrim = new Scrim(this);
    // Lets clicks on the dimmed area through to the dialog itself, whose mouseReleaseEvent() takes
    // them as cancel.
    m_scrim->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_card = new PanelSurface(Theme::cardRadius, {}, this);
    const QMargins shadow = Panels::shadowMargins();
    // The surface includes its shadow, so it is made wider by both side margins to leave the
    // visible card at cardWidth.
    m_card->setFixedWidth(cardWidth + shadow.left() + shadow.right());
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(20, 20, 20, 20); // inside the surface's own shadow margins
    column->setSpacing(0);
    // A right-to-left interface gets the Arabic face, where request() lowers 720 to 700.
    m_title = plainLabel(m_request.title, BrandFont::font(18, 720, Format::isRTL()));
    column->addWidget(m_title);
    if (!m_request.message.isEmpty()) {
        column->addSpacing(6);
        m_message = plainLabel(m_request.message, Paint::systemFont(13));
        column->addWidget(m_message);
    }
    column->addSpacing(18);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    for (const Button button : m_request.buttons()) {
        const bool confirm = button == Button::confirm;
        using Kind = VeltoButtonStyle::Kind;
        const Kind kind = !confirm ? Kind::quiet : m_request.destructive ? Kind::destructive : Kind::primary;
        auto* widget = new VeltoButton(confirm ? m_request.confirmTitle : QCoreApplication::translate("Dialog", "Cancel"),
                                       {kind, 30, false});
        connect(widget, &QAbstractButton::clicked, this, [this, button] { press(button); });
        row->addWidget(widget);
    }
    column->addLayout(row);

    // Each step of the entrance applies the fade and scale to the card again.
    m_appear.onChange = [this] { Panels::fadeWhileMoving(m_card, m_appear, entranceScale); };

    restyle();
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, &DialogView::restyle);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    layoutCard();
}

QWidget* DialogView::card() const
{
    return m_card;
}

void DialogView::restyle()
{
    Paint::setTextColor(m_title, Theme::ink());
    Paint::setTextColor(m_message, Theme::inkSecondary());
    update();
}

void DialogView::layoutCard()
{
    m_scrim->setGeometry(rect());
    // The labels wrap, so the height depends on the width. A result of zero or less means the card
    // gives no such height, and its size hint is used.
    const QSize size(m_card->width(), m_card->heightForWidth(m_card->width()) > 0
                                          ? m_card->heightForWidth(m_card->width())
                                          : m_card->sizeHint().height());
    // Half of the spare room goes on each side: a surface 400 wide in a dialog 1000 wide starts at
    // 300. A surface larger than the dialog gets a negative offset and is cut on both sides.
    m_card->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

bool DialogView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutCard();
    }
    return QWidget::eventFilter(watched, event);
}

void DialogView::showEvent(QShowEvent* event)
{
    layoutCard();
    m_appear.animateTo(1, Motion::unlessReduced(this, entrance));
    // Applied here too, so the card already has the entrance's current state before its first
    // paint.
    Panels::fadeWhileMoving(m_card, m_appear, entranceScale);
    // Focus on the dialog itself brings Escape and Return to keyPressEvent().
    setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void DialogView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        press(Button::cancel);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // The request chooses what Return does; it is not tied to confirm here.
        press(m_request.returnButton());
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void DialogView::mouseReleaseEvent(QMouseEvent* event)
{
    // The shadow is part of the card's geometry, so it is taken off and a click on it counts as
    // outside.
    const QRect surface = m_card->geometry().marginsRemoved(Panels::shadowMargins());
    if (event->button() == Qt::LeftButton && !surface.contains(event->position().toPoint()))
        press(Button::cancel);
}

void DialogView::press(Button button)
{
    // The presenter may delete this view while dismissing it.
    const auto dismiss = m_dismiss;
    const auto action = m_request.action;
    // After this call only the local copies and the parameter may be used, as the members can be
    // gone. The action therefore runs once the dialog is dismissed.
    if (dismiss)
        dismiss();
    if (button == Button::confirm && action)
        action();
}

} // namespace velto
