/*
 * Checks searching in a window, from the keystroke that starts it to the note that Return opens.
 * Setting a text leaves the list as it is until the store's answer arrives. settle() runs that
 * background work and delivers it, so what a test asserts before settle() concerns the waiting
 * state, and after it the results.
 */
#include "ModelFixture.h"

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class WindowModelSearchTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        Store store(Store::defaultPath(switches.data), Store::defaultLibraryRoot(switches.data));
        // Takes title and preview from the parsed text, where note() alone would leave the id as
        // title. Ages set the unsearched order loose, filed, other; binned comes last despite its
        // age because it is trashed.
        const auto add = [&](const QString& id, const QString& text, std::optional<QString> folder,
                             bool trashed, int age) {
            NoteMeta meta = note(id, now->addSecs(-age), std::move(folder));
            if (trashed)
                meta.deleted = *now;
            const RichDocument doc = Markdown::parse(text, true);
            meta.title = doc.title();
            meta.preview = doc.preview();
            store.insert(meta, doc);
        };
        add(u"loose"_s, u"Shopping\n\napples and pears"_s, std::nullopt, false, 10);
        add(u"filed"_s, u"Apple pie\n\nbake it"_s, u"F"_s, false, 20);
        add(u"binned"_s, u"Old apples\n\ngone"_s, std::nullopt, true, 30);
        add(u"other"_s, u"Banana bread\n\nflour"_s, std::nullopt, false, 40);
        store.upsert(Folder {u"F"_s, u"Work"_s, 0, *now});
        store.flush();
        start();
    }
};

TEST_F(WindowModelSearchTest, ResultsKeepToTheScopeAndLeaveOutTheTrash)
{
    WindowModel& model = window();
    model.search().setText(u"apple"_s);
    EXPECT_EQ(model.list().visibleIDs(), QStringList({u"loose"_s, u"filed"_s, u"other"_s, u"binned"_s}));
    settle();
    EXPECT_EQ(sectionIDs(model), QStringList({u"results"_s}));
    // binned holds the word too but is in the trash. The set leaves the order of the two hits
    // open.
    EXPECT_EQ(QSet<QString>(model.list().visibleIDs().begin(), model.list().visibleIDs().end()),
        QSet<QString>({u"loose"_s, u"filed"_s}));
    EXPECT_TRUE(model.list().trashNotes().isEmpty());
    EXPECT_TRUE(model.search().snippets().contains(u"filed"_s));

    model.setSidebar(SidebarItem::folder(u"F"_s));
    EXPECT_EQ(model.search().text(), QString());
    // Changing the scope emptied the field, so the text has to be set again.
    model.search().setText(u"apple"_s);
    settle();
    EXPECT_EQ(model.list().visibleIDs(), QStringList({u"filed"_s}));

    // Nothing searchable: an empty list, not the whole scope.
    model.setSidebar(SidebarItem::all());
    model.search().setText(u"!!!"_s);
    settle();
    EXPECT_TRUE(model.list().visibleIDs().isEmpty());
    EXPECT_EQ(model.selection().selectedID(), std::nullopt);
}

TEST_F(WindowModelSearchTest, OnlyTheLatestTextsAnswerIsShown)
{
    WindowModel& model = window();
    model.search().setText(u"apple"_s);
    // Replaces a text whose answer is still due; if the answer to apple were shown, loose and
    // filed would be listed.
    model.search().setText(u"banana"_s);
    settle();
    EXPECT_EQ(model.list().visibleIDs(), QStringList({u"other"_s}));

    // Cleared before the answer came: the full list at once, and it stays.
    model.selection().setSelectedID(u"filed"_s);
    // Only loose has this word, so a late answer would cut the list from four notes to one.
    model.search().setText(u"pears"_s);
    model.search().setText(u"  \t"_s);
    EXPECT_FALSE(model.search().searching());
    EXPECT_EQ(model.list().visibleIDs().size(), 4);
    settle();
    EXPECT_EQ(model.list().visibleIDs().size(), 4);
    EXPECT_EQ(model.selection().selectedID(), u"filed"_s);

    // A line break is text, not blank.
    model.search().setText(u"\n"_s);
    EXPECT_TRUE(model.search().searching());
}

TEST_F(WindowModelSearchTest, TheOpenNoteStaysOnlyWhileItIsAmongTheResults)
{
    WindowModel& model = window();
    model.open(u"filed"_s);
    model.search().setText(u"apple"_s);
    settle();
    EXPECT_EQ(model.openID(), u"filed"_s);
    // Finds only other, so filed closes and the selection moves to the hit.
    model.search().setText(u"banana"_s);
    settle();
    EXPECT_EQ(model.openID(), std::nullopt);
    EXPECT_EQ(model.selection().selectedID(), u"other"_s);
}

TEST(WindowModelKeys, OnlyOnePrintableCharacterWithoutCommandKeysStartsASearch)
{
    struct Case {
        QString text;
        Qt::KeyboardModifiers modifiers;
        bool starts;
    };
    // Counts characters as a reader sees them, not UTF-16 units: e with a combining accent and the
    // emoji take two units each and still start a search, while ab does not. Shift and the keypad
    // are allowed; spaces, control characters, the private-use U+F700 and the line separator are
    // refused.
    const Case cases[] = {
        {u"a"_s, Qt::NoModifier, true},
        {u"A"_s, Qt::ShiftModifier, true},
        {u"é"_s, Qt::NoModifier, true},
        {u"e\u0301"_s, Qt::NoModifier, true},
        {u"😀"_s, Qt::NoModifier, true},
        {u"7"_s, Qt::KeypadModifier, true},
        {u"a"_s, Qt::ControlModifier, false},
        {u"a"_s, Qt::AltModifier, false},
        {u"a"_s, Qt::MetaModifier, false},
        {u" "_s, Qt::NoModifier, false},
        {u"\u00a0"_s, Qt::NoModifier, false},
        {u"\r"_s, Qt::NoModifier, false},
        {u"\t"_s, Qt::NoModifier, false},
        {u"\x1b"_s, Qt::NoModifier, false},
        {u"\uF700"_s, Qt::NoModifier, false},
        {u"\u2028"_s, Qt::NoModifier, false},
        {u"ab"_s, Qt::NoModifier, false},
        {QString(), Qt::NoModifier, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoteSearch::startsSearch(c.text, c.modifiers), c.starts) << c.text.toStdString();
}

TEST_F(WindowModelSearchTest, BeginningASearchFocusesTheFieldAndSelectsOnlyWhenNotTyping)
{
    WindowModel& model = window();
    model.search().begin(u"k"_s);
    EXPECT_TRUE(model.search().presented());
    EXPECT_EQ(model.search().text(), u"k"_s);
    // Selecting a letter just typed would let the next keystroke replace it, so begin selects the
    // text only when it is called without one. The token rises on both calls here, even with the
    // field already shown.
    EXPECT_FALSE(model.search().selectsAll());
    EXPECT_EQ(model.search().focusToken(), 1);

    model.search().begin(std::nullopt);
    EXPECT_EQ(model.search().text(), u"k"_s);
    EXPECT_TRUE(model.search().selectsAll());
    EXPECT_EQ(model.search().focusToken(), 2);
}

TEST_F(WindowModelSearchTest, ReturnBeforeTheAnswerOpensWhatTheSearchFinds)
{
    WindowModel& model = window();
    // While the store has not answered, the list still shows every note.
    model.search().setText(u"banana"_s);
    // The Return is kept until the answer arrives, then opens the note found.
    model.openFirstFound();
    EXPECT_EQ(model.openID(), std::nullopt);
    settle();
    EXPECT_EQ(model.openID(), u"other"_s);

    // A text typed after Return is not what it was meant for.
    model.closeNote();
    model.search().setText(u"pie"_s);
    model.openFirstFound();
    // Changing the text drops the waiting Return. Once the answer is there, the next Return opens
    // loose at once.
    model.search().setText(u"pears"_s);
    settle();
    EXPECT_EQ(model.openID(), std::nullopt);
    model.openFirstFound();
    EXPECT_EQ(model.openID(), u"loose"_s);
}

} // namespace
