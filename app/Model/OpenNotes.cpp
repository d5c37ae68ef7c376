#include "app/Model/OpenNotes.h"

namespace velto {

OpenNotes::OpenNotes(Application& core)
    : m_core(core)
{
}

OpenNotes::~OpenNotes() = default;

OpenNote& OpenNotes::open(const QString& id, bool stored, std::function<AttributedString()> text)
{
    std::unique_ptr<OpenNote>& note = m_notes[id];
    if (!note)
        note = std::make_unique<OpenNote>(m_core, id, stored, std::move(text));
    return *note;
}

void OpenNotes::close(const QString& id)
{
    m_notes.erase(id);
}

OpenNote* OpenNotes::find(const QString& id) const
{
    const auto found = m_notes.find(id);
    return found == m_notes.end() ? nullptr : found->second.get();
}

} // namespace velto
