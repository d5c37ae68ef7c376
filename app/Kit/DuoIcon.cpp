/*
 * Paints a symbol in two layers, a faint filled copy first and the outline over it, asking Icons
 * through a cached lookup whether the filled copy exists.
 */
#include "app/Kit/DuoIcon.h"

#include "app/Kit/Icons.h"
#include "app/Kit/Paint.h"

#include <QHash>
#include <QPainter>

namespace velto {

bool DuoIcon::hasFill(QStringView name)
{
    static QHash<QString, bool> known;
    // The view is copied into an owned string, as the key outlives the caller's text.
    const QString key = name.toString();
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    bool answer = false;
    // A name already ending in ".fill" is answered false without asking Icons, so it is painted as
    // a single layer.
    if (!name.endsWith(u".fill")) {
        answer = Icons::exists(key + QStringLiteral(".fill"));
    }
    known.insert(key, answer);
    return answer;
}

void DuoIcon::paint(QPainter& painter, const QRectF& box, QStringView name, const QColor& color, bool dark,
                    QFont::Weight weight)
{
    if (hasFill(name))
        Icons::paint(painter, box, name.toString() + QStringLiteral(".fill"), Paint::faded(color, dark ? 0.31 : 0.30), weight);
    Icons::paint(painter, box, name, color, weight);
}

void DuoIcon::paint(QPainter& painter, QPointF center, qreal fontSize, QStringView name, const QColor& color,
                    bool dark, QFont::Weight weight)
{
    // The font size becomes a square side, halved each way around the centre: a side of 20 at (50,
    // 50) gives a box from (40, 40) to (60, 60).
    const qreal side = Icons::boxFor(fontSize);
    paint(painter, QRectF(center.x() - side / 2, center.y() - side / 2, side, side), name, color, dark, weight);
}

} // namespace velto
