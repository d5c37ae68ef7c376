/*
 * Works out what stands in front of a list paragraph: a bullet's shape, a number and its text, or
 * a checkbox with its animated tick. The count from number is in the form label writes out by
 * level and direction, and eased turns elapsed time into the progress that swollenBox and tick
 * take. The functions keep no state, but number uses up paragraphs from its callback as it walks
 * upwards.
 */
#include "app/Editor/ListMarkers.h"

#include "core/ListNumbering.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velto::ListMarkers {

Bullet bullet(qint64 level)
{
    // The remainder takes the sign of the level, so adding 3 and reducing again keeps negative
    // levels within 0...2: -1 gives 2.
    switch (((level % 3) + 3) % 3) {
    case 1:
        return Bullet::circle;
    case 2:
        return Bullet::square;
    default:
        return Bullet::disc;
    }
}

int number(qint64 level, std::optional<qint64> start, const std::function<std::optional<BlockAttrs>()>& above)
{
    // The count stops where the note file and Markdown stop it.
    const auto bounded = [](qint64 n) { return int(std::min(n, ListNumbering::kLargest)); };
    if (start)
        return bounded(*start);
    int n = 1;
    while (const auto attrs = above()) {
        if (attrs->kind == BlockKind::mono || attrs->kind == BlockKind::media)
            continue;
        if (attrs->kind == BlockKind::number) {
            if (attrs->indent < level)
                break;
            if (attrs->indent > level)
                continue;
            // Here n counts this item and those passed on the way up: below an item set to 5 and a
            // plain one, n is 2 and the result is 7.
            if (attrs->start)
                return bounded(*attrs->start + n);
            ++n;
        } else if (!BlockKinds::isList(attrs->kind) || attrs->indent <= level) {
            break;
        }
    }
    return n;
}

namespace {

QString letters(qint64 n)
{
    QString out;
    // There is no zero digit, hence the 1 taken off here and again on each carry: 26 is "z", and
    // 27 starts as m = 26, writes "a", carries to 0 and writes "a" again. Anything below 1 reads
    // "a".
    qint64 m = std::max<qint64>(n, 1) - 1;
    while (true) {
        out.prepend(QChar(u'a' + char16_t(m % 26)));
        if (m <= 25)
            break;
        m = m / 26 - 1;
    }
    return out;
}

// The five-entry table on purpose: past 39 the tens are written as x's.
QString roman(qint64 n)
{
    static const std::pair<qint64, const char*> table[]
        = {{10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    QString out;
    for (const auto& [value, text] : table) {
        while (n >= value) {
            out += QLatin1StringView(text);
            n -= value;
        }
    }
    return out;
}

QString arabicIndic(qint64 n)
{
    QString out = QString::number(n);
    for (QChar& c : out) {
        if (c.isDigit())
            c = QChar(char16_t(0x0660 + (c.unicode() - u'0')));
    }
    return out;
}

} // namespace

QString label(qint64 n, qint64 level, bool rtl)
{
    // The two marks open and close a right-to-left embedding around the digits and the dot.
    if (rtl)
        return QChar(0x202B) + arabicIndic(n) + u'.' + QChar(0x202C);
    switch (((level % 3) + 3) % 3) {
    case 1:
        return letters(n) + u'.';
    case 2:
        return roman(n) + u'.';
    default:
        return QString::number(n) + u'.';
    }
}

QRectF checkboxRect(qreal top, qreal bottom, qreal gutterMinX, qreal gutterMaxX, bool rtl, qreal s)
{
    const qreal side = 17 * s;
    const qreal cx = rtl ? gutterMaxX - 0.5 * s - 8.5 * s : gutterMinX + 0.5 * s + 8.5 * s;
    const qreal cy = (top + bottom) / 2;
    return {cx - side / 2, cy - side / 2, side, side};
}

double eased(double from, double to, double elapsed)
{
    const double t = elapsed / checkDuration;
    // Half-way through, e is 1 - 0.5³ = 0.875. Before the start it stays 0, and past the end 1.
    const double e = t >= 0 ? 1 - std::pow(1 - std::min(t, 1.0), 3) : 0;
    return from + (to - from) * e;
}

QRectF swollenBox(const QRectF& box, qreal progress, qreal s)
{
    // The sine is 0 at both ends, so the box starts and finishes at its plain size.
    const qreal w = 0.1 * std::sin(progress * std::numbers::pi);
    const qreal dx = w * box.width() / 2;
    const qreal dy = w * box.height() / 2;
    return box.adjusted(-dx, -dy, dx, dy).adjusted(s, s, -s, -s);
}

QPainterPath tick(QPointF centre, qreal progress, qreal s)
{
    const QPointF a(centre.x() - 3.9 * s, centre.y() + 0.2 * s);
    const QPointF b(centre.x() - 1.2 * s, centre.y() + 2.9 * s);
    const QPointF c(centre.x() + 4 * s, centre.y() - 3.1 * s);
    const qreal ab = QLineF(a, b).length();
    const qreal bc = QLineF(b, c).length();
    // The factor 1.25 completes the stroke at progress 0.8; the rest of the time it stands
    // finished.
    const qreal length = std::min<qreal>(1.25 * progress, 1) * (ab + bc);
    QPainterPath path(a);
    if (length <= ab) {
        path.lineTo(QLineF(a, b).pointAt(ab > 0 ? length / ab : 0));
    } else {
        path.lineTo(b);
        path.lineTo(QLineF(b, c).pointAt(bc > 0 ? (length - ab) / bc : 0));
    }
    return path;
}

} // namespace velto::ListMarkers
