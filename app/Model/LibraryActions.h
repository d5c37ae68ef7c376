#pragma once

#include "core/Attachments.h"
#include "core/Store.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace velto {

class LiveSharing;
class NoteIndex;
class OpenNotes;
class WindowRegistry;

// The one writer of the library: whatever adds, saves, arranges or takes
// away notes and folders does it here, whichever window, session or panel
// asks. Each first has every open note it acts on write what it holds
// unsaved, whichever window, live session or panel holds it, then changes
// the index and the store, then has every window catch up. A window keeps
// only its own state (selection, toasts) and calls these. Work on many notes
// is linear in their number; the store writes their files on its queue, a
// slice at a time. Main thread only.
class LibraryActions {
public:
    struct Services {
        Store& store;
        NoteIndex& index;
        OpenNotes& openNotes;
        WindowRegistry& windows;
        // The wall clock, UTC.
        std::function<QDateTime()> now;
        // A note's attachment folder, none when it has none.
        std::function<std::optional<AttachmentFiles>(const QString& id)> attachments;
        // After a note's text was saved and every window heard of it.
        std::function<void(const QString& id)> textSaved;
    };

    explicit LibraryActions(Services services);

    // The live side, once it is made; notes leaving the library stop being shared.
    void setLive(LiveSharing* live) { m_live = live; }

    // MARK: Text

    enum class SaveStatus {
        saved,
        // Not a note of the library, or one in Recently Deleted: nothing was
        // written, and the text stays unsaved where it was typed.
        refused,
    };
    // The one way a note's text is saved, from an editor or a live session:
    // the index entry takes its title, preview and date, the store the text
    // (with `base`, the version an editor showed, so a version another
    // program wrote meanwhile is kept), and every window hears of it.
    SaveStatus saveText(
        const QString& id, const RichDocument& doc, std::optional<RichDocument> base = std::nullopt);

    // Every open note among `ids` writes what it holds unsaved now.
    void saveOpen(const QStringList& ids);
    // Every open note writes what it holds unsaved, and so does whatever
    // else keeps typed text (a quick note's draft): the application is
    // leaving, or its notes are about to be copied.
    void saveEverything();
    // Something besides the open notes that keeps typed text, written by
    // saveEverything(); it stays as long as the token does.
    using Keeper = std::function<void()>;
    class KeeperToken {
    public:
        KeeperToken() = default;
        KeeperToken(LibraryActions* actions, int id);
        KeeperToken(KeeperToken&& other) noexcept;
        KeeperToken& operator=(KeeperToken&& other) noexcept;
        ~KeeperToken();

    private:
        LibraryActions* m_actions = nullptr;
        int m_id = 0;
    };
    [[nodiscard]] KeeperToken addKeeper(Keeper keeper);

    // MARK: New notes

    // An empty note in the folder (none for no folder); gives it.
    NoteMeta newNote(const std::optional<QString>& folder);
    // A note made elsewhere (an import): in the index at once, stored and
    // written on the store's queue, where a long one is also let go of.
    void addNote(const NoteMeta& meta, RichDocument doc);
    // The same, waiting until the store holds its row: false when it could
    // not be stored, and then it is not in the index either.
    bool addNoteNow(const NoteMeta& meta, RichDocument doc);
    // Text typed into a note whose row a sync took away, kept as a note of
    // its own; gives that note, none when it could not be stored.
    std::optional<NoteMeta> keepTyped(const QString& id, const RichDocument& text);
    // The note goes for good when it holds nothing at all and is not
    // shared; true when it went.
    bool removeIfEmpty(const QString& id, bool shared);

    // MARK: Recently Deleted

    // To Recently Deleted: the library notes among `ids` not there yet,
    // each once, which are given back.
    QStringList trash(const QStringList& ids);
    // Back from Recently Deleted; gives the notes that came back.
    QStringList restore(const QStringList& ids);
    // Gone for good, with their files. `onlyTrashed` leaves every note
    // outside Recently Deleted alone; gives the notes that went.
    QStringList deleteForGood(const QStringList& ids, bool onlyTrashed = true);

    // MARK: Arranging

    struct Moved {
        QString id;
        std::optional<QString> from;
    };
    // Into a folder (none for no folder); gives where each moved note was.
    QList<Moved> moveToFolder(const QStringList& ids, const std::optional<QString>& folder);
    // Each note back where it was.
    void moveBack(const QList<Moved>& moved);

    void setPinned(const QStringList& ids, bool pinned);
    // The hand order of the notes, none for none.
    void setOrder(const QHash<QString, std::optional<double>>& orders);

    // A copy of the note next to it, " copy" after its title; gives its id.
    std::optional<QString> duplicate(const QString& id);

    // MARK: Folders

    // A folder after the others, under `name`; gives its id.
    QString createFolder(const QString& name);
    // A blank or unchanged name keeps the old one; false when nothing changed.
    bool renameFolder(const QString& id, const QString& name);

    struct FolderDeletion {
        Folder folder;
        // The notes it held, now in Recently Deleted.
        QStringList notes;
    };
    // The folder goes and its notes to Recently Deleted; none for no such folder.
    std::optional<FolderDeletion> deleteFolder(const QString& id);
    // The folder back, and its notes in it, except those deleted for good since.
    void undo(const FolderDeletion& deletion);

private:
    const QHash<QString, NoteMeta>& notes() const;
    // Each id once, in the order given, of the notes `keep` takes.
    QStringList distinct(const QStringList& ids, const std::function<bool(const NoteMeta&)>& keep) const;
    void stopSharing(const QStringList& ids);
    // Every window lets go of the notes it showed.
    void closeEverywhere(const QStringList& ids);

    Services m_services;
    LiveSharing* m_live = nullptr;
    std::vector<std::pair<int, Keeper>> m_keepers;
    int m_nextKeeper = 0;
};

} // namespace velto
