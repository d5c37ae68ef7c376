/*
 * Switches the window's open note and keeps editor, selection and store in step. Opening and
 * closing both go through setOpenID, which passes the previous id to openChanged; that flushes the
 * editor, tidies up after the note being left, then loads the next one or unloads the editor.
 * Edits come back through commit, which hands the store the new text with the text it grew from.
 * List rebuilds caused by saves wait while a note is open.
 */
#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"

#include <QDir>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

RichDocument storedDocument(Store& store, const QString& id)
{
    return RichDocument::decode(store.body(id).value_or(QByteArray()));
}

} // namespace

void AppModel::open(const QString& id)
{
    if (!findNote(id))
        return;
    // A note is shown by one window at a time: if another window has it, that one comes forward
    // and nothing changes here. If this window has it, the search ends and the call goes on, so
    // focus and selection are still handled.
    for (WindowModel* window : m_core.windows()) {
        if (window->openID() != id)
            continue;
        if (window != this) {
            window->bringForward();
            return;
        }
        break;
    }
    m_pendingFocus = true;
    // The note is open before the selection follows it, so the gallery under it stays where it was.
    animated(Transition::note, [&] {
        setOpenID(id);
        m_selection.setSelectedID(id);
    });
    // openChanged clears this too, but it does not run when the id was already open; without this
    // line the request would leak into a later load.
    m_pendingFocus = false;
}

void AppModel::closeNote()
{
    if (!m_openID)
        return;
    animated(Transition::note, [this] { setOpenID(std::nullopt); });
    m_editor->resignFocus();
    ++m_listFocusToken;
    Q_EMIT listFocusTokenChanged();
}

void AppModel::setOpenID(const std::optional<QString>& id)
{
    // Copied before assign overwrites the member, because openChanged needs to know which note is
    // being left.
    const std::optional<QString> old = m_openID;
    if (!assign(m_openID, id, &AppModel::openIDChanged))
        return;
    openChanged(old);
    refreshTitle();
}

void AppModel::openChanged(const std::optional<QString>& old)
{
    // Must come first: the pruning below judges the old note by its stored body, and m_editorBase
    // still belongs to that note until it is replaced further down.
    m_editor->flush();
    if (old && old != m_openID) {
        pruneIfEmpty(*old);
        pruneAttachments(*old);
        if (old->startsWith(AppCore::guestPrefix))
            m_core.wipeGuestFiles(*old);
        m_editor->clearRemoteCursors();
        m_carets.clear();
    }
    const NoteMeta* note = m_openID ? findNote(*m_openID) : nullptr;
    if (!note) {
        m_editorBase.reset();
        m_editor->setVisible(false, hideDelay);
        m_editor->unload();
        // Catches up on the rebuild that noteSaved put off while a note was open.
        if (m_rebuildPending) {
            m_rebuildPending = false;
            animatedRebuildLocal();
        }
        return;
    }
    const QString id = *m_openID;
    const bool editable = !note->deleted;
    m_editor->setVisible(true, 0);
    m_selection.setSelectedID(id);
    std::optional<RichDocument> doc;
    if (m_core.isLive(id))
        doc = m_core.liveDocument(id);
    if (!doc)
        doc = storedDocument(m_core.store(), id);
    m_editor->load(id, *doc, m_pendingFocus);
    m_editorBase = EditorBase {id, *doc};
    m_editor->setEditable(editable);
    attachLiveEditorIfNeeded();
    m_pendingFocus = false;
}

void AppModel::commit(const QString& id, const RichDocument& doc)
{
    const auto found = notes().constFind(id);
    if (found == notes().constEnd() || found->deleted)
        return;
    // The base is the text as last loaded or committed. After loading A, committing B passes A and
    // keeps B; committing C then passes B. An id other than the loaded one gets no base.
    std::optional<RichDocument> base;
    if (m_editorBase && m_editorBase->id == id)
        base = std::exchange(m_editorBase->doc, doc);
    m_core.saveText(id, doc, std::move(base));
}

void AppModel::noteSaved(const QString&)
{
    if (m_openID)
        m_rebuildPending = true;
    else
        animatedRebuildLocal();
}

void AppModel::pruneIfEmpty(const QString& id)
{
    const auto found = notes().constFind(id);
    if (found == notes().constEnd())
        return;
    if (!found->title.isEmpty() || !found->preview.isEmpty() || found->deleted || m_core.hosts().contains(id))
        return;
    // Title and preview can both be empty while the body still holds objects, so the body is read
    // before the note is deleted.
    if (storedDocument(m_core.store(), id).hasObjects())
        return;
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& index) { index.remove(id); });
    m_core.store().deleteNotes({id});
    m_editor->forget(id);
    if (m_selection.selectedID() == id)
        m_selection.setSelectedID(std::nullopt);
    animatedRebuild();
}

void AppModel::pruneAttachments(const QString& id)
{
    // A note that pruneIfEmpty has just removed is no longer in the index and stops here.
    if (m_core.hosts().contains(id) || !notes().contains(id))
        return;
    const std::optional<AttachmentFiles> files = m_core.attachmentFiles(id);
    if (!files || !QDir(files->directory()).exists())
        return;
    const QStringList names = storedDocument(m_core.store(), id).attachmentNames();
    const QSet<QString> keeping(names.begin(), names.end());
    m_core.background().start([files = *files, keeping]() mutable { files.prune(keeping); });
}

void AppModel::bumpListFocusToken()
{
    ++m_listFocusToken;
    Q_EMIT listFocusTokenChanged();
}

void AppModel::escape()
{
    if (m_openID) {
        closeNote();
        return;
    }
    if (!m_search.searching() && !m_search.presented())
        return;
    m_search.setText(QString());
    m_search.setPresented(false);
    ++m_listFocusToken;
    Q_EMIT listFocusTokenChanged();
}

} // namespace velto
