/*
 * Checks the folder that holds a note's attachments: which names it accepts, how it reads and adds
 * files, how it receives one in chunks, and how it prunes what is no longer used. A transfer runs
 * from begin() through append() to finish() or abandon(), and its bytes stay in a hidden file
 * beside the stored ones until finish() gives them the real name. The fixture plants and reads
 * files through the temporary folder, not through the store, so the tests can set up states the
 * store itself would refuse and see what is really on disk.
 */
#include "core/Attachments.h"
#include "core/NoteMarkdown.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

namespace velto {
namespace {

// The store's folder sits two levels below the temporary folder, so writes must create parents.
class AttachmentFilesTest : public ::testing::Test {
protected:
    // Must stay above store, whose initializer asks it for a path.
    test::TempDir tmp;
    AttachmentFiles store {tmp.file(QStringLiteral("Attachments/note"))};

    QString stored(const QString& name) const { return store.directory() + u'/' + name; }
    void put(const QString& name, const QByteArray& bytes) const
    {
        tmp.write("Attachments/note/" + name, bytes);
    }
    QByteArray contents(const QString& name) const { return tmp.read("Attachments/note/" + name); }
    // Hidden is needed to see transfer files, whose names start with a dot, and System to see
    // links whose target is missing. A folder that does not exist also gives an empty list, so
    // tests that care about the folder itself check for it separately.
    QStringList entries() const
    {
        return QDir(store.directory())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// A name is refused when it is empty, starts with a dot, or holds a slash, a backslash or a
// control character, DEL included. Dots further on are harmless, as in "a..b", and so are spaces
// and letters beyond ASCII. "clip.part" is an ordinary name because transfer files start with a
// dot.
TEST(AttachmentNames, SafeNamesAreBareAndVisible)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {".png", false},
        {"a/b.png", false},
        {"../escape", false},
        {"a\\b.png", false},
        {"..\\escape", false},
        {"6F9619FF-8B86-D011-B42D-00CF4FC964FF.png", true},
        {"a..b", true},
        {"name.", true},
        {"clip.part", true},
        {"tab\there.png", false},
        {"line\nbreak", false},
        {"del\x7f.png", false},
        {"caf\xc3\xa9 \xe2\x80\x94 1.png", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttachmentFiles::isSafe(QString::fromUtf8(c.name)), c.safe) << c.name;
    // A NUL would end the name where the file system reads it.
    EXPECT_FALSE(AttachmentFiles::isSafe(QStringView(u"a\0b.png", 7)));
    // The same rule reaches names read from Markdown: %00 stands for a NUL, so the line is kept as
    // a paragraph but does not become an attachment.
    const RichDocument read = NoteMarkdown::document(QStringLiteral("![x](../Attachments/n/a%00b.png)"));
    ASSERT_EQ(read.paragraphs.size(), 1);
    EXPECT_NE(read.paragraphs[0].kind, BlockKind::media);
}

// The extension is what follows the last dot of the last path component, and it is kept when it is
// one to eight ASCII letters or digits: "abcdefgh" stays, "abcdefghi" is dropped whole rather than
// cut. In "dir.d/README" the dot belongs to the folder, so there is no extension.
TEST(AttachmentNames, NewNameKeepsOnlyAShortAsciiExtensionInLowerCase)
{
    const struct {
        const char* original;
        const char* extension; // nullptr: the bare UUID
    } cases[] = {
        {"Photo.PNG", "png"},
        {"archive.tar.GZ", "gz"},
        {"Clips/Holiday.MoV", "mov"},
        {"file.abcdefgh", "abcdefgh"},
        {"scan.2", "2"},
        {".profile", "profile"},
        {"README", nullptr},
        {"", nullptr},
        {"name.", nullptr},
        {"file.abcdefghi", nullptr},
        {"photo.jpé", nullptr},
        {"photo.ｐｎｇ", nullptr},
        {"photo.jp-g", nullptr},
        {"photo.jp g", nullptr},
        {"dir.d/README", nullptr},
    };
    // Left open at the end because an extension may follow. The match covers 32 digits and 4
    // hyphens, which is why the extension is read from position 36 below.
    const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
    for (const auto& c : cases) {
        const QString name = AttachmentFiles::newName(QString::fromUtf8(c.original));
        ASSERT_TRUE(uuid.match(name).hasMatch()) << c.original << " -> " << name.toStdString();
        const QString expected = c.extension ? u'.' + QString::fromUtf8(c.extension) : QString();
        EXPECT_EQ(name.mid(36), expected) << c.original;
    }
}

TEST(AttachmentNames, NewNamesAreFresh)
{
    EXPECT_NE(AttachmentFiles::newName(u"a.png"), AttachmentFiles::newName(u"a.png"));
}

TEST_F(AttachmentFilesTest, UnsafeNamesTouchNothing)
{
    // A real file one level up: a name that climbs there must neither see nor change it.
    tmp.write(QStringLiteral("Attachments/escape"), "outside");
    // Stands where a transfer file for "../escape" could land if the name were joined to the
    // folder unchecked.
    tmp.write(QStringLiteral("Attachments/escape.part"), "outside");
    // This store really holds ".hidden", so copying it must fail because of its name and not
    // because the source is missing.
    AttachmentFiles other(tmp.file(QStringLiteral("other")));
    tmp.write(QStringLiteral("other/.hidden"), "x");

    for (const QString& name : {QString(), QStringLiteral("../escape"), QStringLiteral(".hidden"),
             QStringLiteral(".."), QStringLiteral("..\\escape")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(store.path(name));
        EXPECT_FALSE(store.url(name));
        EXPECT_FALSE(store.has(name));
        EXPECT_FALSE(store.size(name));
        EXPECT_FALSE(store.read(name, 0, 10));
        EXPECT_FALSE(store.begin(name));
        EXPECT_FALSE(store.append(name, "data"));
        EXPECT_FALSE(store.finish(name));
        store.abandon(name);
        EXPECT_FALSE(store.copy(name, other));
    }
    // The refusal has to come before any folder is made: begin() on an unsafe name must not even
    // create the store's directory.
    EXPECT_FALSE(QFileInfo::exists(store.directory()));
    EXPECT_EQ(tmp.read(QStringLiteral("Attachments/escape")), "outside");
    EXPECT_EQ(tmp.read(QStringLiteral("Attachments/escape.part")), "outside");
}

TEST_F(AttachmentFilesTest, UrlNamesTheFileInTheFolderWithoutCheckingIt)
{
    EXPECT_EQ(store.url(QStringLiteral("a b.png")), QUrl::fromLocalFile(stored(QStringLiteral("a b.png"))));
    EXPECT_FALSE(store.has(QStringLiteral("a b.png")));
}

// size() gives an optional, so 0 for an empty file is an answer and differs from no value, which a
// missing name or a folder gets.
TEST_F(AttachmentFilesTest, HasAndSizeSeeOnlyStoredFiles)
{
    put(QStringLiteral("a.bin"), QByteArray(1234, 'x'));
    put(QStringLiteral("empty"), QByteArray());
    QDir().mkpath(stored(QStringLiteral("folder")));

    EXPECT_TRUE(store.has(QStringLiteral("a.bin")));
    EXPECT_EQ(store.size(QStringLiteral("a.bin")), 1234);
    EXPECT_EQ(store.size(QStringLiteral("empty")), 0);
    EXPECT_FALSE(store.has(QStringLiteral("missing")));
    EXPECT_FALSE(store.size(QStringLiteral("missing")));
    EXPECT_FALSE(store.size(QStringLiteral("folder")));
}

// A link planted in the folder is not a stored file: nothing it points at is
// described or served.
TEST_F(AttachmentFilesTest, LinksAreNeverFollowed)
{
    tmp.write(QStringLiteral("secret.txt"), "private");
    put(QStringLiteral("a.png"), "a");
    // The names themselves are safe and the first target is readable, so what is refused here is
    // the link. Planting the link needs the folder, which put() has just created.
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("secret.txt")), stored(QStringLiteral("link.png"))));
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("nowhere")), stored(QStringLiteral("dangling.png"))));
    for (const QString& name : {QStringLiteral("link.png"), QStringLiteral("dangling.png")}) {
        EXPECT_FALSE(store.has(name)) << name.toStdString();
        EXPECT_FALSE(store.size(name)) << name.toStdString();
        EXPECT_FALSE(store.read(name, 0, 100)) << name.toStdString();
    }
    AttachmentFiles other(tmp.file(QStringLiteral("Attachments/other")));
    // copy() is called on the receiving store and takes the source as its argument. The regular
    // file copied next shows that the pair of stores works and that the link alone was the
    // obstacle.
    EXPECT_FALSE(other.copy(QStringLiteral("link.png"), store));
    EXPECT_TRUE(other.copy(QStringLiteral("a.png"), store));
    EXPECT_EQ(store.read(QStringLiteral("a.png"), 0, 100), QByteArray("a"));
}

// Transfer files live in names no stored file can take.
TEST_F(AttachmentFilesTest, ReceivingAFileNeverTouchesAStoredFileNamedLikeItsTransfer)
{
    // "U.part" is a valid stored name, while the transfer of "U" is kept in ".U.part". The two can
    // exist side by side, and abandoning the transfer removes only the dotted one.
    put(QStringLiteral("U.part"), "stored");
    ASSERT_TRUE(store.begin(QStringLiteral("U")));
    ASSERT_TRUE(store.append(QStringLiteral("U"), "half"));
    EXPECT_EQ(contents(QStringLiteral("U.part")), "stored");
    EXPECT_FALSE(store.has(QStringLiteral("U")));
    EXPECT_TRUE(store.has(QStringLiteral("U.part")));
    ASSERT_TRUE(store.begin(QStringLiteral("V")));
    EXPECT_FALSE(store.has(QStringLiteral("V.part")));
    store.abandon(QStringLiteral("U"));
    EXPECT_EQ(contents(QStringLiteral("U.part")), "stored");
    // V was begun and never ended, so its transfer file is still there; U's is gone.
    EXPECT_EQ(entries(), (QStringList {QStringLiteral(".V.part"), QStringLiteral("U.part")}));
}

TEST_F(AttachmentFilesTest, ReadGivesUpToLengthBytesFromOffset)
{
    put(QStringLiteral("digits"), "0123456789");
    // Adding this length to an offset of 2 would overflow, so the read has to be limited to the
    // bytes that remain.
    constexpr qint64 huge = std::numeric_limits<qint64>::max();
    // Reading at or past the end succeeds with no bytes, and a range running over the end is cut
    // short: offset 8 with length 4 gives "89". A negative offset or length is an error and gives
    // no value.
    const struct {
        qint64 offset;
        qint64 length;
        std::optional<QByteArray> bytes;
    } cases[] = {
        {0, 4, "0123"},
        {8, 4, "89"},
        {3, 0, ""},
        {10, 4, ""},
        {25, 4, ""},
        {2, huge, "23456789"},
        {-1, 4, std::nullopt},
        {0, -1, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto bytes = store.read(QStringLiteral("digits"), c.offset, c.length);
        EXPECT_EQ(bytes, c.bytes) << c.offset << "+" << c.length;
    }
    EXPECT_FALSE(store.read(QStringLiteral("missing"), 0, 4));
}

TEST_F(AttachmentFilesTest, ReceivedChunksBecomeTheStoredFileOnFinish)
{
    const QString name = QStringLiteral("clip.mov");
    ASSERT_TRUE(store.begin(name));
    // begin() creates the transfer file at once, before any bytes arrive.
    EXPECT_EQ(entries(), QStringList {QStringLiteral(".clip.mov.part")});
    ASSERT_TRUE(store.append(name, "abc"));
    // An empty chunk is accepted and changes nothing.
    ASSERT_TRUE(store.append(name, ""));
    ASSERT_TRUE(store.append(name, "def"));
    EXPECT_FALSE(store.has(name));

    ASSERT_TRUE(store.finish(name));
    EXPECT_EQ(entries(), QStringList {name});
    EXPECT_EQ(contents(name), "abcdef");
}

TEST_F(AttachmentFilesTest, BeginStartsOverAnUnfinishedTransfer)
{
    const QString name = QStringLiteral("a.png");
    ASSERT_TRUE(store.begin(name));
    ASSERT_TRUE(store.append(name, "stale"));
    // A second begin() empties the transfer file; without that the result would be "stalenew".
    ASSERT_TRUE(store.begin(name));
    ASSERT_TRUE(store.append(name, "new"));
    ASSERT_TRUE(store.finish(name));
    EXPECT_EQ(contents(name), "new");
}

TEST_F(AttachmentFilesTest, AppendWithoutBeginFailsAndCreatesNothing)
{
    EXPECT_FALSE(store.append(QStringLiteral("a.png"), "data"));
    // A stored file is no substitute for begin(): append() must not write to it, nor start a
    // transfer beside it.
    put(QStringLiteral("b.png"), "kept");
    EXPECT_FALSE(store.append(QStringLiteral("b.png"), "data"));
    EXPECT_EQ(entries(), QStringList {QStringLiteral("b.png")});
}

TEST_F(AttachmentFilesTest, FinishReplacesAStoredFile)
{
    put(QStringLiteral("a.png"), "old");
    ASSERT_TRUE(store.begin(QStringLiteral("a.png")));
    ASSERT_TRUE(store.append(QStringLiteral("a.png"), "new"));
    ASSERT_TRUE(store.finish(QStringLiteral("a.png")));
    EXPECT_EQ(entries(), QStringList {QStringLiteral("a.png")});
    EXPECT_EQ(contents(QStringLiteral("a.png")), "new");
}

// With no transfer under way finish() has nothing to put in place, so it must fail before it
// removes the stored file.
TEST_F(AttachmentFilesTest, FailedFinishKeepsTheStoredFile)
{
    put(QStringLiteral("a.png"), "old");
    EXPECT_FALSE(store.finish(QStringLiteral("a.png")));
    EXPECT_EQ(contents(QStringLiteral("a.png")), "old");
}

TEST_F(AttachmentFilesTest, AbandonDeletesOnlyTheTransferFile)
{
    put(QStringLiteral("a.png"), "old");
    ASSERT_TRUE(store.begin(QStringLiteral("a.png")));
    ASSERT_TRUE(store.append(QStringLiteral("a.png"), "partial"));
    store.abandon(QStringLiteral("a.png"));
    // Abandoning a transfer that was never begun does nothing.
    store.abandon(QStringLiteral("never-begun"));
    EXPECT_EQ(entries(), QStringList {QStringLiteral("a.png")});
    EXPECT_EQ(contents(QStringLiteral("a.png")), "old");
    EXPECT_FALSE(store.finish(QStringLiteral("a.png")));
}

TEST_F(AttachmentFilesTest, AddDataWritesANewFileAndDescribesIt)
{
    // The explicit length counts the byte 0x89, three letters, CR and LF. The same 6 is expected
    // as the size below.
    const QByteArray bytes("\x89PNG\r\n", 6);
    const auto paragraph = store.add(bytes, QStringLiteral("Holiday.JPG"), std::nullopt, 1.5);
    ASSERT_TRUE(paragraph);
    ASSERT_TRUE(paragraph->media);
    const QString file = paragraph->media->file;
    EXPECT_TRUE(file.endsWith(QStringLiteral(".jpg")));
    // The type was left open and comes out as image. The ratio and the original name are recorded
    // as given, while the stored name takes just the extension, in lower case.
    EXPECT_EQ(*paragraph,
        Paragraph::attachment(Media(
            file, MediaType::image, std::nullopt, std::nullopt, 1.5, QStringLiteral("Holiday.JPG"), 6)));
    EXPECT_EQ(entries(), QStringList {file});
    EXPECT_EQ(contents(file), bytes);

    // A type given by the caller wins over what ".png" suggests, and empty data still makes a
    // file, of size 0.
    const auto typed = store.add(QByteArray(), QStringLiteral("still.png"), MediaType::video, std::nullopt);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->media->type, MediaType::video);
    EXPECT_EQ(typed->media->size, 0);
    EXPECT_EQ(typed->media->ratio, std::nullopt);
}

TEST_F(AttachmentFilesTest, AddCopyingCopiesTheSourceUnderANewName)
{
    tmp.write(QStringLiteral("Downloads/Report.pdf"), "%PDF-1.7");
    const auto paragraph
        = store.add(tmp.file(QStringLiteral("Downloads/Report.pdf")), std::nullopt, std::nullopt);
    ASSERT_TRUE(paragraph);
    const QString file = paragraph->media->file;
    EXPECT_NE(file, QStringLiteral("Report.pdf"));
    // The paragraph keeps the source's file name without its folder, and 8 is the length of
    // "%PDF-1.7". The source stays where it was, since this is a copy and not a move.
    EXPECT_EQ(*paragraph,
        Paragraph::attachment(Media(file, MediaType::file, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("Report.pdf"), 8)));
    EXPECT_EQ(contents(file), "%PDF-1.7");
    EXPECT_EQ(tmp.read(QStringLiteral("Downloads/Report.pdf")), "%PDF-1.7");
}

TEST_F(AttachmentFilesTest, AddCopyingAMissingSourceAddsNothing)
{
    EXPECT_FALSE(store.add(tmp.file(QStringLiteral("missing.png")), MediaType::image, std::nullopt));
    // A folder is no valid source either.
    EXPECT_FALSE(store.add(tmp.path(), std::nullopt, std::nullopt));
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(AttachmentFilesTest, CopyTakesAFileFromAnotherStoreOnce)
{
    AttachmentFiles other(tmp.file(QStringLiteral("other")));
    tmp.write(QStringLiteral("other/a.png"), "theirs");
    tmp.write(QStringLiteral("other/b.png"), "theirs");
    put(QStringLiteral("b.png"), "ours");

    EXPECT_TRUE(store.copy(QStringLiteral("a.png"), other));
    EXPECT_EQ(contents(QStringLiteral("a.png")), "theirs");
    // A name already present counts as success, but the file here is left as it is and not
    // overwritten.
    EXPECT_TRUE(store.copy(QStringLiteral("b.png"), other));
    EXPECT_EQ(contents(QStringLiteral("b.png")), "ours");
    EXPECT_FALSE(store.copy(QStringLiteral("c.png"), other));
    EXPECT_FALSE(store.has(QStringLiteral("c.png")));
}

TEST_F(AttachmentFilesTest, PruneWithNothingKeptRemovesTheFolder)
{
    put(QStringLiteral("a.png"), "a");
    put(QStringLiteral(".DS_Store"), "x");
    put(QStringLiteral("b.mov.part"), "x");
    put(QStringLiteral("sub/inner.txt"), "x");
    // An empty keep list clears everything, hidden files and subfolders included, and then the
    // folder itself. Its parent stays.
    store.prune({});
    EXPECT_FALSE(QFileInfo::exists(store.directory()));
    EXPECT_TRUE(QFileInfo::exists(tmp.file(QStringLiteral("Attachments"))));
}

TEST_F(AttachmentFilesTest, PruneKeepingEveryStoredFileRemovesLeftovers)
{
    put(QStringLiteral("a.png"), "a");
    put(QStringLiteral("b.mov"), "b");
    put(QStringLiteral("b.mov.part"), "x");
    put(QStringLiteral(".hidden"), "x");
    put(QStringLiteral("unused.gif"), "x");
    // "gone.png" is on the keep list but not on disk, which must neither fail nor create it.
    // Whatever is not listed goes, so "b.mov.part" is removed although its name is a valid one.
    store.prune({QStringLiteral("a.png"), QStringLiteral("b.mov"), QStringLiteral("gone.png")});
    EXPECT_EQ(entries(), (QStringList {QStringLiteral("a.png"), QStringLiteral("b.mov")}));
    EXPECT_EQ(contents(QStringLiteral("a.png")), "a");
}

TEST_F(AttachmentFilesTest, PruneRemovesLinksWithoutFollowingThem)
{
    tmp.write(QStringLiteral("elsewhere/precious.txt"), "keep me");
    put(QStringLiteral("a.png"), "a");
    // Deleting through this link as if it were a real subfolder would empty the folder it points
    // to.
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("elsewhere")), stored(QStringLiteral("folder-link"))));
    ASSERT_TRUE(
        QFile::link(tmp.file(QStringLiteral("elsewhere/precious.txt")), stored(QStringLiteral("file-link"))));
    // An existence check follows links and reports this one as absent, yet the link itself has to
    // be removed.
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("nowhere")), stored(QStringLiteral("dangling"))));

    store.prune({QStringLiteral("a.png")});
    EXPECT_EQ(entries(), QStringList {QStringLiteral("a.png")});
    EXPECT_EQ(tmp.read(QStringLiteral("elsewhere/precious.txt")), "keep me");
}

TEST_F(AttachmentFilesTest, PruneOfAMissingFolderCreatesNothing)
{
    store.prune({QStringLiteral("a.png")});
    EXPECT_FALSE(QFileInfo::exists(store.directory()));
}

} // namespace
} // namespace velto
