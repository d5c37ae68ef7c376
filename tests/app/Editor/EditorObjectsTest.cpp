/*
 * Runs a real EditorTextView offscreen from user code and checks what happens when pictures, files
 * and dividers enter, leave or resize in a note. Each test loads paragraphs straight into the text
 * storage, acts through the engine, the key events or the attachment inserter, then compares the
 * plain string, the caret and the undo name. In that string an object is one special character
 * plus a newline, so it takes up two positions, and expected ranges are counted that way. File
 * inserts finish in two stages, work on the global thread pool and then a scheduled result, so
 * tests that insert files call settle() before they look at the text.
 */
#include "EditorTestSupport.h"

#include "support/TempDir.h"

#include "app/Editor/EditorTextView.h"
#include "app/Editor/ObjectCell.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// Pictures, files and dividers all show up in the text as this same character, so a string
// comparison proves where an object is but not its kind; tests that care also read the block
// attributes.
const QString object = QString(QChar(Codec::objectUnit));

// Fixture with a fresh view, scheduler and temporary folder for each test. Members are destroyed
// in reverse order, so the scheduler, the spell checker and the folder outlive the view.
class EditorObjectsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }

    void SetUp() override
    {
        // Scale and default direction are static settings shared by the whole process, so they are
        // set again here; the pixel sizes expected further down rely on a scale of 1.0.
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        view = EditorTextView::make(scheduler, spelling);
        test::ownText(view->engine(), scheduler)->setAttachments(std::nullopt, cells.factory());
        // A fixed size keeps layout results such as object boxes and scroll positions repeatable.
        view->resize(700, 500);
        view->show();
        // The store is shared between the fixture and the view, so a test can ask it directly
        // whether an inserted file arrived.
        files = std::make_shared<AttachmentFiles>(dir.file(u"note"_s));
        view->attachments().setFiles(files);
    }
    void TearDown() override
    {
        // Pool work started by a test must end before the view goes away, so the wait comes before
        // the reset.
        QThreadPool::globalInstance()->waitForDone(test::patienceMs);
        view.reset();
    }

    // Replaces the content and then empties the undo stack, so that the next undo() in a test
    // takes back the edit under test and not the loading.
    void load(const QList<Paragraph>& paragraphs)
    {
        test::load(view->engine().textStorage(), paragraphs);
        view->engine().undoManager().removeAll();
    }
    QString text() { return view->engine().textStorage().string(); }
    void key(Qt::Key k, const QString& typed = QString())
    {
        // The event is sent synchronously, so its effect on the text can be checked as soon as
        // this returns.
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, typed);
        QApplication::sendEvent(view.get(), &event);
    }
    // Lets the measuring of files finish and its result arrive.
    void settle()
    {
        // The pool has to be drained first: a result is queued by the work that makes it, and
        // running the scheduler too early would find nothing. A failed assertion here leaves this
        // helper only, and the calling test goes on.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(test::patienceMs));
        scheduler.runPending();
    }
    BlockKind kindAt(qsizetype index)
    {
        // Accepts any position inside a paragraph, since the index is widened to the whole
        // paragraph before its block is read.
        return view->engine().block(view->engine().paragraphRange(index)).kind;
    }

    test::TempDir dir;
    test::ObjectCells cells;
    ManualScheduler scheduler;
    SpellChecker spelling;
    std::unique_ptr<EditorTextView> view;
    std::shared_ptr<AttachmentFiles> files;
};

// In the first case "ab\n" fills positions 0 to 2, the object and its newline 3 and 4, and the
// added empty line starts at 5, where the caret lands. When a text line already follows, as with
// "next", no empty line is added and the caret goes to its start at 8.
TEST_F(EditorObjectsTest, InsertPositionsAndCarets)
{
    const struct {
        const char* what;
        QList<Paragraph> note;
        qsizetype caret;
        QString after;
        qsizetype caretAfter;
    } cases[] = {
        {"last line with text: below it, then a new body line", {test::para(BlockKind::body, u"ab"_s)}, 1,
            u"ab\n"_s + object + u"\n\n"_s, 5},
        {"empty title: below it", {test::para(BlockKind::title, u""_s)}, 0, u"\n"_s + object + u"\n\n"_s, 3},
        {"empty body line between texts: in front of it",
            {test::para(BlockKind::body, u"a"_s), test::para(BlockKind::body, u""_s),
                test::para(BlockKind::body, u"b"_s)},
            2, u"a\n"_s + object + u"\n\nb\n"_s, 4},
        {"middle of a paragraph: below the whole paragraph",
            {test::para(BlockKind::body, u"hello"_s), test::para(BlockKind::body, u"next"_s)}, 2,
            u"hello\n"_s + object + u"\nnext\n"_s, 8},
        {"right above a divider: a body line between",
            {test::para(BlockKind::body, u"x"_s), Paragraph::rule(), test::para(BlockKind::body, u"y"_s)}, 0,
            u"x\n"_s + object + u"\n\n"_s + object + u"\ny\n"_s, 4},
    };
    for (const auto& c : cases) {
        load(c.note);
        view->engine().setSelectedRange({c.caret, 0});
        view->engine().insertObjects({Paragraph::rule()});
        EXPECT_EQ(text(), c.after) << c.what;
        EXPECT_EQ(view->engine().selectedRange(), TextRange(c.caretAfter, 0)) << c.what;
        // The caret must end on a line that can be typed in. In the last case position 4 is the
        // body line between the dividers at 2 and 5.
        EXPECT_NE(kindAt(c.caretAfter), BlockKind::rule) << c.what;
        EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Insert"_s) << c.what;
        view->engine().undo();
        // A single undo has to restore the whole note, including any body line that was added
        // along with the object.
        EXPECT_EQ(text(), Codec::attributed(RichDocument(c.note)).string()) << c.what;
    }
}

// A space typed after a line of three or more equal marks turns the line into a divider. It
// applies to body and title lines and tolerates spaces around the marks, but not between them, and
// nothing may follow the caret.
TEST_F(EditorObjectsTest, TypedDividerLines)
{
    const struct {
        const char* what;
        Paragraph line;
        qsizetype caret;
        bool divider;
    } cases[] = {
        {"three hyphens ending a body line", test::para(BlockKind::body, u"---"_s), 3, true},
        {"five asterisks in the title", test::para(BlockKind::title, u"*****"_s), 5, true},
        {"underscores with spaces around", test::para(BlockKind::body, u" ___ "_s), 5, true},
        {"hyphens apart", test::para(BlockKind::body, u"- - -"_s), 5, false},
        {"in a heading", test::para(BlockKind::heading, u"---"_s), 3, false},
        {"in a list item", test::para(BlockKind::bullet, u"---"_s), 3, false},
        {"text after the caret", test::para(BlockKind::body, u"---x"_s), 3, false},
        {"mixed characters", test::para(BlockKind::body, u"-*-"_s), 3, false},
    };
    for (const auto& c : cases) {
        load({test::para(BlockKind::body, u"above"_s), c.line});
        // "above" and its newline take six positions, so the tested line starts at 6 and the caret
        // column is added to that.
        view->engine().setSelectedRange({6 + c.caret, 0});
        key(Qt::Key_Space, u" "_s);
        if (c.divider) {
            EXPECT_EQ(text(), u"above\n"_s + object + u"\n\n"_s) << c.what;
            EXPECT_EQ(kindAt(6), BlockKind::rule) << c.what;
            // The divider replaces the typed marks at 6 and its newline sits at 7, so the new
            // empty line is at 8.
            EXPECT_EQ(view->engine().selectedRange(), TextRange(8, 0)) << c.what;
            // This matters most for the title case: typing after the divider continues as body
            // text, not in the style of the line that was replaced.
            EXPECT_EQ(BlockAttrs(view->engine().typingAttributes()).kind, BlockKind::body) << c.what;
            EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Divider"_s) << c.what;
        } else {
            // Only the absence of an object is checked, not what the space did to the line.
            EXPECT_FALSE(text().contains(object)) << c.what;
        }
    }
}

TEST_F(EditorObjectsTest, ObjectsAsUnits)
{
    const Media picture(u"p.png"_s, MediaType::image);
    // The objects start at 0, 2 and 4 and "text" at 6, for a length of 11 with the last newline.
    load({Paragraph::attachment(picture), Paragraph::attachment(picture), Paragraph::rule(),
        test::para(BlockKind::body, u"text"_s)});
    // Selecting the object character, or it and its newline, selects the object.
    const struct {
        TextRange selection;
        std::optional<TextRange> object;
    } selections[] = {{{0, 1}, TextRange(0, 2)}, {{0, 2}, TextRange(0, 2)}, {{0, 3}, std::nullopt},
        {{1, 1}, std::nullopt}, {{0, 0}, std::nullopt}, {{4, 1}, TextRange(4, 2)}};
    // A selection counts as an object only if it begins on the object character and stays within
    // its paragraph. {0, 3} reaches into the next picture, {1, 1} holds just the newline and {0,
    // 0} is a bare caret, so all three give no object.
    for (const auto& c : selections) {
        view->engine().setSelectedRange(c.selection);
        EXPECT_EQ(view->engine().selectedObjectParagraph(), c.object) << c.selection;
    }

    // Return on a picture followed by another adds a body line between them.
    view->engine().setSelectedRange({0, 1});
    key(Qt::Key_Return);
    EXPECT_EQ(text(), object + u"\n\n"_s + object + u"\n"_s + object + u"\ntext\n"_s);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(2, 0));
    EXPECT_EQ(kindAt(2), BlockKind::body);
    // On a divider followed by text it only moves the caret there.
    view->engine().setSelectedRange({5, 1});
    key(Qt::Key_Return);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(7, 0));
    // The length is still the 12 reached by the first Return, which shows that the second one
    // inserted nothing.
    EXPECT_EQ(text().size(), 12);

    // Removing leaves the caret where the object began.
    view->engine().removeObject({3, 2});
    // Positions 3 and 4 held the second picture; the divider moves up from 5 to 3, so the caret
    // now stands in front of it.
    EXPECT_EQ(text(), object + u"\n\n"_s + object + u"\ntext\n"_s);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(3, 0));
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Delete"_s);
    view->engine().undo();
    EXPECT_EQ(text().size(), 12);
}

// Widths are fractions, kept to three decimals so that 0.33333 becomes 0.333, and a width close to
// full is stored as no width at all.
TEST_F(EditorObjectsTest, WidthsAreStoredToAThousandth)
{
    Media picture(u"p.png"_s, MediaType::image);
    load({test::para(BlockKind::body, u"a"_s), Paragraph::attachment(picture),
        test::para(BlockKind::body, u""_s)});
    const TextRange paragraph {2, 2};
    view->engine().commitWidth(0.33333, paragraph);
    ASSERT_TRUE(view->engine().block(paragraph).media);
    EXPECT_EQ(view->engine().block(paragraph).media->width, 0.333);
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Resize"_s);
    view->engine().commitWidth(0.9951, paragraph);
    // Rounding alone would give 0.995, so this shows that values just under 1 already count as
    // full width.
    EXPECT_EQ(view->engine().block(paragraph).media->width, std::nullopt);
    view->engine().undo();
    EXPECT_EQ(view->engine().block(paragraph).media->width, 0.333);

    view->setEditable(false);
    view->engine().commitWidth(0.5, paragraph);
    // A view that is not editable ignores the commit, so the earlier width stays.
    EXPECT_EQ(view->engine().block(paragraph).media->width, 0.333);
}

// Three paths go in and two objects come out, because the folder is skipped. The rest are inserted
// in the order given, in one undo step.
TEST_F(EditorObjectsTest, FilesAreMeasuredCopiedAndInsertedAsOneStep)
{
    QImage tall(300, 600, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    ASSERT_TRUE(tall.save(dir.file(u"tall.png"_s)));
    dir.write(u"notes.txt"_s, "plain");
    QDir(dir.path()).mkdir(u"folder"_s);
    load({test::para(BlockKind::body, u"top"_s)});
    view->engine().setSelectedRange({0, 0});
    view->attachments().insert({dir.file(u"tall.png"_s), dir.file(u"folder"_s), dir.file(u"notes.txt"_s)});
    // Nothing may change before the files are measured; the text is still the loaded note at this
    // point.
    EXPECT_EQ(text(), u"top\n"_s);
    settle();
    EXPECT_EQ(text(), u"top\n"_s + object + u"\n"_s + object + u"\n\n"_s);
    const BlockAttrs image = view->engine().block({4, 2});
    ASSERT_TRUE(image.media);
    EXPECT_EQ(image.media->type, MediaType::image);
    // The ratio is width divided by height, here 300 / 600. The text file below has no ratio.
    EXPECT_EQ(image.media->ratio, 0.5);
    EXPECT_EQ(image.media->name, u"tall.png"_s);
    EXPECT_TRUE(files->has(image.media->file));
    const BlockAttrs card = view->engine().block({6, 2});
    ASSERT_TRUE(card.media);
    EXPECT_EQ(card.media->type, MediaType::file);
    EXPECT_EQ(card.media->ratio, std::nullopt);
    view->engine().undo();
    EXPECT_EQ(text(), u"top\n"_s);

    // The drawn box and the hit test agree.
    view->engine().redo();
    const std::optional<QRectF> box = view->objectRect({4, 2});
    ASSERT_TRUE(box);
    // The box keeps the stored ratio: 260 / 520 is 0.5 again.
    EXPECT_EQ(box->size(), QSizeF(260, 520));
    EXPECT_EQ(view->objectParagraph(box->center()), TextRange(4, 2));
    // The hit area reaches a little beyond the drawn box: 3 to the right still finds the picture,
    // 30 does not.
    EXPECT_EQ(view->objectParagraph({box->right() + 3, box->center().y()}), TextRange(4, 2));
    EXPECT_EQ(view->objectParagraph({box->right() + 30, box->center().y()}), std::nullopt);
    EXPECT_EQ(view->objectRect({0, 4}), std::nullopt);
}

// The insert starts under one note and its result arrives under another with a different store. It
// must be dropped without leaving text or an undo step in the second note.
TEST_F(EditorObjectsTest, AnInsertWaitingForItsFilesStaysWithItsNote)
{
    dir.write(u"a.txt"_s, "a");
    load({test::para(BlockKind::body, u"first note"_s)});
    view->attachments().insert({dir.file(u"a.txt"_s)});
    // The window shows another note before the files are measured.
    load({test::para(BlockKind::body, u"second note"_s)});
    // The store is swapped before settle(), so the pending result is delivered after the change of
    // note.
    view->attachments().setFiles(std::make_shared<AttachmentFiles>(dir.file(u"other"_s)));
    settle();
    EXPECT_EQ(text(), u"second note\n"_s);
    EXPECT_FALSE(view->engine().undoManager().canUndo());

    // Without a store nothing is taken in at all.
    view->attachments().setFiles(nullptr);
    view->attachments().insert({dir.file(u"a.txt"_s)});
    view->attachments().insertImage("png", u"x.png"_s);
    settle();
    EXPECT_EQ(text(), u"second note\n"_s);
}

TEST_F(EditorObjectsTest, PastedImagesAreStoredAndMeasured)
{
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::green);
    QMimeData pasted;
    pasted.setImageData(wide);
    // The image goes through the same pasteboard reading as a real paste, which hands back encoded
    // bytes and no URLs; those bytes are what insertImage() receives.
    const auto attachments = AttachmentInserter::onPasteboard(&pasted);
    ASSERT_TRUE(attachments);
    ASSERT_TRUE(attachments->urls.isEmpty());
    load({test::para(BlockKind::body, u""_s)});
    view->attachments().insertImage(attachments->image, u"Pasted.png"_s);
    settle();
    const BlockAttrs image = view->engine().block({0, 2});
    ASSERT_TRUE(image.media);
    EXPECT_EQ(image.media->ratio, 4.0);
    EXPECT_TRUE(files->has(image.media->file));
}

// The objects differ in how their height comes about and the pasted one takes the other insert
// path, yet after each the caret must be visible, with as much of the object above it as fits.
TEST_F(EditorObjectsTest, WhatGoesInAtTheEndOfALongNoteIsScrolledIntoView)
{
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::green);
    ASSERT_TRUE(wide.save(dir.file(u"wide.png"_s)));
    QImage tall(300, 900, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    ASSERT_TRUE(tall.save(dir.file(u"tall.png"_s)));
    dir.write(u"clip.mp4"_s, "not really a video");
    dir.write(u"notes.txt"_s, "plain");
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");
    }
    const struct {
        const char* what;
        QString file;
    } cases[] = {
        {"a picture", u"wide.png"_s},
        {"a picture taller than the window", u"tall.png"_s},
        {"a video", u"clip.mp4"_s},
        {"a file", u"notes.txt"_s},
        {"a pasted picture", QString()},
    };
    QList<Paragraph> note;
    for (int i = 1; i <= 60; ++i)
        note.append(test::para(BlockKind::body, u"Line %1 of a long note"_s.arg(i)));
    for (const auto& c : cases) {
        load(note);
        // Typing at the end of the note, which is in view.
        view->engine().setSelectedRange({view->engine().textStorage().length() - 1, 0});
        view->scrollRangeToVisible(view->engine().selectedRange());
        if (c.file.isEmpty())
            view->attachments().insertImage(png, u"Pasted image.png"_s);
        else
            view->attachments().insert({dir.file(c.file)});
        settle();
        const qsizetype length = view->engine().textStorage().length();
        // The note now ends in the object, its newline and the newline of an empty body line, so
        // the object starts three positions before the end.
        const std::optional<QRectF> box = view->objectRect({length - 3, 2});
        ASSERT_TRUE(box) << c.what;
        const QRectF shown(view->viewport()->rect());
        const std::optional<QRectF> caret = view->caretRect(view->engine().selectedRange().location);
        ASSERT_TRUE(caret) << c.what;
        EXPECT_TRUE(shown.contains(*caret)) << c.what;
        // The caret line needs room too, so an object has to be wholly visible only if both fit. A
        // taller one must show its lower end and run out of view at the top.
        if (box->height() <= shown.height() - caret->height())
            EXPECT_TRUE(shown.contains(*box)) << c.what;
        else
            EXPECT_TRUE(box->bottom() <= shown.bottom() && box->top() < shown.top()) << c.what;
    }
}

TEST_F(EditorObjectsTest, WhatAPasteboardOffers)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Builds a pasteboard with the chosen mix of formats. The returned pointer is a temporary in
    // the calls below, so the data lives until the end of that statement and the results must hold
    // up without it.
    auto with = [&](bool text, bool image, QList<QUrl> urls, QByteArray png = {}) {
        auto data = std::make_unique<QMimeData>();
        if (text)
            data->setText(u"words"_s);
        if (image)
            data->setImageData(picture);
        if (!urls.isEmpty())
            data->setUrls(urls);
        if (!png.isEmpty())
            data->setData(u"image/png"_s, png);
        return data;
    };
    const QUrl file = QUrl::fromLocalFile(dir.file(u"a.pdf"_s));
    // Text wins over an image offered beside it, so nothing is taken as an attachment; a local
    // file URL, in contrast, wins over text.
    EXPECT_EQ(AttachmentInserter::onPasteboard(with(true, true, {}).get()), std::nullopt);
    const auto urls = AttachmentInserter::onPasteboard(with(true, false, {file}).get());
    ASSERT_TRUE(urls);
    EXPECT_EQ(urls->urls, QList<QUrl> {file});
    // A web address is not a local file, so it gives no attachment.
    EXPECT_EQ(AttachmentInserter::onPasteboard(with(false, false, {QUrl(u"https://example.com/a"_s)}).get()),
        std::nullopt);
    // The format name alone is not enough: bytes that do not decode as an image are refused.
    EXPECT_EQ(AttachmentInserter::onPasteboard(with(false, false, {}, "not a png").get()), std::nullopt);
    const auto image = AttachmentInserter::onPasteboard(with(false, true, {}).get());
    ASSERT_TRUE(image);
    // The image was offered as a QImage without encoded data, so decoding the result as PNG shows
    // that it was encoded on the way, with its size kept.
    EXPECT_EQ(QImage::fromData(image->image, "PNG").size(), QSize(4, 4));
}

} // namespace
} // namespace velto
