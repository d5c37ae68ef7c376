#pragma once

#include "core/Document.h"

#include <QString>

// A document as HTML for other programs, as copied text offers it beside the
// plain text: headings, paragraphs, quotes, code, dividers and nested lists,
// with bold, italic, underline, strikethrough, highlights, code and links. Media
// and ink colours are left out. Everything the document holds is escaped, so
// no text or address reads as markup.
namespace velto::NoteExport {

// Numbered items show the numbers the note counts them with; the HTML importer
// reads the same blocks back.
QString html(const RichDocument& document);

// One paragraph's runs, without a block around them.
QString inlineHtml(const RunList& runs);

} // namespace velto::NoteExport
