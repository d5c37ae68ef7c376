// One libFuzzer entry point per reader of outside text; VELTO_FUZZ_READER picks it.
// Crashes, sanitizer reports, time-outs and memory blow-ups are what it looks for;
// the round-trip targets also stop on any text that does not read back the same.

#include "core/Import.h"
#include "core/ImportHtml.h"
#include "core/Markdown.h"
#include "core/NoteMarkdown.h"

#include <QString>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace velto;

namespace {

// Only readers 3 and 4 call this, so the other builds need maybe_unused. Bytes that are not UTF-8
// come out as U+FFFD instead of stopping the run.
[[maybe_unused]] QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A failed round trip is a finding: libFuzzer keeps the input that caused it.
void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
}

// The first parse is the yardstick, not the source: a file may be laid out in ways the writer does
// not keep, so only what was read from it has to survive. Input that does not parse ends the run
// without a finding.
[[maybe_unused]] void noteFileRoundTrip(QByteArrayView bytes)
{
    const QString source = NoteMarkdown::text(bytes);
    const auto first = NoteMarkdown::parse(QStringView(source), u"fuzz.md", 0);
    if (!first)
        return;
    // Fields the parser does not know are taken from the text and handed to the writer separately.
    // The second writing takes them from the written text, so one lost on the way shows up as a
    // byte difference.
    const QString written = NoteMarkdown::serialize(*first, NoteMarkdown::unknownFields(source));
    const auto second = NoteMarkdown::parse(QStringView(written), u"fuzz.md", 0);
    require(second.has_value(), "a written note file does not parse");
    require(*second == *first, "a written note file reads back different");
    require(NoteMarkdown::serialize(*second, NoteMarkdown::unknownFields(written)) == written,
        "a note file is not written the same twice");
}

// A width just under 1 rounds to 1.0 on the first read and means full width on the next.
bool roundsToFullWidth(const RichDocument& document)
{
    // One such paragraph excuses the whole document from the comparison of values, but not from
    // the comparison of written bytes.
    return std::any_of(document.paragraphs.begin(), document.paragraphs.end(),
        [](const Paragraph& p) { return p.media && p.media->width >= 1.0; });
}

[[maybe_unused]] void documentJsonRoundTrip(QByteArrayView bytes)
{
    // Decoding gives a document, not an optional, so no input is turned away here and each one
    // goes through all the checks.
    const RichDocument read = RichDocument::decode(bytes);
    const QByteArray written = read.encoded();
    require(!written.isEmpty(), "a read document does not write");
    const RichDocument again = RichDocument::decode(written);
    require(again == read || roundsToFullWidth(read), "a written document reads back different");
    require(again.encoded() == written, "a document is not written the same twice");
}

[[maybe_unused]] void htmlToNoteFile(QByteArrayView bytes)
{
    const auto imported = NoteImport::outcome(bytes, QStringLiteral("fuzz.html"));
    const auto* document = std::get_if<RichDocument>(&imported);
    if (!document)
        return;
    // Everything but the document is fixed, so a difference can come only from the imported
    // content.
    const NoteFile note(QStringLiteral("fuzz"), std::nullopt, false, 0, 0, std::nullopt, std::nullopt, *document);
    const QString written = NoteMarkdown::serialize(note, {});
    const auto read = NoteMarkdown::parse(QStringView(written), u"fuzz.md", 0);
    require(read.has_value(), "an imported note does not parse");
    // Compared with the canonical form, so what canonical() itself changes in an imported document
    // is not a finding.
    require(read->doc == NoteMarkdown::canonical(*document), "an imported note reads back different");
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
    // The length picks the parser's flag, so the input reaches both settings: 4 bytes give true, 5
    // give false.
    const QString pasted = text(data, size);
    (void)Markdown::looksLikeBlocks(pasted);
    (void)Markdown::parse(pasted, size % 2 == 0);
#elif VELTO_FUZZ_READER == 5
    noteFileRoundTrip(bytes);
#elif VELTO_FUZZ_READER == 6
    documentJsonRoundTrip(bytes);
#elif VELTO_FUZZ_READER == 7
    htmlToNoteFile(bytes);
#else
#error "VELTO_FUZZ_READER must be 1 (text), 2 (markdown), 3 (html), 4 (light markdown), 5 (note file), 6 (document json) or 7 (html note)"
#endif
    (void)bytes;
    return 0;
}
