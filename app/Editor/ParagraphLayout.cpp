#include "app/Editor/ParagraphLayout.h"

#include "core/Styler.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velto {

namespace {

// QTextLayout does not mirror alignment for right-to-left text, so leading
// and trailing become sides here; absolute alignments (media) stay as given.
Qt::Alignment visualAlignment(const ParagraphStyle& style)
{
    Qt::Alignment align = style.alignment & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
    if (!(align & Qt::AlignAbsolute))
        align = QStyle::visualAlignment(style.direction, align);
    return (align & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute;
}

bool startsRightToLeft(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirFSI:
        return true;
    default:
        return false;
    }
}

// Whether a letter beyond the first 65,536 runs right to left (Phoenician,
// Arabic mathematical letters and the like).
bool holdsSupplementaryRightToLeft(QStringView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            if (startsRightToLeft(QChar::surrogateToUcs4(text[i], text[i + 1])))
                return true;
            ++i;
        }
    }
    return false;
}

// The space kept free at the trailing side: a negative tail indent counts
// from the trailing margin, a positive one is the line's end from the head.
qreal trailingInset(const ParagraphStyle& style, qreal width)
{
    if (style.tailIndent <= 0)
        return -style.tailIndent;
    return std::max<qreal>(width - style.tailIndent, 0);
}

// Ligatures give one glyph to several graphemes; share its width out in
// reading order so each has an edge to put the caret at.
void shareLigatures(QList<ParagraphLayout::Cluster>& clusters)
{
    qsizetype i = 0;
    while (i < clusters.size()) {
        qsizetype j = i + 1;
        while (j < clusters.size() && clusters[j].left == clusters[i].left && clusters[j].right == clusters[i].right
               && clusters[j].rtl == clusters[i].rtl)
            ++j;
        const qsizetype n = j - i;
        if (n > 1) {
            const qreal left = clusters[i].left;
            const qreal part = (clusters[i].right - left) / qreal(n);
            for (qsizetype k = 0; k < n; ++k) {
                const qsizetype slot = clusters[i].rtl ? n - 1 - k : k;
                clusters[i + k].left = left + part * qreal(slot);
                clusters[i + k].right = left + part * qreal(slot + 1);
            }
        }
        i = j;
    }
}

// The grapheme under x, or the closest; where glyphs overlap, the one whose
// middle is nearer.
const ParagraphLayout::Cluster* nearest(const QList<ParagraphLayout::Cluster>& clusters, qreal x)
{
    const ParagraphLayout::Cluster* hit = nullptr;
    qreal best = std::numeric_limits<qreal>::max();
    qreal bestCentre = best;
    for (const ParagraphLayout::Cluster& c : clusters) {
        const qreal distance = x < c.left ? c.left - x : (x > c.right ? x - c.right : 0);
        const qreal centre = std::abs(x - (c.left + c.right) * 0.5);
        if (distance < best || (distance == best && centre < bestCentre)) {
            best = distance;
            bestCentre = centre;
            hit = &c;
        }
    }
    return hit;
}

// Advances leave out kerning: where the next grapheme of the same direction
// starts inside this one, the edge between them is where the next one starts.
void closeKerning(QList<ParagraphLayout::Cluster>& clusters)
{
    for (qsizetype i = 0; i + 1 < clusters.size(); ++i) {
        ParagraphLayout::Cluster& a = clusters[i];
        ParagraphLayout::Cluster& b = clusters[i + 1];
        if (a.rtl != b.rtl)
            continue;
        if (!a.rtl && b.left > a.left && b.left < a.right)
            a.right = b.left;
        if (a.rtl && b.right < a.right && b.right > a.left)
            a.left = b.right;
    }
}

} // namespace

ParagraphLayout::ParagraphLayout(Source source)
    : m_object(source.object),
      m_style(source.style),
      m_textLength(source.text.size()),
      m_endLength(source.endLength),
      m_rtl(source.style.direction == Qt::RightToLeft)
{
    if (m_object)
        layOutObject(source);
    else
        layOutText(source);
    m_clusters.resize(m_lines.size());
}

void ParagraphLayout::layOutText(const Source& source)
{
    const qreal width = std::max<qreal>(source.width, 1);
    // Qt's layout looks for right-to-left text unit by unit, so a line whose
    // only right-to-left letters are pairs of units would run left to right.
    // An unpaired closing isolate after the text, drawn as nothing and
    // changing no order, makes it look; lines end before it.
    if (holdsSupplementaryRightToLeft(source.text))
        m_layout = std::make_unique<QTextLayout>(source.text + QChar(0x2069), source.font);
    else
        m_layout = std::make_unique<QTextLayout>(source.text, source.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(m_style.direction);
    const Qt::Alignment align = visualAlignment(m_style);
    option.setAlignment(align);
    m_layout->setTextOption(option);
    m_layout->setFormats(source.formats);
    m_layout->setCacheEnabled(true);

    const qreal trailing = trailingInset(m_style, width);
    qreal y = m_style.spacingBefore;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        const qreal head = line.lineNumber() == 0 ? m_style.firstLineHeadIndent : m_style.headIndent;
        line.setLeadingIncluded(true);
        line.setLineWidth(std::max<qreal>(width - head - trailing, 1));
        line.setPosition({m_rtl ? trailing : head, y});
        const qreal lineHeight = line.height() + m_style.lineSpacing;
        const qreal natural = line.naturalTextWidth();
        const qreal free = line.width() - natural;
        const qreal offset = align & Qt::AlignRight ? free : (align & Qt::AlignHCenter ? free * 0.5 : 0);
        Line entry;
        entry.rect = QRectF(0, line.lineNumber() == 0 ? 0 : y, width, lineHeight + (line.lineNumber() == 0 ? y : 0));
        entry.usedRect = QRectF(line.x() + offset, y, natural, lineHeight);
        entry.baseline = y + line.ascent();
        entry.start = line.textStart();
        entry.length = std::min<qsizetype>(line.textLength(), m_textLength - entry.start);
        m_lines.append(entry);
        y += lineHeight;
    }
    m_layout->endLayout();
    if (!m_lines.isEmpty())
        m_lines.last().rect.setHeight(m_lines.last().rect.height() + m_style.spacingAfter);
    m_height = y + m_style.spacingAfter;
}

void ParagraphLayout::layOutObject(const Source& source)
{
    const qreal width = std::max<qreal>(source.width, 1);
    QSizeF size = m_object->cell ? m_object->cell->size(*m_object, width, source.liveWidth)
                                 : AttachmentCell().size(*m_object, width, source.liveWidth);
    size = size.expandedTo({0, 0});
    const Qt::Alignment align = visualAlignment(m_style);
    qreal x = 0;
    if (align & Qt::AlignRight)
        x = width - size.width();
    else if (align & Qt::AlignHCenter)
        x = std::floor((width - size.width()) * 0.5);
    const qreal y = m_style.spacingBefore;
    m_objectRect = QRectF(QPointF(x, y), size);
    Line line;
    line.usedRect = QRectF(x, y, size.width(), size.height() + m_style.lineSpacing);
    line.rect = QRectF(0, 0, width, y + line.usedRect.height() + m_style.spacingAfter);
    line.baseline = y + size.height();
    line.start = 0;
    line.length = m_textLength;
    m_lines.append(line);
    m_height = line.rect.height();
}

qsizetype ParagraphLayout::lineIndex(qsizetype position, Affinity affinity) const
{
    // Lines follow one another, so a search finds the line however many there are.
    const auto after = std::upper_bound(m_lines.cbegin(), m_lines.cend(), position,
        [](qsizetype p, const Line& line) { return p < line.start + line.length; });
    if (after == m_lines.cend())
        return m_lines.size() - 1;
    const qsizetype i = after - m_lines.cbegin();
    // The start of a wrapped line is also the end of the line above.
    if (i > 0 && position == after->start && affinity == Affinity::upstream)
        return i - 1;
    return i;
}

std::pair<qsizetype, qsizetype> ParagraphLayout::lineSpan(qsizetype from, qsizetype to) const
{
    const qsizetype clampedFrom = std::clamp<qsizetype>(from, 0, m_textLength);
    const qsizetype clampedTo = std::clamp<qsizetype>(std::max(to, from), 0, m_textLength);
    return {lineIndex(clampedFrom), lineIndex(clampedTo)};
}

qsizetype ParagraphLayout::lineAt(qreal y) const
{
    const auto below = std::upper_bound(m_lines.cbegin(), m_lines.cend(), y,
        [](qreal at, const Line& line) { return at < line.rect.bottom(); });
    return below == m_lines.cend() ? m_lines.size() - 1 : below - m_lines.cbegin();
}

qreal ParagraphLayout::lineStartX(const Line& line) const
{
    return m_rtl ? line.usedRect.right() : line.usedRect.left();
}

const QList<ParagraphLayout::Cluster>& ParagraphLayout::clusters(qsizetype lineIndex) const
{
    std::optional<QList<Cluster>>& cached = m_clusters[lineIndex];
    if (!cached) {
        if (m_object)
            cached = QList<Cluster> {{0, m_textLength, m_objectRect.left(), m_objectRect.right(), false}};
        else if (!m_rtl && !holdsRightToLeft(lineIndex))
            cached = leftToRightClusters(lineIndex);
        else
            cached = glyphClusters(lineIndex);
    }
    return *cached;
}

bool ParagraphLayout::holdsRightToLeft(qsizetype lineIndex) const
{
    const Line& line = m_lines[lineIndex];
    const QStringView units = QStringView(m_layout->text()).mid(line.start, line.length);
    for (qsizetype i = 0; i < units.size(); ++i) {
        char32_t c = units[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < units.size() && units[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(units[i].unicode(), units[i + 1].unicode());
            ++i;
        }
        if (startsRightToLeft(c))
            return true;
    }
    return false;
}

// In a line that runs only left to right, each grapheme reaches from its
// caret place to the next one's, as the layout places them: far cheaper than
// asking for glyphs grapheme by grapheme, which typing pays for on every key.
QList<ParagraphLayout::Cluster> ParagraphLayout::leftToRightClusters(qsizetype lineIndex) const
{
    QList<Cluster> out;
    const Line& line = m_lines[lineIndex];
    const QTextLine textLine = m_layout->lineAt(int(lineIndex));
    const QString& text = m_layout->text();
    const qsizetype end = line.start + line.length;
    // The spaces a line wrapped after stand past its edge, where the layout
    // puts no caret place; they still take room for the caret.
    qsizetype trailing = end;
    if (lineIndex + 1 < m_lines.size()) {
        while (trailing > line.start && text[trailing - 1].isSpace())
            --trailing;
    }
    std::optional<QFontMetricsF> metrics;
    qreal left = textLine.cursorToX(int(line.start));
    for (qsizetype i = line.start; i < end;) {
        qsizetype next = i + 1;
        while (next < end && !m_layout->isValidCursorPosition(int(next)))
            ++next;
        qreal right = 0;
        if (i < trailing) {
            right = textLine.cursorToX(int(next));
        } else {
            if (!metrics)
                metrics.emplace(m_layout->font());
            right = left + metrics->horizontalAdvance(text.mid(i, next - i));
        }
        out.append({i, next, left, right, false});
        left = right;
        i = next;
    }
    return out;
}

qreal ParagraphLayout::leftToRightCaretX(qsizetype lineIndex, qsizetype position) const
{
    const Line& line = m_lines[lineIndex];
    const qsizetype end = line.start + line.length;
    if (line.length == 0)
        return lineStartX(line);
    qsizetype p = std::clamp(position, line.start, end);
    while (p > line.start && p < end && !m_layout->isValidCursorPosition(int(p)))
        --p;
    const QString& text = m_layout->text();
    qsizetype trailing = end;
    if (lineIndex + 1 < m_lines.size()) {
        while (trailing > line.start && text[trailing - 1].isSpace())
            --trailing;
    }
    const QTextLine textLine = m_layout->lineAt(int(lineIndex));
    if (p <= trailing)
        return textLine.cursorToX(int(p));
    // Past the line's edge, the spaces it wrapped after, grapheme by grapheme.
    qsizetype i = trailing;
    while (i > line.start && !m_layout->isValidCursorPosition(int(i)))
        --i;
    qreal x = textLine.cursorToX(int(i));
    const QFontMetricsF metrics(m_layout->font());
    while (i < p) {
        qsizetype next = i + 1;
        while (next < end && !m_layout->isValidCursorPosition(int(next)))
            ++next;
        x += metrics.horizontalAdvance(text.mid(i, next - i));
        i = next;
    }
    return x;
}

QList<ParagraphLayout::Cluster> ParagraphLayout::glyphClusters(qsizetype lineIndex) const
{
    QList<Cluster> out;
    const Line& line = m_lines[lineIndex];
    const qsizetype end = line.start + line.length;
    qreal edge = lineStartX(line);
    // Asked of the line itself: the layout's own answer walks every line and
    // merges what they give.
    const QTextLine textLine = m_layout->lineAt(int(lineIndex));
    for (qsizetype i = line.start; i < end;) {
        qsizetype next = i + 1;
        while (next < end && !m_layout->isValidCursorPosition(int(next)))
            ++next;
        qreal left = std::numeric_limits<qreal>::max();
        qreal right = std::numeric_limits<qreal>::lowest();
        bool rtl = m_rtl;
        for (const QGlyphRun& run : textLine.glyphRuns(int(i), int(next - i))) {
            const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
            const QList<QPointF> positions = run.positions();
            for (qsizetype k = 0; k < positions.size() && k < advances.size(); ++k) {
                left = std::min(left, positions[k].x());
                right = std::max(right, positions[k].x() + advances[k].x());
            }
            rtl = run.isRightToLeft();
        }
        if (left > right) {
            // Spaces at a wrapped line's end get no glyph; they still take room for the caret.
            const QString unit = m_layout->text().mid(i, next - i);
            const qreal w = unit.trimmed().isEmpty() ? QFontMetricsF(m_layout->font()).horizontalAdvance(unit) : 0;
            left = rtl ? edge - w : edge;
            right = rtl ? edge : edge + w;
        }
        out.append({i, next, left, right, rtl});
        edge = rtl ? left : right;
        i = next;
    }
    shareLigatures(out);
    closeKerning(out);
    return out;
}

qreal ParagraphLayout::caretX(TextPosition position) const
{
    qsizetype p = std::clamp<qsizetype>(position.index, 0, m_textLength);
    const qsizetype index = lineIndex(p, position.affinity);
    // A key asks for the caret in a line laid out afresh: where the line runs
    // only left to right, its place is read off the layout without making
    // every grapheme's edges first. Lands where the graphemes' edges would.
    if (!m_clusters[index] && !m_object && !m_rtl && !holdsRightToLeft(index))
        return leftToRightCaretX(index, p);
    const QList<Cluster>& all = clusters(index);
    if (all.isEmpty())
        return lineStartX(m_lines[index]);
    // An index inside a grapheme (between the halves of a surrogate pair) stands at its start.
    const auto inside = std::find_if(all.begin(), all.end(), [&](const Cluster& c) { return c.start < p && p < c.end; });
    if (inside != all.end())
        p = inside->start;
    const auto after = std::find_if(all.begin(), all.end(), [&](const Cluster& c) { return c.start == p; });
    const auto before = std::find_if(all.begin(), all.end(), [&](const Cluster& c) { return c.end == p; });
    const bool wantAfter = position.affinity == Affinity::downstream || before == all.end();
    if (wantAfter && after != all.end())
        return after->rtl ? after->right : after->left;
    if (before != all.end())
        return before->rtl ? before->left : before->right;
    return lineStartX(m_lines[index]);
}

TextPosition ParagraphLayout::positionAt(QPointF point) const
{
    const qsizetype index = lineAt(point.y());
    const Line& line = m_lines[index];
    const QList<Cluster>& all = clusters(index);
    if (all.isEmpty())
        return {line.start, Affinity::downstream};

    const Cluster* hit = nearest(all, point.x());
    const bool leftHalf = point.x() < (hit->left + hit->right) * 0.5;
    // The half that was clicked decides the edge, so the caret stays in the
    // run that was clicked even where two runs meet.
    const bool leadingEdge = leftHalf != hit->rtl;
    TextPosition result = leadingEdge ? TextPosition{hit->start, Affinity::downstream}
                                      : TextPosition{hit->end, Affinity::upstream};
    if (result.affinity == Affinity::upstream) {
        const bool lineEnd = result.index == line.start + line.length;
        if (!lineEnd && std::abs(caretX(result) - caretX({result.index, Affinity::downstream})) < 0.01)
            result.affinity = Affinity::downstream;
    }
    return result;
}

std::optional<TextPosition> ParagraphLayout::visualNeighbour(TextPosition position, bool right) const
{
    if (m_object || m_lines.isEmpty())
        return std::nullopt;
    constexpr qreal same = 0.01;
    const TextPosition from {std::clamp<qsizetype>(position.index, 0, m_textLength), position.affinity};
    const qreal x = caretX(from);
    std::optional<TextPosition> best;
    qreal bestX = 0;
    for (const Cluster& c : clusters(lineIndex(from.index, from.affinity))) {
        const std::pair<qreal, TextPosition> edges[] = {
            {c.rtl ? c.right : c.left, {c.start, Affinity::downstream}},
            {c.rtl ? c.left : c.right, {c.end, Affinity::upstream}},
        };
        for (const auto& [edgeX, candidate] : edges) {
            const bool beyond = right ? edgeX > x + same : edgeX < x - same;
            const bool nearer = !best || (right ? edgeX < bestX - same : edgeX > bestX + same);
            // A place whose caret shows elsewhere belongs to the neighbouring run.
            if (beyond && nearer && std::abs(caretX(candidate) - edgeX) < same) {
                best = candidate;
                bestX = edgeX;
            }
        }
    }
    return best;
}

std::pair<qsizetype, qreal> ParagraphLayout::characterAt(QPointF point) const
{
    const qsizetype index = lineAt(point.y());
    const QList<Cluster>& all = clusters(index);
    if (all.isEmpty())
        return {m_lines[index].start, 0};
    const Cluster* hit = nearest(all, point.x());
    const qreal width = hit->right - hit->left;
    if (width <= 0)
        return {hit->start, 0};
    const qreal through = hit->rtl ? hit->right - point.x() : point.x() - hit->left;
    return {hit->start, std::clamp<qreal>(through / width, 0, 1)};
}

QList<std::pair<qreal, qreal>> ParagraphLayout::spans(qsizetype line, qsizetype from, qsizetype to) const
{
    QList<std::pair<qreal, qreal>> out;
    for (const Cluster& c : clusters(line)) {
        if (c.end > from && c.start < to)
            out.append({c.left, c.right});
    }
    return merged(std::move(out));
}

QList<std::pair<qreal, qreal>> ParagraphLayout::merged(QList<std::pair<qreal, qreal>> spans)
{
    std::sort(spans.begin(), spans.end());
    QList<std::pair<qreal, qreal>> out;
    for (const auto& span : spans) {
        if (!out.isEmpty() && span.first <= out.last().second + 0.5)
            out.last().second = std::max(out.last().second, span.second);
        else
            out.append(span);
    }
    return out;
}

void ParagraphLayout::draw(QPainter& painter, QPointF origin) const
{
    // Lines outside the painter's clip are left out: a key repaints a strip
    // of the page, and its neighbours' lines would be drawn only to be clipped.
    if (m_layout)
        m_layout->draw(&painter, origin, {}, painter.hasClipping() ? painter.clipBoundingRect() : QRectF());
}

} // namespace velto
