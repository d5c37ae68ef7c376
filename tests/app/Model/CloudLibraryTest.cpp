/*
 * Checks how a chosen sync folder turns into the place the library is opened from. The folder
 * comes from the run or the settings, resolving it yields a state, and remembering that state
 * updates the root that startup reads back. Every test works on real directories and an INI file
 * under its own temporary directory.
 */
#include "app/Model/CloudLibrary.h"
#include "app/Model/Application.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

class CloudLibraryTest : public ::testing::Test {
protected:
    CloudLibraryTest()
        : settings(dir.file(u"settings.conf"_s), QSettings::IniFormat)
    {
    }
    // Must stay declared before the two members below: both build their paths from it, and members
    // are initialised in declaration order.
    test::TempDir dir;
    QSettings settings;
    const std::optional<QString> data = dir.file(u"data"_s);
};

TEST_F(CloudLibraryTest, ResolveAnswersFromTheChosenFolder)
{
    QDir().mkpath(dir.file(u"Sync"_s));
    dir.write(u"plain-file"_s, "x");
    QDir().mkpath(dir.file(u"Locked"_s));
    QFile::setPermissions(dir.file(u"Locked"_s), QFile::ReadOwner | QFile::ExeOwner);

    EXPECT_EQ(CloudLibrary::resolve({}), CloudLibrary::State::notConfigured());
    EXPECT_EQ(CloudLibrary::resolve(dir.file(u"Gone"_s)), CloudLibrary::State::signedOut());
    EXPECT_EQ(CloudLibrary::resolve(dir.file(u"plain-file"_s)), CloudLibrary::State::signedOut());
    // Root ignores permission bits, so the missing write bit on Locked would not stop it.
    if (::geteuid() != 0) {
        EXPECT_EQ(CloudLibrary::resolve(dir.file(u"Locked"_s)), CloudLibrary::State::notConfigured());
    }
    EXPECT_EQ(CloudLibrary::resolve(dir.file(u"Sync"_s)), CloudLibrary::State::ready(dir.file(u"Sync/Velto"_s)));
    // Resolving also creates the Velto subfolder; nothing above made it.
    EXPECT_TRUE(QFileInfo(dir.file(u"Sync/Velto"_s)).isDir());
    QFile::setPermissions(dir.file(u"Locked"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(CloudLibraryTest, ChosenFolderComesFromTheRunFirst)
{
    EXPECT_EQ(CloudLibrary::chosenFolder(settings, std::nullopt), QString());
    settings.setValue(CloudLibrary::folderKey, u"/from/settings"_s);
    EXPECT_EQ(CloudLibrary::chosenFolder(settings, std::nullopt), u"/from/settings"_s);
    // The settings still hold their own folder here, so this proves precedence, not just a
    // fallback.
    EXPECT_EQ(CloudLibrary::chosenFolder(settings, u"/from/run"_s), u"/from/run"_s);
}

TEST_F(CloudLibraryTest, RememberedRootChoosesTheStartupLibrary)
{
    const QString cloud = dir.file(u"Sync/Velto"_s);
    const QString local = Store::defaultLibraryRoot(data);
    EXPECT_EQ(local, dir.file(u"data/Library"_s));
    EXPECT_EQ(Application::libraryRoot(true, settings, data), local);

    QDir().mkpath(cloud);
    CloudLibrary::remember(settings, CloudLibrary::State::ready(cloud));
    EXPECT_EQ(Application::libraryRoot(true, settings, data), cloud);
    EXPECT_EQ(Application::libraryRoot(false, settings, data), local);

    // Other answers keep it; only a missing cloud folder forgets it.
    CloudLibrary::remember(settings, CloudLibrary::State::notConfigured());
    CloudLibrary::remember(settings, CloudLibrary::State::checking());
    EXPECT_EQ(CloudLibrary::cachedRoot(settings), cloud);
    QDir(cloud).removeRecursively();
    // The root is still remembered, but its directory is gone, so startup falls back to the local
    // library.
    EXPECT_EQ(Application::libraryRoot(true, settings, data), local);
    // With the directory back, the local answer below can only come from the root being forgotten.
    QDir().mkpath(cloud);
    CloudLibrary::remember(settings, CloudLibrary::State::signedOut());
    EXPECT_EQ(CloudLibrary::cachedRoot(settings), std::nullopt);
    EXPECT_EQ(Application::libraryRoot(true, settings, data), local);
}

} // namespace
