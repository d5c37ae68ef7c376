/*
 * Checks the JSON form of a window seed and the part its id plays in equality.
 */
#include "app/Model/WindowSeed.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

const QUuid kId = QUuid::fromString(u"6F1C2A4E-8B0D-4C1E-9A77-0123456789AB"_s);

TEST(WindowSeedTest, EncodesOnlyTheSetKeysInOrder)
{
    // An unset note or folder is left out, while newNote is written even when false. The id is
    // upper case without braces.
    EXPECT_EQ(WindowSeed {kId}.encode(), R"({"id":"6F1C2A4E-8B0D-4C1E-9A77-0123456789AB","newNote":false})");
    EXPECT_EQ((WindowSeed {kId, u"n/1"_s, u"f1"_s, true}.encode()),
        R"({"id":"6F1C2A4E-8B0D-4C1E-9A77-0123456789AB","note":"n/1","folder":"f1","newNote":true})");
}

TEST(WindowSeedTest, DecodesWhatItEncodes)
{
    for (const WindowSeed& seed : {WindowSeed {}, WindowSeed {kId, u"n1"_s, std::nullopt, false},
             WindowSeed {kId, std::nullopt, u"f"_s, true}}) {
        EXPECT_EQ(WindowSeed::decode(seed.encode()), seed);
    }
}

TEST(WindowSeedTest, RequiresIdAndNewNote)
{
    // One flaw per entry: a missing key, a value of the wrong type, an id that is no UUID, an
    // array instead of an object, empty input. Decoding then gives no seed at all rather than one
    // with gaps.
    const QByteArray bad[] = {
        R"({"newNote":false})",
        R"({"id":"6F1C2A4E-8B0D-4C1E-9A77-0123456789AB"})",
        R"({"id":"not a uuid","newNote":false})",
        R"({"id":"6F1C2A4E-8B0D-4C1E-9A77-0123456789AB","newNote":"yes"})",
        R"({"id":"6F1C2A4E-8B0D-4C1E-9A77-0123456789AB","newNote":false,"note":7})",
        R"([1,2])",
        "",
    };
    for (const QByteArray& json : bad)
        EXPECT_EQ(WindowSeed::decode(json), std::nullopt) << json.toStdString();
    // A null note counts as absent, unlike the number refused above.
    EXPECT_EQ(WindowSeed::decode(R"({"id":"6F1C2A4E-8B0D-4C1E-9A77-0123456789AB","newNote":true,"note":null})"),
        (WindowSeed {kId, std::nullopt, std::nullopt, true}));
}

TEST(WindowSeedTest, SeedsDifferingOnlyInIdAreTwoWindows)
{
    const WindowSeed a {QUuid::createUuid(), u"n"_s};
    const WindowSeed b {QUuid::createUuid(), u"n"_s};
    EXPECT_NE(a, b);
    // A default seed draws a new id each time.
    EXPECT_NE(WindowSeed {}.id, WindowSeed {}.id);
    // The repeated a collapses, so hashing agrees with equality.
    EXPECT_EQ(QSet<WindowSeed>({a, b, a}).size(), 2);
}

} // namespace
