#include "core/Store.h"

#include <unicode/uchar.h>

namespace velto {

namespace {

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

QList<SearchHit> Store::search(const QString& text, int limit)
{
    const std::optional<QString> query = ftsQuery(text);
    if (!query)
        return {};
    return m_queue.sync([&] {
        QList<SearchHit> hits;
        // A snippet is dear and a common word matches most notes: ranked by
        // the index itself, the rows come best first and only those shown
        // are cut into snippets.
        run("SELECT notes.id, snippet(notes_fts, 1, '', '', '…', 9)\n"
            "FROM notes_fts JOIN notes ON notes.seq = notes_fts.rowid\n"
            "WHERE notes_fts MATCH ?1 AND rank MATCH 'bm25(6.0, 1.0)' ORDER BY rank LIMIT ?2",
            {*query, qint64(limit)}, [&](const Sqlite::Statement& row) {
                hits.append(SearchHit {row.text(0), row.text(1)});
            });
        return hits;
    });
}

} // namespace velto
