#pragma once

#include "core/Document.h"

#include <QString>
#include <QStringList>

// What a reference CommonMark reader shows of Markdown, and what the export
// promises it shows of a document, in one form, so the two compare line by line.
namespace velto::test::CommonMark {

struct Reading {
    // Block styles: bold, italic, underline, code and links; otherwise text only.
    bool styles = true;
    // Characters left out of every text on both sides: "~" and "=" for
    // strikethrough and highlight, which CommonMark does not have and so shows
    // as the characters that mark them.
    QString ignored;
};

// One line per block the reader shows: the kind, the list depth as indent, a
// numbered item's number, a check box, and the text as runs (`describe`).
QStringList shownBlocks(const QString& markdown, const Reading& reading = {});
// The same of a document, as its Markdown export promises: no media or empty
// paragraphs, text without white space at its ends, a list item nested at most
// one level below the item it follows, numbers as the document counts them.
QStringList heldBlocks(const RichDocument& document, const Reading& reading = {});

// The words a reader shows, in order, and the words a document holds.
QStringList shownWords(const QString& markdown);
QStringList heldWords(const RichDocument& document);

// Where two word lists part, with a few words around; empty when they do not.
std::string wordsApart(const QStringList& actual, const QStringList& expected);

// The document as importing its Markdown export gives it back: without what
// Markdown cannot carry (media, colours, typefaces but code, highlight colours,
// underline under links, styles on white space at a run's edges, white space
// at a paragraph's ends) and with list items nested as the export nests them.
RichDocument exportable(const RichDocument& document);

// What the reader shows of a file from outside, in the pieces an import must
// keep whole. Texts are flattened (`flat`).
struct Original {
    // Each paragraph and heading, in pieces where a hard break parts it.
    struct Block {
        QStringList pieces;
        // A table of pipes, which CommonMark reads as one paragraph.
        bool table = false;
    };
    QList<Block> blocks;
    // Every item of an ordered list, with the number the reader gives it and
    // the text it starts with (empty when it starts with another block).
    struct Item {
        int number = 0;
        QString text;
    };
    QList<Item> numberedItems;
    // The lines of every code block, fenced or indented, wherever it stands.
    QList<QStringList> codeBlocks;
    // HTML blocks of preformatted text, as written.
    QStringList preformatted;
    // The words of every paragraph and heading.
    QStringList words;
};

Original readOriginal(const QString& markdown);

// The number the export gives each paragraph: 0 for all but numbered items.
QList<int> exportedNumbers(const RichDocument& document);

// Text as both sides compare it: white space collapsed, and without the "~"
// and "=" of strikethrough and highlight, which CommonMark shows as text.
QString flat(const QString& text);

} // namespace velto::test::CommonMark
