#pragma once

#include "platform/AttributedString.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// When typing may change a word on its own: only where it is sure the word is
// a slip of the keys. Everything the dictionary merely lacks (a name, an
// acronym, an abbreviation, a command, a word with digits or capitals, code)
// stays as typed and is left to the underline.
namespace velto::AutoCorrection {

// The word a typed mark just ended, as a range of `paragraph` (its text up to
// and with the mark at `end`); none where it is not a plain word standing on
// its own. A full stop or a colon may still be part of a name ("stdin.read",
// "a.txt"), so the word before one is judged at the space that follows.
std::optional<TextRange> wordBefore(QStringView paragraph, qsizetype end);

// What the word is a known slip of: a common misspelling of a word, such as
// "teh" for "the"; a capital at its start is kept.
std::optional<QString> knownSlip(QStringView word);

// The sure correction of a word the dictionary lacks, from the dictionary's
// suggestions, best first: a known slip, or else a word of lower-case letters,
// at least minimumSwapped of them, whose first suggestion is the same word
// with two neighbouring letters swapped, and no other suggestion one letter
// added, dropped, changed or swapped away from it.
constexpr qsizetype minimumSwapped = 4;
std::optional<QString> correction(QStringView word, const QStringList& suggestions);

} // namespace velto::AutoCorrection
