#pragma once

#include "core/Delta.h"
#include "core/Document.h"

namespace velto {

// Two versions of a note made from the same one, brought together the way
// live sharing brings concurrent edits together: each version's change to
// their base as a rich-text change, one rebased over the other. What either
// side typed stays, with its styles. Works on values, on any thread.
namespace DocumentMerge {

// The change that turns one text into another, each given whole as a change
// of inserts (Delta::document): the fewest words and other characters
// removed and inserted, and on the characters both keep, the attributes
// that differ. Words are compared whole, so a word typed on one side never
// shares letters with one the other side removes; a word that only grew or
// shrank (one being typed) keeps the letters it had. Where the texts differ in
// too many places to pair them up, what lies between their first and last
// difference is replaced whole.
//
// With `Ends::characters`, the text both begin and end with is kept to the
// character, words cut through: for a text shown with a caret in a word
// being typed, where what came in next to it must leave the caret by it.
enum class Ends { words, characters };
Delta change(const Delta& from, const Delta& to, Ends ends = Ends::words);

// How far apart two versions are: the characters the change from one to the
// other removes and inserts, and those whose attributes it sets.
qint64 distance(const RichDocument& from, const RichDocument& to);

// `ours` and `theirs` in one document, both made from `base`. Where both
// inserted text at one place, ours comes first: the person typing here goes
// on from their caret, and the other text follows it.
RichDocument merge(const RichDocument& base, const RichDocument& ours, const RichDocument& theirs);

} // namespace DocumentMerge

} // namespace velto
