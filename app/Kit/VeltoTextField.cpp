/*
 * Wraps a frameless line edit in a painted rounded field and passes its text and the Return key on
 * to onTextChange and onSubmit. Each text change goes through restyle() first, because the font
 * depends on whether there is any text. Focus events of the inner edit, caught by an event filter,
 * drive the tween that paintEvent() mixes into the border colour.
 */
#include "app/Kit/VeltoTextField.h"

#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace velto {

VeltoField::VeltoField(const QString& placeholder, bool monospaced, QWidget* parent)
    : QWidget(parent)
    , m_monospaced(monospaced)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    // Read out by what it asks for, as the placeholder shows it.
    m_edit->setAccessibleName(placeholder);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(sidePadding, 0, sidePadding, 0);
    layout->addWidget(m_edit);
    // Focus given to the field lands in the edit.
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    m_focus.onChange = [this] { update(); };
    // textChanged also fires for setText(), so onTextChange hears changes made by code as well as
    // typing.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        restyle();
        if (onTextChange)
            onTextChange(text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (onSubmit)
            onSubmit();
    });
    restyle();
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, &VeltoField::restyle);
}

QString VeltoField::text() const
{
    return m_edit->text();
}

void VeltoField::setText(const QString& text)
{
    m_edit->setText(text);
}

bool VeltoField::isMonospacedNow() const
{
    return m_monospaced && !m_edit->text().isEmpty();
}

void VeltoField::restyle()
{
    const QFont font = isMonospacedNow() ? Paint::monospacedFont(13) : Paint::systemFont(13);
    // This runs on each keystroke, while the font changes only between empty and filled.
    if (m_edit->font() != font)
        m_edit->setFont(font);
    QPalette palette = m_edit->palette();
    // Lets the paper that paintEvent() draws show through the edit.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::ink());
    palette.setColor(QPalette::PlaceholderText, Theme::inkTertiary());
    palette.setColor(QPalette::Highlight, Theme::selection());
    palette.setColor(QPalette::HighlightedText, Theme::ink());
    m_edit->setPalette(palette);
    update();
}

QSize VeltoField::sizeHint() const
{
    return QSize(240, height);
}

bool VeltoField::eventFilter(QObject* watched, QEvent* event)
{
    // The edit holds the focus, so the field has to learn of it from the edit's events.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_focus.animateTo(
            event->type() == QEvent::FocusIn ? 1 : 0, Motion::unlessReduced(this, Motion::fast));
    return QWidget::eventFilter(watched, event);
}

void VeltoField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on each show, so a field that was hidden takes the focus again.
    m_edit->setFocus(Qt::OtherFocusReason);
}

void VeltoField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.fillPath(Paint::continuousRect(r, 8), Theme::paper());
    Paint::innerBorder(p, r, 8, Paint::mix(Theme::stroke(), Paint::faded(Theme::ink(), 0.35), m_focus.value()));
}

} // namespace velto
