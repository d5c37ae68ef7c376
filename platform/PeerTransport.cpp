/*
 * Hands accepted connections to the application, closing them with code 0 when no handler is set,
 * and prints errors and close reasons for logs.
 */
#include "platform/PeerTransport.h"

namespace velto {

void PeerTransport::handOn(std::shared_ptr<Connection> connection)
{
    if (onConnection)
        onConnection(std::move(connection));
    else
        connection->close(0, QString());
}

QDebug operator<<(QDebug debug, const PeerTransport::Error& error)
{
    // Indexed by Error::Kind, so the order must follow the enum's.
    static const char* const kinds[] = {"failed", "timedOut", "limit", "stopped", "closed", "lost"};
    // Restores the caller's spacing, which nospace() changes.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "PeerTransport::Error(" << kinds[int(error.kind)] << ", " << error.code << ", "
                    << error.message << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const PeerTransport::CloseReason& reason)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "PeerTransport::CloseReason(" << reason.code << ", " << reason.reason << ", "
                    << (reason.local ? "local" : "remote") << ')';
    return debug;
}

} // namespace velto
