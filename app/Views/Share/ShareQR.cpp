/*
 * Turns a link into a QR code and shows it, either small or large on a sheet. QRImage makes an
 * image with one pixel for each module, QRView scales it to whole device pixels and keeps the
 * result for later paints, and QRSheet puts a large QRView on a card with a title and a caption.
 * CardSheet carries the general part: it covers its parent, centres the card, and takes Escape and
 * clicks beside the card. A sheet has to fill its column before layoutCard() measures the card.
 */
#include "app/Kit/Accessible.h"
#include "app/Views/Share/ShareViews.h"

#include "app/Kit/BrandMark.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Panels.h"
#include "app/Kit/TipController.h"
#include "app/Model/Format.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <qrencode.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace velto {

// Gives no image when the encoder returns nothing, as for a text too long for a QR code, or when
// the image cannot be allocated. The image has no quiet zone; QRView adds it.
std::optional<QImage> QRImage::make(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the encoder pick the smallest symbol that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
            QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    const int modules = code->width;
    QImage image(modules, modules, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // Light modules stay transparent and take the white that QRView paints behind them.
    image.fill(Qt::transparent);
    // The data holds one byte for each module, row by row, and its lowest bit tells dark from
    // light. In a symbol of 21 modules, column 2 of row 1 is byte 23.
    for (int y = 0; y < modules; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                line[x] = qRgba(0, 0, 0, 255);
    }
    return image;
}

QRView::QRView(const QString& text, qreal size, QWidget* parent)
    : QWidget(parent)
    , m_image(QRImage::make(text))
    , m_size(size)
{
    setAccessibleName(ShareText::tr("QR code"));
    setFixedSize(sizeHint());
}

QSize QRView::sizeHint() const
{
    // m_size is the side of the code alone; the quiet zone comes on top, on both sides.
    const int side = int(std::ceil(m_size * (1 + 2 * QRImage::quietZone)));
    return {side, side};
}

// The result is in logical units but starts and ends on whole device pixels. A code of 68 at a
// ratio of 1.25 is 85 device pixels wide.
QRectF QRView::codeRect(qreal pixelRatio) const
{
    const qreal margin = m_size * QRImage::quietZone;
    const QPointF centre(margin + m_size / 2, margin + m_size / 2);
    if (!m_image)
        return {};
    // At least 1, because paintEvent() divides by this side.
    const int side = std::max(1, int(std::lround(m_size * pixelRatio)));
    // Whole device pixels from the corner, so every module is a whole run of pixels.
    const QPointF corner(
        std::round(centre.x() * pixelRatio - side / 2.0), std::round(centre.y() * pixelRatio - side / 2.0));
    return QRectF(corner / pixelRatio, QSizeF(side, side) / pixelRatio);
}

void QRView::paintEvent(QPaintEvent*)
{
    // Without an image not even the white square is drawn.
    if (!m_image)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal whole = m_size * (1 + 2 * QRImage::quietZone);
    // The code stays black on white in both appearances so any camera reads it.
    painter.fillPath(Paint::continuousRect(QRectF(0, 0, whole, whole), m_size * 0.12), Qt::white);
    const qreal ratio = Paint::pixelRatio(painter);
    const QRectF code = codeRect(ratio);
    // Gets back the whole number that codeRect() started from; rounding absorbs the error of
    // dividing by the ratio and multiplying again.
    const int side = int(std::lround(code.width() * ratio));
    // m_drawn starts with width 0 and side is at least 1, so the first paint fills it. Later
    // paints do so when the side in device pixels changes, as on a screen with another ratio.
    if (m_drawn.width() != side) {
        // Each device pixel takes the module its centre falls in: modules are hard-edged runs of whole
        // pixels that differ by one at most, and the code fills exactly its size.
        const int modules = m_image->width();
        // With 21 modules and a side of 68, pixel 2 gives 0 (105 / 136), pixel 3 gives 1 (147 /
        // 136) and pixel 67 gives 20 (2835 / 136), so the index stays within the image.
        const auto module = [&](int pixel) { return (2 * pixel + 1) * modules / (2 * side); };
        m_drawn = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < side; ++y) {
            const auto* source = reinterpret_cast<const QRgb*>(m_image->constScanLine(module(y)));
            auto* line = reinterpret_cast<QRgb*>(m_drawn.scanLine(y));
            for (int x = 0; x < side; ++x)
                line[x] = source[module(x)];
        }
        // With its ratio set, the image covers side / ratio logical units, the size of the code's
        // rectangle, and is drawn pixel for pixel.
        m_drawn.setDevicePixelRatio(ratio);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(code.topLeft(), m_drawn);
}

// MARK: Sheets

namespace {

// Keeps a view's place in a column narrower than the view and shows the view
// centred on the whole card over that place, reaching into the card's inset.
class Overhang final : public QWidget {
public:
    Overhang(QWidget* view, QWidget* card)
        : m_view(view)
        , m_card(card)
    {
        // The view becomes a child of the card, not of this placeholder, which would clip it to
        // the narrower column. Its height is read here, so it must already have its final size.
        view->setParent(card);
        setFixedHeight(view->height());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        place();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    // Takes just the vertical place from this widget. A view 280 wide on a surface 300 wide starts
    // 10 in from the surface's left edge.
    void place()
    {
        const QRect surface = m_card->rect().marginsRemoved(Panels::shadowMargins());
        const QPoint top = mapTo(m_card, QPoint(0, 0));
        m_view->move(surface.left() + (surface.width() - m_view->width()) / 2, top.y());
    }

    QWidget* m_view;
    QWidget* m_card;
};

} // namespace

CardSheet::CardSheet(qreal radius, int width, qreal inset, QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    m_scrim = new Scrim(this);
    // The scrim covers the whole sheet, so it lets the mouse through for mouseReleaseEvent() to
    // get the clicks beside the card.
    m_scrim->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_card = new PanelSurface(radius, Tint(&Theme::card), this);
    const QMargins shadow = Panels::shadowMargins();
    m_card->setFixedWidth(width + shadow.left() + shadow.right());
    m_column = new QVBoxLayout(m_card);
    m_column->setContentsMargins(inset, inset, inset, inset); // inside the surface's own shadow margins
    m_appear.onChange = [this] { Panels::fadeWhileMoving(m_card, m_appear, 0.96); };
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

QWidget* CardSheet::card() const
{
    return m_card;
}

void CardSheet::layoutCard()
{
    m_scrim->setGeometry(rect());
    m_card->adjustSize();
    // heightForWidth() is negative when the card's height does not depend on its width, and then
    // the size hint decides.
    const int height = m_card->heightForWidth(m_card->width()) > 0 ? m_card->heightForWidth(m_card->width())
                                                                    : m_card->sizeHint().height();
    m_card->setGeometry(
        QRect(QPoint((width() - m_card->width()) / 2, (this->height() - height) / 2), QSize(m_card->width(), height)));
}

bool CardSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutCard();
    }
    // The resize is only observed here, so the parent still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void CardSheet::showEvent(QShowEvent* event)
{
    layoutCard();
    m_appear.animateTo(1, Motion::unlessReduced(this, Motion::base));
    Panels::fadeWhileMoving(m_card, m_appear, 0.96);
    setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void CardSheet::mouseReleaseEvent(QMouseEvent* event)
{
    // The shadow around the card counts as backdrop. The test is needed because clicks that
    // nothing on the card takes are passed up to the sheet too.
    const QRect surface = m_card->geometry().marginsRemoved(Panels::shadowMargins());
    if (event->button() == Qt::LeftButton && !surface.contains(event->position().toPoint()))
        backdropClicked();
}

void CardSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A text that does not parse as an invite is shown as it is.
QString QRSheet::caption(const QString& link)
{
    if (const auto invite = Invite::parse(link))
        return shortLink(*invite);
    return link;
}

QRSheet::QRSheet(QString link, std::function<void()> close, QWidget* parent)
    : CardSheet(18, 300, 22, parent)
    , m_link(std::move(link))
    , m_close(std::move(close))
{
    setAccessibleName(ShareText::tr("Scan to join"));
    Accessible::setRole(this, QAccessible::Dialog);
    Accessible::setModal(this);
    QVBoxLayout* column = this->column();
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new QLabel(ShareText::tr("Scan to join"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(BrandFont::font(18, 720, Format::isRTL()));
    header->addWidget(m_title);
    header->addStretch(1);
    IconChip chip {32, IconShape::standard(), Tint(&Theme::fill), Tint(&Theme::fill, 1.8)};
    auto* closeButton = new IconButton(chip, [this] { requestClose(); },
        duoGlyph(u"xmark"_s, 11, Tint(&Theme::inkSecondary), Tint(&Theme::inkSecondary), QFont::DemiBold));
    closeButton->setObjectName(u"close"_s);
    closeButton->setAccessibleName(ShareText::tr("Close"));
    header->addWidget(closeButton);
    column->addLayout(header);

    // With its white margin the code is wider than the column inside the card's inset.
    m_code = new QRView(m_link, 240);
    column->addWidget(new Overhang(m_code, card()));
    // The new local hides the method of the same name, hence this->. It reads m_link because the
    // parameter has been moved from.
    auto* caption = new ElidedLabel(this->caption(m_link), Paint::systemFont(11.5), Tint(&Theme::inkSecondary),
        Qt::ElideMiddle);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(caption);

    auto restyle = [this] {
        Paint::setTextColor(m_title, Theme::ink());
        update();
    };
    restyle();
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, restyle);
    layoutCard();
}

void QRSheet::requestClose()
{
    // The owner may delete the sheet from close; a second click before that is ignored.
    if (m_closed)
        return;
    m_closed = true;
    // Called through a copy: if the owner deletes the sheet, m_close goes with it while the
    // function is still running. Nothing may touch the sheet after the call.
    if (const auto close = m_close)
        close();
}

} // namespace velto
