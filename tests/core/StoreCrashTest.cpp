#include "StoreTestSupport.h"
#include "core/NoteMarkdown.h"
#include "platform/FileIO.h"
#include "support/EventWait.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

namespace velto {
namespace {

using Reported = QHash<QString, qint64>;

// Takes the complete "<id> <number>" lines; the last may be cut off by the kill.
void record(const QByteArray& output, Reported& reported, qint64& next)
{
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        bool ok = false;
        const qint64 number = fields.size() == 2 ? fields[1].toLongLong(&ok) : 0;
        if (!ok)
            continue;
        reported[QString::fromLatin1(fields[0])] = number;
        next = std::max(next, number + 1);
    }
}

qint64 numberIn(const QString& text)
{
    return text.sliced(text.lastIndexOf(u'v') + 1).toLongLong();
}

// A save the child made but had no time to report may be there too, so a
// note holds its last reported number or a later one. Returns the highest
// number found, so the next child starts above anything already written.
qint64 expectIntact(const QString& dbPath, const QString& root, const Reported& reported)
{
    qint64 highest = -1;
    std::unique_ptr<Store> store;
    EXPECT_NO_THROW(store = std::make_unique<Store>(dbPath, root));
    if (!store)
        return highest;

    static const QRegularExpression whole(QStringLiteral("^N[0-9]+\nv[0-9]+$"));
    const QDir notes(root + "/Notes");
    // What a kill cut off half written is gone once the store opens again.
    EXPECT_EQ(notes.entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\."))),
              QStringList());
    for (const QString& name : notes.entryList({"*.md"}, QDir::Files)) {
        const QByteArray bytes = FileIO::readAll(notes.filePath(name)).value_or(QByteArray());
        const std::optional<NoteFile> file = NoteMarkdown::parse(bytes, name, 0);
        EXPECT_TRUE(file && whole.match(file->doc.plainText()).hasMatch()) << bytes.toStdString();
        if (file)
            highest = std::max(highest, numberIn(file->doc.plainText()));
    }
    const auto expectRows = [&](const char* when) {
        for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
            const QString text
                = RichDocument::decode(store->body(it.key()).value_or(QByteArray())).plainText();
            EXPECT_TRUE(text.startsWith(it.key() + "\nv") && numberIn(text) >= it.value())
                << text.toStdString() << ", reported " << it.value() << ", " << when;
        }
    };
    expectRows("after opening");
    for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
        const QByteArray bytes = FileIO::readAll(notes.filePath(it.key() + ".md")).value_or(QByteArray());
        const std::optional<NoteFile> file = NoteMarkdown::parse(bytes, it.key() + ".md", 0);
        EXPECT_TRUE(file && numberIn(file->doc.plainText()) >= it.value()) << bytes.toStdString();
    }
    store->syncFromFiles();
    expectRows("after a sync");
    // A save the kill cut off between its row and its file is written out by that sync.
    for (const NoteMeta& meta : store->allNotes()) {
        const QByteArray bytes = FileIO::readAll(notes.filePath(meta.id + ".md")).value_or(QByteArray());
        const std::optional<NoteFile> file = NoteMarkdown::parse(bytes, meta.id + ".md", 0);
        EXPECT_TRUE(file && file->doc == RichDocument::decode(*store->body(meta.id)))
            << meta.id.toStdString() << ": " << bytes.toStdString();
    }
    for (const NoteMeta& meta : store->allNotes())
        highest = std::max(highest, numberIn(RichDocument::decode(*store->body(meta.id)).plainText()));
    return highest;
}

// A child saves notes, each save followed by flush(), and is killed at random
// moments. Whatever it reported as saved must survive, in the database and in
// its file, a sync afterwards must not bring back an older version, and after
// it every row and its file hold the same note.
TEST(StoreCrash, KilledWhileSavingLosesNothingThatFlushConfirmed)
{
    test::TempDir tmp;
    const QString dbPath = tmp.file("velto.sqlite");
    const QString root = tmp.file("Library");
    std::mt19937 random(20240611);
    Reported reported;
    qint64 next = 0;

    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess child;
        child.start(QStringLiteral(VELTO_STORE_CRASH_CHILD), {dbPath, root, QString::number(next)});
        ASSERT_TRUE(child.waitForStarted(test::patienceMs));

        const int saves = std::uniform_int_distribution(1, 10)(random);
        QDeadlineTimer deadline(test::patienceMs);
        for (int seen = 0; seen < saves;) {
            if (!child.canReadLine()) {
                ASSERT_TRUE(child.waitForReadyRead(int(deadline.remainingTime()))) << "no save reported";
                continue;
            }
            record(child.readLine(), reported, next);
            ++seen;
        }
        // Not a wait for anything: a random pause puts the kill anywhere in the next save.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution(0, 4000)(random)));
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(test::patienceMs));
        record(child.readAllStandardOutput(), reported, next);

        next = std::max(next, expectIntact(dbPath, root, reported) + 1);
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
    }
}

} // namespace
} // namespace velto
