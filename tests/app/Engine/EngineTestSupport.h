#pragma once

#include "app/Engine/EditingEngine.h"
#include "core/Codec.h"
#include "core/NoteTextStorage.h"
#include "support/NoteTextEdits.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velto {

inline std::ostream& operator<<(std::ostream& os, const TextPosition& position)
{
    return os << position.index << (position.affinity == Affinity::upstream ? " upstream" : " downstream");
}

inline std::ostream& operator<<(std::ostream& os, const TextRange& range)
{
    return os << '{' << range.location << ", " << range.length << '}';
}

} // namespace velto

namespace velto::test {

inline Paragraph para(BlockKind kind, const QString& text, qint64 indent = 0, bool checked = false)
{
    return Paragraph(kind, indent, checked, text.isEmpty() ? QList<Run> {} : QList<Run> {Run(text)});
}

inline Paragraph para(BlockKind kind, QList<Run> runs)
{
    return Paragraph(kind, 0, false, std::move(runs));
}

// A text for an engine of its own, as an open note makes it: an empty title line.
inline EditingEngine::Text freshText()
{
    return {test::noteText(Codec::attributed(RichDocument::empty())), std::make_shared<EditUndoManager>()};
}

// Puts paragraphs in place of an engine's whole text, as its open note
// puts a stored version in: a change of kind reloaded, none of the engine's.
template <typename Text> void load(Text& storage, const QList<Paragraph>& paragraphs)
{
    test::writable(storage).replaceAll(
        Codec::attributed(RichDocument(paragraphs)), {TextStorage::Change::Kind::reloaded});
}

// One paragraph a line as "kind[indent][x]:text", "|" the caret and "["
// "]" the selection; a divider is "rule:".
inline QString describe(const EditingEngine& engine)
{
    const QString& s = engine.textStorage().string();
    const TextRange selection = engine.selectedRange();
    QStringList lines;
    for (qsizetype start = 0; start < s.size();) {
        const TextRange p = engine.paragraphRange(start);
        const BlockAttrs attrs = engine.block(p);
        QString line = BlockKinds::toString(attrs.kind);
        if (attrs.indent > 0)
            line += QString::number(attrs.indent);
        if (attrs.checked)
            line += u'x';
        line += u':';
        for (qsizetype i = p.location; i < p.end(); ++i) {
            if (selection.length == 0 && i == selection.location)
                line += u'|';
            if (selection.length > 0 && i == selection.location)
                line += u'[';
            if (selection.length > 0 && i == selection.end())
                line += u']';
            if (i < p.end() - 1 && s[i] != QChar(Codec::objectUnit))
                line += s[i];
        }
        lines.append(line);
        start = p.end();
    }
    return lines.join(u'\n');
}

// Keys as the view hands them to the engine: ⏎ Return, ⇥ Tab, ⇤ Shift-Tab,
// ⌫ Backspace, ⌦ Delete, ^ holds Ctrl for the next key; anything else is typed.
inline void press(EditingEngine& engine, const QString& keys)
{
    bool ctrl = false;
    for (const QChar c : keys) {
        switch (c.unicode()) {
        case u'^':
            ctrl = true;
            continue;
        case u'⏎':
            engine.insertNewline();
            break;
        case u'⇥':
            engine.insertTab();
            break;
        case u'⇤':
            engine.insertBacktab();
            break;
        case u'⌫':
            ctrl ? engine.deleteWordBackward() : engine.deleteBackward();
            break;
        case u'⌦':
            ctrl ? engine.deleteWordForward() : engine.deleteForward();
            break;
        default:
            engine.insertTyped(QString(c));
        }
        ctrl = false;
    }
}

// Loads a note written as describe() writes it, with no undo to take back.
inline void load(EditingEngine& engine, const QString& notation)
{
    QList<Paragraph> paragraphs;
    qsizetype offset = 0, caret = 0, from = -1, to = -1;
    for (const QString& line : notation.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        QString head = line.left(colon);
        const bool checked = head.endsWith(u'x');
        if (checked)
            head.chop(1);
        qsizetype digits = 0;
        while (digits < head.size() && head[head.size() - 1 - digits].isDigit())
            ++digits;
        const qint64 indent = head.right(digits).toLongLong();
        const BlockKind kind = *BlockKinds::fromString(head.left(head.size() - digits));
        const bool object = BlockKinds::isObject(kind);
        QString text;
        for (const QChar c : line.mid(colon + 1)) {
            const qsizetype at = offset + (object ? (c == u']' ? 1 : 0) : text.size());
            if (c == u'|')
                caret = at;
            else if (c == u'[')
                from = at;
            else if (c == u']')
                to = at;
            else
                text += c;
        }
        paragraphs.append(object
                ? Paragraph::rule()
                : Paragraph(kind, indent, checked,
                    text.isEmpty() ? QList<velto::Run> {} : QList<velto::Run> {velto::Run(text)}));
        offset += (object ? 1 : text.size()) + 1;
    }
    load(engine.textStorage(), paragraphs);
    engine.undoManager().removeAll();
    engine.setSelectedRange(from >= 0 ? TextRange {from, to - from} : TextRange {caret, 0});
}

} // namespace velto::test
