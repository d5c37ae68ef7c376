#pragma once

#include "core/NoteMarkdown.h"

#include <optional>

// What one line of Markdown opens, for the two block readers: the note file's,
// which keeps every line to itself, and that of files from outside, which
// reads wrapped prose, lists and code as other Markdown readers do.
namespace velto::NoteMarkdown::Lines {

bool isBlank(QStringView line);
// Without spaces and tabs at either end.
QStringView trimEdges(QStringView units);
qsizetype runLength(QStringView line, qsizetype from, QChar c);

// The underline character of a setext heading.
std::optional<QChar> isSetext(QStringView line);
bool isRule(QStringView line);

struct Fence {
    QChar ch;
    qsizetype length;
    // Spaces before it, taken off each line of code up to this many.
    qsizetype indent;
};

std::optional<Fence> openingFence(QStringView line);
bool closesFence(QStringView line, const Fence& fence);

std::optional<Paragraph> heading(QStringView line);

// A line of text that starts a paragraph: a quote, a list item or, with its
// kind left at body, an ordinary line.
struct TextLine {
    BlockKind kind = BlockKind::body;
    qint64 indent = 0;
    bool checked = false;
    QStringView text;
    // The number written before a numbered item's text.
    qint64 number = 0;
};

std::optional<TextLine> quote(QStringView line);

struct ListLine {
    BlockKind kind = BlockKind::bullet;
    // Leading spaces count one column, tabs two.
    qsizetype width = 0;
    // Where the text would start after the marker and one space.
    qsizetype column = 0;
    // The value of a digit marker.
    qint64 number = 0;
    // "-", "*" or "+", or the "." or ")" after the digits.
    QChar marker;
    QStringView text;
};

std::optional<ListLine> listLine(QStringView line);
// The item as a note file reads it: a check box makes it a check item, and
// every two columns of indentation one level.
TextLine listText(const ListLine& item);

// A line that is only a link or image to an attachment of the note.
std::optional<Paragraph> mediaLine(QStringView line);

} // namespace velto::NoteMarkdown::Lines
