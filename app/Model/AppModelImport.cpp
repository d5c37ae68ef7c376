/*
 * Turns local files into notes. The files are read on a background task, and the outcomes are
 * posted back to the model, which creates the notes, opens the first one and offers an undo. The
 * undo tells untouched notes from edited ones by comparing their created and modified dates, so
 * addImported must set both to the same value. The import dialog feeds the same path as files
 * passed in directly.
 */
#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"
#include "platform/Uuid.h"

namespace velto {

using namespace Qt::StringLiterals;

// Builds patterns such as "*.md" for the dialog's filter. importFiles doesn't check them, so what
// becomes of a file is decided by NoteImport::outcome.
QStringList AppModel::importPatterns()
{
    QStringList patterns;
    for (const char* extension : {"md", "markdown", "mdown", "mkd", "txt", "text", "log", "html", "htm", "xhtml"})
        patterns << u"*."_s + QLatin1StringView(extension);
    return patterns;
}

void AppModel::importFiles(const QList<QUrl>& urls)
{
    importFiles(urls, {});
}

void AppModel::importFiles(const QList<QUrl>& given, std::function<void()> then)
{
    QList<QUrl> urls;
    for (const QUrl& url : given) {
        if (url.isLocalFile())
            urls.append(url);
    }
    // The continuation is not called in this case; it runs only after addImported has finished.
    if (urls.isEmpty())
        return;
    if (hasWindow())
        bringForward();
    m_editor->flush();
    // Taken before the reading starts, so switching scope in the meantime doesn't change where the
    // notes go.
    const std::optional<QString> folder = m_list.sidebar().folderID();
    // The task works on copies of the urls and the folder and leaves the model alone. The guarded
    // pointer is tested only in the block posted back, as the window may be gone by then.
    m_core.background().start([context = Scheduler::Context(this), self = QPointer(this),
                                  scheduler = &m_core.scheduler(), urls, folder, then = std::move(then)] {
        QList<NoteImport::Outcome> outcomes;
        for (const QUrl& url : urls)
            outcomes.append(NoteImport::outcome(url));
        scheduler->post(context, [self, outcomes = std::move(outcomes), folder, then] {
            if (!self)
                return;
            self->addImported(outcomes, folder);
            if (then)
                then();
        });
    });
}

void AppModel::addImported(const QList<NoteImport::Outcome>& outcomes, const std::optional<QString>& folder)
{
    const QDateTime now = m_core.now();
    QStringList created;
    QList<NoteImport::Rejection> rejections;
    for (const NoteImport::Outcome& outcome : outcomes) {
        if (const auto* rejected = std::get_if<NoteImport::Rejection>(&outcome)) {
            rejections.append(*rejected);
            continue;
        }
        const RichDocument& doc = std::get<RichDocument>(outcome);
        NoteMeta note;
        note.id = Uuid::create();
        // The folder may have gone while the files were read.
        note.folder = m_list.folderName(folder) ? folder : std::nullopt;
        note.title = doc.title();
        note.preview = doc.preview();
        // A millisecond apart, so a newest-first list keeps the files' order.
        note.created = now.addMSecs(-qint64(created.size()));
        // Equal dates mark the note as untouched, which is what undoImport looks for.
        note.modified = note.created;
        m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(note.id, note); });
        m_core.store().insert(note, doc);
        created.append(note.id);
    }
    if (!created.isEmpty()) {
        // A query left in place could hide the notes just added.
        m_search.setText(QString());
        // Has to come before open, because a change of scope closes the open note.
        if (m_list.sidebar().kind() == SidebarItem::Kind::live)
            setSidebar(SidebarItem::all());
        animatedRebuild();
        open(created.first());
        QString text = created.size() == 1 ? tr("Added to Velto")
                                           : tr("Added %Ln note(s)", nullptr, int(created.size()));
        if (!rejections.isEmpty())
            text += u' ' + tr("Some files couldn’t be opened.");
        showToast(text, tr("Undo"), u"checkmark"_s, [self = QPointer(this), created] {
            if (self)
                self->undoImport(created);
        });
        return;
    }
    if (rejections.isEmpty())
        return;
    QString text;
    // Reached only when nothing was imported, and only the first reason is told: a file that is
    // too large followed by a binary one reports the size. A partly successful import gets the
    // general sentence above instead.
    switch (rejections.first()) {
    case NoteImport::Rejection::tooLarge:
        text = tr("That file is too large.");
        break;
    case NoteImport::Rejection::binary:
        text = tr("That file isn’t text.");
        break;
    case NoteImport::Rejection::unsupported:
        text = tr("Velto can’t open that kind of file.");
        break;
    }
    showToast(text, std::nullopt, u"exclamationmark.triangle"_s);
}

void AppModel::undoImport(const QStringList& ids)
{
    // Saves pending typing first, so it can count as a change in the comparison below.
    m_editor->flush();
    // A note changed since the import holds the user's own work: it goes to
    // Recently Deleted, where it can still be restored, never away for good.
    QStringList untouched;
    QStringList edited;
    for (const QString& id : ids) {
        const auto found = notes().constFind(id);
        if (found == notes().constEnd())
            continue;
        // Untouched notes are removed even if they already lie in the trash. An edited note that
        // is already there matches neither branch and stays where it is.
        if (found->modified == found->created)
            untouched.append(id);
        else if (!found->deleted)
            edited.append(id);
    }
    if (!edited.isEmpty())
        moveToTrash(edited);
    if (!untouched.isEmpty()) {
        removeForGood(untouched, Transition::fadeOut);
        if (m_selection.selectedID() && untouched.contains(*m_selection.selectedID()))
            m_selection.setSelectedID(std::nullopt);
    }
    // Removing the selected note leaves the selection empty, so the first visible row takes over.
    if (!m_selection.selectedID() && !m_list.visibleIDs().isEmpty())
        m_selection.setSelectedID(m_list.visibleIDs().first());
    if (!edited.isEmpty())
        showToast(tr("%Ln edited note(s) moved to Recently Deleted", nullptr, int(edited.size())));
}

void AppModel::openImportPanel()
{
    if (!m_host)
        return;
    FileRequest request;
    request.kind = FileRequest::Kind::openFiles;
    request.title = tr("Import");
    request.acceptLabel = tr("Import");
    // Yields a filter of the form "Notes (*.md *.markdown ...)", with the patterns separated by
    // spaces.
    request.nameFilters = {tr("Notes") + u" ("_s + importPatterns().join(u' ') + u')'};
    request.chosen = [self = QPointer(this)](const QStringList& paths) {
        if (!self)
            return;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        self->importFiles(urls, {});
    };
    m_host->askForFiles(std::move(request));
}

} // namespace velto
