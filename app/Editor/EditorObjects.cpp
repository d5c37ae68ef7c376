/*
 * Tells which paragraphs are objects and edits the text around them: removing one, finding a text
 * line below one, and turning a typed rule into a divider. Each edit asks shouldChangeText first,
 * changes the storage, reports didChangeText, and only then places the caret and hands it to the
 * undo step.
 */
#include "app/Editor/EditorTextView.h"
#include "core/Markdown.h"

namespace velto {

std::optional<BlockAttrs> EditorTextView::objectKind(TextRange paragraph) const
{
    // An object paragraph is exactly the object character and its newline, hence the length of 2.
    if (paragraph.length != 2 || paragraph.end() > m_storage->length()
        || m_storage->string().at(paragraph.location) != QChar(Codec::objectUnit))
        return std::nullopt;
    const BlockAttrs attrs = block(paragraph);
    if (!BlockKinds::isObject(attrs.kind))
        return std::nullopt;
    return attrs;
}

std::optional<TextRange> EditorTextView::selectedObjectParagraph() const
{
    const TextRange selection = selectedRange();
    if (selection.length < 1 || m_storage->length() == 0 || selection.location >= m_storage->length())
        return std::nullopt;
    const TextRange paragraph = paragraphRange(selection.location);
    // The selection has to start at the object and stay within its paragraph: for an object at 8,
    // {8, 1} and {8, 2} count, {8, 3} does not.
    if (!objectKind(paragraph) || paragraph.location != selection.location
        || paragraph.length < selection.length)
        return std::nullopt;
    return paragraph;
}

void EditorTextView::removeObject(TextRange paragraph)
{
    if (!shouldChangeText(paragraph, QString()))
        return;
    m_storage->replaceCharacters(paragraph, QString());
    didChangeText();
    // Removing the last paragraph can leave its start past the end of the text.
    setSelectedRange({std::min(paragraph.location, std::max<qsizetype>(m_storage->length() - 1, 0)), 0});
    m_undo.setSelectionAfter(selectedRange());
    m_undo.setActionName(tr("Delete"));
}

void EditorTextView::moveCaretBelow(TextRange paragraph)
{
    const qsizetype end = paragraph.end();
    // A text line already below is used. At the note's end, or before another object, an empty
    // body line is put in.
    if (end < m_storage->length() && !objectKind(paragraphRange(end))) {
        setSelectedRange({end, 0});
    } else {
        if (!shouldChangeText(TextRange {end, 0}, QStringLiteral("\n")))
            return;
        m_storage->replaceCharacters(
            {end, 0}, AttributedString(QStringLiteral("\n"), BlockAttrs().attributes()));
        didChangeText();
        setSelectedRange({end, 0});
        m_undo.setSelectionAfter(selectedRange());
    }
    m_typingAttributes.insert(BlockAttrs().attributes());
}

bool EditorTextView::convertRuleLine()
{
    const TextRange selection = selectedRange();
    if (selection.length > 0 || m_storage->length() == 0)
        return false;
    const qsizetype caret = selection.location;
    const TextRange paragraph = paragraphRange(caret);
    const BlockKind kind = block(paragraph).kind;
    // The caret has to stand right before the newline, so a rule is not converted from the middle
    // of its line.
    if ((kind != BlockKind::body && kind != BlockKind::title) || paragraph.end() != caret + 1)
        return false;
    if (!Markdown::isRule(m_spelling->typedText({paragraph.location, paragraph.length - 1})))
        return false;
    AttributedString divider = Codec::attributed(RichDocument({Paragraph::rule()}));
    divider.append(AttributedString(QStringLiteral("\n"), BlockAttrs().attributes()));
    if (!shouldChangeText(paragraph, divider.string()))
        return false;
    m_storage->replaceCharacters(paragraph, divider);
    didChangeText();
    // The divider takes two characters, so this is the start of the empty line under it.
    setSelectedRange({paragraph.location + 2, 0});
    m_undo.setSelectionAfter(selectedRange());
    m_typingAttributes.insert(BlockAttrs().attributes());
    m_undo.setActionName(tr("Divider"));
    if (onFormatChange)
        onFormatChange();
    return true;
}

} // namespace velto
