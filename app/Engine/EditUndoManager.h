#pragma once

#include "platform/AttributedString.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velto {

// The editor's undo stacks. A step is a list of recorded replacements, each
// holding the text before and after, so undoing replays them backwards.
// Typing coalesces into one step until something breaks the run: a move of
// the caret, a paragraph break, a pause of typingPause seconds, or a turn
// from typing to deleting or back, so each undo gives back a state the
// person saw.
class EditUndoManager {
public:
    struct Edit {
        qsizetype location = 0;
        AttributedString before;
        AttributedString after;
    };
    struct Step {
        QString name;
        std::vector<Edit> edits;
        TextRange selectionBefore;
        TextRange selectionAfter;
        // Tells steps apart for the life of the process.
        quint64 serial = 0;
        bool typing = false;
        // A typing step that only deleted, with Backspace or Delete.
        bool deleting = false;
    };

    static constexpr double typingPause = 2.0;
    // The time in seconds that pauses are measured on; without one typing
    // coalesces however slowly it goes.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }

    void record(Edit edit, TextRange selectionBefore);
    // Typed or deleted by a key: joins the open typing step when it continues it.
    void recordTyping(Edit edit, TextRange selectionBefore);
    // Joins the last step, so one undo takes back the whole command; also
    // ends its coalescing.
    void appendToLast(Edit edit);
    void setActionName(const QString& name);
    void setSelectionAfter(TextRange selection);
    // The next edit starts a new step.
    void breakCoalescing() { m_typingOpen = false; }
    // Typing goes on in the last step when that is a typing step: what came
    // after it was taken back as if it had never been.
    void reopenTyping();

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    QString undoActionName() const { return m_undo.empty() ? QString() : m_undo.back().name; }
    QString redoActionName() const { return m_redo.empty() ? QString() : m_redo.back().name; }
    // The step the next undo takes back; none when there is nothing to undo.
    std::optional<quint64> undoSerial() const
    {
        return m_undo.empty() ? std::nullopt : std::optional(m_undo.back().serial);
    }
    void removeAll();

    // Hand the step over to be replayed; the manager moves it to the other stack.
    std::optional<Step> takeUndo();
    std::optional<Step> takeRedo();
    void pushRedo(Step step) { m_redo.push_back(std::move(step)); }
    void pushUndo(Step step) { m_undo.push_back(std::move(step)); }

    // Characters changed by someone else: steps after the range move with it,
    // steps it overlaps (and those before them) can no longer be replayed.
    void changedElsewhere(TextRange oldRange, qsizetype delta);

private:
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    // Whether the typing edit joins the open typing step.
    bool continuesTyping(const Edit& edit) const;
    void join(const Edit& edit);

    bool m_typingOpen = false;
    std::function<double()> m_clock;
    double m_lastTyped = 0;
    static inline quint64 s_lastSerial = 0;
};

} // namespace velto
