/*
 * Runs the controls that stand over media objects in the editor: the attachment bar, the resizing
 * chrome, the inline video player, the file preview and the animation that follows a change of
 * width or alignment. Little is remembered about the object itself; the methods ask the engine for
 * the selected paragraph and the view for its rectangle each time, so the update methods have to
 * be called again when selection or layout changes. Bar commands run through animateMedia, which
 * hides the real media, commits the change and slides a snapshot to the new place. Delayed steps
 * are tied to one lifetime object and check that they still apply before acting.
 */
#include "app/Editor/ObjectChrome.h"
#include "app/Editor/AttachmentToolbar.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FilePreview.h"
#include "app/Editor/InlineVideo.h"
#include "app/Editor/MediaChrome.h"
#include "app/Kit/DialogView.h"
#include "app/Kit/FileDialogs.h"
#include "app/Model/Format.h"
#include "core/StoreFiles.h"
#include "core/Styler.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeDatabase>

#include <cmath>

namespace velto {

// The model exists from the start, while the bar that shows it is made only when first placed.
ObjectChrome::ObjectChrome(EditorTextView& view, EditingEngine& engine, Scheduler& scheduler)
    : m_view(view)
    , m_engine(engine)
    , m_scheduler(scheduler)
    , m_attachmentBarModel(std::make_unique<AttachmentBarModel>())
{
}

ObjectChrome::~ObjectChrome()
{
    // Comes first because the scheduled callbacks capture this object and must not run once it is
    // being taken apart.
    m_lifetime.end();
    // The bar's views read the model, which goes with the members.
    delete m_attachmentBar.data();
}

using ObjectBarItem = AttachmentBarModel::BarItem;

namespace {

// The same figure drives an animation and the timer that cleans up after it, so change them here
// and not at one of the two uses.
constexpr double fadeOutDuration = 0.09;
constexpr double moveDuration = 0.18;
constexpr double reducedMoveDuration = 0.12;

struct SelectedMedia {
    TextRange paragraph;
    Media media;
};

} // namespace

MediaChromeView* ObjectChrome::chrome() const
{
    return m_chrome;
}

AttachmentBarHost* ObjectChrome::attachmentBar() const
{
    return m_attachmentBar;
}

MediaMoveStage* ObjectChrome::mediaMoveStage() const
{
    return m_moveStage;
}

// Brings the bar in line with the selected object: hides it when there is nothing to act on,
// otherwise refreshes the model first and then places it, since its fitting size is read after the
// model is set.
void ObjectChrome::updateAttachmentBar(bool animated)
{
    // Plain updates are ignored while media is moving, so they can't snap the bar out of its own
    // slide; animateMedia makes the one animated call itself.
    if (m_movingAttachment && !animated)
        return;
    const std::optional<TextRange> paragraph = m_engine.selectedObjectParagraph();
    const std::optional<BlockAttrs> block = paragraph ? m_engine.objectKind(*paragraph) : std::nullopt;
    const std::optional<QRectF> media = block && block->media ? m_view.objectRect(*paragraph) : std::nullopt;
    if (m_chrome && m_chrome->isDragging()) {
        // The percent pill comes up at once, where the bar may stand: a fading bar would cover it.
        hideAttachmentBar(true, false);
        return;
    }
    if (!m_engine.isEditable() || !m_view.isVisible() || !media) {
        hideAttachmentBar(true);
        return;
    }
    // Escape or typing dismissed the bar at this paragraph, and it stays away while that paragraph
    // is selected. Only another eligible object clears the mark; losing the selection returns
    // earlier and leaves it set.
    if (barSuppressedAt == paragraph->location) {
        hideAttachmentBar(true);
        return;
    }
    barSuppressedAt.reset();

    const Media& m = *block->media;
    AttachmentBarModel& model = *m_attachmentBarModel;
    model.setAlign(m.align);
    model.setFraction(m.width.value_or(1));
    model.setIsFile(m.type == MediaType::file);
    // One unit of slack, so a rounded width still counts as full.
    model.setFullWidth(media->width() >= m_view.layoutManager().containerWidth() - 1);
    const std::optional<QUrl> url
        = m_view.attachments().files() ? m_view.attachments().files()->url(m.file) : std::nullopt;
    // Saving is offered only when the file is really on disk.
    model.setCanSave(url && QFileInfo(url->toLocalFile()).isFile());
    model.setRtl(Styler::isRTL(m_engine.textStorage().string(), *paragraph, 0));
    // The new object may not offer the item that had the focus, as when going from a picture to a
    // file.
    if (model.focus() && !model.enabledItems().contains(*model.focus()))
        model.setFocus(std::nullopt);

    if (!m_attachmentBar) {
        m_attachmentBar = new AttachmentBarHost(model, m_view.viewport());
        // The model goes with this, after the bar that calls it.
        model.onAlign = [this](std::optional<MediaAlign> align) { barAlign(align); };
        model.onWidth = [this](double fraction) { barWidth(fraction); };
        model.onSave = [this] { barSaveCopy(); };
        model.onDelete = [this] { barDelete(); };
        // Starting hidden makes the first placement take the path for a hidden bar below, which
        // puts it in position before showing it.
        m_attachmentBar->hide();
    }
    AttachmentBarHost* bar = m_attachmentBar;
    // A bar at alpha 0 counts as hidden even while its widget is still shown, so it springs in at
    // the new place instead of sliding there.
    const bool wasHidden = bar->isHidden() || bar->alpha() <= 0;
    const QSize size = bar->fittingSize();
    const int margin = AttachmentBarHost::margin;
    // The host is larger than its visible panel by a margin on every side. Placement works with
    // the panel alone, and the frame below adds the margin back: with a margin of 10, a host 300
    // wide is placed as a panel of 280 and starts 10 to its left.
    const std::optional<AttachmentBarPlacement> placement = AttachmentBarLayout::place(*media,
        QSizeF(size.width() - 2 * margin, size.height() - 2 * margin), QRectF(m_view.viewport()->rect()));
    if (!placement) {
        // Scrolled out of view: the keyboard focus waits for it to come back.
        hideAttachmentBar(false);
        return;
    }
    // Makes any pending hide out of date, so a fade begun earlier can't hide the bar just placed.
    ++m_attachmentBarGeneration;
    const QRect frame(int(std::round(placement->panelOrigin.x())) - margin,
        int(std::round(placement->panelOrigin.y())) - margin, size.width(), size.height());
    bar->raise();
    if (wasHidden) {
        bar->moveTo(frame, std::nullopt);
        bar->show();
        // An animation would go unseen in a hidden window, so the bar is simply made opaque.
        if (m_view.window()->isVisible())
            bar->springIn(Motion::reduceMotion(&m_view));
        else
            bar->setAlpha(1);
    } else if (animated && !Motion::reduceMotion(&m_view) && bar->geometry() != frame) {
        bar->moveTo(frame, Motion::Curve::easeOut(moveDuration));
    } else {
        bar->moveTo(frame, std::nullopt);
        bar->setAlpha(1);
    }
}

// Clearing the focus happens even when the bar is already hidden or was never made. Without a fade
// it goes at once, even in the middle of one.
void ObjectChrome::hideAttachmentBar(bool clearFocus, bool fade)
{
    if (clearFocus && m_attachmentBarModel->focus())
        m_attachmentBarModel->setFocus(std::nullopt);
    AttachmentBarHost* bar = m_attachmentBar;
    if (!bar || bar->isHidden())
        return;
    // A bar already fading out keeps the fade it has, unless it must go at once.
    if (fade && bar->alpha() <= 0)
        return;
    // The timer below keeps this number. If the fade takes 8 and a placement then makes it 9, the
    // timer finds a mismatch and leaves the bar alone.
    const quint64 generation = ++m_attachmentBarGeneration;
    if (fade && m_view.window()->isVisible()) {
        bar->fadeOut(fadeOutDuration);
        m_scheduler.after(fadeOutDuration, m_lifetime, [this, generation, bar = QPointer(bar)] {
            // A placement since then keeps the bar.
            if (!bar || generation != m_attachmentBarGeneration)
                return;
            bar->hide();
            // Set back only after hiding, so the faded bar doesn't flash up again.
            bar->setAlpha(1);
        });
    } else {
        bar->hide();
        bar->setAlpha(1);
    }
}

// Returns true when the bar has used the key up; false lets it go on to the text, even where the
// bar has changed its focus or hidden itself on the way.
bool ObjectChrome::handleAttachmentBarKey(QKeyEvent* event)
{
    AttachmentBarHost* bar = m_attachmentBar;
    if (!bar || bar->isHidden() || bar->alpha() <= 0)
        return false;
    const std::optional<TextRange> selected = m_engine.selectedObjectParagraph();
    // Shift is not in this list, so it doesn't keep a key from the bar.
    if (!selected || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    AttachmentBarModel& model = *m_attachmentBarModel;
    const std::optional<ObjectBarItem> focus = model.focus();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!focus)
            return false;
        model.activate(*focus);
        return true;
    case Qt::Key_Tab:
        // Tab enters the bar from the text, with or without a focus, while Backtab works only once
        // an item is focused.
        model.moveFocus(1, false);
        return true;
    case Qt::Key_Backtab:
        if (!focus)
            return false;
        model.moveFocus(-1, false);
        return true;
    case Qt::Key_Escape:
        // Escape works in two steps: the first press gives up the focused item, the next dismisses
        // the bar.
        if (focus) {
            model.setFocus(std::nullopt);
        } else {
            barSuppressedAt = selected->location;
            hideAttachmentBar(true);
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (!focus)
            return false;
        // Follows the reading direction. Right gives 1 from left to right and -1 from right to
        // left; Left gives the opposite.
        const int step = (event->key() == Qt::Key_Right) != Format::isRTL() ? 1 : -1;
        model.moveFocus(step, false);
        // The arrows stop at the ends.
        if (!model.focus())
            model.setFocus(focus);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Swallowed while an item is focused, so the caret doesn't leave the object; otherwise
        // they move through the text as usual.
        return focus.has_value();
    default:
        break;
    }
    // Any other key ends keyboard use of the bar, whether or not it types something.
    if (focus)
        model.setFocus(std::nullopt);
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    // Converting to UCS-4 reads a surrogate pair as one character. Control characters, 127 and the
    // range F700 to F8FF don't count as typing, so they leave the bar up.
    const char32_t first = text.toUcs4().value(0);
    if (first < 32 || first == 127 || (first >= 0xF700 && first <= 0xF8FF))
        return false;
    // Typing dismisses the bar; the key still reaches the text.
    barSuppressedAt = selected->location;
    hideAttachmentBar(true);
    return false;
}

void ObjectChrome::barAlign(std::optional<MediaAlign> align)
{
    const std::optional<TextRange> paragraph = m_engine.selectedObjectParagraph();
    const std::optional<BlockAttrs> block = paragraph ? m_engine.objectKind(*paragraph) : std::nullopt;
    if (!m_engine.isEditable() || !block || !block->media || block->media->align == align)
        return;
    // The paragraph is copied into the change, so the commit goes to the object checked here.
    animateMedia(*paragraph, [this, align, at = *paragraph] { m_engine.commitAlignment(align, at); });
}

void ObjectChrome::barWidth(double fraction)
{
    // A missing width counts as 1, and differences up to 0.001 are no change: going from 0.5 to
    // 0.5004 commits nothing and starts no animation.
    const std::optional<TextRange> paragraph = m_engine.selectedObjectParagraph();
    const std::optional<BlockAttrs> block = paragraph ? m_engine.objectKind(*paragraph) : std::nullopt;
    if (!m_engine.isEditable() || !block || !block->media
        || std::abs(block->media->width.value_or(1) - fraction) <= 0.001)
        return;
    animateMedia(*paragraph, [this, fraction, at = *paragraph] { m_engine.commitWidth(fraction, at); });
}

void ObjectChrome::barDelete()
{
    const std::optional<TextRange> paragraph = m_engine.selectedObjectParagraph();
    if (!m_engine.isEditable() || !paragraph)
        return;
    // Hidden while the object is still there, giving the focus back before the paragraph goes.
    hideAttachmentBar(true);
    m_engine.removeObject(*paragraph);
    // The serial of the newest undo step identifies this deletion. The notice goes out only if
    // that step carries the name of a deletion, compared in its translated form.
    const std::optional<quint64> step = m_engine.undoManager().undoSerial();
    if (!step
        || m_engine.undoManager().undoActionName()
            != QCoreApplication::translate("velto::EditorTextView", "Delete"))
        return;
    // Undoes this deletion only: not once another edit came after it, nor
    // once another note (or none) is in the view.
    Q_EMIT objectRemoved([self = QPointer<EditorTextView>(&m_view), step = *step,
                             files = m_view.attachments().generation(), note = m_view.noteID] {
        // The notice can outlive the view, hence the guarded pointer. The attachment generation
        // and note id catch a switch to another note, the serial any later edit.
        if (!self || self->attachments().generation() != files || self->noteID != note
            || self->engine().undoManager().undoSerial() != step)
            return;
        self->engine().undo();
        self->setFocus(Qt::OtherFocusReason);
    });
}

// Makes a usable file name from the displayed one. "a/b:c" for a stored "x.pdf" becomes
// "a-b-c.pdf": separators turn into hyphens and the stored extension is added where the name has
// none.
QString ObjectChrome::copyName(const Media& media)
{
    const QString extension = QFileInfo(media.file).suffix();
    QString name = media.name.value_or(media.file);
    name.replace(u'/', u'-');
    name.replace(u':', u'-');
    if (name.isEmpty())
        name = media.file;
    if (QFileInfo(name).suffix().isEmpty() && !extension.isEmpty())
        name += u'.' + extension;
    return name;
}

// Returns nothing on success, otherwise a message ready to show.
std::optional<QString> ObjectChrome::saveCopy(const QString& source, const QString& destination)
{
    const QFileInfo from(source);
    // The comparison below uses canonical paths, so a link leading back to the attachment is
    // caught too. A destination that doesn't exist has no canonical path, which is why existence
    // is tested first.
    const QFileInfo to(destination);
    // Picking the attachment itself must never put it at risk.
    if (to.exists() && (to.canonicalFilePath() == from.canonicalFilePath()))
        return QCoreApplication::translate(
            "velto::EditorTextView", "That is the attachment itself. Choose another place for the copy.");
    QString error;
    if (!StoreFiles::copyFileAtomically(QFile::encodeName(source), QFile::encodeName(destination), &error))
        return error.isEmpty()
            ? QCoreApplication::translate("velto::EditorTextView", "The file could not be copied.")
            : error;
    return std::nullopt;
}

void ObjectChrome::barSaveCopy()
{
    const std::optional<TextRange> paragraph = m_engine.selectedObjectParagraph();
    const std::optional<BlockAttrs> block = paragraph ? m_engine.objectKind(*paragraph) : std::nullopt;
    if (!m_engine.isEditable() || !block || !block->media || !m_view.attachments().files())
        return;
    const std::optional<QUrl> url = m_view.attachments().files()->url(block->media->file);
    if (!url || !QFileInfo(url->toLocalFile()).isFile())
        return;
    // Fixed before the panel opens, so a change of selection meanwhile doesn't change which file
    // is copied.
    const QString source = url->toLocalFile();
    const QString extension = QFileInfo(block->media->file).suffix();
    // The destination arrives later, when the view may already be gone.
    QPointer<EditorTextView> self(&m_view);
    const auto save = [self, source](const QString& destination) {
        if (!self || destination.isEmpty())
            return;
        const std::optional<QString> error = saveCopy(source, destination);
        if (!error)
            return;
        DialogRequest request;
        request.title = QCoreApplication::translate("velto::EditorTextView", "Couldn’t Save a Copy");
        request.message = *error;
        request.confirmTitle = QCoreApplication::translate("velto::EditorTextView", "OK");
        request.cancellable = false;
        // Over the whole window, until its button is pressed.
        auto holder = std::make_shared<QPointer<DialogView>>();
        // The button's callback needs the dialog, which exists only after this constructor
        // returns. The shared holder is empty until it is filled in below, and its QPointer turns
        // null if the dialog is deleted some other way.
        auto* dialog = new DialogView(
            request,
            [holder] {
                if (*holder)
                    (*holder)->deleteLater();
            },
            self->window());
        *holder = dialog;
        dialog->setGeometry(self->window()->rect());
        dialog->show();
        dialog->raise();
    };
    // When set, this stands in for the file panel and receives the same save function.
    if (chooseCopyDestination) {
        chooseCopyDestination(copyName(*block->media), extension, save);
        return;
    }
    QFileDialog* panel = FileDialogs::make(m_view.window(),
        QCoreApplication::translate("velto::EditorTextView", "Save a Copy"), FileRequest::Kind::saveFile);
    panel->setWindowModality(Qt::WindowModal);
    panel->selectFile(copyName(*block->media));
    if (!extension.isEmpty()) {
        // Looks only at the extension, so no file named "copy" has to exist. An unknown extension
        // yields the default type, and then no filter is set.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(
            QStringLiteral("copy.") + extension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault())
            panel->setMimeTypeFilters({type.name()});
    }
    // The view is the connection's context, so the save is dropped with it. The panel opens
    // without blocking, and this method returns before a choice is made.
    QObject::connect(panel, &QFileDialog::fileSelected, &m_view, save);
    panel->open();
}

// Applies a change and shows it as a movement. The change is carried out in any case; without a
// laid-out media object or a visible window it just happens without the animation.
void ObjectChrome::animateMedia(TextRange paragraph, const std::function<void()>& change)
{
    const std::optional<QRectF> from = m_view.objectRect(paragraph);
    const std::optional<BlockAttrs> block = m_engine.objectKind(paragraph);
    if (!from || !block || !block->media || !m_view.window()->isVisible()) {
        change();
        return;
    }
    const bool reduced = Motion::reduceMotion(&m_view);
    // The picture as it is on screen, without the views over it.
    const bool chromeShown = m_chrome && m_chrome->isVisible();
    const bool barShown = m_attachmentBar && m_attachmentBar->isVisible();
    // The qualified call goes straight to QWidget, past any override in the chrome's class. The
    // chrome stays hidden until the timer at the end.
    if (chromeShown)
        m_chrome->QWidget::setVisible(false);
    if (barShown)
        m_attachmentBar->setVisible(false);
    // Has to be taken before the media is hidden and the change made, or it would show neither the
    // old picture nor the old place.
    const QImage snapshot = m_view.viewport()->grab(from->toAlignedRect()).toImage();
    // Back at once, unlike the chrome, because the bar slides along with the media.
    if (barShown)
        m_attachmentBar->setVisible(true);

    // Set before the change, since updates it sets off would otherwise move the bar without
    // animation.
    m_movingAttachment = true;
    const QString file = block->media->file;
    // Hidden before the change, so the media isn't painted at its new place under the moving
    // snapshot.
    m_view.layoutManager().setHiddenMedia(file);
    change();
    // The new rectangle can be read only once the paragraph is laid out again. If there is none,
    // the snapshot stays where it was.
    m_view.layoutManager().ensureLayout(paragraph);
    const QRectF to = m_view.objectRect(paragraph).value_or(*from);
    if (m_moveStage)
        m_moveStage->deleteLater();
    m_moveStage = new MediaMoveStage(snapshot, *from, to, 10, reduced, m_view.viewport());
    m_moveStage->show();
    // Keeps the moving snapshot below the bar.
    if (m_attachmentBar)
        m_moveStage->stackUnder(m_attachmentBar);
    m_view.layoutManager().invalidateDisplay(paragraph);
    m_view.viewport()->update();
    updateAttachmentBar(true);
    m_scheduler.after(reduced ? reducedMoveDuration : moveDuration, m_lifetime, [this, paragraph, file] {
        if (m_moveStage)
            m_moveStage->deleteLater();
        m_moveStage = nullptr;
        // Another move may have hidden a different file since; that one is left hidden.
        if (m_view.layoutManager().hiddenMedia() == file)
            m_view.layoutManager().setHiddenMedia(std::nullopt);
        // Must be cleared before the last call below, which would otherwise return at once.
        m_movingAttachment = false;
        // The text may have become shorter during the move, so the location is checked and its
        // paragraph looked up afresh.
        if (paragraph.location < m_engine.textStorage().length())
            m_view.layoutManager().invalidateDisplay(m_engine.paragraphRange(paragraph.location));
        m_view.viewport()->update();
        if (m_chrome)
            m_chrome->QWidget::setVisible(true);
        updateChrome();
        updateAttachmentBar(false);
    });
}

FilePreview* ObjectChrome::preview() const
{
    // A preview on its way out counts as none, so callers see it as closed while it still
    // animates.
    return m_preview && !m_preview->isLeaving() ? m_preview.data() : nullptr;
}

namespace {

// The object's media and the path of its file, when the file is here.
std::optional<std::pair<Media, QString>> presentMedia(
    const std::optional<BlockAttrs>& block, const AttachmentFiles* files)
{
    if (!block || !block->media || !files)
        return std::nullopt;
    const std::optional<QUrl> url = files->url(block->media->file);
    if (!url || !QFileInfo(url->toLocalFile()).isFile())
        return std::nullopt;
    return std::pair {*block->media, url->toLocalFile()};
}

} // namespace

// Does nothing when the file is not here. Pictures go out as a signal for someone else to show;
// everything else, videos included, opens in the preview.
void ObjectChrome::open(TextRange paragraph)
{
    const auto present = presentMedia(m_engine.objectKind(paragraph), m_view.attachments().files().get());
    if (!present)
        return;
    if (present->first.type == MediaType::image) {
        Q_EMIT openImageRequested(QUrl::fromLocalFile(present->second));
        return;
    }
    previewFile(present->second, m_view.objectRect(paragraph));
}

void ObjectChrome::previewFile(const QString& path, std::optional<QRectF> from)
{
    // A second open while a preview shows closes it, whichever file it is.
    if (m_preview && !m_preview->isLeaving()) {
        m_preview->leave();
        m_preview = nullptr;
        return;
    }
    // Over the window's content, as the image viewer is, and not its menu bar.
    QWidget* host = m_view.window();
    if (auto* main = qobject_cast<QMainWindow*>(host); main && main->centralWidget())
        host = main->centralWidget();
    // Only the origin is mapped, since the size is the same in both widgets. mapTo needs the host
    // to be an ancestor of the viewport.
    if (from)
        from = QRectF(m_view.viewport()->mapTo(host, from->topLeft()), from->size());
    m_preview = new FilePreview(path, from, host);
    m_preview->show();
    m_preview->raise();
}

void ObjectChrome::play(TextRange paragraph)
{
    const std::optional<BlockAttrs> block = m_engine.objectKind(paragraph);
    const auto present = presentMedia(block, m_view.attachments().files().get());
    if (!present || present->first.type != MediaType::video)
        return;
    const std::optional<QRectF> rect = m_view.objectRect(paragraph);
    if (!rect)
        return;
    // The old player goes before the new one starts. If the start fails, nothing is left marked as
    // playing.
    stopVideo();
    m_video = InlineVideo::start(present->second, present->first.file, paragraph.location, m_view.viewport());
    if (!m_video)
        return;
    m_video->place(paragraph.location, *rect);
    m_view.layoutManager().setPlayingObject(paragraph.location);
}

void ObjectChrome::stopVideo()
{
    m_video.reset();
    m_view.layoutManager().setPlayingObject(std::nullopt);
}

// Keeps the player on its object after the text or layout has changed, and does nothing when no
// video is open.
void ObjectChrome::placeVideo()
{
    if (!m_video)
        return;
    // The object is found again by its file, so text changed above it, here
    // or by others, moves the player with it.
    const std::optional<TextRange> paragraph = m_engine.findObject(m_video->file(), m_video->index());
    // An object that was deleted or has no rectangle ends the playback.
    const std::optional<QRectF> rect = paragraph ? m_view.objectRect(*paragraph) : std::nullopt;
    if (!rect) {
        stopVideo();
        return;
    }
    m_video->place(paragraph->location, *rect);
    // Player and layout manager get the same new location, so both keep pointing at one paragraph.
    m_view.layoutManager().setPlayingObject(paragraph->location);
}

// Puts the chrome on the selected object, or on the hovered one when none is selected. During a
// drag it is left alone, since moving it would disturb the drag.
void ObjectChrome::updateChrome()
{
    if (m_chrome && m_chrome->isDragging())
        return;
    std::optional<TextRange> target = m_engine.selectedObjectParagraph();
    // The hovered position may date from before an edit, so it is checked against the current
    // length before use.
    if (!target && hoveredObject && *hoveredObject >= 0 && *hoveredObject < m_engine.textStorage().length())
        target = m_engine.paragraphRange(*hoveredObject);
    if (target) {
        const std::optional<BlockAttrs> block = m_engine.objectKind(*target);
        const std::optional<QRectF> rect = m_view.objectRect(*target);
        // An object not laid out yet keeps the chrome where it is until it is.
        if (block && block->media && m_engine.isEditable() && !rect && m_chrome)
            return;
        // File cards get no chrome, and neither does anything in a text that can't be edited.
        if (block && block->media && block->media->type != MediaType::file && m_engine.isEditable() && rect) {
            if (!m_chrome)
                m_chrome = new MediaChromeView(m_view, m_scheduler);
            m_chrome->setParagraph(*target);
            // The room around the media, 16 at the sides and 38 above and below, belongs to the
            // chrome. With media at x 100.4 the frame starts at 84, and the offset passed on is
            // 16.4.
            m_chrome->setGeometry(rect->adjusted(-16, -38, 16, 38).toAlignedRect());
            // Whole pixels for the frame, so the media keeps its fractional place.
            const QPointF offset = rect->topLeft() - QPointF(m_chrome->pos());
            m_chrome->setMediaRect(QRectF(offset, rect->size()), 10);
            m_chrome->show();
            return;
        }
    }
    if (MediaChromeView* chrome = m_chrome) {
        // Let go before hiding, so an update that comes while it is still disappearing makes a new
        // chrome instead of reusing the old one. The guarded pointer covers the view being deleted
        // before the callback runs.
        m_chrome = nullptr;
        chrome->hide([chrome = QPointer<MediaChromeView>(chrome)] {
            if (chrome)
                chrome->deleteLater();
        });
    }
}

} // namespace velto
