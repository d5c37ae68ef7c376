#include "app/Editor/ParagraphTree.h"

#include <gtest/gtest.h>

#include <vector>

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

} // namespace
} // namespace velto
