/*
 * Finds and underlines the misspelled words of a note and keeps their marks in step with edits.
 * Short texts are checked on the spot; longer ones are cut into slices that a single worker thread
 * checks one after another, each result posted back through the scheduler before the next slice is
 * cut. An edit first moves or drops the marks and pending stretches already held, then has the
 * words it touched judged again. The main thread alone changes this state: the worker gets its own
 * copy of the text, and a generation number tells results of an abandoned check apart.
 */
#include "app/Editor/NoteSpelling.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/NoteLayoutManager.h"
#include "core/Codec.h"
#include "core/Theme.h"
#include "platform/Keys.h"
#include "platform/TextClasses.h"

#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <algorithm>
#include <functional>

namespace velto {

namespace {

using TextClasses::isParagraphEnd;

// How far from an edit in a long paragraph the words it may have changed are
// looked for: to the spaces around it, but no further than this.
constexpr qsizetype editWordReach = 256;
// Around a stretch of a long paragraph, what its words' language and the
// addresses they stand in are read from.
constexpr qsizetype contextReach = SpellChecker::languageSpan / 2 + 1'024;

// Where a range stands after an edit; one the edit reaches into or touches
// takes in what the edit put there.
TextRange movedBy(
    TextRange range, qsizetype location, qsizetype oldEnd, qsizetype delta, bool* touched = nullptr)
{
    // Strictly before, so a range that ends just where the edit starts counts as touched: with an
    // edit at 10, a range over 4 to 9 stays, but one over 5 to 10 may have grown by a typed
    // letter.
    if (range.end() < location)
        return range;
    if (range.location > oldEnd)
        return {range.location + delta, range.length};
    if (touched)
        *touched = true;
    // With 3 units inserted at 7, the range 5 to 9 becomes 5 to 12. With 7 to 12 replaced by a
    // single unit, the same range becomes 5 to 8: what was left of it plus what was put there.
    const qsizetype start = std::min(range.location, location);
    const qsizetype end = std::max(range.end() >= oldEnd ? range.end() + delta : location, oldEnd + delta);
    return {start, end - start};
}

} // namespace

NoteSpelling::NoteSpelling(
    EditorTextView& view, EditingEngine& engine, Scheduler& scheduler, SpellChecker& checker)
    : m_view(view)
    , m_engine(engine)
    , m_scheduler(scheduler)
    , m_checker(checker)
    , m_rules(engine, scheduler, *this)
{
    m_engine.addStorageClient(*this);
    // Asked each time rather than stored, since the view can go on to show another note.
    m_rules.note = [this] { return m_view.noteID.value_or(QString()); };
    // The layout knows its paragraphs without reading the text.
    m_rules.paragraphAt = [this](qsizetype index) { return m_view.layoutManager().paragraphRange(index); };
    m_rules.onCorrectionShown = [this] { update(); };
}

NoteSpelling::~NoteSpelling()
{
    // Ended before anything else is torn down, because the worker may still be running and posts
    // its result with this lifetime's token.
    m_lifetime.end();
    m_engine.removeStorageClient(*this);
}

void NoteSpelling::editsProcessed(const TextStorage& storage)
{
    // A change of attributes alone leaves the words as they were. Whether a word stands in code or
    // a link is asked when marks are shown, so nothing has to be checked again for it.
    if (!storage.editedMask().testFlag(TextStorage::Edit::characters))
        return;
    spellingEdited(storage.editedRange(), storage.changeInLength());
}

std::optional<bool> NoteSpelling::isCorrect(const QString& word, QStringView paragraph, qsizetype at)
{
    // The language comes from the text around the word, so the same word can be right in one
    // paragraph and wrong in another.
    return m_checker.isCorrect(word, SpellChecker::languageAt(paragraph, at));
}

QStringList NoteSpelling::guesses(const QString& word, QStringView paragraph, qsizetype at)
{
    return m_checker.suggestions(word, SpellChecker::languageAt(paragraph, at));
}

void NoteSpelling::update()
{
    m_view.viewport()->update();
}

void NoteSpelling::paint(QPainter& painter, const QRectF& exposed, QPointF origin)
{
    // With no marks the layout isn't asked which characters are exposed, which keeps painting
    // cheap when checking is off.
    if (!m_misspellings.empty())
        drawMisspellings(painter, m_view.layoutManager().lineCharacters(exposed), origin);
    drawCorrection(painter, origin);
}

void NoteSpelling::setSpellChecking(bool on)
{
    if (m_spellChecking == on)
        return;
    // Set before the call, as checkSpelling reads it: the same path starts a full check when
    // turned on and clears the marks when turned off.
    m_spellChecking = on;
    checkSpelling();
}

void NoteSpelling::textAttached()
{
    m_rules.textAttached();
    checkSpelling();
}

void NoteSpelling::checkSpelling()
{
    // A slice still out is of a text checked again from the start.
    ++m_spellGeneration;
    // The worker may still be busy with the old slice. Its result carries the former generation
    // and is dropped by sliceChecked, while a new slice waits its turn in the pool.
    m_checking = false;
    m_editsWhileChecking.clear();
    m_seenToWhileChecking.clear();
    m_editedParagraph.reset();
    m_unchecked.clear();
    // Pending work is already forgotten and the generation moved on, so no late result can bring
    // marks back once they are cleared here.
    if (!m_spellChecking) {
        if (!m_misspellings.empty()) {
            m_misspellings.clear();
            update();
        }
        return;
    }
    const QString& text = m_engine.textStorage().string();
    if (text.size() <= inlineSpellLimit) {
        QList<SpellChecker::Misspelling> found = m_checker.misspellings(text);
        m_misspellings.assign(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        update();
    } else {
        // The old marks are left in place: replaceMisspellings swaps them out stretch by stretch,
        // so the underlines don't vanish while a long text is checked again.
        m_unchecked = {{0, text.size()}};
        checkNextSlice();
    }
    checkAgainOnceRead();
}

void NoteSpelling::checkAgainOnceRead()
{
    // One wait is enough however many edits come while the dictionaries are read, since the check
    // that follows covers the whole text.
    if (m_waitingForDictionaries || !m_checker.isReading())
        return;
    m_waitingForDictionaries = true;
    // The callback touches no member itself, whatever thread it runs on: it holds the scheduler by
    // reference and the lifetime's token, and leaves all use of this object to the posted task.
    m_checker.afterReading([&scheduler = m_scheduler, alive = m_lifetime.token(), this] {
        scheduler.post(alive, [this] {
            // Cleared before checking, so that checkSpelling can wait once more if reading is
            // under way again.
            m_waitingForDictionaries = false;
            if (m_spellChecking)
                checkSpelling();
        });
    });
}

TextRange NoteSpelling::paragraphText(qsizetype index) const
{
    TextRange paragraph = m_view.layoutManager().paragraphRange(index);
    const QString& text = m_engine.textStorage().string();
    // A loop, as a break may be more than one unit long. An empty paragraph ends up with length 0
    // at its own start.
    while (paragraph.length > 0 && isParagraphEnd(text[paragraph.end() - 1]))
        --paragraph.length;
    return paragraph;
}

void NoteSpelling::spellingEdited(TextRange edited, qsizetype delta)
{
    if (!m_spellChecking)
        return;
    // The edited range is in the new text, so taking off the change gives the edit's end in the
    // old one. Replacing 3 units at 10 with 5 gives the range 10 to 15 and a delta of 2, so the
    // old end is 13.
    const qsizetype oldEnd = edited.end() - delta;
    if (m_checking) {
        // Edits are kept as they came, since a slice's result is in the text as it was when cut
        // and must be carried through them in order. The stretches seen to are moved at once
        // instead, so they fit the current text.
        m_editsWhileChecking.append({edited.location, oldEnd, delta});
        for (TextRange& seen : m_seenToWhileChecking)
            seen = movedBy(seen, edited.location, oldEnd, delta);
    }
    // Moving can make neighbours meet, and they must stay apart and in order. With 0 to 5 and 8 to
    // 12 pending, deleting 5 to 8 leaves 0 to 5 and 5 to 9, which join as 0 to 9. Stretches that
    // become empty are dropped.
    QList<TextRange> unchecked;
    for (const TextRange& range : std::as_const(m_unchecked)) {
        const TextRange moved = movedBy(range, edited.location, oldEnd, delta);
        if (!unchecked.isEmpty() && unchecked.last().end() >= moved.location)
            unchecked.last().length
                = std::max(unchecked.last().end(), moved.end()) - unchecked.last().location;
        else if (moved.length > 0)
            unchecked.append(moved);
    }
    m_unchecked = std::move(unchecked);
    if (m_editedParagraph) {
        // One that reached over its start or its break leaves another paragraph.
        TextRange& paragraph = m_editedParagraph->range;
        // The stored range has to follow the text exactly, because checkEditedParagraphs compares
        // it with the layout's range to decide whether checking a few words is enough.
        if (edited.location >= paragraph.location && oldEnd <= paragraph.end())
            paragraph.length += delta;
        else if (oldEnd < paragraph.location)
            paragraph.location += delta;
        else if (edited.location <= paragraph.end())
            m_editedParagraph.reset();
    }

    // The words the edit reached into or touched are gone; those after it move with the text.
    auto first = std::lower_bound(m_misspellings.begin(), m_misspellings.end(), edited.location,
        [](const SpellChecker::Misspelling& miss, qsizetype at) { return miss.range.end() < at; });
    auto after = first;
    // Touching is enough at either end. A letter typed at 10, right after a marked word over 6 to
    // 10, makes another word of it, so the old mark goes.
    while (after != m_misspellings.end() && after->range.location <= oldEnd)
        ++after;
    // The later marks are moved before the erase, which would invalidate these iterators.
    for (auto it = after; it != m_misspellings.end(); ++it)
        it->range.location += delta;
    if (first != after)
        m_misspellings.erase(first, after);

    // Paragraphs are checked on their own, so only those the edit touched are
    // checked again, at once unless they are long; in a long paragraph, only
    // the words around the edit.
    const TextRange firstParagraph = paragraphText(edited.location);
    // Taken at the edit's end in the new text: after a typed break this is the paragraph below it,
    // whose words and language may now be judged differently.
    const TextRange lastParagraph = paragraphText(edited.end());
    const TextRange touched {firstParagraph.location, lastParagraph.end() - firstParagraph.location};
    TextRange seenTo = touched;
    if (touched.length <= inlineSpellLimit) {
        seenTo = checkEditedParagraphs(edited, firstParagraph, lastParagraph);
    } else if (firstParagraph == lastParagraph) {
        const TextRange around = wordsAround(edited, firstParagraph);
        seenTo = around;
        // A large paste into one long paragraph can itself be over the limit; it then goes to the
        // worker so that typing isn't held up.
        if (around.length <= inlineSpellLimit)
            replaceMisspellings(around, checkedNow(firstParagraph, around));
        else
            markUnchecked(around);
    } else {
        markUnchecked(touched);
    }
    // Added only after the earlier stretches were moved, as this one is already in the new text
    // and must not be shifted by its own edit.
    if (m_checking)
        m_seenToWhileChecking.append(seenTo);
    checkAgainOnceRead();
    // Does nothing while a slice is out or when nothing is pending, so it can be called after each
    // edit.
    checkNextSlice();
    // The marks after the edit move with the text; only those it touched change.
    m_view.updateText(edited);
}

TextRange NoteSpelling::wordsAround(TextRange edited, TextRange paragraph) const
{
    const QString& text = m_engine.textStorage().string();
    // The walk starts from the edit's own ends, so a space typed inside a word takes in both
    // halves, and a deletion that joins two words takes in the joined one. The reach keeps a long
    // run without spaces from being walked to its end.
    qsizetype start = edited.location;
    qsizetype end = edited.end();
    while (
        start > paragraph.location && edited.location - start < editWordReach && !text[start - 1].isSpace())
        --start;
    while (end < paragraph.end() && end - edited.end() < editWordReach && !text[end].isSpace())
        ++end;
    return {start, end - start};
}

TextRange NoteSpelling::checkEditedParagraphs(
    TextRange edited, TextRange firstParagraph, TextRange lastParagraph)
{
    const QString& text = m_engine.textStorage().string();
    const TextRange touched {firstParagraph.location, lastParagraph.end() - firstParagraph.location};
    // The stored paragraph is forgotten here because no single language was worked out for what is
    // checked, so the next edit can't rely on one.
    if (firstParagraph != lastParagraph || firstParagraph.length > SpellChecker::languageSpan) {
        m_editedParagraph.reset();
        replaceMisspellings(
            touched, m_checker.misspellings(text.mid(touched.location, touched.length)), touched.location);
        return touched;
    }
    // Every word of the paragraph is judged in its language: a change of
    // language, or a paragraph not edited just before, is checked whole.
    const SpellChecker::Language language
        = SpellChecker::languageOf(QStringView(text).mid(firstParagraph.location, firstParagraph.length));
    // While typing in a paragraph at 100 of 40 units, spellingEdited has already grown the stored
    // range to 41, which equals the layout's. With the language unchanged too, the marks outside
    // the edited words still hold.
    const bool sameLanguage = m_editedParagraph && m_editedParagraph->range == firstParagraph
        && m_editedParagraph->language == language;
    // Stored before the check so that the next edit in this paragraph can take the short way.
    m_editedParagraph = EditedParagraph {firstParagraph, language};
    if (!sameLanguage) {
        replaceMisspellings(touched, checkedNow(firstParagraph, firstParagraph));
        return touched;
    }
    const TextRange around = wordsAround(edited, firstParagraph);
    replaceMisspellings(around, checkedNow(firstParagraph, around));
    return around;
}

void NoteSpelling::markUnchecked(TextRange range)
{
    if (range.length <= 0)
        return;
    // Finds the first stretch that ends at or after the new one's start, so one that merely
    // touches it is merged too. With 0 to 10 and 20 to 30 pending, marking 10 to 20 leaves the
    // single stretch 0 to 30.
    auto at = std::lower_bound(m_unchecked.begin(), m_unchecked.end(), range.location,
        [](const TextRange& unchecked, qsizetype location) { return unchecked.end() < location; });
    qsizetype start = range.location;
    qsizetype end = range.end();
    auto past = at;
    while (past != m_unchecked.end() && past->location <= end) {
        start = std::min(start, past->location);
        end = std::max(end, past->end());
        ++past;
    }
    // The erase gives back the place where the merged stretch belongs, which keeps the list sorted
    // for the binary search.
    at = m_unchecked.erase(at, past);
    m_unchecked.insert(at, {start, end - start});
}

void NoteSpelling::replaceMisspellings(
    TextRange range, QList<SpellChecker::Misspelling> found, qsizetype offset)
{
    for (SpellChecker::Misspelling& miss : found)
        miss.range.location += offset;
    // Checking from the start, each slice lands past the last mark.
    if (m_misspellings.empty() || m_misspellings.back().range.location < range.location) {
        m_misspellings.insert(m_misspellings.end(), std::make_move_iterator(found.begin()),
            std::make_move_iterator(found.end()));
        return;
    }
    const auto byLocation
        = [](const SpellChecker::Misspelling& miss, qsizetype at) { return miss.range.location < at; };
    // Marks are chosen by where they start: one that starts before the range stays even if it
    // reaches into it, and one that starts right at the range's end stays as well.
    const auto from
        = std::lower_bound(m_misspellings.begin(), m_misspellings.end(), range.location, byLocation);
    const auto to = std::lower_bound(from, m_misspellings.end(), range.end(), byLocation);
    // Kept as an index because the erase below invalidates the iterators.
    const qsizetype index = from - m_misspellings.begin();
    // In place where as many go as come, as they mostly do while typing in a
    // long note: nothing after them moves in memory.
    if (to - from == found.size()) {
        std::move(found.begin(), found.end(), from);
        return;
    }
    m_misspellings.erase(from, to);
    m_misspellings.insert(m_misspellings.begin() + index, std::make_move_iterator(found.begin()),
        std::make_move_iterator(found.end()));
}

QList<SpellChecker::Misspelling> NoteSpelling::checkedNow(TextRange paragraph, TextRange range) const
{
    const QStringView text(m_engine.textStorage().string());
    // The whole paragraph is handed over so that its language is read from all of it, though only
    // words in the range are asked for. For a paragraph at 100 and a range at 120, the range goes
    // in as 20, and a word found at 20 comes back as 120.
    if (paragraph.length <= SpellChecker::languageSpan) {
        QList<SpellChecker::Misspelling> found
            = m_checker.misspellings(text.mid(paragraph.location, paragraph.length), 0, paragraph.length,
                {range.location - paragraph.location, range.length});
        for (SpellChecker::Misspelling& miss : found)
            miss.range.location += paragraph.location;
        return found;
    }
    // In a longer paragraph only a window around the range is copied out, cut off at the
    // paragraph's ends. The checker is also told where the window lies in the paragraph and how
    // long the whole is.
    const qsizetype from = std::max(paragraph.location, range.location - contextReach);
    const qsizetype to = std::min(paragraph.end(), range.end() + contextReach);
    QList<SpellChecker::Misspelling> found = m_checker.misspellings(text.mid(from, to - from),
        from - paragraph.location, paragraph.length, {range.location - from, range.length});
    for (SpellChecker::Misspelling& miss : found)
        miss.range.location += from;
    return found;
}

void NoteSpelling::checkNextSlice()
{
    // One slice at a time; sliceChecked calls this again when the result has landed.
    if (m_checking)
        return;
    const QString& text = m_engine.textStorage().string();
    // Stretches that lie past the end of the text have nothing to check, and would otherwise stay
    // at the head of the list and keep the check from finishing.
    while (!m_unchecked.isEmpty() && m_unchecked.first().clampedTo(text.size()).length <= 0)
        m_unchecked.removeFirst();
    if (m_unchecked.isEmpty())
        return;
    const TextRange next = m_unchecked.first().clampedTo(text.size());
    const TextRange paragraph = paragraphText(next.location);
    // Steps over one break, taking a carriage return and line feed as a pair. Where there is no
    // break, as at the end of the text, it returns the same place, which the loop below takes as
    // its sign to stop.
    const auto pastEnd = [&](qsizetype at) {
        if (at < text.size() && text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
            return at + 2;
        return at < text.size() && isParagraphEnd(text[at]) ? at + 1 : at;
    };
    // Short paragraphs go whole, as many as make a slice; a long one goes in
    // slices that end after a space, with what its words are judged by around them.
    TextRange slice;
    QString part;
    qsizetype partStart = 0;
    std::optional<std::pair<qsizetype, TextRange>> inParagraph;
    if (paragraph.length <= SpellChecker::languageSpan) {
        // The slice starts at the paragraph's own start, even if only its later part is pending,
        // so that its words are judged with the whole paragraph at hand.
        qsizetype end = paragraph.end();
        while (true) {
            const qsizetype start = pastEnd(end);
            if (start == end || start >= next.end())
                break;
            qsizetype stop = start;
            while (
                stop < text.size() && stop - paragraph.location <= spellSlice && !isParagraphEnd(text[stop]))
                ++stop;
            // A paragraph that would take the slice over its size is left for the next one: with
            // 30,000 units gathered, a following paragraph of 5,000 stays out and the slice ends
            // at 30,000.
            if (stop - paragraph.location > spellSlice)
                break;
            end = stop;
        }
        slice = {paragraph.location, end - paragraph.location};
        part = text.mid(slice.location, slice.length);
        partStart = slice.location;
    } else {
        const qsizetype start = std::max(next.location, paragraph.location);
        const qsizetype last = std::min(next.end(), paragraph.end());
        qsizetype end = std::clamp(start + spellSlice, start, last);
        // Looks back up to 1,024 units for a space, so that no word is split between two slices.
        // If the space is at 32,760, a slice from 0 that would have ended at 32,768 ends at
        // 32,761. Without a space in that reach it ends where it was.
        for (qsizetype i = end; end < last && i > end - 1'024 && i > start; --i) {
            if (text[i - 1].isSpace()) {
                end = i;
                break;
            }
        }
        slice = {start, end - start};
        const qsizetype from = std::max(paragraph.location, start - contextReach);
        const qsizetype to = std::min(paragraph.end(), end + contextReach);
        part = text.mid(from, to - from);
        partStart = from;
        // Two offsets for the checker: where the copied part starts within the paragraph, and
        // where the slice lies within that part. The text around the slice is only read for
        // context.
        inParagraph = std::pair {from - paragraph.location, TextRange {start - from, slice.length}};
    }
    // Past the slice's paragraph end too, so that every slice takes something.
    const TextRange taken {std::min(slice.location, next.location),
        pastEnd(slice.end()) - std::min(slice.location, next.location)};
    // What the slice covers is taken off what is still to be checked.
    QList<TextRange> unchecked;
    // A stretch may be left with a piece on either side. From 0 to 100,000, taking 0 to 32,768
    // leaves 32,768 to 100,000.
    for (const TextRange& range : std::as_const(m_unchecked)) {
        if (range.end() <= taken.location || range.location >= taken.end()) {
            unchecked.append(range);
            continue;
        }
        if (range.location < taken.location)
            unchecked.append({range.location, taken.location - range.location});
        if (range.end() > taken.end())
            unchecked.append({taken.end(), range.end() - taken.end()});
    }
    m_unchecked = std::move(unchecked);

    m_checking = true;
    // From here on the edits are counted against this slice, whose text is copied as it stands
    // now.
    m_editsWhileChecking.clear();
    m_seenToWhileChecking.clear();
    if (!m_spellPool) {
        m_spellPool = std::make_unique<QThreadPool>();
        // With a single thread, a slice given up by a new check is finished before the next one
        // starts.
        m_spellPool->setMaxThreadCount(1);
    }
    const qsizetype paragraphLength = paragraph.length;
    Scheduler& scheduler = m_scheduler;
    // The pool is this object's and waits for its work, so the checker outlives it.
    SpellChecker& checker = m_checker;
    std::weak_ptr<const void> alive = m_lifetime.token();
    // The worker owns its text and the numbers it needs, so edits on the main thread can go on
    // meanwhile. It passes this object's pointer along but reads no member through it.
    m_spellPool->start([this, part = std::move(part), partStart, inParagraph, paragraphLength, slice,
                           generation = m_spellGeneration, alive, &scheduler, &checker] {
        QList<SpellChecker::Misspelling> found = inParagraph
            ? checker.misspellings(part, inParagraph->first, paragraphLength, inParagraph->second)
            : checker.misspellings(part);
        // Turns places in the copied part into places in the text as it was when the slice was
        // cut; later edits are accounted for when the result lands.
        for (SpellChecker::Misspelling& miss : found)
            miss.range.location += partStart;
        scheduler.post(alive, [this, generation, slice, found = std::move(found)]() mutable {
            sliceChecked(generation, slice, std::move(found));
        });
    });
}

void NoteSpelling::sliceChecked(quint64 generation, TextRange range, QList<SpellChecker::Misspelling> found)
{
    // A full check started meanwhile has raised the generation. The state now belongs to that
    // check, so an older result must leave it alone.
    if (generation != m_spellGeneration || !m_checking)
        return;
    // Has to be cleared before checkNextSlice at the end, which would otherwise return at once and
    // stop the chain.
    m_checking = false;
    if (m_editsWhileChecking.isEmpty())
        replaceMisspellings(range, std::move(found));
    else
        takeInAfterEdits(range, std::move(found));
    m_editsWhileChecking.clear();
    m_seenToWhileChecking.clear();
    update();
    checkNextSlice();
}

// Each edit made meanwhile checked the words it reached itself, at once or
// left to check again: the slice's result counts everywhere else, so typing
// while a long note is checked never has a slice checked again.
void NoteSpelling::takeInAfterEdits(TextRange range, QList<SpellChecker::Misspelling> found)
{
    const auto startsIn = [](const QList<TextRange>& ranges, qsizetype at) {
        return std::any_of(ranges.cbegin(), ranges.cend(),
            [at](const TextRange& r) { return at >= r.location && at < r.end(); });
    };
    // Each edit is in the text the one before it left, so they are applied in the order they were
    // made. A slice over 0 to 1,000 becomes 0 to 1,001 after one letter typed at 200.
    TextRange now = range;
    for (const Edit& edit : std::as_const(m_editsWhileChecking))
        now = movedBy(now, edit.location, edit.oldEnd, edit.delta);
    QList<SpellChecker::Misspelling> taken;
    for (SpellChecker::Misspelling& miss : found) {
        bool touched = false;
        for (const Edit& edit : std::as_const(m_editsWhileChecking))
            miss.range = movedBy(miss.range, edit.location, edit.oldEnd, edit.delta, &touched);
        // After that letter at 200, a word found at 500 is kept at 501, while one over 198 to 202
        // is dropped: the edit changed it, and its own check has the say there.
        if (!touched && !startsIn(m_seenToWhileChecking, miss.range.location))
            taken.append(std::move(miss));
    }
    // What the edits marked stays.
    auto it = std::lower_bound(m_misspellings.cbegin(), m_misspellings.cend(), now.location,
        [](const SpellChecker::Misspelling& miss, qsizetype at) { return miss.range.location < at; });
    // Older marks in the slice give way to its result unless they start where an edit has seen to
    // the words itself.
    for (; it != m_misspellings.cend() && it->range.location < now.end(); ++it) {
        if (startsIn(m_seenToWhileChecking, it->range.location))
            taken.append(*it);
    }
    // The kept marks were added after the slice's own, so the two have to be merged into text
    // order, which the binary searches over the marks rely on.
    std::stable_sort(taken.begin(), taken.end(),
        [](const auto& a, const auto& b) { return a.range.location < b.range.location; });
    replaceMisspellings(now, std::move(taken));
}

void NoteSpelling::waitForSpelling()
{
    // This waits for the worker only. The result still comes in through the scheduler, and may set
    // off another slice.
    if (m_spellPool)
        m_spellPool->waitForDone();
}

bool NoteSpelling::isChecked(TextRange range, std::optional<std::pair<TextRange, bool>>* codeParagraph) const
{
    // Judged when shown, so a word made code or a link loses its mark at once.
    std::optional<std::pair<TextRange, bool>> own;
    std::optional<std::pair<TextRange, bool>>& paragraph = codeParagraph ? *codeParagraph : own;
    // The kept paragraph is reused only if the whole word lies in it; otherwise the layout is
    // asked and the answer kept for the next word.
    if (!paragraph || range.location < paragraph->first.location || range.end() > paragraph->first.end()) {
        const TextRange found = m_view.layoutManager().paragraphRange(range.location);
        paragraph = std::pair {found, m_engine.block(found).kind == BlockKind::mono};
    }
    if (paragraph->second)
        return false;
    bool checked = true;
    // A word can span several runs and is left out if one of them is code or a link. Each run
    // overwrites the answer, so the visit has to end at the first that says no, or a plain run
    // after it would turn it back.
    m_engine.textStorage().attributedString().visitRuns(range, [&](TextRange, const Attributes& attributes) {
        checked = Typefaces::fromString(attributes.value(Keys::typeface).toString()) != Typeface::mono
            && !Codec::linkText(attributes.value(Keys::link));
        return checked;
    });
    return checked;
}

bool NoteSpelling::isIgnored(const QString& word) const
{
    // Looked up without adding an entry, so drawing a note where nothing was ignored leaves the
    // table as it is.
    const auto found = m_ignoredWords.constFind(m_view.noteID.value_or(QString()));
    return (found != m_ignoredWords.cend() && found->contains(word)) || m_checker.wasLearnt(word);
}

QList<SpellChecker::Misspelling> NoteSpelling::shownMisspellings(std::optional<TextRange> within) const
{
    const QStringView text(m_engine.textStorage().string());
    const TextRange selection = m_engine.selectedRange();
    // The caret must be where the typing rules last left it: a caret merely placed in a word
    // doesn't hide its mark. For a word over 10 to 14, typing with the caret at 14 hides it, and a
    // space that moves the caret to 15 lets it show.
    const bool typing
        = selection.length == 0 && m_rules.typedCaret() == selection.location && m_view.hasFocus();
    QList<SpellChecker::Misspelling> shown;
    auto it = m_misspellings.cbegin();
    if (within) {
        it = std::lower_bound(m_misspellings.cbegin(), m_misspellings.cend(), within->location,
            [](const SpellChecker::Misspelling& miss, qsizetype at) { return miss.range.end() < at; });
    }
    // Shared by the whole loop, as marks next to each other are mostly in the same paragraph.
    std::optional<std::pair<TextRange, bool>> codeParagraph;
    for (; it != m_misspellings.cend(); ++it) {
        const SpellChecker::Misspelling& miss = *it;
        // Marks are in text order, so none after this one can lie in the range.
        if (within && miss.range.location > within->end())
            break;
        // Results from before the latest edit may point at other text.
        if (text.mid(miss.range.location, miss.range.length) != miss.word || isIgnored(miss.word)
            || !isChecked(miss.range, &codeParagraph))
            continue;
        // The word being typed is judged once a space or a mark ends it.
        if (typing && selection.location > miss.range.location && selection.location <= miss.range.end())
            continue;
        shown.append(miss);
    }
    return shown;
}

std::optional<SpellChecker::Misspelling> NoteSpelling::misspellingAt(qsizetype index) const
{
    const QStringView text(m_engine.textStorage().string());
    // Both edges of a word count: one over 10 to 14 is found from 10 through 14. The loop goes on
    // past a mark that is stale, ignored or not shown, since the next one may start at this same
    // place.
    auto it = std::lower_bound(m_misspellings.cbegin(), m_misspellings.cend(), index,
        [](const SpellChecker::Misspelling& miss, qsizetype at) { return miss.range.end() < at; });
    for (; it != m_misspellings.cend() && it->range.location <= index; ++it) {
        const SpellChecker::Misspelling& miss = *it;
        if (text.mid(miss.range.location, miss.range.length) == miss.word && !isIgnored(miss.word)
            && isChecked(miss.range))
            return miss;
    }
    return std::nullopt;
}

void NoteSpelling::drawMisspellings(QPainter& painter, TextRange visible, QPointF origin)
{
    const std::optional<QColor> red = Theme::textColor(u"red");
    if (m_misspellings.empty() || !red)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(*red, 1.1));
    painter.setBrush(Qt::NoBrush);
    for (const SpellChecker::Misspelling& miss : shownMisspellings(visible)) {
        // A word broken over two lines has a rectangle on each, and each gets a wave of its own.
        for (const QRectF& rect : m_view.layoutManager().rects(miss.range)) {
            const QRectF r = rect.translated(origin);
            const qreal y = r.bottom() - 2;
            QPainterPath wave(QPointF(r.left(), y));
            constexpr qreal step = 2;
            bool up = true;
            // The line goes up and down by 1.5 every 2 units: from 10 to 20 it turns at 12, 14,
            // 16, 18 and 20. The small allowance keeps rounding from losing the last point.
            for (qreal x = r.left() + step; x <= r.right() + 0.01; x += step, up = !up)
                wave.lineTo(x, up ? y - 1.5 : y);
            painter.drawPath(wave);
        }
    }
    painter.restore();
}

std::vector<MenuEntry> NoteSpelling::menuEntries()
{
    const TextRange selection = m_engine.selectedRange();
    if (!m_spellChecking || !m_engine.isEditable())
        return {};
    const std::optional<SpellChecker::Misspelling> miss = misspellingAt(selection.location);
    // A selection must cover exactly the marked word; a bare caret may stand anywhere in it or at
    // its edges.
    if (!miss || (selection.length > 0 && selection != miss->range))
        return {};
    const TextRange paragraph = paragraphText(miss->range.location);
    // Worked out from the current paragraph, so the guesses and a learnt word go by the language
    // the word is in now.
    const SpellChecker::Language language = SpellChecker::languageAt(
        QStringView(m_engine.textStorage().string()).mid(paragraph.location, paragraph.length),
        miss->range.location - paragraph.location);
    auto row = [](const QString& title, std::function<void()> action) {
        MenuRow r;
        r.title = title;
        r.action = std::move(action);
        return MenuEntry::makeRow(std::move(r));
    };
    std::vector<MenuEntry> entries;
    const QStringList guesses = m_checker.suggestions(miss->word, language).mid(0, 5);
    for (const QString& guess : guesses) {
        entries.push_back(row(guess, [this, miss = *miss, guess] {
            // The action runs later and holds copies of the word and its place. If the text there
            // has changed by then, nothing is replaced.
            if (m_engine.textStorage().string().mid(miss.range.location, miss.range.length) != miss.word)
                return;
            // The guess takes the attributes at the word's first unit, and the caret goes right
            // after it.
            m_engine.replace(miss.range,
                AttributedString(guess, m_engine.textStorage().attributes(miss.range.location)),
                {miss.range.location + guess.size(), 0});
            m_engine.undoManager().setActionName(tr("Spelling Change"));
        }));
    }
    if (guesses.isEmpty()) {
        MenuRow none;
        none.title = tr("No Guesses Found");
        none.enabled = false;
        entries.push_back(MenuEntry::makeRow(std::move(none)));
    }
    entries.push_back(MenuEntry::separator());
    entries.push_back(row(tr("Ignore Spelling"), [this, word = miss->word] {
        m_ignoredWords[m_view.noteID.value_or(QString())].insert(word);
        // A repaint is enough: the mark itself stays in the list and is left out each time the
        // marks are shown.
        update();
    }));
    entries.push_back(row(tr("Learn Spelling"), [this, word = miss->word, language] {
        m_checker.learn(word, language);
        // The whole text is checked again, since the learnt word may stand in many places.
        checkSpelling();
    }));
    entries.push_back(MenuEntry::separator());
    return entries;
}

void NoteSpelling::drawCorrection(QPainter& painter, QPointF origin)
{
    const std::optional<TextRange> range = shownCorrection();
    if (!range)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::colors().accent;
    // Scales the accent's own opacity instead of replacing it, so an accent that is already
    // see-through becomes fainter still.
    fill.setAlphaF(fill.alphaF() * 0.18);
    for (const QRectF& rect : m_view.layoutManager().rects(*range)) {
        const QRectF r = rect.translated(origin);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(r.adjusted(-1, 1, 1, -1), 3, 3);
        // A bar 2 units high that ends 1 unit above the bottom of the line's rectangle, in line
        // with the lower edge of the rounded fill.
        painter.fillRect(QRectF(r.left(), r.bottom() - 3, r.width(), 2), Theme::colors().accentInk);
    }
    painter.restore();
}

} // namespace velto
