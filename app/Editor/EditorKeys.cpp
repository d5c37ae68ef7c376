/*
 * Turns a key press into a caret move, a command, a deletion or typed text. The groups are tried
 * in a fixed order and the first match wins: standard shortcuts come before single keys, and plain
 * text comes last, so a shortcut is not typed as a character. True means the key was used; false
 * leaves it to the caller. Moves up and down also share a remembered horizontal position, which
 * holds from one press to the next.
 */
#include "app/Editor/EditorKeys.h"
#include "app/Editor/EditorTextView.h"

#include <QKeyEvent>

namespace velto {

namespace {

// Judged by code point: an emoji beyond the first plane comes as a surrogate
// pair, whose first half on its own is no printable character. Joiners,
// non-joiners and direction marks print nothing, yet keyboard layouts and
// input methods type them; control characters are the keys' commands.
bool isTypedText(QStringView text)
{
    // Keys such as Shift pressed alone carry no text.
    if (text.isEmpty())
        return false;
    // Just the first code point is judged. The pair D83D DE00 is joined to 1F600, which is
    // printable; D83D alone stays a surrogate and is refused.
    const char32_t first = QChar::isHighSurrogate(text[0].unicode()) && text.size() > 1
            && QChar::isLowSurrogate(text[1].unicode())
        ? QChar::surrogateToUcs4(text[0], text[1])
        : text[0].unicode();
    // isPrint() refuses format and private-use characters, so both categories are let in by name.
    const QChar::Category category = QChar::category(first);
    return QChar::isPrint(first) || category == QChar::Other_Format || category == QChar::Other_PrivateUse;
}

} // namespace

EditorKeys::EditorKeys(EditorTextView& view, EditingEngine& engine)
    : m_view(view)
    , m_engine(engine)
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
    // Standard keys rather than fixed codes, so the bindings of the platform apply. The table is
    // built once, on the first key press.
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
        // Moves by character go by what is on the screen inside moveCaretVisually(), so the
        // direction is passed on unturned.
        if (motion.unit == Unit::grapheme) {
            m_view.moveCaretVisually(motion.forward, motion.extend);
            return true;
        }
        // Of the remaining units, words alone are turned: their keys mean left and right, while
        // the start and end of a line, paragraph or document mean the same in both directions. In
        // a right-to-left paragraph the next-word key gives forward = false, toward earlier text,
        // which is drawn further right.
        bool forward = motion.forward;
        // Left and right follow the screen in a right-to-left paragraph.
        if (motion.unit == Unit::word && m_engine.isRightToLeft(m_engine.caretPosition().index))
            forward = !forward;
        m_view.moveCaret(motion.unit, forward, motion.extend);
        return true;
    }
    const bool up = event->matches(QKeySequence::MoveToPreviousLine)
        || event->matches(QKeySequence::SelectPreviousLine);
    const bool down
        = event->matches(QKeySequence::MoveToNextLine) || event->matches(QKeySequence::SelectNextLine);
    if (up || down) {
        // Shift tells selecting from moving, as the two tests above accept both kinds of key.
        moveLine(up, event->modifiers().testFlag(Qt::ShiftModifier));
        return true;
    }
    using Run = void (*)(EditorTextView&, EditingEngine&);
    static const std::pair<QKeySequence::StandardKey, Run> commands[] = {
        {QKeySequence::Undo, [](EditorTextView& view, EditingEngine&) { view.undo(); }},
        {QKeySequence::Redo, [](EditorTextView& view, EditingEngine&) { view.redo(); }},
        {QKeySequence::Cut, [](EditorTextView& view, EditingEngine&) { view.clipboard().cut(); }},
        {QKeySequence::Copy, [](EditorTextView& view, EditingEngine&) { view.clipboard().copy(); }},
        {QKeySequence::Paste, [](EditorTextView& view, EditingEngine&) { view.clipboard().paste(); }},
        {QKeySequence::SelectAll, [](EditorTextView&, EditingEngine& engine) { engine.selectAll(); }},
        {QKeySequence::Cancel, [](EditorTextView& view, EditingEngine&) { view.cancelOperation(); }},
    };
    // Compared as an exact combination, and before the table, so no binding there can take it
    // first.
    if (event->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V)) {
        m_view.clipboard().pasteAsPlainText();
        return true;
    }
    for (const auto& [key, run] : commands) {
        if (event->matches(key)) {
            run(m_view, m_engine);
            return true;
        }
    }
    // These must come before the switch: Ctrl+Backspace also has Key_Backspace as its key and
    // would delete a single character there.
    if (event->matches(QKeySequence::DeleteStartOfWord)) {
        m_engine.deleteWordBackward();
        return true;
    }
    if (event->matches(QKeySequence::DeleteEndOfWord)) {
        m_engine.deleteWordForward();
        return true;
    }
    // Modifiers are not looked at for the editing keys here, so Shift+Return inserts a newline as
    // well. Qt reports Shift+Tab as Key_Backtab, hence its own case.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_engine.insertNewline();
        return true;
    case Qt::Key_Tab:
        m_engine.insertTab();
        return true;
    case Qt::Key_Backtab:
        m_engine.insertBacktab();
        return true;
    case Qt::Key_Backspace:
        m_engine.deleteBackward();
        return true;
    case Qt::Key_Delete:
        m_engine.deleteForward();
        return true;
    case Qt::Key_Space:
        // A plain space opens the selected object instead of replacing it. With no object selected
        // it leaves the switch and is typed like other text.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            if (const std::optional<TextRange> object = m_engine.selectedObjectParagraph()) {
                m_view.objects().open(*object);
                return true;
            }
        break;
    default:
        break;
    }
    const QString text = event->text();
    // Text that comes with Control or Alt held is not inserted; the key is reported as unused.
    if (isTypedText(text) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        m_engine.insertTyped(text);
        return true;
    }
    return false;
}

void EditorKeys::moveLine(bool up, bool extend)
{
    NoteLayoutManager& layout = m_view.layoutManager();
    const TextPosition active = m_engine.caretPosition();
    const QRectF caret = layout.caretRect(active);
    // The goal is kept while the caret is still where the last vertical move left it. From x =
    // 200, a line ending at 80 puts the caret at 80, yet the next move aims for 200 again. A caret
    // at another index starts afresh from its own left edge.
    const qreal x = m_goalX && m_goalAt == active.index ? *m_goalX : caret.left();
    // The line's full height, so that paragraph spacing is stepped over.
    const auto line = layout.lineFragment(active.index, active.affinity);
    const QRectF band = line ? line->rect : caret;
    // One unit past the line's edge, so the point falls outside the current line: a band from 40
    // to 60 gives 39 going up and 61 going down.
    const qreal y = up ? band.top() - 1 : band.bottom() + 1;
    TextPosition target;
    // Above the first line the caret goes to the start of the text. Below the last it goes before
    // the final unit, since it may not rest after the closing newline; max() keeps an empty text
    // at 0.
    if (y < 0)
        target = {0, Affinity::downstream};
    else if (y > layout.usedHeight())
        target = {std::max<qsizetype>(m_engine.textStorage().length() - 1, 0), Affinity::downstream};
    else
        target = layout.positionAt({x, y});
    m_engine.setCaret(target, extend);
    m_goalX = x;
    // Read back from the engine rather than taken from the target, because the caret may settle
    // elsewhere and the goal would then be dropped on the next press.
    m_goalAt = m_engine.caretPosition().index;
    m_view.scrollRangeToVisible({m_goalAt, 0});
}

} // namespace velto
