#include "LiveSessionTestSupport.h"

#include "core/Codec.h"

#include <gtest/gtest.h>

#include <random>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

using W = WireMessage;
constexpr qint64 chunk = LiveSession::chunkBytes;

AttrMap media(const QString& name)
{
    return {{u"k"_s, AttrValue::string(u"media"_s)}, {u"a"_s, AttrValue::string(name)}};
}

// One media line per name, at the start of the text.
Delta images(const QStringList& names)
{
    Delta change;
    for (const QString& name : names)
        change.insert(Codec::objectCharacter + u"\n"_s, media(name));
    return change;
}

QByteArray bytes(qint64 size, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(rng());
    return out;
}

W::File piece(const QString& name, qint64 index, qint64 count, const QByteArray& data)
{
    return W::File {name, index, count, QString::fromLatin1(data.toBase64())};
}

// The attachment messages a raw peer heard, in order.
QList<W> transfers(const Heard& heard)
{
    QList<W> found;
    for (const W& m : heard.messages) {
        if (m.as<W::File>() || m.as<W::NoFile>() || m.as<W::Want>())
            found.append(m);
    }
    return found;
}

std::shared_ptr<MemoryFiles> storeWith(const QList<std::pair<QString, QByteArray>>& files = {})
{
    auto store = std::make_shared<MemoryFiles>();
    for (const auto& [name, data] : files)
        store->put(name, data);
    return store;
}

} // namespace

TEST(LiveSessionFiles, AttachmentNamesOfATextAndAChange)
{
    Delta change = images({u"a.png"_s, u"b.png"_s});
    change.insert(u"plain"_s, AttrMap {{u"a"_s, AttrValue::string(u"no-kind.png"_s)}});
    change.insert(u"x"_s, AttrMap {{u"k"_s, AttrValue::string(u"media"_s)}, {u"a"_s, AttrValue::integer(3)}});
    change.insert(u"y"_s, media(u"a.png"_s));
    change.retain(1, media(u"restyled.png"_s));
    EXPECT_EQ(LiveSession::attachmentNames(change), QStringList({u"a.png"_s, u"b.png"_s}));

    AttributedString text(u"ab"_s);
    text.append(Codec::objectCharacter, {{Keys::mediaFile, u"a.png"_s}});
    text.append(u"c"_s, {{Keys::mediaFile, u"b.png"_s}});
    text.append(u"d"_s, {{Keys::mediaFile, 7}});
    text.append(Codec::objectCharacter, {{Keys::mediaFile, u"a.png"_s}});
    EXPECT_EQ(LiveSession::attachmentNames(text), QStringList({u"a.png"_s, u"b.png"_s}));
}

// An empty file is one empty chunk; a file of exactly one chunk is one, a
// byte more makes two. Two guests asking at once are both served in full.
TEST(LiveSessionFiles, HostSendsFilesInChunksToEveryGuestThatAsks)
{
    const QByteArray over = bytes(chunk + 1);
    LiveNet net;
    net.host->setFiles(
        storeWith({{u"empty.bin"_s, {}}, {u"one.bin"_s, over.first(chunk)}, {u"over.bin"_s, over}}));
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    LiveNet::RawGuest& b = net.hello(person(u"b"_s));
    const W::Want want {{u"empty.bin"_s, u"one.bin"_s, u"nope.bin"_s, u"over.bin"_s}};
    a.send(want);
    b.send(want);
    net.settle();

    const QList<W> expected {piece(u"empty.bin"_s, 0, 1, {}), piece(u"one.bin"_s, 0, 1, over.first(chunk)),
        W::NoFile {u"nope.bin"_s}, piece(u"over.bin"_s, 0, 2, over.first(chunk)),
        piece(u"over.bin"_s, 1, 2, over.last(1))};
    EXPECT_EQ(transfers(a.heard), expected);
    EXPECT_EQ(transfers(b.heard), expected);
}

TEST(LiveSessionFiles, HostAnswersOnlyTheFirstTwoHundredNames)
{
    LiveNet net;
    net.host->setFiles(storeWith());
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    QStringList names;
    for (int i = 0; i < 250; ++i)
        names.append(u"n%1"_s.arg(i));
    a.send(W::Want {names});
    net.settle();
    const QList<W::NoFile> refused = a.heard.all<W::NoFile>();
    ASSERT_EQ(refused.size(), LiveSession::maxWantNames);
    EXPECT_EQ(refused.last().name, u"n199"_s);
}

// A guest that asks for more than the host will queue for it gets "no file"
// for the rest, and may ask again later.
TEST(LiveSessionFiles, RequestsBeyondTheQueueAreRefused)
{
    const auto files = storeWith();
    QStringList names;
    for (int i = 0; i < 1100; ++i) {
        names.append(u"f%1"_s.arg(i));
        files->put(names.last(), "x");
    }
    LiveNet net;
    net.host->setFiles(files);
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    for (qsizetype i = 0; i < names.size(); i += LiveSession::maxWantNames)
        a.send(W::Want {names.mid(i, LiveSession::maxWantNames)});
    net.settle();
    EXPECT_EQ(a.heard.all<W::File>().size(), 1000);
    const QList<W::NoFile> refused = a.heard.all<W::NoFile>();
    ASSERT_EQ(refused.size(), 100);
    EXPECT_EQ(refused.first().name, u"f1000"_s);

    a.send(W::Want {{u"f1000"_s}});
    net.settle();
    EXPECT_EQ(a.heard.all<W::File>().last().name, u"f1000"_s);
}

// Names from a peer never reach the store unchecked, even one that would
// take any name.
TEST(LiveSessionFiles, ServesOnlySafeNames)
{
    LiveNet net;
    net.host->setFiles(storeWith({{u"../secret"_s, "s"}, {u".hidden"_s, "h"}, {u"a\\b"_s, "x"},
        {u"a/b"_s, "y"}, {u"ok.png"_s, "ok"}}));
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    a.send(W::Want {{u"../secret"_s, u".hidden"_s, u"a\\b"_s, u"a/b"_s, u""_s, u"ok.png"_s}});
    net.settle();
    EXPECT_EQ(transfers(a.heard), QList<W> {piece(u"ok.png"_s, 0, 1, "ok")});
}

// A guest fetches what the welcome's text names; a refused name may be asked
// for again when a later change names it.
TEST(LiveSessionFiles, GuestFetchesTheFilesItsTextNames)
{
    const QByteArray big = bytes(2 * chunk + 10, 2);
    LiveNet net;
    const auto hostFiles = storeWith({{u"a.png"_s, "AAA"}, {u"big.mov"_s, big}, {u"empty.txt"_s, {}}});
    net.host->setFiles(hostFiles);
    test::edit(*net.host, images({u"a.png"_s, u"big.mov"_s, u"late.png"_s, u"empty.txt"_s}));
    LiveNet::Guest& guest = net.join(person(u"gus"_s));
    const auto files = storeWith();
    guest.session->setFiles(files);
    net.settle();

    EXPECT_EQ(files->file(u"a.png"_s), "AAA");
    EXPECT_EQ(files->file(u"big.mov"_s), big);
    EXPECT_EQ(files->file(u"empty.txt"_s), QByteArray());
    EXPECT_FALSE(files->has(u"late.png"_s));
    EXPECT_EQ(guest.reported.files, QStringList({u"a.png"_s, u"big.mov"_s, u"empty.txt"_s}));

    hostFiles->put(u"late.png"_s, "L");
    test::edit(*net.host, images({u"late.png"_s}));
    net.settle();
    EXPECT_EQ(files->file(u"late.png"_s), "L");
}

TEST(LiveSessionFiles, GuestAsksOnlyForSafeMissingNames)
{
    const Delta doc = images({u"a.png"_s, u"../x.png"_s, u".hidden"_s, u"b/c.png"_s, u""_s, u"a\\b.png"_s,
        u"have.png"_s, u"b.png"_s});
    ScriptedHost host;
    host.guest->setFiles(storeWith({{u"have.png"_s, "h"}}));
    host.drain();
    EXPECT_TRUE(host.heard.all<W::Want>().isEmpty()) << "nothing is asked before the welcome";

    host.welcome(doc);
    host.send(W::Remote {images({u"a.png"_s, u"c.png"_s}), u"host"_s});
    host.send(W::NoFile {u"a.png"_s});
    host.send(W::Remote {images({u"a.png"_s, u"b.png"_s}), u"host"_s});
    EXPECT_EQ(host.heard.all<W::Want>(),
        QList<W::Want>({{{u"a.png"_s, u"b.png"_s}}, {{u"c.png"_s}}, {{u"a.png"_s}}}));

    // A store set on a live guest asks for the whole text at once.
    ScriptedHost late;
    late.welcome(doc);
    EXPECT_TRUE(late.heard.all<W::Want>().isEmpty());
    late.guest->setFiles(storeWith());
    late.drain();
    EXPECT_EQ(late.heard.all<W::Want>(), QList<W::Want>({{{u"a.png"_s, u"have.png"_s, u"b.png"_s}}}));
}

// The host answers only the first 200 names of a request, so a guest asks
// for more in several.
TEST(LiveSessionFiles, GuestAsksForManyNamesInBatches)
{
    QStringList names;
    for (int i = 0; i < 250; ++i)
        names.append(u"n%1.png"_s.arg(i));
    ScriptedHost host;
    host.guest->setFiles(storeWith());
    host.welcome(images(names));
    const QList<W::Want> wants = host.heard.all<W::Want>();
    ASSERT_EQ(wants.size(), 2);
    EXPECT_EQ(wants[0].names, names.first(200));
    EXPECT_EQ(wants[1].names, names.sliced(200));
}

TEST(LiveSessionFiles, ReceivedChunksAreCheckedBeforeTheyAreStored)
{
    const QByteArray full = bytes(LiveSession::maxChunkBytes + 1, 3);
    const QByteArray three = bytes(30, 4);
    ScriptedHost host;
    const auto files = storeWith();
    host.guest->setFiles(files);

    const QList<W::File> chunks {
        piece(u"limit.bin"_s, 0, 1, full.first(LiveSession::maxChunkBytes)),
        piece(u"over.bin"_s, 0, 1, full),
        W::File {u"bad.bin"_s, 0, 1, u"@@@@"_s},
        W::File {u"wide.bin"_s, 0, 1, u"QUJD\u00e9"_s},
        piece(u"a/b"_s, 0, 1, "x"),
        piece(u"a\\b"_s, 0, 1, "x"),
        piece(u".x"_s, 0, 1, "x"),
        piece(u".."_s, 0, 1, "x"),
        piece(u""_s, 0, 1, "x"),
        piece(u"count.bin"_s, 0, 0, "x"),
        piece(u"index.bin"_s, -1, 1, "x"),
        piece(u"past.bin"_s, 1, 1, "x"),
        piece(u"never-begun.bin"_s, 1, 2, "x"),
        // Out of order: chunk 2 is dropped, so the file never finishes...
        piece(u"order.bin"_s, 0, 3, three.first(10)),
        piece(u"order.bin"_s, 2, 3, three.last(10)),
        piece(u"order.bin"_s, 1, 3, three.sliced(10, 10)),
        piece(u"empty.bin"_s, 0, 1, {}),
    };
    QStringList named;
    for (const W::File& file : chunks)
        named.append(file.name);
    host.welcome(images(named));
    for (const W::File& file : chunks)
        host.channel->send(file);
    host.settle();
    EXPECT_EQ(files->begun(), QStringList({u"limit.bin"_s, u"order.bin"_s, u"empty.bin"_s}));
    EXPECT_EQ(host.reported.files, QStringList({u"limit.bin"_s, u"empty.bin"_s}));
    EXPECT_EQ(files->file(u"limit.bin"_s)->size(), LiveSession::maxChunkBytes);
    EXPECT_EQ(files->file(u"empty.bin"_s), QByteArray());

    // ...until a new transfer starts it over.
    for (qint64 i = 0; i < 3; ++i)
        host.channel->send(piece(u"order.bin"_s, i, 3, three.sliced(i * 10, 10)));
    host.settle();
    EXPECT_EQ(files->file(u"order.bin"_s), three);
}

// A peer sends only what it was asked for, or, to the host, an editor's own
// new file that the note names and the store lacks: a viewer may answer, not
// push, and nobody fills the other's folder with files of its choosing.
TEST(LiveSessionFiles, OnlyFilesAskedForOrNamedByTheNoteAreTaken)
{
    LiveNet net;
    const auto files = storeWith();
    net.host->setFiles(files);
    LiveNet::RawGuest& viewer = net.hello(person(u"v"_s));
    LiveNet::RawGuest& editor = net.hello(person(u"e"_s));
    viewer.send(W::Op {0, images({u"asked.png"_s})});
    net.settle();
    EXPECT_EQ(viewer.heard.last<W::Want>(), W::Want {{u"asked.png"_s}});
    net.host->setRole(u"v"_s, PeerRole::viewer);
    // Named by the note, never asked for: the host lacks it.
    test::edit(*net.host, images({u"named.png"_s, u"also-named.png"_s}));

    const struct {
        const char* what;
        LiveNet::RawGuest& from;
        QString name;
        bool taken;
    } cases[] = {
        {"viewer, asked", viewer, u"asked.png"_s, true},
        {"viewer, named", viewer, u"also-named.png"_s, false},
        {"viewer, unknown", viewer, u"pushed.png"_s, false},
        {"editor, named", editor, u"named.png"_s, true},
        {"editor, unknown", editor, u"mine.png"_s, false},
    };
    for (const auto& c : cases)
        c.from.send(piece(c.name, 0, 1, c.name.toUtf8()));
    net.settle();
    for (const auto& c : cases)
        EXPECT_EQ(files->has(c.name), c.taken) << c.what;
    EXPECT_EQ(files->begun(), QStringList({u"asked.png"_s, u"named.png"_s}));

    // A host sends a guest only what it asked for.
    ScriptedHost host;
    const auto guestFiles = storeWith();
    host.guest->setFiles(guestFiles);
    host.welcome(images({u"wanted.png"_s}));
    host.send(piece(u"unasked.png"_s, 0, 1, "U"));
    host.send(piece(u"wanted.png"_s, 0, 1, "W"));
    host.settle();
    EXPECT_EQ(guestFiles->begun(), QStringList {u"wanted.png"_s});
}

// A file announced as more than 4 GiB of chunks is never begun, on either
// side, and one that large is refused rather than sent.
TEST(LiveSessionFiles, AnnouncedCountIsCapped)
{
    const struct {
        qint64 count;
        bool begun;
    } cases[] = {
        {LiveSession::maxChunkCount, true}, {LiveSession::maxChunkCount + 1, false}, {1'000'000'000, false}};
    for (const auto& c : cases) {
        LiveNet net;
        const auto files = storeWith();
        net.host->setFiles(files);
        LiveNet::RawGuest& editor = net.hello(person(u"e"_s));
        editor.send(W::Op {0, images({u"big.mov"_s})});
        net.settle();
        editor.send(piece(u"big.mov"_s, 0, c.count, "x"));

        ScriptedHost host;
        const auto guestFiles = storeWith();
        host.guest->setFiles(guestFiles);
        host.welcome(images({u"big.mov"_s}));
        host.send(piece(u"big.mov"_s, 0, c.count, "x"));
        net.settle();
        host.settle();
        EXPECT_EQ(files->partials().contains(u"big.mov"_s), c.begun) << c.count;
        EXPECT_EQ(guestFiles->partials().contains(u"big.mov"_s), c.begun) << c.count;
    }

    // Says it holds a file just over the limit, and reads as endless bytes.
    struct Oversized final : LiveFileStore {
        bool has(const QString&) const override { return true; }
        std::optional<qint64> size(const QString&) const override { return LiveSession::maxFileBytes + 1; }
        std::optional<QByteArray> read(const QString&, qint64, qint64 length) const override
        {
            return QByteArray(length, 'x');
        }
        bool begin(const QString&) override { return false; }
        bool append(const QString&, QByteArrayView) override { return false; }
        bool finish(const QString&) override { return false; }
        void abandon(const QString&) override { }
    };
    LiveNet net;
    net.host->setFiles(std::make_shared<Oversized>());
    LiveNet::RawGuest& asker = net.hello(person(u"a"_s));
    asker.send(W::Want {{u"huge.mov"_s}});
    net.settle();
    EXPECT_EQ(transfers(asker.heard), QList<W>({W::NoFile {u"huge.mov"_s}}));
}

TEST(LiveSessionFiles, PeerNeverReplacesAStoredFile)
{
    LiveNet net;
    const auto files = storeWith({{u"x.png"_s, "original"}});
    net.host->setFiles(files);
    LiveNet::RawGuest& editor = net.hello(person(u"e"_s));
    editor.send(piece(u"x.png"_s, 0, 2, "evil"));
    editor.send(piece(u"x.png"_s, 1, 2, "!"));
    net.settle();
    EXPECT_EQ(files->file(u"x.png"_s), "original");
    EXPECT_TRUE(files->begun().isEmpty());
    EXPECT_TRUE(net.hostReported.files.isEmpty());
}

// While one channel sends a file, another's chunks of that name are dropped;
// once the first sender leaves, the other may send it whole.
TEST(LiveSessionFiles, TwoSendersNeverSpliceOneFile)
{
    const QByteArray mine = bytes(20, 5);
    const QByteArray theirs = bytes(20, 6);
    LiveNet net;
    const auto files = storeWith();
    net.host->setFiles(files);
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    LiveNet::RawGuest& b = net.hello(person(u"b"_s));
    test::edit(*net.host, images({u"x.bin"_s, u"y.bin"_s}));
    const auto send
        = [&net](LiveNet::RawGuest& from, const QString& name, const QByteArray& data, qint64 index) {
              from.send(piece(name, index, 2, data.sliced(index * 10, 10)));
              net.settle();
          };

    send(a, u"x.bin"_s, mine, 0);
    send(b, u"x.bin"_s, theirs, 0);
    send(b, u"x.bin"_s, theirs, 1);
    EXPECT_FALSE(files->has(u"x.bin"_s));
    send(a, u"x.bin"_s, mine, 1);
    EXPECT_EQ(files->file(u"x.bin"_s), mine);

    send(a, u"y.bin"_s, mine, 0);
    a.send(W::Bye {EndReason::left, std::nullopt});
    net.settle();
    send(b, u"y.bin"_s, theirs, 0);
    send(b, u"y.bin"_s, theirs, 1);
    EXPECT_EQ(files->file(u"y.bin"_s), theirs);
    EXPECT_TRUE(files->partials().isEmpty());
}

// A guest asks for a file the host is itself still fetching from another
// guest: no refusal, and the file follows as soon as the host has it.
TEST(LiveSessionFiles, HostPassesOnAFileItIsStillReceiving)
{
    const QByteArray photo = bytes(chunk + 100, 7);
    const QByteArray big = bytes(3 * chunk, 8);
    LiveNet net;
    const auto files = storeWith({{u"big.mov"_s, big}});
    net.host->setFiles(files);
    LiveNet::RawGuest& owner = net.hello(person(u"owner"_s));
    LiveNet::RawGuest& asker = net.hello(person(u"asker"_s));
    owner.send(W::Op {0, images({u"photo.jpg"_s})});
    net.settle();
    ASSERT_EQ(owner.heard.last<W::Want>(), W::Want {{u"photo.jpg"_s}});

    // The photo arrives while the host is still sending the asker a file it had.
    asker.send(W::Want {{u"photo.jpg"_s, u"big.mov"_s}});
    asker.link.stepToHost();
    net.scheduler.runPending();
    net.host->waitForFiles();
    net.scheduler.runPending();
    owner.send(piece(u"photo.jpg"_s, 0, 2, photo.first(chunk)));
    owner.send(piece(u"photo.jpg"_s, 1, 2, photo.sliced(chunk)));
    net.settle();

    EXPECT_EQ(files->file(u"photo.jpg"_s), photo);
    EXPECT_EQ(net.hostReported.files, QStringList {u"photo.jpg"_s});
    EXPECT_TRUE(asker.heard.all<W::NoFile>().isEmpty());
    QByteArray received;
    for (const W::File& file : asker.heard.all<W::File>()) {
        if (file.name == u"photo.jpg"_s)
            received += QByteArray::fromBase64(file.data.toLatin1());
    }
    EXPECT_EQ(received, photo);
}

TEST(LiveSessionFiles, HostPassesOnThatAFileItWaitedForIsUnavailable)
{
    LiveNet net;
    net.host->setFiles(storeWith());
    LiveNet::RawGuest& owner = net.hello(person(u"owner"_s));
    LiveNet::RawGuest& first = net.hello(person(u"first"_s));
    LiveNet::RawGuest& second = net.hello(person(u"second"_s));
    owner.send(W::Op {0, images({u"photo.jpg"_s})});
    net.settle();
    ASSERT_EQ(owner.heard.last<W::Want>(), W::Want {{u"photo.jpg"_s}});

    first.send(W::Want {{u"photo.jpg"_s}});
    second.send(W::Want {{u"photo.jpg"_s}});
    net.settle();
    ASSERT_TRUE(first.heard.all<W::NoFile>().isEmpty());

    // A stranger's word for a file the host never asked about is not passed on.
    second.send(W::NoFile {u"other.jpg"_s});
    owner.send(W::NoFile {u"photo.jpg"_s});
    net.settle();
    for (LiveNet::RawGuest* guest : {&first, &second})
        EXPECT_EQ(guest->heard.all<W::NoFile>(), QList<W::NoFile> {W::NoFile {u"photo.jpg"_s}});
    EXPECT_TRUE(owner.heard.all<W::NoFile>().isEmpty());
}

TEST(LiveSessionFiles, GuestsNewImageReachesTheHostThenTheOthers)
{
    const QByteArray photo = bytes(chunk + 5, 9);
    LiveNet net(u"note"_s);
    const auto hostFiles = storeWith();
    net.host->setFiles(hostFiles);
    std::vector<std::shared_ptr<MemoryFiles>> stores;
    for (const char* id : {"ann", "bob", "cy"}) {
        LiveNet::Guest& guest = net.join(person(QString::fromLatin1(id)));
        stores.push_back(storeWith());
        guest.session->setFiles(stores.back());
    }
    net.settle();

    stores[0]->put(u"photo.jpg"_s, photo);
    test::edit(*net.guests[0]->session, images({u"photo.jpg"_s}));
    net.settle();
    EXPECT_EQ(hostFiles->file(u"photo.jpg"_s), photo);
    EXPECT_EQ(stores[1]->file(u"photo.jpg"_s), photo);
    EXPECT_EQ(stores[2]->file(u"photo.jpg"_s), photo);
    EXPECT_EQ(contents(*net.guests[2]->session), contents(*net.host));
    EXPECT_EQ(net.guests[0]->reported.files, QStringList());
}

// A chunk whose write never completes gives up its file after the time-out;
// the next file goes out.
TEST(LiveSessionFiles, AChunkNotWrittenInTimeGivesUpItsFile)
{
    const QByteArray next = bytes(2000, 10);
    LiveNet net;
    net.host->setFiles(storeWith({{u"slow.bin"_s, bytes(chunk + 1)}, {u"next.bin"_s, next}}));
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    const QByteArray& written = a.link.streams.fromHost->wire;
    // Only the guest's side moves: it keeps the link alive but reads nothing.
    // Whether a file chunk went out meanwhile, not just pings.
    const auto step = [&](const auto& action) {
        const qsizetype before = written.size();
        action();
        a.link.stepToHost();
        net.scheduler.runPending();
        while (net.host->waitForFiles())
            net.scheduler.runPending();
        return written.size() - before > next.size();
    };
    EXPECT_TRUE(step([&] { a.send(W::Want {{u"slow.bin"_s, u"next.bin"_s}}); }));
    for (int i = 1; i <= 12; ++i) {
        const bool sent = step([&] {
            net.scheduler.advance(LiveSession::tickInterval);
            a.send(W::Ping {});
        });
        EXPECT_EQ(sent, i == 12) << "at " << net.scheduler.now();
    }
    net.drain();
    const QList<W::File> sent = a.heard.all<W::File>();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(std::tuple(sent[0].name, sent[0].index, sent[0].count), std::tuple(u"slow.bin"_s, 0, 2));
    EXPECT_EQ(sent[1], piece(u"next.bin"_s, 0, 1, next));
}

// A guest's change held back for its budget names a new file that follows it
// unasked; the file is taken though the note does not name it yet.
TEST(LiveSessionFiles, AHeldBackChangesOwnFileIsTaken)
{
    const QByteArray photo = bytes(chunk + 5, 4);
    LiveNet net(u"note"_s);
    const auto files = storeWith();
    net.host->setFiles(files);
    LiveNet::RawGuest& editor = net.hello(person(u"e"_s));
    const qint64 burst = qint64(LiveBudget::changeBurst);
    for (qint64 i = 0; i < burst; ++i)
        editor.send(W::Op {i, insertAt(0, u"x"_s)});
    editor.send(W::Op {burst, images({u"photo.jpg"_s})});
    editor.send(piece(u"photo.jpg"_s, 0, 2, photo.first(chunk)));
    editor.send(piece(u"photo.jpg"_s, 1, 2, photo.sliced(chunk)));
    net.settle();
    EXPECT_EQ(editor.heard.all<W::Ack>().size(), burst) << "the change is held back";
    net.scheduler.advance(1);
    net.settle();
    EXPECT_EQ(editor.heard.all<W::Ack>().size(), burst + 1);
    EXPECT_EQ(files->file(u"photo.jpg"_s), photo);
    EXPECT_TRUE(editor.heard.all<W::Want>().isEmpty());
}
