#pragma once

#include "core/Store.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace velto {

class Application;

// What the library's commands do to its notes, beside the windows: each
// first has every open note it acts on write what it holds unsaved,
// whichever window, live session or panel holds it, then changes the index
// and the store, then has every window catch up. A window keeps only its
// own state (selection, toasts) and calls these. Main thread only.
class LibraryActions {
public:
    explicit LibraryActions(Application& app);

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

    // To Recently Deleted: the library notes among `ids` not there yet,
    // which are given back.
    QStringList trash(const QStringList& ids);
    // Back from Recently Deleted; gives the notes that came back.
    QStringList restore(const QStringList& ids);
    // Gone for good, with their files. `onlyTrashed` leaves every note
    // outside Recently Deleted alone; gives the notes that went.
    QStringList deleteForGood(const QStringList& ids, bool onlyTrashed = true);

    struct Moved {
        QString id;
        std::optional<QString> from;
    };
    // Into a folder (none for no folder); gives where each moved note was.
    QList<Moved> moveToFolder(const QStringList& ids, const std::optional<QString>& folder);
    // Each note back where it was.
    void moveBack(const QList<Moved>& moved);

    void setPinned(const QStringList& ids, bool pinned);

    struct FolderDeletion {
        Folder folder;
        // The notes it held, now in Recently Deleted.
        QStringList notes;
    };
    // The folder goes and its notes to Recently Deleted; none for no such folder.
    std::optional<FolderDeletion> deleteFolder(const QString& id);
    // The folder back, and its notes in it, except those deleted for good since.
    void undo(const FolderDeletion& deletion);

    // A copy of the note next to it, " copy" after its title; gives its id.
    std::optional<QString> duplicate(const QString& id);

private:
    void stopSharing(const QStringList& ids);
    // Every window lets go of the notes it showed.
    void closeEverywhere(const QStringList& ids);

    Application& m_app;
    std::vector<std::pair<int, Keeper>> m_keepers;
    int m_nextKeeper = 0;
};

} // namespace velto
