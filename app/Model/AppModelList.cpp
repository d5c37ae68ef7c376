#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"

namespace velto {

const NoteMeta* AppModel::findNote(const QString& id) const
{
    if (const auto found = notes().constFind(id); found != notes().constEnd())
        return &*found;
    if (const auto found = m_core.guestNotes().constFind(id); found != m_core.guestNotes().constEnd())
        return &*found;
    return nullptr;
}

void AppModel::rebuildLocal()
{
    m_list.rebuild();
    if (!m_picked.isEmpty()) {
        m_picked.removeIf([&](const QString& id) { return !m_list.visibleIDs().contains(id); });
        Q_EMIT pickedChanged();
    }
    if (m_openID) {
        if (const auto open = notes().constFind(*m_openID); open != notes().constEnd())
            m_editor->setEditable(!open->deleted);
    }
}

void AppModel::animatedRebuild()
{
    for (WindowModel* window : m_core.windows()) {
        if (auto* model = qobject_cast<AppModel*>(window))
            model->animatedRebuildLocal();
        else
            window->rebuildLocal();
    }
}

void AppModel::animatedRebuildLocal()
{
    animated(Transition::list, [this] { rebuildLocal(); });
}

void AppModel::setSortMode(SortMode mode)
{
    m_list.setSortMode(mode);
    animatedRebuild();
}

} // namespace velto
