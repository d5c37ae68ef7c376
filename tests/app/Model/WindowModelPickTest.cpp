/*
 * Checks how a window's list is sorted by hand and how several of its notes are picked. An order
 * value lives both in the app's index and in the store, so the fixture writes the two together and
 * reads them apart, and the tests compare both. commitHandOrder takes the moved note and the
 * wanted sequence, and the toast it shows carries the undo. The pick test is one running sequence:
 * a step starts from the picks, anchor and selection the step before it left.
 */
#include "ModelFixture.h"

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

using Orders = QHash<QString, std::optional<double>>;

class WindowModelPickTest : public ::testing::Test, public ModelFixture {
protected:
    // Ages count back from the fixed clock and give the list P, A, B, C, T, U: the pinned note,
    // the live ones from newest to oldest, then the trash. T was both deleted and modified after
    // U, so the two dates agree on their order.
    void SetUp() override
    {
        NoteMeta pinned = note(u"P"_s, now->addSecs(-5));
        pinned.pinned = true;
        NoteMeta trashed = note(u"T"_s, now->addSecs(-50));
        trashed.deleted = now->addSecs(-5);
        NoteMeta trashed2 = note(u"U"_s, now->addSecs(-60));
        trashed2.deleted = now->addSecs(-6);
        seed({pinned, note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20)),
            note(u"C"_s, now->addSecs(-30)), trashed, trashed2});
        start();
    }
    // Sets the whole state, not a change to it: an id missing from orders yields an empty optional
    // from value(), so its old number is wiped. That lets a case start without the numbers of the
    // case before.
    void setOrders(const Orders& orders)
    {
        app->index().modifyNotes([&](QHash<QString, NoteMeta>& index) {
            for (auto it = index.begin(); it != index.end(); ++it)
                it->order = orders.value(it.key());
        });
        QHash<QString, std::optional<double>> all;
        for (const QString& id : app->index().notes().keys())
            all.insert(id, orders.value(id));
        app->store().setOrder(all);
    }
    Orders orders()
    {
        Orders result;
        for (const NoteMeta& meta : app->index().notes())
            result.insert(meta.id, meta.order);
        return result;
    }
    Orders storedOrders()
    {
        app->store().flush();
        Orders result;
        for (const NoteMeta& meta : app->store().allNotes())
            result.insert(meta.id, meta.order);
        return result;
    }
};

TEST_F(WindowModelPickTest, HandOrderPlacesTheMovedNoteBetweenItsNeighboursOrNumbersItsGroupAgain)
{
    WindowModel& model = window();
    ASSERT_EQ(model.list().visibleIDs(), QStringList({u"P"_s, u"A"_s, u"B"_s, u"C"_s, u"T"_s, u"U"_s}));
    // before is the full starting state, while after holds just the values to lay over it. A note
    // in neither is expected to have no value.
    struct Case {
        const char* name;
        Orders before;
        QString moved;
        QStringList ids;
        Orders after;
    };
    const Orders abc {{u"A"_s, 1.0}, {u"B"_s, 2.0}, {u"C"_s, 3.0}};
    // Between 1.0 and 2.0 a note gets 1.5, ahead of 1.0 it gets 0.0 and behind 3.0 it gets 4.0;
    // its neighbours keep their numbers. A gap of 5e-10 is too small to split and one of 2e-9 is
    // not, so the limit lies between them. Too small a gap, or a member with no value, numbers the
    // group from 1.0 in the new sequence. P is the only pinned note, so it has no neighbour and
    // gets 0.0. With T skipped, C still lands between A and B.
    const Case cases[] = {
        {"first drag numbers the group", {}, u"B"_s, {u"P"_s, u"B"_s, u"A"_s, u"C"_s},
            {{u"B"_s, 1.0}, {u"A"_s, 2.0}, {u"C"_s, 3.0}}},
        {"between two neighbours", abc, u"C"_s, {u"P"_s, u"A"_s, u"C"_s, u"B"_s},
            {{u"A"_s, 1.0}, {u"C"_s, 1.5}, {u"B"_s, 2.0}}},
        {"to the first place", abc, u"C"_s, {u"C"_s, u"A"_s, u"B"_s},
            {{u"A"_s, 1.0}, {u"C"_s, 0.0}, {u"B"_s, 2.0}}},
        {"to the last place", abc, u"A"_s, {u"B"_s, u"C"_s, u"A"_s},
            {{u"A"_s, 4.0}, {u"B"_s, 2.0}, {u"C"_s, 3.0}}},
        {"neighbours too close", {{u"A"_s, 5.0}, {u"B"_s, 5.0 + 5e-10}, {u"C"_s, 9.0}}, u"C"_s,
            {u"A"_s, u"C"_s, u"B"_s}, {{u"A"_s, 1.0}, {u"C"_s, 2.0}, {u"B"_s, 3.0}}},
        {"neighbours just far enough", {{u"A"_s, 5.0}, {u"B"_s, 5.0 + 2e-9}, {u"C"_s, 9.0}}, u"C"_s,
            {u"A"_s, u"C"_s, u"B"_s},
            {{u"A"_s, 5.0}, {u"C"_s, HandOrder::between(5.0, 5.0 + 2e-9)}, {u"B"_s, 5.0 + 2e-9}}},
        {"another member without a value", {{u"A"_s, 1.0}, {u"B"_s, 2.0}}, u"A"_s, {u"B"_s, u"A"_s, u"C"_s},
            {{u"B"_s, 1.0}, {u"A"_s, 2.0}, {u"C"_s, 3.0}}},
        {"a pinned note is ordered among the pinned only", abc, u"P"_s, {u"A"_s, u"P"_s, u"B"_s, u"C"_s},
            {{u"P"_s, 0.0}, {u"A"_s, 1.0}, {u"B"_s, 2.0}, {u"C"_s, 3.0}}},
        {"trashed notes take no part", abc, u"C"_s, {u"A"_s, u"T"_s, u"C"_s, u"B"_s},
            {{u"A"_s, 1.0}, {u"C"_s, 1.5}, {u"B"_s, 2.0}}},
    };
    for (const Case& c : cases) {
        // These calls undo what the last case left: values, custom mode and toast. With the old
        // toast still up, the toast check below would pass even if the commit had shown none.
        setOrders(c.before);
        model.setSortMode(SortMode::recent);
        model.list().setHandSortDraft(true);
        model.dismissToast();
        model.commitHandOrder(c.moved, c.ids);
        Orders expected = c.before;
        for (auto it = c.after.cbegin(); it != c.after.cend(); ++it)
            expected.insert(it.key(), it.value());
        for (const QString& id : app->index().notes().keys()) {
            // Doubles are compared exactly. That works because 1.5 and the whole numbers have
            // exact binary forms, and the narrow case calls HandOrder::between itself instead of
            // spelling out the result.
            EXPECT_EQ(orders().value(id), expected.value(id)) << c.name << " " << id.toStdString();
            EXPECT_EQ(storedOrders().value(id), expected.value(id)) << c.name << " " << id.toStdString();
        }
        EXPECT_EQ(model.list().sortMode(), SortMode::custom) << c.name;
        EXPECT_FALSE(model.list().handSortDraft()) << c.name;
        ASSERT_TRUE(model.toast()) << c.name;
        EXPECT_EQ(model.toast()->message, u"Sorted by hand"_s);
        EXPECT_EQ(model.toast()->actionTitle, u"Undo"_s);
    }

    // A moved note missing from the list, or in the trash, changes nothing.
    setOrders({});
    model.setSortMode(SortMode::recent);
    model.dismissToast();
    model.commitHandOrder(u"A"_s, {u"B"_s, u"C"_s});
    model.commitHandOrder(u"T"_s, {u"T"_s, u"A"_s, u"B"_s});
    model.commitHandOrder(u"gone"_s, {u"gone"_s, u"A"_s});
    EXPECT_FALSE(model.toast());
    EXPECT_EQ(model.list().sortMode(), SortMode::recent);
    EXPECT_EQ(storedOrders().value(u"A"_s), std::nullopt);
}

TEST_F(WindowModelPickTest, UndoingAHandOrderPutsBackEveryValueAndTheSortMode)
{
    WindowModel& model = window();
    // No note has a value yet, so this numbers the group: C 1.0, A 2.0, B 3.0. P is pinned and
    // gets none.
    model.commitHandOrder(u"C"_s, {u"P"_s, u"C"_s, u"A"_s, u"B"_s});
    EXPECT_EQ(model.list().visibleIDs(), QStringList({u"P"_s, u"C"_s, u"A"_s, u"B"_s, u"T"_s, u"U"_s}));
    model.toast()->action();
    EXPECT_EQ(model.list().sortMode(), SortMode::recent);
    EXPECT_EQ(model.list().visibleIDs(), QStringList({u"P"_s, u"A"_s, u"B"_s, u"C"_s, u"T"_s, u"U"_s}));
    EXPECT_EQ(orders(),
        Orders({{u"P"_s, {}}, {u"A"_s, {}}, {u"B"_s, {}}, {u"C"_s, {}}, {u"T"_s, {}}, {u"U"_s, {}}}));
    EXPECT_EQ(storedOrders(), orders());

    // A member deleted for good before the undo is skipped; the others get their values back.
    setOrders({{u"A"_s, 1.0}, {u"B"_s, 2.0}, {u"C"_s, 3.0}});
    // Custom is the mode before the commit this time, so the undo must return to it and not to
    // recent.
    model.setSortMode(SortMode::custom);
    model.commitHandOrder(u"A"_s, {u"B"_s, u"C"_s, u"A"_s});
    // A copy, so the undo can still be called whatever the two commands below do to the toast.
    const std::function<void()> undo = model.toast()->action;
    model.commands().trash(u"B"_s);
    model.commands().deletePermanently({u"B"_s});
    undo();
    EXPECT_FALSE(app->index().notes().contains(u"B"_s));
    EXPECT_EQ(orders().value(u"A"_s), 1.0);
    EXPECT_EQ(storedOrders().value(u"A"_s), 1.0);
    EXPECT_EQ(model.list().sortMode(), SortMode::custom);
}

TEST_F(WindowModelPickTest, PicksFollowTheListAndTheTrashState)
{
    WindowModel& model = window();
    // A new window selects a note by itself; without this the first step would have a selection to
    // extend from.
    model.selection().setSelectedID(std::nullopt);
    using Mode = NoteSelection::PickMode;
    struct Step {
        const char* name;
        std::function<void()> run;
        QSet<QString> picked;
        std::optional<QString> anchor;
        std::optional<QString> selected;
        bool pickMode;
    };
    // Extend works from the anchor and leaves it in place: with B as anchor, reaching C adds C,
    // and reaching P then adds P while C stays picked. Toggle moves the anchor to its note even
    // when it takes that note out. Setting or clearing the picks as a whole leaves the selection
    // alone, so U stays selected to the end.
    const Step steps[] = {
        {"extend with no anchor or selection picks the note",
            [&] { model.selection().pick(u"B"_s, Mode::extend); }, {u"B"_s}, std::nullopt, u"B"_s, false},
        {"toggle adds and anchors", [&] { model.selection().pick(u"A"_s, Mode::toggle); }, {u"A"_s, u"B"_s},
            u"A"_s, u"A"_s, false},
        {"toggle on a picked note takes it out but anchors it",
            [&] { model.selection().pick(u"B"_s, Mode::toggle); }, {u"A"_s}, u"B"_s, u"B"_s, false},
        {"extend down from the anchor", [&] { model.selection().pick(u"C"_s, Mode::extend); },
            {u"A"_s, u"B"_s, u"C"_s}, u"B"_s, u"C"_s, false},
        {"extend up unites and removes nothing", [&] { model.selection().pick(u"P"_s, Mode::extend); },
            {u"P"_s, u"A"_s, u"B"_s, u"C"_s}, u"B"_s, u"P"_s, false},
        {"extend into the trash adds only trashed notes",
            [&] { model.selection().pick(u"U"_s, Mode::extend); },
            {u"P"_s, u"A"_s, u"B"_s, u"C"_s, u"T"_s, u"U"_s}, u"B"_s, u"U"_s, false},
        {"an id not listed changes nothing", [&] { model.selection().pick(u"gone"_s, Mode::toggle); },
            {u"P"_s, u"A"_s, u"B"_s, u"C"_s, u"T"_s, u"U"_s}, u"B"_s, u"U"_s, false},
        {"clear leaves the selection", [&] { model.selection().clearPicked(); }, {}, std::nullopt, u"U"_s,
            false},
        {"the band keeps visible ids and anchors on one of them",
            [&] {
                model.selection().setPicked({u"C"_s, u"gone"_s});
            },
            {u"C"_s}, u"C"_s, u"U"_s, true},
        {"an empty band empties the picks and stays in pick mode", [&] { model.selection().setPicked({}); },
            {}, std::nullopt, u"U"_s, true},
        {"select all takes the trash too", [&] { model.selection().pickAll(); },
            {u"P"_s, u"A"_s, u"B"_s, u"C"_s, u"T"_s, u"U"_s}, std::nullopt, u"U"_s, true},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(model.selection().picked(), step.picked) << step.name;
        EXPECT_EQ(model.selection().pickAnchor(), step.anchor) << step.name;
        EXPECT_EQ(model.selection().selectedID(), step.selected) << step.name;
        EXPECT_EQ(model.selection().pickMode(), step.pickMode) << step.name;
    }
    EXPECT_EQ(model.selection().pickedInOrder(), model.list().visibleIDs());

    // Changes that change nothing are silent.
    model.selection().clearPicked();
    int changes = 0;
    for (auto signal :
        {&NoteSelection::pickedChanged, &NoteSelection::pickModeChanged, &NoteSelection::pickAnchorChanged})
        QObject::connect(&model.selection(), signal, [&] { ++changes; });
    model.selection().clearPicked();
    model.selection().setPicked({});
    model.selection().beginPicking();
    model.selection().beginPicking();
    // The one signal is pick mode coming on. Clearing what is empty and beginning twice add
    // nothing.
    EXPECT_EQ(changes, 1);
    model.selection().setPicked({u"A"_s});
    changes = 0;
    // With the unknown id dropped, this is the same set with the same anchor.
    model.selection().setPicked({u"A"_s, u"gone"_s});
    EXPECT_EQ(changes, 0);
}

} // namespace
