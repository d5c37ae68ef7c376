#pragma once

#include "app/Editor/RemoteCursors.h"

#include <QHash>
#include <QList>

namespace velto {

class EditingEngine;
class EditorTextView;

// The other participants' carets and selections over the text of a view,
// each in their colour, standing where the text they are in is drawn.
class RemoteCaretLayer final {
public:
    RemoteCaretLayer(EditorTextView& view, EditingEngine& engine, Scheduler& scheduler);
    RemoteCaretLayer(const RemoteCaretLayer&) = delete;
    RemoteCaretLayer& operator=(const RemoteCaretLayer&) = delete;

    // Shows these and no others; they are placed as given.
    void setCursors(QList<RemoteCursor> cursors);
    const QList<RemoteCursor>& cursors() const { return m_cursors; }
    // Places them again after the text or the view moved under them.
    void layOut();

    RemoteCaretView* caretView(const QString& peerID) const { return m_caretViews.value(peerID); }
    QList<QWidget*> selectionViews(const QString& peerID) const { return m_selectionViews.value(peerID); }

private:
    void layOutSelection(const RemoteCursor& cursor);

    EditorTextView& m_view;
    EditingEngine& m_engine;
    Scheduler& m_scheduler;
    QList<RemoteCursor> m_cursors;
    // Children of the view's viewport, which deletes those still shown.
    QHash<QString, RemoteCaretView*> m_caretViews;
    QHash<QString, QList<QWidget*>> m_selectionViews;
};

} // namespace velto
