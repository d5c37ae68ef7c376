#include "app/Model/Format.h"

#include <QFont>
#include <QKeySequence>
#include <QLocale>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// Where each character of text stands when it is laid out as a line of a
// paragraph in the given direction: the x of the cursor before it.
std::vector<qreal> cursorXs(const QString& text, Qt::LayoutDirection direction)
{
    QTextLayout layout(text, QFont(u"DejaVu Sans"_s, 12));
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(2000);
    layout.endLayout();
    std::vector<qreal> xs;
    for (int i = 0; i <= text.size(); ++i)
        xs.push_back(line.cursorToX(i));
    return xs;
}

// In Arabic a shortcut stands in right-to-left text (a menu row, a tooltip,
// "%1 to save"); one that ends in punctuation must still read "Ctrl+=",
// never "=+Ctrl".
TEST(ShortcutText, ReadsLeftToRightInsideRightToLeftText)
{
    const QKeySequence cases[] = {
        QKeySequence(Qt::CTRL | Qt::Key_Equal),
        QKeySequence(Qt::CTRL | Qt::Key_Minus),
        QKeySequence(Qt::CTRL | Qt::Key_Apostrophe),
        QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
        QKeySequence(Qt::CTRL | Qt::Key_Comma),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
    };
    for (const QKeySequence& keys : cases) {
        const QString plain = keys.toString(QKeySequence::NativeText);
        const QString shortcut = Format::shortcut(keys, true);
        // Before a label, after it, and alone, as menus, tips and hints put it.
        for (const QString& text : {u"عريض  "_s + shortcut, shortcut + u" للحفظ"_s, shortcut}) {
            const qsizetype first = text.indexOf(plain);
            ASSERT_GE(first, 0) << qPrintable(text);
            const std::vector<qreal> x = cursorXs(text, Qt::RightToLeft);
            // Each key name and sign stands right of the one before it.
            // From the second character: at the isolate's edge the cursor has two places.
            for (qsizetype i = first + 2; i < first + plain.size(); ++i)
                EXPECT_GT(x[i], x[i - 1]) << qPrintable(plain) << " in " << qPrintable(text) << " at " << i;
        }
    }
}

// "١٠٠٪" in an Arabic label: the sign stands after the number, at its right
// as the digits run, wherever the label puts it.
TEST(ArabicNumbers, PercentSignStandsAfterTheNumber)
{
    const QLocale arabic = Format::localeFor(u"ar"_s, QLocale::c());
    const QString percent = Format::percent(1.0, arabic);
    const qsizetype sign = percent.indexOf(u'٪');
    ASSERT_GT(sign, 0);
    for (const QString& text : {percent, u"حجم النص "_s + percent}) {
        const qsizetype at = text.indexOf(u'٪');
        for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
            const std::vector<qreal> x = cursorXs(text, direction);
            EXPECT_GT(x[at], x[at - 1]) << qPrintable(text) << " " << int(direction);
        }
    }
}

TEST(ShortcutText, LeftToRightTextIsLeftAsItIs)
{
    const QKeySequence keys(Qt::CTRL | Qt::Key_Equal);
    EXPECT_EQ(Format::shortcut(keys, false), keys.toString(QKeySequence::NativeText));
    EXPECT_EQ(Format::shortcut(QKeySequence(), true), QString());
}

} // namespace
} // namespace velto
