#pragma once

namespace velto::FileIO {

// Makes writeReplacing behave as on a file system that cannot exchange two
// names (some network and FUSE file systems), so that way is tested too.
void refuseExchangeForTesting(bool refuse);

} // namespace velto::FileIO
