#pragma once

#include "core/Document.h"
#include "core/Import.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <random>

// Notes the benchmarks measure with, the same for every program that times them.
namespace velto::bench {

// A note of about `units` characters in paragraphs of ordinary length, with
// headings, list items, some bold and links, as an editor would hold it.
inline RichDocument longNote(qsizetype units)
{
    std::mt19937 rng(11);
    QList<Paragraph> paragraphs;
    qsizetype size = 0;
    const BlockKind kinds[] = {BlockKind::body, BlockKind::body, BlockKind::bullet, BlockKind::heading,
        BlockKind::check, BlockKind::quote};
    while (size < units) {
        QList<velto::Run> runs;
        for (int r = 0; r < 4; ++r) {
            velto::Run run(QStringLiteral("some words of a sentence "), rng() % 4 == 0);
            if (rng() % 9 == 0)
                run.setLink(QStringLiteral("https://example.com"));
            runs.append(run);
        }
        const Paragraph p(kinds[rng() % 6], rng() % 2, false, runs);
        size += p.text().size() + 1;
        paragraphs.append(p);
    }
    return RichDocument(paragraphs);
}

// Notes of the kinds people keep: a titled page of prose, a checklist, a
// list with headings, a short jotting; some bold and a link here and there.
inline RichDocument typicalNote(int seed)
{
    std::mt19937 rng(seed);
    const BlockKind shapes[][6] = {
        {BlockKind::body, BlockKind::body, BlockKind::body, BlockKind::quote, BlockKind::body, BlockKind::body},
        {BlockKind::check, BlockKind::check, BlockKind::check, BlockKind::check, BlockKind::check, BlockKind::check},
        {BlockKind::heading, BlockKind::bullet, BlockKind::bullet, BlockKind::heading, BlockKind::number,
            BlockKind::number},
        {BlockKind::body, BlockKind::body, BlockKind::mono, BlockKind::mono, BlockKind::body, BlockKind::bullet},
    };
    const auto& shape = shapes[seed % 4];
    QList<Paragraph> paragraphs {
        Paragraph(BlockKind::title, 0, false, {velto::Run(QStringLiteral("Note number ") + QString::number(seed))})};
    for (int i = 0; i < 12; ++i) {
        QList<velto::Run> runs;
        for (int r = 0; r < 1 + int(rng() % 4); ++r) {
            velto::Run run(QStringLiteral("some words of a sentence "), rng() % 5 == 0);
            if (rng() % 11 == 0)
                run.setLink(QStringLiteral("https://example.com"));
            runs.append(run);
        }
        paragraphs.append(Paragraph(shape[i % 6], 0, rng() % 3 == 0, runs));
    }
    return RichDocument(paragraphs);
}

// The largest text file the import takes, one letter a line: the note with
// the most paragraphs a person can bring in. Its path in `folder`, or none
// when it could not be written.
inline QString oneLetterLines(const QTemporaryDir& folder)
{
    QByteArray lines;
    lines.reserve(NoteImport::maxBytes);
    for (int i = 0; lines.size() + 2 <= NoteImport::maxBytes; ++i) {
        lines += char('a' + i % 26);
        lines += '\n';
    }
    const QString path = folder.filePath(QStringLiteral("lines.txt"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(lines) != lines.size())
        return QString();
    return path;
}

} // namespace velto::bench
