/*
 * Turns a copied piece of a document into JSON bytes and back. encoded leaves the note key out
 * when there is none, and decode accepts that absence. decode checks the type of each key before
 * it reads the document, and gives a complete fragment or nothing.
 */
#include "app/Editor/Fragment.h"

#include "core/DocumentJson.h"
#include "platform/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velto {

QByteArray Fragment::encoded() const
{
    JsonWriter out;
    out.beginObject();
    out.key(u"doc");
    DocumentJson::write(out, doc);
    out.key(u"endsWithNewline");
    out.value(endsWithNewline);
    if (note) {
        out.key(u"note");
        out.value(*note);
    }
    out.endObject();
    // Empty bytes are no valid JSON, so decode turns them down.
    return out.failed() ? QByteArray() : out.take();
}

std::optional<Fragment> Fragment::decode(QByteArrayView json)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return std::nullopt;
    const QJsonObject object = parsed.object();
    const QJsonValue doc = object.value(u"doc");
    const QJsonValue whole = object.value(u"endsWithNewline");
    const QJsonValue note = object.value(u"note");
    // An absent note is undefined and passes; a note that is null or a number fails the whole
    // fragment.
    if (!doc.isObject() || !whole.isBool() || !(note.isUndefined() || note.isString()))
        return std::nullopt;
    bool dropped = false;
    // The reader takes bytes, so the nested object is written out again on its own.
    std::optional<RichDocument> document =
        DocumentJson::read(QJsonDocument(doc.toObject()).toJson(QJsonDocument::Compact), &dropped);
    if (!document || dropped)
        return std::nullopt;
    Fragment fragment;
    fragment.doc = std::move(*document);
    fragment.endsWithNewline = whole.toBool();
    if (note.isString())
        fragment.note = note.toString();
    return fragment;
}

} // namespace velto
