/*
 * Brings pictures and files into the note as object paragraphs, and stores how an object is
 * aligned and how wide it is shown. Chosen paths are probed on a pool thread and come back through
 * the scheduler to be added to the note's attachment files. Picture bytes are added first, and
 * only their ratio is worked out on the pool. Both ways end in insertObjects, which does the edit
 * and places the caret. Work that comes back carries the attachment generation it set out with,
 * and is dropped if that has changed.
 */
#include "app/Editor/EditorTextView.h"
#include "app/Editor/MediaImages.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QThreadPool>

#include <cmath>

namespace velto {

namespace {

struct Probe {
    QString path;
    MediaType type = MediaType::file;
    std::optional<double> ratio;
};

// Only regular files are copied: a folder, a pipe or a device is skipped.
std::vector<Probe> probe(const QStringList& paths)
{
    std::vector<Probe> probes;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        const MediaType type = MediaTypes::forFile(info.fileName());
        // Worked out here, on the pool thread, so the ratio is at hand when the paragraph is made.
        probes.push_back({path, type, MediaImages::ratio(path, type)});
    }
    return probes;
}

} // namespace

void EditorTextView::setAttachmentFiles(std::shared_ptr<AttachmentFiles> files)
{
    // Setting the same files again must not raise the generation, or inserts still under way would
    // be dropped.
    if (files == m_attachmentFiles)
        return;
    m_attachmentFiles = std::move(files);
    ++m_attachmentGeneration;
    m_storage->attachmentDirectory
        = m_attachmentFiles ? std::optional(m_attachmentFiles->directory()) : std::nullopt;
}

std::optional<QRectF> EditorTextView::objectRect(TextRange paragraph)
{
    if (paragraph.length <= 0 || paragraph.location >= m_storage->length())
        return std::nullopt;
    const std::optional<QRectF> rect = m_layout->objectRect(paragraph.location);
    // A rectangle without width is answered like no rectangle, so callers need a single test.
    if (!rect || rect->width() <= 0)
        return std::nullopt;
    // The layout answers in container coordinates; callers compare the result with viewport
    // points.
    return rect->translated(containerOrigin());
}

std::optional<TextRange> EditorTextView::objectParagraph(QPointF point)
{
    if (m_storage->length() == 0)
        return std::nullopt;
    const qsizetype index = m_layout->characterAt(toContainer(point)).index;
    const TextRange paragraph = paragraphRange(index);
    if (!objectKind(paragraph))
        return std::nullopt;
    // The character found for a point need not lie under it, so the object's rectangle decides,
    // with 4 pixels to spare on each side.
    const std::optional<QRectF> rect = objectRect(paragraph);
    if (!rect || !rect->adjusted(-4, -4, 4, 4).contains(point))
        return std::nullopt;
    return paragraph;
}

void EditorTextView::insertObjects(const QList<Paragraph>& objects)
{
    if (!m_editable || objects.isEmpty())
        return;
    const qsizetype length = m_storage->length();
    // A caret after the last character is taken back to it: length 10 and caret 10 look up the
    // paragraph holding index 9. An empty text gives 0.
    const TextRange current
        = paragraphRange(std::min(selectedRange().location, std::max<qsizetype>(length - 1, 0)));
    const BlockAttrs currentBlock = block(current);
    const bool emptyBody = current.length == 1 && currentBlock.kind == BlockKind::body && !currentBlock.media;
    // A paragraph at 5 with length 4 puts the objects at 9. An empty body line at 5 puts them at
    // 5, ahead of its own newline, which then serves as the text line under them.
    const qsizetype at = emptyBody ? current.location : current.location + current.length;

    AttributedString inserted = Codec::attributed(RichDocument(objects));
    // Measured before the extra newline is added, so the caret lands at the start of that line and
    // not after it.
    const qsizetype objectsLength = inserted.length();
    // The objects are always followed by a text paragraph.
    if (at >= length || (!emptyBody && objectKind(paragraphRange(at))))
        inserted.append(AttributedString(QStringLiteral("\n"), BlockAttrs().attributes()));
    if (!shouldChangeText(TextRange {at, 0}, inserted.string()))
        return;
    m_storage->replaceCharacters({at, 0}, inserted);
    didChangeText();
    // Two objects of two characters each, put in at 9, leave the caret at 13. The bound keeps it
    // from going past the last character.
    const qsizetype caret = std::min(std::max<qsizetype>(m_storage->length() - 1, 0), at + objectsLength);
    setSelectedRange({caret, 0});
    m_undo.setSelectionAfter(selectedRange());
    m_undo.setActionName(tr("Insert"));
    // The objects are shown with the caret's line under them, not just the
    // caret; of objects taller than the window, the part above the caret.
    scrollRangeToVisible({at, std::min(caret + 1, m_storage->length()) - at});
    scrollRangeToVisible({caret, 0});
}

void EditorTextView::insertAttachments(const QStringList& paths)
{
    if (!m_attachmentFiles || paths.isEmpty())
        return;
    // The worker gets its own copies: the members can change while it runs, and the shared pointer
    // keeps these files alive until the insert is done.
    const std::shared_ptr<AttachmentFiles> files = m_attachmentFiles;
    const quint64 generation = m_attachmentGeneration;
    Scheduler& scheduler = m_scheduler;
    const Scheduler::Context context(m_lifetime);
    QThreadPool::globalInstance()->start([this, &scheduler, context, paths, files, generation] {
        std::vector<Probe> probes = probe(paths);
        scheduler.post(context, [this, probes = std::move(probes), files, generation] {
            // Another note came into the view meanwhile: the files are not its own.
            if (generation != m_attachmentGeneration)
                return;
            QList<Paragraph> objects;
            for (const Probe& p : probes) {
                // A file that gives no paragraph is left out and the others still go in. With none
                // left, insertObjects returns at once.
                if (auto paragraph = files->add(p.path, p.type, p.ratio))
                    objects.append(std::move(*paragraph));
            }
            insertObjects(objects);
        });
    });
}

void EditorTextView::insertImage(const QByteArray& data, const QString& name)
{
    if (!m_attachmentFiles)
        return;
    const std::shared_ptr<AttachmentFiles> files = m_attachmentFiles;
    // Stored without a ratio for now: the ratio is read from the stored file, so that has to exist
    // first.
    std::optional<Paragraph> paragraph = files->add(data, name, MediaType::image, std::nullopt);
    if (!paragraph || !paragraph->media)
        return;
    const std::optional<QString> path = files->path(paragraph->media->file);
    if (!path)
        return;
    const quint64 generation = m_attachmentGeneration;
    Scheduler& scheduler = m_scheduler;
    const Scheduler::Context context(m_lifetime);
    QThreadPool::globalInstance()->start(
        [this, &scheduler, context, path = *path, paragraph = *paragraph, generation] {
            std::optional<double> ratio = MediaImages::ratio(path, MediaType::image);
            scheduler.post(context, [this, paragraph, ratio, generation]() mutable {
                if (generation != m_attachmentGeneration)
                    return;
                Media media = *paragraph.media;
                media.ratio = ratio;
                paragraph.media = media;
                insertObjects({paragraph});
            });
        });
}

void EditorTextView::chooseAttachments()
{
    // Free-standing rather than over the window; the view may be gone when it answers.
    auto* dialog = new QFileDialog(nullptr, tr("Insert"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setLabelText(QFileDialog::Accept, tr("Insert"));
    connect(dialog, &QFileDialog::filesSelected, this,
        [this](const QStringList& paths) { insertAttachments(paths); });
    dialog->show();
}

std::optional<EditorTextView::PastedAttachments> EditorTextView::attachmentsOnPasteboard(
    const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    QList<QUrl> files;
    for (const QUrl& url : data->urls()) {
        // Web addresses are passed over; where there is nothing else, the text or the picture
        // below decides.
        if (url.isLocalFile())
            files.append(url);
    }
    if (!files.isEmpty())
        return PastedAttachments {files, {}};
    // Text goes before a picture: data holding both is answered as no attachment.
    if (data->hasText())
        return std::nullopt;
    QByteArray picture = data->data(QStringLiteral("image/png"));
    if (picture.isEmpty())
        picture = data->data(QStringLiteral("image/tiff"));
    // A picture put there by this process is held as an image, not as bytes.
    const QImage image = !picture.isEmpty() ? QImage::fromData(picture)
        : data->hasImage()                  ? qvariant_cast<QImage>(data->imageData())
                                            : QImage();
    if (image.isNull())
        return std::nullopt;
    // Whatever format the picture came in, PNG bytes go out.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return PastedAttachments {{}, png};
}

void EditorTextView::commitAlignment(std::optional<MediaAlign> align, TextRange paragraph)
{
    mutateAttributes({paragraph}, tr("Align"), [&](TextStorage& storage) {
        // Centred is stored as no alignment at all.
        if (align)
            storage.addAttribute(paragraph, Keys::mediaAlign, MediaAligns::toString(*align));
        else
            storage.removeAttribute(paragraph, Keys::mediaAlign);
    });
}

void EditorTextView::commitWidth(double fraction, TextRange paragraph)
{
    mutateAttributes({paragraph}, tr("Resize"), [&](TextStorage& storage) {
        // From 0.995 up the width counts as full and no value is stored. Below that three decimals
        // are kept, so 0.33349 becomes 0.333.
        if (fraction >= 0.995)
            storage.removeAttribute(paragraph, Keys::mediaWidth);
        else
            storage.addAttribute(paragraph, Keys::mediaWidth, std::round(fraction * 1000) / 1000);
    });
}

} // namespace velto
