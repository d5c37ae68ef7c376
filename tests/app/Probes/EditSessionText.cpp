// Must not compile: the text handed to a live session changed other than by others' changes.
#include "app/Model/OpenNote.h"

void probe(velto::OpenNote& note)
{
    note.sessionText()->replaceAll({}, {velto::TextStorage::Change::Kind::typed});
}
