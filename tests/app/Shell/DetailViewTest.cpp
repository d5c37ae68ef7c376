/*
 * Drives the detail view of a note window and reads its widgets back: header bar, side panels,
 * back button, trash notice, live mark and footer. Most tests take the fixture's window model, lay
 * a DetailView over it with detail(), change the model or the app's index, and expect the view to
 * have followed. detail() puts blank widgets in place of the side panels and logs which were asked
 * for; tests that need the real editor or panels build them with realWindow(). Time comes from the
 * fixture's scheduler, so a test moves it on by hand where it needs queued or delayed work done.
 */
#include "ModelFixture.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FormatPanel.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/Accessible.h"
#include "app/Kit/BarIcon.h"
#include "app/Kit/DropPanel.h"
#include "app/Kit/Paint.h"
#include "app/Shell/NotePanels.h"
#include "app/Views/Share/ShareViews.h"
#include "app/Views/Window/DetailView.h"
#include "support/FileFaults.h"
#include "support/MotionClock.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

// The members here are destroyed before the ModelFixture base, so a view still standing at the end
// of a test goes while the fixture is whole.
class DetailViewTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        // The deletion time alone marks T as trashed; the restore test later reads the same field
        // back as empty.
        NoteMeta trashed = note(u"T"_s, now->addSecs(-50));
        trashed.deleted = now->addSecs(-5);
        seed({note(u"A"_s, now->addSecs(-10)), trashed});
        start();
    }
    // A model with the real editor and note A open, under a detail view with
    // the real side panels. The editor's text view lies in the detail view:
    // the model, which owns the editor, goes first, as in a window.
    struct RealWindow {
        // Members are destroyed in reverse order of declaration, so detail has to stay above model
        // for the model to go first. The editor pointer owns nothing and is good only as long as
        // model is.
        std::unique_ptr<DetailView> detail;
        std::unique_ptr<WindowModel> model;
        EditorController* editor = nullptr;
    };
    RealWindow realWindow()
    {
        RealWindow made;
        auto controller = std::make_unique<EditorController>(scheduler, spelling, ObjectCell::factory());
        // Taken before the move below, which leaves controller null; from then on the model owns
        // the editor.
        EditorController* editor = controller.get();
        made.model = std::make_unique<WindowModel>(*app, WindowSeed {}, std::move(controller));
        scheduler.runPending();
        made.model->open(u"A"_s);
        made.editor = editor;
        DetailView::Parts parts;
        parts.editor = editor->host();
        // The editor pointer is captured by value, since the local variable is gone by the time a
        // test opens a panel.
        parts.panel = [editor](WindowModel& model, NotePanel panel) {
            return NotePanels::make(model, nullptr, editor, panel);
        };
        made.detail = std::make_unique<DetailView>(*made.model, parts);
        made.detail->resize(1040, 720);
        made.detail->show();
        return made;
    }
    // The view is kept in the fixture, and a second call replaces it, so a reference from an
    // earlier call must not be used after that.
    DetailView& detail(WindowModel& model)
    {
        DetailView::Parts parts;
        // One entry is logged for each panel built, so a test can check both the order of the
        // panels and that none was built twice.
        parts.panel = [this](WindowModel&, NotePanel panel) {
            panels << panel;
            return new QWidget;
        };
        view = std::make_unique<DetailView>(model, parts);
        view->resize(1040, 720);
        view->show();
        return *view;
    }
    // Hidden icons are not skipped here, so comparing this list also checks that barIcons() gives
    // just the icons of the present state: two without a note, four with one.
    static QStringList help(const DetailView& view)
    {
        QStringList texts;
        for (BarIcon* icon : view.barIcons())
            texts << icon->help();
        return texts;
    }
    QList<NotePanel> panels;
    std::unique_ptr<DetailView> view;
    SpellChecker spelling;
};

TEST_F(DetailViewTest, TheHeaderBarHasTwoStates)
{
    WindowModel& model = window();
    scheduler.runPending();
    // The note is closed first so that the view starts out on the gallery; opening A further down
    // then has to switch a view that already exists.
    model.closeNote();
    DetailView& view = detail(model);
    EXPECT_FALSE(view.showsNote());
    EXPECT_EQ(help(view), QStringList({u"Join a shared note  Ctrl+Shift+J"_s, u"Settings  Ctrl+,"_s}));
    EXPECT_TRUE(view.backButton()->isHidden());
    EXPECT_FALSE(view.gallery()->isHidden());
    EXPECT_TRUE(view.editorColumn()->isHidden());
    EXPECT_EQ(view.bandColor(), Theme::panel());

    model.open(u"A"_s);
    EXPECT_TRUE(view.showsNote());
    EXPECT_EQ(help(view),
        QStringList({u"Share live"_s, u"Format  Ctrl+Shift+T"_s, u"Pin note  Ctrl+Shift+P"_s,
            u"Delete note  Del"_s}));
    // The names are the labels; the keys are told as each button's keybinding only.
    Accessible::install();
    // A tooltip such as "Format  Ctrl+Shift+T" is split for assistive tools into the name "Format"
    // and the key binding "Ctrl+Shift+T". Share live has no keys and adds an empty string, which
    // keeps the two lists in step.
    QStringList named;
    QStringList bound;
    for (BarIcon* icon : view.barIcons()) {
        if (icon->isHidden())
            continue;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(icon);
        named << element->text(QAccessible::Name);
        bound << element->actionInterface()
                     ->keyBindingsForAction(QAccessibleActionInterface::pressAction())
                     .join(u'|');
    }
    EXPECT_EQ(named, QStringList({u"Share live"_s, u"Format"_s, u"Pin note"_s, u"Delete note"_s}));
    EXPECT_EQ(bound, QStringList({QString(), u"Ctrl+Shift+T"_s, u"Ctrl+Shift+P"_s, u"Del"_s}));
    EXPECT_FALSE(view.backButton()->isHidden());
    EXPECT_TRUE(view.gallery()->isHidden());
    EXPECT_TRUE(view.trashNotice()->isHidden());
    EXPECT_TRUE(view.liveMark()->isHidden());
    EXPECT_EQ(view.bandColor(), Theme::paper());
    model.commands().togglePin(u"A"_s);
    EXPECT_EQ(view.barIcons().at(2)->help(), u"Unpin note  Ctrl+Shift+P"_s);
    view.backButton()->click();
    EXPECT_EQ(model.openID(), std::nullopt);
}

// T is opened before the view is made, so the view has to take the trashed state from the model as
// it is built, not from a later change. Sharing, formatting and pinning are off, and the fourth
// button changes from moving to the trash to deleting for good.
TEST_F(DetailViewTest, ATrashedNoteCanOnlyBeRestoredOrDeletedForGood)
{
    WindowModel& model = window();
    scheduler.runPending();
    model.open(u"T"_s);
    DetailView& view = detail(model);
    EXPECT_FALSE(view.trashNotice()->isHidden());
    const QList<BarIcon*> icons = view.barIcons();
    ASSERT_EQ(icons.size(), 4);
    EXPECT_FALSE(icons[0]->isEnabled());
    EXPECT_FALSE(icons[1]->isEnabled());
    EXPECT_FALSE(icons[2]->isEnabled());
    EXPECT_TRUE(icons[3]->isEnabled());
    EXPECT_EQ(icons[3]->help(), u"Delete permanently"_s);

    // The click only raises the question. T must still be in the index until the dialog's action
    // runs, and that action also closes the note.
    icons[3]->click();
    ASSERT_TRUE(model.dialog());
    EXPECT_EQ(model.dialog()->title, u"Delete this note permanently?"_s);
    EXPECT_TRUE(app->index().notes().contains(u"T"_s));
    model.dialog()->action();
    EXPECT_FALSE(app->index().notes().contains(u"T"_s));
    EXPECT_EQ(model.openID(), std::nullopt);
}

TEST_F(DetailViewTest, RestoreKeepsTheNoteOpenAndTheNoticeGoes)
{
    WindowModel& model = window();
    scheduler.runPending();
    model.open(u"T"_s);
    DetailView& view = detail(model);
    // Nothing runs the scheduler between this click and the checks, so the index, the notice and
    // the buttons all have to change within the click itself.
    view.trashNotice()->restoreButton()->click();
    EXPECT_FALSE(app->index().notes().value(u"T"_s).deleted);
    EXPECT_TRUE(view.trashNotice()->isHidden());
    EXPECT_TRUE(view.barIcons().at(0)->isEnabled());
}

// Toggling closes the panel if it is the one shown and otherwise switches to it, while showing the
// share panel twice leaves it open. The five calls therefore build three panels: format, share,
// then format again; the second toggle only closes, and the second show builds nothing.
TEST_F(DetailViewTest, MenuCommandsOpenAndClosePanelsAndANewNoteClosesThem)
{
    WindowModel& model = window();
    scheduler.runPending();
    model.open(u"A"_s);
    DetailView& view = detail(model);
    model.toggleFormatPanel();
    EXPECT_EQ(model.panel(), NotePanel::format);
    EXPECT_NE(view.sidePanel(), nullptr);
    model.toggleFormatPanel();
    EXPECT_EQ(model.panel(), std::nullopt);
    model.showSharePanel();
    model.showSharePanel();
    EXPECT_EQ(model.panel(), NotePanel::share);
    model.toggleFormatPanel();
    EXPECT_EQ(model.panel(), NotePanel::format);
    model.closeNote();
    EXPECT_EQ(model.panel(), std::nullopt);
    EXPECT_EQ(panels, QList<NotePanel>({NotePanel::format, NotePanel::share, NotePanel::format}));
}

TEST_F(DetailViewTest, TheSidePanelSwitchesBetweenTheFormatPanelAndTheSharePanel)
{
    RealWindow shown = realWindow();
    WindowModel& model = *shown.model;
    std::unique_ptr<DetailView>& detail = shown.detail;
    // Looks the side panel up anew on each call, because switching replaces what is shown. It
    // gives null when there is no panel, and also when the panel is not a DropPanel.
    const auto content = [&detail] {
        auto* panel = qobject_cast<DropPanel*>(detail->sidePanel());
        return panel ? panel->content() : nullptr;
    };
    EXPECT_EQ(content(), nullptr);
    model.togglePanel(NotePanel::format);
    EXPECT_NE(qobject_cast<FormatPanel*>(content()), nullptr);
    model.togglePanel(NotePanel::share);
    auto* share = qobject_cast<SharePopover*>(content());
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->state().session, std::nullopt);
    model.togglePanel(NotePanel::share);
    EXPECT_EQ(content(), nullptr);
    // An editor without controls has no format panel to show.
    EXPECT_EQ(NotePanels::make(window(), nullptr, nullptr, NotePanel::format), nullptr);
}

// In the window the format panel stands on the theme's card surface, as
// tall as its content up to the window's height, in both appearances.
TEST_F(DetailViewTest, TheFormatPanelInTheWindowIsACardAsTallAsItsContent)
{
    // Declared before the window so that it outlives it; it lets the opening animation be run to
    // its end by hand.
    test::MotionClock motion(scheduler);
    RealWindow shown = realWindow();
    WindowModel& model = *shown.model;
    std::unique_ptr<DetailView>& detail = shown.detail;
    model.togglePanel(NotePanel::format);
    // Judged as it stands once it has grown in, whenever the machine gets to it.
    motion.settle();
    auto* panel = qobject_cast<DropPanel*>(detail->sidePanel());
    ASSERT_NE(panel, nullptr);
    auto* formats = qobject_cast<FormatPanel*>(panel->content());
    ASSERT_NE(formats, nullptr);
    // The size hint of the widget inside the scroll area is the full content height, however
    // little of it is in view. The content must exceed the maximum, or the height check below
    // would not be testing the cap.
    const int content = formats->scrollArea()->widget()->sizeHint().height();
    ASSERT_GT(content, FormatPanel::maximumHeight);
    EXPECT_EQ(panel->panelRect().height(), FormatPanel::maximumHeight);
    // A lower window: down to 14 above its bottom edge.
    detail->resize(1040, 400);
    // panelRect() is in the panel's own coordinates and is moved into those of the detail view.
    // QRect::bottom() is the last row inside, one less than the edge: with an inset of 14 the edge
    // is at 386 and bottom() is 385.
    const QRect low = panel->panelRect().translated(panel->mapTo(detail.get(), QPoint()));
    EXPECT_EQ(low.top(), DetailView::barHeight + DropPanel::topInset);
    EXPECT_EQ(low.bottom() + 1, 400 - DropPanel::bottomInset);

    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        QImage image(detail->size(), QImage::Format_ARGB32_Premultiplied);
        detail->render(&image);
        // In the margin beside the controls only the grained card shows; the
        // grain is averaged out over a patch, as one grain can be dark.
        const QPoint beside = low.topLeft() + QPoint(3, low.height() / 2 - 10);
        int red = 0, green = 0, blue = 0, count = 0;
        for (int y = 0; y < 21; ++y) {
            for (int x = 0; x < 5; ++x, ++count) {
                const QColor pixel = image.pixelColor(beside + QPoint(x, y));
                red += pixel.red();
                green += pixel.green();
                blue += pixel.blue();
            }
        }
        const QColor shown(red / count, green / count, blue / count);
        const QColor card = Theme::card();
        // The three channel differences are added up, so a limit of 30 allows about 10 on each.
        EXPECT_LE(std::abs(shown.red() - card.red()) + std::abs(shown.green() - card.green())
                + std::abs(shown.blue() - card.blue()),
            30)
            << dark << " " << shown.name().toStdString() << " against " << card.name().toStdString();
    }
    // The theme is shared by the whole process, so it is put back to light for the tests that
    // follow. No ASSERT stands inside the loop, so a failed check there cannot skip this line.
    Theme::setDark(false);
}

// Measured on the drawn button at two pixels per point: the chevron of 12 pt
// semibold text stands 8 in from the edge and 5 before the word.
TEST_F(DetailViewTest, TheBackButtonsChevronStandsFivePointsBeforeNotes)
{
    BackButton button([] {});
    button.resize(button.sizeHint());
    // Twice the button's size at a pixel ratio of 2: painting is done in points, while
    // pixelColor() below reads device pixels, hence the divisions by 2.
    QImage image(button.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    // Drawing the children only leaves out the window background, which would otherwise make every
    // column count as ink.
    button.render(&image, {}, {}, QWidget::DrawChildren);
    // Runs of columns holding ink, in device pixels.
    QList<std::pair<int, int>> runs;
    int top = image.height(), bottom = -1;
    for (int x = 0; x < image.width(); ++x) {
        bool inked = false;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).alpha() > 100) {
                inked = true;
                // Only the first run, the chevron, sets top and bottom. While its first column is
                // read the list is still empty; later columns count as long as they adjoin it.
                if (runs.isEmpty() || (runs.size() == 1 && runs.last().second == x - 1)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        if (!inked)
            continue;
        // A column next to the last run extends it, and a gap starts a new one. With ink in
        // columns 16 to 25 and again from 37, the runs are {16, 25} and one starting at 37.
        if (!runs.isEmpty() && runs.last().second == x - 1)
            runs.last().second = x;
        else
            runs.append({x, x});
    }
    ASSERT_GE(runs.size(), 2);
    const auto [chevronLeft, chevronRight] = runs.first();
    EXPECT_NEAR(chevronLeft / 2.0, 8, 0.5);
    const qreal chevronHeight = (bottom + 1 - top) / 2.0;
    EXPECT_GE(chevronHeight, 9) << "a chevron of 12 pt text";
    EXPECT_LE(chevronHeight, 12);
    const qreal bearing = QFontMetricsF(Paint::systemFont(13, QFont::Medium)).leftBearing(u'N');
    // Counts the blank columns between chevron and N: 37 - 25 - 1 = 11, or 5.5 points. The N's ink
    // starts its left bearing after the letter's origin, so that bearing is added to the 5. The
    // tolerance is just over one device pixel.
    EXPECT_NEAR((runs[1].first - chevronRight - 1) / 2.0, 5 + bearing, 0.6);
}

// Sharing and the people present are both set after the view is made, and it has to follow each
// without the note being reopened. Sharing alone brings up the mark but no avatars, which come
// once the list holds two people, oneself among them.
TEST_F(DetailViewTest, ALiveNoteShowsItsMarkAndAvatarsFromTwoPeople)
{
    WindowModel& model = window();
    scheduler.runPending();
    model.open(u"A"_s);
    DetailView& view = detail(model);
    app->index().setSharedIDs({u"A"_s});
    EXPECT_FALSE(view.liveMark()->isHidden());
    EXPECT_EQ(view.liveMark()->text(), u"Live"_s);
    EXPECT_EQ(view.barIcons().at(0)->symbol(), u"person.2.fill"_s);
    EXPECT_TRUE(view.avatars()->isHidden());
    Peer me, other;
    me.id = u"me"_s;
    other.id = u"other"_s;
    app->index().setPeerLists({{u"A"_s, {me, other}}});
    EXPECT_FALSE(view.avatars()->isHidden());
}

// A note joined to view only says so beside the people in it; one joined to
// edit, or shared from here, says Live.
TEST_F(DetailViewTest, AJoinedNoteToViewOnlySaysSo)
{
    WindowModel& model = window();
    scheduler.runPending();
    // The same ID ties together the guest note, the role and the list of people, so all three must
    // use it.
    const QString joined = u"live:CODE"_s;
    app->index().setGuestNotes({{joined, note(joined, *now)}});
    app->index().setGuestRoles({{joined, PeerRole::viewer}});
    Peer host, me;
    host.id = u"host"_s;
    me.id = u"me"_s;
    app->index().setPeerLists({{joined, {host, me}}});
    model.open(joined);
    DetailView& view = detail(model);
    EXPECT_FALSE(view.liveMark()->isHidden());
    EXPECT_EQ(view.liveMark()->text(), u"View only"_s);
    EXPECT_FALSE(view.avatars()->isHidden());
    // The role changes while the note is open, and the mark has to follow at once.
    app->index().setGuestRoles({{joined, PeerRole::editor}});
    EXPECT_EQ(view.liveMark()->text(), u"Live"_s);
}

TEST_F(DetailViewTest, TheFooterCountsWordsAndSaysWhenTheNoteWasEdited)
{
    // A fixed time that hides the fixture's own clock; it is handed to footerText(), so "today"
    // does not depend on the day the test runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0));
    const QDateTime earlier(QDate(2026, 3, 10), QTime(9, 41));
    // No time leaves out the "Edited" part, and a selection of 0 words shows the plain total. The
    // flag for a note still arriving comes last with a default, so only the row that needs it
    // names it.
    const struct {
        std::optional<QDateTime> modified;
        int words, selected;
        QString expected;
        bool arriving = false;
    } cases[] = {
        {std::nullopt, 12, 0, u"12 words"_s},
        {std::nullopt, 1, 0, u"1 word"_s},
        {std::nullopt, 12, 3, u"3 of 12 words"_s},
        {earlier, 0, 0, u"Edited today at 9:41 AM  ·  0 words"_s},
        // A long note still arriving is no empty note.
        {earlier, 0, 0, u"Edited today at 9:41 AM  ·  Opening…"_s, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetailView::footerText(c.modified, c.words, c.selected, now, c.arriving), c.expected);
}

// The footer is one listener of the counts among others: none takes the place of another.
TEST_F(DetailViewTest, TheFooterAndOtherListenersFollowTheEditorsWordCounts)
{
    RealWindow made = realWindow();
    WindowModel& model = *made.model;
    int heard = 0;
    QObject::connect(&model, &WindowModel::wordCountsChanged, [&] { ++heard; });
    const int before = model.editor().wordCounts().words;
    EditorTextView& text = made.editor->textView();
    text.engine().setSelectedRange(TextRange {int(text.engine().textStorage().string().size()), 0});
    // One key event carries the whole string as its text, so the key code does not matter.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, {}, u" two three"_s);
    QApplication::sendEvent(&text, &typed);
    scheduler.advance(2);
    const int words = model.editor().wordCounts().words;
    // If the count had not moved, the footer check below could pass on the old number.
    ASSERT_NE(words, before);
    EXPECT_GT(heard, 0);
    EXPECT_TRUE(made.detail->footerText().endsWith(QString::number(words) + u" words"_s))
        << made.detail->footerText().toStdString();
}

// The mark lives in the real window's footer, not only in a picture of it.
TEST_F(DetailViewTest, TheFooterMarksTheOpenNoteWhileItIsNotSaved)
{
    WindowModel& model = window();
    DetailView& view = detail(model);
    model.open(u"A"_s);
    const auto save = [&](const QString& text) {
        typeOver(*app, u"A"_s, Markdown::parse(text, true));
        app->store().unsavedNotes();
        scheduler.runPending();
    };
    EXPECT_FALSE(view.showsNotSaved());
    {
        // The limit lasts until the closing brace, so the first save runs under it and the last
        // one does not.
        const FileSizeLimit limit(1);
        save(u"A\n\nwritten while the disk is full"_s);
    }
    EXPECT_TRUE(view.showsNotSaved());
    model.closeNote();
    EXPECT_FALSE(view.showsNotSaved()) << "only for the open note";
    // Nothing is saved between closing and reopening, so the mark has to come from what is
    // remembered about the note, not from the view. Only the later save that succeeds clears it.
    model.open(u"A"_s);
    EXPECT_TRUE(view.showsNotSaved());
    save(u"A\n\nwritten once there is room"_s);
    EXPECT_FALSE(view.showsNotSaved());
}

} // namespace
} // namespace velto::test
