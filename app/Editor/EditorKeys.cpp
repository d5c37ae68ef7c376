#include "app/Editor/EditorKeys.h"
#include "app/Editor/EditorTextView.h"

#include <QKeyEvent>

namespace velto {

EditorKeys::EditorKeys(EditorTextView& view)
    : m_view(view)
{
}

bool EditorKeys::keyPressed(QKeyEvent* event)
{
    using Unit = EditorTextView::Unit;
    struct Motion {
        QKeySequence::StandardKey key;
        Unit unit;
        bool forward;
        bool extend;
    };
    static const Motion motions[] = {
        {QKeySequence::MoveToNextChar, Unit::grapheme, true, false},
        {QKeySequence::MoveToPreviousChar, Unit::grapheme, false, false},
        {QKeySequence::SelectNextChar, Unit::grapheme, true, true},
        {QKeySequence::SelectPreviousChar, Unit::grapheme, false, true},
        {QKeySequence::MoveToNextWord, Unit::word, true, false},
        {QKeySequence::MoveToPreviousWord, Unit::word, false, false},
        {QKeySequence::SelectNextWord, Unit::word, true, true},
        {QKeySequence::SelectPreviousWord, Unit::word, false, true},
        {QKeySequence::MoveToStartOfLine, Unit::line, false, false},
        {QKeySequence::MoveToEndOfLine, Unit::line, true, false},
        {QKeySequence::SelectStartOfLine, Unit::line, false, true},
        {QKeySequence::SelectEndOfLine, Unit::line, true, true},
        {QKeySequence::MoveToStartOfBlock, Unit::paragraph, false, false},
        {QKeySequence::MoveToEndOfBlock, Unit::paragraph, true, false},
        {QKeySequence::SelectStartOfBlock, Unit::paragraph, false, true},
        {QKeySequence::SelectEndOfBlock, Unit::paragraph, true, true},
        {QKeySequence::MoveToStartOfDocument, Unit::document, false, false},
        {QKeySequence::MoveToEndOfDocument, Unit::document, true, false},
        {QKeySequence::SelectStartOfDocument, Unit::document, false, true},
        {QKeySequence::SelectEndOfDocument, Unit::document, true, true},
    };
    for (const Motion& motion : motions) {
        if (!event->matches(motion.key))
            continue;
        if (motion.unit == Unit::grapheme) {
            m_view.moveCaretVisually(motion.forward, motion.extend);
            return true;
        }
        bool forward = motion.forward;
        // Left and right follow the screen in a right-to-left paragraph.
        if (motion.unit == Unit::word && m_view.isRightToLeft(m_view.caretPosition().index))
            forward = !forward;
        m_view.moveCaret(motion.unit, forward, motion.extend);
        return true;
    }
    const bool up = event->matches(QKeySequence::MoveToPreviousLine)
        || event->matches(QKeySequence::SelectPreviousLine);
    const bool down
        = event->matches(QKeySequence::MoveToNextLine) || event->matches(QKeySequence::SelectNextLine);
    if (up || down) {
        moveLine(up, event->modifiers().testFlag(Qt::ShiftModifier));
        return true;
    }
    struct Command {
        QKeySequence::StandardKey key;
        void (EditorTextView::*run)();
    };
    static const Command commands[] = {
        {QKeySequence::Undo, &EditorTextView::undo},
        {QKeySequence::Redo, &EditorTextView::redo},
        {QKeySequence::Cut, &EditorTextView::cut},
        {QKeySequence::Copy, &EditorTextView::copy},
        {QKeySequence::Paste, &EditorTextView::paste},
        {QKeySequence::SelectAll, &EditorTextView::selectAll},
        {QKeySequence::Cancel, &EditorTextView::cancelOperation},
    };
    if (event->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V)) {
        m_view.pasteAsPlainText();
        return true;
    }
    for (const Command& command : commands) {
        if (event->matches(command.key)) {
            (m_view.*command.run)();
            return true;
        }
    }
    if (event->matches(QKeySequence::DeleteStartOfWord)) {
        m_view.deleteWordBackward();
        return true;
    }
    if (event->matches(QKeySequence::DeleteEndOfWord)) {
        m_view.deleteWordForward();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_view.insertNewline();
        return true;
    case Qt::Key_Tab:
        m_view.insertTab();
        return true;
    case Qt::Key_Backtab:
        m_view.insertBacktab();
        return true;
    case Qt::Key_Backspace:
        m_view.deleteBackward();
        return true;
    case Qt::Key_Delete:
        m_view.deleteForward();
        return true;
    case Qt::Key_Space:
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            if (const std::optional<TextRange> object = m_view.selectedObjectParagraph()) {
                m_view.objects().open(*object);
                return true;
            }
        break;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.front().isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        m_view.insertTyped(text);
        return true;
    }
    return false;
}

void EditorKeys::moveLine(bool up, bool extend)
{
    NoteLayoutManager& layout = m_view.layoutManager();
    const TextPosition active = m_view.caretPosition();
    const QRectF caret = layout.caretRect(active);
    const qreal x = m_goalX && m_goalAt == active.index ? *m_goalX : caret.left();
    // The line's full height, so that paragraph spacing is stepped over.
    const auto line = layout.lineFragment(active.index, active.affinity);
    const QRectF band = line ? line->rect : caret;
    const qreal y = up ? band.top() - 1 : band.bottom() + 1;
    TextPosition target;
    if (y < 0)
        target = {0, Affinity::downstream};
    else if (y > layout.usedHeight())
        target = {std::max<qsizetype>(m_view.textStorage().length() - 1, 0), Affinity::downstream};
    else
        target = layout.positionAt({x, y});
    m_view.setCaret(target, extend);
    m_goalX = x;
    m_goalAt = m_view.caretPosition().index;
    m_view.scrollRangeToVisible({m_goalAt, 0});
}

} // namespace velto
