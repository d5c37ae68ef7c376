/*
 * Reads the formatting at the selection and changes it. A change to selected text goes into the
 * storage between shouldChangeText and didChangeText, so a refusal leaves the text as it was; with
 * a bare caret it goes into m_typingAttributes instead. The state is read first, since it decides
 * whether a style is switched on or off and in which form a typeface is stored. Both ways end in
 * onFormatChange, even after a refused edit.
 */
#include "app/Editor/EditorTextView.h"
#include "app/Model/Format.h"
#include "core/FontChips.h"
#include "core/Theme.h"
#include "platform/TextKeys.h"
#include "platform/Variants.h"

namespace velto {

namespace {

// A selection's trailing line breaks stay unstyled.
TextRange withoutTrailingBreaks(const QString& text, TextRange range)
{
    // The range must lie inside the text, as at() does not check it in release builds. For
    // "ab\n\n" the range {0, 4} becomes {0, 2}; a range of nothing but breaks shrinks to length 0,
    // which callers test before touching attributes.
    while (range.length > 0 && text.at(range.end() - 1) == u'\n')
        --range.length;
    return range;
}

const QString& styleKey(InlineStyle style)
{
    // With no default case, the compiler can warn when a style is added. Strikethrough leaves the
    // switch, so the function still ends in a return.
    switch (style) {
    case InlineStyle::bold:
        return Keys::bold;
    case InlineStyle::italic:
        return Keys::italic;
    case InlineStyle::underline:
        return TextKeys::underlineStyle;
    case InlineStyle::strikethrough:
        break;
    }
    return TextKeys::strikethroughStyle;
}

// Bold and italic are stored as booleans, underline and strikethrough as the number 1. toggle()
// reads the typing attributes back by the same split, so the two must change together.
QVariant styleOn(InlineStyle style)
{
    return style == InlineStyle::bold || style == InlineStyle::italic ? QVariant(true) : QVariant(1);
}

bool isOn(InlineStyle style, const FormatState& state)
{
    switch (style) {
    case InlineStyle::bold:
        return state.bold;
    case InlineStyle::italic:
        return state.italic;
    case InlineStyle::underline:
        return state.underline;
    case InlineStyle::strikethrough:
        break;
    }
    return state.strike;
}

} // namespace

FormatState EditorTextView::formatState() const
{
    const qsizetype length = m_storage->length();
    if (length == 0)
        return FormatState();
    const TextRange selection = selectedRange();
    // Kind and indent come from the paragraph where the selection starts, even when it runs over
    // several.
    const BlockAttrs attrs = block(paragraphRange(selection.location));
    FormatState state;
    state.kind = attrs.kind;
    state.indent = attrs.indent;
    // Read in place: a selection may be the whole of a long note.
    QStringView plain;
    if (selection.length > 0) {
        // Cut to the text before it is read: in a text of 10 units a selection {8, 5} becomes {8,
        // 2}.
        const qsizetype start = std::clamp<qsizetype>(selection.location, 0, length);
        const TextRange r {start, std::min(selection.end(), length) - start};
        const FormatRuns::Summary runs = FormatRuns::summarize(m_storage->attributedString(), r);
        state.bold = runs.bold;
        state.italic = runs.italic;
        state.underline = runs.underline;
        state.strike = runs.strike;
        state.link = runs.link;
        state.color = runs.color;
        state.highlight = runs.highlight;
        state.typeface = runs.typeface;
        state.typefaceMixed = runs.typefaceMixed;
        plain = QStringView(m_storage->string()).mid(r.location, r.length);
    } else {
        const Attributes& typing = m_typingAttributes;
        state.bold = FormatRuns::isBold(typing);
        state.italic = FormatRuns::isItalic(typing);
        state.underline = FormatRuns::isUnderlined(typing);
        state.strike = FormatRuns::isStruck(typing);
        state.link = FormatRuns::isLinked(typing);
        state.color = Variants::stringOf(typing.value(Keys::color));
        state.highlight = Variants::stringOf(typing.value(Keys::highlight));
        state.typeface = Variants::stringOf(typing.value(Keys::typeface));
        // A bare caret has no characters of its own, so its paragraph decides which script counts.
        const TextRange paragraph = paragraphRange(selection.location);
        plain = QStringView(m_storage->string()).mid(paragraph.location, paragraph.length);
    }
    state.arabicContext = FontChips::hasArabic(plain);
    // True whenever arabicContext is. Text without Arabic letters needs both the right-to-left
    // setting and the second test.
    state.arabicScript = state.arabicContext || (Format::isRTL() && FontChips::isArabicScript(plain, true));
    return state;
}

void EditorTextView::toggle(InlineStyle style)
{
    const TextRange selection = selectedRange();
    const QString& key = styleKey(style);
    if (selection.length > 0) {
        // Settled before the edit begins, from the whole selection, so every part of it gets the
        // same result.
        const bool on = !isOn(style, formatState());
        // No replacement string is passed, as only attributes change and the characters stay.
        if (shouldChangeText(selection, std::nullopt)) {
            const TextRange range = withoutTrailingBreaks(m_storage->string(), selection);
            m_storage->beginEditing();
            if (range.length > 0) {
                if (on)
                    m_storage->addAttribute(range, key, styleOn(style));
                else
                    m_storage->removeAttribute(range, key);
            }
            m_storage->endEditing();
            didChangeText();
            m_undo.setActionName(tr("Format"));
        }
    } else {
        // Read from the typing attributes themselves, because formatState() gives plain defaults
        // for an empty text and a style could then never be switched off there.
        const QVariant value = m_typingAttributes.value(key);
        const bool on = style == InlineStyle::bold || style == InlineStyle::italic
            ? Variants::isTrue(value)
            : Variants::intOf(value).value_or(0) != 0;
        if (on)
            m_typingAttributes.remove(key);
        else
            m_typingAttributes.insert(key, styleOn(style));
    }
    if (onFormatChange)
        onFormatChange();
}

// Sets one string attribute on the selection or on what is typed next; a missing value removes it.
// The action names the undo step, and is used only when selected text was changed.
void EditorTextView::applyNamed(
    const QString& key, const std::optional<QString>& value, const QString& action)
{
    const TextRange selection = selectedRange();
    if (selection.length > 0) {
        if (shouldChangeText(selection, std::nullopt)) {
            const TextRange range = withoutTrailingBreaks(m_storage->string(), selection);
            m_storage->beginEditing();
            if (range.length > 0) {
                if (value)
                    m_storage->addAttribute(range, key, *value);
                else
                    m_storage->removeAttribute(range, key);
            }
            m_storage->endEditing();
            didChangeText();
            m_undo.setActionName(action);
        }
        // Highlights are painted behind the text, not by it.
        m_layout->invalidateDisplay(selection);
    } else {
        if (value)
            m_typingAttributes.insert(key, *value);
        else
            m_typingAttributes.remove(key);
        // The font is derived from the typeface, so it has to be built again here or the next
        // typed text would keep the old one. Block kind, bold and italic go into it, so those
        // survive the change of face.
        if (key == Keys::typeface) {
            const BlockKind kind = block(paragraphRange(selection.location)).kind;
            const std::optional<Typeface> face = value ? Typefaces::fromString(*value) : std::nullopt;
            m_typingAttributes.insert(TextKeys::font,
                QVariant::fromValue(Theme::font(kind, FormatRuns::isBold(m_typingAttributes),
                    FormatRuns::isItalic(m_typingAttributes), false, face)));
            stampTypingFace(selection.location);
        }
    }
    if (onFormatChange)
        onFormatChange();
}

void EditorTextView::chooseTypeface(Typeface face)
{
    // Taken before applyNamed() runs, since the value stored for a face depends on the script at
    // the selection.
    const bool arabicScript = formatState().arabicScript;
    applyNamed(Keys::typeface, FontChips::stored(face, arabicScript, Theme::editorFont(), Theme::arabic()),
        tr("Font"));
}

// Writes the typing typeface onto a paragraph one unit long, such as an empty line holding just
// its break, so the choice stays with the line. In "a\n\nb" a caret at 2 has the paragraph {2, 1}
// and is stamped; at 0 the paragraph is {0, 2} and is left alone.
void EditorTextView::stampTypingFace(qsizetype location, bool amend)
{
    if (m_storage->length() == 0)
        return;
    const TextRange paragraph = paragraphRange(location);
    if (paragraph.length != 1)
        return;
    const auto typing = Variants::stringOf(m_typingAttributes.value(Keys::typeface));
    const auto stored = Variants::stringOf(m_storage->attributes(paragraph.location).value(Keys::typeface));
    // Two missing values count as equal too, so no edit is made when nothing would change.
    if (typing == stored)
        return;
    const auto write = [&](TextStorage& storage) {
        if (typing)
            storage.addAttribute(paragraph, Keys::typeface, *typing);
        else
            storage.removeAttribute(paragraph, Keys::typeface);
    };
    // Amending hands the write to amendLastStep() instead of opening an edit here.
    if (amend) {
        amendLastStep(paragraph, write);
        return;
    }
    m_storage->beginEditing();
    write(*m_storage);
    m_storage->endEditing();
}

} // namespace velto
