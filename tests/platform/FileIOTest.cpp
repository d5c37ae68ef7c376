#include "platform/FileIO.h"
#include "support/FileFaults.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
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
    FileIO::Failure failure;
    EXPECT_FALSE(FileIO::writeAtomically(dir.file(QStringLiteral("missing/x")), "x", &failure));
    EXPECT_EQ(failure.code, ENOENT);
    EXPECT_FALSE(failure.message.isEmpty());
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

// A write the disk has no room for fails, and the file keeps its old bytes
// instead of being replaced by the part that fitted.
TEST(FileIO, AtomicWriteOnAFullDiskKeepsTheOldFile)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("note.md"));
    ASSERT_TRUE(FileIO::writeAtomically(path, "old"));
    const QByteArray big(64 * 1024, 'x');
    FileIO::Failure failure;
    {
        const test::FileSizeLimit limit(4096);
        EXPECT_FALSE(FileIO::writeAtomically(path, big, &failure));
    }
    EXPECT_EQ(failure.code, EFBIG);
    EXPECT_EQ(FileIO::readAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("note.md")});
}

// The folder may be any the person picked: only names with our own mark go.
TEST(FileIO, OnlyTheTemporariesOfInterruptedWritesAreRemoved)
{
    test::TempDir dir;
    const struct {
        const char* name;
        bool removed;
    } cases[] = {
        {".Rn.md.velto-tmp-aB3xZ9", true},
        {".folders.json.velto-tmp-000000", true},
        {".photo.jpg.velto-copy", true},
        {".draft.md.backup", false},
        {".photo.jpg.edited", false},
        {".Rn.md.aB3xZ9", false},
        {".velto-tmp-aB3xZ9", false},
        {".velto-copy", false},
        {"Rn.md.velto-tmp-aB3xZ9", false},
        {".Rn.md.velto-tmp-aB3x", false},
        {".Rn.md.velto-tmp-aB-xZ9", false},
        {"Rn.md", false},
        {".hidden", false},
    };
    for (const auto& c : cases)
        dir.write(QString::fromLatin1(c.name), "x");
    // Named like temporaries, but a folder and a link to a file elsewhere: both stay, and what the link names.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".Dn.md.velto-tmp-aB3xZ9")));
    dir.write(QStringLiteral("elsewhere.md"), "x");
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("elsewhere.md")), dir.file(QStringLiteral(".Ln.md.velto-tmp-aB3xZ9"))));
    EXPECT_EQ(FileIO::removeInterruptedWrites(dir.path()), 3);
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(dir.file(QString::fromLatin1(c.name))), !c.removed) << c.name;
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral(".Dn.md.velto-tmp-aB3xZ9"))).isDir());
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral(".Ln.md.velto-tmp-aB3xZ9"))).isSymLink());
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("elsewhere.md"))));
}

// A temporary named after its file took 18 bytes more than the name: a name
// of 238 to 255 bytes could not be written at all. Longer names get short
// temporaries, which still lead back to their file after a crash.
TEST(FileIO, NamesUpToTheLimitAreWrittenThroughTemporariesThatLeadBackToThem)
{
    test::TempDir dir;
    const QString names[]
        = {QString(234, u'n') + QStringLiteral(".md"), QString(235, u'n') + QStringLiteral(".md"),
            QString(247, u'n') + QStringLiteral(".md"), QString(126, QChar(0xe9)) + QStringLiteral(".md")};
    for (const QString& name : names) {
        const QString path = dir.file(name);
        ASSERT_TRUE(FileIO::writeAtomically(path, "first")) << name.size();
        QStringList during;
        std::optional<QString> target;
        ASSERT_TRUE(FileIO::writeReplacing(path, "second", [&](const QString& old) {
            during = FileIO::interruptedWrites(dir.path());
            target = FileIO::replacedFileTarget(dir.path(), QFileInfo(old).fileName());
        })) << name.size();
        EXPECT_EQ(FileIO::readAll(path), QByteArray("second"));
        EXPECT_EQ(during.size(), 1) << name.size();
        EXPECT_EQ(target, name) << name.size();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4) << "no temporary is left";
    // A file really named like a short temporary's stem is its own target.
    EXPECT_EQ(FileIO::replacedFileTarget(dir.path(), u".~0123456789abcdef.velto-tmp-aB3xZ9"),
        QStringLiteral("~0123456789abcdef"));
}

TEST(FileIO, WrittenFilesAndNewFoldersArePrivateWhateverTheUmask)
{
    test::TempDir dir;
    const test::Umask umask(022);
    ASSERT_TRUE(FileIO::makeFolders(dir.file(QStringLiteral("a/b"))));
    ASSERT_TRUE(FileIO::writeAtomically(dir.file(QStringLiteral("a/b/note.md")), "x"));
    EXPECT_EQ(test::modeOf(QFile::encodeName(dir.file(QStringLiteral("a"))).constData()), 0700);
    EXPECT_EQ(test::modeOf(QFile::encodeName(dir.file(QStringLiteral("a/b"))).constData()), 0700);
    EXPECT_EQ(test::modeOf(QFile::encodeName(dir.file(QStringLiteral("a/b/note.md"))).constData()), 0600);
    // A folder that was already there keeps its mode.
    ::chmod(QFile::encodeName(dir.file(QStringLiteral("a"))).constData(), 0755);
    ASSERT_TRUE(FileIO::makeFolders(dir.file(QStringLiteral("a/c"))));
    EXPECT_EQ(test::modeOf(QFile::encodeName(dir.file(QStringLiteral("a"))).constData()), 0755);
    dir.write(QStringLiteral("file"), "x");
    FileIO::Failure failure;
    EXPECT_FALSE(FileIO::makeFolders(dir.file(QStringLiteral("file")), &failure));
    EXPECT_EQ(failure.code, ENOTDIR);
}
