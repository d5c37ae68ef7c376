#include "ModelFixture.h"

#include "app/Model/OpenNote.h"
#include "app/Model/OpenNotes.h"
#include "core/Codec.h"
#include "core/Markdown.h"

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class OpenNoteTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20))});
        start();
    }
    OpenNote* open(const QString& id) const { return app->openNotes().find(id); }
};

// What the window's editor types into the note's text is written by the
// note, half a second after the last edit and at least every two seconds
// while typing goes on; the note closes when the window leaves it.
TEST_F(OpenNoteTest, TheEditorWaitsForThePauseOfTheNoteItShows)
{
    WindowModel& model = window();
    RecordingEditor& editor = editorOf(model);
    model.open(u"A"_s);
    OpenNote* note = open(u"A"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(model.editorClient().note(), note);

    editor.type(Delta().retain(1).insert(u"x"_s));
    scheduler.advance(0.3);
    editor.type(Delta().retain(2).insert(u"y"_s));
    scheduler.advance(NotePause::quiet - 0.01);
    EXPECT_TRUE(editor.dirty());
    EXPECT_TRUE(note->pausing());
    scheduler.advance(0.02);
    EXPECT_FALSE(editor.dirty());
    EXPECT_FALSE(note->pausing());
    EXPECT_EQ(storedText(*app, u"A"_s), u"Axy"_s);

    double saved = scheduler.now();
    int saves = 0;
    QObject listener;
    QObject::connect(app.get(), &Application::textSaved, &listener, [&](const QString& id) {
        EXPECT_EQ(id, u"A"_s);
        EXPECT_LE(scheduler.now() - saved, NotePause::longest + 1e-6);
        saved = scheduler.now();
        ++saves;
    });
    for (int i = 0; i < 30; ++i) {
        editor.type(Delta().retain(1).insert(u"z"_s));
        scheduler.advance(0.2);
    }
    EXPECT_GE(saves, 2);
    QObject::disconnect(&listener, nullptr, nullptr, nullptr);

    model.open(u"B"_s);
    EXPECT_EQ(open(u"A"_s), nullptr);
    EXPECT_EQ(model.editorClient().note(), open(u"B"_s));
    EXPECT_EQ(storedText(*app, u"A"_s), u"A"_s + QString(30, u'z') + u"xy"_s);
    model.closeNote();
    EXPECT_EQ(open(u"B"_s), nullptr);
}

// A note without a writer is never written: neither typing nor another
// participant's change leaves a write waiting, and no document is made of it.
TEST_F(OpenNoteTest, ANoteWithoutAWriterLeavesNothingToWrite)
{
    OpenNote note(scheduler, u"live:guest"_s, {});
    NoteTextStorage::Batch(note.editing().storage, TextStorage::Change::Kind::typed, nullptr)
        .replace({0, 0}, u"typed"_s);
    note.sessionText().applyRemote(Delta().insert(u"x"_s), u"peer"_s);
    EXPECT_FALSE(note.unsaved());
    EXPECT_FALSE(note.pausing());
}

// A long note of short paragraphs takes a new look a few thousand paragraphs
// a turn, not a slice's worth of units: a million list items cost by the
// paragraph. It ends styled as a note opened afresh in that look.
TEST_F(OpenNoteTest, ALongListTakesANewLookAFewThousandParagraphsATurn)
{
    struct Slices final : TextStorage::Client {
        QList<TextRange> ranges;
        void editsProcessed(const TextStorage& storage) override
        {
            if (storage.change().kind == TextStorage::Change::Kind::restyled)
                ranges.append(storage.editedRange());
        }
    };
    QString markdown;
    while (markdown.size() <= OpenNote::restyleSlice * 2)
        markdown += u"- a\n"_s;
    OpenNote& note = app->openNotes().hold(u"C"_s, false);
    note.load(Markdown::parse(markdown, true));
    Slices slices;
    note.text().registerClient(slices);
    prefs().setTextScale(1.25);
    scheduler.runPending();
    note.text().unregisterClient(slices);

    const QString& text = note.text().string();
    const qsizetype paragraphs = text.count(u'\n') + 1;
    EXPECT_GE(slices.ranges.size(), paragraphs / OpenNote::restyleParagraphs);
    for (const TextRange range : slices.ranges)
        EXPECT_LE(
            QStringView(text).mid(range.location, range.length).count(u'\n'), OpenNote::restyleParagraphs);
    NoteTextStorage fresh;
    fresh.replaceAll(Codec::attributed(Codec::document(note.text().attributedString())),
        {TextStorage::Change::Kind::reloaded});
    EXPECT_EQ(note.text().attributedString(), fresh.attributedString());
}

// Every change of the look, the appearance included, restyles each open note
// once, whether a window shows it or not: its text then reads as it would
// opened afresh in that look, so no window is left drawing the old ink.
TEST_F(OpenNoteTest, EveryChangeOfTheLookRestylesEachOpenNoteOnce)
{
    struct Restyles final : TextStorage::Client {
        int count = 0;
        void editsProcessed(const TextStorage& storage) override
        {
            count += storage.change().kind == TextStorage::Change::Kind::restyled ? 1 : 0;
        }
    };
    WindowModel& model = window();
    model.open(u"A"_s);
    OpenNote& shown = *open(u"A"_s);
    OpenNote& alone = app->openNotes().hold(u"C"_s, false);
    alone.load(Markdown::parse(u"Groceries\n\n> milk, eggs\n\n- bread"_s, true));
    Restyles shownRestyles, aloneRestyles;
    shown.text().registerClient(shownRestyles);
    alone.text().registerClient(aloneRestyles);
    const auto asOpenedNow = [](const OpenNote& note) {
        NoteTextStorage fresh;
        fresh.replaceAll(Codec::attributed(Codec::document(note.text().attributedString())),
            {TextStorage::Change::Kind::reloaded});
        return fresh.attributedString();
    };

    bool desktopDark = false;
    prefs().desktopPrefersDark = [&] { return std::optional(desktopDark); };
    // The paper's grain is drawn behind the text, never styled into it.
    const struct {
        const char* what;
        std::function<void()> change;
        int restyles;
    } cases[] = {
        {"dark", [&] { prefs().setAppearance(AppearanceMode::dark); }, 1},
        {"palette", [&] { prefs().setPalette(PaletteName::sage); }, 1},
        {"paper grain", [&] { prefs().setGrain(Grain::rich); }, 0},
        {"text size", [&] { prefs().setTextScale(1.25); }, 1},
        {"typeface", [&] { prefs().setEditorFont(EditorFont::serif); }, 1},
        {"light", [&] { prefs().setAppearance(AppearanceMode::light); }, 1},
        {"automatic, then the desktop goes dark",
            [&] {
                prefs().setAppearance(AppearanceMode::system);
                desktopDark = true;
                prefs().applyAppearance();
            },
            1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shownRestyles.count = aloneRestyles.count = 0;
        c.change();
        EXPECT_EQ(shownRestyles.count, c.restyles);
        EXPECT_EQ(aloneRestyles.count, c.restyles);
        EXPECT_EQ(shown.text().attributedString(), asOpenedNow(shown));
        EXPECT_EQ(alone.text().attributedString(), asOpenedNow(alone));
    }
    shown.text().unregisterClient(shownRestyles);
    alone.text().unregisterClient(aloneRestyles);
    app->openNotes().release(u"C"_s);
}

} // namespace
