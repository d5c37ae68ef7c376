/*
 * Opens a gallery on a small seeded library, sends it mouse and key events, and checks what it
 * lays out, paints, picks and announces. The fixture seeds the store before a test; gallery() then
 * builds the view over the window's model and hands it a recorder in place of real pictures.
 * Events arrive at once, but search results and stored changes are read after settle(), and waits
 * are run through by advancing the scheduler. A test that needs another library seeds and reloads
 * it before calling gallery().
 */
#include "ModelFixture.h"

#include "app/AppCore.h"
#include "app/Views/GalleryHeader.h"
#include "app/Views/GalleryTiles.h"
#include "app/Views/GalleryView.h"
#include "app/Views/VeltoButtonStyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QKeyEvent>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// The position is in the widget's own coordinates. sendEvent handles the event before it returns,
// so a test can check the effect on its next line.
void mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers)
{
    // The buttons held after a release no longer include the one let go, so a release carries none
    // while a press carries the left.
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

// The keys go straight to the given widget, whether or not it has the focus.
void key(QWidget* widget, int code, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

// Qt's key codes for Latin letters are those of the capitals, so "b" is sent as Key_B with the
// text "b". The text is what a line edit inserts.
void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        key(widget, c.toUpper().unicode(), QString(c));
}

// Stands in for the picture source: it draws nothing and notes what the view asks for. Each
// drawAhead call adds one list, so the size of ahead counts the calls.
struct RecordingPictures : CardPictures {
    QImage picture(const NoteMeta& note, QSizeF, qreal, bool) override
    {
        asked << note.id;
        // A null image means no picture is ready, so cards have to paint without one.
        return {};
    }
    void drawAhead(const QList<NoteMeta>& notes, QSizeF size, qreal, bool) override
    {
        QStringList ids;
        for (const NoteMeta& note : notes)
            ids << note.id;
        ahead << ids;
        aheadSize = size;
    }
    void setScrolling(bool on) override { scrolling << on; }
    QStringList asked;
    QList<QStringList> ahead;
    QSizeF aheadSize;
    QList<bool> scrolling;
};

class GalleryViewTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        // The times fall from P to C, so the notes have a definite order, with P pinned as well. T
        // is deleted and belongs to the trash, and A and C have no folder.
        NoteMeta pinned = note(u"P"_s, now->addSecs(-5), u"f1"_s);
        pinned.pinned = true;
        NoteMeta trashed = note(u"T"_s, now->addSecs(-50));
        trashed.deleted = now->addSecs(-5);
        seed({pinned, note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20), u"f2"_s),
                 note(u"C"_s, now->addSecs(-30)), trashed},
            {folder(u"f1"_s, u"Travel"_s, 0), folder(u"f2"_s, u"Work"_s, 1)});
        start();
        settle();
    }
    static Folder folder(const QString& id, const QString& name, int sort)
    {
        Folder f;
        f.id = id;
        f.name = name;
        f.sort = sort;
        f.created = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        return f;
    }
    // Builds the view for one test. It must run before click() or any use of model or view, which
    // are null until then.
    GalleryView& gallery(QSize size = QSize(900, 700))
    {
        model = &window();
        settle();
        view = std::make_unique<GalleryView>(*model);
        // The recorder is set before the view is shown, so requests from the first paint on are
        // recorded.
        view->setPictures(&pictures);
        view->resize(size);
        view->show();
        return *view;
    }
    // Takes a point in the view's coordinates, as cardFrame() gives them, and maps it to the
    // viewport, the widget that gets the scroll area's mouse events.
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* page = view->scrollArea()->viewport();
        const QPointF local = page->mapFrom(view.get(), at);
        mouse(page, QEvent::MouseButtonPress, local, modifiers);
        mouse(page, QEvent::MouseButtonRelease, local, modifiers);
    }
    // The view goes while the model and the recorder it was given still exist.
    void TearDown() override { view.reset(); }

    AppModel* model = nullptr;
    RecordingPictures pictures;
    std::unique_ptr<GalleryView> view;
};

TEST_F(GalleryViewTest, CardsLieInTheirSectionsAndRecentlyDeleted)
{
    GalleryView& g = gallery();
    EXPECT_EQ(g.columns(), 4);
    EXPECT_EQ(g.gridWidth(), 848);
    // Four columns have three gaps of 14 between them: (848 - 42) / 4 = 201.5.
    EXPECT_DOUBLE_EQ(g.cardWidth(), (848 - 3 * 14) / 4.0);
    ASSERT_TRUE(g.cardFrame(u"P"_s));
    // P is pinned, so it takes the first place in the grid; T starts a grid of its own under
    // "trash".
    EXPECT_EQ(g.cardFrame(u"P"_s)->topLeft(), g.gridOrigin());
    EXPECT_EQ(g.cardFrame(u"T"_s)->topLeft(), g.gridOrigins().value(u"trash"_s));
    EXPECT_GT(g.gridOrigin().y(), g.headerHeight());
    EXPECT_EQ(g.cardAt(g.cardFrame(u"A"_s)->center()), u"A"_s);
    EXPECT_EQ(g.cardAt(QPointF(10, g.headerHeight() - 5)), std::nullopt);
    // In All Notes a card names its folder; not in the folder's own list, nor in the trash.
    EXPECT_EQ(g.card(core->notes().value(u"P"_s)).folder, u"Travel"_s);
    EXPECT_EQ(g.card(core->notes().value(u"T"_s)).folder, std::nullopt);
    model->setSidebar(SidebarItem::folder(u"f1"_s));
    EXPECT_EQ(g.card(core->notes().value(u"P"_s)).folder, std::nullopt);
}

TEST_F(GalleryViewTest, OnlyCardsInViewArePainted)
{
    QList<NoteMeta> many;
    // Ids run from m000 to m299, each a second older than the one before, so no two share a time.
    for (int i = 0; i < 300; ++i)
        many << note(u"m%1"_s.arg(i, 3, 10, QLatin1Char('0')), now->addDays(-40).addSecs(-i));
    seed(many);
    core->reloadFromStore();
    settle();
    GalleryView& g = gallery(QSize(900, 700));
    QImage image(g.size(), QImage::Format_ARGB32_Premultiplied);
    g.render(&image);
    EXPECT_GT(g.paintedIDs().size(), 4);
    // Four columns by at most five rows: 20 cards out of some 300.
    EXPECT_LE(g.paintedIDs().size(), 4 * 5);
    g.setScrollY(20000);
    g.render(&image);
    // P was at the top. The ids must be those of the latest render and not pile up over several.
    EXPECT_FALSE(g.paintedIDs().contains(u"P"_s));
    EXPECT_LE(g.paintedIDs().size(), 4 * 5);
}

TEST_F(GalleryViewTest, ChipFramesFollowTheFoldersThereAre)
{
    GalleryView& g = gallery();
    settle();
    // Frames are keyed by folder id, with "all" for the chip that stands for no single folder.
    EXPECT_EQ(QSet<QString>(g.chipFrames().keyBegin(), g.chipFrames().keyEnd()),
        QSet<QString>({u"all"_s, u"f1"_s, u"f2"_s}));
    const QRectF all = g.chipFrames().value(u"all"_s);
    EXPECT_EQ(all.left(), FolderChips::margin + 1);
    EXPECT_GT(all.top(), 0);
    model->deleteFolder(u"f1"_s);
    settle();
    // A drop where the deleted folder's chip was must not find it.
    EXPECT_FALSE(g.chipFrames().contains(u"f1"_s));
    EXPECT_TRUE(g.chipFrames().contains(u"f2"_s));
    // With f1 gone, the chip of f2 moves left into the free place.
    EXPECT_LT(g.chipFrames().value(u"f2"_s).left(), 200);
}

TEST_F(GalleryViewTest, SearchResultsAreAnnouncedOnceAfterTheLastChange)
{
    gallery();
    // Drops whatever was said while the gallery opened, so the counts below start from zero.
    spoken.said.clear();
    for (const QString& text : {u"A"_s, u"A "_s, u"A B"_s}) {
        model->setSearchText(text);
        // The changes come 0.3 seconds apart and nothing may be said in those 0.9 seconds; 0.41
        // more after the results settle brings the one announcement.
        scheduler.advance(0.3);
    }
    settle();
    EXPECT_TRUE(spoken.said.isEmpty());
    scheduler.advance(0.41);
    EXPECT_EQ(spoken.said.size(), 1);
    EXPECT_EQ(spoken.said.last(), view->subtitle());
    model->setSearchText(QString());
    scheduler.advance(2);
    // Clearing the search is not announced, however long one waits.
    EXPECT_EQ(spoken.said.size(), 1);
}

TEST_F(GalleryViewTest, DrawAheadWaitsAndLeavesOutSearchHits)
{
    gallery();
    EXPECT_TRUE(pictures.ahead.isEmpty());
    // Nothing is asked for at 0.59 seconds and one call has come by 0.61, which pins the wait
    // between the two.
    scheduler.advance(0.59);
    EXPECT_TRUE(pictures.ahead.isEmpty());
    scheduler.advance(0.02);
    ASSERT_EQ(pictures.ahead.size(), 1);
    EXPECT_EQ(pictures.ahead.last(), model->visibleIDs());
    // A picture is 28 narrower than its card: 201.5 - 28 = 173.5 wide, and 151 high.
    EXPECT_EQ(pictures.aheadSize, QSizeF(view->cardWidth() - 28, 151));
    // The same key draws nothing again; a new width does, once.
    view->resize(901, 700);
    view->resize(1400, 700);
    scheduler.advance(1);
    EXPECT_EQ(pictures.ahead.size(), 2);

    const QList<NoteSection> sections {{u"s"_s, {}, {note(u"X"_s, *now), note(u"Y"_s, *now)}}};
    // X is a search hit and is left out; Z, passed apart from the sections, comes after their
    // notes.
    const QList<NoteMeta> ahead = GalleryView::aheadNotes(sections, {{u"X"_s, u"hit"_s}}, {note(u"Z"_s, *now)});
    ASSERT_EQ(ahead.size(), 2);
    EXPECT_EQ(ahead[0].id, u"Y"_s);
    EXPECT_EQ(ahead[1].id, u"Z"_s);
}

TEST_F(GalleryViewTest, ScrollingHoldsRendersUntilTheScrollRests)
{
    // A low window leaves more content than fits, so there is something to scroll.
    gallery(QSize(900, 300));
    view->setScrollY(200);
    EXPECT_EQ(pictures.scrolling, QList<bool>({true}));
    // A second move during the same scroll reports nothing new; the single false comes once the
    // scroll has rested.
    view->setScrollY(260);
    scheduler.advance(GalleryView::scrollRest + 0.01);
    EXPECT_EQ(pictures.scrolling, QList<bool>({true, false}));
}

TEST_F(GalleryViewTest, SearchFieldKeys)
{
    gallery();
    QLineEdit* edit = view->header()->searchField()->editor();
    type(edit, u"B"_s);
    EXPECT_EQ(model->searchText(), u"B"_s);
    // Return opens the first listed note, so the results must be in before it is pressed.
    settle();
    const int token = model->listFocusToken();
    key(edit, Qt::Key_Down);
    EXPECT_EQ(model->listFocusToken(), token + 1);
    key(edit, Qt::Key_Return);
    EXPECT_EQ(model->openID(), model->visibleIDs().value(0));
    model->closeNote();
    key(edit, Qt::Key_Escape);
    EXPECT_EQ(model->searchText(), QString());
    EXPECT_EQ(edit->text(), QString());
    // Return with nothing listed does nothing.
    model->setSearchText(u"zzzz"_s);
    settle();
    ASSERT_TRUE(model->visibleIDs().isEmpty());
    key(edit, Qt::Key_Return);
    EXPECT_EQ(model->openID(), std::nullopt);
    EXPECT_TRUE(view->searchEmpty()->isVisibleTo(view.get()));
}

TEST_F(GalleryViewTest, ClicksOpenPickAndClear)
{
    gallery();
    click(view->cardFrame(u"A"_s)->center());
    EXPECT_EQ(model->openID(), u"A"_s);
    model->closeNote();
    // A click with Control picks the card where a plain one would open it.
    click(view->cardFrame(u"B"_s)->center(), Qt::ControlModifier);
    EXPECT_EQ(model->picked(), QSet<QString>({u"B"_s}));
    // While picking a plain click toggles.
    click(view->cardFrame(u"C"_s)->center());
    EXPECT_EQ(model->picked(), QSet<QString>({u"B"_s, u"C"_s}));
    // Empty space clears the picks.
    click(QPointF(880, 690));
    EXPECT_TRUE(model->picked().isEmpty());
    // The check corner picks without opening.
    const QRectF a = *view->cardFrame(u"A"_s);
    // The point lies 20 in and 20 down from the card's corner. No picks are left by now, so a
    // plain click elsewhere on the card would open it.
    click(a.topRight() + QPointF(-20, 20));
    EXPECT_EQ(model->picked(), QSet<QString>({u"A"_s}));
    EXPECT_EQ(model->openID(), std::nullopt);
}

TEST_F(GalleryViewTest, FolderChipRenamesInPlace)
{
    gallery();
    model->setRenamingFolder(u"f2"_s);
    FolderChip* chip = view->header()->chips()->folderChip(u"f2"_s);
    ASSERT_TRUE(chip && chip->isRenaming());
    // The whole name starts selected, so typing replaces "Work" instead of adding to it.
    EXPECT_EQ(chip->editor()->selectedText(), u"Work"_s);
    type(chip->editor(), u"Jobs"_s);
    key(chip->editor(), Qt::Key_Return);
    EXPECT_EQ(model->renamingFolder(), std::nullopt);
    settle();
    EXPECT_EQ(core->folders().value(1).name, u"Jobs"_s);

    model->setRenamingFolder(u"f1"_s);
    chip = view->header()->chips()->folderChip(u"f1"_s);
    type(chip->editor(), u"Gone"_s);
    key(chip->editor(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(model->renamingFolder(), std::nullopt);
    // Escape drops the typed text, and the stored name stays as it was.
    EXPECT_EQ(core->folders().value(0).name, u"Travel"_s);
}

TEST_F(GalleryViewTest, EmptyLibraryShowsTheTileAndNoControls)
{
    core->store().deleteNotes(core->notes().keys());
    core->store().deleteFolder(u"f1"_s);
    core->store().deleteFolder(u"f2"_s);
    // The deletions must be written out before the reload reads the store, or the notes could come
    // back.
    core->store().flush();
    core->reloadFromStore();
    settle();
    GalleryView& g = gallery();
    EXPECT_TRUE(g.newTile()->isVisibleTo(&g));
    EXPECT_EQ(g.newTile()->headline(), u"Write your first note"_s);
    EXPECT_FALSE(g.newNoteButton()->isVisibleTo(&g));
    EXPECT_FALSE(g.header()->searchField()->isVisibleTo(&g));
    EXPECT_FALSE(g.header()->chips()->isVisibleTo(&g));
    EXPECT_FALSE(g.header()->selectButton()->isVisibleTo(&g));
    // The tile is a widget of its own, so the events go to it directly, in its own coordinates,
    // and not through click().
    mouse(g.newTile(), QEvent::MouseButtonPress, g.newTile()->rect().center(), {});
    mouse(g.newTile(), QEvent::MouseButtonRelease, g.newTile()->rect().center(), {});
    EXPECT_EQ(core->notes().size(), 1);
}

} // namespace
