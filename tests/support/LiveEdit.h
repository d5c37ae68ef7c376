#pragma once

#include "NoteTextEdits.h"
#include "core/LiveSession.h"

namespace velto::test {

// This user's edit as a note's editor makes it: in the session's text (one
// the test owns), where the session hears it and sends it.
inline void edit(LiveSession& session, const Delta& change)
{
    NoteTextStorage::Batch batch(writable(*session.text()), TextStorage::Change::Kind::typed, nullptr);
    batch.apply(change);
}

} // namespace velto::test
