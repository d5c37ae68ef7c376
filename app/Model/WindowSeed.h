#pragma once

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QUuid>

#include <optional>

namespace velto {

// Identifies one note window and what it opens first. Two seeds with
// different ids are two windows.
struct WindowSeed {
    QUuid id = QUuid::createUuid();
    std::optional<QString> note;
    std::optional<QString> folder;
    bool newNote = false;

    bool operator==(const WindowSeed&) const = default;

    // {"id":…,"note":…,"folder":…,"newNote":…}; note and folder only when set.
    QByteArray encode() const;
    // None unless "id" is a UUID and "newNote" a boolean.
    static std::optional<WindowSeed> decode(QByteArrayView json);
};

size_t qHash(const WindowSeed& seed, size_t salt = 0);
QDebug operator<<(QDebug debug, const WindowSeed& seed);

} // namespace velto
