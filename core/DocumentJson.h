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
std::optional<Paragraph> readParagraph(const QJsonValue& value);
std::optional<Run> readRun(const QJsonValue& value);

} // namespace velto::DocumentJson
