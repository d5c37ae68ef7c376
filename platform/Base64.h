#pragma once

#include <QByteArray>
#include <QStringView>

namespace velto::Base64 {

// Appends the standard alphabet with padding. With escapeSlashes every "/"
// is written "\/", as the JSON writer writes it inside a string.
void append(QByteArray& out, QByteArrayView bytes, bool escapeSlashes = false);

// Decodes into out, reusing its storage, exactly what
// QByteArray::fromBase64Encoding with AbortOnBase64DecodingErrors takes;
// false for anything it refuses.
bool decode(QStringView text, QByteArray& out);

} // namespace velto::Base64
