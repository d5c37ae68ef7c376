#pragma once

#include "core/LiveSession.h"

namespace velto::test {

// This user's edit as a note's editor makes it: in the session's text
// first, then handed to the session to send.
inline void edit(LiveSession& session, const Delta& change)
{
    change.apply(*session.text());
    session.localChange(change);
}

} // namespace velto::test
