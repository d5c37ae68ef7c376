#pragma once

#include <QString>

namespace velto::test {

// Not fromUtf16, which would take a leading U+FEFF for a byte-order mark.
inline QString q(const char16_t* text)
{
    return QStringView(text).toString();
}

} // namespace velto::test
