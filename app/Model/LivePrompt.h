#pragma once

#include <QString>
#include <QUuid>

#include <functional>

namespace velto {

// A request from a nearby device, shown to the user until answered.
struct LivePrompt {
    enum class Kind {
        // Someone offers a note of theirs: its title and invite code.
        offer,
        // Someone asks to join the note named by the title.
        knock,
    };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::offer;
    // The asking user's name, from the other device: plain text, never markup.
    QString name;
    QString title;
    QString code;
    // Accepts or declines; the application object takes only the first call.
    std::function<void(bool accept)> answer;
};

} // namespace velto
