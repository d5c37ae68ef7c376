/*
 * Keeps one OpenNote per id for as long as something holds it, and decides how its text gets in
 * and where its writes go. hold() makes the note on first use, with a writer chosen then for good,
 * and open() adds the stored text through putIn(), which reads a short body at once and hands a
 * long one to the note's worker. Each hold needs its own release(), as the count alone decides
 * when the note is destroyed. readAside() only leaves marks that a later putIn() of that id acts
 * on.
 */
#include "app/Model/OpenNotes.h"

#include "app/Model/Application.h"
#include "core/Store.h"

namespace velto {

OpenNotes::OpenNotes(Application& app)
    : m_app(app)
{
}

OpenNotes::~OpenNotes() = default;

OpenNote& OpenNotes::hold(const QString& id, bool stored)
{
    // An unknown id gets an empty entry here, filled below. For a note already open, `stored`
    // changes nothing: it keeps the writer of its first hold.
    Held& held = m_notes[id];
    if (!held.note) {
        OpenNote::Writer write;
        if (stored) {
            Application& app = m_app;
            write = [&app](const QString& note, const RichDocument& doc, std::optional<RichDocument> base) {
                return app.libraryActions().saveText(note, doc, std::move(base))
                    == LibraryActions::SaveStatus::saved;
            };
        } else if (guestWriter) {
            // guestWriter is looked up again at each write, so replacing it reaches notes already
            // open; once cleared, a write counts as done.
            write = [this](const QString& note, const RichDocument& doc, std::optional<RichDocument> base) {
                return !guestWriter || guestWriter(note, doc, std::move(base));
            };
        }
        held.note = std::make_unique<OpenNote>(m_app.scheduler(), id, std::move(write));
        const std::optional<AttachmentFiles> files = m_app.attachmentFiles(id);
        held.note->showWith(files ? std::optional(files->directory()) : std::nullopt, m_cells);
    }
    ++held.holds;
    return *held.note;
}

OpenNote& OpenNotes::open(const QString& id, bool stored)
{
    OpenNote& note = hold(id, stored);
    if (stored)
        putIn(note);
    return note;
}

void OpenNotes::putIn(OpenNote& note)
{
    if (note.textState() != OpenNote::TextState::empty || note.id().startsWith(Application::guestPrefix))
        return;
    const QString id = note.id();
    Store& store = m_app.store();
    // The id is captured by value, as this may run on the worker after putIn() has returned. A
    // note with no stored body reads as an empty one.
    const auto read = [&store, id] { return RichDocument::decode(store.body(id).value_or(QByteArray())); };
    if (const auto handed = m_handed.constFind(id); handed != m_handed.cend()) {
        // Once the store has taken it, as a read would: styling it meanwhile
        // would hold both their peaks at once.
        note.loadAside([&store, id, doc = *handed] {
            store.bodySize(id);
            return doc;
        });
        // The capture above holds its own copy, so the entry can go: a handed document serves one
        // opening.
        m_handed.erase(handed);
        return;
    }
    // The remembered id comes first, which spares asking the store. Otherwise a body of 262,144
    // bytes is still read here and one of 262,145 goes aside.
    if (m_long.contains(id) || store.bodySize(id) > readAsideBytes) {
        m_long.insert(id);
        note.loadAside(read);
        return;
    }
    // What is read from the store is what the note's next write is merged over.
    const RichDocument doc = read();
    note.load(doc);
    note.setBase(doc);
}

void OpenNotes::readAside(const QString& id, std::optional<RichDocument> handed)
{
    m_long.insert(id);
    if (handed)
        m_handed.insert(id, std::move(*handed));
}

void OpenNotes::release(const QString& id)
{
    const auto found = m_notes.find(id);
    // With two holds the first release leaves one and the note stays; the second destroys it, and
    // references from hold() end with it.
    if (found != m_notes.end() && --found->second.holds <= 0)
        m_notes.erase(found);
}

void OpenNotes::takeInStored(const QStringList& ids)
{
    for (const QString& id : ids) {
        OpenNote* note = find(id);
        if (!note || note->textState() == OpenNote::TextState::empty
            || id.startsWith(Application::guestPrefix))
            continue;
        note->saveNow();
        // Read after the write just queued, so it holds the merge.
        const std::optional<QByteArray> stored = m_app.store().body(id);
        if (stored)
            note->takeIn(RichDocument::decode(*stored));
    }
}

void OpenNotes::saveAll()
{
    // A write may make a window let go of its note: the notes are found again.
    const std::vector<QString> ids = [this] {
        std::vector<QString> all;
        for (const auto& [id, held] : m_notes)
            all.push_back(id);
        return all;
    }();
    for (const QString& id : ids) {
        if (OpenNote* note = find(id))
            note->saveNow();
    }
}

void OpenNotes::restyle()
{
    for (const auto& [id, held] : m_notes)
        held.note->restyle();
}

void OpenNotes::setObjectCells(Styler::AttachmentFactory cells)
{
    m_cells = std::move(cells);
    // No directory is passed, so only the cells are offered to notes already open; those opened
    // later get them in hold().
    for (const auto& [id, held] : m_notes)
        held.note->showWith(std::nullopt, m_cells);
}

OpenNote* OpenNotes::find(const QString& id) const
{
    const auto found = m_notes.find(id);
    return found == m_notes.end() ? nullptr : found->second.note.get();
}

} // namespace velto
