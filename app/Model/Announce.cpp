#include "app/Model/Announce.h"

namespace velto {

namespace {
Announcer* current = nullptr;
}

void Announce::say(const QString& text, bool urgent)
{
    if (text.isEmpty() || !current)
        return;
    current->say(text, urgent);
}

void Announce::setAnnouncer(Announcer* announcer)
{
    current = announcer;
}

} // namespace velto
