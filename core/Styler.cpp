/*
 * Derives how text looks from its semantic attributes and writes the result back into the storage.
 * restyle() widens the edited range to whole paragraphs and neighbouring dividers, while
 * restyleUnits() keeps to the units it was given; both hand one paragraph at a time to style().
 * That settles the paragraph's block, compares each run of attributes with what it should hold,
 * gathers the differences and applies them after the walk. The object's attachment comes last,
 * because it depends on the settled block and on the spacing of the paragraphs around it. isRTL()
 * gives the direction that the styles, fonts and media alignment follow.
 */
#include "core/Styler.h"

#include "core/Theme.h"
#include "platform/Keys.h"
#include "platform/Threading.h"
#include "platform/Variants.h"

#include <QColor>
#include <QFont>
#include <QVarLengthArray>

namespace velto {

namespace {

constexpr char16_t kObjectUnit = Codec::objectUnit;

// U+2028 is not among these, so a line separator does not complete an object paragraph.
bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

// Tests one UTF-16 unit, so a right-to-left character stored as a surrogate pair is not recognised
// here.
bool isRightToLeftUnit(char16_t u)
{
    return (u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
}

// Reads the block as stored at that unit, with the first-paragraph and right-to-left flags off;
// the caller takes only spacing from the result.
ParagraphStyle neighbourStyle(const TextStorage& storage, qsizetype index)
{
    const BlockAttrs block(storage.attributes(index));
    return Theme::paragraphStyle(block.kind, block.indent, false, false);
}

// A change decided while the runs are visited and applied once the visit is over, so the
// attributes are not altered under the walk.
struct RunEdit {
    TextRange range;
    Attributes additions;
    bool dropMedia = false;
};

// Whether the rest of a paragraph, outside what an edit touched, was styled
// under the paragraph's look as it is now: then only what the edit touched
// needs styling. Every change restyles what it touched, so one unit outside
// it speaks for all the others.
bool restIsStyled(const TextStorage& storage, TextRange paragraph, TextRange touched, const QVariant& styleValue,
    const BlockAttrs& block)
{
    // Stays -1 when the edit covers the whole paragraph, which leaves no unit to judge by. With a
    // paragraph at 10 to 30 and an edit at 10 to 15, the unit looked at is 29.
    qsizetype outside = -1;
    if (paragraph.location < touched.location)
        outside = paragraph.location;
    else if (paragraph.end() > touched.end())
        outside = paragraph.end() - 1;
    if (outside < 0)
        return false;
    // All three must hold: the same paragraph style, a stored block key, and a block equal to the
    // settled one. A change of kind, indent or direction that alters any of them makes the whole
    // paragraph be styled again.
    const Attributes a = storage.attributes(outside);
    return sameValue(a.value(Keys::paragraphStyle), styleValue) && a.contains(Keys::block) && BlockAttrs(a) == block;
}

// `exact`: only what `edited` covers of the paragraph is styled.
void style(TextStorage::Edits storage, TextRange paragraph, TextRange edited, bool isFirst,
    const std::optional<QString>& directory, const Styler::AttachmentFactory& cells, bool exact = false)
{
    const QString& text = storage.string();
    const qsizetype p = paragraph.location;
    const qsizetype length = paragraph.length;

    // The paragraph's last unit, normally its line end, decides the block for all of it. This
    // needs a length of at least 1, which the callers ensure by stopping at an empty paragraph.
    BlockAttrs block(storage.attributes(p + length - 1));
    const bool isObjectKind = BlockKinds::isObject(block.kind);
    // An object paragraph is exactly the object character and a line end. The length is tested
    // first, so p + 1 is read only when it exists. Anything else under an object kind, such as
    // text typed beside the object, falls back to a default block.
    const bool isObject
        = isObjectKind && length == 2 && isLineEnd(text[p + 1]) && text[p] == QChar(kObjectUnit);
    if (isObjectKind && !isObject)
        block = BlockAttrs();
    // Indent and the checked flag are reset where the kind has no use for them, before the block
    // is compared or written, so that leftovers from an earlier kind do not survive in the stored
    // attributes.
    if (!BlockKinds::isList(block.kind))
        block.indent = 0;
    if (block.kind != BlockKind::check)
        block.checked = false;
    block.indent = std::clamp<qint64>(block.indent, 0, Theme::maxIndent);

    const bool rtl = Styler::isRTL(text, paragraph, 0);
    ParagraphStyle paragraphStyle = Theme::paragraphStyle(block.kind, block.indent, isFirst, rtl);
    if (block.kind == BlockKind::media)
        paragraphStyle.alignment = block.media ? MediaLayout::textAlignment(block.media->align, rtl)
                                               : Qt::Alignment(Qt::AlignHCenter);
    const QVariant styleValue = QVariant::fromValue(paragraphStyle);
    const QColor colour = Theme::color(block.kind, block.checked);
    const Attributes blockAttributes = block.attributes();

    // A font is made once per style of the paragraph, and runs that need the
    // same additions share one set of them: a paragraph of many spans costs
    // what its few styles cost, not a font and a set per span.
    struct Face {
        bool bold;
        bool italic;
        std::optional<Typeface> face;
        QVariant font;
    };
    QVarLengthArray<Face, 4> fonts;
    // Searches the few fonts made so far and adds one when none matches. It returns a copy, so a
    // later append that moves the array does no harm.
    const auto fontFor = [&](bool bold, bool italic, std::optional<Typeface> face) {
        for (const Face& made : fonts) {
            if (made.bold == bold && made.italic == italic && made.face == face)
                return made.font;
        }
        fonts.append(
            {bold, italic, face, QVariant::fromValue(Theme::font(block.kind, bold, italic, rtl, face))});
        return fonts.last().font;
    };
    QVarLengthArray<Attributes, 4> additions;
    // Swaps a set for an equal earlier one. Only the first four distinct sets are kept; later ones
    // are still applied correctly, just not shared.
    const auto shared = [&](Attributes& made) {
        for (const Attributes& earlier : additions) {
            if (earlier == made) {
                made = earlier;
                return;
            }
        }
        if (additions.size() < additions.capacity())
            additions.append(made);
    };

    // A long paragraph whose look stays is styled near the edit only: a key
    // typed into it costs what changed, not what the paragraph holds.
    TextRange touched = paragraph;
    // The rest of the paragraph is neither checked nor styled here, because other slices take care
    // of it.
    if (exact) {
        const qsizetype from = std::clamp(edited.location, paragraph.location, paragraph.end());
        touched = {from, std::clamp(edited.end(), from, paragraph.end()) - from};
    } else if (restIsStyled(storage.text(), paragraph, edited, styleValue, block)) {
        // One unit more on each side is included. In a paragraph at 100 to 150, an edit at 120 to
        // 123 gives 119 to 124, cut off at the paragraph's ends.
        const qsizetype from = std::clamp(edited.location - 1, paragraph.location, paragraph.end());
        const qsizetype to = std::clamp(edited.end() + 1, from, paragraph.end());
        touched = {from, to - from};
    }

    // Runs that hold one set of attributes (every code span, every plain
    // piece between them) need one edit, worked out once.
    struct Decided {
        Attributes before;
        Attributes additions;
        bool dropMedia;
    };
    QVarLengthArray<Decided, 8> decided;
    // The slot of `decided` to overwrite next once all eight are in use.
    qsizetype oldest = 0;

    QList<RunEdit> edits;
    // Each run's present values are compared with the wanted ones and only differences become
    // edits, so a run that is already right causes no write.
    storage.attributedString().visitRuns(touched, [&](TextRange range, const Attributes& a) {
        const auto known = std::find_if(
            decided.cbegin(), decided.cend(), [&](const Decided& d) { return d.before == a; });
        if (known != decided.cend()) {
            if (!known->additions.isEmpty() || known->dropMedia) {
                // Adjacent runs with the same outcome grow into one edit, which means fewer writes
                // to the storage.
                if (!edits.isEmpty() && edits.last().range.end() == range.location
                    && edits.last().dropMedia == known->dropMedia && edits.last().additions == known->additions)
                    edits.last().range.length += range.length;
                else
                    edits.append({range, known->additions, known->dropMedia});
            }
            return true;
        }
        const bool bold = Variants::isTrue(a.value(Keys::bold));
        const bool italic = Variants::isTrue(a.value(Keys::italic));
        const auto faceName = Variants::stringOf(a.value(Keys::typeface));
        // An unknown typeface name counts as no typeface, and the font is then made without one.
        const auto face = faceName ? Typefaces::fromString(*faceName) : std::nullopt;

        RunEdit edit {range, {}, false};
        const QVariant font = fontFor(bold, italic, face);
        if (!sameValue(a.value(Keys::font), font))
            edit.additions.insert(Keys::font, font);

        QColor textColour = colour;
        // A checked item keeps the block's colour whatever ink its text has. Elsewhere the ink
        // wins, and an ink name the theme does not know falls back to the block's colour.
        if (!(block.kind == BlockKind::check && block.checked)) {
            if (const auto ink = Variants::stringOf(a.value(Keys::color)))
                textColour = Theme::textColor(*ink).value_or(colour);
        }
        const QVariant colourValue = QVariant::fromValue(textColour);
        if (!sameValue(a.value(Keys::foregroundColor), colourValue))
            edit.additions.insert(Keys::foregroundColor, colourValue);
        if (!sameValue(a.value(Keys::paragraphStyle), styleValue))
            edit.additions.insert(Keys::paragraphStyle, styleValue);

        // A missing key counts as a difference even if the block read without it compares equal,
        // so the attribute is written out on every run visited.
        if (!a.contains(Keys::block) || BlockAttrs(a) != block)
            edit.additions.insert(blockAttributes);
        // Media keys belong to media paragraphs only; a block that has just stopped being media
        // loses them here.
        if (block.kind != BlockKind::media) {
            for (const QString& key : Codec::mediaKeys())
                edit.dropMedia = edit.dropMedia || a.contains(key);
        }
        if (!edit.additions.isEmpty())
            shared(edit.additions);
        const Decided made {a, edit.additions, edit.dropMedia};
        if (decided.size() < decided.capacity())
            decided.append(made);
        else
            decided[std::exchange(oldest, (oldest + 1) % decided.size())] = made;
        if (!edit.additions.isEmpty() || edit.dropMedia)
            edits.append(std::move(edit));
        return true;
    });
    for (const RunEdit& edit : edits) {
        if (!edit.additions.isEmpty())
            storage.addAttributes(edit.range, edit.additions);
    }
    for (const RunEdit& edit : edits) {
        if (edit.dropMedia) {
            for (const QString& key : Codec::mediaKeys())
                storage.removeAttribute(edit.range, key);
        }
    }

    // Without a factory an attachment already on the object stays as it is.
    if (isObject && cells) {
        qreal above = 0;
        qreal below = 0;
        if (block.kind == BlockKind::rule) {
            if (p > 0) {
                const ParagraphStyle before = neighbourStyle(storage.text(), p - 1);
                // The divider is told how much space its neighbours leave: above, the spacing
                // after the previous paragraph plus its line spacing; below, the spacing before
                // the next. At either end of the text that side is 0.
                above = before.spacingAfter + before.lineSpacing;
            }
            if (p + length < storage.length())
                below = neighbourStyle(storage.text(), p + length).spacingBefore;
        }
        // An attachment that would come out the same is kept, and its cell with it; otherwise
        // every restyle would make a new cell.
        const auto existing = Styler::attachment(storage.attributes(p).value(Keys::attachment));
        if (existing && existing->block == block && existing->directory == directory
            && existing->spaceAbove == above && existing->spaceBelow == below)
            return;
        auto made = std::make_shared<ObjectAttachment>(block, directory, above, below);
        // The factory sees the finished attachment, whose own cell is still null at this point.
        made->cell = cells(*made);
        storage.addAttribute({p, 1}, Keys::attachment, QVariant::fromValue(made));
    } else if (!isObject && QStringView(text).sliced(touched.location, touched.length).contains(QChar(kObjectUnit))) {
        storage.removeAttribute(touched, Keys::attachment);
    }
}

} // namespace

QSizeF AttachmentCell::size(const ObjectAttachment&, qreal column, std::optional<double>)
{
    // A negative column is taken as 0, so the size stays valid.
    return {std::max<qreal>(column, 0), 20};
}

void AttachmentCell::draw(QPainter&, const QRectF&, const ObjectAttachment&, const DrawContext&)
{
}

// Asks for the exact type and tries no conversion; a missing attribute gives null as well.
std::shared_ptr<ObjectAttachment> Styler::attachment(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<std::shared_ptr<ObjectAttachment>>())
        return nullptr;
    return value.value<std::shared_ptr<ObjectAttachment>>();
}

void Styler::restyle(TextStorage::Edits storage, TextRange range, const std::optional<QString>& directory,
    const AttachmentFactory& cells)
{
    // Elsewhere the look may change under it.
    Q_ASSERT(isMainThread() || Theme::hasThreadLook());
    const qsizetype n = storage.length();
    if (n == 0)
        return;
    const TextRange clipped = range.clampedTo(n);
    // A range at the very end of the text has no unit of its own, so the last one stands in: in a
    // text of 12 units, {12, 0} finds the paragraph holding unit 11.
    qsizetype start = storage.paragraphRange(std::min(clipped.location, n - 1)).location;
    // A line that starts where the edit ends may have lost its beginning to it
    // (the character of an object, say): it is styled again as well.
    qsizetype end = std::min(clipped.end() + 1, n);

    // A divider's spacing follows its neighbours, so it is restyled with them.
    if (start > 0 && BlockAttrs(storage.attributes(start - 1)).kind == BlockKind::rule)
        start = storage.paragraphRange(start - 1).location;
    // Looks at the unit after the last paragraph reached. If that paragraph ends at 18 and a
    // divider fills 18 to 20, `end` moves to 20.
    const qsizetype lastEnd = storage.paragraphRange(std::max<qsizetype>(std::min(end - 1, n - 1), 0)).end();
    if (lastEnd < n && BlockAttrs(storage.attributes(lastEnd)).kind == BlockKind::rule)
        end = storage.paragraphRange(lastEnd).end();

    qsizetype position = start;
    do {
        const TextRange paragraph = storage.paragraphRange(position);
        // An empty paragraph would not move `position` on, and style() reads the paragraph's last
        // unit.
        if (paragraph.length == 0)
            break;
        style(storage, paragraph, {clipped.location, end - clipped.location}, paragraph.location == 0, directory,
            cells);
        position = paragraph.end();
    } while (position < end && position < n);
}

// With the whole text as the edit, no paragraph has a unit outside it, so none takes the shortcut
// of being styled only near the edit.
void Styler::restyleAll(
    TextStorage::Edits storage, const std::optional<QString>& directory, const AttachmentFactory& cells)
{
    restyle(storage, {0, storage.length()}, directory, cells);
}

// Does not widen the range to neighbours or whole paragraphs. With slices 0 to 1000 and 1000 to
// 2000, a paragraph at 900 to 1200 is styled from 900 to 1000 by the first and from 1000 to 1200
// by the second.
void Styler::restyleUnits(TextStorage::Edits storage, TextRange range,
    const std::optional<QString>& directory, const AttachmentFactory& cells)
{
    Q_ASSERT(isMainThread() || Theme::hasThreadLook());
    const TextRange clipped = range.clampedTo(storage.length());
    qsizetype position = clipped.location;
    while (position < clipped.end()) {
        const TextRange paragraph = storage.paragraphRange(position);
        if (paragraph.length == 0)
            break;
        style(storage, paragraph, clipped, paragraph.location == 0, directory, cells, true);
        position = paragraph.end();
    }
}

// The first unit in a right-to-left range, or the first other letter, decides; digits, punctuation
// and surrogates are passed over. A paragraph without either asks the one before it.
bool Styler::isRTL(QStringView text, TextRange paragraph, int depth)
{
    const qsizetype start = std::clamp<qsizetype>(paragraph.location, 0, text.size());
    const qsizetype end = std::min({paragraph.end(), text.size(), start + rtlReach});
    for (qsizetype i = start; i < end; ++i) {
        const char16_t u = text[i].unicode();
        if (isRightToLeftUnit(u))
            return true;
        if (!QChar::isSurrogate(u) && QChar::isLetter(u))
            return false;
    }
    // Depths 0 to 7 may step back, so at most eight earlier paragraphs are asked before the
    // default applies.
    if (start > 0 && depth <= 7) {
        // The paragraph before decides, when its start is near enough to find.
        const qsizetype from = std::max<qsizetype>(0, start - 1 - rtlReach);
        const TextRange previous = velto::paragraphRange(text.sliced(from, start - from), start - 1 - from);
        // A start at 0 in the window may only be where the window cuts the paragraph, unless the
        // window begins with the text. For start 10000 the window begins at 5903; a previous
        // paragraph reaching back that far is not trusted to be whole, and the default answers.
        if (previous.location > 0 || from == 0)
            return isRTL(text, {from + previous.location, previous.length}, depth + 1);
    }
    return Theme::defaultRTL();
}

} // namespace velto
