/*
 * Decides which text is a web or mail address and under which scheme, and where a field goes
 * beside lines of text. completed() supplies a missing scheme, looksLikeURL() demands one, and
 * detected() picks an address out of a word with punctuation around it. All work on their
 * arguments alone.
 */
#include "app/Engine/LinkRules.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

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

std::optional<Detected> detected(QStringView word)
{
    qsizetype offset = 0;
    while (offset < word.size() && QStringView(u"(\"'[<").contains(word[offset]))
        ++offset;
    qsizetype end = word.size();
    while (end > offset && QStringView(u".,;:!?'\")]}>").contains(word[end - 1]))
        --end;
    const QStringView address = word.mid(offset, end - offset);
    const qsizetype length = address.size();
    if (address.isEmpty() || std::any_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    const auto hasDotInside = [](QStringView host) {
        // Only the first dot is looked at, and it may neither open nor end the host: "a.bc"
        // passes, ".bc" and "bc." do not.
        const qsizetype dot = host.indexOf(u'.');
        return dot > 0 && dot < host.size() - 1;
    };
    if (address.startsWith(u"www.", Qt::CaseInsensitive) && hasDotInside(address.mid(4)))
        return Detected {offset, length, u"https://"_s + address.toString()};
    const QUrl url(address.toString(), QUrl::StrictMode);
    const QString scheme = url.isValid() ? url.scheme().toLower() : QString();
    if ((scheme == u"http" || scheme == u"https")
        && (hasDotInside(url.host()) || url.host() == u"localhost"))
        return Detected {offset, length, address.toString()};
    if (scheme == u"mailto" && address.contains(u'@'))
        return Detected {offset, length, address.toString()};
    // A mail address: one at-sign, a dotted domain, no path.
    const qsizetype at = address.indexOf(u'@');
    if (scheme.isEmpty() && at > 0 && address.count(u'@') == 1 && !address.contains(u'/')
        && !address.contains(u':') && hasDotInside(address.mid(at + 1)))
        return Detected {offset, length, u"mailto:"_s + address.toString()};
    return std::nullopt;
}

FieldFrame fieldFrame(const FieldPlacement& in)
{
    constexpr qreal gap = 12;
    const qreal height = in.size.height();
    const qreal m = in.margin;
    const QRectF& view = in.visible;
    // std::round takes halves away from zero, as the layout wants.
    const auto x = [&](const QRectF& line) {
        // The left limit is applied last, so it wins when the field is too wide for both.
        return std::round(
            std::max(view.left() + 8, std::min(in.viewWidth - in.size.width() - 8, line.left() - 14)));
    };
    // The margin m lies inside in.size, so the frame starts m higher than the field seen. With the
    // last line's bottom at 100, m 10 and height 60, below is 102 and the field ends at 152; a
    // view ending at 140 gives an overflow of 12.
    const qreal below = in.lastLine.bottom() + gap - m;
    const qreal overflow = below + height - m - view.bottom();
    if (overflow <= 0)
        return {{x(in.lastLine), std::round(below)}, 0};
    const qreal above = in.firstLine.top() - gap - height + m;
    const bool lineInView = in.lastLine.bottom() <= view.bottom();
    if (lineInView && above + m >= view.top())
        return {{x(in.firstLine), std::round(above)}, 0};
    // Neither place fits: scroll by the overflow as far as scrollRoom allows, and give the
    // position as it is after that scroll.
    const qreal scroll = std::min(std::ceil(overflow), std::max<qreal>(in.scrollRoom, 0));
    return {{x(in.lastLine), std::round(below - scroll)}, scroll};
}

} // namespace velto::LinkRules
