#pragma once

#include <QString>

namespace velto {

// Speaks a text to screen-reader users. The application installs a
// BusAnnouncer (Qt 6.4 has no announcement call, so it shows a notification
// element); tests install a recorder.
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
