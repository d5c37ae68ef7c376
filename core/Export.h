#pragma once

#include "core/Document.h"

#include <QString>

#include <optional>
#include <span>

namespace velto {

enum class ExportFormat { text, markdown };

namespace ExportFormats {
std::span<const ExportFormat> allCases();
// The stored name, also the format's id.
QString toString(ExportFormat format);
std::optional<ExportFormat> fromString(QStringView name);
QString fileExtension(ExportFormat format);
} // namespace ExportFormats

// Notes as plain text or Markdown for people and other programs: no front
// matter, no media. The Markdown reads the same in other Markdown readers, with
// escapes only where a paragraph would otherwise open another block, and reads
// back through the importer as the same document where plain Markdown can say it.
namespace NoteExport {

// Every line, the last included, ends with LF.
QString exportDocument(const RichDocument& document, ExportFormat format);

// A name that stays inside the folder it is written to: no path separators or
// characters file systems reject, at most 80 units before the extension.
QString fileName(QStringView title, ExportFormat format);

} // namespace NoteExport

} // namespace velto
