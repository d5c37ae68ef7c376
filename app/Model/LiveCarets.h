#pragma once

#include "app/Model/RemoteCursor.h"
#include "core/Delta.h"
#include "core/LiveMessages.h"
#include "platform/AttributedString.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <limits>
#include <optional>

namespace velto {

class WindowModel;

// The carets of a window's live note: other people's, moved over every
// change here and nowhere else, then handed to the editor; this window's own,
// sent at most every `interval`. A viewer's edit that slips into the editor
// is taken back. Main thread only.
class LiveCarets final : public QObject {
    Q_OBJECT

public:
    explicit LiveCarets(WindowModel& model);

    // Other participants' carets in the open note, by peer id.
    const QHash<QString, RemoteCursor>& cursors() const { return m_cursors; }
    static constexpr double interval = 0.06;

    // Sends the editor's changes and selection to the open note's session.
    void bind();
    // Unbinds the editor and forgets every caret.
    void unbind();
    // Forgets the carets of a note no longer open.
    void clear();

    void changed(const QString& key, const Delta& delta, const QString& from);
    void moved(const RemoteCursor& cursor);
    void left(const QList<Peer>& people);

private:
    void refresh();
    void send(const TextRange& range);
    // The author's own caret goes behind what they inserted, every other one
    // stays in front of it.
    void shift(const Delta& delta, const std::optional<QString>& author);
    // A viewer's edit that got into the editor is taken back on the next
    // turn, or before the next remote change, whichever comes first.
    void revert(const Delta& change);
    void undoSlipped();

    WindowModel& m_model;
    QHash<QString, RemoteCursor> m_cursors;
    double m_lastSend = -std::numeric_limits<double>::infinity();
    Scheduler::Handle m_pendingSend;
    // A viewer's edits not taken back yet, as one change.
    std::optional<Delta> m_slipped;
};

} // namespace velto
