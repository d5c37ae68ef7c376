/*
 * Curls typed quotes, corrects misspelt words and remembers which dashes came from two hyphens. A
 * correction goes into the text as one replacement, and its record in m_correction then serves the
 * mark, the revert and the undo. Storage reports character edits to editsProcessed, which keeps
 * the recorded dash places and the corrected range in step with the text. A word whose correction
 * is undone joins m_keptAsTyped, which correctWordBefore consults before it asks the speller.
 */
#include "app/Engine/TypingRules.h"
#include "app/Engine/AutoCorrection.h"
#include "core/Codec.h"
#include "platform/Keys.h"

#include <algorithm>
#include <functional>

namespace velto {

namespace {

// Judged by the character before the quote alone: at the start of the text, or after a space, an
// opening bracket or quote, or a dash, it opens; after a letter it closes.
bool opensQuote(std::optional<QChar> before)
{
    return !before || before->isSpace() || QStringView(u"([{<\u201C\u2018\u00AB-\u2014").contains(*before);
}

} // namespace

TypingRules::TypingRules(EditingEngine& engine, Scheduler& scheduler, SpellingWords& spelling)
    : m_engine(engine)
    , m_scheduler(scheduler)
    , m_spelling(spelling)
{
    m_engine.addStorageClient(*this);
}

TypingRules::~TypingRules()
{
    // The timer's task captures this object, so it is ended and cancelled before the members go.
    m_lifetime.end();
    m_correctionTimer.cancel();
    m_engine.removeStorageClient(*this);
}

void TypingRules::editsProcessed(const TextStorage& storage)
{
    if (!storage.editedMask().testFlag(TextStorage::Edit::characters))
        return;
    const TextRange edited = storage.editedRange();
    // The edited range is in the new text, so its end less delta is the end in the old. Two
    // hyphens at 5 becoming one dash give range 5 to 6, delta -1 and old end 7; a dash at 9 moves
    // to 8.
    const qsizetype delta = storage.changeInLength();
    // A dash inside the change is gone; those after it move with the text.
    m_smartDashes.removeIf([&](qsizetype at) { return at >= edited.location && at < edited.end() - delta; });
    for (qsizetype& at : m_smartDashes) {
        if (at >= edited.location)
            at += delta;
    }
    followCorrection(edited, delta);
}

TextRange TypingRules::paragraphOf(qsizetype index) const
{
    return paragraphAt ? paragraphAt(index) : m_engine.paragraphRange(index);
}

void TypingRules::correctionShown()
{
    if (onCorrectionShown)
        onCorrectionShown();
}

void TypingRules::selectionMoved()
{
    // A caret that leaves and returns matches the recorded caret and edit count again, so only
    // this flag tells that it moved.
    m_typedAt.reset();
    if (m_correction)
        m_correction->revertible = false;
}

void TypingRules::correctWordBefore(qsizetype end)
{
    if (!m_autoCorrect || !m_engine.isEditable())
        return;
    const QString& text = m_engine.textStorage().string();
    // A word that ends the text is left alone: some character must follow it.
    if (end <= 0 || end >= text.size())
        return;
    const TextRange paragraph = m_engine.paragraphRange(end);
    const QStringView words = QStringView(text).mid(paragraph.location, paragraph.length);
    const std::optional<TextRange> found = AutoCorrection::wordBefore(words, end - paragraph.location);
    if (!found)
        return;
    const qsizetype start = paragraph.location + found->location;
    // One code or link character anywhere in the word is enough to leave all of it as typed.
    for (qsizetype i = start; i < start + found->length; ++i) {
        if (isCode(i) || m_engine.link(i))
            return;
    }
    const QString word = text.mid(start, found->length);
    const QString typedIn = note ? note() : QString();
    if (m_keptAsTyped.value(typedIn).contains(word))
        return;
    // No answer also differs from false, so only a word known to be misspelt goes on.
    if (m_spelling.isCorrect(word, words, start - paragraph.location) != false)
        return;
    const std::optional<QString> correction
        = AutoCorrection::correction(word, m_spelling.guesses(word, words, start - paragraph.location));
    if (!correction)
        return;
    // Letter for letter where the lengths agree, so each keeps its own attributes.
    AttributedString corrected = m_engine.textStorage().substring({start, word.size()});
    if (correction->size() == word.size()) {
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != (*correction)[i])
                corrected.replace({i, 1}, QString((*correction)[i]));
        }
    } else {
        // With unequal lengths the letters do not pair up, so the whole word takes its first
        // character's attributes.
        corrected = AttributedString(*correction, m_engine.textStorage().attributes(start));
    }
    // A caret past the word moves by the difference in length: after "adress" becomes "address", a
    // caret at 7 goes to 8.
    TextRange caret = m_engine.selectedRange();
    if (caret.location >= start + word.size())
        caret.location += correction->size() - word.size();
    m_engine.replace({start, word.size()}, corrected, caret);
    // A correction is recorded only if the text now really holds it.
    if (m_engine.textStorage().string().mid(start, correction->size()) != *correction)
        return;
    m_engine.undoManager().setActionName(tr("Spelling Change"));
    m_correction = Correction {{start, correction->size()}, word, *correction, typedIn,
        m_engine.undoManager().undoSerial().value_or(0), m_engine.editCount(), caret.location, true, true};
    // The timer of an earlier correction would otherwise end this one's mark too soon.
    m_correctionTimer.cancel();
    m_correctionTimer = m_scheduler.after(correctionShownFor, m_lifetime, [this] {
        if (m_correction && std::exchange(m_correction->shown, false))
            correctionShown();
    });
    correctionShown();
}

std::optional<TextRange> TypingRules::shownCorrection() const
{
    if (!m_correction || !m_correction->shown)
        return std::nullopt;
    const TextRange range = m_correction->range;
    // Compares the text itself, so a range that no longer holds the corrected word is not
    // reported.
    if (m_engine.textStorage().string().mid(range.location, range.length) != m_correction->corrected)
        return std::nullopt;
    return range;
}

void TypingRules::followCorrection(TextRange edited, qsizetype delta)
{
    if (!m_correction)
        return;
    TextRange& range = m_correction->range;
    // An edit ending at or before the word shifts it, one reaching into it ends the mark, and one
    // starting right at its end changes nothing.
    const qsizetype oldEnd = edited.end() - delta;
    if (oldEnd <= range.location)
        range.location += delta;
    else if (edited.location < range.end())
        m_correction->shown = false;
}

void TypingRules::textAttached()
{
    // Read before the reset, so that the callback runs only if there was a correction to drop.
    // Words kept as typed stay.
    const bool shown = m_correction.has_value();
    m_correction.reset();
    m_smartDashes.clear();
    m_typedAt.reset();
    if (shown)
        correctionShown();
}

bool TypingRules::revertCorrection()
{
    // Undo would take back something else if another edit, caret place or undo step had come
    // since, so all must still match.
    if (!m_correction || !m_correction->revertible || m_correction->edits != m_engine.editCount()
        || m_engine.selectedRange() != TextRange {m_correction->caret, 0}
        || m_engine.undoManager().undoSerial() != m_correction->serial)
        return false;
    m_engine.undo();
    return true;
}

void TypingRules::undone(std::optional<quint64> serial)
{
    // While the undo manager still offers this step, it has not been taken back.
    if (!m_correction || serial != m_correction->serial || m_engine.undoManager().undoSerial() == serial)
        return;
    // Put back as typed, the word stays so in this note.
    m_keptAsTyped[m_correction->note].insert(m_correction->typed);
    m_correction.reset();
    correctionShown();
}

QString TypingRules::substituted(const QString& text) const
{
    if (!m_smartPunctuation || text.size() != 1)
        return text;
    const TextRange selection = m_engine.selectedRange();
    const std::optional<QChar> before = selection.location > 0
        ? std::optional(m_engine.textStorage().string()[selection.location - 1])
        : std::nullopt;
    if (text == u"\"")
        return opensQuote(before) ? QStringLiteral("\u201C") : QStringLiteral("\u201D");
    if (text == u"'")
        return opensQuote(before) ? QStringLiteral("\u2018") : QStringLiteral("\u2019");
    return text;
}

bool TypingRules::isCode(qsizetype index) const
{
    if (index < 0 || index >= m_engine.textStorage().length())
        return false;
    return m_engine.block(paragraphOf(index)).kind == BlockKind::mono
        || Typefaces::fromString(m_engine.textStorage().attributes(index).value(Keys::typeface).toString())
        == Typeface::mono;
}

bool TypingRules::isTypingCode() const
{
    // Asks the typing attributes, not those of a character, as the next letter will take them.
    return m_engine.block(paragraphOf(m_engine.selectedRange().location)).kind == BlockKind::mono
        || Typefaces::fromString(m_engine.typingAttributes().value(Keys::typeface).toString())
        == Typeface::mono;
}

QString TypingRules::typedText(TextRange range) const
{
    const QString& text = m_engine.textStorage().string();
    QString typed = text.mid(range.location, range.length);
    // From the back, so the places in front stay where they are.
    QList<qsizetype> dashes = m_smartDashes;
    // With dashes at 1 and 3, widening 1 first would push the other to 4; starting at 3 leaves 1
    // in place.
    std::sort(dashes.begin(), dashes.end(), std::greater<>());
    for (const qsizetype at : dashes) {
        if (at >= range.location && at < range.end() && text[at] == QChar(0x2014))
            typed.replace(at - range.location, 1, QStringLiteral("--"));
    }
    return typed;
}

} // namespace velto
