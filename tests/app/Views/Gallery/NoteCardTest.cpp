#include "app/Views/Gallery/NoteCard.h"
#include "core/Theme.h"

#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));

NoteCard card(const QString& title, const QString& preview)
{
    NoteCard c;
    c.note.id = u"n"_s;
    c.note.title = title;
    c.note.preview = preview;
    c.note.modified = now.addSecs(-3600);
    c.pageWidth = 172;
    return c;
}

TEST(NoteCard, TextOrPicture)
{
    NoteCard c = card(u"Plan"_s, u"Some text"_s);
    EXPECT_FALSE(c.showsText());
    c.terms = QStringList(); // a search of spaces only gives no terms
    EXPECT_FALSE(c.showsText());
    c.snippet = QString(); // a hit with an empty snippet shows text, and the preview
    EXPECT_TRUE(c.showsText());
    EXPECT_EQ(c.body(), u"Some text"_s);
    c.snippet = u"first\nsecond"_s;
    EXPECT_EQ(c.body(), u"first second"_s);
    c.snippet.reset();
    c.terms = {u"plan"_s};
    EXPECT_TRUE(c.showsText());
}

TEST(NoteCard, DirectionIsDecidedByTheTitleElseThePreview)
{
    const struct {
        QString title, preview;
        bool rtl;
    } cases[] = {
        {u"ملاحظات"_s, u"text"_s, true},
        {u"Notes"_s, u"نص عربي"_s, false},
        {QString(), u"نص عربي"_s, true},
        {QString(), QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(card(c.title, c.preview).rtl(), c.rtl) << c.title.toStdString() << c.preview.toStdString();
}

TEST(NoteCard, ACardIsNamedByItsTitleAndDescribedByAShortPreviewAndWhatTheCardShows)
{
    NoteCard untitled = card(QString(), QString());
    EXPECT_TRUE(untitled.untitled());
    EXPECT_EQ(untitled.spokenName(), u"New Note"_s);
    EXPECT_EQ(untitled.spokenDescription(now), u"No additional text, "_s + untitled.date(now));

    // A letter's body is cut after a whole word, never read out whole.
    const QString letter = u"Dear Sam, thank you for the lovely evening. "_s.repeated(8);
    NoteCard long_ = card(u"Letter"_s, letter);
    EXPECT_EQ(long_.spokenName(), u"Letter"_s);
    const QString said = long_.spokenDescription(now);
    EXPECT_TRUE(said.startsWith(u"Dear Sam, thank you for the lovely evening. Dear Sam, thank you for the lovely…, "_s))
        << said.toStdString();

    NoteCard full = card(u"Trip"_s, u"Flights"_s);
    full.live = 3;
    full.folder = u"Travel"_s;
    full.note.pinned = true;
    full.snippet = u"the\nriver"_s;
    const QString date = full.date(now);
    EXPECT_EQ(full.spokenName(), u"Trip"_s);
    EXPECT_EQ(full.spokenDescription(now), u"the river, Live · 3, %1, Travel, Pinned"_s.arg(date));

    NoteCard trashed = card(u"Old"_s, u"x"_s);
    trashed.note.deleted = now.addDays(-1);
    EXPECT_EQ(trashed.date(now), u"Yesterday"_s);
}

// The preview shows a check-list item's words; its box only the picture does.
// Each item is said once, with its box, in the note's order.
TEST(NoteCard, ACheckListItemIsSaidOnceWithItsBox)
{
    const struct {
        const char* name;
        QString preview;
        QList<CardCheck> checks;
        QString said;
    } cases[] = {
        {"only items", u"Milk Eggs"_s, {{u"Milk"_s, true}, {u"Eggs"_s, false}},
            u"Milk, checked, Eggs, not checked"_s},
        {"text around the items", u"For Sunday Milk Eggs then call Sam"_s,
            {{u"Milk"_s, true}, {u"Eggs"_s, false}},
            u"For Sunday, Milk, checked, Eggs, not checked, then call Sam"_s},
        {"a line after the list", u"Onions Garlic Simmer for forty minutes."_s,
            {{u"Onions"_s, false}, {u"Garlic"_s, true}},
            u"Onions, not checked, Garlic, checked, Simmer for forty minutes."_s},
        // A word of an item said again in the text stays there.
        {"a word twice", u"Milk Buy more Milk"_s, {{u"Milk"_s, false}},
            u"Milk, not checked, Buy more Milk"_s},
        // An item the preview no longer holds is still said, after the words.
        {"an item past the preview", u"Milk"_s, {{u"Milk"_s, true}, {u"Bread"_s, false}},
            u"Milk, checked, Bread, not checked"_s},
        {"no items", u"Milk Eggs"_s, {}, u"Milk Eggs"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCard shopping = card(u"Shopping"_s, c.preview);
        shopping.checks = c.checks;
        EXPECT_EQ(shopping.spokenDescription(now), c.said + u", "_s + shopping.date(now));
    }
}

TEST(NoteCard, LiveBadgeCountsPeopleFromTwo)
{
    NoteCard c = card(u"a"_s, u"b"_s);
    for (const auto& [live, badge] : std::initializer_list<std::pair<int, std::optional<QString>>> {
             {-1, std::nullopt}, {0, std::nullopt}, {1, u"Live"_s}, {3, u"Live · 3"_s}}) {
        c.live = live;
        EXPECT_EQ(c.liveBadge(), badge) << live;
    }
}

TEST(NoteCard, StateDecidesShadowBorderScaleAndCheck)
{
    const Theme::Colors& colors = Theme::colors();
    struct Case {
        const char* what;
        void (*set)(NoteCard&);
        qreal shadowBlur, borderWidth, scale, opacity;
        QColor border;
        bool check;
    };
    const Case cases[] = {
        {"plain", [](NoteCard&) {}, 5, 1, 1, 1, colors.stroke, false},
        {"hovered", [](NoteCard& c) { c.hovered = true; }, 16, 1, 1.012, 1, Paint::faded(colors.stroke, 1.6), true},
        {"lifted", [](NoteCard& c) { c.lifted = true; }, 26, 1, 1, 1, colors.stroke, false},
        {"selected", [](NoteCard& c) { c.selected = true; }, 5, 1.5, 1, 1, Paint::faded(colors.ink, 0.45), false},
        {"picked wins over selected",
            [](NoteCard& c) {
                c.picked = c.selected = c.picking = true;
            },
            5, 2, 0.97, 1, colors.ink, true},
        {"picking shows every check", [](NoteCard& c) { c.picking = true; }, 5, 1, 1, 1, colors.stroke, true},
        {"a guest note never shows a check",
            [](NoteCard& c) {
                c.picking = c.hovered = true;
                c.guestRole = PeerRole::viewer;
            },
            16, 1, 1.012, 1, Paint::faded(colors.stroke, 1.6), false},
        {"in the trash", [](NoteCard& c) { c.note.deleted = now; }, 5, 1, 1, 0.72, colors.stroke, false},
    };
    for (const Case& c : cases) {
        NoteCard shown = card(u"a"_s, u"b"_s);
        c.set(shown);
        const NoteCard::Look look = shown.look();
        EXPECT_EQ(look.shadow.blur, c.shadowBlur) << c.what;
        EXPECT_EQ(look.borderWidth, c.borderWidth) << c.what;
        EXPECT_EQ(look.border, c.border) << c.what;
        EXPECT_DOUBLE_EQ(look.scale, c.scale) << c.what;
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity) << c.what;
        EXPECT_EQ(shown.showsCheck(), c.check) << c.what;
        EXPECT_EQ(look.tinted, shown.picked) << c.what;
    }
}

TEST(NoteCard, PaintsWithinItsFrameInEveryState)
{
    QImage image(QSize(260, 240), QImage::Format_ARGB32_Premultiplied);
    for (bool text : {false, true}) {
        image.fill(Qt::transparent);
        NoteCard c = card(u"A title long enough to wrap onto a second line and then some more"_s,
            u"Body text that goes on and on for many lines to be cut at six lines"_s.repeated(8));
        c.terms = text ? QStringList {u"title"_s} : QStringList();
        c.live = 2;
        c.folder = u"A folder with a long name"_s;
        c.note.pinned = true;
        QImage picture(QSize(172, 151), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::red);
        QPainter painter(&image);
        c.paint(painter, QRectF(30, 20, 200, 196), {picture}, now);
        painter.end();
        // Nothing lands outside the card and its shadow.
        EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << text;
        const bool redShown = image.pixelColor(130, 100).red() > 200 && image.pixelColor(130, 100).green() < 60;
        EXPECT_EQ(redShown, !text) << "the picture shows only without text";
    }
}

TEST(NoteCard, APictureFadingInIsDrawnAtItsOpacity)
{
    QImage picture(QSize(172, 151), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    QList<int> greens;
    for (const qreal opacity : {0.0, 0.5, 1.0}) {
        QImage image(QSize(260, 240), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        card(u"Title"_s, u"Body"_s).paint(painter, QRectF(30, 20, 200, 196), {picture, opacity}, now);
        painter.end();
        greens << image.pixelColor(130, 100).green();
    }
    // The paper shows through in proportion: none of it at full opacity.
    EXPECT_GT(greens[0], 200);
    EXPECT_GT(greens[1], 60);
    EXPECT_LT(greens[1], greens[0]);
    EXPECT_LT(greens[2], 10);
}

// A picture of one-pixel checks keeps its two colours when it is drawn
// unresampled (a picked card tints both alike); scaling it as a bitmap
// blends them into many greys.
TEST(NoteCard, ThePictureIsDrawnPixelForPixelHoveredPickedOrAtRest)
{
    constexpr qreal dpr = 2;
    QImage picture(QSize(172, 151) * dpr, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            picture.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    picture.setDevicePixelRatio(dpr);
    const struct {
        const char* state;
        bool hovered;
        bool picked;
        QPointF at; // where the card's frame starts, not always on a whole pixel
    } cases[] = {
        {"at rest", false, false, {30, 20}},
        {"hovered", true, false, {30, 20}},
        {"hovered, half a point in", true, false, {30.5, 20.25}},
        {"picked", false, true, {30, 20}},
    };
    for (const auto& c : cases) {
        NoteCard shown = card(u"Title"_s, u"Body"_s);
        shown.hovered = c.hovered;
        shown.picked = c.picked;
        shown.picking = c.picked;
        QImage image(QSize(260, 240) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        shown.paint(painter, QRectF(c.at, QSizeF(200, 196)), {picture}, now);
        painter.end();
        QSet<QRgb> colours;
        // The middle of the picture area, clear of its edges and the pick check.
        for (int y = int(70 * dpr); y < int(150 * dpr); ++y)
            for (int x = int(60 * dpr); x < int(180 * dpr); ++x)
                colours.insert(image.pixel(x, y));
        EXPECT_EQ(colours.size(), 2) << c.state;
    }
}

// The pick check stands over the card's top trailing corner; a title running
// either way, in either interface direction, keeps clear of it rather than
// running under it.
TEST(NoteCard, TitlesKeepClearOfThePickCheck)
{
    // Words longer than a line fill it to its end, whichever way it reads.
    const QString english = u"DeployScriptForTheStagingServers and the rest"_s;
    const QString arabic = u"سكربتالنشرعلىالخوادمالتجريبية وما بعدها"_s;
    const QRectF frame(30, 20, 200, 196);
    const auto draw = [&](const QString& title, bool mirrored) {
        NoteCard c = card(title, u"Body"_s);
        c.snippet = QString();
        c.picking = true;
        QImage image(QSize(260, 240), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        c.paint(painter, frame, {}, now, mirrored);
        return image;
    };
    for (const QString& title : {english, arabic}) {
        for (const bool mirrored : {false, true}) {
            const QImage shown = draw(title, mirrored);
            // A title of one space puts no ink anywhere: what the corner looks like untouched.
            const QImage bare = draw(u" "_s, mirrored);
            const QRect corner = PickCheck::box(frame, mirrored)
                                     .adjusted(-PickCheck::clearance, 0, PickCheck::clearance, 0)
                                     .toAlignedRect();
            int touched = 0;
            for (int x = corner.left(); x <= corner.right(); ++x)
                for (int y = corner.top(); y <= corner.bottom(); ++y)
                    touched += shown.pixel(x, y) != bare.pixel(x, y);
            EXPECT_EQ(touched, 0) << title.toStdString() << " mirrored " << mirrored;
            // And the title does run up to the corner: it was long enough to reach it.
            const QRect before = mirrored ? QRect(corner.right() + 1, corner.top(), 40, corner.height())
                                          : QRect(corner.left() - 40, corner.top(), 40, corner.height());
            int ink = 0;
            for (int x = before.left(); x <= before.right(); ++x)
                for (int y = before.top(); y <= before.bottom(); ++y)
                    ink += shown.pixel(x, y) != bare.pixel(x, y);
            EXPECT_GT(ink, 0) << title.toStdString() << " mirrored " << mirrored;
        }
    }
}
} // namespace
