#include "app/Model/OpenNotes.h"

#include "app/Model/Application.h"

namespace velto {

OpenNotes::OpenNotes(Application& app)
    : m_app(app)
{
}

OpenNotes::~OpenNotes() = default;

OpenNote& OpenNotes::hold(const QString& id, bool stored)
{
    Held& held = m_notes[id];
    if (!held.note)
        held.note = std::make_unique<OpenNote>(m_app, id, stored);
    ++held.holds;
    return *held.note;
}

void OpenNotes::release(const QString& id)
{
    const auto found = m_notes.find(id);
    if (found != m_notes.end() && --found->second.holds <= 0)
        m_notes.erase(found);
}

OpenNote* OpenNotes::find(const QString& id) const
{
    const auto found = m_notes.find(id);
    return found == m_notes.end() ? nullptr : found->second.note.get();
}

void OpenNotes::write(const QString& id, const RichDocument& doc)
{
    if (OpenNote* note = find(id))
        note->write(doc);
    else
        m_app.saveText(id, doc, std::nullopt);
}

} // namespace velto
