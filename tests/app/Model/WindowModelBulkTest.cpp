/*
 * Runs bulk commands through a window model and checks that the in-memory index and the store end
 * up alike, that the toast says what happened and that its action takes the change back. The index
 * is read at once, while the store is flushed before it is read. Later tests cover duplicates,
 * deleting for good, naming and deleting folders, and the plural forms of the counted texts in
 * English and Arabic. Where a test opens several windows, it also checks how a command given in
 * one of them reaches the others.
 */
#include "ModelFixture.h"

#include <QTranslator>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class WindowModelBulkTest : public ::testing::Test, public ModelFixture {
protected:
    // Seeds four live notes from newest to oldest, A, B, C and D, with C and D in folder F. T and
    // E are in the trash, and E still names F as its folder. Many tests count on these numbers, so
    // another seeded note would change the expected counts and lists below.
    void SetUp() override
    {
        NoteMeta trashed = note(u"T"_s, now->addSecs(-50));
        // T went to the trash one second after E, and the trash lists the latest deletion first,
        // so T comes before E.
        trashed.deleted = now->addSecs(-5);
        NoteMeta trashedInFolder = note(u"E"_s, now->addSecs(-60), u"F"_s);
        trashedInFolder.deleted = now->addSecs(-6);
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20)),
                 note(u"C"_s, now->addSecs(-30), u"F"_s), note(u"D"_s, now->addSecs(-40), u"F"_s), trashed,
                 trashedInFolder},
            {Folder {u"F"_s, u"Work"_s, 1, *now}, Folder {u"G"_s, u"Home"_s, 2, *now}});
        start();
    }
    // Flushes first, so that writes still waiting are part of what is read. An id the store does
    // not know gives a default NoteMeta, so a test that cares whether the note exists compares the
    // id or asks meta() directly.
    NoteMeta stored(const QString& id)
    {
        app->store().flush();
        return app->store().meta(id).value_or(NoteMeta());
    }
    // Without a toast this is a null string, so comparing it with an expected message fails
    // instead of dereferencing an empty toast.
    QString toastText(const WindowModel& model) { return model.toast() ? model.toast()->message : QString(); }
};

TEST_F(WindowModelBulkTest, EachBulkCommandChangesIndexAndStoreSaysSoAndUndoes)
{
    WindowModel& model = window();
    const QDateTime later = now->addSecs(60);
    // The clock moves on after the notes were seeded, so a deletion date equal to later can come
    // from the command alone and not from the seed.
    now = later;
    // Runs one predicate on the index's copy and again on the stored copy. A command that updated
    // just one of the two fails the case.
    const auto both = [&](const QString& id, const std::function<bool(const NoteMeta&)>& test) {
        return test(app->index().notes().value(id)) && test(stored(id));
    };
    const auto trashed = [](const NoteMeta& n) { return n.deleted.has_value(); };
    const auto live = [](const NoteMeta& n) { return !n.deleted.has_value(); };
    // One row of the table: done is asked right after run, undone after the toast's action. An
    // empty undoToast means that the action leaves the first message standing, as it does for the
    // moves.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<bool()> done;
        QString toast;
        std::optional<QString> undoToast;
        std::function<bool()> undone;
    };
    // The rows share one window and one library. Each relies on the undo of the row before it
    // having put the notes back, so A is live, unpinned and without a folder when a new row
    // starts.
    const Case cases[] = {
        {"trash several, skipping trashed and guest notes",
            [&] {
                // Four ids go in but the toast counts two: T is already in the trash and live:x is
                // not a library note.
                model.commands().trashMany({u"B"_s, u"A"_s, u"T"_s, u"live:x"_s});
            },
            [&] { return both(u"A"_s, trashed) && both(u"B"_s, trashed) && stored(u"A"_s).deleted == later; },
            u"2 notes moved to Recently Deleted"_s, u"2 notes restored"_s,
            [&] { return both(u"A"_s, live) && both(u"B"_s, live) && both(u"T"_s, trashed); }},
        {"trash one", [&] { model.commands().trashMany({u"A"_s}); }, [&] { return both(u"A"_s, trashed); },
            u"1 note moved to Recently Deleted"_s, u"1 note restored"_s, [&] { return both(u"A"_s, live); }},
        {"pin",
            [&] {
                // T is in the trash and must stay unpinned, while A and B are pinned under a
                // message that gives no count.
                model.commands().pinMany({u"A"_s, u"B"_s, u"T"_s}, true);
            },
            [&] {
                return both(u"A"_s, [](const NoteMeta& n) { return n.pinned; })
                    && both(u"T"_s, [](const NoteMeta& n) { return !n.pinned; });
            },
            u"Pinned to the top"_s, u"Unpinned"_s,
            [&] { return both(u"A"_s, [](const NoteMeta& n) { return !n.pinned; }); }},
        {"move",
            [&] {
                // A starts without a folder and C starts in F, so the undo has to remember a
                // folder for each note. Sending both back to one common folder would fail the
                // check.
                model.commands().moveMany({u"A"_s, u"C"_s}, u"G"_s);
            },
            [&] {
                return both(u"A"_s, [](const NoteMeta& n) { return n.folder == u"G"_s; })
                    && both(u"C"_s, [](const NoteMeta& n) { return n.folder == u"G"_s; });
            },
            u"Moved to Home"_s, std::nullopt,
            [&] {
                return both(u"A"_s, [](const NoteMeta& n) { return !n.folder; })
                    && both(u"C"_s, [](const NoteMeta& n) { return n.folder == u"F"_s; });
            }},
        {"move out of every folder", [&] { model.commands().moveMany({u"C"_s}, std::nullopt); },
            [&] { return both(u"C"_s, [](const NoteMeta& n) { return !n.folder; }); },
            u"Moved to All Notes"_s, std::nullopt,
            [&] { return both(u"C"_s, [](const NoteMeta& n) { return n.folder == u"F"_s; }); }},
    };
    for (const Case& c : cases) {
        // Clears the toast of the previous row, so that a command that shows nothing cannot pass
        // on an old message.
        model.dismissToast();
        // Toggling adds A here because the picked set is empty at the start of a row. The check
        // after the command then shows that running it clears the picks.
        model.selection().pick(u"A"_s, NoteSelection::PickMode::toggle);
        c.run();
        EXPECT_TRUE(c.done()) << c.name;
        EXPECT_EQ(toastText(model), c.toast) << c.name;
        EXPECT_TRUE(model.selection().picked().isEmpty()) << c.name;
        // This must be fatal, since the next line calls the action and would otherwise go through
        // an empty toast or an empty function.
        ASSERT_TRUE(model.toast() && model.toast()->action) << c.name;
        model.toast()->action();
        EXPECT_TRUE(c.undone()) << c.name;
        if (c.undoToast)
            EXPECT_EQ(toastText(model), *c.undoToast) << c.name;
        else
            EXPECT_EQ(toastText(model), c.toast) << c.name;
    }

    // Restoring keeps only notes in the trash; nothing to do says nothing.
    model.dismissToast();
    // T is in the trash and A is live, so one of the two ids counts and the message is in the
    // singular.
    model.commands().restoreMany({u"T"_s, u"A"_s}, false);
    EXPECT_EQ(toastText(model), u"1 note restored"_s);
    EXPECT_TRUE(both(u"T"_s, live));
    model.dismissToast();
    // A is live, so there is nothing to restore, yet the command still clears the pick.
    model.selection().pick(u"A"_s, NoteSelection::PickMode::toggle);
    model.commands().restoreMany({u"A"_s}, false);
    EXPECT_TRUE(model.selection().picked().isEmpty());
    // Four more calls with nothing to do: E is already in the trash and can be neither pinned nor
    // duplicated, live:x is no library note, and C is already in F. The toast was dismissed before
    // them, so the one check at the end covers them all.
    model.commands().trashMany({u"E"_s, u"live:x"_s});
    model.commands().pinMany({u"E"_s}, true);
    model.commands().moveMany({u"C"_s}, u"F"_s);
    model.commands().duplicateMany({u"E"_s});
    EXPECT_FALSE(model.toast());
}

TEST_F(WindowModelBulkTest, DuplicatesAreLiveUnpinnedCopiesNamedAfterTheirSource)
{
    WindowModel& model = window();
    // C is pinned first, so that an unpinned copy proves the pin was left behind.
    model.commands().togglePin(u"C"_s);
    const int before = app->index().notes().size();
    // Three ids give two copies, because E is in the trash. The six seeded notes become eight, and
    // the selection ends on the copy of A, the last live note in the list.
    model.commands().duplicateMany({u"C"_s, u"E"_s, u"A"_s});
    EXPECT_EQ(app->index().notes().size(), before + 2);
    EXPECT_EQ(toastText(model), u"Duplicated"_s);
    const NoteMeta copy = app->index().notes().value(*model.selection().selectedID());
    EXPECT_EQ(copy.title, u"A copy"_s);
    EXPECT_EQ(copy.created, *now);
    EXPECT_EQ(stored(copy.id).title, u"A copy"_s);
    // The checks inside the loop run only if a note titled C copy turns up. The titles are
    // collected so that its absence fails after the loop instead of passing unnoticed.
    QStringList titles;
    for (const NoteMeta& meta : app->index().notes()) {
        titles << meta.title;
        if (meta.title == u"C copy"_s) {
            EXPECT_EQ(meta.folder, u"F"_s);
            EXPECT_FALSE(meta.pinned);
            EXPECT_FALSE(meta.order);
        }
    }
    EXPECT_TRUE(titles.contains(u"C copy"_s));
    EXPECT_FALSE(titles.contains(u"E copy"_s));
}

TEST_F(WindowModelBulkTest, DeletingForGoodTakesOnlyTrashedNotesAndClosesThemEverywhere)
{
    WindowModel& model = window();
    WindowModel& other = window();
    // T is open in one window and selected in the other, so the deletion has to close an editor in
    // one and move a selection in the other.
    other.open(u"T"_s);
    model.selection().setSelectedID(u"T"_s);
    // Empties the log so that the counts below cover nothing but the deletion.
    log->clear();
    // A live note passed by mistake stays.
    model.commands().deletePermanently({u"A"_s, u"T"_s});
    EXPECT_TRUE(app->index().notes().contains(u"A"_s));
    EXPECT_EQ(stored(u"A"_s).id, u"A"_s);
    EXPECT_FALSE(app->index().notes().contains(u"T"_s));
    EXPECT_FALSE(app->store().meta(u"T"_s));
    EXPECT_EQ(other.openID(), std::nullopt);
    // The selection goes from T to E, the other note in the trash, rather than to a live note.
    EXPECT_EQ(model.selection().selectedID(), u"E"_s);
    EXPECT_EQ(log->count(u"forget T"_s), 2);
    EXPECT_FALSE(log->contains(u"forget A"_s));
    EXPECT_FALSE(model.toast());

    // E is the selection here and is already in the trash. Once B is picked, the second call acts
    // on the pick, and the message with a count is the bulk wording.
    model.commands().trashSelected();
    model.selection().pick(u"B"_s, NoteSelection::PickMode::toggle);
    model.commands().trashSelected();
    EXPECT_TRUE(app->index().notes().value(u"B"_s).deleted);
    EXPECT_EQ(toastText(model), u"1 note moved to Recently Deleted"_s);
    model.commands().emptyTrash();
    for (const NoteMeta& meta : app->index().notes())
        EXPECT_FALSE(meta.deleted) << meta.id.toStdString();
    // Of the six seeded notes, T was deleted by id, and B and E went with the trash. A, C and D
    // remain.
    EXPECT_EQ(app->index().notes().size(), 3);
    EXPECT_TRUE(model.list().trashNotes().isEmpty());
}

TEST_F(WindowModelBulkTest, NewFolderTakesTheLowestFreeNameAndComesLast)
{
    WindowModel& model = window();
    struct Case {
        QList<std::pair<QString, qint64>> folders;
        QString name;
        qint64 sort;
    };
    // The name is the first free one, not one past the highest: with New Folder and New Folder 3
    // taken, it is New Folder 2. The sort value is one more than the largest in use, so 1, 5 and 2
    // give 6, and an empty list gives 1. Case counts, so new folder does not take the name New
    // Folder.
    const Case cases[] = {
        {{}, u"New Folder"_s, 1},
        {{{u"New Folder"_s, 1}, {u"New Folder 3"_s, 5}, {u"Work"_s, 2}}, u"New Folder 2"_s, 6},
        {{{u"New Folder"_s, 1}, {u"New Folder 2"_s, 1}}, u"New Folder 3"_s, 2},
        {{{u"new folder"_s, 1}, {u"New Folder 2"_s, 1}}, u"New Folder"_s, 2},
    };
    for (const Case& c : cases) {
        QList<Folder> folders;
        for (const auto& [name, sort] : c.folders)
            folders.append(Folder {name + u"-id"_s, name, sort, *now});
        // Replaces the index's whole folder list, so that folders made in earlier rows do not
        // affect the name or the sort value.
        app->index().setFolders(folders);
        model.newFolder();
        const Folder made = app->index().folders().last();
        EXPECT_EQ(made.name, c.name);
        EXPECT_EQ(made.sort, c.sort) << c.name.toStdString();
        // Making a folder also shows it in the sidebar and starts renaming it.
        EXPECT_EQ(model.list().sidebar(), SidebarItem::folder(made.id));
        EXPECT_EQ(model.folderNames().renaming(), made.id);
    }
    const QString id = app->index().folders().last().id;
    // Finds the folder by id and gives a null string if it is missing, which matches none of the
    // expected names.
    const auto storedName = [&] {
        app->store().flush();
        for (const Folder& folder : app->store().folders()) {
            if (folder.id == id)
                return folder.name;
        }
        return QString();
    };
    EXPECT_EQ(storedName(), u"New Folder"_s);

    struct Rename {
        QString id;
        QString name;
        QString expected;
    };
    // The rows build on each other. The first trims the spaces and the line break and stores
    // Plans; a blank name and an unknown id must then both leave Plans in place.
    const Rename renames[] = {
        {id, u"  Plans \n"_s, u"Plans"_s},
        {id, u" \n "_s, u"Plans"_s},
        {u"nothing"_s, u"Other"_s, u"Plans"_s},
    };
    for (const Rename& r : renames) {
        // Renaming is started again for every row, because rename() ends it even when it changes
        // no name.
        model.folderNames().setRenaming(id);
        model.folderNames().rename(r.id, r.name);
        EXPECT_EQ(model.folderNames().renaming(), std::nullopt);
        EXPECT_EQ(app->index().folders().last().name, r.expected);
        EXPECT_EQ(storedName(), r.expected);
    }
}

TEST_F(WindowModelBulkTest, DeletingAFolderTrashesItsNotesEverywhereAndUndoBringsAllBack)
{
    WindowModel& model = window();
    WindowModel& same = window();
    WindowModel& all = window();
    model.setSidebar(SidebarItem::folder(u"F"_s));
    same.setSidebar(SidebarItem::folder(u"F"_s));
    all.open(u"C"_s);
    // Puts Z ahead of F and G, so that F sits in the middle. An undo that added F at either end
    // would then fail the order check.
    app->index().setFolders(
        {Folder {u"Z"_s, u"Zero"_s, 0, *now}, app->index().folders().at(0), app->index().folders().at(1)});

    model.commands().deleteFolder(u"F"_s);
    // The count is two, for C and D. E was in the trash before and is not counted, and it keeps F
    // as its folder while C and D lose theirs.
    EXPECT_EQ(toastText(model), u"Folder deleted, 2 notes moved to Recently Deleted"_s);
    for (const QString& id : {u"C"_s, u"D"_s}) {
        EXPECT_TRUE(app->index().notes().value(id).deleted);
        EXPECT_TRUE(stored(id).deleted);
        EXPECT_FALSE(stored(id).folder);
    }
    EXPECT_EQ(app->index().notes().value(u"E"_s).folder, u"F"_s);
    EXPECT_EQ(model.list().sidebar(), SidebarItem::all());
    EXPECT_EQ(same.list().sidebar(), SidebarItem::all());
    EXPECT_EQ(all.openID(), std::nullopt);
    // The window that showed all notes lists them in the trash at once.
    EXPECT_EQ(all.list().visibleIDs(), QStringList({u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"T"_s, u"E"_s}));
    EXPECT_EQ(app->index().folders().size(), 2);

    model.toast()->action();
    QStringList order;
    for (const Folder& folder : app->index().folders())
        order << folder.id;
    EXPECT_EQ(order, QStringList({u"Z"_s, u"F"_s, u"G"_s}));
    for (const QString& id : {u"C"_s, u"D"_s}) {
        EXPECT_FALSE(app->index().notes().value(id).deleted);
        EXPECT_EQ(stored(id).folder, u"F"_s);
    }
    // The undo brings back the folder and its notes, not the view: the sidebar stays on all notes
    // and C stays closed.
    EXPECT_EQ(same.list().sidebar(), SidebarItem::all());
    EXPECT_EQ(all.openID(), std::nullopt);
    app->store().flush();
    EXPECT_TRUE(app->store().folders().contains(app->index().folders().at(1)));

    // G holds no notes, so the message leaves out the count. An unknown folder id shows no toast
    // at all.
    model.commands().deleteFolder(u"G"_s);
    EXPECT_EQ(toastText(model), u"Folder deleted"_s);
    model.dismissToast();
    model.commands().deleteFolder(u"nothing"_s);
    EXPECT_FALSE(model.toast());
}

TEST_F(WindowModelBulkTest, CountedTextsHaveEverySingularAndPluralForm)
{
    // Each text in the context of the class that says it.
    struct Case {
        // Translations are found by context and source text together, so the exporter's text needs
        // its own context instead of the default one.
        const char* source;
        int n;
        QString english;
        QString arabic;
        const char* context = "velto::WindowModel";
    };
    // Arabic has six plural forms, and the first six rows reach one each: 1, 2, 0, 3 for the few,
    // 11 for the many and 100 for the rest.
    const Case cases[] = {
        {"%Ln note(s) restored", 1, u"1 note restored"_s, u"استُعيدت ملاحظة واحدة"_s},
        {"%Ln note(s) restored", 2, u"2 notes restored"_s, u"استُعيدت ملاحظتان"_s},
        {"%Ln note(s) restored", 0, u"0 notes restored"_s, u"لم تُستعد أي ملاحظة"_s},
        {"%Ln note(s) restored", 3, u"3 notes restored"_s, u"استُعيدت 3 ملاحظات"_s},
        {"%Ln note(s) restored", 11, u"11 notes restored"_s, u"استُعيدت 11 ملاحظة"_s},
        {"%Ln note(s) restored", 100, u"100 notes restored"_s, u"استُعيدت 100 ملاحظة"_s},
        {"Exported %Ln note(s)", 1, u"Exported 1 note"_s, u"صُدِّرت ملاحظة واحدة"_s, "velto::NoteExporter"},
        {"%Ln note(s) moved to Recently Deleted", 1, u"1 note moved to Recently Deleted"_s,
            u"نُقلت ملاحظة واحدة إلى المحذوفة مؤخرًا"_s},
        {"Folder deleted, %Ln note(s) moved to Recently Deleted", 5,
            u"Folder deleted, 5 notes moved to Recently Deleted"_s,
            u"حُذف المجلد، ونُقلت 5 ملاحظات إلى المحذوفة مؤخرًا"_s},
    };
    // Even the English texts need a loaded translation: without one, the (s) of the source text
    // would stay in the result.
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, nullptr, c.n), c.english)
            << c.source << c.n;
    QTranslator arabic;
    ASSERT_TRUE(arabic.load(u":/i18n/velto_ar.qm"_s));
    // Qt asks the translator installed last first, so the Arabic texts now win over the English
    // ones.
    QCoreApplication::installTranslator(&arabic);
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, nullptr, c.n), c.arabic)
            << c.source << c.n;
    // Takes Arabic out again, so that tests run later in the same process still read English
    // messages.
    QCoreApplication::removeTranslator(&arabic);
}

} // namespace
