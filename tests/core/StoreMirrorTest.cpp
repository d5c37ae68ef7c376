/*
 * Checks how the store mirrors its rows into a library folder: each note as Library/Notes/<id>.md,
 * the folder list as Library/folders.json. The tests change notes and folders through the store,
 * then compare the bytes on disk with what the stamps and kv tables hold, read through the
 * separate raw handle. A stamp is the modification time of the file the store wrote, so a missing
 * stamp means that the file there is not the store's work. Where edits are queued, flush() has to
 * come before the files are read. The last test opens a store with no library, where the database
 * alone may change.
 */
#include "StoreTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::fileTime;
using test::utc;

// Global because a Qt message handler is a plain function pointer and can carry no state of its
// own. A test clears it before installing recordWarning.
QStringList warnings;

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Other message levels are dropped, so debug output cannot upset a test that counts warnings.
    if (type == QtWarningMsg)
        warnings.append(message);
}

class StoreMirror : public ::testing::Test, protected test::StoreFixture {
protected:
    QByteArray noteFile(const QString& id) const { return tmp.read("Library/Notes/" + id + ".md"); }
    // Seventeen significant digits are enough for a double to pass through text unchanged. The id
    // is pasted into the query, so it must hold no single quote.
    double stamp(const QString& id) const
    {
        return raw
            .value(QByteArray("SELECT printf('%.17g', mtime) FROM stamps WHERE id = '") + id.toUtf8() + "'")
            .toDouble();
    }
    // Everything in the temporary folder, as relative paths.
    QStringList libraryFiles() const
    {
        QStringList files;
        const QDir base(tmp.path());
        // Hidden entries and folders are listed too, so a leftover dot file or an emptied folder
        // shows up in a comparison. The iterator promises no order, hence the sort.
        QDirIterator it(
            tmp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(base.relativeFilePath(it.next()));
        files.sort();
        return files;
    }
};

const RichDocument groceries = test::note(QStringLiteral("Groceries"), QStringLiteral("Milk and eggs"));

NoteMeta groceriesMeta()
{
    // The created time has a fraction on purpose: 14:07:09.750 must reach the file as 14:07:09Z,
    // cut off and not rounded up. The nullopt is the deletion date, which gives no "deleted" line.
    return {QStringLiteral("9B2C4E1A-5D3F-4A7B-8C6E-0F1D2E3A4B5C"),
        QStringLiteral("4E5F6A7B-8C9D-4E0F-A1B2-C3D4E5F6A7B8"), QStringLiteral("Groceries"),
        QStringLiteral("Milk and eggs"), true, std::nullopt, utc("2024-03-05T14:07:09.750Z"),
        utc("2024-03-06T08:00:00Z"), 2.5};
}

TEST_F(StoreMirror, StoredNoteIsWrittenByteExactAndStamped)
{
    const NoteMeta meta = groceriesMeta();
    store->insert(meta, groceries);
    EXPECT_EQ(noteFile(meta.id),
        "---\n"
        "created: 2024-03-05T14:07:09Z\n"
        "folder: 4E5F6A7B-8C9D-4E0F-A1B2-C3D4E5F6A7B8\n"
        "format: 1\n"
        "id: 9B2C4E1A-5D3F-4A7B-8C6E-0F1D2E3A4B5C\n"
        "modified: 2024-03-06T08:00:00Z\n"
        "order: 2.5\n"
        "pinned: true\n"
        "---\n"
        "# Groceries\n"
        "Milk and eggs\n");
    EXPECT_NEAR(stamp(meta.id), fileTime(notePath(meta.id)), 1e-6);
}

TEST_F(StoreMirror, EveryQueuedWriteRewritesTheFileBeforeFlushReturns)
{
    const NoteMeta meta = groceriesMeta();
    store->insert(meta, groceries);
    store->save(meta.id, test::note(QStringLiteral("Groceries"), QStringLiteral("Bread")), meta.modified);
    store->setPinned(meta.id, false);
    store->setOrder({{meta.id, std::nullopt}});
    store->setFolder(meta.id, std::nullopt);
    store->setDeleted(meta.id, utc("2024-04-01T00:00:00Z"));
    store->flush();
    // Cleared values lose their lines: pinned false, and no order or folder. The deletion date
    // gains one, in its alphabetical place. "modified" stays at the time handed to save(), since
    // pinning, ordering, moving and deleting do not touch it.
    EXPECT_EQ(noteFile(meta.id),
        "---\n"
        "created: 2024-03-05T14:07:09Z\n"
        "deleted: 2024-04-01T00:00:00Z\n"
        "format: 1\n"
        "id: 9B2C4E1A-5D3F-4A7B-8C6E-0F1D2E3A4B5C\n"
        "modified: 2024-03-06T08:00:00Z\n"
        "---\n"
        "# Groceries\n"
        "Bread\n");
    EXPECT_NEAR(stamp(meta.id), fileTime(notePath(meta.id)), 1e-6);
}

TEST_F(StoreMirror, UnknownFrontMatterSurvivesASave)
{
    const NoteMeta meta = groceriesMeta();
    store->insert(meta, groceries);
    tmp.write("Library/Notes/" + meta.id + ".md",
        "---\nsource: web clip\nMood: ok\nformat: 1\nid: x\n---\n# Groceries\n");
    store->save(meta.id, groceries, meta.modified);
    store->flush();
    const QByteArray file = noteFile(meta.id);
    // Keys are sorted by byte, so the capital M of "Mood" puts it before "created", while "source"
    // comes after "pinned".
    EXPECT_TRUE(file.startsWith("---\nMood: ok\ncreated: 2024-03-05T14:07:09Z\n")) << file.toStdString();
    // The value comes back quoted though it was written bare: the key and its meaning survive, not
    // the exact spelling.
    EXPECT_TRUE(file.contains("\npinned: true\nsource: \"web clip\"\n---\n")) << file.toStdString();
}

// A save writes the file from the document in hand when the stored body
// reads back as it; the file must be the one the stored body gives, which is
// what every other change of the note writes.
TEST_F(StoreMirror, SavedFileIsTheOneTheStoredBodyGives)
{
    const NoteMeta meta = groceriesMeta();
    store->insert(meta, groceries);
    // Stored rounded, as the reader rounds them.
    Media unrounded(QStringLiteral("f.png"), MediaType::image);
    unrounded.width = 0.123456;
    unrounded.ratio = 1.23456789;
    QList<Paragraph> lines {Paragraph(BlockKind::title, 0, false, {velto::Run(QStringLiteral("Long"))})};
    for (int i = 0; i < 3000; ++i)
        lines.append(Paragraph(i % 3 ? BlockKind::body : BlockKind::bullet, i % 4, i % 5 == 0,
            {velto::Run(QString::number(i), i % 2 == 0), velto::Run(QStringLiteral(" *x*"), false, true)}));
    const RichDocument documents[] = {
        groceries,
        RichDocument(lines),
        RichDocument({Paragraph(BlockKind::title, 0, false, {velto::Run(QStringLiteral("Picture"))}),
            Paragraph::attachment(unrounded)}),
        RichDocument({Paragraph(BlockKind::title, 0, false,
            {velto::Run(QStringLiteral("x"), false, false, false, false,
                QStringLiteral("https://example.com/a"), QStringLiteral("chartreuse"), std::nullopt,
                QStringLiteral("comic"))})}),
    };
    for (const RichDocument& doc : documents) {
        store->save(meta.id, doc, meta.modified);
        ASSERT_TRUE(store->flush());
        const QByteArray saved = noteFile(meta.id);
        // Pinning off and on again makes the store write the file from the stored body, yet ends
        // at the pinned state it began with. One call alone would change the "pinned" line and the
        // comparison would fail for that reason.
        store->setPinned(meta.id, false);
        store->setPinned(meta.id, true);
        ASSERT_TRUE(store->flush());
        EXPECT_EQ(saved, noteFile(meta.id)) << doc.title().toStdString();
    }
}

TEST_F(StoreMirror, NewerFormatFileIsNeverOverwritten)
{
    const NoteMeta meta = groceriesMeta();
    const QByteArray newer = "---\nformat: 2\nid: x\n---\nWritten by a later version\n";
    tmp.write("Library/Notes/" + meta.id + ".md", newer);
    store->insert(meta, groceries);
    store->save(meta.id, test::note(QStringLiteral("Changed")), meta.modified);
    store->flush();
    EXPECT_EQ(noteFile(meta.id), newer);
    // No stamp is left, as the store did not write this file. The database still takes the save,
    // as the title below shows.
    EXPECT_EQ(raw.column("SELECT id FROM stamps"), QStringList());
    EXPECT_EQ(store->meta(meta.id)->title, "Changed");
}

TEST_F(StoreMirror, FailedWriteIsLoggedAndLeftUnstamped)
{
    // A plain file in the folder's place makes the write fail whatever the user's permissions are.
    tmp.write(QStringLiteral("Library/Notes"), "a file where the folder should be");
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    store->insert(groceriesMeta(), groceries);
    // The handler is process-wide, so it is put back before any assertion can leave the test. The
    // warning therefore has to arrive before insert() returns.
    qInstallMessageHandler(previous);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith("Velto: could not write " + notePath(groceriesMeta().id) + ": "))
        << warnings.first().toStdString();
    EXPECT_EQ(raw.column("SELECT id FROM stamps"), QStringList());
}

TEST_F(StoreMirror, DeletingNotesRemovesFilesAttachmentsAndStamps)
{
    const QDateTime now = utc("2024-06-01T00:00:00Z");
    for (const char* id : {"A", "B", "C"}) {
        // Its note file is the store's own: one changed elsewhere would be kept as a note of its own.
        test::StoreFixture::add(QString::fromLatin1(id), test::note(QString::fromLatin1(id)), now);
        tmp.write(QStringLiteral("Library/Attachments/%1/photo.png").arg(QLatin1StringView(id)), "png");
    }
    // Gives all three notes a stamp whatever add() left, so a missing row afterwards can only come
    // from the deletion.
    ASSERT_TRUE(raw.exec("INSERT OR REPLACE INTO stamps VALUES ('A', 1), ('B', 1), ('C', 1)"));
    store->setDeleted(QStringLiteral("B"), now.addDays(-31));
    store->deleteNotes({QStringLiteral("A")});
    // B was deleted on 1 May and the limit is 2 May, so it is purged. A is not reported, being
    // gone already, and C was never deleted.
    EXPECT_EQ(store->purgeDeleted(now.addDays(-30)), QStringList({"B"}));

    EXPECT_EQ(libraryFiles().filter(QStringLiteral("Library/")),
        QStringList({"Library/Attachments", "Library/Attachments/C", "Library/Attachments/C/photo.png",
            "Library/Notes", "Library/Notes/C.md"}));
    EXPECT_EQ(raw.column("SELECT id FROM stamps"), QStringList({"C"}));
}

// An id from outside could otherwise name the library itself ("", "..") or a
// place beside it ("../x"); deleting such a note once wiped every attachment.
TEST_F(StoreMirror, UnsafeIdsNeverBecomePaths)
{
    tmp.write(QStringLiteral("Library/Attachments/keep/photo.png"), "png");
    tmp.write(QStringLiteral("Library/Notes/keep.md"), "note");
    // The whole tree is listed, database files included, so a file that escaped the library but
    // stayed in the temporary folder would be noticed.
    const QStringList untouched = {"Library", "Library/Attachments", "Library/Attachments/keep",
        "Library/Attachments/keep/photo.png", "Library/Notes", "Library/Notes/keep.md", "data", "data/velto.sqlite",
        "data/velto.sqlite-shm", "data/velto.sqlite-wal"};
    const QStringList unsafe = {"", ".", "..", ".hidden", "../escape", "a/b", "a\\b", "..\\x"};
    for (const QString& id : unsafe) {
        EXPECT_EQ(store->attachmentsDirectory(id), std::nullopt) << id.toStdString();
        test::StoreFixture::add(id, test::note(QStringLiteral("Odd")), utc("2024-01-01T00:00:00Z"));
    }
    EXPECT_EQ(libraryFiles(), untouched);
    store->deleteNotes(unsafe);
    store->flush();
    EXPECT_EQ(libraryFiles(), untouched);
    // A dot inside an id is fine; among the refused ids, it is the leading dot or the separator
    // that matters.
    EXPECT_EQ(store->attachmentsDirectory(QStringLiteral("A.B")), root + "/Attachments/A.B");
    EXPECT_EQ(store->notesDirectory(), root + "/Notes");
}

TEST_F(StoreMirror, FoldersFileIsByteExactAndStamped)
{
    store->upsert({QStringLiteral("F2"), QStringLiteral("Later"), 1, utc("2024-01-02T03:04:05.999Z")});
    store->upsert(
        {QStringLiteral("F1"), QString::fromUtf8("Trips / \"Été\" 日記\\"), 1, utc("2024-01-01T00:00:00Z")});
    store->upsert({QStringLiteral("F0"), QStringLiteral("Tab\there"), -2, utc("1999-12-31T23:59:59Z")});
    store->deleteFolder(QStringLiteral("nobody"));
    store->flush();
    // Sorted by "sort" first, so F0 with -2 leads although it was added last. F1 and F2 tie at 1,
    // and neither insertion order nor name decides, as both would put "Later" first. Fractions of
    // a second are dropped, the tab is escaped, and slashes and accented letters stay as they are.
    EXPECT_EQ(tmp.read(QStringLiteral("Library/folders.json")),
        QString::fromUtf8(
            R"([{"created":"1999-12-31T23:59:59Z","id":"F0","name":"Tab\there","sort":-2},)"
            R"({"created":"2024-01-01T00:00:00Z","id":"F1","name":"Trips / \"Été\" 日記\\","sort":1},)"
            R"({"created":"2024-01-02T03:04:05Z","id":"F2","name":"Later","sort":1}])")
            .toUtf8());

    const QString stored = raw.value("SELECT value FROM kv WHERE key = 'foldersMtime'");
    // Plain decimal notation is required; an exponent such as 1.7e+09 would not match.
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]+$").match(stored).hasMatch()) << stored.toStdString();
    // Compared exactly, so the stored text must keep enough digits to give back the same double.
    EXPECT_EQ(stored.toDouble(), fileTime(root + "/folders.json"));

    store->deleteFolder(QStringLiteral("F0"));
    store->deleteFolder(QStringLiteral("F1"));
    store->deleteFolder(QStringLiteral("F2"));
    store->flush();
    // With no folders left the file stays, holding an empty array.
    EXPECT_EQ(tmp.read(QStringLiteral("Library/folders.json")), "[]");
}

TEST(StoreWithoutLibrary, WritesNoFilesButStillForgetsStamps)
{
    test::TempDir tmp;
    const QString dbPath = tmp.file(QStringLiteral("velto.sqlite"));
    Store store(dbPath, std::nullopt);
    test::RawDatabase raw(dbPath);
    // Stands for a stamp left from a time when there was a library. Deleting the note must clear
    // it even though there is no file to remove.
    ASSERT_TRUE(raw.exec("INSERT INTO stamps VALUES ('A', 1)"));
    store.insert(test::metaFor(QStringLiteral("A"), groceries, utc("2024-01-01T00:00:00Z")), groceries);
    store.upsert({QStringLiteral("F"), QStringLiteral("Folder"), 0, utc("2024-01-01T00:00:00Z")});
    store.deleteNotes({QStringLiteral("A")});
    store.flush();
    EXPECT_EQ(store.notesDirectory(), std::nullopt);
    EXPECT_EQ(store.attachmentsDirectory(QStringLiteral("A")), std::nullopt);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files),
        QStringList({"velto.sqlite", "velto.sqlite-shm", "velto.sqlite-wal"}));
    EXPECT_EQ(raw.column("SELECT id FROM stamps"), QStringList());
    // The folder added above leaves no foldersMtime, since no folders file was written.
    EXPECT_EQ(raw.column("SELECT key FROM kv"), QStringList());
}

} // namespace
} // namespace velto
