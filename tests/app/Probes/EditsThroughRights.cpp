// Must compile: the same edits made through the rights handed out, so the
// probes beside it fail for what they try and nothing else.
#include "app/Model/OpenNote.h"

void probe(velto::OpenNote& note, velto::NoteTextStorage::Batches& text)
{
    velto::NoteTextStorage::Batch batch(text, velto::TextStorage::Change::Kind::typed, nullptr);
    batch.replace({0, 0}, QString());
    note.sessionText().applyRemote(velto::Delta().insert(QStringLiteral("x")), QString());
}
