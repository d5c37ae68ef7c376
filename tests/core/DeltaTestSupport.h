#pragma once

#include "core/Delta.h"

namespace velto::test {

// The attributes of bold text in a change.
inline const AttrMap bold {{QStringLiteral("b"), AttrValue::boolean(true)}};

inline Delta insertAt(qint64 at, const QString& text, std::optional<AttrMap> attrs = std::nullopt)
{
    return Delta().retain(at).insert(text, std::move(attrs));
}

} // namespace velto::test
