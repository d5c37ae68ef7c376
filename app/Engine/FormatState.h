#pragma once

#include "core/Document.h"
#include "platform/AttributedString.h"

#include <QString>

#include <functional>
#include <optional>

namespace velto {

// The formatting at the editor's selection, as the format bar, the panel and
// the menus show it.
struct FormatState {
    BlockKind kind = BlockKind::body;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool link = false;
    qint64 indent = 0;
    std::optional<QString> color;
    std::optional<QString> highlight;
    std::optional<QString> typeface;
    bool typefaceMixed = false;
    bool arabicContext = false;
    bool arabicScript = false;

    bool operator==(const FormatState&) const = default;
};

enum class InlineStyle { bold, italic, underline, strikethrough };

// Questions about the runs of a range, skipping runs that hold only line
// breaks, so a selection that takes in a paragraph end still reads as styled.
namespace FormatRuns {

struct Everywhere {
    bool all = true;
    bool seen = false;

    bool holds() const { return all && seen; }
};

// Whether every counted run passes `test`, and whether any was counted.
Everywhere everywhere(
    const AttributedString& text, TextRange range, const std::function<bool(const Attributes&)>& test);
// The String value of `key` common to every counted run; none when absent,
// mixed or nothing counted.
std::optional<QString> uniform(const AttributedString& text, TextRange range, const QString& key);
// Whether the counted runs agree on `key`, runs of white space not counted.
bool isUniform(const AttributedString& text, TextRange range, const QString& key);

// The run questions of a selection's state, answered in one walk that stops
// as soon as every answer is settled.
struct Summary {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool link = false;
    std::optional<QString> color;
    std::optional<QString> highlight;
    std::optional<QString> typeface;
    bool typefaceMixed = false;

    bool operator==(const Summary&) const = default;
};
Summary summarize(const AttributedString& text, TextRange range);

// The attribute tests the state uses, also for typing attributes.
bool isBold(const Attributes& attributes);
bool isItalic(const Attributes& attributes);
bool isUnderlined(const Attributes& attributes);
bool isStruck(const Attributes& attributes);
bool isLinked(const Attributes& attributes);

} // namespace FormatRuns

} // namespace velto
