/*
 * Checks the Base64 code against Qt's own, so no expected output is written out by hand. Encoding
 * runs on repeatable random bytes, both directly and through JsonWriter. Decoding runs on
 * well-formed and malformed texts and must agree with Qt on acceptance as well as on the bytes.
 */
#include "platform/Base64.h"
#include "platform/JsonWriter.h"

#include <gtest/gtest.h>

#include <random>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(rng());
    return bytes;
}

} // namespace

TEST(Base64, WritesWhatQtWritesWithSlashesEscapedOnRequest)
{
    // Sizes 0 to 7 cover each remainder modulo 3: one byte over ends in ==, two in =, none without
    // padding.
    for (qsizetype size : {0, 1, 2, 3, 4, 5, 6, 7, 1000, 196608}) {
        const QByteArray bytes = randomBytes(size, unsigned(size));
        // Starts non-empty to show that append keeps what is already there.
        QByteArray plain("x");
        Base64::append(plain, bytes);
        EXPECT_EQ(plain, "x" + bytes.toBase64()) << size;

        JsonWriter out;
        out.base64(bytes);
        JsonWriter general;
        general.value(QString::fromLatin1(bytes.toBase64()));
        EXPECT_EQ(out.bytes(), general.bytes()) << size;
        // Short outputs may hold no slash; 1000 bytes give over 1,300 digits, about 20 of them
        // slashes.
        if (size >= 1000) {
            EXPECT_TRUE(out.bytes().contains("\\/"));
        }
    }
}

// Whatever the text, the outcome is Qt's strict decoding.
TEST(Base64, ReadsExactlyWhatTheStrictQtReaderReads)
{
    // U+0141 has the low byte 0x41, the letter A, so a reader that cut characters to 8 bits would
    // take QUJA.
    const QString cases[] = {
        u""_s,
        u"QQ=="_s,
        u"QUI="_s,
        u"QUJD"_s,
        u"QR=="_s,
        u"QUJ="_s,
        u"QQ"_s,
        u"QUJ"_s,
        u"Q"_s,
        u"Q==="_s,
        u"===="_s,
        u"QQ=A"_s,
        u"A=AA"_s,
        u"QUJD="_s,
        u"QUJDQQ=="_s,
        u"QU JD"_s,
        u"QUJD\u00e9AAA"_s,
        u"QUJ\u0141"_s,
        u"-_AA"_s,
        u"++//"_s,
        QString::fromLatin1(randomBytes(3000, 1).toBase64()),
        QString::fromLatin1(randomBytes(3001, 2).toBase64()),
    };
    // Begins longer than any decoded case and is passed to every call, so stale bytes would show.
    QByteArray reused = randomBytes(5000, 3);
    for (const QString& text : cases) {
        const auto expected = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const bool ok = Base64::decode(text, reused);
        ASSERT_EQ(ok, bool(expected)) << text.toStdString();
        if (ok) {
            EXPECT_EQ(reused, expected.decoded) << text.toStdString();
        }
    }
}
