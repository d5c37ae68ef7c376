/*
 * Checks where the window's root view places a toast, how it updates one, and which opened links
 * it hands on. The fixture builds a root over a real window model and detail view. Toasts are
 * requested through the model and read back from the root's toast layer, while links go straight
 * to openLink() and those handed on are collected in opened.
 */
#include "ModelFixture.h"

#include "app/Kit/KitServices.h"
#include "app/Kit/Motion.h"
#include "app/Kit/ToastView.h"
#include "app/Views/Window/DetailView.h"
#include "app/Views/Window/RootView.h"

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

class RootViewTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        // Set before the root is built: the tests measure a toast right after asking for it,
        // without advancing any time.
        kit.motion.setReduceMotion([] { return true; });
        seed({note(u"A"_s, now->addSecs(-10))});
        start();
        model = &window();
        scheduler.runPending();
        root = std::make_unique<RootView>(
            *model, [this](const QList<QUrl>& urls) { opened.append(urls); }, new DetailView(*model, {}),
            kit);
        root->resize(1040, 720);
        root->show();
    }
    // The view goes first, while the model and the kit it was built on still exist.
    void TearDown() override { root.reset(); }

    WindowModel* model = nullptr;
    QList<QList<QUrl>> opened;
    KitServices kit {scheduler};
    std::unique_ptr<RootView> root;
};

// The distance is the bar's own, not that of the room kept for its shadow.
TEST_F(RootViewTest, AToastsBarStands28AboveTheWindowsBottomEdge)
{
    for (const int height : {720, 480}) {
        root->resize(1040, height);
        model->showToast(u"Note moved to Recently Deleted"_s, u"Undo"_s, u"trash"_s, [] {});
        auto* toast = qobject_cast<ToastView*>(root->overlay(RootView::Layer::toast));
        ASSERT_NE(toast, nullptr);
        // barRect() is in the toast's own coordinates, so it is moved into the root's. The bar
        // must then end at 692 in a window 720 high and at 452 in one 480 high.
        const QRectF bar = toast->barRect().translated(toast->mapTo(root.get(), QPointF(0, 0)));
        EXPECT_DOUBLE_EQ(height - bar.bottom(), 28) << height;
        EXPECT_NEAR(bar.center().x(), 520, 1) << height;
    }
}

// A toast told anew keeps its view and only changes its words, staying centred.
TEST_F(RootViewTest, AToastToldAnewKeepsItsViewAndChangesItsWords)
{
    Toast toast;
    toast.message = u"Importing “a.md”… 5%"_s;
    model->showToast(toast);
    auto* view = qobject_cast<ToastView*>(root->overlay(RootView::Layer::toast));
    ASSERT_NE(view, nullptr);
    toast.message = u"Importing “a.md”… 100% and a longer line"_s;
    model->showToast(toast);
    EXPECT_EQ(root->overlay(RootView::Layer::toast), view);
    EXPECT_EQ(view->toast().message, toast.message);
    EXPECT_EQ(view->accessibleName(), toast.message);
    EXPECT_EQ(view->size(), view->sizeHint().boundedTo(root->size()));
    const QRectF bar = view->barRect().translated(view->mapTo(root.get(), QPointF(0, 0)));
    EXPECT_NEAR(bar.center().x(), 520, 1);
}

TEST_F(RootViewTest, OnlyOpenedFileLinksAreHandedOn)
{
    const QUrl file = QUrl::fromLocalFile(u"/tmp/a.md"_s);
    root->openLink(file);
    root->openLink(QUrl(u"https://example.com/page"_s));
    EXPECT_EQ(opened, QList<QList<QUrl>> {{file}});
}

} // namespace
} // namespace velto::test
