#pragma once

#include <QObject>

#include <optional>

class QEvent;

namespace velto {

// Whether the user is working with the keyboard or the pointer, so that focus
// rings show only to keyboard users. Watches every application event while it
// lives.
class InputMode final : public QObject {
    Q_OBJECT

public:
    InputMode();

    bool keyboard() const { return m_keyboard; }
    void setKeyboard(bool keyboard);

    // What an event says about the mode: true for a key press without Ctrl,
    // Alt or Meta, and for Ctrl+Tab and Ctrl+Shift+Tab, which move focus;
    // false for any mouse button press or another key press with one of them;
    // none for everything else (pointer movement included).
    static std::optional<bool> modeFor(const QEvent& event);

Q_SIGNALS:
    void keyboardChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_keyboard = false;
};

} // namespace velto
