/*
 * Pins down how an invite is encoded, derived, renewed and parsed. An endpoint of 32 bytes and a
 * secret of 10 bytes form a 68-character base32 code, which the app link and web link carry after
 * their prefixes. Most tests measure against one shared sample with fixed bytes, so a change to
 * the alphabet, the byte order or the derivation of session ID and key shows up as a mismatch. The
 * parsing tests take that sample's code and wrap, split or damage it.
 */
#include "core/Invite.h"
#include "support/Bytes.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;
using test::range;

namespace {

// Stands in for the random source with predictable bytes. The lambda keeps its position between
// calls, so counting(0x20) yields 0x20 to 0x29 for ten bytes, however many requests they are split
// into.
Crypto::RandomSource counting(int first)
{
    return [next = first](qsizetype count) mutable {
        const QByteArray out = range(next, int(count));
        next += int(count);
        return out;
    };
}

const Invite sample(range(0x00, 32), range(0x20, 10));
const QString sampleCode = u"aaasea2eawdaqcakbjfs2djqb6jbcesvcsltnf22depbyha7d2ruajkcenuclkthfaws"_s;

} // namespace

TEST(Invite, Base32Examples)
{
    EXPECT_EQ(Invite::base32("abc"), u"NFTGG"_s);
    // 42 bytes are 336 bits: 67 full characters and one bit left over. That bit is the top bit of
    // the last character, so all ones end in binary 10000, which is 16, or "S".
    EXPECT_EQ(Invite::base32(QByteArray(42, 0)), QString(68, u'A'));
    EXPECT_EQ(Invite::base32(QByteArray(42, char(0xFF))), QString(67, u'9') + u'S');
    EXPECT_EQ(Invite::base32(""), QString());
    EXPECT_EQ(Invite::alphabet, u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s);
}

TEST(Invite, Base32Decoding)
{
    EXPECT_EQ(Invite::decodeBase32(u"NFTGG"), QByteArray("abc"));
    EXPECT_EQ(Invite::decodeBase32(u"nf-tg-g"), QByteArray("abc"));
    EXPECT_EQ(Invite::decodeBase32(u""), QByteArray());
    // Fewer than 8 leftover bits are dropped unchecked.
    EXPECT_EQ(Invite::decodeBase32(u"9"), QByteArray());
    // Two characters hold ten bits; the first eight make the byte and the last two are dropped,
    // even though they are ones.
    EXPECT_EQ(Invite::decodeBase32(u"99"), QByteArray("\xFF"));
    // Hyphens are skipped when decoding, but a space is refused here, although parse() accepts
    // spaces within a code.
    for (const char16_t* bad : {u"NFTGI", u"NFTGO", u"NFTG0", u"NFTG1", u"NF TG", u"NFTGÉ"})
        EXPECT_FALSE(Invite::decodeBase32(bad)) << QString::fromUtf16(bad).toStdString();
    const QByteArray all = range(0, 256);
    EXPECT_EQ(Invite::decodeBase32(Invite::base32(all)), all);
}

TEST(Invite, CodeOfKnownEndpointAndSecret)
{
    EXPECT_EQ(sample.code(), sampleCode);
    EXPECT_EQ(sample.appLink(), "velto://join/"_L1 + sampleCode);
    EXPECT_EQ(sample.link(), "https://join.velto.app/"_L1 + sampleCode);
    EXPECT_EQ(sample.sessionID(), u"J5FHAFLK"_s);
    EXPECT_EQ(sample.key(),
        QByteArray::fromHex("d4f3069b9f133cdbfa04d6acc27392a390f4030de071783d8696649e7546521c"));
}

TEST(Invite, RandomInvitesDifferInEverythingButTheEndpoint)
{
    // The last character carries a single bit, so it can only be "a" (0) or "s" (16).
    const QRegularExpression codeShape(u"^[a-hj-np-z2-9]{67}[as]$"_s);
    const QRegularExpression idShape(u"^[A-HJ-NP-Z2-9]{8}$"_s);
    // Without a given secret the constructor draws its own, so two invites for one endpoint must
    // differ.
    const Invite a(range(0, 32));
    const Invite b(range(0, 32));
    const Invite c = a.renewed();
    for (const Invite& invite : {a, b, c}) {
        EXPECT_EQ(invite.endpoint(), range(0, 32));
        EXPECT_TRUE(codeShape.match(invite.code()).hasMatch()) << invite.code().toStdString();
        EXPECT_TRUE(idShape.match(invite.sessionID()).hasMatch()) << invite.sessionID().toStdString();
        EXPECT_EQ(invite.key().size(), 32);
    }
    for (const auto& [x, y] : {std::pair(a, b), std::pair(a, c)}) {
        EXPECT_NE(x.secret(), y.secret());
        EXPECT_NE(x.sessionID(), y.sessionID());
        EXPECT_NE(x.code(), y.code());
        EXPECT_NE(x.key(), y.key());
    }
}

TEST(Invite, SecretFixesSessionAndKeyOnEveryDevice)
{
    const Invite fixed(range(0, 32), counting(0x20));
    EXPECT_EQ(fixed, sample);
    EXPECT_EQ(fixed.key(), sample.key());
    // renewed() keeps the endpoint and takes only a new secret, so the sample's own secret bytes
    // give back an equal invite.
    EXPECT_EQ(sample.renewed(counting(0x20)), sample);
    // The same secret with another endpoint is a different invite.
    EXPECT_NE(Invite(range(1, 32), range(0x20, 10)), sample);
}

TEST(Invite, ParsesEveryFormItIsHandedIn)
{
    const QString code = sampleCode;
    // The pieces of 4, 20, 30 and 14 characters add up to the full 68, so only the separators
    // differ from the plain code.
    const QString grouped
        = code.first(4) + u' ' + code.sliced(4, 20) + u'-' + code.sliced(24, 30) + u" - "_s + code.sliced(54);
    const QString inWhitespace = code.first(30) + u"\n\t"_s + code.sliced(30);
    // Text may precede a link, and "?", "#", "/" or "." ends the code after it. Prefixes and code
    // match in either case.
    const QString texts[] = {
        code,
        code.toUpper(),
        sample.appLink(),
        sample.link(),
        u"  \n"_s + sample.link() + u"\n "_s,
        grouped,
        inWhitespace,
        u"Join me: "_s + sample.link() + u"?utm=x"_s,
        sample.link() + u"#top"_s,
        sample.link() + u"/more"_s,
        sample.appLink() + u"."_s,
        u"HTTPS://JOIN.VELTO.APP/"_s + code.toUpper(),
        u"VELTO://JOIN/"_s + grouped,
        u"open velto://join/"_s + code,
    };
    for (const QString& text : texts)
        EXPECT_EQ(Invite::parse(text), sample) << text.toStdString();
}

TEST(Invite, RefusesAnythingButOneValidCode)
{
    const QString code = sampleCode;
    // The replacements at index 10 keep the length at 68, so the character itself must cause the
    // refusal. The cut links keep 27 code characters: 40 less the 13 of the app prefix, or 50 less
    // the 23 of the web prefix.
    const QString texts[] = {
        code.chopped(1),
        code + u'a',
        code.first(10) + u'i' + code.sliced(11),
        code.first(10) + u'O' + code.sliced(11),
        code.first(10) + u'0' + code.sliced(11),
        code.first(10) + u'1' + code.sliced(11),
        code.first(10) + u'é' + code.sliced(11),
        // After a link prefix only spaces and hyphens pass; other breaks cut the code short.
        sample.appLink().first(40) + u'\n' + code.sliced(27),
        sample.link().first(50) + u'\t' + code.sliced(27),
        sample.link().first(50) + u'é' + code.sliced(27),
        u"https://example.com/"_s + code.first(40),
        QString(),
        u"   "_s,
    };
    for (const QString& text : texts)
        EXPECT_FALSE(Invite::parse(text)) << text.toStdString();
}

TEST(Invite, LastCharacterCarriesOnlyItsTopBit)
{
    // "a" is 0 and "h" is 7: the same top bit, different low bits.
    const QString zero = QString(67, u'a');
    // "s" is 16, whose top bit is set, so it changes the last bit of the secret and with it the
    // invite.
    EXPECT_EQ(Invite::parse(zero + u'a'), Invite::parse(zero + u'h'));
    EXPECT_NE(Invite::parse(zero + u'a'), Invite::parse(zero + u's'));
}
