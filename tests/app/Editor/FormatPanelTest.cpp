#include "EditorTestSupport.h"

#include "app/Editor/ColorRow.h"
#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FloatingFormatBar.h"
#include "app/Editor/FontPicker.h"
#include "app/Editor/FormatChip.h"
#include "app/Editor/FormatPanel.h"
#include "app/Kit/Motion.h"

#include <QApplication>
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
    EXPECT_FALSE(FormatPanel::hasMoreBelow(600, 0, 600));
    EXPECT_FALSE(FormatPanel::hasMoreBelow(700, 96, 600));
    EXPECT_TRUE(FormatPanel::hasMoreBelow(700, 95, 600));
    ASSERT_EQ(FormatPanel::styleRows().size(), 12);
    EXPECT_EQ(FormatPanel::styleRows()[0].kind, BlockKind::title);
    EXPECT_EQ(FormatPanel::styleRows()[11].kind, BlockKind::check);
}

class FormatPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }

    void SetUp() override
    {
        Motion::overrideReduceMotion(true);
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        velto::Run other(u"serif"_s);
        other.setTypeface(u"literata"_s);
        velto::Run red(u"red"_s);
        red.setColor(u"red"_s);
        editor.load(u"n"_s,
            RichDocument({para(BlockKind::title, u"Title"_s), para(BlockKind::bullet, u"item"_s),
                para(BlockKind::body, QList<velto::Run> {velto::Run(u"plain "_s), other, velto::Run(u" "_s), red})}),
            false);
        panel = std::make_unique<FormatPanel>(editor);
        panel->resize(FormatPanel::width, 600);
        panel->show();
        QApplication::processEvents();
    }
    void TearDown() override { Motion::overrideReduceMotion(std::nullopt); }

    EditorTextView& view() { return editor.textView(); }
    QString text() { return view().engine().textStorage().string(); }

    ManualScheduler scheduler;
    EditorController editor {scheduler};
    std::unique_ptr<FormatPanel> panel;
};

TEST_F(FormatPanelTest, ShowsTheFormatAtTheSelectionAndActsOnIt)
{
    view().engine().setSelectedRange({2, 0});
    EXPECT_TRUE(panel->styles()[0]->isOn());
    panel->styles()[0]->click();
    EXPECT_EQ(view().engine().block(view().engine().paragraphRange(0)).kind, BlockKind::body);
    EXPECT_TRUE(panel->styles()[6]->isOn());

    view().engine().setSelectedRange({8, 0});
    EXPECT_TRUE(panel->styles()[9]->isOn());
    EXPECT_FALSE(panel->outdent()->isEnabled());
    EXPECT_TRUE(panel->indent()->isEnabled());
    for (int i = 0; i < 3; ++i)
        panel->indent()->click();
    EXPECT_EQ(view().engine().block(view().engine().paragraphRange(8)).indent, 3);
    EXPECT_FALSE(panel->indent()->isEnabled());
    EXPECT_TRUE(panel->outdent()->isEnabled());

    view().engine().setSelectedRange({11, 5});
    panel->toggles()[0]->click();
    EXPECT_TRUE(editor.format().state().bold);
    EXPECT_TRUE(panel->toggles()[0]->isOn());
}

TEST_F(FormatPanelTest, TheGridShowsOneFaceOnlyWhenTheSelectionHasOne)
{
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

TEST_F(FormatPanelTest, TheDefaultSwatchRemovesTheColour)
{
    view().engine().setSelectedRange({23, 3});
    EXPECT_EQ(editor.format().state().color, u"red"_s);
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
    const QRect chip = panel->hint()->geometry().marginsRemoved(QMargins(6, 6, 6, 6));
    EXPECT_FALSE(column.intersects(chip)) << column.bottom() << " against " << chip.top();
    EXPECT_LE(chip.bottom() + 1, panel->height());
    QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_FALSE(panel->moreBelow());
    bar->setValue(bar->maximum() - 10);
    EXPECT_TRUE(panel->moreBelow());
    panel->resize(FormatPanel::width, 600);
    QApplication::processEvents();
    bar->setValue(0);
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
    view().formatBar().update();
    scheduler.advance(1);
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
} // namespace velto
