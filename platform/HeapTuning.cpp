/*
 * Fixes glibc malloc limits process-wide, which also stops the library adjusting its thresholds
 * itself.
 */
#include "platform/HeapTuning.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velto::HeapTuning {

void keepLargeBlocks()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    mallopt(M_MXFAST, 0);
#endif
}

} // namespace velto::HeapTuning
