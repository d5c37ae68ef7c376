#include "core/Attachments.h"
#include "core/DocumentJson.h"
#include "core/DocumentMerge.h"
#include "core/NoteMarkdown.h"
#include "core/Store.h"
#include "platform/Logging.h"
#include "platform/Uuid.h"

#include <QCoreApplication>
#include <QDebug>

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace velto {

namespace {

const QString unreadableNote = QStringLiteral("the note would not read back whole; it was not stored");

constexpr char selectMeta[]
    = "SELECT id, folder, title, preview, pinned, deleted, created, modified, ordering FROM notes";

// What the stored body reads as, so the note's file is written without
// decoding the row again: the document in hand, or the one its check read.
const RichDocument* readAs(const DocumentJson::ReadBack& back, const RichDocument& doc)
{
    return back.same ? &doc : back.document ? &*back.document : nullptr;
}

} // namespace

NoteMeta Store::readMeta(const Sqlite::Statement& row)
{
    NoteMeta meta;
    readMeta(row, meta);
    return meta;
}

void Store::readMeta(const Sqlite::Statement& row, NoteMeta& meta)
{
    meta.id = row.text(0);
    if (!row.isNull(1))
        meta.folder = row.text(1);
    meta.title = row.text(2);
    meta.preview = row.text(3);
    meta.pinned = row.int64(4) != 0;
    if (!row.isNull(5))
        meta.deleted = date(row.real(5));
    meta.created = date(row.real(6));
    meta.modified = date(row.real(7));
    if (!row.isNull(8))
        meta.order = row.real(8);
}

QList<NoteMeta> Store::allNotes()
{
    return m_queue.sync([&] {
        QList<NoteMeta> notes;
        run(QByteArray(selectMeta) + " ORDER BY modified DESC, id", {},
            [&](const Sqlite::Statement& row) { readMeta(row, notes.emplaceBack()); });
        return notes;
    });
}

QList<NoteMeta> Store::indexNotes()
{
    return m_queue.sync([&] {
        QList<NoteMeta> notes;
        QHash<QString, qsizetype> at;
        // In the order of the index that holds every column asked for, so
        // that it alone is read: the preview is left out (NULL).
        run("SELECT id, folder, title, NULL, pinned, deleted, created, modified, ordering FROM notes "
            "ORDER BY modified DESC, id",
            {}, [&](const Sqlite::Statement& row) {
                NoteMeta& meta = notes.emplaceBack();
                readMeta(row, meta);
                if (meta.pinned || meta.title.isEmpty())
                    at.insert(meta.id, notes.size() - 1);
            });
        if (!at.isEmpty()) {
            run("SELECT id, preview FROM notes WHERE pinned != 0 OR title = ''", {},
                [&](const Sqlite::Statement& row) {
                    if (const auto found = at.constFind(row.text(0)); found != at.cend())
                        notes[*found].preview = row.text(1);
                });
        }
        return notes;
    });
}

QHash<QString, Store::StoredPreview> Store::previews()
{
    return m_queue.sync([&] {
        QHash<QString, StoredPreview> previews;
        run("SELECT id, preview, modified FROM notes", {}, [&](const Sqlite::Statement& row) {
            previews.insert(row.text(0), {row.text(1), date(row.real(2))});
        });
        return previews;
    });
}

std::optional<NoteMeta> Store::meta(const QString& id)
{
    return m_queue.sync([&] {
        std::optional<NoteMeta> meta;
        run(QByteArray(selectMeta) + " WHERE id = ?", {id},
            [&](const Sqlite::Statement& row) { meta = readMeta(row); });
        return meta;
    });
}

QList<NoteMeta> Store::metas(const QStringList& ids)
{
    return m_queue.sync([&] {
        const QByteArray sql = QByteArray(selectMeta) + " WHERE id = ?";
        QList<NoteMeta> rows;
        rows.reserve(ids.size());
        for (const QString& id : ids)
            run(sql, {id}, [&](const Sqlite::Statement& row) { rows.append(readMeta(row)); });
        return rows;
    });
}

std::optional<QByteArray> Store::body(const QString& id)
{
    return m_queue.sync([&] {
        std::optional<QByteArray> body;
        run("SELECT body FROM notes WHERE id = ?", {id},
            [&](const Sqlite::Statement& row) { body = row.blob(0); });
        return body;
    });
}

qint64 Store::bodySize(const QString& id)
{
    return m_queue.sync([&] {
        qint64 size = 0;
        run("SELECT length(body) FROM notes WHERE id = ?", {id},
            [&](const Sqlite::Statement& row) { size = row.int64(0); });
        return size;
    });
}

std::optional<RichDocument> Store::head(const QString& id)
{
    return m_queue.sync([&]() -> std::optional<RichDocument> {
        std::optional<QByteArray> head;
        run("SELECT head FROM notes WHERE id = ?", {id},
            [&](const Sqlite::Statement& row) { head = row.blob(0); });
        if (!head)
            return std::nullopt;
        if (!head->isEmpty())
            return RichDocument::decode(*head);

        // Rows stored before the excerpt was cached have none yet.
        QByteArray body;
        run("SELECT body FROM notes WHERE id = ?", {id},
            [&](const Sqlite::Statement& row) { body = row.blob(0); });
        RichDocument excerpt = RichDocument::decode(body).cardExcerpt();
        run("UPDATE notes SET head=? WHERE id=?", {excerpt.encoded(), id});
        return excerpt;
    });
}

bool Store::insertRow(const NoteMeta& meta, const RichDocument& doc, const QByteArray& body)
{
    m_syncMemory.rowWritten(meta.id);
    return run(
        "INSERT OR REPLACE INTO notes(id, folder, title, preview, plain, body, pinned, deleted, created, "
        "modified, ordering, head) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
        {meta.id, meta.folder ? Bind(*meta.folder) : Bind(nullptr), meta.title, meta.preview, doc.plainText(),
            body, qint64(meta.pinned), meta.deleted ? Bind(seconds(*meta.deleted)) : Bind(nullptr),
            seconds(meta.created), seconds(meta.modified), meta.order ? Bind(*meta.order) : Bind(nullptr),
            doc.cardExcerpt().encoded()});
}

void Store::insert(const NoteMeta& meta, const RichDocument& doc)
{
    settleWaitingSaves({meta.id});
    m_queue.sync([&] { insertNow(meta, doc); });
}

void Store::insertQueued(const NoteMeta& meta, RichDocument doc)
{
    settleWaitingSaves({meta.id});
    m_queue.async([this, meta, doc = std::move(doc)] { insertNow(meta, doc); });
}

void Store::insertNow(const NoteMeta& meta, const RichDocument& doc)
{
    const QByteArray body = doc.encoded();
    const DocumentJson::ReadBack back = DocumentJson::readBack(body, doc);
    // What the reader would leave out of a body is never stored in place of the note.
    if (!back.whole) {
        fail(StoreFailure::Kind::document, notePath(meta.id).value_or(m_path), unreadableNote);
        return;
    }
    const int failures = m_failures;
    if (insertRow(meta, doc, body)) {
        exportNote(meta.id, readAs(back, doc));
        if (m_failures != failures)
            syncDatabaseLog();
    }
    // A row that was never written is written by the next save of the
    // note or the next retry, whatever it holds by then.
    if (m_failures != failures)
        m_failedSaves.rowFailed(meta, doc);
    else
        m_failedSaves.forget(meta.id);
    setUnsaved({meta.id}, m_failures != failures);
    if (m_failures == failures)
        retryFailedSaves();
}

QStringList Store::purgeDeleted(const QDateTime& before)
{
    return m_queue.sync([&] {
        QStringList ids;
        run("SELECT id FROM notes WHERE deleted IS NOT NULL AND deleted < ?", {seconds(before)},
            [&](const Sqlite::Statement& row) { ids.append(row.text(0)); });
        for (const QString& id : ids) {
            run("DELETE FROM notes WHERE id=?", {id});
            removeFile(id);
            m_syncMemory.deletedHere(id);
        }
        return ids;
    });
}

QList<Folder> Store::readFolders()
{
    QList<Folder> folders;
    run("SELECT id, name, sort, created FROM folders ORDER BY sort, created", {},
        [&](const Sqlite::Statement& row) {
            folders.append(Folder {row.text(0), row.text(1), row.int64(2), date(row.real(3))});
        });
    return folders;
}

QList<Folder> Store::folders()
{
    return m_queue.sync([this] { return readFolders(); });
}

void Store::save(
    const QString& id, const RichDocument& doc, const QDateTime& modified, std::optional<RichDocument> base)
{
    std::shared_ptr<QueuedSave> saving;
    {
        MutexLock lock(m_savesLock);
        if (const auto waiting = m_waitingSaves.constFind(id); waiting != m_waitingSaves.cend()) {
            // A long note's save may take longer than typing takes to the
            // next: the one still waiting is never written, and this one
            // goes over what that one was made from when it was made from
            // it (a text the row never held would count as undone by the
            // merge).
            QueuedSave& replaced = **waiting;
            if (base && *base == replaced.doc)
                base = std::move(replaced.base);
            replaced = {doc, modified, std::move(base)};
            return;
        }
        saving = std::make_shared<QueuedSave>(QueuedSave {doc, modified, std::move(base)});
        m_waitingSaves.insert(id, saving);
    }
    // Everything, encoding included, happens on the queue so the caller never waits.
    m_queue.async([this, id, saving] {
        QueuedSave taken;
        {
            MutexLock lock(m_savesLock);
            taken = std::move(*saving);
            if (const auto waiting = m_waitingSaves.constFind(id);
                waiting != m_waitingSaves.cend() && *waiting == saving)
                m_waitingSaves.erase(waiting);
        }
        if (saveNow(id, taken.doc, taken.modified, taken.base))
            retryFailedSaves();
    });
}

void Store::settleWaitingSaves(const QStringList& ids)
{
    MutexLock lock(m_savesLock);
    for (const QString& id : ids)
        m_waitingSaves.remove(id);
}

bool Store::saveNow(const QString& id, const RichDocument& doc, const QDateTime& modified,
    const std::optional<RichDocument>& base)
{
    const int failures = m_failures;
    // After a save whose row was not written, the row is still what that save was made from.
    const std::optional<RichDocument> from = m_failedSaves.rowBase(id) ? m_failedSaves.rowBase(id) : base;
    std::optional<RowText> row = m_failedSaves.unstoredRow(id) ? std::nullopt : rowText(id);
    // The row's text matters only to a save made from a known version.
    const std::optional<RichDocument> current
        = row && from ? rowDocument(id, row->body, {&*from, &doc}) : std::nullopt;
    // While the row and its file agree, the row's text is what the file holds:
    // the document in hand where it reads as one, else its stored bytes.
    if (row && !row->pending && !m_bases.knows(id)) {
        if (current)
            m_bases.fileHolds(id, {*current, row->modified});
        else
            m_bases.fileHoldsStored(id, row->body, row->modified);
    }
    // Let go before the new body is made: a long note's bytes are not held twice.
    if (row)
        row->body = QByteArray();
    RichDocument saving = doc;
    bool merged = false;
    if (current && from) {
        // The row took another version since the text was made: both stay.
        if (*current != *from && *current != doc) {
            saving = DocumentMerge::merge(*from, doc, *current);
            merged = saving != doc;
        }
    }
    const QByteArray body = saving.encoded();
    const DocumentJson::ReadBack back = DocumentJson::readBack(body, saving);
    const RichDocument* stored = readAs(back, saving);
    bool rowWritten = false;
    // The row and the file keep the last version that was whole.
    if (!back.whole) {
        fail(StoreFailure::Kind::document, notePath(id).value_or(m_path), unreadableNote);
    } else if (std::optional<NoteMeta> unstored = m_failedSaves.unstoredRow(id)) {
        NoteMeta& meta = *unstored;
        meta.title = doc.title();
        meta.preview = doc.preview();
        meta.modified = modified;
        if (insertRow(meta, doc, body)) {
            m_failedSaves.rowStored(id);
            exportNote(id, stored);
        }
    } else if (!row) {
        return saveWithoutRow(id, doc, modified, base);
    } else {
        rowWritten
            = run("UPDATE notes SET title=?, preview=?, plain=?, body=?, head=?, modified=? WHERE id=?",
                {saving.title(), saving.preview(), saving.plainText(), body, saving.cardExcerpt().encoded(),
                    seconds(modified), id});
        if (rowWritten) {
            m_bases.rowHolds(id, body, stored ? *stored : saving);
            m_failedSaves.rowWritten(id);
            m_syncMemory.forgetImport(id);
            exportNote(id, stored);
            if (merged)
                tellMerged(id);
        } else if (from) {
            m_failedSaves.rowNotWritten(id, *from);
        }
    }
    const bool saved = m_failures == failures;
    // The note's file did not take it: the database alone holds it.
    if (rowWritten && !saved)
        syncDatabaseLog();
    // Kept until a write of it succeeds, so text typed while the disk was full
    // is not lost; once in the row, it is the row's own text.
    if (saved)
        m_failedSaves.saved(id);
    else if (rowWritten)
        m_failedSaves.failed(id, {saving, modified, saving});
    else
        m_failedSaves.failed(id, {doc, modified, base});
    setUnsaved({id}, !saved);
    return saved;
}

std::optional<Store::RowText> Store::rowText(const QString& id)
{
    std::optional<RowText> text;
    run("SELECT body, modified, EXISTS (SELECT 1 FROM pending WHERE pending.id = notes.id) FROM notes WHERE "
        "id=?",
        {id}, [&](const Sqlite::Statement& row) {
            text = RowText {row.blob(0), row.real(1), row.int64(2) != 0};
        });
    return text;
}

// None for a body that does not read whole: a merge with it would take out
// what it lost.
std::optional<RichDocument> Store::rowDocument(
    const QString& id, const QByteArray& body, std::initializer_list<const RichDocument*> likely) const
{
    if (std::optional<RichDocument> known = m_bases.rowDocument(id, body))
        return known;
    // Checked a paragraph at a time: a long note is not decoded into a
    // second copy of a text already in memory.
    for (const RichDocument* candidate : likely) {
        if (candidate && DocumentJson::readsAs(body, *candidate))
            return *candidate;
    }
    bool damaged = false;
    std::optional<RichDocument> doc = DocumentJson::read(body, &damaged);
    return damaged ? std::nullopt : doc;
}

void Store::beforeRowChange(const QString& id)
{
    if (m_bases.knows(id))
        return;
    const std::optional<RowText> row = rowText(id);
    if (!row || row->pending)
        return;
    if (const std::optional<RichDocument> doc = m_bases.rowDocument(id, row->body))
        m_bases.fileHolds(id, {*doc, row->modified});
    else
        m_bases.fileHoldsStored(id, row->body, row->modified);
}

bool Store::storeMerged(const QString& id, const RichDocument& doc)
{
    const QByteArray body = doc.encoded();
    const DocumentJson::ReadBack back = DocumentJson::readBack(body, doc);
    if (!back.whole)
        return false;
    beforeRowChange(id);
    if (!run("UPDATE notes SET title=?, preview=?, plain=?, body=?, head=? WHERE id=?",
            {doc.title(), doc.preview(), doc.plainText(), body, doc.cardExcerpt().encoded(), id}))
        return false;
    m_bases.rowHolds(id, body, doc);
    return true;
}

std::optional<RichDocument> Store::mergedWithFile(
    const QString& id, const RichDocument& ours, const NoteFile& theirs)
{
    const std::optional<MergeBases::Version> base = likeliestBase(id, theirs.doc);
    if (!base || madeBefore(theirs, base->modified))
        return std::nullopt;
    RichDocument merged = DocumentMerge::merge(base->doc, ours, theirs.doc);
    if (merged != ours && !storeMerged(id, merged))
        return std::nullopt;
    return merged;
}

// Another program may have made its version from an older one than the
// file held last (read before our later writes), and the nearest is the one
// it was made from: merged from the newest instead, our later writes would
// count as undone by it.
std::optional<MergeBases::Version> Store::likeliestBase(
    const QString& id, const RichDocument& theirs, const std::optional<MergeBases::Version>& read)
{
    QList<MergeBases::Version> versions = m_bases.versions(id);
    if (read)
        versions.prepend(*read);
    std::optional<MergeBases::Version> nearest;
    qint64 fewest = std::numeric_limits<qint64>::max();
    for (const MergeBases::Version& version : std::as_const(versions)) {
        const qint64 distance = DocumentMerge::distance(version.doc, theirs);
        if (distance < fewest) {
            fewest = distance;
            nearest = version;
        }
        if (distance == 0)
            break;
    }
    return nearest;
}

// A note file gives its date in whole seconds. An edit of the file (another
// program, another device) keeps the date or moves it on; a date before the
// base's is an older version put in its place, which a merge would take for
// the removal of everything written since.
bool Store::madeBefore(const NoteFile& theirs, double base)
{
    return theirs.modified < std::floor(base);
}

void Store::tellMerged(const QString& id)
{
    if (!onMerged)
        return;
    std::optional<NoteMeta> meta;
    run(QByteArray(selectMeta) + " WHERE id = ?", {id},
        [&](const Sqlite::Statement& row) { meta = readMeta(row); });
    if (meta)
        onMerged(*meta);
}

bool Store::rowExists(const QString& id)
{
    bool found = false;
    run("SELECT 1 FROM notes WHERE id=?", {id}, [&](const Sqlite::Statement&) { found = true; });
    return found;
}

// The editor saves on a moment after the person typed; by then a sync may
// have taken the note away. The text is never dropped for that: it follows
// a renamed note, and becomes a note of its own where the note's file went.
bool Store::saveWithoutRow(const QString& id, const RichDocument& doc, const QDateTime& modified,
    const std::optional<RichDocument>& base)
{
    if (const QString to = m_syncMemory.whereNow(id); to != id) {
        const bool saved = saveNow(to, doc, modified, base);
        m_failedSaves.saved(id);
        setUnsaved({id}, false);
        return saved;
    }
    // Deleted here, on purpose: nothing typed into it is wanted.
    if (m_syncMemory.wasDeletedHere(id))
        return true;
    const int failures = m_failures;
    const std::optional<NoteMeta> kept = keepTypedNow(id, doc, modified);
    if (kept && onConflict)
        onConflict(KeptConflict {id, *kept, true});
    const bool saved = kept && m_failures == failures;
    if (saved)
        m_failedSaves.saved(id);
    else
        m_failedSaves.failed(id, {doc, modified, base});
    setUnsaved({id}, !saved);
    return saved;
}

std::optional<NoteMeta> Store::keepTyped(
    const QString& id, const RichDocument& doc, const QDateTime& modified)
{
    settleWaitingSaves({id});
    return m_queue.sync([&]() -> std::optional<NoteMeta> {
        if (const QString to = m_syncMemory.whereNow(id); to != id && rowExists(to)) {
            if (!saveNow(to, doc, modified))
                return std::nullopt;
            std::optional<NoteMeta> meta;
            run(QByteArray(selectMeta) + " WHERE id = ?", {to},
                [&](const Sqlite::Statement& row) { meta = readMeta(row); });
            return meta;
        }
        return keepTypedNow(id, doc, modified);
    });
}

// In the folder the note was in, with its pins and order; its own dates.
std::optional<NoteMeta> Store::keepTypedNow(
    const QString& id, const RichDocument& doc, const QDateTime& modified)
{
    const QByteArray body = doc.encoded();
    const DocumentJson::ReadBack back = DocumentJson::readBack(body, doc);
    if (!back.whole) {
        fail(StoreFailure::Kind::document, m_path, unreadableNote);
        return std::nullopt;
    }
    NoteMeta meta = m_syncMemory.takenRow(id);
    meta.id = Uuid::create();
    meta.title = doc.title();
    meta.preview = doc.preview();
    meta.deleted.reset();
    meta.created = modified;
    meta.modified = modified;
    if (!insertRow(meta, doc, body))
        return std::nullopt;
    copyNamedAttachments(id, meta.id, doc.attachmentNames());
    exportNote(meta.id, readAs(back, doc));
    m_syncMemory.went(id, meta.id);
    return meta;
}

bool Store::keepOutsideVersion(const QString& id, RichDocument doc, const std::optional<QString>& folder,
    const QString& copyID, const std::optional<std::pair<double, QByteArray>>& moved)
{
    if (doc.isBlank() && !doc.hasObjects())
        return true;
    const QString suffix = conflictSuffix();
    if (doc.isBlank()) {
        doc.paragraphs.prepend(Paragraph(BlockKind::title, 0, false, {Run(suffix.trimmed())}));
    } else {
        // The paragraph the title is taken from.
        for (Paragraph& paragraph : doc.paragraphs) {
            if (RichDocument(QList {paragraph}).isBlank())
                continue;
            paragraph.runs.last().text += suffix;
            break;
        }
    }
    NoteMeta meta;
    meta.id = copyID.isEmpty() ? Uuid::create() : copyID;
    meta.folder = folder;
    meta.title = doc.title();
    meta.preview = doc.preview();
    meta.created = date(std::floor(seconds(QDateTime::currentDateTimeUtc())));
    meta.modified = meta.created;
    const QByteArray body = doc.encoded();
    const DocumentJson::ReadBack back = DocumentJson::readBack(body, doc);
    if (!back.whole) {
        qCWarning(lcStore) << "Another program's version of" << id
                           << "would not read back whole; it was not kept";
        return true;
    }
    {
        // The file already there is known as the row's from the start, so a
        // write into it before ours replaces it is another version again.
        std::optional<Sqlite::Transaction> together;
        if (moved && sqlite3_get_autocommit(m_db.handle()))
            together.emplace(m_db);
        if (!insertRow(meta, doc, body))
            return false;
        if (moved)
            recordFile(meta.id, moved->first, moved->second);
        if (together && !commitOrFail(*together))
            return false;
    }
    // Its pictures and files stay with it, whatever becomes of the note it came from.
    copyNamedAttachments(id, meta.id, doc.attachmentNames());
    exportNote(meta.id, readAs(back, doc));
    if (onConflict)
        onConflict(KeptConflict {id, meta});
    return true;
}

void Store::copyNamedAttachments(const QString& from, const QString& to, const QStringList& names)
{
    const std::optional<QString> source = attachmentsDirectory(from);
    const std::optional<QString> target = attachmentsDirectory(to);
    if (!source || !target)
        return;
    const AttachmentFiles files(*source);
    AttachmentFiles copies(*target);
    for (const QString& name : names)
        copies.copy(name, files);
}

QString Store::conflictSuffix()
{
    return QCoreApplication::translate("Velto", " (changed outside)");
}

// Each note's latest failed save, tried again once; what fails stays for the next time.
void Store::retryFailedSaves()
{
    const QHash<QString, FailedSaves::Save> failed = m_failedSaves.takeAll();
    for (auto it = failed.begin(); it != failed.end(); ++it) {
        // A newer save may have been queued meanwhile; the failed one is only a fallback for it.
        if (!m_failedSaves.contains(it.key()))
            saveNow(it.key(), it->doc, it->modified, it->base);
    }
}

void Store::retryUnsaved()
{
    m_queue.async([this] {
        if (m_openedAlone)
            shareAgain();
        retryFailedSaves();
    });
}

void Store::setPinned(const QString& id, bool pinned)
{
    settleWaitingSaves({id});
    m_queue.async([this, id, pinned] {
        beforeRowChange(id);
        run("UPDATE notes SET pinned=? WHERE id=?", {qint64(pinned), id});
        exportNote(id);
    });
}

void Store::setOrder(const QHash<QString, std::optional<double>>& orders)
{
    settleWaitingSaves(orders.keys());
    m_queue.async([this, orders] {
        Sqlite::Transaction transaction(m_db);
        for (auto it = orders.begin(); it != orders.end(); ++it)
            run("UPDATE notes SET ordering=? WHERE id=?",
                {it.value() ? Bind(*it.value()) : Bind(nullptr), it.key()});
        transaction.commit();
        for (auto it = orders.begin(); it != orders.end(); ++it)
            exportNote(it.key());
    });
}

void Store::setFolder(const QString& id, const std::optional<QString>& folder)
{
    settleWaitingSaves({id});
    m_queue.async([this, id, folder] {
        beforeRowChange(id);
        run("UPDATE notes SET folder=? WHERE id=?", {folder ? Bind(*folder) : Bind(nullptr), id});
        exportNote(id);
    });
}

void Store::setDeleted(const QString& id, const std::optional<QDateTime>& deleted)
{
    settleWaitingSaves({id});
    m_queue.async([this, id, deleted] {
        beforeRowChange(id);
        run("UPDATE notes SET deleted=? WHERE id=?", {deleted ? Bind(seconds(*deleted)) : Bind(nullptr), id});
        exportNote(id);
    });
}

void Store::setPinned(const QStringList& ids, bool pinned)
{
    changeRows(ids, "UPDATE notes SET pinned=? WHERE id=?", qint64(pinned));
}

void Store::setFolder(const QStringList& ids, const std::optional<QString>& folder)
{
    changeRows(ids, "UPDATE notes SET folder=? WHERE id=?", folder ? Bind(*folder) : Bind(nullptr));
}

void Store::setDeleted(const QStringList& ids, const std::optional<QDateTime>& deleted)
{
    changeRows(
        ids, "UPDATE notes SET deleted=? WHERE id=?", deleted ? Bind(seconds(*deleted)) : Bind(nullptr));
}

void Store::changeRows(const QStringList& ids, QByteArray sql, Bind value)
{
    if (ids.isEmpty())
        return;
    settleWaitingSaves(ids);
    auto shared = std::make_shared<const QStringList>(ids);
    ++m_slicesQueued;
    m_queue.async([this, shared, sql = std::move(sql), value = std::move(value)] {
        {
            Sqlite::Transaction transaction(m_db);
            for (const QString& id : *shared) {
                beforeRowChange(id);
                run(sql, {value, id});
            }
            commitOrFail(transaction);
        }
        exportSlices(shared, 0);
    });
}

void Store::exportSlices(std::shared_ptr<const QStringList> ids, qsizetype from)
{
    const qsizetype to = std::min(ids->size(), from + fileSlice);
    for (qsizetype i = from; i < to; ++i) {
        if (isPending(ids->at(i)))
            exportNote(ids->at(i));
    }
    if (to < ids->size())
        m_queue.async([this, ids = std::move(ids), to] { exportSlices(ids, to); });
    else
        --m_slicesQueued;
}

void Store::deleteNotes(const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    settleWaitingSaves(ids);
    auto shared = std::make_shared<const QStringList>(ids);
    ++m_slicesQueued;
    m_queue.async([this, shared] {
        {
            Sqlite::Transaction transaction(m_db);
            for (const QString& id : *shared)
                run("DELETE FROM notes WHERE id=?", {id});
            commitOrFail(transaction);
        }
        for (const QString& id : *shared) {
            m_failedSaves.forget(id);
            m_bases.forget(id);
            m_syncMemory.deletedHere(id);
        }
        setUnsaved(*shared, false);
        removeSlices(shared, 0);
    });
}

void Store::removeSlices(std::shared_ptr<const QStringList> ids, qsizetype from)
{
    const qsizetype to = std::min(ids->size(), from + fileSlice);
    {
        Sqlite::Transaction transaction(m_db);
        for (qsizetype i = from; i < to; ++i) {
            // A note of that id made again meanwhile (a sync, a restore) keeps its file.
            if (!rowExists(ids->at(i)))
                removeFile(ids->at(i));
        }
        commitOrFail(transaction);
    }
    if (to < ids->size())
        m_queue.async([this, ids = std::move(ids), to] { removeSlices(ids, to); });
    else
        --m_slicesQueued;
}

void Store::upsert(const Folder& folder)
{
    m_queue.async([this, folder] {
        run("INSERT OR REPLACE INTO folders(id, name, sort, created) VALUES (?,?,?,?)",
            {folder.id, folder.name, folder.sort, seconds(folder.created)});
        exportFolders();
    });
}

void Store::deleteFolder(const QString& id)
{
    m_queue.async([this, id] {
        run("DELETE FROM folders WHERE id=?", {id});
        exportFolders();
    });
}

QDebug operator<<(QDebug debug, const NoteMeta& meta)
{
    const auto optional = [&](const char* name, const auto& value) {
        debug << ", " << name << ' ';
        if (value)
            debug << *value;
        else
            debug << "none";
    };
    QDebugStateSaver saver(debug);
    debug.nospace() << "NoteMeta(" << meta.id << ", " << meta.title << ", " << meta.preview;
    optional("folder", meta.folder);
    debug << ", pinned " << meta.pinned;
    optional("deleted", meta.deleted);
    debug << ", created " << meta.created << ", modified " << meta.modified;
    optional("order", meta.order);
    debug << ')';
    return debug;
}

} // namespace velto
