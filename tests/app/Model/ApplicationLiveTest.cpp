/*
 * Checks how the application presents notes shared live: who counts as live and with how many
 * people, which document and excerpt such a note shows, where a guest's files go, and the peer ID.
 * Sessions are put straight into the fake live side, under a note's ID, and the application's live
 * sharing is then asked about that ID. Guest notes are known by keys that begin with "live:", and
 * that prefix decides whether files go to a private temporary folder or to the library.
 */
#include "AppFakes.h"

#include "core/Codec.h"
#include "core/LiveSession.h"
#include "core/Markdown.h"
#include "support/NoteTextEdits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class ApplicationLiveTest : public ::testing::Test, public AppFixture { };

TEST_F(ApplicationLiveTest, CountsAndDocumentsOfLiveNotes)
{
    start();
    const QString guest = u"live:GUESTCODE"_s;
    EXPECT_FALSE(app->index().isLive(u"N"_s));
    EXPECT_EQ(app->index().liveCount(u"N"_s), 0);
    EXPECT_EQ(app->liveSharing()->liveDocument(u"N"_s), std::nullopt);

    const Peer me {u"me"_s, u"Me"_s, 0, std::nullopt};
    const Peer guest1 {u"g1"_s, u"One"_s, 0, std::nullopt};
    const Peer guest2 {u"g2"_s, u"Two"_s, 0, std::nullopt};
    // Three separate sources feed the answers: the IDs this side shares, the notes it visits as a
    // guest, and the lists of people. The "stale" ID is in the last one only.
    app->index().setSharedIDs({u"H"_s, u"H2"_s});
    app->index().setGuestNotes({{guest, NoteMeta {}}});
    app->index().setPeerLists({{u"H2"_s, {me, guest1, guest2}}, {u"stale"_s, {me, guest1}}});
    struct Case {
        QString id;
        bool live;
        int count;
    };
    // Being live depends on the first two sources, the count on the list of people. H and the
    // guest note have no list yet and count 1; H2 has three people listed and counts 3. "stale"
    // still has a list of two, so it counts 2 although it is not live.
    const Case cases[] = {
        {u"H"_s, true, 1}, {u"H2"_s, true, 3}, {guest, true, 1}, {u"N"_s, false, 0}, {u"stale"_s, false, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(app->index().isLive(c.id), c.live) << c.id.toStdString();
        EXPECT_EQ(app->index().liveCount(c.id), c.count) << c.id.toStdString();
    }

    const RichDocument doc = Markdown::parse(u"Shared\n\nlive text"_s, true);
    // The invite only has to have the right length for this test, so its bytes are a filler.
    std::shared_ptr<LiveSession> session = LiveSession::hosting(scheduler,
        test::noteText(Codec::attributed(doc)), me, Invite(QByteArray(Invite::endpointBytes, 'e')));
    live->hosted.insert(u"H"_s, session);
    // The document is asked for only once the session is there; the same call gave nothing for a
    // note without one.
    ASSERT_TRUE(app->liveSharing()->liveDocument(u"H"_s));
    EXPECT_EQ(app->liveSharing()->liveDocument(u"H"_s)->plainText(), doc.plainText());
}

// A card's excerpt of a shared note is made from the start of its text, and
// is the excerpt of the whole note, however long and whatever comes first.
TEST_F(ApplicationLiveTest, LiveExcerptsAreThoseOfTheWholeNote)
{
    start();
    const Peer me {u"me"_s, u"Me"_s, 0, std::nullopt};
    // Each line carries its number, so an excerpt taken from the wrong place would differ. Every
    // third run has its flag set, which puts more than one kind of run into the text.
    const auto body = [](int count) {
        QList<Paragraph> paragraphs;
        for (int i = 0; i < count; ++i)
            paragraphs.append(Paragraph(
                BlockKind::body, 0, false, {velto::Run(u"Line %1 of the note"_s.arg(i), i % 3 == 0)}));
        return paragraphs;
    };
    // With 4000 attachments before the first line of text, an excerpt made from a fixed short
    // piece of the beginning would find no words at all.
    QList<Paragraph> videosFirst;
    for (int i = 0; i < 4000; ++i)
        videosFirst.append(Paragraph::attachment(Media(u"v%1.mov"_s.arg(i), MediaType::video, 0.5)));
    videosFirst += body(40);
    const struct {
        const char* name;
        QList<Paragraph> paragraphs;
    } cases[] = {
        {"a short note", body(3)},
        {"a long note", body(40'000)},
        {"thousands of videos before the text", videosFirst},
    };
    for (const auto& c : cases) {
        const RichDocument doc(c.paragraphs);
        live->hosted.insert(u"H"_s,
            LiveSession::hosting(scheduler, test::noteText(Codec::attributed(doc)), me,
                Invite(QByteArray(Invite::endpointBytes, 'e'))));
        // The expected value is computed from the whole document, so a shortcut that reads just
        // the beginning has to give exactly the same result.
        EXPECT_EQ(app->liveSharing()->liveExcerpt(u"H"_s), doc.cardExcerpt()) << c.name;
    }
    EXPECT_EQ(app->liveSharing()->liveExcerpt(u"N"_s), std::nullopt);
}

TEST_F(ApplicationLiveTest, GuestNotesOfOneHostGetPrivateFoldersOfTheirOwn)
{
    start();
    const QByteArray host(Invite::endpointBytes, 'h');
    const QString first = u"live:"_s + Invite(host).code();
    const QString second = u"live:"_s + Invite(host).code();
    // Two invites of one host share the first 24 characters of their codes, and with "live:" the
    // first 29 of their keys. A folder named after the start of the key would therefore be the
    // same for both notes.
    ASSERT_EQ(first.left(29), second.left(29));

    const auto a = app->attachmentFiles(first);
    const auto b = app->attachmentFiles(second);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->directory(), b->directory());
    // sliced(5, 24) is the part after "live:" that both codes share. It must not appear in the
    // path, so the folder's name does not show the beginning of the code.
    EXPECT_FALSE(a->directory().contains(first.sliced(5, 24)));
    // The folder follows from the key: asking again gives the same one, so files added earlier are
    // found.
    EXPECT_EQ(a->directory(), app->attachmentFiles(first)->directory());

    // Adding a file gives both folders content, so the checks after the wipe can tell the emptied
    // one from the one left alone.
    for (const auto& files : {*a, *b})
        ASSERT_TRUE(AttachmentFiles(files).add("x", u"photo.png"_s, MediaType::image, 1.0));
    const QString privateRoot = *Application::privateTempFolder();
    EXPECT_TRUE(a->directory().startsWith(privateRoot + u'/'));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(privateRoot).constData(), &info), 0);
    // The mask leaves the nine permission bits: the owner has full access, and group and others
    // have none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    app->wipeGuestFiles(first);
    // The wipe takes the first note's folder away whole and leaves the second note of the same
    // host untouched.
    EXPECT_FALSE(QFileInfo::exists(a->directory()));
    EXPECT_FALSE(QDir(b->directory()).isEmpty());
    // Only guest keys are wiped.
    app->wipeGuestFiles(u"NOTE"_s);

    // A key without the prefix belongs to a note of the library, and its attachments stay in the
    // store's own folder.
    EXPECT_EQ(app->attachmentFiles(u"NOTE"_s)->directory(), *app->store().attachmentsDirectory(u"NOTE"_s));
}

TEST_F(ApplicationLiveTest, PeerIDIsMadeOnceAndKept)
{
    start();
    const QString id = app->myPeerID();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(app->myPeerID(), id);
    // The ID is kept in the settings, so it outlives the application object that made it.
    EXPECT_EQ(prefs().settings().value(u"livePeerID"_s).toString(), id);
    EXPECT_FALSE(Application::myName().isEmpty());
}

} // namespace
