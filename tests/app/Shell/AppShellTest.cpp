/*
 * Drives the application shell through launch, window restoring, links, settings and quitting. The
 * plain tests feed tables of cases to static functions; the fixture tests build a real shell on
 * first use and act on its windows and models. Time moves through a test scheduler, so a delayed
 * save happens when a test advances the clock. Settings outlive a shell, which lets a test drop
 * it, build another and compare what came back.
 */
#include "ModelFixture.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/ObjectCell.h"
#include "app/Editor/SpellChecker.h"
#include "app/Kit/KitServices.h"
#include "app/Model/NotePause.h"
#include "app/Shell/AppShell.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/NoteWindow.h"
#include "app/Shell/Updater.h"
#include "app/Views/Previews/NotePreview.h"
#include "app/Views/Settings/SettingsView.h"
#include "app/Views/Tray/TrayPanel.h"
#include "app/Views/Window/RootView.h"
#include "core/Invite.h"
#include "core/Styler.h"
#include "support/FileFaults.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

// The bytes are fixed so that separate calls return the same code, which lets a test search for or
// compare a code that an earlier call produced.
QString validCode()
{
    return Invite(QByteArray(32, '\x07'), QByteArray(10, '\x09')).code();
}

// A window whose note starts with "live:" loses the note but keeps its place in the list and its
// id, so it comes back as a window without that note. Three entries go in and three come out.
TEST(AppShellSeeds, AGuestNotesSeedIsNeverKept)
{
    WindowSeed library;
    library.note = u"A"_s;
    library.folder = u"F"_s;
    WindowSeed guest;
    guest.note = u"live:"_s + validCode();
    WindowSeed fresh;
    fresh.newNote = true;
    const QRect frame(40, 30, 900, 700);
    const QByteArray kept
        = AppShell::encodeWindows({{library, frame}, {guest, std::nullopt}, {fresh, QRect()}});
    // Checked on the raw bytes because decoding drops such a note as well, so looking at the
    // decoded seed alone could not show that the code was left out of the settings.
    EXPECT_FALSE(kept.contains("live:"));
    EXPECT_FALSE(kept.contains(validCode().toUtf8()));

    const QList<AppShell::SavedWindow> back = AppShell::decodeWindows(kept);
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0].seed, library);
    EXPECT_EQ(back[0].frame, frame);
    EXPECT_EQ(back[1].seed.id, guest.id);
    EXPECT_EQ(back[1].seed.note, std::nullopt);
    EXPECT_EQ(back[1].frame, std::nullopt);
    // The new note was made when the window first opened.
    EXPECT_FALSE(back[2].seed.newNote);
    // The frame given was a default QRect, which is 0 by 0, and it comes back as no frame at all,
    // the same as the nullopt of the guest window.
    EXPECT_EQ(back[2].frame, std::nullopt);
    // Settings written by hand get the same treatment.
    QJsonObject handMade = QJsonDocument::fromJson(guest.encode()).object();
    // A frame without a usable size costs the entry its frame, not its place: it is still read,
    // with nullopt instead.
    handMade.insert(u"frame"_s, QJsonArray {1, 2, 0, 5});
    // The string is not an object and is skipped, so two elements give one window. One bad element
    // does not discard its neighbours.
    QJsonArray written {handMade, u"junk"_s};
    const QList<AppShell::SavedWindow> read = AppShell::decodeWindows(QJsonDocument(written).toJson());
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].seed.note, std::nullopt);
    EXPECT_EQ(read[0].frame, std::nullopt);
    EXPECT_EQ(AppShell::decodeWindows("not json"), QList<AppShell::SavedWindow>());
}

// Three things must hold together: the run has no development or screenshot switch, a desktop
// entry is installed, and the path recorded at the last claim differs from the present one. With
// /opt/velto/velto recorded and /usr/bin/velto running, the claim is made again; with
// /usr/bin/velto recorded it is not.
TEST(AppShellScheme, OnlyAnInstalledReleaseRunClaimsLinksOncePerPlace)
{
    QProcessEnvironment plain;
    QProcessEnvironment development;
    development.insert(u"VELTO_DATA"_s, u"/tmp/x"_s);
    QProcessEnvironment shots;
    // Setting the variable to an empty string is enough, since its presence counts and not its
    // value.
    shots.insert(u"VELTO_SHOTS"_s, QString());
    const QString here = u"/usr/bin/velto"_s;
    const struct {
        const char* name;
        QProcessEnvironment environment;
        bool installed;
        QString claimed;
        bool expected;
    } cases[] = {
        {"first run", plain, true, {}, true},
        {"same place again", plain, true, here, false},
        {"moved", plain, true, u"/opt/velto/velto"_s, true},
        {"no desktop entry", plain, false, {}, false},
        {"development data", development, true, {}, false},
        {"screenshots, even empty", shots, true, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppShell::shouldClaimScheme(RunSwitches::from(c.environment), c.installed, c.claimed, here),
            c.expected)
            << c.name;
}

// The first argument says whether there is a feed, and without one even the force switch changes
// nothing. With a feed, a run on test data is refused unless it is forced.
TEST(AppShellUpdater, UpdatesAreOfferedOnlyWithAFeedAndOutsideTestRuns)
{
    QProcessEnvironment plain;
    QProcessEnvironment test;
    test.insert(u"VELTO_DATA"_s, u"/tmp/x"_s);
    QProcessEnvironment forced = test;
    forced.insert(u"VELTO_FORCE_UPDATER"_s, u"1"_s);
    // Forcing takes the value "1"; "true" leaves the updater off.
    QProcessEnvironment almost = test;
    almost.insert(u"VELTO_FORCE_UPDATER"_s, u"true"_s);
    EXPECT_FALSE(Updater::decideAvailable(false, RunSwitches::from(plain)));
    EXPECT_FALSE(Updater::decideAvailable(false, RunSwitches::from(forced)));
    EXPECT_TRUE(Updater::decideAvailable(true, RunSwitches::from(plain)));
    EXPECT_FALSE(Updater::decideAvailable(true, RunSwitches::from(test)));
    EXPECT_TRUE(Updater::decideAvailable(true, RunSwitches::from(forced)));
    EXPECT_FALSE(Updater::decideAvailable(true, RunSwitches::from(almost)));
    // No feed is published for Linux builds.
    const Updater updater {RunSwitches::from(plain)};
    EXPECT_FALSE(updater.isAvailable());
    EXPECT_FALSE(updater.canCheck());
}

// A new window sits 26 to the right of and 26 below its reference. If that would cross an edge it
// starts over at 26 from the top left of the bounds, which is (0 + 26, 30 + 26) = (26, 56). A
// window too large for that spot is moved back to the bounds' corner, and one larger than the
// bounds is also shrunk to them.
TEST(NoteWindowPlacement, NewWindowsCascadeAndWrapToTheTopLeft)
{
    // The usable area starts at y 30, so its right edge is 1600 and its bottom edge 1000. The
    // second case would reach 540 + 26 + 1040 = 1606 and the third 260 + 26 + 720 = 1006, so both
    // wrap.
    const QRect bounds(0, 30, 1600, 970);
    const struct {
        QRect reference;
        QRect expected;
    } cases[] = {
        {{100, 100, 1040, 720}, {126, 126, 1040, 720}},
        {{540, 100, 1040, 720}, {26, 56, 1040, 720}}, // past the right edge
        {{100, 260, 1040, 720}, {26, 56, 1040, 720}}, // past the bottom edge
        {{0, 30, 1600, 970}, {0, 30, 1600, 970}}, // as large as the screen: no part of it off it
        {{-200, 0, 1800, 1100}, {0, 30, 1600, 970}}, // larger: made to fit
        {{1000, 600, 580, 400}, {26, 56, 580, 400}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteWindow::cascaded(c.reference, bounds), c.expected);
}

// An invite needs the right scheme, the right host and a code that parses. The right host over
// http is refused, and so is the app prefix followed by something that is no code. Upper case in
// scheme and host makes no difference, as QUrl lowers both. A file link is a kind of its own,
// neither invite nor refused.
TEST(RootViewLinks, OnlyVeltoInvitesAreTakenAsInvites)
{
    const QString code = validCode();
    const struct {
        QString link;
        RootView::LinkKind expected;
    } cases[] = {
        {Invite::appLinkPrefix + code, RootView::LinkKind::invite},
        {u"https://"_s + Invite::linkHost + u"/"_s + code, RootView::LinkKind::invite},
        {u"HTTPS://JOIN.VELTO.APP/"_s + code, RootView::LinkKind::invite},
        {u"https://example.com/"_s + code, RootView::LinkKind::refused},
        {u"http://"_s + Invite::linkHost + u"/"_s + code, RootView::LinkKind::refused},
        {Invite::appLinkPrefix + u"not-a-code"_s, RootView::LinkKind::refused},
        {u"velto://other/"_s + code, RootView::LinkKind::refused},
        {u"mailto:someone@example.com"_s, RootView::LinkKind::refused},
        {u"file:///tmp/note.md"_s, RootView::LinkKind::file},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootView::kindOf(QUrl(c.link)), c.expected) << c.link.toStdString();
}

// Joins the test framework's fixture with the model one, which supplies the app, scheduler,
// settings and data folder that the shell is built on.
class AppShellTest : public ::testing::Test, public ModelFixture {
protected:
    // Built at the first call, so a test can queue files or hold work for the first frame before
    // any shell exists. After relaunch() has dropped the old shell, the next call runs start()
    // again and builds a new one. Tests that need other hooks construct their own AppShell and
    // must call start() themselves.
    AppShell& shell()
    {
        if (!m_shell) {
            start();
            AppShell::Setup setup;
            // Stands in for real joining: it records the link and answers with the fixed code
            // "CODE", which the tests then look for as the model's pending code.
            setup.join = [this](WindowModel&, AppLive*, const QString& link) {
                joined << link;
                return JoinSheet::Outcome {u"CODE"_s, std::nullopt, {}};
            };
            setup.settings = [this](KitServices& kit) { return new SettingsView(*app, kit); };
            setup.firstFrame = &firstFrame;
            m_shell = std::make_unique<AppShell>(*app, scheduler, *files, setup);
        }
        return *m_shell;
    }
    // The shell was handed references to files, scheduler and app, a pointer to firstFrame and
    // hooks that capture this fixture, so it has to go before them.
    ~AppShellTest() override { m_shell.reset(); }

    // The process ends, cleanly or not, and a new one launches over the same settings.
    void relaunch()
    {
        // Windows closed earlier may still be waiting for deferred deletion. They are deleted here
        // while their shell still exists, as no event loop runs between the steps of a test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // There is no quit() here: a caller wanting a clean end calls it first, and a bare
        // relaunch plays the kill. With no shell yet this does nothing and the call is simply a
        // first launch.
        m_shell.reset();
        shell().launch(LaunchRequest {});
    }
    // A window as the person sees it: which, and where.
    static QString where(const QUuid& id, const QRect& frame)
    {
        // Text makes a failed comparison readable, for instance "1a2b3c4d at 10,20 640x500". Eight
        // characters of the id are enough to tell the few windows of a test apart.
        return u"%1 at %2,%3 %4x%5"_s.arg(id.toString(QUuid::WithoutBraces).left(8))
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height());
    }
    // Follows the order of the shell's window list, so comparing the result checks the order of
    // the windows as well.
    QStringList shown()
    {
        QStringList open;
        for (NoteWindow* window : shell().windows())
            open << where(window->model().seed().id, window->frame());
        return open;
    }
    static void place(NoteWindow* window, const QRect& frame)
    {
        window->resize(frame.size());
        window->move(frame.topLeft());
    }

    std::unique_ptr<FileOpenQueue> files = std::make_unique<FileOpenQueue>(scheduler);
    FirstFrame firstFrame {scheduler};
    // Links passed to the join hook, in order of arrival. A refused link must leave this
    // unchanged.
    QStringList joined;
    std::unique_ptr<AppShell> m_shell;
};

TEST_F(AppShellTest, WorkHeldForTheFirstFrameRunsOnceTheLaunchedWindowIsPainted)
{
    bool ran = false;
    firstFrame.then([&] { ran = true; });
    shell().launch(LaunchRequest {});
    ASSERT_EQ(shell().windows().size(), 1);
    // Running the scheduler's pending work is not enough to release what was held: that waits for
    // a paint, which comes through Qt's events, and these are run by waitForEvents below.
    scheduler.runPending();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(waitForEvents([&] { return ran; }, patienceMs, &scheduler));
}

TEST_F(AppShellTest, AnimationsFollowTheReduceMotionSettingWhileTheAppRuns)
{
    QWidget* window = shell().openWindow(WindowSeed());
    ASSERT_NE(window, nullptr);
    prefs().setReduceMotion(true);
    EXPECT_TRUE(Motion::reduceMotion(window));
    prefs().setReduceMotion(false);
    EXPECT_FALSE(Motion::reduceMotion(window));
    // Compares addresses: the window finds the kit's own motion object, not a copy, which is how a
    // later change of the setting can reach a window already open.
    EXPECT_EQ(MotionContext::of(window), &shell().kit().motion);
}

TEST_F(AppShellTest, TheAppsThumbnailsFollowIt)
{
    start();
    // Nothing is called on this shell afterwards; it just has to be alive when the index is told
    // of a change.
    AppShell velto(*app, scheduler, *files, AppShell::Setup());
    const int epoch = app->index().previewEpoch();
    app->index().tellChangedElsewhere({u"n"_s});
    EXPECT_GT(app->index().previewEpoch(), epoch);
}

TEST_F(AppShellTest, EveryWindowsEditorChecksSpellingWithTheShellsOneCheckerAndDrawsObjects)
{
    start();
    QList<const SpellChecker*> handed;
    QList<bool> drawnByObjectCells;
    AppShell::Setup setup;
    // Runs once for each window opened, so the two lists filled here end up with two entries. They
    // are declared before the shell because the hook refers to them.
    setup.editor = [&](SpellChecker& checker, const Styler::AttachmentFactory& cells) {
        handed << &checker;
        const ObjectAttachment rule(BlockAttrs(BlockKind::rule, 0, false), std::nullopt, 0, 0);
        // An empty factory is recorded as false instead of being called. The cast then tells
        // whether the cell made for a rule block really is an ObjectCell.
        drawnByObjectCells << (cells && std::dynamic_pointer_cast<ObjectCell>(cells(rule)));
        return std::make_unique<EditorController>(scheduler, checker, cells);
    };
    AppShell velto(*app, scheduler, *files, setup);
    velto.openWindow(WindowSeed());
    velto.openWindow(WindowSeed());
    EXPECT_EQ(handed, (QList<const SpellChecker*> {&velto.spellChecker(), &velto.spellChecker()}));
    EXPECT_EQ(drawnByObjectCells, (QList<bool> {true, true}));
}

// A window's editor edits the open note's own text and undo: typed there,
// saved from there, let go with the note when the window leaves it, and
// read from the store again when the note opens once more.
TEST_F(AppShellTest, AWindowsEditorEditsTheOpenNotesOwnText)
{
    start();
    AppShell::Setup setup;
    setup.editor = [&](SpellChecker& checker, const Styler::AttachmentFactory& cells) {
        return std::make_unique<EditorController>(scheduler, checker, cells);
    };
    AppShell velto(*app, scheduler, *files, setup);
    const QString id = test::captureNote(*app, u"Trip\npack"_s);
    NoteWindow* window = velto.openWindow(WindowSeed());
    window->model().open(id);
    // The cast holds because the hook above gives the window an EditorController.
    EditingEngine& engine = static_cast<EditorController&>(window->model().editor()).textView().engine();
    const OpenNote* note = app->openNotes().find(id);
    ASSERT_NE(note, nullptr);
    // The same object, not equal text: what is typed goes straight into the open note and nothing
    // has to be copied back.
    EXPECT_EQ(&engine.textStorage(), &note->text());
    // The text being edited ends in a newline that the stored text lacks, as the check after
    // saving shows.
    EXPECT_EQ(note->text().string(), u"Trip\npack\n"_s);

    // Position 9 is 4 for "Trip", 1 for the line break and 4 for "pack", so the caret stands just
    // before the final newline and "ed" makes "packed".
    engine.setSelectedRange({9, 0});
    engine.insertText(u"ed"_s);
    // One past the longest pause, so the save is due however the pause was counted. settle() then
    // lets the work finish before the store is read.
    scheduler.advance(NotePause::longest + 1);
    settle();
    EXPECT_EQ(test::storedText(*app, id), u"Trip\npacked"_s);

    window->model().closeNote();
    EXPECT_EQ(app->openNotes().find(id), nullptr);
    // With the note gone the engine holds an otherwise empty text of its own, so it does not point
    // into a note that has been let go.
    EXPECT_EQ(engine.textStorage().string(), u"\n"_s);
    window->model().open(id);
    ASSERT_NE(app->openNotes().find(id), nullptr);
    // The note is looked up afresh, because the pointer taken before closing belonged to an open
    // note that no longer exists.
    EXPECT_EQ(&engine.textStorage(), &app->openNotes().find(id)->text());
    EXPECT_EQ(engine.textStorage().string(), u"Trip\npacked\n"_s);
    // The typing is in the text but cannot be undone, since reopening starts with a new undo
    // history.
    EXPECT_FALSE(engine.undoManager().canUndo());
}

// Switching to Dark and back with one note open in two editors: each draws
// the note's text in the new ink on the new page straight away, light on
// dark and dark on light, without the note being opened again.
TEST_F(AppShellTest, EveryWindowOnANoteDrawsItInTheNewAppearanceAtOnce)
{
    start();
    AppShell::Setup setup;
    setup.editor = [&](SpellChecker& checker, const Styler::AttachmentFactory& cells) {
        return std::make_unique<EditorController>(scheduler, checker, cells);
    };
    AppShell velto(*app, scheduler, *files, setup);
    const QString id = test::captureNote(*app, u"Groceries\nmilk, eggs, bread, tea and jam"_s);
    NoteWindow* window = velto.openWindow(WindowSeed());
    window->model().open(id);
    // A second editor on the note, as a second window showing it has.
    EditorController other(scheduler, velto.spellChecker(), ObjectCell::factory());
    other.show(*app->openNotes().find(id), false);
    const QList<EditorTextView*> views {
        &static_cast<EditorController&>(window->model().editor()).textView(), &other.textView()};
    ASSERT_EQ(&views[1]->engine().textStorage(), &views[0]->engine().textStorage());
    // This editor sits in no window that would size it. Equal sizes let one ink threshold serve
    // both views.
    views[1]->resize(views[0]->size());
    // The page is most of the view; the ink is what stands out of it, far
    // more of it than a caret would make.
    const auto pageAndInk = [](EditorTextView& view, bool dark) {
        QImage image(view.viewport()->size(), QImage::Format_RGB32);
        view.viewport()->render(&image);
        QList<int> lightness;
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int l = image.pixelColor(x, y).lightness();
                lightness << l;
                // Ink is counted on the side opposite the page. Dark letters left over on a dark
                // page would add nothing, so the count fails if the page changes colour and the
                // text does not.
                ink += (dark ? l > 170 : l < 90) ? 1 : 0;
            }
        }
        // The median stands for the page: background covers more than half of the pixels, so the
        // middle value falls on it whatever the letters look like. nth_element finds it without a
        // full sort.
        std::nth_element(lightness.begin(), lightness.begin() + lightness.size() / 2, lightness.end());
        return std::pair(lightness[lightness.size() / 2], ink);
    };
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::light}) {
        const bool dark = mode == AppearanceMode::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        // No events are processed and no note is reopened between this and the rendering below, so
        // both views must already have taken up the new colours.
        prefs().setAppearance(mode);
        for (EditorTextView* view : views) {
            const auto [page, ink] = pageAndInk(*view, dark);
            EXPECT_TRUE(dark ? page < 50 : page > 200) << "page " << page;
            EXPECT_GT(ink, 150);
        }
    }
}

TEST_F(AppShellTest, AboutInTheHelpMenuOpensSettingsOnAboutAndLeavesTheRememberedSection)
{
    // Stored before the settings open, so that there is a remembered section which About could
    // wrongly replace.
    prefs().settings().setValue(SettingsView::sectionKey, u"typography"_s);
    NoteWindow* window = shell().openWindow(WindowSeed());
    ASSERT_NE(window, nullptr);
    window->commands().action(Command::settings)->trigger();
    auto* settings = shell().settingsWindow()->findChild<SettingsView*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->current(), SettingsSection::typography);
    // The settings are already open, and the view found before is the one that must change
    // section.
    window->commands().action(Command::about)->trigger();
    EXPECT_EQ(settings->current(), SettingsSection::about);
    EXPECT_TRUE(shell().settingsWindow()->isVisible());
    // Showing About moves the view but not the stored section, so the next ordinary opening still
    // lands on typography.
    EXPECT_EQ(SettingsView::stored(prefs().settings()), SettingsSection::typography);
}

TEST_F(AppShellTest, FilesOpenedBeforeStartAreImportedInTheFirstWindow)
{
    dir.write(u"a.md"_s, "# Handed over\n\ntext");
    // No shell exists yet, so the queue has to hold the file until one is built.
    files->receive({QUrl::fromLocalFile(dir.file(u"a.md"_s))});
    // Building the shell is enough here: without a launch() call it takes the waiting file and
    // opens one window for it.
    shell();
    settle();
    ASSERT_EQ(shell().windows().size(), 1);
    const WindowModel& first = shell().windows().first()->model();
    ASSERT_TRUE(first.openID().has_value());
    EXPECT_EQ(app->index().notes().value(*first.openID()).title, u"Handed over"_s);
}

TEST_F(AppShellTest, OpenedLinksJoinOrAreRefusedInTheFrontWindow)
{
    NoteWindow* window = shell().openWindow(WindowSeed());
    ASSERT_NE(window, nullptr);
    const QString invite = Invite::appLinkPrefix + validCode();
    shell().handle(LaunchRequest {{}, {invite}, false, false});
    EXPECT_EQ(joined, QStringList {invite});
    EXPECT_TRUE(window->model().joinSheetShown());
    EXPECT_EQ(window->model().joinPendingCode(), u"CODE"_s);
    EXPECT_NE(qobject_cast<JoinSheet*>(window->root().overlay(RootView::Layer::joinSheet)), nullptr);

    // An invite link clicked in a note joins the same way.
    window->model().setJoinSheetShown(false);
    // The editor sends the bare code, while the hook receives the full app link, so the prefix is
    // added on the way. The sheet was hidden just before so that its showing again proves a second
    // join.
    Q_EMIT window->model().editor().joinLinkClicked(validCode());
    EXPECT_EQ(joined, QStringList({invite, invite}));
    EXPECT_TRUE(window->model().joinSheetShown());

    window->model().setJoinSheetShown(false);
    shell().handle(LaunchRequest {{}, {u"https://example.com/page"_s}, false, false});
    // Still the two earlier joins: the refused link did not reach the hook, and the front window
    // shows a message instead of the sheet.
    EXPECT_EQ(joined.size(), 2);
    EXPECT_FALSE(window->model().joinSheetShown());
    ASSERT_TRUE(window->model().toast().has_value());
    EXPECT_EQ(window->model().toast()->message, RootView::notInviteText());
}

TEST_F(AppShellTest, AnInviteOpenedWithNoWindowJoinsInTheWindowItOpens)
{
    const QString invite = Invite::appLinkPrefix + validCode();
    // With no window yet, then once the person has closed the only one.
    for (int round = 0; round < 2; ++round) {
        joined.clear();
        shell().handle(LaunchRequest {{}, {invite}, false, false});
        // Work that opening the window put on the scheduler is run before the checks.
        scheduler.runPending();
        ASSERT_EQ(shell().windows().size(), 1);
        NoteWindow* window = shell().windows().first();
        EXPECT_EQ(joined, QStringList {invite});
        EXPECT_TRUE(window->model().joinSheetShown());
        EXPECT_EQ(window->model().joinPendingCode(), u"CODE"_s);
        window->close();
        // Any deletion that closing left to the event loop is delivered by hand, so the list is
        // empty and the second round again starts without a window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shell().windows().isEmpty());
    }
}

TEST_F(AppShellTest, TheWindowsOpenAtTheLastChangeComeBackEachWhereItWas)
{
    // The local firstFrame hides the fixture's member of that name within this test.
    const QRect firstFrame(10, 20, 640, 500), secondFrame(100, 60, 660, 520), moved(120, 70, 680, 510);
    const struct {
        const char* what;
        bool closeFirst;
        bool quits;
    } cases[] = {
        {"both open at quit", false, true},
        {"one closed, then quit", true, true},
        {"one closed, the other moved, then killed", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one settings store. Without clearing both keys a round would begin with
        // the windows of the one before, not with a single new one.
        settings().remove(AppShell::seedsKey);
        settings().remove(NoteWindow::frameKey);
        relaunch();
        ASSERT_EQ(shell().windows().size(), 1);
        NoteWindow* first = shell().windows().first();
        NoteWindow* second = shell().openWindow(WindowSeed());
        place(first, firstFrame);
        place(second, secondFrame);
        const QUuid firstID = first->model().seed().id, secondID = second->model().seed().id;
        if (c.closeFirst)
            first->close();
        place(second, moved);
        // The moved frame is saved after this delay. The killed case depends on it, since no
        // quit() follows there to write anything.
        scheduler.advance(AppShell::frameSaveDelay);
        if (c.quits)
            shell().quit();

        relaunch();
        QStringList expected;
        if (!c.closeFirst)
            expected << where(firstID, firstFrame);
        // In the last case the second window goes from 100,60 at 660x520 to 120,70 at 680x510, and
        // it alone returns, at the later frame.
        expected << where(secondID, moved);
        EXPECT_EQ(shown(), expected);
    }
}

TEST_F(AppShellTest, SettingsCloseOnEscapeAndTheCloseWindowKeys)
{
    const QKeyCombination keys[]
        = {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)};
    for (const QKeyCombination combination : keys) {
        // Pressed on the window itself, and on a control inside that leaves the key alone.
        for (const bool inside : {false, true}) {
            SCOPED_TRACE(QKeySequence(combination).toString().toStdString() + (inside ? " inside" : ""));
            // The round before left the window hidden, so this also checks that closed settings
            // can be opened again.
            shell().openSettings();
            QWidget* window = shell().settingsWindow();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(window->isVisible());
            // value(0) gives null when there is no button, which the assertion below catches,
            // where indexing an empty list would not be allowed.
            QWidget* target = inside ? window->findChildren<QAbstractButton*>().value(0) : window;
            ASSERT_NE(target, nullptr);
            QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
            // Sent straight to the target, whatever has the focus. A key the button does not
            // accept is passed by Qt to its parents, which is how it reaches the window.
            QCoreApplication::sendEvent(target, &press);
            EXPECT_FALSE(window->isVisible());
        }
    }
}

TEST_F(AppShellTest, TerminatingTakesEveryWindowOffTheScreen)
{
    NoteWindow* window = shell().openWindow(WindowSeed());
    ASSERT_NE(window, nullptr);
    // A top-level widget the shell did not open, to show that terminating hides more than the
    // shell's own windows.
    QWidget other;
    other.show();
    app->quitSequence().leave(QuitSequence::Leaving::terminate);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(other.isVisible());
}

TEST_F(AppShellTest, NothingStartsOnceQuittingHasBegun)
{
    shell().openWindow(WindowSeed());
    shell().quit();
    EXPECT_TRUE(shell().isQuitting());
    // Counted after quitting began, so the test does not depend on whether quitting itself closes
    // windows.
    const int windows = int(shell().windows().size());
    shell().handle(LaunchRequest {{}, {}, true, true});
    EXPECT_EQ(shell().openWindow(WindowSeed()), nullptr);
    EXPECT_EQ(shell().windows().size(), windows);
}

// The Quit command, Ctrl+Q and the tray's Quit all come here.
TEST_F(AppShellTest, QuitAsksFirstWhileANoteIsNotSavedAndQuitsOnceItIs)
{
    seed({note(u"A"_s, now->addSecs(-10))});
    NoteWindow* window = shell().openWindow(WindowSeed());
    WindowModel& model = window->model();
    model.open(u"A"_s);
    {
        // Writes fail while this object lives. Leaving the block ends the limit, which is what
        // lets the second quit() save the note.
        const FileSizeLimit limit(1);
        typeOver(*app, u"A"_s, Markdown::parse(u"A\n\nwritten while the disk is full"_s, true));
        app->store().unsavedNotes();
        scheduler.runPending();
        shell().quit();
    }
    EXPECT_FALSE(shell().isQuitting());
    ASSERT_TRUE(model.dialog());
    // Only the title is compared, so the question can be built from an empty list.
    EXPECT_EQ(model.dialog()->title, QuitSequence::quitQuestion({}).title);
    // Cleared so that the later check for no dialog shows that the second quit asked nothing.
    model.dismissDialog();

    // Room again: quitting writes the note and goes.
    shell().quit();
    EXPECT_TRUE(shell().isQuitting());
    EXPECT_FALSE(model.dialog());
    EXPECT_TRUE(app->store().unsavedNotes().isEmpty());
    EXPECT_TRUE(RichDocument::decode(*app->store().body(u"A"_s)).plainText().contains(u"disk is full"_s));
}

TEST_F(AppShellTest, QuittingKeepsTheWindowsForTheNextLaunch)
{
    NoteWindow* first = shell().openWindow(WindowSeed());
    WindowSeed second;
    second.note = u"live:"_s + validCode();
    shell().openWindow(second);
    shell().quit();
    const QList<AppShell::SavedWindow> kept
        = AppShell::decodeWindows(settings().value(AppShell::seedsKey).toByteArray());
    // The window on a live note is kept in its place, without the note, instead of being dropped
    // from the list.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].seed.id, first->model().seed().id);
    EXPECT_EQ(kept[1].seed.note, std::nullopt);
    EXPECT_TRUE(settings().contains(NoteWindow::frameKey));
}

// What is typed into the quick-note panel outlives every way out of the panel
// and of the application, a kill a moment after typing included: the next
// start shows it in the panel again, until it is saved as a note.
TEST_F(AppShellTest, TheQuickNotesDraftOutlivesEveryWayOut)
{
    // The panel belongs to the current shell, so it has to be fetched again after every relaunch.
    const auto openPanel = [this] {
        shell().trayIcon().showPanel(std::nullopt);
        return shell().trayIcon().panel();
    };
    // What the next process reads from the settings file.
    const auto kept = [this] {
        return QSettings(settings().fileName(), QSettings::IniFormat).value(TrayPanel::draftKey).toString();
    };
    const auto press = [](QWidget* target, Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &down);
    };
    const struct {
        const char* route;
        std::function<void(TrayPanel&)> leave;
    } cases[] = {
        {"the panel's Quit",
            [](TrayPanel& panel) {
                // The button is found by its caption, so changing that text means changing this
                // search too.
                for (QAbstractButton* button : panel.findChildren<QAbstractButton*>())
                    if (button->text() == u"Quit"_s)
                        button->click();
            }},
        {"Quit, as Ctrl+Q and the tray's menu do", [this](TrayPanel&) { shell().quit(); }},
        {"Escape closes the panel", [&](TrayPanel& panel) { press(panel.field(), Qt::Key_Escape); }},
        {"killed a moment after typing",
            [this](TrayPanel&) { scheduler.advance(TrayPanel::draftKeepDelay); }},
        // Last: the application object ends once.
        {"the session ends, or SIGTERM",
            [this](TrayPanel&) { app->quitSequence().leave(QuitSequence::Leaving::terminate); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        relaunch();
        TrayPanel* panel = openPanel();
        ASSERT_NE(panel, nullptr);
        // Holds because the round before ended by saving its draft as a note, which emptied it.
        ASSERT_EQ(panel->draft(), QString());
        panel->field()->insertPlainText(u"Jot one"_s);
        c.leave(*panel);
        EXPECT_EQ(kept(), u"Jot one"_s);

        relaunch();
        panel = openPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->draft(), u"Jot one"_s);
        // Counted in every round, as each earlier one has already added a note.
        const qsizetype notes = app->index().notes().size();
        panel->save();
        EXPECT_EQ(app->index().notes().size(), notes + 1);
        // Saving also clears the kept draft; otherwise the same text would be a note and return in
        // the panel at the next start.
        EXPECT_EQ(kept(), QString());
    }
}

} // namespace
} // namespace velto::test
