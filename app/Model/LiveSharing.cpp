#include "app/Model/LiveSharing.h"

#include "core/Codec.h"
#include "core/LiveSession.h"

namespace velto {

std::optional<RichDocument> LiveSharing::liveDocument(const QString& id) const
{
    std::shared_ptr<LiveSession> session = hosts().value(id);
    if (!session)
        session = guestSessions().value(id);
    if (!session)
        return std::nullopt;
    return Codec::document(session->text()->attributedString());
}

} // namespace velto
