/*
 * Builds random notes from the top down: a document draws its paragraphs, a paragraph draws runs
 * or one media item, and these draw text from a shared table of pieces. Each choice takes the next
 * number from the same generator, so adding, dropping or reordering a draw changes what a seed
 * yields from there on.
 */
#include "support/RandomDocument.h"

namespace velto::test {

QString RandomDocuments::text()
{
    static const char16_t* pieces[] = {
        u"word", u" ", u"  ", u"*", u"**", u"_", u"__", u"`", u"``", u"~~", u"==", u"[", u"]", u"(", u")",
        u"<", u">", u"&", u"&amp;", u"#", u"# ", u"- ", u"1. ", u"> ", u"\\", u"|", u"!", u"\uFFFC", u"\t",
        u"\U0001F600", u"\U0001D11E", u"مرحبا", u"שלום", u"e\u0301", u"\u00A0", u"\u2028", u"\u2029", u"\n",
        u"<u>", u"</u>", u"<span>", u"http://x.y/a", u"---", u"```", u"[x] ", u"Ω", u"😀😀",
    };
    QString out;
    for (int i = 0, n = 1 + below(6); i < n; ++i) {
        const QString piece = QString::fromUtf16(pieces[below(int(std::size(pieces)))]);
        bool allowed = true;
        // A piece goes in whole or not at all: excluding "*" also drops "**", so the text may come
        // out shorter than the count drawn, or empty.
        for (const QChar c : piece)
            allowed = allowed && !excluded.contains(c);
        if (allowed)
            out += piece;
    }
    return out;
}

velto::Run RandomDocuments::run()
{
    static const char* colours[] = {"red", "blue", "gray", "brown", "crimson"};
    static const char* faces[] = {"caveat", "mono", "kufi", "serif", "comic"};
    static const char* links[] = {"https://example.com/a?b=c", "mailto:x@y.z", "not a url", "https://x.y/(p)",
                                  "https://ex.com/ü"};
    velto::Run run(text(), chance(25), chance(20), chance(15), chance(10));
    if (chance(15))
        run.setLink(QString::fromUtf8(links[below(5)]));
    if (chance(15))
        run.setColor(QString::fromUtf8(colours[below(5)]));
    if (chance(10))
        run.setHighlight(QString::fromUtf8(colours[below(5)]));
    if (chance(10))
        run.setTypeface(QString::fromUtf8(faces[below(5)]));
    return run;
}

Media RandomDocuments::media()
{
    static const char* files[] = {"A1B2C3.png", "clip.mov", "doc.pdf", "x y.jpeg", "n(1).gif"};
    Media media(QString::fromUtf8(files[below(5)]), MediaTypes::allCases()[below(3)]);
    // Runs from 0.2 to 0.998, since below(799) ends at 798.
    if (chance(50))
        media.width = 0.2 + 0.001 * below(799);
    if (chance(40))
        media.align = chance(50) ? MediaAlign::start : MediaAlign::end;
    // Runs from 0.25 to 4.2499 in steps of 0.0001.
    if (chance(50))
        media.ratio = 0.25 + 0.0001 * below(40000);
    if (chance(50))
        media.name = text();
    if (chance(50))
        media.size = below(1 << 30);
    return media;
}

Paragraph RandomDocuments::paragraph()
{
    const BlockKind kind = BlockKinds::allCases()[below(int(BlockKinds::allCases().size()))];
    if (kind == BlockKind::rule)
        return Paragraph::rule();
    if (kind == BlockKind::media)
        return Paragraph::attachment(media());
    QList<velto::Run> runs;
    // Zero to four runs, so paragraphs without text come up too.
    for (int i = 0, n = below(5); i < n; ++i)
        runs.append(run());
    // The second argument runs from -1 to 4, so the constructor is also handed a negative value.
    return Paragraph(kind, below(6) - 1, chance(50), runs);
}

RichDocument RandomDocuments::document()
{
    QList<Paragraph> paragraphs;
    for (int i = 0, n = below(12); i < n; ++i)
        paragraphs.append(paragraph());
    return RichDocument(paragraphs);
}

} // namespace velto::test
