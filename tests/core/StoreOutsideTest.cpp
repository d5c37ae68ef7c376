#include "StoreTestSupport.h"
#include "core/Import.h"
#include "core/NoteMarkdown.h"
#include "platform/FileIOInternal.h"
#include "support/EventWait.h"
#include "support/OtherPrograms.h"
#include "support/SlowDisk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <unistd.h>

namespace velto {
namespace {

using test::utc;
namespace Other = test::OtherPrograms;

// Other programs changing note files while the store writes them.
class StoreOutside : public ::testing::Test, protected test::StoreFixture {
protected:
    void SetUp() override { listen(); }
    void listen()
    {
        store->onConflict = [this](const KeptConflict& conflict) {
            std::lock_guard lock(m_lock);
            m_conflicts.append(conflict);
        };
    }
    QList<KeptConflict> conflicts()
    {
        store->flush();
        std::lock_guard lock(m_lock);
        return m_conflicts;
    }
    // What the note file holds, as the sync would read it.
    RichDocument fileDocument(const QString& id) const
    {
        const std::optional<NoteFile> file
            = NoteMarkdown::parse(tmp.read("Library/Notes/" + id + ".md"), id + ".md", 0);
        return file ? file->doc : RichDocument::empty();
    }
    RichDocument stored(const QString& id)
    {
        return RichDocument::decode(store->body(id).value_or(QByteArray()));
    }
    // The row is ahead of its file since before the store opened again (a
    // crash between the two, or a failed write): what the file held is not known.
    void rowAheadSinceBeforeOpening(const QString& id)
    {
        ASSERT_TRUE(store->flush());
        ASSERT_TRUE(
            raw.exec(("INSERT OR IGNORE INTO pending(id) VALUES ('" + id + "')").toUtf8().constData()));
        store.reset();
        store = std::make_unique<Store>(dbPath, root);
        listen();
    }

private:
    std::mutex m_lock;
    QList<KeptConflict> m_conflicts;
};

const RichDocument shopping = test::note(QStringLiteral("Shopping"), QStringLiteral("milk"));
const RichDocument typed = test::note(QStringLiteral("Shopping"), QStringLiteral("milk, eggs"));

// Another program rewrites the file and, before any sync has read it, a save
// of ours comes: the program's version is merged with ours, from what the
// file held when the store last wrote it, and the merge is stored and written.
TEST_F(StoreOutside, AnOutsideChangeASaveWouldReplaceUnreadIsMergedIntoIt)
{
    const struct {
        const char* how;
        std::function<bool(const QString& path)> write;
        QString merged;
        RichDocument ours = typed;
    } cases[] = {
        {"sed -i",
            [](const QString& path) {
                return Other::sedInPlace(path, QStringLiteral("s/^milk$/milk, bread/"));
            },
            QStringLiteral("Shopping\nmilk, eggs, bread")},
        {"cp over",
            [this](const QString& path) {
                tmp.write("elsewhere.md", "# Shopping\n\nmilk, butter\n\ncheese\n");
                return Other::copyOver(tmp.file("elsewhere.md"), path);
            },
            QStringLiteral("Shopping\nmilk, eggs, butter\ncheese")},
        {"append", [](const QString& path) { return Other::append(path, "\ncheese\n"); },
            QStringLiteral("Shopping\nmilk, eggs\ncheese")},
        // Each replaced the same line: two lines, never one glued from both.
        {"sed -i over the line typed over",
            [](const QString& path) { return Other::sedInPlace(path, QStringLiteral("s/^milk$/bread/")); },
            QStringLiteral("Shopping\njam\nbread"),
            test::note(QStringLiteral("Shopping"), QStringLiteral("jam"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString id = QString::fromLatin1(c.how).replace(u' ', u'-');
        add(id, shopping, utc("2024-03-01T10:00:00Z"));
        store->flush();

        ASSERT_TRUE(c.write(notePath(id)));
        store->save(id, c.ours, utc("2024-03-01T10:05:00Z"));
        EXPECT_TRUE(store->flush());

        EXPECT_EQ(stored(id).plainText(), c.merged);
        EXPECT_EQ(fileDocument(id), stored(id));
        EXPECT_TRUE(conflicts().isEmpty());
        // The merged file is the store's own now: nothing for the sync.
        EXPECT_TRUE(store->syncFromFiles().isEmpty());
    }
    EXPECT_EQ(store->allNotes().size(), 4);
}

// After a restart the store knows what the file held only from the row, kept
// as its stored bytes until a merge reads them: another program's change is
// still merged with a save of ours, from that text, whether or not the save
// names the version it was made from.
TEST_F(StoreOutside, AfterARestartAnOutsideChangeIsMergedFromTheRowsText)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "base named" : "no base");
        const QString id = named ? QStringLiteral("named") : QStringLiteral("unnamed");
        add(id, shopping, utc("2024-03-01T10:00:00Z"));
        ASSERT_TRUE(store->flush());
        store.reset();
        store = std::make_unique<Store>(dbPath, root);
        listen();

        ASSERT_TRUE(Other::append(notePath(id), "\ncheese\n"));
        store->save(id, typed, utc("2024-03-01T10:05:00Z"), named ? std::optional(shopping) : std::nullopt);
        EXPECT_TRUE(store->flush());

        EXPECT_EQ(stored(id).plainText(), QStringLiteral("Shopping\nmilk, eggs\ncheese"));
        EXPECT_EQ(fileDocument(id), stored(id));
        EXPECT_TRUE(conflicts().isEmpty());
    }
}

// Another program writes back a copy it read before our last write, with a
// line of its own added, and a save of ours replaced the line it holds: the
// added line used to lose its last letter, and what was left of it ran into
// the line typed here.
TEST_F(StoreOutside, AnOutsideCopyOfAnOlderVersionKeepsItsLinesWhole)
{
    add(QStringLiteral("N4"), test::note(QStringLiteral("N4"), QStringLiteral("v399")),
        utc("2024-03-01T10:00:00Z"));
    store->flush();

    tmp.write("elsewhere.md", "# N4\nv394\no39\n");
    ASSERT_TRUE(Other::copyOver(tmp.file("elsewhere.md"), notePath(QStringLiteral("N4"))));
    store->save(QStringLiteral("N4"), test::note(QStringLiteral("N4"), QStringLiteral("v404")),
        utc("2024-03-01T10:05:00Z"));
    EXPECT_TRUE(store->flush());

    EXPECT_EQ(stored(QStringLiteral("N4")).plainText(), QStringLiteral("N4\nv404\nv394\no39"));
    EXPECT_EQ(fileDocument(QStringLiteral("N4")), stored(QStringLiteral("N4")));
    EXPECT_TRUE(conflicts().isEmpty());
}

// Another program writing the file in place ("cp", a shell's ">") has cut
// it to nothing when a save of ours reads it. The empty file used to be
// merged as a version that took every line out, and the note lost all but
// what was typed here. It is no version: the file is left to the program,
// the row keeping the note, and the program's text, once in, is merged with ours.
TEST_F(StoreOutside, AFileCutToNothingByAWriteUnderWayIsNoVersion)
{
    const QString id = QStringLiteral("cut");
    add(id, shopping, utc("2024-03-01T10:00:00Z"));
    ASSERT_TRUE(store->flush());

    QFile program(notePath(id));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store->save(id, typed, utc("2024-03-01T10:05:00Z"), shopping);
    EXPECT_TRUE(store->flush());
    EXPECT_TRUE(tmp.read("Library/Notes/cut.md").isEmpty()) << "not written over while the program writes";
    EXPECT_EQ(stored(id), typed);
    ASSERT_TRUE(program.write("# Shopping\n\nmilk, butter\n") > 0);
    program.close();
    store->lookAtHeldFiles();
    EXPECT_TRUE(store->flush());

    EXPECT_EQ(stored(id).plainText(), QStringLiteral("Shopping\nmilk, eggs, butter"));
    EXPECT_EQ(fileDocument(id), stored(id));
    EXPECT_TRUE(conflicts().isEmpty());
}

// Another program rewriting the file in place, over pauses, while the
// person types: a save never goes over the file while it is open, nor does
// a sync take its half as a version, however long it holds it; once it is
// closed, the whole of it and every typed word are there.
TEST_F(StoreOutside, AFileAnotherProgramIsStillRewritingIsNeitherReadNorReplaced)
{
    std::mutex askedLock;
    int asked = 0;
    store->onFilesHeld = [&](double) {
        std::lock_guard lock(askedLock);
        ++asked;
    };
    const struct {
        const char* name;
        QList<QByteArray> before;
        QList<QByteArray> after;
    } cases[] = {
        {"cut, then written after a pause", {}, {"# Outside", "", "from the script"}},
        {"written in chunks", {"# Outsi"}, {"de", "", "from the script"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name).replace(u' ', u'-').remove(u',');
        const QString file = "Library/Notes/" + id + ".md";
        add(id, shopping, utc("2024-03-01T10:00:00Z"));
        ASSERT_TRUE(store->flush());
        QByteArray outside;
        {
            Other::InPlaceWriter program(notePath(id), true);
            ASSERT_TRUE(program.isReady());
            for (const QByteArray& line : c.before) {
                ASSERT_TRUE(program.write(line));
                outside += line + '\n';
            }
            store->save(id, typed, utc("2024-03-01T10:05:00Z"), shopping);
            ASSERT_TRUE(store->flush());
            // Held for as long as the program likes: each look finds it held still.
            for (int look = 0; look < 120; ++look) {
                store->lookAtHeldFiles();
                ASSERT_TRUE(store->flush());
            }
            {
                std::lock_guard lock(askedLock);
                EXPECT_GT(asked, 0) << "looked at again while held";
            }
            EXPECT_EQ(tmp.read(file), outside) << "not written over";
            store->syncFromFiles();
            EXPECT_EQ(stored(id), typed) << "no half file is a version";
            for (const QByteArray& line : c.after) {
                ASSERT_TRUE(program.write(line));
                outside += line + '\n';
            }
            ASSERT_TRUE(program.finish());
        }
        EXPECT_EQ(tmp.read(file), outside);
        store->syncFromFiles();
        ASSERT_TRUE(store->flush());
        QString everything = stored(id).plainText();
        for (const KeptConflict& kept : conflicts())
            everything += u'\n' + stored(kept.copy.id).plainText();
        EXPECT_TRUE(stored(id).plainText().contains(QStringLiteral("eggs"))) << everything.toStdString();
        EXPECT_TRUE(everything.contains(QStringLiteral("from the script"))) << everything.toStdString();
        EXPECT_EQ(fileDocument(id), stored(id));
    }
}

// A program keeps the note's file open and appends to it for as long as it
// runs (a logger: "exec 3>>note.md"), for minutes, while the person types.
// Its lines used to go into a file a save of ours had replaced, which
// nothing read while it ran and nobody could find once Velto quit. Now the
// file is written in place, the same file it holds: every line reaches the
// note while it holds it, and the lines it writes after the store went land
// in the note's file and are taken in when the store opens again.
TEST_F(StoreOutside, EveryLineALoggerWritesReachesTheNoteHoweverLongItHoldsTheFile)
{
    std::mutex askedLock;
    bool asked = false;
    const auto watch = [&] {
        store->onFilesHeld = [&](double) {
            std::lock_guard lock(askedLock);
            asked = true;
        };
    };
    watch();
    const auto inode = [this](const QString& id) {
        struct stat info { };
        ::stat(QFile::encodeName(notePath(id)).constData(), &info);
        return info.st_ino;
    };
    const QString id = QStringLiteral("log");
    add(id, shopping, utc("2024-03-01T10:00:00Z"));
    ASSERT_TRUE(store->flush());
    const ino_t file = inode(id);
    Other::InPlaceWriter logger(notePath(id), false);
    ASSERT_TRUE(logger.isReady());

    ASSERT_TRUE(logger.write("line 0"));
    QStringList typedWords;
    QStringList lines {QStringLiteral("line 0")};
    // Five minutes of the store's own looks, a second apart by a virtual
    // clock: a line every ten seconds, a save every fifteen.
    for (int second = 1; second <= 300; ++second) {
        bool look = false;
        {
            std::lock_guard lock(askedLock);
            look = std::exchange(asked, false);
        }
        if (look)
            store->lookAtHeldFiles();
        if (second % 10 == 0) {
            const QByteArray line = "line " + QByteArray::number(second);
            ASSERT_TRUE(logger.write(line));
            lines << QString::fromLatin1(line);
            // What the folder's watcher starts once the file changed.
            store->syncFromFiles();
        }
        if (second % 15 == 0) {
            const QString word = QStringLiteral("typed%1").arg(second);
            typedWords << word;
            RichDocument next = stored(id);
            next.paragraphs.append(Paragraph(BlockKind::body, 0, false, {velto::Run(word)}));
            store->save(id, next, utc("2024-03-01T10:05:00Z").addSecs(second), stored(id));
        }
        ASSERT_TRUE(store->flush());
    }
    store->syncFromFiles();
    ASSERT_TRUE(store->flush());
    const QString note = stored(id).plainText();
    for (const QString& expected : lines + typedWords)
        EXPECT_TRUE(note.contains(expected)) << expected.toStdString() << " in " << note.toStdString();
    EXPECT_EQ(fileDocument(id), stored(id));
    EXPECT_EQ(inode(id), file) << "the logger's file is the note's file still";
    EXPECT_TRUE(conflicts().isEmpty());

    // The store goes (Velto quits) while the logger writes on.
    store.reset();
    ASSERT_TRUE(logger.write("after the quit"));
    ASSERT_TRUE(logger.write("and more"));
    store = std::make_unique<Store>(dbPath, root);
    listen();
    watch();
    store->syncFromFiles();
    ASSERT_TRUE(store->flush());
    const QString reopened = stored(id).plainText();
    for (const QString& expected :
        lines + typedWords + QStringList {QStringLiteral("after the quit"), QStringLiteral("and more")})
        EXPECT_TRUE(reopened.contains(expected))
            << expected.toStdString() << " in " << reopened.toStdString();
    ASSERT_TRUE(logger.finish());
    EXPECT_TRUE(store->syncFromFiles().isEmpty());
    EXPECT_EQ(fileDocument(id), stored(id));
    EXPECT_EQ(inode(id), file);
}

// Where what the file held before is not known (the row was ahead of its
// file when the store opened), the program's version is kept as a note of
// its own, once, and ours is written.
TEST_F(StoreOutside, AnOutsideChangeWithoutAKnownBaseIsKeptAsANoteOfItsOwnOnce)
{
    add("A", shopping, utc("2024-03-01T10:00:00Z"));
    ASSERT_TRUE(store->flush());
    rowAheadSinceBeforeOpening("A");
    ASSERT_TRUE(Other::sedInPlace(notePath("A"), QStringLiteral("s/^milk$/milk, bread/")));
    const RichDocument outside = fileDocument("A");
    store->save("A", typed, utc("2024-03-01T10:05:00Z"), shopping);

    ASSERT_EQ(conflicts().size(), 1);
    const KeptConflict kept = conflicts().last();
    EXPECT_EQ(kept.id, "A");
    EXPECT_EQ(kept.copy.title, QStringLiteral("Shopping (changed outside)"));
    EXPECT_EQ(stored(kept.copy.id).plainText(), QStringLiteral("Shopping (changed outside)\nmilk, bread"));
    EXPECT_EQ(fileDocument(kept.copy.id), stored(kept.copy.id)) << "the copy has a file of its own";
    EXPECT_EQ(fileDocument("A"), typed);
    EXPECT_EQ(stored("A"), typed);
    EXPECT_EQ(store->meta(kept.copy.id), kept.copy);

    // Both files are the store's own now: nothing for the sync, and no second copy.
    EXPECT_TRUE(store->syncFromFiles().isEmpty());
    const RichDocument more = test::note(QStringLiteral("Shopping"), QStringLiteral("milk, eggs, tea"));
    store->save("A", more, utc("2024-03-01T10:06:00Z"), typed);
    EXPECT_EQ(conflicts().size(), 1);
    EXPECT_EQ(fileDocument("A"), more);
}

// Nothing is kept twice, and nothing is kept that the save holds anyway.
TEST_F(StoreOutside, NoCopyWhenNoOtherTextWouldBeLost)
{
    const struct {
        const char* how;
        std::function<bool(const QString& path)> write;
    } cases[] = {
        // sed rewrites the file whole even when nothing matches.
        {"sed that changes nothing",
            [](const QString& path) { return Other::sedInPlace(path, QStringLiteral("s/tea/coffee/")); }},
        {"the text the person types",
            [](const QString& path) {
                return Other::sedInPlace(path, QStringLiteral("s/^milk$/milk, eggs/"));
            }},
        {"touch",
            [](const QString& path) { return QProcess::execute(QStringLiteral("touch"), {path}) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString id = QString::fromLatin1(c.how).replace(u' ', u'-');
        add(id, shopping, utc("2024-03-01T10:00:00Z"));
        ASSERT_TRUE(c.write(notePath(id)));
        store->save(id, typed, utc("2024-03-01T10:05:00Z"));
        EXPECT_TRUE(conflicts().isEmpty());
        EXPECT_EQ(fileDocument(id), typed);
    }
    EXPECT_EQ(store->allNotes().size(), 3);
}

// The sync took another program's version while the person typed on in the
// older one: the next save merges the typed text with the version the person
// never saw, and a save made from that merge takes nothing in twice.
TEST_F(StoreOutside, ASaveMadeFromAnOlderVersionIsMergedWithTheVersionTheSyncTook)
{
    const RichDocument outside = test::note(QStringLiteral("Shopping"), QStringLiteral("milk, bread"));
    const struct {
        const char* name;
        std::optional<RichDocument> base;
        RichDocument saved;
        RichDocument stored;
    } cases[] = {
        {"typed on in the older version", shopping, typed,
            test::note(QStringLiteral("Shopping"), QStringLiteral("milk, eggs, bread"))},
        {"typed on in the version the sync took", outside,
            test::note(QStringLiteral("Shopping"), QStringLiteral("milk, bread, eggs")),
            test::note(QStringLiteral("Shopping"), QStringLiteral("milk, bread, eggs"))},
        {"typed the same change", shopping, outside, outside},
        {"saved by something that keeps no base", std::nullopt, typed, typed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name).replace(u' ', u'-');
        add(id, shopping, utc("2024-03-01T10:00:00Z"));
        store->flush();
        ASSERT_TRUE(Other::sedInPlace(notePath(id), QStringLiteral("s/^milk$/milk, bread/")));
        ASSERT_TRUE(Other::timeOfItsOwn(notePath(id), 1'700'000'000));
        ASSERT_EQ(store->syncFromFiles().changed, QStringList {id});
        ASSERT_EQ(stored(id), outside);

        store->save(id, c.saved, utc("2024-03-01T10:05:00Z"), c.base);
        EXPECT_EQ(stored(id), c.stored);
        EXPECT_EQ(fileDocument(id), c.stored);
        // Typed on in what the window took in from the merge.
        RichDocument more = c.stored;
        more.paragraphs.append(Paragraph(BlockKind::body, 0, false, {velto::Run(QStringLiteral("tea"))}));
        store->save(id, more, utc("2024-03-01T10:06:00Z"), c.stored);
        EXPECT_EQ(stored(id), more);
        EXPECT_TRUE(conflicts().isEmpty());
    }
}

// The outside version keeps its pictures and its folder, and a version that
// is only a picture still gets a title that says what it is.
TEST_F(StoreOutside, TheKeptVersionTakesItsFolderAndAttachmentsAlong)
{
    RichDocument withPicture = shopping;
    withPicture.paragraphs.append(Paragraph::attachment(Media(QStringLiteral("cat.png"), MediaType::image)));
    NoteMeta meta = test::metaFor(QStringLiteral("A"), withPicture, utc("2024-03-01T10:00:00Z"));
    meta.folder = QStringLiteral("F1");
    store->insert(meta, withPicture);
    tmp.write("Library/Attachments/A/cat.png", "png");
    tmp.write("Library/Attachments/A/dog.png", "png");
    const QByteArray onlyPicture = "---\nfolder: F1\n---\n![cat.png](../Attachments/A/cat.png)\n";
    tmp.write("elsewhere.md", onlyPicture);
    ASSERT_TRUE(store->flush());
    rowAheadSinceBeforeOpening("A");
    ASSERT_TRUE(Other::copyOver(tmp.file("elsewhere.md"), notePath("A")));

    store->save(QStringLiteral("A"), typed, utc("2024-03-01T10:05:00Z"));
    ASSERT_EQ(conflicts().size(), 1);
    const NoteMeta copy = conflicts()[0].copy;
    EXPECT_EQ(copy.folder, QStringLiteral("F1"));
    EXPECT_EQ(copy.title, QStringLiteral("(changed outside)"));
    EXPECT_EQ(stored(copy.id).attachmentNames(), QStringList {"cat.png"});
    EXPECT_EQ(QDir(root + "/Attachments/" + copy.id).entryList(QDir::Files), QStringList {"cat.png"});
}

// The other version must be stored before ours replaces it: while the
// database takes no new note, the file keeps that version, the save counts
// as not made, and the retry once it can keeps both.
TEST_F(StoreOutside, AnOutsideVersionThatCannotBeKeptYetIsNotReplaced)
{
    add("A", shopping, utc("2024-03-01T10:00:00Z"));
    ASSERT_TRUE(store->flush());
    rowAheadSinceBeforeOpening("A");
    ASSERT_TRUE(Other::sedInPlace(notePath("A"), QStringLiteral("s/^milk$/milk, bread/")));
    const RichDocument outside = fileDocument("A");

    ASSERT_TRUE(
        raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON notes BEGIN SELECT RAISE(ABORT, 'full'); END"));
    store->save("A", typed, utc("2024-03-01T10:05:00Z"), shopping);
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(fileDocument("A"), outside);
    EXPECT_TRUE(conflicts().isEmpty());
    EXPECT_TRUE(store->unsavedNotes().contains("A"));

    ASSERT_TRUE(raw.exec("DROP TRIGGER refuse"));
    EXPECT_TRUE(store->flush()) << "the failed save is made again";
    EXPECT_EQ(fileDocument("A"), typed);
    EXPECT_EQ(stored("A"), typed);
    ASSERT_EQ(conflicts().size(), 1);
    EXPECT_EQ(stored(conflicts().last().copy.id).plainText(),
        QStringLiteral("Shopping (changed outside)\nmilk, bread"));
    EXPECT_TRUE(store->unsavedNotes().isEmpty());
}

// MARK: Writes that land while ours is made

// Another program saves the note while the store writes it: after the store
// looked at the file and before its own is in place (the disk is slow to
// make the new file safe, and the other program's write lands in exactly
// that time). That version used to be written over without a trace and the
// save reported done. Made from the file ours was made from, it is merged
// with ours and written, on file systems that can exchange two names and on
// those that cannot; a version that lands where there was no file yet is
// kept as a note of its own.
TEST_F(StoreOutside, AnOutsideSaveLandingWhileOurWriteIsMadeIsKept)
{
    const struct {
        const char* how;
        std::function<bool(const QString& path)> write;
        QString merged;
    } programs[] = {
        {"sed -i",
            [](const QString& path) {
                return Other::sedInPlace(path, QStringLiteral("s/^milk$/milk, bread/"));
            },
            QStringLiteral("milk, eggs, bread")},
        {"mv over",
            [this](const QString& path) {
                tmp.write("moved.md", "# Shopping\n\nmilk, honey\n");
                return ::rename(QFile::encodeName(tmp.file("moved.md")).constData(),
                           QFile::encodeName(path).constData())
                    == 0;
            },
            QStringLiteral("milk, eggs, honey")},
        {"cp over",
            [this](const QString& path) {
                tmp.write("elsewhere.md", "# Shopping\n\nmilk, butter\n");
                return Other::copyOver(tmp.file("elsewhere.md"), path);
            },
            QStringLiteral("milk, eggs, butter")},
    };
    for (const bool exchange : {true, false}) {
        FileIO::refuseExchangeForTesting(!exchange);
        for (const auto& program : programs) {
            SCOPED_TRACE(testing::Message() << program.how << (exchange ? ", exchanged" : ", linked aside"));
            const QString id = QStringLiteral("%1-%2")
                                   .arg(QString::fromLatin1(program.how).replace(u' ', u'-'))
                                   .arg(exchange ? "exchanged" : "aside");
            add(id, shopping, utc("2024-03-01T10:00:00Z"));
            ASSERT_TRUE(store->flush());
            const qsizetype before = conflicts().size();
            std::atomic<int> landed = 0;
            {
                const test::SlowDisk slow(root + "/Notes", [&](const QString& file) {
                    // Only the note's own write, and only once.
                    if (QFileInfo(file).fileName().startsWith("." + id + ".md") && landed++ == 0) {
                        EXPECT_TRUE(program.write(notePath(id)));
                    }
                });
                store->save(id, typed, utc("2024-03-01T10:05:00Z"), shopping);
                EXPECT_TRUE(store->flush());
            }
            EXPECT_EQ(landed, 2) << "ours, then the merge";
            const RichDocument merged = test::note(QStringLiteral("Shopping"), program.merged);
            EXPECT_EQ(stored(id), merged);
            EXPECT_EQ(fileDocument(id), merged);
            EXPECT_EQ(conflicts().size(), before);
            // Nothing of the write is left behind, and the next sync finds nothing new.
            EXPECT_EQ(QDir(root + "/Notes")
                          .entryList(QDir::Hidden | QDir::Files)
                          .filter(QStringLiteral("velto-tmp")),
                QStringList());
            EXPECT_TRUE(store->syncFromFiles().isEmpty());
        }

        SCOPED_TRACE(exchange ? "a new note, exchanged" : "a new note, linked aside");
        const QString id = exchange ? QStringLiteral("new-exchanged") : QStringLiteral("new-aside");
        {
            const test::SlowDisk slow(root + "/Notes", [&](const QString& file) {
                if (QFileInfo(file).fileName().startsWith("." + id + ".md")) {
                    EXPECT_TRUE(programs[1].write(notePath(id)));
                }
            });
            add(id, typed, utc("2024-03-01T10:05:00Z"));
            EXPECT_TRUE(store->flush());
        }
        EXPECT_EQ(fileDocument(id), typed);
        ASSERT_EQ(conflicts().size(), exchange ? 1 : 2);
        const KeptConflict kept = conflicts().last();
        EXPECT_EQ(kept.id, id);
        EXPECT_FALSE(kept.typedHere);
        EXPECT_EQ(
            stored(kept.copy.id).plainText(), QStringLiteral("Shopping (changed outside)\nmilk, honey"));
        EXPECT_EQ(fileDocument(kept.copy.id), stored(kept.copy.id));
        EXPECT_TRUE(store->syncFromFiles().isEmpty());
    }
    FileIO::refuseExchangeForTesting(false);
}

// Another program saves the note while ours is written, so ours is taken
// out again for the two to be merged; in the moment ours was the note's
// file, a third read it and wrote it back in place with a line added.
// Putting the other version back by a rename threw that line away unseen;
// it is kept as a note of its own, and the merge still goes in.
TEST_F(StoreOutside, AWriteIntoOursBeforeItMakesWayForAnotherVersionIsKept)
{
    const QString id = QStringLiteral("written-into");
    add(id, shopping, utc("2024-03-01T10:00:00Z"));
    ASSERT_TRUE(store->flush());
    std::atomic<bool> landed = false;
    std::atomic<bool> wroteInto = false;
    {
        const test::SlowDisk slow(
            root + "/Notes",
            [&](const QString& file) {
                if (QFileInfo(file).fileName().startsWith("." + id + ".md") && !landed.exchange(true)) {
                    EXPECT_TRUE(Other::sedInPlace(notePath(id), QStringLiteral("s/^milk$/milk, bread/")));
                }
            },
            [&] {
                if (landed && !wroteInto.exchange(true)) {
                    QFile file(notePath(id));
                    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                    const QByteArray ours = file.readAll();
                    ASSERT_TRUE(ours.contains("milk, eggs"));
                    ASSERT_TRUE(file.seek(0) && file.write(ours + "\nhoney\n") > 0);
                }
            });
        store->save(id, typed, utc("2024-03-01T10:05:00Z"), shopping);
        EXPECT_TRUE(store->flush());
    }
    ASSERT_TRUE(wroteInto);
    const RichDocument merged = test::note(QStringLiteral("Shopping"), QStringLiteral("milk, eggs, bread"));
    EXPECT_EQ(stored(id), merged);
    EXPECT_EQ(fileDocument(id), merged);
    const QList<KeptConflict> kept = conflicts();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].id, id);
    EXPECT_EQ(stored(kept[0].copy.id).plainText(), QStringLiteral("Shopping (changed outside)\nmilk, eggs\nhoney"));
    EXPECT_EQ(fileDocument(kept[0].copy.id), stored(kept[0].copy.id));
    EXPECT_TRUE(store->syncFromFiles().isEmpty());
}

// Another program writes the file just after ours, within the same tick of
// the file system's clock, so it has the time our write left. The sync took
// that time for proof that the file was still ours and never read it, not
// even after a restart, and the next save wrote over it. Its length or its
// bytes tell it apart.
TEST_F(StoreOutside, AnOutsideWriteWithTheTimeOfOursIsReadBySizeOrBytes)
{
    const struct {
        const char* name;
        QByteArray body;
        bool restart;
    } cases[] = {
        {"longer", "# Shopping\n\nmilk, and more besides\n", false},
        {"just as long", "---\nformat: 1\n---\n# Shopping\n\nsilk\n", false},
        {"longer, after a restart", "# Shopping\n\nmilk, and more besides\n", true},
        {"just as long, after a restart", "---\nformat: 1\n---\n# Shopping\n\nsilk\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name).replace(u' ', u'-').remove(u',');
        add(id, shopping, utc("2024-03-01T10:00:00Z"));
        ASSERT_TRUE(store->flush());
        const QString path = notePath(id);
        const timespec ours = Other::modifiedAt(path);
        QByteArray outside = c.body;
        if (QByteArrayView(c.name).startsWith("just as long")) {
            // Padded out to the length of ours, in a line the reader skips.
            const qint64 size = QFileInfo(path).size();
            ASSERT_LE(outside.size(), size);
            outside.insert(
                outside.indexOf("---\n#"), "x: " + QByteArray(size - outside.size() - 4, 'x') + "\n");
            ASSERT_EQ(outside.size(), size);
        }
        ASSERT_TRUE(Other::copyOver(
            [&] {
                tmp.write("elsewhere.md", outside);
                return tmp.file("elsewhere.md");
            }(),
            path));
        ASSERT_TRUE(Other::inTheSameTick(path, ours));
        if (c.restart) {
            store.reset();
            store = std::make_unique<Store>(dbPath, root);
        }

        EXPECT_EQ(store->syncFromFiles().changed, QStringList {id});
        EXPECT_EQ(stored(id).plainText().section(u'\n', 1),
            outside.endsWith("silk\n") ? "silk" : "milk, and more besides");
    }
}

// MARK: Notes whose files go

// "mv A.md B.md" in the Notes folder: the note is the same note under a new
// name, with its dates, its folder and its pictures, and a save for the old
// name, made before the sync saw the rename or after, goes to the new one.
// A save made before used to write A.md again, leaving two notes.
TEST_F(StoreOutside, ARenamedNoteFileIsTheSameNote)
{
    for (const bool saveFirst : {true, false}) {
        SCOPED_TRACE(saveFirst ? "saved before the sync" : "saved after the sync");
        const QString from = saveFirst ? QStringLiteral("early") : QStringLiteral("late");
        const QString to = from + QStringLiteral("-renamed");
        RichDocument withPicture = shopping;
        withPicture.paragraphs.append(
            Paragraph::attachment(Media(QStringLiteral("cat.png"), MediaType::image)));
        NoteMeta meta = test::metaFor(from, withPicture, utc("2024-03-01T10:00:00Z"));
        meta.folder = QStringLiteral("F1");
        store->insert(meta, withPicture);
        tmp.write("Library/Attachments/" + from + "/cat.png", "png");
        ASSERT_TRUE(store->flush());
        ASSERT_TRUE(QFile::rename(notePath(from), notePath(to)));
        RichDocument typedToo = typed;
        typedToo.paragraphs.append(withPicture.paragraphs.last());

        if (saveFirst) {
            store->save(from, typedToo, utc("2024-03-01T10:05:00Z"), withPicture);
            EXPECT_TRUE(store->flush());
            EXPECT_FALSE(QFile::exists(notePath(from))) << "the file stays where it was moved";
        }
        const SyncResult result = store->syncFromFiles();
        EXPECT_EQ(result.renamed, (QHash<QString, QString> {{from, to}}));
        EXPECT_EQ(result.removed, QStringList {from});
        EXPECT_EQ(result.changed, QStringList {to});
        EXPECT_TRUE(result.kept.isEmpty());
        if (!saveFirst) {
            EXPECT_EQ(stored(to), withPicture);
            store->save(from, typedToo, utc("2024-03-01T10:05:00Z"), withPicture);
            EXPECT_TRUE(store->flush());
        }
        EXPECT_EQ(stored(to), typedToo);
        EXPECT_EQ(fileDocument(to), typedToo);
        EXPECT_EQ(store->meta(from), std::nullopt);
        EXPECT_FALSE(QFile::exists(notePath(from)));
        const std::optional<NoteMeta> renamed = store->meta(to);
        ASSERT_TRUE(renamed);
        EXPECT_EQ(renamed->created, meta.created);
        EXPECT_EQ(renamed->folder, QStringLiteral("F1"));
        EXPECT_TRUE(QFile::exists(root + "/Attachments/" + to + "/cat.png"));
        EXPECT_TRUE(conflicts().isEmpty()) << "nothing else to keep";
        EXPECT_TRUE(store->unsavedNotes().isEmpty());
        EXPECT_TRUE(store->syncFromFiles().isEmpty());
    }
}

// "rm A.md" while the person types: the note goes, as the person asked, but
// what was typed since its file was last written is kept as a note of its
// own, whether the save came before the sync saw the file gone or after.
// A save after used to store nothing and report itself done.
TEST_F(StoreOutside, TextSavedIntoANoteWhoseFileWentIsKept)
{
    for (const bool saveFirst : {true, false}) {
        SCOPED_TRACE(saveFirst ? "saved before the sync" : "saved after the sync");
        const QString id = saveFirst ? QStringLiteral("early") : QStringLiteral("late");
        NoteMeta meta = test::metaFor(id, shopping, utc("2024-03-01T10:00:00Z"));
        meta.folder = QStringLiteral("F1");
        store->insert(meta, shopping);
        ASSERT_TRUE(store->flush());
        const qsizetype before = conflicts().size();
        ASSERT_TRUE(QFile::remove(notePath(id)));

        QString keptID;
        if (saveFirst) {
            store->save(id, typed, utc("2024-03-01T10:05:00Z"), shopping);
            EXPECT_TRUE(store->flush());
            EXPECT_FALSE(QFile::exists(notePath(id))) << "the deleted file is not written again";
            const SyncResult result = store->syncFromFiles();
            ASSERT_EQ(result.renamed.size(), 1);
            keptID = result.renamed.value(id);
            EXPECT_EQ(result.kept, QSet<QString> {keptID});
            EXPECT_EQ(result.removed, QStringList {id});
            EXPECT_EQ(result.changed, QStringList {keptID});
        } else {
            EXPECT_EQ(store->syncFromFiles().removed, QStringList {id});
            store->save(id, typed, utc("2024-03-01T10:05:00Z"), shopping);
            EXPECT_TRUE(store->flush());
            ASSERT_EQ(conflicts().size(), before + 1);
            EXPECT_EQ(conflicts().last().id, id);
            EXPECT_TRUE(conflicts().last().typedHere);
            keptID = conflicts().last().copy.id;
            EXPECT_EQ(conflicts().last().copy, store->meta(keptID));
            // Saved on into the same note, not into one more.
            store->save(id, test::note(QStringLiteral("Shopping"), QStringLiteral("milk, eggs, tea")),
                utc("2024-03-01T10:06:00Z"), typed);
            EXPECT_TRUE(store->flush());
            EXPECT_EQ(conflicts().size(), before + 1);
        }
        ASSERT_NE(keptID, id);
        const RichDocument last
            = saveFirst ? typed : test::note(QStringLiteral("Shopping"), QStringLiteral("milk, eggs, tea"));
        EXPECT_EQ(stored(keptID), last);
        EXPECT_EQ(fileDocument(keptID), last);
        EXPECT_EQ(store->meta(keptID)->folder, QStringLiteral("F1"));
        EXPECT_EQ(store->meta(id), std::nullopt);
        EXPECT_FALSE(QFile::exists(notePath(id)));
        EXPECT_TRUE(store->unsavedNotes().isEmpty());
    }
    // A note deleted here on purpose takes what comes for it along.
    add("gone", shopping, utc("2024-03-01T10:00:00Z"));
    store->deleteNotes({"gone"});
    const qsizetype before = conflicts().size();
    store->save("gone", typed, utc("2024-03-01T10:05:00Z"));
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(conflicts().size(), before);
    EXPECT_EQ(store->meta("gone"), std::nullopt);
}

// MARK: Files far larger than a note

// A file of that size, made in no time: its blocks are never written.
void makeSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
}

// A 300 MB file moved into the Notes folder held every save up for minutes
// while the sync read and parsed it. Such a file is not read, its note is
// neither deleted nor written over, and each one is named once.
TEST_F(StoreOutside, AFileFarLargerThanANoteIsLeftUnreadAndNamedOnce)
{
    add("A", shopping, utc("2024-03-01T10:00:00Z"));
    store->flush();
    const qint64 huge = Store::maxNoteFileBytes + 1;
    makeSparseFile(tmp.file("video.md"), huge);
    ASSERT_TRUE(Other::timeOfItsOwn(tmp.file("video.md"), 1'700'000'000));
    ASSERT_EQ(::rename(QFile::encodeName(tmp.file("video.md")).constData(),
                  QFile::encodeName(notePath("A")).constData()),
        0); // moved over a note's file, as "mv" does
    makeSparseFile(notePath("huge"), huge);

    SyncResult first = store->syncFromFiles();
    EXPECT_EQ(first.tooLarge, QStringList({"A.md", "huge.md"}));
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(stored("A"), shopping);
    EXPECT_EQ(store->meta("huge"), std::nullopt);
    EXPECT_EQ(QFileInfo(notePath("A")).size(), huge);
    EXPECT_TRUE(store->syncFromFiles().tooLarge.isEmpty()) << "named once";

    // A save keeps its text in the database and leaves the file alone.
    store->save("A", typed, utc("2024-03-01T10:05:00Z"));
    EXPECT_EQ(stored("A"), typed);
    EXPECT_EQ(QFileInfo(notePath("A")).size(), huge);
    EXPECT_TRUE(conflicts().isEmpty());

    // Once it is a note's size again it is read; grown again, it is named again.
    tmp.write("Library/Notes/huge.md", "# Huge no more\n");
    EXPECT_EQ(store->syncFromFiles(), SyncResult({"huge"}, {}, {}, false, {}));
    makeSparseFile(notePath("huge"), huge);
    ASSERT_TRUE(Other::timeOfItsOwn(notePath("huge"), 1'700'000'001));
    EXPECT_EQ(store->syncFromFiles().tooLarge, QStringList {"huge.md"});
}

// A file that is no note's yet is taken as the import takes it: up to the
// import's limit. A 50 MB file dropped into the folder was read as a note,
// taking gigabytes. A note's own file written longer elsewhere is still read.
TEST_F(StoreOutside, ANewFileIsTakenUpToTheImportsLimitAndANotesOwnFileBeyondIt)
{
    add("A", shopping, utc("2024-03-01T10:00:00Z"));
    store->flush();
    const auto text = [](qsizetype size) { return "# Long\n" + QByteArray(size - 7, 'a'); };
    const qsizetype limit = NoteImport::maxBytes;
    tmp.write("Library/Notes/atLimit.md", text(limit));
    tmp.write("Library/Notes/overLimit.md", text(limit + 1));
    tmp.write("Library/Notes/A.md", text(limit + 1));
    ASSERT_TRUE(Other::timeOfItsOwn(notePath("A"), 1'700'000'000));

    const SyncResult result = store->syncFromFiles();
    EXPECT_EQ(result.tooLarge, QStringList {"overLimit.md"});
    EXPECT_EQ(QSet<QString>(result.changed.cbegin(), result.changed.cend()), QSet<QString>({"A", "atLimit"}));
    EXPECT_EQ(store->meta("overLimit"), std::nullopt);
    EXPECT_EQ(QFileInfo(notePath("overLimit")).size(), limit + 1) << "left as it is";
    EXPECT_EQ(stored("A").plainText().size(), limit - 1);
}

// Nothing the store writes itself comes near the limit: the largest files
// the import takes, of the kinds that grow most as a note file.
TEST(StoreLimits, TheLargestImportMakesANoteFileTheSyncReads)
{
    const qsizetype most = NoteImport::maxBytes;
    const auto filled
        = [most](const QByteArray& piece, const QByteArray& head = {}, const QByteArray& tail = {}) {
              QByteArray data = head;
              while (data.size() + piece.size() + tail.size() <= most)
                  data += piece;
              return data + tail;
          };
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        // Windows-1252: one byte each, three in UTF-8.
        {"euros.txt", filled(QByteArray(79, char(0x80)) + '\n')},
        // Every character escaped.
        {"brackets.md", filled(QByteArray(79, '[') + '\n')},
        {"marked.html", filled("<mark>a</mark>b", "<html><body><p>", "</p></body></html>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NoteImport::Outcome outcome = NoteImport::outcome(c.data, QString::fromLatin1(c.name));
        ASSERT_TRUE(std::holds_alternative<RichDocument>(outcome));
        const NoteFile note(QStringLiteral("9B2C4E1A-5D3F-4A7B-8C6E-0F1D2E3A4B5C"), std::nullopt, false, 0, 0,
            std::nullopt, std::nullopt, std::get<RichDocument>(outcome));
        const qint64 size = NoteMarkdown::serialize(note, {}).toUtf8().size();
        EXPECT_GT(size, most) << "the case grows";
        EXPECT_LT(size, Store::maxNoteFileBytes);
    }
}

// Code spans are written as tags, three times as long as the text and more:
// a few megabytes of them made a note file past the import's limit, which
// the sync left unread in a library folder new to the store (another
// device's, or one whose index is built afresh). A file that begins as ours
// does is read whole; another program's past the import's limit is still
// left unread. So is one of ours that would take more than ten times its
// size to read: spans close together cost far more than their bytes.
TEST(StoreLimits, ANoteFileOfOursPastTheImportsLimitIsReadInAFreshLibrary)
{
    const auto noteOf = [](const QString& id, int spansPerLine, qsizetype units) {
        QList<Paragraph> paragraphs {Paragraph(BlockKind::title, 0, false, {velto::Run(QStringLiteral("Code"))})};
        const QString words = QStringLiteral("then the value is carried over to the next step of the loop ").repeated(8);
        for (int line = 0; units > 0; ++line) {
            QList<velto::Run> runs;
            for (int span = 0; span < spansPerLine; ++span) {
                if (span > 0)
                    runs.append(velto::Run(QStringLiteral(" then ")));
                velto::Run code(QStringLiteral("step%1(x)").arg(line * 8 + span));
                code.setTypeface(QStringLiteral("mono"));
                runs.append(code);
            }
            if (spansPerLine == 1)
                runs.append(velto::Run(u' ' + words));
            paragraphs.append(Paragraph(BlockKind::body, 0, false, runs));
            units -= paragraphs.last().text().size() + 1;
        }
        return NoteMarkdown::serialize(
            NoteFile(id, QStringLiteral("F"), false, 1'700'000'000, 1'700'000'100, std::nullopt, 2,
                RichDocument(paragraphs)),
            {})
            .toUtf8();
    };
    const QByteArray ours = noteOf(QStringLiteral("code"), 1, 5'600'000);
    const QByteArray spans = noteOf(QStringLiteral("spans"), 8, 4'000'000);
    ASSERT_GT(ours.size(), NoteImport::maxBytes);
    ASSERT_GT(spans.size(), NoteImport::maxBytes);
    const RichDocument doc = NoteMarkdown::parse(ours, u"code.md", 0)->doc;

    test::TempDir tmp;
    tmp.write(QStringLiteral("Library/Notes/code.md"), ours);
    tmp.write(QStringLiteral("Library/Notes/spans.md"), spans);
    // Others' files as long, each beginning as no file of ours does.
    const struct {
        const char* name;
        QByteArray head;
    } others[] = {
        {"plain.md", "# Long\n"},
        {"titled.md", "---\ntitle: Long\n---\n# Long\n"},
        // Ours says which note it is.
        {"noID.md", "---\ncreated: 2024-03-01T10:00:00Z\nformat: 1\nmodified: 2024-03-01T10:00:00Z\n---\n"},
        // A front matter closed nowhere near the start.
        {"unclosed.md",
            "---\ncreated: 2024-03-01T10:00:00Z\nformat: 1\nid: x\nmodified: 2024-03-01T10:00:00Z\n"},
    };
    for (const auto& other : others) {
        QFile file(tmp.file(QStringLiteral("Library/Notes/") + QString::fromLatin1(other.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(other.head), other.head.size());
        ASSERT_TRUE(file.resize(NoteImport::maxBytes + 1)); // the rest made in no time
    }

    Store store(tmp.file(QStringLiteral("data/velto.sqlite")), tmp.file(QStringLiteral("Library")));
    const SyncResult result = store.syncFromFiles();
    EXPECT_EQ(result.changed, QStringList {QStringLiteral("code")});
    EXPECT_EQ(result.tooLarge, QStringList({"noID.md", "plain.md", "spans.md", "titled.md", "unclosed.md"}));
    EXPECT_FALSE(store.meta(QStringLiteral("spans")));
    EXPECT_EQ(RichDocument::decode(store.body(QStringLiteral("code")).value_or(QByteArray())), doc);
    const std::optional<NoteMeta> meta = store.meta(QStringLiteral("code"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->folder, QStringLiteral("F"));
    EXPECT_EQ(meta->order, 2);
    EXPECT_TRUE(store.syncFromFiles().isEmpty()) << "the file is the note's own now";
}

// MARK: Saves while a sync runs

// Holds the sync at its first file until the test lets it go on.
class HoldingCloud final : public CloudFolder {
public:
    void startDownloading(const QString&) override
    {
        reached.set_value();
        release.get_future().wait();
    }
    std::promise<void> reached;
    std::promise<void> release;
};

// The sync looks at, reads and parses files without holding the store's
// queue: a save made meanwhile is written at once, not after the sync.
TEST(StoreSyncQueue, SavesAreWrittenWhileTheSyncWorksOnFiles)
{
    test::TempDir tmp;
    const auto cloud = std::make_shared<HoldingCloud>();
    Store store(tmp.file("velto.sqlite"), tmp.file("Library"), cloud);
    store.insert(test::metaFor("A", shopping, utc("2024-03-01T10:00:00Z")), shopping);
    store.flush();
    tmp.write("Library/Notes/.elsewhere.md.icloud", "");
    tmp.write("Library/Notes/B.md", "# Written elsewhere\n");

    std::future<SyncResult> sync = std::async(std::launch::async, [&] { return store.syncFromFiles(); });
    auto reached = cloud->reached.get_future();
    ASSERT_EQ(reached.wait_for(std::chrono::milliseconds(test::patienceMs)), std::future_status::ready);
    store.save("A", typed, utc("2024-03-01T10:05:00Z"));
    std::future<bool> flushed = std::async(std::launch::async, [&] { return store.flush(); });
    const bool savedMeanwhile
        = flushed.wait_for(std::chrono::milliseconds(test::patienceMs)) == std::future_status::ready;
    cloud->release.set_value();
    EXPECT_TRUE(savedMeanwhile);
    EXPECT_TRUE(flushed.get());
    EXPECT_EQ(sync.get(), SyncResult({"B"}, {}, {}, false, {}));
    EXPECT_EQ(RichDocument::decode(*store.body("A")), typed);
}

// The library moves to another folder while a sync reads the old one: what
// it read there is not taken; the sync after the move reads the new folder.
TEST(StoreSyncQueue, AMoveDuringASyncLeavesWhatItReadInTheOldFolder)
{
    test::TempDir tmp;
    const auto cloud = std::make_shared<HoldingCloud>();
    Store store(tmp.file("velto.sqlite"), tmp.file("Library"), cloud);
    tmp.write("Library/Notes/.elsewhere.md.icloud", "");
    tmp.write("Library/Notes/B.md", "# Written elsewhere\n");

    std::future<SyncResult> sync = std::async(std::launch::async, [&] { return store.syncFromFiles(); });
    auto reached = cloud->reached.get_future();
    ASSERT_EQ(reached.wait_for(std::chrono::milliseconds(test::patienceMs)), std::future_status::ready);
    store.switchLibrary(tmp.file("Moved"));
    cloud->release.set_value();
    EXPECT_TRUE(sync.get().isEmpty());
    EXPECT_EQ(store.meta("B"), std::nullopt);

    EXPECT_EQ(store.syncFromFiles().changed, QStringList {"B"});
}

} // namespace
} // namespace velto
