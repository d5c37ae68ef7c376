/*
 * Checks the shared look of the program: palette and grain colours, text and highlight colours,
 * typefaces, font sizes, the run font cache and paragraph styles. The settings sit behind static
 * functions of Theme, so a value set in one test would still be in force in the next; the fixture
 * therefore resets them around each test that uses it. The usual path is to set a few values, ask
 * Theme for a resolved colour, font or style, and compare it with literal numbers. Tests that need
 * particular font files skip themselves when those are absent, and the remaining font tests work
 * out what the desktop offers before they compare.
 */
#include "core/Theme.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QVariant>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace velto;

namespace {

// Puts back each setting that the tests change. A test that starts changing another setting needs
// a line here, or its value reaches the tests that run after it.
void restoreDefaults()
{
    Theme::setPalette(PaletteName::graphite);
    Theme::setGrain(Grain::soft);
    Theme::setEditorFont(EditorFont::shantell);
    Theme::setArabic(ArabicFont::marhey);
    Theme::setScale(1.0);
    Theme::setDefaultRTL(false);
    Theme::setDark(false);
}

// Every test starts from and leaves the initial look.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { restoreDefaults(); }
    // GoogleTest runs this even when an ASSERT has ended the test body early, so a failing test
    // does not pass its look on.
    void TearDown() override { restoreDefaults(); }
};

using ThemeColors = ThemeTest;
using ThemeFonts = ThemeTest;
using ThemeParagraphStyles = ThemeTest;

// Tests that need the fonts fetched by scripts/fetch-fonts.
class ThemeBundledFonts : public ThemeTest {
protected:
    // The base SetUp comes first because GTEST_SKIP returns from this function. The test body is
    // then not run, but TearDown still is.
    void SetUp() override
    {
        ThemeTest::SetUp();
        BundledFonts::registerFonts();
        // One Latin and one Arabic family stand for the whole set, so a partly fetched set that
        // has these two goes on to run and fails in the tests themselves.
        if (!QFontDatabase::hasFamily(QStringLiteral("Caveat"))
            || !QFontDatabase::hasFamily(QStringLiteral("Marhey")))
            GTEST_SKIP() << "bundled fonts not found; run scripts/fetch-fonts and rebuild";
    }
};

// An expected colour as 0xRRGGBB with a separate opacity. Leaving out the second value means
// opaque, so {0xF7F4EE} has alpha 1.0.
struct Rgba {
    quint32 hex;
    double alpha = 1.0;
};

// Colour and opacity are compared apart. QColor::rgb() puts 0xFF in the top byte, so it is masked
// off before the comparison. The tolerance on alpha allows for QColor's 16-bit channels but not
// for 8-bit rounding: 0.1 kept as 26/255 is 0.10196, which is off by almost 0.002 and fails.
void expectColor(const QColor& color, Rgba expected, const char* field)
{
    EXPECT_EQ(color.rgb() & 0xFFFFFF, expected.hex)
        << field << std::hex << " got " << (color.rgb() & 0xFFFFFF);
    EXPECT_NEAR(color.alphaF(), expected.alpha, 1e-3) << field;
}

// MARK: Look and colours

TEST_F(ThemeColors, InitialLookResolvesForTheCurrentAppearance)
{
    EXPECT_EQ(Theme::palette(), PaletteName::graphite);
    EXPECT_EQ(Theme::grain(), Grain::soft);
    EXPECT_EQ(Theme::editorFont(), EditorFont::shantell);
    EXPECT_EQ(Theme::arabic(), ArabicFont::marhey);
    expectColor(Theme::paper(), {0xF7F4EE}, "paper");
    expectColor(Theme::accent(), {0x131215}, "accent");
    // Only the appearance changes here; the palette stays graphite, and the same calls must now
    // give its dark colours.
    Theme::setDark(true);
    expectColor(Theme::paper(), {0x111113}, "paper");
    expectColor(Theme::accent(), {0xF3EDE2}, "accent");
}

// Stroke and fill are the ink at 0.1 and 0.055, selection and quote bar are the accent at 0.22 and
// 0.55, and the checkbox equals the tertiary ink. A change to a palette's ink or accent therefore
// moves several rows of the table.
TEST_F(ThemeColors, EveryFieldOfAPaletteInBothAppearances)
{
    Theme::setPalette(PaletteName::sage);
    struct Appearance {
        bool dark;
        // The values stand in the same order as the fields and names arrays below. The three are
        // matched by position alone, so a new colour has to go into the same place in each.
        std::array<Rgba, 16> expected;
    } appearances[] = {
        {false,
            {{{0xF4F1EA}, {0xE9E6DD}, {0xFAF9F4}, {0x161617}, {0x56544C}, {0x98948A}, {0xDDD9CE},
                {0x161617, 0.1}, {0x161617, 0.055}, {0x6B845A}, {0x4D6440}, {0x6B845A, 0.22}, {0xE8E5DC},
                {0x6B845A, 0.55}, {0x98948A}, {0x222223}}}},
        {true,
            {{{0x141516}, {0x111212}, {0x1B1C1E}, {0xF0EBDF}, {0xB7B2A4}, {0x7B786E}, {0x2F3032},
                {0xF0EBDF, 0.1}, {0xF0EBDF, 0.055}, {0x93AA81}, {0xB1C59F}, {0x93AA81, 0.22}, {0x232425},
                {0x93AA81, 0.55}, {0x7B786E}, {0x2B2D2E}}}},
    };
    for (const Appearance& a : appearances) {
        Theme::setDark(a.dark);
        // Fetched anew after setDark in each round, so that the values belong to the appearance
        // under test.
        const Theme::Colors& c = Theme::colors();
        const QColor fields[]
            = {c.paper, c.panel, c.card, c.ink, c.inkSecondary, c.inkTertiary, c.hairline, c.stroke, c.fill,
                c.accent, c.accentInk, c.selection, c.codeBackground, c.quoteBar, c.checkbox, c.bar};
        const char* names[]
            = {"paper", "panel", "card", "ink", "inkSecondary", "inkTertiary", "hairline", "stroke", "fill",
                "accent", "accentInk", "selection", "codeBackground", "quoteBar", "checkbox", "bar"};
        for (std::size_t i = 0; i < a.expected.size(); ++i)
            expectColor(fields[i], a.expected[i], names[i]);
    }
}

TEST_F(ThemeColors, PaperTextureIsTheGrainTileOrThePlainPaper)
{
    Theme::setPalette(PaletteName::lagoon);
    Theme::setGrain(Grain::none);
    // Without grain the brush is a plain one in the paper colour and carries no image.
    EXPECT_EQ(Theme::paperTexture(), QBrush(Theme::paper()));

    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        Theme::setGrain(Grain::rich);
        const QBrush brush = Theme::paperTexture();
        const quint32 paper = dark ? 0x141517 : 0xF3F1EB;
        // Fatal, because the image checks below mean nothing when the brush has no texture.
        ASSERT_EQ(brush.style(), Qt::TexturePattern);
        // Equal cache keys mean that both images share the same pixel data, not merely that they
        // look alike. So tile() has to return the same stored image when asked twice with the same
        // paper, appearance, grain and scale.
        EXPECT_EQ(
            brush.textureImage().cacheKey(), GrainTexture::tile(paper, dark, Grain::rich, 1.0).cacheKey());
        // This size is the pixel size divided by the image's device pixel ratio, so it is the area
        // that one tile covers on the page.
        EXPECT_EQ(brush.textureImage().deviceIndependentSize(), QSizeF(90, 90));
    }
}

TEST_F(ThemeColors, TextColourOfEachKind)
{
    // The expected colours are read once, while the table is built, so the look must not change
    // before the loop ends. The checked flag matters only for the check kind: h6, quote and body
    // are also asked with it set and keep their usual colour.
    struct Case {
        BlockKind kind;
        bool checked;
        QColor expected;
    } cases[] = {
        {BlockKind::check, true, Theme::inkTertiary()},
        {BlockKind::check, false, Theme::ink()},
        {BlockKind::h5, false, Theme::ink()},
        {BlockKind::h6, true, Theme::inkSecondary()},
        {BlockKind::quote, true, Theme::inkSecondary()},
        {BlockKind::quote, false, Theme::inkSecondary()},
        {BlockKind::body, true, Theme::ink()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Theme::color(c.kind, c.checked), c.expected) << BlockKinds::toString(c.kind).toStdString();
}

TEST_F(ThemeColors, InkColoursByName)
{
    expectColor(*Theme::textColor(u"purple", false), {0x7850B6}, "text light");
    // The explicit flag decides here, since the theme itself is still light. The calls further
    // down leave the flag out and follow the current appearance instead.
    expectColor(*Theme::textColor(u"purple", true), {0xB59AEC}, "text dark");
    expectColor(*Theme::highlightColor(u"gray", false), {0xE8E4DC}, "highlight light");
    expectColor(*Theme::highlightColor(u"brown", true), {0x3E2D22}, "highlight dark");

    expectColor(*Theme::textColor(u"purple"), {0x7850B6}, "resolved light");
    Theme::setDark(true);
    expectColor(*Theme::textColor(u"purple"), {0xB59AEC}, "resolved dark");
    expectColor(*Theme::highlightColor(u"teal"), {0x1C3F3D}, "resolved dark");

    // Names must match exactly. A capital letter, an empty name, an unknown name and a trailing
    // space each give an empty result rather than a default colour.
    EXPECT_FALSE(Theme::textColor(u"Purple"));
    EXPECT_FALSE(Theme::highlightColor(u""));
    EXPECT_FALSE(Theme::textColor(u"black", false));
    EXPECT_FALSE(Theme::highlightColor(u"purple ", true));
}

TEST(Theme, RadiusForHeight)
{
    // Pairs such as 15.99 and 16, 21.9 and 22, or 49.9 and 50 stand on both sides of a step and
    // show that the larger radius begins at the round number itself: 15.99 gives 5 and 16 gives 6.
    const std::pair<qreal, qreal> cases[] = {
        {8, 3},
        {10, 3},
        {15.99, 5},
        {16, 6},
        {21.9, 6},
        {22, 8},
        {30, 9},
        {34, 10},
        {38, 11},
        {42, 12},
        {49.9, 12},
        {50, 14},
        {60, 17},
    };
    for (const auto& [height, radius] : cases)
        EXPECT_EQ(Theme::radius(height), radius) << height;
}

TEST_F(ThemeColors, EachRealChangeNotifiesOnce)
{
    int changes = 0;
    // Connected after SetUp, so the reset of the settings is not counted. The slot runs directly
    // inside each setter, which makes the count exact without an event loop.
    const QMetaObject::Connection connection
        = QObject::connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, [&] { ++changes; });
    Theme::setPalette(PaletteName::rose);
    // Setting the value already in force must stay silent, and so must the scale of 1.0 below.
    // That leaves three notices: rose, dark and caveat.
    Theme::setPalette(PaletteName::rose);
    Theme::setScale(1.0);
    Theme::setDark(true);
    Theme::setEditorFont(EditorFont::caveat);
    // The slot holds a reference to the local counter, and TearDown changes settings again after
    // that counter is gone, so the connection must end inside the test.
    QObject::disconnect(connection);
    EXPECT_EQ(changes, 3);
}

TEST_F(ThemeColors, AThreadLookHoldsOnItsOwnThreadWhateverTheSettingsBecome)
{
    Theme::Look look = Theme::currentLook();
    look.palette = PaletteName::sage;
    look.dark = true;
    look.scale = 1.5;
    look.editorFont = EditorFont::caveat;
    int changes = 0;
    const QMetaObject::Connection connection
        = QObject::connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, [&] { ++changes; });
    // An optional lets the look end in the middle of the test through reset(), so that the
    // settings can be seen again before the test is over.
    std::optional<Theme::ThreadLook> held;
    held.emplace(look);
    EXPECT_EQ(Theme::currentLook(), look);
    EXPECT_TRUE(Theme::hasThreadLook());
    expectColor(Theme::ink(), {PaletteNames::dark(PaletteName::sage).ink}, "ink");
    // The look's scale applies as well as its colours: 16.5 x 1.5 = 24.75, which rounds to 25.
    EXPECT_EQ(Theme::size(BlockKind::body), 25);

    // Another thread sees the settings, and its own look once it has one.
    std::optional<Theme::Look> settings;
    QColor elsewhere;
    // The new thread begins without a look of its own, so its first call returns the settings and
    // not the look held by the thread that started it.
    std::thread other([&] {
        settings = Theme::currentLook();
        Theme::Look own = look;
        own.dark = false;
        // Needs a name: an unnamed object would be destroyed at the end of the statement, and the
        // ink below would come from the settings.
        const Theme::ThreadLook drawing(own);
        elsewhere = Theme::ink();
    });
    // Joining comes before the results are read. It makes the other thread's writes to both
    // variables visible here and keeps the captured references valid while that thread runs.
    other.join();
    // A default-constructed Look equals the initial settings, so this also ties its defaults to
    // restoreDefaults().
    EXPECT_EQ(settings, Theme::Look());
    expectColor(elsewhere, {PaletteNames::light(PaletteName::sage).ink}, "ink elsewhere");

    // The settings change meanwhile; this thread does not see it, and no one is told of the look.
    Theme::setPalette(PaletteName::rose);
    // The setter has already stored rose, but reads on this thread still go to the held look until
    // reset() below.
    EXPECT_EQ(Theme::palette(), PaletteName::sage);
    held.reset();
    QObject::disconnect(connection);
    // The one notice comes from setPalette. Beginning and ending a look, on either thread, sent
    // none.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Theme::palette(), PaletteName::rose);
    EXPECT_FALSE(Theme::isDark());
    EXPECT_FALSE(Theme::hasThreadLook());
}

// MARK: Typefaces

TEST_F(ThemeFonts, FaceVocabularies)
{
    EXPECT_EQ(EditorFonts::title(EditorFont::serif), QStringLiteral("New York"));
    EXPECT_EQ(Typefaces::title(Typeface::serif), QStringLiteral("Serif"));
    EXPECT_EQ(EditorFonts::title(EditorFont::patrick), QStringLiteral("Patrick Hand"));
    EXPECT_EQ(EditorFonts::family(EditorFont::garamond), QStringLiteral("EB Garamond"));
    EXPECT_EQ(EditorFonts::family(EditorFont::rounded), std::nullopt);
    EXPECT_EQ(EditorFonts::fromString(u"iowan"), EditorFont::iowan);
    // Parsing takes the stored name, such as iowan, and not the title shown to the user. The title
    // New York is refused although it belongs to the serif face.
    EXPECT_EQ(EditorFonts::fromString(u"New York"), std::nullopt);
    EXPECT_EQ(ArabicFonts::title(ArabicFont::system), QStringLiteral("System Font"));
    EXPECT_EQ(ArabicFonts::arabicTitle(ArabicFont::ruqaa), QStringLiteral("رقعة"));
    EXPECT_EQ(ArabicFonts::family(ArabicFont::baloo), QStringLiteral("Baloo Bhaijaan 2"));
    EXPECT_EQ(ArabicFonts::family(ArabicFont::system), std::nullopt);
    EXPECT_EQ(ArabicFonts::fromString(u"kufi"), ArabicFont::kufi);

    // Every face sits in exactly one group.
    QList<EditorFont> grouped;
    // The begin and end iterators come from two separate calls, which is valid only as long as
    // faces() refers to the same lasting storage each time.
    for (const EditorFontGroup group : EditorFontGroups::allCases())
        grouped.append(
            QList<EditorFont>(EditorFontGroups::faces(group).begin(), EditorFontGroups::faces(group).end()));
    // Sorting removes the order of the groups, so the comparison fails both for a face left out
    // and for one listed twice. It relies on allCases() being in ascending enum order.
    std::sort(grouped.begin(), grouped.end());
    EXPECT_EQ(grouped, QList<EditorFont>(EditorFonts::allCases().begin(), EditorFonts::allCases().end()));
    EXPECT_EQ(EditorFontGroups::faces(EditorFontGroup::artistic).front(), EditorFont::shantell);

    // A typeface belongs to one script: it converts to a Latin face or to an Arabic one, and the
    // other conversion gives an empty result.
    for (const Typeface face : Typefaces::latin()) {
        EXPECT_TRUE(Typefaces::editorFont(face)) << Typefaces::toString(face).toStdString();
        EXPECT_FALSE(Typefaces::arabicFont(face));
    }
    for (const Typeface face : Typefaces::arabic()) {
        EXPECT_TRUE(Typefaces::arabicFont(face)) << Typefaces::toString(face).toStdString();
        EXPECT_FALSE(Typefaces::editorFont(face));
    }
}

TEST_F(ThemeFonts, FacePairReplacesOnlyTheFaceOfItsScript)
{
    Theme::setEditorFont(EditorFont::literata);
    Theme::setArabic(ArabicFont::naskh);
    // A run's typeface replaces one half of the pair and the other half comes from the settings.
    // With literata and naskh set, marhey gives literata with marhey, and caveat gives caveat with
    // naskh.
    struct Case {
        std::optional<Typeface> face;
        Theme::FacePair expected;
    } cases[] = {
        {std::nullopt, {EditorFont::literata, ArabicFont::naskh}},
        {Typeface::marhey, {EditorFont::literata, ArabicFont::marhey}},
        {Typeface::literata, {EditorFont::literata, ArabicFont::naskh}},
        {Typeface::caveat, {EditorFont::caveat, ArabicFont::naskh}},
        {Typeface::mono, {EditorFont::mono, ArabicFont::naskh}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Theme::facePair(c.face), c.expected)
            << (c.face ? Typefaces::toString(*c.face).toStdString() : "");
}

TEST_F(ThemeBundledFonts, BundledFamiliesResolveWithFactorAndWeight)
{
    // Asked values stand first and resolved ones after them. The size is multiplied by a factor of
    // the face and rounded, as in 17 x 1.24 = 21.08, which gives 21. In these rows Light and
    // Medium resolve to Normal and ExtraBold to Bold, while DemiBold and Bold are kept.
    struct Case {
        EditorFont face;
        qreal size;
        QFont::Weight weight;
        bool italic;
        QString family;
        int pixelSize;
        QFont::Weight resolvedWeight;
        bool resolvedItalic;
    } cases[] = {
        {EditorFont::caveat, 17, QFont::Normal, false, QStringLiteral("Caveat"), 21, QFont::Normal,
            false}, // 21.08
        {EditorFont::caveat, 17, QFont::Bold, true, QStringLiteral("Caveat"), 21, QFont::Bold,
            false}, // no italics
        {EditorFont::garamond, 17, QFont::Medium, false, QStringLiteral("EB Garamond"), 18, QFont::Normal,
            false},
        {EditorFont::shantell, 17, QFont::DemiBold, true, QStringLiteral("Shantell Sans"), 16,
            QFont::DemiBold, true},
        {EditorFont::figtree, 20, QFont::ExtraBold, false, QStringLiteral("Figtree"), 20, QFont::Bold, false},
        {EditorFont::patrick, 15, QFont::Normal, false, QStringLiteral("Patrick Hand"), 17, QFont::Normal,
            false},
        {EditorFont::literata, 17, QFont::Bold, true, QStringLiteral("Literata"), 17, QFont::Bold, true},
        {EditorFont::fraunces, 17, QFont::Light, false, QStringLiteral("Fraunces"), 17, QFont::Normal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EditorFonts::toString(c.face).toStdString());
        const QFont font = Theme::makeFont(c.face, c.size, c.weight, c.italic);
        EXPECT_EQ(font.families(), QStringList {c.family});
        EXPECT_EQ(font.pixelSize(), c.pixelSize);
        EXPECT_EQ(font.weight(), c.resolvedWeight);
        EXPECT_EQ(font.italic(), c.resolvedItalic);
        // QFont only repeats what was asked for, whereas QFontInfo describes the font that was
        // matched. A family that is missing or misspelt would pass the checks above and fail here.
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), c.family);
        EXPECT_EQ(info.italic(), c.resolvedItalic);
    }
    // The rounded face has no family name of its own, yet with the bundled fonts registered it is
    // drawn in this one.
    EXPECT_EQ(Theme::makeFont(EditorFont::rounded, 17, QFont::Normal, false).families(),
        QStringList {"Varela Round"});
}

TEST_F(ThemeBundledFonts, ArabicFacesAndSamples)
{
    for (const ArabicFont face : ArabicFonts::allCases()) {
        const auto font = Theme::arabicFont(face, 20, QFont::Bold);
        // The system choice names no particular font, so the result is empty and the checks below,
        // which dereference it, must be passed over.
        if (face == ArabicFont::system) {
            EXPECT_FALSE(font);
            continue;
        }
        ASSERT_TRUE(font) << ArabicFonts::toString(face).toStdString();
        EXPECT_EQ(QFontInfo(*font).family(), *ArabicFonts::family(face));
        EXPECT_EQ(font->pixelSize(), 20); // the caller applies the factor
        EXPECT_EQ(font->weight(), QFont::Bold);
        EXPECT_FALSE(Theme::arabicFont(face, 20, QFont::Normal)->italic());
    }

    // Unlike arabicFont(), which leaves 20 at 20, a sample has the factor of its face already
    // applied: 13 x 1.12 rounds to 15, and for Caveat 13 x 1.24 rounds to 16.
    const QFont amiri = Theme::sampleFont(Typeface::amiri, 13, QFont::Normal); // 14.56
    EXPECT_EQ(amiri.families(), QStringList {"Amiri"});
    EXPECT_EQ(amiri.pixelSize(), 15);
    const QFont caveat = Theme::sampleFont(Typeface::caveat, 13, QFont::Bold); // 16.12
    EXPECT_EQ(caveat.families(), QStringList {"Caveat"});
    EXPECT_EQ(caveat.pixelSize(), 16);
    EXPECT_EQ(caveat.weight(), QFont::Bold);
}

// The family the desktop gives a generic name, by its own name.
static QString desktopFamily(const QString& generic, QFont::StyleHint hint)
{
    QFont probe(generic);
    probe.setStyleHint(hint);
    // QFontInfo goes through font matching and so returns the concrete family; the probe's own
    // family() would only give back the generic name.
    return QFontInfo(probe).family();
}

// Whether the font's Latin letters all take the same room, measured: Qt
// reports fixed pitch only for faces whose fontconfig entry says so, and some
// monospaced faces (Noto Sans Mono) carry no such entry.
static bool monospaced(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal room = metrics.horizontalAdvance(u'M');
    // Narrow letters, a wide one, a full stop, a digit and the space are held against the M, so a
    // proportional face shows a difference early.
    for (const QChar c : QStringLiteral("il.W0 "))
        if (metrics.horizontalAdvance(c) != room)
            return false;
    // A font that measures nothing would have equal widths of zero, and must not count as
    // monospaced.
    return room > 0;
}

TEST_F(ThemeFonts, MissingFamiliesAndSystemDesignsUseTheDesktopFonts)
{
    const QString interface = InterfaceFont::family();
    struct Case {
        EditorFont face;
        QString family;
    } cases[] = {
        {EditorFont::georgia, interface},
        {EditorFont::avenir, interface},
        {EditorFont::baskerville, interface},
        {EditorFont::rounded, interface},
        {EditorFont::sans, interface},
        {EditorFont::serif, desktopFamily(QStringLiteral("serif"), QFont::Serif)},
        {EditorFont::mono, desktopFamily(QStringLiteral("monospace"), QFont::Monospace)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EditorFonts::toString(c.face).toStdString());
        // Fonts registered by an earlier test in the same process count as installed too, so which
        // rows are checked depends on the machine and on the tests run before.
        const QStringList asked = EditorFonts::families(c.face);
        if (std::any_of(
                asked.begin(), asked.end(), [](const QString& f) { return QFontDatabase::hasFamily(f); }))
            continue; // installed here, so it cannot show the fallback
        const QFont font = Theme::makeFont(c.face, 17, QFont::Medium, false);
        EXPECT_EQ(font.families(), QStringList {c.family});
        EXPECT_EQ(font.pixelSize(), 17);
        EXPECT_EQ(font.weight(), QFont::Medium); // the system font takes any weight
        EXPECT_FALSE(font.italic());
    }
    EXPECT_TRUE(Theme::makeFont(EditorFont::mono, 17, QFont::Normal, true).italic());

    // Two calls treat the system choice differently: arabicFont() returns nothing, so that no
    // Arabic family is added, while ArabicFonts::font() always has to return a font and gives the
    // interface font.
    EXPECT_FALSE(Theme::arabicFont(ArabicFont::system, 14, QFont::Normal));
    const QFont systemArabic = ArabicFonts::font(ArabicFont::system, 14, QFont::Normal);
    EXPECT_EQ(systemArabic.families(), QStringList {interface});
    EXPECT_EQ(systemArabic.pixelSize(), 14);

    // Without a typeface the sample uses the interface font at Medium, even though Bold was asked
    // for.
    const QFont chip = Theme::sampleFont(std::nullopt, 13, QFont::Bold);
    EXPECT_EQ(chip.families(), QStringList {interface});
    EXPECT_EQ(chip.pixelSize(), 13);
    EXPECT_EQ(chip.weight(), QFont::Medium);
}

// MARK: Sizes and run fonts

TEST_F(ThemeFonts, SizesPerKindAtTwoScales)
{
    using K = BlockKind;
    // Sizes are scaled first and rounded once. Body is 16.5, which shows as 17 at scale 1 and as
    // 16.5 x 1.3 = 21.45, so 21, at 1.3. Rounding before scaling would give 17 x 1.3 = 22.1, so
    // 22, which is what h4 has.
    struct Case {
        BlockKind kind;
        int at1;
        int at13;
    } cases[] = {
        {K::title, 30, 39},
        {K::heading, 23, 30},
        {K::subheading, 19, 25},
        {K::h4, 17, 22},
        {K::h5, 16, 20},
        {K::h6, 14, 18},
        {K::body, 17, 21},
        {K::mono, 15, 19},
        {K::quote, 17, 21},
        {K::bullet, 17, 21},
        {K::number, 17, 21},
        {K::check, 17, 21},
        {K::rule, 17, 21},
        {K::media, 17, 21},
    };
    // Makes a newly added block kind fail here until it has a row in the table.
    ASSERT_EQ(std::size(cases), BlockKinds::allCases().size());
    for (const Case& c : cases) {
        Theme::setScale(1.0);
        EXPECT_EQ(Theme::size(c.kind), c.at1) << BlockKinds::toString(c.kind).toStdString();
        Theme::setScale(1.3);
        EXPECT_EQ(Theme::size(c.kind), c.at13) << BlockKinds::toString(c.kind).toStdString();
    }
    // The last round of the loop left the scale at 1.3, so this is 30 x 1.3.
    EXPECT_EQ(Theme::gutter(), 39);
}

TEST_F(ThemeFonts, RunFontWeightsAndMono)
{
    // The flags after the kind are bold, italic and right-to-left, followed by the run's typeface.
    // A heading is DemiBold already, and the bold flag must not change it.
    const QFont heading = Theme::font(BlockKind::heading, false, false, false, std::nullopt);
    EXPECT_EQ(Theme::font(BlockKind::heading, true, false, false, std::nullopt), heading);
    EXPECT_EQ(heading.weight(), QFont::DemiBold);
    EXPECT_EQ(Theme::font(BlockKind::title, false, false, false, std::nullopt).weight(), QFont::Bold);
    EXPECT_EQ(Theme::font(BlockKind::body, true, false, false, std::nullopt).weight(), QFont::Bold);

    // Code keeps the monospaced face whatever the run's typeface.
    const QFont mono = Theme::font(BlockKind::mono, true, true, true, Typeface::caveat);
    // The run is right-to-left and Marhey is the Arabic face in force, yet a mono block lists a
    // single family. Its size of 15 also shows that Caveat's factor was not applied, and bold
    // gives DemiBold here rather than Bold.
    EXPECT_EQ(mono.families(), QStringList {desktopFamily(QStringLiteral("monospace"), QFont::Monospace)});
    EXPECT_TRUE(monospaced(mono));
    EXPECT_EQ(mono.pixelSize(), 15);
    EXPECT_EQ(mono.weight(), QFont::DemiBold);
    EXPECT_TRUE(mono.italic());
    EXPECT_EQ(Theme::font(BlockKind::mono, false, false, false, std::nullopt).weight(), QFont::Normal);
}

TEST_F(ThemeFonts, WithoutAnArabicFaceARunHasOneFamily)
{
    Theme::setArabic(ArabicFont::system);
    Theme::setEditorFont(EditorFont::sans);
    // Right-to-left is set on purpose: with no Arabic family to lead, the Latin one still stands
    // alone.
    const QFont font = Theme::font(BlockKind::body, false, true, true, std::nullopt);
    EXPECT_EQ(font.families(), QStringList {InterfaceFont::family()});
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_TRUE(font.italic());
}

TEST_F(ThemeBundledFonts, RunFontCascadesLatinAndArabic)
{
    // The direction decides which family leads, and the leading face sets the one pixel size the
    // whole font has. Amiri in a right-to-left run leads and gives 19; in a left-to-right run it
    // follows Shantell Sans and the size is 16.
    struct Case {
        std::optional<Typeface> face;
        bool rtl;
        QStringList families;
        int pixelSize;
    } cases[] = {
        {std::nullopt, false, {"Shantell Sans", "Marhey"}, 16}, // 17 x 0.96
        {std::nullopt, true, {"Marhey", "Shantell Sans"}, 17},
        {Typeface::amiri, true, {"Amiri", "Shantell Sans"}, 19}, // 17 x 1.12
        {Typeface::amiri, false, {"Shantell Sans", "Amiri"}, 16},
        {Typeface::caveat, false, {"Caveat", "Marhey"}, 21},
        {Typeface::sans, true, {"Marhey", InterfaceFont::family()}, 17},
    };
    for (const Case& c : cases) {
        const QFont font = Theme::font(BlockKind::body, false, false, c.rtl, c.face);
        EXPECT_EQ(font.families(), c.families);
        EXPECT_EQ(font.pixelSize(), c.pixelSize) << c.families.join(',').toStdString();
    }
    // A mono or serif run is drawn in the desktop's face of that design, not
    // in the Arabic face that follows it for Arabic letters.
    const QFont code = Theme::font(BlockKind::body, true, false, false, Typeface::mono);
    EXPECT_EQ(code.families(),
        (QStringList {desktopFamily(QStringLiteral("monospace"), QFont::Monospace), QStringLiteral("Marhey")}));
    EXPECT_TRUE(monospaced(code));
    // The counterpart to the check above: ordinary body text must fail the same measurement, or
    // the helper would prove nothing.
    EXPECT_FALSE(monospaced(Theme::font(BlockKind::body, false, false, false, std::nullopt)));
    EXPECT_NE(QFontInfo(Theme::font(BlockKind::body, false, false, false, Typeface::serif)).family(), QStringLiteral("Marhey"));
    // The Latin face decides the style: Marhey has no italics, Shantell Sans does.
    EXPECT_TRUE(Theme::font(BlockKind::body, true, true, true, std::nullopt).italic());
    EXPECT_FALSE(Theme::font(BlockKind::body, false, true, false, Typeface::caveat).italic());
}

TEST_F(ThemeFonts, CacheServesTheSameFontUntilAFaceChanges)
{
    const QFont first = Theme::font(BlockKind::quote, false, false, false, std::nullopt);
    // Counted after the first request, so the font is already stored and the repeated request must
    // not add an entry.
    const qsizetype count = Theme::cachedFontCount();
    EXPECT_EQ(Theme::font(BlockKind::quote, false, false, false, std::nullopt), first);
    EXPECT_EQ(Theme::cachedFontCount(), count);

    Theme::setEditorFont(EditorFont::mono);
    const QFont changed = Theme::font(BlockKind::quote, false, false, false, std::nullopt);
    const QString monospace = desktopFamily(QStringLiteral("monospace"), QFont::Monospace);
    EXPECT_EQ(changed.families().front(), monospace);
    // Changing a face drops the stored fonts, so only the one just requested is left. The same
    // holds for the Arabic face below.
    EXPECT_EQ(Theme::cachedFontCount(), 1);

    Theme::setArabic(ArabicFont::system);
    EXPECT_EQ(Theme::font(BlockKind::quote, false, false, false, std::nullopt).families(), QStringList {monospace});
    EXPECT_EQ(Theme::cachedFontCount(), 1);
}

// 1.13 x 100 is 112.99999999999999: a truncated key would serve 1.12's fonts.
TEST_F(ThemeFonts, ScalesAHundredthApartGetTheirOwnSizes)
{
    Theme::setScale(1.12);
    EXPECT_EQ(Theme::font(BlockKind::body, false, false, false, Typeface::sans).pixelSize(), 18); // 18.48
    Theme::setScale(1.13);
    EXPECT_EQ(Theme::font(BlockKind::body, false, false, false, Typeface::sans).pixelSize(), 19); // 18.645
    // In floating point this sum comes to slightly more than 1.3, and the title must still get 30
    // x 1.3 = 39.
    Theme::setScale(1.0 + 0.1 + 0.1 + 0.1);
    EXPECT_EQ(Theme::font(BlockKind::title, false, false, false, Typeface::sans).pixelSize(), 39);
}

TEST_F(ThemeFonts, CacheEmptiesBeyondSixHundredFonts)
{
    // A font under the initial faces first, so that the change of faces below
    // empties whatever fonts an earlier test left under them.
    Theme::font(BlockKind::body, false, false, false, std::nullopt);
    Theme::setEditorFont(EditorFont::sans);
    Theme::setArabic(ArabicFont::system); // keeps each build cheap
    Theme::font(BlockKind::body, false, false, false, std::nullopt);
    ASSERT_EQ(Theme::cachedFontCount(), 1);

    // The body font requested above is the first one counted. Each scale offers 14 kinds times 8
    // flag combinations, 112 fonts, so the limit is reached in the sixth scale.
    int made = 1;
    for (int scale = 100; made < 602; ++scale) {
        Theme::setScale(scale / 100.0);
        for (const BlockKind kind : BlockKinds::allCases()) {
            for (int flags = 0; flags < 8 && made < 602; ++flags) {
                // This is the font requested before the loop. Asking again would be answered from
                // the cache, and the count would fall one behind.
                if (scale == 100 && kind == BlockKind::body && flags == 0)
                    continue;
                // The three bits stand for bold, italic and right-to-left. Each combination takes
                // its own entry even where the fonts are equal, as with a heading in bold and not
                // in bold.
                Theme::font(kind, flags & 4, flags & 2, flags & 1, std::nullopt);
                ++made;
                // The cache still grows to 601 entries. The next new font finds more than 600, the
                // cache is emptied, and that font is left alone in it.
                ASSERT_EQ(Theme::cachedFontCount(), made < 602 ? made : 1) << made;
            }
        }
    }
}

// MARK: Paragraph styles

TEST_F(ThemeParagraphStyles, NumbersOfEachKind)
{
    using K = BlockKind;
    // List kinds are indented by (level + 1) gutters of 60 at this scale, with the level held
    // between 0 and 3: level 1 gives 120, level 9 gives 240 like level 3, and -2 gives 60 like
    // level 0. Body ignores the level. Being first removes the space before a heading, but media
    // keeps its 12.
    struct Case {
        BlockKind kind;
        qint64 indent;
        bool isFirst;
        qreal lineSpacing, before, after, head, tail;
    } cases[] = {
        {K::title, 0, false, 4, 36, 20, 0, 0},
        {K::title, 0, true, 4, 0, 20, 0, 0},
        {K::heading, 0, false, 4, 28, 10, 0, 0},
        {K::heading, 0, true, 4, 0, 10, 0, 0},
        {K::subheading, 0, false, 4, 20, 8, 0, 0},
        {K::h4, 0, false, 4, 16, 6, 0, 0},
        {K::h5, 0, true, 4, 0, 6, 0, 0},
        {K::h6, 0, false, 4, 16, 6, 0, 0},
        {K::body, 0, true, 9, 0, 12, 0, 0},
        {K::mono, 0, false, 7, 0, 0, 28, -28},
        {K::quote, 0, false, 9, 0, 18, 36, 0},
        {K::bullet, 0, false, 9, 0, 6, 60, 0},
        {K::number, 1, false, 9, 0, 6, 120, 0},
        {K::check, 3, false, 9, 0, 6, 240, 0},
        {K::check, 9, false, 9, 0, 6, 240, 0},
        {K::check, -2, false, 9, 0, 6, 60, 0},
        {K::body, 3, false, 9, 0, 12, 0, 0},
        {K::rule, 0, false, 0, 0, 0, 0, 0},
        {K::media, 0, true, 0, 12, 20, 0, 0},
    };
    Theme::setScale(2.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(BlockKinds::toString(c.kind).toStdString() + " " + std::to_string(c.indent));
        const ParagraphStyle style = Theme::paragraphStyle(c.kind, c.indent, c.isFirst, false);
        EXPECT_EQ(style.alignment, Qt::AlignLeading);
        EXPECT_EQ(style.direction, Qt::LeftToRight);
        EXPECT_EQ(style.lineSpacing, c.lineSpacing);
        EXPECT_EQ(style.spacingBefore, c.before);
        EXPECT_EQ(style.spacingAfter, c.after);
        EXPECT_EQ(style.headIndent, c.head);
        // The first line starts at the same indent as the lines that follow it.
        EXPECT_EQ(style.firstLineHeadIndent, c.head);
        EXPECT_EQ(style.tailIndent, c.tail);
    }
}

TEST_F(ThemeParagraphStyles, ListIndentsUseTheRoundedGutter)
{
    EXPECT_EQ(Theme::paragraphStyle(BlockKind::check, 2, false, false).headIndent, 90);
    Theme::setScale(0.85);
    EXPECT_EQ(Theme::gutter(), 26); // 25.5
    // The gutter is rounded before it is multiplied: 3 x 26 = 78, where 3 x 25.5 would give 76.5.
    // Whole gutters keep the nested levels evenly spaced.
    EXPECT_EQ(Theme::paragraphStyle(BlockKind::check, 2, false, false).headIndent, 78);
    EXPECT_DOUBLE_EQ(
        Theme::paragraphStyle(BlockKind::quote, 0, false, false).headIndent, 18 * 0.85); // unrounded
    EXPECT_EQ(Theme::paragraphStyle(BlockKind::bullet, 0, false, true).direction, Qt::RightToLeft);
}

TEST_F(ThemeParagraphStyles, StylesCompareAsAttributeValues)
{
    // QVariant compares the styles inside by value. Body has no space before it whether or not it
    // is first, so a and b are equal despite their different arguments, while direction alone is
    // enough to make two styles differ.
    const QVariant a = QVariant::fromValue(Theme::paragraphStyle(BlockKind::body, 0, false, false));
    const QVariant b = QVariant::fromValue(Theme::paragraphStyle(BlockKind::body, 0, true, false));
    const QVariant rtl = QVariant::fromValue(Theme::paragraphStyle(BlockKind::body, 0, false, true));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, rtl);
    EXPECT_NE(a, QVariant::fromValue(Theme::paragraphStyle(BlockKind::quote, 0, false, false)));
}

} // namespace
