// One libFuzzer entry point per reader of outside text; VELTO_FUZZ_READER picks it.
// Crashes, sanitizer reports, time-outs and memory blow-ups are what it looks for.

#include "core/Import.h"
#include "core/ImportHtml.h"
#include "core/Markdown.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace velto;

namespace {

QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
#if VELTO_FUZZ_READER == 1
    (void)NoteImport::outcome(bytes, QStringLiteral("fuzz.txt"));
#elif VELTO_FUZZ_READER == 2
    (void)NoteImport::outcome(bytes, QStringLiteral("fuzz.md"));
#elif VELTO_FUZZ_READER == 3
    (void)NoteImport::outcome(bytes, QStringLiteral("fuzz.html"));
    (void)NoteImport::decodeEntities(text(data, size), true);
#elif VELTO_FUZZ_READER == 4
    const QString pasted = text(data, size);
    (void)Markdown::looksLikeBlocks(pasted);
    (void)Markdown::parse(pasted, size % 2 == 0);
#else
#error "VELTO_FUZZ_READER must be 1 (text), 2 (markdown), 3 (html) or 4 (light markdown)"
#endif
    (void)bytes;
    return 0;
}
