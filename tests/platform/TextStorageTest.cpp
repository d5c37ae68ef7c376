/*
 * Checks how a text storage gathers edits into batches, and that the range, mask and length change
 * it reports describe the text after the edits. A subclass notes these values when processing
 * starts and can then make edits of its own, which a registered client sees folded into the same
 * batch. An edit outside a group is processed at once, while edits inside wait for the outermost
 * endEditing(). The closing tests cover inherited attributes and whether a remembered paragraph
 * stays right when the text changes.
 */
#include "platform/TextStorage.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velto {

namespace {

using Edit = TextStorage::Edit;
using Mask = TextStorage::EditedMask;

// One report from the storage. The range lies in the new text and change is new length minus old:
// replacing four units at 2 with two gives {2, 2} and -2.
struct Batch {
    TextRange range;
    Mask mask;
    qsizetype change = 0;

    bool operator==(const Batch&) const = default;
};

// GoogleTest finds this through argument-dependent lookup and uses it to show a readable Batch
// when a comparison fails.
void PrintTo(const Batch& b, std::ostream* os)
{
    *os << "range {" << b.range.location << ", " << b.range.length << "} mask " << b.mask.toInt()
        << " change " << b.change;
}

// Records each batch as processEditing() first sees it, and lets a test edit
// from inside processEditing() the way a restyle does.
class RecordingStorage : public TextStorage {
public:
    using TextStorage::addAttribute;
    using TextStorage::addAttributes;
    using TextStorage::beginEditing;
    using TextStorage::deleteCharacters;
    using TextStorage::endEditing;
    using TextStorage::removeAttribute;
    using TextStorage::replaceCharacters;
    using TextStorage::setAttributes;

    QList<Batch> batches;
    // Optional hook that runs after the batch has been noted, so its edits do not show in that
    // entry of batches.
    std::function<void(RecordingStorage&)> restyle;

protected:
    void processEditing() override
    {
        // Has to come before restyle, whose edits can widen the range and add to the mask.
        batches.append({editedRange(), editedMask(), changeInLength()});
        if (restyle)
            restyle(*this);
        // Comes last so that clients are told of the batch with the restyle's edits already in it.
        TextStorage::processEditing();
    }
};

// Sixteen units, so every edit below has room.
void fill(RecordingStorage& storage)
{
    storage.replaceCharacters({0, 0}, QStringLiteral("0123456789abcdef"));
    // Filling is an edit too and leaves a batch of its own, which would spoil the counts in the
    // tests.
    storage.batches.clear();
}

TEST(TextStorageTest, EachEditOutsideAGroupIsABatch)
{
    const Mask characters = Edit::characters;
    const Mask attributes = Edit::attributes;
    struct Case {
        const char* name;
        std::function<void(RecordingStorage&)> edit;
        Batch expected;
    } cases[] = {
        {"insert",
            [](RecordingStorage& s) {
                s.replaceCharacters({5, 0}, QStringLiteral("x"));
            },
            {{5, 1}, characters, 1}},
        {"delete",
            [](RecordingStorage& s) {
                // Deleted text leaves nothing to cover, so the range is empty and marks the place
                // of the cut.
                s.deleteCharacters({10, 3});
            },
            {{10, 0}, characters, -3}},
        {"replace",
            [](RecordingStorage& s) {
                s.replaceCharacters({2, 4}, QStringLiteral("xy"));
            },
            {{2, 2}, characters, -2}},
        {"attributed",
            [](RecordingStorage& s) {
                // Attributed text brings its attributes along, so both bits are set, unlike the
                // plain insertion above.
                s.replaceCharacters({0, 0}, AttributedString(QStringLiteral("ab")));
            },
            {{0, 2}, characters | attributes, 2}},
        {"set",
            [](RecordingStorage& s) {
                s.setAttributes({3, 5}, {{"k", 1}});
            },
            {{3, 5}, attributes, 0}},
        {"add",
            [](RecordingStorage& s) {
                s.addAttribute({3, 5}, QStringLiteral("k"), 1);
            },
            {{3, 5}, attributes, 0}},
        {"remove",
            [](RecordingStorage& s) {
                s.removeAttribute({3, 5}, QStringLiteral("k"));
            },
            {{3, 5}, attributes, 0}},
        {"empty range",
            [](RecordingStorage& s) {
                // An empty range is still reported as a batch and not skipped.
                s.addAttribute({4, 0}, QStringLiteral("k"), 1);
            },
            {{4, 0}, attributes, 0}},
        {"clamped",
            [](RecordingStorage& s) {
                // Only 4 units exist from 12 on, so the length of 100 is cut to 4 and the change
                // is 1 - 4 = -3.
                s.replaceCharacters({12, 100}, QStringLiteral("z"));
            },
            {{12, 1}, characters, -3}},
    };
    for (const Case& c : cases) {
        RecordingStorage storage;
        fill(storage);
        c.edit(storage);
        // Must be an ASSERT, since first() below needs a list that is not empty.
        ASSERT_EQ(storage.batches.size(), 1) << c.name;
        EXPECT_EQ(storage.batches.first(), c.expected) << c.name;
        // Once a batch has been processed, the storage is back to reporting no edit.
        EXPECT_EQ(storage.editedRange(), TextRange::none()) << c.name;
        EXPECT_FALSE(storage.editedMask()) << c.name;
        EXPECT_EQ(storage.changeInLength(), 0) << c.name;
    }
}

TEST(TextStorageTest, BatchRangeIsInTheFinalText)
{
    const Mask characters = Edit::characters;
    struct Case {
        const char* name;
        std::function<void(RecordingStorage&)> edits;
        Batch expected;
    } cases[] = {
        {"later edit before an earlier one shifts it",
            [](RecordingStorage& s) {
                // The insertion {10, 2} moves to {11, 2} when x goes in at 2. Joined with {2, 1},
                // it spans 2 to 13, which is {2, 11}.
                s.replaceCharacters({10, 0}, QStringLiteral("ab"));
                s.replaceCharacters({2, 0}, QStringLiteral("x"));
            },
            {{2, 11}, characters, 3}},
        {"two deletions",
            [](RecordingStorage& s) {
                // The first cut sits at 10 and moves to 8 when two units go from the start;
                // together with the cut at 0 that makes {0, 8}.
                s.deleteCharacters({10, 3});
                s.deleteCharacters({0, 2});
            },
            {{0, 8}, characters, -5}},
        {"deletion inside an insertion",
            [](RecordingStorage& s) {
                // The inserted {5, 3} loses one of its own units, leaving {5, 2} and a change of 3
                // - 1 = 2.
                s.replaceCharacters({5, 0}, QStringLiteral("abc"));
                s.deleteCharacters({6, 1});
            },
            {{5, 2}, characters, 2}},
        {"insertion swallowed by a deletion",
            [](RecordingStorage& s) {
                // The insertion {4, 2} lies wholly within the deleted units 3 to 7, so only the
                // cut at 3 remains, with a change of 2 - 4 = -2.
                s.replaceCharacters({4, 0}, QStringLiteral("xy"));
                s.deleteCharacters({3, 4});
            },
            {{3, 0}, characters, -2}},
        {"style then insert before it",
            [](RecordingStorage& s) {
                // The styled {2, 3} moves to {3, 3} and joins the insertion {0, 1}. The range is
                // one span, so the unchanged units 1 and 2 are covered as well.
                s.addAttribute({2, 3}, QStringLiteral("b"), true);
                s.replaceCharacters({0, 0}, QStringLiteral("x"));
            },
            {{0, 6}, Edit::characters | Edit::attributes, 1}},
        {"edit after the range",
            [](RecordingStorage& s) {
                // The replacement ends at 14 + 3 = 17, so the span from 2 has length 15.
                s.addAttribute({2, 3}, QStringLiteral("b"), true);
                s.replaceCharacters({14, 1}, QStringLiteral("xyz"));
            },
            {{2, 15}, Edit::characters | Edit::attributes, 2}},
    };
    for (const Case& c : cases) {
        RecordingStorage storage;
        fill(storage);
        // Two groups are opened so that the inner endEditing() can be seen to process nothing.
        storage.beginEditing({TextStorage::Change::Kind::typed});
        storage.beginEditing({TextStorage::Change::Kind::typed});
        c.edits(storage);
        storage.endEditing();
        EXPECT_TRUE(storage.batches.isEmpty()) << c.name << ": processed before the outer group ended";
        storage.endEditing();
        ASSERT_EQ(storage.batches.size(), 1) << c.name;
        EXPECT_EQ(storage.batches.first(), c.expected) << c.name;
    }
}

TEST(TextStorageTest, EditsWhileProcessingFoldIntoTheBatch)
{
    RecordingStorage storage;
    storage.replaceCharacters({0, 0}, QStringLiteral("one\ntwo\nthree\n"));
    storage.batches.clear();
    storage.restyle = [](RecordingStorage& s) {
        // The edited range is {5, 1} at this point, which lies in the paragraph "tXwo" with its
        // line break, {4, 5}.
        const TextRange paragraph = s.paragraphRange(s.editedRange().location);
        s.beginEditing({TextStorage::Change::Kind::typed});
        s.addAttribute(paragraph, QStringLiteral("font"), QStringLiteral("serif"));
        s.endEditing();
        // Made outside the group on purpose: neither a grouped nor a lone edit may start a second
        // batch during processing.
        s.removeAttribute(paragraph, QStringLiteral("unused"));
    };
    struct Layout : TextStorage::Client {
        QList<Batch> laidOut;
        void editsProcessed(const TextStorage& s) override
        {
            // The values are copied during the call because the storage clears them when the batch
            // is over.
            laidOut.append({s.editedRange(), s.editedMask(), s.changeInLength()});
        }
    } layout;
    storage.registerClient(layout);
    const QList<Batch>& laidOut = layout.laidOut;
    const quint64 revision = storage.revision();

    storage.replaceCharacters({5, 0}, QStringLiteral("X"));

    EXPECT_EQ(storage.revision(), revision + 1) << "a restyle folded in is no revision of its own";
    ASSERT_EQ(storage.batches.size(), 1);
    // Noted before the restyle ran, so it has the bare insertion, while the client's entry below
    // has the whole paragraph and both bits.
    EXPECT_EQ(storage.batches.first(), (Batch {{5, 1}, Edit::characters, 1}));
    const QList<Batch> expected {{{4, 5}, Edit::characters | Edit::attributes, 1}};
    EXPECT_EQ(laidOut, expected);
    // Unit 8 is the line break that ends the restyled paragraph, and 9 is the first unit of the
    // next one.
    EXPECT_EQ(storage.attributes(8).value(u"font"), QVariant(QStringLiteral("serif")));
    EXPECT_FALSE(storage.attributes(9).contains(u"font"));

    // With the hook gone, the next edit must report its own range alone, with nothing carried over
    // from the restyle.
    storage.restyle = nullptr;
    storage.addAttribute({0, 1}, QStringLiteral("b"), true);
    ASSERT_EQ(storage.batches.size(), 2);
    EXPECT_EQ(storage.batches.last(), (Batch {{0, 1}, Edit::attributes, 0}));
}

TEST(TextStorageTest, GroupsWithoutEditsDoNothing)
{
    RecordingStorage storage;
    storage.endEditing(); // unmatched: ignored, so the next group still counts
    storage.beginEditing({TextStorage::Change::Kind::typed});
    storage.endEditing();
    EXPECT_TRUE(storage.batches.isEmpty());
    EXPECT_EQ(storage.revision(), 0u);

    storage.beginEditing({TextStorage::Change::Kind::typed});
    storage.replaceCharacters({0, 0}, QStringLiteral("a"));
    EXPECT_TRUE(storage.batches.isEmpty());
    // The pending range can be read while the group is open, even though no batch has been
    // processed yet.
    EXPECT_EQ(storage.editedRange(), (TextRange {0, 1}));
    EXPECT_EQ(storage.revision(), 0u) << "not before its batch ends";
    storage.endEditing();
    EXPECT_EQ(storage.batches.size(), 1);
    EXPECT_EQ(storage.revision(), 1u);
    storage.addAttribute({0, 1}, QStringLiteral("b"), true);
    EXPECT_EQ(storage.revision(), 2u) << "attributes alone make a revision too";
}

TEST(TextStorageTest, PlainReplacementInheritsAttributes)
{
    PlainTextStorage storage;
    storage.replaceCharacters({0, 0}, AttributedString(QStringLiteral("ab"), {{"k", 1}}));
    storage.replaceCharacters({2, 0}, QStringLiteral("c"));
    // Text put at the very start has no unit before it and takes the attributes of the one after
    // it, so all four units end up in one run.
    storage.replaceCharacters({0, 0}, QStringLiteral("z"));
    EXPECT_EQ(storage.string(), QStringLiteral("zabc"));
    TextRange run;
    EXPECT_EQ(storage.attributes(0, &run), (Attributes {{"k", 1}}));
    EXPECT_EQ(run, (TextRange {0, 4}));
}

// The paragraph a storage remembers must be the one the text holds after any
// edit: inside it, at its edges, over its end, next to carriage returns.
TEST(TextStorageTest, ParagraphRangeFollowsEdits)
{
    const QString start = QStringLiteral("ab\r\ncd\ref\u2029gh\n\nij");
    struct Case {
        qsizetype asked;
        TextRange replaced;
        QString inserted;
        // Another text to start from.
        QString text = {};
    };
    // The last two rows start from another text: removing "cd" there brings the carriage return
    // and the line feed together as one pair, while putting "x" in its place keeps them apart.
    const Case cases[] = {
        {4, {5, 0}, QStringLiteral("xyz")},
        {4, {4, 2}, QString()},
        {4, {4, 2}, QStringLiteral("q")},
        {4, {6, 0}, QStringLiteral("q")},
        {4, {6, 1}, QString()},
        {4, {5, 0}, QStringLiteral("\n")},
        {4, {3, 1}, QStringLiteral("z")},
        {7, {7, 2}, QString()},
        {7, {6, 0}, QStringLiteral("w")},
        {1, {0, 0}, QStringLiteral("s")},
        {1, {2, 0}, QStringLiteral("t")},
        {1, {2, 1}, QString()},
        {17, {17, 0}, QStringLiteral("k")},
        {17, {16, 1}, QString()},
        {18, {18, 0}, QStringLiteral("k")},
        {15, {15, 0}, QStringLiteral("m")},
        {15, {14, 1}, QString()},
        {0, {0, 18}, QStringLiteral("one\r")},
        {4, {3, 2}, QString(), QStringLiteral("ab\rcd\nef")},
        {4, {3, 2}, QStringLiteral("x"), QStringLiteral("ab\rcd\nef")},
    };
    for (const Case& c : cases) {
        // Afresh for each place asked after the edit: asking elsewhere forgets what was followed.
        const QString& text = c.text.isEmpty() ? start : c.text;
        for (qsizetype p = 0; p <= text.size() + c.inserted.size() - c.replaced.length; ++p) {
            PlainTextStorage storage;
            storage.replaceCharacters({0, 0}, text);
            // The result is not needed. Asking makes the storage remember this paragraph, which
            // the edit on the next line may then move, resize or split.
            storage.paragraphRange(c.asked);
            storage.replaceCharacters(c.replaced, c.inserted);
            // The free function is given only the text, so it has no remembered paragraph to be
            // misled by and serves as the reference.
            EXPECT_EQ(storage.paragraphRange(p), velto::paragraphRange(storage.string(), p))
                << "asked at " << c.asked << ", replaced {" << c.replaced.location << ", "
                << c.replaced.length << "} with " << c.inserted.size() << " units, then asked at " << p;
        }
    }
}

} // namespace
} // namespace velto
