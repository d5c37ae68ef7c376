#pragma once

#include <QFile>
#include <QStringList>

#include <utility>

namespace velto::test {

// What a corpus tool is asked: how many examples to show, and the files,
// read a name a line from standard input when none are named.
struct CorpusArguments {
    QStringList files;
    int show = 0;
};

inline CorpusArguments corpusArguments(QStringList args)
{
    CorpusArguments parsed;
    if (args.size() >= 2 && args[0] == u"--show") {
        parsed.show = args[1].toInt();
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly)) {
            for (const QByteArray& path : in.readAll().split('\n')) {
                if (!path.isEmpty())
                    args.append(QString::fromLocal8Bit(path));
            }
        }
    }
    parsed.files = std::move(args);
    return parsed;
}

} // namespace velto::test
