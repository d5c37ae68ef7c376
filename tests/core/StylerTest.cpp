/*
 * Checks what the Styler makes of the attributes in a text: uniform block attributes for a
 * paragraph, fonts, colours, alignment, writing direction and the attachments that stand for
 * dividers and media. Loading fills the fixture's storage with a text and styles all of it, after
 * which a test reads attributes back by character position. Some tests then change the storage and
 * restyle just the range the edit touched, since an edit can alter how the paragraphs around it
 * must look. The Theme's settings are shared by the whole process, so the fixture sets them before
 * a test runs.
 */
#include "core/Styler.h"
#include "core/Codec.h"
#include "core/Theme.h"
#include "platform/Keys.h"

#include "CodecTestSupport.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace velto;
using test::line;

namespace {

// Restyles in a plain storage, with a factory that counts the cells it makes.
class StylerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Spacings are compared with plain figures such as 6 + 4.5, which hold only at a scale of
        // 1.
        Theme::setDefaultRTL(false);
        Theme::setScale(1.0);
    }
    void TearDown() override { Theme::setDefaultRTL(false); }

    // Replaces whatever the storage held, so a test can load several texts in turn, each with
    // positions that start at 0.
    void load(const AttributedString& text)
    {
        storage.replaceCharacters({0, storage.length()}, text);
        Styler::restyleAll(storage, std::nullopt, cells);
    }
    // A character without a paragraph style gives a default-constructed one instead of failing.
    ParagraphStyle styleAt(qsizetype i) const
    {
        return storage.attributes(i).value(Keys::paragraphStyle).value<ParagraphStyle>();
    }
    std::shared_ptr<ObjectAttachment> attachmentAt(qsizetype i) const
    {
        return Styler::attachment(storage.attributes(i).value(Keys::attachment));
    }

    PlainTextStorage storage;
    // Counts on through every load of a test, so compare it before and after a step rather than
    // with a fixed number.
    int cellsMade = 0;
    Styler::AttachmentFactory cells = [this](const ObjectAttachment&) {
        ++cellsMade;
        return std::make_shared<AttachmentCell>();
    };
};

TEST_F(StylerTest, BlockAttributesBecomeUniformAndNormalised)
{
    AttributedString text(QStringLiteral("ab"), line(BlockKind::body));
    // The first line is "abc" and its break, at 0 to 3. It begins as body and ends as bullet; the
    // bullet wins for all four characters, and its indent of 5 is cut to 3.
    text.append(QStringLiteral("c\n"), line(BlockKind::bullet, 5));
    // Body text keeps neither indent nor check mark, so 2 and true become 0 and false.
    text.append(QStringLiteral("xy\n"), line(BlockKind::body, 2, true));
    load(text);
    for (qsizetype i : {0, 1, 2, 3})
        EXPECT_EQ(BlockAttrs(storage.attributes(i)), BlockAttrs(BlockKind::bullet, 3, false)) << i;
    for (qsizetype i : {4, 5, 6})
        EXPECT_EQ(BlockAttrs(storage.attributes(i)), BlockAttrs(BlockKind::body, 0, false)) << i;
}

TEST_F(StylerTest, DividerSpacingFollowsItsNeighbours)
{
    AttributedString text(QStringLiteral("above\n"), line(BlockKind::heading));
    text.append(Codec::attributed(RichDocument({Paragraph::rule()})));
    text.append(QStringLiteral("below\n"), line(BlockKind::body));
    load(text);
    // "above" and its line break fill 0 to 5, which puts the divider's character at 6.
    const auto first = attachmentAt(6);
    ASSERT_TRUE(first);
    const ParagraphStyle heading = Theme::paragraphStyle(BlockKind::heading, 0, false, false);
    // The gap above takes the heading's line spacing as well as its spacing after; the gap below
    // takes only the next paragraph's spacing before.
    EXPECT_EQ(first->spaceAbove, heading.spacingAfter + heading.lineSpacing);
    EXPECT_EQ(first->spaceBelow, Theme::paragraphStyle(BlockKind::body, 0, false, false).spacingBefore);

    // Turning the paragraph above into body text and restyling only it reaches the divider.
    storage.addAttributes({0, 6}, line(BlockKind::body));
    // The range is a single character inside "above", so the divider at 6 is reached only if
    // restyling goes on past the paragraph that holds the range.
    Styler::restyle(storage, {2, 1}, std::nullopt, cells);
    const auto second = attachmentAt(6);
    ASSERT_TRUE(second);
    // The pointers differ: new spacing comes with a new attachment, while the one held in first
    // stays as it was.
    EXPECT_NE(second, first);
    EXPECT_DOUBLE_EQ(second->spaceAbove, 6 + 4.5);
}

TEST_F(StylerTest, MediaAlignsByTheDirectionOfTheTextBeforeIt)
{
    const auto media = [](std::optional<MediaAlign> align) {
        return Codec::attributed(
            RichDocument({Paragraph::attachment(Media(QStringLiteral("a.png"), MediaType::image, 0.5, align))}));
    };
    // The end side is the left after Arabic and the right after Latin text. The expected flags are
    // absolute, so that Qt does not mirror them again. Media without an alignment is centred.
    const struct {
        QString before;
        std::optional<MediaAlign> align;
        Qt::Alignment alignment;
    } cases[] = {
        {QStringLiteral("مرحبا\n"), MediaAlign::end, Qt::AlignLeft | Qt::AlignAbsolute},
        {QStringLiteral("hello\n"), MediaAlign::end, Qt::AlignRight | Qt::AlignAbsolute},
        {QStringLiteral("hello\n"), std::nullopt, Qt::AlignHCenter},
    };
    for (const auto& c : cases) {
        AttributedString text(c.before, line(BlockKind::body));
        text.append(media(c.align));
        load(text);
        // The text before ends with its line break, so its length is the position of the media's
        // character.
        EXPECT_EQ(styleAt(c.before.size()).alignment, c.alignment) << c.before.toStdString();
    }
}

TEST_F(StylerTest, OnlyALoneObjectCharacterIsAnObject)
{
    const AttributedString good = Codec::attributed(
        RichDocument({Paragraph::attachment(Media(QStringLiteral("a.png"), MediaType::image))}));
    load(good);
    EXPECT_TRUE(attachmentAt(0));

    // The "a" carries the picture's own attributes and shares a line with the object character.
    // Neither may then pass for an object: the whole line falls back to body and loses the file
    // and the attachment.
    AttributedString bad(QStringLiteral("a"), good.attributes(0));
    bad.append(good);
    load(bad);
    for (qsizetype i = 0; i < storage.length(); ++i) {
        EXPECT_EQ(BlockAttrs(storage.attributes(i)).kind, BlockKind::body) << i;
        EXPECT_FALSE(storage.attributes(i).contains(Keys::mediaFile)) << i;
        EXPECT_FALSE(storage.attributes(i).contains(Keys::attachment)) << i;
    }
}

TEST_F(StylerTest, WhatAnEditLeavesOfTheLineAfterItIsStyledToo)
{
    // "ab", a picture, "cd": "b", the line break and the picture's character
    // are replaced by a line break, leaving the picture's own line break.
    AttributedString text(QStringLiteral("ab\n"), line(BlockKind::body));
    text.append(Codec::attributed(
        RichDocument({Paragraph::attachment(Media(QStringLiteral("a.png"), MediaType::image))})));
    text.append(QStringLiteral("cd\n"), line(BlockKind::body));
    load(text);
    storage.replaceCharacters({1, 3}, AttributedString(QStringLiteral("\n"), line(BlockKind::body)));
    // The range covers only the new line break at 1. The picture's old break has moved from 4 to 2
    // and still carries the picture's attributes, so it has to be styled although it lies outside
    // the range.
    Styler::restyle(storage, {1, 1}, std::nullopt, cells);
    ASSERT_EQ(storage.string(), QStringLiteral("a\n\ncd\n"));
    EXPECT_EQ(BlockAttrs(storage.attributes(2)), BlockAttrs());
    EXPECT_FALSE(storage.attributes(2).contains(Keys::mediaFile));
}

TEST_F(StylerTest, WritingDirection)
{
    const struct {
        QString text;
        qsizetype position;
        bool defaultRTL;
        bool rtl;
    } cases[] = {
        {QStringLiteral("مرحبا\n123 45\n"), 7, false, true},   // digits follow the paragraph before
        {QStringLiteral("123\n"), 0, true, true},              // nothing decides: the default
        {QStringLiteral("123\n"), 0, false, false},
        {QStringLiteral("12 שלום"), 0, false, true},           // Hebrew
        {QString::fromUtf16(u"\U0001F600 abc"), 0, true, false}, // emoji passes, then a letter
        // Asked for every line: a paragraph is looked at no further than its
        // beginning, and one before it only when its start is near.
        {QString(Styler::rtlReach, u'[') + QStringLiteral("مرحبا\n"), 0, false, false},
        {QStringLiteral("مرحبا") + QString(Styler::rtlReach, u'[') + QStringLiteral("\n123\n"),
            Styler::rtlReach + 6, false, false},
        {QStringLiteral("مرحبا") + QString(Styler::rtlReach - 10, u'[') + QStringLiteral("\n123\n"),
            Styler::rtlReach - 2, false, true},
    };
    for (const auto& c : cases) {
        Theme::setDefaultRTL(c.defaultRTL);
        // The position may be anywhere in the paragraph, as paragraphRange finds its bounds. In
        // the last case "123" starts at rtlReach - 4, since 5 letters, rtlReach - 10 brackets and
        // a break come before it, so the Arabic is still near enough to decide.
        EXPECT_EQ(Styler::isRTL(c.text, paragraphRange(c.text, c.position)), c.rtl) << c.text.toStdString();
    }
}

TEST_F(StylerTest, CheckedItemsIgnoreTheirInk)
{
    // The third argument marks the item as checked. The red stays among its attributes but gives
    // way to the tertiary ink until the mark is taken off.
    Attributes red = line(BlockKind::check, 0, true);
    red.insert(Keys::color, QStringLiteral("red"));
    load(AttributedString(QStringLiteral("done\n"), red));
    EXPECT_EQ(storage.attributes(0).value(Keys::foregroundColor).value<QColor>(), Theme::inkTertiary());

    red.insert(Keys::checked, false);
    load(AttributedString(QStringLiteral("todo\n"), red));
    EXPECT_EQ(storage.attributes(0).value(Keys::foregroundColor).value<QColor>(), *Theme::textColor(u"red"));
}

TEST_F(StylerTest, SecondRestyleChangesNothing)
{
    AttributedString text(QStringLiteral("Title\n"), line(BlockKind::title));
    text.append(Codec::attributed(RichDocument({Paragraph::rule(), Paragraph(BlockKind::body)})));
    load(text);
    const AttributedString once = storage.attributedString();
    // Equal text alone would not show that the divider's cell was kept, so the number of cells
    // made is compared too.
    const int madeBefore = cellsMade;
    Styler::restyleAll(storage, std::nullopt, cells);
    EXPECT_EQ(storage.attributedString(), once);
    EXPECT_EQ(cellsMade, madeBefore);
}

TEST_F(StylerTest, WithoutAFactoryDividersAreStillStyled)
{
    // Must come before load, which hands the factory to the Styler. The divider then gets its
    // font, colour and paragraph style but no attachment.
    cells = nullptr;
    load(Codec::attributed(RichDocument({Paragraph::rule()})));
    const Attributes a = storage.attributes(0);
    EXPECT_TRUE(a.contains(Keys::font));
    EXPECT_TRUE(a.contains(Keys::foregroundColor));
    EXPECT_TRUE(a.contains(Keys::paragraphStyle));
    EXPECT_FALSE(a.contains(Keys::attachment));
}

// Styling what an edit touched must leave the text as styling all of it
// would, also where the edit changes how the whole paragraph looks.
TEST_F(StylerTest, AnEditIsStyledAsARestyleOfTheWholeTextWould)
{
    Attributes code = line(BlockKind::body);
    code.insert(Keys::typeface, QStringLiteral("mono"));
    Attributes bold = line(BlockKind::body);
    bold.insert(Keys::bold, true);
    AttributedString base(QStringLiteral("Title\n"), line(BlockKind::title));
    for (int i = 0; i < 100; ++i) {
        base.append(QStringLiteral("a"), code);
        base.append(QStringLiteral(" b "), line(BlockKind::body));
    }
    base.append(QStringLiteral("\n"), line(BlockKind::body));
    base.append(QStringLiteral("item\n"), line(BlockKind::bullet));
    // The title and its break take 6 characters and each pair of spans 4, so 200 further on is the
    // "a" that starts the 51st pair, with many spans on both sides.
    const qsizetype middle = 6 + 200;
    // "item" and its break are the last 5 characters; the position before them is the break that
    // ends the long paragraph.
    const qsizetype itemStart = base.length() - 5;

    const struct {
        const char* name;
        TextRange replaced;
        QString text;
        Attributes attributes;
        // Else the attributes are added over `replaced`.
        bool characters = true;
    } cases[] = {
        {"typed inside the spans", {middle, 0}, QStringLiteral("x"), line(BlockKind::body)},
        {"bold typed inside the spans", {middle, 0}, QStringLiteral("xy"), bold},
        {"a span removed", {middle, 3}, QString(), {}},
        {"a right-to-left letter first", {6, 0}, QStringLiteral("ש"), line(BlockKind::body)},
        {"the paragraph joins the title", {5, 1}, QString(), {}},
        {"the paragraph joins the item", {itemStart - 1, 1}, QString(), {}},
        {"a new first paragraph", {0, 0}, QStringLiteral("new\n"), line(BlockKind::body)},
        {"the paragraph end made a heading", {itemStart - 1, 1}, {}, line(BlockKind::heading), false},
        {"a span made bold", {middle, 1}, {}, bold, false},
    };
    for (const auto& c : cases) {
        load(base);
        if (c.characters) {
            storage.replaceCharacters(c.replaced, AttributedString(c.text, c.attributes));
            // The range is given in the text after the edit: where the change began and how much
            // was put in. For a removal it is therefore empty, and the joined paragraph must be
            // found from its location alone.
            Styler::restyle(storage, {c.replaced.location, c.text.size()}, std::nullopt, cells);
        } else {
            storage.addAttributes(c.replaced, c.attributes);
            Styler::restyle(storage, c.replaced, std::nullopt, cells);
        }
        PlainTextStorage whole;
        // The copy brings along the attributes the partial restyle left, so a difference means
        // that a full pass still found something to change.
        whole.replaceCharacters({0, 0}, storage.attributedString());
        Styler::restyleAll(whole, std::nullopt, cells);
        EXPECT_EQ(storage.attributedString(), whole.attributedString()) << c.name;
    }
}

} // namespace
