#include "app/Model/OpenNote.h"

#include "app/Engine/EditingEngine.h"
#include "core/Codec.h"
#include "platform/TextClasses.h"

#include <algorithm>
#include <atomic>

namespace velto {

namespace {

// The text as it is when a write is asked for: a copy shares the storage's
// string and runs and stays as it is while the note goes on being edited, so
// taking it costs nothing. The document is made from it on the worker.
struct TextSnapshot {
    AttributedString text;
    RichDocument previous;

    RichDocument document() const { return Codec::document(text, previous); }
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

// A long note read and styled on the worker, then put in a slice at a time.
struct OpenNote::Prepared {
    RichDocument document;
    size_t digest = 0;
    AttributedString text;
};

struct OpenNote::Arriving {
    quint64 generation = 0;
    std::shared_future<std::shared_ptr<Prepared>> made;
    // Once the worker is done and the first slice is in.
    std::shared_ptr<Prepared> prepared;
    // Units of the prepared text already in the storage.
    qsizetype taken = 0;
    // The look changed since the worker styled it: each slice is styled here.
    bool restyle = false;
    // The last slice ended inside a paragraph, which the text ends with a
    // break of its own for now, and where that paragraph's own end is.
    bool cut = false;
    qsizetype cutEnd = 0;
};

OpenNote::OpenNote(Scheduler& scheduler, QString id, Writer write)
    : m_scheduler(scheduler)
    , m_id(std::move(id))
    , m_write(std::move(write))
    , m_pause(scheduler, [this] { paused(); })
{
    m_worker.setMaxThreadCount(1);
    makeText();
}

OpenNote::~OpenNote()
{
    m_lifetime.end();
    ++m_loadGeneration;
    m_storage->unregisterClient(*this);
    // What has not started has nowhere to go; the pool waits for the rest.
    m_worker.clear();
    m_worker.waitForDone();
}

void OpenNote::makeText()
{
    m_storage = std::make_shared<NoteTextStorage>();
    m_storage->setStylingLimit(restyleSlice, editStyledEnds);
    m_storage->registerClient(*this);
    m_undo = std::make_shared<EditUndoManager>();
    Scheduler& scheduler = m_scheduler;
    m_undo->setClock([&scheduler] { return scheduler.now(); });
    m_textState = TextState::empty;
    m_arriving.reset();
    m_shown.reset();
    m_look.reset();
    m_restyleAt = -1;
}

void OpenNote::edit(EditingEngine& engine)
{
    engine.attach(editing());
}

qsizetype OpenNote::arrived() const
{
    if (m_textState != TextState::arriving)
        return m_textState == TextState::in ? m_storage->length() : 0;
    return m_arriving && m_arriving->prepared ? m_arriving->taken : 0;
}

// MARK: Putting the text in

void OpenNote::putIn(const AttributedString& text)
{
    m_storage->replaceAll(text, {TextStorage::Change::Kind::reloaded});
    m_undo->removeAll();
    m_look = Theme::currentLook();
}

void OpenNote::load(const RichDocument& doc)
{
    if (m_textState != TextState::empty)
        return;
    putIn(Codec::attributed(doc));
    m_textState = TextState::in;
    shownAs(doc, qHash(doc));
    Q_EMIT textIn();
}

void OpenNote::loadAside(std::function<RichDocument()> read)
{
    if (m_textState != TextState::empty)
        return;
    // An empty title line shows while the note is read; the first slice takes its place.
    putIn(Codec::attributed(RichDocument::empty()));
    m_textState = TextState::arriving;
    m_base.reset();
    const quint64 generation = ++m_loadGeneration;
    auto made = std::make_shared<std::promise<std::shared_ptr<Prepared>>>();
    m_arriving = std::make_unique<Arriving>(
        Arriving {generation, made->get_future().share(), nullptr, 0, false, false, 0});
    Scheduler& scheduler = m_scheduler;
    m_worker.start([this, read = std::move(read), look = Theme::currentLook(),
                       directory = m_storage->attachmentDirectory(), cells = m_storage->attachmentCells(),
                       made, generation, &scheduler, context = m_lifetime.token()] {
        const Theme::ThreadLook threadLook(look);
        auto prepared = std::make_shared<Prepared>();
        prepared->document = read();
        prepared->digest = qHash(prepared->document);
        {
            // A plain copy styled here: the note's own text takes it in slices.
            PlainTextStorage storage;
            storage.beginEditing({TextStorage::Change::Kind::reloaded});
            storage.replaceCharacters({0, 0}, Codec::attributed(prepared->document));
            Styler::restyle(storage, {0, storage.length()}, directory, cells);
            storage.endEditing();
            prepared->text = storage.attributedString();
        }
        made->set_value(std::move(prepared));
        scheduler.post(context, [this, generation] { arrive(generation); });
    });
}

void OpenNote::arrive(quint64 generation)
{
    if (!m_arriving || m_arriving->generation != generation || m_arriving->prepared)
        return;
    // Waits only when the whole text is needed before the worker is done.
    m_arriving->prepared = m_arriving->made.get();
    // What was read is what the next write is merged over.
    m_base = m_arriving->prepared->document;
    // The last slice may be this first one.
    takeSlice(generation);
}

void OpenNote::takeSlice(quint64 generation)
{
    if (!m_arriving || m_arriving->generation != generation || !m_arriving->prepared)
        return;
    Arriving& arriving = *m_arriving;
    const AttributedString& text = arriving.prepared->text;
    const qsizetype total = text.length();
    qsizetype end = std::min(arriving.taken + loadSlice, total);
    // Whole paragraphs, unless one goes on for longer than another slice:
    // then a piece of it, cut between two characters.
    const QString& units = text.string();
    const qsizetype reach = std::min(end + loadSlice, total);
    while (end < reach && !TextClasses::isParagraphEnd(units[end - 1]))
        ++end;
    const bool cut = end < total && !TextClasses::isParagraphEnd(units[end - 1]);
    if (cut) {
        if (units[end - 1].isHighSurrogate())
            --end;
    } else if (end < total && units[end - 1] == u'\r' && units[end] == u'\n') {
        ++end;
    }
    // The first slice takes the place of the empty line shown while the note
    // was read. A paragraph cut short ends with a break until the rest of it
    // comes in its place: the text keeps ending with a paragraph end, and
    // what is typed meanwhile stays where it was typed, in that paragraph.
    const qsizetype length = m_storage->length();
    const bool continues = arriving.taken > 0 && arriving.cut && length > 0;
    TextRange place {length, 0};
    if (arriving.taken == 0)
        place = {0, length};
    else if (continues)
        place = {length - 1, 1};
    AttributedString slice;
    bool endsWithBreak = !cut;
    if (continues) {
        // That break, and what the person made of it, stays the paragraph's own.
        const qsizetype stop = std::min(arriving.cutEnd, end);
        slice = text.substring({arriving.taken, stop - arriving.taken});
        slice.append(m_storage->attributedString().substring(place));
        if (stop < end)
            slice.append(text.substring({stop + 1, end - stop - 1}));
        else
            endsWithBreak = true;
    } else {
        slice = text.substring({arriving.taken, end - arriving.taken});
    }
    if (!endsWithBreak) {
        // Looked for once for each long paragraph, however many slices it takes.
        if (arriving.cutEnd < end) {
            arriving.cutEnd = end;
            while (arriving.cutEnd < total - 1 && !TextClasses::isParagraphEnd(units[arriving.cutEnd]))
                ++arriving.cutEnd;
        }
        slice.append(text.substring({arriving.cutEnd, 1}));
    }
    arriving.taken = end;
    arriving.cut = cut;
    m_storage->putStyled(place, slice, TextStorage::Change::Kind::reloaded, arriving.restyle);
    if (end == total) {
        arrivedWhole();
        return;
    }
    Q_EMIT sliceIn(end);
    m_scheduler.post(m_lifetime.token(), [this, generation] { takeSlice(generation); });
}

void OpenNote::arrivedWhole()
{
    std::unique_ptr<Arriving> arriving = std::move(m_arriving);
    m_textState = TextState::in;
    // What was typed meanwhile is written now that the whole note is in.
    if (unsaved()) {
        m_dirty = true;
        m_pause.edited();
    } else {
        shownAs(arriving->prepared->document, arriving->prepared->digest);
    }
    // A long text takes long to free: the worker lets go of it.
    m_worker.start([prepared = std::move(arriving->prepared), made = std::move(arriving->made)]() mutable {
        made = {};
        prepared.reset();
    });
    Q_EMIT textIn();
}

void OpenNote::finishLoading()
{
    if (!m_arriving)
        return;
    const quint64 generation = m_arriving->generation;
    arrive(generation);
    while (m_arriving && m_arriving->generation == generation)
        takeSlice(generation);
}

// MARK: Taking in and restyling

bool OpenNote::takeIn(const RichDocument& doc)
{
    finishLoading();
    // A document still being made holds text the stored version does not have yet.
    if (m_textState != TextState::in || unsaved())
        return false;
    const size_t digest = qHash(doc);
    if (shows(digest)) {
        m_base = doc;
        return true;
    }
    const quint64 before = m_storage->revision();
    m_storage->reload(doc);
    // Steps recorded before describe the old text.
    if (m_storage->revision() != before)
        m_undo->removeAll();
    shownAs(doc, digest);
    m_base = doc;
    return true;
}

template <typename Restyle> void OpenNote::restyled(Restyle restyle)
{
    // Styling is no part of the document: what the text showed, it still shows.
    const quint64 before = m_storage->revision();
    restyle();
    if (m_shown && m_shown->revision == before)
        m_shown->revision = m_storage->revision();
}

void OpenNote::restyle(TextRange first)
{
    if (m_textState == TextState::empty || m_look == Theme::currentLook())
        return;
    m_look = Theme::currentLook();
    // Slices styled on the worker in the look before are styled again as they go in.
    if (m_arriving)
        m_arriving->restyle = true;
    const quint64 generation = ++m_restyleGeneration;
    if (m_storage->length() <= restyleSlice) {
        m_restyleAt = -1;
        restyled([this] { m_storage->restyle(); });
        return;
    }
    // What is in view shows the new look at once; the rest follows, and the
    // runs styled twice are few.
    if (first.isFound())
        restyled([this, first] { m_storage->restyle(first); });
    m_restyleAt = 0;
    m_restyleEnd = m_storage->length();
    m_scheduler.post(m_lifetime.token(), [this, generation] { restyleOn(generation); });
}

void OpenNote::restyleOn(quint64 generation)
{
    if (generation != m_restyleGeneration || m_restyleAt < 0)
        return;
    const QString& text = m_storage->string();
    const qsizetype last = std::min(m_restyleEnd, text.size());
    const qsizetype start = std::min(m_restyleAt, last);
    qsizetype end = std::min(start + restyleSlice, last);
    if (end < text.size() && end > 0 && text[end - 1].isHighSurrogate())
        ++end;
    // Short paragraphs cost by the paragraph, not by the unit: a slice of a
    // million list items ends after restyleParagraphs of them.
    qsizetype ends = 0;
    for (qsizetype i = start; i < end; ++i) {
        const bool crBeforeLf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
        if (TextClasses::isParagraphEnd(text[i]) && !crBeforeLf && ++ends == restyleParagraphs) {
            end = i + 1;
            break;
        }
    }
    if (end > start)
        restyled([this, start, end] { m_storage->restyle({start, end - start}); });
    if (end >= last) {
        m_restyleAt = -1;
        return;
    }
    m_restyleAt = end;
    m_scheduler.post(m_lifetime.token(), [this, generation] { restyleOn(generation); });
}

void OpenNote::restyleRest()
{
    if (m_restyleAt < 0)
        return;
    const qsizetype start = std::min(m_restyleAt, m_storage->length());
    const qsizetype end = std::min(m_restyleEnd, m_storage->length());
    m_restyleAt = -1;
    if (end > start)
        restyled([this, start, end] { m_storage->restyle({start, end - start}); });
}

void OpenNote::followEdit(const TextStorage& storage)
{
    // A restyle under way goes on where it was, in the text as it is now;
    // what an edit put in was styled by it, unless it is left unstyled.
    if (m_restyleAt >= 0 && storage.editedMask().testFlag(TextStorage::Edit::characters)) {
        const TextRange edited = storage.editedRange();
        const qsizetype delta = storage.changeInLength();
        const qsizetype oldEnd = edited.end() - delta;
        if (oldEnd <= m_restyleAt)
            m_restyleAt = std::max<qsizetype>(m_restyleAt + delta, 0);
        else if (edited.location < m_restyleAt)
            m_restyleAt = edited.end();
        if (oldEnd <= m_restyleEnd)
            m_restyleEnd = std::max<qsizetype>(m_restyleEnd + delta, 0);
        else if (edited.location < m_restyleEnd)
            m_restyleEnd = edited.location;
    }
    const TextRange unstyled = m_storage->unstyled();
    if (!unstyled.isFound() || unstyled.length == 0)
        return;
    if (m_restyleAt >= 0 && m_restyleAt < m_restyleEnd) {
        // One pass from the first place left to the last; what lies between is styled twice.
        m_restyleAt = std::min(m_restyleAt, unstyled.location);
        m_restyleEnd = std::max(m_restyleEnd, unstyled.end());
        return;
    }
    const quint64 generation = ++m_restyleGeneration;
    m_restyleAt = unstyled.location;
    m_restyleEnd = unstyled.end();
    m_scheduler.post(m_lifetime.token(), [this, generation] { restyleOn(generation); });
}

void OpenNote::showWith(const std::optional<QString>& directory, const Styler::AttachmentFactory& cells)
{
    const bool newDirectory = directory && !m_storage->attachmentDirectory();
    const bool newCells = cells && !m_storage->attachmentCells();
    if (!newDirectory && !newCells)
        return;
    const quint64 before = m_storage->revision();
    m_storage->setAttachments(newDirectory ? directory : m_storage->attachmentDirectory(),
        newCells ? cells : m_storage->attachmentCells());
    if (m_shown && m_shown->revision == before)
        m_shown->revision = m_storage->revision();
}

void OpenNote::takeOver(OpenNote& from)
{
    from.finishLoading();
    // The restyle under way follows that text, not this note.
    from.restyleRest();
    m_base = from.m_base;
    if (m_textState == TextState::empty && from.m_textState == TextState::in) {
        m_storage->unregisterClient(*this);
        from.m_storage->unregisterClient(from);
        std::swap(m_storage, from.m_storage);
        std::swap(m_undo, from.m_undo);
        m_storage->registerClient(*this);
        from.m_storage->registerClient(from);
        m_shown = from.m_shown;
        m_look = from.m_look;
        m_textState = TextState::in;
        from.m_textState = TextState::empty;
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

// Every change to the text, whoever made it: an edit starts the one pause.
void OpenNote::editsProcessed(const TextStorage& storage)
{
    using Kind = TextStorage::Change::Kind;
    const TextStorage::Change& change = storage.change();
    followEdit(storage);
    if (change.kind == Kind::restyled || change.kind == Kind::reloaded)
        return;
    ++m_version;
    if (change.kind == Kind::remote) {
        // A guest's note is in once its session was welcomed with the text.
        if (m_textState == TextState::empty) {
            m_textState = TextState::in;
            m_look = Theme::currentLook();
            Q_EMIT textIn();
        }
        // After another participant's change, Undo does nothing until this user edits again.
        m_undo->removeAll();
    }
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

// MARK: Writing

void OpenNote::paused()
{
    // The write waits for the rest of the note; its last slice asks for it.
    if (m_textState == TextState::arriving)
        return;
    saveLater();
}

// A long text is copied here, which costs nothing, and made into a document on the worker.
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
                       snapshot = TextSnapshot {
                           m_storage->attributedString(), m_shown ? m_shown->document : RichDocument()},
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
    return Codec::document(m_storage->attributedString(), m_shown ? m_shown->document : RichDocument());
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
        finishLoading();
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
    if (!m_write(m_id, doc, m_base)) {
        // Nothing took it: the text holds it unsaved still, over the same base.
        m_dirty = true;
        return;
    }
    if (m_base)
        *m_base = doc;
}

} // namespace velto
