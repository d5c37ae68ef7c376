#include "app/Model/OpenNote.h"

#include "app/Model/Application.h"
#include "core/Codec.h"

#include <algorithm>

namespace velto {

OpenNote::OpenNote(Application& app, QString id, bool stored)
    : m_app(app)
    , m_id(std::move(id))
    , m_stored(stored)
    , m_pause(app.scheduler(), [this] { paused(); })
{
    connect(&app, &Application::textSaved, this, &OpenNote::saved);
    resetText();
}

void OpenNote::resetText()
{
    m_storage = std::make_shared<NoteTextStorage>();
    m_undo = std::make_shared<EditUndoManager>();
    Scheduler& scheduler = m_app.scheduler();
    m_undo->setClock([&scheduler] { return scheduler.now(); });
    m_textState = TextState::empty;
}

void OpenNote::adoptText(std::shared_ptr<NoteTextStorage> storage, std::shared_ptr<EditUndoManager> undo)
{
    if (m_textState != TextState::empty || !storage)
        return;
    m_storage = std::move(storage);
    if (undo)
        m_undo = std::move(undo);
    m_textState = TextState::in;
}

void OpenNote::putText(const AttributedString& text)
{
    if (m_textState != TextState::empty)
        return;
    m_storage->replaceCharacters({0, m_storage->length()}, text);
    m_undo->removeAll();
    m_textState = TextState::in;
}

OpenNote::~OpenNote() = default;

void OpenNote::attach(OpenNoteClient& client)
{
    if (!attached(&client))
        m_clients.push_back(&client);
}

void OpenNote::detach(OpenNoteClient& client)
{
    std::erase(m_clients, &client);
    std::erase(m_edited, &client);
    // An editor leaving keeps the text it edits until it shows another.
    if (m_textState != TextState::empty
        && std::none_of(m_clients.begin(), m_clients.end(), [](const OpenNoteClient* c) { return c->sharesText(); }))
        resetText();
}

bool OpenNote::attached(const OpenNoteClient* client) const
{
    return std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end();
}

OpenNoteClient* OpenNote::holder() const
{
    const auto found = std::find_if(
        m_clients.begin(), m_clients.end(), [](const OpenNoteClient* client) { return client->holdsText(); });
    return found == m_clients.end() ? nullptr : *found;
}

void OpenNote::change(const Delta& delta, const QString& from, OpenNoteClient& by)
{
    ++m_version;
    // After another participant's change, Undo does nothing until this user edits again.
    if (!from.isEmpty() && by.sharesText())
        m_undo->removeAll();
    // The note's own text takes the change once: the client that made it
    // made it there, or the first client sharing it applies it for all.
    bool applied = by.sharesText();
    // A client may detach while hearing of the change.
    const std::vector<OpenNoteClient*> clients = m_clients;
    for (OpenNoteClient* client : clients) {
        if (client == &by || !attached(client))
            continue;
        if (client->sharesText() && std::exchange(applied, true)) {
            client->textFollowed(delta, from);
            // No editor made another participant's change: the editors
            // showing the text save it with their own edits.
            if (!from.isEmpty() && attached(client) && client->holdsText())
                edited(*client);
            continue;
        }
        client->textChanged(delta, from);
        // A client holding the text took the change into it, to save with
        // its own edits at the end of the pause.
        if (attached(client) && client->holdsText())
            edited(*client);
    }
    if (!m_stored || holder())
        return;
    m_unsaved = true;
    m_pause.after(saveDelay);
}

void OpenNote::edited(OpenNoteClient& by)
{
    if (std::find(m_edited.begin(), m_edited.end(), &by) == m_edited.end())
        m_edited.push_back(&by);
    m_pause.edited();
}

void OpenNote::paused()
{
    for (OpenNoteClient* client : std::exchange(m_edited, {})) {
        if (attached(client))
            client->save();
    }
    if (m_unsaved)
        saveNow();
}

void OpenNote::write(const RichDocument& doc)
{
    std::optional<RichDocument> base;
    if (m_base)
        base = std::exchange(*m_base, doc);
    m_app.saveText(m_id, doc, std::move(base));
}

void OpenNote::saveNow()
{
    m_pause.done();
    for (OpenNoteClient* client : std::exchange(m_edited, {})) {
        if (attached(client))
            client->flush();
    }
    // With no one carrying it, the note has no text of its own to write.
    if (!m_stored || m_textState != TextState::in || !m_app.index().notes().contains(m_id)) {
        m_unsaved = false;
        return;
    }
    // What a client holding the text has not saved yet goes now, and that
    // save takes the other clients' changes with it.
    if (OpenNoteClient* client = holder())
        client->flush();
    // The text started from the stored one and this device's own edits are
    // saved by the client holding them: without a change since the last
    // save there is nothing to write, and writing would only move the
    // note's date. A window that opened the note after the change shows it
    // unedited, so the text is written here.
    if (!std::exchange(m_unsaved, false))
        return;
    // The session's text did not start from the base a window read, so
    // there is nothing to merge it over.
    m_app.saveText(m_id, Codec::document(m_storage->attributedString()), std::nullopt);
}

void OpenNote::saved(const QString& id)
{
    // Whichever way it went, the whole text went with it.
    if (id != m_id || !std::exchange(m_unsaved, false))
        return;
    if (m_edited.empty())
        m_pause.done();
}

} // namespace velto
