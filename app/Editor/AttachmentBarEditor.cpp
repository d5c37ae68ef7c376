/*
 * Shows a toolbar beside the media object selected in the editor, feeds it keys and carries out
 * its commands. updateAttachmentBar copies the selection's state into the bar model, creates the
 * bar on first need, then places, glides or hides it. The model's callbacks lead back to the bar
 * methods here, which look up the selection again before acting. Alignment and width changes pass
 * through animateMedia, which edits the text at once and plays a snapshot of the old state over
 * the result. A generation counter stops a late fade from hiding a bar placed since, and
 * barSuppressedAt holds the location of a dismissed bar's object.
 */
#include "app/Editor/AttachmentToolbar.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/MediaChrome.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/DialogView.h"
#include "app/Model/Format.h"
#include "core/StoreFiles.h"
#include "core/Styler.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeDatabase>

#include <cmath>

namespace velto {

using BarItem = AttachmentBarModel::BarItem;

namespace {

// Used both for the fade and for the timer that hides the bar after it, so the two end together.
constexpr double fadeOutDuration = 0.09;
// Shared by the bar's glide and the timer in animateMedia that takes the move stage down.
constexpr double moveDuration = 0.18;
// Matches the 0.12 second fade that MediaMoveStage runs under reduced motion; a shorter value
// would cut that fade off.
constexpr double reducedMoveDuration = 0.12;

struct SelectedMedia {
    TextRange paragraph;
    Media media;
};

} // namespace

// Null until updateAttachmentBar first finds a media object to stand by.
AttachmentBarHost* EditorTextView::attachmentBar() const
{
    return m_attachmentBar;
}

MediaMoveStage* EditorTextView::mediaMoveStage() const
{
    return m_moveStage;
}

// Safe to call after any change of selection, layout or scrolling, as everything is worked out
// afresh. With animated set, a bar already on screen glides to its new place instead of jumping.
void EditorTextView::updateAttachmentBar(bool animated)
{
    // While a move plays, plain updates are dropped so they can't cut the bar's glide short. The
    // call from animateMedia passes animated and gets through.
    if (m_movingAttachment && !animated)
        return;
    const std::optional<TextRange> paragraph = selectedObjectParagraph();
    const std::optional<BlockAttrs> block = paragraph ? objectKind(*paragraph) : std::nullopt;
    const std::optional<QRectF> media = block && block->media ? objectRect(*paragraph) : std::nullopt;
    if (m_chrome && m_chrome->isDragging()) {
        // The percent pill comes up at once, where the bar may stand: a fading bar would cover it.
        hideAttachmentBar(true, false);
        return;
    }
    // This return leaves barSuppressedAt alone, so a dismissed bar stays dismissed when the
    // selection moves into text and back to the same object.
    if (!m_editable || !isVisible() || !media) {
        hideAttachmentBar(true);
        return;
    }
    if (barSuppressedAt == paragraph->location) {
        hideAttachmentBar(true);
        return;
    }
    // Another media object is selected now, so the dismissal is forgotten. After Escape on the
    // object at 40, selecting the one at 90 clears it, and going back to 40 shows the bar again.
    barSuppressedAt.reset();

    const Media& m = *block->media;
    AttachmentBarModel& model = *m_attachmentBarModel;
    model.setAlign(m.align);
    model.setFraction(m.width.value_or(1));
    model.setIsFile(m.type == MediaType::file);
    // One pixel of slack absorbs rounding: 599.5 in a container of 600 counts as full width, where
    // aligning would have no visible effect.
    model.setFullWidth(media->width() >= m_layout->containerWidth() - 1);
    const std::optional<QUrl> url = m_attachmentFiles ? m_attachmentFiles->url(m.file) : std::nullopt;
    // Saving is offered just when the attachment resolves to a regular file on disk at this
    // moment.
    model.setCanSave(url && QFileInfo(url->toLocalFile()).isFile());
    model.setRtl(Styler::isRTL(m_storage->string(), *paragraph, 0));
    // The new object may lack the item that had the focus, such as width on a plain file; the
    // focus must not stay on an item that can't be used.
    if (model.focus() && !model.enabledItems().contains(*model.focus()))
        model.setFocus(std::nullopt);

    if (!m_attachmentBar) {
        m_attachmentBar = new AttachmentBarHost(model, viewport());
        // The callbacks are kept in the model, so they hold a guarded pointer and do nothing once
        // the view is gone.
        QPointer<EditorTextView> self(this);
        model.onAlign = [self](std::optional<MediaAlign> align) {
            if (self)
                self->barAlign(align);
        };
        model.onWidth = [self](double fraction) {
            if (self)
                self->barWidth(fraction);
        };
        model.onSave = [self] {
            if (self)
                self->barSaveCopy();
        };
        model.onDelete = [self] {
            if (self)
                self->barDelete();
        };
        m_attachmentBar->hide();
    }
    AttachmentBarHost* bar = m_attachmentBar;
    const bool wasHidden = bar->isHidden() || bar->alpha() <= 0;
    // The host is larger than its visible panel by a margin on each side. Placement works on the
    // panel alone, and the margin is taken off again for the frame: with a margin of 12, a panel
    // at (100, 50) puts the host at (88, 38).
    const QSize size = bar->fittingSize();
    const int margin = AttachmentBarHost::margin;
    const std::optional<AttachmentBarPlacement> placement = AttachmentBarLayout::place(
        *media, QSizeF(size.width() - 2 * margin, size.height() - 2 * margin), QRectF(viewport()->rect()));
    if (!placement) {
        // Scrolled out of view: the keyboard focus waits for it to come back.
        hideAttachmentBar(false);
        return;
    }
    // Outdates a fade still waiting to hide the bar, which would otherwise take away the one
    // placed here.
    ++m_attachmentBarGeneration;
    const QRect frame(int(std::round(placement->panelOrigin.x())) - margin,
                      int(std::round(placement->panelOrigin.y())) - margin, size.width(), size.height());
    bar->raise();
    // A bar coming into view takes its place without a glide, since its last position belongs to
    // an earlier selection.
    if (wasHidden) {
        bar->moveTo(frame, std::nullopt);
        bar->show();
        if (window()->isVisible())
            bar->springIn(Motion::reduceMotion());
        else
            bar->setAlpha(1);
    } else if (animated && !Motion::reduceMotion() && bar->geometry() != frame) {
        bar->moveTo(frame, Motion::Curve::easeOut(moveDuration));
    } else {
        bar->moveTo(frame, std::nullopt);
        bar->setAlpha(1);
    }
}

// clearFocus drops the keyboard focus from the bar's items, even if the bar is already hidden or
// was never made. Without fade the bar goes at once.
void EditorTextView::hideAttachmentBar(bool clearFocus, bool fade)
{
    if (clearFocus && m_attachmentBarModel->focus())
        m_attachmentBarModel->setFocus(std::nullopt);
    AttachmentBarHost* bar = m_attachmentBar;
    if (!bar || bar->isHidden())
        return;
    // A bar already fading out keeps the fade it has, unless it must go at once.
    if (fade && bar->alpha() <= 0)
        return;
    // The number taken here is compared when the timer fires; a later placement or hide raises the
    // counter and makes this timer do nothing.
    const quint64 generation = ++m_attachmentBarGeneration;
    if (fade && window()->isVisible()) {
        bar->fadeOut(fadeOutDuration);
        m_scheduler.after(fadeOutDuration, m_lifetime, [this, generation, bar = QPointer(bar)] {
            // A placement since then keeps the bar.
            if (!bar || generation != m_attachmentBarGeneration)
                return;
            bar->hide();
            // Opacity is put back while the bar is hidden, so the next showing doesn't start from
            // a faded one.
            bar->setAlpha(1);
        });
    } else {
        bar->hide();
        bar->setAlpha(1);
    }
}

// Returns true when the bar has used the key and false when the text should have it. The editor
// keeps the real keyboard focus throughout; the bar's focus is just a value in the model.
bool EditorTextView::handleAttachmentBarKey(QKeyEvent* event)
{
    AttachmentBarHost* bar = m_attachmentBar;
    if (!bar || bar->isHidden() || bar->alpha() <= 0)
        return false;
    const std::optional<TextRange> selected = selectedObjectParagraph();
    // Shortcuts with Control, Alt or Meta go past the bar. Shift is let through, as Backtab needs
    // it.
    if (!selected || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    AttachmentBarModel& model = *m_attachmentBarModel;
    const std::optional<BarItem> focus = model.focus();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!focus)
            return false;
        model.activate(*focus);
        return true;
    case Qt::Key_Tab:
        // With no item focused this enters the bar at its first enabled item; from the last one it
        // leaves the bar, as wrapping is off.
        model.moveFocus(1, false);
        return true;
    case Qt::Key_Backtab:
        if (!focus)
            return false;
        model.moveFocus(-1, false);
        return true;
    case Qt::Key_Escape:
        // Escape works in two steps: the first press gives up the item focus, the next dismisses
        // the bar for this object.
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
        // Arrows follow the screen, not the item order: Right is +1 in a left-to-right interface
        // and -1 in a right-to-left one, where the row is mirrored.
        const int step = (event->key() == Qt::Key_Right) != Format::isRTL() ? 1 : -1;
        model.moveFocus(step, false);
        // The arrows stop at the ends.
        if (!model.focus())
            model.setFocus(focus);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Swallowed while an item is focused, so the text selection doesn't move away under the
        // bar.
        return focus.has_value();
    default:
        break;
    }
    if (focus)
        model.setFocus(std::nullopt);
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    // Control characters, delete and the private-use codes from 0xF700 to 0xF8FF are not typing
    // and leave the bar up. An "a", code 97, goes on to dismiss it.
    const char32_t first = text.toUcs4().value(0);
    if (first < 32 || first == 127 || (first >= 0xF700 && first <= 0xF8FF))
        return false;
    // Typing dismisses the bar; the key still reaches the text.
    barSuppressedAt = selected->location;
    hideAttachmentBar(true);
    return false;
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

void EditorTextView::barAlign(std::optional<MediaAlign> align)
{
    const std::optional<TextRange> paragraph = selectedObjectParagraph();
    const std::optional<BlockAttrs> block = paragraph ? objectKind(*paragraph) : std::nullopt;
    // An unchanged alignment stops here, so it makes no edit and plays no animation.
    if (!m_editable || !block || !block->media || block->media->align == align)
        return;
    animateMedia(*paragraph, [this, align, at = *paragraph] { commitAlignment(align, at); });
}

void EditorTextView::barWidth(double fraction)
{
    const std::optional<TextRange> paragraph = selectedObjectParagraph();
    const std::optional<BlockAttrs> block = paragraph ? objectKind(*paragraph) : std::nullopt;
    // A missing width counts as 1, so choosing 100% for an object without one changes nothing. The
    // tolerance keeps floating-point noise from counting as a change.
    if (!m_editable || !block || !block->media || std::abs(block->media->width.value_or(1) - fraction) <= 0.001)
        return;
    animateMedia(*paragraph, [this, fraction, at = *paragraph] { commitWidth(fraction, at); });
}

void EditorTextView::barDelete()
{
    const std::optional<TextRange> paragraph = selectedObjectParagraph();
    if (!m_editable || !paragraph)
        return;
    hideAttachmentBar(true);
    removeObject(*paragraph);
    // Read right after the removal, so the serial names that very step. The action name confirms
    // that the removal did record one before an undo is offered.
    const std::optional<quint64> step = m_undo.undoSerial();
    if (!onRemoved || !step || m_undo.undoActionName() != tr("Delete"))
        return;
    // Undoes this deletion only: not once another edit came after it, nor
    // once another note (or none) is in the view.
    onRemoved([self = QPointer<EditorTextView>(this), step = *step, files = m_attachmentGeneration,
                  note = noteID] {
        if (!self || self->m_attachmentGeneration != files || self->noteID != note
            || self->m_undo.undoSerial() != step)
            return;
        self->undo();
        self->setFocus(Qt::OtherFocusReason);
    });
}

// Suggests a name for the saved copy: the display name if there is one, with path separators
// replaced, and the stored file's extension when the name has none. "Trip: day 1" stored as
// "x.jpg" becomes "Trip- day 1.jpg".
QString EditorTextView::copyName(const Media& media)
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

// Returns nothing on success and otherwise a message to show the user.
std::optional<QString> EditorTextView::saveCopy(const QString& source, const QString& destination)
{
    const QFileInfo from(source);
    const QFileInfo to(destination);
    // Picking the attachment itself must never put it at risk.
    if (to.exists() && (to.canonicalFilePath() == from.canonicalFilePath()))
        return tr("That is the attachment itself. Choose another place for the copy.");
    QString error;
    if (!StoreFiles::copyFileAtomically(QFile::encodeName(source), QFile::encodeName(destination), &error))
        return error.isEmpty() ? tr("The file could not be copied.") : error;
    return std::nullopt;
}

void EditorTextView::barSaveCopy()
{
    const std::optional<TextRange> paragraph = selectedObjectParagraph();
    const std::optional<BlockAttrs> block = paragraph ? objectKind(*paragraph) : std::nullopt;
    if (!m_editable || !block || !block->media || !m_attachmentFiles)
        return;
    const std::optional<QUrl> url = m_attachmentFiles->url(block->media->file);
    if (!url || !QFileInfo(url->toLocalFile()).isFile())
        return;
    const QString source = url->toLocalFile();
    const QString extension = QFileInfo(block->media->file).suffix();
    QPointer<EditorTextView> self(this);
    // Shared by both ways of asking below. An empty destination means nothing was chosen, and the
    // view may be gone by the time an answer comes.
    const auto save = [self, source](const QString& destination) {
        if (!self || destination.isEmpty())
            return;
        const std::optional<QString> error = saveCopy(source, destination);
        if (!error)
            return;
        DialogRequest request;
        request.title = tr("Couldn’t Save a Copy");
        request.message = *error;
        request.confirmTitle = tr("OK");
        request.cancellable = false;
        // Over the whole window, until its button is pressed.
        auto holder = std::make_shared<QPointer<DialogView>>();
        auto* dialog = new DialogView(
            request, [holder] {
                if (*holder)
                    (*holder)->deleteLater();
            },
            self->window());
        *holder = dialog;
        dialog->setGeometry(self->window()->rect());
        dialog->show();
        dialog->raise();
    };
    // When set, this callback takes the place of the file panel and receives the suggested name,
    // the extension and the save step.
    if (chooseCopyDestination) {
        chooseCopyDestination(copyName(*block->media), extension, save);
        return;
    }
    auto* panel = new QFileDialog(window(), tr("Save a Copy"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setWindowModality(Qt::WindowModal);
    panel->selectFile(copyName(*block->media));
    if (!extension.isEmpty()) {
        // Matching by extension looks at the name alone, so the made-up file needn't exist. The
        // default type means the extension is unknown, and then no filter is set.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("copy.") + extension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault())
            panel->setMimeTypeFilters({type.name()});
    }
    connect(panel, &QFileDialog::fileSelected, this, save);
    panel->open();
}

// Runs change exactly once and before returning, whether or not there is anything to animate.
void EditorTextView::animateMedia(TextRange paragraph, const std::function<void()>& change)
{
    const std::optional<QRectF> from = objectRect(paragraph);
    const std::optional<BlockAttrs> block = objectKind(paragraph);
    if (!from || !block || !block->media || !window()->isVisible()) {
        change();
        return;
    }
    const bool reduced = Motion::reduceMotion();
    // The picture as it is on screen, without the views over it.
    const bool chromeShown = m_chrome && m_chrome->isVisible();
    const bool barShown = m_attachmentBar && m_attachmentBar->isVisible();
    if (chromeShown)
        m_chrome->QWidget::setVisible(false);
    if (barShown)
        m_attachmentBar->setVisible(false);
    // The bar is hidden just for this grab, while the chrome stays hidden until the move ends.
    const QImage snapshot = viewport()->grab(from->toAlignedRect()).toImage();
    if (barShown)
        m_attachmentBar->setVisible(true);

    // Must be set before change(), whose edit may bring plain bar updates with it.
    m_movingAttachment = true;
    const QString file = block->media->file;
    ObjectMetrics::hiddenFile() = file;
    change();
    // The new rectangle can be read only after layout has caught up with the edit. If there is
    // none, the ghost stays where it began.
    m_layout->ensureLayout(paragraph);
    const QRectF to = objectRect(paragraph).value_or(*from);
    if (m_moveStage)
        m_moveStage->deleteLater();
    m_moveStage = new MediaMoveStage(snapshot, *from, to, 10, reduced, viewport());
    m_moveStage->show();
    if (m_attachmentBar)
        m_moveStage->stackUnder(m_attachmentBar);
    m_layout->invalidateDisplay(paragraph);
    viewport()->update();
    updateAttachmentBar(true);
    // Ends the move: the stage goes, the hidden file is released unless another has taken its
    // place, and the moving flag is cleared before the last bar update, which would otherwise be
    // ignored.
    m_scheduler.after(reduced ? reducedMoveDuration : moveDuration, m_lifetime, [this, paragraph, file] {
        if (m_moveStage)
            m_moveStage->deleteLater();
        m_moveStage = nullptr;
        if (ObjectMetrics::hiddenFile() == file)
            ObjectMetrics::hiddenFile().reset();
        m_movingAttachment = false;
        // The text may have been edited during the move, so the location is checked and its
        // paragraph range looked up again.
        if (paragraph.location < m_storage->length())
            m_layout->invalidateDisplay(paragraphRange(paragraph.location));
        viewport()->update();
        if (m_chrome)
            m_chrome->QWidget::setVisible(true);
        updateChrome();
        updateAttachmentBar(false);
    });
}

} // namespace velto
