#pragma once

#include "app/Editor/MediaImages.h"
#include "core/Styler.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

// Set by the note thumbnail renderer on the thread it draws a thumbnail on.
// The cells then draw only the pictures it found ready beforehand, at most
// 512 pixels long, and note those they lacked.
namespace PreviewRendering {

struct Picture {
    QString path;
    bool video = false;
    int bucket = 0;

    bool operator==(const Picture&) const = default;
};

struct Context {
    // Pixels per point of the screen pictures are sized for.
    qreal screenScale = 2;
    // What was known of pictures before the drawing began: ready, or failed.
    QList<std::pair<Picture, MediaImages::Status>> known;
    // Those the cells asked for and found neither: the thumbnail lacks them.
    QList<Picture> wanted;

    MediaImages::Status picture(const Picture& picture);
};

// The calling thread's; null while it draws no thumbnail.
Context*& current();

} // namespace PreviewRendering

// Sizes and draws every object paragraph of the editor: a divider as a
// slightly wavy hand-drawn stroke, an image clipped to a rounded rectangle, a
// video as its first frame with a play disc, any other file as a card with
// its kind's symbol, its name and size.
class ObjectCell : public AttachmentCell {
public:
    static constexpr qreal initialColumn = 400;
    static constexpr qreal minimumColumn = 60;
    static constexpr qreal maximumHeight = 520;
    static constexpr qreal cornerRadius = 10;

    // Pictures and videos are drawn from `pictures`; without it, or once it
    // is gone, they show their placeholder.
    explicit ObjectCell(std::weak_ptr<MediaImages::Cache> pictures = {})
        : m_pictures(std::move(pictures))
    {
    }

    // Has a text's dividers and media objects drawn by object cells.
    static Styler::AttachmentFactory factory(std::weak_ptr<MediaImages::Cache> pictures = {});

    // The width of the line last offered, at least 60: what full-width media fill.
    qreal column() const { return m_column; }

    QSizeF size(const ObjectAttachment& attachment, qreal column, std::optional<double> liveWidth) override;
    void draw(QPainter& painter, const QRectF& frame, const ObjectAttachment& attachment,
        const DrawContext& context) override;

    // The size of an object in a column of that width at the current text
    // scale; media at `liveWidth` of their full width where given.
    static QSizeF sizeFor(const ObjectAttachment& attachment, qreal column, std::optional<double> liveWidth);
    static QSizeF mediaSize(const Media& media, qreal column, std::optional<double> liveWidth);
    // The width a picture or video fills at 100 %: the column, or a picture's
    // own width where that is narrower.
    static qreal fullWidth(const Media& media, const std::optional<QString>& directory, qreal column);
    // The symbol of a file's kind, by the extension of its name.
    static QString iconName(QStringView fileName);
    // The symbol in two tones; false when there is no such symbol.
    static bool drawSymbol(QPainter& painter, const QRectF& box, const QString& name);

private:
    std::weak_ptr<MediaImages::Cache> m_pictures;
    qreal m_column = initialColumn;
};

} // namespace velto
