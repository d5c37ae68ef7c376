#pragma once

#include <QString>
#include <QStringList>

// Markdown from outside beside what it becomes: the file is imported as a note,
// the note exported as Markdown, and the reference CommonMark reader reads both
// the file and the export. What the reader shows of the file and not of the
// export is what the import lost or moved. Links written as HTML tags count as
// links, and raised or lowered text reads as the import writes it ("2^64"), so
// that a loss of meaning shows as a word lost. The note is also checked against
// its own export (list depths), its note file and a second export.
namespace velto::test {

struct Comparison {
    qint64 files = 0;
    qint64 words = 0;
    qint64 wordsLost = 0;
    qint64 blocks = 0;
    // Found, but before a block that comes earlier in the file.
    qint64 blocksMoved = 0;
    // Not found whole: joined with another, split or changed.
    qint64 blocksChanged = 0;
    qint64 links = 0;
    qint64 linksLost = 0;
    qint64 numberedItems = 0;
    qint64 itemsRenumbered = 0;
    // No longer numbered items at all.
    qint64 itemsUnnumbered = 0;
    qint64 codeBlocks = 0;
    // Joined, split, emptied or otherwise not kept line for line.
    qint64 codeChanged = 0;
    // "[label]: destination" lines that show as text after the import.
    qint64 definitionsShown = 0;
    // List items of the note, and those the reader takes for another depth
    // than the note holds, or not for an item at all.
    qint64 items = 0;
    qint64 itemsAtOtherDepth = 0;
    // Items deeper than any item before them that is still open, as after
    // text at the margin: Markdown nests them no deeper than that.
    qint64 itemsWithoutParent = 0;
    // Numbered items of nine digits or more in the note, and items a reader
    // counts past nine digits, which no Markdown writes back: the note's count
    // stops at the largest number of nine.
    qint64 longNumbers = 0;
    qint64 numbersPastNineDigits = 0;
    // Files whose note reads back from its note file as another note, as it
    // would after a restart, and whose export, imported and exported again,
    // comes out otherwise.
    qint64 changedByRestart = 0;
    qint64 changedBySecondExport = 0;
    // Through the HTML the note copies for other programs, pasted back: the
    // numbered items that lost their kind or number, the runs of code that
    // lost their style, the empty paragraphs lost, and the notes that came
    // back otherwise in any way.
    qint64 htmlNumbersLost = 0;
    qint64 htmlCodeRunsLost = 0;
    qint64 htmlEmptyParagraphsLost = 0;
    qint64 changedByHtmlCopy = 0;
    // A few examples of each loss, "kind: what".
    QStringList examples;

    bool lostNothing() const
    {
        return wordsLost == 0 && blocksMoved == 0 && blocksChanged == 0 && linksLost == 0
            && itemsRenumbered == 0 && itemsUnnumbered == 0 && codeChanged == 0 && definitionsShown == 0
            && itemsAtOtherDepth == 0 && changedByRestart == 0 && changedBySecondExport == 0
            && htmlNumbersLost == 0 && htmlCodeRunsLost == 0 && htmlEmptyParagraphsLost == 0;
    }
    // One figure a line.
    QString report() const;
};

// Adds the file's figures to `into`, and up to `examplesKept` examples; `name`
// decides how the file is imported.
void compareMarkdown(const QByteArray& file, const QString& name, Comparison& into, int examplesKept = 0);

} // namespace velto::test
