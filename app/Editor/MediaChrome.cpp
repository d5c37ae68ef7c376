/*
 * Draws resize handles over a picture or video and turns a drag on them into a new width. A press
 * takes a picture of the media, hides the original and starts a frame timer; pointer moves only
 * record a position, which each frame passes through rawWidth, rubberBand and magnet before laying
 * the text out again. The release settles the fraction, and after a short delay the engine gets
 * the width and the temporary state is cleared. Until then m_dragging stays set, which also keeps
 * hide from fading the chrome.
 */
#include "app/Editor/MediaChrome.h"

#include "app/Editor/EditorTextView.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/Paint.h"
#include "app/Model/Format.h"
#include "core/Palette.h"
#include "core/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace velto {

// MARK: Arithmetic

double MediaResize::rawWidth(double pointerX, const QRectF& start, std::optional<MediaAlign> align, bool rtl)
{
    // Centred media grows on both sides at once, so a pointer 150 from the centre asks for a width
    // of 300, whichever handle is held.
    if (!align)
        return 2 * std::abs(pointerX - start.center().x());
    // The comparison works as an exclusive or: the right edge stays put for end alignment in
    // left-to-right text, and for the other alignments in right-to-left text.
    const bool anchoredRight = (*align == MediaAlign::end) != rtl;
    return std::max(anchoredRight ? start.right() - pointerX : pointerX - start.left(), 0.0);
}

double MediaResize::rubberBand(double f)
{
    if (f < 0.2)
        return 0.2 - 0.05 * std::tanh((0.2 - f) / 0.1);
    if (f > 1)
        return 1 + 0.05 * std::tanh((f - 1) / 0.1);
    return f;
}

MediaResize::Magnet MediaResize::magnet(double f, std::optional<double> last)
{
    // Out here the held stop is dropped, so coming back to 100 % is felt again.
    if (f < 0.2 || f > 1)
        return {f, std::nullopt, false};
    for (const double stop : stops) {
        const double d = std::abs(f - stop);
        if (d >= 0.02)
            continue;
        // The pull is cubic: 0.51 becomes 0.5 + 0.01 · 0.25 = 0.5025. At a distance of 0.02 the
        // factor reaches 1, so the width enters and leaves the pull without a jump.
        const double pulled = stop + (f - stop) * (d / 0.02) * (d / 0.02);
        // A stop is taken up within 0.006 but let go only at 0.02, so a pointer trembling around
        // the inner limit doesn't tick again and again.
        if (d < 0.006 && last != stop)
            return {pulled, stop, true};
        return {pulled, last, false};
    }
    return {f, std::nullopt, false};
}

double MediaResize::settle(double f)
{
    // The drag may end in the rubber band, so the clamp comes first: 1.04 commits 1. Inside the
    // range, 0.74 goes to the stop at 0.75, while 0.3456 is rounded to 0.346.
    const double clamped = std::clamp(f, 0.2, 1.0);
    for (const double stop : stops)
        if (std::abs(clamped - stop) < 0.012)
            return stop;
    return std::round(1000 * clamped) / 1000;
}

double MediaResize::pillWidth(qsizetype characters)
{
    // Four characters give 58; three would give 49.5 and are raised to 52.
    return std::max(8.5 * double(characters) + 24, 52.0);
}

QRectF MediaResize::handleArea(QPointF handle)
{
    return {handle.x() - 12, handle.y() - 28, 24, 56};
}

QSizeF MediaResize::fallbackSize(const BlockAttrs& block, double c, double f, double s)
{
    if (block.kind == BlockKind::rule)
        return {c, std::round(29.5 * s)};
    if (block.kind != BlockKind::media || !block.media)
        return {c, 20};
    const Media& media = *block.media;
    if (media.type == MediaType::file)
        return {std::min(c, 340 * s), std::round(64 * s)};
    double w = std::max(std::round(f * c), 60.0);
    const double ratio = media.ratio.value_or(media.type == MediaType::video ? 16.0 / 9 : 4.0 / 3);
    double h = std::round(w / ratio);
    // The height limit takes the width down with it to keep the ratio: at ratio 0.5, a width of
    // 800 would stand 1600 high and becomes 260 x 520.
    if (h > 520) {
        w = std::round(ratio * 520);
        h = 520;
    }
    return {w, std::max(h, 30.0)};
}

Motion::Curve MediaResize::settleSpring()
{
    // These give a period of about 0.31 s and a damping ratio of about 0.44; below 1, the spring
    // overshoots before it rests.
    const double stiffness = 420, damping = 18, mass = 1;
    const double omega = std::sqrt(stiffness / mass);
    return Motion::Curve::springy(2 * std::numbers::pi / omega, damping / (2 * std::sqrt(stiffness * mass)));
}

// MARK: The view

MediaChromeView::MediaChromeView(EditorTextView& owner, Scheduler& scheduler)
    : QWidget(owner.viewport()), m_owner(owner), m_scheduler(scheduler)
{
    // Without tracking, moves arrive only while a button is down, and the cursor could not change
    // over a handle.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

QRectF MediaChromeView::handleAt(bool left) const
{
    return MediaResize::handleArea({left ? m_mediaRect.left() : m_mediaRect.right(), m_mediaRect.center().y()});
}

bool MediaChromeView::onHandle(QPointF point) const
{
    return handleAt(true).contains(point) || handleAt(false).contains(point);
}

QRectF MediaChromeView::pillRect() const
{
    const double width = MediaResize::pillWidth(m_label.size());
    // The centre stays at least 16 below the widget's top, so the pill, 26 high, keeps 3 clear
    // when the media touches the top.
    const QPointF centre(m_mediaRect.center().x(), std::max(m_mediaRect.top() - 20, 16.0));
    return {centre.x() - width / 2, centre.y() - 13, width, 26};
}

void MediaChromeView::setMediaRect(const QRectF& rect, qreal radius)
{
    m_mediaRect = rect;
    m_radius = radius;
    update();
}

void MediaChromeView::show()
{
    if (m_shown)
        return;
    m_shown = true;
    QWidget::show();
    if (Motion::reduceMotion(this))
        update();
    else
        animate(Animation::show, showDuration);
}

// A chrome already hidden or being dragged runs `then` at once. After a fade the widget itself is
// still there, painted with no opacity; an animation started before the fade ends replaces it, and
// its `then` is not run.
void MediaChromeView::hide(std::function<void()> then)
{
    if (m_shown && !m_dragging) {
        m_shown = false;
        animate(Animation::hide, hideDuration, std::move(then));
        return;
    }
    if (then)
        then();
}

void MediaChromeView::animate(Animation animation, double duration, std::function<void()> done)
{
    m_animationFrames.cancel();
    m_animation = animation;
    m_animationStart = m_scheduler.now();
    m_animationLength = duration;
    update();
    m_animationFrames = m_scheduler.every(frameInterval, m_lifetime, [this, done = std::move(done)] {
        // The small tolerance keeps rounding in the clock's sums from costing one more frame.
        if (m_scheduler.now() - m_animationStart >= m_animationLength - 1e-9) {
            m_animationFrames.cancel();
            // Cleared before `done` runs, so that `done` finds no animation under way.
            m_animation = Animation::none;
            update();
            if (done)
                done();
            return;
        }
        update();
    });
}

double MediaChromeView::animationProgress() const
{
    if (m_animation == Animation::none || m_animationLength <= 0)
        return 1;
    return std::clamp((m_scheduler.now() - m_animationStart) / m_animationLength, 0.0, 1.0);
}

std::optional<TextRange> MediaChromeView::trackedParagraph() const
{
    if (!m_block || !m_block->media)
        return std::nullopt;
    return m_owner.engine().findObject(m_block->media->file, m_paragraph.location);
}

void MediaChromeView::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the viewport below, so clicks on the media away from its handles
    // still reach the text.
    if (event->button() != Qt::LeftButton || !onHandle(event->position())) {
        event->ignore();
        return;
    }
    // Positions are kept in the viewport's coordinates, because beginDrag moves and resizes this
    // widget and its own would shift.
    beginDrag(mapToParent(event->position()));
}

void MediaChromeView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Only the position is noted; the next frame does the layout, however many moves arrive in
        // between.
        m_pointerX = mapToParent(event->position()).x();
        return;
    }
    if (onHandle(event->position()))
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
    event->ignore();
}

void MediaChromeView::mouseReleaseEvent(QMouseEvent* event)
{
    // During the settle delay m_dragging is still set but the frames are cancelled, so another
    // release cannot finish the drag twice.
    if (!m_dragging || m_frames.isCancelled() || !m_frames) {
        event->ignore();
        return;
    }
    m_pointerX = mapToParent(event->position()).x();
    finish();
}

void MediaChromeView::beginDrag(QPointF ownerPoint)
{
    // The stored paragraph may be older than the last edit, so its bounds are checked before the
    // text is read: it must be the object unit and one unit more.
    if (m_paragraph.length != 2 || m_paragraph.location + 1 >= m_owner.engine().textStorage().length()
        || m_owner.engine().textStorage().string().at(m_paragraph.location) != QChar(Codec::objectUnit))
        return;
    const std::optional<BlockAttrs> block = m_owner.engine().objectKind(m_paragraph);
    if (!block || !block->media)
        return;
    const std::optional<QRectF> start = m_owner.objectRect(m_paragraph);
    if (!start)
        return;
    m_block = block;
    // Widths are fractions of what the media fills at 100 %.
    const std::optional<QString> directory = m_owner.attachments().files()
        ? std::optional(m_owner.attachments().files()->directory())
        : std::nullopt;
    // At least 1, as each frame divides by it.
    m_column = std::max(
        ObjectCell::fullWidth(*block->media, directory, m_owner.layoutManager().containerWidth()), 1.0);
    m_startRect = *start;
    m_fraction = block->media->fraction();
    m_lastSnap.reset();
    m_pointerX = ownerPoint.x();

    // The picture is taken as the text draws it now, before the cell stops drawing it.
    m_grabbing = true;
    // Grabbing the viewport also paints its children, this widget among them; m_grabbing makes
    // paintEvent return at once, which keeps the outline and handles out of the picture.
    m_ghost = m_owner.viewport()->grab(start->toAlignedRect()).toImage();
    m_grabbing = false;
    m_dragging = true;
    m_owner.objects().updateAttachmentBar();
    m_owner.layoutManager().setHiddenMedia(block->media->file);
    m_owner.layoutManager().invalidateDisplay(m_paragraph);

    // The layers may reach past the margins while the media grows.
    const QPointF offset = pos();
    setGeometry(QRect(QPoint(0, 0), parentWidget()->size()));
    // The old position, read before the widget moved to the origin, is added so that the rectangle
    // stays where it was on screen: a left of 4 in a widget at 40 becomes 44.
    m_mediaRect.translate(offset);
    m_label = Format::percent(std::round(100 * m_fraction) / 100);
    m_pillShown = true;
    setMediaRect(m_mediaRect, 10);
    m_frames.cancel();
    m_frames = m_scheduler.every(frameInterval, m_lifetime, [this] { tick(); });
    m_owner.viewport()->update();
}

void MediaChromeView::tick()
{
    if (!m_dragging || !m_block || !m_block->media)
        return;
    const bool rtl = Styler::isRTL(m_owner.engine().textStorage().string(), m_paragraph, 0);
    const double w = MediaResize::rawWidth(m_pointerX, m_startRect, m_block->media->align, rtl);
    // The band comes before the magnet. With a column of 600 and the pointer 306 from the anchored
    // edge, 0.51 passes the band unchanged and is pulled to 0.5025, a width of 301.5.
    const MediaResize::Magnet pulled = MediaResize::magnet(MediaResize::rubberBand(w / m_column), m_lastSnap);
    // Desktops here give no haptic feedback; the stop is kept so it is felt once.
    m_lastSnap = pulled.snap;
    m_fraction = pulled.fraction;
    reflow(m_fraction);
    m_label = Format::percent(std::round(100 * m_fraction) / 100);
    // Read after the reflow, so that the outline takes the box just laid out.
    setMediaRect(currentRect(m_fraction), 10);
}

void MediaChromeView::reflow(double fraction)
{
    QScrollBar* bar = m_owner.verticalScrollBar();
    const int scroll = bar->value();
    // The live width is set before the layout is invalidated, as the new layout has to find it.
    // Needs m_block with its media, which the callers check.
    m_owner.layoutManager().setLiveWidth(m_block->media->file, fraction);
    if (const std::optional<TextRange> paragraph = trackedParagraph()) {
        m_paragraph = *paragraph;
        m_owner.layoutManager().invalidateLayout(*paragraph);
        m_owner.layoutManager().ensureLayout(*paragraph);
    }
    // A new height can move the scroll bar; putting it back keeps the text from jumping under the
    // pointer.
    if (bar->value() != scroll)
        bar->setValue(scroll);
    m_owner.viewport()->update();
}

QRectF MediaChromeView::currentRect(double fraction) const
{
    if (const std::optional<TextRange> paragraph = trackedParagraph())
        if (const std::optional<QRectF> rect = m_owner.objectRect(*paragraph))
            return rect->translated(-pos());
    // With no laid-out box, the size is estimated and placed at the top and centre line the media
    // had when the drag began.
    const QSizeF size = MediaResize::fallbackSize(*m_block, m_column, fraction, Theme::scale());
    return QRectF(QPointF(m_startRect.center().x() - size.width() / 2, m_startRect.top()), size).translated(-pos());
}

void MediaChromeView::finish()
{
    if (!m_block || !m_block->media)
        return;
    // Stopped first, or a later frame would put the pointer's width back over the settled one.
    m_frames.cancel();
    const double settled = MediaResize::settle(m_fraction);
    reflow(settled);
    // Kept before the rectangle changes: the text takes its final layout at once, and only the
    // picture springs from here to the new place.
    m_ghostFrom = m_mediaRect;
    setMediaRect(currentRect(settled), 10);
    m_pillShown = false;
    const bool reduced = Motion::reduceMotion(this);
    if (!reduced)
        animate(Animation::settle, settleDelay);
    const QString file = m_block->media->file;
    m_scheduler.after(reduced ? 0 : settleDelay, m_lifetime, [this, settled, file] {
        m_dragging = false;
        unsetCursor();
        // Edits from others may have moved or removed the object since the drag began.
        if (const std::optional<TextRange> paragraph = trackedParagraph()) {
            m_paragraph = *paragraph;
            // The engine hears of the width only now. If the object is gone nothing is committed,
            // but the clearing below still runs.
            m_owner.engine().commitWidth(settled, *paragraph);
        }
        // Dropped after the commit, so that the text falls back to the new width and not to the
        // old one.
        m_owner.layoutManager().setLiveWidth(file, std::nullopt);
        // Another object may have been hidden meanwhile, and its mark must stay.
        if (m_owner.layoutManager().hiddenMedia() == file)
            m_owner.layoutManager().setHiddenMedia(std::nullopt);
        m_ghost = QImage();
        // Tracking ends here, as trackedParagraph finds nothing without the block; the redraw
        // below uses the stored paragraph.
        m_block.reset();
        m_owner.layoutManager().invalidateDisplay(m_paragraph);
        m_owner.viewport()->update();
        m_scheduler.post(m_lifetime, [this] {
            m_owner.objects().updateChrome();
            m_owner.objects().updateAttachmentBar();
        });
    });
}

bool MediaChromeView::event(QEvent* event)
{
    // During a drag the pointer may leave the widget, and the resize cursor has to stay.
    if (event->type() == QEvent::Leave && !m_dragging)
        unsetCursor();
    return QWidget::event(event);
}

// MARK: Painting

void MediaChromeView::paintEvent(QPaintEvent*)
{
    if (m_grabbing)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = animationProgress();
    const double eased = Motion::progress(Motion::Curve::easeOut(1), t);

    if (!m_ghost.isNull()) {
        QRectF ghost = m_mediaRect;
        if (m_animation == Animation::settle) {
            // The spring runs on seconds, not on a share of its length, so t is turned back into
            // elapsed time. Where p passes 1, the picture overshoots its target.
            const double p = Motion::progress(MediaResize::settleSpring(), t * settleDelay);
            ghost = QRectF(m_ghostFrom.topLeft() + (m_mediaRect.topLeft() - m_ghostFrom.topLeft()) * p,
                           m_ghostFrom.size() + (m_mediaRect.size() - m_ghostFrom.size()) * p);
        }
        QPainterPath clip;
        clip.addRoundedRect(ghost, m_radius, m_radius);
        painter.save();
        painter.setClipPath(clip);
        // Filled like the media itself: scaled to cover, centred.
        const QSizeF picture = QSizeF(m_ghost.size()).scaled(ghost.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(ghost.center() - QPointF(picture.width(), picture.height()) / 2, picture), m_ghost);
        painter.restore();
    }

    const bool dark = Theme::isDark();
    // Full opacity is the default, so a chrome being dragged stays visible even when it isn't
    // marked as shown.
    double chromeOpacity = 1;
    double handleScale = 1;
    if (m_animation == Animation::show) {
        chromeOpacity = eased;
        handleScale = 0.8 + 0.2 * eased;
    } else if (m_animation == Animation::hide) {
        chromeOpacity = 1 - t;
    } else if (!m_shown && !m_dragging) {
        chromeOpacity = 0;
    }
    painter.setOpacity(chromeOpacity);

    QColor outline = Theme::ink();
    outline.setAlphaF(0.7);
    const qreal inner = std::max(m_radius - 1, 0.0);
    painter.setPen(QPen(outline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(m_mediaRect.adjusted(2, 2, -2, -2), std::max(inner - 1, 0.0), std::max(inner - 1, 0.0));

    QColor border = dark ? QColor(0, 0, 0) : Theme::ink();
    border.setAlphaF(dark ? 0.4 : 0.45);
    const QColor fill = dark ? hexColor(0xF3EDE2) : Theme::card();
    for (const bool left : {true, false}) {
        const QPointF centre(left ? m_mediaRect.left() : m_mediaRect.right(), m_mediaRect.center().y());
        const QSizeF size = QSizeF(6, 44) * handleScale;
        const QRectF handle(centre - QPointF(size.width(), size.height()) / 2, size);
        // A soft shadow of 4 under the handle.
        for (int ring = 4; ring >= 1; --ring) {
            // Four faint layers, each reaching 0.75 less than the one before, overlap most near
            // the handle, which makes the shadow fade outwards from 3 to nothing.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, int(255 * 0.22 / 4)));
            const qreal grow = ring * 0.75;
            painter.drawRoundedRect(handle.translated(0, 1).adjusted(-grow, -grow, grow, grow), 3 + grow, 3 + grow);
        }
        painter.setBrush(fill);
        painter.setPen(QPen(border, 0.5));
        painter.drawRoundedRect(handle, 3, 3);
    }

    if (m_pillShown) {
        // The pill doesn't take part in the fades of the outline and handles.
        painter.setOpacity(1);
        const Swatch& swatch = dark ? PaletteNames::dark(Theme::palette()) : PaletteNames::light(Theme::palette());
        const QRectF pill = pillRect();
        // The pill reverses the theme's colours: ink for its ground, paper for its edge and text.
        painter.setBrush(hexColor(swatch.ink));
        painter.setPen(QPen(hexColor(swatch.paper, 0.4), 0.5));
        painter.drawRoundedRect(pill, 9, 9);
        painter.setPen(hexColor(swatch.paper));
        painter.setFont(Paint::systemFont(12, QFont::DemiBold));
        painter.drawText(QRectF(pill.left(), pill.top() + 5, pill.width(), 17), Qt::AlignCenter, m_label);
    }
}

} // namespace velto
