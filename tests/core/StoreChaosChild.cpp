// Edits notes in a loop until it is killed, for the store's chaos test, as a
// person typing in a few notes would: each save keeps the note's lines and
// sets its "v<number>" line to the next number. A line on standard output,
// "<id> <number> <start>", names a save flush() confirmed; <start> is the
// monotonic clock, in microseconds, when the save was made.
//
// Usage: velto_store_chaos_child <database> <library folder> <first number> <slow sync µs>
#include "core/Store.h"
#include "support/SlowDisk.h"

#include <QDateTime>
#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace velto;

namespace {

constexpr int noteCount = 5;

qint64 monotonicMicroseconds()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// The note with its "v" line set to the number, every other line kept.
RichDocument edited(const QString& id, const std::optional<RichDocument>& current, qint64 number)
{
    QList<Paragraph> paragraphs {Paragraph(BlockKind::title, 0, false, {Run(id)}),
        Paragraph(BlockKind::body, 0, false, {Run(QStringLiteral("v%1").arg(number))})};
    if (current) {
        for (qsizetype i = 0; i < current->paragraphs.size(); ++i) {
            const QString text = RichDocument(QList {current->paragraphs[i]}).plainText();
            // The first line is the title typed here, unless another
            // program's file that took the note's name began otherwise.
            if (i == 0 && text == id)
                continue;
            if (!text.startsWith(u'v') && !text.isEmpty())
                paragraphs.append(current->paragraphs[i]);
        }
    }
    return RichDocument(paragraphs);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    test::slowEverySync(std::atoi(argv[4]));
    Store store(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    // What each note's editor holds: the stored text it loaded, then each save.
    QHash<QString, RichDocument> shown;
    for (int n = 0; n < noteCount; ++n) {
        const QString id = QStringLiteral("N%1").arg(n);
        if (const std::optional<QByteArray> body = store.body(id))
            shown.insert(id, RichDocument::decode(*body));
    }
    for (qint64 number = std::atoll(argv[3]);; ++number) {
        const QString id = QStringLiteral("N%1").arg(number % noteCount);
        const auto current = shown.constFind(id);
        const RichDocument doc
            = edited(id, current == shown.cend() ? std::nullopt : std::optional(*current), number);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const qint64 start = monotonicMicroseconds();
        if (current != shown.cend()) {
            store.save(id, doc, now, *current);
        } else {
            store.insert(
                {id, std::nullopt, doc.title(), doc.preview(), false, std::nullopt, now, now, std::nullopt}, doc);
        }
        shown.insert(id, doc);
        if (!store.flush())
            continue;
        std::printf("%s %lld %lld\n", qPrintable(id), static_cast<long long>(number), static_cast<long long>(start));
        std::fflush(stdout);
    }
}
