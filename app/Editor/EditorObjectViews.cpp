/*
 * Opens, previews and plays the objects in the note, and keeps the player and the media chrome
 * over the object they belong to. An object is reached through its paragraph, and opened or played
 * only when its file is on disk. The player and the chrome are widgets apart from the text, so
 * placeVideo and updateChrome have to run again whenever the text, the layout or the scroll
 * position changes. The layout is told which object is playing each time the player starts, moves
 * or stops.
 */
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FilePreview.h"
#include "app/Editor/InlineVideo.h"
#include "app/Editor/MediaChrome.h"

#include <QFileInfo>
#include <QMainWindow>

namespace velto {

MediaChromeView* EditorTextView::chrome() const
{
    return m_chrome;
}

FilePreview* EditorTextView::preview() const
{
    // A preview on its way out still exists for a while but counts as closed.
    return m_preview && !m_preview->isLeaving() ? m_preview.data() : nullptr;
}

std::optional<TextRange> EditorTextView::findObject(const QString& file, qsizetype near) const
{
    const QString& text = m_storage->string();
    std::optional<TextRange> nearest;
    for (qsizetype at = text.indexOf(QChar(Codec::objectUnit)); at >= 0;
         at = text.indexOf(QChar(Codec::objectUnit), at + 1)) {
        const TextRange paragraph = paragraphRange(at);
        const std::optional<BlockAttrs> block = objectKind(paragraph);
        if (!block || !block->media || block->media->file != file)
            continue;
        // The match closest to near wins: with the file at 10 and 40 and near at 30, the one at
        // 40. On a tie the earlier one stays, as the test is strict.
        if (!nearest || std::abs(paragraph.location - near) < std::abs(nearest->location - near))
            nearest = paragraph;
    }
    return nearest;
}

namespace {

// The object's media and the path of its file, when the file is here.
std::optional<std::pair<Media, QString>> presentMedia(const std::optional<BlockAttrs>& block,
                                                      const AttachmentFiles* files)
{
    if (!block || !block->media || !files)
        return std::nullopt;
    const std::optional<QUrl> url = files->url(block->media->file);
    // A known address is not enough: the file itself has to be there.
    if (!url || !QFileInfo(url->toLocalFile()).isFile())
        return std::nullopt;
    return std::pair {*block->media, url->toLocalFile()};
}

} // namespace

void EditorTextView::open(TextRange paragraph)
{
    const auto present = presentMedia(objectKind(paragraph), m_attachmentFiles.get());
    if (!present)
        return;
    // Images go to the callback; all else, videos included, opens in the preview.
    if (present->first.type == MediaType::image) {
        if (onOpenImage)
            onOpenImage(QUrl::fromLocalFile(present->second));
        return;
    }
    previewFile(present->second, objectRect(paragraph));
}

void EditorTextView::previewFile(const QString& path, std::optional<QRectF> from)
{
    // A second open while a preview shows closes it, whichever file it is.
    if (m_preview && !m_preview->isLeaving()) {
        m_preview->leave();
        m_preview = nullptr;
        return;
    }
    // Over the window's content, as the image viewer is, and not its menu bar.
    QWidget* host = window();
    if (auto* main = qobject_cast<QMainWindow*>(host); main && main->centralWidget())
        host = main->centralWidget();
    // The rectangle comes in viewport coordinates, while the preview is placed in its host.
    if (from)
        from = QRectF(viewport()->mapTo(host, from->topLeft()), from->size());
    m_preview = new FilePreview(path, from, host);
    m_preview->show();
    m_preview->raise();
}

void EditorTextView::play(TextRange paragraph)
{
    const std::optional<BlockAttrs> block = objectKind(paragraph);
    const auto present = presentMedia(block, m_attachmentFiles.get());
    if (!present || present->first.type != MediaType::video)
        return;
    const std::optional<QRectF> rect = objectRect(paragraph);
    if (!rect)
        return;
    // The old player goes before the new one is made, so the view never holds two.
    stopVideo();
    m_video = InlineVideo::start(present->second, present->first.file, paragraph.location, viewport());
    if (!m_video)
        return;
    m_video->place(paragraph.location, *rect);
    // Told only once a player exists, so a failed start leaves no object marked as playing.
    m_layout->setPlayingObject(paragraph.location);
}

void EditorTextView::stopVideo()
{
    m_video.reset();
    m_layout->setPlayingObject(std::nullopt);
}

void EditorTextView::placeVideo()
{
    if (!m_video)
        return;
    // The object is found again by its file, so text changed above it, here
    // or by others, moves the player with it.
    const std::optional<TextRange> paragraph = findObject(m_video->file(), m_video->index());
    const std::optional<QRectF> rect = paragraph ? objectRect(*paragraph) : std::nullopt;
    // The object was deleted or has no place in the layout: either way the player has nowhere to
    // go.
    if (!rect) {
        stopVideo();
        return;
    }
    m_video->place(paragraph->location, *rect);
    m_layout->setPlayingObject(paragraph->location);
}

void EditorTextView::updateChrome()
{
    // Layout changes and scrolling call here too, and would move the chrome in the middle of a
    // drag.
    if (m_chrome && m_chrome->isDragging())
        return;
    std::optional<TextRange> target = selectedObjectParagraph();
    // A picked object goes before a hovered one. The hovered index can outlast a change to the
    // text, hence the bounds.
    if (!target && hoveredObject && *hoveredObject >= 0 && *hoveredObject < m_storage->length())
        target = paragraphRange(*hoveredObject);
    if (target) {
        const std::optional<BlockAttrs> block = objectKind(*target);
        const std::optional<QRectF> rect = objectRect(*target);
        // An object not laid out yet keeps the chrome where it is until it is.
        if (block && block->media && m_editable && !rect && m_chrome)
            return;
        if (block && block->media && block->media->type != MediaType::file && m_editable && rect) {
            if (!m_chrome)
                m_chrome = new MediaChromeView(*this, m_scheduler);
            m_chrome->setParagraph(*target);
            m_chrome->setGeometry(rect->adjusted(-16, -38, 16, 38).toAlignedRect());
            // Whole pixels for the frame, so the media keeps its fractional place.
            const QPointF offset = rect->topLeft() - QPointF(m_chrome->pos());
            // Media starting at x 100.5 gives a frame starting at 84, with the media 16.5 inside
            // it.
            m_chrome->setMediaRect(QRectF(offset, rect->size()), 10);
            m_chrome->show();
            return;
        }
    }
    if (MediaChromeView* chrome = m_chrome) {
        // Let go of first, so a later call makes a new chrome while this one is still hiding.
        m_chrome = nullptr;
        chrome->hide([chrome = QPointer<MediaChromeView>(chrome)] {
            if (chrome)
                chrome->deleteLater();
        });
    }
}

} // namespace velto
