/*
 * Measures and paints the object paragraphs of a text: rules, file cards, pictures and videos.
 * Sizing and drawing branch on the same block kind and media type, so a change to one kind's
 * layout has to be made on both sides. Drawing first settles whether the media's file is on disk,
 * then hands over to one painter per look. Images come from the calling thread's preview context
 * when one is set, otherwise from a cache held weakly, and a placeholder stands in until one is
 * ready.
 */
#include "app/Editor/ObjectCell.h"

#include "app/Editor/MediaImages.h"
#include "app/Kit/Icons.h"
#include "app/Kit/Paint.h"
#include "app/Model/Format.h"
#include "core/Attachments.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velto {

// Returns a reference to the pointer, so the caller can both set and clear it. Each thread has its
// own, starting at null, so a context set on one thread is unseen by drawing on another.
PreviewRendering::Context*& PreviewRendering::current()
{
    thread_local Context* context = nullptr;
    return context;
}

MediaImages::Status PreviewRendering::Context::picture(const Picture& picture)
{
    // A match needs the same path, video flag and bucket, so a file known at another size still
    // counts as missing.
    for (const auto& [seen, status] : known)
        if (seen == picture)
            return status;
    // Two cells asking for the same picture add it to the list once.
    if (!wanted.contains(picture))
        wanted.append(picture);
    return {MediaImages::Status::loading, {}};
}

namespace {

// Whole points, halves away from zero.
qreal rounded(qreal value)
{
    return std::round(value);
}

QColor withAlpha(QColor color, qreal alpha)
{
    // Multiplies the alpha already there instead of replacing it: a colour at 0.5 asked for 0.1
    // ends at 0.05.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QPainterPath roundedShape(const QRectF& frame, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(frame, radius, radius);
    return path;
}


// Builds the stroke as one filled outline from 97 points along the width, which lets its thickness
// vary; a pen would draw it evenly.
void drawRule(QPainter& painter, const QRectF& frame, qreal spaceAbove, bool selected)
{
    const qreal s = Theme::scale();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (selected)
        painter.fillPath(
            roundedShape(frame.adjusted(0, 4, 0, -4), 8), withAlpha(Theme::colors().accent, 0.1));
    constexpr int samples = 96;
    QPolygonF upper;
    QPolygonF lower;
    for (int i = 0; i <= samples; ++i) {
        const qreal t = qreal(i) / samples;
        const qreal x = frame.left() + frame.width() * t;
        // The first term is the gap sizeFor reserved above the stroke, so both formulas must
        // agree. At scale 1 with 10 of space above, 4 is left and the middle lies at 4.75 before
        // the two sines shift it by less than 1.
        const qreal centre = frame.top() + std::max(14 * s - spaceAbove, 0.0) + 0.75 * s
            + 0.7 * s * (0.9 * std::sin(5.1 * t + 0.6) + 0.5 * std::sin(11.3 * t + 3.6));
        // Tapers the outer 3 % at each end with a smooth step. At t = 0.015, u is 0.5 and stays
        // 0.5, so half the thickness is 0.415 at scale 1; the added 0.04 keeps the very tips from
        // vanishing.
        qreal u = std::min(t, 1 - t) / 0.03;
        u = u >= 1 ? 1 : u * u * (3 - 2 * u);
        const qreal half = 0.75 * s * u + 0.04;
        upper.append({x, centre - half});
        // Prepending runs the lower edge from right to left, so that joined to the upper edge it
        // goes once around the stroke without crossing.
        lower.prepend({x, centre + half});
    }
    QPainterPath path;
    path.addPolygon(upper + lower);
    path.closeSubpath();
    painter.fillPath(path, withAlpha(Theme::colors().inkSecondary, 0.75));
    painter.restore();
}

QString notHereYet()
{
    return QCoreApplication::translate("ObjectCell", "Not here yet");
}

void drawPlaceholder(
    QPainter& painter, const QRectF& frame, const QString& symbol, const std::optional<QString>& label)
{
    constexpr qreal side = 30;
    QRectF box(0, 0, side, side);
    // With a label the symbol moves up by 10, which puts its lower edge 5 below the centre and
    // leaves 9 before the text line.
    box.moveCenter(frame.center() - QPointF(0, label ? 10 : 0));
    // An unknown symbol leaves out the label too.
    if (!ObjectCell::drawSymbol(painter, box, symbol) || !label)
        return;
    painter.setFont(Paint::systemFont(11.5));
    painter.setPen(Theme::colors().inkSecondary);
    const QRectF line(frame.left() + 12, frame.center().y() + 14, frame.width() - 24, 16);
    // Eliding in the middle keeps the end of a file name, where its extension is.
    const QString text = QFontMetricsF(painter.font()).elidedText(*label, Qt::ElideMiddle, line.width());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, text);
}

// Ends in one of three looks: the image, a labelled placeholder when the file is not here, or a
// bare symbol when it is here but has no image to show. It leaves pen, brush and font changed, and
// relies on the save and restore in draw.
void drawPicture(QPainter& painter, const Media& media, const std::optional<QString>& path,
    const QRectF& frame, const AttachmentCell::DrawContext& context,
    const std::weak_ptr<MediaImages::Cache>& pictures)
{
    const QPainterPath shape = roundedShape(frame, ObjectCell::cornerRadius);
    const bool video = media.type == MediaType::video;
    painter.fillPath(shape, Theme::colors().fill);
    std::optional<QImage> image;
    if (path) {
        const qreal longest = std::max(frame.width(), frame.height());
        MediaImages::Status status;
        // The preview context comes first, so a thread drawing a thumbnail never asks the cache.
        // Its bucket is worked out in pixels, 400 points at scale 2 being 800, and then held to
        // 512.
        if (PreviewRendering::Context* preview = PreviewRendering::current()) {
            const int bucket = std::min(MediaImages::bucketForPixels(longest * preview->screenScale), 512);
            status = preview->picture({*path, video, bucket});
        } else if (const std::shared_ptr<MediaImages::Cache> cache = pictures.lock()) {
            status = cache->picture(*path, video, MediaImages::bucket(longest), context.redraw);
        }
        if (status.kind == MediaImages::Status::ready)
            image = std::move(status.image);
    }
    if (image) {
        painter.save();
        // Intersecting keeps the clip the painter already has, so the image can't spill past the
        // area being drawn.
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, *image);
        painter.restore();
    } else if (!path) {
        const QString name = media.name.value_or(QString());
        drawPlaceholder(painter, frame, QStringLiteral("icloud.slash"),
            name.isEmpty() ? notHereYet() : notHereYet() + Format::separator() + name);
    } else {
        drawPlaceholder(
            painter, frame, video ? QStringLiteral("film") : QStringLiteral("photo"), std::nullopt);
    }
    // Stroked after the image, so the border lies over its edge.
    painter.strokePath(shape, QPen(Theme::colors().stroke, 1));
    // A player over the object shows its own controls; a disc would show through them.
    if (video && path && !context.playing) {
        // A fixed dark disc and light triangle read over any poster.
        const QPointF c = frame.center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.drawEllipse(c, 23, 23);
        painter.setBrush(QColor(255, 255, 255, 242));
        // The corners average out to the disc's centre (-5, -5 and 10 add up to 0), so the
        // triangle looks centred though its box is not.
        painter.drawPolygon(QPolygonF({c + QPointF(-5, -9), c + QPointF(-5, 9), c + QPointF(10, 0)}));
    }
}

void drawCard(QPainter& painter, const Media& media, bool present, const QRectF& frame)
{
    const qreal s = Theme::scale();
    const QPainterPath shape = roundedShape(frame, ObjectCell::cornerRadius);
    painter.fillPath(shape, Theme::colors().card);
    painter.strokePath(shape, QPen(Theme::colors().stroke, 1));
    const QString title = media.name && !media.name->isEmpty() ? *media.name : media.file;

    const qreal icon = 26 * s;
    painter.save();
    // Only the symbol fades for an absent file; the restore below brings back full opacity for the
    // text.
    painter.setOpacity(present ? 1 : 0.4);
    ObjectCell::drawSymbol(painter, QRectF(frame.left() + 18 * s, frame.center().y() - icon / 2, icon, icon),
        ObjectCell::iconName(title));
    painter.restore();

    // Text starts 58 from the left at scale 1, so a card 340 wide leaves 268 for it. The width
    // stops at 0 in a very narrow card.
    const qreal x = frame.left() + 18 * s + 26 * s + 14 * s;
    const qreal width = std::max<qreal>(frame.right() - x - 14 * s, 0);
    painter.setFont(Paint::systemFont(13.5 * s, QFont::DemiBold));
    painter.setPen(Theme::colors().ink);
    // The title spans 17 above the centre to 1 below, the subtitle 2 to 17 below, so the pair is
    // centred as a whole.
    const QRectF titleBox(x, frame.center().y() - 17 * s, width, 18 * s);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(painter.font()).elidedText(title, Qt::ElideMiddle, width));

    // A present file of unknown size gets an empty second line, not a wrong message.
    QString subtitle = notHereYet();
    if (present)
        subtitle = media.size ? Format::fileSize(*media.size) : QString();
    painter.setFont(Paint::systemFont(11.5 * s));
    painter.setPen(Theme::colors().inkTertiary);
    painter.drawText(QRectF(x, frame.center().y() + 2 * s, width, 15 * s), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(painter.font()).elidedText(subtitle, Qt::ElideRight, width));
}

} // namespace

// The symbol in two tones: its outline over a faint copy of its filled form.
bool ObjectCell::drawSymbol(QPainter& painter, const QRectF& box, const QString& name)
{
    if (!Icons::exists(name))
        return false;
    const QColor colour = Theme::colors().inkSecondary;
    const QString fill = name + u".fill"_s;
    // The filled form is optional: without it only the outline is painted.
    if (Icons::exists(fill))
        Icons::paint(painter, box, fill, withAlpha(colour, 0.32));
    Icons::paint(painter, box, name, colour);
    return true;
}

QSizeF ObjectCell::mediaSize(const Media& media, qreal column, std::optional<double> liveWidth)
{
    // The live width wins over the stored one, and with neither the media fills the column. A 4:3
    // picture at 0.5 of a 400 column is 200 by 150.
    const double fraction = liveWidth.value_or(media.width.value_or(1.0));
    qreal width = std::max(rounded(column * fraction), minimumColumn);
    const double ratio = media.ratio.value_or(media.type == MediaType::video ? 16.0 / 9.0 : 4.0 / 3.0);
    qreal height = rounded(width / ratio);
    // A tall picture is narrowed, keeping its ratio, rather than made taller.
    if (height > maximumHeight) {
        // A ratio of 0.5 in a 400 column would be 800 high, so it becomes 260 by 520. This may go
        // below the minimum column: a ratio of 0.1 gives a width of 52.
        width = rounded(ratio * maximumHeight);
        height = maximumHeight;
    }
    // The floor of 30 gives up the ratio for very wide pictures: 400 by 20 becomes 400 by 30.
    return {width, std::max<qreal>(height, 30)};
}

Styler::AttachmentFactory ObjectCell::factory(std::weak_ptr<MediaImages::Cache> pictures)
{
    // Captures only the weak pointer, so neither the factory nor its cells keep the cache alive.
    return [pictures = std::move(pictures)](
               const ObjectAttachment&) { return std::make_shared<ObjectCell>(pictures); };
}

QSizeF ObjectCell::sizeFor(const ObjectAttachment& attachment, qreal column, std::optional<double> liveWidth)
{
    const qreal s = Theme::scale();
    const BlockAttrs& block = attachment.block;
    if (block.kind == BlockKind::rule) {
        // Each side is topped up to 14 from the spacing the text already has. At scale 1 with 10
        // above and 0 below this is 14 + 1.5 + 4 = 19.5, rounded to 20.
        const qreal height = std::max(14 * s - attachment.spaceBelow, 0.0) + 1.5 * s
            + std::max(14 * s - attachment.spaceAbove, 0.0);
        return {column, rounded(height)};
    }
    if (block.kind != BlockKind::media || !block.media)
        return {column, 20};
    if (block.media->type == MediaType::file)
        return {std::min(column, 340 * s), rounded(64 * s)};
    return mediaSize(*block.media, fullWidth(*block.media, attachment.directory, column), liveWidth);
}

qreal ObjectCell::fullWidth(const Media& media, const std::optional<QString>& directory, qreal column)
{
    // A picture smaller than the column is drawn at its own size at 100 %,
    // never stretched past its pixels.
    if (media.type != MediaType::image || !directory || !AttachmentFiles::isSafe(media.file))
        return column;
    const std::optional<QSize> own = MediaImages::knownImageSize(*directory + u'/' + media.file);
    // Until the image's size is known the column is used, so the result can change later. In a 400
    // column a picture 30 wide gets 60, one 2000 wide gets 400.
    return own ? std::min<qreal>(std::max<qreal>(own->width(), minimumColumn), column) : column;
}

QSizeF ObjectCell::size(const ObjectAttachment& attachment, qreal column, std::optional<double> liveWidth)
{
    m_column = std::max(column, minimumColumn);
    return sizeFor(attachment, m_column, liveWidth);
}

void ObjectCell::draw(
    QPainter& painter, const QRectF& frame, const ObjectAttachment& attachment, const DrawContext& context)
{
    const BlockAttrs& block = attachment.block;
    if (block.kind == BlockKind::rule) {
        drawRule(painter, frame, attachment.spaceAbove, context.selected);
        return;
    }
    if (block.kind != BlockKind::media || !block.media || context.hidden)
        return;
    const Media& media = *block.media;
    std::optional<QString> path;
    // A name that isSafe refuses is never joined to the directory; the object is then drawn as not
    // here.
    if (attachment.directory && AttachmentFiles::isSafe(media.file)) {
        const QString candidate = *attachment.directory + u'/' + media.file;
        if (QFileInfo::exists(candidate))
            path = candidate;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (media.type == MediaType::file)
        drawCard(painter, media, path.has_value(), frame);
    else
        drawPicture(painter, media, path, frame, context, m_pictures);
    if (context.selected && media.type == MediaType::file) {
        // Insetting by half the pen's width puts the ring's outer edge on the card's edge, and 10
        // - 1.25 gives the radius that follows it.
        const QPainterPath outline = roundedShape(frame.adjusted(1.25, 1.25, -1.25, -1.25), 8.75);
        painter.strokePath(outline, QPen(withAlpha(Theme::colors().accent, 0.9), 2.5));
    }
    painter.restore();
}

QString ObjectCell::iconName(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Only the last part counts, in lower case: "a.tar.gz" gives "gz". A name with no dot, or
    // ending in one, gives an empty extension and falls through to the plain document.
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toString().toLower();
    static const QList<std::pair<QStringList, QString>> kinds = {
        {{u"pdf"_s}, u"doc.richtext"_s},
        {{u"xls"_s, u"xlsx"_s, u"csv"_s, u"numbers"_s}, u"tablecells"_s},
        {{u"doc"_s, u"docx"_s, u"pages"_s, u"txt"_s, u"rtf"_s, u"md"_s}, u"doc.text"_s},
        {{u"zip"_s, u"rar"_s, u"7z"_s, u"gz"_s, u"tar"_s}, u"archivebox"_s},
        {{u"mp3"_s, u"m4a"_s, u"wav"_s, u"aac"_s, u"flac"_s}, u"waveform"_s},
        {{u"ppt"_s, u"pptx"_s, u"key"_s}, u"rectangle.on.rectangle"_s},
    };
    for (const auto& [extensions, symbol] : kinds) {
        if (!extension.isEmpty() && extensions.contains(extension))
            return symbol;
    }
    return QStringLiteral("doc");
}

} // namespace velto
