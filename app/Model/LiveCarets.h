#pragma once

#include "app/Model/RemoteCursor.h"
#include "core/Delta.h"
#include "core/LiveMessages.h"
#include "platform/AttributedString.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

namespace velto {

class WindowModel;

// The carets of a window's live note: other people's, moved over every
// change of its text, then handed to the editor; this window's own, sent at
// most every `interval`. Main thread only.
class LiveCarets final : public QObject {
    Q_OBJECT

public:
    explicit LiveCarets(WindowModel& model);

    // Other participants' carets in the open note, by peer id.
    const QHash<QString, RemoteCursor>& cursors() const { return m_cursors; }
    static constexpr double interval = 0.06;

    // Sends the editor's selection to the open note's session.
    void bind();
    // Unbinds the editor and forgets every caret.
    void unbind();
    // Forgets the carets of a note no longer open.
    void clear();

    void moved(const RemoteCursor& cursor);
    void left(const QList<Peer>& people);
    // The author's own caret goes behind what they inserted, every other one
    // stays in front of it.
    void shift(const Delta& delta, const std::optional<QString>& author);
    // The same over a change told by the note's text, which carries a place
    // over a move with the words it sat on.
    void shift(const std::function<qint64(qint64 position, bool priority)>& transformed,
        const std::optional<QString>& author);
    // Hands the carets to the editor.
    void refresh();

private:
    void send(const TextRange& range);

    WindowModel& m_model;
    QHash<QString, RemoteCursor> m_cursors;
    double m_lastSend = -std::numeric_limits<double>::infinity();
    Scheduler::Handle m_pendingSend;
};

} // namespace velto
