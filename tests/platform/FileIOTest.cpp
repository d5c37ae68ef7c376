#include "platform/FileIO.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace velto;

TEST(FileIO, AtomicWriteReplacesWholeFileAndLeavesNoTemporary)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("note.md"));
    ASSERT_TRUE(FileIO::writeAtomically(path, "first version, longer"));
    ASSERT_TRUE(FileIO::writeAtomically(path, "second"));
    EXPECT_EQ(FileIO::readAll(path), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("note.md")});
}

TEST(FileIO, FailuresAreReported)
{
    test::TempDir dir;
    QString error;
    EXPECT_FALSE(FileIO::writeAtomically(dir.file(QStringLiteral("missing/x")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(FileIO::readAll(dir.file(QStringLiteral("nothing"))).has_value());
    EXPECT_FALSE(FileIO::replace(dir.file(QStringLiteral("a")), dir.file(QStringLiteral("b"))));
}

TEST(FileIO, ReplaceOverwritesExistingTarget)
{
    test::TempDir dir;
    dir.write(QStringLiteral("from"), "new");
    dir.write(QStringLiteral("to"), "old");
    ASSERT_TRUE(FileIO::replace(dir.file(QStringLiteral("from")), dir.file(QStringLiteral("to"))));
    EXPECT_EQ(dir.read(QStringLiteral("to")), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("from"))));
}
