#include "app/Kit/InputMode.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace velto {

InputMode::InputMode()
{
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void InputMode::setKeyboard(bool keyboard)
{
    if (m_keyboard == keyboard)
        return;
    m_keyboard = keyboard;
    Q_EMIT keyboardChanged();
}

std::optional<bool> InputMode::modeFor(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return false;
    case QEvent::KeyPress: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        // Ctrl+Tab moves the keyboard out of the note's text: still keyboard work.
        if ((key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)
            && (key.modifiers() & ~Qt::ShiftModifier) == Qt::ControlModifier)
            return true;
        return !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    }
    default:
        return std::nullopt;
    }
}

bool InputMode::eventFilter(QObject* watched, QEvent* event)
{
    // Key and mouse events travel up the parent chain; only the first delivery counts.
    if (watched->isWidgetType() || watched->isWindowType()) {
        if (const auto mode = modeFor(*event))
            setKeyboard(*mode);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velto
