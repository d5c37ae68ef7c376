// Reads real Markdown and HTML files the way a person who takes notes elsewhere
// would: imports each file, exports the note as Markdown and reads the export
// with the reference CommonMark reader, then counts what that reader shows
// differently from what the note holds, and what importing the export changes.
//
//   velto_markdown_corpus [--show N] [FILE...]   (file names from standard input without any)
//
// Prints one line of totals for Markdown and one for HTML files; with --show,
// the first N differences of each kind as well. Not part of the product.

#include "CommonMarkReading.h"
#include "ImportTestSupport.h"

#include "core/Export.h"
#include "core/Import.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <cstdio>

using namespace velto;
namespace CM = velto::test::CommonMark;

namespace {

struct Totals {
    int files = 0;
    qint64 words = 0;
    qint64 wordsLost = 0;
    qint64 blocks = 0;
    qint64 blocksChanged = 0;
    qint64 roundTripChanged = 0;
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

void print(const char* kind, const Totals& t)
{
    std::printf("%s: %d files, %lld words, %lld words lost, %lld blocks, %lld blocks read differently, "
                "%lld paragraphs changed by export and import\n",
        kind, t.files, static_cast<long long>(t.words), static_cast<long long>(t.wordsLost),
        static_cast<long long>(t.blocks), static_cast<long long>(t.blocksChanged),
        static_cast<long long>(t.roundTripChanged));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int show = 0;
    if (args.size() >= 2 && args[0] == u"--show") {
        show = args[1].toInt();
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
    // Strikethrough and highlight are not CommonMark: their marks show as text.
    const CM::Reading reading {.styles = true, .ignored = QStringLiteral("~=")};
    Totals markdown;
    Totals html;
    QStringList lost;
    QStringList changed;
    QStringList roundTrip;
    for (const QString& path : args) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        QString name = path.section(u'/', -1);
        if (name.endsWith(u".gz"))
            name.chop(3);
        const NoteImport::Outcome outcome = NoteImport::outcome(bytes, name);
        const auto* document = std::get_if<RichDocument>(&outcome);
        if (!document)
            continue;
        const bool isHtml = NoteImport::fileType(name, std::nullopt) == NoteImport::FileType::html;
        Totals& t = isHtml ? html : markdown;
        ++t.files;
        const QString exported = NoteExport::exportDocument(*document, ExportFormat::markdown);

        const QStringList held = CM::heldWords(*document);
        t.words += held.size();
        QStringList lostHere;
        t.wordsLost += missing(held, CM::shownWords(exported), &lostHere);

        const QStringList heldBlocks = CM::heldBlocks(*document, reading);
        t.blocks += heldBlocks.size();
        QStringList changedHere;
        t.blocksChanged += missing(heldBlocks, CM::shownBlocks(exported, reading), &changedHere);

        const NoteImport::Outcome again = NoteImport::outcome(exported.toUtf8(), name + QStringLiteral(".md"));
        const auto* reread = std::get_if<RichDocument>(&again);
        QStringList roundTripHere;
        t.roundTripChanged += missing(test::describe(CM::exportable(*document)),
            reread ? test::describe(*reread) : QStringList(), &roundTripHere);

        const auto keep = [&](QStringList& into, const QStringList& from) {
            for (const QString& s : from) {
                if (into.size() < show)
                    into.append(path + QStringLiteral(": ") + s);
            }
        };
        keep(lost, lostHere);
        keep(changed, changedHere);
        keep(roundTrip, roundTripHere);
    }
    print("markdown", markdown);
    print("html", html);
    for (const auto& [title, list] : {std::pair {"words lost", lost}, std::pair {"blocks read differently", changed},
             std::pair {"changed by export and import", roundTrip}}) {
        if (list.isEmpty())
            continue;
        std::printf("\n%s:\n", title);
        for (const QString& s : list)
            std::printf("  %s\n", qPrintable(s.left(300)));
    }
    return 0;
}
