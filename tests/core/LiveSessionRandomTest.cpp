/*
 * Runs a host and two guest sessions through random concurrent edits and checks that all three end
 * with the same text and attributes. One seeded generator in SessionChaos decides who edits, what
 * changes, which link delivers and how much. converge spends those draws on 120 steps against a
 * LiveNet, then drains it before comparing each mirror with the host.
 */
#include "LiveSessionTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// Edits, deliveries and delays in a seeded random order.
class SessionChaos {
public:
    explicit SessionChaos(unsigned seed)
        : m_rng(seed)
    {
    }

    // n must be at least 1. The standard leaves the distribution's algorithm to the library, so a
    // seed is sure to replay the same run only with the same one.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    std::optional<AttrMap> style()
    {
        switch (below(5)) {
        case 0:
            return AttrMap {{u"b"_s, AttrValue::boolean(true)}};
        case 1:
            return AttrMap {{u"i"_s, AttrValue::boolean(true)}};
        case 2:
            return AttrMap {{u"f"_s, AttrValue::string(u"red"_s)}};
        case 3:
            return AttrMap {{u"b"_s, AttrValue::null()}, {u"f"_s, AttrValue::null()}};
        default:
            return std::nullopt;
        }
    }

    // An insert, a delete or a restyle at a random place of a text of this length.
    Delta edit(qint64 length)
    {
        static const QString letters = u"ab\n"_s;
        const qint64 at = below(int(length) + 1);
        Delta change;
        change.retain(at);
        // At the end of the text only an insert is possible. Otherwise length - at is at least 1,
        // as the draws below need: with length 5 and at 3, a delete takes 1 or 2 characters.
        const int kind = length > at ? below(3) : 0;
        if (kind == 0) {
            QString text;
            for (int n = 1 + below(3); n > 0; --n)
                text += letters[below(int(letters.size()))];
            change.insert(text, below(2) ? style() : std::nullopt);
        } else if (kind == 1) {
            change.remove(1 + below(int(std::min<qint64>(length - at, 3))));
        } else {
            change.retain(1 + below(int(std::min<qint64>(length - at, 4))),
                style().value_or(AttrMap {{u"i"_s, AttrValue::null()}}));
        }
        return change;
    }

private:
    std::mt19937 m_rng;
};

// One round: three participants, random edits while bytes arrive in random
// pieces, in random order between the links, with time passing in between.
void converge(unsigned seed)
{
    SessionChaos chaos(seed);
    LiveNet net(u"Shared\nnote"_s);
    net.join(person(u"ann"_s));
    net.join(person(u"bob"_s));
    net.drain();
    const std::array<LiveSession*, 3> everyone
        = {net.host.get(), net.guests[0]->session.get(), net.guests[1]->session.get()};
    for (auto* link : net.connections)
        link->streams.fromGuest->keepsWire = link->streams.fromHost->keepsWire = false;

    for (int step = 0; step < 120; ++step) {
        const int action = chaos.below(10);
        if (action < 4) {
            LiveSession& who = *everyone[chaos.below(3)];
            // The length comes from this participant's own mirror, which may differ from the
            // others while changes are in flight.
            test::edit(who, chaos.edit(who.text()->length()));
        } else if (action < 9) {
            Connection& link = *net.connections[chaos.below(int(net.connections.size()))];
            // One delivery in three takes all that is pending; the rest take at most 1 to 120
            // bytes, so a message can arrive split.
            const qsizetype max = chaos.below(3) == 0 ? -1 : 1 + chaos.below(120);
            if (chaos.below(2))
                link.stepToHost(max);
            else
                link.stepToGuest(max);
        } else {
            net.scheduler.advance(chaos.below(1000) / 1000.0);
        }
    }
    net.drain();

    for (const LiveSession* session : everyone) {
        ASSERT_EQ(session->state(), LiveSession::State::live()) << "seed " << seed;
        ASSERT_TRUE(session->isSettled()) << "seed " << seed;
        ASSERT_EQ(text(*session), text(*net.host)) << "seed " << seed;
        ASSERT_EQ(contents(*session), contents(*net.host)) << "seed " << seed;
    }
}

} // namespace

TEST(LiveSessionRandom, EveryMirrorEndsTheSame)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        converge(seed);
        // A failed ASSERT returns only from converge, so the loop must stop itself.
        if (HasFatalFailure())
            return;
    }
}
