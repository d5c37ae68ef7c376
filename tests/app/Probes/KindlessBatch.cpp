// Must not compile: a batch that does not say what kind of change it is.
#include "platform/TextStorage.h"

void probe(velto::PlainTextStorage& text)
{
    text.beginEditing();
    text.replaceCharacters({0, 0}, QString());
    text.endEditing();
}
