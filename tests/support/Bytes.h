#pragma once

#include <QByteArray>

namespace velto::test {

// `count` bytes counting up from `first`: keys, nonces and randomness that
// read plainly in a failure.
inline QByteArray range(int first, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out.append(char(first + i));
    return out;
}

// A 32-byte secret key of one repeated byte, so each seed is a device of its own.
inline QByteArray secretKey(char seed)
{
    return QByteArray(32, seed);
}

} // namespace velto::test
