#pragma once

#include "core/Document.h"
#include "platform/JsonWriter.h"

#include <QJsonValue>

#include <optional>

namespace velto::DocumentJson {

// The compact stored form with one- and two-letter keys, for records that
// embed a document, a paragraph or a run as a JSON value. A read gives none
// where the whole document would fail to decode.
void write(JsonWriter& out, const RichDocument& document);
void write(JsonWriter& out, const Paragraph& paragraph);
void write(JsonWriter& out, const Run& run);

std::optional<RichDocument> readDocument(const QJsonValue& value);

// The stored bytes of a document; none when they hold no document at all.
// A malformed run or paragraph is left out, and `dropped` says so, so a
// caller never mistakes what is left for the whole note.
std::optional<RichDocument> read(QByteArrayView json, bool* dropped = nullptr);

// How the bytes written from a document read back, checked a paragraph at a
// time, so a long note is never held twice.
struct ReadBack {
    // Nothing left out: as many paragraphs as the document has.
    bool whole = false;
    // And every one of them equal to the document's: read() would give the document itself.
    bool same = false;
    // What read() would give when the bytes are whole but not the document
    // itself, so whoever needs it does not decode them a second time.
    std::optional<RichDocument> document;
};
ReadBack readBack(QByteArrayView json, const RichDocument& document);
// Whether read() would give the document itself; stops at the first paragraph that differs.
bool readsAs(QByteArrayView json, const RichDocument& document);
std::optional<Run> readRun(const QJsonValue& value);

} // namespace velto::DocumentJson
