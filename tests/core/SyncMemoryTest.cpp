#include "core/SyncMemory.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;

// A late save goes where the note went last, however often it moved; a note
// renamed back, or written again under its id, is where it is.
TEST(SyncMemoryTest, WhereNowFollowsEveryMoveUntilTheNoteIsBack)
{
    SyncMemory memory;
    memory.went(u"a"_s, u"b"_s);
    memory.went(u"b"_s, u"c"_s);
    EXPECT_EQ(memory.whereNow(u"a"_s), u"c"_s);
    EXPECT_EQ(memory.whereNow(u"b"_s), u"c"_s);
    EXPECT_EQ(memory.whereNow(u"c"_s), u"c"_s);

    // Renamed back: the old move no longer leads away from it, and nothing loops.
    memory.went(u"c"_s, u"a"_s);
    EXPECT_EQ(memory.whereNow(u"a"_s), u"a"_s);
    EXPECT_EQ(memory.whereNow(u"b"_s), u"a"_s);

    // Its file came back under its own name: saves to it stay there.
    memory.went(u"a"_s, u"d"_s);
    memory.importedFromFile(u"a"_s);
    EXPECT_EQ(memory.whereNow(u"a"_s), u"a"_s);
    EXPECT_TRUE(memory.isImportedFromFile(u"a"_s));
    memory.forgetImport(u"a"_s);
    EXPECT_FALSE(memory.isImportedFromFile(u"a"_s));
}

// Each file left unread is named by the first sync that finds it, and again
// only after a sync found it gone or readable, for each reason apart.
TEST(SyncMemoryTest, FilesLeftAloneAreNamedOnceWhileTheyStayForEachReason)
{
    using Why = SyncMemory::LeftAlone;
    SyncMemory memory;
    EXPECT_EQ(memory.newlyLeftAlone(Why::tooLarge, {"a.md", "b.md"}), QList<QByteArray>({"a.md", "b.md"}));
    EXPECT_EQ(memory.newlyLeftAlone(Why::tooLarge, {"b.md", "c.md"}), QList<QByteArray>({"c.md"}));
    EXPECT_EQ(memory.newlyLeftAlone(Why::tooLarge, {"b.md", "c.md"}), QList<QByteArray>());
    // Another reason is told of its own, and leaves the first one's memory be.
    EXPECT_EQ(memory.newlyLeftAlone(Why::link, {"b.md"}), QList<QByteArray>({"b.md"}));
    EXPECT_EQ(memory.newlyLeftAlone(Why::link, {}), QList<QByteArray>());
    EXPECT_EQ(memory.newlyLeftAlone(Why::tooLarge, {"c.md"}), QList<QByteArray>());
    EXPECT_EQ(memory.newlyLeftAlone(Why::tooLarge, {}), QList<QByteArray>());
    EXPECT_EQ(memory.newlyLeftAlone(Why::tooLarge, {"b.md"}), QList<QByteArray>({"b.md"}));
}
