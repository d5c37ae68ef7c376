/*
 * Translates between a RichDocument, a list of paragraphs made of runs, and an AttributedString,
 * one flat text with attribute sets. attributed() writes each paragraph's block set over its whole
 * line, including the newline; document() reads the block back from that last character and the
 * styles from the characters before it. Object paragraphs become a single placeholder character
 * plus a newline. semantic() prepares text styled by fonts, reducing it to the same keys. Both
 * directions must agree on the keys and on what ends a paragraph, or a note would change merely by
 * being loaded and saved.
 */
#include "core/Codec.h"

#include "platform/Keys.h"
#include "platform/Variants.h"

#include <QFont>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

using Variants::intOf;
using Variants::isTrue;
using Variants::numberOf;
using Variants::stringOf;

bool isNonZeroInt(const QVariant& value)
{
    const auto number = intOf(value);
    return number && *number != 0;
}

bool isParagraphEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029;
}

// The paragraph's characters without its end character (of CR LF only the LF
// counts as the end, as a CR alone before it is kept).
TextRange contentOf(const QString& text, TextRange paragraph)
{
    if (paragraph.length > 0 && isParagraphEnd(text[paragraph.end() - 1].unicode()))
        return {paragraph.location, paragraph.length - 1};
    return paragraph;
}

qint64 clampedIndent(BlockKind kind, qint64 indent)
{
    // A list indent of 7 becomes 3 and -1 becomes 0; any other kind gets 0 whatever was stored.
    return BlockKinds::isList(kind) ? std::clamp<qint64>(indent, 0, 3) : 0;
}

// Starts from the block's set, so each character of a line carries its block too. Styles that are
// off add no key at all, and a colour, highlight or typeface name that fromString() does not know
// is left out.
Attributes runAttributes(const Run& run, const Attributes& block)
{
    Attributes attributes = block;
    if (run.bold)
        attributes.insert(Keys::bold, true);
    if (run.italic)
        attributes.insert(Keys::italic, true);
    if (run.underline)
        attributes.insert(Keys::underlineStyle, qint64(1));
    if (run.strike)
        attributes.insert(Keys::strikethroughStyle, qint64(1));
    if (run.link())
        attributes.insert(Keys::link, Codec::linkValue(*run.link()));
    if (run.color() && InkColors::fromString(*run.color()))
        attributes.insert(Keys::color, *run.color());
    if (run.highlight() && InkColors::fromString(*run.highlight()))
        attributes.insert(Keys::highlight, *run.highlight());
    if (run.typeface() && Typefaces::fromString(*run.typeface()))
        attributes.insert(Keys::typeface, *run.typeface());
    return attributes;
}

Run runFrom(QString text, const Attributes& attributes)
{
    Run run(std::move(text));
    run.bold = isTrue(attributes.value(Keys::bold));
    run.italic = isTrue(attributes.value(Keys::italic));
    // Any non-zero integer counts as underlined, while runAttributes() writes 1, so other
    // underline styles come back as the plain one.
    run.underline = isNonZeroInt(attributes.value(Keys::underlineStyle));
    run.strike = isNonZeroInt(attributes.value(Keys::strikethroughStyle));
    run.setLink(Codec::linkText(attributes.value(Keys::link)));
    run.setColor(stringOf(attributes.value(Keys::color)));
    run.setHighlight(stringOf(attributes.value(Keys::highlight)));
    run.setTypeface(stringOf(attributes.value(Keys::typeface)));
    return run;
}

constexpr char16_t lineSeparator = 0x2028;

// A paragraph end inside a run would split the line on load and so change the
// note at its next save: it is shown as a line separator that remembers it.
void appendRun(AttributedString& text, const QString& chars, const Attributes& attributes)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        if (!isParagraphEnd(chars[i].unicode()))
            continue;
        if (i > start)
            text.append(chars.mid(start, i - start), attributes);
        Attributes marked = attributes;
        marked.insert(Keys::lineEnd, QString(chars[i]));
        text.append(QString(QChar(lineSeparator)), marked);
        start = i + 1;
    }
    // start is still 0 only when no end character was found, and then the run's own string is
    // passed on without making a substring.
    if (start < chars.size())
        text.append(start == 0 ? chars : chars.mid(start), attributes);
}

// The paragraph end a marked line separator stands for.
void restoreLineEnds(QString& chars, const Attributes& attributes)
{
    const auto original = stringOf(attributes.value(Keys::lineEnd));
    // The attribute is believed only if it is exactly one paragraph end. A separator without it
    // was in the text as such and stays.
    if (!original || original->size() != 1 || !isParagraphEnd(original->at(0).unicode()))
        return;
    chars.replace(QChar(lineSeparator), original->at(0));
}

} // namespace

// These are the keys BlockAttrs::attributes() may write for media, so a new media field has to be
// added in both places and in the constructor that reads them.
const std::array<QString, 7>& Codec::mediaKeys()
{
    static const std::array<QString, 7> keys = {Keys::mediaFile,  Keys::mediaType, Keys::mediaWidth,
                                                Keys::mediaAlign, Keys::mediaRatio, Keys::mediaName,
                                                Keys::mediaSize};
    return keys;
}

// MARK: BlockAttrs

Attributes BlockAttrs::attributes() const
{
    Attributes attributes{
        {Keys::block, BlockKinds::toString(kind)},
        {Keys::indent, indent},
        {Keys::checked, checked},
    };
    if (kind == BlockKind::number && start)
        attributes.insert(Keys::listStart, *start);
    // Optional fields that are absent leave their key out instead of storing an empty value, so
    // reading back finds them absent again.
    if (kind == BlockKind::media && media) {
        attributes.insert(Keys::mediaFile, media->file);
        attributes.insert(Keys::mediaType, MediaTypes::toString(media->type));
        if (media->width)
            attributes.insert(Keys::mediaWidth, *media->width);
        if (media->align)
            attributes.insert(Keys::mediaAlign, MediaAligns::toString(*media->align));
        if (media->ratio)
            attributes.insert(Keys::mediaRatio, *media->ratio);
        if (media->name)
            attributes.insert(Keys::mediaName, *media->name);
        if (media->size)
            attributes.insert(Keys::mediaSize, *media->size);
    }
    return attributes;
}

// Reads what attributes() writes, tolerating damage: a missing or unknown block name gives a body
// paragraph, and so does media whose fields fail validation. The indent is taken as stored;
// documentFrom() clamps it.
BlockAttrs::BlockAttrs(const Attributes& attributes)
{
    const auto name = stringOf(attributes.value(Keys::block));
    kind = name ? BlockKinds::fromString(*name).value_or(BlockKind::body) : BlockKind::body;
    indent = intOf(attributes.value(Keys::indent)).value_or(0);
    checked = isTrue(attributes.value(Keys::checked));
    if (kind == BlockKind::number)
        start = intOf(attributes.value(Keys::listStart));
    if (kind != BlockKind::media)
        return;
    media = Media::validated(stringOf(attributes.value(Keys::mediaFile)), stringOf(attributes.value(Keys::mediaType)),
                             numberOf(attributes.value(Keys::mediaWidth)),
                             stringOf(attributes.value(Keys::mediaAlign)),
                             numberOf(attributes.value(Keys::mediaRatio)), stringOf(attributes.value(Keys::mediaName)),
                             numberOf(attributes.value(Keys::mediaSize)));
    if (!media)
        kind = BlockKind::body;
}

// MARK: MediaLayout

Qt::Alignment MediaLayout::textAlignment(std::optional<MediaAlign> align, bool rtl)
{
    if (!align)
        return Qt::AlignHCenter;
    // Absolute, so a right-to-left paragraph does not mirror it back.
    const bool left = (*align == MediaAlign::start) != rtl;
    return (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
}

double MediaLayout::originX(std::optional<MediaAlign> align, bool rtl, double column, double width)
{
    double free = column - width;
    // Written as a negation so that NaN gives 0 as well as a width larger than the column.
    if (!(free > 0))
        free = 0;
    // A column of 600 and a width of 400 leave 200 free: centred media begins at 100,
    // start-aligned media at 0, or at 200 when right-to-left.
    if (!align)
        return std::floor(free * 0.5);
    const bool left = (*align == MediaAlign::start) != rtl;
    return left ? 0 : free;
}

std::optional<bool> MediaLayout::anchorsLeft(std::optional<MediaAlign> align, bool rtl)
{
    if (!align)
        return std::nullopt;
    return (*align == MediaAlign::start) != rtl;
}

// MARK: Codec

QVariant Codec::linkValue(const QString& link)
{
    // Only a link that comes back identical is kept as a URL, so reading the
    // text back never rewrites what the user typed.
    const QUrl url(link, QUrl::StrictMode);
    if (!link.isEmpty() && url.isValid() && url.toString(QUrl::FullyEncoded) == link)
        return url;
    return link;
}

std::optional<QString> Codec::linkText(const QVariant& value)
{
    // Uses the same encoding linkValue() compared against, so a link it stored as a URL comes back
    // character for character.
    if (value.typeId() == QMetaType::QUrl)
        return value.toUrl().toString(QUrl::FullyEncoded);
    return stringOf(value);
}

int Codec::weightClass(int qtWeight)
{
    static constexpr struct {
        int weight;
        int cls;
    } table[] = {{100, 2}, {200, 3}, {300, 4}, {400, 5}, {500, 6}, {600, 8}, {700, 9}, {800, 10}, {900, 11}};
    int best = table[0].cls;
    int bestDistance = std::abs(qtWeight - table[0].weight);
    for (const auto& entry : table) {
        const int distance = std::abs(qtWeight - entry.weight);
        // Takes the nearest entry; on a tie the lighter one stays, because the comparison is
        // strict and the table ascends. 450 is 50 away from both 400 and 500 and gives 5. Weights
        // outside the table get its first or last class.
        if (distance < bestDistance) {
            best = entry.cls;
            bestDistance = distance;
        }
    }
    return best;
}

AttributedString Codec::attributed(const RichDocument& document)
{
    AttributedString text;
    Attributes blockAttributes;
    // Holds up to eight styles of the current block, newest first. A ninth pushes out the one
    // added earliest, so the array never grows beyond its inline storage.
    QVarLengthArray<std::pair<Run, Attributes>, 8> styles;
    for (const Paragraph& p : document.paragraphs) {
        // Values that do not belong to the kind are dropped here: checked survives only on check
        // paragraphs, media only on media ones, and start, set below, only on numbered ones.
        BlockAttrs block(p.kind, clampedIndent(p.kind, p.indent), p.kind == BlockKind::check && p.checked,
            p.kind == BlockKind::media ? p.media : std::nullopt);
        if (p.kind == BlockKind::number)
            block.start = p.start;
        const Attributes made = block.attributes();
        // Paragraphs of one kind share their block's set, and runs of one
        // style in them one set of attributes: a paragraph of many spans
        // holds a few sets, not one per span.
        if (!(made == blockAttributes)) {
            blockAttributes = made;
            // Each cached set was built on top of the old block's attributes and would give the
            // next paragraph the wrong block.
            styles.clear();
        }
        if (BlockKinds::isObject(p.kind)) {
            text.append(objectCharacter + u'\n', blockAttributes);
            continue;
        }
        for (const Run& run : p.runs) {
            auto known = std::find_if(
                styles.begin(), styles.end(), [&](const auto& style) { return style.first.sameStyle(run); });
            if (known == styles.end()) {
                if (styles.size() == styles.capacity())
                    styles.removeLast();
                styles.insert(styles.cbegin(),
                    {Run(QString(), run.bold, run.italic, run.underline, run.strike, run.link(), run.color(),
                         run.highlight(), run.typeface()),
                        runAttributes(run, blockAttributes)});
                known = styles.begin();
            }
            appendRun(text, run.text, known->second);
        }
        // Added after the last paragraph too, and with the block's attributes alone. An empty
        // paragraph consists of nothing else, so its kind survives only through this character.
        text.append(QStringLiteral("\n"), blockAttributes);
    }
    return text;
}


namespace {

// Must count as the loop in documentFrom() does, since that lines paragraphs up from the end with
// this number. "a\r\nb" gives 2, "a\n" gives 1 and an empty text 0.
qsizetype paragraphCount(const QString& chars)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char16_t c = chars[i].unicode();
        // A CR LF ends its paragraph once, at the LF.
        if (isParagraphEnd(c) && !(c == u'\r' && i + 1 < chars.size() && chars[i + 1] == u'\n'))
            ++count;
    }
    return chars.isEmpty() || isParagraphEnd(chars.back().unicode()) ? count : count + 1;
}

// Walks a list of runs in order, as the paragraphs are read front to back.
class ListWalk {
public:
    explicit ListWalk(const QList<AttributedString::Run>& runs)
        : m_runs(runs)
    {
    }

    bool atEnd() const { return m_index >= m_runs.size(); }
    TextRange range() const { return m_runs[m_index].range; }
    const Attributes& attributes() const { return m_runs[m_index].attributes; }
    void next() { ++m_index; }
    // On to the run holding `position`, at or after the last one asked for.
    void seek(qsizetype position)
    {
        // Moves forward only and stops on the last run even when the position lies beyond it, so a
        // walk that has not ended always has attributes to give.
        while (m_index + 1 < m_runs.size() && m_runs[m_index].range.end() <= position)
            ++m_index;
    }

private:
    // A reference, so the list has to outlive the walk.
    const QList<AttributedString::Run>& m_runs;
    qsizetype m_index = 0;
};

// The same over a text's own runs, with no list of them.
class TreeWalk {
public:
    explicit TreeWalk(const AttributedString& text)
        : m_cursor(text, 0)
    {
    }

    bool atEnd() const { return m_cursor.atEnd(); }
    TextRange range() const { return m_cursor.range(); }
    const Attributes& attributes() const { return m_cursor.attributes(); }
    void next() { m_cursor.next(); }
    void seek(qsizetype position)
    {
        // The last run stays, as the list's walk keeps to its last one.
        AttributedString::RunCursor ahead = m_cursor;
        ahead.seek(position);
        if (!ahead.atEnd())
            m_cursor = ahead;
    }

private:
    AttributedString::RunCursor m_cursor;
};

template <typename Walk>
RichDocument documentFrom(const QString& chars, Walk blockRuns, Walk contentRuns, const RichDocument& previous)
{
    const QList<Paragraph>& before = previous.paragraphs;
    QList<Paragraph> paragraphs;
    const qsizetype count = paragraphCount(chars);
    paragraphs.reserve(count);
    qsizetype p = 0;
    while (p < chars.size()) {
        const TextRange range = velto::paragraphRange(chars, p);
        const qsizetype end = range.end();
        const TextRange content = contentOf(chars, range);
        // The paragraph's end character, or its last character when the text stops without one.
        blockRuns.seek(std::max<qsizetype>(end - 1, 0));
        BlockAttrs block(!blockRuns.atEnd() ? blockRuns.attributes() : Attributes());
        const bool isObjectLine = content.length == 1 && chars[content.location] == QChar(Codec::objectUnit);
        // An object block is kept only when its line is exactly the placeholder. Once text has
        // been typed beside it, the line becomes a body paragraph and the text is kept; the
        // placeholder is removed below.
        if (BlockKinds::isObject(block.kind) && !isObjectLine)
            block = BlockAttrs(BlockKind::body, 0, false);

        Paragraph paragraph(block.kind, clampedIndent(block.kind, block.indent),
                            block.kind == BlockKind::check && block.checked, {}, block.media);
        if (block.kind == BlockKind::number)
            paragraph.start = block.start;
        if (!BlockKinds::isObject(paragraph.kind) && content.length > 0) {
            contentRuns.seek(content.location);
            // The walk stays on the run the next paragraph may begin in.
            for (; !contentRuns.atEnd() && contentRuns.range().location < content.end(); contentRuns.next()) {
                const TextRange run = contentRuns.range();
                const qsizetype from = std::max(run.location, content.location);
                const qsizetype to = std::min(run.end(), content.end());
                QString runText = chars.mid(from, to - from);
                runText.remove(QChar(Codec::objectUnit));
                if (!runText.isEmpty()) {
                    restoreLineEnds(runText, contentRuns.attributes());
                    Run made = runFrom(std::move(runText), contentRuns.attributes());
                    // sameStyle() does not see the lineEnd mark, so the pieces appendRun() made of
                    // one run join up again here once their line ends are restored.
                    if (!paragraph.runs.isEmpty() && paragraph.runs.back().sameStyle(made))
                        paragraph.runs.back().text += made.text;
                    else
                        paragraph.runs.append(std::move(made));
                }
                // For content 0 to 8 and a run 5 to 12, characters 5 to 8 are taken and the walk
                // stays, as the rest of the run belongs to later paragraphs.
                if (run.end() > content.end())
                    break;
            }
        }
        // A paragraph the previous version has unchanged, counted from its
        // start or from its end, is taken from it: its text is then shared,
        // not held twice while both versions are alive.
        const qsizetype index = paragraphs.size();
        // With 10 paragraphs before and 11 now, one inserted at index 4, new index 7 gives 7 + 10
        // - 11 = 6, its old place. Equality is still checked, so a wrong guess costs only the
        // sharing.
        const qsizetype fromEnd = index + before.size() - count;
        if (index < before.size() && before[index] == paragraph)
            paragraphs.append(before[index]);
        else if (fromEnd >= 0 && fromEnd < before.size() && before[fromEnd] == paragraph)
            paragraphs.append(before[fromEnd]);
        else
            paragraphs.append(std::move(paragraph));
        // Moves on by at least one character, so even an empty range could not stall the loop.
        p = std::max(end, p + 1);
    }
    return RichDocument(std::move(paragraphs));
}

} // namespace

RichDocument Codec::document(
    const QString& chars, const QList<AttributedString::Run>& runs, const RichDocument& previous)
{
    return documentFrom(chars, ListWalk(runs), ListWalk(runs), previous);
}

RichDocument Codec::document(const AttributedString& text, const RichDocument& previous)
{
    return documentFrom(text.string(), TreeWalk(text), TreeWalk(text), previous);
}

// Keeps only bold, italic, underline, strikethrough and links from the source, and gives every
// paragraph the same block. Other attributes, such as colours, are not carried over.
AttributedString Codec::semantic(const AttributedString& source, const BlockAttrs& block)
{
    const Attributes blockAttributes = block.attributes();
    const QString& chars = source.string();
    AttributedString out;
    qsizetype p = 0;
    while (p < chars.size()) {
        const TextRange range = source.paragraphRange(p);
        const TextRange content = contentOf(chars, range);
        if (content.length > 0) {
            for (const AttributedString::Run& piece : source.runs(content)) {
                Attributes attributes = blockAttributes;
                const QVariant font = piece.attributes.value(Keys::font);
                if (font.typeId() == QMetaType::QFont) {
                    const QFont f = font.value<QFont>();
                    // Class 8 begins just above 550, so semi-bold fonts count as bold too: 600
                    // gives 8, while 550 ties towards 500 and gives 6.
                    if (f.weight() >= QFont::Bold || weightClass(f.weight()) >= 8)
                        attributes.insert(Keys::bold, true);
                    if (f.italic())
                        attributes.insert(Keys::italic, true);
                }
                const QVariant link = piece.attributes.value(Keys::link);
                // An underline on linked text is left out, so the usual look of a link does not
                // turn into underline formatting.
                if (isNonZeroInt(piece.attributes.value(Keys::underlineStyle)) && !link.isValid())
                    attributes.insert(Keys::underlineStyle, qint64(1));
                if (isNonZeroInt(piece.attributes.value(Keys::strikethroughStyle)))
                    attributes.insert(Keys::strikethroughStyle, qint64(1));
                if (link.isValid())
                    attributes.insert(Keys::link, link);
                QString runText = chars.mid(piece.range.location, piece.range.length);
                // Non-breaking spaces become ordinary ones, one for one.
                runText.replace(QChar(0x00A0), QChar(u' '));
                out.append(runText, attributes);
            }
        }
        // Whatever character ended the paragraph, a newline is written. A last paragraph without
        // an end stays without one.
        if (content.length < range.length)
            out.append(QStringLiteral("\n"), blockAttributes);
        p = std::max(range.end(), p + 1);
    }
    return out;
}

} // namespace velto
