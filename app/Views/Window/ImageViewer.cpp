/*
 * Shows one picture over its parent widget, from decoding it on a pool thread to fading out and
 * deleting itself. When built by present(), a close key, the button or a backdrop click only runs
 * m_close, which clears the model's URL; viewerURLChanged then leads to leave(). The tween
 * m_appear drives both fades and, once a leaving viewer has stopped moving, its deletion. Reads
 * may overlap, so load() numbers them and only the newest one may set the picture.
 */
#include "app/Views/Window/ImageViewer.h"

#include "app/Editor/MediaImages.h"
#include "app/Kit/Accessible.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Lightbox.h"
#include "app/Kit/Panels.h"
#include "app/Model/WindowModel.h"

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

struct ViewerText {
    Q_DECLARE_TR_FUNCTIONS(ImageViewer)
};

} // namespace

QRectF ImageViewer::fitted(QSizeF imageSize, const QRectF& area)
{
    // A picture not yet decoded has no size and ends here. pictureRect() then contains no point,
    // so a left click anywhere in the viewer closes it.
    if (imageSize.isEmpty() || area.isEmpty())
        return {};
    QSizeF size = imageSize;
    // 4000 x 3000 in an area of 1000 x 600 becomes 800 x 600 and starts 100 from the left; 300 x
    // 200 keeps its size.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

ImageViewer::ImageViewer(const QString& path, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_close(std::move(close))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(ViewerText::tr("Image"));
    Accessible::setRole(this, QAccessible::Dialog);
    Accessible::setModal(this);
    // This is the viewer's own close(), which hides QWidget::close() and asks the owner rather
    // than closing the widget.
    m_closeButton = Lightbox::makeCloseButton([this] { this->close(); }, this);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    placeButton();
    // Deletion waits for the event loop because this runs from m_appear, a member that would be
    // destroyed along with the viewer.
    m_appear.onChange = [this] {
        Panels::fadeWhileMoving(this, m_appear);
        if (m_leaving && !m_appear.isRunning())
            deleteLater();
    };
    setPath(path);
}

ImageViewer* ImageViewer::present(QWidget* parent, WindowModel& model)
{
    const std::optional<QUrl> url = model.viewerURL();
    if (!url)
        return nullptr;
    // The viewer may outlive the model; the pointer is null by then and closing does nothing.
    const QPointer<WindowModel> bound(&model);
    auto* viewer = new ImageViewer(url->toLocalFile(), [bound] {
        if (bound)
            bound->setViewerURL(std::nullopt);
    }, parent);
    connect(&model, &WindowModel::viewerURLChanged, viewer, [viewer, bound] {
        if (!bound)
            return;
        if (const auto& now = bound->viewerURL())
            viewer->setPath(now->toLocalFile());
        else
            viewer->leave();
    });
    viewer->show();
    viewer->raise();
    return viewer;
}

void ImageViewer::setPath(const QString& path)
{
    // After a failed read the image is null and nothing is loading, so asking for the same path
    // tries again.
    if (path == m_path && (m_loading || !m_image.isNull()))
        return;
    m_path = path;
    m_image = QImage();
    update();
    load();
}

void ImageViewer::load()
{
    // If a second path is set during the first read, read 1 ends with m_generation at 2 and leaves
    // m_loading and m_image to read 2.
    const quint64 generation = ++m_generation;
    m_loading = true;
    // QPromise cannot be copied, so the task shares it by pointer and keeps it alive until the
    // read is done.
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    // The watcher is the viewer's child, so a viewer closed while the file is
    // still being read never hears of it.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return; // another file was asked for meanwhile
        m_loading = false;
        m_image = watcher->future().resultCount() > 0 ? watcher->result() : QImage();
        update();
    });
    // Set after connecting, so that a read that ends quickly is not missed. The task below
    // captures no part of the viewer, which may be deleted meanwhile.
    watcher->setFuture(promise->future());
    // The reader refuses pictures that would take too much memory; HEIF and
    // AVIF go the way the editor decodes them.
    QThreadPool::globalInstance()->start([promise, path = m_path] {
        promise->addResult(path.isEmpty() ? QImage() : MediaImages::thumbnail(path, decodeSide));
        promise->finish();
    });
}

QRectF ImageViewer::pictureRect() const
{
    const QSizeF size = m_image.deviceIndependentSize();
    return fitted(size, QRectF(rect()).adjusted(margin, margin, -margin, -margin));
}

void ImageViewer::close()
{
    if (m_leaving)
        return;
    // The owner may delete the viewer while closing it.
    if (const auto close = m_close)
        close();
}

void ImageViewer::leave()
{
    if (m_leaving)
        return;
    // Set before the tween starts, since onChange deletes the viewer only when this is true. From
    // here on clicks go to what lies beneath.
    m_leaving = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_focusReturn.giveBack(this);
    const auto curve = Motion::unlessReduced(this, fade);
    // With no fade to run, onChange could not be relied on to delete the viewer.
    if (!curve || !isVisible()) {
        deleteLater();
        return;
    }
    m_appear.animateTo(0, curve);
}

void ImageViewer::placeButton()
{
    Lightbox::placeCloseButton(*m_closeButton);
}

bool ImageViewer::event(QEvent* event)
{
    if (Lightbox::swallowsZoom(*event))
        return true;
    if (event->type() == QEvent::LayoutDirectionChange)
        placeButton();
    return QWidget::event(event);
}

bool ImageViewer::eventFilter(QObject* watched, QEvent* event)
{
    Lightbox::followParent(*this, watched, *event);
    return QWidget::eventFilter(watched, event);
}

void ImageViewer::wheelEvent(QWheelEvent* event)
{
    // Accepted so that scrolling does not travel on to the parent.
    event->accept();
}

void ImageViewer::keyPressEvent(QKeyEvent* event)
{
    if (m_leaving) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (Lightbox::isCloseKey(*event)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Acts on release, and only inside the viewer, so a press can still be called off by dragging out
// of it.
void ImageViewer::mouseReleaseEvent(QMouseEvent* event)
{
    // Around the picture is backdrop.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && !pictureRect().contains(event->position()))
        close();
}

void ImageViewer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Lightbox::backdrop());
    if (m_image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), m_image);
}

void ImageViewer::resizeEvent(QResizeEvent* event)
{
    placeButton();
    QWidget::resizeEvent(event);
}

void ImageViewer::showEvent(QShowEvent* event)
{
    // A viewer on its way out must not fade in again. take() comes before setFocus() below, while
    // the keyboard is still where it was.
    if (!m_leaving) {
        m_appear.animateTo(1, Motion::unlessReduced(this, fade));
        Panels::fadeWhileMoving(this, m_appear);
        m_focusReturn.take(this);
    }
    setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

} // namespace velto
