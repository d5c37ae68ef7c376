#include "ModelFixture.h"
#include "WindowInput.h"
#include "WindowParts.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/LinkEditor.h"
#include "app/Editor/LinkFieldPresenter.h"
#include "app/Kit/BarIcon.h"
#include "app/Kit/DropPanel.h"
#include "app/Shell/AppShell.h"
#include "app/Shell/EditCommands.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/NoteWindow.h"
#include "app/Views/Gallery/GalleryHeader.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Window/DetailView.h"
#include "support/MotionClock.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <span>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

// A note window as the application makes it, with its menu bar, gallery,
// editor and side panels, over two notes; A reads "alpha beta".
class Keyboard : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        motion.emplace(scheduler);
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20))}, {}, [](const NoteMeta&) {
            return RichDocument({Paragraph(BlockKind::body, 0, false, {velto::Run(u"alpha beta"_s)})});
        });
        start();
        settle();
        AppShell::Setup setup = windowParts(scheduler);
        shell = std::make_unique<AppShell>(*app, scheduler, files, setup);
        window = shell->openWindow(WindowSeed());
        window->resize(1000, 700);
        window->show();
        QApplication::setActiveWindow(window);
        settle();
        scheduler.advance(1);
    }
    void TearDown() override
    {
        closeMenus();
        shell.reset();
        motion.reset();
    }

    EditorTextView& text() { return window->controller()->textView(); }
    DetailView& detail() { return *window->findChild<DetailView*>(); }
    QLineEdit* searchField() { return window->findChild<SearchField*>()->findChild<QLineEdit*>(); }
    // The note's text without its final line break.
    QString noteText() { return text().engine().textStorage().string().chopped(1); }
    // The selected text; the final line break, which Select All takes too, left out.
    QString noteSelected()
    {
        const TextRange range = text().engine().selectedRange();
        const QString& all = text().engine().textStorage().string();
        return all.mid(range.location, std::min(range.length, all.size() - 1 - range.location));
    }
    BarIcon* barIcon(const QString& name)
    {
        for (BarIcon* icon : window->findChildren<BarIcon*>())
            if (icon->accessibleName() == name && icon->isVisible())
                return icon;
        ADD_FAILURE() << "no bar icon " << name.toStdString();
        return nullptr;
    }
    void openNote()
    {
        window->model().open(u"A"_s);
        settle();
        scheduler.advance(1);
        text().setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), &text());
    }
    // Typed on the keyboard, a key a character.
    void type(const QString& typed)
    {
        for (const QChar c : typed)
            typeInWindow(window, c == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
    void typeKeys(Command command)
    {
        const QKeyCombination keys = Commands::keys(command)[0];
        typeInWindow(window, keys.key(), keys.keyboardModifiers());
    }
    void closeMenus()
    {
        for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i)
            typeInWindow(window, Qt::Key_Escape);
        if (window && window->menuBar()->hasFocus())
            typeInWindow(window, Qt::Key_Escape);
    }

    FileOpenQueue files {scheduler};
    std::optional<test::MotionClock> motion;
    std::unique_ptr<AppShell> shell;
    NoteWindow* window = nullptr;
};

// Each Edit command, from its menu item and from its keys, acts on the text
// that has the keyboard through that text's own functions, and on nothing
// while the menu bar or a panel holds the keys: it is never sent on as keys,
// which the menu bar holding them would take for its own shortcut again.
TEST_F(Keyboard, EditCommandsActOnTheTextThatHasTheKeysAndNothingElse)
{
    struct Target {
        std::function<void()> arrange;
        std::function<QString()> text;
        std::function<QString()> selected;
        std::function<void()> undo;
    };
    // "alpha beta", " gamma" typed after it, "beta" selected, "PASTED" on the clipboard.
    const Target note {[&] {
                           if (window->model().openID() != u"A"_s)
                               openNote();
                           text().setFocus(Qt::OtherFocusReason);
                           EditingEngine& engine = text().engine();
                           engine.replace({0, engine.textStorage().length() - 1},
                               AttributedString(u"alpha beta"_s), {10, 0});
                           engine.undoManager().breakCoalescing();
                           type(u" gamma"_s);
                           engine.setSelectedRange({6, 4});
                       },
        [&] { return noteText(); }, [&] { return noteSelected(); }, [&] { text().engine().undo(); }};
    const Target field {[&] {
                            window->model().closeNote();
                            settle();
                            searchField()->setFocus(Qt::OtherFocusReason);
                            searchField()->setText(u"alpha beta"_s);
                            searchField()->insert(u" gamma"_s);
                            searchField()->setSelection(6, 4);
                        },
        [&] { return searchField()->text(); }, [&] { return searchField()->selectedText(); },
        [&] { searchField()->undo(); }};
    const struct {
        const char* name;
        const Target& target;
        std::function<void()> take;
        bool acts;
        bool byKeys;
    } holders[] = {
        {"the note's text", note, [] {}, true, true},
        {"the search field", field, [] {}, true, false},
        // The keys stay with the text while a menu opened by the pointer shows.
        {"an Edit menu opened by the pointer", note,
            [&] { window->commands().menu(u"&Edit"_s)->popup(window->mapToGlobal(QPoint(60, 40))); }, true,
            false},
        {"the menu bar, after Alt", note, [&] { typeInWindow(window, Qt::Key_Alt); }, false, true},
        {"the Note menu, after Alt+N", note, [&] { typeInWindow(window, Qt::Key_N, Qt::AltModifier); }, false,
            true},
        {"the menu bar, after Alt+N and Escape", note,
            [&] {
                typeInWindow(window, Qt::Key_N, Qt::AltModifier);
                typeInWindow(window, Qt::Key_Escape);
            },
            false, true},
        {"the format panel", note,
            [&] {
                window->model().toggleFormatPanel();
                ASSERT_TRUE(detail().sidePanel());
            },
            false, true},
    };
    const struct {
        Command command;
        QString text;
        QString selected;
        QString clipboard;
    } commands[] = {
        {Command::undo, u"alpha beta"_s, {}, u"PASTED"_s},
        {Command::redo, u"alpha beta gamma"_s, {}, u"PASTED"_s},
        {Command::cut, u"alpha  gamma"_s, u""_s, u"beta"_s},
        {Command::copy, u"alpha beta gamma"_s, u"beta"_s, u"beta"_s},
        {Command::paste, u"alpha PASTED gamma"_s, u""_s, u"PASTED"_s},
        {Command::pasteAndMatchStyle, u"alpha PASTED gamma"_s, u""_s, u"PASTED"_s},
        {Command::selectAll, u"alpha beta gamma"_s, u"alpha beta gamma"_s, u"PASTED"_s},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const bool byKeys : {false, true}) {
        for (const auto& holder : holders) {
            if (byKeys && !holder.byKeys)
                continue;
            for (const auto& c : commands) {
                const std::string what = std::string(holder.name) + ", "
                    + Commands::englishTitle(c.command).toStdString()
                    + (byKeys ? " by its keys" : " from its item");
                SCOPED_TRACE(what);
                // A menu popped up without the desktop leaves the window unfocused as it closes.
                QApplication::setActiveWindow(window);
                holder.target.arrange();
                if (c.command == Command::redo)
                    holder.target.undo();
                clipboard->setText(u"PASTED"_s);
                const QString textBefore = holder.target.text();
                const QString selectedBefore = holder.target.selected();
                holder.take();
                if (byKeys)
                    typeKeys(c.command);
                else
                    window->commands().action(c.command)->trigger();
                closeMenus();
                window->model().closePanel();
                // The panels closed go now, as they would in the window's own loop.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (holder.acts) {
                    EXPECT_EQ(holder.target.text(), c.text);
                    if (!c.selected.isNull()) {
                        EXPECT_EQ(holder.target.selected(), c.selected);
                    }
                    EXPECT_EQ(clipboard->text(), c.clipboard);
                } else {
                    EXPECT_EQ(holder.target.text(), textBefore);
                    EXPECT_EQ(holder.target.selected(), selectedBefore);
                    EXPECT_EQ(clipboard->text(), u"PASTED"_s);
                }
            }
        }
    }
    // Nothing to act on, nothing done.
    EXPECT_FALSE(EditCommands::run(Command::paste, window->menuBar()));
    EXPECT_FALSE(EditCommands::run(Command::paste, nullptr));
}

// However a side panel closes, the keyboard goes back to where it was when
// it opened: the note's text, with its selection, so the next key types there.
TEST_F(Keyboard, HoweverASidePanelClosesTheKeysGoBackToTheNoteWithItsSelection)
{
    openNote();
    auto panelShown = [&] { return detail().sidePanel() != nullptr; };
    const struct Way {
        const char* name;
        std::function<void()> run;
    } formatOpeners[] = {
        {"its keys", [&] { typeKeys(Command::showFormatting); }},
        {"its toolbar button", [&] { clickInWindow(barIcon(u"Format"_s)); }},
        {"its menu item", [&] { window->commands().action(Command::showFormatting)->trigger(); }},
    };
    const Way formatClosers[] = {
        formatOpeners[0],
        formatOpeners[1],
        formatOpeners[2],
        {"Escape", [&] { typeInWindow(window, Qt::Key_Escape); }},
        {"a click beside it", [&] { clickInWindow(detail().sidePanel(), QPoint(10, 300)); }},
    };
    const Way shareOpeners[] = {
        {"its toolbar button", [&] { clickInWindow(barIcon(u"Share live"_s)); }},
        {"its menu item", [&] { window->commands().action(Command::shareLive)->trigger(); }},
    };
    const Way shareClosers[] = {
        shareOpeners[0],
        formatClosers[3],
        formatClosers[4],
    };
    const struct {
        const char* panel;
        std::span<const Way> openers;
        std::span<const Way> closers;
    } panels[] = {
        {"the format panel", formatOpeners, formatClosers},
        {"the share panel", shareOpeners, shareClosers},
    };
    for (const auto& panel : panels) {
        for (const Way& opener : panel.openers) {
            for (const Way& closer : panel.closers) {
                SCOPED_TRACE(
                    std::string(panel.panel) + " opened by " + opener.name + ", closed by " + closer.name);
                text().engine().setSelectedRange({6, 4});
                opener.run();
                ASSERT_TRUE(panelShown());
                ASSERT_TRUE(detail().sidePanel()->isAncestorOf(QApplication::focusWidget())
                    || detail().sidePanel() == QApplication::focusWidget());
                closer.run();
                EXPECT_FALSE(panelShown());
                EXPECT_EQ(QApplication::focusWidget(), &text());
                EXPECT_EQ(text().engine().selectedRange(), (TextRange {6, 4}));
                type(u"Z"_s);
                EXPECT_EQ(noteText(), u"alpha Z"_s);
                text().engine().undo();
                ASSERT_EQ(noteText(), u"alpha beta"_s);
                window->model().closePanel();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
}

// A letter typed on a button of the link field or of a side panel stays with
// them: it neither types into the note under them nor starts a search, which
// would leave the note.
TEST_F(Keyboard, ALetterOnAPopupsButtonStaysInThePopup)
{
    openNote();
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<bool()> shown;
    } popups[] = {
        {"the link field",
            [&] {
                typeInWindow(window, Qt::Key_K, Qt::ControlModifier);
                typeInWindow(window, Qt::Key_Tab);
            },
            [&] { return text().linkField().editor() != nullptr; }},
        {"the format panel",
            [&] {
                typeKeys(Command::showFormatting);
                typeInWindow(window, Qt::Key_Tab);
            },
            [&] { return detail().sidePanel() != nullptr; }},
    };
    for (const auto& popup : popups) {
        SCOPED_TRACE(popup.name);
        text().engine().setSelectedRange({6, 4});
        popup.open();
        ASSERT_TRUE(popup.shown());
        ASSERT_TRUE(qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
        type(u"x"_s);
        EXPECT_TRUE(popup.shown());
        EXPECT_EQ(window->model().openID(), u"A"_s);
        EXPECT_EQ(window->model().search().text(), u""_s);
        typeInWindow(window, Qt::Key_Escape);
        EXPECT_FALSE(popup.shown());
        EXPECT_EQ(noteText(), u"alpha beta"_s);
        EXPECT_EQ(text().engine().selectedRange(), (TextRange {6, 4}));
        EXPECT_EQ(QApplication::focusWidget(), &text());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// With a card focused in the gallery, the menu bar's Note menu acts on that
// card, as the card's own menu does: the bar holds the keys without leaving
// the card.
TEST_F(Keyboard, TheNoteMenuActsOnTheCardTheKeysStandOn)
{
    auto* gallery = window->findChild<GalleryView*>();
    gallery->scrollArea()->setFocus(Qt::TabFocusReason);
    typeInWindow(window, Qt::Key_Right);
    const std::optional<QString> card = window->model().selection().selectedID();
    ASSERT_TRUE(card && window->model().selection().shown());

    // Alt+N takes the keys to the menu bar and opens Note on it; without the
    // desktop, keys typed into the open menu would leave the window
    // unfocused, so its row is chosen as they would choose it.
    typeInWindow(window, Qt::Key_N, Qt::AltModifier);
    QMenu* noteMenu = window->commands().menu(u"&Note"_s);
    ASSERT_EQ(QApplication::activePopupWidget(), noteMenu);
    EXPECT_FALSE(gallery->gridFocused());
    EXPECT_TRUE(window->model().selection().shown());
    for (const char* item : {"Pin Note", "Duplicate", "Delete Note"})
        EXPECT_TRUE(window->commands().action(QString::fromLatin1(item))->isEnabled()) << item;
    EXPECT_TRUE(window->commands().menu(u"Move to"_s)->menuAction()->isEnabled());
    window->commands().action(u"Pin Note"_s)->trigger();
    settle();
    EXPECT_TRUE(app->index().notes().value(*card).pinned);
    closeMenus();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(gallery->gridFocused());
    EXPECT_TRUE(window->model().selection().shown());
}

} // namespace
} // namespace velto::test
