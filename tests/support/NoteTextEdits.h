#pragma once

#include "core/NoteTextStorage.h"

#include <functional>

namespace velto::test {

// What the open note itself, or its live session, changes in an engine's
// text (its objects' cells, another participant's change), done by a test.
inline NoteTextStorage& writable(const NoteTextStorage& text)
{
    return const_cast<NoteTextStorage&>(text);
}

// An edit made straight in a note's text, as one batch of `kind` that no
// engine made (another window's editor, say). The text is the one an engine
// shows read-only.
inline void edit(const NoteTextStorage& text, TextRange range, const AttributedString& with,
    TextStorage::Change::Kind kind = TextStorage::Change::Kind::typed)
{
    NoteTextStorage::Batch batch(const_cast<NoteTextStorage&>(text), kind, nullptr);
    batch.replace(range, with);
}
// With the attributes of the text it follows.
inline void edit(const NoteTextStorage& text, TextRange range, const QString& with,
    TextStorage::Change::Kind kind = TextStorage::Change::Kind::typed)
{
    NoteTextStorage::Batch batch(const_cast<NoteTextStorage&>(text), kind, nullptr);
    batch.replace(range, with);
}
// Attributes changed straight in the text, as one batch.
inline void mutate(const NoteTextStorage& text, const std::function<void(TextStorage&)>& body,
    TextStorage::Change::Kind kind = TextStorage::Change::Kind::typed)
{
    NoteTextStorage::Batch batch(const_cast<NoteTextStorage&>(text), kind, nullptr);
    body(batch.attributes());
}

} // namespace velto::test
