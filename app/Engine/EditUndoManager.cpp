/*
 * Keeps two stacks of steps and decides which edits share a step. Edits arrive through record or
 * recordTyping, and further edits of the same command through appendToLast; recording drops the
 * redo stack, whose locations fit a text that is gone. To replay, the caller takes a step off one
 * stack, applies it and pushes it onto the other. A key can join the last step only while
 * m_typingOpen is set, and the clock, the direction and the location can still refuse it.
 */
#include "app/Engine/EditUndoManager.h"

#include <QCoreApplication>

namespace velto {

void EditUndoManager::record(Edit edit, TextRange selectionBefore)
{
    m_typingOpen = false;
    m_redo.clear();
    // Moved in: a list made from braces would copy the edit, a long note's runs and all.
    std::vector<Edit> edits;
    edits.push_back(std::move(edit));
    m_undo.push_back({QString(), std::move(edits), selectionBefore, selectionBefore, ++s_lastSerial, false});
}

bool EditUndoManager::continuesTyping(const Edit& edit) const
{
    // Joining rewrites a step's first edit, so a step that has gained a second one takes no more
    // typing.
    if (!m_typingOpen || m_undo.empty() || m_undo.back().edits.size() != 1)
        return false;
    if (m_clock && m_clock() - m_lastTyped >= typingPause)
        return false;
    const Step& step = m_undo.back();
    const Edit& last = step.edits.front();
    const bool deleting = edit.after.length() == 0;
    if (deleting != step.deleting)
        return false;
    // After "ab" put in at 5, only an insertion at 7 that replaces nothing goes on with the run.
    if (!deleting)
        return edit.before.length() == 0 && edit.location == last.location + last.after.length();
    // Backspace runs back from the step's start, Delete on from it.
    return edit.location + edit.before.length() == last.location || edit.location == last.location;
}

void EditUndoManager::join(const Edit& edit)
{
    Edit& last = m_undo.back().edits.front();
    if (edit.after.length() > 0) {
        last.after.append(edit.after);
    } else if (edit.location < last.location) {
        // Backspace takes the text in front: "c" deleted at 4, then "b" at 3, must become "bc" at
        // 3, so the new piece goes before the old.
        AttributedString before = edit.before;
        before.append(last.before);
        last.before = std::move(before);
        last.location = edit.location;
    } else {
        last.before.append(edit.before);
    }
    m_redo.clear();
}

void EditUndoManager::recordTyping(Edit edit, TextRange selectionBefore)
{
    // Read now, like `deleting` below, because record takes the edit by move. The break itself may
    // still join the open step; only what follows it starts another.
    const bool paragraphBreak = edit.after.string().endsWith(u'\n');
    if (continuesTyping(edit)) {
        join(edit);
    } else {
        const bool deleting = edit.after.length() == 0;
        record(std::move(edit), selectionBefore);
        m_undo.back().name = QCoreApplication::translate("Editor", "Typing");
        m_undo.back().typing = true;
        m_undo.back().deleting = deleting;
    }
    // A new paragraph starts a step of its own.
    m_typingOpen = !paragraphBreak;
    if (m_clock)
        m_lastTyped = m_clock();
}

void EditUndoManager::reopenTyping()
{
    m_typingOpen = !m_undo.empty() && m_undo.back().typing && m_undo.back().edits.size() == 1;
}

void EditUndoManager::appendToLast(Edit edit)
{
    m_typingOpen = false;
    if (m_undo.empty())
        return;
    m_undo.back().edits.push_back(std::move(edit));
    m_redo.clear();
}

void EditUndoManager::setActionName(const QString& name)
{
    if (!m_undo.empty())
        m_undo.back().name = name;
}

void EditUndoManager::setSelectionAfter(TextRange selection)
{
    if (!m_undo.empty())
        m_undo.back().selectionAfter = selection;
}

void EditUndoManager::removeAll()
{
    m_undo.clear();
    m_redo.clear();
    m_typingOpen = false;
}

std::optional<EditUndoManager::Step> EditUndoManager::takeUndo()
{
    m_typingOpen = false;
    if (m_undo.empty())
        return std::nullopt;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    return step;
}

std::optional<EditUndoManager::Step> EditUndoManager::takeRedo()
{
    m_typingOpen = false;
    if (m_redo.empty())
        return std::nullopt;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    return step;
}

namespace {

// Moves the steps of one stack; `afterText` picks which side of an edit is in the text now.
void shift(std::vector<EditUndoManager::Step>& steps, TextRange oldRange, qsizetype delta, bool afterText)
{
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        for (auto& edit : it->edits) {
            const qsizetype length = afterText ? edit.after.length() : edit.before.length();
            // An empty side right at the range's start does not count as before it: it moves by
            // delta when the range is empty too, and otherwise ends the walk below.
            if (edit.location + length <= oldRange.location && !(length == 0 && edit.location == oldRange.location)) {
                continue;
            }
            if (edit.location >= oldRange.location + oldRange.length) {
                edit.location += delta;
                continue;
            }
            // The base of a reverse iterator lies one past its element, so this step goes with all
            // older ones: an overlap in the second of four steps leaves the last two, already
            // moved.
            steps.erase(steps.begin(), it.base());
            return;
        }
        for (TextRange* range : {&it->selectionBefore, &it->selectionAfter}) {
            if (range->location >= oldRange.location + oldRange.length)
                range->location += delta;
        }
    }
}

} // namespace

void EditUndoManager::changedElsewhere(TextRange oldRange, qsizetype delta)
{
    m_typingOpen = false;
    // A step to undo has its `after` in the text, a step to redo its `before`.
    shift(m_undo, oldRange, delta, true);
    shift(m_redo, oldRange, delta, false);
}

} // namespace velto
