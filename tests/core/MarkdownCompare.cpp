// Imports each Markdown file named, exports the note as Markdown, and has the
// reference CommonMark reader read the file and the export side by side; prints
// what the note lost or moved: words, blocks, links, numbers, code and
// reference definitions shown as text. Not part of the product.
//
//   velto_markdown_compare [--show N] [FILE...]   (file names from standard input without any)

#include "MarkdownComparison.h"
#include "CorpusArguments.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const velto::test::CorpusArguments asked = velto::test::corpusArguments(app.arguments().mid(1));
    const QStringList& args = asked.files;
    int show = asked.show;
    velto::test::Comparison total;
    for (const QString& path : args) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString name = path.section(u'/', -1);
        if (name.endsWith(u".gz"))
            name.chop(3);
        const qsizetype before = total.examples.size();
        velto::test::compareMarkdown(file.readAll(), name, total, show);
        for (qsizetype i = before; i < total.examples.size(); ++i)
            total.examples[i].prepend(path + QStringLiteral(": "));
        show -= int(total.examples.size() - before);
    }
    std::printf("%s", qPrintable(total.report()));
    for (const QString& example : total.examples)
        std::printf("%s\n", qPrintable(example));
    return 0;
}
