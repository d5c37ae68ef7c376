/*
 * Checks one member of a parsed object and writes out only for a string; otherwise out keeps what
 * it held.
 */
#include "platform/JsonFields.h"

#include <QJsonValue>

namespace velto::JsonFields {

bool readOptionalText(const QJsonObject& object, QLatin1StringView key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace velto::JsonFields
