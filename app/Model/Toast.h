#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace velto {

// A transient message at the bottom of a window, with an optional action
// (as a rule "Undo") and a symbol drawn before the message.
struct Toast {
    QUuid id = QUuid::createUuid();
    QString message;
    std::optional<QString> actionTitle;
    std::function<void()> action;
    QString icon = QStringLiteral("checkmark");

    // Toasts are told apart by their id.
    bool operator==(const Toast& other) const { return id == other.id; }
};

} // namespace velto
