#pragma once

#include <QString>

namespace velto {

// Speaks a text to screen-reader users. The desktop's accessibility bus
// offers no announcement call to Qt 6.4 applications, so the application
// installs none and announcements are dropped; tests install a recorder.
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void say(const QString& text, bool urgent) = 0;
};

namespace Announce {

// Every announcement of the application passes urgent as false.
void say(const QString& text, bool urgent = false);
// Not owned; none drops announcements.
void setAnnouncer(Announcer* announcer);

} // namespace Announce

} // namespace velto
