/*
 * Reads and changes the character formatting at the selection or the caret. With a selection,
 * changes go to the storage inside an edit group; at a caret they go to the engine's typing
 * attributes, which are copied, altered and set back. Both paths end by telling the engine that
 * the format changed. state() gives the combined format that toggle and chooseTypeface decide by,
 * and it remembers its last answer for a selection until the text, its revision, the selection or
 * the layout direction differs.
 */
#include "app/Editor/TextFormatter.h"
#include "app/Editor/EditorTextView.h"
#include "app/Model/Format.h"
#include "core/FontChips.h"
#include "core/Theme.h"
#include "platform/Keys.h"
#include "platform/Variants.h"

namespace velto {

namespace {

// Units read on each side of the caret to tell the script there.
constexpr qsizetype contextReach = 4096;

// A selection's trailing line breaks stay unstyled.
TextRange withoutTrailingBreaks(const QString& text, TextRange range)
{
    // The range must lie within the text. "ab\n\n" shrinks from 4 to 2, and a selection of nothing
    // but line breaks shrinks to 0, which callers must take as nothing to style.
    while (range.length > 0 && text.at(range.end() - 1) == u'\n')
        --range.length;
    return range;
}

const QString& styleKey(InlineStyle style)
{
    switch (style) {
    case InlineStyle::bold:
        return Keys::bold;
    case InlineStyle::italic:
        return Keys::italic;
    case InlineStyle::underline:
        return Keys::underlineStyle;
    case InlineStyle::strikethrough:
        break;
    }
    return Keys::strikethroughStyle;
}

// Bold and italic are stored as booleans, underline and strikethrough as numbers. toggle reads the
// typing attributes back by the same split, so the two must change together.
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

TextFormatter::TextFormatter(EditorTextView& view, EditingEngine& engine)
    : m_view(view)
    , m_engine(engine)
{
    // Another text may come to stand where the last one was, at the same revision.
    m_attached
        = QObject::connect(&engine, &EditingEngine::textAttached, &engine, [this] { m_lastRead.reset(); });
}

TextFormatter::~TextFormatter()
{
    // The connection's context is the engine, not this object, while its lambda holds `this`. Left
    // connected, it would write to a destroyed formatter when the engine next attaches a text.
    QObject::disconnect(m_attached);
}

FormatState TextFormatter::state() const
{
    const NoteTextStorage& storage = m_engine.textStorage();
    const qsizetype length = storage.length();
    if (length == 0)
        return FormatState();
    const TextRange selection = m_engine.selectedRange();
    // Only selections are answered from the last read. At a caret the state comes from the typing
    // attributes, which none of the values compared here would show to have changed.
    if (selection.length > 0 && m_lastRead && m_lastRead->text == &storage
        && m_lastRead->revision == storage.revision() && m_lastRead->selection == selection
        && m_lastRead->rtl == Format::isRTL())
        return m_lastRead->state;
    // Kind and indent are those of the paragraph where the selection starts, even when it runs
    // over several.
    const BlockAttrs attrs = m_engine.block(m_engine.paragraphRange(selection.location));
    FormatState state;
    state.kind = attrs.kind;
    state.indent = attrs.indent;
    // Read in place: a selection may be the whole of a long note.
    QStringView plain;
    if (selection.length > 0) {
        // Keeps the range inside the text: a selection of 10 from 5 in a text of 8 is read as 3
        // from 5.
        const qsizetype start = std::clamp<qsizetype>(selection.location, 0, length);
        const TextRange r {start, std::min(selection.end(), length) - start};
        const FormatRuns::Summary runs = FormatRuns::summarize(storage.attributedString(), r);
        state.bold = runs.bold;
        state.italic = runs.italic;
        state.underline = runs.underline;
        state.strike = runs.strike;
        state.link = runs.link;
        state.color = runs.color;
        state.highlight = runs.highlight;
        state.typeface = runs.typeface;
        state.typefaceMixed = runs.typefaceMixed;
        plain = QStringView(storage.string()).mid(r.location, r.length);
    } else {
        const Attributes typing = m_engine.typingAttributes();
        state.bold = FormatRuns::isBold(typing);
        state.italic = FormatRuns::isItalic(typing);
        state.underline = FormatRuns::isUnderlined(typing);
        state.strike = FormatRuns::isStruck(typing);
        state.link = FormatRuns::isLinked(typing);
        state.color = Variants::stringOf(typing.value(Keys::color));
        state.highlight = Variants::stringOf(typing.value(Keys::highlight));
        state.typeface = Variants::stringOf(typing.value(Keys::typeface));
        // The script around the caret: a paragraph may be megabytes long, and
        // this is read again on every key.
        const TextRange paragraph = m_engine.paragraphRange(selection.location);
        // For a caret at 10,000 in a paragraph from 0 to 50,000, this reads 5,904 to 14,096. The
        // window never leaves the paragraph, so its neighbours do not sway the script.
        const qsizetype from = std::max(paragraph.location, selection.location - contextReach);
        const qsizetype to = std::min(paragraph.end(), selection.location + contextReach);
        plain = QStringView(storage.string()).mid(from, std::max<qsizetype>(to - from, 0));
    }
    // arabicContext rests on the text alone; arabicScript may also hold in a right-to-left layout
    // where hasArabic finds nothing.
    state.arabicContext = FontChips::hasArabic(plain);
    state.arabicScript = state.arabicContext || (Format::isRTL() && FontChips::isArabicScript(plain, true));
    if (selection.length > 0)
        m_lastRead = Read {&storage, storage.revision(), selection, Format::isRTL(), state};
    return state;
}

void TextFormatter::toggle(InlineStyle style)
{
    const TextRange selection = m_engine.selectedRange();
    const QString& key = styleKey(style);
    if (selection.length > 0) {
        // Decided once for the whole selection, before the edit group opens, so each part of it
        // ends up the same way, on or off.
        const bool on = !isOn(style, state());
        EditingEngine::EditGroup group(
            m_engine, TextStorage::Change::Kind::typed, EditorTextView::tr("Format"));
        group.mutate({selection}, [&](NoteTextStorage::Batch& storage) {
            const TextRange range = withoutTrailingBreaks(storage.text().string(), selection);
            if (range.length > 0) {
                if (on)
                    storage.addAttribute(range, key, styleOn(style));
                else
                    storage.removeAttribute(range, key);
            }
        });
    } else {
        Attributes typing = m_engine.typingAttributes();
        const QVariant value = typing.value(key);
        // A missing number counts as 0, so a style that was never set is off and gets turned on.
        const bool on = style == InlineStyle::bold || style == InlineStyle::italic
            ? Variants::isTrue(value)
            : Variants::intOf(value).value_or(0) != 0;
        if (on)
            typing.remove(key);
        else
            typing.insert(key, styleOn(style));
        m_engine.setTypingAttributes(typing);
    }
    m_engine.formatDidChange();
}

// Sets the key to the value, or removes the key when there is none, so that the text goes back to
// having no choice of its own.
void TextFormatter::apply(const QString& key, const std::optional<QString>& value, const QString& action)
{
    const TextRange selection = m_engine.selectedRange();
    if (selection.length > 0) {
        {
            // The inner block closes the edit group before the display is invalidated and the
            // format change announced.
            EditingEngine::EditGroup group(m_engine, TextStorage::Change::Kind::typed, action);
            group.mutate({selection}, [&](NoteTextStorage::Batch& storage) {
                const TextRange range = withoutTrailingBreaks(storage.text().string(), selection);
                if (range.length > 0) {
                    if (value)
                        storage.addAttribute(range, key, *value);
                    else
                        storage.removeAttribute(range, key);
                }
            });
        }
        // Highlights are painted behind the text, not by it.
        m_view.layoutManager().invalidateDisplay(selection);
    } else {
        Attributes typing = m_engine.typingAttributes();
        if (value)
            typing.insert(key, *value);
        else
            typing.remove(key);
        // The typeface key does not alter the font stored beside it, so the font is rebuilt from
        // the block's kind, the bold and italic already in the typing attributes, and the new
        // face. Removing the typeface, or a name that is not recognised, passes no face.
        if (key == Keys::typeface) {
            const BlockKind kind = m_engine.block(m_engine.paragraphRange(selection.location)).kind;
            const std::optional<Typeface> face = value ? Typefaces::fromString(*value) : std::nullopt;
            typing.insert(Keys::font,
                QVariant::fromValue(Theme::font(
                    kind, FormatRuns::isBold(typing), FormatRuns::isItalic(typing), false, face)));
        }
        m_engine.setTypingAttributes(typing);
        // Called after the typing attributes are set, so the engine already holds the new face by
        // then.
        if (key == Keys::typeface)
            m_engine.stampTypingFace(action);
    }
    m_engine.formatDidChange();
}

void TextFormatter::chooseTypeface(Typeface face)
{
    // The script is read before the change, since what is stored for a face depends on whether the
    // text around is Arabic.
    const bool arabicScript = state().arabicScript;
    apply(Keys::typeface, FontChips::stored(face, arabicScript, Theme::editorFont(), Theme::arabic()),
        EditorTextView::tr("Font"));
}

} // namespace velto
