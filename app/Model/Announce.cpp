/*
 * Passes non-empty announcements to the announcer, and drops them without one.
 */
#include "app/Model/Announce.h"

namespace velto {

void Announcements::say(const QString& text, bool urgent) const
{
    if (text.isEmpty() || !m_announcer)
        return;
    m_announcer->say(text, urgent);
}

} // namespace velto
