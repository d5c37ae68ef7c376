/*
 * Folds the edits made while a batch is open into pieces of old and new text, so that clients get
 * one change however many edits it took. When the batch closes, processEditing freezes the pieces
 * as steps, styles the changed places and lets TextStorage::processEditing tell the clients.
 * Meanwhile delta() and transformed() answer from those steps, or from the remote change itself
 * while applyRemote runs. clearBatch then drops the batch's state, so the answers hold only during
 * the telling.
 */
#include "core/NoteTextStorage.h"

#include "core/Codec.h"
#include "core/DocumentMerge.h"
#include "core/SemanticAttrs.h"
#include "core/Styler.h"

#include <algorithm>
#include <utility>

namespace velto {

NoteTextStorage::Batch::Batch(NoteTextStorage& text, Change::Kind kind, const void* editor)
    : m_text(text)
{
    m_text.beginEditing({kind, editor, {}});
}

NoteTextStorage::Batch::Batch(NoteTextStorage& text, Change change)
    : m_text(text)
{
    m_text.beginEditing(std::move(change));
}

NoteTextStorage::Batch::~Batch()
{
    m_text.endEditing();
}

void NoteTextStorage::applyRemote(const Delta& change, const QString& from)
{
    beginEditing({Change::Kind::remote, nullptr, from});
    // Clients are told inside endEditing, so the pointer stays set until it returns. The Delta is
    // borrowed, not copied: what delta() returns then lives only as long as the caller's `change`.
    const Delta* outer = std::exchange(m_remote, &change);
    change.apply(edits());
    endEditing();
    m_remote = outer;
}

void NoteTextStorage::takeRemote(const Delta& doc, const QString& from)
{
    // The host's text as it is: no change of this user's to send back.
    beginEditing({Change::Kind::remote, nullptr, from});
    // Emptied first because `doc` holds inserts, which would otherwise land in front of the old
    // text. m_remote is not set here, so delta() is built from the steps.
    replaceCharacters({0, length()}, AttributedString());
    doc.apply(edits());
    endEditing();
}

void NoteTextStorage::putStyled(
    TextRange range, const AttributedString& styled, Change::Kind kind, bool stale)
{
    beginEditing({kind});
    // Read by processEditing at the close: when set, the styler gets only an empty range at the
    // first changed place, not all that was put in.
    m_styled = !stale;
    replaceCharacters(range, styled);
    endEditing();
}

void NoteTextStorage::reload(const RichDocument& doc)
{
    // Another spelling of the same content is no change.
    if (Codec::document(attributedString()) == doc)
        return;
    const Delta change = DocumentMerge::change(Delta::document(attributedString()),
        Delta::document(Codec::attributed(doc)), DocumentMerge::Ends::characters);
    // One batch, whichever way the text comes to show the document.
    beginEditing({Change::Kind::reloaded});
    change.apply(edits());
    // If the applied difference does not read back as `doc`, the whole text is replaced within the
    // same batch, so clients still hear of one change.
    if (Codec::document(attributedString()) != doc)
        replaceCharacters({0, length()}, Codec::attributed(doc));
    endEditing();
}

void NoteTextStorage::replaceAll(const AttributedString& text, Change change)
{
    beginEditing(std::move(change));
    replaceCharacters({0, length()}, text);
    endEditing();
}

void NoteTextStorage::restyle()
{
    beginEditing({Change::Kind::restyled});
    Styler::restyleAll(edits(), m_attachmentDirectory, m_attachmentCells);
    endEditing();
}

void NoteTextStorage::restyle(TextRange range)
{
    beginEditing({Change::Kind::restyled});
    Styler::restyleUnits(edits(), range, m_attachmentDirectory, m_attachmentCells);
    endEditing();
}

void NoteTextStorage::setAttachments(std::optional<QString> directory, Styler::AttachmentFactory cells)
{
    m_attachmentDirectory = std::move(directory);
    m_attachmentCells = std::move(cells);
    // Only objects draw from them.
    if (string().contains(QChar(Codec::objectUnit)))
        restyle();
}

// MARK: The batch

void NoteTextStorage::recordEdit(EditedMask mask, TextRange replaced, qsizetype delta)
{
    if (!m_tracking) {
        m_tracking = true;
        // length() already includes this first edit: 12 units now with a delta of 2 means 10
        // before.
        m_lengthBefore = length() - delta;
        m_pieces.clear();
        if (m_lengthBefore > 0)
            m_pieces.push_back({m_lengthBefore, 0, false});
        // A restyle changes no character and tells its own kind.
        if (change().kind == Change::Kind::restyled)
            m_pieces.assign(maxPieces + 1, Piece {});
    }
    if (mask & Edit::characters) {
        // A removal followed by an insertion of equal length may be a move: taking out {2, 3} and
        // putting 3 units in at 7 gives from 2, length 3, to 7. `to` counts in the text after the
        // removal, and a third character edit drops the candidate.
        if (++m_characterEdits == 1 && delta == -replaced.length && replaced.length > 0)
            m_move = Move {replaced.location, replaced.length};
        else if (m_characterEdits == 2 && m_move && replaced.length == 0 && delta == m_move->length)
            m_move->to = replaced.location;
        else
            m_move.reset();
    }
    // Past the limit the pieces are no longer kept up, and steps() uses the edited range instead.
    // A restyle is put in this state by its first edit.
    if (qsizetype(m_pieces.size()) > maxPieces)
        return;
    // `replaced` counts in the text before this edit, which the pieces still describe. Cutting at
    // both ends makes the walks below stop exactly on piece borders.
    splitAt(replaced.location);
    splitAt(replaced.end());
    auto first = m_pieces.begin();
    qsizetype at = 0;
    while (first != m_pieces.end() && at < replaced.location)
        at += (first++)->length;
    auto last = first;
    while (last != m_pieces.end() && at < replaced.end())
        at += (last++)->length;
    // Replacing {3, 2} by 4 units in a text of 10 leaves 3 kept from 0, 4 put in and 5 kept from
    // 5. Old units 3 and 4 are now in no piece, which is how steps() finds the removal.
    if (mask & Edit::characters) {
        first = m_pieces.erase(first, last);
        if (replaced.length + delta > 0)
            m_pieces.insert(first, Piece {replaced.length + delta, -1, false});
    } else {
        for (auto piece = first; piece != last; ++piece)
            piece->attributed = true;
    }
}

void NoteTextStorage::splitAt(qsizetype position)
{
    qsizetype at = 0;
    for (auto piece = m_pieces.begin(); piece != m_pieces.end(); ++piece) {
        if (position <= at)
            return;
        // A kept tail moves its origin along: length 10 from 0, cut at 3, becomes 3 from 0 and 7
        // from 3. A put-in piece stays at -1 on both sides.
        if (position < at + piece->length) {
            Piece tail = *piece;
            const qsizetype head = position - at;
            piece->length = head;
            tail.length -= head;
            if (tail.from >= 0)
                tail.from += head;
            m_pieces.insert(piece + 1, tail);
            return;
        }
        at += piece->length;
    }
}

std::vector<NoteTextStorage::Step> NoteTextStorage::steps() const
{
    std::vector<Step> steps;
    if (qsizetype(m_pieces.size()) > maxPieces) {
        // Too many edits to follow one by one: the whole range they span.
        const TextRange edited = editedRange();
        // An edited range {4, 10} that gained 3 units gives keep 4, remove 7, insert 10. The
        // unchanged text after it gets no step.
        steps.push_back({Step::Kind::keep, edited.location, false});
        steps.push_back({Step::Kind::remove, edited.length - changeInLength(), false});
        steps.push_back({Step::Kind::insert, edited.length, false});
        return steps;
    }
    // The first old unit not yet accounted for. A kept piece that starts beyond it means the units
    // between were removed, so a replacement comes out as its insert, then its remove.
    qsizetype from = 0;
    for (const Piece& piece : m_pieces) {
        if (piece.from < 0) {
            steps.push_back({Step::Kind::insert, piece.length, false});
            continue;
        }
        if (piece.from > from)
            steps.push_back({Step::Kind::remove, piece.from - from, false});
        steps.push_back({Step::Kind::keep, piece.length, piece.attributed});
        from = piece.from + piece.length;
    }
    if (m_lengthBefore > from)
        steps.push_back({Step::Kind::remove, m_lengthBefore - from, false});
    return steps;
}

QList<TextRange> NoteTextStorage::changedRanges() const
{
    QList<TextRange> ranges;
    // Joins ranges that overlap or just touch: an insert at {3, 4} and the removal after it, noted
    // as {7, 0}, become one {3, 4}.
    const auto add = [&](TextRange range) {
        if (!ranges.isEmpty() && ranges.last().end() >= range.location)
            ranges.last().length = std::max(ranges.last().end(), range.end()) - ranges.last().location;
        else
            ranges.append(range);
    };
    qsizetype at = 0;
    for (const Step& step : *m_steps) {
        switch (step.kind) {
        case Step::Kind::keep:
            if (step.attributed)
                add({at, step.length});
            at += step.length;
            break;
        case Step::Kind::insert:
            add({at, step.length});
            at += step.length;
            break;
        case Step::Kind::remove:
            add({at, 0});
            break;
        }
    }
    return ranges;
}

const Delta& NoteTextStorage::delta() const
{
    if (m_remote)
        return *m_remote;
    if (m_delta)
        return *m_delta;
    Delta delta;
    qsizetype at = 0;
    // Runs are read from the text as it stands now, so `at` passes over kept and put-in units but
    // not over removed ones.
    for (const Step& step : m_steps ? *m_steps : steps()) {
        const TextRange range {at, step.length};
        switch (step.kind) {
        case Step::Kind::keep:
            if (!step.attributed)
                delta.push(DeltaOp::retain(step.length));
            else
                for (const AttributedString::Run& run : runs(range))
                    delta.push(DeltaOp::retain(run.range.length, SemanticAttrs::full(run.attributes)));
            at += step.length;
            break;
        case Step::Kind::remove:
            delta.push(DeltaOp::remove(step.length));
            break;
        case Step::Kind::insert:
            for (const AttributedString::Run& run : runs(range))
                delta.push(DeltaOp::insert(string().mid(run.range.location, run.range.length),
                    SemanticAttrs::compact(run.attributes)));
            at += step.length;
            break;
        }
    }
    m_delta = delta.chopped();
    return *m_delta;
}

qsizetype NoteTextStorage::transformed(qsizetype position, bool priority) const
{
    if (m_remote)
        return m_remote->transformPosition(position, priority);
    // The kind must say moved, since other batches can also remove and insert equal lengths. With
    // from 2, length 3 and to 7, old position 4 goes to 9.
    if (m_move && m_move->to >= 0 && change().kind == Change::Kind::moved && position >= m_move->from
        && position < m_move->from + m_move->length)
        return m_move->to + (position - m_move->from);
    qsizetype offset = 0;
    for (const Step& step : m_steps ? *m_steps : steps()) {
        if (offset > position)
            break;
        switch (step.kind) {
        case Step::Kind::insert:
            // After keep 3, insert 4, remove 2, position 4 goes to 8 and then back to 7, the end
            // of the new text. Position 3 sits exactly at the insert: it goes to 7, or stays at 3
            // with priority.
            if (offset < position || !priority)
                position += step.length;
            offset += step.length;
            break;
        case Step::Kind::remove:
            position -= std::min(step.length, position - offset);
            break;
        case Step::Kind::keep:
            offset += step.length;
            break;
        }
    }
    return position;
}

void NoteTextStorage::processEditing()
{
    // Taken before styling, so that the styler's own attribute edits do not count as part of the
    // change.
    m_steps = steps();
    if (change().kind != Change::Kind::restyled && (editedMask() & (Edit::characters | Edit::attributes))) {
        const QList<TextRange> changed = changedRanges();
        if (m_styled) {
            Styler::restyle(edits(),
                {changed.isEmpty() ? editedRange().location : changed.first().location, 0},
                m_attachmentDirectory, m_attachmentCells);
        } else if (m_stylingLimit > 0 && change().editor && !changed.isEmpty()
            && changed.last().end() - changed.first().location > m_stylingLimit) {
            styleEnds({changed.first().location, changed.last().end() - changed.first().location});
        } else {
            for (const TextRange& range : changed)
                Styler::restyle(edits(), range, m_attachmentDirectory, m_attachmentCells);
        }
    }
    TextStorage::processEditing();
    // Must follow the telling, during which clients read the steps, the delta and the unstyled
    // range.
    clearBatch();
}

void NoteTextStorage::styleEnds(TextRange span)
{
    // Styling is a matter of each paragraph alone, so the middle can follow
    // later and end the same; what lies between the changes in it is styled
    // again then, which changes nothing.
    const QString& text = string();
    // The limit is at least 1 and the span longer, so the upper bound is never below 1, as
    // std::clamp requires. Span {100, 50} with ends of 10 leaves {110, 30} unstyled.
    const qsizetype ends = std::clamp<qsizetype>(m_styledEnds, 1, span.length / 2);
    qsizetype headEnd = span.location + ends;
    // Neither cut may split a surrogate pair, so each end grows by one unit if needed. The two can
    // then overlap, which leaves no middle.
    if (text[headEnd - 1].isHighSurrogate())
        ++headEnd;
    qsizetype tailStart = span.end() - ends;
    if (text[tailStart].isLowSurrogate())
        --tailStart;
    Styler::restyle(
        edits(), {span.location, headEnd - span.location}, m_attachmentDirectory, m_attachmentCells);
    Styler::restyle(edits(), {tailStart, span.end() - tailStart}, m_attachmentDirectory, m_attachmentCells);
    if (tailStart > headEnd)
        m_unstyled = {headEnd, tailStart - headEnd};
}

void NoteTextStorage::clearBatch()
{
    m_unstyled = TextRange::none();
    m_pieces.clear();
    m_move.reset();
    m_characterEdits = 0;
    m_tracking = false;
    m_styled = false;
    m_delta.reset();
    m_steps.reset();
}

} // namespace velto
