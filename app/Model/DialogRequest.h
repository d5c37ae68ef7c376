#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

namespace velto {

// One confirmation: the texts are shown as given (already translated).
struct DialogRequest {
    QUuid id = QUuid::createUuid();
    QString title;
    QString message; // empty: no message line
    QString confirmTitle;
    bool destructive = false;
    bool cancellable = true;
    std::function<void()> action;

    enum class Button { cancel, confirm };
    // The buttons from leading to trailing.
    QList<Button> buttons() const;
    // In a cancellable destructive dialog Return cancels and only a click
    // confirms; everywhere else Return confirms.
    Button returnButton() const;

    // Requests are told apart by their id.
    bool operator==(const DialogRequest& other) const { return id == other.id; }
};

} // namespace velto
