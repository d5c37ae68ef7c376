/*
 * Turns one note's data and state into words, a look and a painted gallery card. The paint method
 * asks look() for the state's style, lays down the cached surface from chrome(), then adds the
 * picture or the text, the footer, the tint and the pick check, in that order. Surface and picture
 * are drawn in already scaled coordinates; what follows uses the unscaled frame under a painter
 * transform. The spoken description is built from the same body, badge and date helpers, so sight
 * and speech agree. The surface cache is shared by all cards, and its margin must match the offset
 * used where the image is drawn.
 */
#include "app/Views/Gallery/NoteCard.h"

#include "app/Kit/DuoIcon.h"
#include "app/Kit/Icons.h"
#include "app/Kit/Paint.h"
#include "app/Kit/SearchHighlight.h"
#include "app/Kit/Textures.h"
#include "app/Model/Format.h"
#include "core/LiveSession.h"
#include "core/Styler.h"
#include "core/Theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velto {

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(NoteCard)
};

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The footer row starts 9.5 + 18 = 27.5 above the card's bottom. Text and picture stop 31 above
// it, which leaves a gap of 3.5 between them and the row.
constexpr qreal footerBelow = 9.5;
constexpr qreal footerSide = 15;
constexpr qreal footerSpacing = 8;
constexpr qreal textSide = 15;
constexpr qreal textTop = 14;
constexpr qreal textSpacing = 7;
constexpr qreal pictureInset = 14;

} // namespace

QString NoteCard::title() const
{
    return note.title.isEmpty() ? Text::tr("New Note") : note.title;
}

bool NoteCard::rtl() const
{
    const QString& text = note.title.isEmpty() ? note.preview : note.title;
    if (text.isEmpty())
        return false;
    return Styler::isRTL(text, TextRange {0, text.size()}, 0);
}

bool NoteCard::showsText() const
{
    return snippet.has_value() || !terms.isEmpty();
}

// A snippet with words wins over the preview. An empty snippet falls through to the preview,
// though showsText() still counts it as a hit. Newlines are flattened in the snippet only; the
// preview is returned as it is.
QString NoteCard::body() const
{
    if (snippet && !snippet->isEmpty())
        return oneLine(*snippet);
    if (!note.preview.isEmpty())
        return note.preview;
    return Text::tr("No additional text");
}

// One person gives the bare word; from two on the number is added, in the digits of the app's
// locale.
std::optional<QString> NoteCard::liveBadge() const
{
    if (live < 1)
        return std::nullopt;
    if (live == 1)
        return Text::tr("Live");
    return Text::tr("Live · %1").arg(Format::locale().toString(live));
}

// A note in the trash is dated by its deletion, any other by its last change.
QString NoteCard::date(const QDateTime& now) const
{
    return Format::rowDate(note.deleted ? *note.deleted : note.modified, now);
}

// Collapses white space first, so the limit counts what is really spoken. A result that was cut
// can be one character longer than the limit, because the ellipsis comes on top.
QString NoteCard::shortPreview(const QString& text)
{
    const QString simple = text.simplified();
    if (simple.size() <= shortPreviewLength)
        return simple;
    // Cut after a whole word where there is one in the second half.
    qsizetype cut = simple.lastIndexOf(QLatin1Char(' '), shortPreviewLength);
    // With a limit of 80, a last space at 76 cuts there. A last space at 12, or none at all (-1),
    // would lose too much or be no valid length, so the cut falls at 80 exactly.
    if (cut < shortPreviewLength / 2)
        cut = shortPreviewLength;
    // A cut between the two halves of a surrogate pair would leave a broken character before the
    // ellipsis, so it moves back by one.
    if (cut > 0 && simple.at(cut - 1).isHighSurrogate())
        --cut;
    return simple.left(cut) + QChar(0x2026);
}

// Walks the body once from left to right, with "from" marking the end of the last item found. For
// "Shop milk eggs" with milk checked and eggs not, the parts are "Shop", "milk, checked" and
// "eggs, not checked"; the lone space between the items simplifies to nothing and is dropped. Each
// stretch between items is shortened on its own.
QString NoteCard::spokenDescription(const QDateTime& now) const
{
    // The preview shows an item's words but not its box: each item is said
    // once, with its box, where it stands among the note's words.
    const QString text = body().simplified();
    const auto said = [](const CardCheck& check) {
        return (check.checked ? Text::tr("%1, checked") : Text::tr("%1, not checked")).arg(check.text);
    };
    QStringList parts;
    QStringList unplaced;
    qsizetype from = 0;
    for (const CardCheck& check : checks) {
        // Searching from the end of the previous item lets two items with the same words match two
        // separate places. It relies on the checks being in the order of the text.
        const qsizetype at = text.indexOf(check.text, from);
        // An item outside the excerpt is kept for after the text. The position stays put, so the
        // items after it can still be found.
        if (at < 0) {
            unplaced << said(check);
            continue;
        }
        if (const QString before = shortPreview(text.mid(from, at - from)); !before.isEmpty())
            parts << before;
        parts << said(check);
        from = at + check.text.size();
    }
    if (const QString after = shortPreview(text.mid(from)); !after.isEmpty())
        parts << after;
    parts << unplaced;
    if (const auto badge = liveBadge())
        parts << *badge;
    parts << date(now);
    if (folder)
        parts << *folder;
    if (note.pinned)
        parts << Text::tr("Pinned");
    return Format::list(parts);
}

// States can overlap, so each property has its own order of precedence: lifted beats hovered for
// the shadow, picked beats selected for the border, and picked beats hovered for the scale. A card
// both picked and hovered therefore shrinks to 0.97 but keeps the hover shadow.
NoteCard::Look NoteCard::look() const
{
    Look look;
    if (lifted)
        look.shadow = {QColor(0, 0, 0, qRound(0.2 * 255)), 26, {0, 14}};
    else if (hovered)
        look.shadow = {QColor(0, 0, 0, qRound(0.11 * 255)), 16, {0, 7}};
    else
        look.shadow = {QColor(0, 0, 0, qRound(0.045 * 255)), 5, {0, 2}};
    const Theme::Colors& colors = Theme::colors();
    if (picked) {
        look.border = colors.ink;
        look.borderWidth = 2;
    } else if (selected) {
        look.border = Paint::faded(colors.ink, 0.45);
        look.borderWidth = 1.5;
    } else {
        look.border = Paint::faded(colors.stroke, hovered ? 1.6 : 1);
    }
    look.tinted = picked;
    look.scale = picked ? 0.97 : hovered ? 1.012 : 1;
    look.opacity = note.deleted ? 0.72 : 1;
    return look;
}

// On a card 196 high, the inset of 14 and the height of 151 end at 165, which is where the 31 kept
// for the footer begins. A change to the card's height or the inset has to be carried into the
// 151.
QRectF NoteCard::pictureRect(const QRectF& rect)
{
    return {rect.left() + pictureInset, rect.top() + pictureInset, rect.width() - 2 * pictureInset, 151};
}

// Lays out one line more than allowed to learn whether text is left over, then draws the finished
// lines and replaces the last with an elided one. The height of box is never read, so a caller
// that needs a lower limit must set a clip.
qreal paintLines(QPainter& painter, const QString& text, const QFont& font, const QColor& color,
    const QList<QTextLayout::FormatRange>& formats, const QRectF& box, int maxLines, qreal lineSpacing,
    bool rtl, const QRectF& keepClear)
{
    QTextLayout layout(text, font, painter.device());
    QTextOption option(rtl ? Qt::AlignRight : Qt::AlignLeft);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Reached only when a line beyond the limit exists. Text that ends exactly on the last
        // allowed line leaves the loop above and gets no ellipsis.
        if (lines == maxLines) {
            cut = true;
            break;
        }
        // The full width comes first because the line has no height to compare with keepClear
        // until it is laid out.
        line.setLineWidth(box.width());
        const qreal top = box.top() + y;
        if (!keepClear.isEmpty() && top < keepClear.bottom() && top + line.height() > keepClear.top()) {
            // Whichever way the text reads, the line stops short of what stands at its side.
            const bool atRight = keepClear.center().x() > box.center().x();
            // On a card 200 wide the text box runs from 15 to 185, and the check with its
            // clearance from 162 to 196, so a line beside it gets 162 - 15 = 147. Setting the
            // width again lays the line out anew, and the words that no longer fit move on to the
            // next one.
            const qreal free = atRight ? keepClear.left() - box.left() : box.right() - keepClear.right();
            line.setLineWidth(std::max<qreal>(0, free));
            line.setPosition({atRight ? 0 : box.width() - std::max<qreal>(0, free), y});
        } else {
            line.setPosition({0, y});
        }
        y += line.height() + lineSpacing;
        ++lines;
    }
    layout.endLayout();
    painter.save();
    painter.setPen(color);
    // When text was cut, the last allowed line is left out here, or it would be drawn twice, once
    // plain and once elided.
    const int shown = cut ? lines - 1 : lines;
    for (int i = 0; i < shown; ++i)
        layout.lineAt(i).draw(&painter, box.topLeft());
    if (cut && lines > 0) {
        // The last line shown ends in an ellipsis.
        const QTextLine last = layout.lineAt(lines - 1);
        // Takes everything from the start of that line to the end of the text, not just the line's
        // own words, so that the elision has an overflow to cut. Simplifying turns line breaks
        // into spaces for the single-line draw.
        const QString rest = text.mid(last.textStart()).simplified();
        const QFontMetricsF metrics(font);
        const QString elided = metrics.elidedText(rest, rtl ? Qt::ElideLeft : Qt::ElideRight, last.width());
        painter.setFont(font);
        const QRectF lineBox(box.left() + last.x(), box.top() + last.y(), last.width(), last.height());
        painter.drawText(lineBox, Paint::leadingEdge(rtl) | Qt::TextSingleLine, elided);
    }
    painter.restore();
    // Each line added its spacing, so the last one is taken off again: two lines of 18 with 2.5
    // between them give 38.5. Without any line the sum would be negative, hence the floor of 0.
    return std::max(y - lineSpacing, qreal(0));
}

namespace PickCheck {

// The trailing corner is the right one, or the left one when mirrored. The text layout learns the
// side from this rectangle's position, not from the flag.
QRectF box(const QRectF& card, bool mirrored)
{
    const qreal left = mirrored ? card.left() + inset : card.right() - inset - side;
    return {left, card.top() + inset, side, side};
}

void paint(QPainter& painter, const QRectF& box, bool on)
{
    const Theme::Colors& colors = Theme::colors();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Grows the ticked box about its own centre, from 22 to 23.76. That is 0.88 more on each side,
    // well within the clearance text keeps.
    if (on) {
        painter.translate(box.center());
        painter.scale(1.08, 1.08);
        painter.translate(-box.center());
    }
    const QPainterPath shape = Paint::continuousRect(box, 8);
    painter.fillPath(shape, on ? colors.ink : Paint::faded(colors.card, 0.85));
    Paint::innerBorder(painter, box, 8, on ? colors.ink : colors.inkSecondary, 1.5);
    if (on)
        Icons::paint(painter, QRectF(box.center() - QPointF(7, 7), QSizeF(14, 14)), u"checkmark",
            colors.paper, QFont::Bold);
    painter.restore();
}

} // namespace PickCheck

namespace {

struct FooterItem {
    qreal width = 0;
    std::function<void(QPainter&, const QRectF&)> draw;
};

QFont footerFont()
{
    return Paint::systemFont(10.5);
}

// Takes the first letters of at most two words, so "Ada Mary Hill" gives "AM". Skipping empty
// parts means each word has a front character, even with doubled spaces; an empty name leaves a
// plain disc.
void paintAvatar(QPainter& painter, const QRectF& box, const QString& name)
{
    // The owner of a guest note: the first colour of the live palette with initials.
    const QColor color = QColor::fromRgb(QRgb(LiveSession::palette[0]));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(box);
    QString initials;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 2))
        initials += word.front().toUpper();
    painter.setPen(Qt::white);
    painter.setFont(Paint::systemFont(8, QFont::DemiBold));
    painter.drawText(box, Qt::AlignCenter, initials);
    painter.restore();
}

// The card's shadow, surface, paper and border: the same for every card of a
// size and state, so a scrolling grid draws it from one picture.
const QImage& chrome(const QSizeF& size, qreal dpr, const NoteCard::Look& look, bool dark)
{
    // The lifted card has the largest shadow, a blur of 26 dropped by 14, together 40. The paint
    // method subtracts the same 44 when it places the image, so both must change together.
    constexpr qreal margin = 44; // room for the deepest shadow
    static QCache<QString, QImage> cache(24);
    const Theme::Colors& colors = Theme::colors();
    // Whatever alters the pixels must be part of the key, or a stale picture is reused. The blur
    // stands for the whole shadow, since look() pairs each blur with one colour and one offset.
    // Tint and opacity are missing because paint() applies them itself, and the scale arrives
    // through the size.
    const QString key = QStringLiteral("%1x%2@%3-%4-%5-%6-%7-%8-%9")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr)
                            .arg(look.shadow.blur)
                            .arg(look.border.rgba(), 0, 16)
                            .arg(look.borderWidth)
                            .arg(colors.card.rgba(), 0, 16)
                            .arg(int(Theme::grain()))
                            .arg(dark);
    if (QImage* found = cache.object(key))
        return *found;
    // A card of 200 by 196 with its margins is 288 by 284, and takes 576 by 568 pixels at a ratio
    // of 2. With the ratio set on the image, the drawing below keeps to logical units.
    auto* image = new QImage(
        (size + QSizeF(2 * margin, 2 * margin)).toSize() * dpr, QImage::Format_ARGB32_Premultiplied);
    image->setDevicePixelRatio(dpr);
    image->fill(Qt::transparent);
    {
        // The braces end this painter before the image is handed to the cache and read.
        QPainter p(image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF rect(QPointF(margin, margin), size);
        const QPainterPath shape = Paint::continuousRect(rect, NoteCard::radius);
        Paint::shadow(p, rect, NoteCard::radius, look.shadow);
        p.fillPath(shape, colors.card);
        p.save();
        p.setClipPath(shape);
        p.translate(rect.topLeft());
        Textures::paintCardPaper(p, QRectF(QPointF(), size), dark, 0.7);
        p.restore();
        Paint::innerBorder(p, rect, NoteCard::radius, look.border, look.borderWidth);
    }
    // The cache now owns the image. Each entry costs 1 of 24, so the new one is not rejected and
    // the lookup below finds it.
    cache.insert(key, image);
    return *cache.object(key);
}

} // namespace

void NoteCard::paint(QPainter& painter, const QRectF& rect, const CardPicture& picture, const QDateTime& now,
    bool mirrored) const
{
    const Theme::Colors& colors = Theme::colors();
    const bool dark = Theme::isDark();
    const Look style = look();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplies the opacity already set, so a caller that fades the whole card keeps its effect.
    painter.setOpacity(painter.opacity() * style.opacity);
    // The card's surface and picture are drawn at their own size on a grown or
    // shrunk card, never resampled, so a hovered card's picture stays sharp.
    const QPointF centre = rect.center();
    // The scaled frame about the same centre: a hovered card of 200 by 196 becomes 202.4 by about
    // 198.4.
    const QRectF shown(centre.x() - rect.width() * style.scale / 2,
        centre.y() - rect.height() * style.scale / 2, rect.width() * style.scale,
        rect.height() * style.scale);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    painter.drawImage(shown.topLeft() - QPointF(44, 44), chrome(shown.size(), dpr, style, dark));
    if (!showsText() && !picture.image.isNull() && picture.opacity > 0) {
        painter.save();
        painter.setClipRect(
            QRectF(shown.left(), shown.top(), shown.width(), shown.height() - 31 * style.scale),
            Qt::IntersectClip);
        painter.setOpacity(painter.opacity() * picture.opacity);
        // The area is measured on the unscaled frame, the size pictures are compared with; only
        // the drawing position below follows the scale.
        const QRectF area = pictureRect(rect);
        const QSizeF size = picture.image.deviceIndependentSize();
        const QPointF at(centre.x() - size.width() / 2, shown.top() + pictureInset * style.scale);
        // The tolerance of 1 absorbs rounding to whole pixels. A picture within it is drawn at its
        // own size, even on a scaled card.
        if (std::abs(size.width() - area.width()) <= 1 && std::abs(size.height() - area.height()) <= 1) {
            painter.drawImage(at, picture.image);
        } else {
            // A picture made for another width, shown until its own arrives.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(shown.left() + pictureInset * style.scale, at.y(),
                                  area.width() * style.scale, area.height() * style.scale),
                picture.image);
        }
        painter.restore();
    }
    // Must follow the surface and the picture, which were placed in scaled coordinates and would
    // otherwise be scaled twice. From here on everything uses the plain rect.
    if (style.scale != 1) {
        painter.translate(centre);
        painter.scale(style.scale, style.scale);
        painter.translate(-centre);
    }
    const QPainterPath shape = Paint::continuousRect(rect, radius);

    if (showsText()) {
        painter.save();
        const QRectF box(rect.left() + textSide, rect.top() + textTop, rect.width() - 2 * textSide,
            rect.height() - textTop - 31);
        // Six body lines under a two-line title can be taller than the space, and this clip keeps
        // them off the footer.
        painter.setClipRect(box, Qt::IntersectClip);
        const bool right = rtl();
        const QString heading = title();
        // The check stands over the card's corner; text beside it keeps clear of it.
        const QRectF check = showsCheck()
            ? PickCheck::box(rect, mirrored).adjusted(-PickCheck::clearance, 0, PickCheck::clearance, 0)
            : QRectF();
        // The height returned puts the body 7 below the title, whether that took one line or two.
        const qreal used = paintLines(painter, heading, Paint::systemFont(15, QFont::DemiBold),
            untitled() ? colors.inkTertiary : colors.ink, SearchHighlight::highlighted(heading, terms), box,
            2, 0, right, check);
        const QString text = body();
        paintLines(painter, text, Paint::systemFont(12.5), colors.inkSecondary,
            SearchHighlight::highlighted(text, terms), box.adjusted(0, used + textSpacing, 0, 0), 6, 2.5,
            right, check);
        painter.restore();
    }

    // The footer, laid out from the leading edge.
    const QRectF row(rect.left() + footerSide, rect.bottom() - footerBelow - footerHeight,
        rect.width() - 2 * footerSide, footerHeight);
    // All footer positions are computed as if the row ran left to right, and this alone flips
    // them. In a row from 15 to 185, a width of 6 at x 15 lands at 179 when mirrored.
    auto place = [&](qreal x, qreal width) {
        const qreal left = mirrored ? row.right() - (x - row.left()) - width : x;
        return QRectF(left, row.top(), width, row.height());
    };
    painter.save();
    const QFont base = footerFont();
    const QFontMetricsF metrics(base);
    painter.setFont(base);
    qreal x = row.left();
    const Qt::Alignment align = Qt::AlignVCenter | Paint::leadingEdge(mirrored);
    if (!guestRole) {
        if (const auto badge = liveBadge()) {
            const QFont badgeFont = Paint::systemFont(11, QFont::DemiBold);
            const qreal textWidth = QFontMetricsF(badgeFont).horizontalAdvance(*badge);
            const QRectF dot = place(x, 6);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.accent);
            painter.drawEllipse(QRectF(dot.left(), dot.center().y() - 3, 6, 6));
            painter.setFont(badgeFont);
            painter.setPen(colors.accentInk);
            painter.drawText(place(x + 10, textWidth), align, *badge);
            painter.setFont(base);
            x += 10 + textWidth + footerSpacing;
        }
        // The pin sits at the trailing end, so its 22 are set aside before the date and the folder
        // share out the rest.
        const qreal pinSpace = note.pinned ? 14 + footerSpacing : 0;
        const QString when = date(now);
        const qreal dateWidth = std::min(metrics.horizontalAdvance(when), row.right() - pinSpace - x);
        painter.setPen(colors.inkTertiary);
        painter.drawText(place(x, dateWidth), align, metrics.elidedText(when, Qt::ElideRight, dateWidth));
        x += dateWidth + footerSpacing;
        // The folder gets what the date leaves over, and is dropped with its icon when nothing
        // remains before the pin.
        if (folder && x < row.right() - pinSpace) {
            const qreal icon = Icons::boxFor(10.5);
            Icons::paint(painter, place(x, icon), u"folder", colors.inkTertiary);
            x += icon + 4;
            const qreal room = std::max(row.right() - pinSpace - x, qreal(0));
            const QString name = metrics.elidedText(*folder, Qt::ElideRight, room);
            painter.drawText(place(x, room), align, name);
        }
        if (note.pinned)
            DuoIcon::paint(painter, place(row.right() - 14, 14).center(), 11, u"pin", colors.accentInk, dark);
    } else {
        // On a guest's card the folder field holds the owner's name. Such a card shows owner and
        // role in place of the live badge, date, folder and pin.
        const QString owner = folder.value_or(QString());
        const QString role = *guestRole == PeerRole::viewer ? Text::tr("Viewer") : Text::tr("Editor");
        const QFont roleFont = Paint::systemFont(10.5, QFont::DemiBold);
        const qreal badgeWidth = QFontMetricsF(roleFont).horizontalAdvance(role) + 14;
        paintAvatar(painter, place(x, 18), owner);
        x += 18 + 6;
        // The role badge is measured first and keeps its full width; the owner's name is elided to
        // fit what is left.
        const qreal room = std::max(row.right() - badgeWidth - footerSpacing - x, qreal(0));
        painter.setPen(colors.inkTertiary);
        painter.drawText(place(x, room), align, metrics.elidedText(owner, Qt::ElideRight, room));
        const QRectF badge = place(row.right() - badgeWidth, badgeWidth);
        painter.setPen(Qt::NoPen);
        painter.fillPath(Paint::continuousRect(badge, 5), Paint::faded(colors.fill, 1.8));
        painter.setFont(roleFont);
        painter.setPen(Paint::faded(colors.ink, 0.85));
        painter.drawText(badge, Qt::AlignCenter, role);
    }
    painter.restore();

    if (style.tinted)
        painter.fillPath(shape, Paint::faded(colors.ink, 0.05));
    // Comes after the tint, so that the tint of a picked card does not dull the check.
    if (showsCheck())
        PickCheck::paint(painter, PickCheck::box(rect, mirrored), picked);
    painter.restore();
}

} // namespace velto
