#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velto::FileIO {

// Writes through a temporary file in the same folder and renames it over the
// target, so readers see the old bytes or the new ones, never a mix.
bool writeAtomically(const QString& path, QByteArrayView data, QString* error = nullptr);

// Renames over an existing file in one step; the target is never missing.
bool replace(const QString& from, const QString& to, QString* error = nullptr);

std::optional<QByteArray> readAll(const QString& path);

// The part after the last dot of the last path component; empty when there is none.
QStringView pathExtension(QStringView name);

} // namespace velto::FileIO
