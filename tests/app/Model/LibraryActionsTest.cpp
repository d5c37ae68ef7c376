#include "ModelFixture.h"

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class LibraryActionsTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        seed({note(u"A"_s, now->addSecs(-10), u"F"_s), note(u"B"_s, now->addSecs(-20), u"F"_s),
                 note(u"C"_s, now->addSecs(-30))},
            {Folder {u"F"_s, u"Work"_s, 0, *now}});
        start();
    }
    // Runs the Undo of the toast the window shows.
    static void undo(WindowModel& window)
    {
        ASSERT_TRUE(window.toast() && window.toast()->action);
        const std::function<void()> action = window.toast()->action;
        action();
    }
    // The copy a duplicate made.
    QString copy;
};

// Words typed a moment ago, in whichever window shows the note, are in the
// note whatever the library does to it from any window, and in what its Undo
// brings back: the action has the note write them before it acts.
TEST_F(LibraryActionsTest, WordsTypedAnywhereSurviveWhatAWindowDoesToTheirNote)
{
    struct Route {
        const char* name;
        // Where the words are typed: the acting window, or another one.
        bool typedHere;
        std::function<void(WindowModel& acting)> act;
        // The note that holds the words afterwards.
        QString holder;
        bool undo;
    };
    const std::vector<Route> routes = {
        {"trash from the card", false, [](WindowModel& w) { w.commands().trash(u"A"_s); }, u"A"_s, true},
        {"trash the open note", true, [](WindowModel& w) { w.commands().trash(u"A"_s); }, u"A"_s, true},
        {"trash picked notes", false,
            [](WindowModel& w) {
                w.commands().trashMany({u"A"_s, u"C"_s});
            },
            u"A"_s, true},
        {"delete its folder", false, [](WindowModel& w) { w.commands().deleteFolder(u"F"_s); }, u"A"_s, true},
        {"move it to no folder", false, [](WindowModel& w) { w.commands().moveMany({u"A"_s}, std::nullopt); },
            u"A"_s, true},
        {"duplicate it", false,
            [this](WindowModel& w) {
                const QStringList before = app->index().notes().keys();
                w.commands().duplicate(u"A"_s, false);
                for (const QString& id : app->index().notes().keys())
                    if (!before.contains(id))
                        copy = id;
            },
            {}, false},
        {"quit", false, [this](WindowModel&) { app->quitSequence().flush(); }, u"A"_s, false},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        models.clear();
        WindowModel& acting = window();
        WindowModel& typing = route.typedHere ? acting : window();
        typing.open(u"A"_s);
        editorOf(typing).type(Delta().retain(1).insert(u" LOSTWORDS"_s));
        ASSERT_TRUE(editorOf(typing).dirty());

        route.act(acting);
        const QString holder = route.holder.isEmpty() ? copy : route.holder;
        EXPECT_TRUE(storedText(*app, holder).contains(u"LOSTWORDS"_s))
            << storedText(*app, holder).toStdString();
        if (route.undo) {
            undo(acting);
            EXPECT_FALSE(app->index().notes().value(u"A"_s).deleted);
            EXPECT_TRUE(storedText(*app, u"A"_s).contains(u"LOSTWORDS"_s));
            EXPECT_EQ(app->index().notes().value(u"A"_s).folder, std::optional<QString>(u"F"_s));
        }
        // The next route starts from the note as it was.
        app->openNotes().saveAll();
        models.clear();
        typeOver(*app, u"A"_s, Markdown::parse(u"A"_s, true));
        app->libraryActions().restore({u"A"_s, u"C"_s});
        app->libraryActions().moveToFolder({u"A"_s}, u"F"_s);
    }
}

// Each action takes every note it is given once, however often a selection
// names it, passes over ids the library does not hold, and leaves the store
// holding what the index shows, rows and files alike.
TEST_F(LibraryActionsTest, EachActionTakesEveryNoteOnceAndPassesOverMissingOnes)
{
    const QString missing = u"missing"_s;
    LibraryActions& actions = app->libraryActions();
    const struct {
        const char* name;
        std::function<QStringList()> act;
        QStringList expected;
        std::function<bool(const NoteMeta&)> holds;
    } cases[] = {
        {"trash", [&] { return actions.trash({u"A"_s, u"A"_s, missing, u"B"_s, u"A"_s}); }, {u"A"_s, u"B"_s},
            [](const NoteMeta& note) { return note.deleted.has_value(); }},
        {"trash again",
            [&] {
                return actions.trash({u"A"_s, u"C"_s, u"C"_s});
            },
            {u"C"_s}, [](const NoteMeta& note) { return note.deleted.has_value(); }},
        {"restore", [&] { return actions.restore({missing, u"B"_s, u"B"_s, u"C"_s}); }, {u"B"_s, u"C"_s},
            [](const NoteMeta& note) { return !note.deleted; }},
        {"pin",
            [&] {
                actions.setPinned({u"C"_s, u"C"_s, missing, u"B"_s}, true);
                return QStringList {u"B"_s, u"C"_s};
            },
            {u"B"_s, u"C"_s}, [](const NoteMeta& note) { return note.pinned; }},
        {"move",
            [&] {
                QStringList moved;
                for (const LibraryActions::Moved& note :
                    actions.moveToFolder({u"B"_s, missing, u"C"_s, u"B"_s}, std::nullopt))
                    moved << note.id;
                return moved;
            },
            {u"B"_s}, [](const NoteMeta& note) { return !note.folder; }},
        {"delete for good, trashed only",
            [&] { return actions.deleteForGood({u"A"_s, missing, u"A"_s, u"B"_s}); }, {u"A"_s}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.act(), c.expected);
        ASSERT_TRUE(app->store().flush());
        for (const QString& id : c.expected) {
            const auto note = app->index().notes().constFind(id);
            if (!c.holds) {
                EXPECT_EQ(note, app->index().notes().cend());
                EXPECT_FALSE(app->store().meta(id));
                EXPECT_FALSE(QFile::exists(app->store().notesDirectory().value() + u'/' + id + u".md"_s));
                continue;
            }
            ASSERT_NE(note, app->index().notes().cend());
            EXPECT_TRUE(c.holds(*note));
        }
        // Previews come in after the first window: the rest is the same.
        const auto withoutPreviews = [](QList<NoteMeta> rows) {
            QHash<QString, NoteMeta> byID;
            for (NoteMeta& row : rows) {
                row.preview.clear();
                byID.insert(row.id, row);
            }
            return byID;
        };
        EXPECT_EQ(withoutPreviews(app->store().allNotes()), withoutPreviews(app->index().notes().values()));
        EXPECT_TRUE(app->store().syncFromFiles().isEmpty()) << "every file written";
    }
}

// A note in Recently Deleted takes no text: the write says so, and what was
// typed stays unsaved in the note instead of passing for saved.
TEST_F(LibraryActionsTest, AWriteTheLibraryRefusesLeavesTheTextUnsaved)
{
    WindowModel& typing = window();
    typing.open(u"A"_s);
    editorOf(typing).type(Delta().retain(1).insert(u" KEPT"_s));
    OpenNote* open = app->openNotes().find(u"A"_s);
    ASSERT_TRUE(open);
    app->index().modifyNotes([&](QHash<QString, NoteMeta>& notes) { notes[u"A"_s].deleted = *now; });

    EXPECT_EQ(app->libraryActions().saveText(u"A"_s, Markdown::parse(u"A KEPT"_s, true)),
        LibraryActions::SaveStatus::refused);
    EXPECT_EQ(app->libraryActions().saveText(u"gone"_s, Markdown::parse(u"x"_s, true)),
        LibraryActions::SaveStatus::refused);
    open->saveNow();
    EXPECT_TRUE(open->unsaved()) << "nothing took it";
    EXPECT_FALSE(storedText(*app, u"A"_s).contains(u"KEPT"_s));

    app->index().modifyNotes([&](QHash<QString, NoteMeta>& notes) { notes[u"A"_s].deleted.reset(); });
    open->saveNow();
    EXPECT_FALSE(open->unsaved());
    EXPECT_TRUE(storedText(*app, u"A"_s).contains(u"KEPT"_s));
}

} // namespace
