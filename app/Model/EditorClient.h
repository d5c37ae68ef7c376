#pragma once

#include "app/Model/OpenNote.h"
#include "core/Delta.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace velto {

class LiveCarets;
class WindowModel;

// A window's editor as a client of the open note it shows: what is typed
// goes to the note, what others change comes from it into the editor. A
// viewer's edit that slips into the editor is taken back. Main thread only.
class EditorClient final : public QObject, public OpenNoteClient {
    Q_OBJECT

public:
    EditorClient(WindowModel& model, LiveCarets& carets);
    ~EditorClient() override;

    // Attaches to the note the editor shows, sending it what is typed.
    void attach(OpenNote& note);
    // Leaves the note; the editor's hooks stay for its next load to drop.
    void detach();
    // Leaves the note and unhooks the editor.
    void unbind();
    OpenNote* note() const { return m_note; }

    void textChanged(const Delta& change, const QString& from) override;
    bool holdsText() const override;
    void flush() override;

private:
    // A viewer's edit that got into the editor is taken back on the next
    // turn, or before the next change of another client, whichever comes first.
    void revert(const Delta& change);
    void undoSlipped();

    WindowModel& m_model;
    LiveCarets& m_carets;
    QPointer<OpenNote> m_note;
    // A viewer's edits not taken back yet, as one change.
    std::optional<Delta> m_slipped;
};

} // namespace velto
