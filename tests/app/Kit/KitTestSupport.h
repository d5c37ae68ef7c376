#pragma once

#include "app/Kit/Motion.h"
#include "core/Theme.h"
#include "support/MotionClock.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace velto::test {

// Drives the animations of the widgets a test attaches from a manual clock,
// light appearance unless a test says otherwise, and restores the
// process-wide appearance afterwards.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        motion.emplace(clock);
        Theme::setDark(false);
    }
    void TearDown() override
    {
        motion.reset();
        Theme::setDark(false);
    }

    // Paints a widget at device pixel ratio 1.
    static QImage render(QWidget& widget)
    {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }

    ManualScheduler clock;

    std::optional<test::MotionClock> motion;
};

// Colours equal within a rounding step per channel.
inline ::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 3)
{
    const QColor a = actual.toRgb(), e = expected.toRgb();
    if (std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance
        && std::abs(a.blue() - e.blue()) <= tolerance && std::abs(a.alpha() - e.alpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << a.name(QColor::HexArgb).toStdString() << ", want "
                                         << e.name(QColor::HexArgb).toStdString();
}

// A colour as it lands on a transparent image: premultiplied and back.
inline QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace velto::test
