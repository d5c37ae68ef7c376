/*
 * Keeps a text as a tree of blocks, each a paragraph, a piece of a long one or a run of short
 * ones, and lays a block out when a query or a drawing reaches it. Until then a block stands in
 * with a height estimated from its length, so positions far down the text are approximate.
 * Character edits arrive through editsProcessed, which has takeEdit swap the touched blocks and
 * notes the storage's revision. Queries such as lineFragment and rects compare that revision
 * through isInSync and give an empty answer while tree and text disagree. Selection, found ranges
 * and composition are painted with the blocks but never enter the tree.
 */
#include "app/Editor/TextLayoutManager.h"

#include "app/Kit/Paint.h"

#include "core/Styler.h"
#include "core/Theme.h"
#include "platform/Keys.h"
#include "platform/Scheduler.h"
#include "platform/TextClasses.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScopeGuard>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velto {

namespace {

using TextClasses::isParagraphEnd;

// Spaces a line may wrap after; a no-break space holds its neighbours together.
bool isBreakingSpace(QChar c)
{
    // isSpace() is also true of line feeds and of the three no-break spaces, so both kinds are
    // taken out again here.
    return c.isSpace() && !isParagraphEnd(c) && c != QChar(0xA0) && c != QChar(0x2007) && c != QChar(0x202F);
}

// Where a piece of a long paragraph that starts at `from` ends, at most at
// `limit`: after the last space in its second half, so that the cut falls
// where a line could wrap anyway, else where a grapheme ends.
qsizetype pieceCut(const QString& text, qsizetype from, qsizetype limit)
{
    // `i` is the cut itself, so the space stays at the end of the piece before it. With a
    // pieceLength of 1000 and a piece from 0 to a limit of 1000, the cuts from 1000 down to 501
    // are tried, which keeps pieces from getting short.
    for (qsizetype i = limit; i > from + TextLayoutManager::pieceLength / 2; --i) {
        if (isBreakingSpace(text[i - 1]))
            return i;
    }
    // The finder sees 64 code units on either side of the limit and not the whole text, so the
    // cost of a cut does not grow with the paragraph. The part past the limit shows whether a
    // grapheme goes on across it.
    const qsizetype windowStart = std::max(from, limit - 64);
    const qsizetype windowEnd = std::min(text.size(), limit + 64);
    QTextBoundaryFinder finder(
        QTextBoundaryFinder::Grapheme, text.constData() + windowStart, windowEnd - windowStart);
    finder.setPosition(limit - windowStart);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    const qsizetype at = windowStart + std::max<qsizetype>(finder.position(), 0);
    // A grapheme that reaches back to `from` would give an empty piece, and callers that step from
    // block to block would never move on. Splitting it at the limit is the lesser harm.
    return at > from ? at : limit;
}

// The block that starts at `from`: its paragraph, or the next piece of it
// when the paragraph goes on for longer than paragraphLength. Inside a long
// paragraph (`inPieces`, the block before continues) every piece keeps to
// pieceLength, its last one too.
struct Block {
    // The index just past the block, its paragraph end included.
    qsizetype end = 0;
    // False for the text after the last paragraph end.
    bool terminated = true;
    // True when the block was cut inside a paragraph, so that the next block goes on with the same
    // one.
    bool continues = false;
};

Block nextBlock(const QString& text, qsizetype from, bool inPieces)
{
    const qsizetype n = text.size();
    const qsizetype reach = inPieces ? TextLayoutManager::pieceLength : TextLayoutManager::paragraphLength;
    const qsizetype limit = std::min(n, from + reach);
    qsizetype i = from;
    // The character at the limit is looked at too, so a paragraph of exactly `reach` characters
    // still closes with the paragraph end that follows them.
    while (i < n && i <= limit && !isParagraphEnd(text[i]))
        ++i;
    // A CR LF is one paragraph end: for "ab\r\n" the block ends at 4, not at 3 with an empty
    // paragraph after it.
    if (i < n && i <= limit)
        return {text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n' ? i + 2 : i + 1, true, false};
    // What is left fits one block without a paragraph end. With `from` at the end of the text this
    // is an empty block, so "a\n" gives two blocks, {0, 2} and an empty one at 2.
    if (i == n && n - from <= reach)
        return {n, false, false};
    // `terminated` is true though no paragraph end was found: to callers it means that more text
    // follows this block.
    return {pieceCut(text, from, std::min(n, from + TextLayoutManager::pieceLength)), true, true};
}

bool paragraphEndBetween(const QString& text, qsizetype from, qsizetype to)
{
    // `to` itself is not looked at.
    for (qsizetype i = from; i < to; ++i) {
        if (isParagraphEnd(text[i]))
            return true;
    }
    return false;
}

// A piece may end here without splitting a character.
bool canCutAt(const QString& text, qsizetype at)
{
    // A low surrogate belongs to the unit before it and a mark to its base character, and a
    // zero-width joiner ties what follows to what precedes. The two ends of the text are refused
    // as well, since a cut there would leave a side empty.
    return at > 0 && at < text.size() && !text[at].isLowSurrogate() && !text[at].isMark()
        && text[at - 1] != QChar(0x200D);
}

// Entries for blocks in text order: short whole paragraphs stand together
// as runs until one of them is asked for.
class EntryList {
public:
    // `alone` for a block that may not join a run: a piece of a long
    // paragraph, or the text after the last paragraph end.
    void add(qsizetype length, qreal height, bool continues, bool alone)
    {
        // A run closes when either limit would be passed. With a runLength of 100, paragraphs of
        // 60, 30 and 20 give a run of 90 and start another with the 20.
        if (!alone && m_open && m_run.paragraphs < ParagraphTree::runParagraphs
            && m_run.length + length <= ParagraphTree::runLength) {
            m_run.length += length;
            m_run.height += height;
            ++m_run.paragraphs;
            return;
        }
        // The open run holds earlier text than this block, so it has to go into the list first.
        close();
        if (alone) {
            m_entries.push_back({length, height, nullptr, continues});
        } else {
            // A paragraph longer than runLength opens a run as well, and stays alone in it because
            // nothing more fits.
            m_run = {length, height, nullptr, false, 1};
            m_open = true;
        }
    }
    std::vector<ParagraphTree::Entry> take()
    {
        close();
        return std::move(m_entries);
    }

private:
    // Harmless when no run is open, so add() and take() can call it without asking. A run still
    // open when take() is called would otherwise be lost.
    void close()
    {
        if (std::exchange(m_open, false))
            m_entries.push_back(std::move(m_run));
    }

    std::vector<ParagraphTree::Entry> m_entries;
    ParagraphTree::Entry m_run;
    bool m_open = false;
};

std::optional<ParagraphStyle> paragraphStyleOf(const Attributes& attributes)
{
    // Only a value of exactly this type counts. Callers thus learn that no style was set and can
    // choose the direction from the text instead.
    const QVariant value = attributes.value(Keys::paragraphStyle);
    if (value.metaType() != QMetaType::fromType<ParagraphStyle>())
        return std::nullopt;
    return value.value<ParagraphStyle>();
}

std::optional<QFont> fontOf(const Attributes& attributes)
{
    // With no font stored, value<QFont>() would return a default-constructed one. The check on the
    // type lets callers fall back to the theme's font.
    const QVariant value = attributes.value(Keys::font);
    if (value.metaType() != QMetaType::fromType<QFont>())
        return std::nullopt;
    return value.value<QFont>();
}

QFont defaultFont()
{
    return Theme::font(BlockKind::body, false, false, false, std::nullopt);
}

QTextCharFormat charFormat(const Attributes& attributes)
{
    QTextCharFormat format;
    // The font has to come first: FontPropertiesAll also writes its underline and strike-out
    // flags, and would undo those set below.
    if (const auto font = fontOf(attributes))
        format.setFont(*font, QTextCharFormat::FontPropertiesAll);
    const QVariant colour = attributes.value(Keys::foregroundColor);
    format.setForeground(
        colour.metaType() == QMetaType::fromType<QColor>() ? colour.value<QColor>() : Theme::ink());
    if (attributes.value(Keys::underlineStyle).toInt() != 0)
        format.setFontUnderline(true);
    if (attributes.value(Keys::strikethroughStyle).toInt() != 0)
        format.setFontStrikeOut(true);
    const QVariant link = attributes.value(Keys::link);
    // A null value or an empty string counts as no link, so such a run keeps its own colour.
    if (link.isValid() && !link.isNull()
        && !(link.typeId() == QMetaType::QString && link.toString().isEmpty())) {
        // Comes after the run's own colour and underline on purpose: on a link the accent replaces
        // whatever colour was set above.
        format.setForeground(Theme::accentInk());
        format.setFontUnderline(true);
    }
    return format;
}

} // namespace

TextLayoutManager::TextLayoutManager(Scheduler& scheduler)
    : m_scheduler(scheduler)
    , m_context(std::make_unique<QObject>())
{
    // The tree reads the text back through text() when it has to split a run into its paragraphs.
    m_paragraphs.setReader(this);
    QObject::connect(
        &Theme::notifier(), &ThemeNotifier::themeDidChange, m_context.get(), [this] { invalidateAll(); });
}

TextLayoutManager::~TextLayoutManager()
{
    // With an engine m_storage is set too, but this object was made a client through the engine,
    // so it has to be taken off there and not at the storage.
    if (m_engine)
        m_engine->removeStorageClient(*this);
    else if (m_storage)
        m_storage->unregisterClient(*this);
}

void TextLayoutManager::setTextStorage(const TextStorage* storage)
{
    if (m_engine) {
        // The textAttached slot reads through m_engine, so it is disconnected before m_engine
        // becomes null.
        QObject::disconnect(m_engine, nullptr, m_context.get(), nullptr);
        m_engine->removeStorageClient(*this);
        m_engine = nullptr;
    } else if (m_storage) {
        m_storage->unregisterClient(*this);
    }
    m_storage = storage;
    if (m_storage)
        m_storage->registerClient(*this);
    // Also run for a null storage: the tree is then left without blocks, and isInSync() is false.
    reattach();
}

void TextLayoutManager::setEngine(EditingEngine& engine)
{
    // Lets go of the earlier storage or engine in the one place that knows how. It empties the
    // tree on the way, so onLayoutChanged is called once for that and once more for the engine's
    // text.
    setTextStorage(nullptr);
    engine.addStorageClient(*this);
    m_storage = &engine.textStorage();
    m_engine = &engine;
    reattach();
    // When the engine takes up another text, only the pointer and the blocks are renewed here. The
    // registration made above is with the engine and is not repeated.
    QObject::connect(&engine, &EditingEngine::textAttached, m_context.get(), [this] {
        m_storage = &m_engine->textStorage();
        reattach();
    });
}

void TextLayoutManager::setContainerWidth(qreal width)
{
    // estimate() divides by the width, so it may not be zero or negative.
    width = std::max<qreal>(width, 1);
    if (width == m_width)
        return;
    m_width = width;
    invalidateAll();
}

void TextLayoutManager::setSelection(TextRange selection)
{
    if (selection == m_selection)
        return;
    const TextRange old = m_selection;
    // Set before the two redraws are asked for, so that a callback that paints at once already
    // sees the new selection.
    m_selection = selection;
    if (old.isFound())
        invalidateDisplay(old);
    if (selection.isFound())
        invalidateDisplay(selection);
}

void TextLayoutManager::setPlayingObject(std::optional<qsizetype> index)
{
    if (index == m_playingObject)
        return;
    // The member holds the new index before either object is redrawn, and both are: one stops
    // showing as playing, the other starts.
    const std::optional<qsizetype> old = std::exchange(m_playingObject, index);
    if (old)
        invalidateDisplay({*old, 1});
    if (index)
        invalidateDisplay({*index, 1});
}

void TextLayoutManager::setLiveWidth(const QString& file, std::optional<double> fraction)
{
    // Nothing is laid out again here. source() reads the width when it builds a layout, so an
    // object laid out already keeps its size until its layout is invalidated.
    if (fraction)
        m_liveWidths.insert(file, *fraction);
    else
        m_liveWidths.remove(file);
}

std::optional<double> TextLayoutManager::liveWidth(const QString& file) const
{
    const auto found = m_liveWidths.constFind(file);
    return found == m_liveWidths.cend() ? std::nullopt : std::optional(*found);
}

void TextLayoutManager::setHiddenMedia(std::optional<QString> file)
{
    // Looked at while drawing, and no redraw is asked for here, so the change shows with the next
    // paint of the object.
    m_hiddenMedia = std::move(file);
}

bool TextLayoutManager::isInSync() const
{
    // The revision catches edits not yet taken in, and the lengths catch a tree that has gone
    // astray. An attached text has at least one block, if an empty one, so after this check
    // callers may look up the first or last block without asking for the count.
    return m_storage && m_syncedRevision == m_storage->revision()
        && m_paragraphs.length() == m_storage->length() && m_paragraphs.count() > 0;
}

// Builds the blocks anew from the whole text with estimated heights. No block is laid out here,
// but the text is read from end to end, so edits go through takeEdit where they can.
void TextLayoutManager::reattach()
{
    EntryList entries;
    if (m_storage) {
        const QString& text = m_storage->string();
        qsizetype position = 0;
        bool terminated = true;
        bool inPieces = false;
        // The loop ends with the block that has no paragraph end. An empty text therefore gets one
        // empty block, and a text that ends in a paragraph end gets an empty one for the line
        // after it.
        while (terminated) {
            const Block block = nextBlock(text, position, inPieces);
            const qsizetype length = block.end - position;
            // `inPieces` is still that of the block before, so the last piece of a long paragraph
            // is kept out of runs too, although it does not continue.
            entries.add(
                length, estimate(length), block.continues, inPieces || block.continues || !block.terminated);
            inPieces = block.continues;
            position = block.end;
            terminated = block.terminated;
        }
    }
    m_paragraphs.assign(entries.take());
    // Noted before the callbacks, so that a listener may ask for lines and rectangles at once.
    m_syncedRevision = m_storage ? m_storage->revision() : 0;
    if (onLayoutChanged)
        onLayoutChanged();
    if (onNeedsDisplay && m_storage)
        onNeedsDisplay({0, m_storage->length()});
}

const QString* TextLayoutManager::text() const
{
    return !m_takingEdit && isInSync() ? &m_storage->string() : nullptr;
}

qreal TextLayoutManager::estimate(qsizetype length) const
{
    // Measured once and kept until invalidateAll(), because both the font and the scale come from
    // the theme.
    if (!m_estimateMetrics) {
        const QFontMetricsF metrics(defaultFont());
        const qreal s = Theme::scale();
        m_estimateMetrics
            = std::pair {metrics.height() + metrics.leading() + 4.5 * s, metrics.averageCharWidth()};
    }
    const auto [lineHeight, charWidth] = *m_estimateMetrics;
    // For 200 characters of width 7 in a column of 300, 1400 / 300 is rounded up to 5 lines; at a
    // line height of 20 and a scale of 1 that makes 5 * 20 + 6 = 106. An empty block counts as one
    // line.
    const qreal lines = std::max<qreal>(1, std::ceil(qreal(length) * charWidth / m_width));
    return lines * lineHeight + 6 * Theme::scale();
}

void TextLayoutManager::editsProcessed(const TextStorage&)
{
    // Every way out of here leaves the blocks matching the text.
    m_syncedRevision = m_storage->revision();
    const TextRange edited = m_storage->editedRange();
    if (!edited.isFound())
        return;
    const qsizetype delta = m_storage->changeInLength();
    const QString& text = m_storage->string();
    const qsizetype n = text.size();
    // The tree still has the old length, so the old length plus the change must give the new one.
    // If it does not, the tree has missed something, and patching it would put blocks in the wrong
    // places.
    if (m_paragraphs.length() + delta != n || m_paragraphs.count() == 0) {
        reattach();
        return;
    }
    // Styling alone leaves every paragraph where it was: each keeps its height
    // until it is laid out again, so a restyled note stays where it was scrolled.
    if (!m_storage->editedMask().testFlag(TextStorage::Edit::characters)) {
        invalidateLayout(edited);
        const ParagraphTree::Place tail = m_paragraphs.at(m_paragraphs.count() - 1);
        // The empty last block has no character of its own, so no range passed to invalidateLayout
        // reaches it. Its look comes from the paragraph end before it, and that may just have been
        // restyled.
        if (tail.entry->length == 0 && edited.end() >= tail.start)
            m_paragraphs.clearLayouts(tail.index, tail.index);
        if (onLayoutChanged)
            onLayoutChanged();
        return;
    }
    // The tree is complete when this returns, so the callbacks may query it. The geometry is
    // announced before the repaint, as in reattach().
    const TextRange changed = takeEdit(edited, delta);
    if (onLayoutChanged)
        onLayoutChanged();
    if (onNeedsDisplay)
        onNeedsDisplay(changed);
}

// Replaces the blocks an edit touched and returns the characters to draw again. It narrows a run
// down to the paragraphs near the edit, goes back one block where the edit may join it, then cuts
// the new text into blocks until one ends where an old block ended. The old blocks from there on
// stay in the tree with their layouts.
TextRange TextLayoutManager::takeEdit(TextRange edited, qsizetype delta)
{
    // The tree still counts the text as it was: no lookup may split a run
    // by the text as it is until the edit is in.
    m_takingEdit = true;
    const auto done = qScopeGuard([this] { m_takingEdit = false; });
    const QString& text = m_storage->string();
    const qsizetype n = text.size();
    // `edited` is given in positions of the new text. Three characters typed at 10 give {10, 3}
    // with a delta of 3, so the old stretch is empty and ends at 10; two deleted there give {10,
    // 0} with -2, and the old stretch ends at 12.
    const qsizetype oldStart = edited.location;
    const qsizetype oldEnd = edited.end() - delta;

    ParagraphTree::Place first = m_paragraphs.atCharacter(oldStart);
    if (first.entry->paragraphs > 1) {
        // The paragraphs of a run that end before the edit are what they
        // were: they stay a run of their own. Only ends the text before the
        // edit shows whole count, a CR LF too, so the paragraph a line feed
        // typed after a carriage return joins is taken in.
        qsizetype before = 0;
        qsizetype length = 0;
        qreal height = 0;
        // Text before the edit is the same in both versions, so the new text can be read for it.
        // In the run "a\nb\nc\n" with an edit at 4, the end at 1 counts and the end at 3 does not,
        // since it stands right before the edit. Only the first paragraph is split off.
        for (qsizetype i = first.start, at = first.start; i + 1 < oldStart; ++i) {
            if (!isParagraphEnd(text[i]))
                continue;
            if (text[i] == u'\r' && text[i + 1] == u'\n')
                ++i;
            ++before;
            length += i + 1 - at;
            height += estimate(i + 1 - at);
            at = i + 1;
        }
        if (before > 0) {
            m_paragraphs.splitRun(first.index, before, length, height);
            // The split moved the start of the run that holds the edit, so its place is looked up
            // again.
            first = m_paragraphs.atCharacter(oldStart);
        }
    }
    // A line feed typed after a carriage return joins the paragraph above, and
    // text typed at the start of a piece may join the piece before.
    if (first.index > 0 && first.start == oldStart
        && (text.at(oldStart - 1) == u'\r' || m_paragraphs.at(first.index - 1).entry->continues))
        first = m_paragraphs.at(first.index - 1);

    // Lay the new text out into blocks from the first one touched until a
    // block end lines up again with an old one past the edit.
    ParagraphTree::Place last = first;
    // In positions of the old text, where the last block to be replaced ended. Adding `delta`
    // gives the same spot in the new text, for spots past the edit.
    const auto oldBoundary = [&] { return last.start + last.entry->length; };
    // Indices count paragraphs and not tree entries, so a step past a run is as long as the run
    // has paragraphs.
    const auto next = [&] { return last.index + last.entry->paragraphs; };
    // An edit inside one paragraph, short of its end, leaves the paragraphs
    // after it as they were drawn, unless its height changes.
    const bool withinParagraph
        = oldEnd < oldBoundary() && !first.entry->continues && first.entry->paragraphs == 1;
    const qsizetype count = m_paragraphs.count();
    // Moves `last` forward until its old end covers the edit and is not behind `position` in the
    // new text. It stops at the last block of the tree, so `last` remains a valid place.
    const auto passOldBoundaries = [&](qsizetype position) {
        // Down the tree rather than along it: an edit may span a million paragraphs.
        const qsizetype target = std::max(oldEnd, position - delta);
        // `target` is the old end that has to be reached, so the block holding the character
        // before it is the one to jump to.
        if (oldBoundary() < target && next() < count) {
            const ParagraphTree::Place place = m_paragraphs.atCharacter(target - 1);
            if (place.index > last.index)
                last = place;
        }
        // Goes on block by block for what the jump left over, which happens when a block ends
        // before a line-up point.
        while ((oldBoundary() < oldEnd || oldBoundary() + delta < position) && next() < count)
            last = m_paragraphs.at(next());
    };
    EntryList entries;
    qsizetype blocks = 0;
    qsizetype firstLength = 0;
    bool lastContinues = false;
    qsizetype position = first.start;
    bool terminated = true;
    bool inPieces = first.index > 0 && m_paragraphs.at(first.index - 1).entry->continues;
    while (true) {
        Block block = nextBlock(text, position, inPieces);
        // A long paragraph is cut where it was cut before wherever it can be,
        // a piece growing by half its length first, so the pieces after the
        // edit keep their layouts.
        if (block.continues) {
            // Asking for one past `position` gets an old end that lies beyond the start of this
            // block, as a cut at `position` itself would leave the block empty.
            passOldBoundaries(position + 1);
            const qsizetype kept = oldBoundary() + delta;
            // With a pieceLength of 1000, 200 characters typed into a piece of 1000 move its old
            // end to 1200, which is within 1500, so the piece grows and the next ones stay. After
            // 600 typed the end would be at 1600, and the new cut is used instead. The old cut
            // also has to lie past the edit, split no character and leave no paragraph end inside
            // the piece.
            if (oldBoundary() >= oldEnd && kept > position && kept <= position + pieceLength * 3 / 2
                && canCutAt(text, kept) && !paragraphEndBetween(text, block.end, kept))
                block.end = kept;
        }
        terminated = block.terminated;
        const qsizetype length = block.end - position;
        // When the length stays the same, as when one letter replaces another, the old height is a
        // better guess than an estimate and the text below does not jump.
        const qreal height = blocks == 0 && length == first.entry->length && first.entry->paragraphs == 1
            ? first.entry->height
            : estimate(length);
        entries.add(length, height, block.continues, inPieces || block.continues || !block.terminated);
        if (blocks++ == 0)
            firstLength = length;
        lastContinues = block.continues;
        inPieces = block.continues;
        position = block.end;
        // Has to run before the test below, which compares this block's end with the old one just
        // reached.
        passOldBoundaries(position);
        // The old last paragraph had no paragraph end; a new one that has must be followed by a new last one.
        if (!terminated || (oldBoundary() >= oldEnd && oldBoundary() + delta == position && next() < count))
            break;
    }
    // The new text has ended, so whatever old blocks remain are replaced as well.
    if (!terminated)
        last = m_paragraphs.at(count - 1);
    const qsizetype replacedEnd = first.index + blocks;
    // True when one whole paragraph was replaced by one. If it starts at 100, is now 50 long and
    // was edited at 110, the range to draw again is {110, 40}. In the other cases blocks below may
    // have changed or moved, so it runs from the first block to the end of the text.
    const bool alone
        = withinParagraph && blocks == 1 && last.index == first.index && terminated && !lastContinues;
    // Within the paragraph, from the edit on: its neighbours stay as they were drawn.
    const TextRange changed = alone ? TextRange {oldStart, first.start + firstLength - oldStart}
                                    : TextRange {first.start, n - first.start};
    m_paragraphs.replace(first.index, next() - first.index, entries.take());

    // The empty line at the end takes its look from the paragraph end before it.
    const ParagraphTree::Place tail = m_paragraphs.at(m_paragraphs.count() - 1);
    // `replacedEnd` is the index after the new blocks, so this holds when the empty last block is
    // one of them or follows them directly.
    if (tail.entry->length == 0 && replacedEnd >= tail.index)
        m_paragraphs.clearLayouts(tail.index, tail.index);
    return changed;
}

void TextLayoutManager::invalidateLayout(TextRange characters)
{
    if (m_paragraphs.count() == 0)
        return;
    const TextRange range = characters.clampedTo(m_paragraphs.length());
    // From the block holding the start to the first that reaches the end.
    const qsizetype first = m_paragraphs.atCharacter(range.location).index;
    // For an empty range end() - 1 lies before its start; the maximum keeps such a range to the
    // one block that holds it.
    const qsizetype last = m_paragraphs.atCharacter(std::max(range.end() - 1, range.location)).index;
    m_paragraphs.clearLayouts(first, last);
    if (onNeedsDisplay)
        onNeedsDisplay(range);
}

void TextLayoutManager::invalidateAll()
{
    // Both causes of a full reset pass through here, a new width and a new theme, and the metrics
    // follow the theme's font and scale.
    m_estimateMetrics.reset();
    m_paragraphs.clearLayouts();
    if (onLayoutChanged)
        onLayoutChanged();
    if (onNeedsDisplay)
        onNeedsDisplay({0, m_paragraphs.length()});
}

// Gives the top and bottom of what a change to `characters` can affect, for repainting. It lays
// nothing out, so blocks not yet laid out count with their estimated heights.
std::pair<qreal, qreal> TextLayoutManager::verticalSpan(TextRange characters) const
{
    if (m_paragraphs.count() == 0)
        return {0, 0};
    const TextRange range = characters.clampedTo(m_paragraphs.length());
    const ParagraphTree::Place first = m_paragraphs.atCharacter(range.location);
    // A range that begins exactly where a block does takes in the block before it too.
    qreal top
        = first.index > 0 && first.start == range.location ? m_paragraphs.at(first.index - 1).top : first.top;
    // Inside a paragraph laid out already, from the line before the range's:
    // a word typed there can take the end of that line, never any above it,
    // unless the word began higher, cut where it met the column's edge.
    // A key in a long paragraph repaints its lines, not all of them.
    if (first.start < range.location && first.entry->layout && !first.entry->layout->object() && m_storage
        && m_paragraphs.length() == m_storage->length()) {
        const ParagraphLayout& layout = *first.entry->layout;
        const QString& text = m_storage->string();
        // At a wrap the index fits two lines; upstream picks the upper one, so the span does not
        // begin too low.
        qsizetype line = layout.lineIndex(range.location - first.start, Affinity::upstream);
        // As long as the character before a line is not a space, the line begins inside a word
        // that was broken at the column's edge, and the word's start is further up.
        while (line > 0 && !text[first.start + layout.lines()[line].start - 1].isSpace())
            --line;
        if (--line > 0)
            top = first.top + layout.lines()[line].rect.top();
    }
    if (range.end() >= m_paragraphs.length())
        return {top, usedHeight()};
    // When the range ends exactly at a block's end, this is the block after it, so the span
    // reaches down over that one as well.
    const ParagraphTree::Place last = m_paragraphs.atCharacter(range.end());
    return {top, last.top + last.entry->height};
}

qreal TextLayoutManager::usedHeight() const
{
    // Sums real heights for blocks laid out and estimates for the rest, so the value may shift as
    // more of the text is laid out.
    return m_paragraphs.height();
}

ParagraphLayout::Source TextLayoutManager::source(const ParagraphTree::Place& place) const
{
    const QString& text = m_storage->string();
    const qsizetype start = place.start;
    const qsizetype length = place.entry->length;
    qsizetype textLength = length;
    // The paragraph end, one character or a CR LF, is cut from the text to lay out and kept as a
    // count in endLength.
    while (textLength > 0 && isParagraphEnd(text[start + textLength - 1]))
        --textLength;

    ParagraphLayout::Source source;
    source.width = m_width;
    source.text = text.mid(start, textLength);
    source.endLength = length - textLength;

    // Block-wide values live on the paragraph's last character; an empty last
    // line borrows them from the paragraph end before it.
    const ParagraphTree::Place end
        = place.entry->continues ? m_paragraphs.atEnd(m_paragraphs.endsBefore(place.index)) : place;
    // For the empty last block, with length 0, this is the character before its start. In an empty
    // text it is -1, and the attributes are empty.
    const qsizetype last = end.start + end.entry->length - 1;
    const Attributes lastAttributes = last >= 0 ? m_storage->attributes(last) : Attributes();
    // An empty paragraph has no letters to tell its direction, so it takes the default one.
    const bool rtlText = textLength > 0 ? source.text.isRightToLeft() : Theme::defaultRTL();
    source.style = paragraphStyleOf(lastAttributes).value_or(ParagraphStyle {});
    if (!paragraphStyleOf(lastAttributes))
        source.style.direction = rtlText ? Qt::RightToLeft : Qt::LeftToRight;
    // The pieces of a long paragraph read as one: the space around it and its
    // first line's indent belong to its first and last pieces.
    if (place.index > 0 && m_paragraphs.at(place.index - 1).entry->continues) {
        source.style.spacingBefore = 0;
        source.style.firstLineHeadIndent = source.style.headIndent;
    }
    if (place.entry->continues)
        source.style.spacingAfter = 0;

    // The block's own font comes from its first character, while its paragraph style comes from
    // the last one. An empty block uses the borrowed attributes for both.
    const Attributes firstAttributes = length > 0 ? m_storage->attributes(start) : lastAttributes;
    source.font = fontOf(firstAttributes).value_or(defaultFont());

    // An object is laid out as one only when it is alone in its paragraph. If its character
    // carries no usable attachment, the block goes on as plain text below.
    if (textLength == 1 && source.text.at(0) == QChar(Codec::objectUnit)) {
        source.object = Styler::attachment(firstAttributes.value(Keys::attachment));
        if (source.object) {
            if (const std::optional<Media>& media = source.object->block.media)
                source.liveWidth = liveWidth(media->file);
            return source;
        }
    }
    if (textLength > 0) {
        // Runs come in positions of the whole text, the layout wants them from the block's start:
        // in a block at 100 the run {105, 10} becomes {5, 10}.
        for (const AttributedString::Run& run : m_storage->runs({start, textLength}))
            source.formats.append(
                {int(run.range.location - start), int(run.range.length), charFormat(run.attributes)});
    } else {
        // An empty line has no run to take a format from; this one of zero length carries the look
        // it should have.
        source.formats.append({0, 0, charFormat(lastAttributes)});
    }
    return source;
}

const ParagraphLayout& TextLayoutManager::layOut(const ParagraphTree::Place& place)
{
    // Laying a block out puts its real height in place of the estimate, which can move the blocks
    // below it. Its own top depends on those above and stays, so `place.top` can still be used by
    // the caller.
    if (!place.entry->layout) {
        m_paragraphs.setLayout(place.index, std::make_unique<ParagraphLayout>(source(place)));
        ++m_laidOut;
    }
    return *place.entry->layout;
}

void TextLayoutManager::ensureLayout(TextRange characters)
{
    if (!isInSync())
        return;
    const TextRange range = characters.clampedTo(m_paragraphs.length());
    ParagraphTree::Place place = m_paragraphs.atCharacter(range.location);
    // A range to the end of the text takes in the empty line after it.
    const bool toEnd = range.end() == m_paragraphs.length();
    while (true) {
        layOut(place);
        if ((place.start + place.entry->length >= range.end() && !toEnd)
            || place.index + 1 >= m_paragraphs.count())
            break;
        // Looked up after the block above was laid out, so the top it carries counts that block's
        // real height.
        place = m_paragraphs.at(place.index + 1);
    }
}

void TextLayoutManager::ensureLayout(const QRectF& rect)
{
    if (!isInSync())
        return;
    ParagraphTree::Place place = m_paragraphs.atY(rect.top());
    while (true) {
        layOut(place);
        if (place.index + 1 >= m_paragraphs.count())
            break;
        // Blocks can turn out shorter than estimated, so how many fill the rectangle is known only
        // step by step. An empty rectangle still gets the block at its top laid out.
        place = m_paragraphs.at(place.index + 1);
        if (place.top >= rect.bottom())
            break;
    }
}

void TextLayoutManager::dropLayoutsAwayFrom(const QRectF& rect)
{
    // Below this number nothing is dropped, so short texts keep their layouts while scrolling.
    if (m_paragraphs.layoutCount() <= keptLayouts || !isInSync())
        return;
    const qsizetype first = m_paragraphs.atY(rect.top()).index;
    // The small step back leaves out a block that starts exactly at the rectangle's lower edge.
    // The maximum keeps an empty rectangle from ending above its top.
    const qsizetype last = m_paragraphs.atY(std::max(rect.bottom() - 0.001, rect.top())).index;
    // With `first` at 50 and keptAround at 20, blocks 0 to 29 lose their layouts and 30 to 49 stay
    // ready for scrolling back.
    m_paragraphs.clearLayouts(0, first - keptAround - 1);
    m_paragraphs.clearLayouts(last + keptAround + 1, m_paragraphs.count() - 1);
}

TextRange TextLayoutManager::characterRange(const QRectF& rect)
{
    if (!isInSync())
        return {0, 0};
    // Has to come before the lookups by height: real heights in place of estimates can put other
    // blocks inside the rectangle.
    ensureLayout(rect);
    const ParagraphTree::Place first = m_paragraphs.atY(rect.top());
    const ParagraphTree::Place last = m_paragraphs.atY(std::max(rect.bottom() - 0.001, rect.top()));
    // Rounded out to whole blocks; lineCharacters() gives the tighter range by lines.
    return {first.start, last.start + last.entry->length - first.start};
}

TextRange TextLayoutManager::lineCharacters(const QRectF& rect)
{
    if (!isInSync())
        return {0, 0};
    ensureLayout(rect);
    const qreal bottom = std::max(rect.bottom() - 0.001, rect.top());
    const ParagraphTree::Place first = m_paragraphs.atY(rect.top());
    const ParagraphTree::Place last = m_paragraphs.atY(bottom);
    const ParagraphLayout& top = layOut(first);
    const ParagraphLayout& end = layOut(last);
    const qsizetype from = first.start + top.lines().at(top.lineAt(rect.top() - first.top)).start;
    const ParagraphLayout::Line& line = end.lines().at(end.lineAt(bottom - last.top));
    // On the last line of its block the range also takes in the paragraph end, which is not part
    // of the laid-out text.
    const qsizetype to = line.start + line.length >= end.textLength() ? last.start + last.entry->length
                                                                      : last.start + line.start + line.length;
    return {from, std::max<qsizetype>(to - from, 0)};
}

TextLayoutManager::LineFragment TextLayoutManager::fragment(
    const ParagraphTree::Place& place, const ParagraphLayout& layout, qsizetype line) const
{
    const ParagraphLayout::Line& l = layout.lines().at(line);
    LineFragment out;
    out.rect = l.rect.translated(0, place.top);
    out.usedRect = l.usedRect.translated(0, place.top);
    out.baseline = l.baseline + place.top;
    const bool isLast = line == layout.lines().size() - 1;
    out.characters = {place.start + l.start, l.length + (isLast ? layout.endLength() : 0)};
    // The last line holds whatever the block has left. In a block of 12 characters whose last line
    // starts at 8 that is 4, the paragraph end among them.
    if (isLast)
        out.characters.length = place.entry->length - l.start;
    return out;
}

std::optional<TextLayoutManager::LineFragment> TextLayoutManager::lineFragment(
    qsizetype index, Affinity affinity)
{
    // The index after the last character is refused too: an empty line there is answered by
    // extraLineFragment().
    if (!isInSync() || index < 0 || index >= m_paragraphs.length())
        return std::nullopt;
    const ParagraphTree::Place place = m_paragraphs.atCharacter(index);
    const ParagraphLayout& layout = layOut(place);
    return fragment(place, layout, layout.lineIndex(index - place.start, affinity));
}

std::optional<TextLayoutManager::LineFragment> TextLayoutManager::extraLineFragment()
{
    if (!isInSync())
        return std::nullopt;
    const ParagraphTree::Place tail = m_paragraphs.at(m_paragraphs.count() - 1);
    // The last block is empty when the text is empty or ends in a paragraph end; otherwise there
    // is no extra line.
    if (tail.entry->length != 0)
        return std::nullopt;
    const ParagraphLayout& layout = layOut(tail);
    return fragment(tail, layout, 0);
}

QList<TextLayoutManager::LineFragment> TextLayoutManager::lineFragments(TextRange characters)
{
    QList<LineFragment> out;
    if (!isInSync())
        return out;
    const TextRange range = characters.clampedTo(m_paragraphs.length());
    ParagraphTree::Place place = m_paragraphs.atCharacter(range.location);
    while (true) {
        const ParagraphLayout& layout = layOut(place);
        for (qsizetype i = 0; i < layout.lines().size(); ++i) {
            const LineFragment f = fragment(place, layout, i);
            // An empty range is treated as one character long, so it still finds the line that
            // holds its start.
            if (f.characters.end() > range.location
                && f.characters.location < std::max(range.end(), range.location + 1))
                out.append(f);
        }
        if (place.start + place.entry->length >= range.end() || place.index + 1 >= m_paragraphs.count())
            break;
        place = m_paragraphs.at(place.index + 1);
    }
    return out;
}

QList<QRectF> TextLayoutManager::rects(TextRange characters)
{
    QList<QRectF> out;
    if (!isInSync() || characters.length <= 0)
        return out;
    const TextRange range = characters.clampedTo(m_paragraphs.length());
    ParagraphTree::Place place = m_paragraphs.atCharacter(range.location);
    while (place.start < range.end()) {
        const ParagraphLayout& layout = layOut(place);
        // Counted from the block's start, so `from` is negative in later blocks: a range from 5
        // gives -15 in a block that starts at 20. Likewise `to` may lie past the end of a block
        // that the range runs through.
        const qsizetype from = range.location - place.start;
        const qsizetype to = range.end() - place.start;
        const auto [firstLine, lastLine] = layout.lineSpan(from, to);
        for (qsizetype i = firstLine; i <= lastLine; ++i) {
            const ParagraphLayout::Line& line = layout.lines()[i];
            const qreal top = place.top + line.usedRect.top();
            const qreal height = line.usedRect.height();
            // One line can give several separate spans where left-to-right and right-to-left text
            // mix.
            auto spans = layout.spans(i, from, to);
            // A selected paragraph end reaches to the column's edge.
            const bool holdsEnd = i == layout.lines().size() - 1 && layout.endLength() > 0;
            // `to` past the text means that the paragraph end is in the range, and `from` must not
            // lie beyond its first character. The line feed of a CR LF alone thus adds nothing.
            if (holdsEnd && to > layout.textLength() && from <= layout.textLength()) {
                const qreal edge = layout.caretX({layout.textLength(), Affinity::upstream});
                // The strip runs from the text's end to the side the line reads towards: to the
                // right edge in left-to-right text, to 0 in right-to-left.
                spans.append(layout.isRightToLeft() ? std::pair {0.0, edge} : std::pair {edge, m_width});
            }
            for (const auto& [left, right] : ParagraphLayout::merged(spans))
                out.append(QRectF(left, top, right - left, height));
        }
        if (place.index + 1 >= m_paragraphs.count())
            break;
        place = m_paragraphs.at(place.index + 1);
    }
    return out;
}

TextLayoutManager::CharacterHit TextLayoutManager::characterAt(QPointF point)
{
    if (!isInSync())
        return {};
    // The block found by estimate may shrink when laid out. ensureLayout goes on down until a
    // block starts at or below the point, so the lookup after it finds the block really there.
    ensureLayout(QRectF(point, QSizeF(0, 0)));
    const ParagraphTree::Place place = m_paragraphs.atY(point.y());
    const ParagraphLayout& layout = layOut(place);
    const auto [index, fraction] = layout.characterAt(point - QPointF(0, place.top));
    return {place.start + index, fraction};
}

TextPosition TextLayoutManager::positionAt(QPointF point)
{
    if (!isInSync())
        return {};
    ensureLayout(QRectF(point, QSizeF(0, 0)));
    const ParagraphTree::Place place = m_paragraphs.atY(point.y());
    const ParagraphLayout& layout = layOut(place);
    TextPosition position = layout.positionAt(point - QPointF(0, place.top));
    // The layout counts from its block's start. The affinity is left as it is, since it tells
    // which side of a wrap was hit.
    position.index += place.start;
    return position;
}

std::optional<TextPosition> TextLayoutManager::visualNeighbour(TextPosition position, bool right)
{
    if (!isInSync() || m_paragraphs.count() == 0)
        return std::nullopt;
    const qsizetype index = std::clamp<qsizetype>(position.index, 0, m_paragraphs.length());
    const ParagraphTree::Place place = m_paragraphs.atCharacter(index);
    const ParagraphLayout& layout = layOut(place);
    // Searches the position's own block and no other; where its layout has no neighbour to offer,
    // the result is empty.
    auto next = layout.visualNeighbour({index - place.start, position.affinity}, right);
    if (next)
        next->index += place.start;
    return next;
}

QRectF TextLayoutManager::caretRect(TextPosition position)
{
    if (!isInSync())
        return {};
    const qsizetype index = std::clamp<qsizetype>(position.index, 0, m_paragraphs.length());
    ParagraphTree::Place place = m_paragraphs.atCharacter(index);
    // An index on a paragraph end belongs to the end of that paragraph's text.
    const ParagraphLayout& layout = layOut(place);
    // In "ab\r\n" index 3, between the two end characters, becomes 2, where the text of the
    // paragraph ends.
    const qsizetype local = std::min(index - place.start, layout.textLength());
    const TextPosition inside {local, position.affinity};
    const ParagraphLayout::Line& line = layout.lines().at(layout.lineIndex(local, position.affinity));
    // usedRect includes the line spacing; the caret is to be as tall as the line without it.
    const qreal height = line.usedRect.height() - layout.style().lineSpacing;
    return QRectF(layout.caretX(inside), place.top + line.usedRect.top(), 0, std::max<qreal>(height, 0));
}

TextRange TextLayoutManager::wordRange(qsizetype index) const
{
    if (!m_storage || m_storage->length() == 0)
        return {0, 0};
    // Looked for in the block that holds it: a piece of a long paragraph ends
    // after a space, where a word ends anyway.
    const TextRange paragraph = isInSync() ? blockRange(index) : paragraphRange(index);
    const QString& text = m_storage->string();
    qsizetype textLength = paragraph.length;
    while (textLength > 0 && isParagraphEnd(text[paragraph.location + textLength - 1]))
        --textLength;
    if (textLength == 0)
        return {paragraph.location, 0};
    // An index on the paragraph end or past it counts as the last character: in "one two\n" index
    // 7 becomes 6, and the result is {4, 3}, the word "two".
    const qsizetype local = std::clamp<qsizetype>(index - paragraph.location, 0, textLength - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text.constData() + paragraph.location, textLength);
    finder.setPosition(local);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    const qsizetype start = std::max<qsizetype>(finder.position(), 0);
    qsizetype end = finder.toNextBoundary();
    if (end < 0)
        end = textLength;
    return {paragraph.location + start, end - start};
}

TextRange TextLayoutManager::blockRange(qsizetype index) const
{
    // May be one piece of a longer paragraph; paragraphRange() puts the pieces together. The
    // blocks must match the text, which wordRange() checks before it calls.
    const ParagraphTree::Place place
        = m_paragraphs.atCharacter(std::clamp<qsizetype>(index, 0, m_paragraphs.length()));
    return {place.start, place.entry->length};
}

TextRange TextLayoutManager::paragraphRange(qsizetype index) const
{
    if (!m_storage)
        return {0, 0};
    if (!isInSync())
        return m_storage->paragraphRange(index);
    // From the blocks, without reading the text or walking its pieces: a
    // paragraph may be megabytes long.
    const ParagraphTree::Place place
        = m_paragraphs.atCharacter(std::clamp<qsizetype>(index, 0, m_paragraphs.length()));
    // The number of paragraphs that end before this block is also the rank of its own paragraph's
    // end. With a paragraph A and then one in pieces B1 and B2, both pieces have rank 1: atEnd(1)
    // is B2, and the paragraph starts where A, at rank 0, ends.
    const qsizetype rank = m_paragraphs.endsBefore(place.index);
    const ParagraphTree::Place last = m_paragraphs.atEnd(rank);
    qsizetype start = 0;
    if (rank > 0) {
        const ParagraphTree::Place before = m_paragraphs.atEnd(rank - 1);
        start = before.start + before.entry->length;
    }
    return {start, last.start + last.entry->length - start};
}

std::optional<QRectF> TextLayoutManager::objectRect(qsizetype index)
{
    if (!isInSync() || index < 0 || index >= m_paragraphs.length())
        return std::nullopt;
    const ParagraphTree::Place place = m_paragraphs.atCharacter(index);
    const ParagraphLayout& layout = layOut(place);
    // The paragraph end after an object lies in the same block but is not the object, so it gets
    // no rectangle.
    if (!layout.object() || index != place.start)
        return std::nullopt;
    return layout.objectRect().translated(0, place.top);
}

std::pair<qreal, const ParagraphLayout*> TextLayoutManager::paragraphLayout(qsizetype index)
{
    if (!isInSync())
        return {0, nullptr};
    const ParagraphTree::Place place = m_paragraphs.atCharacter(index);
    const ParagraphLayout& layout = layOut(place);
    // The layout belongs to the tree. The pointer holds until that block is laid out anew,
    // replaced or dropped.
    return {place.top, &layout};
}

void TextLayoutManager::draw(QPainter& painter, TextRange characters, QPointF origin)
{
    // The glyphs have to come second, or the fills would cover them.
    drawBackground(painter, characters, origin);
    drawGlyphs(painter, characters, origin);
}

void TextLayoutManager::drawBackground(QPainter& painter, TextRange characters, QPointF origin)
{
    if (!isInSync())
        return;
    const TextRange range = characters.clampedTo(m_paragraphs.length());
    // Painted from the bottom up: the text's own background colours, then the found marks, then
    // the selection.
    for (const AttributedString::Run& run : m_storage->runs(range)) {
        const QVariant colour = run.attributes.value(Keys::backgroundColor);
        if (colour.metaType() != QMetaType::fromType<QColor>())
            continue;
        QList<QRectF> boxes = rects(run.range);
        for (QRectF& box : boxes)
            box.translate(origin);
        fillBackgroundRects(painter, boxes, run.range, colour.value<QColor>());
    }
    drawFound(painter, range, origin);
    if (m_selection.isFound() && m_selection.length > 0) {
        const qsizetype from = std::max(m_selection.location, range.location);
        const qsizetype to = std::min(m_selection.end(), range.end());
        // An object character goes to the fill on its own, so that a subclass can
        // leave its box to the object's cell; the text around it is filled as usual.
        const QStringView selected = QStringView(m_storage->string()).mid(from, to - from);
        auto fill = [&](TextRange piece) {
            QList<QRectF> boxes = rects(piece);
            for (QRectF& box : boxes)
                box.translate(origin);
            fillBackgroundRects(painter, boxes, piece, Theme::selection());
        };
        // `start` is where the part not yet filled begins. A selection from 10 to 20 with an
        // object at 14 is filled as {10, 4}, {14, 1} and {15, 5}.
        qsizetype start = from;
        for (qsizetype i = selected.indexOf(QChar(Codec::objectUnit)); i >= 0;
             i = selected.indexOf(QChar(Codec::objectUnit), i + 1)) {
            const qsizetype at = from + i;
            if (at > start)
                fill({start, at - start});
            fill({at, 1});
            start = at + 1;
        }
        if (to > start)
            fill({start, to - start});
    }
}

void TextLayoutManager::setFoundRanges(QList<TextRange> ranges, qsizetype current, qsizetype firstNew)
{
    // One range from the start of the entry at `from` to the end of the last, so the list has to
    // be in text order. Past the end of the list it is empty.
    const auto span = [](const QList<TextRange>& list, qsizetype from) {
        return from >= list.size() ? TextRange {0, 0}
                                   : TextRange {list[from].location, list.last().end() - list[from].location};
    };
    const TextRange oldCurrent = m_currentFoundRange;
    // Read before `ranges` is moved from below. The current range is kept by value, since its
    // index alone would say nothing once the list has changed.
    const TextRange newCurrent
        = current >= 0 && current < ranges.size() ? ranges.at(current) : TextRange::none();
    // The same list, or the one marked before with more after it: only what
    // changed is drawn again, so a growing search costs what it found since.
    const bool same = ranges.constData() == m_found.constData() && ranges.size() == m_found.size();
    // `firstNew` above zero is the caller's word that the entries before it are those already
    // marked; they are not compared. With 3 marked and 5 passed with a firstNew of 3, only the
    // stretch from the fourth to the end of the fifth is drawn again, besides a change of the
    // current one.
    if (same || firstNew > 0) {
        m_found = std::move(ranges);
        m_currentFound = current;
        m_currentFoundRange = newCurrent;
        const TextRange added = span(m_found, same ? m_found.size() : firstNew);
        if (added.length > 0)
            invalidateDisplay(added);
        if (oldCurrent != newCurrent) {
            if (oldCurrent.isFound())
                invalidateDisplay(oldCurrent);
            if (newCurrent.isFound())
                invalidateDisplay(newCurrent);
        }
        return;
    }
    if (ranges == m_found && current == m_currentFound)
        return;
    // Taken before the list is replaced, as the old marks have to be painted away as well.
    const TextRange before = span(m_found, 0);
    m_found = std::move(ranges);
    m_currentFound = current;
    m_currentFoundRange = newCurrent;
    const TextRange after = span(m_found, 0);
    if (before.length > 0)
        invalidateDisplay(before);
    if (after.length > 0)
        invalidateDisplay(after);
}

void TextLayoutManager::releaseFoundRanges()
{
    // QList shares its data, and an owner that appends while this copy exists would have to copy
    // the whole list. m_currentFoundRange stays, so the next setFoundRanges() can still tell
    // whether the current mark moved.
    m_found = {};
}

void TextLayoutManager::drawFound(QPainter& painter, TextRange characters, QPointF origin)
{
    const qsizetype length = m_storage->length();
    // A binary search for the first range that ends after the drawn part begins, which relies on
    // the ranges being in text order and not overlapping.
    auto first = std::lower_bound(m_found.cbegin(), m_found.cend(), characters.location,
        [](const TextRange& found, qsizetype at) { return found.end() <= at; });
    for (auto it = first; it != m_found.cend() && it->location < characters.end(); ++it) {
        // The marks may lag an edit by a moment: never past the text.
        const TextRange found = it->clampedTo(length);
        if (found.length == 0)
            continue;
        // The index comes from the place in the whole list, as the loop starts somewhere inside
        // it.
        const bool current = it - m_found.cbegin() == m_currentFound;
        QList<QRectF> boxes = rects(found);
        for (QRectF& box : boxes)
            box.translate(origin);
        fillBackgroundRects(painter, boxes, found, Paint::faded(Theme::accent(), current ? 0.3 : 0.2));
    }
}

void TextLayoutManager::fillBackgroundRects(
    QPainter& painter, const QList<QRectF>& boxes, TextRange, const QColor& color)
{
    // The range is left unnamed since a plain fill needs just the boxes; a subclass can tell by it
    // which characters they cover.
    for (const QRectF& box : boxes)
        painter.fillRect(box, color);
}

void TextLayoutManager::setComposition(qsizetype index, const QString& text)
{
    if (index == m_compositionIndex && text == m_composition)
        return;
    m_compositionIndex = index;
    m_composition = text;
    // The composed text is not in the storage and has no characters there, so the range to redraw
    // is an empty one at its index.
    invalidateDisplay({index, 0});
}

// Builds a layout of the block with the composition put in, for one use; the tree and the storage
// stay as they are. Null means that the block is to be shown as it is.
std::unique_ptr<ParagraphLayout> TextLayoutManager::composed(const ParagraphTree::Place& place) const
{
    if (m_composition.isEmpty())
        return nullptr;
    ParagraphLayout::Source source = this->source(place);
    const qsizetype at = m_compositionIndex - place.start;
    if (source.object || at < 0 || at > source.text.size())
        return nullptr;
    const int length = int(m_composition.size());
    // The composed text takes the look of the text it follows, underlined.
    QTextCharFormat format;
    // With 2 characters put in at 5, {0, 3} stays, {3, 4} spans the spot and becomes {3, 6}, and
    // {7, 2} moves to {9, 2}. The format is that of the last range starting before 5, here {3, 4};
    // at the block's start it is that of the first range.
    for (QTextLayout::FormatRange& range : source.formats) {
        if (range.start < at || (at == 0 && range.start == 0))
            format = range.format;
        if (range.start >= at)
            range.start += length;
        else if (range.start + range.length > at)
            range.length += length;
    }
    format.setFontUnderline(true);
    source.text.insert(at, m_composition);
    source.formats.append({int(at), length, format});
    return std::make_unique<ParagraphLayout>(std::move(source));
}

QRectF TextLayoutManager::compositionCaretRect(qsizetype cursor)
{
    if (!isInSync() || m_paragraphs.count() == 0)
        return {};
    const ParagraphTree::Place place
        = m_paragraphs.atCharacter(std::clamp<qsizetype>(m_compositionIndex, 0, m_paragraphs.length()));
    const std::unique_ptr<ParagraphLayout> layout = composed(place);
    // Without composed text to stand in, the caret is the ordinary one at the composition's index.
    if (!layout)
        return caretRect({m_compositionIndex, Affinity::downstream});
    // `cursor` counts inside the composed text: for a composition at 12 in a block from 10, cursor
    // 1 is position 3 of the composed layout.
    const TextPosition inside {
        m_compositionIndex - place.start + std::clamp<qsizetype>(cursor, 0, m_composition.size()),
        Affinity::downstream};
    const ParagraphLayout::Line& line = layout->lines().at(layout->lineIndex(inside.index, inside.affinity));
    const qreal height = line.usedRect.height() - layout->style().lineSpacing;
    return QRectF(layout->caretX(inside), place.top + line.usedRect.top(), 0, std::max<qreal>(height, 0));
}

void TextLayoutManager::drawGlyphs(QPainter& painter, TextRange characters, QPointF origin)
{
    if (!isInSync() || m_paragraphs.count() == 0)
        return;
    const TextRange range = characters.clampedTo(m_paragraphs.length());
    ParagraphTree::Place place = m_paragraphs.atCharacter(range.location);
    // Paragraphs below a composition that grew a line move down with it.
    qreal shift = 0;
    while (true) {
        const ParagraphLayout& layout = layOut(place);
        const QPointF at = origin + QPointF(0, place.top + shift);
        if (std::unique_ptr<ParagraphLayout> withComposition = composed(place)) {
            withComposition->draw(painter, at);
            // The tree knows the block without the composition, so the difference in height is
            // carried along for the blocks below.
            shift += withComposition->height() - layout.height();
            if (place.start + place.entry->length >= range.end() || place.index + 1 >= m_paragraphs.count())
                break;
            place = m_paragraphs.at(place.index + 1);
            continue;
        }
        if (const auto& object = layout.object()) {
            AttachmentCell::DrawContext context;
            context.characterIndex = place.start;
            context.selected = m_selection.isFound() && m_selection.length > 0
                && m_selection.location <= place.start && m_selection.end() > place.start;
            // With no object playing the optional is empty and equals no index.
            context.playing = m_playingObject == place.start;
            context.hidden
                = m_hiddenMedia && object->block.media && object->block.media->file == *m_hiddenMedia;
            // The index is captured by value because `place` moves on with the loop, while the
            // cell may ask for a redraw later.
            context.redraw = m_lifetime.bind([this, index = place.start] { invalidateDisplay({index, 1}); });
            const QRectF frame = layout.objectRect().translated(at);
            if (object->cell)
                object->cell->draw(painter, frame, *object, context);
        } else {
            layout.draw(painter, at);
        }
        if (place.start + place.entry->length >= range.end() || place.index + 1 >= m_paragraphs.count())
            break;
        place = m_paragraphs.at(place.index + 1);
    }
}

void TextLayoutManager::invalidateDisplay(TextRange characters)
{
    // Asks for a repaint alone and keeps the layouts. Changes that can alter sizes or line breaks
    // go through invalidateLayout() or invalidateAll().
    if (onNeedsDisplay)
        onNeedsDisplay(characters);
}

} // namespace velto
