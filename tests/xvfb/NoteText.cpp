// Prints the paragraphs of a note file as the note's reader takes them, one a
// line: the block kind, whether it is ticked (for a check-list item), and its
// text, separated by tabs. The keyboard soak compares them with the text the
// screen shows. Exits 1 when the file cannot be read as a note.
#include "core/NoteMarkdown.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

using namespace velto;

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: velto_note_text <note.md>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::optional<NoteFile> note = NoteMarkdown::parse(file.readAll(), QFileInfo(path).fileName(), 0);
    if (!note) {
        std::fprintf(stderr, "%s is no note this build reads\n", argv[1]);
        return 1;
    }
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (const Paragraph& paragraph : note->doc.paragraphs)
        out << BlockKinds::toString(paragraph.kind) << '\t' << (paragraph.checked ? 1 : 0) << '\t'
            << paragraph.text() << '\n';
    return 0;
}
