#pragma once

#include "core/Styler.h"

#include <QHash>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace velto {

// What other editor parts set to change what the cells draw while an object
// is resized or moved. Main thread only.
namespace ObjectMetrics {
// Width fractions to draw instead of the stored ones, by media file name.
QHash<QString, double>& liveFractions();
// The media file whose object is not drawn while a ghost stands for it.
std::optional<QString>& hiddenFile();
} // namespace ObjectMetrics

// Set by the note thumbnail renderer while it lays a note out off screen:
// the cells then ask for smaller pictures and report those still loading.
namespace PreviewRendering {
// The note being rendered; none while nothing is.
std::optional<QString>& renderingID();
// Set by a cell whose picture is still loading.
bool& renderMissing();
// Asks for the note's thumbnail again once a picture has arrived.
std::function<void(const QString&)>& invalidate();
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

    // The width of the line last offered, at least 60: what full-width media fill.
    qreal column() const { return m_column; }

    QSizeF size(const ObjectAttachment& attachment, qreal column) override;
    void draw(QPainter& painter, const QRectF& frame, const ObjectAttachment& attachment,
        const DrawContext& context) override;

    // The size of an object in a column of that width at the current text scale.
    static QSizeF sizeFor(const ObjectAttachment& attachment, qreal column);
    static QSizeF mediaSize(const Media& media, qreal column);
    // The symbol of a file's kind, by the extension of its name.
    static QString iconName(QStringView fileName);
    // The symbol in two tones; false when there is no such symbol.
    static bool drawSymbol(QPainter& painter, const QRectF& box, const QString& name);

private:
    qreal m_column = initialColumn;
};

} // namespace velto
