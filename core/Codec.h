#pragma once

#include "core/Document.h"
#include "platform/AttributedString.h"
#include "platform/Keys.h"

#include <Qt>

#include <array>

namespace velto {

// The note's own attribute keys, beside the text system's: what the text is,
// never how it looks.
namespace Keys {
inline const QString block = QStringLiteral("velto.block");
inline const QString indent = QStringLiteral("velto.indent");
inline const QString checked = QStringLiteral("velto.checked");
inline const QString listStart = QStringLiteral("velto.start");
inline const QString mediaFile = QStringLiteral("velto.media.file");
inline const QString mediaType = QStringLiteral("velto.media.type");
inline const QString mediaWidth = QStringLiteral("velto.media.width");
inline const QString mediaAlign = QStringLiteral("velto.media.align");
inline const QString mediaRatio = QStringLiteral("velto.media.ratio");
inline const QString mediaName = QStringLiteral("velto.media.name");
inline const QString mediaSize = QStringLiteral("velto.media.size");
inline const QString bold = QStringLiteral("velto.bold");
inline const QString italic = QStringLiteral("velto.italic");
inline const QString color = QStringLiteral("velto.color");
inline const QString highlight = QStringLiteral("velto.highlight");
inline const QString typeface = QStringLiteral("velto.typeface");
// On a line separator that stands for a paragraph end found inside a run
// (the editor's lines end only at their newline): the character it replaces.
inline const QString lineEnd = QStringLiteral("velto.lineEnd");
} // namespace Keys

namespace Codec {
// Stands alone on its line for a divider or a media block.
inline constexpr char16_t objectUnit = 0xFFFC;
inline const QString objectCharacter = QString(QChar(objectUnit));
const std::array<QString, 7>& mediaKeys();
} // namespace Codec

// The block attributes of one line of text.
struct BlockAttrs {
    BlockKind kind = BlockKind::body;
    qint64 indent = 0;
    bool checked = false;
    std::optional<Media> media;
    // A numbered item's own number, where it does not count on from the item before.
    std::optional<qint64> start;

    BlockAttrs() = default;
    BlockAttrs(BlockKind kind, qint64 indent, bool checked, std::optional<Media> media = std::nullopt)
        : kind(kind), indent(indent), checked(checked), media(std::move(media))
    {
    }
    // Never fails: anything unreadable falls back to a body line.
    explicit BlockAttrs(const Attributes& attributes);

    Attributes attributes() const;
    bool operator==(const BlockAttrs&) const = default;
};

// Horizontal placement of a media block inside the text column.
namespace MediaLayout {
Qt::Alignment textAlignment(std::optional<MediaAlign> align, bool rtl);
double originX(std::optional<MediaAlign> align, bool rtl, double column, double width);
std::optional<bool> anchorsLeft(std::optional<MediaAlign> align, bool rtl);
} // namespace MediaLayout

namespace Codec {
AttributedString attributed(const RichDocument& document);
// Paragraphs equal to those of `previous` (the version the text was loaded
// or saved as) share their text with it. A copy of a text costs nothing and
// stays as it was: the document of a long one is made from a copy on
// another thread.
RichDocument document(const AttributedString& text, const RichDocument& previous = RichDocument());
// The same from a text's string and its runs.
RichDocument document(const QString& text, const QList<AttributedString::Run>& runs,
    const RichDocument& previous = RichDocument());
// Foreign rich text (a paste) re-expressed with semantic keys, every line
// given the block attributes.
AttributedString semantic(const AttributedString& source, const BlockAttrs& block);

// A link is stored as a URL when it round-trips as one, else as its text.
QVariant linkValue(const QString& link);
std::optional<QString> linkText(const QVariant& value);
// A QFont weight on the 0-15 scale where 5 is regular and 9 is bold.
int weightClass(int qtWeight);
} // namespace Codec

} // namespace velto
