/*
 * Draws the mark as a stroked curve and chooses the font for headings. Fixed points go through
 * place() into the design box, and path() then scales them into the wanted rectangle for paint().
 * VeltoMark is a fixed-size widget around that, repainted when the theme changes. For text, font()
 * takes family and weight from request() and checks that the family is installed.
 */
#include "app/Kit/BrandMark.h"
#include "app/Kit/Accessible.h"

#include "core/Theme.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace velto {

namespace {

// One cubic piece, starting where the piece before it ended. The end point is listed first here,
// while cubicTo() takes it last.
struct Segment {
    QPointF end, c1, c2;
};

// The stroke in its drawing's own coordinates.
const QPointF start(790, 400);
const Segment segments[] = {
    {{640, 304}, {740, 380}, {700, 330}},
    {{530.6, 276.3}, {602.9, 279.4}, {556.7, 261.0}},
    {{509.4, 333.5}, {508.5, 288.5}, {505.3, 308.8}},
    {{545.7, 571.6}, {518.1, 390.1}, {546.4, 507.6}},
    {{522.8, 688.5}, {545.4, 620.1}, {543.7, 674.7}},
    {{479.0, 661.8}, {507.3, 698.0}, {488.2, 680.0}},
    {{497.4, 558.6}, {463.7, 635.7}, {473.3, 592.7}},
    {{529.6, 469.9}, {521.5, 524.5}, {530.1, 494.9}},
    {{520, 396}, {530.0, 437.9}, {526.5, 414.0}},
};

// Into the design box: move, mirror, turn by 142 degrees, move back.
QPointF place(QPointF p)
{
    const qreal angle = 2.478367537831948;
    // The negated x is the mirror. The point (587, 467) is the pivot: it becomes (0, 0) here and
    // lands on (527, 487) whatever the angle.
    const qreal x = -(p.x() - 587), y = p.y() - 467;
    return {x * std::cos(angle) - y * std::sin(angle) + 527, x * std::sin(angle) + y * std::cos(angle) + 487};
}

} // namespace

QPainterPath VeltoMarkPath::path(const QRectF& rect)
{
    // The smaller ratio keeps the whole box inside rect: 904 x 372 gives min(2, 1) = 1 and leaves
    // the right half empty.
    const qreal s = std::min(rect.width() / boxWidth, rect.height() / boxHeight);
    auto fit = [&](QPointF p) {
        const QPointF q = place(p);
        return QPointF(rect.left() + s * (q.x() - 298), rect.top() + s * (q.y() - 326));
    };
    QPainterPath path(fit(start));
    for (const Segment& seg : segments)
        path.cubicTo(fit(seg.c1), fit(seg.c2), fit(seg.end));
    return path;
}

void VeltoMarkPath::paint(QPainter& painter, QPointF origin, qreal height, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 0.085 * height, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The rectangle has the box's own proportions, so both ratios in path() agree and the mark
    // fills it.
    painter.drawPath(path(QRectF(origin, QSizeF(height * boxWidth / boxHeight, height))));
    painter.restore();
}

VeltoMark::VeltoMark(qreal size, Tint color, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(std::move(color))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A mark beside the name it draws: nothing of its own to say.
    Accessible::hide(this);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

QSize VeltoMark::sizeHint() const
{
    // Rounded up so that no fraction is cut off: a size of 20 gives 24.3 by 20, thus 25 by 20.
    return QSize(int(std::ceil(m_size * VeltoMarkPath::boxWidth / VeltoMarkPath::boxHeight)),
                 int(std::ceil(m_size)));
}

void VeltoMark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    VeltoMarkPath::paint(p, QPointF(0, 0), m_size, m_color.resolve());
}

BrandFont::Request BrandFont::request(qreal weight, bool arabic)
{
    if (arabic)
        return {QStringLiteral("Marhey"), {{QStringLiteral("wght"), std::min<qreal>(weight, 700)}}};
    return {QStringLiteral("Shantell Sans"),
            {{QStringLiteral("wght"), weight}, {QStringLiteral("INFM"), 0}, {QStringLiteral("BNCE"), 0}}};
}

QFont BrandFont::font(qreal size, qreal weight, bool arabic)
{
    const Request wanted = request(weight, arabic);
    QFont font;
    if (QFontDatabase::families().contains(wanted.family)) {
        font = QFont(wanted.family);
        // The weight is read from the front, so request() must keep wght as its first axis. A
        // weight of 720 stays 720 for the Latin face and becomes 700 for the Arabic one.
        font.setWeight(QFont::Weight(std::clamp(int(std::lround(wanted.axes.front().second)), 1, 1000)));
    } else {
        font = Paint::systemFont(size, QFont::Bold);
    }
    // QFont refuses a pixel size of zero, which a size below 0.5 would round to.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

} // namespace velto
