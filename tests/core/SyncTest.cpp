/*
 * Checks the two sides of shared editing: a SyncServer that numbers changes and rebases late ones,
 * and a SyncClient that keeps one change in flight and gathers the rest. A change is sent with the
 * revision it was made on; the server carries it over what was applied since and returns the form
 * to apply to the host's text. Clients move their revision on with each acknowledgement or remote
 * change, in the server's order. Most checks apply the resulting deltas to plain strings and
 * compare the texts.
 */
#include "core/Sync.h"

#include "platform/TextStorage.h"

#include "DeltaTestSupport.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;
using test::insertAt;

namespace {

// Works on a storage of its own, so the text passed in stays as it was and can serve as the start
// for several changes.
QString afterChange(const QString& text, const Delta& change)
{
    PlainTextStorage storage;
    storage.replaceCharacters({0, 0}, text);
    change.apply(storage);
    return storage.string();
}

// A guest's client and the ops it sent.
struct Guest {
    // Each change is paired with the revision it was sent on. The list is declared before the
    // client, whose callback appends to it, so it exists first and is destroyed last.
    QList<std::pair<Delta, qint64>> sent;
    SyncClient client;
    QString text;

    // The callback holds this guest's address, so a Guest must stay where it was constructed.
    Guest(qint64 revision, QString text)
        : client(revision,
            [this](const Delta& d, qint64 r) {
                sent.append({d, r});
            })
        , text(std::move(text))
    {
    }

    // The text takes the change at once, without waiting for the server; the client decides
    // whether it is sent now or buffered.
    void type(const Delta& change)
    {
        text = afterChange(text, change);
        client.local(change);
    }
    // The remote change was made without the guest's pending ones, so what is applied is the form
    // the client returns, not the one received.
    void take(const Delta& remote) { text = afterChange(text, client.remote(remote)); }
};

} // namespace

TEST(SyncServer, RebasesOverEverythingAppliedSinceTheBase)
{
    SyncServer server;
    QString text = u"abc"_s;
    for (const Delta& d : {insertAt(0, u"X"_s), insertAt(4, u"Y"_s)}) {
        server.local(d);
        text = afterChange(text, d);
    }
    ASSERT_EQ(server.revision(), 2);

    // Made on "abc" at revision 0: the history's inserts at the same spots win.
    const std::optional<Delta> stale = server.receive(Delta().insert(u"1"_s).retain(3).insert(u"2"_s), 0);
    // The text is "XabcY" by now. The "1" lands after the X and the "2" after the Y, because
    // changes already in the history go first at an equal position.
    ASSERT_TRUE(stale);
    EXPECT_EQ(afterChange(text, *stale), u"X1abcY2"_s);
    EXPECT_EQ(server.revision(), 3);

    const Delta current = insertAt(1, u"q"_s);
    EXPECT_EQ(server.receive(current, 3), current) << "nothing to rebase over";
    EXPECT_EQ(server.revision(), 4);
}

TEST(SyncServer, RefusesABaseOutOfRange)
{
    SyncServer server;
    server.local(insertAt(0, u"a"_s));
    // With one change applied, only bases 0 and 1 exist. A refusal must leave the revision alone,
    // and the two extremes would show a range check that overflows.
    for (const qint64 base :
        {qint64(-1), qint64(2), std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        EXPECT_FALSE(server.receive(insertAt(0, u"b"_s), base)) << base;
        EXPECT_EQ(server.revision(), 1) << base;
    }
}

TEST(SyncServer, ForgottenRevisionsAreOutOfRange)
{
    SyncServer server;
    QString text;
    for (const QString& digit : {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s}) {
        server.local(insertAt(0, digit));
        text = afterChange(text, insertAt(0, digit));
    }
    server.forgetBefore(3);
    // Revisions keep their numbers when entries are dropped: 5 changes less the 3 forgotten leaves
    // 2 entries, and base 3 is the oldest still accepted.
    EXPECT_EQ(server.oldest(), 3);
    EXPECT_EQ(server.revision(), 5);
    EXPECT_EQ(server.entries(), 2);
    EXPECT_FALSE(server.receive(insertAt(0, u"x"_s), 2));
    EXPECT_EQ(server.revision(), 5);
    // Made on "210" at revision 3: rebased over the two entries kept.
    const std::optional<Delta> rebased = server.receive(insertAt(3, u"x"_s), 3);
    ASSERT_TRUE(rebased);
    // The "x" was put at the end of "210"; the later "3" and "4" in front move it from 3 to 5.
    EXPECT_EQ(afterChange(text, *rebased), u"43210x"_s);
}

// However far behind a peer may be, the history stays within its bounds.
TEST(SyncServer, KeepsNoMoreThanItsBounds)
{
    SyncServer many;
    for (qsizetype i = 0; i < SyncServer::maxEntries + 3; ++i)
        many.local(insertAt(0, u"x"_s));
    EXPECT_EQ(many.entries(), SyncServer::maxEntries);
    EXPECT_EQ(many.oldest(), 3);
    // The first three changes are gone, so a base of 2 can no longer be rebased, while 3 still has
    // every change after it.
    EXPECT_FALSE(many.receive(insertAt(0, u"y"_s), 2));
    EXPECT_TRUE(many.receive(insertAt(0, u"y"_s), 3));

    // Shared text, so three large changes cost the memory of one.
    const QString large(LiveBudget::maxChangeSize - 1, u'x');
    SyncServer heavy;
    for (int i = 0; i < 3; ++i)
        heavy.local(Delta().insert(large));
    // Two changes of this size are kept; the third pushes out the first, which moves the oldest
    // revision to 1.
    EXPECT_EQ(heavy.entries(), 2);
    EXPECT_EQ(heavy.oldest(), 1);
}

TEST(SyncClient, SendsOneChangeAtATimeAndComposesTheRest)
{
    Guest guest(5, u"abc"_s);
    guest.type(Delta());
    EXPECT_TRUE(guest.sent.isEmpty()) << "an empty change is no change";
    EXPECT_TRUE(guest.client.isSettled());

    guest.type(insertAt(0, u"1"_s));
    guest.type(insertAt(1, u"2"_s));
    // Only the first change has gone out. The insert of "2" and the removal of "a" wait in the
    // buffer as one composed change.
    guest.type(Delta().retain(2).remove(1));
    ASSERT_EQ(guest.sent.size(), 1);
    EXPECT_EQ(guest.sent[0], std::pair(insertAt(0, u"1"_s), qint64(5)));
    EXPECT_FALSE(guest.client.isSettled());

    guest.client.acknowledged();
    ASSERT_EQ(guest.sent.size(), 2);
    // The acknowledgement moves revision 5 to 6 and sends the buffer on that base, so it applies
    // to "1abc", the text the server has by then.
    EXPECT_EQ(guest.sent[1].second, 6);
    EXPECT_EQ(afterChange(u"1abc"_s, guest.sent[1].first), u"12bc"_s);
    EXPECT_FALSE(guest.client.buffer());

    guest.client.acknowledged();
    EXPECT_EQ(guest.sent.size(), 2);
    EXPECT_TRUE(guest.client.isSettled());
    EXPECT_EQ(guest.client.revision(), 7);
}

TEST(SyncClient, AcknowledgementOfNothingIsIgnored)
{
    Guest guest(3, u""_s);
    guest.client.acknowledged();
    EXPECT_EQ(guest.client.revision(), 3);
    guest.type(insertAt(0, u"a"_s));
    // Had the stray acknowledgement counted, this would be 4 and name a revision the server never
    // reached. Using value keeps an empty list from being read out of bounds.
    EXPECT_EQ(guest.sent.value(0).second, 3);
}

TEST(SyncClient, RemoteChangeGoesFirstAndPendingChangesFollowIt)
{
    Guest guest(0, u"ab"_s);
    guest.type(insertAt(1, u"F"_s)); // in flight
    guest.type(insertAt(2, u"B"_s)); // buffered, right after F

    // The host applied another guest's insert at the same spot first.
    guest.take(insertAt(1, u"R"_s));
    EXPECT_EQ(guest.text, u"aRFBb"_s);
    EXPECT_EQ(guest.client.revision(), 1);
    // What the host will do with our pending changes gives the same text.
    QString host = afterChange(u"ab"_s, insertAt(1, u"R"_s));
    // The client has moved its pending changes past the R: "aRb" becomes "aRFb" with the one in
    // flight and "aRFBb" with the buffered one.
    host = afterChange(host, *guest.client.inflight());
    host = afterChange(host, *guest.client.buffer());
    EXPECT_EQ(host, guest.text);
}

TEST(SyncClient, RemoteWithNothingPendingIsUnchanged)
{
    SyncClient client(4, [](const Delta&, qint64) {});
    const Delta change = Delta().retain(2).remove(1).insert(u"z"_s);
    EXPECT_EQ(client.remote(change), change);
    EXPECT_EQ(client.revision(), 5);
}

// Two guests at the same revision insert at the same place; the host takes
// the first op unchanged and the second after it, and everyone ends alike.
TEST(Sync, GuestsInsertingAtOnePlaceConverge)
{
    SyncServer server;
    QString host = u"ab"_s;
    Guest one(0, host);
    Guest two(0, host);
    one.type(insertAt(1, u"1"_s));
    two.type(insertAt(1, u"2"_s));

    const auto first = server.receive(one.sent[0].first, one.sent[0].second);
    const auto second = server.receive(two.sent[0].first, two.sent[0].second);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, one.sent[0].first);
    host = afterChange(afterChange(host, *first), *second);
    EXPECT_EQ(host, u"a12b"_s);

    // Both guests hear of the changes in the server's order. The first has its own acknowledged
    // before the other's arrives; the second takes the remote change while its own is still in
    // flight, so its "2" moves behind the "1".
    one.client.acknowledged();
    one.take(*second);
    two.take(*first);
    two.client.acknowledged();
    EXPECT_EQ(one.text, host);
    EXPECT_EQ(two.text, host);
    EXPECT_EQ(one.client.revision(), server.revision());
    EXPECT_EQ(two.client.revision(), server.revision());
}

TEST(SyncClient, CaretAtAnInsertStaysBeforeIt)
{
    const Delta change = Delta().retain(3).insert(u"xy"_s).remove(1);
    const struct {
        qint64 at;
        // The insert and the removal both sit at 3. A caret at 3 stays there, while one at 4 gains
        // the two letters and loses the removed one: 4 + 2 - 1 = 5.
        qint64 moved;
    } cases[] = {{2, 2}, {3, 3}, {4, 5}, {5, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(SyncClient::transform(c.at, change), c.moved) << c.at;
}
