/*
 * Pictures sit in a list in order of use, and the hash maps each key to its list iterator, which
 * stays valid while other nodes move or go. Lookups and inserts put a node at the front; trimming
 * walks from the back and passes over shown keys.
 */
#include "app/Views/Previews/NotePreviewCache.h"

namespace velto {

const NotePreviewCache::Entry* NotePreviewCache::find(const QString& key)
{
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd())
        return nullptr;
    m_order.splice(m_order.begin(), m_order, *found);
    return &m_order.front().entry;
}

void NotePreviewCache::insert(const QString& key, Entry entry)
{
    if (const auto found = m_index.constFind(key); found != m_index.constEnd())
        erase(*found);
    const qint64 cost = NotePreviewCache::cost(entry.image);
    m_order.push_front({key, std::move(entry), cost});
    m_index.insert(key, m_order.begin());
    m_bytes += cost;
    trim();
}

void NotePreviewCache::clear()
{
    m_order.clear();
    m_index.clear();
    m_bytes = 0;
}

void NotePreviewCache::show(const QString& key)
{
    ++m_shown[key];
}

void NotePreviewCache::hide(const QString& key)
{
    const auto found = m_shown.find(key);
    if (found == m_shown.end())
        return;
    // The last hide may release a picture kept past the budget, so trimming runs again.
    if (--*found == 0) {
        m_shown.erase(found);
        trim();
    }
}

void NotePreviewCache::erase(Order::iterator node)
{
    m_bytes -= node->cost;
    m_index.remove(node->key);
    m_order.erase(node);
}

void NotePreviewCache::trim()
{
    for (auto node = m_order.end(); m_bytes > m_budget && node != m_order.begin();) {
        --node;
        if (m_shown.contains(node->key))
            continue;
        // Stepping on before the erase keeps the iterator valid for the next decrement.
        erase(node++);
    }
}

} // namespace velto
