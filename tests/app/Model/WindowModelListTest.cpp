/*
 * Checks how a window's list is sorted, grouped and kept up to date. The first two tests call the
 * rules directly: the bucket a date falls into, and the comparison behind the hand order. The rest
 * seed notes, open windows and read back sections and visible ids for All Notes, a folder and the
 * Live scope. Dates are set relative to the fixture's clock, so the expected sections follow from
 * a note's age in days. Windows share the index and the settings, which is why a sort mode chosen
 * in one shows in the other.
 */
#include "ModelFixture.h"

#include <QTimeZone>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// Carries its own time zone, so the expected days do not depend on where the tests run. Noon is
// the default, well away from either midnight.
QDateTime berlin(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone("Europe/Berlin"));
}

TEST(WindowModelBucket, DaysCountInNowsTimeZoneAcrossMidnightAndMonthEnds)
{
    struct Case {
        QDateTime now;
        QDateTime date;
        QString id;
        QString title;
    };
    // In UTC this is still 23:30 on 28 February, so a count made in UTC would put the dates below
    // in the wrong day.
    const QDateTime justAfterMidnight = berlin(2026, 3, 1, 0, 30);
    // Whole calendar days decide, not hours. Seen from 1 March 2026, 27 and 23 February are 2 and
    // 6 days back and fall in 7d; 22 February and 31 January are 7 and 29 days back and fall in
    // 30d; 30 January is 30 days back and gets its month. A month's title names the year only if
    // it is not the current one.
    const Case cases[] = {
        {justAfterMidnight, berlin(2026, 3, 1, 0, 0), u"today"_s, u"Today"_s},
        // 23:30 UTC on the last day of February is already March in Berlin.
        {justAfterMidnight, QDateTime(QDate(2026, 2, 28), QTime(23, 30), Qt::UTC), u"today"_s, u"Today"_s},
        {justAfterMidnight, berlin(2026, 2, 28, 23, 59, 59), u"yesterday"_s, u"Yesterday"_s},
        {justAfterMidnight, berlin(2026, 2, 27, 0, 0), u"7d"_s, u"Previous 7 days"_s},
        {justAfterMidnight, berlin(2026, 2, 23, 0, 0), u"7d"_s, u"Previous 7 days"_s},
        {justAfterMidnight, berlin(2026, 2, 22, 23, 59), u"30d"_s, u"Previous 30 days"_s},
        {justAfterMidnight, berlin(2026, 1, 31, 0, 0), u"30d"_s, u"Previous 30 days"_s},
        {justAfterMidnight, berlin(2026, 1, 30, 23, 59), u"2026-1"_s, u"January"_s},
        {justAfterMidnight, berlin(2025, 12, 31), u"2025-12"_s, u"December 2025"_s},
        // A clock set back: dates after today.
        {justAfterMidnight, berlin(2026, 3, 2, 0, 0), u"7d"_s, u"Previous 7 days"_s},
        {berlin(2026, 12, 31, 23, 59), berlin(2027, 1, 1, 0, 0), u"7d"_s, u"Previous 7 days"_s},
        // New Year's Eve of the year before is yesterday, not a month.
        {berlin(2027, 1, 1, 0, 1), berlin(2026, 12, 31, 23, 59), u"yesterday"_s, u"Yesterday"_s},
        {berlin(2027, 1, 31, 9), berlin(2027, 1, 1, 0, 0), u"2027-1"_s, u"January"_s},
        {berlin(2027, 1, 31, 9), berlin(2026, 12, 1, 0, 0), u"2026-12"_s, u"December 2026"_s},
        // A leap day: 29 days before 29 March is still within thirty days.
        {berlin(2024, 3, 29), berlin(2024, 2, 29), u"30d"_s, u"Previous 30 days"_s},
        {berlin(2024, 3, 30), berlin(2024, 2, 29), u"2024-2"_s, u"February"_s},
    };
    for (const Case& c : cases) {
        const NoteList::Bucket got = NoteList::bucket(c.date, c.now);
        EXPECT_EQ(got, (NoteList::Bucket {c.id, c.title}))
            << c.date.toString(Qt::ISODate).toStdString() << " at "
            << c.now.toString(Qt::ISODate).toStdString() << ": " << got.id.toStdString();
    }
}

TEST(WindowModelBucket, HandOrderPutsUnplacedNotesFirstNewestFirstThenAscending)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // age is in seconds, so a larger number makes an older note. With no order given, the note
    // counts as not yet placed by hand.
    const auto make = [&](const QString& id, std::optional<double> order, int age) {
        NoteMeta n = ModelFixture::note(id, t.addSecs(-age));
        n.order = order;
        return n;
    };
    struct Case {
        NoteMeta a, b;
        bool aFirst;
    };
    // A missing order beats any number, whatever the ages. Two missing or two equal orders fall
    // back to the newer note first, and otherwise the smaller number wins even if its note is
    // older.
    const Case cases[] = {
        {make(u"a"_s, std::nullopt, 100), make(u"b"_s, 1.0, 0), true},
        {make(u"a"_s, 1.0, 0), make(u"b"_s, std::nullopt, 100), false},
        {make(u"a"_s, std::nullopt, 0), make(u"b"_s, std::nullopt, 100), true},
        {make(u"a"_s, std::nullopt, 100), make(u"b"_s, std::nullopt, 0), false},
        {make(u"a"_s, 2.0, 100), make(u"b"_s, 2.0, 0), false},
        {make(u"a"_s, 2.0, 0), make(u"b"_s, 2.0, 100), true},
        {make(u"a"_s, 1.0, 0), make(u"b"_s, 2.0, 100), true},
        {make(u"a"_s, 3.0, 100), make(u"b"_s, 2.0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoteList::byHand(c.a, c.b), c.aFirst)
            << c.a.order.value_or(-1) << " " << c.b.order.value_or(-1);
        // A sort needs a strict order, in which nothing comes before itself. A comparison that
        // said so would make the sort's behavior undefined.
        EXPECT_FALSE(NoteList::byHand(c.a, c.a));
    }
}

class WindowModelListTest : public ::testing::Test, public ModelFixture {
protected:
    // A negative number gives a date in the future, and fractions work too: 0.1 is 8640 seconds,
    // which takes noon back to 9:36 on the same day.
    QDateTime daysAgo(double days) const { return now->addSecs(qint64(-days * 86400)); }
};

TEST_F(WindowModelListTest, NewestFirstListsPinnedThenDateSectionsThenTheTrashUnderAllNotes)
{
    // Local time of the test machine: keep every note well inside its day.
    now = QDateTime(QDate(2026, 3, 20), QTime(12, 0)).toUTC();
    // At 40 days old it would belong to February; being pinned lifts it out of the date sections
    // altogether.
    NoteMeta pinnedOld = note(u"pinned-old"_s, daysAgo(40));
    pinnedOld.pinned = true;
    // Lies three days ahead and so lands in 7d. As the newest unpinned note it also pulls that
    // whole section above today, and the week-old section mate comes along with it.
    NoteMeta future = note(u"future"_s, daysAgo(-3));
    NoteMeta trashedEarly = note(u"trashed-early"_s, daysAgo(1));
    // Both trashed notes have the same modification date, so their order can only come from the
    // deletion: the one deleted 2 days ago precedes the one deleted 3 days ago.
    trashedEarly.deleted = daysAgo(3);
    NoteMeta trashedLate = note(u"trashed-late"_s, daysAgo(1));
    trashedLate.deleted = daysAgo(2);
    seed({note(u"today"_s, daysAgo(0)), note(u"yesterday"_s, daysAgo(1)), note(u"week"_s, daysAgo(3)),
             note(u"month"_s, daysAgo(10)), note(u"february"_s, daysAgo(35)), pinnedOld, future, trashedEarly,
             trashedLate, note(u"in-folder"_s, daysAgo(0.1), u"F"_s)},
        {Folder {u"F"_s, u"Work"_s, 0, *now}});
    start();
    WindowModel& model = window();

    // The trash is not among these sections, yet its notes close the list of visible ids below.
    EXPECT_EQ(sectionIDs(model),
        QStringList({u"pinned"_s, u"7d"_s, u"today"_s, u"yesterday"_s, u"30d"_s, u"2026-2"_s}));
    EXPECT_EQ(model.list().sections().first().title, u"Pinned"_s);
    EXPECT_EQ(model.list().visibleIDs(),
        QStringList({u"pinned-old"_s, u"future"_s, u"week"_s, u"today"_s, u"in-folder"_s, u"yesterday"_s,
            u"month"_s, u"february"_s, u"trashed-late"_s, u"trashed-early"_s}));
    EXPECT_EQ(model.list().trashNotes().size(), 2);
    // Ten notes are seeded and two of them are in the trash. The one in the folder counts here
    // too.
    EXPECT_EQ(model.list().allCount(), 8);

    model.setSidebar(SidebarItem::folder(u"F"_s));
    EXPECT_EQ(model.list().visibleIDs(), QStringList({u"in-folder"_s}));
    EXPECT_TRUE(model.list().trashNotes().isEmpty());

    // A folder the index does not know gives an empty list and a general title, not the notes of
    // some other scope.
    model.setSidebar(SidebarItem::folder(u"gone"_s));
    EXPECT_TRUE(model.list().sections().isEmpty());
    EXPECT_TRUE(model.list().visibleIDs().isEmpty());
    EXPECT_EQ(model.list().title(), u"Folder"_s);
}

TEST_F(WindowModelListTest, HandOrderKeepsPinnedNotesFirstInOneSectionAndSortModeIsPerScope)
{
    NoteMeta placed1 = note(u"placed1"_s, daysAgo(5));
    placed1.order = 1;
    NoteMeta placed2 = note(u"placed2"_s, daysAgo(6));
    placed2.order = 2;
    NoteMeta pinned = note(u"pinned"_s, daysAgo(9));
    pinned.pinned = true;
    // The highest number of all, so the note would come last if being pinned did not count before
    // the hand order.
    pinned.order = 5;
    seed({placed2, placed1, pinned, note(u"fresh"_s, daysAgo(1)), note(u"older"_s, daysAgo(2))},
        {Folder {u"F"_s, u"Work"_s, 0, *now}});
    start();
    WindowModel& model = window();
    WindowModel& other = window();
    // The checks below measure the steps from here, so the starting value does not matter.
    const int version = app->index().sortVersion();

    model.setSortMode(SortMode::custom);
    EXPECT_EQ(settings().value(u"sort.all"_s).toString(), u"custom"_s);
    EXPECT_EQ(app->index().sortVersion(), version + 1);
    // The other window was not touched. It follows because the mode belongs to the scope both are
    // showing.
    EXPECT_EQ(sectionIDs(other), QStringList({u"custom"_s}));
    EXPECT_EQ(model.list().visibleIDs(),
        QStringList({u"pinned"_s, u"fresh"_s, u"older"_s, u"placed1"_s, u"placed2"_s}));

    // The same mode again still counts as a change of mode.
    model.setSortMode(SortMode::custom);
    EXPECT_EQ(app->index().sortVersion(), version + 2);

    // Each scope keeps its own mode; the Live list ignores it.
    model.setSidebar(SidebarItem::folder(u"F"_s));
    EXPECT_EQ(model.list().sortMode(), SortMode::recent);
    // A stored value that names no mode reads as the recent order, the same as no value at all.
    settings().setValue(u"sort.F"_s, u"nonsense"_s);
    EXPECT_EQ(model.list().sortMode(), SortMode::recent);
    model.setSidebar(SidebarItem::live());
    // The choice is stored for the Live scope as for the others, but its list stays sorted by
    // title.
    model.setSortMode(SortMode::custom);
    EXPECT_EQ(settings().value(u"sort.live"_s).toString(), u"custom"_s);
    EXPECT_FALSE(model.list().showsHandOrder());
}

TEST_F(WindowModelListTest, LiveScopeListsGuestNotesByTitleIgnoringCaseThenById)
{
    start();
    QHash<QString, NoteMeta> guests;
    // "beta" and "Beta" are equal once case is ignored, so the id decides and live:B precedes
    // live:C. A comparison that minded case would put "Gamma" before "alpha".
    for (const auto& [id, title] : {std::pair(u"live:C"_s, u"beta"_s), std::pair(u"live:B"_s, u"Beta"_s),
             std::pair(u"live:A"_s, u"alpha"_s), std::pair(u"live:Z"_s, u"Gamma"_s)}) {
        NoteMeta n = note(id, *now);
        n.title = title;
        guests.insert(id, n);
    }
    // A hash keeps no order of its own, so the order checked below has to come from the list.
    app->index().setGuestNotes(guests);
    WindowModel& model = window();
    model.setSidebar(SidebarItem::live());
    EXPECT_EQ(sectionIDs(model), QStringList({u"live"_s}));
    EXPECT_EQ(model.list().visibleIDs(), QStringList({u"live:A"_s, u"live:B"_s, u"live:C"_s, u"live:Z"_s}));
    EXPECT_EQ(model.list().title(), u"Live"_s);
}

TEST_F(WindowModelListTest, RebuildTrimsPicksAndNotifiesOnlyOnRealChanges)
{
    seed({note(u"a"_s, daysAgo(1), u"F"_s), note(u"b"_s, daysAgo(2))}, {Folder {u"F"_s, u"Work"_s, 0, *now}});
    start();
    WindowModel& model = window();
    int sectionChanges = 0;
    QObject::connect(&model.list(), &NoteList::sectionsChanged, [&] { ++sectionChanges; });
    // Nothing has changed since the window was built, so building again must not send a signal.
    // Otherwise views would redraw for nothing.
    model.rebuildLocal();
    EXPECT_EQ(sectionChanges, 0);

    model.selection().setPicked({u"a"_s, u"b"_s});
    model.commands().move(u"a"_s, std::nullopt);
    model.setSidebar(SidebarItem::folder(u"F"_s));
    // F is empty at this point, since a has just been moved out of it. The next two moves bring
    // the note into the shown list and take it away again, and a pick must not outlive its row.
    model.selection().setPicked({u"a"_s});
    model.commands().move(u"a"_s, u"F"_s);
    model.commands().move(u"a"_s, std::nullopt);
    EXPECT_TRUE(model.selection().picked().isEmpty());
    // How many signals the moves send is left open; that they are not silent is what counts.
    EXPECT_GT(sectionChanges, 0);
}

} // namespace
