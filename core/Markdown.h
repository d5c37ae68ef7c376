#pragma once

#include "core/Document.h"

#include <QString>

#include <functional>
#include <optional>

// A light reader for Markdown from outside the library (paste, quick capture):
// one paragraph per line, block markers by regular expression and a simple
// on/off scan for inline styles. The note file has its own, stricter reader.
namespace velto::Markdown {

struct BlockMarker {
    BlockKind kind = BlockKind::body;
    bool checked = false;
    // UTF-16 units the marker covers, trailing white space included.
    qsizetype length = 0;
    bool operator==(const BlockMarker&) const = default;
};

// Takes the absolute path of an existing file inside the base folder; none
// leaves the line to be read as text.
using AttachmentCallback = std::function<std::optional<Paragraph>(const QString& filePath)>;

// Image and link lines are offered to `attachments` only when both it and
// `baseFolder` are given.
RichDocument parse(QStringView text, bool firstLineTitle,
    const std::optional<QString>& baseFolder = std::nullopt, const AttachmentCallback& attachments = {});

// True when a line (LF-separated; CR LF does not split) starts a block.
bool looksLikeBlocks(QStringView text);
// Three or more of one of "-", "*", "_" and nothing else, around white space.
bool isRule(QStringView line);
std::optional<BlockMarker> blockMarker(QStringView line);

// The Markdown export of the document.
QString exportDocument(const RichDocument& document);

} // namespace velto::Markdown
