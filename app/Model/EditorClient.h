#pragma once

#include "app/Model/OpenNote.h"
#include "core/Delta.h"

#include <QObject>
#include <QPointer>

namespace velto {

class LiveCarets;
class WindowModel;

// A window's editor as a client of the open note it shows: the editor edits
// the note's text, whose changes wait for the note's pause, and while the
// note is live what is typed goes out through the note and what others
// change is followed.
// Main thread only.
class EditorClient final : public QObject, public OpenNoteClient {
    Q_OBJECT

public:
    EditorClient(WindowModel& model, LiveCarets& carets);
    ~EditorClient() override;

    // Holds the note the editor shows, whose pause its edits then wait for.
    void attach(const QString& id);
    // Lets go of the note.
    void detach();
    // Sends the note what is typed, while it is live.
    void share();
    // Stops sending; the editor stays the note's.
    void unshare();
    OpenNote* note() const { return m_note; }

    void textChanged(const Delta& change, const QString& from) override;
    bool showsText() const override;
    bool sharesText() const override;
    void textFollowed(const Delta& change, const QString& from) override;

private:
    void shiftCarets(const Delta& change, const QString& from);

    WindowModel& m_model;
    LiveCarets& m_carets;
    QPointer<OpenNote> m_note;
};

} // namespace velto
