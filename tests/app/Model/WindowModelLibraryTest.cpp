#include "ModelFixture.h"

#include <QFile>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// Notes and folders changed in the library folder by someone else, as two
// windows see them after the next sync.
class WindowModelLibraryTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20), u"F"_s)},
            {Folder {u"F"_s, u"Work"_s, 0, now->addDays(-1)}});
        start();
        settle();
    }
    QString notePath(const QString& id) const { return libraryPath() + u"/Notes/"_s + id + u".md"_s; }
    // Written with a time of its own, so the sync cannot take it for the store's.
    void writeElsewhere(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.setFileTime(
            QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC), QFileDevice::FileModificationTime));
    }
    void sync()
    {
        core->syncLibrary(nullptr);
        settle();
    }
    static QString toastText(const WindowModel& model)
    {
        return model.toast() ? model.toast()->message : QString();
    }
};

TEST_F(WindowModelLibraryTest, ANoteChangedElsewhereIsOfferedOnlyToTheEditorShowingIt)
{
    WindowModel& showing = window();
    WindowModel& other = window();
    showing.open(u"A"_s);
    scheduler.runPending();
    log->clear();

    writeElsewhere(notePath(u"A"_s), "# Changed elsewhere\n\nnew words\n");
    sync();

    ASSERT_EQ(editorOf(showing).reloads.size(), 1);
    EXPECT_EQ(editorOf(showing).reloads[0].first, u"A"_s);
    EXPECT_EQ(editorOf(showing).reloads[0].second.title(), u"Changed elsewhere"_s);
    EXPECT_TRUE(editorOf(other).reloads.isEmpty());
    EXPECT_EQ(showing.openID(), u"A"_s);
    EXPECT_EQ(log->count(u"refresh attachments"_s), 2) << "every window draws its attachments again";
    // Both lists carry the new title.
    for (const WindowModel* model : {&showing, &other})
        EXPECT_EQ(model->list().sections().first().notes.first().title, u"Changed elsewhere"_s);
    EXPECT_EQ(toastText(showing), QString());
}

TEST_F(WindowModelLibraryTest, AnOpenNoteTakenAwayElsewhereClosesWithItsReason)
{
    struct Case {
        const char* name;
        QByteArray file; // empty: the file is deleted
        QString toast;
    };
    const Case cases[] = {
        {"deleted", {}, u"This note was deleted on another device"_s},
        {"newer format", "---\nformat: 2\n---\nFrom a later version\n",
            u"This note was changed by a newer version of Velto"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name).replace(u' ', u'-');
        NoteMeta row = note(id, *now);
        core->modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(id, row); });
        core->store().insert(row, Markdown::parse(id, true));
        core->store().flush();
        WindowModel& showing = window();
        WindowModel& other = window();
        showing.open(id);
        other.open(u"A"_s);
        // Unsaved words in the closing note must not reach its file.
        editorOf(showing).onFlush
            = [&showing, id] { showing.commit(id, Markdown::parse(u"typed here"_s, true)); };
        log->clear();

        if (c.file.isEmpty())
            ASSERT_TRUE(QFile::remove(notePath(id)));
        else
            writeElsewhere(notePath(id), c.file);
        sync();

        EXPECT_EQ(showing.openID(), std::nullopt);
        EXPECT_EQ(toastText(showing), c.toast);
        EXPECT_FALSE(showing.list().visibleIDs().contains(id));
        EXPECT_EQ(other.openID(), u"A"_s);
        EXPECT_EQ(toastText(other), QString());
        EXPECT_EQ(log->count(u"forget "_s + id), 2) << "each window's editor lets go of the note";
        EXPECT_FALSE(core->notes().contains(id));
        core->store().flush();
        EXPECT_EQ(core->store().meta(id), std::nullopt);
        QFile file(notePath(id));
        if (c.file.isEmpty()) {
            EXPECT_FALSE(file.exists());
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.file) << "the newer version's file stays as it wrote it";
        }
        editorOf(showing).onFlush = nullptr;
        models.clear();
    }
}

TEST_F(WindowModelLibraryTest, AWindowShowingAFolderDeletedElsewhereGoesToAllNotes)
{
    WindowModel& inFolder = window();
    inFolder.setSidebar(SidebarItem::folder(u"F"_s));
    WindowModel& inAll = window();
    inAll.setSidebar(SidebarItem::all());
    ASSERT_EQ(inFolder.list().visibleIDs(), QStringList {u"B"_s});

    writeElsewhere(libraryPath() + u"/folders.json"_s, "[]");
    sync();

    EXPECT_TRUE(core->folders().isEmpty());
    EXPECT_EQ(inFolder.list().sidebar(), SidebarItem::all());
    EXPECT_EQ(inFolder.list().visibleIDs(), QStringList({u"A"_s, u"B"_s}));
    EXPECT_EQ(inAll.list().sidebar(), SidebarItem::all());
}

// A sync client or a restore rewrites a whole library at once. The index took
// one change per note, and every window rebuilt its lists for each: seconds
// of a frozen window per thousand notes.
TEST_F(WindowModelLibraryTest, ThousandsOfOutsideChangesArriveAsOneChange)
{
    constexpr int count = 10'000;
    WindowModel& model = window();
    const auto rewrite = [&](const char* words) {
        for (int i = 0; i < count; ++i)
            writeElsewhere(notePath(u"n%1"_s.arg(i, 5, 10, QChar(u'0'))),
                "---\nmodified: 2026-03-09T12:00:00Z\n---\n# Note " + QByteArray::number(i) + ' ' + words
                    + "\n");
    };
    int changes = 0;
    int redraws = 0;
    QObject::connect(core.get(), &Application::notesChanged, [&] { ++changes; });
    QObject::connect(core.get(), &Application::notesChangedElsewhere, [&] { ++redraws; });

    for (const char* words : {"new", "rewritten"}) {
        changes = redraws = 0;
        rewrite(words);
        sync();
        EXPECT_EQ(changes, 1) << words;
        EXPECT_EQ(redraws, 1) << words;
        ASSERT_EQ(core->notes().size(), count + 2);
        EXPECT_EQ(core->notes()[u"n04321"_s].title, u"Note 4321 "_s + QLatin1StringView(words));
        EXPECT_EQ(model.list().allCount(), count + 2);
        EXPECT_EQ(model.list().visibleIDs().size(), count + 2);
        qsizetype listed = 0;
        for (const NoteSection& section : model.list().sections()) {
            listed += section.notes.size();
            for (const NoteMeta& note : section.notes)
                ASSERT_EQ(note, core->notes()[note.id]) << words;
        }
        EXPECT_EQ(listed, count + 2);
    }
}

} // namespace
