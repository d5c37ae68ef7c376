#include "AppFakes.h"

#include "app/Kit/VeltoButtonStyle.h"
#include "app/Views/Tray/TrayPanel.h"
#include "platform/Sqlite.h"

#include <sqlite3.h>

#include <QApplication>
#include <QBackingStore>
#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

class TrayPanelTest : public ::testing::Test, public AppFixture {
protected:
    TrayPanel& panel()
    {
        if (!m_panel) {
            TrayPanel::Actions actions;
            actions.opened = [this] { *log << u"panel opened a note"_s; };
            m_panel = std::make_unique<TrayPanel>(*app, scheduler, motion, actions);
            m_panel->show();
        }
        return *m_panel;
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(panel().field(), &press);
    }
    void type(const QString& text)
    {
        for (QChar c : text)
            key(c == u'\n' ? Qt::Key_Return : Qt::Key_unknown, {}, c == u'\n' ? u"\r"_s : QString(c));
    }
    void pressSave() { key(Qt::Key_Return, Qt::ControlModifier); }

    const MotionContext motion {scheduler};
    std::unique_ptr<TrayPanel> m_panel;
};

TEST_F(TrayPanelTest, CtrlReturnCapturesTheDraftAndFlashesSaved)
{
    start();
    EXPECT_FALSE(panel().saveButton()->isEnabled());
    type(u"Shopping\nmilk"_s);
    EXPECT_TRUE(panel().saveButton()->isEnabled());
    pressSave();

    ASSERT_EQ(app->index().notes().size(), 1);
    EXPECT_EQ(app->index().notes().begin()->title, u"Shopping"_s);
    EXPECT_TRUE(panel().draft().isEmpty());
    EXPECT_TRUE(panel().savedShown());
    EXPECT_FALSE(panel().saveButton()->isEnabled());
    ASSERT_EQ(panel().recentRows().size(), 1);
    EXPECT_EQ(panel().recentRows().first()->note().title, u"Shopping"_s);
    scheduler.advance(TrayPanel::savedSeconds);
    EXPECT_FALSE(panel().savedShown());
}

TEST_F(TrayPanelTest, EachSaveHidesSavedOnItsOwnTimer)
{
    start();
    type(u"One"_s);
    pressSave();
    scheduler.advance(1.0);
    type(u"Two"_s);
    pressSave();
    scheduler.advance(0.5);
    EXPECT_TRUE(panel().savedShown());
    // 1.6 s after the first save, whatever came since.
    scheduler.advance(0.1);
    EXPECT_FALSE(panel().savedShown());
    scheduler.advance(1.0);
    EXPECT_FALSE(panel().savedShown());
    // A save after that shows the mark again for its own 1.6 s.
    type(u"Three"_s);
    pressSave();
    scheduler.advance(TrayPanel::savedSeconds - 0.01);
    EXPECT_TRUE(panel().savedShown());
    scheduler.advance(0.01);
    EXPECT_FALSE(panel().savedShown());
}

// The caret of the empty field stands before the placeholder's first letter,
// not over it: measured on the drawn placeholder.
TEST_F(TrayPanelTest, TheCaretStandsBeforeThePlaceholder)
{
    start();
    QuickField* field = panel().field();
    const QRect caret = field->cursorRect();
    EXPECT_GT(field->placeholderRect().left(), caret.right());
    QWidget* viewport = field->viewport();
    QImage image(viewport->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    viewport->render(&image, {}, {}, QWidget::DrawChildren);
    int first = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 60)
                first = std::min(first, x);
    ASSERT_LT(first, image.width()) << "no placeholder drawn";
    // Clear of the caret by a pixel of its own.
    EXPECT_GE(first / 2.0, caret.left() + field->cursorWidth() + 1);
}

// Where the window can be see-through the panel has round corners; where it
// cannot, its corners are square and still bordered, not black.
TEST_F(TrayPanelTest, CornersAreRoundOnlyWhereTheWindowCanBeSeeThrough)
{
    start();
    for (const bool rounded : {true, false}) {
        panel().setRounded(rounded);
        EXPECT_EQ(panel().testAttribute(Qt::WA_TranslucentBackground), rounded);
        QImage image(panel().size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        panel().render(&image, {}, {}, QWidget::DrawChildren);
        const QColor corner = image.pixelColor(0, 0);
        const QColor edge = image.pixelColor(0, image.height() / 2);
        if (rounded) {
            EXPECT_EQ(corner.alpha(), 0);
        } else {
            EXPECT_EQ(corner.alpha(), 255);
            // The border runs through the corner as along the edge (the grain aside).
            EXPECT_LE(std::abs(corner.red() - edge.red()) + std::abs(corner.green() - edge.green())
                    + std::abs(corner.blue() - edge.blue()),
                6);
        }
    }
}

TEST_F(TrayPanelTest, BlankDraftsSaveNothing)
{
    start();
    type(u"  \n "_s);
    EXPECT_FALSE(panel().saveButton()->isEnabled());
    pressSave();
    EXPECT_TRUE(app->index().notes().isEmpty());
    EXPECT_FALSE(panel().savedShown());
}

TEST_F(TrayPanelTest, AFailedCaptureKeepsTheTextAndSaysWhy)
{
    start();
    {
        Sqlite::Database db;
        ASSERT_EQ(db.open(Store::defaultPath(switches.data), SQLITE_OPEN_READWRITE), SQLITE_OK);
        ASSERT_TRUE(
            db.exec("CREATE TRIGGER refuse BEFORE INSERT ON notes BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    }
    type(u"Precious idea"_s);
    pressSave();
    EXPECT_EQ(panel().draft(), u"Precious idea"_s);
    EXPECT_FALSE(panel().savedShown());
    EXPECT_EQ(panel().failure(), Application::captureFailedText());
    EXPECT_TRUE(app->index().notes().isEmpty());
    // Editing the text again clears the message.
    type(u"!"_s);
    EXPECT_EQ(panel().failure(), std::nullopt);
}

TEST_F(TrayPanelTest, RecentRowsOpenTheirNoteOnlyWhereNoWindowShowsIt)
{
    start();
    type(u"Kept"_s);
    pressSave();
    const QString id = app->index().notes().begin()->id;
    auto shown = window(u"w"_s);
    shown->openNote = id;
    app->windowRegistry().registerModel(*shown);
    log->clear();
    panel().recentRows().first()->click();
    EXPECT_EQ(*log, QStringList({u"w forward"_s, u"panel opened a note"_s}));

    shown->openNote.reset();
    log->clear();
    panel().recentRows().first()->click();
    EXPECT_EQ(*log, QStringList({u"w forward"_s, u"w open "_s + id, u"panel opened a note"_s}));
}

// The first key typed into the empty field takes the whole placeholder away,
// as the screen shows it: its second line too, though the text changed on the
// first line only. Read from the window's own pixels, painted only where asked.
TEST_F(TrayPanelTest, TheFirstKeyTakesTheWholePlaceholderAway)
{
    start();
    panel().repaint();
    QCoreApplication::processEvents();
    type(u"J"_s);
    QCoreApplication::processEvents();
    QBackingStore* store = panel().backingStore();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->paintDevice()->devType(), QInternal::Image);
    const QImage& shown = *static_cast<const QImage*>(store->paintDevice());
    QWidget* viewport = panel().field()->viewport();
    const qreal lineHeight = QFontMetricsF(panel().field()->font()).lineSpacing();
    // Below the typed line, where the placeholder's second line was.
    const QRect below = QRect(viewport->mapTo(&panel(), QPoint(0, 0)), viewport->size())
                            .adjusted(0, int(lineHeight * 1.5), 0, 0);
    const qreal ratio = shown.devicePixelRatio();
    const QColor paper = Theme::paper();
    int ink = 0;
    for (int y = int(below.top() * ratio); y < int(below.bottom() * ratio); ++y)
        for (int x = int(below.left() * ratio); x < int(below.right() * ratio); ++x) {
            const QColor at = shown.pixelColor(x, y);
            ink += std::abs(at.red() - paper.red()) + std::abs(at.green() - paper.green())
                    + std::abs(at.blue() - paper.blue())
                > 60;
        }
    EXPECT_EQ(ink, 0);
}

} // namespace
} // namespace velto::test
