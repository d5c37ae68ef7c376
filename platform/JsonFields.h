#pragma once

#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>

#include <optional>

// Members of JSON objects read from other processes and peers.
namespace velto::JsonFields {

// Absent and null both leave `out` without a value; a string sets it; any
// other kind spoils the object and gives false.
bool readOptionalText(const QJsonObject& object, QLatin1StringView key, std::optional<QString>& out);

} // namespace velto::JsonFields
