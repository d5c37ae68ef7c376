#include "StoreTestSupport.h"
#include "core/StoreFiles.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::noteFileText;
using test::utc;

// A time well apart from the clock, for files changed "elsewhere".
constexpr double elsewhere = 1'700'000'000;

SyncResult result(
    QStringList changed, QStringList removed = {}, bool foldersChanged = false, QStringList newer = {})
{
    return {std::move(changed), std::move(removed), std::move(newer), foldersChanged};
}

class StoreSync : public ::testing::Test, protected test::StoreFixture {
protected:
    void addNotes(std::initializer_list<const char*> ids)
    {
        for (const char* id : ids)
            add(QString::fromLatin1(id), test::note(QString::fromLatin1(id)),
                utc("2024-03-01T10:00:00.750Z"));
    }
};

// A file is read again only until a sync long after its write found it
// unchanged; from then on its time and length vouch for it.
TEST_F(StoreSync, FilesTheStoreWroteAreNotReadAgainOnceTheirTimeProvesThem)
{
    addNotes({"A", "B"});
    EXPECT_EQ(store->syncFromFiles(), result({}));
    ASSERT_TRUE(raw.exec("UPDATE sizes SET fresh = fresh - 60"));
    EXPECT_EQ(store->syncFromFiles(), result({}));
    EXPECT_EQ(raw.column("SELECT fresh FROM sizes ORDER BY id"), QStringList({"NULL", "NULL"}));

    // Same time and length, other bytes: not read.
    const QByteArray before = tmp.read("Library/Notes/A.md");
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(notePath("A")).constData(), &info), 0);
    const auto rewrite = [&](const QByteArray& bytes) {
        tmp.write("Library/Notes/A.md", bytes);
        const timespec times[2] = {info.st_mtim, info.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(notePath("A")).constData(), times, 0), 0);
    };
    rewrite(QByteArray(before).replace("# A", "# Z"));
    EXPECT_EQ(store->syncFromFiles(), result({}));
    EXPECT_EQ(title("A"), "A");
    // Another length is read, whatever the time.
    rewrite(QByteArray(before).replace("# A", "# Read"));
    EXPECT_EQ(store->syncFromFiles(), result({"A"}));
    EXPECT_EQ(title("A"), "Read");
}

TEST_F(StoreSync, OutsideEditsTouchesAdditionsAndDeletionsAreReadBack)
{
    addNotes({"A", "B", "C", "D"});
    tmp.write("Library/Attachments/C/photo.png", "png");
    ASSERT_TRUE(raw.exec(
        "INSERT INTO notes(id, title, body, created, modified) VALUES ('F', 'Never filed', '', 1, 2)"));

    writeElsewhere("Notes/A.md", noteFileText("Edited", "2024-05-01T00:00:00Z", "pinned: true\n"), elsewhere);
    test::setFileTime(notePath("B"), test::fileTime(notePath("B")) + 0.5); // touched, text unchanged
    writeElsewhere("Notes/E.md", noteFileText("Added", "2024-05-02T00:00:00Z"), elsewhere + 1);
    QFile::remove(notePath("C"));

    EXPECT_EQ(store->syncFromFiles(), result({"A", "E"}, {"C"}));
    EXPECT_EQ(title("A"), "Edited");
    EXPECT_TRUE(store->meta("A")->pinned);
    // A touched file still holds what the store wrote, so B keeps what a file cannot hold.
    EXPECT_EQ(store->meta("B")->modified, utc("2024-03-01T10:00:00.750Z"));
    EXPECT_EQ(title("E"), "Added");
    EXPECT_EQ(store->meta("C"), std::nullopt);
    EXPECT_TRUE(QFile::exists(root + "/Attachments/C/photo.png"));
    EXPECT_TRUE(QFile::exists(notePath("F")));
    EXPECT_EQ(stamped(), QStringList({"A", "B", "D", "E", "F"}));
    EXPECT_EQ(store->search("Edited", 10).size(), 1);

    EXPECT_EQ(store->syncFromFiles(), result({}));
}

// A library longer than the files read at once is read a batch ahead of the
// one being taken in: every file of every batch reaches the rows and the
// search, and a file gone from the last batch is still told from one unseen.
TEST_F(StoreSync, EveryBatchOfALongLibraryReachesTheRowsAndTheSearch)
{
    constexpr int count = 4500;
    const auto writeAll = [&](const char* word, double time) {
        for (int i = 0; i < count; ++i)
            writeElsewhere(QStringLiteral("Notes/n%1.md").arg(i, 4, 10, QLatin1Char('0')),
                noteFileText(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(word)).arg(i)),
                    "2024-05-01T00:00:00Z"),
                time);
    };
    writeAll("first", elsewhere);
    EXPECT_EQ(store->syncFromFiles().changed.size(), count);
    EXPECT_EQ(store->search("first", count + 1).size(), count);

    writeAll("second", elsewhere + 10);
    QFile::remove(root + "/Notes/n4499.md");
    const SyncResult synced = store->syncFromFiles();
    EXPECT_EQ(synced.changed.size(), count - 1);
    EXPECT_EQ(synced.removed, QStringList({"n4499"}));
    EXPECT_EQ(store->search("first", count + 1).size(), 0);
    EXPECT_EQ(store->search("second", count + 1).size(), count - 1);
    EXPECT_EQ(title("n0000"), "second 0");
    EXPECT_EQ(title("n4498"), "second 4498");
    EXPECT_EQ(store->syncFromFiles(), result({}));
}

TEST_F(StoreSync, OnlyNoteFileNamesAreRead)
{
    const QByteArray text = noteFileText("Some note", "2024-01-01T00:00:00Z");
    for (const char* name : {"Notes/a.MD", "Notes/.md", "Notes/.hidden.md", "Notes/notes.txt",
             "Notes/back\\slash.md", "Notes/folder.md/inside.md"})
        writeElsewhere(QString::fromLatin1(name), text, elsewhere);
    // Opening a pipe to read it would wait for a writer forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/Notes/pipe.md").constData(), 0600), 0);

    EXPECT_EQ(store->syncFromFiles(), result({"a"}));
    EXPECT_EQ(raw.column("SELECT id FROM notes"), QStringList({"a"}));
    EXPECT_TRUE(QFileInfo(root + "/Notes/folder.md").isDir());
}

// On Linux "a.md" and "a.MD" are two files for one note. Reading both made
// the note flip between them, and an unreadable twin deleted the note.
TEST_F(StoreSync, TwoSpellingsOfOneNoteReadOnlyTheMirrorsOwn)
{
    addNotes({"a"});
    writeElsewhere("Notes/a.MD", "---\nformat: 2\n---\nFrom a later version\n", elsewhere);
    EXPECT_EQ(store->syncFromFiles(), result({}));
    writeElsewhere("Notes/a.MD", noteFileText("Other spelling", "2024-06-01T00:00:00Z"), elsewhere + 1);
    EXPECT_EQ(store->syncFromFiles(), result({}));
    EXPECT_EQ(title("a"), "a");

    QFile::remove(notePath("a"));
    EXPECT_EQ(store->syncFromFiles(), result({"a"}));
    EXPECT_EQ(title("a"), "Other spelling");

    store->save("a", test::note("Saved"), utc("2024-07-01T00:00:00Z"));
    EXPECT_EQ(store->syncFromFiles(), result({}));
    EXPECT_EQ(title("a"), "Saved");
}

// A file another program named "X.MD" is that note's file from then on:
// saves go back to it, and later outside edits of it are read.
TEST_F(StoreSync, AnotherSpellingOfTheExtensionIsReadAndWrittenBackAsTheSameFile)
{
    writeElsewhere("Notes/X.MD", noteFileText("Upper", "2024-06-01T00:00:00Z"), elsewhere);
    EXPECT_EQ(store->syncFromFiles(), result({"X"}));

    store->save("X", test::note("Saved"), utc("2024-07-01T00:00:00Z"));
    store->flush();
    EXPECT_EQ(QDir(root + "/Notes").entryList(QDir::Files), QStringList {"X.MD"});
    EXPECT_TRUE(tmp.read("Library/Notes/X.MD").contains("# Saved"));
    EXPECT_EQ(store->syncFromFiles(), result({}));

    writeElsewhere("Notes/X.MD", noteFileText("Edited outside", "2024-08-01T00:00:00Z"), elsewhere + 1);
    EXPECT_EQ(store->syncFromFiles(), result({"X"}));
    EXPECT_EQ(title("X"), "Edited outside");

    store->deleteNotes({"X"});
    store->flush();
    EXPECT_EQ(QDir(root + "/Notes").entryList(QDir::Files), QStringList());
    EXPECT_EQ(store->syncFromFiles(), result({}));
}

TEST_F(StoreSync, NewerFormatFileTakesTheRowAndStaysApartFromDeletedOnes)
{
    addNotes({"x", "y"});
    const QByteArray newer = "---\nformat: 2\n---\nFrom a later version\n";
    writeElsewhere("Notes/x.md", newer, elsewhere);
    QFile::remove(notePath("y"));
    EXPECT_EQ(store->syncFromFiles(), result({}, {"y"}, false, {"x"}));
    EXPECT_EQ(store->meta("x"), std::nullopt);
    EXPECT_EQ(tmp.read("Library/Notes/x.md"), newer);
    EXPECT_EQ(store->syncFromFiles(), result({}));
}

TEST_F(StoreSync, PlaceholderAsksForTheFileAndKeepsTheNote)
{
    const auto cloud = std::make_shared<test::RecordingCloud>();
    store.reset();
    store = std::make_unique<Store>(dbPath, root, cloud);
    addNotes({"x", "y"});
    // y has never been stamped: its row must not be written over the file on its way down.
    ASSERT_TRUE(raw.exec("DELETE FROM stamps WHERE id = 'y'"));
    for (const char* id : {"x", "y"}) {
        QFile::remove(notePath(QString::fromLatin1(id)));
        tmp.write(QStringLiteral("Library/Notes/.%1.md.icloud").arg(QLatin1StringView(id)), "placeholder");
    }

    EXPECT_EQ(store->syncFromFiles(), result({}));
    EXPECT_EQ(cloud->requests(), QStringList({notePath("x"), notePath("y")}));
    EXPECT_EQ(raw.column("SELECT id FROM notes ORDER BY id"), QStringList({"x", "y"}));
    EXPECT_FALSE(QFile::exists(notePath("x")));
    EXPECT_FALSE(QFile::exists(notePath("y")));

    writeElsewhere("Notes/x.md", noteFileText("Downloaded", "2024-05-01T00:00:00Z"), elsewhere);
    EXPECT_EQ(store->syncFromFiles(), result({"x"}));
    EXPECT_EQ(title("x"), "Downloaded");
}

TEST_F(StoreSync, FoldersFileIsReadBackWhenItChanges)
{
    store->upsert({"F1", "Trips", 0, utc("2024-01-01T00:00:00Z")});
    store->upsert({"F2", "Work", 1, utc("2024-01-02T00:00:00Z")});
    addNotes({"n"});
    store->setFolder("n", QStringLiteral("F1"));
    const QString file = root + "/folders.json";

    QFile::remove(file);
    EXPECT_EQ(store->syncFromFiles(), result({}));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(store->syncFromFiles(), result({}));

    writeElsewhere("folders.json",
        R"([{"created":"2024-01-02T00:00:00Z","id":"F2","name":"Work / Ünits","sort":0},)"
        R"({"created":"2024-03-01T12:00:00+02:00","id":"F3","name":"New","sort":5,"colour":"red"}])",
        elsewhere);
    EXPECT_EQ(store->syncFromFiles(), result({}, {}, true));
    EXPECT_EQ(store->folders(),
        QList<Folder>({{"F2", QString::fromUtf8("Work / Ünits"), 0, utc("2024-01-02T00:00:00Z")},
            {"F3", "New", 5, utc("2024-03-01T10:00:00Z")}}));
    EXPECT_EQ(store->meta("n")->folder, "F1");

    // A file that does not decode changes nothing and is tried again next time.
    const QString stamp = raw.value("SELECT value FROM kv WHERE key = 'foldersMtime'");
    writeElsewhere("folders.json", R"([{"created":"2024-01-02T00:00:00.5Z","id":"F9","name":"X","sort":0}])",
        elsewhere + 1);
    EXPECT_EQ(store->syncFromFiles(), result({}));
    EXPECT_EQ(raw.value("SELECT value FROM kv WHERE key = 'foldersMtime'"), stamp);
    writeElsewhere("folders.json", "[]", elsewhere + 1);
    EXPECT_EQ(store->syncFromFiles(), result({}, {}, true));
    EXPECT_EQ(store->folders(), QList<Folder>());
}

TEST(StoreFoldersFile, DecodesWhatItEncodesAndRejectsTheRest)
{
    const QList<Folder> folders
        = {{"F1", QString::fromUtf8("Trips / \"Été\"\n"), -3, utc("1999-12-31T23:59:59Z")},
            {"F2", "", 9'007'199'254'740'993, utc("2024-01-02T03:04:05Z")}};
    EXPECT_EQ(Store::decodeFolders(Store::encodeFolders(folders)), folders);
    EXPECT_EQ(Store::decodeFolders(" [ ] "), QList<Folder>());

    for (const char* json : {
             R"([{"created":"2024-01-01T00:00:00.5Z","id":"F","name":"N","sort":0}])",
             R"([{"created":"2024-01-01 00:00:00Z","id":"F","name":"N","sort":0}])",
             R"([{"created":"2024-02-30T00:00:00Z","id":"F","name":"N","sort":0}])",
             R"([{"id":"F","name":"N","sort":0}])",
             R"([{"created":"2024-01-01T00:00:00Z","id":"F","name":null,"sort":0}])",
             R"([{"created":"2024-01-01T00:00:00Z","id":"F","name":"N","sort":1.5}])",
             R"([{"created":"2024-01-01T00:00:00Z","id":7,"name":"N","sort":0}])",
             R"({"created":"2024-01-01T00:00:00Z","id":"F","name":"N","sort":0})",
             R"([] [])",
             "",
         })
        EXPECT_EQ(Store::decodeFolders(json), std::nullopt) << json;
}

// Stamps are file times of one library folder. Opened on another folder, the
// store used to re-import older copies over newer rows and delete every note
// whose file that folder lacked.
TEST_F(StoreSync, OpeningOnAnotherFolderKeepsTheNewerSide)
{
    add("kept", test::note("Newer in the database"), utc("2024-05-02T00:00:00.500Z"));
    add("dbonly", test::note("Only in the database"), utc("2024-05-01T00:00:00Z"));
    store.reset();
    store = std::make_unique<Store>(dbPath, root);
    EXPECT_EQ(store->syncFromFiles(), result({})) << "reopened on the same folder";

    const QString other = tmp.file("Other");
    tmp.write("Other/Notes/kept.md", noteFileText("Older copy", "2024-05-01T23:59:59Z"));
    tmp.write("Other/Notes/fresh.md", noteFileText("Only in the other folder", "2024-06-01T00:00:00Z"));
    store.reset();
    store = std::make_unique<Store>(dbPath, other);

    EXPECT_EQ(store->syncFromFiles(), result({"fresh"}));
    EXPECT_EQ(title("kept"), "Newer in the database");
    EXPECT_EQ(title("dbonly"), "Only in the database");
    EXPECT_TRUE(tmp.read("Other/Notes/kept.md").contains("Newer in the database"));
    EXPECT_TRUE(QFile::exists(other + "/Notes/dbonly.md"));
    EXPECT_EQ(stamped(), QStringList({"dbonly", "fresh", "kept"}));
    EXPECT_EQ(store->syncFromFiles(), result({}));
}

// A data folder copied or moved elsewhere gives every file a new time; only
// the files whose bytes differ from what the store last wrote or read are
// read in again, so a library of thousands of notes opens without a pause.
TEST_F(StoreSync, ACopiedLibraryIsKnownByWhatItsFilesHold)
{
    addNotes({"A", "B", "C", "D"});
    // Stamped before the store kept digests: learnt from the file in place.
    ASSERT_TRUE(raw.exec("DELETE FROM digests WHERE id = 'C'"));
    EXPECT_EQ(store->syncFromFiles(), result({}));
    EXPECT_EQ(raw.column("SELECT id FROM digests ORDER BY id"), QStringList({"A", "B", "C", "D"}));
    // A row gone without its digest: the same bytes are still a note to read in.
    ASSERT_TRUE(raw.exec("DELETE FROM notes WHERE id = 'D'"));

    const QString moved = tmp.file("Moved");
    for (const char* id : {"A", "B", "C", "D"})
        tmp.write(QStringLiteral("Moved/Notes/%1.md").arg(QLatin1StringView(id)),
            tmp.read(QStringLiteral("Library/Notes/%1.md").arg(QLatin1StringView(id))));
    tmp.write("Moved/Notes/B.md", noteFileText("Edited in the copy", "2024-06-01T00:00:00Z"));
    store.reset();
    store = std::make_unique<Store>(dbPath, moved);

    EXPECT_EQ(store->syncFromFiles(), result({"B", "D"}));
    EXPECT_EQ(title("B"), "Edited in the copy");
    EXPECT_EQ(title("D"), "D");
    EXPECT_EQ(store->meta("A")->modified, utc("2024-03-01T10:00:00.750Z"));
    EXPECT_EQ(stamped(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(store->syncFromFiles(), result({}));
}

// A name near the file system's limit was read in, but its temporary (the
// name and 18 bytes more) was not a name the file system takes: every save
// failed for good, and so did moving the library.
TEST_F(StoreSync, NoteFilesWithNamesUpToTheLimitAreSavedBackAndMoved)
{
    int failures = 0;
    store->onFailure = [&](const StoreFailure&) { ++failures; };
    const QString ids[] = {QString(235, u'n'), QString(247, u'l'), QString(126, QChar(0xe9))};
    QStringList names;
    for (const QString& id : ids) {
        ASSERT_LE(QFile::encodeName(id + ".md").size(), 255);
        names << id + ".md";
        writeElsewhere(
            "Notes/" + id + ".md", noteFileText("From elsewhere", "2024-05-01T00:00:00Z"), elsewhere);
    }
    EXPECT_EQ(store->syncFromFiles().changed.size(), 3);
    for (const QString& id : ids) {
        store->save(id, test::note("Saved here"), utc("2024-06-01T00:00:00Z"));
        store->flush();
        EXPECT_TRUE(tmp.read("Library/Notes/" + id + ".md").contains("# Saved here")) << id.size();
    }
    EXPECT_EQ(failures, 0);
    names.sort();
    EXPECT_EQ(test::filesUnder(root + "/Notes"), names) << "no temporary is left";
    EXPECT_EQ(store->syncFromFiles(), result({}));

    const QString moved = tmp.file("Moved");
    store->switchLibrary(moved);
    EXPECT_EQ(test::filesUnder(moved + "/Notes"), names);
}

// "bad\xff.md" and "bad\xfe.md" both read as the note "bad\uFFFD", whose
// saves went to a third file: neither is read, and each is named once.
TEST_F(StoreSync, NoteFilesWhoseNamesAreNotUtf8AreNamedAndLeftAlone)
{
    const QByteArray notes = QFile::encodeName(root) + "/Notes/";
    const QByteArray text = noteFileText("Not UTF-8", "2024-05-01T00:00:00Z");
    writeElsewhere("Notes/good.md", text, elsewhere);
    // Qt cannot name them to remove them with the folder.
    const auto remove = qScopeGuard([&] {
        for (const char* name : {"bad\xff.md", "bad\xfe.md"})
            ::unlink((notes + name).constData());
    });
    for (const char* name : {"bad\xff.md", "bad\xfe.md"}) {
        const int fd = ::open((notes + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
        ::close(fd);
    }

    SyncResult first = store->syncFromFiles();
    EXPECT_EQ(first.changed, QStringList {"good"});
    const QString shown = QStringLiteral("bad") + QChar(0xfffd) + ".md";
    EXPECT_EQ(first.undecodable, QStringList({shown, shown}));
    EXPECT_EQ(raw.column("SELECT id FROM notes"), QStringList {"good"});
    EXPECT_TRUE(store->syncFromFiles().undecodable.isEmpty()) << "named once";
    const std::optional<std::vector<QByteArray>> listed = StoreFiles::list(notes);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, std::vector<QByteArray>({"bad\xfe.md", "bad\xff.md", "good.md"}));
}

// A link was read in, and the first save put a file holding what it pointed
// at in its place. A link is never followed: not read, not written through,
// not replaced, and named once, also where a note's own file became one.
TEST_F(StoreSync, LinksInTheNotesFolderAreNeitherFollowedNorReplaced)
{
    addNotes({"A"});
    const QByteArray outside = noteFileText("Outside the library", "2024-05-01T00:00:00Z");
    tmp.write("outside.md", outside);
    ASSERT_TRUE(QFile::link(tmp.file("outside.md"), notePath("link")));
    ASSERT_TRUE(QFile::remove(notePath("A")));
    ASSERT_TRUE(QFile::link(tmp.file("outside.md"), notePath("A")));

    SyncResult first = store->syncFromFiles();
    EXPECT_EQ(first.links, QStringList({"A.md", "link.md"}));
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(store->meta("link"), std::nullopt);
    EXPECT_EQ(title("A"), "A");
    EXPECT_TRUE(store->syncFromFiles().links.isEmpty()) << "named once";

    store->save("A", test::note("Typed here"), utc("2024-06-01T00:00:00Z"));
    store->flush();
    EXPECT_EQ(title("A"), "Typed here");
    for (const char* id : {"A", "link"})
        EXPECT_TRUE(QFileInfo(notePath(QString::fromLatin1(id))).isSymLink()) << id;
    EXPECT_EQ(tmp.read("outside.md"), outside);
    EXPECT_EQ(store->syncFromFiles(), result({}));
}

TEST(StoreWithoutLibrary, SyncsNothing)
{
    test::TempDir tmp;
    Store store(tmp.file("velto.sqlite"), std::nullopt);
    EXPECT_EQ(store.syncFromFiles(), SyncResult());
    EXPECT_TRUE(store.syncFromFiles().isEmpty());
}

} // namespace
} // namespace velto
