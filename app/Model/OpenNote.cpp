#include "app/Model/OpenNote.h"

#include "core/Codec.h"

#include <algorithm>
#include <future>

namespace velto {

namespace {

// The text and its runs as they are when a write is asked for: the text
// stays shared with the storage until one of them changes, the runs hold
// shared attribute sets. Taking it is one walk over the runs; the document
// is made from it on the worker.
struct TextSnapshot {
    QString text;
    QList<AttributedString::Run> runs;
    RichDocument previous;

    TextSnapshot(const AttributedString& from, RichDocument previous)
        : text(from.string())
        , runs(from.runs())
        , previous(std::move(previous))
    {
    }

    RichDocument document() const { return Codec::document(text, runs, previous); }
};

} // namespace

struct OpenNote::Saved {
    RichDocument document;
    size_t digest = 0;
};

struct OpenNote::PendingSave {
    quint64 sequence = 0;
    std::shared_future<Saved> saved;
    // The text's revision the document was made from.
    quint64 revision = 0;
};

OpenNote::OpenNote(Scheduler& scheduler, QString id, Writer write)
    : m_scheduler(scheduler)
    , m_id(std::move(id))
    , m_write(std::move(write))
    , m_pause(scheduler, [this] { paused(); })
{
    m_worker.setMaxThreadCount(1);
    resetText();
}

OpenNote::~OpenNote()
{
    m_lifetime.end();
    // What has not started has nowhere to go; the pool waits for the rest.
    m_worker.clear();
    m_worker.waitForDone();
}

void OpenNote::resetText()
{
    m_storage = std::make_shared<NoteTextStorage>();
    m_undo = std::make_shared<EditUndoManager>();
    Scheduler& scheduler = m_scheduler;
    m_undo->setClock([&scheduler] { return scheduler.now(); });
    m_textState = TextState::empty;
    m_finishPuttingIn = nullptr;
    m_shown.reset();
    m_dirty = false;
    m_pendingSave.reset();
}

void OpenNote::finishPuttingIn()
{
    if (const std::function<void()> finish = std::exchange(m_finishPuttingIn, nullptr))
        finish();
}

void OpenNote::adoptText(std::shared_ptr<NoteTextStorage> storage, std::shared_ptr<EditUndoManager> undo)
{
    if (m_textState != TextState::empty || !storage)
        return;
    m_storage = std::move(storage);
    if (undo)
        m_undo = std::move(undo);
    m_textState = TextState::in;
}

void OpenNote::putText(const AttributedString& text)
{
    if (m_textState != TextState::empty)
        return;
    m_storage->replaceCharacters({0, m_storage->length()}, text);
    m_undo->removeAll();
    m_textState = TextState::in;
}

void OpenNote::takeOver(OpenNote& from)
{
    from.finishPuttingIn();
    m_base = from.m_base;
    if (m_textState == TextState::empty && from.m_textState == TextState::in) {
        m_storage = from.m_storage;
        m_undo = from.m_undo;
        m_shown = from.m_shown;
        m_textState = TextState::in;
    }
    // A document still being made there is made again here, from the text
    // that holds it.
    const bool unsaved = from.unsaved();
    from.m_dirty = false;
    from.m_pendingSave.reset();
    from.m_pause.done();
    if (unsaved) {
        m_dirty = true;
        m_pause.edited();
    }
}

void OpenNote::attach(OpenNoteClient& client)
{
    if (!attached(&client))
        m_clients.push_back(&client);
}

void OpenNote::detach(OpenNoteClient& client)
{
    std::erase(m_clients, &client);
    // An editor leaving keeps the text it edits until it shows another. The
    // last to let go wrote the text first (a window leaving the note, a
    // session ending): a write from here could reach an application going.
    if (m_textState != TextState::empty
        && std::none_of(
            m_clients.begin(), m_clients.end(), [](const OpenNoteClient* c) { return c->sharesText(); }))
        resetText();
}

bool OpenNote::attached(const OpenNoteClient* client) const
{
    return std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end();
}

bool OpenNote::anyShows() const
{
    return std::any_of(
        m_clients.begin(), m_clients.end(), [](const OpenNoteClient* c) { return c->showsText(); });
}

void OpenNote::change(const Delta& delta, const QString& from, OpenNoteClient& by)
{
    ++m_version;
    // After another participant's change, Undo does nothing until this user edits again.
    if (!from.isEmpty() && by.sharesText())
        m_undo->removeAll();
    // The note's own text takes the change once: the client that made it
    // made it there, or the first client sharing it applies it for all.
    bool applied = by.sharesText();
    // A client may detach while hearing of the change.
    const std::vector<OpenNoteClient*> clients = m_clients;
    for (OpenNoteClient* client : clients) {
        if (client == &by || !attached(client))
            continue;
        if (client->sharesText() && std::exchange(applied, true))
            client->textFollowed(delta, from);
        else
            client->textChanged(delta, from);
    }
    // An editor's own edit started the pause again already; a note never
    // written (a guest's) has nothing to wait for.
    if ((from.isEmpty() && by.showsText()) || !m_write)
        return;
    m_dirty = true;
    if (anyShows())
        m_pause.edited();
    else
        m_pause.after(saveDelay);
}

void OpenNote::edited()
{
    // A guest's note is never written: no document is made of it for nothing.
    if (!m_write)
        return;
    m_dirty = true;
    m_pause.edited();
}

void OpenNote::shownAs(const RichDocument& doc, size_t digest)
{
    m_shown = Shown {m_storage->revision(), digest, doc};
}

bool OpenNote::shows(size_t digest) const
{
    return m_shown && m_shown->revision == m_storage->revision() && m_shown->digest == digest;
}

void OpenNote::restyled(quint64 before)
{
    if (m_shown && m_shown->revision == before)
        m_shown->revision = m_storage->revision();
}

void OpenNote::paused()
{
    // The write waits for the rest of the note; its last slice asks for it.
    if (m_textState == TextState::arriving)
        return;
    saveLater();
}

// A long text is copied here and made into a document on the worker; the
// main thread only walks its runs.
void OpenNote::saveLater()
{
    if (!m_dirty)
        return;
    if (m_storage->length() <= inlineLimit || !m_write) {
        saveNow();
        return;
    }
    m_dirty = false;
    // The snapshot goes with the task, on the worker; the promise holds only the document.
    auto made = std::make_shared<std::promise<Saved>>();
    const quint64 sequence = ++m_saveSequence;
    m_pendingSave = std::make_unique<PendingSave>(
        PendingSave {sequence, made->get_future().share(), m_storage->revision()});
    Scheduler& scheduler = m_scheduler;
    m_worker.start([this,
                       snapshot = TextSnapshot(
                           m_storage->attributedString(), m_shown ? m_shown->document : RichDocument()),
                       made, sequence, &scheduler, context = m_lifetime.token()] {
        RichDocument document = snapshot.document();
        const size_t digest = qHash(document);
        made->set_value(Saved {std::move(document), digest});
        scheduler.post(context, [this, sequence] { deliverSave(sequence); });
    });
}

void OpenNote::deliverSave(quint64 sequence)
{
    if (m_pendingSave && m_pendingSave->sequence == sequence)
        write(takePending());
}

RichDocument OpenNote::takePending()
{
    const PendingSave save = std::move(*m_pendingSave);
    m_pendingSave.reset();
    // Waits when the worker is not done yet, as a write asked for now must.
    const Saved& saved = save.saved.get();
    m_shown = Shown {save.revision, saved.digest, saved.document};
    return saved.document;
}

RichDocument OpenNote::document()
{
    const AttributedString& text = m_storage->attributedString();
    return Codec::document(text.string(), text.runs(), m_shown ? m_shown->document : RichDocument());
}

void OpenNote::saveNow()
{
    if (const std::optional<RichDocument> doc = takeUnsaved())
        write(*doc);
}

std::optional<RichDocument> OpenNote::takeUnsaved()
{
    // What was typed is written with the whole note around it, never a part of it.
    if (m_dirty && m_textState == TextState::arriving)
        finishPuttingIn();
    m_pause.done();
    if (m_dirty) {
        // The text now is newer than any document still being made.
        m_pendingSave.reset();
        m_dirty = false;
        const RichDocument doc = document();
        m_shown = Shown {m_storage->revision(), qHash(doc), doc};
        return doc;
    }
    if (!m_pendingSave)
        return std::nullopt;
    return takePending();
}

void OpenNote::write(const RichDocument& doc)
{
    if (!m_write)
        return;
    std::optional<RichDocument> base;
    if (m_base)
        base = std::exchange(*m_base, doc);
    m_write(m_id, doc, std::move(base));
}

} // namespace velto
