#pragma once

#include "app/Model/Announce.h"

#include <QAccessible>

namespace velto {

// Speaks through the desktop's accessibility bus. Qt 6.4 has no announcement
// event, so the text becomes the name of a status element of the notification
// role that is shown anew for each announcement: the bus carries a name
// change and a "showing" state change, which screen readers present as a
// notification. The element is not a child of any window, so walking the
// tree never meets a stale message.
class BusAnnouncer final : public Announcer {
public:
    BusAnnouncer();
    ~BusAnnouncer() override;
    void say(const QString& text, bool urgent) override;

    // The status element, for tests.
    QAccessibleInterface* element() const;

private:
    QAccessible::Id m_id;
};

} // namespace velto
