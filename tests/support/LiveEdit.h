#pragma once

#include "core/LiveSession.h"

namespace velto::test {

// This user's edit as a note's editor makes it: in the session's text,
// where the session hears it and sends it.
inline void edit(LiveSession& session, const Delta& change)
{
    change.apply(*session.text());
}

} // namespace velto::test
