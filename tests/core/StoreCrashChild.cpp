// Saves notes in a loop until it is killed, for the store's crash test. Each
// line on standard output, "<id> <number>", names a save that flush() has
// confirmed written; the note's body is then "v<number>".
//
// Usage: velto_store_crash_child <database> <library folder> <first number>
#include "core/Store.h"

#include <QDateTime>
#include <QSet>

#include <cstdio>
#include <cstdlib>

using namespace velto;

namespace {

constexpr int noteCount = 7;

RichDocument noteDocument(const QString& id, qint64 number)
{
    return RichDocument({Paragraph(BlockKind::title, 0, false, {Run(id)}),
        Paragraph(BlockKind::body, 0, false, {Run(QStringLiteral("v%1").arg(number))})});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    Store store(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QSet<QString> stored;
    for (const NoteMeta& meta : store.allNotes())
        stored.insert(meta.id);

    for (qint64 number = std::atoll(argv[3]);; ++number) {
        const QString id = QStringLiteral("N%1").arg(number % noteCount);
        const RichDocument doc = noteDocument(id, number);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (stored.contains(id)) {
            store.save(id, doc, now);
        } else {
            store.insert(
                {id, std::nullopt, doc.title(), doc.preview(), false, std::nullopt, now, now, std::nullopt},
                doc);
            stored.insert(id);
        }
        if (!store.flush())
            continue;
        std::printf("%s %lld\n", qPrintable(id), static_cast<long long>(number));
        std::fflush(stdout);
    }
}
