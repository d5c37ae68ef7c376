/*
 * Holds the Crypto functions to fixed known answers and to their refusals. Hashing, key
 * derivation, authenticated encryption and the two curves are compared with constant bytes, while
 * altered boxes and inputs of the wrong length must yield nothing. The encryption cases share the
 * key, nonce, plaintext and box defined as constants ahead of the tests. Key generators are fed a
 * constant byte source, which makes their output predictable.
 */
#include "platform/Crypto.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

using namespace velto;
using test::range;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

const QByteArray aeadKey = range(0x80, 32);
const QByteArray aeadNonce = hex("070000004041424344454647");
const QByteArray aeadPlaintext
    = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
      "the future, sunscreen would be it.";
// 130 bytes: 114 of ciphertext, as many as the plaintext has, then a 16-byte tag.
const QByteArray aeadBox
    = hex("d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca96712"
          "82fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58"
          "fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b61166a23a4681fd5"
          "9456aea1d29f82477216");

} // namespace

TEST(Crypto, Sha256KnownDigests)
{
    EXPECT_EQ(Crypto::sha256("abc"), hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(Crypto::sha256(""), hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(Crypto, HkdfKnownOutputAndLengthLimits)
{
    // The arguments are input key, salt, info and output length. 42 bytes need one whole 32-byte
    // SHA-256 block and 10 bytes of a second, so joining and cutting blocks are both covered.
    const QByteArray okm = Crypto::hkdfSha256(
        QByteArray(22, 0x0b), hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42);
    EXPECT_EQ(
        okm, hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));
    // HKDF numbers its 32-byte blocks with a single byte starting at 1, so 255 * 32 = 8160 is the
    // longest output. One byte more, or a length of zero, gives an empty array.
    EXPECT_EQ(Crypto::hkdfSha256("k", "", "", 8160).size(), 8160);
    EXPECT_TRUE(Crypto::hkdfSha256("k", "", "", 8161).isEmpty());
    EXPECT_TRUE(Crypto::hkdfSha256("k", "", "", 0).isEmpty());
}

TEST(Crypto, SealGivesCiphertextThenTag)
{
    EXPECT_EQ(Crypto::seal(aeadKey, aeadNonce, aeadPlaintext), aeadBox);
    EXPECT_EQ(Crypto::open(aeadKey, aeadNonce, aeadBox), aeadPlaintext);
    // With no plaintext the box is the 16-byte tag alone. Opening it gives a present but empty
    // value, which differs from the absent value that means refusal.
    const std::optional<QByteArray> empty = Crypto::seal(aeadKey, aeadNonce, "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, hex("a0784d7a4716f3feb4f64e7f4b39bf04"));
    EXPECT_EQ(Crypto::open(aeadKey, aeadNonce, *empty), QByteArray(""));
}

TEST(Crypto, OpenRefusesAnythingAltered)
{
    QByteArray flippedText = aeadBox;
    // Byte 5 lies in the ciphertext and the last byte in the tag, so one bit is changed in each
    // part.
    flippedText[5] = char(flippedText[5] ^ 1);
    QByteArray flippedTag = aeadBox;
    flippedTag[aeadBox.size() - 1] = char(flippedTag[aeadBox.size() - 1] ^ 0x80);
    QByteArray otherNonce = aeadNonce;
    otherNonce[11] = char(otherNonce[11] + 1);

    EXPECT_FALSE(Crypto::open(aeadKey, aeadNonce, flippedText));
    EXPECT_FALSE(Crypto::open(aeadKey, aeadNonce, flippedTag));
    EXPECT_FALSE(Crypto::open(aeadKey, otherNonce, aeadBox));
    EXPECT_FALSE(Crypto::open(range(1, 32), aeadNonce, aeadBox));
    // Cutting one byte moves the split between ciphertext and tag. A box of 15 bytes cannot even
    // hold a tag: taking 16 from its length would go below zero.
    EXPECT_FALSE(Crypto::open(aeadKey, aeadNonce, aeadBox.first(aeadBox.size() - 1)));
    EXPECT_FALSE(Crypto::open(aeadKey, aeadNonce, aeadBox.first(15)));
}

TEST(Crypto, WrongKeyOrNonceLengthsAreRefused)
{
    // The key must be exactly 32 bytes and the nonce exactly 12; keys of 31 and 33 bytes and a
    // nonce of 8 are refused.
    EXPECT_FALSE(Crypto::seal(aeadKey.first(31), aeadNonce, "x"));
    EXPECT_FALSE(Crypto::seal(aeadKey, aeadNonce.first(8), "x"));
    EXPECT_FALSE(Crypto::open(aeadKey + "x", aeadNonce, aeadBox));
}

TEST(Crypto, X25519AgreesOnKnownSecret)
{
    const QByteArray alice = hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray bob = hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const QByteArray alicePublic = hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const QByteArray bobPublic = hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const QByteArray shared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

    EXPECT_EQ(Crypto::x25519PublicKey(alice), alicePublic);
    EXPECT_EQ(Crypto::x25519PublicKey(bob), bobPublic);
    // Each side joins its own private key with the other's public key, and both must reach the
    // same secret.
    EXPECT_EQ(Crypto::x25519SharedSecret(alice, bobPublic), shared);
    EXPECT_EQ(Crypto::x25519SharedSecret(bob, alicePublic), shared);
}

TEST(Crypto, X25519RefusesSmallOrderAndMalformedKeys)
{
    // X25519 clears the low three bits of the scalar's first byte, turning 0x11 into 0x10. The key
    // comes back as drawn, so that step does not show in the returned key.
    const QByteArray mine = Crypto::x25519PrivateKey([](qsizetype n) { return QByteArray(n, 0x11); });
    EXPECT_EQ(mine, QByteArray(32, 0x11));
    // The identity point and a point of order 8 both give an all-zero secret.
    EXPECT_FALSE(Crypto::x25519SharedSecret(mine, QByteArray(32, 0)));
    EXPECT_FALSE(Crypto::x25519SharedSecret(
        mine, hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800")));
    // Lengths other than 32 are refused in either argument.
    EXPECT_FALSE(Crypto::x25519SharedSecret(mine, QByteArray(31, 9)));
    EXPECT_FALSE(Crypto::x25519SharedSecret(mine.first(16), QByteArray(32, 9)));
    EXPECT_FALSE(Crypto::x25519PublicKey(QByteArray(33, 1)));
}

TEST(Crypto, Ed25519PublicKeyOfKnownSeed)
{
    const QByteArray seed = hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    EXPECT_EQ(Crypto::ed25519PublicKey(seed),
        hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
    // The Ed25519 private key is the 32-byte seed itself, returned just as the source gave it.
    EXPECT_EQ(
        Crypto::ed25519PrivateKey([](qsizetype n) { return QByteArray(n, 0x22); }), QByteArray(32, 0x22));
    EXPECT_FALSE(Crypto::ed25519PublicKey(seed.first(31)));
    EXPECT_FALSE(Crypto::ed25519PublicKey(QByteArray()));
}

TEST(Crypto, SystemRandomGivesFreshBytesOfTheAskedLength)
{
    const Crypto::RandomSource random = Crypto::systemRandom();
    const QByteArray a = random(32);
    EXPECT_EQ(a.size(), 32);
    // Two honest draws of 32 bytes match with a chance of 1 in 2^256, so equality would mean a
    // stuck source.
    EXPECT_NE(a, random(32));
    EXPECT_TRUE(random(0).isEmpty());
}
