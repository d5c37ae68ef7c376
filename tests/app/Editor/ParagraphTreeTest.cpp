#include "app/Editor/ParagraphTree.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

std::unique_ptr<ParagraphLayout> laidOut(qreal width)
{
    ParagraphLayout::Source source;
    source.text = QStringLiteral("words");
    source.width = width;
    return std::make_unique<ParagraphLayout>(std::move(source));
}

// The tree knows where its layouts are, so that dropping those of a span
// visits only them: after layouts are set, paragraphs replaced and spans
// dropped in any order, exactly the entries a plain list says hold a layout,
// heights kept as they were.
TEST(ParagraphTree, DroppingTheLayoutsOfASpanDropsThoseAndOnlyThose)
{
    constexpr qsizetype count = 500;
    ParagraphTree tree;
    std::vector<ParagraphTree::Entry> entries(count);
    for (qsizetype i = 0; i < count; ++i)
        entries[size_t(i)] = {1 + i % 7, 10, nullptr, false};
    tree.assign(std::move(entries));
    std::vector<bool> model(count, false);
    std::vector<qreal> heights(count, 10);

    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        qsizetype laid = 0;
        for (qsizetype i = 0; i < tree.count(); ++i) {
            const ParagraphTree::Place place = tree.at(i);
            ASSERT_EQ(place.entry->layout != nullptr, model[size_t(i)]) << i;
            ASSERT_EQ(place.entry->height, heights[size_t(i)]) << i;
            laid += model[size_t(i)] ? 1 : 0;
        }
        EXPECT_EQ(tree.layoutCount(), laid);
    };
    const auto layOut = [&](qsizetype first, qsizetype last, qsizetype every) {
        for (qsizetype i = first; i <= last; i += every) {
            auto layout = laidOut(300);
            heights[size_t(i)] = layout->height();
            tree.setLayout(i, std::move(layout));
            model[size_t(i)] = true;
        }
    };
    const auto drop = [&](qsizetype first, qsizetype last) {
        tree.clearLayouts(first, last);
        for (qsizetype i = std::max<qsizetype>(first, 0); i <= last && i < qsizetype(model.size()); ++i)
            model[size_t(i)] = false;
    };

    layOut(0, count - 1, 3);
    check("laid out every third");
    drop(10, 10);
    drop(11, 11);
    check("one at a time, laid out or not");
    drop(100, 299);
    check("a span in the middle");
    drop(-5, 2);
    drop(count - 2, count + 5);
    check("spans over either end");
    layOut(120, 140, 1);
    // Paragraphs replaced around laid-out ones: those kept keep their layouts.
    std::vector<ParagraphTree::Entry> fresh(3);
    for (auto& entry : fresh)
        entry = {4, 10, nullptr, false};
    tree.replace(130, 5, std::move(fresh));
    model.erase(model.begin() + 130, model.begin() + 135);
    model.insert(model.begin() + 130, 3, false);
    heights.erase(heights.begin() + 130, heights.begin() + 135);
    heights.insert(heights.begin() + 130, 3, qreal(10));
    check("after a replace");
    drop(125, 131);
    check("across the replaced ones");
    tree.clearLayouts();
    model.assign(model.size(), false);
    check("all of them");
    EXPECT_EQ(tree.layoutCount(), 0);
}

// A text's paragraphs as the tree would read them, heights by length.
struct LinesReader : ParagraphTree::Reader {
    QString lines;
    bool readable = true;
    const QString* text() const override { return readable ? &lines : nullptr; }
    qreal estimate(qsizetype length) const override { return 10 + qreal(length); }
};

// Paragraphs standing together as runs are asked for one at a time, by
// index, character, height and paragraph end, in any order: each answer is
// the one a tree of an entry per paragraph gives, and the tree holds a node
// for what was asked and the runs between, not one per paragraph.
TEST(ParagraphTree, RunsAnswerAsAnEntryPerParagraph)
{
    LinesReader reader;
    std::vector<qsizetype> lengths;
    for (int i = 0; i < 3000; ++i) {
        const QString line = QString(1 + i % 5, u'a')
            + (i % 7 == 0         ? u"\r\n"_s
                    : i % 11 == 0 ? u"\u2029"_s
                                  : u"\n"_s);
        reader.lines += line;
        lengths.push_back(line.size());
    }
    reader.lines += u"end"_s;
    lengths.push_back(3);
    const qsizetype count = qsizetype(lengths.size());

    ParagraphTree model;
    ParagraphTree tree;
    tree.setReader(&reader);
    std::vector<ParagraphTree::Entry> single;
    std::vector<ParagraphTree::Entry> runs;
    ParagraphTree::Entry run {0, 0, nullptr, false, 0};
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype length = lengths[size_t(i)];
        single.push_back({length, reader.estimate(length), nullptr, false});
        if (i + 1 == count) {
            runs.push_back(std::move(run));
            runs.push_back({length, reader.estimate(length), nullptr, false});
            break;
        }
        if (run.paragraphs == 700) {
            runs.push_back(std::move(run));
            run = {0, 0, nullptr, false, 0};
        }
        run.length += length;
        run.height += reader.estimate(length);
        ++run.paragraphs;
    }
    model.assign(std::move(single));
    tree.assign(std::move(runs));
    EXPECT_EQ(tree.entryCount(), 6);
    EXPECT_EQ(tree.count(), count);
    EXPECT_EQ(tree.length(), reader.lines.size());

    const auto same = [](const ParagraphTree::Place& a, const ParagraphTree::Place& b) {
        return a.index == b.index && a.start == b.start && std::abs(a.top - b.top) < 1e-6
            && a.entry->length == b.entry->length && std::abs(a.entry->height - b.entry->height) < 1e-6
            && a.entry->paragraphs == 1;
    };
    // Unreadable text: the run is told whole, at its first paragraph.
    reader.readable = false;
    const ParagraphTree::Place whole = tree.at(800);
    EXPECT_EQ(whole.index, 700);
    EXPECT_EQ(whole.entry->paragraphs, 700);
    reader.readable = true;

    const qsizetype asked[] = {1500, 0, 699, 700, 1499, 2999, 3000, 1, 2100, 2101, 2099, 5};
    for (const qsizetype i : asked) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(tree.at(i), model.at(i)));
        const ParagraphTree::Place place = model.at(i);
        EXPECT_TRUE(same(tree.atCharacter(place.start + place.entry->length - 1), place));
        EXPECT_TRUE(same(tree.atY(place.top + place.entry->height / 2), place));
        EXPECT_EQ(tree.endsBefore(i), i);
        EXPECT_TRUE(same(tree.atEnd(i), place));
    }
    EXPECT_LT(tree.entryCount(), 40);
    for (qsizetype i = 0; i < count; ++i)
        ASSERT_TRUE(same(tree.at(i), model.at(i))) << i;
    EXPECT_EQ(tree.entryCount(), count);
    EXPECT_NEAR(tree.height(), model.height(), 1e-6);
}

} // namespace
} // namespace velto
