// The store over a library of 10,000 generated notes. Each store figure has
// a twin that runs the same SQL straight through the SQLite C API: the floor
// that the store's conversions, queue hop and file work sit on. The two are
// timed in alternating rounds and "ratio" is the store's time over the bare
// time. The store works on its own thread, so wall-clock time is what counts.
#include "Twins.h"
#include "core/Store.h"
#include "platform/FileIO.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace velto;

namespace {

// The range of note numbers 0 to 9999 also fixes the ids, which are padded to five digits:
// NOTE-00000 to NOTE-09999.
constexpr int noteCount = 10'000;
constexpr char commonPrefix[] = "the";
// Only the sentence that note() adds where index % 2000 == 7 begins a word this way, so notes 7,
// 2007, 4007, 6007 and 8007 hold it: five here, fifty in the tenfold library. Both counts stay
// well under searchLimit.
constexpr char rarePrefix[] = "zephyr";
constexpr char wordPrefix[] = "garden";
// The first entry in the syllable table, so about one generated rare word in twenty begins with
// it, or some 200 of the 4,000. None of the common words does.
constexpr char shortPrefix[] = "ka";
// As many hits as the gallery asks for.
constexpr int searchLimit = 300;

// Order matters: word() uses the position as the rank, so entries near the top are drawn far more
// often. Moving or adding words changes the generated text and the number of hits the searches
// get. The accented entries are read as UTF-8.
const char* const commonWords[] = {
    "the",
    "of",
    "and",
    "to",
    "a",
    "in",
    "is",
    "that",
    "for",
    "it",
    "with",
    "as",
    "was",
    "on",
    "be",
    "at",
    "by",
    "this",
    "have",
    "from",
    "or",
    "had",
    "not",
    "but",
    "what",
    "all",
    "were",
    "when",
    "we",
    "there",
    "can",
    "an",
    "your",
    "which",
    "their",
    "said",
    "if",
    "will",
    "each",
    "about",
    "how",
    "up",
    "out",
    "them",
    "then",
    "she",
    "many",
    "some",
    "so",
    "these",
    "would",
    "other",
    "into",
    "has",
    "more",
    "her",
    "two",
    "like",
    "him",
    "see",
    "time",
    "could",
    "make",
    "than",
    "first",
    "been",
    "its",
    "who",
    "now",
    "people",
    "my",
    "made",
    "over",
    "did",
    "down",
    "only",
    "way",
    "find",
    "use",
    "may",
    "water",
    "long",
    "little",
    "very",
    "after",
    "words",
    "called",
    "just",
    "where",
    "most",
    "know",
    "get",
    "through",
    "back",
    "much",
    "before",
    "go",
    "good",
    "new",
    "write",
    "our",
    "used",
    "me",
    "man",
    "too",
    "any",
    "day",
    "same",
    "right",
    "look",
    "think",
    "also",
    "around",
    "another",
    "came",
    "come",
    "work",
    "three",
    "word",
    "must",
    "because",
    "does",
    "part",
    "even",
    "place",
    "well",
    "such",
    "here",
    "take",
    "why",
    "things",
    "help",
    "put",
    "years",
    "different",
    "away",
    "again",
    "off",
    "went",
    "old",
    "number",
    "great",
    "tell",
    "men",
    "say",
    "small",
    "every",
    "found",
    "still",
    "between",
    "name",
    "should",
    "home",
    "big",
    "give",
    "air",
    "line",
    "set",
    "own",
    "under",
    "read",
    "last",
    "never",
    "us",
    "left",
    "end",
    "along",
    "while",
    "might",
    "next",
    "sound",
    "below",
    "saw",
    "something",
    "thought",
    "both",
    "few",
    "those",
    "always",
    "looked",
    "show",
    "large",
    "often",
    "together",
    "asked",
    "house",
    "world",
    "going",
    "want",
    "school",
    "important",
    "until",
    "form",
    "food",
    "keep",
    "children",
    "feet",
    "land",
    "side",
    "without",
    "boy",
    "once",
    "animals",
    "life",
    "enough",
    "took",
    "sometimes",
    "four",
    "head",
    "above",
    "kind",
    "began",
    "almost",
    "live",
    "page",
    "got",
    "earth",
    "need",
    "far",
    "hand",
    "high",
    "year",
    "mother",
    "light",
    "parts",
    "country",
    "father",
    "let",
    "night",
    "following",
    "picture",
    "being",
    "study",
    "second",
    "eyes",
    "soon",
    "times",
    "story",
    "boys",
    "since",
    "white",
    "days",
    "ever",
    "paper",
    "hard",
    "near",
    "sentence",
    "better",
    "best",
    "across",
    "during",
    "today",
    "others",
    "however",
    "sure",
    "means",
    "knew",
    "try",
    "told",
    "young",
    "miles",
    "sun",
    "ways",
    "thing",
    "whole",
    "hear",
    "example",
    "heard",
    "several",
    "change",
    "answer",
    "room",
    "sea",
    "against",
    "top",
    "turned",
    "learn",
    "point",
    "city",
    "play",
    "toward",
    "five",
    "using",
    "himself",
    "usually",
    "meeting",
    "budget",
    "garden",
    "recipe",
    "travel",
    "project",
    "review",
    "draft",
    "ideas",
    "groceries",
    "book",
    "notes",
    "plan",
    "call",
    "email",
    "café",
    "naïve",
    "résumé",
    "façade",
    "crème",
    "über",
    "piñata",
    "señor",
    "coöperate",
    "déjà",
};

// Long-tail words: made of syllables so they read like words without being common.
std::vector<std::string> rareWords(std::mt19937& rng)
{
    const char* const syllables[] = {"ka", "lo", "mi", "ren", "sta", "vel", "dor", "qui", "bra", "nel", "tis",
        "mor", "gal", "fen", "pra", "sul", "tor", "wex", "yan", "cor"};
    std::vector<std::string> words;
    // Duplicates are kept. Two syllables allow only 20 * 20 = 400 different words, while about a
    // third of the 4,000 are that short, so some words are stored several times and drawn more
    // often.
    for (int i = 0; i < 4000; ++i) {
        std::string word;
        // The remainder is 0 to 2, which gives two to four syllables.
        for (int s = 0, n = 2 + int(rng() % 3); s < n; ++s)
            word += syllables[rng() % std::size(syllables)];
        words.push_back(word);
    }
    return words;
}

// Every random choice comes from one generator with a fixed seed, so the same sequence of calls
// yields the same notes on each run. An extra draw anywhere shifts all the text that follows it.
class TextMaker {
public:
    TextMaker()
        : m_rare(rareWords(m_rng))
    {
    }

    QString word()
    {
        // Roughly Zipf: most words common, one in five from the long tail.
        if (m_rng() % 5 == 0)
            return QString::fromStdString(m_rare[m_rng() % m_rare.size()]);
        // With 310 words, u = 0 gives 1 - 1 = rank 0, "the", and u = 0.5 gives 17 - 1 = rank 16,
        // "by". The first 17 words thus make up about half of the common draws, and "the" alone
        // about 12 percent. Since u is at least 0, the power is at least 1 and the subtraction
        // cannot wrap below zero; std::min keeps the index inside the table at the upper end.
        const double u = std::uniform_real_distribution<double>(0, 1)(m_rng);
        const auto rank = size_t(std::pow(double(std::size(commonWords)), u)) - 1;
        return QString::fromUtf8(commonWords[std::min(rank, std::size(commonWords) - 1)]);
    }

    // The first word is always added, so the result has at least one word even when the argument
    // is 0 or less. Generated words are never empty, which makes capitalising text[0] valid. About
    // one gap in nine gets a comma.
    QString sentence(int words)
    {
        QString text = word();
        text[0] = text[0].toUpper();
        for (int i = 1; i < words; ++i)
            text += (m_rng() % 9 == 0 ? QStringLiteral(", ") : QStringLiteral(" ")) + word();
        return text + QLatin1Char('.');
    }

    RichDocument note(int index)
    {
        QList<Paragraph> paragraphs;
        QString title = sentence(2 + int(m_rng() % 4));
        // sentence() ends with a full stop, which a title should not have.
        title.chop(1);
        paragraphs.append(Paragraph(BlockKind::title, 0, false, {velto::Run(title)}));
        // Two to nine paragraphs follow the title, each of one to four sentences of 6 to 19 words.
        // Every paragraph holds exactly one run.
        for (int p = 0, n = 2 + int(m_rng() % 8); p < n; ++p) {
            const BlockKind kind = m_rng() % 5 == 0 ? BlockKind::bullet : BlockKind::body;
            QString text;
            for (int s = 0, m = 1 + int(m_rng() % 4); s < m; ++s)
                text += (s ? QStringLiteral(" ") : QString()) + sentence(6 + int(m_rng() % 14));
            paragraphs.append(Paragraph(kind, 0, false, {velto::Run(text)}));
        }
        // A handful of notes hold the rare word, as a search for a name would find.
        if (index % 2000 == 7)
            paragraphs.append(
                Paragraph(BlockKind::body, 0, false, {velto::Run(QStringLiteral("Zephyrine sails."))}));
        return RichDocument(paragraphs);
    }

private:
    // Must stay declared before m_rare: members are initialised in this order, and the constructor
    // draws the rare words from this generator.
    std::mt19937 m_rng {20240305};
    std::vector<std::string> m_rare;
};

// The directory must stay the first member, because both paths are built from it. It is also
// destroyed last, and takes the database and any note files with it.
struct Library {
    QTemporaryDir dir;
    QString dbPath = dir.filePath(QStringLiteral("velto.sqlite"));
    QString root = dir.filePath(QStringLiteral("Library"));
    QStringList ids;
    RichDocument sample;
};

// Built once per run through the store itself, without a library folder so
// setting up does not write 10,000 files.
const Library& library()
{
    // The first caller pays for the build, later ones get the same object. The local store is
    // destroyed when the lambda returns, so it is gone before a benchmark opens the database.
    static const std::unique_ptr<Library> lib = [] {
        auto lib = std::make_unique<Library>();
        Store store(lib->dbPath, std::nullopt);
        TextMaker maker;
        // A fixed start keeps the dates equal from run to run.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        for (int i = 0; i < noteCount; ++i) {
            const RichDocument doc = maker.note(i);
            const QString id = QStringLiteral("NOTE-%1").arg(i, 5, 10, QLatin1Char('0'));
            // Note 100 is created 6,000 s and modified 9,000 s after the start. The modified dates
            // are all different and rise with i, so a listing by newest change has one definite
            // order, the reverse of insertion. Every fiftieth note, 200 in all, is pinned.
            NoteMeta meta {id, std::nullopt, doc.title(), doc.preview(), i % 50 == 0, std::nullopt,
                start.addSecs(i * 60), start.addSecs(i * 90), std::nullopt};
            store.insert(meta, doc);
            lib->ids.append(id);
            // The sample is the document of ids.first(), the row that the save benchmarks
            // overwrite.
            if (i == 0)
                lib->sample = doc;
        }
        return lib;
    }();
    return *lib;
}

sqlite3* openRaw(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_busy_timeout(db, 2000);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return db;
}

// Runs a whole script on a connection of its own. sqlite3_exec stops at the first statement that
// fails, and closing the connection rolls back a transaction left open.
void execRaw(const QString& path, const char* sql)
{
    sqlite3* db = openRaw(path);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

// MARK: Open and list

QList<NoteMeta> openAndListStore(const Library& lib)
{
    Store store(lib.dbPath, std::nullopt);
    return store.allNotes();
}

QDateTime dateOf(double seconds)
{
    // Rounds instead of truncating, since a decimal fraction is rarely exact in a double: 1.005 *
    // 1000 comes out just under 1005, and a plain cast would lose a millisecond.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

// The text is copied into the QString, because SQLite's pointer holds only until the next step or
// finalize. A NULL column gives a null pointer and length 0, hence an empty string, so callers
// that must tell none from empty test the column type first.
QString textOf(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(
        reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)), sqlite3_column_bytes(stmt, column));
}

// The same rows built into the values a caller gets: text decoded from
// UTF-8, dates from seconds, NULLs as none. What the store adds on top is
// its own opening, the queue hop and its row reader.
QList<NoteMeta> openAndListSqlite(const Library& lib)
{
    sqlite3* db = openRaw(lib.dbPath);
    sqlite3_stmt* stmt = nullptr;
    // The value is not used; the query is run for its cost.
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db,
        "SELECT id, folder, title, preview, pinned, deleted, created, modified, ordering FROM "
        "notes ORDER BY modified DESC",
        -1, &stmt, nullptr);
    QList<NoteMeta> notes;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // The reference is good only until the list grows again, so each row is filled in
        // completely before the next one is appended.
        NoteMeta& meta = notes.emplaceBack();
        meta.id = textOf(stmt, 0);
        // The type is tested before any read of the column, since a read may convert the value. On
        // NULL the optional field is left unset.
        if (sqlite3_column_type(stmt, 1) != SQLITE_NULL)
            meta.folder = textOf(stmt, 1);
        meta.title = textOf(stmt, 2);
        meta.preview = textOf(stmt, 3);
        meta.pinned = sqlite3_column_int64(stmt, 4) != 0;
        if (sqlite3_column_type(stmt, 5) != SQLITE_NULL)
            meta.deleted = dateOf(sqlite3_column_double(stmt, 5));
        meta.created = dateOf(sqlite3_column_double(stmt, 6));
        meta.modified = dateOf(sqlite3_column_double(stmt, 7));
        if (sqlite3_column_type(stmt, 8) != SQLITE_NULL)
            meta.order = sqlite3_column_double(stmt, 8);
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return notes;
}

void BM_OpenAndAllNotes(benchmark::State& state)
{
    // Fetched before the rounds start, so that building the library is not counted in the first
    // one.
    const Library& lib = library();
    bench::alternate(state, {"store", [&] { benchmark::DoNotOptimize(openAndListStore(lib)); }},
        {"sqlite", [&] { benchmark::DoNotOptimize(openAndListSqlite(lib)); }});
}

// Ten times the library: each note again under nine more ids, copied row
// by row in the database so the search index takes them as the store's
// inserts would, without encoding 90,000 notes anew.
const QString& largeLibraryPath()
{
    // The copy is made on the first call and carries whatever earlier benchmarks changed in the
    // library. The searches are registered ahead of the save and head benchmarks, so in the
    // default order it is taken from unmodified notes.
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        auto dir = std::make_unique<QTemporaryDir>();
        const QString path = dir->filePath(QStringLiteral("velto.sqlite"));
        {
            // Opened and closed once so the copy holds every table the store makes.
            Store store(library().dbPath, std::nullopt);
            store.flush();
        }
        // In WAL mode recent changes may sit in a separate file. The checkpoint moves them into
        // the main database file, the only one copied next; without it the copy could lack rows.
        execRaw(library().dbPath, "PRAGMA wal_checkpoint(TRUNCATE)");
        QFile::copy(library().dbPath, path);
        // The recursive query counts k from 1 to 9 and the join pairs it with every note, adding
        // 90,000 rows to the 10,000. The suffix keeps ids unique: NOTE-00007 gives NOTE-00007-1 to
        // NOTE-00007-9. The originals' seq is not among the inserted columns, so it is not carried
        // over. Optimize then merges the search index into one piece, so searches do not measure
        // the fragments left by the bulk insert, and the last checkpoint leaves no log to read
        // through.
        execRaw(path,
            "BEGIN;\n"
            "WITH copies(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM copies WHERE k < 9)\n"
            "INSERT INTO notes(id, folder, title, preview, plain, body, pinned, deleted, created, modified, "
            "ordering, head)\n"
            "SELECT id || '-' || k, folder, title, preview, plain, body, pinned, deleted, created, modified, "
            "ordering, head FROM notes, copies ORDER BY k, seq;\n"
            "DELETE FROM pending;\n"
            "COMMIT;\n"
            "INSERT INTO notes_fts(notes_fts) VALUES ('optimize');\n"
            "PRAGMA wal_checkpoint(TRUNCATE);");
        return dir;
    }();
    static const QString path = dir->filePath(QStringLiteral("velto.sqlite"));
    return path;
}

// What is searched for: a word in most notes, a whole word of middling
// frequency, the start of many words, and a word a few notes hold.
struct SearchCase {
    const char* text;
    bool large;
};

void BM_Search(benchmark::State& state, SearchCase search)
{
    const QString& path = search.large ? largeLibraryPath() : library().dbPath;
    const char* const prefix = search.text;
    // The store and the raw connection are opened once, outside the timed calls, so only the
    // searches themselves count.
    Store store(path, std::nullopt);
    sqlite3* db = openRaw(path);
    // The store's own query builder supplies the match expression, so both sides search for the
    // same thing.
    const QByteArray query = Store::ftsQuery(QString::fromLatin1(prefix))->toUtf8();
    size_t storeHits = 0;
    size_t hits = 0;
    const auto storeSearch
        = [&] { storeHits = size_t(store.search(QString::fromLatin1(prefix), searchLimit).size()); };
    // Prepares and finalizes its statement on every call, so compiling the SQL is part of the bare
    // time.
    const auto bareSearch = [&] {
        sqlite3_stmt* stmt = nullptr;
        // bm25 gives better matches smaller numbers, so plain ascending order puts the best first;
        // a hit in the first indexed column weighs six times one in the second. The snippet comes
        // from the second column, at most nine tokens long and without highlight marks.
        sqlite3_prepare_v2(db,
            "SELECT notes.id, snippet(notes_fts, 1, '', '', '…', 9)\n"
            "FROM notes_fts JOIN notes ON notes.seq = notes_fts.rowid\n"
            "WHERE notes_fts MATCH ? ORDER BY bm25(notes_fts, 6.0, 1.0) LIMIT ?",
            -1, &stmt, nullptr);
        // Parameters count from 1, while result columns count from 0. SQLITE_TRANSIENT makes
        // SQLite take its own copy of the bytes.
        sqlite3_bind_text(stmt, 1, query.constData(), int(query.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, searchLimit);
        // Reset on each call, so the counter reports the hits of the last search and not a running
        // total.
        hits = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            ++hits;
        }
        sqlite3_finalize(stmt);
    };
    bench::alternate(state, {"store", storeSearch}, {"sqlite", bareSearch});
    // The two counters should agree; a difference means the twins did not do the same work and the
    // ratio says little. Neither can exceed searchLimit.
    state.counters["store_hits"] = double(storeHits);
    state.counters["sqlite_hits"] = double(hits);
    sqlite3_close_v2(db);
}

// MARK: Save

// Two versions of the sample note, saved in turn.
struct Saves {
    explicit Saves(const Library& lib)
        : docs {lib.sample, lib.sample}
    {
        // Needs a paragraph with a run at the end. Note 0 has a title and at least two more
        // paragraphs, each with one run. Only this copy changes, the library's sample stays as it
        // was.
        docs[1].paragraphs.last().runs.last().text += QStringLiteral(" One more word.");
    }

    RichDocument docs[2];
    int turn = 0;
    // Flips turn before indexing, so the calls return docs[1], docs[0], docs[1] and so on. Two
    // saves in a row never carry the same text, and the first one already differs from the sample.
    const RichDocument& next() { return docs[turn ^= 1]; }
};

// A save is queued, so the figure includes the flush that waits for it.
struct StoreSave {
    StoreSave(const Library& lib, bool withFile)
        : store(lib.dbPath, withFile ? std::optional(lib.root) : std::nullopt)
        , saves(lib)
        , id(lib.ids.first())
    {
    }

    void operator()()
    {
        // Moves the stored time on by a millisecond and passes the new value, so each save is
        // dated later than the one before.
        store.save(id, saves.next(), when = when.addMSecs(1));
        store.flush();
    }

    Store store;
    Saves saves;
    QString id;
    QDateTime when = QDateTime::currentDateTimeUtc();
};

// The same UPDATE with values already encoded: no document work, no queue, no file.
struct SqliteSave {
    // One version of the note in the exact bytes that the UPDATE binds.
    struct Encoded {
        QByteArray title, preview, plain, body, head;
    };

    explicit SqliteSave(const Library& lib)
        : db(openRaw(lib.dbPath))
        , id(lib.ids.first().toUtf8())
    {
        Saves saves(lib);
        // Both versions are encoded here, before any timing. Which one lands in which slot does
        // not matter, since the calls alternate between them.
        for (Encoded& e : encoded) {
            const RichDocument& doc = saves.next();
            e = {doc.title().toUtf8(), doc.preview().toUtf8(), doc.plainText().toUtf8(), doc.encoded(),
                doc.cardExcerpt().encoded()};
        }
    }
    // Closes a raw handle, so the object must not be copied: both copies would close the same
    // connection. BM_Save captures it by reference.
    ~SqliteSave() { sqlite3_close_v2(db); }

    void operator()()
    {
        const Encoded& e = encoded[turn ^= 1];
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
            "UPDATE notes SET title=?, preview=?, plain=?, body=?, head=?, modified=? WHERE id=?", -1, &stmt,
            nullptr);
        sqlite3_bind_text(stmt, 1, e.title.constData(), int(e.title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, e.preview.constData(), int(e.preview.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, e.plain.constData(), int(e.plain.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 4, e.body.constData(), int(e.body.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 5, e.head.constData(), int(e.head.size()), SQLITE_TRANSIENT);
        // Near 1.8 billion a double still resolves well under a microsecond, so adding a
        // millisecond yields a new value each time.
        sqlite3_bind_double(stmt, 6, when += 0.001);
        sqlite3_bind_text(stmt, 7, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        // No transaction is open, so this one step both runs the UPDATE and commits it.
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    }

    sqlite3* db;
    QByteArray id;
    Encoded encoded[2];
    int turn = 0;
    double when = 1'800'000'000;
};

// With the note file written as well; its twin would be the UPDATE plus BM_NoteFileWrite.
void BM_SaveWithFile(benchmark::State& state)
{
    StoreSave save(library(), true);
    for (auto _ : state)
        save();
}

// Without the note file, against the same UPDATE alone.
void BM_Save(benchmark::State& state)
{
    StoreSave store(library(), false);
    // Both sides write the same row of the same database over separate connections. The flush in
    // StoreSave waits for its save, so the store's write is done before the bare one takes its
    // turn.
    SqliteSave bare(library());
    bench::alternate(state, {"store", [&] { store(); }}, {"sqlite", [&] { bare(); }});
}

// The file write alone: an atomic replace of a note-sized file.
void BM_NoteFileWrite(benchmark::State& state)
{
    const Library& lib = library();
    // The library was built without its folder, so this benchmark creates the folder it needs and
    // does not rely on another having run first.
    QDir().mkpath(lib.root + QStringLiteral("/Notes"));
    const QString path = lib.root + QStringLiteral("/Notes/bench.md");
    const QByteArray bytes = lib.sample.plainText().toUtf8();
    for (auto _ : state)
        FileIO::writeAtomically(path, bytes);
}

// MARK: Head on a cold cache

// Every call finds no stored excerpt; when the notes run out the column is
// cleared again, untimed. Both twins take their notes from one supply.
class ColdNotes {
public:
    // Clears the column at the start, because an earlier benchmark or run may have left excerpts
    // in it.
    ColdNotes() { clear(); }

    // Has to run before each take(), which does not check the range itself. After 10,000 takes
    // m_next equals the number of ids; the column is then cleared and the supply starts again at
    // the first note.
    void prepare()
    {
        if (m_next == library().ids.size())
            clear();
    }
    const QString& take() { return library().ids[m_next++]; }

private:
    void clear()
    {
        execRaw(library().dbPath, "UPDATE notes SET head = NULL");
        // Reset together with the column, so that every note from m_next onward is still without
        // an excerpt from this benchmark.
        m_next = 0;
    }

    qsizetype m_next = 0;
};

// Against the three statements of a cold read, storing a fixed excerpt instead of computing one.
void BM_HeadCold(benchmark::State& state)
{
    Store store(library().dbPath, std::nullopt);
    sqlite3* db = openRaw(library().dbPath);
    const QByteArray excerpt = library().sample.cardExcerpt().encoded();
    ColdNotes notes;
    const auto storeHead = [&] { benchmark::DoNotOptimize(store.head(notes.take())); };
    const auto bareHead = [&] {
        // Taken once per call and used for all three statements, so one cold read uses up one
        // note, as on the store's side.
        const QByteArray key = notes.take().toUtf8();
        auto blobOf = [&](const char* sql) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
            sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            QByteArray bytes;
            // The bytes are copied before finalize, which ends the life of SQLite's pointer. A
            // NULL head has length 0 and gives an empty array.
            if (sqlite3_step(stmt) == SQLITE_ROW)
                bytes = QByteArray(
                    static_cast<const char*>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
            sqlite3_finalize(stmt);
            return bytes;
        };
        benchmark::DoNotOptimize(blobOf("SELECT head FROM notes WHERE id = ?"));
        benchmark::DoNotOptimize(blobOf("SELECT body FROM notes WHERE id = ?"));
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "UPDATE notes SET head=? WHERE id=?", -1, &stmt, nullptr);
        sqlite3_bind_blob(stmt, 1, excerpt.constData(), int(excerpt.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    };
    // Given to both twins, since either of them may be the one that finds the supply used up.
    const auto prepare = [&] { notes.prepare(); };
    bench::alternate(state, {"store", storeHead, prepare}, {"sqlite", bareHead, prepare});
    sqlite3_close_v2(db);
}

} // namespace

// Twins report both sides' time per round.
BENCHMARK(BM_OpenAndAllNotes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);
BENCHMARK_CAPTURE(BM_Search, common, SearchCase {commonPrefix, false})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
// The few hits make this search short, hence microseconds where the searches with many hits use
// milliseconds.
BENCHMARK_CAPTURE(BM_Search, rare, SearchCase {rarePrefix, false})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Search, common_100k, SearchCase {commonPrefix, true})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Search, word_100k, SearchCase {wordPrefix, true})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Search, prefix_100k, SearchCase {shortPrefix, true})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_Search, rare_100k, SearchCase {rarePrefix, true})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
// A fixed count, so the benchmark library does not choose one by running the case repeatedly.
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(2001);
// Wall-clock time is asked for explicitly, because the CPU time of the benchmark's own thread
// would leave out what the store's thread does.
BENCHMARK(BM_SaveWithFile)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NoteFileWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
// The number of rounds is left open and may use more notes than the library has, which is why the
// supply can be refilled.
BENCHMARK(BM_HeadCold)->Unit(benchmark::kMicrosecond)->UseManualTime();
