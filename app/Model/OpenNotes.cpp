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
    if (!held.note) {
        OpenNote::Writer write;
        if (stored) {
            Application& app = m_app;
            write = [&app](const QString& note, const RichDocument& doc, std::optional<RichDocument> base) {
                app.saveText(note, doc, std::move(base));
            };
        }
        held.note = std::make_unique<OpenNote>(m_app.scheduler(), id, std::move(write));
    }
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

} // namespace velto
