/*
 * Formats UUIDs, given or freshly generated, as upper-case text without braces.
 */
#include "platform/Uuid.h"

namespace velto::Uuid {

QString text(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString create()
{
    return text(QUuid::createUuid());
}

} // namespace velto::Uuid
