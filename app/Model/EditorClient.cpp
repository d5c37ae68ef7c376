#include "app/Model/EditorClient.h"

#include "app/Model/Application.h"
#include "app/Model/LiveCarets.h"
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

void EditorClient::attach(const QString& id)
{
    if (m_note && m_note->id() == id)
        return;
    detach();
    OpenNotes& notes = m_model.app().openNotes();
    m_note = &notes.hold(id, !id.startsWith(Application::guestPrefix));
    m_note->attach(*this);
    m_model.editor().attachNote(m_note);
}

void EditorClient::detach()
{
    if (!m_note)
        return;
    OpenNote& note = *m_note;
    m_note = nullptr;
    m_model.editor().attachNote(nullptr);
    note.detach(*this);
    m_model.app().openNotes().release(note.id());
}

void EditorClient::share()
{
    const QPointer<EditorClient> self(this);
    m_model.editor().setOnLocalChange([self](const Delta& change) {
        if (!self || !self->m_note)
            return;
        // A viewer's editor is read-only and makes no change of its own; a
        // viewer's change would be refused by the host anyway.
        if (self->m_model.liveRole() == PeerRole::viewer)
            return;
        self->m_note->change(change, QString(), *self);
        self->m_carets.shift(change, std::nullopt);
        self->m_carets.refresh();
    });
}

void EditorClient::unshare()
{
    m_model.editor().setOnLocalChange(nullptr);
}

void EditorClient::textChanged(const Delta& change, const QString& from)
{
    if (m_note && m_model.editor().currentID() == m_note->id())
        m_model.editor().applyRemote(change);
    shiftCarets(change, from);
}

bool EditorClient::sharesText() const
{
    return m_note && m_model.editor().editsTextOf(*m_note);
}

void EditorClient::textFollowed(const Delta& change, const QString& from)
{
    if (!from.isEmpty() && m_note && m_model.editor().editsTextOf(*m_note))
        m_model.editor().followRemote(change);
    shiftCarets(change, from);
}

void EditorClient::shiftCarets(const Delta& change, const QString& from)
{
    m_carets.shift(change, from.isEmpty() ? std::nullopt : std::optional(from));
    m_carets.refresh();
}

bool EditorClient::showsText() const
{
    return m_note && m_model.editor().currentID() == m_note->id();
}

} // namespace velto
