#pragma once

#include "app/Model/OpenNote.h"
#include "platform/TextStorage.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace velto {

class LiveCarets;
class OpenNote;
class WindowModel;

// A window's editor as a holder of the open note it shows: it holds the note
// open, its text put in, while the editor shows it, and, as a client of the
// note's text, keeps other people's carets on the words they sat on through
// every change, whoever made it. Main thread only.
class EditorClient final : public QObject, private TextStorage::Client {
    Q_OBJECT

public:
    EditorClient(WindowModel& model, LiveCarets& carets);
    ~EditorClient() override;

    // Holds the note the editor shows, its text put in when it is a stored note's.
    OpenNote& attach(const QString& id);
    // Lets go of the note.
    void detach();
    OpenNote* note() const { return m_note; }

private:
    void editsProcessed(const TextStorage& storage) override;

    WindowModel& m_model;
    LiveCarets& m_carets;
    QPointer<OpenNote> m_note;
    // The text registered on: the note's, which may go on under another note.
    const TextStorage* m_text = nullptr;
};

} // namespace velto
