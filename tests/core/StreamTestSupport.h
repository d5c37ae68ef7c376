#pragma once

#include "core/SecureStream.h"
#include "platform/Crypto.h"
#include "support/Bytes.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace velto::test {

// The key of the invite with endpoint 0x00... and secret 0x20...
inline const QByteArray sharedKey
    = QByteArray::fromHex("d4f3069b9f133cdbfa04d6acc27392a390f4030de071783d8696649e7546521c");

// Randomness that is the same on every run, so that frames can be compared byte for byte.
inline Crypto::RandomSource fixed(int first)
{
    return [first](qsizetype count) { return range(first, int(count)); };
}

inline QByteArray flipped(QByteArray bytes, qsizetype at, int mask)
{
    bytes[at] = char(bytes[at] ^ mask);
    return bytes;
}

// Text whose JSON is longer than one frame carries: each control character
// is written as six bytes.
inline QString beyondOneFrame()
{
    return QString(SecureStream::maxMessageBytes / 6 + 1, QChar(1));
}

// The kind of error receiving the bytes throws.
template <typename Stream> StreamError::Kind failure(Stream& stream, QByteArrayView bytes)
{
    try {
        stream.receive(bytes);
    } catch (const StreamError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "receive did not throw";
    return {};
}

} // namespace velto::test
