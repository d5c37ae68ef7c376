#include "ModelFixture.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "core/FolderWatcher.h"
#include "core/NoteMarkdown.h"
#include "support/EventWait.h"
#include "support/OtherPrograms.h"

#include <QApplication>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

const RichDocument shopping({Paragraph(BlockKind::title, 0, false, {Run(u"Shopping"_s)}),
    Paragraph(BlockKind::body, 0, false, {Run(u"milk"_s)})});

// The running application over a real library folder and its real watcher,
// one window with the real editor, while other programs change note files.
// The clock of timers (autosave, the watcher's quiet time) is the test's.
class AppOutsideTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        seed({note(u"A"_s, now->addSecs(-60))}, {}, [](const NoteMeta&) { return shopping; });
        start();
        settle();
        model = std::make_unique<WindowModel>(
            *core, WindowSeed {}, std::make_unique<EditorController>(scheduler));
        QObject::connect(model.get(), &WindowModel::toastChanged, [this] {
            if (model->toast())
                toasts << model->toast()->message;
        });
        scheduler.runPending();
        model->open(u"A"_s);
        editor().textView().resize(600, 400);
        // Typing goes on at the end of "milk".
        editor().textView().setSelectedRange(TextRange {13, 0});
    }
    void TearDown() override { model.reset(); }

    EditorController& editor() { return *model->editor().controller(); }
    QString notePath(const QString& id) const { return libraryPath() + u"/Notes/"_s + id + u".md"_s; }
    // One key, typed where the caret is.
    void type(const QString& key)
    {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, {}, key);
        QApplication::sendEvent(&editor().textView(), &event);
    }
    // The watcher has seen what another program just did; its quiet time runs from now.
    void waitForTheWatcher(quint64 seenBefore)
    {
        ASSERT_TRUE(waitForEvents([&] { return core->watcher()->eventsSeen() > seenBefore; }));
    }
    RichDocument fileDocument(const QString& id) const
    {
        QFile file(notePath(id));
        if (!file.open(QIODevice::ReadOnly))
            return RichDocument::empty();
        const std::optional<NoteFile> note = NoteMarkdown::parse(file.readAll(), id + u".md"_s, 0);
        return note ? note->doc : RichDocument::empty();
    }
    // The notes that keep another program's version.
    QList<NoteMeta> keptCopies() const
    {
        QList<NoteMeta> copies;
        for (const NoteMeta& meta : core->notes()) {
            if (meta.title.endsWith(u" (changed outside)"_s))
                copies << meta;
        }
        return copies;
    }
    QString shown() { return editor().textView().textStorage().string(); }
    // Until the store has written what was saved, and the windows heard of it.
    void written()
    {
        core->store().flush();
        settle();
    }
    // The text of a note keeping another program's version, from that version.
    static QString keptText(const RichDocument& outside)
    {
        QString text = outside.plainText();
        return text.insert(text.indexOf(u'\n'), u" (changed outside)"_s);
    }

    std::unique_ptr<WindowModel> model;
    QStringList toasts;
};

const QString keptToast
    = u"“Shopping” was changed by another program; that version is kept as a note of its own."_s;

// The person types one key; before the watcher's quiet time ends, sed
// rewrites the note's file and the autosave comes. The save used to write
// the old text plus the key over sed's change, and nothing was said.
TEST_F(AppOutsideTest, AnOutsideRewriteLandingBeforeTheNextSaveIsKeptAsANoteOfItsOwn)
{
    const RichDocument before = fileDocument(u"A"_s);
    ASSERT_EQ(before, shopping);
    type(u"!"_s);
    scheduler.advance(0.3);
    const quint64 seen = core->watcher()->eventsSeen();
    ASSERT_TRUE(OtherPrograms::sedInPlace(notePath(u"A"_s), u"s/^milk$/milk, bread/"_s));
    waitForTheWatcher(seen);

    scheduler.advance(0.2); // the autosave, half a second after the key
    EXPECT_FALSE(editor().isDirty());
    scheduler.advance(0.2); // the watcher's quiet time ends: a sync
    written();

    EXPECT_EQ(fileDocument(u"A"_s).plainText(), u"Shopping\nmilk!"_s);
    ASSERT_EQ(keptCopies().size(), 1);
    const NoteMeta copy = keptCopies().first();
    EXPECT_EQ(copy.title, u"Shopping (changed outside)"_s);
    EXPECT_EQ(fileDocument(copy.id).plainText(), u"Shopping (changed outside)\nmilk, bread"_s);
    EXPECT_TRUE(model->list().visibleIDs().contains(copy.id));
    EXPECT_EQ(toasts, QStringList {keptToast});
    EXPECT_EQ(shown(), u"Shopping\nmilk!\n"_s);

    // Everything on disk is Velto's own now: more typing keeps nothing more.
    type(u"?"_s);
    scheduler.advance(0.5);
    written();
    scheduler.advance(0.5);
    written();
    EXPECT_EQ(keptCopies().size(), 1);
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(fileDocument(u"A"_s).plainText(), u"Shopping\nmilk!?"_s);
}

// Steady typing while another program edits the same file: the sync reads
// that program's version, the editor keeps the text as typed, and the next
// autosave used to write over that version unseen.
TEST_F(AppOutsideTest, TypingOnWhileAnotherProgramEditsKeepsTheTypedTextAndTheOtherVersion)
{
    const struct {
        const char* how;
        std::function<bool(const QString&)> write;
    } cases[] = {
        {"sed -i",
            [](const QString& path) { return OtherPrograms::sedInPlace(path, u"s/^milk$/milk, bread/"_s); }},
        {"append", [](const QString& path) { return OtherPrograms::append(path, "cheese\n"); }},
        {"cp over",
            [this](const QString& path) {
                dir.write(u"elsewhere.md"_s, "# Shopping\n\nmilk, butter\n");
                return OtherPrograms::copyOver(dir.file(u"elsewhere.md"_s), path);
            }},
    };
    QString typed = u"Shopping\nmilk"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const qsizetype copiesBefore = keptCopies().size();
        type(u"!"_s);
        scheduler.advance(0.1);
        const quint64 seen = core->watcher()->eventsSeen();
        ASSERT_TRUE(c.write(notePath(u"A"_s)));
        ASSERT_TRUE(OtherPrograms::timeOfItsOwn(notePath(u"A"_s), 1'900'000'000 + keptCopies().size()));
        const RichDocument outside = fileDocument(u"A"_s);
        ASSERT_NE(outside.plainText(), typed);
        waitForTheWatcher(seen);
        scheduler.advance(0.2);
        type(u"!"_s);
        typed += u"!!"_s;
        scheduler.advance(0.2); // the watcher's quiet time ends while keys come
        settle();
        EXPECT_TRUE(editor().isDirty());
        EXPECT_EQ(shown(), typed + u'\n') << "the text stays as typed";

        scheduler.advance(0.5); // the autosave after the last key
        written();
        EXPECT_EQ(fileDocument(u"A"_s).plainText(), typed);
        ASSERT_EQ(keptCopies().size(), copiesBefore + 1);
        QStringList kept;
        for (const NoteMeta& copy : keptCopies())
            kept << fileDocument(copy.id).plainText();
        EXPECT_TRUE(kept.contains(keptText(outside))) << kept.join(u" | ").toStdString();
        EXPECT_EQ(toasts.size(), copiesBefore + 1);
    }
    EXPECT_EQ(toasts.last(), keptToast);
}

// A file far larger than any note, moved into the Notes folder while the
// person types: it used to hold every save up for minutes while the sync
// read it. It is left unread, its name is said once, and typing is saved.
TEST_F(AppOutsideTest, AFileTooLargeForANoteMovedInWhileTypingIsLeftAloneAndNamedOnce)
{
    {
        QFile video(dir.file(u"video.md"_s));
        ASSERT_TRUE(video.open(QIODevice::WriteOnly));
        ASSERT_TRUE(video.resize(Store::maxNoteFileBytes + 1)); // sparse: made in no time
    }
    quint64 seen = core->watcher()->eventsSeen();
    ASSERT_TRUE(QFile::rename(dir.file(u"video.md"_s), libraryPath() + u"/Notes/video.md"_s));
    waitForTheWatcher(seen);
    type(u"!"_s);
    scheduler.advance(0.4);
    settle();
    EXPECT_EQ(toasts,
        QStringList {u"Too large to be a note, so left as it is in the library folder: “video.md”"_s});
    EXPECT_FALSE(core->notes().contains(u"video"_s));

    scheduler.advance(0.1); // the autosave
    written();
    EXPECT_EQ(fileDocument(u"A"_s).plainText(), u"Shopping\nmilk!"_s);

    // Later syncs leave it alone without a word.
    seen = core->watcher()->eventsSeen();
    ASSERT_TRUE(OtherPrograms::append(libraryPath() + u"/Notes/video.md"_s, "more"));
    waitForTheWatcher(seen);
    scheduler.advance(0.4);
    settle();
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(QFileInfo(libraryPath() + u"/Notes/video.md"_s).size(), Store::maxNoteFileBytes + 5);
}

} // namespace
} // namespace velto::test
