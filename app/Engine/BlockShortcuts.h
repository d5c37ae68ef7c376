#pragma once

#include "core/Document.h"

#include <QStringView>

#include <optional>

namespace velto {

// What text typed at the start of a line, then a space, turns the line into.
namespace BlockShortcuts {

struct Result {
    BlockKind kind = BlockKind::body;
    bool checked = false;

    bool operator==(const Result&) const = default;
};

// The longest prefix that can match, in UTF-16 units.
inline constexpr qsizetype maxLength = 7;

// "-" a bullet, "- [x]" a ticked check item, "##" a heading, "12)" a
// numbered item; none for anything else.
std::optional<Result> lookup(QStringView prefix);

} // namespace BlockShortcuts

} // namespace velto
