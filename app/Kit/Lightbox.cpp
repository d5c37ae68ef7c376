/*
 * Gives overlays that cover their parent a shared backdrop, close button, dismissal keys and
 * geometry. The functions keep no state: the caller passes in the button, event or overlay each
 * one acts on.
 */
#include "app/Kit/Lightbox.h"

#include "app/Kit/IconButton.h"
#include "app/Kit/Icons.h"

#include <QCoreApplication>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

struct LightboxText {
    Q_DECLARE_TR_FUNCTIONS(Lightbox)
};

} // namespace

QColor Lightbox::backdrop()
{
    return QColor(0, 0, 0, 235);
}

IconButton* Lightbox::makeCloseButton(std::function<void()> action, QWidget* parent)
{
    const IconChip chip {
        32, IconShape::standard(), Tint(QColor(255, 255, 255, 36)), Tint(QColor(255, 255, 255, 61))};
    auto* button = new IconButton(
        chip, std::move(action),
        [](QPainter& painter, const QRectF& box, bool) {
            // boxFor(13) rounds 17.55 to 18. The active flag goes unused, so the cross stays white
            // and only the chip behind it changes on hover.
            const qreal side = Icons::boxFor(13);
            Icons::paint(painter, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                u"xmark", Qt::white, QFont::DemiBold);
        },
        parent);
    button->setObjectName(u"close"_s);
    button->setAccessibleName(LightboxText::tr("Close"));
    return button;
}

void Lightbox::placeCloseButton(IconButton& button)
{
    const QWidget* over = button.parentWidget();
    if (!over)
        return;
    const QSize size = button.sizeHint();
    // In an 800-wide parent the 32-wide button lands at 800 - 16 - 32 = 752, or at 16 when the
    // layout runs right to left.
    const int left = over->isRightToLeft() ? buttonInset : over->width() - buttonInset - size.width();
    button.setGeometry(QRect(QPoint(left, buttonInset), size));
}

bool Lightbox::swallowsZoom(QEvent& event)
{
    if (event.type() != QEvent::NativeGesture && event.type() != QEvent::Gesture)
        return false;
    event.accept();
    return true;
}

bool Lightbox::isCloseKey(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Escape || event.text() == u" ";
}

void Lightbox::followParent(QWidget& overlay, const QObject* watched, const QEvent& event)
{
    // The parent's rect starts at 0,0, which is what a child's geometry needs; the parent's own
    // geometry would add its offset.
    if (watched == overlay.parentWidget() && event.type() == QEvent::Resize)
        overlay.setGeometry(overlay.parentWidget()->rect());
}

} // namespace velto
