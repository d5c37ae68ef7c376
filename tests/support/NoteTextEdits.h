#pragma once

#include "core/NoteTextStorage.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace velto::test {

// The note texts a test made, by address: a test that owns a text may
// change it as its owner does (put in, restyle, others' changes) wherever it
// is only handed it read-only, as an engine's or a session's. A text the
// product made is not here: it is changed through the rights the product
// hands out.
inline std::map<const NoteTextStorage*, std::weak_ptr<NoteTextStorage>>& ownedTexts()
{
    static std::map<const NoteTextStorage*, std::weak_ptr<NoteTextStorage>> texts;
    return texts;
}

// A note text owned by the test.
inline std::shared_ptr<NoteTextStorage> noteText(const AttributedString& text = {})
{
    auto made
        = text.length() > 0 ? std::make_shared<NoteTextStorage>(text) : std::make_shared<NoteTextStorage>();
    std::erase_if(ownedTexts(), [](const auto& entry) { return entry.second.expired(); });
    ownedTexts()[made.get()] = made;
    return made;
}

// A text the test holds itself.
inline NoteTextStorage& writable(NoteTextStorage& text)
{
    return text;
}
// The test's own text behind a read-only one.
inline NoteTextStorage& writable(const NoteTextStorage& text)
{
    const auto found = ownedTexts().find(&text);
    if (found == ownedTexts().end() || found->second.expired())
        throw std::logic_error("a note text the test does not own: change it through the rights handed out");
    return *found->second.lock();
}

// An edit made straight in a note's text, as one batch of `kind` that no
// engine made (another window's editor, say). The text is the one an engine
// shows read-only.
template <typename Text>
void edit(Text& text, TextRange range, const AttributedString& with,
    TextStorage::Change::Kind kind = TextStorage::Change::Kind::typed)
{
    NoteTextStorage::Batch batch(writable(text), kind, nullptr);
    batch.replace(range, with);
}
// With the attributes of the text it follows.
template <typename Text>
void edit(Text& text, TextRange range, const QString& with,
    TextStorage::Change::Kind kind = TextStorage::Change::Kind::typed)
{
    NoteTextStorage::Batch batch(writable(text), kind, nullptr);
    batch.replace(range, with);
}
// Attributes changed straight in the text, as one batch.
template <typename Text>
void mutate(Text& text, const std::function<void(NoteTextStorage::Batch&)>& body,
    TextStorage::Change::Kind kind = TextStorage::Change::Kind::typed)
{
    NoteTextStorage::Batch batch(writable(text), kind, nullptr);
    body(batch);
}

} // namespace velto::test
