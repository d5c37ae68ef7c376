#include "StoreTestSupport.h"
#include "core/NoteMarkdown.h"
#include "platform/FileIO.h"
#include "support/EventWait.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <random>
#include <thread>

namespace velto {
namespace {

qint64 monotonicMicroseconds()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

struct Tally {
    int rounds = 0;
    int saves = 0;
    int outside = 0;
    int fullDisks = 0;
    int lost = 0;
};

// A child edits five notes, each save confirmed by flush(), on a disk slow
// to sync, while this process acts on the note files as other programs do:
// sed, writes in place, appends, renames, renames over another note, and
// deletes; on some rounds the disk fills up and empties again. The child is
// killed at a random moment. After each round a sync must find every save
// the child confirmed and every version another program wrote, in the
// database and in the files, except where another program's later act took
// it away (a delete, a rename over it, a write over the file the save wrote).
class Chaos {
public:
    Chaos(std::uint32_t seed, const QString& folder, bool canFill)
        : m_random(seed)
        , m_database(folder + "/data/velto.sqlite")
        , m_root(folder + "/Library")
        , m_notes(m_root + "/Notes")
        , m_filler(folder + "/filler")
        , m_canFill(canFill)
    {
    }

    void round();
    const Tally& tally() const { return m_tally; }

private:
    struct Confirmed {
        qint64 number = 0;
        qint64 start = 0;
    };
    // Something another program did to a note file, and when it was done.
    struct Act {
        QString lineage;
        qint64 end = 0;
    };

    int pick(int from, int to) { return std::uniform_int_distribution(from, to)(m_random); }
    void pause(int mostMicroseconds)
    {
        // Not a wait for anything: a random pause puts the next act anywhere in the child's work.
        std::this_thread::sleep_for(std::chrono::microseconds(pick(0, mostMicroseconds)));
    }
    QString pathOf(const QString& stem) const { return m_notes + u'/' + stem + ".md"; }
    QStringList noteFiles() const
    {
        QStringList stems;
        for (const QString& name : QDir(m_notes).entryList({"*.md"}, QDir::Files))
            stems << NoteMarkdown::idFromFileName(name);
        return stems;
    }
    void readConfirmations(QProcess& child);
    std::optional<bool> writeInPlace(const QString& path, const QByteArray& bytes, bool append, ino_t* into = nullptr);
    void actOutside();
    void dropMarkersOf(const QString& stem);
    void overtake(const QString& stem, const QString& lineage);
    void check();

    std::mt19937 m_random;
    QString m_database;
    QString m_root;
    QString m_notes;
    QString m_filler;
    bool m_canFill;
    Tally m_tally;
    qint64 m_next = 0;
    int m_marker = 0;
    int m_renamed = 0;
    // This round: the last confirmed save of each of the child's notes, which
    // child note each file stem holds, and what was done to each of them.
    QHash<QString, Confirmed> m_confirmed;
    QHash<QString, QString> m_lineage;
    QList<Act> m_acts;
    // Every outside version still to be found, with the notes believed to hold it.
    QHash<QString, QSet<QString>> m_markers;
    QByteArray m_partial;
};

void Chaos::readConfirmations(QProcess& child)
{
    m_partial += child.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QList<QByteArray> fields = m_partial.left(end).split(' ');
        m_partial.remove(0, end + 1);
        if (fields.size() != 3)
            continue;
        const QString id = QString::fromLatin1(fields[0]);
        const qint64 number = fields[1].toLongLong();
        m_confirmed[id] = {number, fields[2].toLongLong()};
        m_next = std::max(m_next, number + 1);
        ++m_tally.saves;
    }
}

// Written into the file open at `path`: none when the write failed, false
// when the file was no longer the note's by the time the bytes were in it.
// A program that opened the note's file just before Velto replaced it
// writes into the file replaced, which no one reads any more (as with any
// program that replaces files whole, sed among them); that write is not the
// note's. `into` receives the file written into.
std::optional<bool> Chaos::writeInPlace(const QString& path, const QByteArray& bytes, bool append, ino_t* into)
{
    QFile file(path);
    struct stat written;
    if (!file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)))
        return std::nullopt;
    if (into)
        *into = ::fstat(file.handle(), &written) == 0 ? written.st_ino : 0;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return std::nullopt;
    struct stat there;
    return ::fstat(file.handle(), &written) == 0 && written.st_nlink > 0
        && ::stat(QFile::encodeName(path).constData(), &there) == 0 && there.st_ino == written.st_ino;
}

void Chaos::dropMarkersOf(const QString& stem)
{
    for (auto it = m_markers.begin(); it != m_markers.end();) {
        it->remove(stem);
        it = it->isEmpty() ? m_markers.erase(it) : std::next(it);
    }
}

// What the file at `stem` held when an act replaced or deleted it: the
// note of that lineage, and the child's note of that name too, since a save
// of it writes this file whatever was moved there, and may land while the
// act is under way (sed reading the file before the save and renaming its
// copy over it after).
void Chaos::overtake(const QString& stem, const QString& lineage)
{
    const qint64 end = monotonicMicroseconds();
    if (!lineage.isEmpty())
        m_acts.append({lineage, end});
    if (stem != lineage && QRegularExpression(QStringLiteral("^N[0-9]$")).match(stem).hasMatch())
        m_acts.append({stem, end});
}

// One act of another program on a note file chosen at random.
void Chaos::actOutside()
{
    const QStringList stems = noteFiles();
    if (stems.isEmpty())
        return;
    const QString stem = stems[pick(0, int(stems.size()) - 1)];
    const QString path = pathOf(stem);
    const QString lineage = m_lineage.value(stem);
    const QString marker = QStringLiteral("o%1").arg(++m_marker);
    const QByteArray line = marker.toLatin1() + '\n';
    bool wrote = false;
    const int kind = pick(0, 6);
    // Whether what the file held may be gone for good: written over from what
    // was read of it, or deleted.
    bool takesText = kind <= 2;
    if (qEnvironmentVariableIsSet("CHAOS_DEBUG"))
        std::cerr << "act " << kind << " on " << stem.toStdString() << " marker " << marker.toStdString() << " at " << monotonicMicroseconds() << "\n";
    switch (kind) {
    case 0: // sed -i: a new file renamed over the old one
        wrote = QProcess::execute("sed", {"-i", "$a " + marker, path}) == 0;
        break;
    case 1: { // read, then written again in place
        QByteArray bytes;
        struct stat read {};
        if (QFile reading(path); reading.open(QIODevice::ReadOnly)) {
            bytes = reading.readAll();
            ::fstat(reading.handle(), &read);
        }
        if (!bytes.isEmpty() && !bytes.endsWith('\n'))
            bytes += '\n';
        ino_t into = 0;
        const std::optional<bool> reached = writeInPlace(path, bytes + line, false, &into);
        wrote = reached.value_or(false);
        // Cut short, or written into another file than the one read (Velto
        // put another program's version back in place of its own meanwhile):
        // what the file held is gone, taken by this program.
        if (!reached || into != read.st_ino)
            dropMarkersOf(stem);
        break;
    }
    case 2: // >>
        wrote = writeInPlace(path, line, true).value_or(false);
        break;
    case 3: { // mv to a name of its own: the note follows its file
        const QString to = QStringLiteral("R%1").arg(++m_renamed);
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(pathOf(to)).constData()) == 0) {
            m_lineage.remove(stem);
            if (!lineage.isEmpty())
                m_lineage.insert(to, lineage);
            for (QSet<QString>& holders : m_markers) {
                if (holders.remove(stem))
                    holders.insert(to);
            }
        }
        break;
    }
    case 4: { // mv over one of the child's notes: that note's text is gone
        const QStringList targets = m_lineage.keys();
        const QString over = targets.isEmpty() ? stem : targets[pick(0, int(targets.size()) - 1)];
        if (over == stem)
            break;
        const QString overLineage = m_lineage.value(over);
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(pathOf(over)).constData()) == 0) {
            overtake(over, overLineage);
            dropMarkersOf(over);
            m_lineage.remove(stem);
            m_lineage.remove(over);
            if (!lineage.isEmpty())
                m_lineage.insert(over, lineage);
            for (QSet<QString>& holders : m_markers) {
                if (holders.remove(stem))
                    holders.insert(over);
            }
        }
        break;
    }
    case 5: // rm of one of the child's notes
        takesText = m_lineage.contains(stem) && QFile::remove(path);
        if (takesText) {
            dropMarkersOf(stem);
            m_lineage.remove(stem);
        }
        break;
    default: // touch: a new time, the same bytes
        QProcess::execute("touch", {path});
        break;
    }
    if (qEnvironmentVariableIsSet("CHAOS_DEBUG"))
        std::cerr << "  after: wrote " << wrote << " " << QString::fromUtf8(FileIO::readAll(path).value_or("(none)")).replace(u'\n', u'|').toStdString() << "\n";
    if (takesText)
        overtake(stem, lineage);
    if (wrote) {
        m_markers[marker].insert(stem);
        ++m_tally.outside;
    }
}

void Chaos::round()
{
    ++m_tally.rounds;
    m_confirmed.clear();
    m_acts.clear();
    m_lineage.clear();
    for (const QString& stem : noteFiles()) {
        if (QRegularExpression(QStringLiteral("^N[0-9]$")).match(stem).hasMatch())
            m_lineage.insert(stem, stem);
    }
    QProcess child;
    child.start(QStringLiteral(VELTO_STORE_CHAOS_CHILD),
        {m_database, m_root, QString::number(m_next), QString::number(pick(0, 3) * 1000)});
    ASSERT_TRUE(child.waitForStarted(test::patienceMs));
    // The child's notes have files before anything is done to them.
    QDeadlineTimer deadline(test::patienceMs);
    while (m_confirmed.size() < 5) {
        ASSERT_TRUE(child.waitForReadyRead(int(deadline.remainingTime()))) << "no save reported";
        readConfirmations(child);
    }
    for (const QString& id : m_confirmed.keys()) {
        if (!m_lineage.contains(id))
            m_lineage.insert(id, id);
    }
    const bool fill = m_canFill && (qEnvironmentVariableIsSet("CHAOS_FILL") || pick(0, 4) == 0);
    const int fillAt = fill ? pick(0, 3) : -1;
    const int acts = pick(1, 5);
    for (int act = 0; act < acts; ++act) {
        if (act == fillAt) {
            test::fillUp(m_filler);
            ++m_tally.fullDisks;
        }
        pause(3000);
        actOutside();
        readConfirmations(child);
    }
    if (fill) {
        pause(3000);
        QFile::remove(m_filler);
    }
    pause(4000);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(test::patienceMs));
    readConfirmations(child);
    check();
}

// After the round, with the child gone: one sync reads what the other
// programs left, and then every row and its file must hold the same note.
void Chaos::check()
{
    if (qEnvironmentVariableIsSet("CHAOS_DEBUG")) {
        std::cerr << "check at " << monotonicMicroseconds() << "\n";
        for (const QString& stem : noteFiles())
            std::cerr << "  file " << stem.toStdString() << ": " << QString::fromUtf8(FileIO::readAll(pathOf(stem)).value_or("")).replace(u'\n', u'|').toStdString() << "\n";
        const test::RawDatabase raw(m_database);
        for (const QString& row : raw.column("SELECT id || ' pending' FROM pending"))
            std::cerr << "  " << row.toStdString() << "\n";
    }
    Store store(m_database, m_root);
    const SyncResult synced = store.syncFromFiles();
    ASSERT_FALSE(synced.unfinished);
    // Where the notes the files held went.
    for (auto it = synced.renamed.cbegin(); it != synced.renamed.cend(); ++it) {
        for (QSet<QString>& holders : m_markers) {
            if (holders.remove(it.key()))
                holders.insert(it.value());
        }
    }
    EXPECT_TRUE(store.syncFromFiles().isEmpty());
    ASSERT_TRUE(store.flush());

    QHash<QString, QString> texts;
    for (const NoteMeta& meta : store.allNotes()) {
        const RichDocument doc = RichDocument::decode(store.body(meta.id).value_or(QByteArray()));
        texts.insert(meta.id, doc.plainText());
        const std::optional<QByteArray> bytes = FileIO::readAll(pathOf(meta.id));
        const std::optional<NoteFile> file = bytes ? NoteMarkdown::parse(*bytes, meta.id + ".md", 0) : std::nullopt;
        EXPECT_TRUE(file && file->doc == doc) << meta.id.toStdString() << " is not in its file as it is stored";
    }
    EXPECT_EQ(test::RawDatabase(m_database).value("SELECT count(*) FROM pending"), "0");
    EXPECT_EQ(QDir(m_notes).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")), QStringList());

    // Every save the child confirmed: a note holds that number or a later one
    // of the same note, unless another program did something to the note
    // after the save began.
    static const QRegularExpression numbered(QStringLiteral("(^|\\n)v([0-9]+)(\\n|$)"));
    for (auto it = m_confirmed.cbegin(); it != m_confirmed.cend(); ++it) {
        const bool overtaken = std::any_of(m_acts.cbegin(), m_acts.cend(),
            [&](const Act& act) { return act.lineage == it.key() && act.end > it->start; });
        if (overtaken)
            continue;
        qint64 highest = -1;
        for (auto note = texts.cbegin(); note != texts.cend(); ++note) {
            // The note itself, whatever its first line became when another
            // program's file took its place, or a copy kept beside it when
            // another program's version came in its way.
            const QString& text = *note;
            const QString title = text.section(u'\n', 0, 0);
            if (note.key() != it.key() && title != it.key() && !title.startsWith(it.key() + " ("))
                continue;
            const QRegularExpressionMatch match = numbered.match(text);
            if (match.hasMatch())
                highest = std::max(highest, match.captured(2).toLongLong());
        }
        if (highest < it->number) {
            if (qEnvironmentVariableIsSet("CHAOS_DEBUG")) {
                std::cerr << "save started at " << it->start << "\n";
                for (const Act& act : m_acts)
                    std::cerr << "  act on " << act.lineage.toStdString() << " ended " << act.end << "\n";
                for (auto t = texts.cbegin(); t != texts.cend(); ++t)
                    std::cerr << "  " << t.key().toStdString() << ": " << QString(*t).replace(u'\n', u'|').toStdString() << "\n";
            }
            ++m_tally.lost;
            ADD_FAILURE() << "the save " << it.key().toStdString() << " v" << it->number << " is lost";
        }
    }
    // Every version another program wrote is in a note.
    for (auto it = m_markers.begin(); it != m_markers.end(); ++it) {
        QSet<QString> holders;
        const QRegularExpression line("(^|\\n)" + it.key() + "(\\n|$)");
        // A version that was nothing but the marker, kept beside the note,
        // has it as its title, and a kept version's title says so.
        const QString keptTitle = it.key() + Store::conflictSuffix();
        for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
            if (line.match(*text).hasMatch() || text->section(u'\n', 0, 0) == keptTitle)
                holders.insert(text.key());
        }
        if (holders.isEmpty()) {
            if (qEnvironmentVariableIsSet("CHAOS_DEBUG")) {
                for (auto t = texts.cbegin(); t != texts.cend(); ++t)
                    std::cerr << "  " << t.key().toStdString() << ": " << QString(*t).replace(u'\n', u'|').toStdString() << "\n";
            }
            ++m_tally.lost;
            ADD_FAILURE() << "the outside version " << it.key().toStdString() << " is lost";
        }
        *it = holders;
    }
    for (const QString& text : std::as_const(texts)) {
        const QRegularExpressionMatch match = numbered.match(text);
        if (match.hasMatch())
            m_next = std::max(m_next, match.captured(2).toLongLong() + 1);
    }
}

// The seeds of the runs in CI. Runs of other seeds found the faults the
// first four keep finding without their mends: an outside save landing while
// a note is written, a save into a note whose file was renamed or deleted,
// and an outside write sharing the time of the store's own.
constexpr std::uint32_t seeds[] = {20250104, 7, 31337, 424242};
constexpr int roundsPerSeed = 25;

TEST(StoreChaos, NoConfirmedSaveAndNoOutsideVersionIsLost)
{
    Tally total;
    // CHAOS_SEED runs one seed alone, CHAOS_FILL fills the disk every round: to hunt a failure.
    std::vector<std::uint32_t> chosen(std::begin(seeds), std::end(seeds));
    if (qEnvironmentVariableIsSet("CHAOS_SEED"))
        chosen = {std::uint32_t(qEnvironmentVariableIntValue("CHAOS_SEED"))};
    for (const std::uint32_t seed : chosen) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        test::TempDir tmp;
        // Where a small file system can be mounted, the disk also fills up.
        const test::SmallDisk disk(tmp.file("disk"), 8 << 20);
        Chaos chaos(seed, disk.mounted() ? tmp.file("disk") : tmp.path(), disk.mounted());
        for (int round = 0; round < roundsPerSeed; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            chaos.round();
            if (testing::Test::HasFailure())
                break;
        }
        total.rounds += chaos.tally().rounds;
        total.saves += chaos.tally().saves;
        total.outside += chaos.tally().outside;
        total.fullDisks += chaos.tally().fullDisks;
        total.lost += chaos.tally().lost;
        if (testing::Test::HasFailure())
            break;
    }
    std::cout << "chaos: " << total.rounds << " rounds, " << total.saves << " confirmed saves, " << total.outside
              << " outside versions, " << total.fullDisks << " full disks, " << total.lost << " lost\n";
    EXPECT_EQ(total.lost, 0);
}

} // namespace
} // namespace velto
