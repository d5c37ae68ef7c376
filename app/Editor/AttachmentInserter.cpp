/*
 * Turns chosen files and pasted pictures into objects in the open note. Measuring runs on a pool
 * thread, and the result is posted back through the scheduler, where the engine inserts it. The
 * generation, raised whenever the attachment store changes, is taken at the start and compared
 * before insertion, so a slow measurement can't land in another note. Files are added to the store
 * after measuring, but image bytes before it, because measuring needs a path.
 */
#include "app/Editor/AttachmentInserter.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/MediaImages.h"
#include "app/Kit/FileDialogs.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QThreadPool>

namespace velto {

namespace {

// What the pool thread learns about one path; ratio stays empty if it couldn't be measured.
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
        probes.push_back({path, type, MediaImages::ratio(path, type)});
    }
    return probes;
}

} // namespace

AttachmentInserter::AttachmentInserter(EditorTextView& view, EditingEngine& engine, Scheduler& scheduler)
    : m_view(view)
    , m_engine(engine)
    , m_scheduler(scheduler)
{
}

void AttachmentInserter::setFiles(std::shared_ptr<AttachmentFiles> files)
{
    // Setting the same store again leaves the generation as it is, so insertions under way still
    // arrive.
    if (files == m_files)
        return;
    m_files = std::move(files);
    ++m_generation;
}

void AttachmentInserter::insert(const QStringList& paths)
{
    if (!m_files || paths.isEmpty())
        return;
    // The shared pointer keeps this store alive for the work even if the view moves to another
    // one.
    const std::shared_ptr<AttachmentFiles> files = m_files;
    const quint64 generation = m_generation;
    Scheduler& scheduler = m_scheduler;
    const Scheduler::Context context(m_lifetime);
    // On the pool thread just the captured copies and the scheduler are used; the members are
    // first touched in the posted step.
    QThreadPool::globalInstance()->start([this, &scheduler, context, paths, files, generation] {
        std::vector<Probe> probes = probe(paths);
        scheduler.post(context, [this, probes = std::move(probes), files, generation] {
            // Another note came into the view meanwhile: the files are not its own.
            if (generation != m_generation)
                return;
            QList<Paragraph> objects;
            for (const Probe& p : probes) {
                // A file the store doesn't take is left out, and the rest still go in together, in
                // the order given.
                if (auto paragraph = files->add(p.path, p.type, p.ratio))
                    objects.append(std::move(*paragraph));
            }
            m_engine.insertObjects(objects);
        });
    });
}

void AttachmentInserter::insertImage(const QByteArray& data, const QString& name)
{
    if (!m_files)
        return;
    const std::shared_ptr<AttachmentFiles> files = m_files;
    std::optional<Paragraph> paragraph = files->add(data, name, MediaType::image, std::nullopt);
    if (!paragraph || !paragraph->media)
        return;
    // The store decides the file's name, so its path is asked for after adding.
    const std::optional<QString> path = files->path(paragraph->media->file);
    if (!path)
        return;
    const quint64 generation = m_generation;
    Scheduler& scheduler = m_scheduler;
    const Scheduler::Context context(m_lifetime);
    QThreadPool::globalInstance()->start(
        [this, &scheduler, context, path = *path, paragraph = *paragraph, generation] {
            std::optional<double> ratio = MediaImages::ratio(path, MediaType::image);
            scheduler.post(context, [this, paragraph, ratio, generation]() mutable {
                if (generation != m_generation)
                    return;
                // The paragraph was made before the ratio was known, so its media is replaced by a
                // copy that carries it.
                Media media = *paragraph.media;
                media.ratio = ratio;
                paragraph.media = media;
                m_engine.insertObjects({paragraph});
            });
        });
}

void AttachmentInserter::choose()
{
    // Free-standing rather than over the window; the view may be gone when it answers.
    QFileDialog* dialog
        = FileDialogs::make(nullptr, EditorTextView::tr("Insert"), FileRequest::Kind::openFiles);
    dialog->setLabelText(QFileDialog::Accept, EditorTextView::tr("Insert"));
    // The view as context ends the connection with the view, though the dialog has no parent and
    // can outlast it.
    QObject::connect(
        dialog, &QFileDialog::filesSelected, &m_view, [this](const QStringList& paths) { insert(paths); });
    dialog->show();
}

std::optional<AttachmentInserter::Pasted> AttachmentInserter::onPasteboard(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    QList<QUrl> files;
    for (const QUrl& url : data->urls()) {
        // Web links are passed over, so a copied link alone doesn't count as a file.
        if (url.isLocalFile())
            files.append(url);
    }
    if (!files.isEmpty())
        return Pasted {files, {}};
    if (data->hasText())
        return std::nullopt;
    // PNG is tried first, then TIFF.
    QByteArray picture = data->data(QStringLiteral("image/png"));
    if (picture.isEmpty())
        picture = data->data(QStringLiteral("image/tiff"));
    // A picture put there by this process is held as an image, not as bytes.
    const QImage image = !picture.isEmpty() ? QImage::fromData(picture)
        : data->hasImage()                  ? qvariant_cast<QImage>(data->imageData())
                                            : QImage();
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Whatever the source format, the result is encoded again as PNG: a TIFF comes out as PNG
    // bytes too.
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return Pasted {{}, png};
}

} // namespace velto
