#pragma once

#include "core/Codec.h"

namespace velto::test {

// The attributes the codec gives a line of this kind.
inline Attributes line(BlockKind kind, qint64 indent = 0, bool checked = false)
{
    return BlockAttrs(kind, indent, checked).attributes();
}

} // namespace velto::test
