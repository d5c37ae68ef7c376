// Reads real Markdown and HTML files the way a person who takes notes elsewhere
// would: imports each file, exports the note as Markdown and reads the export
// with the reference CommonMark reader, then counts what that reader shows
// differently from what the note holds, and what importing the export changes.
// A Markdown file is also read by the reference reader as it came, and the note
// checked against that: paragraphs kept whole, list items numbered alike, code
// blocks line for line, no list, quote, heading or fence marks left as text.
//
//   velto_markdown_corpus [--show N] [FILE...]   (file names from standard input without any)
//
// Prints the totals for Markdown and for HTML files; with --show, the first N
// differences of each kind as well. Not part of the product.

#include "CorpusArguments.h"
#include "CommonMarkReading.h"
#include "ImportTestSupport.h"

#include "core/Export.h"
#include "core/Import.h"
#include "core/NoteMarkdown.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <cstdio>
#include <map>

using namespace velto;
namespace CM = velto::test::CommonMark;

namespace {

// Figures by name, printed in the order given.
class Totals {
public:
    explicit Totals(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_order.append(QString::fromUtf8(name));
    }
    void add(const char* name, qint64 n)
    {
        const QString key = QString::fromUtf8(name);
        Q_ASSERT(m_order.contains(key));
        m_figures[key] += n;
    }
    void print(const char* kind) const
    {
        std::printf("%s:\n", kind);
        for (const QString& name : m_order)
            std::printf("  %-58s %lld\n", qPrintable(name), static_cast<long long>(m_figures.value(name)));
    }

private:
    QStringList m_order;
    QHash<QString, qint64> m_figures;
};

// Examples of each kind of difference, up to --show of each.
class Examples {
public:
    explicit Examples(int limit)
        : m_limit(limit)
    {
    }
    void add(const char* kind, const QString& path, const QString& what)
    {
        QStringList& list = m_examples[kind];
        if (list.size() < m_limit)
            list.append(path + QStringLiteral(": ") + what);
    }
    void print() const
    {
        for (const auto& [kind, list] : m_examples) {
            std::printf("\n%s:\n", kind.c_str());
            for (const QString& s : list)
                std::printf("  %s\n", qPrintable(s.left(400)));
        }
    }

private:
    int m_limit;
    std::map<std::string, QStringList> m_examples;
};

// How many entries of `expected` have no equal partner left in `actual`.
qint64 missing(const QStringList& expected, const QStringList& actual, QStringList* examples)
{
    QHash<QString, int> left;
    for (const QString& s : actual)
        ++left[s];
    qint64 count = 0;
    for (const QString& s : expected) {
        auto it = left.find(s);
        if (it != left.end() && *it > 0) {
            --*it;
            continue;
        }
        ++count;
        if (examples)
            examples->append(s);
    }
    return count;
}

NoteImport::Outcome imported(const QByteArray& bytes, const QString& name)
{
    return NoteImport::outcome(bytes, name);
}

QString exported(const RichDocument& document)
{
    return NoteExport::exportDocument(document, ExportFormat::markdown);
}

// MARK: The note against the original

struct Note {
    explicit Note(const RichDocument& document)
        : document(document)
        , numbers(CM::exportedNumbers(document))
    {
        for (qsizetype i = 0; i < document.paragraphs.size(); ++i) {
            const Paragraph& p = document.paragraphs[i];
            texts.append(p.kind == BlockKind::mono ? p.text() : CM::flat(p.text()));
            if (p.kind == BlockKind::mono || p.kind == BlockKind::media || p.kind == BlockKind::rule)
                continue;
            if (!joined.isEmpty())
                joined += u' ';
            starts.append(joined.size());
            owners.append(i);
            joined += texts.last();
        }
    }

    const RichDocument& document;
    QList<int> numbers;
    QStringList texts;
    // The texts of all but code, rules and media, one space apart, and where each starts.
    QString joined;
    QList<qsizetype> starts;
    QList<qsizetype> owners;

    // The paragraph whose text holds `at`.
    qsizetype ownerAt(qsizetype at) const
    {
        const auto it = std::upper_bound(starts.begin(), starts.end(), at);
        return owners[std::distance(starts.begin(), it) - 1];
    }
};

enum class Kept { whole, split, different };

// Whether one paragraph of the note holds the text, or it runs over several.
Kept keptIn(const Note& note, const QString& piece)
{
    bool spread = false;
    for (qsizetype at = note.joined.indexOf(piece); at >= 0; at = note.joined.indexOf(piece, at + 1)) {
        if (note.ownerAt(at) == note.ownerAt(at + piece.size() - 1))
            return Kept::whole;
        spread = true;
    }
    return spread ? Kept::split : Kept::different;
}

void checkParagraphs(
    const Note& note, const CM::Original& original, const QString& path, Totals& t, Examples& ex)
{
    for (const CM::Original::Block& block : original.blocks) {
        if (block.table) {
            t.add("tables (a row a paragraph)", 1);
            continue;
        }
        Kept worst = Kept::whole;
        QString example;
        for (const QString& piece : block.pieces) {
            const Kept kept = keptIn(note, piece);
            if (kept != Kept::whole && worst != Kept::split) {
                worst = kept;
                example = piece;
            }
        }
        t.add("paragraphs and headings", 1);
        if (worst == Kept::split) {
            t.add("  split over several note paragraphs", 1);
            ex.add("paragraphs split", path, example);
        } else if (worst == Kept::different) {
            t.add("  text not found as shown (reference links, entities)", 1);
            ex.add("paragraph text not found", path, example);
        }
    }
}

// Whether a bulleted or check item nested in the list stands before this
// numbered item: the note numbers from 1 again after one, and on from there.
bool afterNestedBullets(const QList<Paragraph>& ps, qsizetype at)
{
    const qint64 indent = ps[at].indent;
    for (qsizetype i = at - 1; i >= 0; --i) {
        const Paragraph& p = ps[i];
        if (p.kind == BlockKind::mono || p.kind == BlockKind::media)
            continue;
        if (!BlockKinds::isList(p.kind) || p.indent < indent)
            return false;
        if (p.kind != BlockKind::number && p.indent > indent)
            return true;
    }
    return false;
}

void checkNumbers(
    const Note& note, const CM::Original& original, const QString& path, Totals& t, Examples& ex)
{
    const QList<Paragraph>& ps = note.document.paragraphs;
    qsizetype cursor = 0;
    for (const CM::Original::Item& item : original.numberedItems) {
        t.add("numbered items", 1);
        // A reference link keeps its brackets in the note, and its label too,
        // so the item is looked for without brackets, then by its start.
        const auto unbracketed = [](QString text) { return text.remove(u'[').remove(u']'); };
        qsizetype found = -1;
        for (const QString& start : {item.text, unbracketed(item.text).left(20)}) {
            for (qsizetype i = cursor; i < ps.size() && found < 0; ++i) {
                if (ps[i].kind == BlockKind::number
                    && unbracketed(note.texts[i]).startsWith(unbracketed(start)))
                    found = i;
            }
        }
        if (found >= 0) {
            cursor = found + 1;
            if (note.numbers[found] != item.number) {
                const bool afterBullets = afterNestedBullets(ps, found);
                t.add(afterBullets ? "  counted again after a bulleted list nested in it"
                                   : "  numbered differently",
                    1);
                ex.add(afterBullets ? "counted again after nested bullets" : "numbered differently", path,
                    QStringLiteral("%1 where the file has %2: %3")
                        .arg(note.numbers[found])
                        .arg(item.number)
                        .arg(item.text));
            }
            continue;
        }
        const QString asText = QString::number(item.number);
        bool literal = false;
        for (qsizetype i = cursor; i < ps.size() && !literal; ++i) {
            const QString& text = note.texts[i];
            if (ps[i].kind != BlockKind::mono && text.startsWith(asText)
                && text.mid(asText.size() + 2).startsWith(item.text)
                && (text.mid(asText.size(), 1) == u"." || text.mid(asText.size(), 1) == u")")) {
                literal = true;
                cursor = i + 1;
            }
        }
        t.add(literal ? "  kept as text with their number" : "  not found as a numbered item", 1);
        if (!literal)
            ex.add("numbered item not found", path, QStringLiteral("%1. %2").arg(item.number).arg(item.text));
    }
}

void checkCode(const Note& note, const CM::Original& original, const QString& path, Totals& t, Examples& ex)
{
    const QList<Paragraph>& ps = note.document.paragraphs;
    QList<bool> covered(ps.size(), false);
    const auto matchesAt = [&](qsizetype at, const QStringList& lines) {
        if (at + lines.size() > ps.size())
            return false;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            if (ps[at + k].kind != BlockKind::mono || covered[at + k] || note.texts[at + k] != lines[k])
                return false;
        }
        return true;
    };
    qsizetype cursor = 0;
    for (const QStringList& lines : original.codeBlocks) {
        t.add("code blocks", 1);
        qsizetype found = -1;
        for (qsizetype i = cursor; i < ps.size() && found < 0; ++i)
            found = matchesAt(i, lines) ? i : -1;
        for (qsizetype i = 0; i < cursor && found < 0; ++i)
            found = matchesAt(i, lines) ? i : -1;
        if (found < 0) {
            t.add("  not kept line for line", 1);
            ex.add("code not kept", path, lines.join(QStringLiteral(" | ")));
            continue;
        }
        for (qsizetype k = 0; k < lines.size(); ++k)
            covered[found + k] = true;
        cursor = found + lines.size();
    }
    for (qsizetype i = 0; i < ps.size(); ++i) {
        if (ps[i].kind != BlockKind::mono || covered[i] || note.texts[i].trimmed().isEmpty())
            continue;
        const bool preformatted = std::any_of(original.preformatted.begin(), original.preformatted.end(),
            [&](const QString& html) { return html.contains(note.texts[i]); });
        if (preformatted) {
            t.add("code lines from HTML <pre> blocks", 1);
            continue;
        }
        t.add("code lines that are not code in the file", 1);
        ex.add("not code in the file", path, note.texts[i]);
    }
}

// List, quote, heading and fence marks the note shows as words of its text
// where the reader shows no such word.
void checkMarkers(
    const Note& note, const CM::Original& original, const QString& path, Totals& t, Examples& ex)
{
    static const QRegularExpression marker(
        QStringLiteral("^([-*+>]|[0-9]{1,9}[.)]|#{1,6}|`{3,}.*|~{3,}.*)$"));
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,9}[.)]$"));
    QStringList words;
    for (qsizetype i = 0; i < note.texts.size(); ++i) {
        if (note.document.paragraphs[i].kind != BlockKind::mono)
            words += note.texts[i].split(u' ', Qt::SkipEmptyParts);
    }
    QStringList added;
    missing(words, original.words, &added);
    for (const QString& word : added) {
        if (!marker.match(word).hasMatch())
            continue;
        if (number.match(word).hasMatch()) {
            t.add("numbers shown as text", 1);
            continue;
        }
        t.add("list, quote, heading and fence marks shown as text", 1);
        ex.add("marks shown as text", path, word);
    }
}

// MARK: The export

void checkExport(
    const RichDocument& document, const QString& path, const QString& name, Totals& t, Examples& ex)
{
    // Strikethrough and highlight are not CommonMark: their marks show as text.
    static const CM::Reading reading {.styles = true, .ignored = QStringLiteral("~=")};
    const QString markdown = exported(document);

    const QStringList held = CM::heldWords(document);
    t.add("words", held.size());
    QStringList lost;
    t.add("  lost in the export", missing(held, CM::shownWords(markdown), &lost));
    for (const QString& s : lost)
        ex.add("words lost", path, s);

    const QStringList heldBlocks = CM::heldBlocks(document, reading);
    t.add("blocks", heldBlocks.size());
    QStringList changed;
    t.add("  exported blocks read differently",
        missing(heldBlocks, CM::shownBlocks(markdown, reading), &changed));
    for (const QString& s : changed)
        ex.add("blocks read differently", path, s);

    const NoteImport::Outcome again = imported(markdown.toUtf8(), name + QStringLiteral(".md"));
    const auto* reread = std::get_if<RichDocument>(&again);
    QStringList roundTrip;
    t.add("  paragraphs changed by export and import",
        missing(test::describe(CM::exportable(document)), reread ? test::describe(*reread) : QStringList(),
            &roundTrip));
    for (const QString& s : roundTrip)
        ex.add("changed by export and import", path, s);

    // Export, import, export: the second export must be the first.
    const QString second = reread ? exported(*reread) : QString();
    t.add("files", 1);
    if (second != markdown) {
        t.add("  export not a fixed point of import and export", 1);
        const QStringList a = markdown.split(u'\n');
        const QStringList b = second.split(u'\n');
        qsizetype at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        ex.add("not a fixed point", path,
            QStringLiteral("line %1: \"%2\" then \"%3\"").arg(at + 1).arg(a.value(at), b.value(at)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const velto::test::CorpusArguments asked = velto::test::corpusArguments(app.arguments().mid(1));
    const QStringList& args = asked.files;
    const int show = asked.show;
    Totals markdown {"files", "  export not a fixed point of import and export", "words",
        "  lost in the export", "blocks", "  exported blocks read differently",
        "  paragraphs changed by export and import", "paragraphs and headings",
        "  split over several note paragraphs", "  text not found as shown (reference links, entities)",
        "tables (a row a paragraph)", "numbered items", "  numbered differently",
        "  counted again after a bulleted list nested in it", "  kept as text with their number",
        "  not found as a numbered item", "code blocks", "  not kept line for line",
        "code lines that are not code in the file", "code lines from HTML <pre> blocks",
        "list, quote, heading and fence marks shown as text", "numbers shown as text"};
    Totals html {"files", "  export not a fixed point of import and export", "words", "  lost in the export",
        "blocks", "  exported blocks read differently", "  paragraphs changed by export and import"};
    Examples examples(show);
    for (const QString& path : args) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        QString name = path.section(u'/', -1);
        if (name.endsWith(u".gz"))
            name.chop(3);
        const NoteImport::Outcome outcome = imported(bytes, name);
        const auto* document = std::get_if<RichDocument>(&outcome);
        if (!document)
            continue;
        const bool isHtml = NoteImport::fileType(name, std::nullopt) == NoteImport::FileType::html;
        checkExport(*document, path, name, isHtml ? html : markdown, examples);
        if (isHtml)
            continue;
        // The importer drops a front-matter block, which the reader would show.
        const QString body = NoteMarkdown::splitFrontMatter(QString::fromUtf8(bytes)).body;
        const CM::Original original = CM::readOriginal(body);
        const Note note(*document);
        checkParagraphs(note, original, path, markdown, examples);
        checkNumbers(note, original, path, markdown, examples);
        checkCode(note, original, path, markdown, examples);
        checkMarkers(note, original, path, markdown, examples);
    }
    markdown.print("markdown");
    html.print("html");
    examples.print();
    return 0;
}
