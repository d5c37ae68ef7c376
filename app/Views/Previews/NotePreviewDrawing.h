#pragma once

#include "app/Editor/ObjectCell.h"
#include "core/Attachments.h"
#include "core/Document.h"
#include "core/Theme.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace velto {

class Scheduler;

// A thumbnail's size in pixels.
struct PreviewSize {
    int width = 1;
    int height = 1;
    // Pixels per point, never below 1.
    double scale = 1;

    PreviewSize() = default;
    // From a size in points and the display's pixels per point.
    PreviewSize(qreal widthPoints, qreal heightPoints, qreal scale);
    static PreviewSize pixels(int width, int height, double scale);

    bool operator==(const PreviewSize&) const = default;
};

// All one thumbnail's drawing reads, as values, so that any thread can draw it.
struct NotePreviewDrawing {
    RichDocument excerpt;
    std::optional<QString> directory;
    Theme::Look look;
    PreviewSize size;
    PreviewRendering::Context pictures;
    Scheduler* scheduler = nullptr;

    // Copies what drawing needs, on the main thread: the picture cache lives
    // there, so what it already holds is handed over now.
    static NotePreviewDrawing of(const RichDocument& excerpt, const std::optional<AttachmentFiles>& files,
        const Theme::Look& look, PreviewSize size, Scheduler& scheduler, MediaImages::Cache& pictures);
};

struct NotePreviewDrawn {
    QImage image;
    // The pictures it lacked.
    QList<PreviewRendering::Picture> wanted;
};

// The beginning of the excerpt laid out by the editor's own layout and
// styling, on the page a thumbnail shows, its bottom edge faded out.
NotePreviewDrawn drawNotePreview(NotePreviewDrawing drawing);

// The page a thumbnail shows is this wide whatever the card's width.
inline constexpr qreal notePreviewPageWidth = 400;

} // namespace velto
