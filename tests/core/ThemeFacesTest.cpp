// Which real face each typeface turns into on this machine, judged by the
// glyphs it draws rather than by the names we asked for.
#include "core/Theme.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

#include <numeric>

using namespace velto;

namespace {

const QString kFontsDir = QStringLiteral(VELTO_TEST_FONTS_DIR);

enum class Design { sans, rounded, serif, mono, any };

const char* designName(Design design)
{
    static const char* names[] = {"sans", "rounded", "serif", "mono", "any"};
    return names[int(design)];
}

QRawFont rawFont(const QFont& font)
{
    QFont large = font;
    large.setPixelSize(200);
    return QRawFont::fromFont(large);
}

QPainterPath glyphPath(const QRawFont& raw, QChar letter)
{
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString(letter));
    return glyphs.isEmpty() ? QPainterPath() : raw.pathForGlyph(glyphs.front());
}

// The ink's width across a thin line at a share of the glyph's height, 0 at the top.
qreal inkWidth(const QPainterPath& glyph, qreal depth)
{
    const QRectF box = glyph.boundingRect();
    QPainterPath line;
    line.addRect(QRectF(box.left() - 1, box.top() + depth * box.height(), box.width() + 2, 0.2));
    return glyph.intersected(line).boundingRect().width();
}

// A capital I shows the design: feet wider than its stem are serifs, ends
// narrower than the stem are rounded; equal advances for i and M are a
// monospaced face.
Design designOf(const QFont& font)
{
    const QRawFont raw = rawFont(font);
    const auto advance = [&](QChar letter) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString(letter));
        return raw.advancesForGlyphIndexes(glyphs).value(0).x();
    };
    if (qFuzzyCompare(advance(u'i'), advance(u'M')))
        return Design::mono;
    const QPainterPath letter = glyphPath(raw, u'I');
    const qreal stem = inkWidth(letter, 0.5);
    if (inkWidth(letter, 0.98) > 1.5 * stem)
        return Design::serif;
    if (inkWidth(letter, 0.015) < 0.85 * stem)
        return Design::rounded;
    return Design::sans;
}

// The stem of a lower-case l as drawn, emboldening by the rasteriser included,
// in pixels of ink across it. Qt draws glyphs above 64 pixels as outlines,
// which it never emboldens, so the size stays below.
qreal stemWidth(const QFont& font)
{
    QFont sized = font;
    sized.setPixelSize(48);
    const QFontMetrics metrics(sized);
    QImage image(metrics.horizontalAdvance(u'l') + 20, metrics.height(), QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(sized);
    painter.setPen(Qt::black);
    painter.drawText(10, metrics.ascent(), QStringLiteral("l"));
    painter.end();
    const uchar* row = image.constScanLine(metrics.ascent() - metrics.xHeight() / 2);
    return std::accumulate(
        row, row + image.width(), 0.0, [](qreal ink, uchar gray) { return ink + (255 - gray) / 255.0; });
}

QByteArray utf16be(const QString& text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToBigEndian<quint16>(text.at(i).unicode(), bytes.data() + 2 * i);
    return bytes;
}

// A copy of a TrueType font that names itself family, so that it can be
// registered as a face a person has installed under that name. The new name
// table goes at the end; the fonts loader does not check table sums.
QByteArray renamed(const QString& file, const QString& family, const QString& style)
{
    QFile in(kFontsDir + u'/' + file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray font = in.readAll();
    const QString postscript = QString(family + u'-' + style).remove(u' ');
    const std::pair<quint16, QString> names[]
        = {{1, family}, {2, style}, {4, family + u' ' + style}, {6, postscript}, {16, family}, {17, style}};

    QByteArray table(6 + 12 * std::size(names), '\0');
    QByteArray strings;
    qToBigEndian<quint16>(quint16(std::size(names)), table.data() + 2);
    qToBigEndian<quint16>(quint16(table.size()), table.data() + 4);
    char* record = table.data() + 6;
    for (const auto& [id, text] : names) {
        const QByteArray value = utf16be(text);
        const quint16 fields[] = {3, 1, 0x409, id, quint16(value.size()), quint16(strings.size())};
        for (const quint16 field : fields) {
            qToBigEndian<quint16>(field, record);
            record += 2;
        }
        strings += value;
    }
    table += strings;

    font.append((4 - font.size() % 4) % 4, '\0');
    const quint16 tables = qFromBigEndian<quint16>(font.constData() + 4);
    for (quint16 i = 0; i < tables; ++i) {
        char* entry = font.data() + 12 + 16 * i;
        if (QByteArray(entry, 4) == "name") {
            qToBigEndian<quint32>(quint32(font.size()), entry + 8);
            qToBigEndian<quint32>(quint32(table.size()), entry + 12);
        }
    }
    return font + table;
}

// Faces registered for one test and gone after it.
class InstalledFaces {
public:
    ~InstalledFaces()
    {
        for (const int id : m_ids)
            QFontDatabase::removeApplicationFont(id);
    }
    bool add(const QString& file, const QString& family, const QString& style = QStringLiteral("Regular"))
    {
        const int id = QFontDatabase::addApplicationFontFromData(renamed(file, family, style));
        if (id >= 0)
            m_ids.append(id);
        return QFontDatabase::applicationFontFamilies(id) == QStringList {family};
    }

private:
    QList<int> m_ids;
};

class ThemeFaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        BundledFonts::registerFonts();
        if (!QFontDatabase::hasFamily(QStringLiteral("Inter"))
            || !QFontDatabase::hasFamily(QStringLiteral("Gelasio")))
            GTEST_SKIP() << "bundled fonts not found; run scripts/fetch-fonts and rebuild";
    }
};

TEST_F(ThemeFaces, EveryEditorFaceIsADistinctFaceOfItsDesign)
{
    // The families a machine with only what scripts/setup installs resolves to;
    // a person's own face of the named family takes its place. The desktop's
    // sans and mono are whatever the desktop has.
    struct Case {
        EditorFont face;
        QString named;
        QString resolved;
        Design design;
    } cases[] = {
        {EditorFont::sans, {}, {}, Design::sans},
        {EditorFont::rounded, {}, QStringLiteral("Varela Round"), Design::rounded},
        {EditorFont::serif, QStringLiteral("New York"), QStringLiteral("Source Serif 4"), Design::serif},
        {EditorFont::mono, {}, {}, Design::mono},
        {EditorFont::avenir, QStringLiteral("Avenir Next"), QStringLiteral("Mulish"), Design::sans},
        {EditorFont::charter, QStringLiteral("Charter"), QStringLiteral("Charis SIL"), Design::serif},
        {EditorFont::iowan, QStringLiteral("Iowan Old Style"), QStringLiteral("Crimson Pro"), Design::serif},
        {EditorFont::georgia, QStringLiteral("Georgia"), QStringLiteral("Gelasio"), Design::serif},
        {EditorFont::palatino, QStringLiteral("Palatino"), QStringLiteral("TeX Gyre Pagella"), Design::serif},
        {EditorFont::baskerville, QStringLiteral("Baskerville"), QStringLiteral("Libre Baskerville"),
            Design::serif},
        {EditorFont::figtree, {}, QStringLiteral("Figtree"), Design::sans},
        {EditorFont::nunito, {}, QStringLiteral("Nunito"), Design::rounded},
        {EditorFont::literata, {}, QStringLiteral("Literata"), Design::serif},
        {EditorFont::newsreader, {}, QStringLiteral("Newsreader"), Design::serif},
        {EditorFont::garamond, {}, QStringLiteral("EB Garamond"), Design::serif},
        {EditorFont::fraunces, {}, QStringLiteral("Fraunces"), Design::serif},
        {EditorFont::shantell, {}, QStringLiteral("Shantell Sans"), Design::any},
        {EditorFont::caveat, {}, QStringLiteral("Caveat"), Design::any},
        {EditorFont::patrick, {}, QStringLiteral("Patrick Hand"), Design::any},
    };
    ASSERT_EQ(std::size(cases), EditorFonts::allCases().size());
    QSet<QString> drawn;
    for (const Case& c : cases) {
        SCOPED_TRACE(EditorFonts::toString(c.face).toStdString());
        const QFont font = Theme::makeFont(c.face, 24, QFont::Normal, false);
        const QString family = QFontInfo(font).family();
        if (!c.named.isEmpty() && QFontDatabase::hasFamily(c.named)) {
            EXPECT_EQ(family, c.named);
        } else if (!c.resolved.isEmpty()) {
            EXPECT_EQ(family, c.resolved);
        }
        if (c.design != Design::any) {
            EXPECT_STREQ(designName(designOf(font)), designName(c.design)) << family.toStdString();
        }
        drawn.insert(family);
    }
    EXPECT_EQ(drawn.size(), qsizetype(std::size(cases)))
        << QStringList(drawn.values()).join(u", ").toStdString();

    // The rounded design is not the bundled Nunito, which is a face of its own.
    EXPECT_NE(QFontInfo(Theme::makeFont(EditorFont::rounded, 24, QFont::Normal, false)).family(),
        QFontInfo(Theme::makeFont(EditorFont::nunito, 24, QFont::Normal, false)).family());
}

TEST_F(ThemeFaces, HeadingsOfTheStandInsDrawHeavierThanTheirText)
{
    // Body text is regular, headings semibold, titles bold. A face without a
    // semibold draws headings as bold; one without any heavy face is emboldened.
    struct Case {
        EditorFont face;
        bool ownSemibold;
    } cases[] = {
        {EditorFont::rounded, false},
        {EditorFont::serif, true},
        {EditorFont::avenir, true},
        {EditorFont::charter, false},
        {EditorFont::iowan, true},
        {EditorFont::georgia, true},
        {EditorFont::palatino, false},
        {EditorFont::baskerville, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EditorFonts::toString(c.face).toStdString());
        const qreal regular = stemWidth(Theme::makeFont(c.face, 24, QFont::Normal, false));
        const qreal semibold = stemWidth(Theme::makeFont(c.face, 24, QFont::DemiBold, false));
        const qreal bold = stemWidth(Theme::makeFont(c.face, 24, QFont::Bold, false));
        EXPECT_LT(regular + 0.2, semibold);
        if (c.ownSemibold) {
            EXPECT_LT(semibold + 0.2, bold);
        } else {
            EXPECT_DOUBLE_EQ(semibold, bold);
        }
    }
}

TEST_F(ThemeFaces, EveryArabicFaceIsADistinctArabicFace)
{
    QSet<QString> drawn;
    for (const ArabicFont face : ArabicFonts::allCases()) {
        SCOPED_TRACE(ArabicFonts::toString(face).toStdString());
        const QFont font = ArabicFonts::font(face, 21, QFont::Medium);
        const QString family = QFontInfo(font).family();
        if (face == ArabicFont::system) {
            EXPECT_FALSE(Theme::arabicFont(face, 21, QFont::Medium));
            EXPECT_EQ(family, InterfaceFont::family());
            continue;
        }
        EXPECT_EQ(family, ArabicFonts::family(face));
        EXPECT_TRUE(rawFont(font).supportsCharacter(QChar(0x0628))) << family.toStdString(); // beh
        drawn.insert(family);
    }
    EXPECT_EQ(drawn.size(), qsizetype(ArabicFonts::allCases().size() - 1));
}

TEST_F(ThemeFaces, InterfaceWeightsAreFourFaces)
{
    // Whatever the desktop's family, interface text at regular, medium,
    // semibold and bold is drawn in four faces of rising weight.
    QFont font;
    font.setFamilies({InterfaceFont::family()});
    font.setPixelSize(13);
    QSet<QString> styles;
    qreal lighter = 0;
    for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        SCOPED_TRACE(int(weight));
        font.setWeight(weight);
        styles.insert(QFontInfo(font).styleName());
        const qreal stem = stemWidth(font);
        EXPECT_GT(stem, lighter + 0.2);
        lighter = stem;
    }
    EXPECT_EQ(styles.size(), 4);
    // The editor's sans and chips without a face are the interface family.
    EXPECT_EQ(QFontInfo(Theme::makeFont(EditorFont::sans, 17, QFont::Normal, false)).family(),
        InterfaceFont::family());
    EXPECT_EQ(QFontInfo(Theme::sampleFont(std::nullopt, 13, QFont::Bold)).family(), InterfaceFont::family());
}

TEST_F(ThemeFaces, AFaceInstalledUnderItsOwnNameWins)
{
    // Renamed copies of a bundled face stand for the faces a person may have.
    const QString named[] = {QStringLiteral("New York"), QStringLiteral("Avenir Next"),
        QStringLiteral("Charter"), QStringLiteral("Iowan Old Style"), QStringLiteral("Georgia"),
        QStringLiteral("Palatino"), QStringLiteral("Baskerville")};
    const EditorFont faces[] = {EditorFont::serif, EditorFont::avenir, EditorFont::charter, EditorFont::iowan,
        EditorFont::georgia, EditorFont::palatino, EditorFont::baskerville};
    InstalledFaces installed;
    for (const QString& family : named)
        ASSERT_TRUE(installed.add(QStringLiteral("Inter_400Regular.ttf"), family)) << family.toStdString();
    for (std::size_t i = 0; i < std::size(faces); ++i) {
        const QFont font = Theme::makeFont(faces[i], 24, QFont::Normal, false);
        EXPECT_EQ(QFontInfo(font).family(), named[i]);
        EXPECT_EQ(font.pixelSize(), 24);
    }
}

TEST_F(ThemeFaces, TheDesktopsInterfaceFamilyIsKeptWhenItHasEveryWeight)
{
    struct Case {
        QString family;
        QStringList weights;
        QString interface;
    } cases[] = {
        {QStringLiteral("Desk Full"), {"400Regular", "500Medium", "600SemiBold", "700Bold"}, {"Desk Full"}},
        {QStringLiteral("Desk Plain"), {"400Regular", "700Bold"}, QStringLiteral("Inter")},
        {QStringLiteral("Desk Medium"), {"400Regular", "500Medium", "700Bold"}, QStringLiteral("Inter")},
        {QStringLiteral("Desk Semibold"), {"400Regular", "600SemiBold", "700Bold"}, QStringLiteral("Inter")},
    };
    InstalledFaces installed;
    for (const Case& c : cases) {
        for (const QString& weight : c.weights) {
            const QString style = weight.mid(3);
            ASSERT_TRUE(
                installed.add(QStringLiteral("Inter_") + weight + QStringLiteral(".ttf"), c.family, style));
        }
    }
    for (const Case& c : cases)
        EXPECT_EQ(InterfaceFont::familyFor(c.family), c.interface) << c.family.toStdString();
}

} // namespace
