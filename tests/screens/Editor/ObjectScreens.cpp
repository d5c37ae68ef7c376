#include "Screens.h"
#include "support/NoteTextEdits.h"
#include "support/OwnedText.h"

#include "app/Editor/AttachmentToolbar.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/InlineVideo.h"
#include "app/Editor/MediaChrome.h"
#include "app/Editor/MediaImages.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Lightbox.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Motion.h"
#include "core/Codec.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

// The note's attachment folder, made once for the run: a photo, a short
// video (when ffmpeg is there to make it) and a document.
const QString& attachmentFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        QImage photo(1200, 800, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 800);
        sky.setColorAt(0, QColor(0x7f, 0xb6, 0xe0));
        sky.setColorAt(1, QColor(0xf3, 0xd9, 0xb1));
        painter.fillRect(photo.rect(), sky);
        painter.setBrush(QColor(0x4a, 0x6b, 0x4f));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(
            QPolygonF({{0, 800}, {0, 520}, {260, 380}, {520, 560}, {820, 330}, {1200, 600}, {1200, 800}}));
        painter.setBrush(QColor(0xff, 0xe9, 0xa8));
        painter.drawEllipse(QPointF(900, 200), 70, 70);
        painter.end();
        photo.save(dir.filePath(u"photo.jpg"_s));
        QFile document(dir.filePath(u"itinerary.pdf"_s));
        document.open(QIODevice::WriteOnly);
        document.write(QByteArray(182'000, 'x'));
        const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
        if (!ffmpeg.isEmpty()) {
            QProcess process;
            process.start(ffmpeg,
                {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                    u"testsrc2=size=640x360:rate=10"_s, u"-t"_s, u"1"_s, u"-pix_fmt"_s, u"yuv420p"_s,
                    dir.filePath(u"clip.mp4"_s)});
            process.waitForFinished(30000);
        }
        return true;
    }();
    Q_UNUSED(made);
    static const QString path = dir.path();
    return path;
}

Media media(
    const QString& file, MediaType type, std::optional<double> ratio, std::optional<double> width = {})
{
    Media m(file, type);
    m.ratio = ratio;
    m.width = width;
    m.name = file;
    m.size = QFileInfo(attachmentFolder() + u'/' + file).size();
    return m;
}

std::unique_ptr<EditorTextView> objectsView(ManualScheduler& scheduler, SpellChecker& spelling)
{
    auto view = EditorTextView::make(scheduler, spelling);
    test::ownText(view->engine(), scheduler)
        ->setAttachments(std::nullopt, ObjectCell::factory(screens::pictures()));
    screens::stillMotion().attach(view.get());
    view->resize(820, 1180);
    view->attachments().setFiles(std::make_shared<AttachmentFiles>(attachmentFolder()));
    Media missing(u"from-the-other-laptop.jpg"_s, MediaType::image);
    missing.name = u"Harbour at dusk.jpg"_s;
    missing.ratio = 3.0;
    const RichDocument document({
        Paragraph(BlockKind::title, 0, false, {Run(u"Weekend by the lake"_s)}),
        Paragraph(BlockKind::body, 0, false, {Run(u"The view from the cabin on the first morning."_s)}),
        Paragraph::attachment(media(u"photo.jpg"_s, MediaType::image, 1.5, 0.6)),
        Paragraph::rule(),
        Paragraph(BlockKind::body, 0, false, {Run(u"A few seconds of the boat ride:"_s)}),
        Paragraph::attachment(media(u"clip.mp4"_s, MediaType::video, 16.0 / 9.0, 0.55)),
        Paragraph::attachment(media(u"itinerary.pdf"_s, MediaType::file, std::nullopt)),
        Paragraph::attachment(missing),
        Paragraph(BlockKind::body, 0, false, {Run(u"Back on Sunday evening."_s)}),
    });
    test::edit(view->engine().textStorage(), {0, view->engine().textStorage().length()},
        Codec::attributed(document));
    view->show();
    return view;
}

// Paints once to ask for the pictures, lets them arrive, then paints for real.
QImage settled(EditorTextView& view)
{
    screens::grab(view);
    screens::pictures()->waitForWorkers(30000);
    QCoreApplication::processEvents();
    return screens::grab(view);
}

// The position of the n-th object character.
qsizetype objectAt(EditorTextView& view, int n)
{
    const QString& text = view.engine().textStorage().string();
    qsizetype at = -1;
    for (int i = 0; i <= n; ++i)
        at = text.indexOf(QChar(Codec::objectUnit), at + 1);
    return at;
}

} // namespace

VELTO_SCREEN(objects_in_a_note)
{
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = objectsView(scheduler, spelling);
    view->engine().setSelectedRange({0, 0});
    return settled(*view);
}

VELTO_SCREEN(objects_selected)
{
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = objectsView(scheduler, spelling);
    // The divider through the file card, so every object shows its selected look.
    const qsizetype from = objectAt(*view, 1);
    const qsizetype to = objectAt(*view, 3) + 1;
    view->engine().setSelectedRange({from, to - from});
    return settled(*view);
}

namespace {

// The photo selected, its chrome faded in; `to` drags its right handle there.
QImage chromeOver(std::optional<qreal> to)
{
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = objectsView(scheduler, spelling);
    const qsizetype at = objectAt(*view, 0);
    // Selected once laid out, as a click on it would.
    settled(*view);
    view->engine().setSelectedRange({at, 1});
    scheduler.advance(0.2);
    MediaChromeView* chrome = view->objects().chrome();
    if (to && chrome) {
        const QRectF media = *view->objectRect({at, 2});
        auto send = [&](QEvent::Type type, QPointF point) {
            const QPointF local = point - QPointF(chrome->pos());
            QMouseEvent event(
                type, local, chrome->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(chrome, &event);
        };
        send(QEvent::MouseButtonPress, {media.right(), media.center().y()});
        send(QEvent::MouseMove, {*to, media.center().y()});
        scheduler.advance(MediaChromeView::frameInterval);
    }
    QImage image = screens::grab(*view);
    view.reset();
    return image;
}

} // namespace

VELTO_SCREEN(media_resize_chrome)
{
    return chromeOver(std::nullopt);
}

VELTO_SCREEN(media_resize_dragging)
{
    return chromeOver(560);
}

namespace {

// The file card opened into its preview over the note, `share` of its
// opening time gone (1 and more: open).
QImage previewOpened(double share)
{
    ManualScheduler scheduler;
    ManualScheduler& clock = screens::stillClock();
    SpellChecker spelling;
    auto view = objectsView(scheduler, spelling);
    view->resize(820, 900);
    settled(*view);
    view->objects().open({objectAt(*view, 3), 2});
    clock.advance(Lightbox::fade.duration * share);
    QImage image = settled(*view);
    // Gone before the next picture, whatever its clock does.
    view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return image;
}

} // namespace

VELTO_SCREEN(file_preview)
{
    return previewOpened(2);
}

VELTO_SCREEN(file_preview_opening)
{
    return previewOpened(0.4);
}

namespace {

// The note with the photo (or the file card) selected and
// its attachment bar faded in, inside a window with its menu overlay.
struct BarScene {
    explicit BarScene(int object)
        : view(objectsView(scheduler, spelling))
    {
        motion.attach(view.get());
        settled(*view);
        at = objectAt(*view, object);
        view->engine().setSelectedRange({at, 1});
        scheduler.advance(0.3);
    }
    ManualScheduler scheduler;
    // The bar fades in on the scene's own clock.
    const MotionContext motion {scheduler};
    SpellChecker spelling;
    std::unique_ptr<EditorTextView> view;
    qsizetype at = 0;
};

} // namespace

VELTO_SCREEN(attachment_bar)
{
    BarScene scene(0);
    return settled(*scene.view);
}

VELTO_SCREEN(attachment_bar_file_focused)
{
    BarScene scene(3);
    // Tab into the bar and on to Save a Copy.
    scene.view->objects().attachmentBarModel().moveFocus(1, false);
    scene.view->objects().attachmentBarModel().moveFocus(3, false);
    return settled(*scene.view);
}

VELTO_SCREEN(attachment_bar_width_menu)
{
    BarScene scene(0);
    KitServices kit(scene.scheduler);
    QWidget window;
    window.resize(scene.view->size());
    MenuController& menus = kit.menus;
    auto* host = new MenuHost(&window, kit);
    scene.view->setParent(&window);
    scene.view->QWidget::move(0, 0);
    window.show();
    host->raise();
    QCoreApplication::processEvents();
    settled(*scene.view);
    const AnchorBox::Place place = scene.view->objects().attachmentBarModel().widthBox.rect();
    menus.present(scene.view->objects().attachmentBarModel().widthMenu(), place.rect, &window);
    scene.scheduler.advance(1);
    QImage image = screens::grab(window);
    scene.view->setParent(nullptr);
    return image;
}

VELTO_SCREEN(media_move_stage)
{
    BarScene scene(0);
    // Half-way through the move of the photo to the end of the line.
    scene.view->objects().attachmentBarModel().activate(AttachmentBarModel::BarItem::alignEnd);
    scene.scheduler.advance(0.05);
    return screens::grab(*scene.view);
}

VELTO_SCREEN(video_controls)
{
    ManualScheduler scheduler;
    SpellChecker spelling;
    auto view = objectsView(scheduler, spelling);
    settled(*view);
    const qsizetype at = objectAt(*view, 2);
    view->layoutManager().ensureLayout(TextRange {0, view->engine().textStorage().length()});
    view->objects().play({at, 2});
    if (InlineVideo* video = view->objects().video()) {
        // A moment into the clip, paused so the picture holds still.
        QElapsedTimer waited;
        waited.start();
        while (video->player().position() < 400 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        video->player().pause();
        // Where it stopped depends on the machine's speed; the picture is
        // taken at one moment of the clip.
        video->player().setPosition(400);
        waited.restart();
        while (video->player().position() != 400 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
    }
    return screens::grab(*view);
}
