/*
 * Writes a window seed as JSON and reads it back, and hashes and prints seeds. Reading is all or
 * nothing: a field that fails its check rejects the whole seed, while other keys, such as the
 * frame AppShell adds, are ignored.
 */
#include "app/Model/WindowSeed.h"

#include "platform/JsonFields.h"
#include "platform/JsonWriter.h"
#include "platform/Uuid.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonObject>

namespace velto {

using namespace Qt::StringLiterals;

QByteArray WindowSeed::encode() const
{
    JsonWriter json(false);
    json.beginObject();
    json.key("id"_L1);
    json.value(Uuid::text(id));
    // A note that is set but empty is still written, which keeps it distinct from an unset one.
    if (note) {
        json.key("note"_L1);
        json.value(*note);
    }
    if (folder) {
        json.key("folder"_L1);
        json.value(*folder);
    }
    json.key("newNote"_L1);
    json.value(newNote);
    json.endObject();
    return json.take();
}

std::optional<WindowSeed> WindowSeed::decode(QByteArrayView json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value("id"_L1);
    const QJsonValue newNote = object.value("newNote"_L1);
    if (!id.isString() || !newNote.isBool())
        return std::nullopt;
    WindowSeed seed;
    seed.id = QUuid::fromString(id.toString());
    // Malformed text also parses to the null UUID, so the text itself is compared: "abc" is
    // rejected, while the written-out null id is accepted.
    if (seed.id.isNull() && id.toString() != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    seed.newNote = newNote.toBool();
    if (!JsonFields::readOptionalText(object, "note"_L1, seed.note)
        || !JsonFields::readOptionalText(object, "folder"_L1, seed.folder))
        return std::nullopt;
    return seed;
}

size_t qHash(const WindowSeed& seed, size_t salt)
{
    // An unset text and an empty one give the same value_or result; the has_value flags carry the
    // difference that operator== sees into the hash.
    return qHashMulti(salt, seed.id, seed.note.value_or(QString()), seed.note.has_value(),
        seed.folder.value_or(QString()), seed.folder.has_value(), seed.newNote);
}

QDebug operator<<(QDebug debug, const WindowSeed& seed)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "WindowSeed(" << seed.id.toString(QUuid::WithoutBraces) << ", note "
                    << seed.note.value_or(u"-"_s) << ", folder " << seed.folder.value_or(u"-"_s)
                    << (seed.newNote ? ", new note)" : ")");
    return debug;
}

} // namespace velto
