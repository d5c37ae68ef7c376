#include "ModelFixture.h"
#include "AccessibleTree.h"

#include "app/Kit/MenuHost.h"
#include "app/Model/Application.h"
#include "app/Views/Gallery/GalleryAccessible.h"
#include "app/Views/Gallery/GalleryLayout.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Previews/NotePreview.h"
#include "app/Views/Previews/NotePreviewPictures.h"
#include "support/EventWait.h"
#include "support/MotionClock.h"

#include <QImage>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// A gallery of 40 notes whose cards get their pictures from a renderer of
// their own, on the test's clock and in a temporary cache folder.
class GalleryPicturesTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        BundledFonts::registerFonts();
        motion.emplace(scheduler);
        QList<NoteMeta> notes;
        for (int i = 0; i < 40; ++i)
            notes << note(u"n%1"_s.arg(i, 2, 10, QLatin1Char('0')), now->addSecs(-60 * i));
        seed(notes, {}, content);
        start();
        settle();
        renderer = std::make_unique<NotePreview>(scheduler, pictureCache, dir.file(u"Previews"_s));
        model = &window();
        settle();
        auto owned = std::make_unique<NotePreviewPictures>(
            *renderer, NotePreviewSource::of(*app),
            [store = &app->store()](const QString& id) { return store->head(id); }, scheduler);
        pictures = owned.get();
        view = std::make_unique<GalleryView>(*model);
        motion->attach(view.get());
        view->setPictures(std::move(owned));
        view->resize(900, 500);
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        renderer.reset();
        motion.reset();
    }

    QImage paint(const QRegion& region = {})
    {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QWidget* page = view->scrollArea()->viewport();
        page->render(&image, page->mapTo(view.get(), QPoint()), region);
        return image;
    }
    // The excerpt and disk stages of every request made so far.
    void stages()
    {
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(renderer->waitForBackground(test::patienceMs));
            settle();
        }
    }
    // Every queued render, one after the other as each lands.
    void drawAll()
    {
        stages();
        for (int round = 0; round < 100 && (renderer->queuedJobs() > 0 || renderer->isDrawing()); ++round) {
            scheduler.advance(0.002);
            stages();
        }
    }
    // How many pixels of the card's picture area differ between two paints.
    int changed(const QImage& before, const QImage& after, const QString& id) const
    {
        const QRect area = NoteCard::pictureRect(*view->cardFrame(id)).toRect() & before.rect();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += before.pixel(x, y) != after.pixel(x, y);
        return count;
    }
    QStringList sorted(QStringList ids) const
    {
        ids.sort();
        return ids;
    }

    // What each note holds; its title when unset.
    std::function<RichDocument(const NoteMeta&)> content;
    QtScheduler pictureLoop;
    MediaImages::Cache pictureCache {pictureLoop};
    std::unique_ptr<NotePreview> renderer;
    WindowModel* model = nullptr;
    NotePreviewPictures* pictures = nullptr;
    std::unique_ptr<GalleryView> view;
    std::optional<test::MotionClock> motion;
};

TEST_F(GalleryPicturesTest, CardsInViewGetTheirPicturesAndFadeThemIn)
{
    int repaints = 0;
    const std::function<void()> gallerys = pictures->onChange;
    ASSERT_TRUE(gallerys) << "the gallery repaints when a picture arrives";
    pictures->onChange = [&] {
        ++repaints;
        gallerys();
    };

    const QImage bare = paint();
    const QStringList shown = view->shownIDs();
    ASSERT_GE(shown.size(), 4);
    EXPECT_LT(shown.size(), 40);
    EXPECT_EQ(pictures->loaders(), sorted(shown)) << "one loader for every card in view and no other";

    drawAll();
    EXPECT_EQ(renderer->renders(), shown.size());
    EXPECT_GT(repaints, 0);
    const QImage fading = paint();
    scheduler.advance(NotePreviewImage::fadeSeconds);
    const QImage drawn = paint();
    for (const QString& id : shown) {
        if (!view->cardFrame(id)->intersects(QRectF(view->rect())))
            continue;
        const int full = changed(bare, drawn, id);
        EXPECT_GT(full, 40) << qPrintable(id) << ": the card shows its note (a title alone)";
        EXPECT_LT(changed(bare, fading, id), full) << qPrintable(id) << ": drawn at its fade's opacity";
    }
    EXPECT_EQ(renderer->renders(), shown.size()) << "painting again asks for nothing more";
}

TEST_F(GalleryPicturesTest, CardsInViewAreDrawnBeforeThoseAheadAndOnlyCardsNearAreDrawnAhead)
{
    paint();
    const QStringList shown = view->shownIDs();
    ASSERT_GE(shown.size(), 4);
    // Drawing ahead is asked for before the cards in view are drawn, as on a slow first start.
    stages();
    scheduler.advance(GalleryView::aheadDelay + 0.01);
    stages();
    ASSERT_GT(renderer->queuedJobs(), 0);
    while (renderer->renders() < shown.size()) {
        scheduler.advance(0.002);
        stages();
    }
    EXPECT_EQ(pictures->drawn(), sorted(shown)) << "the first pictures drawn are those in view";

    drawAll();
    EXPECT_GT(renderer->renders(), shown.size()) << "cards near the view are drawn ahead";
    EXPECT_LT(renderer->renders(), 40) << "the cards far below are not";
}

TEST_F(GalleryPicturesTest, CardsScrolledAwayLoseTheirLoadersAndTheirWaitingRenders)
{
    paint();
    view->setScrollY(40);
    EXPECT_TRUE(renderer->scrolling()) << "renders wait while the page scrolls";
    paint();
    stages();
    const QStringList top = view->shownIDs();
    EXPECT_EQ(renderer->queuedJobs(), top.size());

    // A repaint of a sliver of the page keeps every card in view.
    paint(QRegion(0, 300, 40, 40));
    EXPECT_EQ(pictures->loaders(), sorted(top));

    view->setScrollY(100'000);
    paint();
    const QStringList bottom = view->shownIDs();
    ASSERT_FALSE(bottom.isEmpty());
    for (const QString& id : top)
        EXPECT_FALSE(bottom.contains(id)) << qPrintable(id);
    EXPECT_EQ(pictures->loaders(), sorted(bottom));
    stages();
    EXPECT_EQ(renderer->queuedJobs(), bottom.size()) << "the cards that left took their jobs with them";

    scheduler.advance(GalleryView::scrollRest + 0.01);
    EXPECT_FALSE(renderer->scrolling());
    drawAll();
    EXPECT_EQ(renderer->renders(), bottom.size());

    // A hidden gallery keeps nothing; one that goes mid-scroll leaves the renderer free.
    view->hide();
    EXPECT_TRUE(pictures->loaders().isEmpty());
    view->show();
    view->setScrollY(0);
    ASSERT_TRUE(renderer->scrolling());
    view.reset();
    EXPECT_FALSE(renderer->scrolling());
}

} // namespace

namespace {

class FollowingTest : public ::testing::Test, public AppFixture {
protected:
    QtScheduler pictureLoop;
    MediaImages::Cache pictures {pictureLoop};
};

// A sync or a peer changes notes behind the store's back: their pictures are
// drawn again and every gallery is told, however often the application is followed.
TEST_F(FollowingTest, NotesChangedElsewhereAreDrawnAgainAndTheGalleriesTold)
{
    start();
    NotePreview preview(scheduler, pictures, dir.file(u"Previews"_s));
    preview.follow(*app);
    preview.follow(*app);
    const int epoch = app->index().previewEpoch();

    app->index().tellChangedElsewhere({u"elsewhere"_s});
    EXPECT_EQ(preview.revision(u"elsewhere"_s), 1);
    EXPECT_EQ(preview.revision(u"untouched"_s), 0);
    EXPECT_EQ(app->index().previewEpoch(), epoch + 1);
}

// Each application has its own renderer: one renderer's changes never reach
// another application's galleries, and a renderer gone first is not called.
TEST_F(FollowingTest, ARendererTellsOnlyTheApplicationItFollows)
{
    start();
    auto mine = NotePreview::of(*app, pictures);
    NotePreview other(scheduler, pictures, dir.file(u"Other"_s));
    const int epoch = app->index().previewEpoch();

    other.invalidate(u"n"_s);
    EXPECT_EQ(app->index().previewEpoch(), epoch);
    mine->invalidate(u"n"_s);
    EXPECT_EQ(app->index().previewEpoch(), epoch + 1);

    mine.reset();
    app->index().tellChangedElsewhere({u"n"_s});
    EXPECT_EQ(app->index().previewEpoch(), epoch + 1);
}

} // namespace

namespace {

// The first note holds a check list with one item checked and one not.
class GalleryCheckWordsTest : public GalleryPicturesTest {
protected:
    GalleryCheckWordsTest()
    {
        content = [](const NoteMeta& meta) {
            if (meta.id != u"n00"_s)
                return Markdown::parse(meta.title, true);
            return RichDocument({Paragraph(BlockKind::title, 0, false, RunList {velto::Run(meta.title)}),
                Paragraph(BlockKind::check, 0, true, RunList {velto::Run(u"Milk"_s)}),
                Paragraph(BlockKind::check, 0, false, RunList {velto::Run(u"Eggs"_s)})});
        };
    }
};

TEST_F(GalleryCheckWordsTest, ACardSaysWhichOfItsCheckListItemsAreChecked)
{
    GalleryAccessible::install();
    // The gallery's window carries the kit its listener hears through.
    KitServices kit(scheduler);
    MenuHost host(view.get(), kit);
    test::AccessibleEvents events(kit);
    QAccessibleInterface* card = GalleryAccessible::card(*view, u"n00"_s);
    ASSERT_TRUE(card);
    // Before its picture is read the index row is all the card knows.
    const QString before = card->text(QAccessible::Description);
    EXPECT_FALSE(before.contains(u"checked"_s)) << qPrintable(before);

    paint(); // the cards in view ask for their pictures
    drawAll();
    QCoreApplication::sendPostedEvents(); // the burst's news goes out from the event loop
    const QString description = card->text(QAccessible::Description);
    EXPECT_TRUE(description.contains(u"Milk, checked"_s)) << qPrintable(description);
    EXPECT_TRUE(description.contains(u"Eggs, not checked"_s)) << qPrintable(description);
    EXPECT_EQ(card->text(QAccessible::Name), u"n00"_s) << "the name stays the title";
    EXPECT_EQ(events.names(QAccessible::DescriptionChanged), QStringList {u"n00"_s})
        << "a reader that read the card is told its words changed, and of no other card";
    EXPECT_FALSE(GalleryAccessible::card(*view, u"n01"_s)->text(QAccessible::Description).contains(u"checked"_s));
}

} // namespace

