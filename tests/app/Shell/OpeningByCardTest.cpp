/*
 * Clicks a gallery card and types into whatever then has the focus, to check where the keys end
 * up. A full shell is built over one seeded note, and its window is made active so that focus
 * works as it would for a user. Clicks and keys are sent as Qt events to the widget under the
 * point or with the focus, and results are read from the text storage, the search model and the
 * note index. Time moves only through the scheduler and settle().
 */
#include "ModelFixture.h"
#include "WindowParts.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Shell/AppShell.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/NoteWindow.h"
#include "app/Views/Gallery/GalleryView.h"
#include "support/MotionClock.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

// A note window as the application makes it, with the real editor and
// gallery, over one note whose title is "Groceries".
class OpeningByCardTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        motion.emplace(scheduler);
        // The stored text reads "Groceries\nmilk and eggs\n". The title fills positions 0 to 8, so
        // 9 is the caret position at its end.
        seed({note(u"A"_s, now->addSecs(-10))}, {}, [](const NoteMeta&) {
            return RichDocument({Paragraph(BlockKind::title, 0, false, {velto::Run(u"Groceries"_s)}),
                Paragraph(BlockKind::body, 0, false, {velto::Run(u"milk and eggs"_s)})});
        });
        start();
        settle();
        AppShell::Setup setup = windowParts(scheduler);
        shell = std::make_unique<AppShell>(*app, scheduler, files, setup);
        window = shell->openWindow(WindowSeed());
        QApplication::setActiveWindow(window);
        settle();
        scheduler.advance(1);
    }
    // Reverse of the order in SetUp: the shell goes while the motion clock and the app still
    // exist. The window pointer must not be used after this.
    void TearDown() override
    {
        shell.reset();
        motion.reset();
    }

    EditorTextView& text() { return window->controller()->textView(); }
    // A click as the window system hands it out: to the widget under the point.
    void clickCard(const QString& id)
    {
        auto* gallery = window->findChild<GalleryView*>();
        // The card's frame is taken in the coordinates of the scrolled page, so it is mapped to
        // the window before looking up a widget there.
        QWidget* page = gallery->scrollArea()->viewport();
        const QPointF at = page->mapTo(window, gallery->cardFrame(id).value_or(QRectF()).center());
        // childAt finds the innermost visible child at that point, so anything lying over the card
        // would receive the click in its place.
        QWidget* target = window->childAt(at.toPoint());
        ASSERT_TRUE(target);
        const QPointF local = target->mapFrom(window, at);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The release carries no held button, as Qt reports the buttons left down after the
            // event.
            QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        }
    }
    void pressToFocus(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(focus);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &press);
    }

    std::optional<test::MotionClock> motion;
    FileOpenQueue files {scheduler};
    std::unique_ptr<AppShell> shell;
    NoteWindow* window = nullptr;
};

TEST_F(OpeningByCardTest, ReturnRightAfterOpeningANoteByItsCardReplacesNothing)
{
    // The note was left with its title selected.
    window->model().open(u"A"_s);
    // Start and length: {0, 9} covers all nine letters of "Groceries".
    text().engine().setSelectedRange({0, 9});
    window->model().closeNote();
    scheduler.advance(1);
    settle();

    clickCard(u"A"_s);
    ASSERT_EQ(window->model().openID(), u"A"_s);
    EXPECT_EQ(QApplication::focusWidget(), &text());
    // Where the selection ended, with no selection.
    EXPECT_EQ(text().engine().selectedRange(), (TextRange {9, 0}));
    pressToFocus(Qt::Key_Return);
    // With the caret at 9, Return adds a line break after the title. Had the old selection {0, 9}
    // come back, the break would have replaced "Groceries".
    EXPECT_EQ(text().engine().textStorage().string(), u"Groceries\n\nmilk and eggs\n"_s);
}

TEST_F(OpeningByCardTest, CtrlBackspaceAndDeleteInANoteOpenedByItsCardDeleteTextNotTheNote)
{
    clickCard(u"A"_s);
    ASSERT_EQ(QApplication::focusWidget(), &text());
    text().engine().setSelectedRange({9, 0});
    // The window's Delete Note has the Delete key, no chord a text field uses,
    // and stands aside while the text has the keyboard.
    QAction* deleteNote = nullptr;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == u"Delete Note"_s)
            deleteNote = action;
    ASSERT_TRUE(deleteNote);
    EXPECT_EQ(deleteNote->shortcut(), QKeySequence(Qt::Key_Delete));
    // Keys sent straight to a widget skip Qt's shortcut matching, so the presses below could not
    // show whether the action would take Delete. Its disabled state is checked for that reason.
    EXPECT_FALSE(deleteNote->isEnabled());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
    // Ctrl+Backspace removes the word before the caret, here the whole title, and leaves the caret
    // at 0 in front of the line break.
    EXPECT_EQ(text().engine().textStorage().string(), u"\nmilk and eggs\n"_s);
    QKeyEvent forward(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &forward);
    // Delete then takes that line break, joining the empty title with the line below.
    EXPECT_EQ(text().engine().textStorage().string(), u"milk and eggs\n"_s);
    EXPECT_FALSE(app->index().notes().value(u"A"_s).deleted);
}

TEST_F(OpeningByCardTest, KeysTypedRightAfterTheSearchShortcutAreAllSearchedFor)
{
    // The focus is looked up again for each character, because handling one key may move it before
    // the next.
    const auto type = [](const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
        }
    };
    window->model().search().begin(std::nullopt);
    // The first keys were already waiting when the shortcut was handled.
    type(u"To"_s);
    // Pending work runs between the two halves, so focus may change hands here. "To" must survive
    // that and "gether" must be added to it; if the second half replaced the first, the search
    // would read "gether".
    settle();
    type(u"gether"_s);
    EXPECT_EQ(window->model().search().text(), u"Together"_s);
}

} // namespace
} // namespace velto::test
