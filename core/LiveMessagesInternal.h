#pragma once

#include "core/LiveMessages.h"

namespace velto::LiveMessagesInternal {

// What every message but the usual file chunk is read by.
std::optional<WireMessage> decodeGeneral(QByteArrayView json, QString* error = nullptr);
// The usual file chunk's own reader; none for anything it leaves to the general one.
std::optional<WireMessage::File> decodeFile(QByteArrayView json);

} // namespace velto::LiveMessagesInternal
