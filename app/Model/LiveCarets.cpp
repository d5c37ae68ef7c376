/*
 * Carries carets both ways in a live session: the local selection goes out through send, spaced by
 * interval, and the others' carets are kept in m_cursors and handed to the editor as a whole list
 * by refresh. bind needs a live session and the editor on the window's open note. shift moves the
 * kept carets with the text but leaves handing them over to a later refresh.
 */
#include "app/Model/LiveCarets.h"

#include "app/Model/Application.h"
#include "app/Model/WindowModel.h"
#include "core/LiveSession.h"

#include <QPointer>

#include <algorithm>

namespace velto {

LiveCarets::LiveCarets(WindowModel& model)
    : m_model(model)
{
}

void LiveCarets::bind()
{
    WindowEditor& editor = m_model.editor();
    if (!m_model.live() || editor.currentID() != m_model.openID())
        return;
    // The QPointer turns null when this object is gone, so a selection reported after that is
    // dropped.
    const QPointer<LiveCarets> self(this);
    editor.setOnLocalSelection([self](const TextRange& range) {
        if (self)
            self->send(range);
    });
    refresh();
    send(editor.selectedRange());
}

void LiveCarets::unbind()
{
    WindowEditor& editor = m_model.editor();
    editor.setOnLocalSelection(nullptr);
    editor.setRemoteCursors({});
    m_cursors.clear();
}

void LiveCarets::clear()
{
    m_cursors.clear();
}

void LiveCarets::moved(const RemoteCursor& cursor)
{
    m_cursors.insert(cursor.peerID, cursor);
    refresh();
}

void LiveCarets::left(const QList<Peer>& people)
{
    for (const Peer& person : people)
        m_cursors.remove(person.id);
    refresh();
}

void LiveCarets::refresh()
{
    if (!m_model.live()) {
        m_model.editor().setRemoteCursors({});
        return;
    }
    QList<RemoteCursor> ordered = m_cursors.values();
    std::sort(ordered.begin(), ordered.end(),
        [](const RemoteCursor& a, const RemoteCursor& b) { return a.peerID < b.peerID; });
    m_model.editor().setRemoteCursors(ordered);
}

void LiveCarets::shift(const Delta& delta, const std::optional<QString>& author)
{
    shift([&delta](qint64 position, bool priority) { return delta.transformPosition(position, priority); },
        author);
}

void LiveCarets::shift(
    const std::function<qint64(qint64 position, bool priority)>& transformed, const std::optional<QString>& author)
{
    for (RemoteCursor& cursor : m_cursors) {
        // The author's own caret gets false; without an author, each caret gets true.
        const bool priority = cursor.peerID != author;
        const qint64 start = transformed(cursor.location, priority);
        const qint64 end = transformed(cursor.location + cursor.length, priority);
        cursor.location = start;
        // Two characters inserted at 1 move a selection from 5–8 to 7–10, so its length stays 3.
        cursor.length = std::max<qint64>(0, end - start);
    }
}

void LiveCarets::send(const TextRange& range)
{
    const std::shared_ptr<LiveSession> session = m_model.live();
    if (!session)
        return;
    // The latest range replaces the waiting one. m_lastSend is untouched, so steady movement does
    // not put sending off beyond the interval.
    m_pendingSend.cancel();
    Scheduler& scheduler = m_model.app().scheduler();
    const double wait = std::max(0.0, interval - (scheduler.now() - m_lastSend));
    m_pendingSend = scheduler.after(wait, this, [this, weak = std::weak_ptr(session), range] {
        if (const std::shared_ptr<LiveSession> session = weak.lock())
            session->sendCursor(range.location, range.length);
        m_lastSend = m_model.app().scheduler().now();
    });
}

} // namespace velto
