#include "EditorTestSupport.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoTextField.h"
#include "app/Model/OpenNote.h"
#include "core/Invite.h"
#include "platform/Keys.h"
#include "platform/Variants.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>

#include <map>

namespace velto {
namespace {

using namespace Qt::StringLiterals;
using test::para;

RichDocument doc(const QList<Paragraph>& paragraphs)
{
    return RichDocument(paragraphs);
}

RichDocument titledNote(const QString& title, const QString& body = QString())
{
    QList<Paragraph> paragraphs {para(BlockKind::title, title)};
    if (!body.isNull())
        paragraphs << para(BlockKind::body, body);
    return doc(paragraphs);
}

// The note's text as a restyle of the whole of it styles it.
AttributedString restyledWhole(const NoteTextStorage& text)
{
    PlainTextStorage copy;
    copy.replaceCharacters({0, 0}, text.attributedString());
    Styler::restyleAll(copy, text.attachmentDirectory(), text.attachmentCells());
    return copy.attributedString();
}

QFont fontIn(const NoteTextStorage& text, qsizetype index)
{
    return text.attributes(index).value(Keys::font).value<QFont>();
}

struct Saved {
    QString id;
    RichDocument doc;
    // What the view showed when the save was made.
    QString shown;
    double at = 0;
};

class EditorControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }

    void SetUp() override
    {
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        controller = std::make_unique<EditorController>(scheduler, spelling, ObjectCell::factory());
        view().resize(600, 400);
        controller->setVisible(true, 0);
        QApplication::setActiveWindow(&view());
    }

    // The open note of `id` the controller shows next, as a window's model
    // hands it over: the one shown, or one opened afresh. Its writes are
    // recorded; the notes left behind close.
    OpenNote& opening(const QString& id)
    {
        if (controller->currentID() != id || !notes.contains(id))
            notes[id] = std::make_unique<OpenNote>(scheduler, id,
                [this](const QString& note, const RichDocument& doc, std::optional<RichDocument>) {
                    saves.push_back({note, doc, view().engine().textStorage().string(), scheduler.now()});
                    return true;
                });
        return *notes[id];
    }
    void closeOthers()
    {
        std::erase_if(notes, [&](const auto& held) { return held.first != controller->currentID(); });
    }
    void load(const QString& id, const RichDocument& doc, bool focus = false)
    {
        OpenNote& note = opening(id);
        note.load(doc);
        controller->show(note, focus);
        closeOthers();
    }
    // A long note, put in from its worker.
    void loadStored(const QString& id, std::function<RichDocument()> read, bool focus)
    {
        OpenNote& note = opening(id);
        note.loadAside(std::move(read));
        controller->show(note, focus);
        closeOthers();
    }
    // A version stored elsewhere, taken in by the note the controller shows.
    bool reload(const QString& id, const RichDocument& doc)
    {
        return controller->currentID() == id && note(id).takeIn(doc);
    }
    void unload()
    {
        controller->unload();
        closeOthers();
    }
    OpenNote& note(const QString& id) { return *notes.at(id); }
    // Lets the workers finish, then delivers what they sent back.
    void settleWork()
    {
        ASSERT_TRUE(workersDone());
        scheduler.runPending();
    }
    bool workersDone()
    {
        bool done = controller->waitForWorker(test::patienceMs);
        for (const auto& held : notes)
            done = held.second->waitForWorker(test::patienceMs) && done;
        return done;
    }

    EditorTextView& view() { return controller->textView(); }
    QString shown() { return view().engine().textStorage().string(); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}, const QString& typed = QString())
    {
        QKeyEvent event(QEvent::KeyPress, k, mods, typed);
        QApplication::sendEvent(&view(), &event);
    }
    void type(const QString& typed)
    {
        for (QChar c : typed)
            key(Qt::Key_unknown, {}, QString(c));
    }

    ManualScheduler scheduler;
    SpellChecker spelling;
    std::vector<Saved> saves;
    std::map<QString, std::unique_ptr<OpenNote>> notes;
    std::unique_ptr<EditorController> controller;
};

// MARK: Loading and saving

TEST_F(EditorControllerTest, OneSaveHalfASecondAfterTheLastEditOfABurst)
{
    load(u"a"_s, titledNote(u"Title"_s), false);
    view().engine().setSelectedRange({5, 0});
    type(u"x"_s);
    scheduler.advance(0.3);
    type(u"y"_s);
    scheduler.advance(0.49);
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(controller->isDirty());
    scheduler.advance(0.02);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].id, u"a"_s);
    EXPECT_EQ(saves[0].doc, titledNote(u"Titlexy"_s));
    EXPECT_FALSE(controller->isDirty());
    scheduler.advance(5);
    EXPECT_EQ(saves.size(), 1u);
}

TEST_F(EditorControllerTest, LoadingAnotherNoteSavesTheFirstBeforeItsTextGoes)
{
    load(u"a"_s, titledNote(u"First"_s), false);
    view().engine().setSelectedRange({5, 0});
    type(u"!"_s);
    load(u"b"_s, titledNote(u"Second"_s), false);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].id, u"a"_s);
    EXPECT_EQ(saves[0].shown, u"First!\n"_s);
    EXPECT_EQ(shown(), u"Second\n"_s);
    // Undo never reaches the other note's edits.
    view().engine().undo();
    EXPECT_EQ(shown(), u"Second\n"_s);
    scheduler.advance(1);
    EXPECT_EQ(saves.size(), 1u);
}

TEST_F(EditorControllerTest, LoadingTheShownNoteAgainChangesNothing)
{
    load(u"a"_s, titledNote(u"Title"_s), false);
    view().engine().setSelectedRange({3, 0});
    type(u"x"_s);
    load(u"a"_s, titledNote(u"Other"_s), false);
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(shown(), u"Titxle\n"_s);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {4, 0}));
}

TEST_F(EditorControllerTest, LoadingAnotherNoteClosesTheLinkFieldWithoutApplyingIt)
{
    load(u"a"_s, titledNote(u"First words"_s), false);
    view().engine().setSelectedRange({1, 0});
    view().linkField().present();
    const QPointer<LinkEditor> field = view().linkField().editor();
    ASSERT_TRUE(field);
    field->field()->setText(u"example.com"_s);
    load(u"b"_s, titledNote(u"Second note"_s), false);
    EXPECT_FALSE(view().linkField().editor());
    // Even an action that still reaches the closed field links nothing here.
    if (field)
        field->doneButton()->click();
    for (qsizetype i = 0; i < view().engine().textStorage().length(); ++i)
        EXPECT_FALSE(view().engine().link(i)) << i;
    EXPECT_FALSE(view().engine().undoManager().canUndo());
    EXPECT_EQ(shown(), u"Second note\n"_s);
}

TEST_F(EditorControllerTest, EachNoteComesBackWithItsScrollAndACaretWhereItsSelectionEnded)
{
    QString longBody;
    for (int i = 0; i < 80; ++i)
        longBody += u"line of text\n"_s;
    longBody.chop(1);
    load(u"a"_s, titledNote(u"Long"_s, longBody), false);
    view().engine().setSelectedRange({10, 4});
    view().verticalScrollBar()->setValue(200);
    load(u"b"_s, titledNote(u"Never opened"_s), false);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {0, 0}));
    EXPECT_EQ(view().verticalScrollBar()->value(), 0);
    load(u"a"_s, titledNote(u"Long"_s, longBody), false);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {14, 0}));
    EXPECT_EQ(view().verticalScrollBar()->value(), 200);

    // The note changed elsewhere meanwhile: the selection is brought inside
    // the text and never takes in the final newline.
    view().engine().setSelectedRange({400, 20});
    load(u"b"_s, titledNote(u"Never opened"_s), false);
    load(u"a"_s, titledNote(u"Long"_s, u"ab"_s), false);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {7, 0}));
    EXPECT_EQ(shown().size(), 8);
}

TEST_F(EditorControllerTest, LargerTextKeepsTheNoteWhereItWasScrolled)
{
    QList<Paragraph> paragraphs {para(BlockKind::title, u"Long"_s)};
    for (int i = 0; i < 80; ++i) {
        paragraphs << para(BlockKind::body,
            u"Paragraph %1 with enough words in it to wrap over a line or two "
            u"in a column of this width, as notes do."_s.arg(i));
        if (i % 10 == 9)
            paragraphs << Paragraph::rule();
    }
    load(u"a"_s, doc(paragraphs), false);
    view().engine().setSelectedRange({0, 0});
    // Read down to the middle, as the wheel does, so what is above has been laid out.
    for (int y = 0; y <= 2400; y += 200) {
        view().verticalScrollBar()->setValue(y);
        view().viewport()->grab();
    }
    // The paragraph at the top of the view, and where it starts.
    const qsizetype top
        = view()
              .engine()
              .paragraphRange(
                  view().layoutManager().positionAt(QPointF(0, 1) - view().containerOrigin()).index)
              .location;
    ASSERT_GT(top, 0);
    const auto shownAt = [&] {
        return view().layoutManager().caretRect({top, Affinity::downstream}).top()
            + view().containerOrigin().y();
    };
    const qreal before = shownAt();
    for (const double scale : {1.1, 1.2, 1.0}) {
        Theme::setScale(scale);
        controller->applyTypography();
        view().viewport()->grab();
        EXPECT_NEAR(shownAt(), before, 1) << scale;
    }
}

// A note of several restyle slices: a new text size shows at once where the
// view is, laid out as a whole restyle lays it out, and the rest follows a
// slice a turn, an edit meanwhile included, until the text is styled as a
// whole restyle styles it.
TEST_F(EditorControllerTest, ALongNoteTakesANewTextSizeInViewAtOnceAndTheRestInSlices)
{
    QList<Paragraph> paragraphs {para(BlockKind::title, u"Long"_s)};
    qsizetype size = 0;
    for (int i = 0; size < OpenNote::restyleSlice * 3; ++i) {
        paragraphs << para(i % 7 == 0 ? BlockKind::heading : BlockKind::body,
            u"Paragraph %1 with enough words in it to wrap over a line or two in a column of this width."_s
                .arg(i));
        size += paragraphs.last().text().size() + 1;
    }
    load(u"a"_s, doc(paragraphs), false);
    const NoteTextStorage& text = note(u"a"_s).text();
    view().engine().setSelectedRange({0, 0});
    view().verticalScrollBar()->setValue(1200);
    view().viewport()->grab();
    // The lines in view, each with its characters and its place below the first.
    const auto inView = [&] {
        const QRectF shown = QRectF(view().viewport()->rect()).translated(-view().containerOrigin());
        QList<std::pair<TextRange, QRectF>> lines;
        const auto fragments
            = view().layoutManager().lineFragments(view().layoutManager().characterRange(shown));
        for (const TextLayoutManager::LineFragment& line : fragments)
            lines.append({line.characters, line.usedRect.translated(0, -fragments.first().rect.top())});
        return lines;
    };
    const auto fontAt = [&](qsizetype index) { return fontIn(text, index); };
    const auto styledWhole = [&] { return restyledWhole(text) == text.attributedString(); };
    const QFont before = fontAt(text.length() - 2);

    // The look the slices end in, laid out once all of it is in.
    Theme::setScale(1.2);
    controller->applyTypography();
    scheduler.runPending();
    view().viewport()->grab();
    const auto whole = inView();
    Theme::setScale(1.0);
    controller->applyTypography();
    scheduler.runPending();

    Theme::setScale(1.2);
    controller->applyTypography();
    view().viewport()->grab();
    EXPECT_EQ(inView(), whole) << "what is in view is laid out in the new look at once";
    EXPECT_EQ(fontAt(text.length() - 2), before) << "the end waits for its slice";
    EXPECT_FALSE(styledWhole());

    // Between the first slice and the second, a cut across where the slices are.
    scheduler.post(Scheduler::Context::unowned(), [&] {
        view().engine().setSelectedRange({100, OpenNote::restyleSlice + 4000});
        view().engine().deleteBackward();
    });
    scheduler.runPending();
    EXPECT_TRUE(styledWhole());
    EXPECT_NE(fontAt(text.length() - 2), before);
    Theme::setScale(1.0);
    controller->applyTypography();
    scheduler.runPending();
    EXPECT_TRUE(styledWhole());
}

// An undo that puts back more than a slice, in a look changed since, is
// styled at its ends at once and in the middle a slice a turn, edits arriving
// meanwhile included, until the text is styled as a whole restyle styles it;
// the text, its undo and what is saved are as they were.
TEST_F(EditorControllerTest, ALongUndoIsStyledAtItsEndsAtOnceAndTheRestInSlices)
{
    QList<Paragraph> paragraphs {para(BlockKind::title, u"Long"_s)};
    qsizetype size = 0;
    for (int i = 0; size < OpenNote::restyleSlice * 3; ++i) {
        paragraphs << para(
            i % 5 == 0 ? BlockKind::heading : BlockKind::body, u"Paragraph %1 of words."_s.arg(i));
        size += paragraphs.last().text().size() + 1;
    }
    const RichDocument original = doc(paragraphs);
    load(u"a"_s, original, false);
    const NoteTextStorage& text = note(u"a"_s).text();
    EditingEngine& engine = view().engine();
    const QString shown = text.string();
    const auto fontAt = [&](qsizetype index) { return fontIn(text, index); };
    const auto styled = [&] { return restyledWhole(text); };
    const auto styledWhole = [&] { return styled() == text.attributedString(); };
    const qsizetype middle = shown.size() / 2;
    const QFont before = fontAt(middle);

    engine.selectAll();
    const TextRange all = engine.selectedRange();
    engine.deleteBackward();
    scheduler.runPending();
    Theme::setScale(1.2);
    controller->applyTypography();
    scheduler.runPending();
    engine.undo();
    EXPECT_EQ(text.string(), shown);
    const AttributedString whole = styled();
    for (const qsizetype at : {qsizetype(1), shown.size() - 2})
        EXPECT_EQ(fontAt(at), whole.attributes(at).value(Keys::font).value<QFont>())
            << "styled at once: " << at;
    EXPECT_NE(whole.attributes(middle).value(Keys::font).value<QFont>(), before);
    EXPECT_EQ(fontAt(middle), before) << "the middle waits for its slice";

    // Between two slices, typing in the middle and a cut across where the slices are.
    scheduler.post(Scheduler::Context::unowned(), [&] {
        engine.setSelectedRange({middle, 0});
        engine.insertTyped(u"x"_s);
        engine.setSelectedRange({OpenNote::restyleSlice / 2, OpenNote::restyleSlice});
        engine.deleteBackward();
    });
    scheduler.runPending();
    EXPECT_TRUE(styledWhole());
    for (int i = 0; i < 2; ++i)
        engine.undo();
    scheduler.runPending();
    EXPECT_EQ(text.string(), shown);
    EXPECT_TRUE(styledWhole());

    // Deleted, redone and undone again, the text and what is written are the note's.
    engine.selectAll();
    engine.deleteBackward();
    engine.undo();
    engine.redo();
    EXPECT_EQ(text.string(), u"\n"_s);
    engine.undo();
    EXPECT_EQ(engine.selectedRange(), all);
    scheduler.advance(3);
    settleWork();
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(saves.back().doc, original);
    EXPECT_TRUE(styledWhole());
    Theme::setScale(1.0);
}

TEST_F(EditorControllerTest, KeysRightAfterOpeningANoteAgainReplaceNothingThatWasSelected)
{
    const RichDocument note = doc({para(BlockKind::title, u"Groceries"_s),
        para(BlockKind::body, u"milk and eggs"_s), Paragraph::rule(), para(BlockKind::body, u"bread"_s)});
    const struct {
        const char* what;
        TextRange left;
        Qt::Key key;
        QString shown;
    } cases[] = {
        {"Return after words selected in the title", {0, 9}, Qt::Key_Return,
            u"Groceries\n\nmilk and eggs\n\uFFFC\nbread\n"_s},
        {"Backspace after words selected in the body", {19, 3}, Qt::Key_Backspace,
            u"Groceries\nmilk and egs\n\uFFFC\nbread\n"_s},
        // Ending just before a divider, the caret goes past it rather than pick it.
        {"a letter after a selection up to a divider", {10, 14}, Qt::Key_X,
            u"Groceries\nmilk and eggs\n\uFFFC\nxbread\n"_s},
    };
    for (const auto& c : cases) {
        load(u"a"_s, note, false);
        view().engine().setSelectedRange(c.left);
        ASSERT_EQ(view().engine().selectedRange(), c.left) << c.what;
        load(u"b"_s, titledNote(u"Other"_s), false);
        load(u"a"_s, note, true);
        EXPECT_EQ(view().engine().selectedRange().length, 0) << c.what;
        key(c.key, {}, c.key == Qt::Key_X ? u"x"_s : QString());
        EXPECT_EQ(shown(), c.shown) << c.what;
        load(u"b"_s, titledNote(u"Other"_s), false);
        controller->forget(u"a"_s);
    }
}

TEST_F(EditorControllerTest, ADeletionThatLeavesTheCaretOnADividerPicksTheDivider)
{
    // Two dividers: the first one's line break and the second one's
    // character go, which leaves one divider with the caret inside its line.
    load(u"a"_s,
        doc({para(BlockKind::body, u"a"_s), Paragraph::rule(), Paragraph::rule(),
            para(BlockKind::body, QString())}),
        true);
    view().engine().setSelectedRange({3, 2});
    key(Qt::Key_Delete);
    EXPECT_EQ(shown(), u"a\n\uFFFC\n\n"_s);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {2, 1}));
    key(Qt::Key_Delete);
    EXPECT_EQ(shown(), u"a\n\n"_s);
}

TEST_F(EditorControllerTest, AtMostThreeHundredNotesAreRemembered)
{
    for (int i = 0; i <= 301; ++i)
        load(QString::number(i), titledNote(u"Note"_s), false);
    // 0…300 were left; the first to be stored went.
    EXPECT_EQ(controller->rememberedCount(), EditorController::rememberedLimit);
    EXPECT_FALSE(controller->remembered(u"0"_s));
    EXPECT_TRUE(controller->remembered(u"1"_s));
    EXPECT_TRUE(controller->remembered(u"300"_s));
    controller->forget(u"300"_s);
    EXPECT_FALSE(controller->remembered(u"300"_s));
}

TEST_F(EditorControllerTest, ReloadReplacesOnlyACleanShownNote)
{
    load(u"a"_s, titledNote(u"Title"_s, u"A long body of text"_s), false);
    view().engine().setSelectedRange({8, 10});

    reload(u"a"_s, titledNote(u"Title"_s, u"A long body of text"_s));
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {8, 10}));
    reload(u"b"_s, titledNote(u"Other"_s));
    EXPECT_EQ(shown(), u"Title\nA long body of text\n"_s);

    reload(u"a"_s, titledNote(u"Ti"_s));
    EXPECT_EQ(shown(), u"Ti\n"_s);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {2, 0}));
    EXPECT_TRUE(saves.empty());

    type(u"x"_s);
    reload(u"a"_s, titledNote(u"Newer"_s));
    EXPECT_EQ(shown(), u"Tix\n"_s);
}

// Another device's words come in before the caret, after it, and right at
// it: the caret and the selection stay by the text they were in, and what
// comes in at the caret goes after it, so typing goes on where it was.
TEST_F(EditorControllerTest, AReloadKeepsTheCaretByTheTextAroundIt)
{
    load(u"a"_s, titledNote(u"Title"_s, u"milk bread"_s), false);
    const struct {
        const char* name;
        TextRange before;
        RichDocument stored;
        TextRange after;
    } cases[] = {
        {"words before the caret", {10, 0}, titledNote(u"Title"_s, u"oat milk bread"_s), {14, 0}},
        {"words at the caret", {14, 0}, titledNote(u"Title"_s, u"oat milk, jam, bread"_s), {14, 0}},
        {"words after the selection", {10, 4}, titledNote(u"Title"_s, u"oat milk, jam, bread, tea"_s),
            {10, 4}},
        {"a paragraph above", {10, 4},
            doc({para(BlockKind::title, u"Title"_s), para(BlockKind::body, u"Eggs"_s),
                para(BlockKind::body, u"oat milk, jam, bread, tea"_s)}),
            {15, 4}},
        {"text right after the caret, in the word being typed", {36, 0},
            doc({para(BlockKind::title, u"Title"_s), para(BlockKind::body, u"Eggs"_s),
                para(BlockKind::body, u"oat milk, jam, bread, teacup"_s)}),
            {36, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view().engine().setSelectedRange(c.before);
        EXPECT_TRUE(reload(u"a"_s, c.stored));
        EXPECT_EQ(Codec::document(view().engine().textStorage().attributedString()), c.stored);
        EXPECT_EQ(view().engine().selectedRange(), c.after);
    }
    EXPECT_TRUE(saves.empty()) << "taking in is no edit";
}

TEST_F(EditorControllerTest, ReloadKnowsTheStoredVersionOfWhatWasSavedUntilTheTextChanges)
{
    // What the window model hands over: the stored body read afresh.
    const auto stored = [](const RichDocument& doc) { return RichDocument::decode(doc.encoded()); };
    load(u"a"_s, titledNote(u"Title"_s, u"Body"_s), false);
    view().engine().setSelectedRange({10, 0});
    type(u"!"_s);
    scheduler.advance(NotePause::quiet);
    ASSERT_EQ(saves.size(), 1u);
    const RichDocument saved = saves[0].doc;

    // The version just saved, and again after a restyle: nothing to do, undo kept.
    reload(u"a"_s, stored(saved));
    controller->applyTheme();
    reload(u"a"_s, stored(saved));
    EXPECT_EQ(shown(), u"Title\nBody!\n"_s);
    EXPECT_TRUE(view().engine().undoManager().canUndo());

    // A change that is no edit (one taken in): the stored version differs from the text.
    ASSERT_TRUE(note(u"a"_s).takeIn(titledNote(u"New Title"_s, u"Body!"_s)));
    reload(u"a"_s, stored(saved));
    EXPECT_EQ(shown(), u"Title\nBody!\n"_s);
    EXPECT_FALSE(view().engine().undoManager().canUndo());
}

// A face chosen on an empty line is written nowhere while the line has no
// text (a note file has no place for it), and stays on the line through the
// note's save and the stored version coming back; text typed there keeps it.
TEST_F(EditorControllerTest, AFaceChosenOnAnEmptyLineStaysThroughItsSave)
{
    const auto faceAt = [this](qsizetype at) {
        return Variants::stringOf(view().engine().textStorage().attributes(at).value(Keys::typeface));
    };
    load(u"a"_s, titledNote(u"Title"_s, u""_s), false);
    view().engine().setSelectedRange({6, 0});
    view().formatter().chooseTypeface(Typeface::caveat);
    scheduler.advance(NotePause::quiet);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].doc, titledNote(u"Title"_s, u""_s));
    EXPECT_TRUE(reload(u"a"_s, RichDocument::decode(saves[0].doc.encoded())));
    EXPECT_EQ(faceAt(6), u"caveat"_s);

    view().engine().setSelectedRange({0, 0});
    view().engine().setSelectedRange({6, 0});
    type(u"x"_s);
    scheduler.advance(NotePause::quiet);
    ASSERT_EQ(saves.size(), 2u);
    ASSERT_EQ(saves[1].doc.paragraphs.size(), 2);
    EXPECT_EQ(saves[1].doc.paragraphs[1].runs.value(0).typeface(), u"caveat"_s);
}

TEST_F(EditorControllerTest, UnloadSavesAndLeavesAnEmptyReadOnlyEditor)
{
    load(u"a"_s, titledNote(u"Title"_s), false);
    EXPECT_TRUE(controller->format().hasNote());
    view().engine().setSelectedRange({5, 0});
    type(u"!"_s);
    unload();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(shown(), u"\n"_s);
    EXPECT_FALSE(view().engine().isEditable());
    EXPECT_FALSE(controller->format().hasNote());
    EXPECT_FALSE(controller->currentID());
    EXPECT_TRUE(controller->remembered(u"a"_s));
}

TEST_F(EditorControllerTest, AShowCancelsAPendingHide)
{
    controller->setVisible(false, 0.45);
    scheduler.advance(0.2);
    controller->setVisible(true, 0);
    scheduler.advance(1);
    EXPECT_TRUE(view().isVisible());
    controller->setVisible(false, 0.45);
    scheduler.advance(0.44);
    EXPECT_TRUE(view().isVisible());
    scheduler.advance(0.02);
    EXPECT_FALSE(view().isVisible());
}

// MARK: Paragraph ends inside a run

TEST_F(EditorControllerTest, AParagraphEndInsideARunLoadsAndSavesUnchanged)
{
    for (const QString& inside : {u"\u2029"_s, u"\r"_s, u"\n"_s, u"\r\n"_s}) {
        SCOPED_TRACE(inside.toUtf8().toHex().toStdString());
        Paragraph marked
            = para(BlockKind::bullet, QList<velto::Run> {velto::Run(u"one"_s + inside + u"two"_s)});
        marked.runs.append(velto::Run(u"bold"_s));
        marked.runs.back().bold = true;
        const RichDocument note = doc({para(BlockKind::title, u"T"_s), marked});
        EXPECT_EQ(Codec::document(Codec::attributed(note)), note);

        unload();
        saves.clear();
        load(u"a"_s, note, false);
        EXPECT_EQ(shown().count(u'\n'), 2);
        view().engine().setSelectedRange({1, 0});
        type(u"!"_s);
        controller->flush();
        ASSERT_EQ(saves.size(), 1u);
        RichDocument expected = note;
        expected.paragraphs[0].runs[0].text = u"T!"_s;
        EXPECT_EQ(saves[0].doc, expected);
    }
}

// MARK: Selection rules

TEST_F(EditorControllerTest, ArrowsStepOverObjectsAndOntoNeighbouringOnes)
{
    // "ab\n" 0-2, rule 3-4, rule 5-6, "cd\n" 7-9.
    load(u"a"_s,
        doc({para(BlockKind::body, u"ab"_s), Paragraph::rule(), Paragraph::rule(),
            para(BlockKind::body, u"cd"_s)}),
        false);
    struct Step {
        TextRange from;
        Qt::Key key;
        TextRange expected;
    };
    const Step steps[] = {
        {{2, 0}, Qt::Key_Right, {3, 1}}, // onto the first divider
        {{3, 1}, Qt::Key_Right, {5, 1}}, // off it onto the next one, which is picked
        {{5, 1}, Qt::Key_Right, {7, 0}}, // off the last one into the text
        {{7, 0}, Qt::Key_Left, {5, 1}},
        {{5, 1}, Qt::Key_Left, {3, 1}},
        {{3, 1}, Qt::Key_Left, {2, 0}},
    };
    for (const Step& step : steps) {
        view().engine().setSelectedRange(step.from);
        key(step.key);
        EXPECT_EQ(view().engine().selectedRange(), step.expected) << step.from;
    }
    // A caret put inside an object's paragraph picks the object.
    view().engine().setSelectedRange({4, 0});
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {3, 1}));
    // The caret never rests after the final newline.
    view().engine().setSelectedRange({8, 0});
    key(Qt::Key_Down);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {9, 0}));
    view().engine().setSelectedRange({10, 0});
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {9, 0}));
}

TEST_F(EditorControllerTest, AnObjectFirstInTheNoteStaysPickedOnLeft)
{
    load(u"a"_s, doc({Paragraph::rule(), para(BlockKind::body, u"x"_s)}), false);
    view().engine().setSelectedRange({0, 1});
    key(Qt::Key_Left);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {0, 1}));
}

TEST_F(EditorControllerTest, TypingAfterALinkDoesNotExtendIt)
{
    velto::Run linked(u"site"_s);
    linked.setLink(u"https://example.org"_s);
    load(u"a"_s,
        doc({para(BlockKind::title, QList<velto::Run> {velto::Run(u"go "_s), linked, velto::Run(u" on"_s)})}),
        false);
    view().engine().setSelectedRange({7, 0});
    type(u"x"_s);
    EXPECT_FALSE(view().engine().link(7));
    view().engine().setSelectedRange({5, 0});
    type(u"y"_s);
    EXPECT_TRUE(view().engine().link(5));
}

TEST_F(EditorControllerTest, LinksOpenOnlyForKnownSchemes)
{
    QList<QUrl> opened;
    QStringList joined;
    controller->openURL = [&](const QUrl& url) { opened << url; };
    QObject::connect(
        controller.get(), &WindowEditor::joinLinkClicked, [&](const QString& code) { joined << code; });
    const Invite invite(QByteArray(32, 'e'), QByteArray(10, 's'));
    struct Case {
        QString link;
        bool handled;
        bool opens;
    };
    const Case cases[] = {
        {u"https://example.org/a?b"_s, true, true},
        {u"http://example.org"_s, true, true},
        {u"mailto:al@example.org"_s, true, true},
        {invite.appLink(), true, false},
        {u"velto://join/nonsense"_s, false, false},
        {u"file:///etc/passwd"_s, false, false},
        {u"javascript:alert(1)"_s, false, false},
        {u"ftp://example.org"_s, false, false},
        {u"not a link"_s, false, false},
    };
    for (const Case& c : cases) {
        opened.clear();
        EXPECT_EQ(controller->openLink(c.link), c.handled) << c.link.toStdString();
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.link.toStdString();
    }
    EXPECT_EQ(joined, QStringList {invite.code()});
}

TEST_F(EditorControllerTest, AnObjectDeletedFromTheBarReachesTheWindowWithItsUndo)
{
    std::function<void()> undo;
    QObject::connect(controller.get(), &WindowEditor::objectRemoved,
        [&](const std::function<void()>& given) { undo = given; });
    bool undone = false;
    Q_EMIT view().objects().objectRemoved([&] { undone = true; });
    ASSERT_TRUE(undo);
    undo();
    EXPECT_TRUE(undone);
}

// MARK: Changes from others

TEST_F(EditorControllerTest, RemoteChangesMoveCaretsAndAreNotEchoed)
{
    // What a live session would send: every change but a remote one or a restyle.
    struct Sent final : TextStorage::Client {
        QList<Delta> changes;
        void editsProcessed(const TextStorage& text) override
        {
            using Kind = TextStorage::Change::Kind;
            if (text.change().kind != Kind::remote && text.change().kind != Kind::restyled)
                changes << static_cast<const NoteTextStorage&>(text).delta();
        }
    } sent;
    load(u"a"_s, titledNote(u"Hello world"_s), false);
    const NoteTextStorage& text = view().engine().textStorage();
    text.registerClient(sent);
    RemoteCursor peer;
    peer.peerID = u"p"_s;
    peer.location = 5;
    view().remoteCarets().setCursors({peer});
    view().engine().setSelectedRange({5, 0});

    // Inserted exactly at the caret: ours stays before the text. The peer's
    // caret stays as given until the live side hands it over moved.
    note(u"a"_s).sessionText().applyRemote(Delta().retain(5).insert(u"XY"_s), u"p"_s);
    EXPECT_EQ(shown(), u"HelloXY world\n"_s);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {5, 0}));
    EXPECT_EQ(view().remoteCarets().cursors()[0].location, 5);

    // Removing the selected text leaves a caret where it was.
    view().engine().setSelectedRange({5, 3});
    note(u"a"_s).sessionText().applyRemote(Delta().retain(4).remove(6), u"p"_s);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {4, 0}));

    // Shortened below the caret: just before the final newline.
    view().engine().setSelectedRange({6, 0});
    note(u"a"_s).sessionText().applyRemote(Delta().retain(2).remove(5), u"p"_s);
    EXPECT_EQ(shown(), u"He\n"_s);
    EXPECT_EQ(view().engine().selectedRange(), (TextRange {2, 0}));

    EXPECT_TRUE(sent.changes.isEmpty());
    view().engine().undo();
    EXPECT_EQ(shown(), u"He\n"_s);
    // Others' changes are the note's to write, at its pause, as typing is.
    scheduler.advance(NotePause::quiet);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].doc, titledNote(u"He"_s));

    type(u"y"_s);
    EXPECT_EQ(sent.changes.size(), 1);
    text.unregisterClient(sent);
}

// MARK: Word counts

TEST(EditorWordsTest, CountsSegmentsWithLettersDigitsOrIdeographs)
{
    const std::pair<QString, qint64> cases[] = {
        {u"Hello, world!"_s, 2},
        {u"don\u2019t stop"_s, 2},
        {u"3.5 kg"_s, 2},
        {u"\uFFFC\n"_s, 0},
        {u""_s, 0},
        {u"  \n\t "_s, 0},
        {u"مرحبا بالعالم"_s, 2},
    };
    for (const auto& [chars, expected] : cases)
        EXPECT_EQ(EditorController::words(chars, {0, chars.size()}), expected) << chars.toStdString();
    EXPECT_EQ(EditorController::words(u"one two three"_s, {4, 3}), 1);
}

TEST_F(EditorControllerTest, WordCountsFollowLoadEditsAndSelection)
{
    load(u"a"_s, titledNote(u"Two words"_s, u"and three more"_s), false);
    EXPECT_EQ(controller->format().words(), 5);
    view().engine().setSelectedRange({0, 9});
    EXPECT_EQ(controller->format().selectedWords(), 2);
    view().engine().setSelectedRange({3, 1});
    EXPECT_EQ(controller->format().selectedWords(), 0);
    view().engine().setSelectedRange({9, 0});
    EXPECT_EQ(controller->format().selectedWords(), 0);
    type(u" more"_s);
    scheduler.advance(0.29);
    EXPECT_EQ(controller->format().words(), 5);
    scheduler.advance(0.02);
    EXPECT_EQ(controller->format().words(), 6);
}

TEST_F(EditorControllerTest, SteadyTypingIsSavedAndCountedAtLeastEveryTwoSeconds)
{
    load(u"a"_s, titledNote(u"T"_s), false);
    view().engine().setSelectedRange({1, 0});
    std::vector<double> counted;
    QObject::connect(
        controller.get(), &WindowEditor::wordCountsChanged, [&] { counted.push_back(scheduler.now()); });
    // A key every 0.1 s for 10 s, never pausing long enough for the quiet-period save.
    const double start = scheduler.now();
    for (int i = 0; i < 100; ++i) {
        type(i % 2 ? u" "_s : u"w"_s);
        scheduler.advance(0.1);
    }
    const double end = scheduler.now();
    const auto everyTwoSeconds = [&](const std::vector<double>& times, const char* what) {
        double last = start;
        for (double at : times) {
            if (at > end)
                break;
            EXPECT_LE(at - last, EditorController::maxDelay + 1e-6) << what << " at " << at;
            last = at;
        }
        EXPECT_LE(end - last, EditorController::maxDelay + 1e-6) << what << " last at " << last;
    };
    std::vector<double> saved;
    for (const Saved& save : saves) {
        saved.push_back(save.at);
        // What was typed until then.
        EXPECT_EQ(save.doc, titledNote(save.shown.chopped(1)));
    }
    everyTwoSeconds(saved, "save");
    everyTwoSeconds(counted, "word count");

    // Once typing stops, the quiet-period save takes the rest, counted.
    saves.clear();
    scheduler.advance(NotePause::quiet);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].shown, u"T"_s + QString(u"w "_s).repeated(50) + u"\n"_s);
    EXPECT_EQ(controller->format().words(), 50);
    scheduler.advance(5);
    EXPECT_EQ(saves.size(), 1u);
}

// MARK: Long notes

// A note past the inline limit, so its word counts and saves after a pause
// are made on the worker: lists, bold, links and a line end inside a run.
RichDocument longNote()
{
    QList<Paragraph> paragraphs {para(BlockKind::title, u"Long note"_s)};
    const BlockKind kinds[] = {BlockKind::body, BlockKind::bullet, BlockKind::heading, BlockKind::check};
    for (int i = 0; i < 1100; ++i) {
        velto::Run plain(u"alpha beta gamma delta epsilon "_s);
        velto::Run bold(u"zeta eta\r\ntheta "_s);
        bold.bold = true;
        velto::Run linked(u"iota kappa"_s);
        linked.setLink(u"https://example.org"_s);
        Paragraph p = para(kinds[i % 4], QList<velto::Run> {plain, bold, linked});
        p.checked = i % 8 == 3;
        paragraphs << p;
        if (i % 50 == 0)
            paragraphs << Paragraph::rule();
    }
    return doc(paragraphs);
}

class EditorLongNoteTest : public EditorControllerTest {
protected:
    void SetUp() override
    {
        EditorControllerTest::SetUp();
        load(u"a"_s, longNote(), false);
        ASSERT_GT(shown().size(), 3 * EditorController::inlineLimit);
    }

    void settle() { settleWork(); }
    qint64 recount() { return EditorController::words(shown(), {0, shown().size()}); }
    RichDocument current() { return Codec::document(view().engine().textStorage().attributedString()); }
    // The caret just after the first occurrence of `text` from `from`.
    void caretAfter(const QString& text, qsizetype from = 0)
    {
        const qsizetype at = shown().indexOf(text, from);
        ASSERT_GE(at, 0) << text.toStdString();
        view().engine().setSelectedRange({at + text.size(), 0});
    }
};

TEST_F(EditorLongNoteTest, WordCountMatchesAFullRecountAfterEachEdit)
{
    EXPECT_EQ(controller->format().words(), recount());
    const auto counted = [&] {
        scheduler.advance(EditorController::countDelay);
        settle();
        return controller->format().words();
    };
    struct Edit {
        const char* name;
        // Where the edit starts: just after this, in the second half.
        QString after;
        qsizetype selected;
        // Typed, or else the key pressed.
        QString typed;
        Qt::Key key;
        // The change in words, where it is plain.
        std::optional<qint64> change;
    };
    const Edit edits[] = {
        {"words typed at a paragraph's end", u"kappa"_s, 0, u" one two"_s, {}, 2},
        {"a letter inside a word", u"gam"_s, 0, u"x"_s, {}, 0},
        {"a space splits a word", u"epsi"_s, 0, u" "_s, {}, 1},
        {"a deleted space joins two words", u"alpha"_s, 0, {}, Qt::Key_Delete, -1},
        {"a new line inside a word", u"del"_s, 0, {}, Qt::Key_Return, 1},
        {"a deletion across paragraphs", u"be"_s, 500, {}, Qt::Key_Backspace, std::nullopt},
        {"a selection typed over", u"ep"_s, 900, u"new words"_s, {}, std::nullopt},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        const qint64 before = controller->format().words();
        caretAfter(edit.after, shown().size() / 2);
        view().engine().setSelectedRange({view().engine().selectedRange().location, edit.selected});
        if (edit.typed.isEmpty())
            key(edit.key);
        else
            type(edit.typed);
        EXPECT_EQ(counted(), recount());
        if (edit.change) {
            EXPECT_EQ(controller->format().words() - before, *edit.change);
        }
    }

    note(u"a"_s).sessionText().applyRemote(
        Delta().retain(shown().size() / 2).insert(u" three more words "_s));
    scheduler.runPending();
    EXPECT_EQ(counted(), recount());
    // Short again: counted at once.
    view().engine().setSelectedRange({0, shown().size() - 1});
    type(u"just four short words"_s);
    EXPECT_EQ(counted(), 4);
}

TEST_F(EditorLongNoteTest, ALongSelectionIsCountedOffTheMainThreadAndOnlyTheNewestLands)
{
    const qint64 all = recount();
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(&view(), &selectAll);
    ASSERT_EQ(view().engine().selectedRange().length, shown().size());
    EXPECT_EQ(controller->format().selectedWords(), 0) << "not counted on the main thread";
    settle();
    EXPECT_EQ(controller->format().selectedWords(), all);

    // A short selection made before a long one's count lands keeps its own.
    view().engine().setSelectedRange({0, shown().size() / 2});
    view().engine().setSelectedRange({0, 20});
    const qint64 few = EditorController::words(shown(), {0, 20});
    EXPECT_EQ(controller->format().selectedWords(), few);
    settle();
    EXPECT_EQ(controller->format().selectedWords(), few);
}

TEST_F(EditorLongNoteTest, ACountOfTextLeftBehindNeverLands)
{
    caretAfter(u"kappa"_s);
    type(u" more"_s);
    scheduler.advance(EditorController::countDelay);
    // Counted, but not delivered before the next note is shown.
    ASSERT_TRUE(controller->waitForWorker(test::patienceMs));
    load(u"b"_s, titledNote(u"Three short words"_s), false);
    scheduler.runPending();
    EXPECT_EQ(controller->format().words(), 3);
}

TEST_F(EditorLongNoteTest, ASaveAfterAPauseHoldsTheTextAsItWas)
{
    caretAfter(u"kappa"_s);
    type(u"!"_s);
    const RichDocument typed = current();
    scheduler.advance(NotePause::quiet);
    EXPECT_TRUE(controller->isDirty());
    // Typing on while the save is made belongs to the next one.
    type(u"?"_s);
    settle();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].id, u"a"_s);
    EXPECT_EQ(saves[0].doc, typed);
    EXPECT_TRUE(controller->isDirty());
    scheduler.advance(NotePause::quiet);
    settle();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].doc, current());
    EXPECT_FALSE(controller->isDirty());
}

TEST_F(EditorLongNoteTest, WhatEndsTheNoteWaitsForTheSaveBeingMade)
{
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"flush", [&] { controller->flush(); }},
        {"another note", [&] { load(u"b"_s, titledNote(u"B"_s), false); }},
        {"unload", [&] { unload(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(u"a"_s, longNote(), false);
        saves.clear();
        caretAfter(u"kappa"_s);
        type(u"!"_s);
        const RichDocument typed = current();
        scheduler.advance(NotePause::quiet);
        c.act();
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].id, u"a"_s);
        EXPECT_EQ(saves[0].doc, typed);
        EXPECT_FALSE(controller->isDirty());
        settle();
        EXPECT_EQ(saves.size(), 1u);
    }
}

TEST_F(EditorLongNoteTest, AnOlderSaveNeverLandsAfterANewerOne)
{
    caretAfter(u"kappa"_s);
    type(u"1"_s);
    scheduler.advance(NotePause::quiet);
    // Made, but not yet delivered, when a newer text is flushed.
    ASSERT_TRUE(workersDone());
    type(u"2"_s);
    controller->flush();
    scheduler.runPending();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].doc, current());
    EXPECT_TRUE(saves[0].doc.paragraphs[1].text().endsWith(u"kappa12"_s));
}

TEST_F(EditorLongNoteTest, AReloadWaitsWhileASaveIsBeingMade)
{
    caretAfter(u"kappa"_s);
    type(u"!"_s);
    const QString typed = shown();
    scheduler.advance(NotePause::quiet);
    reload(u"a"_s, longNote());
    EXPECT_EQ(shown(), typed);
    settle();
    ASSERT_EQ(saves.size(), 1u);
    reload(u"a"_s, titledNote(u"Stored elsewhere"_s));
    EXPECT_EQ(shown(), u"Stored elsewhere\n"_s);
}

TEST_F(EditorLongNoteTest, ASaveMadeOnTheWorkerIsKnownWhenItComesBackStored)
{
    caretAfter(u"kappa"_s);
    type(u"!"_s);
    scheduler.advance(NotePause::quiet);
    settle();
    ASSERT_EQ(saves.size(), 1u);
    reload(u"a"_s, RichDocument::decode(saves[0].doc.encoded()));
    EXPECT_TRUE(view().engine().undoManager().canUndo()) << "not reloaded";
    EXPECT_EQ(current(), saves[0].doc);
}

TEST_F(EditorLongNoteTest, WorkOutlivingItsControllerAndNoteDoesNothing)
{
    caretAfter(u"kappa"_s);
    type(u"!"_s);
    scheduler.advance(NotePause::quiet);
    controller.reset();
    notes.clear();
    scheduler.runPending();
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// MARK: Format model

TEST_F(EditorControllerTest, TheFormatStateFollowsTheSelectionAndCommands)
{
    velto::Run bold(u"bold"_s);
    bold.bold = true;
    load(u"a"_s, doc({para(BlockKind::title, QList<velto::Run> {velto::Run(u"plain "_s), bold})}), false);
    view().engine().setSelectedRange({7, 2});
    EXPECT_TRUE(controller->format().state().bold);
    view().engine().setSelectedRange({1, 2});
    EXPECT_FALSE(controller->format().state().bold);
    view().formatter().toggle(InlineStyle::italic);
    EXPECT_TRUE(controller->format().state().italic);
}

// MARK: A long stored note

// One-letter paragraphs enough for several slices, with headings and bullets
// so that styling across the ends of slices shows.
RichDocument manyParagraphs()
{
    QList<Paragraph> paragraphs {para(BlockKind::title, u"Many"_s)};
    for (int i = 0; i < 80'000; ++i) {
        const BlockKind kind = i % 1000 == 0 ? BlockKind::heading
            : i % 7 < 3                      ? BlockKind::bullet
                                             : BlockKind::body;
        paragraphs << para(kind, QString(QChar(u'a' + i % 26)));
    }
    return doc(paragraphs);
}

class EditorArrivingTest : public EditorControllerTest, private TextStorage::Client {
protected:
    void SetUp() override
    {
        EditorControllerTest::SetUp();
        stored = manyParagraphs();
    }
    void TearDown() override { watch(nullptr); }

    void open()
    {
        loadStored(
            u"long"_s, [this] { return stored; }, false);
        // The batches the note's text takes.
        watch(note(u"long"_s).sessionText().shared());
        // As the window's model does right after.
        controller->setEditable(true);
    }
    // Held, so that a note closed meanwhile leaves it to let go of.
    void watch(std::shared_ptr<const NoteTextStorage> text)
    {
        if (m_watched)
            m_watched->unregisterClient(*this);
        m_watched = text;
        if (m_watched)
            m_watched->registerClient(*this);
    }
    // Lets the worker read the note, then runs the slices.
    void settle() { settleWork(); }
    // The text of the note loaded at once, with `typed` typed at `caret`.
    AttributedString typedAtOnce(qsizetype caret, const QString& typed)
    {
        EditorController atOnce(scheduler, spelling);
        OpenNote whole(scheduler, u"long"_s, nullptr);
        whole.load(stored);
        atOnce.show(whole, false);
        atOnce.textView().engine().setSelectedRange({caret, 0});
        for (const QChar c : typed) {
            QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, {}, QString(c));
            QApplication::sendEvent(&atOnce.textView(), &event);
        }
        const AttributedString typedText = atOnce.textView().engine().textStorage().attributedString();
        atOnce.unload();
        return typedText;
    }
    // Runs once, between the first slice and the second, as an event would.
    std::function<void()> betweenSlices;

    RichDocument stored;
    std::vector<qsizetype> batches;

private:
    std::shared_ptr<const NoteTextStorage> m_watched;

    void editsProcessed(const TextStorage& storage) override
    {
        batches.push_back(storage.changeInLength());
        if (betweenSlices)
            scheduler.post(&view(), std::exchange(betweenSlices, {}));
    }
};

TEST_F(EditorArrivingTest, TheNoteComesInASliceAtATimeAndTakesWhatIsTypedMeanwhile)
{
    open();
    EXPECT_TRUE(controller->isArriving());
    EXPECT_FALSE(view().engine().isEditable());
    EXPECT_FALSE(note(u"long"_s).base());
    batches.clear();
    bool editable = false;
    betweenSlices = [&] {
        editable = view().engine().isEditable();
        type(u"Hi "_s);
    };
    settle();

    EXPECT_TRUE(editable);
    EXPECT_FALSE(controller->isArriving());
    // What was read is what the first write is merged over.
    ASSERT_TRUE(note(u"long"_s).base());
    EXPECT_EQ(*note(u"long"_s).base(), stored);
    // Each batch of the note's own text is at most a slice and the rest of a
    // paragraph, and it took several.
    const qsizetype whole = Codec::attributed(stored).length();
    qsizetype slices = 0;
    for (const qsizetype batch : batches) {
        EXPECT_LE(batch, OpenNote::loadSlice + 2);
        if (batch > 1)
            ++slices;
    }
    EXPECT_GE(slices, whole / OpenNote::loadSlice);

    // Styled and edited as if it had been loaded at once and typed into.
    const AttributedString expected = typedAtOnce(0, u"Hi "_s);
    EXPECT_TRUE(view().engine().textStorage().attributedString() == expected);

    // Saved once it is all in, whole.
    EXPECT_TRUE(saves.empty());
    scheduler.advance(1);
    settle();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.front().doc, Codec::document(expected));
    // Undo takes back what was typed, not the slices.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(), Codec::attributed(stored).string());
}

// A paragraph longer than two slices comes in pieces: what is typed into the
// piece in already stays where it was typed, and the note reads as if it
// had come in whole.
TEST_F(EditorArrivingTest, TypingIntoALongParagraphStillComingInLeavesItWhole)
{
    const qsizetype longest = 200'000;
    stored = doc({para(BlockKind::body, QString(longest, u'a')), para(BlockKind::body, u"end"_s)});
    const struct {
        const char* what;
        std::optional<qsizetype> at;
        QString typed;
    } cases[] = {
        {"near the start", 2, u"X"_s},
        {"at the end of the piece in", std::nullopt, u"YZ"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        qsizetype caret = 0;
        betweenSlices = [&] {
            ASSERT_EQ(shown().back(), u'\n');
            caret = c.at.value_or(shown().size() - 1);
            ASSERT_LT(caret, longest);
            view().engine().setSelectedRange({caret, 0});
            type(c.typed);
        };
        settle();
        ASSERT_FALSE(controller->isArriving());

        const QString text = shown();
        EXPECT_EQ(text.size(), longest + c.typed.size() + 5);
        EXPECT_EQ(text.count(u'\n'), 2);
        EXPECT_EQ(text.mid(caret, c.typed.size()), c.typed);
        EXPECT_EQ(view().engine().selectedRange(), TextRange(caret + c.typed.size(), 0));
        EXPECT_TRUE(view().engine().textStorage().attributedString() == typedAtOnce(caret, c.typed));
        scheduler.advance(1);
        settle();
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves.front().doc.paragraphs.size(), 2);
        // Undo takes back what was typed, not the pieces.
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(shown() == Codec::attributed(stored).string());
        unload();
        saves.clear();
    }
}

TEST_F(EditorArrivingTest, AFlushWhileItComesInSavesTheWholeNote)
{
    open();
    betweenSlices = [&] {
        view().engine().setSelectedRange({4, 0});
        type(u"!"_s);
        controller->flush();
    };
    settle();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves.front().doc, Codec::document(typedAtOnce(4, u"!"_s)));
    EXPECT_FALSE(controller->isArriving());
    scheduler.advance(1);
    EXPECT_EQ(saves.size(), 1u);
}

// Another window's editor opening the note while it comes in shows what is
// in and follows the rest; both edit that one text, written once.
TEST_F(EditorArrivingTest, ASecondEditorOpeningTheNoteFollowsItIn)
{
    open();
    OpenNote& note = this->note(u"long"_s);
    ASSERT_EQ(note.textState(), OpenNote::TextState::arriving);
    EditorController other(scheduler, spelling);
    other.show(note, false);
    EXPECT_TRUE(other.isArriving());
    EditingEngine& second = other.textView().engine();
    EXPECT_EQ(&second.textStorage(), &note.text());
    EXPECT_EQ(&view().engine().textStorage(), &note.text());

    settle();
    EXPECT_EQ(note.textState(), OpenNote::TextState::in);
    EXPECT_FALSE(controller->isArriving());
    EXPECT_FALSE(other.isArriving());
    EXPECT_EQ(shown(), Codec::attributed(stored).string());

    other.setEditable(true);
    second.setSelectedRange({4, 0});
    second.insertText(u"!"_s);
    EXPECT_EQ(shown().left(6), u"Many!\n"_s);
    scheduler.advance(1);
    settle();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].doc.paragraphs.size(), stored.paragraphs.size());
    EXPECT_EQ(saves[0].doc.paragraphs[0].text(), u"Many!"_s);
    other.unload();
}

TEST_F(EditorArrivingTest, ClosingBeforeItIsInLeavesTheEmptyEditor)
{
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "after it was read" : "while it is read");
        open();
        if (read)
            betweenSlices = [&] { unload(); };
        else
            unload();
        settle();
        EXPECT_FALSE(controller->isArriving());
        EXPECT_FALSE(controller->currentID());
        EXPECT_LE(shown().size(), 1);
        EXPECT_FALSE(view().engine().isEditable());
        EXPECT_TRUE(saves.empty());
    }
}

} // namespace
} // namespace velto
