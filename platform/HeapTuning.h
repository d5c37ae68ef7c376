#pragma once

namespace velto::HeapTuning {

// Long notes and imported files are read into blocks of megabytes. Left to
// itself, the C library maps such a block afresh each time and hands the top
// of its heap back whenever a large one is freed, so every read of a long note
// faults its pages in again; and small blocks it keeps aside unmerged make the
// next large request stop to merge them all. Here blocks up to 16 MB come from
// the heap, which keeps up to 32 MB free on top (no more than the library
// allows itself once it has freed one such block), and freed small blocks
// are merged as they come. Called once, early at start-up; a no-op outside
// the GNU C library.
void keepLargeBlocks();

} // namespace velto::HeapTuning
