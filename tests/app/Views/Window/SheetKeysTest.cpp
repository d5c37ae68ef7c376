#include "ModelFixture.h"

#include "app/Editor/LinkEditor.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Motion.h"
#include "app/Kit/VeltoTextField.h"
#include "app/Views/Share/ShareSheets.h"
#include "app/Views/Window/DetailView.h"
#include "app/Views/Window/RootView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

// The open note's text as far as keys go: Escape asks the window to close
// the note, as the text view does, and letters are typed into it.
class NoteText final : public QLineEdit {
public:
    NoteText(WindowModel& model, QWidget* parent)
        : QLineEdit(parent)
        , m_model(model)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            m_model.escape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    WindowModel& m_model;
};

// A note window's root over its detail view with note A open, its text
// holding the keyboard; the side panel holds one button.
class SheetKeysTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        kit.motion.setReduceMotion([] { return true; });
        seed({note(u"A"_s, now->addSecs(-10))});
        start();
        model = &window();
        scheduler.runPending();
        DetailView::Parts parts;
        parts.panel = [](WindowModel&, NotePanel) {
            auto* content = new QWidget;
            auto* button = new QPushButton(u"In the panel"_s, content);
            button->setObjectName(u"inPanel"_s);
            (new QVBoxLayout(content))->addWidget(button);
            return content;
        };
        auto* detail = new DetailView(*model, parts);
        root = std::make_unique<RootView>(*model, RootView::OpenFiles(), detail, kit);
        new ShareSheets(*model, nullptr, *root, {}, root.get());
        root->resize(1040, 720);
        text = new NoteText(*model, detail->editorColumn());
        text->setGeometry(100, 100, 400, 30);
        root->show();
        QApplication::setActiveWindow(root.get());
        model->open(u"A"_s);
        text->setFocus();
    }
    void TearDown() override { root.reset(); }

    // A key pressed where the keyboard is, as the window system hands it out.
    void press(int code, const QString& typed = {})
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : root.get();
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(target, &event);
    }
    QWidget* panelButton() const { return root->findChild<QWidget*>(u"inPanel"_s); }
    bool focusInside(QWidget* widget) const
    {
        QWidget* focus = QApplication::focusWidget();
        return widget && focus && (focus == widget || widget->isAncestorOf(focus));
    }

    WindowModel* model = nullptr;
    KitServices kit {scheduler};
    std::unique_ptr<RootView> root;
    NoteText* text = nullptr;
};

TEST_F(SheetKeysTest, EscapeClosesTheTopmostSheetOrPanelOnlyWhereverTheKeyboardIs)
{
    // The share panel is open, and the keyboard fell back into the note (a
    // control of the panel went away, or the window was left and came back).
    model->togglePanel(NotePanel::share);
    ASSERT_TRUE(panelButton());
    text->setFocus();
    press(Qt::Key_Escape);
    EXPECT_EQ(model->panel(), std::nullopt);
    EXPECT_EQ(model->openID(), u"A"_s) << "Escape closed the note under the panel";

    // A QR sheet over the panel goes first, then the panel, then the note.
    model->togglePanel(NotePanel::share);
    panelButton()->setFocus();
    model->setQrLink(u"https://join.velto.app/code"_s);
    ASSERT_TRUE(root->overlay(RootView::Layer::qrSheet));
    text->setFocus();
    press(Qt::Key_Escape);
    EXPECT_EQ(model->qrLink(), std::nullopt);
    EXPECT_EQ(model->panel(), NotePanel::share);
    press(Qt::Key_Escape);
    EXPECT_EQ(model->panel(), std::nullopt);
    EXPECT_EQ(model->openID(), u"A"_s);
    press(Qt::Key_Escape);
    EXPECT_EQ(model->openID(), std::nullopt);
}

TEST_F(SheetKeysTest, EverySheetGivesTheKeyboardBackToWhatHadIt)
{
    const struct {
        const char* sheet;
        std::function<void(WindowModel&)> open;
        std::function<bool(WindowModel&)> shown;
    } cases[] = {
        {"QR sheet", [](WindowModel& m) { m.setQrLink(u"https://join.velto.app/code"_s); },
            [](WindowModel& m) { return m.qrLink().has_value(); }},
        {"join sheet", [](WindowModel& m) { m.setJoinSheetShown(true); },
            [](WindowModel& m) { return m.joinSheetShown(); }},
        {"image viewer",
            [](WindowModel& m) { m.setViewerURL(QUrl::fromLocalFile(u"/nowhere/picture.png"_s)); },
            [](WindowModel& m) { return m.viewerURL().has_value(); }},
        {"dialog", [](WindowModel& m) { m.confirm(u"Sure?"_s, u"Really."_s, u"OK"_s, false, true, [] {}); },
            [](WindowModel& m) { return m.dialog().has_value(); }},
        {"export sheet", [](WindowModel& m) { m.exporter().requestNote(); },
            [](WindowModel& m) { return m.exporter().request().has_value(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        text->setFocus();
        c.open(*model);
        ASSERT_TRUE(c.shown(*model));
        EXPECT_FALSE(focusInside(text)) << "the sheet did not take the keyboard";
        press(Qt::Key_Escape);
        EXPECT_FALSE(c.shown(*model));
        EXPECT_EQ(QApplication::focusWidget(), text);
        press(Qt::Key_X, u"x"_s);
        EXPECT_EQ(model->search().text(), QString());
        EXPECT_EQ(model->openID(), u"A"_s);
    }
    EXPECT_EQ(text->text(), u"xxxxx"_s);

    // Opened from the share panel, the QR sheet gives the keyboard back there.
    model->togglePanel(NotePanel::share);
    panelButton()->setFocus();
    model->setQrLink(u"https://join.velto.app/code"_s);
    EXPECT_FALSE(focusInside(panelButton()));
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), panelButton());
    EXPECT_EQ(model->panel(), NotePanel::share);
}

TEST_F(SheetKeysTest, TheLinkEditorGivesTheKeyboardBackHoweverItCloses)
{
    auto* editor = new LinkEditor(
        u"example.com"_s, false, [](const QString&) {}, [] {}, [] {}, text->parentWidget());
    editor->show();
    editor->field()->editor()->setFocus();
    ASSERT_TRUE(focusInside(editor));
    // Closed by its host, not by a key of its own.
    editor->hide();
    EXPECT_EQ(QApplication::focusWidget(), text);
    delete editor;
}

} // namespace
} // namespace velto::test
