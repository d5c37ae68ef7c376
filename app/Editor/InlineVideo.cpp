/*
 * Plays a video in a widget over its place in the text, with a bar of controls along the bottom.
 * start loads the media module and wraps the player it gives, which begins to play at once; place
 * then fits picture and bar to the object's rectangle and has to be called again when that moves.
 * Painting and mouse handling both take their layout from parts, so what is drawn is what can be
 * pressed. The bar keeps only a reference to the player, so it must be gone before the player is.
 */
#include "app/Editor/InlineVideo.h"

#include "app/Editor/MediaImages.h"
#include "app/Editor/MediaModule.h"
#include "app/Editor/ObjectCell.h"

#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velto {

// The buttons and the time have fixed widths and the track takes what is left. In a bar 300 wide,
// play spans 4 to 32, full screen 268 to 296 and the time 198 to 262, which leaves a track from 40
// to 190. At 144 wide the track would come out at -6, so it is held at 0.
VideoControls::Parts VideoControls::parts(QSizeF size)
{
    const qreal h = size.height();
    const qreal button = 28;
    const qreal middle = h / 2;
    const QRectF play(4, middle - button / 2, button, button);
    const QRectF fullScreen(size.width() - 4 - button, middle - button / 2, button, button);
    const qreal timeWidth = 64;
    const QRectF time(fullScreen.left() - 6 - timeWidth, 0, timeWidth, h);
    const qreal trackLeft = play.right() + 8;
    const QRectF track(trackLeft, middle - 2, std::max<qreal>(time.left() - 8 - trackLeft, 0), 4);
    return {play, track, time, fullScreen};
}

qint64 VideoControls::seekTo(qreal x, const QRectF& track, qint64 duration)
{
    if (track.width() <= 0 || duration <= 0)
        return 0;
    // Clamped, so a drag past either end stays at the start or the end. On a track from 40 to 190,
    // x = 115 is a share of 0.5, or 30000 of 60000 milliseconds.
    const qreal share = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    return qint64(std::round(share * qreal(duration)));
}

QString VideoControls::timeText(qint64 milliseconds)
{
    // Whole seconds are cut, not rounded: 59999 shows as 0:59, and 3725000 as 1:02:05. A negative
    // position shows as 0:00.
    const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60);
    return QString::number(seconds / 60) + u':' + two(seconds % 60);
}

VideoControls::VideoControls(VideoPlayer& player, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Video controls"));
    // The player holds this callback and may outlive the bar, so it goes through a guarded pointer
    // instead of a bare this.
    player.onChange = [self = QPointer(this)] {
        if (self)
            self->update();
    };
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

void VideoControls::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Theme::Colors& colors = Theme::colors();
    p.setPen(Qt::NoPen);
    p.setBrush(Paint::faded(colors.card, 0.88));
    p.drawPath(Paint::continuousRect(QRectF(rect()), 10));
    const Parts at = parts(size());
    const QColor ink = colors.ink;

    // Two bars while playing, a triangle otherwise.
    p.setBrush(ink);
    const QPointF c = at.play.center();
    if (m_player.isPlaying()) {
        p.drawRoundedRect(QRectF(c.x() - 5, c.y() - 7, 3.5, 14), 1, 1);
        p.drawRoundedRect(QRectF(c.x() + 1.5, c.y() - 7, 3.5, 14), 1, 1);
    } else {
        p.drawPolygon(QPolygonF({QPointF(c.x() - 4, c.y() - 7), QPointF(c.x() + 7, c.y()), QPointF(c.x() - 4, c.y() + 7)}));
    }

    const qint64 duration = m_player.duration();
    // Without a known duration the knob rests at the start; the clamp keeps it on the track if the
    // position runs past the end.
    const qreal played = duration > 0 ? std::clamp(qreal(m_player.position()) / qreal(duration), 0.0, 1.0) : 0;
    p.setBrush(Paint::faded(ink, 0.2));
    p.drawRoundedRect(at.track, 2, 2);
    p.setBrush(ink);
    p.drawRoundedRect(QRectF(at.track.left(), at.track.top(), at.track.width() * played, at.track.height()), 2, 2);
    p.drawEllipse(QPointF(at.track.left() + at.track.width() * played, at.track.center().y()), 6, 6);

    p.setPen(colors.inkSecondary);
    p.setFont(Paint::monospacedFont(11));
    p.drawText(at.time, Qt::AlignCenter, timeText(m_player.position()));

    // Four corners pointing out, or in while the video fills the screen.
    QPen pen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF box = at.fullScreen.adjusted(8, 8, -8, -8);
    const qreal arm = 4;
    const bool inward = m_player.isFullScreen();
    for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        const qreal dx = corner.x() < box.center().x() ? 1 : -1;
        const qreal dy = corner.y() < box.center().y() ? 1 : -1;
        const QPointF tip = inward ? corner + QPointF(dx * arm, dy * arm) : corner;
        p.drawPolyline(QPolygonF({tip + QPointF(dx * arm, 0), tip, tip + QPointF(0, dy * arm)}));
    }
}

void VideoControls::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Parts at = parts(size());
    const QPointF point = event->position();
    if (at.play.contains(point)) {
        if (m_player.isPlaying())
            m_player.pause();
        else
            m_player.play();
    } else if (at.fullScreen.contains(point)) {
        m_player.setFullScreen(!m_player.isFullScreen());
    } else if (at.track.adjusted(-6, -10, 6, 10).contains(point)) {
        m_scrubbing = true;
        m_player.setPosition(seekTo(point.x(), at.track, m_player.duration()));
    }
    update();
}

void VideoControls::mouseMoveEvent(QMouseEvent* event)
{
    // Only a press that began on the track seeks, so dragging off a button does nothing. Just x
    // matters, and the pointer may leave the track while the button is held.
    if (m_scrubbing)
        m_player.setPosition(seekTo(event->position().x(), parts(size()).track, m_player.duration()));
}

void VideoControls::mouseReleaseEvent(QMouseEvent*)
{
    m_scrubbing = false;
}

std::unique_ptr<InlineVideo> InlineVideo::start(
    const QString& path, const QString& file, qsizetype index, QWidget* viewport)
{
    MediaImages::chooseBackend();
    const MediaModule* media = MediaModule::load();
    if (!media)
        return nullptr;
    return std::make_unique<InlineVideo>(media->play(path, viewport), file, index, viewport);
}

InlineVideo::InlineVideo(std::unique_ptr<VideoPlayer> player, const QString& file, qsizetype index, QWidget* viewport)
    : m_file(file)
    , m_index(index)
    , m_player(std::move(player))
{
    // The bar refers to the player, so the player is already in its member by now. Raising puts
    // the bar above the viewport's other children.
    m_controls = std::make_unique<VideoControls>(*m_player, viewport);
    m_controls->show();
    m_controls->raise();
    m_player->play();
}

// The controls go first, as they refer to the player, and the callback is cleared before the
// player itself is destroyed. All this has to happen before the viewport goes: as their Qt parent
// it would otherwise delete the controls that this object owns.
InlineVideo::~InlineVideo()
{
    m_controls.reset();
    m_player->onChange = nullptr;
}

QWidget& InlineVideo::view()
{
    return m_player->view();
}

void InlineVideo::place(qsizetype index, const QRectF& rect)
{
    m_index = index;
    // Rounded outwards to whole pixels, so the picture covers all of the object's rectangle. The
    // mask below is in the widget's own coordinates and therefore starts at 0, 0.
    const QRect frame = rect.toAlignedRect();
    QWidget& picture = view();
    picture.setGeometry(frame);
    // Rounded as the poster under it is.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, frame.width(), frame.height()), ObjectCell::cornerRadius, ObjectCell::cornerRadius);
    picture.setMask(QRegion(path.toFillPolygon().toPolygon()));
    // Along the bottom of the picture, inside its rounding.
    const qreal inset = VideoControls::inset;
    const qreal width = std::max<qreal>(frame.width() - 2 * inset, 0);
    // QRect's bottom is the last row inside it, hence the + 1. A picture from 100 and 200 high has
    // its bottom at 299, so the bar starts at 256 and ends at 292, 8 above the edge.
    m_controls->setGeometry(QRectF(frame.left() + inset, frame.bottom() + 1 - inset - VideoControls::height, width,
                                   VideoControls::height)
                                .toRect());
    // Too small a picture keeps only the picture.
    m_controls->setVisible(frame.width() >= 160 && frame.height() >= 2 * VideoControls::height);
    m_controls->raise();
}

} // namespace velto
