// Must not compile: a note's text edited as a plain text, outside any batch.
#include "core/NoteTextStorage.h"

void probe(velto::NoteTextStorage& note)
{
    velto::TextStorage& raw = note;
    raw.replaceCharacters({0, 0}, QString());
}
