/*
 * Pure functions behind the link field: one turns typed text into an address, one tells whether
 * pasted text is a single address, and one finds the field's place; they share no state.
 */
#include "app/Editor/LinkRules.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace velto::LinkRules {

QString completed(QStringView typed)
{
    const QString text = typed.trimmed().toString();
    if (text.isEmpty())
        return {};
    if (text.contains(u"://") || text.startsWith(u"mailto:"))
        return text;
    if (text.contains(u'@') && !text.contains(u'/'))
        return QStringLiteral("mailto:") + text;
    return QStringLiteral("https://") + text;
}

bool looksLikeURL(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty() || std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); }))
        return false;
    const QUrl url(trimmed.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

// When the field is too wide for both margins of 8, the left one wins, as the outer max is applied
// last.
QPointF placement(QRectF lastLine, QSizeF size, QRectF visible, qreal viewWidth)
{
    // std::round takes halves away from zero, as the layout wants.
    const qreal x = std::max(visible.left() + 8, std::min(viewWidth - size.width() - 8, lastLine.left() - 14));
    return {std::round(x), std::round(lastLine.bottom() - 6)};
}

} // namespace velto::LinkRules
