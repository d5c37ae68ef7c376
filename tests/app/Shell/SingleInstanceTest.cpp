/*
 * Tests how a later launch passes its request to the instance already running. The first group
 * works on the request alone: arguments are parsed into files, links and two flags, and the result
 * must survive encoding and decoding. The second group puts two SingleInstance objects on one
 * socket path in a temporary directory. The first must listen before the other hands over, and its
 * events must keep running meanwhile, since both sides live in this one process.
 */
#include "app/Shell/SingleInstance.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <future>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

QList<QUrl> files(std::initializer_list<const char*> paths)
{
    QList<QUrl> urls;
    for (const char* path : paths)
        urls << QUrl::fromLocalFile(QString::fromUtf8(path));
    return urls;
}

TEST(LaunchRequest, CommandLinesBecomeFilesLinksAndActions)
{
    const struct {
        QStringList arguments;
        // Filled by position below: files, links, newNote, newWindow.
        LaunchRequest expected;
    } cases[] = {
        {{}, {}},
        {{u"notes/a.md"_s, u"/abs/b.txt"_s, u"../c.html"_s},
            {files({"/home/u/notes/a.md", "/abs/b.txt", "/home/c.html"}), {}, false, false}},
        {{u"file:///tmp/x%20y.md"_s}, {files({"/tmp/x y.md"}), {}, false, false}},
        {{u"velto://join/ABCD"_s, u"https://join.velto.app/ABCD"_s},
            {{}, {u"velto://join/ABCD"_s, u"https://join.velto.app/ABCD"_s}, false, false}},
        {{u"--new-note"_s}, {{}, {}, true, false}},
        {{u"--new-window"_s, u"--unknown"_s}, {{}, {}, false, true}},
        // The language of a relaunch is not a file called "ar".
        {{u"--language"_s, u"ar"_s, u"a.md"_s}, {files({"/home/u/a.md"}), {}, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(LaunchRequest::parse(c.arguments, u"/home/u"_s), c.expected);
    }
}

TEST(LaunchRequest, EncodedRequestsComeBackAndAnythingElseIsRefused)
{
    LaunchRequest request {files({"/a b/ç.md"}), {u"velto://join/X"_s}, true, false};
    EXPECT_EQ(LaunchRequest::decode(request.encode()), request);
    // Broken JSON, a wrong top-level type, missing keys, a relative path and a value of the wrong
    // type each give nullopt rather than a partly filled request.
    for (const char* bad : {"", "[]", "{}", "not json",
             R"({"files":["relative.md"],"links":[],"newNote":false,"newWindow":false})",
             R"({"files":[1],"links":[],"newNote":false,"newWindow":false})",
             R"({"files":[],"links":[],"newNote":"yes","newWindow":false})"})
        EXPECT_EQ(LaunchRequest::decode(QByteArray(bad)), std::nullopt) << bad;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QString socket() const { return dir.file(u"velto.socket"_s); }
    // handOver blocks, so it runs on another thread while this one serves.
    bool handOverServed(const SingleInstance& later, const LaunchRequest& request)
    {
        // The lambda may capture by reference because done.get() below waits for the call to end
        // before this function returns.
        auto done = std::async(std::launch::async, [&] { return later.handOver(request, patienceMs); });
        // A wait of zero seconds just polls, which leaves this thread free to run the first
        // instance's events.
        EXPECT_TRUE(waitForEvents(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return done.get();
    }
    TempDir dir;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsRequestToTheFirst)
{
    SingleInstance first(socket());
    ASSERT_TRUE(first.listen());
    QList<LaunchRequest> received;
    first.onRequest = [&](const LaunchRequest& request) { received << request; };

    const LaunchRequest request {{}, {u"velto://join/CODE"_s}, false, false};
    // The temporary plays the second launch; it lives to the end of this statement, so it outlasts
    // the thread that uses it.
    EXPECT_TRUE(handOverServed(SingleInstance(socket()), request));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), request);
}

TEST_F(SingleInstanceTest, WithNoInstanceRunningNothingIsHandedOver)
{
    EXPECT_FALSE(SingleInstance(socket()).handOver({}, 2000));
}

TEST_F(SingleInstanceTest, ASocketLeftBehindIsTakenOver)
{
    // A crashed instance leaves its socket file; nobody answers on it.
    dir.write(u"velto.socket"_s, "stale");
    SingleInstance first(socket());
    ASSERT_TRUE(first.listen());
    int received = 0;
    first.onRequest = [&](const LaunchRequest&) { ++received; };
    EXPECT_TRUE(handOverServed(SingleInstance(socket()), LaunchRequest {{}, {}, true, false}));
    EXPECT_EQ(received, 1);
}

// An instance busy starting does not answer at once; a later launch that
// gives up on it must not take its socket, or the first never hears again.
TEST_F(SingleInstanceTest, AnInstanceTooBusyToAnswerKeepsItsSocket)
{
    SingleInstance first(socket());
    ASSERT_TRUE(first.listen());
    QList<LaunchRequest> received;
    first.onRequest = [&](const LaunchRequest& request) { received << request; };

    // The first runs no event loop here, so nothing answers.
    SingleInstance impatient(socket());
    EXPECT_FALSE(impatient.handOver({}, patienceMs, 100));
    EXPECT_FALSE(impatient.listen());

    const LaunchRequest later {{}, {}, true, false};
    EXPECT_TRUE(handOverServed(SingleInstance(socket()), later));
    // The request that was given up on may still arrive once events run, so the count is left open
    // and the newest entry is the one compared.
    ASSERT_FALSE(received.isEmpty());
    EXPECT_EQ(received.last(), later);
}

TEST_F(SingleInstanceTest, AGarbledRequestIsDroppedWithoutAnAnswer)
{
    SingleInstance first(socket());
    ASSERT_TRUE(first.listen());
    int received = 0;
    first.onRequest = [&](const LaunchRequest&) { ++received; };
    QLocalSocket client;
    client.connectToServer(socket());
    ASSERT_TRUE(waitForEvents([&] { return client.state() == QLocalSocket::ConnectedState; }));
    // The line is complete but the JSON in it is cut off, so it cannot be decoded.
    client.write("{\"files\":\n");
    EXPECT_TRUE(waitForEvents([&] { return client.state() == QLocalSocket::UnconnectedState; }));
    // An answer sent before the connection closed would still be readable here.
    EXPECT_EQ(client.bytesAvailable(), 0);
    EXPECT_EQ(received, 0);
}

} // namespace
} // namespace velto::test
