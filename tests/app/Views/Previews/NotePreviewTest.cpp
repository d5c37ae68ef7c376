/*
 * Takes a note through the stages that make its card thumbnail and checks what each leaves behind:
 * the key, the drawing, the job queue, the memory cache, the file on disk and the card that fades
 * the picture in. Time moves by hand. Settling lets background work hand its results back, and
 * advancing the scheduler lets the queue start a drawing, so a test settles first to get its jobs
 * queued and again to land what was drawn. Replacing the preview while keeping its folder plays a
 * restart of the application. The theme is shared static state, so the fixture sets it anew before
 * each test.
 */
#include "app/Views/Previews/NotePreview.h"
#include "app/Editor/MediaImages.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/Motion.h"
#include "app/Views/Previews/NotePreviewCache.h"
#include "app/Views/Previews/NotePreviewFile.h"
#include "app/Views/Previews/NotePreviewImage.h"
#include "core/Theme.h"

#include "support/EventWait.h"
#include "support/MotionClock.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QResizeEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace velto {
namespace {

using namespace Qt::StringLiterals;

// The content depends on nothing but the arguments. Tests build the same note a second time to
// work out its fingerprint, and with it the name of its file.
RichDocument note(const QString& title, const QString& body = u"A line of body text under the title."_s)
{
    return RichDocument({
        Paragraph(BlockKind::title, 0, false, {Run(title)}),
        Paragraph(BlockKind::body, 0, false, {Run(body)}),
        Paragraph(BlockKind::bullet, 0, false, {Run(u"First point"_s)}),
        Paragraph(BlockKind::check, 0, true, {Run(u"Done already"_s)}),
    });
}

// The default time of 12'500 ms shows up in keys as 12.5 seconds, so a lost fraction would be
// noticed. Notes with the same id and default time differ by content alone.
NoteMeta meta(const QString& id, qint64 modifiedMs = 12'500)
{
    NoteMeta row;
    row.id = id;
    row.title = id;
    row.modified = QDateTime::fromMSecsSinceEpoch(modifiedMs, Qt::UTC);
    return row;
}

// Sets every part of the look that goes into a key to a known value.
class PreviewTest : public ::testing::Test {
protected:
    // Tests change the palette, the scale, the direction and the Arabic font without putting them
    // back, so the values are set here for the next one. Member initialisers have already run by
    // now, which means the first preview exists before the look is set.
    void SetUp() override
    {
        BundledFonts::registerFonts();
        Theme::setDark(false);
        Theme::setPalette(PaletteName::graphite);
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        Theme::setEditorFont(EditorFont::shantell);
        Theme::setArabic(ArabicFont::marhey);
        motion.emplace(scheduler);
    }
    void TearDown() override { motion.reset(); }

    // A new preview has empty memory, revisions at 0 and a render count of 0, but finds the files
    // its predecessor left in the folder.
    std::unique_ptr<NotePreview> makePreview()
    {
        return std::make_unique<NotePreview>(scheduler, pictures, folder());
    }
    QString folder() const { return dir.file(u"Previews"_s); }

    // Lets the excerpt, drawing and disk stages finish and hand their results back.
    void settle()
    {
        // Several rounds are needed because a result handed back by one stage can start the next:
        // an excerpt leads to a look at the disk, and that to a queued job. Settling does not move
        // the clock, so jobs that wait for the queue's next step are still waiting afterwards.
        for (int round = 0; round < 4; ++round) {
            // A fatal assertion in a helper leaves the helper, not the test, so after a timeout
            // the calling test still runs on.
            ASSERT_TRUE(preview->waitForBackground(test::patienceMs));
            scheduler.runPending();
        }
    }

    // One step of the queue: its next job is drawn and lands.
    void drawNext()
    {
        // A millisecond is enough for the queue to start a job; settling then brings the finished
        // picture back.
        scheduler.advance(0.001);
        settle();
    }

    // Steps until no job waits or is being drawn.
    void drawAll()
    {
        // A job being drawn is no longer counted as queued, so both conditions are needed. The
        // limit of 100 steps makes a queue that is held, by scrolling for instance, end in a
        // failed assertion instead of an endless loop.
        for (int step = 0; step < 100 && (preview->queuedJobs() > 0 || preview->isDrawing()); ++step)
            drawNext();
        ASSERT_EQ(preview->queuedJobs(), 0);
    }

    // Loads a note whose stored text is `document`; completions land in `delivered`.
    NotePreview::Request load(const NoteMeta& row, std::optional<RichDocument> document, bool ahead = false,
        bool live = false)
    {
        // The excerpt callback owns a copy of the document because it is called after this
        // function has returned. An unset document plays a note that is gone. Dropping the
        // returned request does not cancel the load; many tests ignore it and still get their
        // picture.
        return preview->load(
            row, [document] { return document; }, std::nullopt, false, size, live, ahead,
            [this, id = row.id](const QImage& image) { delivered.push_back({id, !image.isNull()}); });
    }

    // Temporary files of a write have names that begin with a dot, so hidden files are listed too
    // and a leftover would show in the count. A folder that does not exist yet gives an empty
    // list.
    QStringList diskFiles() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

    ManualScheduler scheduler;
    // Pictures come back on the event loop, as in the application.
    QtScheduler pictureLoop;
    MediaImages::Cache pictures {pictureLoop};

    std::optional<test::MotionClock> motion;
    test::TempDir dir;
    // The initialiser uses the scheduler, the picture cache and the folder, so those members must
    // stay declared above this one. That order also destroys the preview before them.
    std::unique_ptr<NotePreview> preview = makePreview();
    NotePreview::Size size = NotePreview::Size::pixels(200, 150, 1);
    // In order of completion, the note's id and whether a picture came. False covers a cancelled
    // request, a missing note and a draw-ahead that found a file already there.
    std::vector<std::pair<QString, bool>> delivered;
};

// MARK: Keys

TEST(NotePreviewKeys, SizesRoundToPixelsAndNeverVanish)
{
    struct Case {
        qreal width, height, scale;
        int pixelsWide, pixelsHigh;
        double pixelScale;
    };
    // Sides are multiplied by the scale and rounded: 100.5 at 2 gives 201, and 10.25 at 2 gives
    // 20.5, which becomes 21. A scale below 1 counts as 1, so 50 by 40 at 0.5 stays 50 by 40. A
    // side that rounds to 0, like 0.2, becomes 1.
    const Case cases[] = {
        {0, 0, 0, 1, 1, 1},
        {100.5, 10, 2, 201, 20, 2},
        {100.25, 10.25, 2, 201, 21, 2},
        {50, 40, 0.5, 50, 40, 1},
        {0.2, 0.2, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const NotePreview::Size size(c.width, c.height, c.scale);
        EXPECT_EQ(size.width, c.pixelsWide) << c.width;
        EXPECT_EQ(size.height, c.pixelsHigh) << c.height;
        EXPECT_EQ(size.scale, c.pixelScale) << c.scale;
    }
}

// A key begins with the id, the modification time in seconds and the note's revision; the theme
// version is the fifth field and the look follows it. Anything that changes the picture has to
// change the key, or memory would answer with an outdated one.
TEST_F(PreviewTest, KeysHoldTheNoteTheRevisionTheThemeVersionAndTheLook)
{
    const NotePreview::Size size(100.5, 10, 2);
    EXPECT_EQ(NotePreview::look(false, size), u"v2|false|graphite|1.0|false|shantell|marhey|201x20@2.0"_s);
    EXPECT_EQ(preview->key(meta(u"N1"_s), true, size),
        u"N1|12.5|0|0|0|v2|true|graphite|1.0|false|shantell|marhey|201x20@2.0"_s);
    // Whole seconds keep their decimal, so 12'000 ms is written 12.0.
    EXPECT_EQ(preview->key(meta(u"N1"_s, 12'000), false, size).section(u'|', 0, 4), u"N1|12.0|0|0|0"_s);

    int changes = 0;
    preview->onChange = [&] { ++changes; };
    preview->themeVersion = [] { return 7; };
    // Each invalidation is announced and counted, even when nothing was loaded in between. The
    // count belongs to one note: N1 goes to 2 while N2 stays at 0.
    preview->invalidate(u"N1"_s);
    preview->invalidate(u"N1"_s);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(preview->key(meta(u"N1"_s), false, size).section(u'|', 0, 4), u"N1|12.5|2|0|7"_s);
    EXPECT_EQ(preview->key(meta(u"N2"_s), false, size).section(u'|', 0, 4), u"N2|12.5|0|0|7"_s);

    Theme::setPalette(PaletteName::sage);
    Theme::setScale(1.15);
    Theme::setDefaultRTL(true);
    Theme::setArabic(ArabicFont::kufi);
    EXPECT_EQ(NotePreview::look(true, NotePreview::Size::pixels(400, 302, 1)),
        u"v2|true|sage|1.15|true|shantell|kufi|400x302@1.0"_s);
}

// Revisions start at 0 in each run, so a file named after one could not be found again reliably.
// The disk key carries a fingerprint of the content in its place.
TEST_F(PreviewTest, DiskNamesAreTheDigestOfTheDiskKeyWithoutRevisionOrThemeVersion)
{
    // Pins the naming itself. If it changed, thumbnails already on disk would no longer be found
    // under their names.
    EXPECT_EQ(NotePreviewDisk::fileName(u"abc"_s), u"ba7816bf8f01cfea414140de5dae2223.thumb"_s);

    const RichDocument first = note(u"Plans"_s);
    const QString fingerprint = NotePreview::fingerprint(first);
    const QString key = NotePreview::diskKey(meta(u"N1"_s), fingerprint, false, size);
    EXPECT_EQ(key, u"N1|12.5|"_s + fingerprint + u"|v2|false|graphite|1.0|false|shantell|marhey|200x150@1.0"_s);
    preview->invalidate(u"N1"_s);
    preview->themeVersion = [] { return 3; };
    EXPECT_EQ(NotePreview::diskKey(meta(u"N1"_s), fingerprint, false, size), key);

    // Any field that differs gives another name; the same key always the same one.
    const QString name = NotePreviewDisk::fileName(key);
    EXPECT_EQ(NotePreviewDisk::fileName(key), name);
    // Each entry differs from the key above in one field: the id, the time, the content, the
    // appearance, and the height by a single pixel.
    const QString others[] = {
        NotePreview::diskKey(meta(u"N2"_s), fingerprint, false, size),
        NotePreview::diskKey(meta(u"N1"_s, 13'000), fingerprint, false, size),
        NotePreview::diskKey(meta(u"N1"_s), NotePreview::fingerprint(note(u"Plans!"_s)), false, size),
        NotePreview::diskKey(meta(u"N1"_s), fingerprint, true, size),
        NotePreview::diskKey(meta(u"N1"_s), fingerprint, false, NotePreview::Size::pixels(200, 151, 1)),
    };
    for (const QString& other : others) {
        EXPECT_NE(NotePreviewDisk::fileName(other), name) << other.toStdString();
        // 32 digits and the six characters of .thumb.
        EXPECT_EQ(NotePreviewDisk::fileName(other).size(), 38);
    }
}

// MARK: Rendering

TEST_F(PreviewTest, RenderDrawsTheNoteAndFadesItsBottomEdge)
{
    // Calling render directly draws on this thread and returns the picture, with no queue or cache
    // between.
    const QImage light = preview->render(note(u"Weekend plans"_s), std::nullopt, false, size, u"N1"_s);
    ASSERT_EQ(light.size(), QSize(200, 150));
    // Counts pixels that are more than half opaque, so the faint edges of letters are left out.
    const auto inkIn = [](const QImage& image, int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 128;
        return count;
    };
    EXPECT_GT(inkIn(light, 0, 40), 50) << "the title is drawn at the top";
    EXPECT_EQ(inkIn(light, 149, 150), 0) << "the last row has faded out";
    // The count above would miss faint pixels, so the last row is also checked to be fully
    // transparent.
    for (int x = 0; x < light.width(); ++x)
        ASSERT_EQ(qAlpha(light.pixel(x, 149)), 0);

    // The dark picture has light ink; the settings' own appearance is left alone.
    const QImage dark = preview->render(note(u"Weekend plans"_s), std::nullopt, true, size, u"N1"_s);
    // Dark was an argument of the call. Had the drawing switched the shared theme instead, the
    // rest of the application would have changed with it.
    EXPECT_FALSE(Theme::isDark());
    // Blended edges say little about the ink's colour, so only fully opaque pixels of the title's
    // rows are compared.
    const auto brightest = [](const QImage& image) {
        int best = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    best = std::max(best, qGray(image.pixel(x, y)));
        return best;
    };
    // The two limits do not overlap: ink of one brightness cannot be above 180 and below 120, so
    // two pictures in the same ink would fail.
    EXPECT_GT(brightest(dark), 180);
    EXPECT_LT(brightest(light), 120);
}

TEST_F(PreviewTest, APictureDrawnOffTheMainThreadIsTheOneDrawnOnItInTheLookOfTheRequest)
{
    const RichDocument document = note(u"Weekend plans"_s);
    const auto drawnThroughTheQueue = [&](bool dark, const std::function<void()>& meanwhile = {}) {
        QImage drawn;
        // Asked for as a live note, which keeps it off the disk. Otherwise a later call with the
        // same look could be answered from the file of an earlier one, without any drawing off
        // this thread.
        preview->load(
            meta(u"N"_s), [document] { return std::optional(document); }, std::nullopt, dark, size, true, false,
            [&](const QImage& image) { drawn = image; });
        if (meanwhile)
            meanwhile();
        settle();
        drawAll();
        // The light pass and the palette pass below share a key, so a picture left in memory would
        // answer the second at once.
        preview->clearMemory();
        return drawn;
    };
    for (const bool dark : {false, true}) {
        const QImage here = preview->render(document, std::nullopt, dark, size, u"N"_s);
        const QImage there = drawnThroughTheQueue(dark);
        ASSERT_FALSE(there.isNull());
        EXPECT_EQ(there, here) << (dark ? "dark" : "light");
    }

    // The palette changes after the request, before the drawing: the picture is in the look its key names.
    const QImage graphite = preview->render(document, std::nullopt, false, size, u"N"_s);
    // Taken while the palette is still graphite, so it names the look in force when the request is
    // made.
    const QString key = preview->key(meta(u"N"_s), false, size);
    QImage kept;
    // Rose is set while the excerpt is still being fetched, and sage once the job has been
    // started. Neither may reach the picture, so the look has to be fixed at the request.
    const QImage drawn = drawnThroughTheQueue(false, [&] {
        Theme::setPalette(PaletteName::rose);
        settle();
        scheduler.advance(0.001);
        Theme::setPalette(PaletteName::sage);
        settle();
        // Read in here because the helper clears the memory before it returns.
        if (const auto entry = preview->cached(key))
            kept = entry->image;
    });
    EXPECT_EQ(drawn, graphite);
    EXPECT_EQ(kept, graphite);
    // Without this check the comparisons above would prove nothing, since palettes that draw alike
    // would pass them too.
    EXPECT_NE(preview->render(document, std::nullopt, false, size, u"N"_s), graphite) << "sage draws otherwise";
}

// MARK: The queue

TEST_F(PreviewTest, NewestRequestRunsFirstAndDrawAheadRunsLast)
{
    // The draw-ahead is asked for first, so neither first come first served nor plain newest first
    // gives the expected order of C, B, A, ahead.
    load(meta(u"ahead"_s), note(u"Ahead"_s), true);
    load(meta(u"A"_s), note(u"A"_s));
    load(meta(u"B"_s), note(u"B"_s));
    load(meta(u"C"_s), note(u"C"_s));
    settle();
    ASSERT_EQ(preview->queuedJobs(), 4);
    EXPECT_TRUE(delivered.empty());

    // Ten times the usual step, yet one job leaves the queue: the next waits until the drawn one
    // has been handed back.
    scheduler.advance(0.01);
    EXPECT_TRUE(preview->isDrawing());
    EXPECT_EQ(preview->queuedJobs(), 3) << "one job at a time";
    settle();
    ASSERT_EQ(delivered.size(), 1u);
    drawAll();
    const std::vector<std::pair<QString, bool>> order
        = {{u"C"_s, true}, {u"B"_s, true}, {u"A"_s, true}, {u"ahead"_s, true}};
    EXPECT_EQ(delivered, order);
    EXPECT_EQ(preview->renders(), 4);
}

TEST_F(PreviewTest, ScrollingAndResizingHoldTheQueue)
{
    // Scrolling holds the drawing, not the reading: both notes still get their excerpts and enter
    // the queue.
    preview->setScrolling(true);
    load(meta(u"A"_s), note(u"A"_s));
    load(meta(u"B"_s), note(u"B"_s));
    settle();
    // A whole second starts nothing. Unlike the hold for resizing, this one does not run out here
    // by itself.
    scheduler.advance(1);
    EXPECT_EQ(preview->queuedJobs(), 2);
    preview->setScrolling(false);
    drawNext();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, u"B"_s);

    // A window being resized holds it until 0.2 s after its last resize.
    QWidget window;
    // The event goes to a plain window the preview was never given, so it has to notice resizing
    // anywhere in the application.
    QResizeEvent resize(QSize(300, 200), QSize(200, 200));
    QCoreApplication::sendEvent(&window, &resize);
    EXPECT_TRUE(preview->resizing());
    scheduler.advance(0.15);
    QCoreApplication::sendEvent(&window, &resize);
    // This is 0.30 s after the first resize but 0.15 s after the second, so the queue is still
    // held. The next 0.06 s make it 0.21 s since the last one, and the remaining job runs.
    scheduler.advance(0.15);
    settle();
    EXPECT_EQ(delivered.size(), 1u);
    scheduler.advance(0.06);
    EXPECT_FALSE(preview->resizing());
    settle();
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(PreviewTest, CancellingAWaitingJobTakesItOutAndDeliversNone)
{
    NotePreview::Request first = load(meta(u"A"_s), note(u"A"_s));
    NotePreview::Request second = load(meta(u"B"_s), note(u"B"_s));
    settle();
    // The completion runs inside cancel, with a null picture, so its caller is not left waiting.
    // The other job stays queued.
    first.cancel();
    EXPECT_EQ(preview->queuedJobs(), 1);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], std::make_pair(u"A"_s, false));
    drawAll();
    EXPECT_EQ(preview->renders(), 1);
    second.cancel();
    EXPECT_EQ(delivered.size(), 2u) << "a delivered request is not completed again";

    // Cancelled while its excerpt is read: nothing is queued.
    NotePreview::Request early = load(meta(u"C"_s), note(u"C"_s));
    // There is no job to take out yet. The excerpt that still comes back must not create one,
    // while the caller has already had its null picture.
    early.cancel();
    settle();
    EXPECT_EQ(preview->queuedJobs(), 0);
    EXPECT_EQ(delivered.back(), std::make_pair(u"C"_s, false));
}

TEST_F(PreviewTest, TwoCardsOfOneNoteMakeOneRender)
{
    // Equal keys join in one job, which answers both requests when it lands.
    load(meta(u"A"_s), note(u"A"_s));
    load(meta(u"A"_s), note(u"A"_s));
    settle();
    drawAll();
    EXPECT_EQ(preview->renders(), 1);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_TRUE(delivered[0].second && delivered[1].second);
    // And a third request is answered from memory at once.
    load(meta(u"A"_s), note(u"A"_s));
    // No settling in between: the completion runs before load returns, and callers must be ready
    // for that.
    EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(PreviewTest, APictureOfANoteChangedWhileItWasDrawnIsNotKept)
{
    load(meta(u"A"_s), note(u"A"_s));
    settle();
    // Holds the revision from before the invalidation, under which the finished picture would have
    // been stored.
    const QString old = preview->key(meta(u"A"_s), false, size);
    // Starts the drawing without landing it, so the invalidation below falls in the middle.
    scheduler.advance(0.001);
    ASSERT_TRUE(preview->isDrawing());
    preview->invalidate(u"A"_s);
    settle();
    EXPECT_FALSE(preview->isDrawing());
    EXPECT_FALSE(preview->cached(old));
    EXPECT_EQ(delivered, (std::vector<std::pair<QString, bool>> {{u"A"_s, true}})) << "its caller decides";
    // The file's name comes from the content that was drawn and not from the revision, so writing
    // it stays correct for that content.
    EXPECT_EQ(diskFiles().size(), 1) << "what it shows is still the stored note's";
}

TEST_F(PreviewTest, AMissingNoteQueuesNothing)
{
    load(meta(u"gone"_s), std::nullopt);
    settle();
    EXPECT_EQ(preview->queuedJobs(), 0);
    EXPECT_EQ(delivered, (std::vector<std::pair<QString, bool>> {{u"gone"_s, false}}));
}

TEST_F(PreviewTest, DrawAheadQueuesOneNoteAtATimeAndOnlyThoseWithNoCopy)
{
    load(meta(u"A"_s), note(u"A"_s));
    load(meta(u"B"_s), note(u"B"_s));
    settle();
    drawAll();
    // The files of A and B remain but memory starts empty; loading A alone then brings back just
    // that one.
    preview = makePreview();
    load(meta(u"A"_s), note(u"A"_s));
    settle();
    ASSERT_TRUE(preview->cached(preview->key(meta(u"A"_s), false, size))) << "A in memory, B only on disk";

    // Builds the same document as the loads above, so B's fingerprint matches its file and B needs
    // no drawing.
    const auto head = [](const QString& id) { return std::optional(note(id)); };
    int finished = 0;
    preview->drawAhead({meta(u"A"_s), meta(u"B"_s), meta(u"C"_s), meta(u"D"_s)}, head, nullptr, false, size,
        [&] { ++finished; });
    // A and B are passed over, so the first step queues C and the second D. Two jobs at once would
    // mean that notes ahead crowd the queue.
    for (int step = 0; step < 2; ++step) {
        settle();
        EXPECT_EQ(preview->queuedJobs(), 1);
        scheduler.advance(0.001);
    }
    settle();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(preview->renders(), 2) << "C and D";

    NotePreview::Request ahead = preview->drawAhead({meta(u"E"_s), meta(u"F"_s)}, head, nullptr, false, size,
        [&] { ++finished; });
    settle();
    // E is queued by now and F has not been reached. Cancelling removes E, stops the walk before F
    // and still calls the completion, which takes the count to 2.
    ahead.cancel();
    settle();
    scheduler.advance(0.01);
    EXPECT_EQ(preview->queuedJobs(), 0);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(preview->renders(), 2);
}

// MARK: Memory

TEST(NotePreviewCacheTest, PastItsBudgetTheLeastRecentlyUsedGoFirstButNeverOneOnScreen)
{
    // Pictures of 100 bytes in a budget of 300, unless said otherwise.
    const auto picture = [](int width = 25) {
        // 25 pixels of 4 bytes are 100 bytes, and a width of 100 gives 400, more than the whole
        // budget.
        return NotePreviewCache::Entry {QImage(width, 1, QImage::Format_ARGB32), true};
    };
    NotePreviewCache cache(300);
    // Asks with contains because find counts as a use, and looking must not change which picture
    // goes next.
    const auto kept = [&cache] {
        QStringList keys;
        for (const QString& key : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"G"_s, u"H"_s})
            if (cache.contains(key))
                keys << key;
        return keys;
    };
    cache.insert(u"A"_s, picture());
    cache.insert(u"B"_s, picture());
    cache.insert(u"C"_s, picture());
    // Makes A newer than B. D then brings the total to 400 bytes, and B, now the oldest, is
    // dropped.
    ASSERT_TRUE(cache.find(u"A"_s));
    cache.insert(u"D"_s, picture());
    EXPECT_EQ(kept(), (QStringList {u"A"_s, u"C"_s, u"D"_s})) << "B was used least recently";
    cache.insert(u"D"_s, picture());
    EXPECT_EQ(cache.bytes(), 300) << "a picture replaced under its key counts once";

    // Showing is counted, so C needs two hides before it may go. With C and A held, D gives way to
    // E and E to F.
    cache.show(u"C"_s);
    cache.show(u"C"_s);
    cache.show(u"A"_s);
    cache.insert(u"E"_s, picture());
    cache.insert(u"F"_s, picture());
    EXPECT_EQ(kept(), (QStringList {u"A"_s, u"C"_s, u"F"_s})) << "the shown stay, the others make room";
    cache.insert(u"G"_s, picture(100));
    EXPECT_EQ(kept(), (QStringList {u"A"_s, u"C"_s})) << "a picture larger than the budget is not kept";
    // A key can be shown before its picture is there. H then stays at 400 bytes beside A and C,
    // which makes 600 in a budget of 300.
    cache.show(u"H"_s);
    cache.insert(u"H"_s, picture(100));
    EXPECT_EQ(kept(), (QStringList {u"A"_s, u"C"_s, u"H"_s})) << "unless a card shows it";
    EXPECT_EQ(cache.bytes(), 600);

    // The first hide leaves one card showing C. The second frees it, and being over budget drops
    // it at once, without waiting for the next insert.
    cache.hide(u"C"_s);
    EXPECT_TRUE(cache.contains(u"C"_s)) << "another card still shows it";
    cache.hide(u"C"_s);
    EXPECT_EQ(kept(), (QStringList {u"A"_s, u"H"_s}));
    cache.hide(u"A"_s);
    // A hide without a show must not take the count below zero or disturb other pictures.
    cache.hide(u"never shown"_s);
    EXPECT_EQ(kept(), QStringList {u"H"_s});
    // H alone is 400 bytes and still over budget, so it goes as well and the cache ends empty.
    cache.hide(u"H"_s);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.bytes(), 0);
}

TEST_F(PreviewTest, PicturesDrawnAheadOnlyTakeFreeRoomInMemory)
{
    // 200 × 4 × 150 is 120'000 bytes. The budget of twice that has room for A and B but not for C.
    const qint64 picture = qint64(size.width) * 4 * size.height;
    preview = std::make_unique<NotePreview>(scheduler, pictures, folder(), 2 * picture);
    load(meta(u"A"_s), note(u"A"_s));
    settle();
    scheduler.advance(0.01);
    int finished = 0;
    preview->drawAhead(
        {meta(u"B"_s), meta(u"C"_s)}, [](const QString& id) { return std::optional(note(id)); }, nullptr,
        false, size, [&] { ++finished; });
    // The first pass also lands A, whose drawing was started just above; the later ones land B and
    // C.
    for (int step = 0; step < 3; ++step) {
        settle();
        scheduler.advance(0.001);
    }
    settle();
    ASSERT_EQ(finished, 1);
    EXPECT_EQ(preview->renders(), 3);
    EXPECT_EQ(diskFiles().size(), 3) << "every picture drawn ahead is kept on disk";
    EXPECT_TRUE(preview->cached(preview->key(meta(u"A"_s), false, size)));
    EXPECT_TRUE(preview->cached(preview->key(meta(u"B"_s), false, size))) << "in free room";
    EXPECT_FALSE(preview->cached(preview->key(meta(u"C"_s), false, size))) << "never in the place of another";

    // A picture a card asks for may push out another, unlike one drawn ahead. C is read from its
    // file and takes its place in memory.
    load(meta(u"C"_s), note(u"C"_s));
    settle();
    EXPECT_EQ(delivered.back(), std::make_pair(u"C"_s, true));
    EXPECT_EQ(preview->renders(), 3) << "asked for, it comes from disk";
    EXPECT_TRUE(preview->cached(preview->key(meta(u"C"_s), false, size)));
}

// MARK: The disk

TEST_F(PreviewTest, CompletePicturesPersistAndAWarmStartReadsThem)
{
    load(meta(u"A"_s), note(u"A"_s));
    settle();
    scheduler.advance(0.01);
    settle();
    const QString name = NotePreviewDisk::fileName(NotePreview::diskKey(meta(u"A"_s), NotePreview::fingerprint(note(u"A"_s)), false, size));
    EXPECT_EQ(diskFiles(), QStringList {name}) << "no temporary file is left behind";

    // An invalidation misses memory but finds the file.
    preview->invalidate(u"A"_s);
    load(meta(u"A"_s), note(u"A"_s));
    settle();
    EXPECT_EQ(preview->renders(), 1);
    EXPECT_TRUE(delivered.back().second);

    // A new run reads the file: nothing is drawn, and a draw-ahead finds it there.
    preview = makePreview();
    load(meta(u"A"_s), note(u"A"_s));
    settle();
    EXPECT_EQ(preview->renders(), 0);
    EXPECT_TRUE(delivered.back().second);
    // Leaves the file as the one copy, so the draw-ahead has to find it there.
    preview->clearMemory();
    load(meta(u"A"_s), note(u"A"_s), true);
    settle();
    EXPECT_EQ(preview->queuedJobs(), 0);
    // Null here means there was nothing to do: a draw-ahead that finds a file neither draws the
    // note nor hands its picture over.
    EXPECT_FALSE(delivered.back().second);
}

TEST_F(PreviewTest, ContentChangedElsewhereWithTheSameDateIsDrawnAgain)
{
    load(meta(u"A"_s), note(u"A"_s, u"The old words"_s));
    settle();
    scheduler.advance(0.01);
    settle();
    // With the same id and date and revision 0 again, the old preview's memory would have
    // answered. In the new one the fingerprint alone tells the two texts apart, and the old file
    // stays beside the new one.
    preview = makePreview();
    load(meta(u"A"_s), note(u"A"_s, u"New words from another computer"_s));
    settle();
    scheduler.advance(0.01);
    settle();
    EXPECT_EQ(preview->renders(), 1);
    EXPECT_EQ(diskFiles().size(), 2);
}

TEST_F(PreviewTest, LiveNotesNeverTouchTheDisk)
{
    load(meta(u"live"_s), note(u"Shared"_s), false, true);
    settle();
    scheduler.advance(0.01);
    settle();
    EXPECT_TRUE(delivered.back().second);
    EXPECT_TRUE(diskFiles().isEmpty());
}

TEST_F(PreviewTest, ADamagedOrForeignFileIsDrawnAgain)
{
    load(meta(u"A"_s), note(u"A"_s));
    settle();
    drawAll();
    const QString path = QDir(folder()).filePath(
        NotePreviewDisk::fileName(NotePreview::diskKey(meta(u"A"_s), NotePreview::fingerprint(note(u"A"_s)), false, size)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Kept to compare byte for byte later, which relies on the same note being drawn and encoded
    // the same way each time.
    const QByteArray whole = file.readAll();
    file.close();

    // Has the size that is asked for, so it must be turned down for its format and not for its
    // measurements.
    QImage other(size.width, size.height, QImage::Format_RGBA8888_Premultiplied);
    other.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(other.save(&buffer, "PNG"));
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The last case is a valid file of 201 by 150 under the name of a 200 by 150 one. It shows
    // that what is read is checked against the size requested.
    const Case cases[] = {
        // As a crash in the middle of writing it would leave it.
        {"cut short", whole.first(whole.size() / 2)},
        {"another program's picture", png},
        {"a whole thumbnail of another size",
            NotePreviewFile::encode(other.scaled(size.width + 1, size.height))},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        // Empties memory and sets the render count to 0, so a single render means that the file
        // was turned down once and replaced.
        preview = makePreview();
        delivered.clear();
        load(meta(u"A"_s), note(u"A"_s));
        settle();
        drawAll();
        EXPECT_EQ(preview->renders(), 1) << c.what;
        ASSERT_EQ(delivered.size(), 1u) << c.what;
        EXPECT_TRUE(delivered.back().second) << c.what;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), whole) << c.what << ": replaced by the new picture";
        file.close();
    }
}

// Files made sparse, so hundreds of MiB cost nothing.
void makeFile(const QString& path, qint64 size, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
    // Done last, because resizing gives the file a new modification time. The file has to be open
    // for this.
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

TEST_F(PreviewTest, PruningKeepsRecentThumbnailsWithin200MiBAndLeavesOtherFilesAlone)
{
    // Pruning is handed this time, so the ages do not depend on when the test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const auto days = [&](double d) { return now.addSecs(qint64(-d * 86'400)); };
    // Number 7 becomes 31 zeros, a 7 and .thumb. Files of this shape in the folder itself are the
    // ones pruning may delete.
    const auto hex = [](int n) { return QString::number(n).rightJustified(32, u'0') + u".thumb"_s; };
    struct Case {
        const char* what;
        std::vector<std::pair<qint64, double>> files; // size, age in days; named in order
        QList<int> kept;
    };
    const qint64 MiB = 1 << 20;
    // Age is judged first, then the total. In the last case 270 MiB lose the file of 5 days,
    // leaving 210, which is still too much, and then the one of 4 days, leaving 150. In the third
    // the older large file goes although it is one byte bigger than the other, and the small
    // recent one stays.
    const std::vector<Case> cases = {
        {"older than 30 days go", {{10, 31}, {10, 29}, {10, 1}}, {1, 2}},
        {"exactly 200 MiB stays", {{100 * MiB, 3}, {100 * MiB, 2}}, {0, 1}},
        {"one byte more loses the oldest", {{100 * MiB, 2}, {100 * MiB + 1, 3}, {10, 1}}, {0, 2}},
        {"oldest first until within", {{150 * MiB, 1}, {60 * MiB, 5}, {60 * MiB, 4}}, {0}},
    };
    for (const Case& c : cases) {
        test::TempDir cache;
        for (int i = 0; i < int(c.files.size()); ++i)
            makeFile(cache.file(hex(i)), c.files[i].first, days(c.files[i].second));
        // Not ours: kept whatever their age or size.
        makeFile(cache.file(u"notes.txt"_s), 300 * MiB, days(90));
        // The 300 MiB of notes.txt must not count towards the limit, or the case of exactly 200
        // MiB would lose its files. The file in the subfolder is named like a thumbnail, so it
        // survives only if pruning stays out of subfolders.
        QDir(cache.path()).mkdir(u"sub"_s);
        makeFile(cache.file(u"sub/"_s + hex(99)), 10, days(90));
        // Ours in the earlier format, which nothing reads any more: gone however recent.
        const QString earlier = QString::number(98).rightJustified(32, u'0') + u".png"_s;
        makeFile(cache.file(earlier), 10, days(0));
        NotePreviewDisk::prune(cache.path(), now);
        EXPECT_FALSE(QFileInfo::exists(cache.file(earlier))) << c.what;

        QList<int> kept;
        for (int i = 0; i < int(c.files.size()); ++i)
            if (QFileInfo::exists(cache.file(hex(i))))
                kept.push_back(i);
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_TRUE(QFileInfo::exists(cache.file(u"notes.txt"_s))) << c.what;
        EXPECT_TRUE(QFileInfo::exists(cache.file(u"sub/"_s + hex(99)))) << c.what;
    }
}

TEST_F(PreviewTest, OnlyTheFirstWriteOfARunPrunes)
{
    // The test puts files here before the preview has written anything, so the folder has to be
    // made first.
    QDir().mkpath(folder());
    const QString stale = QDir(folder()).filePath(QString(32, u'a') + u".thumb"_s);
    // Interrupted writes, in the shape they have now and the one they had before.
    const QString leftover = QDir(folder()).filePath(u"."_s + QString(32, u'b') + u".thumb.velto-tmp-Ab12Cd"_s);
    const QString olderLeftover = QDir(folder()).filePath(u"."_s + QString(32, u'c') + u".png.Ab12Cd"_s);
    // Ages are taken from the real clock, as no time is handed to the pruning here. 40 days is
    // well past the limit of 30.
    makeFile(stale, 10, QDateTime::currentDateTimeUtc().addDays(-40));
    makeFile(leftover, 10, QDateTime::currentDateTimeUtc().addDays(-40));
    makeFile(olderLeftover, 10, QDateTime::currentDateTimeUtc().addDays(-40));
    load(meta(u"A"_s), note(u"A"_s));
    settle();
    EXPECT_TRUE(QFileInfo::exists(stale)) << "reads never prune";
    scheduler.advance(0.01);
    settle();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(olderLeftover));

    // Same name and age as the file just removed. The same preview writes a second thumbnail and
    // leaves it, so going through the folder is paid for once a run.
    makeFile(stale, 10, QDateTime::currentDateTimeUtc().addDays(-40));
    load(meta(u"B"_s), note(u"B"_s));
    settle();
    scheduler.advance(0.01);
    settle();
    EXPECT_TRUE(QFileInfo::exists(stale));
}

// MARK: Pictures in thumbnails

class PreviewPictureTest : public PreviewTest {
protected:
    RichDocument withPicture(const QString& file)
    {
        Media media(file, MediaType::image);
        // The ratio of the 300 by 200 photo used below.
        media.ratio = 1.5;
        media.width = 1.0;
        return RichDocument({Paragraph(BlockKind::title, 0, false, {velto::Run(u"Trip"_s)}), Paragraph::attachment(media)});
    }

    // Renders through the queue, then lets the picture cache finish on its own threads.
    void drawAndLetThePictureSettle(const QString& id, const QString& file)
    {
        const RichDocument document = withPicture(file);
        // Attachments are looked up in the temporary folder itself. Thumbnails go to a folder
        // inside it, so the photo is not counted among them.
        preview->load(meta(id), [document] { return std::optional(document); }, AttachmentFiles(dir.path()), false,
            size, false, false, [this, id](const QImage& image) { delivered.push_back({id, !image.isNull()}); });
        settle();
        scheduler.advance(0.01);
        settle();
        // The load's result is posted to the event loop before its worker ends.
        ASSERT_TRUE(pictures.waitForWorkers(test::patienceMs));
        // Pictures come back through the event loop and not the manual scheduler, so settling
        // alone would not deliver them.
        QCoreApplication::processEvents();
    }
};

TEST_F(PreviewPictureTest, APictureStillLoadingKeepsTheThumbnailOffDiskUntilItArrives)
{
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(QColor(0x3c, 0x87, 0x50));
    ASSERT_TRUE(photo.save(dir.file(u"photo.png"_s)));
    // The photo is not loaded when the thumbnail is drawn. The card gets the incomplete drawing,
    // but a file of it would be found on every later start, so none is written.
    drawAndLetThePictureSettle(u"P"_s, u"photo.png"_s);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].second) << "the incomplete picture is shown";
    EXPECT_TRUE(diskFiles().isEmpty());
    EXPECT_EQ(preview->revision(u"P"_s), 1) << "the arrival asks for the thumbnail again";

    // Plays the card that asks again after the revision went up. The photo is now in the cache, so
    // this drawing is complete, goes to disk and raises no further revision.
    drawAndLetThePictureSettle(u"P"_s, u"photo.png"_s);
    EXPECT_EQ(preview->renders(), 2);
    EXPECT_EQ(diskFiles().size(), 1);
    EXPECT_EQ(preview->revision(u"P"_s), 1);
}

TEST_F(PreviewPictureTest, APictureThatNeverLoadsDoesNotRedrawTheThumbnail)
{
    dir.write(u"broken.png"_s, "not a picture at all");
    drawAndLetThePictureSettle(u"B"_s, u"broken.png"_s);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].second);
    // If a failed load counted as an arrival, the card would ask again, fail again and redraw
    // without end.
    EXPECT_EQ(preview->revision(u"B"_s), 0);
    EXPECT_EQ(preview->renders(), 1);
}

// MARK: The card's thumbnail

class PreviewImageTest : public PreviewTest {
protected:
    NotePreviewSource source()
    {
        NotePreviewSource source;
        // An unset excerpt means the note is not live, and the card turns to the stored one.
        source.liveExcerpt = [this](const QString& id) -> std::optional<RichDocument> {
            if (!liveIDs.contains(id))
                return std::nullopt;
            return note(u"Live "_s + id).cardExcerpt();
        };
        source.attachmentFiles = [](const QString&) { return std::nullopt; };
        source.storedExcerpt = [this](const QString& id) -> NotePreview::Excerpt {
            // Counts how often a card asks for a stored excerpt, not how often the returned
            // function is run.
            ++storedReads;
            return [id] { return std::optional(note(id)); };
        };
        return source;
    }

    std::unique_ptr<NotePreviewImage> card(const NoteMeta& row)
    {
        // Puts the owner's animations on the test's clock before the card starts any fade.
        motion->attach(&owner);
        auto image = std::make_unique<NotePreviewImage>(*preview, source(), scheduler, &owner);
        image->onChange = [this] { ++repaints; };
        // The note and size are set while the card is still off screen, so that coming into view
        // can start the request.
        image->update(row, 200, 150, 1, false);
        image->setOnscreen(true);
        return image;
    }

    // Excerpt and disk stages, then one pump step.
    void serve()
    {
        settle();
        scheduler.advance(0.001);
        settle();
    }

    QSet<QString> liveIDs;
    int storedReads = 0;
    int repaints = 0;
    QWidget owner;
};

TEST_F(PreviewImageTest, ACardShowsNothingUntilItsPictureArrivesThenFadesItIn)
{
    auto image = card(meta(u"A"_s));
    EXPECT_TRUE(image->image().isNull());
    serve();
    ASSERT_FALSE(image->image().isNull());
    // The clock has not moved since the picture landed, so the fade stands at its very start.
    EXPECT_EQ(image->opacity(), 0);
    scheduler.advance(NotePreviewImage::fadeSeconds);
    EXPECT_EQ(image->opacity(), 1);
    EXPECT_GT(repaints, 1);

    // Under Reduce Motion it is there at once.
    motion->reduce = true;
    auto other = card(meta(u"B"_s));
    serve();
    EXPECT_EQ(other->opacity(), 1);
}

TEST_F(PreviewImageTest, ACachedPictureShowsAtOnceWithoutAnyWork)
{
    auto first = card(meta(u"A"_s));
    serve();
    // The first card stays alive, and nothing is served after the second is made: its picture must
    // come from memory while it is being set up, and without a fade.
    const int reads = storedReads;
    auto second = card(meta(u"A"_s));
    EXPECT_FALSE(second->image().isNull());
    EXPECT_EQ(second->opacity(), 1);
    EXPECT_EQ(storedReads, reads);
    EXPECT_EQ(preview->renders(), 1);
}

TEST_F(PreviewImageTest, RefreshesKeepTheOldPictureAndComeTogetherWithin015Seconds)
{
    auto image = card(meta(u"A"_s));
    serve();
    const QImage old = image->image();
    // The changes come at 0, 0.1 and 0.2 s. With a delay of 0.15 s counted from the first, a
    // request would go out before the third change and another after it. One request for the three
    // means that each change starts the delay again.
    for (int change = 0; change < 3; ++change) {
        preview->invalidate(u"A"_s);
        image->update(meta(u"A"_s), 200, 150, 1, false);
        // An equal cache key means the very same image data, where comparing pixels would also
        // accept an identical picture drawn anew.
        EXPECT_EQ(image->image().cacheKey(), old.cacheKey()) << "the older picture stays meanwhile";
        scheduler.advance(0.1);
        settle();
    }
    scheduler.advance(NotePreviewImage::refreshDelay);
    serve();
    EXPECT_EQ(storedReads, 2) << "one request for the three changes";
    EXPECT_EQ(preview->renders(), 1) << "invalidated notes still find their file on disk";
    // With both memory and files gone, the next refresh has no copy to find and must draw.
    preview->clearMemory();
    QDir(folder()).removeRecursively();
    preview->invalidate(u"A"_s);
    image->update(meta(u"A"_s), 200, 150, 1, false);
    scheduler.advance(NotePreviewImage::refreshDelay);
    serve();
    EXPECT_EQ(preview->renders(), 2);
    EXPECT_NE(image->image().cacheKey(), old.cacheKey());
}

TEST_F(PreviewImageTest, ACardOnScreenKeepsItsPictureInMemoryAndOneBackInViewLoadsItAgain)
{
    // Memory for one picture.
    preview
        = std::make_unique<NotePreview>(scheduler, pictures, folder(), qint64(size.width) * 4 * size.height);
    auto first = card(meta(u"A"_s));
    serve();
    // Off screen, A may stay in memory as long as it fits the budget, which is why the next card
    // has it at once.
    first.reset();
    auto a = card(meta(u"A"_s));
    ASSERT_FALSE(a->image().isNull()) << "from memory";
    auto b = card(meta(u"B"_s));
    serve();
    // Two pictures are now held in a budget for one, since both are on screen.
    EXPECT_FALSE(b->image().isNull());
    EXPECT_FALSE(a->image().isNull()) << "another card's picture does not push out one on screen";

    a.reset();
    b.reset();
    // With neither A nor B shown any more, C takes the single place.
    auto c = card(meta(u"C"_s));
    serve();
    auto back = card(meta(u"A"_s));
    EXPECT_TRUE(back->image().isNull()) << "dropped while out of view";
    serve();
    EXPECT_FALSE(back->image().isNull()) << "and loaded again";
    EXPECT_EQ(preview->renders(), 3) << "from disk, without drawing it again";
}

TEST_F(PreviewImageTest, ACardScrolledAwayBeforeItsRenderLeavesTheQueue)
{
    // Holds the queue, so the job is certain to be still waiting when the card leaves.
    preview->setScrolling(true);
    auto image = card(meta(u"A"_s));
    settle();
    ASSERT_EQ(preview->queuedJobs(), 1);
    image->setOnscreen(false);
    // The job is gone as soon as the card leaves the view, with no settling needed.
    EXPECT_EQ(preview->queuedJobs(), 0);
    preview->setScrolling(false);
    scheduler.advance(0.01);
    EXPECT_EQ(preview->renders(), 0);
    EXPECT_TRUE(image->image().isNull());

    // Narrow cards never ask.
    auto narrow = std::make_unique<NotePreviewImage>(*preview, source(), scheduler, &owner);
    // One unit wide, which is two pixels at scale 2. Being on screen does not make such a card
    // ask.
    narrow->update(meta(u"B"_s), 1, 150, 2, false);
    narrow->setOnscreen(true);
    settle();
    EXPECT_EQ(preview->queuedJobs(), 0);
}

TEST_F(PreviewImageTest, LiveNotesAreDrawnFromTheirSessionAndNeverFromDisk)
{
    liveIDs.insert(u"L"_s);
    auto image = card(meta(u"L"_s));
    serve();
    EXPECT_FALSE(image->image().isNull());
    // The stored note is not even asked for, since the live excerpt is there.
    EXPECT_EQ(storedReads, 0);
    EXPECT_TRUE(diskFiles().isEmpty());
}

} // namespace
} // namespace velto
