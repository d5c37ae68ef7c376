#include "core/Store.h"

#include <sqlite3.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace velto {

namespace {

// The words a hit shows: the same cut as the index's own snippet() with no
// marks around the matches, made with one pass of the tokenizer that stops
// once past the last match, where snippet() runs it over the whole text
// twice: for a word that few notes hold, cutting the snippets is most of
// what a search costs.
//   searchExcerpt(table, column, ellipsis, tokens)
namespace excerpt {

struct Match {
    int phrase = 0;
    int offset = 0;
};

// Each token's bytes up to a given position, and where sentences start.
struct Tokens {
    const char* text = nullptr;
    int last = 0;
    // Where the text handed to the tokenizer starts in the whole.
    int shift = 0;
    std::vector<std::pair<int, int>> bytes;
    std::vector<int> sentences;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether to go on past this token.
inline bool addToken(Tokens& tokens, int start, int end)
{
    const int position = int(tokens.bytes.size());
    if (position == 0) {
        tokens.sentences.push_back(0);
    } else {
        // A sentence starts after a full stop or a colon and some blank.
        int i = start - 1;
        while (i >= 0 && isBlank(tokens.text[i]))
            --i;
        if (i != start - 1 && i >= 0 && (tokens.text[i] == '.' || tokens.text[i] == ':'))
            tokens.sentences.push_back(position);
    }
    tokens.bytes.emplace_back(start, end);
    return position < tokens.last;
}

int takeToken(void* context, int flags, const char*, int, int start, int end)
{
    if (flags & FTS5_TOKEN_COLOCATED)
        return SQLITE_OK;
    auto& tokens = *static_cast<Tokens*>(context);
    return addToken(tokens, start + tokens.shift, end + tokens.shift) ? SQLITE_OK : SQLITE_DONE;
}

// How the index's tokenizer takes a character, by its first byte. It reads
// each character alone, so these need no call per token: ASCII, where it
// keeps letters and digits, and the letters of Latin-1 (U+00C0 to U+00FF but
// for × and ÷), which most European text uses. Anything else it judges itself.
enum class Byte : quint8 { separator, letter, latin1, other };

constexpr std::array<Byte, 256> kBytes = [] {
    std::array<Byte, 256> kinds {};
    for (int c = 0; c < 256; ++c) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            kinds[size_t(c)] = Byte::letter;
        else if (c == 0xC3)
            kinds[size_t(c)] = Byte::latin1;
        else if (c >= 0x80)
            kinds[size_t(c)] = Byte::other;
    }
    return kinds;
}();

// The second byte of a Latin-1 character: a letter, × or ÷, or no such character.
enum class Latin1 { letter, separator, other };

Latin1 latin1(const unsigned char* at, const unsigned char* end)
{
    if (at + 1 >= end || at[1] < 0x80 || at[1] > 0xBF)
        return Latin1::other;
    return at[1] == 0x97 || at[1] == 0xB7 ? Latin1::separator : Latin1::letter;
}

// Takes the tokens it can without the tokenizer. Gives where the tokenizer
// has to take over: the end of the last token taken before a character
// kBytes cannot judge, or the text's length when every token wanted is taken.
int takeSimpleTokens(Tokens& tokens, int length)
{
    const auto* const text = reinterpret_cast<const unsigned char*>(tokens.text);
    const auto* const end = text + length;
    const auto* at = text;
    const auto* resume = text;
    while (true) {
        while (at < end) {
            const Byte kind = kBytes[*at];
            if (kind == Byte::separator) {
                ++at;
                continue;
            }
            if (kind == Byte::letter)
                break;
            const Latin1 second = kind == Byte::latin1 ? latin1(at, end) : Latin1::other;
            if (second == Latin1::separator) {
                at += 2;
                continue;
            }
            if (second == Latin1::other)
                return int(resume - text);
            break;
        }
        if (at == end)
            return length;
        const auto* const start = at;
        while (at < end) {
            while (at < end && kBytes[*at] == Byte::letter)
                ++at;
            if (at < end && kBytes[*at] == Byte::latin1 && latin1(at, end) == Latin1::letter)
                at += 2;
            else
                break;
        }
        // The character after the token is one judged here too.
        if (at < end && kBytes[*at] != Byte::separator
            && (kBytes[*at] != Byte::latin1 || latin1(at, end) != Latin1::separator))
            return int(resume - text);
        if (!addToken(tokens, int(start - text), int(at - text)))
            return length;
        resume = at;
    }
}

// How well `length` tokens from `from` show the matches: a thousand for each
// phrase met first, one for each met again; and where the window goes to
// centre the matches in it.
int score(const std::vector<Match>& matches, const std::vector<int>& sizes, std::vector<char>& seen, int from,
    int length, int tokenCount, int* centred)
{
    std::fill(seen.begin(), seen.end(), 0);
    const qint64 end = qint64(from) + length;
    int total = 0;
    int first = -1;
    int last = 0;
    for (const Match& match : matches) {
        if (match.offset < from || match.offset >= end)
            continue;
        total += seen[match.phrase] ? 1 : 1000;
        seen[match.phrase] = 1;
        if (first < 0)
            first = match.offset;
        last = match.offset + sizes[match.phrase];
    }
    if (centred) {
        qint64 start = first - (length - (last - first)) / 2;
        if (start + length > tokenCount)
            start = tokenCount - length;
        *centred = int(std::max<qint64>(start, 0));
    }
    return total;
}

void function(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int count,
    sqlite3_value** values)
{
    if (count != 3) {
        sqlite3_result_error(context, "searchExcerpt takes a column, an ellipsis and a length", -1);
        return;
    }
    const int column = sqlite3_value_int(values[0]);
    const char* ellipsis = reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
    if (!ellipsis)
        ellipsis = "";
    const int length = sqlite3_value_int(values[2]);

    int instances = 0;
    int rc = api->xInstCount(fts, &instances);
    std::vector<int> sizes(size_t(std::max(api->xPhraseCount(fts), 0)));
    for (size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = api->xPhraseSize(fts, int(i));
    std::vector<Match> matches;
    int furthest = 0;
    for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
        int phrase = 0, in = 0, offset = 0;
        rc = api->xInst(fts, i, &phrase, &in, &offset);
        if (rc == SQLITE_OK && in == column) {
            matches.push_back({phrase, offset});
            furthest = std::max(furthest, offset + sizes[size_t(phrase)]);
        }
    }
    Tokens tokens;
    int textLength = 0;
    int tokenCount = 0;
    if (rc == SQLITE_OK)
        rc = api->xColumnText(fts, column, &tokens.text, &textLength);
    if (rc == SQLITE_OK)
        rc = api->xColumnSize(fts, column, &tokenCount);
    if (rc != SQLITE_OK || !tokens.text) {
        if (rc != SQLITE_OK)
            sqlite3_result_error_code(context, rc);
        return;
    }
    // Neither a window nor a sentence start the choice weighs lies past this.
    tokens.last
        = int(std::min<qint64>(qint64(furthest) + std::max(length, 0), std::numeric_limits<int>::max()));
    const size_t wanted = size_t(std::clamp(tokenCount, 0, tokens.last) + 1);
    tokens.bytes.reserve(wanted);
    tokens.sentences.reserve(wanted);
    tokens.shift = takeSimpleTokens(tokens, textLength);
    if (tokens.shift < textLength) {
        rc = api->xTokenize(fts, tokens.text + tokens.shift, textLength - tokens.shift, &tokens, &takeToken);
        if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            sqlite3_result_error_code(context, rc);
            return;
        }
    }

    std::vector<char> seen(sizes.size());
    int best = 0;
    int bestScore = 0;
    for (const Match& match : matches) {
        if (match.offset > tokenCount) {
            sqlite3_result_error_code(context, SQLITE_CORRUPT_VTAB);
            return;
        }
        int centred = 0;
        const int around = score(matches, sizes, seen, match.offset, length, tokenCount, &centred);
        if (around > bestScore) {
            bestScore = around;
            best = centred;
        }
        if (tokens.sentences.empty() || tokenCount <= length)
            continue;
        // The sentence the match is in, when starting there shows it too.
        const auto after
            = std::upper_bound(tokens.sentences.cbegin() + 1, tokens.sentences.cend(), match.offset);
        const int sentence = *(after - 1);
        if (sentence < match.offset) {
            const int fromSentence = score(matches, sizes, seen, sentence, length, tokenCount, nullptr)
                + (sentence == 0 ? 120 : 100);
            if (fromSentence > bestScore) {
                bestScore = fromSentence;
                best = sentence;
            }
        }
    }

    const qint64 lastToken = qint64(best) + length - 1;
    const int seenCount = int(tokens.bytes.size());
    const int from = best > 0 && best < seenCount ? tokens.bytes[size_t(best)].first : 0;
    QByteArray out;
    if (best > 0)
        out += ellipsis;
    if (lastToken >= tokenCount - 1) {
        out += QByteArrayView(tokens.text + from, textLength - from);
    } else {
        const int to = lastToken < seenCount ? tokens.bytes[size_t(lastToken)].second
                                             : (seenCount > 0 ? tokens.bytes.back().second : from);
        out += QByteArrayView(tokens.text + from, std::max(to - from, 0));
        out += ellipsis;
    }
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace excerpt

// ASCII punctuation would be FTS5 syntax (quotes, "*", "-", ":"), so only
// letters and digits are kept there; every other script is passed through
// for the tokenizer to judge.
bool keepsScalar(char32_t c)
{
    return c > 0x7F || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

std::optional<QString> Store::ftsQuery(QStringView text)
{
    QString query;
    QString piece;
    auto endPiece = [&] {
        if (piece.isEmpty())
            return;
        if (!query.isEmpty())
            query += u' ';
        query += u'"';
        query += piece;
        query += QStringLiteral("\"*");
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        char32_t c = text[i++].unicode();
        if (QChar::isHighSurrogate(c) && i < text.size() && text[i].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[i++].unicode());
        if (u_isUWhiteSpace(UChar32(c)))
            endPiece();
        else if (keepsScalar(c))
            piece += text.sliced(start, i - start);
    }
    endPiece();
    if (query.isEmpty())
        return std::nullopt;
    return query;
}

bool Store::addSearchExcerpt(sqlite3* db)
{
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api
        && api->xCreateFunction(api, "searchExcerpt", nullptr, &excerpt::function, nullptr) == SQLITE_OK;
}

QList<SearchHit> Store::search(const QString& text, int limit)
{
    const std::optional<QString> query = ftsQuery(text);
    if (!query)
        return {};
    return m_queue.sync([&] {
        QList<SearchHit> hits;
        const auto hit = [&](const Sqlite::Statement& row) {
            hits.append(SearchHit {row.text(0), row.text(1)});
        };
        // A snippet is dear and a common word matches most notes: ranked by
        // the index itself, the rows come best first and only those shown
        // are cut into snippets.
        if (m_searchExcerpt) {
            run("SELECT notes.id, searchExcerpt(notes_fts, 1, '…', 9)\n"
                "FROM notes_fts JOIN notes ON notes.seq = notes_fts.rowid\n"
                "WHERE notes_fts MATCH ?1 AND rank MATCH 'bm25(6.0, 1.0)' ORDER BY rank LIMIT ?2",
                {*query, qint64(limit)}, hit);
        } else {
            run("SELECT notes.id, snippet(notes_fts, 1, '', '', '…', 9)\n"
                "FROM notes_fts JOIN notes ON notes.seq = notes_fts.rowid\n"
                "WHERE notes_fts MATCH ?1 AND rank MATCH 'bm25(6.0, 1.0)' ORDER BY rank LIMIT ?2",
                {*query, qint64(limit)}, hit);
        }
        return hits;
    });
}

} // namespace velto
