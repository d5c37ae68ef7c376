/*
 * One tween drives a card overlay: it runs to 1 when the widget is shown and back to 0 in leave().
 * Painting reads its value for the backdrop, card rectangle, corner radius and content opacity, so
 * all of them move together. The file's name, kind and size are read once, in the constructor. The
 * widget deletes itself after leave(), so a plain pointer to it must not be kept past that.
 */
#include "app/Editor/FilePreview.h"

#include "app/Editor/ObjectCell.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Lightbox.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Panels.h"
#include "app/Model/Format.h"
#include "core/Theme.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velto {

FilePreview::FilePreview(const QString& path, std::optional<QRectF> from, QWidget* host)
    : QWidget(host)
    , m_path(path)
    , m_from(std::move(from))
{
    const QFileInfo info(path);
    m_name = info.fileName();
    // By content as well as name, but never by running anything.
    m_kind = QMimeDatabase().mimeTypeForFile(info).comment();
    m_size = Format::fileSize(info.size());
    setFocusPolicy(Qt::StrongFocus);
    m_closeButton = Lightbox::makeCloseButton([this] { leave(); }, this);
    if (host) {
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    Lightbox::placeCloseButton(*m_closeButton);
    // Runs as the tween moves; the deletion relies on a call made once isRunning() is false. It is
    // deferred because the tween making the call is a member of this widget.
    m_appear.onChange = [this] {
        Panels::fadeWhileMoving(m_closeButton, m_appear);
        update();
        if (m_leaving && !m_appear.isRunning())
            deleteLater();
    };
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

// In a 1000 by 700 window the card's corner is at (340, 240). A window smaller than the card gives
// negative offsets, and the card stays centred.
QRectF FilePreview::restingCard() const
{
    return QRectF((width() - cardWidth) / 2.0, (height() - cardHeight) / 2.0, cardWidth, cardHeight);
}

// Each edge is mixed on its own: left edges 100 and 340 at 0.25 give 160. Progress is not clamped,
// so a value past 1 overshoots `to`.
QRectF FilePreview::between(const QRectF& from, const QRectF& to, double progress)
{
    const auto mix = [progress](qreal a, qreal b) { return a + (b - a) * progress; };
    return QRectF(QPointF(mix(from.left(), to.left()), mix(from.top(), to.top())),
        QPointF(mix(from.right(), to.right()), mix(from.bottom(), to.bottom())));
}

QRectF FilePreview::cardRect() const
{
    const QRectF rest = restingCard();
    return m_from ? between(*m_from, rest, m_appear.value()) : rest;
}

void FilePreview::leave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // Clicks during the fade go to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_focusReturn.giveBack(this);
    const auto curve = Motion::unlessReduced(this, Lightbox::fade);
    // Without a running tween no later step would delete the widget, so it is done here.
    if (!curve || !isVisible()) {
        deleteLater();
        return;
    }
    m_appear.animateTo(0, curve);
}

bool FilePreview::event(QEvent* event)
{
    if (Lightbox::swallowsZoom(*event))
        return true;
    if (event->type() == QEvent::LayoutDirectionChange)
        Lightbox::placeCloseButton(*m_closeButton);
    return QWidget::event(event);
}

bool FilePreview::eventFilter(QObject* watched, QEvent* event)
{
    Lightbox::followParent(*this, watched, *event);
    return QWidget::eventFilter(watched, event);
}

void FilePreview::keyPressEvent(QKeyEvent* event)
{
    if (!m_leaving && Lightbox::isCloseKey(*event)) {
        event->accept();
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Judged against the resting card even while the drawn one is still moving. A release outside the
// widget closes nothing.
void FilePreview::mouseReleaseEvent(QMouseEvent* event)
{
    // Around the card is backdrop.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && !restingCard().contains(event->position()))
        leave();
}

void FilePreview::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event would travel on to the parent.
    event->accept();
}

void FilePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Opacity must stay within 0 to 1, while cardRect() takes the tween's value as it is.
    const double shown = std::clamp(m_appear.value(), 0.0, 1.0);
    QColor backdrop = Lightbox::backdrop();
    backdrop.setAlphaF(backdrop.alphaF() * shown);
    painter.fillRect(rect(), backdrop);

    // The card keeps its surface all the way, so it is seen to leave the file's card.
    const QRectF card = cardRect();
    const qreal radius = m_from
        ? ObjectCell::cornerRadius + (Theme::cardRadius - ObjectCell::cornerRadius) * shown
        : qreal(Theme::cardRadius);
    Panels::paintSurface(painter, card, radius);
    painter.save();
    painter.setOpacity(shown);
    paintContents(painter, card, radius);
    painter.restore();
}

// Laid out for the card at rest, shrunk with it on its way.
void FilePreview::paintContents(QPainter& painter, const QRectF& card, qreal radius)
{
    if (card.isEmpty())
        return;
    QPainterPath clip;
    clip.addRoundedRect(card, radius, radius);
    painter.setClipPath(clip);
    // The tighter side decides: a 160 by 55 card gives min(0.5, 0.25, 1) = 0.25. Contents are
    // never enlarged.
    const qreal scale = std::min({card.width() / cardWidth, card.height() / cardHeight, 1.0});
    painter.translate(card.center());
    painter.scale(scale, scale);
    // From here on, coordinates are those of the full 320 by 220 card.
    painter.translate(-cardWidth / 2.0, -cardHeight / 2.0);

    const QString symbol = ObjectCell::iconName(m_name);
    ObjectCell::drawSymbol(painter, QRectF((cardWidth - 56) / 2.0, 28, 56, 56), symbol);

    // Has no height of its own; each adjusted() call below supplies a row's top and bottom.
    const QRectF line(20, 0, cardWidth - 40, 0);
    painter.setPen(Theme::ink());
    painter.setFont(Paint::systemFont(15, QFont::DemiBold));
    const QFontMetricsF title(painter.font());
    painter.drawText(line.adjusted(0, 104, 0, 126), Qt::AlignCenter,
        title.elidedText(m_name, Qt::ElideMiddle, line.width()));
    painter.setPen(Theme::inkSecondary());
    painter.setFont(Paint::systemFont(13));
    const QFontMetricsF detail(painter.font());
    painter.drawText(line.adjusted(0, 134, 0, 152), Qt::AlignCenter,
        detail.elidedText(m_kind, Qt::ElideRight, line.width()));
    painter.drawText(line.adjusted(0, 156, 0, 174), Qt::AlignCenter, m_size);
}

void FilePreview::resizeEvent(QResizeEvent* event)
{
    Lightbox::placeCloseButton(*m_closeButton);
    QWidget::resizeEvent(event);
}

void FilePreview::showEvent(QShowEvent* event)
{
    // Being shown again while leaving must not turn the tween back towards 1, or the deletion
    // would not come.
    if (!m_leaving) {
        m_appear.animateTo(1, Motion::unlessReduced(this, Lightbox::fade));
        Panels::fadeWhileMoving(m_closeButton, m_appear);
        m_focusReturn.take(this);
    }
    setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

} // namespace velto
