/*
 * Checks that a FormatModel keeps at most one of its two rows open and signals only when a write
 * alters something.
 */
#include "app/Engine/FormatModel.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(FormatModelTest, OneRowAtATimeAndEqualWritesNotifyNobody)
{
    FormatModel model;
    int rows = 0;
    int states = 0;
    QObject::connect(&model, &FormatModel::rowsChanged, [&] { ++rows; });
    QObject::connect(&model, &FormatModel::stateChanged, [&] { ++states; });
    model.setFontsOpen(true);
    model.setColorsOpen(true);
    EXPECT_TRUE(model.colorsOpen());
    EXPECT_FALSE(model.fontsOpen());
    model.setFontsOpen(true);
    EXPECT_FALSE(model.colorsOpen());
    model.setColorsOpen(false);
    EXPECT_TRUE(model.fontsOpen());
    model.setFontsOpen(true);
    // The first three writes notify once each, though two of them also close the other row; the
    // last two repeat the current state.
    EXPECT_EQ(rows, 3);

    FormatState bold;
    bold.bold = true;
    model.setState(bold);
    model.setState(bold);
    EXPECT_EQ(states, 1);
}

} // namespace
} // namespace velto
