/*
 * Gathers edits to an attributed string into batches and tells the registered clients once for
 * each batch. An edit opens a batch or joins the open one, clamps its range, changes the text,
 * reports to edited() and closes its level. When the outermost level closes, processEditing()
 * runs, and the pending state is cleared only after it returns. The last paragraph looked up is
 * cached and must be adjusted before the characters change, because the adjustment reads the old
 * text.
 */
#include "platform/TextStorage.h"
#include "platform/TextClasses.h"

#include <algorithm>
#include <utility>

namespace velto {

namespace {

// The edited range of a batch after one more edit, which replaced `replaced`
// (in the text before it) with replaced.length + delta units. A bound inside
// the replaced units moves to the matching end of their replacement.
TextRange extendedRange(TextRange edited, TextRange replaced, qsizetype delta)
{
    // With 5 to 8 edited and units 7 to 11 replaced by two, delta is -2 and newEnd 9: the start
    // stays 5, the end 8 lies inside and moves to 9, giving {5, 4}.
    const qsizetype newEnd = replaced.end() + delta;
    const auto moved = [&](qsizetype position, qsizetype inside) {
        if (position <= replaced.location)
            return position;
        return position >= replaced.end() ? position + delta : inside;
    };
    const qsizetype start = std::min(moved(edited.location, replaced.location), replaced.location);
    const qsizetype end = std::max(moved(edited.end(), newEnd), newEnd);
    return {start, end - start};
}

} // namespace

TextStorage::~TextStorage() = default;

TextRange TextStorage::paragraphRange(qsizetype position) const
{
    const qsizetype n = length();
    const TextRange known = m_knownParagraph;
    if (known.isFound()) {
        // The end of the text belongs to the last paragraph only while no terminator closes it: in
        // "ab\n" the known {0, 3} must not answer for position 3. Testing n == 0 first keeps the
        // index from going below zero.
        const bool unterminated
            = known.end() == n && (n == 0 || !TextClasses::isParagraphEnd(string()[n - 1]));
        if ((position >= known.location && position < known.end()) || (position == n && unterminated))
            return known;
    }
    m_knownParagraph = m_text.paragraphRange(position);
    return m_knownParagraph;
}

void TextStorage::followKnownParagraph(TextRange replaced, QStringView inserted)
{
    // Emptied first, so that each early return leaves the paragraph forgotten and the next lookup
    // computes it afresh.
    const TextRange known = std::exchange(m_knownParagraph, TextRange::none());
    if (!known.isFound())
        return;
    const QString& text = string();
    qsizetype textEnd = known.end();
    // Terminators stay outside the editable part, since changing one can join paragraphs. In
    // "ab\ncd" with {0, 3} known, textEnd is 2: inserting "x" at 1 gives {0, 4}, while deleting
    // the break forgets the range.
    while (textEnd > known.location && TextClasses::isParagraphEnd(text[textEnd - 1]))
        --textEnd;
    // After a carriage return, a paragraph whose text goes may leave its line
    // feed to join the one before.
    if (replaced.location < known.location || replaced.end() > textEnd
        || (known.location > 0 && text[known.location - 1] == u'\r'))
        return;
    if (std::any_of(inserted.begin(), inserted.end(), [](QChar c) { return TextClasses::isParagraphEnd(c); }))
        return;
    m_knownParagraph = {known.location, known.length + inserted.size() - replaced.length};
}

void TextStorage::beginEditing(Change change)
{
    // The depth rises during processing too, so that nested pairs balance, but the change the
    // clients are being told stays as it is.
    if (m_editingDepth++ == 0 && !m_processing)
        m_change = std::move(change);
}

void TextStorage::setChangeKind(Change::Kind kind)
{
    if (m_editingDepth > 0 && !m_processing)
        m_change.kind = kind;
}

void TextStorage::endEditing()
{
    if (m_editingDepth == 0)
        return;
    // Restyling brings the depth back to zero as well; m_processing keeps that from starting a
    // second pass.
    if (--m_editingDepth > 0 || m_processing)
        return;
    // A group without edits neither raises the revision nor calls a client.
    if (!m_editedMask) {
        m_change = {};
        return;
    }
    m_processing = true;
    ++m_revision;
    processEditing();
    m_processing = false;
    m_editedRange = TextRange::none();
    m_editedMask = {};
    m_changeInLength = 0;
    m_change = {};
}

void TextStorage::processEditing()
{
    m_clients.forEach([this](Client& client) { client.editsProcessed(*this); });
}

void TextStorage::edited(EditedMask mask, TextRange replaced, qsizetype delta)
{
    // What restyling adds while a batch is processed is no edit of its own.
    if (!m_processing)
        recordEdit(mask, replaced, delta);
    // An empty mask marks the batch's first edit: {4, 2} replaced by five units gives {4, 5} and a
    // change of 3.
    if (!m_editedMask) {
        m_editedRange = {replaced.location, replaced.length + delta};
        m_changeInLength = delta;
    } else {
        m_editedRange = extendedRange(m_editedRange, replaced, delta);
        m_changeInLength += delta;
    }
    m_editedMask |= mask;
}

void TextStorage::replaceCharacters(TextRange range, const QString& text)
{
    beginEdit();
    range = range.clampedTo(length());
    followKnownParagraph(range, text);
    m_text.replace(range, text);
    edited(Edit::characters, range, text.size() - range.length);
    endEditing();
}

void TextStorage::replaceCharacters(TextRange range, const AttributedString& text)
{
    beginEdit();
    range = range.clampedTo(length());
    const qsizetype newLength = text.length();
    followKnownParagraph(range, text.string());
    m_text.replace(range, text);
    edited(Edit::characters | Edit::attributes, range, newLength - range.length);
    endEditing();
}

template <typename Text>
void TextStorage::replaceCharactersTaking(TextRange range, Text&& text, AttributedString& removed)
{
    beginEdit();
    range = range.clampedTo(length());
    // Measured before the text may be moved from, as the record below still needs it.
    const qsizetype newLength = text.length();
    followKnownParagraph(range, text.string());
    m_text.replace(range, std::forward<Text>(text), removed);
    edited(Edit::characters | Edit::attributes, range, newLength - range.length);
    endEditing();
}

void TextStorage::replaceCharacters(TextRange range, const AttributedString& text, AttributedString& removed)
{
    replaceCharactersTaking(range, text, removed);
}

void TextStorage::replaceCharacters(TextRange range, AttributedString&& text, AttributedString& removed)
{
    replaceCharactersTaking(range, std::move(text), removed);
}

void TextStorage::setAttributes(TextRange range, const Attributes& attributes)
{
    beginEdit();
    range = range.clampedTo(length());
    m_text.setAttributes(range, attributes);
    // The characters stay, so delta is 0 and the known paragraph still holds.
    edited(Edit::attributes, range, 0);
    endEditing();
}

void TextStorage::addAttribute(TextRange range, const QString& key, const QVariant& value)
{
    beginEdit();
    range = range.clampedTo(length());
    m_text.addAttribute(range, key, value);
    edited(Edit::attributes, range, 0);
    endEditing();
}

void TextStorage::addAttributes(TextRange range, const Attributes& attributes)
{
    beginEdit();
    range = range.clampedTo(length());
    m_text.addAttributes(range, attributes);
    edited(Edit::attributes, range, 0);
    endEditing();
}

void TextStorage::removeAttribute(TextRange range, const QString& key)
{
    beginEdit();
    range = range.clampedTo(length());
    m_text.removeAttribute(range, key);
    edited(Edit::attributes, range, 0);
    endEditing();
}

} // namespace velto
