#pragma once

#include "core/Document.h"
#include "core/NoteMeta.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>

namespace velto {

// The saves the store could not write (a full disk, a failing drive), kept
// until a write of the note succeeds so that text typed meanwhile is not
// lost, and the rows that were never written at all. Only ever used on the
// store's queue.
class FailedSaves final {
public:
    struct Save {
        RichDocument doc;
        QDateTime modified;
        std::optional<RichDocument> base;
    };

    // A new note whose row was not written; the next save of it, or the
    // next retry, writes the row with whatever it holds by then.
    void rowFailed(const NoteMeta& meta, const RichDocument& doc)
    {
        m_unstored.insert(meta.id, meta);
        m_saves.insert(meta.id, {doc, meta.modified});
    }
    std::optional<NoteMeta> unstoredRow(const QString& id) const
    {
        const auto it = m_unstored.constFind(id);
        return it == m_unstored.constEnd() ? std::nullopt : std::optional(*it);
    }
    void rowStored(const QString& id) { m_unstored.remove(id); }

    // The note's latest save that did not get written replaces any before it.
    void failed(const QString& id, Save save) { m_saves.insert(id, std::move(save)); }
    void saved(const QString& id) { m_saves.remove(id); }
    bool contains(const QString& id) const { return m_saves.contains(id); }
    // The saves to try again; what fails on the way is recorded afresh.
    QHash<QString, Save> takeAll() { return std::exchange(m_saves, {}); }

    // A save's row could not be written: the row still holds what that
    // save's base was made into, so the saves after it, each made from the
    // one before, are compared with the row from that base. The first one stays.
    void rowNotWritten(const QString& id, const RichDocument& base)
    {
        if (!m_rowBases.contains(id))
            m_rowBases.insert(id, base);
    }
    std::optional<RichDocument> rowBase(const QString& id) const
    {
        const auto it = m_rowBases.constFind(id);
        return it == m_rowBases.constEnd() ? std::nullopt : std::optional(*it);
    }
    void rowWritten(const QString& id) { m_rowBases.remove(id); }

    // The note is gone: nothing of it is written again.
    void forget(const QString& id)
    {
        m_unstored.remove(id);
        m_saves.remove(id);
        m_rowBases.remove(id);
    }

private:
    QHash<QString, NoteMeta> m_unstored;
    QHash<QString, Save> m_saves;
    QHash<QString, RichDocument> m_rowBases;
};

} // namespace velto
