#pragma once

#include "core/Codec.h"
#include "platform/TextStorage.h"

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace velto {

class ObjectAttachment;

// What sizes and draws an object paragraph; the editor supplies its own. The
// base answers a plain row and draws nothing, so text lays out without one.
class AttachmentCell {
public:
    struct DrawContext {
        // The object character in the text.
        qsizetype characterIndex = 0;
        // A non-empty selection holds the object character.
        bool selected = false;
        // A player with its own controls lies over the object.
        bool playing = false;
        // A picture of the object stands in for it while it is resized or moved: draw nothing.
        bool hidden = false;
        // Asks for the object to be drawn again later (a picture arrived).
        std::function<void()> redraw;
    };

    virtual ~AttachmentCell() = default;
    // The object's size when its line offers `column` points. `liveWidth` is
    // the width fraction a resize under way shows in place of the stored one.
    virtual QSizeF size(const ObjectAttachment& attachment, qreal column, std::optional<double> liveWidth);
    // `frame` has the size size() gave, placed in the painter's coordinates.
    virtual void draw(QPainter& painter, const QRectF& frame, const ObjectAttachment& attachment,
                      const DrawContext& context);
};

// The object on a divider's or media block's object character. It never
// changes: a new one replaces it when the block or the spacing around it does.
class ObjectAttachment {
public:
    ObjectAttachment(BlockAttrs block, std::optional<QString> directory, qreal spaceAbove, qreal spaceBelow)
        : block(std::move(block)), directory(std::move(directory)), spaceAbove(spaceAbove), spaceBelow(spaceBelow)
    {
    }

    const BlockAttrs block;
    // The attachment folder in force when it was made: where a media file lives.
    const std::optional<QString> directory;
    // For a divider, the space its neighbours already leave; 0 for media.
    const qreal spaceAbove;
    const qreal spaceBelow;
    std::shared_ptr<AttachmentCell> cell;
};

// Lays fonts, colours, paragraph styles and object attachments over the
// semantic attributes, paragraph by paragraph, and makes block attributes
// uniform. On the main thread, or on another one under a Theme::ThreadLook.
namespace Styler {

using AttachmentFactory = std::function<std::shared_ptr<AttachmentCell>(const ObjectAttachment&)>;

// `directory` is the attachment folder of the text styled: where its media
// files live. `cells` makes what draws each object; without it objects get no
// attachment and lay out as plain rows.
void restyle(TextStorage::Edits storage, TextRange range,
    const std::optional<QString>& directory = std::nullopt, const AttachmentFactory& cells = {});
void restyleAll(TextStorage::Edits storage, const std::optional<QString>& directory = std::nullopt,
    const AttachmentFactory& cells = {});
// Styles the units of `range` alone, each as its paragraph asks, however long
// the paragraph: a long text restyled for a new look goes a slice at a time.
void restyleUnits(TextStorage::Edits storage, TextRange range,
    const std::optional<QString>& directory = std::nullopt, const AttachmentFactory& cells = {});
// Callers pass depth 0; earlier paragraphs decide for one without letters.
// Only the first `rtlReach` units of each paragraph are looked at: it is
// asked for every line laid out and drawn, and a paragraph of a million
// brackets has no letter to find.
inline constexpr qsizetype rtlReach = 4096;
bool isRTL(QStringView text, TextRange paragraph, int depth = 0);

// The attachment on a character, when it is one of ours.
std::shared_ptr<ObjectAttachment> attachment(const QVariant& value);

} // namespace Styler

} // namespace velto

Q_DECLARE_METATYPE(std::shared_ptr<velto::ObjectAttachment>)
