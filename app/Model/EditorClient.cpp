/*
 * Ties an editor to one open note at a time. attach() opens the note through the application's
 * OpenNotes and registers for changes of its text; detach(), also run by the destructor and before
 * a switch, undoes both. In between, editsProcessed() moves the other people's carets after a
 * change of characters.
 */
#include "app/Model/EditorClient.h"

#include "app/Model/Application.h"
#include "app/Model/LiveCarets.h"
#include "app/Model/OpenNote.h"
#include "app/Model/WindowModel.h"

namespace velto {

EditorClient::EditorClient(WindowModel& model, LiveCarets& carets)
    : m_model(model)
    , m_carets(carets)
{
}

EditorClient::~EditorClient()
{
    detach();
}

OpenNote& EditorClient::attach(const QString& id)
{
    // Attaching the same note again keeps the present hold, so open() and release() stay paired.
    if (m_note && m_note->id() == id)
        return *m_note;
    detach();
    OpenNotes& notes = m_model.app().openNotes();
    m_note = &notes.open(id, !id.startsWith(Application::guestPrefix));
    m_text = &m_note->text();
    m_text->registerClient(*this);
    return *m_note;
}

void EditorClient::detach()
{
    if (!m_note)
        return;
    // Keeps the note within reach for release() once m_note is cleared; unregistering goes first,
    // while the note is still held.
    OpenNote& note = *m_note;
    m_note = nullptr;
    if (const TextStorage* text = std::exchange(m_text, nullptr))
        text->unregisterClient(*this);
    m_model.app().openNotes().release(note.id());
}

void EditorClient::editsProcessed(const TextStorage& storage)
{
    if (!storage.editedMask().testFlag(TextStorage::Edit::characters) || m_carets.cursors().isEmpty())
        return;
    const TextStorage::Change& change = storage.change();
    const bool remote = change.kind == TextStorage::Change::Kind::remote;
    const auto& text = static_cast<const NoteTextStorage&>(storage);
    m_carets.shift([&text](qint64 position, bool priority) { return text.transformed(position, priority); },
        remote ? std::optional(change.from) : std::nullopt);
    m_carets.refresh();
}

} // namespace velto
