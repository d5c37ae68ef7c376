#pragma once

#include <QString>
#include <QUuid>

namespace velto::Uuid {

// A random (version 4) UUID as 36 upper-case hexadecimal characters in groups
// of 8-4-4-4-12.
QString create();
QString text(const QUuid& uuid);

} // namespace velto::Uuid
