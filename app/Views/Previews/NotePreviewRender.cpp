#include "app/Editor/NoteLayoutManager.h"
#include "app/Editor/ObjectCell.h"
#include "app/Views/Previews/NotePreview.h"
#include "core/Codec.h"
#include "core/NoteTextStorage.h"
#include "core/Theme.h"

#include <QLinearGradient>
#include <QPainter>

namespace velto {

namespace {

// The column of the editor a thumbnail shows, 4 in from the page's left edge.
constexpr qreal kColumn = 392;
constexpr qreal kColumnInset = 4;
// The bottom of the picture fades out over this many points, at most half its height.
constexpr qreal kFade = 28;

void fadeBottom(QImage& image, NotePreview::Size size)
{
    const qreal fade = std::min(kFade * size.scale, size.height * 0.5);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    QLinearGradient gradient(0, size.height, 0, size.height - fade);
    gradient.setColorAt(0, QColor(0, 0, 0, 255));
    gradient.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(0, size.height - fade, size.width, fade), gradient);
}

} // namespace

QImage NotePreview::render(const RichDocument& excerpt, const std::optional<AttachmentFiles>& files, bool dark,
    Size size, const QString& id, bool* missing)
{
    ++m_renders;
    const Theme::DrawingAppearance appearance(dark);
    // The object cells of this note call back here once a missing picture has arrived.
    PreviewRendering::invalidate() = m_lifetime.bind([this](const QString& id) { invalidate(id); });
    PreviewRendering::renderingID() = id;
    PreviewRendering::renderMissing() = false;

    // The storage restyles with its own attachment folder, so the editors' stays as it is.
    NoteTextStorage storage;
    if (files)
        storage.attachmentDirectory = files->directory();
    storage.replaceCharacters({0, 0}, Codec::attributed(excerpt));
    NoteLayoutManager layout(m_scheduler);
    layout.setContainerWidth(kColumn);
    layout.setTextStorage(&storage);

    const qreal k = size.width / pageWidth;
    // Only what falls on the first page is laid out and drawn.
    const QRectF page(0, 0, pageWidth, size.height / k);
    layout.ensureLayout(page);
    const TextRange visible = layout.characterRange(page);

    QImage image(size.width, size.height, QImage::Format_RGBA8888_Premultiplied);
    if (!image.isNull()) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        painter.scale(k, k);
        painter.setClipRect(page);
        layout.draw(painter, visible, QPointF(kColumnInset, 0));
        painter.end();
        fadeBottom(image, size);
        image.setDevicePixelRatio(size.scale);
    }

    layout.setTextStorage(nullptr);
    if (missing)
        *missing = PreviewRendering::renderMissing();
    PreviewRendering::renderingID().reset();
    return image;
}

} // namespace velto
