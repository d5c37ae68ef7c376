/*
 * Checks the rules that link a text selection to a typeface: which script the text counts as,
 * which face is the default for that script, what is stored when a face is picked, and which face
 * shows as selected. The functions are static and take all they need as arguments, so each test is
 * a table of inputs and expected results. The script answer feeds the other three as a flag that
 * chooses between the Latin and the Arabic font setting.
 */
#include "core/FontChips.h"

#include <gtest/gtest.h>

using namespace velto;

TEST(FontChips, ScriptOfASelection)
{
    // One Arabic letter anywhere makes the text Arabic. The direction of the app decides only
    // where there is no letter at all, as in "2024 - 12": false in a left-to-right app, true in a
    // right-to-left one. Hebrew letters are still letters, so that text is not Arabic in either.
    struct Case {
        QString text;
        bool hasArabic;
        bool arabicInLtrApp;
        bool arabicInRtlApp;
    } cases[] = {
        {QStringLiteral("hello"), false, false, false}, {QStringLiteral("hello م"), true, true, true},
        {QStringLiteral("\uFDFD"), true, true, true}, // presentation form
        {QStringLiteral("\u0750"), true, true, true}, // Arabic Supplement
        {QStringLiteral("\u08A0"), false, false, false}, // Arabic Extended-A does not count
        {QStringLiteral("שלום"), false, false, false}, // Hebrew letters
        {QString(), false, false, true}, {QStringLiteral("2024 - 12"), false, false, true},
        {QStringLiteral("\u0301"), false, false, false}, // a combining mark counts as a letter
        {QStringLiteral("\U0001F600"), false, false, true}, // one scalar, two units, no letter
        {QStringLiteral("\U0001D400"), false, false, false}, // a letter outside the BMP
        {QString(300, u'a') + QStringLiteral("\uFEFC"), true, true, true}, // far into a long text
        {QString(300, u'a') + QStringLiteral("\uFF00\u05FF\u0700"), false, false, false}, // just outside
        {QStringLiteral("\U0001F600").repeated(200), false, false, true},
    };
    for (const Case& c : cases) {
        // Names the text in a failure, since the checks below would otherwise not tell which row
        // broke.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(FontChips::hasArabic(c.text), c.hasArabic);
        EXPECT_EQ(FontChips::isArabicScript(c.text, false), c.arabicInLtrApp);
        EXPECT_EQ(FontChips::isArabicScript(c.text, true), c.arabicInRtlApp);
    }
}

TEST(FontChips, DefaultSelectedAndStoredFaces)
{
    const auto shantell = EditorFont::shantell;
    const auto marhey = ArabicFont::marhey;
    EXPECT_EQ(FontChips::defaultFace(false, shantell, marhey), Typeface::shantell);
    EXPECT_EQ(FontChips::defaultFace(true, shantell, marhey), Typeface::marhey);
    // Some settings have no matching typeface, and then there is no default face.
    EXPECT_EQ(FontChips::defaultFace(false, EditorFont::georgia, marhey), std::nullopt);
    EXPECT_EQ(FontChips::defaultFace(true, shantell, ArabicFont::system), std::nullopt);

    // Nothing is stored when the picked face is already the default for the script. Marhey is
    // stored for Latin text, where Shantell is the default, but gives no value for Arabic text.
    // With Georgia there is no default to match, so picking sans is stored.
    struct Stored {
        Typeface picking;
        bool arabicScript;
        EditorFont editorFont;
        ArabicFont arabicFont;
        std::optional<QString> expected;
    } stores[] = {
        {Typeface::shantell, false, shantell, marhey, std::nullopt},
        {Typeface::caveat, false, shantell, marhey, QStringLiteral("caveat")},
        {Typeface::marhey, false, shantell, marhey, QStringLiteral("marhey")},
        {Typeface::marhey, true, shantell, marhey, std::nullopt},
        {Typeface::shantell, true, shantell, marhey, QStringLiteral("shantell")},
        {Typeface::sans, false, EditorFont::georgia, marhey, QStringLiteral("sans")},
        {Typeface::plex, true, shantell, ArabicFont::system, QStringLiteral("plex")},
    };
    for (const Stored& s : stores) {
        EXPECT_EQ(FontChips::stored(s.picking, s.arabicScript, s.editorFont, s.arabicFont), s.expected)
            << Typefaces::toString(s.picking).toStdString() << " arabic " << s.arabicScript;
    }

    // A mixed selection selects nothing, even with an explicit face. Otherwise a known explicit
    // name wins, whatever its script. A name that is not known falls back to the default, and case
    // matters: "Caveat" in Arabic text ends at Marhey.
    struct Selected {
        std::optional<QString> explicitFace;
        bool mixed;
        bool arabicScript;
        EditorFont editorFont;
        std::optional<Typeface> expected;
    } selections[] = {
        {QStringLiteral("caveat"), true, false, shantell, std::nullopt},
        {std::nullopt, true, false, shantell, std::nullopt},
        {QStringLiteral("caveat"), false, false, shantell, Typeface::caveat},
        {QStringLiteral("amiri"), false, false, shantell, Typeface::amiri},
        {QStringLiteral("comic"), false, false, shantell, Typeface::shantell},
        {QStringLiteral("Caveat"), false, true, shantell, Typeface::marhey},
        {std::nullopt, false, false, EditorFont::georgia, std::nullopt},
        {std::nullopt, false, false, EditorFont::literata, Typeface::literata},
    };
    for (const Selected& s : selections) {
        // The Arabic font is Marhey in all rows, so it is not a column of the table.
        EXPECT_EQ(
            FontChips::selected(s.explicitFace, s.mixed, s.arabicScript, s.editorFont, marhey), s.expected)
            << s.explicitFace.value_or(QStringLiteral("-")).toStdString() << " mixed " << s.mixed;
    }
}
