/*
 * Exercises the export sheet on its own, without a window model: its format rules, its input
 * handling, its layout and how it leaves. The fixture builds a sheet over a shown window and hands
 * it callbacks that write each outcome into a list of strings. Tests then send keys or clicks and
 * compare that list, or measure the sheet's geometry, pixels and focus. Time moves when a test
 * advances the clock, so a fade can be caught halfway.
 */
#include "Kit/KitTestSupport.h"

#include "app/Kit/Panels.h"
#include "app/Views/Window/ExportSheet.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

using test::KitTest;
using Scope = ExportSheet::Scope;

// The match is exact: "Text" and "text " with a trailing space fall back to Markdown, as do an
// empty string, a missing value and a number, so a damaged setting still yields a usable format.
TEST(ExportSheetRules, OnlyTheStoredTextPreselectsPlainText)
{
    const std::vector<std::pair<QVariant, ExportFormat>> cases {
        {u"text"_s, ExportFormat::text},
        {u"markdown"_s, ExportFormat::markdown},
        {u"Text"_s, ExportFormat::markdown},
        {u"text "_s, ExportFormat::markdown},
        {u"rtf"_s, ExportFormat::markdown},
        {QString(), ExportFormat::markdown},
        {QVariant(), ExportFormat::markdown},
        {QVariant(1), ExportFormat::markdown},
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(ExportSheet::initialFormat(stored), expected) << stored.toString().toStdString();
}

// Both samples spell out the same four lines, the second one empty, so a reader compares markup
// and not content.
TEST(ExportSheetRules, TitlesAndSamplesFollowScopeAndFormat)
{
    EXPECT_EQ(ExportSheet::title(Scope {u"A"_s}), u"Export Note"_s);
    EXPECT_EQ(ExportSheet::title(Scope {}), u"Export All Notes"_s);
    EXPECT_EQ(ExportChoice::sampleLines(ExportFormat::text),
              QStringList({u"Weekend plan"_s, QString(), u"☑ Passport"_s, u"• Maps"_s}));
    EXPECT_EQ(ExportChoice::sampleLines(ExportFormat::markdown),
              QStringList({u"# Weekend plan"_s, QString(), u"- [x] Passport"_s, u"- **Maps**"_s}));
}

class ExportSheetTest : public KitTest {
public:
    void SetUp() override
    {
        KitTest::SetUp();
        window.resize(800, 600);
        // A child widget becomes visible, and can take focus, only inside a window that is itself
        // shown.
        window.show();
    }
    // The window owns the sheet as its child, but a new call just overwrites the pointer. Tests
    // that loop therefore delete each sheet before making the next, or the old one would stay
    // stacked in the window.
    ExportSheet& make(Scope scope, ExportFormat format)
    {
        sheet = new ExportSheet(std::move(scope), format,
            {[this] { calls << u"dismiss"_s; },
             [this](const Scope& scope, ExportFormat format) {
                 // A scope without a note ID is logged as "all"; note A exported as plain text
                 // gives "run A text".
                 calls << u"run %1 %2"_s.arg(scope.noteID.value_or(u"all"_s), ExportFormats::toString(format));
             }},
            &window);
        sheet->show();
        return *sheet;
    }
    void key(int code)
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(sheet, &press);
    }
    // Sends a lone release with no press before it, at a point in the sheet's own coordinates.
    void clickSheet(QPoint at)
    {
        QMouseEvent release(QEvent::MouseButtonRelease, at, sheet->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(sheet, &release);
    }
    // Returns a list, not a single format, so that no selection or a double one shows up as a
    // mismatch.
    QList<ExportFormat> checked() const
    {
        QList<ExportFormat> formats;
        for (const ExportFormat format : ExportFormats::allCases())
            if (sheet->choice(format)->isSelected())
                formats << format;
        return formats;
    }

    QWidget window;
    ExportSheet* sheet = nullptr;
    QStringList calls;
};

TEST_F(ExportSheetTest, KeysAndClicksCancelOrExportWithTheChosenFormat)
{
    struct Case {
        const char* name;
        std::function<void(ExportSheetTest&)> act;
        QStringList expected;
    };
    const std::vector<Case> cases {
        {"escape", [](ExportSheetTest& t) { t.key(Qt::Key_Escape); }, {u"dismiss"_s}},
        {"return", [](ExportSheetTest& t) { t.key(Qt::Key_Return); }, {u"run A markdown"_s}},
        {"enter", [](ExportSheetTest& t) { t.key(Qt::Key_Enter); }, {u"run A markdown"_s}},
        {"cancel button", [](ExportSheetTest& t) { t.sheet->cancelButton()->click(); }, {u"dismiss"_s}},
        {"export after choosing text",
         [](ExportSheetTest& t) {
             t.sheet->choice(ExportFormat::text)->click();
             t.sheet->exportButton()->click();
         },
         {u"run A text"_s}},
        {"scrim", [](ExportSheetTest& t) { t.clickSheet({5, 5}); }, {u"dismiss"_s}},
        {"inside the card",
         [](ExportSheetTest& t) {
             // The card's geometry includes the room for its shadow. Taking that off puts the
             // click 4 pixels inside the visible surface, where it must neither dismiss nor
             // export; measured from the full geometry it could land in the shadow.
             const QRect surface = t.sheet->card()->geometry().marginsRemoved(Panels::shadowMargins());
             t.clickSheet(surface.topLeft() + QPoint(4, 4));
         },
         {}},
        {"other keys", [](ExportSheetTest& t) { t.key(Qt::Key_A); }, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so an empty expected list proves that neither callback ran.
        calls.clear();
        make(Scope {u"A"_s}, ExportFormat::markdown);
        c.act(*this);
        EXPECT_EQ(calls, c.expected) << c.name;
        delete sheet;
    }
}

TEST_F(ExportSheetTest, ExactlyOneChoiceIsCheckedAndTheCardIsCentredAt420)
{
    make(Scope {}, ExportFormat::text);
    EXPECT_EQ(sheet->titleText(), u"Export All Notes"_s);
    EXPECT_EQ(checked(), QList<ExportFormat>({ExportFormat::text}));
    sheet->choice(ExportFormat::markdown)->click();
    EXPECT_EQ(checked(), QList<ExportFormat>({ExportFormat::markdown}));
    // Clicking the choice already made must leave it checked; a plain toggle would leave the sheet
    // with no format.
    sheet->choice(ExportFormat::markdown)->click();
    EXPECT_EQ(checked(), QList<ExportFormat>({ExportFormat::markdown}));
    // The button's own checked state has to agree with isSelected(), which checked() reads.
    EXPECT_TRUE(sheet->choice(ExportFormat::markdown)->isChecked());
    EXPECT_FALSE(sheet->choice(ExportFormat::text)->isChecked());
    // One of two: a screen reader hears radio buttons, though they are drawn with check glyphs.
    for (const ExportFormat format : ExportFormats::allCases()) {
        QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(sheet->choice(format));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->role(), QAccessible::RadioButton);
        EXPECT_EQ(choice->state().checked, format == ExportFormat::markdown);
    }
    EXPECT_EQ(ExportChoice::checkSymbol(true), u"checkmark.square"_s);
    EXPECT_EQ(ExportChoice::checkSymbol(false), u"square"_s);

    // The window is 800 by 600, so the centre is due at 400, 300. One pixel of slack covers
    // whole-number rounding: a surface 420 wide spans 190 to 609, and its QRect centre is 399.
    const QRect surface = sheet->card()->geometry().marginsRemoved(Panels::shadowMargins());
    EXPECT_EQ(surface.width(), ExportSheet::cardWidth);
    EXPECT_NEAR(surface.center().x(), 400, 1);
    EXPECT_NEAR(surface.center().y(), 300, 1);
    // The same sheet must follow the resize, covering the new window and moving its card to 1000 /
    // 2 = 500.
    window.resize(1000, 700);
    EXPECT_EQ(sheet->geometry(), window.rect());
    EXPECT_NEAR(sheet->card()->geometry().marginsRemoved(Panels::shadowMargins()).center().x(), 500, 1);
}

// Their samples differ in font, yet the two choices stand as one row: one
// height, one top, so their title rows share a baseline.
TEST_F(ExportSheetTest, TheTwoChoicesHaveOneHeightAndOneTitleLine)
{
    const QFont interface = QApplication::font();
    // Interface faces whose lines are taller or shorter than the monospaced face's.
    for (const QString& family : {interface.family(), u"Charis SIL"_s, u"TeX Gyre Heros"_s}) {
        QFont face(family);
        face.setPixelSize(13);
        // The font is application-wide, so it is set before the sheet is built and the former one
        // is put back after the loop, or later tests would be laid out in the last face tried.
        QApplication::setFont(face);
        make(Scope {u"A"_s}, ExportFormat::markdown);
        const QRect text = sheet->choice(ExportFormat::text)->geometry();
        const QRect markdown = sheet->choice(ExportFormat::markdown)->geometry();
        EXPECT_EQ(text.height(), markdown.height()) << family.toStdString();
        EXPECT_EQ(text.top(), markdown.top()) << family.toStdString();
        EXPECT_EQ(text.width(), markdown.width()) << family.toStdString();
        delete sheet;
    }
    QApplication::setFont(interface);
}

TEST_F(ExportSheetTest, SamplesKeepEveryLineAndReadLeftToRightInARightToLeftInterface)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        window.setLayoutDirection(direction);
        make(Scope {u"A"_s}, ExportFormat::markdown);
        ExportChoice* choice = sheet->choice(ExportFormat::markdown);
        // The empty line keeps a line's height: four lines fit the sample box.
        const int height = choice->heightForWidth(choice->width());
        EXPECT_GE(choice->height(), height);
        const QImage image = render(*choice);
        // The first sample line starts at the leading edge of the sample box
        // on the left, whatever the direction.
        const QColor paper = Theme::paper();
        // These offsets add up to row 56, and the scan starts at column 22. It stops at the first
        // pixel that differs clearly from the paper, which must lie left of column 34; text
        // aligned to the right would start further in.
        const int y = 12 + 18 + 10 + 10 + 6;
        int firstInk = -1;
        for (int x = 12 + 10; x < image.width() - 22 && firstInk < 0; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.lightness() - paper.lightness()) > 40)
                firstInk = x;
        }
        EXPECT_GE(firstInk, 0) << int(direction);
        EXPECT_LT(firstInk, 12 + 10 + 12) << int(direction);
        delete sheet;
    }
}

TEST_F(ExportSheetTest, LeavingFadesOutThenGoesAndIgnoresFurtherInput)
{
    make(Scope {u"A"_s}, ExportFormat::markdown);
    clock.advance(1);
    QPointer<ExportSheet> guard(sheet);
    sheet->leave();
    // The sheet still exists while it fades, so Return does reach it; without a guard this would
    // log "run A markdown".
    key(Qt::Key_Return);
    EXPECT_TRUE(calls.isEmpty());
    clock.advance(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(ExportSheetTest, LeavingGivesTheKeyboardBackToWhatHadItBefore)
{
    // Keyboard focus is granted only within the active window; otherwise setFocus() is merely
    // remembered and focusWidget() would not report it.
    QApplication::setActiveWindow(&window);
    auto* text = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    text->show();
    other->show();
    struct Case {
        const char* name;
        std::function<void(QLineEdit& text, QLineEdit& other)> meanwhile;
        QWidget* expected;
    };
    const std::vector<Case> cases {
        {"the text had it", [](QLineEdit&, QLineEdit&) { }, text},
        // The note closed under the sheet: nothing in the window keeps the keys.
        {"the text went away", [](QLineEdit& text, QLineEdit&) { text.hide(); }, nullptr},
        {"someone moved it", [](QLineEdit&, QLineEdit& other) { other.setFocus(); }, other},
    };
    for (const Case& c : cases) {
        // Undoes the hide of the second case. The text must hold the focus before the sheet is
        // made, since the sheet takes it on opening and has to know where to return it.
        text->show();
        text->setFocus();
        make(Scope {u"A"_s}, ExportFormat::markdown);
        EXPECT_TRUE(sheet->hasFocus()) << c.name;
        c.meanwhile(*text, *other);
        sheet->leave();
        // Checked without advancing the clock: focus goes back as leaving begins, not when the
        // fade ends. If another field took it meanwhile, the sheet must not pull it away.
        EXPECT_EQ(QApplication::focusWidget(), c.expected) << c.name;
        delete sheet;
    }
}

} // namespace
} // namespace velto
