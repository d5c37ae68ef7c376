#pragma once

#include <QString>

namespace velto {

// Speaks a text to screen-reader users. The application hands in a
// BusAnnouncer (Qt 6.4 has no announcement call, so it shows a notification
// element); tests hand in a recorder.
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void say(const QString& text, bool urgent) = 0;
};

// Where the application object's announcements go: to the announcer handed
// in, or nowhere while there is none.
class Announcements {
public:
    // Every announcement of the application passes urgent as false; an empty
    // text is dropped.
    void say(const QString& text, bool urgent = false) const;
    // Not owned; none drops announcements.
    void setAnnouncer(Announcer* announcer) { m_announcer = announcer; }

private:
    Announcer* m_announcer = nullptr;
};

} // namespace velto
