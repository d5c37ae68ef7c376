/*
 * Checks the toolbar that goes with a selected picture, video or file in the editor, from its
 * separate parts up to the whole view. The first tests need no view: they cover placement, the
 * model with its enabled items, focus and callbacks, the suggested name of a copy and the copying
 * itself. The fixture tests then load a note, select the object as a range of one character and
 * drive the bar through the model, key events or a click. Results are read back from the text
 * storage, the undo manager and the bar widget. Fades and moves run on the fixture's scheduler, so
 * a test calls settle() before it looks at an end state.
 */
#include "EditorViewFixture.h"

#include "support/TempDir.h"

#include "app/Editor/AttachmentToolbar.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/Motion.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

using ObjectBarItem = AttachmentBarModel::BarItem;

TEST(AttachmentBarLayoutTest, PlacesAboveBelowOrPinnedAndNeverOffTheSides)
{
    const QRectF visible(0, 100, 600, 400); // y 100...500
    const QSizeF bar(200, 40);
    // The origins follow from a gap of 10 and a margin of 8. With the media top at 300, 300 - 10 -
    // 40 gives y 250. With the top at 120 that would be 70, above the visible area, so the bar
    // goes under the media at 220 + 10 = 230. Pinned means 100 + 10 = 110. At the right edge x is
    // 600 - 8 - 200 = 392. Media that merely touches the visible edge counts as scrolled out.
    const struct {
        const char* what;
        QRectF media;
        std::optional<QPointF> origin;
    } cases[] = {
        {"room above: 10 over the media", {100, 300, 200, 100}, QPointF(100, 250)},
        {"near the top: below it", {100, 120, 200, 100}, QPointF(100, 230)},
        {"taller than the view: 10 under the visible top", {100, 50, 200, 500}, QPointF(100, 110)},
        {"tall but with room below is still pinned", {100, 90, 200, 405}, QPointF(100, 110)},
        {"scrolled out above", {100, 0, 200, 100}, std::nullopt},
        {"scrolled out below", {100, 500, 200, 100}, std::nullopt},
        {"kept 8 from the left edge", {0, 300, 40, 100}, QPointF(8, 250)},
        {"kept 8 from the right edge", {560, 300, 40, 100}, QPointF(392, 250)},
    };
    for (const auto& c : cases) {
        const auto placed = AttachmentBarLayout::place(c.media, bar, visible);
        // Stops the test on a mismatch, so that the origin read below is known to have a value
        // whenever a place was found.
        ASSERT_EQ(placed.has_value(), c.origin.has_value()) << c.what;
        if (placed) {
            EXPECT_EQ(placed->panelOrigin, *c.origin) << c.what;
        }
    }
    // Narrower than the panel: the left margin wins.
    EXPECT_EQ(AttachmentBarLayout::place({0, 300, 100, 100}, bar, {0, 100, 150, 400})->panelOrigin.x(), 8);
    // Too short for the panel under the top margin: raised, never above 8 from the top.
    EXPECT_EQ(AttachmentBarLayout::place({0, 100, 100, 30}, bar, {0, 100, 300, 50})->panelOrigin.y(), 108);
}

TEST(AttachmentBarModelTest, EnabledItemsAndFocusMovement)
{
    // The lists also fix the order in which focus travels. The rules add up: a file loses the
    // width, full width loses the three alignments, and saving needs the file, so the last row is
    // left with removal alone.
    const struct {
        const char* what;
        bool isFile, fullWidth, canSave;
        QList<ObjectBarItem> enabled;
    } cases[] = {
        {"everything", false, false, true,
         {ObjectBarItem::alignStart, ObjectBarItem::alignCenter, ObjectBarItem::alignEnd, ObjectBarItem::width, ObjectBarItem::save,
          ObjectBarItem::remove}},
        {"a file has no width", true, false, true,
         {ObjectBarItem::alignStart, ObjectBarItem::alignCenter, ObjectBarItem::alignEnd, ObjectBarItem::save, ObjectBarItem::remove}},
        {"full width cannot align", false, true, true, {ObjectBarItem::width, ObjectBarItem::save, ObjectBarItem::remove}},
        {"a missing file cannot be saved", true, true, false, {ObjectBarItem::remove}},
    };
    // A new model for each row keeps the flags of one row out of the next.
    for (const auto& c : cases) {
        AttachmentBarModel model;
        model.setIsFile(c.isFile);
        model.setFullWidth(c.fullWidth);
        model.setCanSave(c.canSave);
        EXPECT_EQ(model.enabledItems(), c.enabled) << c.what;
    }

    AttachmentBarModel model;
    model.setIsFile(true);
    // Without a focus, a step forward enters at the first enabled item and a step back at the
    // last. A step past either end clears the focus unless it wraps. The arrow keys behave
    // differently in the view, where they stop at the ends.
    const struct {
        std::optional<ObjectBarItem> from;
        int by;
        bool wraps;
        std::optional<ObjectBarItem> to;
    } moves[] = {
        {std::nullopt, 1, false, ObjectBarItem::alignStart},
        {std::nullopt, -1, false, ObjectBarItem::remove},
        {ObjectBarItem::alignEnd, 1, false, ObjectBarItem::save}, // a file skips the width
        {ObjectBarItem::remove, 1, false, std::nullopt},
        {ObjectBarItem::alignStart, -1, false, std::nullopt},
        {ObjectBarItem::remove, 1, true, ObjectBarItem::alignStart},
        {ObjectBarItem::alignStart, -1, true, ObjectBarItem::remove},
        {ObjectBarItem::width, 1, false, ObjectBarItem::alignStart}, // not enabled: starts over
    };
    for (const auto& m : moves) {
        // The start is set afresh for each move, since the model is shared by all rows. It may be
        // an item that is not enabled: the last row starts from the width, which a file does not
        // have.
        model.setFocus(m.from);
        model.moveFocus(m.by, m.wraps);
        EXPECT_EQ(model.focus(), m.to) << (m.from ? int(*m.from) : -1) << " by " << m.by;
    }
}

TEST(AttachmentBarModelTest, ActivatingAndTheWidthMenu)
{
    AttachmentBarModel model;
    QList<std::optional<MediaAlign>> aligned;
    QList<double> widths;
    int saved = 0;
    int deleted = 0;
    model.onAlign = [&](std::optional<MediaAlign> a) { aligned.append(a); };
    model.onWidth = [&](double w) { widths.append(w); };
    model.onSave = [&] { ++saved; };
    model.onDelete = [&] { ++deleted; };

    model.activate(ObjectBarItem::alignStart);
    model.activate(ObjectBarItem::alignCenter);
    model.activate(ObjectBarItem::alignEnd);
    // Centre is reported as no alignment at all, not as a value of its own, and this is also how
    // the document stores it.
    EXPECT_EQ(aligned, (QList<std::optional<MediaAlign>> {MediaAlign::start, std::nullopt, MediaAlign::end}));
    // activate() checks for itself whether the item is enabled. At full width the alignment is
    // ignored, and without a file so is the save, while removal still goes through; hence the
    // counts stay at 3 and 0 and reach 1.
    model.setFullWidth(true);
    model.activate(ObjectBarItem::alignStart);
    model.setCanSave(false);
    model.activate(ObjectBarItem::save);
    model.activate(ObjectBarItem::remove);
    EXPECT_EQ(aligned.size(), 3);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(deleted, 1);

    // A row is ticked when the fraction is close to its own, not just equal: 0.255 still ticks row
    // 0, whose value is 0.25, and 0.995 ticks row 3. 0.62 is near none of them, so nothing is
    // ticked.
    const struct {
        double fraction;
        std::optional<int> checked;
    } checks[] = {{0.5, 1}, {0.62, std::nullopt}, {0.995, 3}, {0.255, 0}};
    for (const auto& c : checks) {
        model.setFraction(c.fraction);
        const std::vector<MenuEntry> menu = model.widthMenu();
        // Stops here on a wrong size, because the loop indexes four rows.
        ASSERT_EQ(menu.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(menu[i].row.checked, c.checked == i) << c.fraction << " row " << i;
    }
    const std::vector<MenuEntry> menu = model.widthMenu();
    // The row sends its own fraction and not the model's: the model was last set to 0.255, yet
    // 0.25 arrives.
    menu[0].row.action();
    EXPECT_EQ(widths, QList<double> {0.25});
    // A menu left open after the editor went does nothing.
    auto gone = std::make_unique<AttachmentBarModel>();
    // This callback writes to the same list as before, so a size still at 1 at the end shows that
    // the orphaned row never reached it. The row's action has to find out that its model is gone
    // before using it.
    gone->onWidth = [&](double w) { widths.append(w); };
    const std::vector<MenuEntry> orphan = gone->widthMenu();
    gone.reset();
    orphan[1].row.action();
    EXPECT_EQ(widths.size(), 1);
}

TEST(AttachmentBarModelTest, NotifiesOnlyRealChanges)
{
    AttachmentBarModel model;
    int changes = 0;
    model.onChange = [&] { ++changes; };
    // These three values are what a new model already holds: full fraction, no alignment, saving
    // allowed. Each setter has to compare before it notifies, or the count would not stay at 0.
    model.setFraction(1);
    model.setAlign(std::nullopt);
    model.setCanSave(true);
    EXPECT_EQ(changes, 0);
    model.setFraction(0.5);
    model.setAlign(MediaAlign::end);
    model.setFocus(ObjectBarItem::save);
    EXPECT_EQ(changes, 3);
}

TEST(AttachmentBarCopyTest, SuggestedNames)
{
    // The slash and the colon in a display name become hyphens, and the suffix of the stored file
    // is added if the name has none: "Trip/2024: day 1" with a1.jpg gives "Trip-2024- day 1.jpg".
    // A name with a suffix keeps it, even if it differs from the stored one. Without a name the
    // stored file name is used, and a stored file without a suffix adds none.
    const struct {
        Media media;
        QString name;
    } cases[] = {
        {Media(u"a1.jpg"_s, MediaType::image, {}, {}, {}, u"Trip/2024: day 1"_s), u"Trip-2024- day 1.jpg"_s},
        {Media(u"a1.jpg"_s, MediaType::image, {}, {}, {}, u"scan.png"_s), u"scan.png"_s},
        {Media(u"a1.jpg"_s, MediaType::image), u"a1.jpg"_s},
        {Media(u"a1.pdf"_s, MediaType::file, {}, {}, {}, QString()), u"a1.pdf"_s},
        {Media(u"notes"_s, MediaType::file, {}, {}, {}, u"Read me"_s), u"Read me"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ObjectChrome::copyName(c.media), c.name) << qPrintable(c.name);
}

TEST(AttachmentBarCopyTest, CopiesBesideAndNeverOverTheSource)
{
    // saveCopy() returns a value when it fails and nothing when it succeeds, so has_value() being
    // true below means the copy was refused or went wrong.
    test::TempDir dir;
    dir.write(u"a.pdf"_s, "original");
    const QString source = dir.path() + u"/a.pdf"_s;

    // Its own path: refused, and the attachment is untouched.
    EXPECT_TRUE(ObjectChrome::saveCopy(source, source).has_value());
    // The same file spelled differently. Comparing the two strings would miss it, so the check has
    // to look at which file a path leads to.
    EXPECT_TRUE(ObjectChrome::saveCopy(source, dir.path() + u"/./a.pdf"_s).has_value());
    QFile kept(source);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The contents are read as well, because a refusal that came after the target was opened for
    // writing would already have emptied the source.
    EXPECT_EQ(kept.readAll(), "original");

    dir.write(u"old.pdf"_s, "to be replaced");
    // An existing file at the destination is replaced. QFile::copy() alone refuses a target that
    // exists, so a copy built on it has to deal with the old file first.
    EXPECT_FALSE(ObjectChrome::saveCopy(source, dir.path() + u"/old.pdf"_s).has_value());
    QFile replaced(dir.path() + u"/old.pdf"_s);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), "original");

    // A failure is reported, not passed over.
    EXPECT_TRUE(ObjectChrome::saveCopy(source, dir.path() + u"/no/such/folder/a.pdf"_s).has_value());
}

class AttachmentBarTest : public ObjectViewFixture {
protected:
    void SetUp() override
    {
        ObjectViewFixture::SetUp();
        // setFocus() takes effect only in an active window, and the test that deletes an object
        // checks hasFocus() at its end.
        QApplication::setActiveWindow(view.get());
        view->setFocus();
        // Real files on disk, because whether a copy can be saved depends on the file being there.
        dir.write(u"p.png"_s, "a picture");
        dir.write(u"doc.pdf"_s, "%PDF-1.4\n");
        view->attachments().setFiles(std::make_shared<AttachmentFiles>(dir.path()));
    }

    // A line of text, the objects, an empty line; the first object selected.
    void load(const QList<Media>& media)
    {
        // The offsets used throughout follow from this: "a" is 0, its line break 1, the first
        // object 2 and its line break 3, so a second object is at 4.
        QList<Paragraph> paragraphs {test::para(BlockKind::body, u"a"_s)};
        for (const Media& m : media)
            paragraphs.append(Paragraph::attachment(m));
        paragraphs.append(test::para(BlockKind::body, u""_s));
        test::load(view->engine().textStorage(), paragraphs);
        // Clears the history left by loading, so that the steps found later are the test's own.
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange({2, 1});
    }
    // A bar that is fading out already counts as not shown, although the widget is hidden only
    // once the fade has ended. The host may also be null, which reads as not shown.
    bool barShown() const
    {
        const AttachmentBarHost* bar = view->objects().attachmentBar();
        return bar && bar->isVisible() && bar->alpha() > 0;
    }
    bool key(Qt::Key k, const QString& typed = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // sendEvent() delivers before it returns, so the effect of a key can be checked on the
        // next line.
        QKeyEvent event(QEvent::KeyPress, k, modifiers, typed);
        QApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    }
    // Moves the fixture's scheduler on by 1, after which the fades and moves started by these
    // tests are over.
    void settle() { scheduler.advance(1); }
    // The offset must lie in an attachment's paragraph, since the media is used without a check.
    // An empty result means centred.
    std::optional<MediaAlign> align(qsizetype at)
    {
        return view->engine().block(view->engine().paragraphRange(at)).media->align;
    }

    test::TempDir dir;
};

TEST_F(AttachmentBarTest, ShowsForMediaOnlyAndAboveItsPanel)
{
    // The video's file is never written to the directory, and the bar still shows: a missing file
    // affects saving a copy, not the bar itself. The last column is not read for an object without
    // a bar.
    const struct {
        const char* what;
        Paragraph object;
        bool shown;
        bool width;
    } cases[] = {
        {"a picture", Paragraph::attachment(Media(u"p.png"_s, MediaType::image, 0.5, {}, 1.0)), true, true},
        {"a video", Paragraph::attachment(Media(u"v.mp4"_s, MediaType::video, 0.5, {}, 1.0)), true, true},
        {"a file has no width", Paragraph::attachment(Media(u"doc.pdf"_s, MediaType::file)), true, false},
        {"a divider has no bar", Paragraph::rule(), false, false},
    };
    for (const auto& c : cases) {
        // Loads by hand instead of through load(), which takes media and so cannot make a divider.
        test::load(view->engine().textStorage(),
            {test::para(BlockKind::body, u"a"_s), c.object, test::para(BlockKind::body, u""_s)});
        view->engine().setSelectedRange({2, 1});
        settle();
        EXPECT_EQ(barShown(), c.shown) << c.what;
        if (!c.shown)
            continue;
        QAccessibleInterface* tools = QAccessible::queryAccessibleInterface(view->objects().attachmentBar());
        ASSERT_NE(tools, nullptr);
        EXPECT_EQ(tools->role(), QAccessible::ToolBar) << c.what;
        EXPECT_EQ(tools->text(QAccessible::Name), u"Attachment tools"_s) << c.what;
        AttachmentBarHost* bar = view->objects().attachmentBar();
        // For a file the width button is absent from the toolbar, not merely disabled.
        EXPECT_EQ(bar->toolbar()->button(ObjectBarItem::width) != nullptr, c.width) << c.what;
        // The panel sits 10 over the media or 10 under it.
        const QRectF media = *view->objectRect({2, 2});
        // panelRect() is relative to the bar widget, so it is moved by the widget's position
        // before it is compared with the media. QRect::bottom() is one less than top plus height,
        // which explains the + 1 below; the tolerance of 1 allows for rounding to whole pixels.
        const QRect panel = bar->panelRect().translated(bar->pos());
        EXPECT_TRUE(std::abs(panel.bottom() + 1 - (media.top() - 10)) <= 1
                    || std::abs(panel.top() - (media.bottom() + 10)) <= 1)
            << c.what;
    }
    // Text selected: the bar fades out and is hidden at the end of the fade.
    view->engine().setSelectedRange({0, 1});
    EXPECT_FALSE(barShown());
    settle();
    EXPECT_TRUE(view->objects().attachmentBar()->isHidden());
    // Read-only notes get no bar.
    view->engine().setSelectedRange({2, 1});
    // The object is selected again before this, so that it is the read-only state, not the
    // selection, that hides the bar.
    view->setEditable(false);
    settle();
    EXPECT_TRUE(view->objects().attachmentBar()->isHidden());
}

TEST_F(AttachmentBarTest, FillsTheModelFromTheMedia)
{
    dir.write(u"q.png"_s, "another picture");
    load({Media(u"p.png"_s, MediaType::image, 0.5, MediaAlign::end, 1.0), Media(u"q.png"_s, MediaType::image, {}, {}, 3.0)});
    AttachmentBarModel& model = view->objects().attachmentBarModel();
    EXPECT_EQ(model.align(), MediaAlign::end);
    EXPECT_DOUBLE_EQ(model.fraction(), 0.5);
    EXPECT_FALSE(model.fullWidth());
    EXPECT_TRUE(model.canSave());
    EXPECT_FALSE(model.isFile());

    // Full width (no width stored): a focused alignment button loses the focus.
    model.setFocus(ObjectBarItem::alignStart);
    // The second object refills the same model at once, without settle(). Its missing width reads
    // as a fraction of 1, which disables the alignments, and the model drops a focus that rests on
    // a disabled item.
    view->engine().setSelectedRange({4, 1});
    EXPECT_DOUBLE_EQ(model.fraction(), 1);
    EXPECT_TRUE(model.fullWidth());
    EXPECT_EQ(model.focus(), std::nullopt);
    AttachmentToolbar* toolbar = view->objects().attachmentBar()->toolbar();
    EXPECT_FALSE(toolbar->button(ObjectBarItem::alignStart)->isEnabled());
    EXPECT_TRUE(toolbar->button(ObjectBarItem::save)->isEnabled());

    // Its file gone: Save a Copy is disabled and loses the focus too.
    model.setFocus(ObjectBarItem::save);
    QFile::remove(dir.path() + u"/q.png"_s);
    // Removing the file changes nothing in the document, so the test asks for the refresh itself.
    // The presence of the file is looked up again at each such update.
    view->objects().updateAttachmentBar();
    EXPECT_FALSE(model.canSave());
    EXPECT_EQ(model.focus(), std::nullopt);
    EXPECT_FALSE(toolbar->button(ObjectBarItem::save)->isEnabled());
}

TEST_F(AttachmentBarTest, KeyboardFocusAndDismissal)
{
    load({Media(u"p.png"_s, MediaType::image, 0.5, {}, 1.0)});
    ASSERT_TRUE(barShown());
    AttachmentBarModel& model = view->objects().attachmentBarModel();

    // Without focus: Shift-Tab, arrows and function keys go to the text and keep the bar.
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    // The handler is called directly because its result is the point: false leaves the key to the
    // text.
    EXPECT_FALSE(view->objects().handleAttachmentBarKey(&backtab));
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(view->objects().handleAttachmentBarKey(&left));
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    EXPECT_FALSE(view->objects().handleAttachmentBarKey(&f5));
    EXPECT_TRUE(barShown());

    // Tab enters the bar; arrows move and stop at the ends.
    key(Qt::Key_Tab);
    EXPECT_EQ(model.focus(), ObjectBarItem::alignStart);
    key(Qt::Key_Left);
    // The model's moveFocus() without wrapping would clear the focus here, so stopping at the end
    // is the work of the key handling.
    EXPECT_EQ(model.focus(), ObjectBarItem::alignStart);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(model.focus(), ObjectBarItem::alignEnd);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(2, 1)); // the selection never moved

    // Return acts on the focused item: one undoable "Align".
    key(Qt::Key_Return);
    // The alignment is in the document before settle(): the text changes at once and the movement
    // on screen follows it.
    EXPECT_EQ(align(2), MediaAlign::end);
    EXPECT_TRUE(view->objects().isMovingAttachment());
    settle();
    EXPECT_FALSE(view->objects().isMovingAttachment());
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Align"_s);
    EXPECT_TRUE(barShown());

    // Escape with focus clears it; without focus it dismisses the bar for this object.
    key(Qt::Key_Escape);
    EXPECT_EQ(model.focus(), std::nullopt);
    EXPECT_TRUE(barShown());
    key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(barShown());
    // Neither a refresh nor a new layout may bring back a bar that was dismissed while the same
    // object stays selected.
    view->objects().updateAttachmentBar();
    view->resize(720, 600);
    EXPECT_FALSE(barShown());
    // A click on the object brings it back.
    const QRectF media = *view->objectRect({2, 2});
    QMouseEvent press(QEvent::MouseButtonPress, media.center() + QPointF(0, 40), view->viewport()->mapToGlobal(media.center()),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Mouse events go to the viewport of the scroll area, whereas key() sends to the view itself.
    QApplication::sendEvent(view->viewport(), &press);
    EXPECT_TRUE(barShown());

    // A printable key dismisses the bar and still types below the object.
    key(Qt::Key_X, u"x"_s);
    settle();
    EXPECT_FALSE(barShown());
    // The suppression is remembered by the object's offset, 2, and it outlasts the typing that
    // moved the caret away.
    EXPECT_EQ(view->objects().barSuppressedAt, 2);
    EXPECT_TRUE(view->engine().textStorage().string().contains(u"x"_s));
}

TEST_F(AttachmentBarTest, AlignmentAndWidthRecordOneStepOrNone)
{
    load({Media(u"p.png"_s, MediaType::image, 0.5, MediaAlign::start, 1.0)});
    AttachmentBarModel& model = view->objects().attachmentBarModel();
    // The rows build on each other: each starts from the alignment the previous one left, so start
    // to start is no change, then start to centre, then centre to end.
    const struct {
        ObjectBarItem item;
        std::optional<MediaAlign> align;
        bool step;
    } cases[] = {
        {ObjectBarItem::alignStart, MediaAlign::start, false}, // unchanged
        {ObjectBarItem::alignCenter, std::nullopt, true}, // stored as no attribute
        {ObjectBarItem::alignEnd, MediaAlign::end, true},
    };
    for (const auto& c : cases) {
        // With the history emptied for each row, canUndo() answers for that row alone.
        view->engine().undoManager().removeAll();
        model.activate(c.item);
        settle();
        EXPECT_EQ(align(2), c.align) << int(c.item);
        EXPECT_EQ(view->engine().undoManager().canUndo(), c.step) << int(c.item);
        if (c.step) {
            EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Align"_s);
        }
    }
    view->engine().undoManager().removeAll();
    // Calls the callback directly, so that a width the menu does not offer can be tried. 0.5005 is
    // within 0.0005 of the stored 0.5 and counts as unchanged, so no step is recorded.
    model.onWidth(0.5005);
    EXPECT_FALSE(view->engine().undoManager().canUndo());
    model.onWidth(0.75);
    settle();
    EXPECT_EQ(view->engine().block(view->engine().paragraphRange(2)).media->width, 0.75);
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Resize"_s);
    view->engine().undo();
    EXPECT_EQ(view->engine().block(view->engine().paragraphRange(2)).media->width, 0.5);
}

TEST_F(AttachmentBarTest, MoveRunsUnderAStageAndIgnoresPlainUpdates)
{
    load({Media(u"p.png"_s, MediaType::image, 0.5, MediaAlign::start, 1.0)});
    const QRect before = view->objects().attachmentBar()->geometry();
    view->objects().attachmentBarModel().activate(ObjectBarItem::alignEnd);
    // While the move runs there is a stage, and the layout names the media it hides by its file
    // name. Both must be gone after settle(), or the picture would stay hidden in the text.
    ASSERT_TRUE(view->objects().mediaMoveStage());
    EXPECT_EQ(view->layoutManager().hiddenMedia(), u"p.png"_s);
    // A plain update during the move neither hides nor moves the bar.
    view->engine().setSelectedRange({0, 0});
    EXPECT_TRUE(barShown());
    // The object is selected again before the move ends, so that the bar has a reason to remain
    // once ordinary updates count again.
    view->engine().setSelectedRange({2, 1});
    settle();
    EXPECT_FALSE(view->objects().mediaMoveStage());
    EXPECT_EQ(view->layoutManager().hiddenMedia(), std::nullopt);
    // The bar followed the media to the end of the line.
    EXPECT_GT(view->objects().attachmentBar()->geometry().x(), before.x());
}

TEST_F(AttachmentBarTest, DeleteHandsOverAnUndoOfJustThatDeletion)
{
    load({Media(u"p.png"_s, MediaType::image, 0.5, {}, 1.0)});
    std::function<void()> undoDelete;
    QObject::connect(&view->objects(), &ObjectChrome::objectRemoved,
        [&](const std::function<void()>& undo) { undoDelete = undo; });
    const QString before = view->engine().textStorage().string();

    view->objects().attachmentBarModel().activate(ObjectBarItem::remove);
    ASSERT_TRUE(undoDelete);
    EXPECT_NE(view->engine().textStorage().string(), before);
    // Taken away on purpose, so that hasFocus() below can only be true if the undo gives the focus
    // back to the text.
    view->clearFocus();
    undoDelete();
    EXPECT_EQ(view->engine().textStorage().string(), before);
    EXPECT_TRUE(view->hasFocus());

    // After another edit it undoes nothing, the later edit included.
    view->engine().setSelectedRange({2, 1});
    view->objects().attachmentBarModel().activate(ObjectBarItem::remove);
    view->engine().setSelectedRange({0, 0});
    // The typed letter is now the newest step. A plain undo would take it back instead of the
    // deletion, so the function handed over has to notice that its step is no longer the latest.
    view->engine().insertText(u"b"_s);
    const QString edited = view->engine().textStorage().string();
    undoDelete();
    EXPECT_EQ(view->engine().textStorage().string(), edited);

    // Nor once another note is open.
    load({Media(u"p.png"_s, MediaType::image, 0.5, {}, 1.0)});
    view->objects().attachmentBarModel().activate(ObjectBarItem::remove);
    // Only the set of files changes, not the text. That alone must be enough to disarm the undo of
    // a deletion made before it.
    view->attachments().setFiles(std::make_shared<AttachmentFiles>(dir.path() + u"/other"_s));
    const QString other = view->engine().textStorage().string();
    undoDelete();
    EXPECT_EQ(view->engine().textStorage().string(), other);
}

TEST_F(AttachmentBarTest, SaveACopyAsksWithTheNameAndCopies)
{
    load({Media(u"doc.pdf"_s, MediaType::file, {}, {}, {}, u"Plan: A/B"_s)});
    QString suggested;
    QString extension;
    // Takes the place of asking the user and answers at once, so the copy exists as soon as
    // activate() returns. The extension is passed without its dot.
    view->objects().chooseCopyDestination = [&](const QString& name, const QString& ext,
                                      std::function<void(const QString&)> done) {
        suggested = name;
        extension = ext;
        done(dir.path() + u"/copy.pdf"_s);
    };
    view->objects().attachmentBarModel().activate(ObjectBarItem::save);
    EXPECT_EQ(suggested, u"Plan- A-B.pdf"_s);
    EXPECT_EQ(extension, u"pdf"_s);
    QFile copy(dir.path() + u"/copy.pdf"_s);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "%PDF-1.4\n");
}

} // namespace
} // namespace velto
