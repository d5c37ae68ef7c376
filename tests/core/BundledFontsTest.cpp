// The bundled fonts reach fontconfig as one folder, read from its cache:
// whatever is drawn must come out as when each file was registered with the
// toolkit on its own, and stay so whatever else is registered and removed.
#include "core/BundledFontsInternal.h"
#include "core/Theme.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

using namespace velto;

namespace {

// How a font came out: the face chosen, and the pixels of a line drawn in it.
struct Drawn {
    QString family;
    QString style;
    int weight = 0;
    bool italic = false;
    QImage pixels;

    bool operator==(const Drawn&) const = default;
};

// Latin and Arabic, and scripts some faces lack, which fall back to others.
const QString kSample = QStringLiteral(
    "Hamburgefonstiv \u0628\u0633\u0645 \u0416\u0438\u0437\u043d\u044c \u03a9\u03bc\u03ad\u03b3\u03b1");

Drawn draw(const QFont& font)
{
    const QFontInfo info(font);
    QImage image(360, 48, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 34, kSample);
    painter.end();
    return {info.family(), info.styleName(), info.weight(), info.italic(), image};
}

struct Request {
    std::string name;
    std::function<QFont()> font;
};

// Every face the application draws with, at each weight and slant it asks for.
std::vector<Request> everyFace()
{
    std::vector<Request> requests;
    requests.push_back({"interface", [] {
                            QFont font;
                            font.setFamilies({InterfaceFont::familyFor(QStringLiteral("DejaVu Sans"))});
                            font.setPixelSize(13);
                            font.setWeight(QFont::DemiBold);
                            return font;
                        }});
    for (const EditorFont face : EditorFonts::allCases()) {
        for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold, QFont::Bold}) {
            for (const bool italic : {false, true}) {
                requests.push_back({EditorFonts::toString(face).toStdString() + " " + std::to_string(weight)
                                        + (italic ? " italic" : ""),
                    [=] { return Theme::makeFont(face, 20, weight, italic); }});
            }
        }
    }
    for (const ArabicFont face : ArabicFonts::allCases()) {
        for (const QFont::Weight weight : {QFont::Normal, QFont::Bold}) {
            requests.push_back({ArabicFonts::toString(face).toStdString() + " " + std::to_string(weight),
                [=] { return ArabicFonts::font(face, 20, weight); }});
        }
    }
    return requests;
}

std::vector<Drawn> drawAll(const std::vector<Request>& requests)
{
    std::vector<Drawn> drawn;
    for (const Request& request : requests)
        drawn.push_back(draw(request.font()));
    return drawn;
}

class BundledFontsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BundledFonts::registerFonts();
        if (!QFontDatabase::hasFamily(QStringLiteral("Inter")) || !QFontDatabase::hasFamily(QStringLiteral("Caveat")))
            GTEST_SKIP() << "bundled fonts not found; run scripts/fetch-fonts and rebuild";
    }
};

TEST_F(BundledFontsTest, TheFolderDrawsAsEachFileRegisteredOnItsOwn)
{
    const std::vector<Request> requests = everyFace();
    const std::vector<Drawn> folder = drawAll(requests);

    BundledFontsInternal::forget();
    ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("Literata")));
    QSet<QString> desktop;
    for (const Drawn& drawn : folder)
        if (QFontDatabase::hasFamily(drawn.family))
            desktop.insert(drawn.family);
    const QList<int> ids = BundledFontsInternal::registerEachFile();
    // A bundled family the desktop has a copy of too (Noto Naskh Arabic, with
    // fonts-noto-core) may be drawn from either copy, by the one way of
    // registering as by the other: its pixels are not compared.
    std::vector<bool> twoCopies;
    QSet<QString> bundled;
    for (const int id : ids)
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            bundled.insert(family);
    for (const Drawn& drawn : folder)
        twoCopies.push_back(desktop.contains(drawn.family) && bundled.contains(drawn.family));
    ASSERT_FALSE(ids.contains(-1));
    const std::vector<Drawn> files = drawAll(requests);

    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].name);
        EXPECT_EQ(folder[i].family, files[i].family);
        EXPECT_EQ(folder[i].style, files[i].style);
        EXPECT_EQ(folder[i].weight, files[i].weight);
        EXPECT_EQ(folder[i].italic, files[i].italic);
        if (!twoCopies[i]) {
            EXPECT_TRUE(folder[i].pixels == files[i].pixels);
        }
    }

    // Back as the application registers them, fontconfig's side on a thread of its own.
    for (const int id : ids)
        QFontDatabase::removeApplicationFont(id);
    BundledFontsInternal::forget();
    BundledFonts::prepare();
    BundledFonts::registerFonts();
    const std::vector<Drawn> prepared = drawAll(requests);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].name);
        EXPECT_EQ(prepared[i].family, files[i].family);
        if (!twoCopies[i]) {
            EXPECT_TRUE(prepared[i].pixels == files[i].pixels);
        }
    }
}

TEST_F(BundledFontsTest, RemovingAnotherFontKeepsTheBundledOnes)
{
    // Removing any application font has fontconfig forget all of them.
    QFile file(QStringLiteral(VELTO_TEST_FONTS_DIR "/Caveat_400Regular.ttf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    ASSERT_GE(id, 0);
    ASSERT_TRUE(QFontDatabase::removeApplicationFont(id));

    for (const char* family : {"Literata", "Inter", "Amiri", "Caveat"}) {
        QFont font;
        font.setFamilies({QString::fromLatin1(family)});
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(family));
    }
}

} // namespace
