/*
 * Carries out the editor's block commands and the keys whose effect depends on the paragraph's
 * block: typing, Return, Tab and the delete keys. A command reads a paragraph's attributes with
 * block(), changes a copy and writes it back inside mutateAttributes. A key handler tries its
 * special cases first, such as a selected object, a rule line or an empty list item, and returns
 * once one applies; otherwise the key does plain insertion or deletion. Follow-up changes go
 * through amendLastStep, so they must come right after the edit they are to be undone with.
 */
#include "app/Editor/BlockShortcuts.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/LinkRules.h"
#include "core/Theme.h"
#include "platform/TextKeys.h"

#include <QScopeGuard>

namespace velto {

namespace {

// Another block, keeping what still makes sense: the indent only between
// list kinds, the tick only from check to check, the media always.
BlockAttrs withKind(const BlockAttrs& old, BlockKind kind)
{
    // A ticked check item at indent 2 turned into a bullet keeps its indent but loses the tick;
    // turned into body text it loses both.
    BlockAttrs out = old;
    if (!(BlockKinds::isList(old.kind) && BlockKinds::isList(kind)))
        out.indent = 0;
    out.checked = kind == BlockKind::check && old.kind == BlockKind::check && old.checked;
    out.kind = kind;
    return out;
}

} // namespace

// MARK: Block commands

void EditorTextView::toggleBlock(BlockKind kind)
{
    // One paragraph of another kind is enough to give the whole selection the kind asked for. With
    // a bullet and a body paragraph selected, the first bullet command makes both bullets and the
    // second makes both body text.
    for (const TextRange& paragraph : paragraphRanges(selectedRange())) {
        if (block(paragraph).kind != kind) {
            setBlock(kind);
            return;
        }
    }
    setBlock(paragraphRanges(selectedRange()).isEmpty() ? kind : BlockKind::body);
}

void EditorTextView::setBlock(BlockKind kind)
{
    const QList<TextRange> paragraphs = paragraphRanges(selectedRange());
    if (paragraphs.isEmpty())
        return;
    // Each paragraph's own attributes are read, so items at different indents keep them.
    // Attributes do not alter the text's length, so the ranges gathered above stay valid
    // throughout the loop.
    mutateAttributes(paragraphs, tr("Style"), [&](TextStorage& storage) {
        for (const TextRange& paragraph : paragraphs)
            storage.addAttributes(paragraph, withKind(block(paragraph), kind).attributes());
    });
    if (onFormatChange)
        onFormatChange();
}

void EditorTextView::changeIndent(int delta)
{
    QList<TextRange> items;
    // Paragraphs that are not list items are left out, so a mixed selection indents just its
    // items.
    for (const TextRange& paragraph : paragraphRanges(selectedRange())) {
        if (BlockKinds::isList(block(paragraph).kind))
            items.append(paragraph);
    }
    if (items.isEmpty())
        return;
    mutateAttributes(items, delta < 1 ? tr("Outdent") : tr("Indent"), [&](TextStorage& storage) {
        for (const TextRange& item : items) {
            BlockAttrs attrs = block(item);
            // The limit applies to each item by itself: with items at indents 0 and 1, an outdent
            // leaves both at 0.
            attrs.indent = std::clamp<qint64>(attrs.indent + delta, 0, Theme::maxIndent);
            storage.addAttributes(item, attrs.attributes());
        }
    });
    if (onFormatChange)
        onFormatChange();
}

void EditorTextView::toggleCheck(TextRange paragraph)
{
    BlockAttrs attrs = block(paragraph);
    if (attrs.kind != BlockKind::check)
        return;
    const bool was = attrs.checked;
    attrs.checked = !was;
    mutateAttributes({paragraph}, was ? tr("Uncheck") : tr("Check"),
        [&](TextStorage& storage) { storage.addAttributes(paragraph, attrs.attributes()); });
    // The tick is read back from the storage, so nothing is animated if the change did not take
    // effect.
    if (block(paragraph).checked != was)
        m_layout->animateCheck(paragraph, !was);
}

std::optional<TextRange> EditorTextView::checkboxParagraph(QPointF point)
{
    if (m_storage->length() == 0)
        return std::nullopt;
    const QPointF at = toContainer(point);
    // characterAt gives a paragraph even for a point beside its text, so being in that paragraph
    // is not enough; the box has to be hit as well.
    const TextRange paragraph = paragraphRange(m_layout->characterAt(at).index);
    const auto box = m_layout->checkboxRect(paragraph);
    // The box is widened by 7 on every side to make it easier to hit: a point 5 to its left still
    // counts, one 8 away does not.
    if (box && box->adjusted(-7, -7, 7, 7).contains(at))
        return paragraph;
    return std::nullopt;
}

// MARK: Typing

void EditorTextView::insertTyped(const QString& text)
{
    // Typing over a selected object would replace it, so the caret first moves to below it and the
    // text goes there.
    if (const auto object = selectedObjectParagraph())
        moveCaretBelow(*object);
    // A space can complete a rule line or a block shortcut. In either case the handler ends here
    // and the space itself is not inserted.
    if (text == u" ") {
        if (convertRuleLine())
            return;
        if (selectedRange().length == 0 && applyMarkdownShortcut())
            return;
    }
    // Code is taken as typed: no correction, no curled quotes, no dashes.
    const bool code = m_spelling->isTypingCode();
    const TextRange selection = selectedRange();
    // A mark typed after a word ends it, unless letters follow: then it
    // splits a word still being written.
    const QString& before = m_storage->string();
    // Worked out before the insertion, while the selection still points between the word and what
    // follows. Apostrophes, straight or curled, and combining marks do not count, as they can be
    // part of a word.
    const bool endsWord = !code && text.size() == 1 && !text[0].isLetterOrNumber() && !text[0].isMark()
        && text != u"'" && text[0] != QChar(0x2019) && selection.length == 0
        && !(selection.location < before.size() && before[selection.location].isLetterOrNumber());
    // After "a-" a second hyphen gives "a—" and a third gives "a---". A fourth finds two hyphens
    // before it, matches neither case below and is inserted plainly.
    if (m_spelling->isSmartPunctuation() && !code && text == u"-" && selection.length == 0
        && selection.location > 0 && !m_spelling->isCode(selection.location - 1)) {
        const QString& s = m_storage->string();
        const qsizetype before = selection.location - 1;
        // Two hyphens make a dash; a third takes it back, so a line of
        // hyphens stays one, in any kind of paragraph.
        if (s[before] == QChar(0x2014) && m_spelling->isSmartDash(before)) {
            typed({before, 1}, QStringLiteral("---"));
            return;
        }
        if (s[before] == u'-' && !(before > 0 && s[before - 1] == u'-')) {
            // The dash is recorded only if the edit went through. A later hyphen takes back
            // recorded dashes alone, so one that was typed as a dash stays.
            if (typed({before, 1}, QStringLiteral("\u2014")))
                m_spelling->addSmartDash(before);
            return;
        }
    }
    // Looked up before the space goes in, because the search runs back from the caret and would
    // stop at that space at once.
    const std::optional<DetectedLink> found
        = text == u" " || text == u"\t" ? detectedLink() : std::nullopt;
    insertText(code ? text : m_spelling->substituted(text));
    // Has to follow the insertion directly, since it amends the last undo step.
    linkDetected(found);
    // After the mark, so that one undo puts back exactly what was typed.
    if (endsWord)
        m_spelling->correctWordBefore(selection.location);
}

std::optional<EditorTextView::DetectedLink> EditorTextView::detectedLink() const
{
    const TextRange selection = selectedRange();
    if (!automaticLinkDetection || !m_editable || selection.length > 0)
        return std::nullopt;
    const qsizetype caret = selection.location;
    const qsizetype start = paragraphRange(caret).location;
    const QString& text = m_storage->string();
    qsizetype from = caret;
    // Goes back to the start of the word: a space, an object's character or the paragraph's start
    // ends the search.
    while (from > start && !text[from - 1].isSpace() && text[from - 1] != QChar(Codec::objectUnit))
        --from;
    const std::optional<LinkRules::Detected> found = LinkRules::detected(QStringView(text).mid(from, caret - from));
    if (!found)
        return std::nullopt;
    // The offset found counts from the word's start: with from at 10, an offset of 1 and a length
    // of 8 give the range 11 to 19.
    const TextRange range {from + found->offset, found->length};
    // An address the user already linked, or left unlinked on purpose, is theirs.
    for (qsizetype i = range.location; i < range.end(); ++i)
        if (link(i))
            return std::nullopt;
    // The matched text travels with the range so that linkDetected() can check that it is still
    // there after the edit.
    return DetectedLink {range, text.mid(range.location, range.length), found->url};
}

void EditorTextView::linkDetected(const std::optional<DetectedLink>& found)
{
    // The range was measured before the edit. If the text there is no longer the same, for
    // instance because the edit changed it, no link is set.
    if (!found || found->range.end() > m_storage->length()
        || m_storage->string().mid(found->range.location, found->range.length) != found->text)
        return;
    // Joins the step that typed the space, so one undo takes both back.
    amendLastStep(found->range, [&](TextStorage& storage) {
        storage.addAttribute(found->range, TextKeys::link, Codec::linkValue(found->url));
    });
}

// Turns what stands between the paragraph's start and the caret into a block kind when it is a
// known shortcut. It runs before the space is inserted, and false tells insertTyped() to go on and
// insert it.
bool EditorTextView::applyMarkdownShortcut()
{
    if (!m_editable)
        return false;
    const qsizetype caret = selectedRange().location;
    const TextRange paragraph = paragraphRange(caret);
    const qsizetype start = paragraph.location;
    // There must be something before the caret, and no more than the longest shortcut, so that an
    // ordinary space in running text costs no lookup.
    if (!(start < caret && caret - start <= BlockShortcuts::maxLength))
        return false;
    const BlockAttrs current = block(paragraph);
    const bool inList = BlockKinds::isList(current.kind);
    if (!(inList || current.kind == BlockKind::body || current.kind == BlockKind::title))
        return false;
    // Asks for the text as typed, since smart punctuation may have put other characters into the
    // storage.
    const auto result = BlockShortcuts::lookup(m_spelling->typedText({start, caret - start}));
    // A list item only turns into another kind of list item.
    if (!result || (inList && !BlockKinds::isList(result->kind)))
        return false;
    // Just the text after the caret is kept, with its attributes, so the shortcut's characters
    // drop out when the paragraph is replaced.
    AttributedString rest = m_storage->substring({caret, paragraph.end() - caret});
    const BlockAttrs attrs(result->kind, inList ? current.indent : 0, result->checked);
    rest.addAttributes({0, rest.length()}, attrs.attributes());
    replace(paragraph, rest, {start, 0});
    // Set after replace(), so that the name goes to the step which that call made.
    m_undo.setActionName(tr("Style"));
    if (onFormatChange)
        onFormatChange();
    return true;
}

// MARK: List-aware keys

void EditorTextView::insertNewline()
{
    if (const auto object = selectedObjectParagraph()) {
        moveCaretBelow(*object);
        return;
    }
    if (convertRuleLine())
        return;
    const std::optional<DetectedLink> found = detectedLink();
    // Runs on each return below, so the link is set after the line break is in, whichever branch
    // inserted it.
    const auto detect = qScopeGuard([&] { linkDetected(found); });
    const TextRange selection = selectedRange();
    if (selection.length > 0 || m_storage->length() == 0) {
        insertText(QStringLiteral("\n"));
        return;
    }
    const qsizetype caret = selection.location;
    const TextRange paragraph = paragraphRange(caret);
    const BlockAttrs attrs = block(paragraph);
    // An empty item steps out: one level, then out of the list. An empty
    // line under code that ends its block leaves the block rather than stay in it.
    const bool endsCode = attrs.kind == BlockKind::mono && paragraph.location > 0
        && block(paragraphRange(paragraph.location - 1)).kind == BlockKind::mono
        && (paragraph.end() >= m_storage->length()
            || block(paragraphRange(paragraph.end())).kind != BlockKind::mono);
    // A length of 1 is a paragraph with nothing but its line end. An empty item at indent 2 takes
    // three presses to become body text: to 1, to 0, then out of the list.
    if (paragraph.length == 1
        && (BlockKinds::isList(attrs.kind) || attrs.kind == BlockKind::quote || endsCode)) {
        if (attrs.indent < 1)
            setBlock(BlockKind::body);
        else
            changeIndent(-1);
        return;
    }
    // The line break is typed with the current paragraph's block attributes, so both halves start
    // out with the same block; the exceptions are put right below.
    Attributes typing = m_typingAttributes;
    typing.insert(attrs.attributes());
    m_typingAttributes = typing;
    if (!typed(selection, QStringLiteral("\n")))
        return;

    BlockAttrs next = attrs;
    // Return at the end of a heading starts a line with the default block and without the
    // heading's typeface. In the middle of a heading both halves stay headings.
    if (BlockKinds::isHeading(attrs.kind) && caret >= paragraph.end() - 1) {
        next = BlockAttrs();
        m_typingAttributes.remove(Keys::typeface);
    } else if (attrs.kind == BlockKind::check) {
        // Splitting a ticked item leaves the new one unticked.
        next.checked = false;
    }
    // After typing, the caret is in the new paragraph. Its block is amended into the same step, so
    // one undo takes back the break and the change of block together.
    const TextRange below = paragraphRange(m_active.index);
    if (block(below) != next)
        amendLastStep(below, [&](TextStorage& storage) { storage.addAttributes(below, next.attributes()); });
    stampTypingFace(m_active.index, true);
    // A new line never starts bold, italic or linked.
    for (const QString& key : {Keys::bold, Keys::italic, TextKeys::link})
        m_typingAttributes.remove(key);
    if (onFormatChange)
        onFormatChange();
}

void EditorTextView::insertTab()
{
    // The paragraph where the selection starts decides between indenting and a tab character. When
    // it is a list item, changeIndent() moves every list item in the selection.
    if (BlockKinds::isList(block(paragraphRange(selectedRange().location)).kind))
        changeIndent(+1);
    else
        insertText(QStringLiteral("\t"));
}

void EditorTextView::insertBacktab()
{
    // Outside a list the key does nothing.
    if (BlockKinds::isList(block(paragraphRange(selectedRange().location)).kind))
        changeIndent(-1);
}

void EditorTextView::deleteBackward()
{
    // Right after a correction the key takes it back.
    if (m_spelling->revertCorrection())
        return;
    // An object selected as a whole is removed with its paragraph handling, not as a plain
    // character.
    if (const auto object = selectedObjectParagraph()) {
        removeObject(*object);
        return;
    }
    const TextRange selection = selectedRange();
    const qsizetype caret = selection.location;
    // Away from a paragraph's start there is nothing about blocks to decide. What follows holds
    // for a bare caret at the start of a paragraph.
    if (selection.length > 0 || m_storage->length() == 0 || caret != paragraphRange(caret).location) {
        standardDeleteBackward();
        return;
    }
    const BlockAttrs attrs = block(paragraphRange(caret));
    // Each press undoes one thing: first the indent, then the block, then the line break. A bullet
    // at indent 1 becomes one at 0, then body text, and the third press joins it to the line
    // above.
    if (BlockKinds::isList(attrs.kind) && attrs.indent > 0) {
        changeIndent(-1);
        return;
    }
    if (attrs.kind != BlockKind::body) {
        setBlock(BlockKind::body);
        return;
    }
    if (caret == 0)
        return;
    const TextRange above = paragraphRange(caret - 1);
    // An object above is selected, not deleted, so the next press meets it as the selected object.
    if (objectKind(above)) {
        setSelectedRange({above.location, 1});
        return;
    }
    // The joined paragraph takes the upper one's block, unless that one was empty.
    const BlockAttrs upper = block(above);
    // The range above was measured before the deletion. A length of 1 or less means the upper line
    // was empty, and the lower paragraph then keeps its own block.
    if (!standardDeleteBackward() || above.length <= 1)
        return;
    const TextRange joined = paragraphRange(above.location);
    // The joined paragraph can hold two blocks' attributes, so the upper one is written over the
    // whole of it within the deletion's step.
    if (block(joined) != upper)
        amendLastStep(
            joined, [&](TextStorage& storage) { storage.addAttributes(joined, upper.attributes()); });
}

void EditorTextView::deleteForward()
{
    if (const auto object = selectedObjectParagraph()) {
        removeObject(*object);
        return;
    }
    const TextRange selection = selectedRange();
    if (selection.length > 0) {
        standardDeleteForward();
        return;
    }
    const qsizetype caret = selection.location;
    const qsizetype length = m_storage->length();
    if (caret < length) {
        const TextRange paragraph = paragraphRange(caret);
        const qsizetype end = paragraph.end();
        // end == caret + 1 means that only the line end lies ahead. Deleting it would join the
        // object's paragraph to this one, so the object is selected instead.
        if (end == caret + 1 && end < length && objectKind(paragraphRange(end))) {
            setSelectedRange({end, 1});
            return;
        }
        // The same joining as in deleteBackward(), seen from the upper paragraph: its block wins
        // unless it was empty. The first test keeps the text's last line end out.
        if (caret < length - 1 && end == caret + 1) {
            const BlockAttrs attrs = block(paragraph);
            if (!standardDeleteForward() || paragraph.length <= 1)
                return;
            const TextRange joined = paragraphRange(paragraph.location);
            if (block(joined) != attrs)
                amendLastStep(
                    joined, [&](TextStorage& storage) { storage.addAttributes(joined, attrs.attributes()); });
            return;
        }
    }
    // The last paragraph end is never deleted, so the last block stays.
    standardDeleteForward();
}

void EditorTextView::deleteWordBackward()
{
    const TextRange selection = selectedRange();
    const qsizetype caret = selection.location;
    const TextRange paragraph = paragraphRange(caret);
    // With a selection, at a paragraph's start or in an object's paragraph there is no word to
    // delete, and the plain key's rules apply.
    if (selection.length > 0 || caret == paragraph.location || objectKind(paragraph)) {
        deleteBackward();
        return;
    }
    // The word is cut off at the paragraph's start, so the line break above is never swallowed.
    const qsizetype from = std::max(wordBoundary(caret, false), paragraph.location);
    // A step of its own, so one undo brings back just this word.
    m_undo.breakCoalescing();
    typed({from, caret - from}, QString());
    m_undo.breakCoalescing();
}

void EditorTextView::deleteWordForward()
{
    const TextRange selection = selectedRange();
    const qsizetype caret = selection.location;
    const TextRange paragraph = paragraphRange(caret);
    if (selection.length > 0 || caret + 1 >= paragraph.end() || objectKind(paragraph)) {
        deleteForward();
        return;
    }
    // Stops before the line end: in "one two\n", starting at 0, the paragraph ends at 8, so the
    // deletion reaches no further than 7.
    const qsizetype to = std::min(wordBoundary(caret, true), paragraph.end() - 1);
    // Closed off on both sides, so the deletion merges with neither the typing before it nor the
    // typing after it.
    m_undo.breakCoalescing();
    typed({caret, to - caret}, QString());
    m_undo.breakCoalescing();
}

} // namespace velto
