/*
 * Checks the formatting controls from the inside out: the arithmetic that places the floating bar,
 * the summary of a selection's styles, the tables behind buttons, fonts and swatches, and last the
 * real bar on a shown text view. The view tests change the selection or send clicks and keys, then
 * read the bar's geometry and opacity and the formatter's state. Text work and animation run on
 * separate manual schedulers, so a fade moves when a test advances it, or is skipped with motion
 * reduced. The bar's geometry includes a margin that has to come off before distances are
 * measured.
 */
#include "EditorTestSupport.h"

#include "app/Editor/ColorRow.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FloatingFormatBar.h"
#include "app/Editor/FontPicker.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Motion.h"
#include "core/Codec.h"
#include "platform/Keys.h"
#include "support/MotionClock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <random>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// Presses and releases the left button at the widget's centre, sent straight to it. The held
// buttons are those after each event: the left one on the press, none on the release. A button
// acts on the release, so both are needed.
void click(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(widget, &event);
    }
}

// MARK: Placement

struct PlacementCase {
    const char* name;
    BarPlacement in;
    std::optional<QRectF> frame;
};

// A frame of 200 by 70 in a view of 900 by 500, with the text column starting at x 100. The
// conditions not set here, such as editable and hasSelection, keep defaults that let the bar show;
// a case changes the one it is about.
BarPlacement placed(QList<QRectF> rects)
{
    BarPlacement p;
    p.selectionRects = std::move(rects);
    p.size = QSizeF(200, 70);
    p.boundsWidth = 900;
    p.visible = QRectF(0, 0, 900, 500);
    p.containerX = 100;
    return p;
}

TEST(FloatingBarPlacement, ShowsCentredAboveOrBelowAndClampsToTheColumn)
{
    // The word's centre is 430, so a frame 200 wide starts at 330. Its bottom is 6 into the line,
    // at 206, which gives a top of 136.
    const QRectF word(400, 200, 60, 20);
    auto with = [](BarPlacement p, auto change) {
        change(p);
        return p;
    };
    // Sideways the first rectangle decides, even when the bar goes below the last one. The left
    // edge is kept at least 24 left of the column (100 - 24 = 76) and 8 inside the visible left
    // edge (90 + 8 = 98), and the right edge 8 inside the bounds (900 - 8 - 200 = 692). With
    // bounds of 250 the right limit would be 42, less than 76, and the left limit wins.
    const PlacementCase cases[] = {
        {"centred over the word, 6 into its line", placed({word}), QRectF(330, 136, 200, 70)},
        {"halves round away from zero", placed({QRectF(400.5, 200.5, 60, 20)}), QRectF(331, 137, 200, 70)},
        {"no room above: below the last line", placed({QRectF(400, 30, 60, 20), QRectF(100, 50, 300, 20)}),
            QRectF(330, 64, 200, 70)},
        {"the bar itself 4 below the visible top stays above, its margin out of view",
            placed({QRectF(400, 52, 60, 20)}), QRectF(330, -12, 200, 70)},
        {"room for the bar but not its margin: above", placed({QRectF(400, 66, 60, 20)}),
            QRectF(330, 2, 200, 70)},
        {"scroll inset counts as covered",
            with(placed({QRectF(400, 60, 60, 20)}), [](BarPlacement& p) { p.topInset = 20; }),
            QRectF(330, 74, 200, 70)},
        {"below, but never past the bottom of the view",
            placed({QRectF(400, 30, 60, 20), QRectF(100, 50, 300, 420), QRectF(100, 470, 300, 26)}),
            QRectF(330, 442, 200, 70)},
        {"far left: 24 left of the column", placed({QRectF(100, 200, 20, 20)}), QRectF(76, 136, 200, 70)},
        {"far left, visible edge further right",
            with(placed({QRectF(100, 200, 20, 20)}), [](BarPlacement& p) { p.visible.setLeft(90); }),
            QRectF(98, 136, 200, 70)},
        {"right edge keeps 8", placed({QRectF(850, 200, 40, 20)}), QRectF(692, 136, 200, 70)},
        {"left limit wins when the limits cross",
            with(placed({QRectF(150, 200, 20, 20)}), [](BarPlacement& p) { p.boundsWidth = 250; }),
            QRectF(76, 136, 200, 70)},
        {"read only", with(placed({word}), [](BarPlacement& p) { p.editable = false; }), std::nullopt},
        {"caret only", with(placed({word}), [](BarPlacement& p) { p.hasSelection = false; }), std::nullopt},
        {"object selected", with(placed({word}), [](BarPlacement& p) { p.objectSelected = true; }),
            std::nullopt},
        {"dragging out", with(placed({word}), [](BarPlacement& p) { p.mouseDown = true; }), std::nullopt},
        {"not ready", with(placed({word}), [](BarPlacement& p) { p.ready = false; }), std::nullopt},
        {"no rectangles", placed({}), std::nullopt},
    };
    // Above is chosen while the visible bar, 16 inside its frame, keeps 4 from the covered top. A
    // line at 52 gives a frame top of -12 and a bar top of 4, which just fits. A line at 60 gives
    // a bar top of 12, too little under an inset of 20, so the frame goes below at 80 - 6 = 74. At
    // the other end the bar stops 4 above the bottom: 442 + 70 - 16 = 496.
    for (const PlacementCase& c : cases)
        EXPECT_EQ(floatingBarFrame(c.in), c.frame) << c.name;
}

TEST(FloatingBarPlacement, TheVisibleBarStandsTenClearOfTheSelectedLines)
{
    const struct {
        const char* name;
        QList<QRectF> lines;
        bool above;
    } cases[] = {
        {"one line with room above", {QRectF(300, 200, 80, 26)}, true},
        {"two lines with room above", {QRectF(300, 200, 400, 26), QRectF(100, 226, 200, 26)}, true},
        {"the first visible line", {QRectF(300, 10, 80, 26)}, false},
        {"two lines from the top", {QRectF(300, 10, 400, 26), QRectF(100, 36, 200, 26)}, false},
    };
    const qreal m = FloatingFormatBar::margin;
    for (const auto& c : cases) {
        const std::optional<QRectF> frame = floatingBarFrame(placed(c.lines));
        ASSERT_TRUE(frame) << c.name;
        // The frame reaches 6 into the line and the margin is 16, so what is seen stands 10 clear.
        // For the line from 10 to 36 the frame starts at 30 and the bar at 46.
        const QRectF bar = frame->adjusted(m, m, -m, -m);
        if (c.above)
            EXPECT_EQ(bar.bottom(), c.lines.first().top() - 10) << c.name;
        else
            EXPECT_EQ(bar.top(), c.lines.last().bottom() + 10) << c.name;
        // The gap is measured to one line only; this makes sure that the bar covers none of the
        // other selected lines either.
        for (const QRectF& line : c.lines)
            EXPECT_FALSE(bar.intersects(line)) << c.name;
    }
}

// MARK: The state's run questions

TEST(FormatRunsSummary, OneWalkAnswersEveryRangeAsTheSingleQuestionsDo)
{
    // Texts of a few runs whose styles stop and start, with breaks, blanks
    // and values of the wrong type, so that the answers settle in every order;
    // a style comes back after others, beside text or only beside blanks.
    std::mt19937 rng(5);
    const auto pick = [&](int percent) { return int(rng() % 100) < percent; };
    const QString pieces[] = {u"a"_s, u"bc"_s, u" "_s, u"\n"_s, u"\n "_s};
    // Red stands twice so that neighbouring runs often agree. With evenly spread values nearly
    // every longer range would be mixed, and the uniform answers would hardly be tested.
    const std::optional<QString> values[] = {std::nullopt, u"red"_s, u"red"_s, u"blue"_s};
    using namespace FormatRuns;
    for (int round = 0; round < 300; ++round) {
        AttributedString text;
        QList<Attributes> made;
        for (int run = 0; run < 6; ++run) {
            // Four times in ten a run takes the attributes of an earlier one, so a style can
            // return after others. The first run has none to take and always makes its own.
            if (!made.isEmpty() && pick(40)) {
                text.append(pieces[rng() % std::size(pieces)], made[rng() % made.size()]);
                continue;
            }
            Attributes attributes;
            // One bold in twenty is a number instead of a boolean, and below one strikethrough in
            // twenty is a string. Whatever the single questions make of such values, the summary
            // has to agree.
            if (pick(80))
                attributes.insert(Keys::bold, pick(95) ? QVariant(true) : QVariant(1));
            if (pick(80))
                attributes.insert(Keys::italic, true);
            if (pick(80))
                attributes.insert(Keys::underlineStyle, 1);
            if (pick(80))
                attributes.insert(Keys::strikethroughStyle, pick(95) ? QVariant(1) : QVariant(u"1"_s));
            if (pick(80))
                attributes.insert(Keys::link, u"https://a.b"_s);
            for (const QString* key : {&Keys::color, &Keys::highlight, &Keys::typeface}) {
                if (const std::optional<QString> value = values[rng() % std::size(values)])
                    attributes.insert(*key, *value);
            }
            text.append(pieces[rng() % std::size(pieces)], attributes);
            made.append(attributes);
        }
        for (qsizetype from = 0; from < text.length(); ++from) {
            // The length may run one past the end of the text. In a text of 5, starting at 4, both
            // {4, 1} and {4, 2} are asked, so overrunning ranges must get the same answers too.
            for (qsizetype length = 1; from + length <= text.length() + 1; ++length) {
                const TextRange r {from, length};
                // The expected summary is put together from one separate question per field. A
                // field added to Summary needs its question here, or the comparison sets its
                // default against a real answer.
                FormatRuns::Summary expected;
                expected.bold = everywhere(text, r, isBold).holds();
                expected.italic = everywhere(text, r, isItalic).holds();
                expected.underline = everywhere(text, r, isUnderlined).holds();
                expected.strike = everywhere(text, r, isStruck).holds();
                expected.link = everywhere(text, r, isLinked).holds();
                expected.color = uniform(text, r, Keys::color);
                expected.highlight = uniform(text, r, Keys::highlight);
                expected.typeface = uniform(text, r, Keys::typeface);
                // Mixed is asked on its own, as a separate field beside the typeface, because the
                // font button must tell a mixed selection from one with a single face.
                expected.typefaceMixed = !isUniform(text, r, Keys::typeface);
                ASSERT_EQ(summarize(text, r), expected) << round << ": " << from << "+" << length;
            }
        }
    }
}

// MARK: Rows, items, labels

TEST(BarRows, OpeningOneClosesTheOther)
{
    BarRows rows;
    rows.setFontsOpen(true);
    rows.setColorsOpen(true);
    // The first value is the colours row, the second the fonts row. Closing a row that is already
    // closed, as further down, must leave the other one open.
    EXPECT_EQ(rows, (BarRows {true, false}));
    rows.setFontsOpen(true);
    EXPECT_EQ(rows, (BarRows {false, true}));
    rows.setColorsOpen(false);
    EXPECT_EQ(rows, (BarRows {false, true}));
    rows.setFontsOpen(false);
    EXPECT_EQ(rows, BarRows());
}

TEST(BarItems, RunInOrderAndLightUpFromTheState)
{
    using K = BarItem::Kind;
    // The order is part of what is checked: the indexes below, and those given to button() in the
    // view tests, count through this list with the dividers included.
    const struct {
        K kind;
        QString glyph;
        QString tip;
        std::optional<Command> command;
    } expected[] = {
        {K::icon, u"bold"_s, u"Bold"_s, Command::bold},
        {K::icon, u"italic"_s, u"Italic"_s, Command::italic},
        {K::icon, u"underline"_s, u"Underline"_s, Command::underline},
        {K::icon, u"strikethrough"_s, u"Strikethrough"_s, Command::strikethrough},
        {K::divider, {}, {}, {}},
        {K::label, u"H1"_s, u"Title"_s, Command::title},
        {K::label, u"H2"_s, u"Heading"_s, Command::heading},
        {K::label, u"H3"_s, u"Subheading"_s, Command::subheading},
        {K::divider, {}, {}, {}},
        {K::icon, u"list.bullet"_s, u"Bulleted list"_s, Command::bulletedList},
        {K::icon, u"checklist"_s, u"Checklist"_s, Command::checklist},
        {K::icon, u"text.quote"_s, u"Quote"_s, Command::quote},
        {K::divider, {}, {}, {}},
        {K::font, {}, u"Font"_s, {}},
        {K::colour, {}, u"Text color and highlight"_s, {}},
        {K::icon, u"link"_s, u"Link"_s, Command::link},
        {K::icon, u"paperclip"_s, u"Insert image or file"_s, Command::insertAttachment},
    };
    const QList<BarItem>& items = barItems();
    // Stops the test on a mismatch, because the loop reads expected by the index of items and
    // would run past its end.
    ASSERT_EQ(items.size(), std::size(expected));
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].kind, expected[i].kind) << i;
        EXPECT_EQ(items[i].glyph, expected[i].glyph) << i;
        // An item without a tip holds a null pointer, which is turned into an empty string to
        // match the dividers' rows.
        EXPECT_EQ(items[i].tip ? QString::fromUtf8(items[i].tip) : QString(), expected[i].tip) << i;
        EXPECT_EQ(items[i].command, expected[i].command) << i;
    }

    // Which items each state lights up, by index.
    auto lit = [&](const FormatState& state, const BarRows& rows) {
        QList<qsizetype> on;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i].on(state, rows))
                on.append(i);
        return on;
    };
    FormatState styled;
    styled.bold = styled.strike = styled.link = true;
    styled.kind = BlockKind::title;
    // Bold, strikethrough, H1 and link, at 0, 3, 5 and 15: character styles and the paragraph's
    // kind light up side by side.
    EXPECT_EQ(lit(styled, {}), (QList<qsizetype> {0, 3, 5, 15}));
    FormatState list;
    list.kind = BlockKind::check;
    list.indent = 2;
    // The checklist is lit whatever its indent, and the font item at 13 lights up for its open
    // row, not for anything in the text.
    EXPECT_EQ(lit(list, {false, true}), (QList<qsizetype> {10, 13}));
    FormatState quote;
    quote.kind = BlockKind::quote;
    EXPECT_EQ(lit(quote, {true, false}), (QList<qsizetype> {11, 14}));
    FormatState body; // the paperclip is never lit
    EXPECT_TRUE(lit(body, {}).isEmpty());
}

TEST(FontButton, LabelFollowsTheShownFace)
{
    EXPECT_EQ(fontButtonLabel(std::nullopt).text, u"Aa"_s);
    EXPECT_EQ(fontButtonLabel(std::nullopt).font, Theme::sampleFont(Typeface::shantell, 14, QFont::DemiBold));
    EXPECT_EQ(fontButtonLabel(Typeface::literata).text, u"Aa"_s);
    EXPECT_EQ(
        fontButtonLabel(Typeface::literata).font, Theme::sampleFont(Typeface::literata, 14, QFont::DemiBold));
    // A face from the Arabic group shows two Arabic letters instead of "Aa", so the label is
    // written in a script the face is made for.
    EXPECT_EQ(fontButtonLabel(Typeface::amiri).text, u"\u0623\u0628"_s);

    FormatState mixed;
    // Mixed wins over the name: even with a typeface set, no single face is shown.
    mixed.typefaceMixed = true;
    mixed.typeface = u"literata"_s;
    EXPECT_EQ(FontPicker::shownFace(mixed), std::nullopt);
    FormatState named;
    named.typeface = u"garamond"_s;
    EXPECT_EQ(FontPicker::shownFace(named), Typeface::garamond);
}

TEST(FontPickerGroups, ArabicFirstWhenAskedOrRightToLeft)
{
    const auto latin = Typefaces::latin();
    const auto arabic = Typefaces::arabic();
    // Either flag alone is enough to put Arabic first, and both together don't cancel out.
    for (auto [first, rtl, arabicLeads] :
        {std::tuple {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}}) {
        const QList<QList<Typeface>> groups = FontPicker::groups(first, rtl);
        ASSERT_EQ(groups.size(), 2);
        EXPECT_EQ(groups[0].first(), arabicLeads ? arabic.front() : latin.front()) << first << rtl;
        // Only the order may change; the two groups together must still hold as many faces as both
        // lists.
        EXPECT_EQ(groups[0].size() + groups[1].size(), qsizetype(latin.size() + arabic.size()));
    }
}

// MARK: Colour row

TEST(ColorRowSwatches, OrderSelectionTipsAndGrid)
{
    const QList<std::optional<QString>> names = ColorRow::names();
    const QList<std::optional<QString>> expected {std::nullopt, u"gray"_s, u"red"_s, u"orange"_s, u"yellow"_s,
        u"lime"_s, u"green"_s, u"teal"_s, u"blue"_s, u"indigo"_s, u"purple"_s, u"pink"_s, u"brown"_s};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(ColorRow::cell(12), QPoint(5, 1)) << "brown is the sixth of the second line";
    EXPECT_EQ(ColorRow::cell(6), QPoint(6, 0)) << "green ends the first line";

    EXPECT_EQ(ColorRow::tipKey(std::nullopt, ColorRow::Kind::text), u"Default"_s);
    EXPECT_EQ(ColorRow::tipKey(std::nullopt, ColorRow::Kind::highlight), u"None"_s);
    EXPECT_EQ(ColorRow::accessibleLabel(std::nullopt, ColorRow::Kind::text), u"Default color"_s);
    EXPECT_EQ(ColorRow::accessibleLabel(std::nullopt, ColorRow::Kind::highlight), u"No highlight"_s);
    EXPECT_EQ(ColorRow::tipKey(u"indigo"_s, ColorRow::Kind::text), u"Indigo"_s);

    // Builds a row with the given selection and returns the indexes of the swatches that are on.
    // The row gets no callback, as nothing is clicked.
    auto outlined = [&](std::optional<QString> selected) {
        ColorRow row(selected, ColorRow::Kind::text, false, std::nullopt, true, {});
        QList<qsizetype> on;
        for (qsizetype i = 0; i < row.swatches().size(); ++i)
            if (row.swatches()[i]->isOn())
                on.append(i);
        return on;
    };
    EXPECT_EQ(outlined(std::nullopt), QList<qsizetype> {0});
    EXPECT_EQ(outlined(u"red"_s), QList<qsizetype> {2});
    // An unknown name outlines nothing. Falling back to the first swatch would tell the user that
    // the text has no colour when it has one.
    EXPECT_TRUE(outlined(u"mauve"_s).isEmpty());
}

TEST(ColorRowSwatches, ShadesFollowTheSurfaceAndTheNote)
{
    const QString blue = u"blue"_s;
    using K = ColorRow::Kind;
    // The third argument says whether the row is on the dark bar, and the fourth is the light or
    // dark choice handed on to the theme. When it is nullopt, the theme's own choice applies. No
    // colour and an unknown name both give no shade.
    EXPECT_EQ(ColorRow::shade(std::nullopt, K::text, true, false), std::nullopt);
    EXPECT_EQ(ColorRow::shade(blue, K::highlight, true, false), Theme::textColor(blue, true))
        << "on the dark bar highlights show the bright ink";
    EXPECT_EQ(ColorRow::shade(blue, K::text, true, false), Theme::textColor(blue, false))
        << "text swatches follow the note";
    EXPECT_EQ(ColorRow::shade(blue, K::highlight, false, true), Theme::highlightColor(blue, true));
    EXPECT_EQ(ColorRow::shade(blue, K::text, false, std::nullopt), Theme::textColor(blue));
    EXPECT_EQ(ColorRow::shade(u"mauve"_s, K::text, false, std::nullopt), std::nullopt);
}

TEST(ColorRowSwatches, ClickPicksTheNameOrNone)
{
    std::vector<std::optional<QString>> picked;
    ColorRow row(std::nullopt, ColorRow::Kind::highlight, false, std::nullopt, false,
        [&](const std::optional<QString>& name) { picked.push_back(name); });
    row.show();
    click(row.swatches()[0]);
    click(row.swatches()[12]);
    // Clicking the first swatch must still call back, with nullopt, since that is how a colour is
    // taken away.
    EXPECT_EQ(picked, (std::vector<std::optional<QString>> {std::nullopt, u"brown"_s}));
}

// MARK: The bar on a text view

class FloatingBarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }

    void SetUp() override
    {
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        // Animations get a clock of their own, apart from the text's scheduler, so a test can hold
        // a fade halfway while the text is already up to date.
        motion.emplace(clock);
        view = EditorTextView::make(scheduler, spelling);
        test::ownText(view->engine(), scheduler);
        motion->attach(view.get());
        view->resize(1000, 400);
        test::load(view->engine().textStorage(),
            {test::para(BlockKind::title, u"Plans"_s), test::para(BlockKind::body, u"apples and pears"_s),
                test::para(BlockKind::body, u"bread and cheese"_s),
                test::para(BlockKind::body, u"milk and honey"_s)});
        // "milk" starts the fourth line, with room above it.
        milk = view->engine().textStorage().string().indexOf(u"milk"_s);
        view->show();
        QApplication::setActiveWindow(view.get());
        view->setFocus();
    }
    void TearDown() override
    {
        // The view goes first, while the motion clock it is attached to still exists.
        view.reset();
        motion.reset();
    }

    // The bar is not made until it is first needed, so the pointer may be null. During a fade the
    // bar still counts as showing; tests that need it gone advance the clock first.
    bool barShows() const { return view->formatBar().bar() && view->formatBar().bar()->isVisible(); }
    // Takes an index into barItems() and skips the dividers before it, which have no button. Item
    // 5, H1, follows one divider and is button 4; item 14, the colours, follows three and is
    // button 11. Passing a divider's own index would return the button after it.
    QAbstractButton* button(int item) const
    {
        int b = 0;
        for (int i = 0; i < item; ++i)
            b += barItems()[i].kind != BarItem::Kind::divider;
        return view->formatBar().bar()->buttons()[b];
    }

    ManualScheduler scheduler;
    SpellChecker spelling;
    ManualScheduler clock;
    std::optional<test::MotionClock> motion;
    std::unique_ptr<EditorTextView> view;
    qsizetype milk = 0;
};

TEST_F(FloatingBarTest, FollowsTheSelectionFadingInAndOut)
{
    view->engine().setSelectedRange({milk + 9, 5}); // "honey"
    ASSERT_TRUE(barShows());
    FloatingFormatBar& bar = *view->formatBar().bar();
    const QRectF line
        = view->layoutManager().rects({milk + 9, 5}).first().translated(view->textContainerInset());
    // A short line: the bar starts 24 left of the column rather than centred.
    EXPECT_EQ(bar.geometry().left(), std::round(view->textContainerInset().x() - 24));
    // QRect's bottom() is one less than top plus height, so 1 is added to get the real lower edge.
    // The frame reaches 6 into the line, as in the placement cases.
    EXPECT_NEAR(bar.geometry().bottom() + 1, line.top() + 6, 1);
    EXPECT_EQ(bar.opacity(), 0);
    clock.advance(FloatingFormatBar::showDuration);
    EXPECT_EQ(bar.opacity(), 1);

    view->engine().setSelectedRange({milk, 0});
    // Half the fade out runs, the selection returns, and then more time passes than the old fade
    // had left. If its end were not called off, it would hide the bar although text is selected.
    clock.advance(FloatingFormatBar::hideDuration / 2);
    view->engine().setSelectedRange({milk, 4}); // extended again during the fade
    clock.advance(FloatingFormatBar::hideDuration);
    EXPECT_TRUE(barShows());
    EXPECT_EQ(bar.opacity(), 1);

    view->engine().setSelectedRange({milk, 0});
    EXPECT_TRUE(barShows()) << "fading out";
    // A little past the duration, so the check doesn't depend on landing exactly on the fade's
    // last moment.
    clock.advance(FloatingFormatBar::hideDuration + 0.02);
    EXPECT_FALSE(barShows());
}

TEST_F(FloatingBarTest, StaysAwayWhileNotWanted)
{
    motion->reduce = true;
    view->engine().setSelectedRange({0, 3}); // the first line: no room above, so below
    ASSERT_TRUE(barShows());
    const QRectF first = view->layoutManager().rects({0, 3}).first().translated(view->textContainerInset());
    EXPECT_NEAR(view->formatBar().bar()->geometry().top(), first.bottom() - 6, 1);
    EXPECT_EQ(view->formatBar().bar()->opacity(), 1) << "no fade under Reduce Motion";

    view->engine().setSelectedRange({0, 0});
    EXPECT_FALSE(barShows()) << "hidden at once under Reduce Motion";
    view->setEditable(false);
    view->engine().setSelectedRange({6, 6});
    EXPECT_FALSE(barShows());
}

TEST_F(FloatingBarTest, CommandsReachTheTextAndKeepTheFocus)
{
    motion->reduce = true;
    view->engine().setSelectedRange({6, 6}); // "apples"
    ASSERT_TRUE(barShows());
    click(button(0)); // bold
    EXPECT_TRUE(view->formatter().state().bold);
    EXPECT_TRUE(static_cast<IconButton*>(button(0))->isSelected());
    // A button that took the focus on a click would leave the user typing into the bar instead of
    // the text.
    EXPECT_TRUE(view->hasFocus());

    click(button(5)); // H1
    EXPECT_EQ(view->formatter().state().kind, BlockKind::title);
    // The same button is a toggle: pressed on a title, it turns the line back into body text.
    click(button(5));
    EXPECT_EQ(view->formatter().state().kind, BlockKind::body);

    click(button(14)); // colours
    EXPECT_TRUE(view->formatBar().bar()->rows().colorsOpen);
    click(view->formatBar().bar()->textColors()->swatches()[2]);
    EXPECT_EQ(view->formatter().state().color, u"red"_s);
    EXPECT_TRUE(view->formatBar().bar()->rows().colorsOpen) << "picking leaves the rows open";
    click(view->formatBar().bar()->textColors()->swatches()[0]);
    EXPECT_EQ(view->formatter().state().color, std::nullopt);

    click(button(13)); // fonts
    // Opening the fonts closed the colours, so the rule checked on BarRows also holds for clicks
    // on the real bar.
    EXPECT_EQ(view->formatBar().bar()->rows(), (BarRows {false, true}));
    ASSERT_TRUE(view->formatBar().bar()->fontRow());
    for (FontChip* chip : view->formatBar().bar()->fontRow()->chips())
        if (chip->face() == Typeface::literata)
            click(chip);
    EXPECT_EQ(view->formatter().state().typeface, u"literata"_s);
    EXPECT_TRUE(view->hasFocus());

    view->engine().setSelectedRange({6, 0});
    EXPECT_EQ(view->formatBar().bar()->rows(), BarRows()) << "hiding closes the rows";
}

// The selection's line rectangles in the viewport, every paragraph laid out.
QList<QRectF> laidOutLines(EditorTextView& view, TextRange range)
{
    view.layoutManager().ensureLayout(TextRange {0, view.engine().textStorage().length()});
    const QPointF origin = view.textContainerInset() - QPointF(0, view.verticalScrollBar()->value());
    QList<QRectF> lines;
    for (const QRectF& rect : view.layoutManager().rects(range))
        lines.append(rect.translated(origin));
    return lines;
}

// The widget's geometry without its margin, which leaves the part of the bar that is seen.
QRectF visibleBar(const FloatingFormatBar& bar)
{
    const qreal m = FloatingFormatBar::margin;
    return QRectF(bar.geometry()).adjusted(m, m, -m, -m);
}

TEST_F(FloatingBarTest, StandsTenClearOfTheLineItFollows)
{
    motion->reduce = true;
    const TextRange honey {milk + 9, 5};
    // Nothing has been drawn yet: the lines above have only estimated heights.
    view->engine().setSelectedRange(honey);
    ASSERT_TRUE(barShows());
    FloatingFormatBar& bar = *view->formatBar().bar();
    EXPECT_NEAR(laidOutLines(*view, honey).first().top() - visibleBar(bar).bottom(), 10, 0.5);

    // A line put in above by someone else moves the selected line down.
    const NoteTextStorage& storage = view->engine().textStorage();
    test::edit(storage, {6, 0}, AttributedString(u"a line from elsewhere\n"_s, storage.attributes(6)),
        TextStorage::Change::Kind::remote);
    // The inserted text is 22 characters with its line break and lies before the selection, so the
    // selection has to move on by 22 to stay on "honey".
    const TextRange moved {honey.location + 22, 5};
    ASSERT_EQ(view->engine().selectedRange(), moved);
    EXPECT_NEAR(laidOutLines(*view, moved).first().top() - visibleBar(bar).bottom(), 10, 0.5);

    // A menu command changes the selected line's kind, and with it its place.
    for (const BlockKind kind : {BlockKind::title, BlockKind::bullet}) {
        view->engine().toggleBlock(kind);
        EXPECT_NEAR(laidOutLines(*view, moved).first().top() - visibleBar(bar).bottom(), 10, 0.5);
    }

    // A narrower window moves the column.
    view->resize(760, 400);
    EXPECT_EQ(bar.geometry().left(), std::round(view->textContainerInset().x() - 24));
    EXPECT_NEAR(laidOutLines(*view, moved).first().top() - visibleBar(bar).bottom(), 10, 0.5);

    // Scrolling carries it with the text.
    view->resize(760, 150);
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    const QList<QRectF> lines = laidOutLines(*view, moved);
    const QRectF shown = visibleBar(bar);
    // The view is now so low that either side may be the one with room. Both are accepted, as long
    // as the gap is 10.
    EXPECT_TRUE(std::abs(lines.first().top() - shown.bottom() - 10) <= 0.5
        || std::abs(shown.top() - lines.last().bottom() - 10) <= 0.5);
}

TEST_F(FloatingBarTest, GoesAboveTheLineUnderTheTitleWhereTheBarFits)
{
    motion->reduce = true;
    QList<Paragraph> paragraphs {test::para(BlockKind::title, u"Plans"_s)};
    for (int i = 0; i < 30; ++i)
        paragraphs.append(test::para(BlockKind::body, u"apples and pears"_s));
    test::load(view->engine().textStorage(), paragraphs);
    view->viewport()->repaint();
    // Scrolled a little, the line under the title leaves less room above it
    // than the bar's shadow margin takes, but room enough for the bar itself.
    const TextRange apples {6, 6};
    const qreal top = laidOutLines(*view, apples).first().top();
    // Puts the line about 66 below the top of the view. The scroll bar takes whole numbers, so a
    // line at 180.6 is scrolled by 114 and lands at 66.6, within the 1 allowed below.
    view->verticalScrollBar()->setValue(int(top) - 66);
    view->engine().setSelectedRange(apples);
    ASSERT_TRUE(barShows());
    const QList<QRectF> lines = laidOutLines(*view, apples);
    ASSERT_NEAR(lines.first().top(), 66, 1);
    const QRectF bar = visibleBar(*view->formatBar().bar());
    EXPECT_NEAR(lines.first().top() - bar.bottom(), 10, 0.5);
    EXPECT_GE(bar.top(), 4);
    // The next paragraph starts at 6 + 16 + 1 = 23. A bar placed below the selected line would
    // cover it.
    EXPECT_FALSE(bar.intersects(laidOutLines(*view, {23, 6}).first())) << "the line below stays readable";
}

TEST_F(FloatingBarTest, ALongSelectionIsPlacedByItsPartInView)
{
    motion->reduce = true;
    QList<Paragraph> paragraphs {test::para(BlockKind::title, u"Plans"_s)};
    for (int i = 0; i < 3000; ++i)
        paragraphs.append(
            test::para(BlockKind::body, u"a line of the long note, number "_s + QString::number(i)));
    test::load(view->engine().textStorage(), paragraphs);
    view->viewport()->repaint();
    NoteLayoutManager& layout = view->layoutManager();
    // The count so far is kept as a baseline, because the repaint has already laid out the first
    // lines. Both limits below are measured from here, so the second one includes what the first
    // allowed.
    const qint64 before = layout.paragraphsLaidOut();

    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(view.get(), &selectAll);
    ASSERT_EQ(view->engine().selectedRange().length, view->engine().textStorage().length());
    EXPECT_LT(layout.paragraphsLaidOut() - before, 40) << "only what is in view is laid out";
    // The title has no room above it; the bar goes below the lines in view
    // and stays inside the view.
    ASSERT_TRUE(barShows());
    const QRectF bar = visibleBar(*view->formatBar().bar());
    EXPECT_LE(bar.bottom(), view->viewport()->height() - 4);
    EXPECT_GE(bar.top(), 4);

    // Scrolled to where nothing is selected, the bar goes; back, it returns.
    view->engine().setSelectedRange({0, 200});
    ASSERT_TRUE(barShows());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    EXPECT_FALSE(barShows());
    view->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(barShows());
    EXPECT_LT(layout.paragraphsLaidOut() - before, 200) << "nor for scrolling through the note";
}

TEST_F(FloatingBarTest, HidesWhenTypingOrDeletingLeavesACaret)
{
    // Key_unknown stands for typing and carries the text "x"; Backspace and Delete carry none.
    // Each of them has to leave a caret, and the bar must go without any other change of the
    // selection.
    for (const Qt::Key key : {Qt::Key_unknown, Qt::Key_Backspace, Qt::Key_Delete}) {
        view->engine().setSelectedRange({milk + 9, 5});
        clock.advance(FloatingFormatBar::showDuration);
        ASSERT_TRUE(barShows());
        QKeyEvent event(QEvent::KeyPress, key, {}, key == Qt::Key_unknown ? u"x"_s : QString());
        QApplication::sendEvent(view.get(), &event);
        ASSERT_EQ(view->engine().selectedRange().length, 0);
        clock.advance(FloatingFormatBar::hideDuration + 0.02);
        EXPECT_FALSE(barShows()) << key;
    }
}

TEST_F(FloatingBarTest, DividersAreFaintAndNothingStaysOnceFadedOut)
{
    view->engine().setSelectedRange({milk + 9, 5});
    clock.advance(FloatingFormatBar::showDuration);
    ASSERT_TRUE(barShows());
    FloatingFormatBar& bar = *view->formatBar().bar();
    const QImage shot = view->viewport()->grab().toImage();
    const QColor under = Theme::colors().bar;
    // White at 14 percent over the bar's colour: a channel of 100 becomes 86 + 35.7 = 121.7. The
    // tolerance of 3 below allows for rounding in the blend.
    const auto mixed = [](int c) { return c * 0.86 + 255 * 0.14; };
    int dividers = 0;
    for (QWidget* child : bar.findChildren<QWidget*>()) {
        // The dividers are known by their size alone, so a change to it has to be made here too,
        // or the count of 3 fails. The pixel is read halfway down, at 9 of 18.
        if (child->size() != QSize(1, 18))
            continue;
        ++dividers;
        const QPoint at = child->mapTo(view->viewport(), QPoint(0, 9)) * shot.devicePixelRatio();
        const QColor seen = shot.pixelColor(at);
        EXPECT_NEAR(seen.red(), mixed(under.red()), 3);
        EXPECT_NEAR(seen.green(), mixed(under.green()), 3);
        EXPECT_NEAR(seen.blue(), mixed(under.blue()), 3);
    }
    EXPECT_EQ(dividers, 3);

    // The link field takes the bar's place while the text stays selected.
    view->linkField().present();
    ASSERT_GT(view->engine().selectedRange().length, 0);
    clock.advance(FloatingFormatBar::hideDuration + 0.02);
    // Hidden, not just faded to nothing: a widget at opacity 0 would still lie over the text and
    // the link field and take their clicks.
    EXPECT_TRUE(bar.isHidden());
}

TEST_F(FloatingBarTest, HidingClosesTheRowsEvenBeforeTheBarFirstShows)
{
    FormatModel model;
    // The model is a local that ends before the view does, so the pointer is set back to null on
    // the last line.
    view->formatBar().formatModel = &model;
    model.setColorsOpen(true);
    view->formatBar().hide();
    EXPECT_FALSE(model.colorsOpen());
    model.setFontsOpen(true);
    view->engine().setSelectedRange({milk, 0});
    EXPECT_FALSE(model.fontsOpen());
    // Closing the rows must not depend on the bar, nor make one: it happened twice here, by hide()
    // and by setting a caret, and there is still no bar.
    EXPECT_EQ(view->formatBar().bar(), nullptr);
    view->formatBar().formatModel = nullptr;
}

} // namespace
} // namespace velto
