#pragma once

#include <QByteArray>
#include <QString>

namespace velto::Utf {

// Unpaired surrogates cannot be encoded; they become U+FFFD so that text cut
// between the halves of a pair is still written out instead of failing.
QByteArray toUtf8(QStringView text);
void appendUtf8(QByteArray& out, QStringView text);

// Malformed UTF-8 decodes with U+FFFD in place of each bad sequence.
QString fromUtf8(QByteArrayView bytes);

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(QByteArrayView bytes);

bool hasUnpairedSurrogate(QStringView text);
QString repaired(QStringView text);

} // namespace velto::Utf
