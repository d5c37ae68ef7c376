#include "StoreTestSupport.h"
#include "core/FolderLock.h"
#include "core/NoteMarkdown.h"
#include "support/EventWait.h"
#include "support/OtherPrograms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace velto {
namespace {

using test::utc;

// Saves of a note that come faster than the store writes them (a long
// note's take a second each): each used to wait its turn, so the file fell
// further behind with every word. The newest takes the place of one still
// waiting; one under way is followed by the newest only.
class StoreSaves : public ::testing::Test, protected test::StoreFixture {
protected:
    void SetUp() override
    {
        store->onConflict = [this](const KeptConflict&) { ++m_conflicts; };
        // Every text a row takes, and every other change of it, in turn.
        ASSERT_TRUE(raw.exec("CREATE TABLE taken(id TEXT, plain TEXT);"
                             "CREATE TRIGGER taken AFTER UPDATE OF body ON notes "
                             "BEGIN INSERT INTO taken VALUES (new.id, new.plain); END;"
                             "CREATE TRIGGER changed AFTER UPDATE OF folder, deleted ON notes "
                             "BEGIN INSERT INTO taken VALUES (new.id, '(changed)'); END;"
                             "CREATE TRIGGER deleted AFTER DELETE ON notes "
                             "BEGIN INSERT INTO taken VALUES (old.id, '(deleted)'); END"));
    }

    // The note with words w1 to wk typed above its last line.
    static RichDocument typed(int k)
    {
        QList<Paragraph> paragraphs {
            Paragraph(BlockKind::title, 0, false, {velto::Run(QStringLiteral("List"))})};
        for (int word = 1; word <= k; ++word)
            paragraphs.append(
                Paragraph(BlockKind::body, 0, false, {velto::Run(QStringLiteral("w%1").arg(word))}));
        paragraphs.append(Paragraph(BlockKind::body, 0, false, {velto::Run(QStringLiteral("end"))}));
        return RichDocument(paragraphs);
    }
    static QDateTime at(int k) { return utc("2024-03-01T10:00:00Z").addSecs(k); }

    void addNote(const QString& id)
    {
        add(id, typed(0), at(0));
        ASSERT_TRUE(store->flush());
    }
    // Saves word k, made from the text with one word less.
    void type(const QString& id, int k) { store->save(id, typed(k), at(k), typed(k - 1)); }

    // Word 1's save of the note under way, its file held back until the
    // lock goes: saves asked for meanwhile wait behind it.
    std::unique_ptr<FolderLock> firstWordUnderWay(const QString& id)
    {
        auto held
            = std::make_unique<FolderLock>(root + QStringLiteral("/Notes"), FolderLock::Kind::exclusive);
        type(id, 1);
        // The row is written before the file: it holds the word once the save is under way.
        const QByteArray sql = "SELECT plain FROM notes WHERE id='" + id.toUtf8() + "'";
        EXPECT_TRUE(test::waitForEvents([&] { return raw.value(sql) == typed(1).plainText(); }));
        return held;
    }

    QStringList taken(const QString& id) const
    {
        return raw.column("SELECT plain FROM taken WHERE id='" + id.toUtf8() + "' ORDER BY rowid");
    }
    RichDocument stored(const QString& id)
    {
        return RichDocument::decode(store->body(id).value_or(QByteArray()));
    }
    RichDocument fileDocument(const QString& id) const
    {
        const std::optional<NoteFile> file
            = NoteMarkdown::parse(tmp.read("Library/Notes/" + id + ".md"), id + ".md", 0);
        return file ? file->doc : RichDocument::empty();
    }
    int conflicts() const { return m_conflicts; }

private:
    std::atomic<int> m_conflicts {0};
};

TEST_F(StoreSaves, OfSavesThatComeWhileOneIsWrittenOnlyTheNewestIsWrittenNext)
{
    addNote(QStringLiteral("A"));
    addNote(QStringLiteral("B"));
    auto held = firstWordUnderWay(QStringLiteral("A"));
    for (int k = 2; k <= 9; ++k) {
        type(QStringLiteral("A"), k);
        if (k <= 4)
            type(QStringLiteral("B"), k - 1); // another note's saves wait alongside, one of them at most
    }
    held.reset();

    // Read after the saves, a body is the newest one's.
    EXPECT_EQ(stored(QStringLiteral("A")), typed(9));
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(taken(QStringLiteral("A")), QStringList({typed(1).plainText(), typed(9).plainText()}));
    EXPECT_EQ(taken(QStringLiteral("B")), QStringList {typed(3).plainText()});
    EXPECT_EQ(fileDocument(QStringLiteral("A")), typed(9));
    EXPECT_EQ(fileDocument(QStringLiteral("B")), typed(3));
    EXPECT_EQ(store->meta(QStringLiteral("A"))->modified, at(9));
    EXPECT_EQ(store->meta(QStringLiteral("B"))->modified, at(3));

    // With nothing under way, each save is written.
    type(QStringLiteral("A"), 10);
    EXPECT_TRUE(store->flush());
    type(QStringLiteral("A"), 11);
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(taken(QStringLiteral("A")).size(), 4);
    EXPECT_EQ(fileDocument(QStringLiteral("A")), typed(11));
    EXPECT_EQ(conflicts(), 0);
}

// The save that is written was made from one that never was: it is merged
// over what that one was made from. Merged over the dropped one's text, the
// words only that one held would count as taken out by the outside version.
TEST_F(StoreSaves, AnOutsideVersionIsMergedAcrossADroppedSave)
{
    addNote(QStringLiteral("A"));
    auto held = firstWordUnderWay(QStringLiteral("A"));
    ASSERT_TRUE(test::OtherPrograms::append(notePath(QStringLiteral("A")), "\noutside\n"));
    type(QStringLiteral("A"), 2);
    type(QStringLiteral("A"), 3);
    held.reset();

    EXPECT_TRUE(store->flush());
    EXPECT_EQ(stored(QStringLiteral("A")).plainText(), QStringLiteral("List\nw1\nw2\nw3\nend\noutside"));
    EXPECT_EQ(fileDocument(QStringLiteral("A")), stored(QStringLiteral("A")));
    EXPECT_EQ(conflicts(), 0);
    EXPECT_TRUE(store->syncFromFiles().isEmpty());
}

// A change of the note asked for between two saves finds the first one
// written, as it would without the second: the second waits behind it.
TEST_F(StoreSaves, AChangeBetweenTwoSavesFindsTheFirstWritten)
{
    const QDateTime trashed = utc("2024-03-02T00:00:00Z");
    const struct {
        const char* name;
        std::function<void(Store&, const QString&)> change;
        std::function<void(Store&, const QString&)> check;
        QStringList taken;
    } cases[] = {
        {"trashed", [&](Store& store, const QString& id) { store.setDeleted(id, trashed); },
            [&](Store& store, const QString& id) {
                EXPECT_EQ(store.meta(id)->deleted, trashed);
                EXPECT_EQ(fileDocument(id), typed(3));
            },
            {typed(1).plainText(), typed(2).plainText(), "(changed)", typed(3).plainText()}},
        {"moved", [](Store& store, const QString& id) { store.setFolder(id, QStringLiteral("F")); },
            [&](Store& store, const QString& id) {
                EXPECT_EQ(store.meta(id)->folder, QStringLiteral("F"));
                EXPECT_EQ(fileDocument(id), typed(3));
            },
            {typed(1).plainText(), typed(2).plainText(), "(changed)", typed(3).plainText()}},
        // Typing that lands after the note was deleted here is not wanted.
        {"deleted", [](Store& store, const QString& id) { store.deleteNotes({id}); },
            [&](Store& store, const QString& id) {
                EXPECT_EQ(store.meta(id), std::nullopt);
                EXPECT_FALSE(QFileInfo::exists(notePath(id)));
                EXPECT_EQ(store.allNotes().size(), 0);
            },
            {typed(1).plainText(), typed(2).plainText(), "(deleted)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name);
        addNote(id);
        auto held = firstWordUnderWay(id);
        type(id, 2);
        c.change(*store, id);
        type(id, 3);
        held.reset();
        EXPECT_TRUE(store->flush());
        c.check(*store, id);
        EXPECT_EQ(taken(id), c.taken);
        store->deleteNotes({id});
    }
    EXPECT_EQ(conflicts(), 0);
}

} // namespace
} // namespace velto
