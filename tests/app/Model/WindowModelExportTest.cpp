/*
 * Checks how notes become files: what an export covers, which names the files get and where they
 * are written. An export starts as a request in the window's exporter, run() turns it into a file
 * panel, and the path chosen there starts the writing. Some tests call the writing methods
 * directly to skip the panel. Writing finishes later, so settle() comes before files or result
 * toasts are read.
 */
#include "ModelFixture.h"

#include <QDir>
#include <QFile>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class WindowModelExportTest : public ::testing::Test, public ModelFixture {
protected:
    // U has no title and T is in the trash, so an export of everything covers A, B and U. The
    // target folder must exist before the tests write into it.
    void SetUp() override
    {
        NoteMeta untitled = note(u"U"_s, now->addSecs(-40));
        untitled.title.clear();
        NoteMeta trashed = note(u"T"_s, now->addSecs(-50));
        trashed.deleted = now->addSecs(-5);
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20)), untitled, trashed});
        start();
        target = dir.file(u"out"_s);
        QDir().mkpath(target);
    }
    // Changes the stored text and the index's title together, taking the title from the parsed
    // text so that the two agree.
    void rename(const QString& id, const QString& title)
    {
        const RichDocument doc = Markdown::parse(title + u"\nbody of "_s + id, true);
        app->store().save(id, doc, *now);
        app->index().modifyNotes([&](QHash<QString, NoteMeta>& index) { index[id].title = doc.title(); });
    }
    // A file that cannot be opened gives a null string, which fails the comparison with the
    // expected text.
    QString read(const QString& name)
    {
        QFile file(QDir(target).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString target;
};

TEST_F(WindowModelExportTest, NamesAreUniqueIgnoringCaseInTheOrderGiven)
{
    // The set carries the names given out from one call to the next. The second plan.md becomes
    // plan 2.md, and PLAN.md then finds 2 taken and gets 3. A name that already ends in a number
    // is not counted up but gets another: plan 2.md becomes plan 2 2.md.
    QSet<QString> used;
    QStringList names;
    for (const QString& name : {u"Plan.md"_s, u"plan.md"_s, u"PLAN.md"_s, u"plan 2.md"_s, u"Note.txt"_s})
        names << NoteExporter::uniqueName(name, used);
    EXPECT_EQ(
        names, QStringList({u"Plan.md"_s, u"plan 2.md"_s, u"PLAN 3.md"_s, u"plan 2 2.md"_s, u"Note.txt"_s}));
}

TEST_F(WindowModelExportTest, ExportingEverythingWritesEachLiveNoteAndNeverReplacesAFile)
{
    rename(u"A"_s, u"Plan"_s);
    rename(u"B"_s, u"a/b:c"_s);
    app->store().flush();
    {
        // This file differs from Plan.md in case alone, so the note must move on to Plan 2.md on
        // any file system.
        QFile mine(QDir(target).filePath(u"plan.md"_s));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write("mine");
    }
    WindowModel& model = window();
    model.exporter().writeAll(target, ExportFormat::markdown);
    settle();
    QStringList files = QDir(target).entryList(QDir::Files, QDir::Name);
    // The untitled note becomes Note.md, the slash and the colon turn into hyphens, and T is left
    // out. Capitals sort before small letters.
    EXPECT_EQ(files, QStringList({u"Note.md"_s, u"Plan 2.md"_s, u"a-b-c.md"_s, u"plan.md"_s}));
    EXPECT_EQ(read(u"plan.md"_s), u"mine"_s);
    EXPECT_EQ(read(u"Plan 2.md"_s), u"# Plan\n\nbody of A\n"_s);
    ASSERT_TRUE(model.toast());
    EXPECT_EQ(model.toast()->message, u"Exported 3 notes"_s);
    EXPECT_EQ(model.toast()->actionTitle, u"Show"_s);
    log->clear();
    model.toast()->action();
    EXPECT_EQ(*log, QStringList({u"open "_s + target}));

    // A folder that cannot take files is reported, never counted as a success.
    model.dismissToast();
    model.exporter().writeAll(QDir(target).filePath(u"plan.md"_s), ExportFormat::text);
    settle();
    ASSERT_TRUE(model.toast());
    EXPECT_TRUE(model.toast()->message.startsWith(u"Couldn’t export the notes: "_s))
        << model.toast()->message.toStdString();
    EXPECT_FALSE(model.toast()->actionTitle);
}

TEST_F(WindowModelExportTest, RequestsTakeTheOpenElseTheSelectedLibraryNoteThePersonSees)
{
    WindowModel& model = window();
    using Scope = NoteExporter::Scope;
    struct Case {
        const char* name;
        std::optional<QString> open;
        std::optional<QString> selected;
        bool shown;
        std::optional<Scope> expected;
    };
    // An open note wins over the selection, and a selected note counts only while its selection is
    // shown. A note in the trash can be exported by itself, although an export of everything skips
    // it.
    const Case cases[] = {
        {"open note", u"A"_s, u"B"_s, false, Scope {u"A"_s}},
        {"selected note", std::nullopt, u"B"_s, true, Scope {u"B"_s}},
        // Straight after leaving a note its card is the selection, with no ring to show it.
        {"selected note no card shows", std::nullopt, u"B"_s, false, std::nullopt},
        {"a note in the trash", std::nullopt, u"T"_s, true, Scope {u"T"_s}},
        {"a guest note", std::nullopt, u"live:abc"_s, true, std::nullopt},
        {"neither", std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        model.exporter().dismiss();
        model.closeNote();
        if (c.open)
            model.open(*c.open);
        // The selection is set after closing, because leaving a note selects its card and would
        // replace the row's value.
        model.selection().setSelectedID(c.selected);
        model.selection().setShown(c.shown);
        model.exporter().requestNote();
        EXPECT_EQ(model.exporter().request(), c.expected) << c.name;
    }
    model.exporter().requestAll();
    // A scope without a note id stands for the whole library.
    EXPECT_EQ(model.exporter().request(), Scope {});
}

TEST_F(WindowModelExportTest, RunningAnExportRemembersTheFormatAndWritesWhereThePanelSays)
{
    rename(u"A"_s, u"Plan"_s);
    WindowModel& model = window();
    FakeWindowHost& shown = host(model);
    model.selection().setSelectedID(u"A"_s);
    model.selection().setShown(true);
    model.exporter().requestNote();
    model.exporter().run(*model.exporter().request(), ExportFormat::text);
    // The format is stored as soon as run() is called, while the panel has still not been
    // answered.
    EXPECT_EQ(settings().value(NoteExporter::formatKey).toString(), u"text"_s);
    EXPECT_FALSE(model.exporter().request());
    ASSERT_EQ(shown.requests.size(), 1);
    // This refers to an element of the host's list, so it is read before the next run() adds a
    // request and may move the elements.
    const FileRequest& saving = shown.requests[0];
    EXPECT_EQ(saving.kind, FileRequest::Kind::saveFile);
    EXPECT_EQ(saving.acceptLabel, u"Export"_s);
    EXPECT_EQ(saving.defaultSuffix, u"txt"_s);
    EXPECT_EQ(saving.suggestedName, u"Plan.txt"_s);
    EXPECT_EQ(saving.nameFilters, QStringList({u"Plain text (*.txt)"_s}));

    // Cancelling still keeps the chosen format; the panel writes where it is told.
    model.exporter().run(NoteExporter::Scope {u"A"_s}, ExportFormat::markdown);
    EXPECT_EQ(settings().value(NoteExporter::formatKey).toString(), u"markdown"_s);
    ASSERT_EQ(shown.requests.size(), 2);
    EXPECT_EQ(shown.requests[1].nameFilters, QStringList({u"Markdown (*.md)"_s}));
    // Stands in for the person choosing a file. The first request is never answered, which is what
    // cancelling comes to here.
    shown.requests[1].chosen({QDir(target).filePath(u"Mine.md"_s)});
    settle();
    EXPECT_EQ(read(u"Mine.md"_s), u"# Plan\n\nbody of A\n"_s);
    // A single note that was written shows no toast, whereas an export of everything reports its
    // count.
    EXPECT_FALSE(model.toast());

    // Everything goes into a folder chosen in a panel of folders.
    model.exporter().requestAll();
    model.exporter().run(*model.exporter().request(), ExportFormat::markdown);
    ASSERT_EQ(shown.requests.size(), 3);
    const FileRequest& folder = shown.requests[2];
    EXPECT_EQ(folder.kind, FileRequest::Kind::chooseFolder);
    EXPECT_EQ(folder.title, u"Choose a folder for your notes."_s);
    EXPECT_EQ(folder.acceptLabel, u"Export"_s);
    QDir(target).mkdir(u"all"_s);
    folder.chosen({QDir(target).filePath(u"all"_s)});
    settle();
    // The three files are those of A, B and U.
    EXPECT_EQ(QDir(QDir(target).filePath(u"all"_s)).entryList(QDir::Files).size(), 3);

    // The folder does not exist, so the write fails, and the message names the file without its
    // path.
    model.exporter().writeNote(
        u"A"_s, QDir(target).filePath(u"no/such/folder/x.md"_s), ExportFormat::markdown);
    settle();
    ASSERT_TRUE(model.toast());
    EXPECT_TRUE(model.toast()->message.startsWith(u"Couldn’t export “x.md”: "_s))
        << model.toast()->message.toStdString();
}

} // namespace
