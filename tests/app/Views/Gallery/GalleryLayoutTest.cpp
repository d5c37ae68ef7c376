/*
 * Checks the gallery's arithmetic and its display rules without building a widget. The layout
 * cases build up from column count, grid height and card width to a whole page, whose expected
 * positions are written as sums so that a changed gap can be traced to its term. The rule cases
 * map plain facts about the window to the pieces shown, and the text cases load the English and
 * Arabic catalogues to check plural forms.
 */
#include "app/Views/Gallery/GalleryLayout.h"
#include "app/Views/Gallery/GalleryRules.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;
namespace L = GalleryLayout;

namespace {

TEST(GalleryLayout, ColumnsStepEvery210Points)
{
    const struct {
        qreal width;
        int columns;
    } cases[] = {{0, 1}, {457, 1}, {458, 2}, {667, 2}, {668, 3}, {877, 3}, {878, 4}, {1088, 5}};
    // The side margins take 52 points and each column needs 210 with its gap, the last one no gap.
    // So 458 is the first width for two columns, (458 − 52 + 14) / 210 = 2, and 457 falls just
    // short. Width 0 still gives one column.
    for (const auto& c : cases)
        EXPECT_EQ(L::columns(c.width), c.columns) << c.width;
}

TEST(GalleryLayout, GridHeightAndCardWidth)
{
    EXPECT_EQ(L::gridHeight(4, 3), 406);
    EXPECT_EQ(L::gridHeight(3, 3), 196);
    EXPECT_EQ(L::gridHeight(0, 3), 0);
    EXPECT_EQ(L::gridHeight(7, 0), 7 * 196 + 6 * 14); // a column count below one counts as one
    // Three columns of a 628-point grid leave 628 − 2 × 14 = 600, or 200 a card. With no width the
    // same sum would be negative, so the result stops at 1.
    EXPECT_EQ(L::cardWidth(0, 3), 1);
    EXPECT_EQ(L::cardWidth(628, 3), 200);
}

TEST(GalleryLayout, CardRectsFillRowsFromTheLeadingEdge)
{
    const QPointF origin(26, 100);
    EXPECT_EQ(L::cardRect(origin, 0, 3, 200, 628, false), QRectF(26, 100, 200, 196));
    EXPECT_EQ(L::cardRect(origin, 4, 3, 200, 628, false), QRectF(240, 310, 200, 196));
    // Right to left, the first column is on the right.
    EXPECT_EQ(L::cardRect(origin, 0, 3, 200, 628, true), QRectF(454, 100, 200, 196));
    // Card 5 is row 1, column 2, which mirrored is the leftmost column, so x is back at the
    // origin's 26.
    EXPECT_EQ(L::cardRect(origin, 5, 3, 200, 628, true), QRectF(26, 310, 200, 196));
}

TEST(GalleryLayout, OnlyRowsInTheBandAreVisible)
{
    const struct {
        qreal top, bottom;
        // Half-open and in whole rows: the first card in view and one past the last. The band from
        // 210 to 500 touches the second and third rows, cards 3 to 8, so the span is {3, 9}. An
        // empty span means nothing is in view.
        L::Span span;
    } cases[] = {
        {0, 195, {0, 3}},       // the first row only
        {197, 209, {0, 3}},     // the gap under the first row belongs to it
        {210, 500, {3, 9}},     // rows two and three
        {500, 10000, {6, 10}},  // the last row is short
        {-500, -1, {}},         // above the grid
        {10000, 20000, {}},     // below it
    };
    for (const auto& c : cases)
        EXPECT_EQ(L::visible(0, 10, 3, c.top, c.bottom), c.span) << c.top << c.bottom;
}

TEST(GalleryLayout, PageStacksTitlesGridsTailAndRecentlyDeleted)
{
    L::PageInput input;
    input.width = 720; // 3 columns, grid 668 wide
    input.top = 120;
    input.sections = {{u"pinned"_s, true, 4}, {u"untitled"_s, false, 2}};
    input.trashCount = 1;
    input.titleHeight = 16;
    input.trashHeadingHeight = 22;
    const L::Page page = L::layout(input);
    EXPECT_EQ(page.columns, 3);
    EXPECT_EQ(page.gridWidth, 668);
    ASSERT_EQ(page.grids.size(), 3);
    EXPECT_EQ(page.grids[0].title, QRectF(26, 134, 668, 16));
    EXPECT_EQ(page.grids[0].origin, QPointF(26, 160));                   // 120 + 14 + 16 + 10
    EXPECT_FALSE(page.grids[1].title);
    // Four cards in three columns take two rows, 406 points, and the untitled section follows 10
    // points later with no title line.
    EXPECT_EQ(page.grids[1].origin, QPointF(26, 160 + 406 + 10));
    // The second grid ends at 576 + 196 = 772; 10 and a further 26 points set the heading apart,
    // so it begins at 808.
    EXPECT_EQ(page.trashHeading, QRectF(26, 576 + 196 + 10 + 26, 668, 22));
    EXPECT_EQ(page.grids[2].id, u"trash"_s);
    EXPECT_EQ(page.grids[2].origin.y(), 808 + 22 + 10);
    EXPECT_EQ(page.height, 840 + 196 + 96);
}

TEST(GalleryLayout, RecentlyDeletedAloneStillMeasuresTheWidth)
{
    L::PageInput input;
    input.width = 900;
    input.tail = L::Tail::newTile;
    input.trashCount = 3;
    const L::Page page = L::layout(input);
    EXPECT_EQ(page.gridWidth, 848);
    // Width 900 gives four columns although no section was passed, and a card gets (848 − 3 × 14)
    // / 4 = 201.5 points.
    EXPECT_GT(L::cardWidth(page.gridWidth, page.columns), 200);
    // The tile is one card wide, 10 under the top.
    EXPECT_EQ(page.tail, QRectF(26, 10, L::cardWidth(848, 4), 196));
    // Without a width the grid stops at 0 instead of going to −52 for the margins.
    EXPECT_EQ(L::layout({}).gridWidth, 0);
}

using Kind = SidebarItem::Kind;
using Tail = L::Tail;

TEST(GalleryRules, PiecesFollowScopeSectionsAndSearch)
{
    struct Case {
        const char* what;
        // Positional, so the order matters: the scope, whether notes are listed, whether a search
        // is on, the number of notes, whether there are folders, online, picking, a note open, and
        // a joined note online. The last may be left off and then counts as none.
        GalleryRules::Facts facts;
        GalleryRules::Pieces pieces;
    };
    // offlinePill, sortMenu, selectButton, searchField, chips, tail, searchEmpty, newNoteButton, selectionBar
    const Case cases[] = {
        {"all notes with notes", {Kind::all, true, false, 5, false, true, false, false},
            {false, true, true, true, true, Tail::none, false, true, false}},
        {"an empty library", {Kind::all, false, false, 0, false, true, false, false},
            {false, false, false, false, false, Tail::newTile, false, false, false}},
        {"an empty library with a folder", {Kind::all, false, false, 0, true, true, false, false},
            {false, false, false, false, true, Tail::newTile, false, false, false}},
        {"an empty library with a joined note online",
            {Kind::all, false, false, 0, false, true, false, false, true},
            {false, false, false, false, true, Tail::newTile, false, false, false}},
        {"an empty folder", {Kind::folder, false, false, 4, true, true, false, false},
            {false, false, false, true, true, Tail::newTile, false, false, false}},
        {"a search without results", {Kind::all, false, true, 4, false, true, false, false},
            {false, true, true, true, true, Tail::none, true, false, false}},
        {"a search with results", {Kind::folder, true, true, 4, true, true, false, false},
            {false, true, true, true, true, Tail::none, false, false, false}},
        {"live, online, nothing joined", {Kind::live, false, false, 0, false, true, false, false},
            {false, false, false, true, true, Tail::liveEmpty, false, false, false}},
        {"live, offline", {Kind::live, false, false, 0, false, false, false, false},
            {true, false, false, true, true, Tail::none, false, false, false}},
        {"live with notes", {Kind::live, true, false, 2, false, true, false, false},
            {false, false, false, true, true, Tail::none, false, false, false}},
        {"picking", {Kind::all, true, false, 5, false, true, true, false},
            {false, true, true, true, true, Tail::none, false, false, true}},
        {"a note open", {Kind::all, true, false, 5, false, true, false, true},
            {false, true, true, true, true, Tail::none, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GalleryRules::pieces(c.facts), c.pieces) << c.what;
}

TEST(GalleryRules, HeaderTexts)
{
    EXPECT_EQ(GalleryRules::tileHeadline(Kind::all), u"Write your first note"_s);
    EXPECT_EQ(GalleryRules::tileHeadline(Kind::folder), u"This folder is empty"_s);
    EXPECT_EQ(GalleryRules::selectTitle(false), u"Select"_s);
    EXPECT_EQ(GalleryRules::selectTitle(true), u"Done"_s);
    EXPECT_EQ(GalleryRules::selectTip(true), u"Stop choosing notes"_s);
    // The raw text, spaces kept.
    EXPECT_EQ(GalleryRules::noResults(u" zebra "_s), u"Nothing matches “ zebra ”."_s);
}

TEST(GalleryRules, ResultCountsHaveSingularAndPluralForms)
{
    const struct {
        // Arabic chooses among six plural forms by the number; 0, 1, 2, 3, 11 and 100 call for one
        // each, so a missing or misplaced form shows here.
        const char* source;
        int n;
        QString english;
        QString arabic;
    } cases[] = {
        {"%Ln result(s)", 0, u"0 results"_s, u"لا نتائج"_s},
        {"%Ln result(s)", 1, u"1 result"_s, u"نتيجة واحدة"_s},
        {"%Ln result(s)", 2, u"2 results"_s, u"نتيجتان"_s},
        {"%Ln result(s)", 3, u"3 results"_s, u"3 نتائج"_s},
        {"%Ln result(s)", 11, u"11 results"_s, u"11 نتيجة"_s},
        {"%Ln result(s)", 100, u"100 results"_s, u"100 نتيجة"_s},
        {"Delete all %Ln note(s) permanently?", 1, u"Delete 1 note permanently?"_s,
            u"حذف الملاحظة نهائيًا؟"_s},
        {"Delete all %Ln note(s) permanently?", 4, u"Delete all 4 notes permanently?"_s,
            u"حذف الملاحظات الـ4 نهائيًا؟"_s},
        {"%Ln selected", 1, u"1 selected"_s, u"ملاحظة واحدة محددة"_s},
        {"%Ln selected", 12, u"12 selected"_s, u"12 ملاحظة محددة"_s},
        {"Delete %Ln note(s) permanently?", 2, u"Delete 2 notes permanently?"_s, u"حذف ملاحظتين نهائيًا؟"_s},
        {"Delete %Ln note(s) permanently?", 5, u"Delete 5 notes permanently?"_s, u"حذف 5 ملاحظات نهائيًا؟"_s},
    };
    // English needs a catalogue too: without one Qt returns the source text with the number put
    // in, such as "1 result(s)".
    QTranslator english;
    ASSERT_TRUE(english.load(u":/i18n/velto_en.qm"_s));
    QCoreApplication::installTranslator(&english);
    EXPECT_EQ(GalleryRules::subtitle(1), u"1 result"_s);
    for (const auto& c : cases)
        EXPECT_EQ(QCoreApplication::translate("Gallery", c.source, nullptr, c.n), c.english) << c.source << c.n;
    // Qt falls back to translators installed earlier, so with English left in, a text missing from
    // the Arabic catalogue would be answered in English.
    QCoreApplication::removeTranslator(&english);
    QTranslator arabic;
    ASSERT_TRUE(arabic.load(u":/i18n/velto_ar.qm"_s));
    QCoreApplication::installTranslator(&arabic);
    for (const auto& c : cases)
        EXPECT_EQ(QCoreApplication::translate("Gallery", c.source, nullptr, c.n), c.arabic) << c.source << c.n;
    // Taken out again so that later tests in the same process do not read Arabic.
    QCoreApplication::removeTranslator(&arabic);
}

} // namespace
