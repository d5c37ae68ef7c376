/*
 * Drives the format panel through its own controls and checks the result in the live text engine,
 * the shared format state and the floating bar. One test checks the static enabling and scrolling
 * rules without building a widget; the others use a fixture that loads a small three-paragraph
 * note, shows it in an editor and builds a panel on that editor. A typical test sets a selection
 * by character offset, clicks a panel control, then reads back the block, the text attributes or
 * the state. Panel and bar both work from the one editor, so a change made through either must
 * show in the other. The last test compares what the two tell assistive technology.
 */
#include "EditorTestSupport.h"

#include "app/Editor/ColorRow.h"
#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FloatingFormatBar.h"
#include "app/Editor/FontPicker.h"
#include "app/Editor/FormatChip.h"
#include "app/Editor/FormatPanel.h"
#include "app/Kit/Motion.h"
#include "app/Model/OpenNote.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace velto {
namespace {

using namespace Qt::StringLiterals;
using test::para;

TEST(FormatPanelRulesTest, IndentButtonsAndTheHintBelow)
{
    struct Case {
        BlockKind kind;
        qint64 indent;
        bool outdent;
        bool indentOn;
    };
    // Indent is expected only for list kinds below level 3, and outdent for any kind above level
    // 0. So a check item at 2 can move both ways, while a numbered item at 3 can only move back.
    const Case cases[] = {
        {BlockKind::bullet, 0, false, true},
        {BlockKind::check, 2, true, true},
        {BlockKind::number, 3, true, false},
        {BlockKind::body, 0, false, false},
        // Outdent looks only at the indent.
        {BlockKind::body, 2, true, false},
    };
    for (const Case& c : cases) {
        FormatState state;
        state.kind = c.kind;
        state.indent = c.indent;
        EXPECT_EQ(FormatPanel::outdentEnabled(state), c.outdent);
        EXPECT_EQ(FormatPanel::indentEnabled(state), c.indentOn);
    }
    // The arguments are content height, scroll offset and visible height, and up to 4 pixels of
    // hidden content are ignored. 700 - 96 - 600 leaves 4 and gives false; one pixel less scrolled
    // leaves 5 and gives true.
    EXPECT_FALSE(FormatPanel::hasMoreBelow(600, 0, 600));
    EXPECT_FALSE(FormatPanel::hasMoreBelow(700, 96, 600));
    EXPECT_TRUE(FormatPanel::hasMoreBelow(700, 95, 600));
    // The size is asserted first because index 11 is read below.
    ASSERT_EQ(FormatPanel::styleRows().size(), 12);
    EXPECT_EQ(FormatPanel::styleRows()[0].kind, BlockKind::title);
    EXPECT_EQ(FormatPanel::styleRows()[11].kind, BlockKind::check);
}

class FormatPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }

    void SetUp() override
    {
        // Scale and direction are set through static calls, so each test sets them itself rather
        // than relying on what an earlier test left behind.
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        // The name must be qualified: inside a class derived from testing::Test, plain Run finds
        // that class's own member function first.
        velto::Run other(u"serif"_s);
        other.setTypeface(u"literata"_s);
        velto::Run red(u"red"_s);
        red.setColor(u"red"_s);
        // The tests select by offsets into this text, with one character between paragraphs:
        // "Title" is 0 to 4, "item" 6 to 9, "plain " 11 to 16, "serif" 17 to 21, a space 22 and
        // "red" 23 to 25. Changing a word here shifts the offsets used below.
        note.load(RichDocument({para(BlockKind::title, u"Title"_s), para(BlockKind::bullet, u"item"_s),
            para(BlockKind::body,
                QList<velto::Run> {velto::Run(u"plain "_s), other, velto::Run(u" "_s), red})}));
        editor.show(note, false);
        panel = std::make_unique<FormatPanel>(editor);
        panel->resize(FormatPanel::width, 600);
        panel->show();
        QApplication::processEvents();
    }

    EditorTextView& view() { return editor.textView(); }
    QString text() { return view().engine().textStorage().string(); }

    // Order matters, since members are destroyed in reverse. The panel goes first, then the editor
    // it was built on, then the note the editor shows, and the scheduler that both were given goes
    // last.
    ManualScheduler scheduler;
    SpellChecker spelling;
    OpenNote note {scheduler, QStringLiteral("n"), nullptr};
    EditorController editor {scheduler, spelling};
    std::unique_ptr<FormatPanel> panel;
};

TEST_F(FormatPanelTest, ShowsTheFormatAtTheSelectionAndActsOnIt)
{
    view().engine().setSelectedRange({2, 0});
    EXPECT_TRUE(panel->styles()[0]->isOn());
    // Clicking the style already in force turns it off, so the title paragraph falls back to body,
    // which is row 6.
    panel->styles()[0]->click();
    EXPECT_EQ(view().engine().block(view().engine().paragraphRange(0)).kind, BlockKind::body);
    EXPECT_TRUE(panel->styles()[6]->isOn());

    view().engine().setSelectedRange({8, 0});
    EXPECT_TRUE(panel->styles()[9]->isOn());
    EXPECT_FALSE(panel->outdent()->isEnabled());
    EXPECT_TRUE(panel->indent()->isEnabled());
    // Three clicks take the item from level 0 to 3, the level at which indenting stops being
    // offered.
    for (int i = 0; i < 3; ++i)
        panel->indent()->click();
    EXPECT_EQ(view().engine().block(view().engine().paragraphRange(8)).indent, 3);
    EXPECT_FALSE(panel->indent()->isEnabled());
    EXPECT_TRUE(panel->outdent()->isEnabled());

    // Style and indent changes leave the text itself alone, so offset 11 is still the start of
    // "plain".
    view().engine().setSelectedRange({11, 5});
    panel->toggles()[0]->click();
    EXPECT_TRUE(editor.format().state().bold);
    EXPECT_TRUE(panel->toggles()[0]->isOn());
}

TEST_F(FormatPanelTest, TheGridShowsOneFaceOnlyWhenTheSelectionHasOne)
{
    // Counts afresh on each call, so it can be used again after the selection moves.
    const auto selectedChips = [&] {
        int count = 0;
        for (FontChip* chip : panel->fontGrid()->chips())
            count += chip->isOn() ? 1 : 0;
        return count;
    };
    // "plain serif": two faces.
    view().engine().setSelectedRange({11, 11});
    EXPECT_TRUE(editor.format().state().typefaceMixed);
    EXPECT_EQ(selectedChips(), 0);
    // No face named: the default face is shown selected.
    view().engine().setSelectedRange({11, 5});
    EXPECT_EQ(selectedChips(), 1);
    EXPECT_EQ(FontPicker::shownFace(editor.format().state()), FontPicker::shownFace(FormatState()));
}

// With nothing selected a picked face changes no text, so the panel says
// what it is for; the next typed text takes it.
TEST_F(FormatPanelTest, AFacePickedWithNothingSelectedIsForWhatIsTypedNext)
{
    view().engine().setSelectedRange({11, 5});
    EXPECT_EQ(panel->fontHeading()->text(), u"Font"_s);
    // An empty selection just after "plain", before the space at 16.
    view().engine().setSelectedRange({16, 0});
    EXPECT_EQ(panel->fontHeading()->text(), u"Font for what you type next"_s);
    // Takes the first chip that is not already on; clicking the current face would prove nothing.
    FontChip* picked = nullptr;
    for (FontChip* chip : panel->fontGrid()->chips()) {
        if (!chip->isOn() && !picked)
            picked = chip;
    }
    ASSERT_TRUE(picked);
    const QString before = text();
    picked->click();
    EXPECT_EQ(text(), before);
    EXPECT_TRUE(picked->isOn());
    view().engine().insertTyped(u"x"_s);
    // The caret stood at 16, so the typed character now occupies 16 and its attributes show the
    // picked face.
    EXPECT_EQ(view().engine().textStorage().attributes(16).value(Keys::typeface).toString(),
        Typefaces::toString(picked->face()));
    EXPECT_EQ(panel->fontHeading()->text(), u"Font for what you type next"_s);
    view().engine().setSelectedRange({11, 3});
    EXPECT_EQ(panel->fontHeading()->text(), u"Font"_s);
}

TEST_F(FormatPanelTest, TheDefaultSwatchRemovesTheColour)
{
    view().engine().setSelectedRange({23, 3});
    EXPECT_EQ(editor.format().state().color, u"red"_s);
    // Swatch 0 is the default one. Clicking it leaves the state with no colour value, and a single
    // undo brings "red" back.
    panel->textColors()->swatches()[0]->click();
    EXPECT_FALSE(editor.format().state().color);
    view().engine().undo();
    EXPECT_EQ(editor.format().state().color, u"red"_s);
}

TEST_F(FormatPanelTest, TheHintShowsWhileMoreIsBelow)
{
    panel->resize(FormatPanel::width, 300);
    QApplication::processEvents();
    EXPECT_TRUE(panel->moreBelow());
    EXPECT_TRUE(panel->hint()->isVisible());
    // The hint's chip stands under the column, over none of its controls.
    const QWidget* viewport = panel->scrollArea()->viewport();
    const QRect column(viewport->mapTo(panel.get(), QPoint()), viewport->size());
    // The hint widget is larger than the chip drawn in it, so 6 pixels are taken off each side
    // before testing for overlap.
    const QRect chip = panel->hint()->geometry().marginsRemoved(QMargins(6, 6, 6, 6));
    EXPECT_FALSE(column.intersects(chip)) << column.bottom() << " against " << chip.top();
    // QRect::bottom() is the last row inside the rectangle, so one is added to compare it with a
    // height.
    EXPECT_LE(chip.bottom() + 1, panel->height());
    QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_FALSE(panel->moreBelow());
    // Ten pixels from the end is over the 4 pixel allowance, so the hint is due again.
    bar->setValue(bar->maximum() - 10);
    EXPECT_TRUE(panel->moreBelow());
    panel->resize(FormatPanel::width, 600);
    QApplication::processEvents();
    bar->setValue(0);
    // At the top, the scroll bar's maximum is exactly the height still hidden, so this holds
    // whether or not the content fits in 600 pixels.
    EXPECT_EQ(panel->moreBelow(), bar->maximum() > 4);
}

TEST_F(FormatPanelTest, TheBarFollowsTheModelAndHidesForTheLinkField)
{
    view().resize(600, 400);
    editor.setVisible(true, 0);
    QApplication::setActiveWindow(&view());
    view().engine().setSelectedRange({11, 5});
    FloatingFormatBar* bar = view().formatBar().bar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    // Which row is open is kept in the editor's format object, not only in the bar, and opening
    // the fonts closes the colours.
    bar->setColorsOpen(true);
    EXPECT_TRUE(editor.format().colorsOpen());
    bar->setFontsOpen(true);
    EXPECT_FALSE(editor.format().colorsOpen());
    EXPECT_TRUE(bar->rows().fontsOpen);
    panel->toggles()[1]->click();
    EXPECT_TRUE(bar->state().italic);

    // The link field takes the bar's place and closes its rows.
    view().linkField().present();
    ASSERT_TRUE(view().linkField().editor());
    EXPECT_FALSE(editor.format().fontsOpen());
    scheduler.advance(1);
    EXPECT_FALSE(bar->isVisible());
    // Asking for an update while the link field is open must not bring the bar back.
    view().formatBar().update();
    scheduler.advance(1);
    EXPECT_FALSE(bar->isVisible());
}

// A reader hears what each control is the same way in the panel and on the
// bar: a style and a typeface are one choice of a group, Bold is switched on
// or off, and each colour is told apart by the row it is in.
TEST_F(FormatPanelTest, ReadersHearOneStateForOneThingInThePanelAndOnTheBar)
{
    view().resize(600, 400);
    editor.setVisible(true, 0);
    QApplication::setActiveWindow(&view());
    view().engine().setSelectedRange({11, 5});
    panel->toggles()[0]->click();
    ASSERT_TRUE(editor.format().state().bold);
    FloatingFormatBar* bar = view().formatBar().bar();
    ASSERT_TRUE(bar);
    auto element = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w); };
    // Finds a bar button by its accessible name, or gives null, which the assertion below catches
    // before the result is used.
    auto onBar = [&](const QString& name) -> QAccessibleInterface* {
        for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
            if (b->accessibleName() == name)
                return element(b);
        return nullptr;
    };
    for (const QString& name : {u"Bold"_s, u"Italic"_s}) {
        SCOPED_TRACE(name.toStdString());
        QAccessibleInterface* inPanel = nullptr;
        for (FormatChip* chip : panel->toggles())
            if (chip->accessibleName() == name)
                inPanel = element(chip);
        ASSERT_TRUE(inPanel && onBar(name));
        for (QAccessibleInterface* control : {inPanel, onBar(name)}) {
            EXPECT_EQ(control->role(), QAccessible::CheckBox);
            EXPECT_TRUE(control->state().checkable);
            EXPECT_EQ(control->state().checked, name == u"Bold");
            // Being on must be reported as checked and not as selected, in both places.
            EXPECT_FALSE(control->state().selected);
        }
    }

    // The paragraph's style: one of a group, the one in force checked.
    auto checkedRadios = [&](const QList<QAbstractButton*>& controls) {
        QStringList checked;
        for (QAbstractButton* control : controls) {
            QAccessibleInterface* e = element(control);
            EXPECT_EQ(e->role(), QAccessible::RadioButton) << control->accessibleName().toStdString();
            if (e->state().checked)
                checked << e->text(QAccessible::Name);
        }
        return checked;
    };
    // The iterator pair builds a list of base pointers, because a QList of a derived pointer type
    // does not convert to one by itself.
    EXPECT_EQ(checkedRadios({panel->styles().begin(), panel->styles().end()}), QStringList {u"Body"_s});
    // The styles are a group of their own, where a reader counts them.
    QAccessibleInterface* group = element(panel->styles()[0])->parent();
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), u"Paragraph Style"_s);
    ASSERT_EQ(group->childCount(), panel->styles().size());
    for (int i = 0; i < panel->styles().size(); ++i)
        EXPECT_EQ(group->indexOfChild(element(panel->styles()[i])), i);
    QList<QAbstractButton*> barStyles;
    for (const QString& name :
        {u"Title"_s, u"Heading"_s, u"Subheading"_s, u"Bulleted list"_s, u"Checklist"_s, u"Quote"_s})
        for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
            if (b->accessibleName() == name)
                barStyles << b;
    // A name that is missing, or carried by two buttons, would change this count.
    ASSERT_EQ(barStyles.size(), 6);
    // The selected paragraph is body text, which is none of these six styles, so nothing on the
    // bar is checked.
    EXPECT_TRUE(checkedRadios(barStyles).isEmpty());
    view().engine().setSelectedRange({0, 0});
    EXPECT_EQ(checkedRadios({panel->styles().begin(), panel->styles().end()}), QStringList {u"Title"_s});
    EXPECT_EQ(checkedRadios(barStyles), QStringList {u"Title"_s});
    // The typeface: one of a group too.
    view().engine().setSelectedRange({11, 5});
    QList<QAbstractButton*> faces;
    for (FontChip* chip : panel->fontGrid()->chips())
        faces << chip;
    EXPECT_EQ(checkedRadios(faces).size(), 1);

    // "Red" of the text colours and "Red" of the highlights, each in a named row.
    const struct {
        ColorRow* row;
        QString name;
    } rows[] = {{panel->textColors(), u"Text Color"_s}, {panel->highlights(), u"Highlight"_s}};
    for (const auto& r : rows) {
        QAccessibleInterface* group = element(r.row);
        EXPECT_EQ(group->role(), QAccessible::Grouping);
        EXPECT_EQ(group->text(QAccessible::Name), r.name);
        QAccessibleInterface* red = nullptr;
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->text(QAccessible::Name) == u"Red"_s)
                red = group->child(i);
        ASSERT_NE(red, nullptr) << r.name.toStdString();
        // Both rows hold a "Red", so its parent must be the named row for a reader to tell them
        // apart.
        EXPECT_EQ(red->parent(), group);
    }
}

} // namespace
} // namespace velto
