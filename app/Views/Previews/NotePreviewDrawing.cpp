#include "app/Views/Previews/NotePreviewDrawing.h"
#include "app/Editor/MediaImages.h"
#include "app/Editor/NoteLayoutManager.h"
#include "app/Editor/ObjectCell.h"
#include "core/Codec.h"
#include "core/Styler.h"
#include "platform/TextStorage.h"
#include "core/Theme.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace velto {

namespace {

// The column of the editor a thumbnail shows, 4 in from the page's left edge.
constexpr qreal kColumn = 392;
constexpr qreal kColumnInset = 4;
// The bottom of the picture fades out over this many points, at most half its height.
constexpr qreal kFade = 28;
// The sizes a picture in a thumbnail can be asked for at: it is drawn at most 512 pixels long.
constexpr int kPictureBuckets[] = {256, 512};

void fadeBottom(QImage& image, PreviewSize size)
{
    const qreal fade = std::min(kFade * size.scale, size.height * 0.5);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    QLinearGradient gradient(0, size.height, 0, size.height - fade);
    gradient.setColorAt(0, QColor(0, 0, 0, 255));
    gradient.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(0, size.height - fade, size.width, fade), gradient);
}

// Puts the thread's thumbnail context in place for as long as it lives.
class DrawingPictures {
public:
    explicit DrawingPictures(PreviewRendering::Context& context)
        : m_saved(std::exchange(PreviewRendering::current(), &context))
    {
    }
    ~DrawingPictures() { PreviewRendering::current() = m_saved; }
    DrawingPictures(const DrawingPictures&) = delete;
    DrawingPictures& operator=(const DrawingPictures&) = delete;

private:
    PreviewRendering::Context* m_saved;
};

int scaled(qreal points, qreal scale)
{
    return std::max(int(std::round(points * scale)), 1);
}

} // namespace

PreviewSize::PreviewSize(qreal widthPoints, qreal heightPoints, qreal scale)
    : width(scaled(widthPoints, std::max<qreal>(scale, 1)))
    , height(scaled(heightPoints, std::max<qreal>(scale, 1)))
    , scale(std::max<qreal>(scale, 1))
{
}

PreviewSize PreviewSize::pixels(int width, int height, double scale)
{
    PreviewSize size;
    size.width = std::max(width, 1);
    size.height = std::max(height, 1);
    size.scale = std::max(scale, 1.0);
    return size;
}

NotePreviewDrawing NotePreviewDrawing::of(const RichDocument& excerpt,
    const std::optional<AttachmentFiles>& files, const Theme::Look& look, PreviewSize size,
    Scheduler& scheduler, MediaImages::Cache& pictures)
{
    // Fonts are registered before any other thread lays text out.
    BundledFonts::registerFonts();
    NotePreviewDrawing drawing;
    drawing.excerpt = excerpt;
    drawing.look = look;
    drawing.size = size;
    drawing.scheduler = &scheduler;
    drawing.pictures.screenScale = MediaImages::screenScale();
    if (!files)
        return drawing;
    drawing.directory = files->directory();
    // The picture cache lives on this thread: what it holds is handed over now.
    for (const Paragraph& paragraph : excerpt.paragraphs) {
        if (!paragraph.media || paragraph.media->type == MediaType::file
            || !AttachmentFiles::isSafe(paragraph.media->file))
            continue;
        const QString path = files->directory() + u'/' + paragraph.media->file;
        const bool video = paragraph.media->type == MediaType::video;
        for (const int bucket : kPictureBuckets)
            if (const std::optional<MediaImages::Status> status = pictures.known(path, bucket))
                drawing.pictures.known.append({{path, video, bucket}, *status});
    }
    return drawing;
}

NotePreviewDrawn drawNotePreview(NotePreviewDrawing drawing)
{
    const Theme::ThreadLook look(drawing.look);
    const DrawingPictures pictures(drawing.pictures);
    const PreviewSize size = drawing.size;

    // A plain copy, styled here with its own attachment folder: no editor can attach to it.
    PlainTextStorage storage;
    storage.beginEditing({TextStorage::Change::Kind::reloaded});
    storage.replaceCharacters({0, 0}, Codec::attributed(drawing.excerpt));
    Styler::restyle(storage, {0, storage.length()}, drawing.directory, ObjectCell::factory());
    storage.endEditing();
    NoteLayoutManager layout(*drawing.scheduler);
    layout.setContainerWidth(kColumn);
    layout.setTextStorage(&storage);

    const qreal k = size.width / notePreviewPageWidth;
    // Only what falls on the first page is laid out and drawn.
    const QRectF page(0, 0, notePreviewPageWidth, size.height / k);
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
    return {image, drawing.pictures.wanted};
}

} // namespace velto
